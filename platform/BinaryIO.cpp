/*
 * Moves integer and double fields in and out of byte buffers, and exact byte counts between memory
 * and devices. The buffer forms test the range first and then call the raw pointer forms, which
 * test nothing. The device forms loop until the full count is done or raise, and copyBytes is
 * built from those loops.
 */
#include "platform/BinaryIO.h"

#include <algorithm>
#include <cstring>

namespace platform
{

namespace
{

// Comparing with size minus width avoids an overflowing offset + width and also refuses buffers
// shorter than the field. With 10 bytes and width 4, offset 6 passes and 7 raises.
void checkRange(const QByteArray& b, qsizetype offset, int width, bool writing)
{
    if (offset < 0 || width < 0 || width > 8 || offset > b.size() - width) {
        const QString text = QStringLiteral("Field of %1 bytes at offset %2 lies outside a buffer of %3 bytes")
                                 .arg(width)
                                 .arg(offset)
                                 .arg(b.size());
        if (writing) throw EWriteError(text);
        throw EReadError(text);
    }
}

QString deviceName(QIODevice* dev)
{
    const QString reason = dev->errorString();
    return reason.isEmpty() ? QStringLiteral("unknown reason") : reason;
}

} // namespace

void putLE(QByteArray& b, qsizetype offset, uint64_t value, int width)
{
    checkRange(b, offset, width, true);
    putLE(b.data() + offset, value, width);
}

uint64_t getLE(const QByteArray& b, qsizetype offset, int width)
{
    checkRange(b, offset, width, false);
    return getLE(b.constData() + offset, width);
}

void putLEDouble(QByteArray& b, qsizetype offset, double value)
{
    checkRange(b, offset, 8, true);
    putLEDouble(b.data() + offset, value);
}

double getLEDouble(const QByteArray& b, qsizetype offset)
{
    checkRange(b, offset, 8, false);
    return getLEDouble(b.constData() + offset);
}

void readExact(QIODevice* dev, char* data, qint64 size)
{
    qint64 done = 0;
    while (done < size) {
        const qint64 n = dev->read(data + done, size - done);
        // Zero counts as the end too, or a device with nothing left would keep the loop running.
        if (n <= 0)
            throw EReadError(QStringLiteral("Unexpected end of data: %1 of %2 bytes read").arg(done).arg(size));
        done += n;
    }
}

QByteArray readExact(QIODevice* dev, qint64 size)
{
    if (size < 0) throw EReadError(QStringLiteral("Negative read size"));
    // Never trust a size from the data more than the device: a short device
    // fails before the buffer is allocated.
    if (!dev->isSequential() && size > dev->size() - dev->pos())
        throw EReadError(QStringLiteral("Unexpected end of data: %1 bytes wanted, %2 left")
                             .arg(size)
                             .arg(dev->size() - dev->pos()));
    // A sequential device skips the size test above, so for it a shortage shows only in the loop
    // of readExact.
    QByteArray b(static_cast<qsizetype>(size), Qt::Uninitialized);
    readExact(dev, b.data(), size);
    return b;
}

void writeExact(QIODevice* dev, const char* data, qint64 size)
{
    qint64 done = 0;
    while (done < size) {
        const qint64 n = dev->write(data + done, size - done);
        if (n <= 0) throw EWriteError(QStringLiteral("Write failed: %1").arg(deviceName(dev)));
        done += n;
    }
}

// One buffer of at most 1 MiB is reused, so 2.5 MiB goes as 1, 1 and 0.5 MiB. A failure midway
// leaves the earlier chunks in the target.
void copyBytes(QIODevice* from, QIODevice* to, qint64 size)
{
    constexpr qint64 kChunk = 1 << 20;
    QByteArray buf(static_cast<qsizetype>(std::min(size, kChunk)), Qt::Uninitialized);
    while (size > 0) {
        const qint64 n = std::min<qint64>(size, buf.size());
        readExact(from, buf.data(), n);
        writeExact(to, buf.constData(), n);
        size -= n;
    }
}

} // namespace platform
