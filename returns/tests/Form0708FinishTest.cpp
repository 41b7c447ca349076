#include "returns/Form_A0708.h"
#include "returns/convert/k0708/Form_A0708Konvert.h"
#include "returns/tests/WorkingListFixture.h"

#include "platform/BinaryIO.h"

#include <gtest/gtest.h>

#include <limits>
#include <utility>

using namespace returns;
using platform::TStringList;

namespace
{

TStringList sheetOf(std::initializer_list<const char*> lines)
{
    TStringList s;
    for (const char* l : lines) s.Add(QString::fromUtf8(l));
    return s;
}

QString value(const TStringList& s, const char* name)
{
    const int i = s.IndexOfName(QString::fromUtf8(name));
    return i < 0 ? QStringLiteral("<missing>") : s.ValueFromIndex(i);
}

// A person's lines finished on a sheet (the clean-up, then the page headers)
// and on the working list (cleared first; FinishPersonSheet), the list's
// lines sorted as the sheet's: {sheet, list}.
std::pair<TStringList, TStringList> finishedBothWays(const std::vector<const char*>& lines, TFieldList& list)
{
    TStringList sheet;
    list.Clear();
    for (const char* l : lines) {
        const QString line = QString::fromUtf8(l);
        sheet.Add(line);
        const qsizetype at = line.indexOf(QLatin1Char('='));
        list.SetValues(line.left(at), line.mid(at + 1));
    }
    Form_A0708::CleanUpPersonSheet(sheet);
    Form_A0708::SetPageHeaders(sheet);
    Form_A0708::FinishPersonSheet(list);
    TStringList fromList;
    list.AssignTo(fromList);
    fromList.Sort();
    return {sheet, fromList};
}

} // namespace

TEST(Form0708Finish, CleanUpCases)
{
    const struct
    {
        const char* what;
        std::vector<const char*> lines;
        std::vector<std::pair<const char*, const char*>> expect; // name, value or "<missing>"
    } cases[] = {
        {"no fund: the fund code field goes",
         {"0F0001C0510BA=261", "0F0001C0510CA=500"},
         {{"0F0001C0510BA", "<missing>"}, {"0F0001C0510CA", "500"}}},
        {"fund 005, amount 0 but a reason: the code stays and holds 005",
         {"0A0001C613A=005", "0F0001C0510BA=9", "0F0001C0510CA=0", "0F0001C0510AA=B"},
         {{"0F0001C0510BA", "005"}}},
        {"fund, neither amount nor reason: the code field goes",
         {"0A0001C613A=005", "0F0001C0510BA=9", "0F0001C0510CA=500", "0F0001C0511BA=9"},
         {{"0F0001C0510BA", "005"}, {"0F0001C0511BA", "<missing>"}}},
        {"the four fields that never stand",
         {"0N0001C0730BA=1", "0N0001C0730CA=2", "0O0001C0752BA=3", "0O0001C0753CA=4", "0O0001C0753BA=5"},
         {{"0N0001C0730BA", "<missing>"},
          {"0N0001C0730CA", "<missing>"},
          {"0O0001C0752BA", "<missing>"},
          {"0O0001C0753CA", "<missing>"},
          {"0O0001C0753BA", "5"}}},
        {"a value of row 382 brings its total, which brings row 414's and 415's",
         {"0B0001C0382BA=1000"},
         {{"0B0001C0382DA", "0"}, {"0C0001C0414DA", "0"}, {"0C0001C0415DA", "0"}, {"0C0001C0412DA", "<missing>"}}},
        {"an existing total is kept",
         {"0E0001C0462CA=5", "0E0001C0462DA=-5"},
         {{"0E0001C0462DA", "-5"}}},
        {"reason characters spread, blanks kept, an old sixth removed",
         {"0D0001C0457AA=AB  C", "0D0001C006A=Z", "0D0001C0441AA=1"},
         {{"0D0001C001A", "A"},
          {"0D0001C002A", "B"},
          {"0D0001C003A", " "},
          {"0D0001C004A", " "},
          {"0D0001C005A", "C"},
          {"0D0001C006A", "<missing>"}}},
        {"a page instance of header fields only goes, one with content stays",
         {"0K0002B001A=1", "0K0002B008A=x", "0K0002B009A=x", "0K0002B010A=x", "0K0002B011A=x", "0K0003B001A=1",
          "0K0003C0641CA=7"},
         {{"0K0002B001A", "<missing>"}, {"0K0002B011A", "<missing>"}, {"0K0003B001A", "1"}}},
        {"page instances are told apart ignoring case, letters outside ASCII too",
         {"0k0004B001A=1", "0K0004C0641CA=7", "0\u01500004B001A=1", "0\u01510004C0641CA=7", "0\u01500005B001A=1"},
         {{"0k0004B001A", "1"},
          {"0\u01500004B001A", "1"},
          {"0\u01510004C0641CA", "7"},
          {"0\u01500005B001A", "<missing>"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TStringList s;
        for (const char* l : c.lines) s.Add(QString::fromUtf8(l));
        Form_A0708::CleanUpPersonSheet(s);
        for (const auto& [name, v] : c.expect) EXPECT_EQ(value(s, name), QString::fromUtf8(v)) << name;
        TStringList sorted = s;
        sorted.Sort();
        EXPECT_TRUE(sorted.Equals(s)) << "the clean-up leaves the sheet sorted";
    }
}

TEST(Form0708Finish, PageHeadersAndCounts)
{
    TStringList s = sheetOf({
        "0A0001C001A=11111111",  "0A0001C002A=8000000000", "0A0001C003A=Kis Kft",  "0A0001C004A=8111111111",
        "0A0001C011A=Nagy Éva",  "0A0001C030A=9",          "0F0001C0501CA=1",      "0F0003C0502CA=2",
        "0F0003B007A=régi",      "0B0001C0381DA=5",        "0D0001C002A=R",        "0Q0001C0810AA=3",
    });
    Form_A0708::SetPageHeaders(s);
    // F has instances 0001 and 0003: two pages.
    EXPECT_EQ(value(s, "0A0001C024A"), "2");
    EXPECT_EQ(value(s, "0A0001C020A"), "1");
    EXPECT_EQ(value(s, "0A0001C023A"), "<missing>") << "no E page";
    EXPECT_EQ(value(s, "0A0001C035A"), "1");
    EXPECT_EQ(value(s, "0A0001C030A"), "<missing>") << "old counts are removed";
    // F to P get B002A..B007A, an empty identification removes the field.
    for (const char* page : {"0F0001", "0F0003"}) {
        const QString p = QString::fromLatin1(page);
        EXPECT_EQ(s.Values(p + "B002A"), "Kis Kft");
        EXPECT_EQ(s.Values(p + "B003A"), "11111111");
        EXPECT_EQ(s.Values(p + "B004A"), "8000000000");
        EXPECT_EQ(s.Values(p + "B005A"), "8111111111");
        EXPECT_EQ(s.IndexOfName(p + "B006A"), -1) << "no person tax number";
        EXPECT_EQ(s.Values(p + "B007A"), "Nagy Éva");
    }
    // B to E and Q get B001A..B006A.
    EXPECT_EQ(value(s, "0B0001B001A"), "Kis Kft");
    EXPECT_EQ(value(s, "0B0001B006A"), "Nagy Éva");
    EXPECT_EQ(value(s, "0Q0001B006A"), "Nagy Éva");
    // The reason character of row group C is not an old identification.
    EXPECT_EQ(value(s, "0D0001C002A"), "R");

    TStringList again = s;
    Form_A0708::SetPageHeaders(again);
    EXPECT_TRUE(again.Equals(s));
}

TEST(Form0708Finish, CleanUpThenHeadersTwiceEqualsOnce)
{
    const TStringList source = sheetOf({
        "0A0001C001A=11111111", "0A0001C003A=Kis Kft", "0A0001C613A=262", "0A0001C011A=Kovács Ádám",
        "0F0002C0510CA=900",    "0F0002C0510BA=1",     "0B0001C0382BA=10", "0D0001C0457AA=XY",
        "0K0002B011A=07",       "0K0002B008A=x",       "0M0001D0698CA=50", "0M0001D0698BA=2",
    });
    TStringList once = source;
    Form_A0708::CleanUpPersonSheet(once);
    Form_A0708::SetPageHeaders(once);
    TStringList twice = once;
    Form_A0708::CleanUpPersonSheet(twice);
    Form_A0708::SetPageHeaders(twice);
    EXPECT_TRUE(twice.Equals(once)) << twice.Text().toStdString() << "\n----\n" << once.Text().toStdString();
    EXPECT_EQ(value(once, "0F0002C0510BA"), "262");
    EXPECT_EQ(value(once, "0M0001D0698BA"), "262");
    EXPECT_EQ(value(once, "0K0002B011A"), "<missing>") << "K 0002 carried only header fields";
    EXPECT_EQ(value(once, "0A0001C029A"), "<missing>");
}

// The converter finishes a person on its working list, whose lines are in
// the order they were written and sorted only when they go into the
// document; the editors finish a sheet. Both give the same lines: pages
// written out of order, a page of header fields only, instance "0000",
// identifications and page counts to replace.
TEST(Form0708Finish, WorkingListGivesTheSheetsLines)
{
    const struct
    {
        const char* what;
        std::vector<const char*> lines;
        std::vector<std::pair<const char*, const char*>> expect; // name, value or "<missing>"
    } cases[] = {
        {"pages written out of order are counted once each",
         {"0A0001C003A=Kis Kft", "0A0001C011A=Nagy Éva", "0A0001C016A=20070301", "0F0003C0502CA=2",
          "0F0001C0501CA=1", "0F0003C0503CA=3", "0G0002C0551AA=x", "0F0002B001A=2", "0G0001C0551AA=y",
          "0F0001B001A=1"},
         {{"0A0001C024A", "2"}, {"0A0001C025A", "2"}, {"0F0002B001A", "<missing>"}, {"0F0003B002A", "Kis Kft"},
          {"0G0002B007A", "Nagy Éva"}}},
        {"instance 0000 is no page; old identifications and counts are replaced",
         {"0A0001C003A=Kis Kft", "0A0001C030A=9", "0K0000C0641CA=7", "0K0001C0641CA=8", "0K0001B003A=régi",
          "0B0001B001A=1", "0B0001C0381DA=5", "0Q0001C0810AA=3"},
         {{"0A0001C030A", "<missing>"}, {"0A0001C029A", "1"}, {"0K0001B002A", "Kis Kft"},
          {"0K0001B003A", "<missing>"}, {"0K0000B002A", "<missing>"}, {"0B0001B001A", "Kis Kft"},
          {"0A0001C020A", "1"}, {"0A0001C035A", "1"}}},
        {"fund codes, totals, reasons and a page of header fields only",
         {"0M0001D0698BA=2", "0A0001C613A=262", "0F0002C0510BA=1", "0F0002C0510CA=900", "0F0001C0511BA=1",
          "0M0001D0698CA=50", "0K0002B011A=07", "0K0002B008A=x", "0D0001C0457AA=XY", "0B0001C0382BA=10",
          "0D0001C003A=Z", "0N0001C0730BA=1", "0A0001C001A=11111111"},
         {{"0F0002C0510BA", "262"}, {"0M0001D0698BA", "262"}, {"0F0001C0511BA", "<missing>"},
          {"0K0002B011A", "<missing>"}, {"0D0001C001A", "X"}, {"0D0001C003A", "<missing>"},
          {"0B0001C0382DA", "0"}, {"0C0001C0415DA", "0"}, {"0N0001C0730BA", "<missing>"},
          {"0A0001C029A", "<missing>"}}},
        // Blanks of every kind count as nothing; a value that only begins
        // with "0" is an amount.
        {"blank amounts, reasons and sources",
         {"0A0001C613A=007", "0F0001C0510BA=1", "0F0001C0510CA= 0\t", "0F0001C0510AA=\u00A0",
          "0F0001C0511BA=1", "0F0001C0511CA=05", "0F0001C0512BA=1", "0F0001C0512CA=\u2003",
          "0B0001C0383BA= \t", "0B0001C0386CA=\u00A0", "0E0001C0462BA=x", "0E0001C0463CA=\u00A0 0"},
         {{"0F0001C0510BA", "<missing>"}, {"0F0001C0511BA", "007"}, {"0F0001C0512BA", "<missing>"},
          {"0B0001C0383DA", "<missing>"}, {"0B0001C0386DA", "<missing>"}, {"0E0001C0462DA", "0"},
          {"0E0001C0463DA", "0"}, {"0C0001C0414DA", "<missing>"}}},
        {"fund code fields that hold the fund code, a part of it or more",
         {"0A0001C613A=262", "0F0002C0510BA=262", "0F0002C0510CA=900", "0F0002C0511BA=26", "0F0002C0511CA=5",
          "0F0002C0512BA=2620", "0F0002C0512CA=1", "0H0001C0575BA=262", "0H0001C0575AA=R"},
         {{"0F0002C0510BA", "262"}, {"0F0002C0511BA", "262"}, {"0F0002C0512BA", "262"}, {"0H0001C0575BA", "262"}}},
        {"a fund code of blanks is no fund",
         {"0A0001C613A=\u00A0 ", "0F0001C0510BA=1", "0F0001C0510CA=500"},
         {{"0F0001C0510BA", "<missing>"}, {"0F0001C0510CA", "500"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TStringList sheet;
        for (const char* l : c.lines) sheet.Add(QString::fromUtf8(l));
        const TStringList result(SameOnSheetAndWorkingList(
            sheet,
            [](TStringList& s) {
                Form_A0708::CleanUpPersonSheet(s);
                Form_A0708::SetPageHeaders(s);
            },
            [](TFieldList& list) { Form_A0708::FinishPersonSheet(list); }, [](TStringList& s) { s.Sort(); }));
        for (const auto& [name, v] : c.expect) EXPECT_EQ(value(result, name), QString::fromUtf8(v)) << name;
    }
}

// FinishPersonSheet counts the pages in the clean-up's last walk when no line
// goes after it and no old identification or page count stands; otherwise it
// walks the lines again. Either way it gives what the clean-up and then the
// page headers give, on a sheet and on the working list. (Sheet A's page
// needs a field of content to stay.)
TEST(Form0708Finish, FinishGivesCleanUpThenHeaders)
{
    const struct
    {
        const char* what;
        bool capitals; // codes as the converter writes them: the working list too
        std::vector<const char*> lines;
        std::vector<std::pair<const char*, const char*>> expect; // name, value or "<missing>"
    } cases[] = {
        {"nothing to replace, every page with content",
         true,
         {"0A0001C003A=Kis Kft", "0A0001C016A=20070301", "0A0001C011A=Nagy Éva", "0F0002C0502CA=2",
          "0F0001C0501CA=1", "0K0001B001A=1", "0K0001C0641CA=8", "0B0001C0381DA=5"},
         {{"0A0001C024A", "2"}, {"0A0001C029A", "1"}, {"0A0001C020A", "1"}, {"0F0002B002A", "Kis Kft"},
          {"0K0001B007A", "Nagy Éva"}, {"0B0001B006A", "Nagy Éva"}}},
        {"an old page count is rewritten, one of a sheet without pages goes",
         true,
         {"0A0001C016A=20070301", "0A0001C024A=7", "0A0001C033A=5", "0F0001C0501CA=1"},
         {{"0A0001C024A", "1"}, {"0A0001C033A", "<missing>"}}},
        {"an old identification goes, its page counted once",
         true,
         {"0A0001C003A=Kis Kft", "0A0001C016A=20070301", "0F0003B007A=régi", "0F0003C0502CA=2"},
         {{"0F0003B007A", "<missing>"}, {"0F0003B002A", "Kis Kft"}, {"0A0001C024A", "1"}}},
        {"a page of header fields only goes and is not counted",
         true,
         {"0A0001C003A=Kis Kft", "0A0001C016A=20070301", "0K0002B001A=2", "0K0002B008A=x", "0K0001C0641CA=8"},
         {{"0K0002B001A", "<missing>"}, {"0K0002B002A", "<missing>"}, {"0A0001C029A", "1"},
          {"0K0001B002A", "Kis Kft"}}},
        {"a page left with header fields only once a field that never stands went",
         true,
         {"0A0001C003A=Kis Kft", "0A0001C016A=20070301", "0N0001B001A=1", "0N0001C0730BA=1"},
         {{"0N0001B001A", "<missing>"}, {"0N0001B002A", "<missing>"}, {"0A0001C032A", "<missing>"}}},
        {"totals made 0 where a source holds something, blank or 0 as it stands, in chains",
         true,
         {"0A0001C016A=20070301", "0B0001C0383BA= ", "0C0001C0412CA=5", "0E0001C0462DA=-5", "0E0001C0463CA=0",
          "0B0001C0381DA=3"},
         {{"0B0001C0383DA", "<missing>"}, {"0C0001C0412DA", "0"}, {"0C0001C0414DA", "0"}, {"0C0001C0415DA", "0"},
          {"0E0001C0462DA", "-5"}, {"0E0001C0463DA", "0"}, {"0C0001C0413DA", "<missing>"}}},
        {"no source of a total holds anything",
         true,
         {"0A0001C016A=20070301", "0B0001C0382BA= ", "0C0001C0413AA= ", "0E0001C0462CA=7"},
         {{"0B0001C0382DA", "<missing>"}, {"0C0001C0414DA", "<missing>"}, {"0C0001C0415DA", "<missing>"},
          {"0E0001C0462DA", "0"}}},
        {"a total made 0 opens a page of its own; reasons spread where none stood",
         true,
         {"0A0001C003A=Kis Kft", "0A0001C016A=20070301", "0B0001C0382BA=10", "0D0001C0457AA=XY"},
         {{"0C0001C0415DA", "0"}, {"0C0001B001A", "Kis Kft"}, {"0A0001C021A", "1"}, {"0D0001C001A", "X"},
          {"0D0001C002A", "Y"}, {"0D0001B001A", "Kis Kft"}, {"0A0001C022A", "1"}}},
        {"a page to drop beside totals and reasons written by the clean-up",
         true,
         {"0A0001C003A=Kis Kft", "0A0001C016A=20070301", "0K0002B001A=2", "0B0001C0382BA=10",
          "0D0001C0457AA=A", "0K0001C0641CA=8"},
         {{"0K0002B001A", "<missing>"}, {"0K0002B002A", "<missing>"}, {"0A0001C029A", "1"},
          {"0C0001C0414DA", "0"}, {"0D0001C001A", "A"}, {"0D0001C002A", "<missing>"}}},
        {"a reason field standing before the clean-up goes or is rewritten",
         true,
         {"0A0001C003A=Kis Kft", "0A0001C016A=20070301", "0D0001C003A=Z", "0D0001C001A=Q", "0D0001C0457AA=B",
          "0E0001C0462BA=4"},
         {{"0D0001C001A", "B"}, {"0D0001C003A", "<missing>"}, {"0E0001C0462DA", "0"}, {"0A0001C023A", "1"}}},
        {"an old page count and identification in small letters",
         false,
         {"0A0001C003A=Kis Kft", "0A0001C016A=20070301", "0a0001c033a=5", "0f0001b002a=régi", "0F0001C0501CA=1"},
         {{"0A0001C033A", "<missing>"}, {"0F0001B002A", "Kis Kft"}, {"0A0001C024A", "1"}}},
    };
    const auto stepwise = [](TStringList& s) {
        Form_A0708::CleanUpPersonSheet(s);
        Form_A0708::SetPageHeaders(s);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TStringList sheet;
        for (const char* l : c.lines) sheet.Add(QString::fromUtf8(l));
        TStringList expected = sheet;
        stepwise(expected);
        TStringList finished = sheet;
        Form_A0708::FinishPersonSheet(finished);
        EXPECT_EQ(finished.ToQStringList(), expected.ToQStringList());
        for (const auto& [name, v] : c.expect) EXPECT_EQ(value(finished, name), QString::fromUtf8(v)) << name;
        if (c.capitals)
            SameOnSheetAndWorkingList(
                sheet, stepwise, [](TFieldList& list) { Form_A0708::FinishPersonSheet(list); },
                [](TStringList& s) { s.Sort(); });
    }
}

TEST(Form0708Finish, ComputedFields)
{
    const TStringList s = sheetOf({
        "0Q0001C0810AA=100",  "0Q0001C0811AA=150",  "0B0002C0382BA=1000", "0B0002C0382CA=300",
        "0B0001C0381DA=10",   "0B0001C0384DA=20",   "0B0001C0408DA=5",     "0C0001C0412DA=7",
        "0C0001C0413AA=11",   "0B0001C0389BA=1",    "0B0001C0407BA=2",     "0C0001C0425EA=3",
        "0C0001C0439EA=4",    "0O0003C0750CA=1",    "0O0003C0752CA=2",     "0A0001C613A=263",
        "0F0002C0510AA=1",    "0F0002C0511CA=0",    "0N0001C0729CA=2147483647", "0N0001C0728CA=2147483647",
    });
    const struct
    {
        const char* code;
        qint64 value;
        bool hasValue;
    } cases[] = {
        {"0Q0001C0812BA", 0, false},
        {"0Q0001C0813BA", 50, false},
        {"0B0002C0382DA", 700, true},
        {"0B0001C0382DA", 0, false},
        {"0B0003C0408DA", 0, false},
        {"0B0001C0408DA", 3, false},
        {"0C0001C0414DA", 10 + 20 + 5 + 7, true},
        {"0C0001C0415DA", 10 + 20 + 11, true},
        {"0C0001C0440EA", 7, false},
        {"0O0003C0749CA", 3, false},
        {"0F0002C0510BA", 263, false}, // reason in column A
        {"0F0002C0511BA", 0, false},   // no amount
        // Totals are not wrapped at 32 bits.
        {"0N0001C0726CA", 4294967294LL, false},
        {"0X0001C0001AA", 0, false},
    };
    // A converter answers the amounts it wrote: by the code, or by the row
    // and column beside the total without the code made.
    struct TByCode : Form_A0708::TFieldAmounts
    {
        const TStringList& sheet;
        explicit TByCode(const TStringList& s) : sheet(s) {}
        qint64 Amount(QStringView code) const override { return ValueToInt(sheet.Values(code.toString())); }
    };
    struct TByRow : TByCode
    {
        using TByCode::TByCode;
        mutable int beside = 0;
        qint64 AmountBeside(QStringView code, int row, QChar column) const override
        {
            ++beside;
            return Amount(code.left(7).toString() + QStringLiteral("%1").arg(row, 4, 10, QLatin1Char('0')) + column +
                          QLatin1Char('A'));
        }
    };
    const TByCode byCode(s);
    const TByRow byRow(s);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        bool has = !c.hasValue;
        EXPECT_EQ(Form_A0708::ComputeTotalField(s, QString::fromLatin1(c.code), has), c.value);
        EXPECT_EQ(has, c.hasValue);
        // A code typed in small letters and between blanks is the same code.
        has = !c.hasValue;
        const QString loose = QStringLiteral(" %1\t").arg(QString::fromLatin1(c.code).toLower());
        EXPECT_EQ(Form_A0708::ComputeTotalField(s, loose, has), c.value);
        EXPECT_EQ(has, c.hasValue);
        for (const TByCode* amounts : {&byCode, static_cast<const TByCode*>(&byRow)}) {
            has = !c.hasValue;
            EXPECT_EQ(Form_A0708::ComputeTotalFieldOf(*amounts, QString::fromLatin1(c.code), has), c.value);
            EXPECT_EQ(has, c.hasValue);
        }
    }
    EXPECT_GT(byRow.beside, 0) << "the totals read the rows beside them by row and column";
}

// The other totals, each of its kind, and codes that only look like one: a
// character past ASCII whose low byte is a code's letter, a code cut short.
TEST(Form0708Finish, ComputedFieldsOfEveryKind)
{
    const TStringList s = sheetOf({
        "0C0001C0416BA=3", "0C0001C0417BA=4", "0C0001C0421AA=1", "0C0001C0422AA=2", "0C0001C0423AA=3",
        "0C0001C0421BA=5", "0K0001C0646CA=1", "0K0001C0647CA=2", "0K0001C0648CA=4", "0L0001C0663CA=8",
        "0L0001C0665CA=1", "0N0001C0723CA=2", "0N0001C0724CA=3", "0O0002C0756CA=6", "0O0002C0757CA=1",
        "0E0001C0463BA=9", "0E0001C0463CA=4", "0A0001C613A=270", "0M0001D0699CA=5", "0H0001C0575AA=1",
        "0H0001C0576AA=1", "0B0002C0382BA=1000", "0B0001C0383DA=6", "0B0001C0410DA=-6",
    });
    // Sheet "B" but for its high byte, with a source line of its own.
    const QString notB = QStringLiteral("0") + QChar(0x0100 + 'B') + QStringLiteral("0002C0382DA");
    TStringList withNotB = s;
    withNotB.Add(notB.left(11) + QStringLiteral("BA=5"));
    const struct
    {
        QString code;
        qint64 value;
        bool hasValue;
    } cases[] = {
        {"0C0001C0418BA", 3 + 4, false},
        {"0C0001C0424AA", 1 + 2 + 3, false},
        {"0C0001C0424BA", 5, false},
        {"0K0001C0645CA", 1 + 2 + 4, false},
        {"0L0001C0662CA", 8 + 1, false},
        {"0N0001C0722CA", 2 + 3, false},
        {"0O0002C0755CA", 6 + 1, false},
        {"0E0001C0463DA", 9 - 4, true},
        {"0M0001D0699BA", 270, false}, // an amount
        {"0H0001C0575BA", 270, false}, // a reason
        {"0H0001C0576BA", 0, false},   // a reason, which does not count for this kind
        {"0B0002C0382DA", 1000, true},
        // Rows that cancel out still give the total a value.
        {"0C0001C0414DA", 0, true},
        {"0C0001C0415DA", 6, true},
        {notB, 0, false},
        {"0B0002C0382D", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code.toStdString());
        for (const QString& code : {c.code, c.code.toLower()}) {
            bool has = !c.hasValue;
            EXPECT_EQ(Form_A0708::ComputeTotalField(withNotB, code, has), c.value);
            EXPECT_EQ(has, c.hasValue);
        }
    }
}

TEST(Form0708Finish, RequiredZeroFieldAndFundFields)
{
    TStringList a = sheetOf({"0D0001C0112CA=1"});
    Form_A0708::AddRequiredZeroFields(a);
    EXPECT_EQ(a.Text(), "0C0001C0027CA=0\r\n0D0001C0112CA=1\r\n");
    TStringList b = sheetOf({"0C0001C0027CA=12"});
    Form_A0708::AddRequiredZeroFields(b);
    EXPECT_EQ(b.Text(), "0C0001C0027CA=12\r\n");

    EXPECT_EQ(Form_A0708::FundTotalField(261, 0), "0F0001C0168CA");
    EXPECT_EQ(Form_A0708::FundTotalField(270, 2), "0F0001C0197CA");
    EXPECT_EQ(Form_A0708::FundTotalField(271, 0), "0G0001C0198CA");
    EXPECT_EQ(Form_A0708::FundTotalField(280, 2), "0G0001C0227CA");
}

// A converter finishes person after person on one working list, which keeps
// what it learnt of each code from the first person on. Persons of other
// codes in turn (small sheet letters, a page instance of other characters
// beside pages of digits, codes of odd lengths, old identifications and
// counts, reasons standing) each give the sheet's lines, in either order of
// the persons.
TEST(Form0708Finish, WorkingListKeptFromPersonToPerson)
{
    const std::vector<std::vector<const char*>> persons = {
        {"0A0001C003A=Kis Kft", "0A0001C016A=20070301", "0A0001C011A=Nagy Éva", "0F0002C0502CA=2",
         "0F0001C0501CA=1", "0K0001C0641CA=8", "0B0001C0381DA=5", "0Q0001C0810AA=3"},
        {"0A0001C003A=Kis Kft", "0A0001C016A=20070301", "0k0002C0641CA=8", "0K0001C0641CA=4", "0f0001C0501CA=1",
         "0F0003C0502CA=2", "0k0002B001A=2"},
        {"0A0001C003A=Kis Kft", "0A0001C016A=20070301", "0F00A1C0501CA=1", "0F00A1B001A=3", "0F0001C0501CA=1",
         "0K00A2B001A=2", "0K00A2B008A=x", "0K0003C0641CA=8", "0G00a1C0551AA=y"},
        {"0A0001C003A=Kis Kft", "0A0001C016A=20070301", "0A0001C030A=9", "0K0001B003A=régi", "0K0002B001A=2",
         "0K0001C0641CA=8", "0D0001C003A=Z", "0D0001C0457AA=XY", "0B0001C0382BA=10", "0F0009B002A=old",
         "0F0009C0502CA=1"},
        {"0A0001C003A=Kis Kft", "0A0001C016A=20070301", "0A0001C613A=262", "0N0001C0730BA=1", "0n0001c0730ba=2",
         "0N0001C0730BAX=3", "0N0001C0730B=A=4", "0F0001C05=1", "0M0001D0698BA=2", "0M0001D0698CA=50",
         "0F0002C0510BA=1", "0F0002C0510AA=z", "0F0001C0511BA=1", "0N0001C0729BA=5"},
        {"0A0001C003A=Kis Kft", "0A0001C016A=20070301", "0N0001B001A=1", "0N0001C0730BA=1", "0F9999C0502CA=7",
         "0F0010C0502CA=6"},
    };
    for (const bool reversed : {false, true}) {
        TFieldList list;
        for (size_t k = 0; k < persons.size(); ++k) {
            const std::vector<const char*>& lines = persons[reversed ? persons.size() - 1 - k : k];
            SCOPED_TRACE(testing::Message() << "person " << (reversed ? persons.size() - 1 - k : k)
                                            << (reversed ? " (last first)" : ""));
            const auto [sheet, fromList] = finishedBothWays(lines, list);
            EXPECT_EQ(fromList.ToQStringList(), sheet.ToQStringList());
        }
    }
}

// The page headers take the person's identification values: on the working
// list from the clean-up's walk where it serves them, else looked up. Persons
// one after another on one list, with values that change, are missing, long,
// blank, beside a page that goes, a reason field or an old identification
// (both make the walk again), each give the sheet's lines, and every page's
// header holds the person's own value of each field.
TEST(Form0708Finish, PageHeadersTakeEachPersonsIdentification)
{
    // The identification fields in the order of a page's header fields.
    const char* const ids[6] = {"0A0001C003A", "0A0001C001A", "0A0001C002A",
                                "0A0001C004A", "0A0001C007A", "0A0001C011A"};
    const struct
    {
        const char* what;
        std::vector<const char*> lines;
    } persons[] = {
        {"all six, one longer than sixteen characters",
         {"0A0001C003A=Kis és Nagy Kereskedelmi Kft", "0A0001C001A=11111111", "0A0001C002A=Nagy",
          "0A0001C004A=Éva", "0A0001C007A=8000000001", "0A0001C011A=Nagy Éva Mária Teréz", "0A0001C016A=20070301",
          "0F0001C0501CA=1", "0B0001C0381DA=5", "0K0001C0641CA=8"}},
        {"the same fields, other values",
         {"0A0001C003A=Kis Kft", "0A0001C001A=22222222", "0A0001C002A=Kovács", "0A0001C004A=Anna",
          "0A0001C007A=8000000002", "0A0001C011A=Kovács Anna", "0A0001C016A=20070301", "0F0001C0501CA=1",
          "0B0001C0381DA=5", "0K0001C0641CA=8"}},
        {"some missing, one blank",
         {"0A0001C003A=Kis Kft", "0A0001C004A=   ", "0A0001C016A=20070301",
          "0F0002C0502CA=2", "0Q0001C0810AA=3"}},
        {"a page of header fields only goes",
         {"0A0001C003A=Harmadik Bt", "0A0001C001A=33333333", "0A0001C011A=Szabó Péter", "0A0001C016A=20070301",
          "0K0002B001A=2", "0K0002B008A=x", "0K0001C0641CA=8", "0F0001C0501CA=1"}},
        {"a reason field stands",
         {"0A0001C003A=Negyedik Zrt", "0A0001C002A=Tóth", "0A0001C016A=20070301", "0D0001C003A=Z",
          "0D0001C0457AA=XY", "0B0001C0382BA=10", "0F0001C0501CA=1"}},
        {"an old identification stands",
         {"0A0001C003A=Ötödik Kft", "0A0001C007A=8000000005", "0A0001C016A=20070301", "0F0003B007A=régi",
          "0F0003C0502CA=2", "0K0001C0641CA=8"}},
    };
    for (const bool reversed : {false, true}) {
        TFieldList list;
        const size_t count = std::size(persons);
        for (size_t n = 0; n < count; ++n) {
            const auto& person = persons[reversed ? count - 1 - n : n];
            SCOPED_TRACE(testing::Message() << person.what << (reversed ? " (last first)" : ""));
            TStringList given;
            for (const char* l : person.lines) given.Add(QString::fromUtf8(l));
            const auto [sheet, fromList] = finishedBothWays(person.lines, list);
            EXPECT_EQ(fromList.ToQStringList(), sheet.ToQStringList());
            // Every page of sheets B to Q that stays: its header fields hold
            // the person's values as given (none where the field is missing).
            QStringList pages;
            for (int i = 0; i < fromList.Count(); ++i) {
                const QString name = fromList.Names(i);
                const char16_t letter = name.size() == 13 ? name[1].unicode() : 0;
                if (letter < u'B' || letter > u'Q' || name[6] != QLatin1Char('C')) continue;
                const QString page = name.left(6);
                if (pages.contains(page)) continue;
                pages.append(page);
                const int first = letter <= u'E' || letter == u'Q' ? 1 : 2;
                for (int k = 0; k < 6; ++k) {
                    const QString header = page + QStringLiteral("B00%1A").arg(first + k);
                    const int at = given.IndexOfName(QString::fromUtf8(ids[k]));
                    const bool exact = at >= 0 && given.Names(at) == QString::fromUtf8(ids[k]);
                    const QString expected = exact ? given.ValueFromIndex(at) : QStringLiteral("<missing>");
                    EXPECT_EQ(value(fromList, header.toUtf8().constData()), expected) << header.toStdString();
                }
            }
            EXPECT_GE(pages.size(), 2);
        }
    }
}

// The person record's fund code slot (a length byte and three characters):
// trimmed, control characters read as blanks, three digits at least by
// leading zeros, empty staying empty; the same as the slot's text trimmed and
// justified.
TEST(Form0708Konvert, FundCodeOfTheSlot)
{
    const struct
    {
        QByteArray slot;
        const char* expect;
    } cases[] = {
        {QByteArray("\x03" "262", 4), "262"}, {QByteArray("\x01" "7\0\0", 4), "007"},
        {QByteArray("\x02" " 7\0", 4), "007"}, {QByteArray("\x03" "12 ", 4), "012"},
        {QByteArray("\x00" "999", 4), ""},     {QByteArray("\x03" "   ", 4), ""},
        {QByteArray("\x03" "\x01" "5\x02", 4), "005"}, {QByteArray("\x09" "4567", 5), "456"},
    };
    for (const auto& c : cases) {
        QByteArray bytes(300, '\0');
        bytes.replace(191, c.slot.size(), c.slot);
        const TExportRecord person(bytes);
        SCOPED_TRACE(c.expect);
        const QString fund = TA0708_Konvert::FundCode(person);
        EXPECT_EQ(fund, QString::fromUtf8(c.expect));
        const QString trimmed = TrimExportText(person.Text(191, 4));
        EXPECT_EQ(fund, trimmed.isEmpty() ? trimmed : trimmed.rightJustified(3, QLatin1Char('0')));
    }
}

// The B, C and D filler computes the page's totals from the amounts it has
// just written, and reads the rows it has not written from the list unless
// it is the person's first record. Either way every total equals the one
// worked out over the lines that stand.
TEST(Form0708Finish, FillerTotalsAreThoseOfTheLines)
{
    const char* const totals[] = {
        "0B0001C0382DA", "0B0001C0383DA", "0B0001C0386DA", "0B0001C0388DA", "0B0001C0408DA",
        "0B0001C0410DA", "0C0001C0414DA", "0C0001C0415DA", "0C0001D0418BA", "0C0001E0424AA",
        "0C0001E0424BA", "0C0001F0440BA", "0C0001F0440CA", "0C0001F0440DA", "0C0001F0440EA",
    };
    // The kth amount of the record (at offset 7 + 4k) is first + step * k on
    // every kth cell of `every` (none for 0), its sign turning from cell to
    // cell when alternate.
    const struct
    {
        const char* name;
        qint32 first, step;
        int every;
        bool alternate;
    } cases[] = {
        {"no amounts", 0, 0, 0, false},
        {"every cell", 1000, 4, 1, false},
        {"negative and positive", 3, 7919, 1, true},
        {"every third cell", 7, 12, 3, false},
        {"cells that cancel out", 50, 0, 1, true},
        {"amounts at the 32-bit limit", std::numeric_limits<qint32>::max(), 0, 1, true},
    };
    // Lines of rows the record has no amount for, on the pages it writes:
    // an earlier record's, which only a later record's totals read.
    const std::pair<const char*, const char*> earlier[] = {
        {"0B0001C0397BA", "5"}, {"0B0001C0411DA", "-9"}, {"0C0001F0426EA", "12"}, {"0C0001F0438BA", "7"},
    };
    int written = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray bytes(546, '\0');
        for (int k = 0; c.every != 0 && 7 + 4 * k <= 503; k += c.every) {
            const qint32 amount = (c.alternate && k % 2 ? -1 : 1) * (c.first + c.step * k);
            platform::putLE(bytes.data() + 7 + 4 * k, quint32(amount), 4);
        }
        const TExportRecord record(bytes);
        for (const bool withEarlier : {false, true}) {
            SCOPED_TRACE(withEarlier ? "after an earlier record's lines" : "on an empty list");
            TStringList looked, summed;
            for (const bool first : {false, true}) {
                // The first record of a person finds no line of its pages.
                if (first && withEarlier) continue;
                TFieldList list;
                if (withEarlier)
                    for (const auto& [code, v] : earlier)
                        list.SetValues(QString::fromLatin1(code), QString::fromLatin1(v));
                TA0708_Konvert konvert;
                konvert.FillSheetsBCD(record, list, first);
                list.AssignTo(first ? summed : looked);
            }
            if (!withEarlier) {
                EXPECT_EQ(summed.ToQStringList(), looked.ToQStringList());
            }
            for (const char* total : totals) {
                SCOPED_TRACE(total);
                bool hasValue = false;
                const qint64 expected = Form_A0708::ComputeTotalField(looked, QString::fromLatin1(total), hasValue);
                EXPECT_EQ(looked.Values(QString::fromLatin1(total)).toLongLong(), expected);
                if (expected != 0) ++written;
            }
        }
    }
    EXPECT_GT(written, 0) << "the cases give the totals values";
}
