#pragma once

// Library layer (namespace library): the common class library's useful types,
// shared by every program. Not to be confused with output/UsefulTypesUnit.h,
// the tax-return program's page geometry of the same unit name.

#include "platform/Exceptions.h"

#include <QString>

#include <functional>
#include <vector>

namespace library
{

// The old class library's list error ("List index out of bounds (5)").
class EStringListError : public platform::Exception
{
public:
    using Exception::Exception;
    const char* ClassName() const override { return "EStringListError"; }
};

struct TStringPointerItem
{
    QString FString;
    void* FPointer = nullptr;
};

// A string list whose every line carries one untyped pointer (not owned).
// OnChanging and OnChange fire before and after each change while no update
// is in progress; BeginUpdate/EndUpdate fire them once around a batch.
class TStringPointerList
{
public:
    using TNotifyEvent = std::function<void(TStringPointerList*)>;

    TStringPointerList() = default;
    virtual ~TStringPointerList();
    TStringPointerList(const TStringPointerList&) = delete;
    TStringPointerList& operator=(const TStringPointerList&) = delete;

    int Count() const { return m_count; }
    int Capacity() const { return static_cast<int>(m_items.size()); }
    void SetCapacity(int NewCapacity);

    QString Get(int Index) const;
    QString Strings(int Index) const { return Get(Index); }
    void Put(int Index, const QString& S);
    void SetStrings(int Index, const QString& S) { Put(Index, S); }
    // The per-line object is not stored: the pointer is the line's data.
    void* Objects(int) const { return nullptr; }
    void* Pointers(int Index) const;

    int Add(const QString& S);
    int AddObject(const QString& S, void* Object);
    virtual int AddPointer(const QString& S, void* Pointer);
    void Insert(int Index, const QString& S);
    virtual void InsertItem(int Index, const QString& S, void* Pointer);
    void Delete(int Index);
    void Exchange(int Index1, int Index2);
    void Clear();
    // First line equal to S ignoring case; -1 when none.
    int IndexOf(const QString& S) const;

    // Copy a whole record out or in; the index is not checked beyond memory safety.
    virtual void ReadItem(int Index, TStringPointerItem& Item) const;
    virtual void WriteItem(int Index, const TStringPointerItem& Item);

    void BeginUpdate();
    void EndUpdate();

    TNotifyEvent OnChanging;
    TNotifyEvent OnChange;

protected:
    virtual void Changed();
    virtual void Changing();
    virtual void SetUpdateState(bool Updating);

private:
    void Grow();
    void checkIndex(int Index) const;

    std::vector<TStringPointerItem> m_items; // size() is the capacity
    int m_count = 0;
    int m_updateCount = 0;
};

} // namespace library
