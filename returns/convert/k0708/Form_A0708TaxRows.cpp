/*
 * Fills the tax rows of a month's main sheet from a fixed table that ties each target line to an
 * expression over source lines. For each row the exact amounts of the earlier months are added up,
 * and a carry taken from that sum joins this month's amount before the division to the reported
 * unit. The exact amounts go into a calculation list beside the sheet. The earlier months must be
 * loaded first.
 */
#include "returns/convert/k0708/Form_A0708Konvert.h"

#include "platform/DateTime.h"

namespace returns::Form_A0708
{

// Sources are 0D and 0E lines, while results go to 0B lines, so no row reads another's result and
// their order is free.
const std::vector<TTaxRow> TaxRows = {
    {"0B0001C0001CA", "0D0001C0115CA", nullptr, "0B0001A0001DA"},
    {"0B0001C0002CA", "0D0001C0116CA", nullptr, "0B0001A0002DA"},
    {"0B0001C0003CA", "0D0001C0126CA", nullptr, "0B0001A0003DA"},
    {"0B0001C0005CA", "0E0001C0144CA", nullptr, "0B0001A0005DA"},
    {"0B0001C0007CA", "0E0001C0151CA", nullptr, "0B0001A0007DA"},
    {"0B0001C0008CA", "0E0001C0152CA+0E0001C0153CA", nullptr, "0B0001A0008DA"},
    {"0B0001C0009CA", "0E0001C0154CA", nullptr, "0B0001A0009DA"},
    {"0B0001C0010CA", "0E0001C0157CA", nullptr, "0B0001A0010DA"},
    {"0B0001C0011CA", "0E0001C0158CA", nullptr, "0B0001A0011DA"},
    {"0B0001C0012CA", "0E0001C0155CA+0E0001C0156CA+0E0001C50071A+0E0001C50070A+0E0001C50069A", nullptr,
     "0B0001A0012DA"},
    {"0B0001C0013CA", "0E0001C0159CA", nullptr, "0B0001A0013DA"},
    {"0B0001C0014CA", "0E0001C0160CA", nullptr, "0B0001A0014DA"},
    {"0B0001C0015CA", "0E0001C0161CA", nullptr, "0B0001A0015DA"},
    {"0B0001C0016CA", "0E0001C0162CA", nullptr, "0B0001A0016DA"},
    {"0B0001C0017CA", "0E0001C0163CA", nullptr, "0B0001A0017DA"},
};

// Adds and subtracts the named lines from left to right: with A=5, B=3 and C=2, "A+B-C" gives 5 +
// (3 - 2) = 6.
qint64 SourceValue(const TStringList& sheet, const QString& expression)
{
    auto value = [&sheet](const QString& code) { return ValueToInt64(sheet.Values(code.trimmed())); };
    qint64 sum = 0;
    const QStringList parts = expression.split(QLatin1Char('+'));
    for (int i = 0; i < parts.size(); ++i) {
        // "+" is looked for first: only the part after the last "+" splits at "-".
        if (i + 1 < parts.size()) {
            sum += value(parts[i]);
            continue;
        }
        const QStringList terms = parts[i].split(QLatin1Char('-'));
        sum += value(terms[0]);
        for (int k = 1; k < terms.size(); ++k)
            sum -= value(terms[k]);
    }
    return sum;
}

void ComputeTaxRows(TDokumentumok& docs, bool /*withEarlierMonths*/, bool inThousands, TStringList* rows)
{
    TDokumentum& mainDoc = *docs.Main();
    if (mainDoc.Count() == 0) mainDoc.Add(TStringList());
    TStringList& main = *mainDoc.Items(0);
    const int month = platform::MonthOf(mainDoc.PeriodFrom());
    const qint64 divisor = inThousands ? 1000 : 1;
    const TDokumentum& months = *docs.Months();
    TStringList calculation;
    for (const TTaxRow& row : TaxRows) {
        const QString target = QLatin1String(row.Target);
        const QString source = QLatin1String(row.Source);
        qint64 earlier = 0;
        // Month k lies at index k - 1, so March reads indexes 0 and 1, and January reads nothing
        // and leaves the sum 0.
        for (int k = 1; k < month; ++k) {
            // A month's calculation list, when it has lines, holds the exact
            // amount of the row; otherwise its main sheet holds the sources.
            if (const TStringList* calc = months.ExtraItems(k - 1); calc && calc->Count() > 0)
                earlier += ValueToInt64(calc->Values(target));
            else if (const TStringList* sheet = months.Items(k - 1))
                earlier += SourceValue(*sheet, source);
        }
        // A correction takes no carry, which makes total equal alone and the difference 0.
        const qint64 carry = docs.IsCorrection() ? 0 : ThousandRemainder(earlier);
        const qint64 current = SourceValue(main, source);
        qint64 alone = RoundedQuotient(current, divisor, false);
        qint64 total = RoundedQuotient(current + carry, divisor, false);
        // A row without an amount this month stays 0 even when a carry exists.
        if (current == 0) alone = total = 0;
        // Holds what the carry changed in reported units: alone 1 and total 2 give 1.
        main.SetValues(QLatin1String(row.Difference), QString::number(total - alone));
        main.SetValues(target, QString::number(total));
        // Kept undivided under the target name, the form in which the loop above reads an earlier
        // month's list.
        calculation.SetValues(target, QString::number(current));
        if (rows) rows->SetValues(target, QString::number(current));
    }
    // Cleared first, so that a repeated run replaces the list.
    mainDoc.ClearExtra();
    mainDoc.AddExtra(calculation);
}

} // namespace returns::Form_A0708
