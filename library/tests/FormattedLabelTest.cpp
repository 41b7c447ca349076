/*
 * Tests label markup at three levels: the layout engine on a fake canvas, the real label widget,
 * and the parsers that turn style names into values. On the fake canvas text sizes are fixed, so
 * expected positions are plain arithmetic and do not depend on installed fonts. Layout tests
 * either paint a caption and read back what was drawn, or call Reset and then apply single tags to
 * watch the position and state change. The widget tests use real font metrics and therefore take
 * positions from the label itself.
 */
#include "library/FormattedLabelUnit.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace library;

namespace
{

// Every character 6 pixels wide (7 in bold), every line 13 pixels high;
// records what is drawn.
class TFakeCanvas : public TLabelCanvas
{
public:
    // Copies the colour and font flags at the moment of drawing, since later tags go on changing
    // the state.
    struct TDrawn
    {
        QString Text;
        QRect Rect;
        platform::TColor Color;
        bool Underline;
        bool Bold;
    };

    int TextWidth(const TLabelCanvasState& State, const QString& Text) override
    {
        return static_cast<int>(Text.size()) * (State.Font.bold() ? 7 : 6);
    }
    int TextHeight(const TLabelCanvasState&) override { return 13; }
    // The alignment argument is not recorded, so a test sees alignment only through the position
    // of Rect.
    void DrawText(const TLabelCanvasState& State, const QRect& Rect, const QString& Text, TAlignment) override
    {
        drawn.push_back({Text, Rect, State.FontColor, State.Font.underline(), State.Font.bold()});
    }

    // One entry per DrawText call in drawing order, which need not be one per line: a change of
    // font or column starts a new entry. Nothing clears it, so a test that paints afresh uses a
    // new fixture.
    std::vector<TDrawn> drawn;
};

struct LayoutFixture
{
    TFakeCanvas canvas;
    TFormattedLayoutOptions options;
    TLabelCanvasState state;
    // Builds a new layout on each call. Options and state are to be set before it, and the fixture
    // must outlive the layout, which draws into its canvas.
    TFormattedLayout layout() { return TFormattedLayout(canvas, state, options); }
};

// Paints with the default options and returns each drawn text with its top left corner. The
// defaults leave room for many characters, 300 / 6 = 50, but only one line of 13 pixels.
std::vector<std::pair<QString, QPoint>> drawnLines(const QString& caption, int width = 300, int height = 13)
{
    LayoutFixture f;
    f.layout().Paint(caption, QRect(0, 0, width, height), tlTop);
    std::vector<std::pair<QString, QPoint>> lines;
    for (const auto& d : f.canvas.drawn)
        lines.emplace_back(d.Text, d.Rect.topLeft());
    return lines;
}

} // namespace

TEST(FormattedLabelLayout, LineBreakTagsDrawLikeARealLineBreak)
{
    const auto tags = drawnLines(QStringLiteral("Első sor<CR><LF>Második sor"));
    const auto breaks = drawnLines(QStringLiteral("Első sor\r\nMásodik sor"));
    ASSERT_EQ(tags.size(), 2u);
    // Compares text and position together, so the tags may leave no trace of their own in the
    // drawn lines.
    EXPECT_EQ(tags, breaks);
    EXPECT_EQ(tags[0].second, QPoint(0, 0));
    EXPECT_EQ(tags[1].first, QStringLiteral("Második sor"));
    EXPECT_EQ(tags[1].second, QPoint(0, 13));
}

TEST(FormattedLabelLayout, TabStopsAndTheirZeroWidth)
{
    LayoutFixture f;
    auto layout = f.layout();
    layout.Reset();
    // The default stops are 64 apart: from 0 the first tab goes to 64, and from exactly 64 the
    // next one goes on to 128 instead of staying.
    layout.ApplyTag(QStringLiteral("TAB"));
    EXPECT_EQ(layout.X(), 64);
    layout.ApplyTag(QStringLiteral("tab"));
    EXPECT_EQ(layout.X(), 128);
    EXPECT_EQ(layout.MaxX(), 128);

    // Text in between: the next stop after x = 64 + 5 * 6.
    EXPECT_EQ(drawnLines(QStringLiteral("<TAB>abcde<TAB>x"))[1].second.x(), 128);

    // With a tab width of 0 there are no stops, so TAB leaves X where INDENT put it.
    f.options.TabWidth = 0;
    auto noTabs = f.layout();
    noTabs.Reset();
    noTabs.ApplyTag(QStringLiteral("INDENT=7"));
    noTabs.ApplyTag(QStringLiteral("TAB"));
    EXPECT_EQ(noTabs.X(), 7);
}

TEST(FormattedLabelLayout, LineFeedFactorsAndPixels)
{
    // Named factors are shares of the 13 pixel line height, rounded: THREEFOURTH is 9.75 and gives
    // 10, ONEEIGHTH is 1.625 and gives 2. A plain number is pixels and may be negative, which
    // moves up; an unreadable value moves nothing.
    const struct
    {
        const char* tag;
        int dy;
    } cases[] = {
        {"LF", 13},          {"LF=DOUBLE", 26},  {"LF=HALF", 6}, // 6.5 rounds to even
        {"lf=third", 4},     {"LF=QUARTER", 3},  {"LF=THREEFOURTH", 10}, {"LF=SEVENEIGHTH", 11},
        {"LF=ONEEIGHTH", 2}, {"LF=TWOTHIRD", 9}, {"LF=TRIPLE", 39},      {"LF=5", 5},
        {"LF=-3", -3},       {"LF=abc", 0},
    };
    for (const auto& c : cases) {
        // A new fixture and Reset for each case start Y at 0, so Y is the effect of that one tag.
        LayoutFixture f;
        auto layout = f.layout();
        layout.Reset();
        layout.ApplyTag(QString::fromLatin1(c.tag));
        EXPECT_EQ(layout.Y(), c.dy) << c.tag;
    }
}

TEST(FormattedLabelLayout, LinkIsBlueUnderlinedAndHasItsHitRectangle)
{
    LayoutFixture f;
    // Red differs from the link blue, so the last checks can show that the closing tag brings back
    // the former colour.
    f.state.FontColor = platform::clRed;
    const auto elements =
        f.layout().Paint(QStringLiteral("Click <LINK=help>here</L> now"), QRect(0, 0, 300, 13), tlTop);
    // The text before, inside and after the link gives three elements; the closing tag adds no
    // extra one.
    ASSERT_EQ(elements.size(), 3);
    EXPECT_EQ(elements[1].Tag, QStringLiteral("LINK=help"));
    EXPECT_EQ(elements[1].Text, QStringLiteral("here"));
    ASSERT_EQ(elements[1].HitRects.size(), 1);
    // A text ending in a blank keeps one more blank: "Click  " is 7 characters.
    EXPECT_EQ(elements[1].HitRects[0], QRect(42, 0, 24, 13));

    ASSERT_EQ(f.canvas.drawn.size(), 3u);
    EXPECT_EQ(f.canvas.drawn[1].Color, platform::clBlue);
    EXPECT_TRUE(f.canvas.drawn[1].Underline);
    EXPECT_EQ(f.canvas.drawn[2].Text.trimmed(), QStringLiteral("now"));
    EXPECT_EQ(f.canvas.drawn[2].Color, platform::clRed);
    EXPECT_FALSE(f.canvas.drawn[2].Underline);
    // The text after the link starts at 42 + 24 = 66, right where the link rectangle ends.
    EXPECT_EQ(f.canvas.drawn[2].Rect.left(), 66);
}

TEST(FormattedLabelLayout, LongUnwrappedTextIsShortenedOnlyWhenAsked)
{
    // Ten characters need 60 pixels and the rectangle has 40. Three letters and three dots take
    // 36, and one more letter would need 42. With AutoSize on, the text is not shortened even when
    // dots are asked for.
    const struct
    {
        bool dotted;
        bool autoSize;
        const char* shown;
    } cases[] = {{true, false, "abc..."}, {false, false, "abcdefghij"}, {true, true, "abcdefghij"}};
    for (const auto& c : cases) {
        LayoutFixture f;
        // Wrapping must be off, or the text could be broken over lines instead of being shortened.
        f.options.WordWrap = false;
        f.options.DottedLongText = c.dotted;
        f.options.AutoSize = c.autoSize;
        f.layout().Paint(QStringLiteral("abcdefghij"), QRect(0, 0, 40, 13), tlTop);
        ASSERT_EQ(f.canvas.drawn.size(), 1u);
        EXPECT_EQ(f.canvas.drawn[0].Text, QString::fromLatin1(c.shown));
    }
}

TEST(FormattedLabelLayout, WordWrapAndMeasuring)
{
    LayoutFixture f;
    auto layout = f.layout();
    // At 50 pixels "aaa bbb" (42) fits and the third word (66 in all) does not, so two lines of 13
    // make 26. At 100 it all fits on one.
    EXPECT_EQ(layout.MeasureHeight(QStringLiteral("aaa bbb ccc"), 50), 26);
    EXPECT_EQ(layout.MeasureHeight(QStringLiteral("aaa bbb ccc"), 100), 13);
    // A width of -1 sets no limit, so the result is the natural width: 11 characters of 6 pixels,
    // or with line breaks the widest line, 6 * 6 = 36.
    EXPECT_EQ(layout.MeasureWidth(QStringLiteral("aaa bbb ccc"), -1), 66);
    EXPECT_EQ(layout.MeasureWidth(QStringLiteral("aaa<CR><LF>bbbbbb"), -1), 36);
    // Blanks and line breaks alone have no width, and an empty caption has no height, not even
    // that of one line.
    EXPECT_EQ(layout.MeasureWidth(QStringLiteral("  \r\n "), -1), 0);
    EXPECT_EQ(layout.MeasureHeight(QString(), 100), 0);

    const auto lines = drawnLines(QStringLiteral("aaa bbb ccc"), 50, 100);
    ASSERT_EQ(lines.size(), 2u);
    // Trimmed because the blank at the break may stay with the first line; the second line has to
    // match exactly and so may not start with one.
    EXPECT_EQ(lines[0].first.trimmed(), QStringLiteral("aaa bbb"));
    EXPECT_EQ(lines[1], std::make_pair(QStringLiteral("ccc"), QPoint(0, 13)));
}

// A word wider than the label (a long path) is broken over lines, every
// character kept, instead of being cut off at the right edge.
TEST(FormattedLabelLayout, AWordWiderThanTheLabelIsBrokenNotLost)
{
    const QString path = QStringLiteral("/var/lib/firebird/data/konyveles_2026_ceg.fdb");
    const auto lines = drawnLines(QStringLiteral("Hiba: ") + path + QStringLiteral(" nem nyitható"), 60, 200);
    QString all;
    for (const auto& [text, pos] : lines) {
        // Ten characters fit into 60 pixels. Trailing blanks are left out of the count, as they
        // may hang over the edge.
        EXPECT_LE(text.trimmed().size() * 6, 60) << text.toStdString();
        EXPECT_EQ(pos.x(), 0);
        all += text;
    }
    // Joining the pieces must give the path back unchanged, so a break may neither drop a
    // character nor add a hyphen or blank.
    EXPECT_TRUE(all.contains(path)) << all.toStdString();
    EXPECT_TRUE(all.endsWith(QStringLiteral("nyitható")));
    // Each piece lies exactly one line below the one before, so breaking the word leaves no empty
    // or overlapping line.
    for (size_t i = 1; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].second.y(), lines[i - 1].second.y() + 13);
    LayoutFixture f;
    EXPECT_EQ(f.layout().MeasureHeight(path, 60), 13 * 5) << "45 characters, 10 to a line";
}

TEST(FormattedLabelLayout, ColumnsFontsAndVerticalLayout)
{
    // A right-aligned column of 100 pixels, then the next column starts after it.
    auto lines = drawnLines(QStringLiteral("<ALIGN=RIGHT;100>abc<ALIGN=LEFT>d"));
    ASSERT_EQ(lines.size(), 2u);
    // "abc" is 18 wide, so right-aligned in 100 pixels it starts at 82. The next column starts at
    // 100, the end of the column and not of the text.
    EXPECT_EQ(lines[0].second.x(), 82);
    EXPECT_EQ(lines[1].second.x(), 100);

    LayoutFixture f;
    f.layout().Paint(QStringLiteral("a<BOLD>b<NORMAL>c<FONTSTYLE=bold underline>d"), QRect(0, 0, 300, 13),
                     tlTop);
    ASSERT_EQ(f.canvas.drawn.size(), 4u);
    EXPECT_FALSE(f.canvas.drawn[0].Bold);
    EXPECT_TRUE(f.canvas.drawn[1].Bold);
    EXPECT_FALSE(f.canvas.drawn[2].Bold);
    EXPECT_TRUE(f.canvas.drawn[3].Bold && f.canvas.drawn[3].Underline);
    // The bold "b" is 7 wide and "a" and "c" are 6, so "d" starts at 19. A wrong font during
    // measuring would shift it.
    EXPECT_EQ(f.canvas.drawn[3].Rect.left(), 6 + 7 + 6);

    LayoutFixture centred;
    centred.layout().Paint(QStringLiteral("one line"), QRect(0, 0, 300, 100), tlCenter);
    ASSERT_EQ(centred.canvas.drawn.size(), 1u);
    // The free height of 87 is halved as an integer, giving 43; at the bottom the whole 87 lies
    // above the line.
    EXPECT_EQ(centred.canvas.drawn[0].Rect.top(), (100 - 13) / 2);
    LayoutFixture bottom;
    bottom.layout().Paint(QStringLiteral("one line"), QRect(0, 0, 300, 100), tlBottom);
    EXPECT_EQ(bottom.canvas.drawn[0].Rect.top(), 87);
}

TEST(FormattedLabelLayout, OutsideTextIsShownLiterally)
{
    // A Windows path in angle brackets and a lone "<" both look like markup, so unescaped they
    // would be taken for tags and vanish from the message.
    const QString outside = QStringLiteral("Nem nyitható: <C:\\adat\\06berceg.dat> (a<b)");
    const QString markup = QStringLiteral("Hiba: <BOLD>") + PlainTextToMarkup(outside);
    EXPECT_EQ(MarkupToPlainText(markup), QStringLiteral("Hiba: ") + outside);
    const auto elements = TFormattedLayout::ParseMarkup(markup);
    // Only the part before BOLD and the part after it: the brackets in the escaped text start no
    // further element.
    ASSERT_EQ(elements.size(), 2);
    EXPECT_EQ(elements[1].Tag, QStringLiteral("BOLD"));
    EXPECT_EQ(elements[1].Text, outside);

    // An unterminated tag swallows the rest, as before; the plain form does not.
    EXPECT_EQ(MarkupToPlainText(QStringLiteral("a<b")), QStringLiteral("a"));
    EXPECT_EQ(MarkupToPlainText(PlainTextToMarkup(QStringLiteral("a<b"))), QStringLiteral("a<b"));
}

TEST(FormattedLabelWidget, ClickOnLinkRaisesOnClickLink)
{
    TFormattedLabel label;
    label.resize(300, 40);
    // The capital H in the address checks that the target reaches the handler with its case
    // unchanged.
    label.SetCaption(QStringLiteral("Click <LINK=https://example.org/Help>here</L> now"));
    QString text, url;
    int clicks = 0;
    label.OnClickLink = [&](TFormattedLabel*, const QString& t, const QString& u) {
        text = t;
        url = u;
    };
    label.OnClick = [&](TFormattedLabel*) { ++clicks; };
    // The label is never shown here, so the layout is computed explicitly; the hit rectangles read
    // below come from it.
    label.UpdateLayout();
    const auto& link = label.Elements().at(1);
    ASSERT_FALSE(link.HitRects.isEmpty());
    const QPoint inside = link.HitRects.first().center();
    EXPECT_EQ(label.TextAt(inside.x(), inside.y()), QStringLiteral("here"));

    QTest::mouseClick(&label, Qt::LeftButton, {}, inside);
    EXPECT_EQ(text, QStringLiteral("here"));
    EXPECT_EQ(url, QStringLiteral("https://example.org/Help"));
    // A click on a link goes to OnClickLink alone; OnClick is kept for clicks elsewhere, as the
    // next step shows.
    EXPECT_EQ(clicks, 0);

    const QRect first = label.Elements().at(0).HitRects.first();
    QTest::mouseClick(&label, Qt::LeftButton, {}, first.center());
    EXPECT_EQ(clicks, 1);

    // 20000 is not accepted and the width reads back as 64, while 0 is a valid value that turns
    // the stops off.
    label.SetTabWidth(20000);
    EXPECT_EQ(label.TabWidth(), 64);
    label.SetTabWidth(0);
    EXPECT_EQ(label.TabWidth(), 0);
}

TEST(FormattedLabelWidget, AutoHeightFollowsTheText)
{
    TFormattedLabel label;
    // The starting height of 5 is too small for even one line, so the label must grow by itself.
    label.resize(200, 5);
    label.SetCaption(QStringLiteral("one<CR><LF>two<CR><LF>three"));
    label.SetAutoHeight(true);
    // Taken from the label's own font, so the test holds with whatever font is installed.
    const int line = QFontMetrics(label.font()).height();
    EXPECT_EQ(label.height(), 3 * line);
    EXPECT_EQ(label.MeasureHeight(label.Caption(), 200), 3 * line);
}

TEST(GraphicUnit, StyleNames)
{
    // The last name has no separator behind it and still counts, and case does not matter.
    EXPECT_EQ(StrToFontStyles(QStringLiteral("bold italic"), QStringLiteral(" ")),
              TFontStyles(fsBold | fsItalic));
    EXPECT_EQ(StrToFontStyles(QStringLiteral("UNDERLINE,STRIKEOUT"), QStringLiteral(",")),
              TFontStyles(fsUnderline | fsStrikeOut));
    // Substring tests: a name must be followed by the separator.
    EXPECT_EQ(StrToFontStyles(QStringLiteral("BOLDER"), QStringLiteral(" ")), TFontStyles(0));
    // Only what follows the name is checked, so extra letters in front of it do no harm.
    EXPECT_EQ(StrToFontStyles(QStringLiteral("xbold"), QStringLiteral(" ")), TFontStyles(fsBold));

    // Surrounding blanks and case are ignored. The last entry is an unknown name, which falls back
    // to solid, and so does "wavy" among the pens.
    const std::pair<const char*, TBrushStyle> brushes[] = {
        {" clear ", bsClear},       {"Horizontal", bsHorizontal},
        {"VERTICAL", bsVertical},   {"fdiagonal", bsFDiagonal},
        {"BDIAGONAL", bsBDiagonal}, {"cross", bsCross},
        {"DIAGCROSS", bsDiagCross}, {"dots", bsSolid}};
    for (const auto& [name, style] : brushes)
        EXPECT_EQ(StrToBrushStyle(QString::fromLatin1(name)), style) << name;
    const std::pair<const char*, TPenStyle> pens[] = {{"dash", psDash},       {"DOT", psDot},
                                                      {"DASHDOT", psDashDot}, {"dashdotdot", psDashDotDot},
                                                      {"CLEAR", psClear},     {"INSIDEFRAME", psInsideFrame},
                                                      {"wavy", psSolid}};
    for (const auto& [name, style] : pens)
        EXPECT_EQ(StrToPenStyle(QString::fromLatin1(name)), style) << name;
}

TEST(FormattedLabelLayout, ColourBrushPenAndFontTags)
{
    LayoutFixture f;
    // Differs from the sizes used later, so 12 and 8 must come from the FONT tags and not from the
    // starting font.
    f.state.Font.setPointSize(11);
    auto layout = f.layout();
    layout.Reset();
    layout.ApplyTag(QStringLiteral("COLOR=clRed"));
    EXPECT_EQ(layout.State().FontColor, platform::clRed);
    // Green is the middle byte, so this value reads the same in RGB and BGR order and does not pin
    // the order down.
    layout.ApplyTag(QStringLiteral("COLOR=$00FF00"));
    EXPECT_EQ(layout.State().FontColor, platform::clLime);
    // An unreadable colour leaves the previous one in place instead of falling back to a default.
    layout.ApplyTag(QStringLiteral("COLOR=not a colour"));
    EXPECT_EQ(layout.State().FontColor, platform::clLime);

    // A colour makes a clear brush solid; a style set later wins.
    layout.ApplyTag(QStringLiteral("BRUSHCOLOR=clYellow"));
    EXPECT_EQ(layout.State().BrushColor, platform::clYellow);
    EXPECT_EQ(layout.State().BrushStyle, bsSolid);
    layout.ApplyTag(QStringLiteral("BRUSHSTYLE=CROSS"));
    EXPECT_EQ(layout.State().BrushStyle, bsCross);
    layout.ApplyTag(QStringLiteral("PENSTYLE=DOT"));
    EXPECT_EQ(layout.State().PenStyle, psDot);

    layout.ApplyTag(QStringLiteral("FONT=Courier New;12;BOLD ITALIC"));
    EXPECT_EQ(layout.State().Font.pointSize(), 12);
    EXPECT_TRUE(layout.State().Font.bold());
    EXPECT_TRUE(layout.State().Font.italic());
    EXPECT_EQ(layout.State().Font.family().toUpper(), QStringLiteral("COURIER NEW"));
    // Name and size count only when a ";" follows them: size 8 then.
    layout.ApplyTag(QStringLiteral("FONT=Arial;10"));
    EXPECT_EQ(layout.State().Font.pointSize(), 8);
    EXPECT_FALSE(layout.State().Font.bold());
    layout.ApplyTag(QStringLiteral("FONTSTYLE=underline"));
    EXPECT_TRUE(layout.State().Font.underline());
    layout.ApplyTag(QStringLiteral("NORMAL"));
    EXPECT_FALSE(layout.State().Font.underline());

    layout.ApplyTag(QStringLiteral("ALIGN=CENTER;80"));
    EXPECT_EQ(layout.ColumnMode(), TFormattedLayout::cmCenter);
    EXPECT_EQ(layout.ColumnWidth(), 80);
    // An unknown alignment keeps the former mode, but since no width is given the column width
    // goes back to 0.
    layout.ApplyTag(QStringLiteral("ALIGN=SIDEWAYS"));
    EXPECT_EQ(layout.ColumnMode(), TFormattedLayout::cmCenter);
    EXPECT_EQ(layout.ColumnWidth(), 0);
    // INDENT without a number goes to 20, and the unknown tag after it changes nothing.
    layout.ApplyTag(QStringLiteral("INDENT"));
    layout.ApplyTag(QStringLiteral("UNKNOWN=1"));
    EXPECT_EQ(layout.X(), 20);
}
