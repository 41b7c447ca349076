#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

// Raw print jobs: bytes that reach a printer unchanged, without any driver.
// A job is opened on a destination, started as a document, written page by
// page and ended; every call answers true or false and leaves the reason in
// LastError()/LastErrorText() (0 after success).
namespace platform
{

class TRawPrintJob
{
public:
    virtual ~TRawPrintJob();
    virtual bool Open() = 0;
    virtual bool StartDoc(const QString& documentName) = 0;
    virtual bool WritePage(const QByteArray& bytes) = 0;
    virtual bool EndDoc() = 0;
    virtual void Close() = 0;
    int LastError() const { return m_lastError; }
    QString LastErrorText() const { return m_lastErrorText; }

protected:
    bool fail(int code, const QString& text)
    {
        m_lastError = code;
        m_lastErrorText = text;
        return false;
    }
    bool ok()
    {
        m_lastError = 0;
        m_lastErrorText.clear();
        return true;
    }

private:
    int m_lastError = 0;
    QString m_lastErrorText;
};

// A CUPS queue: one job in the raw format (the queue name is the device
// name); the code of a failure is CUPS' last error (an IPP status).
std::unique_ptr<TRawPrintJob> NewCupsRawJob(const QString& queueName);

// A file: the document is written beside it and renamed into place when it
// ends, so a broken job never leaves half a file; the code is errno.
std::unique_ptr<TRawPrintJob> NewFileRawJob(const QString& fileName);

} // namespace platform
