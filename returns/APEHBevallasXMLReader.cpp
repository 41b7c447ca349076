#include "returns/APEHBevallasXMLReader.h"

#include "library/StringUtils.h"
#include "platform/BinaryIO.h"
#include "platform/Codecs.h"
#include "platform/Exceptions.h"

#include <QFile>
#include <QHash>

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>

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
    Occurrences openSpace, openClose, endSpace, endClose;

    qsizetype openLength() const { return name.size() + 2; }
    qsizetype endLength() const { return name.size() + 3; }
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

// The position of the next "<" at or after from, n when none. Tags stand a
// few dozen bytes apart, too close for a library call per tag to pay; eight
// bytes are tested at a time instead.
qsizetype nextLess(const char* t, qsizetype from, qsizetype n)
{
    constexpr quint64 pattern = lowBytes * '<';
    qsizetype p = from;
    while (p + 8 <= n) {
        quint64 word;
        std::memcpy(&word, t + p, 8);
        const quint64 v = word ^ pattern;
        if (((v - lowBytes) & ~v & highBits) != 0) break;
        p += 8;
    }
    while (p < n && t[p] != '<')
        ++p;
    return p;
}

QByteArray upperAscii(QByteArray s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
}

} // namespace

TAPEHBevallasXMLReader::TAPEHBevallasXMLReader()
{
    // Known before the first read, so that one pass indexes them all.
    for (const char* tag :
         {"NYOMTATVANY", "NYOMTATVANYINFORMACIO", "NYOMTATVANYAZONOSITO", "ADOZO", "MUNKAVALLALO", "NEV",
          "ADOSZAM", "ADOAZONOSITO", "IDOSZAK", "TOL", "IG", "MEZOK", "MEZO"})
        tagFor(QLatin1String(tag));
    // Two of every field line, which stands inside its small field block: a
    // large return's index would be mostly these.
    for (auto& tag : m_tags)
        tag->scanned = tag->name == "MEZO";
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
        m_file = std::move(file);
        m_size = 0; // the index's pass finds the end
        index();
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
        for (auto* o : {&tag->openSpace, &tag->openClose, &tag->endSpace, &tag->endClose})
            o->clear();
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
    if (m_utf8 || code.contains('&') || value.contains('&')) {
        m_fieldLines.Add(UnescapeText(decode(code)), UnescapeText(decode(value)));
        return;
    }
    // The common case: a byte is a character, decoded in place.
    const auto& table = win1250Table();
    char16_t* out = m_fieldLines.Begin(code.size() + 1 + value.size());
    for (char c : code)
        *out++ = table[static_cast<unsigned char>(c)];
    *out++ = u'=';
    for (char c : value)
        *out++ = table[static_cast<unsigned char>(c)];
    m_fieldLines.Commit(out);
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
            const qint64 n = m_file->read(chunk.data() + kept, chunk.size() - kept);
            if (n < 0)
                throw platform::EReadError(
                    QStringLiteral("%1: %2").arg(m_file->fileName(), m_file->errorString()));
            const qsizetype filled = kept + qsizetype(n);
            const bool last = n == 0;
            const qsizetype stop = indexPart(chunk.constData(), offset, filled, last, byLength, longest);
            if (last) {
                m_size = offset + filled;
                break;
            }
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
            auto& list =
                isEnd ? (space ? tag->endSpace : tag->endClose) : (space ? tag->openSpace : tag->openClose);
            list.at.push_back(offset + p);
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
    if (unindexed.scanned) return scanFor(unindexed, end, space ? ' ' : '>', from, to);
    Tag& tag = indexedTag(unindexed);
    auto& list = end ? (space ? tag.endSpace : tag.endClose) : (space ? tag.openSpace : tag.openClose);
    return list.find(end ? tag.endLength() : tag.openLength(), from, to);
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

bool TAPEHBevallasXMLReader::ReadReturn(TDokumentumok& docs, bool merge, bool firstOnly)
{
    m_blocksRead = 0;
    m_blocksSkipped = 0;
    m_mainSheetRead = false;
    if (!merge) docs.Clear();

    const Tag& formTag = tagFor(QStringLiteral("NYOMTATVANY"));
    const Tag& infoTag = tagFor(QStringLiteral("NYOMTATVANYINFORMACIO"));
    const Tag& idTag = tagFor(QStringLiteral("NYOMTATVANYAZONOSITO"));
    const Tag& taxpayerTag = tagFor(QStringLiteral("ADOZO"));
    const Tag& employeeTag = tagFor(QStringLiteral("MUNKAVALLALO"));
    const Tag& nameTag = tagFor(QStringLiteral("NEV"));
    const Tag& taxNumberTag = tagFor(QStringLiteral("ADOSZAM"));
    const Tag& taxIdTag = tagFor(QStringLiteral("ADOAZONOSITO"));
    const Tag& periodTag = tagFor(QStringLiteral("IDOSZAK"));
    const Tag& fromTag = tagFor(QStringLiteral("TOL"));
    const Tag& toTag = tagFor(QStringLiteral("IG"));
    const Tag& fieldsTag = tagFor(QStringLiteral("MEZOK"));
    const Tag& fieldTag = tagFor(QStringLiteral("MEZO"));

    std::vector<std::pair<int, QString>> mainIds;
    for (int kind : {1, 2, 5, 6, 7})
        mainIds.emplace_back(kind, FormCodes[kind] + QLatin1Char('A'));

    // In merge mode a person of the file replaces the first document of the
    // same name and tax identifier, documents appended on the way included.
    QHash<QString, int> byPerson;
    if (merge)
        for (int i = docs.Count() - 1; i >= 0; --i)
            byPerson.insert(key(docs.Items(i)->Name(), docs.Items(i)->TaxId()), i);

    auto valueOf = [this](TTextRange& range, const Tag& tag) {
        QByteArrayView v;
        extractValue(range, tag, v);
        return UnescapeText(decode(v));
    };

    bool infoRead = false;
    TTextRange block;
    while ((!firstOnly || !infoRead) && extractBlock(m_lines, block, formTag)) {
        QString formId, taxpayerName, taxpayerNumber, personName, personTaxId;
        TDateTime periodFrom = 0, periodTo = 0;
        m_fieldLines.Clear();
        TTextRange info;
        if (extractBlock(block, info, infoTag)) {
            infoRead = true;
            formId = valueOf(info, idTag).toUpper();
            TTextRange part;
            if (extractBlock(info, part, taxpayerTag)) {
                taxpayerName = valueOf(part, nameTag);
                taxpayerNumber = valueOf(part, taxNumberTag);
            }
            if (extractBlock(info, part, employeeTag)) {
                personName = valueOf(part, nameTag);
                personTaxId = valueOf(part, taxIdTag);
            }
            if (extractBlock(info, part, periodTag)) {
                periodFrom = YMDToDate(valueOf(part, fromTag));
                periodTo = YMDToDate(valueOf(part, toTag));
            }
            if (extractBlock(block, part, fieldsTag)) {
                QByteArrayView code, value;
                while (extractAttrElement(part, fieldTag, code, value))
                    addLine(code, value);
            }
        }
        if (formId.isEmpty() || m_fieldLines.IsEmpty() || taxpayerName.isEmpty() || taxpayerNumber.isEmpty() ||
            periodFrom <= 0 || periodTo <= 0) {
            ++m_blocksSkipped;
            continue;
        }
        ++m_blocksRead;
        std::unique_ptr<TStringList> fields = m_fieldLines.Take();

        int mainKind = 0;
        for (const auto& [kind, id] : mainIds)
            if (formId == id) mainKind = kind;
        if (mainKind != 0) {
            TDokumentum* main = docs.Main();
            main->Clear();
            main->SetName(taxpayerName);
            main->SetTaxId(taxpayerNumber);
            main->SetPeriodFrom(periodFrom);
            main->SetPeriodTo(periodTo);
            main->SetKind(static_cast<TReturnKind>(mainKind));
            main->AddOwned(std::move(fields));
            docs.SetCompanyName(taxpayerName);
            docs.SetTaxNumber(taxpayerNumber);
            docs.SetPeriodFrom(periodFrom);
            docs.SetPeriodTo(periodTo);
            docs.SetKind(static_cast<TReturnKind>(mainKind));
            docs.SetMonth(platform::MonthOf(periodFrom));
            m_mainSheetRead = true;
            continue;
        }

        TDokumentum* person = nullptr;
        if (merge) {
            const auto it = byPerson.constFind(key(personName, personTaxId));
            if (it != byPerson.constEnd()) {
                person = docs.Items(it.value());
                person->Clear();
                person->SetMarked(true);
            }
        }
        if (!person) {
            person = docs.AddOwned(std::make_unique<TDokumentum>());
            if (merge) byPerson.insert(key(personName, personTaxId), docs.Count() - 1);
        }
        person->SetName(personName);
        person->SetTaxId(personTaxId);
        person->SetPeriodFrom(periodFrom);
        person->SetPeriodTo(periodTo);
        person->AddOwned(std::move(fields));
    }
    return m_blocksRead > 0;
}

} // namespace returns
