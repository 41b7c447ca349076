#pragma once

#include "platform/StringList.h"

#include <QHash>
#include <QString>

#include <vector>

// A working copy of a document sheet (lines of field code, "=" and value)
// with a name index, for routines that look up, change and remove many
// fields of one sheet: every lookup is a hash probe instead of a walk of the
// list. Names are matched ignoring ASCII case, the first line of a name wins,
// as the sheet's own name/value access does.
namespace returns
{

// ASCII-only upper case: field codes and rule lines are plain ASCII, and a
// locale must not change how they compare.
QString AsciiUpper(const QString& text);
// The upper-cased (ASCII) name of a line, one allocation.
QString UpperLineName(const QString& line);
// The text before the first "=" (the whole line when there is none).
QString LineName(const QString& line);

class TFieldSheet
{
public:
    explicit TFieldSheet(const platform::TStringList& sheet);

    int Count() const { return static_cast<int>(m_lines.size()); }
    bool Live(int i) const { return !m_dead[i]; }
    const QString& Line(int i) const { return m_lines[i]; }
    QString Name(int i) const { return LineName(m_lines[i]); }
    QString Value(int i) const;

    // Position of the first live line of name, -1 when none.
    int Find(const QString& name) const;
    bool Has(const QString& name) const { return Find(name) >= 0; }
    QString ValueOf(const QString& name) const;
    // Replaces the value of an existing line or appends one; an empty value
    // removes the line, as the sheet's name/value setter does.
    void Set(const QString& name, const QString& value);
    void Remove(int i);
    void Remove(const QString& name);

    // Drops removed lines and sorts the rest as the sheet's Sort does
    // (Windows-1250 order, ignoring case, stable).
    void Sort();
    // Writes the live lines back into sheet, in order.
    void Store(platform::TStringList& sheet) const;

private:
    bool compact(); // true when removed lines were dropped
    void reindex();

    std::vector<QString> m_lines;
    std::vector<char> m_dead;
    QHash<QString, int> m_index;
};

} // namespace returns
