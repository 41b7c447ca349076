/*
 * Shows a document made of drawing commands in a zoomable dialog, where it can be searched,
 * printed, exported, saved and compared. Load takes the document and sets up the window. ShowPage
 * copies a page's command lines into m_shownLines, takes the links out, has the preview render
 * them and calls PaintPage, which merely draws the result at the current zoom. Search hits are
 * written into the document's own pages as colour lines, so ClearHit has to run before printing or
 * storing. m_loading holds back painting while Load changes sizes, zoom and tabs.
 */
#include "output/preview/PreviewFormUnit.h"

#include "library/CommonMessages.h"
#include "library/Dialogs.h"
#include "library/FormattedLabelUnit.h"
#include "library/GeneralCommon.h"
#include "library/ProgressUnit.h"
#include "output/TalvexExportUnit.h"
#include "output/preview/ModalRunner.h"
#include "output/print/Printers2.h"
#include "platform/Codecs.h"
#include "platform/SafeSave.h"

#include <QAction>
#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <cmath>

namespace output
{

using platform::TStringList;

namespace
{

// Pixels per image unit at 100% zoom: an image width of 1050 gives 1050 * 0.734 = 770.7, so the
// page is drawn 771 pixels wide.
constexpr double kPageFactor = 0.734;

bool isLandscape(TPageLayouts layout)
{
    switch (layout) {
    case TPageLayouts::plA5L:
    case TPageLayouts::plA4L:
    case TPageLayouts::plA3L:
    case TPageLayouts::plNormalLeporelloL:
    case TPageLayouts::plSzelesLeporelloL:
        return true;
    default:
        return false;
    }
}

QString layoutName(TPageLayouts layout)
{
    // These names go into a saved list's PAGELAYOUT value. plA4 has no case of its own and comes
    // out of the default branch, as does any layout not listed here.
    switch (layout) {
    case TPageLayouts::plA5: return QStringLiteral("A5");
    case TPageLayouts::plA3: return QStringLiteral("A3");
    case TPageLayouts::plA5L: return QStringLiteral("A5L");
    case TPageLayouts::plA4L: return QStringLiteral("A4L");
    case TPageLayouts::plA3L: return QStringLiteral("A3L");
    case TPageLayouts::plWAC: return QStringLiteral("WAC");
    case TPageLayouts::plNormalLeporello: return QStringLiteral("NormalLeporello");
    case TPageLayouts::plSzelesLeporello: return QStringLiteral("SzelesLeporello");
    case TPageLayouts::plNormalLeporelloL: return QStringLiteral("NormalLeporelloL");
    case TPageLayouts::plSzelesLeporelloL: return QStringLiteral("SzelesLeporelloL");
    default: return QStringLiteral("A4");
    }
}

// "<link=TARGET>COMMAND</link>": target and command, false for other lines.
bool splitLink(const QString& line, QString& target, QString& command)
{
    // For a link with target 42 around TEXT=1;2;0;x the target is "42" and the command is
    // "TEXT=1;2;0;x". An '=' that comes after the '>' belongs to the command, so such a link has
    // an empty target. Without a closing tag the command runs to the end of the line.
    const QString t = line.trimmed();
    if (!t.startsWith(QLatin1String("<link"), Qt::CaseInsensitive)) return false;
    const qsizetype eq = t.indexOf(QLatin1Char('='));
    const qsizetype gt = t.indexOf(QLatin1Char('>'));
    if (gt < 0) return false;
    target = eq >= 0 && eq < gt ? t.mid(eq + 1, gt - eq - 1) : QString();
    const qsizetype end = t.indexOf(QLatin1String("</link>"), gt + 1, Qt::CaseInsensitive);
    command = end < 0 ? t.mid(gt + 1) : t.mid(gt + 1, end - gt - 1);
    return true;
}

} // namespace

// Builds the controls in code and gives them fixed object names, through which Load and
// MentettListakClick find the saved lists button. m_ownPreview is what gets drawn while there is
// no document.
TPreviewForm::TPreviewForm(QWidget* parent) : QDialog(parent), m_ownPreview(std::make_unique<TPagePreview>())
{
    setWindowTitle(QStringLiteral("Nyomtatási előnézet"));
    resize(786, 580);
    setMinimumSize(786, 300);
    m_search = std::make_unique<TPreviewKeresesForm>(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QToolBar(this);
    layout->addWidget(bar);

    // Adding the action to the form is what makes its shortcut work when it sits on no button, and
    // the window context lets it fire whichever child has the focus.
    const auto action = [this](const QString& name, const QString& text, const QKeySequence& key) {
        auto* a = new QAction(text, this);
        a->setObjectName(name);
        if (!key.isEmpty()) a->setShortcut(key);
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
        return a;
    };
    AC_Print = action(QStringLiteral("AC_Print"), QStringLiteral("Nyomtatás [F2]"), Qt::Key_F2);
    AC_MentettListak = action(QStringLiteral("AC_MentettListak"), QStringLiteral("Listák [F9]"), Qt::Key_F9);
    auto* print = new QToolButton(bar);
    print->setObjectName(QStringLiteral("NyomtatButton"));
    print->setDefaultAction(AC_Print);
    print->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bar->addWidget(print);
    auto* lists = new QToolButton(bar);
    lists->setObjectName(QStringLiteral("MentettListakSB"));
    lists->setDefaultAction(AC_MentettListak);
    bar->addWidget(lists);
    auto* pdf = new QToolButton(bar);
    pdf->setObjectName(QStringLiteral("PDFExportSB"));
    pdf->setText(QStringLiteral("PDF"));
    pdf->setToolTip(QStringLiteral("PDF export készítése a nyomtatási előkép tartalmából"));
    bar->addWidget(pdf);
    connect(pdf, &QToolButton::clicked, this, &TPreviewForm::PDFExportClick);
    ZoomTrackBar = new QSlider(Qt::Horizontal, bar);
    ZoomTrackBar->setObjectName(QStringLiteral("ZoomTrackBar"));
    ZoomTrackBar->setRange(40, 135);
    // Set before valueChanged is connected at the end of the constructor, so building the form
    // paints nothing.
    ZoomTrackBar->setValue(100);
    ZoomTrackBar->setTickInterval(4);
    ZoomTrackBar->setMaximumWidth(160);
    bar->addWidget(ZoomTrackBar);
    ZoomPanel = new QLabel(QStringLiteral(" Nagyítás: 100%"), bar);
    ZoomPanel->setObjectName(QStringLiteral("ZoomPanel"));
    bar->addWidget(ZoomPanel);
    const char* hints[] = {"Ugrás az első lapra (Home)", "Lapozás hátra (Balra nyíl)", "Lapozás előre (Jobbra nyíl)",
                           "Ugrás az utolsó lapra (End)"};
    const char* glyphs[] = {"|<", "<", ">", ">|"};
    QToolButton* pageButtons[4];
    for (int i = 0; i < 4; ++i) {
        pageButtons[i] = new QToolButton(bar);
        pageButtons[i]->setObjectName(QStringLiteral("SpeedButton%1").arg(i + 1));
        pageButtons[i]->setText(QString::fromLatin1(glyphs[i]));
        pageButtons[i]->setToolTip(QString::fromUtf8(hints[i]));
        bar->addWidget(pageButtons[i]);
    }
    LapszamPanel = new QLabel(bar);
    LapszamPanel->setObjectName(QStringLiteral("LapszamPanel"));
    LapszamPanel->setAutoFillBackground(true);
    LapszamPanel->setStyleSheet(QStringLiteral("background: white; padding: 2px 8px;"));
    bar->addWidget(LapszamPanel);
    KilepButton = new QPushButton(QStringLiteral("Kilépés [ESC]"), bar);
    KilepButton->setObjectName(QStringLiteral("KilepButton"));
    bar->addWidget(KilepButton);
    connect(KilepButton, &QPushButton::clicked, this, &QDialog::reject);

    PreviewScrollBox = new QScrollArea(this);
    PreviewScrollBox->setObjectName(QStringLiteral("PreviewScrollBox"));
    PreviewScrollBox->setBackgroundRole(QPalette::Dark);
    PreviewImage = new QLabel;
    PreviewImage->setObjectName(QStringLiteral("PreviewImage"));
    // Without tracking, move events come only while a button is held, and eventFilter could not
    // change the cursor over a link.
    PreviewImage->setMouseTracking(true);
    PreviewImage->installEventFilter(this);
    // The scroll area takes ownership of the label, which was made without a parent.
    PreviewScrollBox->setWidget(PreviewImage);
    layout->addWidget(PreviewScrollBox, 1);

    // Stored lists: one tab for the document and one per stored list.
    ExternalPreviewPanel = new QWidget(this);
    ExternalPreviewPanel->setObjectName(QStringLiteral("ExternalPreviewPanel"));
    auto* bottom = new QHBoxLayout(ExternalPreviewPanel);
    bottom->setContentsMargins(2, 2, 2, 2);
    ReportsTabSet = new QTabBar(ExternalPreviewPanel);
    ReportsTabSet->setObjectName(QStringLiteral("ReportsTabSet"));
    ReportsTabSet->setShape(QTabBar::RoundedSouth);
    ReportsTabSet->setContextMenuPolicy(Qt::CustomContextMenu);
    bottom->addWidget(ReportsTabSet, 1);
    StoreReportButton = new QPushButton(QStringLiteral("Tárolás"), ExternalPreviewPanel);
    StoreReportButton->setObjectName(QStringLiteral("StoreReportButton"));
    bottom->addWidget(StoreReportButton);
    SplitModeButton = new QPushButton(QStringLiteral("Osztott nézet"), ExternalPreviewPanel);
    SplitModeButton->setObjectName(QStringLiteral("SplitModeButton"));
    SplitModeButton->setCheckable(true);
    bottom->addWidget(SplitModeButton);
    layout->addWidget(ExternalPreviewPanel);
    ExternalPreviewPanel->hide();
    ReportsTabMenu = new QMenu(this);
    ReportsTabMenu->setObjectName(QStringLiteral("ReportsTabMenu"));
    QAction* deleteOne = ReportsTabMenu->addAction(QStringLiteral("Lista törlése"));
    deleteOne->setObjectName(QStringLiteral("ListaTorleseAction"));
    QAction* deleteAll = ReportsTabMenu->addAction(QStringLiteral("Minden lista törlése"));
    deleteAll->setObjectName(QStringLiteral("MindenListaTorleseAction"));
    connect(deleteOne, &QAction::triggered, this, [this] { DeleteListClick(ReportsTabSet->currentIndex()); });
    connect(deleteAll, &QAction::triggered, this, &TPreviewForm::DeleteAllListsClick);
    connect(ReportsTabSet, &QTabBar::customContextMenuRequested, this, [this](const QPoint& pos) {
        const int tab = ReportsTabSet->tabAt(pos);
        // A right click does not select a tab by itself, and the menu's first action reads
        // currentIndex, so the tab under the mouse is selected first.
        if (tab >= 0) ReportsTabSet->setCurrentIndex(tab);
        ReportsTabMenu->popup(ReportsTabSet->mapToGlobal(pos));
    });
    connect(ReportsTabSet, &QTabBar::currentChanged, this, [this](int tab) {
        // Tab changes made by rebuildTabs arrive with m_loading set and must not draw. The index
        // is -1 once the last tab is gone.
        if (!m_loading && tab >= 0) ShowPage(m_currentPage);
    });

    // Shared by the four buttons and the four page keys. m_pages is read when the key or button is
    // used, so a document loaded later is found; a step beyond either end is turned away in
    // GoToPage.
    const auto page = [this](int which) {
        if (!m_pages) return;
        if (which == 0) GoToPage(1);
        if (which == 1) GoToPage(m_currentPage - 1);
        if (which == 2) GoToPage(m_currentPage + 1);
        if (which == 3) GoToPage(m_pages->PageCount());
    };
    for (int i = 0; i < 4; ++i)
        connect(pageButtons[i], &QToolButton::clicked, this, [page, i] { page(i); });
    // The array lasts only as long as the constructor, but connect stores a copy of run, and the
    // lambdas hold nothing else from here than this and the copied page function.
    const struct
    {
        const char* name;
        QKeySequence key;
        std::function<void()> run;
    } actions[] = {
        {"AC_FirstPage", Qt::Key_Home, [page] { page(0); }},
        {"AC_PriorPage", Qt::Key_PageUp, [page] { page(1); }},
        {"AC_NextPage", Qt::Key_PageDown, [page] { page(2); }},
        {"AC_LastPage", Qt::Key_End, [page] { page(3); }},
        {"AC_UpScroll", Qt::Key_Up, [this] { smoothScroll(true, -1); }},
        {"AC_DownScroll", Qt::Key_Down, [this] { smoothScroll(true, 1); }},
        {"AC_LeftScroll", Qt::Key_Left, [this] { smoothScroll(false, -1); }},
        {"AC_RightScroll", Qt::Key_Right, [this] { smoothScroll(false, 1); }},
        {"AC_ZoomIn", QKeySequence(Qt::CTRL | Qt::Key_Right), [this] { SetZoom(Zoom() + 1); }},
        {"AC_ZoomOut", QKeySequence(Qt::CTRL | Qt::Key_Left), [this] { SetZoom(Zoom() - 1); }},
        {"TovabbKeresesAction", Qt::Key_F3, [this] { TovabbKeresesExecute(); }},
        {"KeresesAction", Qt::Key_F7, [this] { KeresesExecute(); }},
        {"Ef12Action", Qt::Key_F12, [this] { KeresesExecute(); }},
    };
    for (const auto& a : actions) {
        QAction* qa = action(QString::fromLatin1(a.name), QString(), a.key);
        connect(qa, &QAction::triggered, this, a.run);
    }
    // Their original key combinations cannot be typed on this platform.
    SaveScriptAction = action(QStringLiteral("SaveScriptAction"), QStringLiteral("Script mentése"), QKeySequence());
    Action1 = action(QStringLiteral("Action1"), QString(), QKeySequence());
    StoreReportAction = action(QStringLiteral("StoreReportAction"), QStringLiteral("Tárolás"), QKeySequence());
    SwitchToSplitMode = action(QStringLiteral("SwitchToSplitMode"), QStringLiteral("Osztott nézet"), QKeySequence());
    connect(SaveScriptAction, &QAction::triggered, this, &TPreviewForm::SaveScriptExecute);
    connect(Action1, &QAction::triggered, this, &TPreviewForm::Action1Execute);
    connect(StoreReportAction, &QAction::triggered, this, &TPreviewForm::StoreReportExecute);
    connect(SwitchToSplitMode, &QAction::triggered, this, [this] { SetSplitMode(!m_splitMode); });
    connect(StoreReportButton, &QPushButton::clicked, StoreReportAction, &QAction::trigger);
    // clicked comes from the user and not from setChecked, so SetSplitMode can set the button
    // without being called again.
    connect(SplitModeButton, &QPushButton::clicked, this, [this](bool on) { SetSplitMode(on); });
    connect(AC_Print, &QAction::triggered, this, &TPreviewForm::AC_PrintExecute);
    connect(AC_MentettListak, &QAction::triggered, this, &TPreviewForm::MentettListakClick);
    connect(ZoomTrackBar, &QSlider::valueChanged, this, &TPreviewForm::zoomChanged);
}

TPreviewForm::~TPreviewForm() = default;

int TPreviewForm::Zoom() const
{
    return ZoomTrackBar->value();
}

// The repaint comes through the bar's valueChanged signal and zoomChanged; setting the value it
// already has sends no signal.
void TPreviewForm::SetZoom(int zoom)
{
    ZoomTrackBar->setValue(zoom); // the bar keeps it within 40..135
}

QString TPreviewForm::PageLabel() const
{
    return LapszamPanel->text();
}

// The document is used through a plain pointer and has to outlive its use here. ScreenSize,
// CurrentTitle, StoredLists, PrintSetup, AllowPrint and OnSavedListsClick are read during this
// call, so they have to be set before it.
bool TPreviewForm::Load(TDocumentPages* pages, const QString& listIniFile, bool repaginate)
{
    m_pages = pages;
    m_links.clear();
    m_linksShown = false;
    m_listIniFile = listIniFile;
    m_listMenu.reset();
    if (!listIniFile.isEmpty()) {
        QDir().mkpath(QFileInfo(listIniFile).absolutePath());
        m_listMenu = std::make_unique<TParametersPopupMenuClass>(listIniFile, QStringLiteral("Lista mentése..."));
        // The menu's constructor has already built the items without knowing this name, so the
        // Refresh below builds them again with the group left out.
        m_listMenu->HiddenGroup = kLastListGroup;
        m_listMenu->OnSave = [this](TParametersINIClass* s) { SaveList(s); };
        m_listMenu->OnDelete = [this](TParametersINIClass* s) { DeleteListFile(s); };
        // Only saving and deleting are offered: NoDefault disables the default box and SaveOnly
        // the load choice.
        m_listMenu->NoDefault = true;
        m_listMenu->DialogTitle = QStringLiteral("Lista");
        m_listMenu->SaveOnly = true;
        m_listMenu->Refresh();
    }
    // Without an INI file the button still shows if the owner handles saved lists itself through
    // OnSavedListsClick.
    AC_MentettListak->setEnabled(m_listMenu || OnSavedListsClick);
    AC_MentettListak->setVisible(AC_MentettListak->isEnabled());
    if (auto* button = findChild<QToolButton*>(QStringLiteral("MentettListakSB")))
        button->setVisible(AC_MentettListak->isEnabled());

    // From here on the resizes, the slider and the tabs would each start a paint with sizes that
    // are only half set.
    m_loading = true;
    // A ScreenSize that is not empty wins over the real screen, so the layout below can be worked
    // out for any given size.
    const QSize screen = ScreenSize.isEmpty() && QGuiApplication::primaryScreen()
                             ? QGuiApplication::primaryScreen()->size()
                             : ScreenSize;
    int zoom = 100;
    if (screen.width() <= 800) {
        resize(800, height());
        zoom = 94;
    } else {
        resize(820, height());
    }
    if (screen.width() < 800) {
        setMinimumWidth(640);
        resize(screen.width(), screen.height() - 24);
    }
    TPagePreview& preview = pages ? pages->Preview() : *m_ownPreview;
    // At least 1, because both sizes are used as divisors later on.
    m_pageWidth = std::max(1, preview.PageWidth());
    m_pageHeight = std::max(1, preview.PageHeight());
    m_imageWidth = 1050;
    m_imageHeight = 1485;
    if (isLandscape(preview.PageLayout())) std::swap(m_imageWidth, m_imageHeight);
    // The image takes the screen's size and the zoom changes the other way, so the page starts at
    // about its usual size. On a 1920 x 1080 screen a portrait page of 2100 x 2970 has 1920/1050 =
    // 1.83 against 1080/1485 = 0.73, so the zoom is 1050/1920 = 55% and the image 1920 x 2715. The
    // page is then 1920 * 0.734 * 0.55 = 775 pixels wide instead of 771. On 800 x 600 a portrait
    // image is larger than the screen both ways, and the 94 stays.
    if (!screen.isEmpty() && (m_imageWidth < screen.width() || m_imageHeight < screen.height())) {
        if (double(screen.width()) / m_imageWidth > double(screen.height()) / m_imageHeight) {
            zoom = int(std::lround(double(m_imageWidth) / screen.width() * 100));
            m_imageWidth = screen.width();
            m_imageHeight = int(std::lround(double(m_pageHeight) / m_pageWidth * screen.width()));
        } else {
            zoom = int(std::lround(double(m_imageHeight) / screen.height() * 100));
            m_imageHeight = screen.height();
            m_imageWidth = int(std::lround(double(m_pageWidth) / m_pageHeight * screen.height()));
        }
    }
    ZoomTrackBar->setValue(zoom);
    // zoomChanged returns early while m_loading is set, so the panel's text has to be written
    // here.
    ZoomPanel->setText(QStringLiteral(" Nagyítás: %1%").arg(Zoom()));

    if (repaginate && pages) {
        TPagePreviewPageList source, result;
        // The pages are copied out first, because the result replaces them in the same document.
        // This may change the page count, so it is done before the first page is shown.
        pages->CopyToPageList(source);
        pages->Preview().Repaginate(source, result);
        pages->LoadFromPageList(result);
    }
    m_splitMode = false;
    SplitModeButton->setChecked(false);
    rebuildTabs();
    ExternalPreviewPanel->setVisible(StoredLists != nullptr);
    // Has to be off before ShowPage, or PaintPage would return without drawing.
    m_loading = false;
    m_currentPage = 1;
    ShowPage(1);
    PreviewScrollBox->horizontalScrollBar()->setValue(0);
    PreviewScrollBox->verticalScrollBar()->setValue(0);
    // Printing needs a setup dialog, permission and at least one installed printer.
    // AC_PrintExecute looks at this enabled state again.
    AC_Print->setEnabled(PrintSetup && AllowPrint && !CurrentPrinterProvider().Printers().isEmpty());
    return true;
}

void TPreviewForm::ShowPage(int n)
{
    // n is not checked here, GoToPage does that; a page outside the document comes out empty.
    // m_shownLines is a copy, so removing link marks and adding highlight lines leaves the
    // document alone. highlightLinks needs the line numbers just taken by scanLinks, and both must
    // be done before RenderPage.
    m_currentPage = n;
    const int tab = ShownList();
    pageOfTab(tab, n, m_shownLines);
    scanLinks();
    if (m_linksShown) highlightLinks();
    TPagePreview& preview = m_pages ? m_pages->Preview() : *m_ownPreview;
    preview.RenderPage(m_shownLines);
    m_partnerLines.Clear();
    // The partner wraps round: with three tabs, tab 2 is paired with (2 + 1) % 3 = tab 0, and with
    // a single tab the page stands beside itself.
    if (m_splitMode) {
        // The next tab's page, drawn by an interpreter of its own.
        pageOfTab((tab + 1) % std::max(1, ReportsTabSet->count()), n, m_partnerLines);
        if (!m_partnerPreview) m_partnerPreview = std::make_unique<TPagePreview>();
        // Same layout and size as the main page, since PaintPage draws both into rectangles of
        // equal size.
        m_partnerPreview->SetPageLayout(preview.PageLayout());
        m_partnerPreview->SetPageSize(preview.PageWidth(), preview.PageHeight());
        m_partnerPreview->RenderPage(m_partnerLines);
    }
    LapszamPanel->setText(QStringLiteral("%1 / %2").arg(n).arg(m_pages ? m_pages->PageCount() : 0));
    PaintPage();
}

void TPreviewForm::GoToPage(int n)
{
    // Called for each request, before the check below, so a handler can see a page that is then
    // not shown: the prior key on page 1 asks for page 0.
    if (OnPageChange) OnPageChange(this, m_currentPage, n);
    if (!m_pages || n < 1 || n > m_pages->PageCount() || n == m_currentPage) return;
    ShowPage(n);
}

QRectF TPreviewForm::pageRectOnImage() const
{
    return m_pageRect;
}

void TPreviewForm::PaintPage()
{
    // A handler that changes the zoom or size in OnBeforePaint would lead back here, and
    // m_painting cuts that short. The zoom is read after the event, so a value set there still
    // counts.
    if (m_loading || m_painting) return;
    m_painting = true;
    if (OnBeforePaint) OnBeforePaint(this);
    const double factor = kPageFactor * Zoom() / 100.0;
    const int w = int(std::lround(m_imageWidth * factor));
    const int h = int(std::lround(m_imageHeight * factor));
    const QSize client = PreviewScrollBox->viewport()->size();
    // Centres a page that is smaller than the viewport: 1090 high in a viewport of 1200 gives
    // (1200 + 8 - 1090) / 2 = 59. A page that does not fit starts at 0 and is scrolled.
    const int dy = h < client.height() + 8 ? (client.height() + 8 - h) / 2 : 0;
    // In split mode the partner page stands to the right: twice the width and a gap.
    const int fullWidth = m_splitMode ? 2 * w + 8 : w;
    const int dx = fullWidth < client.width() + 8 ? (client.width() + 8 - fullWidth) / 2 : 0;
    // Never smaller than the viewport, so the dark background also fills the space around a small
    // page.
    QPixmap pixmap(std::max(fullWidth + 8, client.width()), std::max(h + 8, client.height()));
    pixmap.fill(palette().color(QPalette::Dark));
    // Kept for LinkAt and Action1Execute, which turn page units into positions on this image.
    m_pageRect = QRectF(dx, dy, w, h);
    {
        // The block around the painter ends it before the pixmap is handed to the label.
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        const auto drawPage = [&](const TPagePreview& preview, const QRectF& rect) {
            painter.fillRect(rect, Qt::white);
            preview.StretchDraw(painter, rect);
            painter.setPen(Qt::black);
            // One pixel less on the right and at the bottom keeps the frame within the page's
            // rectangle.
            painter.drawRect(rect.adjusted(0, 0, -1, -1));
        };
        drawPage(m_pages ? m_pages->Preview() : *m_ownPreview, m_pageRect);
        if (m_splitMode && m_partnerPreview) drawPage(*m_partnerPreview, m_pageRect.translated(w + 8, 0));
    }
    PreviewImage->setPixmap(pixmap);
    PreviewImage->resize(pixmap.size());
    m_painting = false;
}

void TPreviewForm::zoomChanged()
{
    if (m_loading) return;
    ZoomTrackBar->setToolTip(QStringLiteral("%1%").arg(Zoom()));
    ZoomPanel->setText(QStringLiteral(" Nagyítás: %1%").arg(Zoom()));
    if (OnZoomChange) OnZoomChange(this);
    PaintPage();
}

void TPreviewForm::smoothScroll(bool vertical, int direction)
{
    if (m_scrolling) return; // a held key does not pile up
    m_scrolling = true;
    QScrollBar* bar = vertical ? PreviewScrollBox->verticalScrollBar() : PreviewScrollBox->horizontalScrollBar();
    // Sixty steps move 54 * 1 + 6 * 2 = 66 units and fifty move 44 + 12 = 56, the last six being
    // double. The bar itself stops at its ends.
    const int steps = vertical ? 60 : 50;
    for (int i = 0; i < steps; ++i) {
        const int step = i >= steps - 6 ? 2 : 1;
        bar->setValue(bar->value() + direction * step);
        // Lets each step be painted, but also lets further key presses in, which m_scrolling then
        // turns away.
        QCoreApplication::processEvents();
    }
    m_scrolling = false;
}

void TPreviewForm::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    PaintPage();
}

void TPreviewForm::keyPressEvent(QKeyEvent* event)
{
    // Links show while Ctrl is down and hide again in keyReleaseEvent. In split mode the key is
    // swallowed without effect, and its auto-repeat goes on to the dialog.
    if (event->key() == Qt::Key_Control && !event->isAutoRepeat()) {
        if (!m_splitMode) SetLinksShown(true);
        return;
    }
    // Tested by text and not by key code, so the number pad and any keyboard layout work alike.
    if (event->text() == QLatin1String("+")) {
        SetZoom(Zoom() + 1);
        return;
    }
    if (event->text() == QLatin1String("-")) {
        SetZoom(Zoom() - 1);
        return;
    }
    QDialog::keyPressEvent(event);
}

void TPreviewForm::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Control && !event->isAutoRepeat()) {
        SetLinksShown(false);
        return;
    }
    QDialog::keyReleaseEvent(event);
}

// ---- search -------------------------------------------------------------------

bool TPreviewForm::MatchesSearch(const QString& line, const QString& text, int mode, int options)
{
    if (!line.left(4).toUpper().startsWith(QLatin1String("TEXT")) || line.size() < 4) return false;
    QString rest = line.mid(4);
    // Drops the three fields before the text: "TEXT=100;200;0;big red car" leaves "big red car".
    // With fewer than three separators nothing is left, and so nothing can match.
    for (int i = 0; i < 3; ++i) {
        const qsizetype at = rest.indexOf(QLatin1Char(';'));
        rest = at < 0 ? QString() : rest.mid(at + 1);
    }
    QString hay = rest.trimmed();
    QString needle = text;
    // Option bit 1 makes the search case sensitive. Bit 2 is handled in Search.
    if (!(options & 1)) {
        hay = hay.toUpper();
        needle = needle.toUpper();
    }
    // An empty text would otherwise be found at the start of every line.
    if (needle.isEmpty()) return false;
    // p counts from 1, so 0 means not found. Mode 1 takes the text anywhere, mode 0 at the start
    // of a word, other modes as a whole word. For "red" in "big red car" p is 5, the character
    // before it is at(3), a space, and end is 4 + 3 = 7, again a space, so it passes as a whole
    // word.
    const qsizetype p = hay.indexOf(needle) + 1;
    if (p <= 0) return false;
    if (mode == 1) return true;
    const bool wordStart = p == 1 || hay.at(p - 2) == QLatin1Char(' ');
    if (mode == 0) return wordStart;
    const qsizetype end = p - 1 + needle.size();
    return wordStart && (end == hay.size() || hay.at(end) == QLatin1Char(' '));
}

bool TPreviewForm::searchFrom(int page, int line, const QString& text, int mode, int options)
{
    for (int p = page; p <= m_pages->PageCount(); ++p) {
        const TStringList& lines = m_pages->Pages(p);
        // The given line applies to the first page alone; later pages are searched from their top.
        for (int l = p == page ? line : 0; l < lines.Count(); ++l) {
            if (!MatchesSearch(lines.Strings(l), text, mode, options)) continue;
            HitPage = p;
            HitLine = l;
            // The hit shows red.
            TStringList& marked = m_pages->Pages(p);
            marked.Insert(l + 1, QStringLiteral("FontColor=0"));
            marked.Insert(l, QStringLiteral("FontColor=255"));
            return true;
        }
    }
    return false;
}

bool TPreviewForm::Search(const QString& text, int mode, bool continueSearch, int options)
{
    if (!m_pages) return false;
    int page = 1, line = 0;
    // ClearHit takes the colour lines out again, and the text found last falls back to HitLine, so
    // HitLine + 1 is the line after it. Both values have to be read before ClearHit sets them to
    // 0.
    if (continueSearch && HitPage > 0) {
        page = HitPage;
        line = HitLine + 1;
    } else if (!continueSearch && (options & 2)) {
        page = m_currentPage;
    }
    ClearHit();
    // If nothing is found from the starting point on, the second call goes through the document
    // from page 1. The search thus wraps round, and a lone hit is found again.
    return searchFrom(page, line, text, mode, options) || searchFrom(1, 0, text, mode, options);
}

void TPreviewForm::ClearHit()
{
    if (HitPage > 0 && m_pages && HitPage <= m_pages->PageCount()) {
        TStringList& lines = m_pages->Pages(HitPage);
        if (HitLine + 2 < lines.Count()) lines.Delete(HitLine + 2);
        if (HitLine < lines.Count()) lines.Delete(HitLine);
    }
    HitPage = 0;
    HitLine = 0;
}

void TPreviewForm::ShowHit(int page, int line)
{
    ShowPage(page);
    // line is the first colour line, so the text found is one below it. The y position is its
    // second field, 200 in "TEXT=100;200;0;x".
    const QString hit = m_pages->Pages(page).Strings(line + 1);
    const qsizetype at = hit.indexOf(QLatin1Char(';'));
    const int y = at < 0 ? 0 : hit.mid(at + 1).section(QLatin1Char(';'), 0, 0).trimmed().toInt();
    QScrollBar* bar = PreviewScrollBox->verticalScrollBar();
    const int range = bar->maximum();
    // The 140 leaves part of the page visible above the hit. With y 1485 on a page 2970 high and a
    // range of 600 the bar goes to 300 - 140 = 160; near the top the result is held at 0.
    bar->setValue(std::clamp(int(std::lround(double(y) / m_pageHeight * range)) - 140, 0, range));
}

void TPreviewForm::KeresesExecute()
{
    if (RunModal(*m_search) != QDialog::Accepted) return;
    // Accepting the dialog with the text unchanged goes on from the last hit, while a changed text
    // starts a new search.
    if (Search(m_search->Text(), m_search->GetMode(), !m_search->TextChanged, m_search->GetOptions()))
        ShowHit(HitPage, HitLine);
    else
        library::ShowInfoMessage(QStringLiteral("Nincs több találat."), QStringLiteral("Információ"));
}

void TPreviewForm::TovabbKeresesExecute()
{
    // Without a text there is nothing to continue, so the key opens the search dialog instead.
    if (m_search->Text().isEmpty()) {
        KeresesExecute();
        return;
    }
    if (Search(m_search->Text(), m_search->GetMode(), true, m_search->GetOptions()))
        ShowHit(HitPage, HitLine);
    else
        library::ShowInfoMessage(QStringLiteral("Nincs több találat."), QStringLiteral("Információ"));
}

// ---- links ------------------------------------------------------------------

void TPreviewForm::scanLinks()
{
    m_links.clear();
    // The font in force has to be followed line by line, because a link's rectangle is measured
    // with the font set by the commands before it. These values hold until the page sets its own.
    QString fontName = QStringLiteral("MS Sans Serif"), fontStyle;
    int fontSize = 10;
    for (int i = 0; i < m_shownLines.Count(); ++i) {
        const QString line = m_shownLines.Strings(i);
        const QString upper = line.trimmed().toUpper();
        const QString args = line.mid(line.indexOf(QLatin1Char('=')) + 1);
        if (upper.startsWith(QLatin1String("SETFONT="))) {
            fontName = args.section(QLatin1Char(';'), 0, 0).trimmed();
            fontSize = args.section(QLatin1Char(';'), 1, 1).trimmed().toInt();
            fontStyle = args.section(QLatin1Char(';'), 2).trimmed();
        } else if (upper.startsWith(QLatin1String("SETFONTNAME="))) {
            fontName = args.trimmed();
        } else if (upper.startsWith(QLatin1String("SETFONTSIZE="))) {
            fontSize = args.trimmed().toInt();
        } else if (upper.startsWith(QLatin1String("SETFONTSTYLE="))) {
            fontStyle = args.trimmed();
        }
        QString target, command;
        if (!splitLink(line, target, command)) continue;
        // Any link line is cut down to its plain command so that the preview can draw it, but only
        // the text commands below become links to click on.
        m_shownLines.SetStrings(i, command);
        const QString cmd = command.section(QLatin1Char('='), 0, 0).trimmed().toUpper();
        if (cmd != QLatin1String("TEXT") && cmd != QLatin1String("MTEXT") && cmd != QLatin1String("TEXTAFTER"))
            continue;
        TTalvexPreviewLink link;
        link.Target = target;
        const QString fields = command.mid(command.indexOf(QLatin1Char('=')) + 1);
        link.X = fields.section(QLatin1Char(';'), 0, 0).trimmed().toInt();
        link.Y = fields.section(QLatin1Char(';'), 1, 1).trimmed().toInt();
        // MTEXT has one more field before its text. With no end given, section keeps separators
        // inside the text: "TEXT=10;20;0;a;b" gives "a;b".
        link.Text = fields.section(QLatin1Char(';'), cmd == QLatin1String("MTEXT") ? 4 : 3);
        link.FontName = fontName;
        link.FontSize = fontSize;
        link.FontStyle = fontStyle;
        link.Line = i;
        // The text's rectangle on the page, measured as the interpreter sets fonts (254 dpi).
        QFont font(fontName);
        // This puts the rectangle in page units: 10 points are 10 * 254 / 72 = 35.3, so 35. Qt
        // does not accept a pixel size of 0, hence the lower limit.
        font.setPixelSize(std::max(1, int(std::lround(fontSize * 254.0 / 72.0))));
        font.setBold(fontStyle.toUpper().contains(QLatin1String("BOLD")));
        const QFontMetricsF fm(font);
        link.PageRect = QRectF(link.X, link.Y, fm.horizontalAdvance(link.Text), fm.height());
        m_links.push_back(link);
    }
}

void TPreviewForm::highlightLinks()
{
    // Goes from the last link back, so the inserted lines do not shift the Line of a link still to
    // come. Each text gets a colour line and an underline before it, and its old style and colour
    // 0 after it. Of two inserts at the same index the second ends up on top.
    for (auto it = m_links.rbegin(); it != m_links.rend(); ++it) {
        const int l = it->Line;
        m_shownLines.Insert(l + 1, QStringLiteral("fontcolor=0"));
        m_shownLines.Insert(l + 1,
                            QStringLiteral("setfontstyle=") + (it->FontStyle.isEmpty() ? QStringLiteral("normal") : it->FontStyle));
        m_shownLines.Insert(l, QStringLiteral("setfontstyle=underline"));
        m_shownLines.Insert(l, QStringLiteral("fontcolor=16711680"));
    }
}

void TPreviewForm::SetLinksShown(bool value)
{
    // Calls that change nothing cost nothing, so callers can hide the links without asking first.
    // A change needs a full ShowPage, because the highlight lines are part of the rendered
    // commands.
    if (value == m_linksShown) return;
    m_linksShown = value;
    if (m_pages) ShowPage(m_currentPage);
}

// The pointer leads into m_links and is good only until the next ShowPage fills that list again.
// If links overlap, the first one on the page wins.
const TTalvexPreviewLink* TPreviewForm::LinkAt(const QPoint& imagePos) const
{
    if (m_pageRect.isEmpty()) return nullptr;
    // Scales page units to image pixels: a page 2100 units wide and drawn 771 pixels wide gives sx
    // = 0.367, so a link at X 1000 starts 367 pixels from the page's left edge.
    const double sx = m_pageRect.width() / m_pageWidth, sy = m_pageRect.height() / m_pageHeight;
    for (const TTalvexPreviewLink& link : m_links) {
        const QRectF r(m_pageRect.left() + link.PageRect.left() * sx, m_pageRect.top() + link.PageRect.top() * sy,
                       link.PageRect.width() * sx, link.PageRect.height() * sy);
        if (r.contains(imagePos)) return &link;
    }
    return nullptr;
}

bool TPreviewForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == PreviewImage && m_linksShown) {
        if (event->type() == QEvent::MouseMove) {
            const auto* e = static_cast<QMouseEvent*>(event);
            PreviewImage->setCursor(LinkAt(e->position().toPoint()) ? Qt::PointingHandCursor : Qt::ArrowCursor);
        } else if (event->type() == QEvent::MouseButtonPress) {
            const auto* e = static_cast<QMouseEvent*>(event);
            if (const TTalvexPreviewLink* link = LinkAt(e->position().toPoint())) {
                // Copied, because a handler or SetLinksShown below may show a page again, which
                // empties m_links and leaves the link pointer dangling.
                const QString target = link->Target;
                if (e->button() == Qt::LeftButton && OnLinkMouseDown) OnLinkMouseDown(this, target, e->globalPosition().toPoint());
                bool handled = false;
                if (OnLinkClick) OnLinkClick(this, target, handled, e->globalPosition().toPoint());
                // Asks for the keyboard's present state. If the handler opened a window, the
                // release of Ctrl may have gone there and not to keyReleaseEvent, and the links
                // would stay shown.
                if (!(QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier)) SetLinksShown(false);
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

// ---- printing and export ------------------------------------------------------

void TPreviewForm::AC_PrintExecute()
{
    // The colour lines of a search hit are part of the pages and would be printed with them.
    ClearHit();
    ShowPage(m_currentPage);
    if (!AllowPrint || !PrintSetup || !m_pages || !AC_Print->isEnabled()) return;
    // The dialog starts from the document's values, and its answers go back only once it is
    // accepted. OnBeforePrintDialog comes after the filling, so what it changes is not
    // overwritten.
    PrintSetup->Margins = m_pages->GetMarginsMM();
    PrintSetup->PrinterName = m_pages->PrinterName;
    PrintSetup->Copies = m_pages->Copies;
    if (OnBeforePrintDialog) OnBeforePrintDialog(this);
    if (!PrintSetup->Execute(this)) {
        KilepButton->setFocus();
        return;
    }
    m_pages->Copies = PrintSetup->Copies;
    m_pages->PrinterName = PrintSetup->PrinterName;
    m_pages->SetMargins(PrintSetup->Margins);
    // An empty PageRange stands for the whole document, and prSelection is used for the page now
    // shown.
    switch (PrintSetup->PrintRange) {
    case TPrintRange::prAllPages: m_pages->PageRange.clear(); break;
    case TPrintRange::prSelection: m_pages->PageRange = QString::number(m_currentPage); break;
    case TPrintRange::prPageNums: m_pages->PageRange = PrintSetup->SelectedPages; break;
    }
    SetLinksShown(false);
    library::ShowProgress(QStringLiteral("Nyomtatás folyamatban..."), QStringLiteral("Nyomtatás"), false, false,
                          library::aviNone, true, 100, true);
    // Links print as their plain commands; the pages come back afterwards.
    TPagePreviewPageList saved;
    m_pages->CopyToPageList(saved);
    for (int p = 1; p <= m_pages->PageCount(); ++p) {
        TStringList& lines = m_pages->Pages(p);
        for (int l = 0; l < lines.Count(); ++l) {
            QString target, command;
            if (splitLink(lines.Strings(l), target, command)) lines.SetStrings(l, command);
        }
    }
    auto previous = m_pages->OnProgress;
    m_pages->OnProgress = [](TDocumentPages*, int total, int done) {
        library::ShowProgress(QStringLiteral("Nyomtatás folyamatban: %1/%2. oldal").arg(done).arg(total),
                              QStringLiteral("Nyomtatás"), false, false);
    };
    // Runs after success and failure alike, so the form never keeps pages without their links, a
    // foreign progress handler or an open progress window.
    const auto restore = [&] {
        m_pages->OnProgress = previous;
        m_pages->LoadFromPageList(saved);
        library::CloseProgress();
    };
    try {
        // OnPrint replaces the built-in printing when it is set. It has to finish its work before
        // it returns, because the pages are put back right after.
        if (OnPrint)
            OnPrint(this);
        else
            m_pages->Print();
    } catch (...) {
        restore();
        // accept() is not reached on this path, so the form stays open and the caller gets the
        // exception.
        throw;
    }
    restore();
    // Comes after restore, because done may save the pages as the last list, and by then they need
    // their links back.
    accept();
}

void TPreviewForm::PDFExportClick()
{
    if (!m_pages) return;
    library::TSaveDialog dialog(this);
    dialog.SetDefaultExt(QStringLiteral("pdf"));
    dialog.SetFilter(QStringLiteral("PDF állományok (*.pdf)|*.pdf"));
    dialog.SetTitle(QStringLiteral("Lista / kimutatás exportálása PDF állományba"));
    dialog.SetInitialDir(PdfFolder);
    if (!QFileInfo(PdfFileName).fileName().isEmpty()) dialog.SetFileName(PdfFileName);
    dialog.SetOverwritePrompt(true);
    if (!dialog.Execute(this)) return;
    // Folder and name are kept apart and offered again at the next export.
    PdfFolder = QFileInfo(dialog.FileName()).absolutePath();
    PdfFileName = QFileInfo(dialog.FileName()).fileName();

    TPagePreviewPDFExport exporter;
    TTalvexPageInfo& info = exporter.PageInfo();
    const TPageLayouts layout = m_pages->Preview().PageLayout();
    // Both orientations of a size share one paper kind, and the orientation is set separately
    // below. A layout without a kind of its own, such as plWAC, passes its measured size: 2100
    // units become 210 mm, and a fraction is cut off.
    switch (layout) {
    case TPageLayouts::plA5:
    case TPageLayouts::plA5L: info.SetPaperKind(pkA5); break;
    case TPageLayouts::plA4:
    case TPageLayouts::plA4L: info.SetPaperKind(pkA4); break;
    case TPageLayouts::plA3:
    case TPageLayouts::plA3L: info.SetPaperKind(pkA3); break;
    case TPageLayouts::plNormalLeporello:
    case TPageLayouts::plNormalLeporelloL: info.SetPaperKind(pkNormalLeporello); break;
    case TPageLayouts::plSzelesLeporello:
    case TPageLayouts::plSzelesLeporelloL: info.SetPaperKind(pkSzelesLeporello); break;
    default:
        // The page size is kept in 0.1 mm, the page info takes millimetres.
        info.SetPaperKind(pkCustom);
        info.SetCustomSize(unsigned(m_pageWidth / 10), unsigned(m_pageHeight / 10));
        break;
    }
    info.SetOrientation(isLandscape(layout));
    TTalvexStringPageList recorded;
    // The exporter takes recorded pages, so the preview first runs each page's commands into a
    // list of its own. The document's pages are used whichever tab is shown.
    for (int p = 1; p <= m_pages->PageCount(); ++p) {
        TStringList lines;
        m_pages->Preview().RecordPage(m_pages->Pages(p), lines);
        recorded.AddPage(lines);
    }
    exporter.SetInfo(QStringLiteral("Talvex"), QString(), QString(), QString(), QString(), QString(),
                     QDateTime::currentDateTime());
    if (exporter.Export(recorded, dialog.FileName()) < 0)
        library::ShowErrorMessage(QStringLiteral("A PDF állomány nem készült el: %1")
                                      .arg(library::PlainTextToMarkup(library::LastErrorMessage())));
}

// ---- saved lists ----------------------------------------------------------------

void TPreviewForm::MentettListakClick()
{
    // The menu can save the document, and the colour lines of a hit must not get into the file.
    ClearHit();
    ShowPage(m_currentPage);
    auto* button = findChild<QWidget*>(QStringLiteral("MentettListakSB"));
    if (m_listMenu)
        m_listMenu->Popup(0, 0, button);
    else if (OnSavedListsClick)
        OnSavedListsClick(this, button);
}

void TPreviewForm::SaveList(TParametersINIClass* sender)
{
    // Runs as OnSave while CurrentGroup names the list's section, so the sender's ReadValue and
    // WriteValue work on this list.
    if (!m_pages) return;
    const QFileInfo ini(m_listIniFile);
    const QDir folder = ini.absoluteDir();
    QString name;
    // A re-save keeps its file, provided the entry is a bare file name that exists beside the INI
    // file. An entry with a path in it is passed over, so nothing in another folder gets
    // overwritten.
    if (m_listMenu && m_listMenu->GroupAction == 3) {
        const QString old = sender->ReadValue(QStringLiteral("FILENEV"), QString());
        if (!old.isEmpty() && QFileInfo(old).fileName() == old && folder.exists(old)) name = old;
    }
    if (name.isEmpty()) {
        // For lists.ini and the number 7 the candidate is lists007.lst. After 999 tries without a
        // free name the list is not written.
        for (int i = 0; i < 999 && name.isEmpty(); ++i) {
            const QString candidate = QStringLiteral("%1%2.lst")
                                          .arg(ini.completeBaseName())
                                          .arg(QRandomGenerator::global()->bounded(1000), 3, 10, QLatin1Char('0'));
            if (!folder.exists(candidate)) name = candidate;
        }
        if (name.isEmpty()) {
            library::ShowErrorMessage(QStringLiteral("Nem található szabad fájlnév a lista mentéséhez."));
            return;
        }
    }
    const TMargins m = m_pages->GetMarginsMM();
    static const char* const ruleNames[] = {"DENC", "DEDWC", "FS14DH", "SL", "DEDHC"};
    QStringList rules;
    // Bit i stands for ruleNames[i]: the value 5 has bits 0 and 2 set and is stored as "DENC
    // FS14DH".
    for (int i = 0; i < 5; ++i)
        if (m_pages->MatrixPrinterRules & (1 << i)) rules << QString::fromLatin1(ruleNames[i]);
    const QDateTime now = QDateTime::currentDateTime();
    // The INI section describes the document, and FILENEV ties it to the file that holds the
    // pages.
    const std::pair<const char*, QString> values[] = {
        {"FILENEV", name},
        {"KESZULTDATUM", now.toString(QStringLiteral("yyyy. MM. dd."))},
        {"KESZULTIDO", now.toString(QStringLiteral("H:mm:ss"))},
        {"PAGELAYOUT", layoutName(m_pages->Preview().PageLayout())},
        {"PAGEWIDTH", QString::number(m_pageWidth)},
        {"PAGEHEIGHT", QString::number(m_pageHeight)},
        {"MATRIXNYOMTATAS", m_pages->MatrixNyomtatas ? "1" : "0"},
        {"PAGECOUNT", QString::number(m_pages->PageCount())},
        {"FORMFEEDPAGEEND", m_pages->FormFeedPageEnd ? "1" : "0"},
        {"FORMFEEDPRINTEND", m_pages->FormFeedPrintEnd ? "1" : "0"},
        {"MATRIXSCRIPTLEVEL", QString::number(m_pages->MatrixScriptLevel)},
        {"PRINTERNAME", m_pages->PrinterName},
        {"MARGINLEFT", QString::number(m.Left)},
        {"MARGINTOP", QString::number(m.Top)},
        {"MARGINRIGHT", QString::number(m.Right)},
        {"MARGINBOTTOM", QString::number(m.Bottom)},
        {"DOCUMENTNAME", m_pages->DocumentName},
        {"MATRIXCODEPAGE", QString::number(m_pages->MatrixPrinter().CodePage)},
        {"MATRIXPRINTERRULES", rules.join(QLatin1Char(' '))},
    };
    for (const auto& [key, value] : values)
        sender->WriteValue(QString::fromLatin1(key), value);
    QByteArray text;
    // Each page starts with a line giving its number, followed by its commands in Windows-1250,
    // one to a line.
    for (int p = 1; p <= m_pages->PageCount(); ++p) {
        text += "<<PAGENUMBER=" + QByteArray::number(p) + ">>\r\n";
        const TStringList& lines = m_pages->Pages(p);
        for (int l = 0; l < lines.Count(); ++l)
            text += platform::ToWin1250(lines.Strings(l)) + "\r\n";
    }
    // Written beside the target and renamed, so a broken save leaves the old list.
    try {
        platform::SaveFileSafely(folder.filePath(name), text);
    } catch (const platform::Exception& e) {
        library::ShowErrorMessage(library::PlainTextToMarkup(e.Message()));
    }
}

void TPreviewForm::DeleteListFile(TParametersINIClass* sender)
{
    // DeleteGroup calls this before it erases the section, so the name can still be read. The
    // check for a bare name keeps the removal within the INI file's folder.
    const QString name = sender->ReadValue(QStringLiteral("FILENEV"), QString());
    if (name.isEmpty() || QFileInfo(name).fileName() != name) return;
    QDir folder = QFileInfo(m_listIniFile).absoluteDir();
    if (folder.exists(name)) folder.remove(name);
}

// ---- stored lists and split view -------------------------------------------------

int TPreviewForm::ShownList() const
{
    // With no tab present currentIndex is -1, which is taken as the document's tab 0.
    return std::max(0, ReportsTabSet->currentIndex());
}

void TPreviewForm::rebuildTabs()
{
    // Put back as it was and not simply cleared, because Load calls this while its own m_loading
    // still has to hold.
    const bool loading = m_loading;
    m_loading = true; // no page is shown for each tab made
    while (ReportsTabSet->count() > 0)
        ReportsTabSet->removeTab(0);
    // Tab 0 is the document and stored list i gets tab i + 1. pageOfTab and ShownList rely on this
    // order.
    ReportsTabSet->addTab(CurrentTitle.isEmpty() ? QStringLiteral("Aktuális") : CurrentTitle);
    if (StoredLists)
        for (int i = 0; i < StoredLists->Count(); ++i) {
            const QString title = StoredLists->Items(i)->Title();
            ReportsTabSet->addTab(title.isEmpty() ? QString::number(i) : title);
        }
    ReportsTabSet->setCurrentIndex(0);
    m_loading = loading;
}

void TPreviewForm::pageOfTab(int tab, int page, TStringList& lines) const
{
    lines.Clear();
    // Pages are counted from 1 in this form but from 0 in GetPage and in the stored lists, hence
    // page - 1. A missing page or list leaves lines empty, and a blank page is drawn.
    if (tab <= 0) {
        if (m_pages && page >= 1 && page <= m_pages->PageCount()) m_pages->GetPage(page - 1, lines);
        return;
    }
    const TTalvexStringPageList* list = StoredLists ? StoredLists->Items(tab - 1) : nullptr;
    if (const TStringList* stored = list ? list->Pages(page - 1) : nullptr) lines.Assign(*stored);
}

void TPreviewForm::SelectList(int tab)
{
    // The page is drawn through the tab bar's currentChanged signal. An index outside the tabs is
    // ignored.
    if (tab >= 0 && tab < ReportsTabSet->count()) ReportsTabSet->setCurrentIndex(tab);
}

void TPreviewForm::StoreReportExecute()
{
    if (!StoredLists || !m_pages) return;
    // Otherwise the colour lines of a hit would be copied into the stored list for good.
    ClearHit();
    TTalvexStringPageList* list = StoredLists->AddNew();
    list->SetTitle(CurrentTitle);
    for (int p = 1; p <= m_pages->PageCount(); ++p)
        list->AddPage(m_pages->Pages(p));
    rebuildTabs();
    // rebuildTabs goes back to the document, so the new list's tab, which is the last one, has to
    // be selected afterwards.
    SelectList(ReportsTabSet->count() - 1);
    ShowPage(m_currentPage);
}

void TPreviewForm::SetSplitMode(bool value)
{
    m_splitMode = value;
    SplitModeButton->setChecked(value);
    // Split view shows no links; keyPressEvent keeps them from coming back while it is on.
    if (value) SetLinksShown(false);
    ShowPage(m_currentPage);
}

void TPreviewForm::DeleteListClick(int tab)
{
    library::ShowInfoMessage(QStringLiteral("Törlés: %1").arg(tab), QStringLiteral("Információ"));
}

void TPreviewForm::DeleteAllListsClick()
{
    library::ShowInfoMessage(QStringLiteral("Mindegyik törlése"), QStringLiteral("Információ"));
}

// ---- hidden actions -----------------------------------------------------------------

void TPreviewForm::SaveScriptExecute()
{
    if (!m_pages || m_pages->PageCount() < 1) return;
    library::TSaveDialog dialog(this);
    dialog.SetTitle(QStringLiteral("Script mentése"));
    dialog.SetOverwritePrompt(true);
    if (!dialog.Execute(this)) return;
    // Only the first page is written, encoded as in SaveList but without a page number line.
    const TStringList& lines = m_pages->Pages(1);
    QByteArray text;
    for (int l = 0; l < lines.Count(); ++l)
        text += platform::ToWin1250(lines.Strings(l)) + "\r\n";
    try {
        platform::SaveFileSafely(dialog.FileName(), text);
    } catch (const platform::Exception& e) {
        library::ShowErrorMessage(library::PlainTextToMarkup(e.Message()));
    }
}

void TPreviewForm::Action1Execute()
{
    // Covers the first link with white in the shown image alone. The commands and the rendered
    // page stay as they are, so the next PaintPage brings the text back.
    if (m_links.empty() || m_pageRect.isEmpty() || PreviewImage->pixmap().isNull()) return;
    const TTalvexPreviewLink& link = m_links.front();
    const double sx = m_pageRect.width() / m_pageWidth, sy = m_pageRect.height() / m_pageHeight;
    // Works on a copy, which then has to be set on the label again to be seen.
    QPixmap pixmap = PreviewImage->pixmap();
    {
        QPainter painter(&pixmap);
        // The image's brush: solid white.
        painter.fillRect(QRectF(m_pageRect.left() + link.PageRect.left() * sx, m_pageRect.top() + link.PageRect.top() * sy,
                                link.PageRect.width() * sx, link.PageRect.height() * sy),
                         Qt::white);
    }
    PreviewImage->setPixmap(pixmap);
}

// QDialog's accept and reject both come through here, so the last list is kept whether the user
// prints or just leaves.
void TPreviewForm::done(int result)
{
    // A search hit is no part of the list.
    ClearHit();
    if (SaveLastList && m_listMenu) {
        // Deleting first lets DeleteListFile remove the old file while the section still names it.
        // GroupAction is 0 here, so the Save that follows picks a new file name.
        m_listMenu->DeleteGroup(kLastListGroup);
        m_listMenu->Save(kLastListGroup, false);
    }
    QDialog::done(result);
}

} // namespace output
