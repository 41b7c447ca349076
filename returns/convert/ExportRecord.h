#pragma once

#include <QByteArray>
#include <QtEndian>
#include <QString>
#include <QStringView>

// One fixed-size record of a payroll export, read field by field. Every field
// is clamped to the record: a field outside it reads as zero or empty, never
// as bytes of another record.
namespace returns
{

// A text of an export as it enters a return: blanks and control characters
// removed at both ends, control characters inside turned into blanks.
QString TrimExportText(const QString& text);
// The value of a 6-byte real (byte 0 the exponent, 0 meaning zero; the sign
// in the top bit of byte 5; the 39-bit fraction in the rest, byte 5 highest).
double Real48ToDouble(const char* bytes);

// A person key (seven bytes at most) as one number, its bytes and its length:
// two such keys are equal when their numbers are. Of a longer text only the
// first seven bytes count.
quint64 PersonKeyNumber(const QByteArray& personKey);

class TExportRecord
{
public:
    TExportRecord() = default;
    explicit TExportRecord(QByteArray bytes) : m_bytes(std::move(bytes)) {}

    const QByteArray& Bytes() const { return m_bytes; }
    // The bytes for a reader to fill: a record read again and again into the
    // same variable keeps its room and allocates nothing.
    QByteArray& ReadBuffer() { return m_bytes; }
    int Size() const { return static_cast<int>(m_bytes.size()); }

    qint32 Int32(int offset) const
    {
        // Read many times per record: inline, the bytes in one load.
        if (offset < 0 || offset > Size() - 4) return 0;
        return qFromLittleEndian<qint32>(m_bytes.constData() + offset);
    }
    qint16 Int16(int offset) const
    {
        if (offset < 0 || offset > Size() - 2) return 0;
        return qFromLittleEndian<qint16>(m_bytes.constData() + offset);
    }
    quint8 Byte(int offset) const
    {
        if (offset < 0 || offset >= Size()) return 0;
        return static_cast<quint8>(m_bytes.constData()[offset]);
    }
    // A one-byte character through the 852 letter tables; a control
    // character (a zero byte too) reads as a blank.
    QString Char(int offset) const;
    // The length-prefixed text whose length byte is at offset, in a slot of
    // slotWidth bytes (the length byte included): the length is clamped to
    // the slot and to the record, the bytes are decoded through the 852 letter
    // tables, and control characters become blanks. Not trimmed.
    QString Text(int offset, int slotWidth) const;
    // Room for the text of any slot: its length byte counts 255 at most.
    using TTextRoom = char16_t[255];
    // Text decoded into room, which the view lives in: no string is made.
    QStringView TextView(int offset, int slotWidth, TTextRoom& room) const;
    // The raw bytes of that text (length byte excluded), clamped the same way.
    QByteArray RawText(int offset, int slotWidth) const;
    double Real48(int offset) const;

    // The person key as it is compared: the length byte and at most six key
    // characters, as raw bytes.
    QByteArray PersonKey() const;
    // Is the record's person key key? The same as comparing with PersonKey,
    // without making it.
    bool HasPersonKey(const QByteArray& key) const;
    // PersonKeyNumber of PersonKey, without making the key.
    quint64 PersonKeyNumber() const;

private:
    QByteArray m_bytes;
};

} // namespace returns
