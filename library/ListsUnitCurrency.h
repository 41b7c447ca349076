#pragma once

#include "platform/Currency.h"

#include <vector>

// The list of currency amounts beside the integer list.
namespace library
{

class TCurrencyList
{
public:
    TCurrencyList() = default;
    ~TCurrencyList();

    int Count() const { return static_cast<int>(m_items.size()); }
    // Outside 0 .. Count-1 both raise Exception "Érvénytelen index".
    platform::Currency GetItem(int Index) const;
    void SetItem(int Index, platform::Currency Value);
    platform::Currency operator[](int Index) const { return GetItem(Index); }
    // Appends (equal amounts too) and returns the new index.
    int Add(platform::Currency Value);
    void Clear();

private:
    std::vector<platform::Currency> m_items;
};

} // namespace library
