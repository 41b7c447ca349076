// The backup and restore engines on one company database of about 300 MB
// (TALVEX_BENCH_DB_MB), each against the shell pipeline doing the same work
// on the same file in the same run:
//
// BackupEngine: BackupCompanies of the company (gbak's output packed at
// level 9 as it comes, the archive with the information XML and the common
// tables, delivery into the destination file by a temporary name; the
// preparing procedure and the sweep switched off, as the pipeline has
// neither); baseline: sh -c 'gbak -b -g DB stdout | gzip -9 > x.gz'.
//
// RestoreEngine: the company backup extracted from that archive, gbak
// restoring it beside the live database, the new database attached and
// checked (every table counted), the in-use check and the swap by rename;
// baseline: sh -c 'gunzip -c x.gz | gbak -c stdin new.fdb'.
//
// Every iteration starts in the same memory state: written data flushed
// (sync) and the company database read once, so it is in the page cache.
// Time is wall time; cpu_all_ms counts this process and every child (gbak,
// gzip, the shell) per iteration.
//
// Run: build/release/maintenance/maintenance_bench --benchmark_filter='Engine|Pipeline'

#include "maintenance/AdvancedMediaStream.h"
#include "maintenance/BackupEngine.h"
#include "maintenance/FireBirdUnit.h"
#include "maintenance/GbakUnit.h"
#include "maintenance/RestoreEngine.h"
#include "maintenance/TalvexFBKarbantartas.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>

#include <sys/resource.h>

namespace
{

using namespace maintenance;

QTemporaryDir& root()
{
    static QTemporaryDir dir;
    return dir;
}

QString dataFolder()
{
    return root().path() + QStringLiteral("/data/");
}

bool runShell(const QString& command)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ISC_USER"), QStringLiteral("SYSDBA"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("sh"), {QStringLiteral("-c"), command});
    p.closeWriteChannel();
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QString quoted(const QString& s)
{
    return u'\'' + s + u'\'';
}

// The company database and the system database, made once.
const QString& company()
{
    static const QString path = [] {
        QDir().mkpath(dataFolder());
        QDir().mkpath(root().path() + QStringLiteral("/program"));
        QDir().mkpath(root().path() + QStringLiteral("/out"));
        const QString system = dataFolder() + QStringLiteral("BrumalyRendszer.fdb");
        const QString file = dataFolder() + QStringLiteral("Brumaly1.fdb");
        const int megabytes = qEnvironmentVariableIsSet("TALVEX_BENCH_DB_MB")
                                  ? qEnvironmentVariableIntValue("TALVEX_BENCH_DB_MB")
                                  : 300;
        // Each document holds about 4 KB: random hex (packs about 2:1) and
        // repeated words.
        const int documents = megabytes * 1024 / 4;
        QFile script(root().path() + QStringLiteral("/make.sql"));
        if (!script.open(QIODevice::WriteOnly)) std::abort();
        script.write(QStringLiteral(
                         "create database '%1' default character set ISO8859_2;\n"
                         "create table CEGEK (KOD integer not null primary key, EV integer, FILEKOD integer, "
                         "ARCHIVKOD integer, CEGNEV varchar(100), ADOSZAM varchar(20), EUADOSZAM varchar(20), "
                         "FILENEV varchar(255), ALIASNEV varchar(50), TOROLT integer);\n"
                         "create table LOGTABLE (RID integer, IDOPONT timestamp, USERKOD integer, USERNAME "
                         "varchar(20), COMPUTERNAME varchar(50), SZOVEG varchar(1024));\n"
                         "commit;\n"
                         "create database '%2' default character set ISO8859_2;\n"
                         "create table PARTNER (RID integer not null primary key, NEV varchar(60));\n"
                         "create table BIZONYLAT (RID integer not null primary key, PARTNERRID integer "
                         "references PARTNER(RID), SORSZAM varchar(20), OSSZEG numeric(15,2), "
                         "MEGJEGYZES varchar(4000));\n"
                         "create index IX_BIZONYLAT_SORSZAM on BIZONYLAT (SORSZAM);\n"
                         "create table BEALLITASOK (BELSOKOD integer not null primary key, AZONOSITO "
                         "varchar(40), USERID integer, PROGRAMID integer, ERTEK integer, ERTEKSTRING "
                         "varchar(250));\n"
                         "commit;\n"
                         "set term ^;\n"
                         "execute block as declare i integer = 1; declare j integer; declare s varchar(4000);\n"
                         "begin\n"
                         "  while (i <= 500) do begin insert into PARTNER values (:i, 'Partner ' || :i); "
                         "i = i + 1; end\n"
                         "  i = 1;\n"
                         "  while (i <= %3) do begin\n"
                         "    s = ''; j = 0;\n"
                         "    while (j < 60) do begin s = s || uuid_to_char(gen_uuid()); j = j + 1; end\n"
                         "    insert into BIZONYLAT values (:i, mod(:i, 500) + 1, 'SZ-' || :i, :i * 1.25, "
                         ":s || rpad('', 1700, 'árvíztűrő tükörfúrógép '));\n"
                         "    i = i + 1;\n"
                         "  end\n"
                         "end^\n"
                         "set term ;^\n"
                         "insert into BEALLITASOK values (1, 'UtolsoMentes', 0, 0, 0, '');\n"
                         "commit;\n")
                         .arg(system, file)
                         .arg(documents)
                         .toUtf8());
        script.close();
        if (!runShell(QStringLiteral("isql-fb -q -ch UTF8 -i ") + quoted(script.fileName()) + " > /dev/null"))
            std::abort();
        return file;
    }();
    return path;
}

TKarbantartasAdatok job(int operation)
{
    TKarbantartasAdatok j;
    InitKarbantartasAdatok(j);
    j.Program.ProgramKod = 1;
    j.Program.ProgramPath = root().path() + QStringLiteral("/program/");
    j.Karbantarto.ProgramPath = root().path() + QStringLiteral("/");
    j.Connection.ServerName.clear();
    j.Connection.ConnectionProtocol = 0;
    j.Connection.DatabasePath = dataFolder();
    j.Connection.UserInfo1 = QStringLiteral("SYSDBA");
    j.Connection.UserInfo2 = QStringLiteral("masterkey");
    TKarbantartasInfo& k = j.KarbantartasInfo;
    k.Karbantartas = static_cast<std::uint8_t>(operation);
    k.Silent = true;
    k.FileName = root().path() + QStringLiteral("/out/mentes.ams");
    k.MentesDestination = 3;
    k.GBakPath = FindGBakPath(QString());
    k.DontExecuteDeleteProcedure = true;
    k.DontSweepDatabase = true;
    TKarbantartasCegInfo c;
    c.Kod = 1;
    c.Cegnev = QStringLiteral("Szőlőskerti Borház Kft.");
    c.Adoszam = QStringLiteral("12345678-2-08");
    c.DBFileNev = QStringLiteral("Brumaly1.fdb");
    j.Cegek << c;
    return j;
}

// CPU seconds of this process and of its finished children.
double cpuSeconds()
{
    double total = 0;
    for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage u{};
        getrusage(who, &u);
        total += static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
                 static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    }
    return total;
}

// CPU seconds of the settling steps, left out of cpu_all_ms.
double g_settleCpu = 0;

// Outside the timing: the same starting point for every iteration.
void settle(benchmark::State& state)
{
    state.PauseTiming();
    const double before = cpuSeconds();
    if (!runShell(QStringLiteral("sync; cat ") + quoted(company()) + " > /dev/null")) std::abort();
    g_settleCpu += cpuSeconds() - before;
    state.ResumeTiming();
}

void report(benchmark::State& state, double cpuBefore)
{
    state.counters["cpu_all_ms"] = benchmark::Counter((cpuSeconds() - cpuBefore - g_settleCpu) * 1000.0,
                                                      benchmark::Counter::kAvgIterations);
    g_settleCpu = 0;
    state.counters["db_MB"] = static_cast<double>(QFileInfo(company()).size()) / (1024.0 * 1024.0);
}

void BackupEngine(benchmark::State& state)
{
    company();
    const double before = cpuSeconds();
    for (auto _ : state) {
        settle(state);
        TKarbantartasAdatok j = job(1);
        if (!BackupCompanies(j)) state.SkipWithError("backup failed");
    }
    report(state, before);
    state.counters["archive_MB"] =
        static_cast<double>(QFileInfo(job(1).KarbantartasInfo.FileName).size()) / (1024.0 * 1024.0);
}
BENCHMARK(BackupEngine)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BackupPipeline(benchmark::State& state)
{
    const QString gz = root().path() + QStringLiteral("/x.gz");
    const double before = cpuSeconds();
    for (auto _ : state) {
        settle(state);
        if (!runShell(QStringLiteral("gbak -b -g ") + quoted(company()) + " stdout | gzip -9 > " + quoted(gz)))
            state.SkipWithError("pipeline failed");
    }
    report(state, before);
    state.counters["gz_MB"] = static_cast<double>(QFileInfo(gz).size()) / (1024.0 * 1024.0);
}
BENCHMARK(BackupPipeline)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void RestoreEngine(benchmark::State& state)
{
    const TKarbantartasAdatok j = job(2);
    if (!QFileInfo::exists(j.KarbantartasInfo.FileName)) {
        TKarbantartasAdatok b = job(1);
        if (!BackupCompanies(b)) std::abort();
    }
    const double before = cpuSeconds();
    for (auto _ : state) {
        settle(state);
        const QString w = CreateEngineWorkFolder();
        TAdvancedMediaStream ams;
        ams.SetOpenMode(QIODevice::ReadOnly);
        ams.SetCopyFilesToTemp(false);
        ams.SetFileName(j.KarbantartasInfo.FileName);
        ams.Open();
        const int index = ams.FindEntry(3, QStringLiteral("ceg1.bak"), QStringLiteral(".bak"), 5);
        if (index < 0) state.SkipWithError("no company in the archive");
        ams.ExtractToFile(w + QStringLiteral("ceg1.bak"), index);
        ams.Close();
        QString old;
        if (!RunGbakRestore(j, w, QStringLiteral("ceg1.bak"), QStringLiteral("Brumaly1.fdb"), false, old))
            state.SkipWithError("restore failed");
        FinishRestoredDatabase(j, old);
        RemoveEngineWorkFolder(w);
    }
    report(state, before);
}
BENCHMARK(RestoreEngine)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void RestorePipeline(benchmark::State& state)
{
    const QString gz = root().path() + QStringLiteral("/x.gz");
    const QString target = root().path() + QStringLiteral("/new.fdb");
    if (!QFileInfo::exists(gz))
        runShell(QStringLiteral("gbak -b -g ") + quoted(company()) + " stdout | gzip -9 > " + quoted(gz));
    const double before = cpuSeconds();
    for (auto _ : state) {
        settle(state);
        QFile::remove(target);
        if (!runShell(QStringLiteral("gunzip -c ") + quoted(gz) + " | gbak -c stdin " + quoted(target)))
            state.SkipWithError("pipeline failed");
    }
    report(state, before);
}
BENCHMARK(RestorePipeline)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace
