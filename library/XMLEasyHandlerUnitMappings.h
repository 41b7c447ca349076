#pragma once

// The XML mappings of the light XML document: loose values as child elements
// (the element form), records as attributes (the record form) and whole
// tables of a data provider (the table form). Numbers and dates are written
// with fixed settings (decimal point, month/day/year dates, "H:mm:ss" times),
// so the text never depends on the user's regional settings.

#include "library/XMLEasyHandlerUnit.h"

#include <QByteArray>
#include <QStringView>
#include "platform/FormatSettings.h"

#include <QString>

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
void XmlIntegerTextInto(XmlTextBuffer& out, std::int64_t value);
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
bool XmlPlainInteger(std::string_view text, std::int64_t& value);
bool XmlPlainFloat(std::string_view text, double& value);
bool XmlExactCurrency(std::string_view text, std::int64_t& scaled);
bool XmlPlainDateTime(std::string_view text, double& value);

// The text of UTF-8 bytes as the document holds them; every reader of the
// mappings decodes through it.
QString XmlTextOfUtf8(std::string_view utf8);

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
        // A name given twice keeps its first place and takes the later value.
        pugi::xml_attribute attribute = Repeated(index) ? record.attribute(name) : pugi::xml_attribute();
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
    Blob,
    Nothing,
};

// The one record writer of the record and table forms: column by column,
// ValueOf (int column, XmlTextBuffer& text, QByteArray& bytes) appends the
// column's text and answers Text, or gives its blob bytes and answers Blob,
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
