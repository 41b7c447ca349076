#include "returns/convert/FieldList.h"

#include "returns/FieldSheet.h"
#include "returns/SheetOrder.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace returns
{

namespace
{

// The hash of a field code: codes are short and their characters mostly
// ASCII, so four characters at a time are mixed by a multiplication (Qt's
// string hash is a keyed hash, made for untrusted keys, many times dearer).
// The characters are read one by one: a code is mostly written a character
// at a time into a buffer of the caller's just before, and a read of four at
// once would wait for those writes to land.
size_t codeHash(QStringView code)
{
    const char16_t* p = code.utf16();
    qsizetype n = code.size();
    quint64 h = 0x9E3779B97F4A7C15ull ^ quint64(n);
    for (; n >= 4; n -= 4, p += 4) {
        const quint64 w = p[0] * 0x9FB21C651E98DF25ull + p[1] * 0xD6E8FEB86659FD93ull +
                          p[2] * 0xA0761D6478BD642Full + p[3] * 0xE7037ED1A0B428DBull;
        h = (h ^ w) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 29;
    }
    for (; n > 0; --n, ++p) {
        h = (h ^ *p) * 0xC4CEB9FE1A85EC53ull;
        h ^= h >> 29;
    }
    return size_t(h ^ (h >> 32));
}

// Text of the list's own into a line being written (see
// TSheetLinesBuilder::AddLines), eight characters a step, without a loop for
// the rest: up to seven characters past it are written, which the rest of the
// line or the builder's slack takes. Up to seven characters past the text are
// read: both buffers of the list keep TextSlack characters past their
// texts.
char16_t* copyGroupsOfEight(char16_t* out, const char16_t* in, qsizetype size)
{
    for (qsizetype k = 0; k < size; k += 8) {
        char group[16];
        std::memcpy(group, in + k, sizeof group);
        std::memcpy(out + k, group, sizeof group);
    }
    return out + size;
}

// The same for a code: most are of nine to sixteen characters, two groups
// without the loop's steps.
inline char16_t* copyCode(char16_t* out, const char16_t* in, qsizetype size)
{
    if (static_cast<size_t>(size - 9) > 7) return copyGroupsOfEight(out, in, size);
    char groups[32];
    std::memcpy(groups, in, sizeof groups);
    std::memcpy(out, groups, sizeof groups);
    return out + size;
}

// Loads of 2, 4, 8 bytes at any alignment.
inline quint32 load4(const char16_t* p)
{
    quint32 w;
    std::memcpy(&w, p, sizeof w);
    return w;
}
inline quint64 load8(const char16_t* p)
{
    quint64 w;
    std::memcpy(&w, p, sizeof w);
    return w;
}
inline void store4(char16_t* p, quint32 w)
{
    std::memcpy(p, &w, sizeof w);
}
inline void store8(char16_t* p, quint64 w)
{
    std::memcpy(p, &w, sizeof w);
}

// The same characters (inline: a call per probe would cost more than the
// dozen characters). Texts of up to sixteen characters are compared by two
// to four loads a text that overlap rather than by a loop, none reaching
// past either text.
inline bool sameChars(const char16_t* a, const char16_t* b, qsizetype size)
{
    if (size >= 8) [[likely]] {
        if (size <= 16) {
            const qsizetype tail = size - 8;
            const quint64 d = (load8(a) ^ load8(b)) | (load8(a + 4) ^ load8(b + 4)) |
                              (load8(a + tail) ^ load8(b + tail)) | (load8(a + tail + 4) ^ load8(b + tail + 4));
            return d == 0;
        }
        qsizetype k = 0;
        for (; k + 4 <= size; k += 4)
            if (load8(a + k) != load8(b + k)) return false;
        return load8(a + size - 4) == load8(b + size - 4);
    }
    if (size >= 4) return ((load8(a) ^ load8(b)) | (load8(a + size - 4) ^ load8(b + size - 4))) == 0;
    if (size >= 2) return ((load4(a) ^ load4(b)) | (load4(a + size - 2) ^ load4(b + size - 2))) == 0;
    return size == 0 || a[0] == b[0];
}

// A value into its place: exactly its characters, by two or four loads and
// as many stores that overlap for up to sixteen of them (a value is mostly
// an amount, a date or a short text), eight characters a step past that.
inline void copyValue(char16_t* out, const char16_t* in, qsizetype size)
{
    if (size >= 4) {
        if (size <= 8) [[likely]] {
            const quint64 head = load8(in), tail = load8(in + size - 4);
            store8(out, head);
            store8(out + size - 4, tail);
            return;
        }
        if (size <= 16) {
            const qsizetype tail = size - 8;
            const quint64 a = load8(in), b = load8(in + 4), c = load8(in + tail), d = load8(in + tail + 4);
            store8(out, a);
            store8(out + 4, b);
            store8(out + tail, c);
            store8(out + tail + 4, d);
            return;
        }
        // Eight characters a step, the last eight overlapping the step
        // before, all within both texts. The step is hidden from the
        // optimizer, which would otherwise make the loop a call of memmove:
        // dearer for the few dozen characters of a long value.
        qsizetype k = 0;
        do {
            const quint64 a = load8(in + k), b = load8(in + k + 4);
            store8(out + k, a);
            store8(out + k + 4, b);
            k += 8;
            asm("" : "+r"(k));
        } while (k + 8 < size);
        const quint64 a = load8(in + size - 8), b = load8(in + size - 4);
        store8(out + size - 8, a);
        store8(out + size - 4, b);
        return;
    }
    if (size >= 2) {
        const quint32 head = load4(in), tail = load4(in + size - 2);
        store4(out, head);
        store4(out + size - 2, tail);
        return;
    }
    if (size == 1) out[0] = in[0];
}

// The key of a line of code "=" any value, as far as the code tells it: the
// packed characters past the code's "=" are left out of the exact ones, so
// that two lines whose codes and "=" agree are told apart by the full
// comparison, as CompareSheetSortKeys leaves it.
TSheetSortKey codeKey(QStringView code)
{
    TSheetSortKey key = SheetSortKey(code, QStringView());
    const int exact = std::min<qsizetype>(key.Exact(), code.size() + 1);
    key.low = (key.low & ~quint64(0xFF)) | static_cast<quint64>(exact);
    return key;
}

} // namespace

quint64* TFieldList::markTable(const void* tag)
{
    auto table = std::find_if(m_marks.begin(), m_marks.end(), [tag](const auto& t) { return t.first == tag; });
    if (table == m_marks.end()) {
        m_marks.emplace_back(tag, std::vector<quint64>());
        table = m_marks.end() - 1;
    }
    if (table->second.size() < m_codes.size()) table->second.resize(m_codes.size(), NoMark);
    return table->second.data();
}

void TFieldList::Clear()
{
    for (const TLine& line : m_lines) m_lineOf[static_cast<size_t>(line.codeId)] = -1;
    m_lines.clear();
    m_textUsed = 0;
    m_live = 0;
    // The person's lookups become the trail: the recorded ones, or the part
    // of the old trail it followed to the end. A clearing with no lookup
    // since the last leaves the trail alone.
    if (m_offTrail) {
        m_trail.swap(m_trailNext);
        m_trailNext.clear();
        m_offTrail = false;
        ++m_trailStamp;
        for (size_t k = m_trail.size(); k-- > 0;)
            m_trailPlaces[static_cast<size_t>(m_trail[k])] = TTrailPlace{m_trailStamp, static_cast<quint32>(k + 1)};
    } else if (m_trailAt > 0) {
        m_trail.resize(m_trailAt);
    }
    m_trailAt = 0;
    m_trailMisses = 0;
}

// Inline: every lookup and write probes once.
[[gnu::always_inline]] inline size_t TFieldList::slotOf(QStringView code, size_t hash) const
{
    const size_t mask = m_table.size() - 1;
    const auto tag = static_cast<quint32>(hash >> 32);
    const char16_t* text = m_codeText.data();
    for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        const TSlot entry = m_table[slot];
        if (entry.at < 0) return slot;
        if (entry.tag != tag) continue;
        const TCode& known = m_codes[static_cast<size_t>(entry.at)];
        // Compared in place: codes are a dozen characters.
        if (known.size == code.size() && sameChars(code.utf16(), text + known.text, code.size())) return slot;
    }
}

void TFieldList::grow()
{
    const size_t size = std::max<size_t>(64, m_table.size() * 2);
    m_table.assign(size, TSlot{-1, 0});
    for (size_t i = 0; i < m_codes.size(); ++i) {
        const QStringView code = codeText(m_codes[i]);
        const size_t hash = codeHash(code);
        m_table[slotOf(code, hash)] = TSlot{static_cast<int>(i), static_cast<quint32>(hash >> 32)};
    }
}

// Inline: every lookup asks the trail first.
[[gnu::always_inline]] inline int TFieldList::expectedId(QStringView code) const
{
    if (m_trailAt >= m_trail.size()) return -1;
    const int id = m_trail[m_trailAt];
    const TCode& known = m_codes[static_cast<size_t>(id)];
    if (known.size != code.size() || !sameChars(code.utf16(), m_codeText.data() + known.text, code.size()))
        return -1;
    return id;
}

[[gnu::always_inline]] inline int TFieldList::trailId(QStringView code) const
{
    const int id = expectedId(code);
    if (id < 0) return -1;
    ++m_trailAt;
    if (m_offTrail) m_trailNext.push_back(id);
    return id;
}

void TFieldList::leftTrail(int id) const
{
    // A code never seen is no place of the trail: the trail stays where it
    // was, for the code after it.
    if (id < 0 || m_trailAt == GaveUpTrail) return;
    if (!m_offTrail) {
        m_trailNext.assign(m_trail.begin(), m_trail.begin() + static_cast<std::ptrdiff_t>(m_trailAt));
        m_offTrail = true;
    }
    // A list that is not cleared records up to a bound: the trail is then
    // given up (what it recorded stays a start of its lookups).
    if (m_trailNext.size() >= MaxTrail) {
        m_trailAt = GaveUpTrail;
        return;
    }
    m_trailNext.push_back(id);
    // A person that looks its codes up in an order of its own would pay for
    // the trail at nearly every lookup: once it has missed more of the codes
    // the trail expected than it has found, the rest of the person neither
    // follows it nor is recorded (the next person follows the start that
    // was, past it only records; lookups past the trail's end count as no
    // miss).
    if (m_trailAt < m_trail.size() && ++m_trailMisses > 32 && m_trailMisses * 2 > m_trailNext.size()) {
        m_trailAt = GaveUpTrail;
        return;
    }
    // The code a little ahead (a field or two the last person had and this
    // one has not), else after its first place; a code the trail does not
    // hold (a field the last person had not) leaves it where it was.
    constexpr size_t ahead = 4;
    const size_t end = std::min(m_trail.size(), m_trailAt + ahead);
    for (size_t k = m_trailAt; k < end; ++k)
        if (m_trail[k] == id) {
            m_trailAt = k + 1;
            return;
        }
    const TTrailPlace place = m_trailPlaces[static_cast<size_t>(id)];
    if (place.stamp == m_trailStamp && place.after <= m_trail.size()) m_trailAt = place.after;
}

int TFieldList::hashedCodeId(QStringView code)
{
    if ((m_codes.size() + 1) * 2 > m_table.size()) [[unlikely]]
        grow();
    const size_t hash = codeHash(code);
    const size_t slot = slotOf(code, hash);
    if (m_table[slot].at >= 0) {
        if (m_trailAt != GaveUpTrail) leftTrail(m_table[slot].at);
        return m_table[slot].at;
    }
    // The slack past the last code (see copyGroupsOfEight) goes past the new one.
    if (!m_codeText.empty()) m_codeText.resize(m_codeText.size() - TextSlack);
    const auto text = static_cast<qsizetype>(m_codeText.size());
    m_codeText.insert(m_codeText.end(), code.utf16(), code.utf16() + code.size());
    m_codeText.resize(m_codeText.size() + TextSlack, 0);
    const int id = static_cast<int>(m_codes.size());
    m_codes.push_back(TCode{text, static_cast<int>(code.size()), -1, codeKey(code)});
    m_lineOf.push_back(-1);
    m_trailPlaces.push_back(TTrailPlace{0, 0});
    m_table[slot] = TSlot{id, static_cast<quint32>(hash >> 32)};
    if (m_trailAt != GaveUpTrail) leftTrail(id);
    return id;
}

void TFieldList::growText(size_t size)
{
    // The lines keep their values' places in 32 bits.
    constexpr size_t most = std::numeric_limits<quint32>::max();
    const size_t needed = m_textUsed + size + 1024;
    if (needed > most) qBadAlloc();
    const size_t capacity = std::max(std::min(2 * m_text.size(), most), needed);
    std::vector<char16_t> room(capacity);
    std::copy_n(m_text.data(), m_textUsed, room.data());
    m_text.swap(room);
}

qsizetype TFieldList::append(QStringView text)
{
    // The buffer keeps its room from person to person; it is sized to its
    // room, so that appending writes only the characters.
    const size_t at = m_textUsed;
    const size_t size = static_cast<size_t>(text.size());
    if (at + size + TextSlack > m_text.size()) growText(size);
    copyValue(m_text.data() + at, text.utf16(), text.size());
    m_textUsed = at + size;
    return static_cast<qsizetype>(at);
}

QStringView TFieldList::ValueView(QStringView code) const
{
    if (m_table.empty()) return QStringView();
    int id = trailId(code);
    if (id < 0) {
        id = m_table[slotOf(code, codeHash(code))].at;
        if (id < 0) return QStringView();
        if (m_trailAt != GaveUpTrail) leftTrail(id);
    }
    const int at = m_lineOf[static_cast<size_t>(id)];
    if (at < 0) return QStringView();
    const TLine& line = m_lines[static_cast<size_t>(at)];
    return line.live() ? valueOf(line) : QStringView();
}

// Inline: SetValues once the code's id is known.
[[gnu::always_inline]] inline void TFieldList::setById(int id, QStringView value)
{
    const int at = m_lineOf[static_cast<size_t>(id)];
    const qsizetype size = value.size();
    if (at >= 0) {
        // A value that fits the line's room replaces it in place; an empty
        // one or a longer one goes the slow way.
        TLine& line = m_lines[static_cast<size_t>(at)];
        if (line.live()) {
            if (size > 0 && size <= line.valueRoom) [[likely]] {
                copyValue(m_text.data() + line.value, value.utf16(), size);
                line.valueSize = static_cast<int>(size);
                return;
            }
            return changeLine(line, value);
        }
        // A removed line stays dead: the code's next value is a new line, last.
    }
    if (size == 0) return;
    const size_t valueAt = m_textUsed;
    const size_t count = m_lines.size();
    if (valueAt + static_cast<size_t>(size) + TextSlack > m_text.size() || count == m_lines.capacity()) [[unlikely]]
        return addLine(id, value);
    copyValue(m_text.data() + valueAt, value.utf16(), size);
    m_textUsed = valueAt + static_cast<size_t>(size);
    m_lineOf[static_cast<size_t>(id)] = static_cast<int>(count);
    // The room was made sure of above: the append cannot reallocate.
    if (m_lines.size() == m_lines.capacity()) __builtin_unreachable();
    m_lines.push_back(TLine{id, static_cast<quint32>(valueAt), static_cast<int>(size), static_cast<int>(size)});
    ++m_live;
}

void TFieldList::SetValues(QStringView code, QStringView value)
{
    // Every slow way is a call of its own that ends this one, so that the
    // hot path (the code the trail expects, a value that fits) saves little.
    // A value of this list's own text would move under the copy or overlap
    // it: copied first (a code of it only matters where a new code is
    // added, off the trail).
    if (ownsValue(value)) [[unlikely]]
        return setCopies(code, value);
    // A person off the trail records its lookups: that way too.
    const int id = m_offTrail ? -1 : expectedId(code);
    if (id < 0) [[unlikely]]
        return setOffTrail(code, value);
    ++m_trailAt;
    setById(id, value);
}

void TFieldList::setOffTrail(QStringView code, QStringView value)
{
    if (owns(code) || owns(value)) return setCopies(code, value);
    const int id = trailId(code);
    setById(id >= 0 ? id : hashedCodeId(code), value);
}

void TFieldList::setCopies(QStringView code, QStringView value)
{
    SetValues(code.toString(), value.toString());
}

void TFieldList::changeLine(TLine& line, QStringView value)
{
    const int size = static_cast<int>(value.size());
    if (size == 0) {
        line.remove();
        --m_live;
        return;
    }
    line.value = static_cast<quint32>(append(value));
    line.valueRoom = line.valueSize = size;
}

void TFieldList::addLine(int id, QStringView value)
{
    const int size = static_cast<int>(value.size());
    const auto valueAt = static_cast<quint32>(append(value));
    m_lineOf[static_cast<size_t>(id)] = static_cast<int>(m_lines.size());
    m_lines.push_back(TLine{id, valueAt, size, size});
    ++m_live;
}

void TFieldList::AssignTo(platform::TStringList& list) const
{
    list.Clear();
    for (const TLine& line : m_lines)
        if (line.live() && !codeOf(line).isEmpty()) m_builder.Add(codeOf(line), valueOf(line));
    m_builder.TakeInto(list);
}

int TFieldList::compareLines(int a, int b) const
{
    // Lines the keys do not tell apart (rare: a code of more than 15
    // characters, or past ASCII near its start) are made whole and compared.
    for (int k = 0; k < 2; ++k) {
        const TLine& line = m_lines[static_cast<size_t>(k == 0 ? a : b)];
        QString& text = m_compared[k];
        const QStringView code = codeOf(line);
        text.resize(code.size() + 1 + line.valueSize);
        char16_t* out = reinterpret_cast<char16_t*>(text.data());
        copyValue(out, code.utf16(), code.size());
        out += code.size();
        *out++ = u'=';
        copyValue(out, m_text.data() + line.value, line.valueSize);
    }
    return CompareSheetLines(m_compared[0], m_compared[1]);
}

void TFieldList::rankCodes() const
{
    // A code of ASCII characters other than "=" compares with any other such
    // code, whatever their values, as its line's start "code=" does (their
    // first difference lies within both, as neither can be the start of the
    // other's), unless the two are equal but for case: then their values
    // decide, and the two share a rank. Other codes get none.
    std::vector<int> ids;
    std::vector<QString> texts(m_codes.size());
    for (size_t i = 0; i < m_codes.size(); ++i) {
        const TCode& code = m_codes[i];
        code.rank = -1;
        const QStringView text = codeText(code);
        if (text.isEmpty() || std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 128 || c == u'='; }))
            continue;
        texts[i] = text.toString() + QLatin1Char('=');
        ids.push_back(static_cast<int>(i));
    }
    const auto compare = [&texts](int a, int b) {
        return CompareSheetLines(texts[static_cast<size_t>(a)], texts[static_cast<size_t>(b)]);
    };
    std::sort(ids.begin(), ids.end(), [&compare](int a, int b) { return compare(a, b) < 0; });
    int rank = 0;
    for (size_t k = 0; k < ids.size(); ++k) {
        if (k > 0 && compare(ids[k - 1], ids[k]) != 0) ++rank;
        m_codes[static_cast<size_t>(ids[k])].rank = rank;
    }
    m_rankedCodes = m_codes.size();
    m_handOversSinceRank = 0;
    m_lastCodes.clear();
    m_lastOrder.clear();
}

// Inline: once per line of every hand-over.
[[gnu::always_inline]] inline char16_t* TFieldList::writeLine(char16_t* at, int index) const
{
    // The characters written past the code are overwritten by the "=" and
    // the value (a line's value is never empty), those past the value by its
    // zero and the lines after it.
    const TLine& line = m_lines[static_cast<size_t>(index)];
    const TCode& code = m_codes[static_cast<size_t>(line.codeId)];
    at = copyGroupsOfEight(at, m_codeText.data() + code.text, code.size);
    *at++ = u'=';
    return copyGroupsOfEight(at, m_text.data() + line.value, line.valueSize);
}

bool TFieldList::addInLastOrder(TSheetLinesBuilder& out) const
{
    const size_t lines = m_lines.size();
    if (m_lastOrder.empty() || lines != m_lastCodes.size()) return false;
    const int* codes = m_lastCodes.data();
    // The codes' characters are those of the last hand-over: only the
    // values' are counted.
    qsizetype chars = m_lastCodeChars;
    for (size_t i = 0; i < lines; ++i) {
        const TLine& line = m_lines[i];
        if ((line.live() ? line.codeId : -1) != codes[i]) return false;
        // A removed line's size is 0.
        chars += line.valueSize;
    }
    // The buffers' starts at hand: the copies' stores may alias anything,
    // which would read them again at every line.
    const TKeptLine* order = m_lastOrder.data();
    const TLine* kept = m_lines.data();
    const char16_t* codeText = m_codeText.data();
    const char16_t* valueText = m_text.data();
    out.AddLines(static_cast<int>(m_lastOrder.size()), chars,
                 [order, kept, codeText, valueText](int i, char16_t* at) {
                     const TKeptLine& write = order[i];
                     const TLine& line = kept[write.line];
                     at = copyCode(at, codeText + write.codeText, write.codeSize);
                     *at++ = u'=';
                     return copyGroupsOfEight(at, valueText + line.value, line.valueSize);
                 });
    return true;
}

void TFieldList::keepOrder(const quint64* sorted, int count) const
{
    m_lastCodes.clear();
    m_lastOrder.clear();
    if (count != m_live) return;
    for (int k = 1; k < count; ++k)
        if ((sorted[k - 1] >> 32) == (sorted[k] >> 32)) return;
    m_lastOrder.resize(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k) {
        const int line = static_cast<int>(quint32(sorted[k]));
        const TCode& code = m_codes[static_cast<size_t>(m_lines[static_cast<size_t>(line)].codeId)];
        m_lastOrder[static_cast<size_t>(k)] = TKeptLine{line, code.size, code.text};
    }
    m_lastCodes.resize(m_lines.size());
    m_lastCodeChars = 0;
    for (size_t i = 0; i < m_lines.size(); ++i) {
        const TLine& line = m_lines[i];
        m_lastCodes[i] = line.live() ? line.codeId : -1;
        // Each line's code, its "=" and its ending zero.
        if (line.live()) m_lastCodeChars += m_codes[static_cast<size_t>(line.codeId)].size + 2;
    }
}

bool TFieldList::addSortedByRank(TSheetLinesBuilder& out) const
{
    if (addInLastOrder(out)) {
        m_orderMisses = 0;
        return true;
    }
    ++m_orderMisses;
    std::vector<quint64>& ranks = m_sortRanks;
    ranks.clear();
    qsizetype chars = 0;
    for (size_t i = 0; i < m_lines.size(); ++i) {
        const TLine& line = m_lines[i];
        if (!line.live()) continue;
        const TCode& code = m_codes[static_cast<size_t>(line.codeId)];
        if (code.rank < 0) {
            if (code.size <= 0) continue;
            return false;
        }
        ranks.push_back(quint64(quint32(code.rank)) << 32 | quint64(i));
        chars += code.size + 2 + line.valueSize;
    }
    const int count = static_cast<int>(ranks.size());
    MergeSheetRuns(ranks, 0, count, 1, [this](quint64 x, quint64 y) {
        if ((x >> 32) != (y >> 32)) return x < y ? -1 : 1;
        return compareLines(static_cast<int>(quint32(x)), static_cast<int>(quint32(y)));
    });
    const quint64* entries = ranks.data();
    if (m_lastOrder.empty() || m_orderMisses <= 4 || m_orderMisses % 16 == 0) keepOrder(entries, count);
    out.AddLines(count, chars, [this, entries](int i, char16_t* at) {
        return writeLine(at, static_cast<int>(quint32(entries[i])));
    });
    return true;
}

void TFieldList::AddSortedTo(TSheetLinesBuilder& out) const
{
    // Once the codes stop coming (none new since the last hand-over), they
    // are ranked, and lines sort by their codes' ranks. A ranking costs a
    // sort of every code: it is made again only after hand-overs enough to
    // pay for it, so that codes that keep coming cost no more than the keys.
    ++m_handOversSinceRank;
    if (m_rankedCodes != m_codes.size() && m_codes.size() == m_codesAtHandOver &&
        (m_rankedCodes == 0 || m_handOversSinceRank * 16 >= m_codes.size()))
        rankCodes();
    m_codesAtHandOver = m_codes.size();
    if (m_rankedCodes == m_codes.size() && addSortedByRank(out)) return;
    // The lines are sorted by their codes' keys (the full comparison only
    // where the keys do not tell), then each is written once, straight into
    // out. The entries carry their keys: the sort compares them in place. The
    // room is kept from person to person.
    std::vector<TSortEntry>& keys = m_sortKeys;
    keys.clear();
    qsizetype chars = 0;
    for (size_t i = 0; i < m_lines.size(); ++i) {
        const TLine& line = m_lines[i];
        const TCode& code = m_codes[static_cast<size_t>(line.codeId)];
        if (!line.live() || code.size <= 0) continue;
        keys.push_back(TSortEntry{code.key, static_cast<int>(i)});
        chars += code.size + 2 + line.valueSize;
    }
    const int count = static_cast<int>(keys.size());
    MergeSheetRuns(keys, 0, count, 1, [this](const TSortEntry& x, const TSortEntry& y) {
        const int byKey = CompareSheetSortKeys(x.key, y.key);
        return byKey != 0 ? byKey : compareLines(x.line, y.line);
    });
    const TSortEntry* entries = keys.data();
    out.AddLines(count, chars, [this, entries](int i, char16_t* at) { return writeLine(at, entries[i].line); });
}

} // namespace returns
