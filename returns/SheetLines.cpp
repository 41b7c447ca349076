#include "returns/SheetLines.h"

#include <cstring>

namespace returns
{

char16_t* TSheetLinesBuilder::Begin(qsizetype size)
{
    const qsizetype at = m_text.size();
    m_starts.push_back(at);
    m_text.resize(at + size + 1);
    return reinterpret_cast<char16_t*>(m_text.data()) + at;
}

void TSheetLinesBuilder::Commit(char16_t* end)
{
    *end++ = 0;
    m_text.truncate(end - reinterpret_cast<const char16_t*>(m_text.constData()));
}

void TSheetLinesBuilder::Add(QStringView line)
{
    char16_t* out = Begin(line.size());
    std::memcpy(out, line.utf16(), static_cast<size_t>(line.size()) * sizeof(char16_t));
    Commit(out + line.size());
}

void TSheetLinesBuilder::Add(QStringView name, QStringView value)
{
    char16_t* out = Begin(name.size() + 1 + value.size());
    std::memcpy(out, name.utf16(), static_cast<size_t>(name.size()) * sizeof(char16_t));
    out += name.size();
    *out++ = u'=';
    std::memcpy(out, value.utf16(), static_cast<size_t>(value.size()) * sizeof(char16_t));
    Commit(out + value.size());
}

void TSheetLinesBuilder::TakeInto(TStringList& list)
{
    if (!m_starts.empty()) {
        using Block = QString::DataPointer;
        const qsizetype size = m_text.size();
        auto [header, text] = QTypedArrayData<char16_t>::allocate(size);
        if (!header) qBadAlloc();
        std::memcpy(text, m_text.constData(), static_cast<size_t>(size) * sizeof(char16_t));
        const Block block(header, text, size); // holds the block while the lines are made
        // The lines are gathered in a list kept for the next sheet (its room
        // stays), then copied: a copy takes exactly the room of its lines,
        // and the lines themselves are only counted once more.
        TStringList& lines = m_scratch;
        lines.Clear();
        for (size_t i = 0; i < m_starts.size(); ++i) {
            const qsizetype start = m_starts[i];
            const qsizetype end = (i + 1 < m_starts.size() ? m_starts[i + 1] : size) - 1; // before the zero
            header->ref();
            lines.Add(QString(Block(header, text + start, end - start)));
        }
        // The list keeps its own settings.
        if (list.IsEmpty() && !list.Sorted()) {
            const bool caseSensitive = list.CaseSensitive();
            const platform::TDuplicates duplicates = list.Duplicates();
            const QChar separator = list.NameValueSeparator();
            list = lines;
            list.SetCaseSensitive(caseSensitive);
            list.SetDuplicates(duplicates);
            list.SetNameValueSeparator(separator);
        } else {
            list.AddStrings(lines);
        }
        lines.Clear();
    }
    Clear();
}

std::unique_ptr<TStringList> TSheetLinesBuilder::Take()
{
    auto list = std::make_unique<TStringList>();
    TakeInto(*list);
    return list;
}

} // namespace returns
