#pragma once

// The window every person-sheet editor shares: a header tab, one tab per
// sheet page showing the page's grid (the shown copy on dynamic pages),
// pagers that step, add and delete copies, the buttons and function keys,
// the keys of the grids and the close question. The member dialogs add
// their header controls and their engine.

#include "returns_ui/editors/GridPageEngine.h"
#include "returns_ui/editors/SheetEditorDialog.h"

#include <QDialog>

#include <functional>
#include <map>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QToolButton;
class QVBoxLayout;

namespace output
{
class TMaskEdit;
}

namespace returns_ui
{

using returns::TDokumentumok;
class THeaderLayout;

// The old up-down pair of arrow buttons: its position moves between Min and
// Max, and OnChangingEx may refuse a move.
class TUpDown : public QWidget
{
    Q_OBJECT
public:
    explicit TUpDown(QWidget* parent = nullptr);
    int Position() const { return m_position; }
    void SetPosition(int value);
    int Min = 1;
    int Max = 99;
    std::function<bool(TUpDown* sender, int newPosition)> OnChangingEx;
    QToolButton* DownButton;
    QToolButton* UpButton;
    // One step (delta -1 or +1) as a click does.
    void Step(int delta);

private:
    int m_position = 1;
};

class TPersonSheetDialog : public TSheetEditorDialog
{
    Q_OBJECT
public:
    ~TPersonSheetDialog() override;

    QTabWidget* MPages;
    QWidget* ButtonPlate;
    QPushButton* BTN_Exit;
    QPushButton* BitBtn6;
    QPushButton* Button1;
    QPushButton* BTN_Store;
    QAction* AC_NextPage;
    QAction* AC_NextControl;
    QAction* AC_Exit;
    QAction* AC_Store;
    QAction* AC_AddDynamicPage;
    QAction* AC_DelDynamicPage = nullptr;
    QAction* AC_Print;
    QAction* AC_MezokodKereses;

    // A pager: its up-down, label and buttons.
    struct TPager
    {
        QWidget* Plate = nullptr;
        TUpDown* Changer = nullptr;
        QLabel* Label = nullptr;
        QPushButton* Add = nullptr;
        QPushButton* Del = nullptr;
    };

    TGridPageEngine& Engine() const { return *m_engine; }
    // The grid shown for a page (the current copy on a dynamic page).
    output::TSpreadSheet* ShownSheet(int page) const;
    // The page of the current tab; 0 on the header.
    int CurrentPage() const;
    const TPager* Pager(int group) const;

    void MPagesChange();
    void AC_NextPageExecute();
    void AC_NextControlExecute();
    void AC_ExitExecute();
    void AC_StoreExecute();
    void AC_AddDynamicPageExecute();
    void AC_DelDynamicPageExecute();
    void AC_PrintExecute();
    void AC_MezokodKeresesExecute();
    // The up-down of a group moves to position: allowed within the copies.
    bool DynamicPager(int group, int position);
    void RefreshPagerLabels();

protected:
    TPersonSheetDialog(QWidget* parent, quint8 kind, TDokumentum& doc, TDokumentumok* docs,
                       const QString& pdfFileName);

    // A tab with a grid for a page; pager adds the page's own pager on top.
    output::TSpreadSheet* AddGridPage(int page, const QString& tabName, const QString& caption,
                                      const QString& gridName, const std::vector<int>& colWidths);
    QVBoxLayout* TabLayout(int page) const;
    // A pager for a group inside parent; withDelete adds the delete button.
    TPager& AddPager(int group, QWidget* parent, const QString& suffix, bool withDelete);
    // The engine takes over the page grids: its grid maker hands them out.
    std::function<std::unique_ptr<TCellGrid>(int page, int cols)> GridMaker();
    // Hooks the engine to the window and runs the opening.
    void AttachEngine(std::unique_ptr<TGridPageEngine> engine);
    // Every edit, combo and check box of the header gets the editor's keys.
    void WatchKeys(QWidget* control);

    // The member's parts.
    virtual void LoadHeader() = 0;
    virtual void StoreHeader(TFieldSheet& sheet) = 0;
    virtual void StoreDocument() = 0;
    virtual void FocusHeader() = 0;
    virtual void OpenSheet() = 0;
    // The first cell a page's grid shows selected.
    virtual QPoint FirstCell(int page) const;
    // The group the pager actions work on from the current tab, -1 for none.
    virtual int ActionGroup() const;
    virtual QString AddQuestion() const;
    void RestoreDocuments() override;
    // The Delete key clears a cell (0608 only).
    virtual bool DeleteClearsCell() const { return false; }
    // A cleared cell's totals follow at once.
    virtual bool DeleteRecalculates() const { return false; }
    // The name of a page's grid for a later page instance.
    virtual QString CopyGridName(const QString& ownName, int page, int instance) const;
    // Frees the engine and the grids it added, for a new engine on another
    // document (the page grids stay).
    void DropEngine();

    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    quint8 m_kind;
    TDokumentum& m_doc;
    TDokumentumok* m_docs;
    QString m_pdfFileName;
    QWidget* m_pagerHost = nullptr; // pagers above the tabs

private:
    void recalculate();
    void scheduleRecalculate();
    output::TSpreadSheet* gridOf(QObject* widget) const;

    std::unique_ptr<TGridPageEngine> m_engine;
    std::map<int, output::TSpreadSheet*> m_ownSheets;
    std::map<int, QStackedWidget*> m_stacks;
    std::map<int, QVBoxLayout*> m_tabLayouts;
    std::map<int, int> m_tabOfPage;
    std::map<int, TPager> m_pagers;
    std::map<QWidget*, TSpreadSheetGrid*> m_gridOfSheet;
    bool m_recalcPending = false;
    bool m_shown = false;
};

// The person-sheet editors whose header names the employer and the person
// with the same controls, each form with its own field codes.
class TPersonIdentityDialog : public TPersonSheetDialog
{
    Q_OBJECT
public:
    output::TMaskEdit* Edit_CegAdoszam;
    output::TMaskEdit* Edit_CegAdojel = nullptr;
    QLineEdit* Edit_Cegnev;
    output::TMaskEdit* Edit_M_Adojel;
    QComboBox* EditCombo_M_Neme;
    QLineEdit* Edit_M_Allampolgar;
    output::TMaskEdit* Edit_M_Adoszam;
    QLineEdit* Edit_M_Ostermeloi;
    QLineEdit* Edit_M_CsaladiGazdasag;
    QLineEdit* Edit_M_RegSzam;
    QLineEdit* Edit_M_Neve;
    QLineEdit* Edit_Megjegyzes;

protected:
    using TPersonSheetDialog::TPersonSheetDialog;
    // The codes of the controls in this order: company tax number, company
    // tax identifier (empty: no such control), company name, then the
    // person's identifier, sex, citizenship, tax number, producer's card,
    // family farm, registration and name.
    void BuildIdentity(THeaderLayout& h, const QStringList& codes);
    void LoadIdentity();
    void StoreIdentity(TFieldSheet& sheet) const;
    // The remark edit under the grid of a page.
    void AddRemark(int page, const QString& label);

private:
    QStringList m_identityCodes;
};

} // namespace returns_ui
