#pragma once

// INI files read and changed line by line, keeping every other byte of the file.

#include <QFileDevice>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace platform
{

class TStringList;
class IniDocument;

// INI files with the rules of the Windows profile functions that the old
// programs used:
// - section and key names compare ignoring case and surrounding blanks; the
//   first of two equal sections (or keys) is the one that counts;
// - a value is read trimmed, and one pair of matching quotes around it ('...'
//   or "...") is removed;
// - lines starting with ";" are comments; lines that are neither a section, a
//   key nor a comment are kept but never read;
// - a missing file reads as an empty one;
// - the file is Windows-1250 (UTF-8 when it starts with a UTF-8 byte order
//   mark, as some editors save it). Writing changes only the line concerned (a new
//   key goes after the last key of its section, a new section at the end with
//   a blank line before it); every other byte of the file stays as it was,
//   line ends included. New lines end in CR LF. A write that would leave every
//   byte as it is does not write the file (nor mark a TMemIniFile modified).
// - every file write goes to a temporary file that is renamed into place, so a
//   reader never sees half a file and a failed write leaves the old file whole.
// A value is one line: a line break in a written value becomes a blank.
// A failed write raises EOSError; reads never raise.
class TCustomIniFile
{
public:
    explicit TCustomIniFile(const QString& fileName);
    virtual ~TCustomIniFile();
    TCustomIniFile(const TCustomIniFile&) = delete;
    TCustomIniFile& operator=(const TCustomIniFile&) = delete;

    const QString& FileName() const { return m_fileName; }

    QString ReadString(const QString& section, const QString& ident, const QString& defaultValue) const;
    void WriteString(const QString& section, const QString& ident, const QString& value);
    // Decimal, "$" or "0x" hexadecimal; anything else gives the default.
    int ReadInteger(const QString& section, const QString& ident, int defaultValue) const;
    void WriteInteger(const QString& section, const QString& ident, int value);
    // Stored as "1"/"0"; read as an integer, any non-zero number is true.
    bool ReadBool(const QString& section, const QString& ident, bool defaultValue) const;
    void WriteBool(const QString& section, const QString& ident, bool value);
    // Written with the Hungarian decimal comma as the old programs did; read
    // with either "," or "."; unreadable text gives the default.
    double ReadFloat(const QString& section, const QString& ident, double defaultValue) const;
    void WriteFloat(const QString& section, const QString& ident, double value);

    // Clears the list, then adds the key names of the section in file order.
    void ReadSection(const QString& section, TStringList& strings) const;
    // Clears the list, then adds every section name once, in file order.
    void ReadSections(TStringList& strings) const;
    // Clears the list, then adds "key=value" lines of the section (values as read).
    void ReadSectionValues(const QString& section, TStringList& strings) const;
    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& ident) const;
    // Removes every section of that name with all its lines.
    void EraseSection(const QString& section);
    // Removes the key (each copy of it) from the section.
    void DeleteKey(const QString& section, const QString& ident);
    virtual void UpdateFile() = 0;
    // Makes the changes that `changes` does as one: the file is read and
    // written once (a TIniFile under one lock), with the bytes the changes
    // made one by one would leave. When `changes` raises, what it changed
    // before is kept (and written) as it would have been.
    void ChangeTogether(const std::function<void()>& changes);

    // Permissions the file gets whenever it is written (for files that hold
    // secrets: ReadOwner | WriteOwner). Without it an existing file keeps its
    // permissions and a new one gets the default of the process's umask.
    void setFilePermissions(QFileDevice::Permissions permissions) { m_permissions = permissions; }

protected:
    // Called before every read and before every change.
    virtual void refresh() const = 0;
    // Called after every change.
    virtual void changed() = 0;
    // Around every change: brings the document up to date and keeps others
    // from changing the file meanwhile.
    virtual void beginChange() {}
    virtual void endChange() {}
    void applyChange(const std::function<bool(IniDocument&)>& edit);
    void loadFromDisk() const;
    void saveToDisk();

    QString m_fileName;
    std::unique_ptr<IniDocument> m_doc;
    std::optional<QFileDevice::Permissions> m_permissions;

private:
    bool m_together = false;        // inside ChangeTogether
    bool m_changedTogether = false; // a change was made there
};

// Every write goes to the disk at once, as the Windows profile functions did,
// so another reader of the same file (in this process or another) sees it.
// Reads pick up changes that others made to the file since the last access.
// Each change reads the file afresh and writes it back under a lock of its
// folder, so writers of the suite never lose each other's changes.
// UpdateFile has nothing left to do.
class TIniFile : public TCustomIniFile
{
public:
    explicit TIniFile(const QString& fileName);
    ~TIniFile() override;
    void UpdateFile() override;

protected:
    void refresh() const override;
    void changed() override;
    void beginChange() override;
    void endChange() override;

private:
    int m_lockFd = -1;
};

// Reads the file once; changes stay in memory until UpdateFile writes them.
class TMemIniFile : public TCustomIniFile
{
public:
    explicit TMemIniFile(const QString& fileName);
    ~TMemIniFile() override;
    void UpdateFile() override;
    bool Modified() const { return m_modified; }

protected:
    void refresh() const override {}
    void changed() override { m_modified = true; }

private:
    bool m_modified = false;
};

} // namespace platform
