/*
 * Ties the cells of a set of grids to the code and value lines of a return's main sheet. AddPage
 * has to register the pages first; BuildPages then lays each grid out from its template and loads
 * the values. From there edits live in the grids until StoreAll writes them to the sheet, the
 * persons and the period fields, and RefreshComputedCells reads the sheet back into the computed
 * cells. The rules object decides what differs between returns, through codes, flags and
 * callbacks, most of which may be left unset. TakeBackup and RestoreBackup bracket an editing
 * session so that the documents can be put back.
 */
#include "returns_ui/editors/ASheetEngine.h"

#include "returns/SheetTemplates.h"
#include "returns_ui/editors/HeaderFields.h"

namespace returns_ui
{

using platform::Variant;

TASheetEngine::TASheetEngine(returns::TDokumentumok& docs, TRules rules) : m_docs(docs), m_rules(std::move(rules))
{
    // Sheet() dereferences the first sheet without a check, so one has to exist from here on.
    if (!m_docs.Main()->Items(0)) m_docs.Main()->Add(platform::TStringList());
}

TASheetEngine::~TASheetEngine() = default;

platform::TStringList& TASheetEngine::Sheet() const
{
    return *m_docs.Main()->Items(0);
}

void TASheetEngine::AddPage(int page, const QString& templateName, int firstLine, bool correction,
                            std::unique_ptr<TCellGrid> grid)
{
    grid->Tag = page;
    // The page keeps a raw pointer, taken before the move on the next line; m_grids owns the grid,
    // whose address does not change when the owning pointer moves.
    m_pages.push_back({page, templateName, firstLine, correction, grid.get()});
    m_grids.push_back(std::move(grid));
}

TCellGrid* TASheetEngine::Grid(int page) const
{
    for (const TPage& p : m_pages)
        if (p.Page == page) return p.Grid;
    return nullptr;
}

void TASheetEngine::BuildPages()
{
    const TFieldSheet lookup(Sheet());
    platform::TStringList pieces;
    std::vector<TSheetCell> cells;
    for (const TPage& p : m_pages) {
        const platform::TStringList* tmpl = returns::SheetTemplate(m_rules.Kind, p.Template);
        if (!tmpl) continue;
        TCellGrid& grid = *p.Grid;
        const int cols = grid.ColCount();
        grid.SetRowCount(std::max(tmpl->Count() - p.FirstLine, 0));
        const TSheetCell def = grid.DefaultCell();
        TRowRules rules;
        rules.ReadOnlyKColumn = m_rules.ReadOnlyKColumn;
        // pieces is captured by reference: Bind has to run while it still holds the template row
        // being laid out, as its first piece goes to ComputedCell.
        rules.Bind = [this, &p, &lookup, &pieces](TSheetCell& cell, const QString& code, bool readOnly) {
            const bool computed = readOnly || (m_rules.ComputedCell && m_rules.ComputedCell(pieces.Strings(0), code));
            BindCell(cell, computed, code, p.Page);
            const int at = lookup.Find(code);
            const QString value = at < 0 ? QString() : lookup.Value(at);
            if (cell.CellType == output::sctString)
                cell.Value = Variant(value);
            else
                cell.Value = Variant(returns::ValueToInt(value));
            // A zero normally counts as no value and loses its line at the next store. On the
            // pages and the code chosen here, a line already present in the sheet sets the flag
            // that keeps it, even at zero; the always stored code gets the flag with no line at
            // all.
            const bool keepsZero = p.Page == m_rules.ShowEmptyPage || (m_rules.ShowEmptyCorrection && p.Correction) ||
                                   (!m_rules.ShowEmptyCode.isEmpty() &&
                                    code.compare(m_rules.ShowEmptyCode, Qt::CaseInsensitive) == 0);
            cell.ShowInvisibleValue = (keepsZero && at >= 0) || alwaysStored(code);
        };
        for (int k = p.FirstLine; k < tmpl->Count(); ++k) {
            returns::SplitText(QLatin1Char('\t'), tmpl->Strings(k), &pieces);
            TemplateRowCells(pieces, def, cols, rules, cells);
            for (int c = 0; c < cols; ++c)
                grid.SetCell(c, k - p.FirstLine, cells[size_t(c)]);
        }
    }
    if (m_rules.AfterBuild) m_rules.AfterBuild(*this);
}

bool TASheetEngine::alwaysStored(const QString& code) const
{
    return !m_rules.AlwaysStoredCode.isEmpty() && code.compare(m_rules.AlwaysStoredCode, Qt::CaseInsensitive) == 0;
}

void TASheetEngine::BindCell(TSheetCell& cell, bool readOnly, const QString& code, int) const
{
    cell.FieldCode = code;
    if (m_rules.TextCell && m_rules.TextCell(code)) {
        // Text keeps the labels' alignment.
        cell.CellType = output::sctString;
    } else {
        cell.CellType = output::sctInteger;
        cell.Alignment = library::taRightJustify;
    }
    cell.EditMask.clear();
    cell.Selectable = true;
    cell.Editable = !readOnly;
    if (readOnly) {
        cell.Tag = TotalCellMarker;
        cell.Color = TotalCellColor;
    } else
        cell.Color = BoundCellColor;
}

// Decides between writing and removing a line: the flag or the always stored code wins over the
// value, otherwise empty text and zero count as nothing. A number whose conversion throws counts
// as nothing too.
bool TASheetEngine::HasStoreValue(const TSheetCell& cell) const
{
    if (cell.ShowInvisibleValue || alwaysStored(cell.FieldCode)) return true;
    if (cell.CellType == output::sctString) return !cell.Value.IsClear() && !cell.Value.ToString().isEmpty();
    try {
        return !cell.Value.IsClear() && cell.Value.ToDouble() != 0;
    } catch (...) {
        return false;
    }
}

void TASheetEngine::StoreCell(TFieldSheet& sheet, const TCellGrid& grid, int col, int row) const
{
    const TSheetCell cell = grid.GetCell(col, row);
    if (cell.FieldCode.isEmpty()) return;
    // An unflagged 0 removes the line, while a flagged 0 is written as "0".
    if (HasStoreValue(cell))
        sheet.Set(cell.FieldCode, cell.CellType == output::sctString
                                      ? cell.Value.ToString()
                                      : QString::number(returns::ValueToInt64(cell.Value.ToString())));
    else
        sheet.Remove(cell.FieldCode);
}

void TASheetEngine::StoreAll(bool preFilter)
{
    platform::TStringList& main = Sheet();
    if (preFilter && m_rules.FilterSheet) m_rules.FilterSheet(main, m_docs.IsCorrection());
    {
        // Changes gather in the working copy and reach the sheet in one Store. The block ends
        // before AfterStore, which may change the sheet underneath it.
        TFieldSheet work(main);
        for (const TPage& p : m_pages) {
            // A correction stores only its correction pages and an ordinary return only the
            // others, so cells of the other kind never touch the sheet.
            if (p.Correction != m_docs.IsCorrection()) continue;
            for (int r = 0; r < p.Grid->RowCount(); ++r)
                for (int c = 0; c < p.Grid->ColCount(); ++c)
                    StoreCell(work, *p.Grid, c, r);
        }
        // The header comes after the cells, so its value stands if both set the same code.
        if (OnStoreHeader) OnStoreHeader(work);
        work.Store(main);
    }
    if (m_rules.AfterStore) m_rules.AfterStore(main);
    // Read only after AfterStore, so that the period and the person copies include what it
    // changed.
    const TFieldSheet a(main);
    const platform::TDateTime from = YMDTextToDate(a.ValueOf(m_rules.PeriodFromCode));
    const platform::TDateTime to = YMDTextToDate(a.ValueOf(m_rules.PeriodToCode));
    for (int i = 0; i < m_docs.Count(); ++i) {
        returns::TDokumentum* person = m_docs.Items(i);
        if (!person->Items(0)) person->Add(platform::TStringList());
        for (const auto& [personCode, mainCode] : m_rules.PersonCopies)
            person->Items(0)->SetValues(personCode, a.ValueOf(mainCode));
        person->SetPeriodFrom(from);
        person->SetPeriodTo(to);
    }
    QString name, taxNumber;
    if (OnHeaderIdentity) {
        OnHeaderIdentity(name, taxNumber);
        m_docs.Main()->SetName(name);
        m_docs.Main()->SetTaxId(taxNumber);
        m_docs.SetCompanyName(name);
        m_docs.SetTaxNumber(taxNumber);
    }
    m_docs.Main()->SetPeriodFrom(from);
    m_docs.Main()->SetPeriodTo(to);
    m_docs.SetPeriodFrom(from);
    m_docs.SetPeriodTo(to);
    // Runs whatever preFilter says, and after the copies above have taken their values from the
    // sheet.
    if (m_rules.FilterSheet) m_rules.FilterSheet(main, m_docs.IsCorrection());
}

void TASheetEngine::RefreshComputedCells(bool noStore, int page, bool preFilter)
{
    if (!noStore) StoreAll(preFilter);
    const TFieldSheet a(Sheet());
    for (const TPage& p : m_pages) {
        // Page 0 means every page. Correction pages also need both the rule and a correction
        // return.
        if ((p.Correction && !(m_rules.RefreshCorrection && m_docs.IsCorrection())) || (page != 0 && p.Page != page))
            continue;
        for (int r = 0; r < p.Grid->RowCount(); ++r)
            for (int c = 0; c < p.Grid->ColCount(); ++c) {
                TSheetCell cell = p.Grid->GetCell(c, r);
                if (cell.FieldCode.isEmpty() || !m_rules.Refreshed || !m_rules.Refreshed(p.Page, cell)) continue;
                // Results go into the grid only, so a formula later in this pass still sees the
                // sheet's stored value, not the one just computed.
                cell.Value = Variant(m_rules.Formula ? m_rules.Formula(a, cell.FieldCode)
                                                     : qint64(returns::ValueToInt(a.ValueOf(cell.FieldCode))));
                p.Grid->SetCell(c, r, cell);
            }
    }
    if (m_rules.AfterRefresh) m_rules.AfterRefresh(*this);
}

void TASheetEngine::FullRecalculation()
{
    if (m_rules.FullRecalculation) m_rules.FullRecalculation(m_docs);
    // Passes noStore because storing now would overwrite the recalculated sheet with the grids'
    // old values. Edits not stored before this call are not seen by the callback.
    RefreshComputedCells(true);
}

void TASheetEngine::DeleteCell(TCellGrid& grid, int col, int row)
{
    TSheetCell cell = grid.GetCell(col, row);
    // Without this, the cleared cell would still be stored as a zero or empty line.
    cell.ShowInvisibleValue = false;
    cell.Value = cell.CellType == output::sctInteger ? Variant(0) : Variant(QString());
    if (m_rules.DeleteWritesDocument && !cell.FieldCode.isEmpty()) Sheet().SetValues(cell.FieldCode, QString());
    grid.SetCell(col, row, cell);
}

// Works from the grids, so values not yet stored count. With 500 in some cell and a surcharge of 0
// the answer is true; with a surcharge of 25 it is false.
bool TASheetEngine::SurchargeMissing() const
{
    if (!m_docs.IsCorrection() || m_rules.SurchargeCode.isEmpty()) return false;
    bool data = false;
    int surcharge = 0;
    for (const TPage& p : m_pages) {
        if (!p.Correction || (m_rules.SurchargePage != 0 && p.Page != m_rules.SurchargePage)) continue;
        const TCellGrid* grid = p.Grid;
        // Row 0 and column 0 are left out of the check.
        for (int r = 1; r < grid->RowCount(); ++r)
            for (int c = 1; c < grid->ColCount(); ++c) {
                const TSheetCell cell = grid->GetCell(c, r);
                if (cell.FieldCode.isEmpty()) continue;
                const QString text = cell.Value.IsClear() ? QString() : cell.Value.ToString();
                // With the rule set, a zero that is kept on purpose counts as data as well.
                data = data || output::TSpreadSheet::TextToInt(text) != 0 ||
                       (m_rules.ShowEmptyCountsAsData && cell.ShowInvisibleValue);
                if (cell.FieldCode.compare(m_rules.SurchargeCode, Qt::CaseInsensitive) == 0)
                    surcharge = returns::ValueToInt(text);
            }
    }
    return data && surcharge == 0;
}

void TASheetEngine::TakeBackup()
{
    const returns::TDokumentum& main = *m_docs.Main();
    m_mainText = Sheet().Text();
    m_mainName = main.Name();
    m_mainTaxId = main.TaxId();
    m_mainFrom = main.PeriodFrom();
    m_mainTo = main.PeriodTo();
    m_companyName = m_docs.CompanyName();
    m_taxNumber = m_docs.TaxNumber();
    m_docsFrom = m_docs.PeriodFrom();
    m_docsTo = m_docs.PeriodTo();
    m_persons.clear();
    for (int i = 0; i < m_docs.Count(); ++i) {
        const returns::TDokumentum* person = m_docs.Items(i);
        TPersonBackup b;
        for (const auto& [personCode, mainCode] : m_rules.PersonCopies) {
            (void)mainCode;
            // A missing sheet or line is saved as empty text, which keeps the values in step with
            // PersonCopies.
            const int at = person->Items(0) ? person->Items(0)->IndexOfName(personCode) : -1;
            b.values.push_back(at < 0 ? QString() : person->Items(0)->ValueFromIndex(at));
        }
        b.from = person->PeriodFrom();
        b.to = person->PeriodTo();
        m_persons.push_back(std::move(b));
    }
}

// Puts back the documents only; the grids keep what they show.
void TASheetEngine::RestoreBackup()
{
    returns::TDokumentum& main = *m_docs.Main();
    Sheet().SetText(m_mainText);
    main.SetName(m_mainName);
    main.SetTaxId(m_mainTaxId);
    main.SetPeriodFrom(m_mainFrom);
    main.SetPeriodTo(m_mainTo);
    m_docs.SetCompanyName(m_companyName);
    m_docs.SetTaxNumber(m_taxNumber);
    m_docs.SetPeriodFrom(m_docsFrom);
    m_docs.SetPeriodTo(m_docsTo);
    // Persons are matched by position, so their order must not change between backup and restore.
    // Those added at the end since then are left alone.
    for (int i = 0; i < m_docs.Count() && i < int(m_persons.size()); ++i) {
        returns::TDokumentum* person = m_docs.Items(i);
        const TPersonBackup& b = m_persons[size_t(i)];
        for (size_t k = 0; k < m_rules.PersonCopies.size(); ++k)
            person->Items(0)->SetValues(m_rules.PersonCopies[k].first, b.values[k]);
        person->SetPeriodFrom(b.from);
        person->SetPeriodTo(b.to);
    }
}

} // namespace returns_ui
