// The table operations that must cost the same per record whatever the
// table's size: appending to a filtered table, walking a filtered table
// reading the record number, moving to a record number, and inserting and
// deleting records of a sorted table. Each runs at 10k, 100k and 1M records;
// the figure is the time per operation (items_per_second), which should not
// fall as the table grows.

#include "library/VirtualTableUnit.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>

using namespace library;

namespace
{

constexpr int kOperations = 512;

// A table of Size records with an integer key KOD (random) and a text NEV;
// every table is built once per size and reused by the benchmarks.
std::unique_ptr<TVirtualTable> makeTable(int size)
{
    auto table = std::make_unique<TVirtualTable>();
    TCustomVirtualField* kod = table->Fields().AddField("KOD", vftInteger);
    TCustomVirtualField* nev = table->Fields().AddField("NEV", vftString);
    std::mt19937 rng(11);
    // Room for the records the benchmarks append, so that no column grows
    // (and copies itself) inside a timed loop: warm alike at every size.
    table->AppendRecords(size + 4 * kOperations, false);
    for (int i = 0; i < size; ++i) {
        table->SetCurrentIndex(i);
        kod->StoreInteger(static_cast<int>(rng() % 1000000));
        nev->StoreString(QStringLiteral("N%1").arg(i % 977));
    }
    while (table->PhysicalRecordCount() > size) {
        table->SetCurrentIndex(table->PhysicalRecordCount() - 1);
        table->DeleteRecordOnly();
    }
    return table;
}

// Half the records pass the filter.
const char* const kFilter = "KOD < 500000";

// One untimed round of appends, so that the order arrays have room too.
void warm(TVirtualTable& table)
{
    const int size = table.PhysicalRecordCount();
    for (int i = 0; i < 2 * kOperations; ++i)
        table.Append();
    while (table.PhysicalRecordCount() > size) {
        table.SetCurrentIndex(table.PhysicalRecordCount() - 1);
        table.DeleteRecordOnly();
    }
}

void appendAndRemove(benchmark::State& state, TVirtualTable& table)
{
    warm(table);
    TCustomVirtualField* kod = table.FieldByName("KOD");
    const int size = table.PhysicalRecordCount();
    for (auto _ : state) {
        for (int i = 0; i < kOperations; ++i) {
            table.Append();
            kod->SetAsInteger(i * 1000);
        }
        state.PauseTiming();
        // Back to the starting size, from the physical end.
        while (table.PhysicalRecordCount() > size) {
            table.SetCurrentIndex(table.PhysicalRecordCount() - 1);
            table.DeleteRecordOnly();
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kOperations);
}

// Append on a filtered table tests the new record alone.
void BM_FilteredAppend(benchmark::State& state)
{
    auto table = makeTable(static_cast<int>(state.range(0)));
    table->SetFilter(kFilter);
    appendAndRemove(state, *table);
}

// RecNo read at every step of a walk over a filtered table.
void BM_FilteredWalkRecNo(benchmark::State& state)
{
    auto table = makeTable(static_cast<int>(state.range(0)));
    table->SetFilter(kFilter);
    const int start = table->RecordCount() / 2;
    for (auto _ : state) {
        table->MoveToRecNo(start);
        std::int64_t sum = 0;
        for (int i = 0; i < kOperations && !table->Eof(); ++i) {
            sum += table->RecNo();
            table->Next();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kOperations);
}

// MoveToRecNo to scattered record numbers of a filtered table.
void BM_FilteredMoveToRecNo(benchmark::State& state)
{
    auto table = makeTable(static_cast<int>(state.range(0)));
    table->SetFilter(kFilter);
    const int count = table->RecordCount();
    std::mt19937 rng(5);
    for (auto _ : state) {
        for (int i = 0; i < kOperations; ++i)
            table->MoveToRecNo(1 + static_cast<int>(rng() % count));
        benchmark::DoNotOptimize(table->CurrentIndex());
    }
    state.SetItemsProcessed(state.iterations() * kOperations);
}

// Append on a sorted table: the new record joins the order at its end.
void BM_SortedAppend(benchmark::State& state)
{
    auto table = makeTable(static_cast<int>(state.range(0)));
    table->SetSort("KOD");
    appendAndRemove(state, *table);
}

// Delete, one by one, of the last physical records of a sorted table, as
// EmptyTable's order of deletion goes; each stands at a random order position.
void BM_SortedDeleteLast(benchmark::State& state)
{
    auto table = makeTable(static_cast<int>(state.range(0)) + kOperations);
    table->SetSort("KOD");
    TCustomVirtualField* kod = table->FieldByName("KOD");
    std::mt19937 rng(3);
    for (auto _ : state) {
        for (int i = 0; i < kOperations; ++i) {
            table->SetCurrentIndex(table->PhysicalRecordCount() - 1);
            table->Delete();
        }
        state.PauseTiming();
        // Refilled at random order positions, as the deleted ones stood.
        for (int i = 0; i < kOperations; ++i) {
            table->Insert(table->PhysicalRecordCount());
            kod->StoreInteger(static_cast<int>(rng() % 1000000));
        }
        table->Post();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kOperations);
}

// Insert at the physical end of a sorted table, before the sort runs again.
void BM_SortedInsertAtEnd(benchmark::State& state)
{
    auto table = makeTable(static_cast<int>(state.range(0)));
    table->SetSort("KOD");
    warm(*table);
    const int size = table->PhysicalRecordCount();
    for (auto _ : state) {
        for (int i = 0; i < kOperations; ++i)
            table->Insert(table->PhysicalRecordCount());
        state.PauseTiming();
        while (table->PhysicalRecordCount() > size) {
            table->SetCurrentIndex(table->PhysicalRecordCount() - 1);
            table->Delete();
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kOperations);
}

} // namespace

BENCHMARK(BM_FilteredAppend)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FilteredWalkRecNo)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FilteredMoveToRecNo)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SortedAppend)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
// A fixed number of rounds: each refill sorts the whole table again, untimed.
BENCHMARK(BM_SortedDeleteLast)->Arg(10000)->Arg(100000)->Arg(1000000)->Iterations(24)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SortedInsertAtEnd)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
