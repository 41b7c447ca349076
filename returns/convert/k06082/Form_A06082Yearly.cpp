#include "returns/convert/k06082/Form_A06082.h"

#include "returns/convert/YearlyData.h"

namespace returns::Form_A06082
{

namespace
{

// The first 63 records and a zero row.
std::vector<TMonthRow> amountTable(const QString& folder, const QString& fileName, TConvertWarnings* warnings)
{
    std::vector<TMonthRow> rows =
        ReadYearlyTable(folder, fileName, TA06082_Konvert::AmountRows, TA06082_Konvert::AmountRows, warnings);
    rows.push_back(TMonthRow{});
    return rows;
}

} // namespace

void LoadYearlyData(const QString& folder, TDokumentumok& docs, bool fromStoredReturn,
                    TConvertWarnings* warnings)
{
    LoadYearlyTables(folder, docs, warnings);
    SetYearlyMainRows(docs, fromStoredReturn);
}

void LoadYearlyTables(const QString& folder, TDokumentumok& docs, TConvertWarnings* warnings)
{
    docs.AFRows() = amountTable(folder, QStringLiteral("K06082AF.dat"), warnings);
    docs.BerkotRows() = ReadYearlyTable(folder, QStringLiteral("BERKOT06.dat"), -1, 59, warnings);
    docs.KerekRows() = ReadYearlyTable(folder, QStringLiteral("KEREK06.dat"), -1, 13, warnings);
    docs.AERows() = amountTable(folder, QStringLiteral("K06082AE.dat"), warnings);
    const int month = docs.Month();

    TEarlierMonths how;
    how.FirstStoredMonth = 9;
    how.MadeUpFrom = QStringLiteral("K06082AF.dat");
    how.FromStored = [](TDokumentumok& stored, TStringList& sheet) {
        TStringList rows;
        ComputeTaxRows(stored, true, true, &rows);
        // The tax rows carry the month's own amounts instead of the thousands;
        // the rows the computation does not hold become 0.
        TStringList& main = *stored.Main()->Items(0);
        for (int row = 1; row <= 34; ++row) {
            if (row == 16) continue;
            const QString code = CodeOf(row <= 15 ? 'B' : 'C', 1, 'C', row, 'C');
            main.SetValues(code, QString::number(ValueToInt64(rows.Values(code))));
        }
        sheet = main;
    };
    // A made-up month: an A record of the return's own month whose amounts are
    // month k of "K06082AF.dat", written by a converter that knows no company
    // and made no person.
    how.MadeUp = [&docs, month](int k, TStringList& sheet) {
        TA06082_Konvert converter;
        TFieldList list;
        converter.FillMainSheet(
            MadeUpARecord(TA06082_Konvert::ARecordSize, month, docs.AFRows(), TA06082_Konvert::AmountRows, k),
            list);
        list.AssignTo(sheet);
    };
    LoadEarlierMonths(folder, docs, how, warnings);
}

void SetYearlyMainRows(TDokumentumok& docs, bool fromStoredReturn)
{
    const int month = docs.Month();
    TStringList* main = docs.Main()->Items(0);
    if (!main) main = docs.Main()->Add(TStringList());
    if (!fromStoredReturn && month >= 1 && month <= 12)
        for (int row = 17; row <= 34; ++row)
            main->SetValues(
                CodeOf('C', 1, 'C', row, 'C'),
                QString::number(docs.AERows()[static_cast<size_t>(row - 2)][static_cast<size_t>(month - 1)]));

    // Row 17 may not stand as 0 beside a payable amount.
    if (main->Values(QStringLiteral("0C0001C0017CA")) == QLatin1String("0")) {
        for (int row = 1; row <= 15; ++row) {
            const QString v = main->Values(CodeOf('B', 1, 'C', row, 'C'));
            if (!v.isEmpty() && v != QLatin1String("0")) {
                main->Delete(main->IndexOfName(QStringLiteral("0C0001C0017CA")));
                break;
            }
        }
    }
}

} // namespace returns::Form_A06082
