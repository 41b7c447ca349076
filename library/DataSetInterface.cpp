/*
 * Implements field lookup for datasets in general and a dataset that keeps its rows in memory.
 * Each field object is bound to a column, not to a value: it reads the current row at the moment
 * of the call, so moving the cursor changes what the same pointer returns. Navigation only changes
 * the row index and the two end flags. Decimal values pass through one text parser that yields
 * scaled integers, which keeps them exact and gives them the same rounding.
 */
#include "library/DataSetInterface.h"

#include "platform/Codecs.h"
#include "platform/Exceptions.h"

#include <cmath>

using platform::Variant;

namespace library
{

TDataSetField::~TDataSetField() = default;

TDataSet::~TDataSet() = default;

// Searches in field order without regard to case, so the first of several equal names wins. A
// missing name gives nullptr, where FieldByName raises.
TDataSetField* TDataSet::FindField(const QString& name) const
{
    for (int i = 0; i < FieldCount(); ++i) {
        TDataSetField* f = Field(i);
        if (f->FieldName().compare(name, Qt::CaseInsensitive) == 0) return f;
    }
    return nullptr;
}

TDataSetField* TDataSet::FieldByName(const QString& name) const
{
    TDataSetField* f = FindField(name);
    if (!f) throw platform::EDatabaseError(QStringLiteral("Field '%1' not found").arg(name));
    return f;
}

std::vector<TFieldDef> TDataSet::FieldDefs() const
{
    std::vector<TFieldDef> defs;
    for (int i = 0; i < FieldCount(); ++i) {
        const TDataSetField* f = Field(i);
        defs.push_back({f->FieldName(), f->DataType(), f->Size(), f->Scale()});
    }
    return defs;
}

void TDataSet::FreeBookmark(TDataSetBookmark) {}

namespace
{

// The result fits up to n = 18; zero or a negative n gives 1.
std::int64_t pow10(int n)
{
    std::int64_t r = 1;
    while (n-- > 0)
        r *= 10;
    return r;
}

// Exact decimal text ("-12.345" or "-12,345") as an integer scaled by 10^scale,
// rounded half to even beyond the scale.
bool parseScaled(const QString& text, int scale, std::int64_t& result)
{
    const QString t = text.trimmed();
    int i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+')) negative = t[i++] == u'-';
    // The wide type leaves room for the multiplications below, so the range can be checked once at
    // the end.
    __int128 value = 0;
    int decimals = -1;
    int digits = 0;
    int extra = -1; // first dropped digit
    bool dropped = false;
    for (; i < t.size(); ++i) {
        const QChar c = t[i];
        // Only the first separator is accepted; a second one falls through to the digit test and
        // fails, so "1.234,5" is refused.
        if ((c == u'.' || c == u',') && decimals < 0) {
            decimals = 0;
            continue;
        }
        if (c < u'0' || c > u'9') return false;
        ++digits;
        // Digits beyond the scale are not added. The first decides the rounding, and dropped
        // remembers whether anything but zeros followed it.
        if (decimals >= scale) {
            if (extra < 0)
                extra = c.unicode() - '0';
            else if (c != u'0')
                dropped = true;
            continue;
        }
        value = value * 10 + (c.unicode() - '0');
        if (decimals >= 0) ++decimals;
        // Stops long input before the 128 bits could overflow. The magnitude 2^63 itself passes,
        // as it is valid with a minus sign; the last range check decides.
        if (value > (__int128(1) << 63)) return false;
    }
    if (digits == 0) return false;
    // Fills up missing decimals: "1.5" with scale 4 is 15 after one decimal, and three more steps
    // make it 15000.
    for (int d = decimals < 0 ? 0 : decimals; d < scale; ++d)
        value *= 10;
    // With scale 2, "2.345" stays at 234 because 234 is even, "2.355" goes from 235 to 236, and
    // "2.3451" goes up to 235 because a digit follows the 5.
    if (extra > 5 || (extra == 5 && (dropped || (value & 1)))) ++value;
    if (negative) value = -value;
    if (value > INT64_MAX || value < INT64_MIN) return false;
    result = static_cast<std::int64_t>(value);
    return true;
}

} // namespace

// One column of the owner, seen through its current row. It holds a plain reference, so it must
// not outlive the dataset.
class TMemoryDataSet::MemoryField : public TDataSetField
{
public:
    MemoryField(const TMemoryDataSet& owner, int index) : m_owner(owner), m_index(index) {}

    const TFieldDef& def() const { return m_owner.m_defs[m_index]; }
    const Variant& value() const { return m_owner.CurrentValue(m_index); }

    QString FieldName() const override { return def().Name; }
    TFieldType DataType() const override { return def().DataType; }
    int Size() const override { return def().Size; }
    int Scale() const override { return def().Scale; }
    QString DisplayFormat() const override { return m_owner.m_displayFormats[m_index]; }
    bool IsNull() const override { return value().IsClear(); }

    QString AsString() const override
    {
        if (IsNull()) return QString();
        if (DataType() == TFieldType::ftBCD && Scale() > 0) {
            const std::int64_t scaled = AsScaledInt64();
            const std::int64_t p = pow10(Scale());
            const QString sign = scaled < 0 ? QStringLiteral("-") : QString();
            // Negating in unsigned arithmetic also works for the smallest 64-bit value. A scaled
            // -1205 with scale 2 gives 12 and 5, and the padding makes it "-12,05".
            const std::uint64_t magnitude = scaled < 0 ? 0 - static_cast<std::uint64_t>(scaled) : scaled;
            return sign + QString::number(magnitude / p) + u',' +
                   QString::number(magnitude % p).rightJustified(Scale(), u'0');
        }
        return value().ToString();
    }
    int AsInteger() const override { return IsNull() ? 0 : value().ToInteger(); }
    std::int64_t AsLargeInt() const override { return IsNull() ? 0 : value().ToInt64(); }
    bool AsBoolean() const override { return IsNull() ? false : value().ToBoolean(); }
    double AsFloat() const override
    {
        if (IsNull()) return 0;
        if (DataType() == TFieldType::ftBCD)
            return static_cast<double>(AsScaledInt64()) / static_cast<double>(pow10(Scale()));
        return value().ToDouble();
    }
    // Gives the value times 10^Scale as an integer. The way depends on how the value is stored,
    // not on the declared type; text that is no number raises EConvertError.
    std::int64_t AsScaledInt64() const override
    {
        if (IsNull()) return 0;
        const Variant& v = value();
        const int scale = Scale();
        std::int64_t r = 0;
        if (v.IsString()) {
            if (!parseScaled(v.StringRef(), scale, r))
                throw platform::EConvertError(
                    QStringLiteral("'%1' is not a valid floating point value").arg(v.StringRef()));
            return r;
        }
        if (v.VarType() == platform::varCurrency) {
            // Going through text lets parseScaled round a currency value to the field's own scale.
            if (!parseScaled(platform::VarCurrencyToText(v.ToCurrencyScaled()), scale, r))
                throw platform::EConvertError(QStringLiteral("Numeric overflow"));
            return r;
        }
        if (v.IsOrdinal()) return v.ToInt64() * pow10(scale);
        // nearbyint rounds halves to even in the default rounding mode, in line with parseScaled.
        return static_cast<std::int64_t>(std::nearbyint(v.ToDouble() * static_cast<double>(pow10(scale))));
    }
    platform::Currency AsCurrency() const override
    {
        if (IsNull()) return platform::Currency();
        if (DataType() == TFieldType::ftBCD) {
            std::int64_t r = 0;
            QString text = AsString();
            // Rescales the field's text to four decimals: "12,34567" gives the raw value 123457.
            if (!parseScaled(text, 4, r)) throw platform::EConvertError(QStringLiteral("Numeric overflow"));
            return platform::Currency::fromRaw(r);
        }
        return platform::Currency::fromRaw(value().ToCurrencyScaled());
    }
    platform::TDateTime AsDateTime() const override { return IsNull() ? 0 : value().ToDate(); }
    QByteArray AsBytes() const override { return IsNull() ? QByteArray() : value().ToBytes(); }
    Variant AsVariant() const override
    {
        if (IsNull()) return Variant::Null();
        // The declared field type decides the variant's type, so a value stored in another form is
        // converted first. Types not listed return the stored value as it is.
        switch (DataType()) {
        case TFieldType::ftString:
        case TFieldType::ftWideString:
        case TFieldType::ftMemo:
            return Variant(AsString());
        case TFieldType::ftSmallint:
            return Variant::FromSmallint(static_cast<std::int16_t>(AsInteger()));
        case TFieldType::ftInteger:
            return Variant(AsInteger());
        case TFieldType::ftWord:
            return Variant::FromWord(static_cast<std::uint16_t>(AsInteger()));
        case TFieldType::ftBoolean:
            return Variant(AsBoolean());
        case TFieldType::ftFloat:
            return Variant(AsFloat());
        case TFieldType::ftCurrency:
        case TFieldType::ftBCD:
            return Variant::FromCurrencyScaled(AsCurrency().raw());
        case TFieldType::ftDate:
        case TFieldType::ftTime:
        case TFieldType::ftDateTime:
        case TFieldType::ftTimeStamp:
            return Variant::FromDate(AsDateTime());
        case TFieldType::ftBlob:
            return Variant::FromBytes(AsBytes());
        case TFieldType::ftLargeint:
            return Variant::FromInt64(AsLargeInt());
        default:
            return value();
        }
    }

private:
    const TMemoryDataSet& m_owner;
    int m_index;
};

// The size is read from m_defs because the parameter has already been moved from, so m_defs must
// be declared before m_displayFormats.
TMemoryDataSet::TMemoryDataSet(std::vector<TFieldDef> fields)
    : m_defs(std::move(fields)), m_displayFormats(m_defs.size())
{
    for (int i = 0; i < static_cast<int>(m_defs.size()); ++i)
        m_fields.push_back(std::make_unique<MemoryField>(*this, i));
}

TMemoryDataSet::~TMemoryDataSet() = default;

void TMemoryDataSet::AppendRow(std::vector<Variant> values)
{
    // Short rows are filled up with NULL and surplus values are cut, so each row has one value per
    // field, which CurrentValue relies on when indexing.
    values.resize(m_defs.size(), Variant::Null());
    m_rows.push_back(std::move(values));
    m_row = static_cast<int>(m_rows.size()) - 1;
    m_eof = false;
    m_bof = false;
}

void TMemoryDataSet::SetDisplayFormat(int field, const QString& format)
{
    m_displayFormats.at(field) = format;
}

int TMemoryDataSet::FieldCount() const
{
    return static_cast<int>(m_fields.size());
}

TDataSetField* TMemoryDataSet::Field(int index) const
{
    if (index < 0 || index >= FieldCount())
        throw platform::EDatabaseError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return m_fields[index].get();
}

void TMemoryDataSet::First()
{
    // The index is 0 even without rows; CurrentValue tests for an empty dataset before using it.
    m_row = 0;
    m_bof = true;
    m_eof = m_rows.empty();
}

void TMemoryDataSet::Next()
{
    m_bof = false;
    // On the last row the index stays and only the end flag is set. With two rows, the first Next
    // after First moves to row 1 and the second sets m_eof, which ends a reading loop.
    if (m_row + 1 < RecordCount())
        ++m_row;
    else
        m_eof = true;
}

void TMemoryDataSet::Prior()
{
    m_eof = false;
    if (m_row > 0)
        --m_row;
    else
        m_bof = true;
}

void TMemoryDataSet::Last()
{
    m_row = m_rows.empty() ? 0 : RecordCount() - 1;
    // The end flag is set at once, although the last row is current and can be read.
    m_eof = true;
    m_bof = m_rows.empty();
}

bool TMemoryDataSet::GotoBookmark(TDataSetBookmark bookmark)
{
    // A bookmark is the zero-based row index; one out of range leaves position and flags
    // unchanged.
    if (bookmark < 0 || bookmark >= RecordCount()) return false;
    m_row = static_cast<int>(bookmark);
    m_eof = false;
    m_bof = false;
    return true;
}

void TMemoryDataSet::EnableControls()
{
    // An extra call without a matching disable must not push the counter below zero.
    if (m_disableCount > 0) --m_disableCount;
}

const Variant& TMemoryDataSet::CurrentValue(int field) const
{
    // The result is a reference, so the NULL value has to outlive the call.
    static const Variant null = Variant::Null();
    if (m_rows.empty() || field < 0 || field >= static_cast<int>(m_defs.size())) return null;
    return m_rows[m_row][field];
}

} // namespace library
