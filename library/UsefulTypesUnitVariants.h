#pragma once

// Named, typed values and trees of named blocks of them, with their binary
// stream forms (part of the UsefulTypesUnit unit).

#include "platform/Variant.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class QIODevice;

namespace library
{

// Magic numbers of the value and block streams.
constexpr std::uint32_t ValueRecordMagic = 0x451FC6B1;
constexpr std::uint32_t ListHeaderMagic = 0x451FC6B0;
constexpr std::uint32_t BlockHeaderMagic = 0x451FC6B2;
constexpr int ValueRecordHeaderSize = 80;
constexpr int BlockHeaderSize = 792;
// Names are stored as short strings of this many characters at most.
constexpr int MaxValueNameLength = 63;
constexpr int MaxBlockNameLength = 255;

// One named value. Getters give '', 0 or False for Null.
class TTalvexVariant
{
public:
    explicit TTalvexVariant(const QString& name);
    virtual ~TTalvexVariant();
    TTalvexVariant(const TTalvexVariant&) = delete;
    TTalvexVariant& operator=(const TTalvexVariant&) = delete;

    const QString& Name() const { return m_name; }
    const platform::Variant& Value() const { return m_value; }
    virtual void SetValue(const platform::Variant& value);
    // Size of the bytes a blob value holds; 0 for every other value.
    int BlobSize() const;

    virtual QString GetAsString() const;
    virtual int GetAsInteger() const;
    virtual std::int64_t GetAsInt64() const;
    virtual bool GetAsBoolean() const;
    // Scaled by 10,000.
    virtual std::int64_t GetAsCurrency() const;
    virtual double GetAsDateTime() const;
    virtual double GetAsFloat() const;
    virtual QByteArray GetAsBlob() const;

    virtual void SetAsString(const QString& value);
    virtual void SetAsInteger(int value);
    virtual void SetAsInt64(std::int64_t value);
    virtual void SetAsBoolean(bool value);
    virtual void SetAsCurrency(std::int64_t scaled);
    virtual void SetAsDateTime(double value);
    virtual void SetAsFloat(double value);
    virtual void SetAsBlob(const QByteArray& bytes);

    virtual std::uint16_t GetVarType() const;
    virtual void Clear();

protected:
    platform::Variant m_value;

private:
    QString m_name;
};

// What a list hands out for a name it does not hold: always Null, and
// writing to it changes nothing, so one lookup cannot affect the next.
class TTalvexNullVariant final : public TTalvexVariant
{
public:
    using TTalvexVariant::TTalvexVariant;

    void SetValue(const platform::Variant&) override {}
    QString GetAsString() const override { return QString(); }
    int GetAsInteger() const override { return 0; }
    std::int64_t GetAsInt64() const override { return 0; }
    bool GetAsBoolean() const override { return false; }
    std::int64_t GetAsCurrency() const override { return 0; }
    double GetAsDateTime() const override { return 0; }
    double GetAsFloat() const override { return 0; }
    QByteArray GetAsBlob() const override { return QByteArray(); }
    void SetAsString(const QString&) override {}
    void SetAsInteger(int) override {}
    void SetAsInt64(std::int64_t) override {}
    void SetAsBoolean(bool) override {}
    void SetAsCurrency(std::int64_t) override {}
    void SetAsDateTime(double) override {}
    void SetAsFloat(double) override {}
    void SetAsBlob(const QByteArray&) override {}
    std::uint16_t GetVarType() const override { return platform::varNull; }
    void Clear() override {}
};

// An owned list of named values in insertion order. Names compare
// case-insensitively. Without AllowDuplicates the setters replace the first
// value of a name; with it they always append.
class TTalvexVariants
{
public:
    explicit TTalvexVariants(bool allowDuplicates = false);
    virtual ~TTalvexVariants();
    TTalvexVariants(const TTalvexVariants&) = delete;
    TTalvexVariants& operator=(const TTalvexVariants&) = delete;

    bool AllowDuplicates() const { return m_allowDuplicates; }
    void SetAllowDuplicates(bool value) { m_allowDuplicates = value; }

    // Raises the silent EAbort "Az adat indexelése nem megfelelő!" for an index outside the list.
    void CheckIndex(int index) const;
    int GetCount() const { return static_cast<int>(m_items.size()); }
    int Count() const { return GetCount(); }
    // Never null: a missing name gives NullValue().
    TTalvexVariant* GetByName(const QString& name) const;
    TTalvexVariant* GetItem(int index) const;
    // Every value in list order, for walks that need no index checks.
    const std::vector<std::unique_ptr<TTalvexVariant>>& Items() const { return m_items; }
    platform::Variant GetValue(int index) const;
    QString GetName(int index) const;
    TTalvexVariant* NullValue() const { return m_nullValue.get(); }

    int IndexOf(const QString& name, bool prefixMatch = false) const;
    bool Exists(const QString& name) const { return IndexOf(name) >= 0; }
    void Delete(int index);
    void Clear();

    TTalvexVariant* SetAsString(const QString& name, const QString& value);
    TTalvexVariant* SetAsInteger(const QString& name, int value);
    TTalvexVariant* SetAsInt64(const QString& name, std::int64_t value);
    TTalvexVariant* SetAsBoolean(const QString& name, bool value);
    TTalvexVariant* SetAsCurrency(const QString& name, std::int64_t scaled);
    TTalvexVariant* SetAsDateTime(const QString& name, double value);
    TTalvexVariant* SetAsFloat(const QString& name, double value);
    TTalvexVariant* SetAsVariant(const QString& name, const platform::Variant& value);
    // A value holding a block of bytes (written as hexadecimal data by the XML record form).
    TTalvexVariant* SetAsBlob(const QString& name, const QByteArray& bytes);
    // The existing value of that name, or a new one of the kind: 3 Integer 0,
    // 5 double 0, 6 currency 0, 7 date 0, 11 False, 256 '', any other Null.
    TTalvexVariant* FindOrAdd(const QString& name, std::uint16_t varType);

    // Dest becomes a copy of this list (Dest's duplicate rule is kept).
    void AssignTo(TTalvexVariants& dest) const;

    // The value stream; LoadFromStream clears first and stops quietly at data
    // without the record magic; a truncated record raises a read error.
    void SaveToStream(QIODevice& stream) const;
    void LoadFromStream(QIODevice& stream);
    QByteArray SaveToBytes() const;

private:
    TTalvexVariant* target(const QString& name);

    std::vector<std::unique_ptr<TTalvexVariant>> m_items;
    std::unique_ptr<TTalvexNullVariant> m_nullValue;
    bool m_allowDuplicates;
};

class TTalvexBlockedVariants;

// A named block: its values and its child blocks.
class TTalvexVariantsBlock
{
public:
    TTalvexVariantsBlock(const QString& name, bool allowDuplicates);
    virtual ~TTalvexVariantsBlock();
    TTalvexVariantsBlock(const TTalvexVariantsBlock&) = delete;
    TTalvexVariantsBlock& operator=(const TTalvexVariantsBlock&) = delete;

    const QString& Name() const { return m_name; }
    TTalvexVariants& Values() const { return *m_values; }
    TTalvexBlockedVariants& Blocks() const { return *m_blocks; }

    // Copies values and the whole subtree; Dest keeps its own name.
    void AssignTo(TTalvexVariantsBlock& dest) const;

private:
    QString m_name;
    std::unique_ptr<TTalvexVariants> m_values;
    std::unique_ptr<TTalvexBlockedVariants> m_blocks;
};

// An owned list of blocks; with its stream form a whole tree is copied.
class TTalvexBlockedVariants
{
public:
    explicit TTalvexBlockedVariants(bool allowDuplicates = false);
    virtual ~TTalvexBlockedVariants();
    TTalvexBlockedVariants(const TTalvexBlockedVariants&) = delete;
    TTalvexBlockedVariants& operator=(const TTalvexBlockedVariants&) = delete;

    bool AllowDuplicates() const { return m_allowDuplicates; }
    void CheckIndex(int index) const;
    int GetCount() const { return static_cast<int>(m_items.size()); }
    int Count() const { return GetCount(); }
    // Null when absent.
    TTalvexVariantsBlock* GetByName(const QString& name) const;
    TTalvexVariantsBlock* GetItem(int index) const;
    int IndexOf(const QString& name) const;
    TTalvexVariantsBlock* Add(const QString& name);
    void Delete(int index);
    void Clear();

    void SaveToStream(QIODevice& stream) const;
    // The number of top-level blocks read; -1 without a list header (the
    // position is left where it was), -2 when a block header is missing.
    int LoadFromStream(QIODevice& stream);

    void AssignTo(TTalvexBlockedVariants& dest) const;

private:
    std::vector<std::unique_ptr<TTalvexVariantsBlock>> m_items;
    bool m_allowDuplicates;
};

} // namespace library
