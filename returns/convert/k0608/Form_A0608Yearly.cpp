#include "returns/convert/k0608/Form_A0608.h"

#include "returns/convert/YearlyData.h"

namespace returns::Form_A0608
{

void LoadYearlyData(const QString& folder, TDokumentumok& docs, bool fromStoredReturn,
                    TConvertWarnings* warnings)
{
    const std::vector<TMonthRow> amounts =
        ReadYearlyTable(folder, QStringLiteral("K0608AFT.dat"), 53, 53, warnings);
    docs.BerkotRows() = ReadYearlyTable(folder, QStringLiteral("BERKOT06.dat"), -1, 59, warnings);
    docs.KerekRows() = ReadYearlyTable(folder, QStringLiteral("KEREK06.dat"), -1, 14, warnings);
    const std::vector<TMonthRow> ae =
        ReadYearlyTable(folder, QStringLiteral("K0608AE.dat"), 53, 53, warnings);
    const int month = docs.Month();

    TEarlierMonths how;
    how.FirstStoredMonth = 4;
    how.MadeUpFrom = QStringLiteral("K0608AFT.dat");
    how.FromStored = [](TDokumentumok& stored, TStringList& sheet) {
        TStringList rows;
        ComputeTaxRows(stored, true, true, &rows);
        // Rows 1 to 30 carry the exact amounts instead of the thousands.
        TStringList& main = *stored.Main()->Items(0);
        for (int row = 1; row <= 30; ++row) {
            const QString code = FieldCode(QLatin1Char('B'), 1, QLatin1Char(row <= 15 ? 'C' : 'D'), row,
                                               QLatin1Char('C'));
            main.SetValues(code, QString::number(ValueToInt64(rows.Values(code))));
        }
        sheet = main;
    };
    // A made-up month: an A record of the return's own month whose amounts are
    // month k of the table, written by a converter that knows no company and
    // made no person.
    how.MadeUp = [&](int k, TStringList& sheet) {
        TA0608_Konvert converter;
        TFieldList list;
        converter.FillMainHeader(MadeUpARecord(TA0608_Konvert::ARecordSize, month, amounts, 53, k), list);
        list.AssignTo(sheet);
    };
    LoadEarlierMonths(folder, docs, how, warnings);

    if (!fromStoredReturn && month >= 1 && month <= 12) {
        TStringList* main = docs.Main()->Items(0);
        if (!main) main = docs.Main()->Add(TStringList());
        for (int n = 16; n <= 25; ++n)
            main->SetValues(QStringLiteral("0B0001D00%1CA").arg(n),
                            QString::number(ae[static_cast<size_t>(n - 1)][static_cast<size_t>(month - 1)]));
    }
}

} // namespace returns::Form_A0608
