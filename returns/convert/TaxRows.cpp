/*
 * Turns exact monthly amounts into tax rows in thousands so that rounding losses do not pile up
 * over the year. The earlier months' amounts are summed, what their rounding left over is added to
 * the current month, and only then is the result divided and rounded. docs.Months() must therefore
 * hold the earlier sheets, month k at index k - 1, before ComputePayableRows runs.
 */
#include "returns/convert/TaxRows.h"

#include "library/CommonTypesMoney.h"

namespace returns
{

qint64 RoundedQuotient(qint64 value, qint64 divisor, bool zeroBelowOne)
{
    return library::RoundCurrencyToInt(zeroBelowOne, platform::Currency::fromInt(value) / divisor);
}

qint64 ThousandRemainder(qint64 sum)
{
    return sum - 1000 * RoundedQuotient(sum, 1000, false);
}

qint64 EarlierMonthsSum(const TDokumentumok& docs, int month, std::initializer_list<const char*> codes)
{
    qint64 sum = 0;
    for (int k = 1; k < month; ++k) {
        const TStringList* sheet = docs.Months()->Items(k - 1);
        if (!sheet) continue;
        for (const char* code : codes)
            sum += ValueToInt64(sheet->Values(QLatin1String(code)));
    }
    return sum;
}

qint64 EarlierRemainder(const TDokumentumok& docs, int month, std::initializer_list<const char*> codes)
{
    return ThousandRemainder(EarlierMonthsSum(docs, month, codes));
}

qint64 YearlyValue(const std::vector<TMonthRow>& table, int row, int month)
{
    if (row < 1 || row > static_cast<int>(table.size()) || month < 1 || month > 12) return 0;
    return table[static_cast<size_t>(row - 1)][static_cast<size_t>(month - 1)];
}

bool CompanyKindMarkIsOne(const QByteArray& company)
{
    // The size test comes first because bytes 151 and 152 are both read; with a length byte of 0
    // the character after it is not part of the text.
    return company.size() > 152 && static_cast<quint8>(company[151]) >= 1 && company[152] == '1';
}

void ComputePayableRows(const TDokumentumok& docs, const std::vector<TTaxRow>& table, int month,
                        qint64 divisor, TSheetIndex& main, TStringList& calculation, TStringList* rows)
{
    auto value = [&main](const char* code) { return ValueToInt64(main.Value(QLatin1String(code))); };
    for (const TTaxRow& row : table) {
        qint64 carry = 0;
        if (!docs.IsCorrection())
            carry = row.ExtraSource ? EarlierRemainder(docs, month, {row.Source, row.ExtraSource})
                                    : EarlierRemainder(docs, month, {row.Source});
        qint64 current = value(row.Source);
        if (row.ExtraSource) current += value(row.ExtraSource);
        qint64 alone = RoundedQuotient(current, divisor, false);
        // With divisor 1000, earlier months summing to 2400 leave 400; a current 1300 gives alone
        // 1 and total 2 (from 1700), so the difference is 1.
        qint64 total = RoundedQuotient(carry + current, divisor, false);
        // alone is cleared too, otherwise the difference would come out as minus alone.
        if (total < 0) total = alone = 0;
        main.SetValue(QLatin1String(row.Difference), QString::number(total - alone));
        main.SetValue(QLatin1String(row.Target), QString::number(total));
        calculation.SetValues(QLatin1String(row.Target), QString::number(current));
        if (rows) rows->SetValues(QLatin1String(row.Target), QString::number(current));
    }
}

void SetCalculationList(TDokumentumok& docs, const TStringList& calculation)
{
    docs.Main()->ClearExtra();
    docs.Main()->AddExtra(calculation);
}

} // namespace returns
