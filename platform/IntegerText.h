#pragma once

#include <QString>

namespace platform
{

// The integer syntax of the old run-time library: TryStrToInt of
// FormatSettings.h, kept under this name for its callers.
bool tryParseDelphiInt(const QString& text, int& result);

} // namespace platform
