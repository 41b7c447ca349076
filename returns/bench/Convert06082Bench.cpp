// The 06082 conversion of an October return of 10,000 employees, each with a
// B-C-D, an E/F, a G/H and a K record, with the September return of the same
// size stored in the company folder (written by our own writer):
// - BM_Convert06082: the whole conversion, person sheets, yearly part (the
//   stored September read and its tax rows recomputed), summary rules and tax
//   rows;
// - BM_RawRead06082: the baseline, every record of the export files read
//   through the record store, nothing decoded;
// - BM_ReaderSeptember: the baseline of the stored month, the ABEV reader
//   alone on it.
// peak_rss_growth_MB is the rise of the peak resident size over the size the
// conversion started from (the peak is reset after the set-up); field_text_MB
// is the text of the person sheets' field lines (two bytes a character).
// The conversion's allowances, measured after the timed runs, go beside them:
// - memory_allowance_MB: twice the field text plus one temporary return, the
//   stored September read into memory (september_MB: the resident growth
//   while the read return is held, the reader gone); memory_ratio is the peak
//   growth over it;
// - cpu_allowance_ms: four times the raw read plus one and a half times the
//   reader on the stored month (CPU medians of untimed runs of the two
//   baselines' work), to set beside the conversion's CPU time.

#include "returns/APEHBevallasXMLReader.h"
#include "returns/APEHBevallasXMLWriter.h"
#include "returns/bench/ConvertBenchFolder.h"
#include "returns/convert/ConvertReturn.h"

#include <QDir>

#include <algorithm>
#include <ctime>
#include <vector>

#include <benchmark/benchmark.h>

using namespace returns;

namespace
{

constexpr int Persons = 10000;

struct TFile
{
    const char* name;
    int size;
};
const TFile ExportFiles[] = {{"K_Szem82.dat", 177}, {"K0682_3.dat", 522},  {"K0682_6.dat", 1522},
                             {"K0682_7.dat", 1522}, {"K0682_10.dat", 160}, {"K06082AF.dat", 48},
                             {"K06082AE.dat", 48},  {"BERKOT06.dat", 48},  {"KEREK06.dat", 48}};

// The item lists of a "K0682_6.dat" or "K0682_7.dat" record: three jobs, one
// working time, three status items.
void putItems(QByteArray& r)
{
    for (int i = 0; i < 3; ++i) {
        ConvertBenchPutText(r, 154 + 23 * i, "11" + QByteArray::number(i));
        ConvertBenchPutText(r, 154 + 23 * i + 5, "20061001");
        ConvertBenchPutText(r, 1074 + 21 * i, QByteArray::number(i + 1));
        ConvertBenchPutText(r, 1074 + 21 * i + 3, "20061001");
    }
    r[614] = 'R';
    platform::putLE(r.data() + 614 + 3, 20, 2);
    ConvertBenchPutText(r, 1494, "0101");
}

// The October folder, made once: export files, yearly tables and the stored
// September return.
QString october()
{
    static std::unique_ptr<QTemporaryDir> dir;
    if (dir) return dir->path() + "/";
    dir = std::make_unique<QTemporaryDir>();
    const QString d = dir->path() + "/";
    ConvertBenchWriteFile(d + "06BerCeg.dat", 937, 1, [](QByteArray& r, int) {
        ConvertBenchPutText(r, 0, "Minta Kft");
        ConvertBenchPutText(r, 130, "12345678-2-41");
    });
    ConvertBenchWriteFile(d + "K06082_A.dat", 255, 1,
                          [](QByteArray& r, int) { ConvertBenchPutText(r, 0, "10"); });
    ConvertBenchWriteFile(d + "K_Szem82.dat", 177, Persons, [](QByteArray& r, int p) {
        ConvertBenchPutText(r, 7, "Kiss \x90va " + QByteArray::number(p));
        ConvertBenchPutText(r, 38, "8" + QByteArray::number(100000000 + p));
        r[50] = p % 2 ? 'F' : 'N';
        ConvertBenchPutText(r, 51, "HUN");
        ConvertBenchPutText(r, 168, "19700101");
    });
    ConvertBenchWriteFile(d + "K0682_3.dat", 522, Persons, [](QByteArray& r, int p) {
        for (int off = 7; off < 463; off += 4)
            platform::putLE(r.data() + off, 1000 + p + off, 4);
        r[487] = 1;
        r[489] = 1;
        ConvertBenchPutText(r, 514, "12");
    });
    for (const char* file : {"K0682_6.dat", "K0682_7.dat"})
        ConvertBenchWriteFile(d + file, 1522, Persons, [](QByteArray& r, int p) {
            ConvertBenchPutText(r, 9, "20");
            r[12] = '1';
            ConvertBenchPutText(r, 16, "20061001");
            ConvertBenchPutText(r, 25, "20061031");
            for (int off = 34; off < 154; off += 4)
                platform::putLE(r.data() + off, 5000 + p, 4);
            putItems(r);
        });
    ConvertBenchWriteFile(d + "K0682_10.dat", 160, Persons, [](QByteArray& r, int p) {
        ConvertBenchPutText(r, 7, "20");
        for (int off = 30; off < 78; off += 4)
            platform::putLE(r.data() + off, 300 + p, 4);
        for (int off = 104; off < 160; off += 4)
            platform::putLE(r.data() + off, 300 + p, 4);
    });
    for (const char* table : {"K06082AF.dat", "K06082AE.dat", "BERKOT06.dat", "KEREK06.dat"})
        ConvertBenchWriteFile(d + table, 48, 64, [](QByteArray& r, int row) {
            for (int m = 0; m < 12; ++m)
                platform::putLE(r.data() + 4 * m, quint32(1000 * row + m), 4);
        });

    // September: the October return dated back, as our writer stores it.
    TDokumentumok docs;
    docs.SetCorrectionSerial(-1);
    if (ConvertReturn(d, docs, 5) != Persons) std::abort();
    TCegRecord company;
    company.Name = docs.CompanyName();
    company.TaxNumber = docs.TaxNumber();
    const TDateTime from = platform::EncodeDate(2006, 9, 1);
    const TDateTime to = platform::EncodeDate(2006, 9, 30);
    docs.Main()->SetPeriodFrom(from);
    docs.Main()->SetPeriodTo(to);
    for (int i = 0; i < docs.Count(); ++i) {
        docs.Items(i)->SetPeriodFrom(from);
        docs.Items(i)->SetPeriodTo(to);
    }
    CreateReturnWriter(5)->SaveReturn(company, docs, d + "0608209.xml");
    return d;
}

// The raw read of the export files: the work of BM_RawRead06082.
void rawRead(const QString& d, QByteArray& buffer, benchmark::State& state)
{
    for (const TFile& f : ExportFiles)
        ConvertBenchReadAll(d + QLatin1String(f.name), f.size, buffer, state);
}

// The stored September read into docs: the work of BM_ReaderSeptember.
bool readSeptember(const QString& d, TDokumentumok& docs)
{
    TAPEHBevallasXMLReader reader;
    reader.LoadFromFile(d + "0608209.xml");
    return reader.ReadReturn(docs, false, false) && docs.Count() == Persons;
}

// The present resident size of the process (VmRSS), in kB.
long residentKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (f.open(QIODevice::ReadOnly))
        for (const QByteArray& line : f.readAll().split('\n'))
            if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

double processCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The median CPU time of runs of work, in ms.
template <class TWork> double medianCpuMs(int runs, TWork work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const double start = processCpuMs();
        work();
        times.push_back(processCpuMs() - start);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// The allowances the conversion is held to, measured untimed after it.
void reportAllowances(benchmark::State& state, const QString& d)
{
    malloc_trim(0);
    const long before = residentKb();
    double septemberMB = 0;
    {
        TDokumentumok september;
        if (!readSeptember(d, september)) state.SkipWithError("September not read");
        malloc_trim(0);
        septemberMB = double(residentKb() - before) / 1e3;
    }
    const double fieldTextMB = state.counters["field_text_MB"];
    const double allowanceMB = 2 * fieldTextMB + septemberMB;
    state.counters["september_MB"] = septemberMB;
    state.counters["memory_allowance_MB"] = allowanceMB;
    state.counters["memory_ratio"] = state.counters["peak_rss_growth_MB"] / allowanceMB;

    QByteArray buffer;
    const double raw = medianCpuMs(5, [&] { rawRead(d, buffer, state); });
    const double reader = medianCpuMs(3, [&] {
        TDokumentumok docs;
        readSeptember(d, docs);
    });
    state.counters["cpu_allowance_ms"] = 4 * raw + 1.5 * reader;
}

void BM_Convert06082(benchmark::State& state)
{
    const QString d = october();
    ConvertBenchConvert(state, d, 5, Persons);
    // One more conversion, untimed, shows that the stored September was read
    // and nothing was warned about.
    TDokumentumok docs;
    docs.SetCorrectionSerial(-1);
    TConvertWarnings warnings;
    ConvertReturn(d, docs, 5, &warnings);
    if (!warnings.IsEmpty()) state.SkipWithError(warnings.Items().join('\n').toUtf8().constData());
    if (docs.Months()->Count() != 9) state.SkipWithError("earlier months missing");
    reportAllowances(state, d);
}

void BM_RawRead06082(benchmark::State& state)
{
    const QString d = october();
    QByteArray buffer;
    for (auto _ : state)
        rawRead(d, buffer, state);
}

void BM_ReaderSeptember(benchmark::State& state)
{
    const QString d = october();
    for (auto _ : state) {
        TDokumentumok docs;
        if (!readSeptember(d, docs)) state.SkipWithError("not read");
    }
}

} // namespace

BENCHMARK(BM_Convert06082)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_RawRead06082)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_ReaderSeptember)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
