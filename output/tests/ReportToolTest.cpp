/*
 * Runs the reporttool program as a child process and judges it from outside, by exit code,
 * standard output, error output and the files it writes. Each test passes a script and mostly a
 * data table on the command line and sends output files to a new temporary folder. Results are
 * compared with stored reference files or read back by other programs: pagetool for page files,
 * PDF tools for PDFs and a workbook reader for xlsx. Exit code 1 stands for a run that failed, 2
 * for a wrong command line.
 */
#include "testsupport/TestEnvironment.h"
#include "testsupport/TestFiles.h"

#include "PdfTools.h"
#include "XlsxReader.h"

#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

// The developer tool that parses and runs report scripts.
namespace
{

const QString kTool = testsupport::ProgramPath(QStringLiteral("reporttool"));
// kScript and kTable are built from this value. Objects in one source file are initialised from
// top to bottom, so it has to stay above them.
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
    // Codes below 128 are the same in ASCII and Windows-1250, so a plain body needs no conversion.
    // Any other character is written as '?', so keep accented letters out of scripts made here.
    for (QChar c : body)
        bytes += c.unicode() < 128 ? static_cast<char>(c.unicode()) : '?';
    testsupport::WriteFile(path, bytes);
    return path;
}

} // namespace

TEST(ReportTool, ParsePrintsDeclarationsAndResolvedLines)
{
    // --provider makes the name known without any table, which is enough for the parser to resolve
    // it into its DP0 form.
    const auto r = reporttool({"parse", kScript, "--provider", "Dolgozok", "--lines"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    // The whole output is compared, so any change in what the tool prints needs the stored file
    // changed with it.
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
    // PAGEEND steers the run and must not end up as a line of the page file.
    EXPECT_FALSE(page.contains("PAGEEND"));
    const auto rec = testsupport::RunProgram(testsupport::ProgramPath("pagetool"), {"record", pages});
    EXPECT_EQ(rec.ExitCode, 0) << rec.Err.toStdString();
    EXPECT_TRUE(text(rec.Out).contains("1/1. lap"));

    pdftools::expectQpdfClean(pdf);
    // The accented text is looked for with two independent extractors. A PDF can look right and
    // still lack a usable mapping from its glyphs back to letters, which a syntax check alone
    // would not show.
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
    // The call of toUtf8 binds tighter than the plus, so the three mark bytes are put in front of
    // text that is already UTF-8 and are not themselves converted.
    testsupport::WriteFile(utf8, "\xEF\xBB\xBF" + QStringLiteral("EVENT InitReport\nEND;\nEVENT TitleBand\n"
                                                                  "ENABLEPASSTHROUGH\ntext=1; 2; Left; Őrző\nDISABLEPASSTHROUGH\nEND;\n")
                                                       .toUtf8());
    const QString pages = folder + "/pages.txt";
    const auto u = reporttool({"run", utf8, "--pages", pages});
    ASSERT_EQ(u.ExitCode, 0) << u.Err.toStdString();
    // In Windows-1250 the letters Ő and ő are the single bytes D5 and F5, and the line ends in CR
    // LF although the script used LF alone.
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
    // The options are refused before the run starts, so no half-written file may be left behind.
    EXPECT_EQ(wrong.ExitCode, 2);
    EXPECT_FALSE(QFile::exists(folder + "/x.csv"));
}

namespace
{

// A payroll table of Count people with Hungarian names, long enough for two
// A4 pages; Total gets the sum of the wages in hundredths.
QString writePayroll(const QString& folder, int count, qint64& totalCents)
{
    const char* const names[] = {"Árvíztűrő Tünde", "Őry Ödön", "Kovács Éva", "Szűcs Ábel", "Gál Győző", "Úri Ildikó"};
    const char* const units[] = {"Könyvelés", "Raktár", "Értékesítés"};
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Root>\n  <Dolgozok>\n    <Fields>\n"
                                 "      <Field0 FieldName=\"NEV\" FieldType=\"string\"/>\n"
                                 "      <Field1 FieldName=\"RESZLEG\" FieldType=\"string\"/>\n"
                                 "      <Field2 FieldName=\"BER\" FieldType=\"currency\"/>\n"
                                 "      <Field3 FieldName=\"GYEREK\" FieldType=\"integer\"/>\n"
                                 "      <Field4 FieldName=\"AKTIV\" FieldType=\"boolean\"/>\n    </Fields>\n");
    // The sum is built up in the loop, so whatever the caller passed in is discarded first.
    totalCents = 0;
    for (int i = 1; i <= count; ++i) {
        // Whole hundredths keep the sum exact. For 70 people it is 70 * 20000000 + 2485 * 100025 =
        // 1648562125, that is 16485621.25.
        const qint64 cents = 20000000 + i * 100025; // 200000 + i * 1000.25
        totalCents += cents;
        // Names, units and flags repeat with the number: record 1 is "Őry Ödön 1" in Raktár with
        // 201000.25 and active, record 3 is inactive, and record 70 has the name at 70 % 6 = 4,
        // "Gál Győző 70". The hundredths are padded to two digits, so record 4 reads 204001.00.
        xml += QStringLiteral("    <Record NEV=\"%1 %2\" RESZLEG=\"%3\" BER=\"%4.%5\" GYEREK=\"%6\" AKTIV=\"%7\"/>\n")
                   .arg(QString::fromUtf8(names[i % 6]))
                   .arg(i)
                   .arg(QString::fromUtf8(units[i % 3]))
                   .arg(cents / 100)
                   .arg(cents % 100, 2, 10, QLatin1Char('0'))
                   .arg(i % 4)
                   .arg(i % 3 != 0 ? 1 : 0);
    }
    xml += QStringLiteral("  </Dolgozok>\n</Root>\n");
    const QString file = folder + QStringLiteral("/berlista.xml");
    testsupport::WriteFile(file, xml.toUtf8());
    // Returned in the NAME=FILE form that --table takes, not as a bare path.
    return QStringLiteral("Dolgozok=") + file;
}

// 1234567.5 as "1.234.567,50".
QString hungarianAmount(qint64 cents)
{
    QString whole = QString::number(cents / 100);
    // Going from right to left keeps the positions still to come valid after an insertion:
    // 16485621 gets a dot at 5, then at 2, and becomes 16.485.621. The loop ends before position
    // 0, so 201000 gets no dot in front.
    for (int i = whole.size() - 3; i > 0; i -= 3)
        whole.insert(i, QLatin1Char('.'));
    return whole + QLatin1Char(',') + QStringLiteral("%1").arg(cents % 100, 2, 10, QLatin1Char('0'));
}

} // namespace

TEST(ReportTool, TabularReportToPdfPrinterAndWorkbook)
{
    const QString folder = testsupport::NewTempFolder();
    const QString script = kData + "/report-tabular.rep";
    qint64 total = 0;
    const QString table = writePayroll(folder, 70, total);
    const QString sum = hungarianAmount(total) + " Ft";

    // Mode 0: two pages of PDF with captions, rows, the sum and page numbers.
    const QString pdf = folder + "/berlista.pdf";
    const auto graphic = reporttool({"run", script, "--table", table, "--pdf", pdf});
    ASSERT_EQ(graphic.ExitCode, 0) << graphic.Err.toStdString();
    EXPECT_TRUE(graphic.Err.isEmpty()) << graphic.Err.toStdString();
    pdftools::expectQpdfClean(pdf);
    // Equal first and last page numbers limit the extraction to one page. -layout keeps the cells
    // of a table row on one text line, which the patterns for header and row below depend on.
    auto layoutText = [&pdf](int page) {
        return pdftools::run("pdftotext", {"-layout", "-enc", "UTF-8", "-f", QString::number(page), "-l",
                                           QString::number(page), pdf, "-"})
            .out;
    };
    const QString first = layoutText(1);
    const QString second = layoutText(2);
    const QRegularExpression header(QString::fromUtf8("Név +Részleg +Bér +Gyerek +Aktív"));
    // The values of record 1 as formatted by the report; the pattern allows any number of blanks
    // because column gaps depend on the layout.
    const QRegularExpression row(QString::fromUtf8("Őry Ödön 1 +Raktár +201.000,25 Ft +1 +Igen"));
    EXPECT_TRUE(first.contains(header)) << first.toStdString();
    EXPECT_TRUE(first.contains(row)) << first.toStdString();
    EXPECT_TRUE(second.contains(header)) << "the header again on page 2";
    for (const char* expected : {"Bérlista – Árvíztűrő Kft.", "1/2. lap"})
        EXPECT_TRUE(first.contains(QString::fromUtf8(expected))) << expected << "\n" << first.toStdString();
    // The last record and the sum have to be on page 2, so the rows really ran over the page
    // break.
    EXPECT_TRUE(second.contains(QString::fromUtf8("Gál Győző 70"))) << second.toStdString();
    EXPECT_TRUE(second.contains(sum)) << sum.toStdString() << "\n" << second.toStdString();
    EXPECT_TRUE(second.contains("2/2. lap")) << second.toStdString();
    // The word boundary keeps a count such as 20 from matching.
    EXPECT_TRUE(pdftools::pdfInfo(pdf).contains(QRegularExpression("Pages:\\s+2\\b")));

    // Mode 1: the same pages in text mode, printed by the matrix printer job.
    const QString pages = folder + "/berlista.txt";
    const QString prn = folder + "/berlista.prn";
    const auto text1 = reporttool({"run", script, "--table", table, "--mode", "1", "--pages", pages});
    ASSERT_EQ(text1.ExitCode, 0) << text1.Err.toStdString();
    const auto escp = testsupport::RunProgram(testsupport::ProgramPath("pagetool"), {"escp", pages, prn});
    ASSERT_EQ(escp.ExitCode, 0) << escp.Err.toStdString();
    const QByteArray printed = testsupport::ReadFile(prn);
    EXPECT_TRUE(printed.contains("1/2. lap"));
    EXPECT_TRUE(printed.contains("2/2. lap"));
    // The amount holds only digits, dots and a comma, so its bytes are the same in Latin-1 and in
    // the printer's character set.
    EXPECT_TRUE(printed.contains(hungarianAmount(total).toLatin1())) << "the sum";
    EXPECT_TRUE(printed.contains('\f')) << "a form feed between the pages";

    // Mode 6: a workbook read back by openpyxl.
    const QString xlsx = folder + "/berlista.xlsx";
    // No --mode is given: --xlsx selects the workbook mode by itself.
    const auto excel = reporttool({"run", script, "--table", table, "--xlsx", xlsx});
    ASSERT_EQ(excel.ExitCode, 0) << excel.Err.toStdString();
    EXPECT_TRUE(excel.Err.isEmpty()) << excel.Err.toStdString();
    const xlsxreader::TWorkbookDump d = xlsxreader::Read(xlsx);
    ASSERT_TRUE(d.Error.isEmpty()) << d.Error.toStdString();
    EXPECT_EQ(d.Sheets, (QStringList{QString::fromUtf8("Összesítő"), QString::fromUtf8("Bérek")}));
    EXPECT_EQ(d.Active, QString::fromUtf8("Bérek"));
    const QString s1 = QString::fromUtf8("Összesítő!"), s2 = QString::fromUtf8("Bérek!");
    EXPECT_EQ(d.Value(s1 + "A1"), QString::fromUtf8("Bérlista – Árvíztűrő Kft."));
    EXPECT_EQ(d.Alignment(s1 + "A1"), "center");
    EXPECT_EQ(d.Merges, QStringList{QString::fromUtf8("Összesítő A1:E1")});
    const char* const captions[] = {"Név", "Részleg", "Bér", "Gyerek", "Aktív"};
    for (int c = 0; c < 5; ++c) {
        // Adding c to the letter walks the caption cells from A1 to E1.
        const QString cell = s2 + QChar(u'A' + c) + "1";
        EXPECT_EQ(d.Value(cell), QString::fromUtf8(captions[c])) << cell.toStdString();
        EXPECT_TRUE(d.Bold(cell)) << cell.toStdString();
        EXPECT_TRUE(d.Borders(cell).endsWith("B:medium")) << cell.toStdString();
        EXPECT_GT(d.Widths.value(s2 + QChar(u'A' + c)), 0) << "fitted";
    }
    EXPECT_EQ(d.Value(s2 + "A2"), QString::fromUtf8("Őry Ödön 1"));
    EXPECT_FALSE(d.Bold(s2 + "A2"));
    // The wage has to arrive as a number with a cell format, not as formatted text, or the
    // workbook could not calculate with it.
    EXPECT_EQ(d.Type(s2 + "C2"), "float");
    EXPECT_EQ(d.Value(s2 + "C2"), "201000.25");
    EXPECT_EQ(d.Format(s2 + "C2"), "###,##0.00\\ [$Ft]");
    EXPECT_EQ(d.Type(s2 + "D2"), "int");
    EXPECT_EQ(d.Value(s2 + "E2"), "Igen");
    EXPECT_EQ(d.Value(s2 + "E4"), "Nem");
    // Captions take row 1, so record n stands in row n + 1: record 3, the first inactive one, is
    // in row 4, record 70 in row 71, and the sum follows in row 72.
    EXPECT_EQ(d.Value(s2 + "A71"), QString::fromUtf8("Gál Győző 70"));
    // The sum under the rows, in blue, with the invariant format.
    EXPECT_EQ(d.Type(s2 + "C72"), "float");
    // The cell holds a binary floating-point number, so the comparison allows a few units in the
    // last place.
    EXPECT_DOUBLE_EQ(d.Value(s2 + "C72").toDouble(), total / 100.0);
    EXPECT_EQ(d.Format(s2 + "C72"), "###,##0.00\\ [$Ft]");
    EXPECT_EQ(d.Color(s2 + "C72"), "0000FF");
    EXPECT_TRUE(d.Bold(s2 + "C72"));

    // --xlsx runs in mode 6 only, and not with --csv.
    for (const QStringList& wrong : {QStringList{"--xlsx", folder + "/x.xlsx", "--mode", "0"},
                                     QStringList{"--xlsx", folder + "/x.xlsx", "--csv", folder + "/x.csv"}}) {
        EXPECT_EQ(reporttool(QStringList{"run", script, "--table", table} + wrong).ExitCode, 2) << wrong.join(' ').toStdString();
        EXPECT_FALSE(QFile::exists(folder + "/x.xlsx"));
    }
    // A folder that cannot take the file: exit 1 with the reason.
    const auto missing = reporttool({"run", script, "--table", table, "--xlsx", folder + "/nincs/x.xlsx"});
    EXPECT_EQ(missing.ExitCode, 1);
    // The folder's name in the error text shows that the message tells which path failed.
    EXPECT_TRUE(text(missing.Err).contains("nincs")) << missing.Err.toStdString();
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
    // Soha has FALSE as its only line, so the repetition has no way to reach its end by itself.
    // Onmaga runs itself and would nest without end. Both have to be stopped by the tool's own
    // limits, and the error text has to name the statement or the limit.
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
        // A wide bound that includes starting the program; it tells a stopped run from an endless
        // one and does not measure speed.
        EXPECT_LT(timer.elapsed(), 60000) << c.name;
        EXPECT_EQ(r.ExitCode, 1) << c.name;
        // The prefix shows that the tool reported the error itself and did not just die, for
        // instance from a full stack.
        EXPECT_TRUE(text(r.Err).startsWith("reporttool: ")) << r.Err.toStdString();
        EXPECT_TRUE(text(r.Err).contains(c.message)) << r.Err.toStdString();
    }
}

TEST(ReportTool, WrongInputsAndCommandLines)
{
    const QString folder = testsupport::NewTempFolder();
    // It has no InitReport section, so the parser finds it not valid and the tool refuses to run
    // it.
    const QString invalid = writeScript(folder, "invalid.rep", "EVENT TitleBand\nEND;\n");
    struct Case
    {
        QStringList args;
        int exitCode;
        const char* message;
    };
    // Mistakes in the arguments themselves give 2: a table without a file, a mode out of range, an
    // absent script, an unknown command. Where the arguments are well formed but a file or its
    // content fails, the code is 1; the Masik case names a table that the given file does not
    // contain.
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
