// The 0608 main sheet: tax rows, the yearly part and the merge of the
// accounting program's files, in process over hand-made returns and over
// company folders written by the fixture generator.

#include "platform/DateTime.h"
#include "returns/APEHBevallasXMLWriter.h"
#include "returns/ReturnProgress.h"
#include "returns/convert/ConvertReturn.h"
#include "returns/convert/k0608/Form_A0608.h"
#include "returns/tests/ConvertFixtures.h"

#include <QDate>
#include <QFile>
#include <gtest/gtest.h>

using namespace returns;
using convertfixtures::MakeFolder;
using convertfixtures::Scenario;

namespace
{

// A null list gives the marker text instead of a crash, so a sheet or month that was not built
// fails as an ordinary mismatch that shows what was missing.
QString valueOf(const TStringList* list, const QString& code)
{
    return list ? list->Values(code) : QStringLiteral("<no list>");
}

// A return of month m whose main sheet holds lines, with earlier months'
// sheets (month k at index k - 1).
struct TReturn
{
    TDokumentumok docs;

    // The month reaches the calculation solely through the period start of the main document. The
    // earlier sheets are passed in calendar order, so the first one is January; months after the
    // last one passed have no sheet at all.
    TReturn(int month, const QStringList& main, const std::vector<QStringList>& earlier = {}, bool correction = false)
    {
        // Serial -1 marks an ordinary return and 0 a correction. The difference matters because a
        // correction drops the carry of the earlier months.
        docs.SetCorrectionSerial(correction ? 0 : -1);
        docs.SetKind(1);
        docs.Main()->Add(TStringList(main));
        docs.Main()->SetPeriodFrom(platform::EncodeDate(2006, month, 1));
        for (const QStringList& m : earlier) docs.Months()->Add(TStringList(m));
        // Row r of the yearly table sits at index r - 1, so 59 zeroed rows let a test set single
        // cells and leave the others counting as 0.
        docs.BerkotRows().assign(59, TMonthRow{});
    }
    QString Main(const QString& code) const { return valueOf(docs.Main()->Items(0), code); }
    // Reads the calculation list, which holds exact amounts where the main sheet holds thousands.
    // It is valid after ComputeTaxRows has run, since that call puts the list in as the first
    // extra list.
    QString Calculated(const QString& code) const
    {
        // EXPECT is used because an ASSERT cannot return early from a function with a return
        // value. If no extra list exists the lookup below decides what the caller sees.
        EXPECT_EQ(docs.Main()->ExtraCount(), 1);
        return valueOf(docs.Main()->ExtraItems(0), code);
    }
};

// Each case gives exact amounts and checks the rounded total, the difference and the exact amount.
// The carry is the earlier months' sum less that sum rounded to thousands: 1400 rounds to 1000 and
// leaves 400, which with a current 1200 makes 1600, so the total is 2. The current 1200 alone
// rounds to 1, and the difference is 2 - 1 = 1.
TEST(TaxRows, RoundToThousandsWithTheRemainderOfTheEarlierMonths)
{
    // Tax row 4: target 0B0001C0006CA, source 0C0001C0043AA, difference
    // 0B0001A0006DA. Tax row 9 sums two sources: 47 and 46.
    struct TCase
    {
        const char* name;
        int month;
        std::vector<QStringList> earlier;
        QStringList main;
        bool correction;
        const char* target;
        const char* total;
        const char* difference;
        // The exact current amount without the carry: with 400 carried and 1200 current it stays
        // 1200, not 1600. A negative amount is kept here even though its rounded total is cut to
        // 0.
        const char* calculated;
    };
    // The sums of the earlier months are taken before rounding. In the second case 1000 + 600 =
    // 1600 rounds to 2000 and carries -400, so 1000 - 400 = 600 still rounds to 1. Rounding each
    // month by itself would give another remainder.
    const std::vector<TCase> cases = {
        {"January: no earlier month counts", 1, {{"0C0001C0043AA=600"}}, {"0C0001C0043AA=1400"}, false,
         "0B0001C0006CA", "1", "0", "1400"},
        {"earlier 1600, current 1000: carry -400", 3, {{"0C0001C0043AA=1000"}, {"0C0001C0043AA=600"}},
         {"0C0001C0043AA=1000"}, false, "0B0001C0006CA", "1", "0", "1000"},
        {"earlier 1400, current 1000: carry 400", 2, {{"0C0001C0043AA=1400"}}, {"0C0001C0043AA=1000"}, false,
         "0B0001C0006CA", "1", "0", "1000"},
        {"earlier 1400, current 1200: the carry adds one", 2, {{"0C0001C0043AA=1400"}}, {"0C0001C0043AA=1200"},
         false, "0B0001C0006CA", "2", "1", "1200"},
        {"a negative total is 0", 1, {}, {"0C0001C0043AA=-3000"}, false, "0B0001C0006CA", "0", "0", "-3000"},
        {"a correction ignores the carry", 2, {{"0C0001C0043AA=1400"}}, {"0C0001C0043AA=1200"}, true,
         "0B0001C0006CA", "1", "0", "1200"},
        {"a missing earlier sheet counts 0", 4, {{"0C0001C0043AA=400"}}, {"0C0001C0043AA=1200"}, false,
         "0B0001C0006CA", "2", "1", "1200"},
        // Without row 46 in the carry the total would be 1 (remainder 200).
        {"row 9 carries and adds both of its sources", 2, {{"0C0001C0047AA=200", "0C0001C0046AA=200"}},
         {"0C0001C0047AA=700", "0C0001C0046AA=500"}, false, "0B0001C0011CA", "2", "1", "1200"},
        {"0.7 thousand in a current row is 1", 1, {}, {"0C0001C0043AA=700"}, false, "0B0001C0006CA", "1", "0",
         "700"},
        {"half a thousand goes away from zero", 1, {}, {"0C0001C0043AA=-1500", "0C0001C0044AA=2500"}, false,
         "0B0001C0007CA", "3", "0", "2500"},
        {"amounts beyond 32 bits", 1, {}, {"0C0001C0043AA=3000000000000"}, false, "0B0001C0006CA", "3000000000",
         "0", "3000000000000"},
    };
    // Order matters: the chain of conditions below picks by position, with the row that has two
    // sources as the fallback. A case with a new target needs its own branch, or it would be
    // checked against the wrong difference field.
    const QString differenceOf[] = {"0B0001A0006DA", "0B0001A0007DA", "0B0001A50064A"};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TReturn r(c.month, c.main, c.earlier, c.correction);
        TStringList rows;
        // With false as the second argument the rows that depend on the yearly table are left out,
        // so the calculation list ends with 13 entries instead of 18.
        Form_A0608::ComputeTaxRows(r.docs, false, true, &rows);
        EXPECT_EQ(r.Main(c.target), c.total);
        // The target is wrapped in a QString because comparing two const char pointers with ==
        // would compare addresses, not text.
        const QString difference = QString(c.target) == "0B0001C0006CA"   ? differenceOf[0]
                                   : QString(c.target) == "0B0001C0007CA" ? differenceOf[1]
                                                                          : differenceOf[2];
        EXPECT_EQ(r.Main(difference), c.difference);
        EXPECT_EQ(r.Calculated(c.target), c.calculated);
        // For these rows the caller's list and the stored calculation list agree. They part ways
        // for the earlier-month rows, where the caller's list leaves the remainder out.
        EXPECT_EQ(rows.Values(c.target), c.calculated);
        // Without the earlier-month rows the calculation list holds the 13 tax rows only.
        EXPECT_EQ(r.docs.Main()->ExtraItems(0)->Count(), 13);
        EXPECT_EQ(rows.Count(), 13);
    }
}

TEST(TaxRows, SubtotalsAreWrittenEvenWhenZeroAndTheCalculationListIsTheOnlyExtraList)
{
    // The two amounts sum to 2147483649, one step past the largest signed 32-bit number once the 2
    // is added to the maximum, so a subtotal kept in an int would overflow. The pair 5 and -2
    // shows that negative sources are added with their sign.
    TReturn r(3, {"0C0001C0031AA=2147483647", "0C0001C0032AA=2", "0C0001C0039AA=5", "0C0001C0041AA=-2"});
    // Two old extra lists are put in first, because the calculation must replace whatever is there
    // and not append to it or merge with it.
    r.docs.Main()->AddExtra(TStringList(QStringList{"stale=1"}));
    r.docs.Main()->AddExtra(TStringList(QStringList{"stale=2"}));
    Form_A0608::ComputeTaxRows(r.docs, true, true, nullptr);
    // The second run must leave the same result as the first. A subtotal that added to its own old
    // value would double, and an appended list would make two extra lists.
    Form_A0608::ComputeTaxRows(r.docs, true, true, nullptr);
    EXPECT_EQ(r.Main("0C0001C0033AA"), "2147483649");
    EXPECT_EQ(r.Main("0C0001C0038AA"), "0");
    EXPECT_EQ(r.Main("0C0001C0042AA"), "3");
    EXPECT_EQ(r.Main("0B0001C0001CA"), "2147484"); // row 1 reads the subtotal in full
    EXPECT_EQ(r.docs.Main()->ExtraCount(), 1);
    // The 13 tax rows plus the five earlier-month rows that the second argument switches on.
    EXPECT_EQ(r.docs.Main()->ExtraItems(0)->Count(), 18);
    EXPECT_EQ(r.Calculated("stale"), "");
    // Every written field holds a number, zero included.
    for (const Form_A0608::TTaxRow& row : Form_A0608::TaxRows) {
        EXPECT_FALSE(r.Main(row.Target).isEmpty()) << row.Target;
        EXPECT_FALSE(r.Main(row.Difference).isEmpty()) << row.Difference;
    }
}

// The company record with the kind mark at 151: length byte, then the text.
QByteArray companyWithMark(int length, char first)
{
    // The record is zero-filled at its full size, so the two bytes set below are the sole
    // difference between the cases.
    QByteArray company(TDokumentumok::CompanyRecordSize, '\0');
    company[151] = static_cast<char>(length);
    company[152] = first;
    return company;
}

TEST(TaxRows, EarlierMonthRowsFromTheYearlyTable)
{
    // May. Yearly rows 37, 28, 21, 39 and 11 of month 5; earlier months leave
    // remainders -300 (D0026: 300 + 400), 200 (D0027: 1200), 0 (D0028),
    // -400 (D0029: 2600) and 100 (D0030).
    const std::vector<QStringList> earlier = {{"0B0001D0026CA=300", "0B0001D0030CA=100"},
                                              {"0B0001D0026CA=400"},
                                              {"0B0001D0027CA=1200"},
                                              {"0B0001D0029CA=2600"}};
    // These are the amounts of May itself. The earlier-month rows subtract some of them from the
    // yearly cells, for example 50000 - 12000 for the first row checked below.
    const QStringList main = {"0C0001C0043AA=12000", "0C0001C0034AA=4000", "0C0001C0039AA=3000",
                              "0B0001D0022CA=6", "0C0001C0048AA=7000"};
    struct TCase
    {
        const char* name;
        QByteArray company;
        // The exact amount is what tells the marks apart: 81898 and 81900 both round to 82, so the
        // main sheet alone could not show whether the mark was honoured.
        const char* exact30;
        // The same amount before the earlier months' remainder of 100 is taken off, for example
        // 81898 + 100 = 81998.
        const char* rows30;
    };
    // With the mark "1": Y = 90000 - round-half-even(10 * 0.25) = 89998, less
    // row 7's exact 7000, less P = 1 * 1000, less the remainder 100.
    const TCase cases[] = {
        {"mark 1", companyWithMark(1, '1'), "81898", "81998"},
        {"mark 2", companyWithMark(1, '2'), "81900", "82000"},
        {"a 1 outside the text's length", companyWithMark(0, '1'), "81900", "82000"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TReturn r(5, main, earlier);
        r.docs.SetCompanyRecord(c.company);
        // The cells go in at row - 1 and at index 4, which is May, since both dimensions count
        // from zero.
        for (auto [row, value] : {std::pair{37, 50000}, {28, 30000}, {21, 20000}, {39, 90000}, {11, 10}})
            r.docs.BerkotRows()[static_cast<size_t>(row - 1)][4] = value;
        // Index 36 is row 37 and index 3 is April. If the calculation took the wrong month, 99999
        // would show up in place of 50000.
        r.docs.BerkotRows()[36][3] = 99999; // another month of the same row
        TStringList rows;
        Form_A0608::ComputeTaxRows(r.docs, true, true, &rows);

        const struct
        {
            const char* code;
            const char* main;
            const char* exact;
            const char* rows;
        } expected[] = {
            {"0B0001D0026CA", "38", "38300", "38000"}, // 50000 - 12000 + 300
            {"0B0001D0027CA", "26", "25800", "26000"}, // 30000 - 4000 - 200
            {"0B0001D0028CA", "17", "17000", "17000"}, // 20000 - 3000
            {"0B0001D0029CA", "1", "1100", "1500"},    // 250 * 6 - 400
            {"0B0001D0030CA", "82", c.exact30, c.rows30},
        };
        // Three views of one row: thousands on the main sheet, exact with the remainder, and exact
        // without it. Row D0026 reads 38, 38300 and 38000, because 300 + 400 = 700 rounds to 1000,
        // the remainder is -300, and subtracting it adds 300. Row D0029 adds its remainder
        // instead: 1500 - 400 = 1100.
        for (const auto& e : expected) {
            EXPECT_EQ(r.Main(e.code), e.main) << e.code;
            EXPECT_EQ(r.Calculated(e.code), e.exact) << e.code;
            EXPECT_EQ(rows.Values(e.code), e.rows) << e.code;
        }
        EXPECT_EQ(rows.Count(), 18);
    }

    // Below one thousand an earlier-month row is 0 (a current row would be 1).
    TReturn small(2, {});
    // Index 27 is row 28 and index 1 is February, the source of the D0027 row. Its exact amount is
    // kept at 700 while the printed thousand is 0.
    small.docs.BerkotRows()[27][1] = 700;
    Form_A0608::ComputeTaxRows(small.docs, true, true, nullptr);
    EXPECT_EQ(small.Main("0B0001D0027CA"), "0");
    EXPECT_EQ(small.Calculated("0B0001D0027CA"), "700");
    // A yearly table shorter than its rows reads 0 instead of running past its end.
    TReturn shortTable(2, {});
    // Twenty rows leave row 37, the source of the D0026 row, outside the table.
    shortTable.docs.BerkotRows().resize(20);
    Form_A0608::ComputeTaxRows(shortTable.docs, true, true, nullptr);
    EXPECT_EQ(shortTable.Calculated("0B0001D0026CA"), "0");
}

// ---- Company folders --------------------------------------------------------------

const char* const Company =
    R"("06BerCeg.dat": [{"name": "Minta Kft", "tax_number": "12345678-2-41", "postal_code": "1111",
                         "town": "Budapest", "street": "Fő", "street_type": "utca", "house": "1",
                         "floor": "2", "door": "3"}])";
// One member of the scenario's files object. The keys 01 and 02 are what the person rows in the
// other payroll files refer to.
const char* const TwoPersons =
    R"("K_Szem06.dat": [{"key": "01", "name": "Kiss Anna", "taxid": "8111111111", "sex": "f"},
                        {"key": "02", "name": "Nagy Béla", "taxid": "8222222222", "sex": "M"}])";
// The file is present but has no records, which is not the same as a folder without the file.
const char* const NoBCD = R"("K0608_3.dat": [])";

QString monthFile(int month)
{
    // Sets the month being returned. The 111 in row 31 is there to be overwritten: the summary
    // rules replace it with the sum over the persons, which is 0 when no person fills it.
    return QStringLiteral(R"("K0608_A.dat": [{"month": "%1", "row1": 5, "row16": 7, "row31": 111}])").arg(month);
}

// A stored 0608 main sheet of month k, written by hand.
QString stored(int k, const QString& taxNumber, const QString& main)
{
    // The period ends on the last day of the month, found by going one month on and one day back:
    // 1 April gives 1 May and then 30 April, whatever the month's length.
    const QDate from(2006, k, 1);
    // The month is padded to two digits, as in 060804.xml. The remaining four texts go into one
    // arg call, which replaces them in a single pass, so a percent sign inside the main fields
    // would not be taken for a marker.
    return QStringLiteral(R"("0608%1.xml": {"company": "Minta Kft", "tax_number": "%2", "from": "%3", "to": "%4",
                             "main": {%5}})")
        .arg(k, 2, 10, QLatin1Char('0'))
        .arg(taxNumber, from.toString("yyyyMMdd"), from.addMonths(1).addDays(-1).toString("yyyyMMdd"), main);
}

struct TConverted
{
    std::unique_ptr<TDokumentumok> docs = std::make_unique<TDokumentumok>();
    TConvertWarnings warnings;
    // Differs from the -1 that a folder without a return gives, so a conversion that never
    // assigned a result cannot pass for one.
    int result = -2;

    // Runs the whole conversion while the object is built, so a test works on the finished return.
    // An exception would leave the constructor and no object would exist, which is why the tests
    // for bad dates call ConvertReturn themselves.
    explicit TConverted(const QString& folder, int serial = -1)
    {
        // Must come before the conversion, which treats corrections differently.
        docs->SetCorrectionSerial(serial);
        result = ConvertReturn(folder + "/", *docs, 1, &warnings);
    }
    // Months are counted from 1 here and stored from 0. The caller checks the count first, because
    // a month not before the return's own has no sheet.
    const TStringList* Month(int k) const { return docs->Months()->Items(k - 1); }
    const TStringList* Main() const { return docs->Main()->Items(0); }
    // Finds the first person with the trimmed name and gives null when there is none, so a test
    // that goes on to use the person should check it first.
    const TDokumentum* Person(const QString& name) const
    {
        for (int i = 0; i < docs->Count(); ++i)
            if (docs->Items(i)->Name().trimmed() == name) return docs->Items(i);
        return nullptr;
    }
    QString Warnings() const { return warnings.Items().join('\n'); }
};

// The yearly cells are triples of row, month and value. The stored returns hold 5000 and 6000
// where the tables hold 400 and 900, so the amounts in the two earlier months show which source
// was used.
TEST(ConvertSummary, MainSheetHeaderAmountsAndTheMonthsOfTheYear)
{
    // March: the stored January and February returns are never read.
    const QString folder = MakeFolder(Scenario(
        {Company, TwoPersons, monthFile(3), NoBCD},
        QStringLiteral(R"(, "text_files": {"evall06.dat": "  8765432109\r\n"},
                          "yearly_tables": {"K0608AFT.dat": {"rows": 53, "cells": [[31, 1, 400], [43, 2, 900]]},
                                            "K0608AE.dat": {"rows": 30, "cells": [[16, 3, 12], [25, 3, 34]]},
                                            "BERKOT06.dat": {"rows": 3}, "KEREK06.dat": {"rows": 20}},
                          "stored_returns": {%1, %2})")
            .arg(stored(1, "12345678-2-41", R"("0C0001C0031AA": "5000")"),
                 stored(2, "12345678-2-41", R"("0C0001C0043AA": "6000")"))));
    const TConverted c(folder);
    ASSERT_EQ(c.result, 2) << c.Warnings().toStdString();
    const TStringList* main = c.Main();
    ASSERT_TRUE(main);
    // The address parts appear twice, as the main sheet has two address blocks fed from the same
    // record. The house number goes in as 1, the floor as 2 and the door as 3, so swapped fields
    // would be noticed. The number from the text file is expected without its leading blanks and
    // line end.
    for (const auto& [code, value] :
         {std::pair{"0A0001C002A", "12345678-2-41"}, {"0A0001C007A", "Minta Kft"}, {"0A0001C008A", "1111"},
          {"0A0001C017A", "1111"}, {"0A0001C009A", "Budapest"}, {"0A0001C018A", "Budapest"},
          {"0A0001C010A", "Fő"}, {"0A0001C019A", "Fő"}, {"0A0001C011A", "utca"}, {"0A0001C020A", "utca"},
          {"0A0001C012A", "1"}, {"0A0001C021A", "1"}, {"0A0001C015A", "2"}, {"0A0001C024A", "2"},
          {"0A0001C016A", "3"}, {"0A0001C025A", "3"}, {"0A0001C013A", ""}, {"0A0001C022A", ""},
          {"0A0001C028A", "20060301"}, {"0A0001C029A", "20060331"}, {"0A0001C034A", "2"},
          {"0A0001C004A", "8765432109"}, {"0B0001D0016CA", "12"}, {"0B0001D0025CA", "34"},
          {"0B0001D0020CA", "0"}})
        EXPECT_EQ(main->Values(code), value) << code;
    // Rows 1 to 53 of the A record: 1 and 16 are tax rows recomputed here;
    // row 31 is a summary-rule target (no person fills it).
    EXPECT_EQ(main->Values("0C0001C0031AA"), "0");
    // The persons carry the main sheet's identification.
    EXPECT_EQ(valueOf(c.Person("Kiss Anna")->Items(0), "0A0001C003A"), "8765432109");

    // A March return has sheets for the two months before it, not for the full year.
    ASSERT_EQ(c.docs->Months()->Count(), 2);
    EXPECT_EQ(valueOf(c.Month(1), "0C0001C0031AA"), "400");
    EXPECT_EQ(valueOf(c.Month(2), "0C0001C0043AA"), "900");
    // A made-up month is dated like the return itself.
    EXPECT_EQ(valueOf(c.Month(2), "0A0001C028A"), "20060301");
    // The table file has three rows, yet the list is expected at 59, so later code can index the
    // rows it needs. The other yearly table keeps the 20 rows of its file.
    EXPECT_EQ(c.docs->BerkotRows().size(), 59u);
    EXPECT_EQ(c.docs->KerekRows().size(), 20u);
    EXPECT_TRUE(c.warnings.IsEmpty()) << c.Warnings().toStdString();
}

TEST(ConvertSummary, StoredMonthsOfAnotherTaxNumberOrUnreadableAreMadeUp)
{
    // June: April stored and usable; May stored for another company; the
    // made-up January holds only its two period fields.
    const QString april = stored(4, "12345678-2-41", R"("0C0001C0043AA": "4400", "0B0001C0006CA": "4")");
    const QString may = stored(5, "99999999-2-41", R"("0C0001C0043AA": "5500")");
    const QString folder = MakeFolder(Scenario(
        {Company, TwoPersons, monthFile(6), NoBCD},
        QStringLiteral(R"(, "yearly_tables": {"K0608AFT.dat": {"rows": 53, "cells": [[43, 5, 50], [1, 2, 8]]}},
                          "stored_returns": {%1, %2})")
            .arg(april, may)));
    const TConverted c(folder);
    ASSERT_EQ(c.result, 2);
    ASSERT_EQ(c.docs->Months()->Count(), 5);
    // An earlier month whose yearly cells are all zero gets no amount fields, just the period of
    // the return being made, here June.
    EXPECT_EQ(c.Month(1)->ToQStringList(), (QStringList{"0A0001C028A=20060601", "0A0001C029A=20060630"}));
    EXPECT_EQ(valueOf(c.Month(2), "0B0001C0001CA"), "8");
    // April: the stored sheet, its tax row 4 holding the exact amount again.
    EXPECT_EQ(valueOf(c.Month(4), "0C0001C0043AA"), "4400");
    EXPECT_EQ(valueOf(c.Month(4), "0B0001C0006CA"), "4400");
    // May: made up.
    EXPECT_EQ(valueOf(c.Month(5), "0C0001C0043AA"), "50");
    EXPECT_TRUE(c.Warnings().contains("060805.xml")) << c.Warnings().toStdString();

    // A stored month that is no return, or has an impossible date, is made
    // up too and named.
    const QString broken = MakeFolder(Scenario(
        {Company, TwoPersons, monthFile(6), NoBCD},
        QStringLiteral(R"(, "text_files": {"060804.xml": "<nyomtatvanyok>not a return"},
                          "stored_returns": {%1})")
            .arg(stored(5, "12345678-2-41", R"("0C0001C0043AA": "5500")").replace("20060501", "20061301"))));
    const TConverted b(broken);
    // A bad stored month costs a warning and does not stop the conversion: both persons are still
    // there.
    ASSERT_EQ(b.result, 2);
    EXPECT_EQ(b.Month(4)->ToQStringList(), (QStringList{"0A0001C028A=20060601", "0A0001C029A=20060630"}));
    EXPECT_EQ(valueOf(b.Month(5), "0C0001C0043AA"), "");
    // The two files fail in different ways and get different texts: one is readable but has no
    // main sheet, the other has month 13 in its date.
    EXPECT_TRUE(b.Warnings().contains("060804.xml holds no main sheet")) << b.Warnings().toStdString();
    EXPECT_TRUE(b.Warnings().contains("060805.xml cannot be read")) << b.Warnings().toStdString();
}

TEST(ConvertSummary, StoredAprilWrittenByOurWriterCarriesItsExactAmountsIntoMay)
{
    // Row 4's source is the sum of E row 157 (summary rules). April: 1600;
    // January's table value 700. The April main sheet stores 2 (thousands).
    const QString common =
        QStringLiteral(R"(, "yearly_tables": {"K0608AFT.dat": {"rows": 53, "cells": [[43, 1, 700]]},
                                              "K0608AE.dat": {"rows": 53, "cells": [[16, 4, 77]]},
                                              "BERKOT06.dat": {"rows": 59, "cells": [[37, 4, 5000], [37, 5, 8000]]}})");
    // The amount lands in the field that the summary rules add up into the source of tax row 4, so
    // one number per month steers the whole calculation.
    auto person = [](int amount) {
        return QStringLiteral(R"("K0608_6.dat": [{"key": "01", "relationship": "20", "r157": %1}])").arg(amount);
    };
    const QString folder = MakeFolder(Scenario({Company, TwoPersons, monthFile(4), NoBCD, person(1600)}, common));
    {
        // April is converted and saved inside its own block, and the saved file is the one link to
        // May. The name must be 060804.xml in the same folder, since that is where the May
        // conversion looks for the earlier month.
        const TConverted april(folder);
        ASSERT_EQ(april.result, 2);
        // 1600 with January's remainder of -300: 1 (the exact amount alone would be 2).
        EXPECT_EQ(valueOf(april.Main(), "0B0001C0006CA"), "1");
        EXPECT_EQ(valueOf(april.Main(), "0B0001D0016CA"), "77");
        EXPECT_EQ(valueOf(april.Main(), "0B0001D0026CA"), "3"); // 5000 - 1600 + 0 remainder = 3400
        TCegRecord company;
        company.Name = april.docs->CompanyName();
        company.TaxNumber = april.docs->TaxNumber();
        CreateReturnWriter(1)->SaveReturn(company, *april.docs, folder + "/060804.xml");
    }
    // The same folder exported for May.
    const QString may = folder;
    {
        // Just the month file and the person's amounts are exported again. The company, the
        // persons and the yearly tables stay in the folder from the first export, and so does the
        // saved April return.
        const QString scenario = Scenario({monthFile(5), person(1300)});
        // The scenario text goes to a folder of its own, so the company folder holds nothing but
        // export files and returns.
        const QString file = testsupport::NewTempFolder() + "/may.json";
        testsupport::WriteFile(file, scenario.toUtf8());
        const auto run = convertfixtures::RunProgram(
            "python3", {QStringLiteral(TALVEX_SOURCE_DIR "/tools/exportfixtures/exportfixtures.py"), file, may});
        ASSERT_EQ(run.exit, 0) << run.err.toStdString();
    }
    const TConverted c(may);
    ASSERT_EQ(c.result, 2) << c.Warnings().toStdString();
    // No warning means that the reader accepted the file our writer made, with its tax number and
    // dates, and did not fall back to the yearly tables.
    EXPECT_TRUE(c.warnings.IsEmpty()) << c.Warnings().toStdString();
    const TStringList* april = c.Month(4);
    ASSERT_TRUE(april);
    // April's rows 1 to 30: the exact amounts of its tax rows, 0 for the others.
    EXPECT_EQ(valueOf(april, "0B0001C0006CA"), "1600");
    EXPECT_EQ(valueOf(april, "0B0001C0003CA"), "0");
    // April printed 77 here, so the 0 shows that these rows come from the recalculation and not
    // from the stored sheet or the table.
    EXPECT_EQ(valueOf(april, "0B0001D0016CA"), "0");
    EXPECT_EQ(valueOf(april, "0B0001D0026CA"), "3400");
    EXPECT_EQ(valueOf(april, "0B0001C0001CA"), "0");
    // May, by hand. Row 4: months 1 to 4 sum 700 + 1600 = 2300, remainder 300;
    // current 1300: alone 1, total round(1.6) = 2, difference 1.
    EXPECT_EQ(valueOf(c.Main(), "0B0001C0006CA"), "2");
    EXPECT_EQ(valueOf(c.Main(), "0B0001A0006DA"), "1");
    // D0026: 8000 - 1300 - remainder of 3400 (400) = 6300.
    EXPECT_EQ(valueOf(c.Main(), "0B0001D0026CA"), "6");
    // Checked next to the rounded 6, because a wrong remainder of up to a few hundred could still
    // round to the same thousand.
    EXPECT_EQ(valueOf(c.docs->Main()->ExtraItems(0), "0B0001D0026CA"), "6300");
}

const char* const AccountingMain =
    R"("T0608A.dat": [{"name": "  Számoló Bt ", "tax_number": "87654321111", "postal_code": "2000",
                       "town": "Szentendre", "street": "Fő tér", "house": "5", "contact": "Kovács Éva",
                       "phone": "+36 1 234", "from": "20060401", "to": "20060430"}])";

TEST(ConvertSummary, AccountingPersonsJoinThePayrollReturn)
{
    // The accounting file has one record for a payroll person, two for the same new person and one
    // without a tax identifier, so matching, adding and repeated adding run in one conversion.
    const QString folder = MakeFolder(Scenario(
        {Company, TwoPersons, monthFile(4), NoBCD, AccountingMain,
         R"("T0608M.dat": [
             {"name": "Kiss Anna", "taxid": "8111111111", "D/C/132/A": 2.5, "D/C/133/A": 3.5, "C/D/102/A": 10,
              "flag": 1},
             {"name": "  Új Ödön ", "taxid": "8333333333", "tax_number": "11111111111", "from": "20060401",
              "to": "20060415", "D/C/133/A": 2.5, "D/C/135/A": 2.5, "D/C/134/A": 0.4, "flag": 0},
             {"name": "Új Ödön", "taxid": "8333333333", "D/C/133/A": 1.5, "flag": 1},
             {"name": "Névtelen", "taxid": "", "D/C/132/A": 4}])"}));
    const TConverted c(folder);
    ASSERT_EQ(c.result, 4) << c.Warnings().toStdString(); // two payroll persons, two added
    ASSERT_EQ(c.docs->Count(), 4);
    // The payroll main sheet stays; the accounting A record only fills an empty one.
    EXPECT_EQ(valueOf(c.Main(), "0A0001C007A"), "Minta Kft");
    EXPECT_EQ(valueOf(c.Main(), "0A0001C034A"), "4");

    const TStringList* kiss = c.Person("Kiss Anna")->Items(0);
    EXPECT_EQ(valueOf(kiss, "0D0001C0132AA"), "2"); // 2.5 half to even
    EXPECT_EQ(valueOf(kiss, "0D0001C0133AA"), "4"); // 3.5
    // The 3.5 of row 133 alone, rounded to 4. With the 2.5 of row 132 added it would be 6, so that
    // row does not count towards this total.
    EXPECT_EQ(valueOf(kiss, "0C0001D0101AA"), "4");
    EXPECT_EQ(valueOf(kiss, "0C0001D0102AA"), "10");
    EXPECT_EQ(valueOf(kiss, "0D0001C0136AA"), "");

    const TDokumentum* added = c.Person("Új Ödön");
    ASSERT_TRUE(added);
    // Person() trims the name before it compares, so the exact name is checked separately: the
    // record has blanks around it that must not be kept.
    EXPECT_EQ(added->Name(), "Új Ödön");
    EXPECT_EQ(added->TaxId(), "8333333333");
    // Comes from the first of the two records. The second has no dates and must not clear those
    // already set.
    EXPECT_EQ(added->PeriodTo(), platform::EncodeDate(2006, 4, 15));
    const TStringList* sheet = added->Items(0);
    // Two records of one new person: 2.5 (2) and 1.5 (2) in row 133; row 101
    // adds the exact 2.5 + 2.5 before rounding (5), then 1.5 (2).
    EXPECT_EQ(valueOf(sheet, "0D0001C0133AA"), "4");
    EXPECT_EQ(valueOf(sheet, "0D0001C0135AA"), "2");
    EXPECT_EQ(valueOf(sheet, "0C0001D0101AA"), "7");
    // An amount of 0.4 rounds to 0 and is still written, unlike the zero totals below, which are
    // removed along with their names.
    EXPECT_EQ(valueOf(sheet, "0D0001C0134AA"), "0");
    EXPECT_EQ(valueOf(sheet, "0D0001C0136AA"), "2");
    EXPECT_EQ(valueOf(sheet, "0D0001C573A"), "2"); // the split reason follows 136
    EXPECT_EQ(valueOf(sheet, "0A0001C008A"), "11111111111");
    EXPECT_EQ(valueOf(sheet, "0A0001C013A"), "20060401");
    // Identification from the summary step; totals of zero cleaned up.
    EXPECT_EQ(valueOf(sheet, "0A0001C001A"), "12345678-2-41");
    EXPECT_EQ(valueOf(sheet, "0A0001C004A"), "Minta Kft");
    // Looks for the name itself, since Values gives an empty text both for a missing field and for
    // an empty one.
    EXPECT_EQ(sheet->IndexOfName("0B0001C0089DA"), -1);
    EXPECT_EQ(sheet->IndexOfName("0C0001C0096DA"), -1);
    EXPECT_EQ(valueOf(sheet, "0A0001C018A"), "1"); // page counts of sheets C and D
    EXPECT_EQ(valueOf(sheet, "0A0001C019A"), "1");
    // A blank tax identifier never matches: always a person of its own.
    EXPECT_TRUE(c.Person("Névtelen"));
}

TEST(ConvertSummary, AccountingOnlyFolders)
{
    const QString folder = MakeFolder(Scenario(
        {AccountingMain, R"("T0608M.dat": [{"name": "Új Ödön", "taxid": "8333333333", "C/D/102/A": 9,
                                            "from": "20060401", "to": "20060430"}])"}));
    // With no payroll files the persons and the main sheet come from the accounting files alone.
    // The summary rules still run: the person's 9 reaches row 31 and from there its subtotal, row
    // 33.
    const TConverted c(folder);
    ASSERT_EQ(c.result, 1);
    EXPECT_EQ(c.docs->Kind(), 1);
    EXPECT_EQ(c.docs->Main()->Name(), "Számoló Bt");
    EXPECT_EQ(c.docs->Main()->TaxId(), "87654321111");
    EXPECT_EQ(c.docs->PeriodFrom(), platform::EncodeDate(2006, 4, 1));
    EXPECT_EQ(c.docs->PeriodTo(), platform::EncodeDate(2006, 4, 30));
    // The accounting record fills the main document and the main sheet but not the company record,
    // so the company name stays empty.
    EXPECT_EQ(c.docs->CompanyName(), "");
    for (const auto& [code, value] :
         {std::pair{"0A0001C002A", "87654321111"}, {"0A0001C007A", "Számoló Bt"}, {"0A0001C009A", "Szentendre"},
          {"0A0001C010A", "Fő tér"}, {"0A0001C027A", "Kovács Éva"}, {"0A0001C026A", "+36 1 234"},
          {"0A0001C028A", "20060401"}, {"0A0001C034A", "1"}, {"0C0001C0031AA", "9"}, {"0C0001C0033AA", "9"}})
        EXPECT_EQ(valueOf(c.Main(), code), value) << code;
    EXPECT_NE(c.Main()->IndexOfName("0A0001C015A"), -1); // written even when empty
    // A payroll return for April would end with the three months before it and 59 yearly rows.
    // This path does not cut either list down.
    EXPECT_EQ(c.docs->Months()->Count(), 12);
    EXPECT_EQ(c.docs->BerkotRows().size(), 100u);

    // Accounting files without a record, and no payroll export: no return.
    const QString empty = MakeFolder(Scenario({R"("T0608A.dat": [])", R"("T0608M.dat": [])"}));
    const TConverted e(empty);
    EXPECT_EQ(e.result, -1);
    EXPECT_EQ(e.docs->Main()->Count(), 0);
}

TEST(ConvertSummary, AnImpossibleAccountingDateStopsTheConversionNamingTheRecord)
{
    // The same bad date is tried without and with a payroll export, because the accounting files
    // are merged on both paths.
    for (const char* payroll : {"", "payroll"}) {
        SCOPED_TRACE(payroll);
        // The first record is good and the second has 30 February. Merging record by record would
        // already have added person A when the error comes up, so the dates must be checked before
        // anything is merged.
        QStringList files = {R"("T0608M.dat": [{"name": "A", "taxid": "1", "from": "20060401"},
                                               {"name": "B", "taxid": "2", "from": "20060230"}])"};
        if (*payroll) files << Company << TwoPersons << monthFile(4) << NoBCD;
        else files << AccountingMain;
        const QString folder = MakeFolder(Scenario(files));
        TDokumentumok docs;
        docs.SetCorrectionSerial(-1);
        try {
            ConvertReturn(folder + "/", docs, 1);
            FAIL() << "no error";
        } catch (const EExportFileError& e) {
            // Records are counted from 1 in the message.
            EXPECT_TRUE(e.Message().startsWith("T0608M.dat: record 2")) << e.Message().toStdString();
        }
        // Nothing of the accounting files was merged.
        for (int i = 0; i < docs.Count(); ++i) EXPECT_NE(docs.Items(i)->Name(), "A");
    }
    // In the A record likewise.
    TDokumentumok docs;
    const QString folder = MakeFolder(Scenario({R"("T0608A.dat": [{"name": "X", "to": "20061301"}])",
                                                R"("T0608M.dat": [{"name": "A", "taxid": "1"}])"}));
    // EXPECT_THROW checks the type but gives no access to the exception, so the inner handler
    // checks the message and throws it on. The person record is valid here, which shows that a bad
    // main record also keeps the persons out.
    EXPECT_THROW(
        {
            try {
                Form_A0608::MergeAccountingFiles(folder + "/", docs);
            } catch (const EExportFileError& e) {
                EXPECT_TRUE(e.Message().startsWith("T0608A.dat: record 1")) << e.Message().toStdString();
                throw;
            }
        },
        EExportFileError);
    EXPECT_EQ(docs.Count(), 0);
    EXPECT_EQ(docs.Main()->Count(), 0);
}

// Every line the return prints: the print pages of the main sheet and of
// every person, built on copies.
QStringList printedLines(const TDokumentumok& docs)
{
    QStringList lines;
    // Index -1 stands for the main document, so that it and the persons share one loop.
    for (int i = -1; i < docs.Count(); ++i) {
        TDokumentum copy;
        // Print pages are added to the document they are built on. Working on a copy keeps the
        // return unchanged, so the function can run before and after a recalculation.
        copy.Assign(i < 0 ? docs.Main() : docs.Items(i));
        copy.SetKind(1);
        copy.BuildPrintPages(true, i < 0, false);
        // The print pages follow the data sheet, which is at index 0 and is added last. Comparing
        // it too catches a changed field that no page prints.
        for (int p = 1; p < copy.Count(); ++p) lines += copy.Items(p)->ToQStringList();
        lines += copy.Items(0)->ToQStringList();
    }
    return lines;
}

TEST(ConvertSummary, TheWorkspaceRecalculationChangesNoPrintedLine)
{
    // The amounts are chosen to leave remainders: 150700 in January, 9400 in February and 333 in
    // April all carry into May, and 400.5 from the accounting file needs rounding. A second
    // calculation that applied a carry or a rounding twice would change a line.
    const QString folder = MakeFolder(Scenario(
        {Company, TwoPersons, monthFile(5),
         R"("K0608_3.dat": [{"key": "01", "B/C/62/B": 1000, "B/C/62/C": 200, "C/D/102/A": 2600}])",
         R"("K0608_6.dat": [{"key": "01", "relationship": "20", "r144": 150400, "r145": 20600, "r157": 9400},
                            {"key": "02", "relationship": "20", "r144": 99000, "r148": 700}])",
         R"("K0608_10.dat": [{"key": "02", "relationship": "20", "r258": 1200, "r260": 800}])",
         R"("T0608M.dat": [{"name": "Új Ödön", "taxid": "8333333333", "C/D/102/A": 400.5, "flag": 0}])"},
        R"(, "yearly_tables": {"K0608AFT.dat": {"rows": 53, "cells": [[38, 1, 150700], [43, 2, 9400], [42, 4, 333]]},
                               "K0608AE.dat": {"rows": 53, "cells": [[22, 5, 4]]},
                               "BERKOT06.dat": {"rows": 59, "cells": [[37, 5, 30000], [39, 5, 9000]]}})"));
    const TConverted c(folder);
    ASSERT_EQ(c.result, 3);
    const QStringList before = printedLines(*c.docs);
    // Keeps the comparison below from passing on two nearly empty lists.
    ASSERT_GT(before.size(), 100);
    Form_A0608::ApplySummaryRules(*c.docs);
    // The summary rules go first because the tax rows read the sums they write. The false leaves
    // the earlier-month rows out, so those must keep the values the conversion gave them.
    Form_A0608::ComputeTaxRows(*c.docs, false, true, nullptr);
    EXPECT_EQ(printedLines(*c.docs), before);
}

TEST(ConvertSummary, PersonLookupAndFieldAddition)
{
    TDokumentumok docs;
    TDokumentum a, b;
    a.SetTaxId(" 81 ");
    a.Add(TStringList(QStringList{"X=12", "Y=abc"}));
    b.SetTaxId("81");
    docs.Add(a);
    docs.Add(b);
    // Both persons match once blanks are ignored, and the first one wins. The blanks may be on
    // either side, in the document or in the identifier asked for.
    EXPECT_EQ(Form_A0608::FindPersonDocument(docs, "81"), docs.Items(0));
    EXPECT_EQ(Form_A0608::FindPersonDocument(docs, "81 "), docs.Items(0));
    EXPECT_EQ(Form_A0608::FindPersonDocument(docs, "  "), nullptr);
    // The match is on the whole identifier, so a longer one that merely starts the same finds
    // nobody.
    EXPECT_EQ(Form_A0608::FindPersonDocument(docs, "810"), nullptr);
    // The three calls cover a number, a text and a missing field: 12 + 5 = 17, a text that is no
    // number counts as 0 and becomes 5, and a missing field is created even when 0 is added.
    Form_A0608::AddToField(*docs.Items(0), "X", 5);
    Form_A0608::AddToField(*docs.Items(0), "Y", 5);
    Form_A0608::AddToField(*docs.Items(0), "Z", 0);
    EXPECT_EQ(docs.Items(0)->Items(0)->ToQStringList(), (QStringList{"X=17", "Y=5", "Z=0"}));
    // The second person was given no sheet, so the addition has to make one first. The amount is
    // beyond 32 bits and must come through whole.
    Form_A0608::AddToField(*docs.Items(1), "X", 3000000000LL);
    EXPECT_EQ(docs.Items(1)->Items(0)->Values("X"), "3000000000");
}

// The progress window names the person at work as "index / last", one
// message per person record, in the index's order.
TEST(ConvertSummary, PersonWalkNamesEachPersonAtWork)
{
    struct TMessages : TReturnProgress
    {
        QStringList texts;
        void SetMessage(const QString& message) override
        {
            // Other progress messages are dropped, since the separator marks the ones that count
            // persons.
            if (message.contains(" / ")) texts << message;
        }
    } sink;
    QStringList persons;
    // With twelve persons the index runs from 0 to 11, so an order by text, with 10 before 2,
    // would be noticed.
    const int count = 12; // past one digit
    for (int k = 1; k <= count; ++k)
        persons << QStringLiteral(R"({"key": "%1", "name": "Személy %1", "taxid": "81111111%1"})")
                       .arg(k, 2, 10, QLatin1Char('0'));
    const QString folder = MakeFolder(
        Scenario({Company, QStringLiteral(R"("K_Szem06.dat": [%1])").arg(persons.join(", ")), monthFile(3), NoBCD}));
    SetReturnProgress(&sink);
    const TConverted c(folder);
    // The sink is a local object, so it is taken out before the first ASSERT, which could leave
    // the test early and let later tests report to a destroyed object.
    SetReturnProgress(nullptr);
    ASSERT_EQ(c.result, count) << c.Warnings().toStdString();
    QStringList expected;
    for (int index = 0; index < count; ++index)
        expected << QString::number(index) + " / " + QString::number(count - 1);
    // Compares the full list, so a skipped, repeated or reordered message fails. The first text is
    // 0 / 11, counted from zero at both ends.
    EXPECT_EQ(sink.texts, expected);
}

} // namespace
