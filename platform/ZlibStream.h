#pragma once

#include <QByteArray>
#include <QIODevice>

#include <zlib.h>

// zlib streams (RFC 1950) fed in pieces and written to a device as they are
// made, so no whole entry is ever held in memory. Failures raise Exception;
// short writes raise EWriteError.
namespace platform
{

class ZDeflater
{
public:
    // A zlib level (0..9, or Z_DEFAULT_COMPRESSION).
    explicit ZDeflater(int level = Z_BEST_COMPRESSION);
    ~ZDeflater();
    ZDeflater(const ZDeflater&) = delete;
    ZDeflater& operator=(const ZDeflater&) = delete;

    // `finish` on the last piece (an empty one will do) ends the stream.
    void feed(const char* data, qint64 size, bool finish, QIODevice* out);

private:
    z_stream m_z{};
    QByteArray m_out;
};

class ZInflater
{
public:
    // The stream must inflate to exactly `expected` bytes.
    explicit ZInflater(qint64 expected);
    ~ZInflater();
    ZInflater(const ZInflater&) = delete;
    ZInflater& operator=(const ZInflater&) = delete;

    // Raises on corrupt data, on more output than expected and on data after
    // the end of the stream.
    void feed(const char* data, qint64 size, QIODevice* out);
    // Raises unless the stream ended (its checksum checked) with exactly the
    // expected size.
    void finish() const;

private:
    z_stream m_z{};
    qint64 m_expected;
    qint64 m_total = 0;
    bool m_ended = false;
    QByteArray m_out;
};

} // namespace platform
