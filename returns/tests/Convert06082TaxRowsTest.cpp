// The 06082 payable tax rows and the rows settled with the yearly tables, on
// returns built by hand.

#include "platform/DateTime.h"
#include "returns/convert/k06082/Form_A06082.h"

#include <gtest/gtest.h>

using namespace returns;

namespace
{

// A return of month with one earlier-month value of a field (in month 1)
// and the main sheet's own lines.
struct TReturn
{
    // The main sheet holds the month being converted, and Months() holds one sheet for each month
    // before it.
    TDokumentumok docs;

    // Lines are given as code=value. Month 3 gets two earlier sheets, January with the values of
    // earlier and February empty, so a sum over the earlier months equals the one value given.
    // Month 1 gets no earlier sheet and its earlier values are dropped.
    TReturn(int month, const QStringList& mainLines, const QStringList& earlier = {})
    {
        // With -1 the return is no correction. The case with serial 2 below shows that a
        // correction takes no carry.
        docs.SetCorrectionSerial(-1);
        docs.SetKind(5);
        docs.SetMonth(month);
        docs.Main()->SetPeriodFrom(platform::EncodeDate(2006, month, 1));
        TStringList main;
        for (const QString& l : mainLines)
            main.Add(l);
        docs.Main()->Add(main);
        for (int k = 1; k < month; ++k) {
            TStringList sheet;
            if (k == 1)
                for (const QString& l : earlier)
                    sheet.Add(l);
            docs.Months()->Add(sheet);
        }
        // Record n of a yearly table is at index n - 1 and month m at column m - 1, so the tests
        // need the tables at full length before they write to an index such as [38][9].
        docs.BerkotRows().assign(59, TMonthRow{});
        docs.AFRows().assign(64, TMonthRow{});
    }
    QString main(const char* code) const { return docs.Main()->Items(0)->Values(QLatin1String(code)); }
    // Reads the extra sheet with the unrounded forint amounts, which is there only once
    // ComputeTaxRows has run.
    QString calculated(const char* code) const
    {
        return docs.Main()->ExtraItems(0)->Values(QLatin1String(code));
    }
};

// The carry is the earlier sum less its rounded thousands, and D is the rounded total less what
// the current amount rounds to alone. For 2600 and 1600 the carry is 2600 - 3000 = -400, the total
// 1200 gives C = 1, and 1600 alone gives 2, so D = -1.
TEST(Form06082TaxRows, PayableRowsCarryTheEarlierMonthsRemainder)
{
    struct TCase
    {
        const char* name;
        int month;
        qint64 earlier, current;
        int correctionSerial;
        bool inThousands;
        const char *c, *d;
    };
    const std::vector<TCase> cases = {
        {"January", 1, 0, 1400, -1, true, "1", "0"},
        {"January, a half", 1, 0, 1500, -1, true, "2", "0"},
        {"earlier 2600, current 400", 3, 2600, 400, -1, true, "0", "0"},
        {"earlier 2600, current 1400", 3, 2600, 1400, -1, true, "1", "0"},
        {"earlier 2600, current 1600", 3, 2600, 1600, -1, true, "1", "-1"},
        {"a negative total zeroes both", 3, 0, -3000, -1, true, "0", "0"},
        {"a refund carried into a small month", 3, 2400, -1000, -1, true, "0", "0"},
        {"a correction carries nothing", 3, 2600, 1600, 2, true, "2", "0"},
        {"in forints: C is carry and current, D the carry", 3, 2600, 400, -1, false, "0", "-400"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TReturn r(c.month, {QStringLiteral("0E0001C0067CA=%1").arg(c.current)},
                  {QStringLiteral("0E0001C0067CA=%1").arg(c.earlier)});
        r.docs.SetCorrectionSerial(c.correctionSerial);
        TStringList rows;
        Form_A06082::ComputeTaxRows(r.docs, false, c.inThousands, &rows);
        EXPECT_EQ(r.main("0B0001C0006CA"), QLatin1String(c.c));
        EXPECT_EQ(r.main("0B0001A0006DA"), QLatin1String(c.d));
        // The unrounded amount leaves the carry out, so it equals the current value in each case,
        // even where C is zeroed or the return is a correction.
        EXPECT_EQ(r.calculated("0B0001C0006CA"), QString::number(c.current));
        EXPECT_EQ(rows.Values("0B0001C0006CA"), QString::number(c.current));
        // Every page-B row is written, also as 0.
        EXPECT_EQ(r.main("0B0001C0015CA"), "0");
        EXPECT_EQ(r.main("0B0001A0015DA"), "0");
        EXPECT_EQ(r.docs.Main()->ExtraCount(), 1);
        // Without the earlier months rows 29 to 34 stay untouched.
        EXPECT_TRUE(r.main("0C0001C0029CA").isEmpty());
    }
    // Rows with two sources add them before rounding.
    TReturn two(1, {"0E0001C0071CA=600", "0E0001C0072CA=600"});
    // Rounded one by one, 600 and 600 would give 2; their sum 1200 gives 1. The last argument may
    // be null when the caller needs no list of rows.
    Form_A06082::ComputeTaxRows(two.docs, false, true, nullptr);
    EXPECT_EQ(two.main("0B0001C0011CA"), "1");
    EXPECT_EQ(two.calculated("0B0001C0011CA"), "1200");
}

// From a thousand up the remainder is the sum less its nearest thousand, with the half going up:
// 2500 - 3000 = -500. Below a thousand nothing was payable yet, so 999 is carried whole instead of
// as -1.
TEST(Form06082TaxRows, EarlierMonthsRemainderKeepsSumsBelowAThousandWhole)
{
    for (const auto& [sum, remainder] : {std::pair{999LL, 999LL},
                                         {-999LL, -999LL},
                                         {1600LL, -400LL},
                                         {1000LL, 0LL},
                                         {-1600LL, 400LL},
                                         {2500LL, -500LL},
                                         {0LL, 0LL}}) {
        TReturn r(4, {}, {QStringLiteral("0C0001C0031CA=%1").arg(sum)});
        EXPECT_EQ(Form_A06082::EarlierMonthsRemainder(r.docs, "0C0001C0031CA", 4), remainder) << sum;
        // January has no earlier months.
        EXPECT_EQ(Form_A06082::EarlierMonthsRemainder(r.docs, "0C0001C0031CA", 1), 0);
    }
}

// Unlike the payable rows, the calculated amount here includes the carry, while the list in rows
// holds the month's own amount without it. For row 30 these are 800 and 1200.
TEST(Form06082TaxRows, YearlyRowsFromTheMonthTables)
{
    for (const bool marked : {false, true}) {
        SCOPED_TRACE(marked ? "company record marked" : "company record all zero");
        TReturn r(10, {"0E0001C0067CA=3000", "0E0001C0073CA=10000", "0D0001C0047CA=5000", "0C0001C0023CA=4"},
                  {"0C0001C0031CA=999", "0C0001C0030CA=1600"});
        r.docs.BerkotRows()[36][9] = 7000;   // record 37
        r.docs.BerkotRows()[27][9] = 6200;   // record 28
        r.docs.BerkotRows()[38][9] = 50000;  // record 39
        r.docs.BerkotRows()[10][9] = 1002;   // record 11: a quarter is 250.5
        r.docs.AFRows()[29][9] = 400;        // record 30
        r.docs.AFRows()[30][9] = 700;        // record 31
        r.docs.BerkotRows()[36][8] = 999999; // another month's column is never read
        // The mark takes a quarter of record 11 off row 34. The unmarked pass sets no company
        // record at all.
        if (marked) {
            QByteArray company(937, '\0');
            company[151] = 1;
            company[152] = '1';
            r.docs.SetCompanyRecord(company);
        }
        TStringList rows;
        Form_A06082::ComputeTaxRows(r.docs, true, true, &rows);
        // 29: 7000 - 3000; 30: 6200 - 5000 with 1600 of January (-400 left),
        // 0.8 thousand is 0;
        // 31: 400 with January's 999 kept whole; 32: 700, 0.7 thousand is 0;
        // 33: 250 x 4; 34: 50000 (less 250, half to even, when marked) less
        // row 9's 10000 and row 33's thousand.
        const struct
        {
            const char *code, *main, *calculated, *own;
        } expected[] = {
            {"0C0001C0029CA", "4", "4000", "4000"},
            {"0C0001C0030CA", "0", "800", "1200"},
            {"0C0001C0031CA", "1", "1399", "400"},
            {"0C0001C0032CA", "0", "700", "700"},
            {"0C0001C0033CA", "1", "1000", "1000"},
            {"0C0001C0034CA", marked ? "39" : "39", marked ? "38750" : "39000", marked ? "38750" : "39000"},
        };
        // Row 34 prints 39 in both passes, as 38750 and 39000 round to the same thousand; only the
        // calculated and own amounts tell the passes apart.
        for (const auto& e : expected) {
            EXPECT_EQ(r.main(e.code), QLatin1String(e.main)) << e.code;
            EXPECT_EQ(r.calculated(e.code), QLatin1String(e.calculated)) << e.code;
            EXPECT_EQ(rows.Values(QLatin1String(e.code)), QLatin1String(e.own)) << e.code;
        }
    }
}

} // namespace
