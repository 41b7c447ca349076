#pragma once

#include <QString>

namespace platform
{
class TStringList;
}

// Searching and splitting text. Positions are 1-based and 0 means "not found",
// as every caller of these routines counts them.
namespace library
{

// The last occurrence of SubStr that ends at or before position MaxLen
// (0: anywhere in S); case-sensitive.
int LastPos(const QString& SubStr, const QString& S, int MaxLen = 0);

// The occurrence with exactly N occurrences before it (N = 0: the first).
// Overlapping occurrences count: each search restarts one character after
// the previous hit.
int NthPos(const QString& SubStr, const QString& S, int N);

// Number of occurrences, overlapping ones counted.
int CountOccurrences(const QString& SubStr, const QString& S);

// Clears List and fills it with the items of Text split at Separator.
// A Separator between Quote characters does not split; a quoted item keeps
// its quotes and a doubled Quote inside it becomes one. A quoted part that is
// not closed by a Quote directly followed by Separator runs to the end and is
// dropped; an empty Text gives one empty item. Nothing happens without List.
void SplitString(const QString& Text, platform::TStringList* List, QChar Separator, bool TrimItems,
                 QChar Quote, bool UpperCase);

// Removes characters up to the blank (codes 0 to 32) from both ends, as the
// old programs' Trim did; unlike QString::trimmed it keeps a non-breaking space.
QString trimBlanks(const QString& s);

// Upper-cases character by character, so that positions found in the result
// are positions in the original too.
QString upperSameLength(const QString& s);

} // namespace library
