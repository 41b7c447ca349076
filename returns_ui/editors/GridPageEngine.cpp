/*
 * Turns page templates and a document's field lines into grids of cells, and turns edited cells
 * back into field lines. SetDocument, AddGroup and AddPage come first, then BuildPages, which
 * fills each page and makes one copy of a group's pages for each starting page number found in the
 * sheet. Characters 3 to 6 of a field code hold that number, and copies and repeated rows differ
 * only by it. Recalculate stores the cells, computes the totals from the sheet and shows them.
 * Grid revision counters tell the cached cell lists and totals when they are out of date.
 */
#include "returns_ui/editors/GridPageEngine.h"

#include "returns/SheetTemplates.h"
#include "returns/convert/SheetTools.h"

#include <algorithm>
#include <set>

namespace returns_ui
{

using platform::Variant;

// --- Grids -------------------------------------------------------------

TMemoryGrid::TMemoryGrid(int cols, int rows) : m_cols(cols)
{
    SetRowCount(rows);
}

// Rows that remain keep their cells and only the added ones get default cells. A negative count
// gives an empty grid. Both revisions rise even when the count stays the same, so cached lists are
// read again.
void TMemoryGrid::SetRowCount(int rows)
{
    const size_t old = m_rows.size();
    ++m_layoutRevision;
    ++m_cellRevision;
    m_rows.resize(size_t(std::max(rows, 0)));
    for (size_t r = old; r < m_rows.size(); ++r)
        m_rows[r].assign(size_t(m_cols), DefaultCell());
}

// A position outside the grid gives a default cell, so callers may read past the edge without a
// check of their own.
TSheetCell TMemoryGrid::GetCell(int col, int row) const
{
    if (col < 0 || row < 0 || col >= m_cols || row >= RowCount()) return DefaultCell();
    return m_rows[size_t(row)][size_t(col)];
}

// The pointer leads into the row storage, so it must not be kept across SetRowCount or InsertRow.
// Outside the grid it is null.
const TSheetCell* TMemoryGrid::CellAt(int col, int row) const
{
    if (col < 0 || row < 0 || col >= m_cols || row >= RowCount()) return nullptr;
    return &m_rows[size_t(row)][size_t(col)];
}

void TMemoryGrid::SetCell(int col, int row, const TSheetCell& cell)
{
    if (col < 0 || row < 0 || col >= m_cols || row >= RowCount()) return;
    TSheetCell& stored = m_rows[size_t(row)][size_t(col)];
    // The layout revision rises only when the field code changes. A new value leaves it alone, so
    // the engine can keep its list of bound cells and merely read the values again.
    if (stored.FieldCode != cell.FieldCode) ++m_layoutRevision;
    ++m_cellRevision;
    stored = cell;
}

TSheetCell TMemoryGrid::DefaultCell() const
{
    TSheetCell c;
    c.Editable = true;
    return c;
}

void TMemoryGrid::InsertRow(int index)
{
    // An index equal to the row count appends, and one out of range is moved to the nearest end.
    index = std::clamp(index, 0, RowCount());
    ++m_layoutRevision;
    ++m_cellRevision;
    m_rows.insert(m_rows.begin() + index, std::vector<TSheetCell>(size_t(m_cols), DefaultCell()));
}

void TMemoryGrid::SelectCell(int col, int row)
{
    // The position is stored as given, without a range check, so readers such as InsertRepeatRow
    // test it themselves.
    m_col = col;
    m_row = row;
}

void TSpreadSheetGrid::SelectCell(int col, int row)
{
    output::SelectGridCell(m_sheet, col, row);
}

// --- Codes and month lists ---------------------------------------------

namespace
{

// The two parts of a code's key, characters 1-2 and 8-13, read in place.
std::pair<QStringView, QStringView> fieldKeyParts(QStringView code)
{
    // The page number and the seventh character are left out, so a field has one key on every page
    // instance: "0A0012C001A" gives "0A" and "001A". The views point into code and live no longer
    // than it does.
    return {code.left(2), code.size() > 7 ? code.mid(7, 6) : QStringView()};
}

} // namespace

QString FieldKey(const QString& code)
{
    const auto [head, tail] = fieldKeyParts(code);
    return head.toString().append(tail);
}

int PageInstanceOf(const QString& code)
{
    // "0A0012C001A" gives 12.
    return returns::ValueToInt(code.mid(2, 4));
}

QString CodeOnInstance(const QString& code, int instance)
{
    // A code too short to hold a page number comes back unchanged. Otherwise the number is padded
    // to four digits: "0A0001C001A" on instance 12 becomes "0A0012C001A".
    if (code.size() < 6) return code;
    return code.left(2) + QStringLiteral("%1").arg(instance, 4, 10, QLatin1Char('0')) + code.mid(6);
}

// Joins the month fields into one list kept in the first month's field: "01", "00", "03" become
// "01,03,", with the closing comma. The list overwrites the first month's own value, so all the
// months are read before it is written.
void ComposeMonthList(platform::TStringList& sheet, const QStringList& monthCodes)
{
    QString list;
    for (const QString& code : monthCodes) {
        const QString v = sheet.Values(code).trimmed();
        if (v.isEmpty() || v == QLatin1String("0") || v == QLatin1String("00")) continue;
        list += v + QLatin1Char(',');
    }
    // A value may bring its own comma, which would leave an empty item in the list.
    while (list.contains(QLatin1String(",,")))
        list.replace(QLatin1String(",,"), QLatin1String(","));
    if (list == QLatin1String(",")) list.clear();
    sheet.SetValues(monthCodes.value(0), list);
}

// The reverse of ComposeMonthList: the list in the first code is spread so that month m lands in
// the m-th code and the months not listed get zero. "1,3," with two digits gives "01", "00", "03",
// "00" and so on.
void SplitMonthList(TFieldSheet& sheet, const QStringList& monthCodes, bool twoDigits, bool zerosWhenEmpty)
{
    // The added comma makes an empty or missing list come out as exactly ",", which is the test
    // for empty below.
    QString text = sheet.ValueOf(monthCodes.value(0)) + QLatin1Char(',');
    text.remove(QLatin1Char(' '));
    while (text.contains(QLatin1String(",,")))
        text.replace(QLatin1String(",,"), QLatin1String(","));
    // The first code holds both the list and month 1, so the list has to be in text before the
    // fields are removed.
    for (const QString& code : monthCodes)
        sheet.Remove(code);
    const bool empty = text == QLatin1String(",");
    // Here the month fields stay removed, so an empty list leaves no lines at all.
    if (empty && !zerosWhenEmpty) return;
    std::set<int> months;
    if (!empty)
        for (const QString& item : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            bool ok = false;
            const int m = item.toInt(&ok);
            // Items that are not numbers are dropped, and the set swallows repeats. A number above
            // the count of codes matches nothing in the next loop.
            if (ok) months.insert(m);
        }
    for (int m = 1; m <= int(monthCodes.size()); ++m) {
        const bool marked = months.count(m) > 0;
        const int value = marked ? m : 0;
        sheet.Set(monthCodes.at(m - 1), twoDigits ? QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'))
                                                  : QString::number(value));
    }
}

// --- Backup ------------------------------------------------------------

void TDocumentBackup::Take(const TDokumentum& doc)
{
    // Only the first sheet's text is kept, along with the document's head data. Without a sheet
    // the text is empty.
    m_text = doc.Items(0) ? doc.Items(0)->Text() : QString();
    m_name = doc.Name();
    m_taxId = doc.TaxId();
    m_marked = doc.Marked();
    m_kind = doc.Kind();
    m_from = doc.PeriodFrom();
    m_to = doc.PeriodTo();
}

void TDocumentBackup::Restore(TDokumentum& doc) const
{
    // Restore does not create a sheet: when the document has none, only the head data is put back.
    if (doc.Items(0)) doc.Items(0)->SetText(m_text);
    doc.SetName(m_name);
    doc.SetTaxId(m_taxId);
    doc.SetMarked(m_marked);
    doc.SetKind(m_kind);
    doc.SetPeriodFrom(m_from);
    doc.SetPeriodTo(m_to);
}

// --- Tables ------------------------------------------------------------

quint8 TCellTables::CellType(const QString& code) const
{
    // A field with no entry in Types counts as an integer, so only the other types need to be
    // listed.
    return Types.value(FieldKey(code), output::sctInteger);
}

bool TCellTables::IsAlwaysStored(const QString& code) const
{
    if (AlwaysStored.isEmpty()) return false;
    // FieldKey without making it.
    const auto [head, tail] = fieldKeyParts(code);
    // The lengths are compared first, so that cutting the key at the head's length lines up both
    // halves.
    for (const QString& key : AlwaysStored)
        if (key.size() == head.size() + tail.size() && QStringView(key).left(head.size()) == head &&
            QStringView(key).mid(head.size()) == tail)
            return true;
    return false;
}

QString TCellTables::EditMask(const QString& code) const
{
    return Masks.value(FieldKey(code));
}

void TCellTables::AddMask(const QString& mask, std::initializer_list<const char*> keys)
{
    for (const char* k : keys) {
        const QString key = QString::fromLatin1(k);
        // The first mask given for a key stays, so special masks must be added before general
        // ones. AddType works the other way round: there the last call wins.
        if (!Masks.contains(key)) Masks.insert(key, mask);
    }
}

void TCellTables::AddType(quint8 type, std::initializer_list<const char*> keys)
{
    for (const char* k : keys)
        Types.insert(QString::fromLatin1(k), type);
}

// --- Engine ------------------------------------------------------------

namespace
{

bool endsWith(const QString& s, QChar c)
{
    return !s.isEmpty() && s.back() == c;
}

// Tells whether a template has a line marked "*" as its second piece. BuildGrid looks for repeated
// rows only in such templates.
bool hasRepeatRows(const platform::TStringList& tmpl)
{
    platform::TStringList pieces;
    for (int i = 0; i < tmpl.Count(); ++i) {
        returns::SplitText(QLatin1Char('\t'), tmpl.Strings(i), &pieces);
        if (pieces.Count() >= 2 && pieces.Strings(1) == QLatin1String("*")) return true;
    }
    return false;
}

} // namespace

TGridPageEngine::TGridPageEngine(TRules rules) : m_rules(std::move(rules))
{
    // Unless another factory is set, further copies of a page are plain memory grids of the
    // pattern's size. Their rows are then rebuilt from the template.
    CreateCopyGrid = [](int, int, const TCellGrid& pattern) {
        return std::make_unique<TMemoryGrid>(pattern.ColCount(), pattern.RowCount());
    };
}

TGridPageEngine::~TGridPageEngine() = default;

void TGridPageEngine::SetDocument(TDokumentum* doc)
{
    m_doc = doc;
    if (!doc->Items(0)) doc->Add(platform::TStringList());
    // The sheet is sorted before the backup is taken, so a restore gives back the sorted lines.
    // doc must not be null.
    returns::SortSheet(*doc->Items(0));
    m_backup.Take(*doc);
}

void TGridPageEngine::AddPage(int page, const QString& prefix, const QString& templateName, int group,
                              std::unique_ptr<TCellGrid> own)
{
    // The tag is the way back from a grid to its page: InsertRepeatRow and DeleteCopy look the
    // page up by it.
    own->Tag = page;
    TPage p;
    p.Page = page;
    p.Prefix = prefix;
    p.Template = templateName;
    p.Group = group;
    // m_grids takes over the ownership and the page keeps a plain pointer, which has to be read
    // before the move. A group below 0 means a page without copies.
    p.Own = own.get();
    m_grids.push_back(std::move(own));
    m_pages.push_back(p);
}

// The result is the index to pass to AddPage as its group. Every page number listed here must have
// been added by the time BuildPages runs, which looks each one up without a test for null.
int TGridPageEngine::AddGroup(const QString& label, const QString& startKey, std::vector<int> pages)
{
    TGroup g;
    g.Label = label;
    g.StartKey = startKey;
    g.Pages = std::move(pages);
    m_groups.push_back(std::move(g));
    return int(m_groups.size()) - 1;
}

const TGridPageEngine::TPage* TGridPageEngine::PageOf(int page) const
{
    for (const TPage& p : m_pages)
        if (p.Page == page) return &p;
    return nullptr;
}

int TGridPageEngine::GroupOfPage(int page) const
{
    const TPage* p = PageOf(page);
    return p ? p->Group : -1;
}

TCellGrid* TGridPageEngine::ShownGrid(int page) const
{
    const TPage* p = PageOf(page);
    if (!p) return nullptr;
    if (p->Group < 0) return p->Own;
    const TGroup& g = m_groups[size_t(p->Group)];
    if (g.Copies.empty()) return p->Own;
    // createCopy fills each copy in the order of g.Pages, so a page's position in that list is
    // also its grid's position in every copy.
    const auto at = std::find(g.Pages.begin(), g.Pages.end(), page) - g.Pages.begin();
    return g.Copies[size_t(std::clamp(g.Current, 0, g.Count() - 1))][size_t(at)];
}

// Pages without a group come first, then the groups' copies in order. A group's own grids appear
// through its first copy, so before BuildPages they are not in the list.
std::vector<TCellGrid*> TGridPageEngine::AllGrids() const
{
    std::vector<TCellGrid*> all;
    for (const TPage& p : m_pages)
        if (p.Group < 0) all.push_back(p.Own);
    for (const TGroup& g : m_groups)
        for (const auto& copy : g.Copies)
            all.insert(all.end(), copy.begin(), copy.end());
    return all;
}

// Gives the counter of the highest page number in use: one for the whole document under
// SingleMaxInstance, otherwise one per group. A page without a group then has none and gets null.
int* TGridPageEngine::maxInstanceOf(int page)
{
    if (m_rules.SingleMaxInstance) return &m_maxInstance;
    const int g = GroupOfPage(page);
    return g < 0 ? nullptr : &m_groups[size_t(g)].MaxInstance;
}

void TGridPageEngine::BuildPages()
{
    platform::TStringList& sheet = Sheet();
    // The field lookup serves only while the grids are built and is dropped at the end. After
    // that, cells are bound from the sheet itself, which may have changed by then.
    m_lookup = std::make_unique<TFieldSheet>(sheet);
    m_maxInstance = 1;
    if (m_rules.SingleMaxInstance)
        for (int i = 0; i < sheet.Count(); ++i)
            m_maxInstance = std::max(m_maxInstance, PageInstanceOf(returns::LineName(sheet.Strings(i))));

    // A page without copies stands on instance 1, and its repeated rows may use instances 2 to
    // 998.
    for (const TPage& p : m_pages)
        if (p.Group < 0) BuildGrid(*p.Own, p.Page, 1, 1, 999);

    for (int gi = 0; gi < GroupCount(); ++gi) {
        TGroup& g = m_groups[size_t(gi)];
        std::set<QString> prefixes;
        for (int page : g.Pages)
            prefixes.insert(PageOf(page)->Prefix.toUpper());
        g.MaxInstance = 0;
        std::set<int> starts{1};
        for (int i = 0; i < sheet.Count(); ++i) {
            const QString code = returns::LineName(sheet.Strings(i));
            if (code.size() < 7) continue;
            if (!m_rules.SingleMaxInstance && prefixes.count(code.left(2).toUpper()))
                g.MaxInstance = std::max(g.MaxInstance, PageInstanceOf(code));
            // The start key is a code without its page number. With the key "0AC001A" the line
            // "0A0005C001A" opens a copy at instance 5.
            if ((code.left(2) + code.mid(6)).compare(g.StartKey, Qt::CaseInsensitive) == 0)
                starts.insert(PageInstanceOf(code));
        }
        // Page number 0 opens no copy, while instance 1 has one even in an empty sheet.
        starts.erase(0);
        starts.insert(1);
        // Each copy ends where the next one starts. With starts 1 and 5 the first copy may take
        // instances 2 to 4 for repeated rows, and the second everything from 6 up to 9998.
        for (auto it = starts.begin(); it != starts.end(); ++it) {
            const auto next = std::next(it);
            createCopy(gi, *it, next == starts.end() ? 9999 : *next);
        }
        g.Current = 0;
        refreshFront(gi);
    }
    m_lookup.reset();
}

void TGridPageEngine::createCopy(int group, int instance, int bound)
{
    TGroup& g = m_groups[size_t(group)];
    std::vector<TCellGrid*> copy;
    for (int page : g.Pages) {
        const TPage* p = PageOf(page);
        TCellGrid* grid = p->Own;
        // The first copy uses the pages' own grids and later ones get new grids. The copy is added
        // to g.Copies only after the loop, so this test gives the same answer for all of its
        // pages.
        if (!g.Copies.empty()) {
            std::unique_ptr<TCellGrid> made = CreateCopyGrid(page, instance, *p->Own);
            made->Tag = page;
            grid = made.get();
            m_grids.push_back(std::move(made));
        }
        BuildGrid(*grid, page, instance, instance, bound);
        copy.push_back(grid);
    }
    g.Copies.push_back(std::move(copy));
    // The remembered totals pass belongs to the former set of grids.
    m_totalsPass.Known = false;
    g.Starts.push_back(instance);
    g.LastInstance = instance;
}

void TGridPageEngine::BuildGrid(TCellGrid& grid, int page, int instance, int start, int bound)
{
    // Without a template there is nothing to expand. The repeated rows come after the template
    // rows because they are made by shifting the codes already bound there.
    if (!rebuildRows(grid, page, instance)) return;
    const platform::TStringList* tmpl = returns::SheetTemplate(m_rules.Kind, PageOf(page)->Template);
    if (hasRepeatRows(*tmpl)) expandRepeatRows(grid, page, start, bound);
    if (BringToFront) BringToFront(&grid);
}

// Piece 0 of a template line is the row number, piece 1 the marker, piece 2 the label, and column
// c takes piece c + 2. An empty row number makes a heading, an ending "b" a sub-line, an ending
// "R" a label alone, and anything else a row of fields.
void TemplateRowCells(const platform::TStringList& pieces, const TSheetCell& def, int cols, const TRowRules& rules,
                      std::vector<TSheetCell>& cells)
{
    TSheetCell base = def;
    // Every cell starts as a locked label. Only rules.Bind opens it, so a column without a code
    // stays locked.
    base.Editable = false;
    base.Selectable = false;
    base.CellType = output::sctString;
    base.Formatted = true;
    base.Color = LabelCellColor;
    // The marker goes on the whole row, but BindCell replaces it on total cells, and
    // InsertRepeatRow then does not start from those.
    if (pieces.Count() >= 3 && pieces.Strings(1) == QLatin1String("*")) base.Tag = RepeatRowMarker;
    cells.assign(static_cast<size_t>(cols), base);
    // A spacer line (fewer than three pieces) stays a blank label row: as the
    // grid's default cells it would take typing that no field ever stores.
    if (pieces.Count() < 3) return;
    const QString row = pieces.Strings(0);
    auto piece = [&pieces](int i) { return i < pieces.Count() ? pieces.Strings(i) : QString(); };
    if (cols > 0) cells[0].Value = piece(2);
    if (row.isEmpty() || endsWith(row, QLatin1Char('b'))) {
        for (int c = 1; c < cols; ++c)
            cells[size_t(c)].Alignment = library::taCenter;
        if (row.isEmpty()) {
            for (int c = 0; c < cols; ++c) {
                cells[size_t(c)].Color = HeadingCellColor;
                if (c >= 1) cells[size_t(c)].Value = piece(c + 2);
            }
        } else {
            if (cols > 0) cells[0].Alignment = library::taRightJustify;
            if (cols > 1) cells[1].Value = rules.SubLineText;
            for (int c = 2; c < cols; ++c)
                cells[size_t(c)].Value = piece(c + 2);
        }
    } else if (!endsWith(row, QLatin1Char('R'))) {
        // A row number ending in "ö" makes all its fields totals. One ending in "k", when the
        // rules ask for it, locks only column 2.
        const bool total = endsWith(row, QChar(0x00F6));
        const bool kLine = rules.ReadOnlyKColumn && endsWith(row, QLatin1Char('k'));
        for (int c = 1; c < cols && c + 2 < pieces.Count(); ++c) {
            const QString code = pieces.Strings(c + 2);
            if (code.isEmpty()) continue;
            rules.Bind(cells[size_t(c)], code, total || (kLine && c == 2));
        }
    }
}

bool TGridPageEngine::rebuildRows(TCellGrid& grid, int page, int instance)
{
    const TPage* p = PageOf(page);
    const platform::TStringList* tmpl = p ? returns::SheetTemplate(m_rules.Kind, p->Template) : nullptr;
    if (!tmpl) return false;
    const int cols = grid.ColCount();
    grid.SetRowCount(tmpl->Count());
    platform::TStringList pieces;
    const TSheetCell def = grid.DefaultCell();
    TRowRules rules;
    rules.SubLineText = m_rules.SubLineText;
    // The binding reads the row number from pieces, which is captured by reference and holds the
    // line being split in the loop below.
    rules.Bind = [this, instance, &pieces](TSheetCell& cell, const QString& code, bool readOnly) {
        if (m_rules.SkipCode && m_rules.SkipCode(code)) return;
        // When a TotalCell rule is given, it alone decides, and the letters of the row number no
        // longer count.
        const bool total = m_rules.TotalCell ? m_rules.TotalCell(pieces.Strings(0), code) : readOnly;
        BindCell(cell, total, CodeOnInstance(code, instance));
    };
    std::vector<TSheetCell> cells;
    for (int k = 0; k < tmpl->Count(); ++k) {
        returns::SplitText(QLatin1Char('\t'), tmpl->Strings(k), &pieces);
        TemplateRowCells(pieces, def, cols, rules, cells);
        for (int c = 0; c < cols; ++c)
            grid.SetCell(c, k, cells[size_t(c)]);
    }
    return true;
}

void TGridPageEngine::BindCell(TSheetCell& cell, bool isTotal, const QString& code) const
{
    cell.FieldCode = code;
    cell.CellType = m_rules.Tables->CellType(code);
    if (cell.CellType == output::sctInteger) cell.Alignment = library::taRightJustify;
    cell.EditMask = m_rules.Tables->EditMask(code);
    // A negative position means the sheet has no such field. This is kept apart from a stored 0,
    // because under UseShowEmpty only a field that is present shows its zero.
    const int at = m_lookup ? m_lookup->Find(code) : Sheet().IndexOfName(code);
    const QString value = at < 0 ? QString() : (m_lookup ? m_lookup->Value(at) : Sheet().ValueFromIndex(at));
    cell.Value = ValueToVariant(value, cell.CellType);
    cell.ShowInvisibleValue = m_rules.UseShowEmpty && at >= 0;
    // A stored text that is no date opens as no date and is not written
    // back as the empty date.
    if (cell.CellType == output::sctDate && cell.Value.ToDate() <= EmptyCellDate) cell.ShowInvisibleValue = false;
    cell.Selectable = true;
    cell.Editable = !isTotal;
    if (isTotal) {
        cell.Tag = TotalCellMarker;
        cell.Color = TotalCellColor;
    } else
        cell.Color = BoundCellColor;
}

Variant TGridPageEngine::ValueToVariant(const QString& text, quint8 cellType) const
{
    // Only integers and dates are converted. The other number types keep their text, and numberOf
    // converts it when the cell is tested for storing.
    switch (cellType) {
    case output::sctInteger:
        return Variant(returns::ValueToInt(text));
    case output::sctDate:
        return Variant::FromDate(output::TSpreadSheet::TextToDate(text));
    default:
        return Variant(text);
    }
}

namespace
{

// A value that cannot be read as a number counts as 0, so the exception does not stop the storing
// of the other cells.
double numberOf(const TSheetCell& cell)
{
    try {
        return cell.Value.IsClear() ? 0.0 : cell.Value.ToDouble();
    } catch (...) {
        return 0.0;
    }
}

double dateOf(const TSheetCell& cell)
{
    try {
        return cell.Value.IsClear() ? 0.0 : cell.Value.ToDate();
    } catch (...) {
        return 0.0;
    }
}

QString textOf(const TSheetCell& cell)
{
    try {
        return cell.Value.ToString();
    } catch (...) {
        return QString();
    }
}

// Does the cell hold a value an insertion may copy the row for?
bool holdsValue(const TSheetCell& cell)
{
    if (cell.CellType == output::sctDate) return dateOf(cell) > EmptyCellDate;
    const QString t = textOf(cell).trimmed();
    return !t.isEmpty() && t != QLatin1String("0");
}

} // namespace

bool TGridPageEngine::HasStoreValue(const TSheetCell& cell) const
{
    return HasStoreValue(cell, m_rules.Tables->IsAlwaysStored(cell.FieldCode));
}

// Decides whether a cell's field stays in the sheet. An integer cell holding 0 is dropped, unless
// it is marked to show its zero under UseShowEmpty or its field is always stored.
bool TGridPageEngine::HasStoreValue(const TSheetCell& cell, bool alwaysStored) const
{
    if (m_rules.UseShowEmpty && cell.ShowInvisibleValue) return true;
    if (alwaysStored) return true;
    switch (cell.CellType) {
    case output::sctString:
        return !textOf(cell).isEmpty();
    case output::sctInteger:
    case output::sctSingle:
    case output::sctDouble:
    case output::sctCurrency:
        return numberOf(cell) != 0;
    case output::sctDate:
        return dateOf(cell) > EmptyCellDate;
    default:
        return false;
    }
}

QString TGridPageEngine::CellText(const TSheetCell& cell)
{
    if (cell.CellType == output::sctDate) return returns::DateToYMD(dateOf(cell));
    return textOf(cell).trimmed();
}

void TGridPageEngine::StoreField(TFieldSheet& sheet, const QString& code, const QString& text, bool stored) const
{
    // A field without a value has its line removed, not left empty, so BindCell later finds it
    // missing.
    if (stored)
        sheet.Set(code, text);
    else
        sheet.Remove(code);
}

// Lists a grid's cells that have a field code, so storing and totals need not walk the whole grid.
// The list is made again only when the layout revision has moved.
TGridPageEngine::TBoundList& TGridPageEngine::boundList(const TCellGrid& grid) const
{
    const quint64 revision = grid.LayoutRevision();
    auto [it, added] = m_bound.try_emplace(&grid);
    TBoundList& list = it->second;
    if (!added && list.Revision == revision) return list;
    list.Revision = revision;
    // The new entries have no text yet, so readCells must fill them even if the cell revision it
    // remembers still matches.
    list.CellsRead = false;
    list.Cells.clear();
    const int rows = grid.RowCount(), cols = grid.ColCount();
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            const TSheetCell* cell = grid.CellAt(c, r);
            if (!cell || cell->FieldCode.isEmpty()) continue;
            TBoundCell b;
            b.Col = c;
            b.Row = r;
            // Row 0 and column 0 are never stored, even when a code stands there.
            b.Stored = r >= 1 && c >= 1;
            b.AlwaysStored = m_rules.Tables->IsAlwaysStored(cell->FieldCode);
            b.Code = cell->FieldCode;
            list.Cells.push_back(std::move(b));
        }
    return list;
}

const std::vector<TGridPageEngine::TBoundCell>& TGridPageEngine::boundCells(const TCellGrid& grid) const
{
    return boundList(grid).Cells;
}

// Refreshes the values in the bound list when the cell revision has moved. The positions can be
// used without a null test because a change in the rows also moves the layout revision, and
// boundList then lists the cells anew.
const std::vector<TGridPageEngine::TBoundCell>& TGridPageEngine::readCells(const TCellGrid& grid) const
{
    TBoundList& list = boundList(grid);
    const quint64 revision = grid.CellRevision();
    if (list.CellsRead && list.CellRevision == revision) return list.Cells;
    for (TBoundCell& b : list.Cells) {
        const TSheetCell& cell = *grid.CellAt(b.Col, b.Row);
        b.Total = cell.Tag == TotalCellMarker;
        b.Kept = b.Stored && HasStoreValue(cell, b.AlwaysStored);
        b.Text = b.Kept ? CellText(cell) : QString();
    }
    list.CellRevision = revision;
    list.CellsRead = true;
    return list.Cells;
}

void TGridPageEngine::StoreCells(TFieldSheet& sheet) const
{
    // When two cells share a code, the one read last decides whether the field is kept and with
    // what text.
    for (const TCellGrid* grid : AllGrids())
        for (const TBoundCell& b : readCells(*grid))
            if (b.Stored) StoreField(sheet, b.Code, b.Text, b.Kept);
}

// Remembers a total together with each field that ComputeTotal read for it. With inputs 5 and 7
// the total 12 is reused until one of them changes; if 5 becomes 6 it is computed again as 13.
// ComputeTotal must therefore take everything it depends on through the value function.
qint64 TGridPageEngine::totalOf(const TFieldSheet& sheet, const QString& code)
{
    TTotalInputs& memo = m_totals[code];
    if (memo.Known &&
        std::all_of(memo.Inputs.begin(), memo.Inputs.end(), [&sheet](const std::pair<QString, QString>& in) {
            return sheet.ValueViewOf(in.first) == in.second;
        })) {
        ++m_totalsReused;
        return memo.Total;
    }
    ++m_totalsComputed;
    // The inputs are gathered anew each time, since other values may lead the rule to read other
    // fields.
    memo.Inputs.clear();
    const auto value = [&sheet, &memo](const QString& field) {
        QString v = sheet.ValueOf(field);
        memo.Inputs.emplace_back(field, v);
        return v;
    };
    memo.Total = m_rules.ComputeTotal(value, code);
    memo.Known = true;
    return memo.Total;
}

namespace
{

// A total cell shows total; a cell that already does is not written again
// (nor repainted). Written, it keeps its field code.
void showTotal(TCellGrid& grid, int col, int row, qint64 total)
{
    const TSheetCell* cell = grid.CellAt(col, row);
    // The type is compared as well, so the same number held in another type is written once more
    // as a 64-bit value.
    if (cell->Value.VarType() == platform::varInt64 && cell->Value.ToInt64() == total) return;
    TSheetCell changed = *cell;
    changed.Value = Variant(static_cast<long long>(total));
    grid.SetCell(col, row, changed);
}

} // namespace

// Runs a step on the sheet, or puts back its earlier result when the sheet is the same as before
// that run. This holds only for steps that depend on nothing but the sheet and change nothing
// else.
void TGridPageEngine::runSheetStep(TSheetStepMemo& memo, platform::TStringList& sheet,
                                   const std::function<void(platform::TStringList&)>& step)
{
    if (memo.Known && sheet.Equals(memo.Before)) {
        sheet.Assign(memo.After);
        return;
    }
    // Known stays false while the step runs, so a step that throws leaves no half-made result to
    // be reused.
    memo.Known = false;
    memo.Before = sheet;
    step(sheet);
    memo.After = sheet;
    memo.Known = true;
}

// The last pass is reused only if the grids, their order, their layouts and the stored sheet are
// all unchanged. The sheet then gets the earlier result in one go.
bool TGridPageEngine::reuseTotalsPass(const std::vector<TCellGrid*>& grids)
{
    const TTotalsPass& pass = m_totalsPass;
    if (!pass.Known || pass.Layouts.size() != grids.size()) return false;
    for (size_t i = 0; i < grids.size(); ++i)
        if (pass.Layouts[i].first != grids[i] || pass.Layouts[i].second != grids[i]->LayoutRevision()) return false;
    if (!Sheet().Equals(pass.Before)) return false;
    Sheet().Assign(pass.After);
    // The cells were given these totals; one changed since is shown its
    // total again.
    for (const TShownTotal& s : pass.Shown) {
        showTotal(*s.Grid, s.Col, s.Row, s.Total);
        ++m_totalsReused;
    }
    return true;
}

void TGridPageEngine::Recalculate()
{
    // The cells go into the sheet first, because the totals are computed from the sheet and not
    // from the grids.
    StoreAll(false);
    m_totalsComputed = m_totalsReused = 0;
    std::vector<TCellGrid*> grids;
    if (m_rules.ComputeTotal)
        for (int page : m_rules.TotalPages) {
            const TPage* p = PageOf(page);
            if (!p) continue;
            if (p->Group < 0) {
                grids.push_back(p->Own);
                continue;
            }
            const TGroup& g = m_groups[size_t(p->Group)];
            const auto at = std::find(g.Pages.begin(), g.Pages.end(), page) - g.Pages.begin();
            // Every copy of the page is totalled, not only the one shown.
            for (const auto& copy : g.Copies)
                grids.push_back(copy[size_t(at)]);
        }
    if (reuseTotalsPass(grids)) return;
    TTotalsPass& pass = m_totalsPass;
    pass.Known = false;
    // Taken after the cells are stored and before any total is set, the same moment at which
    // reuseTotalsPass compares it.
    pass.Before = Sheet();
    pass.Layouts.clear();
    pass.Shown.clear();
    TFieldSheet sheet(Sheet());
    for (TCellGrid* grid : grids) {
        for (const TBoundCell& b : readCells(*grid)) {
            if (!b.Total) continue;
            const qint64 total = totalOf(sheet, b.Code);
            // Each total is set at once, so a later one can read it: if one row gives 12, a grand
            // total further on adds that 12. The order of TotalPages, and of the rows within a
            // page, therefore matters.
            sheet.Set(b.Code, QString::number(total));
            // showTotal keeps the field code, so the layout revision stays and the list being
            // walked is not rebuilt.
            showTotal(*grid, b.Col, b.Row, total);
            pass.Shown.push_back({grid, b.Col, b.Row, total});
        }
        pass.Layouts.emplace_back(grid, grid->LayoutRevision());
    }
    sheet.Store(Sheet());
    pass.After = Sheet();
    pass.Known = true;
}

// Tries each row with its codes moved one page number on and inserts the result below when the
// sheet holds any of those fields. The loop then reaches the inserted row and tries the next
// number, so instances 2, 3 and 4 follow from row 1 one by one.
void TGridPageEngine::expandRepeatRows(TCellGrid& grid, int page, int start, int bound)
{
    int* maxInstance = maxInstanceOf(page);
    const int cols = grid.ColCount();
    for (int r = 0; r < grid.RowCount(); ++r) {
        std::vector<TSheetCell> copy(static_cast<size_t>(cols));
        bool found = false;
        for (int c = 0; c < cols; ++c) {
            TSheetCell cell = grid.GetCell(c, r);
            if (cell.FieldCode.isEmpty()) {
                cell.Value = Variant(QString());
            } else {
                cell.FieldCode = returns::ShiftPageInstance(cell.FieldCode, 1);
                const int n = PageInstanceOf(cell.FieldCode);
                // The counter rises even when the field is not found. With only instance 1 stored,
                // the try for 2 raises it to 2, which leaves room for one row to be inserted when
                // InsertBound is 0.
                if (maxInstance && n > *maxInstance) *maxInstance = n;
                int at = -1;
                // Numbers from bound on belong to the next copy. With start 1 and bound 5 only 2,
                // 3 and 4 are looked up.
                if (n > start && n < bound) at = m_lookup ? m_lookup->Find(cell.FieldCode) : Sheet().IndexOfName(cell.FieldCode);
                if (at >= 0) {
                    found = true;
                    cell.Value = ValueToVariant(m_lookup ? m_lookup->Value(at) : Sheet().ValueFromIndex(at),
                                                cell.CellType);
                } else
                    cell.Value = ValueToVariant(QString(), cell.CellType);
                // The copy is bound to its own field: it keeps a 0 only when
                // the document holds that field.
                if (m_rules.UseShowEmpty) cell.ShowInvisibleValue = at >= 0;
            }
            copy[size_t(c)] = std::move(cell);
        }
        // A gap ends the chain: with 2 and 4 stored but not 3, the row for 4 is not reached.
        if (!found) continue;
        grid.InsertRow(r + 1);
        for (int c = 0; c < cols; ++c)
            grid.SetCell(c, r + 1, copy[size_t(c)]);
    }
}

void TGridPageEngine::refreshFront(int group)
{
    TGroup& g = m_groups[size_t(group)];
    if (g.Current < 0 || g.Current >= g.Count() || !BringToFront) return;
    for (TCellGrid* grid : g.Copies[size_t(g.Current)])
        BringToFront(grid);
}

// Adds an empty copy behind the last one and shows it, or returns false when MaxCopies is reached.
bool TGridPageEngine::AddCopy(int group)
{
    TGroup& g = m_groups[size_t(group)];
    if (g.Count() >= m_rules.MaxCopies) return false;
    int highest = std::max(g.LastInstance, m_rules.SingleMaxInstance ? m_maxInstance : g.MaxInstance);
    // Fields of copies not stored yet may stand above every number known.
    for (const auto& copy : g.Copies)
        for (const TCellGrid* grid : copy) {
            int low = 0, high = 0;
            InstanceRange(*grid, low, high);
            highest = std::max(highest, high);
        }
    // The new copy starts above every number in use: with a last start of 3, a counter of 5 and a
    // cell on 6, it gets 7.
    const int instance = highest + 1;
    if (m_rules.SingleMaxInstance) m_maxInstance = std::max(m_maxInstance, instance);
    g.MaxInstance = std::max(g.MaxInstance, instance);
    m_lookup = std::make_unique<TFieldSheet>(Sheet());
    createCopy(group, instance, 999);
    m_lookup.reset();
    g.Current = g.Count() - 1;
    refreshFront(group);
    return true;
}

// Finds the lowest and highest page number among the codes outside row 0 and column 0. A grid
// without codes gives 1 for both.
void TGridPageEngine::InstanceRange(const TCellGrid& grid, int& lowest, int& highest)
{
    lowest = 9999;
    highest = 1;
    for (int r = 1; r < grid.RowCount(); ++r)
        for (int c = 1; c < grid.ColCount(); ++c) {
            const TSheetCell cell = grid.GetCell(c, r);
            if (cell.FieldCode.isEmpty()) continue;
            const int n = PageInstanceOf(cell.FieldCode);
            lowest = std::min(lowest, n);
            highest = std::max(highest, n);
        }
    if (lowest > highest) lowest = highest;
}

bool TGridPageEngine::DeleteCopy(int group, int index)
{
    TGroup& g = m_groups[size_t(group)];
    // The last remaining copy cannot be deleted.
    if (g.Count() <= 1 || index < 0 || index >= g.Count()) return false;
    {
        TFieldSheet sheet(Sheet());
        // The later copies' fields are removed too, as their page numbers may change below. Their
        // values are still in the cells, and the next store writes them under the codes they have
        // by then.
        for (int k = index; k < g.Count(); ++k)
            for (const TCellGrid* grid : g.Copies[size_t(k)])
                for (int r = 1; r < grid->RowCount(); ++r)
                    for (int c = 1; c < grid->ColCount(); ++c) {
                        const QString code = grid->GetCell(c, r).FieldCode;
                        if (!code.isEmpty()) sheet.Remove(code);
                    }
        sheet.Store(Sheet());
    }
    std::vector<TCellGrid*> gone = g.Copies[size_t(index)];
    g.Copies.erase(g.Copies.begin() + index);
    g.Starts.erase(g.Starts.begin() + index);
    for (TCellGrid* grid : gone) {
        // A page's own grid is the pattern for later copies, so it stays in m_grids even when its
        // copy is deleted.
        const bool pattern = PageOf(grid->Tag) && PageOf(grid->Tag)->Own == grid;
        // The callback runs while the grid still exists, so it can let go of anything tied to it.
        if (GridRemoved) GridRemoved(grid, pattern);
        forgetGrid(grid);
        if (!pattern)
            m_grids.erase(std::find_if(m_grids.begin(), m_grids.end(),
                                       [grid](const std::unique_ptr<TCellGrid>& p) { return p.get() == grid; }));
    }
    // A later copy whose page instances reach back into those of the copy
    // before it moves up behind them.
    for (int j = index; j < g.Count(); ++j) {
        int low = 0, high = 0, lowJ = 0, highJ = 0;
        if (j > 0) InstanceRange(*g.Copies[size_t(j - 1)].front(), low, high);
        InstanceRange(*g.Copies[size_t(j)].front(), lowJ, highJ);
        // If the copy before ends at 4 and this one begins at 3, the shift is 2 and it begins at
        // 5. The range is measured on the first page of each copy, but the shift is applied to all
        // its pages so that they stay together.
        const int shift = high - lowJ + 1;
        // The first copy keeps its numbers, and so does one that already begins behind the copy
        // before it.
        if (j == 0 || shift <= 0) continue;
        for (TCellGrid* grid : g.Copies[size_t(j)])
            for (int r = 1; r < grid->RowCount(); ++r)
                for (int c = 1; c < grid->ColCount(); ++c) {
                    TSheetCell cell = grid->GetCell(c, r);
                    if (cell.FieldCode.isEmpty()) continue;
                    cell.FieldCode = returns::ShiftPageInstance(cell.FieldCode, shift);
                    grid->SetCell(c, r, cell);
                }
        g.Starts[size_t(j)] += shift;
    }
    if (g.Current > g.Count() - 1) g.Current = g.Count() - 1;
    refreshFront(group);
    return true;
}

QString TGridPageEngine::PagerText(int group) const
{
    const TGroup& g = m_groups[size_t(group)];
    auto two = [](int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    // Current counts from 0 and is shown from 1: the third of five copies reads 05 and 03.
    return QLatin1Char('[') + g.Label + QStringLiteral("] Lapok száma : ") + two(g.Count()) +
           QStringLiteral("/Aktuális lap : ") + two(g.Current + 1);
}

bool TGridPageEngine::ShowCopy(int group, int index)
{
    TGroup& g = m_groups[size_t(group)];
    if (index < 0 || index >= g.Count()) return false;
    g.Current = index;
    refreshFront(group);
    return true;
}

// Adds an empty row below the selected repeat row, on the next page number. All the checks come
// before the insertion, so a refusal leaves the grid as it was.
bool TGridPageEngine::InsertRepeatRow(TCellGrid& grid)
{
    const int gi = GroupOfPage(grid.Tag);
    if (gi < 0 && !m_rules.SingleMaxInstance) return false;
    const int groupIndex = gi >= 0 ? gi : (m_groups.empty() ? -1 : 0);
    if (groupIndex >= 0) {
        const TGroup& g = m_groups[size_t(groupIndex)];
        // Only the last copy may grow, since the next page numbers could belong to the copy after
        // it. For a page without a group, the first group is checked instead.
        if (g.Current != g.Count() - 1) return false;
    }
    const int row = grid.Row();
    if (row < 0 || row >= grid.RowCount()) return false;
    if (grid.GetCell(grid.Col(), row).Tag != RepeatRowMarker) return false;
    bool anyValue = false;
    for (int c = 1; c < grid.ColCount(); ++c)
        anyValue = anyValue || holdsValue(grid.GetCell(c, row));
    // A row with no value gets no follower, so empty rows do not pile up.
    if (!anyValue) return false;
    const int cols = grid.ColCount();
    std::vector<TSheetCell> copy(static_cast<size_t>(cols));
    int highest = 0;
    for (int c = 0; c < cols; ++c) {
        TSheetCell cell = grid.GetCell(c, row);
        if (cell.FieldCode.isEmpty()) {
            cell.CellType = output::sctString;
            cell.Value = Variant(QString());
        } else {
            cell.FieldCode = returns::ShiftPageInstance(cell.FieldCode, 1);
            highest = std::max(highest, PageInstanceOf(cell.FieldCode));
            cell.Value = ValueToVariant(QString(), cell.CellType);
            // The new row's zeros are not marked for showing, so an untouched cell is not stored
            // on that account.
            cell.ShowInvisibleValue = false;
        }
        copy[size_t(c)] = std::move(cell);
    }
    // With InsertBound 0 the new number must fit under the group's counter. Otherwise the bound is
    // the limit and the counter follows: with a bound of 20, number 20 is taken and 21 refused.
    if (m_rules.InsertBound == 0) {
        if (gi < 0 || highest > m_groups[size_t(gi)].MaxInstance) return false;
    } else {
        if (highest > m_rules.InsertBound) return false;
        if (int* m = maxInstanceOf(grid.Tag)) *m = std::max(*m, highest);
    }
    grid.InsertRow(row + 1);
    for (int c = 0; c < cols; ++c)
        grid.SetCell(c, row + 1, copy[size_t(c)]);
    return true;
}

// Steps from the selected cell until it meets a selectable one. At the edge it returns false and
// the selection stays. At least one of the two steps must differ from 0, or the walk would not
// move.
bool TGridPageEngine::MoveToNearest(TCellGrid& grid, int dCol, int dRow)
{
    int c = grid.Col() + dCol, r = grid.Row() + dRow;
    while (c >= 0 && r >= 0 && c < grid.ColCount() && r < grid.RowCount()) {
        if (grid.GetCell(c, r).Selectable) {
            grid.SelectCell(c, r);
            return true;
        }
        c += dCol;
        r += dRow;
    }
    return false;
}

void TGridPageEngine::ClearCell(TCellGrid& grid, int col, int row) const
{
    TSheetCell cell = grid.GetCell(col, row);
    // A cell of unknown type is emptied as text, but its type is left as it was.
    const quint8 type = cell.CellType == output::sctUnknown ? quint8(output::sctString) : cell.CellType;
    cell.Value = ValueToVariant(QString(), type);
    // Without this mark a cleared zero no longer counts as a value, so the next store removes its
    // field unless it is one that is always stored.
    cell.ShowInvisibleValue = false;
    grid.SetCell(col, row, cell);
}

} // namespace returns_ui
