#pragma once

// The XML mappings of the light XML document: loose values as child elements
// (the element form), records as attributes (the record form) and whole
// tables of a data provider (the table form). Numbers and dates are written
// with fixed settings (decimal point, month/day/year dates, "H:mm:ss" times),
// so the text never depends on the user's regional settings.

#include "library/XMLEasyHandlerUnit.h"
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

// Appends the text a value is written as, in UTF-8 as the document holds it
// (see XmlSafeUtf8Into), to a caller's buffer: "#NULL" for null, integers in
// full (64-bit values are not cut to 32 bits), the shortest float text,
// currency with exactly four decimals, dates as "mm/dd/yyyy", "mm/dd/yyyy
// H:mm:ss" or "H:mm:ss" by which parts the value has (the float text without
// DateTimeAsText), "1"/"0", strings with the null escape. False for a kind
// without a text form (and for blobs, which only the record form writes).
bool XmlValueTextInto(const platform::Variant& value, bool dateTimeAsText, std::string& out);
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

// The attribute names of a value list in UTF-8, each checked as an XML name
// once, for writing many records of the same values.
class XmlRecordNames
{
public:
    explicit XmlRecordNames(const TTalvexVariants& values);
    const char* Name(int index) const { return m_names[static_cast<size_t>(index)].c_str(); }
    // An earlier value has the same name (its attribute takes the later value).
    bool Repeated(int index) const { return m_repeated[static_cast<size_t>(index)]; }

private:
    std::vector<std::string> m_names;
    std::vector<bool> m_repeated;
};

// The one record writer: the values as attributes of Record (blob values as
// child elements holding upper-case hexadecimal CDATA), by the value texts
// above; Buffer is scratch space kept between records.
void XmlWriteRecord(pugi::xml_node record, const TTalvexVariants& values, const XmlRecordNames& names,
                    std::string& buffer);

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
