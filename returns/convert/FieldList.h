#pragma once

#include "platform/StringList.h"
#include "returns/SheetLines.h"

#include <QString>
#include <QStringView>

#include <vector>

// The working field list of one sheet while a converter fills it: the lines
// of a document sheet (field code, "=", value) with the lookups of the string
// list's name=value access, but found through a hash, because a converter
// sets and sums thousands of fields per person.
namespace returns
{

class TFieldList
{
public:
    // Empties the list; its room stays for the next person, so that a
    // conversion does not allocate the same tables over and over.
    void Clear();
    int Count() const { return m_live; }
    // The value of code; empty when absent. Codes are compared exactly (the
    // converters write them in capitals).
    QString Values(const QString& code) const;
    // Replaces the value of an existing line in place or appends a line; an
    // empty value removes the line, as the string list does.
    void SetValues(const QString& code, const QString& value);
    // The lines "code=value" in their order into list (cleared first). The
    // lines share one block of text (see TSheetLinesBuilder).
    void AssignTo(platform::TStringList& list) const;

private:
    struct TLine
    {
        QString code;
        QString value;
        bool live = true; // a removed line stays, dead, until Clear
    };
    // The slot of code in the table, or of the empty slot where it would go.
    size_t slotOf(QStringView code, size_t hash) const;
    void grow();

    std::vector<TLine> m_lines;
    // Open addressing: line positions, -1 for an empty slot; a slot of a
    // removed line stays taken. Twice the lines at least, a power of two.
    std::vector<int> m_table;
    int m_live = 0;
    mutable TSheetLinesBuilder m_builder;
};

} // namespace returns
