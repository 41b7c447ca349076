#pragma once

#include "platform/DateTime.h"

#include <QChar>
#include <QString>

#include <array>

namespace platform
{

enum TFloatFormat
{
    ffGeneral,
    ffExponent,
    ffFixed,
    ffNumber,
    ffCurrency
};

// The regional settings every formatting and parsing routine takes explicitly.
// Nothing here ever reads the process locale.
struct TFormatSettings
{
    QChar DecimalSeparator = QLatin1Char('.');
    // A null QChar means no thousands separator: '#,##0' then groups nothing.
    QChar ThousandSeparator;
    QChar DateSeparator = QLatin1Char('/');
    QChar TimeSeparator = QLatin1Char(':');
    QString ShortDateFormat;
    QString LongDateFormat;
    QString ShortTimeFormat;
    QString LongTimeFormat;
    QString TimeAMString;
    QString TimePMString;
    std::array<QString, 12> ShortMonthNames;
    std::array<QString, 12> LongMonthNames;
    // Index 0 is Sunday, as DayOfWeek counts.
    std::array<QString, 7> ShortDayNames;
    std::array<QString, 7> LongDayNames;
    QString CurrencyString;
    // 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $".
    quint8 CurrencyFormat = 0;
    // 0 .. 15 as the old library numbered the negative currency layouts.
    quint8 NegCurrFormat = 0;
    quint8 CurrencyDecimals = 2;
    int TwoDigitYearCenturyWindow = 50;
};

// The fixed Hungarian record the programs format and parse with.
const TFormatSettings& HungarianFormatSettings();
// Decimal point, no thousands separator, mm/dd/yyyy and hh:nn:ss, English names:
// the settings of exchanged files.
const TFormatSettings& InvariantFormatSettings();

// Numbers. A double is formatted from its 15 significant digits, so that the
// decimal value the user meant (1.005) rounds as written; digits dropped by a
// format round half away from zero. A value that rounds to zero never shows a
// minus sign.
//
// FormatFloat pictures: up to three sections "positive;negative;zero", '0'
// (digit, always shown), '#' (digit when significant), '.' (first one: the
// settings' decimal separator), ',' (group thousands with the settings'
// separator), "E+0" "E-0" "e+0" "e-0" (scientific), '...' and "..." (literal
// text); any other character is copied as it is.
QString FormatFloat(const QString& format, double value, const TFormatSettings& settings);
QString FloatToStr(double value, const TFormatSettings& settings);
QString FloatToStrF(double value, TFloatFormat format, int precision, int digits,
                    const TFormatSettings& settings);

// Raise EConvertError "'<text>' is not a valid floating point value".
// Optional blanks, sign, digits with the settings' decimal separator, optional
// exponent, optional blanks; no thousands separators.
double StrToFloat(const QString& text, const TFormatSettings& settings);
bool TryStrToFloat(const QString& text, double& value, const TFormatSettings& settings);
double StrToFloatDef(const QString& text, double defaultValue, const TFormatSettings& settings);

// Leading blanks, sign, decimal digits or a '$' / 'x' / "0x" hexadecimal number (which
// may use all 32 or 64 bits, as the old library read it); nothing after.
// Raise EConvertError "'<text>' is not a valid integer value".
int StrToInt(const QString& text);
int StrToIntDef(const QString& text, int defaultValue);
bool TryStrToInt(const QString& text, int& value);
qint64 StrToInt64(const QString& text);
qint64 StrToInt64Def(const QString& text, qint64 defaultValue);
bool TryStrToInt64(const QString& text, qint64& value);

// Dates. Format specifiers (any case): c, d, dd, ddd, dddd, ddddd, dddddd, m, mm,
// mmm, mmmm (minutes right after an hour), yy, yyyy, h, hh, n, nn, s, ss, z, zzz,
// t, tt, am/pm, a/p, ampm, '/' and ':' (the settings' separators), '...' and
// "..." literal text; other characters are copied. An empty format is "c".
QString FormatDateTime(const QString& format, TDateTime value, const TFormatSettings& settings);
QString DateToStr(TDateTime value, const TFormatSettings& settings);
QString TimeToStr(TDateTime value, const TFormatSettings& settings);
QString DateTimeToStr(TDateTime value, const TFormatSettings& settings);

// Parsing follows the settings' ShortDateFormat for the order of year, month
// and day and its DateSeparator; a two-digit year falls into the century
// window around the current year (the replaceable clock's); a date of two
// numbers is in the current year. Times take hours[:minutes[:seconds[.ms]]]
// with the TimeSeparator and an optional AM/PM marker.
// Raise EConvertError "'<text>' is not a valid date" / "... time" / "... date and time".
TDateTime StrToDate(const QString& text, const TFormatSettings& settings);
bool TryStrToDate(const QString& text, TDateTime& value, const TFormatSettings& settings);
TDateTime StrToDateDef(const QString& text, TDateTime defaultValue, const TFormatSettings& settings);
TDateTime StrToTime(const QString& text, const TFormatSettings& settings);
bool TryStrToTime(const QString& text, TDateTime& value, const TFormatSettings& settings);
TDateTime StrToDateTime(const QString& text, const TFormatSettings& settings);
bool TryStrToDateTime(const QString& text, TDateTime& value, const TFormatSettings& settings);
TDateTime StrToDateTimeDef(const QString& text, TDateTime defaultValue, const TFormatSettings& settings);

} // namespace platform
