#pragma once

// Little-endian fields and exact reads, writes and copies for the binary file
// formats (archives, packed files, record stores, value streams, printer jobs).
// Every short read or write raises EReadError/EWriteError instead of leaving a
// half-filled buffer behind.

#include "platform/Exceptions.h"

#include <QByteArray>
#include <QIODevice>

#include <cstdint>
#include <cstring>

namespace platform
{

class EReadError : public Exception
{
public:
    using Exception::Exception;
    const char* ClassName() const override { return "EReadError"; }
};

class EWriteError : public Exception
{
public:
    using Exception::Exception;
    const char* ClassName() const override { return "EWriteError"; }
};

// Raw pointer forms: the caller guarantees `width` bytes at `p` (width 1..8).
inline void putLE(char* p, uint64_t value, int width)
{
    for (int i = 0; i < width; ++i)
        p[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

inline uint64_t getLE(const char* p, int width)
{
    uint64_t v = 0;
    for (int i = 0; i < width; ++i)
        v |= static_cast<uint64_t>(static_cast<uint8_t>(p[i])) << (8 * i);
    return v;
}

inline uint32_t getLEUInt32(const char* p)
{
    return static_cast<uint32_t>(getLE(p, 4));
}

inline int64_t getLEInt64(const char* p)
{
    return static_cast<int64_t>(getLE(p, 8));
}

// A double as its 8 IEEE bytes, little-endian.
inline void putLEDouble(char* p, double value)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    putLE(p, bits, 8);
}

inline double getLEDouble(const char* p)
{
    const uint64_t bits = getLE(p, 8);
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Buffer forms: a field outside the buffer raises EReadError/EWriteError.
void putLE(QByteArray& b, qsizetype offset, uint64_t value, int width);
uint64_t getLE(const QByteArray& b, qsizetype offset, int width);
void putLEDouble(QByteArray& b, qsizetype offset, double value);
double getLEDouble(const QByteArray& b, qsizetype offset);
inline int32_t getLEInt32(const QByteArray& b, qsizetype offset)
{
    return static_cast<int32_t>(static_cast<uint32_t>(getLE(b, offset, 4)));
}
inline int16_t getLEInt16(const QByteArray& b, qsizetype offset)
{
    return static_cast<int16_t>(static_cast<uint16_t>(getLE(b, offset, 2)));
}

// Reads exactly `size` bytes; fewer raise EReadError.
void readExact(QIODevice* dev, char* data, qint64 size);
QByteArray readExact(QIODevice* dev, qint64 size);
// Writes exactly `size` bytes; a short write raises EWriteError with the
// device's reason.
void writeExact(QIODevice* dev, const char* data, qint64 size);
inline void writeExact(QIODevice* dev, const QByteArray& bytes)
{
    writeExact(dev, bytes.constData(), bytes.size());
}
// Copies exactly `size` bytes from the current positions, in chunks.
void copyBytes(QIODevice* from, QIODevice* to, qint64 size);

} // namespace platform
