/*
 * Lays stored tax numbers into the edit mask for display, taking both layout and separator from
 * the mask's first section so that the two agree.
 */
#include "library/CommonTypes.h"

namespace library
{

namespace
{

QChar maskSeparator()
{
    QString mask = QString::fromLatin1(TaxNumberEditMask).section(QLatin1Char(';'), 0, 0);
    mask.remove(QLatin1Char('9'));
    return mask.isEmpty() ? QLatin1Char('-') : mask.at(0);
}

} // namespace

QString FormatTaxNumberShort(const QString& TaxNumber)
{
    const QString text = TaxNumber.left(11);
    if (text.isEmpty()) return QString();
    const QString mask = QString::fromLatin1(TaxNumberEditMask).section(QLatin1Char(';'), 0, 0);
    QString result;
    int next = 0;
    // Each 9 takes the next character and other mask characters are copied: "12345678" gives
    // "12345678-_-__".
    for (QChar m : mask) {
        if (m == QLatin1Char('9'))
            result += next < text.size() ? text.at(next++) : QLatin1Char('_');
        else
            result += m;
    }
    return result;
}

QString FormatTaxNumber(const QString& S)
{
    if (S.isEmpty()) return QString();
    if (S.contains(maskSeparator())) return S;
    return FormatTaxNumberShort(S);
}

} // namespace library
