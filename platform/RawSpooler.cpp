/*
 * Sends raw bytes either to a CUPS queue or into a file behind one job interface. Both jobs follow
 * the same order: Open checks the destination, StartDoc begins the document, WritePage appends to
 * it and EndDoc makes it final. Closing or destroying a job before EndDoc abandons the document:
 * the CUPS job is cancelled, the unfinished file is dropped. Failures carry a non-zero code, since
 * zero stands for success.
 */
#include "platform/RawSpooler.h"

#include "platform/BinaryIO.h"
#include "platform/SafeSave.h"

#include <QFileInfo>


#include <cups/cups.h>

#include <dlfcn.h>

#include <cerrno>
#include <cstring>

namespace platform
{

TRawPrintJob::~TRawPrintJob() = default;

namespace
{

// libcups is opened on the first raw CUPS job only, so that programs and tests
// that never print raw do not carry it (and its threads) from their start.
struct CupsApi
{
    // decltype takes only the type from the header and does not reference the symbol, so these
    // members need no link to libcups.
    decltype(&::cupsGetNamedDest) getNamedDest = nullptr;
    decltype(&::cupsFreeDests) freeDests = nullptr;
    decltype(&::cupsCreateJob) createJob = nullptr;
    decltype(&::cupsStartDocument) startDocument = nullptr;
    decltype(&::cupsWriteRequestData) writeRequestData = nullptr;
    decltype(&::cupsFinishDocument) finishDocument = nullptr;
    decltype(&::cupsCancelJob2) cancelJob2 = nullptr;
    decltype(&::cupsLastError) lastError = nullptr;
    decltype(&::cupsLastErrorString) lastErrorString = nullptr;
    bool loaded = false;

    static const CupsApi& get()
    {
        // Runs once, even with several threads. A failed load is remembered for the rest of the
        // process, and the library is not closed because the pointers stay in use.
        static const CupsApi api = [] {
            CupsApi a;
            void* lib = dlopen("libcups.so.2", RTLD_NOW | RTLD_GLOBAL);
            if (!lib) return a;
            const auto load = [lib](auto& fn, const char* name) {
                fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
                return fn != nullptr;
            };
            // The chain stops at the first missing symbol and leaves loaded false; Open then
            // fails, so a partial table is never called through.
            a.loaded = load(a.getNamedDest, "cupsGetNamedDest") && load(a.freeDests, "cupsFreeDests") &&
                       load(a.createJob, "cupsCreateJob") && load(a.startDocument, "cupsStartDocument") &&
                       load(a.writeRequestData, "cupsWriteRequestData") &&
                       load(a.finishDocument, "cupsFinishDocument") && load(a.cancelJob2, "cupsCancelJob2") &&
                       load(a.lastError, "cupsLastError") && load(a.lastErrorString, "cupsLastErrorString");
            return a;
        }();
        return api;
    }
};

// m_documentOpen and m_job tell what is left to undo; a job number of 0 means there is nothing to
// cancel. The calls share the default CUPS connection, so written bytes follow the request that
// StartDoc began.
class CupsRawJob : public TRawPrintJob
{
public:
    explicit CupsRawJob(const QString& queue) : m_queue(queue.toUtf8()) {}
    ~CupsRawJob() override { Close(); }

    bool Open() override
    {
        if (!m_api.loaded) return fail(IPP_STATUS_ERROR_INTERNAL, QStringLiteral("libcups is not available"));
        // The lookup only proves that the queue exists. The entry is freed at once, and later
        // calls go by the queue name.
        cups_dest_t* dest = m_api.getNamedDest(CUPS_HTTP_DEFAULT, m_queue.constData(), nullptr);
        if (!dest) return cupsFailure();
        m_api.freeDests(1, dest);
        m_open = true;
        return ok();
    }

    bool StartDoc(const QString& documentName) override
    {
        if (!m_open) return fail(IPP_STATUS_ERROR_NOT_FOUND, QStringLiteral("the printer is not open"));
        const QByteArray title = documentName.toUtf8();
        m_job = m_api.createJob(CUPS_HTTP_DEFAULT, m_queue.constData(), title.constData(), 0, nullptr);
        if (m_job == 0) return cupsFailure();
        // The final 1 marks this as the last document, so the job consists of this one alone.
        if (m_api.startDocument(CUPS_HTTP_DEFAULT, m_queue.constData(), m_job, title.constData(), CUPS_FORMAT_RAW,
                              1) != HTTP_STATUS_CONTINUE) {
            // The error is recorded first, because cancelling makes a CUPS request of its own and
            // could replace it.
            const bool r = cupsFailure();
            cancel();
            return r;
        }
        m_documentOpen = true;
        return ok();
    }

    bool WritePage(const QByteArray& bytes) override
    {
        if (!m_documentOpen) return fail(IPP_STATUS_ERROR_NOT_POSSIBLE, QStringLiteral("no document was started"));
        if (m_api.writeRequestData(CUPS_HTTP_DEFAULT, bytes.constData(), size_t(bytes.size())) !=
            HTTP_STATUS_CONTINUE)
            return cupsFailure();
        return ok();
    }

    bool EndDoc() override
    {
        if (!m_documentOpen) return fail(IPP_STATUS_ERROR_NOT_POSSIBLE, QStringLiteral("no document was started"));
        // Cleared before the call, so that a later Close does not finish the request a second
        // time.
        m_documentOpen = false;
        if (m_api.finishDocument(CUPS_HTTP_DEFAULT, m_queue.constData()) != IPP_STATUS_OK) {
            const bool r = cupsFailure();
            cancel();
            return r;
        }
        // The job now belongs to the queue; with its number forgotten, Close cannot cancel it.
        m_job = 0;
        return ok();
    }

    void Close() override
    {
        if (m_documentOpen) {
            m_documentOpen = false;
            // The open request has to be completed before the connection can carry the cancel.
            m_api.finishDocument(CUPS_HTTP_DEFAULT, m_queue.constData());
            cancel();
        }
        m_open = false;
    }

private:
    bool cupsFailure()
    {
        const int code = int(m_api.lastError());
        return fail(code ? code : IPP_STATUS_ERROR_INTERNAL, QString::fromUtf8(m_api.lastErrorString()));
    }
    void cancel()
    {
        if (m_job) m_api.cancelJob2(CUPS_HTTP_DEFAULT, m_queue.constData(), m_job, 0);
        m_job = 0;
    }

    const CupsApi& m_api = CupsApi::get();
    QByteArray m_queue;
    int m_job = 0;
    bool m_open = false;
    bool m_documentOpen = false;
};

// A null m_file means that no document is started. Open only looks at the folder and creates
// nothing.
class FileRawJob : public TRawPrintJob
{
public:
    explicit FileRawJob(const QString& fileName) : m_fileName(fileName) {}

    bool Open() override
    {
        if (m_fileName.isEmpty()) return fail(ENOENT, QStringLiteral("no output file"));
        const QFileInfo folder(QFileInfo(m_fileName).absolutePath());
        if (!folder.isDir()) return fail(ENOENT, QStringLiteral("missing folder: %1").arg(folder.filePath()));
        return ok();
    }

    bool StartDoc(const QString&) override
    {
        m_file = std::make_unique<TSafeSaveFile>(m_fileName);
        if (!m_file->open(QIODevice::WriteOnly)) return fileFailure();
        return ok();
    }

    bool WritePage(const QByteArray& bytes) override
    {
        if (!m_file) return fail(EBADF, QStringLiteral("no document was started"));
        try {
            writeExact(m_file.get(), bytes);
        } catch (const Exception&) {
            return fileFailure();
        }
        return ok();
    }

    bool EndDoc() override
    {
        if (!m_file) return fail(EBADF, QStringLiteral("no document was started"));
        // fileFailure reads the reason from m_file, so the reset has to come after it.
        const bool r = m_file->Commit() ? ok() : fileFailure();
        m_file.reset();
        return r;
    }

    void Close() override { m_file.reset(); } // an unfinished document is dropped

private:
    bool fileFailure()
    {
        return fail(m_file->ErrorCode() ? m_file->ErrorCode() : EIO, m_file->ErrorText());
    }

    QString m_fileName;
    std::unique_ptr<TSafeSaveFile> m_file;
};

} // namespace

std::unique_ptr<TRawPrintJob> NewCupsRawJob(const QString& queueName)
{
    return std::make_unique<CupsRawJob>(queueName);
}

std::unique_ptr<TRawPrintJob> NewFileRawJob(const QString& fileName)
{
    return std::make_unique<FileRawJob>(fileName);
}

} // namespace platform
