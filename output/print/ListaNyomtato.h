#pragma once

#include "output/PagePreview.h"
#include "output/UsefulTypesUnit.h"
#include "output/print/MatrixPrinterUnit.h"
#include "platform/StringList.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QPainter;
class QRect;

// The printable document: pages of page-description lines with what is
// needed to print them graphically or as text on a dot-matrix printer.
namespace output
{

// Rules of the text path (bits of MatrixPrinterRules).
enum TMatrixPrinterRule : unsigned char
{
    DENC = 1,   // no bold below size 14
    DEDWC = 2,  // no bold at size 14
    FS14DH = 4, // double height above size 12
    SL = 8,     // line items take part in the vertical ordering
    DEDHC = 16, // no bold at size 15
};

class TDocumentPages;
using TDocumentPagesProgressEvent = std::function<void(TDocumentPages* sender, int total, int done)>;

class TDocumentPages
{
public:
    TDocumentPages();
    // Preview: an interpreter of the TPagePreview family.
    explicit TDocumentPages(std::unique_ptr<TPagePreview> preview);
    ~TDocumentPages();
    TDocumentPages(const TDocumentPages&) = delete;
    TDocumentPages& operator=(const TDocumentPages&) = delete;

    static constexpr int kMaxPages = 65535;

    int PageCount() const { return static_cast<int>(m_pages.size()); }
    void SetPageCount(unsigned short value);
    void Clear() { SetPageCount(0); }
    // A copy of Page; a page beyond kMaxPages raises.
    void AddPage(const platform::TStringList& page);
    // Index 0-based; outside the pages Dest is cleared.
    void GetPage(int index, platform::TStringList& dest) const;
    // Index 1-based; the page itself.
    platform::TStringList& Pages(int index) const;
    void CopyToPageList(TPagePreviewPageList& list) const;
    void LoadFromPageList(const TPagePreviewPageList& list);
    void SetMargins(const TMargins& margins);
    TMargins GetMarginsMM() const;

    // Prints the pages of PageRange; problems are shown as messages.
    void Print();
    // Whether the last Print showed a problem.
    bool PrintFailed() const { return m_printFailed; }

    // The text path: the bytes of one page into the matrix printer's page.
    void PrintPageAsText(const platform::TStringList& page);
    // The print items of a page, placed and ordered as the text path prints them.
    std::vector<TPrintSor> TextItems(const platform::TStringList& page);

    // One flag per page from the page-range syntax ("1-3;4;5"); all set when empty.
    static std::vector<bool> PageFlags(const QString& range, int pageCount);
    // The ordering pass of the text path.
    static void OrderItems(std::vector<TPrintSor>& items, bool lineItemsOrdered);

    QString DocumentName;
    QString PageRange;
    int Copies = 1;
    QString PrinterName;
    int MarginLeft = 0, MarginTop = 100, MarginRight = 0, MarginBottom = 100; // 0.1 mm
    bool MatrixNyomtatas = false;
    int MatrixScriptLevel = 0;
    bool AltalanosMod = false;
    unsigned char MatrixPrinterRules = DENC | SL;
    bool FormFeedPageEnd = false;
    bool FormFeedPrintEnd = false;
    TDocumentPagesProgressEvent OnProgress;

    TPagePreview& Preview() const { return *m_preview; }
    TMatrixPrinter& MatrixPrinter() const { return *m_matrixPrinter; }

private:
    void printText(const std::vector<bool>& flags, int total, int copies);
    void printGeneral(const std::vector<bool>& flags, int total);
    void printPerPage(const std::vector<bool>& flags, int total);
    void drawPage(int index, QPainter& painter, const QRect& rect);
    QRect marginRect(double scaleX, double scaleY, int width, int height) const;
    void problem(const QString& text);
    bool landscape() const;

    std::vector<std::unique_ptr<platform::TStringList>> m_pages;
    std::unique_ptr<TPagePreview> m_preview;
    std::unique_ptr<TMatrixPrinter> m_matrixPrinter;
    bool m_printFailed = false;
};

} // namespace output
