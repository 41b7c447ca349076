/*
 * Converts numbers, dates and times to text and back under a TFormatSettings value, and supplies
 * ready settings for Hungarian and for a neutral English form. Floating point digits are handled
 * by the decimal helpers; integers of both widths go through one parser here. An outgoing date is
 * split into DateParts, which a DateTimeFormatter writes out while walking the format string.
 * Incoming text is read by a Scanner whose one position moves on from the date to the time. A Try
 * function reports failure by returning false and leaves its output argument untouched; the plain
 * form throws EConvertError, and a Def form, where there is one, returns the caller's default.
 */
#include "platform/FormatSettings.h"

#include "platform/DecimalText.h"
#include "platform/Exceptions.h"

#include <cmath>

namespace platform
{

namespace
{

// The order of the name lists matters, because DateTimeFormatter indexes them by number less one:
// month 1 takes the first month name and day 1, Sunday, the first day name.
TFormatSettings makeHungarian()
{
    TFormatSettings s;
    s.DecimalSeparator = QLatin1Char(',');
    s.ThousandSeparator = QLatin1Char(' ');
    s.DateSeparator = QLatin1Char('.');
    s.TimeSeparator = QLatin1Char(':');
    // This string also steers parsing: Scanner::date finds the year letter first and so expects
    // year, month, day. The closing dot it prints is accepted on the way back, so "2024. 03. 15."
    // can be read again.
    s.ShortDateFormat = QStringLiteral("yyyy. mm. dd.");
    s.LongDateFormat = QStringLiteral("yyyy. mmmm d.");
    // "mm" gives minutes here, not the month, because the last letter before it is an hour
    // specifier. With no AM/PM marker in the string the hour stays on the 24-hour clock.
    s.ShortTimeFormat = QStringLiteral("H:mm");
    s.LongTimeFormat = QStringLiteral("H:mm:ss");
    s.TimeAMString = QStringLiteral("de.");
    s.TimePMString = QStringLiteral("du.");
    s.ShortMonthNames = {QStringLiteral("jan."), QStringLiteral("febr."), QStringLiteral("márc."),
                         QStringLiteral("ápr."), QStringLiteral("máj."),  QStringLiteral("jún."),
                         QStringLiteral("júl."), QStringLiteral("aug."),  QStringLiteral("szept."),
                         QStringLiteral("okt."), QStringLiteral("nov."),  QStringLiteral("dec.")};
    s.LongMonthNames = {QStringLiteral("január"),  QStringLiteral("február"),   QStringLiteral("március"),
                        QStringLiteral("április"), QStringLiteral("május"),     QStringLiteral("június"),
                        QStringLiteral("július"),  QStringLiteral("augusztus"), QStringLiteral("szeptember"),
                        QStringLiteral("október"), QStringLiteral("november"),  QStringLiteral("december")};
    s.ShortDayNames = {QStringLiteral("V"),  QStringLiteral("H"), QStringLiteral("K"),  QStringLiteral("Sze"),
                       QStringLiteral("Cs"), QStringLiteral("P"), QStringLiteral("Szo")};
    s.LongDayNames = {QStringLiteral("vasárnap"), QStringLiteral("hétfő"),     QStringLiteral("kedd"),
                      QStringLiteral("szerda"),   QStringLiteral("csütörtök"), QStringLiteral("péntek"),
                      QStringLiteral("szombat")};
    s.CurrencyString = QStringLiteral("Ft");
    s.CurrencyFormat = 3;
    s.NegCurrFormat = 8;
    s.CurrencyDecimals = 2;
    // Scanner::date uses this to pick the century of a year written with one or two digits; the
    // worked example is there.
    s.TwoDigitYearCenturyWindow = 50;
    return s;
}

TFormatSettings makeInvariant()
{
    TFormatSettings s;
    s.DecimalSeparator = QLatin1Char('.');
    s.ThousandSeparator = QChar();
    s.DateSeparator = QLatin1Char('/');
    s.TimeSeparator = QLatin1Char(':');
    // The month comes first, so Scanner::date reads three numbers as month, day, year. The slashes
    // stand for DateSeparator, not for a literal slash, when the formatter meets them.
    s.ShortDateFormat = QStringLiteral("mm/dd/yyyy");
    s.LongDateFormat = QStringLiteral("dddd, dd mmmm yyyy");
    s.ShortTimeFormat = QStringLiteral("hh:nn:ss");
    s.LongTimeFormat = QStringLiteral("hh:nn:ss");
    s.TimeAMString = QStringLiteral("AM");
    s.TimePMString = QStringLiteral("PM");
    s.ShortMonthNames = {QStringLiteral("Jan"), QStringLiteral("Feb"), QStringLiteral("Mar"),
                         QStringLiteral("Apr"), QStringLiteral("May"), QStringLiteral("Jun"),
                         QStringLiteral("Jul"), QStringLiteral("Aug"), QStringLiteral("Sep"),
                         QStringLiteral("Oct"), QStringLiteral("Nov"), QStringLiteral("Dec")};
    s.LongMonthNames = {QStringLiteral("January"), QStringLiteral("February"), QStringLiteral("March"),
                        QStringLiteral("April"),   QStringLiteral("May"),      QStringLiteral("June"),
                        QStringLiteral("July"),    QStringLiteral("August"),   QStringLiteral("September"),
                        QStringLiteral("October"), QStringLiteral("November"), QStringLiteral("December")};
    s.ShortDayNames = {QStringLiteral("Sun"), QStringLiteral("Mon"), QStringLiteral("Tue"),
                       QStringLiteral("Wed"), QStringLiteral("Thu"), QStringLiteral("Fri"),
                       QStringLiteral("Sat")};
    s.LongDayNames = {QStringLiteral("Sunday"),    QStringLiteral("Monday"),   QStringLiteral("Tuesday"),
                      QStringLiteral("Wednesday"), QStringLiteral("Thursday"), QStringLiteral("Friday"),
                      QStringLiteral("Saturday")};
    s.CurrencyString = QStringLiteral("\u00A4");
    s.CurrencyFormat = 0;
    s.NegCurrFormat = 0;
    s.CurrencyDecimals = 2;
    s.TwoDigitYearCenturyWindow = 50;
    return s;
}

} // namespace

const TFormatSettings& HungarianFormatSettings()
{
    // Built on the first call and then shared by later ones. Initialisation of a local static is
    // thread-safe in C++, and the returned reference stays valid until static objects are
    // destroyed at exit.
    static const TFormatSettings settings = makeHungarian();
    return settings;
}

const TFormatSettings& InvariantFormatSettings()
{
    static const TFormatSettings settings = makeInvariant();
    return settings;
}

} // namespace platform

namespace platform
{

namespace
{

// Puts the rejected text in place of %1. Being noreturn, it lets the callers go on to return their
// value without an else branch.
[[noreturn]] void raiseConvert(const char* pattern, const QString& text)
{
    throw EConvertError(QString::fromLatin1(pattern).arg(text));
}

QString nonFinite(double value)
{
    // NaN has to be tested first: it compares false with everything, so the sign test below would
    // report it as INF.
    if (std::isnan(value)) return QStringLiteral("NAN");
    return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
}

// Double digits beyond 15 are noise of the binary form.
constexpr int DoublePrecision = 15;

} // namespace

// Infinities and NaN have no digits to lay out, so they skip the picture and come out as fixed
// words. Other values are first reduced to 15 significant digits, then fitted to the format.
QString FormatFloat(const QString& format, double value, const TFormatSettings& settings)
{
    if (!std::isfinite(value)) return nonFinite(value);
    return decimal::formatPicture(format, decimal::fromDouble(value, DoublePrecision), DoublePrecision,
                                  settings);
}

// The general format at 15 digits hides binary residue: 0.1 + 0.2 is stored as
// 0.30000000000000004, and the 4 lies beyond the fifteenth digit.
QString FloatToStr(double value, const TFormatSettings& settings)
{
    return FloatToStrF(value, ffGeneral, DoublePrecision, 0, settings);
}

QString FloatToStrF(double value, TFloatFormat format, int precision, int digits,
                    const TFormatSettings& settings)
{
    if (!std::isfinite(value)) return nonFinite(value);
    // Seventeen significant digits are enough to identify any double, so a larger request is cut
    // to that, and zero or a negative one becomes 1. The same clamped figure goes to both the
    // digit extraction and the layout, which keeps them in step.
    precision = std::clamp(precision, 1, 17);
    return decimal::formatF(decimal::fromDouble(value, precision), format, precision, digits, settings);
}

// Works in two stages, text to decimal digits and digits to double, and either may refuse. Only
// the decimal separator is passed to the parser; the thousand separator of the settings plays no
// part.
bool TryStrToFloat(const QString& text, double& value, const TFormatSettings& settings)
{
    decimal::Digits d;
    double result = 0;
    if (!decimal::parse(text, settings.DecimalSeparator, d) || !decimal::toDouble(d, result)) return false;
    value = result;
    return true;
}

double StrToFloat(const QString& text, const TFormatSettings& settings)
{
    double value = 0;
    if (!TryStrToFloat(text, value, settings)) raiseConvert("'%1' is not a valid floating point value", text);
    return value;
}

// The default covers every refusal alike, so the caller can't tell bad text from a number that
// could not be converted.
double StrToFloatDef(const QString& text, double defaultValue, const TFormatSettings& settings)
{
    double value = 0;
    return TryStrToFloat(text, value, settings) ? value : defaultValue;
}

namespace
{

// Gives 0 to 15 for a hexadecimal digit of either case and -1 for other characters. It knows
// nothing of the base, so the caller must still reject A to F in a decimal number.
int digitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return -1;
}

// bits: 32 or 64. A hexadecimal number may fill the unsigned range and then
// wraps: $FFFFFFFF reads as -1, as the old library's Val did.
bool parseInteger(const QString& text, int bits, qint64& value)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    // Only leading blanks are skipped. A blank after the sign or after the number reaches the
    // digit loop and makes the text invalid.
    while (i < n && text[i] == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    // The sign comes before the base prefix, so "-$10" is -16. The prefix may be $, x or 0x; a
    // lone "0" fails the two-character test and stays a decimal zero.
    quint64 base = 10;
    if (i < n &&
        (text[i] == QLatin1Char('$') || text[i] == QLatin1Char('x') || text[i] == QLatin1Char('X'))) {
        base = 16;
        ++i;
    } else if (i + 1 < n && text[i] == QLatin1Char('0') &&
               (text[i + 1] == QLatin1Char('x') || text[i + 1] == QLatin1Char('X'))) {
        base = 16;
        i += 2;
    }
    // Catches empty text, a lone sign and a prefix without digits, such as "$" or "0x".
    if (i >= n) return false;
    const quint64 signedMax = bits == 32 ? 0x7FFFFFFFull : 0x7FFFFFFFFFFFFFFFull;
    // A negative decimal may be one larger in magnitude than a positive one: for 32 bits
    // 2147483648 is accepted after a minus sign and refused without it.
    const quint64 limit = base == 16 ? (bits == 32 ? 0xFFFFFFFFull : ~0ull) : signedMax + (negative ? 1 : 0);
    quint64 magnitude = 0;
    for (; i < n; ++i) {
        const int digit = digitValue(text[i]);
        if (digit < 0 || static_cast<quint64>(digit) >= base) return false;
        // Tests for overflow before multiplying, so magnitude never exceeds limit. At limit
        // 2147483647, with 214748364 read and 8 next, (2147483647 - 8) / 10 is 214748363, which is
        // smaller, so the number is refused; a 7 would pass.
        if (magnitude > (limit - static_cast<quint64>(digit)) / base) return false;
        magnitude = magnitude * base + static_cast<quint64>(digit);
    }
    // Reinterprets the 32-bit pattern as signed and widens it with its sign: 0xFFFFFFFF becomes -1
    // in 64 bits instead of 4294967295. The 64-bit case needs no such step, as the final cast does
    // the same.
    if (bits == 32 && base == 16)
        magnitude =
            static_cast<quint64>(static_cast<qint64>(static_cast<qint32>(static_cast<quint32>(magnitude))));
    // The subtraction is unsigned because the most negative 64-bit value has no positive signed
    // counterpart; negating it as a signed number would overflow.
    value = static_cast<qint64>(negative ? 0 - magnitude : magnitude);
    return true;
}

} // namespace

bool TryStrToInt(const QString& text, int& value)
{
    qint64 v = 0;
    if (!parseInteger(text, 32, v)) return false;
    value = static_cast<int>(v);
    return true;
}

int StrToInt(const QString& text)
{
    int value = 0;
    if (!TryStrToInt(text, value)) raiseConvert("'%1' is not a valid integer value", text);
    return value;
}

int StrToIntDef(const QString& text, int defaultValue)
{
    int value = 0;
    return TryStrToInt(text, value) ? value : defaultValue;
}

bool TryStrToInt64(const QString& text, qint64& value)
{
    // The output can be passed straight through, since parseInteger assigns it only after the
    // whole text has been accepted.
    return parseInteger(text, 64, value);
}

qint64 StrToInt64(const QString& text)
{
    qint64 value = 0;
    if (!TryStrToInt64(text, value)) raiseConvert("'%1' is not a valid integer value", text);
    return value;
}

qint64 StrToInt64Def(const QString& text, qint64 defaultValue)
{
    qint64 value = 0;
    return TryStrToInt64(text, value) ? value : defaultValue;
}

} // namespace platform

namespace platform
{

namespace
{

// Zero in month or dayOfWeek means there is no name to print; the formatter checks for it before
// indexing the name lists.
struct DateParts
{
    int year = 0, month = 0, day = 0, hour = 0, min = 0, sec = 0, msec = 0;
    int dayOfWeek = 0; // 1 = Sunday
};

// Folds ASCII letters only, independent of locale, which is enough for format specifiers. Other
// characters come back unchanged.
QChar upper(QChar c)
{
    const char16_t u = c.unicode();
    return u >= 'a' && u <= 'z' ? QChar(u - 32) : c;
}

bool startsWithNoCase(QStringView text, qsizetype at, QLatin1StringView word)
{
    return text.mid(at).startsWith(word, Qt::CaseInsensitive);
}

// minDigits is a minimum and never shortens: 7 with two digits gives "07", while 12 with one digit
// still gives "12".
void appendNumber(QString& out, int number, int minDigits)
{
    QString digits = QString::number(number);
    while (digits.size() < minDigits)
        digits.prepend(QLatin1Char('0'));
    out.append(digits);
}

// Holds references to the parts and the settings, so both must outlive it. Nested formats append
// to the same m_out, and their text therefore lands at the place of the specifier that called for
// them.
class DateTimeFormatter
{
public:
    DateTimeFormatter(const DateParts& parts, const TFormatSettings& settings) : m_p(parts), m_s(settings) {}

    // Each turn of the loop takes one specifier, quoted text or literal character, and must move i
    // forward or the loop would not end. lastToken and use12Hour are local, so a nested format
    // starts without knowledge of the hour or marker around it.
    void append(QStringView format, int level)
    {
        QChar lastToken = QLatin1Char(' ');
        bool use12Hour = false;
        qsizetype i = 0;
        const qsizetype n = format.size();
        // Measures the run of equal characters from start and, as a side effect, moves i past it.
        // The comparison respects case, so "Mm" counts as two runs of one.
        auto count = [&](qsizetype start) {
            qsizetype j = start + 1;
            while (j < n && format[j] == format[start])
                ++j;
            i = j;
            return static_cast<int>(j - start);
        };
        while (i < n) {
            const qsizetype start = i;
            QChar token = upper(format[i]);
            // Only letters update lastToken, so the colon in "h:mm" doesn't break the link between
            // hour and minutes. Any other unquoted letter does: in "h:ss:mm" the last run prints
            // the month.
            if (token >= QLatin1Char('A') && token <= QLatin1Char('Z')) {
                // "m" right after an hour means minutes.
                if (token == QLatin1Char('M') && lastToken == QLatin1Char('H')) token = QLatin1Char('N');
                lastToken = token;
            }
            switch (token.unicode()) {
            case 'Y': {
                const int c = count(start);
                // One or two letters give the year within its century, 2024 as "24"; three or more
                // give at least four digits.
                if (c <= 2)
                    appendNumber(m_out, m_p.year % 100, 2);
                else
                    appendNumber(m_out, m_p.year, 4);
                break;
            }
            case 'M': {
                const int c = count(start);
                if (c <= 2)
                    appendNumber(m_out, m_p.month, c);
                else if (m_p.month >= 1)
                    m_out.append(c == 3 ? m_s.ShortMonthNames[m_p.month - 1]
                                        : m_s.LongMonthNames[m_p.month - 1]);
                break;
            }
            // The run length chooses the meaning: one or two letters print the day number, three
            // or four its name, five the whole short date and six or more the long date.
            case 'D': {
                const int c = count(start);
                if (c <= 2)
                    appendNumber(m_out, m_p.day, c);
                else if (c == 3 && m_p.dayOfWeek >= 1)
                    m_out.append(m_s.ShortDayNames[m_p.dayOfWeek - 1]);
                else if (c == 4 && m_p.dayOfWeek >= 1)
                    m_out.append(m_s.LongDayNames[m_p.dayOfWeek - 1]);
                else if (c == 5)
                    nested(m_s.ShortDateFormat, level);
                else if (c >= 6)
                    nested(m_s.LongDateFormat, level);
                break;
            }
            case 'H': {
                const int c = std::min(count(start), 2);
                int h = m_p.hour;
                // A marker counts whether it stands before the hour, through use12Hour, or after
                // it, through the scan. That scan starts at i, which count has already moved past
                // this hour run. On the 12-hour clock 0 prints as 12 and 13 as 1.
                if (use12Hour || hasAmPmAhead(format, i)) {
                    if (h == 0)
                        h = 12;
                    else if (h > 12)
                        h -= 12;
                }
                appendNumber(m_out, h, c);
                break;
            }
            case 'N':
                appendNumber(m_out, m_p.min, std::min(count(start), 2));
                break;
            case 'S':
                appendNumber(m_out, m_p.sec, std::min(count(start), 2));
                break;
            case 'Z':
                appendNumber(m_out, m_p.msec, std::min(count(start), 3));
                break;
            case 'T': {
                const int c = count(start);
                nested(c == 1 ? m_s.ShortTimeFormat : m_s.LongTimeFormat, level);
                break;
            }
            case 'C':
                count(start);
                nested(m_s.ShortDateFormat, level);
                // At midnight the time is left out and the date stands alone. Milliseconds are not
                // looked at, so half a second past midnight also prints as a plain date.
                if (m_p.hour != 0 || m_p.min != 0 || m_p.sec != 0) {
                    m_out.append(QLatin1Char(' '));
                    nested(m_s.LongTimeFormat, level);
                }
                break;
            case 'A':
                // The first two markers are copied from the format string itself, which keeps the
                // caller's case: "AM/PM" gives "PM" and "am/pm" gives "pm", the second half
                // starting at offset 3. Only "ampm" takes its words from the settings.
                if (startsWithNoCase(format, start, QLatin1StringView("am/pm"))) {
                    m_out.append(format.mid(start + (m_p.hour >= 12 ? 3 : 0), 2));
                    i = start + 5;
                    use12Hour = true;
                } else if (startsWithNoCase(format, start, QLatin1StringView("a/p"))) {
                    m_out.append(format.mid(start + (m_p.hour >= 12 ? 2 : 0), 1));
                    i = start + 3;
                    use12Hour = true;
                } else if (startsWithNoCase(format, start, QLatin1StringView("ampm"))) {
                    m_out.append(m_p.hour < 12 ? m_s.TimeAMString : m_s.TimePMString);
                    i = start + 4;
                    use12Hour = true;
                } else {
                    m_out.append(format[start]);
                    i = start + 1;
                }
                break;
            case '/':
                m_out.append(m_s.DateSeparator);
                i = start + 1;
                break;
            case ':':
                m_out.append(m_s.TimeSeparator);
                i = start + 1;
                break;
            case '\'':
            case '"': {
                // Quoted text ends at the same kind of quote, so the other kind may appear inside
                // it. Without a closing quote the rest of the format is taken literally and i
                // stops at n.
                qsizetype j = start + 1;
                while (j < n && format[j] != format[start])
                    ++j;
                m_out.append(format.mid(start + 1, j - start - 1));
                i = j < n ? j + 1 : j;
                break;
            }
            default:
                m_out.append(format[start]);
                i = start + 1;
                break;
            }
        }
    }

    const QString& result() const { return m_out; }

private:
    void nested(const QString& format, int level)
    {
        // The settings' own formats may not refer to themselves for ever.
        if (level < 2) append(format, level + 1);
    }

    // The hour is on the 12-hour clock when an AM/PM marker follows before the
    // next hour specifier (the scan stops at the first 'a' outside quotes).
    static bool hasAmPmAhead(QStringView format, qsizetype from)
    {
        bool inQuotes = false;
        for (qsizetype j = from; j < format.size(); ++j) {
            const QChar c = format[j];
            if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
                inQuotes = !inQuotes;
            } else if (!inQuotes && (c == QLatin1Char('a') || c == QLatin1Char('A'))) {
                return startsWithNoCase(format, j, QLatin1StringView("am/pm")) ||
                       startsWithNoCase(format, j, QLatin1StringView("a/p")) ||
                       startsWithNoCase(format, j, QLatin1StringView("ampm"));
            } else if (!inQuotes && (c == QLatin1Char('h') || c == QLatin1Char('H'))) {
                return false;
            }
        }
        return false;
    }

    const DateParts& m_p;
    const TFormatSettings& m_s;
    QString m_out;
};

} // namespace

QString FormatDateTime(const QString& format, TDateTime value, const TFormatSettings& settings)
{
    DateParts p;
    DecodeDateTime(value, p.year, p.month, p.day, p.hour, p.min, p.sec, p.msec);
    p.dayOfWeek = DayOfWeek(value);
    DateTimeFormatter formatter(p, settings);
    // An empty format means "c", the short date followed by the time unless that is midnight.
    // Counting starts at level 0, which leaves the full nesting depth available.
    formatter.append(format.isEmpty() ? QStringView(u"c") : QStringView(format), 0);
    return formatter.result();
}

QString DateToStr(TDateTime value, const TFormatSettings& settings)
{
    return FormatDateTime(settings.ShortDateFormat, value, settings);
}

QString TimeToStr(TDateTime value, const TFormatSettings& settings)
{
    return FormatDateTime(settings.LongTimeFormat, value, settings);
}

QString DateTimeToStr(TDateTime value, const TFormatSettings& settings)
{
    return FormatDateTime(QStringLiteral("c"), value, settings);
}

namespace
{

// Reads forward through one text and keeps only a position, so a failed read does not go back to
// where it started. The text and settings are held by reference and must outlive the scanner.
class Scanner
{
public:
    Scanner(const QString& text, const TFormatSettings& settings) : m_text(text), m_s(settings) {}

    bool atEnd() const { return m_pos >= m_text.size(); }
    qsizetype pos() const { return m_pos; }
    void setPos(qsizetype pos) { m_pos = pos; }

    void blanks()
    {
        while (m_pos < m_text.size() && m_text[m_pos] == QLatin1Char(' '))
            ++m_pos;
    }

    // Up to four digits, as the old library read date and time numbers.
    bool number(int& value, int& length)
    {
        blanks();
        const qsizetype start = m_pos;
        value = 0;
        while (m_pos < m_text.size() && m_text[m_pos] >= QLatin1Char('0') &&
               m_text[m_pos] <= QLatin1Char('9') && value < 1000) {
            value = value * 10 + (m_text[m_pos].unicode() - '0');
            ++m_pos;
        }
        length = static_cast<int>(m_pos - start);
        return length > 0;
    }

    // Blanks before the character are used up even when it doesn't match. That is harmless to the
    // reads that follow, since number and word skip blanks as well.
    bool character(QChar c)
    {
        blanks();
        if (m_pos < m_text.size() && m_text[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }

    bool word(const QString& w)
    {
        blanks();
        // An empty word must not match: every text starts with it, so an empty AM string in the
        // settings would otherwise mark any time as morning.
        if (!w.isEmpty() && QStringView(m_text).mid(m_pos).startsWith(w, Qt::CaseInsensitive)) {
            m_pos += w.size();
            return true;
        }
        return false;
    }

    bool date(TDateTime& result)
    {
        enum Order
        {
            MDY,
            DMY,
            YMD
        } order = MDY;
        // The first year, month or day letter in the short date format settles the order of the
        // numbers; if there is none, month, day, year applies.
        for (QChar c : m_s.ShortDateFormat) {
            const QChar u = upper(c);
            if (u == QLatin1Char('Y') || u == QLatin1Char('E')) {
                order = YMD;
                break;
            }
            if (u == QLatin1Char('M')) break;
            if (u == QLatin1Char('D')) {
                order = DMY;
                break;
            }
        }
        int n1 = 0, n2 = 0, n3 = 0, l1 = 0, l2 = 0, l3 = 0;
        if (!(number(n1, l1) && character(m_s.DateSeparator) && number(n2, l2))) return false;
        int y = 0, m = 0, d = 0, yearLength = 0;
        const int currentYear = YearOf(Date());
        // With a second separator a third number is required. Without one the two numbers are day
        // and month in the current year, and yearLength is set to 4 to keep that year out of the
        // century adjustment below.
        if (character(m_s.DateSeparator)) {
            if (!number(n3, l3)) return false;
            switch (order) {
            case MDY:
                y = n3, yearLength = l3, m = n1, d = n2;
                break;
            case DMY:
                y = n3, yearLength = l3, m = n2, d = n1;
                break;
            case YMD:
                y = n1, yearLength = l1, m = n2, d = n3;
                break;
            }
        } else {
            y = currentYear;
            yearLength = 4;
            if (order == DMY)
                d = n1, m = n2;
            else
                m = n1, d = n2;
        }
        // Takes an optional closing separator, as in "2024. 03. 15.", and then trailing blanks, so
        // that a caller checking atEnd isn't stopped by them.
        character(m_s.DateSeparator);
        blanks();
        // Places a short year in the hundred years that start window years before now. With 2025
        // and a window of 50 the base is 1975: 80 becomes 1980, while 24 first becomes 1924, lies
        // below the base and moves to 2024. A window of 0 keeps the current century.
        if (yearLength <= 2) {
            const int window = m_s.TwoDigitYearCenturyWindow;
            const int centuryBase = currentYear - window;
            y += centuryBase / 100 * 100;
            if (window > 0 && y < centuryBase) y += 100;
        }
        return TryEncodeDate(y, m, d, result);
    }

    // Only the hour is required; minutes, seconds and milliseconds follow as long as separators
    // do. The AM/PM word may stand before or after the figures, and the English words are accepted
    // beside those of the settings.
    bool time(TDateTime& result)
    {
        int baseHour = -1;
        if (word(m_s.TimeAMString) || word(QStringLiteral("AM")))
            baseHour = 0;
        else if (word(m_s.TimePMString) || word(QStringLiteral("PM")))
            baseHour = 12;
        int hour = 0, min = 0, sec = 0, msec = 0, length = 0;
        if (!number(hour, length)) return false;
        if (character(m_s.TimeSeparator)) {
            if (!number(min, length)) return false;
            if (character(m_s.TimeSeparator)) {
                if (!number(sec, length)) return false;
                // The digits after the decimal separator are milliseconds as written.
                if (character(m_s.DecimalSeparator) && !number(msec, length)) return false;
            }
        }
        if (baseHour < 0) {
            if (word(m_s.TimeAMString) || word(QStringLiteral("AM")))
                baseHour = 0;
            else if (word(m_s.TimePMString) || word(QStringLiteral("PM")))
                baseHour = 12;
        }
        // With a marker the hour must be 1 to 12. Turning 12 into 0 before adding the base makes
        // 12 AM hour 0, 12 PM hour 12 and 1 PM hour 13.
        if (baseHour >= 0) {
            if (hour == 0 || hour > 12) return false;
            if (hour == 12) hour = 0;
            hour += baseHour;
        }
        blanks();
        return TryEncodeTime(hour, min, sec, msec, result);
    }

private:
    const QString& m_text;
    const TFormatSettings& m_s;
    qsizetype m_pos = 0;
};

} // namespace

bool TryStrToDate(const QString& text, TDateTime& value, const TFormatSettings& settings)
{
    Scanner scanner(text, settings);
    TDateTime result = 0;
    // The date must use up the whole text; a time or stray characters after it make the call fail.
    if (!scanner.date(result) || !scanner.atEnd()) return false;
    value = result;
    return true;
}

TDateTime StrToDate(const QString& text, const TFormatSettings& settings)
{
    TDateTime value = 0;
    if (!TryStrToDate(text, value, settings)) raiseConvert("'%1' is not a valid date", text);
    return value;
}

TDateTime StrToDateDef(const QString& text, TDateTime defaultValue, const TFormatSettings& settings)
{
    TDateTime value = 0;
    return TryStrToDate(text, value, settings) ? value : defaultValue;
}

bool TryStrToTime(const QString& text, TDateTime& value, const TFormatSettings& settings)
{
    Scanner scanner(text, settings);
    TDateTime result = 0;
    if (!scanner.time(result) || !scanner.atEnd()) return false;
    value = result;
    return true;
}

TDateTime StrToTime(const QString& text, const TFormatSettings& settings)
{
    TDateTime value = 0;
    if (!TryStrToTime(text, value, settings)) raiseConvert("'%1' is not a valid time", text);
    return value;
}

bool TryStrToDateTime(const QString& text, TDateTime& value, const TFormatSettings& settings)
{
    Scanner scanner(text, settings);
    TDateTime date = 0;
    TDateTime time = 0;
    // Accepts a date alone or a date followed by a time, with nothing left over. The second atEnd
    // test has to come after time, which moves the position.
    if (scanner.date(date) && (scanner.atEnd() || (scanner.time(time) && scanner.atEnd()))) {
        // In a TDateTime the fraction is the time of day even before day zero, so it is added away
        // from zero: day -1 at 06:00 is -1.25, not -0.75.
        value = date < 0 ? date - time : date + time;
        return true;
    }
    // Starts again from the beginning with a new scanner, so that a text holding only a time is
    // accepted too. That call sets value only on success.
    return TryStrToTime(text, value, settings);
}

TDateTime StrToDateTime(const QString& text, const TFormatSettings& settings)
{
    TDateTime value = 0;
    if (!TryStrToDateTime(text, value, settings)) raiseConvert("'%1' is not a valid date and time", text);
    return value;
}

TDateTime StrToDateTimeDef(const QString& text, TDateTime defaultValue, const TFormatSettings& settings)
{
    TDateTime value = 0;
    return TryStrToDateTime(text, value, settings) ? value : defaultValue;
}

} // namespace platform
