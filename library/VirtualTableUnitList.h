#pragma once

// A list of in-memory tables, each either owned by the list or only held.

#include <vector>

namespace library
{

class TVirtualTable;

class TVirtualTables
{
public:
    TVirtualTables();
    ~TVirtualTables();
    TVirtualTables(const TVirtualTables&) = delete;
    TVirtualTables& operator=(const TVirtualTables&) = delete;

    int Count() const { return static_cast<int>(m_tables.size()); }
    // "Érvénytelen index" outside the list.
    TVirtualTable* Items(int index) const;
    // Owned tables are freed by Clear(true) and by the list's destruction.
    int Add(TVirtualTable* table, bool owned);
    bool Owned(int index) const;
    // Owned tables leave their masters first, so no detail is left pointing
    // at a freed master; without FreeOwned the caller takes over the owned
    // tables it removes.
    void Clear(bool freeOwned);

private:
    std::vector<TVirtualTable*> m_tables;
    // True: the list does not own the table.
    std::vector<bool> m_notOwned;
};

} // namespace library
