#pragma once

// The library's view of a database result set: what the in-memory table, its
// loaders, the dataset field wrappers and the data providers need of one.
// The Firebird layer implements it over a fetched cursor; TMemoryDataSet is
// an in-memory implementation for tests and for code that builds rows itself.

#include "platform/Currency.h"
#include "platform/DateTime.h"
#include "platform/Variant.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace library
{

// Data types of dataset fields, as the old database components named them.
enum class TFieldType : std::uint8_t
{
    ftUnknown,
    ftString,     // CHAR / VARCHAR
    ftWideString, // national character sets
    ftSmallint,
    ftInteger,
    ftWord,
    ftBoolean,
    ftFloat,    // FLOAT / DOUBLE PRECISION
    ftCurrency, // exact amounts with four decimals at most
    ftBCD,      // NUMERIC / DECIMAL: an exact scaled integer
    ftDate,
    ftTime,
    ftDateTime,
    ftTimeStamp,
    ftBlob, // binary blob
    ftMemo, // text blob
    ftLargeint,
};

// One column definition: what CreateFromFieldDefs reads.
struct TFieldDef
{
    QString Name;
    TFieldType DataType = TFieldType::ftUnknown;
    // Characters for strings; 0 where the type has no size.
    int Size = 0;
    // Decimal places of an exact number (ftBCD, ftCurrency); 0 otherwise.
    int Scale = 0;
};

// One field of the current row. Getters convert as the old components did;
// a value that cannot be converted raises EConvertError. On a null value the
// getters give 0, '' or False.
class TDataSetField
{
public:
    virtual ~TDataSetField();

    virtual QString FieldName() const = 0;
    virtual TFieldType DataType() const = 0;
    virtual int Size() const = 0;
    // Decimal places of an exact number; 0 otherwise.
    virtual int Scale() const = 0;
    // The display format the field was given ('' for none).
    virtual QString DisplayFormat() const = 0;

    virtual bool IsNull() const = 0;
    virtual QString AsString() const = 0;
    virtual int AsInteger() const = 0;
    virtual std::int64_t AsLargeInt() const = 0;
    virtual bool AsBoolean() const = 0;
    virtual double AsFloat() const = 0;
    // An exact number as its unscaled integer: 12.345 with Scale 3 is 12345.
    virtual std::int64_t AsScaledInt64() const = 0;
    // Exact amounts rounded to four decimals (half to even).
    virtual platform::Currency AsCurrency() const = 0;
    virtual platform::TDateTime AsDateTime() const = 0;
    // Blob and memo contents as stored (memo text in the connection's code page).
    virtual QByteArray AsBytes() const = 0;
    // Null, or the value as a variant of the field's own kind.
    virtual platform::Variant AsVariant() const = 0;

    // Size of the blob or memo contents in bytes.
    virtual std::int64_t BlobSize() const { return AsBytes().size(); }
};

// A position in a dataset that GotoBookmark returns to.
using TDataSetBookmark = std::int64_t;

// A result set with one cursor over its rows.
class TDataSet
{
public:
    virtual ~TDataSet();

    virtual bool Active() const = 0;
    virtual int FieldCount() const = 0;
    // 0 <= index < FieldCount().
    virtual TDataSetField* Field(int index) const = 0;
    // Case-insensitive; null when absent.
    virtual TDataSetField* FindField(const QString& name) const;
    // As FindField, but raises EDatabaseError "Field 'NAME' not found" when absent.
    TDataSetField* FieldByName(const QString& name) const;
    // The column definitions (of an open or a prepared dataset).
    virtual std::vector<TFieldDef> FieldDefs() const;

    virtual void First() = 0;
    virtual void Next() = 0;
    virtual void Prior() = 0;
    virtual void Last() = 0;
    // True after Next could not move past the last row (or without rows).
    virtual bool Eof() const = 0;
    virtual bool Bof() const = 0;
    // The number of rows (all rows fetched).
    virtual int RecordCount() const = 0;
    // 1-based number of the current row, 0 without rows.
    virtual int RecNo() const = 0;

    virtual TDataSetBookmark GetBookmark() const = 0;
    // False (and no move) for a bookmark that no longer refers to a row.
    virtual bool GotoBookmark(TDataSetBookmark bookmark) = 0;
    virtual void FreeBookmark(TDataSetBookmark bookmark);

    // Suspends the dataset's notifications to attached controls; nests.
    virtual void DisableControls() = 0;
    virtual void EnableControls() = 0;
    virtual bool ControlsDisabled() const = 0;
};

// A dataset whose rows live in memory.
class TMemoryDataSet : public TDataSet
{
public:
    explicit TMemoryDataSet(std::vector<TFieldDef> fields);
    ~TMemoryDataSet() override;
    TMemoryDataSet(const TMemoryDataSet&) = delete;
    TMemoryDataSet& operator=(const TMemoryDataSet&) = delete;

    // Appends a row (Null for missing trailing values) and makes it current.
    // Values are kept as given; the getters convert them.
    void AppendRow(std::vector<platform::Variant> values);
    void SetDisplayFormat(int field, const QString& format);
    void SetActive(bool active) { m_active = active; }
    // How deep DisableControls is nested now.
    int DisableCount() const { return m_disableCount; }

    bool Active() const override { return m_active; }
    int FieldCount() const override;
    TDataSetField* Field(int index) const override;
    std::vector<TFieldDef> FieldDefs() const override { return m_defs; }
    void First() override;
    void Next() override;
    void Prior() override;
    void Last() override;
    bool Eof() const override { return m_eof; }
    bool Bof() const override { return m_bof; }
    int RecordCount() const override { return static_cast<int>(m_rows.size()); }
    int RecNo() const override { return m_rows.empty() ? 0 : m_row + 1; }
    TDataSetBookmark GetBookmark() const override { return m_row; }
    bool GotoBookmark(TDataSetBookmark bookmark) override;
    void DisableControls() override { ++m_disableCount; }
    void EnableControls() override;
    bool ControlsDisabled() const override { return m_disableCount > 0; }

    // The value of a field in the current row, as stored.
    const platform::Variant& CurrentValue(int field) const;

private:
    class MemoryField;

    std::vector<TFieldDef> m_defs;
    std::vector<QString> m_displayFormats;
    std::vector<std::unique_ptr<MemoryField>> m_fields;
    std::vector<std::vector<platform::Variant>> m_rows;
    int m_row = 0;
    bool m_eof = true;
    bool m_bof = true;
    bool m_active = true;
    int m_disableCount = 0;
};

} // namespace library
