// Appending and walking a million records of five typed fields, against a
// plain vector of the same structs; memory per record from the allocator.
// Both sides run in warm memory: the heap is grown and touched before the
// first benchmark, and the allocator keeps what either freed in it (no fresh
// mapping per large block, no trimming), so neither pays page faults the
// other does not. Google Benchmark prints CPU beside wall time.

#include "library/VirtualTableUnit.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace library;

namespace
{

constexpr int kRecords = 1000000;
// int32 + int64 + double + currency (int64) + date-time (double)
constexpr double kRawBytesPerRecord = 4 + 8 + 8 + 8 + 8;

struct Row
{
    std::int32_t id;
    std::int64_t big;
    double amount;
    std::int64_t money;
    double day;
};

std::size_t heapInUse()
{
    return mallinfo2().uordblks;
}

void fillTable(TVirtualTable& table)
{
    TCustomVirtualField* id = table.Fields().AddField("ID", vftInteger);
    TCustomVirtualField* big = table.Fields().AddField("BIG", vftInt64);
    TCustomVirtualField* amount = table.Fields().AddField("AMOUNT", vftFloat);
    TCustomVirtualField* money = table.Fields().AddField("MONEY", vftCurrency);
    TCustomVirtualField* day = table.Fields().AddField("DAY", vftDateTime);
    for (int i = 0; i < kRecords; ++i) {
        table.Append();
        id->StoreInteger(i);
        big->StoreInt64(std::int64_t(i) * 1000);
        amount->StoreFloat(i * 0.5);
        money->StoreCurrency(platform::Currency::fromRaw(std::int64_t(i) * 10000));
        day->StoreDateTime(38777.0 + i % 365);
    }
}

double walkTable(TVirtualTable& table)
{
    TCustomVirtualField* id = table.Fields().Items(0);
    TCustomVirtualField* big = table.Fields().Items(1);
    TCustomVirtualField* amount = table.Fields().Items(2);
    TCustomVirtualField* money = table.Fields().Items(3);
    TCustomVirtualField* day = table.Fields().Items(4);
    double sum = 0;
    table.First();
    while (!table.Eof()) {
        sum += id->AsInteger() + static_cast<double>(big->AsInt64()) + amount->AsFloat() +
               static_cast<double>(money->AsCurrency().raw()) + day->AsDateTime();
        table.Next();
    }
    return sum;
}

void BM_VirtualTableAppendAndWalk(benchmark::State& state)
{
    for (auto _ : state) {
        TVirtualTable table;
        fillTable(table);
        benchmark::DoNotOptimize(walkTable(table));
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_VectorAppendAndWalk(benchmark::State& state)
{
    for (auto _ : state) {
        std::vector<Row> rows;
        for (int i = 0; i < kRecords; ++i)
            rows.push_back({i, std::int64_t(i) * 1000, i * 0.5, std::int64_t(i) * 10000, 38777.0 + i % 365});
        double sum = 0;
        for (const Row& r : rows)
            sum += r.id + static_cast<double>(r.big) + r.amount + static_cast<double>(r.money) + r.day;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_VirtualTableWalkOnly(benchmark::State& state)
{
    TVirtualTable table;
    fillTable(table);
    for (auto _ : state)
        benchmark::DoNotOptimize(walkTable(table));
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_VirtualTableMemoryPerRecord(benchmark::State& state)
{
    for (auto _ : state) {
        const std::size_t before = heapInUse();
        auto table = std::make_unique<TVirtualTable>();
        fillTable(*table);
        const std::size_t after = heapInUse();
        state.counters["bytes_per_record"] = static_cast<double>(after - before) / kRecords;
        state.counters["raw_bytes_per_record"] = kRawBytesPerRecord;
        state.counters["ratio"] = static_cast<double>(after - before) / kRecords / kRawBytesPerRecord;
    }
}

} // namespace

BENCHMARK(BM_VirtualTableAppendAndWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VectorAppendAndWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VirtualTableWalkOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VirtualTableMemoryPerRecord)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv)
{
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    // The heap is grown and touched once before any benchmark, so that the
    // first one to run does not pay the page faults of growing it alone.
    {
        constexpr std::size_t kWarmBytes = std::size_t(256) << 20;
        void* block = std::malloc(kWarmBytes);
        if (block) std::memset(block, 1, kWarmBytes);
        benchmark::DoNotOptimize(block);
        std::free(block);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
