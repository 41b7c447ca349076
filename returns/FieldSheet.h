#pragma once

#include "platform/StringList.h"

#include <QString>
#include <QStringView>

#include <algorithm>
#include <bit>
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

// The sheet's Sort order of two lines: Windows-1250 order of the upper-cased
// lines.
int CompareSheetLines(const QString& a, const QString& b);

// The first 15 characters of a line packed for that order: each upper-cased
// (ASCII) into a byte, the first one highest, zeros past the line's end (a
// shorter line comes first); the last byte holds how many of them stand for
// the line (Exact): up to its first character that is not plain ASCII (zero
// or past 127), which only the full comparison places. Sixteen bytes, handed
// back in registers.
struct TSheetSortKey
{
    quint64 high = 0;
    quint64 low = 0;
    int Exact() const { return static_cast<int>(low & 0xFF); }
};
TSheetSortKey SheetSortKey(QStringView line);
// The key of the line name "=" value, without making the line.
TSheetSortKey SheetSortKey(QStringView name, QStringView value);
// The order of two lines as CompareSheetLines gives it when their keys tell
// it (they differ within the exact characters of both); 0 when only the full
// comparison can.
inline int CompareSheetSortKeys(const TSheetSortKey& a, const TSheetSortKey& b)
{
    const bool highDiffers = a.high != b.high;
    const quint64 x = highDiffers ? a.high ^ b.high : a.low ^ b.low;
    if (x == 0) return 0;
    // Keys that differ only in their counts differ past the exact characters.
    const int differsAt = (highDiffers ? 0 : 8) + std::countl_zero(x) / 8;
    if (differsAt >= std::min(a.Exact(), b.Exact())) return 0;
    if (highDiffers) return a.high < b.high ? -1 : 1;
    return a.low < b.low ? -1 : 1;
}

// Sorts lines in that order, equal lines keeping their order; false (and
// nothing moved) when they already were in order. The first ascendingUpTo
// lines are known to be in order.
bool SortSheetLines(std::vector<QString>& lines, int ascendingUpTo = 1);

class TFieldSheet
{
public:
    explicit TFieldSheet(const platform::TStringList& sheet);
    // A working copy that takes the lines of sheet over, leaving it as many
    // empty lines: for a routine that writes the sheet back with MoveTo, the
    // lines change hands without a copy. (A sorted-mode sheet is copied.)
    static TFieldSheet TakeFrom(platform::TStringList& sheet);

    int Count() const { return static_cast<int>(m_lines.size()); }
    bool Live(int i) const { return !m_dead[i]; }
    const QString& Line(int i) const { return m_lines[i]; }
    QString Name(int i) const { return LineName(m_lines[i]); }
    QString Value(int i) const;

    // Position of the first live line of name, -1 when none.
    int Find(QStringView name) const;
    int Find(const QString& name) const { return Find(QStringView(name)); }
    bool Has(const QString& name) const { return Find(name) >= 0; }
    QString ValueOf(const QString& name) const;
    // The same without a copy; valid until the sheet changes.
    QStringView ValueViewOf(QStringView name) const;
    QStringView ValueViewOf(const QString& name) const { return ValueViewOf(QStringView(name)); }
    // Replaces the value of an existing line or appends one; an empty value
    // removes the line, as the sheet's name/value setter does.
    void Set(QStringView name, QStringView value);
    void Set(const QString& name, const QString& value) { Set(QStringView(name), QStringView(value)); }
    void Remove(int i);
    void Remove(const QString& name);

    // Drops removed lines and sorts the rest as the sheet's Sort does
    // (Windows-1250 order, ignoring case, stable).
    void Sort();
    // Writes the live lines back into sheet, in order.
    void Store(platform::TStringList& sheet) const;
    // The same, handing the lines over: this copy is left empty.
    void MoveTo(platform::TStringList& sheet);

private:
    TFieldSheet() = default;
    // Builds the name index when the lines have moved since it was made.
    void index() const
    {
        if (m_stale) reindex();
    }
    void reindex() const;
    // The slot of name in the index, or of the free slot where it would go.
    // tag: the part of name's hash an entry keeps.
    size_t slotOf(QStringView name, quint32& tag) const;
    // Indexes a new line of name at slot (slotOf(name, tag)).
    void insert(QStringView name, int line, size_t slot, quint32 tag);

    std::vector<QString> m_lines;
    std::vector<char> m_dead;
    // The first lines known to be in sorted order (removed ones included):
    // a sort puts only the lines after them into place.
    int m_sortedUpTo = 0;
    // The name index, open addressing over the lines' own names (no key text
    // is copied): a line position, Empty, or Freed for a removed entry. At
    // most half the slots are in use; a power of two. It is made when first
    // asked for after the lines moved (made, sorted): a routine that sorts,
    // drops lines by position and sorts again builds it once, not each time.
    struct TSlot
    {
        int at;
        quint32 tag; // of the name's hash: most other names differ in it
    };
    mutable std::vector<TSlot> m_index;
    mutable int m_used = 0; // slots not Empty
    mutable bool m_stale = true;
    // Some name stands on more than one live line (only the sheet given can
    // hold such lines: Set replaces the line of a name). Without them a
    // removal need not look for a later line of the name.
    mutable bool m_repeatedNames = false;
    // By line: a later line holds the same name. A removal looks for that
    // line only then.
    mutable std::vector<char> m_laterTwin;
};

} // namespace returns
