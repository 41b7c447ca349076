// The table form of the XML mappings: a table element, optional field
// definitions and one record element per record of a data provider.

#include "library/GeneralCommon.h"
#include "library/TalvexProviderUnit.h"
#include "library/VirtualTableUnit.h"
#include "library/VirtualTableWrapperUnit.h"
#include "library/XMLEasyHandlerUnitMappings.h"
#include "platform/Exceptions.h"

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
const TDataSetField* dataSetFieldOf(TCustomTalvexDataProvider& provider, const TCustomVirtualField& field)
{
    auto* dataSetProvider = dynamic_cast<TTalvexDataSetProvider*>(&provider);
    if (!dataSetProvider || !dataSetProvider->DataSet()) return nullptr;
    return dataSetProvider->DataSet()->FieldByName(field.FieldName());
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
        if (maxRecords == -1) {
            provider.First();
            while (!provider.Eof()) {
                result = WriteProviderRecord(document, provider, recordName);
                provider.Next();
            }
        } else {
            for (int written = 0; written < maxRecords && !provider.Eof(); ++written) {
                result = WriteProviderRecord(document, provider, recordName);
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
    const TCustomVirtualFields* fields = provider.Fields();
    const int count = fields ? fields->Count() : 0;
    const bool isTable = dynamic_cast<TTalvexVirtualTableProvider*>(&provider) != nullptr;
    const TTalvexVariants& values = document.RecordValues();
    for (int i = 0; i < count; ++i) {
        TCustomVirtualField& field = *fields->Items(i);
        const std::uint8_t type = field.FieldType();
        if (type == vftBlob || type == vftMemo) {
            if (!isTable) continue;
            QByteArray bytes;
            const QString wanted = field.FieldName().toUpper();
            for (pugi::xml_node child = document.CurrentNode().first_child(); child;
                 child = child.next_sibling()) {
                if (child.type() != pugi::node_element || QString::fromUtf8(child.name()).toUpper() != wanted)
                    continue;
                bytes = hexToBytes(QString::fromUtf8(child.child_value()));
                break;
            }
            // A null and an empty blob or memo both read back as null.
            if (bytes.isEmpty())
                field.SetNull(true);
            else
                field.SetAsBlob(bytes);
            continue;
        }
        const TTalvexVariant& value = *values.GetByName(field.FieldName());
        if (value.GetVarType() <= platform::varNull) {
            field.SetNull(true);
            continue;
        }
        switch (type) {
        case vftInteger:
            field.SetAsInteger(value.GetAsInteger());
            break;
        case vftString:
            field.SetAsString(value.GetAsString());
            break;
        case vftBoolean:
            field.SetAsBoolean(value.GetAsBoolean());
            break;
        case vftFloat:
            field.SetAsFloat(value.GetAsFloat());
            break;
        case vftCurrency:
            field.SetAsCurrency(platform::Currency::fromRaw(value.GetAsCurrency()));
            break;
        case vftDateTime:
            field.SetAsDateTime(value.GetAsDateTime());
            break;
        case vftInt64:
            field.SetAsInt64(value.GetAsInt64());
            break;
        default:
            break;
        }
    }
    return count;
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
    for (pugi::xml_node node = tableNode.first_child(); node; node = node.next_sibling())
        if (node.type() == pugi::node_element && QString::fromUtf8(node.name()).toUpper() == wanted) ++count;

    const bool wasUpdating = table->IsUpdating();
    table->BeginUpdate();
    try {
        table->EmptyTable();
        table->AppendRecords(count, false);
        // Records are filled by their physical place, so neither a filter nor
        // a sort of the table can send two records to the same place.
        int physical = 0;
        document.GoFirstSibling();
        while (!document.Eof()) {
            if (physical < count) table->SetCurrentIndex(physical);
            if (ReadProviderRecord(document, provider, recordName, false) >= 0) ++physical;
            document.GoNextSibling();
        }
    } catch (...) {
        if (!wasUpdating) table->EndUpdate();
        throw;
    }
    if (!wasUpdating) table->EndUpdate();
    table->First();
    return count;
}

} // namespace library
