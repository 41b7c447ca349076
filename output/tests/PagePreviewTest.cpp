/*
 * Drives the TPagePreview interpreter, which executes page command lines in one of three ways.
 * RenderPage draws them into a page image, RecordPage turns them into resolved primitive lines,
 * and Paginate or Repaginate distributes the source lines over pages. Most tests compare recorded
 * primitives as text; the drawing tests replay the page into a QImage and look at pixels.
 * Variables, regions, font and pen position carry over from line to line within a page, so the
 * order of commands inside a test matters. Coordinates are tenths of a millimetre, and text widths
 * are asked from the preview itself because they depend on the font.
 */
#include "output/PagePreview.h"
#include "platform/Exceptions.h"
#include "testsupport/TestEnvironment.h"

#include "QtPrinters.h"

#include <QFile>
#include <QImage>
#include <QPainter>

#include <climits>

#include <gtest/gtest.h>

using namespace output;
using platform::TStringList;

namespace
{

TStringList lines(const QStringList& l)
{
    return TStringList(l);
}

// Records one page into a fresh list and returns its primitives. Commands that merely change
// state, such as assignments, leave no line, so the result can be shorter than the input.
QStringList recorded(TPagePreview& pp, const QStringList& page)
{
    TStringList dest;
    pp.RecordPage(lines(page), dest);
    return dest.ToQStringList();
}

// Reads a variable by the name without its "$". The sentinel -99999 makes a missing variable
// differ from one that holds 0 or -1.
int variable(TPagePreview& pp, const char* name)
{
    auto* v = static_cast<TPagePreviewVariable*>(pp.Variables().Find(QString::fromLatin1(name)));
    return v ? v->Value : -99999;
}

} // namespace

TEST(PagePreview, PositionExpressions)
{
    TPagePreview pp;
    // The region is left open and the variables stay set after RenderPage, so the expressions
    // below can refer to them.
    pp.RenderPage(lines({"$A=10", "$B=$A*2", "R1:REGION=0;1400;AUTO;1480"}));
    // Operators do not follow school precedence: 2*3+4 is 2*(3+4) = 14. Division rounds halves to
    // the even number, so 7/2 gives 4 and 5/2 gives 2. Names ignore case, but a variable needs its
    // "$": a bare A counts as 0. An unknown region name, as in X.TOP, falls back to the existing
    // region.
    const struct
    {
        const char* expr;
        const char* value;
    } cases[] = {
        {"100-20-5", "85"},
        {"(10+5)", "15"},
        {"(10+5)*2", "10"},
        {"5 +3", "3"},
        {"2*3+4", "14"},
        {"7/2", "4"},
        {"5/2", "2"},
        {"AUTO", "-1"},
        {"$A+$B", "30"},
        {"A+5", "5"},
        {"  $a*3", "30"},
        {"-5+3", "-2"},
        {"$NOPE+1", "1"},
        {"R1.BOTTOM+20", "1500"},
        {"r1.height", "80"},
        {"X.TOP", "1400"},
        {"10=7", "7"},
        {"abc", "0"},
        {"$_PAGEWIDTH/2", "1050"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pp.EvaluatePosition(QString::fromLatin1(c.expr)), QString::fromLatin1(c.value)) << c.expr;
    EXPECT_THROW(pp.EvaluatePosition(QStringLiteral("10/0")), platform::Exception);
    // An undefined variable has the value 0, so dividing by it fails like a literal zero.
    EXPECT_THROW(pp.EvaluatePosition(QStringLiteral("10/$ZERO")), platform::Exception);

    TPagePreview noRegion;
    EXPECT_EQ(noRegion.EvaluatePosition(QStringLiteral("R1.BOTTOM")), QStringLiteral("0"));
}

TEST(PagePreview, RecordsTextLinesAsPrimitives)
{
    TPagePreview pp;
    EXPECT_EQ(recorded(pp, {"TEXT=100;200;RIGHT;Abc"}), QStringList{"text=100; 200; right; Abc"});
    // Blank lines and remarks, even indented ones, are dropped.
    EXPECT_EQ(recorded(pp, {"   ; remark", "", "text=100;200;left;Abc"}),
              QStringList{"text=100; 200; left; Abc"});
    // Without any semicolon the whole value is the text, and both coordinates become -1.
    EXPECT_EQ(recorded(pp, {"TEXT=Hello"}), QStringList{"text=-1; -1; left; Hello"});
    EXPECT_EQ(recorded(pp, {"TEXT=12:30"}), QStringList{"text=-1; -1; left; 12:30"});
    // Positions inside a region are relative to its corner: 100 + 10 = 110 and 300 + 20 = 320. The
    // text is the last field and keeps its semicolon.
    EXPECT_EQ(recorded(pp, {"R1:REGION=100;300;AUTO;AUTO", "TEXT=10;20;center;a;b", "REGIONEND"}),
              QStringList{"text=110; 320; center; a;b"});
    EXPECT_EQ(recorded(pp, {"$A=10", "$B=$A*2", "TEXT=$A+$B;0;;x", "TEXT=A+5;0;;y"}),
              (QStringList{"text=30; 0; left; x", "text=5; 0; left; y"}));
    // A link-wrapped line records its primitive wrapped the same way.
    EXPECT_EQ(recorded(pp, {"<link=talvexlink://lap2>TEXT=5;6;;Ugrás</link>"}),
              QStringList{"<link=talvexlink://lap2>text=5; 6; left; Ugrás</link>"});
    EXPECT_FALSE(pp.Recording());
}

TEST(PagePreview, AlignmentAndCutting)
{
    TPagePreview pp;
    // DPCENTER puts the decimal point at x. The last separator counts, so in "12.345,67" the part
    // before the comma, "12.345", ends at 1000.
    const int wAmount = pp.TextWidth(QStringLiteral("12.345"));
    QStringList r = recorded(pp, {"TEXT=1000;200;DPCENTER;12.345,67"});
    ASSERT_EQ(r.size(), 1);
    EXPECT_EQ(r.at(0), QStringLiteral("text=%1; 200; left; 12.345,67").arg(1000 - wAmount));

    // A number without a separator ends at x, as if the point followed its last digit.
    const int wWhole = pp.TextWidth(QStringLiteral("1234"));
    EXPECT_EQ(recorded(pp, {"TEXT=1000;0;DPCENTER;1234"}),
              QStringList{QStringLiteral("text=%1; 0; left; 1234").arg(1000 - wWhole)});

    r = recorded(pp, {"MTEXT=0;0;200;LEFT;Egy nagyon hosszú szöveg, ami nem fér el"});
    ASSERT_EQ(r.size(), 1);
    // The text is the fourth field of the recorded line; section() also keeps any later separators
    // that belong to it.
    const QString drawn = r.at(0).section(QStringLiteral("; "), 3);
    EXPECT_TRUE(drawn.endsWith(QStringLiteral("..."))) << drawn.toStdString();
    EXPECT_LE(pp.TextWidth(drawn), 200);
    // The lower bound guards against cutting too much: one more character has to bring the width
    // close to the limit of 200 again.
    EXPECT_GT(pp.TextWidth(drawn + QStringLiteral("x")), 200 - pp.TextWidth(QStringLiteral("x")) - 1);
    // A width that is not an integer counts as -1: nothing but "..." is left.
    for (const char* line : {"MTEXT=0;0;abc;LEFT;Hello", "MTEXT=0;0;-5;LEFT;Hello", "MTEXT=0;0; ;LEFT;"})
        EXPECT_EQ(recorded(pp, {QString::fromLatin1(line)}), QStringList{"text=0; 0; left; ..."}) << line;

    // A centred text that would start left of the page is recorded where it is drawn.
    const int wAlma = pp.TextWidth(QStringLiteral("Alma"));
    EXPECT_EQ(recorded(pp, {"TEXT=-5;200;CENTER;Alma"}),
              QStringList{QStringLiteral("text=%1; 200; left; Alma").arg(-5 - wAlma / 2)});
    // Here x is not negative, so the alignment word is kept and x stays the centre.
    EXPECT_EQ(recorded(pp, {"TEXT=10;200;CENTER;Alma"}), QStringList{"text=10; 200; center; Alma"});

    // The decimal-point search stops before the first character: a leading
    // separator is no decimal point, so the text is right-aligned.
    for (const char* text : {".5", ",25", "5,"}) {
        const QString t = QString::fromLatin1(text);
        const int expected = t.endsWith(',') ? 1000 - pp.TextWidth(QStringLiteral("5")) : 1000 - pp.TextWidth(t);
        EXPECT_EQ(recorded(pp, {"TEXT=1000;0;DPCENTER;" + t}),
                  QStringList{QStringLiteral("text=%1; 0; left; %2").arg(expected).arg(t)})
            << text;
    }
}

TEST(PagePreview, VariablesFollowTheText)
{
    TPagePreview pp;
    pp.SetPageSize(1000, 500);
    // HALF of the line height 45 is 22, cut down from 22.5. It is stored in AFTERHALF at once,
    // because the TEXT that follows sets _YPos to 60.
    pp.RenderPage(lines({"$_LineHeight=45", "LINEFEED=HALF", "$AFTERHALF=$_YPOS", "TEXT=50;60;;abc"}));
    EXPECT_EQ(pp.PageLayout(), TPageLayouts::plCustom);
    EXPECT_EQ(variable(pp, "_PageWidth"), 1000);
    EXPECT_EQ(variable(pp, "_PageHeight"), 500);
    EXPECT_EQ(variable(pp, "AFTERHALF"), 22);
    EXPECT_EQ(variable(pp, "_XPos"), 50);
    EXPECT_EQ(variable(pp, "_YPos"), 60);
    EXPECT_EQ(variable(pp, "_NextXPos"), 50 + pp.TextWidth(QStringLiteral("abc")));
    EXPECT_EQ(variable(pp, "_NextYPos"), 60 + pp.TextHeight());
    EXPECT_TRUE(pp.isShowable());

    // The AUTO bottom grows with the drawn text to 1000 plus the text height, and LINEFEED=100
    // does not extend it. _YPos counts from the region's top and keeps its 100 after REGIONEND,
    // without the 1000 being added.
    pp.RenderPage(lines({"R1:REGION=100;1000;AUTO;AUTO", "TEXT=0;0;;abc", "LINEFEED=100", "$IN=R1.BOTTOM",
                         "REGIONEND", "$OUT=$_YPOS"}));
    EXPECT_EQ(variable(pp, "IN"), 1000 + pp.TextHeight());
    EXPECT_EQ(variable(pp, "OUT"), 100);
}

TEST(PagePreview, FontCommandsAreRecorded)
{
    TPagePreview pp;
    // The size in "Arial;12" is lost for want of a closing semicolon, leaving 10. A style word
    // adds to the current style unless NORMAL comes first, and a size that is no number keeps 14.
    // POPFONTINFO brings back the font saved before DEFAULT; a second pop finds nothing saved and
    // records nothing.
    EXPECT_EQ(recorded(pp, {"SETFONT=Arial;12", "SETFONT=Arial;12;", "SETFONT=Times New Roman;14;bold italic",
                            "SETFONTSTYLE=underline", "SETFONTSTYLE=NORMAL BOLD", "SETFONTSIZE=x",
                            "SETFONTNAME=Courier New", "PUSHFONTINFO", "SETFONT=DEFAULT;", "POPFONTINFO",
                            "POPFONTINFO"}),
              (QStringList{"setfont=ARIAL; 10; normal", "setfont=ARIAL; 12; normal",
                           "setfont=TIMES NEW ROMAN; 14; bold italic", "setfontstyle=bold italic underline",
                           "setfontstyle=bold", "setfontsize=14", "setfontname=Courier New",
                           "setfont=Courier; 10; normal", "setfont=Courier New; 14; bold"}));
}

TEST(PagePreview, ShapesLinesAndColours)
{
    TPagePreview pp;
    // A width given in the fifth field stays in force for later lines of the page.
    EXPECT_EQ(recorded(pp, {"LINE=0;10;100;10;3", "LINE=0;20;100;20"}),
              (QStringList{"line=0; 10; 100; 10; 3", "line=0; 20; 100; 20; 3"}));
    // A dashed line is recorded as separate solid pieces, 10 long with gaps of 10. The last piece
    // is not shortened, so it ends at 50 although the line ends at 45. Pieces run level at the
    // first y. The pen width is back to 1 because this is a new page.
    EXPECT_EQ(recorded(pp, {"PENSTYLE=DASH", "LINE=0;5;45;99"}),
              (QStringList{"line=0; 5; 10; 5; 1", "line=20; 5; 30; 5; 1", "line=40; 5; 50; 5; 1"}));
    // The pen width 4 moves the corner in by 2 and leaves 200 - 4 + 1 = 197 by 97. The square
    // takes the smaller side, 97, and is centred: 100 + 2 + (197 - 97) / 2 = 152, and 152 + 97 =
    // 249. HEART is no known shape and records nothing. STRETCHPICTURE is not recorded either, yet
    // the RECT after it has width 3, the value of its last field.
    EXPECT_EQ(recorded(pp, {"SHAPE=100;100;200;100;SQUARE;4", "SHAPE=0;0;50;50;ROUNDRECT",
                            "SHAPE=0;0;9;9;HEART", "STRETCHPICTURE=0;0;100;100;3", "RECT=1;2;3;4"}),
              (QStringList{"rect=152; 102;249; 199; 4", "shape=0; 0;50; 50; roundrect; 1;10;10",
                           "rect=1; 2;3; 4; 3"}));
    // A colour given to the clear brush makes it solid: the band is filled.
    EXPECT_EQ(
        recorded(pp, {"BRUSHCOLOR=$00F0F0F0", "RECT=0;0;100;40", "BRUSHSTYLE=CLEAR", "FONTCOLOR='clRed'",
                      "TEXT=0;0;;x", "FONTCOLOR=1", "PENCOLOR=clBlue", "LINE=0;0;1;1"}),
        (QStringList{"brushcolor=$00F0F0F0", "brushstyle=solid", "rect=0; 0;100; 40; 1",
                     "fontcolor=$000000FF", "brushstyle=clear", "text=0; 0; left; x", "pencolor=$00FF0000",
                     "line=0; 0; 1; 1; 1"}));
    // An unknown colour name is an error that reaches the caller, unlike an unknown shape, which
    // is passed over.
    EXPECT_THROW(recorded(pp, {"PENCOLOR=notacolour"}), platform::Exception);
}

TEST(PagePreview, ReplaceChangesOnlyLaterLines)
{
    TPagePreview pp;
    // The search text is put in upper case and then compared exactly, so "#nev#" finds #NEV# but
    // not #nev#. Lines before the REPLACE stay as they were.
    EXPECT_EQ(recorded(pp, {"TEXT=0;0;;#NEV# előtt", "REPLACE=ALL;#nev#;Ziro Duvod",
                            "TEXT=0;0;;#NEV# és #NEV#", "TEXT=0;0;;#nev#"}),
              (QStringList{"text=0; 0; left; #NEV# előtt", "text=0; 0; left; Ziro Duvod és Ziro Duvod",
                           "text=0; 0; left; #nev#"}));
    // ONE is used up by its first hit: the second text keeps its #A#.
    EXPECT_EQ(recorded(pp, {"REPLACE=ONE;#a#;Y", "TEXT=0;0;;a#A#", "TEXT=0;0;;b#A#"}),
              (QStringList{"text=0; 0; left; aY", "text=0; 0; left; b#A#"}));
}

TEST(PagePreview, DivisionByZeroReachesTheCaller)
{
    TPagePreview pp;
    TStringList dest;
    // The first line succeeds and the second fails, so the exception leaves RecordPage in the
    // middle of a page; recording must be switched off on that way out too.
    EXPECT_THROW(pp.RecordPage(lines({"TEXT=0;0;;a", "TEXT=1/0;0;;b"}), dest), platform::Exception);
    EXPECT_FALSE(pp.Recording());
    // The interpreter is usable again afterwards.
    EXPECT_EQ(recorded(pp, {"TEXT=1;2;;c"}), QStringList{"text=1; 2; left; c"});
}

namespace
{

// Logs what the interpreter offers to the hook and claims the FOO command. Returning true marks a
// line as handled; false leaves it to the interpreter.
class HookPreview : public TPagePreview
{
public:
    QStringList seen;
    bool ExecuteUnknownCommand(QString& line, QPainter*) override
    {
        seen << line;
        return line.startsWith(QLatin1String("FOO="));
    }
};

} // namespace

TEST(PagePreview, UnknownCommandsGoToTheHookFirst)
{
    HookPreview pp;
    pp.RenderPage(lines({"foo=1;2", "$V=5", "bar"}));
    // The hook receives lines in normalised form: the command name is in upper case and "=" is
    // added where it was absent. Assignments pass through it as well, and since it returns false
    // for $V=5 the variable is still set.
    EXPECT_EQ(pp.seen, (QStringList{"FOO=1;2", "$V=5", "BAR="}));
    EXPECT_EQ(variable(pp, "V"), 5);
}

TEST(PagePreview, PaginationBreaksAtPageEnds)
{
    TPagePreview pp;
    QStringList source;
    for (int i = 0; i < 10; ++i)
        source << QStringLiteral("TEXT=0;%1;;sor %2").arg(i * 40).arg(i);
    source << "PAGEEND"
           << "; megjegyzés"
           << "TEXT=0;0;;második lap";
    TPagePreviewPageList pages;
    // Paginate returns the page count and fills the pages with source lines, not primitives. The
    // PAGEEND that caused the break, remarks and blank lines are left out.
    EXPECT_EQ(pp.Paginate(lines(source), pages), 2);
    ASSERT_EQ(pages.Count(), 2);
    EXPECT_EQ(pages.Pages(0)->Count(), 10);
    EXPECT_EQ(pages.Pages(1)->ToQStringList(), QStringList{"TEXT=0;0;;második lap"});

    TPagePreviewPageList one;
    EXPECT_EQ(pp.Paginate(lines({"TEXT=0;0;;a", "", ";x", "LINE=0;0;1;1"}), one), 1);
    EXPECT_EQ(one.Pages(0)->ToQStringList(), (QStringList{"TEXT=0;0;;a", "LINE=0;0;1;1"}));

    // PAGEEND=3 with line height 40 on A4: breaks from _YPos 2850 on.
    for (int ypos : {2849, 2850}) {
        TPagePreviewPageList p;
        // The page breaks when the requested room reaches the page height: 2850 + 3 * 40 = 2970
        // breaks, 2849 + 120 = 2969 does not.
        pp.Paginate(lines({QStringLiteral("$_YPOS=%1").arg(ypos), "PAGEEND=3", "TEXT=0;0;;x"}), p);
        EXPECT_EQ(p.Count(), ypos == 2850 ? 2 : 1) << ypos;
    }
    // Without pagination page ends do nothing.
    EXPECT_EQ(recorded(pp, {"TEXT=0;0;;a", "PAGEEND", "TEXT=0;0;;b"}).size(), 2);
}

TEST(PagePreview, OpenRegionsContinueOnTheNextPage)
{
    TPagePreview pp;
    int newPages = 0;
    // The callback runs for the first page too, with page numbers from 1. Its lines come before a
    // re-opened region, so the header is placed relative to the page.
    pp.OnNewPage = [&newPages](TPagePreview*, TStringList& sl, int index) {
        ++newPages;
        sl.Add(QStringLiteral("TEXT=0;0;;fejléc %1").arg(index));
    };
    TPagePreviewPageList pages;
    pp.Paginate(lines({"R1:REGION=100;$_YPOS;AUTO;AUTO", "TEXT=0;0;;első", "PAGEEND", "TEXT=0;0;;második",
                       "REGIONEND"}),
                pages);
    ASSERT_EQ(pages.Count(), 2);
    EXPECT_EQ(newPages, 2);
    // A region still open at the break is closed with an added RegionEnd. The next page repeats
    // the original REGION line with its expressions unevaluated, so $_YPOS gets its value from the
    // new page.
    EXPECT_EQ(
        pages.Pages(0)->ToQStringList(),
        (QStringList{"TEXT=0;0;;fejléc 1", "R1:REGION=100;$_YPOS;AUTO;AUTO", "TEXT=0;0;;első", "RegionEnd"}));
    EXPECT_EQ(pages.Pages(1)->ToQStringList(),
              (QStringList{"TEXT=0;0;;fejléc 2", "R1:REGION=100;$_YPOS;AUTO;AUTO", "TEXT=0;0;;második",
                           "REGIONEND"}));

    // The pages read back draw the same text inside the re-opened region.
    EXPECT_EQ(recorded(pp, pages.Pages(1)->ToQStringList()),
              (QStringList{"text=0; 0; left; fejléc 2", "text=100; 0; left; második"}));
}

TEST(PagePreview, PageImageIsDrawnInTenthsOfMillimetres)
{
    TPagePreview pp;
    // Before anything has been rendered, Draw has to leave the target untouched.
    QImage before(10, 10, QImage::Format_RGB32);
    before.fill(Qt::white);
    {
        // The inner block ends the painter before the pixels are read.
        QPainter p(&before);
        pp.Draw(p, 0, 0);
    }
    EXPECT_EQ(before.pixel(5, 5), QColor(Qt::white).rgb());
    EXPECT_FALSE(pp.isShowable());

    pp.RenderPage(lines({"BRUSHCOLOR=clBlack", "PENSTYLE=CLEAR", "RECT=0;0;1050;1485"}));
    // One pixel is 1 mm, or 10 units, so the rectangle covers columns 0 to 104 and about the upper
    // half of the rows. The pixel outside it stays white because the preview is transparent by
    // default.
    QImage image(210, 297, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        pp.StretchDraw(p, QRectF(0, 0, 210, 297));
    }
    EXPECT_EQ(image.pixel(50, 50), QColor(Qt::black).rgb());
    EXPECT_EQ(image.pixel(150, 200), QColor(Qt::white).rgb());

    pp.SetTransparent(false);
    pp.SetColor(platform::clRed);
    // Even a page without lines counts as rendered: once the preview is not transparent, its
    // colour fills the whole page.
    pp.RenderPage(TStringList());
    QImage red(21, 30, QImage::Format_RGB32);
    red.fill(Qt::white);
    {
        QPainter p(&red);
        pp.StretchDraw(p, QRectF(0, 0, 21, 30));
    }
    EXPECT_EQ(red.pixel(10, 10), QColor(Qt::red).rgb());
}

TEST(PagePreview, PageTextDropsControlCharacters)
{
    // Commands are separated by line breaks. With the break removed, the word PAGEEND inside
    // inserted text stays text and cannot become a command line.
    EXPECT_EQ(PageText(QStringLiteral("Kiss\r\nPAGEEND\tÉva")), QStringLiteral("KissPAGEENDÉva"));
}

TEST(PagePreview, MemoBreaksWordsIntoLines)
{
    TPagePreview pp;
    // Courier 10 at 254 dpi: every character has the same width.
    const int cw = pp.TextWidth(QStringLiteral("x"));
    ASSERT_GT(cw, 0);
    // Builds a MEMO at 100;200 with line height 50 and records it as a page of its own. Widths are
    // given in multiples of cw so that the expected breaks can be counted in characters.
    auto memo = [&](int width, int maxLines, int flags, const QString& text) {
        QStringList out;
        const QString line =
            QStringLiteral("MEMO=100;200;%1;%2;50;%3;;%4").arg(width).arg(maxLines).arg(flags).arg(text);
        for (const QString& r : recorded(pp, {line}))
            out << r;
        return out;
    };
    // Lines may break after a space, a comma or a hyphen, and that character stays on the upper
    // line. "alma körte," would need 11 characters where 10 fit.
    EXPECT_EQ(memo(10 * cw, 5, 0, QStringLiteral("alma körte,szilva-barack")),
              (QStringList{"text=100; 200; left; alma ", "text=100; 250; left; körte,",
                           "text=100; 300; left; szilva-", "text=100; 350; left; barack"}));
    // A word wider than the memo is cut at the width, here into 4 + 4 + 2 characters.
    EXPECT_EQ(
        memo(4 * cw, 5, 0, QStringLiteral("abcdefghij")),
        (QStringList{"text=100; 200; left; abcd", "text=100; 250; left; efgh", "text=100; 300; left; ij"}));
    // Both <CR><LF> and (:sortörés) force a new line. An empty line is recorded with empty text
    // and still takes up its 50.
    EXPECT_EQ(memo(20 * cw, 5, 0, QStringLiteral("egy<CR><LF><CR><LF>kettő(:sortörés)három")),
              (QStringList{"text=100; 200; left; egy", "text=100; 250; left; ", "text=100; 300; left; kettő",
                           "text=100; 350; left; három"}));
    // Flag 2: text left over ends the last line in "..."; flag 4: lines sit at the bottom.
    EXPECT_EQ(memo(6 * cw, 2, 2, QStringLiteral("aaaa bbbb cccc")),
              (QStringList{"text=100; 200; left; aaaa ", "text=100; 250; left; bbb..."}));
    // Three lines are allowed and one is used, so it moves down by two: 200 + 2 * 50 = 300.
    EXPECT_EQ(memo(20 * cw, 3, 4, QStringLiteral("egy")), QStringList{"text=100; 300; left; egy"});

    // With flag 4 the position ends below the whole block, 3 * 50 = 150. Without it the position
    // stays at the top of the last line drawn, 50 for the second of two lines.
    pp.RenderPage(lines({"MEMO=0;0;1000;3;50;4;;egy", "$A=$_YPOS", "$_YPOS=0",
                         "MEMO=0;0;1000;3;50;0;;egy<CR><LF>ketto", "$B=$_YPOS"}));
    EXPECT_EQ(variable(pp, "A"), 150);
    EXPECT_EQ(variable(pp, "B"), 50);
}

TEST(PagePreview, PenPositionSpacingAndJustifiedText)
{
    TPagePreview pp;
    const int cw = pp.TextWidth(QStringLiteral("x"));
    // After TEXT the pen stands two characters beyond the end, so "d" starts at 3 + 2 = 5 widths.
    // "d" itself and the unrecorded "ee" of MOVEPENX add 1 + 2, which puts "f" at 8. The first
    // field of TEXTAFTER is y.
    EXPECT_EQ(
        recorded(pp, {"TEXT=100;0;;abc", "TEXTAFTER=50;999;;d", "MOVEPENX=0;0;;ee", "TEXTAFTER=60;0;;f"}),
        (QStringList{"text=100; 0; left; abc", QStringLiteral("text=%1; 50; left; d").arg(100 + 5 * cw),
                     QStringLiteral("text=%1; 60; left; f").arg(100 + 8 * cw)}));
    // Justified text is recorded character by character. The spare width is shared among the
    // characters, the last included, so each advances by 300 / 2 = 150 and the pen ends at 100 +
    // 300.
    EXPECT_EQ(recorded(pp, {"MTEXT=100;0;300;JUSTIFY;ab", "TEXTAFTER=0;0;;z"}),
              (QStringList{"text=100; 0; left; a", "text=250; 0; left; b", "text=400; 0; left; z"}));
    // With spacing set, each character becomes a line of its own. A spacing that is no number
    // turns it off, and the text is recorded in one piece again.
    EXPECT_EQ(recorded(pp, {"SETCHARSPACING=10", "TEXT=0;0;;ab", "SETCHARSPACING=x", "TEXT=0;0;;ab"}),
              (QStringList{"text=0; 0; left; a", QStringLiteral("text=%1; 0; left; b").arg(cw + 10),
                           "text=0; 0; left; ab"}));
    // Rotated text is recorded where it starts; it is aligned and spaced as
    // other text is, and leaves the pen position.
    EXPECT_EQ(recorded(pp, {"ROTATEDTEXT=100;200;90;RIGHT;ab"}),
              QStringList{QStringLiteral("text=%1; 200; left; ab").arg(100 - 2 * cw)});
    // "z" follows the plain text at 2 + 2 widths, as if the rotated text between them were not
    // there.
    EXPECT_EQ(recorded(pp, {"TEXT=100;0;;ab", "ROTATEDTEXT=1000;200;90;DPCENTER;12,5", "TEXTAFTER=0;0;;z"}),
              (QStringList{"text=100; 0; left; ab", QStringLiteral("text=%1; 200; left; 12,5").arg(1000 - 2 * cw),
                           QStringLiteral("text=%1; 0; left; z").arg(100 + 4 * cw)}));
    // Recorded positions advance along the horizontal whatever the angle is.
    EXPECT_EQ(recorded(pp, {"SETCHARSPACING=10", "ROTATEDTEXT=100;200;90;;ab", "SETCHARSPACING=0"}),
              (QStringList{"text=100; 200; left; a", QStringLiteral("text=%1; 200; left; b").arg(100 + cw + 10)}));
}

// Rotated text drawn with character spacing: every character is turned about
// its own starting point, and the next starts after its width plus the spacing.
TEST(PagePreview, RotatedTextKeepsItsCharacterSpacing)
{
    TPagePreview pp;
    const int cw = pp.TextWidth(QStringLiteral("M"));
    const int h = pp.TextHeight();
    // The wide spacing of 200 leaves a clear gap between the two turned characters, which the
    // empty-area check below needs.
    pp.RenderPage(lines({"SETCHARSPACING=200", "ROTATEDTEXT=100;300;90;;MM", "SETCHARSPACING=0"}));
    QImage image(600, 400, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        pp.Draw(p, 0, 0);
    }
    // Counts dark pixels in a rectangle whose right and lower bounds are excluded. The threshold
    // of 128 ignores the pale edge pixels of smoothed text.
    const auto ink = [&](int x0, int x1, int y0, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                n += qGray(image.pixel(x, y)) < 128;
        return n;
    };
    const int second = 100 + cw + 200;
    // Turned counter-clockwise, a character stands to the right of and above its start.
    EXPECT_GT(ink(100, 100 + h, 300 - cw - 2, 301), 10);
    EXPECT_GT(ink(second, second + h, 300 - cw - 2, 301), 10);
    // Turning swaps the extents: the text height h now runs across and the character width runs
    // upwards. Nothing may be drawn between the first character's far side and the second one's
    // start.
    EXPECT_EQ(ink(100 + h + 2, second - 2, 0, 400), 0);
    EXPECT_EQ(ink(0, 600, 302, 400), 0);
}

TEST(PagePreview, RegionPageEndAndPageEvents)
{
    TPagePreview pp;
    QStringList events;
    // The footer is added while the region is still open, which is why it appears before the
    // closing RegionEnd.
    pp.OnBeforeClosePage = [&](TPagePreview*, TStringList& sl, int i) {
        events << QStringLiteral("before close %1").arg(i);
        sl.Add(QStringLiteral("TEXT=0;0;;lábléc"));
    };
    pp.OnClosePage = [&](TPagePreview*, TStringList&, int i) { events << QStringLiteral("close %1").arg(i); };
    pp.OnAfterNewPage = [&](TPagePreview*, TStringList&, int i) {
        events << QStringLiteral("after new %1").arg(i);
    };
    QStringList source{"R1:REGION=0;100;2100;300"};
    for (int i = 0; i < 6; ++i)
        source << QStringLiteral("TEXT=0;$_YPOS;;sor %1").arg(i) << "LINEFEED"
               << "REGIONPAGEEND=1";
    source << "REGIONEND";
    TPagePreviewPageList pages;
    EXPECT_EQ(pp.Paginate(lines(source), pages), 2);
    // 1 x 40 + 100 + _YPos reaches the declared bottom 300 after the fourth line.
    EXPECT_EQ(pages.Pages(0)->ToQStringList().filter(QStringLiteral("sor")).size(), 4);
    EXPECT_EQ(pages.Pages(0)->ToQStringList().mid(pages.Pages(0)->Count() - 2),
              (QStringList{"TEXT=0;0;;lábléc", "RegionEnd"}));
    EXPECT_EQ(pages.Pages(1)->Strings(0), QStringLiteral("R1:REGION=0;100;2100;300"));
    // Every page is opened and closed exactly once, the last one included, and a page is closed
    // before the next one is opened.
    EXPECT_EQ(events, (QStringList{"after new 1", "before close 1", "close 1", "after new 2",
                                   "before close 2", "close 2"}));

    // Every source page starts a new page when repaginating.
    TPagePreview plain;
    TPagePreviewPageList source2, out;
    // PAGEEND splits the first source page into two and the second source page adds one more,
    // which makes three.
    source2.AddCopy(lines({"TEXT=0;0;;a", "PAGEEND", "TEXT=0;0;;b"}));
    source2.AddCopy(lines({"TEXT=0;0;;c"}));
    EXPECT_EQ(plain.Repaginate(source2, out), 3);
    EXPECT_EQ(out.Pages(2)->ToQStringList(), QStringList{"TEXT=0;0;;c"});

    // With page events: every page is closed once, and a region open at the
    // end of a source page does not continue on the next one.
    events.clear();
    TPagePreviewPageList withEvents;
    // The region is opened without a REGIONEND. It is carried over the PAGEEND to the second
    // output page but closed where the source page ends, so the third page has no region.
    source2.Pages(0)->Insert(0, QStringLiteral("R2:REGION=0;100;AUTO;AUTO"));
    EXPECT_EQ(pp.Repaginate(source2, withEvents), 3);
    EXPECT_EQ(withEvents.Pages(1)->ToQStringList(),
              (QStringList{"R2:REGION=0;100;AUTO;AUTO", "TEXT=0;0;;b", "TEXT=0;0;;lábléc", "RegionEnd"}));
    EXPECT_EQ(withEvents.Pages(2)->ToQStringList(), (QStringList{"TEXT=0;0;;c", "TEXT=0;0;;lábléc"}));
    EXPECT_EQ(events, (QStringList{"after new 1", "before close 1", "close 1", "after new 2",
                                   "before close 2", "close 2", "after new 3", "before close 3", "close 3"}));
}

TEST(PagePreview, FilesAndCopies)
{
    const QString folder = testsupport::NewTempFolder();
    TPagePreview pp;
    // With nothing rendered, saving writes no file and raises no error.
    pp.SaveToFile(folder + "/none.pic");
    EXPECT_FALSE(QFile::exists(folder + "/none.pic"));

    QFile page(folder + "/lap.txt");
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("$NEV=7\r\nTEXT=10;20;;\xF5\xFB\r\n"); // ő and ű in Windows-1250
    page.close();
    // Loading decodes the bytes as Windows-1250 and renders the page at once, so its variables can
    // be read straight away.
    pp.LoadFromFile(page.fileName());
    EXPECT_TRUE(pp.isShowable());
    EXPECT_EQ(variable(pp, "NEV"), 7);
    pp.SaveToFile(folder + "/lap.pic");
    // The saved page is in QPicture's own format and can be loaded without the preview class.
    QPicture back;
    ASSERT_TRUE(back.load(folder + "/lap.pic"));
    EXPECT_GT(back.size(), 0u);
    EXPECT_THROW(pp.SaveToFile(folder + "/nincs/lap.pic"), platform::Exception);

    pp.SetPageLayout(TPageLayouts::plA5L);
    pp.SetTransparent(false);
    pp.Pictures().Add() = QImage(4, 4, QImage::Format_RGB32);
    TPagePreview copy;
    // The copy takes over settings, pictures and variables along with the page size. A5 landscape
    // is 2100 x 1485 tenths of a millimetre.
    pp.AssignTo(copy);
    EXPECT_EQ(copy.PageLayout(), TPageLayouts::plA5L);
    EXPECT_EQ(copy.PageWidth(), 2100);
    EXPECT_EQ(copy.PageHeight(), 1485);
    EXPECT_FALSE(copy.Transparent());
    EXPECT_EQ(copy.Pictures().Count(), 1);
    EXPECT_EQ(copy.Variables().Count(), pp.Variables().Count());
}

// Page lines come from files too: hostile ones must neither crash nor stall the interpreter.
TEST(PagePreview, HostileLinesStayHarmless)
{
    TPagePreview pp;
    // Five thousand chained additions have to end in an exception, not in unbounded nesting.
    QString deep = QStringLiteral("1");
    for (int i = 0; i < 5000; ++i)
        deep += QStringLiteral("+1");
    EXPECT_THROW(pp.EvaluatePosition(deep), platform::Exception);
    // Results beyond the int range stop at its limit and do not wrap round to a negative value.
    EXPECT_EQ(pp.EvaluatePosition(QStringLiteral("2000000000*2000000000")), QString::number(INT_MAX));

    // Drawn in full, the dotted line would span four thousand million units and record a vast
    // number of pieces. The bound of 300 lines shows that just a small part is recorded.
    const QStringList rec =
        recorded(pp, {"PENSTYLE=DOT", "LINE=-2000000000;0;2000000000;0", "PAGEEND=2000000000",
                      "SETFONTSIZE=2000000000", "TEXT=0;0;;x", "SETFONTSIZE=10",
                      "MTEXT=0;0;100;;" + QString(200000, QLatin1Char('w'))});
    EXPECT_LT(rec.size(), 300);
    EXPECT_TRUE(rec.last().endsWith(QStringLiteral("...")));
    EXPECT_LE(pp.TextWidth(rec.last().section(QStringLiteral("; "), 3)), 100);

    // Region offset plus position would be 4000000000, more than an int holds. TEXT, SHAPE and
    // LINE each still record their one line.
    const QStringList far = recorded(pp, {"$A=2000000000", "R1:REGION=$A;$A;AUTO;AUTO", "TEXT=$A;$A;RIGHT;x",
                                          "SHAPE=$A;$A;$A;$A;ROUNDSQUARE;$A", "LINEFEED=$A", "LINEFEED=$A",
                                          "REGIONLINEFEED=$A", "REGIONEND", "LINE=0;0;$A;0"});
    EXPECT_EQ(far.size(), 3);

    // The product of line height and PAGEEND is 4 * 10^18. It must still count as past the page
    // end and break the page.
    TPagePreviewPageList pages;
    EXPECT_EQ(pp.Paginate(lines({"$_LINEHEIGHT=2000000000", "PAGEEND=2000000000", "TEXT=0;0;;a"}), pages), 2);

    // Huge line heights, pen widths, spacings, angles and text widths stay in range.
    EXPECT_EQ(recorded(pp, {"MEMO=0;0;1000;100000000;100000000;4;;x", "TEXT=$_YPOS;0;;y"}),
              (QStringList{"text=0; 100000000; left; x", "text=100000000; 0; left; y"}));
    // The pen width is limited to -100000000. The shape rule then gives a corner of -50000000, a
    // size of 100 + 100000000 + 1 and an edge at 50000101. Spacing and justified width stop at
    // 100000000 as well, so "z" starts at 100000000 + 100000000.
    EXPECT_EQ(recorded(pp, {"PENWIDTH=-2147483648", "SHAPE=0;0;100;100;RECTANGLE", "PENWIDTH=1",
                            "SETCHARSPACING=2000000000", "TEXT=0;0;;ab", "SETCHARSPACING=0",
                            "MTEXT=100000000;0;2147483647;JUSTIFY;a", "TEXTAFTER=0;0;;z"}),
              (QStringList{"rect=-50000000; -50000000;50000101; 50000101; -100000000", "text=0; 0; left; a",
                           "text=100000000; 0; left; b", "text=100000000; 0; left; a",
                           "text=200000000; 0; left; z"}));
    // Two huge texts in a row push the pen far to the right; its position stops at 100000000
    // instead of adding up further.
    const QString wide(400000, QLatin1Char('W'));
    EXPECT_EQ(recorded(pp, {"SETFONTSIZE=100000", "TEXTAFTER=0;0;;" + wide, "TEXTAFTER=0;0;;" + wide,
                            "TEXTAFTER=0;0;;x"})
                  .last(),
              QStringLiteral("text=100000000; 0; left; x"));
    // Nothing is compared here: rendering just has to get through the smallest int as an angle.
    pp.RenderPage(lines({"ROTATEDTEXT=0;0;-2147483648;;x"}));

    // Replacements that reach later REPLACE lines would double the page on every line.
    QStringList doubling;
    // Each rule also rewrites the REPLACE lines after it: the second becomes ZZ to ZZZZ, so n
    // rules turn one Z into 2^n. Forty would need 2^40 characters and must throw, while twenty
    // give 2^20 and still pass.
    for (int i = 0; i < 40; ++i)
        doubling << QStringLiteral("REPLACE=ALL;Z;ZZ");
    doubling << QStringLiteral("TEXT=0;0;;Z");
    EXPECT_THROW(recorded(pp, doubling), platform::Exception);
    EXPECT_EQ(recorded(pp, doubling.mid(20)).last().size(),
              QStringLiteral("text=0; 0; left; ").size() + (1 << 20));
}

TEST(PagePreview, PenModesAreRasterOperations)
{
    TPagePreview pp;
    // A pen width of 100 is 10 pixels in the image below, so the sampled rows 50, 150 and 250 lie
    // well inside the three lines. Black is chosen for NOP because it would show on white if it
    // were drawn.
    pp.RenderPage(
        lines({"PENCOLOR=clWhite", "PENWIDTH=100", "PENMODE=XOR", "LINE=0;500;2100;500", "PENMODE=COPY",
               "LINE=0;1500;2100;1500", "PENMODE=NOP", "PENCOLOR=clBlack", "LINE=0;2500;2100;2500"}));
    QImage image(210, 297, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        pp.StretchDraw(p, QRectF(0, 0, 210, 297));
    }
    EXPECT_EQ(image.pixel(100, 50), QColor(Qt::black).rgb());  // white XOR white
    EXPECT_EQ(image.pixel(100, 150), QColor(Qt::white).rgb()); // white copied
    EXPECT_EQ(image.pixel(100, 250), QColor(Qt::white).rgb()); // nothing drawn
}
