// Writing and reading a 100,000-record table in the XML table form, against
// pugixml's own save and parse of the same document.

#include "library/TalvexProviderUnit.h"
#include "library/VirtualTableUnit.h"
#include "library/XMLEasyHandlerUnitMappings.h"

#include <benchmark/benchmark.h>

#include <random>

using namespace library;

namespace
{

// Also fixes the value range of the ID field, which runs from 0 to 99999.
constexpr int kXmlRecords = 100000;

// Builds the table on the first call and hands out the same object afterwards. It is allocated
// with new and not deleted, so the reference stays valid until the process ends. The benchmarks
// share it and only read from it; a change made by one would alter what the others measure.
TVirtualTable& sourceTable()
{
    static TVirtualTable* t = [] {
        auto* t = new TVirtualTable;
        auto& f = t->Fields();
        TCustomVirtualField* id = f.AddField("ID", vftInteger);
        TCustomVirtualField* name = f.AddField("NEV", vftString);
        TCustomVirtualField* flag = f.AddField("AKTIV", vftBoolean);
        TCustomVirtualField* rate = f.AddField("ARANY", vftFloat);
        TCustomVirtualField* money = f.AddField("OSSZEG", vftCurrency);
        TCustomVirtualField* day = f.AddField("DATUM", vftDateTime);
        TCustomVirtualField* big = f.AddField("NAGY", vftInt64);
        // The fixed seed gives the same records in each run, so timings and text size can be
        // compared between runs.
        std::mt19937 rng(7);
        // The rows must exist before the loop, because the setters write to the row chosen by
        // SetCurrentIndex.
        t->AppendRecords(kXmlRecords, false);
        for (int i = 0; i < kXmlRecords; ++i) {
            t->SetCurrentIndex(i);
            id->SetAsInteger(i);
            name->SetAsString(QString::fromUtf8("Ügyfél %1 Kft.").arg(rng() % 100000));
            flag->SetAsBoolean(rng() % 2);
            rate->SetAsFloat((rng() % 100000) / 7.0);
            // A raw unit is a ten-thousandth, so the largest value, 99999999, is 9999.9999.
            money->SetAsCurrency(platform::Currency::fromRaw(static_cast<qint64>(rng() % 100000000)));
            // The whole part counts days and the fraction is the time of day: 43200 of 86400
            // seconds gives .5, which is noon.
            day->SetAsDateTime(40000 + (rng() % 5000) + (rng() % 86400) / 86400.0);
            // Rows 0, 10, 20 and so on keep NAGY unset, so 10,000 records exercise the path for a
            // field without a value. The shifted 32-bit number needs at most 52 bits and cannot
            // overflow.
            if (i % 10) big->SetAsInt64(static_cast<qint64>(rng()) << 20);
        }
        return t;
    }();
    return *t;
}

// Serves as input for the read and parse runs and as the byte count for throughput, so it must be
// written with the same arguments as in the write benchmarks.
QByteArray& writtenText()
{
    static QByteArray text = [] {
        TLightXMLDocument doc;
        TTalvexVirtualTableProvider provider("p", &sourceTable());
        WriteDataProvider(doc, provider, "Table", "Record", true);
        return doc.SaveToBytes(false);
    }();
    return text;
}

void BM_XmlWriteTable(benchmark::State& state)
{
    TTalvexVirtualTableProvider provider("p", &sourceTable());
    for (auto _ : state) {
        // A fresh document for each pass keeps the tree from growing; its construction and
        // destruction are part of the measured time.
        TLightXMLDocument doc;
        WriteDataProvider(doc, provider, "Table", "Record", true);
        const QByteArray text = doc.SaveToBytes(false);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(state.iterations() * writtenText().size());
}

// The table into the document's tree only, without its text.
void BM_XmlWriteTableTree(benchmark::State& state)
{
    TTalvexVirtualTableProvider provider("p", &sourceTable());
    for (auto _ : state) {
        TLightXMLDocument doc;
        WriteDataProvider(doc, provider, "Table", "Record", true);
        benchmark::DoNotOptimize(doc.RootNode());
    }
}

// The document's text alone, for a tree that holds the table.
void BM_XmlSaveToBytes(benchmark::State& state)
{
    TTalvexVirtualTableProvider provider("p", &sourceTable());
    TLightXMLDocument doc;
    WriteDataProvider(doc, provider, "Table", "Record", true);
    for (auto _ : state) {
        const QByteArray text = doc.SaveToBytes(false);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(state.iterations() * writtenText().size());
}

void BM_XmlReadTable(benchmark::State& state)
{
    // Fetched ahead of the loop, so producing the text is not timed.
    const QByteArray& text = writtenText();
    TVirtualTable target;
    TTalvexVirtualTableProvider provider("p", &target);
    for (auto _ : state) {
        TLightXMLDocument doc;
        doc.LoadFromBytes(text);
        ReadDataProvider(doc, provider, "Table", "Record", true);
        benchmark::DoNotOptimize(target.RecordCount());
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}

// Collects the pieces that pugixml hands over in successive write calls, so the save is measured
// in memory without any file access.
struct StringWriter : pugi::xml_writer
{
    std::string text;
    void write(const void* data, size_t size) override { text.append(static_cast<const char*>(data), size); }
};

void BM_PugixmlSave(benchmark::State& state)
{
    pugi::xml_document doc;
    doc.load_buffer(writtenText().constData(), writtenText().size());
    for (auto _ : state) {
        StringWriter writer;
        // format_raw writes no indentation or line breaks.
        doc.save(writer, "", pugi::format_raw);
        benchmark::DoNotOptimize(writer.text.data());
    }
    state.SetBytesProcessed(state.iterations() * writtenText().size());
}

void BM_PugixmlParse(benchmark::State& state)
{
    for (auto _ : state) {
        pugi::xml_document doc;
        // load_buffer parses a private copy, so the shared text stays intact for the next pass and
        // the copying is timed too.
        doc.load_buffer(writtenText().constData(), writtenText().size());
        benchmark::DoNotOptimize(doc.first_child());
    }
    state.SetBytesProcessed(state.iterations() * writtenText().size());
}

} // namespace

BENCHMARK(BM_XmlWriteTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XmlWriteTableTree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XmlSaveToBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PugixmlSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XmlReadTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PugixmlParse)->Unit(benchmark::kMillisecond);
