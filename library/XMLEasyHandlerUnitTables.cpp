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
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>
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

// How a value reaches its field: through the field's setters, or, for the
// fields of a table being filled record by record (Direct), stored straight
// into the current record. Both leave the same value and null flag there:
// the record exists, so none of the setters' tests can stop them.
template <bool Direct> struct FieldStore
{
    static void Integer(TCustomVirtualField& f, int v)
    {
        if constexpr (Direct) f.StoreInteger(v); else f.SetAsInteger(v);
    }
    static void Int64(TCustomVirtualField& f, std::int64_t v)
    {
        if constexpr (Direct) f.StoreInt64(v); else f.SetAsInt64(v);
    }
    static void String(TCustomVirtualField& f, QString v)
    {
        if constexpr (Direct) f.StoreString(std::move(v)); else f.SetAsString(v);
    }
    static void Boolean(TCustomVirtualField& f, bool v)
    {
        if constexpr (Direct) f.StoreBoolean(v); else f.SetAsBoolean(v);
    }
    static void Float(TCustomVirtualField& f, double v)
    {
        if constexpr (Direct) f.StoreFloat(v); else f.SetAsFloat(v);
    }
    static void Currency(TCustomVirtualField& f, std::int64_t scaled)
    {
        if constexpr (Direct)
            f.StoreCurrency(platform::Currency::fromRaw(scaled));
        else
            f.SetAsCurrency(platform::Currency::fromRaw(scaled));
    }
    static void DateTime(TCustomVirtualField& f, double v)
    {
        if constexpr (Direct) f.StoreDateTime(v); else f.SetAsDateTime(v);
    }
};

// "1" and "0" as the general conversion reads them, found once.
bool booleanOfOne()
{
    static const bool one = Variant(QStringLiteral("1")).ToBoolean();
    return one;
}
bool booleanOfZero()
{
    static const bool zero = Variant(QStringLiteral("0")).ToBoolean();
    return zero;
}

// A text value (null for a missing attribute or "#NULL") into a field, by
// the field's type, as the named values' getters convert it; plain texts
// are read without decoding them. Plain string texts go into Shared's blocks
// when it is given.
template <bool Direct>
[[gnu::noinline]] void setFieldFromAnyText(TCustomVirtualField& field, const char* utf8, XmlSharedTexts* shared)
{
    using Store = FieldStore<Direct>;
    const bool marked = utf8 && utf8[0] == '#' && std::strncmp(utf8, "#NULL", 5) == 0;
    if (!utf8 || (marked && utf8[5] == '\0')) {
        field.SetNull(true);
        return;
    }
    const std::string_view bytes(utf8);
    // An escaped text is never plain: only its decoded form is read.
    const bool plain = !marked;
    const auto text = [&] {
        QString t = XmlTextOfUtf8(bytes);
        if (marked) t.remove(XmlNullText.size(), 1);
        return t;
    };
    // The named value getter's reading of the text.
    const auto general = [&](auto getter) {
        TTalvexVariant value(QStringLiteral("V"));
        value.SetAsString(text());
        return (value.*getter)();
    };
    std::int64_t n = 0;
    double d = 0;
    switch (field.FieldType()) {
    case vftInteger:
        if (plain && XmlPlainInteger(bytes, n) && n >= INT32_MIN && n <= INT32_MAX)
            Store::Integer(field, static_cast<int>(n));
        else
            Store::Integer(field, general(&TTalvexVariant::GetAsInteger));
        break;
    case vftInt64:
        if (plain && XmlPlainInteger(bytes, n))
            Store::Int64(field, n);
        else
            Store::Int64(field, general(&TTalvexVariant::GetAsInt64));
        break;
    case vftString:
        Store::String(field, shared && plain ? shared->Text(bytes) : text());
        break;
    case vftBoolean:
        if (bytes == "1")
            Store::Boolean(field, booleanOfOne());
        else if (bytes == "0")
            Store::Boolean(field, booleanOfZero());
        else
            Store::Boolean(field, general(&TTalvexVariant::GetAsBoolean));
        break;
    case vftFloat:
        Store::Float(field, plain && XmlPlainFloat(bytes, d) ? d : general(&TTalvexVariant::GetAsFloat));
        break;
    case vftCurrency:
        Store::Currency(field, plain && XmlExactCurrency(bytes, n) ? n : general(&TTalvexVariant::GetAsCurrency));
        break;
    case vftDateTime: {
        if (plain && XmlPlainDateTime(bytes, d)) {
            Store::DateTime(field, d);
            break;
        }
        const QString t = text();
        if (t.isEmpty() || !platform::TryStrToDateTime(t, d, platform::InvariantFormatSettings())) {
            TTalvexVariant value(QStringLiteral("V"));
            value.SetAsString(t);
            d = value.GetAsDateTime();
        }
        Store::DateTime(field, d);
        break;
    }
    default:
        break;
    }
}

// The same for the texts most values have: a text that does not begin with
// "#" and reads as its field type's plain form is stored here; any other
// takes the whole way above.
template <bool Direct>
inline void setFieldFromText(TCustomVirtualField& field, const char* utf8, XmlSharedTexts* shared)
{
    using Store = FieldStore<Direct>;
    if (utf8 && utf8[0] != '#') {
        const std::string_view bytes(utf8);
        std::int64_t n = 0;
        double d = 0;
        // Each case stores a plain text and returns; any other text leaves it.
        switch (field.FieldType()) {
        case vftInteger:
            if (XmlPlainInteger(bytes, n) && n >= INT32_MIN && n <= INT32_MAX)
                return Store::Integer(field, static_cast<int>(n));
            break;
        case vftInt64:
            if (XmlPlainInteger(bytes, n)) return Store::Int64(field, n);
            break;
        case vftString:
            return Store::String(field, shared ? shared->Text(bytes) : XmlTextOfUtf8(bytes));
        case vftBoolean:
            if (bytes == "1" || bytes == "0")
                return Store::Boolean(field, bytes == "1" ? booleanOfOne() : booleanOfZero());
            break;
        case vftFloat:
            if (XmlPlainFloat(bytes, d)) return Store::Float(field, d);
            break;
        case vftCurrency:
            if (XmlExactCurrency(bytes, n)) return Store::Currency(field, n);
            break;
        case vftDateTime:
            if (XmlPlainDateTime(bytes, d)) return Store::DateTime(field, d);
            break;
        default:
            break;
        }
    }
    setFieldFromAnyText<Direct>(field, utf8, shared);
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

// True when no two value fields share a name (ignoring case) and every name
// is short enough to be kept whole: then attributes that carry exactly the
// field names in field order can be taken by position.
bool namesArePositional(const std::vector<FieldSlot>& columns)
{
    QSet<QString> seen;
    for (const FieldSlot& slot : columns) {
        if (slot.blob) continue;
        // An empty name would match the missing attribute after the last one.
        if (slot.utf8.isEmpty() || slot.upper.size() > MaxValueNameLength || seen.contains(slot.upper)) return false;
        seen.insert(slot.upper);
    }
    return true;
}

// The same bytes up to the terminating zero; names are short, so this beats
// a library call.
bool sameBytes(const char* a, const char* b)
{
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

// One record element into the current record. Direct: the columns are the
// fields of the table being filled. Positional: the attributes are first taken as written, one per value field
// in field order; a record whose attributes are not exactly those is read
// again by name. Both ways give every field the same value (the names of
// positional fields differ even ignoring case), so the values stored before
// the difference shows are simply stored again.
template <bool Direct>
void readRecord(const pugi::xml_node& record, const std::vector<FieldSlot>& columns, bool isTable,
                bool positional, XmlSharedTexts* shared)
{
    // A null and an empty blob or memo both read back as null.
    const auto readBlob = [&record](const FieldSlot& slot) {
        const QByteArray bytes = blobOfRecord(record, slot.upper);
        if (bytes.isEmpty())
            slot.field->SetNull(true);
        else
            slot.field->SetAsBlob(bytes);
    };
    if (positional) {
        pugi::xml_attribute a = record.first_attribute();
        bool same = true;
        for (const FieldSlot& slot : columns) {
            if (slot.blob) {
                if (isTable) readBlob(slot);
                continue;
            }
            // A missing attribute has the empty name, which no field has here.
            if (!sameBytes(a.name(), slot.utf8.constData())) {
                same = false;
                break;
            }
            setFieldFromText<Direct>(*slot.field, a.value(), shared);
            a = a.next_attribute();
        }
        if (same && !a) return;
    }
    for (const FieldSlot& slot : columns) {
        if (slot.blob) {
            if (isTable) readBlob(slot);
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
        setFieldFromText<Direct>(*slot.field, value, shared);
    }
}

// Whether a field type has a value of its own in RecordValues (a null
// field of any type adds a null value).
bool hasValueKind(std::uint8_t type)
{
    switch (type) {
    case vftInteger:
    case vftString:
    case vftBoolean:
    case vftFloat:
    case vftCurrency:
    case vftDateTime:
    case vftInt64:
    case vftBlob:
    case vftMemo:
        return true;
    default:
        return false;
    }
}

// A non-null field's value into a named value, read through the field's
// typed getter (a dataset's own field for 64-bit integers and blobs).
void setFromField(TTalvexVariant& value, TCustomVirtualField& field, TTalvexDataSetProvider* dataSetProvider)
{
    switch (field.FieldType()) {
    case vftInteger:
        value.SetValue(Variant(field.AsInteger()));
        break;
    case vftString:
        value.SetValue(Variant(field.AsString()));
        break;
    case vftBoolean:
        value.SetValue(Variant(field.AsBoolean()));
        break;
    case vftFloat:
        value.SetValue(Variant(field.AsFloat()));
        break;
    case vftCurrency:
        value.SetValue(Variant::FromCurrencyScaled(field.AsCurrency().raw()));
        break;
    case vftDateTime:
        value.SetValue(Variant::FromDate(field.AsDateTime()));
        break;
    case vftInt64: {
        const TDataSetField* source = dataSetFieldOf(dataSetProvider, field);
        value.SetValue(Variant::FromInt64(source ? source->AsLargeInt() : field.AsInt64()));
        break;
    }
    case vftBlob:
    case vftMemo: {
        const TDataSetField* source = dataSetFieldOf(dataSetProvider, field);
        value.SetValue(Variant::FromBytes(source ? source->AsBytes() : field.AsBlob()));
        break;
    }
    default:
        break;
    }
}

// RecordValues from the provider's current record: emptied, then per field
// in field order a null value for a null field, else a value of the field's
// kind (nothing for a type without one).
void fillRecordValues(TTalvexVariants& values, const TCustomVirtualFields* fields,
                      TTalvexDataSetProvider* dataSetProvider)
{
    values.Clear();
    for (int i = 0; fields && i < fields->Count(); ++i) {
        TCustomVirtualField& field = *fields->Items(i);
        if (field.IsNull())
            values.SetAsVariant(field.FieldName(), Variant::Null());
        else if (hasValueKind(field.FieldType()))
            setFromField(*values.SetAsVariant(field.FieldName(), Variant::Null()), field, dataSetProvider);
    }
}

// A field's text, or its bytes for blobs and memos, as the record writer
// takes it: the same as its value in RecordValues would give.
XmlValueKind fieldText(TCustomVirtualField& field, TTalvexDataSetProvider* dataSetProvider, XmlTextBuffer& text,
                       QByteArray& bytes)
{
    if (field.IsNull()) {
        XmlNullTextInto(text);
        return XmlValueKind::PlainText;
    }
    switch (field.FieldType()) {
    case vftInteger:
        XmlIntegerTextInto(text, field.AsInteger());
        return XmlValueKind::PlainText;
    case vftString:
        XmlStringTextInto(text, field.AsString());
        return XmlValueKind::Text;
    case vftBoolean:
        XmlBooleanTextInto(text, field.AsBoolean());
        return XmlValueKind::PlainText;
    case vftFloat:
        XmlFloatTextInto(text, field.AsFloat());
        return XmlValueKind::PlainText;
    case vftCurrency:
        XmlCurrencyTextInto(text, field.AsCurrency().raw());
        return XmlValueKind::PlainText;
    case vftDateTime:
        XmlDateTimeTextInto(text, field.AsDateTime());
        return XmlValueKind::PlainText;
    case vftInt64: {
        const TDataSetField* source = dataSetFieldOf(dataSetProvider, field);
        XmlIntegerTextInto(text, source ? source->AsLargeInt() : field.AsInt64());
        return XmlValueKind::PlainText;
    }
    case vftBlob:
    case vftMemo: {
        const TDataSetField* source = dataSetFieldOf(dataSetProvider, field);
        bytes = source ? source->AsBytes() : field.AsBlob();
        return XmlValueKind::Blob;
    }
    default:
        return XmlValueKind::Nothing;
    }
}

} // namespace

int WriteProviderRecord(TLightXMLDocument& document, TCustomTalvexDataProvider& provider,
                        const QString& recordName)
{
    fillRecordValues(document.RecordValues(), provider.Fields(), dynamic_cast<TTalvexDataSetProvider*>(&provider));
    WriteRecordValues(document, recordName);
    return provider.Fields() ? provider.Fields()->Count() : 0;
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
    // Each record is written as WriteProviderRecord writes it, straight
    // from the fields; names are checked and converted once. RecordValues
    // get the last record written: filled before the step that ends a
    // limited walk, or after the walk, as a provider at its end stays on
    // its last record (as datasets and virtual tables do).
    std::optional<XmlRecordNames> names;
    std::optional<XmlRecordChunks> chunks;
    try {
        XmlTextBuffer buffer;
        pugi::xml_node tableNode = document.CurrentNode();
        const std::string recordUtf8 = recordName.toUtf8().toStdString();
        auto* const dataSetProvider = dynamic_cast<TTalvexDataSetProvider*>(&provider);
        const int count = fields ? fields->Count() : 0;
        std::vector<TCustomVirtualField*> columnFields;
        for (int i = 0; i < count; ++i)
            columnFields.push_back(fields->Items(i));
        const auto writeOne = [&] {
            if (!names) {
                CheckXmlName(recordName);
                std::vector<QString> columns;
                for (int i = 0; i < count; ++i)
                    columns.push_back(fields->Items(i)->FieldName().left(MaxValueNameLength));
                names.emplace(columns);
                if (XmlRecordChunks::Fits(*names)) chunks.emplace(tableNode, recordName, *names);
            }
            const auto valueOf = [&](int i, XmlTextBuffer& text, QByteArray& bytes) {
                return fieldText(*columnFields[static_cast<size_t>(i)], dataSetProvider, text, bytes);
            };
            if (chunks)
                chunks->Write(valueOf);
            else
                XmlWriteRecord(tableNode.append_child(recordUtf8.c_str()), *names, buffer, valueOf);
            result = count;
        };
        bool lastFilled = false;
        if (maxRecords == -1) {
            provider.First();
            while (!provider.Eof()) {
                writeOne();
                provider.Next();
            }
        } else {
            for (int written = 0; written < maxRecords && !provider.Eof(); ++written) {
                writeOne();
                if (written + 1 == maxRecords) {
                    fillRecordValues(document.RecordValues(), fields, dataSetProvider);
                    lastFilled = true;
                }
                provider.Next();
            }
        }
        if (chunks) chunks->Flush();
        if (names && !lastFilled) fillRecordValues(document.RecordValues(), fields, dataSetProvider);
    } catch (...) {
        // The records written so far stay, as they do when each goes
        // straight into the tree.
        if (chunks) {
            try {
                chunks->Flush();
            } catch (...) {
                // The walk's own error is the one to report.
            }
        }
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
    readRecord<false>(document.CurrentNode(), columns,
                      dynamic_cast<TTalvexVirtualTableProvider*>(&provider) != nullptr,
                      namesArePositional(columns), nullptr);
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
    const QByteArray recordUtf8 = recordName.toUtf8();
    const auto isRecord = [&](const pugi::xml_node& node) {
        const char* const name = node.name();
        return (sameBytes(name, recordUtf8.constData()) || QString::fromUtf8(name).toUpper() == wanted) &&
               node.type() == pugi::node_element;
    };

    // The record elements, found once: the fill below walks them alone.
    std::vector<pugi::xml_node> records;
    for (pugi::xml_node node = tableNode.first_child(); node; node = node.next_sibling())
        if (isRecord(node)) records.push_back(node);
    const int count = static_cast<int>(records.size());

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
        XmlSharedTexts texts;
        for (const pugi::xml_node& node : records) {
            table->SetCurrentIndex(physical++);
            readRecord<true>(node, columns, true, positional, &texts);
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
