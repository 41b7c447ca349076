#pragma once

#include <QString>

namespace platform
{

// The integer syntax of the old run-time library (its StrToInt): blanks
// before, an optional sign, then decimal digits, or "$", "x" or "0x" and
// hexadecimal digits. Decimal numbers must fit a signed 32-bit integer; a
// hexadecimal one may reach $FFFFFFFF and then reads as negative.
bool tryParseDelphiInt(const QString& text, int& result);

} // namespace platform
