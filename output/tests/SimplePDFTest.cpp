/*
 * Builds small PDF documents with TSimplePDFClass and holds the resulting bytes against golden
 * files and against numbers worked out by hand. A document takes its page size and font mode
 * before BeginDoc, its text and graphics between BeginDoc and EndDoc, and is read through Document
 * or SaveToFile afterwards; measuring text needs no open document. Drawing checks cut the first
 * content stream out with firstContent, while the pdftools helpers check the cross-reference table
 * and read saved files back. Callers give positions from the top of the page, whereas the expected
 * operators count upwards from the bottom.
 */
#include "output/SimplePDFUnit.h"
#include "platform/Codecs.h"
#include "platform/Exceptions.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/TestFiles.h"

#include "PdfTools.h"
#include "QtPrinters.h"

#include <QBuffer>
#include <QFile>
#include <QImage>

using namespace output;

namespace
{

// Creation date and producer are pinned because both would otherwise vary the output, and the
// golden comparison is byte for byte.
QByteArray emptyDocument(int mode)
{
    TSimplePDFClass pdf;
    pdf.SetFontMode(mode);
    pdf.CreationDate = QDateTime(QDate(2008, 1, 31), QTime(13, 5, 9));
    pdf.Producer = QStringLiteral("Talvex");
    pdf.BeginDoc();
    pdf.EndDoc();
    return pdf.Document();
}

// The content stream of page 1 of a document with one page.
QByteArray firstContent(const QByteArray& doc)
{
    // The 8 skips the six letters of the keyword and its CR LF. The first match is the opening
    // keyword, since "endstream" can only follow it, and the slice keeps the line end of the last
    // operator.
    const qsizetype s = doc.indexOf("stream\r\n") + 8;
    return doc.mid(s, doc.indexOf("endstream") - s);
}

} // namespace

TEST(SimplePDF, EmptyDocumentMatchesGoldenBytesInModes0And2)
{
    for (int mode : {0, 2}) {
        SCOPED_TRACE(mode);
        const QByteArray doc = emptyDocument(mode);
        const QString golden = QStringLiteral(TALVEX_TEST_DATA "/empty-mode%1.pdf").arg(mode);
        EXPECT_EQ(doc, testsupport::ReadFile(golden));
        pdftools::expectXrefExact(doc);
        // /Size counts the free entry zero as well, so 21 means 20 objects and 33 means 32. The
        // difference of 12 equals the number of standard fonts.
        EXPECT_TRUE(doc.contains("/Size " + QByteArray(mode == 0 ? "21" : "33") + "\r\n"));
        const QString file = testsupport::NewTempFolder() + "/empty.pdf";
        TSimplePDFClass pdf;
        pdf.SetFontMode(mode);
        pdf.BeginDoc();
        pdf.EndDoc();
        pdf.SaveToFile(file);
        pdftools::expectQpdfClean(file);
        const QString info = pdftools::pdfInfo(file);
        EXPECT_TRUE(info.contains(QRegularExpression("Pages:\\s+1\\n"))) << info.toStdString();
        EXPECT_TRUE(info.contains(QStringLiteral("595.276 x 841.89 pts (A4)"))) << info.toStdString();
    }
}

TEST(SimplePDF, ObjectNumbersFollowThePageCount)
{
    TSimplePDFClass pdf;
    pdf.BeginDoc();
    // BeginDoc has already opened page 1, so two calls make three pages. For n pages the outlines
    // are object 2n + 2, the page tree 2n + 15 and the catalog 3n + 17; with n = 3 that gives 8,
    // 21 and 26. Any new object kind shifts the numbers after it.
    pdf.NewPage();
    pdf.NewPage();
    pdf.EndDoc();
    const QByteArray doc = pdf.Document();
    // 3 pages: contents 2,4,6 with lengths 3,5,7; outlines 8; fonts 9..20;
    // pages 21; resources 22; page objects 23..25; catalog 26.
    EXPECT_TRUE(doc.contains("8 0 obj\r\n<< /Type /Outlines"));
    EXPECT_TRUE(doc.contains(
        "21 0 obj\r\n<< /Type /Pages\r\n/Kids [\r\n23 0 R\r\n24 0 R\r\n25 0 R\r\n]\r\n/Count 3"));
    EXPECT_TRUE(doc.contains("25 0 obj\r\n<< /Type /Page\r\n/Parent 21 0 R\r\n"));
    EXPECT_TRUE(doc.contains("/Contents 6 0 R\r\n/Resources 22 0 R"));
    EXPECT_TRUE(doc.contains("26 0 obj\r\n<< /Type /Catalog\r\n/Pages 21 0 R\r\n/Outlines 8 0 R"));
    EXPECT_TRUE(doc.contains("/F12 20 0 R\r\n"));
    EXPECT_TRUE(doc.contains("/Root 26 0 R"));
    pdftools::expectXrefExact(doc);
}

TEST(SimplePDF, NumbersHaveFourDecimals)
{
    // The table covers rounding that carries into the whole part (1.99996), halves rounding up
    // (0.00005) and small negatives, which must lose their minus sign when they round to zero.
    const struct
    {
        double value;
        const char* text;
    } cases[] = {{1, "1.0000"},
                 {12.5, "12.5000"},
                 {-0.25, "-0.2500"},
                 {1.99996, "2.0000"},
                 {-1.5, "-1.5000"},
                 {0.00004, "0.0000"},
                 {-0.00004, "0.0000"},
                 {0.00005, "0.0001"},
                 {841.889763, "841.8898"},
                 {123456.78901, "123456.7890"}};
    for (const auto& c : cases)
        EXPECT_EQ(FormatPDFNumber(c.value), QString::fromLatin1(c.text)) << c.value;
}

TEST(SimplePDF, TextIsEscapedAndAligned)
{
    TSimplePDFClass pdf;
    pdf.BeginDoc();
    // Brackets and backslash delimit or escape PDF strings, so they go out as octal codes. This
    // call comes before the size is set and still expects "/F1 10 Tf", which pins the default font
    // and size.
    pdf.TextOut(QStringLiteral("a(b)c\\"), 0, false, 10, 20);
    pdf.CurrentFont().Size = 10;
    // "Abc" in Helvetica: 667 + 556 + 500 = 1723 thousandths, 17.23 points at 10 points.
    EXPECT_NEAR(pdf.TextWidth(QStringLiteral("Abc")), 17.23, 1e-9);
    pdf.TextOut(QStringLiteral("Abc"), 1, false, 200, 100);
    pdf.TextOut(QStringLiteral("Abc"), 2, true, 200, 100);
    pdf.EndDoc();
    const QByteArray content = firstContent(pdf.Document());
    EXPECT_TRUE(
        content.contains("BT\r\n/F1 10 Tf\r\n10.0000 821.8898 Td\r\n(a\\050b\\051c\\134) Tj\r\nET\r\n"))
        << content.toStdString();
    // Alignment 1 ends the text at x: 200 - 17.23 = 182.77. Alignment 2 centres it: 200 - 8.615 =
    // 191.385. The vertical position is 841.8898 - 100, less another 8.5 when the text hangs from
    // its top.
    EXPECT_TRUE(content.contains("182.7700 741.8898 Td\r\n(Abc) Tj")) << content.toStdString();
    // Top based: the baseline is the ascent (0.85 x size) below the top.
    EXPECT_TRUE(content.contains("191.3850 733.3898 Td\r\n(Abc) Tj")) << content.toStdString();
}

TEST(SimplePDF, WidthsComeFromTheStandardMetricsOfEachFont)
{
    TSimplePDFClass pdf;
    // At size 1000 a width in points equals the font's own thousandths, so the table can hold
    // metric values directly. Control characters such as tab and CR take no width.
    pdf.CurrentFont().Size = 1000;
    const struct
    {
        int kind;
        QString text;
        double width;
    } cases[] = {
        {0, QStringLiteral("W"), 944},  {1, QStringLiteral("W"), 944},   {2, QStringLiteral("i"), 222},
        {3, QStringLiteral("i"), 278},  {4, QStringLiteral("Wi"), 1200}, {7, QStringLiteral("ő"), 600},
        {8, QStringLiteral("W"), 944},  {9, QStringLiteral("W"), 1000},  {10, QStringLiteral("W"), 833},
        {11, QStringLiteral("W"), 889}, {0, QStringLiteral("őű"), 1112}, {8, QStringLiteral("Őű"), 1222},
        {0, QStringLiteral("ď"), 643},  {0, QStringLiteral("\t\r"), 0},  {0, QStringLiteral("€"), 556},
    };
    for (const auto& c : cases) {
        pdf.CurrentFont().Kind = c.kind;
        EXPECT_DOUBLE_EQ(pdf.TextWidth(c.text), c.width) << c.kind << " " << c.text.toStdString();
    }
}

TEST(SimplePDF, FitCharCountFindsTheFirstOverflowingCharacter)
{
    TSimplePDFClass pdf;
    pdf.CurrentFont().Size = 10; // Courier: 6 points a character
    pdf.CurrentFont().Kind = 4;
    // The result is the 1-based position of the first character that no longer fits, or length + 1
    // when the whole text does. Five characters fill exactly 30 points, giving 6; at 12.5 two take
    // 12 and the third would reach 18, giving 3.
    EXPECT_EQ(pdf.FitCharCount(QStringLiteral("abcde"), 30), 6);
    EXPECT_EQ(pdf.FitCharCount(QStringLiteral("abcde"), 29.9), 5);
    EXPECT_EQ(pdf.FitCharCount(QStringLiteral("abcde"), 12.5), 3);
    EXPECT_EQ(pdf.FitCharCount(QString(), 1), 1);
    EXPECT_EQ(pdf.TextWidthTenthMM(QStringLiteral("abcde")), 106); // 30 pt = 10.583 mm
}

TEST(SimplePDF, LineArtOperators)
{
    TSimplePDFClass pdf;
    pdf.SetPageSize(100, 100); // 283.4646 points
    pdf.BeginDoc();
    pdf.SetLineWidth(0.5);
    pdf.Line(true, 0, 0, 10, 20);
    pdf.Rectangle(true, 10, 20, 30, 60);
    // The last four arguments are centre and full width and height, so the half axes are 10 and 5
    // around y = 283.4646 - 50. Each quarter is a Bézier curve whose control points lie 0.55 of
    // the half axis out: 5.5 across and 2.75 up or down.
    pdf.Ellipse(false, 50, 50, 20, 10);
    pdf.QuarterArc(5, true, 0, 0, 1, 1);
    pdf.PaintPath(2);
    pdf.PaintPath(6);
    pdf.EndDoc();
    const QByteArray content = firstContent(pdf.Document());
    // Comparing the whole stream also proves that quarter 5 and paint codes 2 and 6 emit nothing
    // at all, which a search for single operators would miss.
    EXPECT_EQ(content, QByteArray("0.5000 w\r\n"
                                  "0.0000 283.4646 m\r\n10.0000 263.4646 l\r\nS\r\n"
                                  "10.0000 223.4646 20.0000 40.0000 re\r\nS\r\n"
                                  "60.0000 233.4646 m\r\n"
                                  "60.0000 236.2146 55.5000 238.4646 50.0000 238.4646 c\r\n"
                                  "44.5000 238.4646 40.0000 236.2146 40.0000 233.4646 c\r\n"
                                  "40.0000 230.7146 44.5000 228.4646 50.0000 228.4646 c\r\n"
                                  "55.5000 228.4646 60.0000 230.7146 60.0000 233.4646 c\r\n"
                                  "f\r\n"));
}

TEST(SimplePDF, HungarianLettersSurviveTextExtraction)
{
    const QString file = testsupport::NewTempFolder() + "/hu.pdf";
    TSimplePDFClass pdf;
    pdf.SetFontMode(2);
    pdf.Title = QStringLiteral("Őrlő (teszt)");
    pdf.BeginDoc();
    pdf.TextOut(QStringLiteral("Őrlő Űrlap őű"), 0, true, 72, 72);
    pdf.NewPage();
    pdf.CurrentFont().Kind = 9;
    pdf.TextOut(QStringLiteral("Árvíztűrő tükörfúrógép ŐŰ"), 0, true, 72, 72);
    pdf.EndDoc();
    pdf.SaveToFile(file);
    pdftools::expectQpdfClean(file);
    // Extraction works only if the embedded encoding maps glyphs back to Unicode, so letters such
    // as ő and ű test more than their looks. Trimming drops the white space the extractor adds
    // around a page.
    EXPECT_EQ(pdftools::pdfText(file, 1).trimmed(), QStringLiteral("Őrlő Űrlap őű"));
    EXPECT_EQ(pdftools::pdfText(file, 2).trimmed(), QStringLiteral("Árvíztűrő tükörfúrógép ŐŰ"));
    const QString info = pdftools::pdfInfo(file);
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+2\\n")))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Title:\\s+Őrlő \\(teszt\\)\\n"))))
        << info.toStdString();
}

TEST(SimplePDF, SaveFailureRaisesAndLeavesNoFile)
{
    TSimplePDFClass pdf;
    pdf.BeginDoc();
    pdf.EndDoc();
    const QString folder = testsupport::NewTempFolder();
    EXPECT_THROW(pdf.SaveToFile(folder + "/missing/x.pdf"), platform::Exception);
    QFile old(folder + "/old.pdf");
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    // An existing file must be replaced entirely, leaving none of its former content.
    pdf.SaveToFile(folder + "/old.pdf");
    EXPECT_EQ(testsupport::ReadFile(folder + "/old.pdf"), pdf.Document());
}

TEST(SimplePDF, UnderlineImagesAndCustomFonts)
{
    TSimplePDFClass pdf;
    pdf.SetPageSize(100, 100);
    pdf.BeginDoc();
    pdf.SetUnderline(true);
    pdf.CurrentFont().Kind = 4; // Courier: 6 points a character at 10 points
    pdf.TextOut(QStringLiteral("ab"), 0, false, 10, 50);
    pdf.SetUnderline(false);
    QImage image(2, 1, QImage::Format_RGB32);
    image.setPixel(0, 0, qRgb(255, 0, 0));
    image.setPixel(1, 0, qRgb(0, 0, 255));
    EXPECT_EQ(pdf.AddImage(image), 0);
    // The arguments are left, top, width and height. PDF places an image by its lower left corner,
    // hence y = 283.4646 - 10 - 10 = 263.4646.
    pdf.DrawImage(0, 10, 10, 20, 10);
    pdf.EndDoc();
    const QByteArray doc = pdf.Document();
    // The underline runs 2 points below the baseline for the text's width.
    EXPECT_TRUE(firstContent(doc).contains("ET\r\n10.0000 231.4646 m\r\n22.0000 231.4646 l\r\nS\r\n"))
        << firstContent(doc).toStdString();
    EXPECT_TRUE(
        firstContent(doc).contains("q\r\n20.0000 0 0 10.0000 10.0000 263.4646 cm\r\n/Im1 Do\r\nQ\r\n"));
    // AddImage counts from 0 but resource names count from 1. The image object takes number 19,
    // directly after the resources, and so pushes the page object to 20.
    EXPECT_TRUE(doc.contains("/Im1 19 0 R\r\n"));
    EXPECT_TRUE(
        doc.contains("19 0 obj\r\n<< /Type /XObject\r\n/Subtype /Image\r\n/Width 2\r\n/Height 1\r\n"));
    EXPECT_TRUE(doc.contains("stream\r\n\xFF\x00\x00\x00\x00\xFF\r\nendstream"));
    EXPECT_TRUE(doc.contains("<< /Type /Pages\r\n/Kids [\r\n20 0 R\r\n]"));
    pdftools::expectXrefExact(doc);
    const QString file = testsupport::NewTempFolder() + "/img.pdf";
    pdf.SaveToFile(file);
    pdftools::expectQpdfClean(file);

    TSimplePDFClass custom;
    custom.SetFontMode(1);
    custom.BeginDoc();
    // An unset name stands for Arial, and adding a font already present returns its existing
    // number instead of a second entry.
    const int plain = custom.AddCustomFont(QString(), 0, 0);
    EXPECT_EQ(custom.AddCustomFont(QStringLiteral("Arial"), 0, 0), plain);
    const int bold = custom.AddCustomFont(QStringLiteral("Arial"), pfsBold, 0);
    EXPECT_NE(bold, plain);
    custom.SetCurrentCustomFont(bold);
    // Only the order of the widths is checked, because these metrics come from the font itself and
    // not from the fixed standard tables.
    EXPECT_GT(custom.TextWidth(QStringLiteral("W")), custom.TextWidth(QStringLiteral("i")));
    custom.TextOut(QStringLiteral("Árvíz"), 0, true, 72, 72);
    custom.EndDoc();
    EXPECT_TRUE(custom.Document().contains("/F2 10 Tf"));
    EXPECT_TRUE(custom.Document().contains("/Subtype /TrueType\r\n/Name /F2\r\n/BaseFont /Arial,Bold\r\n"));
    // The descriptor names the font as the font object does.
    EXPECT_TRUE(custom.Document().contains("/FontName /Arial,Bold\r\n/FontFamily /Arial\r\n"));
    pdftools::expectXrefExact(custom.Document());
}
