#pragma once

#include "library/GraphicUnit.h"
#include "platform/Colors.h"

#include <QFont>
#include <QList>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>

// A label whose caption carries markup tags in angle brackets: line breaks,
// tab stops, indents, colours, fonts, aligned columns and clickable links.
//
// The layout runs against TLabelCanvas, so it is measured and tested without a
// display; the widget paints through QPainter.
//
// "<" always starts a tag. Text that comes from outside (error messages, file
// names, names typed by the user) goes through PlainTextToMarkup before it is
// put into a caption, so that it is shown as written.
namespace library
{

enum TAlignment
{
    taLeftJustify,
    taRightJustify,
    taCenter
};

enum TTextLayout
{
    tlTop,
    tlCenter,
    tlBottom
};

// What the text is drawn with at one point of the layout.
struct TLabelCanvasState
{
    QFont Font;
    // clDefault: the widget's text colour.
    platform::TColor FontColor = platform::clDefault;
    platform::TColor BrushColor = platform::clWhite;
    TBrushStyle BrushStyle = bsClear;
    TPenStyle PenStyle = psSolid;
};

// The surface the layout measures on and draws to.
class TLabelCanvas
{
public:
    virtual ~TLabelCanvas();
    virtual int TextWidth(const TLabelCanvasState& State, const QString& Text) = 0;
    // The height of a line of text in the state's font; the same for every text.
    virtual int TextHeight(const TLabelCanvasState& State) = 0;
    // Draws Text on one line inside Rect, placed horizontally by Alignment.
    virtual void DrawText(const TLabelCanvasState& State, const QRect& Rect, const QString& Text,
                          TAlignment Alignment);
};

// One tag (as written, without the brackets) and the text after it, with the
// rectangles where that text was last laid out.
struct TFormattedElement
{
    QString Tag;
    QString Text;
    QList<QRect> HitRects;
};

struct TFormattedLayoutOptions
{
    bool WordWrap = true;
    TAlignment Alignment = taLeftJustify;
    bool DottedLongText = false;
    bool AutoSize = false;
    int TabWidth = 64;
};

// "<" in Text becomes the tag that shows "<"; everything else shows as written
// (line breaks stay line breaks).
QString PlainTextToMarkup(const QString& Text);
// The text a caption shows, without its tags (line-feed tags as line breaks).
QString MarkupToPlainText(const QString& Markup);

class TFormattedLayout
{
public:
    enum TColumnMode
    {
        cmLeft,
        cmRight,
        cmCenter
    };

    TFormattedLayout(TLabelCanvas& Canvas, const TLabelCanvasState& BaseState,
                     const TFormattedLayoutOptions& Options);

    // Carriage returns and line feeds become CR and LF tags; "<" starts a tag
    // that runs to the next ">"; the tag LT adds "<" to the text instead.
    static QList<TFormattedElement> ParseMarkup(const QString& Caption);

    // MaxWidth -1 means 1000. 0 for an empty text.
    int MeasureWidth(const QString& Text, int MaxWidth);
    // The final pen position plus the height of the last text; 0 for an empty text.
    int MeasureHeight(const QString& Text, int Width);

    // Both passes over the trimmed caption within Rect (measure, then draw with
    // the vertical layout applied). Returns the elements with their hit
    // rectangles; AutoHeight receives the height the text needs.
    QList<TFormattedElement> Paint(const QString& Caption, const QRect& Rect, TTextLayout Layout,
                                   int* AutoHeight = nullptr);

    // The single steps, for the measuring calls and tests.
    void Reset(int StartY = 0);
    void ApplyTag(const QString& Tag);
    void LayoutRun(TFormattedElement& Element, const QRect& Rect, bool Draw);
    QString ShortenToFit(const QString& Text, int Width);

    int X() const { return m_x; }
    int Y() const { return m_y; }
    int MaxX() const { return m_maxX; }
    TColumnMode ColumnMode() const { return m_columnMode; }
    int ColumnWidth() const { return m_columnWidth; }
    const TLabelCanvasState& State() const { return m_state; }

private:
    int width(const QString& Text);
    int lineHeight();
    int lineLeft(const QRect& Rect, int LineWidth) const;
    void outputLine(TFormattedElement& Element, const QString& Line, int Left, int Top, const QRect& Rect,
                    bool Draw);
    int runAll(QList<TFormattedElement>& Elements, const QRect& Rect, bool Draw);

    TLabelCanvas& m_canvas;
    TLabelCanvasState m_base;
    TFormattedLayoutOptions m_options;
    TLabelCanvasState m_state;
    int m_x = 0;
    int m_y = 0;
    int m_maxX = 0;
    int m_maxTextHeight = 0;
    TColumnMode m_columnMode = cmLeft;
    int m_columnWidth = 0;
    platform::TColor m_savedColor = platform::clDefault;
    TFontStyles m_savedStyle = 0;
};

class TFormattedLabel : public QWidget
{
    Q_OBJECT
public:
    using TOnFormattedLabelClickLink =
        std::function<void(TFormattedLabel* Sender, const QString& Text, const QString& URL)>;
    using TNotifyEvent = std::function<void(TFormattedLabel* Sender)>;

    explicit TFormattedLabel(QWidget* Parent = nullptr);

    QString Caption() const { return m_caption; }
    void SetCaption(const QString& Value);
    TAlignment Alignment() const { return m_options.Alignment; }
    void SetAlignment(TAlignment Value);
    TTextLayout Layout() const { return m_layout; }
    void SetLayout(TTextLayout Value);
    bool WordWrap() const { return m_options.WordWrap; }
    void SetWordWrap(bool Value);
    // The label never resizes itself to its text; with AutoSize off a long
    // unwrapped text may be shortened.
    bool AutoSize() const { return m_options.AutoSize; }
    void SetAutoSize(bool Value);
    bool AutoHeight() const { return m_autoHeight; }
    void SetAutoHeight(bool Value);
    bool DottedLongText() const { return m_options.DottedLongText; }
    void SetDottedLongText(bool Value);
    // 0 .. 16384; other values are ignored. 0 makes the TAB tag do nothing.
    int TabWidth() const { return m_options.TabWidth; }
    void SetTabWidth(int Value);
    bool Transparent() const { return m_transparent; }
    void SetTransparent(bool Value);
    platform::TColor Color() const { return m_color; }
    void SetColor(platform::TColor Value);

    int MeasureWidth(const QString& Text, int MaxWidth);
    int MeasureHeight(const QString& Text, int Width);

    // The element under a point of the last layout, -1 (empty texts) for none.
    int ElementAt(int X, int Y) const;
    QString TextAt(int X, int Y) const;
    QString TagAt(int X, int Y) const;
    const QList<TFormattedElement>& Elements() const { return m_elements; }
    // Lays the caption out as painting would, without a paint event.
    void UpdateLayout();

    TOnFormattedLabelClickLink OnClickLink;
    TNotifyEvent OnClick;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return m_options.WordWrap; }
    int heightForWidth(int Width) const override;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void leaveEvent(QEvent* Event) override;
    void changeEvent(QEvent* Event) override;

private:
    TLabelCanvasState baseState() const;
    void layoutInto(TLabelCanvas& Canvas);
    void changed();

    QString m_caption;
    TFormattedLayoutOptions m_options;
    TTextLayout m_layout = tlTop;
    bool m_autoHeight = false;
    bool m_transparent = false;
    platform::TColor m_color = platform::clBtnFace;
    bool m_pressed = false;
    bool m_inAutoHeight = false;
    QList<TFormattedElement> m_elements;
};

} // namespace library
