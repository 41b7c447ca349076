#pragma once

// One cursor interface over an in-memory table or a dataset: code that walks
// records, reads fields by name, keeps a bookmark and suspends updates works
// on either. Providers never own their sources.

#include "library/DataSetInterface.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace library
{

class TCustomVirtualField;
class TCustomVirtualFields;
class TDataSetVirtualFields;
class TVirtualTable;

// What Execute redefines a provider's fields from: Kind 1 a dataset, 2 a table.
struct TTalvexProviderCommand
{
    int Kind = 0;
    const TDataSet* DataSet = nullptr;
    const TVirtualTable* Table = nullptr;
};

class TCustomTalvexDataProvider
{
public:
    enum : std::uint8_t
    {
        pkDataSet = 1,
        pkVirtualTable = 2,
    };

    TCustomTalvexDataProvider(const QString& name, std::uint8_t kind);
    virtual ~TCustomTalvexDataProvider();
    TCustomTalvexDataProvider(const TCustomTalvexDataProvider&) = delete;
    TCustomTalvexDataProvider& operator=(const TCustomTalvexDataProvider&) = delete;

    const QString& Name() const { return m_name; }
    void SetName(const QString& name) { m_name = name; }
    std::uint8_t Kind() const { return m_kind; }

    // Null when the provider has no source.
    virtual TCustomVirtualFields* Fields() const = 0;
    virtual void First() = 0;
    virtual void Next() = 0;
    virtual void Prior() = 0;
    virtual void Last() = 0;
    virtual bool Eof() const = 0;
    virtual bool Bof() const = 0;
    // Null when absent.
    virtual TCustomVirtualField* FieldByName(const QString& name) const = 0;
    virtual void Append() = 0;
    virtual void SaveBookmark() = 0;
    virtual void FreeBookmark() = 0;
    virtual void RestoreBookmark() = 0;
    virtual void DisableControls() = 0;
    virtual void EnableControls(bool onlyIfWasEnabled) = 0;
    virtual int RecNo() const = 0;
    virtual void SetRecNo(int value) = 0;
    virtual int RecordCount() const = 0;
    virtual int Execute(const TTalvexProviderCommand& command) = 0;

protected:
    bool m_wasDisabled = false;

private:
    QString m_name;
    std::uint8_t m_kind;
};

// Default behaviours and the record counter: RecNo counts the provider's own
// moves (0 after First, up with Next and down with Prior, also when the
// source cannot move further).
class TTalvexDataProvider : public TCustomTalvexDataProvider
{
public:
    using TCustomTalvexDataProvider::TCustomTalvexDataProvider;

    TCustomVirtualFields* Fields() const override { return nullptr; }
    void First() override { m_recNo = 0; }
    void Next() override { ++m_recNo; }
    void Prior() override { --m_recNo; }
    void Last() override { m_recNo = -1; }
    bool Eof() const override { return true; }
    bool Bof() const override { return true; }
    TCustomVirtualField* FieldByName(const QString&) const override { return nullptr; }
    void Append() override {}
    void SaveBookmark() override {}
    void FreeBookmark() override {}
    void RestoreBookmark() override {}
    void DisableControls() override {}
    void EnableControls(bool) override {}
    int RecNo() const override { return m_recNo; }
    void SetRecNo(int value) override { m_recNo = value; }
    int RecordCount() const override { return 0; }
    int Execute(const TTalvexProviderCommand&) override { return -1; }

protected:
    int m_recNo = 0;
};

class TTalvexVirtualTableProvider : public TTalvexDataProvider
{
public:
    // The bookmark slot of the table that SaveBookmark uses.
    static constexpr std::uint8_t BookmarkSlot = 7;

    TTalvexVirtualTableProvider(const QString& name, TVirtualTable* table);

    TVirtualTable* Table() const { return m_table; }
    TCustomVirtualFields* Fields() const override;
    void First() override;
    void Next() override;
    void Prior() override;
    void Last() override;
    bool Eof() const override;
    bool Bof() const override;
    TCustomVirtualField* FieldByName(const QString& name) const override;
    void Append() override;
    void SaveBookmark() override;
    void RestoreBookmark() override;
    void DisableControls() override;
    void EnableControls(bool onlyIfWasEnabled) override;
    int RecordCount() const override;
    int Execute(const TTalvexProviderCommand& command) override;

private:
    TVirtualTable* m_table;
};

class TTalvexDataSetProvider : public TTalvexDataProvider
{
public:
    // The dataset must be open with its fields defined.
    TTalvexDataSetProvider(const QString& name, TDataSet* dataSet);
    ~TTalvexDataSetProvider() override;

    TDataSet* DataSet() const { return m_dataSet; }
    TCustomVirtualFields* Fields() const override;
    void First() override;
    void Next() override;
    void Prior() override;
    void Last() override;
    bool Eof() const override;
    bool Bof() const override;
    TCustomVirtualField* FieldByName(const QString& name) const override;
    void SaveBookmark() override;
    void FreeBookmark() override;
    void RestoreBookmark() override;
    void DisableControls() override;
    void EnableControls(bool onlyIfWasEnabled) override;
    int RecordCount() const override;

private:
    TDataSet* m_dataSet;
    std::unique_ptr<TDataSetVirtualFields> m_fields;
    TDataSetBookmark m_bookmark = 0;
    bool m_hasBookmark = false;
};

// A named collection of providers (owned); names are looked up ignoring case.
class TTalvexDataProviders
{
public:
    TTalvexDataProviders();
    ~TTalvexDataProviders();
    TTalvexDataProviders(const TTalvexDataProviders&) = delete;
    TTalvexDataProviders& operator=(const TTalvexDataProviders&) = delete;

    int Count() const { return static_cast<int>(m_items.size()); }
    // "List index out of bounds (n)" outside the list.
    TCustomTalvexDataProvider* Items(int index) const;
    int IndexOf(const QString& name) const;
    TCustomTalvexDataProvider* ByName(const QString& name) const;
    TTalvexDataSetProvider* AddDataSet(const QString& name, TDataSet* dataSet);
    TTalvexVirtualTableProvider* AddVirtualTable(const QString& name, TVirtualTable* table);
    void Delete(int index);
    void Clear();
    // Dest gets a new provider of the same kind, name and source for each
    // table or dataset provider; the sources are shared.
    void AssignTo(TTalvexDataProviders& dest) const;

private:
    std::vector<std::unique_ptr<TCustomTalvexDataProvider>> m_items;
};

} // namespace library
