// The 06081K and 0658 conversions end to end: export folders written by the
// fixture generator (from the record layouts alone) through
// "returnstool convert --kind 2" and "--kind 3".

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

// Builds the JSON description of an export folder. The text in more lands after the files object,
// so it has to bring its own leading comma. The last two placeholders are filled by one arg call,
// so a percent sign with a digit in a file's records is not mistaken for a placeholder.
QString scenario(int kind, const QStringList& files, const QString& more = QString())
{
    return QStringLiteral(R"({"kind": %1, "files": {%2}%3})").arg(kind).arg(files.join(", "), more);
}

// A fragment of JSON, the file name with its records but without outer braces, so that scenario()
// can join it with others by commas. The tests tell this company from the accounting program's by
// its name and its hyphenated tax number.
const char* const Company =
    R"("06BerCeg.dat": [{"name": "Minta Kft", "tax_number": "12345678-2-41", "postal_code": "1111",
                         "town": "Budapest", "floor": "2"}])";
// The records in the other payroll files refer to these persons by key. The second person has a
// blank sex and no citizenship, so both filled and unfilled data go through the conversion.
const char* const TwoPersons =
    R"("K_Szem81.dat": [{"key": "01", "name": "Kiss Anna", "taxid": "8111111111", "sex": "f",
                         "citizenship": "HU"},
                        {"key": "02", "name": "Nagy Béla", "taxid": "8222222222", "sex": " "}])";
// The file has to be there even without records: a person index with no such file is refused with
// result -1.
const char* const NoBCD = R"("K0681_3.dat": [])";

// Checks what the tests of this file need to run at all, so that a missing program is reported
// once per test by name and not as a row of wrong outputs.
class Convert06081 : public ::testing::Test
{
protected:
    // A fatal failure in SetUp keeps the test body from running.
    void SetUp() override
    {
        ASSERT_FALSE(toolPath().isEmpty()) << "returnstool is not built";
        ASSERT_FALSE(QStandardPaths::findExecutable("python3").isEmpty());
    }
};

// One conversion: the folder to build, the arguments to add, and what the run should give. Most
// cases leave out the last member and so get its default.
struct TCase
{
    const char* name;
    QString scenario;
    // Passed to the tool after the usual arguments, for example --today with its date.
    QStringList extra;
    int exit;
    // Null in the case that ends on an impossible date, where the exit code and the message are
    // what counts.
    const char* result;
    // Each entry names a person, a line and whether that line must be there or must be missing. An
    // empty person name stands for the part of the listing that belongs to the return itself, such
    // as the period, the company and the main sheet.
    std::vector<TExpect> lines;
    // Null in the cases that expect no message; otherwise a piece of text such as the name of the
    // file at fault.
    const char* warning;
    // Stands last and has a default, so that the many cases of kind 2 can leave it out. It goes to
    // the tool, while the kind inside the scenario goes to the folder's description, so a case of
    // kind 3 has to give both.
    int kind = 2;
};

// Every case gets its own folder from MakeFolder, is converted by Convert and judged by ExpectRun.
// Because the trace holds the case name, a failure inside those helpers can be traced to its row.
void runCases(const std::vector<TCase>& cases)
{
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = convertfixtures::MakeFolder(c.scenario);
        const TRun r = convertfixtures::Convert(folder, c.extra, c.kind);
        convertfixtures::ExpectRun(r, c.exit, c.result, c.lines, c.warning);
    }
}

// Covers the payroll export from the person index and the file for sheets B to D, with and without
// a company record. The result number is the count of persons. An index that is present but
// unreadable still ends with exit code 0 and result 0, so the message naming the file is the one
// sign of it, while a missing file for sheets B to D gives exit code 1 and result -1.
TEST_F(Convert06081, PersonsSheetsBToDAndTheMainSheet)
{
    // In the first case rows 71, 79 and 85 hold 10, 5 and 7; their sum 22 goes to row 89 and is
    // carried on to row 96 of the next sheet. The value AB of row 136 is also split into its
    // letters for fields 562 and 563. The months 1, 0, 3 keep the zero in the middle, but in the
    // second case all months are zero, so they go, and the 9 of row 131 goes with them. The period
    // stays January to March even where an insured date lies in 2007.
    runCases({
        {"only the person index and sheets B to D: no company, no file made",
         scenario(2, {TwoPersons,
                      R"("K0681_3.dat": [{"key": "01", "B/C/71/B": 10, "B/C/79/B": 5, "B/C/85/B": 7,
                                          "B/C/62/B": 300, "C/D/101/A": 12, "months": [1, 0, 3],
                                          "B/C/67/A": 1, "D/C/136/A": "AB", "D/D/137/A": "K",
                                          "D/C/131/A": 9, "C/E/110/B": 4, "C/E/117/C": 6}])"}),
         {},
         0,
         "result 2",
         {{"Kiss Anna", "0A0001C004A=1", true},
          {"Nagy Béla", "0A0001C004A=2", true},
          {"Kiss Anna", "0A0001C005A=HU", true},
          {"Kiss Anna", "0A0001C003A=8111111111", true},
          {"Kiss Anna", "0A0001C010A=Kiss Anna", true},
          {"Kiss Anna", "0A0001D001A=20060101", true},
          {"Kiss Anna", "0A0001D002A=20060331", true},
          {"Kiss Anna", "0B0001C0062BA=300", true},
          {"Kiss Anna", "0B0001C0089DA=22", true}, // rows 71, 79 and 85
          {"Kiss Anna", "0C0001C0096DA=22", true},
          {"Kiss Anna", "0C0001E0118BA=4", true},
          {"Kiss Anna", "0C0001E0118CA=6", true},
          {"Kiss Anna", "0C0001E0118DA=0", false},
          {"Kiss Anna", "0C0001D0101AA=12", true},
          {"Kiss Anna", "0B0001C0067AA=X", true},
          {"Kiss Anna", "0D0001D0137AA=K", true},
          {"Kiss Anna", "0D0001C0136AA=AB", true},
          {"Kiss Anna", "0D0001C562A=A", true},
          {"Kiss Anna", "0D0001C563A=B", true},
          {"Kiss Anna", "0D0001D0138AA=1", true},
          {"Kiss Anna", "0D0001D0138BA=0", true}, // January to March stay together
          {"Kiss Anna", "0D0001D0138CA=3", true},
          {"Kiss Anna", "0D0001D0138DA=0", false}, // no date in row 121
          {"Kiss Anna", "0D0001C0131AA=9", true},
          {"Kiss Anna", "0B0001B004A=8111111111", true},
          {"Kiss Anna", "0B0001B006A=Kiss Anna", true},
          {"Kiss Anna", "0A0001D005A=1", true},
          {"Kiss Anna", "0A0001D006A=1", true},
          {"Kiss Anna", "@11VISSZA=1", true},
          {"Nagy Béla", "0A0001D005A=1", false},
          {"Nagy Béla", "0B0001C0089DA=0", false},
          {"", "from 20060101", true},
          {"", "to 20060331", true},
          {"", "main", true},
          {"", "0A0001F001A=20060101", true},
          {"", "0A0001F002A=20060331", true},
          {"", "0A0001F006A=2", true},
          {"", "company ", true}},
         nullptr},
        {"the company record names the employer on every page header and the main sheet",
         scenario(
             2,
             {Company, TwoPersons,
              R"("K0681_3.dat": [{"key": "01", "B/C/62/B": 300, "months": [0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0],
                                          "D/C/131/A": 9, "D/C/121/A": "20060331"}])"}),
         {},
         0,
         "result 2",
         {{"Kiss Anna", "0A0001C001A=12345678-2-41", true},
          {"Kiss Anna", "0A0001C002A=Minta Kft", true},
          {"Kiss Anna", "0B0001B001A=Minta Kft", true},
          {"Kiss Anna", "0B0001B002A=12345678-2-41", true},
          {"Kiss Anna", "0D0001D0138AA=0", false}, // zero months are removed
          {"Kiss Anna", "0D0001D0138DA=0", false},
          {"Kiss Anna", "0D0001C0131AA=9", false}, // no wage month: row 131 goes
          {"Kiss Anna", "0B0001C0067AA=X", false},
          {"", "company Minta Kft", true},
          {"", "0A0001E002A=12345678-2-41", true},
          {"", "0A0001E004A=Minta Kft", true},
          {"", "0A0001E005A=1111", true},
          {"", "0A0001E006A=Budapest", true},
          {"", "0A0001E012A=2", true}},
         nullptr},
        {"an empty person index",
         scenario(2, {Company, R"("K_Szem81.dat": [])", NoBCD}),
         {},
         0,
         "result 0",
         {{"", "0A0001F001A=20060101", true},
          {"", "0A0001F006A=0", false},
          {"", "0A0001E004A=Minta Kft", true}},
         nullptr},
        {"the person index without sheets B to D is no payroll export",
         scenario(2, {TwoPersons}),
         {},
         1,
         "result -1",
         {},
         nullptr},
        {"the period stays the first quarter whatever the files hold",
         scenario(2, {TwoPersons,
                      R"("K0681_7.dat": [{"key": "01", "employment": "20", "insured_from": "20070505",
                                          "insured_to": "20071231"}])",
                      NoBCD}),
         {},
         0,
         "result 2",
         {{"", "from 20060101", true},
          {"", "to 20060331", true},
          {"Kiss Anna", "0F0001C0181AA=20070505", true},
          {"Kiss Anna", "0A0001D002A=20060331", true}},
         nullptr},
        {"an unreadable person index is named",
         scenario(2, {NoBCD}, R"(, "raw_files": {"K_Szem81.dat": "00"})"),
         {},
         0,
         "result 0",
         {},
         "K_Szem81.dat"},
    });
}

// Sheets E and F share one rule for pages. The first item with content goes on the record's own
// first page and each later one opens a new page, which repeats the employment code, the mark and
// the header. The fund rows and the totals are not repeated. Sheet E cuts the insured dates to
// month and day, so 20060110 becomes 0110, while sheet F keeps all eight digits.
TEST_F(Convert06081, SheetsEAndFOpenAPageForEveryLaterItem)
{
    // Six items give four pages: the third is empty and the fourth has 0 hours, so neither takes a
    // page number. The fifth item therefore lands on page 0003 and the sixth on page 0004. The
    // small t checks that the kind of work is recognised in either case.
    const QString items =
        R"("items": [{"occupation": "1234", "occupation_from": "20060101", "occupation_to": "20060131"},
                     {"work_kind": "t", "hours": 40, "work_from": "20060201", "work_to": "20060228"},
                     {}, {"work_kind": "R", "hours": 0, "work_from": "20060301"},
                     {"suspension": "22", "suspension_from": "20060305", "suspension_to": "20060310"},
                     {"work_kind": "R", "hours": 20}])";
    // The same record is used for sheet E and for sheet F, so a difference between the two
    // expectations comes from the sheet and not from the data. The only placeholder takes the
    // items.
    const QString record =
        QStringLiteral(
            R"({"key": "01", "employment": "20", "mark": "X", "reason1": "A", "reason2": "B",
            "insured_from": "20060110", "insured_to": "20060331", "r154": 10, "r155": 5, "r152": 3,
            "fund": "F1", "fund_from": "20060102", "fund_to": "20060303", "fund_amount": 7, %1})")
            .arg(items);
    // Row 153 is worked out as 10 + 5 = 15 from rows 154 and 155; on pages where both are empty
    // the total is zero and is removed. With two records the pages follow the records, so codes 20
    // and 21 stand on pages 0001 and 0002, and the other person's page numbers start again at
    // 0001. The page count appears on sheet A and in @11VISSZA: 4 for the four items, 2 for the
    // two records.
    runCases({
        {"sheet E: items 1, 2, 5 and 6 on pages 0001 to 0004",
         scenario(2, {Company, TwoPersons, NoBCD, QStringLiteral(R"("K0681_6.dat": [%1])").arg(record)}),
         {},
         0,
         "result 2",
         {{"Kiss Anna", "0E0001B008A=20", true},
          {"Kiss Anna", "0E0001B009A=X", true},
          {"Kiss Anna", "0E0001B001A=1", true},
          {"Kiss Anna", "0E0001C0158AA=A", true},
          {"Kiss Anna", "0E0001C0159AA=B", true},
          {"Kiss Anna", "0E0001C0161AA=B", true},
          {"Kiss Anna", "0E0001C0151AA=0110", true},
          {"Kiss Anna", "0E0001C0151CA=0331", true},
          {"Kiss Anna", "0E0001C0152CA=3", true},
          {"Kiss Anna", "0E0001C0153CA=15", true},
          {"Kiss Anna", "0E0001D0172AA=1234", true},
          {"Kiss Anna", "0E0001D0172BA=0101", true},
          {"Kiss Anna", "0E0002D0174AA=40", true}, // "t": the full-time row
          {"Kiss Anna", "0E0002D0174BA=0201", true},
          {"Kiss Anna", "0E0002B008A=20", true},
          {"Kiss Anna", "0E0002B009A=X", true},
          {"Kiss Anna", "0E0002B001A=2", true},
          {"Kiss Anna", "0E0002B002A=Minta Kft", true},
          {"Kiss Anna", "0E0002B007A=Kiss Anna", true},
          {"Kiss Anna", "0E0003D0175AA=22", true}, // item 5, the third page
          {"Kiss Anna", "0E0003D0175CA=0310", true},
          {"Kiss Anna", "0E0003B001A=3", true},
          {"Kiss Anna", "0E0003D0173BA=0301", false}, // 0 hours: nothing
          {"Kiss Anna", "0E0004D0173AA=20", true},    // "R": the part-time row
          {"Kiss Anna", "0E0001D0177AA=F1", true},    // the fund rows stay on the first page
          {"Kiss Anna", "0E0001D0177BA=0102", true},
          {"Kiss Anna", "0E0001D0180AA=7", true},
          {"Kiss Anna", "0E0004D0180AA=7", false},
          {"Kiss Anna", "0E0002C0153CA=0", false}, // zero page totals removed
          {"Kiss Anna", "0A0001D008A=4", true},
          {"Kiss Anna", "@11VISSZA=4", true}},
         nullptr},
        {"sheet F: the same pages, whole insured dates",
         scenario(2, {Company, TwoPersons, NoBCD, QStringLiteral(R"("K0681_7.dat": [%1])").arg(record)}),
         {},
         0,
         "result 2",
         {{"Kiss Anna", "0F0001C0181AA=20060110", true},
          {"Kiss Anna", "0F0001C0181CA=20060331", true},
          {"Kiss Anna", "0F0001C0183CA=15", true},
          {"Kiss Anna", "0F0001C0188AA=A", true},
          {"Kiss Anna", "0F0001D0202BA=0101", true},
          {"Kiss Anna", "0F0002D0204AA=40", true},
          {"Kiss Anna", "0F0003D0205AA=22", true},
          {"Kiss Anna", "0F0003B001A=3", true},
          {"Kiss Anna", "0F0001D0210AA=7", true},
          {"Kiss Anna", "0F0001D0207CA=0303", true},
          {"Kiss Anna", "0A0001D009A=4", true},
          {"Kiss Anna", "@11VISSZA=4", true}},
         nullptr},
        {"two E records: pages 0001 and 0002, totals on both",
         scenario(2, {TwoPersons, NoBCD,
                      R"("K0681_6.dat": [{"key": "01", "employment": "20", "r154": 10, "r155": 5},
                                         {"key": "01", "employment": "21"},
                                         {"key": "02", "employment": "30", "r155": 8}])"}),
         {},
         0,
         "result 2",
         {{"Kiss Anna", "0E0001B008A=20", true},
          {"Kiss Anna", "0E0002B008A=21", true},
          {"Kiss Anna", "0E0001C0153CA=15", true},
          {"Kiss Anna", "0E0002C0153CA=0", false},
          {"Kiss Anna", "0A0001D008A=2", true},
          {"Kiss Anna", "@11VISSZA=2", true},
          {"Nagy Béla", "0E0001B008A=30", true},
          {"Nagy Béla", "0E0001C0153CA=8", true},
          {"Nagy Béla", "@11VISSZA=1", true}},
         nullptr},
    });
}

TEST_F(Convert06081, SheetsGToJOnePagePerRecord)
{
    // Totals are worked out again from their parts and do not trust the record: row 216 becomes 2
    // + 3 = 5 although the record says 99, and row 279 becomes 20 + 30 = 50. Where the parts are
    // empty the total is zero and disappears, which is why the 44 of row 223 and the 7 of row 291
    // are expected to be missing. On the second J page 1 + 2 gives 3. @11VISSZA holds the highest
    // page number on any sheet, here 2, not the sum of the pages.
    runCases({
        {"G, H, I and J with the employment code on sheet E",
         scenario(2,
                  {TwoPersons, NoBCD,
                   R"("K0681_8.dat": [{"key": "01", "from": "20060101", "to": "20060131", "employment": "G1",
                                          "char30": "P", "char31": "Q", "r212": 1, "r217": 2, "r218": 3,
                                          "r216": 99, "r223": 44, "r237": 6}])",
                   R"("K0681_9.dat": [{"key": "01", "employment": "H1", "mark": "M", "from": "20060102",
                                          "from2": "20060203", "r240": 5, "r252": 8},
                                         {"key": "01", "employment": "H2", "r241": 4}])",
                   R"("K0681_10.dat": [{"key": "01", "employment": "I1", "r280": 20, "r281": 30,
                                           "from2": "20060105", "r266": 1}])",
                   R"("K0681_11.dat": [{"key": "02", "employment": "J1", "r291": 7, "r305": 9},
                                          {"key": "02", "employment": "J2", "r292": 1, "r293": 2}])"}),
         {},
         0,
         "result 2",
         {{"Kiss Anna", "0G0001C0211AA=20060101", true},
          {"Kiss Anna", "0G0001C0228AA=P", true},
          {"Kiss Anna", "0G0001C0229AA=P", true},
          {"Kiss Anna", "0G0001C0231AA=Q", true},
          {"Kiss Anna", "0G0001C0212CA=1", true},
          {"Kiss Anna", "0G0001C0216CA=5", true},   // the total, not the record's 99
          {"Kiss Anna", "0G0001C0223CA=44", false}, // rows 224 and 225 are empty: the total 0 goes
          {"Kiss Anna", "0G0001C0237CA=6", true},
          {"Kiss Anna", "0G0001B008A=G1", true},
          {"Kiss Anna", "0H0001B008A=H1", true},
          {"Kiss Anna", "0H0002B008A=H2", true},
          {"Kiss Anna", "0E0001B008A=G1", false}, // H and I write after G
          {"Kiss Anna", "0E0001B008A=I1", true},
          {"Kiss Anna", "0E0002B008A=H2", true},
          {"Kiss Anna", "0H0001C0239AA=0102", true},
          {"Kiss Anna", "0H0001D0245AA=20060203", true},
          {"Kiss Anna", "0H0001C0241AA=M", true},
          {"Kiss Anna", "0H0001D0248AA=M", true},
          {"Kiss Anna", "0H0001E0252CA=8", true},
          {"Kiss Anna", "0H0002C0241CA=4", true},
          {"Kiss Anna", "0H0002B001A=2", true},
          {"Kiss Anna", "0I0001D0279CA=50", true},
          {"Kiss Anna", "0I0001D0277AA=20060105", true},
          {"Kiss Anna", "0I0001C0266CA=1", true},
          {"Kiss Anna", "0A0001D008A=2", true},
          {"Kiss Anna", "0A0001D010A=1", true},
          {"Kiss Anna", "0A0001D011A=2", true},
          {"Kiss Anna", "0A0001D012A=1", true},
          {"Kiss Anna", "@11VISSZA=2", true},
          {"Nagy Béla", "0J0001C0291CA=7", false}, // rows 292 and 293 empty: the total is 0
          {"Nagy Béla", "0J0001D0305CA=9", true},
          {"Nagy Béla", "0J0002C0291CA=3", true},
          {"Nagy Béla", "0E0002B008A=J2", true},
          {"Nagy Béla", "0A0001D013A=2", true}},
         nullptr},
    });
}

// Name and tax number differ from those of the payroll company, so an expected line shows which of
// the two sources was used. The contact and the phone are given here and not in the payroll
// company record.
const char* const AccountingMain =
    R"("T06081A.dat": [{"name": "Könyvelő Bt", "tax_number": "87654321142", "postal_code": "2000",
                        "town": "Szentendre", "contact": "Kovács Éva", "phone": "06-1-555",
                        "from": "20060101", "to": "20060331"}])";

// The accounting files can stand alone or be added to a payroll export. Alone, they supply the
// company, the period and the persons. Beside payroll files, the payroll company wins, also for a
// person who comes from the accounting file alone, and the accounting contact is not taken over.
// Files that are present but hold no records give result -1, as if there were nothing to convert.
TEST_F(Convert06081, AccountingProgramFiles)
{
    // Halves are rounded to the even neighbour: 10.5 becomes 10 and 11.5 becomes 12. Identifiers
    // are matched without their leading space, so three records make two persons, and the third
    // adds its row 132 to the first. In the merged case the payroll value 12 and the accounting
    // value 3 add up to 15 in row 101, and two payroll persons with one new one give result 3. A
    // flag of 1 keeps the 2 out of row 136, while a flag of 0 puts it there. The date is fixed by
    // --today, so the signing date does not depend on the day of the run.
    runCases({
        {"accounting files alone, dated by --today",
         scenario(2, {AccountingMain,
                      R"("T06081M.dat": [{"name": "Tóth Pál", "taxid": "833333333", "tax_number": "111",
                                          "D/C/133/A": 10.5, "D/C/135/A": 0, "C/D/102/A": 4, "flag": 0},
                                         {"name": "Szabó Ida", "taxid": "8444444444", "D/C/133/A": 11.5,
                                          "flag": 1},
                                         {"name": "Tóth Pál", "taxid": " 833333333", "D/C/132/A": 2}])"}),
         {"--today", "20060415"},
         0,
         "result 2",
         {{"", "0A0001E004A=Könyvelő Bt", true},
          {"", "0A0001E002A=87654321142", true},
          {"", "from 20060101", true},
          {"", "0A0001G001A=", true},
          {"", "0A0001G002A=20060415", true},
          {"", "0A0001E015A=Kovács Éva", true},
          {"", "0A0001E014A=06-1-555", true},
          {"", "0A0001F006A=2", true},
          {"Tóth Pál", "0A0001C001A=87654321142", true},
          {"Tóth Pál", "0A0001C002A=Könyvelő Bt", true},
          {"Tóth Pál", "0C0001D0101AA=10", true}, // 10.5 to the even neighbour
          {"Tóth Pál", "0D0001C0133AA=10", true},
          {"Tóth Pál", "0D0001C0135AA=0", true},
          {"Tóth Pál", "0C0001D0102AA=4", true},
          {"Tóth Pál", "0D0001C0132AA=2", true}, // the repeated identifier adds to the first
          {"Tóth Pál", "0D0001C0136AA=2", true},
          {"Tóth Pál", "0D0001C562A=2", true},
          {"Tóth Pál", "@11VISSZA=1", true},
          {"Tóth Pál", "0C0001C0096DA=0", false},
          {"Tóth Pál", "0C0001D0101AA=0", false},
          {"Tóth Pál", "0C0001B001A=Könyvelő Bt", true},
          {"Tóth Pál", "0D0001B006A=Tóth Pál", true},
          {"Szabó Ida", "0C0001D0101AA=12", true},
          {"Szabó Ida", "0D0001C0136AA=2", false}},
         nullptr},
        {"merged into the payroll persons",
         scenario(2,
                  {Company, AccountingMain,
                   R"("K_Szem81.dat": [{"key": "01", "name": "Kiss Anna", "taxid": " 8111111111"},
                                       {"key": "02", "name": "Nagy Béla", "taxid": "8222222222"}])",
                   R"("K0681_3.dat": [{"key": "01", "C/D/101/A": 12}])",
                   R"("T06081M.dat": [{"name": "Kiss Anna", "taxid": "8111111111", "D/C/133/A": 3,
                                          "flag": 0},
                                         {"name": "Új Ödön", "taxid": "8555555555", "D/C/132/A": 1}])"}),
         {},
         0,
         "result 3",
         {{"Kiss Anna", "0C0001D0101AA=15", true},
          {"Kiss Anna", "0D0001C0133AA=3", true},
          {"Kiss Anna", "0D0001C0136AA=2", true},
          {"Új Ödön", "0A0001C001A=12345678-2-41", true},
          {"Új Ödön", "0A0001C002A=Minta Kft", true},
          {"", "0A0001F006A=3", true},
          {"", "0A0001E004A=Minta Kft", true},
          {"", "0A0001E015A=Kovács Éva", false}},
         nullptr},
        {"accounting files without records",
         scenario(2, {R"("T06081A.dat": [])", R"("T06081M.dat": [])"}),
         {},
         1,
         "result -1",
         {},
         nullptr},
        {"an impossible date names the file and the record",
         scenario(2, {AccountingMain, R"("T06081M.dat": [{"name": "A", "taxid": "1", "from": "20061301"}])"}),
         {},
         1,
         nullptr,
         {},
         "T06081M.dat"},
    });
}

// A bad date is a wrong use of the program, so it ends with exit code 2, unlike the 1 of a
// conversion that fails.
TEST_F(Convert06081, TodayMustBeADate)
{
    // The folder itself can be converted, so the argument is the only reason for a refusal.
    const QString folder = convertfixtures::MakeFolder(scenario(2, {TwoPersons, NoBCD}));
    // One digit too few, a month 13 in the right form, and text that is no number.
    for (const char* today : {"2006041", "20061301", "x"}) {
        const TRun r = convertfixtures::Convert(folder, {"--today", today}, 2);
        EXPECT_EQ(r.exit, 2) << today;
        EXPECT_TRUE(r.err.contains("--today")) << r.err.toStdString();
    }
}

// Ties the two halves together: the conversion writes its listing and the XML file in the same
// run, and the tool then reads that file and lists it again.
TEST_F(Convert06081, AbevOutputIsWellFormedAndReadsBack)
{
    // The data is chosen to give each person something that is easy to lose on the way: Kiss Anna
    // gets a two-character value that is split over two fields, and Nagy Béla two items, which
    // need a second page of sheet E.
    const QString folder = convertfixtures::MakeFolder(scenario(
        2, {Company, TwoPersons,
            R"("K0681_3.dat": [{"key": "01", "B/C/62/B": 300, "D/C/136/A": "12", "months": [1, 1, 1]}])",
            R"("K0681_6.dat": [{"key": "02", "employment": "20", "r155": 5,
                                "items": [{"occupation": "1111"}, {"occupation": "2222"}]}])"}));
    const QString xml = testsupport::NewTempFolder() + "/out.xml";
    const TRun r = convertfixtures::Convert(folder, {"--abev", xml}, 2);
    ASSERT_EQ(r.exit, 0) << r.err.toStdString();
    convertfixtures::expectWellFormed(xml);
    // The file is read by the tool's own abev-read command, so both listings have the same form
    // and can be compared line by line.
    const TRun back = convertfixtures::RunProgram(toolPath(), {"abev-read", xml});
    ASSERT_EQ(back.exit, 0) << back.err.toStdString();
    // The names are compared as a whole, so a lost, repeated or reordered person fails here.
    EXPECT_EQ(personNames(back.out), personNames(r.out));
    for (const char* person : {"Kiss Anna", "Nagy Béla"}) {
        const QStringList written = personLines(back.out, person);
        // Without this check an empty list would pass the loop below unnoticed.
        EXPECT_FALSE(written.isEmpty()) << person;
        // The comparison goes one way only. What the file holds must be in the conversion's
        // listing, but not the reverse, since the writer leaves out lines such as those starting
        // with @.
        for (const QString& line : written)
            EXPECT_TRUE(personLines(r.out, person).contains(line)) << line.toStdString();
    }
    // The second item comes back on page 0002, so the page number inside the identifier survives
    // the file.
    EXPECT_TRUE(personLines(back.out, "Nagy Béla").contains("0E0002D0172AA=2222"));
    // This is the second character of the value 12 in row 136, split off by the conversion.
    EXPECT_TRUE(personLines(back.out, "Kiss Anna").contains("0D0001C563A=2"));
    EXPECT_TRUE(back.out.contains("0A0001F006A=2"));
}

// ---- 0658 --------------------------------------------------------------------

const char* const Trader =
    R"("K_szem58.dat": [{"key": "01", "name": "Vállalkozó Vera", "taxid": "8666666666", "from": "20060101",
                         "to": "20061231", "sex": "N", "citizenship": "HU", "postal_code": "3000",
                         "town": "Hatvan", "contact": "Kis Kata", "phone": "06-37-1", "r11": 100,
                         "r20": 5, "r29": 9},
                        {"key": "02", "name": "Második Máté", "taxid": "8777777777"}])";

// The return of kind 3 comes from two files, persons and sheet F, and both must be there: without
// the second the result is -1, but with an empty person file it is 0 and exit code 0. File names
// are found whatever their case. The period of the return starts at 19800101, independent of the
// persons' own dates, which appear only in fields 019 and 020 of their sheets.
TEST_F(Convert06081, SoleTradersReturn)
{
    // The keys of the sheet-F records do not choose the person: the record with key 02 also goes
    // to the first one, and the second person gets no sheet F. Within the first record the empty
    // second item takes no page, so items 1 and 3 fill pages 0001 and 0002, and the next record
    // goes on at 0003. That gives @11VISSZA=3 for the first person and 1 for the second. Dates
    // lose their year here, so 20060228 is expected as 0228.
    runCases({
        {"the first person takes every sheet-F record",
         scenario(3,
                  {Trader,
                   R"("K0658_4.dat": [{"key": "02", "employment": "15", "from": "20060101", "to": "20060630",
                                          "items": [{"occupation": "7411", "occupation_from": "20060101",
                                                     "occupation_to": "20060228"},
                                                    {}, {"suspension": "10", "suspension_from": "20060301"}],
                                          "r95_code": "99", "r95_to": "20060630"},
                                         {"key": "01", "employment": "16"}])"}),
         {},
         0,
         "result 2",
         {{"", "company ", true},
          {"", "from 19800101", true},
          {"Vállalkozó Vera", "0A0001C006A=Vállalkozó Vera", true},
          {"Vállalkozó Vera", "0A0001C001A=8666666666", true},
          {"Vállalkozó Vera", "0A0001C019A=20060101", true},
          {"Vállalkozó Vera", "0A0001C020A=20061231", true},
          {"Vállalkozó Vera", "0A0001C007A=N", true},
          {"Vállalkozó Vera", "0A0001C002A=HU", true},
          {"Vállalkozó Vera", "0A0001C009A=Hatvan", true},
          {"Vállalkozó Vera", "0A0001C018A=Kis Kata", true},
          {"Vállalkozó Vera", "0A0001C017A=06-37-1", true},
          {"Vállalkozó Vera", "0C0001C0011CA=100", true},
          {"Vállalkozó Vera", "0C0001C0029CA=9", true},
          {"Vállalkozó Vera", "0F0001B006A=15", true},
          {"Vállalkozó Vera", "0F0001C0091BA=0101", true},
          {"Vállalkozó Vera", "0F0001C0092AA=7411", true},
          {"Vállalkozó Vera", "0F0001C0092CA=0228", true},
          {"Vállalkozó Vera", "0F0001C0095AA=99", true},
          {"Vállalkozó Vera", "0F0001C0095CA=0630", true},
          {"Vállalkozó Vera", "0F0002C0093AA=10", true}, // item 3: the next page
          {"Vállalkozó Vera", "0F0002C0093BA=0301", true},
          {"Vállalkozó Vera", "0F0002B006A=15", true},
          {"Vállalkozó Vera", "0F0003B006A=16", true}, // the next record after the last page
          {"Vállalkozó Vera", "0F0001B002A=Vállalkozó Vera", true},
          {"Vállalkozó Vera", "0F0003B003A=8666666666", true},
          {"Vállalkozó Vera", "@11VISSZA=3", true},
          {"Második Máté", "0F0001B006A=16", false},
          {"Második Máté", "@11VISSZA=1", true}},
         nullptr,
         3},
        {"an empty person file",
         scenario(3, {R"("K_szem58.dat": [])", R"("K0658_4.dat": [{"key": "01", "employment": "15"}])"}),
         {},
         0,
         "result 0",
         {{"", "kind 3", true}},
         nullptr,
         3},
        {"file names in capitals are found",
         scenario(3, {Trader, R"("K0658_4.dat": [])"}, R"(, "disk_names": {"K_szem58.dat": "K_SZEM58.DAT"})"),
         {},
         0,
         "result 2",
         {{"Vállalkozó Vera", "0A0001C001A=8666666666", true}},
         nullptr,
         3},
        {"a missing sheet-F file", scenario(3, {Trader}), {}, 1, "result -1", {}, nullptr, 3},
    });
}

// The same kind of folder converts without error when no XML is asked for; it is the --abev
// argument that makes the run fail, because CreateReturnWriter has nothing for kind 3.
TEST_F(Convert06081, SoleTradersReturnHasNoAbevWriter)
{
    const QString folder = convertfixtures::MakeFolder(scenario(3, {Trader, R"("K0658_4.dat": [])"}));
    const QString xml = testsupport::NewTempFolder() + "/out.xml";
    const TRun r = convertfixtures::Convert(folder, {"--abev", xml}, 3);
    EXPECT_EQ(r.exit, 1);
    EXPECT_TRUE(r.err.contains("no ABEV writer")) << r.err.toStdString();
    // The refusal must come before the output file is created, so that no empty or partial file is
    // left behind.
    EXPECT_FALSE(QFileInfo::exists(xml));
}

} // namespace
