#pragma once

#include "returns_ui/editors/GridPageEngine.h"

// The 0608 person sheet in the editor's grids: pages 3 to 5 once, pages 6 to
// 11 with one copy per legal relationship each, the month list of row 137.
namespace returns_ui
{

class TM0608Sheet : public TGridPageEngine
{
public:
    using TGridMaker = std::function<std::unique_ptr<TCellGrid>(int page, int cols)>;
    // Grids of the pages from makeGrid (plain cell arrays when none).
    explicit TM0608Sheet(TDokumentum& doc, const TGridMaker& makeGrid = TGridMaker());

    static const TCellTables& Tables();
    // The twelve month fields of row 137, January first.
    static const QStringList& MonthCodes();
    // The columns of each page's grid, label column included.
    static int ColumnsOfPage(int page);
    // The copy group of a dynamic page (6 to 11).
    static int GroupOf(int page) { return page - 6; }

    // The opening after the header is loaded: month list, pages, totals.
    void Open();
    void StoreAll(bool splitMonths) override;
};

} // namespace returns_ui
