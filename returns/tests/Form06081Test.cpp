// The 06081K and 0658 sheet routines and fillers, in process.

#include "platform/DateTime.h"
#include "returns/convert/ConvertReturn.h"
#include "returns/convert/SheetTools.h"
#include "returns/convert/k06081/Form_A06081.h"
#include "returns/convert/k0658/Form_A0658.h"
#include "returns/tests/ConvertFixtures.h"
#include "returns/tests/WorkingListFixture.h"

#include <gtest/gtest.h>

using namespace returns;

namespace
{

QStringList linesOf(const TStringList& sheet)
{
    return sheet.ToQStringList();
}

TEST(A06081Totals, ComponentsOfEveryTotal)
{
    const TStringList sheet(QStringList{
        "0I0003D0280CA=20", "0I0003D0281CA=30", "0I0001D0280CA=1000", "0B0001C0061DA=1",  "0B0001C0089DA=15",
        "0C0001C0095DA=2",  "0C0001C0095AA=50", "0C0001C0094DA=4",    "0B0002C0061DA=99", "0B0001C0071BA=10",
        "0B0001C0088BA=5",  "0B0001C0089BA=7",  "0C0001E0105BA=3",    "0C0001E0117BA=4",  "0C0001E0118BA=1",
        "0C0001E0110EA=8",  "0E0002C0154CA=6",  "0E0002C0155CA=7",    "0E0002C0153CA=1",  "0J0004C0292CA=x",
        "0J0004C0293CA=9",
    });
    const struct
    {
        const char* code;
        int value;
    } cases[] = {
        {"0I0003D0279CA", 50},                        // rows 280 and 281 of its own page
        {"0I0002D0279CA", 0},  {"0C0002C0096DA", 22}, // sheets B and C of page 0001: 61 D + 89 D + 94 D + 95
                                                      // D
        {"0C0001C0097DA", 7},                         // column D of rows 94 and 95, not column A
        {"0B0001C0089DA", 15},                        // rows 71 to 88 only
        {"0C0001E0118BA", 7},                         // rows 105 to 117 of block E
        {"0C0001E0118EA", 8},  {"0E0002C0153CA", 13}, {"0J0004C0291CA", 9}, // a text counts 0
        {"0E0001C0152CA", 0},                                               // no total
        {"0E0001C0143CA", 0},                                               // the 0608 row of the same total
        {"0A0001C001A", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Form_A06081::ComputeTotalField(sheet, c.code), c.value) << c.code;
}

// The converter writes the totals into its working list, the editors into a
// sheet: the same lines give the same totals either way, on every page
// instance up to the page count and on none after it.
TEST(A06081Totals, WorkingListAndSheetWriteTheSameTotals)
{
    const QStringList lines = {
        "0B0001C0071BA=10", "0B0001C0088BA=5",  "0C0001C0094DA=4",  "0C0001E0105BA=3",  "0E0001C0154CA=2",
        "0E0001C0155CA=-5", "0E0002C0154CA=6",  "0E0002C0155CA=7",  "0I0002D0280CA=20", "0I0002D0281CA=x",
        "0J0003C0292CA=9",  "0F0002C0184CA=11", "0F0002C0185CA=12", "0G0001C0217CA=1",
    };
    const TStringList sheet(SameOnSheetAndWorkingList(
        TStringList(lines), [](TStringList& s) { Form_A06081::WriteTotals(s, 2); },
        [](TFieldList& list) { Form_A06081::WriteTotals(list, 2); }, [](TStringList&) {}));
    const struct
    {
        const char* code;
        const char* value;
    } cases[] = {
        {"0B0001C0089DA", "15"}, {"0C0001E0118BA", "3"},  {"0E0001C0153CA", "-3"}, {"0E0002C0153CA", "13"},
        {"0F0002C0183CA", "23"}, {"0I0002D0279CA", "20"}, {"0G0001C0216CA", "1"},  {"0J0001C0291CA", "0"},
        {"0J0003C0291CA", ""}, // past the page count
    };
    for (const auto& c : cases)
        EXPECT_EQ(sheet.Values(c.code), QLatin1String(c.value)) << c.code;
}

// The month fields of row 138 from January on; "" leaves a month out.
TStringList monthSheet(const QStringList& months, const QString& endDate = QString())
{
    TStringList sheet;
    for (int m = 0; m < months.size(); ++m)
        if (!months[m].isNull())
            sheet.Add(QStringLiteral("0D0001D0138%1A=%2").arg(QChar('A' + m)).arg(months[m]));
    sheet.Add("0D0001C0131AA=7");
    if (!endDate.isEmpty()) sheet.Add("0D0001C0121AA=" + endDate);
    return sheet;
}

// The clean-up of a sheet, checked against the clean-up of the converter's
// working list holding the same lines (sorted as the sheet made of it is).
QStringList cleanedUp(const TStringList& sheet)
{
    return SameOnSheetAndWorkingList(
        sheet, [](TStringList& s) { Form_A06081::CleanUpPersonSheet(s); },
        [](TFieldList& list) { Form_A06081::CleanUpPersonSheet(list); }, [](TStringList& s) { SortSheet(s); });
}

TEST(A06081CleanUp, MonthsAndRow131)
{
    const QStringList zeros = {"0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0"};
    const struct
    {
        const char* name;
        QStringList months;
        QString endDate;
        QStringList kept, gone;
    } cases[] = {
        {"no end date: April to December go whatever they hold",
         {"1", "0", "0", "4", "0", "6"},
         "",
         {"0D0001D0138AA=1", "0D0001D0138BA=0", "0D0001C0131AA=7"},
         {"0D0001D0138DA=4", "0D0001D0138FA=6", "0D0001D0138EA=0"}},
        {"an end date keeps the months that are not 0",
         {"1", "0", "0", "4", "0", "6"},
         "20060331",
         {"0D0001D0138DA=4", "0D0001D0138FA=6", "0D0001D0138AA=1"},
         {"0D0001D0138EA=0"}},
        {"January to March all 0 go, and row 131 with them",
         zeros,
         "20060331",
         {},
         {"0D0001D0138AA=0", "0D0001D0138CA=0", "0D0001C0131AA=7"}},
        {"one month of the quarter keeps all three",
         {"0", "1", "0"},
         "",
         {"0D0001D0138AA=0", "0D0001D0138BA=1", "0D0001D0138CA=0", "0D0001C0131AA=7"},
         {}},
        {"a month written as 00 is no wage month",
         {"00", "00", "0"},
         "",
         {"0D0001D0138AA=00"},
         {"0D0001C0131AA=7"}},
    };
    for (const auto& c : cases) {
        const QStringList lines = cleanedUp(monthSheet(c.months, c.endDate));
        for (const QString& line : c.kept)
            EXPECT_TRUE(lines.contains(line)) << c.name << ": " << line.toStdString();
        for (const QString& line : c.gone)
            EXPECT_FALSE(lines.contains(line)) << c.name << ": " << line.toStdString();
    }
}

TEST(A06081CleanUp, ZeroTotalsAndTheReasonCharacters)
{
    const TStringList sheet(QStringList{"0I0002C0267CA= 0 ", "0C0001C0096DA=0", "0C0001C0097DA=0",
                                        "0E0001C0152CA=0", "0C0001E0118BA=5", "0D0001C0136AA=AB",
                                        "0D0001C567A=Z", "0D0001C562A=Q", "0E0003C0153CA=0"});
    EXPECT_EQ(cleanedUp(sheet), (QStringList{"0C0001E0118BA=5", "0D0001C0136AA=AB", "0D0001C562A=A",
                                           "0D0001C563A=B", "0E0001C0152CA=0"}));

    // An empty reason text leaves no character field.
    TStringList empty(QStringList{"0D0001C0136AA=", "0D0001C563A=B"});
    Form_A06081::CleanUpPersonSheet(empty);
    EXPECT_FALSE(linesOf(empty).contains("0D0001C563A=B"));
}

TEST(A06081PageHeaders, IdentityPageCountsAndTheEPageFigure)
{
    TStringList sheet(QStringList{"0A0001C001A=11111111-1-11", "0A0001C002A=Minta Kft", "0A0001C561A=S",
                                  "0A0001C003A=8111111111", "0A0001C006A=222", "0A0001C010A=Kiss Anna",
                                  "0B0001C0062BA=5", "0B0002C0062BA=0", "0E0001B008A=20", "0E0003B008A=21",
                                  "0E0003B001A=3", "0E0002B001A=2", "0F0001B002A=old", "0A0001D013A=4",
                                  "0J0001B001A=1", "@11VISSZA=9"});
    Form_A06081::SetPageHeaders(sheet);
    const QStringList lines = linesOf(sheet);
    for (const char* line :
         {"0B0001B001A=Minta Kft", "0B0001B002A=11111111-1-11", "0B0001B003A=S", "0B0001B004A=8111111111",
          "0B0001B005A=222", "0B0001B006A=Kiss Anna", "0E0001B002A=Minta Kft", "0E0001B007A=Kiss Anna",
          "0E0003B005A=8111111111", "0A0001D005A=1", "0A0001D008A=2", "@11VISSZA=3"})
        EXPECT_TRUE(lines.contains(line)) << line;
    // Pages with nothing but a 0 or a page number are not counted.
    for (const char* line : {"0B0002B001A=Minta Kft", "0E0002B002A=Minta Kft", "0F0001B002A=old",
                             "0A0001D013A=4", "0J0001B002A=Minta Kft", "0A0001D009A=1"})
        EXPECT_FALSE(lines.contains(line)) << line;
    EXPECT_EQ(lines.last(), "@11VISSZA=3");
    TStringList sorted = sheet;
    sorted.Sort();
    EXPECT_EQ(linesOf(sorted), lines);

    TStringList noE(QStringList{"0B0001C0062BA=5"});
    Form_A06081::SetPageHeaders(noE);
    EXPECT_TRUE(linesOf(noE).contains("@11VISSZA=1"));
}

// The converter writes the page headers into its working list, in the list's
// own order: the document made of it holds the lines the sheet routine gives.
TEST(A06081PageHeaders, WorkingListGivesTheSheetsLines)
{
    const QStringList cases[] = {
        // Pages met out of order, old headers and counts, an E page of 0.
        {"0J0002C0292CA=4", "0E0003B008A=21", "0A0001C002A=Minta Kft", "0E0001B008A=20", "0B0001C0062BA=5",
         "0E0002B001A=2", "0E0003B001A=3", "0F0001B002A=old", "0A0001D013A=4", "0A0001C003A=8111111111",
         "0E0004B008A=0", "0J0001C0292CA=1", "0B0002C0062BA=0", "0A0001C010A=Kiss Anna", "0D0001C0121AA=x"},
        // No page of sheets B to J: only "@11VISSZA".
        {"0A0001C002A=Minta Kft", "0A0001D005A=3"},
        // Empty identity: the headers are not written.
        {"0C0001C0094DA=4", "0G0003C0217CA=1", "0G0001C0217CA=2"},
        // Instances of one sheet back and forth, one of them no number, lines
        // of the same instance one after the other and apart.
        {"0A0001C002A=Minta Kft", "0E0002C0160CA=1", "0E00X1C0160CA=1", "0E0002C0161CA=1", "0F0002C0190CA=1",
         "0E0002C0162CA=1", "0E0001C0160CA=1", "0E0003B008A=1", "0E0001C0162CA=1", "0E0003C0160CA=1"},
    };
    for (const QStringList& lines : cases) {
        const QStringList sheet = SameOnSheetAndWorkingList(
            TStringList(lines), [](TStringList& s) { Form_A06081::SetPageHeaders(s); },
            [](TFieldList& list) { Form_A06081::SetPageHeaders(list); }, [](TStringList& s) { SortSheet(s); });
        EXPECT_EQ(sheet.last().left(10), "@11VISSZA=") << lines.join(',').toStdString();
    }
}

// Codes the page headers class by their text alone: the letter's case, the
// tail's case, odd lengths, page instances that are no page number. The
// figure and the page counts follow from each code's class, whatever the
// values around it.
TEST(A06081PageHeaders, CodesOfEveryClass)
{
    const struct
    {
        QStringList lines;
        QString pageFigure;
        QStringList present, absent;
    } cases[] = {
        // A lower-case sheet letter opens its page but sets no E figure.
        {{"0E0012B008A=5", "0e0099B008A=1"}, "12", {"0E0012B002A=Minta Kft"}, {}},
        // A lower-case tail is no "008A" either; field 001 opens no page.
        {{"0E0012B008a=5", "0E0030B001A=3"},
         "1",
         {"0A0001D008A=1", "0E0012B002A=Minta Kft"},
         {"0E0030B002A=Minta Kft"}},
        // Instances that are no page: 0, negative, too short a code.
        {{"0E0000B008A=4", "0E-012B008A=4", "0E12B008A=4"}, "1", {}, {}},
        // The page count of B is written anew; one past J's, one a
        // character short and one of letters stay.
        {{"0A0001D005A=7", "0A0001D014A=2", "0A0001D05A=3", "0A0001D0XYA=4", "0B0001C0062BA=5"},
         "1",
         {"0A0001D005A=1", "0A0001D014A=2", "0A0001D05A=3", "0A0001D0XYA=4"},
         {"0A0001D005A=7"}},
        // A header of B goes, opening nothing; one of K stays; one of a
        // lower-case letter is no header to take away but opens its page,
        // whose header 002 it becomes (a sheet's names compare without case):
        // the employer's tax number, empty here.
        {{"0B0003B002A=old", "0K0001B002A=x", "0b0002B002A=y"},
         "1",
         {"0K0001B002A=x", "0B0002B001A=Minta Kft", "0A0001D005A=1"},
         {"0B0003B002A=old", "0B0003B001A=Minta Kft", "0b0002B002A=y"}},
        // Values of 0 or empty open nothing; " 0" does.
        {{"0E0040B008A=0", "0G0002C0217CA= 0", "0J0003C0292CA="}, "1", {"0G0002B002A=Minta Kft", "0A0001D010A=1"},
         {"0E0040B002A=Minta Kft", "0J0003B002A=Minta Kft"}},
    };
    for (const auto& c : cases) {
        TStringList sheet(c.lines);
        sheet.Add("0A0001C002A=Minta Kft");
        Form_A06081::SetPageHeaders(sheet);
        const QStringList lines = linesOf(sheet);
        const std::string name = c.lines.join(',').toStdString();
        EXPECT_EQ(lines.last(), "@11VISSZA=" + c.pageFigure) << name;
        for (const QString& line : c.present) EXPECT_TRUE(lines.contains(line)) << name << ": " << line.toStdString();
        for (const QString& line : c.absent) EXPECT_FALSE(lines.contains(line)) << name << ": " << line.toStdString();
    }
}

// The six identity fields, then lines of a page instance its sheet opened
// already: such a line may still be a page count or header to write anew, the
// E page figure or a zero to remove, whatever came before it. The identity
// values go into the headers of every page opened, on either route, and a
// person after another on one list gets its own.
TEST(A06081PageHeaders, LinesOfAnInstanceOpenedBefore)
{
    const QStringList identity = {"0A0001C002A=Minta Kft", "0A0001C001A=12345678", "0A0001C561A=Adószám",
                                  "0A0001C003A=8111111111", "0A0001C006A=Adóazonosító", "0A0001C010A=Kiss Anna"};
    const struct
    {
        QStringList lines;
        QString pageFigure;
        QStringList present, absent;
    } cases[] = {
        // The E page figure (the page of its instance), an old header and a
        // zero of page 3 after the line that opened it; sheet B's header
        // fields from 001.
        {{"0E0003C0160CA=1", "0E0003B008A=5", "0E0003B004A=old", "0E0003C0161CA=0", "0B0002C0062BA=5",
          "0B0002B003A=old", "0B0002C0063BA=0", "0B0002B007A=old"},
         "3",
         {"0E0003B002A=Minta Kft", "0E0003B003A=12345678", "0E0003B004A=Adószám", "0E0003B005A=8111111111",
          "0E0003B006A=Adóazonosító", "0E0003B007A=Kiss Anna", "0B0002B001A=Minta Kft", "0B0002B003A=Adószám",
          "0B0002B006A=Kiss Anna", "0A0001D005A=1", "0A0001D008A=1", "0E0003C0161CA=0"},
         {"0E0003B004A=old", "0B0002B003A=old", "0B0002B007A=old", "0E0003B001A=Minta Kft"}},
        // A page count between lines of one instance; a lower-case tail of
        // the figure's code after its instance opened raises no figure.
        {{"0G0002C0217CA=1", "0A0001D010A=9", "0G0002C0218CA=2", "0E0007C0160CA=1", "0E0007B008a=7"},
         "1",
         {"0A0001D010A=1", "0G0002B007A=Kiss Anna", "0E0007B002A=Minta Kft", "0E0007B008a=7"},
         {"0A0001D010A=9"}},
        // Instances that are no number between lines of numbered ones: each
        // opens its page unless 0 or empty, before or after the numbers.
        {{"0F0002C0190CA=1", "0F00X1C0190CA=1", "0F0002C0191CA=1", "0F00X2C0190CA=0", "0F000AC0190CA=4",
          "0F0001C0190CA=1", "0F00X1C0191CA=2"},
         "1",
         {"0F00X1B002A=Minta Kft", "0F000AB007A=Kiss Anna", "0F0001B002A=Minta Kft", "0F0002B002A=Minta Kft",
          "0A0001D009A=4"},
         {"0F00X2B002A=Minta Kft"}},
    };
    for (const auto& c : cases) {
        const QStringList sheet = SameOnSheetAndWorkingList(
            TStringList(identity + c.lines), [](TStringList& s) { Form_A06081::SetPageHeaders(s); },
            [](TFieldList& list) { Form_A06081::SetPageHeaders(list); }, [](TStringList& s) { SortSheet(s); });
        const std::string name = c.lines.join(',').toStdString();
        EXPECT_EQ(sheet.last(), "@11VISSZA=" + c.pageFigure) << name;
        for (const QString& line : c.present) EXPECT_TRUE(sheet.contains(line)) << name << ": " << line.toStdString();
        for (const QString& line : c.absent) EXPECT_FALSE(sheet.contains(line)) << name << ": " << line.toStdString();
    }

    // Finished on one list, person after person: zeros of an opened instance
    // go (a total's past the page count too), and each person's identity,
    // one of them missing a field, is its own.
    const QStringList persons[] = {
        identity + QStringList{"0E0002C0160CA=1", "0E0002C0153CA=0", "0E0002B003A=old", "0I0001D0280CA=2",
                               "0E0003C0160CA=1", "0E0003C0153CA=0"},
        QStringList{"0A0001C002A=Masik Bt", "0A0001C010A=Nagy Bela", "0E0002C0160CA=3", "0E0002C0161CA=0",
                    "0E0002C0153CA= 0 ", "0E0002B008A=4"},
        identity + QStringList{"0E0002C0161CA=2", "0I0001D0280CA=0"},
    };
    TFieldList list;
    for (const QStringList& lines : persons) {
        TStringList sheet(lines);
        Form_A06081::WriteTotals(sheet, 2);
        Form_A06081::CleanUpPersonSheet(sheet);
        Form_A06081::SetPageHeaders(sheet);

        list.Clear();
        for (const QString& line : lines) {
            const qsizetype at = line.indexOf(QLatin1Char('='));
            list.SetValues(line.left(at), line.mid(at + 1));
        }
        Form_A06081::FinishPerson(list, 2);
        TStringList fromList;
        list.AssignTo(fromList);
        SortSheet(fromList);
        const QStringList result = linesOf(fromList);
        EXPECT_EQ(result, linesOf(sheet)) << lines.join(',').toStdString();
        EXPECT_TRUE(result.contains("0E0002B002A=" + QStringView(lines.first()).mid(12).toString()));
        EXPECT_FALSE(result.contains("0E0002B003A=old"));
        EXPECT_FALSE(result.contains("0E0003C0153CA=0"));
        EXPECT_EQ(result.contains("0E0002B003A=12345678"), lines.contains("0A0001C001A=12345678"));
    }
}

// Persons to finish, each with its page count.
struct TFinishCase
{
    QStringList lines;
    int pages;
};

const std::vector<TFinishCase>& finishCases()
{
    static const std::vector<TFinishCase> cases = {
        // Fixed totals of 0 (96 too, which only the later step removes) and
        // not 0, page totals of 0 over components that cancel, a page total
        // the fillers wrote that comes out 0, months and reasons, pages met
        // out of order.
        {{"0A0001C002A=Minta Kft", "0A0001C010A=Kiss Anna", "0B0001C0071BA=4", "0B0001C0072BA=-4",
          "0C0001C0094DA=3", "0E0002C0154CA=5", "0E0002C0155CA=-5", "0E0001C0153CA=9", "0E0001B008A=20",
          "0I0001D0280CA=2", "0J0002C0292CA=1", "0D0001D0138AA=0", "0D0001D0138BA=0", "0D0001D0138CA=0",
          "0D0001D0138DA=7", "0D0001C0121AA=20060331", "0D0001C0131AA=1", "0D0001C0136AA=XY"},
         2},
        // Nothing to sum: every total 0, on pages without a line.
        {{"0A0001C002A=Minta Kft", "0B0001C0062BA=5"}, 3},
        // No page totals; a fixed total there already that comes out 0.
        {{"0C0001E0118CA=6", "0C0001E0105CA=1", "0C0001E0106CA=-1", "0B0001C0089DA=2"}, 0},
        // Zeros with blanks of a total past the page count (removed, and so
        // opening no page) and of a line that is no total (kept, opening one).
        {{"0A0001C002A=Minta Kft", "0E0004C0153CA= 0 ", "0G0003C0217CA= 0", "0E0001B008A=20"}, 1},
        // Totals there already with values of their own: zeros that come out
        // numbers (the fixed ones too, and 96 the only line of sheet C), a
        // number that comes out 0 on a page of no other line of its sheet.
        {{"0A0001C002A=Minta Kft", "0B0001C0089DA=0", "0B0001C0075BA=3", "0C0001C0096DA= 0 ", "0F0002C0183CA=0",
          "0F0002C0184CA=2", "0G0001C0216CA=4", "0I0002D0279CA= 0", "0I0002D0280CA=1", "0I0002D0281CA=1"},
         2},
        // Reason fields there already, one rewritten and one past the value's
        // characters; fixed totals of zeros over no component; with a date in
        // row 121 a zero April goes, a June stays and absent months stay so.
        {{"0A0001C002A=Minta Kft", "0D0001C0136AA=Q", "0D0001C562A=X", "0D0001C563A=Y", "0D0001D0138DA=0",
          "0D0001D0138FA=3", "0D0001C0121AA=20060630", "0C0001C0097DA=0", "0C0001E0118BA= 0", "0B0001C0089DA=00"},
         1},
        // No date in row 121: every month after March goes, and no reason
        // field survives an empty row 136.
        {{"0D0001D0138AA=2", "0D0001D0138LA=4", "0D0001C564A=Z", "0C0001E0118EA=0"}, 0},
    };
    return cases;
}

// The converter finishes a person on its working list, where a total that
// comes out 0 is never written; the editors write every total on a sheet and
// clean it up: the same lines.
TEST(A06081FinishPerson, WorkingListGivesTheSheetsLines)
{
    for (const TFinishCase& c : finishCases())
        SameOnSheetAndWorkingList(
            TStringList(c.lines),
            [&c](TStringList& s) {
                Form_A06081::WriteTotals(s, c.pages);
                Form_A06081::CleanUpPersonSheet(s);
                Form_A06081::SetPageHeaders(s);
            },
            [&c](TFieldList& list) { Form_A06081::FinishPerson(list, c.pages); }, [](TStringList& s) { SortSheet(s); });
}

// A converter finishes person after person on one working list, which keeps
// what it learnt of each code: a code met with one value for a person and
// with another for the next is finished as on a list of its own. The persons
// go forwards and then backwards, each against the sheet route.
TEST(A06081FinishPerson, PersonAfterPersonOnOneList)
{
    std::vector<TFinishCase> persons = finishCases();
    // The same codes with values that send their lines other ways.
    persons.push_back({{"0A0001C002A=Minta Kft", "0I0002C0267CA=0", "0E0003B008A=7", "0G0002C0217CA=0",
                        "0B0001B002A=old", "0D0001D0138AA=0", "0D0001D0138BA=0", "0D0001D0138CA=0"},
                       3});
    persons.push_back({{"0A0001C002A=Minta Kft", "0I0002C0267CA=5", "0E0003B008A=0", "0G0002C0217CA=2",
                        "0B0001B002A=new", "0D0001D0138AA=1", "0D0001D0138BA=0", "0D0001D0138CA=0"},
                       3});
    std::vector<size_t> order(persons.size());
    for (size_t k = 0; k < persons.size(); ++k) order[k] = k;
    order.insert(order.end(), order.rbegin(), order.rend());

    TFieldList list;
    for (const size_t k : order) {
        const TFinishCase& c = persons[k];
        TStringList sheet(c.lines);
        Form_A06081::WriteTotals(sheet, c.pages);
        Form_A06081::CleanUpPersonSheet(sheet);
        Form_A06081::SetPageHeaders(sheet);

        list.Clear();
        for (const QString& line : c.lines) {
            const qsizetype at = line.indexOf(QLatin1Char('='));
            list.SetValues(line.left(at), line.mid(at + 1));
        }
        Form_A06081::FinishPerson(list, c.pages);
        TStringList fromList;
        list.AssignTo(fromList);
        SortSheet(fromList);
        EXPECT_EQ(linesOf(fromList), linesOf(sheet)) << "person " << k;
    }
}

// The bytes of the first record of a generated file.
TExportRecord firstRecord(const QString& scenario, const QString& file)
{
    const QString folder = convertfixtures::MakeFolder(scenario);
    return TExportRecord(testsupport::ReadFile(folder + "/" + file));
}

// The person header: the sex character in either case, the texts of the
// person record trimmed.
TEST(A06081Fillers, PersonHeaderSexAndTexts)
{
    const struct
    {
        const char* sex;
        const char* code;
    } cases[] = {{"F", "1"}, {"f", "1"}, {"n", "2"}, {"N", "2"}, {" ", "2"}};
    const TA06081_Konvert konvert;
    for (const auto& c : cases) {
        const TExportRecord person = firstRecord(
            QStringLiteral(R"({"kind": 2, "files": {"K_Szem81.dat": [{"key": "01", "name": " Kiss Anna ",
                "taxid": "8111111111", "sex": "%1"}]}})")
                .arg(QLatin1String(c.sex)),
            "K_Szem81.dat");
        TFieldList list;
        konvert.FillPersonHeader(person, list);
        EXPECT_EQ(list.Values("0A0001C004A"), QLatin1String(c.code)) << c.sex;
        EXPECT_EQ(list.Values("0A0001C003A"), "8111111111") << c.sex;
        EXPECT_EQ(list.Values("0A0001C010A"), "Kiss Anna") << c.sex;
    }
}

TEST(A06081Fillers, MonthBytesAndTheMarkOfRow67)
{
    TFieldList list;
    TA06081_Konvert::FillSheetsBCD(
        firstRecord(R"({"kind": 2, "files": {"K0681_3.dat": [{"key": "01", "B/C/67/A": 0}]}})",
                    "K0681_3.dat"),
        1, list);
    for (int m = 0; m < 12; ++m)
        EXPECT_EQ(list.Values(QStringLiteral("0D0001D0138%1A").arg(QChar('A' + m))), "0") << m;
    EXPECT_EQ(list.Values("0B0001C0067AA"), "");

    TFieldList marked;
    TA06081_Konvert::FillSheetsBCD(
        firstRecord(
            R"({"kind": 2, "files": {"K0681_3.dat": [{"key": "01", "B/C/67/A": 1, "months": [0, 200]}]}})",
            "K0681_3.dat"),
        1, marked);
    EXPECT_EQ(marked.Values("0B0001C0067AA"), "X");
    EXPECT_EQ(marked.Values("0D0001D0138BA"), "200");
}

TEST(A06081Fillers, ItemsOneTwoAndFiveOnThreePages)
{
    const TExportRecord r = firstRecord(
        R"({"kind": 2, "files": {"K0681_6.dat": [{"key": "01", "employment": "20", "mark": "Y",
            "items": [{"occupation": "1"}, {"occupation": "2"}, {}, {}, {"occupation": "5"}]}]}})",
        "K0681_6.dat");
    TFieldList list;
    int page = 4;
    TA06081_Konvert::FillSheetE(r, page, list);
    EXPECT_EQ(page, 6);
    EXPECT_EQ(list.Values("0E0004D0172AA"), "1");
    EXPECT_EQ(list.Values("0E0005D0172AA"), "2");
    EXPECT_EQ(list.Values("0E0006D0172AA"), "5");
    for (const char* header : {"0E0005B008A=20", "0E0005B009A=Y", "0E0005B001A=5", "0E0006B001A=6"}) {
        const QString h = QLatin1String(header);
        EXPECT_EQ(list.Values(h.section('=', 0, 0)), h.section('=', 1)) << header;
    }
}

TEST(A06081Convert, ReturnHeaderAndFolderWithoutFiles)
{
    const QString folder = convertfixtures::MakeFolder(
        R"({"kind": 2, "files": {"K_Szem81.dat": [{"key": "01", "name": "Kiss Anna", "taxid": "1"}],
            "K0681_3.dat": [], "K0681_6.dat": [{"key": "07", "employment": "20"}]}})");
    TDokumentumok docs;
    TConvertWarnings warnings;
    EXPECT_EQ(ConvertReturn(folder + "/", docs, 2, &warnings), 1);
    EXPECT_EQ(docs.Kind(), 2);
    EXPECT_EQ(docs.Month(), 1);
    EXPECT_EQ(docs.PeriodFrom(), platform::EncodeDate(2006, 1, 1));
    EXPECT_EQ(docs.PeriodTo(), platform::EncodeDate(2006, 3, 31));
    EXPECT_EQ(docs.Main()->Kind(), 2);
    ASSERT_EQ(docs.Count(), 1);
    EXPECT_EQ(docs.Items(0)->Kind(), 2);
    // The E record of a person the index does not hold is named.
    EXPECT_TRUE(warnings.Items().join('\n').contains("K0681_6.dat"))
        << warnings.Items().join('\n').toStdString();

    TDokumentumok none;
    EXPECT_EQ(ConvertReturn(testsupport::NewTempFolder() + "/", none, 2), -1);
    EXPECT_EQ(none.Main()->Count(), 0);
}

TEST(A06081Merge, AddsToTheRowsOfAMatchedPerson)
{
    const QString folder = convertfixtures::MakeFolder(
        R"({"kind": 2, "files": {"T06081M.dat": [{"name": "X", "taxid": " 81 ", "D/C/133/A": 3,
            "D/C/132/A": 2, "flag": 1}]}})");
    TDokumentumok docs;
    docs.Main()->Add(TStringList(QStringList{"0A0001F006A=x"}));
    TDokumentum person;
    person.SetTaxId("81");
    person.Add(TStringList(QStringList{"0D0001C0133AA=12", "0D0001C0132AA=text"}));
    docs.Add(person);
    EXPECT_EQ(Form_A06081::MergeAccountingFiles(folder + "/", docs), 0);
    const QStringList lines = linesOf(*docs.Items(0)->Items(0));
    EXPECT_TRUE(lines.contains("0D0001C0133AA=15"));
    EXPECT_TRUE(lines.contains("0D0001C0132AA=2"));
    EXPECT_TRUE(lines.contains("0C0001D0101AA=3"));
    EXPECT_FALSE(lines.contains("0D0001C0136AA=2"));
    EXPECT_EQ(docs.Count(), 1);
}

// ---- 0658 --------------------------------------------------------------------

TEST(A0658Sheet, TotalsCleanUpAndPageHeaders)
{
    const TStringList totals(QStringList{"0C0001C0020CA=5", "0C0001C0021CA=7", "0C0002C0020CA=100",
                                         "0D0001C0036CA=1", "0D0001C0039CA=2", "0E0001C0062CA=3"});
    EXPECT_EQ(Form_A0658::ComputeTotalField(totals, "0C0001C0019CA"), 12);
    EXPECT_EQ(Form_A0658::ComputeTotalField(totals, "0D0001C0040CA"), 3);
    EXPECT_EQ(Form_A0658::ComputeTotalField(totals, "0E0001C0061CA"), 0);

    TStringList sheet(QStringList{"0A0001C006A=Vera", "0A0001C001A=866", "0A0001C004A=4", "0A0001C005A=HU",
                                  "0F0001B006A=15", "0F0001B002A=old", "0F0001B005A=old", "0F0002C0093AA=10",
                                  "0F0002B001A=2"});
    Form_A0658::SetPageHeaders(sheet);
    const QStringList lines = linesOf(sheet);
    for (const char* line : {"0F0001B006A=15", "0F0001B002A=Vera", "0F0001B003A=866", "0F0001B004A=4",
                             "0F0001B007A=HU", "0F0002B002A=Vera", "@11VISSZA=1"})
        EXPECT_TRUE(lines.contains(line)) << line;
    for (const char* line : {"0F0001B002A=old", "0F0001B005A=old"})
        EXPECT_FALSE(lines.contains(line)) << line;

    TStringList zero(QStringList{"0C0001C0020CA=0", "0B0001X00000A= 0"});
    Form_A0658::CleanUpPersonSheet(zero);
    EXPECT_EQ(linesOf(zero), QStringList{"0C0001C0020CA=0"});
}

// The converter cleans up and writes the page headers on its working list, in
// the list's own order: the document made of it holds the sheet routines' lines.
TEST(A0658Sheet, WorkingListGivesTheSheetsLines)
{
    const QStringList cases[] = {
        // Pages met out of order, old identity fields, a zero of the unit's code.
        {"0F0003C0092AA=1", "0A0001C006A=Vera", "0F0001B006A=15", "0F0002B003A=old", "0A0001C001A=866",
         "0B0001X00000A= 0", "0F0002C0093AA=10", "0A0001C005A=HU", "0F0001B001A=1", "0B0002X00000A=3"},
        // Nothing of sheet F.
        {"0A0001C006A=Vera", "0C0001C0011CA=100"},
    };
    for (const QStringList& lines : cases)
        SameOnSheetAndWorkingList(
            TStringList(lines),
            [](TStringList& s) {
                Form_A0658::CleanUpPersonSheet(s);
                Form_A0658::SetPageHeaders(s);
            },
            [](TFieldList& list) {
                Form_A0658::CleanUpPersonSheet(list);
                Form_A0658::SetPageHeaders(list);
            },
            [](TStringList& s) { SortSheet(s); });
}

TEST(A0658Convert, EmptyPersonFileMakesNoPerson)
{
    const QString folder = convertfixtures::MakeFolder(
        R"({"kind": 3, "files": {"K_szem58.dat": [], "K0658_4.dat": [{"key": "01", "employment": "15"}]}})");
    TDokumentumok docs;
    EXPECT_EQ(ConvertReturn(folder + "/", docs, 3), 0);
    EXPECT_EQ(docs.Count(), 0);
    EXPECT_EQ(docs.Main()->Count(), 0);
    EXPECT_EQ(docs.Kind(), 3);
    EXPECT_EQ(docs.Main()->Kind(), 3);
    EXPECT_EQ(docs.Month(), 1);
    EXPECT_EQ(docs.PeriodFrom(), platform::EncodeDate(1980, 1, 1));
}

} // namespace
