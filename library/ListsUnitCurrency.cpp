/*
 * Keeps currency amounts in a vector in the order they were added and checks the index before
 * reading or changing one.
 */
#include "library/ListsUnitCurrency.h"

#include "platform/Exceptions.h"

namespace library
{

namespace
{

[[noreturn]] void raiseInvalidIndex()
{
    throw platform::Exception(QStringLiteral("Érvénytelen index"));
}

} // namespace

TCurrencyList::~TCurrencyList()
{
    Clear();
}

platform::Currency TCurrencyList::GetItem(int Index) const
{
    // The test comes before the cast, which would turn -1 into a huge unsigned index.
    if (Index < 0 || Index >= Count()) raiseInvalidIndex();
    return m_items[static_cast<size_t>(Index)];
}

void TCurrencyList::SetItem(int Index, platform::Currency Value)
{
    if (Index < 0 || Index >= Count()) raiseInvalidIndex();
    m_items[static_cast<size_t>(Index)] = Value;
}

int TCurrencyList::Add(platform::Currency Value)
{
    m_items.push_back(Value);
    return Count() - 1;
}

void TCurrencyList::Clear()
{
    m_items.clear();
}

} // namespace library
