// The maintenance program's start and program list.
//
// OstrelUnattendedRejected: Ostrel -S job.ini for a job it cannot run, from
// process start to the answer written into the script; the baseline is the
// developer tool reading the same script in a process of its own (start and
// job parse, no application window object, no write-back).
//
// FillInstalledProgramList over 200 registered programs against reading their
// 200 INI files with TIniFile alone (the same keys).
//
// Run: build/release/maintenance/maintenance_bench --benchmark_filter='Ostrel|ProgramList'

#include "library/ProgramCatalogue.h"
#include "maintenance/TalvexFBKarbantartas.h"
#include "maintenance/TalvexProgramUnit.h"
#include "platform/IniFile.h"
#include "platform/RegistryStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{

// Times two pairs of benchmarks, each a program path against a plainer baseline on the same input.
// The first pair starts a child process per iteration through runProcess; the second works inside
// this process on a registry and INI files that programs() builds once, on first use. Everything
// written lies under the one temporary folder from scratch(). The executables are found relative
// to the benchmark's own binary, so the current directory has no influence on which programs are
// measured.
QString binFolder()
{
    // The benchmark lives in build/<preset>/maintenance, the programs in build/<preset>/bin.
    const QFileInfo self(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")));
    // absolutePath also folds the "..", so /x/build/release/maintenance gives
    // /x/build/release/bin.
    return QDir(self.absolutePath() + QStringLiteral("/../bin")).absolutePath();
}

// The folder is created by the first call and removed with its contents when the static is
// destroyed at normal exit.
QTemporaryDir& scratch()
{
    static QTemporaryDir dir;
    return dir;
}

// Truncate matters when job.ini is rewritten over a longer text, since no old tail may remain. The
// file is closed on return, before a child process is started on it.
void writeText(const QString& path, const QByteArray& text)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
    f.write(text);
}

const QByteArray kScript = "[Program]\r\nProgramKod=10\r\n[KarbantartasInfo]\r\nKarbantartas=3\r\nAutomatikus=1\r\n"
                           "FileName=nincs.ams\r\n[Egyeb]\r\nKulcs=ertek\r\n";

// Leaves the same script in the same folder for whichever program is given, then times start to
// exit of one process per iteration. The executable check comes before the loop, so a missing
// program is reported as skipped rather than timed.
void runProcess(benchmark::State& state, const QString& program, const QStringList& args, bool restoreScript)
{
    const QString folder = scratch().path() + QStringLiteral("/start");
    QDir().mkpath(folder);
    const QString script = folder + QStringLiteral("/job.ini");
    writeText(script, kScript);
    if (!QFileInfo(program).isExecutable()) {
        state.SkipWithError("program not built");
        return;
    }
    for (auto _ : state) {
        QProcess p;
        // The arguments name job.ini without a path, which resolves only because the child starts
        // in this folder.
        p.setWorkingDirectory(folder);
        p.start(program, args);
        p.waitForFinished(10000);
        // Both 0 and 2 count as a normal end here; another code marks the whole benchmark as
        // failed.
        if (p.exitCode() != 2 && p.exitCode() != 0) state.SkipWithError("unexpected exit status");
        state.PauseTiming();
        // Ostrel writes its answer into the script, so without this the next iteration would read
        // an already answered job. The rewrite is kept out of the measured time.
        if (restoreScript) writeText(script, kScript);
        state.ResumeTiming();
    }
}

void OstrelUnattendedRejected(benchmark::State& state)
{
    // Child processes inherit this setting, which lets a Qt window program start without a
    // display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    runProcess(state, binFolder() + QStringLiteral("/Ostrel"), {QStringLiteral("-S"), QStringLiteral("job.ini")},
               true);
}
// The work happens in the child, so wall time is used; this process's own CPU time would show
// almost nothing of it.
BENCHMARK(OstrelUnattendedRejected)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void OstrelUnattendedBaselineParseOnly(benchmark::State& state)
{
    runProcess(state, binFolder() + QStringLiteral("/maintool"), {QStringLiteral("jobscript"), QStringLiteral("job.ini")},
               false);
}
BENCHMARK(OstrelUnattendedBaselineParseOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// --- Program list ---------------------------------------------------------------

constexpr int kPrograms = 200;
// Kinds are dealt out in turn: 200 = 28 * 7 + 4, so kinds 1 to 4 get 29 programs each and 5, 6 and
// 14 get 28.
const int kKinds[] = {1, 2, 3, 4, 5, 6, 14};

struct ProgramFixture
{
    QString own;
    QStringList iniFiles;
};

// Builds the registry entries, program folders and INI files on the first call; later calls return
// the same fixture. Both list benchmarks call it before their loop, so the building isn't timed.
const ProgramFixture& programs()
{
    static const ProgramFixture fixture = [] {
        ProgramFixture f;
        const QString root = scratch().path() + QStringLiteral("/registry");
        QDir().mkpath(root);
        // The environment names the scratch folder before the store is created and the first key
        // written.
        qputenv("TALVEX_REGISTRY_ROOT", QFile::encodeName(root));
        f.own = scratch().path() + QStringLiteral("/own/");
        QDir().mkpath(f.own);
        platform::RegistryStore store(platform::RegistryHive::LocalMachine);
        for (int i = 0; i < kPrograms; ++i) {
            // For example i = 6 gives kind 14, i = 7 starts again at kind 1, and i = 199 gives
            // kind 4.
            const int kind = kKinds[i % std::size(kKinds)];
            const library::TProgramKindInfo& info = library::ProgramKindInfo(kind);
            // A folder per program keeps INI files apart: programs 0 and 7 are of the same kind
            // and so share a file name.
            const QString folder = scratch().path() + QStringLiteral("/p%1/").arg(i);
            QDir().mkpath(folder);
            const QString key = QStringLiteral("SOFTWARE\\Pelrand\\Program%1").arg(i);
            store.WriteValue(key, QStringLiteral("ProgramAzonosito"), platform::RegistryValue::FromString(info.ProductName));
            store.WriteValue(key, QStringLiteral("ProgramPath"), platform::RegistryValue::FromString(folder));
            QByteArray ini = "[SQLServer]\r\nServerName=szerver\r\nDatabasePath=/adat/\r\nPortName=3050\r\n"
                             "ConnectionProtocol=TCP\r\n[Program]\r\nVerzioszam=2.1\r\nUtolsoMentes=2024. 01. 02.\r\n"
                             "ElsodlegesMentesiUtvonal=/mentes/1/\r\nMasodlagosMentesiUtvonal=/mentes/2/\r\n"
                             "MentesIdopontTipus=1\r\nMentesFileNameGenerate=2\r\nUtolsoCeg=5\r\nFelhasznalo=Eva\r\n";
            // Filler keys Egyeb0 to Egyeb29 land in [Program], the last section opened; the
            // baseline never asks for them but their lines are still in the file.
            for (int k = 0; k < 30; ++k)
                ini += "Egyeb" + QByteArray::number(k) + "=ertek\r\n";
            writeText(folder + info.IniFile, ini);
            f.iniFiles << folder + info.IniFile;
        }
        maintenance::SetMaintenanceProgramFolder(f.own);
        return f;
    }();
    return fixture;
}

void FillInstalledProgramList200(benchmark::State& state)
{
    const ProgramFixture& f = programs();
    maintenance::TKarbantartasAdatok job;
    maintenance::InitKarbantartasAdatok(job);
    for (auto _ : state) {
        // A new list each time, so an iteration never starts with items left by the one before.
        maintenance::TInstalledProgramList list;
        maintenance::FillInstalledProgramList(list, job);
        if (list.Items.size() != kPrograms) state.SkipWithError("wrong list");
        benchmark::DoNotOptimize(list);
    }
    (void)f;
}
BENCHMARK(FillInstalledProgramList200)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void ProgramListBaselineIniFilesOnly(benchmark::State& state)
{
    const ProgramFixture& f = programs();
    const QString p = QStringLiteral("Program"), s = QStringLiteral("SQLServer");
    // Of these 14 keys the fixture writes 8, and of the 6 server keys below 4; the rest fall back
    // to the empty default. One iteration makes 200 * 20 = 4,000 reads.
    const char* programKeys[] = {"Verzioszam", "UtolsoMentes", "ElsodlegesMentesiUtvonal", "MasodlagosMentesiUtvonal",
                                 "MentesIdopontTipus", "MentesFileNameGenerate", "UtolsoCeg", "SajatMentesiUtvonal",
                                 "SajatVisszatoltesiUtvonal", "SajatFrissitesiUtvonal", "SajatProgramMentesiUtvonal",
                                 "SajatProgramVisszatoltesiUtvonal", "Felhasznalo", "StoreSomeSettingsLocally"};
    const char* serverKeys[] = {"ServerName", "DatabasePath", "PortName", "UserInfo1", "UserInfo2", "ConnectionProtocol"};
    for (auto _ : state) {
        // The summed lengths give the reads a used result, so the compiler can't drop them.
        qsizetype total = 0;
        for (const QString& file : f.iniFiles) {
            // The object is made anew for each file in each iteration, so no contents carry over
            // in it.
            platform::TIniFile ini(file);
            for (const char* key : serverKeys)
                total += ini.ReadString(s, QLatin1String(key), QString()).size();
            for (const char* key : programKeys)
                total += ini.ReadString(p, QLatin1String(key), QString()).size();
        }
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(ProgramListBaselineIniFilesOnly)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
