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

} // namespace platform
