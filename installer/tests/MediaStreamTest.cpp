// The packed-file store: layout of what it writes, its operations and codes,
// and what it does with damaged and hostile pairs.

#include "installer/MediaStream.h"
#include "InstallerTestSupport.h"

#include "testsupport/FailDevice.h"

#include <QBuffer>
#include <gtest/gtest.h>

using namespace installer;
using namespace installertest;

namespace
{

// Checks TMediaStream, which keeps packed files as a data file plus an index of fixed-size
// entries. Tests either let the stream write a pair and examine its bytes, or have PairBuilder
// write one and walk or extract it. Recorder hooks the stream's callbacks and collects error
// codes, actions and skipped names, so a test can check what was reported as well as what reached
// the disk. The file name and read-only mode are set before Open, and the current entry position
// carries over from one operation to the next.
struct Recorder
{
    std::vector<int> errors;
    std::vector<TMediaActions> actions;
    QStringList skipped;
    TMediaStream* stream = nullptr;
    // The callbacks hold a pointer to this object, and the stream lives longer when it is declared
    // first, as in these tests. Unhooking here keeps a later close in the stream from calling into
    // a destroyed recorder.
    ~Recorder()
    {
        if (stream) stream->OnMediaError = nullptr, stream->OnAction = nullptr, stream->OnSkipped = nullptr;
    }
    void attach(TMediaStream& s)
    {
        stream = &s;
        s.OnMediaError = [this](TMediaStream&, int code) { errors.push_back(code); };
        s.OnAction = [this](TMediaStream&, TMediaActions a) { actions.push_back(a); };
        s.OnSkipped = [this](TMediaStream&, const QString& n) { skipped << n; };
    }
};

TEST(MediaStreamTest, NewPairHasTheHeaderAndEntriesOfTheTables)
{
    const QString dir = testsupport::NewTempFolder();
    TMediaStream s;
    Recorder rec;
    rec.attach(s);
    // Blanks around the name are trimmed. The index is named up to the first dot, so Pack.v2.mss
    // goes with Pack.mxi.
    s.SetFileName("  " + dir + "/Pack.v2.mss  ");
    EXPECT_EQ(s.FileName(), dir + "/Pack.v2.mss");
    s.Open();
    ASSERT_TRUE(s.Active());
    // The header is 34 bytes: ten of text, two after it and 22 zeros.
    EXPECT_EQ(testsupport::ReadFile(dir + "/Pack.mxi"), QByteArray("KERVO_MMS \xE8\x03", 12) + QByteArray(22, '\0'));
    EXPECT_EQ(s.EntryIndex(), 0);
    // The tag is longer than its ten-byte field, to show that it is cut.
    s.AddBuffer("hello", 0, "címke-hosszú-tag", 5, 7, "Mappa\\Árvíz.txt");
    QByteArray src = mixedData(3000, 1);
    QBuffer in(&src);
    in.open(QIODevice::ReadOnly);
    // A negative group is stored as it is, and the name of 200 characters, one byte each in
    // Windows-1250, is cut to 150.
    s.AddStream(in, EntryKindZlib, "z", -3, QString(200, QChar(u'ő')));
    EXPECT_EQ(s.ErrorCode(), 0);
    s.Close();
    EXPECT_TRUE(rec.errors.empty());
    // A buffer is reported as maWrite and a stream as maCopyTo; each append gives one action.
    EXPECT_EQ(rec.actions, (std::vector<TMediaActions>{maOpen, maWrite, maCopyTo, maClose}));

    const QByteArray index = testsupport::ReadFile(dir + "/Pack.mxi");
    ASSERT_EQ(index.size(), 34 + 2 * 199);
    const QByteArray e0 = index.mid(34, 199);
    EXPECT_EQ(e0.at(0), 0);
    // A length byte comes before the text: 10, then the first ten characters of the tag.
    EXPECT_EQ(e0.mid(1, 11), QByteArray(1, '\x0a') + platform::ToWin1250("címke-hoss"));
    // Read as unsigned because a length of 150, as in the second entry, would be negative in a
    // signed char.
    EXPECT_EQ(quint8(e0.at(12)), 15);
    EXPECT_EQ(e0.mid(13, 15), platform::ToWin1250("Mappa\\Árvíz.txt"));
    // Four little-endian numbers follow the name field: group at 163, stored size at 167, data
    // offset at 171 and original size at 175. Without compression both sizes are 5.
    EXPECT_EQ(platform::getLEInt32(e0, 163), 7);
    EXPECT_EQ(platform::getLEInt32(e0, 167), 5);
    EXPECT_EQ(platform::getLEInt32(e0, 171), 0);
    EXPECT_EQ(platform::getLEInt32(e0, 175), 5);
    EXPECT_EQ(e0.mid(179), QByteArray(20, '\0'));
    const QByteArray e1 = index.mid(34 + 199, 199);
    EXPECT_EQ(e1.at(0), 6);
    EXPECT_EQ(quint8(e1.at(12)), 150);
    EXPECT_EQ(platform::getLEInt32(e1, 163), -3);
    // The second entry's data begins right after the five bytes of hello.
    EXPECT_EQ(platform::getLEInt32(e1, 171), 5);
    EXPECT_EQ(platform::getLEInt32(e1, 175), 3000);
    const QByteArray data = testsupport::ReadFile(dir + "/Pack.v2.mss");
    EXPECT_EQ(data.left(5), "hello");
    const int stored = platform::getLEInt32(e1, 167);
    EXPECT_EQ(data.size(), 5 + stored);
    // qUncompress expects the original length as four big-endian bytes before the zlib data;
    // 0x0BB8 is 3000.
    EXPECT_EQ(qUncompress(QByteArray("\0\0\x0b\xb8", 4) + data.mid(5)), src);
}

TEST(MediaStreamTest, IndexNameRule)
{
    EXPECT_EQ(IndexFileNameFor("Data.mss"), "Data.mxi");
    EXPECT_EQ(IndexFileNameFor("Data"), "Data.mxi");
    // Only dots in the last path part count: b.c stays whole, while Data.v1.mss loses everything
    // from its first dot.
    EXPECT_EQ(IndexFileNameFor("a/b.c/Data.v1.mss"), "a/b.c/Data.mxi");
    EXPECT_EQ(IndexFileNameFor("/x.y/Data"), "/x.y/Data.mxi");
    TMediaStream s;
    // A name of blanks falls back to the default file name.
    s.SetFileName("   ");
    EXPECT_EQ(s.FileName(), "MediaStream.mss");
}

TEST(MediaStreamTest, OpeningFailuresAndTheReadOnlyPromise)
{
    const QString dir = testsupport::NewTempFolder();
    {
        // Read-only: a missing pair stays missing.
        TMediaStream s;
        Recorder rec;
        rec.attach(s);
        s.SetReadOnly(true);
        s.SetFileName(dir + "/Missing.mss");
        s.Open();
        EXPECT_FALSE(s.Active());
        EXPECT_EQ(s.ErrorCode(), MediaError::Open);
        EXPECT_EQ(rec.errors, std::vector<int>{MediaError::Open});
        EXPECT_FALSE(QFile::exists(dir + "/Missing.mss"));
        EXPECT_FALSE(QFile::exists(dir + "/Missing.mxi"));
    }
    {
        // An existing data file without its index: nothing is created.
        testsupport::WriteFile(dir + "/Lone.mss", "abc");
        // The writable mode must not make the index either: an empty one beside existing data
        // would hide what the data file holds.
        for (bool readOnly : {false, true}) {
            TMediaStream s;
            s.SetReadOnly(readOnly);
            s.SetFileName(dir + "/Lone.mss");
            s.Open();
            EXPECT_FALSE(s.Active());
            EXPECT_EQ(s.ErrorCode(), MediaError::Open);
            EXPECT_FALSE(QFile::exists(dir + "/Lone.mxi"));
            EXPECT_EQ(testsupport::ReadFile(dir + "/Lone.mss"), "abc");
        }
    }
    {
        // A bad magic or a header cut short: inactive with 0xFFFF, files untouched.
        for (const QByteArray& index : {QByteArray("KERVO_MMX ") + QByteArray(24, '\0'), QByteArray("KERVO_MMS ")}) {
            testsupport::WriteFile(dir + "/Bad.mss", "xyz");
            testsupport::WriteFile(dir + "/Bad.mxi", index);
            TMediaStream s;
            Recorder rec;
            rec.attach(s);
            s.SetReadOnly(true);
            s.SetFileName(dir + "/Bad.mss");
            s.Open();
            EXPECT_FALSE(s.Active());
            EXPECT_EQ(s.ErrorCode(), MediaError::BadMagic);
            // A close is reported although no open was.
            EXPECT_EQ(rec.actions, std::vector<TMediaActions>{maClose});
            EXPECT_EQ(testsupport::ReadFile(dir + "/Bad.mxi"), index);
            // A store that failed to open counts as being at its end, so a loop that walks until
            // the end stops at once.
            EXPECT_TRUE(s.EndOfIndex());
            EXPECT_EQ(s.EntryIndex(), 0);
        }
    }
}

TEST(MediaStreamTest, ReadOnlyStoreAppendsNothingButEndsNormally)
{
    const QString dir = testsupport::NewTempFolder();
    PairBuilder b;
    b.file(1, "a.txt", "alpha");
    const QString mss = b.write(dir);
    const QByteArray data = testsupport::ReadFile(mss), index = testsupport::ReadFile(dir + "/Data.mxi");
    TMediaStream s;
    Recorder rec;
    rec.attach(s);
    s.SetReadOnly(true);
    s.SetFileName(mss);
    s.Open();
    QByteArray src("more");
    QBuffer in(&src);
    in.open(QIODevice::ReadOnly);
    s.AddStream(in, 0, "", 1, "b.txt");
    s.AddBuffer("x", 6, "", 1, 1, "c.txt");
    s.Close();
    // The calls still report their actions in the usual order, though the file comparisons below
    // show that nothing was written.
    EXPECT_EQ(rec.actions, (std::vector<TMediaActions>{maOpen, maCopyTo, maWrite, maClose}));
    EXPECT_EQ(testsupport::ReadFile(mss), data);
    EXPECT_EQ(testsupport::ReadFile(dir + "/Data.mxi"), index);
}

TEST(MediaStreamTest, WalkingAndReadingEntries)
{
    const QString dir = testsupport::NewTempFolder();
    PairBuilder b;
    b.folder(1, "bin");
    b.file(1, "a.txt", "alpha");
    b.file(2, "b.txt", QByteArray(100, 'b'), true);
    TMediaStream s;
    s.SetReadOnly(true);
    s.SetFileName(b.write(dir));
    s.Open();
    TStreamIndexEntry e;
    // False reads the current entry and stays on it; true reads it and then steps on.
    s.ReadEntry(false, e);
    EXPECT_EQ(e.EntryKind, 1);
    EXPECT_EQ(s.EntryIndex(), 0);
    s.ReadEntry(true, e);
    EXPECT_EQ(s.EntryIndex(), 1);
    QByteArray buf;
    // Offset 1 and length 3 of alpha give lph; reading data moves to the next entry as well.
    s.ReadData(buf, 1, 3);
    EXPECT_EQ(buf, "lph");
    EXPECT_EQ(s.EntryIndex(), 2);
    // With origin 2 the step counts from the end: three entries minus one is index 2. Origin 0,
    // used further down, counts from the start.
    s.SeekEntry(-1, 2);
    EXPECT_EQ(s.EntryIndex(), 2);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    // The last argument has no effect on the result here: the entry inflates to its own 100 bytes,
    // not to 12345.
    s.ExtractEntry(out, 0, 12345);
    EXPECT_EQ(out.data(), QByteArray(100, 'b'));
    EXPECT_TRUE(s.EndOfIndex());
    // At the end, reading gives a cleared entry and no error.
    s.ReadEntry(true, e);
    EXPECT_EQ(s.ErrorCode(), 0);
    // The variable still held the folder entry with kind 1, so the zero shows that it was cleared.
    EXPECT_EQ(e.EntryKind, 0);
    EXPECT_EQ(e.StoredSize, 0);
}

TEST(MediaStreamTest, GroupExtractionSkipsFoldersAndWindowsFilesAndRewinds)
{
    const QString dir = testsupport::NewTempFolder();
    PairBuilder b;
    b.folder(1, "prog");
    b.file(1, "a.txt", "alpha");
    b.file(2, "b.dat", mixedData(5000, 2), true);
    b.file(1, "empty.txt", "");
    b.file(1, "{WIN}\\system.ini", "win");
    b.file(2, "Őrző.txt", "ő");
    // Inflating through memory and through a temporary file must give the same tree.
    for (TMediaCompressTemp temp : {TMediaCompressTemp::mctMemory, TMediaCompressTemp::mctFile}) {
        // Neither level exists beforehand; the extraction has to create both.
        const QString out = testsupport::NewTempFolder() + "/deep/target";
        TMediaStream s;
        Recorder rec;
        rec.attach(s);
        s.SetDefaultTemporal(temp);
        s.SetReadOnly(true);
        s.SetFileName(b.write(dir));
        s.Open();
        // Group -1 takes the files of all groups.
        s.ExtractGroupFiles(out, -1);
        EXPECT_EQ(s.ErrorCode(), 0) << s.ErrorText().toStdString();
        // The position is back at the first entry, so another extraction could follow without a
        // seek.
        EXPECT_EQ(s.EntryIndex(), 0);
        EXPECT_TRUE(rec.errors.empty());
        // A {WIN} file is reported by name through OnSkipped and is no error.
        EXPECT_EQ(rec.skipped, QStringList{"{WIN}\\system.ini"});
        const auto files = snapshot(out);
        // No prog folder appears and a.txt is not placed below one: folder entries have no effect
        // in this call.
        EXPECT_EQ(files, (std::map<QString, QByteArray>{{"a.txt", "alpha"},
                                                        {"b.dat", mixedData(5000, 2)},
                                                        {"empty.txt", ""},
                                                        {"Őrző.txt", "ő"}}));
        // No temporary file of the file mode is left behind.
        EXPECT_TRUE(QDir(QDir::tempPath()).entryList({"MediaStreamZ*"}).isEmpty());
    }
}

TEST(MediaStreamTest, ExtractSelectedAsksForEveryEntry)
{
    const QString dir = testsupport::NewTempFolder();
    PairBuilder b;
    b.folder(1, "prog");
    b.file(1, "a.txt", "alpha");
    b.file(2, "b.txt", "beta");
    TMediaStream s;
    s.SetReadOnly(true);
    s.SetFileName(b.write(dir));
    s.Open();
    const QString out = testsupport::NewTempFolder();
    // With no OnExtractable handler nothing is chosen, so the output stays empty.
    s.ExtractSelected(out);
    EXPECT_TRUE(snapshot(out).empty());
    QStringList asked;
    // The handler is asked about folder entries too and answers through the bool reference.
    s.OnExtractable = [&](TMediaStream&, const TStreamIndexEntry& e, bool& x) {
        asked << e.EntryName();
        x = e.Group == 2;
    };
    // The handler may change the output name. The counter numbers the extracted files and not the
    // index entries: b.txt is the third entry but gets 1.
    s.OnExtract = [](TMediaStream&, QString& name, int counter) { name = QString::number(counter) + "-" + name; };
    s.ExtractSelected(out);
    EXPECT_EQ(asked, (QStringList{"prog", "a.txt", "b.txt"}));
    EXPECT_EQ(snapshot(out), (std::map<QString, QByteArray>{{"1-b.txt", "beta"}}));
}

TEST(MediaStreamTest, CompressedBufferThatIsNoZlibStreamFailsInflating)
{
    const QString dir = testsupport::NewTempFolder();
    TMediaStream s;
    s.SetFileName(dir + "/P.mss");
    s.Open();
    // AddBuffer stores the 15 bytes as given and only marks them as zlib, so the mismatch does not
    // show until extraction.
    s.AddBuffer("not zlib at all", EntryKindZlib, "", 15, 1, "x.txt");
    // Attached after the append, so it records only what the extraction reports.
    Recorder rec;
    rec.attach(s);
    s.SeekEntry(0, 0);
    s.ExtractGroupFiles(dir + "/out", 1);
    EXPECT_EQ(s.ErrorCode(), MediaError::Inflate);
    EXPECT_EQ(rec.errors, std::vector<int>{MediaError::Inflate});
    EXPECT_FALSE(QFile::exists(dir + "/out/x.txt"));
    // Hidden files are listed too, so a partial file under a temporary name would also fail the
    // test.
    EXPECT_TRUE(QDir(dir + "/out").entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST(MediaStreamTest, FullDiskWhileExtractingIsAnErrorNotSuccess)
{
    const QString dir = testsupport::NewTempFolder();
    PairBuilder b;
    b.file(1, "big.bin", mixedData(3 << 20, 3), true);
    b.file(1, "plain.bin", mixedData(3 << 20, 4));
    TMediaStream s;
    s.SetReadOnly(true);
    s.SetFileName(b.write(dir));
    s.Open();
    // Round 0 takes the compressed entry, round 1 the plain one. Each holds 3 MiB, three times the
    // limit given to the device, so both ways of copying meet the failure.
    for (int i = 0; i < 2; ++i) {
        testsupport::FailDevice dev(1 << 20);
        dev.open(QIODevice::WriteOnly);
        Recorder rec;
        rec.attach(s);
        s.SeekEntry(i, 0);
        s.ExtractEntry(dev, 0, -1);
        EXPECT_NE(s.ErrorCode(), 0);
        // One failure gives exactly one report, and maCopyFrom must not appear, since that would
        // announce a finished copy.
        EXPECT_EQ(rec.errors.size(), 1u);
        EXPECT_FALSE(std::count(rec.actions.begin(), rec.actions.end(), maCopyFrom));
    }
}

TEST(MediaStreamTest, FailedAppendLeavesTheIndexWithoutTheEntry)
{
    const QString dir = testsupport::NewTempFolder();
    TMediaStream s;
    s.SetFileName(dir + "/P.mss");
    s.Open();
    s.AddBuffer("abc", 0, "", 3, 1, "a");
    Recorder rec;
    rec.attach(s);
    s.AddBuffer("abc", 0, "", 10, 1, "b"); // more bytes than the buffer holds
    EXPECT_EQ(s.ErrorCode(), MediaError::Append);
    EXPECT_EQ(rec.errors, std::vector<int>{MediaError::Append});
    s.Close();
    // 34 bytes of header and one entry of 199: only the first append is in the index, and the data
    // file did not grow.
    EXPECT_EQ(testsupport::ReadFile(dir + "/P.mxi").size(), 34 + 199);
    EXPECT_EQ(testsupport::ReadFile(dir + "/P.mss"), "abc");
}

} // namespace
