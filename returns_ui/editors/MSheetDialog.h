#pragma once

#include "returns_ui/editors/MSheetFamily.h"
#include "returns_ui/editors/PersonSheetDialog.h"

class QCheckBox;
class QLineEdit;
class QToolButton;

namespace output
{
class TTalvexDateEdit;
}

// The window of the 06082, 06084 and 0708 person-sheet editors: the
// person's header data on the first tab, one tab per sheet page with the
// pagers of the dynamic pages, and (06082, 06084) the developer's stepping
// from person to person in the same window.
namespace returns_ui
{

class TMSheetDialog : public TPersonIdentityDialog
{
    Q_OBJECT
public:
    TMSheet& Sheet() const { return static_cast<TMSheet&>(Engine()); }
    // The person whose sheet the window shows now.
    TDokumentum& Person() const { return Engine().Doc(); }
    const TMSheetSpec& Spec() const { return m_spec; }
    // The pager group of a dynamic page.
    int GroupOf(int tag) const { return Sheet().GroupOf(tag); }

    QLineEdit* Edit_M_SzuletesiNev;
    QLineEdit* Edit_M_AnyjaNeve;
    QLineEdit* Edit_M_SzulHely;
    output::TTalvexDateEdit* Edit_M_SzulIdo;
    output::TTalvexDateEdit* Edit_Idoszak_Tol;
    output::TTalvexDateEdit* Edit_Idoszak_Ig;
    QCheckBox* EditCheck_Helyesbites;
    QCheckBox* EditCheck_BevNemTerhelte;
    QToolButton* PreviousButton = nullptr;
    QToolButton* NextButton = nullptr;
    QAction* AC_TitokDeveloperMode = nullptr;

    void Edit_M_NeveChange();
    void AC_TitokDeveloperModeExecute();
    void PreviousButtonClick();
    void NextButtonClick();

protected:
    // The header codes that differ between the members.
    struct THeaderCodes
    {
        QString PeriodFrom, PeriodTo, Correction, NoDuty;
        QString CorrectionMark; // the value of a ticked correction box
        int Year = 2006;        // the date edits' helper year
    };
    TMSheetDialog(QWidget* owner, const TMSheetSpec& spec, const THeaderCodes& codes, TDokumentum& doc,
                  TDokumentumok& docs, const QString& pdfFileName);

    // The header up to the date of birth, then the member's own controls
    // (extra), then the period and the two check boxes.
    void BuildHeader(const std::function<void(THeaderLayout&)>& extra = {});
    // The sheet pages with their pagers; then the opening.
    void BuildPagesAndOpen();

    void LoadHeader() override;
    void StoreHeader(TFieldSheet& sheet) override;
    void StoreDocument() override;
    void FocusHeader() override;
    void OpenSheet() override;
    QPoint FirstCell(int page) const override;
    bool DeleteClearsCell() const override { return true; }
    bool DeleteRecalculates() const override { return true; }
    QString CopyGridName(const QString& ownName, int page, int instance) const override;
    void showEvent(QShowEvent* event) override;

    // The member's own header fields.
    virtual void LoadExtra(const platform::TStringList&) {}
    virtual void StoreExtra(TFieldSheet&) {}
    // The stored person also takes the name typed.
    bool m_storesName = false;

private:
    void switchPerson(int delta);

    const TMSheetSpec& m_spec;
    THeaderCodes m_codes;
};

} // namespace returns_ui
