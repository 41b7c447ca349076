// The working field list's lookups, for persons that write and read their
// fields in the same order, in nearly the same one (a tenth of the fields
// left out, another tenth each person; every third field of the layout read
// back, present or not) and each in an order of its own. The
// baseline makes the same codes and value texts in the same orders and
// copies them into a buffer whose room is kept, as the list keeps its own:
// the work of a lookup is the difference. The hand-over of the lines,
// sorted, is measured the same way (see handOver).

#include "returns/SheetLines.h"
#include "returns/convert/Konvert.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

using namespace returns;

namespace
{

struct TBenchField
{
    char sheet;
    int page;
    char group;
    int row;
    char column;
};

constexpr int PersonsPerRound = 200;
constexpr int Variants = 8;

const std::vector<TBenchField>& benchFields()
{
    static const std::vector<TBenchField> fields = [] {
        std::vector<TBenchField> out;
        for (const char sheet : {'B', 'C', 'D', 'E'})
            for (int page = 1; page <= 3; ++page)
                for (int row = 1; row <= 125; ++row)
                    out.push_back({sheet, page, row % 4 ? 'C' : 'D', 100 + row, static_cast<char>('A' + row % 3)});
        return out;
    }();
    return fields;
}

enum TOrder
{
    Same,
    Drifting,
    Shuffled
};

// A person's fields (indexes) in the order it writes them, and those it
// reads back.
struct TPersonOrder
{
    std::vector<int> writes;
    std::vector<int> reads;
};

// Variants person orders for an order kind.
const std::vector<TPersonOrder>& benchOrders(int kind)
{
    static std::vector<TPersonOrder> orders[3];
    std::vector<TPersonOrder>& out = orders[kind];
    if (out.empty()) {
        std::mt19937 random(7 + kind);
        const int count = static_cast<int>(benchFields().size());
        for (int v = 0; v < Variants; ++v) {
            std::vector<int> all(static_cast<size_t>(count));
            for (int i = 0; i < count; ++i) all[static_cast<size_t>(i)] = i;
            if (kind == Shuffled) std::shuffle(all.begin(), all.end(), random);
            TPersonOrder order;
            for (int k = 0; k < count; ++k) {
                const int i = all[static_cast<size_t>(k)];
                if (kind != Drifting || (i + v) % 10 != 0) order.writes.push_back(i);
                if (k % 3 == 0) order.reads.push_back(i);
            }
            out.push_back(std::move(order));
        }
    }
    return out;
}

TCodeText codeOf(const TBenchField& f)
{
    return CodeText(f.sheet, f.page, f.group, f.row, f.column);
}

// Each person writes its fields, reads its reads back, and is cleared.
void BM_FieldListLookups(benchmark::State& state)
{
    const std::vector<TBenchField>& fields = benchFields();
    const std::vector<TPersonOrder>& orders = benchOrders(static_cast<int>(state.range(0)));
    TFieldList list;
    qint64 sum = 0;
    for (auto _ : state)
        for (int p = 0; p < PersonsPerRound; ++p) {
            const TPersonOrder& order = orders[static_cast<size_t>(p % Variants)];
            for (const int i : order.writes) SetInt(list, codeOf(fields[static_cast<size_t>(i)]), p * 7 + i + 1);
            for (const int i : order.reads) sum += list.ValueView(codeOf(fields[static_cast<size_t>(i)])).size();
            list.Clear();
        }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * PersonsPerRound);
}

void BM_FieldListBaseline(benchmark::State& state)
{
    const std::vector<TBenchField>& fields = benchFields();
    const std::vector<TPersonOrder>& orders = benchOrders(static_cast<int>(state.range(0)));
    std::vector<char16_t> text(fields.size() * 32);
    qint64 sum = 0;
    for (auto _ : state)
        for (int p = 0; p < PersonsPerRound; ++p) {
            const TPersonOrder& order = orders[static_cast<size_t>(p % Variants)];
            char16_t* out = text.data();
            for (const int i : order.writes) {
                const TCodeText code = codeOf(fields[static_cast<size_t>(i)]);
                char16_t room[24];
                const QStringView value = IntText(p * 7 + i + 1, room);
                out = std::copy_n(code.View().utf16(), code.View().size(), out);
                out = std::copy_n(value.utf16(), value.size(), out);
            }
            for (const int i : order.reads) {
                TCodeText code = codeOf(fields[static_cast<size_t>(i)]);
                benchmark::DoNotOptimize(code);
                sum += code.View().size();
            }
            benchmark::DoNotOptimize(text.data());
        }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * PersonsPerRound);
}

// Each person writes its fields and hands its lines over sorted into a
// builder of shared blocks, as a conversion does (the list made of them is
// dropped at once, so that the block is written again). The baseline writes
// the same fields and hands the same lines over in the order they were set:
// the sort is the difference, for persons in the same order, in nearly the
// same one and each in its own.
template <bool Sorted> void handOver(benchmark::State& state)
{
    const std::vector<TBenchField>& fields = benchFields();
    const std::vector<TPersonOrder>& orders = benchOrders(static_cast<int>(state.range(0)));
    TFieldList list;
    TSheetLinesBuilder builder(131072);
    qint64 lines = 0;
    for (auto _ : state)
        for (int p = 0; p < PersonsPerRound; ++p) {
            const TPersonOrder& order = orders[static_cast<size_t>(p % Variants)];
            list.Clear();
            for (const int i : order.writes) SetInt(list, codeOf(fields[static_cast<size_t>(i)]), p * 7 + i + 1);
            if constexpr (Sorted)
                list.AddSortedTo(builder);
            else
                list.ForEach([&builder](QStringView code, QStringView value) { builder.Add(code, value); });
            lines += builder.Take()->Count();
        }
    benchmark::DoNotOptimize(lines);
    state.SetItemsProcessed(state.iterations() * PersonsPerRound);
}

void BM_FieldListHandOver(benchmark::State& state)
{
    handOver<true>(state);
}

void BM_FieldListHandOverBaseline(benchmark::State& state)
{
    handOver<false>(state);
}

} // namespace

BENCHMARK(BM_FieldListLookups)->DenseRange(Same, Shuffled)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FieldListBaseline)->DenseRange(Same, Shuffled)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FieldListHandOver)->DenseRange(Same, Shuffled)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FieldListHandOverBaseline)->DenseRange(Same, Shuffled)->Unit(benchmark::kMillisecond);
