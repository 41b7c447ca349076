#pragma once

#include "returns_ui/editors/M06081Sheet.h"

// The sole trader's 0658 sheet in the editor's grids: six pages, the fifth
// (the tab "<0658-04>") with one copy per legal relationship.
namespace returns_ui
{

class TM0658Sheet : public TGridPageEngine
{
public:
    using TGridMaker = std::function<std::unique_ptr<TCellGrid>(int page, int cols)>;
    explicit TM0658Sheet(TDokumentum& doc, const TGridMaker& makeGrid = TGridMaker());

    // The grid pages in tab order: 1 "<0658-01>" .. 6 "<0658-05>"; page 5 is
    // the dynamic "<0658-04>".
    static constexpr int DynamicPage = 5;
    static const TCellTables& Tables();
    static int ColumnsOfPage(int page);
    static TPersonSheetRoutines Routines();

    void Open();
    void StoreAll(bool splitMonths) override;
    int RelCount() const { return Group(0).Count(); }
};

} // namespace returns_ui
