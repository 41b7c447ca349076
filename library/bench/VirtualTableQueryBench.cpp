// Sorting and filtering a million records, against std::sort of the same
// keys taken out of the table and a hand-written loop with the same predicate.

#include "library/VirtualTableUnit.h"
#include "platform/Codecs.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

using namespace library;

namespace
{

// Times sorting and filtering of one shared table against plain C++ over the same values. data()
// builds the table and matching vectors once, and the benchmarks reach them through it. Those that
// sort or filter the table change its state, so each sets the sort or filter again before it ends.
// The plain versions work on copies or only read, leaving the vectors in record order.
constexpr int kRecords = 1000000;
// The hand loop and the filter handler repeat these two conditions in C++; change all three
// together or the timings no longer compare.
const char* const kFilter = "(KOD < 500000) AND (NEV LIKE 'A%')";

// Element i of both vectors holds the values of physical record i.
struct Data
{
    TVirtualTable table;
    std::vector<int> kod;
    std::vector<QString> nev;
};

Data& data()
{
    // Built on the first call, ahead of that benchmark's timed loop, and kept until the program
    // ends. The fixed seed gives the same keys in each run.
    static Data* d = [] {
        auto* d = new Data;
        TCustomVirtualField* kod = d->table.Fields().AddField("KOD", vftInteger);
        TCustomVirtualField* nev = d->table.Fields().AddField("NEV", vftString);
        const QString letters = QString::fromUtf8("AaÁáBbEeÉéOoÖöŐőUuÜüŰűZz");
        std::mt19937 rng(42);
        d->table.AppendRecords(kRecords, false);
        for (int i = 0; i < kRecords; ++i) {
            d->table.SetCurrentIndex(i);
            const int k = static_cast<int>(rng() % 1000000);
            QString n;
            for (int c = 0; c < 8; ++c)
                n += letters[static_cast<int>(rng() % letters.size())];
            kod->StoreInteger(k);
            nev->StoreString(n);
            d->kod.push_back(k);
            d->nev.push_back(n);
        }
        return d;
    }();
    return *d;
}

void BM_SortIntegerKey(benchmark::State& state)
{
    Data& d = data();
    for (auto _ : state) {
        d.table.SetSort("KOD");
        state.PauseTiming();
        // Changes the sort outside the timing, so that the next SetSort is a real change and not a
        // repeat of the current one.
        d.table.SetSort("");
        state.ResumeTiming();
    }
}

void BM_StdSortIntegerKeys(benchmark::State& state)
{
    Data& d = data();
    for (auto _ : state) {
        state.PauseTiming();
        // std::sort works in place, so each iteration needs a fresh unsorted copy; otherwise later
        // ones would time already sorted input.
        std::vector<int> keys = d.kod;
        state.ResumeTiming();
        std::sort(keys.begin(), keys.end());
        benchmark::DoNotOptimize(keys.data());
    }
}

void BM_SortStringKey(benchmark::State& state)
{
    Data& d = data();
    for (auto _ : state) {
        d.table.SetSort("NEV");
        state.PauseTiming();
        d.table.SetSort("");
        state.ResumeTiming();
    }
}

// The same order: upper-cased texts compared by their Windows-1250 bytes.
void BM_StdSortStringKeys(benchmark::State& state)
{
    Data& d = data();
    std::vector<QString> upper;
    for (const QString& n : d.nev)
        upper.push_back(n.toUpper());
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<QString> keys = upper;
        state.ResumeTiming();
        std::sort(keys.begin(), keys.end(),
                  [](const QString& a, const QString& b) { return platform::CompareWin1250(a, b) < 0; });
        benchmark::DoNotOptimize(keys.data());
    }
}

// The same keys as the table's bytes: upper-cased Windows-1250 text.
void BM_StdSortByteKeys(benchmark::State& state)
{
    Data& d = data();
    std::vector<std::string> upper;
    for (const QString& n : d.nev)
        upper.push_back(platform::ToWin1250(n.toUpper()).toStdString());
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::string> keys = upper;
        state.ResumeTiming();
        // std::string compares bytes as unsigned, so accented letters follow plain ones: Á (0xC1)
        // comes after Z (0x5A).
        std::sort(keys.begin(), keys.end());
        benchmark::DoNotOptimize(keys.data());
    }
}

void BM_FilterTwoTerms(benchmark::State& state)
{
    Data& d = data();
    d.table.SetFilter(kFilter);
    for (auto _ : state) {
        d.table.ApplyFilter();
        benchmark::DoNotOptimize(d.table.RecordCount());
    }
    // Must be read while the filter is still set, before the next line replaces it.
    state.counters["visible"] = d.table.RecordCount();
    d.table.SetFilter("");
}

void BM_HandLoopTwoTerms(benchmark::State& state)
{
    Data& d = data();
    std::vector<std::uint8_t> flags(kRecords);
    for (auto _ : state) {
        int visible = 0;
        for (int i = 0; i < kRecords; ++i) {
            const bool accept = d.kod[i] < 500000 && d.nev[i].startsWith(QLatin1Char('A'));
            // One byte is written per record, 0 for accepted and 2 for rejected, so the loop
            // stores a result as well as counting. KOD 499999 with a name in "A" gives 0; a name
            // in "a" or "Á" gives 2.
            flags[i] = accept ? 0 : 2;
            visible += accept;
        }
        benchmark::DoNotOptimize(flags.data());
        state.counters["visible"] = visible;
    }
}

// The same predicate through the table's fields, as a filter handler.
void BM_FilterHandlerTwoTerms(benchmark::State& state)
{
    Data& d = data();
    TCustomVirtualField* kod = d.table.FieldByName("KOD");
    TCustomVirtualField* nev = d.table.FieldByName("NEV");
    // The fields are looked up once and captured as pointers, so no name search is timed. They
    // take no record number and read whichever record the table is testing.
    d.table.SetOnFilterRecord([kod, nev](TVirtualTable&, bool& accept) {
        accept = kod->AsInteger() < 500000 && nev->AsString().startsWith(QLatin1Char('A'));
    });
    d.table.SetFiltered(true);
    for (auto _ : state) {
        d.table.ApplyFilter();
        benchmark::DoNotOptimize(d.table.RecordCount());
    }
    d.table.SetFiltered(false);
    d.table.SetOnFilterRecord({});
}

} // namespace

// With no fixed iteration count, the library may call a function several times while finding one,
// so each must leave the shared table ready for another call.
BENCHMARK(BM_SortIntegerKey)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdSortIntegerKeys)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortStringKey)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdSortStringKeys)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdSortByteKeys)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterTwoTerms)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HandLoopTwoTerms)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterHandlerTwoTerms)->Unit(benchmark::kMillisecond);
