// The return workspace on a large company: opening it against the conversion
// and one store it is made of, paging through its list, and the ABEV export
// (F9) against the bare writer filling the same two files (the export file and
// the stored return).
//
//   returns_ui_bench [--persons N] [benchmark options]
//
// Compare the two sides from interleaved repetitions, e.g.
//   --benchmark_repetitions=3 --benchmark_enable_random_interleaving=true
// which run them in turns from the same state of the process's heap.
#include "library/CommonMessages.h"
#include "library/Dialogs.h"
#include "output/TalvexControls.h"
#include "platform/SafeSave.h"
#include "returns/APEHBevallasXMLWriter.h"
#include "returns/convert/ConvertReturn.h"
#include "returns_ui/Cegvalasztas.h"
#include "returns_ui/Embervalasztas.h"
#include "returns_ui/Main.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <future>

using namespace returns_ui;

namespace
{

QString g_root;
returns::TCegRecord g_company;
int g_persons = 10000;

void removeStored()
{
    QFile::remove(g_company.Folder + QStringLiteral("060803.xml"));
}

// Opens the workspace once and closes it, untimed, at the start of both
// sides: each then runs on a heap that has already held a whole return (the
// first run of a process pays for growing it, which would favour whichever
// benchmark comes second).
void warmUp()
{
    removeStored();
    TEmbervalasztasForm form;
    form.LoadReturn(1, g_company, QString(), -1, QString());
}

void BM_LoadReturn(benchmark::State& state)
{
    warmUp();
    for (auto _ : state) {
        state.PauseTiming();
        removeStored();
        auto form = std::make_unique<TEmbervalasztasForm>();
        state.ResumeTiming();
        const int n = form->LoadReturn(1, g_company, QString(), -1, QString());
        benchmark::DoNotOptimize(n);
        state.PauseTiming();
        form.reset();
        state.ResumeTiming();
    }
}

void BM_BaselineConvertAndStore(benchmark::State& state)
{
    warmUp();
    for (auto _ : state) {
        state.PauseTiming();
        removeStored();
        auto docs = std::make_unique<returns::TDokumentumok>();
        docs->SetCorrectionSerial(-1);
        state.ResumeTiming();
        const int n = returns::ConvertReturn(g_company.Folder, *docs, 1);
        returns::CreateReturnWriter(1)->SaveReturn(g_company, *docs,
                                                   g_company.Folder + QStringLiteral("060803.xml"));
        benchmark::DoNotOptimize(n);
        state.PauseTiming();
        docs.reset();
        state.ResumeTiming();
    }
}

void BM_PageDown500(benchmark::State& state)
{
    removeStored();
    TEmbervalasztasForm form;
    form.LoadReturn(1, g_company, QString(), -1, QString());
    form.show();
    for (auto _ : state) {
        form.DolgozokLV->SetItemIndex(0);
        for (int i = 0; i < 500; ++i) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
            QApplication::sendEvent(form.DolgozokLV, &press);
        }
        QApplication::processEvents();
    }
}

void BM_ExportF9(benchmark::State& state)
{
    removeStored();
    TEmbervalasztasForm form;
    form.LoadReturn(1, g_company, QString(), -1, QString());
    const QString file = g_root + QStringLiteral("/export.xml");
    library::TDialogHandlerScope<library::TOpenDialog> files([&file](library::TOpenDialog& d) {
        d.SetFileName(file);
        return true;
    });
    for (auto _ : state)
        form.ExportActionExecute();
}

// The bare writer doing the file work that the export must do: the export
// file and the stored return, both the writer's output, each made whole,
// synced and put in place. One run of the writer fills both (formatting the
// return twice is no work the export has to do), and the two files are synced
// at the same time as the export syncs them, so both sides wait for the disk
// alike and the ratio is what the export adds: its checks, the summary rows,
// the dialogs and the settings.
void BM_BaselineWriter(benchmark::State& state)
{
    removeStored();
    TEmbervalasztasForm form;
    form.LoadReturn(1, g_company, QString(), -1, QString());
    const QString file = g_root + QStringLiteral("/bare.xml");
    const QString stored = g_company.Folder + QStringLiteral("060803.xml");
    for (auto _ : state) {
        std::unique_ptr<returns::TAPEH_AMBevallasXMLWriter> writer = returns::CreateReturnWriter(1);
        platform::TSafeSaveFile second(stored);
        if (!second.open(QIODevice::WriteOnly)) second.Raise();
        std::future<bool> storedCommit;
        platform::SaveFileSafely(file, [&](QIODevice& out) {
            TTeeDevice tee(out, &second);
            writer->WriteReturnTo(form.Company, form.Docs(), tee);
            storedCommit = std::async(std::launch::async, [&second] { return second.Commit(); });
        });
        if (!storedCommit.get()) second.Raise();
    }
}

BENCHMARK(BM_LoadReturn)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK(BM_BaselineConvertAndStore)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK(BM_PageDown500)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK(BM_ExportF9)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(10);
BENCHMARK(BM_BaselineWriter)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    for (int i = 1; i + 1 < argc; ++i)
        if (QByteArray(argv[i]) == "--persons") {
            g_persons = QByteArray(argv[i + 1]).toInt();
            for (int k = i; k + 2 < argc; ++k)
                argv[k] = argv[k + 2];
            argc -= 2;
            break;
        }
    library::TScriptedMessageSink sink;
    library::SetMessageSink(&sink);
    QTemporaryDir temp;
    g_root = temp.path();
    ProgramFolder = g_root + QLatin1Char('/');
    Settings() = DefaultSettings(QStringLiteral("1.0.0"));
    const int made = QProcess::execute(QStringLiteral("python3"),
                                       {QStringLiteral(TALVEX_SOURCE_DIR "/tools/companytool/companytool"),
                                        QStringLiteral("demo"), g_root, QStringLiteral("--persons"),
                                        QString::number(g_persons)});
    if (made != 0) {
        std::fprintf(stderr, "companytool failed\n");
        return 1;
    }
    Settings().BerPath = g_root + QStringLiteral("/Ruv2006/");
    const TCompanyListing listing = ListCompanySources(1, Settings());
    g_company = listing.Companies.at(0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    library::SetMessageSink(nullptr);
    return 0;
}
