// Format patterns of report columns for text, integer and float values: the
// "%s", "%d", "%u", "%x", "%f", "%n", "%e", "%g" conversions with width and
// precision, as the report scripts write them. Script text never reaches C
// printf; a pattern that does not fit the value gives the display text.

#include "output/TalvexReportUnit.h"
#include "platform/FormatSettings.h"

#include <cmath>
#include <optional>

namespace output
{

namespace
{

// Puts the separator wherever the number of digits still to come is a multiple of three, so
// "1234567" with a dot becomes "1.234.567". The i > 0 test keeps "123" from starting with one.
// Expects bare digits without a sign.
QString groupThousands(const QString& digits, QChar separator)
{
    QString out;
    const int n = static_cast<int>(digits.size());
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0 && !separator.isNull()) out += separator;
        out += digits.at(i);
    }
    return out;
}

// One conversion of the value; nothing when the value does not fit it.
std::optional<QString> convert(QChar type, int precision, const TPatternValue& v)
{
    const platform::TFormatSettings& fs = platform::HungarianFormatSettings();
    switch (type.toLower().unicode()) {
    case 's': {
        if (v.Kind != TPatternValue::KindText) return std::nullopt;
        return precision >= 0 ? v.Text.left(precision) : v.Text;
    }
    case 'd':
    case 'u':
    case 'x': {
        if (v.Kind != TPatternValue::KindInteger) return std::nullopt;
        const bool hex = type.toLower() == QLatin1Char('x');
        const bool negative = v.Integer < 0 && !hex;
        // Negates in unsigned arithmetic, because the smallest 64-bit integer has no positive
        // signed counterpart. Hex takes the bits as they are, so -1 prints as sixteen F digits.
        const quint64 magnitude = negative ? 0 - static_cast<quint64>(v.Integer) : static_cast<quint64>(v.Integer);
        QString digits = QString::number(magnitude, hex ? 16 : 10).toUpper();
        // Precision is a minimum digit count here, and the sign is not part of it: -42 with
        // precision 5 gives "-00042".
        if (precision > digits.size()) digits = QString(precision - digits.size(), QLatin1Char('0')) + digits;
        return negative ? QLatin1Char('-') + digits : digits;
    }
    case 'f':
    case 'n':
    case 'e':
    case 'g': {
        if (v.Kind != TPatternValue::KindFloat || !std::isfinite(v.Float)) return std::nullopt;
        const char t = static_cast<char>(type.toLower().unicode());
        if (t == 'e' || t == 'g') {
            QString s = QString::number(v.Float, t == 'e' ? 'E' : 'G', precision < 0 ? (t == 'e' ? 15 : 15) : precision);
            return s.replace(QLatin1Char('.'), fs.DecimalSeparator);
        }
        const int decimals = std::min(precision < 0 ? 2 : precision, 18);
        // Works on the absolute value, so grouping sees digits only and the sign can be decided
        // after rounding.
        QString s = QString::number(std::fabs(v.Float), 'f', decimals);
        QString whole = s, fraction;
        const int dot = static_cast<int>(s.indexOf(QLatin1Char('.')));
        if (dot >= 0) {
            whole = s.left(dot);
            fraction = s.mid(dot + 1);
        }
        if (t == 'n') whole = groupThousands(whole, fs.ThousandSeparator);
        QString out = whole;
        if (!fraction.isEmpty()) out += fs.DecimalSeparator + fraction;
        // True when the rounded text holds nothing but zeros and the point. -0.001 with two
        // decimals gives "0.00", three zeros plus the point for four characters, and so gets no
        // minus.
        const bool zero = s.count(QLatin1Char('0')) + (dot >= 0 ? 1 : 0) == s.size();
        if (v.Float < 0 && !zero) out.prepend(QLatin1Char('-'));
        return out;
    }
    default:
        return std::nullopt;
    }
}

} // namespace

// Copies literals and allows one conversion. Any failure drops what was built so far and returns
// the display text whole. "%-6s|" with "ab" gives "ab", four blanks and the bar.
QString FormatReportPattern(const QString& pattern, const TPatternValue& value, const QString& displayText)
{
    QString out;
    bool used = false;
    for (int i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c != QLatin1Char('%')) {
            out += c;
            continue;
        }
        if (i + 1 < pattern.size() && pattern.at(i + 1) == QLatin1Char('%')) {
            out += QLatin1Char('%');
            ++i;
            continue;
        }
        // %[index:][-][width][.precision]type
        int j = i + 1;
        // Reads at most six digits, which keeps n far from overflow, and leaves j on the first
        // character not taken.
        auto number = [&](int& n) {
            const int start = j;
            n = 0;
            while (j < pattern.size() && pattern.at(j).isDigit() && j - start < 6)
                n = n * 10 + pattern.at(j++).digitValue();
            return j > start;
        };
        int n = 0;
        // Leading digits may be an index or a width, and only a following colon tells which. In
        // "%8d" the 8 is read, no colon follows, and j goes back so that it is read again as the
        // width.
        const int save = j;
        if (number(n) && j < pattern.size() && pattern.at(j) == QLatin1Char(':')) {
            if (n != 0) return displayText; // only the one value exists
            ++j;
        } else {
            j = save;
        }
        bool left = false;
        if (j < pattern.size() && pattern.at(j) == QLatin1Char('-')) {
            left = true;
            ++j;
        }
        int width = 0;
        number(width);
        // -1 means no precision was written, while a point without digits means zero.
        int precision = -1;
        if (j < pattern.size() && pattern.at(j) == QLatin1Char('.')) {
            ++j;
            if (!number(precision)) precision = 0;
        }
        if (j >= pattern.size() || used) return displayText;
        const std::optional<QString> text = convert(pattern.at(j), precision, value);
        if (!text) return displayText;
        used = true;
        // Width only pads: a longer text is not cut.
        const QString pad = width > text->size() ? QString(width - text->size(), QLatin1Char(' ')) : QString();
        out += left ? *text + pad : pad + *text;
        // Leaves i on the type letter, which the loop's ++i then steps over.
        i = j;
    }
    return out;
}

} // namespace output
