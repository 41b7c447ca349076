#pragma once

#include "returns/convert/ExportFile.h"
#include "returns/convert/Konvert.h"

#include <QByteArray>

#include <functional>
#include <vector>

// The 0608 return: the converter of the payroll program's monthly export and
// the routines that keep a 0608 person sheet in shape.
namespace returns
{

// Brings one person's sheet into its normal state: zero totals removed, the
// marks derived from other fields set, the split reason fields rebuilt; the
// list ends sorted.
void CleanUpPersonSheet(TStringList& sheet);
// Rewrites the identification headers (002 to 007) of every page instance
// present and the page counts of sheets B to J; the list ends sorted.
void SetPageHeaders(TStringList& sheet);
// The value of a total field of a person sheet from its components (0 for a
// code that is not a total). Does not write the field.
int ComputeTotalField(const TStringList& sheet, const QString& code);
// The same over any lookup of field values (the converter's working list).
int ComputeTotalFieldOf(const std::function<QString(const QString&)>& value, const QString& code);

// The totals in the order they are written: the fixed ones on page instance
// 1, the page ones on every page instance of the person.
struct TA0608Total
{
    QChar sheet, group;
    int row;
    QChar column;
};
extern const std::vector<TA0608Total> A0608FixedTotals;
extern const std::vector<TA0608Total> A0608PageTotals;

class TA0608_Konvert : public TKonvert
{
public:
    static constexpr int CompanyRecordSize = 773;
    static constexpr int PersonRecordSize = 55;
    static constexpr int ARecordSize = 215;

    explicit TA0608_Konvert(TConvertWarnings* warnings = nullptr);
    ~TA0608_Konvert() override;

    int Konvert(const QString& folder, TDokumentumok& docs) override;

    // Section fillers: one export record into the working list. page is the
    // record's page instance; E and F move it on when their items need further
    // pages.
    void FillPersonHeader(const TExportRecord& person, TFieldList& list) const;
    static void FillSheetsBCD(const TExportRecord& r, TFieldList& list);
    static void FillSheetE(const TExportRecord& r, TFieldList& list, int& page);
    static void FillSheetF(const TExportRecord& r, TFieldList& list, int& page);
    static void FillSheetG(const TExportRecord& r, TFieldList& list, int page);
    static void FillSheetH(const TExportRecord& r, TFieldList& list, int page);
    static void FillSheetI(const TExportRecord& r, TFieldList& list, int page);
    static void FillSheetJ(const TExportRecord& r, TFieldList& list, int page);
    // The seven fixed totals and the page totals of pages 1 to pageCount, each
    // written also when 0.
    static void WriteTotals(TFieldList& list, int pageCount);

    TDateTime PeriodFrom() const { return m_periodFrom; }
    TDateTime PeriodTo() const { return m_periodTo; }

private:
    // The summary phase: the main sheet from the A record and "evall06.dat",
    // the yearly data, the merge of the accounting program's files, the summary
    // rules and the tax rows. The return then holds its main sheet in full.
    // Not built yet: answers false and leaves docs as the person phase left it.
    bool RunSummaryPhase(const QString& folder, TDokumentumok& docs, int& result);
    // A return that only the accounting program exported ("T0608A.dat" and
    // "T0608M.dat"). Not built yet: raises.
    int ConvertAccountingOnly(const QString& folder, TDokumentumok& docs);

    TExportRecord m_company;
    TExportRecord m_aRecord;
    TDateTime m_periodFrom;
    TDateTime m_periodTo;
    int m_personCount = 0;
};

} // namespace returns
