// The archive against readers and inputs that are not its own: the Python
// reader, the amstool command line, and thousands of damaged archives.

#include "maintenance/AdvancedMediaStream.h"
#include "platform/Exceptions.h"
#include "platform/ZlibStream.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/TestFiles.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sys/stat.h>

using namespace maintenance;

namespace
{

QByteArray mixedData(qsizetype size, quint32 seed)
{
    return testsupport::MixedData(size, seed);
}

// The defaults describe a process that gave no result. An exitCode of -1 is also what a run killed
// by a signal reports, which the file size limit test below relies on.
struct ProcessResult
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Standard output and standard error stay separate, so a test can compare a listing byte for byte
// while a warning goes to the other stream.
ProcessResult run(const QString& program, const QStringList& args)
{
    const testsupport::TProgramRun r = testsupport::RunProgram(program, args);
    return {r.ExitCode, r.Out, r.Err};
}

QString amstool()
{
    return testsupport::ProgramPath(QStringLiteral("amstool"));
}

// The script is taken from the source tree rather than the build folder. TALVEX_SOURCE_DIR must
// expand to a string literal, because it is joined to the path at compile time.
QString pythonReader()
{
    return QStringLiteral(TALVEX_SOURCE_DIR "/maintenance/tests/ams_reader.py");
}

// Renders the directory as one line per entry with eight tab-separated fields. PythonReaderAgrees
// compares this text with the whole output of the reader's list command, so field order,
// separators and the final newline must change in both places together.
QString listing(const TAdvancedMediaStream& ams)
{
    QString text;
    for (int i = 0; i < ams.EntryCount(); ++i) {
        TAMSEntry e;
        ams.GetEntry(i, e);
        // The name is filled in last on purpose: each arg call replaces the lowest remaining
        // marker, so a name that itself contained "%3" would be altered by any arg call that
        // followed it.
        text += QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6\t%7\t%8\n")
                    .arg(e.Kind)
                    .arg(e.FolderId)
                    .arg(e.StoredSize)
                    .arg(e.OriginalSize)
                    .arg(e.PartNo)
                    .arg(e.Volume)
                    .arg(e.Continued ? 1 : 0)
                    .arg(e.Name());
    }
    return text;
}

// A writer's archive with every kind of record: folders, values, small and
// large zlib files, long and accented names, an entry split across volumes.
QString writeSample(const QString& dir, int volumeSize)
{
    const QString path = dir + "/Minta.ams";
    TAdvancedMediaStream ams;
    ams.SetFileName(path);
    // The tests pass 0 or 65536. With 65536 the sample must spread over more than two volumes,
    // which PythonReaderAgrees and SurvivesDamagedArchives assert before relying on it.
    ams.SetVolumeSize(volumeSize);
    ams.SetHeaderMegjegyzes(QStringLiteral("minta mentés"));
    ams.HeaderStream()->write("<?xml version=\"1.0\"?><TalvexInfo Tipus=\"1\"/>");
    ams.Open();
    ams.AddFolder(0, QStringLiteral("Cégek"), QString(), 5);
    ams.AddValue(QStringLiteral("12"), QStringLiteral("CegSzam"), QStringLiteral("VALUE"), 5);
    // The sources are 1000, 71000, 141000 and 211000 bytes long, so the later ones are larger than
    // a 65536-byte volume before compression. The third one, i == 2, carries the long accented
    // name.
    for (int i = 0; i < 4; ++i) {
        QByteArray data = mixedData(1000 + i * 70000, quint32(i + 1));
        QBuffer src(&data);
        src.open(QIODevice::ReadOnly);
        const QString name = i == 2 ? QStringLiteral("egy nagyon hosszú állománynév, ami harminc karakternél "
                                                     "hosszabb %1.fdb")
                                          .arg(i)
                                    : QStringLiteral("ceg%1.bak").arg(i);
        ams.AddStream(&src, 3, name, i == 2 ? QStringLiteral(".fdb") : QStringLiteral(".bak"), 5);
    }
    // A source of no bytes still has to become an entry of its own. It is the fifth file entry
    // that PythonReaderAgrees counts.
    QByteArray empty;
    QBuffer emptySrc(&empty);
    emptySrc.open(QIODevice::ReadOnly);
    ams.AddStream(&emptySrc, 3, QStringLiteral("üres.txt"), QStringLiteral(".txt"), 6);
    ams.Close();
    return path;
}

} // namespace

// Checks the writer against an independent implementation: the directory listing first, then the
// contents of each file entry. It runs once with volume size 0 and once with the sample split,
// because split entries take a different path through both readers.
TEST(AdvancedMediaStreamOutside, PythonReaderAgrees)
{
    for (int volumeSize : {0, 65536}) {
        const QString dir = testsupport::NewTempFolder();
        const QString path = writeSample(dir, volumeSize);
        TAdvancedMediaStream ams;
        ams.SetOpenMode(QIODevice::ReadOnly);
        ams.SetCopyFilesToTemp(false);
        ams.SetFileName(path);
        ams.Open();
        ASSERT_TRUE(ams.Active()) << ams.errorMessage().toStdString();
        if (volumeSize > 0) {
            ASSERT_GT(ams.Header().VolumeCount, 2);
        }

        const ProcessResult list =
            run(QStringLiteral("python3"), {pythonReader(), QStringLiteral("list"), path});
        ASSERT_EQ(list.exitCode, 0) << list.err.toStdString();
        // The reader's output is decoded as UTF-8 because the sample contains accented names. The
        // comparison covers the whole text, so a missing or extra entry fails it as well as a
        // differing field.
        EXPECT_EQ(QString::fromUtf8(list.out), listing(ams));

        const QString out = dir + "/py";
        QDir().mkpath(out);
        const ProcessResult extract =
            run(QStringLiteral("python3"), {pythonReader(), QStringLiteral("extract"), path, out});
        ASSERT_EQ(extract.exitCode, 0) << extract.err.toStdString();
        int compared = 0;
        for (int i = 0; i < ams.EntryCount(); ++i) {
            TAMSEntry e;
            ams.GetEntry(i, e);
            // Folders and values have no file contents to compare. A split file has one directory
            // entry per part, and extracting the first part returns the complete data, so later
            // parts are skipped to avoid counting the file again.
            if (e.Kind != 3 || e.PartNo > 1) continue;
            QByteArray ours;
            QBuffer buf(&ours);
            buf.open(QIODevice::WriteOnly);
            ams.ExtractToStream(&buf, i);
            ASSERT_EQ(ams.AMSErrorCode(), 0);
            // The reader names its output files after the directory index, so entry 2 is expected
            // in 2.bin. Both readers must therefore number entries alike, including the folders,
            // values and later parts that this loop skips.
            EXPECT_EQ(testsupport::ReadFile(QStringLiteral("%1/%2.bin").arg(out).arg(i)), ours) << i;
            ++compared;
        }
        // Four generated files and the empty one. The number is the same for both volume sizes
        // because a split file is counted only at its first part; it also stops the loop from
        // passing without having compared anything.
        EXPECT_EQ(compared, 5);
    }
}

// Takes one archive through create, header, list and extract as a user would, then checks the
// failure exits. The output formats are compared literally, so a change to the tool's text output
// shows up here.
TEST(AdvancedMediaStreamOutside, AmstoolCommands)
{
    const QString dir = testsupport::NewTempFolder();
    // Three million bytes against a volume size of one million, so that this file is split and the
    // listing and extraction below have to deal with several parts.
    const QByteArray big = mixedData(3000000, 77);
    testsupport::WriteFile(dir + "/adat.fdb", big);
    // This text is 13 bytes long, which is the ExtraHeaderSize expected from the header command
    // further down.
    testsupport::WriteFile(dir + "/info.xml", "<TalvexInfo/>");
    testsupport::WriteFile(dir + "/readme", "hello");
    const QString archive = dir + "/out.ams";

    ProcessResult r =
        run(amstool(), {"create", archive, "--volume-size", "1000000", "--comment", "próba", "--header-file",
                        dir + "/info.xml", dir + "/adat.fdb", dir + "/readme"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();

    r = run(amstool(), {"header", archive});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Each line has the form key=value. Only the part before the first equals sign goes into
    // names, and the list comparison fixes the order of the keys as well as their presence.
    const QStringList lines = QString::fromUtf8(r.out).split('\n', Qt::SkipEmptyParts);
    QStringList names;
    for (const QString& line : lines)
        names << line.section('=', 0, 0);
    EXPECT_EQ(names,
              (QStringList{"Magic", "Version", "HeaderFlag", "CreatedAt", "UpdatedAt", "VolumeFileSize",
                           "VolumeCount", "VolumeIndex", "Comment", "ExtraHeaderSize", "TotalSize"}));
    EXPECT_TRUE(lines.contains("Magic=5DAA414D53000000"));
    EXPECT_TRUE(lines.contains("Version=3.2.1.1"));
    EXPECT_TRUE(lines.contains(QStringLiteral("Comment=próba")));
    EXPECT_TRUE(lines.contains("ExtraHeaderSize=13"));
    // The pattern matches the first file out.ams together with its numbered volumes. VolumeCount
    // must therefore include the first file, and TotalSize must be the sum of all of these files
    // on disk.
    const QStringList volumes = QDir(dir).entryList({"out.*"}, QDir::Files);
    EXPECT_TRUE(lines.contains(QStringLiteral("VolumeCount=%1").arg(volumes.size())));
    qint64 total = 0;
    for (const QString& v : volumes)
        total += QFileInfo(dir + "/" + v).size();
    EXPECT_TRUE(lines.contains(QStringLiteral("TotalSize=%1").arg(total)));

    r = run(amstool(), {"list", archive});
    ASSERT_EQ(r.exitCode, 0);
    const QStringList rows = QString::fromUtf8(r.out).split('\n', Qt::SkipEmptyParts);
    // At least two rows for the parts of adat.fdb and one for readme.
    ASSERT_GE(rows.size(), 3);
    EXPECT_TRUE(rows.first().startsWith("3\t0\t"));
    // The last columns are part number, volume, continued flag and name: part 1, in volume 1,
    // continued in a later volume. The readme row below ends with a flag of 0 because nothing
    // follows it.
    EXPECT_TRUE(rows.first().endsWith("\t1\t1\t1\tadat.fdb"));
    EXPECT_TRUE(rows.last().endsWith("\t0\treadme"));

    QDir().mkpath(dir + "/back");
    // The name is given in capitals although the entry was stored in lower case, so the lookup
    // must ignore case. The contents must come back whole from all the volumes.
    r = run(amstool(), {"extract", archive, "ADAT.FDB", dir + "/back/adat.fdb"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(testsupport::ReadFile(dir + "/back/adat.fdb"), big);

    // Failures give the archive's code and a message.
    struct Case
    {
        QStringList args;
        int exitCode;
    };
    testsupport::WriteFile(dir + "/not.ams", QByteArray(200, 'x'));
    // Three different stages fail here: the archive does not exist, the file exists but is 200
    // bytes of text, and the archive opens but holds no entry of the requested name.
    for (const Case& c : {Case{{"list", dir + "/missing.ams"}, 2}, Case{{"header", dir + "/not.ams"}, 8},
                          Case{{"extract", archive, "nincs", dir + "/x"}, 1}}) {
        r = run(amstool(), c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args.join(' ').toStdString();
        EXPECT_FALSE(r.err.isEmpty());
    }
    // Opening for a listing must not create the archive it was asked to read.
    EXPECT_FALSE(QFile::exists(dir + "/missing.ams"));

    // A listing that cannot be written out is not a success.
    for (const char* command : {"list", "header"}) {
        // QProcess is used directly because run captures standard output, while here it has to go
        // to /dev/full, a device on which every write fails for lack of space. Such an error may
        // appear only when buffered output is flushed.
        QProcess p;
        p.setStandardOutputFile("/dev/full");
        p.start(amstool(), {command, archive});
        ASSERT_TRUE(p.waitForFinished(60000));
        // Without this check a crash could be mistaken for an orderly failure, since the exit code
        // means something only after a normal exit.
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 74) << command;
    }
}

namespace
{

// Applies one random piece of damage in place. Calls can be stacked on the same data, so each has
// to cope with what the previous one left, including nothing at all.
void mutate(QByteArray& data, QRandomGenerator& gen)
{
    static const int32_t interesting[] = {
        0, 1, -1, -2, 90, 101, 191, 255, 0x7FFFFFFF, int32_t(0x80000000), 65535, 1 << 20};
    // Six equally likely draws, two of which share the 32-bit case, so about a third of the calls
    // overwrite a 32-bit value.
    const int kind = int(gen.bounded(6));
    // An earlier truncation can leave no bytes. The cases below draw positions from the size of
    // the data and index into it, so they need at least one byte.
    if (data.isEmpty()) return;
    switch (kind) {
    case 0: // flip some bits
        // One to eight flips. Two of them may land on the same bit and cancel out, so a call does
        // not guarantee that the data changed.
        for (int i = int(gen.bounded(8)) + 1; i > 0; --i)
            data[gen.bounded(int(data.size()))] ^= char(1 << gen.bounded(8));
        break;
    case 1:
    case 2: { // a 32-bit field in a header or record gets a telling value
        // Half of these hit the header, the block and the first records.
        const int span = int(std::max<qsizetype>(data.size() - 4, 1));
        // The offset is normally drawn so that four bytes fit behind it. For data shorter than
        // that, span is 1 and the offset 0, and the bound in the loop below keeps the write
        // inside: three bytes of data get three bytes written.
        const int at = int(gen.bounded(gen.bounded(2) == 0 ? std::min(span, 600) : span));
        int32_t v = interesting[gen.bounded(int(std::size(interesting)))];
        // In one case out of three the value lies close to the real file size, from 200 below to
        // 199 above. For 65536 bytes that is 65336 to 65735, the region where a bounds check that
        // is slightly off would show.
        if (gen.bounded(3) == 0) v = int32_t(data.size()) + int32_t(gen.bounded(400)) - 200;
        // Written byte by byte, lowest first, so the result depends neither on alignment nor on
        // the byte order of the machine: 65535 becomes FF FF 00 00.
        for (int i = 0; i < 4 && at + i < data.size(); ++i)
            data[at + i] = char((uint32_t(v) >> (8 * i)) & 0xFF);
        break;
    }
    case 3: // cut short
        // Keeps between 0 and size - 1 bytes, so at least one byte is always lost and the data may
        // end up empty.
        data.truncate(gen.bounded(int(data.size())));
        break;
    case 4: // a 16-bit counter (volumes, part numbers)
    {
        // The low byte is random and the high byte is 0xFF in one case out of three, otherwise 0.
        // The counter thus becomes either small, 0 to 255, or very large, 0xFF00 to 0xFFFF. At the
        // last position only the low byte is written.
        const int at = int(gen.bounded(int(data.size())));
        data[at] = char(gen.bounded(256));
        if (at + 1 < data.size()) data[at + 1] = char(gen.bounded(3) == 0 ? 0xFF : 0);
        break;
    }
    default: // random garbage appended or inserted
        data.insert(gen.bounded(int(data.size())), QByteArray(int(gen.bounded(300)), char(gen.bounded(256))));
        break;
    }
}

} // namespace

// Each round damages one volume, opens the archive, extracts and looks up whatever entries it
// offers, and then puts the volume back. Damage may be refused with a known error code, but it
// must not crash, hang or pass off incomplete data as good.
TEST(AdvancedMediaStreamOutside, SurvivesDamagedArchives)
{
    const QString base = testsupport::NewTempFolder();
    const QString path = writeSample(base, 65536);
    QStringList names = QDir(base).entryList({"Minta.*"}, QDir::Files, QDir::Name);
    ASSERT_GT(names.size(), 2);
    std::vector<QByteArray> originals;
    for (const QString& n : names)
        originals.push_back(testsupport::ReadFile(base + "/" + n));

    const QString work = testsupport::NewTempFolder();
    // The fixed seed repeats the same sequence of random numbers on every run, so the round number
    // in a failure message helps to find the damage again.
    QRandomGenerator gen(20240611);
    // One object serves all rounds, so anything a failed open leaves behind would disturb the
    // rounds after it.
    TAdvancedMediaStream ams;
    ams.SetOpenMode(QIODevice::ReadOnly);
    ams.SetCreateIfMissing(false);
    ams.SetCopyFilesToTemp(false);
    // The only error codes a damaged archive may produce, 0 being success. A code outside this
    // list fails the test even when nothing crashed.
    const std::vector<int> allowed{0, -1, -2, -4, -8, -9};
    int opened = 0;
    int extracted = 0;
    qint64 slowest = 0;
    // Bounded in rounds and in time, so the whole test run stays short on a
    // small machine; the sanitizers make each round several times slower.
    const int rounds = testsupport::kSanitizedBuild ? 600 : 3000;
    QElapsedTimer budget;
    budget.start();
    int round = 0;
    // The first 100 rounds run however long they take; after that the loop stops at 45 seconds or
    // at the planned number. The ratios at the end therefore use round, the number actually done,
    // and not rounds.
    for (; round < rounds && (round < 100 || budget.elapsed() < 45000); ++round) {
        // Most damage goes to the first file, where the header and block are.
        const size_t victim = gen.bounded(3) == 0 ? size_t(gen.bounded(int(originals.size()))) : 0;
        QByteArray damaged = originals[victim];
        // One to three pieces of damage are stacked on a fresh copy, so originals itself stays
        // intact for the restore at the end of the round.
        for (int m = int(gen.bounded(3)) + 1; m > 0; --m)
            mutate(damaged, gen);
        // The full set of volumes is written only once. Later rounds depend on the restore at the
        // end of the loop body, which makes the work folder equal to the originals again before
        // the next victim is chosen.
        if (round == 0) {
            for (size_t i = 0; i < originals.size(); ++i)
                testsupport::WriteFile(work + "/" + names[int(i)], originals[i]);
        }
        testsupport::WriteFile(work + "/" + names[int(victim)], damaged);

        QElapsedTimer timer;
        timer.start();
        ams.SetFileName(work + "/Minta.ams");
        ams.Open();
        ASSERT_NE(std::find(allowed.begin(), allowed.end(), ams.AMSErrorCode()), allowed.end())
            << "round " << round << " code " << ams.AMSErrorCode();
        if (ams.Active()) {
            // A damaged directory opens too, with the entries before the
            // damage; the balance below counts the sound opens.
            if (!ams.DirectoryDamaged()) ++opened;
            // Every entry is extracted, not only files, because damage can turn the kind of an
            // entry into anything.
            for (int i = 0; i < ams.EntryCount(); ++i) {
                QByteArray out;
                QBuffer buf(&out);
                buf.open(QIODevice::WriteOnly);
                ams.ExtractToStream(&buf, i);
                ASSERT_NE(std::find(allowed.begin(), allowed.end(), ams.AMSErrorCode()), allowed.end());
                TAMSEntry e;
                ams.GetEntry(i, e);
                if (ams.AMSErrorCode() == 0) {
                    ++extracted;
                    // Success must mean complete output. For a file entry the first part's
                    // OriginalSize is the size of the whole file, so a shorter result reported
                    // with code 0 would be silent data loss. Later parts are left out of this
                    // check.
                    if (e.Kind == 3 && e.PartNo <= 1) {
                        EXPECT_EQ(out.size(), e.OriginalSize);
                    }
                }
                // The result does not matter. The call is made to run the search with values read
                // from a possibly damaged record.
                ams.FindEntry(e.Kind, e.Name(), e.Tag, e.FolderId);
            }
            ams.Close();
        }
        // The header reader of update packages reads a prefix from memory.
        QBuffer prefix;
        prefix.setData((victim == 0 ? damaged : originals[0]).left(1024));
        ams.SetSourceStream(&prefix);
        ams.OpenFirstVolume(false);
        ASSERT_NE(std::find(allowed.begin(), allowed.end(), ams.AMSErrorCode()), allowed.end());
        ams.Close();
        // The stream object outlives prefix, which is destroyed at the end of this round, so the
        // pointer has to be cleared before then.
        ams.SetSourceStream(nullptr);
        testsupport::WriteFile(work + "/" + names[int(victim)], originals[victim]);
        slowest = std::max(slowest, timer.elapsed());
        // A damaged count or size must not send the reader into a very long loop. The limit covers
        // a whole round: opening, all extractions, the prefix read and the restore.
        ASSERT_LT(timer.elapsed(), 5000) << "round " << round;
    }
    // The damage must not be so heavy that nothing opens, nor so light that nothing fails.
    EXPECT_GT(opened * 10, round);
    EXPECT_LT(opened, round);
    // Counts entries rather than rounds, so one good open can contribute several. For 3000 rounds
    // more than 1000 entries must have been extracted without an error.
    EXPECT_GT(extracted * 3, round);
    RecordProperty("slowest_ms", int(slowest));
    std::printf("rounds %d, opened %d, extracted %d, slowest %lld ms\n", round, opened, extracted,
                static_cast<long long>(slowest));
}

// A backup whose last directory record is cut: amstool lists the entries
// before it as the Python reader does, extracts them byte for byte, and
// reports the damage.
TEST(AdvancedMediaStreamOutside, AmstoolKeepsWhatComesBeforeADamagedRecord)
{
    const QString dir = testsupport::NewTempFolder();
    const QStringList names{"a.fdb", "b.fdb", "c.fdb"};
    for (int i = 0; i < names.size(); ++i)
        testsupport::WriteFile(dir + "/" + names[i], mixedData(20000 + 15000 * i, quint32(i + 10)));
    const QString archive = dir + "/mentes.ams";
    ProcessResult r = run(amstool(), {"create", archive, dir + "/a.fdb", dir + "/b.fdb", dir + "/c.fdb"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    qint64 lastRecord = 0;
    {
        TAdvancedMediaStream ams;
        ams.SetOpenMode(QIODevice::ReadOnly);
        ams.SetFileName(archive);
        ams.Open();
        ASSERT_EQ(ams.EntryCount(), 3);
        TAMSEntry e;
        ams.GetEntry(2, e);
        // A record lies directly in front of its data, so going back by one record size from the
        // data of the third entry gives the offset where that record starts. The surrounding block
        // destroys the reader before the file is rewritten.
        lastRecord = e.DataOffset - AMSRecordSize;
    }
    // Leaves the first two entries whole and only 45 bytes of the third record, with none of its
    // data.
    testsupport::WriteFile(archive, testsupport::ReadFile(archive).left(lastRecord + 45));

    r = run(amstool(), {"list", archive});
    // The exit code reports the damage even though the sound rows are printed, so a script cannot
    // take the shortened listing for a complete one.
    EXPECT_EQ(r.exitCode, 9);
    EXPECT_TRUE(r.err.contains("damaged")) << r.err.toStdString();
    const ProcessResult python = run(QStringLiteral("python3"), {pythonReader(), QStringLiteral("list"), archive});
    ASSERT_EQ(python.exitCode, 0) << python.err.toStdString();
    EXPECT_EQ(r.out, python.out);
    const QStringList rows = QString::fromUtf8(r.out).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_TRUE(rows[0].endsWith("\ta.fdb"));
    EXPECT_TRUE(rows[1].endsWith("\tb.fdb"));

    QDir().mkpath(dir + "/back");
    // An entry in front of the damage extracts with exit code 0, because its data is complete,
    // while the message still warns about the archive.
    for (const QString& name : names.mid(0, 2)) {
        r = run(amstool(), {"extract", archive, name, dir + "/back/" + name});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("damaged")) << r.err.toStdString();
        EXPECT_EQ(testsupport::ReadFile(dir + "/back/" + name), testsupport::ReadFile(dir + "/" + name)) << name.toStdString();
    }
    // The cut entry fails with the damage code, not as an unknown name, and no empty or partial
    // target file may be left behind.
    r = run(amstool(), {"extract", archive, "c.fdb", dir + "/back/c.fdb"});
    EXPECT_EQ(r.exitCode, 9);
    EXPECT_FALSE(QFile::exists(dir + "/back/c.fdb"));
}

// amstool create builds the new archive under a temporary name: a write that
// fails (a file size limit gives EFBIG, or kills the process as an outage
// would) leaves the older archive of the name whole.
TEST(AdvancedMediaStreamOutside, AmstoolCreateKeepsTheOlderArchiveUntilTheNewOneIsWhole)
{
    const QString dir = testsupport::NewTempFolder();
    const QString archive = dir + "/out.ams";
    testsupport::WriteFile(dir + "/old.bin", mixedData(50000, 3));
    ProcessResult r = run(amstool(), {"create", archive, "--volume-size", "20000", dir + "/old.bin"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QByteArray big(400000, Qt::Uninitialized);
    // Random bytes hardly compress, so the new archive is sure to exceed the 100 KiB limit. The
    // range is filled in 32-bit words, 100000 for 400000 bytes, so the size must stay a multiple
    // of four or the tail would remain uninitialized.
    QRandomGenerator(9).fillRange(reinterpret_cast<quint32*>(big.data()), big.size() / 4);
    testsupport::WriteFile(dir + "/big.bin", big);
    // Hidden files are included so that a leftover temporary file is noticed whatever its name.
    // Comparing two snapshots compares both the set of names and the contents.
    const auto snapshot = [&] {
        std::map<QString, QByteArray> files;
        for (const QString& name : QDir(dir).entryList(QDir::Files | QDir::Hidden))
            files[name] = testsupport::ReadFile(dir + "/" + name);
        return files;
    };
    const auto before = snapshot();
    ASSERT_EQ(before.count("out.001"), 1u) << "the older archive is split";

    // An ignored signal stays ignored across exec, so with the trap the write returns an error
    // that the tool can handle. Without it the signal ends the process in the middle of writing.
    for (const bool ignoreSignal : {true, false}) {
        SCOPED_TRACE(ignoreSignal ? "write fails" : "process killed");
        // A limit of 100 KiB on any file the tool writes; the older archive is only read.
        const QString script = QStringLiteral("%1ulimit -c 0; ulimit -f 100; exec \"$0\" \"$@\"")
                                   .arg(ignoreSignal ? QStringLiteral("trap '' XFSZ; ") : QString());
        // Bash takes the first argument after the script as $0 and the rest as "$@", so exec
        // replaces the shell with the tool and its arguments. The result then belongs to the tool
        // itself and not to a shell around it.
        r = run(QStringLiteral("bash"), {"-c", script, amstool(), "create", archive, dir + "/big.bin"});
        if (ignoreSignal) {
            EXPECT_EQ(r.exitCode, 10) << r.err.toStdString();
            EXPECT_FALSE(r.err.isEmpty());
            EXPECT_EQ(snapshot(), before) << "nothing left under a temporary name";
        } else {
            // A killed process cannot tidy up, so extra files are tolerated here and only the
            // older archive's files and the inputs are compared.
            EXPECT_EQ(r.exitCode, -1) << "killed by the signal";
            for (const auto& [name, bytes] : before)
                EXPECT_EQ(testsupport::ReadFile(dir + "/" + name), bytes) << name.toStdString();
        }
        r = run(amstool(), {"list", archive});
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_TRUE(r.out.contains("\told.bin\n"));
    }

    // The same command without the limit. The new archive is not split, so the numbered volumes of
    // the older one must disappear, or they would remain beside an archive they do not belong to.
    r = run(amstool(), {"create", archive, dir + "/big.bin"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(QDir(dir).entryList({"out.*"}, QDir::Files), QStringList{"out.ams"}) << "older volumes removed";
    r = run(amstool(), {"extract", archive, "big.bin", dir + "/back.bin"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(testsupport::ReadFile(dir + "/back.bin"), big);
}

// What amstool must never do: replace a file that is not an archive, touch an
// older archive before every input was checked, write into a device, a pipe or
// a folder, make folders nobody named, or print a name that drives the terminal.
TEST(AdvancedMediaStreamOutside, AmstoolNeverDestroysWhatItWasNotAskedToReplace)
{
    const QString dir = testsupport::NewTempFolder();
    const QByteArray text = "fontos adatok\n";
    testsupport::WriteFile(dir + "/data.txt", text);
    const QString archive = dir + "/backup.ams";
    ASSERT_EQ(run(amstool(), {"create", archive, dir + "/data.txt"}).exitCode, 0);
    const QByteArray archiveBytes = testsupport::ReadFile(archive);

    struct Case
    {
        QStringList args;
        const char* message;
    };
    const std::vector<Case> creates = {
        {{"create", dir + "/data.txt", archive}, "is not an archive"}, // the arguments swapped
        {{"create", archive, dir + "/missing.txt"}, "No such file or directory"},
        {{"create", archive, dir}, "is a folder"},
        {{"create", archive, "--header-file", dir + "/missing.xml", dir + "/data.txt"}, "missing.xml"},
        {{"create", archive, archive}, "both the archive and an input"},
    };
    // Every refusal must leave the folder exactly as it was: both files with their old bytes, and
    // no additional file, hidden ones included.
    for (const Case& c : creates) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const ProcessResult r = run(amstool(), c.args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
        EXPECT_EQ(testsupport::ReadFile(dir + "/data.txt"), text);
        EXPECT_EQ(testsupport::ReadFile(archive), archiveBytes);
        EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden), (QStringList{"backup.ams", "data.txt"}));
    }

    // Extraction targets: only a regular file, in a folder that exists.
    const QString fifo = dir + "/pipe";
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QDir().mkpath(dir + "/afolder");
    // The pipe has no reader, so opening it for writing in the usual way would block. The tool has
    // to look at the type of the target before it opens it.
    const std::vector<Case> extracts = {
        {{"extract", archive, "data.txt", fifo}, "not a regular file"},
        {{"extract", archive, "data.txt", "/dev/full"}, "not a regular file"},
        {{"extract", archive, "data.txt", dir + "/afolder"}, "is a folder"},
        {{"extract", archive, "data.txt", dir + "/new/sub/data.txt"}, "does not exist"},
    };
    for (const Case& c : extracts) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const ProcessResult r = run(amstool(), c.args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
    }
    // The type is checked again afterwards, because moving a finished temporary file over the
    // target would replace the pipe or the device with a regular file.
    struct stat st = {};
    ASSERT_EQ(::stat(QFile::encodeName(fifo).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    ASSERT_EQ(::stat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    // Only the missing parent was named in the message; neither level of new/sub may have been
    // created on the way to the refusal.
    EXPECT_FALSE(QFileInfo::exists(dir + "/new"));
    EXPECT_TRUE(QDir(dir + "/afolder").isEmpty());

    // A regular file is replaced whole.
    testsupport::WriteFile(dir + "/copy.txt", "old");
    ASSERT_EQ(run(amstool(), {"extract", archive, "data.txt", dir + "/copy.txt"}).exitCode, 0);
    EXPECT_EQ(testsupport::ReadFile(dir + "/copy.txt"), text);
}

// Three situations in which a plain "not found" or an empty listing would mislead the user, each
// of which needs its own message.
TEST(AdvancedMediaStreamOutside, AmstoolReportsFolderEntriesCutArchivesAndLaterVolumes)
{
    const QString dir = testsupport::NewTempFolder();
    const QString archive = dir + "/mappa.ams";
    {
        TAdvancedMediaStream ams;
        ams.SetFileName(archive);
        ams.Open();
        ams.AddFolder(0, QStringLiteral("Adatok"), QString(), 1);
        ams.AddValue(QStringLiteral("x"), QStringLiteral("a.txt"), QString(), 1);
        ams.Close();
        // Checked after Close, so that errors from finishing the archive are included before the
        // tool reads it.
        ASSERT_EQ(ams.AMSErrorCode(), 0);
    }
    ProcessResult r = run(amstool(), {"extract", archive, "Adatok", dir + "/out"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("folder entry")) << r.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir + "/out"));

    // A header and part of the first record: damage, not an empty archive.
    testsupport::WriteFile(dir + "/cut.ams", testsupport::ReadFile(archive).left(AMSHeaderSize + 30));
    r = run(amstool(), {"list", dir + "/cut.ams"});
    EXPECT_EQ(r.exitCode, 9);
    EXPECT_TRUE(r.err.contains("damaged")) << r.err.toStdString();

    // A later volume of a split archive points at the first one.
    testsupport::WriteFile(dir + "/big.bin", mixedData(60000, 5));
    ASSERT_EQ(run(amstool(), {"create", dir + "/vol.ams", "--volume-size", "20000", dir + "/big.bin"}).exitCode, 0);
    ASSERT_TRUE(QFileInfo::exists(dir + "/vol.001"));
    for (const char* command : {"list", "extract"}) {
        QStringList args{command, dir + "/vol.001"};
        // The list command needs only the archive, while extract also needs an entry name and a
        // target. Both must refuse the later volume in the same way.
        if (QLatin1String(command) == QLatin1String("extract")) args << "big.bin" << dir + "/x.bin";
        r = run(amstool(), args);
        EXPECT_EQ(r.exitCode, 1) << command;
        EXPECT_TRUE(r.err.contains("open its first volume")) << r.err.toStdString();
    }
}

// Names with DEL or C1 control characters are damage, never printed raw.
TEST(AdvancedMediaStreamOutside, ControlCharactersInNamesAreDamage)
{
    const QString dir = testsupport::NewTempFolder();
    const QString archive = dir + "/nevek.ams";
    {
        TAdvancedMediaStream ams;
        ams.SetFileName(archive);
        ams.Open();
        ams.AddValue(QStringLiteral("1"), QStringLiteral("elso.txt"), QString(), 0);
        // The Q holds the place of the control character. The archive is written with an ordinary
        // name and patched afterwards, which keeps every length and offset in the file valid.
        ams.AddValue(QStringLiteral("2"), QStringLiteral("abcQdef.txt"), QString(), 0);
        ams.Close();
    }
    const QByteArray clean = testsupport::ReadFile(archive);
    const qsizetype at = clean.indexOf("abcQdef");
    ASSERT_GT(at, 0);
    for (const char control : {'\x7f', '\x1b'}) {
        QByteArray bytes = clean;
        // Offset 3 in "abcQdef" is the Q. Each pass starts from the clean copy, so exactly one
        // byte differs from a sound archive.
        bytes[at + 3] = control;
        testsupport::WriteFile(archive, bytes);
        const ProcessResult r = run(amstool(), {"list", archive});
        EXPECT_EQ(r.exitCode, 9) << int(control);
        // The listing stops before the damaged record, so the entry in front of it is the last
        // row. The control character may appear neither there nor in the error message.
        EXPECT_TRUE(r.out.endsWith("\telso.txt\n")) << r.out.toStdString();
        EXPECT_FALSE(r.out.contains(control));
        EXPECT_FALSE(r.err.contains(control));
    }
}

// A file packed while it was being made (in the odd pieces a pipe delivers)
// is stored byte for byte as AddFile stores the whole file, in one volume
// and split across volumes; the independent reader inflates it.
TEST(AdvancedMediaStreamOutside, PackedFilesAreStoredAsWholeFilesAre)
{
    const QString dir = testsupport::NewTempFolder();
    const QByteArray data = mixedData(700000, 77);
    testsupport::WriteFile(dir + "/ceg1.bak", data);
    {
        QFile packed(dir + "/ceg1.bak.z");
        ASSERT_TRUE(packed.open(QIODevice::WriteOnly));
        platform::ZDeflater deflater;
        qsizetype at = 0;
        // The piece sizes run 1, 8, 57, 400, 2801, 19608, 6215 and so on. The remainder plus one
        // stays between 1 and 65521, so every step makes progress and the pieces fall at irregular
        // places.
        for (qsizetype piece = 1; at < data.size(); piece = piece * 7 % 65521 + 1) {
            const qsizetype n = std::min(piece, data.size() - at);
            deflater.feed(data.constData() + at, n, false, &packed);
            at += n;
        }
        // This last call adds no data and only ends the compressed stream. The block then closes
        // the file, so everything is on disk before AddPackedFile reads it.
        deflater.feed(nullptr, 0, true, &packed);
    }
    for (int volumeSize : {0, 65536}) {
        SCOPED_TRACE(volumeSize);
        // Both archives go through the same calls and differ only in how the file is added. The
        // original size is passed along with the packed file because the packed file's own size
        // does not tell it.
        const auto write = [&](const QString& path, bool packed) {
            TAdvancedMediaStream ams;
            ams.SetFileName(path);
            ams.SetVolumeSize(volumeSize);
            ams.Open();
            ams.AddFolder(0, QStringLiteral("CegAdatok"), QString(), 5);
            if (packed)
                ams.AddPackedFile(dir + "/ceg1.bak.z", data.size(), QStringLiteral("ceg1.bak"), QStringLiteral(".bak"),
                                  5);
            else
                ams.AddFile(dir + "/ceg1.bak", QStringLiteral("ceg1.bak"), QStringLiteral(".bak"), 5);
            EXPECT_EQ(ams.AMSErrorCode(), 0) << ams.errorMessage().toStdString();
            ams.Close();
        };
        const QString whole = dir + QStringLiteral("/whole%1.ams").arg(volumeSize);
        const QString packed = dir + QStringLiteral("/packed%1.ams").arg(volumeSize);
        write(whole, false);
        write(packed, true);
        const ProcessResult wholeList = run(QStringLiteral("python3"), {pythonReader(), QStringLiteral("list"), whole});
        const ProcessResult packedList =
            run(QStringLiteral("python3"), {pythonReader(), QStringLiteral("list"), packed});
        ASSERT_EQ(packedList.exitCode, 0) << packedList.err.toStdString();
        EXPECT_EQ(packedList.out, wholeList.out);
        if (volumeSize > 0) {
            // The listing has one row per part, so more than two occurrences of the name show that
            // the packed data really was split over at least three volumes.
            EXPECT_GT(packedList.out.count("ceg1.bak"), 2);
        }
        // Past the header (its times differ) every byte is the same.
        const QByteArray a = testsupport::ReadFile(whole), b = testsupport::ReadFile(packed);
        ASSERT_EQ(a.size(), b.size());
        // EXPECT_TRUE on the comparison keeps a failure message short; EXPECT_EQ would print both
        // archives in full.
        EXPECT_TRUE(a.mid(AMSHeaderSize) == b.mid(AMSHeaderSize));
        const QString out = dir + QStringLiteral("/py%1").arg(volumeSize);
        QDir().mkpath(out);
        const ProcessResult extract =
            run(QStringLiteral("python3"), {pythonReader(), QStringLiteral("extract"), packed, out});
        ASSERT_EQ(extract.exitCode, 0) << extract.err.toStdString();
        // The folder has index 0, so the file is entry 1. In the split run this also shows that
        // the packed data joins up correctly across the volumes.
        EXPECT_TRUE(testsupport::ReadFile(out + "/1.bin") == data);
    }
    // A packed file that is not there.
    TAdvancedMediaStream ams;
    ams.SetFileName(dir + "/missing.ams");
    ams.Open();
    // A missing packed file is reported by an exception, so a caller that only looks at
    // AMSErrorCode would not be prepared for it.
    EXPECT_THROW(ams.AddPackedFile(dir + "/nincs.z", 10, QStringLiteral("x"), QString(), 5), platform::EOSError);
}
