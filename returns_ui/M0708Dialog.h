#pragma once

#include "returns_ui/editors/MSheetDialog.h"

// The 0708 person-sheet editor: one employee's 0708M sheet of the 2007
// monthly return, the header with the social security number and the
// private pension fund's tax types, pages 04 to 14 as grids, eleven of them
// with one grid per page instance.
namespace returns_ui
{

class TM0708Dlg : public TMSheetDialog
{
    Q_OBJECT
public:
    TM0708Dlg(QWidget* owner, TDokumentum& doc, TDokumentumok& docs, const QString& pdfFileName);

    output::TMaskEdit* Edit_M_TBAzon;
    QLineEdit* Edit_Adonemkod;
    QLineEdit* Edit_KorabbiHibasAdonemKod;

protected:
    void LoadExtra(const platform::TStringList& sheet) override;
    void StoreExtra(TFieldSheet& sheet) override;
};

} // namespace returns_ui
