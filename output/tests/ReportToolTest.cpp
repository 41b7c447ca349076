#include "testsupport/TestEnvironment.h"
#include "testsupport/TestFiles.h"

#include "PdfTools.h"

#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

// The developer tool that parses and runs report scripts.
namespace
{

const QString kTool = testsupport::ProgramPath(QStringLiteral("reporttool"));
const QString kData = QStringLiteral(TALVEX_TEST_DATA);
const QString kScript = kData + QStringLiteral("/report-sample.rep");
const QString kTable = QStringLiteral("Dolgozok=") + kData + QStringLiteral("/report-dolgozok.xml");

testsupport::TProgramRun reporttool(const QStringList& args)
{
    return testsupport::RunProgram(kTool, args);
}

QString text(const QByteArray& bytes)
{
    return QString::fromUtf8(bytes);
}

// Writes a script in Windows-1250.
QString writeScript(const QString& folder, const QString& name, const QString& body)
{
    const QString path = folder + QLatin1Char('/') + name;
    QByteArray bytes;
    for (QChar c : body)
        bytes += c.unicode() < 128 ? static_cast<char>(c.unicode()) : '?';
    testsupport::WriteFile(path, bytes);
    return path;
}

} // namespace

TEST(ReportTool, ParsePrintsDeclarationsAndResolvedLines)
{
    const auto r = reporttool({"parse", kScript, "--provider", "Dolgozok", "--lines"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    EXPECT_EQ(text(r.Out), text(testsupport::ReadFile(kData + "/report-sample.parse")));
    // Without the provider the name stays as written.
    const auto plain = reporttool({"parse", kScript, "--lines"});
    ASSERT_EQ(plain.ExitCode, 0);
    EXPECT_TRUE(text(plain.Out).contains("\n\tDolgozok.NEXT\n"));
    EXPECT_FALSE(text(plain.Out).contains("DP0."));
}

TEST(ReportTool, RunTraceStatePagesAndPdf)
{
    const QString folder = testsupport::NewTempFolder();
    const QString pages = folder + "/pages.txt";
    const QString pdf = folder + "/lista.pdf";
    const auto r = reporttool({"run", kScript, "--table", kTable, "--var", "Keszult=ma", "--param", "Ev=2024",
                               "--trace", "--state", "--pages", pages, "--pdf", pdf});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    EXPECT_EQ(text(r.Out), text(testsupport::ReadFile(kData + "/report-sample.trace")));
    // The unknown function's box went to stderr.
    EXPECT_TRUE(text(r.Err).contains("NEMLETEZO   1, 'x')")) << r.Err.toStdString();

    // The page file: Windows-1250, the page number filled in.
    const QByteArray page = testsupport::ReadFile(pages);
    EXPECT_TRUE(page.contains("text=1970; 2800; Right; 1/1. lap\r\n"));
    EXPECT_TRUE(page.contains("\xC1rv\xEDzt\xFBr\xF5")); // Árvíztűrő
    EXPECT_FALSE(page.contains("PAGEEND"));
    const auto rec = testsupport::RunProgram(testsupport::ProgramPath("pagetool"), {"record", pages});
    EXPECT_EQ(rec.ExitCode, 0) << rec.Err.toStdString();
    EXPECT_TRUE(text(rec.Out).contains("1/1. lap"));

    pdftools::expectQpdfClean(pdf);
    const QString poppler = pdftools::pdfText(pdf);
    EXPECT_TRUE(poppler.contains("1/1. lap")) << poppler.toStdString();
    EXPECT_TRUE(poppler.contains(QString::fromUtf8("Árvíztűrő tükörfúrógép"))) << poppler.toStdString();
    const QString gs = pdftools::gsText(pdf);
    EXPECT_TRUE(gs.contains("1/1. lap")) << gs.toStdString();
    EXPECT_TRUE(gs.contains(QString::fromUtf8("Árvíztűrő tükörfúrógép"))) << gs.toStdString();
}

TEST(ReportTool, StateAfterARunInTextModeAndUtf8Scripts)
{
    const auto r = reporttool({"run", kScript, "--table", kTable, "--mode", "1", "--state"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    EXPECT_EQ(text(r.Out), text(testsupport::ReadFile(kData + "/report-sample.state")));

    // UTF-8 with a byte-order mark is read as UTF-8; the page file is Windows-1250.
    const QString folder = testsupport::NewTempFolder();
    const QString utf8 = folder + "/utf8.rep";
    testsupport::WriteFile(utf8, "\xEF\xBB\xBF" + QStringLiteral("EVENT InitReport\nEND;\nEVENT TitleBand\n"
                                                                  "ENABLEPASSTHROUGH\ntext=1; 2; Left; Őrző\nDISABLEPASSTHROUGH\nEND;\n")
                                                       .toUtf8());
    const QString pages = folder + "/pages.txt";
    const auto u = reporttool({"run", utf8, "--pages", pages});
    ASSERT_EQ(u.ExitCode, 0) << u.Err.toStdString();
    EXPECT_EQ(testsupport::ReadFile(pages), QByteArray("text=1; 2; Left; \xD5rz\xF5\r\n"));
}

TEST(ReportTool, CsvExport)
{
    const QString folder = testsupport::NewTempFolder();
    const QString csv = folder + "/lista.csv";
    const auto r = reporttool({"run", kData + "/report-export.rep", "--table", kTable, "--csv", csv});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    EXPECT_EQ(testsupport::ReadFile(csv), testsupport::ReadFile(kData + "/report-export.csv"));
    // A mode other than 3 with --csv is a wrong command line; nothing is written.
    const auto wrong = reporttool({"run", kData + "/report-export.rep", "--csv", folder + "/x.csv", "--mode", "0"});
    EXPECT_EQ(wrong.ExitCode, 2);
    EXPECT_FALSE(QFile::exists(folder + "/x.csv"));
}

TEST(ReportTool, RunawayScriptsFailWithinSeconds)
{
    const QString folder = testsupport::NewTempFolder();
    struct Case
    {
        const char* name;
        const char* body;
        const char* message;
    };
    const Case cases[] = {
        {"repeat.rep", "EVENT InitReport\nEND;\nEVENT TitleBand\nREPEATBLOCK Soha\nEND;\nBLOCK Soha\nFALSE\nEND;\n",
         "REPEATBLOCK"},
        {"self.rep", "EVENT InitReport\nEND;\nEVENT DetailBand\nEXECBLOCK Onmaga\nEND;\nBLOCK Onmaga\nEXECBLOCK Onmaga\nEND;\n",
         "256"},
    };
    for (const Case& c : cases) {
        const QString script = writeScript(folder, c.name, QString::fromLatin1(c.body));
        QElapsedTimer timer;
        timer.start();
        const auto r = reporttool({"run", script, "--table", kTable});
        EXPECT_LT(timer.elapsed(), 60000) << c.name;
        EXPECT_EQ(r.ExitCode, 1) << c.name;
        EXPECT_TRUE(text(r.Err).startsWith("reporttool: ")) << r.Err.toStdString();
        EXPECT_TRUE(text(r.Err).contains(c.message)) << r.Err.toStdString();
    }
}

TEST(ReportTool, WrongInputsAndCommandLines)
{
    const QString folder = testsupport::NewTempFolder();
    const QString invalid = writeScript(folder, "invalid.rep", "EVENT TitleBand\nEND;\n");
    struct Case
    {
        QStringList args;
        int exitCode;
        const char* message;
    };
    const Case cases[] = {
        {{"run", invalid}, 1, "not valid"},
        {{"run", folder + "/nincs.rep"}, 1, "nincs.rep"},
        {{"run", kScript, "--table", "Dolgozok"}, 2, "NAME=VALUE"},
        {{"run", kScript, "--table", "Masik=" + kData + "/report-dolgozok.xml"}, 1, "Masik"},
        {{"run", kScript, "--mode", "11"}, 2, "--mode"},
        {{"run", kScript, "--pdf", folder + "/nincs/x.pdf"}, 1, ""},
        {{"parse"}, 2, "missing"},
        {{"frobnicate"}, 2, ""},
    };
    for (const Case& c : cases) {
        const auto r = reporttool(c.args);
        EXPECT_EQ(r.ExitCode, c.exitCode) << c.args.join(' ').toStdString() << "\n" << r.Err.toStdString();
        EXPECT_TRUE(text(r.Err).contains(QString::fromLatin1(c.message))) << r.Err.toStdString();
    }
}
