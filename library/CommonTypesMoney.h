#pragma once

#include "platform/Currency.h"

#include <QString>

// Amounts rounded to whole units and formatted as money, with the programs'
// fixed Hungarian settings as the starting point.
namespace library
{

// The whole part, then one unit away from zero when the fraction is at least
// one half (2.5 gives 3, -2.5 gives -3). With ZeroBelowOne every value between
// -1 and 1 (exclusive) gives 0.
qint64 RoundCurrencyToInt(bool ZeroBelowOne, platform::Currency Value);

// Value grouped by three digits with the currency string placed as
// CurrencyFormat says: -1 the number alone ("-" before negatives); 0 "C1",
// 1 "1C", 2 "C 1", 3 "1 C" (negatives "-C1", "-1C", "- C 1", "-1 C"); 4 and up
// the number alone. Decimals < 0 keeps the settings' currency decimals. The
// separators count by their first character and only when not empty. With
// UseSystemSettings the settings' own layouts and separators apply and only the
// currency string and the decimals are taken from the call. Never raises.
QString FormatMoney(int Decimals, const QString& CurrencyString, int CurrencyFormat, platform::Currency Value,
                    const QString& DecimalSep, const QString& ThousandSep, bool UseSystemSettings);

} // namespace library
