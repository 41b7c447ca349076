#pragma once

// Builds the lines of a sheet read from a file with one allocation for all
// their text instead of one per line.

#include "returns/LocalTypes.h"

#include <QString>
#include <QStringView>

#include <memory>
#include <vector>

namespace returns
{

// Collects the lines of one sheet, then hands them over as a list whose lines
// share one block of text: each is an ordinary QString over its own part of
// the block (ended by a zero character, as every QString is), the block being
// counted like any string's text. Changing a line later copies it as usual;
// the block goes with its last line. A large return read this way costs its
// text and one list entry per field, not an allocation per field.
class TSheetLinesBuilder
{
public:
    // Each sheet's lines in a block of their own; with sharedBlockChars > 0
    // the sheets one after another in shared blocks of that many characters
    // (one allocation for many sheets; a block goes with the last line of
    // all its sheets, for readers that make many sheets that live together).
    // A shared block whose lines are all gone when the next sheet begins is
    // taken again, so a builder of sheets that live one at a time allocates
    // nothing once its block has the room.
    explicit TSheetLinesBuilder(qsizetype sharedBlockChars = 0);
    ~TSheetLinesBuilder();
    TSheetLinesBuilder(const TSheetLinesBuilder&) = delete;
    TSheetLinesBuilder& operator=(const TSheetLinesBuilder&) = delete;

    int Count() const { return static_cast<int>(m_starts.size()); }
    bool IsEmpty() const { return m_starts.empty(); }

    // Characters past the room asked of Reserve that a writer of lines may
    // use as scratch (see AddLines).
    static constexpr qsizetype Slack = 8;
    // Room for `lines` more lines of `chars` characters in all (each line's
    // ending zero counted), and Slack characters past them: the lines written
    // after it move no text.
    void Reserve(int lines, qsizetype chars);
    // Writes `lines` lines of `chars` characters in all (each line's ending
    // zero counted) one after another in one go: write(i, at) writes the
    // i-th line at `at` and answers its end, where its zero goes. A writer
    // may copy whole groups of characters, writing up to Slack characters
    // past the line's end: they are overwritten by the zero and the lines
    // after it, or lie past the last one, where nothing reads them.
    template <class TWrite> void AddLines(int lines, qsizetype chars, const TWrite& write)
    {
        Reserve(lines, chars);
        const size_t first = m_starts.size();
        m_starts.resize(first + static_cast<size_t>(lines));
        qsizetype* starts = m_starts.data() + first;
        const char16_t* const sheet = m_text + m_sheet;
        char16_t* at = m_text + m_used;
        for (int i = 0; i < lines; ++i) {
            starts[i] = at - sheet;
            at = write(i, at);
            *at++ = 0;
        }
        m_used = at - m_text;
        Q_ASSERT(m_used + Slack <= m_capacity);
    }
    // A whole line.
    void Add(QStringView line);
    // A line of name "=" value.
    void Add(QStringView name, QStringView value);
    // A line written in place: room for at most `size` characters is given,
    // Commit says how many were written.
    char16_t* Begin(qsizetype size)
    {
        // Inline: a sheet's lines are written one by one, most into room
        // that is there already.
        if (m_starts.empty()) restart();
        if (m_used + size + 1 > m_capacity) reserve(size + 1);
        m_starts.push_back(m_used - m_sheet);
        return m_text + m_used;
    }
    void Commit(char16_t* end) { m_used = (end - m_text) + 1, *end = 0; }
    // Drops the line begun instead.
    void Cancel();

    // A text of its own written between sheets (no line begun): in a shared
    // block an ordinary QString over its part of the block, as a line is,
    // for the strings that go with a sheet (a person's name), with no
    // allocation of their own; else a string of its own.
    QString Text(QStringView text);

    void Clear()
    {
        m_used = m_sheet;
        m_starts.clear();
    }
    // The lines as a list of exactly their number; the builder is empty after.
    std::unique_ptr<TStringList> Take();
    // The same, appended to list.
    void TakeInto(TStringList& list);

private:
    // Room for `more` characters after the sheet's text so far.
    void reserve(qsizetype more);
    // Before a sheet's first line: a shared block none of whose lines is
    // left any more is written again from its start.
    void restart()
    {
        if (m_starts.empty() && m_block && m_sheet > 0 && m_block->ref_.loadAcquire() == 1) m_sheet = m_used = 0;
    }
    void release();

    const qsizetype m_sharedChars;
    // The text being written: of a shared block (m_block holds it) or of a
    // buffer of the builder's own. The sheet's lines start at m_sheet, one
    // after another, each followed by a zero; m_used is where writing goes on.
    QArrayData* m_block = nullptr;
    char16_t* m_text = nullptr;
    qsizetype m_capacity = 0;
    qsizetype m_sheet = 0;
    qsizetype m_used = 0;
    std::vector<qsizetype> m_starts; // from m_sheet
};

} // namespace returns
