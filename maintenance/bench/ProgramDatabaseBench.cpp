// The program databases against isql-fb running the same statements on the
// same embedded database file, each side from its own connect to its close.
//
// CompanyList10000: ListCompanies over 10,000 companies, then ReadCompany
// for each of them (the reads share one read-only transaction that the
// object keeps); baselines: isql-fb running the list select and the 10,000
// one-company selects in a single transaction
// (CompanyListBaselineIsqlOneTransaction, the same work), and with a commit
// after each select (CompanyListBaselineIsql, 10,001 transactions), output
// to /dev/null.
//
// LogEvent100000: 100,000 LogEvent rows (full layout) in the caller's one
// transaction (mode 2), then commit; baseline: isql-fb running 100,000
// inserts of the same values in one transaction.
//
// Run: build/release/maintenance/maintenance_bench --benchmark_filter='CompanyList|LogEvent'

#include "maintenance/EventLog.h"
#include "maintenance/FireBirdUnit.h"
#include "maintenance/ProgramDatabases.h"

#include "maintenance/bench/IsqlRun.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>

#include <sys/resource.h>

namespace
{

using namespace maintenance;

// Measures company reads and event log inserts through the program's own database classes and
// through isql scripts, all on one database file that database() creates on first use. The
// in-process benchmarks open and close a connection inside each iteration, while the baselines
// build their script beforehand and start one isql process per iteration. CEGEK stays as it was
// filled, but LOGTABLE keeps growing, since no iteration deletes its rows. CPU time is the
// difference of two getrusage readings, taken for this process or for its finished children.
constexpr int kCompanies = 10000;
constexpr int kLogRows = 100000;

QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

bool runIsql(const QString& database, const QByteArray& script)
{
    return maintenance_bench::RunIsql(database, script);
}

// The static is filled by the lambda on the first call, so a filtered run of any single benchmark
// still gets its tables. Callers fetch the path before they take CPU readings or enter the loop,
// which keeps the creation out of the results.
const QString& database()
{
    static const QString path = [] {
        const QString p = folder().path() + QStringLiteral("/bench.fdb");
        // FILEKOD equals KOD, so all rows pass the list's FILEKOD>0 filter. The zero-padded number
        // makes name order equal code order: row 42 is named with 000042 and gets tax number
        // 12345672-2-13. The terminator is switched to ^ because the block's body contains
        // semicolons.
        QByteArray ddl = "create database '" + p.toUtf8() +
                         "' default character set ISO8859_2;\n"
                         "create table CEGEK (KOD integer not null primary key, EV integer, FILEKOD integer, "
                         "ARCHIVKOD integer, CEGNEV varchar(100), ADOSZAM varchar(20), EUADOSZAM varchar(20), "
                         "FILENEV varchar(255), ALIASNEV varchar(50), TOROLT smallint);\n"
                         "create table LOGTABLE (IDOPONT timestamp, PROGRAMID smallint, VERSIONNUMBER bigint, "
                         "ESEMENYTIPUS integer, USERID integer, USERNAME varchar(20), TABLENAME varchar(32), "
                         "TABLEID integer, TABLERID integer, LOGGROUP varchar(30), ESEMENYNEV varchar(40), "
                         "SZOVEG varchar(1024));\n"
                         "set term ^;\nexecute block as declare i integer = 1; begin while (i <= " +
                         QByteArray::number(kCompanies) +
                         ") do begin insert into CEGEK values (:i, 2025, :i, 0, 'Cég ' || lpad(:i, 6, '0') || ' Kft.', "
                         "'1234567' || mod(:i, 10) || '-2-13', null, 'C' || :i || '.FDB', null, 0); i = i + 1; end "
                         "end^\nset term ;^\ncommit;\n";
        // No database is passed, because the script's own create database statement makes the
        // connection. A failure ends the process, as every benchmark here needs the file.
        if (!runIsql(QString(), ddl)) std::abort();
        return p;
    }();
    return path;
}

// CPU seconds used by finished child processes so far (isql's own work).
double childCpuSeconds()
{
    rusage usage{};
    // Only children that have ended and been waited for are counted. RunIsql waits for isql to
    // finish, so its time is included once the call returns.
    getrusage(RUSAGE_CHILDREN, &usage);
    // Whole seconds and microseconds are added separately: 1 s and 250,000 µs give 1.25.
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Both log benchmarks store this text. The baseline pastes it between single quotes in SQL, so it
// must not contain an apostrophe.
const QString kLogText = QStringLiteral("Mentés kész: 3 cég, 12 MB");

// CPU seconds of this process, every thread (the embedded engine's included).
double ownCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Each iteration connects, lists all companies, reads each one again by the code the list
// returned, and closes. The row count and every single read are checked, so a short result can't
// pass as a fast one.
void CompanyList10000(benchmark::State& state)
{
    const QString path = database();
    TProgramKonfiguracio config;
    InitProgramKonfiguracio(config);
    const double cpuBefore = ownCpuSeconds();
    for (auto _ : state) {
        platform::FbDatabase db;
        db.SetDatabaseName(path);
        SetProgramDatabaseParams(db, QStringLiteral("SYSDBA"), QString());
        db.Open();
        TTalvexFBProgramOldRendszer rendszer(&db, nullptr, config, 10);
        // Declared inside the loop so that each listing fills empty lists.
        QStringList names, taxes, files;
        QList<qint32> codes, years, archives;
        const int rows = rendszer.ListCompanies(&names, &taxes, nullptr, &files, &codes, &years, &archives, 2, 2,
                                                QString());
        if (rows != kCompanies) state.SkipWithError("wrong company count");
        TCegAdatok company;
        for (qint32 kod : codes)
            if (rendszer.ReadCompany(kod, company) != 1) state.SkipWithError("company not read");
        db.Close();
    }
    // The total is divided by the iteration count: 1.5 s of CPU over 3 iterations is shown as 500.
    state.counters["process_cpu_ms"] =
        benchmark::Counter((ownCpuSeconds() - cpuBefore) * 1000.0, benchmark::Counter::kAvgIterations);
    // Each company is counted twice, once in the list and once in its own read, so an iteration is
    // 20,000 rows; at 500 ms per iteration the counter shows 40,000.
    state.counters["rows/s"] = benchmark::Counter(2.0 * kCompanies, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(CompanyList10000)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// Builds the whole script once, outside the timing, and feeds it to a new isql process per
// iteration. The codes 1 to 10,000 can be written out directly because database() numbers the rows
// without gaps.
void companyListIsql(benchmark::State& state, bool commitEach)
{
    const QString path = database();
    // This commit is present in both modes, so the list select always ends its own transaction.
    // Without commitEach the single selects that follow then share one more.
    QByteArray script = "select * from CEGEK where (FILEKOD>0) order by CEGNEV, KOD;\ncommit;\n";
    for (int i = 1; i <= kCompanies; ++i) {
        script += "select * from CEGEK where KOD=" + QByteArray::number(i) + ";\n";
        if (commitEach) script += "commit;\n";
    }
    // Read after database() has returned; otherwise the isql run that creates the tables could be
    // counted here.
    const double before = childCpuSeconds();
    for (auto _ : state)
        if (!runIsql(path, script)) state.SkipWithError("isql failed");
    state.counters["isql_cpu_ms"] =
        benchmark::Counter((childCpuSeconds() - before) * 1000.0, benchmark::Counter::kAvgIterations);
    state.counters["rows/s"] = benchmark::Counter(2.0 * kCompanies, benchmark::Counter::kIsIterationInvariantRate);
}

void CompanyListBaselineIsql(benchmark::State& state)
{
    companyListIsql(state, true);
}
BENCHMARK(CompanyListBaselineIsql)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

void CompanyListBaselineIsqlOneTransaction(benchmark::State& state)
{
    companyListIsql(state, false);
}
BENCHMARK(CompanyListBaselineIsqlOneTransaction)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// Connecting, starting the transaction, writing the rows, committing and closing are all timed, to
// match an isql run from its start to its exit.
void LogEvent100000(benchmark::State& state)
{
    const QString path = database();
    for (auto _ : state) {
        platform::FbDatabase db;
        db.SetDatabaseName(path);
        SetProgramDatabaseParams(db, QStringLiteral("SYSDBA"), QString());
        db.Open();
        // Declared after db, so it is destroyed first and never outlives the connection it points
        // to.
        platform::FbTransaction tr(&db);
        tr.SetParams(FBTransactionParams());
        // Made the default before the log object is created on the same connection.
        db.SetDefaultTransaction(&tr);
        // Program 10, user 1, admin and version 20261217 are repeated as literals in the
        // baseline's inserts; change them in both places or the two sides no longer store the same
        // values.
        TTalvexEventDatabaseLog log(&db, 10, false, 1, QStringLiteral("admin"), 20261217, QStringLiteral("LOGTABLE"));
        tr.StartTransaction();
        // A return value other than 1 means the row was not logged and fails the benchmark.
        for (int i = 0; i < kLogRows; ++i)
            if (log.LogEvent(ekBackup, QString(), kLogText, QString(), 0, 0, 2) != 1) state.SkipWithError("log failed");
        tr.Commit();
        db.Close();
    }
    // Here a row counts once, so an iteration of 2 s shows 50,000 rows/s.
    state.counters["rows/s"] = benchmark::Counter(kLogRows, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(LogEvent100000)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// The script holds one full insert statement per row, about 26 MB in memory, and is built before
// the loop so that only isql's work on it is timed.
void LogEventBaselineIsql(benchmark::State& state)
{
    const QString path = database();
    QByteArray script;
    const QByteArray text = kLogText.toUtf8();
    for (int i = 0; i < kLogRows; ++i)
        script += "insert into LOGTABLE (IDOPONT, PROGRAMID, VERSIONNUMBER, ESEMENYTIPUS, USERID, USERNAME, "
                  "TABLENAME, TABLEID, TABLERID, LOGGROUP, ESEMENYNEV, SZOVEG) values (current_timestamp, 10, "
                  "20261217, 4, 1, 'admin', '', 0, 0, 'MENTES', '', '" +
                  text + "');\n";
    // A single commit after the last row keeps all 100,000 inserts in one transaction, like the
    // Commit in LogEvent100000.
    script += "commit;\n";
    const double before = childCpuSeconds();
    for (auto _ : state)
        if (!runIsql(path, script)) state.SkipWithError("isql failed");
    state.counters["isql_cpu_ms"] =
        benchmark::Counter((childCpuSeconds() - before) * 1000.0, benchmark::Counter::kAvgIterations);
    state.counters["rows/s"] = benchmark::Counter(kLogRows, benchmark::Counter::kIsIterationInvariantRate);
}
// Wall time is used because isql's work is done in another process, whose CPU time is reported
// separately as isql_cpu_ms.
BENCHMARK(LogEventBaselineIsql)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

} // namespace
