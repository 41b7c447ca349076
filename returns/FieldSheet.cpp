#include "returns/FieldSheet.h"

#include "platform/Codecs.h"

#include <algorithm>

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

QString UpperLineName(const QString& line)
{
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    QString r(line.constData(), eq < 0 ? line.size() : eq);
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
        const QString key = UpperLineName(m_lines[i]);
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

bool TFieldSheet::compact()
{
    if (std::find(m_dead.begin(), m_dead.end(), 1) == m_dead.end()) return false;
    size_t w = 0;
    for (size_t r = 0; r < m_lines.size(); ++r)
        if (!m_dead[r]) m_lines[w++] = std::move(m_lines[r]);
    m_lines.resize(w);
    m_dead.assign(w, 0);
    return true;
}

namespace
{

// The sheet's Sort order (Windows-1250 order of the upper-cased lines)
// without upper-casing whole lines: field codes are ASCII, so the common
// prefix is compared in place and only the rest from the first other
// character goes through the full comparison.
int compareLines(const QString& a, const QString& b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        char16_t ca = a.at(i).unicode(), cb = b.at(i).unicode();
        if (ca >= 128 || cb >= 128) return platform::CompareWin1250(a.mid(i).toUpper(), b.mid(i).toUpper());
        if (ca >= 'a' && ca <= 'z') ca -= 32;
        if (cb >= 'a' && cb <= 'z') cb -= 32;
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

} // namespace

void TFieldSheet::Sort()
{
    bool moved = compact();
    const auto less = [](const QString& a, const QString& b) { return compareLines(a, b) < 0; };
    if (!std::is_sorted(m_lines.begin(), m_lines.end(), less)) {
        std::stable_sort(m_lines.begin(), m_lines.end(), less);
        moved = true;
    }
    // Positions only change when lines were dropped or moved.
    if (moved) reindex();
}

void TFieldSheet::Store(platform::TStringList& sheet) const
{
    sheet.Clear();
    for (int i = 0; i < Count(); ++i)
        if (!m_dead[i]) sheet.Add(m_lines[i]);
}

} // namespace returns
