#include "platform/DecimalText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace platform::decimal
{

namespace
{

void normalize(Digits& d)
{
    std::size_t lead = 0;
    while (lead < d.digits.size() && d.digits[lead] == '0')
        ++lead;
    if (lead > 0) {
        d.digits.erase(0, lead);
        d.exponent -= static_cast<int>(lead);
    }
    while (!d.digits.empty() && d.digits.back() == '0')
        d.digits.pop_back();
    if (d.digits.empty()) d.exponent = 0;
}

// Keeps the first `keep` digits, rounding half away from zero on the next one.
void roundKeeping(Digits& d, int keep)
{
    const int len = static_cast<int>(d.digits.size());
    if (keep >= len) return;
    if (keep < 0) {
        d.digits.clear();
        d.exponent = 0;
        return;
    }
    const bool up = d.digits[static_cast<std::size_t>(keep)] >= '5';
    d.digits.resize(static_cast<std::size_t>(keep));
    if (up) {
        int i = keep - 1;
        while (i >= 0 && d.digits[static_cast<std::size_t>(i)] == '9') {
            d.digits[static_cast<std::size_t>(i)] = '0';
            --i;
        }
        if (i >= 0) {
            ++d.digits[static_cast<std::size_t>(i)];
        } else {
            d.digits.insert(d.digits.begin(), '1');
            ++d.exponent;
        }
    }
    normalize(d);
}

} // namespace

char Digits::digitAt(int power) const
{
    const int index = exponent - 1 - power;
    if (index < 0 || index >= static_cast<int>(digits.size())) return '0';
    return digits[static_cast<std::size_t>(index)];
}

bool parse(QStringView text, QChar decimalSeparator, Digits& out)
{
    out = Digits();
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i] == QLatin1Char(' '))
        ++i;
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        out.negative = text[i] == QLatin1Char('-');
        ++i;
    }
    int mantissaDigits = 0;
    int integerDigits = 0;
    bool afterPoint = false;
    for (; i < n; ++i) {
        const QChar c = text[i];
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            out.digits.push_back(static_cast<char>(c.unicode()));
            ++mantissaDigits;
            if (!afterPoint) ++integerDigits;
        } else if (c == decimalSeparator && !afterPoint) {
            afterPoint = true;
        } else {
            break;
        }
    }
    if (mantissaDigits == 0) return false;
    long long exponent = 0;
    if (i < n && (text[i] == QLatin1Char('E') || text[i] == QLatin1Char('e'))) {
        ++i;
        bool negativeExponent = false;
        if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
            negativeExponent = text[i] == QLatin1Char('-');
            ++i;
        }
        int exponentDigits = 0;
        for (; i < n && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'); ++i) {
            if (exponent < 100000000) exponent = exponent * 10 + (text[i].unicode() - '0');
            ++exponentDigits;
        }
        if (exponentDigits == 0) return false;
        if (negativeExponent) exponent = -exponent;
    }
    while (i < n && text[i] == QLatin1Char(' '))
        ++i;
    if (i != n) return false;
    out.exponent = static_cast<int>(integerDigits + exponent);
    normalize(out);
    return true;
}

Digits fromDouble(double value, int precision)
{
    Digits d;
    d.negative = std::signbit(value);
    if (value == 0 || !std::isfinite(value)) return d;
    char buffer[64];
    const auto result = precision > 0 ? std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                                      std::chars_format::scientific, precision - 1)
                                      : std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                                      std::chars_format::scientific);
    const char* p = buffer;
    for (; p < result.ptr && *p != 'e'; ++p) {
        if (*p >= '0' && *p <= '9') d.digits.push_back(*p);
    }
    int exponent = 0;
    if (p < result.ptr) std::from_chars(p[1] == '+' ? p + 2 : p + 1, result.ptr, exponent);
    d.exponent = exponent + 1;
    normalize(d);
    return d;
}

Digits fromScaled(qint64 raw, int scale)
{
    Digits d;
    d.negative = raw < 0;
    quint64 magnitude = raw < 0 ? 0 - static_cast<quint64>(raw) : static_cast<quint64>(raw);
    d.digits = std::to_string(magnitude);
    d.exponent = static_cast<int>(d.digits.size()) - scale;
    normalize(d);
    return d;
}

void roundToDecimals(Digits& d, int decimals)
{
    if (d.isZero()) return;
    const long long keep = static_cast<long long>(d.exponent) + decimals;
    roundKeeping(d, keep < -1 ? -1 : static_cast<int>(std::min<long long>(keep, 1 << 30)));
}

void roundToSignificant(Digits& d, int significant)
{
    roundKeeping(d, significant);
}

bool toScaled(const Digits& d, int scale, qint64& raw)
{
    raw = 0;
    if (d.isZero()) return true;
    const long long integerCount = static_cast<long long>(d.exponent) + scale;
    if (integerCount > 19) return false;
    const int len = static_cast<int>(d.digits.size());
    unsigned __int128 magnitude = 0;
    for (long long i = 0; i < integerCount; ++i)
        magnitude = magnitude * 10 + (i < len ? d.digits[static_cast<std::size_t>(i)] - '0' : 0);
    if (integerCount >= 0 && integerCount < len) {
        const char next = d.digits[static_cast<std::size_t>(integerCount)];
        // No trailing zeros are stored, so any digit after the 5 makes it more than half.
        const bool more = integerCount + 1 < len;
        if (next > '5' || (next == '5' && (more || (magnitude & 1) != 0))) ++magnitude;
    }
    const unsigned __int128 limit =
        static_cast<unsigned __int128>(std::numeric_limits<qint64>::max()) + (d.negative ? 1 : 0);
    if (magnitude > limit) return false;
    raw = d.negative ? static_cast<qint64>(0 - static_cast<quint64>(magnitude))
                     : static_cast<qint64>(magnitude);
    return true;
}

bool toDouble(const Digits& d, double& value)
{
    if (d.isZero()) {
        value = d.negative ? -0.0 : 0.0;
        return true;
    }
    if (d.exponent > 400) // far beyond the double range
        return false;
    if (d.exponent < -400) {
        value = d.negative ? -0.0 : 0.0;
        return true;
    }
    std::string text = "0." + d.digits + "e" + std::to_string(d.exponent);
    double magnitude = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    if (result.ec == std::errc::result_out_of_range) {
        // from_chars reports underflow the same way; only overflow is an error.
        if (d.exponent > 0) return false;
        magnitude = 0;
    } else if (result.ec != std::errc() || !std::isfinite(magnitude)) {
        return false;
    }
    value = d.negative ? -magnitude : magnitude;
    return true;
}

} // namespace platform::decimal
namespace platform::decimal
{

namespace
{

QString integerPart(const Digits& d)
{
    if (d.exponent <= 0) return QStringLiteral("0");
    QString text;
    text.reserve(d.exponent);
    for (int p = d.exponent - 1; p >= 0; --p)
        text.append(QLatin1Char(d.digitAt(p)));
    return text;
}

QString fractionPart(const Digits& d, int decimals)
{
    QString text;
    text.reserve(decimals);
    for (int p = -1; p >= -decimals; --p)
        text.append(QLatin1Char(d.digitAt(p)));
    return text;
}

QString exponentText(int exponent, bool alwaysSign, int minDigits)
{
    QString digits = QString::number(std::abs(exponent));
    while (digits.size() < minDigits)
        digits.prepend(QLatin1Char('0'));
    QString text = QStringLiteral("E");
    if (exponent < 0)
        text.append(QLatin1Char('-'));
    else if (alwaysSign)
        text.append(QLatin1Char('+'));
    return text + digits;
}

QString generalText(const Digits& d, int precision, int expDigits, const TFormatSettings& s)
{
    if (d.isZero()) return QStringLiteral("0");
    QString text;
    if (d.negative) text.append(QLatin1Char('-'));
    if (d.exponent > precision || d.exponent < -4) {
        text.append(QLatin1Char(d.digits[0]));
        if (d.digits.size() > 1) {
            text.append(s.DecimalSeparator);
            text.append(QLatin1String(d.digits.data() + 1, static_cast<qsizetype>(d.digits.size() - 1)));
        }
        return text + exponentText(d.exponent - 1, false, expDigits);
    }
    text.append(integerPart(d));
    const int decimals = static_cast<int>(d.digits.size()) - d.exponent;
    if (decimals > 0) {
        text.append(s.DecimalSeparator);
        text.append(fractionPart(d, decimals));
    }
    return text;
}

QString placeCurrency(const QString& amount, bool negative, const TFormatSettings& s)
{
    const QString& c = s.CurrencyString;
    if (!negative) {
        switch (s.CurrencyFormat) {
        case 1:
            return amount + c;
        case 2:
            return c + QLatin1Char(' ') + amount;
        case 3:
            return amount + QLatin1Char(' ') + c;
        default:
            return c + amount;
        }
    }
    switch (s.NegCurrFormat) {
    case 1:
        return QLatin1Char('-') + c + amount;
    case 2:
        return c + QLatin1Char('-') + amount;
    case 3:
        return c + amount + QLatin1Char('-');
    case 4:
        return QLatin1Char('(') + amount + c + QLatin1Char(')');
    case 5:
        return QLatin1Char('-') + amount + c;
    case 6:
        return amount + QLatin1Char('-') + c;
    case 7:
        return amount + c + QLatin1Char('-');
    case 8:
        return QLatin1Char('-') + amount + QLatin1Char(' ') + c;
    case 9:
        return QLatin1Char('-') + c + QLatin1Char(' ') + amount;
    case 10:
        return amount + QLatin1Char(' ') + c + QLatin1Char('-');
    case 11:
        return c + QLatin1Char(' ') + amount + QLatin1Char('-');
    case 12:
        return c + QStringLiteral(" -") + amount;
    case 13:
        return amount + QStringLiteral("- ") + c;
    case 14:
        return QStringLiteral("(") + c + QLatin1Char(' ') + amount + QLatin1Char(')');
    case 15:
        return QLatin1Char('(') + amount + QLatin1Char(' ') + c + QLatin1Char(')');
    default:
        return QLatin1Char('(') + c + amount + QLatin1Char(')');
    }
}

} // namespace

QString groupThousands(const QString& integerDigits, QChar separator)
{
    if (separator.isNull() || integerDigits.size() <= 3) return integerDigits;
    QString text;
    text.reserve(integerDigits.size() + integerDigits.size() / 3);
    for (qsizetype i = 0; i < integerDigits.size(); ++i) {
        if (i > 0 && (integerDigits.size() - i) % 3 == 0) text.append(separator);
        text.append(integerDigits[i]);
    }
    return text;
}

QString formatF(Digits d, TFloatFormat format, int precision, int digits, const TFormatSettings& settings)
{
    precision = std::clamp(precision, 1, 19);
    switch (format) {
    case ffGeneral:
        roundToSignificant(d, precision);
        return generalText(d, precision, std::clamp(digits, 0, 4), settings);
    case ffExponent: {
        roundToSignificant(d, precision);
        QString text;
        if (d.negative && !d.isZero()) text.append(QLatin1Char('-'));
        text.append(QLatin1Char(d.isZero() ? '0' : d.digits[0]));
        if (precision > 1) {
            text.append(settings.DecimalSeparator);
            for (int i = 1; i < precision; ++i)
                text.append(QLatin1Char(
                    i < static_cast<int>(d.digits.size()) ? d.digits[static_cast<std::size_t>(i)] : '0'));
        }
        return text + exponentText(d.isZero() ? 0 : d.exponent - 1, true, std::clamp(digits, 0, 4));
    }
    case ffFixed:
    case ffNumber:
    case ffCurrency: {
        digits = std::clamp(digits, 0, 18);
        if (!d.isZero() && static_cast<long long>(d.exponent) + digits < precision)
            roundToDecimals(d, digits);
        else
            roundToSignificant(d, precision);
        if (d.exponent > precision) return generalText(d, precision, 0, settings);
        QString amount = integerPart(d);
        if (format != ffFixed) amount = groupThousands(amount, settings.ThousandSeparator);
        if (digits > 0) {
            amount.append(settings.DecimalSeparator);
            amount.append(fractionPart(d, digits));
        }
        const bool negative = d.negative && !d.isZero();
        if (format == ffCurrency) return placeCurrency(amount, negative, settings);
        return negative ? QLatin1Char('-') + amount : amount;
    }
    }
    return QString();
}

} // namespace platform::decimal
