#pragma once

#include "platform/FormatSettings.h"

#include <QChar>
#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <string>

// The decimal digit form shared by number parsing and formatting, so that
// doubles and Currency values are formatted and rounded by one set of rules.
namespace platform::decimal
{

// value = 0.d1 d2 d3 ... x 10^exponent; no leading or trailing zero digits,
// empty digits mean zero.
struct Digits
{
    bool negative = false;
    std::string digits;
    int exponent = 0;

    bool isZero() const { return digits.empty(); }
    // Number of digits before the decimal point (0 or less for |value| < 0.1).
    int integerDigits() const { return exponent; }
    // Digit at the given power of ten ('0' outside the stored digits).
    char digitAt(int power) const;
};

// Optional blanks, sign, digits with the separator, optional E/e exponent,
// optional blanks; at least one mantissa digit. Returns false on anything else.
bool parse(QStringView text, QChar decimalSeparator, Digits& out);

// The double rounded to `precision` significant digits (1..17); 0 gives the
// shortest digits that read back as the same double.
Digits fromDouble(double value, int precision);
// A scaled integer: raw / 10^scale, exactly.
Digits fromScaled(qint64 raw, int scale);

// Rounds half away from zero so that at most `decimals` digits remain after the
// point (negative keeps fewer integer digits). A value that rounds to zero
// keeps its sign flag.
void roundToDecimals(Digits& d, int decimals);
void roundToSignificant(Digits& d, int significant);

// The integer raw value at the given scale, ties to even; false on overflow.
bool toScaled(const Digits& d, int scale, qint64& raw);
// Correctly rounded double; false when it overflows.
bool toDouble(const Digits& d, double& value);

// FloatToStrF's layouts over digits already taken from the value: ffGeneral
// and ffExponent round to `precision` significant digits, the fixed layouts to
// `digits` decimals within `precision` significant digits.
QString formatF(Digits d, TFloatFormat format, int precision, int digits, const TFormatSettings& settings);

// A FormatFloat picture over exact digits; an empty picture gives the general
// layout with `generalPrecision` significant digits.
QString formatPicture(const QString& format, const Digits& value, int generalPrecision,
                      const TFormatSettings& settings);

// Integer digits with the thousands separator every three places (none when null).
QString groupThousands(const QString& integerDigits, QChar separator);

} // namespace platform::decimal
