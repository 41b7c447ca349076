#include "returns/convert/FieldList.h"

#include "returns/FieldSheet.h"

#include <algorithm>
#include <cstring>

namespace returns
{

namespace
{

// The hash of a field code: codes are short and their characters mostly
// ASCII, so four characters at a time are mixed by a multiplication (Qt's
// string hash is a keyed hash, made for untrusted keys, many times dearer).
size_t codeHash(QStringView code)
{
    const char16_t* p = code.utf16();
    qsizetype n = code.size();
    quint64 h = 0x9E3779B97F4A7C15ull ^ quint64(n);
    for (; n >= 4; n -= 4, p += 4) {
        quint64 w;
        std::memcpy(&w, p, sizeof w);
        h = (h ^ w) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 29;
    }
    for (; n > 0; --n, ++p) {
        h = (h ^ *p) * 0xC4CEB9FE1A85EC53ull;
        h ^= h >> 29;
    }
    return size_t(h ^ (h >> 32));
}

} // namespace

void TFieldList::Clear()
{
    m_lines.clear();
    m_text.clear();
    std::fill(m_table.begin(), m_table.end(), -1);
    m_live = 0;
}

size_t TFieldList::slotOf(QStringView code, size_t hash) const
{
    const size_t mask = m_table.size() - 1;
    for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        const int at = m_table[slot];
        if (at < 0) return slot;
        const TLine& line = m_lines[static_cast<size_t>(at)];
        // Compared in place: codes are a dozen characters.
        if (line.live && line.codeSize == code.size() &&
            std::equal(code.utf16(), code.utf16() + code.size(), m_text.data() + line.code))
            return slot;
    }
}

void TFieldList::grow()
{
    const size_t size = std::max<size_t>(64, m_table.size() * 2);
    m_table.assign(size, -1);
    // Removed lines are found by no code: only the live ones are placed.
    for (size_t i = 0; i < m_lines.size(); ++i)
        if (m_lines[i].live) m_table[slotOf(codeOf(m_lines[i]), codeHash(codeOf(m_lines[i])))] = static_cast<int>(i);
}

qsizetype TFieldList::append(QStringView text)
{
    // Grown by hand: the buffer keeps its room from person to person, and a
    // code or value is a few characters, copied one by one.
    const size_t at = m_text.size();
    const size_t size = static_cast<size_t>(text.size());
    if (at + size > m_text.capacity()) m_text.reserve(std::max<size_t>(2 * m_text.capacity(), at + size + 1024));
    m_text.resize(at + size);
    char16_t* out = m_text.data() + at;
    const char16_t* in = text.utf16();
    for (size_t k = 0; k < size; ++k) out[k] = in[k];
    return static_cast<qsizetype>(at);
}

QStringView TFieldList::ValueView(QStringView code) const
{
    if (m_table.empty()) return QStringView();
    const int at = m_table[slotOf(code, codeHash(code))];
    return at < 0 ? QStringView() : valueOf(m_lines[static_cast<size_t>(at)]);
}

bool TFieldList::owns(QStringView text) const
{
    return !m_text.empty() && text.utf16() >= m_text.data() && text.utf16() < m_text.data() + m_text.size();
}

void TFieldList::SetValues(QStringView code, QStringView value)
{
    // A view of this list's own text would move under the copy: copied first.
    if (owns(code) || owns(value)) {
        SetValues(code.toString(), value.toString());
        return;
    }
    // Every line, removed ones too, holds a slot: keep the table at most half full.
    if ((m_lines.size() + 1) * 2 > m_table.size()) grow();
    const size_t slot = slotOf(code, codeHash(code));
    const int at = m_table[slot];
    if (value.isEmpty()) {
        if (at >= 0) {
            m_lines[static_cast<size_t>(at)].live = false;
            --m_live;
        }
        return;
    }
    const int size = static_cast<int>(value.size());
    if (at >= 0) {
        TLine& line = m_lines[static_cast<size_t>(at)];
        if (size <= line.valueRoom)
            std::copy_n(value.utf16(), size, m_text.data() + line.value);
        else {
            line.value = append(value);
            line.valueRoom = size;
        }
        line.valueSize = size;
        return;
    }
    const qsizetype codeAt = append(code);
    const qsizetype valueAt = append(value);
    m_table[slot] = static_cast<int>(m_lines.size());
    m_lines.push_back(TLine{codeAt, valueAt, static_cast<int>(code.size()), size, size, true});
    ++m_live;
}

void TFieldList::AssignTo(platform::TStringList& list) const
{
    list.Clear();
    for (const TLine& line : m_lines)
        if (line.live && line.codeSize > 0) m_builder.Add(codeOf(line), valueOf(line));
    m_builder.TakeInto(list);
}

void TFieldList::AddSortedTo(TSheetLinesBuilder& out) const
{
    // The lines are written one after another into a text of their own and
    // sorted as strings over it (no copy of their text), then go into out
    // in that order. The room is kept from person to person.
    std::vector<char16_t>& text = m_sortText;
    std::vector<QString>& lines = m_sortLines;
    size_t size = 0;
    for (const TLine& line : m_lines)
        if (line.live && line.codeSize > 0) size += size_t(line.codeSize) + 1 + size_t(line.valueSize);
    text.resize(size);
    lines.clear();
    char16_t* at = text.data();
    for (const TLine& line : m_lines) {
        if (!line.live || line.codeSize <= 0) continue;
        char16_t* begin = at;
        at = std::copy_n(m_text.data() + line.code, line.codeSize, at);
        *at++ = u'=';
        at = std::copy_n(m_text.data() + line.value, line.valueSize, at);
        // A string over the text without a call into the library.
        lines.push_back(QString(QString::DataPointer::fromRawData(begin, at - begin)));
    }
    SortSheetLines(lines);
    for (const QString& line : lines) out.Add(QStringView(line));
    lines.clear();
}

} // namespace returns
