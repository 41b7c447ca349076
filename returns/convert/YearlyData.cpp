/*
 * Builds the earlier months of the year that a monthly return needs, one sheet per month.
 * LoadEarlierMonths goes upwards from January: it tries the return stored for the month and falls
 * back to the caller's MadeUp function. Each finished sheet is appended to docs.Months(), and
 * storedMonth hands the ones already there to the next stored return, so the ascending order
 * matters. ReadYearlyTable and MadeUpARecord supply the month tables and a synthetic A record for
 * made-up months.
 */
#include "returns/convert/YearlyData.h"

#include "platform/BinaryIO.h"
#include "returns/APEHBevallasXMLReader.h"
#include "returns/convert/ExportFile.h"

namespace returns
{

namespace
{

constexpr int YearlyRecordSize = 48;

// LoadEarlierMonths compares only with Used; the other two both lead to a made-up month.
enum class TStored
{
    Used,
    OtherTaxNumber,
    Unusable,
};

TStored storedMonth(const QString& path, const QString& fileName, const TDokumentumok& docs, int k,
                    const TEarlierMonths& how, TStringList& sheet, TConvertWarnings* warnings)
{
    auto unusable = [&](const QString& why) {
        if (warnings)
            warnings->Add(QStringLiteral("%1 %2; month %3 is made up from %4")
                              .arg(fileName, why)
                              .arg(k)
                              .arg(how.MadeUpFrom));
        return TStored::Unusable;
    };
    TDokumentumok stored;
    stored.SetCorrectionSerial(-1);
    {
        TAPEHBevallasXMLReader reader;
        if (!reader.LoadFromFile(path)) return unusable(QStringLiteral("cannot be read"));
        // A platform exception from a damaged file costs only this month: it becomes a warning and
        // the conversion goes on.
        try {
            if (!reader.ReadReturn(stored, false, false) || !reader.MainSheetRead() ||
                stored.Main()->Count() == 0)
                return unusable(QStringLiteral("holds no main sheet"));
        } catch (const platform::Exception& e) {
            return unusable(QStringLiteral("cannot be read (%1)").arg(e.Message()));
        }
    }
    if (stored.TaxNumber() != docs.TaxNumber()) {
        if (warnings)
            warnings->Add(
                QStringLiteral("%1 belongs to the tax number \"%2\", not \"%3\"; month %4 is made up "
                               "from %5")
                    .arg(fileName, stored.TaxNumber(), docs.TaxNumber())
                    .arg(k)
                    .arg(how.MadeUpFrom));
        return TStored::OtherTaxNumber;
    }
    // Months 1 to k - 1 are already in docs when month k is read, so these items exist. They are
    // copied because FromStored recomputes the tax rows from the lists before the month.
    for (int j = 0; j < k - 1; ++j)
        stored.Months()->Add(*docs.Months()->Items(j));
    stored.BerkotRows() = docs.BerkotRows();
    stored.KerekRows() = docs.KerekRows();
    stored.AFRows() = docs.AFRows();
    stored.AERows() = docs.AERows();
    // The stored month is the same company's.
    stored.SetCompanyRecord(docs.CompanyRecord());
    how.FromStored(stored, sheet);
    return TStored::Used;
}

} // namespace

std::vector<TMonthRow> ReadYearlyTable(const QString& folder, const QString& fileName, int maxRows,
                                       int minRows, TConvertWarnings* warnings)
{
    TExportFile file(fileName, YearlyRecordSize);
    file.Open(folder, TExportFile::Optional, warnings);
    std::vector<TMonthRow> rows;
    const int count = maxRows < 0 ? file.Count() : std::min(file.Count(), maxRows);
    rows.reserve(static_cast<size_t>(std::max(count, minRows)));
    TExportRecord r;
    for (int i = 0; i < count; ++i) {
        TMonthRow row{};
        // An unreadable record stays a row of zeros instead of being skipped, so the rows after it
        // keep their numbers.
        if (file.Read(i, r))
            for (int m = 0; m < 12; ++m)
                row[static_cast<size_t>(m)] = r.Int32(4 * m);
        rows.push_back(row);
    }
    if (static_cast<int>(rows.size()) < minRows) rows.resize(static_cast<size_t>(minRows), TMonthRow{});
    return rows;
}

TExportRecord MadeUpARecord(int size, int returnMonth, const std::vector<TMonthRow>& amounts, int rows, int k)
{
    QByteArray a(size, '\0');
    // Month 7 gives length byte 1 and the character 7, and byte 2 stays 0. The amounts start
    // behind this three-byte slot, row 2 at offset 7, so size must be at least 3 + 4 * rows.
    const QByteArray monthText = QByteArray::number(returnMonth).left(2);
    a[0] = static_cast<char>(monthText.size());
    a.replace(1, monthText.size(), monthText);
    for (int row = 1; row <= rows && row <= static_cast<int>(amounts.size()); ++row)
        platform::putLE(
            a.data() + 3 + 4 * (row - 1),
            static_cast<quint32>(amounts[static_cast<size_t>(row - 1)][static_cast<size_t>(k - 1)]), 4);
    return TExportRecord(a);
}

void LoadEarlierMonths(const QString& folder, TDokumentumok& docs, const TEarlierMonths& how,
                       TConvertWarnings* warnings)
{
    docs.Months()->Clear();
    const QString form = FormCodeOf(docs.Kind());
    for (int k = 1; k < docs.Month() && k <= 12; ++k) {
        TStringList sheet;
        bool used = false;
        const QString fileName = form + QStringLiteral("%1.xml").arg(k, 2, 10, QLatin1Char('0'));
        if (k >= how.FirstStoredMonth)
            if (const QString path = FindExportFile(folder, fileName); !path.isEmpty())
                used = storedMonth(path, fileName, docs, k, how, sheet, warnings) == TStored::Used;
        // storedMonth touches the sheet only in its last step, after its checks have passed, so a
        // rejected return leaves it empty for MadeUp.
        if (!used) how.MadeUp(k, sheet);
        docs.Months()->AddOwned(std::make_unique<TStringList>(std::move(sheet)));
    }
}

} // namespace returns
