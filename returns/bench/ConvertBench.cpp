// Converts a company of 1,000 and of 10,000 employees (each with a B-C-D, an
// E, a G and a J record) into 0608 person sheets, against a baseline that
// reads the same files record by record through the record store and decodes
// nothing. The peak memory of a conversion is reported beside the size of the
// field text it makes.

#include "returns/PlainDB.h"
#include "returns/bench/ConvertBenchFolder.h"
#include "returns/convert/ConvertReturn.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

using namespace returns;

namespace
{

void readAll(const QString& path, int recordSize, QByteArray& buffer, benchmark::State& state)
{
    TPlainDB db;
    db.SetDataManifest(pdbPersistentFile);
    db.SetReadOnly(true);
    db.SetDataName(path);
    if (!db.Open(recordSize)) state.SkipWithError("open failed");
    while (!db.Eof()) {
        db.Read(buffer);
        db.Next();
    }
    benchmark::DoNotOptimize(buffer.data());
}

void BM_Baseline(benchmark::State& state)
{
    const QString d = ConvertBenchCompany(static_cast<int>(state.range(0)));
    QByteArray buffer;
    for (auto _ : state) {
        readAll(d + "K_Szem06.dat", 55, buffer, state);
        readAll(d + "K0608_3.dat", 522, buffer, state);
        readAll(d + "K0608_6.dat", 1481, buffer, state);
        readAll(d + "K0608_8.dat", 133, buffer, state);
        readAll(d + "K0608_11.dat", 76, buffer, state);
    }
}

long maxRssKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

void BM_Convert(benchmark::State& state)
{
    const QString d = ConvertBenchCompany(static_cast<int>(state.range(0)));
    qint64 fieldText = 0;
    const long rssBefore = maxRssKb();
    for (auto _ : state) {
        TDokumentumok docs;
        docs.SetCorrectionSerial(-1);
        TConvertWarnings warnings;
        if (ConvertReturn(d, docs, 1, &warnings) != state.range(0)) state.SkipWithError("wrong result");
        state.PauseTiming();
        fieldText = 0;
        for (int i = 0; i < docs.Count(); ++i) {
            const TStringList* sheet = docs.Items(i)->Items(0);
            for (int k = 0; k < sheet->Count(); ++k) fieldText += sheet->Strings(k).size() * 2;
        }
        state.ResumeTiming();
    }
    state.counters["field_text_MB"] = double(fieldText) / 1e6;
    state.counters["peak_rss_growth_MB"] = double(maxRssKb() - rssBefore) / 1e3;
}

} // namespace

// The conversions run first so that their peak memory is measured before the
// baseline has grown the process.
BENCHMARK(BM_Convert)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Baseline)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
