/*
 * Builds the virtual fields that read through to a dataset, and the collection that holds them.
 * Constructing the collection runs CreateFromDataSet, and AddField turns a field's type code into
 * the matching wrapper, stores it and hands back a pointer to it. The wrapper constructors add no
 * work of their own: they put the dataset first, as the template base expects, and let it forward
 * owner and name to the plain field class. The collection passes a null owner, since its fields
 * belong to no virtual table. The dataset is borrowed and must outlive the reads.
 */
#include "library/VirtualTableWrapperUnit.h"

#include <memory>

namespace library
{

TIntegerVirtualFieldDataSetWrapper::TIntegerVirtualFieldDataSetWrapper(TVirtualTable* owner,
                                                                       const TDataSet* dataSet,
                                                                       const QString& name)
    : TVirtualFieldDataSetWrapper(dataSet, owner, name)
{
}

TStringVirtualFieldDataSetWrapper::TStringVirtualFieldDataSetWrapper(TVirtualTable* owner,
                                                                     const TDataSet* dataSet,
                                                                     const QString& name)
    : TVirtualFieldDataSetWrapper(dataSet, owner, name)
{
}

TBooleanVirtualFieldDataSetWrapper::TBooleanVirtualFieldDataSetWrapper(TVirtualTable* owner,
                                                                       const TDataSet* dataSet,
                                                                       const QString& name)
    : TVirtualFieldDataSetWrapper(dataSet, owner, name)
{
}

TFloatVirtualFieldDataSetWrapper::TFloatVirtualFieldDataSetWrapper(TVirtualTable* owner,
                                                                   const TDataSet* dataSet,
                                                                   const QString& name)
    : TVirtualFieldDataSetWrapper(dataSet, owner, name)
{
}

TCurrencyVirtualFieldDataSetWrapper::TCurrencyVirtualFieldDataSetWrapper(TVirtualTable* owner,
                                                                         const TDataSet* dataSet,
                                                                         const QString& name)
    : TVirtualFieldDataSetWrapper(dataSet, owner, name)
{
}

TDateTimeVirtualFieldDataSetWrapper::TDateTimeVirtualFieldDataSetWrapper(TVirtualTable* owner,
                                                                         const TDataSet* dataSet,
                                                                         const QString& name)
    : TVirtualFieldDataSetWrapper(dataSet, owner, name)
{
}

TBlobVirtualFieldDataSetWrapper::TBlobVirtualFieldDataSetWrapper(TVirtualTable* owner,
                                                                 const TDataSet* dataSet, const QString& name)
    : TVirtualFieldDataSetWrapper(dataSet, owner, name)
{
}

TMemoVirtualFieldDataSetWrapper::TMemoVirtualFieldDataSetWrapper(TVirtualTable* owner,
                                                                 const TDataSet* dataSet, const QString& name)
    : TVirtualFieldDataSetWrapper(dataSet, owner, name)
{
}

// The untyped field class has no type of its own, so the code travels as an extra argument,
// forwarded after the name.
TCustomVirtualFieldDataSetWrapper::TCustomVirtualFieldDataSetWrapper(TVirtualTable* owner,
                                                                     const TDataSet* dataSet,
                                                                     std::uint8_t fieldType,
                                                                     const QString& name)
    : TVirtualFieldDataSetWrapper(dataSet, owner, name, fieldType)
{
}

TDataSetVirtualFields::TDataSetVirtualFields(const TDataSet* dataSet)
    : TCustomVirtualFields(nullptr), m_dataSet(dataSet)
{
    // m_dataSet is already set when this body runs, so an AddField call made from here finds the
    // dataset. Such a virtual call reaches this class's override, not one in a derived class,
    // because the object is still under construction.
    CreateFromDataSet(dataSet, false, 0);
}

TDataSetVirtualFields::~TDataSetVirtualFields()
{
    // Clears the collection's own pointer and nothing else: the wrappers hold their own copies of
    // it, and the dataset is not deleted.
    m_dataSet = nullptr;
}

// The name is not checked against the dataset here; a wrapper looks its source up by name when
// read, so a wrong name surfaces at that point.
TCustomVirtualField* TDataSetVirtualFields::AddField(const QString& name, std::uint8_t fieldType, int,
                                                     std::uint16_t options)
{
    std::unique_ptr<TCustomVirtualField> field;
    switch (fieldType) {
    case vftInteger:
        field = std::make_unique<TIntegerVirtualFieldDataSetWrapper>(nullptr, m_dataSet, name);
        break;
    case vftString:
        field = std::make_unique<TStringVirtualFieldDataSetWrapper>(nullptr, m_dataSet, name);
        break;
    case vftBoolean:
        field = std::make_unique<TBooleanVirtualFieldDataSetWrapper>(nullptr, m_dataSet, name);
        break;
    case vftFloat:
        field = std::make_unique<TFloatVirtualFieldDataSetWrapper>(nullptr, m_dataSet, name);
        break;
    case vftCurrency:
        field = std::make_unique<TCurrencyVirtualFieldDataSetWrapper>(nullptr, m_dataSet, name);
        break;
    case vftDateTime:
        field = std::make_unique<TDateTimeVirtualFieldDataSetWrapper>(nullptr, m_dataSet, name);
        break;
    case vftBlob:
        field = std::make_unique<TBlobVirtualFieldDataSetWrapper>(nullptr, m_dataSet, name);
        break;
    case vftMemo:
        field = std::make_unique<TMemoVirtualFieldDataSetWrapper>(nullptr, m_dataSet, name);
        break;
    // Unlisted codes are kept rather than refused, and the wrapper is told the original code.
    default:
        field = std::make_unique<TCustomVirtualFieldDataSetWrapper>(nullptr, m_dataSet, fieldType, name);
        break;
    }
    field->SetOptions(options);
    // Taken before the move, which leaves the unique_ptr null. The collection owns the field; the
    // caller gets a borrowed pointer.
    TCustomVirtualField* result = field.get();
    Add(std::move(field));
    return result;
}

} // namespace library
