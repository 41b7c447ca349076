// Writes and reads back returns of 4,000, 16,000 and 64,000 person sheets of
// 40 fields each (about 10, 40 and 160 MB), each against a baseline doing the
// same job plainly in the same run and the same memory state:
// - writing against saving the same bytes, already made, through the same
//   safe save (temporary file, sync, rename);
// - reading against pugixml's parse of the same file (both read the file
//   themselves; freeing the result is left out of both).
// Every case runs for at least two seconds, so the small ones repeat enough,
// and in warm memory: while a case runs the allocator keeps what was freed in
// its heap (no fresh mapping for a large block, no trimming), so pugixml's
// file buffer and our reader's windows alike come back without page faults
// (on this kind of machine a fresh page costs more than parsing it).
//
// Run: build/release/returns/returns_bench --benchmark_filter='Return|Pugixml|SaveBytes'
//      --benchmark_enable_random_interleaving=true --benchmark_repetitions=3

#include "platform/SafeSave.h"
#include "returns/APEHBevallasXMLReader.h"
#include "returns/APEHBevallasXMLWriter.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <malloc.h>

#include <map>

using namespace returns;

namespace
{

constexpr int FieldsPerPerson = 40;

std::unique_ptr<TDokumentumok> makeReturn(int persons)
{
    auto docs = std::make_unique<TDokumentumok>();
    docs->SetKind(1);
    docs->SetCorrectionSerial(-1);
    docs->SetCompanyName(QStringLiteral("Mérce Termelő és Kereskedelmi Kft."));
    docs->SetTaxNumber(QStringLiteral("12345678-2-42"));
    const TDateTime from = platform::EncodeDate(2006, 3, 1), to = platform::EncodeDate(2006, 3, 31);
    docs->SetPeriodFrom(from);
    docs->SetPeriodTo(to);
    TDokumentum* main = docs->Main();
    main->SetName(docs->CompanyName());
    main->SetTaxId(docs->TaxNumber());
    main->SetPeriodFrom(from);
    main->SetPeriodTo(to);
    TStringList mainSheet;
    for (int r = 1; r <= 200; ++r)
        mainSheet.Add(QStringLiteral("0B0001C%1CA=%2").arg(r, 4, 10, QLatin1Char('0')).arg(r * 1234));
    main->Add(mainSheet);
    for (int p = 0; p < persons; ++p) {
        auto person = std::make_unique<TDokumentum>();
        person->SetName(QStringLiteral("Árvíztűrő Tükörfúrógép %1").arg(p));
        person->SetTaxId(QStringLiteral("8%1").arg(p, 9, 10, QLatin1Char('0')));
        person->SetPeriodFrom(from);
        person->SetPeriodTo(to);
        auto sheet = std::make_unique<TStringList>();
        for (int f = 0; f < FieldsPerPerson; ++f)
            sheet->Add(QStringLiteral("0%1000%2C%3AA=%4")
                           .arg(QChar('B' + f / 10))
                           .arg(1 + f % 3)
                           .arg(f + 1, 4, 10, QLatin1Char('0'))
                           .arg(p * 37 + f * 1001));
        person->AddOwned(std::move(sheet));
        docs->AddOwned(std::move(person));
    }
    return docs;
}

struct Fixture
{
    int persons;
    QTemporaryDir dir;
    std::unique_ptr<TDokumentumok> docs = makeReturn(persons);
    QString file = dir.filePath(QStringLiteral("080301.xml"));
    QByteArray bytes;

    explicit Fixture(int n) : persons(n)
    {
        TAPEH0608Writer writer;
        writer.SaveReturn(TCegRecord(), *docs, file);
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        bytes = f.readAll();
    }
};

Fixture& fixture(int persons)
{
    // All kept: interleaved runs take them in any order.
    static std::map<int, std::unique_ptr<Fixture>> all;
    auto& f = all[persons];
    if (!f) f = std::make_unique<Fixture>(persons);
    return *f;
}

// For the length of one case; afterwards the allocator's defaults again
// (the trimming threshold then stays fixed at its default instead of adapting).
struct WarmHeap
{
    WarmHeap()
    {
        mallopt(M_MMAP_MAX, 0);
        mallopt(M_TRIM_THRESHOLD, 1 << 30);
    }
    ~WarmHeap()
    {
        mallopt(M_MMAP_MAX, 65536);
        mallopt(M_TRIM_THRESHOLD, 128 * 1024);
    }
    WarmHeap(const WarmHeap&) = delete;
    WarmHeap& operator=(const WarmHeap&) = delete;
};

void BM_WriteReturn(benchmark::State& state)
{
    const WarmHeap warm;
    Fixture& f = fixture(int(state.range(0)));
    const QString out = f.dir.filePath(QStringLiteral("written.xml"));
    for (auto _ : state) {
        TAPEH0608Writer writer;
        writer.SaveReturn(TCegRecord(), *f.docs, out);
    }
    if (QFileInfo(out).size() != f.bytes.size()) state.SkipWithError("the return was not written whole");
    state.SetBytesProcessed(state.iterations() * f.bytes.size());
}

void BM_SaveBytes(benchmark::State& state)
{
    const WarmHeap warm;
    Fixture& f = fixture(int(state.range(0)));
    const QString out = f.dir.filePath(QStringLiteral("written.xml"));
    for (auto _ : state)
        platform::SaveFileSafely(out, f.bytes);
    state.SetBytesProcessed(state.iterations() * f.bytes.size());
}

void BM_ReadReturn(benchmark::State& state)
{
    const WarmHeap warm;
    Fixture& f = fixture(int(state.range(0)));
    int persons = 0;
    for (auto _ : state) {
        auto docs = std::make_unique<TDokumentumok>();
        {
            TAPEHBevallasXMLReader reader;
            reader.LoadFromFile(f.file);
            reader.ReadReturn(*docs, false, false);
        }
        persons = docs->Count();
        // Freeing the return read is not reading.
        state.PauseTiming();
        docs.reset();
        state.ResumeTiming();
    }
    if (persons != f.persons) state.SkipWithError("the return did not read back whole");
    state.SetBytesProcessed(state.iterations() * f.bytes.size());
}

void BM_PugixmlParse(benchmark::State& state)
{
    const WarmHeap warm;
    Fixture& f = fixture(int(state.range(0)));
    const QByteArray path = QFile::encodeName(f.file);
    for (auto _ : state) {
        auto doc = std::make_unique<pugi::xml_document>();
        pugi::xml_parse_result result = doc->load_file(path.constData());
        benchmark::DoNotOptimize(result);
        if (!result) state.SkipWithError("pugixml refused the file");
        // As for the reader: freeing the tree is not parsing.
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * f.bytes.size());
}

void sizes(benchmark::internal::Benchmark* b)
{
    for (int persons : {4000, 16000, 64000})
        b->Arg(persons);
    b->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
}

BENCHMARK(BM_WriteReturn)->Apply(sizes);
BENCHMARK(BM_SaveBytes)->Apply(sizes);
BENCHMARK(BM_ReadReturn)->Apply(sizes);
BENCHMARK(BM_PugixmlParse)->Apply(sizes);

} // namespace

BENCHMARK_MAIN();
