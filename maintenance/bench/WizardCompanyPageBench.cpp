// The wizard's company page on a system database of 2,000 companies and
// 5,000 archived years (embedded), from leaving the connection page (the
// program login: connect, both company listings) to the filled list and
// tree; baseline: isql-fb connecting to the same file and running the same
// two selects of CEGEK with their output to /dev/null. Both sides run in
// the same process state (database file cached by the first round).
//
// Run: QT_QPA_PLATFORM=offscreen build/release/maintenance/maintenance_bench
//      --benchmark_filter=WizardCompanyPage

#include "maintenance/Main.h"

#include "library/CommonMessages.h"
#include "library/ProgressUnit.h"
#include "maintenance/ProgramDatabases.h"
#include "maintenance/TalvexFBKarbantartas.h"

#include "maintenance/bench/IsqlRun.h"

#include <QApplication>
#include <QProcess>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTreeWidget>

#include "library/CheckTreeView.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

#include <sys/resource.h>

namespace
{

using namespace maintenance;

constexpr int kCompanies = 2000;
constexpr int kArchivedYears = 5000;

QApplication& application()
{
    static int argc = 1;
    static char name[] = "maintenance_bench";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    return app;
}

QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

bool runIsql(const QString& database, const QByteArray& script)
{
    return maintenance_bench::RunIsql(database, script);
}

// The kind-1 system database: every fifth company has archived years
// (2,5 each on average), grouped under the company.
const QString& systemDatabase()
{
    static const QString path = [] {
        const QString p = folder().path() + QStringLiteral("/BrumalyRendszer.fdb");
        const QByteArray ddl =
            "create database '" + p.toUtf8() +
            "' default character set ISO8859_2;\n"
            "create table CEGEK (KOD integer not null primary key, EV integer, FILEKOD integer, ARCHIVKOD integer, "
            "CEGNEV varchar(100), ADOSZAM varchar(20), EUADOSZAM varchar(20), FILENEV varchar(255), "
            "ALIASNEV varchar(50), TOROLT integer);\n"
            "set term ^;\nexecute block as declare i integer = 1; declare y integer; begin\n"
            "while (i <= " + QByteArray::number(kCompanies) + ") do begin\n"
            "  insert into CEGEK values (:i, 0, :i, 0, 'Cég ' || lpad(:i, 5, '0') || ' Kft.', '1234' || lpad(:i, 4, '0') || '-2-13', '', 'Brumaly' || :i || '.fdb', '', 0);\n"
            "  i = i + 1; end\n"
            "y = 0;\n"
            "while (y < " + QByteArray::number(kArchivedYears) + ") do begin\n"
            "  insert into CEGEK values (:i, 2000 + mod(:y, 20), :i, 1 + mod(:y, 400) * 5, 'Archív ' || :y, '', '', 'Brumaly' || :i || '.fdb', '', 0);\n"
            "  i = i + 1; y = y + 1; end\n"
            "end^\nset term ;^\ncommit;\n";
        if (!runIsql(QString(), ddl)) std::abort();
        return p;
    }();
    return path;
}

const QByteArray kBaselineSelects =
    "select CEGNEV, ADOSZAM, EUADOSZAM, FILENEV, KOD, EV from CEGEK where FILEKOD > 0 and coalesce(TOROLT, 0) = 0 "
    "and coalesce(ARCHIVKOD, 0) = 0 order by CEGNEV, KOD;\n"
    "select CEGNEV, ADOSZAM, EUADOSZAM, FILENEV, KOD, EV, ARCHIVKOD from CEGEK where FILEKOD > 0 and "
    "coalesce(TOROLT, 0) = 0 order by CEGNEV, KOD;\n";

double childrenCpuSeconds()
{
    rusage r{};
    getrusage(RUSAGE_CHILDREN, &r);
    return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) + double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

void prepareJob()
{
    // The shipped login plug-in is part of the login: it lies in the Plugin
    // folder beside the programs, which the benchmark takes as its own.
    SetMaintenanceProgramFolder(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin"));
    TKarbantartasAdatok& job = KarbantartasAdatok();
    InitKarbantartasAdatok(job);
    job.Program.ProgramKod = 1;
    job.Program.UtolsoCegKod = 1;
    job.KarbantartasInfo.Karbantartas = kmBackup;
    job.Connection.ServerName.clear();
    job.Connection.ConnectionProtocol = 0;
    job.Connection.DatabasePath = folder().path() + QStringLiteral("/");
    job.Connection.DatabaseFile = QStringLiteral("BrumalyRendszer.fdb");
    job.Connection.UserInfo1 = QStringLiteral("SYSDBA");
    job.Connection.Settings = JobConnectionSettings(job);
}

void BM_WizardCompanyPage(benchmark::State& state)
{
    application();
    systemDatabase();
    library::SetProgressWindowsAllowed(false);
    library::TScriptedMessageSink sink;
    library::TMessageSinkScope scope(&sink);
    prepareJob();
    TMainForm wizard;
    for (auto _ : state) {
        if (!wizard.ProgramLogin(false)) {
            state.SkipWithError(("login failed: " + sink.ShownTexts().join('|')).toUtf8().constData());
            break;
        }
        benchmark::DoNotOptimize(wizard.CegekTV->Items()->rowCount());
    }
    state.counters["companies"] = wizard.CegekLV->topLevelItemCount();
    state.counters["tree_top_nodes"] = wizard.CegekTV->Items()->rowCount();
}
BENCHMARK(BM_WizardCompanyPage)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->MinTime(3.0);

void BM_WizardCompanyPageBaselineIsql(benchmark::State& state)
{
    systemDatabase();
    const double before = childrenCpuSeconds();
    for (auto _ : state)
        if (!runIsql(systemDatabase(), kBaselineSelects)) state.SkipWithError("isql-fb failed");
    state.counters["child_cpu_ms"] =
        benchmark::Counter((childrenCpuSeconds() - before) * 1000.0, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_WizardCompanyPageBaselineIsql)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

} // namespace
