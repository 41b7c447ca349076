/*
 * Turns recorded page lines into a PDF. Export opens a safe-save file and hands it to
 * ExportToStream, which walks the pages, unwraps links and gives each line to exportLine. That
 * method splits the line at its first "=" and either draws through the PDF writer or changes the
 * State that later lines draw with. State lasts for one export, so pen, brush and text colour
 * carry over from page to page and the order of the lines matters.
 */
#include "output/TalvexExportUnit.h"

#include "library/Common.h"
#include "library/GeneralCommon.h"
#include "platform/Colors.h"
#include "platform/Exceptions.h"
#include "platform/FormatSettings.h"
#include "platform/SafeSave.h"

#include <QBuffer>

#include <algorithm>

namespace output
{

// The result holds exactly count fields for a count of 1 or more, so callers index it without a
// check. Text left when the ";" run out early is dropped: "10;20" with count 4 gives "10" and
// three empty fields. With enough separators the last field keeps any further ";", so "1;2;0;a;b"
// ends in "a;b".
QStringList SplitPageFields(const QString& args, int count)
{
    QStringList fields;
    QString rest = args;
    bool exhausted = false;
    for (int i = 0; i < count - 1; ++i) {
        const int p = exhausted ? -1 : rest.indexOf(QLatin1Char(';'));
        if (p < 0) {
            exhausted = true;
            fields << QString();
            continue;
        }
        fields << rest.left(p);
        rest = rest.mid(p + 1);
    }
    fields << (exhausted && count > 1 ? QString() : rest);
    return fields;
}

int PageFieldInt(const QString& field, int defaultValue)
{
    int v;
    return platform::TryStrToInt(field.trimmed(), v) ? v : defaultValue;
}

double TenthMMToPoint(int value)
{
    // Dividing by 10.0 keeps the tenths: 5 becomes 0.5 mm, not 0. A value of 254 is 25.4 mm, one
    // inch or 72 points.
    return MMToPoint(value / 10.0);
}

namespace
{

// A recorded pen width is in the page's 0.1 mm like every other length; the
// screen draws a width below one unit as one unit, and so does the PDF.
double penWidthPoints(const QString& field)
{
    // A missing or unreadable width defaults to 1, and a recorded zero or negative one is raised
    // to 1.
    return TenthMMToPoint(std::max(PageFieldInt(field, 1), 1));
}

} // namespace

// A line without the prefix or without a ">" comes back unchanged. Only the first closing tag is
// cut out, by its 7 characters, so text behind it stays.
QString StripPageLink(const QString& line)
{
    if (!line.startsWith(QLatin1String(kPageLinkPrefix))) return line;
    const int gt = line.indexOf(QLatin1Char('>'), 1);
    if (gt < 0) return line;
    QString inner = line.mid(gt + 1);
    const int close = inner.indexOf(QLatin1String("</link>"));
    if (close >= 0) inner.remove(close, 7);
    return inner;
}

// The search is case-sensitive, which is why applyStyle passes upper case. "NORMAL" wins over the
// other words; "BOLD UNDERLINE" gives 1 + 4 = 5.
unsigned char ParseFontStyle(const QString& text)
{
    if (text.contains(QLatin1String("NORMAL"))) return 0;
    unsigned char style = 0;
    if (text.contains(QLatin1String("BOLD"))) style |= 1;
    if (text.contains(QLatin1String("ITALIC"))) style |= 2;
    if (text.contains(QLatin1String("UNDERLINE"))) style |= 4;
    return style;
}

// The whole name must match. Courier New in bold italic gives 4 + 3 = 7. For an unknown name the
// old kind returns untouched, so bold and italic do not change it either.
int StandardFontKind(const QString& upperName, int kind, bool bold, bool italic, bool arialNarrow)
{
    const int style = (bold ? 1 : 0) + (italic ? 2 : 0);
    if (upperName == QLatin1String("ARIAL") || (arialNarrow && upperName == QLatin1String("ARIAL NARROW")))
        return 0 + style;
    if (upperName == QLatin1String("COURIER") || upperName == QLatin1String("COURIER NEW")) return 4 + style;
    if (upperName == QLatin1String("TIMES NEW ROMAN")) return 8 + style;
    return kind;
}

// Each family spans four kinds, one per mix of bold and italic. Anything outside 4 to 11 is taken
// as Arial.
QString StandardFontFamily(int kind)
{
    if (kind >= 4 && kind <= 7) return QStringLiteral("COURIER");
    if (kind >= 8 && kind <= 11) return QStringLiteral("TIMES NEW ROMAN");
    return QStringLiteral("ARIAL");
}

// All three flags are replaced, so a word that is absent turns its flag off.
void TPDFFontState::applyStyle(const QString& words)
{
    const unsigned char style = ParseFontStyle(words.toUpper());
    Bold = style & 1;
    Italic = style & 2;
    Underline = style & 4;
}

int TPDFFontState::kindFor(const QString& upperName, const TSimplePDFClass& pdf) const
{
    return StandardFontKind(upperName, pdf.CurrentFont().Kind, Bold, Italic, m_arialNarrow);
}

bool TPDFFontState::Apply(const QString& cmd, const QString& args, TSimplePDFClass& pdf)
{
    if (cmd == QLatin1String("setfont")) {
        const QStringList f = SplitPageFields(args, 3);
        // The flags must be set before kindFor, which reads Bold and Italic. "Arial;12;BOLD" gives
        // size 12 and kind 0 + 1 = 1.
        applyStyle(f[2]);
        pdf.CurrentFont().Size = PageFieldInt(f[1], 10);
        pdf.CurrentFont().Kind = kindFor(f[0].trimmed().toUpper(), pdf);
    } else if (cmd == QLatin1String("setfontsize")) {
        pdf.CurrentFont().Size = PageFieldInt(args, 10);
    } else if (cmd == QLatin1String("setfontname")) {
        pdf.CurrentFont().Kind = kindFor(args.trimmed().toUpper(), pdf);
    } else if (cmd == QLatin1String("setfontstyle")) {
        applyStyle(args);
        // This command names no family, so the family is recovered from the current kind and the
        // kind is rebuilt: 9, Times bold, given "italic" becomes 8 + 2 = 10.
        pdf.CurrentFont().Kind = kindFor(StandardFontFamily(pdf.CurrentFont().Kind), pdf);
    } else {
        return false;
    }
    return true;
}

// The font state of one export, and the colours that the recorded form
// carries: text colour, brush (band fills and opaque text) and pen.
struct TPagePreviewPDFExport::State
{
    TPDFFontState font{true};
    platform::TColor fontColor = platform::clBlack;
    platform::TColor brushColor = platform::clBlack;
    // Solid and clear are not opposites. Any other brush style leaves both false: nothing is
    // filled, and a new brush colour does not make the brush solid.
    bool brushSolid = false;
    bool brushClear = true;
    platform::TColor penColor = platform::clBlack;
    bool penClear = false;
    // What the page's content stream has been given (reset on every page).
    platform::TColor pdfFill = platform::clBlack;
    platform::TColor pdfStroke = platform::clBlack;
};

TPagePreviewPDFExport::TPagePreviewPDFExport() : m_pdf(std::make_unique<TSimplePDFClass>())
{
    m_pdf->SetFontMode(2);
}

TPagePreviewPDFExport::~TPagePreviewPDFExport() = default;

void TPagePreviewPDFExport::SetInfo(const QString& producer, const QString& author, const QString& creator,
                                    const QString& keywords, const QString& subject, const QString& title,
                                    const QDateTime& creationDate)
{
    m_pdf->Producer = producer;
    m_pdf->Author = author;
    m_pdf->Creator = creator;
    m_pdf->Keywords = keywords;
    m_pdf->Subject = subject;
    m_pdf->Title = title;
    m_pdf->CreationDate = creationDate.isValid() ? creationDate : QDateTime::currentDateTime();
}

int TPagePreviewPDFExport::Export(const TTalvexStringPageList& pages, const QString& fileName)
{
    library::ClearLastError();
    platform::TSafeSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        library::SetLastError(QStringLiteral("EFCreateError"), file.ErrorText());
        return -1;
    }
    const int result = ExportToStream(pages, file);
    // A failed write is reported with the file's name and the system's reason.
    if (result < 0 && file.ErrorCode() == 0) return -1;
    // Commit runs only after a successful export, because a negative result ends the test first.
    // The error set here replaces the one from ExportToStream, which stands only when the file
    // itself reports no error.
    if (result < 0 || !file.Commit()) {
        library::SetLastError(QStringLiteral("EWriteError"), file.ErrorText());
        return -1;
    }
    return result;
}

int TPagePreviewPDFExport::ExportToStream(const TTalvexStringPageList& pages, QIODevice& stream)
{
    library::ClearLastError();
    try {
        m_pdf->SetPageSize(m_pageInfo.Width(), m_pageInfo.Height());
        m_pdf->BeginDoc();
        m_pdf->SetUnderline(false);
        State state;
        for (int p = 0; p < pages.Count(); ++p) {
            if (p > 0) {
                m_pdf->NewPage();
                // A new page's content stream starts in black, the PDF default. Without this reset
                // setFill and setStroke would skip a colour that the new page has not been given.
                state.pdfFill = state.pdfStroke = platform::clBlack;
            }
            const platform::TStringList& page = *pages.Pages(p);
            for (int i = 0; i < page.Count(); ++i)
                exportLine(StripPageLink(page.Strings(i)), state);
        }
        m_pdf->EndDoc();
        m_pdf->SaveToStream(stream);
        // An empty list still produces a document, which is counted as one page.
        return pages.Count() > 0 ? pages.Count() : 1;
    } catch (...) {
        library::SaveLastError(std::current_exception());
        return -1;
    }
}

// Lines without "=" and unknown commands are passed over without an error. The arguments keep
// their case and any further "=", since printed text may hold both.
void TPagePreviewPDFExport::exportLine(const QString& line, State& st)
{
    const int eq = line.indexOf(QLatin1Char('='));
    if (eq < 0) return;
    const QString cmd = line.left(eq).trimmed().toLower();
    const QString args = line.mid(eq + 1);
    TSimplePDFClass& pdf = *m_pdf;

    // A colour is written only when it differs from the one the stream already has. Colour changes
    // must go through setFill and setStroke, or the remembered value stops matching the stream and
    // a needed change is skipped.
    auto setFill = [&](platform::TColor color) {
        if (color == st.pdfFill) return;
        const QColor c = platform::ToQColor(color);
        pdf.SetFillColor(c.red(), c.green(), c.blue());
        st.pdfFill = color;
    };
    auto setStroke = [&](platform::TColor color) {
        if (color == st.pdfStroke) return;
        const QColor c = platform::ToQColor(color);
        pdf.SetStrokeColor(c.red(), c.green(), c.blue());
        st.pdfStroke = color;
    };
    auto alignOf = [](const QString& a) { return library::AlignmentFromText(a); };
    // Text over a solid brush is opaque: its cell is filled first.
    auto textOut = [&](const QString& text, int align, double x, double y) {
        if (st.brushSolid) {
            const double w = pdf.TextWidth(text);
            // Alignment 1 puts x at the right edge, 2 at the centre, anything else at the left.
            // With x = 100 and w = 30 the cell starts at 70, 85 or 100.
            const double left = align == 1 ? x - w : align == 2 ? x - w / 2 : x;
            setFill(st.brushColor);
            pdf.Rectangle(false, left, y, left + w, y + pdf.CurrentFont().Size * 1.15);
            pdf.PaintPath(2);
        }
        // Text takes the fill colour, so this must follow the cell, or the text would be painted
        // in the brush colour.
        setFill(st.fontColor);
        pdf.TextOut(text, align, true, x, y);
    };

    if (cmd == QLatin1String("text")) {
        const QStringList f = SplitPageFields(args, 4);
        pdf.SetUnderline(st.font.Underline);
        if (st.font.Underline) setStroke(st.fontColor);
        textOut(f[3].trimmed(), alignOf(f[2]), TenthMMToPoint(PageFieldInt(f[0])),
                TenthMMToPoint(PageFieldInt(f[1])));
        // Switched off again at once, because mtext draws its own underline.
        pdf.SetUnderline(false);
    } else if (cmd == QLatin1String("mtext")) {
        const QStringList f = SplitPageFields(args, 5);
        const QString text = f[4];
        // The fit is measured without the dots, which are added only when something was cut.
        const int n = pdf.FitCharCount(text, TenthMMToPoint(PageFieldInt(f[2])));
        const QString drawn = n < text.size() ? text.left(n) : text;
        const QString shown = n < text.size() ? drawn + QStringLiteral("...") : text;
        const int align = alignOf(f[3]);
        const double x = TenthMMToPoint(PageFieldInt(f[0]));
        const double y = TenthMMToPoint(PageFieldInt(f[1]));
        textOut(shown, align, x, y);
        if (st.font.Underline) {
            // The line runs under the text but not the dots, while its left edge comes from the
            // full shown width, because that is what was aligned. With align 1, x = 100, ws = 40
            // and w = 34 it runs from 60 to 94.
            const double w = pdf.TextWidth(drawn);
            const double ws = pdf.TextWidth(shown);
            const double left = align == 1 ? x - ws : align == 2 ? x - ws / 2 : x;
            const double base = y + pdf.Ascent() + 1.5;
            setStroke(st.fontColor);
            pdf.SetLineWidth(0.9);
            pdf.Line(true, left, base, left + w, base);
        }
    } else if (cmd == QLatin1String("memo")) {
        const QStringList f = SplitPageFields(args, 8);
        const int x = PageFieldInt(f[0]), y = PageFieldInt(f[1]), width = PageFieldInt(f[2]);
        const int maxLines = PageFieldInt(f[3]), lineHeight = PageFieldInt(f[4]), flags = PageFieldInt(f[5]);
        const QStringList lines = MemoLines(f[7], width, maxLines, flags & 2,
                                            [&pdf](const QString& s) { return pdf.TextWidthTenthMM(s); });
        // Flag 4 moves the block to the bottom of its maxLines rows. With 5 rows and 3 lines the
        // shift is 2, so for y = 1000 and a line height of 40 the first line sits at 1080, or 108
        // mm.
        const int shift = (flags & 4) ? maxLines - static_cast<int>(lines.size()) : 0;
        const int align = alignOf(f[6]);
        for (int i = 0; i < lines.size(); ++i)
            textOut(lines.at(i), align, TenthMMToPoint(x),
                    MMToPoint((y + double(i + shift) * lineHeight) / 10.0));
    } else if (cmd == QLatin1String("line")) {
        const QStringList f = SplitPageFields(args, 5);
        if (st.penClear) return;
        setStroke(st.penColor);
        pdf.SetLineWidth(penWidthPoints(f[4]));
        pdf.Line(true, TenthMMToPoint(PageFieldInt(f[0])), TenthMMToPoint(PageFieldInt(f[1])),
                 TenthMMToPoint(PageFieldInt(f[2])), TenthMMToPoint(PageFieldInt(f[3])));
    } else if (cmd == QLatin1String("rect")) {
        const QStringList f = SplitPageFields(args, 5);
        if (st.penClear && !st.brushSolid) return;
        // Width and colours are set before the path is built, since PDF allows no such operators
        // between building a path and painting it.
        pdf.SetLineWidth(penWidthPoints(f[4]));
        if (st.brushSolid) setFill(st.brushColor);
        if (!st.penClear) setStroke(st.penColor);
        pdf.Rectangle(false, TenthMMToPoint(PageFieldInt(f[0])), TenthMMToPoint(PageFieldInt(f[1])),
                      TenthMMToPoint(PageFieldInt(f[2])), TenthMMToPoint(PageFieldInt(f[3])));
        // Mode 2 fills, 3 fills and strokes, 0 strokes.
        pdf.PaintPath(st.brushSolid ? (st.penClear ? 2 : 3) : 0);
    } else if (cmd == QLatin1String("shape")) {
        const QStringList f = SplitPageFields(args, 8);
        // Shapes are outlines only: the brush is not consulted, so unlike rect a clear pen leaves
        // nothing to draw.
        if (st.penClear) return;
        setStroke(st.penColor);
        pdf.SetLineWidth(penWidthPoints(f[5]));
        const double x1 = TenthMMToPoint(PageFieldInt(f[0])), y1 = TenthMMToPoint(PageFieldInt(f[1]));
        const double x2 = TenthMMToPoint(PageFieldInt(f[2])), y2 = TenthMMToPoint(PageFieldInt(f[3]));
        const QString kind = f[4].trimmed().toLower();
        if (kind == QLatin1String("rectangle") || kind == QLatin1String("square") ||
            kind == QLatin1String("roundsquare")) {
            pdf.Rectangle(true, x1, y1, x2, y2);
        } else if (kind == QLatin1String("roundrect")) {
            pdf.RoundRect(x1, y1, x2, y2, TenthMMToPoint(PageFieldInt(f[6])),
                          TenthMMToPoint(PageFieldInt(f[7])));
        } else if (kind == QLatin1String("ellipse") || kind == QLatin1String("circle")) {
            // Ellipse takes the centre and the full width and height: x1 = 10 and x2 = 30 give
            // centre 20 and width 20.
            pdf.Ellipse(true, (x1 + x2) / 2, (y1 + y2) / 2, x2 - x1, y2 - y1);
        }
    } else if (st.font.Apply(cmd, args, pdf)) {
        // Apply has already done the work when it answers true; false lets the tests below have
        // the command.
        return;
    } else if (cmd == QLatin1String("fontcolor") || cmd == QLatin1String("pencolor") ||
               cmd == QLatin1String("brushcolor")) {
        platform::TColor color;
        try {
            color = platform::StringToColor(args.trimmed());
        } catch (const platform::Exception&) {
            return; // a colour the recorder did not write is passed over
        }
        if (cmd == QLatin1String("fontcolor")) {
            st.fontColor = color;
        } else if (cmd == QLatin1String("pencolor")) {
            st.penColor = color;
        } else {
            st.brushColor = color;
            // As on the page: a colour given to a clear brush makes it solid.
            if (st.brushClear) {
                st.brushClear = false;
                st.brushSolid = true;
            }
        }
    } else if (cmd == QLatin1String("brushstyle")) {
        const QString style = args.trimmed().toLower();
        st.brushSolid = style == QLatin1String("solid");
        st.brushClear = style == QLatin1String("clear");
    } else if (cmd == QLatin1String("penstyle")) {
        // Any other style draws a plain line. Unlike the brush, a clear pen is not made visible by
        // a new colour, only by another penstyle.
        st.penClear = args.trimmed().toLower() == QLatin1String("clear");
    }
}

} // namespace output
