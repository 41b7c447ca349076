/*
 * Does the arithmetic of the fixed-point amount and turns it into text and back. Products and
 * quotients are formed in 128 bits, rounded by divideRoundEven where needed and brought back to 64
 * bits by narrow, which raises on overflow. Formatting hands over the raw integer with its four
 * decimals rather than a double.
 */
#include "platform/Currency.h"

#include "platform/DecimalText.h"
#include "platform/Exceptions.h"

#include <cmath>
#include <limits>

namespace platform
{

namespace
{

using Wide = __int128;

[[noreturn]] void raiseOverflow()
{
    throw EOverflow(QStringLiteral("Currency value out of range"));
}

[[noreturn]] void raiseZeroDivide()
{
    throw EZeroDivide(QStringLiteral("Division by zero"));
}

// num / den rounded to the nearest, ties to even; den != 0.
Wide divideRoundEven(Wide num, Wide den)
{
    if (den < 0) {
        num = -num;
        den = -den;
    }
    // Division truncates toward zero, so the remainder decides whether to step away from it: 5/2
    // stays 2, 7/2 becomes 4. The step takes its sign from num because the quotient may be 0, as
    // in -3/4, which gives -1.
    Wide quotient = num / den;
    Wide remainder = num % den;
    if (remainder < 0) remainder = -remainder;
    const Wide twice = remainder * 2;
    if (twice > den || (twice == den && (quotient & 1) != 0)) quotient += num < 0 ? -1 : 1;
    return quotient;
}

qint64 narrow(Wide value)
{
    if (value > std::numeric_limits<qint64>::max() || value < std::numeric_limits<qint64>::min())
        raiseOverflow();
    return static_cast<qint64>(value);
}

[[noreturn]] void raiseInvalidFloat(const QString& text)
{
    throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
}

} // namespace

// The largest whole amount is 922337203685477; one more raises EOverflow.
Currency Currency::fromInt(qint64 units)
{
    return fromRaw(narrow(static_cast<Wide>(units) * Scale));
}

Currency Currency::fromDouble(double value)
{
    if (!std::isfinite(value)) raiseOverflow();
    qint64 raw = 0;
    if (!decimal::toScaled(decimal::fromDouble(value, 0), 4, raw)) raiseOverflow();
    return fromRaw(raw);
}

qint64 Currency::roundToInt() const
{
    return static_cast<qint64>(divideRoundEven(m_value, Scale));
}

Currency Currency::operator-() const
{
    return fromRaw(narrow(-static_cast<Wide>(m_value)));
}

// narrow raises before the assignment, so an overflow leaves the amount as it was.
Currency& Currency::operator+=(Currency other)
{
    m_value = narrow(static_cast<Wide>(m_value) + other.m_value);
    return *this;
}

Currency& Currency::operator-=(Currency other)
{
    m_value = narrow(static_cast<Wide>(m_value) - other.m_value);
    return *this;
}

Currency& Currency::operator*=(qint64 factor)
{
    m_value = narrow(static_cast<Wide>(m_value) * factor);
    return *this;
}

// The product carries the scale twice, so one is divided out: 1.5 * 0.25 is 15000 * 2500 / 10000 =
// 3750, or 0.375.
Currency& Currency::operator*=(Currency other)
{
    m_value = narrow(divideRoundEven(static_cast<Wide>(m_value) * other.m_value, Scale));
    return *this;
}

Currency& Currency::operator/=(qint64 divisor)
{
    if (divisor == 0) raiseZeroDivide();
    m_value = narrow(divideRoundEven(m_value, divisor));
    return *this;
}

// Scaling the dividend first keeps four decimals: 1 / 3 is 100000000 / 30000, rounded to 3333, or
// 0.3333.
Currency& Currency::operator/=(Currency other)
{
    if (other.m_value == 0) raiseZeroDivide();
    m_value = narrow(divideRoundEven(static_cast<Wide>(m_value) * Scale, other.m_value));
    return *this;
}

QString CurrToStr(Currency value, const TFormatSettings& settings)
{
    return CurrToStrF(value, ffGeneral, 0, settings);
}

QString CurrToStrF(Currency value, TFloatFormat format, int digits, const TFormatSettings& settings)
{
    return decimal::formatF(decimal::fromScaled(value.raw(), 4), format, 19, digits, settings);
}

QString FormatCurr(const QString& format, Currency value, const TFormatSettings& settings)
{
    return decimal::formatPicture(format, decimal::fromScaled(value.raw(), 4), 19, settings);
}

// Bad syntax and an amount out of range both give false with value untouched, so StrToCurr raises
// EConvertError for either.
bool TryStrToCurr(const QString& text, Currency& value, const TFormatSettings& settings)
{
    decimal::Digits d;
    qint64 raw = 0;
    if (!decimal::parse(text, settings.DecimalSeparator, d) || !decimal::toScaled(d, 4, raw)) return false;
    value = Currency::fromRaw(raw);
    return true;
}

Currency StrToCurr(const QString& text, const TFormatSettings& settings)
{
    Currency value;
    if (!TryStrToCurr(text, value, settings)) raiseInvalidFloat(text);
    return value;
}

Currency StrToCurrDef(const QString& text, Currency defaultValue, const TFormatSettings& settings)
{
    Currency value;
    return TryStrToCurr(text, value, settings) ? value : defaultValue;
}

} // namespace platform
