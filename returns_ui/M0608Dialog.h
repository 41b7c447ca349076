#pragma once

#include "returns_ui/editors/M0608Sheet.h"
#include "returns_ui/editors/PersonSheetDialog.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace output
{
class TMaskEdit;
class TTalvexDateEdit;
} // namespace output

// The 0608 person-sheet editor: one employee's "M" sheet, the header as edit
// boxes and pages 3 to 11 as grids, pages 6 to 11 with one copy per legal
// relationship.
namespace returns_ui
{

class TM0608Dlg : public TPersonIdentityDialog
{
    Q_OBJECT
public:
    TM0608Dlg(QWidget* owner, TDokumentum& doc, TDokumentumok& docs, const QString& pdfFileName);

    TM0608Sheet& Sheet() const { return static_cast<TM0608Sheet&>(Engine()); }

    output::TTalvexDateEdit* Edit_Idoszak_Tol;
    output::TTalvexDateEdit* Edit_Idoszak_Ig;
    QCheckBox* EditCheck_Helyesbites;
    QCheckBox* EditCheck_BevNemTerhelte;

    void Edit_M_NeveChange();

protected:
    void LoadHeader() override;
    void StoreHeader(TFieldSheet& sheet) override;
    void StoreDocument() override;
    void FocusHeader() override;
    void OpenSheet() override;
    QPoint FirstCell(int page) const override;
    bool DeleteClearsCell() const override { return true; }
};

} // namespace returns_ui
