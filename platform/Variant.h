#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace platform
{

// The variant type codes of the old platform; stored in value streams, so the
// numbers are part of file formats.
enum VarTypeCode : std::uint16_t
{
    varEmpty = 0,
    varNull = 1,
    varSmallint = 2,
    varInteger = 3,
    varSingle = 4,
    varDouble = 5,
    varCurrency = 6,
    varDate = 7,
    varOleStr = 8,
    varBoolean = 11,
    varShortInt = 16,
    varByte = 17,
    varWord = 18,
    varLongWord = 19,
    varInt64 = 20,
    varString = 256,
    varArray = 0x2000,
    varByteArray = varArray | varByte,
};

// A tagged value with the conversion and comparison rules of the old
// platform's variants: a conversion that cannot be made raises EConvertError,
// Null converts to nothing (use VarToStr for the lenient text), Empty converts
// to 0, '' or False. Text is parsed and written with the Hungarian
// conventions (decimal ",", dates "yyyy. mm. dd.") as the old programs did
// through the user's regional settings.
class Variant
{
public:
    Variant() noexcept : m_type(varEmpty) { m_i = 0; }
    Variant(bool value) noexcept : m_type(varBoolean) { m_i = value ? 1 : 0; }
    Variant(int value) noexcept : m_type(varInteger) { m_i = value; }
    Variant(long long value) noexcept : m_type(varInt64) { m_i = value; }
    Variant(long value) noexcept : m_type(varInt64) { m_i = value; }
    Variant(unsigned value) noexcept : m_type(varLongWord) { m_i = value; }
    Variant(double value) noexcept : m_type(varDouble) { m_d = value; }
    Variant(const QString& value);
    Variant(QString&& value);
    // Without this a string literal would silently become a Boolean.
    Variant(const char* utf8);
    Variant(const Variant& other);
    Variant(Variant&& other) noexcept;
    Variant& operator=(const Variant& other);
    Variant& operator=(Variant&& other) noexcept;
    ~Variant();

    static Variant Null() noexcept;
    static Variant Empty() noexcept { return Variant(); }
    static Variant FromSmallint(std::int16_t value) noexcept;
    static Variant FromShortInt(std::int8_t value) noexcept;
    static Variant FromByte(std::uint8_t value) noexcept;
    static Variant FromWord(std::uint16_t value) noexcept;
    static Variant FromLongWord(std::uint32_t value) noexcept;
    static Variant FromInt64(std::int64_t value) noexcept;
    static Variant FromSingle(float value) noexcept;
    // Currency as its scaled amount (the amount times 10,000).
    static Variant FromCurrencyScaled(std::int64_t scaled) noexcept;
    // A date-time: days since 1899-12-30, the fraction the time of day.
    static Variant FromDate(double dateTime) noexcept;
    // A wide string (type 8); behaves as a string everywhere.
    static Variant FromOleStr(const QString& value);
    // A variant array of bytes (type 0x2011), e.g. blob contents.
    static Variant FromBytes(const QByteArray& bytes);

    std::uint16_t VarType() const noexcept { return m_type; }
    bool IsNull() const noexcept { return m_type == varNull; }
    bool IsEmpty() const noexcept { return m_type == varEmpty; }
    // Null or Empty.
    bool IsClear() const noexcept { return m_type <= varNull; }
    bool IsString() const noexcept { return m_type == varString || m_type == varOleStr; }
    bool IsOrdinal() const noexcept;
    bool IsFloat() const noexcept { return m_type == varSingle || m_type == varDouble; }
    bool IsNumeric() const noexcept;
    bool IsByteArray() const noexcept { return m_type == varByteArray; }

    // Conversions; each raises EConvertError when the value cannot be converted.
    int ToInteger() const;
    std::int64_t ToInt64() const;
    double ToDouble() const;
    std::int64_t ToCurrencyScaled() const;
    double ToDate() const;
    bool ToBoolean() const;
    QString ToString() const;
    // Byte arrays as they are; text as its Windows-1250 bytes.
    QByteArray ToBytes() const;

    // The value converted to another variant type (VarAsType).
    Variant AsType(std::uint16_t varType) const;

    // The stored text of a string value without conversion (empty otherwise).
    const QString& StringRef() const noexcept;

private:
    void destroy() noexcept;
    void copyFrom(const Variant& other);
    void moveFrom(Variant& other) noexcept;

    std::uint16_t m_type;
    union
    {
        std::int64_t m_i;
        double m_d;
        QString m_s;
        QByteArray m_b;
    };
};

// The text of a value, '' for Null (VarToStr).
QString VarToStr(const Variant& value);
// Type name as the old platform's messages show it ("Integer", "String", ...).
QString VarTypeName(std::uint16_t varType);

// Orders two values: Null equals only Null and orders below every other
// value; numbers compare numerically, texts by their Windows-1250 bytes, a
// text against a number or date as that number or date. Raises EConvertError
// for values that cannot be compared (a non-numeric text against a number).
int VarCompare(const Variant& a, const Variant& b);
// Value equality by VarCompare; values that cannot be compared are unequal.
bool VarSameValue(const Variant& a, const Variant& b) noexcept;
inline bool operator==(const Variant& a, const Variant& b) noexcept
{
    return VarSameValue(a, b);
}

// The Hungarian text conversions the variants use. Exposed for callers that
// must convert exactly as a variant would.
bool VarTryTextToFloat(const QString& text, double& value);
bool VarTryTextToDateTime(const QString& text, double& value);
QString VarFloatToText(double value);
QString VarCurrencyToText(std::int64_t scaled);
QString VarDateTimeToText(double dateTime);

} // namespace platform
