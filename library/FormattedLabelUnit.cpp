/*
 * Lays out, measures and draws short texts with inline tags, and provides a label widget that
 * shows them and reports clicks on links. ParseMarkup cuts the caption into elements, each a tag
 * with the text after it; runAll then applies the tag and places the text, moving a pen (m_x, m_y)
 * that carries over from element to element. Drawing and measuring share this path and differ only
 * in the Draw flag and the canvas. Reset must come before each run, because pen, font and colours
 * are kept between calls. The label stores the laid-out elements, whose hit rectangles answer the
 * mouse.
 */
#include "library/FormattedLabelUnit.h"

#include "platform/Exceptions.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>
#include <optional>

namespace library
{

namespace
{

constexpr int kMaxTabWidth = 16384;
constexpr int kMaxLinkLength = 255;
const QString kDots = QStringLiteral("...");

// Reads a decimal number, or a hexadecimal one after "$": "$1F" gives 31. Empty or unreadable text
// gives no value, so each caller picks its own default.
std::optional<int> toInt(const QString& Text)
{
    const QString s = Text.trimmed();
    bool ok = false;
    int value = 0;
    if (s.startsWith(QLatin1Char('$')))
        value = s.mid(1).toInt(&ok, 16);
    else
        value = s.toInt(&ok, 10);
    if (!ok) return std::nullopt;
    return value;
}

// Halves go to the even neighbour, as the old run-time library rounded.
int roundEven(double Value)
{
    return static_cast<int>(std::nearbyint(Value));
}

// Only the start is compared, because the tag still carries its argument here, as in "LINK=page2".
bool isLinkTag(const QString& Tag)
{
    return Tag.startsWith(QLatin1String("LINK"), Qt::CaseInsensitive);
}

// Splits "NAME=ARGUMENT".
void splitTag(const QString& Tag, QString& Name, QString& Argument)
{
    // Only the first "=" splits, so "LINK=a=b" gives "LINK" and "a=b". The name is trimmed but the
    // argument is not. A tag without "=" and one with nothing after it both give an empty
    // argument; where that matters the caller must look at the tag itself.
    const qsizetype eq = Tag.indexOf(QLatin1Char('='));
    if (eq < 0) {
        Name = Tag.trimmed();
        Argument.clear();
    } else {
        Name = Tag.left(eq).trimmed();
        Argument = Tag.mid(eq + 1);
    }
}

// A canvas over a QPainter it does not own. With a null painter it still measures, and drawing
// does nothing, so a layout can run outside a paint event.
class TPainterCanvas : public TLabelCanvas
{
public:
    TPainterCanvas(QPainter* Painter, const QColor& DefaultText)
        : m_painter(Painter), m_defaultText(DefaultText)
    {
    }

    int TextWidth(const TLabelCanvasState& State, const QString& Text) override
    {
        return metrics(State).horizontalAdvance(Text);
    }

    int TextHeight(const TLabelCanvasState& State) override { return metrics(State).height(); }

    void DrawText(const TLabelCanvasState& State, const QRect& Rect, const QString& Text,
                  TAlignment Alignment) override
    {
        if (!m_painter) return;
        m_painter->setFont(State.Font);
        // Left plus width is used for the right edge because QRect::right() is one less. For a
        // rectangle at 10 that is 100 wide and a text of 40, right alignment starts at 70 and
        // centring at 40.
        const int textWidth = TextWidth(State, Text);
        int left = Rect.left();
        if (Alignment == taRightJustify)
            left = Rect.left() + Rect.width() - textWidth;
        else if (Alignment == taCenter)
            left = Rect.left() + (Rect.width() - textWidth) / 2;
        const QRect textRect(left, Rect.top(), textWidth, TextHeight(State));
        // The background is filled behind the text only, not over the whole rectangle, and a clear
        // brush leaves what is already there.
        if (State.BrushStyle != bsClear) {
            QColor brush = platform::ToQColor(State.BrushColor);
            if (brush.isValid())
                m_painter->fillRect(textRect, QBrush(brush, ToQtBrushStyle(State.BrushStyle)));
        }
        // A font colour without a valid QColor falls back to the text colour given by the widget.
        QColor color = platform::ToQColor(State.FontColor);
        if (!color.isValid()) color = m_defaultText;
        m_painter->setPen(color);
        m_painter->drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextExpandTabs,
                            Text);
    }

private:
    // Word wrapping measures the same font many times over, so the metrics are rebuilt only when
    // the font differs from the last one. The reference holds until the next call with another
    // font.
    const QFontMetrics& metrics(const TLabelCanvasState& State)
    {
        if (!m_metrics || !(m_font == State.Font)) {
            m_font = State.Font;
            m_metrics.emplace(m_font);
        }
        return *m_metrics;
    }

    QPainter* m_painter;
    QColor m_defaultText;
    QFont m_font;
    std::optional<QFontMetrics> m_metrics;
};

} // namespace

TLabelCanvas::~TLabelCanvas() = default;

// Does nothing by default, so a canvas meant only for measuring need not override it.
void TLabelCanvas::DrawText(const TLabelCanvasState&, const QRect&, const QString&, TAlignment) {}

QString PlainTextToMarkup(const QString& Text)
{
    QString result = Text;
    // Escaping "<" is enough, since ">" outside a tag is read as plain text. Line breaks are left
    // for ParseMarkup, which turns them into tags.
    result.replace(QLatin1Char('<'), QLatin1String("<LT>"));
    return result;
}

QString MarkupToPlainText(const QString& Markup)
{
    QString result;
    for (const TFormattedElement& e : TFormattedLayout::ParseMarkup(Markup)) {
        QString name, argument;
        // A tag stands before its text, so its character goes in first. CR adds nothing, so "\r\n"
        // comes back as "\n", and an LF gives one line break whatever its argument.
        splitTag(e.Tag.toUpper(), name, argument);
        if (name == QLatin1String("LF"))
            result += QLatin1Char('\n');
        else if (name == QLatin1String("TAB"))
            result += QLatin1Char('\t');
        result += e.Text;
    }
    return result;
}

// --- TFormattedLayout -----------------------------------------------------

TFormattedLayout::TFormattedLayout(TLabelCanvas& Canvas, const TLabelCanvasState& BaseState,
                                   const TFormattedLayoutOptions& Options)
    : m_canvas(Canvas), m_base(BaseState), m_options(Options), m_state(BaseState)
{
}

QList<TFormattedElement> TFormattedLayout::ParseMarkup(const QString& Caption)
{
    // Line breaks are turned into tags first, so the loop below has only tags and text to tell
    // apart.
    QString s;
    s.reserve(Caption.size());
    for (QChar c : Caption) {
        if (c == QLatin1Char('\r'))
            s += QLatin1String("<CR>");
        else if (c == QLatin1Char('\n'))
            s += QLatin1String("<LF>");
        else
            s += c;
    }

    QList<TFormattedElement> elements;
    // Text before the first tag gets an element with an empty tag. "a<BOLD>b<LT>c" gives two
    // elements: no tag with "a", and BOLD with "b<c".
    TFormattedElement current;
    qsizetype i = 0;
    const qsizetype n = s.size();
    while (i < n) {
        if (s[i] != QLatin1Char('<')) {
            const qsizetype next = s.indexOf(QLatin1Char('<'), i);
            const qsizetype end = next < 0 ? n : next;
            current.Text += QStringView(s).mid(i, end - i);
            i = end;
            continue;
        }
        const qsizetype close = s.indexOf(QLatin1Char('>'), i + 1);
        // Without a closing ">" the whole rest of the caption becomes the tag and parsing ends
        // there.
        const QString tag = s.mid(i + 1, close < 0 ? -1 : close - i - 1);
        i = close < 0 ? n : close + 1;
        // LT is an escaped "<" and not a tag of its own, so it joins the current text and does not
        // start a new element.
        if (close >= 0 && tag.compare(QLatin1String("LT"), Qt::CaseInsensitive) == 0) {
            current.Text += QLatin1Char('<');
            continue;
        }
        // An element with neither tag nor text is left out, so a caption that begins with a tag
        // has no empty element in front and an empty caption gives an empty list.
        if (!current.Tag.isEmpty() || !current.Text.isEmpty()) elements.append(current);
        current = TFormattedElement{tag, QString(), {}};
    }
    if (!current.Tag.isEmpty() || !current.Text.isEmpty()) elements.append(current);
    return elements;
}

void TFormattedLayout::Reset(int StartY)
{
    m_state = m_base;
    m_x = 0;
    m_y = StartY;
    m_maxX = 0;
    m_maxTextHeight = 0;
    m_columnMode = cmLeft;
    m_columnWidth = 0;
    // The saved look starts as the base look, so a closing link tag without an opening one falls
    // back to it.
    m_savedColor = m_base.FontColor;
    m_savedStyle = FontStylesOf(m_base.Font);
}

int TFormattedLayout::width(const QString& Text)
{
    return m_canvas.TextWidth(m_state, Text);
}

int TFormattedLayout::lineHeight()
{
    return m_canvas.TextHeight(m_state);
}

void TFormattedLayout::ApplyTag(const QString& Tag)
{
    // Names match in any case because the whole tag is put in capitals, the argument included.
    // Code that needs the argument as written must take it from the element's own Tag. An unknown
    // name falls through all branches and changes nothing.
    const QString tag = Tag.toUpper();
    QString name, argument;
    splitTag(tag, name, argument);

    if (name == QLatin1String("CR")) {
        // CR only takes the pen back to the left edge and LF only moves it down. It takes both, as
        // in "\r\n", to begin a new line at the left.
        m_x = 0;
    } else if (name == QLatin1String("LF")) {
        static const struct
        {
            const char* name;
            double factor;
        } factors[] = {
            {"DOUBLE", 2},         {"TRIPLE", 3},         {"HALF", 1.0 / 2},        {"THIRD", 1.0 / 3},
            {"QUARTER", 1.0 / 4},  {"TWOTHIRD", 2.0 / 3}, {"THREEFOURTH", 3.0 / 4}, {"SEVENEIGHTH", 7.0 / 8},
            {"ONEEIGHTH", 1.0 / 8}};
        const QString arg = argument.trimmed();
        // The tag is searched for "=" because a bare LF moves one line down, while "LF=" with an
        // empty argument moves by 0. A known word gives a multiple of the current font's line
        // height, a number gives pixels, and anything else counts as 0.
        if (!tag.contains(QLatin1Char('='))) {
            m_y += lineHeight();
        } else {
            bool known = false;
            for (const auto& f : factors) {
                if (arg == QLatin1String(f.name)) {
                    // With a line height of 15, HALF gives 7.5 and moves 8; with 13 it gives 6.5
                    // and moves 6.
                    m_y += roundEven(lineHeight() * f.factor);
                    known = true;
                    break;
                }
            }
            if (!known) m_y += toInt(arg).value_or(0);
        }
    } else if (name == QLatin1String("TAB")) {
        // A zero width would divide by zero; the tag then keeps the pen where it is.
        const int tab = m_options.TabWidth;
        // Moves to the next multiple of the tab width. With a width of 50, a pen at 70 goes to
        // 100, and a pen already at 100 goes on to 150.
        if (tab > 0) m_x = tab * ((m_x + tab) / tab);
    } else if (name == QLatin1String("INDENT")) {
        // Relative to the pen; a missing or unreadable number counts as 20.
        m_x += toInt(argument).value_or(20);
    } else if (name == QLatin1String("ALIGN")) {
        // "RIGHT;100" aligns within a column 100 wide that starts at the pen. Without a number the
        // width is 0, which stands for the whole rectangle. An unknown mode word keeps the old
        // mode, but the width is replaced all the same.
        const qsizetype semi = argument.indexOf(QLatin1Char(';'));
        const QString mode = (semi < 0 ? argument : argument.left(semi)).trimmed();
        if (mode == QLatin1String("LEFT"))
            m_columnMode = cmLeft;
        else if (mode == QLatin1String("RIGHT"))
            m_columnMode = cmRight;
        else if (mode == QLatin1String("CENTER"))
            m_columnMode = cmCenter;
        m_columnWidth = semi < 0 ? 0 : toInt(argument.mid(semi + 1)).value_or(0);
    } else if (name == QLatin1String("COLOR")) {
        // An unreadable colour raises EConvertError; it is swallowed so that a bad tag leaves the
        // colour as it was and does not break off the layout.
        try {
            m_state.FontColor = platform::StringToColor(argument);
        } catch (const platform::EConvertError&) {
        }
    } else if (name == QLatin1String("BRUSHCOLOR")) {
        // The conversion comes before both changes, so a colour that cannot be read leaves the
        // brush style alone too.
        try {
            m_state.BrushColor = platform::StringToColor(argument);
            // A colour given to a clear brush makes it solid, as the old canvas did.
            if (m_state.BrushStyle == bsClear) m_state.BrushStyle = bsSolid;
        } catch (const platform::EConvertError&) {
        }
    } else if (name == QLatin1String("BRUSHSTYLE")) {
        m_state.BrushStyle = StrToBrushStyle(argument);
    } else if (name == QLatin1String("PENSTYLE")) {
        m_state.PenStyle = StrToPenStyle(argument);
    } else if (name == QLatin1String("FONT")) {
        // Fields are taken off from the left and what remains is the style list. "ARIAL;10;BOLD"
        // gives name, size and style; with a single semicolon the part after it is styles and the
        // size stays 8.
        QString rest = argument;
        QString fontName;
        int size = 8;
        qsizetype semi = rest.indexOf(QLatin1Char(';'));
        if (semi >= 0) {
            fontName = rest.left(semi);
            rest = rest.mid(semi + 1);
            semi = rest.indexOf(QLatin1Char(';'));
            if (semi >= 0) {
                size = toInt(rest.left(semi)).value_or(8);
                rest = rest.mid(semi + 1);
            }
        }
        // An empty name starts from the base font, not from the font in force at this point.
        QFont font = fontName.trimmed().isEmpty() ? FontByName(m_base.Font, QString(), size)
                                                  : FontByName(m_state.Font, fontName, size);
        ApplyFontStyles(font, StrToFontStyles(rest, QStringLiteral(" ")));
        m_state.Font = font;
    } else if (name == QLatin1String("FONTSTYLE")) {
        ApplyFontStyles(m_state.Font, StrToFontStyles(argument, QStringLiteral(" ")));
    } else if (name == QLatin1String("BOLD")) {
        m_state.Font.setBold(true);
    } else if (name == QLatin1String("UNDERLINE")) {
        m_state.Font.setUnderline(true);
    } else if (name == QLatin1String("NORMAL")) {
        ApplyFontStyles(m_state.Font, 0);
    } else if (name == QLatin1String("LINK")) {
        // The look before the link is kept for the closing tag. There is room for one look only,
        // so links cannot be nested.
        m_savedColor = m_state.FontColor;
        m_savedStyle = FontStylesOf(m_state.Font);
        m_state.FontColor = platform::clBlue;
        m_state.Font.setUnderline(true);
    } else if (tag.size() >= 2 && tag.startsWith(QLatin1String("/L"))) {
        // Puts back colour and styles as they were at the LINK tag, undoing changes of either made
        // inside the link. Any tag that begins with "/L" closes it.
        m_state.FontColor = m_savedColor;
        ApplyFontStyles(m_state.Font, m_savedStyle);
    }

    // A tag that moves the pen sideways counts towards the measured width even if no text follows.
    // The test on the first letter also lets in tags such as COLOR, which leave the pen alone.
    if (tag.startsWith(QLatin1Char('C')) || tag.startsWith(QLatin1Char('T')) ||
        name == QLatin1String("INDENT"))
        m_maxX = std::max(m_maxX, m_x);
}

// Gives the left edge in the coordinates of Rect. With a column, the line is placed inside it from
// the pen onwards: pen 20, column 100 and a line of 40 in a rectangle at 0 give 80 for right and
// 50 for centre. Without a column, right and centre use the whole rectangle and ignore the pen.
int TFormattedLayout::lineLeft(const QRect& Rect, int LineWidth) const
{
    const int left = Rect.left();
    const int right = Rect.left() + Rect.width();
    switch (m_columnMode) {
    case cmRight:
        return m_columnWidth > 0 ? left + m_x + m_columnWidth - LineWidth : right - LineWidth;
    case cmCenter:
        return m_columnWidth > 0 ? left + m_x + (m_columnWidth - LineWidth) / 2
                                 : left + (Rect.width() - LineWidth) / 2;
    case cmLeft:
        break;
    }
    return left + m_x;
}

// Puts out one finished line and records where it stands. The hit rectangle is added even when
// nothing is drawn, so a measuring run also leaves usable positions.
void TFormattedLayout::outputLine(TFormattedElement& Element, const QString& Line, int Left, int Top,
                                  const QRect& Rect, bool Draw)
{
    const int right = Rect.left() + Rect.width();
    const int bottom = Rect.top() + Rect.height();
    const QRect drawRect(Left, Top, right - Left, bottom - Top);
    if (Draw) m_canvas.DrawText(m_state, drawRect, Line, m_options.Alignment);
    const int lineWidth = width(Line);
    const int height = lineHeight();
    // The canvas aligns the text itself inside drawRect. This repeats its arithmetic and must stay
    // in step with it, or the mouse would find the text in the wrong place.
    int hitLeft = Left;
    if (m_options.Alignment == taRightJustify)
        hitLeft = right - lineWidth;
    else if (m_options.Alignment == taCenter)
        hitLeft = Left + (drawRect.width() - lineWidth) / 2;
    Element.HitRects.append(QRect(hitLeft, Top, lineWidth, height));
    m_maxTextHeight = std::max(m_maxTextHeight, height);
}

void TFormattedLayout::LayoutRun(TFormattedElement& Element, const QRect& Rect, bool Draw)
{
    // Paint lays each element out twice, so the rectangles of the earlier run have to go first. An
    // element without text ends up with none and cannot be hit.
    Element.HitRects.clear();
    if (Element.Text.isEmpty()) return;

    if (!m_options.WordWrap) {
        const QString& text = Element.Text;
        const int textWidth = width(text);
        const int top = Rect.top() + m_y;
        const int left = lineLeft(Rect, textWidth);
        QString shown = text;
        // Dots are added only when drawing, so they never change a measured size. With AutoSize
        // the text stays whole.
        if (Draw && m_options.DottedLongText && !m_options.AutoSize)
            shown = ShortenToFit(text, Rect.left() + Rect.width() - left);
        outputLine(Element, shown, left, top, Rect, Draw);
        // The pen moves by the full text width even if the text was shortened, so later elements
        // land where the measuring run put them.
        m_x += m_columnWidth > 0 ? m_columnWidth : textWidth;
        m_maxX = std::max(m_maxX, m_x);
        return;
    }

    // The extra space gives the last word an end like the others. "ab cd" becomes "ab cd " and is
    // taken as "ab" and "cd"; the added space is then not put back.
    QString rest = Element.Text + QLatin1Char(' ');
    QString line;
    while (!rest.isEmpty()) {
        const qsizetype space = rest.indexOf(QLatin1Char(' '));
        QString word = space > 0 ? rest.left(space) : QString();
        bool whole = false;
        // An empty word means that the rest starts with a space. If at most one word follows,
        // everything left is taken as it is; otherwise the space alone is moved to the line, so
        // leading and repeated spaces keep their width.
        if (word.isEmpty() && !rest.trimmed().contains(QLatin1Char(' '))) {
            word = rest;
            whole = true;
        }
        // A word wider than a whole line (a database path) is broken at the
        // edge rather than cut off there.
        if (line.isEmpty() && Rect.width() > 0 && width(word) > Rect.width()) {
            // Breaking starts at the left edge, so a pen left further right by an earlier element
            // first goes to the next line.
            if (m_x > 0) {
                m_y += lineHeight();
                m_maxX = std::max(m_maxX, m_x);
                m_x = 0;
            }
            // At least one character is taken even if none fits, otherwise the loop would never
            // end. With letters 8 wide and a width of 50, six go on the line.
            qsizetype fits = 1;
            while (fits < word.size() && width(word.left(fits + 1)) <= Rect.width())
                ++fits;
            const QString piece = word.left(fits);
            const int pieceWidth = width(piece);
            outputLine(Element, piece, lineLeft(Rect, pieceWidth), Rect.top() + m_y, Rect, Draw);
            m_maxX = std::max(m_maxX, m_columnWidth > 0 ? m_columnWidth : pieceWidth);
            m_y += lineHeight();
            // What is left goes through the loop again as a word of its own, and may be broken
            // again or joined by the words after it.
            rest = rest.mid(fits);
            continue;
        }
        // An empty line accepts its word whatever the width, so a word put off once is sure to be
        // taken next time. Otherwise some room must remain: with a width of 100 and the pen at 20,
        // 79 fits and 80 does not.
        if (line.isEmpty() || Rect.width() - width(line + word) - m_x > 0) {
            line += word;
            rest = whole ? QString() : rest.mid(word.size() + 1);
            // The space between words is restored only when more text follows, so the test above
            // measures the line without a trailing one.
            if (!rest.isEmpty()) line += QLatin1Char(' ');
            continue;
        }
        // The line is full: put it out and take the same word again on the next one.
        bool newLine = false;
        // A word wider than the whole rectangle is broken from the start of
        // the next line below, so the line in hand stays where it is.
        const int wordWidth = width(word);
        if (wordWidth > Rect.width() - m_x && wordWidth <= Rect.width()) {
            m_y += lineHeight();
            m_maxX = std::max(m_maxX, m_x);
            m_x = 0;
            newLine = true;
        }
        const int top = Rect.top() + m_y;
        if (!newLine) m_y += lineHeight();
        const int lineWidth = width(line);
        outputLine(Element, line, lineLeft(Rect, lineWidth), top, Rect, Draw);
        m_maxX = std::max(m_maxX, m_x + (m_columnWidth > 0 ? m_columnWidth : lineWidth));
        m_x = 0;
        line.clear();
    }
    // The last line stays open: the pen stops behind it and m_y is not moved on, so the next
    // element continues on the same line.
    if (!line.isEmpty()) {
        const int lineWidth = width(line);
        // With a width of 100 and the pen at 70, a last line of 40 moves down to the left edge and
        // leaves the pen at 40.
        if (lineWidth > Rect.width() - m_x) {
            m_y += lineHeight();
            m_maxX = std::max(m_maxX, m_x);
            m_x = 0;
        }
        outputLine(Element, line, lineLeft(Rect, lineWidth), Rect.top() + m_y, Rect, Draw);
        m_x += m_columnWidth > 0 ? m_columnWidth : lineWidth;
        m_maxX = std::max(m_maxX, m_x);
    }
}

// Drops characters from the end until the rest fits together with the dots. With letters 10 wide,
// dots 15 and a width of 50, "abcdef" becomes "abc...". If not even the dots fit, they are
// returned alone.
QString TFormattedLayout::ShortenToFit(const QString& Text, int Width)
{
    if (width(Text) <= Width) return Text;
    QString s = Text;
    while (!s.isEmpty() && width(s + kDots) > Width)
        s.chop(1);
    return s + kDots;
}

// A tag applies to the text after it, so it must be handled before that text is laid out. The
// result is the bottom of the last line, in the font in force at the end.
int TFormattedLayout::runAll(QList<TFormattedElement>& Elements, const QRect& Rect, bool Draw)
{
    for (TFormattedElement& e : Elements) {
        ApplyTag(e.Tag);
        LayoutRun(e, Rect, Draw);
    }
    return m_y + lineHeight();
}

int TFormattedLayout::MeasureWidth(const QString& Text, int MaxWidth)
{
    const QString text = Text.trimmed();
    if (text.isEmpty()) return 0;
    QList<TFormattedElement> elements = ParseMarkup(text);
    Reset();
    // -1 stands for no given limit and is measured in a width of 1000.
    runAll(elements, QRect(0, 0, MaxWidth == -1 ? 1000 : MaxWidth, 100000), false);
    // Must be read before Reset, which sets it back to 0.
    const int result = m_maxX;
    Reset();
    return result;
}

int TFormattedLayout::MeasureHeight(const QString& Text, int Width)
{
    const QString text = Text.trimmed();
    if (text.isEmpty()) return 0;
    QList<TFormattedElement> elements = ParseMarkup(text);
    // Lays the text out in the given width without drawing; blank text has already returned 0.
    Reset();
    const int result = runAll(elements, QRect(0, 0, Width, 100000), false);
    Reset();
    return result;
}

QList<TFormattedElement> TFormattedLayout::Paint(const QString& Caption, const QRect& Rect,
                                                 TTextLayout Layout, int* AutoHeight)
{
    QList<TFormattedElement> elements = ParseMarkup(Caption.trimmed());
    if (elements.isEmpty()) {
        if (AutoHeight) *AutoHeight = 0;
        return elements;
    }
    // The total height must be known before the text can be centred or set at the bottom, so a
    // first run measures and a second one draws.
    Reset();
    const int total = runAll(elements, Rect, false);
    if (AutoHeight) *AutoHeight = lineHeight() + m_y;
    // Text as high as the rectangle or higher starts at the top. In a height of 100, a text of 40
    // starts at 30 when centred and at 60 at the bottom.
    int startY = 0;
    if (total < Rect.height()) {
        if (Layout == tlCenter)
            startY = (Rect.height() - total) / 2;
        else if (Layout == tlBottom)
            startY = Rect.height() - total;
    }
    Reset(startY);
    // This run replaces the hit rectangles of the first, so the returned elements hold the final
    // positions.
    runAll(elements, Rect, true);
    Reset();
    return elements;
}

// --- TFormattedLabel ------------------------------------------------------

TFormattedLabel::TFormattedLabel(QWidget* Parent) : QWidget(Parent)
{
    // Without tracking, moves arrive only while a button is held, and the cursor could not change
    // over a link.
    setMouseTracking(true);
}

void TFormattedLabel::changed()
{
    // With automatic height the layout runs at once, as it may resize the label. Otherwise the
    // stored elements stay as they are until the next paint. The flag keeps the label's own resize
    // from starting another round.
    if (m_autoHeight && !m_inAutoHeight) UpdateLayout();
    updateGeometry();
    update();
}

void TFormattedLabel::SetCaption(const QString& Value)
{
    if (m_caption == Value) return;
    m_caption = Value;
    changed();
}

void TFormattedLabel::SetAlignment(TAlignment Value)
{
    m_options.Alignment = Value;
    changed();
}

void TFormattedLabel::SetLayout(TTextLayout Value)
{
    m_layout = Value;
    changed();
}

void TFormattedLabel::SetWordWrap(bool Value)
{
    m_options.WordWrap = Value;
    changed();
}

void TFormattedLabel::SetAutoSize(bool Value)
{
    m_options.AutoSize = Value;
    changed();
}

void TFormattedLabel::SetAutoHeight(bool Value)
{
    m_autoHeight = Value;
    UpdateLayout();
}

void TFormattedLabel::SetDottedLongText(bool Value)
{
    m_options.DottedLongText = Value;
    changed();
}

void TFormattedLabel::SetTabWidth(int Value)
{
    // A value out of range or unchanged is ignored without notice. 0 is allowed and makes TAB do
    // nothing.
    if (Value < 0 || Value > kMaxTabWidth || Value == m_options.TabWidth) return;
    m_options.TabWidth = Value;
    changed();
}

void TFormattedLabel::SetTransparent(bool Value)
{
    m_transparent = Value;
    // Background settings do not move any text, so a repaint is enough.
    update();
}

void TFormattedLabel::SetColor(platform::TColor Value)
{
    m_color = Value;
    update();
}

TLabelCanvasState TFormattedLabel::baseState() const
{
    TLabelCanvasState state;
    state.Font = font();
    return state;
}

int TFormattedLabel::MeasureWidth(const QString& Text, int MaxWidth)
{
    TPainterCanvas canvas(nullptr, palette().color(QPalette::WindowText));
    TFormattedLayout layout(canvas, baseState(), m_options);
    return layout.MeasureWidth(Text, MaxWidth);
}

int TFormattedLabel::MeasureHeight(const QString& Text, int Width)
{
    TPainterCanvas canvas(nullptr, palette().color(QPalette::WindowText));
    TFormattedLayout layout(canvas, baseState(), m_options);
    return layout.MeasureHeight(Text, Width);
}

void TFormattedLabel::layoutInto(TLabelCanvas& Canvas)
{
    TFormattedLayout layout(Canvas, baseState(), m_options);
    int autoHeight = 0;
    // Painting and UpdateLayout both come through here, so the elements used for mouse tests are
    // those of the latest layout.
    m_elements = layout.Paint(m_caption, rect(), m_layout, &autoHeight);
    // An empty caption reports 0 and leaves the height alone. The flag is set around resize
    // because that call can lead back into this code.
    if (m_autoHeight && !m_inAutoHeight && autoHeight > 0 && autoHeight != height()) {
        m_inAutoHeight = true;
        resize(width(), autoHeight);
        m_inAutoHeight = false;
    }
}

void TFormattedLabel::UpdateLayout()
{
    // Refreshes the elements and the automatic height without painting.
    TPainterCanvas canvas(nullptr, palette().color(QPalette::WindowText));
    layoutInto(canvas);
}

void TFormattedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The button face colour is taken from the widget's palette so that it follows the theme; a
    // colour that is not valid paints no background.
    if (!m_transparent) {
        const QColor color =
            m_color == platform::clBtnFace ? palette().color(QPalette::Window) : platform::ToQColor(m_color);
        if (color.isValid()) painter.fillRect(rect(), color);
    }
    TPainterCanvas canvas(
        &painter, palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    layoutInto(canvas);
}

int TFormattedLabel::ElementAt(int X, int Y) const
{
    // A wrapped element has one rectangle for each of its lines. Where rectangles overlap, the
    // first element in caption order wins, and -1 means no text at that point.
    for (qsizetype i = 0; i < m_elements.size(); ++i)
        for (const QRect& r : m_elements[i].HitRects)
            if (r.contains(X, Y)) return static_cast<int>(i);
    return -1;
}

QString TFormattedLabel::TextAt(int X, int Y) const
{
    const int i = ElementAt(X, Y);
    return i < 0 ? QString() : m_elements[i].Text;
}

QString TFormattedLabel::TagAt(int X, int Y) const
{
    const int i = ElementAt(X, Y);
    return i < 0 ? QString() : m_elements[i].Tag;
}

void TFormattedLabel::mousePressEvent(QMouseEvent* Event)
{
    m_pressed = Event->button() == Qt::LeftButton;
    QWidget::mousePressEvent(Event);
}

void TFormattedLabel::mouseReleaseEvent(QMouseEvent* Event)
{
    // A click needs the left button pressed on the label and released inside it; moving out before
    // release cancels it.
    const bool click =
        m_pressed && Event->button() == Qt::LeftButton && rect().contains(Event->position().toPoint());
    m_pressed = false;
    QWidget::mouseReleaseEvent(Event);
    if (!click) return;
    const QPoint p = Event->position().toPoint();
    const int i = ElementAt(p.x(), p.y());
    if (OnClickLink && i >= 0 && isLinkTag(m_elements[i].Tag)) {
        // Copied because the handler may set a new caption, which can replace m_elements while its
        // texts are still in use.
        const TFormattedElement element = m_elements[i];
        // Position 5 is just behind "LINK=", so "LINK=page2" passes "page2" in its original case,
        // and a bare LINK passes an empty text. A link click handled here does not also raise
        // OnClick.
        OnClickLink(this, element.Text, element.Tag.mid(5).left(kMaxLinkLength));
        return;
    }
    if (OnClick) OnClick(this);
}

void TFormattedLabel::mouseMoveEvent(QMouseEvent* Event)
{
    const QPoint p = Event->position().toPoint();
    const int i = ElementAt(p.x(), p.y());
    if (i >= 0 && isLinkTag(m_elements[i].Tag))
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    QWidget::mouseMoveEvent(Event);
}

void TFormattedLabel::leaveEvent(QEvent* Event)
{
    unsetCursor();
    QWidget::leaveEvent(Event);
}

void TFormattedLabel::changeEvent(QEvent* Event)
{
    // The base state takes its font from the widget, so a new font changes all measures.
    if (Event->type() == QEvent::FontChange) changed();
    QWidget::changeEvent(Event);
}

QSize TFormattedLabel::sizeHint() const
{
    // Qt wants this method const, while the measuring methods are not. They work on a layout of
    // their own and leave the label as it is.
    auto* self = const_cast<TFormattedLabel*>(this);
    const int w = self->MeasureWidth(m_caption, -1);
    return QSize(w, self->MeasureHeight(m_caption, std::max(w, 1)));
}

int TFormattedLabel::heightForWidth(int Width) const
{
    return const_cast<TFormattedLabel*>(this)->MeasureHeight(m_caption, Width);
}

} // namespace library
