#pragma once

#include "platform/StringList.h"

#include <QString>
#include <QStringView>

#include <algorithm>
#include <limits>
#include <vector>

// Helpers of the person-sheet routines, which sort, look up and rewrite the
// lines of one sheet many times per person.
namespace returns
{

// The capital of a character as QChar::toUpper gives it, without a call for
// ASCII, which field codes are made of.
inline char16_t UpperOf(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80) return u >= u'a' && u <= u'z' ? char16_t(u - 32) : u;
    return c.toUpper().unicode();
}

// The name (before the first "=") and the value (after it) of a sheet line;
// both empty for a line without "=".
QString SheetLineName(const QString& line);
QString SheetLineValue(const QString& line);
// The same without copying: views into line.
inline QStringView SheetLineNameView(const QString& line)
{
    // Names are short: found by a plain walk rather than a call.
    const QChar* p = line.constData();
    for (qsizetype i = 0, n = line.size(); i < n; ++i)
        if (p[i] == QLatin1Char('=')) return QStringView(p, i);
    return QStringView();
}
QStringView SheetLineValueView(const QString& line);
// The name of a line in capitals into name, whose room is kept from call to
// call: for the walks that look at every line of every person.
void UpperSheetLineName(const QString& line, QString& name);

// Sorts the sheet as the string list's Sort does (whole lines, without regard
// to case, in Windows-1250 order, equal lines keeping their order), with each
// line's key computed once instead of at every comparison.
void SortSheet(platform::TStringList& sheet);
// The same for a sheet whose first sortedUpTo lines are known to be in
// order: they are not compared again.
void SortSheet(platform::TStringList& sheet, int sortedUpTo);

// Name=value access to a sheet through a hash of its names (compared without
// regard to case, as the string list does). Replaced values stay in place,
// new lines are appended, removed lines go at Commit.
class TSheetIndex
{
public:
    // sheets: the sheet letters (character 2 of a code) whose lines are
    // indexed; names of other sheets are looked up line by line. Empty: all.
    explicit TSheetIndex(platform::TStringList& sheet, const QString& sheets = QString());
    // Lines removed by the index are already gone from the sheet.
    ~TSheetIndex() { Commit(); }
    TSheetIndex(const TSheetIndex&) = delete;
    TSheetIndex& operator=(const TSheetIndex&) = delete;

    bool Has(const QString& name) const { return find(name) >= 0; }
    QString Value(const QString& name) const;
    // The same as a view into the line: valid until the sheet changes.
    QStringView ValueView(const QString& name) const;
    // An empty value removes the line, as the string list does.
    void SetValue(const QString& name, const QString& value);
    void Remove(const QString& name) { SetValue(name, QString()); }
    void Commit();
    // The first line whose text the index changed or added (lines removed
    // leave the order of the rest as it was): the lines before it are as the
    // sheet had them. Count() when nothing was changed.
    int FirstChanged() const { return std::min(m_firstChanged, m_sheet.Count()); }

private:
    int find(const QString& name) const;

    bool indexed(QStringView name) const;
    void build();
    // The slot of name in the table (ASCII case ignored), or of the empty
    // slot where it would go.
    size_t slotOf(QStringView name) const;
    void place(int line);

    platform::TStringList& m_sheet;
    QString m_sheets;
    // The ASCII letters of m_sheets in capitals, a bit each.
    quint64 m_sheetBits[2] = {0, 0};
    // Open addressing over the lines' names: line positions, -1 for an empty
    // slot; at most half full, a power of two. No text is copied.
    std::vector<int> m_table;
    int m_placed = 0;
    std::vector<bool> m_removed;
    bool m_anyRemoved = false;
    // Before Commit, a position in the sheet as it stands, removed lines
    // included: Commit moves it down by the removed lines before it.
    int m_firstChanged = std::numeric_limits<int>::max();
};

} // namespace returns
