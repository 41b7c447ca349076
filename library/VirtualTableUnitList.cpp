/*
 * Keeps two parallel vectors, the table pointers and their not-owned flags, and changes them in
 * pairs so that one index serves both. Owned borrows its bounds check from Items. Destruction runs
 * Clear(true), which takes the owned tables off their masters before it deletes any of them.
 */
#include "library/VirtualTableUnitList.h"

#include "library/VirtualTableUnit.h"
#include "platform/Exceptions.h"

namespace library
{

TVirtualTables::TVirtualTables() = default;

TVirtualTables::~TVirtualTables()
{
    Clear(true);
}

TVirtualTable* TVirtualTables::Items(int index) const
{
    if (index < 0 || index >= Count()) throw platform::Exception(QStringLiteral("Érvénytelen index"));
    return m_tables[index];
}

int TVirtualTables::Add(TVirtualTable* table, bool owned)
{
    m_tables.push_back(table);
    m_notOwned.push_back(!owned);
    return Count() - 1;
}

bool TVirtualTables::Owned(int index) const
{
    Items(index);
    return !m_notOwned[index];
}

void TVirtualTables::Clear(bool freeOwned)
{
    for (int i = 0; i < Count(); ++i)
        if (!m_notOwned[i] && m_tables[i]) m_tables[i]->SetMasterTable(nullptr);
    // An entry leaves the list before its table is deleted.
    while (!m_tables.empty()) {
        TVirtualTable* table = m_tables.back();
        const bool owned = !m_notOwned.back();
        m_tables.pop_back();
        m_notOwned.pop_back();
        if (owned && freeOwned) delete table;
    }
}

} // namespace library
