#include "returns/convert/k0708/Form_A0708Konvert.h"

namespace returns::Form_A0708
{

namespace
{

// Row r of a yearly table (counted from 0) in month k (from 1); 0 outside it.
int cell(const std::vector<TMonthRow>& table, int r, int k)
{
    if (r < 0 || r >= static_cast<int>(table.size()) || k < 1 || k > 12) return 0;
    return table[static_cast<size_t>(r)][static_cast<size_t>(k - 1)];
}

// The 35 lines of month k from a table: page B rows 1 to 17, page C rows 27
// to 44, zeros included.
TStringList monthLines(const std::vector<TMonthRow>& table, int k)
{
    TStringList lines;
    for (int r = 1; r <= 17; ++r)
        lines.Add(
            QStringLiteral("0B0001C%1CA=%2").arg(r, 4, 10, QLatin1Char('0')).arg(cell(table, r - 1, k)));
    for (int r = 27; r <= 44; ++r)
        lines.Add(
            QStringLiteral("0C0001C%1CA=%2").arg(r, 4, 10, QLatin1Char('0')).arg(cell(table, r - 10, k)));
    return lines;
}

} // namespace

void LoadMonthFromTables(TDokumentumok& docs, int k)
{
    docs.Months()->AddExtra(monthLines(docs.BerkotRows(), k));
    docs.Months()->Add(monthLines(docs.KerekRows(), k));
}

void LoadYearlyData(const QString& folder, TDokumentumok& docs, bool fromStoredReturn,
                    TConvertWarnings* warnings)
{
    docs.BerkotRows() = ReadYearlyTable(folder, QStringLiteral("BERKOT07.dat"), -1, 92, warnings);
    docs.KerekRows() = ReadYearlyTable(folder, QStringLiteral("KEREK07.dat"), -1, 35, warnings);
    const int month = docs.Month();

    // Each earlier month has a main sheet and a calculation list: a stored
    // month's list is empty (its sheet holds the sources of the tax rows), a
    // made-up month's holds the exact amounts of the table.
    docs.Months()->ClearExtra();
    TEarlierMonths how;
    how.MadeUpFrom = QStringLiteral("the yearly tables");
    how.FromStored = [&docs](TDokumentumok& stored, TStringList& sheet) {
        sheet = *stored.Main()->Items(0);
        docs.Months()->AddExtra(TStringList());
    };
    how.MadeUp = [&docs](int k, TStringList& sheet) {
        docs.Months()->AddExtra(monthLines(docs.BerkotRows(), k));
        sheet = monthLines(docs.KerekRows(), k);
    };
    LoadEarlierMonths(folder, docs, how, warnings);

    TStringList* main = docs.Main()->Items(0);
    if (!main) main = docs.Main()->Add(TStringList());
    if (!fromStoredReturn && month >= 1 && month <= 12)
        for (int n = 27; n <= 44; ++n)
            main->SetValues(QStringLiteral("0C0001C00%1CA").arg(n),
                            QString::number(cell(docs.KerekRows(), n - 10, month)));

    // The zero marker of row 27 goes when page B holds any amount.
    if (main->Values(QStringLiteral("0C0001C0027CA")) == QLatin1String("0") &&
        main->IndexOfName(QStringLiteral("0C0001C0027CA")) >= 0) {
        for (int r = 1; r <= 17; ++r) {
            const QString v = main->Values(QStringLiteral("0B0001C%1CA").arg(r, 4, 10, QLatin1Char('0')));
            if (!v.isEmpty() && v != QLatin1String("0")) {
                main->Delete(main->IndexOfName(QStringLiteral("0C0001C0027CA")));
                break;
            }
        }
    }
}

} // namespace returns::Form_A0708
