#pragma once

// The record store of the export files: fixed-size records in a file or in memory.

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

namespace returns
{

// Where the records of a TPlainDB live.
enum TDataManifest
{
    pdbMemory,         // a memory stream that disappears on Close
    pdbPersistentFile, // the file DataName, kept on disk
    pdbTemporalFile,   // the file DataName, made empty by Open and removed by Close
};

class TPlainDB;
using TPlainDBEvent = std::function<void(TPlainDB* sender)>;

// Fixed-size records in a file or in memory, with a current position counted
// in records. Knows nothing of the record layouts: a record is RecordSize
// bytes that the caller reads into or writes from its own buffer.
// Failures never raise: they set a bit of ErrorBits, fire OnError and make the
// operation answer false or 0 (First and Last excepted, as they have no
// handler of their own).
class TPlainDB
{
public:
    // Accumulated failure bits; the store never clears them.
    enum ErrorBit : unsigned char
    {
        ebOpen = 1,
        ebClose = 2,
        ebRead = 4,
        ebWrite = 8,
        ebMove = 16,
        ebQuery = 32,
    };

    TPlainDB();
    virtual ~TPlainDB();
    TPlainDB(const TPlainDB&) = delete;
    TPlainDB& operator=(const TPlainDB&) = delete;

    TDataManifest DataManifest() const { return m_manifest; }
    void SetDataManifest(TDataManifest value);
    QString DataName() const { return m_dataName; }
    void SetDataName(const QString& value);
    bool StickyPointer() const { return m_stickyPointer; }
    void SetStickyPointer(bool value) { m_stickyPointer = value; }
    // Stored for the callers that set it; opening never consults it.
    bool AutoCreate() const { return m_autoCreate; }
    void SetAutoCreate(bool value) { m_autoCreate = value; }
    // A persistent file opened read-only: never created, never written, and
    // other readers may hold it at the same time. Takes effect at Open.
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool value) { m_readOnly = value; }

    void SetOnDataCreated(TPlainDBEvent handler) { m_onDataCreated = std::move(handler); }
    void SetOnDataClosing(TPlainDBEvent handler) { m_onDataClosing = std::move(handler); }
    void SetOnError(TPlainDBEvent handler) { m_onError = std::move(handler); }

    bool Active() const { return m_stream != nullptr; }
    int RecordSize() const { return m_recordSize; }
    unsigned char ErrorBits() const { return m_errorBits; }
    // Text of the last failure, for messages and logs.
    QString LastErrorText() const { return m_lastError; }

    virtual bool Open(int recordSize);
    virtual void Close();
    virtual void MoveBy(int count);
    virtual void Next();
    virtual void Prior();
    virtual void First();
    virtual void Last();
    virtual void GoTo(int recNo);
    virtual int RecNo();
    virtual int RecordCount();
    // True on a closed store as well, so that a read-until-EOF loop ends.
    virtual bool Eof();
    virtual bool BOF();
    virtual int GrowTo(int count, const void* buffer);
    // Reads RecordSize bytes into buffer. Bytes beyond the end of the data are
    // given as zeros.
    virtual bool Read(void* buffer);
    virtual bool Write(const void* buffer);
    virtual bool Append(const void* buffer);

    // Writes bytes at offset inside the current record and nothing else of
    // it (a field changed in place); the part must lie within the record.
    bool WritePart(int offset, const QByteArray& bytes);

    // Buffer forms: Read resizes buffer to RecordSize; Write, Append and
    // GrowTo refuse a buffer shorter than RecordSize (write failure).
    bool Read(QByteArray& buffer);
    bool Write(const QByteArray& buffer);
    bool Append(const QByteArray& buffer);
    int GrowTo(int count, const QByteArray& buffer);

    class Stream;

private:
    void fail(ErrorBit bit, const QString& text);
    bool seekTo(qint64 position, ErrorBit bit);

    TDataManifest m_manifest = pdbMemory;
    QString m_dataName = QStringLiteral("Temporal.tmp");
    bool m_stickyPointer = true;
    bool m_autoCreate = true;
    bool m_readOnly = false;
    TPlainDBEvent m_onDataCreated;
    TPlainDBEvent m_onDataClosing;
    TPlainDBEvent m_onError;

    std::unique_ptr<Stream> m_stream;
    int m_recordSize = 0;
    unsigned char m_errorBits = 0;
    QString m_lastError;
    // The temporal file this store made, the only one it may remove.
    QString m_createdTemporal;
};

} // namespace returns
