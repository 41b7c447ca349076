#include "returns/convert/k0608/Form_A0608.h"

#include "platform/BinaryIO.h"
#include "returns/APEHBevallasXMLReader.h"

namespace returns::Form_A0608
{

namespace
{

constexpr int YearlyRecordSize = 48; // twelve Int32, January first

// Every whole record of a yearly table; a missing or unreadable file has none.
std::vector<TMonthRow> readTable(const QString& folder, const QString& fileName, int maxRows,
                                 TConvertWarnings* warnings)
{
    TExportFile file(fileName, YearlyRecordSize);
    file.Open(folder, TExportFile::Optional, warnings);
    std::vector<TMonthRow> rows;
    const int count = maxRows < 0 ? file.Count() : std::min(file.Count(), maxRows);
    rows.reserve(static_cast<size_t>(count));
    TExportRecord r;
    for (int i = 0; i < count; ++i) {
        TMonthRow row{};
        if (file.Read(i, r))
            for (int m = 0; m < 12; ++m) row[static_cast<size_t>(m)] = r.Int32(4 * m);
        rows.push_back(row);
    }
    return rows;
}

void padTo(std::vector<TMonthRow>& rows, size_t count)
{
    if (rows.size() < count) rows.resize(count, TMonthRow{});
}

// The main sheet of an earlier month made up from the monthly amounts table:
// an A record of the return's own month whose amounts are month k of the
// table, written by a converter that knows no company and made no person.
void madeUpMonth(const std::vector<TMonthRow>& amounts, int returnMonth, int k, TStringList& sheet)
{
    QByteArray a(TA0608_Konvert::ARecordSize, '\0');
    const QByteArray monthText = QByteArray::number(returnMonth).left(2);
    a[0] = static_cast<char>(monthText.size());
    a.replace(1, monthText.size(), monthText);
    for (int row = 1; row <= 53; ++row)
        platform::putLE(a.data() + 3 + 4 * (row - 1),
                        static_cast<quint32>(amounts[static_cast<size_t>(row - 1)][static_cast<size_t>(k - 1)]), 4);
    TA0608_Konvert converter;
    TFieldList list;
    converter.FillMainHeader(TExportRecord(a), list);
    list.AssignTo(sheet);
}

// The main sheet of the stored return of month k with the exact amounts of its
// tax rows, or false (with a warning) when the file gives no usable sheet.
// The return read lives only in here, so one month's return is alive at a time.
enum class TStored
{
    Used,
    OtherTaxNumber,
    Unusable,
};

TStored storedMonth(const QString& path, const QString& fileName, const TDokumentumok& docs, int k,
                    TStringList& sheet, TConvertWarnings* warnings)
{
    auto unusable = [&](const QString& why) {
        if (warnings)
            warnings->Add(QStringLiteral("%1 %2; month %3 is made up from K0608AFT.dat").arg(fileName, why).arg(k));
        return TStored::Unusable;
    };
    TDokumentumok stored;
    stored.SetCorrectionSerial(-1);
    {
        TAPEHBevallasXMLReader reader;
        if (!reader.LoadFromFile(path)) return unusable(QStringLiteral("cannot be read"));
        try {
            if (!reader.ReadReturn(stored, false, false) || !reader.MainSheetRead() || stored.Main()->Count() == 0)
                return unusable(QStringLiteral("holds no main sheet"));
        } catch (const platform::Exception& e) {
            return unusable(QStringLiteral("cannot be read (%1)").arg(e.Message()));
        }
    }
    if (stored.TaxNumber() != docs.TaxNumber()) {
        if (warnings)
            warnings->Add(QStringLiteral("%1 belongs to the tax number \"%2\", not \"%3\"; month %4 is made up "
                                         "from K0608AFT.dat")
                              .arg(fileName, stored.TaxNumber(), docs.TaxNumber())
                              .arg(k));
        return TStored::OtherTaxNumber;
    }

    for (int j = 0; j < k - 1; ++j) stored.Months()->Add(*docs.Months()->Items(j));
    stored.BerkotRows() = docs.BerkotRows();
    stored.KerekRows() = docs.KerekRows();
    // The kind mark of the company changes one earlier-month row; the stored
    // month is the same company's.
    stored.SetCompanyRecord(docs.CompanyRecord());
    TStringList rows;
    ComputeTaxRows(stored, true, true, &rows);

    // Rows 1 to 30 carry the exact amounts instead of the thousands.
    TStringList& main = *stored.Main()->Items(0);
    for (int row = 1; row <= 30; ++row) {
        const QString code = FieldCode(QLatin1Char('B'), 1, QLatin1Char(row <= 15 ? 'C' : 'D'), row, QLatin1Char('C'));
        main.SetValues(code, QString::number(ValueToInt64(rows.Values(code))));
    }
    sheet = main;
    return TStored::Used;
}

} // namespace

void LoadYearlyData(const QString& folder, TDokumentumok& docs, bool fromStoredReturn, TConvertWarnings* warnings)
{
    std::vector<TMonthRow> amounts = readTable(folder, QStringLiteral("K0608AFT.dat"), 53, warnings);
    padTo(amounts, 53);
    docs.BerkotRows() = readTable(folder, QStringLiteral("BERKOT06.dat"), -1, warnings);
    padTo(docs.BerkotRows(), 59);
    docs.KerekRows() = readTable(folder, QStringLiteral("KEREK06.dat"), -1, warnings);
    padTo(docs.KerekRows(), 14);
    std::vector<TMonthRow> ae = readTable(folder, QStringLiteral("K0608AE.dat"), 53, warnings);
    padTo(ae, 53);

    docs.Months()->Clear();
    const int month = docs.Month();
    const QString form = FormCodeOf(docs.Kind());
    for (int k = 1; k < month && k <= 12; ++k) {
        TStringList sheet;
        bool used = false;
        const QString fileName = form + QStringLiteral("%1.xml").arg(k, 2, 10, QLatin1Char('0'));
        if (k >= 4)
            if (const QString path = FindExportFile(folder, fileName); !path.isEmpty())
                used = storedMonth(path, fileName, docs, k, sheet, warnings) == TStored::Used;
        if (!used) madeUpMonth(amounts, month, k, sheet);
        docs.Months()->AddOwned(std::make_unique<TStringList>(std::move(sheet)));
    }

    if (!fromStoredReturn && month >= 1 && month <= 12) {
        TStringList* main = docs.Main()->Items(0);
        if (!main) main = docs.Main()->Add(TStringList());
        for (int n = 16; n <= 25; ++n)
            main->SetValues(QStringLiteral("0B0001D00%1CA").arg(n),
                            QString::number(ae[static_cast<size_t>(n - 1)][static_cast<size_t>(month - 1)]));
    }
}

} // namespace returns::Form_A0608
