/*
 * Keeps many files in one data file and describes each in a fixed-size entry of an index file
 * beside it. The index file's read position is the shared cursor: seeking sets it, and reading or
 * extracting takes the entry found there and moves past it. Appending writes the bytes at the end
 * of the data file first and the entry at the end of the index second. Private helpers raise
 * platform::Exception, and the public operations catch it and turn it into an error code, a text
 * and an event. The store must be opened before entries can be reached.
 */
#include "installer/MediaStream.h"

#include "platform/BinaryIO.h"
#include "platform/Codecs.h"
#include "platform/Exceptions.h"
#include "platform/SafeSave.h"
#include "platform/ZlibStream.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include <limits>

namespace installer
{

using platform::getLEInt32;
using platform::putLE;

namespace
{

// Copy loops work in pieces of at most 1 MiB (1048576 bytes), so large entries are not held in
// memory whole.
constexpr qint64 kChunk = 1 << 20;
// Sizes and offsets are signed 32-bit fields in an entry, so neither may pass 2147483647.
constexpr qint64 kMaxStored = std::numeric_limits<qint32>::max();

// Entry field offsets.
enum : int
{
    // Each text is a length byte followed by its slot: the tag has its length at 1 and bytes 2 to
    // 11, the name its length at 12 and bytes 13 to 162. The four numbers follow without gaps and
    // end at byte 178; the remaining 20 bytes of the 199 are written as zeros. Moving an offset
    // makes existing index files unreadable.
    OfsKind = 0,
    OfsTag = 1,
    OfsName = 12,
    OfsGroup = 163,
    OfsStored = 167,
    OfsOffset = 171,
    OfsOriginal = 175,
};

// Throws the exception type that the catch blocks below handle, so it belongs inside a try block
// or in a helper called from one.
[[noreturn]] void raise(const QString& text)
{
    throw platform::Exception(text);
}

int zlibLevel(TCompressionLevel level)
{
    switch (level) {
    case TCompressionLevel::clNone:
        return 0;
    case TCompressionLevel::clFastest:
        return 1;
    case TCompressionLevel::clMax:
        return 9;
    case TCompressionLevel::clDefault:
        break;
    }
    return Z_DEFAULT_COMPRESSION;
}

// Windows-1250 uses one byte per character, so cutting the text to the slot's character count also
// keeps the bytes within the slot.
QByteArray slotText(const QString& text, int slot)
{
    return platform::ToWin1250(text.left(slot));
}

} // namespace

// --- Entries -----------------------------------------------------------------

QString TStreamIndexEntry::EntryTag() const
{
    return platform::FromWin1250(TagBytes.left(std::min<int>(TagLength, MediaTagSlot)));
}

QString TStreamIndexEntry::EntryName() const
{
    return platform::FromWin1250(NameBytes.left(std::min<int>(NameLength, MediaNameSlot)));
}

// Needs a raw block that reaches past the last field; readEntryChecked passes exactly
// MediaEntrySize bytes. Length bytes are taken over unchecked, so a name length of 200 survives
// here and is caught later through NameLengthValid.
TStreamIndexEntry TStreamIndexEntry::Decode(const QByteArray& raw)
{
    TStreamIndexEntry e;
    e.EntryKind = static_cast<quint8>(raw.at(OfsKind));
    e.TagLength = static_cast<quint8>(raw.at(OfsTag));
    e.TagBytes = raw.mid(OfsTag + 1, MediaTagSlot);
    e.NameLength = static_cast<quint8>(raw.at(OfsName));
    e.NameBytes = raw.mid(OfsName + 1, MediaNameSlot);
    e.Group = getLEInt32(raw, OfsGroup);
    e.StoredSize = getLEInt32(raw, OfsStored);
    e.DataOffset = getLEInt32(raw, OfsOffset);
    e.OriginalSize = getLEInt32(raw, OfsOriginal);
    return e;
}

QByteArray TStreamIndexEntry::Encode() const
{
    QByteArray b(MediaEntrySize, '\0');
    b[OfsKind] = static_cast<char>(EntryKind);
    b[OfsTag] = static_cast<char>(TagLength);
    // The replaced range is as long as the text put in, so the block keeps its size and later
    // fields stay at their offsets. A shorter text leaves zeros in the rest of its slot.
    b.replace(OfsTag + 1, std::min<qsizetype>(TagBytes.size(), MediaTagSlot), TagBytes.left(MediaTagSlot));
    b[OfsName] = static_cast<char>(NameLength);
    b.replace(OfsName + 1, std::min<qsizetype>(NameBytes.size(), MediaNameSlot), NameBytes.left(MediaNameSlot));
    putLE(b, OfsGroup, static_cast<quint32>(Group), 4);
    putLE(b, OfsStored, static_cast<quint32>(StoredSize), 4);
    putLE(b, OfsOffset, static_cast<quint32>(DataOffset), 4);
    putLE(b, OfsOriginal, static_cast<quint32>(OriginalSize), 4);
    b.resize(MediaEntrySize);
    return b;
}

// Sizes and the data offset stay 0 here; AddBuffer and AddStream fill them in before the entry is
// encoded.
TStreamIndexEntry TStreamIndexEntry::Make(quint8 Kind, const QString& Tag, qint32 Group, const QString& Name)
{
    TStreamIndexEntry e;
    e.EntryKind = Kind;
    e.TagBytes = slotText(Tag, MediaTagSlot);
    e.TagLength = static_cast<quint8>(e.TagBytes.size());
    e.NameBytes = slotText(Name, MediaNameSlot);
    e.NameLength = static_cast<quint8>(e.NameBytes.size());
    e.Group = Group;
    return e;
}

// --- Names -------------------------------------------------------------------

QString IndexFileNameFor(const QString& DataFileName)
{
    // Only the file name's own dot counts: a dotted folder must not move the
    // index somewhere else.
    const qsizetype slash = DataFileName.lastIndexOf(QLatin1Char('/'));
    // Without a slash the search starts at 0. With "a.b/setup.1.mss" the slash is at 3, the search
    // starts at 4 and finds the dot after "setup", which gives "a.b/setup.mxi".
    const qsizetype dot = DataFileName.indexOf(QLatin1Char('.'), slash + 1);
    return (dot < 0 ? DataFileName : DataFileName.left(dot)) + QStringLiteral(".mxi");
}

QString JoinConfined(const QString& Base, const QString& RelativeName)
{
    // Separators are unified before the checks, because the tests for an absolute name and for
    // ".." look only at "/".
    const QString name = platform::ToNativeSeparators(RelativeName);
    if (name.isEmpty() || name.startsWith(QLatin1Char('/'))) return QString();
    // "C:prog.exe" is refused as well as "C:/prog.exe": the letter and colon are enough.
    if (name.size() >= 2 && name.at(1) == QLatin1Char(':') && name.at(0).isLetter()) return QString();
    for (QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) return QString();
    // Empty and "." parts are dropped, so "bin//./prog.exe" becomes "bin/prog.exe". A ".." part
    // refuses the whole name, even in "a/../b", which would stay below the base.
    QStringList parts;
    for (const QString& part : name.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("..")) return QString();
        if (part != QLatin1String(".")) parts << part;
    }
    // A name such as "./" has no parts left and would otherwise name the base folder itself.
    if (parts.isEmpty()) return QString();
    const QString joined = parts.join(QLatin1Char('/'));
    // With no base the cleaned name stays relative, so it is resolved against the current folder.
    if (Base.isEmpty()) return joined;
    return Base.endsWith(QLatin1Char('/')) ? Base + joined : Base + QLatin1Char('/') + joined;
}

// --- The store ---------------------------------------------------------------

TMediaStream::TMediaStream()
{
    // The prepared header holds the 10 magic bytes, then the version as two little-endian bytes
    // (1000 is stored as E8 03), then zeros. DoOpen writes it when it creates a new pair.
    m_header = QByteArray(MediaHeaderSize, '\0');
    m_header.replace(0, 10, MediaMagic);
    putLE(m_header, 10, MediaVersion, 2);
}

TMediaStream::~TMediaStream()
{
    // Inside a destructor the call reaches this class's own DoClose, not an override in a derived
    // class. OnAction still receives maClose, so whatever the handler refers to must outlive the
    // store.
    if (m_active) DoClose();
    m_temp.reset();
}

void TMediaStream::SetFileName(const QString& Value)
{
    // Changes only the stored name: a pair that is already open stays open, and the new name
    // counts from the next DoOpen.
    const QString v = Value.trimmed();
    m_fileName = v.isEmpty() ? QStringLiteral("MediaStream.mss") : v;
}

void TMediaStream::SetActive(bool Value)
{
    // Opening an open store or closing a closed one does nothing and fires no event. A failed open
    // leaves m_active false, so it can simply be tried again.
    if (Value == m_active) return;
    if (Value)
        DoOpen();
    else
        DoClose();
}

void TMediaStream::Open()
{
    SetActive(true);
}

void TMediaStream::Close()
{
    SetActive(false);
}

void TMediaStream::action(TMediaActions Action)
{
    if (OnAction) OnAction(*this, Action);
}

// Reports the code that is already in m_errorCode, which is why the operations set the code of
// each stage before they start it.
void TMediaStream::fail(const QString& Text)
{
    m_errorText = Text;
    if (OnMediaError) OnMediaError(*this, m_errorCode);
}

void TMediaStream::DoOpen()
{
    m_errorCode = MediaError::Open;
    m_errorText.clear();
    const QString indexName = IndexFileNameFor(m_fileName);
    // Both files stay in local pointers until the header has been read. An early return therefore
    // closes them by itself and leaves the members and m_active untouched.
    auto data = std::make_unique<QFile>(m_fileName);
    auto index = std::make_unique<QFile>(indexName);
    bool created = false;
    if (QFileInfo(m_fileName).isFile()) {
        // A missing index is a broken pair: nothing may be created for it.
        const QIODevice::OpenMode mode = m_readOnly ? QIODevice::ReadOnly : QIODevice::ReadWrite;
        if (!QFileInfo(indexName).isFile() || !data->open(mode) || !index->open(mode)) {
            fail(QStringLiteral("Cannot open the packed files \"%1\"").arg(m_fileName));
            return;
        }
    } else if (m_readOnly) {
        // A read-only open never creates either file of the pair.
        fail(QStringLiteral("The packed file \"%1\" does not exist").arg(m_fileName));
        return;
    } else {
        // Truncate also empties an index that was left behind without its data file, so old
        // entries cannot point into the new, empty data file.
        const QIODevice::OpenMode mode = QIODevice::ReadWrite | QIODevice::Truncate;
        if (!data->open(mode) || !index->open(mode)) {
            fail(QStringLiteral("Cannot create the packed files \"%1\"").arg(m_fileName));
            return;
        }
        created = true;
    }
    try {
        if (created) {
            platform::writeExact(index.get(), m_header);
            // Going back to the start lets a new pair pass the same header check as an existing
            // one. Reading the 34 header bytes then leaves the index at its first entry.
            index->seek(0);
        }
        const QByteArray header = index->read(MediaHeaderSize);
        if (header.size() == MediaHeaderSize) m_header = header;
        if (header.size() != MediaHeaderSize || !header.startsWith(QByteArray(MediaMagic))) {
            // The files are handed over only to be closed again, so that OnAction sees maClose.
            // DoClose sets the code to 0, hence BadMagic is set after it. An index shorter than
            // the header ends here too.
            m_data = std::move(data);
            m_index = std::move(index);
            m_active = true;
            DoClose();
            m_errorCode = MediaError::BadMagic;
            m_errorText = QStringLiteral("\"%1\" is not a packed-file index").arg(indexName);
            return;
        }
    } catch (const platform::Exception& e) {
        fail(e.Message());
        return;
    }
    m_data = std::move(data);
    m_index = std::move(index);
    m_active = true;
    m_errorCode = 0;
    action(maOpen);
}

void TMediaStream::DoClose()
{
    m_errorCode = MediaError::Close;
    m_data.reset();
    m_index.reset();
    m_errorCode = 0;
    action(maClose);
    m_active = false;
}

// Origin 0 counts from the first entry, 1 from the current position, and other values from the
// end. SeekEntry(2, 0) goes to byte 34 + 2 * 199 = 432; SeekEntry(-1, 2) goes to the last entry.
// The product is computed in 64 bits, so a large Index cannot overflow.
void TMediaStream::SeekEntry(int Index, quint16 Origin)
{
    if (!m_active) return;
    m_errorCode = MediaError::Seek;
    qint64 target = 0;
    switch (Origin) {
    case 0:
        target = MediaHeaderSize + qint64(MediaEntrySize) * Index;
        break;
    case 1:
        target = m_index->pos() + qint64(MediaEntrySize) * Index;
        break;
    default:
        target = m_index->size() + qint64(MediaEntrySize) * Index;
        break;
    }
    // A position inside the header is refused, since bytes there would be decoded as an entry.
    if (target < MediaHeaderSize || !m_index->seek(target)) {
        fail(QStringLiteral("Cannot move to index entry %1").arg(Index));
        return;
    }
    m_errorCode = 0;
    action(maSeek);
}

// Gives the number of the entry that would be read next: byte 432 gives (432 - 34) / 199 = 2. A
// closed store gives 0.
int TMediaStream::EntryIndex()
{
    if (!m_active) return 0;
    return static_cast<int>((m_index->pos() - MediaHeaderSize) / MediaEntrySize);
}

bool TMediaStream::EndOfIndex()
{
    if (!m_active) return true;
    return m_index->pos() >= m_index->size();
}

// At the end of the index the entry stays empty and nothing is raised, so callers that must notice
// the end ask EndOfIndex first. Between 1 and 198 remaining bytes mean a damaged index and raise
// before anything is read.
void TMediaStream::readEntryChecked(TStreamIndexEntry& Entry)
{
    Entry = TStreamIndexEntry();
    const qint64 left = m_index->size() - m_index->pos();
    if (left <= 0) return;
    if (left < MediaEntrySize) raise(QStringLiteral("The index is cut short inside an entry"));
    Entry = TStreamIndexEntry::Decode(platform::readExact(m_index.get(), MediaEntrySize));
}

void TMediaStream::ReadEntry(bool Advance, TStreamIndexEntry& Entry)
{
    Entry = TStreamIndexEntry();
    if (!m_active) return;
    m_errorCode = MediaError::Read;
    try {
        const qint64 start = m_index->pos();
        readEntryChecked(Entry);
        // Without Advance the position is put back, so the same entry can then be passed to
        // ReadData or ExtractEntry, which read it again themselves.
        if (!Advance) m_index->seek(start);
    } catch (const platform::Exception& e) {
        Entry = TStreamIndexEntry();
        fail(e.Message());
        return;
    }
    m_errorCode = 0;
    action(maReadEntry);
}

void TMediaStream::checkDataRange(const TStreamIndexEntry& Entry, qint64 Offset, qint64 Count) const
{
    if (Entry.DataOffset < 0 || Entry.StoredSize < 0 || Entry.OriginalSize < 0 || Offset < 0 || Count < 0)
        raise(QStringLiteral("Entry \"%1\" has a negative size or offset").arg(Entry.EntryName()));
    // The sum is made in 64 bits: two 32-bit values near their limit would otherwise wrap to a
    // negative number and pass the comparison.
    if (qint64(Entry.DataOffset) + Offset + Count > m_data->size())
        raise(QStringLiteral("Entry \"%1\" lies beyond the end of the data file").arg(Entry.EntryName()));
}

// Returns the bytes as stored, so a compressed entry comes out still compressed; ExtractEntry is
// the call that inflates. Count -1 stands for the entry's stored size. The index has moved past
// the entry even when the range check then fails.
void TMediaStream::ReadData(QByteArray& Buffer, int Offset, int Count)
{
    Buffer.clear();
    if (!m_active) return;
    m_errorCode = MediaError::Read;
    try {
        TStreamIndexEntry e;
        readEntryChecked(e);
        const qint64 count = Count == -1 ? e.StoredSize : Count;
        checkDataRange(e, Offset, count);
        if (!m_data->seek(qint64(e.DataOffset) + Offset)) raise(QStringLiteral("Cannot seek in the data file"));
        Buffer = platform::readExact(m_data.get(), count);
    } catch (const platform::Exception& ex) {
        Buffer.clear();
        fail(ex.Message());
        return;
    }
    m_errorCode = 0;
    action(maRead);
}

// Writes the content of the entry at the index position to Dest. Compressed entries are inflated
// whole and Count is not used for them. Dest may already hold part of the content when a later
// piece fails, so the caller must look at ErrorCode before keeping it.
void TMediaStream::ExtractEntry(QIODevice& Dest, int Offset, int Count)
{
    if (!m_active) return;
    m_errorCode = MediaError::Extract;
    try {
        TStreamIndexEntry e;
        readEntryChecked(e);
        if (e.EntryKind == EntryKindZlib) {
            checkDataRange(e, Offset, e.StoredSize);
            if (e.OriginalSize > 0) {
                if (!m_data->seek(qint64(e.DataOffset) + Offset))
                    raise(QStringLiteral("Cannot seek in the data file"));
                // The code changes with each stage, so the handler of OnMediaError can tell a
                // temporary-file failure from a damaged compressed entry.
                m_errorCode = MediaError::TempStream;
                CreateTempStream();
                QIODevice* source = m_data.get();
                if (m_temporal == TMediaCompressTemp::mctFile) {
                    // The stored bytes go to the temporary file first, as
                    // the file mode promises; memory mode streams them
                    // straight through one buffer.
                    m_errorCode = MediaError::Extract;
                    platform::copyBytes(m_data.get(), m_temp.get(), e.StoredSize);
                    m_temp->seek(0);
                    source = m_temp.get();
                }
                m_errorCode = MediaError::Inflate;
                platform::ZInflater inflater(e.OriginalSize);
                // The buffer is no larger than the entry needs and never empty. A stored size of
                // 3000000 is read as two pieces of 1048576 bytes and one of 902848.
                QByteArray chunk(static_cast<qsizetype>(std::min<qint64>(kChunk, std::max(1, e.StoredSize))),
                                 Qt::Uninitialized);
                qint64 left = e.StoredSize;
                while (left > 0) {
                    const qint64 n = std::min<qint64>(left, chunk.size());
                    platform::readExact(source, chunk.data(), n);
                    inflater.feed(chunk.constData(), n, &Dest);
                    left -= n;
                }
                inflater.finish();
                m_errorCode = MediaError::TempStream;
                FreeTempStream();
                m_errorCode = MediaError::Extract;
            }
        } else {
            const qint64 count = Count == -1 ? e.StoredSize : Count;
            checkDataRange(e, Offset, count);
            if (count > 0) {
                if (!m_data->seek(qint64(e.DataOffset) + Offset))
                    raise(QStringLiteral("Cannot seek in the data file"));
                platform::copyBytes(m_data.get(), &Dest, count);
            }
        }
    } catch (const platform::Exception& ex) {
        // An exception jumps over FreeTempStream, so the temporary stream is released here.
        m_temp.reset();
        fail(ex.Message());
        return;
    }
    m_errorCode = 0;
    action(maCopyFrom);
}

void TMediaStream::AddBuffer(const QByteArray& Buffer, quint8 Kind, const QString& Tag, int Size, int Group,
                             const QString& Name)
{
    if (m_active && !m_readOnly) {
        m_errorCode = MediaError::Append;
        // New bytes go to the end of the data file. The old size is both the entry's offset and
        // the length to return to when the append fails.
        const qint64 start = m_data->size();
        try {
            if (Size < 0 || Size > Buffer.size()) raise(QStringLiteral("The buffer holds fewer bytes than asked"));
            if (start + Size > kMaxStored) raise(QStringLiteral("The data file would pass 2 GB"));
            TStreamIndexEntry e = TStreamIndexEntry::Make(Kind, Tag, Group, Name);
            e.DataOffset = static_cast<qint32>(start);
            e.StoredSize = e.OriginalSize = Size;
            if (Size > 0) {
                m_data->seek(start);
                platform::writeExact(m_data.get(), Buffer.constData(), Size);
            }
            // The entry is written only after its bytes, so a failed data write leaves no entry
            // that points at missing content.
            m_index->seek(m_index->size());
            platform::writeExact(m_index.get(), e.Encode());
            if (!m_data->flush() || !m_index->flush()) raise(QStringLiteral("Cannot write the packed files"));
        } catch (const platform::Exception& ex) {
            m_data->resize(start);
            fail(ex.Message());
            return;
        }
    }
    m_errorCode = 0;
    action(maWrite);
}

// Reads Source.size() bytes from the current position of Source, so it must stand at its start.
// Only EntryKindZlib is compressed; other kinds are copied unchanged.
void TMediaStream::AddStream(QIODevice& Source, quint8 Kind, const QString& Tag, int Group, const QString& Name)
{
    if (m_active && !m_readOnly) {
        m_errorCode = MediaError::Append;
        const qint64 start = m_data->size();
        try {
            const qint64 size = Source.size();
            if (size > kMaxStored) raise(QStringLiteral("The source is larger than 2 GB"));
            TStreamIndexEntry e = TStreamIndexEntry::Make(Kind, Tag, Group, Name);
            e.DataOffset = static_cast<qint32>(start);
            e.OriginalSize = static_cast<qint32>(size);
            qint64 stored = size;
            m_data->seek(start);
            if (Kind == EntryKindZlib) {
                m_errorCode = MediaError::TempStream;
                // The compressed size is unknown until the end, so the result is collected in the
                // temporary stream first. The 2 GB check can then run before the data file is
                // touched.
                CreateTempStream();
                m_errorCode = MediaError::Deflate;
                {
                    platform::ZDeflater deflater(zlibLevel(m_compression));
                    QByteArray chunk(static_cast<qsizetype>(std::min<qint64>(kChunk, std::max<qint64>(1, size))),
                                     Qt::Uninitialized);
                    qint64 left = size;
                    // The body runs at least once, so an empty source still gives the deflater its
                    // closing call. A source of 2.5 MiB takes three rounds, and only the third,
                    // with left at 0, is marked as the last.
                    do {
                        const qint64 n = std::min<qint64>(left, chunk.size());
                        platform::readExact(&Source, chunk.data(), n);
                        left -= n;
                        deflater.feed(chunk.constData(), n, left == 0, m_temp.get());
                    } while (left > 0);
                }
                m_errorCode = MediaError::Append;
                stored = m_temp->size();
                m_temp->seek(0);
                if (start + stored > kMaxStored) raise(QStringLiteral("The data file would pass 2 GB"));
                platform::copyBytes(m_temp.get(), m_data.get(), stored);
                m_errorCode = MediaError::TempStream;
                FreeTempStream();
                m_errorCode = MediaError::Append;
            } else {
                if (start + size > kMaxStored) raise(QStringLiteral("The data file would pass 2 GB"));
                platform::copyBytes(&Source, m_data.get(), size);
            }
            e.StoredSize = static_cast<qint32>(stored);
            m_index->seek(m_index->size());
            platform::writeExact(m_index.get(), e.Encode());
            if (!m_data->flush() || !m_index->flush()) raise(QStringLiteral("Cannot write the packed files"));
        } catch (const platform::Exception& ex) {
            m_temp.reset();
            // Cuts off whatever was appended, so the next append starts at the same offset as this
            // one did.
            m_data->resize(start);
            fail(ex.Message());
            return;
        }
    }
    m_errorCode = 0;
    action(maCopyTo);
}

// Replaces an earlier temporary stream. It raises when the file cannot be created, and both
// operations here that need it call it inside their try block. QTemporaryFile deletes its file
// when m_temp is reset.
void TMediaStream::CreateTempStream()
{
    FreeTempStream();
    if (m_temporal == TMediaCompressTemp::mctMemory) {
        auto buffer = std::make_unique<QBuffer>();
        buffer->open(QIODevice::ReadWrite);
        m_temp = std::move(buffer);
        return;
    }
    // A name of our own in the temporary folder: a fixed name there could be
    // taken over by another user's link or shared by two runs.
    auto file = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/MediaStreamZ-XXXXXX.tmp"));
    if (!file->open()) raise(QStringLiteral("Cannot create the temporary file"));
    m_temp = std::move(file);
}

void TMediaStream::FreeTempStream()
{
    m_temp.reset();
}

namespace
{
// A folder link inside the target folder must not carry files out of it, and
// a file link is replaced, never written through.
void checkInside(const QString& base, const QString& file)
{
    // Removing the link deletes only the link itself; its target keeps its content.
    const QFileInfo info(file);
    if (info.isSymLink() && !QFile::remove(file))
        raise(QStringLiteral("Cannot replace the link \"%1\"").arg(file));
    if (base.isEmpty()) return;
    // Canonical paths have their links resolved. If "/opt/app/data" is a link to "/srv", the
    // parent of "/opt/app/data/x" becomes "/srv" and is refused for the base "/opt/app".
    const QString root = QFileInfo(base).canonicalFilePath();
    const QString parent = QFileInfo(info.absolutePath()).canonicalFilePath();
    if (parent.isEmpty() || root.isEmpty()) return;
    // The added "/" keeps "/opt/app2" from counting as a folder inside "/opt/app".
    if (parent != root && !parent.startsWith(root + QLatin1Char('/')))
        raise(QStringLiteral("Refused \"%1\": it leads out of \"%2\"").arg(file, base));
}
} // namespace

// Extracts the entry at the index position and thereby moves the index to the next one, which
// extractLoop relies on to advance.
bool TMediaStream::extractToFile(const QString& Target)
{
    platform::TSafeSaveFile out(Target);
    if (!out.open(QIODevice::WriteOnly)) raise(out.ErrorText());
    ExtractEntry(out, 0, -1);
    // ExtractEntry reports its failures through the code instead of raising, so the code decides
    // whether the partly written file is dropped.
    if (m_errorCode != 0) {
        out.Cancel();
        return false;
    }
    m_errorCode = MediaError::Extract;
    if (!out.Commit()) raise(out.ErrorText());
    return true;
}

// Group -1 takes the files of every group. Extraction starts at the current index position, not at
// the first entry.
void TMediaStream::ExtractGroupFiles(const QString& TargetDir, int Group)
{
    extractLoop(TargetDir, Group, false);
}

void TMediaStream::ExtractSelected(const QString& TargetDir)
{
    if (!OnExtractable) return;
    extractLoop(TargetDir, -1, true);
}

void TMediaStream::extractLoop(const QString& TargetDir, int Group, bool Selected)
{
    m_errorCode = MediaError::Extract;
    m_errorText.clear();
    if (!m_active) {
        m_errorCode = 0;
        return;
    }
    // Numbers the written files from 1. A skipped entry does not use up a number.
    int counter = 1;
    QString target;
    try {
        for (;;) {
            if (EndOfIndex()) {
                // A completed run rewinds to the first entry, so the next extraction covers the
                // whole index again. A failed run leaves the position where it stopped.
                SeekEntry(0, 0);
                m_errorCode = 0;
                return;
            }
            TStreamIndexEntry e;
            const qint64 at = m_index->pos();
            readEntryChecked(e);
            // This is only a look ahead: ExtractEntry reads the entry again from the current
            // position. The handlers called below must therefore not move the index.
            m_index->seek(at);
            bool wanted = false;
            if (Selected)
                OnExtractable(*this, e, wanted);
            else
                wanted = (Group == -1 || Group == e.Group) && e.EntryKind != EntryKindGroup;
            if (!wanted) {
                m_index->seek(at + MediaEntrySize);
                continue;
            }
            // The folder is made only once an entry is wanted, so a run that selects nothing
            // creates no folder.
            if (counter == 1) {
                target = TargetDir.trimmed();
                // Files never go anywhere else when the folder cannot be made.
                if (!target.isEmpty() && !QDir().mkpath(target))
                    raise(QStringLiteral("Cannot create the folder \"%1\"").arg(target));
            }
            // EntryName would silently cut such a name to 150 bytes and the file would land under
            // a wrong name, so the run stops instead.
            if (!e.NameLengthValid())
                raise(QStringLiteral("Index entry %1 has a name longer than its slot").arg(EntryIndex()));
            QString name = e.EntryName();
            // The handler may change the name, so it runs before the {WIN} test and JoinConfined,
            // and the changed name passes the same checks.
            if (OnExtract) OnExtract(*this, name, counter);
            if (!Selected && name.toUpper().contains(QLatin1String("{WIN}"))) {
                // There is no Windows folder here: the file is left out.
                if (OnSkipped) OnSkipped(*this, name);
                m_index->seek(at + MediaEntrySize);
                continue;
            }
            const QString file = JoinConfined(target, name);
            if (file.isEmpty()) raise(QStringLiteral("Refused the entry name \"%1\"").arg(name));
            checkInside(target, file);
            // The failure has already been reported by ExtractEntry; returning here avoids a
            // second event.
            if (!extractToFile(file)) return;
            ++counter;
        }
    } catch (const platform::Exception& ex) {
        // Stages inside the loop may have left another code or 0, so it is set again before the
        // failure is reported.
        m_errorCode = MediaError::Extract;
        fail(ex.Message());
    }
}

} // namespace installer
