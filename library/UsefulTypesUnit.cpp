/*
 * Keeps strings paired with untyped pointers in one vector whose size is the capacity, while a
 * separate count marks the used part. Additions all run through InsertItem, which grows the
 * vector, shifts the tail and stores the pair. Each change is bracketed by Changing and Changed,
 * and these stay silent while the update counter is above zero. Indexes are checked before any
 * event fires, so a refused call notifies nobody.
 */
#include "library/UsefulTypesUnit.h"

#include <utility>

namespace library
{

TStringPointerList::~TStringPointerList()
{
    // No event fires while the list goes away.
    OnChanging = nullptr;
    OnChange = nullptr;
    m_items.clear();
    m_count = 0;
}

void TStringPointerList::checkIndex(int Index) const
{
    if (Index < 0 || Index >= m_count)
        throw EStringListError(QStringLiteral("List index out of bounds (%1)").arg(Index));
}

void TStringPointerList::Changed()
{
    if (m_updateCount == 0 && OnChange) OnChange(this);
}

void TStringPointerList::Changing()
{
    if (m_updateCount == 0 && OnChanging) OnChanging(this);
}

void TStringPointerList::SetUpdateState(bool Updating)
{
    if (Updating)
        Changing();
    else
        Changed();
}

void TStringPointerList::BeginUpdate()
{
    // Fires before the counter rises, because Changing is silent once the counter is above zero.
    // Nested calls only count.
    if (m_updateCount == 0) SetUpdateState(true);
    ++m_updateCount;
}

void TStringPointerList::EndUpdate()
{
    // An EndUpdate without a matching BeginUpdate is ignored, so the counter cannot go negative.
    if (m_updateCount <= 0) return;
    --m_updateCount;
    // The counter is lowered first so that Changed sees zero and fires, once, for the outermost
    // call.
    if (m_updateCount == 0) SetUpdateState(false);
}

void TStringPointerList::SetCapacity(int NewCapacity)
{
    // Shrinking below the used count would drop live lines, so it is refused.
    if (NewCapacity < m_count)
        throw EStringListError(QStringLiteral("List capacity out of bounds (%1)").arg(NewCapacity));
    m_items.resize(static_cast<size_t>(NewCapacity));
}

void TStringPointerList::Grow()
{
    const int capacity = Capacity();
    // Adds 4 slots while small and a quarter from 20 on: 0, 4, 8, 12, 16, 20, 25, 31.
    SetCapacity(capacity + (capacity >= 20 ? capacity / 4 : 4));
}

QString TStringPointerList::Get(int Index) const
{
    checkIndex(Index);
    return m_items[static_cast<size_t>(Index)].FString;
}

void* TStringPointerList::Pointers(int Index) const
{
    checkIndex(Index);
    return m_items[static_cast<size_t>(Index)].FPointer;
}

void TStringPointerList::Put(int Index, const QString& S)
{
    checkIndex(Index);
    Changing();
    m_items[static_cast<size_t>(Index)].FString = S;
    Changed();
}

int TStringPointerList::Add(const QString& S)
{
    return AddPointer(S, nullptr);
}

int TStringPointerList::AddObject(const QString& S, void* Object)
{
    return AddPointer(S, Object);
}

int TStringPointerList::AddPointer(const QString& S, void* Pointer)
{
    const int index = m_count;
    InsertItem(index, S, Pointer);
    return index;
}

void TStringPointerList::Insert(int Index, const QString& S)
{
    InsertItem(Index, S, nullptr);
}

void TStringPointerList::InsertItem(int Index, const QString& S, void* Pointer)
{
    // Index equal to the count is allowed and appends, unlike in checkIndex.
    if (Index < 0 || Index > m_count)
        throw EStringListError(QStringLiteral("List index out of bounds (%1)").arg(Index));
    Changing();
    if (m_count == Capacity()) Grow();
    // Runs from the end down so that no item is overwritten before it has moved.
    for (int i = m_count; i > Index; --i)
        m_items[static_cast<size_t>(i)] = std::move(m_items[static_cast<size_t>(i - 1)]);
    m_items[static_cast<size_t>(Index)] = TStringPointerItem{S, Pointer};
    ++m_count;
    Changed();
}

void TStringPointerList::Delete(int Index)
{
    checkIndex(Index);
    Changing();
    for (int i = Index; i < m_count - 1; ++i)
        m_items[static_cast<size_t>(i)] = std::move(m_items[static_cast<size_t>(i + 1)]);
    --m_count;
    // The vacated slot stays in the vector as spare capacity, so it is reset to release its string
    // and pointer.
    m_items[static_cast<size_t>(m_count)] = TStringPointerItem{};
    Changed();
}

void TStringPointerList::Exchange(int Index1, int Index2)
{
    checkIndex(Index1);
    checkIndex(Index2);
    Changing();
    TStringPointerItem a, b;
    // Goes through the virtual ReadItem and WriteItem, so a descendant that overrides them takes
    // part in the swap.
    ReadItem(Index1, a);
    ReadItem(Index2, b);
    WriteItem(Index1, b);
    WriteItem(Index2, a);
    Changed();
}

void TStringPointerList::Clear()
{
    // Clearing an empty list fires no events and keeps its capacity; otherwise the capacity drops
    // to zero too.
    if (m_count == 0) return;
    Changing();
    m_items.clear();
    m_count = 0;
    Changed();
}

int TStringPointerList::IndexOf(const QString& S) const
{
    const QString upper = S.toUpper();
    for (int i = 0; i < m_count; ++i)
        if (m_items[static_cast<size_t>(i)].FString.toUpper() == upper) return i;
    return -1;
}

void TStringPointerList::ReadItem(int Index, TStringPointerItem& Item) const
{
    // The limit is the capacity, not the count, so spare slots can be read; outside it Item is
    // left unchanged.
    if (Index >= 0 && Index < Capacity()) Item = m_items[static_cast<size_t>(Index)];
}

void TStringPointerList::WriteItem(int Index, const TStringPointerItem& Item)
{
    if (Index >= 0 && Index < Capacity()) m_items[static_cast<size_t>(Index)] = Item;
}

} // namespace library
