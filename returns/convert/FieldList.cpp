#include "returns/convert/FieldList.h"

#include "returns/FieldSheet.h"
#include "returns/SheetOrder.h"

#include <algorithm>
#include <cstring>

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

// Codes and values are a few characters: copied one by one, in place,
// rather than by a call into the library each (and read one by one, as they
// were mostly just written so).
char16_t* copyChars(char16_t* out, const char16_t* in, qsizetype size)
{
    for (qsizetype k = 0; k < size; ++k) out[k] = in[k];
    return out + size;
}

// The same for text of the list's own, written long before: four
// characters a step.
char16_t* copyOwnChars(char16_t* out, const char16_t* in, qsizetype size)
{
    qsizetype k = 0;
    for (; k + 4 <= size; k += 4) {
        quint64 w;
        std::memcpy(&w, in + k, sizeof w);
        std::memcpy(out + k, &w, sizeof w);
    }
    for (; k < size; ++k) out[k] = in[k];
    return out + size;
}

// The same characters, four at a time (inline: a call per probe would cost
// more than the dozen characters).
bool sameChars(const char16_t* a, const char16_t* b, qsizetype size)
{
    qsizetype k = 0;
    for (; k + 4 <= size; k += 4) {
        quint64 x, y;
        std::memcpy(&x, a + k, sizeof x);
        std::memcpy(&y, b + k, sizeof y);
        if (x != y) return false;
    }
    for (; k < size; ++k)
        if (a[k] != b[k]) return false;
    return true;
}

} // namespace

void TFieldList::Clear()
{
    m_lines.clear();
    m_textUsed = 0;
    std::fill(m_table.begin(), m_table.end(), TSlot{-1, 0});
    m_live = 0;
}

// Inline: every lookup and write probes once.
[[gnu::always_inline]] inline size_t TFieldList::slotOf(QStringView code, size_t hash) const
{
    const size_t mask = m_table.size() - 1;
    const auto tag = static_cast<quint32>(hash >> 32);
    const char16_t* text = m_text.data();
    for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        const TSlot entry = m_table[slot];
        if (entry.at < 0) return slot;
        if (entry.tag != tag) continue;
        const TLine& line = m_lines[static_cast<size_t>(entry.at)];
        // Compared in place: codes are a dozen characters.
        if (line.live && line.codeSize == code.size() &&
            sameChars(code.utf16(), text + line.code, code.size()))
            return slot;
    }
}

void TFieldList::grow()
{
    const size_t size = std::max<size_t>(64, m_table.size() * 2);
    m_table.assign(size, TSlot{-1, 0});
    // Removed lines are found by no code: only the live ones are placed.
    for (size_t i = 0; i < m_lines.size(); ++i)
        if (m_lines[i].live) {
            const size_t hash = codeHash(codeOf(m_lines[i]));
            m_table[slotOf(codeOf(m_lines[i]), hash)] = TSlot{static_cast<int>(i), static_cast<quint32>(hash >> 32)};
        }
}

qsizetype TFieldList::append(QStringView text)
{
    // The buffer keeps its room from person to person; it is sized to its
    // room, so that appending writes only the characters.
    const size_t at = m_textUsed;
    const size_t size = static_cast<size_t>(text.size());
    if (at + size > m_text.size()) [[unlikely]] {
        std::vector<char16_t> room(std::max<size_t>(2 * m_text.size(), at + size + 1024));
        std::copy_n(m_text.data(), at, room.data());
        m_text.swap(room);
    }
    copyChars(m_text.data() + at, text.utf16(), text.size());
    m_textUsed = at + size;
    return static_cast<qsizetype>(at);
}

QStringView TFieldList::ValueView(QStringView code) const
{
    if (m_table.empty()) return QStringView();
    const int at = m_table[slotOf(code, codeHash(code))].at;
    return at < 0 ? QStringView() : valueOf(m_lines[static_cast<size_t>(at)]);
}

void TFieldList::SetValues(QStringView code, QStringView value)
{
    // A view of this list's own text would move under the copy: copied first.
    if (owns(code) || owns(value)) [[unlikely]] {
        SetValues(code.toString(), value.toString());
        return;
    }
    // Every line, removed ones too, holds a slot: keep the table at most half full.
    if ((m_lines.size() + 1) * 2 > m_table.size()) grow();
    const size_t hash = codeHash(code);
    const size_t slot = slotOf(code, hash);
    const int at = m_table[slot].at;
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
            copyChars(m_text.data() + line.value, value.utf16(), size);
        else {
            line.value = append(value);
            line.valueRoom = size;
        }
        line.valueSize = size;
        return;
    }
    const qsizetype codeAt = append(code);
    const qsizetype valueAt = append(value);
    m_table[slot] = TSlot{static_cast<int>(m_lines.size()), static_cast<quint32>(hash >> 32)};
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

int TFieldList::compareLines(int a, int b) const
{
    // Lines the keys do not tell apart (rare: a code of more than 15
    // characters, or past ASCII near its start) are made whole and compared.
    for (int k = 0; k < 2; ++k) {
        const TLine& line = m_lines[static_cast<size_t>(k == 0 ? a : b)];
        QString& text = m_compared[k];
        text.resize(line.codeSize + 1 + line.valueSize);
        char16_t* out = reinterpret_cast<char16_t*>(text.data());
        out = copyChars(out, m_text.data() + line.code, line.codeSize);
        *out++ = u'=';
        copyChars(out, m_text.data() + line.value, line.valueSize);
    }
    return CompareSheetLines(m_compared[0], m_compared[1]);
}

void TFieldList::AddSortedTo(TSheetLinesBuilder& out) const
{
    // The lines are sorted by their keys (the full comparison only where
    // the keys do not tell), then each is written once, straight into out.
    // The room is kept from person to person.
    std::vector<TSortEntry>& keys = m_sortKeys;
    std::vector<int>& order = m_sortOrder;
    keys.clear();
    qsizetype chars = 0;
    for (size_t i = 0; i < m_lines.size(); ++i) {
        const TLine& line = m_lines[i];
        if (!line.live || line.codeSize <= 0) continue;
        keys.push_back(TSortEntry{SheetSortKey(codeOf(line), valueOf(line)), static_cast<int>(i)});
        chars += line.codeSize + 2 + line.valueSize;
    }
    const int count = static_cast<int>(keys.size());
    order.resize(keys.size());
    for (int k = 0; k < count; ++k) order[static_cast<size_t>(k)] = k;
    MergeSheetRuns(order, 0, count, 1, [&keys, this](int a, int b) {
        const TSortEntry& x = keys[static_cast<size_t>(a)];
        const TSortEntry& y = keys[static_cast<size_t>(b)];
        const int byKey = CompareSheetSortKeys(x.key, y.key);
        return byKey != 0 ? byKey : compareLines(x.line, y.line);
    });
    out.Reserve(count, chars);
    for (const int k : order) {
        const TLine& line = m_lines[static_cast<size_t>(keys[static_cast<size_t>(k)].line)];
        char16_t* at = out.Begin(line.codeSize + 1 + line.valueSize);
        at = copyOwnChars(at, m_text.data() + line.code, line.codeSize);
        *at++ = u'=';
        out.Commit(copyOwnChars(at, m_text.data() + line.value, line.valueSize));
    }
}

} // namespace returns
