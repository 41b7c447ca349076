#pragma once

#include "returns/convert/AccountingFiles.h"
#include "returns/convert/ExportFile.h"
#include "returns/convert/Konvert.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <functional>

// The 06081K data provision of the first quarter of 2006: the converter of
// the payroll program's export, the routines that keep a 06081K person sheet
// in shape and the merge of the accounting program's export.
namespace returns
{

class TA06081_Konvert : public TKonvert
{
public:
    static constexpr int CompanyRecordSize = 937;
    static constexpr int PersonRecordSize = 55;
    static constexpr int BCDRecordSize = 522;
    static constexpr int EFRecordSize = 1481;
    static constexpr int GRecordSize = 133;
    static constexpr int HRecordSize = 116;
    static constexpr int IRecordSize = 136;
    static constexpr int JRecordSize = 76;

    explicit TA06081_Konvert(TConvertWarnings* warnings = nullptr);
    ~TA06081_Konvert() override;

    int Konvert(const QString& folder, TDokumentumok& docs) override;

    TDateTime PeriodFrom() const { return m_periodFrom; }
    TDateTime PeriodTo() const { return m_periodTo; }

    // Fillers: one export record into the working list of a person.
    void FillPersonHeader(const TExportRecord& person, TFieldList& list) const;
    // The main sheet from the company record and the person count (absent
    // when 0).
    void FillMainSheet(TFieldList& list, int personCount) const;
    static void FillSheetsBCD(const TExportRecord& r, int page, TFieldList& list);
    // page: the record's first page on the way in, the last page it used on
    // the way out.
    static void FillSheetE(const TExportRecord& r, int& page, TFieldList& list);
    static void FillSheetF(const TExportRecord& r, int& page, TFieldList& list);
    static void FillSheetG(const TExportRecord& r, int page, TFieldList& list);
    static void FillSheetH(const TExportRecord& r, int page, TFieldList& list);
    static void FillSheetI(const TExportRecord& r, int page, TFieldList& list);
    static void FillSheetJ(const TExportRecord& r, int page, TFieldList& list);

private:
    // A return that only the accounting program exported.
    int ConvertAccountingOnly(const QString& folder, TDokumentumok& docs);

    // The texts every person header takes from the company record and the
    // period, made anew when either changes rather than for every person.
    void makeHeaderTexts();

    TExportRecord m_company;
    TDateTime m_periodFrom;
    TDateTime m_periodTo;
    QString m_companyTaxNumber, m_companyName;
    // The period's date texts; empty for the date the date setter leaves out.
    QString m_periodFromText, m_periodToText;
};

namespace Form_A06081
{

// The totals always on page instance 0001, and those of every page instance
// (written without the page instance: "0EC0153CA").
extern const std::array<const char*, 7> FixedTotals;
extern const std::array<const char*, 11> PageTotals;

// The value of a total field of a person sheet (any page instance) from its
// components; 0 for a code that is no total. Components missing count 0.
int ComputeTotalField(const TStringList& sheet, const QString& code);
// The same over any lookup of field values (the converter's working list).
int ComputeTotalFieldOf(const std::function<QString(const QString&)>& value, const QString& code);
// The fixed totals and the page totals of page instances 1 to pageCount, each
// written also when 0.
void WriteTotals(TFieldList& list, int pageCount);
void WriteTotals(TStringList& sheet, int pageCount);

// Removes zero totals, the months that must not stand alone and row 131
// without wage months, and writes the reason characters of row 136 one a
// field. The list ends sorted.
void CleanUpPersonSheet(TStringList& sheet);
// The same on the converter's working list, which stays in its order: the
// document's sheet is sorted as it is made of it.
void CleanUpPersonSheet(TFieldList& list);
// Rewrites the identity header of every page instance of sheets B to J that
// holds a value, the page counts and "@11VISSZA" (the highest E page with an
// employment code, or 1). The list ends sorted.
void SetPageHeaders(TStringList& sheet);
// The same on the converter's working list, whose sheet is sorted as it is
// made of it.
void SetPageHeaders(TFieldList& list);
// A converted person finished on the working list: its lines, sorted, are
// those WriteTotals, CleanUpPersonSheet and SetPageHeaders leave.
void FinishPerson(TFieldList& list, int pageCount);

// Adds the accounting program's export ("T06081A.dat", "T06081M.dat") to
// docs: the main sheet from the A record when docs has none, amounts added to
// the person of the same tax identifier, new persons for the others. Answers
// the number of persons added. An impossible date or amount in either file
// raises EExportFileError naming the file and the record before anything is
// changed.
int MergeAccountingFiles(const QString& folder, TDokumentumok& docs, TConvertWarnings* warnings = nullptr);
// Does "T06081A.dat" or "T06081M.dat" of the folder hold a whole record?
bool AccountingFilesHoldRecords(const QString& folder);

} // namespace Form_A06081

} // namespace returns
