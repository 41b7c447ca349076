#pragma once

// A memory device that fails like a full disk or a broken medium: it accepts
// `failAfter` bytes of writes (and gives `failAfter` bytes of reads), then every
// further write or read fails with an error text. Tests use it to reach the
// error paths of writers and readers that no real file reaches on demand.

#include <QBuffer>

namespace testsupport
{

class FailDevice : public QBuffer
{
public:
    explicit FailDevice(qint64 failAfter, QObject* parent = nullptr);
    // Starts with `content` to read from.
    FailDevice(const QByteArray& content, qint64 failAfter, QObject* parent = nullptr);

    qint64 BytesWritten() const { return m_written; }
    qint64 BytesRead() const { return m_read; }

protected:
    qint64 writeData(const char* data, qint64 size) override;
    qint64 readData(char* data, qint64 maxSize) override;

private:
    qint64 m_failAfter;
    qint64 m_written = 0;
    qint64 m_read = 0;
};

} // namespace testsupport
