#pragma once

#include "returns_ui/editors/M06081Sheet.h"
#include "returns_ui/editors/PersonSheetDialog.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace output
{
class TMaskEdit;
class TTalvexDateEdit;
} // namespace output

// The 06081K person-sheet editor: pages 6 to 11 as one set per legal
// relationship, stepped and added with one pager above the tabs.
namespace returns_ui
{

class TM06081Dlg : public TPersonIdentityDialog
{
    Q_OBJECT
public:
    TM06081Dlg(QWidget* owner, TDokumentum& doc, TDokumentumok& docs, const QString& pdfFileName);

    TM06081Sheet& Sheet() const { return static_cast<TM06081Sheet&>(Engine()); }

    output::TTalvexDateEdit* Edit_A_Idoszak1;
    output::TTalvexDateEdit* Edit_A_Idoszak2;
    output::TMaskEdit* Edit_Kedv_Honap1;
    output::TMaskEdit* Edit_Kedv_Honap2;
    output::TMaskEdit* Edit_Kedv_Honap3;
    QCheckBox* cbHelyesbito;
    QCheckBox* cbNAdatSzKot;

    void Edit_M_NeveChange();

protected:
    void LoadHeader() override;
    void StoreHeader(TFieldSheet& sheet) override;
    void StoreDocument() override;
    void FocusHeader() override;
    void OpenSheet() override;
    QPoint FirstCell(int page) const override;
    int ActionGroup() const override { return 0; }
    QString AddQuestion() const override;
    QString CloseQuestion() const override;
};

} // namespace returns_ui
