#include "returns/FieldSheet.h"

#include "platform/Codecs.h"

#include <algorithm>
#include <numeric>

namespace returns
{

QString AsciiUpper(const QString& text)
{
    QString r = text;
    QChar* p = r.data();
    for (qsizetype i = 0; i < r.size(); ++i)
        if (p[i] >= QLatin1Char('a') && p[i] <= QLatin1Char('z')) p[i] = QChar(p[i].unicode() - 32);
    return r;
}

QString LineName(const QString& line)
{
    const qsizetype p = line.indexOf(QLatin1Char('='));
    return p < 0 ? line : line.left(p);
}

TFieldSheet::TFieldSheet(const platform::TStringList& sheet)
{
    m_lines.reserve(static_cast<size_t>(sheet.Count()));
    for (int i = 0; i < sheet.Count(); ++i) m_lines.push_back(sheet.Strings(i));
    m_dead.assign(m_lines.size(), 0);
    reindex();
}

QString TFieldSheet::Value(int i) const
{
    const QString& s = m_lines[i];
    const qsizetype p = s.indexOf(QLatin1Char('='));
    return p < 0 ? QString() : s.mid(p + 1);
}

void TFieldSheet::reindex()
{
    m_index.clear();
    m_index.reserve(static_cast<qsizetype>(m_lines.size()));
    for (int i = 0; i < Count(); ++i) {
        if (m_dead[i] || !m_lines[i].contains(QLatin1Char('='))) continue;
        const QString key = AsciiUpper(Name(i));
        if (!m_index.contains(key)) m_index.insert(key, i);
    }
}

int TFieldSheet::Find(const QString& name) const
{
    return m_index.value(AsciiUpper(name), -1);
}

QString TFieldSheet::ValueOf(const QString& name) const
{
    const int i = Find(name);
    return i < 0 ? QString() : Value(i);
}

void TFieldSheet::Set(const QString& name, const QString& value)
{
    const int i = Find(name);
    if (value.isEmpty()) {
        if (i >= 0) Remove(i);
        return;
    }
    const QString line = name + QLatin1Char('=') + value;
    if (i >= 0) {
        m_lines[i] = line;
        return;
    }
    m_lines.push_back(line);
    m_dead.push_back(0);
    m_index.insert(AsciiUpper(name), Count() - 1);
}

void TFieldSheet::Remove(int i)
{
    if (i < 0 || i >= Count() || m_dead[i]) return;
    m_dead[i] = 1;
    if (!m_lines[i].contains(QLatin1Char('='))) return;
    const QString key = AsciiUpper(Name(i));
    auto it = m_index.find(key);
    if (it == m_index.end() || it.value() != i) return;
    // A later line of the same name becomes the one found.
    for (int j = i + 1; j < Count(); ++j)
        if (!m_dead[j] && m_lines[j].contains(QLatin1Char('=')) && AsciiUpper(Name(j)) == key) {
            it.value() = j;
            return;
        }
    m_index.erase(it);
}

void TFieldSheet::Remove(const QString& name)
{
    Remove(Find(name));
}

void TFieldSheet::compact()
{
    size_t w = 0;
    for (size_t r = 0; r < m_lines.size(); ++r)
        if (!m_dead[r]) m_lines[w++] = std::move(m_lines[r]);
    m_lines.resize(w);
    m_dead.assign(w, 0);
}

void TFieldSheet::Sort()
{
    compact();
    std::vector<QString> keys;
    keys.reserve(m_lines.size());
    for (const QString& s : m_lines) keys.push_back(s.toUpper());
    std::vector<size_t> order(m_lines.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(), [&keys](size_t a, size_t b) {
        return platform::CompareWin1250(keys[a], keys[b]) < 0;
    });
    std::vector<QString> sorted;
    sorted.reserve(m_lines.size());
    for (size_t i : order) sorted.push_back(std::move(m_lines[i]));
    m_lines = std::move(sorted);
    reindex();
}

void TFieldSheet::Store(platform::TStringList& sheet) const
{
    sheet.Clear();
    for (int i = 0; i < Count(); ++i)
        if (!m_dead[i]) sheet.Add(m_lines[i]);
}

} // namespace returns
