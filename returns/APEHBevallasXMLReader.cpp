#include "returns/APEHBevallasXMLReader.h"

#include "library/StringUtils.h"
#include "platform/Codecs.h"

#include <QFile>
#include <QHash>

#include <exception>

namespace returns
{

struct TAPEHBevallasXMLReader::Tag
{
    // One search pattern with the answer of its last search: the first
    // occurrence at or after "from" before "end". The ranges the scanner cuts
    // only ever lose text at their front, so most searches reuse that answer
    // instead of scanning the rest of the file again.
    struct Pattern
    {
        QString text;
        qsizetype from = -1, end = -1, found = -1;
    };
    QString name;
    Pattern openSpace, openClose, endSpace, endClose;
};

namespace
{

QString upperAscii(QString text)
{
    QChar* p = text.data();
    QChar* const end = p + text.size();
    for (; p < end; ++p) {
        const char16_t c = p->unicode();
        if (c >= u'a' && c <= u'z') *p = QChar(char16_t(c - 32));
    }
    return text;
}

bool declaresUtf8(const QByteArray& bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF")) return true;
    const qsizetype end = bytes.indexOf("?>");
    if (end < 0 || end > 200) return false;
    const QByteArray declaration = bytes.left(end).toLower();
    return declaration.startsWith("<?xml") &&
           (declaration.contains("encoding=\"utf-8\"") || declaration.contains("encoding='utf-8'"));
}

QString makeLine(QStringView code, QStringView value)
{
    if (code.contains(QLatin1Char('&')) || value.contains(QLatin1Char('&')))
        return TAPEHBevallasXMLReader::UnescapeText(code) + QLatin1Char('=') +
               TAPEHBevallasXMLReader::UnescapeText(value);
    QString line;
    line.reserve(code.size() + 1 + value.size());
    line.append(code);
    line.append(QLatin1Char('='));
    line.append(value);
    return line;
}

QString key(const QString& name, const QString& taxId)
{
    return library::trimBlanks(name).toUpper() + QChar(0) + library::trimBlanks(taxId).toUpper();
}

} // namespace

TAPEHBevallasXMLReader::TAPEHBevallasXMLReader() = default;

TAPEHBevallasXMLReader::~TAPEHBevallasXMLReader() = default;

bool TAPEHBevallasXMLReader::LoadFromFile(const QString& fileName)
{
    LoadFromText(QString());
    try {
        QFile file(fileName);
        if (!file.open(QIODevice::ReadOnly)) return false;
        const QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError) return false;
        if (declaresUtf8(bytes)) {
            QString text = QString::fromUtf8(bytes);
            if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
            LoadFromText(text);
        } else {
            LoadFromText(platform::Decode(bytes, platform::CodePage::Windows1250));
        }
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

void TAPEHBevallasXMLReader::LoadFromText(const QString& text)
{
    m_text = text;
    m_upper = upperAscii(text);
    m_lines = {0, m_text.size()};
    for (auto& tag : m_tags)
        for (Tag::Pattern* p : {&tag->openSpace, &tag->openClose, &tag->endSpace, &tag->endClose})
            p->from = p->end = p->found = -1;
}

QString TAPEHBevallasXMLReader::Text() const
{
    return TextOf(m_lines);
}

QString TAPEHBevallasXMLReader::TextOf(TTextRange range) const
{
    return range.isEmpty() ? QString() : m_text.mid(range.begin, range.end - range.begin);
}

const TAPEHBevallasXMLReader::Tag& TAPEHBevallasXMLReader::tagFor(const QString& name)
{
    const QString upper = upperAscii(name);
    for (const auto& tag : m_tags)
        if (tag->name == upper) return *tag;
    auto tag = std::make_unique<Tag>();
    tag->name = upper;
    tag->openSpace.text = QLatin1Char('<') + upper + QLatin1Char(' ');
    tag->openClose.text = QLatin1Char('<') + upper + QLatin1Char('>');
    tag->endSpace.text = QStringLiteral("</") + upper + QLatin1Char(' ');
    tag->endClose.text = QStringLiteral("</") + upper + QLatin1Char('>');
    m_tags.push_back(std::move(tag));
    return *m_tags.back();
}

qsizetype TAPEHBevallasXMLReader::find(const QString& pattern, qsizetype from, qsizetype end)
{
    if (from >= end) return -1;
    const qsizetype at = QStringView(m_upper).sliced(from, end - from).indexOf(pattern);
    return at < 0 ? -1 : from + at;
}

namespace
{

template <class Pattern, class Finder>
qsizetype findMemo(Pattern& p, qsizetype from, qsizetype end, Finder&& finder)
{
    if (p.end == end && from >= p.from && (p.found < 0 || p.found >= from)) return p.found;
    p.from = from;
    p.end = end;
    p.found = finder(p.text, from, end);
    return p.found;
}

} // namespace

bool TAPEHBevallasXMLReader::extractBlock(TTextRange& source, TTextRange& dest, const Tag& constTag)
{
    Tag& tag = const_cast<Tag&>(constTag);
    auto finder = [this](const QString& pattern, qsizetype from, qsizetype end) {
        return find(pattern, from, end);
    };
    qsizetype start = findMemo(tag.openSpace, source.begin, source.end, finder);
    if (start < 0) start = findMemo(tag.openClose, source.begin, source.end, finder);
    qsizetype stop = findMemo(tag.endSpace, source.begin, source.end, finder);
    if (stop < 0) stop = findMemo(tag.endClose, source.begin, source.end, finder);
    if (start < 0 || stop < 0 || start >= stop) return false;
    const qsizetype after = stop + tag.endClose.text.size();
    dest = {start, after};
    source.begin = after;
    return true;
}

bool TAPEHBevallasXMLReader::extractValue(TTextRange& list, const Tag& constTag, QStringView& value)
{
    Tag& tag = const_cast<Tag&>(constTag);
    value = QStringView();
    auto finder = [this](const QString& pattern, qsizetype from, qsizetype end) {
        return find(pattern, from, end);
    };
    const qsizetype open = findMemo(tag.openClose, list.begin, list.end, finder);
    if (open < 0) return false;
    const qsizetype contentBegin = open + tag.openClose.text.size();
    const qsizetype close = findMemo(tag.endClose, contentBegin, list.end, finder);
    if (close < 0) return false;
    value = QStringView(m_text).sliced(contentBegin, close - contentBegin);
    list.begin = close + tag.endClose.text.size();
    return true;
}

bool TAPEHBevallasXMLReader::extractAttrElement(TTextRange& list, const Tag& constTag, QStringView& attr,
                                                QStringView& content)
{
    Tag& tag = const_cast<Tag&>(constTag);
    attr = QStringView();
    content = QStringView();
    auto finder = [this](const QString& pattern, qsizetype from, qsizetype end) {
        return find(pattern, from, end);
    };
    const qsizetype open = findMemo(tag.openSpace, list.begin, list.end, finder);
    if (open < 0) return false;
    const qsizetype attrBegin = open + tag.openSpace.text.size();
    const qsizetype gt =
        attrBegin < list.end
            ? QStringView(m_text).sliced(attrBegin, list.end - attrBegin).indexOf(QLatin1Char('>'))
            : -1;
    if (gt < 0) return false;
    const qsizetype contentBegin = attrBegin + gt + 1;
    const qsizetype close = findMemo(tag.endClose, contentBegin, list.end, finder);
    if (close < 0) return false;
    QStringView attrText = QStringView(m_text).sliced(attrBegin, gt);
    const qsizetype eq = attrText.indexOf(QLatin1Char('='));
    attr = eq < 0 ? QStringView() : attrText.sliced(eq + 1);
    if (attr.startsWith(QLatin1Char('"'))) attr = attr.sliced(1);
    if (attr.endsWith(QLatin1Char('"'))) attr.chop(1);
    content = QStringView(m_text).sliced(contentBegin, close - contentBegin);
    list.begin = close + tag.endClose.text.size();
    return true;
}

bool TAPEHBevallasXMLReader::ExtractBlock(TTextRange& source, TTextRange& dest, const QString& tag)
{
    dest = TTextRange{};
    return extractBlock(source, dest, tagFor(tag));
}

QString TAPEHBevallasXMLReader::ExtractValue(TTextRange& list, const QString& tag)
{
    QStringView value;
    extractValue(list, tagFor(tag), value);
    return value.toString();
}

bool TAPEHBevallasXMLReader::ExtractAttrElement(TTextRange& list, const QString& tag, QString& attr,
                                                QString& content)
{
    QStringView a, c;
    const bool found = extractAttrElement(list, tagFor(tag), a, c);
    attr = a.toString();
    content = c.toString();
    return found;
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

    // In merge mode a person of the file replaces the first document of the
    // same name and tax identifier, documents appended on the way included.
    QHash<QString, int> byPerson;
    if (merge)
        for (int i = docs.Count() - 1; i >= 0; --i)
            byPerson.insert(key(docs.Items(i)->Name(), docs.Items(i)->TaxId()), i);

    auto valueOf = [this](TTextRange& range, const Tag& tag) {
        QStringView v;
        extractValue(range, tag, v);
        return UnescapeText(v);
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
                QStringView code, value;
                while (extractAttrElement(part, fieldTag, code, value))
                    fields->Add(makeLine(code, value));
            }
        }
        if (formId.isEmpty() || fields->IsEmpty() || taxpayerName.isEmpty() || taxpayerNumber.isEmpty() ||
            periodFrom <= 0 || periodTo <= 0) {
            ++m_blocksSkipped;
            continue;
        }
        ++m_blocksRead;

        int mainKind = 0;
        for (int kind : {1, 2, 5, 6, 7})
            if (formId == FormCodes[kind] + QLatin1Char('A')) mainKind = kind;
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
