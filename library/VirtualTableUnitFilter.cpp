/*
 * Compiles a filter text into a tree of steps, runs that tree against records, and uses it with an
 * optional handler and the master-detail link to decide which table rows show. Compiling resolves
 * field names and converts literals once; evaluation then reads each record through a
 * TFilterRecordAccessor. filterRecords moves m_currentIndex over the rows, because the accessor
 * reads the current record, and writes the flags, the counters and the numbering cache. The
 * compiled filter and the state of the last whole pass are kept, so appended rows can be tested
 * alone while that state still holds. A value that fails to convert while two operands are
 * compared makes the comparison false.
 */
#include "library/VirtualTableUnitFilter.h"

#include "library/VirtualTableUnit.h"

#include "platform/Codecs.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

using platform::Variant;

namespace library
{

namespace
{

// Deeper nesting (of groups, or of AND/OR chains, which nest to the right)
// is taken as a false term instead of exhausting the stack.
constexpr int MaxFilterDepth = 500;

// compileComparison uses the index of a matching entry as the operator code, so this order must
// agree with the fo constants. The two-character operators stand before "<" and ">", because the
// first matching prefix wins: "<=5" must not be read as "<" followed by "=5".
const char* const OperatorTexts[] = {"<>", "<=", ">=", "=", "<", ">", "LIKE"};

// Takes a three-way result (negative, zero, positive). foLike and foNone have no meaning for such
// a result and give false.
bool testResult(int c, int code)
{
    switch (code) {
    case foNotEqual:
        return c != 0;
    case foLessEqual:
        return c <= 0;
    case foGreaterEqual:
        return c >= 0;
    case foEqual:
        return c == 0;
    case foLess:
        return c < 0;
    case foGreater:
        return c > 0;
    default:
        return false;
    }
}

template <typename T> int threeWay(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

bool isIntegerKind(std::uint16_t t)
{
    switch (t) {
    case platform::varSmallint:
    case platform::varInteger:
    case platform::varShortInt:
    case platform::varByte:
    case platform::varWord:
    case platform::varLongWord:
        return true;
    default:
        return false;
    }
}

// A text operand; its conversions are made once, not per record.
struct Literal
{
    // Each conversion has its own try block, so a text that fails as an integer can still serve as
    // a double or a currency. A failed one leaves its Ok flag false, and comparisons needing that
    // type are then false.
    explicit Literal(const QString& t) : text(t), value(t)
    {
        try {
            intValue = value.ToInteger();
            intOk = true;
        } catch (const std::exception&) {
        }
        try {
            doubleValue = value.ToDouble();
            doubleOk = true;
        } catch (const std::exception&) {
        }
        try {
            currencyValue = value.ToCurrencyScaled();
            currencyOk = true;
        } catch (const std::exception&) {
        }
    }

    QString text;
    Variant value;
    bool intOk = false;
    bool doubleOk = false;
    bool currencyOk = false;
    int intValue = 0;
    double doubleValue = 0;
    std::int64_t currencyValue = 0;
};

// The right-hand value of one comparison for one record.
struct RightValue
{
    bool isText = false;
    QString text;
    Variant value;
    // Not owned: it points into the compiled program and is set only for literals. When set,
    // isText and text are filled in as well, so the text route needs no special case.
    const Literal* literal = nullptr;
};

bool rightText(const RightValue& r, QString& out)
{
    if (r.isText) {
        out = r.text;
        return true;
    }
    try {
        out = r.value.ToString();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// With a literal, out is written even when the result is false, so callers must check the result
// before using the value. The double and currency versions work the same way.
bool rightInt(const RightValue& r, int& out)
{
    if (r.literal) {
        out = r.literal->intValue;
        return r.literal->intOk;
    }
    try {
        out = r.isText ? Variant(r.text).ToInteger() : r.value.ToInteger();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool rightDouble(const RightValue& r, double& out)
{
    if (r.literal) {
        out = r.literal->doubleValue;
        return r.literal->doubleOk;
    }
    try {
        out = r.isText ? Variant(r.text).ToDouble() : r.value.ToDouble();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool rightCurrency(const RightValue& r, std::int64_t& out)
{
    if (r.literal) {
        out = r.literal->currencyValue;
        return r.literal->currencyOk;
    }
    try {
        out = r.isText ? Variant(r.text).ToCurrencyScaled() : r.value.ToCurrencyScaled();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// A missing operator is tested first, so it gives false without converting the right side. For
// LIKE the right side is the pattern; the other operators use the order given by CompareWin1250.
bool compareText(const QString& left, const RightValue& right, int code)
{
    if (code == foNone) return false;
    QString r;
    if (!rightText(right, r)) return false;
    if (code == foLike) return FilterLike(left, r);
    return testResult(platform::CompareWin1250(left, r), code);
}

// The type of the left value chooses the comparison, and the right side is converted to match it.
// An integer field against the literal '10' therefore compares numbers, while a string on the left
// makes it a text comparison. LIKE holds only for a string on the left.
bool compareValue(const Variant& left, const RightValue& right, int code)
{
    if (code == foNone) return false;
    if (left.IsString()) return compareText(left.StringRef(), right, code);
    if (code == foLike) return false;
    const std::uint16_t t = left.VarType();
    try {
        if (isIntegerKind(t)) {
            const int l = left.ToInteger();
            int r = 0;
            return rightInt(right, r) && testResult(threeWay(l, r), code);
        }
        if (t == platform::varDouble || t == platform::varSingle || t == platform::varDate) {
            const double l = left.ToDouble();
            double r = 0;
            return rightDouble(right, r) && testResult(threeWay(l, r), code);
        }
        if (t == platform::varCurrency) {
            const std::int64_t l = left.ToCurrencyScaled();
            std::int64_t r = 0;
            return rightCurrency(right, r) && testResult(threeWay(l, r), code);
        }
        // Remaining types, null among them, are left to VarCompare with the right side
        // unconverted.
        const Variant r = right.isText ? Variant(right.text) : right.value;
        return testResult(platform::VarCompare(left, r), code);
    } catch (const std::exception&) {
        return false;
    }
}

// A date compared with a text takes part as its whole day number.
QString dayNumberText(const Variant& date)
{
    // Rounds to the nearest day instead of cutting the time off: 45000.25 gives "45000" and
    // 45000.75 gives "45001".
    return QString::number(static_cast<long long>(std::nearbyint(date.ToDouble())));
}

enum CaseMode
{
    cmNone,
    cmUpper,
    cmLower,
};

QString applyCase(QString text, int mode)
{
    if (mode == cmUpper) return text.toUpper();
    if (mode == cmLower) return text.toLower();
    return text;
}

// A field or a literal; a literal has one leading and one trailing "'" removed.
struct Operand
{
    // A value of 0 or more names a field, and literal is then null. After resolveOperand a
    // negative value means that literal is set, and evaluateComparison dereferences it on that
    // basis.
    int field = -1;
    bool isString = false;
    bool isInteger = false;
    int caseMode = cmNone;
    std::unique_ptr<Literal> literal;
};

// "UPPER(x)" or "LOWER(x)": the text inside and the case mark.
bool caseFunction(const QString& text, QString& inner, int& mode)
{
    // When this returns false, inner and mode are left untouched; compileComparison relies on that
    // to carry the left side's case mark over. "lower(Name)" gives "Name" with cmLower, and the
    // closing parenthesis may be absent.
    const QString head = text.left(6).toUpper();
    if (head != QLatin1String("UPPER(") && head != QLatin1String("LOWER(")) return false;
    mode = head.startsWith(QLatin1Char('U')) ? cmUpper : cmLower;
    inner = text.mid(6);
    if (inner.endsWith(QLatin1Char(')'))) inner.chop(1);
    inner = inner.trimmed();
    return true;
}

QString stripQuotes(QString text)
{
    if (text.startsWith(QLatin1Char('\''))) text.remove(0, 1);
    if (text.endsWith(QLatin1Char('\''))) text.chop(1);
    return text;
}

void resolveOperand(Operand& op, const QString& text, const TFilterRecordAccessor& fields)
{
    // The field lookup comes first, so a word that names no field becomes a literal even without
    // quotes. The stored index is used for later records, so their accessor must number the fields
    // in the same way.
    op.field = fields.FilterFieldIndex(text);
    if (op.field >= 0) {
        op.isString = fields.FilterFieldIsString(op.field);
        op.isInteger = !op.isString && fields.FilterFieldIsInteger(op.field);
    } else
        op.literal = std::make_unique<Literal>(stripQuotes(text));
}

} // namespace

TFilterRecordAccessor::~TFilterRecordAccessor() = default;

// The default sends fields through FilterFieldValue. An accessor that returns true here has its
// FilterFieldInteger called during evaluation instead.
bool TFilterRecordAccessor::FilterFieldIsInteger(int) const
{
    return false;
}

// A false result means null, and value is then left unchanged.
bool TFilterRecordAccessor::FilterFieldInteger(int field, int& value) const
{
    const Variant v = FilterFieldValue(field);
    if (v.IsNull()) return false;
    value = v.ToInteger();
    return true;
}

// Compares position by position and is case-sensitive: "_" accepts one character of any kind, and
// "%" accepts all that is left, so pattern characters after it are not looked at. "Abcd" against
// "A_c%" passes A, b and c and succeeds at "%". "abc" against "ab" fails at the third character,
// where the pattern has run out.
bool FilterLike(const QString& text, const QString& pattern)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (i >= pattern.size()) return false;
        const QChar p = pattern.at(i);
        if (p == QLatin1Char('%')) return true;
        if (p != QLatin1Char('_') && p != text.at(i)) return false;
    }
    return true;
}

// No Literal is attached here, so a text on the right is converted again at each call.
bool CompareFilterValues(const Variant& left, const Variant& right, int code)
{
    RightValue r;
    r.isText = right.IsString();
    if (r.isText)
        r.text = right.StringRef();
    else
        r.value = right;
    return compareValue(left, r, code);
}

struct TFilterExpression::Program
{
    enum StepKind
    {
        // evaluate keeps one running result: a group, a comparison or a false step replaces it,
        // while AND and OR combine it with the result of their sub-program.
        skGroup,
        skAnd,
        skOr,
        skCompare,
        skFalse,
    };
    enum RightKind
    {
        rkValue,
        rkIsNull,
        rkIsNotNull,
        rkIn,
    };
    struct Comparison
    {
        Operand left;
        int code = foNone;
        int rightKind = rkValue;
        // Left unresolved for IS NULL, IS NOT NULL and IN, which must therefore return before it
        // is read.
        Operand right;
        std::vector<std::unique_ptr<Literal>> items;
    };
    struct Step
    {
        StepKind kind = skFalse;
        std::unique_ptr<Program> sub;
        std::unique_ptr<Comparison> comparison;
    };

    std::vector<Step> steps;
    // Inverts the result of the whole program after its last step, not that of a single step.
    bool negate = false;

    void compile(QString s, const TFilterRecordAccessor& fields, int depth);
    void compileComparison(Step& step, const QString& token, QString rest,
                           const TFilterRecordAccessor& fields);
    bool evaluate(const TFilterRecordAccessor& record) const;
    static bool evaluateComparison(const Comparison& c, const TFilterRecordAccessor& record);
};

void TFilterExpression::Program::compile(QString s, const TFilterRecordAccessor& fields, int depth)
{
    // The root starts at depth 0, and each group or AND/OR adds one. The limit also bounds
    // evaluate and the destruction of the tree, which recurse over the same nesting.
    if (depth > MaxFilterDepth) {
        steps.push_back(Step{});
        return;
    }
    // An empty text adds no step, and evaluate then yields false; the same goes for "()".
    while (!s.isEmpty()) {
        if (s.startsWith(QLatin1Char('('))) {
            // Finds the parenthesis that closes the first one. In "(a = 1) AND (b = 2)" the level
            // returns to 0 at index 6, so the group is "a = 1" and "AND (b = 2)" remains for the
            // next round. If none closes it, everything after the opening one belongs to the
            // group.
            int level = 0;
            qsizetype close = -1;
            for (qsizetype i = 0; i < s.size(); ++i) {
                if (s.at(i) == QLatin1Char('('))
                    ++level;
                else if (s.at(i) == QLatin1Char(')'))
                    --level;
                if (level == 0) {
                    close = i;
                    break;
                }
            }
            Step step;
            step.kind = skGroup;
            step.sub = std::make_unique<Program>();
            if (close < 0) {
                step.sub->compile(s.mid(1).trimmed(), fields, depth + 1);
                s.clear();
            } else {
                step.sub->compile(s.mid(1, close - 1).trimmed(), fields, depth + 1);
                s = s.mid(close + 1).trimmed();
            }
            // A group of one plain comparison is that comparison.
            if (!step.sub->negate && step.sub->steps.size() == 1 && step.sub->steps[0].kind == skCompare) {
                // The inner step must be moved out first: step owns the program that holds it, and
                // assigning directly would destroy the source during the move. A negated group is
                // not unwrapped, since the negation is kept in its sub-program and would be lost.
                Step inner = std::move(step.sub->steps[0]);
                step = std::move(inner);
            }
            steps.push_back(std::move(step));
            continue;
        }
        if (s.left(4).toUpper() == QLatin1String("NOT ")) {
            negate = true;
            s = s.mid(4).trimmed();
        } else {
            negate = false;
        }
        // The token also ends at an operator character, so "A=1" and "A = 1" both give the token
        // "A".
        qsizetype end = 0;
        while (end < s.size()) {
            const QChar c = s.at(end);
            if (c == QLatin1Char(' ') || c == QLatin1Char('<') || c == QLatin1Char('=') ||
                c == QLatin1Char('>'))
                break;
            ++end;
        }
        const QString token = s.left(end).trimmed();
        s = s.mid(end).trimmed();
        const QString keyword = token.toUpper();
        Step step;
        if (keyword == QLatin1String("OR") || keyword == QLatin1String("AND")) {
            step.kind = keyword == QLatin1String("OR") ? skOr : skAnd;
            step.sub = std::make_unique<Program>();
            // The operator takes the whole remaining text as its right side, so AND and OR have no
            // precedence between them. "(a = 1) AND (b = 2) OR (c = 3)" means a = 1 AND (b = 2 OR
            // c = 3).
            step.sub->compile(s, fields, depth + 1);
        } else {
            // The comparison also takes all the remaining text, so comparisons joined by AND or OR
            // each need their own parentheses. In "a = 1 AND b = 2" the right operand would be "1
            // AND b = 2".
            compileComparison(step, token, s, fields);
        }
        steps.push_back(std::move(step));
        s.clear();
    }
}

void TFilterExpression::Program::compileComparison(Step& step, const QString& token, QString rest,
                                                   const TFilterRecordAccessor& fields)
{
    step.kind = skCompare;
    step.comparison = std::make_unique<Comparison>();
    Comparison& c = *step.comparison;

    QString leftText = token;
    int leftCase = cmNone;
    QString inner;
    if (caseFunction(token, inner, leftCase)) leftText = inner;
    c.left.caseMode = leftCase;
    resolveOperand(c.left, leftText, fields);

    // The upper-case copy is only for recognising LIKE in any case; operands are cut from rest, so
    // literals keep their case.
    const QString upperRest = rest.toUpper();
    // If nothing matches, the code stays foNone. IS NULL, IS NOT NULL and IN do not use it; a
    // plain comparison without an operator is false.
    for (int code = 0; code < foNone; ++code) {
        if (upperRest.startsWith(QLatin1String(OperatorTexts[code]))) {
            c.code = code;
            rest = rest.mid(static_cast<qsizetype>(qstrlen(OperatorTexts[code]))).trimmed();
            break;
        }
    }

    // A case mark of the left side stays set for the right side unless the
    // right side has its own.
    int rightCase = leftCase;
    const QString upper = rest.toUpper();
    if (caseFunction(rest, inner, rightCase)) {
        c.right.caseMode = rightCase;
        resolveOperand(c.right, inner, fields);
    } else if (upper == QLatin1String("IS NULL")) {
        c.rightKind = rkIsNull;
    } else if (upper == QLatin1String("IS NOT NULL")) {
        c.rightKind = rkIsNotNull;
    } else if (upper.left(3) == QLatin1String("IN ")) {
        c.rightKind = rkIn;
        // The first and last characters are dropped as the parentheses, then the list is split at
        // commas: "(1, '2')" gives the items 1 and 2. An empty list leaves no items, and IN is
        // then false.
        QString list = rest.mid(3).trimmed();
        list = list.mid(1);
        list.chop(1);
        list = list.trimmed();
        if (!list.isEmpty())
            for (const QString& item : list.split(QLatin1Char(',')))
                c.items.push_back(std::make_unique<Literal>(stripQuotes(item.trimmed())));
    } else {
        c.right.caseMode = rightCase;
        resolveOperand(c.right, rest, fields);
    }
}

bool TFilterExpression::Program::evaluate(const TFilterRecordAccessor& record) const
{
    bool a = false;
    // The operands have no side effects, so AND and OR may stop early.
    for (const Step& step : steps) {
        switch (step.kind) {
        case skGroup:
            a = step.sub->evaluate(record);
            break;
        case skAnd:
            a = a && step.sub->evaluate(record);
            break;
        case skOr:
            a = a || step.sub->evaluate(record);
            break;
        case skCompare:
            a = evaluateComparison(*step.comparison, record);
            break;
        case skFalse:
            a = false;
            break;
        }
    }
    // Negation comes last and also turns the false of an unconvertible or operator-less comparison
    // into true.
    return negate ? !a : a;
}

bool TFilterExpression::Program::evaluateComparison(const Comparison& c, const TFilterRecordAccessor& record)
{
    bool leftIsText = true;
    QString leftText;
    Variant left;
    // The case mark is applied to string fields only; a literal is compared as it was written.
    if (c.left.field < 0) {
        leftText = c.left.literal->text;
    } else if (c.left.isString) {
        leftText = applyCase(record.FilterFieldText(c.left.field), c.left.caseMode);
    } else if (c.left.isInteger) {
        // The accessor's shortcut gives what FilterFieldValue would.
        int value = 0;
        left = record.FilterFieldInteger(c.left.field, value) ? Variant(value) : Variant::Null();
        leftIsText = false;
    } else {
        left = record.FilterFieldValue(c.left.field);
        leftIsText = false;
    }

    switch (c.rightKind) {
    case rkIsNull:
        // String fields and literals take part as text and do not count as null here, so IS NULL
        // can hold only for the other field types.
        return !leftIsText && left.IsNull();
    case rkIsNotNull:
        return leftIsText || !left.IsNull();
    case rkIn: {
        bool a = false;
        // The items carry their ready conversions, so a number is not parsed again for each
        // record. This branch returns before the date step below, so a date is compared with the
        // items as a double, with its time part.
        for (const auto& item : c.items) {
            RightValue r;
            r.isText = true;
            r.text = item->text;
            r.literal = item.get();
            a = leftIsText ? compareText(leftText, r, foEqual) : compareValue(left, r, foEqual);
            if (a) break;
        }
        return a;
    }
    default:
        break;
    }

    RightValue right;
    if (c.right.field < 0) {
        right.isText = true;
        right.text = c.right.literal->text;
        right.literal = c.right.literal.get();
    } else if (c.right.isString) {
        right.isText = true;
        right.text = applyCase(record.FilterFieldText(c.right.field), c.right.caseMode);
    } else {
        right.value = record.FilterFieldValue(c.right.field);
    }

    try {
        // When just one side is text and the other is a date, the date becomes its day number as
        // text and the two meet in compareText. A date of 45000.25 thus equals the literal
        // '45000'. Two dates skip this and are compared as doubles.
        if (!leftIsText && left.VarType() == platform::varDate && right.isText) {
            leftText = dayNumberText(left);
            leftIsText = true;
        } else if (leftIsText && !right.isText && right.value.VarType() == platform::varDate) {
            right.text = dayNumberText(right.value);
            right.isText = true;
        }
    } catch (const std::exception&) {
        return false;
    }
    return leftIsText ? compareText(leftText, right, c.code) : compareValue(left, right, c.code);
}

// The accessor is used here only to resolve names and field types; m_text keeps the text
// untrimmed, as it was given.
TFilterExpression::TFilterExpression(const QString& text, const TFilterRecordAccessor& fields)
    : m_text(text), m_program(std::make_unique<Program>())
{
    m_program->compile(text.trimmed(), fields, 0);
}

// Defined here because destroying the program needs the complete Program type.
TFilterExpression::~TFilterExpression() = default;

bool TFilterExpression::Evaluate(const TFilterRecordAccessor& record) const
{
    return m_program->evaluate(record);
}

// Compiles the text again at each call, so repeated tests of the same text should keep a
// TFilterExpression instead.
bool EvaluateFilterText(const QString& text, const TFilterRecordAccessor& record)
{
    return TFilterExpression(text, record).Evaluate(record);
}

// ---------------------------------------------------------------------------
// The table's filtering

namespace
{

// The table's current record for the filter language.
class TableRecordAccessor : public TFilterRecordAccessor
{
public:
    // Holds a reference to the table's fields, so it must not outlive the table. Moving the
    // table's current index changes which record it reads.
    explicit TableRecordAccessor(const TVirtualTable& table) : m_fields(table.Fields()) {}

    int FilterFieldIndex(const QString& name) const override { return m_fields.IndexOfName(name); }
    bool FilterFieldIsString(int field) const override
    {
        return m_fields.Items(field)->FieldType() == vftString;
    }
    QString FilterFieldText(int field) const override { return m_fields.Items(field)->AsString(); }
    Variant FilterFieldValue(int field) const override { return m_fields.Items(field)->AsVariant(); }
    bool FilterFieldIsInteger(int field) const override
    {
        return m_fields.Items(field)->FieldType() == vftInteger;
    }
    bool FilterFieldInteger(int field, int& value) const override
    {
        // Reads the integer without building a Variant; null must be reported by the false result,
        // because value cannot express it.
        const TCustomVirtualField* f = m_fields.Items(field);
        if (f->IsNull()) return false;
        value = f->AsInteger();
        return true;
    }

private:
    const TVirtualFields& m_fields;
};

} // namespace

bool TVirtualTable::EvaluateFilter(const QString& text)
{
    // Copies of a QString share their buffer, so during a pass the pointer test usually settles
    // the match and the character comparison is skipped. A different text, such as one an override
    // passes on, is compiled for this call alone.
    const TableRecordAccessor record(*this);
    // During ApplyFilter the pass's compiled filter answers for its text.
    if (m_filterExpression && (text.constData() == m_filterExpression->Text().constData() ||
                               text == m_filterExpression->Text()))
        return m_filterExpression->Evaluate(record);
    return EvaluateFilterText(text, record);
}

void TVirtualTable::ApplyFilter()
{
    filterRecords(0);
}

// True only if a new whole pass would run under the same conditions as the last one, so that the
// existing verdicts can stay. The filter text is compared trimmed because filterRecords stores it
// trimmed.
bool TVirtualTable::filterPassStillHolds() const
{
    const FilterPassState& last = m_filterPass;
    if (!last.valid || last.filtered != m_filtered || last.masterLinkActive != m_masterLinkActive ||
        last.hadHandler != static_cast<bool>(m_onFilterRecord) || last.filterText != m_filter.trimmed())
        return false;
    if (static_cast<int>(last.fields.size()) != m_fields.Count()) return false;
    for (int i = 0; i < m_fields.Count(); ++i) {
        const TCustomVirtualField* f = m_fields.Items(i);
        // Both pointer and name are checked at each position, since a renamed or reordered field
        // could make the compiled names and indexes refer to something else.
        if (last.fields[i] != f || last.fieldNames[i] != f->FieldName()) return false;
    }
    if (m_masterLinkActive && m_masterTable) {
        const bool masterHasRecords = m_masterTable->RecordCount() > 0;
        if (masterHasRecords != last.masterHasRecords) return false;
        // Follows filterRecords, which reads the key values of an empty master only when the table
        // is also filtered.
        if (masterHasRecords || m_filtered) {
            const std::vector<Variant> values = masterKeyValues();
            if (values.size() != last.masterValues.size()) return false;
            // The types are compared first, so a key whose type changed counts as changed even if
            // the two values would be considered equal.
            for (size_t i = 0; i < values.size(); ++i)
                if (values[i].VarType() != last.masterValues[i].VarType() ||
                    !platform::VarSameValue(values[i], last.masterValues[i]))
                    return false;
        }
    }
    return true;
}

// Records just appended at the physical end: with the last pass still
// holding they are tested alone, otherwise the whole table is.
void TVirtualTable::filterNewRecords(int count)
{
    // The counter is raised without any test, so the stored pass no longer describes the rows;
    // clearing valid makes the next append outside an update test the whole table.
    if (m_updating) {
        // Nothing is tested until the update ends; the new records show.
        activeCounter() += count;
        m_filterPass.valid = false;
        return;
    }
    // m_physicalCount must already include the new records: with 100 records after adding 3,
    // testing starts at index 97. If the table was empty before, the start is 0 and the pass is a
    // whole one.
    if (filterPassStillHolds())
        filterRecords(m_physicalCount - count);
    else
        filterRecords(0);
}

// A start of 0 or less means a whole pass, which resets flags and counters. A later start keeps
// the earlier verdicts and adds to the counters, so it is valid only while filterPassStillHolds.
void TVirtualTable::filterRecords(int first)
{
    if (m_updating) return;
    const bool whole = first <= 0;
    first = std::max(first, 0);
    // The loops below move m_currentIndex, so the position is saved here and put back by restore.
    const int bookmark = GetBookmark();
    m_filterReady = false;
    if (whole) {
        m_filterCount = m_masterCount = m_bothCount = 0;
        m_recordFlags.assign(m_physicalCount, 0);
        m_filterPass.valid = false;
    } else {
        std::fill(m_recordFlags.begin() + first, m_recordFlags.end(), 0);
    }
    // The numbering cache may be extended below, never left stale.
    const bool extendNumbering =
        !whole && static_cast<int>(m_visibleBefore.size()) == first + 1 && (!m_sorted || first == 0 ||
                                                                            OrderPositionOf(first) == first);
    // m_visibleBefore holds running counts of visible records, and extending it needs exactly the
    // entries up to first. With first = 3 and counts 0, 1, 1, 2, a visible record 3 appends 3 and
    // a hidden one appends 2. In a sorted table the first new record must also stand at its
    // physical position in the order.
    if (!extendNumbering) visibilityChanged();
    const QString filterText = m_filter.trimmed();
    const bool hasFilter = static_cast<bool>(m_onFilterRecord) || !filterText.isEmpty();
    // Runs after success and after an exception. The saved position is clamped because it may lie
    // outside the records; for an empty table the result is 0.
    const auto restore = [&] {
        m_filterExpression = nullptr;
        m_filterReady = true;
        m_currentIndex = std::clamp(bookmark, 0, std::max(m_physicalCount - 1, 0));
    };
    bool masterHasRecords = false;
    std::vector<Variant> masterValues;
    try {
        const TableRecordAccessor record(*this);
        // Compiled once per pass (and kept for appended records): the fields
        // cannot change while records are tested. Each record still goes
        // through EvaluateFilter, which a descendant may override.
        if (filterText.isEmpty())
            m_compiledFilter.reset();
        else if (whole || !m_compiledFilter)
            m_compiledFilter = std::make_unique<TFilterExpression>(filterText, record);
        // Set only for the duration of the pass, so that EvaluateFilter can find the compiled
        // filter; restore clears it again.
        m_filterExpression = m_compiledFilter.get();
        const auto filterAccepts = [&] {
            bool accept = true;
            // The handler is asked first, and the filter text is tested only for records it
            // accepts.
            if (m_onFilterRecord) m_onFilterRecord(*this, accept);
            if (accept && !filterText.isEmpty()) accept = EvaluateFilter(filterText);
            return accept;
        };
        // A record's verdict also extends the numbering cache when it is
        // being kept.
        const auto number = [&](int i, bool visible) {
            if (extendNumbering && i + 1 == static_cast<int>(m_visibleBefore.size()))
                m_visibleBefore.push_back(m_visibleBefore.back() + (visible ? 1 : 0));
        };
        // Link without filtering: if the master has no records, no detail record shows.
        if (m_masterLinkActive && m_masterTable && !m_filtered) {
            masterHasRecords = m_masterTable->RecordCount() > 0;
            if (masterHasRecords) masterValues = masterKeyValues();
            for (int i = first; i < m_physicalCount; ++i) {
                m_currentIndex = i;
                const bool visible = masterHasRecords && linkMatches(masterValues, true);
                if (visible)
                    ++m_masterCount;
                else
                    m_recordFlags[i] |= vtreMasterDetailFiltered;
                number(i, visible);
            }
        } else if (m_filtered && !m_masterLinkActive && hasFilter) {
            for (int i = first; i < m_physicalCount; ++i) {
                m_currentIndex = i;
                const bool visible = filterAccepts();
                if (visible)
                    ++m_filterCount;
                else
                    m_recordFlags[i] |= vtreFiltered;
                number(i, visible);
            }
        } else if (m_filtered && m_masterLinkActive && m_masterTable && hasFilter) {
            masterHasRecords = m_masterTable->RecordCount() > 0;
            masterValues = masterKeyValues();
            for (int i = first; i < m_physicalCount; ++i) {
                m_currentIndex = i;
                // The link is tested first, so the handler and the filter do not run for records
                // of another master. A hidden record gets both flags, whichever test rejected it.
                const bool visible = linkMatches(masterValues, false) && filterAccepts();
                if (visible)
                    ++m_bothCount;
                else
                    m_recordFlags[i] |= vtreFiltered | vtreMasterDetailFiltered;
                number(i, visible);
            }
        } else {
            if (m_filtered) {
                // Filtered without a filter text or handler: every record shows.
                m_filterCount = m_bothCount = m_physicalCount;
            }
            for (int i = first; i < m_physicalCount; ++i)
                number(i, true);
        }
    } catch (...) {
        // Flags and counters may be half written at this point, so the pass must not serve as a
        // base for later appends, and the partly extended numbering is given up.
        m_filterPass.valid = false;
        visibilityChanged();
        restore();
        throw;
    }
    if (whole) {
        // Only a whole pass records its conditions; an append pass ran because they were
        // unchanged. valid is set last, once the description is complete.
        FilterPassState& pass = m_filterPass;
        pass.filtered = m_filtered;
        pass.masterLinkActive = m_masterLinkActive;
        pass.hadHandler = static_cast<bool>(m_onFilterRecord);
        pass.filterText = filterText;
        pass.fields.clear();
        pass.fieldNames.clear();
        for (int i = 0; i < m_fields.Count(); ++i) {
            pass.fields.push_back(m_fields.Items(i));
            pass.fieldNames.push_back(m_fields.Items(i)->FieldName());
        }
        pass.masterHasRecords = masterHasRecords;
        pass.masterValues = std::move(masterValues);
        pass.valid = true;
    }
    restore();
}

} // namespace library
