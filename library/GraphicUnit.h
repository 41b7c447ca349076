#pragma once

#include <QBrush>
#include <QFont>
#include <QPen>
#include <QString>

// Font, brush and pen styles by their names, as text markup and stored
// layouts write them.
namespace library
{

enum TFontStyle : unsigned
{
    fsBold = 1,
    fsItalic = 2,
    fsUnderline = 4,
    fsStrikeOut = 8
};
// A set of TFontStyle bits.
using TFontStyles = unsigned;

enum TBrushStyle
{
    bsSolid,
    bsClear,
    bsHorizontal,
    bsVertical,
    bsFDiagonal,
    bsBDiagonal,
    bsCross,
    bsDiagCross
};

enum TPenStyle
{
    psSolid,
    psDash,
    psDot,
    psDashDot,
    psDashDotDot,
    psClear,
    psInsideFrame
};

// Every style name followed by Separator that occurs in the upper-cased Text
// followed by Separator ("BOLD ITALIC" with " " gives bold and italic).
TFontStyles StrToFontStyles(const QString& Text, const QString& Separator);
// Unknown names give the solid style.
TBrushStyle StrToBrushStyle(const QString& Name);
TPenStyle StrToPenStyle(const QString& Name);

Qt::BrushStyle ToQtBrushStyle(TBrushStyle Style);
Qt::PenStyle ToQtPenStyle(TPenStyle Style);

// The styles applied to a Qt font.
void ApplyFontStyles(QFont& Font, TFontStyles Styles);
TFontStyles FontStylesOf(const QFont& Font);

// A font by the name the old programs stored: "MS Sans Serif" is the desktop's
// standard font and "Courier New" any fixed-pitch one when the name itself is
// not installed; other names are looked up as given. Size in points; 0 keeps
// Base's size.
QFont FontByName(const QFont& Base, const QString& Name, int Size);

} // namespace library
