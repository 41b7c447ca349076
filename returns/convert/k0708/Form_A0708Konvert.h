#pragma once

#include "returns/Form_A0708.h"
#include "returns/convert/AccountingFiles.h"
#include "returns/convert/ExportFile.h"
#include "returns/convert/Konvert.h"
#include "returns/convert/TaxRows.h"
#include "returns/convert/YearlyData.h"

#include <QString>

#include <functional>
#include <vector>

// The 0708 return (the 2007 monthly employer return): the converter of the
// payroll program's export, and the main-sheet steps that follow the person
// sheets (tax rows, yearly data, the accounting program's merge).
namespace returns
{

class TSummaryFeed;

class TA0708_Konvert : public TKonvert
{
public:
    static constexpr int CompanyRecordSize = 773;
    static constexpr int PersonRecordSize = 195;

    explicit TA0708_Konvert(TConvertWarnings* warnings = nullptr);
    ~TA0708_Konvert() override;

    int Konvert(const QString& folder, TDokumentumok& docs) override;

    // With reset, forgets the person's legal relations and answers 0;
    // otherwise the 1-based number of key among them, a new key numbered next.
    int RelationNumber(int key, bool reset = false);

    // What the section fillers need of the person record.
    struct TPerson
    {
        int Pensioner = 0; // 0 or 1
        // The private pension fund code as the sheets write it: three digits,
        // empty staying empty.
        QString Fund;
    };
    // The person record's fund code as TPerson holds it.
    static QString FundCode(const TExportRecord& person);

    void FillPersonHeader(const TExportRecord& person, TFieldList& list, const TPerson& context) const;
    // The main sheet's header: company, tax identifier, the period of the
    // month (only for a month 1 to 12) and the person count (when not 0).
    void FillMainHeader(TFieldList& list, int month) const;

    // The section fillers, one export record each into the working list.
    // The page numbers are the person walk's: F and G, H (I
    // shares it) and J, and P move on as their contents need.
    // firstOfPerson: the person's first record of the file.
    void FillSheetsBCD(const TExportRecord& r, TFieldList& list, bool firstOfPerson);
    void FillSheetsFG(const TExportRecord& r, TFieldList& list, int& pageF, int& pageG,
                      const TPerson& person);
    void FillSheetsHIJ(const TExportRecord& r, TFieldList& list, int pageH, int& pageJ,
                       const TPerson& person);
    void FillSheetKL(const TExportRecord& r, TFieldList& list, int page, const TPerson& person);
    void FillSheetM(const TExportRecord& r, TFieldList& list, int page, const TPerson& person);
    void FillSheetsNO(const TExportRecord& r, TFieldList& list, int page, const TPerson& person);
    void FillSheetP(const TExportRecord& r, TFieldList& list, int& page, const TPerson& person);

    // The taxpayer's tax identifier as the conversion found it.
    const QString& TaxIdentifier() const { return m_taxIdentifier; }
    TDateTime PeriodFrom() const { return m_periodFrom; }
    TDateTime PeriodTo() const { return m_periodTo; }
    // Did the last conversion's summary rules take the person lines from the
    // working lists (rather than reading the person sheets)?
    bool SummaryFed() const { return m_summaryFed; }

private:
    // The main sheet, the yearly data, the merge, the summary rules and the
    // tax rows; answers the persons the merge added. aMonth is the month
    // file's month (0: none), the only source of the main sheet's period.
    // feed: what the rules read of the person sheets, taken at the hand-over
    // (nullptr: they read the sheets).
    int RunSummaryPhase(const QString& folder, TDokumentumok& docs, int aMonth, TSummaryFeed* feed = nullptr);
    int ConvertAccountingOnly(const QString& folder, TDokumentumok& docs);
    // The first month of the person index (1 to 12), 0 when no person record
    // holds one; EExportFileError for a month that is not a number.
    int FirstPersonMonth(TExportFile& persons);
    void SetPeriod(TDokumentumok& docs, int month);
    // The common page header of sheets F to P.
    // discount: the header's discount field as the text setter stores it;
    // empty for none.
    void PageHeader(const TExportRecord& r, TFieldList& list, QChar sheet, int page, int typeOffset,
                    int relationOffset, QStringView discount, const TPerson& person,
                    int relationShift = 0);
    void FillEmployment(const TExportRecord& r, TFieldList& list, QChar sheet, int& page,
                        QStringView discount, const TPerson& person);

    TExportRecord m_company;
    // Its tax number's and name's texts, as every person header takes them,
    // decoded once.
    QString m_companyTaxNumber, m_companyName;
    // The date texts of the period for the person headers, made again only
    // when the period changes.
    struct TDateTextCache
    {
        bool made = false;
        TDateTime date = 0;
        QString text;
        const QString& Of(TDateTime d);
    };
    mutable TDateTextCache m_fromText, m_toText;
    std::vector<int> m_relations;
    int m_personCount = 0;
    QString m_taxIdentifier;
    TDateTime m_periodFrom;
    TDateTime m_periodTo;
    bool m_summaryFed = false;
};

namespace Form_A0708
{

// The payable tax rows: the target (thousands), the source expression (codes
// of pages D and E joined by "+") and the rounding effect of the carry; no
// row has a second source.
using returns::TTaxRow;
extern const std::vector<TTaxRow> TaxRows;

// The sum of a source expression's fields in sheet: split at "+"; a part
// holding no "+" may subtract the terms after a "-".
qint64 SourceValue(const TStringList& sheet, const QString& expression);

// Recomputes the fifteen tax rows of the month of the main document's period
// with the remainders carried from the earlier months (none in a
// correction); the exact amounts become the main document's only extra list
// and, when rows is given, go into rows. withEarlierMonths is accepted for the
// call shape the other forms share.
void ComputeTaxRows(TDokumentumok& docs, bool withEarlierMonths, bool inThousands, TStringList* rows);

// Reads "BERKOT07.dat" and "KEREK07.dat", one main sheet per earlier month
// (the stored return "0708" + kk + ".xml" of the same tax number, or one
// made up from the tables) and, without fromStoredReturn, page C rows 27 to
// 44 of the main sheet; then the zero-marker rule.
void LoadYearlyData(const QString& folder, TDokumentumok& docs, bool fromStoredReturn,
                    TConvertWarnings* warnings = nullptr);
// Month k's main sheet and calculation list from the yearly tables, appended
// to docs.Months().
void LoadMonthFromTables(TDokumentumok& docs, int k);

// Merges "T0708A.dat" and "T0708M.dat" into docs; answers the persons added.
// Records of another period are skipped (and counted in a warning); an
// impossible date raises EExportFileError naming the file and the record
// before the return is changed.
int MergeAccountingFiles(const QString& folder, TDokumentumok& docs, TConvertWarnings* warnings = nullptr);

inline TDokumentum* FindPersonByTaxId(const TDokumentumok& docs, const QString& id)
{
    return FindPersonDocument(docs, id);
}
using returns::AddToField;

// "T0708A.dat"'s record: converted texts trimmed and cut to their slots.
struct TAccountingMain
{
    QString Name, TaxNumber, Seat[9], Contact, Phone, From, To;
    TDateTime PeriodFrom = 0, PeriodTo = 0;
};
// One "T0708M.dat" record as the merge uses it: the person's data of the
// yearly forms and the social security number.
struct TAccountingPerson : TAccountingPersonDetails
{
    QString SocialSecurity;
};
TAccountingMain ReadAccountingMain(const TExportRecord& r);
TAccountingPerson ReadAccountingPerson(const TExportRecord& r);

// The A sheet from the accounting program's record, every field written.
void FillMainFromAccountingRecord(TDokumentumok& docs, const TAccountingMain& a);
// A new person document for a producer the return does not hold.
void AddPersonFromAccountingRecord(TDokumentumok& docs, const TAccountingPerson& p);

} // namespace Form_A0708

} // namespace returns
