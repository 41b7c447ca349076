// Converts a company of 1,000 and of 10,000 employees (each with a B-C-D, an
// E, a G and a J record) into 0608 person sheets, against a baseline that
// reads the same files record by record through the record store and decodes
// nothing. The peak memory of a conversion is reported beside the size of the
// field text it makes.

#include "returns/bench/ConvertBenchFolder.h"
#include "returns/convert/ConvertReturn.h"

#include <benchmark/benchmark.h>

using namespace returns;

namespace
{

void BM_Baseline(benchmark::State& state)
{
    const QString d = ConvertBenchCompany(static_cast<int>(state.range(0)));
    QByteArray buffer;
    ConvertBenchCpuSplit split;
    split.Start();
    for (auto _ : state) {
        ConvertBenchReadAll(d + "K_Szem06.dat", 55, buffer, state);
        ConvertBenchReadAll(d + "K0608_3.dat", 522, buffer, state);
        ConvertBenchReadAll(d + "K0608_6.dat", 1481, buffer, state);
        ConvertBenchReadAll(d + "K0608_8.dat", 133, buffer, state);
        ConvertBenchReadAll(d + "K0608_11.dat", 76, buffer, state);
    }
    split.Stop(state);
}

void BM_Convert(benchmark::State& state)
{
    const int persons = static_cast<int>(state.range(0));
    ConvertBenchConvert(state, ConvertBenchCompany(persons), 1, persons);
}

} // namespace

// The conversions run first so that their peak memory is measured before the
// baseline has grown the process.
BENCHMARK(BM_Convert)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Baseline)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
