/*
 * Holds one value whose type is known only at run time, converts it to other types and compares
 * two such values. A type code tells which payload is live: integers, booleans and scaled currency
 * share a 64-bit field, floats and dates a double, and text and bytes are Qt objects built and
 * destroyed by hand in that same storage. The To methods switch on the code and raise
 * EConvertError when there is no conversion or the result does not fit; AsType and VarCompare are
 * built on them. Empty converts to zero, False or '', while Null makes the To methods raise.
 * Numbers and dates in text follow the Hungarian format settings in both directions.
 */
#include "platform/Variant.h"

#include "platform/Codecs.h"
#include "platform/Currency.h"
#include "platform/Exceptions.h"
#include "platform/FormatSettings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace platform
{

namespace
{

// Currency is kept as a whole number of ten-thousandths: 1.2345 is stored as 12345.
constexpr std::int64_t kCurrencyScale = 10000;
// No double equals 2^63 - 1, so this literal becomes 2^63 itself; range tests must therefore
// exclude the upper bound but may include the lower one.
constexpr double kMaxInt64AsDouble = 9223372036854775807.0;

[[noreturn]] void castError(std::uint16_t from, std::uint16_t to)
{
    throw EConvertError(QStringLiteral("Could not convert variant of type (%1) into type (%2)")
                            .arg(VarTypeName(from), VarTypeName(to)));
}

[[noreturn]] void overflowError(std::uint16_t from, std::uint16_t to)
{
    throw EConvertError(QStringLiteral("Overflow while converting variant of type (%1) into type (%2)")
                            .arg(VarTypeName(from), VarTypeName(to)));
}

// Rounds half to even as the old platform's variant conversions did.
bool roundToInt64(double value, std::int64_t& result)
{
    // NaN and infinities have no integer value, and casting them would be undefined behaviour.
    if (!std::isfinite(value)) return false;
    // Under the default rounding mode ties go to the even neighbour: 2.5 gives 2, 3.5 gives 4.
    const double r = std::nearbyint(value);
    // The test runs before the cast, as a double outside the 64-bit range must not be cast. -2^63
    // passes, 2^63 does not.
    if (r < -kMaxInt64AsDouble || r >= kMaxInt64AsDouble) return false;
    result = static_cast<std::int64_t>(r);
    return true;
}

bool tryTextToInt64(const QString& text, std::int64_t& value)
{
    // Reads whole numbers only: "$1F" and "0x1F" both give 31, and blanks around the text are
    // ignored. Text with a fraction or other characters gives false, which lets ToInt64 try it as
    // a float next.
    QString t = text.trimmed();
    if (t.isEmpty()) return false;
    bool ok = false;
    if (t.startsWith(u'$'))
        value = t.mid(1).toLongLong(&ok, 16);
    else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        value = t.mid(2).toLongLong(&ok, 16);
    else {
        if (t.startsWith(u'+')) t.remove(0, 1);
        value = t.toLongLong(&ok, 10);
    }
    return ok;
}

bool currencyFromDouble(double value, std::int64_t& scaled)
{
    // Scales first and rounds afterwards, so the fourth decimal is the rounded one: 1.23456
    // becomes 12345.6, then 12346, which stands for 1.2346.
    return roundToInt64(value * kCurrencyScale, scaled);
}

} // namespace

// ---------------------------------------------------------------------------
// Text conversions

bool VarTryTextToFloat(const QString& text, double& value)
{
    return TryStrToFloat(text, value, HungarianFormatSettings());
}

bool VarTryTextToDateTime(const QString& text, double& value)
{
    const TFormatSettings& s = HungarianFormatSettings();
    // The first reading that succeeds wins: date with time, then date alone, then time alone.
    return TryStrToDateTime(text, value, s) || TryStrToDate(text, value, s) || TryStrToTime(text, value, s);
}

QString VarFloatToText(double value)
{
    return FloatToStr(value, HungarianFormatSettings());
}

QString VarCurrencyToText(std::int64_t scaled)
{
    return CurrToStr(Currency::fromRaw(scaled), HungarianFormatSettings());
}

QString VarDateTimeToText(double dateTime)
{
    return DateTimeToStr(dateTime, HungarianFormatSettings());
}

QString VarTypeName(std::uint16_t varType)
{
    switch (varType) {
    case varEmpty:
        return QStringLiteral("Empty");
    case varNull:
        return QStringLiteral("Null");
    case varSmallint:
        return QStringLiteral("Smallint");
    case varInteger:
        return QStringLiteral("Integer");
    case varSingle:
        return QStringLiteral("Single");
    case varDouble:
        return QStringLiteral("Double");
    case varCurrency:
        return QStringLiteral("Currency");
    case varDate:
        return QStringLiteral("Date");
    case varOleStr:
        return QStringLiteral("OleStr");
    case varBoolean:
        return QStringLiteral("Boolean");
    case varShortInt:
        return QStringLiteral("ShortInt");
    case varByte:
        return QStringLiteral("Byte");
    case varWord:
        return QStringLiteral("Word");
    case varLongWord:
        return QStringLiteral("LongWord");
    case varInt64:
        return QStringLiteral("Int64");
    case varString:
        return QStringLiteral("String");
    case varByteArray:
        return QStringLiteral("Array Byte");
    default:
        // Codes not listed still get a name, since castError may be asked to describe a target
        // type that AsType does not support.
        return QStringLiteral("Unknown");
    }
}

// ---------------------------------------------------------------------------
// Construction

Variant::Variant(const QString& value) : m_type(varString)
{
    // The storage holds no live string yet, so the string must be constructed in place; assigning
    // would use an object that was never built.
    new (&m_s) QString(value);
}

Variant::Variant(QString&& value) : m_type(varString)
{
    new (&m_s) QString(std::move(value));
}

Variant::Variant(const char* utf8) : m_type(varString)
{
    new (&m_s) QString(QString::fromUtf8(utf8));
}

Variant::Variant(const Variant& other) : m_type(varEmpty)
{
    copyFrom(other);
}

Variant::Variant(Variant&& other) noexcept : m_type(varEmpty)
{
    moveFrom(other);
}

Variant& Variant::operator=(const Variant& other)
{
    // Without this test, assigning a variant to itself would destroy its text or bytes before they
    // were copied.
    if (this != &other) {
        destroy();
        copyFrom(other);
    }
    return *this;
}

Variant& Variant::operator=(Variant&& other) noexcept
{
    if (this != &other) {
        destroy();
        moveFrom(other);
    }
    return *this;
}

Variant::~Variant()
{
    destroy();
}

void Variant::destroy() noexcept
{
    // The destructor must match the payload that was built, so the type code has to be right
    // whenever this runs.
    if (IsString())
        m_s.~QString();
    else if (m_type == varByteArray)
        m_b.~QByteArray();
    // Leaves a valid Empty value, so a second call does nothing harmful and the storage is ready
    // for a new payload.
    m_type = varEmpty;
    m_i = 0;
}

void Variant::copyFrom(const Variant& other)
{
    // Requires that this variant holds no live text or bytes: call it from a constructor or after
    // destroy, or the old payload leaks.
    if (other.IsString())
        new (&m_s) QString(other.m_s);
    else if (other.m_type == varByteArray)
        new (&m_b) QByteArray(other.m_b);
    else
        m_i = other.m_i;
    // Set last: if copying the payload throws during an assignment, the variant is still Empty
    // from destroy, and no destructor will run on an object that was not built.
    m_type = other.m_type;
}

void Variant::moveFrom(Variant& other) noexcept
{
    if (other.IsString())
        new (&m_s) QString(std::move(other.m_s));
    else if (other.m_type == varByteArray)
        new (&m_b) QByteArray(std::move(other.m_b));
    else
        m_i = other.m_i;
    // The type is taken before other.destroy() resets it. The source ends up Empty, not a text
    // variant with a moved-out string.
    m_type = other.m_type;
    other.destroy();
}

Variant Variant::Null() noexcept
{
    Variant v;
    v.m_type = varNull;
    return v;
}

// Each factory widens its value to the 64-bit field, keeping the sign, which is why ToInt64 can
// return that field for every integer type. FromCurrencyScaled expects an amount already
// multiplied by 10000.
#define TALVEX_INT_FACTORY(Name, CType, Code)                                                                \
    Variant Variant::Name(CType value) noexcept                                                              \
    {                                                                                                        \
        Variant v;                                                                                           \
        v.m_type = Code;                                                                                     \
        v.m_i = value;                                                                                       \
        return v;                                                                                            \
    }
TALVEX_INT_FACTORY(FromSmallint, std::int16_t, varSmallint)
TALVEX_INT_FACTORY(FromShortInt, std::int8_t, varShortInt)
TALVEX_INT_FACTORY(FromByte, std::uint8_t, varByte)
TALVEX_INT_FACTORY(FromWord, std::uint16_t, varWord)
TALVEX_INT_FACTORY(FromLongWord, std::uint32_t, varLongWord)
TALVEX_INT_FACTORY(FromInt64, std::int64_t, varInt64)
TALVEX_INT_FACTORY(FromCurrencyScaled, std::int64_t, varCurrency)
#undef TALVEX_INT_FACTORY

Variant Variant::FromSingle(float value) noexcept
{
    Variant v;
    v.m_type = varSingle;
    // Widening a float to double is exact, so a Single shares the field and the conversions of
    // Double; the type code still tells them apart for ToString.
    v.m_d = value;
    return v;
}

Variant Variant::FromDate(double dateTime) noexcept
{
    Variant v;
    v.m_type = varDate;
    v.m_d = dateTime;
    return v;
}

Variant Variant::FromOleStr(const QString& value)
{
    Variant v(value);
    // Changing only the code is enough, because both text types keep their QString in the same
    // member.
    v.m_type = varOleStr;
    return v;
}

Variant Variant::FromBytes(const QByteArray& bytes)
{
    Variant v;
    // The bytes are built before the code says varByteArray, so the code never promises an object
    // that does not exist.
    new (&v.m_b) QByteArray(bytes);
    v.m_type = varByteArray;
    return v;
}

bool Variant::IsOrdinal() const noexcept
{
    // Currency is left out although it is stored as an integer, because its field holds
    // ten-thousandths and not the value itself. Boolean is included here, but IsNumeric takes it
    // out again.
    switch (m_type) {
    case varSmallint:
    case varInteger:
    case varBoolean:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
        return true;
    default:
        return false;
    }
}

bool Variant::IsNumeric() const noexcept
{
    return (IsOrdinal() && m_type != varBoolean) || IsFloat() || m_type == varCurrency;
}

const QString& Variant::StringRef() const noexcept
{
    // Variants without text all return this one shared empty string, which lets VarCompare treat
    // Empty as ''. A reference to real text is good only until the variant is changed or
    // destroyed.
    static const QString empty;
    return IsString() ? m_s : empty;
}

// ---------------------------------------------------------------------------
// Conversions

std::int64_t Variant::ToInt64() const
{
    switch (m_type) {
    case varEmpty:
        return 0;
    case varBoolean:
        return m_i ? -1 : 0;
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
        return m_i;
    case varSingle:
    case varDouble:
    case varDate: {
        std::int64_t r;
        if (!roundToInt64(m_d, r)) overflowError(m_type, varInt64);
        return r;
    }
    case varCurrency:
        return Currency::fromRaw(m_i).roundToInt();
    case varString:
    case varOleStr: {
        std::int64_t r;
        // Whole numbers are tried first because a double cannot hold every 64-bit value:
        // "9007199254740993" stays exact here, but would end in 2 after passing through a double.
        // Other numeric text is read as a float and rounded.
        if (tryTextToInt64(m_s, r)) return r;
        double d;
        if (VarTryTextToFloat(m_s, d)) {
            if (!roundToInt64(d, r)) overflowError(m_type, varInt64);
            return r;
        }
        break;
    }
    default:
        break;
    }
    castError(m_type, varInt64);
}

int Variant::ToInteger() const
{
    const std::int64_t v = ToInt64();
    // Compared while still 64 bits wide, since narrowing first would hide the overflow: 2147483648
    // raises an error here.
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        overflowError(m_type, varInteger);
    return static_cast<int>(v);
}

double Variant::ToDouble() const
{
    switch (m_type) {
    case varEmpty:
        return 0;
    case varBoolean:
        return m_i ? -1 : 0;
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
        // Integers beyond 2^53 may lose their last digits here, as a double has 53 bits of
        // precision.
        return static_cast<double>(m_i);
    case varSingle:
    case varDouble:
    case varDate:
        return m_d;
    case varCurrency:
        return static_cast<double>(m_i) / kCurrencyScale;
    case varString:
    case varOleStr: {
        double d;
        if (VarTryTextToFloat(m_s, d)) return d;
        break;
    }
    default:
        break;
    }
    castError(m_type, varDouble);
}

std::int64_t Variant::ToCurrencyScaled() const
{
    // The largest whole amount that can be scaled without overflow, 922337203685477; the check
    // below must come before the multiplication.
    constexpr std::int64_t maxUnits = std::numeric_limits<std::int64_t>::max() / kCurrencyScale;
    switch (m_type) {
    case varEmpty:
        return 0;
    case varCurrency:
        return m_i;
    case varBoolean:
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64: {
        // Goes through ToInt64 so that a Boolean follows the same rule as elsewhere: True becomes
        // -1 and is returned as -10000.
        const std::int64_t units = ToInt64();
        if (units > maxUnits || units < -maxUnits) overflowError(m_type, varCurrency);
        return units * kCurrencyScale;
    }
    case varSingle:
    case varDouble:
    case varDate: {
        std::int64_t r;
        if (!currencyFromDouble(m_d, r)) overflowError(m_type, varCurrency);
        return r;
    }
    case varString:
    case varOleStr: {
        double d;
        if (VarTryTextToFloat(m_s, d)) {
            std::int64_t r;
            if (!currencyFromDouble(d, r)) overflowError(m_type, varCurrency);
            return r;
        }
        break;
    }
    default:
        break;
    }
    castError(m_type, varCurrency);
}

double Variant::ToDate() const
{
    if (IsString()) {
        double d;
        // Date formats go first; text that none of them accepts may still be a plain number, which
        // is then used as the date value itself.
        if (VarTryTextToDateTime(m_s, d) || VarTryTextToFloat(m_s, d)) return d;
        castError(m_type, varDate);
    }
    if (m_type == varNull || m_type == varByteArray) castError(m_type, varDate);
    return ToDouble();
}

bool Variant::ToBoolean() const
{
    switch (m_type) {
    case varEmpty:
        return false;
    case varBoolean:
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
    case varCurrency:
        // Currency needs no unscaling for this test: even 0.0001, stored as 1, is True.
        return m_i != 0;
    case varSingle:
    case varDouble:
    case varDate:
        return m_d != 0;
    case varString:
    case varOleStr: {
        const QString t = m_s.trimmed();
        // The words are tried before numbers, in any letter case, so the text ToString makes from
        // a Boolean reads back. Otherwise numeric text is True unless zero, and text that is
        // neither raises.
        if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) return true;
        if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) return false;
        double d;
        if (VarTryTextToFloat(t, d)) return d != 0;
        break;
    }
    default:
        break;
    }
    castError(m_type, varBoolean);
}

QString Variant::ToString() const
{
    switch (m_type) {
    case varEmpty:
        return QString();
    case varBoolean:
        return m_i ? QStringLiteral("True") : QStringLiteral("False");
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
        return QString::number(m_i);
    case varSingle:
        // Seven significant digits are about what a float holds; more would show the widening
        // error, as 0.1 stored as a Single is 0.100000001490116 when read as a double.
        return FloatToStrF(m_d, ffGeneral, 7, 0, HungarianFormatSettings());
    case varDouble:
        return VarFloatToText(m_d);
    case varCurrency:
        return VarCurrencyToText(m_i);
    case varDate:
        return VarDateTimeToText(m_d);
    case varString:
    case varOleStr:
        return m_s;
    case varByteArray:
        // Decodes with the same code page that ToBytes encodes text with.
        return FromWin1250(m_b);
    default:
        break;
    }
    castError(m_type, varString);
}

QByteArray Variant::ToBytes() const
{
    // Only bytes, Empty and text convert; numbers, dates, Booleans and Null raise, as they have no
    // byte form here.
    if (m_type == varByteArray) return m_b;
    if (m_type == varEmpty) return QByteArray();
    if (IsString()) return ToWin1250(m_s);
    castError(m_type, varByteArray);
}

Variant Variant::AsType(std::uint16_t varType) const
{
    if (varType == m_type) return *this;
    // These two targets accept any source, Null included, and simply drop the value, so they are
    // settled before any conversion that could raise.
    if (varType == varNull) return Null();
    if (varType == varEmpty) return Variant();
    // Checks the range before the caller's cast narrows the value: 300 to varByte raises an
    // overflow error, where the bare cast would give 44.
    const auto ranged = [this, varType](std::int64_t lo, std::int64_t hi) {
        const std::int64_t v = ToInt64();
        if (v < lo || v > hi) overflowError(m_type, varType);
        return v;
    };
    switch (varType) {
    case varSmallint:
        return FromSmallint(static_cast<std::int16_t>(ranged(-32768, 32767)));
    case varInteger:
        return Variant(ToInteger());
    case varShortInt:
        return FromShortInt(static_cast<std::int8_t>(ranged(-128, 127)));
    case varByte:
        return FromByte(static_cast<std::uint8_t>(ranged(0, 255)));
    case varWord:
        return FromWord(static_cast<std::uint16_t>(ranged(0, 65535)));
    case varLongWord:
        return FromLongWord(static_cast<std::uint32_t>(ranged(0, 4294967295LL)));
    case varInt64:
        return FromInt64(ToInt64());
    case varSingle:
        return FromSingle(static_cast<float>(ToDouble()));
    case varDouble:
        return Variant(ToDouble());
    case varCurrency:
        return FromCurrencyScaled(ToCurrencyScaled());
    case varDate:
        return FromDate(ToDate());
    case varBoolean:
        return Variant(ToBoolean());
    case varString:
        return Variant(ToString());
    case varOleStr:
        return FromOleStr(ToString());
    case varByteArray:
        return FromBytes(ToBytes());
    default:
        castError(m_type, varType);
    }
}

QString VarToStr(const Variant& value)
{
    // The one difference from ToString: Null gives '' and does not raise.
    return value.IsNull() ? QString() : value.ToString();
}

// ---------------------------------------------------------------------------
// Comparison

namespace
{

template <typename T> int threeWay(T a, T b)
{
    // Reduces any ordering to exactly -1, 0 or 1, also for memcmp, whose result means something
    // only by its sign.
    return a < b ? -1 : (b < a ? 1 : 0);
}

} // namespace

int VarCompare(const Variant& a, const Variant& b)
{
    // Null is settled first because the conversions below would raise on it. It equals Null and
    // sorts before everything else, Empty included.
    if (a.IsNull() || b.IsNull()) return a.IsNull() ? (b.IsNull() ? 0 : -1) : 1;
    const std::uint16_t ta = a.VarType();
    const std::uint16_t tb = b.VarType();
    if (a.IsByteArray() || b.IsByteArray()) {
        // Bytes compare only with bytes or Empty, which acts as an empty array; otherwise the
        // error names the type of the other operand.
        if (!(a.IsByteArray() || a.IsEmpty()) || !(b.IsByteArray() || b.IsEmpty()))
            castError(a.IsByteArray() ? tb : ta, varByteArray);
        const QByteArray x = a.ToBytes();
        const QByteArray y = b.ToBytes();
        // The shared length decides first, then the shorter array sorts first: 01 02 comes before
        // 01 02 00.
        const int c = std::memcmp(x.constData(), y.constData(), std::min(x.size(), y.size()));
        return c != 0 ? threeWay(c, 0) : threeWay(x.size(), y.size());
    }
    // Two texts are compared as text even when both look like numbers; Empty counts as '' here, so
    // it equals an empty text.
    if ((a.IsString() || a.IsEmpty()) && (b.IsString() || b.IsEmpty()))
        return threeWay(CompareWin1250(a.StringRef(), b.StringRef()), 0);
    // One date is enough to have the other side read as a date, so text that is neither a date nor
    // a number raises. This must precede the float test, which would read such text only as a
    // number.
    if (ta == varDate || tb == varDate) return threeWay(a.ToDate(), b.ToDate());
    if (a.IsFloat() || b.IsFloat() || a.IsString() || b.IsString())
        return threeWay(a.ToDouble(), b.ToDouble());
    if (ta == varCurrency || tb == varCurrency) {
        // Scaling a large Int64 by 10000 would overflow 64 bits, so the comparison is made in 128
        // bits and stays exact. Currency 1.5 against integer 2 compares 15000 with 20000 and gives
        // -1.
        const auto scaled = [](const Variant& v) -> __int128 {
            if (v.VarType() == varCurrency) return v.ToCurrencyScaled();
            return static_cast<__int128>(v.ToInt64()) * kCurrencyScale;
        };
        return threeWay(scaled(a), scaled(b));
    }
    // Both ordinal (or Empty); False orders below True.
    if (ta == varBoolean && tb == varBoolean) return threeWay(a.ToBoolean(), b.ToBoolean());
    // A Boolean against an integer lands here with True as -1, so True equals the integer -1 and
    // sorts below 0; that is why two Booleans are handled separately above.
    return threeWay(a.ToInt64(), b.ToInt64());
}

bool VarSameValue(const Variant& a, const Variant& b) noexcept
{
    // Values that cannot be compared count as different: the text "abc" against 5 raises in
    // VarCompare and gives false here. Types need not match, so integer 1 and double 1.0 are the
    // same, as are two Nulls.
    try {
        return VarCompare(a, b) == 0;
    } catch (...) {
        return false;
    }
}

} // namespace platform
