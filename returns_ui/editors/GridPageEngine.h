#pragma once

// The grid pages of the person-sheet editors, without widgets: template lines
// become grid rows bound to field codes, the document's values are loaded into
// the cells and written back, repeatable rows grow, and dynamic pages keep one
// grid per copy (legal relationship). The dialogs show these grids; the same
// engine runs headless over plain cell arrays in tests and benchmarks.

#include "output/SpreadSheet.h"
#include "returns/FieldSheet.h"
#include "returns/LocalTypes.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace returns_ui
{

using output::TSheetCell;
using returns::TDokumentum;
using returns::TFieldSheet;

// Marker of the cells of a repeatable row and of a read-only total cell.
constexpr int RepeatRowMarker = 100;
constexpr int TotalCellMarker = 200;
// Colours of the editors' cells ($BBGGRR).
constexpr platform::TColor LabelCellColor = 0xE0E0E0;
constexpr platform::TColor HeadingCellColor = 0xC0C0C0;
constexpr platform::TColor TotalCellColor = 0xFFFF00;
constexpr platform::TColor BoundCellColor = 0xFFFFFF;
// The grids show 1 January 1900 and integer 0 as empty cells.
constexpr platform::TDateTime EmptyCellDate = 2;

// A grid of typed cells as the engine sees it: the dialog's spreadsheet or a
// plain array. Tag is the page number of the grid.
class TCellGrid
{
public:
    virtual ~TCellGrid() = default;
    virtual int RowCount() const = 0;
    virtual void SetRowCount(int rows) = 0;
    virtual int ColCount() const = 0;
    virtual TSheetCell GetCell(int col, int row) const = 0;
    // The cell itself, without a copy, for walks over every cell; valid
    // until the grid changes. Null outside the grid.
    virtual const TSheetCell* CellAt(int col, int row) const = 0;
    virtual void SetCell(int col, int row, const TSheetCell& cell) = 0;
    virtual TSheetCell DefaultCell() const = 0;
    // One row more; rows from index on move down, row index gets default cells.
    virtual void InsertRow(int index) = 0;
    // Changes whenever rows come or go or a cell's field code changes: while
    // it stands still, the bound cells stay where they were found.
    virtual quint64 LayoutRevision() const = 0;
    // Changes whenever a cell is written and with the layout: while it
    // stands still, every cell holds what it held.
    virtual quint64 CellRevision() const = 0;
    virtual int Col() const = 0;
    virtual int Row() const = 0;
    virtual void SelectCell(int col, int row) = 0;
    int Tag = 0;
};

// The cells in memory, with the editors' grid defaults (editing allowed).
class TMemoryGrid : public TCellGrid
{
public:
    explicit TMemoryGrid(int cols, int rows = 2);
    int RowCount() const override { return int(m_rows.size()); }
    void SetRowCount(int rows) override;
    int ColCount() const override { return m_cols; }
    TSheetCell GetCell(int col, int row) const override;
    const TSheetCell* CellAt(int col, int row) const override;
    void SetCell(int col, int row, const TSheetCell& cell) override;
    TSheetCell DefaultCell() const override;
    void InsertRow(int index) override;
    quint64 LayoutRevision() const override { return m_layoutRevision; }
    quint64 CellRevision() const override { return m_cellRevision; }
    int Col() const override { return m_col; }
    int Row() const override { return m_row; }
    void SelectCell(int col, int row) override;

private:
    int m_cols;
    std::vector<std::vector<TSheetCell>> m_rows;
    quint64 m_layoutRevision = 0;
    quint64 m_cellRevision = 0;
    int m_col = 0, m_row = 0;
};

// The dialog's spreadsheet seen as a cell grid; the widget is not owned.
class TSpreadSheetGrid : public TCellGrid
{
public:
    explicit TSpreadSheetGrid(output::TSpreadSheet* sheet) : m_sheet(sheet) {}
    output::TSpreadSheet* Sheet() const { return m_sheet; }
    int RowCount() const override { return m_sheet->RowCount(); }
    void SetRowCount(int rows) override { m_sheet->SetRowCount(rows); }
    int ColCount() const override { return m_sheet->ColCount(); }
    TSheetCell GetCell(int col, int row) const override { return m_sheet->GetCell(col, row); }
    const TSheetCell* CellAt(int col, int row) const override { return m_sheet->CellAt(col, row); }
    void SetCell(int col, int row, const TSheetCell& cell) override { m_sheet->SetCell(col, row, cell); }
    TSheetCell DefaultCell() const override { return m_sheet->DefaultCell(); }
    void InsertRow(int index) override { m_sheet->InsertRow(index); }
    quint64 LayoutRevision() const override { return m_sheet->LayoutRevision(); }
    quint64 CellRevision() const override { return m_sheet->CellRevision(); }
    int Col() const override { return m_sheet->Col(); }
    int Row() const override { return m_sheet->Row(); }
    void SelectCell(int col, int row) override;

private:
    output::TSpreadSheet* m_sheet;
};

// Characters 1-2 and 8-13 of a field code, at most 8 characters: the code
// without its page instance and block letter ("0E0001D0162AA" gives
// "0E0162AA", "0E0001B008A" gives "0E008A").
QString FieldKey(const QString& code);
// Characters 3-6 of a code as a number (0 when they are not one).
int PageInstanceOf(const QString& code);
// The code with its page-instance digits replaced by instance.
QString CodeOnInstance(const QString& code, int instance);

// How template lines become grid rows.
struct TRowRules
{
    QString SubLineText = QStringLiteral("---^");
    // Column 2 of a line whose row number ends in "k" is read-only.
    bool ReadOnlyKColumn = false;
    // Binds a value cell to a field code of the line.
    std::function<void(TSheetCell& cell, const QString& code, bool readOnly)> Bind;
};
// The cells of one template line split at tabs (row number, marker, label,
// one piece per value column): labels light grey, headings silver with their
// column titles, sub-lines under a repeatable row with their arrow, "R"
// lines with their label only, other lines with their fields bound (total
// lines read-only). A line of fewer than three pieces is a blank label row,
// neither editable nor selectable.
void TemplateRowCells(const platform::TStringList& pieces, const TSheetCell& def, int cols, const TRowRules& rules,
                      std::vector<TSheetCell>& cells);

// The month list of a person sheet: twelve month fields shown as one text
// cell holding "01,03,". Composing writes the list into the first field
// (an empty list removes it).
void ComposeMonthList(platform::TStringList& sheet, const QStringList& monthCodes);
// Splits the list held in the first field back into the twelve fields:
// month M gets its number (two digits with twoDigits) when the list names it,
// else "00" (or "0"). An empty list stores nothing, or twelve zeros with
// zerosWhenEmpty.
void SplitMonthList(TFieldSheet& sheet, const QStringList& monthCodes, bool twoDigits, bool zerosWhenEmpty);

// What an editor may change of a person or main document, taken after its
// opening and put back when the user leaves without storing: the sheet's
// text and the document's name, identifier, mark, kind and period.
class TDocumentBackup
{
public:
    void Take(const TDokumentum& doc);
    void Restore(TDokumentum& doc) const;
    const QString& SheetText() const { return m_text; }

private:
    QString m_text;
    QString m_name, m_taxId;
    bool m_marked = false;
    returns::TReturnKind m_kind = 0;
    platform::TDateTime m_from = 0, m_to = 0;
};

// The tables of one editor: cell type and edit mask by field key (integer and
// no mask for every other key) and the keys stored even when empty.
struct TCellTables
{
    QHash<QString, quint8> Types;
    QHash<QString, QString> Masks;
    QSet<QString> AlwaysStored;

    quint8 CellType(const QString& code) const;
    // Is the key of code one of AlwaysStored? The key is compared in place,
    // not made.
    bool IsAlwaysStored(const QString& code) const;
    QString EditMask(const QString& code) const;
    // Adds mask for keys not given a mask by an earlier row.
    void AddMask(const QString& mask, std::initializer_list<const char*> keys);
    void AddType(quint8 type, std::initializer_list<const char*> keys);
};

// The grid pages of one person document.
class TGridPageEngine
{
public:
    struct TPage
    {
        int Page = 0;
        QString Prefix; // the sheet of the page's fields: "0E"
        QString Template;
        int Group = -1; // the copy group of a dynamic page; -1 for a static page
        TCellGrid* Own = nullptr;
    };
    // Pages copied together (one page of the 0608 sheet, or a relationship's
    // pages 6 to 11): every copy has one grid per page of the group.
    struct TGroup
    {
        QString Label;          // "06", "06-11", "04"
        QString StartKey;       // characters 1-2 and 7.. of the field that starts a copy
        std::vector<int> Pages; // page numbers
        int LastInstance = 0;
        int MaxInstance = 0;
        int Current = 0;
        std::vector<int> Starts;                     // first page instance of each copy
        std::vector<std::vector<TCellGrid*>> Copies; // [copy][page of the group]
        int Count() const { return int(Copies.size()); }
    };

    struct TRules
    {
        int Kind = 1;
        const TCellTables* Tables = nullptr;
        // A cell holding a field of the document keeps its line even when 0.
        bool UseShowEmpty = true;
        // One highest page instance for the whole sheet (else one per group,
        // counted over the group's sheet letters).
        bool SingleMaxInstance = false;
        // What a sub-line under a repeatable row shows in column 1.
        QString SubLineText = QStringLiteral("---^");
        // The highest page instance a row insertion may reach; 0: the group's
        // MaxInstance (which the insertion does not raise).
        int InsertBound = 0;
        // Most copies of a group.
        int MaxCopies = 99;
        // Pages whose total cells Recalculate refreshes.
        std::vector<int> TotalPages;
        std::function<void(platform::TStringList&)> CleanUp;
        std::function<void(platform::TStringList&)> SetPageHeaders;
        // The total of a total cell: a function of code and of the values it
        // looks up, nothing else (Recalculate reuses a total while the
        // values it looked up stay the same).
        std::function<qint64(const std::function<QString(const QString&)>& value, const QString& code)> ComputeTotal;
        // Optional: which value cells of a line (by its row number) are
        // computed totals, instead of every cell of a "ö" line.
        std::function<bool(const QString& rowNumber, const QString& code)> TotalCell;
        // Optional: template codes that get no cell.
        std::function<bool(const QString& code)> SkipCode;
    };

    explicit TGridPageEngine(TRules rules);
    virtual ~TGridPageEngine();
    TGridPageEngine(const TGridPageEngine&) = delete;
    TGridPageEngine& operator=(const TGridPageEngine&) = delete;

    const TRules& Rules() const { return m_rules; }
    // Adds a page with its own grid (the first copy of a dynamic page, and
    // the pattern of later copies); group < 0 for a static page.
    void AddPage(int page, const QString& prefix, const QString& templateName, int group,
                 std::unique_ptr<TCellGrid> own);
    // Adds a copy group and answers its index.
    int AddGroup(const QString& label, const QString& startKey, std::vector<int> pages);

    // Hooks of the window: a grid for a new copy (made like pattern), a grid
    // taken out of use (kept hidden when it is still the pattern), a grid
    // brought to the front.
    std::function<std::unique_ptr<TCellGrid>(int page, int instance, const TCellGrid& pattern)> CreateCopyGrid;
    std::function<void(TCellGrid* grid, bool keptAsPattern)> GridRemoved;
    std::function<void(TCellGrid* grid)> BringToFront;

    // The window's part of a store: the header controls into the working
    // copy of the sheet, and the document's own fields taken from them.
    std::function<void(TFieldSheet& sheet)> OnStoreHeader;
    std::function<void()> OnStoreDocument;

    // Sorts the document's sheet and keeps what a cancel puts back.
    void SetDocument(TDokumentum* doc);
    TDokumentum& Doc() const { return *m_doc; }
    const TDocumentBackup& Backup() const { return m_backup; }
    // Puts back the document as it was when the editor opened.
    void RestoreBackup() { m_backup.Restore(*m_doc); }
    platform::TStringList& Sheet() const { return *m_doc->Items(0); }

    // Builds every page from the document: static pages for instance 1, then
    // each group's copies from the instances that start a copy.
    void BuildPages();
    // Every cell of every grid into the document (working copy given).
    void StoreCells(TFieldSheet& sheet) const;
    // The field of a bound cell into the document: text (the cell's text)
    // when stored, else the field leaves.
    virtual void StoreField(TFieldSheet& sheet, const QString& code, const QString& text, bool stored) const;
    // Stores everything, then refreshes every total cell of the total pages
    // from the document and writes the totals into it.
    void Recalculate();
    // How many totals the last Recalculate computed, and how many it took
    // over from the one before because their inputs had not changed.
    int TotalsComputed() const { return m_totalsComputed; }
    int TotalsReused() const { return m_totalsReused; }
    // The member's whole store: cells, header, converter routines, months.
    virtual void StoreAll(bool splitMonths) = 0;

    const std::vector<TPage>& Pages() const { return m_pages; }
    const TPage* PageOf(int page) const;
    int GroupCount() const { return int(m_groups.size()); }
    TGroup& Group(int index) { return m_groups[size_t(index)]; }
    const TGroup& Group(int index) const { return m_groups[size_t(index)]; }
    // The group of a page, -1 for a static one.
    int GroupOfPage(int page) const;
    // The grid shown for a page (the current copy's on a dynamic page).
    TCellGrid* ShownGrid(int page) const;
    // Every grid in store order: static pages, then each group's copies.
    std::vector<TCellGrid*> AllGrids() const;
    // The highest page instance of the sheet (single-instance members).
    int MaxInstance() const { return m_maxInstance; }

    // Builds one page copy from its template for instance, growing repeatable
    // rows with the values of instances between start and bound.
    void BuildGrid(TCellGrid& grid, int page, int instance, int start, int bound);
    void BindCell(TSheetCell& cell, bool isTotal, const QString& code) const;
    platform::Variant ValueToVariant(const QString& text, quint8 cellType) const;
    bool HasStoreValue(const TSheetCell& cell) const;
    // The same with the answer of the always-stored check given.
    bool HasStoreValue(const TSheetCell& cell, bool alwaysStored) const;
    // The value a cell writes into the document.
    static QString CellText(const TSheetCell& cell);

    // Adds a copy to a group for the first page instance above every one in
    // use; answers false when the group is full.
    bool AddCopy(int group);
    // Deletes copy index of a group: its fields (and those of the later
    // copies, written again by the next store) leave the document and the
    // later copies are renumbered when their instances overlap. False when
    // the group has only one copy.
    bool DeleteCopy(int group, int index);
    // The lowest and highest page instance of a grid's bound cells.
    static void InstanceRange(const TCellGrid& grid, int& lowest, int& highest);
    // "[06] Lapok száma : 02/Aktuális lap : 01".
    virtual QString PagerText(int group) const;
    // Shows copy index of a group when it exists.
    bool ShowCopy(int group, int index);

    // A copy of the current row of grid, one page instance further, with
    // empty values, inserted below it; refused (false) unless the grid shows
    // the group's last copy, the current cell is in a repeatable row that
    // holds a value and the new instance is allowed.
    bool InsertRepeatRow(TCellGrid& grid);
    // Moves the grid's current cell to the nearest selectable cell in the
    // direction; false when there is none.
    static bool MoveToNearest(TCellGrid& grid, int dCol, int dRow);
    // Delete on a cell: its value becomes empty and it no longer keeps a 0.
    void ClearCell(TCellGrid& grid, int col, int row) const;

protected:
    // Reads a grid's template rows; false without template.
    bool rebuildRows(TCellGrid& grid, int page, int instance);
    void expandRepeatRows(TCellGrid& grid, int page, int start, int bound);
    void createCopy(int group, int instance, int bound);
    int* maxInstanceOf(int page);
    // The group's copies of a page grid for the pager: which copy shows.
    void refreshFront(int group);

    // The bound cells of a grid in row order, found again whenever the
    // grid's layout changed; a store and a recalculation visit only these.
    struct TBoundCell
    {
        int Col = 0, Row = 0;
        bool Stored = false;       // outside the title row and label column
        bool AlwaysStored = false; // its key is one of the tables' AlwaysStored
        QString Code;
        // What the cell held when last read: a total cell, a value to store
        // and its text.
        bool Total = false;
        bool Kept = false;
        QString Text;
    };
    const std::vector<TBoundCell>& boundCells(const TCellGrid& grid) const;
    // The same with what each cell holds, read again whenever a cell of the
    // grid was written since.
    const std::vector<TBoundCell>& readCells(const TCellGrid& grid) const;
    void forgetGrid(const TCellGrid* grid)
    {
        m_bound.erase(grid);
        m_totalsPass.Known = false;
    }

    // A routine over the whole sheet (clean-up, page headers) reads nothing
    // but the sheet's lines: when they read as they did before its last run,
    // the lines it left then are taken instead of running it again.
    struct TSheetStepMemo
    {
        bool Known = false;
        platform::TStringList Before, After;
    };
    static void runSheetStep(TSheetStepMemo& memo, platform::TStringList& sheet,
                             const std::function<void(platform::TStringList&)>& step);
    // The clean-up and page headers of a store.
    TSheetStepMemo m_finishMemo;

    TRules m_rules;
    TDokumentum* m_doc = nullptr;
    TDocumentBackup m_backup;
    std::vector<TPage> m_pages;
    std::vector<TGroup> m_groups;
    std::vector<std::unique_ptr<TCellGrid>> m_grids; // every grid the engine made or was given
    int m_maxInstance = 1;
    // The document's fields while pages are built.
    std::unique_ptr<TFieldSheet> m_lookup;
    // The totals of the last Recalculate by field code, with the fields
    // each looked up and the values it read.
    struct TTotalInputs
    {
        bool Known = false;
        qint64 Total = 0;
        std::vector<std::pair<QString, QString>> Inputs;
    };
    QHash<QString, TTotalInputs> m_totals;
    struct TBoundList
    {
        quint64 Revision = 0;
        bool CellsRead = false;
        quint64 CellRevision = 0;
        std::vector<TBoundCell> Cells;
    };
    TBoundList& boundList(const TCellGrid& grid) const;
    mutable std::unordered_map<const TCellGrid*, TBoundList> m_bound;
    qint64 totalOf(const TFieldSheet& sheet, const QString& code);
    // The last pass of Recalculate over the total cells: the sheet before
    // and after it, the grids it visited with their layouts, and the total
    // each total cell was given. A pass over the same sheet and layouts
    // gives the same, and is not made again.
    struct TShownTotal
    {
        TCellGrid* Grid = nullptr;
        int Col = 0, Row = 0;
        qint64 Total = 0;
    };
    struct TTotalsPass
    {
        bool Known = false;
        platform::TStringList Before, After;
        std::vector<std::pair<const TCellGrid*, quint64>> Layouts;
        std::vector<TShownTotal> Shown;
    };
    TTotalsPass m_totalsPass;
    bool reuseTotalsPass(const std::vector<TCellGrid*>& grids);
    int m_totalsComputed = 0, m_totalsReused = 0;
};

} // namespace returns_ui
