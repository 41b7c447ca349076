#pragma once

#include "returns/convert/AccountingFiles.h"
#include "returns/convert/ExportFile.h"
#include "returns/convert/Konvert.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <functional>
#include <vector>

namespace output
{
class TTalvexPageInfo;
}

// The 2006 annual return 06084: the converter of the payroll program's yearly
// export, the routines that keep a 06084 person sheet and main sheet in shape,
// and the plausibility check of the monthly amounts against the person sheets.
namespace returns
{

class TA06084_Konvert : public TKonvert
{
public:
    static constexpr int CompanyRecordSize = 937;
    static constexpr int PersonRecordSize = 177;
    static constexpr int ARecordSize = 219;
    static constexpr int BCDRecordSize = 582;
    static constexpr int EFRecordSize = 1523; // also sheets G and H
    static constexpr int IRecordSize = 177;
    static constexpr int JRecordSize = 132;
    static constexpr int KRecordSize = 152;
    static constexpr int LRecordSize = 87;
    static constexpr int MonthsRecordSize = 2592; // 54 rows of twelve Int32

    explicit TA06084_Konvert(TConvertWarnings* warnings = nullptr);
    ~TA06084_Konvert() override;

    int Konvert(const QString& folder, TDokumentumok& docs) override;

    // The company record ("06BerCeg.dat", zeros when missing) and the
    // taxpayer's personal tax identifier ("evall06.dat") the fillers use.
    void SetCompanyRecord(const QByteArray& record);
    void SetTaxpayerTaxId(const QString& taxId) { m_taxpayerTaxId = taxId; }
    TDateTime PeriodFrom() const { return m_periodFrom; }
    TDateTime PeriodTo() const { return m_periodTo; }

    // Section fillers: one export record into the working list of a person.
    void FillPersonHeader(const TExportRecord& person, TFieldList& list) const;
    // firstOfPerson: the list holds no field of sheets B to D yet (the
    // person's first B-C-D record), so that the totals on page 1 are summed
    // from the amounts the record writes instead of looked up in the list.
    static void FillSheetsBCD(const TExportRecord& r, int page, TFieldList& list, bool firstOfPerson = false);
    // ePage is the record's E page; fPage its first F page on the way in and
    // the last F page it wrote on the way out (one less when it wrote none,
    // so that the caller's step leaves the next record on the same page).
    static void FillSheetsEF(const TExportRecord& r, int& ePage, TFieldList& list, int& fPage);
    static void FillSheetsGH(const TExportRecord& r, int& gPage, TFieldList& list, int& hPage);
    static void FillSheetI(const TExportRecord& r, int page, TFieldList& list);
    static void FillSheetJ(const TExportRecord& r, int page, TFieldList& list);
    static void FillSheetK(const TExportRecord& r, int page, TFieldList& list);
    static void FillSheetL(const TExportRecord& r, int page, TFieldList& list);

    // The main sheet's header from the company record and the A record.
    void FillMainHeader(const TExportRecord& aRecord, TStringList& list, int personCount) const;
    // The monthly cells and the year column of the 54 rows of "K06084E.dat";
    // the list ends sorted.
    static void FillMainSheetMonths(const TExportRecord& r, TStringList& list);

private:
    TExportRecord m_company;
    TExportRecord m_aRecord;
    TDateTime m_periodFrom;
    TDateTime m_periodTo;
    QString m_taxpayerTaxId;
    int m_personCount = 0;
    // The period's date texts, made once for the persons of a conversion.
    struct TPeriodTexts
    {
        TDateTime From = -1, To = -1;
        QString FromText, ToText;
    };
    mutable TPeriodTexts m_periodTexts;
};

namespace Form_A06084
{

// ---- Person sheets -----------------------------------------------------------

// The preferential contribution code as the page headers take it: trimmed,
// cut to two characters, "0" in front of a single one.
QString NormalisedPreferentialCode(const QString& raw);
// Does a "K6084_6.dat" / "K6084_7.dat" record carry anything for sheet F / H?
bool HasDataSupplyPart(const TExportRecord& r);

// Brings one person's sheet into its normal state: the preferential months of
// code "02", the zero fields that other fields require, the reason characters
// spread from row 136, and pages that hold only their page header dropped.
// The list ends sorted.
void CleanUpPersonSheet(TStringList& sheet);
// The clean-up in two parts: the fields derived from others (on the
// converter's working list), then the pages left with only their page header
// taken from the sheet (the list ends sorted).
void CleanUpPersonFields(TFieldList& list);
void DropHeaderOnlyPages(TStringList& sheet);
// Rewrites the identification in the page header of every page instance
// present and the page counts of sheets B to L; the list ends sorted.
void SetPageHeaders(TStringList& sheet);
// The converter's finish of a person on the working list, after
// CleanUpPersonFields: DropHeaderOnlyPages, then SetPageHeaders, as they
// treat the sheet made of the list; its lines are sorted as they go into the
// document.
void FinishPersonFields(TFieldList& list);
// CleanUpPersonFields, then FinishPersonFields, with the pages walked once
// when the lines the clean-up writes leave them as they were found.
void FinishPerson(TFieldList& list);
// The value of a computed field of a person sheet; hasValue tells, for the
// column D differences, whether a component was not 0. Codes that are not
// computed give 0.
qint64 ComputeTotalField(const TStringList& sheet, const QString& code, bool& hasValue);
// The same over any lookup of field values (the converter's working list).
qint64 ComputeTotalFieldOf(const std::function<QString(const QString&)>& value, const QString& code,
                           bool& hasValue);
qint64 ComputeTotalFieldOf(const TFieldList& list, QStringView code, bool& hasValue);
// The amounts a B-C-D record wrote on page 1, rows 61 to 120 and columns A to
// E (the cells written before the last total): a field not written is 0, as
// a field without a line reads.
class TBCDAmounts
{
public:
    // Set and Of run for every cell and every row a total sums: inline.
    void Set(char sheet, char group, int row, char column, qint64 value)
    {
        const int at = slotOf(row, char16_t(column));
        if (at >= 0) m_slots[static_cast<size_t>(at)] = {value, sheet, group};
    }
    // The amount of a field of page 1 by its parts.
    qint64 Of(char sheet, char group, int row, char column) const
    {
        const int at = slotOf(row, char16_t(column));
        if (at < 0) return 0;
        const TSlot& slot = m_slots[static_cast<size_t>(at)];
        return slot.sheet == sheet && slot.group == group ? slot.value : 0;
    }
    // The same by its code; 0 for a code of another page.
    qint64 Of(QStringView code) const;
    // The slot of a row and column (-1 for a cell not kept), for a writer
    // that asks once and then sets by it.
    static int SlotOf(int row, char column) { return slotOf(row, char16_t(column)); }
    void SetAt(int at, char sheet, char group, qint64 value)
    {
        if (at >= 0) m_slots[static_cast<size_t>(at)] = {value, sheet, group};
    }

private:
    static constexpr int FirstRow = 61, Rows = 60, Columns = 5;
    struct TSlot
    {
        qint64 value = 0;
        char sheet = 0, group = 0;
    };
    static int slotOf(int row, char16_t column)
    {
        if (row < FirstRow || row >= FirstRow + Rows || column < u'A' || column >= u'A' + Columns) return -1;
        return (row - FirstRow) * Columns + (column - u'A');
    }
    std::array<TSlot, Rows * Columns> m_slots{};
};
// The same over those amounts, without a field looked up.
qint64 ComputeTotalFieldOf(const TBCDAmounts& amounts, QStringView code, bool& hasValue);
// What decides which computed field a code is, from its text alone, as a
// number (0 for a code that is not computed), for callers that ask for the
// same codes over and over; ComputeTotalByRule with the rule of code answers
// what ComputeTotalFieldOf answers.
quint32 TotalRuleOf(QStringView code);
qint64 ComputeTotalByRule(const TFieldList& list, quint32 rule, QStringView code, bool& hasValue);
qint64 ComputeTotalByRule(const TBCDAmounts& amounts, quint32 rule, QStringView code, bool& hasValue);

// ---- Main sheet --------------------------------------------------------------

// The rows of "K06084E.dat" (1..54) on the main sheet: the code prefix, the
// first and the last row it covers and the offset that gives the sheet row.
struct TMonthRowEntry
{
    const char* Prefix;
    int From, To, Offset;
};
extern const std::array<TMonthRowEntry, 4> MonthRowTable;
// The main-sheet code of row n of "K06084E.dat" in month m (1..12; 13 the year).
QString MonthCellCode(int n, int month);

// Keeps the part of a main sheet that belongs to an ordinary return (header and
// sheets B to E) or to a self-revision (header and sheets F and G) and settles
// "0B0001C0001MA"; the list ends sorted.
void FilterSheetParts(TStringList& sheet, bool correctionMode);
// Nothing to load: the yearly amounts come in "K06084E.dat".
void LoadYearlyData(const QString& folder, TDokumentumok& docs, bool fromStoredReturn);
// Adds the accounting program's export ("T06084A.dat", "T06084M.dat") to docs
// and answers the number of persons added. An impossible date or amount in
// either file raises EExportFileError naming the file and the record before
// the return is touched.
int MergeAccountingFiles(const QString& folder, TDokumentumok& docs, TConvertWarnings* warnings = nullptr);

// ---- Plausibility check ------------------------------------------------------

// A yearly total of the main sheet (row n of "K06084E.dat") that the person
// sheets make up: the sum of the fields over all persons and page instances.
struct TCalcRow
{
    int N;
    const char* Target;
    std::array<const char*, 8> Fields; // nullptr: unused slot
};
extern const std::array<TCalcRow, 27> CalcRows;

// The sum of one field over all page instances of a person sheet (0 for
// nullptr). The sheet is sorted on the way.
qint64 SumFieldOverPages(TStringList* sheet, const QString& code);
// The printed label of a main-sheet row, at most 90 characters and "...".
QString RowLabel(int row);

// The totals of one check, by row of "K06084E.dat" (index 1..54).
struct TPlausibility
{
    std::array<qint64, 55> Imported{};
    std::array<qint64, 55> Computed{};
    // Rows whose computed total exceeds the imported one by more than 2.
    std::vector<int> Differences;
};
// The totals without the report: the main sheet's months into docs'
// MonthGrid, the person sheets summed in one walk each.
TPlausibility ComputePlausibility(TDokumentumok& docs);
// The report's one page of page-description lines; pageWidth in tenths of a
// millimetre.
TStringList BuildDifferenceReport(const TDokumentumok& docs, const TPlausibility& totals,
                                  int pageWidth = 2100);

// Where the difference report goes. The default shows it in the preview window
// (with printing when the system has a printer) when a window can be shown,
// and nowhere otherwise; tools and tests install their own.
class TDifferenceReportTarget
{
public:
    virtual ~TDifferenceReportTarget();
    virtual void Show(const TStringList& page, const output::TTalvexPageInfo& info,
                      const QString& pdfFileName);
    // Graphic rather than character printing in the preview.
    bool AltalanosMod = false;
};
TDifferenceReportTarget& DifferenceReportTarget();
// nullptr restores the default; the caller keeps ownership.
void SetDifferenceReportTarget(TDifferenceReportTarget* target);

// True when the return passes (a self-revision always does); otherwise the
// difference report goes to the report target and the answer is false.
// pdfFileName is the name the preview offers for a PDF of the report.
bool CheckPlausibility(TDokumentumok& docs, const QString& pdfFileName);

} // namespace Form_A06084

} // namespace returns
