/*
 * Builds a PDF 1.4 document in one byte buffer, m_doc, as the calls arrive. BeginDoc writes the
 * header and the information object and opens the first page's content stream; drawing and text
 * calls append operators to the open stream, and NewPage closes it and opens the next. EndDoc
 * closes the last stream and writes the fonts, page tree, resources, images, pages, catalog and
 * cross-reference table, after which the buffer can be saved. MarkObjectStart numbers each object
 * and notes its byte offset, and several references are computed ahead from that numbering, so the
 * order in which objects are written matters. Drawing coordinates are points with y running down
 * from the top; they are flipped against m_pageHeight on output.
 */
#include "output/SimplePDFUnit.h"

#include "platform/Codecs.h"
#include "platform/Exceptions.h"
#include "platform/SafeSave.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QIODevice>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace output
{

namespace pdfmetrics
{
// Each table holds the advances of byte codes 32 to 255, in thousandths of the font size; code b
// is found at index b - 32.
extern const std::array<short, 224> kHelveticaWidths;
extern const std::array<short, 224> kHelveticaBoldWidths;
extern const std::array<short, 224> kTimesRomanWidths;
extern const std::array<short, 224> kTimesBoldWidths;
extern const std::array<short, 224> kTimesItalicWidths;
extern const std::array<short, 224> kTimesBoldItalicWidths;
} // namespace pdfmetrics

namespace
{

// Courier is monospaced: every glyph advances 600 thousandths of the font size.
const std::array<short, 224> kCourierWidths = [] {
    std::array<short, 224> w{};
    w.fill(600);
    return w;
}();

// baseFont becomes the font object's /BaseFont; family is used only for the descriptor's
// /FontFamily.
struct StandardFont
{
    const char* baseFont;
    const char* family;
};

// The position in this table is the font's Kind, 0 to 11. standardWidths depends on the same
// order, and the resource name is /F followed by Kind + 1, so entries can't be moved on their own.
const StandardFont kStandardFonts[12] = {
    {"Helvetica", "Arial"},
    {"Helvetica-Bold", "Arial,Bold"},
    {"Helvetica-Oblique", "Arial,Italic"},
    {"Helvetica-BoldOblique", "Arial,Bold,Italic"},
    {"Courier", "CourierNew"},
    {"Courier-Bold", "CourierNew,Bold"},
    {"Courier-Oblique", "CourierNew,Italic"},
    {"Courier-BoldOblique", "CourierNew,Bold,Italic"},
    {"Times-Roman", "TimesNewRoman"},
    {"Times-Bold", "TimesNewRoman,Bold"},
    {"Times-Italic", "TimesNewRoman,Italic"},
    {"Times-BoldItalic", "TimesNewRoman,Bold,Italic"},
};

// The Windows-1250 letters outside WinAnsiEncoding, by their byte codes; runs
// of consecutive codes share one starting number as PDF allows.
const char kDifferences[] =
    "/Differences [ 140 /Sacute /Tcaron 143 /Zacute 156 /sacute /tcaron 159 /zacute 161 /caron /breve "
    "/Lslash 165 /Aogonek 170 /Scedilla 175 /Zdotaccent 178 /ogonek /lslash 185 /aogonek /scedilla "
    "188 /Lcaron /hungarumlaut /lcaron /zdotaccent /Racute 195 /Abreve 197 /Lacute /Cacute 200 /Ccaron "
    "202 /Eogonek 204 /Ecaron 207 /Dcaron /Dcroat /Nacute /Ncaron 213 /Ohungarumlaut 216 /Rcaron /Uring "
    "219 /Uhungarumlaut 222 /Tcommaaccent 224 /racute 227 /abreve 229 /lacute /cacute 232 /ccaron "
    "234 /eogonek 236 /ecaron 239 /dcaron /dcroat /nacute /ncaron 245 /ohungarumlaut 248 /rcaron /uring "
    "251 /uhungarumlaut 254 /tcommaaccent /dotaccent ]";

// Oblique Helvetica shares the widths of its upright form, so kinds 1 and 3 use the bold table
// while 0 and 2 fall to the default. Times has a separate table for each of its four styles.
const std::array<short, 224>& standardWidths(int kind)
{
    switch (kind) {
    case 1:
    case 3:
        return pdfmetrics::kHelveticaBoldWidths;
    case 4:
    case 5:
    case 6:
    case 7:
        return kCourierWidths;
    case 8:
        return pdfmetrics::kTimesRomanWidths;
    case 9:
        return pdfmetrics::kTimesBoldWidths;
    case 10:
        return pdfmetrics::kTimesItalicWidths;
    case 11:
        return pdfmetrics::kTimesBoldItalicWidths;
    default:
        return pdfmetrics::kHelveticaWidths;
    }
}

// Ten-thousandths, rounded half away from zero; a value that rounds to zero
// is written without a sign.
void appendFixed4(QByteArray& out, double value)
{
    // Infinity and NaN have no PDF notation and are written as zero. The clamp below keeps the
    // scaled value within 1e18, which fits the 64-bit integer.
    if (!std::isfinite(value)) value = 0;
    double scaled = std::round(std::clamp(value, -1e14, 1e14) * 10000.0);
    if (scaled == 0) scaled = 0; // drops a negative zero
    const bool negative = scaled < 0;
    unsigned long long v = static_cast<unsigned long long>(negative ? -scaled : scaled);
    char buf[32];
    char* p = buf + sizeof buf;
    // Digits are produced from the last to the first, filling the buffer backwards: 0.5 scales to
    // 5000, gives the four decimals, then the point. The do loop runs at least once, so a zero
    // always stands before the point: "0.5000".
    for (int i = 0; i < 4; ++i) {
        *--p = static_cast<char>('0' + v % 10);
        v /= 10;
    }
    *--p = '.';
    do {
        *--p = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v);
    if (negative) *--p = '-';
    out.append(p, buf + sizeof buf - p);
}

// Information texts: printable Latin-1 text as it is; any other text as
// UTF-16 with its byte-order mark, so a reader shows ő and ű as they are.
// Every byte outside printable ASCII and the string delimiters are escaped.
QByteArray pdfTextString(const QString& text)
{
    // Codes 127 to 159 count as unprintable here along with those below 32, so a single such
    // character switches the whole text to UTF-16.
    bool latin1 = true;
    for (QChar c : text)
        if (c.unicode() < 32 || (c.unicode() > 126 && c.unicode() < 160) || c.unicode() > 255) latin1 = false;
    QByteArray raw;
    if (latin1) {
        raw = text.toLatin1();
    } else {
        // FE FF is the big-endian mark, so the high byte of each unit must come first.
        raw.append('\xFE').append('\xFF');
        for (QChar c : text)
            raw.append(static_cast<char>(c.unicode() >> 8)).append(static_cast<char>(c.unicode() & 0xFF));
    }
    QByteArray out;
    out.reserve(raw.size() * 2 + 2);
    out.append('(');
    for (char ch : raw) {
        const auto b = static_cast<unsigned char>(ch);
        // An escape is a backslash and three octal digits: "(" is 40, written as \050. Always
        // using three digits keeps a following digit from being read as part of the escape.
        if (b < 32 || b > 126 || b == '(' || b == ')' || b == '\\') {
            char esc[5] = {'\\', char('0' + ((b >> 6) & 3)), char('0' + ((b >> 3) & 7)), char('0' + (b & 7)),
                           0};
            out.append(esc, 4);
        } else {
            out.append(ch);
        }
    }
    out.append(')');
    return out;
}

} // namespace

double MMToPoint(double mm)
{
    // A point is 1/72 inch and an inch is 25.4 mm, so 210 mm becomes about 595.28 points.
    return mm / 25.4 * 72.0;
}

double PointToMM(double pt)
{
    return pt / 72.0 * 25.4;
}

QString FormatPDFNumber(double value)
{
    QByteArray b;
    appendFixed4(b, value);
    return QString::fromLatin1(b);
}

TSimplePDFClass::TSimplePDFClass() : CreationDate(QDateTime::currentDateTime())
{
    SetPageSize(210, 297);
}

TSimplePDFClass::~TSimplePDFClass() = default;

// Takes millimetres and keeps points. The height is used to flip y at the moment something is
// drawn, while WritePage gives every page the size in force at EndDoc, so the size has to be
// settled before the first drawing call.
void TSimplePDFClass::SetPageSize(double widthMM, double heightMM)
{
    m_pageWidth = MMToPoint(widthMM);
    m_pageHeight = MMToPoint(heightMM);
}

// ---- low-level output ---------------------------------------------------

void TSimplePDFClass::endLine()
{
    m_doc.append("\r\n", 2);
}

void TSimplePDFClass::WriteLine(const QByteArray& line)
{
    m_doc.append(line);
    endLine();
}

void TSimplePDFClass::WriteLines(std::initializer_list<const char*> lines)
{
    for (const char* l : lines) {
        m_doc.append(l);
        endLine();
    }
}

void TSimplePDFClass::appendNumber(double value)
{
    appendFixed4(m_doc, value);
}

// Turns a y measured down from the top into PDF's y, measured up from the bottom edge.
void TSimplePDFClass::appendPoint(double x, double y)
{
    appendFixed4(m_doc, x);
    m_doc.append(' ');
    appendFixed4(m_doc, m_pageHeight - y);
}

void TSimplePDFClass::appendInt(qint64 value)
{
    char buf[24];
    const int n = std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(value));
    m_doc.append(buf, n);
}

// Object numbers run from 1 without gaps, and m_objectOffsets[n - 1] belongs to object n. The
// offset is taken before the number is written because the cross-reference entry must point at the
// "n 0 obj" text itself.
int TSimplePDFClass::MarkObjectStart()
{
    ++m_lastObject;
    m_objectOffsets.push_back(m_doc.size());
    appendInt(m_lastObject);
    m_doc.append(" 0 obj");
    endLine();
    return m_lastObject;
}

void TSimplePDFClass::EndObject()
{
    WriteLine("endobj");
}

void TSimplePDFClass::MarkStreamStart()
{
    WriteLine("stream");
    // Taken after the keyword's line end, so the length counts only the stream's data.
    m_streamStart = m_doc.size();
}

// Ends the stream object and writes its length as a separate object directly behind it, since the
// length isn't known when the stream's dictionary is written. BeginContent has already referred to
// that next number.
void TSimplePDFClass::MarkStreamEnd()
{
    const qint64 length = m_doc.size() - m_streamStart;
    WriteLine("endstream");
    EndObject();
    MarkObjectStart();
    appendInt(length);
    endLine();
    EndObject();
}

// ---- document structure -------------------------------------------------

void TSimplePDFClass::WriteHeader()
{
    WriteLine("%PDF-1.4");
}

// Must be the first object of the document, because the trailer names it literally as "1 0 R". An
// invalid CreationDate is replaced by the current time.
void TSimplePDFClass::WriteInfo()
{
    MarkObjectStart();
    WriteLine("<<");
    auto entry = [this](const char* key, const QString& value) {
        m_doc.append(key);
        m_doc.append(pdfTextString(value));
        endLine();
    };
    entry("/Producer ", Producer);
    entry("/Author ", Author);
    const QDateTime d = CreationDate.isValid() ? CreationDate : QDateTime::currentDateTime();
    m_doc.append("/CreationDate (D:");
    m_doc.append(d.toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1());
    m_doc.append(')');
    endLine();
    entry("/Creator ", Creator);
    entry("/Keywords ", Keywords);
    entry("/Subject ", Subject);
    entry("/Title ", Title);
    WriteLine("/ModDate ()");
    WriteLine(">>");
    EndObject();
}

// The dictionary refers to its length as object obj + 1, which holds only if no other object
// starts before EndContent. That is why AddImage and AddCustomFont merely collect their data and
// leave the writing to EndDoc.
void TSimplePDFClass::BeginContent()
{
    const int obj = MarkObjectStart();
    m_contentObjects.push_back(obj);
    m_doc.append("<< /Length ");
    appendInt(obj + 1);
    m_doc.append(" 0 R");
    endLine();
    WriteLine(">>");
    MarkStreamStart();
    m_contentOpen = true;
}

void TSimplePDFClass::EndContent()
{
    // Makes a second call harmless: without an open stream there is no length to write.
    if (!m_contentOpen) return;
    m_contentOpen = false;
    MarkStreamEnd();
}

void TSimplePDFClass::WriteOutlines()
{
    m_outlinesObject = MarkObjectStart();
    WriteLines({"<< /Type /Outlines", "/Count 0", ">>"});
    EndObject();
}

// Writes one font object and, in modes 1 and 2, its descriptor straight after it, which is what
// the obj + 1 reference relies on. Font numbers are then not consecutive, so each is kept in
// m_fontObjects for WriteResources.
void TSimplePDFClass::WriteFont(int index)
{
    const int obj = MarkObjectStart();
    m_fontObjects.push_back(obj);
    WriteLine("<< /Type /Font");
    QByteArray baseFont;
    // Mode 1 takes index from the custom fonts; in the other modes it selects one of the twelve
    // standard fonts.
    if (m_fontMode == 1) {
        WriteLine("/Subtype /TrueType");
        baseFont = customBaseFont(index);
    } else {
        WriteLine("/Subtype /Type1");
        baseFont = kStandardFonts[index].baseFont;
    }
    m_doc.append("/Name /F");
    appendInt(index + 1);
    endLine();
    m_doc.append("/BaseFont /");
    m_doc.append(baseFont);
    endLine();
    WriteLine("/Encoding << /Type /Encoding /BaseEncoding /WinAnsiEncoding");
    WriteLine(kDifferences);
    WriteLine(">>");
    if (m_fontMode == 1 || m_fontMode == 2) {
        m_doc.append("/FontDescriptor ");
        appendInt(obj + 1);
        m_doc.append(" 0 R");
        endLine();
    }
    WriteLine(">>");
    EndObject();
    if (m_fontMode == 1 || m_fontMode == 2) {
        WriteFontDescriptor(index);
    }
}

// The installed family's name (the entry's own when not installed) without
// blanks, with the entry's bold and italic.
QByteArray TSimplePDFClass::customBaseFont(int index) const
{
    const TSimplePDFCustomFont& f = m_customFonts[index];
    QString family = f.Name;
    // Qt's font database needs a running GUI application; without one the entry's own name is
    // used.
    if (QGuiApplication::instance()) {
        const QStringList installed = QFontDatabase::families();
        for (const QString& name : installed)
            if (name.compare(f.Name, Qt::CaseInsensitive) == 0) {
                family = name;
                break;
            }
    }
    // A PDF name can't contain a plain blank, so "Times New Roman" in bold ends up as
    // "TimesNewRoman,Bold".
    QByteArray baseFont = family.remove(QLatin1Char(' ')).toLatin1();
    if ((f.Style & pfsBold) && (f.Style & pfsItalic))
        baseFont += ",Bold,Italic";
    else if (f.Style & pfsBold)
        baseFont += ",Bold";
    else if (f.Style & pfsItalic)
        baseFont += ",Italic";
    return baseFont;
}

void TSimplePDFClass::WriteFontDescriptor(int index)
{
    QByteArray fontName;
    QByteArray family;
    // The descriptor's /FontName is built the same way as /BaseFont in WriteFont, so that the two
    // agree.
    if (m_fontMode == 1) {
        fontName = customBaseFont(index);
        family = QString(m_customFonts[index].Name).remove(QLatin1Char(' ')).toLatin1();
    } else {
        fontName = kStandardFonts[index].baseFont;
        family = kStandardFonts[index].family;
    }
    MarkObjectStart();
    WriteLine("<< /Type /FontDescriptor");
    m_doc.append("/FontName /").append(fontName);
    endLine();
    m_doc.append("/FontFamily /").append(family);
    endLine();
    // Non-symbolic: the fonts are text fonts under the standard encoding with
    // our differences. Flagged symbolic, Ghostscript ignores the base encoding
    // and prints the wrong accented letters.
    WriteLines({"/FontBBox [ 0 0 0 0 ]", "/Flags 32", ">>"});
    EndObject();
}

void TSimplePDFClass::WriteFonts()
{
    const int count = m_fontMode == 1 ? static_cast<int>(m_customFonts.size()) : 12;
    for (int i = 0; i < count; ++i)
        WriteFont(i);
}

void TSimplePDFClass::WritePages()
{
    // The page tree comes before the resources, the images and the pages, so
    // their numbers follow from the counts.
    m_pagesObject = m_lastObject + 1;
    m_resourcesObject = m_pagesObject + 1;
    // With 20 objects written and two images, the page tree is 21, the resources 22, the images 23
    // and 24 and the first page 25. EndDoc must keep to this order and write exactly one object
    // per image and page, or the references point at the wrong objects.
    const int firstImage = m_resourcesObject + 1;
    m_firstPageObject = firstImage + static_cast<int>(m_images.size());
    MarkObjectStart();
    WriteLines({"<< /Type /Pages", "/Kids ["});
    for (int i = 0; i < m_pageCount; ++i) {
        appendInt(m_firstPageObject + i);
        m_doc.append(" 0 R");
        endLine();
    }
    WriteLine("]");
    m_doc.append("/Count ");
    appendInt(m_pageCount);
    endLine();
    WriteLine(">>");
    EndObject();
}

// One dictionary serves all pages. The names /Im1, /F1 and so on are one more than the indexes and
// must match what DrawImage and TextOut write into the content streams.
void TSimplePDFClass::WriteResources()
{
    MarkObjectStart();
    WriteLines({"<< /ProcSet [ /PDF /Text /ImageC]", "/XObject <<"});
    for (size_t i = 0; i < m_images.size(); ++i) {
        m_doc.append("/Im");
        appendInt(static_cast<qint64>(i) + 1);
        m_doc.append(' ');
        // Images are written directly behind the resources in index order, so their numbers can be
        // given before they exist.
        appendInt(m_resourcesObject + 1 + static_cast<qint64>(i));
        m_doc.append(" 0 R");
        endLine();
    }
    WriteLines({">>", "/Font <<"});
    for (size_t i = 0; i < m_fontObjects.size(); ++i) {
        m_doc.append("/F");
        appendInt(static_cast<qint64>(i) + 1);
        m_doc.append(' ');
        appendInt(m_fontObjects[i]);
        m_doc.append(" 0 R");
        endLine();
    }
    WriteLines({">>", ">>"});
    EndObject();
}

void TSimplePDFClass::WriteImage(int index)
{
    const Image& im = m_images[index];
    MarkObjectStart();
    WriteLines({"<< /Type /XObject", "/Subtype /Image"});
    m_doc.append("/Width ");
    appendInt(im.width);
    endLine();
    m_doc.append("/Height ");
    appendInt(im.height);
    endLine();
    WriteLines({"/ColorSpace /DeviceRGB", "/BitsPerComponent 8"});
    m_doc.append("/Length ");
    // The pixel data is complete by now, so its length can stand directly in the dictionary; the
    // line end added after the data isn't counted.
    appendInt(im.rgb.size());
    endLine();
    m_doc.append("/Name /Im");
    appendInt(index + 1);
    endLine();
    WriteLines({">>", "stream"});
    m_doc.append(im.rgb);
    endLine();
    WriteLine("endstream");
    EndObject();
}

void TSimplePDFClass::WritePage(int index)
{
    MarkObjectStart();
    WriteLine("<< /Type /Page");
    m_doc.append("/Parent ");
    appendInt(m_pagesObject);
    m_doc.append(" 0 R");
    endLine();
    m_doc.append("/MediaBox [ 0 0 ");
    appendNumber(m_pageWidth);
    m_doc.append(' ');
    appendNumber(m_pageHeight);
    m_doc.append(']');
    endLine();
    m_doc.append("/Contents ");
    // Page and content stream share an index: BeginDoc starts with one page and one stream, and
    // NewPage adds one of each.
    appendInt(m_contentObjects[index]);
    m_doc.append(" 0 R");
    endLine();
    m_doc.append("/Resources ");
    appendInt(m_resourcesObject);
    m_doc.append(" 0 R");
    endLine();
    WriteLine(">>");
    EndObject();
}

// Written after the page tree and the outlines, whose object numbers it needs.
void TSimplePDFClass::WriteCatalog()
{
    m_catalogObject = MarkObjectStart();
    WriteLine("<< /Type /Catalog");
    m_doc.append("/Pages ");
    appendInt(m_pagesObject);
    m_doc.append(" 0 R");
    endLine();
    m_doc.append("/Outlines ");
    appendInt(m_outlinesObject);
    m_doc.append(" 0 R");
    endLine();
    WriteLine(">>");
    EndObject();
}

void TSimplePDFClass::WriteXRefAndTrailer()
{
    // startxref must give the position of the "xref" keyword, so it is noted before that line is
    // written.
    const qint64 xref = m_doc.size();
    WriteLine("xref");
    m_doc.append("0 ");
    // The count includes entry 0, the head of the free list, and is therefore one more than the
    // last object number.
    appendInt(m_lastObject + 1);
    endLine();
    WriteLine("0000000000 65535 f");
    char buf[32];
    for (qint64 offset : m_objectOffsets) {
        // The format fixes an entry at 20 bytes: 18 characters here plus the CR LF from WriteLine.
        // A shorter line end would break a reader's lookup by position.
        std::snprintf(buf, sizeof buf, "%010lld 00000 n", static_cast<long long>(offset));
        WriteLine(buf);
    }
    WriteLine("trailer");
    m_doc.append("<< /Size ");
    appendInt(m_lastObject + 1);
    endLine();
    m_doc.append("/Root ");
    appendInt(m_catalogObject);
    m_doc.append(" 0 R");
    endLine();
    WriteLines({"/Info 1 0 R", ">>", "startxref"});
    appendInt(xref);
    endLine();
    WriteLine("%%EOF");
}

// Starts a new document in the same instance. Custom fonts and images are dropped, so they have to
// be added after this call, and indexes from an earlier document no longer hold. The font mode,
// underlining, page size and information texts are left as they were.
void TSimplePDFClass::BeginDoc()
{
    m_customFonts.clear();
    m_currentCustomFont = -1;
    m_images.clear();
    m_doc.clear();
    m_objectOffsets.clear();
    m_contentObjects.clear();
    m_fontObjects.clear();
    m_lastObject = 0;
    m_pagesObject = m_catalogObject = m_outlinesObject = m_resourcesObject = m_firstPageObject = 0;
    m_contentOpen = false;
    m_currentFont = TSimplePDFFont();
    m_pageCount = 1;
    WriteHeader();
    WriteInfo();
    BeginContent();
}

// A page's content starts with PDF's default graphics state, so colours and line width set on the
// previous page have to be set again.
void TSimplePDFClass::NewPage()
{
    ++m_pageCount;
    EndContent();
    BeginContent();
}

// Completes the buffer; it must run before saving. WritePages calculates the numbers of the
// resources, images and pages that follow it, and WriteResources needs the font numbers already
// collected.
void TSimplePDFClass::EndDoc()
{
    EndContent();
    WriteOutlines();
    WriteFonts();
    WritePages();
    WriteResources();
    for (size_t i = 0; i < m_images.size(); ++i)
        WriteImage(static_cast<int>(i));
    for (int i = 0; i < m_pageCount; ++i)
        WritePage(i);
    WriteCatalog();
    WriteXRefAndTrailer();
}

void TSimplePDFClass::SaveToFile(const QString& fileName) const
{
    platform::SaveFileSafely(fileName, m_doc);
}

void TSimplePDFClass::SaveToStream(QIODevice& stream) const
{
    // A partial write counts as a failure too.
    if (stream.write(m_doc) != m_doc.size())
        throw platform::Exception(QStringLiteral("Az adatfolyam nem írható: %1").arg(stream.errorString()));
}

// ---- drawing ------------------------------------------------------------

void TSimplePDFClass::SetLineWidth(double width)
{
    appendNumber(width);
    m_doc.append(" w");
    endLine();
}

void TSimplePDFClass::MoveTo(double x, double y)
{
    appendPoint(x, y);
    m_doc.append(" m");
    endLine();
}

// Starts a new subpath at the first point. With stroke false the path stays pending, to be painted
// later, for example by PaintPath.
void TSimplePDFClass::Line(bool stroke, double x1, double y1, double x2, double y2)
{
    MoveTo(x1, y1);
    appendPoint(x2, y2);
    m_doc.append(" l");
    endLine();
    if (stroke) WriteLine("S");
}

void TSimplePDFClass::Rectangle(bool stroke, double x1, double y1, double x2, double y2)
{
    appendNumber(x1);
    m_doc.append(' ');
    // The "re" operator wants the lower-left corner, which is y2 when y runs downward. On a page
    // 842 points high, y1 = 100 and y2 = 150 give a bottom edge of 692 and a height of 50.
    appendNumber(m_pageHeight - y2);
    m_doc.append(' ');
    appendNumber(x2 - x1);
    m_doc.append(' ');
    appendNumber(y2 - y1);
    m_doc.append(" re");
    endLine();
    if (stroke) WriteLine("S");
}

// The curve begins at the current point, so a MoveTo or an earlier segment must come first. The
// first two points are control points, the third is the end.
void TSimplePDFClass::CurveTo(bool stroke, double x1, double y1, double x2, double y2, double x3, double y3)
{
    appendPoint(x1, y1);
    m_doc.append(' ');
    appendPoint(x2, y2);
    m_doc.append(' ');
    appendPoint(x3, y3);
    m_doc.append(" c");
    endLine();
    if (stroke) WriteLine("S");
}

void TSimplePDFClass::Ellipse(bool stroke, double cx, double cy, double width, double height)
{
    const double a = width / 2, b = height / 2;
    // A Bézier curve follows a quarter ellipse closely when its control points lie about 0.55 of
    // the half-axis along the tangent: for a width of 100, a is 50 and ka is 27.5.
    const double ka = a * 0.55, kb = b * 0.55;
    // Runs from the right end over the top, the left end and the bottom back to the start, so the
    // path ends where it began.
    MoveTo(cx + a, cy);
    CurveTo(false, cx + a, cy - kb, cx + ka, cy - b, cx, cy - b);
    CurveTo(false, cx - ka, cy - b, cx - a, cy - kb, cx - a, cy);
    CurveTo(false, cx - a, cy + kb, cx - ka, cy + b, cx, cy + b);
    CurveTo(false, cx + ka, cy + b, cx + a, cy + kb, cx + a, cy);
    if (stroke) WriteLine("S");
}

// width and height are those of the whole ellipse around the centre, not of the quarter. An
// unknown quadrant writes nothing, not even the stroke.
void TSimplePDFClass::QuarterArc(int quadrant, bool stroke, double cx, double cy, double width, double height)
{
    const double a = width / 2, b = height / 2;
    const double ka = a * 0.55, kb = b * 0.55;
    switch (quadrant) {
    case 1: // top-left: left end to top end
        MoveTo(cx - a, cy);
        CurveTo(false, cx - a, cy - kb, cx - ka, cy - b, cx, cy - b);
        break;
    case 2: // top-right
        MoveTo(cx, cy - b);
        CurveTo(false, cx + ka, cy - b, cx + a, cy - kb, cx + a, cy);
        break;
    case 3: // bottom-right
        MoveTo(cx + a, cy);
        CurveTo(false, cx + a, cy + kb, cx + ka, cy + b, cx, cy + b);
        break;
    case 4: // bottom-left
        MoveTo(cx, cy + b);
        CurveTo(false, cx - ka, cy + b, cx - a, cy + kb, cx - a, cy);
        break;
    default:
        return;
    }
    if (stroke) WriteLine("S");
}

// Draws an outline only: the four sides, shortened by the radii, and the four corners are each
// stroked as separate paths, so no closed shape remains to be filled. QuarterArc takes full axes,
// hence the doubled radii.
void TSimplePDFClass::RoundRect(double x1, double y1, double x2, double y2, double rx, double ry)
{
    Line(true, x1 + rx, y1, x2 - rx, y1);
    Line(true, x2, y1 + ry, x2, y2 - ry);
    Line(true, x1 + rx, y2, x2 - rx, y2);
    Line(true, x1, y1 + ry, x1, y2 - ry);
    QuarterArc(1, true, x1 + rx, y1 + ry, 2 * rx, 2 * ry);
    QuarterArc(2, true, x2 - rx, y1 + ry, 2 * rx, 2 * ry);
    QuarterArc(3, true, x2 - rx, y2 - ry, 2 * rx, 2 * ry);
    QuarterArc(4, true, x1 + rx, y2 - ry, 2 * rx, 2 * ry);
}

// Kinds 0 to 5 mean stroke, close and stroke, fill, fill and stroke, close with fill and stroke,
// and discard the path. Any other kind writes nothing and leaves the path pending.
void TSimplePDFClass::PaintPath(int kind)
{
    static const char* const ops[] = {"S", "s", "f", "B", "b", "n"};
    if (kind >= 0 && kind <= 5) WriteLine(ops[kind]);
}

void TSimplePDFClass::SetFillColor(int red, int green, int blue)
{
    // PDF colour components run from 0 to 1, so 128 is written as 0.5020. Values outside 0 to 255
    // are not clamped.
    appendNumber(red / 255.0);
    m_doc.append(' ');
    appendNumber(green / 255.0);
    m_doc.append(' ');
    appendNumber(blue / 255.0);
    m_doc.append(" rg");
    endLine();
}

// "RG" sets the stroking colour, "rg" the filling one. Text is painted with the fill colour, but
// TextOut strokes its underline as a line, which takes this colour.
void TSimplePDFClass::SetStrokeColor(int red, int green, int blue)
{
    appendNumber(red / 255.0);
    m_doc.append(' ');
    appendNumber(green / 255.0);
    m_doc.append(' ');
    appendNumber(blue / 255.0);
    m_doc.append(" RG");
    endLine();
}

// Bytes of 127 and above stay raw, unlike in pdfTextString: here they are character codes that the
// font's encoding resolves.
void TSimplePDFClass::appendEscapedText(const QByteArray& bytes)
{
    for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        // Control bytes are escaped too: a raw line break inside a string
        // would reach the reader as a different byte.
        if (b == '(' || b == ')' || b == '\\' || b < 32) {
            const char esc[4] = {'\\', char('0' + ((b >> 6) & 3)), char('0' + ((b >> 3) & 7)),
                                 char('0' + (b & 7))};
            m_doc.append(esc, 4);
        } else {
            m_doc.append(ch);
        }
    }
}

void TSimplePDFClass::TextOut(const QString& text, int align, bool topBased, double x, double y)
{
    // The same Windows-1250 bytes are measured and shown; both the width tables and the fonts'
    // /Differences are keyed by these codes.
    const QByteArray bytes = platform::ToWin1250(text);
    // Measured only when alignment or underlining needs it; zero otherwise.
    const double width = (align == 1 || align == 2 || m_underline) ? bytesWidth(bytes) : 0;
    WriteLine("BT");
    m_doc.append("/F");
    appendInt((m_fontMode == 1 && m_currentCustomFont >= 0) ? m_currentCustomFont + 1
                                                            : m_currentFont.Kind + 1);
    m_doc.append(' ');
    appendInt(m_currentFont.Size);
    m_doc.append(" Tf");
    endLine();
    // For align 1, x is the right edge, for 2 the centre, otherwise the left edge. A text 40 wide
    // at x = 100 starts at 60 when right-aligned and at 80 when centred.
    if (align == 1)
        x -= width;
    else if (align == 2)
        x -= width / 2;
    // Td places the baseline. A top-based y marks the top of the text, so the baseline moves down
    // by the ascent.
    double yy = m_pageHeight - y;
    if (topBased) yy -= Ascent();
    appendNumber(x);
    m_doc.append(' ');
    appendNumber(yy);
    m_doc.append(" Td");
    endLine();
    m_doc.append('(');
    appendEscapedText(bytes);
    m_doc.append(") Tj");
    endLine();
    WriteLine("ET");
    bool underline = m_underline;
    if (m_fontMode == 1 && m_currentCustomFont >= 0 && m_currentCustomFont < int(m_customFonts.size()))
        underline = underline || (m_customFonts[m_currentCustomFont].Style & pfsUnderline);
    if (underline) {
        // yy is already in PDF's upward direction and Line flips y itself, so the baseline is
        // turned back first.
        const double base = m_pageHeight - yy + m_underlineOffset;
        // An underline that comes only from the custom font's style wasn't foreseen when width was
        // set, so the text is measured now.
        Line(true, x, base, x + (width ? width : bytesWidth(bytes)), base);
    }
}

// ---- measuring ----------------------------------------------------------

const std::array<short, 224>* TSimplePDFClass::WidthTable(int kind) const
{
    // An unknown kind is measured as Helvetica.
    if (kind < 0 || kind > 11) kind = 0;
    return &standardWidths(kind);
}

// Chooses the custom font's table only in mode 1 with a valid selection; otherwise the standard
// kind decides.
const std::array<short, 224>* TSimplePDFClass::currentWidths() const
{
    if (m_fontMode == 1 && m_currentCustomFont >= 0 && m_currentCustomFont < int(m_customFonts.size()))
        return &m_customFonts[m_currentCustomFont].Widths;
    return WidthTable(m_currentFont.Kind);
}

// Sums thousandths and scales once at the end: five Courier characters at size 10 are 5 * 600 * 10
// / 1000 = 30 points. Bytes below 32 have no table entry and add nothing.
double TSimplePDFClass::bytesWidth(const QByteArray& bytes) const
{
    const std::array<short, 224>& w = *currentWidths();
    long total = 0;
    for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b >= 32) total += w[b - 32];
    }
    return total * static_cast<double>(m_currentFont.Size) / 1000.0;
}

double TSimplePDFClass::TextWidth(const QString& text) const
{
    return bytesWidth(platform::ToWin1250(text));
}

int TSimplePDFClass::TextWidthTenthMM(const QString& text) const
{
    // 72 points are 25.4 mm, which gives 254.
    return static_cast<int>(std::lround(PointToMM(TextWidth(text)) * 10.0));
}

// Returns the one-based position of the first byte that no longer fits, or the length plus one
// when all fit, so the fitting count is the result minus one. With Courier at size 10, 6 points a
// character, and maxWidth 15, the third character reaches 18 and the result is 3. Empty text gives
// 1.
int TSimplePDFClass::FitCharCount(const QString& text, double maxWidth) const
{
    const QByteArray bytes = platform::ToWin1250(text);
    const std::array<short, 224>& w = *currentWidths();
    double running = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b >= 32) running += w[b - 32] * static_cast<double>(m_currentFont.Size) / 1000.0;
        if (running > maxWidth) return static_cast<int>(i) + 1;
    }
    return static_cast<int>(bytes.size()) + 1;
}

// Returns the index of an equal entry or adds a new one; it doesn't select the font. The default
// name and the cut to 50 characters come before the search, so a repeated request finds its
// earlier entry.
int TSimplePDFClass::AddCustomFont(const QString& name, int style, int tag)
{
    const QString fontName = (name.isEmpty() ? QStringLiteral("Arial") : name).left(50);
    for (size_t i = 0; i < m_customFonts.size(); ++i)
        if (m_customFonts[i].Name == fontName && m_customFonts[i].Style == style &&
            m_customFonts[i].Tag == tag)
            return static_cast<int>(i);
    TSimplePDFCustomFont f;
    f.Name = fontName;
    f.Style = style;
    f.Tag = tag;
    // Helvetica's widths serve as the fallback when there is no GUI application to measure with.
    f.Widths = standardWidths((style & pfsBold) ? 1 : 0);
    if (QGuiApplication::instance()) {
        QFont font(fontName);
        // At 1000 pixels an advance in pixels equals thousandths of the font size, the unit of the
        // width tables. Hinting is turned off so that it doesn't distort the advances.
        font.setPixelSize(1000);
        font.setBold(style & pfsBold);
        font.setItalic(style & pfsItalic);
        font.setHintingPreference(QFont::PreferNoHinting);
        const QFontMetricsF fm(font);
        for (int c = 32; c < 256; ++c) {
            const QChar ch = platform::Win1250ToChar(static_cast<unsigned char>(c));
            f.Widths[c - 32] = static_cast<short>(std::lround(fm.horizontalAdvance(ch)));
        }
    }
    m_customFonts.push_back(f);
    return static_cast<int>(m_customFonts.size()) - 1;
}

int TSimplePDFClass::AddImage(const QImage& image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    Image im;
    im.width = rgb.width();
    im.height = rgb.height();
    im.rgb.reserve(qsizetype(im.width) * im.height * 3);
    // QImage pads scan lines to four bytes while the PDF data must be contiguous, so only width *
    // 3 bytes of each are copied: 15 of 16 for a width of 5.
    for (int y = 0; y < rgb.height(); ++y)
        im.rgb.append(reinterpret_cast<const char*>(rgb.constScanLine(y)), qsizetype(im.width) * 3);
    m_images.push_back(std::move(im));
    return static_cast<int>(m_images.size()) - 1;
}

// Takes an index returned by AddImage, with x and y as the top-left corner; an unknown index draws
// nothing.
void TSimplePDFClass::DrawImage(int index, double x, double y, double width, double height)
{
    if (index < 0 || index >= int(m_images.size())) return;
    // q and Q save and restore the graphics state; without them the image's matrix would also
    // transform everything drawn afterwards.
    WriteLine("q");
    appendNumber(width);
    m_doc.append(" 0 0 ");
    appendNumber(height);
    m_doc.append(' ');
    // An image fills the unit square, which the matrix scales to the wanted size and moves to its
    // lower-left corner, hence y + height.
    appendPoint(x, y + height);
    m_doc.append(" cm");
    endLine();
    m_doc.append("/Im");
    appendInt(index + 1);
    m_doc.append(" Do");
    endLine();
    WriteLine("Q");
}

} // namespace output
