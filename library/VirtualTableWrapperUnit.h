#pragma once

// Read-only virtual fields over the fields of a dataset, so that code written
// against virtual fields (the XML table form, the report engine) reads
// dataset rows and virtual-table records alike. A wrapper reads the dataset
// field of its own name in the dataset's current row; nothing is written back.

#include "library/DataSetInterface.h"
#include "library/VirtualTableUnit.h"

#include <utility>

namespace library
{

// The reads that go to the dataset; without a dataset they fall back to the
// plain field of the wrapper's type (whose storage holds no records).
template <class Base> class TVirtualFieldDataSetWrapper : public Base
{
public:
    template <typename... Args>
    explicit TVirtualFieldDataSetWrapper(const TDataSet* dataSet, Args&&... args)
        : Base(std::forward<Args>(args)...), m_dataSet(dataSet)
    {
        this->readElsewhere();
    }
    ~TVirtualFieldDataSetWrapper() override { m_dataSet = nullptr; }

    const TDataSet* DataSet() const { return m_dataSet; }
    // The dataset is going away: reads fall back to the plain field.
    void ForgetDataSet() { m_dataSet = nullptr; }

    // The dataset's blob contents are not read through a wrapper.
    TBlobVirtualData AsBlob() const override { return TBlobVirtualData(); }
    QString AsMemo() const override { return m_dataSet ? source()->AsString() : QString(); }
    QString AsString() const override { return m_dataSet ? source()->AsString() : Base::AsString(); }

protected:
    bool nullValue() const override { return m_dataSet ? source()->IsNull() : Base::nullValue(); }
    int integerValue() const override { return m_dataSet ? source()->AsInteger() : Base::integerValue(); }
    bool booleanValue() const override { return m_dataSet ? source()->AsBoolean() : Base::booleanValue(); }
    double floatValue() const override { return m_dataSet ? source()->AsFloat() : Base::floatValue(); }
    platform::Currency currencyValue() const override
    {
        return m_dataSet ? source()->AsCurrency() : Base::currencyValue();
    }
    platform::TDateTime dateTimeValue() const override
    {
        return m_dataSet ? source()->AsDateTime() : Base::dateTimeValue();
    }

private:
    // Looked up on every read: raises the dataset's error for a missing name.
    const TDataSetField* source() const { return m_dataSet->FieldByName(this->FieldName()); }

    const TDataSet* m_dataSet;
};

class TIntegerVirtualFieldDataSetWrapper : public TVirtualFieldDataSetWrapper<TIntegerVirtualField>
{
public:
    TIntegerVirtualFieldDataSetWrapper(TVirtualTable* owner, const TDataSet* dataSet, const QString& name);
};

class TStringVirtualFieldDataSetWrapper : public TVirtualFieldDataSetWrapper<TStringVirtualField>
{
public:
    TStringVirtualFieldDataSetWrapper(TVirtualTable* owner, const TDataSet* dataSet, const QString& name);
};

class TBooleanVirtualFieldDataSetWrapper : public TVirtualFieldDataSetWrapper<TBooleanVirtualField>
{
public:
    TBooleanVirtualFieldDataSetWrapper(TVirtualTable* owner, const TDataSet* dataSet, const QString& name);
};

class TFloatVirtualFieldDataSetWrapper : public TVirtualFieldDataSetWrapper<TFloatVirtualField>
{
public:
    TFloatVirtualFieldDataSetWrapper(TVirtualTable* owner, const TDataSet* dataSet, const QString& name);
};

class TCurrencyVirtualFieldDataSetWrapper : public TVirtualFieldDataSetWrapper<TCurrencyVirtualField>
{
public:
    TCurrencyVirtualFieldDataSetWrapper(TVirtualTable* owner, const TDataSet* dataSet, const QString& name);
};

class TDateTimeVirtualFieldDataSetWrapper : public TVirtualFieldDataSetWrapper<TDateTimeVirtualField>
{
public:
    TDateTimeVirtualFieldDataSetWrapper(TVirtualTable* owner, const TDataSet* dataSet, const QString& name);
};

class TBlobVirtualFieldDataSetWrapper : public TVirtualFieldDataSetWrapper<TBlobVirtualField>
{
public:
    TBlobVirtualFieldDataSetWrapper(TVirtualTable* owner, const TDataSet* dataSet, const QString& name);
};

class TMemoVirtualFieldDataSetWrapper : public TVirtualFieldDataSetWrapper<TMemoVirtualField>
{
public:
    TMemoVirtualFieldDataSetWrapper(TVirtualTable* owner, const TDataSet* dataSet, const QString& name);
};

// Every other type code (64-bit integers among them): only the reads above
// go to the dataset; the 64-bit getter is the untyped field's.
class TCustomVirtualFieldDataSetWrapper : public TVirtualFieldDataSetWrapper<TCustomVirtualField>
{
public:
    TCustomVirtualFieldDataSetWrapper(TVirtualTable* owner, const TDataSet* dataSet, std::uint8_t fieldType,
                                      const QString& name);
};

// One wrapper per supported dataset field, in the dataset's field order.
class TDataSetVirtualFields : public TCustomVirtualFields
{
public:
    explicit TDataSetVirtualFields(const TDataSet* dataSet);
    ~TDataSetVirtualFields() override;

    const TDataSet* DataSet() const { return m_dataSet; }
    // The size is ignored: a wrapper has no storage of its own to size.
    TCustomVirtualField* AddField(const QString& name, std::uint8_t fieldType, int size = -1,
                                  std::uint16_t options = 0) override;

private:
    const TDataSet* m_dataSet;
};

} // namespace library
