#include "returns/convert/SheetTools.h"

#include "platform/Codecs.h"

#include <algorithm>

namespace returns
{

namespace
{

// The string list's order (upper-cased texts compared by their Windows-1250
// bytes) without building the upper-cased texts: field codes are ASCII, so
// nearly every comparison is decided on ASCII characters; the first other
// character hands the pair to the full comparison.
int compareLines(const QString& a, const QString& b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t ca = a[i].unicode(), cb = b[i].unicode();
        if (ca >= 0x80 || cb >= 0x80) return platform::CompareWin1250(a.toUpper(), b.toUpper());
        if (ca == cb) continue;
        const char16_t ua = (ca >= 'a' && ca <= 'z') ? ca - 32 : ca;
        const char16_t ub = (cb >= 'a' && cb <= 'z') ? cb - 32 : cb;
        if (ua != ub) return ua < ub ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

} // namespace

QString SheetLineName(const QString& line)
{
    const qsizetype p = line.indexOf(QLatin1Char('='));
    return p < 0 ? QString() : line.left(p);
}

QString SheetLineValue(const QString& line)
{
    const qsizetype p = line.indexOf(QLatin1Char('='));
    return p < 0 ? QString() : line.mid(p + 1);
}

void SortSheet(platform::TStringList& sheet)
{
    const int n = sheet.Count();
    if (n < 2) return;
    std::vector<QString> lines(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) lines[static_cast<size_t>(i)] = sheet.Strings(i);
    auto less = [](const QString& a, const QString& b) { return compareLines(a, b) < 0; };
    if (std::is_sorted(lines.begin(), lines.end(), less)) return;
    std::stable_sort(lines.begin(), lines.end(), less);
    for (int i = 0; i < n; ++i) sheet.SetStrings(i, lines[static_cast<size_t>(i)]);
}

TSheetIndex::TSheetIndex(platform::TStringList& sheet, const QString& sheets) : m_sheet(sheet), m_sheets(sheets)
{
    build();
}

bool TSheetIndex::indexed(const QString& name) const
{
    return m_sheets.isEmpty() || (name.size() > 1 && m_sheets.contains(name[1].toUpper()));
}

void TSheetIndex::build()
{
    m_removed.assign(static_cast<size_t>(m_sheet.Count()), false);
    m_byName.clear();
    // The first line of a name is the one the string list's lookups find.
    for (int i = m_sheet.Count() - 1; i >= 0; --i) {
        const QString line = m_sheet.Strings(i);
        if (!m_sheets.isEmpty() && (line.size() < 2 || !m_sheets.contains(line[1].toUpper()))) continue;
        const QString name = SheetLineName(line);
        if (!name.isEmpty()) m_byName.insert(name.toUpper(), i);
    }
}

int TSheetIndex::find(const QString& name) const
{
    if (!indexed(name)) {
        const int i = m_sheet.IndexOfName(name);
        return i >= 0 && !m_removed[static_cast<size_t>(i)] ? i : -1;
    }
    const auto it = m_byName.constFind(name.toUpper());
    if (it == m_byName.constEnd() || m_removed[static_cast<size_t>(it.value())]) return -1;
    return it.value();
}

QString TSheetIndex::Value(const QString& name) const
{
    const int i = find(name);
    if (i < 0) return QString();
    const QString line = m_sheet.Strings(i);
    return line.mid(line.indexOf(QLatin1Char('=')) + 1);
}

void TSheetIndex::SetValue(const QString& name, const QString& value)
{
    const int i = find(name);
    if (value.isEmpty()) {
        if (i >= 0) {
            m_removed[static_cast<size_t>(i)] = true;
            m_anyRemoved = true;
        }
        return;
    }
    const QString line = name + QLatin1Char('=') + value;
    if (i >= 0) {
        m_sheet.SetStrings(i, line);
        return;
    }
    const int added = m_sheet.Add(line);
    if (indexed(name)) m_byName.insert(name.toUpper(), added);
    m_removed.push_back(false);
}

void TSheetIndex::Commit()
{
    if (!m_anyRemoved) return;
    for (int i = m_sheet.Count() - 1; i >= 0; --i)
        if (m_removed[static_cast<size_t>(i)]) m_sheet.Delete(i);
    // Positions have moved: index anew.
    build();
    m_anyRemoved = false;
}

} // namespace returns
