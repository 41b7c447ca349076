/*
 * Keeps a table in memory by columns: a field holds one slot per record, and the table holds the
 * cursor, visibility flags and optional sort order. A record has a physical index (its slot in the
 * fields), an order position (its place in the sort) and a 1-based number among the visible
 * records. Navigation turns the cursor into an order position, looks for a visible neighbour and
 * stores that neighbour's physical index. Fields read the cursor through a pointer into the table,
 * so slots are removed before the cursor moves. Inserting and deleting must keep fields, flags,
 * order, numbering and bookmarks in step.
 */
#include "library/VirtualTableUnit.h"

#include "library/DataSetInterface.h"
#include "library/UsefulTypesUnitVariants.h"
#include "library/VirtualTableUnitFilter.h"
#include "platform/EditMask.h"
#include "platform/Exceptions.h"
#include "platform/FormatSettings.h"

#include <algorithm>

using platform::Currency;
using platform::TDateTime;
using platform::Variant;

namespace library
{

const std::array<const char*, 10> VirtualFieldTypeNames = {
    "Unknown", "Integer", "String", "Boolean", "Float", "Currency", "DateTime", "Blob", "Memo", "Int64"};

namespace
{

// Being noreturn, it lets a caller end a path with fail() and no return value. The conversion from
// UTF-8 keeps the accented letters of the Hungarian messages intact.
[[noreturn]] void fail(const char* utf8Text)
{
    throw platform::Exception(QString::fromUtf8(utf8Text));
}

// Types without an entry (string, blob, memo) get an empty format, and DisplayText shows such a
// string unmasked.
QString defaultDisplayFormat(std::uint8_t fieldType)
{
    switch (fieldType) {
    case vftInteger:
        return QStringLiteral("#,###,###,##0");
    case vftBoolean:
        // The text before the slash stands for false and the text after it for true, which is how
        // DisplayText splits it.
        return QStringLiteral("False/True");
    case vftFloat:
        return QStringLiteral("###,###,###,###,##0.##");
    case vftCurrency:
        return QStringLiteral("###,###,###,###,##0.00");
    case vftDateTime:
        return QStringLiteral("yyyy. mm. dd. ");
    case vftInt64:
        return QStringLiteral("###,###,###,###,###,##0");
    default:
        return QString();
    }
}

// The Hungarian settings with a blank as thousands separator, as the display
// texts have always shown numbers.
const platform::TFormatSettings& displaySettings()
{
    // Built once on first use, from a copy, so the blank separator does not reach other users of
    // the Hungarian settings.
    static const platform::TFormatSettings settings = [] {
        platform::TFormatSettings s = platform::HungarianFormatSettings();
        s.ThousandSeparator = QLatin1Char(' ');
        return s;
    }();
    return settings;
}

} // namespace

// ---------------------------------------------------------------------------
// TCustomVirtualField

TCustomVirtualField::TCustomVirtualField(TVirtualTable* owner, const QString& fieldName,
                                         std::uint8_t fieldType)
    : m_fieldType(fieldType), m_fieldName(fieldName), m_displayFormat(defaultDisplayFormat(fieldType))
{
    SetTable(owner);
}

// A field may be deleted directly while its table still lists it. The field lists call
// SetTable(nullptr) before they destroy a field, so this branch is skipped for them.
TCustomVirtualField::~TCustomVirtualField()
{
    if (m_table) {
        // The list still holds this field: take it out without a second delete.
        std::unique_ptr<TCustomVirtualField> self = m_table->Fields().Remove(this);
        (void)self.release();
    }
    m_table = nullptr;
}

void TCustomVirtualField::SetOptions(std::uint16_t options)
{
    // The check comes before the assignment, so a refused value leaves the old options in place.
    if (options & vfoRunningTotals)
        throw platform::Exception(
            QStringLiteral("Running totals (option bit 1) are not supported on the field \"%1\"")
                .arg(m_fieldName));
    m_options = options;
}

void TCustomVirtualField::SetSize(std::int64_t size)
{
    m_size = size;
}

// The field keeps a pointer to the table's cursor rather than a copy, so each cursor move is seen
// without telling the fields. A detached field points at the shared NoTableIndex instead, which
// keeps the pointer valid.
void TCustomVirtualField::SetTable(TVirtualTable* table)
{
    m_table = table;
    m_currentIndex = table ? table->CurrentIndexRef() : &NoTableIndex;
}

// Without a table or without records the value reads as null. With records present, a cursor
// outside the table or outside this field's slots raises "No record!" instead.
bool TCustomVirtualField::nullValue() const
{
    if (!m_table || m_table->PhysicalRecordCount() == 0) return true;
    const int cur = current();
    if (cur < 0 || cur >= m_table->PhysicalRecordCount() || cur >= SlotCount()) noRecord();
    return m_nulls[cur] != 0;
}

void TCustomVirtualField::noRecord()
{
    fail("No record!");
}

// A detached field ignores the call, while an attached one without slots raises, so null cannot be
// set before a record exists.
void TCustomVirtualField::SetNull(bool value)
{
    if (!m_table) return;
    const int cur = current();
    if (m_nulls.empty() || cur < 0 || cur >= SlotCount()) fail("No record!");
    m_nulls[cur] = value ? 1 : 0;
}

// A field without slots passes unchecked; writable() then answers false for it. The exception is
// for a field that has slots while the cursor points outside them.
void TCustomVirtualField::checkIndex() const
{
    if (!m_nulls.empty()) {
        const int cur = current();
        if (cur < 0 || cur >= SlotCount()) fail("Invalid record index!");
    }
}

void TCustomVirtualField::invalidRecordIndex()
{
    fail("Invalid record index!");
}

// False means there is no slot to write to. A cursor outside existing slots does not give false
// but raises from checkIndex().
bool TCustomVirtualField::writable() const
{
    checkIndex();
    return !m_nulls.empty();
}

// The base class stores null flags but no values, so its getters, sums and extremes answer with
// zero, false, an empty text or Null.
int TCustomVirtualField::integerValue() const
{
    return 0;
}
QString TCustomVirtualField::AsString() const
{
    return QString();
}
bool TCustomVirtualField::booleanValue() const
{
    return false;
}
double TCustomVirtualField::floatValue() const
{
    return 0;
}
Currency TCustomVirtualField::currencyValue() const
{
    return Currency();
}
TDateTime TCustomVirtualField::dateTimeValue() const
{
    return 0;
}
std::int64_t TCustomVirtualField::int64Value() const
{
    return 0;
}
TBlobVirtualData TCustomVirtualField::AsBlob() const
{
    return TBlobVirtualData();
}
QString TCustomVirtualField::AsMemo() const
{
    return QString();
}
// The base setters drop the value and leave the null flag as it was.
void TCustomVirtualField::SetAsInteger(int) {}
void TCustomVirtualField::SetAsString(const QString&) {}
void TCustomVirtualField::SetAsBoolean(bool) {}
void TCustomVirtualField::SetAsFloat(double) {}
void TCustomVirtualField::SetAsCurrency(Currency) {}
void TCustomVirtualField::SetAsDateTime(TDateTime) {}
void TCustomVirtualField::SetAsInt64(std::int64_t) {}
void TCustomVirtualField::SetAsBlob(const TBlobVirtualData&) {}
void TCustomVirtualField::SetAsMemo(const QString&) {}

Currency TCustomVirtualField::SumAsCurrency() const
{
    return Currency();
}
std::int64_t TCustomVirtualField::SumAsInt64() const
{
    return 0;
}
double TCustomVirtualField::SumAsFloat() const
{
    return 0;
}
Currency TCustomVirtualField::MaxAsCurrency() const
{
    return Currency();
}
std::int64_t TCustomVirtualField::MaxAsInt64() const
{
    return 0;
}
double TCustomVirtualField::MaxAsFloat() const
{
    return 0;
}
Currency TCustomVirtualField::MinAsCurrency() const
{
    return Currency();
}
std::int64_t TCustomVirtualField::MinAsInt64() const
{
    return 0;
}
double TCustomVirtualField::MinAsFloat() const
{
    return 0;
}

Variant TCustomVirtualField::AsVariant() const
{
    return Variant::Null();
}
void TCustomVirtualField::SetAsVariant(const Variant&) {}

// False tells the caller that nothing was written to the buffer.
bool TCustomVirtualField::GetData(void*) const
{
    return false;
}
bool TCustomVirtualField::SetData(const void*)
{
    return false;
}

// The field type picks both the getter and the formatter. OnGetText runs last, so a handler sees
// the finished text.
QString TCustomVirtualField::DisplayText() const
{
    const platform::TFormatSettings& s = displaySettings();
    QString text;
    switch (m_fieldType) {
    case vftInteger:
        text = platform::FormatFloat(m_displayFormat, AsInteger(), s);
        break;
    case vftInt64:
        text = platform::FormatFloat(m_displayFormat, static_cast<double>(AsInt64()), s);
        break;
    case vftString:
        text = m_displayFormat.isEmpty() ? AsString() : platform::FormatMaskText(m_displayFormat, AsString());
        break;
    case vftBoolean: {
        // With "False/True" the slash is at index 5: left(5) gives "False" and mid(6) gives
        // "True". A format without a slash leaves the text empty.
        const qsizetype slash = m_displayFormat.indexOf(u'/');
        if (slash >= 0) text = AsBoolean() ? m_displayFormat.mid(slash + 1) : m_displayFormat.left(slash);
        break;
    }
    case vftFloat:
        text = platform::FormatFloat(m_displayFormat, AsFloat(), s);
        break;
    case vftCurrency:
        text = platform::FormatCurr(m_displayFormat, AsCurrency(), s);
        break;
    case vftDateTime:
        text = platform::FormatDateTime(m_displayFormat, AsDateTime(), s);
        break;
    case vftBlob:
    case vftMemo:
        text = AsString();
        break;
    default:
        break;
    }
    if (OnGetText) {
        // The handler gets the field itself; the text is the result either way.
        OnGetText(const_cast<TCustomVirtualField&>(*this), text, true);
    }
    return text;
}

void TCustomVirtualField::StoreString(QString) {}
QString TCustomVirtualField::FetchString() const
{
    return QString();
}

// New slots start with flag 1, which means null, so a fresh record reads as null until something
// is stored. A count of zero or less adds nothing.
void TCustomVirtualField::AppendValues(int count)
{
    if (count > 0) m_nulls.resize(m_nulls.size() + count, 1);
}

// Appends a null slot and then shifts the flags to open the gap. With 3 records and index 1, last
// is 3, flags 1 and 2 move to 2 and 3, and flag 1 becomes null. An index at or behind the end
// keeps the appended slot; a negative one counts as 0.
void TCustomVirtualField::InsertValue(int index)
{
    AppendValue();
    const int last = SlotCount() - 1;
    if (last == 0 || index >= last) return;
    index = std::max(index, 0);
    // The source and target ranges overlap, so the move must run from the back or it would
    // overwrite flags not yet moved.
    std::move_backward(m_nulls.begin() + index, m_nulls.begin() + last, m_nulls.begin() + last + 1);
    m_nulls[index] = 1;
}

// Removes the slot under the table's cursor, so the table must call it for all fields before it
// changes the cursor. A cursor outside the slots removes nothing.
void TCustomVirtualField::DeleteValue()
{
    const int cur = current();
    if (cur >= 0 && cur < SlotCount()) m_nulls.erase(m_nulls.begin() + cur);
}

void TCustomVirtualField::RemoveValue()
{
    DeleteValue();
}

void TCustomVirtualField::ClearValues()
{
    m_nulls.clear();
    // clear() alone keeps the capacity; this asks for the memory back as well.
    m_nulls.shrink_to_fit();
}

// Makes the current record's value null; the slot itself stays, unlike with ClearValues.
void TCustomVirtualField::Clear()
{
    SetNull(true);
}

void TCustomVirtualField::LoadFromFile(const QString&) {}
void TCustomVirtualField::LoadFromStream(QIODevice*) {}
void TCustomVirtualField::LoadFromBlobField(const TDataSetField*) {}
void TCustomVirtualField::SaveToFile(const QString&) {}
void TCustomVirtualField::SaveToStream(QIODevice*) {}

// The name is compared with its letter case, unlike in FindField. Size, options and display format
// do not count.
bool TCustomVirtualField::SameDefinition(const TCustomVirtualField& other) const
{
    return m_fieldType == other.m_fieldType && m_fieldName == other.m_fieldName;
}

// ---------------------------------------------------------------------------
// Field lists

TCustomVirtualFields::TCustomVirtualFields(TVirtualTable* table) : m_table(table) {}

TCustomVirtualFields::~TCustomVirtualFields()
{
    // Clear() ends with Changed(), so the handler is dropped first and does not get a list that is
    // being destroyed.
    OnChange = nullptr;
    Clear();
}

void TCustomVirtualFields::Changed()
{
    if (OnChange) OnChange(*this);
}

// Raises for an index outside the list; FieldByIndex is the variant that answers null instead.
TCustomVirtualField* TCustomVirtualFields::Items(int index) const
{
    if (index < 0 || index >= Count()) fail("Érvénytelen index");
    return m_fields[index].get();
}

// A field in the list cannot be replaced through its index: a valid index raises too, just with
// another message.
void TCustomVirtualFields::SetItem(int index, const TCustomVirtualField* source)
{
    if (index < 0 || index >= Count()) fail("Érvénytelen index");
    throw platform::Exception(
        QStringLiteral("Cannot assign a %1 to a %1")
            .arg(source ? QStringLiteral("TCustomVirtualField") : QStringLiteral("nil")));
}

// Each field leaves the list before it is destroyed, and is detached so that its destructor does
// not go back to the table to remove itself. Changed() runs once at the end, also when the list
// was already empty.
void TCustomVirtualFields::Clear()
{
    while (!m_fields.empty()) {
        std::unique_ptr<TCustomVirtualField> field = std::move(m_fields.back());
        m_fields.pop_back();
        field->SetTable(nullptr);
    }
    Changed();
}

// Takes ownership but neither binds the field to the table nor gives it slots; AddField does both
// beforehand.
void TCustomVirtualFields::Add(std::unique_ptr<TCustomVirtualField> field)
{
    m_fields.push_back(std::move(field));
    Changed();
}

// Hands ownership back to the caller, with the field still bound to its table. A null field or one
// not in the list gives null and no change event.
std::unique_ptr<TCustomVirtualField> TCustomVirtualFields::Remove(TCustomVirtualField* field)
{
    if (!field) return nullptr;
    for (auto it = m_fields.begin(); it != m_fields.end(); ++it) {
        if (it->get() == field) {
            std::unique_ptr<TCustomVirtualField> out = std::move(*it);
            m_fields.erase(it);
            Changed();
            return out;
        }
    }
    return nullptr;
}

void TCustomVirtualFields::Delete(int index)
{
    if (index < 0 || index >= Count()) fail("Érvénytelen index");
    std::unique_ptr<TCustomVirtualField> field = std::move(m_fields[index]);
    m_fields.erase(m_fields.begin() + index);
    // Still bound, the field would search the list for itself from its destructor.
    field->SetTable(nullptr);
}

// Letter case is ignored. AddField does not refuse a name already in use, so with duplicates the
// first field in list order is found.
TCustomVirtualField* TCustomVirtualFields::FindField(const QString& name) const
{
    for (const auto& f : m_fields)
        if (f->FieldName().compare(name, Qt::CaseInsensitive) == 0) return f.get();
    return nullptr;
}

TCustomVirtualField* TCustomVirtualFields::FieldByIndex(int index) const
{
    return index >= 0 && index < Count() ? m_fields[index].get() : nullptr;
}

void TCustomVirtualFields::GetFieldNames(platform::TStringList& strings) const
{
    strings.Clear();
    for (const auto& f : m_fields)
        strings.Add(f->FieldName());
}

int TCustomVirtualFields::IndexOf(const TCustomVirtualField* field) const
{
    for (int i = 0; i < Count(); ++i)
        if (m_fields[i].get() == field) return i;
    return -1;
}

int TCustomVirtualFields::IndexOfName(const QString& name) const
{
    const TCustomVirtualField* f = FindField(name);
    return f ? IndexOf(f) : -1;
}

namespace
{

// Source types without a counterpart give vftUnknown, and the callers leave such columns out. With
// dateAsFloat the four date and time types become plain floating point fields.
std::uint8_t codeOfDataSetType(TFieldType type, bool dateAsFloat)
{
    switch (type) {
    case TFieldType::ftString:
    case TFieldType::ftWideString:
        return vftString;
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
        return vftInteger;
    case TFieldType::ftBoolean:
        return vftBoolean;
    case TFieldType::ftFloat:
        return vftFloat;
    case TFieldType::ftCurrency:
    case TFieldType::ftBCD:
        return vftCurrency;
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftDateTime:
    case TFieldType::ftTimeStamp:
        return dateAsFloat ? vftFloat : vftDateTime;
    case TFieldType::ftBlob:
        return vftBlob;
    case TFieldType::ftMemo:
        return vftMemo;
    case TFieldType::ftLargeint:
        return vftInt64;
    default:
        return vftUnknown;
    }
}

// Picks the columns whose display format CreateFromDataSet takes over from the source; other types
// keep the default format of the new field.
bool isNumericOrDate(TFieldType type)
{
    switch (type) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftBCD:
    case TFieldType::ftLargeint:
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftDateTime:
    case TFieldType::ftTimeStamp:
        return true;
    default:
        return false;
    }
}

} // namespace

// A null source leaves the present fields and records alone. Otherwise the records are emptied
// before the fields go, so AddField finds no records and creates fields without slots.
void TCustomVirtualFields::CreateFromDataSet(const TDataSet* dataSet, bool dateAsFloat, int stringSize)
{
    if (!dataSet) return;
    if (m_table) m_table->EmptyTable();
    Clear();
    for (int i = 0; i < dataSet->FieldCount(); ++i) {
        const TDataSetField* source = dataSet->Field(i);
        const std::uint8_t code = codeOfDataSetType(source->DataType(), dateAsFloat);
        if (code == vftUnknown) continue;
        TCustomVirtualField* field = AddField(source->FieldName(), code, -1, 0);
        if (isNumericOrDate(source->DataType())) field->SetDisplayFormat(source->DisplayFormat());
        if (code == vftString) {
            // A stringSize of 0 takes the source's size, a positive one applies to all string
            // fields, and a negative one leaves the size the field was created with.
            if (stringSize == 0)
                field->SetSize(source->Size());
            else if (stringSize > 0)
                field->SetSize(stringSize);
        }
    }
}

// Works like CreateFromDataSet, but dates stay dates and display formats keep their defaults, as
// no format is read from the definitions.
void TCustomVirtualFields::CreateFromFieldDefs(const std::vector<TFieldDef>* fieldDefs, int stringSize)
{
    if (!fieldDefs) return;
    if (m_table) m_table->EmptyTable();
    Clear();
    for (const TFieldDef& def : *fieldDefs) {
        const std::uint8_t code = codeOfDataSetType(def.DataType, false);
        if (code == vftUnknown) continue;
        TCustomVirtualField* field = AddField(def.Name, code, -1, 0);
        if (code == vftString) {
            if (stringSize == 0)
                field->SetSize(def.Size);
            else if (stringSize > 0)
                field->SetSize(stringSize);
        }
    }
}

// Adds to the fields already present, without clearing them. Name, type, size and options are
// taken over; the display format is the default of the type.
void TCustomVirtualFields::CreateFromTable(const TVirtualTable* source)
{
    if (!source) return;
    for (int i = 0; i < source->Fields().Count(); ++i) {
        const TCustomVirtualField* f = source->Fields().Items(i);
        AddField(f->FieldName(), f->FieldType(), static_cast<int>(f->Size()), f->Options());
    }
}

// Adds one field per value and likewise keeps existing fields. The values themselves are not
// stored, just their names and types.
void TCustomVirtualFields::CreateFromVariants(const TTalvexVariants* values)
{
    if (!values) return;
    for (int i = 0; i < values->Count(); ++i) {
        std::uint8_t code = vftUnknown;
        switch (values->GetItem(i)->GetVarType()) {
        // Null and empty values carry no type of their own, so their fields become strings.
        case platform::varEmpty:
        case platform::varNull:
        case platform::varOleStr:
        case platform::varString:
            code = vftString;
            break;
        case platform::varSmallint:
        case platform::varInteger:
        case platform::varShortInt:
        case platform::varByte:
        case platform::varWord:
        case platform::varLongWord:
            code = vftInteger;
            break;
        case platform::varSingle:
        case platform::varDouble:
            code = vftFloat;
            break;
        case platform::varCurrency:
            code = vftCurrency;
            break;
        case platform::varDate:
            code = vftDateTime;
            break;
        case platform::varBoolean:
            code = vftBoolean;
            break;
        case platform::varInt64:
            code = vftInt64;
            break;
        // Any other variant type leaves the code unknown, and that value gets no field.
        default:
            break;
        }
        if (code != vftUnknown) AddField(values->GetName(i), code, -1, 0);
    }
}

// Builds the field completely before it joins the list, so an OnChange handler meets it with its
// options, size and slots in place. Neither the name's uniqueness nor its content is checked.
TCustomVirtualField* TVirtualFields::AddField(const QString& name, std::uint8_t fieldType, int size,
                                              std::uint16_t options)
{
    TVirtualTable* owner = Table();
    std::unique_ptr<TCustomVirtualField> field;
    switch (fieldType) {
    case vftInteger:
        field = std::make_unique<TIntegerVirtualField>(owner, name);
        break;
    case vftString:
        field = std::make_unique<TStringVirtualField>(owner, name);
        break;
    case vftBoolean:
        field = std::make_unique<TBooleanVirtualField>(owner, name);
        break;
    case vftFloat:
        field = std::make_unique<TFloatVirtualField>(owner, name);
        break;
    case vftCurrency:
        field = std::make_unique<TCurrencyVirtualField>(owner, name);
        break;
    case vftDateTime:
        field = std::make_unique<TDateTimeVirtualField>(owner, name);
        break;
    case vftBlob:
        field = std::make_unique<TBlobVirtualField>(owner, name);
        break;
    case vftMemo:
        field = std::make_unique<TMemoVirtualField>(owner, name);
        break;
    case vftInt64:
        field = std::make_unique<TInt64VirtualField>(owner, name);
        break;
    default:
        fail("Ismeretlen mezőtípus!");
    }
    try {
        field->SetOptions(options);
    } catch (...) {
        // The field is not in the list yet; detaching it keeps its destructor from searching there
        // while the exception passes on.
        field->SetTable(nullptr);
        throw;
    }
    // A size of -1 means that the field keeps the size it was created with.
    if (size != -1) field->SetSize(size);
    // Every field needs one slot per record. Added to a table with 5 records, the new field gets 5
    // null slots, so the cursor stays valid for it.
    if (owner && owner->PhysicalRecordCount() > 0) field->AppendValues(owner->PhysicalRecordCount());
    TCustomVirtualField* result = field.get();
    Add(std::move(field));
    return result;
}

// ---------------------------------------------------------------------------
// TVirtualTable

TVirtualTable::TVirtualTable() : m_fields(this)
{
    ClearBookmarks();
}

TVirtualTable::~TVirtualTable()
{
    DetachMaster(true);
    // The fields are cleared while the table's other members still exist, so their change handler
    // can still use the table.
    m_fields.Clear();
}

// Picks the count that belongs to the filters now in force: both, the filter alone or the master
// link alone. Callers test anyFilterActive() first, because with neither in force it would answer
// the master count.
int& TVirtualTable::activeCounter()
{
    if (m_filtered && m_masterLinkActive) return m_bothCount;
    return m_filtered ? m_filterCount : m_masterCount;
}

// Either flag is enough to hide a record. Without an active filter the flags are not looked at, so
// leftovers in them do no harm.
bool TVirtualTable::IsVisible(int physicalIndex) const
{
    if (!anyFilterActive()) return true;
    return (m_recordFlags[physicalIndex] & (vtreFiltered | vtreMasterDetailFiltered)) == 0;
}

// Turns the physical cursor into an order position. The results -1 (in front of the table) and
// m_physicalCount (behind it) are not positions of records, so callers clamp them before indexing.
int TVirtualTable::currentPosition() const
{
    if (m_currentIndex < 0) return -1;
    if (m_currentIndex >= m_physicalCount) return m_physicalCount;
    return OrderPositionOf(m_currentIndex);
}

// Entry p counts the visible records among the first p order positions, so there is one entry more
// than records and the last is the total. Visible, hidden, visible gives 0, 1, 1, 2. The list is
// built on demand, and a size other than m_physicalCount + 1 marks it as out of date.
const std::vector<int>& TVirtualTable::visibleBefore() const
{
    if (static_cast<int>(m_visibleBefore.size()) != m_physicalCount + 1) {
        m_visibleBefore.assign(m_physicalCount + 1, 0);
        if (m_sorted && m_orderHoles > 0) {
            // Slot by slot, past the holes, rather than a tree search per position.
            int p = 0;
            for (const int physical : m_order) {
                if (physical < 0) continue;
                m_visibleBefore[p + 1] = m_visibleBefore[p] + (IsVisible(physical) ? 1 : 0);
                ++p;
            }
        } else {
            for (int p = 0; p < m_physicalCount; ++p)
                m_visibleBefore[p + 1] = m_visibleBefore[p] + (IsVisible(PhysicalAt(p)) ? 1 : 0);
        }
    }
    return m_visibleBefore;
}

// Must run before m_physicalCount grows, since the size test uses the old count. Inserting at
// position 1 into 0, 1, 1, 2 first repeats the 1, giving 0, 1, 1, 1, 2, then raises the entries
// from index 2 on: 0, 1, 2, 2, 3. A stale list is just dropped and rebuilt later.
void TVirtualTable::numberingInserted(int orderPosition)
{
    if (static_cast<int>(m_visibleBefore.size()) != m_physicalCount + 1) {
        m_visibleBefore.clear();
        return;
    }
    // A new record is visible: every count behind it grows by one.
    const int before = m_visibleBefore[orderPosition];
    m_visibleBefore.insert(m_visibleBefore.begin() + orderPosition + 1, before);
    for (auto it = m_visibleBefore.begin() + orderPosition + 1; it != m_visibleBefore.end(); ++it)
        ++*it;
}

// The mirror of numberingInserted, also run before the count changes. Removing the visible record
// at position 0 from 0, 1, 1, 2 leaves 0, 1, 2 and, after lowering the entries behind it, 0, 0, 1.
// The visibility must have been read before the flags are erased.
void TVirtualTable::numberingRemoved(int orderPosition, bool wasVisible)
{
    if (static_cast<int>(m_visibleBefore.size()) != m_physicalCount + 1) {
        m_visibleBefore.clear();
        return;
    }
    m_visibleBefore.erase(m_visibleBefore.begin() + orderPosition + 1);
    if (wasVisible)
        for (auto it = m_visibleBefore.begin() + orderPosition + 1; it != m_visibleBefore.end(); ++it)
            --*it;
}

// Turns the 1-based number of a visible record into its order position, or -1 if there is none.
// With counts 0, 1, 1, 2 and k = 2 the search runs over 1, 1, 2 and stops at position 2. Binary
// search works because the counts never fall.
int TVirtualTable::positionOfVisible(int k) const
{
    if (k < 1) return -1;
    if (!anyFilterActive()) return k <= m_physicalCount ? k - 1 : -1;
    const std::vector<int>& before = visibleBefore();
    // The first position whose count, itself included, reaches k.
    const auto it = std::lower_bound(before.begin() + 1, before.end(), k);
    return it == before.end() ? -1 : static_cast<int>(it - (before.begin() + 1));
}

// A short scan finds a near neighbour; past a long run of hidden records the
// numbering answers instead, so a walk never rescans a gap.
int TVirtualTable::nextVisiblePosition(int fromPosition) const
{
    if (!anyFilterActive()) return fromPosition + 1 < m_physicalCount ? std::max(fromPosition + 1, 0) : -1;
    // A start position of -1 begins the scan at the first record.
    const int start = std::max(fromPosition + 1, 0);
    const int scanEnd = std::min(m_physicalCount, start + 32);
    for (int p = start; p < scanEnd; ++p)
        if (IsVisible(PhysicalAt(p))) return p;
    if (scanEnd >= m_physicalCount) return -1;
    // visibleBefore()[scanEnd] counts the visible records in front of scanEnd; the one after those
    // is the nearest at or behind it. If 4 are counted, the fifth visible record is the answer, or
    // -1 if there is no fifth.
    return positionOfVisible(visibleBefore()[scanEnd] + 1);
}

// Looks at up to 32 positions backwards, then uses the numbering. The count up to and including
// scanEnd is also the number of the nearest visible record there, so positionOfVisible finds it
// directly. A start in front of the first record gives -1.
int TVirtualTable::priorVisiblePosition(int fromPosition) const
{
    const int start = std::min(fromPosition - 1, m_physicalCount - 1);
    const int scanEnd = std::max(start - 32, -1);
    for (int p = start; p > scanEnd; --p)
        if (IsVisible(PhysicalAt(p))) return p;
    if (scanEnd < 0) return -1;
    const int before = visibleBefore()[scanEnd + 1];
    return before == 0 ? -1 : positionOfVisible(before);
}

// With a filter the number is the count of visible records in front of the cursor plus one, so on
// a hidden record it is the number the next visible one has. An empty table gives 1, not 0.
int TVirtualTable::RecNo() const
{
    const int pos = currentPosition();
    if (!anyFilterActive()) return std::clamp(pos, 0, std::max(m_physicalCount - 1, 0)) + 1;
    return visibleBefore()[std::clamp(pos, 0, m_physicalCount)] + 1;
}

// Tells a cursor resting on an edge record from one that ran past it: beyond the end it is one
// higher than RecNo(), beyond the start one lower. The end is tested first and wins when both
// hold.
int TVirtualTable::CursorRecNo() const
{
    if (Eof(true)) return RecNo() + 1;
    if (Bof(true)) return RecNo() - 1;
    return RecNo();
}

// An index outside the table is ignored. Both edge flags are computed afresh, so landing on the
// first or last visible record sets them at once; a hidden record sets neither.
void TVirtualTable::SetCurrentIndex(int index)
{
    if (index < 0 || index >= m_physicalCount) return;
    m_currentIndex = index;
    const int pos = OrderPositionOf(index);
    if (anyFilterActive()) {
        const std::vector<int>& before = visibleBefore();
        const bool visible = IsVisible(index);
        // No visible record in front means a count of 0 at pos; none behind means that the count
        // after this record already equals the total.
        m_bof = visible && before[pos] == 0;
        m_eof = visible && before[pos + 1] == before[m_physicalCount];
    } else {
        m_bof = pos == 0;
        m_eof = pos == m_physicalCount - 1;
    }
    SyncDetails();
}

// A number without a visible record leaves the cursor where it is.
void TVirtualTable::MoveToRecNo(int recNo)
{
    if (recNo < 1) return;
    if (!anyFilterActive()) {
        if (recNo <= m_physicalCount) SetCurrentIndex(PhysicalAt(recNo - 1));
        return;
    }
    const int p = positionOfVisible(recNo);
    if (p >= 0) SetCurrentIndex(PhysicalAt(p));
}

// Accepts the edge numbers CursorRecNo gives: 0 becomes 1, and one above the count goes to the
// last record. With 5 records, 6 becomes 5, while 7 becomes 6 and moves nothing.
void TVirtualTable::SetRecNo(int recNo)
{
    if (recNo == 0) recNo = 1;
    if (recNo > RecordCount()) --recNo;
    MoveToRecNo(recNo);
}

int TVirtualTable::RecordSize() const
{
    int size = 0;
    for (int i = 0; i < m_fields.Count(); ++i)
        size += m_fields.Items(i)->DataSize();
    return size;
}

// Leaves out blobs and memos by type; FullRecordSize adds blob content on top.
int TVirtualTable::FixedRecordSize() const
{
    int size = 0;
    for (int i = 0; i < m_fields.Count(); ++i) {
        const TCustomVirtualField* f = m_fields.Items(i);
        if (f->FieldType() != vftBlob && f->FieldType() != vftMemo) size += f->DataSize();
    }
    return size;
}

// Depends on the cursor, since CurrentBlobSize() belongs to the current record. The cast picks out
// TBlobVirtualField and whatever derives from it, and each adds 4 bytes beyond its content.
int TVirtualTable::FullRecordSize() const
{
    int size = FixedRecordSize();
    for (int i = 0; i < m_fields.Count(); ++i) {
        const auto* blob = dynamic_cast<const TBlobVirtualField*>(m_fields.Items(i));
        if (blob) size += blob->CurrentBlobSize() + 4;
    }
    return size;
}

// Index 0 is the resting place when nothing is visible; both edge flags are then true, so a loop
// that tests Eof does not start.
void TVirtualTable::First()
{
    m_currentIndex = 0;
    m_bof = true;
    const int p = firstVisiblePosition();
    m_eof = p < 0;
    if (p >= 0) m_currentIndex = PhysicalAt(p);
    SyncDetails();
}

// On the last visible record the cursor stays and just m_eof is set, which is what ends a loop
// over the records. With nothing visible First() puts the table into its empty state.
void TVirtualTable::nextGeneral()
{
    m_bof = false;
    if (!anyVisible()) {
        First();
        return;
    }
    const int n = nextVisiblePosition(currentPosition());
    if (n < 0)
        m_eof = true;
    else
        m_currentIndex = PhysicalAt(n);
    SyncDetails();
}

void TVirtualTable::Prior()
{
    m_eof = false;
    if (!anyVisible()) {
        First();
        return;
    }
    // Reaching the first record does not set m_bof; a further step back from it does, with the
    // cursor staying there.
    const int p = priorVisiblePosition(currentPosition());
    if (p < 0)
        m_bof = true;
    else
        m_currentIndex = PhysicalAt(p);
    SyncDetails();
}

void TVirtualTable::Last()
{
    const int p = lastVisiblePosition();
    m_bof = p < 0;
    m_eof = true;
    // With no visible record the index is kept, and both edge flags are true.
    if (p >= 0) m_currentIndex = PhysicalAt(p);
    SyncDetails();
}

bool TVirtualTable::anyVisible() const
{
    if (!anyFilterActive()) return m_physicalCount > 0;
    return visibleBefore()[m_physicalCount] > 0;
}

// Compares the total with the count up to and including the current position: equal counts mean
// that nothing visible follows. The clamp covers a cursor in front of or behind the table.
bool TVirtualTable::atLastVisible() const
{
    const int pos = currentPosition();
    bool last;
    if (!anyFilterActive()) {
        last = pos + 1 >= m_physicalCount;
    } else {
        // No visible record after the current one.
        const std::vector<int>& before = visibleBefore();
        last = before[m_physicalCount] == before[std::clamp(pos + 1, 0, m_physicalCount)];
    }
    return last;
}

// With useFlag, standing on the first visible record is not enough: a move must also have set
// m_bof. Without it the position alone decides.
bool TVirtualTable::Bof(bool useFlag) const
{
    if (useFlag && !m_bof) return false;
    const int pos = currentPosition();
    if (!anyFilterActive()) return pos <= 0 || m_physicalCount == 0;
    return visibleBefore()[std::clamp(pos, 0, m_physicalCount)] == 0;
}

void TVirtualTable::requireFields() const
{
    if (m_fields.Count() == 0) fail("FieldCount=0!");
}

// Call it after m_physicalCount has grown: the new indexes are counted back from it. Growing from
// 5 to 7 adds order slots for 5 and 6. Flag 0 means visible.
void TVirtualTable::growFlags(int count)
{
    m_recordFlags.resize(m_recordFlags.size() + count, 0);
    if (m_sorted)
        for (int i = 0; i < count; ++i)
            appendOrderSlot(m_physicalCount - count + i);
}

// In a sorted table the new record goes to the end of the order, whatever its values; Post() sorts
// again once they are filled in. The numbering is not adjusted here: its size no longer fits, so
// the next use rebuilds it.
void TVirtualTable::Append()
{
    if (m_fields.Count() == 0) requireFields();
    m_state = dsAppend;
    const int fieldCount = m_fields.Count();
    for (int i = 0; i < fieldCount; ++i)
        m_fields.At(i)->appendSlot();
    m_currentIndex = m_physicalCount;
    ++m_physicalCount;
    if (m_sorted)
        growFlags(1);
    else
        m_recordFlags.push_back(0);
    if (anyFilterActive()) filterNewRecords(1);
}

void TVirtualTable::AppendRecords(int count, bool keepPosition)
{
    if (count <= 0) return;
    requireFields();
    // Read before anything is added. What keepPosition restores is this number, not the record, so
    // after the sort another record may stand there.
    const int recNo = RecNo();
    m_state = dsAppend;
    for (int i = 0; i < m_fields.Count(); ++i)
        m_fields.Items(i)->AppendValues(count);
    m_physicalCount += count;
    m_currentIndex = m_physicalCount - 1;
    growFlags(count);
    if (anyFilterActive()) filterNewRecords(count);
    if (m_sorted) ApplySort();
    if (keepPosition) MoveToRecNo(recNo);
}

// Sums a binary indexed tree in which node i covers the last (i & -i) slots up to i. For slot 6 it
// adds node 6 (slots 5 and 6) and node 4 (slots 1 to 4), counting slots from 1.
int TVirtualTable::holesBefore(int slot) const
{
    int holes = 0;
    for (int i = slot; i > 0; i -= i & -i)
        holes += m_holeTree[i];
    return holes;
}

// The slot of the (orderPosition + 1)-th slot that is not a hole, found by
// descending the tree: each step keeps the larger prefix that still holds
// fewer records than wanted.
int TVirtualTable::slotOfPosition(int orderPosition) const
{
    // Take four slots with a hole in the second, so nodes 1 to 4 hold 0, 1, 0, 1, and ask for
    // position 1 (wanted = 2). Step 4 holds 3 records, too many; step 2 holds 1, so below = 2 and
    // wanted = 1; step 1 holds 1, not fewer. The answer is slot 2, the second record.
    const int slotCount = static_cast<int>(m_holeTree.size()) - 1;
    int below = 0;
    int wanted = orderPosition + 1;
    int step = 1;
    while (step * 2 <= slotCount)
        step *= 2;
    for (; step > 0; step /= 2) {
        const int next = below + step;
        if (next <= slotCount && step - m_holeTree[next] < wanted) {
            below = next;
            wanted -= step - m_holeTree[next];
        }
    }
    return below;
}

// The physical index must be the next unused one, because its inverse entry is pushed at the end.
// That entry is a slot number, holes included, not an order position.
void TVirtualTable::appendOrderSlot(int physicalIndex)
{
    if (m_holeTree.empty()) m_holeTree.push_back(0);
    const int node = static_cast<int>(m_order.size()) + 1;
    // The new node must already know the holes in the range it covers. Node 6 covers slots 5 and
    // 6, so it gets holesBefore(5) - holesBefore(4); the new slot itself is no hole.
    const int holes = m_orderHoles == 0 ? 0 : holesBefore(node - 1) - holesBefore(node - (node & -node));
    m_orderInverse.push_back(static_cast<int>(m_order.size()));
    m_order.push_back(physicalIndex);
    m_holeTree.push_back(holes);
}

// Writes into the list it is reading, which works because kept never passes the read place. The
// order 2, -1, 0, 1 becomes 2, 0, 1, and the inverse entries are set to the new slots.
void TVirtualTable::compactOrder()
{
    int kept = 0;
    for (const int physical : m_order) {
        if (physical < 0) continue;
        m_order[kept] = physical;
        m_orderInverse[physical] = kept;
        ++kept;
    }
    m_order.resize(kept);
    resetOrderHoles();
}

// The tree is sized from m_order, so the order must have its final length first. Node 0 is unused,
// hence the extra entry.
void TVirtualTable::resetOrderHoles()
{
    m_orderHoles = 0;
    m_holeTree.assign(m_order.size() + 1, 0);
}

// An insert in the middle of the order shifts what stands behind it (no
// hole is left then); an insert at its end takes a new slot. Either way the
// physical indexes behind the new one move up, in one pass straight through
// the order, which the compiler turns into vector steps.
void TVirtualTable::insertIntoOrder(int physicalIndex, int orderPosition)
{
    // The caller has already raised m_physicalCount, so this tests for the last position together
    // with the highest physical index; nothing needs to move then.
    if (orderPosition == m_physicalCount - 1 && physicalIndex == static_cast<int>(m_orderInverse.size())) {
        appendOrderSlot(physicalIndex);
        return;
    }
    // With the holes closed, slot and order position are the same number, and the shifts below
    // rely on that. Inserting physical 1 at position 2 into order 2, 0, 1 raises the entries to 3,
    // 0, 2 and gives 3, 0, 1, 2; the inverse goes from 1, 2, 0 to 1, 2, 3, 0.
    if (m_orderHoles > 0) compactOrder();
    if (physicalIndex < static_cast<int>(m_orderInverse.size()))
        for (int& entry : m_order)
            entry += entry >= physicalIndex ? 1 : 0;
    if (orderPosition < static_cast<int>(m_order.size()))
        for (int& position : m_orderInverse)
            position += position >= orderPosition ? 1 : 0;
    m_order.insert(m_order.begin() + orderPosition, physicalIndex);
    m_orderInverse.insert(m_orderInverse.begin() + physicalIndex, orderPosition);
    // No holes are left, so every node is 0 and one more zero completes the tree.
    m_holeTree.push_back(0);
}

// A removed record leaves a hole in its slot (the last slot is dropped): no
// other slot moves. When holes make up an eighth of the slots they are
// closed in one pass, so their cost spreads over the removals that made them.
void TVirtualTable::removeFromOrder(int physicalIndex)
{
    const int slot = m_orderInverse[physicalIndex];
    m_orderInverse.erase(m_orderInverse.begin() + physicalIndex);
    // Records behind the removed one move down by one index in the fields, so their entries
    // follow. Holes (-1) and the entry being removed are not greater and stay unchanged.
    if (physicalIndex < static_cast<int>(m_orderInverse.size()))
        for (int& entry : m_order)
            entry -= entry > physicalIndex ? 1 : 0;
    // The last slot is covered by the last tree node alone, so both can be dropped without
    // touching other nodes.
    if (slot + 1 == static_cast<int>(m_order.size())) {
        m_order.pop_back();
        m_holeTree.pop_back();
    } else {
        m_order[slot] = -1;
        ++m_orderHoles;
        for (int i = slot + 1; i < static_cast<int>(m_holeTree.size()); i += i & -i)
            ++m_holeTree[i];
    }
    // With 17 slots two holes stay, as 16 is not above 17, and a third triggers the pass with 24.
    if (m_orderHoles * 8 > static_cast<int>(m_order.size())) compactOrder();
}

// An index outside the table is clamped, so a negative one inserts in front and a large one at the
// end. Edge flags and detail tables are left alone.
void TVirtualTable::Insert(int index)
{
    requireFields();
    const int at = std::clamp(index, 0, m_physicalCount);
    m_state = dsInsert;
    for (int i = 0; i < m_fields.Count(); ++i)
        m_fields.Items(i)->InsertValue(at);
    // The new record takes the order place of the one that stood at its index.
    const int orderPosition = at < m_physicalCount ? OrderPositionOf(at) : m_physicalCount;
    // The order position is taken from the old order and the numbering adjusted under the old
    // count, so both lines stay ahead of the increment.
    numberingInserted(orderPosition);
    ++m_physicalCount;
    m_recordFlags.insert(m_recordFlags.begin() + at, 0);
    if (m_sorted) insertIntoOrder(at, orderPosition);
    // The new record has not been tested.
    m_filterPass.valid = false;
    // Bookmarks are physical indexes; those at or behind the new record move up to keep naming the
    // same record. Unused ones hold -1 and are not reached.
    for (int& slot : m_bookmarks)
        if (slot >= at) ++slot;
    // The flag inserted above is 0, so the record counts as visible until a filter tests it.
    if (anyFilterActive()) ++activeCounter();
    m_currentIndex = at;
}

// Moves to the next visible record, else to the previous one, else into the empty state. Both
// neighbours and the visibility are looked up before the removal, while the order and flags still
// describe the record.
void TVirtualTable::Delete()
{
    requireFields();
    if (m_physicalCount == 0) fail("RecordCount=0!");
    const int cur = std::clamp(m_currentIndex, 0, m_physicalCount - 1);
    // The fields delete the slot under the cursor, so the clamped index has to be stored before
    // they are called.
    m_currentIndex = cur;
    const int pos = OrderPositionOf(cur);
    const int nextPos = nextVisiblePosition(pos);
    const int priorPos = priorVisiblePosition(pos);
    const int nextPhysical = nextPos >= 0 ? PhysicalAt(nextPos) : -1;
    const int priorPhysical = priorPos >= 0 ? PhysicalAt(priorPos) : -1;
    const bool wasVisible = IsVisible(cur);

    m_state = dsBrowse;
    for (int i = 0; i < m_fields.Count(); ++i)
        m_fields.Items(i)->DeleteValue();
    numberingRemoved(pos, wasVisible);
    if (m_sorted) removeFromOrder(cur);
    m_recordFlags.erase(m_recordFlags.begin() + cur);
    --m_physicalCount;
    if (wasVisible && anyFilterActive()) --activeCounter();
    // A bookmark on the deleted record becomes -1; later ones move down with their records.
    for (int& slot : m_bookmarks) {
        if (slot == cur)
            slot = -1;
        else if (slot > cur)
            --slot;
    }
    // The neighbours' indexes date from before the removal. With record 3 deleted, a neighbour at
    // 5 is now at 4, and one at 1 stays.
    const auto shifted = [cur](int physical) { return physical > cur ? physical - 1 : physical; };
    if (nextPhysical >= 0) {
        m_currentIndex = shifted(nextPhysical);
        m_eof = false;
        m_bof = priorPhysical < 0;
    } else if (priorPhysical >= 0) {
        m_currentIndex = shifted(priorPhysical);
        m_eof = true;
        // The previous record is now current, so whether anything visible stands in front of it
        // has to be looked up again.
        m_bof = priorVisiblePosition(OrderPositionOf(m_currentIndex)) < 0;
    } else {
        m_currentIndex = 0;
        m_eof = true;
        m_bof = true;
    }
}

// Removes the record without looking for a visible neighbour: the cursor keeps its index, where
// the following physical record now stands. Deleting index 3 of 4 records sets m_eof and steps
// back to 2. With no visible record nothing is removed.
void TVirtualTable::DeleteRecordOnly()
{
    if (m_physicalCount == 0 || firstVisiblePosition() < 0) return;
    const int cur = std::clamp(m_currentIndex, 0, m_physicalCount - 1);
    m_currentIndex = cur;
    const bool wasVisible = IsVisible(cur);
    const int pos = OrderPositionOf(cur);
    for (int i = 0; i < m_fields.Count(); ++i)
        m_fields.Items(i)->RemoveValue();
    numberingRemoved(pos, wasVisible);
    if (m_sorted) removeFromOrder(cur);
    m_recordFlags.erase(m_recordFlags.begin() + cur);
    --m_physicalCount;
    if (wasVisible && anyFilterActive()) --activeCounter();
    for (int& slot : m_bookmarks) {
        if (slot == cur)
            slot = -1;
        else if (slot > cur)
            --slot;
    }
    m_eof = cur >= m_physicalCount;
    if (m_currentIndex >= m_physicalCount) m_currentIndex = std::max(m_physicalCount - 1, 0);
}

// The filter and the sort run again here, because the values stored since Append or Insert may
// change whether and where the record shows.
void TVirtualTable::Post()
{
    if (m_physicalCount == 0) return;
    m_state = dsBrowse;
    m_eof = false;
    Refresh();
}

// Drops the records but keeps the fields, filter text, sort keys and sorted state, so records
// added later are again entered into the order.
void TVirtualTable::EmptyTable()
{
    m_filterReady = true;
    if (m_physicalCount == 0) return;
    ClearBookmarks();
    for (int i = 0; i < m_fields.Count(); ++i)
        m_fields.Items(i)->ClearValues();
    m_physicalCount = 0;
    m_recordFlags.clear();
    m_order.clear();
    m_orderInverse.clear();
    resetOrderHoles();
    visibilityChanged();
    m_filterCount = m_masterCount = m_bothCount = 0;
    m_currentIndex = 0;
    m_bof = m_eof = true;
    m_state = dsBrowse;
}

// A plain flag, not a counter: a single EndUpdate() ends the update however often this was called.
void TVirtualTable::BeginUpdate()
{
    m_updating = true;
}

void TVirtualTable::EndUpdate()
{
    // Cleared first, so that the refresh runs as outside an update.
    m_updating = false;
    Refresh();
}

void TVirtualTable::Refresh()
{
    ApplyFilter();
    ApplySort();
}

// A bookmark is a physical index, checked against the record count but not for visibility. The
// edge flags stay as they are; callers that need them set them afterwards.
bool TVirtualTable::GotoBookmark(int bookmark)
{
    if (bookmark < 0 || bookmark >= m_physicalCount) return false;
    m_currentIndex = bookmark;
    SyncDetails();
    return true;
}

void TVirtualTable::SaveBookmark(std::uint8_t slot)
{
    if (slot >= BookmarkSlots) fail("Illegal bookmark index!");
    m_bookmarks[slot] = GetBookmark();
}

// A slot that was not saved, or whose record was deleted, holds -1, and the cursor then stays
// where it is.
void TVirtualTable::RestoreBookmark(std::uint8_t slot)
{
    if (slot >= BookmarkSlots) fail("Illegal bookmark index!");
    GotoBookmark(m_bookmarks[slot]);
}

void TVirtualTable::ClearBookmarks()
{
    m_bookmarks.fill(-1);
}

// A callback passed in takes precedence over OnIterateRecords. Visible records are walked in sort
// order, with counter running from 1 and maxIterate taken once before the start. Setting stop ends
// the walk without a further move.
void TVirtualTable::IterateRecords(const TIterateRecordsEvent& callback)
{
    const TIterateRecordsEvent& handler = callback ? callback : OnIterateRecords;
    if (!handler) return;
    const int bookmark = GetBookmark();
    const bool bof = m_bof;
    const bool eof = m_eof;
    const auto restore = [&] {
        // The flags follow the bookmark because GotoBookmark does not restore them; the walk
        // itself has left m_eof set.
        GotoBookmark(bookmark);
        m_bof = bof;
        m_eof = eof;
    };
    const int maxIterate = RecordCount();
    int counter = 0;
    bool stop = false;
    try {
        First();
        while (!Eof(true) && !stop) {
            ++counter;
            handler(*this, maxIterate, counter, stop);
            if (!stop) Next();
        }
    } catch (...) {
        // An exception from the handler passes on to the caller, but the cursor is put back first.
        restore();
        throw;
    }
    restore();
}

// Setting the present value again does nothing, so a changed filter text needs its own
// ApplyFilter() call, as SetFilter makes. A master link stays in force either way.
void TVirtualTable::SetFiltered(bool value)
{
    if (value == m_filtered) return;
    setFilterFlags(value, m_masterLinkActive);
    visibilityChanged();
    if (m_updating) {
        // Until the update ends nothing is filtered: every record shows.
        std::fill(m_recordFlags.begin(), m_recordFlags.end(), 0);
        m_filterCount = m_masterCount = m_bothCount = m_physicalCount;
    }
    ApplyFilter();
    // The former current record may be hidden now, so the cursor starts again at the first visible
    // one.
    First();
}

// A text switches filtering on if it was off. An empty text switches it off unless an
// OnFilterRecord handler is set, since that handler can still filter by itself.
void TVirtualTable::SetFilter(const QString& text)
{
    m_filter = text;
    if (!text.isEmpty()) {
        if (m_filtered) {
            ApplyFilter();
            First();
        } else {
            SetFiltered(true);
        }
    } else if (!m_onFilterRecord) {
        SetFiltered(false);
    }
}

// Just records the key behind those already added; the order does not change here. An unknown
// field gives false and adds no key.
bool TVirtualTable::AddSortKey(const QString& fieldName, bool descending, bool caseSensitive, bool nullsFirst,
                               bool nullsLast)
{
    const int index = m_fields.IndexOfName(fieldName);
    if (index < 0) return false;
    TVirtualFieldSortData key;
    key.FieldIndex = index;
    key.FieldName = fieldName.toUpper();
    key.Descending = descending;
    key.CaseSensitive = caseSensitive;
    key.NullsFirst = nullsFirst;
    key.NullsLast = nullsLast;
    m_sortKeys.push_back(key);
    return true;
}

// Afterwards order positions equal physical indexes again. The numbering counts along the order,
// so it must not outlive the change. The cursor keeps its record.
void TVirtualTable::ClearSort()
{
    visibilityChanged();
    m_sortKeys.clear();
    m_sorted = false;
    m_order.clear();
    m_orderInverse.clear();
    resetOrderHoles();
}

// Reads the cursor as an order position and gives the physical index found there. With order 2, 0,
// 1 and cursor 2 the result is 1. An unsorted table or a cursor outside it gives -1.
int TVirtualTable::OrderEntryAtCurrent() const
{
    if (!m_sorted || m_currentIndex < 0 || m_currentIndex >= m_physicalCount) return -1;
    return PhysicalAt(m_currentIndex);
}

// Replaces the physical cursor by its order position: with order 2, 0, 1 a cursor of 2 becomes 0.
// The cursor then no longer names the same record, and edge flags and details are not updated.
void TVirtualTable::CurrentToOrderPosition()
{
    if (m_sorted && m_currentIndex >= 0 && m_currentIndex < m_physicalCount)
        m_currentIndex = OrderPositionOf(m_currentIndex);
}

} // namespace library
