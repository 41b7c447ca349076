#include "testsupport/TestEnvironment.h"
#include "testsupport/TestFiles.h"

#include "PdfTools.h"
#include "QtPrinters.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

// The developer tool that paginates, records, renders and exports page files.
namespace
{

const QString kTool = testsupport::ProgramPath(QStringLiteral("pagetool"));
const QString kSample = QStringLiteral(TALVEX_TEST_DATA "/sample-page.txt");

struct ToolRun
{
    int exitCode = -1;
    QByteArray out, err;
};

ToolRun pagetool(const QStringList& args)
{
    QProcess p;
    p.start(kTool, args);
    ToolRun r;
    if (!p.waitForStarted(10000) || !p.waitForFinished(60000)) return r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

bool dark(QRgb c)
{
    return qGray(c) < 128;
}

} // namespace

TEST(PageTool, RecordsEveryPage)
{
    const QString folder = testsupport::NewTempFolder();
    QFile f(folder + "/two.txt");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("TEXT=0;0;;egy\r\nPAGEEND\r\nTEXT=0;0;;k\xE9t\r\n");
    f.close();
    const ToolRun r = pagetool({"record", f.fileName()});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(QString::fromUtf8(r.out),
              QStringLiteral("--- page 1\ntext=0; 0; left; egy\n--- page 2\ntext=0; 0; left; két\n"));

    const ToolRun missing = pagetool({"record", folder + "/nincs.txt"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_FALSE(missing.err.isEmpty());
    EXPECT_EQ(pagetool({"bogus", f.fileName(), folder + "/x"}).exitCode, 2) << "an unknown command is a usage error";
    EXPECT_EQ(pagetool({"pdf", f.fileName(), folder + "/nincs/x.pdf"}).exitCode, 1);

    // Lines that cannot be written are a failure too.
    QProcess full;
    full.setStandardOutputFile(QStringLiteral("/dev/full"));
    full.start(kTool, {"record", f.fileName()});
    ASSERT_TRUE(full.waitForFinished(60000));
    EXPECT_EQ(full.exitCode(), 1);
}

TEST(PageTool, SamplePageAsPDFThroughBothRoads)
{
    const QString folder = testsupport::NewTempFolder();
    for (const char* command : {"pdf", "report-pdf"}) {
        SCOPED_TRACE(command);
        const QString out = folder + "/" + command + ".pdf";
        const ToolRun r = pagetool({QString::fromLatin1(command), kSample, out});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        pdftools::expectQpdfClean(out);
        const QString info = pdftools::pdfInfo(out);
        EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n"))))
            << info.toStdString();
        EXPECT_TRUE(info.contains(QStringLiteral("595.276 x 841.89 pts (A4)"))) << info.toStdString();
        const QString text = pdftools::pdfText(out);
        EXPECT_TRUE(text.contains(QStringLiteral("Őrlő Űrlap őű\n"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Műszakpótlék"))) << text.toStdString();
    }
    // Both roads get the region offsets and expressions from the recorded form.
    for (const char* name : {"/pdf.pdf", "/report-pdf.pdf"}) {
        const QString text = pdftools::pdfText(folder + name);
        EXPECT_TRUE(text.startsWith(QStringLiteral("Őrlő Űrlap őű\n"))) << name << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("263 130"))) << name << text.toStdString();
    }
}

// Poppler and Ghostscript read the same letters from both roads, every
// Hungarian accented letter included.
TEST(PageTool, GhostscriptReadsTheSameTextAsPoppler)
{
    const QString folder = testsupport::NewTempFolder();
    const QString letters = folder + "/letters.txt";
    // Windows-1250, as page files are.
    testsupport::WriteFile(letters, "TEXT=100;100;;\xC1\xC9\xCD\xD3\xD6\xD5\xDA\xDC\xDB \xE1\xE9\xED\xF3\xF6\xF5"
                                    "\xFA\xFC\xFB\r\nTEXT=100;200;;Megnevez\xE9s janu\xE1r\r\n");
    for (const QString& page : {kSample, letters}) {
        for (const char* command : {"pdf", "report-pdf"}) {
            SCOPED_TRACE(QStringLiteral("%1 %2").arg(QFileInfo(page).fileName(), command).toStdString());
            const QString out = folder + "/" + QFileInfo(page).completeBaseName() + command + ".pdf";
            ASSERT_EQ(pagetool({QString::fromLatin1(command), page, out}).exitCode, 0);
            const QStringList poppler = pdftools::words(pdftools::pdfText(out));
            EXPECT_EQ(pdftools::words(pdftools::gsText(out)), poppler);
            if (page == letters) {
                EXPECT_EQ(poppler, QStringList({"ÁÉÍÓÖŐÚÜŰ", "áéíóöőúüű", "Megnevezés", "január"}));
            }
        }
    }
}

// A pen width is 0.1 mm in the PDF as on the screen: PENWIDTH=5 is 5 pixels
// at 254 dpi in both.
TEST(PageTool, PenWidthIsTheSameInThePDFAsOnScreen)
{
    const QString folder = testsupport::NewTempFolder();
    const QString page = folder + "/pen.txt";
    testsupport::WriteFile(page, "PENWIDTH=5\r\nLINE=100;500;1000;500\r\n");
    ASSERT_EQ(pagetool({"pdf", page, folder + "/pen.pdf"}).exitCode, 0);
    const pdftools::Result r = pdftools::run(
        QStringLiteral("pdftoppm"), {"-png", "-r", "254", "-singlefile", folder + "/pen.pdf", folder + "/pen"});
    ASSERT_EQ(r.exitCode, 0) << r.out.toStdString();
    const QImage pdf(folder + "/pen.png");
    ASSERT_FALSE(pdf.isNull());
    // Ink summed down one column, so that anti-aliased edges count by coverage.
    auto thickness = [](const QImage& image, int x, double scale) {
        double ink = 0;
        for (int y = qRound(400 * scale); y < qRound(600 * scale); ++y)
            ink += (255 - qGray(image.pixel(qRound(x * scale), y))) / 255.0;
        return ink;
    };
    EXPECT_NEAR(thickness(pdf, 500, 1.0), 5.0, 0.6);
    // The screen image at 100 dpi: 5 units of 0.1 mm are 1.97 pixels.
    ASSERT_EQ(pagetool({"png", page, folder + "/screen"}).exitCode, 0);
    const QImage screen(folder + "/screen-1.png");
    EXPECT_NEAR(thickness(screen, 500, 100.0 / 254.0), 1.97, 0.6);
}

// The exported page drawn by an outside renderer: text, rules, the grey
// bands and the right-aligned amounts where the page puts them.
TEST(PageTool, RenderedPDFShowsBandsAndAlignedAmounts)
{
    const QString folder = testsupport::NewTempFolder();
    ASSERT_EQ(pagetool({"pdf", kSample, folder + "/s.pdf"}).exitCode, 0);
    const pdftools::Result r = pdftools::run(
        QStringLiteral("pdftoppm"), {"-png", "-r", "100", "-singlefile", folder + "/s.pdf", folder + "/s"});
    ASSERT_EQ(r.exitCode, 0) << r.out.toStdString();
    const QImage pdf(folder + "/s.png");
    ASSERT_EQ(pdf.width(), 827);
    ASSERT_NEAR(pdf.height(), 1169, 1); // the outside renderer rounds up

    ASSERT_EQ(pagetool({"png", kSample, folder + "/screen"}).exitCode, 0);
    const QImage screen(folder + "/screen-1.png");
    ASSERT_EQ(screen.size(), QSize(827, 1169));

    // 0.1 mm to pixels at 100 dpi.
    auto px = [](int tenth) { return qRound(tenth * 100.0 / 254.0); };
    for (const QImage* image : {&pdf, &screen}) {
        // The grey band behind the second row and the header band.
        EXPECT_EQ(qGray(image->pixel(px(1000), px(463))), 0xF0);
        EXPECT_EQ(qGray(image->pixel(px(1000), px(323))), 0xD0);
        // The heavy rule under the title.
        EXPECT_TRUE(dark(image->pixel(px(1000), px(260))));
        // Amounts end at 188 mm: ink just left of it, none right of it.
        int inkLeft = 0, inkRight = 0;
        for (int y = px(400); y < px(440); ++y) {
            for (int x = px(1880) - 12; x < px(1880) - 1; ++x)
                inkLeft += dark(image->pixel(x, y));
            for (int x = px(1880) + 2; x < px(1900); ++x)
                inkRight += dark(image->pixel(x, y));
        }
        EXPECT_GT(inkLeft, 5);
        EXPECT_EQ(inkRight, 0);
    }
}

// An empty font name, set directly or through SETFONT, falls back to the
// default family: the text is drawn and nothing crashes on the way.
TEST(PageTool, EmptyFontNameFallsBackToTheDefaultFamily)
{
    const QString folder = testsupport::NewTempFolder();
    const QString viaSetFont = folder + "/setfont.txt";
    testsupport::WriteFile(viaSetFont, "SETFONT=;10\nTEXT=0;0;;x\n");
    for (const QString& page : {QStringLiteral(TALVEX_TEST_DATA "/empty-font-name.txt"), viaSetFont}) {
        SCOPED_TRACE(page.toStdString());
        const QString out = folder + "/" + QFileInfo(page).completeBaseName();
        const ToolRun r = pagetool({"png", page, out});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        const QImage image(out + "-1.png");
        ASSERT_FALSE(image.isNull());
        int ink = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x)
                ink += dark(image.pixel(x, y));
        EXPECT_GT(ink, 0);
    }
}
