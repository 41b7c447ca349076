// The 06082 person-sheet routines on sheets built by hand: the rounded
// contributions, the computed fields, the clean-up and the page headers.

#include "platform/BinaryIO.h"
#include "returns/convert/SheetTools.h"
#include "returns/convert/k06082/Form_A06082.h"
#include "returns/tests/ConvertFixtures.h"
#include "returns/tests/WorkingListFixture.h"

#include <QStandardPaths>
#include <array>
#include <gtest/gtest.h>

using namespace returns;
using namespace returns::Form_A06082;

namespace
{

TStringList sheetOf(const QStringList& lines)
{
    TStringList sheet;
    for (const QString& l : lines)
        sheet.Add(l);
    return sheet;
}

QStringList linesOf(const TStringList& sheet)
{
    QStringList lines;
    for (int i = 0; i < sheet.Count(); ++i)
        lines << sheet.Strings(i);
    return lines;
}

// The identification fields of sheet A that the page headers take.
QStringList identityLines()
{
    return {"0A0001C001A=12345678-2-41", "0A0001C002A=8765432109", "0A0001C003A=Minta Kft", "0A0001C004A=8111111111",
            "0A0001C011A=Kiss Anna"};
}

struct TProductCase
{
    qint64 x;
    const char* rate;
    bool zeroBelowOne;
};

// The rate text of the table as the exact rate.
TRate rateOf(const char* text)
{
    return Rate(std::string_view(text));
}

TEST(Form06082Rounding, RoundedProductMatchesPythonDecimal)
{
    const std::vector<TProductCase> cases = {
        {3, "0.18", false},   {3, "0.18", true},           {5, "0.18", true},
        {9, "0.18", true},    {-3, "0.18", false},         {-9, "0.18", true},
        {25, "0.1", false},   {5, "0.1", false},           {15, "0.1", false},
        {-15, "0.1", false},  {1, "0.015", false},         {100, "0.015", false},
        {33, "0.015", false}, {2147483647, "0.29", false}, {-2147483647, "0.07", false},
        {0, "0.04", true},
    };
    // The K constants, whose products need more than four decimals, on
    // several bases, also ones whose product ends in exactly 5 at the fifth
    // decimal.
    std::vector<TProductCase> all = cases;
    for (const char* rate : {"0.99099099", "0.99099", "0.733333", "0.636363"})
        for (qint64 x :
             {1LL, 2LL, 5LL, 111LL, 1000LL, 12345LL, 99999LL, 100000LL, 1234567LL, -4321LL, 2147483647LL})
            all.push_back({x, rate, false});
    for (qint64 x : {1LL, 5LL, 15LL, 25LL, 35LL})
        all.push_back({x, "0.00001", false}); // 0.0000x: half to even

    QString script = QStringLiteral(
        "import sys\nfrom decimal import Decimal, ROUND_HALF_EVEN, ROUND_HALF_UP\n"
        "for line in sys.stdin:\n"
        "    x, rate, zero = line.split()\n"
        "    p = (Decimal(x) * Decimal(rate)).quantize(Decimal('0.0001'), rounding=ROUND_HALF_EVEN)\n"
        "    r = 0 if zero == '1' and abs(p) < 1 else int(p.quantize(Decimal(1), rounding=ROUND_HALF_UP))\n"
        "    print(r)\n");
    QString input;
    for (const TProductCase& c : all)
        input += QStringLiteral("%1 %2 %3\n")
                     .arg(c.x)
                     .arg(QString::fromLatin1(c.rate))
                     .arg(c.zeroBelowOne ? 1 : 0);
    ASSERT_FALSE(QStandardPaths::findExecutable("python3").isEmpty());
    QProcess python;
    python.start("python3", {"-c", script});
    ASSERT_TRUE(python.waitForStarted());
    python.write(input.toLatin1());
    python.closeWriteChannel();
    ASSERT_TRUE(python.waitForFinished(30000));
    const QStringList expected =
        QString::fromLatin1(python.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(expected.size(), static_cast<qsizetype>(all.size()))
        << python.readAllStandardError().toStdString();
    for (size_t i = 0; i < all.size(); ++i) {
        const TProductCase& c = all[i];
        EXPECT_EQ(RoundedProduct(c.x, rateOf(c.rate), c.zeroBelowOne),
                  expected[static_cast<qsizetype>(i)].toLongLong())
            << c.x << " x " << c.rate << (c.zeroBelowOne ? " zero below one" : "");
    }
    // The values the return's own rules name.
    EXPECT_EQ(RoundedProduct(3, Rate("0.18")), 1);       // E row 173
    EXPECT_EQ(RoundedProduct(3, Rate("0.18"), true), 0); // G row 237
    EXPECT_EQ(RoundedProduct(5, Rate("0.18"), true), 0);
    EXPECT_EQ(RoundedProduct(9, Rate("0.18"), true), 2);
}

TEST(Form06082Sheets, ComputesFieldsFromTheirComponents)
{
    const TStringList sheet = sheetOf({
        "0B0001C0082BA=500",  "0B0001C0082CA=120",  "0B0001C0083CA=7",  "0B0001C0091BA=10",
        "0B0001C0108BA=5",    "0B0001C0081DA=1",    "0B0001C0087DA=2",  "0B0001C0088DA=1000",
        "0B0001C0089DA=4",    "0B0001C0109DA=8",    "0C0001C0111DA=16", "0C0001C0114DA=32",
        "0C0001C0114BA=0",    "0C0001D0121BA=100",  "0C0001D0122BA=11", "0C0001E0125BA=1",
        "0C0001E0139BA=2",    "0C0001E0130DA=3",    "0C0001E0138EA=4",  "0C0001E0137CA=5",
        "0E0003C0183CA=1000", "0E0001C0183CA=7",    "0E0002C0172CA=3",  "0G0001C0236CA=3",
        "0I0002C0306CA=100",  "0I0002C0307CA=30",   "0I0002C0308CA=20", "0K0001C0363CA=1000",
        "0K0001C0364CA=990",  "0K0001C0358CA=1000", "0L0001C0395CA=25",
    });
    struct TCase
    {
        const char* code;
        qint64 value;
        bool hasValue;
    };
    const std::vector<TCase> cases = {
        {"0B0001C0082DA", 380, true},
        {"0B0002C0082DA", 380, true}, // sheets B and C read instance 1 whatever the code's instance
        {"0B0001C0083DA", -7, true},
        {"0B0001C0086DA", 0, false},
        {"0B0001C0109DA", 15, false},
        {"0C0001C0114DA", 0, false},
        {"0C0001C0116DA", 1 + 2 + 4 + 8 + 16 + 32, false}, // row 88 is no part of it
        {"0C0001C0117DA", 1 + 32, false},
        {"0C0001D0123BA", 111, false},
        {"0C0001E0140BA", 3, false},
        {"0C0001E0140CA", 5, false},
        {"0C0001E0140DA", 3, false},
        {"0C0001E0140EA", 4, false},
        {"0E0003C0184CA", 100, false}, // its own instance: 1000 x 0.1
        {"0E0001C0184CA", 1, false},
        {"0E0002C0173CA", 1, false}, // 0.54 rounds up here, not zero below one
        {"0G0001C0237CA", 1, false},
        {"0I0002C0309CA", 50, false},
        {"0K0001C0364CA", 991, false},
        {"0K0001C0365CA", 10, false},
        {"0K0001C0359CA", 350, false},
        {"0K0001C0358CA", 0, false}, // not computed
        {"0L0001C0396CA", 1, false},
        {"0A0001C0011A", 0, false},
        {"bad", 0, false},
        // Codes are taken in capitals: ASCII ones letter by letter, others as
        // QString's upper case has it (a dotless i is an I).
        {"0b0001c0082da", 380, true},
        {"0e0003c0184ca", 100, false},
        {"0\u01310002C0309CA", 50, false},
        {"0\u00df0001C0309CA", 0, false},
    };
    // The same through the sheet and through the converter's working list.
    TFieldList list;
    for (int i = 0; i < sheet.Count(); ++i) {
        const QString line = sheet.Strings(i);
        list.SetValues(line.section('=', 0, 0), line.section('=', 1));
    }
    for (const TCase& c : cases) {
        const QString code = QString::fromUtf8(c.code);
        bool hasValue = true;
        EXPECT_EQ(ComputeTotalField(sheet, code, hasValue), c.value) << c.code;
        EXPECT_EQ(hasValue, c.hasValue) << c.code;
        hasValue = true;
        EXPECT_EQ(ComputeTotalField(list, code, hasValue), c.value) << c.code;
        EXPECT_EQ(hasValue, c.hasValue) << c.code;
    }
}

TEST(Form06082Sheets, InstanceOneSumsByPartsAsByCode)
{
    // A filler asks for the sums of instance 1 by the field's parts: each
    // must be the sum ComputeTotalField finds by the code, whether its
    // components were told as written or are read from the list.
    TFieldList list;
    TInstanceOneSums sums(list);
    const struct
    {
        char sheet, group;
        int row;
        char column;
        qint64 value;
        bool told;
    } components[] = {
        {'B', 'C', 91, 'B', 10, true},  {'B', 'C', 108, 'B', 5, false}, {'B', 'C', 81, 'D', 1, true},
        {'B', 'C', 87, 'D', 2, false},  {'C', 'C', 111, 'D', 16, true}, {'C', 'C', 114, 'D', -32, false},
        {'B', 'C', 82, 'B', 500, true}, {'B', 'C', 82, 'C', 120, true}, {'C', 'D', 121, 'B', 100, true},
        {'C', 'D', 122, 'B', 11, false}, {'C', 'E', 125, 'B', 1, true}, {'C', 'E', 137, 'C', 5, false},
        {'C', 'E', 130, 'D', 3, true},  {'C', 'E', 138, 'E', 4, true},
    };
    for (const auto& c : components) {
        SetInt(list, CodeText(c.sheet, 1, c.group, c.row, c.column), c.value);
        if (c.told) sums.Written(c.sheet, c.group, c.row, c.column, c.value);
    }
    const struct
    {
        char sheet, group;
        int row;
        char column;
    } fields[] = {
        {'B', 'C', 109, 'D'}, {'C', 'C', 116, 'D'}, {'C', 'C', 117, 'D'}, {'C', 'D', 123, 'B'},
        {'C', 'E', 140, 'B'}, {'C', 'E', 140, 'C'}, {'C', 'E', 140, 'D'}, {'C', 'E', 140, 'E'},
        {'C', 'C', 123, 'B'}, // the group is no part of the key
        {'B', 'C', 82, 'D'},  // a difference, not a sum
        {'B', 'C', 81, 'D'},  // not computed
        {'c', 'C', 116, 'D'}, // a small letter: read as the code reads it
    };
    for (const auto& f : fields) {
        const TCodeText code = CodeText(f.sheet, 1, f.group, f.row, f.column);
        SCOPED_TRACE(code.ToString().toStdString());
        bool hasValue = false;
        const qint64 expected = ComputeTotalField(list, code.View(), hasValue);
        EXPECT_EQ(sums.Total(code.View()), expected);
        EXPECT_EQ(sums.Total(f.sheet, f.group, f.row, f.column), expected);
    }
    EXPECT_EQ(sums.Total('C', 'C', 116, 'D'), 1 + 2 + 16 - 32);
}

TEST(Form06082Sheets, SheetKFillerAndComputedFieldsWorkInOppositeDirections)
{
    // The filler takes row 359 from the base (7 % of 22 = 1.54), the computed
    // field from row 358 (35 % of 4, itself 20 % of 22 = 4.4): they differ by
    // one, as they always did.
    QByteArray bytes(160, '\0');
    bytes[0] = 1;
    bytes[1] = '1';
    bytes[30] = 22; // row 357
    TFieldList list;
    TA06082_Konvert::FillSheetK(TExportRecord(bytes), 1, list);
    EXPECT_EQ(list.Values("0K0001C0358CA"), "4");
    EXPECT_EQ(list.Values("0K0001C0359CA"), "2");
    bool hasValue = true;
    EXPECT_EQ(ComputeTotalField(list, "0K0001C0359CA", hasValue), 1);
    EXPECT_FALSE(hasValue);
}

TEST(Form06082Sheets, SheetEComputedRowsFollowTheirBaseRows)
{
    // Rows 184 to 192 of sheet E are the rounded products of the rows just
    // above them: whether the record gives the base amount or leaves it 0 to
    // what the list already holds, each must end as ComputeTotalField gives
    // it from the list.
    struct TCase
    {
        const char* name;
        std::array<qint32, 5> amounts; // rows 183, 185, 187, 189, 191
        QStringList before;            // lines on the list before the record
    };
    const std::vector<TCase> cases = {
        {"every base given", {1000, 333, 50, 70, -999}, {}},
        {"halves and amounts below one", {5, 10, 17, 33, 12}, {}},
        {"no base anywhere", {0, 0, 0, 0, 0}, {}},
        {"bases the record leaves 0 are read from the list",
         {0, 0, 40, 0, 0},
         {"0E0002C0183CA=900", "0E0002C0185CA=1000", "0E0002C0191CA=-77"}},
        {"a base the record gives replaces the list's", {0, 20, 0, 0, 0}, {"0E0002C0185CA=1000"}},
    };
    const int offsets[5] = {98, 114, 122, 130, 146};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray bytes(1522, '\0');
        bytes[0] = 1;
        bytes[1] = '1';
        for (int k = 0; k < 5; ++k)
            platform::putLE(bytes.data() + offsets[k], quint32(c.amounts[static_cast<size_t>(k)]), 4);
        TFieldList list;
        for (const QString& line : c.before)
            list.SetValues(line.section('=', 0, 0), line.section('=', 1));
        int fPage = 1;
        TA06082_Konvert::FillSheetsEF(TExportRecord(bytes), 2, list, fPage);
        for (int row = 184; row <= 192; row += 2) {
            const QString code = CodeOf('E', 2, 'C', row, 'C');
            bool hasValue = false;
            const qint64 expected = ComputeTotalField(list, code, hasValue);
            EXPECT_EQ(list.Values(code), expected == 0 ? QString() : QString::number(expected)) << code.toStdString();
        }
    }
    // The products themselves, for the first case: 10 %, 15 %, 3 %, 1.5 % and 4 %.
    QByteArray bytes(1522, '\0');
    bytes[0] = 1;
    bytes[1] = '1';
    for (int k = 0; k < 5; ++k)
        platform::putLE(bytes.data() + offsets[k], quint32(cases[0].amounts[static_cast<size_t>(k)]), 4);
    TFieldList list;
    int fPage = 1;
    TA06082_Konvert::FillSheetsEF(TExportRecord(bytes), 1, list, fPage);
    EXPECT_EQ(list.Values(QStringLiteral("0E0001C0184CA")), "100");
    EXPECT_EQ(list.Values(QStringLiteral("0E0001C0186CA")), "50");
    EXPECT_EQ(list.Values(QStringLiteral("0E0001C0188CA")), "2");
    EXPECT_EQ(list.Values(QStringLiteral("0E0001C0190CA")), "1");
    EXPECT_EQ(list.Values(QStringLiteral("0E0001C0192CA")), "-40");
}

// The clean-up of a sheet, checked against the converter's two parts of it:
// the fields' steps on a working list holding the same lines, then the bare
// pages dropped from the sheet made of it.
QStringList cleanedUp(const TStringList& sheet)
{
    return SameOnSheetAndWorkingList(
        sheet, [](TStringList& s) { CleanUpPersonSheet(s); },
        [](TFieldList& list) { CleanUpPersonFields(list); }, [](TStringList& s) { DropHeaderOnlyPages(s); });
}

TEST(Form06082Sheets, CleanUpRemovesZeroTotalsAddsDifferencesAndSpreadsTheReason)
{
    TStringList sheet = sheetOf({
        "0A0001C011A=Kiss Anna", "0B0001C0082BA=500",      "0B0001C0083CA=0",    "0B0001C0086CA=3",
        "0B0001C0086DA=3",       "0B0001C0109DA=0",        "0C0001D0124BA=0",    "0C0001D0123BA=00",
        "0I0002C0306CA=0",       "0K0003D0383CA=0",        "0K0003D0384CA=0",    "0D0001C001A=Z",
        "0D0001C004A=Y",         "0D0001C0157AA=ABCDEFGH", "0F0002B001A=2",      "0F0002B008A=20",
        "0F0002B009A=01",        "0F0001B001A=1",          "0F0001C0201AA=1111", "0E0001B001A=1",
    });
    const QStringList lines = cleanedUp(sheet);
    for (const char* present :
         {"0B0001C0082DA=0", "0B0001C0086DA=3", "0C0001D0123BA=00", "0K0003D0384CA=0", "0D0001C001A=A",
          "0D0001C006A=F", "0F0001C0201AA=1111", "0F0001B001A=1", "0A0001C011A=Kiss Anna"})
        EXPECT_TRUE(lines.contains(present)) << present << "\n" << lines.join('\n').toStdString();
    for (const char* gone : {"0B0001C0109DA", "0C0001D0124BA", "0I0002C0306CA", "0K0003D0383CA",
                             "0D0001C004A=Y", "0D0001C007A", "0F0002", "0E0001B001A", "0B0001C0083DA"})
        EXPECT_FALSE(lines.join('\n').contains(gone)) << gone << "\n" << lines.join('\n').toStdString();
    EXPECT_TRUE(std::is_sorted(lines.begin(), lines.end()));

    EXPECT_EQ(cleanedUp(sheetOf({"0D0001C0157AA=AB"})),
              QStringList({"0D0001C001A=A", "0D0001C002A=B", "0D0001C0157AA=AB"}));
}

TEST(Form06082Sheets, PageHeadersCountInstancesAndKeepSheetDReasonCharacters)
{
    TStringList sheet = sheetOf({
        "0A0001C001A=12345678-2-41",
        "0A0001C002A=8765432109",
        "0A0001C003A=Minta Kft",
        "0A0001C004A=8111111111",
        "0A0001C007A=",
        "0A0001C011A=Kiss Anna",
        "0A0001C025A=9",
        "0E0001B001A=1",
        "0E0001C0172CA=5",
        "0E0002B001A=2",
        "0E0002C0172CA=6",
        "0E0002B003A=old",
        "0D0001C001A=A",
        "0D0001C002A=B",
        "0D0001C0157AA=AB",
        "0B0001B001A=1",
        "0F0003B001A=3",
    });
    SetPageHeaders(sheet);
    const QStringList lines = linesOf(sheet);
    for (const char* present :
         {"0A0001C023A=2", "0A0001C022A=1", "0E0001B002A=Minta Kft", "0E0001B003A=12345678-2-41",
          "0E0001B004A=8765432109", "0E0001B005A=8111111111", "0E0001B007A=Kiss Anna",
          "0E0002B003A=12345678-2-41", "0D0001B001A=Minta Kft", "0D0001B004A=8111111111",
          "0D0001B006A=Kiss Anna", "0D0001C001A=A", "0D0001C002A=B", "0E0001B001A=1"})
        EXPECT_TRUE(lines.contains(present)) << present << "\n" << lines.join('\n').toStdString();
    // Sheet B holds only its instance number, F only its header 001: neither
    // is counted; an empty person tax number writes no header; old page
    // counts go.
    for (const char* absent :
         {"0A0001C025A", "0A0001C020A", "0A0001C024A", "0E0001B006A", "0E0002B003A=old", "0B0001B002A"})
        EXPECT_FALSE(lines.join('\n').contains(absent)) << absent << "\n" << lines.join('\n').toStdString();
}

TEST(Form06082Sheets, FinishOnTheWorkingListGivesTheSheetsLines)
{
    // The converter finishes a person on its working list, whose lines come
    // in the order the fillers wrote them: the document must get the lines
    // that the bare pages dropped and the page headers give on the sheet.
    // Each case: the lines, and lines the result must hold.
    struct TCase
    {
        const char* name;
        QStringList lines;
        QStringList present;
    };
    const QStringList identity = identityLines();
    const std::vector<TCase> cases = {
        {"instances out of order, each counted once",
         identity + QStringList{"0E0003C0172CA=1", "0E0001C0172CA=2", "0E0002B001A=2", "0E0002C0173CA=3",
                                "0E0001C0173CA=4", "0G0002C0236CA=5", "0G0001C0236CA=6"},
         {"0A0001C023A=3", "0A0001C025A=2", "0E0003B002A=Minta Kft", "0E0002B007A=Kiss Anna",
          "0G0002B003A=12345678-2-41"}},
        {"a page of headers only goes though its lines are apart",
         identity + QStringList{"0F0002B001A=2", "0E0001C0172CA=5", "0F0002B008A=20", "0F0001C0201AA=1",
                                "0F0002B009A=01", "0H0001B002A=x"},
         {"0A0001C024A=1", "0F0001B002A=Minta Kft", "0A0001C023A=1"}},
        {"old page counts and headers go, sheet D keeps its reason characters",
         identity + QStringList{"0A0001C020A=7", "0A0001C030A=1", "0G0001B004A=old", "0G0001C0236CA=9",
                                "0D0001C002A=B", "0D0001B003A=old", "0D0001C0157AA=AB"},
         {"0G0001B004A=8765432109", "0D0001C002A=B", "0D0001B003A=8765432109", "0A0001C025A=1", "0A0001C022A=1"}},
        {"missing identification removes the header",
         {"0A0001C003A=Minta Kft", "0A0001C011A=Kiss Anna", "0B0001B001A=x", "0B0001C0082BA=5", "0B0001B005A=y"},
         {"0B0001B001A=Minta Kft", "0A0001C020A=1"}},
        {"sheet A alone", identity, identity},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList lines = SameOnSheetAndWorkingList(
            sheetOf(c.lines),
            [](TStringList& s) {
                DropHeaderOnlyPages(s);
                SetPageHeaders(s);
            },
            [](TFieldList& list) { FinishCleanedPersonFields(list); }, [](TStringList& s) { SortSheet(s); });
        for (const QString& present : c.present)
            EXPECT_TRUE(lines.contains(present)) << present.toStdString() << "\n" << lines.join('\n').toStdString();
    }
}

TEST(Form06082Sheets, ConverterFinishInOneWalkGivesTheSheetsLines)
{
    // The converter cleans a person up and finishes its pages with the zero
    // totals taken out in the pages' walk: it must give what the clean-up
    // and the page headers give on the sheet. Each case: the lines besides
    // the identification, lines the result must hold and texts no line may
    // hold.
    struct TCase
    {
        const char* name;
        QStringList lines;
        QStringList present;
        QStringList absent;
    };
    const QStringList identity = identityLines();
    const std::vector<TCase> cases = {
        {"a page of headers and zero totals goes whole",
         {"0K0003B001A=3", "0K0003B008A=20", "0K0003D0383CA=0", "0K0003C0358CA=0", "0E0001C0172CA=5"},
         {"0A0001C023A=1", "0E0001B002A=Minta Kft"},
         {"0K0003", "0A0001C029A"}},
        {"zero totals go beside the lines that stay",
         {"0K0003B001A=3", "0K0003D0383CA=0", "0K0003D0384CA=0", "0B0001C0082BA=500", "0B0001C0109DA=0",
          "0C0001D0124BA=0", "0C0001D0123BA=00", "0C0001E0140CA=0"},
         {"0K0003D0384CA=0", "0K0003B002A=Minta Kft", "0A0001C029A=1", "0B0001C0082DA=0", "0C0001D0123BA=00",
          "0A0001C020A=1", "0A0001C021A=1"},
         {"0K0003D0383CA", "0B0001C0109DA", "0C0001D0124BA", "0C0001E0140CA"}},
        {"the reason spread and a difference added beside zero totals",
         {"0D0001C0157AA=AB", "0D0001C004A=Y", "0B0001C0086CA=3", "0B0001C0109DA=0", "0D0001C0142AA=7"},
         {"0D0001C001A=A", "0D0001C002A=B", "0B0001C0086DA=0", "0A0001C020A=1", "0A0001C022A=1"},
         {"0D0001C004A", "0B0001C0109DA"}},
        {"no zero total", {"0E0002C0172CA=1", "0E0001C0172CA=2"}, {"0A0001C023A=2"}, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList lines = SameOnSheetAndWorkingList(
            sheetOf(identity + c.lines),
            [](TStringList& s) {
                CleanUpPersonSheet(s);
                SetPageHeaders(s);
            },
            [](TFieldList& list) { FinishPersonFields(list); }, [](TStringList& s) { SortSheet(s); });
        const QString all = lines.join('\n');
        for (const QString& present : c.present)
            EXPECT_TRUE(lines.contains(present)) << present.toStdString() << "\n" << all.toStdString();
        for (const QString& absent : c.absent)
            EXPECT_FALSE(all.contains(absent)) << absent.toStdString() << "\n" << all.toStdString();
    }
}

TEST(Form06082Sheets, PageHeadersReadNamesAsTheyAlwaysDid)
{
    // Names are compared in capitals as QString makes them, and the header
    // lists are searched for the name's characters followed by the list's
    // separator. Each case: the sheet's lines besides the employer's name,
    // lines that must be there after and texts no line may hold.
    struct TCase
    {
        const char* name;
        QStringList lines;
        QStringList present;
        QStringList absent;
    };
    const std::vector<TCase> cases = {
        {"lower-case page count and header go",
         {"0a0001c025a=9", "0e0001b003a=old", "0E0001C0172CA=5"},
         {"0A0001C023A=1", "0E0001B002A=Minta Kft"},
         {"0a0001c025a", "0e0001b003a"}},
        // "0E\u00df01B002A" is "0ESS01B002A" in capitals: a header of row
        // group B, removed before it could open a page of sheet E.
        {"a sharp s lengthens the name to a header",
         {"0E\u00df01B002A=x"},
         {},
         {"0E\u00df01B", "0A0001C023A"}},
        {"a separator in the name reaches the next entry",
         {"0E0001BA,003A=x"},
         {},
         {"0E0001BA,003A", "0A0001C023A"}},
        // "000a" comes after "000A" and opens a page of its own, whose headers
        // are the same names in capitals: they are written over the first
        // page's new ones.
        {"instances equal in capitals",
         {"0E000AC0172CA=5", "0E000aC0172CA=6"},
         {"0A0001C023A=2", "0E000aB002A=Minta Kft"},
         {"0E000AB002A"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TStringList sheet = sheetOf(QStringList{"0A0001C003A=Minta Kft"} + c.lines);
        SetPageHeaders(sheet);
        const QStringList lines = linesOf(sheet);
        for (const QString& present : c.present)
            EXPECT_TRUE(lines.contains(present)) << present.toStdString() << "\n" << lines.join('\n').toStdString();
        for (const QString& absent : c.absent)
            EXPECT_FALSE(lines.join('\n').contains(absent)) << absent.toStdString() << "\n"
                                                            << lines.join('\n').toStdString();
    }
}

} // namespace
