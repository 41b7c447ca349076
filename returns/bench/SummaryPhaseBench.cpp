// The 0608 summary phase of a December return of 10,000 employees, with the
// returns of the eleven earlier months stored in the company folder (each
// written by our own writer, 10,000 person sheets apiece):
// - BM_December: the whole conversion;
// - BM_YearlyPart: the yearly tables and the earlier months (eight stored
//   returns read: months 4 to 11), against BM_ReaderMonths4To11 (the ABEV
//   reader alone on the same files) and BM_ReaderMonths1To11;
// - BM_SummaryPhase: the merge of 1,000 accounting records (half of them
//   persons of the payroll export), the summary rules and the tax rows, against
//   BM_FieldWalk, one walk over every field line of the return;
// - BM_SummaryRules: the summary rules of that phase alone, against the same
//   BM_FieldWalk.
// Peak memory is reported as the rise of the process' peak resident size over
// the size a benchmark started from (Linux: the peak is reset before each).

#include "returns/APEHBevallasXMLReader.h"
#include "returns/APEHBevallasXMLWriter.h"
#include "returns/bench/ConvertBenchFolder.h"
#include "returns/bench/FieldWalk.h"
#include "returns/convert/ConvertReturn.h"
#include "returns/convert/k0608/Form_A0608.h"

#include <QDir>

#include <benchmark/benchmark.h>
#include <malloc.h>

using namespace returns;

namespace
{

constexpr int Persons = 10000;
constexpr int AccountingRecords = 1000;

// The process' resident size and its peak since the last reset, in kB, from
// /proc/self/status; the peak is reset through /proc/self/clear_refs, so the
// setup's own peak does not hide the measured one.
long statusKb(const char* field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field)) return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLong();
    return 0;
}

void resetPeak()
{
    malloc_trim(0); // what the setup freed leaves the process, so it is not reused unseen
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly)) f.write("5");
}

// Runs the rounds of state and reports how far the peak rose above the
// resident size the rounds started from.
template <class F>
void measured(benchmark::State& state, F&& round)
{
    resetPeak();
    const long start = statusKb("VmRSS:");
    for (auto _ : state) round();
    state.counters["peak_growth_MB"] = double(statusKb("VmHWM:") - start) / 1e3;
}

void putReal48(char* p, double value)
{
    // Whole numbers below 2^39 only: exponent, then the fraction.
    if (value == 0) return;
    int e = 0;
    const double m = std::frexp(value, &e); // value = m * 2^e, 0.5 <= m < 1
    p[0] = static_cast<char>(e - 1 + 129);
    const quint64 fraction = static_cast<quint64>((m * 2 - 1) * double(quint64(1) << 39));
    platform::putLE(p + 1, fraction & 0xFFFFFFFFu, 4);
    p[5] = static_cast<char>((fraction >> 32) & 0x7F);
}

// The December folder: the benchmark company's export as of December, its
// yearly tables, the accounting program's persons and eleven stored months.
QString december()
{
    static std::unique_ptr<QTemporaryDir> dir;
    if (dir) return dir->path() + "/";
    dir = std::make_unique<QTemporaryDir>();
    const QString d = dir->path() + "/";
    const QString source = ConvertBenchCompany(Persons);
    for (const QString& f : QDir(source).entryList(QDir::Files)) QFile::copy(source + f, d + f);
    ConvertBenchWriteFile(d + "K0608_A.dat", 215, 1, [](QByteArray& r, int) { ConvertBenchPutText(r, 0, "12"); });
    for (const char* table : {"K0608AFT.dat", "K0608AE.dat", "BERKOT06.dat", "KEREK06.dat"})
        ConvertBenchWriteFile(d + table, 48, 60, [](QByteArray& r, int row) {
            for (int m = 0; m < 12; ++m) platform::putLE(r.data() + 4 * m, quint32(1000 * row + m), 4);
        });
    ConvertBenchWriteFile(d + "T0608M.dat", 161, AccountingRecords, [](QByteArray& r, int p) {
        r.fill('\0');
        ConvertBenchPutText(r, 0, "Kiss " + QByteArray::number(p));
        // Every other record is a payroll person (tax identifiers 8100000000 + p).
        ConvertBenchPutText(r, 61, QByteArray::number(p % 2 ? 8100000000LL + p : 9100000000LL + p));
        ConvertBenchPutText(r, 112, "20061201");
        ConvertBenchPutText(r, 121, "20061231");
        for (int off = 130; off <= 154; off += 6) putReal48(r.data() + off, 100 + p);
    });

    // The months before: the December return dated back, as our writer stores it.
    TDokumentumok docs;
    docs.SetCorrectionSerial(-1);
    if (ConvertReturn(d, docs, 1) < Persons) std::abort();
    TCegRecord company;
    company.Name = docs.CompanyName();
    company.TaxNumber = docs.TaxNumber();
    for (int k = 1; k <= 11; ++k) {
        const TDateTime from = platform::EncodeDate(2006, k, 1);
        const TDateTime to = platform::IncMonth(from, 1) - 1;
        for (TDokumentum* doc : {docs.Main()}) {
            doc->SetPeriodFrom(from);
            doc->SetPeriodTo(to);
        }
        for (int i = 0; i < docs.Count(); ++i) {
            docs.Items(i)->SetPeriodFrom(from);
            docs.Items(i)->SetPeriodTo(to);
        }
        CreateReturnWriter(1)->SaveReturn(company, docs, d + QStringLiteral("0608%1.xml").arg(k, 2, 10, QLatin1Char('0')));
    }
    return d;
}

void BM_December(benchmark::State& state)
{
    const QString d = december();
    measured(state, [&] {
        TDokumentumok docs;
        docs.SetCorrectionSerial(-1);
        TConvertWarnings warnings;
        if (ConvertReturn(d, docs, 1, &warnings) != Persons + AccountingRecords / 2)
            state.SkipWithError("wrong result");
        if (!warnings.IsEmpty()) state.SkipWithError(warnings.Items().join('\n').toUtf8().constData());
    });
}

void BM_YearlyPart(benchmark::State& state)
{
    const QString d = december();
    measured(state, [&] {
        TDokumentumok docs;
        docs.SetCorrectionSerial(-1);
        docs.SetKind(1);
        docs.SetMonth(12);
        docs.SetTaxNumber(QStringLiteral("12345678-2-41"));
        docs.Main()->Add(TStringList());
        TConvertWarnings warnings;
        Form_A0608::LoadYearlyData(d, docs, false, &warnings);
        if (!warnings.IsEmpty() || docs.Months()->Count() != 11) state.SkipWithError("months not loaded");
    });
}

void readMonths(benchmark::State& state, int first, int last)
{
    const QString d = december();
    measured(state, [&] {
        for (int k = first; k <= last; ++k) {
            TDokumentumok docs;
            TAPEHBevallasXMLReader reader;
            reader.LoadFromFile(d + QStringLiteral("0608%1.xml").arg(k, 2, 10, QLatin1Char('0')));
            if (!reader.ReadReturn(docs, false, false) || docs.Count() != Persons + AccountingRecords / 2)
                state.SkipWithError("not read");
        }
    });
}

// One stored month: the memory one temporary return takes.
void BM_ReaderOneMonth(benchmark::State& state)
{
    readMonths(state, 11, 11);
}

void BM_ReaderMonths4To11(benchmark::State& state)
{
    readMonths(state, 4, 11);
}

void BM_ReaderMonths1To11(benchmark::State& state)
{
    readMonths(state, 1, 11);
}

// A return of the benchmark company right after its person phase (its own
// summary phase found no accounting file), copied afresh for each round.
const TDokumentumok& beforeSummary()
{
    static std::unique_ptr<TDokumentumok> docs;
    if (!docs) {
        docs = std::make_unique<TDokumentumok>();
        docs->SetCorrectionSerial(-1);
        if (ConvertReturn(ConvertBenchCompany(Persons), *docs, 1) != Persons) std::abort();
    }
    return *docs;
}

std::unique_ptr<TDokumentumok> copyOf(const TDokumentumok& source, int persons)
{
    auto docs = std::make_unique<TDokumentumok>();
    docs->SetCorrectionSerial(source.CorrectionSerial());
    docs->SetKind(source.Kind());
    docs->SetMonth(source.Month());
    docs->SetTaxNumber(source.TaxNumber());
    docs->SetCompanyName(source.CompanyName());
    docs->SetCompanyRecord(source.CompanyRecord());
    docs->BerkotRows() = source.BerkotRows();
    docs->Main()->Assign(source.Main());
    docs->Months()->Assign(source.Months());
    for (int i = 0; i < persons; ++i) docs->Add(*source.Items(i));
    return docs;
}

void BM_SummaryPhase(benchmark::State& state)
{
    const TDokumentumok& source = beforeSummary();
    const QString d = december();
    for (auto _ : state) {
        state.PauseTiming();
        auto docs = copyOf(source, Persons);
        state.ResumeTiming();
        Form_A0608::MergeAccountingFiles(d, *docs);
        Form_A0608::ApplySummaryRules(*docs);
        Form_A0608::ComputeTaxRows(*docs, true, true, nullptr);
        state.PauseTiming();
        docs.reset();
        state.ResumeTiming();
    }
}

// The summary rules alone on a copy of that return, made once: after the
// first round the identification lines already hold their values, so each
// round reads the same lines and writes the same totals.
void BM_SummaryRules(benchmark::State& state)
{
    static const std::unique_ptr<TDokumentumok> docs = copyOf(beforeSummary(), Persons);
    for (auto _ : state) Form_A0608::ApplySummaryRules(*docs);
}

void BM_FieldWalk(benchmark::State& state)
{
    const TDokumentumok& docs = beforeSummary();
    for (auto _ : state) benchmark::DoNotOptimize(WalkFieldLines(docs));
}

} // namespace

BENCHMARK(BM_December)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(1);
BENCHMARK(BM_YearlyPart)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_ReaderOneMonth)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_ReaderMonths4To11)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_ReaderMonths1To11)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_SummaryPhase)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_SummaryRules)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_FieldWalk)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
