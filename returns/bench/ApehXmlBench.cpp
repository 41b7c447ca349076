// Writes and reads back a return of 10,000 person sheets of 40 fields each,
// and parses the same file with pugixml for comparison.

#include "returns/APEHBevallasXMLReader.h"
#include "returns/APEHBevallasXMLWriter.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

using namespace returns;

namespace
{

constexpr int Persons = 10000;
constexpr int FieldsPerPerson = 40;

std::unique_ptr<TDokumentumok> makeReturn()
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
    for (int p = 0; p < Persons; ++p) {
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
    QTemporaryDir dir;
    std::unique_ptr<TDokumentumok> docs = makeReturn();
    QString file = dir.filePath(QStringLiteral("080301.xml"));

    Fixture()
    {
        TAPEH0608Writer writer;
        writer.SaveReturn(TCegRecord(), *docs, file);
    }
    qint64 size() const { return QFileInfo(file).size(); }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void BM_WriteReturn(benchmark::State& state)
{
    Fixture& f = fixture();
    const QString out = f.dir.filePath(QStringLiteral("written.xml"));
    for (auto _ : state) {
        TAPEH0608Writer writer;
        writer.SaveReturn(TCegRecord(), *f.docs, out);
    }
    state.SetBytesProcessed(state.iterations() * QFileInfo(out).size());
}
BENCHMARK(BM_WriteReturn)->Unit(benchmark::kMillisecond);

void BM_ReadReturn(benchmark::State& state)
{
    Fixture& f = fixture();
    int persons = 0;
    for (auto _ : state) {
        auto docs = std::make_unique<TDokumentumok>();
        TAPEHBevallasXMLReader reader;
        reader.LoadFromFile(f.file);
        reader.ReadReturn(*docs, false, false);
        persons = docs->Count();
        // Freeing the return read is not reading.
        state.PauseTiming();
        docs.reset();
        state.ResumeTiming();
    }
    if (persons != Persons) state.SkipWithError("the return did not read back whole");
    state.SetBytesProcessed(state.iterations() * f.size());
}
BENCHMARK(BM_ReadReturn)->Unit(benchmark::kMillisecond);

void BM_PugixmlParse(benchmark::State& state)
{
    Fixture& f = fixture();
    const QByteArray path = QFile::encodeName(f.file);
    for (auto _ : state) {
        pugi::xml_document doc;
        pugi::xml_parse_result result = doc.load_file(path.constData());
        benchmark::DoNotOptimize(result);
        if (!result) state.SkipWithError("pugixml refused the file");
    }
    state.SetBytesProcessed(state.iterations() * f.size());
}
BENCHMARK(BM_PugixmlParse)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
