#pragma once

#include "output/UsefulTypesUnit.h"

namespace output
{

// The margins record that page builders hand to TDocumentPages::SetMargins.
inline TMargins MakeMargins(int left, int top, int right, int bottom)
{
    TMargins m;
    m.Left = left;
    m.Top = top;
    m.Right = right;
    m.Bottom = bottom;
    return m;
}

} // namespace output
