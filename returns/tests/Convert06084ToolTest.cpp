// The 06084 conversion and plausibility check end to end: export folders
// written by the fixture generator (from the record layouts alone) through
// "returnstool convert --kind 6" and "returnstool plausibility".

#include "returns/tests/ConvertFixtures.h"

#include <QStandardPaths>
#include <gtest/gtest.h>

namespace
{

using convertfixtures::personLines;
using convertfixtures::personNames;
using convertfixtures::TExpect;
using convertfixtures::toolPath;
using convertfixtures::TRun;

// Wraps the file entries in the JSON object that MakeFolder() takes, with the kind fixed at 6.
// Text in `more` goes in right after the closing brace of "files", so it has to bring its own
// leading comma, as the "text_files" entry of the first case does.
QString scenario(const QStringList& files, const QString& more = QString())
{
    // The two-argument form of arg() fills both places in one pass, so a percent sign followed by
    // a digit inside a file entry stays as it is. Two chained arg() calls would search the
    // inserted entries again.
    return QStringLiteral(R"({"kind": 6, "files": {%1}%2})").arg(files.join(", "), more);
}

// Runs the tool on a generated folder and returns the exit code and both output streams for the
// caller to judge. Options such as --correction or --abev go in `extra`.
TRun convert(const QString& folder, const QStringList& extra = {})
{
    // The 6 has to agree with the "kind" that scenario() writes, because the folder is generated
    // for one kind and converted as the same one.
    return convertfixtures::Convert(folder, extra, 6);
}

// This and the constants below are bare `"file name": [records]` members without outer braces, so
// that a case can pick the files it needs and scenario() can join them with commas.
const char* const Company =
    R"("06BerCeg.dat": [{"name": "Minta Kft", "tax_number": "12345678-2-41", "postal_code": "1111",
                         "town": "Budapest"}])";
// Company and Year go together: the cases that leave them out are those that feed the tool nothing
// but the accounting program's files.
const char* const Year = R"("K06084_A.dat": [{"marker": "2006"}])";
// Stands for a file that exists but holds no records, which is a different input from a file that
// is absent. A case that needs records in "K6084_3.dat" has to write its own entry instead of this
// one, since both would give the same JSON key twice.
const char* const NoBCD = R"("K6084_3.dat": [])";
// The "key" values tie the persons to the records of the K6084 files, so a record with key 02 is
// expected among the lines of Nagy Béla. The accounting records carry no key; there Kiss Anna's
// repeated name and tax id 8111111111 make the merge find her again. The second person has a blank
// sex and no birth date, to cover fields left empty.
const char* const TwoPersons =
    R"("K_Szem84.dat": [{"key": "01", "name": "Kiss Anna", "taxid": "8111111111", "sex": "f",
                         "birth_date": "19700102"},
                        {"key": "02", "name": "Nagy Béla", "taxid": "8222222222", "sex": " "}])";

// Adds nothing to the shared fixture. It gives these tests a suite name of their own, which TEST_F
// takes from the class.
class Convert06084 : public convertfixtures::TConvertToolTest
{
};

// One row of the conversion table: the folder to generate, the options for the tool, and what the
// run must give. The name serves as the trace text when an expectation fails.
struct TCase
{
    const char* name;
    QString scenario;
    // Options added to the convert call; {"--correction", "1"} turns the return into a
    // self-revision.
    QStringList extra;
    // 0 for a finished conversion. The table expects 1 both where there is too little to convert
    // and where a record cannot be read.
    int exit;
    // The result line of the output. In the successful cases its number equals the count of
    // persons, and -1 goes with exit 1. It is null for the impossible date, where no result line
    // is asked for.
    const char* result;
    // Each entry names a person, a line, and whether that line must be present (true) or absent
    // (false). An empty person name means the lines outside the persons, such as the main sheet. A
    // code like 0F0002C0182AA starts with the sheet letter and a four-digit page, so this one lies
    // on the second page of sheet F.
    std::vector<TExpect> lines;
    // Text the run must report, or null when the case asks for none. It appears with exit 1 for
    // the bad date in record 2 and with exit 0 for the missing monthly file, so it does not by
    // itself mean failure.
    const char* warning;
};

// Twelve months of one row of "K06084E.dat".
QString yearRow(int row, int value)
{
    // yearRow(15, 100) gives "[15, 1, 100], [15, 2, 100]" and so on up to month 12. There are no
    // outer brackets, so the caller can add further cells to the same list. The year's total is
    // twelve times the value.
    QStringList cells;
    for (int m = 1; m <= 12; ++m)
        cells << QStringLiteral("[%1, %2, %3]").arg(row).arg(m).arg(value);
    return cells.join(", ");
}

// Covers the whole conversion by table. The sheet F case fixes the page sizes: two occupations
// fill a page, so five of them end on page 3, and twelve suspensions fill a page, so the 13th and
// 14th open page 2 at rows 188 and 189. In the E and G case, insurance from 15 March to 31 May
// marks months 03, 04 and 05 and leaves 02 and 06 out.
TEST_F(Convert06084, ConvertsGeneratedFoldersAsTheLayoutsSay)
{
    // Three different checks in one record. Row 15 has 100 in each month, which makes the total
    // 1200 in column M. Row 1 has 5 in January alone, so its column A and its total are both 5.
    // Row 20 has 7 in February and must come out as row 23 of the main sheet, in column B.
    const QString months =
        QStringLiteral(R"("K06084E.dat": [{"cells": [%1, [1, 1, 5], [20, 2, 7]]}])").arg(yearRow(15, 100));
    // Many expected values are computed, and a stored total that disagrees must not win: 1000 less
    // 300 gives 700 in row 62 although the file says 999, and 1 plus 2 gives 3 in row 323 although
    // it says 99. In the accounting merge, two records of one person add up, 1000 and 250.4 to
    // 1250. Halves go to the even neighbour: 12345.5 becomes 12346, 12344.5 becomes 12344, and
    // -0.5 is written as 0 without a sign.
    const std::vector<TCase> cases = {
        {"persons, sheets B to D and the main sheet",
         scenario({Company, Year, TwoPersons, months,
                   R"("K6084_3.dat": [{"key": "01", "B/C/62/B": 1000, "B/C/62/C": 300, "B/C/62/D": 999,
                                       "month_flags": [1, 0, 1], "B/C/71/B": 10, "B/C/72/B": 20,
                                       "C/D/101/B": 5, "C/D/102/B": 7, "D/C/136/A": "12",
                                       "D/D/137/A": "Z", "B/C/67/A": 3, "D/C/121/A": "20060101"}])"},
                  R"(, "text_files": {"evall06.dat": " 8765432109 "})"),
         {},
         0,
         "result 2",
         {{"Kiss Anna", "0A0001C005A=1", true},
          {"Nagy Béla", "0A0001C005A=2", true},
          {"Kiss Anna", "0A0001C015A=19700102", true},
          {"Kiss Anna", "0A0001C002A=8765432109", true},
          {"Kiss Anna", "0A0001C003A=Minta Kft", true},
          {"Kiss Anna", "0A0001D001A=20060101", true},
          {"Kiss Anna", "0A0001D002A=20061231", true},
          {"Kiss Anna", "0B0001C0062DA=700", true},
          {"Kiss Anna", "0B0001C0062DA=999", false},
          {"Kiss Anna", "0D0001D0138AA=X", true},
          {"Kiss Anna", "0D0001D0138CA=X", true},
          {"Kiss Anna", "0D0001D0138BA=X", false},
          {"Kiss Anna", "0B0001C0089DA=30", true},
          {"Kiss Anna", "0C0001D0103BA=12", true},
          {"Kiss Anna", "0C0001D0104BA=0", true},
          {"Kiss Anna", "0D0001C001A=1", true},
          {"Kiss Anna", "0D0001C002A=2", true},
          {"Kiss Anna", "0D0001D0137AA=Z", true},
          {"Kiss Anna", "0B0001C0067AA=3", true},
          {"Kiss Anna", "0D0001C0121AA=20060101", true},
          {"Kiss Anna", "0B0001B001A=Minta Kft", true},
          {"Kiss Anna", "0B0001B006A=8111111111", true},
          {"Kiss Anna", "0A0001D005A=1", true},
          {"", "company Minta Kft", true},
          {"", "from 20060101", true},
          {"", "to 20061231", true},
          {"", "0A0001E004A=8765432109", true},
          {"", "0A0001E035A=2", true},
          {"", "0A0001E017A=1111", true},
          {"", "0A0001E018A=Budapest", true},
          {"", "0A0001E028A=20060101", true},
          {"", "0B0001C0001AA=5", true},
          {"", "0B0001C0001MA=5", true},
          {"", "0C0001C0023BA=7", true},
          {"", "0B0001C0015IA=100", true},
          {"", "0B0001C0015LA=100", true},
          {"", "0B0001C0015HA=100", false},
          {"", "0B0001C0015AA=100", false},
          {"", "0B0001C0015MA=1200", true}},
         nullptr},
        {"a self-revision keeps sheet A of the main sheet",
         scenario({Company, Year, TwoPersons, months, NoBCD}),
         {"--correction", "1"},
         0,
         "result 2",
         {{"", "0B0001C0001MA=0", true},
          {"", "0B0001C0015MA=1200", false},
          {"", "0B0001C0001AA=5", false},
          {"", "0A0001E035A=2", true}},
         nullptr},
        {"an empty person index",
         scenario({Company, Year, R"("K_Szem84.dat": [])", months, NoBCD}),
         {},
         0,
         "result 0",
         {{"", "0A0001E035A=0", true}, {"", "0A0001E007A=Minta Kft", true}, {"", "0B0001C0015MA=1200", true}},
         nullptr},
        {"E and G periods, preferential months of code 02",
         scenario({Company, Year, TwoPersons, NoBCD,
                   R"("K6084_6.dat": [{"key": "01", "employment": "20", "preferential": "2",
                                       "insured_from": "20060315", "insured_to": "20060531", "r155": 5,
                                       "reason_pension": "P"}])",
                   R"("K6084_7.dat": [{"key": "01", "employment": "20", "preferential": "1",
                                       "insured_from": "20060315", "insured_to": "20060930",
                                       "r154": 7, "r155": 8, "r156": 9},
                                      {"key": "02", "employment": "20", "preferential": "1",
                                       "insured_to": "20061001", "r154": 7, "r156": 9, "r157": 10}])"}),
         {},
         0,
         "result 2",
         {{"Kiss Anna", "0E0001C0151AA=0315", true}, {"Kiss Anna", "0E0001C0151CA=0531", true},
          {"Kiss Anna", "0E0001B009A=02", true},     {"Kiss Anna", "0E0001B008A=20", true},
          {"Kiss Anna", "0E0001B001A=1", true},      {"Kiss Anna", "0E0001C0155CA=5", true},
          {"Kiss Anna", "0E0001C0161AA=P", true},    {"Kiss Anna", "0E0001C0162AA=P", true},
          {"Kiss Anna", "0A0001D0001CA=03", true},   {"Kiss Anna", "0A0001D0001DA=04", true},
          {"Kiss Anna", "0A0001D0001EA=05", true},   {"Kiss Anna", "0A0001D0001FA=06", false},
          {"Kiss Anna", "0A0001D0001BA=02", false},  {"Kiss Anna", "0G0001C0206AA=20060315", true},
          {"Kiss Anna", "0G0001C0209CA=7", true},    {"Kiss Anna", "0G0001C0210CA=8", true},
          {"Kiss Anna", "0G0001C0211CA=9", false},   {"Kiss Anna", "0G0001B009A=01", true},
          {"Kiss Anna", "0A0001D008A=1", true},      {"Kiss Anna", "0A0001D010A=1", true},
          {"Nagy Béla", "0G0001C0209CA=7", false},   {"Nagy Béla", "0G0001C0211CA=9", true},
          {"Nagy Béla", "0G0001C0212CA=10", true}},
         nullptr},
        {"sheet F paging",
         scenario({Company, Year, NoBCD,
                   R"("K_Szem84.dat": [{"key": "01", "name": "Egy"}, {"key": "02", "name": "Kettő"},
                                       {"key": "03", "name": "Három"}, {"key": "04", "name": "Négy"}])",
                   R"("K6084_6.dat": [
                       {"key": "01", "employment": "20", "preferential": "1", "r152": 1,
                        "items": [{"occupation": "1111"}, {"occupation": "2222"}, {"occupation": "3333"},
                                  {"occupation": "4444"}, {"occupation": "5555"}]},
                       {"key": "01", "employment": "21", "preferential": "1", "r152": 2},
                       {"key": "02", "employment": "20", "preferential": "3", "r152": 3, "fund": "AB12"},
                       {"key": "02", "employment": "20", "preferential": "1", "r152": 4},
                       {"key": "03", "employment": "20", "preferential": "1",
                        "items": [{"occupation": "1111"}, {"occupation": "2222"}, {"occupation": "3333"}]},
                       {"key": "04", "employment": "20", "preferential": "1",
                        "items": [{"suspension": "1"}, {"suspension": "2"}, {"suspension": "3"},
                                  {"suspension": "4"}, {"suspension": "5"}, {"suspension": "6"},
                                  {"suspension": "7"}, {"suspension": "8"}, {"suspension": "9"},
                                  {"suspension": "10"}, {"suspension": "11"}, {"suspension": "12"},
                                  {"suspension": "13", "suspension_from": "20060101"}, {"suspension": "14"}]}])"}),
         {},
         0,
         "result 4",
         {{"Egy", "0E0001C0152CA=1", true},
          {"Egy", "0E0002C0152CA=2", true},
          {"Egy", "0E0002B008A=21", true},
          {"Egy", "0F0001C0182AA=1111", true},
          {"Egy", "0F0001C0183AA=2222", true},
          {"Egy", "0F0002C0182AA=3333", true},
          {"Egy", "0F0003C0182AA=5555", true},
          {"Egy", "0F0003B001A=3", true},
          {"Egy", "0A0001D008A=2", true},
          {"Egy", "0A0001D009A=3", true},
          {"Egy", "0F0004B001A=4", false},
          {"Kettő", "0E0001B001A=1", false},
          {"Kettő", "0E0001C0152CA=3", false},
          {"Kettő", "0F0001C0201AA=AB12", true},
          {"Kettő", "0F0001B009A=03", true},
          {"Kettő", "0E0002C0152CA=4", true}, // the "03" record still used up E page 1
          {"Kettő", "0A0001D008A=1", true},
          {"Három", "0F0001C0182AA=1111", true},
          {"Három", "0F0001C0183AA=2222", true},
          {"Három", "0F0002C0182AA=3333", true},
          {"Három", "0F0002B001A=2", true},
          {"Három", "0F0002B008A=20", true},
          {"Három", "0F0002B009A=01", true},
          {"Három", "0F0002B005A=Három", true},
          {"Négy", "0F0001C0188AA=1", true},
          {"Négy", "0F0001C0199AA=12", true},
          {"Négy", "0F0002C0188AA=13", true},
          {"Négy", "0F0002C0188BA=20060101", true},
          {"Négy", "0F0002C0189AA=14", true},
          {"Négy", "0F0002B001A=2", true},
          {"Négy", "0F0002B009A=01", true}},
         nullptr},
        {"sheets I to L",
         scenario(
             {Company, Year, TwoPersons, NoBCD,
              R"("K6084_8.dat": [{"key": "02", "employment": "30", "char30": "A", "r262": 4},
                                      {"key": "01", "employment": "31", "from": "20060201", "r297": 6}])",
              R"("K6084_10.dat": [{"key": "01", "employment": "40", "from": "20060301", "r324": 1, "r327": 2,
                                        "r323": 99, "r330": 5, "r331": 6, "r340": 7}])",
              R"("K6084_11.dat": [{"key": "01", "employment": "50", "preferential": " 7 ", "r363": 1,
                                        "r366": 2, "r375": 3}])"}),
         {},
         0,
         "result 2",
         {{"Kiss Anna", "0I0001C0297CA=6", true},
          {"Kiss Anna", "0I0001C0261AA=20060201", true},
          {"Kiss Anna", "0I0001B009A=01", true},
          {"Kiss Anna", "0I0001B008A=31", true},
          {"Nagy Béla", "0I0001C0283AA=A", true},
          {"Nagy Béla", "0I0001C0284AA=A", true},
          {"Nagy Béla", "0I0001C0262CA=4", true},
          {"Kiss Anna", "0K0001C0321AA=0301", true},
          {"Kiss Anna", "0K0001C0323CA=3", true},
          {"Kiss Anna", "0K0001C0329CA=11", true},
          {"Kiss Anna", "0K0001D0339CA=7", true},
          {"Kiss Anna", "0K0001B009A=03", true},
          {"Kiss Anna", "0L0001B009A=07", true},
          {"Kiss Anna", "0L0001C0362CA=3", true},
          {"Kiss Anna", "0L0001D0375CA=3", true},
          {"Kiss Anna", "0A0001D012A=1", true},
          {"Kiss Anna", "0A0001D015A=1", true}},
         nullptr},
        {"the accounting program's persons merged into the payroll return",
         scenario({Company, Year, TwoPersons, NoBCD,
                   R"("T06084M.dat": [{"name": "Új Ödön", "taxid": "8333333333", "D/C/132/A": 1000, "flag": 1,
                                       "sex": 1, "birth_name": "Régi Ödön", "from": "20060101", "to": "20061231"},
                                      {"name": "Új Ödön", "taxid": "8333333333", "D/C/132/A": 250.4,
                                       "D/C/133/A": 12345.5, "D/C/134/A": 12344.5, "D/C/135/A": -0.5,
                                       "flag": 1},
                                      {"name": "Kiss Anna", "taxid": "8111111111", "C/D/104/B": 9.5,
                                       "card": "K1"}])"}),
         {},
         0,
         "result 3",
         {{"Új Ödön", "0D0001C0132AA=1250", true},
          {"Új Ödön", "0D0001C0133AA=12346", true},
          {"Új Ödön", "0D0001C0134AA=12344", true},
          {"Új Ödön", "0D0001C0135AA=0", true},
          {"Új Ödön", "0C0001D0102BA=12345", true},
          {"Új Ödön", "0A0001C005A=1", true},
          {"Új Ödön", "0A0001C012A=Régi Ödön", true},
          {"Új Ödön", "0A0001C003A=Minta Kft", true},
          {"Új Ödön", "0D0001B004A=Új Ödön", true},
          {"Új Ödön", "0A0001D007A=1", true},
          {"Új Ödön", "0D0001C006A=2", false},
          {"Kiss Anna", "0C0001D0104BA=10", true},
          {"Kiss Anna", "0A0001C008A=K1", true},
          {"Kiss Anna", "0D0001C006A=2", true},
          {"Kiss Anna", "0D0001C0136AA=2", true},
          {"", "0A0001E035A=3", true},
          {"", "company Minta Kft", true}},
         nullptr},
        {"an accounting A record renames the company",
         scenario({Company, Year, TwoPersons, NoBCD,
                   R"("T06084A.dat": [{"name": "Számoló Bt", "tax_number": "87654321111"}])"}),
         {},
         0,
         "result 2",
         {{"", "company Számoló Bt", true},
          {"", "taxnumber 87654321111", true},
          {"", "0A0001E007A=Minta Kft", true}},
         nullptr},
        {"the accounting program's files alone",
         scenario({R"("T06084A.dat": [{"name": "Számoló Bt", "tax_number": "87654321111", "from": "20060401",
                                       "to": "20061130", "town": "Pécs"}])",
                   R"("T06084M.dat": [{"name": "Új Ödön", "taxid": "8333333333", "C/D/104/B": 9.5}])"}),
         {},
         0,
         "result 1",
         {{"", "from 20060401", true},
          {"", "to 20061130", true},
          {"", "0A0001E009A=Pécs", true},
          {"", "0A0001E007A=Számoló Bt", true},
          {"", "0A0001E035A=1", true},
          {"", "0B0001C0001MA=0", true},
          {"Új Ödön", "0C0001D0104BA=10", true},
          {"Új Ödön", "0A0001C001A=87654321111", true}},
         nullptr},
        {"an accounting A file alone",
         scenario({R"("T06084A.dat": [{"name": "Számoló Bt"}])"}),
         {},
         1,
         "result -1",
         {{"", "main", true}, {"", "0A0001E007A=Számoló Bt", false}},
         nullptr},
        {"accounting files without records",
         scenario({R"("T06084A.dat": [])", R"("T06084M.dat": [])"}),
         {},
         1,
         "result -1",
         {{"", "kind 6", false}},
         nullptr},
        {"an impossible date in the accounting files",
         scenario(
             {Company, Year, TwoPersons, NoBCD,
              R"("T06084M.dat": [{"name": "A", "taxid": "1"}, {"name": "B", "taxid": "2", "from": "20061331"}])"}),
         {},
         1,
         nullptr,
         {},
         "T06084M.dat: record 2"},
        {"no monthly amounts file",
         scenario({Company, Year, TwoPersons, NoBCD}),
         {},
         0,
         "result 2",
         {{"", "0B0001C0001MA=0", true}},
         "K06084E.dat"},
    };
    // The accounting cases at the end of the table mark the border between success and failure.
    // The A and M files together convert without any payroll file, but an A file alone, or both
    // files without records, give result -1 and exit 1.
    for (const TCase& c : cases) {
        // All cases share one test body, so without the trace a failure would not say which row it
        // belongs to.
        SCOPED_TRACE(c.name);
        // Each case gets its own MakeFolder() call, so it sees just the files named in its
        // scenario.
        const QString folder = convertfixtures::MakeFolder(c.scenario);
        convertfixtures::ExpectRun(convert(folder, c.extra), c.exit, c.result, c.lines, c.warning);
    }
}

// Checks the XML output against the tool's own plain listing of the same run: convert, write the
// XML, read it back with "abev-read", then compare the two listings person by person.
TEST_F(Convert06084, AbevOutputIsWellFormedAndReadsBack)
{
    // Chosen so that the XML has repeated pages and a total: three occupations need a second page
    // of sheet F, with 3333 first on it, and twelve months of 3 in row 2 make 36.
    const QString folder = convertfixtures::MakeFolder(
        scenario({Company, Year, TwoPersons,
                  R"("K6084_3.dat": [{"key": "01", "B/C/62/B": 1000, "B/C/62/C": 300, "D/C/136/A": "12"}])",
                  R"("K6084_6.dat": [{"key": "02", "employment": "20", "preferential": "1", "r155": 5,
                             "items": [{"occupation": "1111"}, {"occupation": "2222"}, {"occupation": "3333"}]}])",
                  QStringLiteral(R"("K06084E.dat": [{"cells": [%1]}])").arg(yearRow(2, 3))}));
    const QString xml = testsupport::NewTempFolder() + "/out.xml";
    // One run delivers both sides of the comparison, the listing on standard output and the XML
    // file.
    const TRun r = convert(folder, {"--abev", xml});
    // Stops the test here, since without a successful run there may be no XML file for the steps
    // below.
    ASSERT_EQ(r.exit, 0) << r.err.toStdString();
    convertfixtures::expectWellFormed(xml);
    const TRun back = convertfixtures::RunProgram(toolPath(), {"abev-read", xml});
    ASSERT_EQ(back.exit, 0) << back.err.toStdString();
    EXPECT_EQ(personNames(back.out), personNames(r.out));
    for (const char* person : {"Kiss Anna", "Nagy Béla"}) {
        const QStringList written = personLines(back.out, person);
        // An empty list would pass the loop below without a single comparison, so a person lost in
        // the XML has to be caught here.
        EXPECT_FALSE(written.isEmpty()) << person;
        // The comparison goes one way: what was read back must be in the listing, but the listing
        // may hold lines that the XML lacks. The fixed lines checked after the loop name values
        // that must survive the round trip.
        for (const QString& line : written)
            EXPECT_TRUE(personLines(r.out, person).contains(line)) << line.toStdString();
    }
    EXPECT_TRUE(personLines(back.out, "Nagy Béla").contains("0F0002C0182AA=3333"));
    // The main sheet's yearly total, 12 times 3, which belongs to no person and so is not covered
    // by the loop above.
    EXPECT_TRUE(back.out.contains("0B0001C0002MA=36"));
    // Amounts present, so the filter dropped the zero of row 01; the merge of
    // the accounting files writes it back.
    EXPECT_TRUE(personLines(r.out, "").contains("0B0001C0001MA=0"));
}

// The persons' row-155 amounts make 2 300 400 forints; the monthly file's
// row 20 (the main sheet's row 23) holds the imported total in two months.
QString plausibilityFolder(int imported)
{
    // The amounts 1000000, 300400 and 1000000 come from three records of two persons, so the check
    // has to add across both records and persons, and it reports 2300 in thousands. The imported
    // figure is split so that odd numbers lose nothing: 2297 becomes 1149 in January and 1148 in
    // July.
    return convertfixtures::MakeFolder(
        scenario({Company, Year, TwoPersons, NoBCD,
                  R"("K6084_6.dat": [{"key": "01", "employment": "20", "preferential": "1", "r155": 1000000},
                            {"key": "01", "employment": "20", "preferential": "1", "r155": 300400},
                            {"key": "02", "employment": "20", "preferential": "1", "r155": 1000000}])",
                  QStringLiteral(R"("K06084E.dat": [{"cells": [[20, 1, %1], [20, 7, %2]]}])")
                      .arg(imported - imported / 2)
                      .arg(imported / 2)}));
}

// Pins down the exit codes of "plausibility" along with its output: 0 without differences, 3 when
// rows differ, 1 for a folder without an export, and 2 when the folder argument is left out.
TEST_F(Convert06084, PlausibilityCheckReportsRowsAndWritesThePdf)
{
    // Against the computed 2300, an equal figure passes and so does one that is 2 lower. 5000
    // passes too, so an imported total above the computed one is not reported.
    for (int imported : {2300, 2298, 5000}) {
        const TRun pass =
            convertfixtures::RunProgram(toolPath(), {"plausibility", plausibilityFolder(imported)});
        EXPECT_EQ(pass.exit, 0) << imported << pass.err.toStdString();
        // A run without differences prints nothing at all, so a caller can go by empty output as
        // well as by the exit code.
        EXPECT_TRUE(pass.out.isEmpty()) << pass.out.toStdString();
    }
    const QString pdf = testsupport::NewTempFolder() + "/report.pdf";
    // 2297 is 3 below the computed 2300, one more than the 2298 that still passed, so this is the
    // nearest value on the failing side.
    const TRun r =
        convertfixtures::RunProgram(toolPath(), {"plausibility", plausibilityFolder(2297), "--pdf", pdf});
    EXPECT_EQ(r.exit, 3) << r.err.toStdString();
    // Compares the whole output and not a part of it, so a further reported row would fail the
    // test. The row number is that of the main sheet, 23, and not the 20 stored in the file.
    EXPECT_EQ(r.out, QStringLiteral("row 23 computed 2300 imported 2297\n"));

    // Tests the structure of the PDF apart from its text. The programs qpdf, pdftotext and gs have
    // to be installed where this test runs.
    const TRun check = convertfixtures::RunProgram("qpdf", {"--check", pdf});
    EXPECT_EQ(check.exit, 0) << check.out.toStdString() << check.err.toStdString();
    // The final "-" sends the extracted text to standard output, where the run picks it up.
    const TRun text = convertfixtures::RunProgram("pdftotext", {"-layout", pdf, "-"});
    ASSERT_EQ(text.exit, 0) << text.err.toStdString();
    // The sentence is full of accented letters, so it is found only if the PDF maps its glyphs
    // back to the right characters.
    EXPECT_TRUE(text.out.contains("Az importált és a számított adatok a következő sorokban eltérnek:"))
        << text.out.toStdString();
    EXPECT_TRUE(text.out.contains("23. sor")) << text.out.toStdString();
    EXPECT_TRUE(text.out.contains("Minta Kft")) << text.out.toStdString();
    // A second reader finds the same rows and the same Hungarian letters.
    const TRun gs = convertfixtures::RunProgram(
        "gs", {"-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=txtwrite", "-sOutputFile=-", pdf});
    ASSERT_EQ(gs.exit, 0) << gs.err.toStdString();
    // Beyond the sentence and the company name, this list looks for both amounts as the report
    // prints them, with a space between the thousands: 2297 as "2 297 eFt" and 2300 as "2 300
    // eFt".
    for (const char* needle : {"Az importált és a számított adatok a következő sorokban eltérnek:", "23. sor",
                               "Minta Kft", "2 297 eFt", "2 300 eFt"})
        EXPECT_TRUE(gs.out.contains(QString::fromUtf8(needle))) << needle << "\n" << gs.out.toStdString();

    // A self-revision is not checked; a folder without an export is an error.
    EXPECT_EQ(convertfixtures::RunProgram(toolPath(), {"plausibility", testsupport::NewTempFolder()}).exit,
              1);
    // A missing folder argument is a usage error with its own code, 2, kept apart from the 1 for a
    // folder that was given but holds no export.
    EXPECT_EQ(convertfixtures::RunProgram(toolPath(), {"plausibility"}).exit, 2);
}

} // namespace
