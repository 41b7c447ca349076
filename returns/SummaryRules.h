#pragma once

#include "returns/LocalTypes.h"

#include <QString>

#include <vector>

// The summary rules of the main sheets: each rule line totals one A-sheet
// field from person-sheet fields ("D." terms, every page instance of the row)
// and from A-sheet fields ("S." and other terms), optionally under a
// condition tested on the same page instance of the person sheet.
namespace returns
{

// How a form's evaluator reads its list: the 0708 one upper-cases lines,
// skips ";" comments, reads IF ... THEN conditions and "-" terms; the 0608
// and 06082 ones read "+" terms only.
enum class TRuleDialect
{
    Form0608,
    Form06082,
    Form0708,
};

struct TRuleTerm
{
    bool Minus = false;
    bool PersonTerm = false; // "D." prefix: summed over the person sheets
    QString Pattern;         // the field code, page digits "####"
};

struct TRuleAlternative
{
    QString Pattern; // the tested code, page digits "####"
    QString Value;   // the value it must hold, quotes removed
};

struct TSummaryRule
{
    QString Target;                          // full A-sheet field code
    std::vector<TRuleTerm> Terms;
    std::vector<TRuleAlternative> Condition; // empty: always holds
};

enum class TRuleParse
{
    Rule,      // rule filled
    Skip,      // empty line or comment
    Malformed, // not a rule this evaluator reads; error says why
};

TRuleParse ParseSummaryRule(const QString& line, TRuleDialect dialect, TSummaryRule& rule, QString* error = nullptr);

// The page digits (characters 3 to 6) of a code replaced by "####".
QString MaskPageInstance(const QString& code);

// Runs a rule list over a return: the targets (and for 0708 the pension
// fund totals) go into the main sheet, the company's identification into
// every person sheet. Nothing happens when the return has no person.
// Malformed lines are skipped.
void ApplySummaryRules(TDokumentumok& docs, const TStringList& rules, TRuleDialect dialect);

namespace Form_A0608
{
void ApplySummaryRules(TDokumentumok& docs);
}
namespace Form_A06082
{
void ApplySummaryRules(TDokumentumok& docs);
}
namespace Form_A0708
{
void ApplySummaryRules(TDokumentumok& docs);
}

// The evaluator of a kind (1, 5, 7); false for kinds without one.
bool ApplySummaryRulesOfKind(TDokumentumok& docs);

} // namespace returns
