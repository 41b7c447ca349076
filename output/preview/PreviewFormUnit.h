#pragma once

#include "output/preview/ParameterMentes.h"
#include "output/preview/PreviewKeresesUnit.h"
#include "output/preview/ReportUnit.h"
#include "output/UsefulTypesUnit.h"
#include "output/print/ListaNyomtato.h"
#include "platform/StringList.h"

#include <QDialog>
#include <QRectF>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QLabel;
class QPushButton;
class QMenu;
class QScrollArea;
class QSlider;
class QTabBar;

namespace output
{

// A link of the page shown: "<link=TARGET>COMMAND</link>" lines.
struct TTalvexPreviewLink
{
    QString Target;
    QString Text;
    int X = 0, Y = 0;
    QString FontName = QStringLiteral("MS Sans Serif");
    int FontSize = 10;
    QString FontStyle;
    int Line = 0;
    QRectF PageRect; // where the text lies on the page, 0.1 mm
};

inline const QString kLastListGroup = QStringLiteral("##UTOLSO##");

// "Nyomtatási előnézet": shows a printable document page by page with zoom
// and scrolling, searches its texts, prints it through the print setup and
// exports it as PDF.
class TPreviewForm : public QDialog
{
    Q_OBJECT
public:
    explicit TPreviewForm(QWidget* parent = nullptr);
    ~TPreviewForm() override;

    // Always true.
    bool Load(TDocumentPages* pages, const QString& listIniFile, bool repaginate);

    bool AllowPrint = true;
    TTalvexPrintSetup* PrintSetup = nullptr;
    QString PdfFolder, PdfFileName;
    bool SaveLastList = true;
    // The screen the window is sized for; empty: the primary screen.
    QSize ScreenSize;
    int HelpContext = 21000;

    // Stored page lists to compare the document with, owned by the caller and
    // set before Load; without them the bottom panel stays hidden.
    TTalvexStringPageLists* StoredLists = nullptr;
    // The document's tab caption; empty: "Aktuális".
    QString CurrentTitle;
    // 0 = the document, i = stored list i - 1.
    int ShownList() const;
    void SelectList(int tab);
    void StoreReportExecute();
    bool SplitMode() const { return m_splitMode; }
    void SetSplitMode(bool value);
    const platform::TStringList& PartnerLines() const { return m_partnerLines; }
    // The tab menu's two entries only report what they would delete.
    void DeleteListClick(int tab);
    void DeleteAllListsClick();

    // Hidden developer actions without a key: page 1's lines into a file, and
    // the first link's rectangle filled on the image.
    void SaveScriptExecute();
    void Action1Execute();

    int CurrentPage() const { return m_currentPage; }
    int Zoom() const;
    void SetZoom(int zoom);
    QString PageLabel() const;
    int ImageWidth() const { return m_imageWidth; }
    int ImageHeight() const { return m_imageHeight; }
    TDocumentPages* Pages() const { return m_pages; }
    const platform::TStringList& ShownLines() const { return m_shownLines; }

    void ShowPage(int n);
    void GoToPage(int n);
    void PaintPage();

    // Search modes: 0 at the start of a word, 1 anywhere, 2 whole phrase;
    // options: 1 letter case matters, 2 from the current page.
    static bool MatchesSearch(const QString& line, const QString& text, int mode, int options);
    bool Search(const QString& text, int mode, bool continueSearch, int options);
    void ClearHit();
    void ShowHit(int page, int line);
    int HitPage = 0, HitLine = 0;
    TPreviewKeresesForm& KeresesForm() { return *m_search; }
    void KeresesExecute();      // F7, F12
    void TovabbKeresesExecute(); // F3

    void AC_PrintExecute();
    void PDFExportClick();
    void MentettListakClick();

    const std::vector<TTalvexPreviewLink>& Links() const { return m_links; }
    bool LinksShown() const { return m_linksShown; }
    void SetLinksShown(bool value);
    // The link under a point of the image, or nullptr.
    const TTalvexPreviewLink* LinkAt(const QPoint& imagePos) const;

    TParametersPopupMenuClass* ListMenu() const { return m_listMenu.get(); }
    void SaveList(TParametersINIClass* sender);
    void DeleteListFile(TParametersINIClass* sender);

    std::function<void(TPreviewForm*, int current, int& newPage)> OnPageChange;
    std::function<void(TPreviewForm*)> OnBeforePrintDialog, OnBeforePaint, OnZoomChange, OnPrint;
    std::function<void(TPreviewForm*, QWidget* button)> OnSavedListsClick;
    std::function<void(TPreviewForm*, const QString& target, bool& handled, const QPoint& pos)> OnLinkClick;
    std::function<void(TPreviewForm*, const QString& target, const QPoint& pos)> OnLinkMouseDown;

    QAction* AC_Print;
    QAction* AC_MentettListak;
    QAction* SaveScriptAction;
    QAction* Action1;
    QAction* StoreReportAction;
    QAction* SwitchToSplitMode;
    QWidget* ExternalPreviewPanel;
    QTabBar* ReportsTabSet;
    QPushButton* StoreReportButton;
    QPushButton* SplitModeButton;
    QMenu* ReportsTabMenu;
    QPushButton* KilepButton;
    QSlider* ZoomTrackBar;
    QLabel* ZoomPanel;
    QLabel* LapszamPanel;
    QLabel* PreviewImage;
    QScrollArea* PreviewScrollBox;

    void done(int result) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void scanLinks();
    void highlightLinks();
    void zoomChanged();
    void smoothScroll(bool vertical, int direction);
    bool searchFrom(int page, int line, const QString& text, int mode, int options);
    QRectF pageRectOnImage() const;
    void rebuildTabs();
    // The page of a stored list (tab > 0) or of the document, or an empty page.
    void pageOfTab(int tab, int page, platform::TStringList& lines) const;

    TDocumentPages* m_pages = nullptr;
    std::unique_ptr<TPagePreview> m_ownPreview; // PagePreview1: used without a document
    std::unique_ptr<TPagePreview> m_partnerPreview; // the page beside it in split mode
    std::unique_ptr<TPreviewKeresesForm> m_search;
    std::unique_ptr<TParametersPopupMenuClass> m_listMenu;
    QString m_listIniFile;
    platform::TStringList m_shownLines;
    std::vector<TTalvexPreviewLink> m_links;
    bool m_linksShown = false;
    int m_currentPage = 1;
    int m_pageWidth = 2100, m_pageHeight = 2970;
    int m_imageWidth = 1050, m_imageHeight = 1485;
    bool m_loading = false;
    bool m_painting = false;
    bool m_scrolling = false;
    bool m_splitMode = false;
    platform::TStringList m_partnerLines;
    QRectF m_pageRect;
};

} // namespace output
