#pragma once

#include "platform/Exceptions.h"
#include "platform/RawSpooler.h"

#include <QList>
#include <QPageSize>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QPainter;
class QPrinter;

// The printer object of the graphic print paths over Qt Print Support, and the
// one seam that says which printers exist: CUPS, or a list of stand-ins that
// print into files.
namespace output
{

class EPrinter : public platform::Exception
{
public:
    using platform::Exception::Exception;
    const char* ClassName() const override { return "EPrinter"; }
};

struct TPrinterEntry
{
    QString Name;
    bool IsDefault = false;
};

class TPrinterProvider
{
public:
    virtual ~TPrinterProvider();
    virtual QList<TPrinterEntry> Printers() = 0;
    // A printer set up for the named entry; nullptr when it cannot be used.
    virtual std::unique_ptr<QPrinter> NewPrinter(const QString& name) = 0;
    // Before every job on a printer of NewPrinter.
    virtual void PrepareJob(QPrinter& printer, const QString& name);
    // A raw job on the device of that name.
    virtual std::unique_ptr<platform::TRawPrintJob> NewRawJob(const QString& deviceName) = 0;
};

// The CUPS destinations as Qt sees them (CUPS_SERVER chooses the scheduler).
class TCupsPrinterProvider : public TPrinterProvider
{
public:
    QList<TPrinterEntry> Printers() override;
    std::unique_ptr<QPrinter> NewPrinter(const QString& name) override;
    std::unique_ptr<platform::TRawPrintJob> NewRawJob(const QString& deviceName) override;
};

// Named stand-ins: every graphic job becomes Folder/NAME-N.pdf and every raw
// job Folder/NAME-N.prn (N counts the jobs from 1).
class TFilePrinterProvider : public TPrinterProvider
{
public:
    TFilePrinterProvider(const QStringList& names, int defaultIndex, const QString& folder);
    QList<TPrinterEntry> Printers() override;
    std::unique_ptr<QPrinter> NewPrinter(const QString& name) override;
    void PrepareJob(QPrinter& printer, const QString& name) override;
    std::unique_ptr<platform::TRawPrintJob> NewRawJob(const QString& deviceName) override;
    // The files of the jobs so far, in order.
    const QStringList& Files() const { return m_files; }
    // Whether the stand-ins make copies themselves (as a driver would).
    bool SupportsCopies = false;

private:
    QString nextFile(const QString& name, const char* extension);
    QStringList m_names;
    int m_default;
    QString m_folder;
    QStringList m_files;
    int m_jobs = 0;
};

// nullptr returns to CUPS. Not owned.
void SetPrinterProvider(TPrinterProvider* provider);
TPrinterProvider& CurrentPrinterProvider();

class TPrinterProviderScope
{
public:
    explicit TPrinterProviderScope(TPrinterProvider* provider);
    ~TPrinterProviderScope();
    TPrinterProviderScope(const TPrinterProviderScope&) = delete;
    TPrinterProviderScope& operator=(const TPrinterProviderScope&) = delete;

private:
    TPrinterProvider* m_previous;
};

enum class TPrinterOrientation
{
    poPortrait,
    poLandscape,
};

enum TPrinterCapability
{
    dcCopies = 1,
    dcOrientation = 2,
    dcCollation = 4,
};

enum class TPrinterState
{
    hsNone,
    hsInfo,
    hsDrawing,
};

class TPrinter
{
public:
    TPrinter();
    ~TPrinter();
    TPrinter(const TPrinter&) = delete;
    TPrinter& operator=(const TPrinter&) = delete;

    // The printer names (built on first use).
    const QStringList& Printers();
    int CurrentIndex();
    void SetCurrentIndex(int value);
    QString CurrentName();
    void SelectDefaultPrinter();
    void ReloadPrinters();

    unsigned DriverCapabilities() const { return m_capabilities; }
    int CopyCount() const;
    void SetCopyCount(int value);
    TPrinterOrientation Orientation() const;
    void SetOrientation(TPrinterOrientation value);
    // The printable area in device pixels.
    int PrintableWidth();
    int PrintableHeight();

    QString JobTitle;
    // Applied to every job and page; empty keeps the printer's own size.
    std::optional<QPageSize> JobPaperSize;
    std::optional<QPageSize> DeviceModePaperSize() const { return m_deviceModePaperSize; }
    // Times the job's paper size was written into the device (for checks).
    int PaperSizeChanges() const { return m_paperSizeChanges; }

    bool JobActive() const { return m_jobActive; }
    bool JobAborted() const { return m_jobAborted; }
    int PageNo() const { return m_pageNo; }
    // The drawing surface of the running job.
    QPainter& JobSurface();
    void StartJob();
    void NextPage();
    void EndJob();
    void Abort();

    // The device of the current printer (nullptr before one is chosen).
    QPrinter* Device() const { return m_device.get(); }

private:
    void selectDevice(int index);
    void requireNoJob() const;
    void requireJob() const;
    QPrinter& device() const;
    void applyPaperSize();

    std::unique_ptr<QStringList> m_names;
    int m_currentIndex = -1;
    std::unique_ptr<QPrinter> m_device;
    std::unique_ptr<QPainter> m_surface;
    std::optional<QPageSize> m_deviceModePaperSize;
    unsigned m_capabilities = 0;
    TPrinterState m_state = TPrinterState::hsNone;
    bool m_jobActive = false;
    bool m_jobAborted = false;
    int m_pageNo = 0;
    int m_paperSizeChanges = 0;
};

// The process-wide printer object.
TPrinter& PrinterObject();

} // namespace output
