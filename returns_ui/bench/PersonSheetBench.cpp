// One Enter in the 0608 person-sheet editor on a person with 30 copies of
// every dynamic page: every cell stored, the converter's routines run and
// every total refreshed, against one pass that reads and rewrites each bound
// field line of the same document.
#include "returns_ui/M0608Dialog.h"

#include "returns_ui/bench/BoundFieldsBaseline.h"

#include <benchmark/benchmark.h>

using namespace returns_ui;

namespace
{

constexpr int Copies = 30;

// Copy k of each dynamic page starts at page instance 3k + 1 and holds
// values on it and on the two instances after it.
QStringList personLines()
{
    QStringList lines = {QStringLiteral("0A0001C005A=8123456789"), QStringLiteral("0A0001C012A=Kiss Éva"),
                         QStringLiteral("0A0001C013A=20060301"), QStringLiteral("0A0001C014A=20060331")};
    for (int row = 61; row <= 88; ++row)
        lines << QStringLiteral("0B0001C00%1BA=%2").arg(row).arg(row * 100);
    const char* const sheets[] = {"0E", "0F", "0G", "0H", "0I", "0J"};
    for (int k = 0; k < Copies; ++k) {
        const int start = 3 * k + 1;
        for (const char* s : sheets) {
            const QString x = QString::fromLatin1(s);
            lines << x + QStringLiteral("%1B008A=2%2").arg(start, 4, 10, QLatin1Char('0')).arg(k % 10);
            for (int row = 1; row <= 3; ++row)
                lines << x + QStringLiteral("%1C0%2CA=%3")
                                 .arg(start + row - 1, 4, 10, QLatin1Char('0'))
                                 .arg(s[1] == 'E' ? 144 : s[1] == 'F' ? 174 : s[1] == 'G' ? 207 : s[1] == 'I' ? 258 : 282)
                                 .arg(1000 + row);
        }
        for (int i = 0; i < 3; ++i)
            lines << QStringLiteral("0E%1D0162AA=20%2").arg(start + i, 4, 10, QLatin1Char('0')).arg(k, 2, 10, QLatin1Char('0'));
    }
    return lines;
}

struct TEditor
{
    TDokumentum doc;
    returns::TDokumentumok docs;
    std::unique_ptr<TM0608Dlg> dlg;
    TEditor()
    {
        doc.Add(platform::TStringList(personLines()));
        docs.SetCorrectionSerial(-1);
        dlg = std::make_unique<TM0608Dlg>(nullptr, doc, docs, QString());
    }
};

void BM_PersonSheetRecalculate(benchmark::State& state)
{
    TEditor e;
    state.counters["lines"] = e.doc.Items(0)->Count();
    state.counters["grids"] = double(e.dlg->Engine().AllGrids().size());
    for (auto _ : state)
        e.dlg->Engine().Recalculate();
}

// One Enter after a value was typed into a cell: the store finds the sheet
// changed, so the converter's routines and the totals run again.
void BM_PersonSheetEnterAfterEdit(benchmark::State& state)
{
    TEditor e;
    returns_ui_bench::TInputEdit edit(e.dlg->Engine());
    if (!edit.Found()) state.SkipWithError("no integer cell holds a value");
    for (auto _ : state) {
        edit();
        e.dlg->Engine().Recalculate();
    }
}

// The same document after the editor opened it; each bound field is read and
// written back once, then the sheet replaced, as the store does.
void BM_BaselineRewriteBoundFields(benchmark::State& state)
{
    TEditor e;
    returns_ui_bench::RewriteBoundFields(state, e.dlg->Engine(), *e.doc.Items(0));
}

} // namespace

BENCHMARK(BM_PersonSheetRecalculate)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_PersonSheetEnterAfterEdit)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_BaselineRewriteBoundFields)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
