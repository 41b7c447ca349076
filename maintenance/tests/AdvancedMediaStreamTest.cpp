/*
 * Drives TAdvancedMediaStream through whole write, close and read cycles, and checks both what its
 * calls report and the raw bytes it leaves behind. The usual path is to fill the settings and
 * HeaderStream, Open, add entries and Close, then to decode the file with u32 and u16 or to open
 * it through openReader and fetch data with FindEntry and extract. Writers sit in inner blocks or
 * are closed first, because the final header is written by Close and an open writer keeps readers
 * out. The tests share no state: those that need files make their own temporary folder, and the
 * helpers keep nothing between calls.
 */
#include "maintenance/AdvancedMediaStream.h"
#include "platform/Codecs.h"
#include "platform/Exceptions.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/FailDevice.h"
#include "testsupport/TestFiles.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <map>

using namespace maintenance;

namespace
{

// Decodes four little-endian bytes starting at the given offset, which must lie at least four
// bytes before the end of the array. The bytes C3 00 00 00 give 195.
uint32_t u32(const QByteArray& b, int at)
{
    uint32_t v = 0;
    // Going from the highest byte down lets the shift build the value. The cast to uint8_t is
    // needed because a plain char such as C3 may be negative, and its sign bits would then fill
    // the upper part of the result.
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<uint8_t>(b[at + i]);
    return v;
}

// Two-byte counterpart of u32, used for the volume count, the volume number and the part number.
// The bytes 04 00 give 4, and both casts keep a high byte from being sign-extended.
uint16_t u16(const QByteArray& b, int at)
{
    return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8));
}

// Gives the same bytes for the same size and seed, so a test can compare what it reads back with
// what it wrote. The data hardly compresses, which keeps its stored size near the given size and
// makes the number of volumes in the split tests predictable.
QByteArray pseudoRandom(qsizetype size, quint32 seed)
{
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator gen(seed);
    // The range is counted in whole 32-bit words, so up to three bytes at the end stay unset. For
    // a size of 7 this fills bytes 0 to 3 and the loop below fills 4 to 6; without that loop they
    // would hold uninitialised memory and differ between runs.
    gen.fillRange(reinterpret_cast<quint32*>(data.data()), size / 4);
    for (qsizetype i = size / 4 * 4; i < size; ++i)
        data[i] = static_cast<char>(gen.generate());
    return data;
}

// Produces the reference bytes for WritesTheExactLayout, which compares them with the stored data
// byte for byte. The level of 9 therefore has to agree with the one the archive uses: another
// level may give different bytes that still unpack to the same data.
QByteArray zlibCompress(const QByteArray& data)
{
    // The length goes in as the room available and comes back as the room used. compressBound
    // covers the worst case, where the output is larger than the input, and the truncate
    // afterwards drops the unused tail.
    uLongf len = compressBound(static_cast<uLong>(data.size()));
    QByteArray out(static_cast<qsizetype>(len), Qt::Uninitialized);
    compress2(reinterpret_cast<Bytef*>(out.data()), &len, reinterpret_cast<const Bytef*>(data.constData()),
              static_cast<uLong>(data.size()), 9);
    out.truncate(static_cast<qsizetype>(len));
    return out;
}

// Collects one entry in memory. A failed extraction is not signalled here: index -1, which
// FindEntry returns when nothing matches, sets the error code and gives an empty array. Callers
// that expect empty data therefore have to look at AMSErrorCode as well.
QByteArray extract(TAdvancedMediaStream& ams, int index)
{
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    ams.ExtractToStream(&buf, index);
    return out;
}

// The files of a folder (hidden ones too) with their contents.
std::map<QString, QByteArray> folderFiles(const QString& dir)
{
    // Keyed by the bare file name, so two snapshots of one folder can be compared with == and
    // differ when a file was added, removed or changed. Hidden files count too, which would show
    // up a leftover temporary file.
    std::map<QString, QByteArray> files;
    for (const QString& name : QDir(dir).entryList(QDir::Files | QDir::Hidden))
        files[name] = testsupport::ReadFile(dir + "/" + name);
    return files;
}

// Opens an archive the way the readers of the program do.
void openReader(TAdvancedMediaStream& ams, const QString& path)
{
    // These settings must be in place before Open. With creation left on, a missing path could
    // become a new archive instead of error -2. They stay on the object, so a later SetFileName
    // and Open on the same object read in the same way.
    ams.SetOpenMode(QIODevice::ReadOnly);
    ams.SetCreateIfMissing(false);
    ams.SetFileName(path);
    ams.Open();
}

} // namespace

// The optional header block lies between the 101-byte header and the first record, so its length
// shifts the record and its data. With no block the record is at 101 and the data at 101 + 90 =
// 191; with 300 bytes they move to 401 and 491.
TEST(AdvancedMediaStream, FirstRecordFollowsTheHeaderBlock)
{
    struct Case
    {
        int blockSize;
        int recordAt;
        int dataOffset;
    };
    for (const Case& c : {Case{0, 101, 191}, Case{300, 401, 491}}) {
        const QString path = testsupport::NewTempFolder() + "/a.ams";
        const QByteArray block = pseudoRandom(c.blockSize, 7);
        {
            TAdvancedMediaStream ams;
            ams.SetFileName(path);
            // The block has to be in HeaderStream before Open, since the first record is placed
            // right behind it. Writing zero bytes in the first case leaves the block empty.
            ams.HeaderStream()->write(block);
            ams.Open();
            ASSERT_TRUE(ams.Active());
            ams.AddValue(QStringLiteral("érték"), QStringLiteral("Név"), QStringLiteral("VALUE"), 4);
            ASSERT_EQ(ams.AMSErrorCode(), 0);
            ams.Close();
        }
        const QByteArray file = testsupport::ReadFile(path);
        ASSERT_EQ(file.size(), 101 + c.blockSize + 90 + 5) << c.blockSize;
        EXPECT_EQ(u32(file, 69), uint32_t(c.blockSize));
        EXPECT_EQ(file.mid(101, c.blockSize), block);
        const QByteArray rec = file.mid(c.recordAt, 90);
        // Record fields checked from here on: type at 0, the caller's number at 1, stored size at
        // 5, data offset at 9, original size at 13, name at 17, extension at 49 and the offset of
        // the next record at 70. Both sizes are 5, so the value is stored as it is, without
        // compression.
        EXPECT_EQ(rec[0], 2);
        EXPECT_EQ(u32(rec, 1), 4u);
        EXPECT_EQ(u32(rec, 5), 5u);
        EXPECT_EQ(u32(rec, 9), uint32_t(c.dataOffset));
        EXPECT_EQ(u32(rec, 13), 5u);
        // Text is stored in Windows-1250, where é is the single byte E9. The name takes 3 bytes
        // and is padded with zeros to 32, and the value above takes 5 bytes, although in UTF-8 it
        // would take 7.
        EXPECT_EQ(rec.mid(17, 32), QByteArray("N\xe9v").leftJustified(32, '\0'));
        EXPECT_EQ(rec.mid(49, 10), QByteArray("VALUE").leftJustified(10, '\0'));
        EXPECT_EQ(u32(rec, 70), uint32_t(c.dataOffset + 5));
        EXPECT_EQ(file.mid(c.dataOffset), QByteArray("\xe9rt\xe9k"));

        TAdvancedMediaStream reader;
        openReader(reader, path);
        ASSERT_TRUE(reader.Active());
        EXPECT_EQ(reader.HeaderStream()->data(), block);
        // Looking up the name in capitals shows that case is ignored for accented letters as well.
        // The empty extension and the 0 leave those two fields out of the search.
        EXPECT_EQ(reader.FindEntry(2, QStringLiteral("NÉV"), QString(), 0), 0);
        EXPECT_EQ(extract(reader, 0), QByteArray("\xe9rt\xe9k"));
    }
}

// The whole first file, byte for byte, against the header and record layout.
TEST(AdvancedMediaStream, WritesTheExactLayout)
{
    const QString path = testsupport::NewTempFolder() + "/exact.ams";
    const QByteArray payload("hello hello hello");
    {
        TAdvancedMediaStream ams;
        ams.SetFileName(path);
        // The blanks at both ends must not reach the file: the expected header further down starts
        // the field with the M and fills its end with zeros.
        ams.SetHeaderMegjegyzes(QStringLiteral("  Mentés 2024  "));
        ams.HeaderStream()->write("<x/>");
        ams.Open();
        ams.AddFolder(0, QStringLiteral("Cégek"), QStringLiteral("DIR"), 5);
        QBuffer src;
        // The data goes in before open, because an open QBuffer ignores setData and the archive
        // would then get an empty source.
        src.setData(payload);
        src.open(QIODevice::ReadOnly);
        ams.AddStream(&src, 3, QStringLiteral("ceg1.bak"), QStringLiteral(".bak"), 5);
        ASSERT_EQ(ams.AMSErrorCode(), 0);
        ams.Close();
    }
    const QByteArray z = zlibCompress(payload);
    const QByteArray file = testsupport::ReadFile(path);
    ASSERT_EQ(file.size(), 101 + 4 + 90 + 90 + z.size());

    // The expected header grows field by field: 13 fixed bytes, 16 of time stamps, the size of
    // this volume at 29, volume count and number at 33 and 35, the comment at 37, the block length
    // at 69, the total size at 73 and 24 zeros, 101 bytes in all.
    QByteArray header = QByteArray::fromHex("5DAA414D53000000"
                                            "03020101"
                                            "01");
    // Time stamps change with each run, so they are copied from the file itself and are not
    // checked. The two size fields are copied in the same way, but they get their own checks after
    // the comparison.
    header += file.mid(13, 16); // the two time stamps
    header += QByteArray::fromHex("00000000").replace(0, 4, file.mid(29, 4));
    header += QByteArray::fromHex("0000"
                                  "0000");
    header += QByteArray("Ment\xe9s 2024").leftJustified(32, '\0');
    header += QByteArray::fromHex("04000000");
    header += file.mid(73, 4);
    header += QByteArray(24, '\0');
    EXPECT_EQ(file.left(101).toHex(), header.toHex());
    EXPECT_EQ(u32(file, 29), uint32_t(file.size()));
    EXPECT_EQ(u32(file, 73), uint32_t(file.size()));

    // A folder has no data, so both sizes are 0 and the data offset equals the offset of the next
    // record. The block of 4 bytes puts this record at 105, and 105 + 90 = 195, which is C3.
    const QByteArray folder = QByteArray::fromHex("00"
                                                  "05000000"
                                                  "00000000"
                                                  "C3000000" // 105 + 90
                                                  "00000000") +
                              QByteArray("C\xe9gek").leftJustified(32, '\0') +
                              QByteArray("DIR").leftJustified(10, '\0') +
                              QByteArray::fromHex("0000"
                                                  "00"
                                                  "0000"
                                                  "00000000"
                                                  "00"
                                                  "00"
                                                  "C3000000") +
                              QByteArray(16, '\0');
    EXPECT_EQ(file.mid(105, 90).toHex(), folder.toHex());

    QByteArray expected;
    expected += char(3);
    expected += QByteArray::fromHex("05000000");
    // Stored size, data offset and original size in the order of the record. The second record
    // starts at 195, so its data starts at 285, and the payload is 17 bytes before compression.
    // The inner loop writes the low byte first.
    for (uint32_t v : {uint32_t(z.size()), uint32_t(195 + 90), uint32_t(payload.size())})
        for (int i = 0; i < 4; ++i)
            expected += char((v >> (8 * i)) & 0xFF);
    expected += QByteArray("ceg1.bak").leftJustified(32, '\0');
    expected += QByteArray(".bak").leftJustified(10, '\0');
    expected += QByteArray::fromHex("0000"
                                    "00"
                                    "0000"
                                    "00000000"
                                    "00"
                                    "00");
    // The last record also carries a next offset. It points just past its own data, which here is
    // the end of the file and the place where an appended record would go.
    const uint32_t next = 195 + 90 + z.size();
    for (int i = 0; i < 4; ++i)
        expected += char((next >> (8 * i)) & 0xFF);
    expected += QByteArray(16, '\0');
    EXPECT_EQ(file.mid(195, 90).toHex(), expected.toHex());
    EXPECT_EQ(file.mid(285), z);
}

// Marks the border between names that fit the record and names that need a block of their own. A
// name of 30 characters still fits, although the field has 32 bytes; one of 31 sets the byte at 68
// and adds 255 bytes in front of the data.
TEST(AdvancedMediaStream, LongNamesGetTheirOwnBlock)
{
    const QString path = testsupport::NewTempFolder() + "/long.ams";
    const QString name = QStringLiteral("Árvíztűrő tükörfúrógép_123456A"); // 30 characters
    ASSERT_EQ(name.size(), 30);
    const QString longName = name + QStringLiteral("B");
    {
        TAdvancedMediaStream ams;
        ams.SetFileName(path);
        ams.Open();
        ams.AddValue(QStringLiteral("x"), name, QStringLiteral("VALUE"), 1);
        // The blanks around the name are there to be trimmed on writing. If they counted, the
        // stored block and the lookups below would not match longName.
        ams.AddValue(QStringLiteral("y"), QStringLiteral("  ") + longName + QStringLiteral(" "),
                     QStringLiteral("VALUE"), 1);
        ams.Close();
    }
    const QByteArray file = testsupport::ReadFile(path);
    // The first entry takes a 90-byte record and one byte of data and has no long name block, so
    // the second record starts at 192.
    const int second = 101 + 90 + 1;
    EXPECT_EQ(file[101 + 68], 0);
    EXPECT_EQ(file[second + 68], 1);
    // With a long name the data offset points at the 255-byte name block and not at the data. Here
    // the block is at 282 and the single data byte follows at 537, so code that reads the data has
    // to skip the block when the byte at 68 is set.
    EXPECT_EQ(u32(file, second + 9), uint32_t(second + 90));
    EXPECT_EQ(file.mid(second + 90, 255), platform::ToWin1250(longName).leftJustified(255, ' '));
    EXPECT_EQ(file.mid(second + 90 + 255), QByteArray("y"));
    // The record keeps the first 30 characters of the long name, padded with zeros, while the
    // separate block is padded with spaces.
    EXPECT_EQ(file.mid(second + 17, 32), platform::ToWin1250(name).leftJustified(32, '\0'));
    EXPECT_EQ(u32(file, second + 70), uint32_t(file.size()));

    TAdvancedMediaStream reader;
    openReader(reader, path);
    ASSERT_TRUE(reader.Active());
    ASSERT_EQ(reader.EntryCount(), 2);
    EXPECT_EQ(reader.FindEntry(2, longName.toLower(), QStringLiteral("value"), 0), 1);
    EXPECT_EQ(reader.FindEntry(2, longName.toUpper(), QString(), 1), 1);
    // Both records hold the same 30 characters in their short name field. The search must compare
    // the full long name, or the short name could match the second entry too.
    EXPECT_EQ(reader.FindEntry(2, name, QString(), 0), 0);
    EXPECT_EQ(extract(reader, 1), QByteArray("y"));
    TAMSEntry e;
    ASSERT_TRUE(reader.GetEntry(1, e));
    EXPECT_EQ(e.Name(), longName);
    // LongName is the raw block with its padding, whereas Name() gives the text without it.
    // Compare names through Name().
    EXPECT_EQ(e.LongName.size(), 255);
}

// The setters correct their input at once, with no archive open, so the getters already give the
// value that will be used.
TEST(AdvancedMediaStream, PropertySetters)
{
    TAdvancedMediaStream ams;
    // Zero means no splitting, and negative sizes become 0. Sizes from 1 to 1023 are raised to
    // 1024, which leaves room in a volume for the 101-byte header, a 90-byte record and some data.
    // Larger sizes stay as they are.
    for (auto [in, out] : std::initializer_list<std::pair<int, int>>{
             {0, 0}, {-5, 0}, {1, 1024}, {500, 1024}, {1023, 1024}, {1024, 1024}, {1440000, 1440000}}) {
        ams.SetVolumeSize(in);
        EXPECT_EQ(ams.VolumeSize(), out) << in;
    }
    // Names are trimmed, an empty one becomes default.ams, and .ams is added when the last path
    // part has no extension. A closing dot counts as no extension, and the dot in dir.d does not
    // count as one for mentes. An extension that is present keeps its case.
    for (auto [in, out] :
         std::initializer_list<std::pair<const char*, const char*>>{{"", "default.ams"},
                                                                    {"  ", "default.ams"},
                                                                    {"mentes", "mentes.ams"},
                                                                    {"mentes.", "mentes.ams"},
                                                                    {" mentes.bak ", "mentes.bak"},
                                                                    {"x/y.AMS", "x/y.AMS"},
                                                                    {"dir.d/mentes", "dir.d/mentes.ams"}}) {
        ams.SetFileName(QString::fromUtf8(in));
        EXPECT_EQ(ams.FileName(), QString::fromUtf8(out)) << in;
    }
    // The blanks go first and the cut to 32 characters follows. In the other order two of the 32
    // places would be lost to the leading blanks.
    ams.SetHeaderMegjegyzes(QStringLiteral("  0123456789012345678901234567890123456789 "));
    EXPECT_EQ(ams.HeaderMegjegyzes(), QStringLiteral("01234567890123456789012345678901"));
    // Only the extension is replaced, by the volume number with three digits. Index 0 is the .ams
    // file itself, so volume 2 of an archive ends in .001.
    EXPECT_EQ(TAdvancedMediaStream::volumeFileName(QStringLiteral("a/b.c/Mentes.AMS"), 7),
              QStringLiteral("a/b.c/Mentes.007"));
    EXPECT_TRUE(QFileInfo(ams.TempFolder()).isDir());
    // The temporary folder can hold copies of whole archives, so other accounts must not be able
    // to list it.
    EXPECT_EQ(QFileInfo(ams.TempFolder()).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
}

// Writes one archive that has to span several volumes and reads it in four ways: gathered into the
// temporary folder, first volume alone, opened for appending, and in place.
TEST(AdvancedMediaStream, SplitRoundTrip)
{
    const QString dir = testsupport::NewTempFolder();
    const QString path = dir + "/Backup.AMS";
    // 5242880 bytes that hardly compress need at least four volumes of 1440000 bytes. The text is
    // added afterwards and shrinks well.
    const QByteArray big = pseudoRandom(5 * 1024 * 1024, 42);
    const QByteArray text = QByteArray("sor\r\n").repeated(30000);
    testsupport::WriteFile(dir + "/big.bin", big);
    {
        TAdvancedMediaStream ams;
        ams.SetFileName(path);
        ams.SetVolumeSize(1440000);
        ams.HeaderStream()->write(QByteArray(700, 'h'));
        ams.Open();
        int progress = 0;
        ams.SetOnCompressionProgress([&](TAdvancedMediaStream*) { ++progress; });
        ams.AddFolder(0, QStringLiteral("Cégek"), QString(), 5);
        ams.AddFile(dir + "/big.bin", QStringLiteral("big.bin"), QStringLiteral(".bin"), 5);
        EXPECT_GE(progress, 5);
        ASSERT_EQ(ams.AMSErrorCode(), 0) << ams.errorMessage().toStdString();
        ams.AddValue(QString::fromLatin1(text), QStringLiteral("szöveg"), QStringLiteral("VALUE"), 5);
        ams.Close();
        ASSERT_EQ(ams.AMSErrorCode(), 0);
    }
    const QStringList files = QDir(dir).entryList({"Backup.*"}, QDir::Files, QDir::Name);
    ASSERT_GE(files.size(), 4);
    qint64 total = 0;
    for (const QString& f : files) {
        const qint64 size = QFileInfo(dir + "/" + f).size();
        EXPECT_LE(size, 1440000) << f.toStdString();
        total += size;
    }
    const QByteArray first = testsupport::ReadFile(path);
    // In a split archive the count at 33 is the number of files, and the number at 35 starts from
    // 1. The size at 29 is that of the one file, while the size at 73 covers the whole set. Close
    // has to come back to the first file for the last two, as they are not known earlier.
    EXPECT_EQ(u16(first, 33), files.size());
    EXPECT_EQ(u16(first, 35), 1);
    EXPECT_EQ(u32(first, 73), uint32_t(total));
    EXPECT_EQ(u32(first, 29), uint32_t(first.size()));
    for (int k = 1; k < files.size(); ++k) {
        const QByteArray vol = testsupport::ReadFile(TAdvancedMediaStream::volumeFileName(path, k));
        ASSERT_GT(vol.size(), 191);
        EXPECT_EQ(vol.left(8), first.left(8));
        EXPECT_EQ(u32(vol, 29), uint32_t(vol.size()));
        // A continuation volume repeats the 101-byte header but not the 700-byte block, so its
        // first record is at 101 and its data at 191. File .001 holds part 2, since the first part
        // is in the .ams file.
        EXPECT_EQ(u16(vol, 62 + 101), k + 1) << "continuation part number in volume " << k;
        EXPECT_EQ(u32(vol, 9 + 101), 191u);
        EXPECT_GT(u32(vol, 64 + 101), 0u);
    }

    TAdvancedMediaStream reader;
    int copies = 0;
    reader.SetOnAMSCopyFile([&](TAdvancedMediaStream*, const QString&, int count, int, qint64, qint64) {
        EXPECT_EQ(count, files.size());
        ++copies;
    });
    openReader(reader, path);
    ASSERT_TRUE(reader.Active()) << reader.errorMessage().toStdString();
    // At least 5242880 bytes are copied, so more than 160 calls means that progress comes at least
    // about once per 32768 bytes and not just once per file.
    EXPECT_GT(copies, 5 * 1024 * 1024 / 32768);
    EXPECT_TRUE(reader.FileName().startsWith(reader.TempFolder()));
    EXPECT_EQ(reader.Header().VolumeCount, files.size());
    // Looking up a split entry gives its first part, and extracting that index joins the other
    // parts by itself.
    const int bigIndex = reader.FindEntry(3, QStringLiteral("BIG.BIN"), QStringLiteral(".BIN"), 5);
    ASSERT_GE(bigIndex, 0);
    int parts = 0;
    for (int i = 0; i < reader.EntryCount(); ++i) {
        TAMSEntry e;
        reader.GetEntry(i, e);
        if (e.Name() != QLatin1String("big.bin")) continue;
        ++parts;
        EXPECT_EQ(e.PartNo, parts);
        // Part and volume numbers run together because big.bin starts in the first volume and
        // continues through each later one.
        EXPECT_EQ(e.Volume, parts);
        EXPECT_GT(e.PartSize, 0);
    }
    EXPECT_EQ(parts, files.size());
    EXPECT_EQ(extract(reader, bigIndex), big);
    EXPECT_EQ(reader.AMSErrorCode(), 0);
    const int textIndex = reader.FindEntry(2, QStringLiteral("SZÖVEG"), QString(), 0);
    ASSERT_GE(textIndex, 0);
    EXPECT_EQ(extract(reader, textIndex), text);
    // Entry 0 is the folder. Extracting it gives no bytes and is not an error, which the check of
    // the error code confirms.
    EXPECT_EQ(extract(reader, 0), QByteArray());
    EXPECT_EQ(reader.AMSErrorCode(), 0);

    // The first file alone, as the readers of the information block see it.
    TAdvancedMediaStream firstOnly;
    firstOnly.SetOpenMode(QIODevice::ReadOnly);
    firstOnly.SetFileName(path);
    firstOnly.OpenFirstVolume(true);
    ASSERT_TRUE(firstOnly.Active());
    // The two entries are the folder and the first part of big.bin. The later volumes are not
    // asked for.
    EXPECT_EQ(firstOnly.EntryCount(), 2);
    EXPECT_EQ(firstOnly.HeaderStream()->size(), 700);
    firstOnly.Close();

    // A split archive takes no more entries: they would land in the wrong file.
    TAdvancedMediaStream append;
    append.SetFileName(path);
    append.SetCopyFilesToTemp(false);
    append.Open();
    ASSERT_TRUE(append.Active());
    append.AddValue(QStringLiteral("x"), QStringLiteral("x"), QString(), 0);
    EXPECT_EQ(append.AMSErrorCode(), -10);
    append.Close();
    // Closing after the refused entry must not touch the header either, so the first file still
    // equals the bytes read before.
    EXPECT_EQ(testsupport::ReadFile(path), first);

    // Reading without gathering works on the volumes where they are.
    TAdvancedMediaStream direct;
    direct.SetCopyFilesToTemp(false);
    openReader(direct, path);
    ASSERT_TRUE(direct.Active());
    EXPECT_EQ(extract(direct, direct.FindEntry(3, QStringLiteral("big.bin"), QString(), 0)), big);
}

// A record that would not fit before the limit goes to the next volume, so no
// volume grows past the limit and no part is empty.
TEST(AdvancedMediaStream, RecordsNeverStraddleTheVolumeLimit)
{
    const QString dir = testsupport::NewTempFolder();
    const QString path = dir + "/s.ams";
    std::vector<QByteArray> values;
    {
        TAdvancedMediaStream ams;
        ams.SetFileName(path);
        ams.SetVolumeSize(1024);
        ams.Open();
        // Lengths run through i * 37 modulo 700, from 0 upwards, so records meet the limit at many
        // different distances. The bytes are turned into hex digits because AddValue takes text,
        // and the digits are the same in Latin-1 and Windows-1250.
        for (int i = 0; i < 60; ++i) {
            values.push_back(pseudoRandom((i * 37) % 700, quint32(i)).toHex().left((i * 37) % 700));
            ams.AddValue(QString::fromLatin1(values.back()), QStringLiteral("value%1").arg(i), QString(), 0);
            // These names are longer than 30 characters, so a folder takes 90 + 255 = 345 bytes
            // without any data. The record and its name block have to move to the next volume
            // together.
            if (i % 7 == 0)
                ams.AddFolder(0, QStringLiteral("a folder with a rather long name number %1").arg(i),
                              QString(), i);
            ASSERT_EQ(ams.AMSErrorCode(), 0) << i;
        }
        ams.Close();
    }
    const QStringList files = QDir(dir).entryList({"s.*"}, QDir::Files);
    ASSERT_GT(files.size(), 10);
    for (const QString& f : files)
        EXPECT_LE(QFileInfo(dir + "/" + f).size(), 1024) << f.toStdString();

    TAdvancedMediaStream reader;
    openReader(reader, path);
    ASSERT_TRUE(reader.Active()) << reader.errorMessage().toStdString();
    for (int i = 0; i < reader.EntryCount(); ++i) {
        TAMSEntry e;
        reader.GetEntry(i, e);
        // An entry written in one piece has 0 in both part fields, as in WritesTheExactLayout, so
        // the size check applies to split entries only.
        if (e.PartNo > 0) {
            EXPECT_GT(e.PartSize, 0) << i;
        }
    }
    for (int i = 0; i < 60; ++i) {
        const int index = reader.FindEntry(2, QStringLiteral("value%1").arg(i), QString(), 0);
        ASSERT_GE(index, 0) << i;
        EXPECT_EQ(extract(reader, index), values[size_t(i)]) << i;
    }
}

// Uses one object for the whole series, so it also shows that a failed Open leaves it ready for
// another try, and that an error code lasts until a later call replaces it.
TEST(AdvancedMediaStream, ErrorCodesAndEvents)
{
    const QString dir = testsupport::NewTempFolder();
    TAdvancedMediaStream ams;
    std::vector<int> errors;
    std::vector<TAMSAction> actions;
    ams.SetOnAMSError([&](TAdvancedMediaStream*, int code) { errors.push_back(code); });
    ams.SetOnAMSAction([&](TAdvancedMediaStream*, TAMSAction a) { actions.push_back(a); });

    // Not open.
    QBuffer src;
    src.open(QIODevice::ReadWrite);
    ams.AddStream(&src, 2, QStringLiteral("x"), QString(), 0);
    EXPECT_EQ(ams.AMSErrorCode(), -13);
    ams.UpdateHeader();
    EXPECT_EQ(ams.AMSErrorCode(), -13);
    EXPECT_EQ(ams.FindEntry(2, QStringLiteral("x"), QString(), 0), -1);

    // Missing file for a reader: -2, and nothing is created.
    openReader(ams, dir + "/missing.ams");
    EXPECT_EQ(ams.AMSErrorCode(), -2);
    EXPECT_FALSE(ams.Active());
    EXPECT_FALSE(QFile::exists(dir + "/missing.ams"));

    // Not an archive: -8.
    testsupport::WriteFile(dir + "/text.ams",
             QByteArray("just some text that is long enough to be a header? no.").repeated(3));
    // The text is 162 bytes long, more than a header needs, so it is its content that gets it
    // refused. The second file begins with the right two bytes but is too short to be a header.
    openReader(ams, dir + "/text.ams");
    EXPECT_EQ(ams.AMSErrorCode(), -8);
    EXPECT_FALSE(ams.Active());
    testsupport::WriteFile(dir + "/tiny.ams", QByteArray("\x5D\xAA"));
    openReader(ams, dir + "/tiny.ams");
    EXPECT_EQ(ams.AMSErrorCode(), -8);

    // A good archive: index errors leave the destination alone.
    const QString good = dir + "/good.ams";
    {
        TAdvancedMediaStream w;
        w.SetFileName(good);
        w.Open();
        w.AddValue(QStringLiteral("abc"), QStringLiteral("v"), QStringLiteral("VALUE"), 3);
        w.Close();
    }
    // Both lists are emptied here so that the checks at the end see just the events of the good
    // archive.
    errors.clear();
    actions.clear();
    openReader(ams, good);
    ASSERT_TRUE(ams.Active());
    for (int index : {-1, ams.EntryCount()}) {
        QByteArray out("keep");
        QBuffer buf(&out);
        buf.open(QIODevice::ReadWrite);
        ams.ExtractToStream(&buf, index);
        EXPECT_EQ(ams.AMSErrorCode(), -1);
        EXPECT_EQ(out, QByteArray("keep"));
    }
    EXPECT_EQ(ams.FindEntry(2, QStringLiteral("v"), QString(), 0), -1) << "a failed call blocks FindEntry";
    // A successful extraction resets the error code, and that makes the searches below work again.
    // Moving it after them would turn the expected 0 into -1.
    EXPECT_EQ(extract(ams, 0), QByteArray("abc"));
    EXPECT_EQ(ams.FindEntry(2, QStringLiteral("V"), QString(), 0), 0);
    EXPECT_EQ(ams.FindEntry(2, QStringLiteral("V"), QStringLiteral("value"), 3), 0);
    EXPECT_EQ(ams.FindEntry(2, QStringLiteral("V"), QStringLiteral("other"), 0), -1);
    EXPECT_EQ(ams.FindEntry(2, QStringLiteral("V"), QString(), 4), -1);
    EXPECT_EQ(ams.FindEntry(3, QStringLiteral("V"), QString(), 0), -1);
    EXPECT_EQ(ams.FindEntry(2, QStringLiteral(" V"), QString(), 0), -1) << "the name itself is not trimmed";
    ams.Close();
    // The two bad indexes are reported once each. A search without a match gives -1 as its result
    // but raises no error event.
    EXPECT_EQ(errors, (std::vector<int>{-1, -1}));
    // One open, one successful extraction and one close. The refused extractions and the searches
    // raise no action.
    EXPECT_EQ(actions, (std::vector<TAMSAction>{amsaOpen, amsaWrite, amsaClose}));
}

TEST(AdvancedMediaStream, ReadingNeverWritesOrCreates)
{
    const QString dir = testsupport::NewTempFolder();
    const QString path = dir + "/ro.ams";
    {
        TAdvancedMediaStream w;
        w.SetFileName(path);
        w.Open();
        w.AddValue(QStringLiteral("abc"), QStringLiteral("v"), QString(), 0);
        w.Close();
    }
    const QByteArray before = testsupport::ReadFile(path);
    // On an ordinary account, an open that asks for write access now fails, so the test shows that
    // reading needs no more than read permission.
    QFile::setPermissions(path, QFile::ReadOwner);
    {
        TAdvancedMediaStream r;
        openReader(r, path);
        ASSERT_TRUE(r.Active()) << r.errorMessage().toStdString();
        EXPECT_EQ(extract(r, 0), QByteArray("abc"));
        r.AddValue(QStringLiteral("x"), QStringLiteral("y"), QString(), 0);
        EXPECT_EQ(r.AMSErrorCode(), -10);
        r.Close();
        // Close succeeds and clears the -10 left by the refused AddValue, without writing a
        // header.
        EXPECT_EQ(r.AMSErrorCode(), 0);
    }
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(testsupport::ReadFile(path), before);
}

// The size is taken while the archive is still open, so the entry has to be on disk by then.
// Changing the comment overwrites its 32 bytes at 37 and must neither move the record nor lengthen
// the file.
TEST(AdvancedMediaStream, UpdateHeaderRewritesInPlace)
{
    const QString path = testsupport::NewTempFolder() + "/h.ams";
    TAdvancedMediaStream ams;
    ams.SetFileName(path);
    ams.Open();
    ams.AddValue(QStringLiteral("abc"), QStringLiteral("v"), QString(), 0);
    const qint64 size = QFileInfo(path).size();
    ams.SetHeaderMegjegyzes(QStringLiteral("új megjegyzés"));
    ams.UpdateHeader();
    EXPECT_EQ(ams.AMSErrorCode(), 0);
    ams.Close();
    const QByteArray file = testsupport::ReadFile(path);
    EXPECT_EQ(file.size(), size);
    EXPECT_EQ(file.mid(37, 32), platform::ToWin1250(QStringLiteral("új megjegyzés")).leftJustified(32, '\0'));
    EXPECT_EQ(u32(file, 29), uint32_t(size));
    EXPECT_EQ(u32(file, 73), uint32_t(size));
}

// A volume of 2000 bytes holds 2000 - 101 - 90 = 1809 bytes of data here, so 5000 bytes make three
// files: 1809, 1809 and 1382. The last two are moved to another folder, and the reader has to ask
// for them.
TEST(AdvancedMediaStream, NextVolumeHandlerFindsMovedVolumes)
{
    const QString dir = testsupport::NewTempFolder();
    const QString path = dir + "/m.ams";
    const QByteArray data = pseudoRandom(5000, 3);
    {
        TAdvancedMediaStream w;
        w.SetFileName(path);
        w.SetVolumeSize(2000);
        w.Open();
        QBuffer src;
        src.setData(data);
        src.open(QIODevice::ReadOnly);
        w.AddStream(&src, 2, QStringLiteral("data"), QString(), 0);
        w.Close();
    }
    const QString other = dir + "/disk2";
    QDir().mkpath(other);
    ASSERT_TRUE(QFile::rename(dir + "/m.001", other + "/m.001"));
    ASSERT_TRUE(QFile::rename(dir + "/m.002", other + "/m.002"));

    {
        // No handler: the missing volume fails the open.
        TAdvancedMediaStream r;
        openReader(r, path);
        EXPECT_EQ(r.AMSErrorCode(), -2);
        EXPECT_FALSE(r.Active());
    }
    {
        TAdvancedMediaStream r;
        std::vector<std::pair<int, QString>> calls;
        // The handler puts a folder in its last parameter. The volume number it gets counts from
        // 1, so a request for volume 2 means the file .001, and FileName of the sender already
        // ends that way during the call.
        r.SetOnAMSNextVolume(
            [&](TAdvancedMediaStream* sender, int volume, const QString& message, QString& p) {
                calls.emplace_back(volume, message);
                EXPECT_TRUE(
                    sender->FileName().endsWith(QStringLiteral(".%1").arg(volume - 1, 3, 10, QChar('0'))));
                // The first answer names a folder without the volume, which leads to a second
                // request for the same number. The two answers end in a backslash and a slash, and
                // both must be accepted as folder ends.
                p = calls.size() == 1 ? dir + "/nowhere\\" : other + "/";
            });
        openReader(r, path);
        ASSERT_TRUE(r.Active()) << r.errorMessage().toStdString();
        // Two requests for volume 2 and one for volume 3: the folder that worked for .001 is not
        // taken over for .002 without asking.
        ASSERT_EQ(calls.size(), 3u);
        EXPECT_EQ(calls[0], std::make_pair(2, QString()));
        EXPECT_EQ(calls[1], std::make_pair(2, QStringLiteral("A megadott útvonal nem tartalmazza a következő "
                                                             "(2. sorszámú állományt.")));
        EXPECT_EQ(calls[2].first, 3);
        EXPECT_EQ(extract(r, 0), data);
    }
    {
        TAdvancedMediaStream r;
        // A blank answer means giving up. It ends the open with -2 instead of another request, so
        // a handler can stop the series this way.
        r.SetOnAMSNextVolume(
            [](TAdvancedMediaStream*, int, const QString&, QString& p) { p = QStringLiteral(" "); });
        openReader(r, path);
        EXPECT_EQ(r.AMSErrorCode(), -2);
        EXPECT_EQ(r.errorMessage(), QStringLiteral("Következő lemez hiba"));
    }
}

// SetSourceStream puts a device in place of the file. OpenFirstVolume(false) then needs no
// complete archive, which lets a caller look at the header from the first bytes alone.
TEST(AdvancedMediaStream, SourceStreamReadsAHeaderPrefix)
{
    const QString path = testsupport::NewTempFolder() + "/p.ams";
    const QByteArray block = pseudoRandom(3000, 9);
    {
        TAdvancedMediaStream w;
        w.SetFileName(path);
        w.SetHeaderMegjegyzes(QStringLiteral("csomag"));
        w.HeaderStream()->write(block);
        w.Open();
        w.AddValue(QStringLiteral("abc"), QStringLiteral("v"), QString(), 0);
        w.Close();
    }
    const QByteArray file = testsupport::ReadFile(path);

    // The first 1024 bytes, as a ranged request brings them.
    QBuffer prefix;
    // After the 101-byte header just 923 of the 3000 block bytes are there. The open still
    // succeeds, and ExtraHeaderSize tells how many bytes the full block has, so a caller can find
    // out that it needs 101 + 3000 bytes.
    prefix.setData(file.left(1024));
    TAdvancedMediaStream ams;
    ams.SetSourceStream(&prefix);
    ams.OpenFirstVolume(false);
    ASSERT_TRUE(ams.Active());
    EXPECT_EQ(ams.Header().ExtraHeaderSize, 3000);
    EXPECT_EQ(ams.HeaderMegjegyzes(), QStringLiteral("csomag"));
    ams.Close();
    ams.SetSourceStream(nullptr);

    QBuffer whole;
    whole.setData(file.left(101 + 3000));
    ams.SetSourceStream(&whole);
    ams.OpenFirstVolume(false);
    ASSERT_TRUE(ams.Active());
    EXPECT_EQ(ams.HeaderStream()->data(), block);
    ams.Close();
    ams.SetSourceStream(nullptr);

    // An empty stream becomes a new archive in memory.
    QBuffer empty;
    ams.HeaderStream()->write("<info/>");
    ams.SetSourceStream(&empty);
    // The same Open that reads a filled device starts a new archive on an empty one, and Close
    // writes the final total into the buffer as it would into a file.
    ams.Open();
    ASSERT_TRUE(ams.Active());
    ams.AddValue(QStringLiteral("x"), QStringLiteral("y"), QString(), 0);
    ams.Close();
    EXPECT_EQ(empty.data().left(8), file.left(8));
    EXPECT_EQ(empty.data().mid(101, 7), QByteArray("<info/>"));
    EXPECT_EQ(u32(empty.data(), 73), uint32_t(empty.data().size()));
    EXPECT_FALSE(QFile::exists(ams.FileName())) << "nothing goes to a file";
}

namespace
{
// A source that claims more bytes than an archive can describe.
class HugeDevice : public QIODevice
{
public:
    HugeDevice() { open(QIODevice::ReadOnly); }
    // The claim is 3221225472 bytes. That is less than 2^32 but more than 2147483647, the largest
    // signed 32-bit number, so the limit being tested lies below 3 GiB. The size is only claimed
    // and takes no memory.
    qint64 size() const override { return qint64(3) << 30; }
    bool isSequential() const override { return false; }

protected:
    // Serves zeros for as long as it is asked and never reports an end, so an archive that did not
    // check the size first would go on writing.
    qint64 readData(char* data, qint64 maxSize) override
    {
        std::memset(data, 0, size_t(maxSize));
        return maxSize;
    }
    qint64 writeData(const char*, qint64) override { return -1; }
};
} // namespace

// The refusal has to come before anything is written, so the entry count stays at 1 and the bytes
// behind the header stay the same.
TEST(AdvancedMediaStream, RefusesWhatThirtyTwoBitsCannotHold)
{
    const QString path = testsupport::NewTempFolder() + "/big.ams";
    TAdvancedMediaStream ams;
    ams.SetFileName(path);
    ams.Open();
    ams.AddValue(QStringLiteral("a"), QStringLiteral("a"), QString(), 0);
    const QByteArray before = testsupport::ReadFile(path);
    HugeDevice huge;
    ams.AddStream(&huge, 2, QStringLiteral("huge"), QString(), 0);
    EXPECT_EQ(ams.AMSErrorCode(), -10);
    EXPECT_EQ(ams.EntryCount(), 1);
    ams.Close();
    TAdvancedMediaStream r;
    openReader(r, path);
    ASSERT_TRUE(r.Active());
    EXPECT_EQ(r.EntryCount(), 1);
    // The first 101 bytes are left out because Close rewrites the header with the final sizes,
    // while the earlier copy was taken with the archive still open.
    EXPECT_EQ(testsupport::ReadFile(path).mid(101), before.mid(101));
}

// Shows two ways of failing: damaged data inside the archive sets an error code, while a target or
// source file that cannot be opened throws platform::Exception.
TEST(AdvancedMediaStream, ExtractToFileReplacesOnlyOnSuccess)
{
    const QString dir = testsupport::NewTempFolder();
    const QString path = dir + "/x.ams";
    const QByteArray data = QByteArray("compressible ").repeated(1000);
    {
        TAdvancedMediaStream w;
        w.SetFileName(path);
        w.Open();
        QBuffer src;
        src.setData(data);
        src.open(QIODevice::ReadOnly);
        w.AddStream(&src, 3, QStringLiteral("f.txt"), QStringLiteral(".txt"), 0);
        w.Close();
    }
    TAdvancedMediaStream r;
    openReader(r, path);
    ASSERT_TRUE(r.Active());
    // Neither of the two folders exists yet, so ExtractToFile has to create them.
    const QString target = dir + "/new/folder/f.txt";
    r.ExtractToFile(target, 0);
    EXPECT_EQ(r.AMSErrorCode(), 0);
    EXPECT_EQ(testsupport::ReadFile(target), data);
    r.Close();

    // Corrupt the compressed data: the old target stays as it was.
    QByteArray file = testsupport::ReadFile(path);
    // This entry is the last thing in the file, so a byte 20 places from the end belongs to its
    // compressed data. The directory remains readable and Open still succeeds; the damage comes to
    // light during extraction.
    file[file.size() - 20] = char(file[file.size() - 20] ^ 0x55);
    testsupport::WriteFile(path, file);
    testsupport::WriteFile(target, "old");
    openReader(r, path);
    ASSERT_TRUE(r.Active());
    r.ExtractToFile(target, 0);
    EXPECT_EQ(r.AMSErrorCode(), -4);
    EXPECT_EQ(testsupport::ReadFile(target), QByteArray("old"));
    // A partly written file must not stay next to the target after the failure.
    EXPECT_EQ(QDir(dir + "/new/folder").entryList(QDir::Files), QStringList{"f.txt"});
    // The path runs through x.ams, which is a file, so no folder can be made there.
    EXPECT_THROW(r.ExtractToFile(dir + "/x.ams/cannot", 0), platform::Exception);
    EXPECT_THROW(r.AddFile(dir + "/no-such-file", QStringLiteral("n"), QString(), 0), platform::Exception);
}

// The first round creates the archive and the next two open it. There the block read from the file
// replaces what was put in HeaderStream, so the text appears once and the records keep their
// places.
TEST(AdvancedMediaStream, AppendsToAnExistingArchive)
{
    const QString path = testsupport::NewTempFolder() + "/app.ams";
    for (int round = 0; round < 3; ++round) {
        TAdvancedMediaStream ams;
        ams.SetFileName(path);
        ams.HeaderStream()->write("<only the first time/>");
        ams.Open();
        ASSERT_TRUE(ams.Active());
        EXPECT_EQ(ams.HeaderStream()->data(), QByteArray("<only the first time/>"));
        ams.AddValue(QString::number(round), QStringLiteral("round%1").arg(round), QString(), 0);
        ams.Close();
    }
    TAdvancedMediaStream r;
    openReader(r, path);
    ASSERT_EQ(r.EntryCount(), 3);
    for (int round = 0; round < 3; ++round)
        EXPECT_EQ(extract(r, r.FindEntry(2, QStringLiteral("round%1").arg(round), QString(), 0)),
                  QByteArray::number(round));
    const QByteArray file = testsupport::ReadFile(path);
    EXPECT_EQ(u32(file, 29), uint32_t(file.size()));
    EXPECT_EQ(u32(file, 73), uint32_t(file.size()));
    // An archive that was never split has 0 as its volume count, not 1.
    EXPECT_EQ(u16(file, 33), 0);
}

// A writer needs the file for itself, while readers can share it. The locks hold between objects
// of one process too, so a writer left open would make a later openReader fail with -2.
TEST(AdvancedMediaStream, WritersKeepOthersOut)
{
    const QString path = testsupport::NewTempFolder() + "/lock.ams";
    TAdvancedMediaStream writer;
    writer.SetFileName(path);
    writer.Open();
    ASSERT_TRUE(writer.Active());

    TAdvancedMediaStream reader;
    openReader(reader, path);
    EXPECT_EQ(reader.AMSErrorCode(), -2) << "a file being written cannot be read";
    writer.AddValue(QStringLiteral("v"), QStringLiteral("v"), QString(), 0);
    writer.Close();

    openReader(reader, path);
    ASSERT_TRUE(reader.Active());
    TAdvancedMediaStream second;
    openReader(second, path);
    EXPECT_TRUE(second.Active()) << "readers share the file";
    writer.Open();
    EXPECT_EQ(writer.AMSErrorCode(), -2) << "nobody writes while it is read";
    reader.Close();
    second.Close();
    // The same call that failed a moment ago succeeds once both readers are closed. One reader
    // left open would still block it.
    writer.Open();
    EXPECT_TRUE(writer.Active());
}

// A backup whose last entry is damaged still gives back the entries before
// it; the damage is reported, and nothing is chained onto it.
TEST(AdvancedMediaStream, DamagedDirectoryKeepsTheEntriesBeforeIt)
{
    const QString dir = testsupport::NewTempFolder();
    const QString path = dir + "/mentes.ams";
    const QByteArray first = pseudoRandom(5000, 1);
    const QByteArray second = QByteArray("második cég adatai; ").repeated(400);
    {
        TAdvancedMediaStream w;
        w.SetFileName(path);
        w.Open();
        w.AddFolder(0, QStringLiteral("Cégek"), QString(), 1);
        for (const auto& [name, data] : {std::pair{"ceg1.fbk", first}, std::pair{"ceg2.fbk", second},
                                         std::pair{"ceg3.fbk", pseudoRandom(3000, 3)}}) {
            QByteArray bytes = data;
            QBuffer src(&bytes);
            src.open(QIODevice::ReadOnly);
            w.AddStream(&src, 3, QString::fromLatin1(name), QStringLiteral(".fbk"), 1);
            ASSERT_EQ(w.AMSErrorCode(), 0);
        }
        w.Close();
    }
    const QByteArray whole = testsupport::ReadFile(path);
    qint64 lastRecord = 0;
    {
        TAdvancedMediaStream probe;
        openReader(probe, path);
        ASSERT_EQ(probe.EntryCount(), 4);
        EXPECT_FALSE(probe.DirectoryDamaged());
        TAMSEntry e;
        probe.GetEntry(3, e);
        // The record lies right before its data because the name is short. With a name over 30
        // characters the data offset would point at the name block.
        lastRecord = e.DataOffset - AMSRecordSize;
    }
    QByteArray badFlag = whole;
    // Offset 61 is a flag byte that is 0 in the records of WritesTheExactLayout. The value 7 makes
    // the record invalid although its length and offsets are intact.
    badFlag[lastRecord + 61] = 7;
    const struct
    {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"record cut short", whole.left(lastRecord + 40)},
        {"data cut short", whole.left(lastRecord + AMSRecordSize + 100)},
        {"bad flag", badFlag},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::WriteFile(path, c.bytes);
        std::vector<int> errors;
        TAdvancedMediaStream r;
        r.SetOnAMSError([&](TAdvancedMediaStream*, int code) { errors.push_back(code); });
        openReader(r, path);
        ASSERT_TRUE(r.Active());
        // The open counts as successful, so the error code is 0. The damage shows only through the
        // event, DirectoryDamaged and DirectoryError, and a caller that looks at the code alone
        // would miss it.
        EXPECT_EQ(r.AMSErrorCode(), 0);
        EXPECT_TRUE(r.DirectoryDamaged());
        EXPECT_FALSE(r.DirectoryError().isEmpty());
        EXPECT_EQ(errors, std::vector<int>{amsErrDirectory});
        ASSERT_EQ(r.EntryCount(), 3);
        EXPECT_EQ(extract(r, r.FindEntry(3, QStringLiteral("ceg1.fbk"), QString(), 0)), first);
        EXPECT_EQ(extract(r, r.FindEntry(3, QStringLiteral("CEG2.FBK"), QStringLiteral(".fbk"), 1)), second);
        EXPECT_EQ(r.FindEntry(3, QStringLiteral("ceg3.fbk"), QString(), 0), -1);
        r.Close();

        TAdvancedMediaStream w;
        w.SetFileName(path);
        w.Open();
        ASSERT_TRUE(w.Active());
        EXPECT_TRUE(w.DirectoryDamaged());
        w.AddValue(QStringLiteral("x"), QStringLiteral("y"), QString(), 0);
        // Opening for writing is allowed, but adding is refused, and Close then leaves the header
        // alone, so the damaged file keeps its bytes.
        EXPECT_EQ(w.AMSErrorCode(), amsErrWrite);
        w.Close();
        EXPECT_EQ(testsupport::ReadFile(path), c.bytes);
    }

    // The next open of a sound archive clears the report.
    testsupport::WriteFile(path, whole);
    TAdvancedMediaStream r;
    openReader(r, path);
    testsupport::WriteFile(dir + "/other.ams", whole.left(lastRecord + 40));
    r.SetFileName(dir + "/other.ams");
    // The reader still has the sound archive open at this point: Open moves to the new name
    // without a Close in between and replaces the entries and the damage report.
    r.Open();
    EXPECT_TRUE(r.DirectoryDamaged());
    r.SetFileName(path);
    r.Open();
    EXPECT_FALSE(r.DirectoryDamaged());
    EXPECT_EQ(r.DirectoryError(), QString());
    EXPECT_EQ(r.EntryCount(), 4);
}

// Close cannot write the final header: -3 with the device's reason, and the
// archive stays open as it was.
TEST(AdvancedMediaStream, CloseThatCannotWriteReportsIt)
{
    // Room for the header, one record and its three bytes, not for the final header.
    testsupport::FailDevice mem(AMSHeaderSize + AMSRecordSize + 3);
    mem.open(QIODevice::ReadWrite);
    std::vector<int> errors;
    TAdvancedMediaStream ams;
    ams.SetOnAMSError([&](TAdvancedMediaStream*, int code) { errors.push_back(code); });
    ams.SetSourceStream(&mem);
    ams.Open();
    ASSERT_TRUE(ams.Active());
    ams.AddValue(QStringLiteral("abc"), QStringLiteral("v"), QString(), 0);
    // The entry fits exactly, 101 + 90 + 3 = 194 bytes, so the failure can only come from Close.
    ASSERT_EQ(ams.AMSErrorCode(), 0) << ams.errorMessage().toStdString();

    ams.Close();
    EXPECT_EQ(ams.AMSErrorCode(), amsErrClose);
    EXPECT_EQ(errors, std::vector<int>{amsErrClose});
    EXPECT_FALSE(ams.errorMessage().isEmpty());
    EXPECT_TRUE(ams.Active());
    // The header written at the start has 0 as its total size. The real figure comes with the
    // final header, so a 0 here shows that the archive was not finished.
    EXPECT_EQ(u32(mem.data(), 73), 0u) << "no final header";
    ams.SetSourceStream(nullptr);
}

// A writer under a temporary name leaves the older archive of the name as it
// was until a successful Close puts the new one in place.
TEST(AdvancedMediaStream, TemporaryNameReplacesTheOlderArchiveOnlyOnClose)
{
    const QString dir = testsupport::NewTempFolder();
    const QString path = dir + "/mentes.ams";
    const QByteArray oldData = pseudoRandom(3000, 5);
    {
        TAdvancedMediaStream w;
        w.SetFileName(path);
        // Each volume has room for 1024 - 191 = 833 bytes of data, so 3000 bytes spread over
        // several files. That leaves .001 and later files for the replacement to deal with.
        w.SetVolumeSize(1024);
        w.Open();
        QByteArray bytes = oldData;
        QBuffer src(&bytes);
        src.open(QIODevice::ReadOnly);
        w.AddStream(&src, 2, QStringLiteral("regi"), QString(), 0);
        w.Close();
        ASSERT_EQ(w.AMSErrorCode(), 0);
    }
    const auto old = folderFiles(dir);
    ASSERT_GE(old.size(), 3u) << "the older archive is split";

    std::map<QString, QByteArray> afterClose;
    // Writes one entry under a temporary name and returns the reported errors. Without close the
    // writer is simply destroyed at the end, which has to discard its files.
    const auto writeNew = [&](const QString& name, int volumeSize, const QByteArray& data, bool close) {
        std::vector<int> errors;
        TAdvancedMediaStream w;
        w.SetOnAMSError([&](TAdvancedMediaStream*, int code) { errors.push_back(code); });
        w.SetFileName(name);
        w.SetCreateUnderTemporaryName(true);
        w.SetVolumeSize(volumeSize);
        w.Open();
        EXPECT_TRUE(w.Active()) << w.errorMessage().toStdString();
        QByteArray bytes = data;
        QBuffer src(&bytes);
        src.open(QIODevice::ReadOnly);
        w.AddStream(&src, 2, QStringLiteral("uj"), QString(), 0);
        EXPECT_EQ(w.AMSErrorCode(), 0);
        if (close) {
            w.Close();
            // Also holds when Close fails to put the archive in place. This differs from a failed
            // final header, after which the archive stays open.
            EXPECT_FALSE(w.Active());
            // The snapshot is taken while the writer still exists, so it shows what Close cleaned
            // up and not what the destructor might remove later.
            afterClose = folderFiles(dir);
        }
        return errors;
    };
    const auto readBack = [&](const QString& name) {
        TAdvancedMediaStream r;
        openReader(r, name);
        EXPECT_TRUE(r.Active());
        EXPECT_FALSE(r.DirectoryDamaged());
        return r.EntryCount() > 0 ? extract(r, 0) : QByteArray(); // the parts are joined
    };

    // Destroyed without Close: nothing changes, the temporary files go.
    writeNew(path, 0, QByteArray("eldobva"), false);
    EXPECT_EQ(folderFiles(dir), old);

    // Replaced by a single file: the older volume files go once it is in place.
    {
        std::vector<int> errors;
        TAdvancedMediaStream w;
        w.SetFileName(path);
        w.SetCreateUnderTemporaryName(true);
        w.Open();
        ASSERT_TRUE(w.Active());
        w.AddValue(QStringLiteral("új"), QStringLiteral("uj"), QString(), 0);
        // The older volumes have to be untouched while the new file already exists, so the folder
        // briefly holds both.
        EXPECT_EQ(folderFiles(dir).size(), old.size() + 1) << "one file under a temporary name";
        for (const auto& [name, bytes] : old)
            EXPECT_EQ(testsupport::ReadFile(dir + "/" + name), bytes) << name.toStdString();
        w.Close();
        EXPECT_EQ(w.AMSErrorCode(), 0);
    }
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList{"mentes.ams"});
    EXPECT_EQ(readBack(path), platform::ToWin1250(QStringLiteral("új")));

    // A reader of the older archive keeps the writer out.
    {
        // The new data would go to another name at first, but the older file has to be replaced in
        // the end. The writer therefore fails at Open, before any work is done, and not at Close.
        TAdvancedMediaStream reader;
        openReader(reader, path);
        ASSERT_TRUE(reader.Active());
        TAdvancedMediaStream w;
        w.SetFileName(path);
        w.SetCreateUnderTemporaryName(true);
        w.Open();
        EXPECT_FALSE(w.Active());
        EXPECT_EQ(w.AMSErrorCode(), amsErrOpen);
    }

    // A split archive replacing a single file keeps all of its volumes.
    const QByteArray splitData = pseudoRandom(2400, 6);
    // 2400 bytes take three volumes: 833, 833 and 734. Removing older volume files after the
    // replacement must not take away the new .001 and .002.
    EXPECT_TRUE(writeNew(path, 1024, splitData, true).empty());
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"mentes.001", "mentes.002", "mentes.ams"}));
    EXPECT_EQ(readBack(path), splitData);

    // A Close that cannot put the archive in place: -3, the name is left as
    // it was and no temporary file stays behind.
    const auto before = folderFiles(dir);
    // A folder with the name of the archive lets the writing succeed and makes the last step,
    // putting the file in place, fail. Snapshots list files only, so the folder itself does not
    // disturb the comparison.
    QDir().mkpath(dir + "/foglalt.ams");
    EXPECT_EQ(writeNew(dir + "/foglalt.ams", 0, QByteArray("x"), true), std::vector<int>{amsErrClose});
    EXPECT_TRUE(QFileInfo(dir + "/foglalt.ams").isDir());
    EXPECT_EQ(afterClose, before);
}
