#pragma once

// Exact money amounts in 1/10,000 units and their texts.

#include "platform/FormatSettings.h"

#include <QString>

#include <compare>
#include <cstdint>

namespace platform
{

// A fixed-point amount: a 64-bit integer in units of 1/10,000.
//
// Every rounding (from a double, from text with more than four decimals, in
// multiplication and division) is to the nearest, ties to even, as the old
// library's Currency arithmetic rounded through the FPU. Formatting to fewer
// decimals (CurrToStrF, FormatCurr) rounds the decimal text half away from
// zero instead, as its formatting routines did. Results beyond the range raise
// EOverflow; a division by zero raises EZeroDivide.
class Currency
{
public:
    static constexpr qint64 Scale = 10000;

    constexpr Currency() = default;

    static constexpr Currency fromRaw(qint64 scaled)
    {
        Currency c;
        c.m_value = scaled;
        return c;
    }
    static Currency fromInt(qint64 units);
    // NaN, infinities and values out of range raise EOverflow.
    static Currency fromDouble(double value);

    constexpr qint64 raw() const { return m_value; }
    double toDouble() const { return static_cast<double>(m_value) / Scale; }
    qint64 truncToInt() const { return m_value / Scale; }
    // Ties to even, as Round() on a Currency did.
    qint64 roundToInt() const;

    Currency operator-() const;
    Currency& operator+=(Currency other);
    Currency& operator-=(Currency other);
    Currency& operator*=(qint64 factor);
    Currency& operator*=(Currency other);
    Currency& operator/=(qint64 divisor);
    Currency& operator/=(Currency other);

    friend Currency operator+(Currency a, Currency b) { return a += b; }
    friend Currency operator-(Currency a, Currency b) { return a -= b; }
    friend Currency operator*(Currency a, qint64 b) { return a *= b; }
    friend Currency operator*(qint64 a, Currency b) { return b *= a; }
    friend Currency operator*(Currency a, Currency b) { return a *= b; }
    friend Currency operator/(Currency a, qint64 b) { return a /= b; }
    friend Currency operator/(Currency a, Currency b) { return a /= b; }

    friend constexpr bool operator==(Currency a, Currency b) = default;
    friend constexpr std::strong_ordering operator<=>(Currency a, Currency b) = default;

private:
    qint64 m_value = 0;
};

constexpr Currency MinCurrency = Currency::fromRaw(INT64_MIN);
constexpr Currency MaxCurrency = Currency::fromRaw(INT64_MAX);

// Up to four decimals without trailing zeros, no thousands separator.
QString CurrToStr(Currency value, const TFormatSettings& settings);
// ffGeneral, ffFixed, ffNumber, ffCurrency and ffExponent with the given decimals.
QString CurrToStrF(Currency value, TFloatFormat format, int digits, const TFormatSettings& settings);
// A FormatFloat picture over the exact amount.
QString FormatCurr(const QString& format, Currency value, const TFormatSettings& settings);
// Optional blanks, sign, digits with the settings' decimal separator, optional
// exponent, optional blanks; no thousands separators. Raises EConvertError
// "'<text>' is not a valid floating point value".
Currency StrToCurr(const QString& text, const TFormatSettings& settings);
bool TryStrToCurr(const QString& text, Currency& value, const TFormatSettings& settings);
Currency StrToCurrDef(const QString& text, Currency defaultValue, const TFormatSettings& settings);

} // namespace platform
