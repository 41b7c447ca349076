/*
 * Runs the two command-line tools as child processes and judges them by exit code, standard output
 * and files. One helper runs a program with time limits, another writes an input to a new folder,
 * and a third cuts the printed text into titled pages that the tests compare line by line. The
 * last test passes those pages on to the PDF tool and examines the result with three outside
 * programs, which must be on the path.
 */
#include "platform/StringList.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/TestFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

namespace
{

struct TRun
{
    // Stays -1 when the program does not start, which matches none of the codes 0, 1 and 2 the
    // tests expect.
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

TRun run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    TRun r;
    if (!p.waitForStarted(10000)) return r;
    if (!p.waitForFinished(120000)) {
        p.kill();
        // kill only asks for the end; this wait lets the process finish, so the exit status read
        // below is settled.
        p.waitForFinished();
    }
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    // A crash or a hang must not read as a clean exit.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
}

const QString kReturnsTool = testsupport::ProgramPath(QStringLiteral("returnstool"));
const QString kPageTool = testsupport::ProgramPath(QStringLiteral("pagetool"));
const QString kInput = QStringLiteral(TALVEX_TEST_DATA "/pages-0608.txt");

QString writeInput(const QString& text)
{
    const QString name = testsupport::NewTempFolder() + QStringLiteral("/return.txt");
    QFile f(name);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
    // The file is closed and flushed when f goes out of scope, so the tool started next reads the
    // whole text.
    return name;
}

// The pages of "returnstool pages" output: title line, then the page's lines.
std::vector<std::pair<QString, QStringList>> splitPages(const QByteArray& out)
{
    std::vector<std::pair<QString, QStringList>> pages;
    for (const QString& line : QString::fromUtf8(out).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("--- "))) {
            // Four characters are cut off: "--- person 1 page 2" gives the title "person 1 page
            // 2".
            pages.push_back({line.mid(4), {}});
        } else if (!line.isEmpty()) {
            // Text before the first title makes the whole result empty, so output of another form
            // cannot pass as pages.
            if (pages.empty()) return {};
            pages.back().second << line;
        }
    }
    return pages;
}

} // namespace

TEST(ReturnsToolPages, PersonPagesPerInstance)
{
    ASSERT_TRUE(QFileInfo::exists(kReturnsTool)) << "returnstool is not built";
    const TRun r = run(kReturnsTool, {QStringLiteral("pages"), kInput});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const auto pages = splitPages(r.out);
    QStringList titles;
    for (const auto& p : pages) titles << p.first;
    // The person's header page, then page H three times.
    EXPECT_EQ(titles, QStringList({"main page 1", "person 1 page 1", "person 1 page 2", "person 1 page 3",
                                   "person 1 page 4"}));
    ASSERT_EQ(pages.size(), 5u);
    EXPECT_TRUE(pages[0].second.contains(QStringLiteral("\tAdószám\t12345678")));
    EXPECT_TRUE(pages[1].second.contains(QStringLiteral("\tC001\t12345678")));
    // The whole line is compared, empty cells included: here the values 1 and 101 fill two cells,
    // while on the next page the first is empty and 202 stands in the second.
    EXPECT_TRUE(pages[2].second.contains(QStringLiteral("\t229. sor\t1\t101")));
    EXPECT_TRUE(pages[3].second.contains(QStringLiteral("\t229. sor\t\t202")));
    EXPECT_TRUE(pages[4].second.contains(QStringLiteral("\t230. sor\t\t303")));
    EXPECT_FALSE(pages[4].second.contains(QStringLiteral("\t229. sor\t"))) << "rows without a value are left out";
    EXPECT_FALSE(QString::fromUtf8(r.out).contains(QStringLiteral("0H000"))) << "no field code is left";

    const TRun empty = run(kReturnsTool, {QStringLiteral("pages"), kInput, QStringLiteral("--empty-rows")});
    ASSERT_EQ(empty.exitCode, 0);
    const auto all = splitPages(empty.out);
    // Main pages 00, 01, 02 and ten person templates, H three times.
    EXPECT_EQ(all.size(), 3u + 12u);
    for (const auto& p : all) EXPECT_FALSE(p.second.isEmpty()) << p.first.toStdString();
    int withEmptyRow = 0;
    for (const auto& p : all) withEmptyRow += p.second.contains(QStringLiteral("\t231. sor\t\t")) ? 1 : 0;
    EXPECT_EQ(withEmptyRow, 3);
}

TEST(ReturnsToolPages, RulesAndErrors)
{
    ASSERT_TRUE(QFileInfo::exists(kReturnsTool));
    // The total looked for below is 100 - 30 = 70, and the company name in 0A0001C007A of the main
    // sheet reaches the person's 0A0001C003A.
    const QString input = writeInput(QStringLiteral("kind 7\ncorrection -1\nmain\n0A0001C007A=Cég\n"
                                                    "person Kis;1\n0C0001D0419BA=100\n0Q0001C0813BA=30\n"));
    const TRun r = run(kReturnsTool, {QStringLiteral("rules"), input});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString out = QString::fromUtf8(r.out);
    EXPECT_TRUE(out.contains(QStringLiteral("\n0D0001C0115CA=70\n"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("person Kis;1\n"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("\n0A0001C003A=Cég\n"))) << "identification copied";
    // The output is itself a valid input.
    EXPECT_EQ(run(kReturnsTool, {QStringLiteral("rules"), writeInput(out)}).out, r.out);

    // Exit code 1 is for input that cannot be used: a kind without rules, a line that does not
    // parse, a file that is not there. Code 2 is for a wrong command line, such as an unknown
    // option or no input file.
    const struct
    {
        QStringList args;
        int exitCode;
    } cases[] = {
        {{QStringLiteral("rules"), writeInput(QStringLiteral("kind 6\nmain\n"))}, 1},
        {{QStringLiteral("pages"), writeInput(QStringLiteral("kind 1\nbogus line\n"))}, 1},
        {{QStringLiteral("rules"), writeInput(QStringLiteral("kind 1\nmain\nno equals sign\n"))}, 1},
        {{QStringLiteral("pages"), kInput, QStringLiteral("--bogus")}, 2},
        {{QStringLiteral("pages")}, 2},
        {{QStringLiteral("pages"), testsupport::NewTempFolder() + QStringLiteral("/none.txt")}, 1},
    };
    for (const auto& c : cases) {
        const TRun e = run(kReturnsTool, c.args);
        EXPECT_EQ(e.exitCode, c.exitCode) << c.args.join(' ').toStdString() << ": " << e.err.toStdString();
        if (c.exitCode == 1) {
            EXPECT_TRUE(e.err.contains("line") || e.err.contains("summary rules") ||
                        e.err.contains("No such file or directory"))
                << e.err.toStdString();
        }
    }
}

TEST(ReturnsToolPages, PagesLaidOutAsPdf)
{
    ASSERT_TRUE(QFileInfo::exists(kPageTool)) << "pagetool is not built";
    const TRun r = run(kReturnsTool, {QStringLiteral("pages"), kInput});
    ASSERT_EQ(r.exitCode, 0);
    // A plain layout of the page lines: the label at the left, each value
    // right-aligned in its column, a page per print page.
    platform::TStringList file;
    bool first = true;
    for (const auto& [title, lines] : splitPages(r.out)) {
        // The separator goes before each page but the first, so the last page is followed by
        // nothing.
        if (!first) file.Add(QStringLiteral("PAGEEND"));
        first = false;
        file.Add(QStringLiteral("SETFONT=Arial;10;"));
        file.Add(QStringLiteral("TEXT=100;100;;") + title);
        int y = 200;
        for (const QString& line : lines) {
            // A line starts with a tab, so f[0] is empty, f[1] is the label and the values start
            // at f[2], which is placed at 1000 + 250 * 2 = 1500.
            const QStringList f = line.split(QLatin1Char('\t'));
            // The text is put in by the last arg call, so a percent sign with a digit in it is not
            // replaced.
            file.Add(QStringLiteral("TEXT=100;%1;;%2").arg(y).arg(f.value(1)));
            for (int c = 2; c < f.size(); ++c)
                if (!f.at(c).isEmpty())
                    file.Add(QStringLiteral("TEXT=%1;%2;RIGHT;%3").arg(1000 + 250 * c).arg(y).arg(f.at(c)));
            y += 50;
        }
    }
    const QString dir = testsupport::NewTempFolder();
    // Windows-1250 has the Hungarian letters, and the search for "Adószám" at the end shows they
    // come through to the PDF text.
    file.SaveToFile(dir + QStringLiteral("/pages.txt"), platform::CodePage::Windows1250);
    const QString pdf = dir + QStringLiteral("/pages.pdf");
    const TRun made = run(kPageTool, {QStringLiteral("pdf"), dir + QStringLiteral("/pages.txt"), pdf});
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();

    const TRun check = run(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdf});
    EXPECT_EQ(check.exitCode, 0) << check.out.toStdString();
    const TRun poppler = run(QStringLiteral("pdftotext"),
                             {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
    // -q keeps the banner out of standard output, which here carries the extracted text.
    const TRun gs = run(QStringLiteral("gs"), {QStringLiteral("-q"), QStringLiteral("-dNOPAUSE"),
                                               QStringLiteral("-dBATCH"), QStringLiteral("-sDEVICE=txtwrite"),
                                               QStringLiteral("-sOutputFile=-"), pdf});
    ASSERT_EQ(poppler.exitCode, 0);
    ASSERT_EQ(gs.exitCode, 0) << gs.err.toStdString();
    for (const auto& [reader, text] : {std::pair{"pdftotext", QString::fromUtf8(poppler.out)},
                                       std::pair{"gs", QString::fromUtf8(gs.out)}}) {
        for (const char* needle : {"12345678", "101", "202", "303", "229. sor", "person 1 page 4", "Budapest"})
            EXPECT_TRUE(text.contains(QString::fromUtf8(needle))) << reader << ": " << needle;
        // Of the three H pages two have a value in row 229 (101 and 202); the third has its 303 in
        // row 230.
        EXPECT_EQ(text.count(QStringLiteral("229. sor")), 2) << reader;
        EXPECT_TRUE(text.contains(QStringLiteral("Adószám"))) << reader;
    }
}
