// The 0708 summary rules and the print pages of a return of 10,000 persons
// with 200 field lines each, against one plain walk that reads every line of
// every person once (name split off, value read as a number).

#include "returns/LocalTypes.h"
#include "returns/SummaryRules.h"
#include "returns/bench/FieldWalk.h"

#include <benchmark/benchmark.h>

using namespace returns;

namespace
{

constexpr int Persons = 10000;
constexpr int LinesPerPerson = 200;

// A person sheet of 200 lines spread over the 0708 pages: header fields,
// summed rows, pension fund pairs and discounted contributions on two K
// instances, so that the rules, the clean-up and the pages all find work.
TStringList personSheet(int p)
{
    TStringList s;
    const auto add = [&s](const QString& name, qint64 value) {
        s.Add(name + QLatin1Char('=') + QString::number(value));
    };
    s.Add(QStringLiteral("0A0001C001A=12345678"));
    s.Add(QStringLiteral("0A0001C003A=Mérce Kft."));
    s.Add(QStringLiteral("0A0001C011A=Személy %1").arg(p));
    s.Add(QStringLiteral("0A0001C613A=%1").arg(261 + p % 20));
    add(QStringLiteral("0F0001C0510BA"), 261 + p % 20);
    add(QStringLiteral("0F0001C0510CA"), 1000 + p);
    add(QStringLiteral("0K0001B011A"), p % 2 ? 1 : 11);
    add(QStringLiteral("0K0002B011A"), 7);
    add(QStringLiteral("0K0001C0649CA"), 300);
    add(QStringLiteral("0K0002C0649CA"), 400);
    add(QStringLiteral("0Q0001C0813BA"), 50);
    int row = 381;
    while (s.Count() < LinesPerPerson) {
        const QChar page = QLatin1Char("BCDEFHIMNOP"[row % 11]);
        add(QStringLiteral("0") + page + QStringLiteral("0001C%1CA").arg(row, 4, 10, QLatin1Char('0')),
            row * 10 + p % 97);
        ++row;
        if (row > 800) row = 381;
    }
    return s;
}

std::unique_ptr<TDokumentumok> makeReturn()
{
    auto docs = std::make_unique<TDokumentumok>();
    docs->SetKind(7);
    docs->SetCorrectionSerial(-1);
    TStringList main;
    main.Add(QStringLiteral("0A0001C002A=12345678"));
    main.Add(QStringLiteral("0A0001C004A=8000000000"));
    main.Add(QStringLiteral("0A0001C007A=Mérce Kft."));
    docs->Main()->Add(main);
    for (int p = 0; p < Persons; ++p) {
        auto d = std::make_unique<TDokumentum>();
        d->Add(personSheet(p));
        docs->AddOwned(std::move(d));
    }
    return docs;
}

TDokumentumok& sharedReturn()
{
    static const std::unique_ptr<TDokumentumok> docs = makeReturn();
    return *docs;
}

void BM_PlainWalk(benchmark::State& state)
{
    const TDokumentumok& docs = sharedReturn();
    for (auto _ : state) benchmark::DoNotOptimize(WalkFieldLines(docs));
}
BENCHMARK(BM_PlainWalk)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_ApplySummaryRules0708(benchmark::State& state)
{
    TDokumentumok& docs = sharedReturn();
    for (auto _ : state) Form_A0708::ApplySummaryRules(docs);
}
BENCHMARK(BM_ApplySummaryRules0708)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// Print copies of every person, one at a time, as printing makes them.
void BM_BuildPrintPages0708(benchmark::State& state)
{
    const TDokumentumok& docs = sharedReturn();
    for (auto _ : state) {
        int pages = 0;
        for (int p = 0; p < docs.Count(); ++p) {
            TDokumentum copy;
            copy.Assign(docs.Items(p));
            copy.SetKind(docs.Kind());
            copy.BuildPrintPages(false, false, false);
            pages += copy.Count() - 1;
        }
        benchmark::DoNotOptimize(pages);
    }
}
BENCHMARK(BM_BuildPrintPages0708)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

} // namespace
