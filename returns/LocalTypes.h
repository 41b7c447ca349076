#pragma once

#include "platform/DateTime.h"
#include "platform/StringList.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <memory>
#include <vector>

// The vocabulary every part of the tax-return program shares: return kinds and
// their tables, the document sheets of a return and the small helpers around
// field codes, amounts and dates.
namespace returns
{

using platform::TDateTime;
using platform::TStringList;

// Return kind (form of a return); 0 and 4 have table rows only.
using TReturnKind = quint8;
constexpr int MaxReturnKind = 7;

// Indexed by return kind 0..7.
extern const std::array<QString, MaxReturnKind + 1> FormCodes;
extern const std::array<QString, MaxReturnKind + 1> ShortCodes;
extern const std::array<QString, MaxReturnKind + 1> KindWords;

// The same tables with an empty text for a kind outside 0..7.
QString FormCodeOf(int kind);
QString ShortCodeOf(int kind);
QString KindWordOf(int kind);

// One sheet document: the main "A" sheet, one person's "M" sheet, or the store
// of earlier months' main sheets. List 0 is the document sheet (lines of a
// field code, "=" and the value). All lists are owned; Add and Assign copy.
class TDokumentum
{
public:
    TDokumentum();
    ~TDokumentum();
    TDokumentum(const TDokumentum&) = delete;
    TDokumentum& operator=(const TDokumentum&) = delete;

    int Count() const { return static_cast<int>(m_lists.size()); }
    // nullptr outside 0..Count-1.
    TStringList* Items(int index) const;
    // Appends a copy of list and answers the copy.
    TStringList* Add(const TStringList& list);
    // Appends the list itself, taking it over.
    TStringList* AddOwned(std::unique_ptr<TStringList> list);

    int ExtraCount() const { return static_cast<int>(m_extra.size()); }
    TStringList* ExtraItems(int index) const;
    TStringList* AddExtra(const TStringList& list);
    void ClearExtra();

    // Frees every list and extra list, empties the names and periods; Marked,
    // Kind and IsMain stay.
    void Clear();
    // Appends copies of source's lists after the ones already here and copies
    // its names, periods, Kind and Marked (not IsMain). nullptr does nothing.
    void Assign(const TDokumentum* source);
    // Replaces lists 1.. by the print pages of list 0, rendered through the
    // sheet templates of Kind: the main sheet's pages (correction pages and
    // blanked cells when correction) or a person's pages, one per page
    // instance. List 0 is normalised first, so this is for print copies.
    void BuildPrintPages(bool printEmptyRows, bool mainSheet, bool correction);

    QString Name() const { return m_name; }
    void SetName(const QString& value) { m_name = value; }
    QString TaxId() const { return m_taxId; }
    void SetTaxId(const QString& value) { m_taxId = value; }
    TDateTime PeriodFrom() const { return m_periodFrom; }
    void SetPeriodFrom(TDateTime value) { m_periodFrom = value; }
    TDateTime PeriodTo() const { return m_periodTo; }
    void SetPeriodTo(TDateTime value) { m_periodTo = value; }
    bool Marked() const { return m_marked; }
    void SetMarked(bool value) { m_marked = value; }
    TReturnKind Kind() const { return m_kind; }
    void SetKind(TReturnKind value) { m_kind = value; }
    bool IsMain() const { return m_isMain; }
    void SetIsMain(bool value) { m_isMain = value; }

private:
    std::vector<std::unique_ptr<TStringList>> m_lists;
    std::vector<std::unique_ptr<TStringList>> m_extra;
    QString m_name;
    QString m_taxId;
    TDateTime m_periodFrom = 0;
    TDateTime m_periodTo = 0;
    bool m_marked = false;
    TReturnKind m_kind = 0;
    bool m_isMain = false;
};

// Twelve monthly values, January first.
using TMonthRow = std::array<int, 12>;

// One whole return: the main document, the person documents in order, the
// earlier months and the converters' month tables.
class TDokumentumok
{
public:
    static constexpr int CompanyRecordSize = 773;
    static constexpr int MonthGridRows = 100;

    // Month 0, empty company, zero periods and Kind 0, but CorrectionSerial 0:
    // a fresh return counts as a correction until its owner sets -1.
    TDokumentumok();
    ~TDokumentumok();
    TDokumentumok(const TDokumentumok&) = delete;
    TDokumentumok& operator=(const TDokumentumok&) = delete;

    int Count() const { return static_cast<int>(m_docs.size()); }
    TDokumentum* Items(int index) const;
    int MarkedCount() const;
    // Appends a new person document made a copy of document.
    TDokumentum* Add(const TDokumentum& document);
    // Appends the document itself, taking it over.
    TDokumentum* AddOwned(std::unique_ptr<TDokumentum> document);
    // Frees the person documents and clears Main; the company, periods, kind,
    // month, correction serial and earlier months stay.
    void Clear();
    bool IsCorrection() const { return m_correctionSerial >= 0; }
    // Builds the print pages of Main and of the persons to print (the
    // marked ones in a correction, every one otherwise), reporting progress.
    void BuildPrintPages(bool printEmptyRows);

    TDokumentum* Main() const { return m_main.get(); }
    TDokumentum* Months() const { return m_months.get(); }

    int Month() const { return m_month; }
    void SetMonth(int value) { m_month = value; }
    QString CompanyName() const { return m_companyName; }
    void SetCompanyName(const QString& value) { m_companyName = value; }
    QString TaxNumber() const { return m_taxNumber; }
    void SetTaxNumber(const QString& value) { m_taxNumber = value; }
    TDateTime PeriodFrom() const { return m_periodFrom; }
    void SetPeriodFrom(TDateTime value) { m_periodFrom = value; }
    TDateTime PeriodTo() const { return m_periodTo; }
    void SetPeriodTo(TDateTime value) { m_periodTo = value; }
    int CorrectionSerial() const { return m_correctionSerial; }
    void SetCorrectionSerial(int value) { m_correctionSerial = value; }
    TReturnKind Kind() const { return m_kind; }
    void SetKind(TReturnKind value) { m_kind = value; }

    // The raw first record of the source company file, always 773 bytes.
    const QByteArray& CompanyRecord() const { return m_companyRecord; }
    // Takes the first 773 bytes of record, zero-filled when shorter.
    void SetCompanyRecord(const QByteArray& record);

    std::vector<TMonthRow>& BerkotRows() { return m_berkotRows; }
    const std::vector<TMonthRow>& BerkotRows() const { return m_berkotRows; }
    std::vector<TMonthRow>& KerekRows() { return m_kerekRows; }
    const std::vector<TMonthRow>& KerekRows() const { return m_kerekRows; }
    std::vector<TMonthRow>& AFRows() { return m_afRows; }
    const std::vector<TMonthRow>& AFRows() const { return m_afRows; }
    std::vector<TMonthRow>& AERows() { return m_aeRows; }
    const std::vector<TMonthRow>& AERows() const { return m_aeRows; }

    // Rows 1..100 and months 1..12; anything else raises platform::Exception.
    int& MonthGrid(int row, int month);
    int MonthGrid(int row, int month) const;

private:
    std::vector<std::unique_ptr<TDokumentum>> m_docs;
    std::unique_ptr<TDokumentum> m_main;
    std::unique_ptr<TDokumentum> m_months;
    int m_month = 0;
    QString m_companyName;
    QString m_taxNumber;
    TDateTime m_periodFrom = 0;
    TDateTime m_periodTo = 0;
    QByteArray m_companyRecord;
    int m_correctionSerial = 0;
    TReturnKind m_kind = 0;
    std::vector<TMonthRow> m_berkotRows;
    std::vector<TMonthRow> m_kerekRows;
    std::vector<TMonthRow> m_afRows;
    std::vector<TMonthRow> m_aeRows;
    std::array<TMonthRow, MonthGridRows> m_monthGrid{};
};

// One company of a source program's data, as the company chooser builds it.
struct TCegRecord
{
    int Number = 0; // 1-based position in the list
    QString Name;
    QString TaxNumber;
    QString TaxId; // the taxpayer's personal tax identifier; empty for companies
    QString Folder;
    QString ProgramFolder;
    quint8 SourceProgram = 0; // 1 the payroll program, 2 Vordan, 3 Kelvar
    bool Flag = false;
};
using TCegRecords = std::vector<TCegRecord>;

// The PROGRAM section of Duvedoredi.ini; the key of each field is its name in
// capitals.
struct TDuvedorediINISettings
{
    QString Verzioszam;
    QString BerPath;
    QString VordanPath;
    QString KelvarPath;
    QString Vad2007Path;
    QString Vordan2007Path;
    QString Kelvar2007Path;
    QString ExportPath;
    QString PdfExportPath;
    int FajlnevKepzes = 0;
    bool UresekNyomtatasa = false;
    bool AltalanosNyomtatasiMod = false;
    bool OsszetevokSorKiemeles = false;
};

// A growable list of integers; duplicates allowed, insertion order kept until
// sorted.
class TIntegerLista
{
public:
    void Clear();
    int Count() const { return static_cast<int>(m_items.size()); }
    void Add(int value) { m_items.push_back(value); }
    // 0 outside 0..Count-1.
    int Items(int index) const;
    // Ascending; equal values keep their order.
    void Sort();

private:
    std::vector<int> m_items;
};

// The integer a field value denotes: judged on its first 20 characters, digits
// only, negative when a "-" appears anywhere; 0 when nothing (or too much) is
// left.
int ValueToInt(QStringView text);
// The same reading with a 64-bit result, for totals the program wrote itself.
qint64 ValueToInt64(QStringView text);
// "yyyymmdd"; empty for the zero date.
QString DateToYMD(TDateTime date);
// The date of a "yyyymmdd" text (parts that are not numbers count as 1980, 1,
// 1); zero for an empty text. An impossible date raises EConvertError.
TDateTime YMDToDate(const QString& text);
// The date of a dotted text such as "2007.03.15" (with yearLast the year comes
// after month and day: "03.15.2007"); parts need their leading zeros. Never
// raises: 1 January 1980 for an impossible date.
TDateTime DottedTextToDate(const QString& text, bool yearLast);
// Cuts text at separator into list (cleared first), trimming the pieces; an
// empty last piece is not added. Nothing when list is nullptr.
void SplitText(QChar separator, const QString& text, TStringList* list);
// The serial for the next stored correction of a period: one more than the
// largest serial among the files short code + MM + NN + ".xml" in folder
// (names matched without regard to case), 1 when there is none.
int NextCorrectionNumber(const QString& folder, int kind, int month);
// The code of a later instance of a repeatable page: "0B0001C0062BA" shifted
// by 2 is "0B0003C0062BA".
QString ShiftPageInstance(const QString& code, int delta);

} // namespace returns
