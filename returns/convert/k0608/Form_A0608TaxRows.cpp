#include "returns/convert/k0608/Form_A0608.h"

#include "library/CommonTypesMoney.h"
#include "returns/convert/SheetTools.h"

namespace returns::Form_A0608
{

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

namespace
{

// value / divisor rounded half away from zero, exactly (the quotient keeps
// four decimals); with zeroBelowOne a quotient strictly between -1 and 1 is 0.
qint64 roundedQuotient(qint64 value, qint64 divisor, bool zeroBelowOne)
{
    return library::RoundCurrencyToInt(zeroBelowOne, platform::Currency::fromInt(value) / divisor);
}

qint64 valueOf(const TSheetIndex& sheet, const char* code)
{
    return ValueToInt64(sheet.Value(QLatin1String(code)));
}

// The month value of a yearly table row (counted from 1); 0 outside the table.
qint64 yearly(const std::vector<TMonthRow>& table, int row, int month)
{
    if (row < 1 || row > static_cast<int>(table.size()) || month < 1 || month > 12) return 0;
    return table[static_cast<size_t>(row - 1)][static_cast<size_t>(month - 1)];
}

// Does the company record's kind mark (a text at 151: length byte, then the
// characters) begin with "1"?
bool kindMarkIsOne(const QByteArray& company)
{
    return company.size() > 152 && static_cast<quint8>(company[151]) >= 1 && company[152] == '1';
}

} // namespace

qint64 EarlierRemainder(const TDokumentumok& docs, int month, std::initializer_list<const char*> sources)
{
    qint64 sum = 0;
    for (int k = 1; k < month; ++k) {
        const TStringList* sheet = docs.Months()->Items(k - 1);
        if (!sheet) continue;
        for (const char* code : sources) sum += ValueToInt64(sheet->Values(QLatin1String(code)));
    }
    return sum - 1000 * roundedQuotient(sum, 1000, false);
}

void ComputeTaxRows(TDokumentumok& docs, bool withEarlierMonths, bool inThousands, TStringList* rows)
{
    TDokumentum& mainDoc = *docs.Main();
    if (mainDoc.Count() == 0) mainDoc.Add(TStringList());
    const int month = platform::MonthOf(mainDoc.PeriodFrom());
    const qint64 divisor = inThousands ? 1000 : 1;
    TStringList calculation;
    auto note = [&](const char* code, qint64 value) {
        calculation.SetValues(QLatin1String(code), QString::number(value));
        if (rows) rows->SetValues(QLatin1String(code), QString::number(value));
    };
    {
        TSheetIndex main(*mainDoc.Items(0));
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
        for (const TTaxRow& row : TaxRows) {
            qint64 carry = 0;
            if (!docs.IsCorrection())
                carry = row.ExtraSource ? EarlierRemainder(docs, month, {row.Source, row.ExtraSource})
                                        : EarlierRemainder(docs, month, {row.Source});
            qint64 current = valueOf(main, row.Source);
            if (row.ExtraSource) current += valueOf(main, row.ExtraSource);
            qint64 alone = roundedQuotient(current, divisor, false);
            qint64 total = roundedQuotient(carry + current, divisor, false);
            if (total < 0) total = alone = 0;
            write(row.Difference, total - alone);
            write(row.Target, total);
            note(row.Target, current);
        }

        if (withEarlierMonths) {
            // The rows settled with the yearly table; the main sheet gets the
            // thousands (zero below one), the lists the exact amounts.
            auto earlier = [&](const char* code, qint64 exact, qint64 forRows) {
                write(code, roundedQuotient(exact, divisor, true));
                calculation.SetValues(QLatin1String(code), QString::number(exact));
                if (rows) rows->SetValues(QLatin1String(code), QString::number(forRows));
            };
            const std::vector<TMonthRow>& table = docs.BerkotRows();
            auto calculated = [&calculation](const char* code) {
                return ValueToInt64(calculation.Values(QLatin1String(code)));
            };

            qint64 y = yearly(table, 37, month);
            qint64 c = calculated("0B0001C0006CA");
            earlier("0B0001D0026CA", y - c - EarlierRemainder(docs, month, {"0B0001D0026CA"}), y - c);

            y = yearly(table, 28, month);
            c = valueOf(main, "0C0001C0034AA");
            earlier("0B0001D0027CA", y - c - EarlierRemainder(docs, month, {"0B0001D0027CA"}), y - c);

            y = yearly(table, 21, month);
            c = valueOf(main, "0C0001C0039AA");
            earlier("0B0001D0028CA", y - c - EarlierRemainder(docs, month, {"0B0001D0028CA"}), y - c);

            const qint64 b = 250 * valueOf(main, "0B0001D0022CA");
            earlier("0B0001D0029CA", b + EarlierRemainder(docs, month, {"0B0001D0029CA"}), b);

            y = yearly(table, 39, month);
            if (kindMarkIsOne(docs.CompanyRecord()))
                y -= (platform::Currency::fromInt(yearly(table, 11, month)) / 4).roundToInt(); // half to even
            y -= calculated("0B0001C0009CA");
            const qint64 p = valueOf(main, "0B0001D0029CA") * divisor;
            earlier("0B0001D0030CA", y - p - EarlierRemainder(docs, month, {"0B0001D0030CA"}), y - p);
        }
    }
    mainDoc.ClearExtra();
    mainDoc.AddExtra(calculation);
}

} // namespace returns::Form_A0608
