/*
 * Keeps integers in a vector, checks the index before reading or changing an item, and applies the
 * duplicate rule when a value is added.
 */
#include "library/ListsUnit.h"

#include <algorithm>

namespace library
{

namespace
{
[[noreturn]] void invalidIndex()
{
    throw platform::Exception(QString::fromUtf8("Érvénytelen index"));
}
} // namespace

TIntegerList::~TIntegerList()
{
    Clear();
}

int TIntegerList::GetItem(int Index) const
{
    if (Index < 0 || Index >= Count()) invalidIndex();
    return m_items[static_cast<size_t>(Index)];
}

void TIntegerList::SetItem(int Index, int Value)
{
    if (Index < 0 || Index >= Count()) invalidIndex();
    m_items[static_cast<size_t>(Index)] = Value;
}

int TIntegerList::Add(int Value)
{
    // The search goes through the list from the front, so adding gets slower as the list grows,
    // except under dupAccept, where it is skipped.
    if (m_duplicates != platform::TDuplicates::dupAccept && IndexOf(Value) >= 0) {
        if (m_duplicates == platform::TDuplicates::dupIgnore) return -1;
        throw EListError(QString::fromUtf8("Már tartalmazza a lista az értéket!"));
    }
    m_items.push_back(Value);
    return Count() - 1;
}

void TIntegerList::AddList(const TIntegerList& Other)
{
    // A copy keeps adding a list to itself finite.
    const std::vector<int> items = Other.m_items;
    // Each value passes the duplicate rule on its own; under dupError a repeated value raises
    // midway, and the ones before it stay added.
    for (int v : items)
        Add(v);
}

int TIntegerList::IndexOf(int Value) const
{
    const auto it = std::find(m_items.begin(), m_items.end(), Value);
    return it == m_items.end() ? -1 : static_cast<int>(it - m_items.begin());
}

void TIntegerList::Clear()
{
    std::fill(m_items.begin(), m_items.end(), 0);
    m_items.clear();
}

TIntegerListComponent::TIntegerListComponent(QObject* AOwner)
    : QObject(AOwner), m_list(std::make_unique<TIntegerList>())
{
}

TIntegerListComponent::~TIntegerListComponent() = default;

} // namespace library
