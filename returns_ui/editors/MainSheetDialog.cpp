/*
 * Builds and runs the editor window of a return's main sheet: a scrolling header tab of edit
 * controls, one grid tab for each page given, and a TASheetEngine that holds the data behind both.
 * The constructor makes the widgets, hands the grids to the engine, then loads the header from the
 * engine's sheet. When the engine needs the header back it calls OnStoreHeader, so loadHeader and
 * storeHeader must agree on the field codes. An application-wide event filter watches keys and
 * right clicks, moves the cell cursor and asks the engine to recompute. Storing, printing and full
 * recalculation go through the same engine.
 */
#include "returns_ui/editors/MainSheetDialog.h"

#include "library/CommonMessages.h"
#include "library/MessageUnit.h"
#include "library/ProgressUnit.h"
#include "output/DateEditUnit.h"
#include "output/MaskEdit.h"
#include "output/TalvexReportUnit.h"
#include "returns_ui/FormActions.h"
#include "returns_ui/LocalTypesWidgets.h"
#include "returns_ui/Main.h"
#include "returns_ui/MezokodKereses.h"
#include "returns_ui/OsszetevokNyomtatasa.h"
#include "returns_ui/PrPreview.h"
#include "returns_ui/editors/ComponentsListing.h"
#include "returns_ui/editors/HeaderFields.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTabWidget>
#include <QTimer>

namespace returns_ui
{

namespace
{

// A combo whose items begin with their stored letter: the first item of the
// value's first character, else the blank item.
void loadCombo(QComboBox* combo, const QString& value)
{
    // The blank item is selected first, so it stays for an empty value and for a letter that no
    // item begins with.
    combo->setCurrentIndex(0);
    const QString v = value.trimmed();
    if (v.isEmpty()) return;
    // The search starts at 1 because item 0 is the blank one. "V" selects "V - Végelszámolás",
    // while "v" finds nothing since the comparison is case-sensitive.
    for (int i = 1; i < combo->count(); ++i)
        if (combo->itemText(i).startsWith(v.at(0))) {
            combo->setCurrentIndex(i);
            return;
        }
}

// The reverse of loadCombo: the first letter of the chosen item is its stored value, so "2 -
// eljárás ideje alatt benyújtott" gives "2". The blank item (index 0) and no selection (index -1)
// both give an empty string.
QString comboValue(const QComboBox* combo)
{
    return combo->currentIndex() <= 0 ? QString() : combo->currentText().trimmed().left(1);
}

} // namespace

// The progress display lives as long as the object: the destructor closes it, so it also goes away
// on an early return or an exception in the scope that holds the object.
TEditorProgress::TEditorProgress(const QString& text, const QString& caption)
{
    library::ShowProgress(text, caption, false, false);
}

TEditorProgress::~TEditorProgress()
{
    library::CloseProgress();
}

// The order of the steps matters. The widgets must exist before the engine receives the grids, the
// engine's callbacks must be set before its first refresh, and loadHeader needs both the controls
// and the engine. Visibility is settled last, from whether the documents are a correction.
TMainSheetDialog::TMainSheetDialog(QWidget* owner, quint8 kind, returns::TDokumentumok& docs,
                                   const QString& pdfFileName, const QString& formCode, TASheetEngine::TRules rules,
                                   const std::vector<TGridPage>& pages, const QString& dueDateCode,
                                   const QString& repeatCode, const THeaderCodes& headerCodes,
                                   const TStyle& style)
    : TSheetEditorDialog(owner), m_kind(kind), m_docs(docs), m_pdfFileName(pdfFileName), m_gridPages(pages),
      m_dueDateCode(dueDateCode), m_repeatCode(repeatCode), m_header(headerCodes), m_style(style)
{
    SetupEditorWindow(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    CellaPanel = new QLabel(this);
    CellaPanel->setObjectName(QStringLiteral("CellaPanel"));
    CellaPanel->setFixedSize(269, 20);
    CellaPanel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    // The panel has two uses. With PanelNote it is visible from the start and carries the rounding
    // note; without it, it stays hidden until a right click on a grid shows it with the current
    // cell.
    CellaPanel->setVisible(style.PanelNote);
    if (style.PanelNote) CellaPanel->setText(QStringLiteral("Az adatok ezer forintra kerekítve!"));
    layout->addWidget(CellaPanel, 0, Qt::AlignRight);
    MPages = new QTabWidget(this);
    MPages->setObjectName(QStringLiteral("MPages"));
    MPages->setStyleSheet(QStringLiteral("QTabBar::tab { min-width: 64px; }"));
    layout->addWidget(MPages, 1);

    // The header.
    // The header holds more rows than the window is high: it scrolls rather
    // than squeezing its edits.
    auto* headerPage = new QScrollArea(MPages);
    headerPage->setObjectName(QStringLiteral("P_") + formCode + QStringLiteral("_M"));
    headerPage->setWidgetResizable(true);
    headerPage->setFrameShape(QFrame::NoFrame);
    auto* header = new QWidget(headerPage);
    header->setObjectName(QStringLiteral("HeaderFields"));
    THeaderLayout h(header);
    const QString taxNumber = QStringLiteral("99999999\\-9\\-99;0;_");
    Edit_Vonalkod = h.AddMask(QStringLiteral("a javítani kívánt bevallás vonalkódja :"), QStringLiteral("Edit_Vonalkod"),
                              QStringLiteral("9999999999;1;_"));
    Edit_CegAdoszam = h.AddMask(QStringLiteral("Az adózó adószáma :"), QStringLiteral("Edit_CegAdoszam"), taxNumber);
    Edit_Jogelod_Adoszam =
        h.AddMask(QStringLiteral("jogelődjének adószáma :"), QStringLiteral("Edit_Jogelod_Adoszam"), taxNumber);
    Edit_CegAdojel = h.AddMask(QStringLiteral("adóazonosító jele :"), QStringLiteral("Edit_CegAdojel"),
                               QStringLiteral("9999999999;0;_"));
    Edit_CsaladiGazdasag = h.AddText(QStringLiteral("családi gazdaság nyilvántartási száma :"),
                                     QStringLiteral("Edit_CsaladiGazdasag"), 10);
    Edit_RegSzam = h.AddText(kind == 5 ? QStringLiteral("regisztrált mezőg. termelő regisztr. száma :")
                                       : QStringLiteral("regisztrációs száma :"),
                             QStringLiteral("Edit_RegSzam"), 10);
    Edit_Cegnev = h.AddText(QStringLiteral("neve :"), QStringLiteral("Edit_Cegnev"), 80);
    // The three address arrays run in parallel, and their order is also the storage order: row i
    // is header field 8 + i for the seat and 17 + i for the mailing address. The house number, i =
    // 4, is therefore field 12 or 21. Reordering the rows would load and store the addresses under
    // the wrong codes.
    const char* const addressNames[] = {"IRSZ", "Helyseg", "Kozterulet", "KozteruletJelleg", "Hazszam",
                                        "Epulet", "Lepcsohaz", "Emelet", "Ajto"};
    const char* const addressLabels[] = {"Irányítószám :", "Helység : ", "Közterület :", "közterület jellege :",
                                         "Házszám :", "Épület :", "Lépcsőház :", "Emelet :", "ajtó :"};
    const int addressLengths[] = {4, 40, 50, 12, 20, 10, 10, 10, 10};
    auto* addresses = new QWidget(header);
    auto* grid = new QGridLayout(addresses);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Székhelye"), addresses), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Levelezési címe"), addresses), 0, 2);
    for (int i = 0; i < 9; ++i) {
        grid->addWidget(new QLabel(QString::fromUtf8(addressLabels[i]), addresses), i + 1, 0, Qt::AlignRight);
        for (int side = 0; side < 2; ++side) {
            auto* e = new QLineEdit(addresses);
            e->setObjectName((side == 0 ? QStringLiteral("Edit_A_") : QStringLiteral("Edit_L_")) +
                             QString::fromLatin1(addressNames[i]));
            e->setMaxLength(addressLengths[i]);
            grid->addWidget(e, i + 1, side + 1);
            (side == 0 ? SeatAddress : MailAddress).push_back(e);
        }
    }
    h.AddRow(QString(), addresses, QStringLiteral("Addresses"));
    Edit_UgyintezoNeve = h.AddText(QStringLiteral("Az ügyintéző neve :"), QStringLiteral("Edit_UgyintezoNeve"), 0);
    Edit_UgyintezoTelefon = h.AddMask(QStringLiteral("telefonszáma :"), QStringLiteral("Edit_UgyintezoTelefon"),
                                      QStringLiteral("999999999-9999;0;_"));
    Edit_Idoszak_Tol = h.AddDate(QStringLiteral("Bevallási időszak :"), QStringLiteral("Edit_Idoszak_Tol"),
                                 QStringLiteral("yyyy.mm.dd."));
    Edit_Idoszak_Ig = h.AddDate(QStringLiteral(" - "), QStringLiteral("Edit_Idoszak_Ig"), QStringLiteral("yyyy.mm.dd."));
    const QString stop = m_header.Correction.isEmpty() ? QStringLiteral(".") : QString();
    // An empty Correction code means the form has no such field. EditCheck_Javitas then stays
    // null, and loading and storing test for that.
    if (!m_header.Correction.isEmpty()) {
        EditCheck_Javitas = h.AddCheck(QStringLiteral("Jelölje, ha a bevallás javító bevallásnak minősül"),
                                       QStringLiteral("EditCheck_Javitas"));
        // Only a note: the click still ticks it.
        connect(EditCheck_Javitas, &QCheckBox::clicked, this, [] {
            library::ShowInfoMessage(QStringLiteral("A \"javító bevallás\" jelölés csak az adóhatóságtól kapott "
                                                    "hibajelzés esetén használható!"),
                                     QStringLiteral("Információ"));
        });
    }
    EditCheck_Helyesbites = h.AddCheck(QStringLiteral("Jelölje, ha a bevallás helyesbítésnek minősül") + stop,
                                       QStringLiteral("EditCheck_Helyesbites"));
    // Each item must begin with its stored letter, because loadCombo and comboValue look at the
    // first character only. A list supplied by the style must also start with a blank item, since
    // index 0 is never matched on loading and is read back as empty.
    EditCombo_BevallasTipus = h.AddCombo(
        style.TypeLabel.isEmpty() ? QStringLiteral("Bevallás típusa :") : style.TypeLabel,
        QStringLiteral("EditCombo_BevallasTipus"),
        !style.TypeItems.isEmpty()
            ? style.TypeItems
            : QStringList{QStringLiteral(" "), QStringLiteral("F - Felszámolás"), QStringLiteral("V - Végelszámolás"),
                          QStringLiteral("A - Átalakulás"), QStringLiteral("E - Egyéni vállalk. tev. megsz."),
                          QStringLiteral("M - Gazd. szervezet megsz."),
                          QStringLiteral("S - Ügyvédi, ügyvivői tev. szünet")});
    EditCheck_BevOnellenorzes =
        h.AddCheck(QStringLiteral("Jelölje, ha a helyesbítő bevallás önellenőrzésnek minősül") + stop,
                   QStringLiteral("EditCheck_BevOnellenorzes"));
    EditCombo_BevallasFajta = h.AddCombo(
        QStringLiteral("Bevallás fajtája :"), QStringLiteral("EditCombo_BevallasFajta"),
        !style.KindItems.isEmpty()
            ? style.KindItems
            : QStringList{QStringLiteral(" "), QStringLiteral("1 - eljárást megelőző időszakra"),
                          QStringLiteral("2 - eljárás ideje alatt benyújtott"),
                          QStringLiteral("3 - eljárást lezáró bevallás")});
    if (kind == 5 || !style.TurnDateLine.isEmpty())
        Edit_ForduloNap = h.AddMask(QStringLiteral("Mérleg fordulónap :"), QStringLiteral("Edit_ForduloNap"),
                                    QStringLiteral("99.99.;0;_"));
    if (m_header.DueDateOnHeader) h.AddRow(QString(), makeDueDate(header), QStringLiteral("DueDate"));
    h.AddStretch();
    headerPage->setWidget(header);
    MPages->addTab(headerPage, QStringLiteral("<") + formCode + QStringLiteral("A>"));
    // The property marks the header controls whose arrow keys are handled by eventFilter as well.
    // A control without it, such as the address edits, is left to Qt alone.
    for (QWidget* w : {static_cast<QWidget*>(Edit_CegAdoszam), static_cast<QWidget*>(Edit_Jogelod_Adoszam),
                       static_cast<QWidget*>(Edit_CegAdojel), static_cast<QWidget*>(Edit_Cegnev),
                       static_cast<QWidget*>(Edit_CsaladiGazdasag), static_cast<QWidget*>(Edit_RegSzam),
                       static_cast<QWidget*>(Edit_Idoszak_Tol), static_cast<QWidget*>(Edit_Idoszak_Ig),
                       static_cast<QWidget*>(EditCheck_Helyesbites), static_cast<QWidget*>(EditCheck_BevOnellenorzes)})
        w->setProperty("SheetKeyDown", true);
    // These two exist only on some forms, so they are marked separately with a null test.
    for (QWidget* w : {static_cast<QWidget*>(Edit_ForduloNap), static_cast<QWidget*>(EditCheck_Javitas)})
        if (w) w->setProperty("SheetKeyDown", true);

    // The grid pages.
    auto engine = std::make_unique<TASheetEngine>(docs, std::move(rules));
    for (const TGridPage& p : m_gridPages) {
        auto* tab = new QWidget(MPages);
        tab->setObjectName(p.Tab);
        auto* tabLayout = new QVBoxLayout(tab);
        tabLayout->setContentsMargins(0, 0, 0, 0);
        // The due date controls exist once per window. makeDueDate sets Label32, so only the first
        // correction page gets them, and no page does when the header already holds them.
        if (p.Correction && !Label32 && !m_header.DueDateOnHeader) tabLayout->addWidget(makeDueDate(tab));
        auto* sheet = new output::TSpreadSheet(tab);
        sheet->setObjectName(p.Grid);
        SetupEditorGrid(sheet, p.Widths);
        if (p.FixedLabels) {
            sheet->SetFixedCols(1);
            sheet->SetScrollBars(output::ssBoth);
        }
        // eventFilter reads this page number back from the grid to know which page a key press
        // should refresh.
        sheet->setProperty("Tag", p.Page);
        tabLayout->addWidget(sheet, 1);
        m_sheets[p.Page] = sheet;
        // The tab index is kept apart from the page number because tab 0 is the header. The
        // indexes stay valid for the life of the window, as pages are later hidden with
        // setTabVisible and not removed.
        m_tabOfPage[p.Page] = MPages->addTab(tab, p.Caption);
        // The engine owns the TSpreadSheetGrid wrapper, while the spreadsheet widget itself
        // belongs to its tab.
        engine->AddPage(p.Page, p.Template, p.FirstLine, p.Correction, std::make_unique<TSpreadSheetGrid>(sheet));
        connect(sheet, &QAbstractItemView::clicked, this, [this, sheet] { SheetClick(sheet); });
        sheet->viewport()->installEventFilter(this);
    }
    m_engine = std::move(engine);
    // Set before BuildPages and the opening refresh, so that a store made during the opening
    // already finds the header controls.
    m_engine->OnStoreHeader = [this](returns::TFieldSheet& sheet) { storeHeader(sheet); };
    m_engine->OnHeaderIdentity = [this](QString& name, QString& number) {
        name = Edit_Cegnev->text().trimmed();
        number = Edit_CegAdoszam->Value().trimmed();
    };

    // The commands.
    AC_NextPage = AddFormAction(this, QStringLiteral("AC_NextPage"), QStringLiteral("AC_NextPage"), Qt::Key_F5);
    AC_NextControl =
        AddFormAction(this, QStringLiteral("AC_NextControl"), QStringLiteral("AC_NextControl"), QKeySequence());
    AC_Exit = AddFormAction(this, QStringLiteral("AC_Exit"), QStringLiteral("Kilépés [Esc]"), Qt::Key_Escape);
    AC_Store = AddFormAction(this, QStringLiteral("AC_Store"), QStringLiteral("Mentés [F9]"), Qt::Key_F9);
    // Return moves the focus on the header only. MPagesChange disables this action on the grid
    // pages, so that the key reaches the grid and its cell editor there.
    AC_Enter = AddFormAction(this, QStringLiteral("AC_Enter"), QStringLiteral("AC_Enter"), Qt::Key_Return);
    AC_Print = AddFormAction(this, QStringLiteral("AC_Print"), QStringLiteral("Nyomtatás [F2]"), Qt::Key_F2);
    MezokodAction = AddFormAction(this, QStringLiteral("MezokodAction"), QStringLiteral("ABev sorazonosító [F12]"),
                                  Qt::Key_F12);
    TeljesUjraszamolasAction = AddFormAction(this, QStringLiteral("TeljesUjraszamolasAction"),
                                             QStringLiteral("Teljes újraszámolás [F6]"), Qt::Key_F6);
    OsszetevokAction =
        AddFormAction(this, QStringLiteral("OsszetevokAction"), QStringLiteral("Sor összetevők [F11]"), Qt::Key_F11);
    // No caption shows it: it prints the field codes in the listing.
    OsszetevokTitokAction = AddFormAction(this, QStringLiteral("OsszetevokTitokAction"),
                                          QStringLiteral("OsszetevokTitokAction"),
                                          QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_K));
    OsszetevokTitokAction->setCheckable(true);
    connect(AC_NextPage, &QAction::triggered, this, [this] { AC_NextPageExecute(); });
    connect(AC_NextControl, &QAction::triggered, this, [this] { focusNextChild(); });
    connect(AC_Enter, &QAction::triggered, this, [this] { focusNextChild(); });
    connect(AC_Exit, &QAction::triggered, this, [this] { AC_ExitExecute(); });
    connect(AC_Store, &QAction::triggered, this, [this] { AC_StoreExecute(); });
    connect(AC_Print, &QAction::triggered, this, [this] { AC_PrintExecute(); });
    connect(MezokodAction, &QAction::triggered, this, [this] { MezokodActionExecute(); });
    connect(TeljesUjraszamolasAction, &QAction::triggered, this, [this] { TeljesUjraszamolasActionExecute(); });
    connect(OsszetevokAction, &QAction::triggered, this, [this] { OsszetevokActionExecute(); });
    connect(OsszetevokTitokAction, &QAction::triggered, this, [this] { OsszetevokTitokActionExecute(); });
    auto* plate = new QWidget(this);
    plate->setObjectName(QStringLiteral("ButtonPlate"));
    auto* buttons = new QHBoxLayout(plate);
    BTN_Exit = AddActionButton(this, buttons, QStringLiteral("BTN_Exit"), AC_Exit);
    BitBtn4 = AddActionButton(this, buttons, QStringLiteral("BitBtn4"), OsszetevokAction);
    BitBtn1 = AddActionButton(this, buttons, QStringLiteral("BitBtn1"), TeljesUjraszamolasAction);
    BitBtn6 = AddActionButton(this, buttons, QStringLiteral("BitBtn6"), MezokodAction);
    BitBtn2 = AddActionButton(this, buttons, QStringLiteral("BitBtn2"), AC_Print);
    buttons->addStretch();
    BitBtn3 = AddActionButton(this, buttons, QStringLiteral("BitBtn3"), AC_Store);
    layout->addWidget(plate);
    connect(MPages, &QTabWidget::currentChanged, this, [this] { MPagesChange(); });
    // Installed on the application, the filter sees the events of all its widgets, including the
    // cell editors that the grids create later. The price is that eventFilter must sort out which
    // events concern this window.
    qApp->installEventFilter(this);

    // The opening.
    const QRect screen = QApplication::primaryScreen() ? QApplication::primaryScreen()->geometry() : QRect();
    move((screen.width() - width()) / 2, 5);
    m_engine->BuildPages();
    loadHeader();
    // The opening store normalises the header before anything is changed;
    // a leave without storing goes back to this state (or to the one before
    // it, for a member that restores everything it changed).
    if (style.BackupBeforeOpening) m_engine->TakeBackup();
    m_engine->RefreshComputedCells(false);
    if (!style.BackupBeforeOpening) m_engine->TakeBackup();
    const bool correction = docs.IsCorrection();
    // A correction shows only the correction pages and an ordinary return only the others; a page
    // marked Hidden is shown in neither case. The engine has built all of them regardless, and the
    // header tab is not touched.
    for (const TGridPage& p : m_gridPages)
        MPages->setTabVisible(m_tabOfPage.at(p.Page), p.Correction == correction && !p.Hidden);
    TeljesUjraszamolasAction->setEnabled(!correction);
    TeljesUjraszamolasAction->setVisible(!correction);
    setWindowTitle(QStringLiteral("  [  ") + formCode + QStringLiteral("A - ") + docs.CompanyName() +
                   (correction ? QStringLiteral("  ]  -  Önrevízió") : QStringLiteral("  ]")));
    EditCheck_Helyesbites->setVisible(correction);
    EditCheck_BevOnellenorzes->setVisible(correction);
    if (m_header.DueDateOnHeader) {
        // The parent is the panel that makeDueDate returned, so its label goes and comes with the
        // date edit.
        OnrevizioEsedekessegEdit->parentWidget()->setVisible(correction);
        IsmeteltCB->setVisible(correction);
    }
    // The header tab has been current since it was added, so the call below emits no change signal
    // and MPagesChange does not run at the opening. That is why the listing command gets its first
    // state here.
    OsszetevokAction->setEnabled(style.ListingOnEveryPage && !correction);
    MPages->setCurrentIndex(0);
}

// The filter is taken off before the members are destroyed, so that no event of another widget
// reaches eventFilter while m_sheets is going away.
TMainSheetDialog::~TMainSheetDialog()
{
    qApp->removeEventFilter(this);
}

// Returns the panel and sets Label32, OnrevizioEsedekessegEdit and IsmeteltCB on the way, so a
// second call would make the members point to the later controls. If it is never called,
// loadHeader, storeHeader and placeDueDate skip the due date on finding the edit null.
QWidget* TMainSheetDialog::makeDueDate(QWidget* parent)
{
    auto* due = new QWidget(parent);
    auto* dueLayout = new QHBoxLayout(due);
    dueLayout->setContentsMargins(0, 0, 0, 0);
    Label32 = new QLabel(QStringLiteral("Önellenőrzés esedékessége:"), due);
    Label32->setObjectName(QStringLiteral("Label32"));
    OnrevizioEsedekessegEdit = new output::TTalvexDateEdit(due);
    OnrevizioEsedekessegEdit->setObjectName(QStringLiteral("OnrevizioEsedekessegEdit"));
    OnrevizioEsedekessegEdit->SetFormat(QStringLiteral("yyyy. mm. dd."));
    OnrevizioEsedekessegEdit->SetChecked(false);
    OnrevizioEsedekessegEdit->setProperty("SheetKeyDown", true);
    IsmeteltCB =
        new QCheckBox(QStringLiteral("Jelölje, ha ugyanazon időszakra vonatkozó ismételt önellenőrzést vall be"), due);
    IsmeteltCB->setObjectName(QStringLiteral("IsmeteltCB"));
    dueLayout->addWidget(Label32);
    dueLayout->addWidget(OnrevizioEsedekessegEdit);
    dueLayout->addWidget(IsmeteltCB, 1);
    return due;
}

// Gives null for a page without a grid, which includes 0, the header's number.
output::TSpreadSheet* TMainSheetDialog::Sheet(int page) const
{
    const auto it = m_sheets.find(page);
    return it == m_sheets.end() ? nullptr : it->second;
}

// The number is padded to three digits between the style's group and the closing "A": with the
// group "X", n = 7 gives "0A0001X007A".
QString TMainSheetDialog::headerCode(int n) const
{
    return QStringLiteral("0A0001") + m_style.HeaderGroup + QStringLiteral("%1A").arg(n, 3, 10, QLatin1Char('0'));
}

// The header has no entry in m_tabOfPage and therefore comes out as 0, so no grid page may use 0
// as its number.
int TMainSheetDialog::CurrentPage() const
{
    for (const auto& [p, tab] : m_tabOfPage)
        if (tab == MPages->currentIndex()) return p;
    return 0;
}

bool TMainSheetDialog::ListingHighlight() const
{
    return Settings().OsszetevokSorKiemeles;
}

// Fields 1 to 29 are addressed by fixed numbers, the rest by codes from m_header or the style.
// storeHeader uses the same numbers, so a field moved here must be moved there too.
void TMainSheetDialog::loadHeader()
{
    const platform::TStringList& s = m_engine->Sheet();
    auto v = [&s](const QString& code) { return s.Values(code); };
    auto c = [this](int n) { return headerCode(n); };
    Edit_Vonalkod->SetValue(v(c(1)));
    Edit_CegAdoszam->SetValue(v(c(2)));
    Edit_Jogelod_Adoszam->SetValue(v(c(3)));
    Edit_CegAdojel->SetValue(v(c(4)));
    Edit_CsaladiGazdasag->setText(v(c(5)));
    Edit_RegSzam->setText(v(c(6)));
    Edit_Cegnev->setText(v(c(7)));
    for (int i = 0; i < 9; ++i) {
        // Nine seat fields, 8 to 16, are followed directly by nine mailing fields, 17 to 25.
        SeatAddress[size_t(i)]->setText(v(c(8 + i)));
        MailAddress[size_t(i)]->setText(v(c(17 + i)));
    }
    Edit_UgyintezoTelefon->SetValue(v(c(26)));
    Edit_UgyintezoNeve->setText(v(c(27)));
    // A period that is missing or no date opens as none and stores nothing,
    // so that the export's period check still sees it.
    for (auto [edit, code] : {std::pair{Edit_Idoszak_Tol, c(28)}, std::pair{Edit_Idoszak_Ig, c(29)}}) {
        // The comparison is strict: the first day of 1900 and anything before it count as no date,
        // and the edit is then left unchecked.
        const platform::TDateTime d = output::TSpreadSheet::TextToDate(v(code));
        if (d > platform::EncodeDate(1900, 1, 1))
            edit->SetAsDate(d);
        else
            edit->SetChecked(false);
    }
    if (EditCheck_Javitas) EditCheck_Javitas->setChecked(v(m_header.Correction).trimmed().toUpper() == QLatin1String("X"));
    // The stored value is upper-cased before the comparison but RevisionMark is not, so the mark
    // must itself be in upper case to be recognised.
    EditCheck_Helyesbites->setChecked(v(m_header.Revision).trimmed().toUpper() == m_header.RevisionMark);
    loadCombo(EditCombo_BevallasTipus, v(m_header.Type));
    EditCheck_BevOnellenorzes->setChecked(v(m_header.SelfRevision).trimmed().toUpper() == QLatin1String("X"));
    loadCombo(EditCombo_BevallasFajta, v(m_header.Procedure));
    if (OnrevizioEsedekessegEdit) {
        // A due date that is no date opens as none.
        const platform::TDateTime due = YMDTextToDate(v(m_dueDateCode));
        OnrevizioEsedekessegEdit->SetDate(due);
        IsmeteltCB->setChecked(v(m_repeatCode) == QLatin1String("X"));
        // The due date cannot be set before a later period start (or end).
        const platform::TDateTime bound =
            (m_style.DueDateBoundByPeriodEnd ? Edit_Idoszak_Ig : Edit_Idoszak_Tol)->AsDate();
        if (OnrevizioEsedekessegEdit->Date() > 0 && bound > OnrevizioEsedekessegEdit->Date())
            OnrevizioEsedekessegEdit->SetMinDate(bound);
    }
    // With a TurnDateLine the edit only displays: it shows the first four characters of that field
    // ("1231" of "12315"), and storeHeader leaves the field alone. Without one, header field 35 is
    // both loaded and stored.
    if (Edit_ForduloNap)
        Edit_ForduloNap->SetValue(m_style.TurnDateLine.isEmpty() ? v(c(35)) : v(m_style.TurnDateLine).left(4));
}

// The engine calls this through OnStoreHeader and passes the sheet to fill. Only header fields are
// written here; the grid cells are the engine's own business.
void TMainSheetDialog::storeHeader(returns::TFieldSheet& sheet)
{
    auto c = [this](int n) { return headerCode(n); };
    StoreText(sheet, c(1), Edit_Vonalkod->Value());
    StoreText(sheet, c(2), Edit_CegAdoszam->Value());
    StoreText(sheet, c(3), Edit_Jogelod_Adoszam->Value());
    StoreText(sheet, c(4), Edit_CegAdojel->Value());
    StoreText(sheet, c(5), Edit_CsaladiGazdasag->text());
    StoreText(sheet, c(6), Edit_RegSzam->text());
    StoreText(sheet, c(7), Edit_Cegnev->text());
    for (int i = 0; i < 9; ++i) {
        StoreText(sheet, c(8 + i), SeatAddress[size_t(i)]->text());
        StoreText(sheet, c(17 + i), MailAddress[size_t(i)]->text());
    }
    StoreText(sheet, c(26), Edit_UgyintezoTelefon->Value());
    StoreText(sheet, c(27), Edit_UgyintezoNeve->text());
    StoreText(sheet, c(28), returns::DateToYMD(Edit_Idoszak_Tol->AsDate()));
    StoreText(sheet, c(29), returns::DateToYMD(Edit_Idoszak_Ig->AsDate()));
    // An unticked box is written as one blank with Set, unlike the text fields, which go through
    // StoreText. loadHeader trims before comparing, so a blank and an empty field both load as
    // unticked.
    const QString blank = QStringLiteral(" ");
    if (EditCheck_Javitas) sheet.Set(m_header.Correction, EditCheck_Javitas->isChecked() ? QStringLiteral("X") : blank);
    sheet.Set(m_header.Revision, EditCheck_Helyesbites->isChecked() ? m_header.RevisionMark : blank);
    StoreText(sheet, m_header.Type, comboValue(EditCombo_BevallasTipus));
    sheet.Set(m_header.SelfRevision, EditCheck_BevOnellenorzes->isChecked() ? QStringLiteral("X") : blank);
    StoreText(sheet, m_header.Procedure, comboValue(EditCombo_BevallasFajta));
    if (OnrevizioEsedekessegEdit) {
        // Two conditions with different reach: "kept" governs both fields, "due" the date alone.
        // If the style requires self-revision and the box is unticked, both are emptied. If the
        // box is ticked but the controls are on the header of a return that is no correction, the
        // date is emptied while the repeat mark is still stored.
        const bool kept = !m_style.DueDateNeedsSelfRevision || EditCheck_BevOnellenorzes->isChecked();
        const bool due = kept && (!m_header.DueDateOnHeader || m_docs.IsCorrection());
        StoreText(sheet, m_dueDateCode, due ? returns::DateToYMD(OnrevizioEsedekessegEdit->Date()) : QString());
        StoreText(sheet, m_repeatCode, kept && IsmeteltCB->isChecked() ? QStringLiteral("X") : QString());
    }
    // The balance-sheet date is kept as typed.
    if (Edit_ForduloNap && m_style.TurnDateLine.isEmpty()) sheet.Set(c(35), Edit_ForduloNap->Value());
}

// The panel on the correction page depends on a tick made on the header, so it is brought up to
// date whenever that page is shown. Controls on the header are left out because the constructor
// has settled their visibility.
void TMainSheetDialog::placeDueDate()
{
    if (!OnrevizioEsedekessegEdit || m_header.DueDateOnHeader) return;
    const bool shown = EditCheck_BevOnellenorzes->isChecked() && m_docs.IsCorrection();
    Label32->parentWidget()->setVisible(shown);
}

// Runs after every change of tab and sets what depends on the page: the Return action, the listing
// command, the focus and the panel.
void TMainSheetDialog::MPagesChange()
{
    const int page = CurrentPage();
    AC_Enter->setEnabled(page == 0);
    if (page == 0) {
        // Coming back to the header ends the current-cell display: the panel returns to the
        // rounding note, or is hidden when the style has no note.
        if (m_style.PanelNote) {
            CellaPanel->setText(m_style.RoundingNote);
            m_panelShowsCell = false;
        } else
            CellaPanel->setVisible(false);
        FocusControlOrEdit(Edit_CegAdoszam, Edit_Cegnev);
        OsszetevokAction->setEnabled(m_style.ListingOnEveryPage && !m_docs.IsCorrection());
        return;
    }
    OsszetevokAction->setEnabled((m_style.ListingOnEveryPage || ListingPage(page)) && !m_docs.IsCorrection());
    for (const TGridPage& p : m_gridPages)
        if (p.Page == page) {
            output::TSpreadSheet* sheet = Sheet(page);
            FocusControlOrEdit(sheet, nullptr);
            output::SelectGridCell(sheet, p.FirstCell.x(), p.FirstCell.y());
            if (p.Correction) placeDueDate();
            // Warning has three cases: 1 warns on any page, a negative value only on a correction
            // page, and 0 on none. The message is put off to the event loop so that the tab change
            // is finished before the box opens.
            if (p.Warning == 1 || (p.Warning < 0 && p.Correction)) {
                // The warning follows every showing of the page.
                QTimer::singleShot(0, this, [] {
                    library::ShowWarningMessage(
                        QStringLiteral("Figyelem!<CR><LF><LF>Ezen az oldalon az adatokat ezer forintban kell megadni!"),
                        QStringLiteral("Figyelmeztetés"));
                });
            }
        }
}

// Steps forward from the current tab, wrapping at the end and passing over hidden tabs. With four
// tabs and the last one current, the first try is (3 + 1) % 4 = 0, the header. The last try is the
// current tab itself, so the loop ends even when no other is visible.
void TMainSheetDialog::AC_NextPageExecute()
{
    for (int i = 1; i <= MPages->count(); ++i) {
        const int next = (MPages->currentIndex() + i) % MPages->count();
        if (MPages->isTabVisible(next)) {
            MPages->setCurrentIndex(next);
            return;
        }
    }
}

void TMainSheetDialog::AC_ExitExecute()
{
    Leave();
}

void TMainSheetDialog::FocusHeader(QWidget* control)
{
    MPages->setCurrentIndex(0);
    FocusControlOrEdit(control, nullptr);
}

// Nothing is written until the checks have passed and the surcharge question is settled. Answering
// yes there means the user wants to change the amount, so the editor stays open with nothing
// stored.
void TMainSheetDialog::AC_StoreExecute()
{
    if (!StoreChecks()) return;
    if (m_engine->SurchargeMissing() &&
        library::AskQuestion(
            QStringLiteral("Az önellenőrzési pótlék összegénél nulla szerepel! Kívánja módosítani ezt az értéket?"), 0,
            QStringLiteral("Kérdés")) == library::IDYES)
        return;
    m_engine->StoreAll();
    FinishStored();
}

// The printout is made from the document, not from the controls, so the current edits are stored
// first. StoreChecks is not run on this path.
void TMainSheetDialog::AC_PrintExecute()
{
    m_engine->StoreAll();
    PrintDocument(m_kind, *m_docs.Main(), true, m_docs.IsCorrection(), m_pdfFileName);
    FocusControlOrEdit(MPages, nullptr);
}

void TMainSheetDialog::MezokodActionExecute()
{
    ShowFieldCodeSearch(m_kind, QString(), 2, m_docs.Main());
}

void TMainSheetDialog::TeljesUjraszamolasActionExecute()
{
    // The action is already disabled for a correction; the test here keeps the rule however the
    // method is reached.
    if (m_docs.IsCorrection()) return;
    if (library::AskQuestion(RecalculationQuestion(), 256, QStringLiteral("Kérdés")) != library::IDYES) return;
    // It must be a named variable: a temporary would be destroyed at the end of this statement and
    // close the display before the recalculation begins.
    const TEditorProgress progress(QStringLiteral("Összesítő adatok számolása..."), QStringLiteral("Művelet"));
    m_engine->FullRecalculation();
}

void TMainSheetDialog::OsszetevokTitokActionExecute()
{
    // The action's own check state is the switch.
}

// The answer about the scope decides the route: 2 leaves without a listing, 6 limits it to the
// chosen row, and other answers list without a chosen row. The switch for showing codes is read
// when the listing is made, so toggling it affects the next listing.
void TMainSheetDialog::OsszetevokActionExecute()
{
    if (m_docs.Main()->Count() == 0) return;
    const int scope = AskComponentsScope();
    if (scope == 2) return;
    TComponentsListing listing;
    listing.Kind = m_kind;
    listing.Templates = ListingTemplates();
    listing.Rules = ListingRules();
    listing.CodePrefixes = ListingPrefixes();
    if (scope == 6) {
        listing.Chosen = ListingChosenCode();
        // Without a field code at the selected cell, a style with a NoRowMessage shows that text
        // and stops. A style without one goes on with an empty Chosen.
        if (listing.Chosen.isEmpty() && !m_style.NoRowMessage.isEmpty()) {
            library::ShowInfoMessage(m_style.NoRowMessage, QStringLiteral("Információ"));
            return;
        }
    }
    listing.Highlight = ListingHighlight();
    listing.ShowCodes = OsszetevokTitokAction->isChecked();
    listing.ProductLine = PrintCreditLine();
    listing.DateLine = PrintDateText();
    // Called last, when the common fields of the listing are already filled in.
    ListingSetup(listing);
    ShowListing(listing);
}

void TMainSheetDialog::ShowListing(const TComponentsListing& listing)
{
    ShowComponentsListing(BuildComponentsListing(listing, m_docs), m_pdfFileName);
}

// Takes the selected cell of the current page if that is a listing page. Otherwise the loop runs
// to its end without a break, so the last listing page wins: with pages 2 and 3 as listing pages,
// a call from the header uses page 3. The result is empty if there is no such grid.
QString TMainSheetDialog::ListingChosenCode() const
{
    int page = ListingPage(CurrentPage()) ? CurrentPage() : 0;
    if (page == 0)
        for (const TGridPage& p : m_gridPages)
            if (ListingPage(p.Page)) page = p.Page;
    const output::TSpreadSheet* sheet = Sheet(page);
    return sheet ? sheet->GetCell(sheet->Col(), sheet->Row()).FieldCode : QString();
}

void TMainSheetDialog::SheetClick(output::TSpreadSheet* sheet)
{
    // While the panel carries the rounding note, clicks must not overwrite it; a right click
    // switches it to the cell display first.
    if (m_style.PanelNote && !m_panelShowsCell) return;
    const output::TSheetCell cell = sheet->GetCell(sheet->Col(), sheet->Row());
    QString value;
    // Only strings and ordinal values are shown. For other kinds of value the text ends at the
    // equals sign.
    if (cell.Value.IsString())
        value = cell.Value.ToString();
    else if (cell.Value.IsOrdinal())
        value = QString::number(cell.Value.ToInteger());
    CellaPanel->setText(QStringLiteral("  Aktuális cella: ") + cell.FieldCode + QLatin1Char('=') + value);
}

void TMainSheetDialog::RestoreDocuments()
{
    m_engine->RestoreBackup();
}

void TMainSheetDialog::refresh(int page)
{
    // Refreshes are often queued with a timer and may come due after the window has finished, when
    // they must no longer touch the documents.
    if (!Finished()) m_engine->RefreshComputedCells(false, page);
}

// Returning true consumes the event, and false lets it go on to its widget. Mouse presses are
// settled in the first block, and only key presses go further.
bool TMainSheetDialog::eventFilter(QObject* watched, QEvent* event)
{
    // A right press on a grid toggles the current-cell panel.
    if (event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Mouse events of a grid arrive at its viewport, not at the spreadsheet widget, so the
        // viewport is what is compared.
        for (const auto& [page, sheet] : m_sheets)
            if (watched == sheet->viewport() && mouse->button() == Qt::RightButton) {
                if (m_style.PanelNote) {
                    m_panelShowsCell = !m_panelShowsCell;
                    CellaPanel->setText(m_panelShowsCell ? QString() : m_style.RoundingNote);
                } else
                    CellaPanel->setVisible(!CellaPanel->isVisible());
                // The cell under the pointer is selected before SheetClick, because that method
                // reads the grid's current cell and not the mouse position. A press outside the
                // cells keeps the old selection.
                const QModelIndex at = sheet->indexAt(mouse->position().toPoint());
                if (at.isValid()) output::SelectGridCell(sheet, at.column(), at.row());
                SheetClick(sheet);
                return true;
            }
        return false;
    }
    // The application also delivers key presses to window objects that are not widgets; they must
    // be turned away before the cast below.
    if (event->type() != QEvent::KeyPress || Finished() || !watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    // Keys typed in a message box or another dialog pass through this filter too, but belong to a
    // different window.
    if (widget->window() != this) return false;
    output::TSpreadSheet* sheet = nullptr;
    for (const auto& [page, s] : m_sheets)
        if (s == widget) sheet = s;
    // A cell editor is a child of the grid's viewport, so its grandparent is the spreadsheet. Each
    // parent is tested first because a top-level widget has none.
    const bool inEditor = !sheet && widget->parentWidget() && widget->parentWidget()->parentWidget() &&
                          qobject_cast<output::TSpreadSheet*>(widget->parentWidget()->parentWidget());
    if (!sheet && !inEditor && !widget->property("SheetKeyDown").toBool()) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // The page whose computed cells the key refreshes: every page, or with
    // the vertical-keys rule the key's own (none for a header control).
    const bool vertical = m_style.VerticalKeysRecalculatePage;
    const int keyPage = !vertical ? 0 : sheet ? sheet->property("Tag").toInt() : inEditor
        ? qobject_cast<output::TSpreadSheet*>(widget->parentWidget()->parentWidget())->property("Tag").toInt() : -1;
    // Under the vertical-keys rule, Left and Right refresh nothing because they stay in the same
    // row; without it, all four arrows do.
    const bool sideways = key->key() == Qt::Key_Left || key->key() == Qt::Key_Right;
    switch (key->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        // Outside the cell editor the move is made here and the key is consumed, or the grid would
        // move a second time. Up gives dc = 0 and dr = -1. The refresh can follow at once, as the
        // move is already complete.
        if (sheet && !sheet->EditorMode()) {
            TSpreadSheetGrid grid(sheet);
            const int dc = key->key() == Qt::Key_Left ? -1 : key->key() == Qt::Key_Right ? 1 : 0;
            const int dr = key->key() == Qt::Key_Up ? -1 : key->key() == Qt::Key_Down ? 1 : 0;
            TGridPageEngine::MoveToNearest(grid, dc, dr);
            if (!(vertical && sideways)) refresh(keyPage);
            return true;
        }
        // In a cell editor or a header control the widget must handle the key first. The timer
        // lets the refresh run after that, with the page number copied because this call will have
        // returned by then.
        if (!(vertical && sideways)) QTimer::singleShot(0, this, [this, keyPage] { refresh(keyPage); });
        return false;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Return refreshes only from a grid or its editor, again after the key has been handled.
        // From a header control it just passes on.
        if (sheet || inEditor) QTimer::singleShot(0, this, [this, keyPage] { refresh(keyPage); });
        return false;
    case Qt::Key_Delete:
        // While a cell is being edited, Delete belongs to the editor's text and is passed on.
        // Otherwise it clears the selected cell through the engine.
        if (sheet && !sheet->EditorMode()) {
            TSpreadSheetGrid grid(sheet);
            m_engine->DeleteCell(grid, sheet->Col(), sheet->Row());
            // The computed cells are refreshed at once only when the engine's rules say that a
            // deletion goes into the document.
            if (m_engine->Rules().DeleteWritesDocument) refresh();
            return true;
        }
        return false;
    default:
        return false;
    }
}

} // namespace returns_ui
