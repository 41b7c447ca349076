#pragma once

// The in-memory table: a column store of typed fields with one cursor,
// per-record visibility flags, an order array, bookmarks and editing.

#include "platform/Currency.h"
#include "platform/DateTime.h"
#include "platform/StringList.h"
#include "platform/Variant.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QIODevice;

namespace library
{

class TVirtualTable;
class TFilterExpression;
class TTalvexVariants;
class TDataSet;
class TDataSetField;
struct TFieldDef;

using TBlobVirtualData = QByteArray;

// Field type codes; stored with table definitions.
enum : std::uint8_t
{
    vftUnknown = 0,
    vftInteger = 1,
    vftString = 2,
    vftBoolean = 3,
    vftFloat = 4,
    vftCurrency = 5,
    vftDateTime = 6,
    vftBlob = 7,
    vftMemo = 8,
    vftInt64 = 9,
};
// "Unknown", "Integer", "String", ... indexed by type code.
extern const std::array<const char*, 10> VirtualFieldTypeNames;

// Option bits of a field.
enum : std::uint16_t
{
    vfoRunningTotals = 2,
    vfoAutoNumber = 128,
};

// One column. Every value access works on the owning table's current record.
class TCustomVirtualField
{
public:
    using TGetTextEvent = std::function<void(TCustomVirtualField& sender, QString& text, bool displayText)>;

    TCustomVirtualField(TVirtualTable* owner, const QString& fieldName, std::uint8_t fieldType);
    virtual ~TCustomVirtualField();
    TCustomVirtualField(const TCustomVirtualField&) = delete;
    TCustomVirtualField& operator=(const TCustomVirtualField&) = delete;

    TVirtualTable* Table() const { return m_table; }
    std::uint8_t FieldType() const { return m_fieldType; }
    std::uint16_t Options() const { return m_options; }
    // Running totals (bit 1) are not supported and raise.
    void SetOptions(std::uint16_t options);
    const QString& FieldName() const { return m_fieldName; }
    void SetFieldName(const QString& name) { m_fieldName = name; }
    const QString& DisplayFormat() const { return m_displayFormat; }
    void SetDisplayFormat(const QString& format) { m_displayFormat = format; }
    std::int64_t Size() const { return m_size; }
    virtual void SetSize(std::int64_t size);
    // Labels shown for the values 0, 1, ... (integer fields only; null elsewhere).
    virtual platform::TStringList* ValueLabels() { return nullptr; }
    TGetTextEvent OnGetText;

    // A field reads the values of its own kind from its own storage without
    // a virtual call; other kinds go through the typed reads below.
    bool IsNull() const;
    virtual void SetNull(bool value);

    int AsInteger() const;
    virtual QString AsString() const;
    bool AsBoolean() const;
    double AsFloat() const;
    platform::Currency AsCurrency() const;
    platform::TDateTime AsDateTime() const;
    std::int64_t AsInt64() const;
    virtual TBlobVirtualData AsBlob() const;
    virtual QString AsMemo() const;
    virtual void SetAsInteger(int value);
    virtual void SetAsString(const QString& value);
    virtual void SetAsBoolean(bool value);
    virtual void SetAsFloat(double value);
    virtual void SetAsCurrency(platform::Currency value);
    virtual void SetAsDateTime(platform::TDateTime value);
    virtual void SetAsInt64(std::int64_t value);
    virtual void SetAsBlob(const TBlobVirtualData& value);
    virtual void SetAsMemo(const QString& value);

    // Over the visible records (nulls count as 0); the cursor is not moved.
    virtual platform::Currency SumAsCurrency() const;
    virtual std::int64_t SumAsInt64() const;
    virtual double SumAsFloat() const;
    virtual platform::Currency MaxAsCurrency() const;
    virtual std::int64_t MaxAsInt64() const;
    virtual double MaxAsFloat() const;
    virtual platform::Currency MinAsCurrency() const;
    virtual std::int64_t MinAsInt64() const;
    virtual double MinAsFloat() const;

    virtual platform::Variant AsVariant() const;
    virtual void SetAsVariant(const platform::Variant& value);

    virtual void SetTable(TVirtualTable* table);

    // Bytes of one value; GetData/SetData copy the current value out of and
    // into a buffer of DataSize bytes.
    virtual int DataSize() const { return 0; }
    virtual bool GetData(void* buffer) const;
    virtual bool SetData(const void* buffer);
    int BufferSize() const { return DataSize() + 1; }

    virtual QString DisplayText() const;

    // Direct stores and reads at the current record: no conversion, no index
    // test; a store clears the null flag. Each works on the fields of its own
    // kind only (a float store does not reach a date-time field) and does
    // nothing, or reads a zero value, on the others.
    void StoreInteger(int value) { storeOwn<std::int32_t>(vftInteger, value); }
    // Taken by value: a text made for the store moves into the record.
    virtual void StoreString(QString value);
    void StoreBoolean(bool value) { storeOwn<std::uint8_t>(vftBoolean, value ? 1 : 0); }
    void StoreFloat(double value) { storeOwn<double>(vftFloat, value); }
    void StoreCurrency(platform::Currency value) { storeOwn<std::int64_t>(vftCurrency, value.raw()); }
    void StoreDateTime(platform::TDateTime value) { storeOwn<double>(vftDateTime, value); }
    void StoreInt64(std::int64_t value) { storeOwn<std::int64_t>(vftInt64, value); }
    int FetchInteger() const { return fetchOwn<std::int32_t>(vftInteger); }
    virtual QString FetchString() const;
    bool FetchBoolean() const { return fetchOwn<std::uint8_t>(vftBoolean) != 0; }
    double FetchFloat() const { return fetchOwn<double>(vftFloat); }
    platform::Currency FetchCurrency() const
    {
        return platform::Currency::fromRaw(fetchOwn<std::int64_t>(vftCurrency));
    }
    platform::TDateTime FetchDateTime() const { return fetchOwn<double>(vftDateTime); }
    std::int64_t FetchInt64() const { return fetchOwn<std::int64_t>(vftInt64); }

    // Record slots.
    virtual int AppendValue();
    virtual void AppendValues(int count);
    virtual void InsertValue(int index);
    virtual void DeleteValue();
    virtual void RemoveValue();
    virtual void ClearValues();
    virtual void Clear();

    virtual void LoadFromFile(const QString& fileName);
    virtual void LoadFromStream(QIODevice* stream);
    virtual void LoadFromBlobField(const TDataSetField* blobField);
    virtual void SaveToFile(const QString& fileName);
    virtual void SaveToStream(QIODevice* stream);

    bool SameDefinition(const TCustomVirtualField& other) const;
    // Number of value slots held (the table's physical record count).
    int SlotCount() const { return static_cast<int>(m_nulls.size()); }

protected:
    // The typed reads behind IsNull and the getters above; a class that
    // reads its values from elsewhere overrides them and calls readElsewhere.
    virtual bool nullValue() const;
    virtual int integerValue() const;
    virtual bool booleanValue() const;
    virtual double floatValue() const;
    virtual platform::Currency currencyValue() const;
    virtual platform::TDateTime dateTimeValue() const;
    virtual std::int64_t int64Value() const;

    // The value column of a fixed-size kind (int32 for integers, a byte for
    // booleans, double for floats and date-times, int64 for currency and
    // 64-bit integers), given once by the class that holds it.
    template <typename T> void setColumn(std::vector<T>& values)
    {
        m_column = &values;
        m_columnKind = m_fieldType;
    }
    void readElsewhere() { m_ownReads = false; }

    int current() const { return *m_currentIndex; }
    // True while the table shows no record and is not filtering: getters then
    // give zero values without reading storage.
    bool noVisibleRecord() const;
    // "Invalid record index!" when storage exists and the current index is outside it.
    void checkIndex() const;
    // The value test of the typed getters: false when the zero value applies.
    bool readable() const;
    [[noreturn]] static void invalidRecordIndex();
    // "No record!"
    [[noreturn]] static void noRecord();
    // The setters' test: false (nothing to do) when there is no storage.
    bool writable() const;
    // The current slot for the direct stores and reads; they test nothing
    // else, but never touch memory outside the storage.
    int directSlot() const;
    // Visible records in the current order (physical indexes).
    template <typename F> void forEachVisible(F&& f) const;

    std::vector<std::uint8_t> m_nulls;

private:
    friend class TVirtualTable;
    template <typename T> std::vector<T>& column() const { return *static_cast<std::vector<T>*>(m_column); }
    // The kind's own value at the current record, read as the typed getter does.
    template <typename T> T ownValue() const { return readable() ? column<T>()[current()] : T(); }
    template <typename T> void storeOwn(std::uint8_t kind, T value)
    {
        if (m_columnKind != kind) return;
        const int at = directSlot();
        column<T>()[at] = value;
        m_nulls[at] = 0;
    }
    template <typename T> T fetchOwn(std::uint8_t kind) const
    {
        return m_columnKind == kind ? column<T>()[directSlot()] : T();
    }
    // AppendValue, without a virtual call for the fixed-size kinds.
    void appendSlot();

    // Record 0 for a field outside any table.
    static constexpr int NoTableIndex = 0;

    TVirtualTable* m_table = nullptr;
    const int* m_currentIndex = &NoTableIndex;
    void* m_column = nullptr;
    std::uint8_t m_fieldType;
    // The field type while the value column is set (0 otherwise).
    std::uint8_t m_columnKind = vftUnknown;
    // The reads are this field's own (not a wrapper's): IsNull, and the own
    // kind's getter where the column is set, need no virtual call.
    bool m_ownReads = true;
    std::uint16_t m_options = 0;
    QString m_fieldName;
    QString m_displayFormat;
    std::int64_t m_size = 0;
};

class TIntegerVirtualField : public TCustomVirtualField
{
public:
    TIntegerVirtualField(TVirtualTable* owner, const QString& fieldName);
    platform::TStringList* ValueLabels() override { return &m_valueLabels; }
    void SetSize(std::int64_t size) override;
    QString AsString() const override;
    void SetAsInteger(int value) override;
    void SetAsString(const QString& value) override;
    void SetAsBoolean(bool value) override;
    void SetAsFloat(double value) override;
    void SetAsCurrency(platform::Currency value) override;
    void SetAsDateTime(platform::TDateTime value) override;
    void SetAsInt64(std::int64_t value) override;
    platform::Currency SumAsCurrency() const override;
    std::int64_t SumAsInt64() const override;
    double SumAsFloat() const override;
    platform::Currency MaxAsCurrency() const override;
    std::int64_t MaxAsInt64() const override;
    double MaxAsFloat() const override;
    platform::Currency MinAsCurrency() const override;
    std::int64_t MinAsInt64() const override;
    double MinAsFloat() const override;
    platform::Variant AsVariant() const override;
    void SetAsVariant(const platform::Variant& value) override;
    int DataSize() const override { return 4; }
    bool GetData(void* buffer) const override;
    bool SetData(const void* buffer) override;
    QString DisplayText() const override;
    int AppendValue() override;
    void AppendValues(int count) override;
    void InsertValue(int index) override;
    void DeleteValue() override;
    void RemoveValue() override;
    void ClearValues() override;
    void Clear() override;

protected:
    int integerValue() const override;
    bool booleanValue() const override;
    double floatValue() const override;
    platform::Currency currencyValue() const override;
    platform::TDateTime dateTimeValue() const override;
    std::int64_t int64Value() const override;

private:
    std::vector<std::int32_t> m_values;
    platform::TStringList m_valueLabels;
};

class TStringVirtualField : public TCustomVirtualField
{
public:
    TStringVirtualField(TVirtualTable* owner, const QString& fieldName);
    void SetSize(std::int64_t size) override;
    QString AsString() const override;
    void SetAsInteger(int value) override;
    void SetAsString(const QString& value) override;
    void SetAsBoolean(bool value) override;
    void SetAsFloat(double value) override;
    void SetAsCurrency(platform::Currency value) override;
    void SetAsDateTime(platform::TDateTime value) override;
    void SetAsInt64(std::int64_t value) override;
    platform::Variant AsVariant() const override;
    void SetAsVariant(const platform::Variant& value) override;
    int DataSize() const override { return static_cast<int>(Size()) + 1; }
    bool GetData(void* buffer) const override;
    bool SetData(const void* buffer) override;
    void StoreString(QString value) override;
    QString FetchString() const override;
    int AppendValue() override;
    void AppendValues(int count) override;
    void InsertValue(int index) override;
    void DeleteValue() override;
    void RemoveValue() override;
    void ClearValues() override;
    void Clear() override;

protected:
    int integerValue() const override;
    bool booleanValue() const override;
    double floatValue() const override;
    platform::Currency currencyValue() const override;
    platform::TDateTime dateTimeValue() const override;
    std::int64_t int64Value() const override;

private:
    std::vector<QString> m_values;
};

class TBooleanVirtualField : public TCustomVirtualField
{
public:
    TBooleanVirtualField(TVirtualTable* owner, const QString& fieldName);
    void SetSize(std::int64_t size) override;
    QString AsString() const override;
    void SetAsInteger(int value) override;
    void SetAsString(const QString& value) override;
    void SetAsBoolean(bool value) override;
    void SetAsFloat(double value) override;
    void SetAsCurrency(platform::Currency value) override;
    void SetAsDateTime(platform::TDateTime value) override;
    void SetAsInt64(std::int64_t value) override;
    std::int64_t SumAsInt64() const override;
    platform::Variant AsVariant() const override;
    void SetAsVariant(const platform::Variant& value) override;
    int DataSize() const override { return 1; }
    bool GetData(void* buffer) const override;
    bool SetData(const void* buffer) override;
    int AppendValue() override;
    void AppendValues(int count) override;
    void InsertValue(int index) override;
    void DeleteValue() override;
    void RemoveValue() override;
    void ClearValues() override;
    void Clear() override;

protected:
    int integerValue() const override;
    bool booleanValue() const override;
    double floatValue() const override;
    platform::Currency currencyValue() const override;
    platform::TDateTime dateTimeValue() const override;
    std::int64_t int64Value() const override;

private:
    std::vector<std::uint8_t> m_values;
};

// Storage and arithmetic shared by the float and date-time fields.
class TDoubleVirtualFieldBase : public TCustomVirtualField
{
public:
    void SetSize(std::int64_t size) override;
    QString AsString() const override;
    void SetAsInteger(int value) override;
    void SetAsString(const QString& value) override;
    void SetAsBoolean(bool value) override;
    void SetAsFloat(double value) override;
    void SetAsCurrency(platform::Currency value) override;
    void SetAsDateTime(platform::TDateTime value) override;
    void SetAsInt64(std::int64_t value) override;
    platform::Currency SumAsCurrency() const override;
    std::int64_t SumAsInt64() const override;
    double SumAsFloat() const override;
    platform::Currency MaxAsCurrency() const override;
    std::int64_t MaxAsInt64() const override;
    double MaxAsFloat() const override;
    platform::Currency MinAsCurrency() const override;
    std::int64_t MinAsInt64() const override;
    double MinAsFloat() const override;
    platform::Variant AsVariant() const override;
    void SetAsVariant(const platform::Variant& value) override;
    int DataSize() const override { return 8; }
    bool GetData(void* buffer) const override;
    bool SetData(const void* buffer) override;
    int AppendValue() override;
    void AppendValues(int count) override;
    void InsertValue(int index) override;
    void DeleteValue() override;
    void RemoveValue() override;
    void ClearValues() override;
    void Clear() override;

protected:
    int integerValue() const override;
    bool booleanValue() const override;
    double floatValue() const override;
    platform::Currency currencyValue() const override;
    platform::TDateTime dateTimeValue() const override;
    std::int64_t int64Value() const override;
    TDoubleVirtualFieldBase(TVirtualTable* owner, const QString& fieldName, std::uint8_t fieldType);
    double value() const { return readable() ? m_values[current()] : 0.0; }
    void store(double value);
    // Max (sign 1) or min (sign -1) of the visible values.
    double extreme(int sign) const;
    std::vector<double> m_values;
};

class TFloatVirtualField : public TDoubleVirtualFieldBase
{
public:
    TFloatVirtualField(TVirtualTable* owner, const QString& fieldName);
};

class TDateTimeVirtualField : public TDoubleVirtualFieldBase
{
public:
    TDateTimeVirtualField(TVirtualTable* owner, const QString& fieldName);
    QString AsString() const override;
    void SetAsString(const QString& value) override;
    void SetAsBoolean(bool value) override;
    platform::Variant AsVariant() const override;
    void SetAsVariant(const platform::Variant& value) override;

protected:
    int integerValue() const override;
};

class TCurrencyVirtualField : public TCustomVirtualField
{
public:
    TCurrencyVirtualField(TVirtualTable* owner, const QString& fieldName);
    void SetSize(std::int64_t size) override;
    QString AsString() const override;
    void SetAsInteger(int value) override;
    void SetAsString(const QString& value) override;
    void SetAsBoolean(bool value) override;
    void SetAsFloat(double value) override;
    void SetAsCurrency(platform::Currency value) override;
    void SetAsDateTime(platform::TDateTime value) override;
    void SetAsInt64(std::int64_t value) override;
    platform::Currency SumAsCurrency() const override;
    std::int64_t SumAsInt64() const override;
    double SumAsFloat() const override;
    platform::Currency MaxAsCurrency() const override;
    std::int64_t MaxAsInt64() const override;
    double MaxAsFloat() const override;
    platform::Currency MinAsCurrency() const override;
    std::int64_t MinAsInt64() const override;
    double MinAsFloat() const override;
    platform::Variant AsVariant() const override;
    void SetAsVariant(const platform::Variant& value) override;
    int DataSize() const override { return 8; }
    bool GetData(void* buffer) const override;
    bool SetData(const void* buffer) override;
    int AppendValue() override;
    void AppendValues(int count) override;
    void InsertValue(int index) override;
    void DeleteValue() override;
    void RemoveValue() override;
    void ClearValues() override;
    void Clear() override;

protected:
    int integerValue() const override;
    bool booleanValue() const override;
    double floatValue() const override;
    platform::Currency currencyValue() const override;
    platform::TDateTime dateTimeValue() const override;
    std::int64_t int64Value() const override;

private:
    platform::Currency extreme(int sign) const;
    std::vector<std::int64_t> m_values;
};

class TBlobVirtualField : public TCustomVirtualField
{
public:
    TBlobVirtualField(TVirtualTable* owner, const QString& fieldName);
    void SetNull(bool value) override;
    QString AsString() const override;
    QString AsMemo() const override;
    TBlobVirtualData AsBlob() const override;
    void SetAsString(const QString& value) override;
    void SetAsMemo(const QString& value) override;
    void SetAsBlob(const TBlobVirtualData& value) override;
    platform::Variant AsVariant() const override;
    void SetAsVariant(const platform::Variant& value) override;
    bool GetData(void* buffer) const override;
    bool SetData(const void* buffer) override;
    int AppendValue() override;
    void AppendValues(int count) override;
    void InsertValue(int index) override;
    void DeleteValue() override;
    void RemoveValue() override;
    void ClearValues() override;
    void Clear() override;
    void LoadFromFile(const QString& fileName) override;
    void LoadFromStream(QIODevice* stream) override;
    void LoadFromBlobField(const TDataSetField* blobField) override;
    void SaveToFile(const QString& fileName) override;
    void SaveToStream(QIODevice* stream) override;
    // The current record's bytes, for callers that read or change them in place.
    QByteArray& CurrentStream();
    // Size of the current blob (0 while no record is visible).
    int CurrentBlobSize() const;

protected:
    TBlobVirtualField(TVirtualTable* owner, const QString& fieldName, std::uint8_t fieldType);

private:
    std::vector<QByteArray> m_values;
};

class TMemoVirtualField : public TBlobVirtualField
{
public:
    TMemoVirtualField(TVirtualTable* owner, const QString& fieldName);
};

class TInt64VirtualField : public TCustomVirtualField
{
public:
    TInt64VirtualField(TVirtualTable* owner, const QString& fieldName);
    platform::TStringList* ValueLabels() override { return &m_valueLabels; }
    void SetSize(std::int64_t size) override;
    QString AsString() const override;
    void SetAsInteger(int value) override;
    void SetAsString(const QString& value) override;
    void SetAsBoolean(bool value) override;
    void SetAsFloat(double value) override;
    void SetAsCurrency(platform::Currency value) override;
    void SetAsDateTime(platform::TDateTime value) override;
    void SetAsInt64(std::int64_t value) override;
    platform::Currency SumAsCurrency() const override;
    std::int64_t SumAsInt64() const override;
    double SumAsFloat() const override;
    platform::Currency MaxAsCurrency() const override;
    std::int64_t MaxAsInt64() const override;
    double MaxAsFloat() const override;
    platform::Currency MinAsCurrency() const override;
    std::int64_t MinAsInt64() const override;
    double MinAsFloat() const override;
    platform::Variant AsVariant() const override;
    void SetAsVariant(const platform::Variant& value) override;
    int DataSize() const override { return 8; }
    bool GetData(void* buffer) const override;
    bool SetData(const void* buffer) override;
    QString DisplayText() const override;
    int AppendValue() override;
    void AppendValues(int count) override;
    void InsertValue(int index) override;
    void DeleteValue() override;
    void RemoveValue() override;
    void ClearValues() override;
    void Clear() override;

protected:
    int integerValue() const override;
    bool booleanValue() const override;
    double floatValue() const override;
    platform::Currency currencyValue() const override;
    platform::TDateTime dateTimeValue() const override;
    std::int64_t int64Value() const override;

private:
    std::vector<std::int64_t> m_values;
    platform::TStringList m_valueLabels;
};

// An ordered list of fields; lookups by name ignore case.
class TCustomVirtualFields
{
public:
    explicit TCustomVirtualFields(TVirtualTable* table);
    virtual ~TCustomVirtualFields();
    TCustomVirtualFields(const TCustomVirtualFields&) = delete;
    TCustomVirtualFields& operator=(const TCustomVirtualFields&) = delete;

    TVirtualTable* Table() const { return m_table; }
    std::function<void(TCustomVirtualFields& sender)> OnChange;

    virtual void Changed();
    int Count() const { return static_cast<int>(m_fields.size()); }
    // "Érvénytelen index" outside the list.
    TCustomVirtualField* Items(int index) const;
    TCustomVirtualField* operator[](int index) const { return Items(index); }
    // Unchecked, for the table's own loops over 0..Count()-1.
    TCustomVirtualField* At(int index) const { return m_fields[index].get(); }
    // Fields copy no values: "Érvénytelen index" outside the list, else the
    // cannot-assign error.
    void SetItem(int index, const TCustomVirtualField* source);
    // Frees every field.
    void Clear();
    // Takes ownership.
    void Add(std::unique_ptr<TCustomVirtualField> field);
    // "Ismeretlen mezőtípus!" for a type code outside 1..9; Size -1 keeps the
    // class default.
    virtual TCustomVirtualField* AddField(const QString& name, std::uint8_t fieldType, int size = -1,
                                          std::uint16_t options = 0) = 0;
    // Gives up ownership of the field.
    std::unique_ptr<TCustomVirtualField> Remove(TCustomVirtualField* field);
    void Delete(int index);
    TCustomVirtualField* FindField(const QString& name) const;
    TCustomVirtualField* FieldByIndex(int index) const;
    void GetFieldNames(platform::TStringList& strings) const;
    int IndexOf(const TCustomVirtualField* field) const;
    int IndexOfName(const QString& name) const;

    void CreateFromDataSet(const TDataSet* dataSet, bool dateAsFloat, int stringSize);
    void CreateFromTable(const TVirtualTable* source);
    void CreateFromVariants(const TTalvexVariants* values);
    void CreateFromFieldDefs(const std::vector<TFieldDef>* fieldDefs, int stringSize);

protected:
    std::vector<std::unique_ptr<TCustomVirtualField>> m_fields;

private:
    TVirtualTable* m_table;
};

class TVirtualFields : public TCustomVirtualFields
{
public:
    using TCustomVirtualFields::TCustomVirtualFields;
    TCustomVirtualField* AddField(const QString& name, std::uint8_t fieldType, int size = -1,
                                  std::uint16_t options = 0) override;
};

// Record flags.
enum : std::uint8_t
{
    vtreHidden = 1,
    vtreFiltered = 2,
    vtreMasterDetailFiltered = 4,
    vtreStored = 8,
};

// One sort key.
struct TVirtualFieldSortData
{
    int FieldIndex = 0;
    bool Descending = false;
    QString FieldName;
    bool CaseSensitive = false;
    bool NullsFirst = false;
    bool NullsLast = false;
};

class TVirtualTable
{
public:
    using TFilterRecordEvent = std::function<void(TVirtualTable& table, bool& accept)>;
    using TIterateRecordsEvent =
        std::function<void(TVirtualTable& table, int maxIterate, int iterateValue, bool& stopIterate)>;

    enum : int
    {
        dsBrowse = 0,
        dsAppend = 2,
        dsInsert = 3,
    };
    static constexpr int BookmarkSlots = 8;

    TVirtualTable();
    virtual ~TVirtualTable();
    TVirtualTable(const TVirtualTable&) = delete;
    TVirtualTable& operator=(const TVirtualTable&) = delete;

    const QString& TableName() const { return m_tableName; }
    void SetTableName(const QString& name) { m_tableName = name; }
    TVirtualFields& Fields() { return m_fields; }
    const TVirtualFields& Fields() const { return m_fields; }
    TCustomVirtualField* FieldByName(const QString& name) const { return m_fields.FindField(name); }
    int FieldCount() const { return m_fields.Count(); }

    int CurrentIndex() const { return m_currentIndex; }
    const int* CurrentIndexRef() const { return &m_currentIndex; }
    int RecNo() const;
    int CursorRecNo() const;
    void SetCurrentIndex(int index);
    void MoveToRecNo(int recNo);
    void SetRecNo(int recNo);
    int RecordCount() const
    {
        if (!m_anyFilterActive) return m_physicalCount;
        if (m_filtered && m_masterLinkActive) return m_bothCount;
        return m_filtered ? m_filterCount : m_masterCount;
    }
    int RecordSize() const;
    int FixedRecordSize() const;
    int FullRecordSize() const;
    int PhysicalRecordCount() const { return m_physicalCount; }
    int State() const { return m_state; }
    bool FilterReady() const { return m_filterReady; }
    // No record is shown while the filter state is settled: the typed getters
    // then give zero values. A table that neither filters nor links (the
    // usual case) answers from its record count alone.
    bool ShowsNoRecord() const
    {
        if (!m_anyFilterActive) return m_physicalCount == 0 && m_filterReady;
        return m_filterReady && RecordCount() == 0;
    }
    // Whether a physical record is shown (the flags count only while filtering).
    bool IsVisible(int physicalIndex) const;

    void First();
    void Next()
    {
        // Walks of plain tables (no filter, link or details) step without the
        // general search for the next visible record.
        if (!anyFilterActive() && m_details.empty() && m_physicalCount > 0 &&
            static_cast<unsigned>(m_currentIndex) < static_cast<unsigned>(m_physicalCount)) {
            m_bof = false;
            const int next = nextInOrder(m_currentIndex);
            if (next >= 0)
                m_currentIndex = next;
            else
                m_eof = true;
            return;
        }
        nextGeneral();
    }
    void Prior();
    void Last();
    bool Eof(bool useFlag = true) const
    {
        if (useFlag && !m_eof) return false;
        return atLastVisible();
    }
    bool Bof(bool useFlag = true) const;

    void Append();
    void AppendRecords(int count, bool keepPosition);
    void Insert(int index);
    void Delete();
    void DeleteRecordOnly();
    void Post();
    void EmptyTable();
    void BeginUpdate();
    void EndUpdate();
    bool IsUpdating() const { return m_updating; }
    // ApplyFilter, then ApplySort.
    void Refresh();

    int GetBookmark() const { return m_currentIndex; }
    bool GotoBookmark(int bookmark);
    void SaveBookmark(std::uint8_t slot);
    void RestoreBookmark(std::uint8_t slot);
    void ClearBookmarks();

    void IterateRecords(const TIterateRecordsEvent& callback = {});
    TIterateRecordsEvent OnIterateRecords;

    // Filtering. A filtered table without a filter text or handler shows
    // every record.
    bool Filtered() const { return m_filtered; }
    void SetFiltered(bool value);
    const QString& Filter() const { return m_filter; }
    void SetFilter(const QString& text);
    const TFilterRecordEvent& OnFilterRecord() const { return m_onFilterRecord; }
    void SetOnFilterRecord(TFilterRecordEvent handler)
    {
        m_onFilterRecord = std::move(handler);
        m_filterPass.valid = false;
    }
    virtual void ApplyFilter();
    // The filter text's verdict on the current record.
    virtual bool EvaluateFilter(const QString& text);
    std::uint8_t RecordFlags(int physicalIndex) const { return m_recordFlags.at(physicalIndex); }

    // Sorting. The order array maps order positions to physical indexes.
    bool Sorted() const { return m_sorted; }
    const std::vector<TVirtualFieldSortData>& SortKeys() const { return m_sortKeys; }
    // Appends a key for an existing field; false when there is no such field.
    bool AddSortKey(const QString& fieldName, bool descending = false, bool caseSensitive = false,
                    bool nullsFirst = false, bool nullsLast = false);
    void ClearSort();
    virtual void ApplySort();
    int OrderEntryAtCurrent() const;
    void CurrentToOrderPosition();
    // Physical index at an order position of the current order.
    int PhysicalAt(int orderPosition) const
    {
        if (!m_sorted) return orderPosition;
        return m_orderHoles == 0 ? m_order[orderPosition] : m_order[slotOfPosition(orderPosition)];
    }
    // Order position of a physical index in the current order.
    int OrderPositionOf(int physicalIndex) const
    {
        if (!m_sorted) return physicalIndex;
        const int slot = m_orderInverse[physicalIndex];
        return m_orderHoles == 0 ? slot : slot - holesBefore(slot);
    }
    // The physical index after a physical index in the current order; -1 at the end.
    int nextInOrder(int physicalIndex) const
    {
        if (!m_sorted) return physicalIndex + 1 < m_physicalCount ? physicalIndex + 1 : -1;
        const int slotCount = static_cast<int>(m_order.size());
        int slot = m_orderInverse[physicalIndex] + 1;
        while (slot < slotCount && m_order[slot] < 0)
            ++slot;
        return slot < slotCount ? m_order[slot] : -1;
    }

    // Master/detail linking marks records with vtreMasterDetailFiltered; the
    // cursor and the counters consult it.
    bool MasterLinkActive() const { return m_masterLinkActive; }

    // Sort text ("NEV Desc, KOD"), master/detail and key search
    // (VirtualTableUnitSort.cpp).
    QString Sort() const;
    void SetSort(const QString& text);
    // Options: NULLS FIRST|LAST, DESC, ASC, CASESENSITIVE, CASEINSENSITIVE.
    bool AddSortKey(const QString& fieldName, const QString& options);
    TVirtualTable* MasterTable() const { return m_masterTable; }
    // Raises for a master that would make a cycle of masters.
    void SetMasterTable(TVirtualTable* master);
    QString MasterFields() const;
    // "DETAIL=MASTER;..." (or the same name on both sides).
    void SetMasterFields(const QString& text);
    const std::vector<TVirtualTable*>& Details() const { return m_details; }
    // Every registered detail filters again and goes to its first record.
    void SyncDetails();
    // Leaves the master; with Cascade every detail also loses its link here.
    void DetachMaster(bool cascade);
    bool NullKeysMatchZero() const { return m_nullKeysMatchZero; }
    void SetNullKeysMatchZero(bool value) { m_nullKeysMatchZero = value; }
    // Options bit 0: case-insensitive text comparison. One field takes one
    // value, several fields a value per field.
    bool Locate(const QString& keyFields, const platform::Variant& keyValue, int options,
                bool fromCurrent = false);
    bool Locate(const QString& keyFields, const std::vector<platform::Variant>& keyValues, int options,
                bool fromCurrent = false);
    bool LocateNext(const QString& keyFields, const platform::Variant& keyValue, int options);
    bool LocateNext(const QString& keyFields, const std::vector<platform::Variant>& keyValues, int options);

    // Loading and copying (VirtualTableUnitLoad.cpp). A field map holds one
    // entry per field of this table: the source field or null.
    void LoadFromQuery(TDataSet* query, bool clearFirst, bool flag = false);
    void LoadFromTable(TVirtualTable* source, bool clearFirst);
    void CopyRecordFromDataSet(TDataSet* query, const std::vector<TDataSetField*>* fieldMap,
                               bool setOthersNull);
    void CopyRecordFromTable(TVirtualTable* source, const std::vector<TCustomVirtualField*>* fieldMap,
                             bool setOthersNull);
    // Dest's field definitions are replaced by this table's and its records
    // by this table's visible records.
    void AssignTo(TVirtualTable* dest);
    void Assign(TVirtualTable* source);

private:
    bool anyFilterActive() const { return m_anyFilterActive; }
    void setFilterFlags(bool filtered, bool masterLinkActive)
    {
        m_filtered = filtered;
        m_masterLinkActive = masterLinkActive;
        m_anyFilterActive = filtered || masterLinkActive;
    }
    int& activeCounter();
    int nextVisiblePosition(int fromPosition) const;
    int priorVisiblePosition(int fromPosition) const;
    int firstVisiblePosition() const { return nextVisiblePosition(-1); }
    int lastVisiblePosition() const { return priorVisiblePosition(m_physicalCount); }
    // Visible records before each order position (n + 1 entries), built on
    // demand while a filter or link is active, so that record numbers and
    // Eof/Bof need no count from the start.
    const std::vector<int>& visibleBefore() const;
    void visibilityChanged() { m_visibleBefore.clear(); }
    // Keep a built numbering current across one record inserted at, or
    // removed from, an order position (the record count is the one before
    // the change); an unbuilt one stays unbuilt.
    void numberingInserted(int orderPosition);
    void numberingRemoved(int orderPosition, bool wasVisible);
    // Order position of the k-th visible record (1-based); -1 when fewer are visible.
    int positionOfVisible(int k) const;
    // Tests the records from physical index `first` on; the earlier ones keep
    // their flags and counts (a pass over the whole table for 0).
    void filterRecords(int first);
    // Whether records appended now can be tested alone: the last pass tested
    // every record under the conditions that hold now.
    bool filterPassStillHolds() const;
    void filterNewRecords(int count);
    int currentPosition() const;
    bool anyVisible() const;
    void requireFields() const;
    void registerDetail(TVirtualTable* detail);
    void unregisterDetail(TVirtualTable* detail);
    void clearMasterLink();
    std::vector<platform::Variant> masterKeyValues() const;
    bool linkMatches(const std::vector<platform::Variant>& masterValues, bool masterOnly) const;
    bool locate(const QString& keyFields, const platform::Variant* single,
                const std::vector<platform::Variant>* array, int options, bool fromCurrent);
    void removeFromOrder(int physicalIndex);
    void insertIntoOrder(int physicalIndex, int orderPosition);
    // A record removed from the order leaves a hole in its slot, so that no
    // slot behind it moves; positions count the slots that are not holes.
    int holesBefore(int slot) const;
    int slotOfPosition(int orderPosition) const;
    void appendOrderSlot(int physicalIndex);
    // Closes every hole (the slots become the positions again).
    void compactOrder();
    void resetOrderHoles();
    void growFlags(int count);
    void nextGeneral();
    // No visible record after the current one.
    bool atLastVisible() const;

    QString m_tableName;
    TVirtualFields m_fields;
    int m_physicalCount = 0;
    int m_currentIndex = 0;
    bool m_bof = true;
    bool m_eof = true;
    std::vector<std::uint8_t> m_recordFlags;
    int m_filterCount = 0;
    int m_masterCount = 0;
    int m_bothCount = 0;
    std::vector<TVirtualFieldSortData> m_sortKeys;
    bool m_sorted = false;
    // Order slots (physical index, or -1 for a hole) and each physical
    // index's slot; with no hole a slot is an order position.
    std::vector<int> m_order;
    std::vector<int> m_orderInverse;
    int m_orderHoles = 0;
    // Holes counted over the slots (a Fenwick tree, entry i for the slots
    // below i whose count it holds), kept while the table is sorted.
    std::vector<int> m_holeTree;
    std::array<int, BookmarkSlots> m_bookmarks;
    int m_state = dsBrowse;
    bool m_updating = false;
    bool m_filterReady = true;
    // The filter compiled for the ApplyFilter pass under way; null otherwise.
    const TFilterExpression* m_filterExpression = nullptr;
    bool m_filtered = false;
    bool m_masterLinkActive = false;
    // Filtered or linked: kept by setFilterFlags, so that walks and reads
    // test one flag.
    bool m_anyFilterActive = false;
    QString m_filter;
    TFilterRecordEvent m_onFilterRecord;
    TVirtualTable* m_masterTable = nullptr;
    std::vector<int> m_detailFieldIndexes;
    std::vector<int> m_masterFieldIndexes;
    std::vector<TVirtualTable*> m_details;
    bool m_nullKeysMatchZero = false;
    bool m_locateNextMode = false;
    mutable std::vector<int> m_visibleBefore;
    // What the last complete filter pass tested with; appended records are
    // tested alone only while all of it still holds.
    struct FilterPassState
    {
        bool valid = false;
        bool filtered = false;
        bool masterLinkActive = false;
        bool hadHandler = false;
        QString filterText;
        std::vector<const TCustomVirtualField*> fields;
        std::vector<QString> fieldNames;
        std::vector<platform::Variant> masterValues;
        bool masterHasRecords = false;
    } m_filterPass;
    // The compiled filter of the last pass, kept for appended records.
    std::unique_ptr<TFilterExpression> m_compiledFilter;
};

// The value test every typed getter runs; kept inline because table walks
// read fields millions of times.
inline bool TCustomVirtualField::noVisibleRecord() const
{
    return m_table && m_table->ShowsNoRecord();
}

inline bool TCustomVirtualField::readable() const
{
    // The usual case first: the current record is one of the slots.
    const int cur = current();
    const int slotCount = SlotCount();
    if (static_cast<unsigned>(cur) < static_cast<unsigned>(slotCount)) return !m_nulls[cur] && !noVisibleRecord();
    if (noVisibleRecord() || slotCount == 0) return false;
    invalidRecordIndex();
}

inline int TCustomVirtualField::directSlot() const
{
    const int cur = current();
    if (static_cast<unsigned>(cur) >= static_cast<unsigned>(SlotCount())) invalidRecordIndex();
    return cur;
}

inline int TCustomVirtualField::AppendValue()
{
    m_nulls.push_back(1);
    return SlotCount() - 1;
}

inline void TCustomVirtualField::appendSlot()
{
    switch (m_columnKind) {
    case vftInteger:
        if (m_options & vfoAutoNumber) break;
        column<std::int32_t>().push_back(0);
        m_nulls.push_back(1);
        return;
    case vftBoolean:
        column<std::uint8_t>().push_back(0);
        m_nulls.push_back(1);
        return;
    case vftFloat:
    case vftDateTime:
        column<double>().push_back(0);
        m_nulls.push_back(1);
        return;
    case vftCurrency:
        column<std::int64_t>().push_back(0);
        m_nulls.push_back(1);
        return;
    case vftInt64:
        if (m_options & vfoAutoNumber) break;
        column<std::int64_t>().push_back(0);
        m_nulls.push_back(1);
        return;
    default:
        break;
    }
    AppendValue();
}

inline bool TCustomVirtualField::IsNull() const
{
    if (!m_ownReads) return nullValue();
    if (!m_table) return true;
    const int count = m_table->PhysicalRecordCount();
    if (count == 0) return true;
    const int cur = current();
    if (static_cast<unsigned>(cur) >= static_cast<unsigned>(std::min(count, SlotCount()))) noRecord();
    return m_nulls[cur] != 0;
}

inline int TCustomVirtualField::AsInteger() const
{
    return m_ownReads && m_columnKind == vftInteger ? ownValue<std::int32_t>() : integerValue();
}

inline bool TCustomVirtualField::AsBoolean() const
{
    return m_ownReads && m_columnKind == vftBoolean ? ownValue<std::uint8_t>() != 0 : booleanValue();
}

inline double TCustomVirtualField::AsFloat() const
{
    return m_ownReads && (m_columnKind == vftFloat || m_columnKind == vftDateTime) ? ownValue<double>()
                                                                                   : floatValue();
}

inline platform::TDateTime TCustomVirtualField::AsDateTime() const
{
    return m_ownReads && (m_columnKind == vftFloat || m_columnKind == vftDateTime) ? ownValue<double>()
                                                                                   : dateTimeValue();
}

inline platform::Currency TCustomVirtualField::AsCurrency() const
{
    return m_ownReads && m_columnKind == vftCurrency ? platform::Currency::fromRaw(ownValue<std::int64_t>())
                                                     : currencyValue();
}

inline std::int64_t TCustomVirtualField::AsInt64() const
{
    return m_ownReads && m_columnKind == vftInt64 ? ownValue<std::int64_t>() : int64Value();
}

} // namespace library
