// The 06081K data provision of 1,000 and 10,000 employees (each with a B-C-D
// record, an E record of two items and a G record), converted against a
// baseline that reads the same files record by record through the record
// store and decodes nothing. The 06081K files share the 0608 layouts, so the
// folder is the 0608 benchmark's under the 06081K names. The peak memory of
// a conversion is reported beside the size of the field text it makes.

#include "returns/bench/ConvertBenchFolder.h"

#include <benchmark/benchmark.h>

using namespace returns;

namespace
{

const struct
{
    const char* from;
    const char* to;
    int recordSize;
} Files[] = {{"06BerCeg.dat", "06BerCeg.dat", 773},
             {"K_Szem06.dat", "K_Szem81.dat", 55},
             {"K0608_3.dat", "K0681_3.dat", 522},
             {"K0608_6.dat", "K0681_6.dat", 1481},
             {"K0608_8.dat", "K0681_8.dat", 133}};

QString company06081(int persons)
{
    static std::map<int, std::unique_ptr<QTemporaryDir>> folders;
    auto& dir = folders[persons];
    if (!dir) {
        dir = std::make_unique<QTemporaryDir>(); // removed at exit
        const QString source = ConvertBenchCompany(persons);
        for (const auto& f : Files)
            if (!QFile::copy(source + f.from, dir->path() + "/" + f.to)) std::abort();
    }
    return dir->path() + "/";
}

void BM_Baseline06081(benchmark::State& state)
{
    const QString d = company06081(static_cast<int>(state.range(0)));
    QByteArray buffer;
    ConvertBenchCpuSplit split;
    split.Start();
    for (auto _ : state)
        for (const auto& f : Files)
            ConvertBenchReadAll(d + f.to, f.recordSize, buffer, state);
    split.Stop(state);
}

void BM_Convert06081(benchmark::State& state)
{
    const int persons = static_cast<int>(state.range(0));
    ConvertBenchConvert(state, company06081(persons), 2, persons);
}

} // namespace

// The conversions run first so that their peak memory is measured before the
// baseline has grown the process.
BENCHMARK(BM_Convert06081)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Baseline06081)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
