#pragma once

#include "returns/LocalTypes.h"
#include "returns/convert/ConvertWarnings.h"
#include "returns/convert/ExportRecord.h"

#include <QString>

#include <functional>
#include <vector>

// The yearly part of a monthly return: the payroll program's month tables and
// one main sheet per earlier month of the year, each from the return stored
// for that month or made up from a month table.
namespace returns
{

// The whole records of a yearly table (twelve Int32, January first), at most
// maxRows (-1: all), then zero rows up to minRows. A missing or unreadable
// file has no records (the latter named in a warning).
std::vector<TMonthRow> ReadYearlyTable(const QString& folder, const QString& fileName, int maxRows,
                                       int minRows, TConvertWarnings* warnings);

// An A record of size bytes whose month text is returnMonth (at most two
// characters) and whose amounts (Int32 from offset 3 on, one per row) are
// month k of the first rows of amounts.
TExportRecord MadeUpARecord(int size, int returnMonth, const std::vector<TMonthRow>& amounts, int rows,
                            int k);

// How a form gathers its earlier months.
struct TEarlierMonths
{
    // Stored returns of earlier months are used from this month on.
    int FirstStoredMonth = 1;
    // The month table a made-up month comes from, named in the warnings.
    QString MadeUpFrom;
    // The stored return of the month (holding the month lists before it, the
    // month tables and the company record of the return) into the month's
    // sheet: its tax rows recomputed.
    std::function<void(TDokumentumok& stored, TStringList& sheet)> FromStored;
    // The sheet of month k made up from the month table.
    std::function<void(int k, TStringList& sheet)> MadeUp;
};

// docs.Months() := one sheet per month 1 to docs.Month() - 1: the return
// stored in the folder for the month (form code, two digits, ".xml") when it
// is read as the same taxpayer's return (equal tax numbers) with a main sheet,
// otherwise made up. A stored month that cannot be used is named in a warning.
// One stored return is alive at a time.
void LoadEarlierMonths(const QString& folder, TDokumentumok& docs, const TEarlierMonths& how,
                       TConvertWarnings* warnings);

} // namespace returns
