#pragma once

// Saving a file whole or not at all, for every writer of the suite. The bytes go
// to a temporary file beside the target; Commit syncs it to the disk and renames
// it over the target, so a crash, a kill or a full disk leaves the old file as it
// was. Every failure has one text that names the file and gives the system's
// reason ("A fájl nem menthető: x.pdf (No space left on device)").

#include <QFileDevice>
#include <QIODevice>
#include <QString>

#include <functional>
#include <optional>

namespace platform
{

class TSafeSaveFile : public QIODevice
{
public:
    explicit TSafeSaveFile(const QString& fileName, QObject* parent = nullptr);
    ~TSafeSaveFile() override; // an uncommitted temporary file is removed

    // Creates the temporary file; only WriteOnly is supported. A new file gets
    // the usual permissions (0666 less the umask), a replaced one keeps its own.
    bool open(OpenMode mode) override;
    // Set before the first byte, so a secret never sits in a readable file.
    bool SetPermissions(QFileDevice::Permissions permissions);
    // Syncs and puts the file in place; false (with ErrorText) when anything
    // failed on the way, the old file then being untouched.
    bool Commit();
    // Drops the temporary file; the target stays as it was.
    void Cancel();

    // For a set of files that must change together. Set before open: the
    // temporary file gets exactly this name, made exclusively (an existing
    // file of the name fails the open). Prepare syncs and closes it and hands
    // it over: it stays on disk for RenameIntoPlace, or for the caller to remove.
    void SetTemporaryName(const QString& name) { m_fixedTemporary = name; }
    bool Prepare();
    void close() override { Cancel(); }

    bool isSequential() const override { return false; }
    qint64 size() const override;

    // The target (symbolic links followed, as the new file replaces what they point to).
    const QString& FileName() const { return m_target; }
    const QString& ErrorText() const { return m_errorText; }
    int ErrorCode() const { return m_errorCode; }
    // Raises EOSError with ErrorText and ErrorCode.
    [[noreturn]] void Raise() const;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 size) override;

private:
    bool failWith(int errorCode);
    void removeTemporary();

    QString m_target;
    QString m_temporary;
    QString m_fixedTemporary;
    int m_fd = -1;
    int m_errorCode = 0;
    QString m_errorText;
};

using TSafeSavePermissions = std::optional<QFileDevice::Permissions>;

// A rename into the folder of `fileName` is only durable once the folder is
// synced; this syncs it (failures are not reported: the rename itself stands).
void SyncFolderOf(const QString& fileName);

// Renames `from` over `to` (both in one folder; an existing `to` is replaced
// in one step) and syncs the folder. False with the system's reason in
// errorText when the rename fails.
bool RenameIntoPlace(const QString& from, const QString& to, QString* errorText = nullptr);

// Writes `bytes` as the whole file; raises EOSError with the one text.
void SaveFileSafely(const QString& fileName, const QByteArray& bytes, TSafeSavePermissions permissions = {});

// Lets `write` fill the file. When it throws because a write failed, the one
// text with the system's reason is raised instead; its own errors pass as they are.
void SaveFileSafely(const QString& fileName, const std::function<void(QIODevice&)>& write,
                    TSafeSavePermissions permissions = {});

// The same without exceptions, for callers that report through a text.
bool TrySaveFileSafely(const QString& fileName, const QByteArray& bytes, QString* errorText,
                       TSafeSavePermissions permissions = {});

} // namespace platform
