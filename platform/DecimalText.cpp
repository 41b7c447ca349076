/*
 * Turns text, doubles and scaled integers into strings of decimal digits, rounds them there, and
 * turns them back into numbers or display text. A number is held as 0.DIGITS times ten to the
 * exponent, so 12.5 is "125" with exponent 2. Each producer ends by stripping zeros at both ends,
 * and the rounding and output code relies on that: the first digit is significant and zero has no
 * digits. The formatters round first and lay out afterwards, because rounding can add an integer
 * digit or leave nothing. No state is kept between calls; separators and currency layout come in
 * with the settings.
 */
#include "platform/DecimalText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

namespace platform::decimal
{

namespace
{

// Restores the stored form after digits were read or cut. Dropping a leading zero moves the point,
// so the exponent falls with it; dropping a trailing zero changes nothing else. "00120" with
// exponent 3 becomes "12" with exponent 1, still 1.2.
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
    // Zero gets one fixed exponent, so a large one from text like "0E500" cannot reach the size
    // checks or the layout code. The sign is left as it was.
    if (d.digits.empty()) d.exponent = 0;
}

// Keeps the first `keep` digits, rounding half away from zero on the next one.
void roundKeeping(Digits& d, int keep)
{
    const int len = static_cast<int>(d.digits.size());
    if (keep >= len) return;
    // A negative count means the first digit lies at least one place below the rounding position,
    // so the value is under a tenth of a unit and becomes zero. A count of 0 goes on, since there
    // the first digit itself decides.
    if (keep < 0) {
        d.digits.clear();
        d.exponent = 0;
        return;
    }
    const bool up = d.digits[static_cast<std::size_t>(keep)] >= '5';
    d.digits.resize(static_cast<std::size_t>(keep));
    if (up) {
        // Carries through trailing nines. 9.96 kept to two digits is "99" with a 6 following: both
        // nines turn to 0, a 1 goes in front and the exponent grows to 2, giving 10. With keep 0
        // the loop is skipped and the same insertion turns 0.5 into 1.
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

// Digit that stands for ten to the given power: 0 is the units, -1 the tenths. Positions outside
// the stored digits read as '0', which lets the layout code walk over stripped zeros without
// bounds checks of its own.
char Digits::digitAt(int power) const
{
    const int index = exponent - 1 - power;
    if (index < 0 || index >= static_cast<int>(digits.size())) return '0';
    return digits[static_cast<std::size_t>(index)];
}

// Accepts spaces, a sign, digits with at most one separator, an optional exponent and trailing
// spaces; anything else fails, grouping separators included. ".5" and "5." are valid, a lone
// separator is not. On failure out may hold part of the number, so use it only after true.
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
            // Stops taking in digits once the exponent is huge, so it stays at 999999999 or less
            // and the later cast to int holds. The remaining digits are still consumed, so the
            // text remains valid.
            if (exponent < 100000000) exponent = exponent * 10 + (text[i].unicode() - '0');
            ++exponentDigits;
        }
        if (exponentDigits == 0) return false;
        if (negativeExponent) exponent = -exponent;
    }
    while (i < n && text[i] == QLatin1Char(' '))
        ++i;
    if (i != n) return false;
    // Leading zeros are counted as integer digits here and normalize takes them off again. "0.05"
    // gives "005" with exponent 1, then "5" with exponent -1; "12.5E-1" gives 2 - 1 = 1, which is
    // 1.25.
    out.exponent = static_cast<int>(integerDigits + exponent);
    normalize(out);
    return true;
}

// A positive precision asks for that many significant digits; zero or less asks for the shortest
// digits that read back as the same double. Infinity and NaN come out with no digits, just like
// zero, so a caller that must tell them apart has to test the double first.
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
    // from_chars rejects a leading plus, so it is stepped over, while a minus is passed on. The
    // added 1 below moves from d.ddd to 0.dddd form: 12.5 prints as 1.25e+01 and gets exponent 2.
    if (p < result.ptr) std::from_chars(p[1] == '+' ? p + 2 : p + 1, result.ptr, exponent);
    d.exponent = exponent + 1;
    normalize(d);
    return d;
}

// Reads raw as a count of units of ten to the minus scale: 12500 with scale 4 has five digits, so
// exponent 1, which is 1.25.
Digits fromScaled(qint64 raw, int scale)
{
    Digits d;
    d.negative = raw < 0;
    // Negating in unsigned arithmetic also works for the lowest qint64, whose magnitude does not
    // fit the signed type.
    quint64 magnitude = raw < 0 ? 0 - static_cast<quint64>(raw) : static_cast<quint64>(raw);
    d.digits = std::to_string(magnitude);
    d.exponent = static_cast<int>(d.digits.size()) - scale;
    normalize(d);
    return d;
}

void roundToDecimals(Digits& d, int decimals)
{
    if (d.isZero()) return;
    // Digits before the point plus decimals wanted gives the number of digits to keep. 12.345 to 2
    // decimals keeps 2 + 2 = 4 and becomes 12.35. The sum is made in long long because parsed
    // exponents can be close to a billion, and then clamped to fit an int.
    const long long keep = static_cast<long long>(d.exponent) + decimals;
    roundKeeping(d, keep < -1 ? -1 : static_cast<int>(std::min<long long>(keep, 1 << 30)));
}

void roundToSignificant(Digits& d, int significant)
{
    roundKeeping(d, significant);
}

// Inverse of fromScaled, but exact ties go to the even neighbour, unlike roundKeeping, which
// rounds them away from zero. At scale 4, 1.00005 gives 10000 and 1.00015 gives 10002. Returns
// false with raw at 0 when the result does not fit.
bool toScaled(const Digits& d, int scale, qint64& raw)
{
    raw = 0;
    if (d.isZero()) return true;
    const long long integerCount = static_cast<long long>(d.exponent) + scale;
    // The qint64 maximum has 19 digits, so a longer number cannot fit. Testing this first also
    // keeps the loop below short for huge exponents.
    if (integerCount > 19) return false;
    const int len = static_cast<int>(d.digits.size());
    unsigned __int128 magnitude = 0;
    for (long long i = 0; i < integerCount; ++i)
        magnitude = magnitude * 10 + (i < len ? d.digits[static_cast<std::size_t>(i)] - '0' : 0);
    // With a negative count the value is below a tenth of a unit and stays 0. With a count of 0
    // the first digit decides: 0.5 units is a tie and goes to 0, 0.51 goes to 1.
    if (integerCount >= 0 && integerCount < len) {
        const char next = d.digits[static_cast<std::size_t>(integerCount)];
        // No trailing zeros are stored, so any digit after the 5 makes it more than half.
        const bool more = integerCount + 1 < len;
        if (next > '5' || (next == '5' && (more || (magnitude & 1) != 0))) ++magnitude;
    }
    // The negative side reaches one further than the positive, so the lowest qint64 is accepted.
    const unsigned __int128 limit =
        static_cast<unsigned __int128>(std::numeric_limits<qint64>::max()) + (d.negative ? 1 : 0);
    if (magnitude > limit) return false;
    raw = d.negative ? static_cast<qint64>(0 - static_cast<quint64>(magnitude))
                     : static_cast<qint64>(magnitude);
    return true;
}

// Rebuilds the number as text and lets from_chars do the rounding to binary. Returns false on
// overflow and leaves value untouched; a value too small for a double becomes a zero that keeps
// its sign.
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
    // Between the two cut-offs at 400 the range is still left at both ends. The first digit is
    // nonzero, so a positive exponent here means too large and any other means too small.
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

// Digits before the point, with stripped zeros filled in: "12" with exponent 4 gives "1200". A
// value below one gives a single "0".
QString integerPart(const Digits& d)
{
    if (d.exponent <= 0) return QStringLiteral("0");
    QString text;
    text.reserve(d.exponent);
    for (int p = d.exponent - 1; p >= 0; --p)
        text.append(QLatin1Char(d.digitAt(p)));
    return text;
}

// Exactly the given number of digits after the point, cut without rounding, so the caller must
// have rounded first. 0.05 has exponent -1, and its first decimal comes from digitAt as '0'.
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
    if (d.exponent > precision || d.exponent < -3) {
        text.append(QLatin1Char(d.digits[0]));
        if (d.digits.size() > 1) {
            text.append(s.DecimalSeparator);
            text.append(QLatin1String(d.digits.data() + 1, static_cast<qsizetype>(d.digits.size() - 1)));
        }
        return text + exponentText(d.exponent - 1, false, expDigits);
    }
    text.append(integerPart(d));
    // Stored digits left over after the integer part: 12.5 has 3 - 2 = 1 and 0.05 has 1 + 1 = 2.
    // Zero or less means a whole number, shown without a separator.
    const int decimals = static_cast<int>(d.digits.size()) - d.exponent;
    if (decimals > 0) {
        text.append(s.DecimalSeparator);
        text.append(fractionPart(d, decimals));
    }
    return text;
}

// Joins an unsigned amount with the currency text; the sign is expressed here alone, so amount
// must not carry one. With "$" and 5, negative layout 8 gives "-5 $", 12 gives "$ -5" and 14 gives
// "($ 5)". Unlisted values take the default, "$5" or "($5)".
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

// Puts a separator wherever a multiple of three digits is left: 1234567 is split with 6 and with 3
// to go. The input must be bare digits, since a sign would be counted as one. A null separator
// turns grouping off.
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

// The digits argument depends on the format: the least number of exponent digits for ffGeneral and
// ffExponent, the number of decimals for the others. d is a copy, so rounding does not reach the
// caller.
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
        // Precision counts the digit before the separator too, and missing ones are filled with
        // zeros. 1234.5 with precision 3 and two exponent digits gives 1.23E+03.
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
        // Rounds once, at whichever limit is coarser; rounding to both in turn could push a digit
        // up twice. 1234.567 with precision 5 and 2 decimals would need 6 digits, so it is cut to
        // 1234.6 and shown as 1234.60.
        if (!d.isZero() && static_cast<long long>(d.exponent) + digits < precision)
            roundToDecimals(d, digits);
        else
            roundToSignificant(d, precision);
        // Tested after rounding, because a carry can lengthen the number: 999.9 with precision 3
        // and no decimals becomes 1000, which has four digits and is shown as 1E3.
        if (d.exponent > precision) return generalText(d, precision, 0, settings);
        QString amount = integerPart(d);
        if (format != ffFixed) amount = groupThousands(amount, settings.ThousandSeparator);
        if (digits > 0) {
            amount.append(settings.DecimalSeparator);
            amount.append(fractionPart(d, digits));
        }
        // Rounding to zero leaves the negative flag set, so the digits are tested as well; -0.001
        // with 2 decimals shows 0.00 without a minus.
        const bool negative = d.negative && !d.isZero();
        if (format == ffCurrency) return placeCurrency(amount, negative, settings);
        return negative ? QLatin1Char('-') + amount : amount;
    }
    }
    return QString();
}

namespace
{

// What one section of a picture asks for. A '0' forces a digit, and so does each place between it
// and the point, hence the two minimums: "#,##0.0#" has 4 integer places with at least 1 shown and
// 2 decimals with at least 1 shown.
struct Picture
{
    int intPlaceholders = 0;
    int minIntDigits = 0;
    int fracPlaceholders = 0;
    int minFracDigits = 0;
    bool thousands = false;
    bool scientific = false;
};

// An E counts as an exponent only with a sign right after it; otherwise it is literal text. scan
// and render both use this test, so they agree on where the mantissa ends.
bool isExponentAt(QStringView section, qsizetype i)
{
    return (section[i] == QLatin1Char('E') || section[i] == QLatin1Char('e')) && i + 1 < section.size() &&
           (section[i + 1] == QLatin1Char('+') || section[i + 1] == QLatin1Char('-'));
}

bool isQuote(QChar c)
{
    return c == QLatin1Char('\'') || c == QLatin1Char('"');
}

// Index just past the closing quote (or the end of an unterminated one).
qsizetype skipQuoted(QStringView section, qsizetype i)
{
    const QChar quote = section[i];
    ++i;
    while (i < section.size() && section[i] != quote)
        ++i;
    return i < section.size() ? i + 1 : i;
}

// Cuts the picture into one to three sections, for positive, negative and zero values. Semicolons
// inside quotes do not separate. The views point into format, which must outlive them.
std::vector<QStringView> splitSections(QStringView format)
{
    std::vector<QStringView> sections;
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < format.size() && sections.size() < 2) {
        if (isQuote(format[i])) {
            i = skipQuoted(format, i);
        } else if (format[i] == QLatin1Char(';')) {
            sections.push_back(format.mid(start, i - start));
            start = ++i;
        } else {
            ++i;
        }
    }
    if (sections.size() < 2) {
        sections.push_back(format.mid(start));
    } else {
        // The zero section ends at the next separator; anything after it is ignored.
        qsizetype end = start;
        while (end < format.size() && format[end] != QLatin1Char(';'))
            end = isQuote(format[end]) ? skipQuoted(format, end) : end + 1;
        sections.push_back(format.mid(start, end - start));
    }
    return sections;
}

Picture scan(QStringView section)
{
    Picture p;
    bool afterPoint = false;
    int firstZero = 0;
    for (qsizetype i = 0; i < section.size();) {
        const QChar c = section[i];
        if (isQuote(c)) {
            i = skipQuoted(section, i);
            continue;
        }
        if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
            if (!afterPoint) {
                ++p.intPlaceholders;
                // Remembers the place of the first '0' counted from the left. In "#0##" it is the
                // second of 4, so 4 - 2 + 1 = 3 digits are the minimum.
                if (c == QLatin1Char('0') && firstZero == 0) firstZero = p.intPlaceholders;
            } else {
                ++p.fracPlaceholders;
                // Overwritten at each '0', so the last one sets the minimum: "0.0#0#" needs 3
                // decimals.
                if (c == QLatin1Char('0')) p.minFracDigits = p.fracPlaceholders;
            }
        } else if (c == QLatin1Char('.')) {
            afterPoint = true;
        } else if (c == QLatin1Char(',')) {
            p.thousands = true;
        } else if (isExponentAt(section, i)) {
            p.scientific = true;
            i += 2;
            while (i < section.size() && section[i] == QLatin1Char('0'))
                ++i;
            // Placeholders after the exponent are not digits of the mantissa.
            break;
        }
        ++i;
    }
    if (firstZero > 0) p.minIntDigits = p.intPlaceholders - firstZero + 1;
    if (p.scientific) p.thousands = false;
    return p;
}

// Walks the section again and fills in digits that renderSection has already rounded, trimmed and
// padded. Integer digits are matched from the right, decimals from the left. The counts in p must
// come from the same section.
QString render(QStringView section, const Picture& p, const QString& intDigits, const QString& fracDigits,
               int exponent, bool negativeExponent, const TFormatSettings& settings)
{
    QString out;
    int intIndex = 0;
    int fracIndex = 0;
    bool afterPoint = false;
    bool leadingDone = false;
    const int len = static_cast<int>(intDigits.size());
    // place counts from the units, which are 1, so a separator follows places 4, 7 and so on. It
    // depends on the digit's place, not on where the comma stands in the picture.
    auto putIntDigit = [&](int place) {
        out.append(intDigits[len - place]);
        if (p.thousands && place > 1 && (place - 1) % 3 == 0 && !settings.ThousandSeparator.isNull())
            out.append(settings.ThousandSeparator);
    };
    // Digits beyond the picture's integer placeholders come out at the first one.
    auto putLeading = [&]() {
        // For 1234567 in "#,##0" this puts out places 7 to 5 before the first of the 4
        // placeholders. The call at the point serves pictures such as ".00", which shows 12.5 as
        // 12.50.
        if (leadingDone) return;
        leadingDone = true;
        for (int place = len; place > p.intPlaceholders; --place)
            putIntDigit(place);
    };
    for (qsizetype i = 0; i < section.size();) {
        const QChar c = section[i];
        if (isQuote(c)) {
            const qsizetype end = skipQuoted(section, i);
            // A quote as the last character has no partner; the first test keeps it from being
            // taken for its own closing quote. Unterminated text is shown up to the end of the
            // section.
            const bool closed = end - 1 > i && section[end - 1] == c;
            out.append(section.mid(i + 1, (closed ? end - 1 : end) - i - 1));
            i = end;
            continue;
        }
        if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
            if (!afterPoint) {
                putLeading();
                // Placeholders past the exponent were not counted: they show nothing.
                const int place = p.intPlaceholders - intIndex;
                // A place beyond len is a '#' with no digit to show, because forced zeros are
                // already in intDigits.
                if (place >= 1 && place <= len) putIntDigit(place);
                ++intIndex;
            } else {
                if (fracIndex < fracDigits.size()) out.append(fracDigits[fracIndex]);
                ++fracIndex;
            }
        } else if (c == QLatin1Char('.')) {
            if (!afterPoint) {
                putLeading();
                afterPoint = true;
                // With no decimals left the separator goes too: 5 in "0.##" shows as 5.
                if (!fracDigits.isEmpty()) out.append(settings.DecimalSeparator);
            }
        } else if (c == QLatin1Char(',')) {
            // grouping flag only
        } else if (p.scientific && isExponentAt(section, i)) {
            putLeading();
            out.append(c);
            // A negative exponent always gets its minus, while a plus is shown just for "E+". The
            // zeros that follow set the least number of digits, up to 4.
            if (negativeExponent)
                out.append(QLatin1Char('-'));
            else if (section[i + 1] == QLatin1Char('+'))
                out.append(QLatin1Char('+'));
            i += 2;
            int zeros = 0;
            while (i < section.size() && section[i] == QLatin1Char('0')) {
                ++zeros;
                ++i;
            }
            QString digits = QString::number(exponent);
            while (digits.size() < std::min(zeros, 4))
                digits.prepend(QLatin1Char('0'));
            out.append(digits);
            continue;
        } else {
            out.append(c);
        }
        ++i;
    }
    return out;
}

// Prepares the digits for one section and has render lay them out. roundsToZero may be null;
// otherwise it reports that nothing was left after rounding to this section's places.
QString renderSection(QStringView section, const Digits& value, bool withMinus,
                      const TFormatSettings& settings, bool* roundsToZero)
{
    const Picture p = scan(section);
    Digits r = value;
    QString intDigits;
    QString fracDigits;
    int exponent = 0;
    bool negativeExponent = false;
    if (p.scientific) {
        roundToSignificant(r, std::max(1, p.intPlaceholders + p.fracPlaceholders));
        const std::string& ds = r.digits;
        for (int i = 0; i < p.intPlaceholders; ++i)
            intDigits.append(
                QLatin1Char(i < static_cast<int>(ds.size()) ? ds[static_cast<std::size_t>(i)] : '0'));
        for (int i = p.intPlaceholders; i < p.intPlaceholders + p.fracPlaceholders; ++i)
            fracDigits.append(
                QLatin1Char(i < static_cast<int>(ds.size()) ? ds[static_cast<std::size_t>(i)] : '0'));
        if (!r.isZero()) {
            // The mantissa fills every integer placeholder, so the exponent shrinks by their
            // number: 12345 in "000E+0" shows as 123E+2.
            const int e = r.exponent - p.intPlaceholders;
            negativeExponent = e < 0;
            exponent = std::abs(e);
        }
    } else {
        roundToDecimals(r, p.fracPlaceholders);
        for (int place = r.exponent; place > 0; --place)
            intDigits.append(QLatin1Char(r.digitAt(place - 1)));
        for (int i = 1; i <= p.fracPlaceholders; ++i)
            fracDigits.append(QLatin1Char(r.digitAt(-i)));
    }
    // Drops zeros that only '#' places would show: 2.5 in "0.0##" goes from "500" to "5".
    while (fracDigits.size() > p.minFracDigits && fracDigits.endsWith(QLatin1Char('0')))
        fracDigits.chop(1);
    if (!p.scientific) {
        // Not needed for scientific pictures, which already have one digit per placeholder.
        // Without a '0' before the point nothing is added, so 0.5 in "#.00" shows as .50.
        while (intDigits.size() < p.minIntDigits)
            intDigits.prepend(QLatin1Char('0'));
    }
    if (roundsToZero) *roundsToZero = r.isZero();
    QString out = render(section, p, intDigits, fracDigits, exponent, negativeExponent, settings);
    // The minus goes before the whole section, literal text included: -5 in "$0" gives -$5.
    if (withMinus && !r.isZero()) out.prepend(QLatin1Char('-'));
    return out;
}

} // namespace

// Picks the section by sign and formats with it. An empty or absent negative or zero section falls
// back to the first one; an empty picture gives the general format with generalPrecision digits.
QString formatPicture(const QString& format, const Digits& value, int generalPrecision,
                      const TFormatSettings& settings)
{
    if (format.isEmpty()) return formatF(value, ffGeneral, generalPrecision, 0, settings);
    // Beyond 18 integer digits no picture applies.
    if (value.exponent > 18) return formatF(value, ffGeneral, generalPrecision, 0, settings);
    const std::vector<QStringView> sections = splitSections(format);
    const bool hasNegative = sections.size() > 1 && !sections[1].isEmpty();
    const bool hasZero = sections.size() > 2 && !sections[2].isEmpty();
    if (value.isZero())
        return renderSection(hasZero ? sections[2] : sections[0], value, false, settings, nullptr);
    bool roundsToZero = false;
    QString text;
    if (value.negative && hasNegative) {
        // The negative section gets the bare magnitude, since its own text shows the sign: -5 in
        // "0.00;(0.00)" gives (5.00).
        Digits magnitude = value;
        magnitude.negative = false;
        text = renderSection(sections[1], magnitude, false, settings, &roundsToZero);
    } else {
        text = renderSection(sections[0], value, value.negative, settings, &roundsToZero);
    }
    // Whether a value vanishes is known only after rounding to the chosen section, so zero is
    // rendered in a second pass: -0.001 in "0.00;(0.00);nil" gives nil, not (0.00).
    if (!roundsToZero) return text;
    // Too small for the picture: shown as zero, never as a negative zero.
    Digits zero;
    return renderSection(hasZero ? sections[2] : sections[0], zero, false, settings, nullptr);
}

} // namespace platform::decimal
