#include "returns/APEHBevallasXMLReader.h"

#include "library/StringUtils.h"
#include "platform/BinaryIO.h"
#include "platform/Codecs.h"
#include "platform/Exceptions.h"

#include <QFile>
#include <QHash>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <exception>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace returns
{

struct TAPEHBevallasXMLReader::Tag
{
    // Where "<TAG ", "<TAG>", "</TAG " or "</TAG>" stand in the text (in any
    // case), ascending, with the place of the last answer: the scanner cuts
    // ranges from the front, so the next answer is nearly always close by.
    struct Occurrences
    {
        std::vector<qsizetype> at;
        size_t hint = 0;

        void clear()
        {
            at.clear();
            hint = 0;
        }
        // The first occurrence at or after from that ends before end.
        qsizetype find(qsizetype length, qsizetype from, qsizetype end)
        {
            size_t i = std::min(hint, at.size());
            if (i > 0 && at[i - 1] >= from) {
                i = std::lower_bound(at.begin(), at.begin() + i, from) - at.begin();
            } else {
                for (int steps = 0; i < at.size() && at[i] < from; ++i)
                    if (++steps == 16) {
                        i = std::lower_bound(at.begin() + i, at.end(), from) - at.begin();
                        break;
                    }
            }
            hint = i;
            if (i == at.size() || at[i] + length > end) return -1;
            return at[i];
        }
    };

    QByteArray name; // upper case
    bool indexed = false;
    // Found by reading the text instead (see scanFor).
    bool scanned = false;
    // By TagForm: of the whole text, and of the form block read in one pass.
    std::array<Occurrences, 4> forms, inBlock;

    qsizetype openLength() const { return name.size() + 2; }
    qsizetype endLength() const { return name.size() + 3; }

    // The name as eight-byte words, compared in any case (see AnyCasePrefix)
    // where the text has the words' bytes to read.
    std::array<quint64, 3> words{}, caseBits{}, used{};
    void prepareWords()
    {
        if (name.size() > 24) return;
        for (qsizetype i = 0; i < name.size(); ++i) {
            const char lower = name[i] >= 'A' && name[i] <= 'Z' ? char(name[i] + 32) : name[i];
            words[i / 8] |= quint64(static_cast<unsigned char>(lower)) << (8 * (i % 8));
            if (lower >= 'a' && lower <= 'z') caseBits[i / 8] |= quint64(0x20) << (8 * (i % 8));
            used[i / 8] |= quint64(0xFF) << (8 * (i % 8));
        }
    }
    // Whether t (of which `readable` bytes can be read) begins with the name.
    bool nameAt(const char* t, qsizetype readable) const
    {
        const qsizetype count = (name.size() + 7) / 8;
        if (name.size() > 24 || readable < 8 * count) {
            for (qsizetype i = 0; i < name.size(); ++i) {
                char c = t[i];
                if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
                if (c != name[i]) return false;
            }
            return true;
        }
        for (qsizetype j = 0; j < count; ++j) {
            quint64 word;
            std::memcpy(&word, t + 8 * j, 8);
            if (((word | caseBits[size_t(j)]) & used[size_t(j)]) != words[size_t(j)]) return false;
        }
        return true;
    }
};

namespace
{

bool declaresUtf8(const QByteArray& bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF")) return true;
    const qsizetype end = bytes.indexOf("?>");
    if (end < 0 || end > 200) return false;
    const QByteArray declaration = bytes.left(end).toLower();
    return declaration.startsWith("<?xml") &&
           (declaration.contains("encoding=\"utf-8\"") || declaration.contains("encoding='utf-8'"));
}

const std::array<char16_t, 256>& win1250Table()
{
    static const std::array<char16_t, 256> table = [] {
        std::array<char16_t, 256> t{};
        for (int b = 0; b < 256; ++b)
            t[b] = platform::Win1250ToChar(static_cast<unsigned char>(b)).unicode();
        return t;
    }();
    return table;
}

QString key(const QString& name, const QString& taxId)
{
    return library::trimBlanks(name).toUpper() + QChar(0) + library::trimBlanks(taxId).toUpper();
}

// Only ASCII letters are folded, the way the tags are written.
bool equalsUpperAscii(const char* text, const QByteArray& upperName)
{
    for (qsizetype i = 0; i < upperName.size(); ++i) {
        char c = text[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        if (c != upperName[i]) return false;
    }
    return true;
}

constexpr quint64 lowBytes = 0x0101010101010101ULL;
constexpr quint64 highBits = 0x8080808080808080ULL;

// The position of the next c at or after from, n when none. Tags stand a
// few dozen bytes apart, too close for a library call per tag to pay; eight
// bytes are tested at a time instead.
template <char c>
qsizetype nextByte(const char* t, qsizetype from, qsizetype n)
{
    qsizetype p = from;
#ifdef __SSE2__
    const __m128i wanted = _mm_set1_epi8(c);
    while (p + 16 <= n) {
        const auto hits = unsigned(
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t + p)), wanted)));
        if (hits != 0) return p + std::countr_zero(hits);
        p += 16;
    }
#endif
    constexpr quint64 pattern = lowBytes * static_cast<unsigned char>(c);
    while (p + 8 <= n) {
        quint64 word;
        std::memcpy(&word, t + p, 8);
        const quint64 v = word ^ pattern;
        if (((v - lowBytes) & ~v & highBits) != 0) break;
        p += 8;
    }
    while (p < n && t[p] != c)
        ++p;
    return p;
}

qsizetype nextLess(const char* t, qsizetype from, qsizetype n)
{
    return nextByte<'<'>(t, from, n);
}

// Whether the eight bytes at t begin with the ASCII text given in lower case
// in any case (letters differ from their other case by 0x20 alone, and no
// other byte becomes a lower-case letter by setting that bit).
struct AnyCasePrefix
{
    quint64 pattern = 0, caseBits = 0, used = 0;

    template <size_t N>
    constexpr AnyCasePrefix(const char (&lower)[N])
    {
        static_assert(N - 1 <= 8);
        for (size_t i = 0; i + 1 < N; ++i) {
            pattern |= quint64(static_cast<unsigned char>(lower[i])) << (8 * i);
            if (lower[i] >= 'a' && lower[i] <= 'z') caseBits |= quint64(0x20) << (8 * i);
            used |= quint64(0xFF) << (8 * i);
        }
    }
    // t has eight bytes to read.
    bool at(const char* t) const
    {
        quint64 word;
        std::memcpy(&word, t, 8);
        return ((word | caseBits) & used) == pattern;
    }
};

QByteArray upperAscii(QByteArray s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
}

} // namespace

// The field lines of the sheets read share blocks of 64 KB: the sheets of a
// return live together.
TAPEHBevallasXMLReader::TAPEHBevallasXMLReader() : m_fieldLines(32 * 1024)
{
    // Known before the first read, so that one pass indexes them all.
    for (const char* tag :
         {"NYOMTATVANY", "NYOMTATVANYINFORMACIO", "NYOMTATVANYAZONOSITO", "ADOZO", "MUNKAVALLALO", "NEV",
          "ADOSZAM", "ADOAZONOSITO", "IDOSZAK", "TOL", "IG", "MEZOK", "MEZO"})
        tagFor(QLatin1String(tag));
    // Two of every field line, which stands inside its small field block: a
    // large return's index would be mostly these.
    for (auto& tag : m_tags) {
        tag->scanned = tag->name == "MEZO";
        m_readTagsByLetter[size_t(tag->name[0] - 'A')].push_back(tag.get());
    }
}

TAPEHBevallasXMLReader::~TAPEHBevallasXMLReader() = default;

bool TAPEHBevallasXMLReader::LoadFromFile(const QString& fileName)
{
    LoadFromText(QString());
    try {
        auto file = std::make_unique<QFile>(fileName);
        if (!file->open(QIODevice::ReadOnly)) return false;
        const QByteArray head = file->read(256);
        if (file->error() != QFileDevice::NoError) return false;
        m_window.clear();
        m_utf8 = declaresUtf8(head);
        m_size = file->size();
        m_file = std::move(file);
        m_lines = {std::min<qsizetype>(m_utf8 && head.startsWith("\xEF\xBB\xBF") ? 3 : 0, m_size), m_size};
    } catch (const std::exception&) {
        LoadFromText(QString());
        return false;
    }
    return true;
}

void TAPEHBevallasXMLReader::LoadFromText(const QString& text)
{
    m_file.reset();
    m_window = text.toUtf8();
    m_windowBegin = 0;
    m_size = m_window.size();
    m_utf8 = true;
    m_lines = {0, m_size};
    for (auto& tag : m_tags) {
        tag->indexed = false;
        for (auto& o : tag->forms)
            o.clear();
    }
}

const char* TAPEHBevallasXMLReader::bytesAt(qsizetype begin, qsizetype end)
{
    if (begin >= m_windowBegin && end <= m_windowBegin + m_window.size())
        return m_window.constData() + (begin - m_windowBegin);
    if (!m_file || begin < 0 || end > m_size || begin > end)
        throw platform::EReadError(QStringLiteral("Reading outside the text"));
    // Ahead by a chunk: the scanner moves forward through the file.
    const qsizetype length = std::max(end, std::min(m_size, begin + m_chunk)) - begin;
    m_window.resize(length);
    m_windowBegin = begin;
    try {
        if (!m_file->seek(begin))
            throw platform::EReadError(QStringLiteral("%1: %2").arg(m_file->fileName(), m_file->errorString()));
        platform::readExact(m_file.get(), m_window.data(), length);
    } catch (...) {
        m_window.clear();
        m_windowBegin = 0;
        throw;
    }
    return m_window.constData();
}

QString TAPEHBevallasXMLReader::decode(QByteArrayView bytes) const
{
    if (m_utf8) return QString::fromUtf8(bytes);
    const auto& table = win1250Table();
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (qsizetype i = 0; i < bytes.size(); ++i)
        out[i] = QChar(table[static_cast<unsigned char>(bytes[i])]);
    return text;
}

void TAPEHBevallasXMLReader::addLine(QByteArrayView code, QByteArrayView value)
{
    if (!m_utf8) {
        // The common case: a byte is a character, decoded in place, unless
        // a reference is met.
        const auto& table = win1250Table();
        // Room for sixteen characters more than the line: a part shorter
        // than that is written whole and the rest overwritten or left.
        char16_t* out = m_fieldLines.Begin(code.size() + 1 + value.size() + 16);
        bool plain = true;
        [[maybe_unused]] const char* readable = m_window.constData() + m_window.size();
        auto put = [&](QByteArrayView bytes) {
            const char* b = bytes.data();
            qsizetype i = 0;
#ifdef __SSE2__
            // ASCII without "&", sixteen bytes at a time: a byte is its
            // character. The bytes read past the part are in the window.
            const __m128i amp = _mm_set1_epi8('&');
            const __m128i zero = _mm_setzero_si128();
            for (; i < bytes.size() && b + i + 16 <= readable; i += 16) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
                unsigned odd = unsigned(_mm_movemask_epi8(_mm_or_si128(v, _mm_cmpeq_epi8(v, amp))));
                const qsizetype left = bytes.size() - i;
                if (left < 16) odd &= (1u << left) - 1;
                if (odd != 0) break;
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(v, zero));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(v, zero));
                if (left < 16) {
                    out += left;
                    return;
                }
                out += 16;
            }
#endif
            for (; i < bytes.size(); ++i) {
                plain &= b[i] != '&';
                *out++ = table[static_cast<unsigned char>(b[i])];
            }
        };
        put(code);
        *out++ = u'=';
        put(value);
        if (plain) {
            m_fieldLines.Commit(out);
            return;
        }
        m_fieldLines.Cancel();
    }
    m_fieldLines.Add(UnescapeText(decode(code)), UnescapeText(decode(value)));
}

QString TAPEHBevallasXMLReader::Text() const
{
    return TextOf(m_lines);
}

QString TAPEHBevallasXMLReader::TextOf(TTextRange range) const
{
    if (range.isEmpty()) return QString();
    return decode(const_cast<TAPEHBevallasXMLReader*>(this)->bytesOf(range.begin, range.end));
}

const TAPEHBevallasXMLReader::Tag& TAPEHBevallasXMLReader::tagFor(const QString& name)
{
    const QByteArray upper = upperAscii(name.toUtf8());
    for (const auto& tag : m_tags)
        if (tag->name == upper) return *tag;
    auto tag = std::make_unique<Tag>();
    tag->name = upper;
    tag->prepareWords();
    m_tags.push_back(std::move(tag));
    return *m_tags.back();
}

void TAPEHBevallasXMLReader::index()
{
    // Pending tags by the length of their name.
    std::vector<std::vector<Tag*>> byLength;
    for (auto& tag : m_tags)
        if (!tag->indexed && !tag->scanned && !tag->name.isEmpty()) {
            if (byLength.size() <= size_t(tag->name.size())) byLength.resize(tag->name.size() + 1);
            byLength[tag->name.size()].push_back(tag.get());
        }
    if (byLength.empty()) return;
    const qsizetype longest = qsizetype(byLength.size()) - 1;
    if (!m_file) {
        indexPart(m_window.constData(), 0, m_window.size(), true, byLength, longest);
    } else {
        // Through the file a chunk at a time; a tag the chunk's end may have
        // cut is read again at the front of the next.
        QByteArray chunk(m_chunk, Qt::Uninitialized);
        qsizetype offset = 0, kept = 0;
        if (!m_file->seek(0))
            throw platform::EReadError(QStringLiteral("%1: %2").arg(m_file->fileName(), m_file->errorString()));
        for (;;) {
            // As far as the size found on loading: the windows read no further.
            const qsizetype want = std::min<qsizetype>(chunk.size() - kept, m_size - offset - kept);
            const qint64 n = want > 0 ? m_file->read(chunk.data() + kept, want) : 0;
            if (n < 0)
                throw platform::EReadError(
                    QStringLiteral("%1: %2").arg(m_file->fileName(), m_file->errorString()));
            const qsizetype filled = kept + qsizetype(n);
            const bool last = n == 0;
            if (last && offset + filled < m_size)
                throw platform::EReadError(QStringLiteral("%1: the file is shorter than when it was loaded")
                                               .arg(m_file->fileName()));
            const qsizetype stop = indexPart(chunk.constData(), offset, filled, last, byLength, longest);
            if (last) break;
            kept = filled - stop;
            if (kept == chunk.size()) chunk.resize(chunk.size() * 2); // a chunk shorter than a tag
            std::memmove(chunk.data(), chunk.constData() + stop, size_t(kept));
            offset += stop;
        }
    }
    for (auto& tags : byLength)
        for (Tag* tag : tags)
            tag->indexed = true;
}

qsizetype TAPEHBevallasXMLReader::indexPart(const char* t, qsizetype offset, qsizetype n, bool last,
                                            const std::vector<std::vector<Tag*>>& byLength, qsizetype longest)
{
    // As far as a tag can reach: "</", the longest name and the character after it.
    const qsizetype reach = longest + 3;
    for (qsizetype p = nextLess(t, 0, n); p < n; p = nextLess(t, p + 1, n)) {
        if (!last && p + reach >= n) return p;
        qsizetype q = p + 1;
        const bool isEnd = q < n && t[q] == '/';
        if (isEnd) ++q;
        // The name runs to the first blank or ">", which no tag contains; a
        // "<" there starts another candidate.
        const qsizetype limit = std::min(n, q + longest + 1);
        qsizetype r = q;
        while (r < limit && t[r] != ' ' && t[r] != '>' && t[r] != '<')
            ++r;
        if (r >= limit || r - q > longest || t[r] == '<') continue;
        const bool space = t[r] == ' ';
        for (Tag* tag : byLength[r - q]) {
            if (!equalsUpperAscii(t + q, tag->name)) continue;
            const TagForm form =
                isEnd ? (space ? TagForm::EndSpace : TagForm::EndClose) : (space ? TagForm::OpenSpace : TagForm::OpenClose);
            tag->forms[size_t(form)].at.push_back(offset + p);
        }
    }
    return n;
}

qsizetype TAPEHBevallasXMLReader::scanFor(const Tag& tag, bool end, char terminator, qsizetype from,
                                          qsizetype to)
{
    const qsizetype length = end ? tag.endLength() : tag.openLength();
    const qsizetype nameAt = end ? 2 : 1;
    // A chunk at a time, so that a long part of a file is not read whole.
    while (to - from >= length) {
        const qsizetype stop = std::min(to, from + std::max(m_chunk, 2 * length));
        const char* t = bytesAt(from, stop);
        const qsizetype n = stop - from;
        for (qsizetype p = nextLess(t, 0, n); p + length <= n; p = nextLess(t, p + 1, n)) {
            if (end != (t[p + 1] == '/')) continue;
            if (t[p + length - 1] == terminator && equalsUpperAscii(t + p + nameAt, tag.name)) return from + p;
        }
        if (stop == to) break;
        from = stop - length + 1; // a tag cut by the chunk's end
    }
    return -1;
}

qsizetype TAPEHBevallasXMLReader::findByte(char c, qsizetype from, qsizetype to)
{
    // Mostly a few bytes on: looked at before calling the library.
    if (c == '>' && from >= m_windowBegin && from < m_windowBegin + m_window.size()) {
        const qsizetype stop = std::min({to, from + 64, m_windowBegin + m_window.size()});
        const qsizetype at = nextByte<'>'>(m_window.constData(), from - m_windowBegin, stop - m_windowBegin);
        if (at < stop - m_windowBegin) return m_windowBegin + at;
        from = stop;
    }
    while (from < to) {
        const qsizetype stop = std::min(to, from + m_chunk);
        const char* t = bytesAt(from, stop);
        if (const void* hit = std::memchr(t, c, size_t(stop - from))) return from + (static_cast<const char*>(hit) - t);
        from = stop;
    }
    return -1;
}

TAPEHBevallasXMLReader::Tag& TAPEHBevallasXMLReader::indexedTag(const Tag& tag)
{
    if (!tag.indexed) index();
    // The tags are owned here; the const only keeps callers from changing them.
    return const_cast<Tag&>(tag);
}

qsizetype TAPEHBevallasXMLReader::find(const Tag& unindexed, TagForm form, qsizetype from, qsizetype to)
{
    const bool end = form == TagForm::EndSpace || form == TagForm::EndClose;
    const bool space = form == TagForm::OpenSpace || form == TagForm::EndSpace;
    const qsizetype length = end ? unindexed.endLength() : unindexed.openLength();
    // The tags are owned here; the const only keeps callers from changing them.
    if (m_inBlock) return const_cast<Tag&>(unindexed).inBlock[size_t(form)].find(length, from, to);
    if (unindexed.scanned) return scanFor(unindexed, end, space ? ' ' : '>', from, to);
    return indexedTag(unindexed).forms[size_t(form)].find(length, from, to);
}

bool TAPEHBevallasXMLReader::extractBlock(TTextRange& source, TTextRange& dest, const Tag& tag)
{
    qsizetype start = find(tag, TagForm::OpenSpace, source.begin, source.end);
    if (start < 0) start = find(tag, TagForm::OpenClose, source.begin, source.end);
    qsizetype stop = find(tag, TagForm::EndSpace, source.begin, source.end);
    if (stop < 0) stop = find(tag, TagForm::EndClose, source.begin, source.end);
    if (start < 0 || stop < 0 || start >= stop) return false;
    const qsizetype after = stop + tag.endLength();
    dest = {start, after};
    source.begin = after;
    return true;
}

bool TAPEHBevallasXMLReader::extractValue(TTextRange& list, const Tag& tag, QByteArrayView& value)
{
    value = QByteArrayView();
    const qsizetype open = find(tag, TagForm::OpenClose, list.begin, list.end);
    if (open < 0) return false;
    const qsizetype contentBegin = open + tag.openLength();
    const qsizetype close = find(tag, TagForm::EndClose, contentBegin, list.end);
    if (close < 0) return false;
    value = bytesOf(contentBegin, close);
    list.begin = close + tag.endLength();
    return true;
}

bool TAPEHBevallasXMLReader::extractAttrElement(TTextRange& list, const Tag& tag, QByteArrayView& attr,
                                                QByteArrayView& content)
{
    attr = QByteArrayView();
    content = QByteArrayView();
    const qsizetype open = find(tag, TagForm::OpenSpace, list.begin, list.end);
    if (open < 0) return false;
    const qsizetype attrBegin = open + tag.openLength();
    const qsizetype gtAt = findByte('>', attrBegin, list.end);
    if (gtAt < 0) return false;
    const qsizetype close = find(tag, TagForm::EndClose, gtAt + 1, list.end);
    if (close < 0) return false;
    const char* text = bytesAt(attrBegin, close);
    const qsizetype attrLength = gtAt - attrBegin;
    qsizetype eq = 0;
    while (eq < attrLength && text[eq] != '=')
        ++eq;
    attr = eq < attrLength ? QByteArrayView(text + eq + 1, attrLength - eq - 1) : QByteArrayView();
    if (attr.startsWith('"')) attr = attr.sliced(1);
    if (attr.endsWith('"')) attr.chop(1);
    content = QByteArrayView(text + attrLength + 1, close - gtAt - 1);
    list.begin = close + tag.endLength();
    return true;
}

bool TAPEHBevallasXMLReader::ExtractBlock(TTextRange& source, TTextRange& dest, const QString& tag)
{
    dest = TTextRange{};
    return extractBlock(source, dest, tagFor(tag));
}

QString TAPEHBevallasXMLReader::ExtractValue(TTextRange& list, const QString& tag)
{
    QByteArrayView value;
    extractValue(list, tagFor(tag), value);
    return decode(value);
}

bool TAPEHBevallasXMLReader::ExtractAttrElement(TTextRange& list, const QString& tag, QString& attr,
                                                QString& content)
{
    QByteArrayView a, c;
    const bool found = extractAttrElement(list, tagFor(tag), a, c);
    attr = decode(a);
    content = decode(c);
    return found;
}

QString TAPEHBevallasXMLReader::UnescapeText(const QString& text)
{
    return text.contains(QLatin1Char('&')) ? UnescapeText(QStringView(text)) : text;
}

QString TAPEHBevallasXMLReader::UnescapeText(QStringView text)
{
    qsizetype amp = text.indexOf(QLatin1Char('&'));
    if (amp < 0) return text.toString();
    QString result;
    result.reserve(text.size());
    qsizetype done = 0;
    while (amp >= 0) {
        result.append(text.sliced(done, amp - done));
        const qsizetype semi = text.indexOf(QLatin1Char(';'), amp + 1);
        QChar decoded;
        char32_t codePoint = 0;
        bool known = false;
        if (semi > amp + 1 && semi - amp <= 10) {
            const QStringView name = text.sliced(amp + 1, semi - amp - 1);
            if (name == QLatin1String("amp"))
                decoded = QLatin1Char('&');
            else if (name == QLatin1String("lt"))
                decoded = QLatin1Char('<');
            else if (name == QLatin1String("gt"))
                decoded = QLatin1Char('>');
            else if (name == QLatin1String("quot"))
                decoded = QLatin1Char('"');
            else if (name == QLatin1String("apos"))
                decoded = QLatin1Char('\'');
            else if (name.size() > 1 && name[0] == QLatin1Char('#')) {
                bool ok = false;
                const uint v = name[1] == QLatin1Char('x') || name[1] == QLatin1Char('X')
                                   ? name.sliced(2).toUInt(&ok, 16)
                                   : name.sliced(1).toUInt(&ok, 10);
                if (ok && v > 0 && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF)) codePoint = v;
            }
            known = !decoded.isNull() || codePoint != 0;
        }
        if (!known) {
            result.append(QLatin1Char('&'));
            done = amp + 1;
        } else {
            if (codePoint != 0)
                result.append(QString::fromUcs4(&codePoint, 1));
            else
                result.append(decoded);
            done = semi + 1;
        }
        amp = text.indexOf(QLatin1Char('&'), done);
    }
    result.append(text.sliced(done));
    return result;
}

namespace
{

// The tags ReadReturn reads, in the order the constructor makes them.
enum ReadTag : size_t
{
    FormTag,
    InfoTag,
    IdTag,
    TaxpayerTag,
    EmployeeTag,
    NameTag,
    TaxNumberTag,
    TaxIdTag,
    PeriodTag,
    FromTag,
    ToTag,
    FieldsTag,
    FieldTag,
};

} // namespace

struct TAPEHBevallasXMLReader::TakenBlock
{
    QString formId, taxpayerName, taxpayerNumber, personName, personTaxId;
    TDateTime periodFrom = 0, periodTo = 0;
    std::unique_ptr<TStringList> fields;
};

bool TAPEHBevallasXMLReader::readBlock(TTextRange block, TakenBlock& out, bool& infoRead)
{
    auto tag = [this](ReadTag t) -> const Tag& { return *m_tags[t]; };
    auto valueOf = [this](TTextRange& range, const Tag& tag) {
        QByteArrayView v;
        extractValue(range, tag, v);
        return UnescapeText(decode(v));
    };
    out = TakenBlock();
    m_fieldLines.Clear();
    TTextRange info;
    if (extractBlock(block, info, tag(InfoTag))) {
        infoRead = true;
        out.formId = valueOf(info, tag(IdTag)).toUpper();
        TTextRange part;
        if (extractBlock(info, part, tag(TaxpayerTag))) {
            out.taxpayerName = valueOf(part, tag(NameTag));
            out.taxpayerNumber = valueOf(part, tag(TaxNumberTag));
        }
        if (extractBlock(info, part, tag(EmployeeTag))) {
            out.personName = valueOf(part, tag(NameTag));
            out.personTaxId = valueOf(part, tag(TaxIdTag));
        }
        if (extractBlock(info, part, tag(PeriodTag))) {
            out.periodFrom = YMDToDate(valueOf(part, tag(FromTag)));
            out.periodTo = YMDToDate(valueOf(part, tag(ToTag)));
        }
        if (extractBlock(block, part, tag(FieldsTag))) {
            if (m_inBlock) {
                readFieldsInBlock(part);
            } else {
                QByteArrayView code, value;
                while (extractAttrElement(part, tag(FieldTag), code, value))
                    addLine(code, value);
            }
        }
    }
    if (out.formId.isEmpty() || m_fieldLines.IsEmpty() || out.taxpayerName.isEmpty() ||
        out.taxpayerNumber.isEmpty() || out.periodFrom <= 0 || out.periodTo <= 0)
        return false;
    out.fields = m_fieldLines.Take();
    return true;
}

void TAPEHBevallasXMLReader::readFieldsInBlock(TTextRange part)
{
    // extractAttrElement over and over, with the block in the window and its
    // field tags indexed: each search goes on from where the last stopped.
    const Tag& field = *m_tags[FieldTag];
    const std::vector<qsizetype>& opens = field.inBlock[size_t(TagForm::OpenSpace)].at;
    const std::vector<qsizetype>& ends = field.inBlock[size_t(TagForm::EndClose)].at;
    const qsizetype openLength = field.openLength(), endLength = field.endLength();
    // Positions below are of the text; the block is in the window whole.
    bytesAt(part.begin, part.end);
    const char* w = m_window.constData();
    const qsizetype wb = m_windowBegin;
    auto o = std::lower_bound(opens.begin(), opens.end(), part.begin);
    auto e = ends.begin();
    while (o != opens.end() && *o + openLength <= part.end) {
        const qsizetype attrBegin = *o + openLength;
        const qsizetype gtAt = wb + nextByte<'>'>(w, attrBegin - wb, part.end - wb);
        if (gtAt == part.end) return;
        while (e != ends.end() && *e < gtAt + 1)
            ++e;
        if (e == ends.end() || *e + endLength > part.end) return;
        const qsizetype close = *e;
        qsizetype eq = attrBegin;
        while (eq < gtAt && w[eq - wb] != '=')
            ++eq;
        QByteArrayView attr = eq < gtAt ? QByteArrayView(w + (eq - wb) + 1, gtAt - eq - 1) : QByteArrayView();
        if (attr.startsWith('"')) attr = attr.sliced(1);
        if (attr.endsWith('"')) attr.chop(1);
        addLine(attr, QByteArrayView(w + (gtAt - wb) + 1, close - gtAt - 1));
        part.begin = close + endLength;
        while (o != opens.end() && *o < part.begin)
            ++o;
    }
}

TAPEHBevallasXMLReader::BlockEnd TAPEHBevallasXMLReader::nextBlock(qsizetype from, TTextRange& block,
                                                                   bool wantBlock)
{
    // With no form tag written with a blank anywhere in the rest, the
    // scanner's block is the first "<TAG>" up to the first "</TAG>" after it,
    // and none when an end comes first. The tags are classified as indexPart
    // does, for a form block's inside alone.
    const Tag* formTag = m_tags[FormTag].get();
    // As far as a tag can reach: "</", the longest name (21) and the byte after.
    const qsizetype reach = 24;
    qsizetype start = -1;
    qsizetype p = from;
    while (p < m_size) {
        // The window holds the block from its start, and a whole tag at p.
        const qsizetype anchor = start >= 0 ? start : p;
        qsizetype windowEnd = m_windowBegin + m_window.size();
        if (anchor < m_windowBegin || p >= windowEnd || (p + reach > windowEnd && windowEnd < m_size)) {
            // Growing as the block does, for a block longer than a window.
            bytesAt(anchor, std::min(m_size, std::max(p + reach, p + (p - anchor))));
            windowEnd = m_windowBegin + m_window.size();
        }
        const char* w = m_window.constData();
        const qsizetype wb = m_windowBegin;
        const qsizetype n = m_window.size();
        // Past this a tag may run beyond the window.
        const qsizetype whole = windowEnd == m_size ? n : n - reach;
        qsizetype i = nextLess(w, p - wb, n);
        const Tag* fieldTag = m_tags[FieldTag].get();
        for (; i < n; i = nextLess(w, i + 1, n)) {
            if (i > whole) break;
            // The field lines first: most tags of a return are theirs.
            if (start >= 0 && wantBlock && i + 8 <= n) {
                static constexpr AnyCasePrefix fieldOpen("<mezo "), fieldEnd("</mezo>");
                if (fieldOpen.at(w + i)) {
                    const_cast<Tag*>(fieldTag)->inBlock[size_t(TagForm::OpenSpace)].at.push_back(wb + i);
                    continue;
                }
                if (fieldEnd.at(w + i)) {
                    const_cast<Tag*>(fieldTag)->inBlock[size_t(TagForm::EndClose)].at.push_back(wb + i);
                    continue;
                }
            }
            // A name runs to a blank or ">", which no tag contains.
            qsizetype k = i + 1;
            const bool isEnd = k < n && w[k] == '/';
            if (isEnd) ++k;
            if (k >= n) continue;
            const unsigned char first = static_cast<unsigned char>(w[k] | 0x20);
            if (first < 'a' || first > 'z') continue;
            for (Tag* tag : m_readTagsByLetter[size_t(first - 'a')]) {
                const qsizetype r = k + tag->name.size();
                if (r >= n || (w[r] != ' ' && w[r] != '>') || !tag->nameAt(w + k, n - k)) continue;
                const bool space = w[r] == ' ';
                const qsizetype at = wb + i;
                if (tag == formTag) {
                    if (space) return BlockEnd::NotPlain;
                    if (!wantBlock) break;
                    if (isEnd) {
                        if (start < 0) {
                            wantBlock = false; // no further block; the rest is only checked
                            break;
                        }
                        block = {start, at + formTag->endLength()};
                        return BlockEnd::Read;
                    }
                    if (start < 0) {
                        start = at;
                        for (size_t t = FormTag; t <= FieldTag; ++t)
                            for (auto& o : m_tags[t]->inBlock)
                                o.clear();
                    }
                } else if (start >= 0 && wantBlock) {
                    const TagForm form = isEnd ? (space ? TagForm::EndSpace : TagForm::EndClose)
                                               : (space ? TagForm::OpenSpace : TagForm::OpenClose);
                    tag->inBlock[size_t(form)].at.push_back(at);
                }
                break;
            }
        }
        p = wb + std::min(i, n);
    }
    return BlockEnd::NoBlock;
}

bool TAPEHBevallasXMLReader::readSinglePass(bool firstOnly, std::vector<TakenBlock>& taken)
{
    if (m_lines.end != m_size) return false;
    qsizetype pos = m_lines.begin;
    bool infoRead = false;
    TTextRange block;
    try {
        for (;;) {
            const BlockEnd end = nextBlock(pos, block, !firstOnly || !infoRead);
            if (end == BlockEnd::NotPlain) return false;
            if (end == BlockEnd::NoBlock) break;
            pos = block.end;
            TakenBlock b;
            m_inBlock = true;
            const bool read = readBlock(block, b, infoRead);
            m_inBlock = false;
            if (read) {
                ++m_blocksRead;
                taken.push_back(std::move(b));
            } else {
                ++m_blocksSkipped;
            }
        }
    } catch (const platform::EConvertError&) {
        // Read again by the scanner operations, which raise it where they
        // meet it with the blocks before in the return.
        m_inBlock = false;
        return false;
    } catch (...) {
        m_inBlock = false;
        m_lines.begin = pos;
        throw;
    }
    m_lines.begin = pos;
    return true;
}

bool TAPEHBevallasXMLReader::ReadReturn(TDokumentumok& docs, bool merge, bool firstOnly)
{
    m_blocksRead = 0;
    m_blocksSkipped = 0;
    m_mainSheetRead = false;
    if (!merge) docs.Clear();

    std::vector<std::pair<int, QString>> mainIds;
    for (int kind : {1, 2, 5, 6, 7})
        mainIds.emplace_back(kind, FormCodes[kind] + QLatin1Char('A'));

    // In merge mode a person of the file replaces the first document of the
    // same name and tax identifier, documents appended on the way included.
    QHash<QString, int> byPerson;
    if (merge)
        for (int i = docs.Count() - 1; i >= 0; --i)
            byPerson.insert(key(docs.Items(i)->Name(), docs.Items(i)->TaxId()), i);

    auto put = [&](TakenBlock& b) {
        int mainKind = 0;
        for (const auto& [kind, id] : mainIds)
            if (b.formId == id) mainKind = kind;
        if (mainKind != 0) {
            TDokumentum* main = docs.Main();
            main->Clear();
            main->SetName(b.taxpayerName);
            main->SetTaxId(b.taxpayerNumber);
            main->SetPeriodFrom(b.periodFrom);
            main->SetPeriodTo(b.periodTo);
            main->SetKind(static_cast<TReturnKind>(mainKind));
            main->AddOwned(std::move(b.fields));
            docs.SetCompanyName(b.taxpayerName);
            docs.SetTaxNumber(b.taxpayerNumber);
            docs.SetPeriodFrom(b.periodFrom);
            docs.SetPeriodTo(b.periodTo);
            docs.SetKind(static_cast<TReturnKind>(mainKind));
            docs.SetMonth(platform::MonthOf(b.periodFrom));
            m_mainSheetRead = true;
            return;
        }

        TDokumentum* person = nullptr;
        if (merge) {
            const auto it = byPerson.constFind(key(b.personName, b.personTaxId));
            if (it != byPerson.constEnd()) {
                person = docs.Items(it.value());
                person->Clear();
                person->SetMarked(true);
            }
        }
        if (!person) {
            person = docs.AddOwned(std::make_unique<TDokumentum>());
            if (merge) byPerson.insert(key(b.personName, b.personTaxId), docs.Count() - 1);
        }
        person->SetName(b.personName);
        person->SetTaxId(b.personTaxId);
        person->SetPeriodFrom(b.periodFrom);
        person->SetPeriodTo(b.periodTo);
        person->AddOwned(std::move(b.fields));
    };

    if (m_singlePass) {
        std::vector<TakenBlock> taken;
        bool read = false;
        try {
            read = readSinglePass(firstOnly, taken);
        } catch (const platform::EReadError&) {
            // The file changed under the reading: what was taken goes in, as
            // the scanner operations would have put it before failing.
            for (TakenBlock& b : taken)
                put(b);
            throw;
        }
        if (read) {
            for (TakenBlock& b : taken)
                put(b);
            return m_blocksRead > 0;
        }
        m_blocksRead = 0;
        m_blocksSkipped = 0;
    }

    bool infoRead = false;
    TTextRange block;
    TakenBlock b;
    while ((!firstOnly || !infoRead) && extractBlock(m_lines, block, *m_tags[FormTag])) {
        if (!readBlock(block, b, infoRead)) {
            ++m_blocksSkipped;
            continue;
        }
        ++m_blocksRead;
        put(b);
    }
    return m_blocksRead > 0;
}

} // namespace returns
