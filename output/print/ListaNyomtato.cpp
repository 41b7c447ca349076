/*
 * Keeps a document as a list of pages, each a TStringList of drawing commands, and prints the
 * chosen ones. Print selects the printer, turns the page range into flags and takes one of three
 * ways: printText sends text and control codes to m_matrixPrinter, printPerPage draws through the
 * shared printer object, and printGeneral opens a QPrinter for each page. Both drawing ways render
 * through m_preview. The text way parses the commands into positioned items with TextItems, sorts
 * them and writes them in that order. Failures reported through problem set m_printFailed, which
 * stops further copies.
 */
#include "output/print/ListaNyomtato.h"

#include "library/Common.h"
#include "library/CommonMessages.h"
#include "output/print/Printers2.h"
#include "platform/Codecs.h"

#include <QPainter>
#include <QPrinter>

#include <cmath>

namespace output
{

using platform::TStringList;

TDocumentPages::TDocumentPages() : TDocumentPages(std::make_unique<TPagePreview>()) {}

// Takes over the preview. Asking for the current printer may throw, and a document must still be
// constructible without one.
TDocumentPages::TDocumentPages(std::unique_ptr<TPagePreview> preview)
    : m_preview(std::move(preview)), m_matrixPrinter(std::make_unique<TMatrixPrinter>())
{
    try {
        TPrinter& printer = PrinterObject();
        if (!printer.Printers().isEmpty()) PrinterName = printer.CurrentName();
    } catch (const platform::Exception&) {
        // no default printer: the name stays empty
    }
}

TDocumentPages::~TDocumentPages() = default;

// Slots added here are null until Pages first asks for them; GetPage reads such a slot as an empty
// page.
void TDocumentPages::SetPageCount(unsigned short value)
{
    m_pages.resize(value);
}

void TDocumentPages::AddPage(const TStringList& page)
{
    if (PageCount() >= kMaxPages)
        throw platform::Exception(QStringLiteral("A dokumentum legfeljebb %1 oldalas lehet.").arg(kMaxPages));
    auto copy = std::make_unique<TStringList>();
    copy->Assign(page);
    m_pages.push_back(std::move(copy));
}

// Counts from 0 and answers a bad index with an empty list, while Pages counts from 1 and throws.
void TDocumentPages::GetPage(int index, TStringList& dest) const
{
    if (index < 0 || index >= PageCount() || !m_pages[size_t(index)]) {
        dest.Clear();
        return;
    }
    dest.Assign(*m_pages[size_t(index)]);
}

TStringList& TDocumentPages::Pages(int index) const
{
    if (index < 1 || index > PageCount()) throw platform::Exception(QStringLiteral("Érvénytelen index"));
    // Despite const, a null slot is filled here on first use. Each list sits behind its own
    // pointer, so the returned reference stays valid while m_pages grows.
    auto& page = const_cast<std::unique_ptr<TStringList>&>(m_pages[size_t(index - 1)]);
    if (!page) page = std::make_unique<TStringList>();
    return *page;
}

void TDocumentPages::CopyToPageList(TPagePreviewPageList& list) const
{
    list.Clear();
    for (int i = 0; i < PageCount(); ++i)
        list.AddCopy(Pages(i + 1));
}

// Existing pages are dropped first. If the list exceeds kMaxPages, AddPage throws and the pages
// loaded so far remain.
void TDocumentPages::LoadFromPageList(const TPagePreviewPageList& list)
{
    Clear();
    for (int i = 0; i < list.Count(); ++i)
        AddPage(*list.Pages(i));
}

// Takes millimetres and keeps tenths of a millimetre: 5 becomes 50. GetMarginsMM divides back.
void TDocumentPages::SetMargins(const TMargins& margins)
{
    MarginLeft = margins.Left * 10;
    MarginTop = margins.Top * 10;
    MarginRight = margins.Right * 10;
    MarginBottom = margins.Bottom * 10;
}

TMargins TDocumentPages::GetMarginsMM() const
{
    TMargins m;
    m.Left = MarginLeft / 10;
    m.Top = MarginTop / 10;
    m.Right = MarginRight / 10;
    m.Bottom = MarginBottom / 10;
    return m;
}

// ---- page range -------------------------------------------------------------

namespace
{

bool readNumber(const QString& text, int& value)
{
    bool ok = false;
    value = text.trimmed().toInt(&ok);
    return ok;
}

} // namespace

// Flag p - 1 stands for page p, and an empty range selects every page. "1-3;5" on 6 pages sets
// flags 0, 1, 2 and 4. An item that is not a number or that leaves the document is skipped whole:
// with 5 pages, "4-8" selects nothing, not pages 4 and 5.
std::vector<bool> TDocumentPages::PageFlags(const QString& range, int pageCount)
{
    std::vector<bool> flags(size_t(std::max(pageCount, 0)), range.isEmpty());
    if (range.isEmpty()) return flags;
    QString rest = range;
    while (!rest.isEmpty()) {
        // Items end at ";"; only a rest without any ";" is split at ",".
        const QChar separator = rest.contains(QLatin1Char(';')) ? QLatin1Char(';') : QLatin1Char(',');
        const qsizetype at = rest.indexOf(separator);
        const QString item = (at < 0 ? rest : rest.left(at)).trimmed();
        rest = at < 0 ? QString() : rest.mid(at + 1);
        int from = 0, to = 0;
        // A leading minus counts as a dash with no start, so "-3" is skipped.
        const qsizetype dash = item.indexOf(QLatin1Char('-'));
        if (dash < 0) {
            if (!readNumber(item, from)) continue;
            to = from;
        } else if (!readNumber(item.left(dash), from) || !readNumber(item.mid(dash + 1), to)) {
            continue;
        }
        if (from < 1 || to > pageCount || to < from) continue;
        for (int p = from; p <= to; ++p)
            flags[size_t(p - 1)] = true;
    }
    return flags;
}

// ---- printing -----------------------------------------------------------------

void TDocumentPages::problem(const QString& text)
{
    m_printFailed = true;
    library::ShowErrorMessage(text);
}

bool TDocumentPages::landscape() const
{
    return m_preview->PageLayout() == TPageLayouts::plA4L;
}

void TDocumentPages::Print()
{
    m_printFailed = false;
    TPrinter& printer = PrinterObject();
    printer.ReloadPrinters();
    if (Copies < 1 || Copies > 9) Copies = 1;

    const QString wanted = PrinterName.trimmed();
    if (!wanted.isEmpty()) {
        const QStringList& names = printer.Printers();
        // A name equal apart from case wins over one that matches only after accents are removed;
        // if neither is found, the printer stays the current one.
        int found = -1;
        for (int i = 0; i < names.size() && found < 0; ++i)
            if (names.at(i).toUpper() == wanted.toUpper()) found = i;
        const QString plain = library::RemoveAccents(wanted);
        for (int i = 0; i < names.size() && found < 0; ++i)
            if (library::RemoveAccents(names.at(i)) == plain) found = i;
        if (found >= 0) printer.SetCurrentIndex(found);
        if (printer.DriverCapabilities() & dcCopies) printer.SetCopyCount(Copies);
    }
    if (PageCount() == 0) return;

    const std::vector<bool> flags = PageFlags(PageRange, PageCount());
    const int total = int(std::count(flags.begin(), flags.end(), true));
    // From here on at least one flag is set, so the search for the last page in the drawing
    // methods cannot come up empty.
    if (total == 0) return;

    if (MatrixNyomtatas) {
        // A raw job bypasses every driver, so it carries the copies itself.
        printText(flags, total, Copies);
        return;
    }
    // A driver that can make copies gets the whole document once; otherwise it is sent Copies
    // times, pass by pass, until one fails.
    const int passes = (printer.DriverCapabilities() & dcCopies) ? 1 : Copies;
    for (int pass = 0; pass < passes && !m_printFailed; ++pass) {
        if (AltalanosMod)
            printGeneral(flags, total);
        else
            printPerPage(flags, total);
    }
}

// One raw document holds all copies. problem is called at most once, because ok guards the loops
// and the EndDoc message, and ClosePrinter runs on every return path.
void TDocumentPages::printText(const std::vector<bool>& flags, int total, int copies)
{
    TMatrixPrinter& mp = *m_matrixPrinter;
    mp.PrinterName = TMatrixPrinter::DeviceNameOf(PrinterName);
    mp.DocumentName = DocumentName;
    const TMargins m = GetMarginsMM();
    mp.MarginLeft = m.Left;
    mp.MarginTop = m.Top;
    mp.MarginRight = m.Right;
    mp.MarginBottom = m.Bottom;
    if (!mp.OpenPrinter()) {
        problem(QStringLiteral("A nyomtató nem üzemkész (hibakód: %1)!").arg(mp.LastError));
        mp.ClosePrinter();
        return;
    }
    if (!mp.StartDoc()) {
        problem(QStringLiteral("A nyomtatás során hiba történt (hibakód: %1)!").arg(mp.LastError));
        mp.ClosePrinter();
        return;
    }
    bool ok = true;
    for (int copy = 0; copy < copies && ok; ++copy) {
        int done = 0;
        for (int i = 0; i < PageCount() && ok; ++i) {
            if (!flags[size_t(i)]) continue;
            if (OnProgress) OnProgress(this, total, ++done);
            if (!mp.StartPage()) {
                problem(QStringLiteral("A nyomtató nem üzemkész (hibakód: %1)!").arg(mp.LastError));
                ok = false;
                break;
            }
            PrintPageAsText(Pages(i + 1));
            mp.Write(pcFF);
            if (!mp.EndPage()) {
                problem(QStringLiteral("A nyomtató nem üzemkész (hibakód: %1)!").arg(mp.LastError));
                ok = false;
            }
        }
    }
    if (!mp.EndDoc() && ok)
        problem(QStringLiteral("A nyomtatás során hiba történt (hibakód: %1)!").arg(mp.LastError));
    mp.ClosePrinter();
}

// The scales are device units per page unit. With scale 2, width 4200 and side margins of 50, left
// is 100 and right is 4100; QRect's corners are inclusive, so the right corner is 4099 and the
// width 4000.
QRect TDocumentPages::marginRect(double scaleX, double scaleY, int width, int height) const
{
    const int left = int(std::lround(MarginLeft * scaleX));
    const int top = int(std::lround(MarginTop * scaleY));
    const int right = int(std::lround(width - scaleX * MarginRight));
    const int bottom = int(std::lround(height - scaleY * MarginBottom));
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

// RenderPage must come first: StretchDraw puts out what was last rendered into m_preview, which
// both drawing ways share.
void TDocumentPages::drawPage(int index, QPainter& painter, const QRect& rect)
{
    m_preview->RenderPage(Pages(index + 1));
    m_preview->StretchDraw(painter, QRectF(rect.left(), rect.top(), rect.width() + 1.0, rect.height() + 1.0));
}

void TDocumentPages::printPerPage(const std::vector<bool>& flags, int total)
{
    TPrinter& printer = PrinterObject();
    printer.SetOrientation(landscape() ? TPrinterOrientation::poLandscape : TPrinterOrientation::poPortrait);
    // Read after the orientation is set, since the printable width and height depend on it.
    const double scaleX = double(printer.PrintableWidth()) / m_preview->PageWidth();
    const double scaleY = double(printer.PrintableHeight()) / m_preview->PageHeight();
    // base() points one past the found element, hence the -1: for pages 1 and 3 of 4, the search
    // stops at index 2, base() gives 3 and last is 2.
    const int last = int(std::find(flags.rbegin(), flags.rend(), true).base() - flags.begin()) - 1;
    int done = 0;
    for (int i = 0; i < PageCount(); ++i) {
        if (!flags[size_t(i)]) continue;
        if (OnProgress) OnProgress(this, total, ++done);
        printer.JobTitle = DocumentName;
        printer.SetOrientation(landscape() ? TPrinterOrientation::poLandscape : TPrinterOrientation::poPortrait);
        printer.StartJob();
        // A failed page must not leave its job open: the job is aborted and the exception goes on
        // to the caller of Print.
        try {
            const QRect rect = marginRect(scaleX, scaleY, printer.PrintableWidth(), printer.PrintableHeight());
            drawPage(i, printer.JobSurface(), rect);
            if (FormFeedPageEnd || (FormFeedPrintEnd && i == last)) printer.NextPage();
        } catch (...) {
            printer.Abort();
            throw;
        }
        printer.EndJob();
    }
}

void TDocumentPages::printGeneral(const std::vector<bool>& flags, int total)
{
    TPrinter& printer = PrinterObject();
    TPrinterProvider& provider = CurrentPrinterProvider();
    // The device is looked up by the name the printer list reports for the current printer.
    const QString name = printer.CurrentName();
    bool installed = false;
    for (const TPrinterEntry& e : provider.Printers())
        installed = installed || (!name.isEmpty() && e.Name == name);
    if (!installed) {
        problem(QStringLiteral("A nyomtató drivere nem ismerte fel a nyomtatót (A)."));
        return;
    }
    // Qt's CUPS engine sends only the first job of a printer object: one for every job.
    const auto openDevice = [&]() -> std::unique_ptr<QPrinter> {
        // Each failure is reported in here, so the code below only has to return on null; the
        // problem call also keeps Print from starting the next copy.
        std::unique_ptr<QPrinter> device = provider.NewPrinter(name);
        if (!device) {
            problem(QStringLiteral("A nyomtatót nem lehet használatra megnyitni (B)."));
            return nullptr;
        }
        if (!device->isValid()) {
            problem(QStringLiteral("A nyomtató adatok lekérdezése nem sikerült (C)."));
            return nullptr;
        }
        device->setPageOrientation(landscape() ? QPageLayout::Landscape : QPageLayout::Portrait);
        device->setCopyCount(printer.CopyCount());
        if (device->pageLayout().paintRectPixels(device->resolution()).isEmpty()) {
            problem(QStringLiteral("A nyomtató adatok lekérdezése nem sikerült (D)."));
            return nullptr;
        }
        return device;
    };
    std::unique_ptr<QPrinter> device = openDevice();
    if (!device) return;
    // Measured once on the first device; later devices are opened the same way, so rect is reused
    // for every page.
    const QRect paint = device->pageLayout().paintRectPixels(device->resolution());
    const double scaleX = double(printer.PrintableWidth()) / m_preview->PageWidth();
    const double scaleY = double(printer.PrintableHeight()) / m_preview->PageHeight();
    const QRect rect = marginRect(scaleX, scaleY, paint.width(), paint.height());
    const int last = int(std::find(flags.rbegin(), flags.rend(), true).base() - flags.begin()) - 1;
    int done = 0;
    // Every page is a job of its own here too, so one refused page costs no others.
    for (int i = 0; i < PageCount(); ++i) {
        if (!flags[size_t(i)]) continue;
        if (OnProgress) OnProgress(this, total, ++done);
        // Null after the first printed page, as the end of the loop drops the device; the first
        // round uses the one opened above.
        if (!device && !(device = openDevice())) return;
        provider.PrepareJob(*device, name);
        device->setDocName(DocumentName);
        QPainter painter;
        if (!painter.begin(device.get())) {
            problem(QStringLiteral("A nyomtatóra rajzolás inicializálása nem sikerült (E)"));
            return;
        }
        if (device->printerState() == QPrinter::Error) {
            painter.end();
            problem(QStringLiteral("A nyomtató meghajtóprogramja visszautasította a nyomtatási feladat "
                                   "létrehozásának kérelmét (F)."));
            return;
        }
        drawPage(i, painter, rect);
        if (FormFeedPageEnd || (FormFeedPrintEnd && i == last)) device->newPage();
        painter.end();
        device.reset();
    }
}

// ---- text path ------------------------------------------------------------------

namespace
{

// Cuts the text before the first ";" off rest; without one it takes everything and leaves rest
// empty. From "10;20;LEFT;Alma" it returns "10" and leaves "20;LEFT;Alma".
QString takeField(QString& rest)
{
    const qsizetype at = rest.indexOf(QLatin1Char(';'));
    QString field = at < 0 ? rest : rest.left(at);
    rest = at < 0 ? QString() : rest.mid(at + 1);
    return field;
}

// A missing or malformed number counts as 0, but its field is still consumed, so the following
// fields keep their places.
int takeInt(QString& rest)
{
    bool ok = false;
    const int v = takeField(rest).trimmed().toInt(&ok);
    return ok ? v : 0;
}

// Bits: 1 bold, 2 italic, 4 underline, 8 strikeout, so "BOLD UNDERLINE" gives 5. NORMAL anywhere
// wins over the rest. The words must already be in upper case.
unsigned char styleOf(const QString& upperWords)
{
    if (upperWords.contains(QLatin1String("NORMAL"))) return 0;
    unsigned char style = 0;
    if (upperWords.contains(QLatin1String("BOLD"))) style |= 1;
    if (upperWords.contains(QLatin1String("ITALIC"))) style |= 2;
    if (upperWords.contains(QLatin1String("UNDERLINE"))) style |= 4;
    if (upperWords.contains(QLatin1String("STRIKEOUT"))) style |= 8;
    return style;
}

unsigned char alignOf(const QString& upperWord)
{
    const QString w = upperWord.trimmed();
    if (w == QLatin1String("CENTER")) return paCenter;
    if (w == QLatin1String("RIGHT")) return paRight;
    if (w == QLatin1String("DPCENTER")) return paDecimal;
    return paLeft;
}

// A rule line, or the underlined blanks that makeBlank turns it into; the second test keeps such
// items recognisable after IsLine is cleared.
bool isBlankLine(const TPrintSor& item)
{
    return item.IsLine || ((item.Style & 4) && item.Text.trimmed().isEmpty());
}

// The font and pen in force while a page is parsed; each new item copies them, so a command
// affects only later items. measureWidth is the character width in millimetres that MEMO wraps
// with.
struct TextState
{
    unsigned char style = 0;
    unsigned char penStyle = 0;
    int fontSize = 10;
    QString fontName = QStringLiteral("MS Sans Serif");
    double measureWidth = 2.55;
};

} // namespace

// Sorts by Y, then by X, by exchanging neighbours and starting again from the first item after a
// pass that exchanged something. A blank line is moved ahead of a lower item only when
// lineItemsOrdered is set, and is not moved ahead within its own row.
void TDocumentPages::OrderItems(std::vector<TPrintSor>& items, bool lineItemsOrdered)
{
    const size_t n = items.size();
    // Blank lines that may not move can keep a pass exchanging for ever.
    const size_t maxPasses = std::max<size_t>(1, n * n);
    for (size_t pass = 0; pass < maxPasses; ++pass) {
        bool exchanged = false;
        for (size_t p = 0; p < n && !exchanged; ++p) {
            const int refX = items[p].X, refY = items[p].Y;
            for (size_t j = p + 1; j < n; ++j) {
                const TPrintSor& item = items[j];
                const bool blank = isBlankLine(item);
                if ((item.Y < refY && (!blank || lineItemsOrdered)) || (item.Y == refY && item.X < refX && !blank)) {
                    std::swap(items[j], items[j - 1]);
                    exchanged = true;
                }
            }
        }
        if (!exchanged) break;
    }
}

std::vector<TPrintSor> TDocumentPages::TextItems(const TStringList& page)
{
    TextState st;
    // Columns of 2.55 mm on the page less 6 mm: a page width of 2100 gives 204 / 2.55 = 80.
    const int cols = int(std::floor((m_preview->PageWidth() / 10 - 6) / 2.55));
    const auto blankWidth = [cols](int x, int width) {
        // With 80 columns, a line at x 1900 of width 300 would end past column 86; it starts at
        // column 75, so 5 blanks are left.
        int n = std::min(int(std::lround(width / 10.0 / 2.55)), cols);
        // A line past the last column keeps to the columns that are left.
        if ((x + width) / 10.0 / 2.55 > cols) n = std::max(0, cols - int(std::lround(x / 10.0 / 2.55)));
        return std::max(n, 0);
    };
    std::vector<TPrintSor> items;
    const auto newItem = [&st, &items]() -> TPrintSor& {
        TPrintSor item;
        item.Style = st.style;
        item.PenStyle = st.penStyle;
        item.FontSize = st.fontSize;
        item.FontName = st.fontName;
        items.push_back(std::move(item));
        return items.back();
    };
    // MatrixPrinterRules can forbid bold for sizes below 14, for 14 and for 15. The bit stays
    // cleared until the next style is set; a later size change does not bring it back.
    const auto dropBold = [this, &st]() {
        const unsigned char r = MatrixPrinterRules;
        if ((st.fontSize < 14 && (r & DENC)) || (st.fontSize == 14 && (r & DEDWC)) ||
            (st.fontSize == 15 && (r & DEDHC)))
            st.style &= ~1;
    };
    const auto setMeasure = [&st]() {
        if (st.fontSize <= 10)
            st.measureWidth = 1.485;
        else if (st.fontSize <= 12 || st.fontSize == 15)
            st.measureWidth = 2.55;
        else
            st.measureWidth = 5.1;
    };

    // Each line has the form NAME=fields; empty lines, those starting with ";" and those without
    // "=" are skipped, and unknown names have no effect.
    for (int l = 0; l < page.Count(); ++l) {
        const QString line = page.Strings(l).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';'))) continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0) continue;
        const QString cmd = line.left(eq).trimmed().toUpper();
        QString args = line.mid(eq + 1).trimmed();
        QString upper = args.toUpper();
        if (cmd == QLatin1String("TEXT") || cmd == QLatin1String("MTEXT")) {
            const bool mtext = cmd == QLatin1String("MTEXT");
            const int fields = mtext ? 4 : 3;
            // Separate declarators are evaluated left to right, which fixes the field order; as
            // arguments of one call their order would be open.
            const int x = takeInt(upper), y = takeInt(upper);
            const int width = mtext ? takeInt(upper) : 0;
            const unsigned char align = alignOf(takeField(upper));
            // Numbers and alignment were read from the upper-case copy; the same fields are
            // dropped from args, so what remains is the text in its own case, and it may contain
            // ";".
            for (int f = 0; f < fields; ++f)
                takeField(args);
            TPrintSor& item = newItem();
            item.X = x;
            item.Y = y;
            item.Width = width;
            item.Align = align;
            item.Text = args;
        } else if (cmd == QLatin1String("LINE") || cmd == QLatin1String("MPLINE")) {
            const int x1 = takeInt(upper), y1 = takeInt(upper), x2 = takeInt(upper), y2 = takeInt(upper);
            // Only horizontal lines running left to right can become a row of underlined blanks.
            if (y1 != y2 || x1 >= x2) continue;
            TPrintSor& item = newItem();
            item.IsLine = true;
            item.X = x1;
            item.Y = y1;
            item.Width = x2 - x1;
        } else if (cmd == QLatin1String("MEMO")) {
            const int x = takeInt(args), y = takeInt(args), width = takeInt(args), maxLines = takeInt(args),
                      lineHeight = takeInt(args), options = takeInt(args);
            const unsigned char align = alignOf(takeField(args).toUpper());
            const double mw = st.measureWidth;
            // Gives tenths of a millimetre, like the coordinates: 10 characters at 2.55 are 255.
            const auto measure = [mw](const QString& s) { return int(std::lround(s.size() * mw * 10)); };
            // Narrower than one character: one character per line.
            const int wrapWidth = std::max(width, measure(QStringLiteral("W")));
            const QStringList lines = MemoLines(args, wrapWidth, maxLines, options & 2, measure);
            // Option bit 4 sets the text at the bottom of its box: 2 lines with maxLines 5 shift
            // by 3, so at y 100 and line height 40 the first lands on 220.
            const int shift = (options & 4) ? maxLines - int(lines.size()) : 0;
            for (int i = 0; i < lines.size(); ++i) {
                TPrintSor& item = newItem();
                item.X = x;
                item.Y = y + (i + shift) * lineHeight;
                item.Align = align;
                item.Width = width;
                item.Text = lines.at(i);
            }
        } else if (cmd == QLatin1String("SETFONT")) {
            QString rest = args;
            st.fontName = takeField(rest).trimmed();
            bool ok = false;
            const int size = takeField(rest).trimmed().toInt(&ok);
            st.fontSize = ok ? size : 0;
            st.style = styleOf(rest.toUpper());
            dropBold();
            setMeasure();
        } else if (cmd == QLatin1String("SETFONTSTYLE")) {
            st.style = styleOf(takeField(upper));
            dropBold();
            setMeasure();
        } else if (cmd == QLatin1String("SETFONTSIZE")) {
            st.fontSize = takeInt(upper);
            dropBold();
            setMeasure();
        } else if (cmd == QLatin1String("SETFONTNAME")) {
            st.fontName = takeField(args).trimmed();
            setMeasure();
        } else if (cmd == QLatin1String("PENSTYLE")) {
            static const char* const words[] = {"SOLID", "DASH", "DOT", "DASHDOT", "DASHDOTDOT", "CLEAR"};
            const QString w = takeField(upper).trimmed();
            for (int i = 0; i < 6; ++i)
                if (w == QLatin1String(words[i])) st.penStyle = static_cast<unsigned char>(i);
            // The text style is cleared here too, so bold or underlined text after a PENSTYLE
            // needs its style set again.
            st.style = 0;
        } else if (cmd == QLatin1String("PRINTERCONTROL")) {
            // A control belongs to the item before it and moves with it when sorted; with no item
            // yet it is dropped.
            if (items.empty()) continue;
            const QString w = takeField(upper).trimmed();
            if (w == QLatin1String("CR"))
                items.back().Controls.push_back(pcCR);
            else if (w == QLatin1String("LF"))
                items.back().Controls.push_back(pcLF);
            else if (w == QLatin1String("FF"))
                items.back().Controls.push_back(pcFF);
        }
    }

    OrderItems(items, MatrixPrinterRules & SL);
    const auto makeBlank = [&](TPrintSor& item) {
        item.FontSize = 12;
        item.Align = paLeft;
        item.Style = 4;
        item.IsLine = false;
        item.Text = QString(blankWidth(item.X, item.Width), QLatin1Char(' '));
    };
    if (MatrixScriptLevel == 0) {
        int prevLine = 0, prevY = 0, prevX = 0;
        for (TPrintSor& item : items) {
            // Rows are 4 mm high. A line is taken one row up, so a rule drawn under a text shares
            // its row: at Y 440 it counts as 400, row 10, like text at 400 to 439.
            const int y = item.IsLine ? item.Y - 40 : item.Y;
            int row = int(y / 10.0 / 4.0);
            // An item that gets no later row than the one before, and lies within 4 mm of it
            // vertically and 6 mm of the last text horizontally, keeps that row. The test needs
            // unsnapped positions, so prevY is saved before Y is overwritten.
            if (row <= prevLine && std::abs(item.Y - prevY) <= 40 && std::abs(item.X - prevX) <= 60) row = prevLine;
            prevY = item.Y;
            if (item.IsLine)
                makeBlank(item);
            else
                prevX = item.X;
            item.Y = row * 40;
            prevLine = row;
        }
        // Snapping gives items of different Y the same row, so they are sorted again, now by X
        // inside a row.
        OrderItems(items, MatrixPrinterRules & SL);
    } else if (MatrixScriptLevel == 1) {
        for (TPrintSor& item : items)
            if (item.IsLine) makeBlank(item);
    }
    return items;
}

void TDocumentPages::PrintPageAsText(const TStringList& page)
{
    const std::vector<TPrintSor> items = TextItems(page);
    TMatrixPrinter& mp = *m_matrixPrinter;
    if (MatrixScriptLevel == 0) mp.LineHeight = 4.0;
    mp.Write(pc4mmLineSpacing);
    mp.SetEmphasized(false, true);
    mp.SetUnderline(false, true);
    mp.SetPitch(10, true);
    mp.SetCondensed(false, true);
    mp.SetDoubleHeight(false, true);
    mp.SetDoubleWidth(false, true);
    mp.CarriageReturn();
    mp.TopOfPage();
    for (const TPrintSor& item : items) {
        bool heightOn = false;
        // Sizes up to 10 print condensed, 11 and 12 normal, 15 double height; other sizes above 12
        // print double width, and double height as well under FS14DH.
        if (item.FontSize <= 12) {
            mp.SetDoubleHeight(false);
            mp.SetDoubleWidth(false);
            mp.SetCondensed(item.FontSize <= 10);
        } else {
            heightOn = (MatrixPrinterRules & FS14DH) || item.FontSize == 15;
            if (heightOn) mp.SetDoubleHeight(true);
            if (item.FontSize != 15) mp.SetDoubleWidth(true);
        }
        mp.SetEmphasized(item.Style & 1, true);
        mp.SetUnderline(item.Style & 4);
        const QByteArray text = platform::ToWin1250(item.Text);
        if (MatrixScriptLevel == 0)
            mp.PrintAt(item.Align, text, item.Width / 10, item.Y / 10.0 + mp.MarginTop, item.X / 10.0 + mp.MarginLeft);
        else if (MatrixScriptLevel == 1)
            mp.PrintAtLine(mp.MarginTop + item.Y, item.Align, item.Width, text, item.X / 10.0 + mp.MarginLeft);
        if (item.FontSize > 12) {
            if (heightOn) mp.SetDoubleHeight(false);
            if (item.FontSize != 15) mp.SetDoubleWidth(false);
            mp.CarriageReturn();
        }
        for (TPrinterControls c : item.Controls) {
            if (c == pcLF)
                mp.LineFeed();
            else if (c == pcCR)
                mp.CarriageReturn();
            else if (c == pcFF)
                mp.Write(pcFF);
        }
    }
    mp.LineFeed();
    mp.CarriageReturn();
}

} // namespace output
