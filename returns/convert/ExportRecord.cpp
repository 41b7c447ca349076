#include "returns/convert/ExportRecord.h"

#include "library/GeneralCommonTexts.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace returns
{

namespace
{

bool isBlankOrControl(QChar c)
{
    return c.unicode() <= 0x20;
}

// What each byte of an export text becomes through the 852 letter tables
// (byte for byte, one character each), with control characters as blanks;
// taken once from ConvertDosExportText, so that the tables stay the only
// place of the letters.
struct TLetters
{
    char16_t letter[256];
    QString chars[256]; // Char's answer for each byte
};

const TLetters& letters()
{
    static const TLetters table = [] {
        TLetters t{};
        for (int b = 0; b < 256; ++b) {
            const QString c = library::ConvertDosExportText(QByteArray(1, static_cast<char>(b)));
            const bool letter = c.size() == 1 && c[0].unicode() >= 0x20;
            t.letter[b] = letter ? c[0].unicode() : u' ';
            t.chars[b] = letter ? c : QStringLiteral(" ");
        }
        return t;
    }();
    return table;
}

} // namespace

QString TrimExportText(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlankOrControl(text[begin])) ++begin;
    while (end > begin && isBlankOrControl(text[end - 1])) --end;
    QString out = text.mid(begin, end - begin);
    // Written to (and so copied, when shared) only when there is something to turn.
    if (std::any_of(out.cbegin(), out.cend(), [](QChar c) { return c.unicode() < 0x20; }))
        for (QChar& c : out)
            if (c.unicode() < 0x20) c = QLatin1Char(' ');
    return out;
}

double Real48ToDouble(const char* bytes)
{
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    if (b[0] == 0) return 0.0;
    quint64 fraction = b[5] & 0x7F;
    for (int i = 4; i >= 1; --i) fraction = (fraction << 8) | b[i];
    const double mantissa = 1.0 + std::ldexp(static_cast<double>(fraction), -39);
    const double value = std::ldexp(mantissa, static_cast<int>(b[0]) - 129);
    return (b[5] & 0x80) ? -value : value;
}

QString TExportRecord::Char(int offset) const
{
    if (offset < 0 || offset >= Size()) return QStringLiteral(" ");
    return letters().chars[static_cast<quint8>(m_bytes[offset])];
}

QByteArray TExportRecord::RawText(int offset, int slotWidth) const
{
    if (offset < 0 || offset >= Size() || slotWidth < 1) return QByteArray();
    const int room = std::min(slotWidth - 1, Size() - offset - 1);
    const int length = std::min<int>(Byte(offset), room);
    return length > 0 ? m_bytes.mid(offset + 1, length) : QByteArray();
}

namespace
{

// The length of the text at offset in a slot of slotWidth bytes, clamped to
// the slot and to the record.
int textLength(const QByteArray& bytes, int offset, int slotWidth)
{
    const int size = static_cast<int>(bytes.size());
    if (offset < 0 || offset >= size || slotWidth < 1) return 0;
    return std::max(std::min({int(quint8(bytes[offset])), slotWidth - 1, size - offset - 1}), 0);
}

void decode(const QByteArray& bytes, int offset, int length, char16_t* out)
{
    const TLetters& t = letters();
    const auto* in = reinterpret_cast<const quint8*>(bytes.constData()) + offset + 1;
    for (int k = 0; k < length; ++k) out[k] = t.letter[in[k]];
}

} // namespace

QString TExportRecord::Text(int offset, int slotWidth) const
{
    // Decoded straight from the record, byte by byte through the table.
    const int length = textLength(m_bytes, offset, slotWidth);
    QString text(length, Qt::Uninitialized);
    if (length > 0) decode(m_bytes, offset, length, reinterpret_cast<char16_t*>(text.data()));
    return text;
}

QStringView TExportRecord::TextView(int offset, int slotWidth, TTextRoom& room) const
{
    const int length = textLength(m_bytes, offset, slotWidth);
    decode(m_bytes, offset, length, room);
    return QStringView(room, length);
}

double TExportRecord::Real48(int offset) const
{
    if (offset < 0 || offset + 6 > Size()) return 0.0;
    return Real48ToDouble(m_bytes.constData() + offset);
}

namespace
{

// The bytes from the top down, the count in the lowest byte: keys of one
// length order as their texts do.
quint64 keyNumberOf(const char* bytes, qsizetype size)
{
    size = std::min<qsizetype>(size, 7);
    quint64 number = quint64(size);
    for (qsizetype i = 0; i < size; ++i) number |= quint64(quint8(bytes[i])) << (56 - 8 * i);
    return number;
}

} // namespace

quint64 PersonKeyNumber(const QByteArray& personKey)
{
    return keyNumberOf(personKey.constData(), personKey.size());
}

quint64 TExportRecord::PersonKeyNumber() const
{
    if (Size() == 0) return keyNumberOf(nullptr, 0);
    return keyNumberOf(m_bytes.constData(), 1 + std::min<int>({Byte(0), 6, Size() - 1}));
}

bool TExportRecord::HasPersonKey(const QByteArray& key) const
{
    if (Size() == 0) return key.isEmpty();
    const int length = std::min<int>({Byte(0), 6, Size() - 1});
    return key.size() == 1 + length && std::memcmp(m_bytes.constData(), key.constData(), size_t(1 + length)) == 0;
}

QByteArray TExportRecord::PersonKey() const
{
    if (Size() == 0) return QByteArray();
    const int length = std::min<int>({Byte(0), 6, Size() - 1});
    return m_bytes.left(1 + length);
}

} // namespace returns
