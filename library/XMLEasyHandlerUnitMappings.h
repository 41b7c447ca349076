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

namespace library
{

class TCustomTalvexDataProvider;

// The settings the mappings write and read numbers and dates with.
const platform::TFormatSettings& XMLFormatSettings();

// A null value's text; a string that begins with it gets a "+" after it.
inline const QString XmlNullText = QStringLiteral("#NULL");
QString XmlEscapeNull(const QString& text);
// False for the null marker itself; otherwise the text with the escape undone.
bool XmlUnescapeNull(const QString& text, QString& value);

QString XmlFloatText(double value);
// At least one integer digit, a point and exactly four decimals.
QString XmlCurrencyText(std::int64_t scaled);
// "mm/dd/yyyy", "mm/dd/yyyy H:mm:ss" or "H:mm:ss" by which parts the value has.
QString XmlDateTimeText(double value);
// The text a value is written as; false for a kind without a text form (and
// for blobs, which only the record form writes).
bool XmlValueText(const TTalvexVariant& value, bool dateTimeAsText, QString& text);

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
