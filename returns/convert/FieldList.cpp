#include "returns/convert/FieldList.h"

#include <QHashFunctions>

#include <algorithm>

namespace returns
{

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
        if (line.live && codeOf(line) == code) return slot;
    }
}

void TFieldList::grow()
{
    const size_t size = std::max<size_t>(64, m_table.size() * 2);
    m_table.assign(size, -1);
    // Removed lines are found by no code: only the live ones are placed.
    for (size_t i = 0; i < m_lines.size(); ++i)
        if (m_lines[i].live) m_table[slotOf(codeOf(m_lines[i]), qHash(codeOf(m_lines[i])))] = static_cast<int>(i);
}

qsizetype TFieldList::append(QStringView text)
{
    const qsizetype at = static_cast<qsizetype>(m_text.size());
    m_text.insert(m_text.end(), text.utf16(), text.utf16() + text.size());
    return at;
}

QStringView TFieldList::ValueView(QStringView code) const
{
    if (m_table.empty()) return QStringView();
    const int at = m_table[slotOf(code, qHash(code))];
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
    const size_t slot = slotOf(code, qHash(code));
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

} // namespace returns
