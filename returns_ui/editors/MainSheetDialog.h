#pragma once

// The window the main-sheet editors share: the taxpayer's header, one tab
// per grid page, the refresh of the computed cells after the navigation
// keys, the full recalculation, the self-revision surcharge check, the
// current-cell panel and the row components listing.

#include "returns_ui/editors/ASheetEngine.h"
#include "returns_ui/editors/SheetEditorDialog.h"

#include <QDialog>

#include <map>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace output
{
class TMaskEdit;
class TSpreadSheet;
class TTalvexDateEdit;
} // namespace output

namespace returns_ui
{

class THeaderLayout;
struct TComponentsListing;

// The progress window while a scope runs; closed on every way out.
struct TEditorProgress
{
    TEditorProgress(const QString& text, const QString& caption);
    ~TEditorProgress();
    TEditorProgress(const TEditorProgress&) = delete;
    TEditorProgress& operator=(const TEditorProgress&) = delete;
};

// Where the header's boxes and choices are stored; by default as in the
// 0608 and 06082 main sheets.
struct THeaderCodes
{
    // The "javító bevallás" box ("X" or a blank); none when empty.
    QString Correction;
    // The "helyesbítés" box and its ticked mark.
    QString Revision = QStringLiteral("0A0001C030A");
    QString RevisionMark = QStringLiteral("H");
    QString Type = QStringLiteral("0A0001C031A");
    QString SelfRevision = QStringLiteral("0A0001C032A");
    QString Procedure = QStringLiteral("0A0001C033A");
    // The self-revision due date and repeat box sit on the header, shown in
    // a correction, and a normal return stores no due date (else they sit
    // on the first self-revision page).
    bool DueDateOnHeader = false;
};

// Where the members differ beyond their pages and rules.
struct TMainSheetStyle
{
    // The header's group letter ("0A0001C001A" ...).
    QChar HeaderGroup = QLatin1Char('C');
    // The second combo's label and items; the default ones when empty.
    QString TypeLabel;
    QStringList TypeItems;
    // The last combo's items; the default ones when empty.
    QStringList KindItems;
    // The balance-sheet date shows the first four characters of this
    // line and is never stored (empty: the member's own rule).
    QString TurnDateLine;
    // The self-revision due date and repeat flag are stored only while
    // the self-revision box is ticked.
    bool DueDateNeedsSelfRevision = false;
    // A due date before the period's end (else its start) cannot be set.
    bool DueDateBoundByPeriodEnd = false;
    // The leave without storing puts back the lines before the opening
    // store (else the normalised ones after it).
    bool BackupBeforeOpening = false;
    // The cell panel shows this note until a right click switches it to
    // the current cell (empty: the panel is hidden until a right click).
    bool PanelNote = false;
    QString RoundingNote;
    // Only Enter, Up and Down recalculate, and only the key's page.
    bool VerticalKeysRecalculatePage = false;
    // F11 is offered on every page of an ordinary return (else on the
    // listing's pages only).
    bool ListingOnEveryPage = false;
    // Shown on F11 for the current row when the current cell has no code
    // (empty: every row is listed).
    QString NoRowMessage;
};

class TMainSheetDialog : public TSheetEditorDialog
{
    Q_OBJECT
public:
    ~TMainSheetDialog() override;

    QTabWidget* MPages;
    QLabel* CellaPanel;
    QPushButton* BTN_Exit;
    QPushButton* BitBtn4;
    QPushButton* BitBtn1;
    QPushButton* BitBtn6;
    QPushButton* BitBtn2;
    QPushButton* BitBtn3;
    QAction* AC_NextPage;
    QAction* AC_NextControl;
    QAction* AC_Exit;
    QAction* AC_Store;
    QAction* AC_Enter;
    QAction* AC_Print;
    QAction* MezokodAction;
    QAction* TeljesUjraszamolasAction;
    QAction* OsszetevokAction;
    QAction* OsszetevokTitokAction;

    output::TMaskEdit* Edit_Vonalkod;
    output::TMaskEdit* Edit_CegAdoszam;
    output::TMaskEdit* Edit_Jogelod_Adoszam;
    output::TMaskEdit* Edit_CegAdojel;
    QLineEdit* Edit_CsaladiGazdasag;
    QLineEdit* Edit_RegSzam;
    QLineEdit* Edit_Cegnev;
    output::TMaskEdit* Edit_ForduloNap = nullptr;
    std::vector<QLineEdit*> SeatAddress;
    std::vector<QLineEdit*> MailAddress;
    output::TMaskEdit* Edit_UgyintezoTelefon;
    QLineEdit* Edit_UgyintezoNeve;
    output::TTalvexDateEdit* Edit_Idoszak_Tol;
    output::TTalvexDateEdit* Edit_Idoszak_Ig;
    QCheckBox* EditCheck_Javitas = nullptr;
    QCheckBox* EditCheck_Helyesbites;
    QComboBox* EditCombo_BevallasTipus;
    QCheckBox* EditCheck_BevOnellenorzes;
    QComboBox* EditCombo_BevallasFajta;
    QLabel* Label32 = nullptr;
    output::TTalvexDateEdit* OnrevizioEsedekessegEdit = nullptr;
    QCheckBox* IsmeteltCB = nullptr;

    TASheetEngine& Engine() const { return *m_engine; }
    output::TSpreadSheet* Sheet(int page) const;

    void MPagesChange();
    void AC_NextPageExecute();
    void AC_ExitExecute();
    virtual void AC_StoreExecute();
    void AC_PrintExecute();
    void MezokodActionExecute();
    void TeljesUjraszamolasActionExecute();
    void OsszetevokActionExecute();
    void OsszetevokTitokActionExecute();
    // The current-cell panel's text for a grid's current cell.
    void SheetClick(output::TSpreadSheet* sheet);

protected:
    struct TGridPage
    {
        int Page;
        QString Tab, Caption, Grid, Template;
        std::vector<int> Widths;
        int FirstLine = 0;
        bool Correction = false;
        QPoint FirstCell{1, 1};
        // The thousand-forint warning when shown: 1 yes, 0 no, -1 on the
        // self-revision pages.
        int Warning = -1;
        // Stored with its mode but never shown.
        bool Hidden = false;
        // The label column stays while the value columns scroll sideways.
        bool FixedLabels = false;
    };
    using TStyle = TMainSheetStyle;
    TMainSheetDialog(QWidget* owner, quint8 kind, returns::TDokumentumok& docs, const QString& pdfFileName,
                     const QString& formCode, TASheetEngine::TRules rules, const std::vector<TGridPage>& pages,
                     const QString& dueDateCode, const QString& repeatCode, const THeaderCodes& header = {},
                     const TStyle& style = TStyle());

    // Checks of the header before a store; false stops it.
    virtual bool StoreChecks() { return true; }
    // The member's parts of the listing, and its showing.
    virtual void ListingSetup(TComponentsListing&) const {}
    virtual void ShowListing(const TComponentsListing& listing);
    // Page 0 shown and control focused, for a failed check.
    void FocusHeader(QWidget* control);

    // The listing's templates, rules and row prefixes, and the page whose
    // current row is the chosen one.
    virtual QStringList ListingTemplates() const = 0;
    virtual QString ListingRules() const = 0;
    virtual QStringList ListingPrefixes() const = 0;
    virtual bool ListingHighlight() const;
    virtual bool ListingPage(int page) const = 0;
    virtual QString RecalculationQuestion() const = 0;

    // The current row's code for the listing.
    virtual QString ListingChosenCode() const;
    int CurrentPage() const;

    void RestoreDocuments() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    quint8 m_kind;
    returns::TDokumentumok& m_docs;
    QString m_pdfFileName;

private:
    void loadHeader();
    void storeHeader(returns::TFieldSheet& sheet);
    void refresh(int page = 0);
    void placeDueDate();
    // The self-revision due date and repeat box in one row.
    QWidget* makeDueDate(QWidget* parent);
    QString headerCode(int n) const;

    std::unique_ptr<TASheetEngine> m_engine;
    std::vector<TGridPage> m_gridPages;
    std::map<int, output::TSpreadSheet*> m_sheets;
    std::map<int, int> m_tabOfPage;
    QString m_dueDateCode, m_repeatCode;
    THeaderCodes m_header;
    TStyle m_style;
    // The cell panel shows the current cell (else the rounding note).
    bool m_panelShowsCell = false;
};

} // namespace returns_ui
