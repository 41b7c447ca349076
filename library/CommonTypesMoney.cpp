/*
 * Rounds and formats amounts from their scaled integer form. Rounding stays in integer arithmetic,
 * so no binary fraction can shift a half. Formatting first settles separators and layout numbers,
 * then turns the amount into digits without a sign, and last puts sign, currency text and blanks
 * around them.
 */
#include "library/CommonTypesMoney.h"

#include "platform/FormatSettings.h"

namespace library
{

qint64 RoundCurrencyToInt(bool ZeroBelowOne, platform::Currency Value)
{
    const qint64 raw = Value.raw();
    const qint64 scale = platform::Currency::Scale;
    if (ZeroBelowOne && raw > -scale && raw < scale) return 0;
    // Division cuts toward zero and the remainder keeps the sign, so -2.5 gives -2 and minus half
    // the scale, and the second branch makes it -3.
    qint64 whole = raw / scale;
    const qint64 fraction = raw % scale;
    if (fraction >= scale / 2)
        ++whole;
    else if (fraction <= -scale / 2)
        --whole;
    return whole;
}

QString FormatMoney(int Decimals, const QString& CurrencyString, int CurrencyFormat, platform::Currency Value,
                    const QString& DecimalSep, const QString& ThousandSep, bool UseSystemSettings)
{
    platform::TFormatSettings settings = platform::HungarianFormatSettings();
    int positive = settings.CurrencyFormat;
    int negative = settings.NegCurrFormat;
    if (!UseSystemSettings) {
        if (!DecimalSep.isEmpty()) settings.DecimalSeparator = DecimalSep.at(0);
        if (!ThousandSep.isEmpty()) settings.ThousandSeparator = ThousandSep.at(0);
        // Indexed by CurrencyFormat, this pairs each positive layout with its negative one: 2 ("C
        // 1") leads to 9 ("- C 1").
        static constexpr int negativeFor[] = {1, 5, 9, 8};
        if (CurrencyFormat < 0) {
            // Layout 4 has no case of its own below, so the default branch returns the bare
            // number; negative layout 0 puts only "-" before it.
            positive = 4;
            negative = 0;
        } else if (CurrencyFormat <= 3) {
            positive = CurrencyFormat;
            negative = negativeFor[CurrencyFormat];
        } else {
            positive = CurrencyFormat;
            negative = 0;
        }
    }
    settings.CurrencyString = CurrencyString;
    if (Decimals >= 0) settings.CurrencyDecimals = static_cast<quint8>(Decimals);

    QString picture = QStringLiteral("###,###,###,##0");
    // Two decimals give "###,###,###,##0.00"; with none the point is left out as well.
    if (settings.CurrencyDecimals > 0)
        picture += QLatin1Char('.') + QString(settings.CurrencyDecimals, QLatin1Char('0'));
    // Formatting the signed amount and dropping its sign avoids negating the
    // smallest amount, which has no positive counterpart.
    QString number = platform::FormatCurr(picture, Value, settings);
    if (number.startsWith(QLatin1Char('-'))) number.remove(0, 1);

    const QString& c = settings.CurrencyString;
    const QString blank = QStringLiteral(" ");
    if (Value.raw() >= 0) {
        switch (positive) {
        case 0:
            return c + number;
        case 1:
            return number + c;
        case 2:
            return c + blank + number;
        case 3:
            return number + blank + c;
        default:
            return number;
        }
    }
    switch (negative) {
    case 0:
        return QLatin1Char('-') + number;
    case 1:
        return QLatin1Char('-') + c + number;
    case 5:
        return QLatin1Char('-') + number + c;
    case 8:
        return QLatin1Char('-') + number + blank + c;
    case 9:
        return QStringLiteral("- ") + c + blank + number;
    default:
        return QString();
    }
}

} // namespace library
