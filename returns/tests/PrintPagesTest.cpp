/*
 * Checks how a sheet of "code=value" lines becomes printable pages. The document keeps the sheet
 * as list 0, and BuildPrintPages adds a list for each page with content, choosing templates by
 * kind and by whether it is the main sheet or a correction. Most tests go through the helper
 * printed and search the page texts for distinctive values. Others call RenderTemplatePage with
 * small templates of their own to pin the rules for a single page. The last test builds a whole
 * return and records its progress.
 */
#include "returns/LocalTypes.h"
#include "returns/ReturnProgress.h"
#include "returns/SheetTemplates.h"

#include <gtest/gtest.h>

using namespace returns;
using platform::TStringList;

namespace
{

TStringList linesOf(std::initializer_list<const char*> lines)
{
    TStringList s;
    for (const char* l : lines) s.Add(QString::fromUtf8(l));
    return s;
}

// A print copy of one sheet with its pages built.
std::unique_ptr<TDokumentum> printed(int kind, std::initializer_list<const char*> lines, bool mainSheet,
                                     bool correction = false, bool emptyRows = false)
{
    // The sheet and the kind have to be in place before the pages are built, since both are read
    // then. Mind the order of the flags: BuildPrintPages takes emptyRows first, while this helper
    // takes it last.
    auto d = std::make_unique<TDokumentum>();
    d->Add(linesOf(lines));
    d->SetKind(static_cast<TReturnKind>(kind));
    d->BuildPrintPages(emptyRows, mainSheet, correction);
    return d;
}

QString pageText(const TDokumentum& d, int page)
{
    return d.Items(page)->Text();
}

// The pages whose text holds needle.
int pagesWith(const TDokumentum& d, const QString& needle)
{
    int n = 0;
    // The count starts at 1 because list 0 is the sheet itself, which holds the values whether or
    // not they are printed.
    for (int p = 1; p < d.Count(); ++p) n += pageText(d, p).contains(needle) ? 1 : 0;
    return n;
}

} // namespace

// The four digits after the page letter choose the instance, so the values of 0H0001, 0H0002 and
// 0H0003 land on pages 1, 2 and 3 although they come from one template.
TEST(PrintPages, RepeatedPageGetsOnePagePerInstance)
{
    auto d = printed(1, {"0A0001C023A=3", "0H0001C0229CA=101", "0H0002C0229CA=202", "0H0003C0230CA=303"}, false);
    ASSERT_EQ(d->Count(), 4) << "list 0 and three H pages";
    EXPECT_TRUE(pageText(*d, 1).contains(QStringLiteral("\t229. sor\t\t101\r\n")));
    EXPECT_TRUE(pageText(*d, 2).contains(QStringLiteral("\t229. sor\t\t202\r\n")));
    EXPECT_TRUE(pageText(*d, 3).contains(QStringLiteral("\t230. sor\t\t303\r\n")));
    EXPECT_FALSE(pageText(*d, 3).contains(QStringLiteral("229. sor\t"))) << "only rows with a value";
    for (int p = 1; p < 4; ++p) EXPECT_FALSE(pageText(*d, p).contains(QStringLiteral("0H000"))) << "no code left";
}

TEST(PrintPages, EmptyPagesAndEmptyRows)
{
    auto none = printed(1, {"0A0001C023A=1"}, false);
    EXPECT_EQ(none->Count(), 1) << "a page without values is not printed";
    auto all = printed(1, {"0A0001C023A=1"}, false, false, true);
    // Pages 00 and 03 to 11 of the person sheet (01 and 02 have no template).
    EXPECT_EQ(all->Count(), 1 + 10);
    // An empty row keeps its tabs, so the columns of the page stay in place.
    EXPECT_TRUE(pageText(*all, 2).contains(QStringLiteral("\t61. sor\t\t\t\t\r\n")));
    // Lists beyond list 0 are replaced, not kept.
    TDokumentum d;
    d.Add(linesOf({"0B0001C0061DA=5"}));
    d.Add(linesOf({"old page"}));
    d.SetKind(1);
    d.BuildPrintPages(false, false, false);
    // The sheet and one new page remain, so building again does not pile up pages.
    ASSERT_EQ(d.Count(), 2);
    EXPECT_FALSE(pageText(d, 1).contains(QStringLiteral("old page")));
}

// Row 62.a) is a sub-row and its value alone does not print it. It appears once C0062CA gives the
// row above it a value.
TEST(PrintPages, SubRowOnlyUnderARowWithAValue)
{
    auto without = printed(1, {"0B0001C0061DA=1", "0B0001C0062AA=5"}, false);
    ASSERT_EQ(without->Count(), 2);
    EXPECT_FALSE(pageText(*without, 1).contains(QStringLiteral("62.a)")));
    auto with = printed(1, {"0B0001C0061DA=1", "0B0001C0062AA=5", "0B0001C0062CA=7"}, false);
    EXPECT_TRUE(pageText(*with, 1).contains(QStringLiteral("<@>\t62.a)")));
    EXPECT_TRUE(pageText(*with, 1).contains(QStringLiteral("nyilatkozata alapján\t5\r\n")));
    // A sub-row alone never makes a page.
    EXPECT_EQ(printed(1, {"0B0001C0062AA=5"}, false)->Count(), 1);
}

// The first template column is not printed, and the second marks a heading with <*> or a sub-row
// with <@>. Codes are replaced only in the cells after the label, so one inside a heading or label
// stays as text. A code without a value becomes an empty cell, and other cell text is kept. Letter
// case in a code does not matter: 0b0001c0002aa finds its value. A line without tabs is left out,
// as is a row without cells.
TEST(PrintPages, CellsAreReplacedInTheirOwnSpan)
{
    const TStringList tmpl = linesOf({
        "1\t<*>\tHeading 0B0001C0001AA\ta\tb",
        "1\t\tRow with 0B0001C0001AA in its label\t0B0001C0001AA\tnot a code\t0B0001C0009AA",
        "2\t\tSecond row\t0b0001c0002aa",
        "3\t<@>\tSub-row\t0B0001C0003AA",
        "no tab here 0B0001C0001AA",
        "4\t\tRow without cells",
    });
    // Instance 0001 has a value for the first row only. Instance 0002 has values for the second
    // row and its sub-row, so each instance prints different rows of the same template.
    const TStringList sheet = linesOf({"0B0001C0001AA=11", "0B0002C0002AA=22", "0B0002C0003AA=33"});
    TStringList page;
    ASSERT_TRUE(RenderTemplatePage(tmpl, sheet, 1, 0, false, false, page));
    EXPECT_EQ(page.Text(), QStringLiteral("<*>\tHeading 0B0001C0001AA\ta\tb\r\n"
                                          "\tRow with 0B0001C0001AA in its label\t11\tnot a code\t\r\n"));
    // Instance 1 shifts every code to page 0002.
    ASSERT_TRUE(RenderTemplatePage(tmpl, sheet, 1, 1, false, false, page));
    EXPECT_EQ(page.Text(), QStringLiteral("<*>\tHeading 0B0001C0001AA\ta\tb\r\n"
                                          "\tSecond row\t22\r\n"
                                          "<@>\tSub-row\t33\r\n"));
    // Headings alone are no content.
    EXPECT_FALSE(RenderTemplatePage(linesOf({"\t<*>\tOnly\ta"}), sheet, 1, 0, false, false, page));
    EXPECT_EQ(page.Count(), 1);
    // Blank values are no content either.
    EXPECT_FALSE(RenderTemplatePage(tmpl, linesOf({"0B0001C0001AA=  "}), 1, 0, false, false, page));
}

// A correction empties certain cells by kind: the 0B0001D cell for kind 1 and the 0C0001C cell for
// kinds 5, 6 and 7, while kind 2 keeps all three. The tabs stay, so the other values do not change
// column.
TEST(PrintPages, CorrectionBlanking)
{
    const TStringList tmpl = linesOf({"1\t\tx\t0B0001D0001AA\t0C0001C0001AA\t0D0001C0001AA"});
    const TStringList sheet = linesOf({"0B0001D0001AA=1", "0C0001C0001AA=2", "0D0001C0001AA=3"});
    const struct
    {
        int kind;
        bool correction;
        const char* line;
    } cases[] = {
        {1, false, "\tx\t1\t2\t3\r\n"}, {1, true, "\tx\t\t2\t3\r\n"}, {2, true, "\tx\t1\t2\t3\r\n"},
        {5, true, "\tx\t1\t\t3\r\n"},   {6, true, "\tx\t1\t\t3\r\n"}, {7, true, "\tx\t1\t\t3\r\n"},
    };
    for (const auto& c : cases) {
        TStringList page;
        RenderTemplatePage(tmpl, sheet, c.kind, 0, false, c.correction, page);
        EXPECT_EQ(page.Text(), QString::fromLatin1(c.line)) << c.kind << " " << c.correction;
    }

    // Kind 6: the correction blanks page 02_1 and never prints page 13.
    const std::initializer_list<const char*> main = {"0C0001C0021AA=555", "0G0001C0450AA=777",
                                                     "0F0001C0411CA=888"};
    // Each field has its own value, so a search shows which page was printed: 555 only in the
    // ordinary return, 888 only in the correction and 777 in neither.
    auto ordinary = printed(6, main, true, false);
    auto correction = printed(6, main, true, true);
    EXPECT_EQ(pagesWith(*ordinary, QStringLiteral("555")), 1);
    EXPECT_EQ(pagesWith(*correction, QStringLiteral("555")), 0);
    EXPECT_EQ(pagesWith(*correction, QStringLiteral("888")), 1) << "page 12 of the correction";
    EXPECT_EQ(pagesWith(*ordinary, QStringLiteral("888")), 0);
    EXPECT_EQ(pagesWith(*ordinary, QStringLiteral("777")) + pagesWith(*correction, QStringLiteral("777")), 0);
    // Page 02_1 with empty rows in the correction: its values print empty.
    auto empty = printed(6, main, true, true, true);
    EXPECT_EQ(pagesWith(*empty, QStringLiteral("555")), 0);
}

// The number of instances comes from a header field that differs by kind. Zero prints none, while
// a missing, unreadable or negative count is taken as 1. Blanks around the number are ignored.
TEST(PrintPages, PageInstanceCounts)
{
    const struct
    {
        int kind;
        const char* countField;
        const char* firstInstance; // a field of the counted page, instance 0001
    } kinds[] = {
        {1, "0A0001C017A", "0B0001C0061DA"},
        {5, "0A0001C020A", "0B0001C0081DA"},
        {6, "0A0001D005A", "0B0001C0061DA"},
        {7, "0A0001C020A", "0B0001C0381DA"},
    };
    const struct
    {
        const char* count; // nullptr: no count field
        int pages;
    } counts[] = {{"2", 2}, {"0", 0}, {"1", 1}, {"x", 1}, {"-3", 1}, {nullptr, 1}, {" 2 ", 2}};
    for (const auto& k : kinds)
        for (const auto& c : counts) {
            SCOPED_TRACE(std::to_string(k.kind) + " count " + (c.count ? c.count : "none"));
            const QString first = QString::fromLatin1(k.firstInstance);
            // Both instances get a value each time, so a value that is not printed is missing
            // because of the count and not because its page was empty.
            TStringList s;
            s.Add(first + QStringLiteral("=4441"));
            s.Add(ShiftPageInstance(first, 1) + QStringLiteral("=4442"));
            // Header fields 001 to 011 alone would make the header page one
            // of header fields only, which the clean-up drops.
            s.Add(QStringLiteral("0A0001C099A=1"));
            if (c.count) s.Add(QString::fromLatin1(k.countField) + QLatin1Char('=') + QString::fromLatin1(c.count));
            TDokumentum d;
            d.Add(s);
            d.SetKind(static_cast<TReturnKind>(k.kind));
            d.BuildPrintPages(false, false, false);
            EXPECT_EQ(pagesWith(d, QStringLiteral("\t4441\r\n")), c.pages >= 1 ? 1 : 0);
            EXPECT_EQ(pagesWith(d, QStringLiteral("\t4442\r\n")), c.pages >= 2 ? 1 : 0);
        }
    // No more than four digits of instances are read.
    TDokumentum big;
    // The only value sits in instance 9999, the highest that four digits can name. The 9998
    // instances before it are empty and leave no page, so the document ends with the sheet and one
    // page.
    big.Add(linesOf({"0A0001C017A=123456", "0A0001C099A=1", "0B9999C0061DA=9"}));
    big.SetKind(1);
    big.BuildPrintPages(false, false, false);
    ASSERT_EQ(big.Count(), 2);
    EXPECT_TRUE(pageText(big, 1).contains(QStringLiteral("\t9\r\n")));
}

// The main sheet prints different pages in an ordinary return and in a correction: 5 appears only
// in the first and 6 only in the second. The header value 12345678 is printed in the correction as
// well.
TEST(PrintPages, MainSheetSequences)
{
    const std::initializer_list<const char*> sheet = {"0A0001C002A=12345678", "0A0001C030A=x",
                                                      "0B0001D0016CA=5", "0D0001C0301CA=6"};
    auto ordinary = printed(1, sheet, true, false);
    auto correction = printed(1, sheet, true, true);
    EXPECT_EQ(pagesWith(*ordinary, QStringLiteral("\t5\r\n")), 1);
    // The second tab in the searched text belongs to an empty cell after the value.
    EXPECT_EQ(pagesWith(*ordinary, QStringLiteral("\t6\t\r\n")), 0) << "page 12 belongs to the correction";
    EXPECT_EQ(pagesWith(*correction, QStringLiteral("\t5\r\n")), 0);
    EXPECT_EQ(pagesWith(*correction, QStringLiteral("\t6\t\r\n")), 1);
    EXPECT_EQ(pagesWith(*correction, QStringLiteral("12345678")), 1);
    // Kinds without templates get no pages.
    EXPECT_EQ(printed(3, sheet, true)->Count(), 1);
    EXPECT_EQ(printed(0, sheet, false)->Count(), 1);
}

namespace
{

// Stands in for the progress display and records what it is told. The texts and the maximum are
// joined into one string, so a single comparison checks all three and also the number of Show
// calls.
class TRecordingProgress : public TReturnProgress
{
public:
    void Show(const QString& message, const QString& caption, int max) override
    {
        shown << message + QLatin1Char('|') + caption + QLatin1Char('|') + QString::number(max);
    }
    void Step(int by) override { steps += by; }
    void Close() override { ++closed; }
    QStringList shown;
    int steps = 0;
    int closed = 0;
};

} // namespace

TEST(PrintPages, WholeReturnBuildsMarkedPersonsInACorrection)
{
    TDokumentumok docs;
    docs.SetKind(1);
    // Any serial other than -1 would do here, as the test needs a correction.
    docs.SetCorrectionSerial(2);
    docs.Main()->Add(linesOf({"0D0001C0301CA=6"}));
    for (bool marked : {true, false, true}) {
        TDokumentum p;
        p.Add(linesOf({"0B0001C0061DA=1"}));
        p.SetMarked(marked);
        docs.Add(p);
    }
    TRecordingProgress progress;
    // The pointer is kept outside the return, so it is set back to null before the local recorder
    // goes away.
    SetReturnProgress(&progress);
    docs.BuildPrintPages(false);
    SetReturnProgress(nullptr);
    // The message counts the two marked persons, but the maximum is all three. The steps add up to
    // that maximum, so the display reaches its end even when a person is passed over.
    EXPECT_EQ(progress.shown, QStringList({QStringLiteral("2 személy adatainak gyűjtése...|Folyamat|3")}));
    EXPECT_EQ(progress.steps, 3);
    EXPECT_EQ(progress.closed, 1);
    EXPECT_EQ(docs.Main()->Count(), 2);
    // The kind was set on the return only, yet the main sheet has it too, which it needs to find
    // its templates.
    EXPECT_EQ(docs.Main()->Kind(), 1);
    // Two lists are the person's sheet and one page.
    EXPECT_EQ(docs.Items(0)->Count(), 2);
    EXPECT_EQ(docs.Items(1)->Count(), 1) << "an unmarked person keeps its lists";
    EXPECT_EQ(docs.Items(2)->Count(), 2);

    docs.SetCorrectionSerial(-1);
    // In an ordinary return the mark does not matter, so the unmarked person gets a page as well.
    // This run has no progress object and must work without one. The main sheet loses the page
    // built before, since its only value belongs to a page of the correction.
    docs.BuildPrintPages(false);
    EXPECT_EQ(docs.Items(1)->Count(), 2);
    EXPECT_EQ(docs.Main()->Count(), 1) << "page 12 is not part of an ordinary return";
}
