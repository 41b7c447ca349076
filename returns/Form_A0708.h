#pragma once

#include "returns/LocalTypes.h"

#include <QString>

#include <array>
#include <functional>

// Finishing routines of the 0708 person sheets and the always-present field
// of its A sheet. They keep no state and work on the field list handed in.
namespace returns
{
class TFieldList;
}

namespace returns::Form_A0708
{

// The private pension fund pairs of a person sheet, by payment kind (0 the
// member's contribution, 1 the supplement borne by the employer, 2 the one
// borne by the member): the code field (column B) holding the fund's code
// 261..280 and the amount field (column C) of the same page instance. The
// page digits are "####"; two slots of each kind are unused (empty).
constexpr int FundKinds = 3;
constexpr int FundPairs = 6;
using TFundPatterns = std::array<std::array<const char*, FundPairs>, FundKinds>;
extern const TFundPatterns FundIdPatterns;
extern const TFundPatterns FundAmountPatterns;
constexpr int FirstFundCode = 261;
constexpr int LastFundCode = 280;
// The A-sheet field of a fund's total of one kind: rows 168.. on page F,
// 198.. on page G ("0F0001C0168CA" for fund 261, kind 0).
QString FundTotalField(int fundCode, int kind);

// The value of a computed person-sheet field; hasValue as each formula says.
// Codes outside the table give 0 and hasValue false.
qint64 ComputeTotalField(const TStringList& sheet, const QString& code, bool& hasValue);
// The same over any lookup of field values (a converter's working list).
using TFieldLookup = std::function<QString(const QString&)>;
qint64 ComputeTotalFieldOf(const TFieldLookup& value, const QString& code, bool& hasValue);
// The same over a converter's working list, without a copy of any code or
// value.
qint64 ComputeTotalFieldOf(const TFieldList& list, QStringView code, bool& hasValue);
// The fields' amounts as a number each, as ValueToInt reads their values (0
// for a field that is absent): a converter that knows what it has just
// written answers without a lookup.
class TFieldAmounts
{
public:
    virtual qint64 Amount(QStringView code) const = 0;
    // Amount of the field of row and column beside code (the same first
    // seven characters: sheet, page instance and row group), which a
    // converter may answer without making the field's code.
    virtual qint64 AmountBeside(QStringView code, int row, QChar column) const;

protected:
    ~TFieldAmounts() = default;
};
qint64 ComputeTotalFieldOf(const TFieldAmounts& amounts, QStringView code, bool& hasValue);

// Removes the fields that must not stand, completes the fund codes and the
// required zero fields, spreads the reason characters and drops page
// instances that carry only header fields; the sheet is left sorted.
void CleanUpPersonSheet(TStringList& sheet);
// The same on a converter's working list, whose lines are sorted when they
// go into the document: they come out as the sheet's would.
void CleanUpPersonSheet(TFieldList& list);

// Rewrites the identification on every page instance and the page counts
// on the header page.
void SetPageHeaders(TStringList& sheet);
void SetPageHeaders(TFieldList& list);

// A person sheet made final: CleanUpPersonSheet, then SetPageHeaders (on a
// sheet in one working copy of it).
void FinishPersonSheet(TStringList& sheet);
void FinishPersonSheet(TFieldList& list);

// Appends "0C0001C0027CA=0" when that field is missing, then sorts.
void AddRequiredZeroFields(TStringList& sheet);

} // namespace returns::Form_A0708
