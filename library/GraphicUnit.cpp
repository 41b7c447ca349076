/*
 * Translates style names into the library's own style values, those values into Qt's brush, pen
 * and font settings, and stored font names into usable fonts. Names are handled in two steps: the
 * StrTo functions parse text, and the ToQt and Apply functions hand the result to Qt, so callers
 * can keep the value in between. Nothing here holds state, and unknown style names fall back to a
 * default instead of failing.
 */
#include "library/GraphicUnit.h"

#include <QApplication>

namespace library
{

TFontStyles StrToFontStyles(const QString& Text, const QString& Separator)
{
    // The added separator lets the last style match too: "BOLD,ITALIC" with "," becomes
    // "BOLD,ITALIC,", where both "BOLD," and "ITALIC," are found.
    const QString s = Text.toUpper() + Separator;
    TFontStyles styles = 0;
    if (s.contains(QLatin1String("BOLD") + Separator)) styles |= fsBold;
    if (s.contains(QLatin1String("ITALIC") + Separator)) styles |= fsItalic;
    if (s.contains(QLatin1String("UNDERLINE") + Separator)) styles |= fsUnderline;
    if (s.contains(QLatin1String("STRIKEOUT") + Separator)) styles |= fsStrikeOut;
    return styles;
}

TBrushStyle StrToBrushStyle(const QString& Name)
{
    const QString n = Name.trimmed().toUpper();
    if (n == QLatin1String("CLEAR")) return bsClear;
    if (n == QLatin1String("HORIZONTAL")) return bsHorizontal;
    if (n == QLatin1String("VERTICAL")) return bsVertical;
    if (n == QLatin1String("FDIAGONAL")) return bsFDiagonal;
    if (n == QLatin1String("BDIAGONAL")) return bsBDiagonal;
    if (n == QLatin1String("CROSS")) return bsCross;
    if (n == QLatin1String("DIAGCROSS")) return bsDiagCross;
    return bsSolid;
}

TPenStyle StrToPenStyle(const QString& Name)
{
    const QString n = Name.trimmed().toUpper();
    if (n == QLatin1String("DASH")) return psDash;
    if (n == QLatin1String("DOT")) return psDot;
    if (n == QLatin1String("DASHDOT")) return psDashDot;
    if (n == QLatin1String("DASHDOTDOT")) return psDashDotDot;
    if (n == QLatin1String("CLEAR")) return psClear;
    if (n == QLatin1String("INSIDEFRAME")) return psInsideFrame;
    return psSolid;
}

Qt::BrushStyle ToQtBrushStyle(TBrushStyle Style)
{
    switch (Style) {
    case bsSolid:
        return Qt::SolidPattern;
    case bsClear:
        return Qt::NoBrush;
    case bsHorizontal:
        return Qt::HorPattern;
    case bsVertical:
        return Qt::VerPattern;
    case bsFDiagonal:
        return Qt::FDiagPattern;
    case bsBDiagonal:
        return Qt::BDiagPattern;
    case bsCross:
        return Qt::CrossPattern;
    case bsDiagCross:
        return Qt::DiagCrossPattern;
    }
    // Reached only by a number outside the enum's names, which is drawn solid as well.
    return Qt::SolidPattern;
}

Qt::PenStyle ToQtPenStyle(TPenStyle Style)
{
    switch (Style) {
    case psSolid:
        return Qt::SolidLine;
    case psDash:
        return Qt::DashLine;
    case psDot:
        return Qt::DotLine;
    case psDashDot:
        return Qt::DashDotLine;
    case psDashDotDot:
        return Qt::DashDotDotLine;
    case psClear:
        return Qt::NoPen;
    case psInsideFrame:
        // Qt has no inside-frame pen, so this style ends up the same as psSolid.
        return Qt::SolidLine;
    }
    return Qt::SolidLine;
}

void ApplyFontStyles(QFont& Font, TFontStyles Styles)
{
    // Each of the four is set either way, so a missing bit switches that style of the font off.
    Font.setBold(Styles & fsBold);
    Font.setItalic(Styles & fsItalic);
    Font.setUnderline(Styles & fsUnderline);
    Font.setStrikeOut(Styles & fsStrikeOut);
}

TFontStyles FontStylesOf(const QFont& Font)
{
    TFontStyles styles = 0;
    // Qt calls a font bold when its weight is above medium, so a demi-bold font reports fsBold as
    // well.
    if (Font.bold()) styles |= fsBold;
    if (Font.italic()) styles |= fsItalic;
    if (Font.underline()) styles |= fsUnderline;
    if (Font.strikeOut()) styles |= fsStrikeOut;
    return styles;
}

QFont FontByName(const QFont& Base, const QString& Name, int Size)
{
    // An empty name leaves the family of Base unchanged.
    QFont font = Base;
    const QString upper = Name.trimmed().toUpper();
    if (upper == QLatin1String("MS SANS SERIF")) {
        const QFont standard = QApplication::font();
        font.setFamilies(standard.families().isEmpty() ? QStringList{standard.family()}
                                                       : standard.families());
        font.setStyleHint(QFont::SansSerif);
    } else if (!upper.isEmpty()) {
        font.setFamilies({Name.trimmed()});
        // The hint steers Qt's choice of a substitute when the named family is not installed;
        // without it a Courier text could lose its column alignment.
        font.setStyleHint(upper.contains(QLatin1String("COURIER")) || upper.contains(QLatin1String("MONO"))
                              ? QFont::TypeWriter
                              : QFont::AnyStyle);
        if (font.styleHint() == QFont::TypeWriter) font.setFixedPitch(true);
    }
    if (Size > 0) font.setPointSize(Size);
    return font;
}

} // namespace library
