#include "returns/convert/FieldList.h"

namespace returns
{

void TFieldList::Clear()
{
    m_lines.clear();
    m_index.clear();
    m_live = 0;
}

QString TFieldList::Values(const QString& code) const
{
    const auto it = m_index.constFind(code);
    return it == m_index.constEnd() ? QString() : m_lines[static_cast<size_t>(it.value())].second;
}

void TFieldList::SetValues(const QString& code, const QString& value)
{
    const auto it = m_index.find(code);
    if (value.isEmpty()) {
        if (it != m_index.end()) {
            m_lines[static_cast<size_t>(it.value())].first.clear();
            m_index.erase(it);
            --m_live;
        }
        return;
    }
    if (it != m_index.end()) {
        m_lines[static_cast<size_t>(it.value())].second = value;
        return;
    }
    m_index.insert(code, static_cast<int>(m_lines.size()));
    m_lines.emplace_back(code, value);
    ++m_live;
}

void TFieldList::AssignTo(platform::TStringList& list) const
{
    list.Clear();
    for (const auto& [code, value] : m_lines)
        if (!code.isEmpty()) list.Add(code + QLatin1Char('=') + value);
}

} // namespace returns
