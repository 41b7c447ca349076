/*
 * Reads and writes a multi-file archive: a fixed header, an optional extra header block, then a
 * chain of entry records, each followed by its optional long name and its data. Opening fills
 * m_header and walks the chain into m_entries, which searching, extracting and adding then share.
 * m_stream points at the volume in use, either the owned m_file or a caller's buffer, and
 * m_currentVolume must agree with it. Adding appends at the end of the last volume and starts new
 * volumes as a size limit demands, with m_closedTotal counting the finished ones. The header is
 * brought up to date on Close, which also renames a newly built archive into place. Most archive
 * errors end in fail, which keeps a code and raises an event, while some file errors are thrown to
 * the caller.
 */
#include "maintenance/AdvancedMediaStream.h"

#include "library/Common.h"
#include "library/GeneralCommon.h"
#include "platform/BinaryIO.h"
#include "platform/Codecs.h"
#include "platform/DateTime.h"
#include "platform/Exceptions.h"
#include "platform/FileSharing.h"
#include "platform/SafeSave.h"
#include "platform/ZlibStream.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

#include <unistd.h>

namespace maintenance
{

using platform::copyBytes;
using platform::getLE;
using platform::getLEDouble;
using platform::getLEInt32;
using platform::putLE;
using platform::putLEDouble;
using platform::readExact;
using platform::writeExact;

namespace
{

constexpr std::array<uint8_t, 8> kMagic{0x5D, 0xAA, 0x41, 0x4D, 0x53, 0x00, 0x00, 0x00};
constexpr std::array<uint8_t, 4> kVersion{3, 2, 1, 1};
// Sizes and offsets are stored as signed 32-bit values, and -1 as a next offset ends the chain, so
// nothing past this limit can be described.
constexpr qint64 kMaxOffset = std::numeric_limits<int32_t>::max();
// Above this size the compressed work copy goes to a file instead of memory.
constexpr qint64 kMemoryWorkLimit = 10485760;
// Block size for compressing and extracting, so that a large entry is not held in memory as a
// whole.
constexpr qint64 kChunk = 1 << 20;
constexpr qint64 kGatherBlock = 32768;
// Ends the question loop in gatherVolumes when a handler keeps answering with a folder that lacks
// the volume.
constexpr int kMaxVolumePrompts = 1000;

// Raised while reading records so that open can tell a corrupt directory (-9)
// from any other open failure (-2).
class DamagedDirectory : public platform::Exception
{
public:
    using platform::Exception::Exception;
};

// A type of its own lets doOpen report a foreign file with its own code. The handler for it must
// stand before the one for platform::Exception, its base, which would otherwise catch it first.
class NotArchiveError : public platform::Exception
{
public:
    using platform::Exception::Exception;
};

// The old programs' trim: every character up to the blank goes at both ends.
QString trimLow(const QString& s)
{
    qsizetype from = 0;
    qsizetype to = s.size();
    while (from < to && s.at(from).unicode() <= ' ')
        ++from;
    while (to > from && s.at(to - 1).unicode() <= ' ')
        --to;
    // A string made up of blanks and control characters leaves from equal to to, so the result is
    // empty.
    return s.mid(from, to - from);
}

// A zero-terminated text field of a record.
QString zeroText(const QByteArray& b, int offset, int width)
{
    // A field filled to its full width has no terminator, and then the whole width is the text.
    QByteArray field = b.mid(offset, width);
    const qsizetype nul = field.indexOf('\0');
    if (nul >= 0) field.truncate(nul);
    return platform::FromWin1250(field);
}

// Cuts the text to maxChars characters, then writes exactly width bytes, zero-filled behind the
// text, so no bytes of an earlier value survive. A text as long as the field is stored without a
// terminator, which zeroText accepts.
void putZeroText(QByteArray& b, int offset, int width, const QString& text, int maxChars)
{
    const QByteArray bytes = platform::ToWin1250(text.left(maxChars));
    for (int i = 0; i < width; ++i)
        b[offset + i] = i < bytes.size() ? bytes[i] : '\0';
}

// C0, DEL and C1 characters: a name holding them is damage, and printed raw
// they would drive the terminal.
bool hasControlChars(const QString& s)
{
    for (QChar c : s) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F)) return true;
    }
    return false;
}

// A dot counts only behind the last slash, so a dot in a folder name is left alone: "/a.b/file"
// with ".ams" gives "/a.b/file.ams", while "/a/file.old" gives "/a/file.ams".
QString changeExtension(const QString& path, const QString& ext)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot > slash) return path.left(dot) + ext;
    return path + ext;
}

// The old share modes: a writer keeps everyone else out, readers only keep
// writers out.
void lockShare(QFile& file, bool writing)
{
    // The lock is tied to the open file, so callers take it right after opening and keep the QFile
    // for as long as the protection is needed.
    if (!platform::LockFileShare(file,
                                 writing ? platform::TShareMode::DenyAll : platform::TShareMode::DenyWrite))
        throw platform::Exception(QStringLiteral("The file is in use: %1").arg(file.fileName()));
}

// Turns a failed seek into an exception, since reading or writing on at the wrong position would
// damage the archive or return foreign bytes.
void seekTo(QIODevice* dev, qint64 pos)
{
    if (!dev->seek(pos)) throw platform::Exception(QStringLiteral("Seek failed"));
}

// A writer must not replace an archive that someone still reads.
void ensureNotInUse(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw platform::Exception(QStringLiteral("The file cannot be opened: %1 (%2)").arg(path, file.errorString()));
    // Asking for the writer's lock fails as soon as a reader holds his. The file is closed again
    // on return, so the answer holds for that moment only, and commitTemporary has to ask again.
    lockShare(file, true);
}

// A new, empty file beside `path` under a name nobody else uses, in the same
// folder so that putting it in place is a rename.
std::unique_ptr<QFile> createTemporaryBeside(const QString& path)
{
    const QFileInfo info(path);
    // The stem has no slash or dot behind the random part, so volumeFileName can swap the
    // extension and give the further volumes temporary names from the same stem.
    const QString stem = info.absolutePath() + QStringLiteral("/.") + info.completeBaseName() + QLatin1Char('-');
    for (int tries = 0; tries < 100; ++tries) {
        auto file = std::make_unique<QFile>(
            stem + QString::number(QRandomGenerator::global()->generate(), 16) + QStringLiteral(".ams"));
        // NewOnly makes the creation fail if the name is taken, so testing and creating are one
        // step and two writers cannot end up with the same file.
        if (file->open(QIODevice::ReadWrite | QIODevice::NewOnly)) return file;
        // Only a name that is already taken is worth another try; a missing right or a full disk
        // would fail the same way a hundred times.
        if (file->exists()) continue;
        throw platform::Exception(
            QStringLiteral("The file cannot be created: %1 (%2)").arg(file->fileName(), file->errorString()));
    }
    throw platform::Exception(QStringLiteral("No free temporary name beside %1").arg(path));
}

// Data and size on the disk before the file is put in place.
bool syncFile(QFile& file, bool raise = true)
{
    // flush hands Qt's buffer to the system and fsync then waits for the disk; without the flush
    // first, fsync would miss the bytes still held in the process.
    const bool ok = file.flush() && ::fsync(file.handle()) == 0;
    if (!ok && raise)
        throw platform::Exception(
            QStringLiteral("Write failed: %1 (%2)").arg(file.fileName(), QString::fromLocal8Bit(std::strerror(errno))));
    return ok;
}

// The long name is padded with blanks, not zeros, and has no length field. TAMSEntry::Name
// therefore trims it, and blanks at the end of a name cannot be kept.
QByteArray longNameBlock(const QString& name)
{
    QByteArray b = platform::ToWin1250(name.left(AMSLongNameSize));
    b.append(AMSLongNameSize - b.size(), ' ');
    return b;
}

// Builds the fixed part of an entry record; byte 69 stays zero. The offsets here must match those
// in readRecords, so a change to one needs the same change in the other.
QByteArray recordBytes(const TAMSEntry& e)
{
    QByteArray b(AMSRecordSize, '\0');
    b[0] = static_cast<char>(e.Kind);
    putLE(b, 1, static_cast<uint32_t>(e.FolderId), 4);
    putLE(b, 5, static_cast<uint32_t>(e.StoredSize), 4);
    putLE(b, 9, static_cast<uint32_t>(e.DataOffset), 4);
    putLE(b, 13, static_cast<uint32_t>(e.OriginalSize), 4);
    putZeroText(b, 17, 32, e.ShortName, AMSShortNameChars);
    putZeroText(b, 49, AMSTagSize, e.Tag, AMSTagSize);
    putLE(b, 59, e.Volume, 2);
    b[61] = e.Continued ? 1 : 0;
    putLE(b, 62, e.PartNo, 2);
    putLE(b, 64, static_cast<uint32_t>(e.PartSize), 4);
    b[68] = e.HasLongName ? 1 : 0;
    putLE(b, 70, static_cast<uint32_t>(e.NextOffset), 4);
    return b;
}

// The archive compresses at the strongest level, the deflater's default.
using Deflater = platform::ZDeflater;
using Inflater = platform::ZInflater;

} // namespace

bool TAMSHeader::HasMagic() const
{
    // All eight bytes must match, the trailing zeros included.
    return Magic == kMagic;
}

// Writes the fields at fixed byte offsets rather than copying the struct, so padding and byte
// order of the machine do not reach the file. FromBytes reads the same offsets and has to change
// together with this.
QByteArray TAMSHeader::ToBytes() const
{
    QByteArray b(AMSHeaderSize, '\0');
    std::memcpy(b.data(), Magic.data(), 8);
    std::memcpy(b.data() + 8, Version.data(), 4);
    b[12] = static_cast<char>(HeaderFlag);
    putLEDouble(b, 13, CreatedAt);
    putLEDouble(b, 21, UpdatedAt);
    putLE(b, 29, static_cast<uint32_t>(VolumeFileSize), 4);
    putLE(b, 33, VolumeCount, 2);
    putLE(b, 35, VolumeIndex, 2);
    std::memcpy(b.data() + 37, Comment.data(), AMSCommentSize);
    putLE(b, 69, static_cast<uint32_t>(ExtraHeaderSize), 4);
    putLE(b, 73, static_cast<uint32_t>(TotalSize), 4);
    std::memcpy(b.data() + 77, Reserved.data(), Reserved.size());
    return b;
}

TAMSHeader TAMSHeader::FromBytes(const QByteArray& bytes)
{
    // Short input is filled with zeros so that every field can be read within bounds. The result
    // does not tell that bytes were missing, so openCurrent compares the length of what it read as
    // well.
    QByteArray b = bytes.left(AMSHeaderSize);
    b.append(AMSHeaderSize - b.size(), '\0');
    TAMSHeader h;
    std::memcpy(h.Magic.data(), b.constData(), 8);
    std::memcpy(h.Version.data(), b.constData() + 8, 4);
    h.HeaderFlag = static_cast<uint8_t>(b[12]);
    h.CreatedAt = getLEDouble(b, 13);
    h.UpdatedAt = getLEDouble(b, 21);
    h.VolumeFileSize = getLEInt32(b, 29);
    h.VolumeCount = static_cast<uint16_t>(getLE(b, 33, 2));
    h.VolumeIndex = static_cast<uint16_t>(getLE(b, 35, 2));
    std::memcpy(h.Comment.data(), b.constData() + 37, AMSCommentSize);
    h.ExtraHeaderSize = getLEInt32(b, 69);
    h.TotalSize = getLEInt32(b, 73);
    std::memcpy(h.Reserved.data(), b.constData() + 77, h.Reserved.size());
    return h;
}

// Gives a header with magic, version and flag set; dates, sizes and comment are left to the
// caller.
TAMSHeader TAMSHeader::Fresh()
{
    TAMSHeader h;
    h.Magic = kMagic;
    h.Version = kVersion;
    h.HeaderFlag = 1;
    return h;
}

QString TAMSEntry::Name() const
{
    // ShortName holds just the beginning of a long name, so the flag decides which field is
    // complete. Trimming removes the blanks that pad LongName to its full width.
    return trimLow(HasLongName ? LongName : ShortName);
}

// Each object gets a temporary folder of its own, used for gathered volumes and large work files
// and deleted by the destructor.
TAdvancedMediaStream::TAdvancedMediaStream(QObject* owner)
    : QObject(owner), m_header(TAMSHeader::Fresh()), m_headerStream(std::make_unique<QBuffer>())
{
    m_headerStream->open(QIODevice::ReadWrite);
    m_tempFolder = library::CreateUniqueTempFolder();
}

TAdvancedMediaStream::~TAdvancedMediaStream()
{
    // Handlers may belong to objects already gone; destruction raises no events.
    m_onError = nullptr;
    m_onAction = nullptr;
    // A new archive nobody closed is not put in place.
    if (!m_temporaryFirst.isEmpty()) {
        // The stream goes first, so that Close below finds neither a stream to write a header to
        // nor a temporary archive to put in place. With the order reversed, Close would commit the
        // unfinished archive.
        closeStream();
        discardTemporary();
    }
    // An archive opened under its own name still gets its pending header written here.
    Close();
    if (!m_tempFolder.isEmpty()) library::DeleteFolder(m_tempFolder, false, false);
}

// Volume 1 keeps the first file's name and volume k + 1 gets the extension k with at least three
// digits: for "film.ams", volume 2 is "film.001" and volume 11 is "film.010".
QString TAdvancedMediaStream::volumeFileName(const QString& firstFile, int k)
{
    return changeExtension(firstFile, QStringLiteral(".%1").arg(k, 3, 10, QLatin1Char('0')));
}

void TAdvancedMediaStream::SetFileName(const QString& fileName)
{
    // Closing comes before the rename, because Close uses the old m_fileName as the target of a
    // new archive.
    if (m_active || m_stream) Close();
    QString name = trimLow(fileName);
    if (name.isEmpty()) name = QStringLiteral("default.ams");
    const QString base = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = base.indexOf(QLatin1Char('.'));
    // A name without a dot, or with its only dot at the end, gets the default extension: "save"
    // and "save." both become "save.ams", while "save.old" stays as it is.
    if (dot < 0 || dot == base.size() - 1) name = changeExtension(name, QStringLiteral(".ams"));
    m_fileName = name;
    m_firstFileName = name;
}

void TAdvancedMediaStream::SetActive(bool active)
{
    if (active == m_active) return;
    if (active)
        Open();
    else
        Close();
}

QString TAdvancedMediaStream::HeaderMegjegyzes() const
{
    QByteArray raw(reinterpret_cast<const char*>(m_header.Comment.data()), AMSCommentSize);
    return trimLow(zeroText(raw, 0, AMSCommentSize));
}

// Changes the header in memory only; the file gets the text with the next header write, for
// instance through UpdateHeader. Text beyond the field's width is cut off.
void TAdvancedMediaStream::SetHeaderMegjegyzes(const QString& comment)
{
    QByteArray b(AMSCommentSize, '\0');
    putZeroText(b, 0, AMSCommentSize, trimLow(comment), AMSCommentSize);
    std::memcpy(m_header.Comment.data(), b.constData(), AMSCommentSize);
}

void TAdvancedMediaStream::SetVolumeSize(int32_t size)
{
    // Zero or a negative size switches splitting off, and a small size is raised: 500 becomes
    // 1024. The size applies to a whole volume file, header and records included.
    m_volumeSize = size <= 0 ? 0 : std::max<int32_t>(size, 1024);
}

void TAdvancedMediaStream::action(TAMSAction a)
{
    if (m_onAction) m_onAction(this, a);
}

// Stores the error before raising the event, so a handler can already query it.
void TAdvancedMediaStream::fail(int code, const QString& message)
{
    m_errorCode = code;
    m_errorMessage = message;
    if (m_onError) m_onError(this, code);
}

void TAdvancedMediaStream::succeed(TAMSAction a)
{
    m_errorCode = 0;
    m_errorMessage.clear();
    action(a);
}

// Closes and frees only a file this object opened. A source buffer belongs to the caller, so it is
// merely let go of and stays open. The volume number drops to 0, so whoever sets the next stream
// has to set m_currentVolume too.
void TAdvancedMediaStream::closeStream()
{
    if (m_file) {
        m_file->close();
        m_file.reset();
    }
    m_stream = nullptr;
    m_currentVolume = 0;
}

void TAdvancedMediaStream::Open()
{
    doOpen(true, false, 0);
}

// Reads at most the records of the first file, so the remaining volumes need not be present.
void TAdvancedMediaStream::OpenFirstVolume(bool readDirectory)
{
    doOpen(readDirectory, true, 0);
}

// Runs the whole opening and turns each exception into an error code, so callers learn of a
// failure through fail and not through a throw. Whatever openCurrent had set up by then is closed
// again, and a temporary file it created is deleted.
void TAdvancedMediaStream::doOpen(bool readDirectory, bool singleVolume, int volumeNumber)
{
    if (m_active || m_stream) Close();
    m_modified = false;
    m_recordsStart = 0;
    if (readDirectory) m_entries.clear();
    if (m_fileName.isEmpty() && !m_source) SetFileName(QString());
    m_errorCode = 0;
    m_errorMessage.clear();
    m_directoryDamaged = false;
    m_directoryError.clear();
    try {
        openCurrent(readDirectory, singleVolume, volumeNumber);
    } catch (const NotArchiveError& e) {
        closeStream();
        m_active = false;
        fail(amsErrNotArchive, e.Message());
        return;
    } catch (const platform::Exception& e) {
        closeStream();
        discardTemporary();
        m_active = false;
        fail(amsErrOpen, e.Message());
        return;
    } catch (const std::exception& e) {
        closeStream();
        discardTemporary();
        m_active = false;
        fail(amsErrOpen, QString::fromLocal8Bit(e.what()));
        return;
    }
    m_active = m_stream != nullptr;
    // A damaged directory is reported, but what was read before the damage
    // stays open: a partly damaged backup still gives back its intact entries.
    if (m_directoryDamaged) fail(amsErrDirectory, m_directoryError);
    // This also clears the code just set for a damaged directory, so the event is raised but
    // FindEntry, which finds nothing while a code stands, still works on the entries read.
    // m_directoryDamaged stays set and keeps addEntry from appending.
    succeed(amsaOpen);
}

// Opens a file or the source buffer and makes it the current stream. Volume number 0 means a real
// opening under m_fileName, which loads the header and may create the archive; 1 and above only
// switch to that volume and leave header and entry list alone.
void TAdvancedMediaStream::openCurrent(bool readDirectory, bool singleVolume, int volumeNumber)
{
    bool isNew = false;
    if (m_source) {
        if (!m_source->isOpen() && !m_source->open(QIODevice::ReadWrite))
            throw platform::Exception(QStringLiteral("The source stream cannot be opened"));
        m_stream = m_source;
        // An empty buffer is treated like a new file and gets a header at once.
        isNew = m_source->size() == 0;
    } else {
        const QString path = volumeNumber > 1    ? volumeFileName(m_firstFileName, volumeNumber - 1)
                             : volumeNumber == 1 ? m_firstFileName
                                                 : m_fileName;
        const QFileInfo info(path);
        const bool canWrite = m_openMode.testFlag(QIODevice::WriteOnly);
        std::unique_ptr<QFile> file;
        if (m_createUnderTemporaryName && canWrite && volumeNumber == 0) {
            // An archive that is being read is not replaced: checked here, and
            // again before the new one is put in place.
            if (info.isFile()) ensureNotInUse(path);
            file = createTemporaryBeside(path);
            m_temporaryFirst = file->fileName();
            // m_firstFileName now names the temporary file while m_fileName keeps the final one.
            // Later volumes are named after the first, so they too stay temporary until
            // commitTemporary renames them all.
            m_firstFileName = m_temporaryFirst;
            isNew = true;
        } else {
            if (!info.exists()) {
                // Only a real opening may create a file. A missing later volume must be an error,
                // or an empty file would stand in for lost data.
                if (!(m_createIfMissing && canWrite && volumeNumber == 0))
                    throw platform::EOSError(QStringLiteral("The file does not exist: %1").arg(path), ENOENT);
                isNew = true;
            } else if (!info.isFile()) {
                throw platform::Exception(QStringLiteral("Not a regular file: %1").arg(path));
            }
            file = std::make_unique<QFile>(path);
            if (!file->open(canWrite ? QIODevice::ReadWrite : QIODevice::ReadOnly))
                throw platform::Exception(
                    QStringLiteral("The file cannot be opened: %1 (%2)").arg(path, file->errorString()));
        }
        lockShare(*file, canWrite);
        m_file = std::move(file);
        m_stream = m_file.get();
    }
    m_currentVolume = std::max(volumeNumber, 1);
    seekTo(m_stream, 0);

    if (isNew) {
        if (volumeNumber == 0) m_closedTotal = 0;
        // A comment set before opening belongs to the new archive, so it is carried over the reset
        // of the header.
        const auto comment = m_header.Comment;
        m_header = TAMSHeader::Fresh();
        m_header.Comment = comment;
        m_header.CreatedAt = platform::Now();
        // The block has to be filled in before opening, because its size goes into the header and
        // the entries start right behind it.
        m_header.ExtraHeaderSize = static_cast<int32_t>(m_headerStream->size());
        const QByteArray bytes = m_header.ToBytes();
        writeExact(m_stream, bytes.constData(), bytes.size());
        if (m_headerStream->size() > 0 && volumeNumber == 0) {
            const QByteArray& block = m_headerStream->data();
            writeExact(m_stream, block.constData(), block.size());
        }
        // A fresh archive always gets its final header on close.
        m_modified = true;
        m_appendRefused = false;
        m_recordsStart = m_stream->pos();
        return;
    }

    const qint64 size = m_stream->size();
    const QByteArray head = m_stream->read(AMSHeaderSize);
    const TAMSHeader header = TAMSHeader::FromBytes(head);
    // Fewer than eight bytes or a wrong magic means a foreign file; a correct magic with a short
    // header is reported as an opening failure instead.
    if (head.size() < 8 || !header.HasMagic()) {
        if (volumeNumber == 0) m_header = header;
        throw NotArchiveError(QStringLiteral("Not an archive: %1").arg(m_fileName));
    }
    if (head.size() < AMSHeaderSize)
        throw platform::Exception(QStringLiteral("The archive header is cut short"));
    // Switching to another volume keeps the header of the archive in memory.
    if (volumeNumber != 0) {
        m_recordsStart = AMSHeaderSize;
        return;
    }
    m_header = header;
    // QBuffer ignores setData while it is open, so it must be closed first, or the block of the
    // previous archive would remain.
    m_headerStream->close();
    m_headerStream->setData(QByteArray());
    m_headerStream->open(QIODevice::ReadWrite);
    const qint64 extra = m_header.ExtraHeaderSize;
    // A partial copy (the first bytes of a package fetched over HTTP) may hold
    // the header without the whole block; the header alone is still good.
    if (m_header.FormatLevel() >= 3 && extra > 0 && extra < size && AMSHeaderSize + extra <= size) {
        QByteArray block(static_cast<qsizetype>(extra), Qt::Uninitialized);
        readExact(m_stream, block.data(), extra);
        m_headerStream->write(block);
        m_headerStream->seek(0);
    }
    // For a source buffer the opening ends here: header and extra block are loaded, but no entries
    // are listed.
    if (m_source) return;
    m_recordsStart = m_stream->pos();
    m_closedTotal = 0;
    // An archive found split on opening takes no more entries. One that is split while being
    // written in this session still does, because switching volumes returns before this line and
    // the flag keeps its value.
    m_appendRefused = m_header.VolumeCount > 1;
    if (readDirectory) {
        if (m_copyFilesToTemp && m_header.VolumeCount > 1 && !singleVolume) gatherVolumes();
        try {
            // Damage is noted here instead of passed on, so the stream stays open and doOpen can
            // report it beside the entries already listed.
            this->readDirectory(singleVolume);
        } catch (const DamagedDirectory& e) {
            m_directoryDamaged = true;
            m_directoryError = e.Message();
        }
    }
}

// Copies every volume into the temporary folder, asking the handler where each one after the first
// lies, and then continues on the copies. This lets volumes come from different folders or
// exchanged disks, since readDirectory expects them side by side.
void TAdvancedMediaStream::gatherVolumes()
{
    if (m_tempFolder.isEmpty()) throw platform::Exception(QStringLiteral("No temporary folder"));
    const int count = m_header.VolumeCount;
    const QFileInfo firstInfo(m_firstFileName);
    const QString firstBase = firstInfo.fileName();
    QString folder = firstInfo.absolutePath() + QLatin1Char('/');
    QByteArray block(kGatherBlock, Qt::Uninitialized);

    for (int k = 1; k <= count; ++k) {
        QString source;
        QString baseName;
        if (k == 1) {
            source = m_firstFileName;
            baseName = firstBase;
        } else {
            baseName = volumeFileName(firstBase, k - 1);
            if (m_onNextVolume) {
                QString path = folder;
                QString message;
                for (int tries = 0;; ++tries) {
                    if (tries >= kMaxVolumePrompts)
                        throw platform::Exception(QStringLiteral("Következő lemez hiba"));
                    // The handler receives this object, so m_fileName shows it which file is
                    // wanted. It answers by changing path; an empty path gives up.
                    m_fileName = path + baseName;
                    m_onNextVolume(this, k, message, path);
                    path = trimLow(path);
                    if (path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('\\'))) path.chop(1);
                    if (path.isEmpty()) throw platform::Exception(QStringLiteral("Következő lemez hiba"));
                    path += QLatin1Char('/');
                    if (QFileInfo(path + baseName).isFile()) {
                        // The folder that worked is offered first for the next volume, so a set
                        // lying in one place needs just confirming.
                        folder = path;
                        break;
                    }
                    message = QStringLiteral("A megadott útvonal nem tartalmazza a következő (") +
                              QString::number(k) + QStringLiteral(". sorszámú állományt.");
                }
            }
            source = folder + baseName;
        }
        QFile in(source);
        if (!QFileInfo(source).isFile() || !in.open(QIODevice::ReadOnly))
            throw platform::Exception(QStringLiteral("Missing volume: %1").arg(source));
        // The folder and the name are joined without a separator, so m_tempFolder has to end in a
        // slash.
        QFile out(m_tempFolder + baseName);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw platform::Exception(QStringLiteral("Cannot copy the volume: %1").arg(out.errorString()));
        const qint64 total = in.size();
        qint64 copied = 0;
        while (copied < total) {
            // Progress is reported before each block and once more at the end: a volume of 70000
            // bytes is copied as 32768, 32768 and 4464 bytes and reported at 0, 32768, 65536 and
            // 70000. An empty volume is reported once.
            if (m_onCopyFile) m_onCopyFile(this, source, count, k, total, copied);
            const qint64 n = std::min<qint64>(kGatherBlock, total - copied);
            readExact(&in, block.data(), n);
            writeExact(&out, block.constData(), n);
            copied += n;
        }
        if (m_onCopyFile) m_onCopyFile(this, source, count, k, total, copied);
        if (!out.flush())
            throw platform::Exception(QStringLiteral("Cannot copy the volume: %1").arg(out.errorString()));
    }

    m_fileName = m_tempFolder + firstBase;
    m_firstFileName = m_fileName;
    // The position behind the header and extra block is saved before the original is closed and
    // restored on the copy, which holds the same bytes.
    const qint64 pos = m_stream->pos();
    closeStream();
    auto file = std::make_unique<QFile>(m_fileName);
    if (!file->open(m_openMode.testFlag(QIODevice::WriteOnly) ? QIODevice::ReadWrite : QIODevice::ReadOnly))
        throw platform::Exception(QStringLiteral("The gathered copy cannot be opened"));
    m_file = std::move(file);
    m_stream = m_file.get();
    m_currentVolume = 1;
    seekTo(m_stream, pos);
}

// Lists the entries volume by volume into m_entries. Other read errors are turned into
// DamagedDirectory, so that openCurrent keeps the entries listed up to that point instead of
// failing the whole opening.
void TAdvancedMediaStream::readDirectory(bool singleVolume)
{
    try {
        const qint64 extra = m_header.ExtraHeaderSize;
        // The extra header block lies only in the first file, so in later volumes the records
        // start right behind the header.
        const qint64 start =
            (extra > 0 && m_header.FormatLevel() >= 3) ? AMSHeaderSize + extra : qint64(AMSHeaderSize);
        readRecords(m_stream, start, 1);
        if (singleVolume) return;
        for (int k = 1; k < m_header.VolumeCount; ++k) {
            const QString path = volumeFileName(m_firstFileName, k);
            QFile volume(path);
            if (!QFileInfo(path).isFile() || !volume.open(QIODevice::ReadOnly))
                throw DamagedDirectory(QStringLiteral("Missing volume: %1").arg(path));
            const TAMSHeader h = TAMSHeader::FromBytes(volume.read(AMSHeaderSize));
            if (!h.HasMagic())
                throw DamagedDirectory(QStringLiteral("Not a volume of this archive: %1").arg(path));
            readRecords(&volume, AMSHeaderSize, k + 1);
        }
    } catch (const DamagedDirectory&) {
        throw;
    } catch (const platform::Exception& e) {
        throw DamagedDirectory(e.Message());
    }
}

// Follows the chain of records within one volume and appends each one that passes the checks. A
// start at or beyond the end lists nothing, which is the normal case for an archive without
// entries.
void TAdvancedMediaStream::readRecords(QIODevice* dev, qint64 start, int volume)
{
    const qint64 size = dev->size();
    qint64 pos = start;
    QByteArray rec(AMSRecordSize, Qt::Uninitialized);
    while (pos < size) {
        // The chain goes on, but no whole record is left: a cut file.
        if (pos + AMSRecordSize > size)
            throw DamagedDirectory(
                QStringLiteral("Entry record at %1 of volume %2 is cut short").arg(pos).arg(volume));
        seekTo(dev, pos);
        readExact(dev, rec.data(), AMSRecordSize);
        TAMSEntry e;
        e.Kind = static_cast<uint8_t>(rec[0]);
        e.FolderId = getLEInt32(rec, 1);
        e.StoredSize = getLEInt32(rec, 5);
        e.DataOffset = getLEInt32(rec, 9);
        e.OriginalSize = getLEInt32(rec, 13);
        e.ShortName = zeroText(rec, 17, 32);
        e.Tag = zeroText(rec, 49, AMSTagSize);
        // The volume is the one being read, not the number stored in the record, because
        // makeVolumeCurrent uses this field to find the file.
        e.Volume = static_cast<uint16_t>(volume);
        const uint8_t continued = static_cast<uint8_t>(rec[61]);
        e.PartNo = static_cast<uint16_t>(getLE(rec, 62, 2));
        e.PartSize = getLEInt32(rec, 64);
        const uint8_t hasLong = static_cast<uint8_t>(rec[68]);
        e.NextOffset = getLEInt32(rec, 70);
        e.Continued = continued == 1;
        e.HasLongName = hasLong == 1;

        const auto corrupt = [&](const char* why) {
            return DamagedDirectory(QStringLiteral("Corrupt entry record at %1 of volume %2: %3")
                                      .arg(pos)
                                      .arg(volume)
                                      .arg(QLatin1String(why)));
        };
        if (continued > 1 || hasLong > 1) throw corrupt("bad flag");
        if (e.StoredSize < 0 || e.OriginalSize < 0 || e.PartSize < 0) throw corrupt("negative size");
        // The data must start behind its own record, and the next record behind the data. Each
        // step therefore moves forward, and a damaged offset cannot send the loop round in
        // circles.
        if (e.DataOffset < pos + AMSRecordSize) throw corrupt("data offset inside the record");
        if (e.PartNo == 0 && e.Continued) throw corrupt("continued entry without part number");
        // Computed in 64 bits, since the offset and size are each valid in 32 bits but their sum
        // may not be.
        const qint64 dataEnd =
            qint64(e.DataOffset) + (e.HasLongName ? AMSLongNameSize : 0) + qint64(e.DataSize());
        if (dataEnd > size) throw corrupt("data beyond the end of the file");
        if (e.NextOffset < -1 || (e.NextOffset >= 0 && e.NextOffset < dataEnd))
            throw corrupt("next record offset does not point past the entry");
        if (hasControlChars(e.ShortName) || hasControlChars(e.Tag))
            throw corrupt("control characters in the name");

        if (e.HasLongName) {
            seekTo(dev, e.DataOffset);
            QByteArray block(AMSLongNameSize, Qt::Uninitialized);
            readExact(dev, block.data(), AMSLongNameSize);
            e.LongName = platform::FromWin1250(block);
            // The short name was cut from the front of the long one, so it must be its beginning;
            // a difference shows that the block does not belong to this record.
            if (hasControlChars(e.LongName) || e.LongName.left(e.ShortName.size()) != e.ShortName)
                throw corrupt("long name does not match the short name");
        } else {
            // Short names are padded to the full width as well, so LongName is filled for every
            // entry and FindPart can compare that one field.
            e.LongName = e.ShortName.leftJustified(AMSLongNameSize, QLatin1Char(' '), true);
        }
        const bool more = e.NextOffset > -1;
        m_entries.push_back(std::move(e));
        // The writer sets the next offset of its last entry to the end of the file, so an offset
        // at or past the end finishes the chain just as -1 does.
        if (!more || m_entries.back().NextOffset >= size) break;
        pos = m_entries.back().NextOffset;
    }
}

// Writes the pending header, then closes the stream and, for an archive built under a temporary
// name, puts it in place. Failures are reported through fail with amsErrClose.
void TAdvancedMediaStream::Close()
{
    m_errorCode = 0;
    m_errorMessage.clear();
    try {
        if (m_modified && m_stream && m_stream->isWritable()) writeHeaderUpdate();
        m_modified = false;
        if (!m_temporaryFirst.isEmpty()) {
            // fsync needs the open handle, so this must come before closeStream.
            if (m_file) syncFile(*m_file);
            closeStream();
            commitTemporary();
        }
        closeStream();
    } catch (const std::exception& e) {
        // A new archive that cannot be finished is dropped whole; the older
        // archive of the name stays as it was.
        if (!m_temporaryFirst.isEmpty()) {
            closeStream();
            discardTemporary();
            m_active = false;
        }
        fail(amsErrClose, QString::fromLocal8Bit(e.what()));
        return;
    }
    action(amsaClose);
    m_active = false;
}

// Stores all new files on the disk, checks that nobody uses the old archive, and only then
// renames. The stream must be closed before this is called. An exception leaves m_temporaryFirst
// set, by which Close knows that the rest is to be discarded.
void TAdvancedMediaStream::commitTemporary()
{
    const int count = std::max<int>(m_header.VolumeCount, 1);
    QStringList from{m_temporaryFirst};
    QStringList to{m_fileName};
    for (int k = 1; k < count; ++k) {
        from << volumeFileName(m_temporaryFirst, k);
        to << volumeFileName(m_fileName, k);
    }
    for (const QString& path : from) {
        // Earlier volumes were only flushed when the writer moved on, so each file is opened again
        // and synchronised before its name is changed.
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly) || !syncFile(f, false))
            throw platform::Exception(QStringLiteral("The new archive cannot be stored: %1").arg(path));
    }
    // The older archive's files: how many there were, and that no reader holds them.
    int oldCount = 0;
    if (QFileInfo(m_fileName).isFile()) {
        ensureNotInUse(m_fileName);
        QFile old(m_fileName);
        if (old.open(QIODevice::ReadOnly)) {
            const TAMSHeader h = TAMSHeader::FromBytes(old.read(AMSHeaderSize));
            if (h.HasMagic()) oldCount = std::max<int>(h.VolumeCount, 1);
        }
    }
    // The first file goes last: it is the one readers open.
    for (qsizetype i = from.size() - 1; i >= 0; --i) {
        // A rename within one folder replaces an existing file in a single step, so a reader
        // opening the name meets either the old file or the new one.
        if (std::rename(QFile::encodeName(from[i]).constData(), QFile::encodeName(to[i]).constData()) != 0)
            throw platform::Exception(QStringLiteral("The new archive cannot be put in place: %1 (%2)")
                                          .arg(to[i], QString::fromLocal8Bit(std::strerror(errno))));
        from.removeAt(i);
    }
    m_temporaryFirst.clear();
    m_firstFileName = m_fileName;
    // Volumes of a longer predecessor would otherwise stay behind: if the old archive had 5 files
    // and the new one has 2, the extensions .002, .003 and .004 are removed.
    for (int k = count; k < oldCount; ++k)
        QFile::remove(volumeFileName(m_fileName, k));
    // The renames are changes to the folder, so the folder is synchronised too, after the last of
    // them.
    platform::SyncFolderOf(m_fileName);
}

// Deletes the temporary first file and its volumes up to the first missing number, which is enough
// because volumes are created without gaps. Without a temporary archive it does nothing.
void TAdvancedMediaStream::discardTemporary()
{
    if (m_temporaryFirst.isEmpty()) return;
    QFile::remove(m_temporaryFirst);
    for (int k = 1; k < 65536; ++k) {
        const QString path = volumeFileName(m_temporaryFirst, k);
        if (!QFile::exists(path)) break;
        QFile::remove(path);
    }
    m_temporaryFirst.clear();
    m_firstFileName = m_fileName;
}

// The buffer stays the caller's property and has to outlive its use here. Passing null detaches it
// without writing a pending header, so changes need Close or UpdateHeader beforehand; setting a
// new buffer closes the current archive first.
void TAdvancedMediaStream::SetSourceStream(QBuffer* stream)
{
    if (stream == m_source) return;
    if (!stream) {
        if (m_stream == m_source) {
            m_stream = nullptr;
            m_active = false;
            m_modified = false;
        }
        m_source = nullptr;
        return;
    }
    if (m_active || m_stream) Close();
    m_source = stream;
}

bool TAdvancedMediaStream::GetEntry(int index, TAMSEntry& entry) const
{
    if (index < 0 || index >= EntryCount()) return false;
    entry = m_entries[static_cast<size_t>(index)];
    return true;
}

// Returns the first match, ignoring case, by short or long name. Folder 0 and an empty tag match
// anything. The stored names are trimmed but the wanted one is not, so a name passed with outer
// blanks finds nothing. While an error code stands the result is -1.
int TAdvancedMediaStream::FindEntry(uint8_t kind, const QString& name, const QString& tag, int folderId) const
{
    if (m_errorCode != 0) return -1;
    const QString wanted = name.toUpper();
    const QString wantedTag = tag.toUpper();
    for (int i = 0; i < EntryCount(); ++i) {
        const TAMSEntry& e = m_entries[static_cast<size_t>(i)];
        if (e.Kind != kind) continue;
        if (folderId != 0 && e.FolderId != folderId) continue;
        if (!tag.isEmpty() && trimLow(e.Tag).toUpper() != wantedTag) continue;
        if (trimLow(e.ShortName).toUpper() == wanted ||
            (e.HasLongName && trimLow(e.LongName).toUpper() == wanted))
            return i;
    }
    return -1;
}

// Stricter than FindEntry: case, folder and part number must all agree, and an error code is not
// looked at. ExtractToStream uses it to get from one part of a split entry to the next.
int TAdvancedMediaStream::FindPart(uint8_t kind, const QString& longName, const QString& tag, int folderId,
                                   int partNo) const
{
    const QString wantedName = library::TrimControlChars(longName);
    const QString wantedTag = library::TrimControlChars(tag);
    for (int i = 0; i < EntryCount(); ++i) {
        const TAMSEntry& e = m_entries[static_cast<size_t>(i)];
        if (e.Kind == kind && e.FolderId == folderId && e.PartNo == partNo &&
            library::TrimControlChars(e.LongName) == wantedName &&
            library::TrimControlChars(e.Tag) == wantedTag)
            return i;
    }
    return -1;
}

// Gives the size limit of the current volume, or 0 for none; a source buffer is never split. An
// extra header block larger than the volume size raises the limit of the first file: with a size
// of 1024 and a block of 5000 it is 5000.
qint64 TAdvancedMediaStream::currentLimit() const
{
    if (m_volumeSize <= 0 || m_source) return 0;
    qint64 limit = m_volumeSize;
    if (m_currentVolume == 1 && m_volumeSize < m_header.ExtraHeaderSize) limit = m_header.ExtraHeaderSize;
    return limit;
}

// Leaves the stream right behind the record and its long name, which is where the data belongs, so
// addEntry can copy on without another seek.
void TAdvancedMediaStream::writeRecordAt(qint64 pos, const TAMSEntry& entry)
{
    seekTo(m_stream, pos);
    const QByteArray rec = recordBytes(entry);
    writeExact(m_stream, rec.constData(), rec.size());
    if (entry.HasLongName) {
        const QByteArray block = longNameBlock(entry.Name());
        writeExact(m_stream, block.constData(), block.size());
    }
}

// Brings sizes and date up to date and stores the header in the current file. Once the archive is
// split, the first file needs a variant of its own: it is written directly if that file is
// current, otherwise in a second step behind the current one. The current volume's size is added
// to m_closedTotal, so that must not include it yet.
void TAdvancedMediaStream::writeHeaderUpdate()
{
    const qint64 size = m_stream->size();
    const qint64 total = m_closedTotal + size;
    if (size > kMaxOffset || total > kMaxOffset)
        throw platform::Exception(QStringLiteral("The archive would exceed 2 GiB"));
    m_header.VolumeFileSize = static_cast<int32_t>(size);
    m_header.TotalSize = static_cast<int32_t>(total);
    m_header.UpdatedAt = platform::Now();
    const bool firstNeedsOwn =
        !m_source && (m_currentVolume != 1 || m_header.VolumeCount != m_header.VolumeIndex);
    if (!firstNeedsOwn || m_currentVolume != 1) {
        seekTo(m_stream, 0);
        const QByteArray bytes = m_header.ToBytes();
        writeExact(m_stream, bytes.constData(), bytes.size());
    }
    if (!firstNeedsOwn) return;
    // Once split, the first file says it is part 1 and carries the whole
    // archive's total; the writer's running counter stays in memory.
    TAMSHeader first = m_header;
    first.VolumeIndex = 1;
    if (m_currentVolume == 1) {
        first.VolumeFileSize = static_cast<int32_t>(size);
        seekTo(m_stream, 0);
        const QByteArray bytes = first.ToBytes();
        writeExact(m_stream, bytes.constData(), bytes.size());
        return;
    }
    // The current stream belongs to a later volume, so the first file is opened separately.
    // ReadWrite does not truncate, and writing at position 0 replaces the header and leaves the
    // entries alone.
    QFile file(m_firstFileName);
    if (!file.open(QIODevice::ReadWrite))
        throw platform::Exception(
            QStringLiteral("The first file cannot be updated: %1").arg(file.errorString()));
    first.VolumeFileSize = static_cast<int32_t>(file.size());
    const QByteArray bytes = first.ToBytes();
    writeExact(&file, bytes.constData(), bytes.size());
    if (!file.flush()) throw platform::Exception(QStringLiteral("The first file cannot be updated"));
}

// Finishes the current volume and creates the next one. The caller must have raised VolumeCount
// already, as both the number and the file name come from it: a count of 3 creates the file with
// extension .002.
void TAdvancedMediaStream::startNextVolume()
{
    writeHeaderUpdate();
    // Added only after the header is written, which counts the current file itself. If volume 1
    // ends at 1000000 bytes, the total is 1000000 there, and 1400000 once volume 2 has reached
    // 400000.
    m_closedTotal += m_stream->size();
    if (!m_file->flush())
        throw platform::Exception(QStringLiteral("Write failed: %1").arg(m_file->errorString()));
    closeStream();
    const int number = m_header.VolumeCount;
    const QString path = volumeFileName(m_firstFileName, number - 1);
    QFile::remove(path);
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadWrite | QIODevice::Truncate))
        throw platform::Exception(
            QStringLiteral("The volume cannot be created: %1 (%2)").arg(path, file->errorString()));
    lockShare(*file, true);
    m_file = std::move(file);
    m_stream = m_file.get();
    m_currentVolume = number;
    // The header reserves the place in front of the records; its sizes still describe the previous
    // volume until the next writeHeaderUpdate.
    const QByteArray bytes = m_header.ToBytes();
    writeExact(m_stream, bytes.constData(), bytes.size());
}

// Starts a new volume if the needed bytes do not fit into the current one, and does nothing
// without a limit.
void TAdvancedMediaStream::ensureRoom(qint64 needed)
{
    const qint64 limit = currentLimit();
    if (limit == 0) return;
    const qint64 pos = m_stream->size();
    // A later volume that holds just its header takes the entry in any case, since another new
    // volume would offer no more room and leave an empty one behind.
    const bool freshVolume = m_currentVolume > 1 && pos <= AMSHeaderSize;
    if (pos + needed <= limit || freshVolume) return;
    if (m_header.VolumeCount >= 65535)
        throw platform::Exception(QStringLiteral("The archive would need more than 65535 volumes"));
    m_header.VolumeCount = static_cast<uint16_t>(std::max<int>(m_header.VolumeCount, 1) + 1);
    ++m_header.VolumeIndex;
    startNextVolume();
}

// Switches the stream to the given volume, with 0 counting as 1. The entry list and m_header stay
// as they are.
void TAdvancedMediaStream::makeVolumeCurrent(int volume)
{
    const int wanted = std::max(volume, 1);
    if (m_currentVolume == wanted) return;
    if (m_source) throw platform::Exception(QStringLiteral("The entry lies in a volume that is not loaded"));
    if (m_modified) {
        // The header takes its sizes from the current file, so a pending update has to be written
        // before the switch. The flag is cleared so that Close does not repeat it for the volume
        // opened next.
        writeHeaderUpdate();
        m_modified = false;
    }
    closeStream();
    openCurrent(false, true, wanted);
}

void TAdvancedMediaStream::AddFolder(uint8_t kind, const QString& name, const QString& tag, int folderId)
{
    addEntry(nullptr, kind, name, tag, folderId, true);
}

void TAdvancedMediaStream::AddStream(QIODevice* source, uint8_t kind, const QString& name, const QString& tag,
                                     int folderId)
{
    addEntry(source, kind, name, tag, folderId, false);
}

// Stores text as an entry of kind 2, converted to Windows-1250 and not compressed. The buffer
// works directly on bytes, which therefore has to live until AddStream returns.
void TAdvancedMediaStream::AddValue(const QString& text, const QString& name, const QString& tag,
                                    int folderId)
{
    QByteArray bytes = platform::ToWin1250(text);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    AddStream(&buffer, 2, name, tag, folderId);
}

namespace
{

void openForReading(QFile& file)
{
    // The check for a regular file comes first, so a missing file leaves no error on the QFile and
    // is reported as ENOENT; a file that exists but cannot be opened gives EACCES.
    if (!QFileInfo(file.fileName()).isFile() || !file.open(QIODevice::ReadOnly))
        throw platform::EOSError(
            QStringLiteral("The file cannot be opened: %1 (%2)").arg(file.fileName(), file.errorString()),
            file.error() == QFileDevice::OpenError ? EACCES : ENOENT);
}

} // namespace

void TAdvancedMediaStream::AddFile(const QString& fileName, const QString& name, const QString& tag,
                                   int folderId)
{
    QFile file(fileName);
    // This throws to the caller, whereas a failure inside AddStream is reported through fail.
    openForReading(file);
    AddStream(&file, 3, name, tag, folderId);
}

// Takes a file that is already deflated and stores its bytes unchanged. They must be in the form
// Deflater produces, because ExtractToStream inflates every entry of kind 3.
void TAdvancedMediaStream::AddPackedFile(const QString& packedFile, qint64 originalSize, const QString& name,
                                         const QString& tag, int folderId)
{
    QFile file(packedFile);
    openForReading(file);
    // The size is kept from being negative, because a negative value tells addEntry that the data
    // still has to be compressed.
    addEntry(&file, 3, name, tag, folderId, false, std::max<qint64>(originalSize, 0));
}

// Appends one entry: checks and compresses first, then makes room, then writes the record and data
// in one piece or split over volumes. Everything that can be refused beforehand is refused before
// the first byte of the entry is written. Failures go through fail and do not throw.
void TAdvancedMediaStream::addEntry(QIODevice* source, uint8_t kind, const QString& name, const QString& tag,
                                    int folderId, bool isFolder, qint64 packedOriginal)
{
    if (!m_active || !m_stream) {
        fail(amsErrNotOpen, QStringLiteral("The archive is not open"));
        action(amsaWrite);
        return;
    }
    const size_t entriesBefore = m_entries.size();
    int startVolume = 0;
    qint64 startPos = -1;
    std::unique_ptr<QIODevice> work;
    try {
        if (!m_stream->isWritable())
            throw platform::Exception(QStringLiteral("The archive is open for reading only"));
        if (m_directoryDamaged)
            throw platform::Exception(QStringLiteral("Entries cannot be added to an archive whose directory is damaged"));
        if (m_appendRefused)
            throw platform::Exception(QStringLiteral("Entries cannot be added to an archive that was split"));
        const QString trimmed = trimLow(name);
        if (trimmed.size() > AMSLongNameSize)
            throw platform::Exception(QStringLiteral("The name is longer than 255 characters"));
        // An extraction may have left an earlier volume open, and new entries belong at the end of
        // the last one.
        if (m_header.VolumeCount > 1) makeVolumeCurrent(m_header.VolumeCount);

        TAMSEntry e;
        e.Kind = kind;
        e.FolderId = folderId;
        e.ShortName = trimmed.left(AMSShortNameChars);
        e.Tag = trimLow(tag).left(AMSTagSize);
        e.HasLongName = trimmed.size() > AMSShortNameChars;
        e.LongName = trimmed.leftJustified(AMSLongNameSize, QLatin1Char(' '), true);
        const qint64 recLen = AMSRecordSize + (e.HasLongName ? AMSLongNameSize : 0);

        qint64 dataSize = 0;
        QIODevice* data = nullptr;
        if (!isFolder) {
            if (!source) throw platform::Exception(QStringLiteral("No source stream"));
            const qint64 sourceSize = source->size();
            if (sourceSize > kMaxOffset)
                throw platform::Exception(QStringLiteral("The entry is larger than an archive can hold"));
            if (!source->seek(0)) throw platform::Exception(QStringLiteral("The source cannot be rewound"));
            if (packedOriginal > kMaxOffset)
                throw platform::Exception(QStringLiteral("The entry is larger than an archive can hold"));
            // OriginalSize is the length after unpacking and StoredSize the length in the archive;
            // they are equal unless the entry is compressed.
            e.OriginalSize = static_cast<int32_t>(packedOriginal >= 0 ? packedOriginal : sourceSize);
            // Only kind 3 is compressed. The result goes to a work copy first, because the record
            // in front of the data needs the compressed size. A source of exactly 10485760 bytes
            // still uses memory, one byte more uses a file.
            if (kind == 3 && packedOriginal < 0) {
                if (sourceSize > kMemoryWorkLimit) {
                    if (m_tempFolder.isEmpty())
                        throw platform::Exception(QStringLiteral("No temporary folder"));
                    // A name of its own, unlinked at once: two runs never share
                    // it, and a killed run leaves nothing behind.
                    auto file = std::make_unique<QTemporaryFile>(m_tempFolder + QStringLiteral("AMSFile-XXXXXX.tmp"));
                    if (!file->open())
                        throw platform::Exception(QStringLiteral("The work file cannot be created"));
                    QFile::remove(file->fileName());
                    file->setAutoRemove(false);
                    work = std::move(file);
                } else {
                    auto buffer = std::make_unique<QBuffer>();
                    buffer->open(QIODevice::ReadWrite);
                    work = std::move(buffer);
                }
                Deflater deflater;
                QByteArray chunk(static_cast<qsizetype>(std::min(std::max<qint64>(sourceSize, 1), kChunk)),
                                 Qt::Uninitialized);
                qint64 done = 0;
                // The loop runs at least once, so an empty source still gets a proper end of the
                // compressed stream. A source of 2.5 MiB takes three rounds of 1, 1 and 0.5 MiB,
                // and only the last one passes the end flag.
                do {
                    const qint64 n = std::min<qint64>(chunk.size(), sourceSize - done);
                    readExact(source, chunk.data(), n);
                    done += n;
                    deflater.feed(chunk.constData(), n, done == sourceSize, work.get());
                    if (m_onCompressionProgress) m_onCompressionProgress(this);
                } while (done < sourceSize);
                seekTo(work.get(), 0);
                data = work.get();
                dataSize = work->size();
            } else {
                data = source;
                dataSize = sourceSize;
            }
            // Checked again after compression, because data that cannot be compressed comes out
            // slightly larger than it went in.
            if (dataSize > kMaxOffset)
                throw platform::Exception(QStringLiteral("The entry is larger than an archive can hold"));
        }
        e.StoredSize = static_cast<int32_t>(dataSize);

        // A record never straddles a volume limit: at least the record and one
        // byte of data go into the current volume, or a new volume starts.
        ensureRoom(recLen + (dataSize > 0 ? 1 : 0));
        startVolume = m_currentVolume;
        qint64 pos = m_stream->size();
        startPos = pos;
        qint64 limit = currentLimit();
        const bool split = limit > 0 && pos + recLen + dataSize > limit;

        // Refuse what the 32-bit sizes and offsets could not describe before
        // anything is written.
        qint64 growth = recLen + dataSize;
        if (split) {
            const qint64 perVolume = m_volumeSize - AMSHeaderSize - recLen;
            // An upper bound for the headers and records the split will add. With room for 900
            // bytes per volume and 5000 bytes of data, 5000 / 900 + 2 gives 7: one part of at
            // least a byte in the current volume and up to six more.
            growth += (dataSize / perVolume + 2) * (AMSHeaderSize + recLen);
        }
        if (pos + recLen + dataSize > kMaxOffset && !split)
            throw platform::Exception(QStringLiteral("The archive file would exceed 2 GiB"));
        if (m_closedTotal + pos + growth > kMaxOffset)
            throw platform::Exception(QStringLiteral("The archive would exceed 2 GiB"));
        if (split && m_header.VolumeCount + dataSize / (m_volumeSize - AMSHeaderSize - recLen) + 2 > 65535)
            throw platform::Exception(QStringLiteral("The archive would need more than 65535 volumes"));

        e.Volume = m_header.VolumeIndex;
        e.DataOffset = static_cast<int32_t>(pos + AMSRecordSize);
        if (!split) {
            // Points to the end of the entry, where the next one will be appended, so the earlier
            // record need not be changed when that happens.
            e.NextOffset = static_cast<int32_t>(pos + recLen + dataSize);
            writeRecordAt(pos, e);
            if (dataSize > 0) copyBytes(data, m_stream, dataSize);
            // The list needs the number of the file that holds the entry, whereas the record on
            // disk carries the header's running index.
            e.Volume = static_cast<uint16_t>(m_currentVolume);
            m_entries.push_back(e);
        } else {
            qint64 done = 0;
            int part = 0;
            while (done < dataSize) {
                // The raised limit for a large extra header block applies to the first file only;
                // further parts lie in later volumes.
                if (part > 0) limit = m_volumeSize;
                ++part;
                if (part > 1) pos = AMSHeaderSize;
                const qint64 afterRecord = pos + recLen;
                e.Continued = dataSize - done + afterRecord > limit;
                // With a volume size of 2000, a header and record of 100 bytes each, and 2500
                // bytes of data starting at position 1500, part 1 takes 2000 - 1600 = 400 bytes,
                // part 2 takes 2000 - 200 = 1800, and part 3 the remaining 300, with Continued
                // off.
                e.PartSize = static_cast<int32_t>(e.Continued ? limit - afterRecord : dataSize - done);
                e.PartNo = static_cast<uint16_t>(part);
                e.DataOffset = static_cast<int32_t>(pos + AMSRecordSize);
                e.NextOffset = static_cast<int32_t>(afterRecord + e.PartSize);
                e.Volume = m_header.VolumeIndex;
                writeRecordAt(pos, e);
                copyBytes(data, m_stream, e.PartSize);
                if (e.Continued)
                    m_header.VolumeCount = static_cast<uint16_t>(std::max<int>(m_header.VolumeCount, 1) + 1);
                ++m_header.VolumeIndex;
                e.Volume = m_header.VolumeIndex;
                // The record is written a second time because the volume index has moved on since
                // the first. Its length is the same, so the data behind it is not touched.
                writeRecordAt(pos, e);
                done += e.PartSize;
                TAMSEntry listed = e;
                listed.Volume = static_cast<uint16_t>(m_currentVolume);
                m_entries.push_back(listed);
                if (e.Continued)
                    startNextVolume();
                else
                    writeHeaderUpdate();
            }
        }
        seekTo(m_stream, m_stream->size());
        m_modified = true;
        if (work) {
            if (auto* f = qobject_cast<QFile*>(work.get())) f->remove();
            work.reset();
        }
        succeed(amsaWrite);
    } catch (const std::exception& ex) {
        // Undo what this call wrote to the volume it started in; parts already
        // moved to earlier volumes stay, but the directory forgets them.
        m_entries.resize(entriesBefore);
        if (m_file && startPos >= 0 && m_currentVolume == startVolume) m_file->resize(startPos);
        // The header may already have been changed or the file cut back, so it is marked to be
        // written again on close.
        if (startPos >= 0) m_modified = true;
        fail(amsErrWrite, QString::fromLocal8Bit(ex.what()));
    }
}

// Writes the content of an entry to dest from its current position, inflating kind 3 and copying
// the rest. For a split entry the index must be that of the first part. On failure dest may
// already hold part of the data, so the caller must check the error code.
void TAdvancedMediaStream::ExtractToStream(QIODevice* dest, int index)
{
    if (index < 0 || index >= EntryCount()) {
        fail(amsErrIndex, QStringLiteral("No entry %1").arg(index));
        return;
    }
    if (!m_active || !m_stream) {
        fail(amsErrNotOpen, QStringLiteral("The archive is not open"));
        action(amsaWrite);
        return;
    }
    try {
        if (!dest) throw platform::Exception(QStringLiteral("No destination stream"));
        const TAMSEntry first = m_entries[static_cast<size_t>(index)];
        std::unique_ptr<Inflater> inflater;
        if (first.Kind == 3) inflater = std::make_unique<Inflater>(first.OriginalSize);
        QByteArray chunk(static_cast<qsizetype>(kChunk), Qt::Uninitialized);
        qint64 stored = 0;
        TAMSEntry cur = first;
        for (;;) {
            // Each part may lie in a different file, so the volume is switched before its offset
            // is used.
            makeVolumeCurrent(cur.Volume);
            const qint64 start = qint64(cur.DataOffset) + (cur.HasLongName ? AMSLongNameSize : 0);
            qint64 left = cur.DataSize();
            if (start + left > m_stream->size())
                throw platform::Exception(QStringLiteral("Entry data beyond the end of the file"));
            seekTo(m_stream, start);
            while (left > 0) {
                const qint64 n = std::min<qint64>(left, chunk.size());
                readExact(m_stream, chunk.data(), n);
                if (inflater)
                    inflater->feed(chunk.constData(), n, dest);
                else
                    writeExact(dest, chunk.constData(), n);
                left -= n;
                stored += n;
            }
            if (cur.PartNo == 0 || !cur.Continued) break;
            // All parts carry the same kind, name, tag and folder, so the part number alone tells
            // them apart.
            const int next = FindPart(cur.Kind, cur.LongName, cur.Tag, cur.FolderId, cur.PartNo + 1);
            if (next < 0) throw platform::Exception(QStringLiteral("A part of the entry is missing"));
            cur = m_entries[static_cast<size_t>(next)];
        }
        if (inflater) inflater->finish();
        // Each part records the stored size of the whole entry, so the parts must add up to it:
        // 400 + 1800 + 300 for a stored size of 2500. Starting from a later part fails here at the
        // latest.
        if (stored != first.StoredSize)
            throw platform::Exception(QStringLiteral("The parts do not add up to the stored size"));
        succeed(amsaWrite);
    } catch (const std::exception& ex) {
        fail(amsErrExtract, QString::fromLocal8Bit(ex.what()));
    }
}

// Creates the target's folder if needed and extracts into a safe-save file, so the target is
// replaced only by Commit and only after a complete extraction. If the file cannot be opened, that
// is raised to the caller and does not go through fail.
void TAdvancedMediaStream::ExtractToFile(const QString& fileName, int index)
{
    const QFileInfo info(fileName);
    QDir().mkpath(info.absolutePath());
    platform::TSafeSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) file.Raise();
    ExtractToStream(&file, index);
    if (m_errorCode != 0) return; // the temporary file goes with `file`
    if (!file.Commit()) fail(amsErrExtract, file.ErrorText());
}

// Writes the header at once instead of waiting for Close, for example after a new comment. On
// success nothing is left pending, so Close does not write it again unless something else changes.
void TAdvancedMediaStream::UpdateHeader()
{
    if (!m_active || !m_stream) {
        fail(amsErrNotOpen, QStringLiteral("The archive is not open"));
        action(amsaWrite);
        return;
    }
    try {
        writeHeaderUpdate();
        m_modified = false;
        m_errorCode = 0;
        m_errorMessage.clear();
    } catch (const std::exception& ex) {
        fail(amsErrWrite, QString::fromLocal8Bit(ex.what()));
    }
}

} // namespace maintenance
