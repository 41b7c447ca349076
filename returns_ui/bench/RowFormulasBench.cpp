// The 06084 main-sheet editor on a full return (every value cell of the four
// month pages holding a value, a hundred persons): one Enter on page 01
// (every cell and the header stored, the person copies, the sheet filtered,
// the page's computed cells through the row formulas), the same for every
// page, against one pass that reads and rewrites each bound field line of
// the same document.
#include "returns/SheetTemplates.h"
#include "returns_ui/editors/M06084ADialog.h"

#include "returns_ui/bench/BoundFieldsBaseline.h"

#include <benchmark/benchmark.h>

using namespace returns_ui;

namespace
{

constexpr int Persons = 100;

struct TFullReturn
{
    returns::TDokumentumok docs;
    std::unique_ptr<TM06084_A_Dlg> dlg;
    QStringList codes; // the bound fields of the month pages

    TFullReturn()
    {
        docs.SetCorrectionSerial(-1);
        docs.SetCompanyName(QStringLiteral("Kovács és Társa Kft."));
        QStringList lines = {QStringLiteral("0A0001E002A=12345678241"),
                             QStringLiteral("0A0001E007A=Kovács és Társa Kft."),
                             QStringLiteral("0A0001E028A=20060101"), QStringLiteral("0A0001E029A=20061231")};
        platform::TStringList pieces;
        int n = 0;
        for (const char* name : {"LC_06084A_01", "LC_06084A_02_1", "LC_06084A_02_2", "LC_06084A_02_3"}) {
            const platform::TStringList* tmpl = returns::SheetTemplate(6, QString::fromLatin1(name));
            for (int i = 0; tmpl && i < tmpl->Count(); ++i) {
                returns::SplitText(QLatin1Char('\t'), tmpl->Strings(i), &pieces);
                if (pieces.Strings(0).isEmpty()) continue; // headings
                for (int k = 3; k < pieces.Count(); ++k)
                    if (!pieces.Strings(k).isEmpty()) {
                        codes << pieces.Strings(k);
                        lines << pieces.Strings(k) + QStringLiteral("=%1").arg(1000 + (n++ % 997));
                    }
            }
        }
        docs.Main()->Add(platform::TStringList(lines));
        for (int p = 0; p < Persons; ++p) {
            returns::TDokumentum person;
            person.Add(platform::TStringList(QStringList{QStringLiteral("0A0001C001A=12345678241"),
                                                         QStringLiteral("0C0001D0104BA=%1").arg(100 + p)}));
            person.SetName(QStringLiteral("Dolgozó %1").arg(p));
            docs.Add(person);
        }
        dlg = std::make_unique<TM06084_A_Dlg>(nullptr, docs, QString());
    }
};

void BM_RowFormulas(benchmark::State& state)
{
    TFullReturn r;
    state.counters["lines"] = r.docs.Main()->Items(0)->Count();
    for (auto _ : state)
        r.dlg->Engine().RefreshComputedCells(false, 1);
}

void BM_RowFormulasEveryPage(benchmark::State& state)
{
    TFullReturn r;
    for (auto _ : state)
        r.dlg->Engine().RefreshComputedCells(false, 0);
}

// The same opened document; each bound field of the month pages is read and
// written back once, then the sheet replaced, as the store does.
void BM_RowFormulasBaselineRewriteBoundFields(benchmark::State& state)
{
    TFullReturn r;
    returns_ui_bench::RewriteFields(state, r.codes, *r.docs.Main()->Items(0));
}

} // namespace

BENCHMARK(BM_RowFormulas)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_RowFormulasEveryPage)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_RowFormulasBaselineRewriteBoundFields)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
