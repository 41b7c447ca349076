// Converts a 0708 company of 1,000 and of 10,000 employees (each with a
// B-C-D, an F-G record of one G instance, a K and a P record) into a March
// return whose two earlier months come from the yearly tables, against a
// baseline that reads the same files record by record through the record
// store and decodes nothing. The peak memory of a conversion is reported
// beside the size of the field text it makes.

#include "platform/BinaryIO.h"
#include "returns/bench/ConvertBenchFolder.h"

#include <benchmark/benchmark.h>

using namespace returns;

namespace
{

QString company0708(int persons)
{
    static std::map<int, std::unique_ptr<QTemporaryDir>> folders;
    auto& dir = folders[persons];
    if (!dir) {
        dir = std::make_unique<QTemporaryDir>(); // removed at exit
        const QString d = dir->path() + "/";
        ConvertBenchWriteFile(d + "07BerCeg.dat", 773, 1, [](QByteArray& r, int) {
            ConvertBenchPutText(r, 0, "Hetes Kft");
            ConvertBenchPutText(r, 130, "12345678-2-41");
            ConvertBenchPutText(r, 752, "8000000001");
        });
        ConvertBenchWriteFile(d + "K_Szem07.dat", 195, persons, [](QByteArray& r, int p) {
            ConvertBenchPutText(r, 7, "03");
            ConvertBenchPutText(r, 10, "Kiss \x90va " + QByteArray::number(p));
            ConvertBenchPutText(r, 41, "8" + QByteArray::number(100000000 + p));
            r[63] = p % 2 ? 'F' : 'N';
            ConvertBenchPutText(r, 191, "7");
        });
        ConvertBenchWriteFile(d + "K0708_4.dat", 546, persons, [](QByteArray& r, int p) {
            for (int off = 7; off < 507; off += 4)
                platform::putLE(r.data() + off, 1000 + p + off, 4);
            r[509] = 1;
            ConvertBenchPutText(r, 532, "AB");
        });
        ConvertBenchWriteFile(d + "K0708_8.dat", 726, persons, [](QByteArray& r, int p) {
            ConvertBenchPutText(r, 9, "20");
            ConvertBenchPutText(r, 12, "5");
            ConvertBenchPutText(r, 18, "20070301");
            ConvertBenchPutText(r, 27, "20070331");
            for (int off = 36; off < 216; off += 4)
                platform::putLE(r.data() + off, 50 + p, 4);
            ConvertBenchPutText(r, 216, "1234");
            ConvertBenchPutText(r, 221, "20070301");
            r[331] = 'R';
            platform::putLE(r.data() + 334, 40, 2);
        });
        ConvertBenchWriteFile(d + "K0708_10.dat", 111, persons, [](QByteArray& r, int p) {
            ConvertBenchPutText(r, 25, "20");
            for (int off = 33; off < 109; off += 4)
                platform::putLE(r.data() + off, 7 + p, 4);
            r[110] = '1';
        });
        ConvertBenchWriteFile(d + "K0708_13.dat", 206, persons, [](QByteArray& r, int p) {
            ConvertBenchPutText(r, 7, "20");
            for (int off = 12; off < 56; off += 4)
                platform::putLE(r.data() + off, 3 + p, 4);
            ConvertBenchPutText(r, 56, "0301");
            ConvertBenchPutText(r, 131, "0310");
        });
        for (const char* table : {"BERKOT07.dat", "KEREK07.dat"})
            ConvertBenchWriteFile(d + table, 48, 92, [](QByteArray& r, int row) {
                for (int m = 0; m < 12; ++m)
                    platform::putLE(r.data() + 4 * m, 1000 * (row + 1) + m, 4);
            });
    }
    return dir->path() + "/";
}

void BM_Baseline0708(benchmark::State& state)
{
    const QString d = company0708(static_cast<int>(state.range(0)));
    QByteArray buffer;
    ConvertBenchCpuSplit split;
    split.Start();
    for (auto _ : state)
        for (const auto& [name, size] : {std::pair{"K_Szem07.dat", 195},
                                         {"K0708_4.dat", 546},
                                         {"K0708_8.dat", 726},
                                         {"K0708_10.dat", 111},
                                         {"K0708_13.dat", 206}})
            ConvertBenchReadAll(d + name, size, buffer, state);
    split.Stop(state);
}

void BM_Convert0708(benchmark::State& state)
{
    const int persons = static_cast<int>(state.range(0));
    ConvertBenchConvert(state, company0708(persons), 7, persons);
}

} // namespace

// The conversions run first so that their peak memory is measured before the
// baseline has grown the process.
BENCHMARK(BM_Convert0708)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Baseline0708)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
