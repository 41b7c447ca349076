// Applying a database update file against isql-fb running an equivalent
// script, each on its own fresh copy of the same embedded database.
//
// DBUpdateApply: 5,000 list definitions (a 200-byte script each) and 500
// virtual files of 64 KB applied through the four passes, each item in its
// own transaction as the page runs them. Baseline: isql-fb -i of a script
// inserting the same LISTAK and VFS rows (blobs as hexadecimal literals, the
// virtual files in four 16 KB pieces), each row followed by a commit.
//
// Run: build/release/maintenance/maintenance_bench --benchmark_filter=DBUpdate

#include "library/GeneralCommon.h"
#include "maintenance/FireBirdUnit.h"
#include "maintenance/ProgramDatabases.h"
#include "maintenance/TalvexUpdates.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>

#include <sys/resource.h>

namespace
{

using namespace maintenance;

// Both updateFile and isqlScript loop over these counts, so the two sides always apply the same
// number of rows.
constexpr int kLists = 5000;
constexpr int kFiles = 500;
// The hexadecimal script cuts each file into four pieces of 16384 bytes, which add up to exactly
// this size; another value needs the piece loop in isqlScript changed too.
constexpr int kFileSize = 64 * 1024;

QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

// Repeatable content, so the update file and the script carry the same bytes for the same seed.
// The shifted term varies the pattern, which would otherwise repeat every 256 bytes: for i = 128
// and seed 1 the sum is 16768 + 17 + 1 = 16786, stored as 146. Seeds 256 apart give equal data.
QByteArray bytes(int size, int seed)
{
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i)
        b[i] = static_cast<char>((i * 131 + seed * 17 + (i >> 7)) & 0xFF);
    return b;
}

// The input goes to the standard input of isql-fb, and closing the channel marks its end, without
// which isql would wait for more statements. The wait has no time limit, as a script may run for
// long.
bool runIsql(const QStringList& args, const QByteArray& input = QByteArray())
{
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(QStringLiteral("isql-fb"), QStringList{QStringLiteral("-q"), QStringLiteral("-user"), QStringLiteral("SYSDBA")} + args);
    if (!p.waitForStarted()) return false;
    p.write(input);
    p.closeWriteChannel();
    return p.waitForFinished(-1) && p.exitCode() == 0;
}

// Built once, on first use, and only copied afterwards. The triggers take RID from a generator
// when it is null, which lets the script's inserts leave that column out. The terminator is
// switched to ^ around them because their bodies contain semicolons.
const QString& templateDatabase()
{
    static const QString path = [] {
        const QString p = folder().path() + QStringLiteral("/template.fdb");
        const QByteArray ddl =
            "create database '" + p.toUtf8() +
            "' default character set ISO8859_2;\n"
            "create table LISTAK (RID integer not null primary key, TIPUS integer, ALTIPUS integer, EV integer, "
            "AZONOSITO varchar(100), LISTAINTINFO integer, SCRIPT blob sub_type 0);\n"
            "create generator LISTAK_GEN;\n"
            "create table VFS (RID integer not null primary key, FILENAME varchar(255), FILEDATA blob sub_type 0);\n"
            "create generator VFS_GEN;\n"
            "set term ^;\n"
            "create trigger LISTAK_BI for LISTAK before insert as begin if (new.RID is null) then new.RID = "
            "gen_id(LISTAK_GEN, 1); end^\n"
            "create trigger VFS_BI for VFS before insert as begin if (new.RID is null) then new.RID = "
            "gen_id(VFS_GEN, 1); end^\n"
            "set term ;^\ncommit;\n";
        if (!runIsql({}, ddl)) std::abort();
        return p;
    }();
    return path;
}

// Each item is marked for the system database, the destination DBUpdateApply asks for when it
// lists the updates. Values and seeds must stay in step with isqlScript, or the two benchmarks
// would store different rows.
const QString& updateFile()
{
    static const QString path = [] {
        TCommonTalvexUpdate u(1);
        for (int i = 1; i <= kLists; ++i) {
            TTalvexUpdateItem& item = u.AddItem(QStringLiteral("Lista%1").arg(i));
            item.Values().SetAsInteger(QStringLiteral("ItemType"), utLista);
            item.Values().SetAsInteger(QStringLiteral("ItemDestination"), udSystemDatabase);
            item.Values().SetAsInteger(QStringLiteral("Tipus"), i);
            item.Values().SetAsInteger(QStringLiteral("AlTipus"), 0);
            item.Values().SetAsInteger(QStringLiteral("Ev"), 0);
            item.Values().SetAsString(QStringLiteral("Azonosito"), QStringLiteral("Lista %1").arg(i));
            item.Values().SetAsInteger(QStringLiteral("ListaInfo"), 1);
            item.AddData(bytes(200, i), QStringLiteral("Script"), true);
        }
        for (int i = 1; i <= kFiles; ++i) {
            TTalvexUpdateItem& item = u.AddItem(QStringLiteral("Fajl%1").arg(i));
            item.Values().SetAsInteger(QStringLiteral("ItemType"), utVFS);
            item.Values().SetAsInteger(QStringLiteral("ItemDestination"), udSystemDatabase);
            item.Values().SetAsString(QStringLiteral("FileName"), QStringLiteral("fajl%1.bin").arg(i));
            item.AddData(bytes(kFileSize, i), QStringLiteral("FileData"), true);
        }
        const QString p = folder().path() + QStringLiteral("/update.xml");
        u.SaveToFile(p);
        return p;
    }();
    return path;
}

const QString& isqlScript()
{
    static const QString path = [] {
        QByteArray script;
        for (int i = 1; i <= kLists; ++i)
            script += "insert into LISTAK (TIPUS, ALTIPUS, EV, AZONOSITO, LISTAINTINFO, SCRIPT) values (" +
                      QByteArray::number(i) + ", 0, 0, 'Lista " + QByteArray::number(i) + "', 1, x'" +
                      library::BinToHex(bytes(200, i)).toLatin1() + "');\ncommit;\n";
        for (int i = 1; i <= kFiles; ++i) {
            const QByteArray data = bytes(kFileSize, i);
            // Casting the first piece makes the whole concatenation a blob; as a plain string, 64
            // KB would exceed Firebird's limit of 32,765 bytes.
            script += "insert into VFS (FILENAME, FILEDATA) values ('fajl" + QByteArray::number(i) +
                      ".bin', cast(x'" + library::BinToHex(data.mid(0, 16384)).toLatin1() + "' as blob sub_type 0)";
            // Pieces 1 to 3 start at 16384, 32768 and 49152, the last ending at 65536.
            for (int piece = 1; piece < 4; ++piece)
                script += " || x'" + library::BinToHex(data.mid(piece * 16384, 16384)).toLatin1() + "'";
            script += ");\ncommit;\n";
        }
        const QString p = folder().path() + QStringLiteral("/script.sql");
        QFile f(p);
        if (!f.open(QIODevice::WriteOnly) || f.write(script) != script.size()) std::abort();
        return p;
    }();
    return path;
}

// User and system time together, cumulative since the process began, so callers subtract an
// earlier reading. With RUSAGE_CHILDREN, a child counts only once it has ended and been waited
// for.
double cpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A fresh copy of the template for each run, made outside the timing.
QString freshCopy(benchmark::State& state)
{
    state.PauseTiming();
    const QString p = folder().path() + QStringLiteral("/run.fdb");
    // QFile::copy refuses to overwrite, so the previous run's database must go first.
    QFile::remove(p);
    if (!QFile::copy(templateDatabase(), p)) std::abort();
    state.ResumeTiming();
    return p;
}

void DBUpdateApply(benchmark::State& state)
{
    // The file is made and its lines listed before the loop, which keeps both out of the timing.
    const QString file = updateFile();
    TCommonTalvexUpdate listing(1);
    listing.LoadFromFile(file);
    const QList<TDBUpdateLine> lines = ListDatabaseUpdates(listing, udSystemDatabase);
    const double before = cpuSeconds(RUSAGE_SELF);
    for (auto _ : state) {
        const QString path = freshCopy(state);
        platform::FbDatabase db;
        // Declared after the database, so it is destroyed before it.
        platform::FbTransaction tr(&db);
        tr.SetParams(FBTransactionParams());
        db.SetDefaultTransaction(&tr);
        db.SetDatabaseName(path);
        SetProgramDatabaseParams(db, QStringLiteral("SYSDBA"), QString());
        db.Open();
        const TDBUpdateRun run = ApplyDatabaseUpdates(file, 1, lines, db);
        if (run.AnyFailed()) state.SkipWithError("the update failed");
        // Closed within the iteration, since the next one deletes and replaces this file.
        db.Close();
    }
    // The average per iteration: 1.5 seconds over three iterations gives 500 ms.
    state.counters["process_cpu_ms"] =
        benchmark::Counter((cpuSeconds(RUSAGE_SELF) - before) * 1000.0, benchmark::Counter::kAvgIterations);
}
BENCHMARK(DBUpdateApply)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void DBUpdateBaselineIsql(benchmark::State& state)
{
    const QString script = isqlScript();
    // The work happens in the isql process, so its processor time shows up under the children, not
    // under this process.
    const double before = cpuSeconds(RUSAGE_CHILDREN);
    for (auto _ : state) {
        const QString path = freshCopy(state);
        if (!runIsql({QStringLiteral("-i"), script, path})) state.SkipWithError("isql failed");
    }
    state.counters["isql_cpu_ms"] =
        benchmark::Counter((cpuSeconds(RUSAGE_CHILDREN) - before) * 1000.0, benchmark::Counter::kAvgIterations);
}
// Wall time is needed here, as the default processor time would leave out the child process.
BENCHMARK(DBUpdateBaselineIsql)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
