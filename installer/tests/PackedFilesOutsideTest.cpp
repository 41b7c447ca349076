// The packed-file pair against a reader and packer that are not ours (a short
// Python script written from the format's tables), through installtool, and
// installtool's extraction under a full disk and a kill.

#include "installer/MediaStream.h"
#include "InstallerTestSupport.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>

using namespace installer;
using namespace installertest;

namespace
{

// One file entry for the pair. `compressed` picks the entry kind when the pair is packed, and
// `bytes` is what extraction has to give back either way.
struct Content
{
    QString name;
    int group;
    QByteArray bytes;
    bool compressed;
};

// Both directions of the test share this list, so the two packers get the same input. It covers an
// empty file both plain and compressed, accented names, and two groups, so that extracting by
// group has something to leave out.
const std::vector<Content>& contents()
{
    static const std::vector<Content> c{
        {"első.txt", 1, "Árvíztűrő tükörfúrógép\r\n", false},
        {"üres.dat", 1, "", false},
        {"üres-z.dat", 2, "", true},
        {"nagy.bin", 2, mixedData(900000, 5), true},
        {"kicsi.bin", 2, mixedData(77, 6), false},
    };
    return c;
}

TEST(PackedFilesOutsideTest, PythonPackedPairExtractsByteIdentically)
{
    const QString dir = testsupport::NewTempFolder();
    // The script takes its input as a JSON list that is put together by hand here. Names and paths
    // go in unescaped, so a quote or a backslash in either would break the JSON.
    QStringList spec;
    spec << QString("{\"kind\": 1, \"group\": 1, \"name\": \"mappa\"}");
    for (const Content& c : contents()) {
        const QString src = dir + "/src/" + c.name;
        testsupport::WriteFile(src, c.bytes);
        // The two-string `arg` at the end fills the name and the path in one pass, so a percent
        // sign in the name can't be taken for a placeholder.
        spec << QString("{\"kind\": %1, \"group\": %2, \"name\": \"%3\", \"src\": \"%4\"}")
                    .arg(c.compressed ? 6 : 0)
                    .arg(c.group)
                    .arg(c.name, src);
    }
    testsupport::WriteFile(dir + "/spec.json", ("[" + spec.join(",\n") + "]").toUtf8());
    ProcessResult r = runProcess("python3", {packedFilesScript(), "pack", dir + "/Csomag.mss", dir + "/spec.json"});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();

    r = runProcess(testsupport::ProgramPath("installtool"), {"list", dir + "/Csomag.mss"});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    const QStringList listed = r.outText().split('\n', Qt::SkipEmptyParts);
    // Six lines are the group entry plus the five files of `contents()`.
    ASSERT_EQ(listed.size(), 6);
    EXPECT_EQ(listed[0], "1\t1\t0\t0\tmappa");
    // The text has 24 characters counting the CR and LF, and 9 of them are accented letters of two
    // bytes in UTF-8, so 24 + 9 = 33. The entry is not compressed, hence the same size twice.
    EXPECT_TRUE(listed[1].endsWith("\t33\t33\telső.txt")) << listed[1].toStdString();

    // Group -1 stands for every group. Each run gets its own output folder, so the files of one
    // can't hide a gap in another.
    for (int group : {-1, 1, 2}) {
        const QString out = dir + "/out" + QString::number(group);
        r = runProcess(testsupport::ProgramPath("installtool"), {"extract", dir + "/Csomag.mss", QString::number(group), out});
        ASSERT_EQ(r.exitCode, 0) << r.err.constData();
        std::map<QString, QByteArray> expected;
        for (const Content& c : contents())
            if (group == -1 || c.group == group) expected[c.name] = c.bytes;
        // The maps must match exactly, so a file of another group fails the test as well as a
        // missing one. `mappa` is not expected: the group entry must leave nothing on disk.
        EXPECT_EQ(snapshot(out), expected) << group;
    }
}

TEST(PackedFilesOutsideTest, OurPairIsReadByThePythonReader)
{
    const QString dir = testsupport::NewTempFolder();
    {
        // The block ends the life of the stream before another program opens the pair.
        TMediaStream s;
        s.SetFileName(dir + "/Sajat.mss");
        s.Open();
        ASSERT_TRUE(s.Active());
        s.AddBuffer(QByteArray(), EntryKindGroup, "", 0, 1, "mappa");
        for (const Content& c : contents()) {
            // `QBuffer` needs a byte array it may change, and `contents()` is const, so it gets a
            // copy.
            QByteArray bytes = c.bytes;
            QBuffer in(&bytes);
            in.open(QIODevice::ReadOnly);
            s.AddStream(in, c.compressed ? EntryKindZlib : 0, "t", c.group, c.name);
            ASSERT_EQ(s.ErrorCode(), 0);
        }
        // Set after the loop, so it touches just the next entry: one marked as zlib but written at
        // level none. A reader has to cope with that combination too.
        s.SetDefaultCompression(TCompressionLevel::clNone);
        QByteArray big = mixedData(100000, 9);
        QBuffer in(&big);
        in.open(QIODevice::ReadOnly);
        s.AddStream(in, EntryKindZlib, "t", 3, "tárolt-z.bin");
    }
    ProcessResult r = runProcess("python3", {packedFilesScript(), "list", dir + "/Sajat.mss"});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    const ProcessResult ours = runProcess(testsupport::ProgramPath("installtool"), {"list", dir + "/Sajat.mss"});
    // The script's listing and that of installtool must agree byte for byte. Seven lines are the
    // group entry, the five shared files and the one added last.
    EXPECT_EQ(r.out, ours.out);
    EXPECT_EQ(r.outText().split('\n', Qt::SkipEmptyParts).size(), 7);
    r = runProcess("python3", {packedFilesScript(), "extract", dir + "/Sajat.mss", "-1", dir + "/out"});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    std::map<QString, QByteArray> expected;
    for (const Content& c : contents())
        expected[c.name] = c.bytes;
    expected["tárolt-z.bin"] = mixedData(100000, 9);
    EXPECT_EQ(snapshot(dir + "/out"), expected);
}

// A big group for the disk-full and kill checks.
QString bigPair(const QString& dir, int files, qsizetype size, qsizetype firstSize = -1)
{
    // File number i is filled from seed 100 + i, so a test can rebuild the expected bytes from the
    // name alone. A negative `firstSize` gives the first file the common size, while 0 would make
    // it empty.
    PairBuilder b;
    for (int i = 0; i < files; ++i)
        b.file(1, QString("f%1.bin").arg(i), mixedData(i == 0 && firstSize >= 0 ? firstSize : size, 100 + i),
               i % 2 == 0);
    return b.write(dir);
}

TEST(PackedFilesOutsideTest, FullDiskLeavesNoPartialFileAndFails)
{
    const QString dir = testsupport::NewTempFolder();
    // The limit below is 5120 KiB per file, so the first file of 1 MiB fits and the second of 6
    // MiB runs into it. The shell ignores XFSZ, and an ignored signal stays ignored across exec,
    // so the write returns an error instead of ending the process.
    const QString mss = bigPair(dir, 3, 6 << 20, 1 << 20);
    const QString out = dir + "/out";
    // Writes past 5 MB in one file fail with EFBIG, as on a full disk.
    const ProcessResult r = runProcess(
        "bash", {"-c", "trap '' XFSZ; ulimit -f 5120; exec \"$0\" extract \"$1\" -1 \"$2\"", testsupport::ProgramPath("installtool"), mss, out});
    EXPECT_EQ(r.exitCode, 1) << r.out.constData() << r.err.constData();
    const auto files = snapshot(out);
    // Only the file finished before the failure may remain: nothing of `f1.bin` under any name,
    // and no `f2.bin`.
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files.begin()->first, "f0.bin");
    EXPECT_EQ(files.begin()->second, mixedData(1 << 20, 100));
}

TEST(PackedFilesOutsideTest, KillLeavesOnlyWholeFilesUnderTheirNames)
{
    const QString dir = testsupport::NewTempFolder();
    const QString mss = bigPair(dir, 16, 2 << 20);
    const QString out = dir + "/out";
    // Two delays try to hit different points of the extraction. The check holds wherever the kill
    // lands, even before the first file or after the last.
    for (int delayMs : {30, 120}) {
        QDir(out).removeRecursively();
        QProcess p;
        p.start(testsupport::ProgramPath("installtool"), {"extract", mss, "-1", out});
        ASSERT_TRUE(p.waitForStarted());
        QThread::msleep(delayMs);
        ::kill(static_cast<pid_t>(p.processId()), SIGKILL);
        // The process must be gone before the snapshot, or files could still change while they are
        // read.
        p.waitForFinished();
        for (const auto& [name, bytes] : snapshot(out)) {
            bool ok = false;
            // For `f12.bin` the dot is at 3, so two characters from position 1 give 12, and the
            // content comes from seed 112.
            const int i = name.mid(1, name.indexOf('.') - 1).toInt(&ok);
            if (!ok || !name.endsWith(".bin")) continue; // a temporary name
            EXPECT_EQ(bytes, mixedData(2 << 20, 100 + i)) << name.toStdString();
        }
    }
}

} // namespace
