// The table form of the XML mappings: a table element, optional field
// definitions and one record element per record of a data provider.

#include "library/GeneralCommon.h"
#include "library/TalvexProviderUnit.h"
#include "library/VirtualTableUnit.h"
#include "library/VirtualTableWrapperUnit.h"
#include "library/XMLEasyHandlerUnitMappings.h"
#include "platform/DateTime.h"
#include "platform/Exceptions.h"

#include <QSet>

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <strings.h>

using platform::Variant;

namespace library
{

namespace
{

// Blob text is upper-case hexadecimal; lower-case digits are read too.
QByteArray hexToBytes(const QString& text)
{
    return HexToBin(text.trimmed().toUpper());
}

TVirtualTable* providerTable(TCustomTalvexDataProvider& provider)
{
    auto* tableProvider = dynamic_cast<TTalvexVirtualTableProvider*>(&provider);
    if (!tableProvider || !tableProvider->Table())
        throw platform::Exception(
            QStringLiteral("The data provider '%1' has no table to read into").arg(provider.Name()));
    return tableProvider->Table();
}

// A dataset field's own value where the wrapper does not read the dataset
// (blobs, memos, 64-bit integers).
const TDataSetField* dataSetFieldOf(TTalvexDataSetProvider* dataSetProvider, const TCustomVirtualField& field)
{
    if (!dataSetProvider || !dataSetProvider->DataSet()) return nullptr;
    return dataSetProvider->DataSet()->FieldByName(field.FieldName());
}

const TDataSetField* dataSetFieldOf(TCustomTalvexDataProvider& provider, const TCustomVirtualField& field)
{
    return dataSetFieldOf(dynamic_cast<TTalvexDataSetProvider*>(&provider), field);
}

// Plain decimal texts as the table form writes them are read here without
// the general conversions; anything else takes the general way, so both
// give the same value.
bool plainInteger(const char* s, std::int64_t& value)
{
    // At most 18 digits, so the sum cannot overflow.
    const char* p = s + (*s == '-' ? 1 : 0);
    std::int64_t n = 0;
    int digits = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        if (++digits > 18) return false;
        n = n * 10 + (*p - '0');
    }
    if (digits == 0 || *p != '\0') return false;
    value = *s == '-' ? -n : n;
    return true;
}

bool plainDouble(const char* s, double& value)
{
    const char* end = s + std::strlen(s);
    const char* p = s + (*s == '-' ? 1 : 0);
    const auto digits = [&] {
        const char* start = p;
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
    const auto r = std::from_chars(s, end, value);
    return r.ec == std::errc() && r.ptr == end;
}

bool plainCurrency(const char* s, std::int64_t& scaled)
{
    const char* p = s;
    const bool negative = *p == '-';
    if (negative) ++p;
    std::int64_t units = 0;
    int digits = 0;
    while (*p >= '0' && *p <= '9') {
        if (++digits > 14) return false;
        units = units * 10 + (*p++ - '0');
    }
    if (digits == 0) return false;
    std::int64_t fraction = 0;
    int decimals = 0;
    if (*p == '.') {
        ++p;
        while (*p >= '0' && *p <= '9') {
            if (++decimals > 4) return false;
            fraction = fraction * 10 + (*p++ - '0');
        }
        if (decimals == 0) return false;
    }
    if (*p != '\0') return false;
    for (; decimals < 4; ++decimals)
        fraction *= 10;
    scaled = units * 10000 + fraction;
    if (negative) scaled = -scaled;
    return true;
}

// "mm/dd/yyyy", "mm/dd/yyyy H:mm:ss" or "H:mm:ss" as the table form writes
// them (the invariant date-time parse gives the same value).
bool plainDateTime(const char* s, double& value)
{
    const auto digits = [&](int count, int& out) {
        out = 0;
        for (int i = 0; i < count; ++i) {
            if (*s < '0' || *s > '9') return false;
            out = out * 10 + (*s++ - '0');
        }
        return true;
    };
    double date = 0;
    bool hasDate = false;
    if (s[0] && s[1] && s[2] == '/') {
        int m = 0, d = 0, y = 0;
        if (!digits(2, m) || *s++ != '/' || !digits(2, d) || *s++ != '/' || !digits(4, y)) return false;
        if (!platform::TryEncodeDate(y, m, d, date)) return false;
        hasDate = true;
        if (*s == '\0') {
            value = date;
            return true;
        }
        if (*s++ != ' ') return false;
    }
    int h = 0, n = 0, sec = 0;
    if (!(s[1] == ':' ? digits(1, h) : digits(2, h))) return false;
    if (*s++ != ':' || !digits(2, n) || *s++ != ':' || !digits(2, sec) || *s != '\0') return false;
    double time = 0;
    if (!platform::TryEncodeTime(h, n, sec, 0, time)) return false;
    value = !hasDate ? time : (date < 0 ? date - time : date + time);
    return true;
}

// QString::fromUtf8 for the common well-formed text of one to three byte
// sequences; anything else (four bytes, malformed input, a byte order mark)
// is left to it.
QString textOfUtf8(const char* s)
{
    const auto* p = reinterpret_cast<const unsigned char*>(s);
    const size_t length = std::strlen(s);
    const unsigned char* const end = p + length;
    if (length >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) return QString::fromUtf8(s);
    QString text(static_cast<qsizetype>(length), Qt::Uninitialized);
    auto* out = reinterpret_cast<char16_t*>(text.data());
    char16_t* const start = out;
    const auto continuation = [](unsigned char c) { return (c & 0xC0) == 0x80; };
    while (p != end) {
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
            return QString::fromUtf8(s);
        }
    }
    text.truncate(out - start);
    return text;
}

// A text value (null for a missing attribute or "#NULL") into a field, by
// the field's type, as the named values' getters convert it.
void setFieldFromText(TCustomVirtualField& field, const char* utf8)
{
    const bool marked = utf8 && utf8[0] == '#' && std::strncmp(utf8, "#NULL", 5) == 0;
    if (!utf8 || (marked && utf8[5] == '\0')) {
        field.SetNull(true);
        return;
    }
    const bool escaped = marked;
    const auto text = [&] {
        QString t = textOfUtf8(utf8);
        if (escaped) t.remove(5, 1);
        return t;
    };
    const auto general = [&] {
        TTalvexVariant value(QStringLiteral("V"));
        value.SetAsString(text());
        return value.Value();
    };
    std::int64_t n = 0;
    double d = 0;
    switch (field.FieldType()) {
    case vftInteger:
        if (!escaped && plainInteger(utf8, n) && n >= INT32_MIN && n <= INT32_MAX)
            field.SetAsInteger(static_cast<int>(n));
        else
            field.SetAsInteger(general().ToInteger());
        break;
    case vftInt64:
        if (!escaped && plainInteger(utf8, n))
            field.SetAsInt64(n);
        else
            field.SetAsInt64(general().ToInt64());
        break;
    case vftString:
        field.SetAsString(text());
        break;
    case vftBoolean: {
        // "1" and "0" as the general conversion reads them, found once.
        static const bool one = Variant(QStringLiteral("1")).ToBoolean();
        static const bool zero = Variant(QStringLiteral("0")).ToBoolean();
        if (utf8[0] == '1' && utf8[1] == '\0')
            field.SetAsBoolean(one);
        else if (utf8[0] == '0' && utf8[1] == '\0')
            field.SetAsBoolean(zero);
        else
            field.SetAsBoolean(general().ToBoolean());
        break;
    }
    case vftFloat:
        if (!escaped && plainDouble(utf8, d)) {
            field.SetAsFloat(d);
        } else {
            TTalvexVariant value(QStringLiteral("V"));
            value.SetAsString(text());
            field.SetAsFloat(value.GetAsFloat());
        }
        break;
    case vftCurrency:
        if (!escaped && plainCurrency(utf8, n)) {
            field.SetAsCurrency(platform::Currency::fromRaw(n));
        } else {
            TTalvexVariant value(QStringLiteral("V"));
            value.SetAsString(text());
            field.SetAsCurrency(platform::Currency::fromRaw(value.GetAsCurrency()));
        }
        break;
    case vftDateTime: {
        if (!escaped && plainDateTime(utf8, d)) {
            field.SetAsDateTime(d);
            break;
        }
        const QString t = text();
        if (t.isEmpty() || !platform::TryStrToDateTime(t, d, platform::InvariantFormatSettings())) {
            TTalvexVariant value(QStringLiteral("V"));
            value.SetAsString(t);
            d = value.GetAsDateTime();
        }
        field.SetAsDateTime(d);
        break;
    }
    default:
        break;
    }
}

struct FieldSlot
{
    TCustomVirtualField* field;
    QByteArray utf8;
    QString upper;
    bool ascii;
    bool blob;
};

bool isAscii(const char* s, size_t& length)
{
    bool ascii = true;
    length = 0;
    for (; s[length]; ++length)
        if (static_cast<unsigned char>(s[length]) >= 0x80) ascii = false;
    return ascii;
}

// Attribute names are matched ignoring case, as named values are looked up
// (which keep 63 characters of a name).
bool sameName(const char* attributeName, const FieldSlot& slot)
{
    if (std::strcmp(attributeName, slot.utf8.constData()) == 0) return true;
    size_t length = 0;
    if (isAscii(attributeName, length) && slot.ascii) {
        const size_t kept = std::min<size_t>(length, MaxValueNameLength);
        return kept == static_cast<size_t>(slot.utf8.size()) &&
               strncasecmp(attributeName, slot.utf8.constData(), kept) == 0;
    }
    QString name = QString::fromUtf8(attributeName);
    name.truncate(MaxValueNameLength);
    return name.toUpper() == slot.upper;
}

QByteArray blobOfRecord(const pugi::xml_node& record, const QString& fieldUpper)
{
    for (pugi::xml_node child = record.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element || QString::fromUtf8(child.name()).toUpper() != fieldUpper)
            continue;
        return hexToBytes(QString::fromUtf8(child.child_value()));
    }
    return QByteArray();
}

std::vector<FieldSlot> fieldSlots(const TCustomVirtualFields* fields)
{
    std::vector<FieldSlot> columns;
    for (int i = 0; fields && i < fields->Count(); ++i) {
        TCustomVirtualField* f = fields->Items(i);
        const QByteArray utf8 = f->FieldName().toUtf8();
        size_t length = 0;
        columns.push_back({f, utf8, f->FieldName().toUpper(), isAscii(utf8.constData(), length),
                           f->FieldType() == vftBlob || f->FieldType() == vftMemo});
    }
    return columns;
}

// One record element into the current record.
// True when no two value fields share a name (ignoring case) and every name
// is short enough to be kept whole: then attributes that carry exactly the
// field names in field order can be taken by position.
bool namesArePositional(const std::vector<FieldSlot>& columns)
{
    QSet<QString> seen;
    for (const FieldSlot& slot : columns) {
        if (slot.blob) continue;
        if (slot.upper.size() > MaxValueNameLength || seen.contains(slot.upper)) return false;
        seen.insert(slot.upper);
    }
    return true;
}

void readRecord(const pugi::xml_node& record, const std::vector<FieldSlot>& columns, bool isTable,
                bool positional, std::vector<const char*>& values)
{
    if (positional) {
        // The attributes as written: one per value field, in field order.
        values.clear();
        pugi::xml_attribute a = record.first_attribute();
        bool inOrder = true;
        for (const FieldSlot& slot : columns) {
            if (slot.blob) continue;
            if (!a || std::strcmp(a.name(), slot.utf8.constData()) != 0) {
                inOrder = false;
                break;
            }
            values.push_back(a.value());
            a = a.next_attribute();
        }
        if (inOrder && !a) {
            size_t next = 0;
            for (const FieldSlot& slot : columns) {
                if (!slot.blob) {
                    setFieldFromText(*slot.field, values[next++]);
                } else if (isTable) {
                    const QByteArray bytes = blobOfRecord(record, slot.upper);
                    if (bytes.isEmpty())
                        slot.field->SetNull(true);
                    else
                        slot.field->SetAsBlob(bytes);
                }
            }
            return;
        }
    }
    for (const FieldSlot& slot : columns) {
        if (slot.blob) {
            if (!isTable) continue;
            const QByteArray bytes = blobOfRecord(record, slot.upper);
            // A null and an empty blob or memo both read back as null.
            if (bytes.isEmpty())
                slot.field->SetNull(true);
            else
                slot.field->SetAsBlob(bytes);
            continue;
        }
        const char* value = nullptr;
        if (slot.upper.size() <= MaxValueNameLength) {
            for (pugi::xml_attribute a = record.first_attribute(); a; a = a.next_attribute()) {
                if (sameName(a.name(), slot)) {
                    value = a.value();
                    break;
                }
            }
        }
        setFieldFromText(*slot.field, value);
    }
}

// XML 1.0 cannot hold most control characters; they become "?" as the
// document's own writes make them.
QByteArray xmlSafeUtf8(const QString& text)
{
    const QChar* p = text.constData();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = p[i].unicode();
        if ((c < 0x20 && c != 0x09 && c != 0x0A && c != 0x0D) || c == 0xFFFE || c == 0xFFFF) {
            QString safe = text;
            for (qsizetype j = i; j < safe.size(); ++j) {
                const char16_t d = safe[j].unicode();
                if ((d < 0x20 && d != 0x09 && d != 0x0A && d != 0x0D) || d == 0xFFFE || d == 0xFFFF)
                    safe[j] = u'?';
            }
            return safe.toUtf8();
        }
    }
    return text.toUtf8();
}

// The UTF-8 of XmlEscapeNull and xmlSafeUtf8 together, into a buffer kept
// between values; false for text with surrogates, which take the general way.
bool safeUtf8Into(std::string& out, const QString& text)
{
    out.clear();
    const char16_t* p = reinterpret_cast<const char16_t*>(text.constData());
    const char16_t* const end = p + text.size();
    for (const char16_t* q = p; q != end; ++q) {
        const char16_t c = *q;
        if (c < 0x80) {
            const bool bad = c < 0x20 && c != 0x09 && c != 0x0A && c != 0x0D;
            out.push_back(bad ? '?' : static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            return false;
        } else if (c == 0xFFFE || c == 0xFFFF) {
            out.push_back('?');
        } else {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    if (text.startsWith(XmlNullText)) out.insert(static_cast<size_t>(XmlNullText.size()), 1, '+');
    return true;
}

// XmlFloatText's text for values whose shortest digits print the same way
// here; large values (padded with zeros there) and zero take the general way.
bool floatTextInto(char* out, size_t capacity, double value, size_t& size)
{
    if (!(std::fabs(value) < 1e15) || value == 0) return false;
    const auto r = std::to_chars(out, out + capacity, value);
    if (r.ec != std::errc()) return false;
    size = static_cast<size_t>(r.ptr - out);
    return true;
}

// The texts of XmlCurrencyText and XmlDateTimeText, written into a buffer.
char* currencyText(char* out, std::int64_t scaled)
{
    const bool negative = scaled < 0;
    const unsigned long long magnitude =
        negative ? 0ULL - static_cast<unsigned long long>(scaled) : static_cast<unsigned long long>(scaled);
    if (negative) *out++ = '-';
    out = std::to_chars(out, out + 24, magnitude / 10000).ptr;
    const unsigned fraction = static_cast<unsigned>(magnitude % 10000);
    *out++ = '.';
    *out++ = static_cast<char>('0' + fraction / 1000);
    *out++ = static_cast<char>('0' + fraction / 100 % 10);
    *out++ = static_cast<char>('0' + fraction / 10 % 10);
    *out++ = static_cast<char>('0' + fraction % 10);
    *out = '\0';
    return out;
}

char* twoDigits(char* out, int v)
{
    *out++ = static_cast<char>('0' + v / 10 % 10);
    *out++ = static_cast<char>('0' + v % 10);
    return out;
}

char* dateTimeText(char* out, double value)
{
    const double whole = std::trunc(value);
    const auto date = [&] {
        int y = 0, m = 0, d = 0;
        platform::DecodeDate(value, y, m, d);
        out = twoDigits(out, m);
        *out++ = '/';
        out = twoDigits(out, d);
        *out++ = '/';
        out = twoDigits(out, y / 100);
        out = twoDigits(out, y % 100);
    };
    const auto time = [&] {
        int h = 0, n = 0, sec = 0, ms = 0;
        platform::DecodeTime(value, h, n, sec, ms);
        out = std::to_chars(out, out + 4, h).ptr;
        *out++ = ':';
        out = twoDigits(out, n);
        *out++ = ':';
        out = twoDigits(out, sec);
    };
    if (value == whole) {
        date();
    } else if (whole != 0) {
        date();
        *out++ = ' ';
        time();
    } else {
        time();
    }
    *out = '\0';
    return out;
}

struct WriteColumn
{
    TCustomVirtualField* field;
    std::string name;
};

// Whether the records can be written straight into the tree: every name is
// an XML name and no two fields share one (an attribute written twice would
// replace the first).
bool canWriteDirectly(const TCustomVirtualFields* fields, const QString& recordName)
{
    if (!fields) return false;
    QSet<QString> names;
    try {
        TLightXMLDocument probe;
        probe.AddChild(recordName);
        for (int i = 0; i < fields->Count(); ++i) {
            const QString& name = fields->Items(i)->FieldName();
            if (names.contains(name)) return false;
            names.insert(name);
            probe.SetAttribute(name, QString());
            probe.AddTextElement(name, QString());
        }
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

void writeRecordDirectly(pugi::xml_node table, const std::string& recordName,
                         const std::vector<WriteColumn>& columns, TTalvexDataSetProvider* dataSetProvider,
                         std::string& text)
{
    pugi::xml_node record = table.append_child(recordName.c_str());
    char buffer[32];
    // Values go in with their lengths: pugixml need not measure them again.
    const auto put = [&](const char* name, const char* value, size_t size) {
        record.append_attribute(name).set_value(value, size);
    };
    const auto number = [&](const char* name, auto value) {
        put(name, buffer,
            static_cast<size_t>(std::to_chars(buffer, buffer + sizeof buffer, value).ptr - buffer));
    };
    for (const WriteColumn& column : columns) {
        TCustomVirtualField& field = *column.field;
        const char* name = column.name.c_str();
        if (field.IsNull()) {
            put(name, "#NULL", 5);
            continue;
        }
        switch (field.FieldType()) {
        case vftInteger:
            number(name, field.AsInteger());
            break;
        case vftString: {
            const QString value = field.AsString();
            if (safeUtf8Into(text, value)) {
                put(name, text.data(), text.size());
            } else {
                const QByteArray general = xmlSafeUtf8(XmlEscapeNull(value));
                put(name, general.constData(), static_cast<size_t>(general.size()));
            }
        } break;
        case vftBoolean:
            put(name, field.AsBoolean() ? "1" : "0", 1);
            break;
        case vftFloat: {
            const double value = field.AsFloat();
            size_t size = 0;
            if (floatTextInto(buffer, sizeof buffer, value, size)) {
                put(name, buffer, size);
            } else {
                const QByteArray general = XmlFloatText(value).toLatin1();
                put(name, general.constData(), static_cast<size_t>(general.size()));
            }
        } break;
        case vftCurrency:
            put(name, buffer, static_cast<size_t>(currencyText(buffer, field.AsCurrency().raw()) - buffer));
            break;
        case vftDateTime:
            put(name, buffer, static_cast<size_t>(dateTimeText(buffer, field.AsDateTime()) - buffer));
            break;
        case vftInt64: {
            const TDataSetField* source = dataSetFieldOf(dataSetProvider, field);
            number(name, source ? source->AsLargeInt() : field.AsInt64());
            break;
        }
        case vftBlob:
        case vftMemo: {
            const TDataSetField* source = dataSetFieldOf(dataSetProvider, field);
            const QByteArray bytes = source ? source->AsBytes() : field.AsBlob();
            if (!bytes.isEmpty())
                record.append_child(name)
                    .append_child(pugi::node_cdata)
                    .set_value(bytes.toHex().toUpper().constData());
            break;
        }
        default:
            break;
        }
    }
}

} // namespace

int WriteProviderRecord(TLightXMLDocument& document, TCustomTalvexDataProvider& provider,
                        const QString& recordName)
{
    TTalvexVariants& values = document.RecordValues();
    values.Clear();
    const TCustomVirtualFields* fields = provider.Fields();
    const int count = fields ? fields->Count() : 0;
    for (int i = 0; i < count; ++i) {
        TCustomVirtualField& field = *fields->Items(i);
        const QString& name = field.FieldName();
        if (field.IsNull()) {
            values.SetAsVariant(name, Variant::Null());
            continue;
        }
        switch (field.FieldType()) {
        case vftInteger:
            values.SetAsInteger(name, field.AsInteger());
            break;
        case vftString:
            values.SetAsString(name, field.AsString());
            break;
        case vftBoolean:
            values.SetAsBoolean(name, field.AsBoolean());
            break;
        case vftFloat:
            values.SetAsFloat(name, field.AsFloat());
            break;
        case vftCurrency:
            values.SetAsCurrency(name, field.AsCurrency().raw());
            break;
        case vftDateTime:
            values.SetAsDateTime(name, field.AsDateTime());
            break;
        case vftInt64: {
            const TDataSetField* source = dataSetFieldOf(provider, field);
            values.SetAsInt64(name, source ? source->AsLargeInt() : field.AsInt64());
            break;
        }
        case vftBlob:
        case vftMemo: {
            const TDataSetField* source = dataSetFieldOf(provider, field);
            values.SetAsBlob(name, source ? source->AsBytes() : field.AsBlob());
            break;
        }
        default:
            break;
        }
    }
    WriteRecordValues(document, recordName);
    return count;
}

int WriteDataProvider(TLightXMLDocument& document, TCustomTalvexDataProvider& provider,
                      const QString& tableName, const QString& recordName, bool withFieldDefs, int maxRecords)
{
    document.GoRoot();
    document.AddChild(tableName);
    const TCustomVirtualFields* fields = provider.Fields();
    if (withFieldDefs) {
        document.AddChild(QStringLiteral("Fields"));
        for (int n = 0; fields && n < fields->Count(); ++n) {
            const TCustomVirtualField& field = *fields->Items(n);
            document.AddChild(QStringLiteral("Field") + QString::number(n));
            document.SetAttribute(QStringLiteral("FieldName"), field.FieldName());
            const QString typeName = XmlFieldTypeName(field.FieldType());
            if (!typeName.isEmpty()) document.SetAttribute(QStringLiteral("FieldType"), typeName);
            document.GoParent();
        }
        document.GoParent();
    }
    int result = 0;
    provider.SaveBookmark();
    provider.DisableControls();
    const auto finish = [&] {
        provider.RestoreBookmark();
        provider.FreeBookmark();
        provider.EnableControls(true);
    };
    try {
        // Records go straight into the tree when nothing about the names asks
        // for the document's checks; the text is the same either way.
        const bool direct = canWriteDirectly(fields, recordName);
        std::vector<WriteColumn> columns;
        for (int i = 0; direct && i < fields->Count(); ++i)
            columns.push_back({fields->Items(i), fields->Items(i)->FieldName().toUtf8().toStdString()});
        const std::string recordUtf8 = recordName.toUtf8().toStdString();
        const pugi::xml_node tableNode = document.CurrentNode();
        std::string textBuffer;
        auto* const dataSetProvider = dynamic_cast<TTalvexDataSetProvider*>(&provider);
        const auto writeOne = [&] {
            if (direct) {
                writeRecordDirectly(tableNode, recordUtf8, columns, dataSetProvider, textBuffer);
                result = static_cast<int>(columns.size());
            } else {
                result = WriteProviderRecord(document, provider, recordName);
            }
        };
        if (maxRecords == -1) {
            provider.First();
            while (!provider.Eof()) {
                writeOne();
                provider.Next();
            }
        } else {
            for (int written = 0; written < maxRecords && !provider.Eof(); ++written) {
                writeOne();
                provider.Next();
            }
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
    document.GoParent();
    return result;
}

int ReadProviderRecord(TLightXMLDocument& document, TCustomTalvexDataProvider& provider,
                       const QString& recordName, bool append)
{
    if (document.NodeName().toUpper() != recordName.toUpper()) return -1;
    ReadRecordValues(document);
    if (append) provider.Append();
    const std::vector<FieldSlot> columns = fieldSlots(provider.Fields());
    std::vector<const char*> values;
    readRecord(document.CurrentNode(), columns,
               dynamic_cast<TTalvexVirtualTableProvider*>(&provider) != nullptr, namesArePositional(columns),
               values);
    return static_cast<int>(columns.size());
}

int ReadDataProvider(TLightXMLDocument& document, TCustomTalvexDataProvider& provider,
                     const QString& tableName, const QString& recordName, bool withFieldDefs)
{
    TVirtualTable* table = providerTable(provider);
    document.GoRoot();
    document.EnterChild(tableName);
    table->EmptyTable();
    if (document.NodeName().toUpper() != tableName.toUpper()) return -1;
    const pugi::xml_node tableNode = document.CurrentNode();

    if (withFieldDefs) {
        table->Fields().Clear();
        document.EnterChild(QStringLiteral("Fields"));
        if (document.NodeName().toUpper() != QLatin1String("FIELDS")) return -2;
        if (document.EnterChild()) {
            while (!document.Eof()) {
                if (document.NodeName().toUpper().startsWith(QLatin1String("FIELD"))) {
                    ReadRecordValues(document);
                    const QString name =
                        document.RecordValues().GetByName(QStringLiteral("FieldName"))->GetAsString();
                    const std::uint8_t code = XmlFieldTypeFromName(document.RecordValues()
                                                                       .GetByName(QStringLiteral("FieldType"))
                                                                       ->GetAsString()
                                                                       .toLower());
                    if (code != 0) table->Fields().AddField(name, code, -1, 0);
                }
                document.GoNextSibling();
            }
            document.GoParent();
        }
    } else if (!document.EnterChild()) {
        // A table element without children holds no records.
        return 0;
    }

    const QString wanted = recordName.toUpper();
    int count = 0;
    const QByteArray recordUtf8 = recordName.toUtf8();
    const auto isRecord = [&](const pugi::xml_node& node) {
        return node.type() == pugi::node_element && (std::strcmp(node.name(), recordUtf8.constData()) == 0 ||
                                                     QString::fromUtf8(node.name()).toUpper() == wanted);
    };
    for (pugi::xml_node node = tableNode.first_child(); node; node = node.next_sibling())
        if (isRecord(node)) ++count;

    const bool wasUpdating = table->IsUpdating();
    table->BeginUpdate();
    try {
        table->EmptyTable();
        table->AppendRecords(count, false);
        // Records are filled by their physical place, so neither a filter nor
        // a sort of the table can send two records to the same place.
        const std::vector<FieldSlot> columns = fieldSlots(provider.Fields());
        const bool positional = namesArePositional(columns);
        int physical = 0;
        std::vector<const char*> values;
        values.reserve(columns.size());
        for (pugi::xml_node node = tableNode.first_child(); node; node = node.next_sibling()) {
            if (!isRecord(node)) continue;
            table->SetCurrentIndex(physical++);
            readRecord(node, columns, true, positional, values);
        }
        document.SetCurrentNode(tableNode.last_child());
        document.SetEof(true);
    } catch (...) {
        if (!wasUpdating) table->EndUpdate();
        throw;
    }
    if (!wasUpdating) table->EndUpdate();
    table->First();
    return count;
}

} // namespace library
