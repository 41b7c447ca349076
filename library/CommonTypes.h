#pragma once

#include <QString>

// Display forms of stored values shared by the programs' lists.
namespace library
{

// The edit mask of company tax numbers: eight digits, one, two.
inline constexpr char TaxNumberEditMask[] = "99999999-9-99;0;_";

// The first 11 characters laid into the mask: 1-8, "-", 9, "-", 10-11; a
// position without a character shows "_". '' for an empty text.
QString FormatTaxNumberShort(const QString& TaxNumber);
// A text that already holds the mask's separator comes back unchanged.
QString FormatTaxNumber(const QString& S);

} // namespace library
