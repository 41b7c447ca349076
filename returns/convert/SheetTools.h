#pragma once

#include "platform/StringList.h"
#include "returns/SheetLines.h"
#include "returns/convert/FieldList.h"

#include <QString>
#include <QStringView>
#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <optional>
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

// The page instance a page-header walk counted last of a sheet, "0000" before
// the first: an instance after it opens a new page.
struct TLastPageInstance
{
    std::array<char16_t, 4> text{u'0', u'0', u'0', u'0'};
    qsizetype size = 4;
    // Is instance (four characters at most) after the one kept? Then it is
    // kept instead.
    bool Advance(QStringView instance)
    {
        if (!std::lexicographical_compare(text.data(), text.data() + size, instance.utf16(),
                                          instance.utf16() + instance.size()))
            return false;
        std::copy(instance.utf16(), instance.utf16() + instance.size(), text.begin());
        size = instance.size();
        return true;
    }
};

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

// The values of the first lines of names (compared without regard to case, as
// the string list's Values compares them) in one walk of the sheet; empty for
// a name on no line.
void FirstValuesOf(const platform::TStringList& sheet, std::initializer_list<const char*> names, QString* values);

// Could name be, without regard to case, a page header field 001 to 007
// ("..." + "B00n" + "A") or a page count of sheet A ("0A0001D0nnA")?
bool MayBePageHeaderOrCount(QStringView name);

// Writes into a sheet of names that only a few of its lines can bear (the page
// headers' fields, say), without an index of every line: only the lines that
// candidate picks by name are looked at, so it must pick every line whose name
// may equal one written. A name is written at most once; as with TSheetIndex,
// its first line (names compared without regard to case) takes the value, an
// empty value removes it, and a name on no line is appended. Removed lines go
// and appended lines come at Commit, which ends the writes, or when the writer
// goes.
class TSheetNameWrites
{
public:
    template <class TPick>
    TSheetNameWrites(platform::TStringList& sheet, const TPick& candidate) : m_sheet(sheet)
    {
        for (int i = 0; i < sheet.Count(); ++i) {
            const QStringView name = SheetLineNameView(sheet.StringRef(i));
            if (candidate(name)) m_lines.push_back({i, name.size()});
        }
    }
    ~TSheetNameWrites() { Commit(); }
    TSheetNameWrites(const TSheetNameWrites&) = delete;
    TSheetNameWrites& operator=(const TSheetNameWrites&) = delete;

    void SetValue(const QString& name, const QString& value);
    void Commit();
    // After Commit, the first line whose text was changed or added (removed
    // lines leave the order of the rest as it was): the lines before it are
    // as the sheet had them. Count() when nothing was changed.
    int FirstChanged() const { return std::min(m_firstChanged, m_sheet.Count()); }

private:
    struct TCandidate
    {
        int line;
        qsizetype nameSize;
    };
    platform::TStringList& m_sheet;
    std::vector<TCandidate> m_lines;
    std::vector<int> m_removed;
    // The lines appended, written one after another into one block of text
    // and put behind the sheet's lines at Commit.
    TSheetLinesBuilder m_added;
    // The first line changed in place: before Commit a position in the sheet
    // as it stands, removed lines included.
    int m_firstChanged = std::numeric_limits<int>::max();
};

// A person's fields as a routine that looks them up by name sees them, written
// once for both holds on them: a sheet (TSheetFields) and the converter's
// working list (TWorkingFields), whose codes are unique. Lookups, writes and
// removals act as TSheetIndex's; ForEach and RemoveIf see every line in order.
class TSheetFields
{
public:
    // sheets: as TSheetIndex takes them.
    TSheetFields(platform::TStringList& sheet, const QString& sheets) : m_sheet(sheet), m_sheets(sheets) {}

    template <class TVisit> void ForEach(const TVisit& visit)
    {
        Commit();
        for (int i = 0; i < m_sheet.Count(); ++i) {
            const QString& line = m_sheet.StringRef(i);
            visit(SheetLineNameView(line), SheetLineValueView(line));
        }
    }
    template <class TPredicate> void RemoveIf(const TPredicate& remove)
    {
        // Positions move: the index is made anew at the next lookup.
        dropIndex();
        const int n = m_sheet.Count();
        std::vector<bool> gone(static_cast<size_t>(n), false);
        bool any = false;
        int goneBeforeChange = 0;
        for (int i = 0; i < n; ++i) {
            const QString& line = m_sheet.StringRef(i);
            if (remove(SheetLineNameView(line), SheetLineValueView(line))) {
                gone[static_cast<size_t>(i)] = any = true;
                if (i < m_firstChanged) ++goneBeforeChange;
            }
        }
        if (!any) return;
        m_sheet.DeleteMarked(gone);
        if (m_firstChanged != std::numeric_limits<int>::max()) m_firstChanged -= goneBeforeChange;
    }
    // The same with each line's mark (see TFieldList::ForEachMarked): a
    // sheet keeps no marks, so mark(name) is asked for every line.
    template <class TMark, class TVisit> void ForEachMarked(const void*, const TMark& mark, const TVisit& visit)
    {
        ForEach([&](QStringView name, QStringView value) { visit(mark(name), name, value); });
    }
    template <class TMark, class TPredicate> void RemoveIfMarked(const void*, const TMark& mark, const TPredicate& remove)
    {
        RemoveIf([&](QStringView name, QStringView value) { return remove(mark(name), name, value); });
    }
    bool Has(const QString& name) { return index().Has(name); }
    QString Value(const QString& name) { return index().Value(name); }
    void SetValue(const QString& name, const QString& value) { index().SetValue(name, value); }
    void Remove(const QString& name) { index().Remove(name); }
    // The same with names (and values) as views, for routines that make
    // their codes in small buffers; a value view lasts until the next change.
    bool Has(QStringView name) { return Has(name.toString()); }
    QStringView ValueView(QStringView name) { return index().ValueView(name.toString()); }
    void SetValue(QStringView name, QStringView value) { SetValue(name.toString(), value.toString()); }
    void Remove(QStringView name) { Remove(name.toString()); }
    // Lines removed are gone from the sheet (also when this goes).
    void Commit()
    {
        if (m_index) m_index->Commit();
    }
    // As TSheetIndex's, over every write since this was made: the lines
    // before it are as the sheet had them, removed ones apart. Commits.
    int FirstChanged()
    {
        Commit();
        const int indexed = m_index ? m_index->FirstChanged() : std::numeric_limits<int>::max();
        return std::min({m_firstChanged, indexed, m_sheet.Count()});
    }

private:
    void dropIndex()
    {
        if (!m_index) return;
        m_index->Commit();
        if (m_index->FirstChanged() < m_sheet.Count()) m_firstChanged = std::min(m_firstChanged, m_index->FirstChanged());
        m_index.reset();
    }

    TSheetIndex& index()
    {
        if (!m_index) m_index.emplace(m_sheet, m_sheets);
        return *m_index;
    }

    platform::TStringList& m_sheet;
    QString m_sheets;
    std::optional<TSheetIndex> m_index;
    // The first line changed by an index dropped before.
    int m_firstChanged = std::numeric_limits<int>::max();
};

class TWorkingFields
{
public:
    explicit TWorkingFields(TFieldList& list) : m_list(list) {}

    template <class TVisit> void ForEach(const TVisit& visit) { m_list.ForEach(visit); }
    template <class TPredicate> void RemoveIf(const TPredicate& remove) { m_list.RemoveIf(remove); }
    template <class TMark, class TVisit> void ForEachMarked(const void* tag, const TMark& mark, const TVisit& visit)
    {
        m_list.ForEachMarked(tag, mark, visit);
    }
    template <class TMark, class TPredicate> void RemoveIfMarked(const void* tag, const TMark& mark, const TPredicate& remove)
    {
        m_list.RemoveIfMarked(tag, mark, remove);
    }
    // The working list holds no empty value.
    bool Has(const QString& name) { return Has(QStringView(name)); }
    QString Value(const QString& name) { return m_list.Values(name); }
    void SetValue(const QString& name, const QString& value) { m_list.SetValues(name, value); }
    void Remove(const QString& name) { Remove(QStringView(name)); }
    bool Has(QStringView name) { return !m_list.ValueView(name).isEmpty(); }
    QStringView ValueView(QStringView name) { return m_list.ValueView(name); }
    void SetValue(QStringView name, QStringView value) { m_list.SetValues(name, value); }
    void Remove(QStringView name) { m_list.SetValues(name, QStringView()); }
    void Commit() {}

private:
    TFieldList& m_list;
};

// The pages a page-header walk opens. The walk notes each line that may open a
// page of its sheet (a number below 16) with the line's page instance, in the
// order it meets the lines; a line opens a page when its instance is after the
// last one its sheet opened. A walk of a sorted sheet meets the lines in that
// order; a walk of the working list meets them in the list's own order, and
// they are put first in the order the sorted sheet would give them: by sheet,
// then instance (the working list's codes all begin with "0" and a capital
// sheet letter).
class TPageOpenings
{
public:
    static constexpr int Sheets = 16;

    void Note(int sheet, QStringView instance)
    {
        // A line of the instance noted last for its sheet opens nothing more:
        // only the first line of an instance is kept.
        TNoted& last = m_last[static_cast<size_t>(sheet)];
        if (last.size == instance.size()) {
            // Four characters, as the codes have them, compare as one word.
            if (last.size == 4) {
                quint64 a, b;
                std::memcpy(&a, last.text.data(), sizeof a);
                std::memcpy(&b, instance.utf16(), sizeof b);
                if (a == b) return;
            } else if (std::equal(last.text.begin(), last.text.begin() + last.size, instance.utf16())) {
                return;
            }
        }
        last.sheet = sheet;
        last.size = std::min<qsizetype>(instance.size(), 4);
        std::copy_n(instance.utf16(), last.size, last.text.begin());
        m_noted.append(last);
    }
    // visit(sheet, instance) for each page opened, in the order of the lines.
    // sortFirst: the lines were noted in no order.
    template <class TVisit> void ForEachOpened(bool sortFirst, const TVisit& visit)
    {
        if (sortFirst)
            // Few lines are noted (one a page): sorted by insertion, stable.
            for (qsizetype i = 1; i < m_noted.size(); ++i)
                for (qsizetype k = i; k > 0 && m_noted[k].Before(m_noted[k - 1]); --k)
                    std::swap(m_noted[k], m_noted[k - 1]);
        std::array<TLastPageInstance, Sheets> opened;
        for (const TNoted& n : m_noted)
            if (opened[static_cast<size_t>(n.sheet)].Advance(n.View())) visit(n.sheet, n.View());
    }

private:
    struct TNoted
    {
        int sheet = 0;
        std::array<char16_t, 4> text{};
        qsizetype size = -1;
        QStringView View() const { return QStringView(text.data(), size); }
        bool Before(const TNoted& other) const
        {
            if (sheet != other.sheet) return sheet < other.sheet;
            return std::lexicographical_compare(text.data(), text.data() + size, other.text.data(),
                                                other.text.data() + other.size);
        }
    };
    std::array<TNoted, Sheets> m_last;
    QVarLengthArray<TNoted, 32> m_noted;
};

} // namespace returns
