#pragma once

#include "returns/LocalTypes.h"

#include <QString>

#include <memory>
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

class TFieldList;

// What the rules read of the person sheets, taken from a converter's working
// lists as each person is handed over, while its lines are at hand: the lines
// of the names the rules want and the company identification lines. The rules
// then need no walk over every line of every person sheet afterwards. The
// feed serves only a return whose person sheets are exactly those handed
// over, unchanged, and only for the rule list and dialect it was made for;
// otherwise the rules read the sheets as always.
class TSummaryFeed
{
public:
    TSummaryFeed(const TStringList& rules, TRuleDialect dialect);
    ~TSummaryFeed();
    TSummaryFeed(const TSummaryFeed&) = delete;
    TSummaryFeed& operator=(const TSummaryFeed&) = delete;

    // Before the first person: docs must hold no person yet; the persons read
    // are its person documents in order.
    void Start(const TDokumentumok& docs);
    // A person's finished working list, just before its lines become the
    // sheet of the person's document (every list read makes one document).
    // A working list feeds one rule list in its life (its marks of the codes
    // are kept).
    void Read(TFieldList& list);
    // Something may have changed or added a person sheet since the hand-over:
    // the rules read the sheets.
    void Drop();
    // Did the last ApplySummaryRules given this feed take the lines from it?
    bool Served() const;

private:
    friend void ApplySummaryRules(TDokumentumok&, const TStringList&, TRuleDialect, TSummaryFeed*);
    struct TData;
    std::unique_ptr<TData> m_data;
};

// Runs a rule list over a return: the targets (and for 0708 the pension
// fund totals) go into the main sheet, the company's identification into
// every person sheet. Nothing happens when the return has no person.
// Malformed lines are skipped. With a feed that can serve the return (see
// TSummaryFeed) the person sheets' lines are taken from it; the results are
// the same.
void ApplySummaryRules(TDokumentumok& docs, const TStringList& rules, TRuleDialect dialect,
                       TSummaryFeed* feed = nullptr);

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
void ApplySummaryRules(TDokumentumok& docs, TSummaryFeed* feed = nullptr);
// A feed of the 0708 rule list; nullptr when there is no list.
std::unique_ptr<TSummaryFeed> MakeSummaryFeed();
}

// The evaluator of a kind (1, 5, 7); false for kinds without one.
bool ApplySummaryRulesOfKind(TDokumentumok& docs);

} // namespace returns
