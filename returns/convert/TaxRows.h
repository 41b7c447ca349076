#pragma once

#include "returns/LocalTypes.h"
#include "returns/convert/SheetTools.h"

#include <QByteArray>

#include <initializer_list>
#include <vector>

// The payable tax rows of a monthly main sheet: amounts in thousands of
// forints with the remainder that the earlier months of the year left below a
// thousand carried into the month.
namespace returns
{

// One payable tax row: the amount in thousands (target), the month's amount
// it comes from (source, plus a second source for some rows) and the rounding
// effect of the carried remainder (difference).
struct TTaxRow
{
    const char* Target;
    const char* Source;
    const char* ExtraSource; // nullptr for most rows
    const char* Difference;
};

// value / divisor rounded half away from zero, exactly (the quotient keeps
// four decimals); with zeroBelowOne a quotient strictly between -1 and 1 is 0.
qint64 RoundedQuotient(qint64 value, qint64 divisor, bool zeroBelowOne);
// The sum of the fields over months 1 to month - 1 of docs.Months(); a
// missing list or field counts 0.
qint64 EarlierMonthsSum(const TDokumentumok& docs, int month, std::initializer_list<const char*> codes);
// What a sum leaves below a thousand: S - 1000 * round(S / 1000), between
// -500 and 500.
qint64 ThousandRemainder(qint64 sum);
// The remainder of the earlier months' sum.
qint64 EarlierRemainder(const TDokumentumok& docs, int month, std::initializer_list<const char*> codes);
// The month value of a yearly table row (counted from 1); 0 outside the table.
qint64 YearlyValue(const std::vector<TMonthRow>& table, int row, int month);
// Does the company record's kind mark (a text at 151: length byte, then the
// characters) begin with "1"?
bool CompanyKindMarkIsOne(const QByteArray& company);

// The rows of table, in order, on the main sheet: the target := the month's
// amount with the carried remainder (none in a correction) in thousands, the
// difference := what the carry changed; a negative total makes both 0. Both
// are written also when 0. calculation (and rows when given) get the target
// with the month's exact amount. Amounts are read and summed in 64 bits.
void ComputePayableRows(const TDokumentumok& docs, const std::vector<TTaxRow>& table, int month,
                        qint64 divisor, TSheetIndex& main, TStringList& calculation, TStringList* rows);
// The calculation list becomes the main document's only extra list.
void SetCalculationList(TDokumentumok& docs, const TStringList& calculation);

} // namespace returns
