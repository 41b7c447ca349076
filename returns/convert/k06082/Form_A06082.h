#pragma once

#include "returns/SummaryRules.h"
#include "returns/convert/AccountingFiles.h"
#include "returns/convert/ExportFile.h"
#include "returns/convert/Konvert.h"
#include "returns/convert/TaxRows.h"

#include <QByteArray>

#include <array>
#include <functional>
#include <string_view>

// The 06082 return: the converter of the payroll program's monthly export
// whose person sheets compute their contributions by rates, and the routines
// that keep a 06082 person sheet and main sheet in shape.
namespace returns
{

namespace Form_A06082
{

// A contribution rate as an exact decimal: units / 10^decimals.
struct TRate
{
    qint64 units = 0;
    int decimals = 0;
};

// "0.99099099" as an exact rate; for constants written in the code.
constexpr TRate Rate(std::string_view text)
{
    TRate r;
    bool fraction = false;
    for (char c : text) {
        if (c == '.') {
            fraction = true;
            continue;
        }
        r.units = r.units * 10 + (c - '0');
        if (fraction) ++r.decimals;
    }
    return r;
}

// The rounded contribution of an amount: x times the rate taken to four
// decimals (half to even), then to whole units half away from zero; with
// zeroBelowOne a product strictly between -1 and 1 is 0. Exact integers
// throughout.
qint64 RoundedProduct(qint64 x, TRate rate, bool zeroBelowOne = false);

// The value of a computed field of a person sheet from its components, found
// by the code without its page digits; 0 for a code that is not computed.
// hasValue is set only by the difference rows of sheets B and C when either
// component is not 0. Components of sheets B and C are read on instance 1,
// those of E, G, I, K and L on the code's own instance.
qint64 ComputeTotalField(const TStringList& sheet, const QString& code, bool& hasValue);
qint64 ComputeTotalField(const TFieldList& list, QStringView code, bool& hasValue);
inline qint64 ComputeTotalField(const TFieldList& list, const QString& code, bool& hasValue)
{
    return ComputeTotalField(list, QStringView(code), hasValue);
}
// The sums of instance 1 of sheets B and C, as ComputeTotalField gives them,
// for a filler that writes their components: a component it tells of as
// written is taken as told, the others are looked up in the list.
class TInstanceOneSums
{
public:
    explicit TInstanceOneSums(const TFieldList& list) : m_list(list) {}
    // An amount written into the list (SetInt: not 0 unless forced) on the
    // field of instance 1.
    void Written(char sheet, char group, int row, char column, qint64 value);
    // ComputeTotalField of code.
    qint64 Total(QStringView code) const;
    // The same of the field of instance 1, found without its code.
    qint64 Total(char sheet, char group, int row, char column) const;

    static constexpr int Components = 96;

private:
    // The sum of InstanceOneSums' entry s.
    qint64 sumOf(size_t s) const;

    const TFieldList& m_list;
    std::array<qint64, Components> m_value{};
    std::array<bool, Components> m_written{};
};
// The same over any lookup of field values (the editor's working copy).
qint64 ComputeTotalFieldOf(const std::function<QString(const QString&)>& value, const QString& code,
                           bool& hasValue);

// Brings one person sheet into its normal state: zero totals removed, the
// zero difference fields of sheet B added, the reason characters spread,
// pages holding only headers dropped; the list ends sorted.
void CleanUpPersonSheet(TStringList& sheet);
// Its two parts: the fields' steps, on the working list too, then, on the
// sheet, the pages holding only headers dropped (the list ends sorted).
void CleanUpPersonFields(TFieldList& list);
void DropHeaderOnlyPages(TStringList& sheet);
// Rewrites the identification headers of every page instance present and the
// page counts of sheets B to L; the list ends sorted.
void SetPageHeaders(TStringList& sheet);
// How the converter finishes a working list that CleanUpPersonFields has
// cleaned up: the pages holding only headers dropped, then the page headers,
// as DropHeaderOnlyPages and SetPageHeaders leave the sheet made of it.
void FinishCleanedPersonFields(TFieldList& list);
// CleanUpPersonFields then FinishCleanedPersonFields, the zero totals going
// in the walk that finds the pages: how the converter finishes a person.
void FinishPersonFields(TFieldList& list);

// ---- The main sheet ------------------------------------------------------------

// The 13 payable rows of page B: row n's amount in thousands, its sources on
// pages D and E, its difference field in row group A.
extern const std::vector<TTaxRow> TaxRows;

// What the earlier months leave of a field of rows 29 to 34: their sum S, less
// 1000 * round(S / 1000) only when S is a thousand or more either way.
qint64 EarlierMonthsRemainder(const TDokumentumok& docs, const char* code, int month);
// The page-B rows (ComputePayableRows over TaxRows).
void ComputeSourceTaxRows(const TDokumentumok& docs, int month, qint64 divisor, TSheetIndex& main,
                          TStringList& calculation, TStringList* rows);
// Rows 29 to 34 of page C from the month tables, the calculation list just
// built and the main sheet: the main sheet gets the thousands (zero below
// one), the calculation list the whole amount with the earlier months'
// remainder, rows the month's own amount.
void ComputeYearlyTaxRows(const TDokumentumok& docs, int month, qint64 divisor, TSheetIndex& main,
                          TStringList& calculation, TStringList* rows);
// Recomputes the payable rows of page B and, with withEarlierMonths, rows 29
// to 34; the whole amounts become the main document's only extra list (and go
// into rows when given).
void ComputeTaxRows(TDokumentumok& docs, bool withEarlierMonths, bool inThousands, TStringList* rows);

// The month tables of the payroll program and one main sheet per earlier
// month: the return stored for the month when it is of September or later and
// the same taxpayer's (its tax rows recomputed, the rows then holding the
// month's own amounts), otherwise made up from "K06082AF.dat". Without
// fromStoredReturn rows 17 to 34 of page C come from "K06082AE.dat". A stored
// month that cannot be used is made up and named in warnings.
void LoadYearlyData(const QString& folder, TDokumentumok& docs, bool fromStoredReturn,
                    TConvertWarnings* warnings = nullptr);
// Its two halves: the month tables and the earlier months, which take
// nothing from the persons nor the main sheet, then the rows of the main
// sheet that they fill.
void LoadYearlyTables(const QString& folder, TDokumentumok& docs, TConvertWarnings* warnings = nullptr);
void SetYearlyMainRows(TDokumentumok& docs, bool fromStoredReturn);

// "T06082A.dat" and "T06082M.dat" into docs; answers the persons added.
int MergeAccountingFiles(const QString& folder, TDokumentumok& docs, TConvertWarnings* warnings = nullptr);
const TAccountingMerge& AccountingMerge();
TDokumentum* FindPersonByTaxId(const TDokumentumok& docs, const QString& taxId);
using returns::AddToField;
// A new person document from a "T06082M.dat" record: identification from the
// main sheet and the record, the amounts, page headers, totals and clean-up.
void AddPersonFromAccountingRecord(TDokumentumok& docs, const TAccountingPerson& person);
void FillMainFromAccountingRecord(TDokumentumok& docs, const TAccountingMain& main);

} // namespace Form_A06082

class TA06082_Konvert : public TKonvert
{
public:
    static constexpr int CompanyRecordSize = 937;
    static constexpr int PersonRecordSize = 177;
    static constexpr int ARecordSize = 255;
    static constexpr int AmountRows = 63;

    explicit TA06082_Konvert(TConvertWarnings* warnings = nullptr);
    ~TA06082_Konvert() override;

    int Konvert(const QString& folder, TDokumentumok& docs) override;

    // Sheet fillers: one export record into the working list.
    void FillPersonHeader(const TExportRecord& person, TFieldList& list) const;
    // Always on instance 1; a later record replaces what it does not leave 0.
    static void FillSheetsBCD(const TExportRecord& r, TFieldList& list);
    // E on instance ePage (unless the discount code is "03"); F from instance
    // fPage on, which ends as the last F instance the record used.
    static void FillSheetsEF(const TExportRecord& r, int ePage, TFieldList& list, int& fPage);
    static void FillSheetsGH(const TExportRecord& r, int gPage, TFieldList& list, int& hPage);
    static void FillSheetI(const TExportRecord& r, int page, TFieldList& list);
    static void FillSheetJ(const TExportRecord& r, int page, TFieldList& list);
    static void FillSheetK(const TExportRecord& r, int page, TFieldList& list);
    static void FillSheetL(const TExportRecord& r, int page, TFieldList& list);

    // The main sheet from the company record and an A record ("K06082_A.dat",
    // or one made up from the yearly table): blanks and zeros leave no line,
    // a month outside 1 to 12 no period fields, and the person count only
    // when persons were made.
    void FillMainSheet(const TExportRecord& aRecord, TFieldList& list) const;
    // The field code of amount row n (1 to 63) of the A record.
    static QString AmountRowCode(int n);

    TDateTime PeriodFrom() const { return m_periodFrom; }
    TDateTime PeriodTo() const { return m_periodTo; }

private:
    void setPeriodTexts();
    // The main sheet, the yearly part, the merge, the summary rules and the
    // tax rows; answers the persons the merge added.
    int RunSummaryPhase(const QString& folder, TDokumentumok& docs, const TConvertWarnings& yearlyWarnings);
    int ConvertAccountingOnly(const QString& folder, TDokumentumok& docs);

    TExportRecord m_company;
    TExportRecord m_aRecord;
    TDateTime m_periodFrom;
    TDateTime m_periodTo;
    // Their texts as SetDate writes them, made once for every person.
    QString m_periodFromText;
    QString m_periodToText;
    int m_personCount = 0;
};

} // namespace returns
