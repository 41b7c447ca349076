/*
 * Builds on TPersonSheetDialog, which the protected overrides supply with this sheet's own header
 * handling: loading, storing, focus and opening. The taxpayer's data sits in public edit pointers,
 * so code outside the class can reach the edits directly. The data itself is held by the engine
 * that Sheet() hands out.
 */
#pragma once

#include "returns_ui/editors/M0658Sheet.h"
#include "returns_ui/editors/PersonSheetDialog.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace output
{
class TMaskEdit;
class TTalvexDateEdit;
} // namespace output

// The sole trader's 0658 sheet editor: the taxpayer's header with the seat
// address, five grid pages and the relationship page "<0658-04>".
namespace returns_ui
{

class TM0658Dlg : public TPersonSheetDialog
{
    Q_OBJECT
public:
    TM0658Dlg(QWidget* owner, TDokumentum& doc);

    // The cast is unchecked: the engine handed to the base class must really be a TM0658Sheet, or
    // every use of the result is undefined behaviour. Replacing the engine type means changing
    // this line too.
    TM0658Sheet& Sheet() const { return static_cast<TM0658Sheet&>(Engine()); }

    output::TMaskEdit* Edit_Adojel;
    QLineEdit* Edit_Allampolgar;
    output::TMaskEdit* Edit_Adoszam;
    QLineEdit* Edit_CsaladiGazdasag;
    QLineEdit* Edit_RegSzam;
    QLineEdit* Edit_Cegnev;
    QLineEdit* Edit_IRSZ;
    QLineEdit* Edit_Helyseg;
    QLineEdit* Edit_Kozterulet;
    QLineEdit* Edit_KozteruletJelleg;
    QLineEdit* Edit_Hazszam;
    QLineEdit* Edit_Epulet;
    QLineEdit* Edit_Lepcsohaz;
    QLineEdit* Edit_Emelet;
    QLineEdit* Edit_Ajto;
    QLineEdit* Edit_UgyintezoNeve;
    output::TMaskEdit* Edit_UgyintezoTelefon;
    output::TTalvexDateEdit* Edit_Idoszak_Tol;
    output::TTalvexDateEdit* Edit_Idoszak_Ig;
    QCheckBox* EditCheck_Helyesbites;
    QComboBox* EditCombo_BevOk;
    QCheckBox* EditCheck_Onellenorzes;

    void Edit_M_NeveChange();

protected:
    void LoadHeader() override;
    void StoreHeader(TFieldSheet& sheet) override;
    void StoreDocument() override;
    void FocusHeader() override;
    void OpenSheet() override;
    int ActionGroup() const override { return 0; }
    QString AddQuestion() const override;
};

} // namespace returns_ui
