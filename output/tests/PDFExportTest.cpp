/*
 * Checks the way from page lines to a PDF document, together with the small parsers used along it.
 * Lines reach TPagePreviewPDFExport through a TTalvexStringPageList, written by hand or recorded
 * by TPagePreview from source commands; a TTalvexReport exports its own pages. Local helpers
 * export to memory and cut out one content stream, so expectations can name literal PDF operators,
 * while files on disk are read back through pdftools. Page lines measure tenths of a millimetre
 * from the top left, PDF measures points from the bottom left, and the expected numbers carry that
 * conversion.
 */
#include "library/GeneralCommon.h"
#include "output/PagePreview.h"
#include "output/TalvexExportUnit.h"
#include "output/TalvexReportUnit.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/TestFiles.h"

#include "PdfTools.h"
#include "QtPrinters.h"

#include <QBuffer>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace output;
using platform::TStringList;

namespace
{

// Exports into a memory buffer with a constant date, not the current time. The optional result
// receives what ExportToStream returns: the number of pages, or -1 on failure.
QByteArray exportPages(const QList<QStringList>& pages, int* result = nullptr)
{
    TTalvexStringPageList list;
    for (const QStringList& p : pages)
        list.AddPage(TStringList(p));
    TPagePreviewPDFExport exporter;
    exporter.SetInfo(QStringLiteral("Talvex"), {}, {}, {}, {}, {}, QDateTime(QDate(2008, 2, 1), QTime(8, 0)));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    const int r = exporter.ExportToStream(list, buffer);
    if (result) *result = r;
    return buffer.data();
}

// Returns the raw bytes of a page's content stream, counting pages from 1. This relies on page
// streams coming first in the document, in page order and uncompressed; the requested page must
// exist.
QByteArray content(const QByteArray& doc, int page = 1)
{
    qsizetype from = 0;
    // The marker is 2 + 6 + 2 = 10 bytes long, so each pass leaves the position just behind one
    // stream header.
    for (int i = 0; i < page; ++i)
        from = doc.indexOf("\r\nstream\r\n", from) + 10;
    return doc.mid(from, doc.indexOf("endstream", from) - from);
}

// Expected coordinates are computed as doubles and get their text from FormatPDFNumber, so no
// comparison hinges on rounding done by hand.
QByteArray num(double v)
{
    return FormatPDFNumber(v).toLatin1();
}

} // namespace

TEST(PageFields, LaterFieldsAreEmptyOnceASemicolonIsMissing)
{
    // A field counts when a semicolon closes it; the last requested field is the exception and
    // takes the rest. Here "12" is the second of three fields and has no semicolon, so it is lost.
    EXPECT_EQ(SplitPageFields(QStringLiteral("ARIAL;12"), 3), (QStringList{"ARIAL", "", ""}));
    EXPECT_EQ(SplitPageFields(QStringLiteral("ARIAL;12;"), 3), (QStringList{"ARIAL", "12", ""}));
    // The fourth and last field keeps its own semicolon, which lets drawn text contain semicolons.
    EXPECT_EQ(SplitPageFields(QStringLiteral("1;2;;a;b"), 4), (QStringList{"1", "2", "", "a;b"}));
    EXPECT_EQ(SplitPageFields(QStringLiteral("100;100;500;100"), 5),
              (QStringList{"100", "100", "500", "", ""}));
    EXPECT_EQ(StripPageLink(QStringLiteral("<link=talvexlink://x>text=1; 2; left; a</link>")),
              QStringLiteral("text=1; 2; left; a"));
    EXPECT_EQ(PageFieldInt(QStringLiteral(" 200")), 200);
    // Text that is not wholly a number gives the caller's default, here 7, and not the leading 2.
    EXPECT_EQ(PageFieldInt(QStringLiteral("2x"), 7), 7);
}

TEST(PagePreviewPDFExport, RecordedPagesBecomePDFOperators)
{
    int result = 0;
    QByteArray doc =
        exportPages({{"setfont=TIMES NEW ROMAN; 12; bold", "text=100; 200; right; Abc"}}, &result);
    EXPECT_EQ(result, 1);
    // Times-Bold "Abc": 722 + 556 + 444 thousandths at 12 points.
    const double right = 100 / 10.0 / 25.4 * 72;
    // 100 tenths are 28.3465 points and 200 tenths are 56.6929. The text is 1.722 * 12 = 20.664
    // points wide, so right alignment starts it at 7.6825. The baseline lies 0.85 of the font
    // size, 10.2 points, below the top edge.
    const double top = 200 / 10.0 / 25.4 * 72;
    EXPECT_TRUE(content(doc).contains("/F10 12 Tf\r\n" + num(right - 1.722 * 12) + " " +
                                      num(841.8897637795 - top - 0.85 * 12) + " Td\r\n(Abc) Tj"))
        << content(doc).toStdString();

    // Verdana has no standard PDF font, so /F4 (Arial bold italic) stays in use and just the size
    // changes to 14. Its bold style is still remembered: the later courier new comes out as /F6,
    // Courier bold, without the italic.
    doc = exportPages({{"setfont=ARIAL; 10; normal", "setfontstyle=bold italic", "text=0; 0; left; a",
                        "setfont=Verdana; 14; bold", "text=0; 0; left; b", "setfontname=courier new",
                        "text=0; 0; left; c"}});
    const QByteArray c = content(doc);
    EXPECT_TRUE(c.contains("/F4 10 Tf")) << c.toStdString();
    EXPECT_TRUE(c.contains("/F4 14 Tf")) << c.toStdString();
    EXPECT_TRUE(c.contains("/F6 14 Tf")) << c.toStdString();

    // A link wrapper and the things the PDF does not show.
    const QByteArray plain = content(exportPages({{"line=0; 0; 100; 0; 2"}}));
    EXPECT_EQ(content(exportPages({{"<link=talvexlink://2>line=0; 0; 100; 0; 2</link>"}})), plain);
    // Primitives without a PDF form and unknown words are skipped without an error, which leaves
    // the stream empty.
    EXPECT_EQ(content(exportPages({{"ellipse=0; 0;10; 10; 1", "textafter=1", "bogus", "picture=1;2;3"}})),
              QByteArray());

    // A memo line placed billions of lines down is written far below the page.
    EXPECT_TRUE(content(exportPages({{"memo=0;0;100;2000000000;2000000000;4;;x"}}))
                    .contains("0.0000 -100000000000000.0000 Td\r\n(x) Tj"));
}

TEST(PagePreviewPDFExport, BandsAndColoursReachThePDF)
{
    // Colour values hold red in the lowest byte: $000000FF is red and $00FF0000 is blue. The grey
    // F0 is 240 / 255 = 0.9412 in each channel.
    const QByteArray c = content(
        exportPages({{"brushcolor=$00F0F0F0", "brushstyle=solid", "penstyle=clear", "rect=0; 0;100; 40; 1",
                      "brushstyle=clear", "penstyle=solid", "fontcolor=$000000FF", "text=0; 0; left; x",
                      "pencolor=$00FF0000", "line=0; 0; 1; 1; 1"}}));
    // Pen widths are 0.1 mm like every other length: 1 is 0.2835 point.
    EXPECT_TRUE(c.startsWith("0.2835 w\r\n0.9412 0.9412 0.9412 rg\r\n")) << c.toStdString();
    // With a clear pen the rectangle is filled and not stroked, hence "f". PDF paints text with
    // the fill colour too, so the font colour has to be set again after the brush has used it.
    EXPECT_TRUE(c.contains(" re\r\nf\r\n1.0000 0.0000 0.0000 rg\r\nBT")) << c.toStdString();
    EXPECT_TRUE(c.contains("0.0000 0.0000 1.0000 RG\r\n0.2835 w\r\n")) << c.toStdString();
}

TEST(PagePreviewPDFExport, ThroughTheInterpreterToAFile)
{
    // Source commands go through RecordPage first, because the exporter here is fed the recorded
    // primitives. The Hungarian letters lie outside Latin-1 and must survive as far as text
    // extraction.
    TPagePreview pp;
    TTalvexStringPageList recordedPages;
    for (const QStringList& page : {QStringList{"SETFONT=Arial;14;", "TEXT=200;200;;Őrlő Űrlap őű"},
                                    QStringList{"SETFONT=Times New Roman;10;bold",
                                                "TEXT=1800;300;RIGHT;1 234 567", "LINE=100;400;1900;400"}}) {
        TStringList rec;
        pp.RecordPage(TStringList(page), rec);
        recordedPages.AddPage(rec);
    }
    const QString file = testsupport::NewTempFolder() + "/lapok.pdf";
    TPagePreviewPDFExport exporter;
    EXPECT_EQ(exporter.Export(recordedPages, file), 2);
    pdftools::expectQpdfClean(file);
    const QString info = pdftools::pdfInfo(file);
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+2\\n")))) << info.toStdString();
    // 210 x 297 mm at 72 points per 25.4 mm.
    EXPECT_TRUE(info.contains(QStringLiteral("595.276 x 841.89 pts (A4)"))) << info.toStdString();
    EXPECT_EQ(pdftools::pdfText(file, 1).trimmed(), QStringLiteral("Őrlő Űrlap őű"));
    EXPECT_EQ(pdftools::pdfText(file, 2).trimmed(), QStringLiteral("1 234 567"));
    pdftools::expectXrefExact(testsupport::ReadFile(file));
}

TEST(PagePreviewPDFExport, FailuresAreReportedAndKeepOldFiles)
{
    TTalvexStringPageList pages;
    // One empty page is enough for a valid export, so the failures below come from the destination
    // alone.
    pages.NewPage();
    TPagePreviewPDFExport exporter;
    const QString folder = testsupport::NewTempFolder();
    EXPECT_EQ(exporter.Export(pages, folder + "/nincs/x.pdf"), -1);
    EXPECT_FALSE(library::LastErrorMessage().isEmpty());

    QBuffer readOnly;
    readOnly.open(QIODevice::ReadOnly);
    EXPECT_EQ(exporter.ExportToStream(pages, readOnly), -1);
    EXPECT_FALSE(library::LastErrorMessage().isEmpty());

    QFile old(folder + "/regi.pdf");
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("régi");
    old.close();
    // An existing file is replaced, and success leaves no error message behind even though earlier
    // exports failed.
    EXPECT_EQ(exporter.Export(pages, folder + "/regi.pdf"), 1);
    EXPECT_TRUE(library::LastErrorMessage().isEmpty());
    EXPECT_TRUE(testsupport::ReadFile(folder + "/regi.pdf").startsWith("%PDF-1.4"));
}

TEST(TalvexReport, ExportToPDFReadsOrdinaryPageLines)
{
    TTalvexReport report;
    report.Clear(true);
    report.ActiveLayout().PageInfo.SetPaperKind(pkA4);
    report.ActiveLayout().PageInfo.SetOrientation(true);
    // The paper settings are made on the active layout; the report's own PageInfo is read after
    // this call has applied them. Orientation true is landscape, so A4 is 297 wide.
    report.ApplyLayoutPageInfo();
    EXPECT_EQ(report.PageInfo().Width(), 297u);
    const QString folder = testsupport::NewTempFolder();
    report.SetOutputFile(folder + "/jelentes.pdf");
    for (const QStringList& page :
         {QStringList{"SetFont=ARIAL;12", "TEXT=100;200;;Hello", "SetFontStyle=Bold", "Text=100;300;;Vastag"},
          QStringList{"SETFONT=ARIAL;12;", "LINE=100;100;500;100", "LINE=100;100;500;100;1", "RECT=0;0;10;10",
                      "PAGEEND", "; megjegyzés", "MTEXT=100;100;50;;Hosszú szöveg"},
          QStringList{"setfont=Courier;9;BOLDITALIC", "text=1000;100;center;ŐŰ ##PAGENUMBERTEXT##"}})
        report.Pages().AddPage(TStringList(page));
    // Page number tokens are filled in once every page is present, since the total is part of the
    // text: the third of three pages reads "3/3. lap".
    report.FillPageNumbers(report.PageNumberFormat);
    EXPECT_EQ(report.Pages().Pages(2)->Strings(1), QStringLiteral("text=1000;100;center;ŐŰ 3/3. lap"));
    // Success is 0 here, unlike TPagePreviewPDFExport::Export, which returns the page count.
    ASSERT_EQ(report.ExportToPDF(), 0);
    const QString file = report.OutputFile();
    pdftools::expectQpdfClean(file);
    const QString info = pdftools::pdfInfo(file);
    // The PAGEEND inside the second page does not split it, so three pages stay three.
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+3\\n")))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("841.89 x 595.276 pts"))) << info.toStdString();

    const QByteArray doc = testsupport::ReadFile(file);
    const QByteArray p1 = content(doc, 1), p2 = content(doc, 2), p3 = content(doc, 3);
    EXPECT_TRUE(p1.contains("/F1 10 Tf\r\n28.3465 ")) << p1.toStdString(); // size 10: "12" lost its ";"
    EXPECT_TRUE(p1.contains("/F2 10 Tf")) << p1.toStdString();
    // In the four-field LINE the last 100 has no closing semicolon and counts as 0, so the line
    // ends at the page top, 595.2756. The next LINE has a fifth field, keeps its 100 and stays
    // level at 595.2756 - 28.3465 = 566.9291.
    EXPECT_TRUE(p2.contains("28.3465 566.9291 m\r\n141.7323 595.2756 l\r\nS")) << p2.toStdString();
    EXPECT_TRUE(p2.contains("28.3465 566.9291 m\r\n141.7323 566.9291 l\r\nS")) << p2.toStdString();
    EXPECT_FALSE(p2.contains(" re\r\n"));
    EXPECT_TRUE(p2.contains("/F1 12 Tf")) << p2.toStdString();
    // 50 tenths are 14.17 points. "H" takes 8.66 and "Ho" 15.34, so the cut falls after the
    // character that crosses the limit, and no "..." is added.
    EXPECT_TRUE(p2.contains("(Ho) Tj")) << p2.toStdString(); // 5 mm of Helvetica 12: "o" passes it
    EXPECT_TRUE(p3.contains("/F8 9 Tf")) << p3.toStdString();
    EXPECT_EQ(pdftools::pdfText(file, 3).trimmed(), QStringLiteral("ŐŰ 3/3. lap"));

    report.Pages().Clear();
    // A report without pages still produces a document, with one page.
    ASSERT_EQ(report.ExportToPDF(), 0);
    EXPECT_TRUE(pdftools::pdfInfo(file).contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n"))));

    report.SetOutputFile(folder + "/nincs/ilyen.pdf");
    EXPECT_EQ(report.ExportToPDF(), -1);
    EXPECT_FALSE(library::LastErrorMessage().isEmpty());
    report.SetOutputFile(QString());
    EXPECT_EQ(report.ExportToPDF(), -1);
}

TEST(TalvexReport, SmallParsingHelpers)
{
    // Percentages, HALF, DOUBLE and LINECOUNTn scale the base, while a plain number stands for
    // itself. HALF of 41 is cut to 20; a negative number, junk or LINECOUNT without a count gives
    // 0.
    const struct
    {
        const char* text;
        int base;
        int value;
    } sizes[] = {{"50%", 40, 20}, {"LINECOUNT3", 40, 120}, {"-1", 40, 0},
                 {"", 40, 0},     {" double ", 40, 80},    {"HALF", 41, 20},
                 {"7", 40, 7},    {"junk", 40, 0},         {"LINECOUNT", 40, 0}};
    for (const auto& s : sizes)
        EXPECT_EQ(ResolveSizeKeyword(QString::fromLatin1(s.text), s.base), s.value) << s.text;

    // TakeNextArgument removes the argument from the front of args, so repeated calls walk the
    // list. Commas inside quotes or inner parentheses do not separate, and the unmatched closing
    // parenthesis ends the list and is consumed.
    QString args = QStringLiteral("'a, b', X(1,2), 3)");
    QString arg;
    TakeNextArgument(args, arg);
    EXPECT_EQ(arg, QStringLiteral("'a, b'"));
    TakeNextArgument(args, arg);
    EXPECT_EQ(arg, QStringLiteral("X(1,2)"));
    TakeNextArgument(args, arg);
    EXPECT_EQ(arg, QStringLiteral("3"));
    EXPECT_TRUE(args.isEmpty());
    args = QStringLiteral("'x)y', 2)");
    TakeNextArgument(args, arg);
    EXPECT_EQ(arg, QStringLiteral("'x)y'"));
    TakeNextArgument(args, arg);
    EXPECT_EQ(arg, QStringLiteral("2"));

    EXPECT_EQ(ParseFontStyle(QStringLiteral("BOLDITALIC")), 3);
    // The styles are bits: bold 1, italic 2, underline 4. NORMAL overrides the other words here,
    // whereas SETFONTSTYLE in the interpreter lets a later BOLD count.
    EXPECT_EQ(ParseFontStyle(QStringLiteral("NORMAL BOLD")), 0);
    EXPECT_EQ(ParseFontStyle(QStringLiteral("UNDERLINE")), 4);

    // A kind is a family base (Arial 0, Courier 4, Times 8) plus 1 for bold and 2 for italic; the
    // PDF font name is one higher, so kind 1 is /F2. Unknown families return the second argument,
    // 9, and the last flag lets ARIAL NARROW pass as Arial.
    const struct
    {
        const char* name;
        bool bold, italic, arialNarrow;
        int kind;
    } kinds[] = {{"ARIAL", true, false, false, 1},          {"ARIAL NARROW", true, true, true, 3},
                 {"ARIAL NARROW", true, true, false, 9},    {"COURIER NEW", false, true, false, 6},
                 {"TIMES NEW ROMAN", true, false, true, 9}, {"VERDANA", true, true, true, 9}};
    for (const auto& k : kinds)
        EXPECT_EQ(StandardFontKind(QString::fromLatin1(k.name), 9, k.bold, k.italic, k.arialNarrow), k.kind)
            << k.name << " " << k.arialNarrow;
    EXPECT_EQ(StandardFontFamily(7), QStringLiteral("COURIER"));
    EXPECT_EQ(StandardFontFamily(8), QStringLiteral("TIMES NEW ROMAN"));
    EXPECT_EQ(StandardFontFamily(3), QStringLiteral("ARIAL"));

    TTalvexReport report;
    report.Pages().NewPage();
    // The tokens are case sensitive: the lower-case one stays as it is.
    report.Pages().Pages(0)->Add(QStringLiteral("##pageno## ##PAGENO##/##PAGECOUNT##"));
    report.FillPageNumbers(report.PageNumberFormat);
    EXPECT_EQ(report.Pages().Pages(0)->Strings(0), QStringLiteral("##pageno## 1/1"));
    report.PassThrough = true;
    // Clear also resets PassThrough, not just the pages.
    report.Clear(false);
    EXPECT_EQ(report.Pages().Count(), 0);
    EXPECT_FALSE(report.PassThrough);
}
