// The main-sheet editors and the row components listing: listing lines
// against golden ones with a fixed footer, and the 0608A and 06082A dialogs
// offscreen over small returns.
#include "library/CommonMessages.h"
#include "library/MessageUnit.h"
#include "platform/FormatSettings.h"
#include "output/MaskEdit.h"
#include "output/SpreadSheet.h"
#include "output/preview/ModalRunner.h"
#include "returns_ui/Embervalasztas.h"
#include "returns_ui/M06082ADialog.h"
#include "returns_ui/M0608ADialog.h"
#include "returns_ui/editors/ComponentsListing.h"
#include "returns_ui/editors/M0708ADialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include "returns_ui/tests/EditorTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace returns_ui;

namespace
{

// Describes a listing of page 02 for kind 1. An empty chosen lists the rows of the template,
// otherwise just the row with that code. The product and date lines are fixed so that the footer
// can be compared word for word.
TComponentsListing listing0608(const QString& chosen)
{
    TComponentsListing l;
    l.Kind = 1;
    l.Templates = {QStringLiteral("LC_0608A_02")};
    l.Rules = QStringLiteral("LC_0608Sum");
    l.CodePrefixes = {QStringLiteral("0C")};
    l.Chosen = chosen;
    l.ProductLine = QStringLiteral("P");
    l.DateLine = QStringLiteral("Készült: 2007. 03. 15. 14:05:09");
    return l;
}

// The four lines that close a listing's first page. They come after everything else on the page,
// the page number last, so the tests append them to the expected content.
const QStringList Footer1 = {QStringLiteral("setfont=Times New Roman;10;normal"), QStringLiteral("text=40;2850;left;P"),
                             QStringLiteral("text=40;2890;left;Készült: 2007. 03. 15. 14:05:09"),
                             QStringLiteral("text=2060;2890;right;1. oldal")};

} // namespace

// The lines of a page share one block of text: each must still behave as a
// string of its own, whatever is done to the others or to the page.
TEST(ComponentsListing, PersonOnTwoPageCopiesAndStripesInLinesOfTheirOwn)
{
    returns::TDokumentumok docs;
    // A name longer than the room a page starts with, trimmed.
    const QString name = QStringLiteral("Kiss Éva ") + QString(9000, QLatin1Char('x'));
    addPerson(docs, QLatin1Char(' ') + name + QLatin1Char(' '), QStringLiteral("8111111111"),
              {QStringLiteral("0C0001D0102AA=1000"), QStringLiteral("0C0002D0102AA=-250")});
    // Neither value gives a line: the first is 0 and the second belongs to a field that row 31
    // does not take. The person is left out, and the stripes run on without a gap.
    addPerson(docs, QStringLiteral("Nagy Ödön"), QStringLiteral("8222222222"),
              {QStringLiteral("0C0001D0102AA=0"), QStringLiteral("0C0001D0103AA=7")});
    addPerson(docs, QStringLiteral("Tóth Ágnes"), QStringLiteral("8333333333"), {QStringLiteral("0C0003D0102AA=30")});
    TComponentsListing l = listing0608(QStringLiteral("0C0001C0031AA"));
    // Shades every second value line, counted by lines and not by persons: -250 is shaded although
    // it belongs to the same person as 1 000, and 30 is not.
    l.Highlight = true;
    std::vector<QStringList> pages = BuildComponentsListing(l, docs);
    ASSERT_EQ(pages.size(), 1u);
    // The identifier and the name stand only on a person's first line. Values start at 90 and go
    // down by 40: 90, 130, 170, then the rule at 212 and at 220 the total, 1000 - 250 + 30 = 780.
    // The first bold font line belongs to the page and the second to the row's heading.
    const QStringList expected = QStringList{
        QStringLiteral("setfont=Times New Roman;12;bold"),
        QStringLiteral("setfont=Times New Roman;12;bold"),
        QStringLiteral("mtext=40;40;2020;left;31. sor"),
        QStringLiteral("line=40;82;2060;82;1"),
        QStringLiteral("setfont=Times New Roman;12;normal"),
        QStringLiteral("mtext=40;90;300;left;8111111111"),
        QStringLiteral("mtext=360;90;800;left;") + name,
        QStringLiteral("text=1300;90;right;1 000 Ft"),
        QStringLiteral("BrushColor=$00F0F0F0"),
        QStringLiteral("PenColor=$00F0F0F0"),
        QStringLiteral("shape=40;130;2020;40;Rectangle"),
        QStringLiteral("PenColor=clBlack"),
        QStringLiteral("text=1300;130;right;-250 Ft"),
        QStringLiteral("BrushColor=clWhite"),
        QStringLiteral("mtext=40;170;300;left;8333333333"),
        QStringLiteral("mtext=360;170;800;left;Tóth Ágnes"),
        QStringLiteral("text=1300;170;right;30 Ft"),
        QStringLiteral("line=40;212;2060;212;1"),
        QStringLiteral("text=1300;220;right;780 Ft"),
    } + Footer1;
    // A reference, so that the changes below are made in the listing's own page and not in a copy
    // of it.
    QStringList& page = pages[0];
    // Must hold before going on, since the changes below pick lines by their index in expected.
    // The message is cut at 2000 characters because of the long name.
    ASSERT_EQ(page, expected) << page.join(QLatin1Char('\n')).left(2000).toStdString();
    // Each line ends in a zero, as callers of utf16() expect.
    for (const QString& line : page)
        EXPECT_EQ(line.utf16()[line.size()], 0) << line.left(100).toStdString();
    // Lines changed in place: their neighbours keep their text.
    struct TChange
    {
        int line;
        std::function<void(QString&)> change;
        QString result;
    };
    // The changes grow a string, overwrite a character, cut the end, put text in front and clear.
    // chop(6) takes the blank and the five letters of Ágnes; s[5] is the 1 of 1300, which becomes
    // 7300.
    const std::vector<TChange> changes = {
        {5, [](QString& s) { s += QStringLiteral("99"); }, QStringLiteral("mtext=40;90;300;left;811111111199")},
        {7, [](QString& s) { s[5] = QLatin1Char('7'); }, QStringLiteral("text=7300;90;right;1 000 Ft")},
        {15, [](QString& s) { s.chop(6); }, QStringLiteral("mtext=360;170;800;left;Tóth")},
        {16, [](QString& s) { s.prepend(QLatin1Char('#')); }, QStringLiteral("#text=1300;170;right;30 Ft")},
        {12, [](QString& s) { s.clear(); }, QString()},
    };
    // Gathers the results so far. The whole page is compared after each change, so text spilling
    // into a neighbour or undoing an earlier change fails in the turn that caused it.
    QStringList now = expected;
    for (const TChange& c : changes) {
        SCOPED_TRACE(c.line);
        c.change(page[c.line]);
        now[c.line] = c.result;
        EXPECT_EQ(page, now);
    }
    // Lines kept from a page that is gone.
    const QString kept = page[18], keptName = page[6];
    // Frees the page while the two strings taken from it live on. The reference page is dangling
    // from here and must not be used again.
    pages.clear();
    EXPECT_EQ(kept, QStringLiteral("text=1300;220;right;780 Ft"));
    EXPECT_EQ(keptName, QStringLiteral("mtext=360;90;800;left;") + name);
}

// A listing without values still gives one page, with the page's font line and the footer but no
// heading for the row.
TEST(ComponentsListing, RowsWithoutContentLeaveOnlyTheFooter)
{
    returns::TDokumentumok docs;
    addPerson(docs, QStringLiteral("Kiss Éva"), QStringLiteral("8111111111"), {QStringLiteral("0C0001D0102AA=1000")});
    // Row 33 adds other A rows only; row 36 has no person value.
    for (const char* row : {"0C0001C0033AA", "0C0001C0036AA"}) {
        SCOPED_TRACE(row);
        const std::vector<QStringList> pages = BuildComponentsListing(listing0608(QString::fromLatin1(row)), docs);
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(pages[0], QStringList{QStringLiteral("setfont=Times New Roman;12;bold")} + Footer1);
    }
}

TEST(ComponentsListing, SecretCodesAndPageBreaks)
{
    returns::TDokumentumok docs;
    // Each person has one value for row 31 and one for row 34. The identifier is an 8 followed by
    // the index padded to nine digits, such as 8000000007.
    for (int i = 0; i < 70; ++i)
        addPerson(docs, QStringLiteral("Dolgozó %1").arg(i), QStringLiteral("8%1").arg(i, 9, 10, QLatin1Char('0')),
                  {QStringLiteral("0C0001D0102AA=%1").arg(1000 + i), QStringLiteral("0E0001C0144CA=%1").arg(10 + i)});
    TComponentsListing l = listing0608(QString());
    l.ShowCodes = true;
    l.Highlight = true;
    const std::vector<QStringList> pages = BuildComponentsListing(l, docs);
    // Two rows of 70 values each: 140 lines of 4 mm on pages of about 68.
    ASSERT_GE(pages.size(), 3u);
    EXPECT_TRUE(pages[0].contains(QStringLiteral("text=40;40;left;0C0001C0031AA")));
    EXPECT_TRUE(pages[0].contains(QStringLiteral("mtext=400;40;1560;left;31. sor")));
    for (size_t p = 0; p < pages.size(); ++p) {
        // p counts from 0 and the pages from 1. The footer has to stay the last thing on a full
        // page too.
        EXPECT_EQ(pages[p].back(), QStringLiteral("text=2060;2890;right;%1. oldal").arg(p + 1));
        // Nothing is written into the footer's band.
        for (const QString& line : pages[p])
            if (line.startsWith(QLatin1String("text=1300;"))) {
                // The second field of a text line is its vertical position: text=1300;90;right
                // gives 90. The footer's first text stands at 2850.
                EXPECT_LE(line.section(QLatin1Char(';'), 1, 1).toInt(), 2790);
            }
    }
    // The stripe count starts again on every page, reset before the line that
    // broke the page is counted: that line is the page's first and is shaded,
    // the one after it is not.
    const QStringList& second = pages[1];
    // The break falls among the values of a row, so the new page starts with the normal font and
    // does not repeat the heading.
    EXPECT_EQ(second.at(0), QStringLiteral("setfont=Times New Roman;12;normal"));
    EXPECT_EQ(second.at(1), QStringLiteral("BrushColor=$00F0F0F0"));
    EXPECT_TRUE(second.contains(QStringLiteral("shape=40;40;2020;40;Rectangle")));
    EXPECT_FALSE(second.contains(QStringLiteral("shape=40;80;2020;40;Rectangle")));
}

TEST(ComponentsListing, The06082RowsOfBothPagesWithoutStripes)
{
    returns::TDokumentumok docs;
    // Two fields of row 43 in different page copies: each gets a line of its own, 300 and -50,
    // under the name without its trailing blank. The total is 250.
    addPerson(docs, QStringLiteral("Kiss Éva "), QStringLiteral("8111111111"),
              {QStringLiteral("0D0001C0148AA=300"), QStringLiteral("0D0002C0149AA=-50")});
    // Added second but listed first, because the rows follow the templates and not the order of
    // the persons.
    addPerson(docs, QStringLiteral("Nagy Ádám"), QStringLiteral("8222222222"), {QStringLiteral("0C0001D0124BA=1000")});
    TComponentsListing l;
    l.Kind = 5;
    l.Templates = {QStringLiteral("LC_06082A_02_1"), QStringLiteral("LC_06082A_02_2")};
    l.Rules = QStringLiteral("LC_06082Sum");
    l.CodePrefixes = {QStringLiteral("0D"), QStringLiteral("0E")};
    l.ProductLine = QStringLiteral("P");
    l.DateLine = QStringLiteral("Készült: 2007. 03. 15. 14:05:09");
    const std::vector<QStringList> pages = BuildComponentsListing(l, docs);
    ASSERT_EQ(pages.size(), 1u);
    // Row 42 has no value and row 44 sums other rows: neither leaves a trace.
    const QStringList expected = QStringList{
        QStringLiteral("setfont=Times New Roman;12;bold"),
        QStringLiteral("setfont=Times New Roman;12;bold"),
        QStringLiteral("mtext=40;40;2020;left;41. sor"),
        QStringLiteral("line=40;82;2060;82;1"),
        QStringLiteral("setfont=Times New Roman;12;normal"),
        QStringLiteral("mtext=40;90;300;left;8222222222"),
        QStringLiteral("mtext=360;90;800;left;Nagy Ádám"),
        QStringLiteral("text=1300;90;right;1 000 Ft"),
        QStringLiteral("line=40;132;2060;132;1"),
        QStringLiteral("text=1300;140;right;1 000 Ft"),
        QStringLiteral("setfont=Times New Roman;12;bold"),
        QStringLiteral("mtext=40;220;2020;left;43. sor"),
        QStringLiteral("line=40;262;2060;262;1"),
        QStringLiteral("setfont=Times New Roman;12;normal"),
        QStringLiteral("mtext=40;270;300;left;8111111111"),
        QStringLiteral("mtext=360;270;800;left;Kiss Éva"),
        QStringLiteral("text=1300;270;right;300 Ft"),
        QStringLiteral("text=1300;310;right;-50 Ft"),
        QStringLiteral("line=40;352;2060;352;1"),
        QStringLiteral("text=1300;360;right;250 Ft"),
    } + Footer1;
    EXPECT_EQ(pages[0], expected) << pages[0].join(QLatin1Char('\n')).toStdString();
}

namespace
{

// The counterpart of listing0608 for kind 7. With these margins the headings are 1940 wide where
// the other kinds here have 2020. FundRows brings in the rows whose person fields hold a fund code
// beside the amount.
TComponentsListing listing0708(const QStringList& templates, const QString& chosen)
{
    TComponentsListing l;
    l.Kind = 7;
    l.Templates = templates;
    l.Rules = QStringLiteral("LC_0708Sum");
    l.CodePrefixes = {QStringLiteral("0D"), QStringLiteral("0E"), QStringLiteral("0F"), QStringLiteral("0G")};
    l.Chosen = chosen;
    l.LabelMargin = 160;
    l.CodeLabelWidth = 1580;
    l.FundRows = true;
    l.ProductLine = QStringLiteral("P");
    l.DateLine = QStringLiteral("Készült: 2007. 03. 15. 14:05:09");
    return l;
}

} // namespace

// Rows of plain fields write a line for each value; fund rows first add up a person's amounts. The
// first person gets 1000 + 500 = 1 500, the second's -200 leaves no line, and the total is 1500 -
// 200 = 1 300.
TEST(ComponentsListing, The0708FundRowsOneLineAPerson)
{
    returns::TDokumentumok docs;
    // Fund 261's membership fee from two slots: one line with the sum.
    addPerson(docs, QStringLiteral("Kiss Éva"), QStringLiteral("8111111111"),
              {QStringLiteral("0F0001C0510BA=261"), QStringLiteral("0F0001C0510CA=1000"),
               QStringLiteral("0H0003C0575BA=261"), QStringLiteral("0H0003C0575CA=500")});
    // A negative sum is not listed but counts in the total; fund 262's
    // employer supplement is row 172.
    addPerson(docs, QStringLiteral("Nagy Ádám"), QStringLiteral("8222222222"),
              {QStringLiteral("0M0001C0684BA=261"), QStringLiteral("0M0001C0684CA=-200"),
               QStringLiteral("0F0002C0511BA=262"), QStringLiteral("0F0002C0511CA=300")});
    bool any = false;
    const std::vector<QStringList> pages =
        BuildComponentsListing(listing0708({QStringLiteral("LC_0708A_02_3")}, QString()), docs, &any);
    EXPECT_TRUE(any);
    ASSERT_EQ(pages.size(), 1u);
    const QStringList expected = QStringList{
        QStringLiteral("setfont=Times New Roman;12;bold"),
        QStringLiteral("setfont=Times New Roman;12;bold"),
        QStringLiteral("mtext=40;40;1940;left;168. sor"),
        QStringLiteral("line=40;82;2060;82;1"),
        QStringLiteral("setfont=Times New Roman;12;normal"),
        QStringLiteral("mtext=40;90;300;left;8111111111"),
        QStringLiteral("mtext=360;90;800;left;Kiss Éva"),
        QStringLiteral("text=1300;90;right;1 500 Ft"),
        QStringLiteral("line=40;132;2060;132;1"),
        QStringLiteral("text=1300;140;right;1 300 Ft"),
        QStringLiteral("setfont=Times New Roman;12;bold"),
        QStringLiteral("mtext=40;220;1940;left;172. sor"),
        QStringLiteral("line=40;262;2060;262;1"),
        QStringLiteral("setfont=Times New Roman;12;normal"),
        QStringLiteral("mtext=40;270;300;left;8222222222"),
        QStringLiteral("mtext=360;270;800;left;Nagy Ádám"),
        QStringLiteral("text=1300;270;right;300 Ft"),
        QStringLiteral("line=40;312;2060;312;1"),
        QStringLiteral("text=1300;320;right;300 Ft"),
    } + Footer1;
    EXPECT_EQ(pages[0], expected) << pages[0].join(QLatin1Char('\n')).toStdString();
}

// Fund 261's membership fee (row 168) from the fund-code and amount fields of
// one person: how codes and amounts are matched by slot and page copy.
TEST(ComponentsListing, The0708FundSlotsMatchedByCodeAndPageCopy)
{
    // The code is looked up by its label and must be found: an empty code would count as no choice
    // and bring in the template's other rows too.
    QString row168;
    for (const auto& [code, label] : ListingRows(7, {QStringLiteral("LC_0708A_02_3")}))
        if (label == QLatin1String("168. sor")) row168 = code;
    ASSERT_FALSE(row168.isEmpty());
    struct TCase
    {
        const char* name;
        QStringList lines;
        const char* listed; // the person's amount and the row's total; none when empty
    };
    // A code field such as 0F0001C0510BA goes with the amount field of the same slot and copy,
    // 0F0001C0510CA, wherever the two stand in the sheet. With two copies, 20 from copy 0002 and 3
    // from copy 0001 make 23. A code line given twice takes its amount twice, 8 + 8 = 16. Letter
    // case is ignored in the amount's name but not in the code's.
    const std::vector<TCase> cases = {
        {"two slots", {"0F0001C0510BA=261", "0F0001C0510CA=1000", "0H0003C0575BA=261", "0H0003C0575CA=500"}, "1 500 Ft"},
        {"amount field in small letters", {"0F0001C0510BA=261", "0f0001c0510ca=700"}, "700 Ft"},
        {"fund-code field in small letters", {"0f0001c0510ba=261", "0F0001C0510CA=700"}, ""},
        {"first amount of a slot and copy", {"0F0001C0510CA=700", "0F0001C0510BA=261", "0F0001C0510CA=50"}, "700 Ft"},
        {"amount of another page copy", {"0F0001C0510BA=261", "0F0002C0510CA=700"}, ""},
        {"each copy its own amount", {"0F0001C0510BA=261", "0F0002C0510BA=261", "0F0002C0510CA=20", "0F0001C0510CA=3"}, "23 Ft"},
        {"a code twice", {"0F0001C0510BA=261", "0F0001C0510BA=261", "0F0001C0510CA=8"}, "16 Ft"},
        {"another fund", {"0F0001C0510BA=262", "0F0001C0510CA=700"}, ""},
        {"another fee kind", {"0F0001C0511BA=261", "0F0001C0511CA=700"}, ""},
        {"amounts making 0", {"0F0001C0510BA=261", "0F0001C0510CA=5", "0H0001C0575BA=261", "0H0001C0575CA=-5"}, ""},
        {"no amount", {"0F0001C0510BA=261"}, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        returns::TDokumentumok docs;
        addPerson(docs, QStringLiteral("Kiss Éva"), QStringLiteral("8111111111"), c.lines);
        bool any = false;
        const std::vector<QStringList> pages =
            BuildComponentsListing(listing0708({QStringLiteral("LC_0708A_02_3")}, row168), docs, &any);
        ASSERT_EQ(pages.size(), 1u);
        const QString listed = QString::fromUtf8(c.listed);
        EXPECT_EQ(any, !listed.isEmpty());
        if (listed.isEmpty()) {
            EXPECT_EQ(pages[0], QStringList{QStringLiteral("setfont=Times New Roman;12;bold")} + Footer1);
            continue;
        }
        // The heading and the person as in the test above; then the sum
        // and the row's total.
        ASSERT_EQ(pages[0].size(), 10 + Footer1.size()) << pages[0].join(QLatin1Char('\n')).toStdString();
        // The ten lines before the footer have the indexes 0 to 9, and 7 to 9 are the amount, the
        // rule and the total. With one person the amount and the total are the same.
        EXPECT_EQ(pages[0].mid(7, 3), QStringList({QStringLiteral("text=1300;90;right;") + listed,
                                                   QStringLiteral("line=40;132;2060;132;1"),
                                                   QStringLiteral("text=1300;140;right;") + listed}));
    }
}

TEST(ComponentsListing, The0708RowOfOtherRowsListsNothing)
{
    returns::TDokumentumok docs;
    addPerson(docs, QStringLiteral("Kiss Éva"), QStringLiteral("8111111111"), {QStringLiteral("0C0001D0419BA=700")});
    struct TCase
    {
        const char* row;
        bool any;
    };
    // Row 115 sums other A rows only; row 112 takes a person field.
    for (const TCase& c : {TCase{"0D0001C0115CA", false}, TCase{"0D0001C0112CA", true}}) {
        SCOPED_TRACE(c.row);
        // Starts as the opposite of what is expected, so the listing has to set it in both cases,
        // to false as well as to true.
        bool any = !c.any;
        const std::vector<QStringList> pages = BuildComponentsListing(
            listing0708({QStringLiteral("LC_0708A_02_1")}, QString::fromLatin1(c.row)), docs, &any);
        EXPECT_EQ(any, c.any);
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(pages[0].contains(QStringLiteral("text=1300;90;right;700 Ft")), c.any);
        if (!c.any) {
            EXPECT_EQ(pages[0], QStringList{QStringLiteral("setfont=Times New Roman;12;bold")} + Footer1);
        }
    }
}

TEST(ComponentsListing, TermValuesInTheListingsOrder)
{
    returns::TDokumentumok docs;
    returns::TDokumentum a;
    // The small c in 0c0001D0101AA does not keep its 2 out. The 0 gives no value, and 0103 is not
    // among the fields asked for.
    a.Add(platform::TStringList(QStringList{QStringLiteral("0C0002D0102AA=1"), QStringLiteral("0c0001D0101AA=2"),
                                            QStringLiteral("0C0003D0101AA=3"), QStringLiteral("0C0004D0101AA=0"),
                                            QStringLiteral("0C0001D0103AA=9")}));
    a.Add(platform::TStringList(QStringList{QStringLiteral("0C0001D0101AA=4")}));
    docs.Add(a);
    returns::TDokumentum b;
    // Besides the -5 there is a line without an equals sign and one too short to name a field;
    // both must be passed over.
    b.Add(platform::TStringList(QStringList{QStringLiteral("0C0001D0102AA=-5"), QStringLiteral("x"),
                                            QStringLiteral("0C=6")}));
    docs.Add(b);
    // The rule's terms are split at the plus sign and lose the letter before the dot and the page
    // number, so 0C0001D0101AA becomes 0CD0101AA and matches the field on each copy of the page.
    const std::vector<QString> keys = ListingTermKeys(QStringLiteral("D.0C0001D0101AA+S.0C0001D0102AA"));
    ASSERT_EQ(keys, (std::vector<QString>{QStringLiteral("0CD0101AA"), QStringLiteral("0CD0102AA")}));
    const TTermValues values(docs, QStringList{keys[0], keys[1]});
    // By person, list, term, line: zeros and other fields left out.
    std::vector<std::tuple<int, int, bool>> seen;
    // Person 0's first list gives the values of the first key, 2 and 3, then that of the second,
    // 1, although 1 stands first in the list. The second list's 4 comes after them. The flag is
    // true for a person's first value alone.
    values.Walk(keys, [&](int person, int value, bool first) { seen.emplace_back(person, value, first); });
    const std::vector<std::tuple<int, int, bool>> expected = {
        {0, 2, true}, {0, 3, false}, {0, 1, false}, {0, 4, false}, {1, -5, true}};
    EXPECT_EQ(seen, expected);
    // A term named twice is taken twice.
    seen.clear();
    // The second pass over the same term does not raise the flag again: person 0 gives 1 with
    // true, then 1 with false.
    values.Walk({keys[1], keys[1]}, [&](int person, int value, bool first) { seen.emplace_back(person, value, first); });
    EXPECT_EQ(seen, (std::vector<std::tuple<int, int, bool>>{{0, 1, true}, {0, 1, false}, {1, -5, true}, {1, -5, false}}));
}

// The pattern has places for 15 digits, so the test also takes values with 16. These are below 2
// to the power 53, which keeps the conversion to double exact and the two results comparable.
TEST(ComponentsListing, AmountsInTheFixedHungarianFormat)
{
    EXPECT_EQ(ListingAmount(0), QStringLiteral("0 Ft"));
    EXPECT_EQ(ListingAmount(1234567), QStringLiteral("1 234 567 Ft"));
    EXPECT_EQ(ListingAmount(-1000), QStringLiteral("-1 000 Ft"));
    // The same as the format pattern gives, at every grouping edge.
    for (const qint64 v : {qint64(1), qint64(-1), qint64(9), qint64(99), qint64(999), qint64(-999), qint64(1000),
                           qint64(99999), qint64(100000), qint64(-100000), qint64(999999), qint64(2147483647),
                           qint64(-2147483648), qint64(999999999999999), qint64(-999999999999999),
                           qint64(1000000000000000), qint64(-1000000000000000), qint64(1234567890123456)})
        EXPECT_EQ(ListingAmount(v), platform::FormatFloat(QStringLiteral("###,###,###,###,##0 Ft"), double(v),
                                                          platform::HungarianFormatSettings()))
            << v;
}

namespace
{

// A return with one main sheet and one person. The tests open it with serial 1 for a self-revision
// and with -1 for an ordinary return. The dialogs write into the document they are given, so the
// caller must keep it alive longer than the dialog.
std::unique_ptr<returns::TDokumentumok> return0608(int correctionSerial, const QStringList& mainLines)
{
    auto docs = std::make_unique<returns::TDokumentumok>();
    docs->SetCorrectionSerial(correctionSerial);
    docs->SetCompanyName(QStringLiteral("Kovács és Társa Kft."));
    docs->Main()->Add(platform::TStringList(mainLines));
    addPerson(*docs, QStringLiteral("Kiss Éva"), QStringLiteral("8111111111"),
              {QStringLiteral("0A0001C004A=Kovács és Társa Kft."), QStringLiteral("0C0001D0102AA=1000")});
    return docs;
}

} // namespace

TEST(MainSheetEditor0608, HeaderNormalisedOnOpenAndRestoredOnLeave)
{
    TSinkScope s;
    struct TCase
    {
        // The text of field 0A0001C030A. Blanks around the H and its case do not matter, and
        // another letter leaves the box unticked.
        const char* mark;
        bool ticked;
    };
    for (const TCase& c : {TCase{"H", true}, TCase{"h", true}, TCase{" H ", true}, TCase{"X", false}}) {
        SCOPED_TRACE(c.mark);
        auto docs = return0608(1, {QStringLiteral("0A0001C007A=Kovács és Társa Kft.  "),
                                   QStringLiteral("0A0001C028A=20060301"), QStringLiteral("0A0001C029A=20060331"),
                                   QStringLiteral("0A0001C030A=") + QString::fromLatin1(c.mark)});
        TM0608_A_Dlg dlg(nullptr, *docs, QStringLiteral("0608A_03_x.pdf"));
        EXPECT_EQ(dlg.EditCheck_Helyesbites->isChecked(), c.ticked);
        EXPECT_EQ(dlg.EditCombo_BevallasTipus->currentIndex(), 0);
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("  [  0608A - Kovács és Társa Kft.  ]  -  Önrevízió"));
        // The opening store: trimmed name, period copied to the person.
        const platform::TStringList& person = *docs->Items(0)->Items(0);
        EXPECT_EQ(docs->Main()->Items(0)->Values(QStringLiteral("0A0001C007A")), QStringLiteral("Kovács és Társa Kft."));
        // The period has other codes on the person: field 028 of the main sheet arrives as 013.
        EXPECT_EQ(person.Values(QStringLiteral("0A0001C013A")), QStringLiteral("20060301"));
        EXPECT_EQ(docs->Items(0)->PeriodTo(), platform::EncodeDate(2006, 3, 31));
        EXPECT_EQ(docs->Main()->Items(0)->IndexOfName(QStringLiteral("0A0001C031A")), -1);
        dlg.Edit_Cegnev->setText(QStringLiteral("Próba Kft"));
        // No store is run here: after this refresh the typed name is already in the person's sheet
        // and in the document, which is why leaving has to put the old one back.
        dlg.Engine().RefreshComputedCells(false);
        EXPECT_EQ(person.Values(QStringLiteral("0A0001C004A")), QStringLiteral("Próba Kft"));
        EXPECT_EQ(docs->CompanyName(), QStringLiteral("Próba Kft"));
        s.sink.AddNextAnswer(library::IDYES);
        dlg.AC_ExitExecute();
        // 2 is the result of leaving, 1 that of storing, and 0 means that the dialog is still
        // open.
        EXPECT_EQ(dlg.result(), 2);
        EXPECT_EQ(person.Values(QStringLiteral("0A0001C004A")), QStringLiteral("Kovács és Társa Kft."));
        // The state put back is the one after the opening store: the name returns without the two
        // trailing blanks it was given with.
        EXPECT_EQ(docs->Main()->Items(0)->Values(QStringLiteral("0A0001C007A")), QStringLiteral("Kovács és Társa Kft."));
        EXPECT_EQ(docs->CompanyName(), QStringLiteral("Kovács és Társa Kft."));
    }
}

TEST(MainSheetEditor0608, TabsPageTwelveZerosAndSurcharge)
{
    TSinkScope s;
    struct TCase
    {
        const char* name;
        QStringList lines;
        // Whether storing brings up a question. An answer is queued only then, so that none is
        // left over for the next case, which uses the same sink.
        bool asked;
        int answer;
        int result;
    };
    // The question comes when page 12 has data and the surcharge field 0D0001D0323BA is missing.
    // No stores without it and gives 1; Yes keeps the dialog open and gives 0.
    const TCase cases[] = {
        {"no data", {}, false, 0, 1},
        {"kept zero counts as data, answer No stores", {QStringLiteral("0D0001C0301CA=0")}, true, library::IDNO, 1},
        {"data, answer Yes stays", {QStringLiteral("0D0001C0301CA=5")}, true, library::IDYES, 0},
        {"surcharge given", {QStringLiteral("0D0001C0301CA=5"), QStringLiteral("0D0001D0323BA=2")}, false, 0, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto docs = return0608(1, c.lines);
        TM0608_A_Dlg dlg(nullptr, *docs, QString());
        // On a self-revision page 01 is hidden and page 03 shown, and the full recalculation is
        // disabled. The recalculation test below shows the pages the other way round for an
        // ordinary return.
        EXPECT_FALSE(dlg.MPages->isTabVisible(1));
        EXPECT_TRUE(dlg.MPages->isTabVisible(3));
        EXPECT_FALSE(dlg.TeljesUjraszamolasAction->isEnabled());
        output::TSpreadSheet* twelve = dlg.Sheet(12);
        // findCode gives the column as x and the row as y. The row is checked before the cell is
        // read, because a code that was not found has no valid one.
        const QPoint kept = findCode(*twelve, QStringLiteral("0D0001C0301CA"));
        ASSERT_GE(kept.y(), 0);
        // The flag tells a field that is stored, even with 0, from one that the return lacks.
        EXPECT_EQ(twelve->GetCell(kept.x(), kept.y()).ShowInvisibleValue, c.lines.size() > 0);
        // Drops what was shown while opening, so that the count below covers the store alone.
        s.sink.ClearShown();
        if (c.asked) s.sink.AddNextAnswer(c.answer);
        dlg.AC_StoreExecute();
        EXPECT_EQ(s.sink.Shown().size(), c.asked ? 1 : 0);
        EXPECT_EQ(dlg.result(), c.result);
        if (c.result == 1 && !c.lines.isEmpty()) {
            // The name and its equals sign take 14 characters, so mid(14) is the value. In the
            // second case it is 0, and storing must keep that zero.
            EXPECT_EQ(docs->Main()->Items(0)->Values(QStringLiteral("0D0001C0301CA")), c.lines[0].mid(14));
        }
        if (c.result == 0) {
            // After Yes the dialog is still open, so it is left through its own exit before it is
            // destroyed.
            s.sink.AddNextAnswer(library::IDYES);
            dlg.AC_ExitExecute();
        }
    }
}

TEST(MainSheetEditor0608, RecalculationRefreshesTotalsAndTaxRows)
{
    TSinkScope s;
    auto docs = return0608(-1, {QStringLiteral("0A0001C028A=20060301"), QStringLiteral("0A0001C029A=20060331")});
    // Row 34 of page 02 sums this field; row 27 of page 01 is the yearly
    // amount (none here) less row 34, in thousands.
    docs->Items(0)->Items(0)->SetValues(QStringLiteral("0E0001C0144CA"), QStringLiteral("5000"));
    // The person's value is in place before the dialog opens, yet opening computes no total: the
    // cell still reads 0 after the recalculation is refused.
    TM0608_A_Dlg dlg(nullptr, *docs, QString());
    EXPECT_TRUE(dlg.MPages->isTabVisible(1));
    output::TSpreadSheet* one = dlg.Sheet(1);
    const QPoint taxRow = findCode(*one, QStringLiteral("0B0001D0027CA"));
    ASSERT_GE(taxRow.y(), 0);
    EXPECT_FALSE(dlg.MPages->isTabVisible(3));
    output::TSpreadSheet* two = dlg.Sheet(2);
    const QPoint total = findCode(*two, QStringLiteral("0C0001C0031AA"));
    ASSERT_GE(total.y(), 0);
    EXPECT_EQ(two->GetCell(total.x(), total.y()).Tag, TotalCellMarker);
    // No: nothing is computed.
    s.sink.AddNextAnswer(library::IDNO);
    dlg.TeljesUjraszamolasActionExecute();
    EXPECT_EQ(two->GetCell(total.x(), total.y()).Value.ToInteger(), 0);
    // The question warns that rows 26 to 30 are computed anew as well, so figures typed there are
    // replaced.
    EXPECT_EQ(s.sink.Shown().back().Request.PlainText(),
              QStringLiteral("Kéri az \"A\" bevallás teljes újraszámolását (Figyelem! A 26..30-as sorok is újra "
                             "lesznek számolva!)?"));
    s.sink.AddNextAnswer(library::IDYES);
    dlg.TeljesUjraszamolasActionExecute();
    EXPECT_EQ(two->GetCell(total.x(), total.y()).Value.ToInteger(), 1000);
    // Nothing for the year less 5000 Ft makes -5 in thousands. The line below finds it in the
    // document already, before any store.
    EXPECT_EQ(one->GetCell(taxRow.x(), taxRow.y()).Value.ToInteger(), -5);
    EXPECT_EQ(docs->Main()->Items(0)->Values(QStringLiteral("0B0001D0027CA")), QStringLiteral("-5"));
    // Delete on a total empties it and takes its field out of the document.
    dlg.show();
    // Delete works on the sheet's current cell, so the page is brought to the front, the total
    // selected and the focus set before the key is sent.
    dlg.MPages->setCurrentIndex(2);
    output::SelectGridCell(two, total.x(), total.y());
    two->setFocus();
    QTest::keyClick(two, Qt::Key_Delete);
    EXPECT_EQ(two->GetCell(total.x(), total.y()).Value.ToInteger(), 0);
    EXPECT_EQ(docs->Main()->Items(0)->IndexOfName(QStringLiteral("0C0001C0031AA")), -1);
    // The current-cell panel.
    dlg.SheetClick(two);
    // SheetClick takes the place of a mouse click and fills the panel from the current cell: its
    // code, then the 0 left by Delete.
    EXPECT_EQ(dlg.CellaPanel->text(), QStringLiteral("  Aktuális cella: 0C0001C0031AA=0"));
    dlg.AC_StoreExecute();
    EXPECT_EQ(dlg.result(), 1);
}

TEST(MainSheetEditor06082, RowSeventeenAndBalanceDate)
{
    TSinkScope s;
    auto docs = std::make_unique<returns::TDokumentumok>();
    docs->SetCorrectionSerial(-1);
    // Two zeros that fare differently: opening keeps the one of row 17 and drops that of row 18.
    // The balance date is stored as 1231 and shown as 12.31., and showing it must not change the
    // stored form.
    docs->Main()->Add(platform::TStringList(QStringList{QStringLiteral("0C0001C0017CA=0"),
                                                        QStringLiteral("0C0001C0018CA=0"),
                                                        QStringLiteral("0A0001C035A=1231")}));
    TM06082_A_Dlg dlg(nullptr, *docs, QString());
    EXPECT_EQ(dlg.MPages->count(), 7);
    EXPECT_EQ(dlg.MPages->tabText(0), QStringLiteral("< A >"));
    ASSERT_NE(dlg.Edit_ForduloNap, nullptr);
    EXPECT_EQ(dlg.Edit_ForduloNap->text(), QStringLiteral("12.31."));
    const platform::TStringList& a = *docs->Main()->Items(0);
    EXPECT_EQ(a.Values(QStringLiteral("0C0001C0017CA")), QStringLiteral("0"));
    EXPECT_EQ(a.IndexOfName(QStringLiteral("0C0001C0018CA")), -1);
    EXPECT_EQ(a.Values(QStringLiteral("0A0001C035A")), QStringLiteral("1231"));
    s.sink.AddNextAnswer(library::IDYES);
    dlg.AC_ExitExecute();
}

namespace
{

// Like return0608, but the company name lies in the person's 0A0001C003A and not in 004, and the
// person has no amounts, so the tests steer the computed rows through the main sheet's lines.
std::unique_ptr<returns::TDokumentumok> return06082(int correctionSerial, const QStringList& mainLines)
{
    auto docs = std::make_unique<returns::TDokumentumok>();
    docs->SetCorrectionSerial(correctionSerial);
    docs->SetCompanyName(QStringLiteral("Kovács és Társa Kft."));
    docs->Main()->Add(platform::TStringList(mainLines));
    addPerson(*docs, QStringLiteral("Kiss Éva"), QStringLiteral("8111111111"),
              {QStringLiteral("0A0001C003A=Kovács és Társa Kft.")});
    return docs;
}

} // namespace

TEST(MainSheetEditor06082, RecalculationSetsRowsTwentyNineToThirtyFour)
{
    TSinkScope s;
    // Row 33 is 250 Ft per head of row 23; row 34 takes row 33 off the
    // yearly amount (none here). No earlier month leaves a remainder.
    auto docs = return06082(-1, {QStringLiteral("0A0001C028A=20060901"), QStringLiteral("0A0001C029A=20060930"),
                                 QStringLiteral("0C0001C0023CA=4")});
    TM06082_A_Dlg dlg(nullptr, *docs, QString());
    output::TSpreadSheet* page = dlg.Sheet(2);
    const QPoint r33 = findCode(*page, QStringLiteral("0C0001C0033CA"));
    const QPoint r34 = findCode(*page, QStringLiteral("0C0001C0034CA"));
    ASSERT_GE(r33.y(), 0);
    ASSERT_GE(r34.y(), 0);
    EXPECT_EQ(page->GetCell(r33.x(), r33.y()).Value.ToInteger(), 0);
    s.sink.AddNextAnswer(library::IDYES);
    dlg.TeljesUjraszamolasActionExecute();
    EXPECT_EQ(s.sink.Shown().back().Request.PlainText(),
              QStringLiteral("Kéri az \"A\" bevallás teljes újraszámolását (Figyelem! A 29..34-es sorok is újra "
                             "lesznek számolva!)?"));
    // 4 heads at 250 Ft make 1000 Ft, which is 1 in thousands; row 34 is then 0 - 1 = -1.
    EXPECT_EQ(page->GetCell(r33.x(), r33.y()).Value.ToInteger(), 1);
    EXPECT_EQ(page->GetCell(r34.x(), r34.y()).Value.ToInteger(), -1);
    // Edited after the recalculation, the row is stored as typed.
    page->SetEditText(r33.x(), r33.y(), QStringLiteral("7"));
    dlg.AC_StoreExecute();
    EXPECT_EQ(dlg.result(), 1);
    EXPECT_EQ(docs->Main()->Items(0)->Values(QStringLiteral("0C0001C0033CA")), QStringLiteral("7"));
    // Storing does not compute row 34 again from the typed 7, so the -1 of the recalculation
    // stays.
    EXPECT_EQ(docs->Main()->Items(0)->Values(QStringLiteral("0C0001C0034CA")), QStringLiteral("-1"));
}

// This differs from Delete on a total in the 0608 editor, which takes the field out of the
// document at once.
TEST(MainSheetEditor06082, DeleteLeavesTheFieldToTheNextStore)
{
    TSinkScope s;
    for (const bool navigate : {false, true}) {
        SCOPED_TRACE(navigate);
        auto docs = return06082(-1, {QStringLiteral("0C0001C0023CA=4")});
        TM06082_A_Dlg dlg(nullptr, *docs, QString());
        dlg.show();
        dlg.MPages->setCurrentIndex(2);
        output::TSpreadSheet* page = dlg.Sheet(2);
        const QPoint at = findCode(*page, QStringLiteral("0C0001C0023CA"));
        ASSERT_GE(at.y(), 0);
        output::SelectGridCell(page, at.x(), at.y());
        page->setFocus();
        QTest::keyClick(page, Qt::Key_Delete);
        EXPECT_EQ(page->GetCell(at.x(), at.y()).Value.ToInteger(), 0);
        // The document keeps the line until a navigation key stores.
        EXPECT_EQ(docs->Main()->Items(0)->Values(QStringLiteral("0C0001C0023CA")), QStringLiteral("4"));
        if (navigate) {
            QTest::keyClick(page, Qt::Key_Down);
            EXPECT_EQ(docs->Main()->Items(0)->IndexOfName(QStringLiteral("0C0001C0023CA")), -1);
        }
        s.sink.AddNextAnswer(library::IDYES);
        dlg.AC_ExitExecute();
        // Leaving puts the opening state back either way.
        EXPECT_EQ(docs->Main()->Items(0)->Values(QStringLiteral("0C0001C0023CA")), QStringLiteral("4"));
    }
}

TEST(MainSheetEditor06082, SurchargeQuestionOnTheSelfRevisionPage)
{
    TSinkScope s;
    // The cases are laid out as in the 0608 test above: name, main-sheet lines, whether a question
    // comes, its answer and the dialog's result. The second case is where the forms differ: a
    // stored 0 counts as data there and not here.
    expectSurchargeQuestions<TM06082_A_Dlg>(
        s,
        {
            {"no data", {}, false, 0, 1},
            {"a stored 0 is no data", {QStringLiteral("0F0001C0411CA=0")}, false, 0, 1},
            {"data, answer No stores", {QStringLiteral("0F0001C0411CA=5")}, true, library::IDNO, 1},
            {"data, answer Yes stays", {QStringLiteral("0F0001C0411CA=5")}, true, library::IDYES, 0},
            {"surcharge given", {QStringLiteral("0F0001C0411CA=5"), QStringLiteral("0F0001D0441BA=2")}, false, 0, 1},
        },
        [](const QStringList& lines) { return return06082(1, lines); },
        [](TM06082_A_Dlg& dlg) {
            EXPECT_FALSE(dlg.MPages->isTabVisible(1));
            EXPECT_TRUE(dlg.MPages->isTabVisible(5));
            EXPECT_TRUE(dlg.MPages->isTabVisible(6));
            EXPECT_TRUE(dlg.windowTitle().endsWith(QStringLiteral("  ]  -  Önrevízió")));
        });
}

TEST(MainSheetEditor, F12SearchesTheMainSheetOfItsKind)
{
    TSinkScope s;
    auto d0608 = return0608(-1, {});
    auto d06082 = return06082(-1, {});
    // The 06082 return serves the 0708 editor as well, since the test looks at what the search is
    // given and not at the sheet's values.
    auto d0708 = return06082(-1, {});
    TM0608_A_Dlg a0608(nullptr, *d0608, QString());
    TM06082_A_Dlg a06082(nullptr, *d06082, QString());
    TM0708_A_Dlg a0708(nullptr, *d0708, QString());
    // The three editors exist together, each over its own document, so a search that took another
    // editor's sheet would show in the pointers compared below.
    const std::tuple<TMainSheetDialog*, int, returns::TDokumentum*> editors[] = {
        {&a0608, 1, d0608->Main()}, {&a06082, 5, d06082->Main()}, {&a0708, 7, d0708->Main()}};
    for (const auto& [dlg, kind, main] : editors) {
        SCOPED_TRACE(kind);
        dlg->show();
        const TSearchSeen seen = fieldCodeSearchOf([dlg] { dlg->MezokodAction->trigger(); });
        EXPECT_TRUE(seen.Shown);
        EXPECT_EQ(seen.Kind, kind);
        EXPECT_EQ(seen.Which, 2);
        EXPECT_EQ(seen.Document, main);
        s.sink.AddNextAnswer(library::IDYES);
        dlg->AC_ExitExecute();
    }
}

TEST(MainSheetEditor, WorkspaceF6PreparesOpensAndTakesTheTaxIdentifier)
{
    TSinkScope s;
    struct TCase
    {
        int kind;
        const char* personLine; // summed into total by the preparation
        const char* total;
        int page;
    };
    const TCase cases[] = {{1, "0C0001D0102AA=1000", "0C0001C0031AA", 2},
                           {5, "0C0001D0124BA=1000", "0D0001C0041CA", 3},
                           {7, "0C0001D0419BA=1000", "0D0001C0112CA", 3}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.kind);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        TEmbervalasztasForm form;
        form.Kind = c.kind;
        form.Company.Folder = folder.path() + QLatin1Char('/');
        form.Docs().SetCorrectionSerial(-1);
        form.Docs().Main()->Add(platform::TStringList(QStringList{QStringLiteral("0A0001C004A=8999999999"),
                                                                  QStringLiteral("0A0001C028A=20060901"),
                                                                  QStringLiteral("0A0001C029A=20060930")}));
        addPerson(form.Docs(), QStringLiteral("Kiss Éva"), QStringLiteral("8111111111"),
                  {QString::fromLatin1(c.personLine)});
        // The numbers are the dialog results wanted: 2 for leaving and 1 for storing.
        for (const int answer : {2, 1}) {
            SCOPED_TRACE(answer);
            // Set again in each turn, so that a changed value must come from this run of the
            // editor.
            form.Company.TaxId = QStringLiteral("unchanged");
            bool opened = false;
            // Takes the place of the modal loop: it is handed the dialog that the form opens,
            // works on it and returns its result.
            output::TModalHandlerScope handler([&](QDialog& dialog) {
                auto* dlg = dynamic_cast<TMainSheetDialog*>(&dialog);
                EXPECT_NE(dlg, nullptr);
                // The handler returns an int, so ASSERT cannot be used in it; a wrong dialog is
                // given up with 2 after the failed check.
                if (!dlg) return 2;
                opened = true;
                // Each of these lines compares two truths, so the class of the right kind must
                // match and those of the other kinds must not.
                EXPECT_EQ(c.kind == 1, dynamic_cast<TM0608_A_Dlg*>(dlg) != nullptr);
                EXPECT_EQ(c.kind == 5, dynamic_cast<TM06082_A_Dlg*>(dlg) != nullptr);
                EXPECT_EQ(c.kind == 7, dynamic_cast<TM0708_A_Dlg*>(dlg) != nullptr);
                // The totals were computed before the editor opened.
                output::TSpreadSheet* grid = dlg->Sheet(c.page);
                const QPoint at = findCode(*grid, QString::fromLatin1(c.total));
                EXPECT_GE(at.y(), 0);
                if (at.y() >= 0) {
                    EXPECT_EQ(grid->GetCell(at.x(), at.y()).Value.ToInteger(), 1000);
                }
                // The same edit is made in both turns; whether it reaches the company depends on
                // how the dialog is closed.
                dlg->Edit_CegAdojel->SetValue(QStringLiteral("8123456789"));
                if (answer == 1) {
                    dlg->AC_StoreExecute();
                } else {
                    s.sink.AddNextAnswer(library::IDYES);
                    dlg->AC_ExitExecute();
                }
                return dlg->result();
            });
            form.ABevallasActionExecute();
            // The handler's checks do not run if no dialog opens, and this is what shows it.
            EXPECT_TRUE(opened);
            // An ordinary return is stored whatever the editor's result.
            EXPECT_FALSE(QDir(folder.path()).entryList(QDir::Files).isEmpty());
            // The company takes the new identifier after storing and keeps the one it had after
            // leaving.
            EXPECT_EQ(form.Company.TaxId, answer == 1 ? QStringLiteral("8123456789") : QStringLiteral("unchanged"));
        }
    }
}
