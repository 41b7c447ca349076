// The 0708 conversion end to end: export folders written by the fixture
// generator (from the record layouts alone) through "returnstool convert
// --kind 7".

#include "returns/tests/ConvertFixtures.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace
{

using convertfixtures::personLines;
using convertfixtures::personNames;
using convertfixtures::TExpect;
using convertfixtures::toolPath;
using convertfixtures::TRun;

// Runs the tool with kind 7; extra holds further command line arguments, such as the output option
// used in the last test.
TRun convert(const QString& folder, const QStringList& extra = {})
{
    return convertfixtures::Convert(folder, extra, 7);
}

// The files are joined into the "files" object, and more is put behind that object, so it has to
// begin with its own comma. Unlike the files, which are bare key and value pairs, more may bring
// other top-level keys such as "text_files" or "raw_files". The outer brace is closed here and
// must not be in more.
QString scenario(const QStringList& files, const QString& more = QString())
{
    return QStringLiteral(R"({"kind": 7, "files": {%1}%2})").arg(files.join(", "), more);
}

// The values feed the header cases: the telephone is written with signs so that 1234567 proves
// that the digits alone are kept, and the one town and postal code are expected in two places of
// the main sheet.
const char* const Company =
    R"("07BerCeg.dat": [{"name": "Hetes Kft", "tax_number": "12345678-2-41", "town": "Pécs", "postal_code": "7621",
                         "contact": "Kiss Éva", "phone": "(1) 234-567", "taxpayer_id": "8000000001"}])";
// The two persons differ on purpose. Their months are 03 and 04, yet both are expected in March,
// the first one's month. Sex "f" gives 1 and "N" gives 2, the fund "7" is padded to 007, and the
// blank citizenship of the second person is expected as HUN.
const char* const TwoPersons =
    R"("K_Szem07.dat": [{"key": "01", "month": "03", "name": "Kiss Anna", "taxid": "8111111111", "sex": "f",
                         "fund": "7", "citizenship": "HUN", "pensioner": 5},
                        {"key": "02", "month": "04", "name": "Nagy Béla", "taxid": "8222222222", "sex": "N",
                         "citizenship": "  "}])";
// The file is there but has no records, so the cases that are not about sheets B, C and D can
// include it without getting any amounts from it.
const char* const NoBCD = R"("K0708_4.dat": [])";
// A bare record to be put into the T0708M array. Its r154 of 9.5 is expected as 10 in the output.
// Cases that need several producers copy this text and replace the tax identifier, because records
// with the same identifier would be added to one person.
const char* const Producer =
    R"({"name": "Új Ödön", "taxid": "8333333333", "from": "20070301", "to": "20070331", "r154": 9.5,
        "withholding": 1, "sex": 1})";

// One run of the tool with its scenario, the exit code, the last line and the lines to look for.
// In each expected line the first text names the person, empty for the lines of the return itself,
// and the flag tells whether the line must be there or must be missing.
struct TCase
{
    const char* name;
    QString scenario;
    int exit;
    const char* result; // the last line; nullptr when there must be none
    std::vector<TExpect> lines;
    // With nullptr stderr is not looked at, so silence has to be checked separately.
    const char* message; // a text stderr must hold, or nullptr
};

// Each case gets a folder of its own, so no file of an earlier case can reach a later one. The
// trace puts the case's name on a failure, which would otherwise point at this shared loop.
void runCases(const std::vector<TCase>& cases)
{
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        convertfixtures::ExpectRun(convert(convertfixtures::MakeFolder(c.scenario)), c.exit, c.result,
                                   c.lines, c.message);
    }
}

class Convert0708Tool : public ::testing::Test
{
protected:
    // A failed assertion in SetUp keeps the test body from running, so a missing tool gives one
    // clear failure instead of one for each case. Python is looked up on the PATH, and
    // findExecutable answers an empty text when it is not there.
    void SetUp() override
    {
        ASSERT_FALSE(toolPath().isEmpty()) << "returnstool is not built";
        ASSERT_FALSE(QStandardPaths::findExecutable("python3").isEmpty());
    }
};

// The period has two sources. The persons' sheets follow the month in K_Szem07.dat, and the month
// file ido0708.dat goes to the main sheet: with 05 there and 03 at the person, the main sheet has
// May and the person keeps March. Without the month file the main sheet's period fields stay
// unwritten while the run still reports March. When the persons have no month, the month file
// serves both, and with neither the run ends.
TEST_F(Convert0708Tool, RunAndHeaders)
{
    // The line end after the number is part of the case: it has to be ignored when the month is
    // read.
    const QString ido = R"(, "text_files": {"ido0708.dat": "05\r\n"})";
    // Bad input falls into three groups. A month that is not a number ends the run with exit code
    // 1 and no result line, and stderr names the file. The month 13 is a number but out of range,
    // so it gives a warning and the run goes on as if the file were not there. A folder without
    // either export answers result -1 with exit code 1. For the tax identifier, one with a blank
    // inside is dropped, and the one of evall07.dat is taken, trimmed, for the main sheet and the
    // persons.
    runCases({
        {"months 03 and 04 give March everywhere; no month file, no main-sheet period",
         scenario({Company, TwoPersons, NoBCD}),
         0,
         "result 2",
         {{"", "kind 7", true},
          {"", "from 20070301", true},
          {"", "to 20070331", true},
          {"Kiss Anna", "0A0001C016A=20070301", true},
          {"Nagy Béla", "0A0001C016A=20070301", true},
          {"Nagy Béla", "0A0001C017A=20070331", true},
          {"", "0A0001C028A=20070301", false},
          {"", "0A0001C037A=2", true},
          {"", "0C0001C0027CA=0", true}},
         nullptr},
        {"the month file's May goes to the main sheet only",
         scenario({Company, TwoPersons, NoBCD}, ido),
         0,
         "result 2",
         {{"", "0A0001C028A=20070501", true},
          {"", "0A0001C029A=20070531", true},
          {"", "from 20070501", true},
          {"Kiss Anna", "0A0001C016A=20070301", true},
          {"Kiss Anna", "0A0001C017A=20070331", true}},
         nullptr},
        {"person header: sex, citizenship, fund code, pensioner flag, company copy",
         scenario(
             {Company, TwoPersons, NoBCD,
              R"("K0708_10.dat": [{"key": "01", "type": "20", "relation": 4, "selector": "1", "o33": 5}])"}),
         0,
         "result 2",
         {{"Kiss Anna", "0A0001C005A=1", true},
          {"Nagy Béla", "0A0001C005A=2", true},
          {"Nagy Béla", "0A0001C006A=HUN", true},
          {"Kiss Anna", "0A0001C613A=007", true},
          {"Kiss Anna", "0A0001C001A=12345678-2-41", true},
          {"Kiss Anna", "0A0001C002A=8000000001", true},
          {"Kiss Anna", "0A0001C003A=Hetes Kft", true},
          {"Kiss Anna", "0A0001C004A=8111111111", true},
          {"Kiss Anna", "0K0001B008A=1", true},
          {"Kiss Anna", "0K0001B009A=20", true},
          {"Kiss Anna", "0K0001B010A=01", true},
          {"Kiss Anna", "0K0001B011A=00", true}},
         nullptr},
        {"main header: the seat twice, the telephone's digits, the tax identifier",
         scenario({Company, TwoPersons, NoBCD}),
         0,
         "result 2",
         {{"", "0A0001C007A=Hetes Kft", true},
          {"", "0A0001C002A=12345678-2-41", true},
          {"", "0A0001C008A=7621", true},
          {"", "0A0001C017A=7621", true},
          {"", "0A0001C009A=Pécs", true},
          {"", "0A0001C018A=Pécs", true},
          {"", "0A0001C026A=1234567", true},
          {"", "0A0001C027A=Kiss Éva", true},
          {"", "0A0001C004A=8000000001", true}},
         nullptr},
        {"a tax identifier with a blank is dropped for the one of evall07.dat",
         scenario(
             {R"("07BerCeg.dat": [{"name": "Hetes Kft", "taxpayer_id": "8000 000001"}])", TwoPersons, NoBCD},
             R"(, "text_files": {"evall07.dat": " 8999999999 \r\n"})"),
         0,
         "result 2",
         {{"", "0A0001C004A=8999999999", true}, {"Kiss Anna", "0A0001C002A=8999999999", true}},
         nullptr},
        {"no company file: no company, no tax identifier",
         scenario({TwoPersons, NoBCD}),
         0,
         "result 2",
         {{"", "0A0001C004A=8000000001", false}, {"Kiss Anna", "0A0001C002A=", false}},
         nullptr},
        {"a person month that is not a number ends the run naming the file",
         scenario({Company, R"("K_Szem07.dat": [{"key": "01", "month": "x3", "name": "A"}])", NoBCD}),
         1,
         nullptr,
         {},
         "K_Szem07.dat"},
        {"a month file that is not a number ends the run naming the file",
         scenario({Company, TwoPersons, NoBCD}, R"(, "text_files": {"ido0708.dat": "ab"})"),
         1,
         nullptr,
         {},
         "ido0708.dat"},
        {"a month file outside 1 to 12 is warned about and not taken",
         scenario({Company, TwoPersons, NoBCD}, R"(, "text_files": {"ido0708.dat": "13"})"),
         0,
         "result 2",
         {{"", "from 20070301", true},
          {"", "0A0001C028A=20070301", false},
          {"", "0A0001C028A=20071301", false}},
         "ido0708.dat: the month \"13\""},
        {"no month anywhere ends the run",
         scenario({Company, R"("K_Szem07.dat": [{"key": "01", "name": "A"}])", NoBCD}),
         1,
         nullptr,
         {},
         "no month"},
        {"the month file alone gives the period",
         scenario({Company, R"("K_Szem07.dat": [{"key": "01", "name": "A", "taxid": "81"}])", NoBCD}, ido),
         0,
         "result 1",
         {{"A", "0A0001C016A=20070501", true}, {"", "0A0001C028A=20070501", true}},
         nullptr},
        {"neither export", scenario({Company}), 1, "result -1", {}, nullptr},
    });
}

// The size of T0708A.dat decides about the merge. A whole record is merged, 280 bytes give a
// warning and no merge, and an empty file gives no merge and no warning. With the payroll export
// the run still succeeds with its own two persons. Without it nothing is left to convert, so the
// answer is result -1 and exit code 1, and the producer of T0708M.dat must not appear.
TEST_F(Convert0708Tool, AccountingFileSizesOnBothPaths)
{
    const QString m = QStringLiteral(R"("T0708M.dat": [%1])").arg(Producer);
    // The blanks around the second seat have to be gone in the main sheet. The name differs from
    // that of the payroll's company file, so the cases can show which of the two is used.
    const QString a =
        R"("T0708A.dat": [{"name": "Számoló Bt", "tax_number": "87654321111", "from": "20070301",
                                          "to": "20070331", "seat2": " Pécs "}])";
    // Kept as a QString for the check at the end of this test; the cases need a plain character
    // pointer and repeat the text.
    const QString warning = QStringLiteral("Kérjük készítse el újra");
    // The content is given in hexadecimal, two digits for each byte, so 280 bytes need 560 zeros.
    // As the file comes through "raw_files" here, the cases using it leave the record form out of
    // their files.
    auto raw = [](int bytes) {
        return QStringLiteral(R"(, "raw_files": {"T0708A.dat": "%1"})").arg(QString(2 * bytes, '0'));
    };
    // With payroll and accounting together, the payroll's company stays: the new producer gets its
    // tax number and name, and the count rises from 2 to 3. With the accounting files alone the
    // company name, the seat and the main sheet's period come from the T0708A record, and the
    // result is the number of producers. The three producers share one text and differ just in the
    // identifier, which is enough to make them three persons.
    runCases({
        {"payroll and a whole accounting record",
         scenario({Company, TwoPersons, NoBCD, a, m}),
         0,
         "result 3",
         {{"Új Ödön", "0C0001D0419BA=10", true},
          {"Új Ödön", "0A0001C001A=12345678-2-41", true},
          {"Új Ödön", "0A0001C003A=Hetes Kft", true},
          {"", "0A0001C037A=3", true},
          {"", "company Hetes Kft", true}},
         nullptr},
        {"payroll and 280 bytes: warned, not merged",
         scenario({Company, TwoPersons, NoBCD, m}, raw(280)),
         0,
         "result 2",
         {{"", "0A0001C037A=2", true}},
         "Kérjük készítse el újra"},
        {"payroll and an empty file: silently not merged",
         scenario({Company, TwoPersons, NoBCD, m}, raw(0)),
         0,
         "result 2",
         {{"", "0A0001C037A=2", true}},
         nullptr},
        {"accounting alone with three producers answers 3",
         scenario({a, QStringLiteral(R"("T0708M.dat": [%1, %2, %3])")
                          .arg(Producer, QString(Producer).replace("8333333333", "8444444444"),
                               QString(Producer).replace("8333333333", "8555555555"))}),
         0,
         "result 3",
         {{"", "company Számoló Bt", true},
          {"", "0A0001C009A=Pécs", true},
          {"", "0A0001C037A=3", true},
          {"", "0A0001C028A=20070301", true},
          {"", "0C0001C0027CA=0", true}},
         nullptr},
        {"accounting alone, 280 bytes",
         scenario({m}, raw(280)),
         1,
         "result -1",
         {{"", "person Új Ödön;8333333333", false}},
         "Kérjük készítse el újra"},
        {"accounting alone, an empty file",
         scenario({m}, raw(0)),
         1,
         "result -1",
         {{"", "person Új Ödön;8333333333", false}},
         nullptr},
    });
    // The empty file really passes silently.
    const TRun r = convert(convertfixtures::MakeFolder(scenario({Company, TwoPersons, NoBCD, m}, raw(0))));
    // The case above passes nullptr as its message and so would also pass if the warning were
    // printed. This second run looks at stderr itself.
    EXPECT_FALSE(r.err.contains(warning)) << r.err.toStdString();
}

// Amounts are followed from the record to the page. On sheet B 1000 less 300 leaves 700, and with
// the 50 of the second record for the same key the total on sheet C is 750. The real -1.5 becomes
// -1, cut toward zero. Sums stay on the page of their own record: 1 + 2 + 4 gives 7 on the second
// page and 10 stands alone on the third. Lines expected to be missing catch values put on the
// wrong page or sheet.
TEST_F(Convert0708Tool, SectionRecords)
{
    // Page instances follow the records. Sheet G takes three occupations, so the fourth opens
    // instance 2 and the next record starts at 3. Sheets K and L share one numbering, so a
    // selector 2 record after a selector 1 record writes L page 2 and there is no K page 2. Sheet
    // P has fifteen day fields, 0787 to 0801: March 1 to 5 and 10 to 20 make sixteen days, so
    // March 20 goes to the next instance. A reason character is written where the amount is 0 and
    // left out where an amount stands.
    runCases({
        {"sheets B, C, D: totals, month flags, the 6-byte real toward zero, the reason spread",
         scenario(
             {Company, TwoPersons,
              R"("K0708_4.dat": [{"key": "01", "o11": 1000, "o15": 300, "o211": 7, "month_flags": [0, 0, 1],
                                       "reason": "AB", "real539": -1.5, "c519": "x", "b531": 2},
                                      {"key": "01", "o23": 50}])"}),
         0,
         "result 2",
         {{"Kiss Anna", "0B0001C0382BA=1000", true},
          {"Kiss Anna", "0B0001C0382DA=700", true},
          {"Kiss Anna", "0B0001C0383DA=50", true},
          {"Kiss Anna", "0C0001C0414DA=750", true},
          {"Kiss Anna", "0C0001C0415DA=750", true},
          {"Kiss Anna", "0C0001D0416AA=7", true},
          {"Kiss Anna", "0D0001D0459CA=X", true},
          {"Kiss Anna", "0D0001D0459AA=X", false},
          {"Kiss Anna", "0C0001F0430AA=-1", true},
          {"Kiss Anna", "0B0001C0382AA=x", true},
          {"Kiss Anna", "0B0001C0387AA=2", true},
          {"Kiss Anna", "0D0001C0457AA=AB", true},
          {"Kiss Anna", "0D0001C001A=A", true},
          {"Kiss Anna", "0D0001C002A=B", true},
          {"Kiss Anna", "0B0001B006A=Kiss Anna", true},
          // The first header field of page B holds the company, as on every
          // page of sheets B to E; a person without page B has none.
          {"Kiss Anna", "0B0001B001A=Hetes Kft", true},
          {"Kiss Anna", "0B0001B001A=1", false},
          {"Nagy Béla", "0B0001B001A=1", false},
          {"Nagy Béla", "0B0001B001A=Hetes Kft", false}},
         nullptr},
        {"sheet F and G: discount 3 writes no F page, G on the current instance; occupations; working time",
         scenario({Company, TwoPersons, NoBCD,
                   R"("K0708_8.dat": [
                        {"key": "01", "relation": 7, "type": "20", "discount": "3", "o36": 100,
                         "occupations": [{"code": "1111", "from": "20070301", "to": "20070310"},
                                         {"code": "2222"}, {"code": "3333"}, {"code": "4444", "from": "20070305"}],
                         "working": [{"kind": "R", "hours": 20, "from": "20070302"}, {"kind": "T", "hours": 8}]},
                        {"key": "01", "relation": 9, "type": "20", "discount": "5", "o36": 200,
                         "from": "20070301", "to": "20070331", "membership": "m1"}])"}),
         0,
         "result 2",
         {{"Kiss Anna", "0F0001C0502CA=200", true},  {"Kiss Anna", "0F0001C0502CA=100", false},
          {"Kiss Anna", "0F0001B011A=05", true},     {"Kiss Anna", "0F0001B010A=02", true},
          {"Kiss Anna", "0F0001C0501AA=01", true},   {"Kiss Anna", "0F0001C0501CA=31", true},
          {"Kiss Anna", "0G0001C0531AA=1111", true}, {"Kiss Anna", "0G0001C0531BA=01", true},
          {"Kiss Anna", "0G0001C0531CA=10", true},   {"Kiss Anna", "0G0001C0533AA=3333", true},
          {"Kiss Anna", "0G0002C0531AA=4444", true}, {"Kiss Anna", "0G0002C0531BA=05", true},
          {"Kiss Anna", "0G0001C0534AA=20", true},   {"Kiss Anna", "0G0001C0534BA=02", true},
          {"Kiss Anna", "0G0002C0536AA=8", true},    {"Kiss Anna", "0G0001B011A=03", true},
          {"Kiss Anna", "0G0001B010A=01", true},     {"Kiss Anna", "0G0003C0551AA=m1", true},
          {"Kiss Anna", "0G0003B010A=02", true},     {"Kiss Anna", "0A0001C024A=1", true},
          {"Kiss Anna", "0A0001C025A=3", true}},
         nullptr},
        {"sheet F reason characters only where the amount is 0; the fund code where the reason stands",
         scenario({Company, TwoPersons, NoBCD,
                   R"("K0708_8.dat": [{"key": "01", "type": "20", "reason1": "A", "reason2": "B", "o132": 5,
                                       "membership": "m"},
                                      {"key": "02", "type": "20", "reason1": "A"},
                                      {"key": "02", "type": "20", "reason1": "A", "o88": 100}])"}),
         0,
         "result 2",
         {{"Kiss Anna", "0F0001C0509AA=A", true},
          {"Kiss Anna", "0F0001C0510AA=A", true},
          {"Kiss Anna", "0F0001C0510BA=007", true},
          {"Kiss Anna", "0F0001C0508AA=A", false},
          {"Kiss Anna", "0F0001C0514AA=B", false},
          {"Kiss Anna", "0F0001C0514CA=5", true},
          {"Nagy Béla", "0F0001C0508AA=A", true},
          {"Nagy Béla", "0F0002C0508AA=A", false},
          {"Nagy Béla", "0F0002C0508CA=100", true},
          {"Nagy Béla", "0F0001C0510AA=A", false}},
         nullptr},
        {"discount field of the page headers: trimmed, quotes turned, padded to two digits",
         scenario({Company, TwoPersons, NoBCD,
                   R"("K0708_8.dat": [{"key": "01", "type": "20", "discount": "\"1", "o36": 100},
                                      {"key": "01", "type": "20", "discount": "7 ", "o36": 200}],
                      "K0708_9.dat": [{"key": "02", "type": "20", "o36": 11},
                                      {"key": "02", "type": "20", "discount": "12", "o36": 12}],
                      "K0708_10.dat": [{"key": "01", "type": "20", "selector": "1", "discount": "4", "o33": 5}])"}),
         0,
         "result 2",
         {{"Kiss Anna", "0F0001B011A='1", true},
          {"Kiss Anna", "0F0002B011A=07", true},
          {"Nagy Béla", "0H0001B011A=00", true},
          {"Nagy Béla", "0H0002B011A=12", true},
          {"Kiss Anna", "0K0001B011A=04", true}},
         nullptr},
        {"sheets H, I, J",
         scenario({Company, TwoPersons, NoBCD,
                   R"("K0708_9.dat": [{"key": "02", "type": "20", "discount": "3", "from": "20070201",
                                       "to": "20070228", "o36": 11, "o140": 12, "reason2": "Q",
                                       "suspensions": [{"code": "5", "from": "20070201", "to": "20070205"}]},
                                      {"key": "02", "type": "20", "o40": 13}])"}),
         0,
         "result 2",
         {{"Nagy Béla", "0H0001C0559AA=20070201", true},
          {"Nagy Béla", "0H0001C0560CA=11", true},
          {"Nagy Béla", "0H0001C0579AA=Q", true},
          {"Nagy Béla", "0I0001C0586CA=12", true},
          {"Nagy Béla", "0J0001C0617AA=5", true},
          {"Nagy Béla", "0J0001C0617BA=20070201", true},
          {"Nagy Béla", "0H0002C0561CA=13", true},
          {"Nagy Béla", "0I0002B001A=2", false}},
         nullptr},
        {"sheet K or L by the selector; shared page numbering",
         scenario(
             {Company, TwoPersons, NoBCD,
              R"("K0708_10.dat": [{"key": "01", "type": "20", "selector": "1", "o33": 5, "o53": 1, "o57": 2,
                                        "o73": 99},
                                       {"key": "01", "type": "20", "selector": "2", "o73": 6, "o81": 3}])"}),
         0,
         "result 2",
         {{"Kiss Anna", "0K0001C0641CA=5", true},
          {"Kiss Anna", "0K0001C0645CA=3", true},
          {"Kiss Anna", "0L0001C0661CA=99", false},
          {"Kiss Anna", "0L0002C0661CA=6", true},
          {"Kiss Anna", "0L0002C0662CA=3", true},
          {"Kiss Anna", "0K0002B001A=2", false}},
         nullptr},
        {"sheet M; the field 0685AA is never written",
         scenario({Company, TwoPersons, NoBCD,
                   R"("K0708_11.dat": [{"key": "01", "type": "20", "from": "20070303", "reason1": "R",
                                        "reason2": "S", "o34": 40, "o168": 9, "sick_from": "20070304",
                                        "reason4": "T", "o118": 3}])"}),
         0,
         "result 2",
         {{"Kiss Anna", "0M0001C0680AA=03", true},
          {"Kiss Anna", "0M0001C0681CA=40", true},
          {"Kiss Anna", "0M0001C0682AA=R", true},
          {"Kiss Anna", "0M0001C0684AA=S", true},
          {"Kiss Anna", "0M0001C0684BA=007", true},
          {"Kiss Anna", "0M0001C0685AA=R", false},
          {"Kiss Anna", "0M0001D0698AA=T", true},
          {"Kiss Anna", "0M0001D0699BA=007", true},
          {"Kiss Anna", "0M0001E0712AA=20070304", true},
          {"Kiss Anna", "0M0001E0713CA=9", true},
          {"Kiss Anna", "0M0001B011A=00", false}},
         nullptr},
        {"sheets N and O",
         scenario({Company, TwoPersons, NoBCD,
                   R"("K0708_12.dat": [{"key": "01", "type": "20", "n_from": "20070301", "o38": 4, "o42": 5,
                                        "o74": 6, "o_from": "20070302", "o116": 7, "o124": 1, "o128": 2}])"}),
         0,
         "result 2",
         {{"Kiss Anna", "0N0001B011A=03", true},
          {"Kiss Anna", "0N0001C0720AA=0301", true},
          {"Kiss Anna", "0N0001C0722CA=9", true},
          {"Kiss Anna", "0N0001C0726CA=6", true},
          {"Kiss Anna", "0N0001C0729BA=007", true},
          {"Kiss Anna", "0O0001B011A=10", true},
          {"Kiss Anna", "0O0001C0740AA=20070302", true},
          {"Kiss Anna", "0O0001C0742CA=3", true}},
         nullptr},
        {"sheets K, L, M, N and O on later page instances: each record's amounts and totals on its own page",
         scenario({Company, TwoPersons, NoBCD,
                   R"("K0708_10.dat": [{"key": "01", "type": "20", "selector": "2", "o73": 6, "o81": 3},
                                       {"key": "01", "type": "20", "selector": "1", "o53": 1, "o57": 2, "o61": 4},
                                       {"key": "01", "type": "20", "selector": "1", "o53": 10}],
                      "K0708_11.dat": [{"key": "01", "type": "20", "o34": 40},
                                       {"key": "01", "type": "20", "o34": 8, "o168": 2}],
                      "K0708_12.dat": [{"key": "01", "type": "20", "o38": 4, "o42": 5},
                                       {"key": "01", "type": "20", "o38": 10, "o42": 20, "o66": 1,
                                        "o116": 7, "o124": 3, "o128": 4}])"}),
         0,
         "result 2",
         {{"Kiss Anna", "0L0001C0661CA=6", true},
          {"Kiss Anna", "0L0001C0662CA=3", true},
          {"Kiss Anna", "0K0002C0646CA=1", true},
          {"Kiss Anna", "0K0002C0645CA=7", true},
          {"Kiss Anna", "0K0003C0645CA=10", true},
          {"Kiss Anna", "0K0003C0646CA=10", true},
          {"Kiss Anna", "0K0003C0647CA=2", false},
          {"Kiss Anna", "0M0001C0681CA=40", true},
          {"Kiss Anna", "0M0002C0681CA=8", true},
          {"Kiss Anna", "0M0002E0713CA=2", true},
          {"Kiss Anna", "0N0001C0722CA=9", true},
          {"Kiss Anna", "0N0002C0722CA=30", true},
          {"Kiss Anna", "0N0002C0726CA=1", true},
          {"Kiss Anna", "0N0001C0726CA=1", false},
          {"Kiss Anna", "0O0002C0741CA=7", true},
          {"Kiss Anna", "0O0002C0742CA=7", true},
          {"Kiss Anna", "0O0001C0742CA=7", false}},
         nullptr},
        {"sheet P: sixteen casual work days spread over two instances",
         scenario({Company, TwoPersons, NoBCD,
                   R"("K0708_13.dat": [{"key": "01", "type": "20", "relation": 3, "o12": 8, "o52": 4,
                                        "starts": ["0301", "0310"], "ends": ["0305", "0320"]},
                                       {"key": "01", "type": "20", "relation": 5, "starts": ["0228"],
                                        "ends": ["0305"]}])"}),
         0,
         "result 2",
         {{"Kiss Anna", "0P0001C0770CA=8", true},
          {"Kiss Anna", "0P0001E0786CA=4", true},
          {"Kiss Anna", "0P0001E0787CA=0301", true},
          {"Kiss Anna", "0P0001E0791CA=0305", true},
          {"Kiss Anna", "0P0001E0792CA=0310", true},
          {"Kiss Anna", "0P0001E0801CA=0319", true},
          {"Kiss Anna", "0P0002E0787CA=0320", true},
          {"Kiss Anna", "0P0002E0788CA=0321", false},
          {"Kiss Anna", "0P0001B010A=01", true},
          {"Kiss Anna", "0P0002B010A=02", true},
          {"Kiss Anna", "0P0002B001A=2", true},
          {"Kiss Anna", "0P0003E0787CA=0228", true},
          {"Kiss Anna", "0P0003B010A=02", true}},
         nullptr},
        {"sheet P: a period's month and days read as numbers also when not two digits",
         scenario({Company, TwoPersons, NoBCD,
                   R"("K0708_13.dat": [{"key": "01", "type": "20", "relation": 3,
                                        "starts": ["+310", "04 1"], "ends": ["0312", "04 2"]}])"}),
         0,
         "result 2",
         {{"Kiss Anna", "0P0001E0787CA=0401", true},
          {"Kiss Anna", "0P0001E0788CA=0402", true},
          {"Kiss Anna", "0P0001E0789CA=0410", true},
          {"Kiss Anna", "0P0001E0791CA=0412", true},
          {"Kiss Anna", "0P0001E0792CA=0413", false}},
         nullptr},
    });
}

// The written file is checked twice: as well-formed XML, and by having the tool read it back,
// which shows that the fields, the page instances and the persons survive the round trip.
TEST_F(Convert0708Tool, AbevOutputReadsBack)
{
    // The work period from March 1 to 2 fills two day fields, so the second one, 0788 with 0302,
    // shows that repeated fields come back too. Nagy Béla has no section records, and his presence
    // below proves that a person with header data alone is written as well.
    const QString folder = convertfixtures::MakeFolder(
        scenario({Company, TwoPersons, R"("K0708_4.dat": [{"key": "01", "o11": 1000}])",
                  R"("K0708_13.dat": [{"key": "01", "type": "20", "starts": ["0301"], "ends": ["0302"]}])"}));
    // The output goes to a new temporary folder, apart from the export folder that the tool reads.
    const QString xml = testsupport::NewTempFolder() + "/out.xml";
    const TRun r = convert(folder, {"--abev", xml});
    // The run has to succeed before the file is opened; otherwise the checks below would report a
    // missing file and hide the tool's own message, which is printed here.
    ASSERT_EQ(r.exit, 0) << r.err.toStdString();
    convertfixtures::expectWellFormed(xml);
    // The reading runs as a separate process, so nothing kept in memory by the conversion can help
    // it; all it has is the file.
    const TRun back = convertfixtures::RunProgram(toolPath(), {"abev-read", xml});
    ASSERT_EQ(back.exit, 0) << back.err.toStdString();
    EXPECT_TRUE(back.out.contains("0B0001C0382BA=1000")) << back.out.toStdString();
    EXPECT_TRUE(back.out.contains("0P0001E0788CA=0302")) << back.out.toStdString();
    EXPECT_TRUE(back.out.contains("person Nagy Béla")) << back.out.toStdString();
}

} // namespace
