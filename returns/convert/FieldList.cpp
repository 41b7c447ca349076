#include "returns/convert/FieldList.h"

#include <QHashFunctions>

#include <algorithm>

namespace returns
{

void TFieldList::Clear()
{
    m_lines.clear();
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
        if (line.live && QStringView(line.code) == code) return slot;
    }
}

void TFieldList::grow()
{
    const size_t size = std::max<size_t>(64, m_table.size() * 2);
    m_table.assign(size, -1);
    // Removed lines are found by no code: only the live ones are placed.
    for (size_t i = 0; i < m_lines.size(); ++i)
        if (m_lines[i].live) m_table[slotOf(m_lines[i].code, qHash(QStringView(m_lines[i].code)))] = static_cast<int>(i);
}

QString TFieldList::Values(const QString& code) const
{
    if (m_table.empty()) return QString();
    const int at = m_table[slotOf(code, qHash(QStringView(code)))];
    return at < 0 ? QString() : m_lines[static_cast<size_t>(at)].value;
}

void TFieldList::SetValues(const QString& code, const QString& value)
{
    // Every line, removed ones too, holds a slot: keep the table at most half full.
    if ((m_lines.size() + 1) * 2 > m_table.size()) grow();
    const size_t hash = qHash(QStringView(code));
    const size_t slot = slotOf(code, hash);
    const int at = m_table[slot];
    if (value.isEmpty()) {
        if (at >= 0) {
            m_lines[static_cast<size_t>(at)].live = false;
            --m_live;
        }
        return;
    }
    if (at >= 0) {
        m_lines[static_cast<size_t>(at)].value = value;
        return;
    }
    m_table[slot] = static_cast<int>(m_lines.size());
    m_lines.push_back(TLine{code, value, true});
    ++m_live;
}

void TFieldList::AssignTo(platform::TStringList& list) const
{
    list.Clear();
    for (const TLine& line : m_lines)
        if (line.live && !line.code.isEmpty()) m_builder.Add(line.code, line.value);
    m_builder.TakeInto(list);
}

} // namespace returns
