/*
 * Keeps records of one fixed size in a byte store that is either a memory buffer or a locked file.
 * Open picks the stream by the manifest and installs it only when everything has succeeded; the
 * other methods do nothing useful without it. The stream's byte position is the shared cursor:
 * moves set it in whole records, and reads and writes advance it unless the pointer is sticky.
 * Failures pass through fail, which records them and calls the error handler, while the method
 * itself returns false or a neutral value. Close ends the session and removes a temporary file
 * this store created.
 */
#include "returns/PlainDB.h"

#include "platform/Codecs.h"
#include "platform/FileSharing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <exception>

namespace returns
{

// The byte store under a TPlainDB. The position is kept by the store itself so
// that moving past the end never grows the data (only a write does).
class TPlainDB::Stream
{
public:
    // Streams are destroyed through a pointer to this base, so the destructor must be virtual.
    virtual ~Stream() = default;
    // -1 on failure.
    virtual qint64 size() = 0;
    // Returns the number of bytes read, which may be fewer than asked and is 0 at or past the end;
    // -1 means failure.
    virtual qint64 readAt(qint64 position, char* data, qint64 length) = 0;
    // Callers treat any result other than length as a failure.
    virtual qint64 writeAt(qint64 position, const char* data, qint64 length) = 0;
    // Empty when all went well.
    virtual QString close() { return QString(); }
    virtual QString errorText() const { return QString(); }

    // Counted in bytes, not records, and allowed to lie beyond the end of the data.
    qint64 position = 0;
};

namespace
{

class MemoryStream : public TPlainDB::Stream
{
public:
    qint64 size() override { return m_data.size(); }

    qint64 readAt(qint64 pos, char* data, qint64 length) override
    {
        // Without this test the remaining length would go negative and turn into a huge size for
        // memcpy.
        if (pos >= m_data.size()) return 0;
        const qint64 n = std::min(length, m_data.size() - pos);
        std::memcpy(data, m_data.constData() + pos, static_cast<size_t>(n));
        return n;
    }

    qint64 writeAt(qint64 pos, const char* data, qint64 length) override
    {
        // A write beyond the end fills the gap with zero bytes, so skipped records read as zeros.
        if (pos + length > m_data.size()) m_data.resize(pos + length, '\0');
        std::memcpy(m_data.data() + pos, data, static_cast<size_t>(length));
        return length;
    }

private:
    QByteArray m_data;
};

class FileStream : public TPlainDB::Stream
{
public:
    explicit FileStream(const QString& path) : m_file(path) {}

    QFile& file() { return m_file; }

    qint64 size() override
    {
        const qint64 s = m_file.size();
        return m_file.error() == QFileDevice::NoError ? s : -1;
    }

    qint64 readAt(qint64 pos, char* data, qint64 length) override
    {
        // Answers 0 past the end, as the memory store does, so TPlainDB::Read treats both alike.
        if (pos >= m_file.size()) return 0;
        if (!m_file.seek(pos)) return -1;
        return m_file.read(data, length);
    }

    qint64 writeAt(qint64 pos, const char* data, qint64 length) override
    {
        if (!m_file.seek(pos)) return -1;
        const qint64 n = m_file.write(data, length);
        // Each complete write is flushed at once, so an error that would otherwise wait in the
        // buffer shows up at the write that caused it.
        if (n == length && !m_file.flush()) return -1;
        return n;
    }

    QString close() override
    {
        m_file.close();
        return m_file.error() == QFileDevice::NoError ? QString() : m_file.errorString();
    }

    QString errorText() const override { return m_file.errorString(); }

private:
    QFile m_file;
};

QString osErrorText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

} // namespace

TPlainDB::TPlainDB() = default;

TPlainDB::~TPlainDB()
{
    if (Active()) Close();
}

void TPlainDB::SetDataManifest(TDataManifest value)
{
    // Close looks at the manifest to decide whether to remove a file, so it must run while the old
    // value is still in place.
    if (Active()) Close();
    m_manifest = value;
}

void TPlainDB::SetDataName(const QString& value)
{
    if (Active()) Close();
    m_dataName = value;
}

void TPlainDB::fail(ErrorBit bit, const QString& text)
{
    // The bits add up over successive failures while the text is only that of the latest. Both are
    // set before the handler runs, so it can read them.
    m_errorBits |= bit;
    m_lastError = text;
    if (m_onError) m_onError(this);
}

bool TPlainDB::Open(int recordSize)
{
    if (Active()) Close();
    // Stays 0 unless the opening succeeds, so a failed Open leaves no stale size behind.
    m_recordSize = 0;
    // A size of 0 is accepted here, but RecNo and RecordCount then report an error instead of
    // dividing by it.
    if (recordSize < 0 || recordSize > 0xFFFF) {
        fail(ebOpen, QStringLiteral("Invalid record size %1").arg(recordSize));
        return false;
    }

    if (m_manifest == pdbMemory) {
        // A memory store begins empty at each Open and does not call the data-created handler.
        m_stream = std::make_unique<MemoryStream>();
        m_recordSize = recordSize;
        return true;
    }

    const QString name = platform::ToNativeSeparators(m_dataName);
    bool created = false;
    QString path = name;
    auto stream = std::make_unique<FileStream>(path);
    try {
        if (m_manifest == pdbTemporalFile) {
            // A file left by someone else is not ours to remove; only the one
            // this store made earlier may be replaced.
            const QString absolute = QFileInfo(name).absoluteFilePath();
            if (QFileInfo::exists(name)) {
                // The remembered name survives only when an earlier Close could not remove the
                // file; that leftover may be replaced here.
                if (absolute != m_createdTemporal) {
                    fail(ebOpen,
                         QStringLiteral("\"%1\" already exists and was not made by this store").arg(name));
                    return false;
                }
                if (!QFile::remove(name)) {
                    fail(ebOpen, QStringLiteral("Cannot remove \"%1\"").arg(name));
                    return false;
                }
            }
            // Forgotten before the new attempt, so a failed creation does not leave this store
            // claiming a file it did not make.
            m_createdTemporal.clear();
            // NewOnly makes creation fail if another program has put a file there since the check
            // above.
            if (!stream->file().open(QIODevice::ReadWrite | QIODevice::NewOnly)) {
                fail(ebOpen, QStringLiteral("Cannot create \"%1\": %2").arg(name, stream->errorText()));
                return false;
            }
            created = true;
            m_createdTemporal = absolute;
        } else {
            // The export files are named in mixed case by the programs that
            // write them; a file differing only in case is the same file.
            if (!QFileInfo::exists(name)) {
                const QFileInfo info(name);
                const QString found = platform::FindFileCaseInsensitive(info.absolutePath(), info.fileName());
                if (!found.isEmpty() && QFileInfo(found).isFile()) path = found;
            }
            // Built anew because path may now be the differently cased name that was found.
            stream = std::make_unique<FileStream>(path);
            if (QFileInfo::exists(path)) {
                const QIODevice::OpenMode mode = m_readOnly ? QIODevice::ReadOnly : QIODevice::ReadWrite;
                if (!stream->file().open(mode)) {
                    fail(ebOpen, QStringLiteral("Cannot open \"%1\": %2").arg(path, stream->errorText()));
                    return false;
                }
            } else {
                // A read-only store never creates its file; a missing one is an error.
                if (m_readOnly) {
                    fail(ebOpen, QStringLiteral("\"%1\" does not exist").arg(name));
                    return false;
                }
                if (!stream->file().open(QIODevice::ReadWrite | QIODevice::NewOnly)) {
                    fail(ebOpen, QStringLiteral("Cannot create \"%1\": %2").arg(name, stream->errorText()));
                    return false;
                }
                created = true;
            }
        }
        int code = 0;
        // Read-only users of a persistent file can share it with other readers and shut out
        // writers only; otherwise the file is held exclusively.
        const platform::TShareMode share = m_readOnly && m_manifest == pdbPersistentFile
                                               ? platform::TShareMode::DenyWrite
                                               : platform::TShareMode::DenyAll;
        if (!platform::LockFileShare(stream->file(), share, &code)) {
            // The file is closed before it is removed, and the remembered name goes with it, so no
            // claim is left on a file that is gone.
            stream->close();
            if (m_manifest == pdbTemporalFile) {
                QFile::remove(m_createdTemporal);
                m_createdTemporal.clear();
            }
            fail(ebOpen,
                 QStringLiteral("\"%1\" is in use by another program: %2").arg(path, osErrorText(code)));
            return false;
        }
    } catch (const std::exception& e) {
        fail(ebOpen, QString::fromLocal8Bit(e.what()));
        return false;
    }

    // Reached only with the file open and locked; every failure above returns with no stream
    // installed.
    m_stream = std::move(stream);
    m_recordSize = recordSize;
    // Called after the stream and record size are set, so the handler can already write the first
    // records.
    if (created && m_onDataCreated) m_onDataCreated(this);
    return Active();
}

void TPlainDB::Close()
{
    if (!m_stream) return;
    QString problem;
    try {
        // Runs while the stream is still open, so the handler can make last writes. An exception
        // from it is kept as text and does not stop the closing.
        if (m_onDataClosing) m_onDataClosing(this);
    } catch (const std::exception& e) {
        problem = QString::fromLocal8Bit(e.what());
    }
    const QString closeError = m_stream->close();
    // The first problem wins; later ones are not reported over it.
    if (problem.isEmpty()) problem = closeError;
    m_stream.reset();
    m_recordSize = 0;
    if (m_manifest == pdbTemporalFile && !m_createdTemporal.isEmpty()) {
        // A file that has already vanished counts as removed. If it is still there, its name is
        // kept so that the next Open may replace it.
        if (QFile::remove(m_createdTemporal) || !QFileInfo::exists(m_createdTemporal))
            m_createdTemporal.clear();
        else if (problem.isEmpty())
            problem = QStringLiteral("Cannot remove \"%1\"").arg(m_createdTemporal);
    }
    // Reported last, when the stream is gone and the record size is 0, so the handler sees a
    // closed store.
    if (!problem.isEmpty()) fail(ebClose, problem);
}

bool TPlainDB::seekTo(qint64 position, ErrorBit bit)
{
    // A refused move leaves the position as it was. There is no upper limit: reading past the end
    // gives zeros and writing there extends the data.
    if (position < 0) {
        fail(bit, QStringLiteral("Position before the start of the data"));
        return false;
    }
    m_stream->position = position;
    return true;
}

void TPlainDB::MoveBy(int count)
{
    if (!m_stream) return;
    // Widened to 64 bits before multiplying, since a count times a record size can exceed an int.
    seekTo(m_stream->position + qint64(count) * m_recordSize, ebMove);
}

void TPlainDB::Next()
{
    MoveBy(1);
}

void TPlainDB::Prior()
{
    MoveBy(-1);
}

void TPlainDB::First()
{
    if (m_stream) m_stream->position = 0;
}

void TPlainDB::Last()
{
    // Goes behind the last whole record, not onto it. With 250 bytes and records of 100 that is
    // byte 200, so an Append overwrites the incomplete tail.
    if (m_stream) m_stream->position = qint64(RecordCount()) * m_recordSize;
}

void TPlainDB::GoTo(int recNo)
{
    if (!m_stream) return;
    seekTo(qint64(recNo) * m_recordSize, ebMove);
}

int TPlainDB::RecNo()
{
    if (!m_stream) return 0;
    if (m_recordSize == 0) {
        fail(ebQuery, QStringLiteral("Record size is 0"));
        return 0;
    }
    // Rounds down, so a position inside a record gives the number of that record, counted from 0.
    return static_cast<int>(m_stream->position / m_recordSize);
}

int TPlainDB::RecordCount()
{
    if (!m_stream) return 0;
    if (m_recordSize == 0) {
        fail(ebQuery, QStringLiteral("Record size is 0"));
        return 0;
    }
    const qint64 size = m_stream->size();
    if (size < 0) {
        fail(ebQuery, m_stream->errorText());
        return 0;
    }
    return static_cast<int>(size / m_recordSize);
}

bool TPlainDB::Eof()
{
    // A closed store counts as at its end, so a loop running until Eof stops at once.
    if (!m_stream) return true;
    return RecNo() == RecordCount();
}

bool TPlainDB::BOF()
{
    return m_stream && RecNo() == 0;
}

int TPlainDB::GrowTo(int count, const void* buffer)
{
    int seen = RecordCount();
    // Growing from 2 to 5 appends the same buffer three times; a store that already has enough
    // records is left alone. The result is the count reached, which may be short of the one asked
    // for.
    while (seen < count) {
        // A store that cannot take another record would otherwise loop for ever.
        if (!Append(buffer)) break;
        const int now = RecordCount();
        if (now <= seen) break;
        seen = now;
    }
    return seen;
}

bool TPlainDB::Read(void* buffer)
{
    if (!m_stream) return false;
    char* out = static_cast<char*>(buffer);
    qint64 n = -1;
    try {
        n = m_stream->readAt(m_stream->position, out, m_recordSize);
    } catch (const std::exception& e) {
        fail(ebRead, QString::fromLocal8Bit(e.what()));
        return false;
    }
    if (n < 0) {
        fail(ebRead, m_stream->errorText());
        return false;
    }
    // A record past the end reads as zeros, never as whatever the buffer held.
    if (n < m_recordSize) std::memset(out + n, 0, static_cast<size_t>(m_recordSize - n));
    // Moves by the bytes actually read, so a read at the end leaves the position there.
    if (!m_stickyPointer) m_stream->position += n;
    return true;
}

bool TPlainDB::Write(const void* buffer)
{
    if (!m_stream) return false;
    // Read-only binds persistent files alone; memory and temporary stores can be written
    // regardless.
    if (m_readOnly && m_manifest == pdbPersistentFile) {
        fail(ebWrite, QStringLiteral("The store is open read-only"));
        return false;
    }
    qint64 n = -1;
    try {
        n = m_stream->writeAt(m_stream->position, static_cast<const char*>(buffer), m_recordSize);
    } catch (const std::exception& e) {
        fail(ebWrite, QString::fromLocal8Bit(e.what()));
        return false;
    }
    // After a partial write the position stays put, though some bytes may already have reached the
    // store.
    if (n != m_recordSize) {
        fail(ebWrite, m_stream->errorText());
        return false;
    }
    if (!m_stickyPointer) m_stream->position += n;
    return true;
}

bool TPlainDB::WritePart(int offset, const QByteArray& bytes)
{
    if (!m_stream) return false;
    if (m_readOnly && m_manifest == pdbPersistentFile) {
        fail(ebWrite, QStringLiteral("The store is open read-only"));
        return false;
    }
    // Subtracting rather than adding avoids overflow. With records of 100 and offset 90, ten bytes
    // fit and eleven are refused.
    if (offset < 0 || bytes.size() > m_recordSize - offset) {
        fail(ebWrite, QStringLiteral("The part lies outside the record"));
        return false;
    }
    qint64 n = -1;
    try {
        // The position itself is never moved, so several parts of one record can be written in
        // turn.
        n = m_stream->writeAt(m_stream->position + offset, bytes.constData(), bytes.size());
    } catch (const std::exception& e) {
        fail(ebWrite, QString::fromLocal8Bit(e.what()));
        return false;
    }
    if (n != bytes.size()) {
        fail(ebWrite, m_stream->errorText());
        return false;
    }
    return true;
}

bool TPlainDB::Append(const void* buffer)
{
    if (!m_stream) return false;
    Last();
    // The position ends behind the new record, or at its start when the pointer is sticky.
    return Write(buffer);
}

bool TPlainDB::Read(QByteArray& buffer)
{
    // Sized to exactly one record, or emptied when the store is closed, in which case the read
    // below returns false.
    buffer.resize(m_stream ? m_recordSize : 0);
    return Read(static_cast<void*>(buffer.data()));
}

bool TPlainDB::Write(const QByteArray& buffer)
{
    // The raw overload takes a full record from the pointer without knowing its length, so a
    // shorter buffer would be read past its end. Extra bytes in a longer one are ignored.
    if (m_stream && buffer.size() < m_recordSize) {
        fail(ebWrite, QStringLiteral("Buffer shorter than a record"));
        return false;
    }
    return Write(static_cast<const void*>(buffer.constData()));
}

bool TPlainDB::Append(const QByteArray& buffer)
{
    // Checked before the raw overload moves to the end, so a refused append leaves the position
    // unchanged.
    if (m_stream && buffer.size() < m_recordSize) {
        fail(ebWrite, QStringLiteral("Buffer shorter than a record"));
        return false;
    }
    return Append(static_cast<const void*>(buffer.constData()));
}

int TPlainDB::GrowTo(int count, const QByteArray& buffer)
{
    if (m_stream && buffer.size() < m_recordSize) {
        fail(ebWrite, QStringLiteral("Buffer shorter than a record"));
        // Nothing was added, so this is the present count, which a caller can compare with the one
        // it asked for.
        return RecordCount();
    }
    return GrowTo(count, static_cast<const void*>(buffer.constData()));
}

} // namespace returns
