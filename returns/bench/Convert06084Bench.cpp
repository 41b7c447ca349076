// The 06084 annual return of 10,000 employees (each with a B-C-D record, an
// E record whose data supply fills two F pages, and an I record): converted
// against a baseline that reads the same files record by record through the
// record store and decodes nothing, then checked for plausibility against one
// walk over all person field lines. The peak memory of a conversion is
// reported beside the size of the field text it makes.

#include "returns/bench/ConvertBenchFolder.h"
#include "returns/bench/FieldWalk.h"
#include "returns/convert/ConvertReturn.h"
#include "returns/convert/k06084/Form_A06084.h"

#include <benchmark/benchmark.h>

using namespace returns;

namespace
{

QString company06084(int persons)
{
    static std::map<int, std::unique_ptr<QTemporaryDir>> folders;
    auto& dir = folders[persons];
    if (!dir) {
        dir = std::make_unique<QTemporaryDir>(); // removed at exit
        const QString d = dir->path() + "/";
        ConvertBenchWriteFile(d + "K06084_A.dat", 219, 1,
                              [](QByteArray& r, int) { ConvertBenchPutText(r, 0, "2006"); });
        ConvertBenchWriteFile(d + "06BerCeg.dat", 937, 1, [](QByteArray& r, int) {
            ConvertBenchPutText(r, 0, "Minta Kft");
            ConvertBenchPutText(r, 130, "12345678-2-41");
        });
        ConvertBenchWriteFile(d + "K_Szem84.dat", 177, persons, [](QByteArray& r, int p) {
            ConvertBenchPutText(r, 7, "Kiss \x90va " + QByteArray::number(p));
            ConvertBenchPutText(r, 38, "8" + QByteArray::number(100000000 + p));
            r[50] = p % 2 ? 'F' : 'N';
            ConvertBenchPutText(r, 168, "19700101");
        });
        ConvertBenchWriteFile(d + "K6084_3.dat", 582, persons, [](QByteArray& r, int p) {
            for (int off = 7; off < 543; off += 4)
                platform::putLE(r.data() + off, 1000 + p + off, 4);
            r[547] = 1;
            ConvertBenchPutText(r, 564, "20060101");
            ConvertBenchPutText(r, 574, "12");
        });
        ConvertBenchWriteFile(d + "K6084_6.dat", 1523, persons, [](QByteArray& r, int p) {
            ConvertBenchPutText(r, 9, "20");
            r[12] = '2';
            ConvertBenchPutText(r, 17, "20060301");
            ConvertBenchPutText(r, 26, "20061231");
            for (int off = 35; off < 155; off += 4)
                platform::putLE(r.data() + off, 5000 + p, 4);
            for (int i = 0; i < 3; ++i) { // three jobs: two F pages
                ConvertBenchPutText(r, 155 + 23 * i, "1234");
                ConvertBenchPutText(r, 155 + 23 * i + 5, "20060101");
            }
            r[615] = 'R';
            platform::putLE(r.data() + 615 + 3, 20, 2);
            ConvertBenchPutText(r, 1075, "5");
        });
        ConvertBenchWriteFile(d + "K6084_8.dat", 177, persons, [](QByteArray& r, int p) {
            ConvertBenchPutText(r, 25, "20");
            for (int off = 32; off < 176; off += 4)
                platform::putLE(r.data() + off, 7 + p, 4);
        });
        ConvertBenchWriteFile(d + "K06084E.dat", 2592, 1, [](QByteArray& r, int) {
            for (int off = 0; off < 2592; off += 4)
                platform::putLE(r.data() + off, 100, 4);
        });
    }
    return dir->path() + "/";
}

void BM_Baseline06084(benchmark::State& state)
{
    const QString d = company06084(static_cast<int>(state.range(0)));
    QByteArray buffer;
    ConvertBenchCpuSplit split;
    split.Start();
    for (auto _ : state) {
        ConvertBenchReadAll(d + "K_Szem84.dat", 177, buffer, state);
        ConvertBenchReadAll(d + "K6084_3.dat", 582, buffer, state);
        ConvertBenchReadAll(d + "K6084_6.dat", 1523, buffer, state);
        ConvertBenchReadAll(d + "K6084_8.dat", 177, buffer, state);
        ConvertBenchReadAll(d + "K06084E.dat", 2592, buffer, state);
    }
    split.Stop(state);
}


void BM_Convert06084(benchmark::State& state)
{
    const int persons = static_cast<int>(state.range(0));
    ConvertBenchConvert(state, company06084(persons), 6, persons);
}

// One converted return shared by the check and its baseline, so that both
// walk the same lists in the same memory state.
TDokumentumok& convertedReturn(int persons)
{
    static std::map<int, std::unique_ptr<TDokumentumok>> returns;
    auto& docs = returns[persons];
    if (!docs) {
        docs = std::make_unique<TDokumentumok>();
        docs->SetCorrectionSerial(-1);
        ConvertReturn(company06084(persons), *docs, 6, nullptr);
    }
    return *docs;
}

class TNoReport : public Form_A06084::TDifferenceReportTarget
{
public:
    void Show(const TStringList&, const output::TTalvexPageInfo&, const QString&) override {}
};

void BM_CheckPlausibility(benchmark::State& state)
{
    TDokumentumok& docs = convertedReturn(static_cast<int>(state.range(0)));
    TNoReport target;
    Form_A06084::SetDifferenceReportTarget(&target);
    for (auto _ : state)
        benchmark::DoNotOptimize(Form_A06084::CheckPlausibility(docs, QString()));
    Form_A06084::SetDifferenceReportTarget(nullptr);
}

void BM_FieldWalk06084(benchmark::State& state)
{
    const TDokumentumok& docs = convertedReturn(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(WalkFieldLines(docs));
}

} // namespace

// The conversions run first so that their peak memory is measured before the
// baseline has grown the process.
BENCHMARK(BM_Convert06084)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Baseline06084)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckPlausibility)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FieldWalk06084)->Arg(10000)->Unit(benchmark::kMillisecond);
