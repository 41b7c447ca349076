#pragma once

#include "returns/SummaryRules.h"
#include "returns/convert/AccountingFiles.h"
#include "returns/convert/ExportFile.h"
#include "returns/convert/Konvert.h"
#include "returns/convert/TaxRows.h"

#include <QByteArray>
#include <QVarLengthArray>

#include <array>
#include <memory>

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
// CleanUpPersonSheet, then SetPageHeaders: a converted person's sheet made
// ready, its order checked once.
void FinishPersonSheet(TStringList& sheet);
// The clean-up on the converter's working list, whose codes are unique and in
// capitals: its lines, sorted, are those CleanUpPersonSheet leaves.
void CleanUpPersonSheet(TFieldList& list);
// SetPageHeaders of a sheet known to be sorted.
void SetSortedPageHeaders(TStringList& sheet);
// SetPageHeaders on the converter's working list, whose codes are unique and
// in capitals: its lines, sorted, are those SetPageHeaders leaves.
void SetPageHeaders(TFieldList& list);
// The value of a total field of a person sheet from its components (0 for a
// code that is not a total). Does not write the field.
int ComputeTotalField(const TStringList& sheet, const QString& code);
// The same over any lookup of field values.
int ComputeTotalFieldOf(const std::function<QString(const QString&)>& value, const QString& code);
// The same over the converter's working list.
int ComputeTotalField(const TFieldList& list, QStringView code);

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

// The fillers of the payroll program's sheet files that the monthly 0608 and
// the quarterly 06081K exports share: the same records, the rows of sheets E
// to J standing shift rows further on in 06081K (0 for 0608).
namespace EmploymentSheets
{
// The Int32 cells of sheets B, C and D both forms read ("K0608_3.dat" and
// "K0681_3.dat"): rows 61 to 70, 89 to 118 and 122 to 131 on page.
void FillBCDAmounts(const TExportRecord& r, TFieldList& list, int page);
// Sheet E or F of one record from page on: the page header and block C on
// the record's first page with the fund rows, item 1 there too, every later
// item that holds anything on the next page. page ends on the last page used.
void FillEF(const TExportRecord& r, TFieldList& list, int& page, char sheet, int shift, TDatePart insuredDates,
            TDatePart itemDates, char fundAmountColumn);
// Sheets G to J, one page per record; each first writes its relationship
// code into header 008 of sheet E on the same page.
void FillG(const TExportRecord& r, TFieldList& list, int page, int shift);
void FillH(const TExportRecord& r, TFieldList& list, int page, int shift, TDatePart firstPeriod);
void FillI(const TExportRecord& r, TFieldList& list, int page, int shift);
void FillJ(const TExportRecord& r, TFieldList& list, int page, int shift);

// The totals of a working list summed in one walk of it: the fixed totals of
// sheets B and C (A0608FixedTotals, from their components on page instance 1)
// and, on every page instance up to the page count, the page totals given,
// each the sum of the two rows after its own in its sheet, group and column.
class TTotalSums
{
    struct TFeed;

public:
    explicit TTotalSums(std::vector<TA0608Total> pageTotals);

    // Writes the fixed totals, then page by page the page totals, in their
    // order; a component that is a total written before counts with the value
    // written. A total of 0 is written as "0" when keepZero answers true for
    // it, else its line goes. Answers false, writing nothing, for a page count
    // past 9999, whose page instances repeat.
    bool Write(TFieldList& list, int pageCount, bool (*keepZero)(const TA0608Total&)) const;

    // What a walk needs of a code, from its text alone: which totals its line
    // feeds or is the own line of, and its page instance; 0 for a code that
    // feeds none. The answer takes the low MarkBits bits: a walk that marks
    // the codes for more (see TFieldList::ForEachMarked) keeps the rest.
    static constexpr int MarkBits = 23;
    quint32 Mark(QStringView code) const;

    // Write in steps, for a caller that walks the list's lines for more:
    // Line for every line, then Write.
    class TWalk
    {
    public:
        // Past page 9999 Start answers false: see TTotalSums::Write.
        bool Start(const TTotalSums& sums, int pageCount);
        // Adds the line to the sums. Answers true for the own line of a total
        // Write writes: Write then replaces or removes it, whatever its value
        // now (the caller leaves such a line as it is).
        bool Line(QStringView code, QStringView value);
        // The same for a line whose code the sums marked (Mark; bits above
        // MarkBits are not looked at).
        bool Line(quint32 mark, QStringView value);
        // Writes the totals as TTotalSums::Write does; written(code, value)
        // then learns each total line written, in the order written.
        void Write(TFieldList& list, bool (*keepZero)(const TA0608Total&),
                   const std::function<void(QStringView, QStringView)>& written = {});

    private:
        // The number of four digits from p on; -1 when one is no digit.
        static int digits4(const char16_t* p)
        {
            int n = 0;
            for (int k = 0; k < 4; ++k) {
                if (p[k] < u'0' || p[k] > u'9') return -1;
                n = n * 10 + (p[k] - u'0');
            }
            return n;
        }
        // Adds a line of page with value to the total of f; answers true
        // when it is the total's own line.
        bool add(const TFeed& f, int page, QStringView value);

        // ValueToInt of a component's value. The fillers write plain digits,
        // perhaps after a minus sign, and at most nine of them cannot pass
        // the int range: those are read here, any other text by ValueToInt.
        static int amountOf(QStringView value)
        {
            const char16_t* p = value.utf16();
            qsizetype n = value.size();
            const bool negative = n > 0 && p[0] == u'-';
            if (negative) {
                ++p;
                --n;
            }
            if (n == 0 || n > 9) return ValueToInt(value);
            int amount = 0;
            for (qsizetype k = 0; k < n; ++k) {
                const unsigned digit = unsigned(p[k]) - u'0';
                if (digit > 9) return ValueToInt(value);
                amount = amount * 10 + int(digit);
            }
            return negative ? -amount : amount;
        }

        const TTotalSums* m_sums = nullptr;
        // The feeds by row (see TTotalSums::m_rowStart) and by key.
        const TFeed* m_rowFeeds = nullptr;
        const int* m_rowStart = nullptr;
        int m_firstRow = 0;
        unsigned m_rowCount = 0;
        const TFeed* m_feeds = nullptr;
        const int* m_keyStart = nullptr;
        int m_maxPage = 0;
        int m_fixedCount = 0, m_perPage = 0;
        QVarLengthArray<qint64, 128> m_values;
        QVarLengthArray<char, 128> m_present;
    };

private:
    struct TFeed
    {
        char16_t sheet, group, column;
        bool fixed; // a fixed total, read on page instance 1 only
        int slot;   // a fixed total's index, or a page total's on its page
        bool own;   // the total's own line, not a component
    };
    // A mark: the key (1 + its index) in the low KeyBits, the page above.
    static constexpr int KeyBits = 9;
    static constexpr quint32 KeyMask = (quint32(1) << KeyBits) - 1;
    static constexpr quint32 PageMask = (quint32(1) << (MarkBits - KeyBits)) - 1;

    std::vector<TA0608Total> m_pageTotals;
    int m_firstRow = 0;
    // The feeds of a row, by row from the first: from m_rowStart[row - first]
    // to m_rowStart[row - first + 1].
    std::vector<TFeed> m_feeds;
    std::vector<int> m_rowStart;
    // The keys (row, sheet, group and column) the feeds have, each with its
    // feeds: key k's are m_keyFeeds[m_keyStart[k]] to m_keyFeeds[m_keyStart[k +
    // 1]]; m_keyOf is the key of each of m_feeds.
    std::vector<TFeed> m_keyFeeds;
    std::vector<int> m_keyStart;
    std::vector<int> m_keyOf;
    std::vector<std::pair<int, int>> m_earlier; // total, the total before it that is a component
};

// The fillers of one form, by sheet: E and F move the page on themselves.
struct TFillers
{
    std::function<void(const TExportRecord&, TFieldList&, int&)> E, F;
    std::array<std::function<void(const TExportRecord&, TFieldList&, int)>, 4> GToJ;
};

// The files of sheets E to J walked person by person: E and F in step with
// the person index, G to J read once and found by person key.
class TDetailWalk
{
public:
    // names: the files of sheets E, F, G, H, I and J, of those record sizes.
    TDetailWalk(const std::array<QString, 6>& names, const std::array<int, 6>& recordSizes);
    TDetailWalk(const TDetailWalk&) = delete;
    TDetailWalk& operator=(const TDetailWalk&) = delete;

    void Open(const QString& folder, TConvertWarnings* warnings);
    // The person's records through the fillers: each E or F record after the
    // first starts on the page after the last one's, G to J take pages 1, 2,
    // and so on. Answers the page count: that of sheet E (pageCount when the
    // person has no E record), raised to the highest page of F to J.
    int Fill(const QByteArray& personKey, TFieldList& list, int pageCount, const TFillers& fillers);
    // Names the in-step records no person took.
    void Finish(TConvertWarnings* warnings) const;

private:
    std::array<std::unique_ptr<TExportFile>, 6> m_files;
    std::unique_ptr<TInStepWalk> m_e, m_f;
    std::array<TKeyedRecords, 4> m_gToJ;
};
[[gnu::always_inline]] inline bool TTotalSums::TWalk::add(const TFeed& f, int page, QStringView value)
{
    qsizetype slot;
    if (f.fixed) {
        if (page != 1) return false;
        slot = f.slot;
    } else if (page >= 1 && page <= m_maxPage) {
        slot = m_fixedCount + qsizetype(page - 1) * m_perPage + f.slot;
    } else {
        return false;
    }
    if (f.own) {
        m_present[slot] = 1;
        return true;
    }
    m_values[slot] += amountOf(value);
    return false;
}

// Looked at for every line of every person: in the callers' walks.
[[gnu::always_inline]] inline bool TTotalSums::TWalk::Line(QStringView code, QStringView value)
{
    if (code.size() != 13) return false;
    const char16_t* c = code.utf16();
    if (c[0] != u'0' || c[12] != u'A') return false;
    const int row = digits4(c + 7);
    // A row outside the table, or no row (-1), wraps past its end.
    const unsigned at = static_cast<unsigned>(row - m_firstRow);
    if (row < 0 || at >= m_rowCount) return false;
    const TFeed* const end = m_rowFeeds + m_rowStart[at + 1];
    int page = 0; // read at the first feed of the line's sheet, group and column
    bool own = false;
    for (const TFeed* f = m_rowFeeds + m_rowStart[at]; f != end; ++f) {
        if (c[1] != f->sheet || c[6] != f->group || c[11] != f->column) continue;
        if (page == 0) page = digits4(c + 2);
        own = add(*f, page, value) || own;
    }
    return own;
}

[[gnu::always_inline]] inline bool TTotalSums::TWalk::Line(quint32 mark, QStringView value)
{
    const quint32 key = mark & KeyMask;
    if (key == 0) return false;
    const int page = static_cast<int>((mark >> KeyBits) & PageMask);
    bool own = false;
    const TFeed* const end = m_feeds + m_keyStart[key];
    for (const TFeed* f = m_feeds + m_keyStart[key - 1]; f != end; ++f) own = add(*f, page, value) || own;
    return own;
}

} // namespace EmploymentSheets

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
    // pages. The person header takes the company's and the period's texts as
    // Konvert has read them.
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
    static void WriteTotals(TStringList& sheet, int pageCount);
    // A converted person finished on the working list: its lines, sorted, are
    // those WriteTotals, CleanUpPersonSheet and SetPageHeaders leave.
    static void FinishPerson(TFieldList& list, int pageCount);

    // The main sheet's header from the company record and its amounts from an
    // A record ("K0608_A.dat", or one made up from the yearly table): blanks
    // and zeros leave no line, a month outside 1 to 12 no period fields, and
    // the person count only when persons were made.
    void FillMainHeader(const TExportRecord& aRecord, TFieldList& list) const;

    TDateTime PeriodFrom() const { return m_periodFrom; }
    TDateTime PeriodTo() const { return m_periodTo; }

private:
    // The summary phase: the main sheet from the A record and "evall06.dat",
    // the yearly data, the merge of the accounting program's files, the summary
    // rules and the tax rows. Answers the persons the merge added.
    int RunSummaryPhase(const QString& folder, TDokumentumok& docs);
    // A return that only the accounting program exported ("T0608A.dat" and
    // "T0608M.dat"); -1 when neither holds a record.
    int ConvertAccountingOnly(const QString& folder, TDokumentumok& docs);

    // The texts of the person header that are the same for every person:
    // made from the company record and the period once they are read.
    void preparePersonHeader();

    TExportRecord m_company;
    TExportRecord m_aRecord;
    TDateTime m_periodFrom;
    TDateTime m_periodTo;
    int m_personCount = 0;
    QString m_companyTaxNumber, m_companyName;
    QString m_periodFromText, m_periodToText; // empty for the no-date

};

// The main sheet's summary step, tax rows, yearly part and the merge of the
// accounting program's files.
namespace Form_A0608
{

using returns::TTaxRow;
// The payable tax rows of page B, in order.
extern const std::vector<TTaxRow> TaxRows;

using returns::EarlierRemainder;

// Recomputes the payable tax rows of the main sheet in thousands, with the
// remainders carried from the earlier months of the year (none in a
// correction), the three subtotals and, when withEarlierMonths, the five
// earlier-month rows from the yearly table; the exact amounts become the main
// document's only extra list (the calculation list) and, when rows is given,
// go into rows as well. Amounts are read and written in 64 bits.
void ComputeTaxRows(TDokumentumok& docs, bool withEarlierMonths, bool inThousands, TStringList* rows);

// Loads the yearly tables of the payroll program and one main sheet per
// earlier month of the year into docs: the return stored for the month when
// it exists, is of month 4 or later and has the same tax number (its tax rows
// recomputed, rows 1 to 30 then holding the exact amounts), otherwise a sheet
// made up from "K0608AFT.dat". Without fromStoredReturn the current month's
// rows D0016 to D0025 are written from "K0608AE.dat". A stored month that
// cannot be read or holds no main sheet is made up and named in warnings.
void LoadYearlyData(const QString& folder, TDokumentumok& docs, bool fromStoredReturn,
                    TConvertWarnings* warnings = nullptr);

// Adds the accounting program's export ("T0608A.dat", "T0608M.dat") to docs:
// the main sheet from the A record when docs has none, amounts added to the
// person of the same tax identifier, new persons for the others. Answers the
// number of persons added. An impossible date in either file raises
// EExportFileError naming the file and the record before anything is changed.
int MergeAccountingFiles(const QString& folder, TDokumentumok& docs, TConvertWarnings* warnings = nullptr);
// What the shared merge does with the 0608 files.
const TAccountingMerge& AccountingMerge();
// Does "T0608A.dat" or "T0608M.dat" of the folder hold a whole record?
bool AccountingFilesHoldRecords(const QString& folder);

// The shared merge helpers, as the callers of this unit know them.
using returns::AddToField;
using returns::FindPersonDocument;
using returns::ReadAccountingMain;
using returns::ReadAccountingPerson;
using returns::TAccountingMain;
using returns::TAccountingPerson;

// A new person document from an accounting record: identification from the
// main sheet and the record, the amounts, page headers, totals and clean-up.
void AddPersonFromAccounting(TDokumentumok& docs, const TAccountingPerson& person);
// The main sheet from the accounting program's A record, every field written
// even when empty.
void FillMainFromAccounting(TDokumentumok& docs, const TAccountingMain& main);

} // namespace Form_A0608

} // namespace returns
