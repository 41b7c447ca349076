#pragma once

#include "returns_ui/editors/GridPageEngine.h"

// The 06081K person sheet in the editor's grids: pages 3 to 5 once, pages 6
// to 11 as one set per legal relationship, the month list of row 138.
namespace returns_ui
{

// The converter's person-sheet routines the editor calls; a routine left
// empty is skipped.
struct TPersonSheetRoutines
{
    std::function<void(platform::TStringList&)> CleanUp;
    std::function<void(platform::TStringList&)> SetPageHeaders;
    std::function<qint64(const std::function<QString(const QString&)>& value, const QString& code)> ComputeTotal;
};

class TM06081Sheet : public TGridPageEngine
{
public:
    using TGridMaker = std::function<std::unique_ptr<TCellGrid>(int page, int cols)>;
    explicit TM06081Sheet(TDokumentum& doc, const TGridMaker& makeGrid = TGridMaker());

    static const TCellTables& Tables();
    static const QStringList& MonthCodes();
    static int ColumnsOfPage(int page);
    static TPersonSheetRoutines Routines();

    void Open();
    void StoreAll(bool splitMonths) override;
    void StoreField(TFieldSheet& sheet, const QString& code, const QString& text, bool stored) const override;
    int RelCount() const { return Group(0).Count(); }
};

} // namespace returns_ui
