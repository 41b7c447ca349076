/*
 * Hands the text to TryStrToInt and returns its answer and result unchanged.
 */
#include "platform/IntegerText.h"

#include "platform/FormatSettings.h"

namespace platform
{

bool tryParseDelphiInt(const QString& text, int& result)
{
    return TryStrToInt(text, result);
}

} // namespace platform
