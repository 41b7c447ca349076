/*
 * Shows a return document as tabs, where a grid page holds a stack with the page's own grid and
 * the copies made from it, and lets the user add, delete and page through those copies. Pages and
 * pagers are added first; AttachEngine then takes the engine, connects its hooks, loads the header
 * and opens the sheet. The engine owns the TCellGrid objects while the window's stacks own the
 * widgets, and m_gridOfSheet ties the two together, so it has to change whenever either side does.
 * Key presses arrive through an application-wide filter that moves the cell, edits rows and has
 * the totals recalculated. TPersonIdentityDialog adds the identity fields, which it loads and
 * stores through one ordered list of field codes.
 */
#include "returns_ui/editors/PersonSheetDialog.h"

#include "library/CommonMessages.h"
#include "library/MessageUnit.h"
#include "output/MaskEdit.h"
#include "returns_ui/FormActions.h"
#include "returns_ui/editors/HeaderFields.h"
#include "returns_ui/MezokodKereses.h"
#include "returns_ui/PrPreview.h"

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
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

namespace returns_ui
{

// --- TUpDown -----------------------------------------------------------

TUpDown::TUpDown(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    DownButton = new QToolButton(this);
    DownButton->setArrowType(Qt::LeftArrow);
    UpButton = new QToolButton(this);
    UpButton->setArrowType(Qt::RightArrow);
    layout->addWidget(DownButton);
    layout->addWidget(UpButton);
    // The arrows go through Step, so a click can be refused by OnChangingEx; setting the position
    // from code cannot.
    connect(DownButton, &QToolButton::clicked, this, [this] { Step(-1); });
    connect(UpButton, &QToolButton::clicked, this, [this] { Step(1); });
}

// Clamps into Min..Max and does not call OnChangingEx. The dialog relies on that: it sets the
// position from inside the paging callback, and a call back from here would start the paging
// again.
void TUpDown::SetPosition(int value)
{
    m_position = std::clamp(value, Min, Max);
}

// Asks OnChangingEx before the position moves and keeps the old one on a refusal. With three
// copies and the position at 3, a step of 1 proposes 4 if Max allows it; DynamicPager refuses 4,
// so the position stays 3. At either end of the range the clamped value equals the old one and
// nothing is asked.
void TUpDown::Step(int delta)
{
    const int next = std::clamp(m_position + delta, Min, Max);
    if (next == m_position) return;
    if (OnChangingEx && !OnChangingEx(this, next)) return;
    m_position = next;
}

// --- TPersonSheetDialog ------------------------------------------------

TPersonSheetDialog::TPersonSheetDialog(QWidget* parent, quint8 kind, TDokumentum& doc, TDokumentumok* docs,
                                       const QString& pdfFileName)
    : TSheetEditorDialog(parent), m_kind(kind), m_doc(doc), m_docs(docs), m_pdfFileName(pdfFileName)
{
    SetupEditorWindow(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // A strip above the tabs for a pager that should stay visible on all of them. It starts
    // hidden, so a window that puts something in it has to show it.
    m_pagerHost = new QWidget(this);
    auto* hostLayout = new QHBoxLayout(m_pagerHost);
    hostLayout->setContentsMargins(2, 2, 2, 2);
    m_pagerHost->setVisible(false);
    layout->addWidget(m_pagerHost);
    MPages = new QTabWidget(this);
    MPages->setObjectName(QStringLiteral("MPages"));
    layout->addWidget(MPages, 1);

    AC_NextPage = AddFormAction(this, QStringLiteral("AC_NextPage"), QStringLiteral("AC_NextPage"), Qt::Key_F5);
    AC_NextControl =
        AddFormAction(this, QStringLiteral("AC_NextControl"), QStringLiteral("AC_NextControl"), QKeySequence());
    AC_Exit = AddFormAction(this, QStringLiteral("AC_Exit"), QStringLiteral("Kilépés"), Qt::Key_Escape);
    AC_Store = AddFormAction(this, QStringLiteral("AC_Store"), QStringLiteral("Mentés"), Qt::Key_F9);
    AC_AddDynamicPage = AddFormAction(this, QStringLiteral("AC_AddDynamicPage"),
                                      QStringLiteral("+ Új lap hozzáadása"), QKeySequence());
    AC_Print = AddFormAction(this, QStringLiteral("AC_Print"), QStringLiteral("Nyomtatás  [F2]"), Qt::Key_F2);
    AC_MezokodKereses = AddFormAction(this, QStringLiteral("AC_MezokodKereses"),
                                      QStringLiteral("ABev sorazonosító [F12]"), Qt::Key_F12);
    connect(AC_NextPage, &QAction::triggered, this, [this] { AC_NextPageExecute(); });
    connect(AC_NextControl, &QAction::triggered, this, [this] { AC_NextControlExecute(); });
    connect(AC_Exit, &QAction::triggered, this, [this] { AC_ExitExecute(); });
    connect(AC_Store, &QAction::triggered, this, [this] { AC_StoreExecute(); });
    connect(AC_AddDynamicPage, &QAction::triggered, this, [this] { AC_AddDynamicPageExecute(); });
    connect(AC_Print, &QAction::triggered, this, [this] { AC_PrintExecute(); });
    connect(AC_MezokodKereses, &QAction::triggered, this, [this] { AC_MezokodKeresesExecute(); });

    ButtonPlate = new QWidget(this);
    ButtonPlate->setObjectName(QStringLiteral("ButtonPlate"));
    auto* buttons = new QHBoxLayout(ButtonPlate);
    BTN_Exit = AddActionButton(this, buttons, QStringLiteral("BTN_Exit"), AC_Exit);
    BitBtn6 = AddActionButton(this, buttons, QStringLiteral("BitBtn6"), AC_MezokodKereses);
    Button1 = AddActionButton(this, buttons, QStringLiteral("Button1"), AC_Print);
    buttons->addStretch();
    BTN_Store = AddActionButton(this, buttons, QStringLiteral("BTN_Store"), AC_Store);
    layout->addWidget(ButtonPlate);

    // Qt also emits this signal when the first tab is added, before an engine is attached;
    // MPagesChange returns early for that case.
    connect(MPages, &QTabWidget::currentChanged, this, [this] { MPagesChange(); });
    // The filter sits on the application because the keys also have to be seen when a cell's
    // in-place editor or a header field has the focus. It therefore receives events of other
    // windows too, and eventFilter sorts them out.
    qApp->installEventFilter(this);
}

TPersonSheetDialog::~TPersonSheetDialog()
{
    // The filter goes first, so that no key press can reach a window whose engine is already gone.
    qApp->removeEventFilter(this);
    // The engine's grids point at widgets the window frees.
    m_engine.reset();
}

// Builds the tab and its stack, and records both under the page number. It has to run before the
// engine asks GridMaker for that page, since the lookup there throws for an unknown page. The grid
// lies in a stack rather than directly in the layout so that copies can later take its place on
// the same tab.
output::TSpreadSheet* TPersonSheetDialog::AddGridPage(int page, const QString& tabName, const QString& caption,
                                                      const QString& gridName, const std::vector<int>& colWidths)
{
    auto* tab = new QWidget(MPages);
    tab->setObjectName(tabName);
    auto* tabLayout = new QVBoxLayout(tab);
    tabLayout->setContentsMargins(0, 0, 0, 0);
    tabLayout->setSpacing(0);
    auto* stack = new QStackedWidget(tab);
    auto* sheet = new output::TSpreadSheet(stack);
    sheet->setObjectName(gridName);
    SetupEditorGrid(sheet, colWidths);
    // The page number travels with the widget, and copies get the same one.
    sheet->setProperty("Tag", page);
    stack->addWidget(sheet);
    tabLayout->addWidget(stack, 1);
    m_ownSheets[page] = sheet;
    m_stacks[page] = stack;
    m_tabLayouts[page] = tabLayout;
    // The tab's index is kept for good, so inserting, removing or moving tabs ahead of this one
    // later would make CurrentPage report the wrong page.
    m_tabOfPage[page] = MPages->addTab(tab, caption);
    return sheet;
}

// Gives a null pointer for a page that AddGridPage has not built.
QVBoxLayout* TPersonSheetDialog::TabLayout(int page) const
{
    const auto it = m_tabLayouts.find(page);
    return it == m_tabLayouts.end() ? nullptr : it->second;
}

// Builds the row of arrows, copy counter and buttons for one group of pages. The arrows are bound
// to this group through the captured number, but the add and delete buttons trigger actions shared
// by all pagers, and those take their group from ActionGroup.
TPersonSheetDialog::TPager& TPersonSheetDialog::AddPager(int group, QWidget* parent, const QString& suffix,
                                                         bool withDelete)
{
    TPager& p = m_pagers[group];
    p.Plate = new QWidget(parent);
    p.Plate->setObjectName(QStringLiteral("PagerPlate") + suffix);
    auto* l = new QHBoxLayout(p.Plate);
    l->setContentsMargins(2, 2, 2, 2);
    p.Changer = new TUpDown(p.Plate);
    p.Changer->setObjectName(QStringLiteral("DynamicPageChanger") + suffix);
    // The callback's result decides whether the arrows keep the new position.
    p.Changer->OnChangingEx = [this, group](TUpDown*, int position) { return DynamicPager(group, position); };
    p.Label = new QLabel(QStringLiteral("00/00"), p.Plate);
    p.Label->setObjectName(QStringLiteral("CurrentDynamicPageLabel") + suffix);
    p.Label->setAlignment(Qt::AlignCenter);
    p.Label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    p.Add = new QPushButton(AC_AddDynamicPage->text(), p.Plate);
    p.Add->setObjectName(QStringLiteral("AddDynamicPage") + suffix);
    p.Add->setAutoDefault(false);
    connect(p.Add, &QPushButton::clicked, AC_AddDynamicPage, &QAction::trigger);
    l->addWidget(p.Changer);
    l->addWidget(p.Label, 1);
    l->addWidget(p.Add);
    if (withDelete) {
        // The delete action is made with the first pager that wants it and reused by later ones; a
        // second one would connect a second handler and object name.
        if (!AC_DelDynamicPage) {
            AC_DelDynamicPage = AddFormAction(this, QStringLiteral("AC_DelDynamicPage"),
                                              QStringLiteral("- Lap törlése"), QKeySequence());
            connect(AC_DelDynamicPage, &QAction::triggered, this, [this] { AC_DelDynamicPageExecute(); });
        }
        p.Del = new QPushButton(AC_DelDynamicPage->text(), p.Plate);
        p.Del->setObjectName(QStringLiteral("DelDynamicPage") + suffix);
        p.Del->setAutoDefault(false);
        connect(p.Del, &QPushButton::clicked, AC_DelDynamicPage, &QAction::trigger);
        l->addWidget(p.Del);
    }
    return p;
}

// Wraps the page's existing widget instead of making a new one, so the column count is ignored.
// The raw pointer noted in m_gridOfSheet stays valid only while the receiver of the returned
// object keeps it alive.
std::function<std::unique_ptr<TCellGrid>(int page, int cols)> TPersonSheetDialog::GridMaker()
{
    return [this](int page, int) -> std::unique_ptr<TCellGrid> {
        auto grid = std::make_unique<TSpreadSheetGrid>(m_ownSheets.at(page));
        m_gridOfSheet[m_ownSheets.at(page)] = grid.get();
        return grid;
    };
}

// Takes over the engine and starts the editing. The hooks are set before LoadHeader and OpenSheet,
// so whatever the engine creates, removes or stores from then on already reaches the widgets and
// the header.
void TPersonSheetDialog::AttachEngine(std::unique_ptr<TGridPageEngine> engine)
{
    m_engine = std::move(engine);
    // A copy takes its look from the pattern grid through AssignTo, then gets its own name and
    // joins the page's stack. It is entered in m_gridOfSheet before ownership passes to the
    // engine, because gridOf ignores sheets that are not listed there.
    m_engine->CreateCopyGrid = [this](int page, int instance, const TCellGrid& pattern) {
        auto* own = static_cast<const TSpreadSheetGrid&>(pattern).Sheet();
        QStackedWidget* stack = m_stacks.at(page);
        auto* sheet = new output::TSpreadSheet(stack);
        own->AssignTo(sheet);
        sheet->setObjectName(CopyGridName(own->objectName(), page, instance));
        sheet->setProperty("Tag", page);
        stack->addWidget(sheet);
        auto grid = std::make_unique<TSpreadSheetGrid>(sheet);
        m_gridOfSheet[sheet] = grid.get();
        return std::unique_ptr<TCellGrid>(std::move(grid));
    };
    m_engine->GridRemoved = [this](TCellGrid* grid, bool keptAsPattern) {
        auto* sheet = static_cast<TSpreadSheetGrid*>(grid)->Sheet();
        if (keptAsPattern) {
            // Later copies are still made from the page's own grid.
            sheet->hide();
            return;
        }
        // The map entry goes before the widget, so no key press can look up a grid that is being
        // removed. The widget itself is freed only when control returns to the event loop, as the
        // removal may have been started from one of its own events.
        m_gridOfSheet.erase(sheet);
        m_stacks.at(grid->Tag)->removeWidget(sheet);
        sheet->deleteLater();
    };
    // The grid may have been hidden when it was kept as a pattern, so it is shown before it
    // becomes the stack's current widget.
    m_engine->BringToFront = [this](TCellGrid* grid) {
        auto* sheet = static_cast<TSpreadSheetGrid*>(grid)->Sheet();
        sheet->show();
        m_stacks.at(grid->Tag)->setCurrentWidget(sheet);
    };
    m_engine->OnStoreHeader = [this](TFieldSheet& sheet) { StoreHeader(sheet); };
    m_engine->OnStoreDocument = [this] { StoreDocument(); };
    for (auto& [sheet, grid] : m_gridOfSheet) {
        (void)grid;
        WatchKeys(sheet);
    }
    const QRect screen = QApplication::primaryScreen() ? QApplication::primaryScreen()->geometry() : QRect();
    // Centres the window horizontally and puts it near the top: on a screen 1920 wide, a window
    // 1000 wide starts at x = 460.
    move((screen.width() - width()) / 2, 5);
    LoadHeader();
    OpenSheet();
    RefreshPagerLabels();
}

// Names a copy after its page's own grid. For page 2 and instance 3, a name beginning with
// "SS_0608_" gives "DSS_0608_02P3", whatever follows the prefix, while a grid called "Grid" gives
// "GridP3".
QString TPersonSheetDialog::CopyGridName(const QString& ownName, int page, int instance) const
{
    return ownName.startsWith(QLatin1String("SS_0608_"))
               ? QStringLiteral("DSS_0608_%1P%2").arg(page, 2, 10, QLatin1Char('0')).arg(instance)
               : ownName + QStringLiteral("P%1").arg(instance);
}

// Undoes the engine's work but keeps the tabs and the pages' own sheets, so that another engine
// can be attached. That one has to get its grids from GridMaker again, because the map from sheets
// to grids is emptied here.
void TPersonSheetDialog::DropEngine()
{
    // Runs from the last widget down, since removing one shifts the indexes of those after it.
    for (auto& [page, stack] : m_stacks)
        for (int i = stack->count() - 1; i >= 0; --i) {
            QWidget* w = stack->widget(i);
            if (w == m_ownSheets.at(page)) continue;
            stack->removeWidget(w);
            w->deleteLater();
        }
    // Cleared before the engine goes, as its values point at grids the engine owns.
    m_gridOfSheet.clear();
    m_engine.reset();
}

// Marks a control outside the grids so that eventFilter handles Enter and the arrows in it. Grid
// sheets listed in m_gridOfSheet are recognised without the mark.
void TPersonSheetDialog::WatchKeys(QWidget* control)
{
    control->setProperty("SheetKeyDown", true);
}

output::TSpreadSheet* TPersonSheetDialog::ShownSheet(int page) const
{
    TCellGrid* g = m_engine ? m_engine->ShownGrid(page) : nullptr;
    return g ? static_cast<TSpreadSheetGrid*>(g)->Sheet() : nullptr;
}

// Turns the current tab back into a page number. A tab that AddGridPage did not make yields 0,
// which MPagesChange treats as the header.
int TPersonSheetDialog::CurrentPage() const
{
    const int tab = MPages->currentIndex();
    for (const auto& [page, index] : m_tabOfPage)
        if (index == tab) return page;
    return 0;
}

const TPersonSheetDialog::TPager* TPersonSheetDialog::Pager(int group) const
{
    const auto it = m_pagers.find(group);
    return it == m_pagers.end() ? nullptr : &it->second;
}

QPoint TPersonSheetDialog::FirstCell(int) const
{
    return QPoint(1, 1);
}

// The group the add and delete actions work on, taken from the page in view. It needs an attached
// engine, and the callers treat a negative result as a page without copies.
int TPersonSheetDialog::ActionGroup() const
{
    return m_engine->GroupOfPage(CurrentPage());
}

QString TPersonSheetDialog::AddQuestion() const
{
    return QStringLiteral("Új lap létrehozását választotta! Folytatja?");
}

void TPersonSheetDialog::RestoreDocuments()
{
    m_engine->RestoreBackup();
}

// Puts the focus where typing should start: on the header for page 0, else on the first cell of
// the copy in view. It is also called after paging, adding or deleting, when the tab stays the
// same but the sheet behind it changes.
void TPersonSheetDialog::MPagesChange()
{
    if (!m_engine) return;
    const int page = CurrentPage();
    if (page == 0) {
        FocusHeader();
        return;
    }
    output::TSpreadSheet* sheet = ShownSheet(page);
    if (!sheet) return;
    m_stacks.at(page)->setCurrentWidget(sheet);
    sheet->setFocus();
    const QPoint cell = FirstCell(page);
    output::SelectGridCell(sheet, cell.x(), cell.y());
}

void TPersonSheetDialog::AC_NextPageExecute()
{
    // Wraps round: with four tabs, index 3 is followed by (3 + 1) % 4 = 0.
    MPages->setCurrentIndex((MPages->currentIndex() + 1) % MPages->count());
}

void TPersonSheetDialog::AC_NextControlExecute()
{
    focusNextChild();
}

void TPersonSheetDialog::AC_ExitExecute()
{
    Leave();
}

void TPersonSheetDialog::AC_StoreExecute()
{
    // If another tab was in view, this runs MPagesChange and moves the focus before anything is
    // stored.
    MPages->setCurrentIndex(0);
    m_engine->StoreAll(true);
    FinishStored();
}

void TPersonSheetDialog::AC_AddDynamicPageExecute()
{
    const int group = ActionGroup();
    // The conditions are checked from left to right, so the question appears only when the page
    // has a group and the group is still below MaxCopies.
    if (group >= 0 && m_engine->Group(group).Count() < m_engine->Rules().MaxCopies &&
        library::AskQuestion(AddQuestion(), 0, QStringLiteral("Kérdés")) == library::IDYES) {
        m_engine->AddCopy(group);
        // Not every group needs a pager. Current counts from 0 and the pager from 1, hence the
        // added 1.
        if (TPager* p = m_pagers.count(group) ? &m_pagers.at(group) : nullptr)
            p->Changer->SetPosition(m_engine->Group(group).Current + 1);
        MPagesChange();
    }
    // Runs after a refusal as well, which is harmless because it only copies the engine's state to
    // the pagers.
    RefreshPagerLabels();
}

void TPersonSheetDialog::AC_DelDynamicPageExecute()
{
    const int group = ActionGroup();
    // The last remaining copy cannot be deleted here, so the group keeps at least one.
    if (group >= 0 && m_engine->Group(group).Count() > 1 &&
        library::AskQuestion(QStringLiteral("A lapot valóban törölni kívánja?"), 0, QStringLiteral("Kérdés")) ==
            library::IDYES) {
        m_engine->DeleteCopy(group, m_engine->Group(group).Current);
        // Current is read again because deleting the copy in view may change which one is shown.
        if (TPager* p = m_pagers.count(group) ? &m_pagers.at(group) : nullptr)
            p->Changer->SetPosition(m_engine->Group(group).Current + 1);
        MPagesChange();
    }
    RefreshPagerLabels();
}

// Stores the entries first, so that the printout is made from the document as it now stands on the
// screen. Unlike AC_StoreExecute it does not call FinishStored.
void TPersonSheetDialog::AC_PrintExecute()
{
    TDokumentum& doc = m_engine->Doc();
    doc.SetKind(m_kind);
    m_engine->StoreAll(true);
    PrintDocument(m_kind, doc, false, false, m_pdfFileName);
}

void TPersonSheetDialog::AC_MezokodKeresesExecute()
{
    ShowFieldCodeSearch(m_kind, QString(), 1, &m_doc);
}

// Shows the copy at a pager position and tells the pager whether to accept it. Positions count
// from 1 and copies from 0, so position 2 shows copy 1; position 0 or one beyond the count is
// refused and changes nothing.
bool TPersonSheetDialog::DynamicPager(int group, int position)
{
    if (group < 0 || group >= m_engine->GroupCount() || position < 1 || position > m_engine->Group(group).Count())
        return false;
    m_engine->ShowCopy(group, position - 1);
    RefreshPagerLabels();
    MPagesChange();
    return true;
}

// Brings every pager in line with the engine, which holds the real count and current copy. It has
// to follow each change of those two.
void TPersonSheetDialog::RefreshPagerLabels()
{
    for (auto& [group, pager] : m_pagers) {
        pager.Label->setText(m_engine->PagerText(group));
        pager.Changer->SetPosition(m_engine->Group(group).Current + 1);
    }
}

void TPersonSheetDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only the first showing sets the focus; showing the window again later leaves the current
    // cell alone.
    if (m_shown) return;
    m_shown = true;
    // The first control of the page shown takes the focus.
    QTimer::singleShot(0, this, [this] { MPagesChange(); });
}

// Climbs from a widget to the spreadsheet that contains it, so a cell's in-place editor leads to
// its sheet. A sheet without an engine grid gives null, which lets callers use m_gridOfSheet.at on
// the result.
output::TSpreadSheet* TPersonSheetDialog::gridOf(QObject* widget) const
{
    for (QObject* o = widget; o; o = o->parent())
        if (auto* s = qobject_cast<output::TSpreadSheet*>(o)) return m_gridOfSheet.count(s) ? s : nullptr;
    return nullptr;
}

void TPersonSheetDialog::recalculate()
{
    // Cleared before the early return, or a skipped run would block all later scheduling.
    m_recalcPending = false;
    if (Finished() || !m_engine) return;
    m_engine->Recalculate();
}

// Delays the recalculation until the key being filtered has been delivered, because the cell may
// take its new value only then. Several keys arriving before the timer fires share one run.
void TPersonSheetDialog::scheduleRecalculate()
{
    if (m_recalcPending) return;
    m_recalcPending = true;
    QTimer::singleShot(0, this, [this] { recalculate(); });
}

// Returning true swallows the key, returning false lets the focused widget have it as well. Only
// key presses inside this window count, and there only those in a grid or in a control marked by
// WatchKeys.
bool TPersonSheetDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || Finished() || !m_engine || !watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (widget->window() != this) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    output::TSpreadSheet* sheet = gridOf(widget);
    // The sheet itself has the focus here; inEditor means a child of it, such as the cell's
    // editor, has it.
    const bool onGrid = sheet && widget == sheet;
    const bool inEditor = sheet && widget != sheet;
    if (!sheet && !widget->property("SheetKeyDown").toBool()) return false;
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // In a field outside the grids Enter acts like Tab. The focus moves first, so the field is
        // left before the totals are computed.
        if (!sheet) {
            AC_NextControlExecute();
            recalculate();
            return true;
        }
        // In a grid Enter keeps its meaning; the totals follow.
        scheduleRecalculate();
        return false;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        // While a cell is being edited the arrows belong to the editor. Otherwise the step is one
        // column or one row: Left gives dc = -1 and dr = 0, Down gives dc = 0 and dr = 1, and the
        // engine looks for the nearest cell that way.
        if (onGrid && !sheet->EditorMode()) {
            const int dc = key->key() == Qt::Key_Left ? -1 : key->key() == Qt::Key_Right ? 1 : 0;
            const int dr = key->key() == Qt::Key_Up ? -1 : key->key() == Qt::Key_Down ? 1 : 0;
            TGridPageEngine::MoveToNearest(*m_gridOfSheet.at(sheet), dc, dr);
            recalculate();
            return true;
        }
        scheduleRecalculate();
        return false;
    case Qt::Key_Insert:
        if (onGrid) {
            m_engine->InsertRepeatRow(*m_gridOfSheet.at(sheet));
            return true;
        }
        return false;
    case Qt::Key_Delete:
        // Whether Delete empties the cell, and whether the totals follow at once, is decided by
        // two separate calls. The key is passed on to the grid in either case.
        if (onGrid && !inEditor && DeleteClearsCell() && !sheet->EditorMode()) {
            m_engine->ClearCell(*m_gridOfSheet.at(sheet), sheet->Col(), sheet->Row());
            if (DeleteRecalculates()) recalculate();
        }
        return false;
    default:
        return false;
    }
}

// --- TPersonIdentityDialog --------------------------------------------

void TPersonIdentityDialog::BuildIdentity(THeaderLayout& h, const QStringList& codes)
{
    // The order of the codes is fixed: LoadIdentity and StoreIdentity address them by position, 0
    // to 10. The list needs all eleven entries, with an empty string for a field the form lacks.
    m_identityCodes = codes;
    const QString taxNumber = QStringLiteral("99999999\\-9\\-99;0;_");
    const QString identifier = QStringLiteral("9999999999;0;_");
    Edit_CegAdoszam = h.AddMask(QStringLiteral("Az adózó adószáma :"), QStringLiteral("Edit_CegAdoszam"), taxNumber, true);
    // Without a code at position 1 this field is not created, and loading and storing both test
    // the pointer.
    if (!codes.value(1).isEmpty())
        Edit_CegAdojel =
            h.AddMask(QStringLiteral("adóazonosító jele :"), QStringLiteral("Edit_CegAdojel"), identifier, true);
    Edit_Cegnev = h.AddText(QStringLiteral("neve :"), QStringLiteral("Edit_Cegnev"), 80, false, true);
    Edit_M_Adojel = h.AddMask(QStringLiteral("A magánszemély adóazonosító jele :"), QStringLiteral("Edit_M_Adojel"),
                              identifier);
    EditCombo_M_Neme = h.AddCombo(QStringLiteral("neme :"), QStringLiteral("EditCombo_M_Neme"),
                                  {QString(), QStringLiteral("férfi"), QStringLiteral("nő")});
    Edit_M_Allampolgar =
        h.AddText(QStringLiteral("állampolgársága :"), QStringLiteral("Edit_M_Allampolgar"), 3, true);
    Edit_M_Adoszam = h.AddMask(QStringLiteral("adószáma :"), QStringLiteral("Edit_M_Adoszam"), taxNumber);
    Edit_M_Ostermeloi =
        h.AddText(QStringLiteral("őstermelői igazolvány száma :"), QStringLiteral("Edit_M_Ostermeloi"), 7);
    Edit_M_CsaladiGazdasag = h.AddText(QStringLiteral("családi gazdaság nyilvántartási száma :"),
                                       QStringLiteral("Edit_M_CsaladiGazdasag"), 10);
    Edit_M_RegSzam = h.AddText(QStringLiteral("regisztrációs száma :"), QStringLiteral("Edit_M_RegSzam"), 10);
    Edit_M_Neve = h.AddText(QStringLiteral("neve :"), QStringLiteral("Edit_M_Neve"), 80);
}

void TPersonIdentityDialog::LoadIdentity()
{
    // The identity is read from the document's first item.
    const platform::TStringList& s = *Engine().Doc().Items(0);
    auto v = [&](int i) { return s.Values(m_identityCodes.at(i)); };
    Edit_CegAdoszam->SetValue(v(0));
    if (Edit_CegAdojel) Edit_CegAdojel->SetValue(v(1));
    Edit_Cegnev->setText(v(2));
    Edit_M_Adojel->SetValue(v(3));
    const QString sex = v(4);
    // The combo's index is the stored code: "1" selects the second item, "2" the third, and
    // anything else the blank first one.
    EditCombo_M_Neme->setCurrentIndex(sex == QLatin1String("1") ? 1 : sex == QLatin1String("2") ? 2 : 0);
    Edit_M_Allampolgar->setText(v(5));
    Edit_M_Adoszam->SetValue(v(6));
    Edit_M_Ostermeloi->setText(v(7));
    Edit_M_CsaladiGazdasag->setText(v(8));
    Edit_M_RegSzam->setText(v(9));
    Edit_M_Neve->setText(v(10));
}

// Writes the fields back in the order of m_identityCodes, so a new field has to be added at the
// same position here, in LoadIdentity and in the callers' lists.
void TPersonIdentityDialog::StoreIdentity(TFieldSheet& sheet) const
{
    const QString values[] = {Edit_CegAdoszam->Value(),
                              Edit_CegAdojel ? Edit_CegAdojel->Value() : QString(),
                              Edit_Cegnev->text(),
                              Edit_M_Adojel->Value(),
                              QString::number(EditCombo_M_Neme->currentIndex()),
                              Edit_M_Allampolgar->text(),
                              Edit_M_Adoszam->Value(),
                              Edit_M_Ostermeloi->text(),
                              Edit_M_CsaladiGazdasag->text(),
                              Edit_M_RegSzam->text(),
                              Edit_M_Neve->text()};
    // Fields with an empty code are skipped, so nothing is written under an empty name.
    for (int i = 0; i < 11; ++i)
        if (!m_identityCodes.at(i).isEmpty()) StoreText(sheet, m_identityCodes.at(i), values[i]);
}

// Adds the remark line below the page's grid. The page must already have been built by
// AddGridPage, because its layout is used without a check.
void TPersonIdentityDialog::AddRemark(int page, const QString& label)
{
    auto* remark = new QWidget(MPages);
    auto* remarkLayout = new QHBoxLayout(remark);
    remarkLayout->addWidget(new QLabel(label, remark));
    Edit_Megjegyzes = new QLineEdit(remark);
    Edit_Megjegyzes->setObjectName(QStringLiteral("Edit_Megjegyzes"));
    Edit_Megjegyzes->setMaxLength(120);
    remarkLayout->addWidget(Edit_Megjegyzes, 1);
    TabLayout(page)->addWidget(remark);
    // With the mark, Enter in the remark moves on to the next control and recalculates, as in the
    // other watched fields.
    WatchKeys(Edit_Megjegyzes);
}

} // namespace returns_ui
