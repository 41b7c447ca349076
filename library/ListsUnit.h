#pragma once

// Integer lists: a growable list of 32-bit integers and the form component that owns one.

#include "platform/Exceptions.h"
#include "platform/StringList.h"

#include <QObject>

#include <memory>
#include <vector>

namespace library
{

class EListError : public platform::Exception
{
public:
    using Exception::Exception;
    const char* ClassName() const override { return "EListError"; }
};

// A growable list of 32-bit integers with a duplicate rule (accept by default).
class TIntegerList
{
public:
    TIntegerList() = default;
    ~TIntegerList();

    int Count() const { return static_cast<int>(m_items.size()); }
    // Outside 0 .. Count-1 both raise Exception "Érvénytelen index".
    int GetItem(int Index) const;
    void SetItem(int Index, int Value);
    int Items(int Index) const { return GetItem(Index); }
    int operator[](int Index) const { return GetItem(Index); }

    platform::TDuplicates Duplicates() const { return m_duplicates; }
    void SetDuplicates(platform::TDuplicates Value) { m_duplicates = Value; }

    // dupIgnore: a value already present is not added (-1); dupError: raises
    // EListError; dupAccept: always appended. The new index otherwise.
    int Add(int Value);
    // Add of every item of Other in order.
    void AddList(const TIntegerList& Other);
    int IndexOf(int Value) const;
    void Clear();

private:
    std::vector<int> m_items;
    platform::TDuplicates m_duplicates = platform::TDuplicates::dupAccept;
};

// A form's integer list: a non-visual component owned by its form.
class TIntegerListComponent : public QObject
{
    Q_OBJECT
public:
    explicit TIntegerListComponent(QObject* AOwner = nullptr);
    ~TIntegerListComponent() override;

    TIntegerList* List() const { return m_list.get(); }

private:
    std::unique_ptr<TIntegerList> m_list;
};

} // namespace library
