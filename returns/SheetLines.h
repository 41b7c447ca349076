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
    int Count() const { return static_cast<int>(m_starts.size()); }
    bool IsEmpty() const { return m_starts.empty(); }

    // A whole line.
    void Add(QStringView line);
    // A line of name "=" value.
    void Add(QStringView name, QStringView value);
    // A line written in place: room for at most `size` characters is given,
    // Commit says how many were written.
    char16_t* Begin(qsizetype size);
    void Commit(char16_t* end);

    void Clear()
    {
        m_text.resize(0);
        m_starts.clear();
    }
    // The lines as a list of exactly their number; the builder is empty after.
    std::unique_ptr<TStringList> Take();
    // The same, appended to list.
    void TakeInto(TStringList& list);

private:
    QString m_text; // the lines one after another, each followed by a zero
    std::vector<qsizetype> m_starts;
    TStringList m_scratch;
};

} // namespace returns
