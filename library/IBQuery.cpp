/*
 * Runs a statement and keeps its whole result in one byte buffer, so moving, counting and
 * bookmarks need no further fetch. Open copies each row into m_rows, closes the statement and
 * builds one field object per column. The cursor is the row index m_row with the flags m_eof and
 * m_bof. Fields hold no values: a read takes the current row's bytes and lets m_statement convert
 * them, which is why changing the database, transaction or SQL closes the query first.
 */
#include "library/IBQuery.h"

#include "platform/Currency.h"
#include "platform/Exceptions.h"

#include <cstring>
#include <limits>

using platform::FbColumn;
using platform::FbKind;
using platform::Variant;

namespace library
{

namespace
{

TFieldType fieldTypeOf(const FbColumn& c)
{
    // The scale is tested before the kind, because a decimal column can arrive as an integer kind
    // with a scale: Integer with scale 2 becomes ftBCD, not ftInteger.
    if (c.Scale > 0) return TFieldType::ftBCD;
    switch (c.Kind) {
    case FbKind::Char:
    case FbKind::VarChar:
        return TFieldType::ftString;
    case FbKind::Smallint:
        return TFieldType::ftSmallint;
    case FbKind::Integer:
        return TFieldType::ftInteger;
    case FbKind::Bigint:
        return TFieldType::ftLargeint;
    case FbKind::Float:
    case FbKind::Double:
        return TFieldType::ftFloat;
    case FbKind::Date:
        return TFieldType::ftDate;
    case FbKind::Time:
        return TFieldType::ftTime;
    case FbKind::Timestamp:
        return TFieldType::ftDateTime;
    case FbKind::Boolean:
        return TFieldType::ftBoolean;
    case FbKind::Blob:
        return c.SubType == 1 ? TFieldType::ftMemo : TFieldType::ftBlob;
    default:
        return TFieldType::ftUnknown;
    }
}

// Characters a text column holds: its bytes over the bytes per character.
int charactersOf(const FbColumn& c)
{
    if (c.Kind != FbKind::Char && c.Kind != FbKind::VarChar) return 0;
    const int perChar = c.CharSet == 4 ? 4 : c.CharSet == 3 ? 3 : 1;
    return static_cast<int>(c.Length) / perChar;
}

std::int64_t pow10(int n)
{
    std::int64_t r = 1;
    while (n-- > 0)
        r *= 10;
    return r;
}

// Divides by 10^n rounding half to even.
std::int64_t divRoundEven(std::int64_t v, int n)
{
    const std::int64_t f = pow10(n);
    std::int64_t q = v / f;
    const std::int64_t r = v % f;
    const std::int64_t twice = 2 * (r < 0 ? -r : r);
    // Doubling the remainder compares it with one half without fractions. With n = 1, 25 gives q =
    // 2 and an exact half and stays 2 because q is even, while 35 goes from 3 to 4 and -35 from -3
    // to -4.
    if (twice > f || (twice == f && (q % 2 != 0))) q += v < 0 ? -1 : 1;
    return q;
}

} // namespace

// A column's view of whatever row is current, so one field object serves the whole result and
// follows the cursor. Close destroys it, so a pointer got from Field must not be kept past Close
// or the next Open.
class TIBQuery::Field_ : public TDataSetField
{
public:
    Field_(const TIBQuery* query, int index)
        : m_query(query), m_index(index), m_column(query->m_statement.Column(index)),
          m_type(fieldTypeOf(m_column)), m_size(charactersOf(m_column))
    {
    }

    QString FieldName() const override { return m_column.Name; }
    TFieldType DataType() const override { return m_type; }
    int Size() const override { return m_size; }
    int Scale() const override { return m_column.Scale; }
    QString DisplayFormat() const override { return QString(); }

    bool IsNull() const override
    {
        const unsigned char* row = m_query->currentRow();
        return !row || stmt().IsNull(m_index, row);
    }
    QString AsString() const override { return row() ? stmt().AsString(m_index, row()) : QString(); }
    int AsInteger() const override
    {
        // Goes through 64 bits so that a value outside the range of int raises EConvertError
        // instead of being cut off.
        const std::int64_t v = AsLargeInt();
        if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
            throw platform::EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(v));
        return static_cast<int>(v);
    }
    std::int64_t AsLargeInt() const override { return row() ? stmt().AsInt64(m_index, row()) : 0; }
    bool AsBoolean() const override { return row() && stmt().AsBoolean(m_index, row()); }
    double AsFloat() const override { return row() ? stmt().AsDouble(m_index, row()) : 0.0; }
    std::int64_t AsScaledInt64() const override { return row() ? stmt().AsScaled(m_index, row()) : 0; }
    platform::Currency AsCurrency() const override
    {
        if (!row() || IsNull()) return platform::Currency();
        switch (m_column.Kind) {
        case FbKind::Smallint:
        case FbKind::Integer:
        case FbKind::Bigint: {
            const std::int64_t v = stmt().AsScaled(m_index, row());
            // The raw value of Currency counts ten-thousandths. With scale 2, 1234 is multiplied
            // by 100 to 123400 (12.34); with scale 6, 1234550 is divided by 100 and the exact half
            // rounds the odd 12345 up to 12346 (1.2346).
            if (m_column.Scale <= 4) return platform::Currency::fromRaw(v * pow10(4 - m_column.Scale));
            return platform::Currency::fromRaw(divRoundEven(v, m_column.Scale - 4));
        }
        default:
            return platform::Currency::fromRaw(AsVariant().ToCurrencyScaled());
        }
    }
    platform::TDateTime AsDateTime() const override
    {
        return row() ? stmt().AsDateTime(m_index, row()) : 0.0;
    }
    QByteArray AsBytes() const override { return row() ? stmt().AsBytes(m_index, row()) : QByteArray(); }
    Variant AsVariant() const override { return row() ? stmt().AsVariant(m_index, row()) : Variant::Null(); }

private:
    const platform::FbStatement& stmt() const { return m_query->m_statement; }
    const unsigned char* row() const { return m_query->currentRow(); }

    const TIBQuery* m_query;
    int m_index;
    // Has to be declared before m_type and m_size: members are initialized in declaration order,
    // and both are computed from it.
    FbColumn m_column;
    TFieldType m_type;
    int m_size;
};

TIBQuery::TIBQuery(platform::FbDatabase* database, platform::FbTransaction* transaction)
    : m_statement(database, transaction)
{
}

TIBQuery::~TIBQuery() = default;

void TIBQuery::SetDatabase(platform::FbDatabase* database)
{
    Close();
    m_statement.SetDatabase(database);
}

void TIBQuery::SetTransaction(platform::FbTransaction* transaction)
{
    Close();
    m_statement.SetTransaction(transaction);
}

void TIBQuery::SetSQL(const QString& sql)
{
    Close();
    m_statement.SetSQL(sql);
}

int TIBQuery::ParamCount()
{
    if (!m_statement.Prepared()) m_statement.Prepare();
    return m_statement.ParamCount();
}

void TIBQuery::Open()
{
    Close();
    m_statement.ExecQuery();
    if (!m_statement.IsSelect()) {
        m_statement.Close();
        throw platform::EDatabaseError(QStringLiteral("The statement does not return rows"));
    }
    m_rowLength = m_statement.RowLength();
    m_rowCount = 0;
    try {
        const auto length = static_cast<size_t>(m_rowLength);
        while (!m_statement.Eof()) {
            // The buffer starts with room for 64 rows and doubles when full, so the rows are
            // seldom moved; the spare part is cut off after the loop.
            if (m_rows.size() < (static_cast<size_t>(m_rowCount) + 1) * length)
                m_rows.resize(std::max<size_t>(m_rows.size() * 2, 64 * length));
            std::memcpy(m_rows.data() + static_cast<size_t>(m_rowCount) * length, m_statement.RowData(),
                        length);
            if (m_rowCount == std::numeric_limits<int>::max())
                throw platform::EDatabaseError(QStringLiteral("Too many rows"));
            ++m_rowCount;
            m_statement.Next();
        }
        m_rows.resize(static_cast<size_t>(m_rowCount) * length);
        m_rows.shrink_to_fit();
    } catch (...) {
        // A failure halfway leaves the query closed and empty: the Close at the top already reset
        // m_active and the fields, so the statement and the partial rows are what is left to
        // clear.
        m_statement.Close();
        m_rows.clear();
        m_rowCount = 0;
        throw;
    }
    m_statement.Close();
    buildFields();
    m_active = true;
    First();
}

void TIBQuery::ExecSQL()
{
    Close();
    m_statement.ExecQuery();
    m_statement.Close();
}

void TIBQuery::Close()
{
    m_statement.Close();
    m_active = false;
    m_fields.clear();
    m_rows.clear();
    m_rowCount = 0;
    m_row = 0;
    m_eof = m_bof = true;
}

void TIBQuery::buildFields()
{
    m_fields.clear();
    for (int i = 0; i < m_statement.FieldCount(); ++i)
        m_fields.push_back(std::make_unique<Field_>(this, i));
}

TDataSetField* TIBQuery::Field(int index) const
{
    if (index < 0 || index >= FieldCount())
        throw platform::EDatabaseError(QStringLiteral("Field index out of range"));
    return m_fields[static_cast<size_t>(index)].get();
}

const unsigned char* TIBQuery::currentRow() const
{
    if (!m_active || m_rowCount == 0) return nullptr;
    return m_rows.data() + static_cast<size_t>(m_row) * static_cast<size_t>(m_rowLength);
}

void TIBQuery::First()
{
    m_row = 0;
    m_bof = true;
    m_eof = m_rowCount == 0;
}

void TIBQuery::Next()
{
    m_bof = false;
    // On the last row the index stays and m_eof is set: with 3 rows, Next from index 2 keeps that
    // row current, so its fields can still be read at the end.
    if (m_row + 1 < m_rowCount)
        ++m_row;
    else
        m_eof = true;
}

void TIBQuery::Prior()
{
    m_eof = false;
    if (m_row > 0)
        --m_row;
    else
        m_bof = true;
}

void TIBQuery::Last()
{
    m_row = m_rowCount == 0 ? 0 : m_rowCount - 1;
    m_eof = true;
    m_bof = m_rowCount == 0;
}

bool TIBQuery::GotoBookmark(TDataSetBookmark bookmark)
{
    // A bookmark is the zero-based row index; one out of range leaves the position and both flags
    // untouched.
    if (bookmark < 0 || bookmark >= m_rowCount) return false;
    m_row = static_cast<int>(bookmark);
    m_eof = false;
    m_bof = false;
    return true;
}

void TIBQuery::EnableControls()
{
    // Calls nest, and a surplus call stops at zero, so it cannot cancel a later DisableControls.
    if (m_disableCount > 0) --m_disableCount;
}

} // namespace library
