/*
 * Holds named, typed values in lists, arranges such lists in a tree of named blocks, and stores
 * both in a binary stream. Typed setters on a list find or create the item by name and pass the
 * value on to it. Saving a tree writes a list header, then each block depth first: header, value
 * records, nested blocks. Loading has no explicit tree structure to follow; it rebuilds the
 * nesting from the depth in each block header and tells values from blocks by their magic numbers.
 * The streams must support seeking, since headers are completed after their content.
 */
#include "library/UsefulTypesUnitVariants.h"

#include "platform/BinaryIO.h"
#include "platform/Codecs.h"
#include "platform/Currency.h"
#include "platform/Exceptions.h"
#include "platform/FormatSettings.h"

#include <QBuffer>
#include <QIODevice>

#include <cmath>
#include <cstring>

using platform::Variant;

namespace library
{

namespace
{

const char* const kIndexError = "Az adat indexelése nem megfelelő!";
// Nesting deeper than this is not something the programs build; a stream that
// claims it is damaged and would otherwise exhaust the stack.
constexpr int kMaxBlockNesting = 1000;

[[noreturn]] void readError()
{
    throw platform::EReadError(QStringLiteral("Stream read error"));
}

[[noreturn]] void writeError()
{
    throw platform::EWriteError(QStringLiteral("Stream write error"));
}

// A short string: one length byte, then maxLength character bytes.
void putShortString(char* p, const QString& text, int maxLength)
{
    // The text is cut by characters first and the encoded bytes are cut again below, so the copy
    // cannot exceed the field whatever the encoding yields. The caller provides maxLength + 1
    // bytes.
    QByteArray bytes = platform::ToWin1250(text.left(maxLength));
    bytes.truncate(maxLength);
    p[0] = static_cast<char>(bytes.size());
    std::memcpy(p + 1, bytes.constData(), bytes.size());
}

QString getShortString(const char* p, int maxLength)
{
    // The length byte is read as unsigned, so 200 does not turn into -56, and is capped so that a
    // damaged length cannot read past the field.
    const int length = std::min<int>(static_cast<unsigned char>(p[0]), maxLength);
    return platform::FromWin1250(QByteArray(p + 1, length));
}

// Text as the programs write numbers ("." decimal point), then as the user's
// settings do (",").
bool tryTextToFloat(const QString& text, double& value)
{
    return platform::TryStrToFloat(text, value, platform::InvariantFormatSettings()) ||
           platform::TryStrToFloat(text, value, platform::HungarianFormatSettings());
}

// Tries the same two notations as tryTextToFloat and returns the raw scaled integer; scaled is
// left unchanged on failure.
bool tryTextToCurrency(const QString& text, std::int64_t& scaled)
{
    platform::Currency c;
    if (platform::TryStrToCurr(text, c, platform::InvariantFormatSettings()) ||
        platform::TryStrToCurr(text, c, platform::HungarianFormatSettings())) {
        scaled = c.raw();
        return true;
    }
    return false;
}

void seekTo(QIODevice& stream, qint64 position)
{
    // The range is tested separately because some devices accept a seek beyond their end. The end
    // itself is a valid position, as an empty list or block may finish there.
    if (position < 0 || position > stream.size() || !stream.seek(position)) readError();
}

} // namespace

// ---------------------------------------------------------------------------
// TTalvexVariant

TTalvexVariant::TTalvexVariant(const QString& name)
    : m_value(Variant::Null()), m_name(name.left(MaxValueNameLength))
{
}

TTalvexVariant::~TTalvexVariant() = default;

// The typed setters and Clear all store through this method.
void TTalvexVariant::SetValue(const Variant& value)
{
    m_value = value;
}

int TTalvexVariant::BlobSize() const
{
    // Only byte arrays have a size here; text and numbers report 0.
    return m_value.IsByteArray() ? static_cast<int>(m_value.ToBytes().size()) : 0;
}

QString TTalvexVariant::GetAsString() const
{
    // As in the other getters, Null reads as the empty or zero value of the requested type instead
    // of reaching the conversion.
    return m_value.IsNull() ? QString() : m_value.ToString();
}

int TTalvexVariant::GetAsInteger() const
{
    return m_value.IsNull() ? 0 : m_value.ToInteger();
}

std::int64_t TTalvexVariant::GetAsInt64() const
{
    return m_value.IsNull() ? 0 : m_value.ToInt64();
}

bool TTalvexVariant::GetAsBoolean() const
{
    return m_value.IsNull() ? false : m_value.ToBoolean();
}

// Returns the scaled integer form. Null and blank text give 0, but text that neither notation
// accepts throws, unlike in GetAsFloat, where it ends as 0.
std::int64_t TTalvexVariant::GetAsCurrency() const
{
    if (m_value.IsNull()) return 0;
    std::int64_t scaled = 0;
    if (m_value.IsString()) {
        const QString text = m_value.StringRef().trimmed();
        if (text.isEmpty()) return 0;
        if (tryTextToCurrency(text, scaled)) return scaled;
        throw platform::EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
    }
    try {
        return m_value.ToCurrencyScaled();
    } catch (const platform::EConvertError&) {
        // Another type that does not convert directly gets a second try through its text form. A
        // byte array is not turned into text for this.
        const QString text = m_value.IsByteArray() ? QString() : m_value.ToString().trimmed();
        if (tryTextToCurrency(text, scaled)) return scaled;
        // Rethrows the original conversion error once the text attempt has failed as well.
        throw;
    }
}

double TTalvexVariant::GetAsFloat() const
{
    if (m_value.IsNull()) return 0;
    try {
        // A failed conversion is not an error here: the text is tried in both notations below and
        // anything still unreadable becomes 0.
        return m_value.ToDouble();
    } catch (const platform::EConvertError&) {
    }
    double d = 0;
    if (m_value.IsString() && tryTextToFloat(m_value.StringRef(), d)) return d;
    return 0;
}

double TTalvexVariant::GetAsDateTime() const
{
    if (m_value.IsNull()) return 0;
    if (m_value.IsString()) {
        const QString& text = m_value.StringRef();
        if (text.isEmpty()) return 0;
        const platform::TFormatSettings& invariant = platform::InvariantFormatSettings();
        double d = 0;
        // The full date-time form is tried before date alone and time alone, and the Hungarian
        // form comes last. Text that none of them accepts falls through to GetAsFloat, so it is
        // read as a plain number or gives 0.
        if (platform::TryStrToDateTime(text, d, invariant) || platform::TryStrToDate(text, d, invariant) ||
            platform::TryStrToTime(text, d, invariant) ||
            platform::TryStrToDateTime(text, d, platform::HungarianFormatSettings()))
            return d;
    }
    return GetAsFloat();
}

QByteArray TTalvexVariant::GetAsBlob() const
{
    return m_value.IsClear() ? QByteArray() : m_value.ToBytes();
}

void TTalvexVariant::SetAsString(const QString& value)
{
    SetValue(Variant(value));
}

void TTalvexVariant::SetAsInteger(int value)
{
    SetValue(Variant(value));
}

void TTalvexVariant::SetAsInt64(std::int64_t value)
{
    SetValue(Variant::FromInt64(value));
}

void TTalvexVariant::SetAsBoolean(bool value)
{
    SetValue(Variant(value));
}

void TTalvexVariant::SetAsCurrency(std::int64_t scaled)
{
    SetValue(Variant::FromCurrencyScaled(scaled));
}

void TTalvexVariant::SetAsDateTime(double value)
{
    SetValue(Variant::FromDate(value));
}

void TTalvexVariant::SetAsFloat(double value)
{
    SetValue(Variant(value));
}

void TTalvexVariant::SetAsBlob(const QByteArray& bytes)
{
    SetValue(Variant::FromBytes(bytes));
}

std::uint16_t TTalvexVariant::GetVarType() const
{
    return m_value.VarType();
}

void TTalvexVariant::Clear()
{
    SetValue(Variant::Null());
}

// ---------------------------------------------------------------------------
// TTalvexVariants

TTalvexVariants::TTalvexVariants(bool allowDuplicates)
    : m_nullValue(std::make_unique<TTalvexNullVariant>(QStringLiteral("BELSONULLVARIANT"))),
      m_allowDuplicates(allowDuplicates)
{
}

TTalvexVariants::~TTalvexVariants() = default;

void TTalvexVariants::CheckIndex(int index) const
{
    if (index < 0 || index >= GetCount()) throw platform::EAbort(QString::fromUtf8(kIndexError));
}

TTalvexVariant* TTalvexVariants::GetByName(const QString& name) const
{
    const int i = IndexOf(name);
    // A miss returns one placeholder object owned by this list, so the result can be used without
    // a null test. Callers that must know whether the name exists use IndexOf.
    return i >= 0 ? m_items[i].get() : m_nullValue.get();
}

TTalvexVariant* TTalvexVariants::GetItem(int index) const
{
    CheckIndex(index);
    return m_items[index].get();
}

Variant TTalvexVariants::GetValue(int index) const
{
    CheckIndex(index);
    return m_items[index]->Value();
}

QString TTalvexVariants::GetName(int index) const
{
    CheckIndex(index);
    return m_items[index]->Name();
}

int TTalvexVariants::IndexOf(const QString& name, bool prefixMatch) const
{
    for (int i = 0; i < GetCount(); ++i) {
        const QString& n = m_items[i]->Name();
        // Case is ignored and the first match in list order wins. With prefixMatch, "ab" finds
        // "ABC", and an empty name matches the first item.
        if (prefixMatch ? n.startsWith(name, Qt::CaseInsensitive) : n.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

void TTalvexVariants::Delete(int index)
{
    CheckIndex(index);
    // Destroys the item, so pointers to it handed out earlier become invalid. Pointers to the
    // others stay good, as only the owning pointers shift.
    m_items.erase(m_items.begin() + index);
}

void TTalvexVariants::Clear()
{
    while (!m_items.empty())
        m_items.pop_back();
}

// Picks the item the SetAs methods write to. Without duplicates an existing item of that name is
// reused and its value replaced; with duplicates each call appends a new item, even for a name
// already present.
TTalvexVariant* TTalvexVariants::target(const QString& name)
{
    if (!m_allowDuplicates) {
        const int i = IndexOf(name);
        if (i >= 0) return m_items[i].get();
    }
    m_items.push_back(std::make_unique<TTalvexVariant>(name));
    return m_items.back().get();
}

// The returned item stays owned by the list, here and in the setters below, and is valid until it
// is deleted or the list is cleared.
TTalvexVariant* TTalvexVariants::SetAsString(const QString& name, const QString& value)
{
    TTalvexVariant* v = target(name);
    v->SetAsString(value);
    return v;
}

TTalvexVariant* TTalvexVariants::SetAsInteger(const QString& name, int value)
{
    TTalvexVariant* v = target(name);
    v->SetAsInteger(value);
    return v;
}

TTalvexVariant* TTalvexVariants::SetAsInt64(const QString& name, std::int64_t value)
{
    TTalvexVariant* v = target(name);
    v->SetAsInt64(value);
    return v;
}

TTalvexVariant* TTalvexVariants::SetAsBoolean(const QString& name, bool value)
{
    TTalvexVariant* v = target(name);
    v->SetAsBoolean(value);
    return v;
}

TTalvexVariant* TTalvexVariants::SetAsCurrency(const QString& name, std::int64_t scaled)
{
    TTalvexVariant* v = target(name);
    v->SetAsCurrency(scaled);
    return v;
}

TTalvexVariant* TTalvexVariants::SetAsDateTime(const QString& name, double value)
{
    TTalvexVariant* v = target(name);
    v->SetAsDateTime(value);
    return v;
}

TTalvexVariant* TTalvexVariants::SetAsFloat(const QString& name, double value)
{
    TTalvexVariant* v = target(name);
    v->SetAsFloat(value);
    return v;
}

TTalvexVariant* TTalvexVariants::SetAsVariant(const QString& name, const Variant& value)
{
    TTalvexVariant* v = target(name);
    v->SetValue(value);
    return v;
}

TTalvexVariant* TTalvexVariants::SetAsBlob(const QString& name, const QByteArray& bytes)
{
    TTalvexVariant* v = target(name);
    v->SetAsBlob(bytes);
    return v;
}

// Reuses an existing name even when duplicates are allowed. A found item keeps its value and type;
// varType only chooses the zero or empty value of a new one.
TTalvexVariant* TTalvexVariants::FindOrAdd(const QString& name, std::uint16_t varType)
{
    const int i = IndexOf(name);
    if (i >= 0) return m_items[i].get();
    m_items.push_back(std::make_unique<TTalvexVariant>(name));
    TTalvexVariant* v = m_items.back().get();
    switch (varType) {
    case platform::varInteger:
        v->SetAsInteger(0);
        break;
    case platform::varDouble:
        v->SetAsFloat(0);
        break;
    case platform::varCurrency:
        v->SetAsCurrency(0);
        break;
    case platform::varDate:
        v->SetAsDateTime(0);
        break;
    case platform::varBoolean:
        v->SetAsBoolean(false);
        break;
    case platform::varString:
        v->SetAsString(QString());
        break;
    // For other types the new item stays Null, as constructed.
    default:
        break;
    }
    return v;
}

void TTalvexVariants::AssignTo(TTalvexVariants& dest) const
{
    // Without this test, Clear below would empty the source.
    if (&dest == this) return;
    const bool keep = dest.m_allowDuplicates;
    // Duplicates are allowed during the copy so that each source item is appended. With them off,
    // two items named "A" would end up as one holding the second value. The target's own setting
    // is put back at the end.
    dest.m_allowDuplicates = true;
    dest.Clear();
    for (const auto& item : m_items) {
        const Variant& value = item->Value();
        switch (value.VarType()) {
        case platform::varInteger:
            dest.SetAsInteger(item->Name(), item->GetAsInteger());
            break;
        case platform::varDouble:
            dest.SetAsFloat(item->Name(), item->GetAsFloat());
            break;
        case platform::varCurrency:
            dest.SetAsCurrency(item->Name(), item->GetAsCurrency());
            break;
        case platform::varDate:
            dest.SetAsDateTime(item->Name(), value.ToDate());
            break;
        case platform::varBoolean:
            dest.SetAsBoolean(item->Name(), item->GetAsBoolean());
            break;
        case platform::varString:
            dest.SetAsString(item->Name(), item->GetAsString());
            break;
        default:
            dest.SetAsVariant(item->Name(), value);
            break;
        }
    }
    dest.m_allowDuplicates = keep;
}

// Writes one record per item: a fixed-size header with magic, payload length, type, index and
// name, then the payload. The text "AB" takes ValueRecordHeaderSize + 2 bytes.
QByteArray TTalvexVariants::SaveToBytes() const
{
    QByteArray out;
    out.reserve(256);
    for (int index = 0; index < GetCount(); ++index) {
        const TTalvexVariant& item = *m_items[index];
        const std::uint16_t type = item.GetVarType();
        char payload[8] = {};
        QByteArray bytes;
        // Points into payload for fixed-size values and is redirected into bytes for text and
        // blobs; both must live until the append below.
        const char* data = payload;
        int length = 0;
        switch (type) {
        case platform::varSmallint:
        case platform::varInteger:
        case platform::varShortInt:
        case platform::varByte:
        case platform::varWord:
        case platform::varLongWord:
            // The narrower integer types share a four-byte payload. Their own type code is stored,
            // but LoadFromStream restores them all as Integer, just as Single comes back as
            // Double.
            platform::putLE(payload, static_cast<std::uint32_t>(item.GetAsInteger()), 4);
            length = 4;
            break;
        case platform::varSingle:
        case platform::varDouble:
            platform::putLEDouble(payload, item.GetAsFloat());
            length = 8;
            break;
        case platform::varCurrency:
            platform::putLE(payload, static_cast<std::uint64_t>(item.Value().ToCurrencyScaled()), 8);
            length = 8;
            break;
        case platform::varDate:
            platform::putLEDouble(payload, item.Value().ToDate());
            length = 8;
            break;
        case platform::varBoolean:
            payload[0] = item.GetAsBoolean() ? 1 : 0;
            length = 1;
            break;
        case platform::varInt64:
            platform::putLE(payload, static_cast<std::uint64_t>(item.GetAsInt64()), 8);
            length = 8;
            break;
        case platform::varString:
            bytes = platform::ToWin1250(item.Value().StringRef());
            data = bytes.constData();
            length = static_cast<int>(bytes.size());
            break;
        case platform::varByteArray:
            // Blobs carry their bytes so that a copied tree keeps them.
            bytes = item.Value().ToBytes();
            data = bytes.constData();
            length = static_cast<int>(bytes.size());
            break;
        default:
            // Null and types without a case get a header with length 0. LoadFromStream passes over
            // such a record without adding an item.
            break;
        }
        char header[ValueRecordHeaderSize] = {};
        platform::putLE(header, ValueRecordMagic, 4);
        platform::putLE(header + 4, static_cast<std::uint32_t>(length), 4);
        platform::putLE(header + 8, type, 4);
        // Loading does not use this index; the order of the records decides the order of the
        // items.
        platform::putLE(header + 12, static_cast<std::uint32_t>(index), 4);
        putShortString(header + 16, item.Name(), MaxValueNameLength);
        out.append(header, ValueRecordHeaderSize);
        out.append(data, length);
    }
    return out;
}

void TTalvexVariants::SaveToStream(QIODevice& stream) const
{
    const QByteArray bytes = SaveToBytes();
    platform::writeExact(&stream, bytes);
}

// Replaces the content with the run of value records at the current position. It stops without
// error at the end of the stream or at the first header that is not a value record.
void TTalvexVariants::LoadFromStream(QIODevice& stream)
{
    Clear();
    for (;;) {
        const qint64 start = stream.pos();
        if (stream.size() - start < ValueRecordHeaderSize) return;
        char header[ValueRecordHeaderSize];
        platform::readExact(&stream, header, ValueRecordHeaderSize);
        if (platform::getLEUInt32(header) != ValueRecordMagic) {
            // The bytes just read may be the header of a nested block, so they are given back for
            // readBlock to find.
            stream.seek(start);
            return;
        }
        const std::uint32_t length = platform::getLEUInt32(header + 4);
        const std::uint32_t type = platform::getLEUInt32(header + 8);
        const QString name = getShortString(header + 16, MaxValueNameLength);
        // A length beyond what the stream holds is damage: refused before anything is allocated.
        if (length > static_cast<std::uint64_t>(stream.size() - stream.pos())) readError();
        const QByteArray payload = platform::readExact(&stream, length);
        // Checks that the payload is long enough for the type before it is decoded. A longer one
        // is accepted and its extra bytes are ignored, since the whole payload has already been
        // consumed.
        const auto need = [&](std::uint32_t n) {
            if (length < n) readError();
        };
        switch (type) {
        case platform::varSmallint:
        case platform::varInteger:
        case platform::varShortInt:
        case platform::varByte:
        case platform::varWord:
        case platform::varLongWord:
            need(4);
            // Stored through the ordinary setter, so in a list without duplicates a repeated name
            // overwrites the earlier record.
            SetAsInteger(name, static_cast<int>(platform::getLEUInt32(payload.constData())));
            break;
        case platform::varSingle:
        case platform::varDouble:
            need(8);
            SetAsFloat(name, platform::getLEDouble(payload.constData()));
            break;
        case platform::varCurrency:
            need(8);
            SetAsCurrency(name, platform::getLEInt64(payload.constData()));
            break;
        case platform::varDate:
            need(8);
            SetAsDateTime(name, platform::getLEDouble(payload.constData()));
            break;
        case platform::varBoolean:
            need(1);
            SetAsBoolean(name, payload[0] != 0);
            break;
        case platform::varInt64:
            need(8);
            SetAsVariant(name, Variant::FromInt64(platform::getLEInt64(payload.constData())));
            break;
        case platform::varString:
            SetAsString(name, platform::FromWin1250(payload));
            break;
        case platform::varByteArray:
            SetAsBlob(name, payload);
            break;
        default:
            // A record of unknown type is skipped; its length has already carried the stream to
            // the next one.
            break;
        }
    }
}

// ---------------------------------------------------------------------------
// Blocks

TTalvexVariantsBlock::TTalvexVariantsBlock(const QString& name, bool allowDuplicates)
    : m_name(name.left(MaxBlockNameLength)), m_values(std::make_unique<TTalvexVariants>(allowDuplicates)),
      m_blocks(std::make_unique<TTalvexBlockedVariants>(allowDuplicates))
{
}

TTalvexVariantsBlock::~TTalvexVariantsBlock()
{
    m_blocks.reset();
    m_values.reset();
}

// Copies values and nested blocks in memory, level by level. The target keeps its own name, and
// blocks added to it take the duplicates setting of the target's list, not of the source.
void TTalvexVariantsBlock::AssignTo(TTalvexVariantsBlock& dest) const
{
    if (&dest == this) return;
    m_values->AssignTo(*dest.m_values);
    dest.m_blocks->Clear();
    for (int i = 0; i < m_blocks->Count(); ++i) {
        const TTalvexVariantsBlock* child = m_blocks->GetItem(i);
        child->AssignTo(*dest.m_blocks->Add(child->Name()));
    }
}

TTalvexBlockedVariants::TTalvexBlockedVariants(bool allowDuplicates) : m_allowDuplicates(allowDuplicates) {}

TTalvexBlockedVariants::~TTalvexBlockedVariants()
{
    Clear();
}

void TTalvexBlockedVariants::CheckIndex(int index) const
{
    if (index < 0 || index >= GetCount()) throw platform::EAbort(QString::fromUtf8(kIndexError));
}

TTalvexVariantsBlock* TTalvexBlockedVariants::GetByName(const QString& name) const
{
    const int i = IndexOf(name);
    // A missing block gives null, unlike a missing value in TTalvexVariants, so callers must test
    // the result.
    return i >= 0 ? m_items[i].get() : nullptr;
}

TTalvexVariantsBlock* TTalvexBlockedVariants::GetItem(int index) const
{
    CheckIndex(index);
    return m_items[index].get();
}

int TTalvexBlockedVariants::IndexOf(const QString& name) const
{
    for (int i = 0; i < GetCount(); ++i)
        if (m_items[i]->Name().compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

// Appends without looking for an existing block of that name; the duplicates setting is only
// handed down to the new block. GetByName finds the first of several equal names.
TTalvexVariantsBlock* TTalvexBlockedVariants::Add(const QString& name)
{
    m_items.push_back(std::make_unique<TTalvexVariantsBlock>(name, m_allowDuplicates));
    return m_items.back().get();
}

void TTalvexBlockedVariants::Delete(int index)
{
    CheckIndex(index);
    m_items.erase(m_items.begin() + index);
}

void TTalvexBlockedVariants::Clear()
{
    while (!m_items.empty())
        m_items.pop_back();
}

namespace
{

// The header shared by the list and its blocks. start and end are absolute stream positions around
// the content, and contentSize is their difference, filled in for blocks only. Loading relies on
// magic, start, depth, name and valueCount.
struct HeaderFields
{
    std::uint32_t magic = 0;
    std::uint32_t contentSize = 0;
    std::uint32_t depth = 0;
    QString name;
    std::uint32_t valueCount = 0;
    std::uint32_t start = 0;
    std::uint32_t end = 0;
};

// Called twice per header: first to reserve the space, then again at the same position once the
// content's extent is known. Bytes not set here are written as zero.
void writeHeader(QIODevice& stream, const HeaderFields& h)
{
    char header[BlockHeaderSize] = {};
    platform::putLE(header, h.magic, 4);
    platform::putLE(header + 4, 1, 4);
    platform::putLE(header + 8, BlockHeaderSize, 4);
    platform::putLE(header + 256, h.contentSize, 4);
    platform::putLE(header + 260, h.depth, 4);
    // Only blocks have a name; in a list header the field stays zero.
    if (h.magic == BlockHeaderMagic) putShortString(header + 268, h.name, MaxBlockNameLength);
    platform::putLE(header + 524, h.valueCount, 4);
    platform::putLE(header + 528, h.start, 4);
    platform::putLE(header + 532, h.end, 4);
    platform::writeExact(&stream, header, BlockHeaderSize);
}

// Reads a header without consuming it; false when fewer bytes remain.
bool peekHeader(QIODevice& stream, HeaderFields& h)
{
    if (stream.size() - stream.pos() < BlockHeaderSize) return false;
    char header[BlockHeaderSize];
    // Peeking leaves the position alone, so a caller can inspect the next header and still let
    // another method read it. A short peek counts as no header.
    if (stream.peek(header, BlockHeaderSize) != BlockHeaderSize) return false;
    h.magic = platform::getLEUInt32(header);
    h.contentSize = platform::getLEUInt32(header + 256);
    h.depth = platform::getLEUInt32(header + 260);
    h.name = getShortString(header + 268, MaxBlockNameLength);
    h.valueCount = platform::getLEUInt32(header + 524);
    h.start = platform::getLEUInt32(header + 528);
    h.end = platform::getLEUInt32(header + 532);
    return true;
}

std::uint32_t position32(QIODevice& stream)
{
    const qint64 p = stream.pos();
    // Header positions have 32 bits, so a stream that grows beyond them is refused instead of
    // storing a wrapped position.
    if (p > 0xFFFFFFFFLL) writeError();
    return static_cast<std::uint32_t>(p);
}

// Writes the block and its whole subtree, with each nested level one deeper. With the header at 0,
// 100 bytes of values and no nested blocks, start is BlockHeaderSize, end is BlockHeaderSize + 100
// and contentSize is 100.
void writeBlock(QIODevice& stream, const TTalvexVariantsBlock& block, std::uint32_t depth)
{
    const qint64 headerPosition = stream.pos();
    HeaderFields h;
    h.magic = BlockHeaderMagic;
    h.depth = depth;
    h.name = block.Name();
    h.valueCount = static_cast<std::uint32_t>(block.Values().Count());
    writeHeader(stream, h);
    h.start = position32(stream);
    if (block.Values().Count() > 0) block.Values().SaveToStream(stream);
    for (int i = 0; i < block.Blocks().Count(); ++i)
        writeBlock(stream, *block.Blocks().GetItem(i), depth + 1);
    h.end = position32(stream);
    h.contentSize = h.end - h.start;
    if (!stream.seek(headerPosition)) writeError();
    writeHeader(stream, h);
    // Returns to the end of the content so that the next block follows it instead of overwriting
    // it.
    if (!stream.seek(h.end)) writeError();
}

// 0 when read, -2 when no block header stands at the position.
int readBlock(QIODevice& stream, TTalvexVariantsBlock& block, int nesting)
{
    // Counts the actual recursion, not the depth stored in the stream, which only has to rise from
    // parent to child and may jump.
    if (nesting > kMaxBlockNesting) readError();
    block.Values().Clear();
    block.Blocks().Clear();
    HeaderFields h;
    if (!peekHeader(stream, h) || h.magic != BlockHeaderMagic) return -2;
    const qint64 afterHeader = stream.pos() + BlockHeaderSize;
    // Content must begin after its own header. A smaller start would send the reader back over
    // bytes it has already seen, possibly to this same header again.
    if (h.start < afterHeader) readError();
    seekTo(stream, h.start);
    // The count only tells whether there are values at all; LoadFromStream itself finds where they
    // end.
    if (h.valueCount > 0) block.Values().LoadFromStream(stream);
    HeaderFields child;
    // Depth alone decides where the nested blocks end. For depths 0, 1, 2, 1 the block at 2 goes
    // under the first 1; the second 1 is not deeper than its predecessor, so that call returns and
    // the loop of block 0 takes it.
    while (peekHeader(stream, child) && child.magic == BlockHeaderMagic && child.depth > h.depth) {
        const int result = readBlock(stream, *block.Blocks().Add(child.name), nesting + 1);
        if (result < 0) return result;
    }
    return 0;
}

} // namespace

// Reserves the list header, writes the top blocks at depth 0 and then completes the header. The
// stream is left at the end of the list, so more data can follow.
void TTalvexBlockedVariants::SaveToStream(QIODevice& stream) const
{
    const qint64 headerPosition = stream.pos();
    HeaderFields h;
    h.magic = ListHeaderMagic;
    writeHeader(stream, h);
    h.start = position32(stream);
    for (const auto& block : m_items)
        writeBlock(stream, *block, 0);
    h.end = position32(stream);
    if (!stream.seek(headerPosition)) writeError();
    writeHeader(stream, h);
    if (!stream.seek(h.end)) writeError();
}

// Returns the number of top blocks, or -1 when no list header stands at the position; damaged data
// throws. The old content is gone in each case, as Clear runs first.
int TTalvexBlockedVariants::LoadFromStream(QIODevice& stream)
{
    Clear();
    HeaderFields h;
    if (!peekHeader(stream, h) || h.magic != ListHeaderMagic) return -1;
    if (h.start < stream.pos() + BlockHeaderSize) readError();
    seekTo(stream, h.start);
    HeaderFields next;
    while (stream.pos() < stream.size()) {
        // Anything but a depth 0 block ends the list without error and stays unread, so data of
        // another kind may follow it.
        if (!peekHeader(stream, next) || next.magic != BlockHeaderMagic || next.depth != 0) break;
        const int result = readBlock(stream, *Add(next.name), 0);
        if (result < 0) return result;
    }
    return GetCount();
}

// Copies by saving to memory and loading again, so the stream format's rules apply to the copy:
// narrow integers become Integer, text passes through Windows-1250, and Null values are not
// carried over.
void TTalvexBlockedVariants::AssignTo(TTalvexBlockedVariants& dest) const
{
    if (&dest == this) return;
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    SaveToStream(buffer);
    // Saving leaves the position at the end, where loading would find no header and return -1.
    buffer.seek(0);
    dest.LoadFromStream(buffer);
}

} // namespace library
