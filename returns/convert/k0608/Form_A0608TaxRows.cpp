/*
 * Works out the tax rows of a 0608 return on the first sheet of its main document. Subtotals are
 * written first, because the payable rows listed in TaxRows take them as sources; then, if asked
 * for, five more rows are settled against the yearly table. Exact amounts gather in one working
 * list, which the later rows read back and which is handed to docs at the end. The caller may also
 * pass a list that receives amounts per row.
 */
#include "returns/convert/k0608/Form_A0608.h"

#include "library/CommonTypesMoney.h"
#include "returns/convert/SheetTools.h"

namespace returns::Form_A0608
{

// The second code of the first three rows is a subtotal that ComputeTaxRows writes itself. Just
// the 0B0001C0011CA row fills the third column; the others hold nullptr there.
const std::vector<TTaxRow> TaxRows = {
    {"0B0001C0001CA", "0C0001C0033AA", nullptr, "0B0001A0001DA"},
    {"0B0001C0002CA", "0C0001C0038AA", nullptr, "0B0001A0002DA"},
    {"0B0001C0004CA", "0C0001C0042AA", nullptr, "0B0001A0004DA"},
    {"0B0001C0006CA", "0C0001C0043AA", nullptr, "0B0001A0006DA"},
    {"0B0001C0007CA", "0C0001C0044AA", nullptr, "0B0001A0007DA"},
    {"0B0001C0008CA", "0C0001C0045AA", nullptr, "0B0001A0008DA"},
    {"0B0001C0009CA", "0C0001C0048AA", nullptr, "0B0001A0009DA"},
    {"0B0001C0010CA", "0C0001C0049AA", nullptr, "0B0001A0010DA"},
    {"0B0001C0011CA", "0C0001C0047AA", "0C0001C0046AA", "0B0001A50064A"},
    {"0B0001C0012CA", "0C0001C0050AA", nullptr, "0B0001A50063A"},
    {"0B0001C0013CA", "0C0001C0051AA", nullptr, "0B0001A50062A"},
    {"0B0001C0014CA", "0C0001C0052AA", nullptr, "0B0001A50061A"},
    {"0B0001C0015CA", "0C0001C0053AA", nullptr, "0B0001A50060A"},
};

void ComputeTaxRows(TDokumentumok& docs, bool withEarlierMonths, bool inThousands, TStringList* rows)
{
    TDokumentum& mainDoc = *docs.Main();
    // The sheet index below dereferences Items(0), so an empty main document gets a blank sheet
    // first.
    if (mainDoc.Count() == 0) mainDoc.Add(TStringList());
    const int month = platform::MonthOf(mainDoc.PeriodFrom());
    const qint64 divisor = inThousands ? 1000 : 1;
    TStringList calculation;
    {
        TSheetIndex main(*mainDoc.Items(0));
        auto valueOf = [](const TSheetIndex& sheet, const char* code) {
            return ValueToInt64(sheet.Value(QLatin1String(code)));
        };
        auto write = [&main](const char* code, qint64 value) {
            main.SetValue(QLatin1String(code), QString::number(value));
        };

        // The subtotals, written also when 0.
        write("0C0001C0033AA", valueOf(main, "0C0001C0031AA") + valueOf(main, "0C0001C0032AA"));
        write("0C0001C0038AA", valueOf(main, "0C0001C0034AA") + valueOf(main, "0C0001C0035AA") +
                                   valueOf(main, "0C0001C0036AA") + valueOf(main, "0C0001C0037AA"));
        write("0C0001C0042AA",
              valueOf(main, "0C0001C0039AA") + valueOf(main, "0C0001C0040AA") + valueOf(main, "0C0001C0041AA"));

        // The month's rows: the amount in thousands with the remainder the
        // earlier months left; the difference field shows what the carry did.
        ComputePayableRows(docs, TaxRows, month, divisor, main, calculation, rows);

        if (withEarlierMonths) {
            // The rows settled with the yearly table; the main sheet gets the
            // thousands (zero below one), the lists the exact amounts.
            auto earlier = [&](const char* code, qint64 exact, qint64 forRows) {
                write(code, RoundedQuotient(exact, divisor, true));
                calculation.SetValues(QLatin1String(code), QString::number(exact));
                // This list gets the amount before the earlier months' remainder is applied;
                // LoadYearlyData reads it as a stored month's exact amount.
                if (rows) rows->SetValues(QLatin1String(code), QString::number(forRows));
            };
            const std::vector<TMonthRow>& table = docs.BerkotRows();
            auto calculated = [&calculation](const char* code) {
                return ValueToInt64(calculation.Values(QLatin1String(code)));
            };

            qint64 y = YearlyValue(table, 37, month);
            qint64 c = calculated("0B0001C0006CA");
            // With y 12400, c 7000 and an earlier remainder of 300, the calculation list gets 5100
            // and rows gets 5400.
            earlier("0B0001D0026CA", y - c - EarlierRemainder(docs, month, {"0B0001D0026CA"}), y - c);

            y = YearlyValue(table, 28, month);
            c = valueOf(main, "0C0001C0034AA");
            earlier("0B0001D0027CA", y - c - EarlierRemainder(docs, month, {"0B0001D0027CA"}), y - c);

            y = YearlyValue(table, 21, month);
            c = valueOf(main, "0C0001C0039AA");
            earlier("0B0001D0028CA", y - c - EarlierRemainder(docs, month, {"0B0001D0028CA"}), y - c);

            // 250 for each unit of the sheet's field: 12 gives 3000.
            const qint64 b = 250 * valueOf(main, "0B0001D0022CA");
            earlier("0B0001D0029CA", b + EarlierRemainder(docs, month, {"0B0001D0029CA"}), b);

            y = YearlyValue(table, 39, month);
            // A quarter of table row 11 comes off before rounding can matter elsewhere: 10 gives
            // 2.5 and so 2, 14 gives 3.5 and so 4.
            if (CompanyKindMarkIsOne(docs.CompanyRecord()))
                y -= (platform::Currency::fromInt(YearlyValue(table, 11, month)) / 4).roundToInt(); // half to even
            y -= calculated("0B0001C0009CA");
            // Reads back the field written just above, so that row must come first. The sheet
            // holds it already divided: 2000 stored as 2 comes back as 2 * 1000.
            const qint64 p = valueOf(main, "0B0001D0029CA") * divisor;
            earlier("0B0001D0030CA", y - p - EarlierRemainder(docs, month, {"0B0001D0030CA"}), y - p);
        }
    }
    SetCalculationList(docs, calculation);
}

} // namespace returns::Form_A0608
