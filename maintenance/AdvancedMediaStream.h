#pragma once

// The .ams backup archive: creating, reading, splitting into volumes and extracting entries.

#include <QByteArray>
#include <QIODevice>
#include <QObject>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QBuffer;
class QFile;

namespace maintenance
{

// The .ams archive: every backup and every program-update package of the
// maintenance program. One file (".ams"), optionally continued in numbered
// volume files (".001", ".002", ...), holding a 101-byte header, an opaque
// extra header block, and a chain of 90-byte entry records for folders, stored
// values and zlib-compressed files. All numbers are little-endian, all texts
// Windows-1250.

enum TAMSAction
{
    amsaOpen,
    amsaSeek,
    amsaReadEntry,
    amsaRead,
    amsaWrite,
    amsaCopyTo,
    amsaCopyFrom,
    amsaCompress,
    amsaDeCompress,
    amsaClose,
};

// Error codes left in AMSErrorCode (0 after every successful operation).
enum TAMSErrorCode
{
    amsOK = 0,
    amsErrIndex = -1,
    amsErrOpen = -2,
    amsErrClose = -3,
    amsErrExtract = -4,
    amsErrNotArchive = -8,
    // Raised through OnAMSError by an open whose directory is damaged; the
    // open itself succeeds with what was read before (DirectoryDamaged).
    amsErrDirectory = -9,
    amsErrWrite = -10,
    amsErrNotOpen = -13,
};

constexpr int AMSHeaderSize = 101;
constexpr int AMSRecordSize = 90;
constexpr int AMSLongNameSize = 255;
constexpr int AMSShortNameChars = 30;
constexpr int AMSCommentSize = 32;
constexpr int AMSTagSize = 10;

struct TAMSHeader
{
    std::array<uint8_t, 8> Magic{};
    std::array<uint8_t, 4> Version{};
    uint8_t HeaderFlag = 0;
    double CreatedAt = 0;
    double UpdatedAt = 0;
    int32_t VolumeFileSize = 0;
    uint16_t VolumeCount = 0;
    uint16_t VolumeIndex = 0;
    std::array<uint8_t, AMSCommentSize> Comment{};
    int32_t ExtraHeaderSize = 0;
    int32_t TotalSize = 0;
    std::array<uint8_t, 24> Reserved{};

    // The format level: 3 or more allows an extra header block.
    int FormatLevel() const { return Version[0]; }
    bool HasMagic() const;
    QByteArray ToBytes() const;
    // Takes exactly AMSHeaderSize bytes.
    static TAMSHeader FromBytes(const QByteArray& bytes);
    static TAMSHeader Fresh();
};

// One directory entry: the record's fields plus the full name.
struct TAMSEntry
{
    uint8_t Kind = 0;
    int32_t FolderId = 0;
    int32_t StoredSize = 0;
    int32_t DataOffset = 0;
    int32_t OriginalSize = 0;
    QString ShortName;
    QString Tag;
    // The 1-based number of the file holding the record (the stored value is not used).
    uint16_t Volume = 0;
    bool Continued = false;
    uint16_t PartNo = 0;
    int32_t PartSize = 0;
    bool HasLongName = false;
    int32_t NextOffset = -1;
    // 255 characters: the long-name block, or the short name padded with blanks.
    QString LongName;

    // The trimmed full name.
    QString Name() const;
    // Bytes of data that follow this record (and its long-name block).
    int32_t DataSize() const { return PartNo == 0 ? StoredSize : PartSize; }
};

using TAMSErrorEvent = std::function<void(class TAdvancedMediaStream* sender, int errorCode)>;
using TAMSActionNotifyEvent = std::function<void(class TAdvancedMediaStream* sender, TAMSAction action)>;
using TAMSCopyFileNotifyEvent =
    std::function<void(class TAdvancedMediaStream* sender, const QString& fName, int amsVolumeCount,
                       int amsVolumeIndex, qint64 amsFileSize, qint64 progressSize)>;
using TAMSNextVolumeNotifyEvent = std::function<void(class TAdvancedMediaStream* sender, int volumeI,
                                                     const QString& uzenet, QString& nextVolumePath)>;
using TAMSNotifyEvent = std::function<void(class TAdvancedMediaStream* sender)>;

class TAdvancedMediaStream : public QObject
{
public:
    explicit TAdvancedMediaStream(QObject* owner = nullptr);
    ~TAdvancedMediaStream() override;
    TAdvancedMediaStream(const TAdvancedMediaStream&) = delete;
    TAdvancedMediaStream& operator=(const TAdvancedMediaStream&) = delete;

    QString FileName() const { return m_fileName; }
    void SetFileName(const QString& fileName);
    bool Active() const { return m_active; }
    void SetActive(bool active);
    int AMSErrorCode() const { return m_errorCode; }
    QString HeaderMegjegyzes() const;
    void SetHeaderMegjegyzes(const QString& comment);
    int32_t VolumeSize() const { return m_volumeSize; }
    void SetVolumeSize(int32_t size);
    bool CopyFilesToTemp() const { return m_copyFilesToTemp; }
    void SetCopyFilesToTemp(bool value) { m_copyFilesToTemp = value; }
    // How the archive and its volumes are opened; readers pass ReadOnly.
    QIODevice::OpenMode OpenMode() const { return m_openMode; }
    void SetOpenMode(QIODevice::OpenMode mode) { m_openMode = mode; }
    bool CreateIfMissing() const { return m_createIfMissing; }
    void SetCreateIfMissing(bool value) { m_createIfMissing = value; }
    // A private (0700) folder made at construction, removed at destruction.
    QString TempFolder() const { return m_tempFolder; }
    // Set before Open: a writer builds a new archive under a temporary name
    // beside FileName, and only a successful Close puts it in place, replacing
    // an older archive of that name and then removing the older archive's
    // volume files beyond the new one's. A failed Close, or destruction
    // without Close, removes the temporary files and leaves the older archive
    // as it was.
    bool CreateUnderTemporaryName() const { return m_createUnderTemporaryName; }
    void SetCreateUnderTemporaryName(bool value) { m_createUnderTemporaryName = value; }
    // After an open whose directory could not be read to its end (a corrupt
    // record, a missing volume): the entries before the damage stay listed and
    // extractable, OnAMSError was raised with -9, and nothing can be added.
    // Cleared by the next open.
    bool DirectoryDamaged() const { return m_directoryDamaged; }
    QString DirectoryError() const { return m_directoryError; }

    TAMSHeader& Header() { return m_header; }
    const TAMSHeader& Header() const { return m_header; }
    // The extra header block: written after the header of a new archive, read on open.
    QBuffer* HeaderStream() const { return m_headerStream.get(); }

    void SetOnAMSError(TAMSErrorEvent handler) { m_onError = std::move(handler); }
    void SetOnAMSAction(TAMSActionNotifyEvent handler) { m_onAction = std::move(handler); }
    void SetOnAMSCopyFile(TAMSCopyFileNotifyEvent handler) { m_onCopyFile = std::move(handler); }
    void SetOnAMSNextVolume(TAMSNextVolumeNotifyEvent handler) { m_onNextVolume = std::move(handler); }
    void SetOnCompressionProgress(TAMSNotifyEvent handler) { m_onCompressionProgress = std::move(handler); }

    void Open();
    void OpenFirstVolume(bool readDirectory);
    void Close();
    // Works on the given memory stream instead of a file; nullptr forgets it.
    // The archive never frees it.
    void SetSourceStream(QBuffer* stream);

    int EntryCount() const { return static_cast<int>(m_entries.size()); }
    bool GetEntry(int index, TAMSEntry& entry) const;
    int FindEntry(uint8_t kind, const QString& name, const QString& tag, int folderId) const;
    int FindPart(uint8_t kind, const QString& longName, const QString& tag, int folderId, int partNo) const;

    void AddFolder(uint8_t kind, const QString& name, const QString& tag, int folderId);
    void AddStream(QIODevice* source, uint8_t kind, const QString& name, const QString& tag, int folderId);
    void AddValue(const QString& text, const QString& name, const QString& tag, int folderId);
    // Raises platform::EOSError when the file cannot be opened.
    void AddFile(const QString& fileName, const QString& name, const QString& tag, int folderId);
    // A file entry (kind 3) whose data, the file PackedFile, is already the
    // zlib stream (RFC 1950) of OriginalSize bytes: stored as it is, exactly
    // as AddFile would store the original. Raises platform::EOSError when
    // the file cannot be opened.
    void AddPackedFile(const QString& packedFile, qint64 originalSize, const QString& name, const QString& tag,
                       int folderId);
    void ExtractToStream(QIODevice* dest, int index);
    // Raises platform::EOSError when the target cannot be created. The target
    // is replaced only by a whole extraction.
    void ExtractToFile(const QString& fileName, int index);
    void UpdateHeader();

    // The text of the last failure (empty after a success); for messages only.
    QString errorMessage() const { return m_errorMessage; }
    // The name of volume file k + 1 (k >= 1) of the archive whose first file is firstFile.
    static QString volumeFileName(const QString& firstFile, int k);

private:
    void doOpen(bool readDirectory, bool singleVolume, int volumeNumber);
    void openCurrent(bool readDirectory, bool singleVolume, int volumeNumber);
    void closeStream();
    void gatherVolumes();
    void readDirectory(bool singleVolume);
    void readRecords(QIODevice* dev, qint64 start, int volume);
    void makeVolumeCurrent(int volume);
    void writeHeaderUpdate();
    void startNextVolume();
    qint64 currentLimit() const;
    void ensureRoom(qint64 needed);
    void writeRecordAt(qint64 pos, const TAMSEntry& entry);
    // packedOriginal >= 0: source is already the compressed data of a file entry of that size.
    void addEntry(QIODevice* source, uint8_t kind, const QString& name, const QString& tag, int folderId,
                  bool isFolder, qint64 packedOriginal = -1);
    void commitTemporary();
    void discardTemporary();
    void fail(int code, const QString& message);
    void succeed(TAMSAction action);
    void action(TAMSAction action);

    QString m_fileName;
    QString m_firstFileName;
    bool m_active = false;
    int m_errorCode = 0;
    QString m_errorMessage;
    int32_t m_volumeSize = 0;
    bool m_copyFilesToTemp = true;
    QIODevice::OpenMode m_openMode = QIODevice::ReadWrite;
    bool m_createIfMissing = true;
    bool m_createUnderTemporaryName = false;
    // The first file of an archive being written under a temporary name.
    QString m_temporaryFirst;
    bool m_directoryDamaged = false;
    QString m_directoryError;
    QString m_tempFolder;
    TAMSHeader m_header;
    std::unique_ptr<QBuffer> m_headerStream;

    std::unique_ptr<QFile> m_file;
    QBuffer* m_source = nullptr;
    QIODevice* m_stream = nullptr;
    int m_currentVolume = 0;
    bool m_modified = false;
    bool m_appendRefused = false;
    qint64 m_recordsStart = 0;
    // Sizes of the volume files already finished by this writer.
    qint64 m_closedTotal = 0;
    std::vector<TAMSEntry> m_entries;

    TAMSErrorEvent m_onError;
    TAMSActionNotifyEvent m_onAction;
    TAMSCopyFileNotifyEvent m_onCopyFile;
    TAMSNextVolumeNotifyEvent m_onNextVolume;
    TAMSNotifyEvent m_onCompressionProgress;
};

} // namespace maintenance
