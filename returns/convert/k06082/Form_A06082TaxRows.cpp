/*
 * Computes the main sheet's tax rows in two passes that share one sheet index and one calculation
 * list. The rows of the table go first, through ComputePayableRows; the yearly rows may follow and
 * subtract results of that pass, so the order is fixed. For the yearly rows the sheet gets the
 * divided amount and the calculation list the undivided total.
 */
#include "returns/convert/k06082/Form_A06082.h"

#include "platform/Currency.h"

namespace returns::Form_A06082
{

// Only rows 0007 and 0011 have a third code; elsewhere nullptr holds its place, so code that walks
// the table has to test for it.
const std::vector<TTaxRow> TaxRows = {
    {"0B0001C0001CA", "0D0001C0044CA", nullptr, "0B0001A0001DA"},
    {"0B0001C0002CA", "0D0001C0051CA", nullptr, "0B0001A0002DA"},
    {"0B0001C0004CA", "0D0001C0061CA", nullptr, "0B0001A0004DA"},
    {"0B0001C0006CA", "0E0001C0067CA", nullptr, "0B0001A0006DA"},
    {"0B0001C0007CA", "0E0001C0068CA", "0E0001C0069CA", "0B0001A0007DA"},
    {"0B0001C0008CA", "0E0001C0070CA", nullptr, "0B0001A0008DA"},
    {"0B0001C0009CA", "0E0001C0073CA", nullptr, "0B0001A0009DA"},
    {"0B0001C0010CA", "0E0001C0074CA", nullptr, "0B0001A0010DA"},
    {"0B0001C0011CA", "0E0001C0071CA", "0E0001C0072CA", "0B0001A0011DA"},
    {"0B0001C0012CA", "0E0001C0075CA", nullptr, "0B0001A0012DA"},
    {"0B0001C0013CA", "0E0001C0076CA", nullptr, "0B0001A0013DA"},
    {"0B0001C0014CA", "0E0001C0077CA", nullptr, "0B0001A0014DA"},
    {"0B0001C0015CA", "0E0001C0078CA", nullptr, "0B0001A0015DA"},
};

// Takes the thousands found by RoundedQuotient out of the earlier months' sum: 2000 leaves 0,
// while 999 and -999 pass unchanged.
qint64 EarlierMonthsRemainder(const TDokumentumok& docs, const char* code, int month)
{
    qint64 sum = EarlierMonthsSum(docs, month, {code});
    // Unlike the carry of the page-B rows, a sum below a thousand stays whole.
    if (sum >= 1000 || sum <= -1000) sum -= RoundedQuotient(sum, 1000, false) * 1000;
    return sum;
}

void ComputeSourceTaxRows(const TDokumentumok& docs, int month, qint64 divisor, TSheetIndex& main,
                          TStringList& calculation, TStringList* rows)
{
    ComputePayableRows(docs, TaxRows, month, divisor, main, calculation, rows);
}

void ComputeYearlyTaxRows(const TDokumentumok& docs, int month, qint64 divisor, TSheetIndex& main,
                          TStringList& calculation, TStringList* rows)
{
    auto mainValue = [&main](const char* code) { return ValueToInt64(main.Value(QLatin1String(code))); };
    auto calculated = [&calculation](const char* code) {
        return ValueToInt64(calculation.Values(QLatin1String(code)));
    };
    // The carry is added before the division. With a carry of 400, an own amount of 1600 and
    // divisor 1000, the sheet gets 2, the calculation list 2000 and rows 1600.
    auto settle = [&](const char* code, qint64 own) {
        const qint64 total = EarlierMonthsRemainder(docs, code, month) + own;
        main.SetValue(QLatin1String(code), QString::number(RoundedQuotient(total, divisor, true)));
        calculation.SetValues(QLatin1String(code), QString::number(total));
        if (rows) rows->SetValues(QLatin1String(code), QString::number(own));
    };
    const std::vector<TMonthRow>& berkot = docs.BerkotRows();
    settle("0C0001C0029CA", YearlyValue(berkot, 37, month) - calculated("0B0001C0006CA"));
    settle("0C0001C0030CA", YearlyValue(berkot, 28, month) - mainValue("0D0001C0047CA"));
    settle("0C0001C0031CA", YearlyValue(docs.AFRows(), 30, month));
    settle("0C0001C0032CA", YearlyValue(docs.AFRows(), 31, month));
    // Has to be settled before row 34, which reads it back from the sheet and multiplies it by the
    // divisor to return to whole units.
    settle("0C0001C0033CA", 250 * mainValue("0C0001C0023CA"));
    qint64 m = YearlyValue(berkot, 39, month);
    // Currency keeps the fraction until the rounding: 10 / 4 becomes 2 and 14 / 4 becomes 4, where
    // integer division would give 3.
    if (CompanyKindMarkIsOne(docs.CompanyRecord()))
        m -= (platform::Currency::fromInt(YearlyValue(berkot, 11, month)) / 4).roundToInt(); // half to even
    // Row 33 as just written.
    settle("0C0001C0034CA", m - calculated("0B0001C0009CA") - mainValue("0C0001C0033CA") * divisor);
}

void ComputeTaxRows(TDokumentumok& docs, bool withEarlierMonths, bool inThousands, TStringList* rows)
{
    TDokumentum& mainDoc = *docs.Main();
    // Items(0) is dereferenced below, so an empty main document first gets a blank sheet.
    if (mainDoc.Count() == 0) mainDoc.Add(TStringList());
    const int month = platform::MonthOf(mainDoc.PeriodFrom());
    const qint64 divisor = inThousands ? 1000 : 1;
    TStringList calculation;
    {
        TSheetIndex main(*mainDoc.Items(0));
        ComputeSourceTaxRows(docs, month, divisor, main, calculation, rows);
        if (withEarlierMonths) ComputeYearlyTaxRows(docs, month, divisor, main, calculation, rows);
    }
    SetCalculationList(docs, calculation);
}

} // namespace returns::Form_A06082
