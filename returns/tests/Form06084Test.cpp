// The 06084 sheet routines and the plausibility check, in process.

#include "library/ListContainer.h"
#include "platform/BinaryIO.h"
#include "returns/convert/SheetTools.h"
#include "returns/convert/k06084/Form_A06084.h"
#include "returns/tests/WorkingListFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace returns;

namespace
{

TStringList sheetOf(const QStringList& lines)
{
    return TStringList(lines);
}

QStringList linesOf(const TStringList& sheet)
{
    return sheet.ToQStringList();
}

TEST(A06084Totals, ComputedFieldsAndTheirComponents)
{
    const TStringList sheet = sheetOf({
        "0B0001C0062CA=5", "0B0001C0063BA=100",  "0B0001C0063CA=30",         "0B0001C0071BA=10",
        "0B0001C0088BA=5", "0B0002C0071BA=1000", "0B0001C0061DA=1",          "0B0001C0089DA=15",
        "0C0001C0095DA=2", "0C0001C0094BA=9",    "0C0001D0101BA=3000000000", "0C0001D0102BA=4",
        "0C0001E0105CA=2", "0C0001E0119CA=3",    "0C0001E0105BA=40",         "0K0002C0330CA=7",
        "0K0002C0331CA=8", "0K0001C0330CA=100",  "0K0002D0346CA=1",          "0L0003C0363CA=1",
        "0L0003C0366CA=4",
    });
    const struct
    {
        const char* code;
        qint64 value;
        bool hasValue;
    } cases[] = {
        {"0B0001C0062DA", -5, true}, // 0 - 5
        {"0B0001C0069DA", 0, false}, // no component
        {"0B0001C0063DA", 70, true},
        {"0C0001C0094DA", 9, true},
        {"0B0001C0089DA", 15, false},         // rows 71 to 88 of page 1 only
        {"0C0001C0096DA", 18, false},         // 61 D + 89 D + 95 D
        {"0C0001C0097DA", 3, false},          // 61 D + 95 D
        {"0C0001D0103BA", 3000000004, false}, // 64 bits
        {"0C0001E0120CA", 5, false},
        {"0C0001E0120BA", 40, false},
        {"0K0002C0329CA", 15, false}, // the code's own page
        {"0K0002D0345CA", 1, false},
        {"0L0003C0362CA", 5, false},
        {"0B0001C0066DA", 0, false}, // written by the filler, not computed
        {"0b0001c0062da", -5, true}, // small letters
        {"0D0001C0089DA", 0, false}, // a computed row on another sheet
        {"0C0001C0096CA", 0, false}, // or in another column
        {"0C0001E0120FA", 0, false},
        {"0K0002C0329DA", 0, false},
        {"0B0001C00X2DA", 0, false}, // no row
        {"0A0001C001A", 0, false},
    };
    // The working list of the same lines, and the rule of a code asked once
    // and used for the sum.
    TFieldList list;
    for (const QString& line : sheet.ToQStringList()) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        list.SetValues(line.left(eq), line.mid(eq + 1));
    }
    for (const auto& c : cases) {
        bool hasValue = !c.hasValue;
        EXPECT_EQ(Form_A06084::ComputeTotalField(sheet, c.code, hasValue), c.value) << c.code;
        EXPECT_EQ(hasValue, c.hasValue) << c.code;
        const QString code = QString::fromLatin1(c.code);
        const quint32 rule = Form_A06084::TotalRuleOf(code);
        hasValue = !c.hasValue;
        EXPECT_EQ(Form_A06084::ComputeTotalByRule(list, rule, code, hasValue), c.value) << c.code;
        EXPECT_EQ(hasValue, c.hasValue) << c.code;
        hasValue = !c.hasValue;
        EXPECT_EQ(Form_A06084::ComputeTotalFieldOf(list, code, hasValue), c.value) << c.code;
        EXPECT_EQ(hasValue, c.hasValue) << c.code;
    }
    bool hasValue = true;
    EXPECT_EQ(Form_A06084::ComputeTotalField(sheetOf({}), "0B0001C0062DA", hasValue), 0);
    EXPECT_FALSE(hasValue);
}

// The B-C-D filler on a person's first record sums its totals from the
// amounts it writes: the list must end as the totals looked up in it make it.
TEST(A06084Fillers, FirstBCDRecordTotalsMatchTheLookedUpOnes)
{
    // Offsets of the record's Int32 cells; amounts by offset.
    std::vector<int> offsets;
    for (int off = 7; off + 4 <= 543; off += 4)
        offsets.push_back(off);
    const struct
    {
        const char* name;
        std::function<qint32(int offset)> amount;
    } cases[] = {
        {"no amounts", [](int) { return 0; }},
        {"every cell", [](int off) { return 1000 + off; }},
        {"negative and positive", [](int off) { return (off % 3 == 0 ? -1 : 1) * (off * 7919 % 100003); }},
        {"the 32-bit limits", [](int off) {
             return off % 2 ? std::numeric_limits<qint32>::max() : std::numeric_limits<qint32>::min();
         }},
        {"every third cell", [](int off) { return off % 12 == 7 ? off : 0; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray bytes(TA06084_Konvert::BCDRecordSize, '\0');
        for (int off : offsets)
            platform::putLE(bytes.data() + off, quint32(c.amount(off)), 4);
        bytes[573] = 1;
        const TExportRecord record(bytes);
        TStringList looked, summed;
        for (const bool first : {false, true}) {
            TFieldList list;
            list.SetValues(QStringLiteral("0A0001C011A"), QStringLiteral("Kiss Anna"));
            TA06084_Konvert::FillSheetsBCD(record, 1, list, first);
            list.AssignTo(first ? summed : looked);
        }
        EXPECT_EQ(summed.ToQStringList(), looked.ToQStringList());
        // The totals are those of the lines written.
        bool hasValue = false;
        qint64 rows71to88 = 0;
        for (int row = 71; row <= 88; ++row)
            rows71to88 += summed.Values(QStringLiteral("0B0001C00%1BA").arg(row)).toLongLong();
        EXPECT_EQ(summed.Values(QStringLiteral("0B0001C0089DA")).toLongLong(), rows71to88);
        EXPECT_EQ(summed.Values(QStringLiteral("0C0001E0120BA")).toLongLong(),
                  Form_A06084::ComputeTotalField(summed, QStringLiteral("0C0001E0120BA"), hasValue));
    }
}

// The E-F record's preferential code (its character after a "0", none for a
// blank, no contribution page for code 03) and the kind of a working-time
// entry ("R" to row 184, any other character to row 186, a blank ends them).
TEST(A06084Fillers, PeriodRecordPreferentialCodeAndWorkingTimeKind)
{
    const struct
    {
        const char* name;
        char preferential, kind;
        const char* header9; // nullptr: none
        bool contributionPage;
        const char* workingCode; // nullptr: none
    } cases[] = {
        {"code 2, R", '2', 'R', "02", true, "0F0001C0184AA"},
        {"code 3 has no contribution page", '3', 'X', "03", false, "0F0001C0186AA"},
        {"blank code and kind", ' ', ' ', nullptr, true, nullptr},
        {"a quote as an apostrophe, a small r", '"', 'r', "0'", true, "0F0001C0186AA"},
        {"a control byte reads as a blank", '\x01', 'R', nullptr, true, "0F0001C0184AA"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray bytes(TA06084_Konvert::EFRecordSize, '\0');
        bytes[12] = c.preferential;
        bytes[615] = c.kind;
        platform::putLE(bytes.data() + 618, quint32(8), 2);
        TFieldList list;
        int ePage = 1, fPage = 1;
        TA06084_Konvert::FillSheetsEF(TExportRecord(bytes), ePage, list, fPage);
        EXPECT_EQ(list.ValueView(u"0E0001B001A") == u"1", c.contributionPage);
        for (const char16_t* header : {u"0E0001B009A", u"0F0001B009A"}) {
            // Sheet F's header only on a data supply page, sheet E's only on a
            // contribution page.
            const bool page = header[1] == u'E' ? c.contributionPage : c.workingCode != nullptr;
            const QString expected = page && c.header9 ? QString::fromLatin1(c.header9) : QString();
            EXPECT_EQ(list.ValueView(header).toString(), expected) << QString::fromUtf16(header).toStdString();
        }
        for (const char16_t* code : {u"0F0001C0184AA", u"0F0001C0186AA"}) {
            const bool written = c.workingCode && QString::fromLatin1(c.workingCode) == QStringView(code);
            EXPECT_EQ(list.ValueView(code).toString(), written ? QStringLiteral("8") : QString())
                << QString::fromUtf16(code).toStdString();
        }
    }
}

// A B-C-D record on a page other than the first writes the same lines as on
// page 1, under that page's instance (the totals, which sum page 1, aside).
TEST(A06084Fillers, BCDRecordOnALaterPageWritesThatPagesCodes)
{
    QByteArray bytes(TA06084_Konvert::BCDRecordSize, '\0');
    for (int off = 7; off + 4 <= 543; off += 4)
        platform::putLE(bytes.data() + off, quint32(off * 31 % 977 + 1), 4);
    bytes[573] = 1;
    const TExportRecord record(bytes);
    for (const int page : {2, 17, 9999}) {
        SCOPED_TRACE(page);
        TStringList onFirst, onPage;
        for (const int p : {1, page}) {
            TFieldList list;
            TA06084_Konvert::FillSheetsBCD(record, p, list, true);
            list.AssignTo(p == 1 ? onFirst : onPage);
        }
        ASSERT_GT(onFirst.Count(), 80);
        const QStringList totals = {"0B0089DA", "0C0096DA", "0C0097DA", "0C0103BA",
                                    "0C0120BA", "0C0120CA", "0C0120DA", "0C0120EA"};
        auto withoutTotals = [&totals](const TStringList& sheet) {
            QStringList kept;
            for (const QString& line : sheet.ToQStringList())
                if (!totals.contains(RowKey(SheetLineName(line)))) kept << line;
            return kept;
        };
        QStringList expected;
        for (const QString& line : withoutTotals(onFirst))
            expected << line.left(2) + PageInstanceText(page) + line.mid(6);
        EXPECT_EQ(withoutTotals(onPage), expected);
        EXPECT_EQ(onPage.Count() - withoutTotals(onPage).size(), 0) << "no page-1 amounts to total";
    }
}

// The detail and period fillers write a record on a later page as on page 1,
// under that page's instance: the page header's number aside, the same lines.
// Every byte of the records is set, so that each amount, text and date slot
// is written.
TEST(A06084Fillers, LaterPagesWriteThePageOneLinesUnderTheirInstance)
{
    auto recordOf = [](int size, char preferential, const char* periodEnd) {
        QByteArray bytes(size, '\0');
        for (int k = 0; k < size; ++k)
            bytes[k] = char((k * 37 + 11) % 251);
        if (size == TA06084_Konvert::EFRecordSize) {
            bytes[12] = preferential;
            bytes[26] = 8; // the period's end, which parts sheet G's rows
            std::copy_n(periodEnd, 8, bytes.data() + 27);
        }
        return TExportRecord(bytes);
    };
    // Lines of the sheet on page's instance, the page number header left out,
    // with the instance written as page 1's.
    auto onPageOne = [](const TFieldList& list, char sheet, int page) {
        TStringList lines;
        list.AssignTo(lines);
        QStringList kept;
        const QString instance = PageInstanceText(page);
        for (const QString& line : lines.ToQStringList()) {
            if (line[1] != QLatin1Char(sheet) || line.mid(2, 4) != instance || line.mid(6, 4) == u"B001") continue;
            kept << line.left(2) + PageInstanceText(1) + line.mid(6);
        }
        kept.sort();
        return kept;
    };
    using TDetail = void (*)(const TExportRecord&, int, TFieldList&);
    const struct
    {
        const char* name;
        char sheet;
        int size;
        TDetail detail; // nullptr: the period filler of the sheet
        char preferential;
        const char* periodEnd;
    } cases[] = {
        {"I", 'I', TA06084_Konvert::IRecordSize, &TA06084_Konvert::FillSheetI, 0, ""},
        {"J", 'J', TA06084_Konvert::JRecordSize, &TA06084_Konvert::FillSheetJ, 0, ""},
        {"K", 'K', TA06084_Konvert::KRecordSize, &TA06084_Konvert::FillSheetK, 0, ""},
        {"L", 'L', TA06084_Konvert::LRecordSize, &TA06084_Konvert::FillSheetL, 0, ""},
        {"E", 'E', TA06084_Konvert::EFRecordSize, nullptr, '2', "20061231"},
        {"G, a period to September", 'G', TA06084_Konvert::EFRecordSize, nullptr, '1', "20060930"},
        {"G, a later period", 'G', TA06084_Konvert::EFRecordSize, nullptr, ' ', "20061231"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TExportRecord record = recordOf(c.size, c.preferential, c.periodEnd);
        auto fill = [&](int page) {
            TFieldList list;
            if (c.detail) {
                c.detail(record, page, list);
            } else {
                int contributionPage = page, supplyPage = 1;
                (c.sheet == 'E' ? &TA06084_Konvert::FillSheetsEF : &TA06084_Konvert::FillSheetsGH)(
                    record, contributionPage, list, supplyPage);
            }
            return onPageOne(list, c.sheet, page);
        };
        const QStringList first = fill(1);
        ASSERT_GT(first.size(), 5);
        for (const int page : {2, 17, 1234, 9999})
            EXPECT_EQ(fill(page), first) << page;
    }
}

// Sheet G's rows 209-210 take a period ending by September, rows 211-213 a
// later one; the rows around them either: on the first page, a later one and
// one past four digits.
TEST(A06084Fillers, SheetGRowsByThePeriodsEnd)
{
    const struct
    {
        const char* periodEnd;
        bool toSeptember;
    } periods[] = {{"20060930", true}, {"20060931", true}, {"20061001", false}, {"20061231", false}};
    for (const auto& period : periods)
        for (const int page : {1, 2, 10000}) {
            SCOPED_TRACE(std::string(period.periodEnd) + " " + std::to_string(page));
            QByteArray bytes(TA06084_Konvert::EFRecordSize, '\0');
            bytes[12] = '1';
            bytes[26] = 8;
            std::copy_n(period.periodEnd, 8, bytes.data() + 27);
            // Rows 207 to 236 from offset 35 on, each its own amount.
            for (int row = 207; row <= 236; ++row)
                platform::putLE(bytes.data() + 35 + 4 * (row - 207), quint32(row * 3), 4);
            TFieldList list;
            int contributionPage = page, supplyPage = 1;
            TA06084_Konvert::FillSheetsGH(TExportRecord(bytes), contributionPage, list, supplyPage);
            for (int row = 207; row <= 236; ++row) {
                const bool written = row < 209 || row > 213 || (row <= 210) == period.toSeptember;
                EXPECT_EQ(list.ValueView(CodeText('G', page, 'C', row, 'C')).toString(),
                          written ? QString::number(row * 3) : QString())
                    << row;
            }
        }
}

// The months of "K06084E.dat" on the main sheet: each cell and the year, on
// a list without such cells and on one whose cells are replaced, whatever
// case their names were written in.
TEST(A06084MainSheet, MonthCellsAddedOrReplaced)
{
    QByteArray bytes(TA06084_Konvert::MonthsRecordSize, '\0');
    auto amount = [](int n, int m) { return (n * 37 + m * 11) % 5 == 0 ? 0 : (n % 2 ? -1 : 1) * (n * 1000 + m); };
    for (int n = 1; n <= 54; ++n)
        for (int m = 1; m <= 12; ++m)
            platform::putLE(bytes.data() + (n - 1) * 48 + (m - 1) * 4, quint32(amount(n, m)), 4);
    const TExportRecord record(bytes);
    const struct
    {
        const char* name;
        QStringList before;
        QStringList kept; // lines of before that stay as they are
    } cases[] = {
        {"empty", {}, {}},
        {"another field", {"0A0001E004A=8001"}, {"0A0001E004A=8001"}},
        {"a cell written", {"0A0001E004A=8001", "0B0001C0002BA=5"}, {"0A0001E004A=8001"}},
        {"a cell in small letters", {"0c0001c0021la=5"}, {}},
        {"a cell its month leaves alone", {"0B0001C0015AA=77"}, {"0B0001C0015AA=77"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TStringList list = sheetOf(c.before);
        TA06084_Konvert::FillMainSheetMonths(record, list);
        int written = 0;
        for (int n = 1; n <= 54; ++n) {
            qint64 year = 0;
            for (int m = 1; m <= 12; ++m) {
                year += amount(n, m);
                const QString value = list.Values(Form_A06084::MonthCellCode(n, m));
                if (value.isEmpty() || (c.before.contains(Form_A06084::MonthCellCode(n, m) + QLatin1Char('=') + value)))
                    continue;
                EXPECT_EQ(value.toLongLong(), amount(n, m)) << n << " " << m;
                ++written;
            }
            EXPECT_EQ(list.Values(Form_A06084::MonthCellCode(n, 13)).toLongLong(), year) << n;
            ++written;
        }
        EXPECT_GT(written, 54 * 8);
        EXPECT_EQ(list.Count(), written + c.kept.size());
        for (const QString& line : c.kept)
            EXPECT_TRUE(list.ToQStringList().contains(line)) << line.toStdString();
        TStringList sorted(list);
        SortSheet(sorted);
        EXPECT_EQ(list.ToQStringList(), sorted.ToQStringList());
    }
}

// The fillers write a date slot as ExportDate and SetText make it, whatever
// the slot holds: digits, a short date, blanks, other characters, nothing.
TEST(A06084Fillers, DateSlotsAsTheSetterTakesThem)
{
    const QByteArray dateSlots[] = {"20060315", "0315", "200", "2006.3.1", " 2006031", "20060315\x01", "", "\x8e\x90"};
    // J's date slots: the code they fill and the part of the date it takes.
    const struct
    {
        int offset;
        const char* code;
        TDatePart part;
    } fields[] = {
        {14, "0J0001C0300AA", TDatePart::MonthDay}, {23, "0J0001C0300CA", TDatePart::MonthDay},
        {62, "0J0001D0308AA", TDatePart::Whole},    {71, "0J0001D0308CA", TDatePart::Whole},
        {110, "0J0001E0317AA", TDatePart::Whole},   {119, "0J0001E0317CA", TDatePart::Whole},
    };
    for (const QByteArray& slot : dateSlots) {
        SCOPED_TRACE(slot.toStdString());
        for (const int length : {int(slot.size()), 9, 255}) { // a length byte beyond the slot is clamped
            QByteArray bytes(TA06084_Konvert::JRecordSize, '\0');
            for (const auto& f : fields) {
                bytes[f.offset] = char(std::min<int>(length, 255));
                for (int k = 0; k < slot.size(); ++k)
                    bytes[f.offset + 1 + k] = slot[k];
            }
            const TExportRecord record(bytes);
            TFieldList list;
            TA06084_Konvert::FillSheetJ(record, 1, list);
            for (const auto& f : fields)
                EXPECT_EQ(list.Values(QLatin1String(f.code)), ExportTextValue(ExportDate(record, f.offset, f.part)))
                    << f.code << " length " << length;
        }
    }
}

// The clean-up of a sheet, checked against the converter's two parts of it:
// the derived fields on a working list holding the same lines, then the bare
// pages dropped from the sheet made of it.
QStringList cleanedUp(const TStringList& sheet)
{
    return SameOnSheetAndWorkingList(
        sheet, [](TStringList& s) { Form_A06084::CleanUpPersonSheet(s); },
        [](TFieldList& list) { Form_A06084::CleanUpPersonFields(list); }, [](TStringList& s) { Form_A06084::DropHeaderOnlyPages(s); });
}

TEST(A06084PersonSheet, CleanUpMarksMonthsFillsZerosSpreadsReasonsAndDropsBarePages)
{
    TStringList sheet = sheetOf({
        "0A0001C011A=Kiss Anna",
        "0A0001D0001BA=02", // a month that no code "02" page marks
        "0E0001B009A=02",        "0E0001C0151AA=0301", "0E0001C0151CA=0531", "0E0001B001A=1",
        "0E0002B009A=2",         "0E0002C0151AA=1201", "0E0002C0151CA=0101", "0E0002B001A=2", // from after to
        "0E0003B009A=05",        "0E0003C0151AA=0101", "0E0003C0151CA=1231", "0E0003B001A=3", // not code 02
        "0B0001C0062BA=0",       "0B0001C0062CA=5",                                           // 62 D required
        "0B0001C0063BA=0",                          // only zeros: nothing required
        "0C0001D0101BA=7",       "0C0001D0104BA=1", // 103 B required, 104 B present
        "0D0001C0136AA=12X",     "0D0001C004A=9",      "0D0001C006A=9",      "0F0002B001A=2",
        "0F0002B008A=20",        "0F0002B009A=01", // a bare page
        "0H0001B001A=1",         "0H0001C0237AA=1111",
    });
    const QStringList lines = cleanedUp(sheet);
    for (const char* expected :
         {"0A0001D0001CA=03", "0A0001D0001DA=04", "0A0001D0001EA=05", "0B0001C0062DA=0", "0C0001D0103BA=0",
          "0C0001D0104BA=1", "0D0001C001A=1", "0D0001C002A=2", "0D0001C003A=X", "0H0001B001A=1"})
        EXPECT_TRUE(lines.contains(expected)) << expected;
    for (const char* absent : {"0A0001D0001BA", "0A0001D0001AA", "0A0001D0001FA", "0A0001D0001LA",
                               "0B0001C0063DA", "0D0001C004A", "0D0001C006A", "0F0002"})
        EXPECT_FALSE(lines.join('\n').contains(absent)) << absent;
    EXPECT_EQ(lines, [&] {
        TStringList sorted(lines);
        sorted.Sort();
        return sorted.ToQStringList();
    }());
}

// A zero field required by its row's columns B and C: written only where it
// is missing and a column holds something other than zero; one present keeps
// its value whatever the columns hold.
TEST(A06084PersonSheet, ZeroFieldIsWrittenOnlyWhereMissingAndRequired)
{
    const struct
    {
        const char* name;
        QStringList lines;   // of row 62, columns B, C and D
        const char* columnD; // after the clean-up; nullptr: absent
    } cases[] = {
        {"no columns", {}, nullptr},
        {"zeros only", {"0B0001C0062BA=0", "0B0001C0062CA=0"}, nullptr},
        {"column B", {"0B0001C0062BA=4"}, "0"},
        {"column C", {"0B0001C0062CA=4"}, "0"},
        {"column B, C zero", {"0B0001C0062BA=4", "0B0001C0062CA=0"}, "0"},
        {"column B zero, C", {"0B0001C0062BA=0", "0B0001C0062CA=4"}, "0"},
        {"both columns", {"0B0001C0062BA=4", "0B0001C0062CA=9"}, "0"},
        {"present, both columns", {"0B0001C0062BA=4", "0B0001C0062CA=9", "0B0001C0062DA=-5"}, "-5"},
        {"present, no columns", {"0B0001C0062DA=8"}, "8"},
        {"present zero, column B", {"0B0001C0062BA=4", "0B0001C0062DA=0"}, "0"},
        {"present, zeros", {"0B0001C0062BA=0", "0B0001C0062CA=0", "0B0001C0062DA=3"}, "3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList lines = cleanedUp(sheetOf(c.lines));
        const auto at = std::find_if(lines.begin(), lines.end(),
                                     [](const QString& line) { return line.startsWith("0B0001C0062DA="); });
        if (!c.columnD) {
            EXPECT_EQ(at, lines.end()) << at->toStdString();
            continue;
        }
        ASSERT_NE(at, lines.end());
        EXPECT_EQ(*at, QStringLiteral("0B0001C0062DA=") + QLatin1String(c.columnD));
    }
}

TEST(A06084PersonSheet, SheetAIsNeverDroppedAsAHeaderOnlyPage)
{
    // The identification fields of sheet A share the row parts of the page
    // headers; a person without further data keeps them.
    EXPECT_EQ(cleanedUp(sheetOf({"0A0001C001A=1", "0A0001C004A=8111111111", "0A0001D001A=20060101"})).size(),
              3);
}

TEST(A06084PersonSheet, SetPageHeadersCountsPagesAndKeepsTheReasonCharacters)
{
    TStringList sheet = sheetOf({
        "0A0001C001A=12345678-2-41", "0A0001C002A=8765432109", "0A0001C003A=Minta Kft",
        "0A0001C004A=8111111111", "0A0001C007A=", "0A0001C011A=Kiss Anna",
        "0A0001D010A=9", // a stale page count
        "0B0001C0061DA=5", "0B0001B004A=old", "0D0001C002A=1",
        "0D0001C0136AA=1", // a reason character, not a header
        "0E0001B001A=1", "0E0001C0152CA=5", "0E0003B001A=3", "0E0003C0152CA=6", "0E0003B003A=stale",
        "0G0002B001A=2", // B001A alone opens no page
    });
    Form_A06084::SetPageHeaders(sheet);
    const QStringList lines = linesOf(sheet);
    for (const char* expected :
         {"0A0001D005A=1", "0A0001D007A=1", "0A0001D008A=2", "0B0001B001A=Minta Kft",
          "0B0001B002A=12345678-2-41", "0B0001B003A=8765432109", "0B0001B004A=Kiss Anna",
          "0B0001B006A=8111111111", "0D0001C002A=1", "0D0001B001A=Minta Kft", "0E0001B002A=Minta Kft",
          "0E0001B005A=Kiss Anna", "0E0001B007A=8111111111", "0E0003B003A=12345678-2-41", "0E0003B001A=3"})
        EXPECT_TRUE(lines.contains(expected)) << expected << "\n" << lines.join('\n').toStdString();
    for (const char* absent :
         {"0A0001D010A", "0A0001D011A", "0B0001B005A", "0E0001B006A", "0E0002", "0G0002B002A"})
        EXPECT_FALSE(lines.join('\n').contains(absent)) << absent;
}

namespace
{

// A person's lines before a finish, lines the finish answers and texts that
// no line it answers holds.
struct TFinishCase
{
    const char* name;
    QStringList lines;
    QStringList expected;
    QStringList absent;
};
const QStringList identity = {"0A0001C001A=12345678-2-41", "0A0001C002A=8765432109", "0A0001C003A=Minta Kft",
                              "0A0001C004A=8111111111", "0A0001C011A=Kiss Anna"};

// Each case's lines finished by sheetRoutine on a sheet and by listRoutine on
// a working list give the same lines, which hold what the case expects.
template <size_t N, class TSheetRoutine, class TListRoutine>
void checkFinishCases(const TFinishCase (&cases)[N], TSheetRoutine sheetRoutine, TListRoutine listRoutine)
{
    for (const TFinishCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList lines = SameOnSheetAndWorkingList(sheetOf(c.lines), sheetRoutine, listRoutine,
                                                            [](TStringList& s) { s.Sort(); });
        for (const QString& expected : c.expected)
            EXPECT_TRUE(lines.contains(expected)) << expected.toStdString() << "\n" << lines.join('\n').toStdString();
        for (const QString& absent : c.absent)
            EXPECT_FALSE(lines.join('\n').contains(absent)) << absent.toStdString();
    }
}

} // namespace

// The converter's finish of a person on its working list, whose lines stand in
// the order the fillers wrote them, against the sheet routines on the sheet.
TEST(A06084PersonSheet, WorkingListFinishGivesTheSheetRoutinesLines)
{
    const TFinishCase cases[] = {
        {"pages out of order, bare pages, stale counts and headers",
         identity + QStringList{
             "0A0001D010A=9", "0A0001D014A=4", // stale page counts of sheets G and K
             "0F0002B001A=2", "0F0002C0182AA=1234", "0F0001B001A=1", "0F0001C0201AA=5",
             "0F0003B001A=3", "0F0003B008A=20", "0F0003B009A=01", // a bare page
             "0E0010B001A=10", "0E0010C0152CA=7", "0E0002B001A=2", "0E0002C0152CA=6", "0E0002B003A=stale",
             "0B0001C0061DA=5", "0D0001C0136AA=1", "0D0001C001A=1", // row 136 is no header row
             "0L0001B001A=1", "0L0001B008A=100"}, // a bare page of sheet L
         {"0A0001D005A=1", "0A0001D007A=1", "0A0001D008A=2", "0A0001D009A=2", "0B0001B001A=Minta Kft",
          "0B0001B006A=8111111111", "0D0001B004A=Kiss Anna", "0E0002B003A=12345678-2-41", "0E0010B007A=8111111111",
          "0F0001B002A=Minta Kft", "0F0002B005A=Kiss Anna", "0F0002C0182AA=1234", "0D0001C001A=1"},
         {"0A0001D010A", "0A0001D014A", "0A0001D015A", "0F0003", "0L0001", "stale"}},
        {"no identification: the header fields go",
         {"0E0001B001A=1", "0E0001B002A=old", "0E0001C0152CA=6", "0K0002B001A=2", "0K0002C0330CA=7",
          "0B0001B003A=old", "0B0001C0071BA=10"},
         {"0A0001D005A=1", "0A0001D008A=1", "0A0001D014A=1", "0E0001B001A=1", "0K0002C0330CA=7"},
         {"0E0001B002A", "0B0001B003A", "0B0001B001A", "0K0002B002A", "old"}},
        {"sheet A alone",
         identity,
         identity,
         {"0A0001D0"}},
        {"every page kept and nothing stale, pages written in turns",
         identity + QStringList{"0E0002C0152CA=6", "0B0001C0061DA=5", "0E0001C0152CA=5", "0E0002B001A=2",
                                "0F0001C0201AA=5", "0E0001B001A=1", "0E0002B008A=20", "0F0001B001A=1"},
         {"0A0001D005A=1", "0A0001D008A=2", "0A0001D009A=1", "0B0001B002A=12345678-2-41",
          "0E0001B002A=Minta Kft", "0E0002B003A=12345678-2-41", "0E0002B008A=20", "0F0001B007A=8111111111"},
         {"0A0001D006A", "0A0001D007A", "0C0001", "0E0003"}},
        {"a page instance beyond Latin-1 among bare and kept pages",
         identity + QStringList{QString::fromUtf8("0E0\u0150" "01C0152CA=4"), QString::fromUtf8("0E0\u0150" "01B001A=1"),
                                QString::fromUtf8("0F0\u0150" "01B001A=1"), "0E0001C0152CA=5", "0E0001B001A=1"},
         {"0A0001D008A=2", "0E0001B002A=Minta Kft", QString::fromUtf8("0E0\u0150" "01C0152CA=4"),
          QString::fromUtf8("0E0\u0150" "01B002A=Minta Kft")},
         {"0F0", "0A0001D009A"}},
        {"only bare pages",
         identity + QStringList{"0G0001B001A=1", "0G0001B009A=02", "0H0001B001A=1", "0D0001C002A=X"},
         identity,
         {"0G0001", "0H0001", "0D0001", "0A0001D0"}},
        {"header rows in small letters, with blanks or a \";\"",
         identity + QStringList{"0G0001B001A=1", "0G0001B004a=x",          // a header row: bare
                                "0H0001B001A=1", "0H0001B01;A=y",          // no header row
                                "0I0001B001A=1", "0I0001B 009A=z",         // trimmed, a header row: bare
                                "0J0001B001A=1", "0J0001C0300;A=w",        // no header row
                                "0K0001B001A=1", "0K0001B0 7A=r"},         // no header row
         {"0H0001B01;A=y", "0H0001B002A=Minta Kft", "0J0001C0300;A=w", "0K0001B0 7A=r", "0K0001B003A=12345678-2-41"},
         {"0G0001", "0I0001"}},
    };
    checkFinishCases(
        cases,
        [](TStringList& s) {
            Form_A06084::DropHeaderOnlyPages(s);
            Form_A06084::SetPageHeaders(s);
        },
        [](TFieldList& list) { Form_A06084::FinishPersonFields(list); });
}

// The converter's finish of a person in one call, its page walk made before
// the clean-up writes, against the sheet routines one after another.
TEST(A06084PersonSheet, OneCallFinishGivesTheCleanUpAndPageRoutinesLines)
{
    const TFinishCase cases[] = {
        {"derived fields on pages that are kept",
         identity + QStringList{"0E0001B001A=1", "0E0001B009A=02", "0E0001C0151AA=0301", "0E0001C0151CA=0630",
                                "0E0001C0152CA=5", "0B0001C0062BA=7", "0B0001C0061DA=5", "0D0001C0136AA=12",
                                "0D0001C0121AA=20060101"},
         {"0A0001D0001CA=03", "0A0001D0001FA=06", "0B0001C0062DA=0", "0D0001C001A=1", "0D0001C002A=2",
          "0A0001D005A=1", "0A0001D007A=1", "0A0001D008A=1", "0B0001B002A=12345678-2-41", "0E0001B002A=Minta Kft"},
         {"0A0001D0001BA", "0A0001D0001GA", "0D0001C003A"}},
        {"no identification: the months open sheet A's page",
         {"0E0001B001A=1", "0E0001B009A=02", "0E0001C0151AA=0101", "0E0001C0151CA=0131", "0E0001C0152CA=5"},
         {"0A0001D0001AA=01", "0A0001D008A=1", "0E0001B001A=1"},
         {"0A0001D0001BA", "0E0001B002A"}},
        {"a bare page and a stale count",
         identity + QStringList{"0F0001B001A=1", "0F0001B008A=20", "0A0001D010A=9", "0E0001B001A=1",
                                "0E0001C0152CA=5", "0D0001C0136AA=3"},
         {"0D0001C001A=3", "0A0001D007A=1", "0A0001D008A=1", "0D0001B001A=Minta Kft"},
         {"0F0001", "0A0001D010A", "0D0001C002A"}},
        {"reason characters left without row 136",
         identity + QStringList{"0D0001C0121AA=20060101", "0D0001C003A=x", "0D0001C004A=y", "0E0001B001A=1",
                                "0E0001B009A=01", "0E0001C0151AA=0101", "0E0001C0151CA=1231", "0E0001C0152CA=5"},
         {"0D0001C0121AA=20060101", "0A0001D007A=1", "0E0001B009A=01", "0D0001B004A=Kiss Anna"},
         {"0D0001C003A", "0D0001C004A", "0A0001D0001"}},
        {"stale months without code 02",
         identity + QStringList{"0A0001D0001CA=03", "0A0001D0001LA=12", "0E0001B001A=1", "0E0001B009A=01",
                                "0E0001C0152CA=5"},
         {"0A0001D008A=1", "0E0001B009A=01"},
         {"0A0001D0001", "0D0001C00"}},
        {"stale months and reasons among derived ones",
         identity + QStringList{"0A0001D0001BA=99", "0A0001D0001JA=10", "0D0001C006A=z", "0E0001B001A=1",
                                "0E0001B009A=02", "0E0001C0151AA=0101", "0E0001C0151CA=0331", "0E0001C0152CA=5",
                                "0D0001C0136AA=ab"},
         {"0A0001D0001AA=01", "0A0001D0001BA=02", "0A0001D0001CA=03", "0D0001C001A=a", "0D0001C002A=b"},
         {"=99", "0A0001D0001JA", "0D0001C006A", "0D0001C003A"}},
        {"every month and reason field stale, one month and one reason derived",
         identity + QStringList{"0A0001D0001AA=x", "0A0001D0001BA=x", "0A0001D0001CA=x", "0A0001D0001DA=x",
                                "0A0001D0001EA=x", "0A0001D0001FA=x", "0A0001D0001GA=x", "0A0001D0001HA=x",
                                "0A0001D0001IA=x", "0A0001D0001JA=x", "0A0001D0001KA=x", "0A0001D0001LA=x",
                                "0D0001C001A=x", "0D0001C002A=x", "0D0001C003A=x", "0D0001C004A=x",
                                "0D0001C005A=x", "0D0001C006A=x", "0E0001B001A=1", "0E0001B009A=02",
                                "0E0001C0151AA=1201", "0E0001C0151CA=1231", "0E0001C0152CA=5",
                                "0D0001C0136AA=q"},
         {"0A0001D0001LA=12", "0D0001C001A=q"},
         {"=x", "0A0001D0001AA", "0A0001D0001KA", "0D0001C002A", "0D0001C006A"}},
        {"page instances of other characters than digits, and the last four-digit one",
         identity + QStringList{"0E00X1B001A=1", "0E00X1C0152CA=4", "0F00Y1B001A=1", "0F00Y1B008A=2",
                                "0E9999B001A=1", "0E9999C0152CA=3", "0E0001B001A=1", "0E0001B009A=02",
                                "0E0001C0151AA=0201", "0E0001C0151CA=0228", "0E0001C0152CA=5"},
         {"0A0001D008A=3", "0E00X1B002A=Minta Kft", "0E9999B003A=12345678-2-41", "0E0001B002A=Minta Kft",
          "0A0001D0001BA=02"},
         {"0F00Y1", "0A0001D009A", "0A0001D0001CA"}},
        {"sheet letters and group letters in small letters",
         identity + QStringList{"0e0002C0152CA=4", "0e0002B001A=2", "0g0001B001A=1", "0g0001B009A=02",
                                "0K0001b001A=1", "0K0001C0330CA=7", "0a0001D010A=9", "0E0001B001A=1",
                                "0E0001C0152CA=5"},
         {"0A0001D008A=2", "0e0002C0152CA=4", "0E0002B002A=Minta Kft", "0K0001C0330CA=7",
          "0K0001B003A=12345678-2-41"},
         {"0g0001", "0G0001", "0a0001D010A"}},
        {"zero fields an amount requires, not a zero, nor where the field stands",
         identity + QStringList{"0B0001C0062BA=7", "0B0001C0063CA=0", "0B0001C0066BA=3", "0B0001C0066DA=9",
                                "0C0001C0092CA=-4", "0C0001D0101BA=5", "0E0001B001A=1", "0E0001C0152CA=5"},
         {"0B0001C0062DA=0", "0B0001C0066DA=9", "0C0001C0092DA=0", "0C0001D0103BA=0", "0B0001B001A=Minta Kft",
          "0C0001B006A=8111111111"},
         {"0B0001C0063DA", "0C0001D0104BA", "0B0001C0069DA"}},
        {"a zero field's component that is itself one, with an amount",
         identity + QStringList{"0C0001D0103BA=8", "0E0001B001A=1", "0E0001C0152CA=5"},
         {"0C0001D0103BA=8", "0C0001D0104BA=0"},
         {"0C0001D0103BA=0"}},
        {"row 136 longer than the reasons, header values longer than sixteen characters",
         {"0A0001C001A=12345678-2-41", "0A0001C002A=8765432109", "0A0001C003A=Minta Kereskedelmi es Szolgaltato Kft",
          "0A0001C004A=8111111111", "0A0001C011A=Kiss Anna Maria Terezia", "0A0001C007A=x7",
          "0D0001C0136AA=abcdefgh", "0E0001B001A=1", "0E0001C0152CA=5"},
         {"0D0001C001A=a", "0D0001C006A=f", "0D0001B001A=Minta Kereskedelmi es Szolgaltato Kft",
          "0D0001B005A=x7", "0E0001B002A=Minta Kereskedelmi es Szolgaltato Kft",
          "0E0001B005A=Kiss Anna Maria Terezia", "0E0001B006A=x7", "0E0001B007A=8111111111"},
         {"0D0001C007A", "=g"}},
    };
    checkFinishCases(
        cases,
        [](TStringList& s) {
            Form_A06084::CleanUpPersonSheet(s);
            Form_A06084::SetPageHeaders(s);
        },
        [](TFieldList& list) { Form_A06084::FinishPerson(list); });
}

// The working list keeps what its walks learn of each code from person to
// person: persons finished one after another on one list, in either order,
// each give the lines their own sheet gives, whatever the persons before had
// on the same codes.
TEST(A06084PersonSheet, PersonsOneAfterAnotherOnOneListGiveTheirSheetsLines)
{
    const QList<QStringList> persons = {
        identity + QStringList{"0E0002B001A=2", "0E0002C0152CA=6", "0E0002B009A=02", "0E0002C0151AA=0401",
                               "0E0002C0151CA=0430", "0F0001B001A=1", "0F0001B008A=3"},
        identity + QStringList{"0E0002B001A=2", "0E0002B008A=20", "0F0001B001A=1", "0F0001C0201AA=5",
                               "0A0001D009A=4", "0E0002B003A=stale", "0D0001C0136AA=xy"},
        QStringList{"0E0001B001A=1", "0E0001C0152CA=5", "0E00X1B001A=1", "0E00X1B009A=02", "0E00X1C0151AA=0101",
                    "0E00X1C0151CA=0131", "0A0001D0001AA=old"},
        identity + QStringList{"0e0002C0152CA=1", "0e0002B001A=2", "0e0002B009A=01", "0D0001C002A=q",
                               "0B0001C0062BA=7"},
        identity + QStringList{"0B0001C0062BA=7", "0C0001D0101BA=5", "0D0001C0136AA=abcdefgh", "0E0001B001A=1",
                               "0E0001C0152CA=5", "0A0001C007A=x7"},
        QStringList{"0B0001C0062DA=4", "0B0001C0062BA=7", "0C0001D0103BA=0", "0C0001D0101BA=0", "0E0001B001A=1",
                    "0E0001C0152CA=5", "0A0001C003A=Masik Bt"},
    };
    for (const bool reversed : {false, true}) {
        TFieldList list;
        for (qsizetype i = 0; i < persons.size(); ++i) {
            const qsizetype at = reversed ? persons.size() - 1 - i : i;
            SCOPED_TRACE(testing::Message() << "person " << at << (reversed ? " (reversed)" : ""));
            TStringList sheet = sheetOf(persons[at]);
            Form_A06084::CleanUpPersonSheet(sheet);
            Form_A06084::SetPageHeaders(sheet);
            sheet.Sort();
            list.Clear();
            for (const QString& line : persons[at]) {
                const qsizetype eq = line.indexOf(QLatin1Char('='));
                list.SetValues(line.left(eq), line.mid(eq + 1));
            }
            Form_A06084::FinishPerson(list);
            TStringList fromList;
            list.AssignTo(fromList);
            fromList.Sort();
            EXPECT_EQ(fromList.ToQStringList().join('\n').toStdString(), sheet.ToQStringList().join('\n').toStdString());
        }
    }
}

TEST(A06084MainSheet, FilterSheetPartsKeepsTheReturnsPart)
{
    const TStringList main = sheetOf({"0A0001E007A=Minta Kft", "0B0001C0001MA=0", "0B0001C0002AA=5",
                                      "0F0001C0411AA=1", "0G0001C0450AA=2"});
    TStringList ordinary(main);
    Form_A06084::FilterSheetParts(ordinary, false);
    // Amounts present: the zero of row 01 goes.
    EXPECT_EQ(linesOf(ordinary), (QStringList{"0A0001E007A=Minta Kft", "0B0001C0002AA=5"}));
    TStringList correction(main);
    Form_A06084::FilterSheetParts(correction, true);
    EXPECT_EQ(linesOf(correction), (QStringList{"0A0001E007A=Minta Kft", "0B0001C0001MA=0", "0F0001C0411AA=1",
                                                "0G0001C0450AA=2"}));
    TStringList empty = sheetOf({"0A0001E007A=Minta Kft"});
    Form_A06084::FilterSheetParts(empty, false);
    EXPECT_EQ(linesOf(empty), (QStringList{"0A0001E007A=Minta Kft", "0B0001C0001MA=0"}));
}

// ---- Plausibility -------------------------------------------------------------

// A return whose main sheet holds row 23 (row 20 of the monthly file) over
// the year as imported, spread over months, and persons with row-155 fields.
std::unique_ptr<TDokumentumok> plausibilityReturn(qint64 imported, const QList<QStringList>& persons)
{
    auto docs = std::make_unique<TDokumentumok>();
    docs->SetCorrectionSerial(-1);
    docs->SetCompanyName(QStringLiteral("Minta; Kft\r\n"));
    docs->SetTaxNumber(QStringLiteral("12345678-2-41"));
    TStringList main;
    main.Add(QStringLiteral("0C0001C0023AA=%1").arg(imported - imported / 2));
    main.Add(QStringLiteral("0C0001C0023LA=%1").arg(imported / 2));
    docs->Main()->Add(main);
    for (const QStringList& lines : persons) {
        TDokumentum person;
        person.Add(TStringList(lines));
        docs->Add(person);
    }
    return docs;
}

class TCapture : public Form_A06084::TDifferenceReportTarget
{
public:
    TCapture() { Form_A06084::SetDifferenceReportTarget(this); }
    ~TCapture() override { Form_A06084::SetDifferenceReportTarget(nullptr); }
    void Show(const TStringList& page, const output::TTalvexPageInfo&, const QString& pdf) override
    {
        Pages.append(page.ToQStringList());
        PdfFileName = pdf;
    }
    QList<QStringList> Pages;
    QString PdfFileName;
};

TEST(A06084Plausibility, ReportsOnlyComputedTotalsAboveTheImportedOnesByMoreThanTwo)
{
    // 2 300 400 forints over two persons and two E pages make 2300 thousand.
    const QList<QStringList> persons = {{"0E0001C0155CA=1000000", "0E0002C0155CA=300400"},
                                        {"0E0001C0155CA=1000000", "0E0001C0156CA=999999"}};
    const struct
    {
        qint64 imported;
        bool passes;
    } cases[] = {{2300, true}, {2298, true}, {2297, false}, {999999999, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.imported);
        TCapture capture;
        auto docs = plausibilityReturn(c.imported, persons);
        EXPECT_EQ(Form_A06084::CheckPlausibility(*docs, "/tmp/x/report.pdf"), c.passes);
        const Form_A06084::TPlausibility totals = Form_A06084::ComputePlausibility(*docs);
        EXPECT_EQ(totals.Computed[20], 2300);
        EXPECT_EQ(totals.Imported[20], c.imported);
        EXPECT_EQ(docs->MonthGrid(20, 1) + docs->MonthGrid(20, 12), c.imported);
        ASSERT_EQ(capture.Pages.size(), c.passes ? 0 : 1);
        if (c.passes) continue;
        EXPECT_EQ(capture.PdfFileName, QStringLiteral("/tmp/x/report.pdf"));
        const QStringList& page = capture.Pages[0];
        ASSERT_EQ(page.size(), 11);
        EXPECT_EQ(page[0], QStringLiteral("setfont=Times New Roman;12;normal"));
        EXPECT_EQ(page[3], QStringLiteral("text=450; 40;left;Minta; Kft")); // control characters gone
        EXPECT_EQ(page[4], QStringLiteral("text=450; 80;left;12345678-2-41"));
        EXPECT_EQ(page[6],
                  QStringLiteral(
                      "text= 40;160;Left;Az importált és a számított adatok a következő sorokban eltérnek:"));
        EXPECT_EQ(page[8], QStringLiteral("mtext=40;220;1600;left;") + Form_A06084::RowLabel(23));
        EXPECT_EQ(page[9], QStringLiteral("text=2060;220;right;2 300 eFt"));
        EXPECT_EQ(page[10], QStringLiteral("text=1700;220;right;2 297 eFt"));
    }
}

TEST(A06084Plausibility, WholeThousandsSixtyFourBitsAndSelfRevisions)
{
    const struct
    {
        const char* amount;
        qint64 thousands;
    } rounding[] = {{"1499", 1},
                    {"1500", 2},
                    {"999", 0},
                    {"500", 0},
                    {"-1500", -2},
                    {"-999", 0},
                    {"5000000000000", 5000000000}};
    for (const auto& r : rounding) {
        auto docs = plausibilityReturn(0, {{QStringLiteral("0E0001C0155CA=") + r.amount}});
        EXPECT_EQ(Form_A06084::ComputePlausibility(*docs).Computed[20], r.thousands) << r.amount;
    }
    // Far above 2^31 thousand on both sides: no wrap into a pass or a report.
    TCapture capture;
    auto big = plausibilityReturn(0, {{"0E0001C0155CA=3000000000000"}});
    big->Main()->Items(0)->SetValues("0C0001C0023AA", "2000000000");
    big->Main()->Items(0)->SetValues("0C0001C0023LA", "1000000000");
    EXPECT_TRUE(Form_A06084::CheckPlausibility(*big, QString()));
    big->Main()->Items(0)->SetValues("0C0001C0023LA", "999999997");
    EXPECT_FALSE(Form_A06084::CheckPlausibility(*big, QString()));
    ASSERT_EQ(capture.Pages.size(), 1);
    EXPECT_TRUE(capture.Pages[0].contains("text=2060;220;right;3 000 000 000 eFt"));

    auto revision = plausibilityReturn(0, {{"0E0001C0155CA=9000000"}});
    revision->SetCorrectionSerial(2);
    EXPECT_TRUE(Form_A06084::CheckPlausibility(*revision, QString()));
    EXPECT_EQ(capture.Pages.size(), 1);
}

TEST(A06084Plausibility, SumFieldOverPagesAndRowLabels)
{
    TStringList sheet = sheetOf({"0G0001C0210CA=1", "0E0002C0155CA=20", "0E0001C0155CA=300",
                                 "0E0001C0155BA=4000", "0e0003c0155ca=5", "0E0001D0155CA=60000"});
    EXPECT_EQ(Form_A06084::SumFieldOverPages(&sheet, "0E0001C0155CA"), 325);
    EXPECT_EQ(Form_A06084::SumFieldOverPages(&sheet, "0G0009C0210CA"), 1);
    EXPECT_EQ(Form_A06084::SumFieldOverPages(nullptr, "0E0001C0155CA"), 0);
    EXPECT_TRUE(sheet.Strings(0).startsWith("0E0001C0155BA")); // sorted on the way

    // The first template line whose row column holds the row's digits.
    EXPECT_EQ(Form_A06084::RowLabel(10), QStringLiteral("10. sor"));
    EXPECT_EQ(Form_A06084::RowLabel(23), QStringLiteral("23. sor"));
    EXPECT_EQ(Form_A06084::RowLabel(18), QString());
    EXPECT_EQ(Form_A06084::RowLabel(60), QString());

    library::TListContainer* container = library::FindListContainer("LC_06084A_01");
    ASSERT_NE(container, nullptr);
    TStringList& tmpl = *container->Lines();
    const TStringList saved(tmpl);
    struct TRestore
    {
        TStringList& tmpl;
        const TStringList& saved;
        ~TRestore() { tmpl = saved; }
    } restore{tmpl, saved};
    for (int i = 0; i < tmpl.Count(); ++i) {
        if (tmpl.Strings(i).startsWith("01")) {
            QStringList cols = tmpl.Strings(i).split('\t');
            cols[2] = QString(100, QChar(0x0151)); // ő
            tmpl.SetStrings(i, cols.join('\t'));
        }
        if (tmpl.Strings(i).startsWith("03")) tmpl.SetStrings(i, "113\t<#>\tnot row 3\t0B0001C0003AA");
    }
    EXPECT_EQ(Form_A06084::RowLabel(1), QString(90, QChar(0x0151)) + QStringLiteral("..."));
    // "113" holds "11" and comes before the line of row 11.
    EXPECT_EQ(Form_A06084::RowLabel(11), QStringLiteral("not row 3"));
    // A label column without a tab after it gives no label.
    for (int i = 0; i < tmpl.Count(); ++i)
        if (tmpl.Strings(i).startsWith("113")) tmpl.SetStrings(i, "113\t<#>\tnot row 3");
    EXPECT_EQ(Form_A06084::RowLabel(11), QString());
}

} // namespace
