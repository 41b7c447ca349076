// A detail band of ten statements (object methods, conditions with
// FIELDBYNAME, UPDATESUM, flags) over 100,000 records, run by the report
// engine; and, for comparison, the same work written as direct calls on the
// same table, provider, summations and flags.

#include "library/TalvexProviderUnit.h"
#include "library/VirtualTableUnit.h"
#include "output/TalvexReportDriver.h"
#include "output/TalvexReportUnit.h"

#include <benchmark/benchmark.h>

using namespace output;

namespace
{

// Sets both the size of the table and the factor in the records/s counters, so a timed pass has to
// visit the whole table for the rate to be true.
constexpr int kRecords = 100000;

// InitReport makes the sums and flags that both benchmarks use, and Engine reaches the sums by
// position, so Berek has to stay the first ADDDATASUM. DetailBand handles one record and moves on
// with its own Adat.NEXT; without that line the loop in Engine would not end. A change to a
// statement here needs the same change in Direct.
const char* const kScript = "EVENT InitReport\n"
                            "ADDDATASUM(Berek, Adat)\nBerek.ADD(BER, RESZLEG)\n"
                            "ADDDATASUM(Darab, Adat)\nDarab.ADD(GYEREK)\n"
                            "ADDFLAG(Gyerekes)\nADDFLAG(Elso)\nADDFLAG(Masodik)\nADDFLAG(Utolso)\n"
                            "END;\n"
                            "EVENT DetailBand\n"
                            "UPDATESUM(Berek, Adat)\n"
                            "IF Adat.FIELDBYNAME('GYEREK') THEN Gyerekes.SET\n"
                            "IFNOT Adat.FIELDBYNAME('AKTIV') THEN Gyerekes.RESET\n"
                            "Elso.RESET\n"
                            "IF Elso THEN Masodik.SET\n"
                            "UPDATESUM(Darab, Adat)\n"
                            "IF Adat.ISLAST THEN Utolso.SET\n"
                            "Masodik.CLEAR\n"
                            "IF2 VARIABLE('Keszult') THEN Elso.SET\n"
                            "Adat.NEXT\n"
                            "END;\n";

// Filled on the first call and kept for the whole run, so both benchmarks read the same rows and
// also share one cursor; each pass therefore begins with First().
library::TVirtualTable& table()
{
    static library::TVirtualTable t;
    if (t.RecordCount() == 0) {
        t.Fields().AddField("NEV", library::vftString);
        t.Fields().AddField("RESZLEG", library::vftString);
        t.Fields().AddField("BER", library::vftCurrency);
        t.Fields().AddField("GYEREK", library::vftInteger);
        t.Fields().AddField("AKTIV", library::vftBoolean);
        // Four names, handed out by i % 4, give the four groups that the checks on the totals
        // expect.
        static const char* const parts[] = {"Könyvelés", "Raktár", "Bérszámfejtés", "Értékesítés"};
        for (int i = 0; i < kRecords; ++i) {
            t.Append();
            t.FieldByName("NEV")->SetAsString(QStringLiteral("Dolgozó %1").arg(i));
            t.FieldByName("RESZLEG")->SetAsString(QString::fromUtf8(parts[i % 4]));
            t.FieldByName("BER")->SetAsCurrency(platform::Currency::fromRaw(2000000000LL + i * 137));
            // Together with AKTIV this takes the flag statements down different paths: row 10 has
            // GYEREK 1 and AKTIV false, so Gyerekes is set and then reset, while row 1 only sets
            // it.
            t.FieldByName("GYEREK")->SetAsInteger(i % 3);
            t.FieldByName("AKTIV")->SetAsBoolean(i % 5 != 0);
        }
    }
    return t;
}

// The same report, prepared, for both sides.
void prepare(TTalvexReport& report, benchmark::State& state)
{
    report.Providers().AddVirtualTable("Adat", &table());
    report.Variables().Add("Keszult", "ma");
    TTalvexReportDriver driver(report);
    if (!driver.Prepare(QString::fromLatin1(kScript).split(QLatin1Char('\n')))) state.SkipWithError("not valid");
    // Comes after Prepare, because the sums to bind are declared only in the script.
    report.BindSummations();
}

void Engine(benchmark::State& state)
{
    TTalvexReport report;
    prepare(report, state);
    library::TCustomTalvexDataProvider* data = report.Providers().Items(0);
    QString ignored;
    for (auto _ : state) {
        // Empties both sums so that a pass does not add to the totals of the one before; Direct
        // pays for the same clearing inside its timing.
        report.Summations().Items(0)->ClearValues();
        report.Summations().Items(1)->ClearValues();
        for (data->First(); !data->Eof();)
            report.DetailBand(ignored);
    }
    // BER is summed by RESZLEG, so a right run ends with one entry for each of the four names.
    if (report.Summations().Items(0)->Fields(0)->Count() != 4) state.SkipWithError("wrong totals");
    state.counters["records/s"] =
        benchmark::Counter(double(kRecords) * state.iterations(), benchmark::Counter::kIsRate);
}

// The same ten steps as direct calls.
void Direct(benchmark::State& state)
{
    TTalvexReport report;
    prepare(report, state);
    library::TCustomTalvexDataProvider* data = report.Providers().Items(0);
    // The sums are looked up once, before timing, while the flags below are looked up by name for
    // each record.
    TTalvexReportDataSummation* berek = report.Summations().ByName("Berek");
    TTalvexReportDataSummation* darab = report.Summations().ByName("Darab");
    TTalvexReportFlags& flags = report.Flags();
    for (auto _ : state) {
        berek->ClearValues();
        darab->ClearValues();
        for (data->First(); !data->Eof();) {
            berek->Accumulate(data);
            if (data->FieldByName("GYEREK")->AsInteger() > 0) flags.SetFlag(flags.IndexOf("Gyerekes"), true);
            // Must follow the GYEREK test, since the later write decides the flag when both
            // conditions hold.
            if (!data->FieldByName("AKTIV")->AsBoolean()) flags.SetFlag(flags.IndexOf("Gyerekes"), false);
            flags.SetFlag(flags.IndexOf("Elso"), false);
            if (flags.GetFlag(flags.IndexOf("Elso"))) flags.SetFlag(flags.IndexOf("Masodik"), true);
            darab->Accumulate(data);
            // RecNo counts from zero here: the last of 100,000 records has RecNo 99,999.
            if (data->RecordCount() == data->RecNo() + 1) flags.SetFlag(flags.IndexOf("Utolso"), true);
            flags.SetFlag(flags.IndexOf("Masodik"), false);
            if (!report.Variables().GetValue("Keszult").isEmpty()) flags.SetFlag(flags.IndexOf("Elso"), true);
            data->Next();
        }
    }
    if (berek->Fields(0)->Count() != 4) state.SkipWithError("wrong totals");
    state.counters["records/s"] =
        benchmark::Counter(double(kRecords) * state.iterations(), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(Engine)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(Direct)->Unit(benchmark::kMillisecond)->MinTime(2.0);
