// A million rows of five columns read from an embedded Firebird database
// through the query dataset into an in-memory table, against isql-fb
// selecting the same rows to /dev/null.

#include "library/IBQuery.h"
#include "library/VirtualTableUnit.h"

#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace library;

namespace
{

// Times reading the same million-row Firebird table three ways, and inserting into another.
// databasePath builds the shared file before the calling benchmark's timed loop starts; one
// benchmark then fills an in-memory table, one stops once the query is open, and one hands the
// select to isql-fb. The insert benchmark makes its own file, so the shared rows stay as they are.
// Rates in rows per second keep runs of different sizes comparable.
constexpr int kRows = 1000000;
const char* const kSelect = "select ID, NAME, AMOUNT, DT, RATE from T";

// The database is made once per run in a temporary folder.
QString databasePath()
{
    static QTemporaryDir dir;
    static QString path;
    // Later calls return here. The static folder lives until the program exits, so the path stays
    // usable for every benchmark.
    if (!path.isEmpty()) return path;
    path = dir.path() + "/bench.fdb";
    platform::FbDatabase db;
    db.SetDatabaseName(path);
    db.SetParams({"user_name=SYSDBA", "lc_ctype=ISO8859_2", "set_db_charset=ISO8859_2"});
    db.CreateDatabase();
    platform::FbTransaction tr(&db);
    tr.StartTransaction();
    db.ExecuteImmediate(tr, "create table T (ID integer, NAME varchar(30), AMOUNT numeric(15,2), DT date, "
                            "RATE double precision)");
    // Firebird lets rows into a new table only after its creation is committed, hence the second
    // transaction for the fill.
    tr.Commit();
    tr.StartTransaction();
    // The loop runs inside the engine as one statement, not a million calls. Row 7 gets AMOUNT
    // 0.07, DT 2015-01-08 and RATE 1.0; dates start over at row 3650. The longest NAME has 23 + 6
    // = 29 characters, within varchar(30).
    db.ExecuteImmediate(tr, QStringLiteral("execute block as declare i integer = 0; begin "
                                           "while (i < %1) do begin "
                                           "insert into T values (:i, 'Árvíztűrő tükörfúrógép ' || :i, "
                                           ":i * 0.01, dateadd(mod(:i, 3650) day to date '2015-01-01'), "
                                           ":i / 7.0); i = i + 1; end end")
                                .arg(kRows));
    tr.Commit();
    db.Close();
    return path;
}

void loadIntoTable(TIBQuery& q, TVirtualTable& table)
{
    // The columns are made from the query, which the caller has already opened, and must exist
    // before the rows are loaded.
    table.Fields().CreateFromDataSet(&q, false, 0);
    table.LoadFromQuery(&q, true);
}

void BM_QueryIntoVirtualTable(benchmark::State& state)
{
    const QString path = databasePath();
    for (auto _ : state) {
        // Connecting and preparing are timed too, just as process start-up is in the isql-fb run.
        platform::FbDatabase db;
        db.SetDatabaseName(path);
        db.SetParams({"user_name=SYSDBA", "lc_ctype=ISO8859_2"});
        db.Open();
        platform::FbTransaction tr(&db);
        tr.SetParams(platform::FbStandardTransactionParams());
        tr.StartTransaction();
        TIBQuery q(&db, &tr);
        q.SetSQL(kSelect);
        q.Open();
        TVirtualTable table;
        loadIntoTable(q, table);
        if (table.RecordCount() != kRows) state.SkipWithError("wrong row count");
        q.Close();
        tr.Commit();
        db.Close();
    }
    state.counters["rows/s"] =
        benchmark::Counter(double(kRows) * state.iterations(), benchmark::Counter::kIsRate);
}

// Only the fetch into the query's own row buffer.
void BM_QueryOpenOnly(benchmark::State& state)
{
    const QString path = databasePath();
    for (auto _ : state) {
        platform::FbDatabase db;
        db.SetDatabaseName(path);
        db.SetParams({"user_name=SYSDBA", "lc_ctype=ISO8859_2"});
        db.Open();
        platform::FbTransaction tr(&db);
        tr.SetParams(platform::FbStandardTransactionParams());
        tr.StartTransaction();
        TIBQuery q(&db, &tr);
        q.SetSQL(kSelect);
        q.Open();
        // Counted straight after Open, without moving to the last row, so Open itself must have
        // brought in all the rows.
        if (q.RecordCount() != kRows) state.SkipWithError("wrong row count");
        q.Close();
        tr.Commit();
        db.Close();
    }
    state.counters["rows/s"] =
        benchmark::Counter(double(kRows) * state.iterations(), benchmark::Counter::kIsRate);
}

// 100,000 rows inserted through one prepared statement with five parameters.
void BM_ParameterisedInsert(benchmark::State& state)
{
    QTemporaryDir dir;
    platform::FbDatabase db;
    db.SetDatabaseName(dir.path() + "/insert.fdb");
    db.SetParams({"user_name=SYSDBA", "lc_ctype=ISO8859_2"});
    db.CreateDatabase();
    platform::FbTransaction tr(&db);
    tr.SetParams(platform::FbStandardTransactionParams());
    tr.StartTransaction();
    db.ExecuteImmediate(tr, "create table T (ID integer, NAME varchar(30), AMOUNT numeric(15,2), DT date, "
                            "RATE double precision)");
    tr.Commit();
    constexpr int kInserts = 100000;
    for (auto _ : state) {
        tr.StartTransaction();
        platform::FbStatement s(&db, &tr);
        s.SetSQL("insert into T values (:ID, :NAME, :AMOUNT, :DT, :RATE)");
        for (int i = 0; i < kInserts; ++i) {
            s.Param(0).SetAsInteger(i);
            s.Param(1).SetAsString(QStringLiteral("Árvíztűrő %1").arg(i));
            s.Param(2).SetAsScaled(i, 2);
            s.Param(3).SetAsDate(42000 + i % 1000);
            s.Param(4).SetAsDouble(i / 7.0);
            s.ExecQuery();
        }
        // Undoes the inserts, inside the timing, so that each iteration starts with T empty; the
        // table was committed earlier and stays.
        tr.Rollback();
    }
    state.counters["rows/s"] =
        benchmark::Counter(double(kInserts) * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_IsqlToDevNull(benchmark::State& state)
{
    const QString path = databasePath();
    for (auto _ : state) {
        QProcess p;
        p.setStandardOutputFile(QProcess::nullDevice());
        p.start("isql-fb", {"-q", "-user", "SYSDBA", "-ch", "ISO8859_2", path});
        p.write(QByteArray(kSelect) + ";\n");
        // Signals end of input, at which isql-fb exits; otherwise it would wait for more commands
        // until the ten-minute limit. A program that fails to start also ends in the error below.
        p.closeWriteChannel();
        if (!p.waitForFinished(600000) || p.exitCode() != 0) state.SkipWithError("isql-fb failed");
    }
    state.counters["rows/s"] =
        benchmark::Counter(double(kRows) * state.iterations(), benchmark::Counter::kIsRate);
}

} // namespace

// Wall time, because isql-fb works in a child process whose CPU time is not counted here. The
// rates use it too: three iterations are 3,000,000 rows over the total time.
BENCHMARK(BM_QueryIntoVirtualTable)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_QueryOpenOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ParameterisedInsert)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_IsqlToDevNull)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
