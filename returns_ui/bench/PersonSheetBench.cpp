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
                                 .arg(start, 4, 10, QLatin1Char('0'))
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

// The same document after the editor opened it; each bound field is read and
// written back once, then the sheet replaced, as the store does.
void BM_BaselineRewriteBoundFields(benchmark::State& state)
{
    TEditor e;
    returns_ui_bench::RewriteBoundFields(state, e.dlg->Engine(), *e.doc.Items(0));
}

} // namespace

BENCHMARK(BM_PersonSheetRecalculate)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_BaselineRewriteBoundFields)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// --- Row components listing --------------------------------------------

#include "returns/SheetTemplates.h"
#include "returns_ui/editors/ComponentsListing.h"

namespace
{

// 10,000 persons, each with a value in every field that the rules of
// 0608A page 02 sum, on two page copies.
const returns::TDokumentumok& listingReturn()
{
    static const std::unique_ptr<returns::TDokumentumok> docs = [] {
        auto d = std::make_unique<returns::TDokumentumok>();
        QStringList fields;
        const platform::TStringList* rules = returns::SheetTemplate(1, QStringLiteral("LC_0608Sum"));
        for (int i = 0; rules && i < rules->Count(); ++i)
            for (const QString& term : rules->Strings(i).section(QLatin1Char('='), 1).split(QLatin1Char('+')))
                if (term.startsWith(QLatin1String("D."))) fields << term.mid(2);
        for (int p = 0; p < 10000; ++p) {
            QStringList lines;
            for (const QString& f : fields) {
                lines << f + QStringLiteral("=%1").arg(100 + p % 900);
                lines << f.left(2) + QStringLiteral("0002") + f.mid(6) + QStringLiteral("=%1").arg(1 + p % 7);
            }
            returns::TDokumentum person;
            person.Add(platform::TStringList(lines));
            person.SetName(QStringLiteral("Dolgozó %1").arg(p));
            person.SetTaxId(QStringLiteral("8%1").arg(p, 9, 10, QLatin1Char('0')));
            d->Add(person);
        }
        return d;
    }();
    return *docs;
}

void BM_ComponentsListing(benchmark::State& state)
{
    const returns::TDokumentumok& docs = listingReturn();
    TComponentsListing l;
    l.Kind = 1;
    l.Templates = {QStringLiteral("LC_0608A_02")};
    l.Rules = QStringLiteral("LC_0608Sum");
    l.CodePrefixes = {QStringLiteral("0C")};
    l.Highlight = true;
    l.ProductLine = QStringLiteral("P");
    l.DateLine = QStringLiteral("D");
    size_t pages = 0;
    for (auto _ : state)
        pages = BuildComponentsListing(l, docs).size();
    state.counters["pages"] = double(pages);
}

// The same walk without the listing: every person line of every summand of
// every row, the non-zero values summed.
void BM_BaselineSumRowFields(benchmark::State& state)
{
    const returns::TDokumentumok& docs = listingReturn();
    const platform::TStringList* rules = returns::SheetTemplate(1, QStringLiteral("LC_0608Sum"));
    std::vector<QStringList> rowKeys;
    for (const auto& [code, label] : ListingRows(1, {QStringLiteral("LC_0608A_02")})) {
        (void)label;
        QStringList keys;
        for (int i = 0; rules && i < rules->Count(); ++i)
            if (rules->Strings(i).startsWith(QStringLiteral("S.") + code + QLatin1Char('=')))
                for (const QString& term : rules->Strings(i).section(QLatin1Char('='), 1).split(QLatin1Char('+')))
                    keys << term.mid(2, 2) + term.mid(8);
        rowKeys.push_back(keys);
    }
    qint64 sum = 0;
    for (auto _ : state) {
        sum = 0;
        for (const QStringList& keys : rowKeys)
            for (int p = 0; p < docs.Count(); ++p) {
                const platform::TStringList& lines = *docs.Items(p)->Items(0);
                for (const QString& key : keys)
                    for (int i = 0; i < lines.Count(); ++i) {
                        const QString line = lines.Strings(i);
                        const qsizetype eq = line.indexOf(QLatin1Char('='));
                        if (eq < 0 || returns::AsciiUpper(line.left(2) + line.mid(6, eq - 6)) != key) continue;
                        sum += returns::ValueToInt(line.mid(eq + 1));
                    }
            }
    }
    benchmark::DoNotOptimize(sum);
}

} // namespace

BENCHMARK(BM_ComponentsListing)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_BaselineSumRowFields)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
