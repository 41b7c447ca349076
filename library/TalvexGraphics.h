#pragma once

#include "platform/Colors.h"

#include <QColor>
#include <QImage>
#include <QWidget>

#include <optional>

// A graphic control that fills itself with a colour gradient (window
// decorations). The fill is computed into an image without the widget.
namespace library
{

enum TGradientFilledRectangleColorMode
{
    gfrcmBeginToEnd,
    gfrcmEndToBegin,
};

enum TGradientFilledRectangleDirection
{
    gfrdHorizontal,
    gfrdVertical,
};

enum TGradientFilledRectangleMode
{
    gfrmSingle,
    gfrmDouble,
};

struct TGradientFill
{
    QColor First;
    QColor Second;
    TGradientFilledRectangleDirection Direction = gfrdHorizontal;
    TGradientFilledRectangleMode Mode = gfrmSingle;
};

// The colour at offset Pos of a fill Length pixels long that runs from From
// to To: each channel linear from the first pixel to the last.
QColor GradientColorAt(const QColor& From, const QColor& To, int Pos, int Length);
// The whole fill of a Width x Height area.
QImage RenderGradient(const TGradientFill& Fill, int Width, int Height);

class TGradientFilledRectangle : public QWidget
{
    Q_OBJECT
public:
    explicit TGradientFilledRectangle(QWidget* Parent = nullptr);
    ~TGradientFilledRectangle() override;

    platform::TColor BeginColor() const { return m_beginColor; }
    void SetBeginColor(platform::TColor Value);
    // clNone: the parent's colour under the corner (none without a parent).
    platform::TColor EndColor() const { return m_endColor; }
    void SetEndColor(platform::TColor Value);
    TGradientFilledRectangleColorMode ColorMode() const { return m_colorMode; }
    void SetColorMode(TGradientFilledRectangleColorMode Value);
    TGradientFilledRectangleDirection Direction() const { return m_direction; }
    void SetDirection(TGradientFilledRectangleDirection Value);
    TGradientFilledRectangleMode Mode() const { return m_mode; }
    void SetMode(TGradientFilledRectangleMode Value);

    // The fill the next paint uses (colours resolved).
    TGradientFill Fill() const;

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    QColor resolve(platform::TColor Color) const;

    platform::TColor m_beginColor = platform::clBlue;
    platform::TColor m_endColor = platform::clNone;
    TGradientFilledRectangleColorMode m_colorMode = gfrcmBeginToEnd;
    TGradientFilledRectangleDirection m_direction = gfrdHorizontal;
    TGradientFilledRectangleMode m_mode = gfrmSingle;
};

} // namespace library
