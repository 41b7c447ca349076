#pragma once

#include "returns_ui/editors/GridPageEngine.h"

#include <map>

// The "M" person sheets of the 06082, 06084 and 0708 returns in the editor's
// grids. The three forms share one design: static pages built once, dynamic
// pages with one grid per page instance (an instance starts with its
// "Alkalmazás minősége" field), month lists edited as one text cell "1,2,3"
// and stored as "X" fields, total cells computed by the form's converter.
namespace returns_ui
{

// One page of a member: its tag, sheet letter, template and window names.
struct TMPageSpec
{
    int Tag = 0;
    QString Sheet;       // "0E": the first two characters of the page's codes
    QString Template;    // "LC_06084_06_1"
    QString Name;        // "06-01": the pager's page name
    QString TabName;     // "P_06084_061"
    QString TabCaption;  // "< 06-1 >"
    QString GridName;    // "SS_06084_061"
    QString PagerSuffix; // "61": the pager controls' name suffix
    std::vector<int> Widths;
    bool Dynamic = false;
    int FirstCol = 1;    // the cell a page change selects (row 1)
};

// A list of twelve month fields (letters A to L of a row) shown as one text
// cell in the first of them.
struct TMCodeList
{
    QString Row;        // "0D0001D0138": the code without its letter and "A"
    QString CountField; // the field counting the marked months; empty: none
};

struct TMSheetSpec
{
    int Kind = 0;
    QString Form;           // "06084"
    QString CaptionPattern; // "  [  06084M - %D  ]"
    std::vector<TMPageSpec> Pages;
    QString StartField;     // "B008A": the field that starts a page instance
    bool LastInstanceCurrent = false;
    std::vector<TMCodeList> CodeLists;
    // Loading counts a month whose field is blank after trimming as unmarked.
    bool TrimListValues = false;
    // The converter's clean-up and page headers run after the month fields
    // are split on a final store (else before).
    bool CleanUpAfterSplit = false;
    // A final store recomputes the totals first.
    bool RecalculateBeforeFinal = false;
    // Pager label "08-01 lapból 02 van, a 02. lap látható" instead of
    // "[06-01] Lapok száma : 02/Aktuális lap : 01".
    bool SentencePager = false;
    // Pages whose lines end in "D" have totals in this column ("DA"); sheet
    // "0B" may differ (empty: the same).
    QString DifferenceColumn = QStringLiteral("DA");
    QString DifferenceColumnOtherSheets;
    bool DeveloperMode = true;
    quint8 (*CellType)(const QString& key) = nullptr;
    QString (*EditMask)(const QString& key) = nullptr;
    // Keys whose field is always written back, 0 included.
    QStringList AlwaysStored;
    std::function<bool(const QString& code)> SkipCode;
    std::function<void(platform::TStringList&)> CleanUp;
    std::function<void(platform::TStringList&)> SetPageHeaders;
    std::function<qint64(const std::function<QString(const QString&)>& value, const QString& code)> ComputeTotal;

    const TMPageSpec* Page(int tag) const;
    // The cell tables of every code of the member's templates.
    const TCellTables& Tables() const;

private:
    mutable std::shared_ptr<TCellTables> m_tables;
};

const TMSheetSpec& Spec06084();
const TMSheetSpec& Spec06082();
const TMSheetSpec& Spec0708();

// The cell type and edit mask rules of each member, by the code's key
// (FieldKey: sheet, row, column and "A").
quint8 CellType06084(const QString& key);
QString EditMask06084(const QString& key);
quint8 CellType06082(const QString& key);
QString EditMask06082(const QString& key);
quint8 CellType0708(const QString& key);
QString EditMask0708(const QString& key);

// The month numbers (A = 1 ... L = 12) of the row's fields that hold a value,
// as "1,2,3" into the row's first field (an empty list removes it).
void ComposeCodeList(platform::TStringList& sheet, const TMCodeList& list, bool trimValues);
// The list in the row's first field back into "X" fields: every number 1 to
// 12 standing in it as a whole item marks its letter, the other letters'
// fields go; the count field gets the number marked (removed when 0).
void SplitCodeList(TFieldSheet& sheet, const TMCodeList& list);

class TMSheet : public TGridPageEngine
{
public:
    using TGridMaker = std::function<std::unique_ptr<TCellGrid>(int page, int cols)>;
    // Grids of the pages from makeGrid (plain cell arrays when none).
    TMSheet(const TMSheetSpec& spec, TDokumentum& doc, const TGridMaker& makeGrid = TGridMaker());

    const TMSheetSpec& Spec() const { return m_spec; }
    // The copy group of a dynamic page; -1 for a static one.
    int GroupOf(int tag) const;

    // The opening after the header is loaded: month lists, pages, totals.
    void Open();
    void StoreAll(bool final) override;
    QString PagerText(int group) const override;

private:
    const TMSheetSpec& m_spec;
    std::map<int, int> m_groupOfTag;
};

} // namespace returns_ui
