/*
 * Simulates a device that gives out: reads and writes go to an in-memory QBuffer until failAfter
 * bytes have passed in that direction, after which they return -1 with an error text.
 */
#include "testsupport/FailDevice.h"

#include <algorithm>

namespace testsupport
{

FailDevice::FailDevice(qint64 failAfter, QObject* parent) : QBuffer(parent), m_failAfter(failAfter) {}

FailDevice::FailDevice(const QByteArray& content, qint64 failAfter, QObject* parent)
    : QBuffer(parent), m_failAfter(failAfter)
{
    // setData bypasses writeData, so the starting content uses up none of the limit.
    setData(content);
}

qint64 FailDevice::writeData(const char* data, qint64 size)
{
    // With a limit of 10 and 8 written, a write of 5 accepts 2 and the next one fails.
    const qint64 room = std::max<qint64>(0, m_failAfter - m_written);
    if (room == 0 && size > 0) {
        setErrorString(QStringLiteral("No space left on device"));
        return -1;
    }
    // The part that fits goes through, as a disk that fills up mid-write does.
    const qint64 accepted = QBuffer::writeData(data, std::min(size, room));
    if (accepted > 0) m_written += accepted;
    return accepted;
}

qint64 FailDevice::readData(char* data, qint64 maxSize)
{
    const qint64 room = std::max<qint64>(0, m_failAfter - m_read);
    if (room == 0 && maxSize > 0) {
        setErrorString(QStringLiteral("Input/output error"));
        return -1;
    }
    const qint64 got = QBuffer::readData(data, std::min(maxSize, room));
    if (got > 0) m_read += got;
    return got;
}

} // namespace testsupport
