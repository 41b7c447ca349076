// The nine typed columns of the in-memory table (part of VirtualTableUnit).

#include "library/DataSetInterface.h"
#include "library/VirtualTableUnit.h"
#include "platform/Codecs.h"
#include "platform/Exceptions.h"
#include "platform/FormatSettings.h"
#include "platform/SafeSave.h"

#include <QBuffer>
#include <QFile>
#include <QFileDevice>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

using platform::Currency;
using platform::TDateTime;
using platform::Variant;

namespace library
{

namespace
{

// The text is decoded as UTF-8, so a message may hold accented letters. Because the function never
// returns, callers such as SetAsString can use the parsed value straight after the check.
[[noreturn]] void fail(const char* utf8Text)
{
    throw platform::Exception(QString::fromUtf8(utf8Text));
}

// Raised for a number that does not fit the target type. The setters convert before they store, so
// after this exception the record still holds its former value.
[[noreturn]] void rangeError()
{
    throw platform::EConvertError(QStringLiteral("Range check error"));
}

// Float, currency and date conversions to and from text all go through these settings. Text
// written by one column can therefore be read back by another whatever the locale of the machine;
// plain integers use QString::number instead.
const platform::TFormatSettings& hungarian()
{
    return platform::HungarianFormatSettings();
}

// Half to even, as the old run-time library rounded.
std::int64_t roundToInt64(double value)
{
    // nearbyint follows the current floating-point rounding mode, which is half to even by
    // default: 2.5 becomes 2 and 3.5 becomes 4.
    const double r = std::nearbyint(value);
    // The upper test is >= because 2^63 is exact as a double but is one more than the largest
    // int64, while -2^63 itself still fits. NaN would pass both comparisons, so isfinite has to
    // catch it. The cast below is only defined after these checks.
    if (!std::isfinite(r) || r < -9223372036854775808.0 || r >= 9223372036854775808.0) rangeError();
    return static_cast<std::int64_t>(r);
}

// Narrows with a check instead of wrapping: 3000000000 raises the range error rather than turning
// into a negative number.
int toInt32(std::int64_t value)
{
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) rangeError();
    return static_cast<int>(value);
}

int roundToInt32(double value)
{
    return toInt32(roundToInt64(value));
}

std::int64_t checkedAdd(std::int64_t a, std::int64_t b)
{
    std::int64_t r;
    // Signed overflow is undefined in C++, so it cannot be tested for after a plain addition. The
    // builtin reports it and the sum is dropped.
    if (__builtin_add_overflow(a, b, &r)) throw platform::EConvertError(QStringLiteral("Integer overflow"));
    return r;
}

// Text of a date-time: date and time, the date alone without a time part,
// the time alone without a day part.
QString dateTimeText(TDateTime value)
{
    const double day = std::trunc(value);
    // trunc cuts towards zero, so any difference from the value is a time part. 45000.5 gives date
    // and time, 45000 the date alone and 0.5 the time alone.
    const bool hasTime = value != day;
    if (day != 0 && hasTime) return platform::DateTimeToStr(value, hungarian());
    // Exactly 0 has neither part and ends up here, so it is shown as a date and not as midnight.
    if (!hasTime) return platform::DateToStr(value, hungarian());
    return platform::TimeToStr(value, hungarian());
}

// Opens a gap at index without growing the vector: the elements from index up to the one before
// last move up one place, and the last element is overwritten. A spare slot must therefore already
// stand at the end. With index 1, [5, 7, 9, 0] becomes [5, 0, 7, 9].
template <typename T> void insertSlot(std::vector<T>& values, int index, const T& zero)
{
    const int last = static_cast<int>(values.size()) - 1;
    // With fewer than two elements, or an index at or past the last slot, there is nothing to
    // shift and the spare slot at the end serves as the new one.
    if (last <= 0 || index >= last) return;
    // A negative index inserts at the front.
    index = std::max(index, 0);
    // The ranges overlap and the target lies higher, so the copy has to run from the back; a
    // forward move would overwrite elements before they were moved.
    std::move_backward(values.begin() + index, values.begin() + last, values.begin() + last + 1);
    values[index] = zero;
}

// An index outside the vector is ignored, so deleting without a valid current record leaves the
// values as they are.
template <typename T> void eraseSlot(std::vector<T>& values, int index)
{
    if (index >= 0 && index < static_cast<int>(values.size())) values.erase(values.begin() + index);
}

// The value is used as a zero-based index into the labels. With three labels, 0 to 2 give a text,
// while -1 and 3 give an empty string. The range is tested on the 64-bit value, so the cast to int
// cannot wrap.
QString labelText(platform::TStringList& labels, std::int64_t value)
{
    return value >= 0 && value < labels.Count() ? labels.Strings(static_cast<int>(value)) : QString();
}

} // namespace

// Common loop of the sums, minima and maxima. It walks the table's record order, translates each
// position to a physical slot and passes that slot to f, where it indexes both m_values and
// m_nulls. Null records are passed on too, so f must look at m_nulls itself. A field without a
// table visits nothing.
template <typename F> void TCustomVirtualField::forEachVisible(F&& f) const
{
    if (!m_table) return;
    const TVirtualTable& table = *m_table;
    const int slotCount = SlotCount();
    const int count = table.PhysicalRecordCount();
    for (int p = 0; p < count; ++p) {
        const int physical = table.PhysicalAt(p);
        // The table may list a record for which this column has no slot yet; the bound keeps f
        // from indexing past the end of the vectors.
        if (physical < slotCount && table.IsVisible(physical)) f(physical);
    }
}

// ---------------------------------------------------------------------------
// Integer

TIntegerVirtualField::TIntegerVirtualField(TVirtualTable* owner, const QString& fieldName)
    : TCustomVirtualField(owner, fieldName, vftInteger)
{
    // The argument is ignored by this class's SetSize, which fixes the size at 4 bytes. A virtual
    // call made in a constructor resolves to this class's own version, not to that of a derived
    // class.
    SetSize(0);
    setColumn(m_values);
}

void TIntegerVirtualField::SetSize(std::int64_t)
{
    TCustomVirtualField::SetSize(4);
}

// Base of the other readings of this column, which convert what this one yields. Without a
// readable record the result is 0, so text becomes "0" and boolean false.
int TIntegerVirtualField::integerValue() const
{
    return readable() ? m_values[current()] : 0;
}
QString TIntegerVirtualField::AsString() const
{
    return QString::number(AsInteger());
}
bool TIntegerVirtualField::booleanValue() const
{
    return AsInteger() != 0;
}
double TIntegerVirtualField::floatValue() const
{
    return AsInteger();
}
Currency TIntegerVirtualField::currencyValue() const
{
    return Currency::fromInt(AsInteger());
}
TDateTime TIntegerVirtualField::dateTimeValue() const
{
    return AsFloat();
}
std::int64_t TIntegerVirtualField::int64Value() const
{
    return AsInteger();
}

// The other setters of this column end here. When the field is not writable the call does nothing
// and raises no error. Storing a value also clears the null flag, so a written 0 differs from an
// empty record.
void TIntegerVirtualField::SetAsInteger(int value)
{
    if (!writable()) return;
    m_values[current()] = value;
    m_nulls[current()] = 0;
}

void TIntegerVirtualField::SetAsString(const QString& value)
{
    int v = 0;
    // Text that is not an integer raises an error before anything is stored, so the old value
    // stays.
    if (!platform::TryStrToInt(value, v)) fail("Convert error!");
    SetAsInteger(v);
}

void TIntegerVirtualField::SetAsBoolean(bool value)
{
    SetAsInteger(value ? 1 : 0);
}
void TIntegerVirtualField::SetAsFloat(double value)
{
    // Rounds half to even, so 2.5 is stored as 2. A date-time is cut instead, see SetAsDateTime.
    SetAsInteger(roundToInt32(value));
}
void TIntegerVirtualField::SetAsCurrency(Currency value)
{
    SetAsInteger(toInt32(value.roundToInt()));
}
void TIntegerVirtualField::SetAsDateTime(TDateTime value)
{
    // NaN and infinity have to be refused before the cast, which has no defined result for them.
    if (!std::isfinite(value)) rangeError();
    // The time of day is dropped, not rounded: 45000.75 stores 45000, because rounding would move
    // an afternoon to the next day.
    SetAsInteger(toInt32(static_cast<std::int64_t>(std::trunc(value))));
}
void TIntegerVirtualField::SetAsInt64(std::int64_t value)
{
    SetAsInteger(toInt32(value));
}

std::int64_t TIntegerVirtualField::SumAsInt64() const
{
    std::int64_t sum = 0;
    // No overflow check is needed: slots are counted with an int, and fewer than 2^31 values of at
    // most 2^31 in size stay below 2^62.
    forEachVisible([&](int i) { sum += m_nulls[i] ? 0 : m_values[i]; });
    return sum;
}
Currency TIntegerVirtualField::SumAsCurrency() const
{
    return Currency::fromInt(SumAsInt64());
}
double TIntegerVirtualField::SumAsFloat() const
{
    return static_cast<double>(SumAsInt64());
}
// A visible null record counts as 0, so the maximum of -5 and a null is 0. Without any visible
// record the result is 0 as well, which AppendValue relies on for the first automatic number.
std::int64_t TIntegerVirtualField::MaxAsInt64() const
{
    // Tells "no visible record" apart from a column whose largest value really is the smallest
    // int, the starting value of best.
    bool any = false;
    std::int64_t best = std::numeric_limits<int>::min();
    forEachVisible([&](int i) {
        any = true;
        best = std::max<std::int64_t>(best, m_nulls[i] ? 0 : m_values[i]);
    });
    return any ? best : 0;
}
// Mirror of MaxAsInt64: nulls count as 0 here too, so the minimum of 5 and a null is 0.
std::int64_t TIntegerVirtualField::MinAsInt64() const
{
    bool any = false;
    std::int64_t best = std::numeric_limits<int>::max();
    forEachVisible([&](int i) {
        any = true;
        best = std::min<std::int64_t>(best, m_nulls[i] ? 0 : m_values[i]);
    });
    return any ? best : 0;
}
Currency TIntegerVirtualField::MaxAsCurrency() const
{
    return Currency::fromInt(MaxAsInt64());
}
double TIntegerVirtualField::MaxAsFloat() const
{
    return static_cast<double>(MaxAsInt64());
}
Currency TIntegerVirtualField::MinAsCurrency() const
{
    return Currency::fromInt(MinAsInt64());
}
double TIntegerVirtualField::MinAsFloat() const
{
    return static_cast<double>(MinAsInt64());
}

// Unlike integerValue, this returns Null instead of 0 when there is nothing readable, so the
// caller can tell the two apart.
Variant TIntegerVirtualField::AsVariant() const
{
    return readable() ? Variant(m_values[current()]) : Variant::Null();
}

void TIntegerVirtualField::SetAsVariant(const Variant& value)
{
    if (value.IsNull())
        SetNull(true);
    else
        SetAsInteger(value.ToInteger());
}

bool TIntegerVirtualField::GetData(void* buffer) const
{
    const std::int32_t v = AsInteger();
    // memcpy is used because the caller's buffer need not be aligned for an int. It must have room
    // for 4 bytes; without a readable record they are filled with the value 0.
    std::memcpy(buffer, &v, 4);
    return true;
}

bool TIntegerVirtualField::SetData(const void* buffer)
{
    std::int32_t v;
    std::memcpy(&v, buffer, 4);
    SetAsInteger(v);
    return true;
}

QString TIntegerVirtualField::DisplayText() const
{
    // Once labels exist, they replace the number completely: a value without a label shows as
    // empty text, not as the number. The cast is there because labelText takes a non-const list,
    // from which it only reads.
    if (m_valueLabels.Count() > 0)
        return labelText(const_cast<platform::TStringList&>(m_valueLabels), AsInteger());
    return TCustomVirtualField::DisplayText();
}


int TIntegerVirtualField::AppendValue()
{
    if (Options() & vfoAutoNumber) {
        // The next number is the largest one plus 1, so an empty column starts at 1 and one
        // holding 3 and 7 continues with 8. After the largest int, toInt32 throws before either
        // vector has grown, which keeps values and flags the same length.
        const int next = toInt32(MaxAsInt64() + 1);
        m_values.push_back(next);
        // This branch skips the base class's AppendValue, so it has to add the null flag itself.
        // An automatic number is never null at first.
        m_nulls.push_back(0);
        return SlotCount() - 1;
    }
    m_values.push_back(0);
    return TCustomVirtualField::AppendValue();
}

void TIntegerVirtualField::AppendValues(int count)
{
    if (count <= 0) return;
    if (Options() & vfoAutoNumber) {
        const std::int64_t first = MaxAsInt64() + 1;
        // Called only for its check. Testing the last number up front means that either the whole
        // block is added or nothing: with first 2147483640 and count 10 the last would be
        // 2147483649, so it throws before the loop. It also makes the cast in the loop lossless.
        toInt32(first + count - 1);
        for (int i = 0; i < count; ++i)
            m_values.push_back(static_cast<std::int32_t>(first + i));
        m_nulls.resize(m_nulls.size() + count, 0);
        return;
    }
    m_values.resize(m_values.size() + count, 0);
    TCustomVirtualField::AppendValues(count);
}

void TIntegerVirtualField::InsertValue(int index)
{
    TCustomVirtualField::InsertValue(index);
    insertSlot(m_values, index, 0);
}

void TIntegerVirtualField::DeleteValue()
{
    // The value is erased before the base class does its part, so that current() still names the
    // record being deleted. The other columns keep the same order.
    eraseSlot(m_values, current());
    TCustomVirtualField::DeleteValue();
}

void TIntegerVirtualField::RemoveValue()
{
    DeleteValue();
}

void TIntegerVirtualField::ClearValues()
{
    m_values.clear();
    // clear alone keeps the capacity; this asks the vector to give the memory back.
    m_values.shrink_to_fit();
    TCustomVirtualField::ClearValues();
}

void TIntegerVirtualField::Clear()
{
    // The order matters: SetAsInteger clears the null flag, so SetNull has to come last. Reversed,
    // the record would end up as a plain 0.
    SetAsInteger(0);
    SetNull(true);
}

// ---------------------------------------------------------------------------
// String

TStringVirtualField::TStringVirtualField(TVirtualTable* owner, const QString& fieldName)
    : TCustomVirtualField(owner, fieldName, vftString)
{
    TCustomVirtualField::SetSize(255);
}

void TStringVirtualField::SetSize(std::int64_t size)
{
    // A size outside 1 to 255 is ignored without an error and the former size stays. Texts already
    // stored are not shortened here; the limit is applied when a value is written or copied out.
    if (size >= 1 && size <= 255) TCustomVirtualField::SetSize(size);
}

QString TStringVirtualField::AsString() const
{
    return readable() ? m_values[current()] : QString();
}
int TStringVirtualField::integerValue() const
{
    // Text that is not a number reads as 0 here and in int64Value. The float, currency and date
    // readings below pass no such default.
    return readable() ? platform::StrToIntDef(m_values[current()], 0) : 0;
}
std::int64_t TStringVirtualField::int64Value() const
{
    return readable() ? platform::StrToInt64Def(m_values[current()], 0) : 0;
}
bool TStringVirtualField::booleanValue() const
{
    // Any text counts as true, even "0". Only an empty one is false, which is why SetAsBoolean
    // writes "1" or an empty string, whereas a boolean column gives "0" for false.
    return !AsString().isEmpty();
}
double TStringVirtualField::floatValue() const
{
    return readable() ? platform::StrToFloat(m_values[current()], hungarian()) : 0;
}
Currency TStringVirtualField::currencyValue() const
{
    return readable() ? platform::StrToCurr(m_values[current()], hungarian()) : Currency();
}
TDateTime TStringVirtualField::dateTimeValue() const
{
    return readable() ? platform::StrToDateTime(m_values[current()], hungarian()) : 0;
}

void TStringVirtualField::SetAsString(const QString& value)
{
    if (!writable()) return;
    // Text longer than the field is cut without an error. The other setters come through here, so
    // a converted number or date is cut in the same way.
    m_values[current()] = value.left(static_cast<int>(Size()));
    m_nulls[current()] = 0;
}
void TStringVirtualField::SetAsInteger(int value)
{
    SetAsString(QString::number(value));
}
void TStringVirtualField::SetAsInt64(std::int64_t value)
{
    SetAsString(QString::number(value));
}
void TStringVirtualField::SetAsBoolean(bool value)
{
    SetAsString(value ? QStringLiteral("1") : QString());
}
void TStringVirtualField::SetAsFloat(double value)
{
    SetAsString(platform::FloatToStr(value, hungarian()));
}
void TStringVirtualField::SetAsCurrency(Currency value)
{
    SetAsString(platform::CurrToStr(value, hungarian()));
}
void TStringVirtualField::SetAsDateTime(TDateTime value)
{
    SetAsString(dateTimeText(value));
}

Variant TStringVirtualField::AsVariant() const
{
    return readable() ? Variant(m_values[current()]) : Variant::Null();
}

void TStringVirtualField::SetAsVariant(const Variant& value)
{
    if (value.IsNull())
        SetNull(true);
    else
        SetAsString(value.ToString());
}

bool TStringVirtualField::GetData(void* buffer) const
{
    // Windows-1250 uses one byte per character, so cutting the bytes at Size() cannot split a
    // character.
    QByteArray bytes = platform::ToWin1250(AsString());
    bytes.truncate(Size());
    std::memcpy(buffer, bytes.constData(), bytes.size());
    // The terminator comes after the text, so the caller's buffer needs Size() + 1 bytes, 256 for
    // the default size of 255.
    static_cast<char*>(buffer)[bytes.size()] = '\0';
    return true;
}

bool TStringVirtualField::SetData(const void* buffer)
{
    const char* p = static_cast<const char*>(buffer);
    // Reads at most Size() bytes, so a text that fills the whole field needs no terminator.
    const qsizetype length = static_cast<qsizetype>(strnlen(p, static_cast<size_t>(Size())));
    if (!writable()) return true;
    m_values[current()] = platform::FromWin1250(QByteArray(p, length));
    return true;
}

// The slot comes from directSlot, without the writable() test and current() that SetAsString uses.
// The length limit and the clearing of the null flag are the same. The text is taken by value so
// that one that fits can be moved in without a copy.
void TStringVirtualField::StoreString(QString value)
{
    const int at = directSlot();
    if (value.size() <= Size())
        m_values[at] = std::move(value);
    else
        m_values[at] = value.left(static_cast<int>(Size()));
    m_nulls[at] = 0;
}
// Counterpart of StoreString: the same slot is read, without the readable() test and its empty
// default.
QString TStringVirtualField::FetchString() const
{
    const int at = directSlot();
    return m_values[at];
}

int TStringVirtualField::AppendValue()
{
    m_values.emplace_back();
    return TCustomVirtualField::AppendValue();
}
void TStringVirtualField::AppendValues(int count)
{
    if (count <= 0) return;
    m_values.resize(m_values.size() + count);
    TCustomVirtualField::AppendValues(count);
}
void TStringVirtualField::InsertValue(int index)
{
    TCustomVirtualField::InsertValue(index);
    insertSlot(m_values, index, QString());
}
void TStringVirtualField::DeleteValue()
{
    eraseSlot(m_values, current());
    TCustomVirtualField::DeleteValue();
}
void TStringVirtualField::RemoveValue()
{
    DeleteValue();
}
void TStringVirtualField::ClearValues()
{
    m_values.clear();
    m_values.shrink_to_fit();
    TCustomVirtualField::ClearValues();
}
void TStringVirtualField::Clear()
{
    // SetAsString drops the null flag, so the field is marked null only afterwards.
    SetAsString(QString());
    SetNull(true);
}

// ---------------------------------------------------------------------------
// Boolean

TBooleanVirtualField::TBooleanVirtualField(TVirtualTable* owner, const QString& fieldName)
    : TCustomVirtualField(owner, fieldName, vftBoolean)
{
    // The size is fixed at one byte; the argument is not used.
    SetSize(0);
    setColumn(m_values);
}

void TBooleanVirtualField::SetSize(std::int64_t)
{
    TCustomVirtualField::SetSize(1);
}

bool TBooleanVirtualField::booleanValue() const
{
    return readable() && m_values[current()] != 0;
}
int TBooleanVirtualField::integerValue() const
{
    return AsBoolean() ? 1 : 0;
}
QString TBooleanVirtualField::AsString() const
{
    return AsBoolean() ? QStringLiteral("1") : QStringLiteral("0");
}
double TBooleanVirtualField::floatValue() const
{
    return AsInteger();
}
Currency TBooleanVirtualField::currencyValue() const
{
    return Currency::fromInt(AsInteger());
}
TDateTime TBooleanVirtualField::dateTimeValue() const
{
    return AsInteger();
}
std::int64_t TBooleanVirtualField::int64Value() const
{
    return AsInteger();
}

void TBooleanVirtualField::SetAsBoolean(bool value)
{
    if (!writable()) return;
    m_values[current()] = value ? 1 : 0;
    m_nulls[current()] = 0;
}
void TBooleanVirtualField::SetAsString(const QString& value)
{
    // Only the exact text "1" is true, matching what AsString returns. "true", "01" or " 1" are
    // stored as false.
    SetAsBoolean(value == QLatin1String("1"));
}
void TBooleanVirtualField::SetAsInteger(int value)
{
    SetAsBoolean(value != 0);
}
void TBooleanVirtualField::SetAsFloat(double value)
{
    // The value is rounded before the test, so 0.5 goes to 0 and is false, while 0.6 goes to 1 and
    // is true. Currency and date-time follow the same rule. A value outside the int64 range raises
    // an error.
    SetAsBoolean(roundToInt64(value) != 0);
}
void TBooleanVirtualField::SetAsCurrency(Currency value)
{
    SetAsBoolean(value.roundToInt() != 0);
}
void TBooleanVirtualField::SetAsDateTime(TDateTime value)
{
    SetAsBoolean(roundToInt64(value) != 0);
}
void TBooleanVirtualField::SetAsInt64(std::int64_t value)
{
    SetAsBoolean(value != 0);
}

// The sum of a boolean column is the number of visible records that are true; null records add
// nothing.
std::int64_t TBooleanVirtualField::SumAsInt64() const
{
    std::int64_t count = 0;
    forEachVisible([&](int i) { count += (!m_nulls[i] && m_values[i]) ? 1 : 0; });
    return count;
}

Variant TBooleanVirtualField::AsVariant() const
{
    return readable() ? Variant(m_values[current()] != 0) : Variant::Null();
}

void TBooleanVirtualField::SetAsVariant(const Variant& value)
{
    if (value.IsNull())
        SetNull(true);
    else
        SetAsBoolean(value.ToBoolean());
}

bool TBooleanVirtualField::GetData(void* buffer) const
{
    *static_cast<std::uint8_t*>(buffer) = AsBoolean() ? 1 : 0;
    return true;
}

bool TBooleanVirtualField::SetData(const void* buffer)
{
    // Any non-zero byte is taken as true, but storing goes through SetAsBoolean, so the column
    // itself holds just 0 or 1.
    SetAsBoolean(*static_cast<const std::uint8_t*>(buffer) != 0);
    return true;
}


int TBooleanVirtualField::AppendValue()
{
    m_values.push_back(0);
    return TCustomVirtualField::AppendValue();
}
void TBooleanVirtualField::AppendValues(int count)
{
    if (count <= 0) return;
    m_values.resize(m_values.size() + count, 0);
    TCustomVirtualField::AppendValues(count);
}
void TBooleanVirtualField::InsertValue(int index)
{
    TCustomVirtualField::InsertValue(index);
    // The type is spelled out because a bare 0 is an int and would clash with the byte element
    // type during deduction. The 64-bit columns need the same.
    insertSlot<std::uint8_t>(m_values, index, 0);
}
void TBooleanVirtualField::DeleteValue()
{
    eraseSlot(m_values, current());
    TCustomVirtualField::DeleteValue();
}
void TBooleanVirtualField::RemoveValue()
{
    DeleteValue();
}
void TBooleanVirtualField::ClearValues()
{
    m_values.clear();
    m_values.shrink_to_fit();
    TCustomVirtualField::ClearValues();
}
void TBooleanVirtualField::Clear()
{
    SetAsBoolean(false);
    SetNull(true);
}

// ---------------------------------------------------------------------------
// Float and date-time

TDoubleVirtualFieldBase::TDoubleVirtualFieldBase(TVirtualTable* owner, const QString& fieldName,
                                                 std::uint8_t fieldType)
    : TCustomVirtualField(owner, fieldName, fieldType)
{
    // Common set-up of the float and date-time columns, which both hold doubles of 8 bytes. They
    // differ in the type code passed on and in the conversions the date-time class overrides.
    TCustomVirtualField::SetSize(8);
    setColumn(m_values);
}

void TDoubleVirtualFieldBase::SetSize(std::int64_t)
{
    TCustomVirtualField::SetSize(8);
}

// All setters of both double columns store through this method, so the writable test and the
// clearing of the null flag are found here alone.
void TDoubleVirtualFieldBase::store(double value)
{
    if (!writable()) return;
    m_values[current()] = value;
    m_nulls[current()] = 0;
}

int TDoubleVirtualFieldBase::integerValue() const
{
    // Rounds half to even and raises a range error beyond int. The date-time column overrides this
    // and cuts instead.
    return roundToInt32(value());
}
QString TDoubleVirtualFieldBase::AsString() const
{
    return platform::FloatToStr(value(), hungarian());
}
bool TDoubleVirtualFieldBase::booleanValue() const
{
    return value() != 0;
}
double TDoubleVirtualFieldBase::floatValue() const
{
    return value();
}
Currency TDoubleVirtualFieldBase::currencyValue() const
{
    return Currency::fromDouble(value());
}
TDateTime TDoubleVirtualFieldBase::dateTimeValue() const
{
    return value();
}
std::int64_t TDoubleVirtualFieldBase::int64Value() const
{
    return roundToInt64(value());
}

void TDoubleVirtualFieldBase::SetAsInteger(int value)
{
    store(value);
}
void TDoubleVirtualFieldBase::SetAsString(const QString& value)
{
    store(platform::StrToFloat(value, hungarian()));
}
void TDoubleVirtualFieldBase::SetAsBoolean(bool value)
{
    store(value ? 1.0 : 0.0);
}
void TDoubleVirtualFieldBase::SetAsFloat(double value)
{
    store(value);
}
void TDoubleVirtualFieldBase::SetAsCurrency(Currency value)
{
    store(value.toDouble());
}
void TDoubleVirtualFieldBase::SetAsDateTime(TDateTime value)
{
    store(value);
}
void TDoubleVirtualFieldBase::SetAsInt64(std::int64_t value)
{
    // A double holds whole numbers exactly up to 2^53; larger ones may be stored as a neighbouring
    // value.
    store(static_cast<double>(value));
}

double TDoubleVirtualFieldBase::SumAsFloat() const
{
    double sum = 0;
    forEachVisible([&](int i) { sum += m_nulls[i] ? 0.0 : m_values[i]; });
    return sum;
}
std::int64_t TDoubleVirtualFieldBase::SumAsInt64() const
{
    // The total is rounded once, not each item: 0.6 + 0.6 gives 1.2 and so 1, where rounding each
    // item would give 2.
    return roundToInt64(SumAsFloat());
}
Currency TDoubleVirtualFieldBase::SumAsCurrency() const
{
    return Currency::fromDouble(SumAsFloat());
}

// Finds the maximum for a positive sign and the minimum otherwise. The first pass finds a starting
// value, the second compares every visible record with it.
double TDoubleVirtualFieldBase::extreme(int sign) const
{
    // Starts from the first visible value that is set, so that neither a
    // hidden record nor an empty one decides the result by its position.
    bool started = false;
    double best = 0;
    forEachVisible([&](int i) {
        if (!started && !m_nulls[i]) {
            started = true;
            best = m_values[i];
        }
    });
    // With no visible record, or only null ones, the result is 0.
    if (!started) return 0;
    forEachVisible([&](int i) {
        // Once a start has been found, null records take part as 0. For 5, null and 8 the maximum
        // is 8 and the minimum 0; for -3 and null the maximum is 0.
        const double v = m_nulls[i] ? 0.0 : m_values[i];
        if (sign > 0 ? v > best : v < best) best = v;
    });
    return best;
}

double TDoubleVirtualFieldBase::MaxAsFloat() const
{
    return extreme(1);
}
double TDoubleVirtualFieldBase::MinAsFloat() const
{
    return extreme(-1);
}
std::int64_t TDoubleVirtualFieldBase::MaxAsInt64() const
{
    return roundToInt64(MaxAsFloat());
}
std::int64_t TDoubleVirtualFieldBase::MinAsInt64() const
{
    return roundToInt64(MinAsFloat());
}
Currency TDoubleVirtualFieldBase::MaxAsCurrency() const
{
    return Currency::fromDouble(MaxAsFloat());
}
Currency TDoubleVirtualFieldBase::MinAsCurrency() const
{
    return Currency::fromDouble(MinAsFloat());
}

Variant TDoubleVirtualFieldBase::AsVariant() const
{
    return readable() ? Variant(m_values[current()]) : Variant::Null();
}

void TDoubleVirtualFieldBase::SetAsVariant(const Variant& value)
{
    if (value.IsNull())
        SetNull(true);
    else
        SetAsFloat(value.ToDouble());
}

bool TDoubleVirtualFieldBase::GetData(void* buffer) const
{
    const double v = value();
    // Copies the 8 bytes of the double as they are in memory, so SetData takes back exactly the
    // same value. The caller provides the space.
    std::memcpy(buffer, &v, 8);
    return true;
}

bool TDoubleVirtualFieldBase::SetData(const void* buffer)
{
    double v;
    std::memcpy(&v, buffer, 8);
    store(v);
    return true;
}

int TDoubleVirtualFieldBase::AppendValue()
{
    m_values.push_back(0);
    return TCustomVirtualField::AppendValue();
}
void TDoubleVirtualFieldBase::AppendValues(int count)
{
    if (count <= 0) return;
    m_values.resize(m_values.size() + count, 0);
    TCustomVirtualField::AppendValues(count);
}
void TDoubleVirtualFieldBase::InsertValue(int index)
{
    TCustomVirtualField::InsertValue(index);
    insertSlot(m_values, index, 0.0);
}
void TDoubleVirtualFieldBase::DeleteValue()
{
    eraseSlot(m_values, current());
    TCustomVirtualField::DeleteValue();
}
void TDoubleVirtualFieldBase::RemoveValue()
{
    DeleteValue();
}
void TDoubleVirtualFieldBase::ClearValues()
{
    m_values.clear();
    m_values.shrink_to_fit();
    TCustomVirtualField::ClearValues();
}
void TDoubleVirtualFieldBase::Clear()
{
    // store clears the null flag, so SetNull must follow it.
    store(0);
    SetNull(true);
}

TFloatVirtualField::TFloatVirtualField(TVirtualTable* owner, const QString& fieldName)
    : TDoubleVirtualFieldBase(owner, fieldName, vftFloat)
{
}

TDateTimeVirtualField::TDateTimeVirtualField(TVirtualTable* owner, const QString& fieldName)
    : TDoubleVirtualFieldBase(owner, fieldName, vftDateTime)
{
}

// The day number is the whole part, so 45000.75 gives 45000, where the float column would round to
// 45001.
int TDateTimeVirtualField::integerValue() const
{
    const double v = value();
    if (!std::isfinite(v)) rangeError();
    return toInt32(static_cast<std::int64_t>(std::trunc(v)));
}
QString TDateTimeVirtualField::AsString() const
{
    // Shows just the parts the value has, as dateTimeText decides, instead of the bare number the
    // base class would print.
    return dateTimeText(value());
}
void TDateTimeVirtualField::SetAsString(const QString& value)
{
    store(platform::StrToDateTime(value, hungarian()));
}
void TDateTimeVirtualField::SetAsBoolean(bool value)
{
    // True has no natural date, so today's date stands for it; false is stored as 0, which
    // booleanValue reads back as false.
    store(value ? platform::Date() : 0.0);
}
Variant TDateTimeVirtualField::AsVariant() const
{
    // Wrapped as a date, so the receiver does not take the value for an ordinary number as it
    // would with the base class's variant.
    return readable() ? Variant::FromDate(m_values[current()]) : Variant::Null();
}
void TDateTimeVirtualField::SetAsVariant(const Variant& value)
{
    if (value.IsNull())
        SetNull(true);
    else
        SetAsDateTime(value.ToDate());
}

// ---------------------------------------------------------------------------
// Currency

TCurrencyVirtualField::TCurrencyVirtualField(TVirtualTable* owner, const QString& fieldName)
    : TCustomVirtualField(owner, fieldName, vftCurrency)
{
    SetSize(0);
    setColumn(m_values);
}

void TCurrencyVirtualField::SetSize(std::int64_t)
{
    TCustomVirtualField::SetSize(8);
}

Currency TCurrencyVirtualField::currencyValue() const
{
    // The column holds the raw scaled integer of Currency, not a double, so amounts are stored and
    // read without binary rounding.
    return Currency::fromRaw(readable() ? m_values[current()] : 0);
}
int TCurrencyVirtualField::integerValue() const
{
    return toInt32(AsCurrency().roundToInt());
}
QString TCurrencyVirtualField::AsString() const
{
    return platform::CurrToStr(AsCurrency(), hungarian());
}
bool TCurrencyVirtualField::booleanValue() const
{
    // Tests the raw value, so a fraction counts too: 0.30 is true here, although integerValue
    // rounds it to 0.
    return AsCurrency().raw() != 0;
}
double TCurrencyVirtualField::floatValue() const
{
    return AsCurrency().toDouble();
}
TDateTime TCurrencyVirtualField::dateTimeValue() const
{
    return AsFloat();
}
std::int64_t TCurrencyVirtualField::int64Value() const
{
    return AsCurrency().roundToInt();
}

// The other setters turn their argument into a Currency and finish here, so m_values receives
// nothing but raw scaled integers.
void TCurrencyVirtualField::SetAsCurrency(Currency value)
{
    if (!writable()) return;
    m_values[current()] = value.raw();
    m_nulls[current()] = 0;
}
void TCurrencyVirtualField::SetAsInteger(int value)
{
    SetAsCurrency(Currency::fromInt(value));
}
void TCurrencyVirtualField::SetAsString(const QString& value)
{
    SetAsCurrency(platform::StrToCurr(value, hungarian()));
}
void TCurrencyVirtualField::SetAsBoolean(bool value)
{
    SetAsCurrency(Currency::fromInt(value ? 1 : 0));
}
void TCurrencyVirtualField::SetAsFloat(double value)
{
    SetAsCurrency(Currency::fromDouble(value));
}
void TCurrencyVirtualField::SetAsDateTime(TDateTime value)
{
    SetAsCurrency(Currency::fromDouble(value));
}
void TCurrencyVirtualField::SetAsInt64(std::int64_t value)
{
    SetAsCurrency(Currency::fromInt(value));
}

Currency TCurrencyVirtualField::SumAsCurrency() const
{
    std::int64_t sum = 0;
    // Adds raw units, so the total is exact to the last digit. A total beyond int64 raises an
    // error instead of wrapping.
    forEachVisible([&](int i) { sum = checkedAdd(sum, m_nulls[i] ? 0 : m_values[i]); });
    return Currency::fromRaw(sum);
}
std::int64_t TCurrencyVirtualField::SumAsInt64() const
{
    // Rounds the finished total; the fractions of the single records have already been added up.
    return SumAsCurrency().roundToInt();
}
double TCurrencyVirtualField::SumAsFloat() const
{
    return SumAsCurrency().toDouble();
}

// Works in two passes like the version for doubles, but on raw integers. Without a visible
// non-null record it returns zero; otherwise null records take part as 0, so the minimum of 5 and
// a null is 0.
Currency TCurrencyVirtualField::extreme(int sign) const
{
    bool started = false;
    std::int64_t best = 0;
    forEachVisible([&](int i) {
        if (!started && !m_nulls[i]) {
            started = true;
            best = m_values[i];
        }
    });
    if (!started) return Currency();
    forEachVisible([&](int i) {
        const std::int64_t v = m_nulls[i] ? 0 : m_values[i];
        if (sign > 0 ? v > best : v < best) best = v;
    });
    return Currency::fromRaw(best);
}

Currency TCurrencyVirtualField::MaxAsCurrency() const
{
    return extreme(1);
}
Currency TCurrencyVirtualField::MinAsCurrency() const
{
    return extreme(-1);
}
std::int64_t TCurrencyVirtualField::MaxAsInt64() const
{
    return MaxAsCurrency().roundToInt();
}
std::int64_t TCurrencyVirtualField::MinAsInt64() const
{
    return MinAsCurrency().roundToInt();
}
double TCurrencyVirtualField::MaxAsFloat() const
{
    return MaxAsCurrency().toDouble();
}
double TCurrencyVirtualField::MinAsFloat() const
{
    return MinAsCurrency().toDouble();
}

Variant TCurrencyVirtualField::AsVariant() const
{
    // The scaled integer is handed over directly, with no detour through a double, and
    // SetAsVariant takes it back in the same form.
    return readable() ? Variant::FromCurrencyScaled(m_values[current()]) : Variant::Null();
}

void TCurrencyVirtualField::SetAsVariant(const Variant& value)
{
    if (value.IsNull())
        SetNull(true);
    else
        SetAsCurrency(Currency::fromRaw(value.ToCurrencyScaled()));
}

bool TCurrencyVirtualField::GetData(void* buffer) const
{
    const std::int64_t v = AsCurrency().raw();
    std::memcpy(buffer, &v, 8);
    return true;
}

bool TCurrencyVirtualField::SetData(const void* buffer)
{
    std::int64_t v;
    std::memcpy(&v, buffer, 8);
    // The 8 bytes in the buffer are the raw scaled integer that GetData writes, not a whole amount
    // and not a double.
    SetAsCurrency(Currency::fromRaw(v));
    return true;
}


int TCurrencyVirtualField::AppendValue()
{
    m_values.push_back(0);
    return TCustomVirtualField::AppendValue();
}
void TCurrencyVirtualField::AppendValues(int count)
{
    if (count <= 0) return;
    m_values.resize(m_values.size() + count, 0);
    TCustomVirtualField::AppendValues(count);
}
void TCurrencyVirtualField::InsertValue(int index)
{
    TCustomVirtualField::InsertValue(index);
    insertSlot<std::int64_t>(m_values, index, 0);
}
void TCurrencyVirtualField::DeleteValue()
{
    eraseSlot(m_values, current());
    TCustomVirtualField::DeleteValue();
}
void TCurrencyVirtualField::RemoveValue()
{
    DeleteValue();
}
void TCurrencyVirtualField::ClearValues()
{
    m_values.clear();
    m_values.shrink_to_fit();
    TCustomVirtualField::ClearValues();
}
void TCurrencyVirtualField::Clear()
{
    // The zero is stored first, because that step clears the null flag which SetNull then sets.
    SetAsCurrency(Currency());
    SetNull(true);
}

// ---------------------------------------------------------------------------
// Blob and memo

TBlobVirtualField::TBlobVirtualField(TVirtualTable* owner, const QString& fieldName)
    : TBlobVirtualField(owner, fieldName, vftBlob)
{
}

// Lets a derived column pass its own type code while sharing the byte storage; the memo column
// uses it. Neither constructor sets a size, since each record has its own length.
TBlobVirtualField::TBlobVirtualField(TVirtualTable* owner, const QString& fieldName, std::uint8_t fieldType)
    : TCustomVirtualField(owner, fieldName, fieldType)
{
}

void TBlobVirtualField::SetNull(bool value)
{
    TCustomVirtualField::SetNull(value);
    // Setting null also drops the bytes, so a record made null by SetAsVariant keeps no old
    // content. Clearing the flag leaves the bytes untouched.
    if (value) m_values[current()].clear();
}

TBlobVirtualData TBlobVirtualField::AsBlob() const
{
    return readable() ? m_values[current()] : TBlobVirtualData();
}
QString TBlobVirtualField::AsString() const
{
    // The bytes are read as Windows-1250 text, and SetAsString encodes the same way. Only
    // characters that exist in that code page survive the round trip.
    return platform::FromWin1250(AsBlob());
}
QString TBlobVirtualField::AsMemo() const
{
    return AsString();
}

void TBlobVirtualField::SetAsBlob(const TBlobVirtualData& value)
{
    if (!writable()) return;
    m_values[current()] = value;
    m_nulls[current()] = 0;
}
void TBlobVirtualField::SetAsString(const QString& value)
{
    SetAsBlob(platform::ToWin1250(value));
}
void TBlobVirtualField::SetAsMemo(const QString& value)
{
    SetAsString(value);
}

Variant TBlobVirtualField::AsVariant() const
{
    return readable() ? Variant::FromBytes(m_values[current()]) : Variant::Null();
}

void TBlobVirtualField::SetAsVariant(const Variant& value)
{
    if (value.IsNull())
        SetNull(true);
    else
        SetAsBlob(value.ToBytes());
}

bool TBlobVirtualField::GetData(void* buffer) const
{
    const QByteArray bytes = AsBlob();
    // Neither a length nor a terminator is written. The caller must ask for CurrentBlobSize()
    // first and provide at least that many bytes.
    std::memcpy(buffer, bytes.constData(), bytes.size());
    return true;
}

bool TBlobVirtualField::SetData(const void* buffer)
{
    if (!writable()) return true;
    QByteArray& bytes = m_values[current()];
    // The buffer carries no length, so exactly as many bytes are copied as the record already
    // holds. The record must be given its size beforehand, for example through CurrentStream, and
    // the buffer must be at least that long; an empty record stays empty. data() detaches the
    // array first if its bytes are shared, so copies handed out earlier do not change.
    std::memcpy(bytes.data(), buffer, bytes.size());
    m_nulls[current()] = 0;
    return true;
}

int TBlobVirtualField::AppendValue()
{
    m_values.emplace_back();
    return TCustomVirtualField::AppendValue();
}
void TBlobVirtualField::AppendValues(int count)
{
    if (count <= 0) return;
    m_values.resize(m_values.size() + count);
    TCustomVirtualField::AppendValues(count);
}
void TBlobVirtualField::InsertValue(int index)
{
    TCustomVirtualField::InsertValue(index);
    insertSlot(m_values, index, QByteArray());
}
void TBlobVirtualField::DeleteValue()
{
    eraseSlot(m_values, current());
    TCustomVirtualField::DeleteValue();
}
void TBlobVirtualField::RemoveValue()
{
    DeleteValue();
}
void TBlobVirtualField::ClearValues()
{
    m_values.clear();
    m_values.shrink_to_fit();
    TCustomVirtualField::ClearValues();
}
void TBlobVirtualField::Clear()
{
    if (!writable()) return;
    m_values[current()].clear();
    SetNull(true);
}

void TBlobVirtualField::LoadFromFile(const QString& fileName)
{
    QFile file(fileName);
    // A missing file is no error: the record keeps its content and its null flag. A file that
    // exists but cannot be opened raises an exception.
    if (!file.exists()) return;
    if (!file.open(QIODevice::ReadOnly))
        throw platform::Exception(
            QStringLiteral("A fájl nem nyitható meg: \"%1\". %2").arg(fileName, file.errorString()));
    LoadFromStream(&file);
}

void TBlobVirtualField::LoadFromStream(QIODevice* stream)
{
    // With no visible record, or no slots at all, the stream is left unread and nothing changes.
    if (noVisibleRecord()) return;
    checkIndex();
    if (m_values.empty()) return;
    QByteArray& bytes = m_values[current()];
    bytes.clear();
    // A null stream is allowed and leaves an empty value that is not null, as the flag is cleared
    // below in either case.
    if (stream) {
        // A stream with random access is read from its start, wherever it stood. A sequential one,
        // such as a pipe, cannot go back, so only what is still available is taken.
        if (!stream->isSequential()) stream->seek(0);
        bytes = stream->readAll();
    }
    m_nulls[current()] = 0;
}

void TBlobVirtualField::LoadFromBlobField(const TDataSetField* blobField)
{
    if (!blobField || !writable()) return;
    m_values[current()] = blobField->AsBytes();
    m_nulls[current()] = 0;
}

void TBlobVirtualField::SaveToFile(const QString& fileName)
{
    // SaveFileSafely supplies the device and the lambda fills it. A write error in SaveToStream
    // leaves the lambda as an exception.
    platform::SaveFileSafely(fileName, [this](QIODevice& file) { SaveToStream(&file); });
}

void TBlobVirtualField::SaveToStream(QIODevice* stream)
{
    if (!stream) return;
    // Memory buffers and files are emptied and rewound first; otherwise writing 10 bytes over 100
    // would leave 90 old ones behind. Any other device is written from its present position.
    if (auto* buffer = qobject_cast<QBuffer*>(stream)) {
        buffer->buffer().clear();
        buffer->seek(0);
    } else if (auto* file = qobject_cast<QFileDevice*>(stream)) {
        file->resize(0);
        file->seek(0);
    }
    checkIndex();
    const QByteArray bytes = AsBlob();
    // A short write counts as a failure just like an error result of -1, so a partly written value
    // is never reported as saved.
    if (stream->write(bytes) != bytes.size()) throw platform::Exception(QStringLiteral("Stream write error"));
}

// Returns the record's own bytes, not a copy, so changes take effect at once but do not touch the
// null flag. The reference must not be kept across appending, inserting, deleting or clearing,
// which can move or destroy the element.
QByteArray& TBlobVirtualField::CurrentStream()
{
    const int cur = current();
    if (cur < 0 || cur >= static_cast<int>(m_values.size())) fail("Invalid record index!");
    return m_values[cur];
}

int TBlobVirtualField::CurrentBlobSize() const
{
    return readable() ? static_cast<int>(m_values[current()].size()) : 0;
}

TMemoVirtualField::TMemoVirtualField(TVirtualTable* owner, const QString& fieldName)
    : TBlobVirtualField(owner, fieldName, vftMemo)
{
}

// ---------------------------------------------------------------------------
// Int64

TInt64VirtualField::TInt64VirtualField(TVirtualTable* owner, const QString& fieldName)
    : TCustomVirtualField(owner, fieldName, vftInt64)
{
    SetSize(0);
    setColumn(m_values);
}

void TInt64VirtualField::SetSize(std::int64_t)
{
    TCustomVirtualField::SetSize(8);
}

std::int64_t TInt64VirtualField::int64Value() const
{
    return readable() ? m_values[current()] : 0;
}
int TInt64VirtualField::integerValue() const
{
    // Values beyond int raise a range error instead of being cut to the lower 32 bits.
    return toInt32(AsInt64());
}
QString TInt64VirtualField::AsString() const
{
    return QString::number(AsInt64());
}
bool TInt64VirtualField::booleanValue() const
{
    return AsInt64() != 0;
}
double TInt64VirtualField::floatValue() const
{
    return static_cast<double>(AsInt64());
}
Currency TInt64VirtualField::currencyValue() const
{
    return Currency::fromInt(AsInt64());
}
TDateTime TInt64VirtualField::dateTimeValue() const
{
    return AsFloat();
}

void TInt64VirtualField::SetAsInt64(std::int64_t value)
{
    if (!writable()) return;
    m_values[current()] = value;
    m_nulls[current()] = 0;
}
void TInt64VirtualField::SetAsInteger(int value)
{
    SetAsInt64(value);
}
void TInt64VirtualField::SetAsString(const QString& value)
{
    qint64 v = 0;
    if (!platform::TryStrToInt64(value, v)) fail("Convert error!");
    SetAsInt64(v);
}
void TInt64VirtualField::SetAsBoolean(bool value)
{
    SetAsInt64(value ? 1 : 0);
}
void TInt64VirtualField::SetAsFloat(double value)
{
    SetAsInt64(roundToInt64(value));
}
void TInt64VirtualField::SetAsCurrency(Currency value)
{
    SetAsInt64(value.roundToInt());
}
void TInt64VirtualField::SetAsDateTime(TDateTime value)
{
    // The limit lies a little below 2^63, about 9.223e18, so the cast that follows is defined for
    // each value let through. NaN and infinity are refused as well.
    if (!std::isfinite(value) || std::fabs(value) >= 9.2e18) rangeError();
    SetAsInt64(static_cast<std::int64_t>(std::trunc(value)));
}

std::int64_t TInt64VirtualField::SumAsInt64() const
{
    std::int64_t sum = 0;
    // Unlike the 32-bit column, two values can already exceed int64 here, so every step of the
    // addition is checked.
    forEachVisible([&](int i) { sum = checkedAdd(sum, m_nulls[i] ? 0 : m_values[i]); });
    return sum;
}
Currency TInt64VirtualField::SumAsCurrency() const
{
    return Currency::fromInt(SumAsInt64());
}
// Adds in double instead of converting SumAsInt64, so a total beyond int64 gives an approximate
// result and not an overflow error. Above 2^53 the last digits may be lost.
double TInt64VirtualField::SumAsFloat() const
{
    double sum = 0;
    forEachVisible([&](int i) { sum += m_nulls[i] ? 0.0 : static_cast<double>(m_values[i]); });
    return sum;
}
std::int64_t TInt64VirtualField::MaxAsInt64() const
{
    bool any = false;
    // The starting value can also be a real entry, so any, not best, decides whether a record was
    // seen. Null records count as 0, as in the 32-bit column.
    std::int64_t best = std::numeric_limits<std::int64_t>::min();
    forEachVisible([&](int i) {
        any = true;
        best = std::max<std::int64_t>(best, m_nulls[i] ? 0 : m_values[i]);
    });
    return any ? best : 0;
}
std::int64_t TInt64VirtualField::MinAsInt64() const
{
    bool any = false;
    std::int64_t best = std::numeric_limits<std::int64_t>::max();
    forEachVisible([&](int i) {
        any = true;
        best = std::min<std::int64_t>(best, m_nulls[i] ? 0 : m_values[i]);
    });
    return any ? best : 0;
}
Currency TInt64VirtualField::MaxAsCurrency() const
{
    return Currency::fromInt(MaxAsInt64());
}
double TInt64VirtualField::MaxAsFloat() const
{
    return static_cast<double>(MaxAsInt64());
}
Currency TInt64VirtualField::MinAsCurrency() const
{
    return Currency::fromInt(MinAsInt64());
}
double TInt64VirtualField::MinAsFloat() const
{
    return static_cast<double>(MinAsInt64());
}

Variant TInt64VirtualField::AsVariant() const
{
    // Needs the 64-bit factory so that large values keep all their digits in the variant.
    return readable() ? Variant::FromInt64(m_values[current()]) : Variant::Null();
}

void TInt64VirtualField::SetAsVariant(const Variant& value)
{
    if (value.IsNull())
        SetNull(true);
    else
        SetAsInt64(value.ToInt64());
}

bool TInt64VirtualField::GetData(void* buffer) const
{
    const std::int64_t v = AsInt64();
    std::memcpy(buffer, &v, 8);
    return true;
}

bool TInt64VirtualField::SetData(const void* buffer)
{
    std::int64_t v;
    std::memcpy(&v, buffer, 8);
    SetAsInt64(v);
    return true;
}

QString TInt64VirtualField::DisplayText() const
{
    // Labels are looked up with the full 64-bit value, so a large number cannot wrap round to a
    // valid label; it shows as empty text.
    if (m_valueLabels.Count() > 0)
        return labelText(const_cast<platform::TStringList&>(m_valueLabels), AsInt64());
    return TCustomVirtualField::DisplayText();
}


int TInt64VirtualField::AppendValue()
{
    if (Options() & vfoAutoNumber) {
        // The sum is worked out before push_back runs, so at the largest int64 the overflow error
        // leaves both vectors unchanged.
        m_values.push_back(checkedAdd(MaxAsInt64(), 1));
        m_nulls.push_back(0);
        return SlotCount() - 1;
    }
    m_values.push_back(0);
    return TCustomVirtualField::AppendValue();
}

void TInt64VirtualField::AppendValues(int count)
{
    if (count <= 0) return;
    if (Options() & vfoAutoNumber) {
        const std::int64_t first = checkedAdd(MaxAsInt64(), 1);
        // The result is not needed; the call proves that the last number of the block fits. From
        // first 8 and count 3 the numbers are 8, 9 and 10, so count - 1 is added. After this check
        // first + i cannot overflow in the loop.
        checkedAdd(first, count - 1);
        for (int i = 0; i < count; ++i)
            m_values.push_back(first + i);
        // Automatic numbers are real values, so their flags are added as not null here; the base
        // class's AppendValues is not called in this branch.
        m_nulls.resize(m_nulls.size() + count, 0);
        return;
    }
    m_values.resize(m_values.size() + count, 0);
    TCustomVirtualField::AppendValues(count);
}

void TInt64VirtualField::InsertValue(int index)
{
    TCustomVirtualField::InsertValue(index);
    insertSlot<std::int64_t>(m_values, index, 0);
}
void TInt64VirtualField::DeleteValue()
{
    eraseSlot(m_values, current());
    TCustomVirtualField::DeleteValue();
}
void TInt64VirtualField::RemoveValue()
{
    DeleteValue();
}
void TInt64VirtualField::ClearValues()
{
    m_values.clear();
    m_values.shrink_to_fit();
    TCustomVirtualField::ClearValues();
}
void TInt64VirtualField::Clear()
{
    // Same order as in the other columns: the stored zero resets the null flag, so SetNull comes
    // second.
    SetAsInt64(0);
    SetNull(true);
}

} // namespace library
