/*
 * Draws a two-colour gradient into an image, line by line, and shows it in a widget.
 * RenderGradient chooses the axis and the number of runs, and GradientColorAt gives the colour of
 * each line. The widget's setters only store a value and ask for a repaint; paintEvent then
 * resolves the colours through Fill and renders at the current size.
 */
#include "library/TalvexGraphics.h"

#include <QPainter>

namespace library
{

QColor GradientColorAt(const QColor& From, const QColor& To, int Pos, int Length)
{
    // Also keeps Length - 1 below from being zero.
    if (Length <= 1) return From;
    // A channel going from 0 to 255 over 5 pixels has 0 + 255 * 1 / 4 = 63.75 at Pos 1, rounded to
    // 64, and reaches exactly 255 at Pos 4.
    auto channel = [Pos, Length](int a, int b) { return qRound(a + (b - a) * double(Pos) / (Length - 1)); };
    return QColor(channel(From.red(), To.red()), channel(From.green(), To.green()),
                  channel(From.blue(), To.blue()), channel(From.alpha(), To.alpha()));
}

namespace
{
void fillLines(QImage& Image, int Start, int Length, const QColor& From, const QColor& To, bool Horizontal)
{
    QPainter p(&Image);
    // Source mode writes the colour with its alpha as it is; the default mode would blend a
    // translucent colour with what the image already holds.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    for (int i = 0; i < Length; ++i) {
        p.setPen(GradientColorAt(From, To, i, Length));
        if (Horizontal)
            p.drawLine(Start + i, 0, Start + i, Image.height() - 1);
        else
            p.drawLine(0, Start + i, Image.width() - 1, Start + i);
    }
}
} // namespace

QImage RenderGradient(const TGradientFill& Fill, int Width, int Height)
{
    // Negative sizes become 0, and an image without width or height is null, so it is returned
    // before anything paints on it.
    QImage image(std::max(Width, 0), std::max(Height, 0), QImage::Format_ARGB32);
    if (image.isNull()) return image;
    image.fill(Qt::transparent);
    const bool horizontal = Fill.Direction == gfrdHorizontal;
    const int length = horizontal ? Width : Height;
    if (Fill.Mode == gfrmSingle) {
        fillLines(image, 0, length, Fill.First, Fill.Second, horizontal);
    } else {
        const int half = length / 2;
        fillLines(image, 0, half, Fill.First, Fill.Second, horizontal);
        fillLines(image, half, length - half, Fill.Second, Fill.First, horizontal);
    }
    return image;
}

TGradientFilledRectangle::TGradientFilledRectangle(QWidget* Parent) : QWidget(Parent)
{
    resize(65, 65);
}

TGradientFilledRectangle::~TGradientFilledRectangle() = default;

void TGradientFilledRectangle::SetBeginColor(platform::TColor Value)
{
    // An unchanged value causes no repaint; the other setters do the same.
    if (m_beginColor == Value) return;
    m_beginColor = Value;
    update();
}

void TGradientFilledRectangle::SetEndColor(platform::TColor Value)
{
    if (m_endColor == Value) return;
    m_endColor = Value;
    update();
}

void TGradientFilledRectangle::SetColorMode(TGradientFilledRectangleColorMode Value)
{
    if (m_colorMode == Value) return;
    m_colorMode = Value;
    update();
}

void TGradientFilledRectangle::SetDirection(TGradientFilledRectangleDirection Value)
{
    if (m_direction == Value) return;
    m_direction = Value;
    update();
}

void TGradientFilledRectangle::SetMode(TGradientFilledRectangleMode Value)
{
    if (m_mode == Value) return;
    m_mode = Value;
    update();
}

QColor TGradientFilledRectangle::resolve(platform::TColor Color) const
{
    if (Color != platform::clNone) return platform::ToQColor(Color);
    // Qt widgets have no pixel to read while painting; the parent's
    // background colour is what lies under the corner.
    if (const QWidget* parent = parentWidget()) return parent->palette().color(parent->backgroundRole());
    return QColor(Qt::transparent);
}

// Resolves the colours at each call instead of storing them, so a clNone end follows the parent's
// palette as it is at the time of painting. The colour mode only swaps the two ends; direction and
// mode pass through.
TGradientFill TGradientFilledRectangle::Fill() const
{
    TGradientFill fill;
    const QColor begin = resolve(m_beginColor);
    const QColor end = resolve(m_endColor);
    fill.First = m_colorMode == gfrcmBeginToEnd ? begin : end;
    fill.Second = m_colorMode == gfrcmBeginToEnd ? end : begin;
    fill.Direction = m_direction;
    fill.Mode = m_mode;
    return fill;
}

// The image is rendered anew for each paint event, so there is no cached copy to invalidate after
// a change of size or colour.
void TGradientFilledRectangle::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawImage(0, 0, RenderGradient(Fill(), width(), height()));
}

} // namespace library
