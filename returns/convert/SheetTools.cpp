#include "returns/convert/SheetTools.h"

#include "returns/FieldSheet.h"

#include <QVarLengthArray>

#include <algorithm>

namespace returns
{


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

QStringView SheetLineValueView(const QString& line)
{
    const qsizetype p = line.indexOf(QLatin1Char('='));
    return p < 0 ? QStringView() : QStringView(line).mid(p + 1);
}

void UpperSheetLineName(const QString& line, QString& name)
{
    const QStringView view = SheetLineNameView(line);
    name.resize(view.size());
    QChar* out = name.data();
    for (qsizetype i = 0; i < view.size(); ++i) out[i] = QChar(UpperOf(view[i]));
}

void SortSheet(platform::TStringList& sheet)
{
    SortSheet(sheet, 1);
}

void SortSheet(platform::TStringList& sheet, int sortedUpTo)
{
    const int n = sheet.Count();
    if (n < 2) return;
    // A sheet sorted already (the usual case) is only read.
    int i = std::clamp(sortedUpTo, 1, n);
    for (const QString* before = &sheet.StringRef(i - 1); i < n; ++i) {
        const QString& line = sheet.StringRef(i);
        if (CompareSheetLines(*before, line) > 0) break;
        before = &line;
    }
    if (i == n) return;
    // A few lines appended to a sorted sheet: each goes behind the last line
    // not above it, equal lines keeping their order, without the lines
    // around them being copied.
    constexpr int FewLines = 16;
    if (n - i <= FewLines && !sheet.Sorted()) {
        for (int k = i; k < n; ++k) {
            const QString& line = sheet.StringRef(k);
            int low = 0, high = k;
            while (low < high) {
                const int mid = (low + high) / 2;
                if (CompareSheetLines(line, sheet.StringRef(mid)) < 0)
                    high = mid;
                else
                    low = mid + 1;
            }
            sheet.Move(k, low);
        }
        return;
    }
    // Lines added in their own order to a sorted sheet make two runs, which
    // one merge puts together.
    int tail = i + 1;
    while (tail < n && CompareSheetLines(sheet.StringRef(tail - 1), sheet.StringRef(tail)) <= 0) ++tail;
    // The lines are taken out of the sheet for the sort and put back in
    // their new order, without being copied; the vector keeps its room from
    // one person to the next.
    thread_local std::vector<QString> lines;
    lines.resize(static_cast<size_t>(n));
    sheet.SwapStrings(lines);
    struct TPutBack
    {
        platform::TStringList& sheet;
        ~TPutBack()
        {
            sheet.SwapStrings(lines);
            lines.clear();
        }
    } putBack{sheet};
    if (tail == n)
        // Stable: of equal lines, those of the sheet before the added ones.
        std::inplace_merge(lines.begin(), lines.begin() + i, lines.end(),
                           [](const QString& a, const QString& b) { return CompareSheetLines(a, b) < 0; });
    else
        SortSheetLines(lines, i);
}

namespace
{

size_t upperHash(QStringView name)
{
    size_t h = 1469598103934665603ull;
    for (const QChar c : name) h = (h ^ UpperOf(c)) * 1099511628211ull;
    return h ^ (h >> 29);
}

bool sameUpper(QStringView a, QStringView b)
{
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && UpperOf(a[i]) != UpperOf(b[i])) return false;
    return true;
}

} // namespace

TSheetIndex::TSheetIndex(platform::TStringList& sheet, const QString& sheets) : m_sheet(sheet), m_sheets(sheets)
{
    for (const QChar c : m_sheets)
        if (c.unicode() < 0x80) m_sheetBits[c.unicode() >> 6] |= quint64(1) << (c.unicode() & 63);
    build();
}

bool TSheetIndex::indexed(QStringView name) const
{
    if (m_sheets.isEmpty()) return true;
    if (name.size() < 2) return false;
    const char16_t c = UpperOf(name[1]);
    // ASCII letters through the bits, others through the text.
    if (c < 0x80) return (m_sheetBits[c >> 6] >> (c & 63)) & 1;
    return m_sheets.contains(QChar(c));
}

size_t TSheetIndex::slotOf(QStringView name) const
{
    const size_t mask = m_table.size() - 1;
    for (size_t slot = upperHash(name) & mask;; slot = (slot + 1) & mask) {
        const int at = m_table[slot];
        if (at < 0 || sameUpper(SheetLineNameView(m_sheet.StringRef(at)), name)) return slot;
    }
}

void TSheetIndex::place(int line)
{
    if ((static_cast<size_t>(m_placed) + 1) * 2 > m_table.size()) {
        // Grow and place the lines anew (positions stay what they are).
        std::vector<int> old;
        old.swap(m_table);
        m_table.assign(std::max<size_t>(64, old.size() * 2), -1);
        for (const int at : old)
            if (at >= 0) m_table[slotOf(SheetLineNameView(m_sheet.StringRef(at)))] = at;
    }
    const QString& text = m_sheet.StringRef(line);
    const size_t slot = slotOf(SheetLineNameView(text));
    if (m_table[slot] < 0) ++m_placed;
    m_table[slot] = line;
}

void TSheetIndex::build()
{
    const int n = m_sheet.Count();
    m_removed.assign(static_cast<size_t>(n), false);
    size_t size = 64;
    while (size < static_cast<size_t>(n) * 2 + 2) size *= 2;
    m_table.assign(size, -1);
    m_placed = 0;
    // The first line of a name is the one the string list's lookups find.
    for (int i = 0; i < n; ++i) {
        const QString& line = m_sheet.StringRef(i);
        if (!indexed(line)) continue;
        const QStringView name = SheetLineNameView(line);
        if (name.isEmpty()) continue;
        const size_t slot = slotOf(name);
        if (m_table[slot] >= 0) continue;
        m_table[slot] = i;
        ++m_placed;
    }
}

int TSheetIndex::find(const QString& name) const
{
    if (!indexed(name)) {
        const int i = m_sheet.IndexOfName(name);
        return i >= 0 && !m_removed[static_cast<size_t>(i)] ? i : -1;
    }
    const int at = m_table[slotOf(name)];
    if (at < 0 || m_removed[static_cast<size_t>(at)]) return -1;
    return at;
}

QString TSheetIndex::Value(const QString& name) const
{
    return ValueView(name).toString();
}

QStringView TSheetIndex::ValueView(const QString& name) const
{
    const int i = find(name);
    if (i < 0) return QStringView();
    const QString& line = m_sheet.StringRef(i);
    return QStringView(line).mid(line.indexOf(QLatin1Char('=')) + 1);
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
        m_firstChanged = std::min(m_firstChanged, i);
        return;
    }
    const int added = m_sheet.Add(line);
    m_firstChanged = std::min(m_firstChanged, added);
    m_removed.push_back(false);
    // A removed line of the name gives way to the new one.
    if (indexed(name)) place(added);
}

void TSheetIndex::Commit()
{
    if (!m_anyRemoved) return;
    // The first changed line moves down by the removed lines before it.
    if (m_firstChanged != std::numeric_limits<int>::max()) {
        const auto end = m_removed.begin() + std::min<size_t>(size_t(m_firstChanged), m_removed.size());
        m_firstChanged -= static_cast<int>(std::count(m_removed.begin(), end, true));
    }
    m_sheet.DeleteMarked(m_removed);
    // Positions have moved: index anew.
    build();
    m_anyRemoved = false;
}

void FirstValuesOf(const platform::TStringList& sheet, std::initializer_list<const char*> names, QString* values)
{
    // The names measured once; one that holds "=" is no line's name.
    struct TWanted
    {
        QLatin1String name;
        bool found;
    };
    QVarLengthArray<TWanted, 8> wanted;
    size_t left = 0;
    for (const char* name : names) {
        const QLatin1String n(name);
        const bool never = n.contains(QLatin1Char('='));
        wanted.append({n, never});
        if (!never) ++left;
    }
    for (int i = 0; i < sheet.Count() && left > 0; ++i) {
        const QString& line = sheet.StringRef(i);
        for (qsizetype k = 0; k < wanted.size(); ++k) {
            TWanted& w = wanted[k];
            if (w.found) continue;
            const qsizetype n = w.name.size();
            // A name of n characters has its "=" at n: most lines are passed
            // over without their name being looked for.
            const bool same = n == 0 ? SheetLineNameView(line).isEmpty()
                                     : line.size() > n && line[n] == QLatin1Char('=') &&
                                           QStringView(line).left(n).compare(w.name, Qt::CaseInsensitive) == 0;
            if (!same) continue;
            w.found = true;
            --left;
            values[k] = SheetLineValue(line);
        }
    }
}

bool MayBePageHeaderOrCount(QStringView name)
{
    const qsizetype n = name.size();
    if (n == 11) {
        bool count = true;
        for (qsizetype i = 0; i < 8 && count; ++i)
            count = UpperOf(name[i]) == char16_t(u"0A0001D0"[i]);
        if (count) return true;
    }
    return n >= 5 && UpperOf(name[n - 5]) == u'B' && name[n - 4] == QLatin1Char('0') &&
           name[n - 3] == QLatin1Char('0') && name[n - 2] >= QLatin1Char('1') && name[n - 2] <= QLatin1Char('7') &&
           UpperOf(name[n - 1]) == u'A';
}

void TSheetNameWrites::SetValue(const QString& name, const QString& value)
{
    int found = -1;
    const qsizetype n = name.size();
    for (const TCandidate& c : m_lines) {
        if (c.nameSize != n) continue;
        const QStringView candidate = QStringView(m_sheet.StringRef(c.line)).left(n);
        // The last characters but one of the page headers' names are digits:
        // most candidates differ there.
        if (n >= 2 && candidate[n - 2] != name[n - 2] &&
            UpperOf(candidate[n - 2]) != UpperOf(name[n - 2]))
            continue;
        if (sameUpper(candidate, name)) {
            found = c.line;
            break;
        }
    }
    if (value.isEmpty()) {
        if (found >= 0) m_removed.push_back(found);
        return;
    }
    if (found >= 0) {
        m_sheet.SetStrings(found, name + QLatin1Char('=') + value);
        m_firstChanged = std::min(m_firstChanged, found);
    } else {
        m_added.Add(name, value);
    }
}

void TSheetNameWrites::Commit()
{
    if (!m_removed.empty()) {
        std::vector<bool> gone(static_cast<size_t>(m_sheet.Count()), false);
        for (const int at : m_removed)
            gone[static_cast<size_t>(at)] = true;
        if (m_firstChanged != std::numeric_limits<int>::max())
            m_firstChanged -= static_cast<int>(std::count(gone.begin(), gone.begin() + m_firstChanged, true));
        m_sheet.DeleteMarked(gone);
        m_removed.clear();
    }
    m_lines.clear();
    if (!m_added.IsEmpty()) {
        m_firstChanged = std::min(m_firstChanged, m_sheet.Count());
        m_added.TakeInto(m_sheet);
    }
}

} // namespace returns
