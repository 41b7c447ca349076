#include "returns/FieldSheet.h"

#include "platform/Codecs.h"
#include "returns/SheetOrder.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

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

namespace
{

constexpr int Empty = -1;
constexpr int Freed = -2;

// The name of a line without copying it (the whole line when there is no "=").
QStringView nameView(const QString& line)
{
    const qsizetype p = line.indexOf(QLatin1Char('='));
    return p < 0 ? QStringView(line) : QStringView(line).left(p);
}

char16_t asciiUpper(char16_t c)
{
    return c >= 'a' && c <= 'z' ? c - 32 : c;
}

// Four characters upper-cased as asciiUpper does each: ASCII ones at once
// (a lane from 'a' to 'z' loses 0x20; no sum crosses into the next lane).
quint64 asciiUpper4(quint64 x)
{
    if ((x & 0xFF80FF80FF80FF80ull) == 0) {
        const quint64 lower = (x + 0x001F001F001F001Full) & ~(x + 0x0005000500050005ull) & 0x0080008000800080ull;
        return x - (lower >> 2);
    }
    quint64 r = 0;
    for (int k = 0; k < 4; ++k) r |= quint64(asciiUpper(char16_t(x >> (16 * k)))) << (16 * k);
    return r;
}

// Names that asciiUpper makes equal hash equally. Four characters a step.
size_t nameHash(QStringView name)
{
    const char16_t* p = name.utf16();
    const qsizetype n = name.size();
    quint64 h = 0x9E3779B97F4A7C15ull ^ quint64(n);
    qsizetype i = 0;
    for (; i + 4 <= n; i += 4) {
        quint64 x;
        std::memcpy(&x, p + i, sizeof x);
        h = (h ^ asciiUpper4(x)) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 32;
    }
    for (; i < n; ++i) h = (h ^ asciiUpper(p[i])) * 1099511628211ull;
    return h ^ (h >> 29);
}

// Equal as AsciiUpper makes them.
bool sameName(QStringView a, QStringView b)
{
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (asciiUpper(a[i].unicode()) != asciiUpper(b[i].unicode())) return false;
    return true;
}

// Is name the name of line (as sameName(nameView(line), name) answers)?
// Read in one pass, without looking for the "=" first.
bool lineHasName(const QString& line, QStringView name)
{
    const qsizetype n = name.size();
    if (line.size() < n) return false;
    const QChar* p = line.constData();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i].unicode(), d = name[i].unicode();
        // The same character needs no folding; a "=" ends the line's name.
        if (c == d ? c == u'=' : asciiUpper(c) != asciiUpper(d)) return false;
    }
    return line.size() == n || p[n] == QLatin1Char('=');
}

} // namespace

TFieldSheet::TFieldSheet(const platform::TStringList& sheet)
{
    m_lines.reserve(static_cast<size_t>(sheet.Count()));
    for (int i = 0; i < sheet.Count(); ++i) m_lines.push_back(sheet.Strings(i));
    m_dead.assign(m_lines.size(), 0);
}

TFieldSheet TFieldSheet::TakeFrom(platform::TStringList& sheet)
{
    if (sheet.Sorted()) return TFieldSheet(sheet);
    TFieldSheet work;
    work.m_lines.resize(static_cast<size_t>(sheet.Count()));
    sheet.SwapStrings(work.m_lines);
    work.m_dead.assign(work.m_lines.size(), 0);
    return work;
}

QString TFieldSheet::Value(int i) const
{
    const QString& s = m_lines[i];
    const qsizetype p = s.indexOf(QLatin1Char('='));
    return p < 0 ? QString() : s.mid(p + 1);
}

size_t TFieldSheet::slotOf(QStringView name, quint32& tag) const
{
    const size_t hash = nameHash(name);
    tag = static_cast<quint32>(hash >> 32);
    const size_t mask = m_index.size() - 1;
    size_t freed = m_index.size();
    for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        const TSlot& entry = m_index[slot];
        if (entry.at == Empty) return freed < m_index.size() ? freed : slot;
        if (entry.at == Freed) {
            if (freed == m_index.size()) freed = slot;
            continue;
        }
        // Another name's entry is mostly told apart by its hash alone.
        if (entry.tag == tag && lineHasName(m_lines[static_cast<size_t>(entry.at)], name)) return slot;
    }
}

void TFieldSheet::insert(QStringView name, int line, size_t slot, quint32 tag)
{
    if ((static_cast<size_t>(m_used) + 1) * 2 > m_index.size()) {
        // Every entry is the first live line of its name: place them anew.
        std::vector<TSlot> old;
        old.swap(m_index);
        m_index.assign(std::max<size_t>(64, old.size() * 2), TSlot{Empty, 0});
        m_used = 0;
        for (const TSlot& entry : old)
            if (entry.at >= 0) {
                // The slot first: it sets the tag the entry is stored with.
                quint32 t;
                const size_t to = slotOf(nameView(m_lines[static_cast<size_t>(entry.at)]), t);
                m_index[to] = TSlot{entry.at, t};
                ++m_used;
            }
        slot = slotOf(name, tag);
    }
    if (m_index[slot].at == Empty) ++m_used;
    m_index[slot] = TSlot{line, tag};
}

void TFieldSheet::reindex() const
{
    m_stale = false;
    size_t size = 64;
    while (size < m_lines.size() * 2 + 2) size *= 2;
    m_index.assign(size, TSlot{Empty, 0});
    m_used = 0;
    m_repeatedNames = false;
    m_laterTwin.assign(m_lines.size(), 0);
    for (int i = 0; i < Count(); ++i) {
        if (m_dead[i]) continue;
        const qsizetype eq = m_lines[i].indexOf(QLatin1Char('='));
        if (eq < 0) continue;
        quint32 tag;
        const size_t slot = slotOf(QStringView(m_lines[i]).left(eq), tag);
        TSlot& entry = m_index[slot];
        if (entry.at >= 0) { // the first line of a name wins
            m_repeatedNames = true;
            m_laterTwin[static_cast<size_t>(entry.at)] = 1;
            continue;
        }
        if (entry.at == Empty) ++m_used;
        entry = TSlot{i, tag};
    }
}

int TFieldSheet::Find(QStringView name) const
{
    index();
    quint32 tag;
    const int at = m_index[slotOf(name, tag)].at;
    return at >= 0 ? at : -1;
}

QString TFieldSheet::ValueOf(const QString& name) const
{
    const int i = Find(name);
    return i < 0 ? QString() : Value(i);
}

QStringView TFieldSheet::ValueViewOf(QStringView name) const
{
    const int i = Find(name);
    if (i < 0) return QStringView();
    const QString& s = m_lines[static_cast<size_t>(i)];
    const qsizetype p = s.indexOf(QLatin1Char('='));
    return p < 0 ? QStringView() : QStringView(s).mid(p + 1);
}

void TFieldSheet::Set(QStringView name, QStringView value)
{
    // One probe finds the line of name or the slot a new line takes.
    index();
    quint32 tag;
    const size_t slot = slotOf(name, tag);
    const int i = m_index[slot].at >= 0 ? m_index[slot].at : -1;
    if (value.isEmpty()) {
        if (i >= 0) Remove(i);
        return;
    }
    if (i >= 0) {
        // A line that already reads name=value stays as it is.
        const QString& old = m_lines[i];
        if (old.size() == name.size() + 1 + value.size() && old.at(name.size()) == QLatin1Char('=') &&
            QStringView(old).left(name.size()) == name && QStringView(old).mid(name.size() + 1) == value)
            return;
    }
    QString line(name.size() + 1 + value.size(), Qt::Uninitialized);
    QChar* out = line.data();
    out = std::copy(name.cbegin(), name.cend(), out);
    *out++ = QLatin1Char('=');
    std::copy(value.cbegin(), value.cend(), out);
    if (i >= 0) {
        m_lines[i] = std::move(line);
        // A new value may put the line out of order (among lines of its
        // name): the lines known to be in order then end before it.
        if (i < m_sortedUpTo && ((i > 0 && CompareSheetLines(m_lines[i - 1], m_lines[i]) > 0) ||
                                 (i + 1 < m_sortedUpTo && CompareSheetLines(m_lines[i], m_lines[i + 1]) > 0)))
            m_sortedUpTo = i;
        return;
    }
    m_lines.push_back(std::move(line));
    m_dead.push_back(0);
    m_laterTwin.push_back(0);
    insert(name, Count() - 1, slot, tag);
}

void TFieldSheet::Remove(int i)
{
    if (i < 0 || i >= Count() || m_dead[i]) return;
    m_dead[i] = 1;
    // An index made later leaves the line out anyway.
    if (m_stale) return;
    if (!m_lines[i].contains(QLatin1Char('='))) return;
    const QStringView name = nameView(m_lines[i]);
    quint32 tag;
    const size_t slot = slotOf(name, tag);
    if (m_index[slot].at != i) return;
    // A later line of the same name becomes the one found (and may have
    // later ones of its own).
    if (m_repeatedNames && m_laterTwin[static_cast<size_t>(i)])
        for (int j = i + 1; j < Count(); ++j)
            if (!m_dead[j] && m_lines[j].contains(QLatin1Char('=')) && sameName(nameView(m_lines[j]), name)) {
                m_index[slot].at = j;
                m_laterTwin[static_cast<size_t>(j)] = 1;
                return;
            }
    m_index[slot].at = Freed;
}

void TFieldSheet::Remove(const QString& name)
{
    Remove(Find(name));
}

// Without upper-casing whole lines: field codes are ASCII, so the common
// prefix is compared in place and only the rest from the first other
// character goes through the full comparison.
int CompareSheetLines(const QString& a, const QString& b)
{
    const qsizetype n = std::min(a.size(), b.size());
    // Lines next to each other share most of their field code: the same
    // ASCII characters are passed over before any case is folded.
    const QChar* pa = a.constData();
    const QChar* pb = b.constData();
    qsizetype i = 0;
    // Four characters at a time while they are the same and ASCII.
    for (; i + 4 <= n; i += 4) {
        quint64 x, y;
        std::memcpy(&x, pa + i, sizeof x);
        std::memcpy(&y, pb + i, sizeof y);
        if (x != y || (x & 0xFF80FF80FF80FF80ull) != 0) break;
    }
    while (i < n && pa[i] == pb[i] && pa[i].unicode() < 128) ++i;
    for (; i < n; ++i) {
        char16_t ca = a.at(i).unicode(), cb = b.at(i).unicode();
        if (ca >= 128 || cb >= 128) return platform::CompareWin1250(a.mid(i).toUpper(), b.mid(i).toUpper());
        if (ca >= 'a' && ca <= 'z') ca -= 32;
        if (cb >= 'a' && cb <= 'z') cb -= 32;
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

namespace
{

constexpr int KeyChars = 15;

// The key of a line's first characters (text; zeros past length), a
// character at a time: the reference for every line, and the key of lines
// with characters past ASCII or zeros.
TSheetSortKey packSortKey(const char16_t (&text)[KeyChars], qsizetype length)
{
    unsigned __int128 packed = 0;
    int exact = KeyChars;
    for (int k = 0; k < KeyChars; ++k) {
        char16_t c = text[k];
        if (k < length && (c == 0 || c >= 128)) {
            exact = k;
            c = 0;
        }
        if (k >= exact) c = 0;
        if (c >= 'a' && c <= 'z') c -= 32;
        packed = packed << 8 | c;
    }
    packed = packed << 8 | static_cast<unsigned>(exact);
    return TSheetSortKey{quint64(packed >> 64), quint64(packed)};
}

// Four characters (a word, the first lowest) that are all ASCII and none
// zero, upper-cased and packed into four bytes, the first highest; false for
// any other.
bool packPlain4(quint64 chars, quint32& bytes)
{
    if ((chars & 0xFF80FF80FF80FF80ull) != 0) return false;
    // Each lane from 1 to 127 reaches its top bit (no carry crosses lanes).
    if (((chars + 0x7FFF7FFF7FFF7FFFull) & 0x8000800080008000ull) != 0x8000800080008000ull) return false;
    chars = asciiUpper4(chars);
    quint64 pairs = (chars | (chars >> 8)) & 0x0000FFFF0000FFFFull;
    const auto four = static_cast<quint32>(pairs | (pairs >> 16));
    bytes = qFromBigEndian(four);
    return true;
}

bool packPlain1(char16_t c, unsigned __int128& packed)
{
    if (c == 0 || c >= 128) return false;
    packed = packed << 8 | asciiUpper(c);
    return true;
}

} // namespace

TSheetSortKey SheetSortKey(QStringView line)
{
    char16_t text[KeyChars] = {};
    const qsizetype n = std::min<qsizetype>(line.size(), KeyChars);
    for (qsizetype k = 0; k < n; ++k) text[k] = line.utf16()[k];
    return packSortKey(text, line.size());
}

TSheetSortKey SheetSortKey(QStringView name, QStringView value)
{
    // Read in place, a code's whole words of four characters at once; a line
    // with a character that is not plain ASCII is made and read one by one.
    const char16_t* p = name.utf16();
    const int n = static_cast<int>(std::min<qsizetype>(name.size(), KeyChars));
    unsigned __int128 packed = 0;
    int at = 0;
    bool plain = true;
    for (; plain && at + 4 <= n; at += 4) {
        quint64 chars;
        std::memcpy(&chars, p + at, sizeof chars);
        quint32 bytes;
        plain = packPlain4(chars, bytes);
        packed = packed << 32 | bytes;
    }
    for (; plain && at < n; ++at) plain = packPlain1(p[at], packed);
    if (plain && at < KeyChars) {
        packed = packed << 8 | '=';
        ++at;
    }
    for (qsizetype k = 0; plain && at < KeyChars && k < value.size(); ++k, ++at)
        plain = packPlain1(value.utf16()[k], packed);
    if (plain) {
        packed = packed << (8 * (KeyChars - at)) << 8 | KeyChars;
        return TSheetSortKey{quint64(packed >> 64), quint64(packed)};
    }
    char16_t text[KeyChars] = {};
    for (int k = 0; k < n; ++k) text[k] = p[k];
    if (n < KeyChars) {
        text[n] = u'=';
        const qsizetype m = std::min<qsizetype>(value.size(), KeyChars - 1 - n);
        for (qsizetype k = 0; k < m; ++k) text[n + 1 + k] = value.utf16()[k];
    }
    return packSortKey(text, name.size() + 1 + value.size());
}

namespace
{

// Sorts order[from, to) by the lines they point at, stably (see
// MergeSheetRuns). False when nothing moves.
bool mergeRuns(const std::vector<QString>& lines, std::vector<int>& order, int from, int to, int ascendingUpTo)
{
    return MergeSheetRuns(order, from, to, ascendingUpTo, [&lines](int a, int b) {
        return CompareSheetLines(lines[static_cast<size_t>(a)], lines[static_cast<size_t>(b)]);
    });
}

// The sorted order of lines (order[k]: the line that goes to place k); false,
// and order left as it is, when they already are in order. The first
// ascendingUpTo lines are known to be in order (a few lines appended to a
// sorted sheet are put into place as MergeSheetRuns does with a short tail).
bool sortOrder(const std::vector<QString>& lines, int ascendingUpTo, std::vector<int>& order)
{
    const int n = static_cast<int>(lines.size());
    if (n < 2) return false;
    order.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) order[static_cast<size_t>(i)] = i;
    return mergeRuns(lines, order, 0, n, std::clamp(ascendingUpTo, 1, n));
}

// The lines in the order given.
void applyOrder(std::vector<QString>& lines, const std::vector<int>& order)
{
    // Only the lines between the first and the last that move are touched.
    size_t first = 0, last = lines.size();
    while (first < last && order[first] == static_cast<int>(first)) ++first;
    while (last > first && order[last - 1] == static_cast<int>(last - 1)) --last;
    thread_local std::vector<QString> moved;
    moved.resize(last - first);
    for (size_t i = first; i < last; ++i) moved[i - first] = std::move(lines[static_cast<size_t>(order[i])]);
    for (size_t i = first; i < last; ++i) lines[i] = std::move(moved[i - first]);
}

} // namespace

bool SortSheetLines(std::vector<QString>& lines, int ascendingUpTo)
{
    thread_local std::vector<int> order;
    if (!sortOrder(lines, ascendingUpTo, order)) return false;
    applyOrder(lines, order);
    return true;
}

void TFieldSheet::Sort()
{
    // Removed lines are dropped; kept[k]: the earlier position of the line
    // now at k. The lines known to be in order stay in order without them.
    thread_local std::vector<int> kept, order;
    const int before = Count();
    int sorted = std::min(m_sortedUpTo, before);
    const bool dropped = std::find(m_dead.begin(), m_dead.end(), 1) != m_dead.end();
    kept.clear();
    if (dropped) {
        int w = 0, sortedLive = 0;
        for (int r = 0; r < before; ++r) {
            if (m_dead[static_cast<size_t>(r)]) continue;
            if (r < sorted) ++sortedLive;
            kept.push_back(r);
            if (w != r) m_lines[static_cast<size_t>(w)] = std::move(m_lines[static_cast<size_t>(r)]);
            ++w;
        }
        m_lines.resize(static_cast<size_t>(w));
        m_dead.assign(static_cast<size_t>(w), 0);
        sorted = sortedLive;
    }
    const bool moved = sortOrder(m_lines, sorted, order);
    if (moved) applyOrder(m_lines, order);
    m_sortedUpTo = Count();
    if (!dropped && !moved) return;
    // The index follows the lines to their new places; with a name on more
    // than one line the first one may now be another line, found anew.
    if (m_stale) return;
    if (m_repeatedNames) {
        m_stale = true;
        return;
    }
    thread_local std::vector<int> now; // by earlier position: the new one
    now.assign(static_cast<size_t>(before), -1);
    for (int k = 0; k < Count(); ++k) {
        const int compacted = moved ? order[static_cast<size_t>(k)] : k;
        now[static_cast<size_t>(dropped ? kept[static_cast<size_t>(compacted)] : compacted)] = k;
    }
    for (TSlot& entry : m_index)
        if (entry.at >= 0) entry.at = now[static_cast<size_t>(entry.at)];
    m_laterTwin.assign(m_lines.size(), 0);
}

void TFieldSheet::Store(platform::TStringList& sheet) const
{
    sheet.Clear();
    for (int i = 0; i < Count(); ++i)
        if (!m_dead[i]) sheet.Add(m_lines[i]);
}

void TFieldSheet::MoveTo(platform::TStringList& sheet)
{
    sheet.Clear();
    sheet.Reserve(Count());
    for (int i = 0; i < Count(); ++i)
        if (!m_dead[i]) sheet.Add(std::move(m_lines[static_cast<size_t>(i)]));
    m_lines.clear();
    m_dead.clear();
    m_sortedUpTo = 0;
    m_stale = true;
}

} // namespace returns
