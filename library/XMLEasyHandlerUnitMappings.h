#pragma once

// The XML mappings of the light XML document: loose values as child elements
// (the element form), records as attributes (the record form) and whole
// tables of a data provider (the table form). Numbers and dates are written
// with fixed settings (decimal point, month/day/year dates, "H:mm:ss" times),
// so the text never depends on the user's regional settings.

#include "library/XMLEasyHandlerUnit.h"

#include <QByteArray>
#include <QStringView>
#include "platform/DateTime.h"
#include "platform/FormatSettings.h"

#include <QString>

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace library
{

class TCustomTalvexDataProvider;

// The settings the mappings write and read numbers and dates with.
const platform::TFormatSettings& XMLFormatSettings();

// A null value's text; a string that begins with it gets a "+" after it.
inline const QString XmlNullText = QStringLiteral("#NULL");
// False for the null marker itself; otherwise the text with the escape undone.
bool XmlUnescapeNull(const QString& text, QString& value);

// The texts values are written as, appended to a caller's buffer in UTF-8 as
// the document holds it (see XmlSafeUtf8Into): "#NULL" for null, integers in
// full (64-bit values are not cut to 32 bits), the shortest float text,
// currency with exactly four decimals, dates as "mm/dd/yyyy", "mm/dd/yyyy
// H:mm:ss" or "H:mm:ss" by which parts the value has, "1"/"0", strings with
// the null escape.
inline void XmlNullTextInto(XmlTextBuffer& out)
{
    out.Append("#NULL", 5);
}
inline void XmlBooleanTextInto(XmlTextBuffer& out, bool value)
{
    char* const p = out.Room(1);
    *p = value ? '1' : '0';
    out.Commit(p + 1);
}
inline void XmlIntegerTextInto(XmlTextBuffer& out, std::int64_t value)
{
    char* const p = out.Room(24);
    out.Commit(std::to_chars(p, p + 24, value).ptr);
}
void XmlFloatTextInto(XmlTextBuffer& out, double value);
void XmlCurrencyTextInto(XmlTextBuffer& out, std::int64_t scaled);
void XmlDateTimeTextInto(XmlTextBuffer& out, double value);
void XmlStringTextInto(XmlTextBuffer& out, QStringView text);
// A value's text by its kind (a date as the float text without
// DateTimeAsText); false for a kind without a text form (and for blobs,
// which only the record form writes).
bool XmlValueTextInto(const platform::Variant& value, bool dateTimeAsText, XmlTextBuffer& out);
bool XmlValueText(const TTalvexVariant& value, bool dateTimeAsText, QString& text);

// Plain texts as the mappings write them, read without the general
// conversions; false for any other text, which takes the general way (the
// named values' getters and the invariant parses give the same value for the
// texts these accept). Integers: an optional "-" and 1 to 18 digits. Floats:
// decimal digits with an optional point and exponent. Currency: exact
// decimals, at most four of them, blanks and a sign allowed. Dates and times:
// the three date-time texts above.
// Inline: the table reader calls them for every value.
inline bool XmlPlainInteger(std::string_view text, std::int64_t& value)
{
    const bool negative = !text.empty() && text.front() == '-';
    if (negative) text.remove_prefix(1);
    // At most 18 digits, so the sum cannot overflow.
    if (text.empty() || text.size() > 18) return false;
    std::int64_t n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
    }
    value = negative ? -n : n;
    return true;
}

inline bool XmlPlainFloat(std::string_view text, double& value)
{
    const char* p = text.data();
    const char* const end = p + text.size();
    if (p != end && *p == '-') ++p;
    const auto digits = [&] {
        const char* const start = p;
        while (p != end && *p >= '0' && *p <= '9')
            ++p;
        return p != start;
    };
    if (!digits()) return false;
    if (p != end && *p == '.') {
        ++p;
        if (!digits()) return false;
    }
    if (p != end && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p != end && (*p == '+' || *p == '-')) ++p;
        if (!digits()) return false;
    }
    if (p != end) return false;
    const auto r = std::from_chars(text.data(), end, value);
    return r.ec == std::errc() && r.ptr == end;
}

inline bool XmlExactCurrency(std::string_view text, std::int64_t& scaled)
{
    const auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    size_t i = 0;
    // At most 18 digits, so the units fit without overflow.
    std::uint64_t units = 0;
    int digits = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (++digits > 18) return false;
        units = units * 10 + static_cast<unsigned>(text[i] - '0');
    }
    int decimals = 0;
    std::int64_t fraction = 0;
    if (i < text.size() && text[i] == '.') {
        for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
            if (++decimals > 4) return false;
            fraction = fraction * 10 + (text[i] - '0');
        }
    }
    if (i != text.size() || (digits == 0 && decimals == 0)) return false;
    for (; decimals < 4; ++decimals)
        fraction *= 10;
    const unsigned __int128 value = static_cast<unsigned __int128>(units) * 10000 + static_cast<std::uint64_t>(fraction);
    if (value > static_cast<unsigned __int128>(INT64_MAX)) return false;
    scaled = negative ? -static_cast<std::int64_t>(value) : static_cast<std::int64_t>(value);
    return true;
}

inline bool XmlPlainDateTime(std::string_view text, double& value)
{
    const char* s = text.data();
    const char* const end = s + text.size();
    const auto digits = [&](int count, int& out) {
        out = 0;
        for (int i = 0; i < count; ++i) {
            if (s == end || *s < '0' || *s > '9') return false;
            out = out * 10 + (*s++ - '0');
        }
        return true;
    };
    const auto next = [&](char c) { return s != end && *s++ == c; };
    double date = 0;
    bool hasDate = false;
    if (end - s > 2 && s[2] == '/') {
        int m = 0, d = 0, y = 0;
        if (!digits(2, m) || !next('/') || !digits(2, d) || !next('/') || !digits(4, y)) return false;
        if (!platform::TryEncodeDate(y, m, d, date)) return false;
        hasDate = true;
        if (s == end) {
            value = date;
            return true;
        }
        if (!next(' ')) return false;
    }
    int h = 0, n = 0, sec = 0;
    if (!(end - s > 1 && s[1] == ':' ? digits(1, h) : digits(2, h))) return false;
    if (!next(':') || !digits(2, n) || !next(':') || !digits(2, sec) || s != end) return false;
    double time = 0;
    if (!platform::TryEncodeTime(h, n, sec, 0, time)) return false;
    value = !hasDate ? time : (date < 0 ? date - time : date + time);
    return true;
}

// The text of UTF-8 bytes as the document holds them; every reader of the
// mappings decodes through it.
QString XmlTextOfUtf8(std::string_view utf8);

// The texts of many values decoded as XmlTextOfUtf8 decodes them, into
// shared blocks instead of an allocation each: every text is an ordinary
// QString over its own part of a block (ended by a zero), the block being
// counted like any string's text. Changing a text later copies it as usual;
// a block goes with its last text. A reader of many short values costs one
// allocation per block, and dropping the values later one release each.
class XmlSharedTexts
{
public:
    XmlSharedTexts() = default;
    ~XmlSharedTexts();
    XmlSharedTexts(const XmlSharedTexts&) = delete;
    XmlSharedTexts& operator=(const XmlSharedTexts&) = delete;

    QString Text(std::string_view utf8);

private:
    static constexpr qsizetype MaxBlockChars = 32768;
    void release();

    QArrayData* m_block = nullptr;
    char16_t* m_text = nullptr;
    qsizetype m_used = 0;
    qsizetype m_capacity = 0;
};

// The attribute names of a record in UTF-8, each checked as an XML name
// once, for writing many records of the same columns.
class XmlRecordNames
{
public:
    explicit XmlRecordNames(const std::vector<QString>& names);
    int Count() const { return static_cast<int>(m_names.size()); }
    const char* Name(int index) const { return m_names[static_cast<size_t>(index)].c_str(); }
    // An earlier column has the same name (its attribute takes the later value).
    bool Repeated(int index) const { return m_repeated[static_cast<size_t>(index)] != 0; }
    void SetAttribute(pugi::xml_node record, int index, const XmlTextBuffer& text) const
    {
        const char* const name = Name(index);
        if (!Repeated(index)) {
            record.append_attribute(name).set_value(text.Data(), text.Size());
            return;
        }
        // A name given twice keeps its first place and takes the later value.
        pugi::xml_attribute attribute = record.attribute(name);
        if (!attribute) attribute = record.append_attribute(name);
        attribute.set_value(text.Data(), text.Size());
    }
    // A child element holding the bytes as upper-case hexadecimal CDATA.
    void AppendBlob(pugi::xml_node record, int index, const QByteArray& bytes) const;

private:
    std::vector<std::string> m_names;
    std::vector<char> m_repeated;
};

enum class XmlValueKind
{
    Text,
    // A text with no character that markup escapes: numbers, dates,
    // "1"/"0" and the null text.
    PlainText,
    Blob,
    Nothing,
};

// The one record writer of the record and table forms: column by column,
// ValueOf (int column, XmlTextBuffer& text, QByteArray& bytes) appends the
// column's text and answers Text (or PlainText), or gives its blob bytes and answers Blob,
// or answers Nothing for a value without a text form. Texts become
// attributes in column order, blobs child elements. Buffer is scratch space
// kept between records.
template <typename ValueOf>
void XmlWriteRecord(pugi::xml_node record, const XmlRecordNames& names, XmlTextBuffer& buffer, ValueOf&& valueOf)
{
    QByteArray bytes;
    for (int i = 0; i < names.Count(); ++i) {
        buffer.Clear();
        switch (valueOf(i, buffer, bytes)) {
        case XmlValueKind::Text:
        case XmlValueKind::PlainText:
            names.SetAttribute(record, i, buffer);
            break;
        case XmlValueKind::Blob:
            names.AppendBlob(record, i, bytes);
            break;
        case XmlValueKind::Nothing:
            break;
        }
    }
}

// The table form's record writer for many records: each record is written
// as its text, and the text is parsed into the parent element a chunk at a
// time. The tree comes out as XmlWriteRecord builds it (so the document's
// text is the same), but the names and values stay in the parsed chunks
// instead of taking an allocation and a copy each. Names given twice take
// XmlWriteRecord (see Fits).
class XmlRecordChunks
{
public:
    XmlRecordChunks(pugi::xml_node parent, const QString& recordName, const XmlRecordNames& names);
    XmlRecordChunks(const XmlRecordChunks&) = delete;
    XmlRecordChunks& operator=(const XmlRecordChunks&) = delete;

    static bool Fits(const XmlRecordNames& names);

    // One record, ValueOf as for XmlWriteRecord. When ValueOf raises, the
    // record keeps the values written before, as XmlWriteRecord leaves it.
    template <typename ValueOf> void Write(ValueOf&& valueOf)
    {
        appendMarkup(m_open);
        m_children.Clear();
        size_t mark = m_text.Size();
        try {
            for (int i = 0; i < static_cast<int>(m_prefixes.size()); ++i) {
                mark = m_text.Size();
                appendMarkup(m_prefixes[static_cast<size_t>(i)]);
                const size_t start = m_text.Size();
                const XmlValueKind kind = valueOf(i, m_text, m_bytes);
                if (kind == XmlValueKind::Text || kind == XmlValueKind::PlainText) {
                    if (kind == XmlValueKind::Text) escapeFrom(start);
                    m_text.Append("\"", 1);
                    continue;
                }
                m_text.Truncate(mark);
                if (kind == XmlValueKind::Blob) appendBlob(i);
            }
        } catch (...) {
            m_text.Truncate(mark);
            closeRecord();
            throw;
        }
        closeRecord();
    }
    // Parses the records written so far into the parent element.
    void Flush();

private:
    // A piece of markup made once: its bytes with room to copy a fixed
    // amount, so that the short pieces need no library call.
    struct Markup
    {
        static constexpr size_t Copied = 32;
        std::string bytes;
        size_t size = 0;
        explicit Markup(const std::string& text) : bytes(text + std::string(Copied, '\0')), size(text.size()) {}
    };
    void appendMarkup(const Markup& markup)
    {
        if (markup.size > Markup::Copied) {
            m_text.Append(markup.bytes.data(), markup.size);
            return;
        }
        char* const p = m_text.Room(Markup::Copied);
        std::memcpy(p, markup.bytes.data(), Markup::Copied);
        m_text.Commit(p + markup.size);
    }
    void escapeFrom(size_t start);
    void appendBlob(int index);
    void closeRecord();

    pugi::xml_node m_parent;
    Markup m_open;
    std::string m_close;
    std::vector<Markup> m_prefixes;
    std::vector<std::string> m_names;
    XmlTextBuffer m_text;
    XmlTextBuffer m_children;
    std::string m_escaped;
    // The pending chunk holds an escape or a CDATA section.
    bool m_needsFullParse = false;
    QByteArray m_bytes;
};

// Record form: the current node's attributes into RecordValues; RecordValues
// as a new child element Name (blobs as hexadecimal CDATA children).
void ReadRecordValues(TLightXMLDocument& document);
void WriteRecordValues(TLightXMLDocument& document, const QString& name);

// Element form: the current node's simple child elements into ElementValues
// (a "ValueType" attribute gives the kind); ElementValues as child elements.
void ReadElementValues(TLightXMLDocument& document, bool includeAttributed);
void WriteElementValues(TLightXMLDocument& document, const QString& name, bool goUpAfter, bool withValueType,
                        bool intoCurrentNode);
bool IsSimpleTextElement(const pugi::xml_node& child);
bool IsAttributedTextElement(const pugi::xml_node& child);

// Table form. WriteDataProvider answers the field count of the last record
// written (0 for none); ReadDataProvider the number of records, -1 without
// the table element, -2 without the "Fields" element that WithFieldDefs asks for.
int WriteDataProvider(TLightXMLDocument& document, TCustomTalvexDataProvider& provider,
                      const QString& tableName, const QString& recordName, bool withFieldDefs,
                      int maxRecords = -1);
int WriteProviderRecord(TLightXMLDocument& document, TCustomTalvexDataProvider& provider,
                        const QString& recordName);
int ReadDataProvider(TLightXMLDocument& document, TCustomTalvexDataProvider& provider,
                     const QString& tableName, const QString& recordName, bool withFieldDefs);
int ReadProviderRecord(TLightXMLDocument& document, TCustomTalvexDataProvider& provider,
                       const QString& recordName, bool append);

// Field type names of the table form, by field type code; '' for a code
// without one.
QString XmlFieldTypeName(std::uint8_t fieldType);
// The code of a (lower-case) type name; 0 when unknown.
std::uint8_t XmlFieldTypeFromName(const QString& name);

} // namespace library
