#pragma once

#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <QString>

#include <functional>
#include <memory>

// The packed-file pair of the setup program: a data file (".mss") holding the
// files' bytes back to back and an index file (".mxi") of fixed-size entries.
// Failures are reported through ErrorCode and OnMediaError, never raised.
//
// Beyond the old store, every outside value is checked before it is used:
// sizes and offsets against the data file, name lengths against their slot,
// compressed entries against their size and checksum; a cut index is corrupt;
// entry names that would leave the target folder are refused; files are
// written under a temporary name and renamed into place when whole.
namespace installer
{

enum TMediaActions
{
    maOpen,
    maSeek,
    maReadEntry,
    maRead,
    maWrite,
    maCopyTo,
    maCopyFrom,
    maCompress,
    maDeCompress,
    maClose,
};

enum class TCompressionLevel
{
    clNone,
    clFastest,
    clDefault,
    clMax,
};

enum class TMediaCompressTemp
{
    mctMemory,
    mctFile,
};

namespace MediaError
{
enum : int
{
    Read = 0x0100,
    Extract = 0x0101,
    Append = 0x0200,
    Open = 0x1000,
    Close = 0x2000,
    Seek = 0x3100,
    Position = 0x3200,
    Deflate = 0x4000,
    Inflate = 0x4100,
    TempStream = 0x4200,
    BadMagic = 0xFFFF,
};
}

inline constexpr int MediaHeaderSize = 34;
inline constexpr int MediaEntrySize = 199;
inline constexpr int MediaTagSlot = 10;
inline constexpr int MediaNameSlot = 150;
inline constexpr int MediaVersion = 1000;
inline constexpr char MediaMagic[] = "KERVO_MMS ";

enum : quint8
{
    EntryKindGroup = 1,
    EntryKindZlib = 6,
};

struct TStreamIndexEntry
{
    quint8 EntryKind = 0;
    // The length bytes as stored; a value beyond the slot is never trusted.
    quint8 TagLength = 0;
    QByteArray TagBytes;
    quint8 NameLength = 0;
    QByteArray NameBytes;
    qint32 Group = 0;
    qint32 StoredSize = 0;
    qint32 DataOffset = 0;
    qint32 OriginalSize = 0;

    // The texts, decoded from Windows-1250; a length beyond the slot is cut
    // to the slot.
    QString EntryTag() const;
    QString EntryName() const;
    bool NameLengthValid() const { return NameLength <= MediaNameSlot; }

    static TStreamIndexEntry Decode(const QByteArray& raw);
    QByteArray Encode() const;
    static TStreamIndexEntry Make(quint8 Kind, const QString& Tag, qint32 Group, const QString& Name);
};

// The index file of a data file: the name cut before the first dot of its
// file name, followed by ".mxi" (a name without a dot gets ".mxi" appended).
QString IndexFileNameFor(const QString& DataFileName);

// A name of a package or script ("bin\prog.exe") joined below a base folder.
// Empty when the name would leave the base: "..", an absolute name, a drive
// letter, a control character or an empty name.
QString JoinConfined(const QString& Base, const QString& RelativeName);

class TMediaStream
{
public:
    using TErrorEvent = std::function<void(TMediaStream& Sender, int ErrorCode)>;
    using TActionEvent = std::function<void(TMediaStream& Sender, TMediaActions Action)>;
    using TExtractEvent = std::function<void(TMediaStream& Sender, QString& Extracted, int Counter)>;
    using TExtractableEvent =
        std::function<void(TMediaStream& Sender, const TStreamIndexEntry& Entry, bool& Extractable)>;
    // An entry for the Windows folder, which this platform does not have.
    using TSkippedEvent = std::function<void(TMediaStream& Sender, const QString& Name)>;

    TMediaStream();
    virtual ~TMediaStream();
    TMediaStream(const TMediaStream&) = delete;
    TMediaStream& operator=(const TMediaStream&) = delete;

    QString FileName() const { return m_fileName; }
    void SetFileName(const QString& Value);
    bool Active() const { return m_active; }
    void SetActive(bool Value);
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool Value) { m_readOnly = Value; }
    int ErrorCode() const { return m_errorCode; }
    // What failed last, for people; empty after a normal end.
    QString ErrorText() const { return m_errorText; }
    TCompressionLevel DefaultCompression() const { return m_compression; }
    void SetDefaultCompression(TCompressionLevel Value) { m_compression = Value; }
    TMediaCompressTemp DefaultTemporal() const { return m_temporal; }
    void SetDefaultTemporal(TMediaCompressTemp Value) { m_temporal = Value; }

    TErrorEvent OnMediaError;
    TActionEvent OnAction;
    TExtractEvent OnExtract;
    TExtractableEvent OnExtractable;
    TSkippedEvent OnSkipped;

    virtual void Open();
    virtual void Close();
    virtual void SeekEntry(int Index, quint16 Origin);
    virtual int EntryIndex();
    virtual bool EndOfIndex();
    virtual void ReadEntry(bool Advance, TStreamIndexEntry& Entry);
    // Into Buffer, which gets the bytes read.
    virtual void ReadData(QByteArray& Buffer, int Offset, int Count);
    virtual void ExtractEntry(QIODevice& Dest, int Offset, int Count);
    virtual void AddBuffer(const QByteArray& Buffer, quint8 Kind, const QString& Tag, int Size, int Group,
                           const QString& Name);
    virtual void AddStream(QIODevice& Source, quint8 Kind, const QString& Tag, int Group, const QString& Name);
    virtual void ExtractGroupFiles(const QString& TargetDir, int Group);
    virtual void ExtractSelected(const QString& TargetDir);

    virtual void CreateTempStream();
    virtual void FreeTempStream();
    QIODevice* TempStream() const { return m_temp.get(); }

protected:
    virtual void DoOpen();
    virtual void DoClose();

private:
    void action(TMediaActions Action);
    void fail(const QString& Text);
    void readEntryChecked(TStreamIndexEntry& Entry);
    void checkDataRange(const TStreamIndexEntry& Entry, qint64 Offset, qint64 Count) const;
    void extractLoop(const QString& TargetDir, int Group, bool Selected);
    // False when the entry failed (already reported).
    bool extractToFile(const QString& Target);

    QString m_fileName = QStringLiteral("MediaStream.mss");
    bool m_active = false;
    bool m_readOnly = false;
    int m_errorCode = 0;
    QString m_errorText;
    TCompressionLevel m_compression = TCompressionLevel::clDefault;
    TMediaCompressTemp m_temporal = TMediaCompressTemp::mctMemory;
    QByteArray m_header;
    std::unique_ptr<QFile> m_data;
    std::unique_ptr<QFile> m_index;
    std::unique_ptr<QIODevice> m_temp;
};

} // namespace installer
