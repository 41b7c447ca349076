#include "returns/APEHBevallasXMLReader.h"

#include "library/StringUtils.h"
#include "platform/Codecs.h"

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

// Nothing but ASCII and no "&": such bytes mean the same in every encoding the
// reader accepts and need no unescaping.
bool plainAscii(QByteArrayView bytes)
{
    constexpr quint64 amps = lowBytes * '&';
    const char* p = bytes.data();
    qsizetype n = bytes.size();
    for (; n >= 8; p += 8, n -= 8) {
        quint64 word;
        std::memcpy(&word, p, 8);
        const quint64 v = word ^ amps;
        if ((word & highBits) != 0 || ((v - lowBytes) & ~v & highBits) != 0) return false;
    }
    for (; n > 0; ++p, --n)
        if (static_cast<unsigned char>(*p) >= 0x80 || *p == '&') return false;
    return true;
}

char16_t* widen(QByteArrayView ascii, char16_t* out)
{
    const unsigned char* in = reinterpret_cast<const unsigned char*>(ascii.data());
    const qsizetype n = ascii.size();
    for (qsizetype i = 0; i < n; ++i)
        out[i] = in[i];
    return out + n;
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
}

TAPEHBevallasXMLReader::~TAPEHBevallasXMLReader() = default;

bool TAPEHBevallasXMLReader::LoadFromFile(const QString& fileName)
{
    LoadFromText(QString());
    try {
        QFile file(fileName);
        if (!file.open(QIODevice::ReadOnly)) return false;
        QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError) return false;
        const bool utf8 = declaresUtf8(bytes);
        if (utf8 && bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
        m_bytes = std::move(bytes);
        m_utf8 = utf8;
        m_lines = {0, m_bytes.size()};
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

void TAPEHBevallasXMLReader::LoadFromText(const QString& text)
{
    m_bytes = text.toUtf8();
    m_utf8 = true;
    m_lines = {0, m_bytes.size()};
    for (auto& tag : m_tags) {
        tag->indexed = false;
        for (auto* o : {&tag->openSpace, &tag->openClose, &tag->endSpace, &tag->endClose})
            o->clear();
    }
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

QString TAPEHBevallasXMLReader::decodeLine(QByteArrayView code, QByteArrayView value) const
{
    auto slow = [&] { return UnescapeText(decode(code)) + QLatin1Char('=') + UnescapeText(decode(value)); };
    if (m_utf8) return slow();
    // The common case: plain ASCII without references, widened in one
    // allocation as code "=" value.
    if (!plainAscii(code) || !plainAscii(value)) {
        if (code.contains('&') || value.contains('&')) return slow();
        return decode(code) + QLatin1Char('=') + decode(value);
    }
    QString line(code.size() + 1 + value.size(), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(line.data());
    out = widen(code, out);
    *out++ = u'=';
    widen(value, out);
    return line;
}

QString TAPEHBevallasXMLReader::Text() const
{
    return TextOf(m_lines);
}

QString TAPEHBevallasXMLReader::TextOf(TTextRange range) const
{
    return range.isEmpty() ? QString()
                           : decode(QByteArrayView(m_bytes).sliced(range.begin, range.end - range.begin));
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
        if (!tag->indexed && !tag->name.isEmpty()) {
            if (byLength.size() <= size_t(tag->name.size())) byLength.resize(tag->name.size() + 1);
            byLength[tag->name.size()].push_back(tag.get());
        }
    if (byLength.empty()) return;
    const qsizetype longest = qsizetype(byLength.size()) - 1;
    const char* t = m_bytes.constData();
    const qsizetype n = m_bytes.size();
    for (qsizetype p = nextLess(t, 0, n); p < n; p = nextLess(t, p + 1, n)) {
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
            list.at.push_back(p);
        }
    }
    for (auto& tags : byLength)
        for (Tag* tag : tags)
            tag->indexed = true;
}

TAPEHBevallasXMLReader::Tag& TAPEHBevallasXMLReader::indexedTag(const Tag& tag)
{
    if (!tag.indexed) index();
    // The tags are owned here; the const only keeps callers from changing them.
    return const_cast<Tag&>(tag);
}

bool TAPEHBevallasXMLReader::extractBlock(TTextRange& source, TTextRange& dest, const Tag& unindexed)
{
    Tag& tag = indexedTag(unindexed);
    qsizetype start = tag.openSpace.find(tag.openLength(), source.begin, source.end);
    if (start < 0) start = tag.openClose.find(tag.openLength(), source.begin, source.end);
    qsizetype stop = tag.endSpace.find(tag.endLength(), source.begin, source.end);
    if (stop < 0) stop = tag.endClose.find(tag.endLength(), source.begin, source.end);
    if (start < 0 || stop < 0 || start >= stop) return false;
    const qsizetype after = stop + tag.endLength();
    dest = {start, after};
    source.begin = after;
    return true;
}

bool TAPEHBevallasXMLReader::extractValue(TTextRange& list, const Tag& unindexed, QByteArrayView& value)
{
    Tag& tag = indexedTag(unindexed);
    value = QByteArrayView();
    const qsizetype open = tag.openClose.find(tag.openLength(), list.begin, list.end);
    if (open < 0) return false;
    const qsizetype contentBegin = open + tag.openLength();
    const qsizetype close = tag.endClose.find(tag.endLength(), contentBegin, list.end);
    if (close < 0) return false;
    value = QByteArrayView(m_bytes).sliced(contentBegin, close - contentBegin);
    list.begin = close + tag.endLength();
    return true;
}

bool TAPEHBevallasXMLReader::extractAttrElement(TTextRange& list, const Tag& unindexed, QByteArrayView& attr,
                                                QByteArrayView& content)
{
    Tag& tag = indexedTag(unindexed);
    attr = QByteArrayView();
    content = QByteArrayView();
    const qsizetype open = tag.openSpace.find(tag.openLength(), list.begin, list.end);
    if (open < 0) return false;
    const qsizetype attrBegin = open + tag.openLength();
    const char* base = m_bytes.constData();
    const char* gt =
        attrBegin < list.end
            ? static_cast<const char*>(std::memchr(base + attrBegin, '>', size_t(list.end - attrBegin)))
            : nullptr;
    if (!gt) return false;
    const qsizetype gtAt = gt - base;
    const qsizetype close = tag.endClose.find(tag.endLength(), gtAt + 1, list.end);
    if (close < 0) return false;
    qsizetype eq = attrBegin;
    while (eq < gtAt && base[eq] != '=')
        ++eq;
    attr = eq < gtAt ? QByteArrayView(base + eq + 1, gtAt - eq - 1) : QByteArrayView();
    if (attr.startsWith('"')) attr = attr.sliced(1);
    if (attr.endsWith('"')) attr.chop(1);
    content = QByteArrayView(base + gtAt + 1, close - gtAt - 1);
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
        auto fields = std::make_unique<TStringList>();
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
                    fields->Add(decodeLine(code, value));
            }
        }
        if (formId.isEmpty() || fields->IsEmpty() || taxpayerName.isEmpty() || taxpayerNumber.isEmpty() ||
            periodFrom <= 0 || periodTo <= 0) {
            ++m_blocksSkipped;
            continue;
        }
        ++m_blocksRead;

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
