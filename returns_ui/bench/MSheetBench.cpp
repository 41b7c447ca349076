// The 0708 person-sheet editor on a person with ten instances of every
// dynamic page: opening it (pages built, totals computed) and one Enter
// (every cell stored, the converter's routines run, every total refreshed),
// against one pass that reads and rewrites each bound field line of the same
// document.
#include "returns/SheetTemplates.h"
#include "returns_ui/M0708Dialog.h"

#include "returns_ui/bench/BoundFieldsBaseline.h"

#include <benchmark/benchmark.h>

using namespace returns_ui;

namespace
{

constexpr int Instances = 10;

// Every dynamic page has ten instances, each with its start field and
// values in the first three integer fields of its template.
QStringList personLines()
{
    QStringList lines = {QStringLiteral("0A0001C004A=8123456789"), QStringLiteral("0A0001C011A=Kiss Éva"),
                         QStringLiteral("0A0001C016A=20070301"), QStringLiteral("0A0001C017A=20070331"),
                         QStringLiteral("0B0001C0382BA=900"), QStringLiteral("0B0001C0382CA=100")};
    platform::TStringList pieces;
    for (const TMPageSpec& p : Spec0708().Pages) {
        if (!p.Dynamic) continue;
        QStringList codes;
        const platform::TStringList* tmpl = returns::SheetTemplate(7, p.Template);
        for (int i = 0; tmpl && i < tmpl->Count() && codes.size() < 3; ++i) {
            returns::SplitText(QLatin1Char('\t'), tmpl->Strings(i), &pieces);
            if (pieces.Count() < 4 || pieces.Strings(0).isEmpty() || pieces.Strings(0) == QLatin1String("0")) continue;
            for (int k = 3; k < pieces.Count() && codes.size() < 3; ++k)
                if (!pieces.Strings(k).isEmpty() && Spec0708().CellType(FieldKey(pieces.Strings(k))) == output::sctInteger)
                    codes << pieces.Strings(k);
        }
        for (int n = 1; n <= Instances; ++n) {
            lines << p.Sheet + QStringLiteral("%1B009A=20").arg(n, 4, 10, QLatin1Char('0'));
            for (const QString& code : codes)
                lines << CodeOnInstance(code, n) + QStringLiteral("=%1").arg(1000 + n);
        }
    }
    return lines;
}

struct TEditor
{
    TDokumentum doc;
    returns::TDokumentumok docs;
    std::unique_ptr<TM0708Dlg> dlg;
    TEditor()
    {
        doc.Add(platform::TStringList(personLines()));
        docs.SetCorrectionSerial(-1);
    }
    void Open() { dlg = std::make_unique<TM0708Dlg>(nullptr, doc, docs, QString()); }
};

void BM_MSheetOpenRecalculate(benchmark::State& state)
{
    TEditor e;
    const QString text = e.doc.Items(0)->Text();
    for (auto _ : state) {
        e.Open();
        state.PauseTiming();
        e.dlg.reset();
        e.doc.Items(0)->SetText(text);
        state.ResumeTiming();
    }
    e.Open();
    state.counters["lines"] = e.doc.Items(0)->Count();
    state.counters["grids"] = double(e.dlg->Engine().AllGrids().size());
}

void BM_MSheetEnter(benchmark::State& state)
{
    TEditor e;
    e.Open();
    state.counters["lines"] = e.doc.Items(0)->Count();
    for (auto _ : state)
        e.dlg->Engine().Recalculate();
}

// One Enter after a value was typed into a cell: the store finds the sheet
// changed, so the converter's routines and the totals run again.
void BM_MSheetEnterAfterEdit(benchmark::State& state)
{
    TEditor e;
    e.Open();
    returns_ui_bench::TInputEdit edit(e.dlg->Engine());
    if (!edit.Found()) state.SkipWithError("no integer cell holds a value");
    for (auto _ : state) {
        edit();
        e.dlg->Engine().Recalculate();
    }
}

// The same document after the editor opened it; each bound field is read and
// written back once, then the sheet replaced, as the store does.
void BM_MSheetBaselineRewriteBoundFields(benchmark::State& state)
{
    TEditor e;
    e.Open();
    returns_ui_bench::RewriteBoundFields(state, e.dlg->Engine(), *e.doc.Items(0));
}

} // namespace

BENCHMARK(BM_MSheetOpenRecalculate)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_MSheetEnter)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_MSheetEnterAfterEdit)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_MSheetBaselineRewriteBoundFields)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
