/*
 * Wraps zlib's deflate and inflate so that data goes in piece by piece and each feed passes its
 * output to the device through a fixed buffer. The z_stream carries the state between calls, so
 * pieces must arrive in order and an object serves one stream. A ZDeflater is closed by a feed
 * with finish set; a ZInflater needs a call to finish after the last piece, as feed alone does not
 * notice a stream that stops early.
 */
#include "platform/ZlibStream.h"

#include "platform/BinaryIO.h"

namespace platform
{

namespace
{
constexpr qsizetype kOutChunk = 1 << 20;
}

ZDeflater::ZDeflater(int level) : m_out(kOutChunk, Qt::Uninitialized)
{
    if (deflateInit(&m_z, level) != Z_OK) throw Exception(QStringLiteral("Compressor could not start"));
}

ZDeflater::~ZDeflater()
{
    deflateEnd(&m_z);
}

void ZDeflater::feed(const char* data, qint64 size, bool finish, QIODevice* out)
{
    m_z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    m_z.avail_in = static_cast<uInt>(size);
    int rc = Z_OK;
    do {
        m_z.next_out = reinterpret_cast<Bytef*>(m_out.data());
        m_z.avail_out = static_cast<uInt>(m_out.size());
        rc = deflate(&m_z, finish ? Z_FINISH : Z_NO_FLUSH);
        if (rc == Z_STREAM_ERROR) throw Exception(QStringLiteral("Compression failed"));
        // Only the filled part of the buffer is written; avail_out is what deflate left unused. A
        // full buffer may mean more output is waiting, so the loop goes round again: 2.5 MiB of
        // output takes three rounds.
        writeExact(out, m_out.constData(), m_out.size() - m_z.avail_out);
    } while (m_z.avail_out == 0 || (finish && rc != Z_STREAM_END));
}

ZInflater::ZInflater(qint64 expected) : m_expected(expected), m_out(kOutChunk, Qt::Uninitialized)
{
    if (inflateInit(&m_z) != Z_OK) throw Exception(QStringLiteral("Decompressor could not start"));
}

ZInflater::~ZInflater()
{
    inflateEnd(&m_z);
}

void ZInflater::feed(const char* data, qint64 size, QIODevice* out)
{
    m_z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    m_z.avail_in = static_cast<uInt>(size);
    for (;;) {
        // Checked at the top so that bytes left over in the piece that ended the stream are
        // caught, as well as a later non-empty piece.
        if (m_ended) {
            if (m_z.avail_in > 0) throw Exception(QStringLiteral("Data after the end of the compressed stream"));
            return;
        }
        m_z.next_out = reinterpret_cast<Bytef*>(m_out.data());
        m_z.avail_out = static_cast<uInt>(m_out.size());
        const int rc = inflate(&m_z, Z_NO_FLUSH);
        // No progress without input is not an error: the piece was empty, or the previous round
        // had just filled the buffer with nothing left over.
        if (rc == Z_BUF_ERROR && m_z.avail_in == 0) return;
        if (rc != Z_OK && rc != Z_STREAM_END) throw Exception(QStringLiteral("Corrupt compressed data"));
        const qint64 produced = m_out.size() - m_z.avail_out;
        m_total += produced;
        // Tested before the write, so bytes beyond the expected size never reach the device.
        if (m_total > m_expected) throw Exception(QStringLiteral("Compressed data longer than the entry"));
        writeExact(out, m_out.constData(), produced);
        if (rc == Z_STREAM_END)
            m_ended = true;
        else if (m_z.avail_in == 0 && m_z.avail_out != 0)
            return;
    }
}

void ZInflater::finish() const
{
    if (!m_ended || m_total != m_expected) throw Exception(QStringLiteral("Compressed data incomplete"));
}

} // namespace platform
