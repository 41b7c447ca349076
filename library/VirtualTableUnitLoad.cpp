// Loading the in-memory table from a dataset or another table, and copying.

#include "library/DataSetInterface.h"
#include "library/VirtualTableUnit.h"
#include "platform/Exceptions.h"

using platform::Variant;

namespace library
{

namespace
{

bool supportedDataType(TFieldType type)
{
    return type != TFieldType::ftUnknown;
}

// The 64-bit type is not counted here, because it is read with AsLargeInt instead of AsInteger and
// has a branch of its own in setFromDataSet.
bool isIntegerType(TFieldType t)
{
    return t == TFieldType::ftSmallint || t == TFieldType::ftInteger || t == TFieldType::ftWord;
}

bool isDateType(TFieldType t)
{
    return t == TFieldType::ftDate || t == TFieldType::ftTime || t == TFieldType::ftDateTime ||
           t == TFieldType::ftTimeStamp;
}

// A value of a dataset field through the direct store of the target's own
// class; a target of another class keeps what it had.
void storeFromDataSet(TCustomVirtualField& target, const TDataSetField& source)
{
    // The source's type selects the reader and, for whole numbers, the target's kind selects the
    // store. Null is not tested here: copyMappedRecord deals with a null source before it calls
    // this.
    const TFieldType type = source.DataType();
    const std::uint8_t kind = target.FieldType();
    switch (type) {
    case TFieldType::ftString:
    case TFieldType::ftWideString:
        // Text is cut to the field's size before the direct store: with a size of 3, "ABCD" is
        // stored as "ABC".
        target.StoreString(source.AsString().left(static_cast<qsizetype>(target.Size())));
        return;
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftBoolean:
    case TFieldType::ftLargeint: {
        // Whole numbers and Booleans are widened to 64 bits first, so one value serves the stores
        // below: true put into an integer field gives 1, and 5 put into a Boolean field gives
        // true.
        const std::int64_t value = type == TFieldType::ftBoolean    ? (source.AsBoolean() ? 1 : 0)
                                   : type == TFieldType::ftLargeint ? source.AsLargeInt()
                                                                    : source.AsInteger();
        if (kind == vftInteger)
            target.StoreInteger(static_cast<std::int32_t>(value));
        else if (kind == vftBoolean)
            target.StoreBoolean(value != 0);
        else if (kind == vftInt64)
            target.StoreInt64(value);
        else
            target.SetAsVariant(source.AsVariant());
        return;
    }
    case TFieldType::ftFloat:
        target.StoreFloat(source.AsFloat());
        return;
    case TFieldType::ftCurrency:
    case TFieldType::ftBCD:
        target.StoreCurrency(source.AsCurrency());
        return;
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftDateTime:
    case TFieldType::ftTimeStamp:
        target.StoreDateTime(source.AsDateTime());
        return;
    case TFieldType::ftBlob:
    case TFieldType::ftMemo:
        target.LoadFromBlobField(&source);
        return;
    case TFieldType::ftUnknown:
        return;
    }
}

// A value of a dataset field through the target's typed setter.
void setFromDataSet(TCustomVirtualField& target, const TDataSetField& source)
{
    // Used when no field map was given. Only the source's type is looked at, and any conversion is
    // left to the target's setter; an unknown type leaves the target as it was.
    const TFieldType type = source.DataType();
    if (type == TFieldType::ftString || type == TFieldType::ftWideString)
        target.SetAsString(source.AsString());
    else if (isIntegerType(type))
        target.SetAsInteger(source.AsInteger());
    else if (type == TFieldType::ftBoolean)
        target.SetAsBoolean(source.AsBoolean());
    else if (type == TFieldType::ftFloat)
        target.SetAsFloat(source.AsFloat());
    else if (type == TFieldType::ftCurrency || type == TFieldType::ftBCD)
        target.SetAsCurrency(source.AsCurrency());
    else if (isDateType(type))
        target.SetAsDateTime(source.AsDateTime());
    else if (type == TFieldType::ftBlob || type == TFieldType::ftMemo)
        target.LoadFromBlobField(&source);
    else if (type == TFieldType::ftLargeint)
        target.SetAsInt64(source.AsLargeInt());
}

// A value of another table's field through the target's typed setter.
void setFromField(TCustomVirtualField& target, const TCustomVirtualField& source)
{
    // The value is read in the source's own kind, so any conversion falls to the target's setter.
    // A kind not listed leaves the target unchanged.
    switch (source.FieldType()) {
    case vftInteger:
        target.SetAsInteger(source.AsInteger());
        break;
    case vftString:
        target.SetAsString(source.AsString());
        break;
    case vftBoolean:
        target.SetAsBoolean(source.AsBoolean());
        break;
    case vftFloat:
        target.SetAsFloat(source.AsFloat());
        break;
    case vftCurrency:
        target.SetAsCurrency(source.AsCurrency());
        break;
    case vftDateTime:
        target.SetAsDateTime(source.AsDateTime());
        break;
    case vftInt64:
        target.SetAsInt64(source.AsInt64());
        break;
    case vftBlob:
    case vftMemo:
        // Blob content goes only into a blob or memo field; a target of another kind keeps its
        // value.
        if (target.FieldType() == vftBlob || target.FieldType() == vftMemo) target.SetAsBlob(source.AsBlob());
        break;
    default:
        break;
    }
}

// Copies one record through a field map (one source per table field, or none):
// a null source gives a null value, anything else goes through store.
template <typename Source, typename Store>
void copyMappedRecord(TVirtualFields& fields, const std::vector<Source*>& map, bool setOthersNull, Store store)
{
    // This covers the mapped fields too, so it has to come before the copy, or it would wipe what
    // was just copied.
    if (setOthersNull)
        for (int i = 0; i < fields.Count(); ++i)
            fields.Items(i)->Clear();
    const int n = std::min(fields.Count(), static_cast<int>(map.size()));
    for (int i = 0; i < n; ++i) {
        const Source* source = map[i];
        if (!source) continue;
        TCustomVirtualField& target = *fields.Items(i);
        if (source->IsNull())
            target.SetNull(true);
        else
            store(target, *source);
    }
}

} // namespace

// Appends the dataset's rows, matching fields by name, in two passes: the first counts the rows,
// the second fills records appended in one call. The dataset must therefore be able to return to
// its first row. Its position and control state are put back afterwards, also when an exception is
// passed on.
void TVirtualTable::LoadFromQuery(TDataSet* query, bool clearFirst, bool)
{
    if (!query) return;
    // An update already begun by the caller is left open for the caller to end; EndUpdate runs
    // here only when this call opened the update.
    const bool wasUpdating = m_updating;
    BeginUpdate();
    if (clearFirst) EmptyTable();
    const TDataSetBookmark bookmark = query->GetBookmark();
    const bool controlsWereDisabled = query->ControlsDisabled();
    if (!controlsWereDisabled) query->DisableControls();
    const auto finish = [&] {
        query->GotoBookmark(bookmark);
        query->FreeBookmark(bookmark);
        if (!controlsWereDisabled) query->EnableControls();
        First();
        if (!wasUpdating) EndUpdate();
    };
    try {
        // One entry per table field, in field order, as copyMappedRecord expects. A field that the
        // dataset lacks, or holds in an unknown type, gets a null entry and is not written.
        std::vector<TDataSetField*> map;
        map.reserve(m_fields.Count());
        for (int i = 0; i < m_fields.Count(); ++i) {
            TDataSetField* f = query->FindField(m_fields.Items(i)->FieldName());
            map.push_back(f && supportedDataType(f->DataType()) ? f : nullptr);
        }
        // The rows are counted by reading them, not taken from the dataset's
        // own count, so a count that differs from what is delivered cannot
        // make the copy run past the new records.
        int rows = 0;
        for (query->First(); !query->Eof(); query->Next())
            ++rows;
        query->First();
        if (rows > 0) {
            AppendRecords(rows, false);
            // Relies on AppendRecords leaving the cursor on the last new record, and steps back to
            // the first new one: with 10 records and 3 rows added the index is 12, and 12 - 3 + 1
            // = 10.
            m_currentIndex = m_currentIndex - rows + 1;
            // The Eof test ends the copy early if the second pass delivers fewer rows than the
            // first one counted.
            for (int copied = 0; copied < rows && !query->Eof(); ++copied) {
                CopyRecordFromDataSet(query, &map, false);
                ++m_currentIndex;
                query->Next();
            }
            // After a full copy the index is one past the last filled record, 13 in the example
            // above, so it is brought back to 12.
            m_currentIndex = std::min(m_currentIndex, m_physicalCount - 1);
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

// Writes into the current record. With a map the values go through the direct stores; without one
// each dataset field is matched to a table field here and goes through the typed setters.
void TVirtualTable::CopyRecordFromDataSet(TDataSet* query, const std::vector<TDataSetField*>* fieldMap,
                                          bool setOthersNull)
{
    if (!query) return;
    if (fieldMap) {
        copyMappedRecord(m_fields, *fieldMap, setOthersNull, storeFromDataSet);
        return;
    }
    std::vector<bool> received(m_fields.Count(), false);
    for (int q = 0; q < query->FieldCount(); ++q) {
        const TDataSetField* source = query->Field(q);
        if (!supportedDataType(source->DataType())) continue;
        // The field at the same position is tried first, which spares a name search when both
        // sides share a layout. This comparison is case-sensitive, so a name that differs in case
        // goes on to FindField.
        TCustomVirtualField* target = m_fields.FieldByIndex(q);
        if (!target || target->FieldName() != source->FieldName())
            target = m_fields.FindField(source->FieldName());
        if (!target) continue;
        received[m_fields.IndexOf(target)] = true;
        if (source->IsNull())
            target->SetNull(true);
        else
            setFromDataSet(*target, *source);
    }
    // Fields that had a source keep what they received; only the rest become null.
    if (setOthersNull)
        for (int i = 0; i < m_fields.Count(); ++i)
            if (!received[i]) m_fields.Items(i)->SetNull(true);
}

void TVirtualTable::LoadFromTable(TVirtualTable* source, bool clearFirst)
{
    if (!source) return;
    // Such a load would append to the table it is reading, and with clearFirst it would first
    // empty its own source.
    if (source == this) throw platform::Exception(QStringLiteral("A table cannot be loaded from itself"));
    const bool wasUpdating = m_updating;
    BeginUpdate();
    if (clearFirst) EmptyTable();
    const int bookmark = GetBookmark();
    const auto finish = [&] {
        GotoBookmark(bookmark);
        if (!wasUpdating) EndUpdate();
    };
    try {
        std::vector<TCustomVirtualField*> map;
        map.reserve(m_fields.Count());
        for (int i = 0; i < m_fields.Count(); ++i)
            map.push_back(source->FieldByName(m_fields.Items(i)->FieldName()));
        source->First();
        while (!source->Eof(true)) {
            Append();
            CopyRecordFromTable(source, &map, false);
            source->Next();
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

void TVirtualTable::CopyRecordFromTable(TVirtualTable* source,
                                        const std::vector<TCustomVirtualField*>* fieldMap, bool setOthersNull)
{
    if (!source) return;
    if (fieldMap) {
        copyMappedRecord(m_fields, *fieldMap, setOthersNull, setFromField);
        return;
    }
    std::vector<bool> received(m_fields.Count(), false);
    for (int s = 0; s < source->Fields().Count(); ++s) {
        const TCustomVirtualField* from = source->Fields().Items(s);
        TCustomVirtualField* target = m_fields.FindField(from->FieldName());
        if (!target) continue;
        received[m_fields.IndexOf(target)] = true;
        if (from->IsNull())
            target->SetNull(true);
        else
            setFromField(*target, *from);
    }
    if (setOthersNull)
        for (int i = 0; i < m_fields.Count(); ++i)
            if (!received[i]) m_fields.Items(i)->SetNull(true);
}

// Copies field definitions and records. The MasterFields text has to be read before the indexes it
// is built from are cleared, and the records can be loaded only once the new fields exist.
void TVirtualTable::AssignTo(TVirtualTable* dest)
{
    if (!dest) throw platform::Exception(QStringLiteral("Destination class must be TVirtualTable!"));
    if (dest == this) return;
    // The destination's own definitions are replaced, not extended by copies.
    const QString masterFields = dest->MasterFields();
    dest->EmptyTable();
    // These indexes are positions in the old field list, which is about to be replaced.
    dest->m_detailFieldIndexes.clear();
    dest->m_fields.Clear();
    dest->m_fields.CreateFromTable(this);
    // The link is named again against the new fields.
    if (dest->m_masterTable) dest->SetMasterFields(masterFields);
    dest->LoadFromTable(this, true);
}

// A null source is ignored, whereas AssignTo throws for a null destination.
void TVirtualTable::Assign(TVirtualTable* source)
{
    if (source) source->AssignTo(this);
}

} // namespace library
