// The 06082 conversion end to end: export folders written by the fixture
// generator (from the record layouts alone) through "returnstool convert
// --kind 5".

#include "returns/tests/ConvertFixtures.h"

#include <gtest/gtest.h>

namespace
{

using namespace convertfixtures;

// Both values are expected unchanged in each person's header, the tax number with its hyphens.
const char* const Company = R"("06BerCeg.dat": [{"name": "Minta Kft", "tax_number": "12345678-2-41",
                                                 "postal_code": "1111", "town": "Budapest"}])";
// The keys "01" and "02" tie the records of the K0682 files to these persons. A record with
// another key, such as the "09" used further down, finds no owner and is reported as not used. The
// accented letters also check the way from the export's character set to the UTF-8 output.
const char* const TwoPersons =
    R"("K_Szem82.dat": [{"key": "01", "name": "Kiss Anna", "taxid": "8111111111", "sex": "f",
                         "citizenship": "HUN", "birth_date": "19700102", "mother": "Nagy Éva"},
                        {"key": "02", "name": "Nagy Béla", "taxid": "8222222222", "sex": " "}])";
const char* const October = R"("K06082_A.dat": [{"month": "10"}])";
// The file is there but has no records, for scenarios that are not about sheets B, C and D.
const char* const NoBCD = R"("K0682_3.dat": [])";

// The text in more is raw JSON placed after the files, so a caller has to begin it with a comma,
// as the yearly tables and text files below do.
QString scenario(const QStringList& files, const QString& more = QString())
{
    return Scenario(files, more, 5);
}

class Convert06082Tool : public TConvertToolTest
{
};

// One run of the tool with all that is checked about it: exit code, last line of the output, lines
// per person and a text in stderr.
struct TCase
{
    const char* name;
    QString scenario;
    int exit;
    const char* result; // the last line; nullptr when there must be none
    // Each entry names a person, a text, and whether that text must be there or must be missing.
    // An empty person name stands for the main sheet and the lines at the top, such as "kind 5".
    std::vector<TExpect> lines;
    const char* warning; // a text stderr must hold, or nullptr
};

// A case of kind 5 that converts with the result given.
TCase kind5(const char* name, const QString& scenario, const char* result, std::vector<TExpect> lines,
            const char* warning)
{
    // The exit code follows from the result line: "result -1" goes with 1, any other result with
    // 0. A run that stops without a result line can't be described here, since it would be given
    // exit code 0; such runs call Convert directly, as the impossible date does further down.
    return {name, scenario, QString::fromUtf8(result) == "result -1" ? 1 : 0, result, std::move(lines), warning};
}

// Each case gets an export folder of its own, so no case sees the files of another, and the trace
// names the case in which a check failed.
void runCases(const std::vector<TCase>& cases)
{
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectRun(Convert(MakeFolder(c.scenario), {}, 5), c.exit, c.result, c.lines, c.warning);
    }
}

// The result line counts the persons, so it stays 2 even when only one of them has sheets. Fields
// 020A to 022A of the header count the sheets B, C and D in the same way as 023A and 024A count E
// and F in the next test.
TEST_F(Convert06082Tool, PersonHeaderAndSheetsBCD)
{
    // In the second case row 82 ends with B = 700 from the later record and C = 100 from the
    // first, yet D is 700 and not 600, because the difference is taken inside one record before
    // merging. Rows 121 and 122 add up to 1000 + 1 = 1001. The text "AB" is split into two
    // one-letter fields, and any mark other than 0 becomes X, so the marks 1, 0, 3 fill columns A
    // and C of row 158 and leave B out.
    runCases({
        kind5("the person header", scenario({Company, TwoPersons, October, NoBCD}), "result 2",
              {{"", "kind 5", true},
               {"Kiss Anna", "0A0001C005A=1", true},
               {"Nagy Béla", "0A0001C005A=2", true},
               {"Kiss Anna", "0A0001C001A=12345678-2-41", true},
               {"Kiss Anna", "0A0001C003A=Minta Kft", true},
               {"Kiss Anna", "0A0001C004A=8111111111", true},
               {"Kiss Anna", "0A0001C006A=HUN", true},
               {"Kiss Anna", "0A0001C013A=Nagy Éva", true},
               {"Kiss Anna", "0A0001C015A=19700102", true},
               {"Kiss Anna", "0A0001C016A=20061001", true},
               {"Kiss Anna", "0A0001C017A=20061031", true}},
              nullptr),
        kind5("two B-C-D records: later non-zero fields replace, zeros keep",
              scenario({Company, TwoPersons, October,
                        R"("K0682_3.dat": [{"key": "01", "B/C/81/D": 11, "B/C/82/B": 500, "B/C/82/C": 100,
                                       "B/C/91/B": 5, "C/D/121/B": 1000, "D/C/157/A": "AB"},
                                      {"key": "01", "B/C/81/D": 0, "B/C/82/B": 700, "B/C/92/B": 6,
                                       "C/D/122/B": 1, "month_marks": [1, 0, 3]}])"}),
              "result 2",
              {{"Kiss Anna", "0B0001C0081DA=11", true},
               {"Kiss Anna", "0B0001C0082BA=700", true},
               {"Kiss Anna", "0B0001C0082CA=100", true},
               // Column D is the record's own B - C: the later record's 700 - 0.
               {"Kiss Anna", "0B0001C0082DA=700", true},
               {"Kiss Anna", "0B0001C0109DA=11", true},
               {"Kiss Anna", "0C0001D0123BA=1001", true},
               {"Kiss Anna", "0C0001D0124BA=1001", true},
               {"Kiss Anna", "0D0001D0158AA=X", true},
               {"Kiss Anna", "0D0001D0158CA=X", true},
               {"Kiss Anna", "0D0001D0158BA=", false},
               {"Kiss Anna", "0D0001C001A=A", true},
               {"Kiss Anna", "0D0001C002A=B", true},
               {"Kiss Anna", "0A0001C020A=1", true},
               {"Kiss Anna", "0A0001C021A=1", true},
               {"Kiss Anna", "0A0001C022A=1", true},
               {"Kiss Anna", "0B0001B006A=Kiss Anna", true}},
              nullptr),
        kind5("equal B and C leave D to the clean-up",
              scenario({Company, TwoPersons, October,
                        R"("K0682_3.dat": [{"key": "02", "B/C/82/B": 500, "B/C/82/C": 500, "B/C/90/A": "x",
                                       "B/C/87/A": 200, "D/C/141/A": "20061015"}])"}),
              "result 2",
              {{"Nagy Béla", "0B0001C0082DA=0", true},
               {"Nagy Béla", "0B0001C0090AA=x", true},
               {"Nagy Béla", "0B0001C0087AA=200", true},
               {"Nagy Béla", "0D0001C0141AA=20061015", true},
               {"Nagy Béla", "0B0001C0109DA=", false},
               {"Nagy Béla", "0C0001C0116DA=", false}},
              nullptr),
    });
}

// A record may need several F sheets, since each sheet has a fixed number of rows for jobs,
// working times and status items. The list that needs the most sheets decides how many are opened,
// and each one repeats the header with person, quality and discount. Dates on E and F are cut to
// what follows the sixth character, so 20061031 becomes 31, while G and H keep the whole date.
TEST_F(Convert06082Tool, SheetsEFAndGH)
{
    // Two jobs fit on an F sheet, in rows 201 and 202, so five jobs need three sheets: 1111 and
    // 2222, then 3333 and 4444, then 5555 alone. Missing dates are allowed; 3333 has only a start
    // and the last two have neither.
    const QString jobs = R"([{"code": "1111", "from": "20061001", "to": "20061002"},
                             {"code": "2222", "from": "20061003", "to": "20061004"},
                             {"code": "3333", "from": "20061005"}, {"code": "4444"}, {"code": "5555"}])";
    // Status items have twelve rows on a sheet, 205 to 216. Of the fourteen items the twelfth
    // closes the first sheet, and 13 and 14 open rows 205 and 206 of the second.
    QString statuses = "[";
    // The comma goes before each item but the first, which keeps the list valid JSON. The code
    // stays unpadded while the day is padded to two digits, so item 7 has code "7" and the date
    // 20061007.
    for (int i = 1; i <= 14; ++i)
        statuses += QStringLiteral(R"(%1{"code": "%2", "from": "200610%3"})")
                        .arg(i > 1 ? "," : "")
                        .arg(i)
                        .arg(i, 2, 10, QChar('0'));
    statuses += "]";
    // The list is used for both F and H. The same start date is expected as 05 in row 203 of F and
    // as 20060905 in row 273 of H.
    const QString working = R"([{"kind": "R", "hours": 20, "from": "20060905", "to": "20060930"}])";
    // Further down, 200610É1 gives the day É1, which shows that the day is cut from the text and
    // not parsed as a date. Working time number n goes to sheet n, kind R in row 203 and another
    // kind in row 204, so R, T, R open three sheets beside a single job. A second record starts
    // its F sheets after the last one used: five jobs take F 1 to 3 and the next job stands on F
    // 4. Field 023A counts the E sheets written, not the highest instance, so it is 1 when only E
    // 2 exists.
    runCases({
        kind5("E with its computed rows, F with jobs, status items and the fund",
              scenario({Company, TwoPersons, October, NoBCD,
                        QStringLiteral(
                            R"("K0682_6.dat": [{"key": "01", "quality": "20", "discount": "1", "char13": "K",
                                       "from": "20061001", "to": "20061031", "a34": 3, "a98": 1000, "a146": 7,
                                       "jobs": %1, "statuses": %2, "working": %3, "fund": "0101",
                                       "fund_from": "20060101", "fund_to": "20061231", "fund_amount": 12,
                                       "fund_mark": 1}])")
                            .arg(jobs, statuses, working)}),
              "result 2",
              {{"Kiss Anna", "0E0001B008A=20", true},        {"Kiss Anna", "0E0001B009A=01", true},
               {"Kiss Anna", "0E0001C0171AA=01", true},      {"Kiss Anna", "0E0001C0171CA=31", true},
               {"Kiss Anna", "0E0001C0172CA=3", true},       {"Kiss Anna", "0E0001C0173CA=1", true},
               {"Kiss Anna", "0E0001C0174CA=0", true},       {"Kiss Anna", "0E0001C0178AA=K", true},
               {"Kiss Anna", "0E0001C0183CA=1000", true},    {"Kiss Anna", "0E0001C0184CA=100", true},
               {"Kiss Anna", "0E0001C0192CA=", false}, // 7 x 0.04 rounds to 0, not written
               {"Kiss Anna", "0F0001C0201AA=1111", true},    {"Kiss Anna", "0F0001C0201BA=01", true},
               {"Kiss Anna", "0F0001C0202AA=2222", true},    {"Kiss Anna", "0F0002C0201AA=3333", true},
               {"Kiss Anna", "0F0002C0201BA=05", true},      {"Kiss Anna", "0F0002C0202AA=4444", true},
               {"Kiss Anna", "0F0003C0201AA=5555", true},    {"Kiss Anna", "0F0003C0202AA=", false},
               {"Kiss Anna", "0F0003B009A=01", true},        {"Kiss Anna", "0F0003B008A=20", true},
               {"Kiss Anna", "0F0003B007A=Kiss Anna", true}, {"Kiss Anna", "0F0001C0203AA=20", true},
               {"Kiss Anna", "0F0001C0203BA=05", true},      {"Kiss Anna", "0F0001C0203CA=30", true},
               {"Kiss Anna", "0F0001C0205AA=1", true},       {"Kiss Anna", "0F0001C0216AA=12", true},
               {"Kiss Anna", "0F0001C0216BA=12", true},      {"Kiss Anna", "0F0002C0205AA=13", true},
               {"Kiss Anna", "0F0002C0206AA=14", true},      {"Kiss Anna", "0F0002C0207AA=", false},
               {"Kiss Anna", "0F0001C0219AA=0101", true},    {"Kiss Anna", "0F0001C0219BA=01", true},
               {"Kiss Anna", "0F0001C0219CA=31", true},      {"Kiss Anna", "0F0001C0221AA=X", true},
               {"Kiss Anna", "0F0001C0223BA=12", true},      {"Kiss Anna", "0F0002C0219AA=", false},
               {"Kiss Anna", "0A0001C023A=1", true},         {"Kiss Anna", "0A0001C024A=3", true}},
              nullptr),
        // Texts with blanks at their ends, a quote or letters of the DOS
        // tables: trimmed, the quote as an apostrophe, the letters decoded.
        kind5("texts to trim, turn or decode",
              scenario({Company, TwoPersons, October, NoBCD,
                        R"("K0682_6.dat": [{"key": "02", "quality": "2 ", "discount": "1", "from": "2006101 ",
                                            "to": "200610É1", "a34": 100, "fund": " 01",
                                            "jobs": [{"code": "1\"1"}, {"code": "É2 "}],
                                            "statuses": [{"code": " 7"}]}])"}),
              "result 2",
              {{"Nagy Béla", "0E0001B008A=2", true},
               {"Nagy Béla", "0E0001C0171AA=1", true},
               {"Nagy Béla", "0E0001C0171CA=É1", true},
               {"Nagy Béla", "0F0001B008A=2", true},
               {"Nagy Béla", "0F0001C0201AA=1'1", true},
               {"Nagy Béla", "0F0001C0202AA=É2", true},
               {"Nagy Béla", "0F0001C0205AA=7", true},
               {"Nagy Béla", "0F0001C0219AA=01", true}},
              nullptr),
        kind5("discount 3: no E, F with 03",
              scenario({Company, TwoPersons, October, NoBCD,
                        R"("K0682_6.dat": [{"key": "02", "quality": "20", "discount": "3", "a34": 100,
                                       "jobs": [{"code": "1111"}]}])"}),
              "result 2",
              {{"Nagy Béla", "0E0001", false},
               {"Nagy Béla", "0F0001B009A=03", true},
               {"Nagy Béla", "0F0001C0201AA=1111", true},
               {"Nagy Béla", "0A0001C023A=", false},
               {"Nagy Béla", "0A0001C024A=1", true}},
              nullptr),
        // Working times reach instances the jobs do not: each gets its
        // header, a kind other than "R" its row below.
        kind5("working times past the jobs' instances",
              scenario({Company, TwoPersons, October, NoBCD,
                        R"("K0682_6.dat": [{"key": "02", "quality": "20", "discount": "1", "a34": 100,
                                            "jobs": [{"code": "1111"}],
                                            "working": [{"kind": "R", "hours": 20, "from": "20061001"},
                                                        {"kind": "T", "hours": 30, "from": "20061002"},
                                                        {"kind": "R", "hours": 40, "to": "20061003"}],
                                            "statuses": [{"code": "5"}]}])"}),
              "result 2",
              {{"Nagy Béla", "0F0001C0201AA=1111", true},
               {"Nagy Béla", "0F0001C0203AA=20", true},
               {"Nagy Béla", "0F0001C0203BA=01", true},
               {"Nagy Béla", "0F0001C0205AA=5", true},
               {"Nagy Béla", "0F0002B001A=2", true},
               {"Nagy Béla", "0F0002B008A=20", true},
               {"Nagy Béla", "0F0002C0203AA=", false},
               {"Nagy Béla", "0F0002C0204AA=30", true},
               {"Nagy Béla", "0F0002C0204BA=02", true},
               {"Nagy Béla", "0F0002C0201AA=", false},
               {"Nagy Béla", "0F0003B009A=01", true},
               {"Nagy Béla", "0F0003C0203AA=40", true},
               {"Nagy Béla", "0F0003C0203CA=03", true},
               {"Nagy Béla", "0F0003C0205AA=", false},
               {"Nagy Béla", "0F0004B001A=", false},
               {"Nagy Béla", "0A0001C024A=3", true}},
              nullptr),
        kind5("two E records: E 1 and 2, the second F after the first's last",
              scenario(
                  {Company, TwoPersons, October, NoBCD,
                   QStringLiteral(R"("K0682_6.dat": [{"key": "01", "quality": "20", "a34": 100, "jobs": %1},
                                                     {"key": "01", "quality": "21", "a34": 200,
                                                      "jobs": [{"code": "9999"}]}])")
                       .arg(jobs)}),
              "result 2",
              {{"Kiss Anna", "0E0001C0172CA=100", true},
               {"Kiss Anna", "0E0002C0172CA=200", true},
               {"Kiss Anna", "0E0002B008A=21", true},
               {"Kiss Anna", "0F0004C0201AA=9999", true},
               {"Kiss Anna", "0F0004B008A=21", true},
               {"Kiss Anna", "0A0001C023A=2", true},
               {"Kiss Anna", "0A0001C024A=4", true}},
              nullptr),
        // The E instance moves on past a record that has no E part: E 1 stays
        // empty.
        kind5("a record with discount 3, then one without",
              scenario({Company, TwoPersons, October, NoBCD,
                        R"("K0682_6.dat": [{"key": "01", "quality": "20", "discount": "3", "a34": 50,
                                            "jobs": [{"code": "1111"}]},
                                           {"key": "01", "quality": "20", "discount": "1", "a34": 100,
                                            "jobs": [{"code": "2222"}]}])"}),
              "result 2",
              {{"Kiss Anna", "0E0001", false},
               {"Kiss Anna", "0E0002B001A=2", true},
               {"Kiss Anna", "0E0002C0172CA=100", true},
               {"Kiss Anna", "0F0001B009A=03", true},
               {"Kiss Anna", "0F0002B009A=01", true},
               {"Kiss Anna", "0F0001C0201AA=1111", true},
               {"Kiss Anna", "0F0002C0201AA=2222", true},
               {"Kiss Anna", "0A0001C023A=1", true},
               {"Kiss Anna", "0A0001C024A=2", true}},
              nullptr),
        kind5("G ending in September: rows 238 and 239; H with whole dates",
              scenario({Company, TwoPersons, October, NoBCD,
                        QStringLiteral(R"("K0682_7.dat": [{"key": "01", "quality": "20", "char13": "Z",
                                       "from": "20060901", "to": "20060930", "a34": 3, "a42": 9,
                                       "a98": 5, "a106": 9, "working": %1, "jobs": [{"code": "7777",
                                       "from": "20060901", "to": "20060930"}]}])")
                            .arg(working)}),
              "result 2",
              {{"Kiss Anna", "0G0001C0235AA=20060901", true},
               {"Kiss Anna", "0G0001C0235CA=20060930", true},
               {"Kiss Anna", "0G0001C0236CA=3", true},
               {"Kiss Anna", "0G0001C0237CA=0", true},
               {"Kiss Anna", "0G0001C0238CA=9", true},
               {"Kiss Anna", "0G0001C0239CA=0", true},
               {"Kiss Anna", "0G0001C0240CA=", false},
               {"Kiss Anna", "0G0001C0252CA=5", true},
               {"Kiss Anna", "0G0001C0253CA=0", true},
               {"Kiss Anna", "0G0001C0254CA=9", true},
               {"Kiss Anna", "0G0001C0255CA=0", true},
               {"Kiss Anna", "0G0001C0245AA=Z", true},
               {"Kiss Anna", "0G0001C0251AA=Z", true},
               {"Kiss Anna", "0G0001C0247AA=", false},
               {"Kiss Anna", "0H0001C0271AA=7777", true},
               {"Kiss Anna", "0H0001C0271BA=20060901", true},
               {"Kiss Anna", "0H0001C0273AA=20", true},
               {"Kiss Anna", "0H0001C0273BA=20060905", true},
               {"Kiss Anna", "0H0001C0273CA=20060930", true}},
              nullptr),
        kind5(
            "G ending in October: rows 240 to 242",
            scenario(
                {Company, TwoPersons, October, NoBCD,
                 R"("K0682_7.dat": [{"key": "02", "quality": "20", "to": "20061031", "a34": 9, "a42": 100}])"}),
            "result 2",
            {{"Nagy Béla", "0G0001C0237CA=2", true},
             {"Nagy Béla", "0G0001C0238CA=", false},
             {"Nagy Béla", "0G0001C0239CA=", false},
             {"Nagy Béla", "0G0001C0240CA=100", true},
             {"Nagy Béla", "0G0001C0241CA=7", true},
             {"Nagy Béla", "0G0001C0242CA=4", true}},
            nullptr),
    });
}

TEST_F(Convert06082Tool, SheetsIToL)
{
    runCases({
        kind5("sheets I to L, one instance per record",
              scenario(
                  {Company, TwoPersons, October, NoBCD,
                   R"("K0682_8.dat": [{"key": "01", "quality": "20", "from": "20061001", "to": "20061031",
                                       "a32": 1000, "a36": 4, "a64": 6, "section": "1"},
                                      {"key": "02", "quality": "21", "a72": 100, "a92": 50, "a104": 8},
                                      {"key": "01", "quality": "22", "a72": 1000}])",
                   R"("K0682_9.dat": [{"key": "01", "quality": "20", "reason": "Q", "from": "20061005",
                                       "to": "20061025", "r332": 1, "r337": 6, "from2": "20061001",
                                       "r348": 9, "from3": "20061001", "to3": "20061031", "r352": 7}])",
                   R"("K0682_10.dat": [{"key": "02", "quality": "20", "from": "20061001", "r357": 1000,
                                        "r358": 77, "r364": 10, "r365": 20, "r372": 1000, "r381": 1,
                                        "r382": 2}])",
                   R"("K0682_11.dat": [{"key": "02", "quality": "20", "r391": 100, "r392": 99, "r393": 1000,
                                        "r395": 25, "r398": 4}])"}),
              "result 2",
              {{"Kiss Anna", "0I0001B009A=01", true},         {"Kiss Anna", "0I0001B008A=20", true},
               {"Kiss Anna", "0I0001C0301AA=20061001", true}, {"Kiss Anna", "0I0001C0302CA=1000", true},
               {"Kiss Anna", "0I0001C0303CA=4", true},        {"Kiss Anna", "0I0001C0305CA=30", true},
               {"Kiss Anna", "0I0001C0306CA=290", true},      {"Kiss Anna", "0I0001C0309CA=40", true},
               {"Kiss Anna", "0I0001C0310CA=6", true},        {"Kiss Anna", "0I0002B009A=02", true},
               {"Kiss Anna", "0I0002D0317CA=1000", true},     {"Kiss Anna", "0I0002D0321CA=40", true},
               {"Kiss Anna", "0I0002B001A=2", true},          {"Nagy Béla", "0I0001D0323CA=2", true},
               {"Nagy Béla", "0I0001D0325CA=8", true},        {"Kiss Anna", "0A0001C027A=2", true},
               {"Kiss Anna", "0J0001C0331AA=05", true},       {"Kiss Anna", "0J0001C0331CA=25", true},
               {"Kiss Anna", "0J0001C0333AA=Q", true},        {"Kiss Anna", "0J0001D0344AA=Q", true},
               {"Kiss Anna", "0J0001D0341AA=20061001", true}, {"Kiss Anna", "0J0001D0348CA=9", true},
               {"Kiss Anna", "0J0001E0351AA=1001", true},     {"Kiss Anna", "0J0001E0351CA=1031", true},
               {"Kiss Anna", "0J0001E0352CA=7", true},        {"Nagy Béla", "0K0001B009A=03", true},
               {"Nagy Béla", "0K0001C0356AA=1001", true},     {"Nagy Béla", "0K0001C0358CA=200", true},
               {"Nagy Béla", "0K0001C0359CA=70", true},       {"Nagy Béla", "0K0001C0360CA=40", true},
               {"Nagy Béla", "0K0001C0361CA=90", true},       {"Nagy Béla", "0K0001C0363CA=30", true},
               {"Nagy Béla", "0K0001D0373CA=200", true},      {"Nagy Béla", "0K0001D0374CA=110", true},
               {"Nagy Béla", "0K0001D0375CA=90", true},       {"Nagy Béla", "0K0001D0380CA=3", true},
               {"Nagy Béla", "0L0001C0391CA=100", true},      {"Nagy Béla", "0L0001C0392CA=11", true},
               {"Nagy Béla", "0L0001C0394CA=150", true},      {"Nagy Béla", "0L0001C0396CA=1", true},
               {"Nagy Béla", "0L0001C0398CA=4", true},        {"Nagy Béla", "0A0001C030A=1", true}},
              nullptr),
    });
}

} // namespace

namespace
{

// An October return whose row 6 source ("0E0001C0067CA", amount row 52 of
// "K06082AF.dat") is 1700 (the summary of E row 188: 3 % of 56667), with
// August made up from the table (100) and September stored.
QString octoberWithStoredSeptember(const QString& septemberTaxNumber, const char* bcd = NoBCD)
{
    // August's 5400 belongs to the right taxpayer, so only its month keeps it out. Were it read,
    // the earlier sum would be 5400 + 2600 = 8000 with no remainder, and row 6 would print 2
    // instead of 1. The tax number of September is the one thing the callers vary.
    const QString stored = QStringLiteral(
                               R"("stored_returns": {
             "0608208.xml": {"company": "Minta Kft", "tax_number": "12345678-2-41", "from": "20060801",
                             "to": "20060831", "main": {"0E0001C0067CA": "5400"}},
             "0608209.xml": {"company": "Minta Kft", "tax_number": "%1", "from": "20060901",
                             "to": "20060930", "main": {"0E0001C0067CA": "2600", "0A0001C007A": "Minta Kft"}}})")
                               .arg(septemberTaxNumber);
    // A cell is record, month and value, both counted from 1: [52, 8, 100] is August of record 52.
    // Each table needs its full number of rows, and cells that are not listed count as 0, which is
    // why months 1 to 7 add nothing to the carry.
    return scenario({Company, TwoPersons, R"("K06082_A.dat": [{"month": "10", "row1": 5}])", bcd,
                     R"("K0682_6.dat": [{"key": "01", "a122": 56667}])"},
                    QStringLiteral(R"(, "yearly_tables": {
                           "K06082AF.dat": {"rows": 63, "cells": [[52, 8, 100], [30, 10, 400]]},
                           "K06082AE.dat": {"rows": 63, "cells": [[20, 10, 77]]},
                           "BERKOT06.dat": {"rows": 59, "cells": [[37, 10, 30000]]}}, )") +
                        stored);
}

} // namespace

// For row 29 the month's own 30000 - 1700 = 28300 would print 28. September's stored 2600 leaves a
// remainder of 400, and 28700 prints 29, so this row also shows whether the stored return was
// used. In the marked company case a quarter of 4002 is about 1000; taking it off would turn the
// expected 50 into 49.
TEST_F(Convert06082Tool, YearlyPartReadsStoredMonthsFromSeptemberOn)
{
    // Months 1 to 7 and 9 made up from the table, August's stored return never
    // read: the carry is 2700 - 3000 = -300, so 1700 gives 1 thousand (alone
    // 2, difference -1). Rows 17 to 34 come from "K06082AE.dat"; row 17 at 0
    // goes beside the payable row 1.
    runCases({
        kind5("the same taxpayer's September", octoberWithStoredSeptember("12345678-2-41"), "result 2",
              {{"", "0B0001C0006CA=1", true},
               {"", "0B0001A0006DA=-1", true},
               {"", "0C0001C0021CA=77", true},
               {"", "0C0001C0017CA=", false},
               {"", "0C0001C0031CA=0", true},
               // 30000 - 1700, with September's own -2600 leaving 400.
               {"", "0C0001C0029CA=29", true}},
              nullptr),
        // The company's kind mark is not handed to the 06082 return, so row 34
        // never takes the quarter of record 11 off.
        kind5(
            "row 34 with a marked company record",
            scenario(
                {R"("06BerCeg.dat": [{"name": "Minta Kft", "tax_number": "1", "kind_mark": "1"}])",
                 TwoPersons, October, NoBCD},
                R"(, "yearly_tables": {"BERKOT06.dat": {"rows": 59, "cells": [[39, 10, 50000], [11, 10, 4002]]}})"),
            "result 2", {{"", "0C0001C0034CA=50", true}}, nullptr),
        // Another taxpayer's September is made up from the table (0): the
        // carry is 100, 1800 gives 2.
        kind5("another taxpayer's September", octoberWithStoredSeptember("99999999-2-99"), "result 2",
              {{"", "0B0001C0006CA=2", true}, {"", "0B0001A0006DA=0", true}, {"", "0C0001C0029CA=28", true}},
              "belongs to the tax number \"99999999-2-99\""),
    });
}

// The run needs a warning from each phase: the B-C-D record with key "09" matches no person, and
// September's return carries another tax number.
TEST_F(Convert06082Tool, StoredMonthsAreWarnedAboutAfterThePersonFiles)
{
    // The earlier months are read before the persons, yet what they warn
    // about follows what the person files warn about, as the summary phase
    // comes after the persons.
    const TRun r = Convert(MakeFolder(octoberWithStoredSeptember(
                               "99999999-2-99", R"("K0682_3.dat": [{"key": "09", "B/C/81/D": 11}])")),
                           {}, 5);
    // Neither warning makes the run fail.
    EXPECT_EQ(r.exit, 0) << r.err.toStdString();
    const qsizetype unused = r.err.indexOf(QStringLiteral("K0682_3.dat: 1 records were not used"));
    const qsizetype stored = r.err.indexOf(QStringLiteral("belongs to the tax number \"99999999-2-99\""));
    // indexOf gives -1 for a text that is not found. Without these two checks a missing first
    // warning would pass the comparison below, because -1 is less than any position.
    ASSERT_GE(unused, 0) << r.err.toStdString();
    ASSERT_GE(stored, 0) << r.err.toStdString();
    EXPECT_LT(unused, stored) << r.err.toStdString();
}

// A person of T06082M.dat who is already in the return gets the amounts added to the sheets there;
// one who is not known is appended as a new person, and the count in 0A0001C034A grows with it.
TEST_F(Convert06082Tool, MergesTheAccountingProgramsFiles)
{
    // A name whose length byte claims more than its slot holds.
    const QString name = QString("Hosszú Név ") + QString(49, QChar('x'));
    // The name is 11 + 49 = 60 characters long while its length byte says 61, and it is expected
    // back whole with nothing after it. The expectations point into n, which outlives the call;
    // the joined text for 0C0001B006A is a temporary that lasts until the whole runCases
    // expression ends.
    const QByteArray n = name.toUtf8();
    // Amounts with a half go to the even number: 10.5 adds 10 to the 1000 already on sheet C,
    // giving 1010, and 9.5 in the second case also gives 10. The new person has no citizenship in
    // the file and is expected with HUN. With the accounting files alone, company and period come
    // from T06082A.dat. When these files hold no records there is nothing to convert, so the
    // result is -1 and no "kind 5" line is printed.
    runCases({
        kind5("a person found and one added",
              scenario({Company, TwoPersons, October, R"("K0682_3.dat": [{"key": "01", "C/D/121/B": 1000}])",
                        QStringLiteral(R"("T06082M.dat": [
                            {"name": "Kiss Anna", "taxid": "8111111111", "a": 7, "b": 1.5, "d": 2.5, "e": 10.5},
                            {"name": {"text": "%1", "length": 61}, "taxid": "8333333333", "tax_number": "12", "f008": "K1",
                             "from": "20061001", "to": "20061031", "b": 100, "e": 40, "flag": 0}])")
                            .arg(name)}),
              "result 3",
              {{"Kiss Anna", "0C0001D0122BA=4", true},
               {"Kiss Anna", "0C0001D0124BA=1010", true},
               {"Kiss Anna", "0D0001C0153AA=7", true},
               {"Kiss Anna", "0D0001C0154AA=2", true},
               {"Kiss Anna", "0D0001C006A=2", true},
               {"Kiss Anna", "0D0001C0157AA=2", true},
               {"", "0A0001C034A=3", true},
               {n.constData(), "0A0001C006A=HUN", true},
               {n.constData(), "0C0001D0124BA=40", true},
               {n.constData(), "0C0001D0123BA=100", true},
               {n.constData(), "0D0001C001A=2", true},
               {n.constData(), "0A0001C008A=K1", true},
               {n.constData(), "0A0001C021A=1", true},
               {n.constData(), ("0C0001B006A=" + n).constData(), true}},
              nullptr),
        kind5("the accounting program's files alone",
              scenario({R"("T06082A.dat": [{"name": "Számoló Bt", "tax_number": "87654321111",
                                            "from": "20060401", "to": "20060430"}])",
                        R"("T06082M.dat": [{"name": "Új Ödön", "taxid": "8333333333", "e": 9.5}])"}),
              "result 1",
              {{"", "kind 5", true},
               {"", "0A0001C007A=Számoló Bt", true},
               {"", "0A0001C028A=20060401", true},
               {"", "0A0001C034A=1", true},
               {"Új Ödön", "0C0001D0124BA=10", true},
               {"Új Ödön", "0A0001C001A=87654321111", true}},
              nullptr),
        kind5("accounting files without records", scenario({R"("T06082A.dat": [])", R"("T06082M.dat": [])"}),
              "result -1", {{"", "kind 5", false}}, nullptr),
    });

    // An impossible date of a new person ends the run naming file and record.
    const QString folder = MakeFolder(scenario(
        {Company, TwoPersons, October, NoBCD,
         R"("T06082M.dat": [{"name": "A", "taxid": "1"}, {"name": "B", "taxid": "2", "from": "20061399"}])"}));
    // Person A has no dates at all and is accepted; only the month 13 of person B stops the run.
    const TRun r = Convert(folder, {}, 5);
    EXPECT_EQ(r.exit, 1);
    // Records are counted from 1 in the message, so B, the second in the list, is record 2.
    EXPECT_TRUE(r.err.contains("T06082M.dat: record 2")) << r.err.toStdString();
}

// The same return is taken twice, once from the tool's own listing and once from the XML file read
// back, and the two must agree person by person.
TEST_F(Convert06082Tool, AbevOutputIsWellFormedAndReadsBack)
{
    // The "<" in row 82 has to be escaped for the XML to stay well formed. The sheets are spread
    // over both persons, so that each of them has fields to compare. The number in evall06.dat
    // stands between blanks and a line end, which have to be trimmed away.
    const QString folder = MakeFolder(scenario(
        {Company, TwoPersons, R"("K06082_A.dat": [{"month": "10", "row52": 1700, "row45": 30}])",
         R"("K0682_3.dat": [{"key": "01", "B/C/82/B": 100, "B/C/82/C": 50, "month_marks": [1], "D/C/157/A": "12",
                             "B/C/82/A": "<"}])",
         R"("K0682_6.dat": [{"key": "02", "quality": "20", "a34": 1000, "jobs": [{"code": "1111"}]}])",
         R"("K0682_10.dat": [{"key": "02", "quality": "20", "r357": 1000}])"},
        R"(, "text_files": {"evall06.dat": "  8765432109 \r\n"})"));
    // The XML goes to a temporary folder of its own, apart from the export folder that the tool
    // reads.
    const QString xml = testsupport::NewTempFolder() + "/out.xml";
    // With --abev the listing is still printed, and the comparisons below depend on it.
    const TRun r = Convert(folder, {"--abev", xml}, 5);
    ASSERT_EQ(r.exit, 0) << r.err.toStdString();
    EXPECT_TRUE(personLines(r.out, "").contains("0A0001C004A=8765432109"));
    expectWellFormed(xml);
    const TRun back = RunProgram(toolPath(), {"abev-read", xml});
    // Stops here on failure, as the output of a failed read would only add misleading differences
    // below.
    ASSERT_EQ(back.exit, 0) << back.err.toStdString();
    EXPECT_TRUE(back.out.startsWith("kind 5\n")) << back.out.toStdString();
    // Compares the whole entries, in order, so a person who is lost, added or moved is noticed
    // before the fields are looked at.
    EXPECT_EQ(personNames(back.out), personNames(r.out));
    for (const QString& person : personNames(r.out)) {
        // An entry of the list goes on after the name with a semicolon; personLines takes the name
        // alone.
        const QString name = person.section(';', 0, 0);
        // Zeros are taken out on both sides, so a field that is 0 in one output and absent from
        // the other does not count as a difference.
        EXPECT_EQ(fieldsWithoutZeros(personLines(back.out, name)),
                  fieldsWithoutZeros(personLines(r.out, name)))
            << name.toStdString();
    }
}
