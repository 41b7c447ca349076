#pragma once

// The filter language of the in-memory table. A filter text is compiled once
// into a small program that replays the evaluator's passes exactly (right
// grouping of AND and OR, a comparison that takes the rest of its text, the
// NOT mark, UPPER( and LOWER(, IS [NOT] NULL, IN lists), then run for every
// record through an accessor, so the language is independent of the table.

#include "platform/Variant.h"

#include <QString>

#include <memory>
#include <vector>

namespace library
{

// Operator codes, in the order in which the operator texts are tried.
enum TFilterOperator : int
{
    foNotEqual = 0, // "<>"
    foLessEqual,    // "<="
    foGreaterEqual, // ">="
    foEqual,        // "="
    foLess,         // "<"
    foGreater,      // ">"
    foLike,         // "LIKE"
    foNone,         // no operator found
};

// The current record as the filter sees it.
class TFilterRecordAccessor
{
public:
    virtual ~TFilterRecordAccessor();
    // A handle for the field of that name (case-insensitive); -1 when none.
    virtual int FilterFieldIndex(const QString& name) const = 0;
    // String fields are read as text (empty for null); others as values.
    virtual bool FilterFieldIsString(int field) const = 0;
    virtual QString FilterFieldText(int field) const = 0;
    // Null for a null record.
    virtual platform::Variant FilterFieldValue(int field) const = 0;
    // A shortcut for fields whose values are 32-bit integers: false for a
    // null record, else the value (what FilterFieldValue would give).
    virtual bool FilterFieldIsInteger(int field) const;
    virtual bool FilterFieldInteger(int field, int& value) const;
};

// Compares two values by an operator code; a conversion that cannot be made
// gives False. Conversions follow the left value's type.
bool CompareFilterValues(const platform::Variant& left, const platform::Variant& right, int code);
// "_" matches any character, "%" ends the test with a match; the pattern is
// examined only as far as the text reaches.
bool FilterLike(const QString& text, const QString& pattern);

class TFilterExpression
{
public:
    struct Program;

    // Field names are resolved now, so the accessor's fields must not change
    // while the expression is used.
    TFilterExpression(const QString& text, const TFilterRecordAccessor& fields);
    ~TFilterExpression();
    TFilterExpression(const TFilterExpression&) = delete;
    TFilterExpression& operator=(const TFilterExpression&) = delete;

    const QString& Text() const { return m_text; }
    bool Evaluate(const TFilterRecordAccessor& record) const;

private:
    QString m_text;
    std::unique_ptr<Program> m_program;
};

// Compiles and evaluates in one step (for a single record).
bool EvaluateFilterText(const QString& text, const TFilterRecordAccessor& record);

} // namespace library
