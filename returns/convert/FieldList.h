#pragma once

#include "platform/StringList.h"

#include <QHash>
#include <QString>

#include <utility>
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
    void Clear();
    int Count() const { return m_live; }
    // The value of code; empty when absent. Codes are compared exactly (the
    // converters write them in capitals).
    QString Values(const QString& code) const;
    // Replaces the value of an existing line in place or appends a line; an
    // empty value removes the line, as the string list does.
    void SetValues(const QString& code, const QString& value);
    // The lines "code=value" in their order into list (cleared first).
    void AssignTo(platform::TStringList& list) const;

private:
    std::vector<std::pair<QString, QString>> m_lines; // a removed line keeps an empty code
    QHash<QString, int> m_index;
    int m_live = 0;
};

} // namespace returns
