#pragma once

#include "platform/StringList.h"
#include "returns/FieldSheet.h"
#include "returns/SheetLines.h"

#include <QString>
#include <QStringView>

#include <type_traits>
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
    // Empties the list; its room and the codes it has seen stay for the next
    // person, so that a conversion does not allocate the same tables over and
    // over.
    void Clear();
    int Count() const { return m_live; }
    // The value of code; empty when absent. Codes are compared exactly (the
    // converters write them in capitals).
    QString Values(QStringView code) const { return ValueView(code).toString(); }
    QString Values(const QString& code) const { return Values(QStringView(code)); }
    // The same without a copy: valid until the list is next changed.
    QStringView ValueView(QStringView code) const;
    // Replaces the value of an existing line in place or appends a line; an
    // empty value removes the line, as the string list does.
    void SetValues(QStringView code, QStringView value);
    void SetValues(const QString& code, const QString& value) { SetValues(QStringView(code), QStringView(value)); }
    // visit(code, value) for every line in order.
    template <class TVisit> void ForEach(const TVisit& visit) const
    {
        for (const TLine& line : m_lines)
            if (line.live()) visit(codeOf(line), valueOf(line));
    }
    // Removes every line for which remove(code, value) answers true.
    template <class TPredicate> void RemoveIf(const TPredicate& remove)
    {
        for (TLine& line : m_lines)
            if (line.live() && remove(codeOf(line), valueOf(line))) {
                line.remove();
                --m_live;
            }
    }
    // A walk that looks at every line's code classes it once for the list's
    // whole life: the codes stay from person to person (see TCode), so
    // mark(code) is asked once per code and table, and its answer (any
    // number of up to 64 bits but NoMark; visit gets it in the type mark
    // answers) is kept by code id. A mark must follow from the code's text
    // alone. Each walk names its table by the address of a tag of its own (a
    // static of the walk's code).
    static constexpr quint64 NoMark = ~quint64(0);
    // visit(mark, code, value) for every line in order.
    template <class TMark, class TVisit> void ForEachMarked(const void* tag, const TMark& mark, const TVisit& visit)
    {
        quint64* const marks = markTable(tag);
        for (const TLine& line : m_lines)
            if (line.live()) visit(markOf(marks, line, mark), codeOf(line), valueOf(line));
    }
    // Removes every line for which remove(mark, code, value) answers true.
    // Neither visit nor remove may change the list.
    template <class TMark, class TPredicate>
    void RemoveIfMarked(const void* tag, const TMark& mark, const TPredicate& remove)
    {
        quint64* const marks = markTable(tag);
        for (TLine& line : m_lines)
            if (line.live() && remove(markOf(marks, line, mark), codeOf(line), valueOf(line))) {
                line.remove();
                --m_live;
            }
    }
    // The lines "code=value" in their order into list (cleared first). The
    // lines share one block of text (see TSheetLinesBuilder), which the next
    // person's lines take again once these are gone.
    void AssignTo(platform::TStringList& list) const;
    // The lines "code=value" in the order the sheet's Sort gives them (see
    // SortSheetLines) into out, as one sheet's lines: a converter that
    // finishes the person on this list writes the document's lines once.
    void AddSortedTo(TSheetLinesBuilder& out) const;

private:
    // The codes a list has seen are kept for its whole life, each once, with
    // its sort key: a converter writes the same few thousand codes for every
    // person, so a person's lines find their code rather than store it, and
    // the hand-over sorts by keys made once. Values are kept in one buffer of
    // text rather than a string each: filling a sheet allocates nothing once
    // the buffers have their room.
    struct TCode
    {
        qsizetype text;
        int size;
        // The code's place among the codes ranked (see rankCodes); codes
        // equal but for case share it, -1 for a code the rank cannot place.
        mutable int rank;
        TSheetSortKey key; // of the code and "=" only (see codeKey)
    };
    // Sixteen bytes, four lines to a cache line: the walks over a person's
    // lines read little else. A line's value is never empty, so that a
    // removed line, which stays until Clear, is told by its size 0.
    struct TLine
    {
        int codeId;
        quint32 value; // of m_text, which stays below 2^32 characters (see growText)
        int valueSize;
        int valueRoom; // a longer value moves to the end of the buffer
        bool live() const { return valueSize != 0; }
        void remove() { valueSize = 0; }
    };
    QStringView codeText(const TCode& code) const { return QStringView(m_codeText.data() + code.text, code.size); }
    QStringView codeOf(const TLine& line) const { return codeText(m_codes[static_cast<size_t>(line.codeId)]); }
    QStringView valueOf(const TLine& line) const
    {
        return QStringView(m_text.data() + line.value, line.valueSize);
    }
    // The table of tag, with a place for every code seen.
    quint64* markTable(const void* tag);
    template <class TMark> auto markOf(quint64* marks, const TLine& line, const TMark& mark) const
    {
        using TValue = decltype(mark(QStringView()));
        static_assert(std::is_unsigned_v<TValue> && sizeof(TValue) <= sizeof(quint64));
        quint64& m = marks[static_cast<size_t>(line.codeId)];
        if (m == NoMark) [[unlikely]] {
            m = quint64(mark(codeOf(line)));
            Q_ASSERT(m != NoMark);
        }
        return static_cast<TValue>(m);
    }
    [[gnu::noinline]] qsizetype append(QStringView text);
    // The slow ways of SetValues, out of its hot path: texts of the list's
    // own (copied first), a code the trail did not expect, a line present
    // whose value is emptied or outgrows its room, a new line that needs
    // room first.
    [[gnu::noinline]] void setCopies(QStringView code, QStringView value);
    [[gnu::noinline]] void setOffTrail(QStringView code, QStringView value);
    // SetValues once the code's id is known (inline in its hot path).
    void setById(int id, QStringView value);
    [[gnu::noinline]] void changeLine(TLine& line, QStringView value);
    [[gnu::noinline]] void addLine(int id, QStringView value);
    // Room for `size` more characters of value text.
    [[gnu::noinline]] void growText(size_t size);
    // Whether text lies in the values' buffer (ownsValue) or in either.
    bool ownsValue(QStringView text) const
    {
        // One unsigned compare a buffer: a text before its start wraps past its end.
        const auto at = reinterpret_cast<quintptr>(text.utf16());
        return at - reinterpret_cast<quintptr>(m_text.data()) < m_textUsed * sizeof(char16_t);
    }
    bool owns(QStringView text) const
    {
        const auto at = reinterpret_cast<quintptr>(text.utf16());
        return ownsValue(text) || at - reinterpret_cast<quintptr>(m_codeText.data()) < m_codeText.size() * sizeof(char16_t);
    }
    // The slot of code in the table, or of the empty slot where it would go.
    size_t slotOf(QStringView code, size_t hash) const;
    void grow();
    // The id of code when the trail did not expect it, added when new.
    [[gnu::noinline]] int hashedCodeId(QStringView code);
    // The id of code as the trail expects it next, -1 when it expects
    // another (or nothing); expectedId only answers, trailId moves on.
    int expectedId(QStringView code) const;
    int trailId(QStringView code) const;
    // After a lookup the trail did not expect (id -1: a code never seen):
    // this person's lookups are recorded from here on, and the trail
    // resumes after the code's place in it.
    void leftTrail(int id) const;
    // CompareSheetLines of the lines at (m_lines) positions a and b.
    int compareLines(int a, int b) const;
    // Ranks every code seen so far in the sheet's order of code "=".
    void rankCodes() const;
    // AddSortedTo by the codes' ranks; false (nothing written) when a line's
    // code has none.
    bool addSortedByRank(TSheetLinesBuilder& out) const;
    // The same in the last hand-over's order, when this person's lines are
    // the same codes in the same places as that one's; false (nothing
    // written) when they are not.
    bool addInLastOrder(TSheetLinesBuilder& out) const;
    // Keeps the order just sorted for the next hand-over (see m_lastOrder).
    void keepOrder(const quint64* sorted, int count) const;
    // Writes the line's code "=" value at `at` (see
    // TSheetLinesBuilder::AddLines) and answers its end.
    char16_t* writeLine(char16_t* at, int line) const;

    std::vector<TLine> m_lines;
    // The text of the values: m_textUsed characters in use, the rest room
    // kept from person to person.
    std::vector<char16_t> m_text;
    size_t m_textUsed = 0;
    std::vector<TCode> m_codes;
    // The codes' text, TextSlack characters kept past the last (as past
    // m_textUsed in m_text): the hand-over copies by groups of eight
    // characters, which may reach that far past a text.
    std::vector<char16_t> m_codeText;
    static constexpr size_t TextSlack = 8;
    // The line of each code (by id) in the person's lines, -1 for none.
    std::vector<int> m_lineOf;
    // Open addressing: code ids, -1 for an empty slot, with a part of the
    // code's hash that tells most other codes apart without reading their
    // text. Twice the codes at least, a power of two.
    struct TSlot
    {
        int at;
        quint32 tag;
    };
    std::vector<TSlot> m_table;
    int m_live = 0;
    // A filler writes its layout's fields in a fixed order and the
    // finishing routines read theirs in one, so that the persons of a
    // conversion look up nearly the same codes in nearly the same order. The
    // trail is the last person's lookups (code ids, in order): the next code
    // is compared with the one it expects before any hashing. While a person
    // follows the trail nothing is recorded (its lookups are the trail's
    // first m_trailAt); from the first lookup it did not expect on, its own
    // are recorded in m_trailNext, which is the trail of the next person.
    mutable std::vector<int> m_trail;
    mutable std::vector<int> m_trailNext;
    mutable size_t m_trailAt = 0;
    mutable bool m_offTrail = false;
    // The lookups of this person the trail expected another code at; past
    // many, it is given up for the rest of the person, which is then not
    // recorded either (m_trailAt is GaveUpTrail).
    mutable size_t m_trailMisses = 0;
    static constexpr size_t GaveUpTrail = ~size_t(0);
    static constexpr size_t MaxTrail = size_t(1) << 18;
    // Per code id: 1 + its first place in the trail, when its stamp is the
    // trail's (places of older trails are stale).
    struct TTrailPlace
    {
        quint32 stamp;
        quint32 after;
    };
    std::vector<TTrailPlace> m_trailPlaces;
    quint32 m_trailStamp = 0;
    mutable TSheetLinesBuilder m_builder{16384};
    // AddSortedTo's keys of the lines, sorted in place and kept from person
    // to person, and the two lines its full comparison compares.
    struct TSortEntry
    {
        TSheetSortKey key;
        int line;
    };
    mutable std::vector<TSortEntry> m_sortKeys;
    // The same by rank: the rank in the high half, the line in the low one.
    mutable std::vector<quint64> m_sortRanks;
    // The persons of a conversion mostly set the same codes in the same
    // order: the last hand-over by rank keeps the code of each of its lines
    // (-1 for a removed one) and the lines in the order written, and the
    // next one with the same codes in the same places writes them in that
    // order without sorting. Kept only when no two lines' codes share a rank
    // (their values decided) and every live line was written; emptied when
    // the codes are ranked again.
    mutable std::vector<int> m_lastCodes;
    // Each line written, with its code's text (the same for the next one).
    struct TKeptLine
    {
        int line;
        int codeSize;
        qsizetype codeText;
    };
    mutable std::vector<TKeptLine> m_lastOrder;
    // The characters of those lines but their values'.
    mutable qsizetype m_lastCodeChars = 0;
    // Hand-overs by rank since the kept order last served: persons that keep
    // coming in orders of their own keep theirs only now and then (an older
    // order serves as well, for a person with its codes in its places).
    mutable int m_orderMisses = 0;
    // The codes are ranked once they stop coming: m_rankedCodes codes have
    // ranks; m_codesAtHandOver codes were known at the last hand-over, and
    // m_handOversSinceRank hand-overs were made since the ranking.
    mutable size_t m_rankedCodes = 0;
    mutable size_t m_codesAtHandOver = 0;
    mutable size_t m_handOversSinceRank = 0;
    mutable QString m_compared[2];
    // The walks' marks of the codes (see ForEachMarked), by tag.
    std::vector<std::pair<const void*, std::vector<quint64>>> m_marks;
};

} // namespace returns
