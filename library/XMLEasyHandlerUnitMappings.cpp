/*
 * Converts values between Variant and XML text, and moves them between a document's tree and its
 * value lists: a record keeps its values as attributes of one element, an element list as child
 * elements. Writing goes through XmlValueTextInto, which appends to a buffer kept by the caller;
 * reading goes through XmlTextOfUtf8 and then XmlUnescapeNull. Both directions share one null
 * marker, and a real text that begins with it carries an extra character, so the two sides must
 * change together. XmlRecordChunks takes another way for many records: it gathers them as XML text
 * and parses each chunk into the parent node, so the last records reach the tree only with a
 * Flush.
 */
#include "library/XMLEasyHandlerUnitMappings.h"

#include "library/GeneralCommon.h"
#include "platform/DateTime.h"
#include "platform/Exceptions.h"

#include <QLocale>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

using platform::Variant;

namespace library
{

namespace
{

// Fixed settings, so that a document reads the same under every user locale. ReadElementValues
// parses with them, while dateTimeText and currencyText lay out their characters by hand; a change
// on one side needs the same change on the other. The month comes first: 03/04/2024 is the fourth
// of March.
platform::TFormatSettings makeXmlSettings()
{
    platform::TFormatSettings s = platform::InvariantFormatSettings();
    s.CurrencyDecimals = 4;
    s.DecimalSeparator = QLatin1Char('.');
    s.DateSeparator = QLatin1Char('/');
    s.TimeSeparator = QLatin1Char(':');
    s.ShortDateFormat = QStringLiteral("mm/dd/yyyy");
    s.ShortTimeFormat = QStringLiteral("hh:nn:ss");
    s.LongTimeFormat = QStringLiteral("h:nn:ss");
    return s;
}

bool isIntegerKind(std::uint16_t t)
{
    switch (t) {
    case platform::varSmallint:
    case platform::varInteger:
    case platform::varShortInt:
    case platform::varByte:
    case platform::varWord:
    case platform::varLongWord:
    case platform::varInt64:
        return true;
    default:
        return false;
    }
}

// Writes the last two decimal digits of a value that is not negative and returns the position
// after them: 7 gives "07", 123 gives "23". No terminating zero is written.
char* twoDigits(char* out, int v)
{
    *out++ = static_cast<char>('0' + v / 10 % 10);
    *out++ = static_cast<char>('0' + v % 10);
    return out;
}

void floatText(XmlTextBuffer& out, double value)
{
    // Qt's shortest text pads large values with zeros where the standard
    // one switches to an exponent; zero and large values take Qt's form.
    if (std::fabs(value) < 1e15 && value != 0) {
        // The shortest text that reads back as the same double has at most 24 characters, so 32
        // bytes are enough. NaN fails the comparison above and takes Qt's form too.
        char* const p = out.Room(32);
        const auto r = std::to_chars(p, p + 32, value);
        if (r.ec == std::errc()) {
            out.Commit(r.ptr);
            return;
        }
    }
    const QByteArray text = QString::number(value, 'g', QLocale::FloatingPointShortest).toLatin1();
    out.Append(text.constData(), static_cast<size_t>(text.size()));
}

// Takes the amount in ten-thousandths and writes exactly four decimals without going through a
// double: -12345 gives "-1.2345" and 5 gives "0.0005".
void currencyText(XmlTextBuffer& out, std::int64_t scaled)
{
    const bool negative = scaled < 0;
    // Negating in unsigned arithmetic also works for the smallest 64-bit value, whose positive
    // counterpart does not fit a signed one.
    const unsigned long long magnitude =
        negative ? 0ULL - static_cast<unsigned long long>(scaled) : static_cast<unsigned long long>(scaled);
    char* p = out.Room(32);
    if (negative) *p++ = '-';
    p = std::to_chars(p, p + 24, magnitude / 10000).ptr;
    const int fraction = static_cast<int>(magnitude % 10000);
    *p++ = '.';
    p = twoDigits(p, fraction / 100);
    p = twoDigits(p, fraction % 100);
    out.Commit(p);
}

// Leaves out the part that is zero: a whole number gives the date alone, a value between -1 and 1
// other than zero gives the time alone, the rest give both with a space between. Zero itself
// counts as whole and is written as a date. Milliseconds are decoded but not written, so a value
// read back is exact to the second at best.
void dateTimeText(XmlTextBuffer& out, double value)
{
    char* p = out.Room(32);
    const double whole = std::trunc(value);
    int y = 0, m = 0, d = 0, h = 0, n = 0, sec = 0, ms = 0;
    platform::DecodeDateTime(value, y, m, d, h, n, sec, ms);
    const auto date = [&] {
        p = twoDigits(p, m);
        *p++ = '/';
        p = twoDigits(p, d);
        *p++ = '/';
        // The year is written as two pairs, 2024 as 20 and 24, which gives four digits for years
        // up to 9999.
        p = twoDigits(p, y / 100);
        p = twoDigits(p, y % 100);
    };
    const auto time = [&] {
        // The hour has no leading zero, as in LongTimeFormat, so five past nine is 9:05:00.
        p = std::to_chars(p, p + 4, h).ptr;
        *p++ = ':';
        p = twoDigits(p, n);
        *p++ = ':';
        p = twoDigits(p, sec);
    };
    if (value == whole) {
        date();
    } else if (whole != 0) {
        date();
        *p++ = ' ';
        time();
    } else {
        time();
    }
    out.Commit(p);
}

} // namespace

const platform::TFormatSettings& XMLFormatSettings()
{
    // Built on the first call and kept to the program's end, so callers may hold the reference.
    static const platform::TFormatSettings settings = makeXmlSettings();
    return settings;
}

// Undoes the marking done by XmlStringTextInto. A text equal to the marker means null: the answer
// is false and the output value stays untouched. A longer text that begins with the marker loses
// the one character after it, and other texts pass unchanged.
bool XmlUnescapeNull(const QString& text, QString& value)
{
    if (!text.startsWith(XmlNullText)) {
        value = text;
        return true;
    }
    if (text.size() == XmlNullText.size()) return false;
    value = text;
    value.remove(XmlNullText.size(), 1);
    return true;
}

void XmlFloatTextInto(XmlTextBuffer& out, double value)
{
    floatText(out, value);
}

void XmlCurrencyTextInto(XmlTextBuffer& out, std::int64_t scaled)
{
    currencyText(out, scaled);
}

void XmlDateTimeTextInto(XmlTextBuffer& out, double value)
{
    dateTimeText(out, value);
}

void XmlStringTextInto(XmlTextBuffer& out, QStringView text)
{
    // The buffer may already hold earlier text, so the position of the extra character is counted
    // from where this value starts.
    const size_t start = out.Size();
    XmlSafeUtf8Into(out, text);
    // A real text that begins with the null marker gets a plus sign after it, otherwise a text
    // equal to the marker would read back as null. The offset 5 has to stay equal to the marker's
    // length, because XmlUnescapeNull removes the character at that place. The test of the first
    // character spares most texts the full comparison.
    if (!text.isEmpty() && text.front() == u'#' && text.startsWith(XmlNullText)) out.Insert(start + 5, '+');
}

// Appends the value's text without clearing the buffer, so a caller can build a longer text around
// it. Null is settled before the type is looked at. For a type without a text form, such as a byte
// array, the answer is false and nothing is appended.
bool XmlValueTextInto(const Variant& v, bool dateTimeAsText, XmlTextBuffer& out)
{
    const std::uint16_t type = v.VarType();
    if (v.IsClear()) {
        XmlNullTextInto(out);
        return true;
    }
    if (isIntegerKind(type)) {
        // The full value: 64-bit values are not cut to 32 bits.
        XmlIntegerTextInto(out, v.ToInt64());
        return true;
    }
    switch (type) {
    case platform::varSingle:
    case platform::varDouble:
        floatText(out, v.ToDouble());
        return true;
    case platform::varCurrency:
        currencyText(out, v.ToCurrencyScaled());
        return true;
    case platform::varDate:
        // Without the text form a date is written as its plain day number, which ReadElementValues
        // then reads back as a float.
        if (dateTimeAsText)
            dateTimeText(out, v.ToDate());
        else
            floatText(out, v.ToDate());
        return true;
    case platform::varBoolean:
        XmlBooleanTextInto(out, v.ToBoolean());
        return true;
    case platform::varString:
    case platform::varOleStr:
        XmlStringTextInto(out, v.StringRef());
        return true;
    default:
        return false;
    }
}



// Uses a buffer of its own for each call; on false the caller's text keeps its old content.
bool XmlValueText(const TTalvexVariant& value, bool dateTimeAsText, QString& text)
{
    XmlTextBuffer out;
    if (!XmlValueTextInto(value.Value(), dateTimeAsText, out)) return false;
    text = QString::fromUtf8(out.Data(), static_cast<qsizetype>(out.Size()));
    return true;
}

namespace
{

// The UTF-8 bytes as UTF-16 at Out (room for one character per byte); the
// end of what was written, or null for a byte order mark, four-byte
// sequences and malformed text, which take Qt's way.
char16_t* decodeUtf8(std::string_view utf8, char16_t* out)
{
    // Bytes are handled as unsigned, since the range tests below would fail for a signed char
    // above 127.
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const unsigned char* const end = p + utf8.size();
    // The mark is left to Qt's decoder, as this loop would turn it into an ordinary character.
    if (utf8.size() >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) return nullptr;
    const auto continuation = [](unsigned char c) { return (c & 0xC0) == 0x80; };
    while (p != end) {
        // The lower bound C2 shuts out two-byte forms of ASCII, the test after E0 overlong
        // three-byte forms, and the test after ED surrogates. As an example, C3 A9 gives 3 shifted
        // left by 6, plus 29 hex, which is E9. A sequence cut off by the end of the input fails
        // the length test and answers null.
        const unsigned char c = *p;
        if (c < 0x80) {
            *out++ = c;
            ++p;
        } else if (c >= 0xC2 && c < 0xE0 && end - p >= 2 && continuation(p[1])) {
            *out++ = static_cast<char16_t>(((c & 0x1F) << 6) | (p[1] & 0x3F));
            p += 2;
        } else if (c >= 0xE0 && c < 0xF0 && end - p >= 3 && continuation(p[1]) && continuation(p[2]) &&
                   (c != 0xE0 || p[1] >= 0xA0) && (c != 0xED || p[1] < 0xA0)) {
            *out++ = static_cast<char16_t>(((c & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
            p += 3;
        } else {
            return nullptr;
        }
    }
    return out;
}

} // namespace

QString XmlTextOfUtf8(std::string_view utf8)
{
    // One UTF-16 unit per byte is the upper bound for what decodeUtf8 writes; the string is cut to
    // the real length afterwards.
    QString text(static_cast<qsizetype>(utf8.size()), Qt::Uninitialized);
    auto* const start = reinterpret_cast<char16_t*>(text.data());
    char16_t* const end = decodeUtf8(utf8, start);
    if (!end) return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    text.truncate(end - start);
    return text;
}

XmlSharedTexts::~XmlSharedTexts()
{
    release();
}

// Gives up only this object's own reference. Strings already handed out hold theirs, and the last
// of them frees the block. The capacity is kept, because Text derives the next block's size from
// it.
void XmlSharedTexts::release()
{
    if (m_block && !m_block->deref()) QTypedArrayData<char16_t>::deallocate(m_block);
    m_block = nullptr;
    m_used = 0;
}

// Places short texts one after another in a shared block and returns strings that point into it,
// which saves an allocation for each value. In exchange, one surviving string keeps its whole
// block in memory.
QString XmlSharedTexts::Text(std::string_view utf8)
{
    const auto size = static_cast<qsizetype>(utf8.size());
    // Long texts, which would leave much of a block unused, have their own.
    if (size == 0 || size > MaxBlockChars / 16) return XmlTextOfUtf8(utf8);
    // The extra unit is for the terminating zero. Starting from a capacity of 0, blocks hold 1024
    // units, then 2048, and so on up to MaxBlockChars.
    if (!m_block || m_used + size + 1 > m_capacity) {
        // Blocks grow from a small first one, so that a few values do not
        // hold a large block.
        const qsizetype capacity = std::min(MaxBlockChars, std::max<qsizetype>(1024, 2 * m_capacity));
        release();
        auto [header, text] = QTypedArrayData<char16_t>::allocate(capacity);
        if (!header) qBadAlloc();
        m_block = header;
        m_text = text;
        m_capacity = capacity;
    }
    char16_t* const start = m_text + m_used;
    char16_t* const end = decodeUtf8(utf8, start);
    // Units written before the failure are harmless: m_used has not moved, so the next text
    // overwrites them.
    if (!end) return XmlTextOfUtf8(utf8);
    // Ended by a zero, as every string's text is.
    *end = 0;
    m_used = (end - m_text) + 1;
    // The string built below adopts a reference without adding one, so it is counted here first.
    // Without this the block would be freed while strings still point into it.
    m_block->ref();
    return QString(
        QString::DataPointer(static_cast<QTypedArrayData<char16_t>*>(m_block), start, end - start));
}

// Checks the names once and keeps them as UTF-8, so that writing many records repeats neither
// step. A name that is no XML name raises here, before any record is written.
XmlRecordNames::XmlRecordNames(const std::vector<QString>& names)
{
    m_names.reserve(names.size());
    m_repeated.reserve(names.size());
    for (const QString& name : names) {
        CheckXmlName(name);
        m_names.push_back(name.toUtf8().toStdString());
        // Looks only at the names before this one, so the first of several equal names is not
        // marked: A, B, A gives 0, 0, 1.
        m_repeated.push_back(std::find(m_names.begin(), m_names.end() - 1, m_names.back()) != m_names.end() - 1
                                 ? 1
                                 : 0);
    }
}

void XmlRecordNames::AppendBlob(pugi::xml_node record, int index, const QByteArray& bytes) const
{
    // An empty blob has nothing to write and reads back as null.
    if (bytes.isEmpty()) return;
    record.append_child(Name(index)).append_child(pugi::node_cdata).set_value(BinToHex(bytes).toLatin1().constData());
}

namespace
{

// A chunk's text is parsed once it holds this much: small enough to be
// parsed while it is still in the cache.
constexpr size_t kRecordChunkBytes = 64 * 1024;

// What the chunks are parsed with: the escapes and CDATA they hold, and no
// other change to a value (no line-end or white-space normalization); a
// chunk without either takes the plainest parse.
constexpr unsigned kRecordChunkParse = pugi::parse_cdata | pugi::parse_escapes;
// This parse leaves escapes and CDATA undecoded, so it is right only while m_needsFullParse is
// false.
constexpr unsigned kPlainRecordChunkParse = pugi::parse_minimal;

} // namespace

// Prepares the fixed pieces of a record's text: the opening with the record's name, the closing
// tag, and for each field a space, its name, an equals sign and the opening quote.
XmlRecordChunks::XmlRecordChunks(pugi::xml_node parent, const QString& recordName, const XmlRecordNames& names)
    : m_parent(parent), m_open(std::string(1, '<').append(recordName.toUtf8().constData()))
{
    const std::string record = recordName.toUtf8().toStdString();
    m_close = "</" + record + ">";
    for (int i = 0; i < names.Count(); ++i) {
        m_names.emplace_back(names.Name(i));
        m_prefixes.emplace_back(" " + m_names.back() + "=\"");
    }
}

// Each field has its own attribute prefix, so a repeated name would put the same attribute twice
// into one start tag, which XML does not allow.
bool XmlRecordChunks::Fits(const XmlRecordNames& names)
{
    for (int i = 0; i < names.Count(); ++i)
        if (names.Repeated(i)) return false;
    return true;
}

// Escapes the value that was just appended, from the given position to the end of m_text. The
// greater-than sign needs no escape inside a quoted attribute value.
void XmlRecordChunks::escapeFrom(size_t start)
{
    // XML has no way to hold a zero: a text ends at its first one, as a
    // value set on the tree ends there.
    const void* const zero = std::memchr(m_text.Data() + start, '\0', m_text.Size() - start);
    if (zero) m_text.Truncate(static_cast<size_t>(static_cast<const char*>(zero) - m_text.Data()));
    // Values rarely hold a character to escape: look before copying.
    const char* const begin = m_text.Data() + start;
    const char* const end = m_text.Data() + m_text.Size();
    const char* p = begin;
    while (p != end && *p != '&' && *p != '<' && *p != '"')
        ++p;
    if (p == end) return;
    // Holds for the whole chunk until the next Flush; under the plain parse the escapes would stay
    // in the values as they are written.
    m_needsFullParse = true;
    // The escaped form is longer and goes back to the same place, so the original has to be copied
    // out first. The three characters a&b become seven.
    m_escaped.assign(begin, end);
    m_text.Truncate(start);
    for (const char c : m_escaped) {
        switch (c) {
        case '&':
            m_text.Append("&amp;", 5);
            break;
        case '<':
            m_text.Append("&lt;", 4);
            break;
        case '"':
            m_text.Append("&quot;", 6);
            break;
        default:
            m_text.Append(&c, 1);
            break;
        }
    }
}

// Collects the blob's element in m_children and not in m_text, where the record's start tag is
// still open for attributes. closeRecord puts the children behind that tag. Hexadecimal digits can
// never form the end mark of a CDATA section.
void XmlRecordChunks::appendBlob(int index)
{
    // An empty blob has nothing to write and reads back as null.
    if (m_bytes.isEmpty()) return;
    const std::string& name = m_names[static_cast<size_t>(index)];
    const QByteArray hex = BinToHex(m_bytes).toLatin1();
    m_needsFullParse = true;
    m_children.Append("<", 1);
    m_children.Append(name.data(), name.size());
    m_children.Append("><![CDATA[", 10);
    m_children.Append(hex.constData(), static_cast<size_t>(hex.size()));
    m_children.Append("]]></", 5);
    m_children.Append(name.data(), name.size());
    m_children.Append(">", 1);
}

// Ends the start tag that is still open in m_text, as an empty element when there are no blobs,
// otherwise followed by the children and the closing tag. The size is tested only here, so a chunk
// always ends on a whole record.
void XmlRecordChunks::closeRecord()
{
    if (m_children.Size() == 0) {
        m_text.Append("/>", 2);
    } else {
        m_text.Append(">", 1);
        m_text.Append(m_children.Data(), m_children.Size());
        m_text.Append(m_close.data(), m_close.size());
    }
    if (m_text.Size() >= kRecordChunkBytes) Flush();
}

// Parses the gathered records as new last children of the parent; with nothing gathered it does
// nothing. append_buffer works on a copy of the text, so the buffer can be reused at once. It is
// emptied before the result is tested, so a chunk that raised is not parsed again by a later call.
void XmlRecordChunks::Flush()
{
    if (m_text.Size() == 0) return;
    const pugi::xml_parse_result result =
        m_parent.append_buffer(m_text.Data(), m_text.Size(),
                               m_needsFullParse ? kRecordChunkParse : kPlainRecordChunkParse, pugi::encoding_utf8);
    m_text.Clear();
    m_needsFullParse = false;
    if (!result)
        throw platform::Exception(
            QStringLiteral("Records could not be added: %1").arg(QString::fromUtf8(result.description())));
}

// Replaces the record values with the current node's attributes, all as strings or null, since an
// attribute carries no type. Blobs stand in child elements and are not read here. Without a
// current node the list is left empty.
void ReadRecordValues(TLightXMLDocument& document)
{
    TTalvexVariants& values = document.RecordValues();
    values.Clear();
    const pugi::xml_node node = document.CurrentNode();
    if (!node) return;
    for (const pugi::xml_attribute& attribute : node.attributes()) {
        const QString name = XmlTextOfUtf8(attribute.name());
        QString value;
        if (XmlUnescapeNull(XmlTextOfUtf8(attribute.value()), value))
            values.SetAsString(name, value);
        else
            values.SetAsVariant(name, Variant::Null());
    }
}

void WriteRecordValues(TLightXMLDocument& document, const QString& name)
{
    const auto& values = document.RecordValues().Items();
    std::vector<QString> names;
    for (const auto& value : values)
        names.push_back(value->Name());
    // Built before AddChild, so that a bad name raises while the document is still unchanged.
    const XmlRecordNames recordNames(names);
    document.AddChild(name);
    XmlTextBuffer buffer;
    XmlWriteRecord(document.CurrentNode(), recordNames, buffer,
                   [&](int i, XmlTextBuffer& text, QByteArray& bytes) {
                       // Names and values come from the same list in the same order, so one index
                       // serves both.
                       const Variant& value = values[static_cast<size_t>(i)]->Value();
                       if (value.IsByteArray()) {
                           bytes = value.ToBytes();
                           return XmlValueKind::Blob;
                       }
                       return XmlValueTextInto(value, true, text) ? XmlValueKind::Text : XmlValueKind::Nothing;
                   });
    document.GoParent();
}

bool IsSimpleTextElement(const pugi::xml_node& child)
{
    if (child.type() != pugi::node_element || child.first_attribute()) return false;
    const pugi::xml_node inner = child.first_child();
    return !inner || (!inner.next_sibling() && !inner.first_child() && !inner.first_attribute());
}

bool IsAttributedTextElement(const pugi::xml_node& child)
{
    if (child.type() != pugi::node_element || !child.first_attribute()) return false;
    const pugi::xml_node inner = child.first_child();
    return !inner || (!inner.next_sibling() && !inner.first_child() && !inner.first_attribute());
}

// Replaces the element values with the current node's simple child elements. An element with a
// ValueType has an attribute and is therefore read only with includeAttributed; without it, every
// value that is not null arrives as a string. Children with deeper content are passed over.
void ReadElementValues(TLightXMLDocument& document, bool includeAttributed)
{
    TTalvexVariants& values = document.ElementValues();
    values.Clear();
    document.Blocks().Clear();
    const pugi::xml_node node = document.CurrentNode();
    if (!node) return;
    const bool eof = document.Eof();
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (!IsSimpleTextElement(child) && !(includeAttributed && IsAttributedTextElement(child))) continue;
        const QString name = QString::fromUtf8(child.name());
        int kind = platform::varString;
        for (const pugi::xml_attribute& attribute : child.attributes()) {
            // The attribute's name is matched without regard to case and the first match decides.
            // A ValueType that is no number means string, while a number outside 16 bits, such as
            // 70000, raises.
            if (QString::fromUtf8(attribute.name()).toUpper() != QLatin1String("VALUETYPE")) continue;
            bool ok = false;
            const int number = QString::fromUtf8(attribute.value()).trimmed().toInt(&ok);
            if (ok && (number < 0 || number > 65535))
                throw platform::EConvertError(
                    QStringLiteral("ValueType %1 is out of range").arg(QString::fromUtf8(attribute.value())));
            kind = ok ? number : platform::varString;
            break;
        }
        const pugi::xml_node inner = child.first_child();
        const std::string_view bytes = inner ? inner.value() : "";
        const QString text = XmlTextOfUtf8(bytes);
        QString unescaped;
        if (!XmlUnescapeNull(text, unescaped)) {
            values.SetAsVariant(name, Variant::Null());
            continue;
        }
        // Only a string is written with the extra character after the marker, so the declared type
        // is not consulted.
        if (text.startsWith(XmlNullText)) {
            values.SetAsString(name, unescaped);
            continue;
        }
        switch (kind) {
        case platform::varSmallint:
        case platform::varInteger:
        case platform::varShortInt:
        case platform::varByte:
        case platform::varWord:
        case platform::varLongWord: {
            std::int64_t n = 0;
            // The quick reader gets the raw bytes first; what it refuses is trimmed and tried
            // again, and text that is no number gives 0.
            if (qint64 general = 0; !XmlPlainInteger(bytes, n))
                n = platform::TryStrToInt64(text.trimmed(), general) ? general : 0;
            // A number beyond 32 bits keeps its full value.
            if (n >= INT32_MIN && n <= INT32_MAX)
                values.SetAsInteger(name, static_cast<int>(n));
            else
                values.SetAsInt64(name, n);
            break;
        }
        case platform::varDouble: {
            double d = 0;
            if (!XmlPlainFloat(bytes, d) && !platform::TryStrToFloat(text.trimmed(), d, XMLFormatSettings())) d = 0;
            values.SetAsFloat(name, d);
            break;
        }
        case platform::varCurrency: {
            std::int64_t scaled = 0;
            if (!XmlExactCurrency(bytes, scaled)) {
                double d = 0;
                if (!platform::TryStrToFloat(text.trimmed(), d, XMLFormatSettings())) d = 0;
                // Rounds to whole ten-thousandths: 1.23456 becomes 12345.6 and then 12346. The
                // bound lies just below the 64-bit limit, so the cast cannot overflow; larger or
                // infinite amounts give 0.
                const double r = std::nearbyint(d * 10000.0);
                scaled = std::isfinite(r) && std::fabs(r) < 9.2e18 ? static_cast<std::int64_t>(r) : 0;
            }
            values.SetAsCurrency(name, scaled);
            break;
        }
        case platform::varDate: {
            const QString t = text.trimmed();
            if (document.DateTimeAsText()) {
                double d = 0;
                // An empty text gives 0, but a date that cannot be read raises, unlike numbers,
                // which fall back to 0.
                if (!t.isEmpty() && !platform::TryStrToDateTime(t, d, XMLFormatSettings()))
                    throw platform::EConvertError(QStringLiteral("'%1' is not a valid date and time").arg(t));
                values.SetAsDateTime(name, d);
            } else {
                double d = 0;
                if (!platform::TryStrToFloat(t, d, XMLFormatSettings())) d = 0;
                values.SetAsFloat(name, d);
            }
            break;
        }
        case platform::varBoolean:
            // Compared without trimming, so everything but exactly "1" is false.
            values.SetAsBoolean(name, text == QLatin1String("1"));
            break;
        default:
            values.SetAsString(name, text);
            break;
        }
    }
    document.SetCurrentNode(node);
    document.SetEof(eof);
}

// Writes each value as a text element, under a new child or directly into the current node. Values
// without a text form are left out. goUpAfter applies in both cases, so together with
// intoCurrentNode the cursor ends on the parent of the node it started on.
void WriteElementValues(TLightXMLDocument& document, const QString& name, bool goUpAfter, bool withValueType,
                        bool intoCurrentNode)
{
    if (!intoCurrentNode) document.AddChild(name);
    const TTalvexVariants& values = document.ElementValues();
    for (int i = 0; i < values.Count(); ++i) {
        const TTalvexVariant& value = *values.GetItem(i);
        QString text;
        if (!XmlValueText(value, document.DateTimeAsText(), text)) continue;
        document.AddTextElement(value.Name(), text);
        if (withValueType)
            document.LastElement()
                .append_attribute("ValueType")
                .set_value(std::to_string(value.GetVarType()).c_str());
    }
    if (goUpAfter) document.GoParent();
}

// The code is the index into the table, so 3 gives "boolean". Code 0 and codes past the table give
// an empty text.
QString XmlFieldTypeName(std::uint8_t fieldType)
{
    static const char* const names[] = {"",         "integer",  "string", "boolean", "float",
                                        "currency", "datetime", "blob",   "memo",    "largeint"};
    return fieldType < std::size(names) ? QString::fromLatin1(names[fieldType]) : QString();
}

// The reverse search, with exact case: "string" gives 2, and an unknown or empty name gives 0. The
// upper limit 9 has to follow the table in XmlFieldTypeName when a type is added.
std::uint8_t XmlFieldTypeFromName(const QString& name)
{
    for (std::uint8_t code = 1; code <= 9; ++code)
        if (XmlFieldTypeName(code) == name) return code;
    return 0;
}

} // namespace library
