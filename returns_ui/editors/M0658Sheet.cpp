/*
 * Keeps one 0658 person sheet in editor grids: six pages, of which DynamicPage alone belongs to a
 * copy group. The constructor sets rules, pages and group, and Open then builds the pages and
 * computes the totals, with no month list to compose. StoreAll writes cells and header into the
 * sheet, runs the converter's routines on it, and finishes with the document hook.
 */
#include "returns_ui/editors/M0658Sheet.h"

#include "returns/convert/SheetTools.h"
#include "returns/convert/k0658/Form_A0658.h"

namespace returns_ui
{

namespace
{

// Type and mask are independent entries, so a field can have either or both: 0F0092AA is a string
// with a four-digit mask, while 0D0053AA has a date mask and no type here.
TCellTables makeTables()
{
    TCellTables t;
    t.AddType(output::sctString, {"0B002A",   "0B003A",   "0B004A",   "0B0001AA", "0B0001BA", "0B0001CA", "0B0002AA",
                                  "0B0002BA", "0B0002CA", "0B0003AA", "0B0003BA", "0B0003CA", "0B0004AA", "0B0004BA",
                                  "0B0004CA", "0B0005AA", "0B0005BA", "0B0005CA", "0F0092AA", "0F0096AA"});
    t.AddMask(QStringLiteral("####/##/##"), {"0D0053AA", "0E0082AA"});
    t.AddMask(QStringLiteral("A"), {"0B001A", "0B002A", "0B003A", "0B004A", "0F0096AA"});
    t.AddMask(QStringLiteral("9"), {"0B0001CA", "0B0002CA", "0B0003CA", "0B0004CA", "0B0005CA"});
    t.AddMask(QStringLiteral("99"), {"0D0049AA", "0E0069AA", "0F0091BA", "0F0091CA", "0F0092BA", "0F0092CA", "0F0093AA",
                                     "0F0093BA", "0F0093CA", "0F0094BA", "0F0094CA", "0F0095BA", "0F0095CA"});
    t.AddMask(QStringLiteral("9999"), {"0F0092AA", "0F0095AA"});
    t.AddMask(QStringLiteral("99999"), {"0F0094AA"});
    return t;
}

TGridPageEngine::TRules rules0658()
{
    TGridPageEngine::TRules r;
    r.Kind = 3;
    // Points to the static inside Tables, which outlives every sheet.
    r.Tables = &TM0658Sheet::Tables();
    r.UseShowEmpty = false;
    r.SingleMaxInstance = true;
    r.InsertBound = 999;
    r.SubLineText = QStringLiteral("--->");
    r.TotalPages = {2, 3, 4, TM0658Sheet::DynamicPage};
    const TPersonSheetRoutines routines = TM0658Sheet::Routines();
    r.CleanUp = routines.CleanUp;
    r.SetPageHeaders = routines.SetPageHeaders;
    r.ComputeTotal = routines.ComputeTotal;
    return r;
}

} // namespace

const TCellTables& TM0658Sheet::Tables()
{
    static const TCellTables tables = makeTables();
    return tables;
}

int TM0658Sheet::ColumnsOfPage(int page)
{
    switch (page) {
    case 1:
    case 5: return 4;
    case 2: return 2;
    // Covers pages 3, 4 and 6.
    default: return 3;
    }
}

TM0658Sheet::TM0658Sheet(TDokumentum& doc, const TGridMaker& makeGrid) : TGridPageEngine(rules0658())
{
    SetDocument(&doc);
    // Grid page k is built from LC_0658_0k over the sheet letter B + k - 1.
    for (int page = 1; page <= 6; ++page)
        AddPage(page, QStringLiteral("0") + QChar('A' + page), QStringLiteral("LC_0658_%1").arg(page, 2, 10, QLatin1Char('0')),
                page == DynamicPage ? 0 : -1,
                makeGrid ? makeGrid(page, ColumnsOfPage(page))
                         : std::unique_ptr<TCellGrid>(std::make_unique<TMemoryGrid>(ColumnsOfPage(page))));
    // The first group added has index 0, as the dynamic page was told above. Its key begins with
    // 0F, the prefix the loop gives to page 5.
    AddGroup(QStringLiteral("04"), QStringLiteral("0FB006A"), {DynamicPage});
}

void TM0658Sheet::Open()
{
    BuildPages();
    Recalculate();
}

void TM0658Sheet::StoreAll(bool splitMonths)
{
    platform::TStringList& sheet = Sheet();
    {
        TFieldSheet work(sheet);
        StoreCells(work);
        if (OnStoreHeader) OnStoreHeader(work);
        work.Store(sheet);
    }
    // Runs on the sheet after the cells are written back, clean-up first and page headers second;
    // a routine left empty is skipped.
    runSheetStep(m_finishMemo, sheet, [this](platform::TStringList& s) {
        if (m_rules.CleanUp) m_rules.CleanUp(s);
        if (m_rules.SetPageHeaders) m_rules.SetPageHeaders(s);
    });
    // There are no months to split on this sheet: the flag makes it sort the lines and then record
    // the number of relationships, "2" for two copies.
    if (splitMonths) {
        returns::SortSheet(sheet);
        sheet.SetValues(QStringLiteral("@11VISSZA"), QString::number(RelCount()));
    }
    // Called last, so the hook sees the finished sheet.
    if (OnStoreDocument) OnStoreDocument();
}

TPersonSheetRoutines TM0658Sheet::Routines()
{
    TPersonSheetRoutines r;
    r.CleanUp = [](platform::TStringList& s) { returns::Form_A0658::CleanUpPersonSheet(s); };
    r.SetPageHeaders = [](platform::TStringList& s) { returns::Form_A0658::SetPageHeaders(s); };
    // Takes its figures through the value callback, so the total follows whatever source the
    // caller reads from.
    r.ComputeTotal = [](const std::function<QString(const QString&)>& value, const QString& code) -> qint64 {
        return returns::Form_A0658::ComputeTotalFieldOf(value, code);
    };
    return r;
}

} // namespace returns_ui
