/*
 * Lists printers, opens devices for them and runs one graphical print job at a time. A provider
 * supplies the printers, either CUPS queues or named files in a folder, and the shared TPrinter
 * caches its names and the selected device. A job runs from StartJob through JobSurface and
 * NextPage to EndJob or Abort, and selection, copies and orientation throw EPrinter meanwhile. Raw
 * jobs come straight from the provider and bypass TPrinter.
 */
#include "output/print/Printers2.h"

#include <QDir>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

namespace output
{

TPrinterProvider::~TPrinterProvider() = default;

// Called by StartJob just before painting begins; a provider with nothing to set on the device can
// leave it empty.
void TPrinterProvider::PrepareJob(QPrinter&, const QString&) {}

// ---- CUPS -----------------------------------------------------------------

QList<TPrinterEntry> TCupsPrinterProvider::Printers()
{
    QList<TPrinterEntry> result;
    // Without a default printer no entry is marked, and SelectDefaultPrinter then throws.
    const QString def = QPrinterInfo::defaultPrinterName();
    for (const QString& name : QPrinterInfo::availablePrinterNames())
        result.append({name, name == def});
    return result;
}

// Null for an unknown or unusable queue; selectDevice accepts that and the later device calls
// throw.
std::unique_ptr<QPrinter> TCupsPrinterProvider::NewPrinter(const QString& name)
{
    const QPrinterInfo info = QPrinterInfo::printerInfo(name);
    if (info.isNull()) return nullptr;
    auto printer = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
    if (!printer->isValid()) return nullptr;
    return printer;
}

std::unique_ptr<platform::TRawPrintJob> TCupsPrinterProvider::NewRawJob(const QString& deviceName)
{
    return platform::NewCupsRawJob(deviceName);
}

// ---- stand-ins ------------------------------------------------------------

TFilePrinterProvider::TFilePrinterProvider(const QStringList& names, int defaultIndex, const QString& folder)
    : m_names(names), m_default(defaultIndex), m_folder(folder)
{
}

QList<TPrinterEntry> TFilePrinterProvider::Printers()
{
    QList<TPrinterEntry> result;
    for (int i = 0; i < m_names.size(); ++i)
        result.append({m_names.at(i), i == m_default});
    return result;
}

std::unique_ptr<QPrinter> TFilePrinterProvider::NewPrinter(const QString& name)
{
    if (!m_names.contains(name)) return nullptr;
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setPrinterName(QString());
    printer->setPageSize(QPageSize(QPageSize::A4));
    // A provisional name that is not recorded in m_files; PrepareJob replaces it with a numbered
    // one for each job.
    printer->setOutputFileName(QDir(m_folder).filePath(name + QStringLiteral("-0.pdf")));
    return printer;
}

// One counter serves all names and both extensions: a PDF job followed by a raw one gives
// "A-1.pdf" and "A-2.prn". The path is recorded here, before anything is written to it.
QString TFilePrinterProvider::nextFile(const QString& name, const char* extension)
{
    const QString file =
        QDir(m_folder).filePath(QStringLiteral("%1-%2.%3").arg(name).arg(++m_jobs).arg(QLatin1String(extension)));
    m_files.append(file);
    return file;
}

void TFilePrinterProvider::PrepareJob(QPrinter& printer, const QString& name)
{
    printer.setOutputFileName(nextFile(name, "pdf"));
}

std::unique_ptr<platform::TRawPrintJob> TFilePrinterProvider::NewRawJob(const QString& deviceName)
{
    // An unknown name gets a job with an empty path and uses up no number.
    if (!m_names.contains(deviceName)) return platform::NewFileRawJob(QString());
    return platform::NewFileRawJob(nextFile(deviceName, "prn"));
}

namespace
{
// Not owned, so the provider must outlive its use here; null selects CUPS.
TPrinterProvider* g_provider = nullptr;
}

// Swaps the pointer only. PrinterObject keeps its cached names and device until ReloadPrinters,
// which TPrinterProviderScope calls by itself.
void SetPrinterProvider(TPrinterProvider* provider)
{
    g_provider = provider;
}

TPrinterProvider& CurrentPrinterProvider()
{
    static TCupsPrinterProvider cups;
    return g_provider ? *g_provider : cups;
}

// The previous provider is saved before the swap, so scopes can be nested as long as they end in
// reverse order.
TPrinterProviderScope::TPrinterProviderScope(TPrinterProvider* provider) : m_previous(g_provider)
{
    g_provider = provider;
    PrinterObject().ReloadPrinters();
}

TPrinterProviderScope::~TPrinterProviderScope()
{
    g_provider = m_previous;
    PrinterObject().ReloadPrinters();
}

// ---- printer object -------------------------------------------------------

namespace
{
const QString kIndexOutOfRange = QStringLiteral("Printer index out of range");
const QString kNoDefault = QStringLiteral("There is no default printer currently selected");
const QString kNotValid = QStringLiteral("Printer selected is not valid");
const QString kNotSupported = QStringLiteral("Operation not supported on selected printer");
const QString kNotPrinting = QStringLiteral("Printer is not currently printing");
const QString kPrinting = QStringLiteral("Printing in progress");
} // namespace

TPrinter::TPrinter() = default;

TPrinter::~TPrinter()
{
    if (m_jobActive) {
        // The painter is released after the abort and while the device it paints on still exists.
        m_device->abort();
        m_surface.reset();
    }
}

const QStringList& TPrinter::Printers()
{
    // A null pointer means not yet read, which differs from a list that was read and is empty.
    if (!m_names) {
        m_names = std::make_unique<QStringList>();
        for (const TPrinterEntry& e : CurrentPrinterProvider().Printers())
            m_names->append(e.Name);
    }
    return *m_names;
}

void TPrinter::ReloadPrinters()
{
    // A running job still needs its device, so the call is silently ignored. Otherwise the
    // selection and its settings are dropped, and the next CurrentIndex picks the default printer
    // again.
    if (m_jobActive) return;
    m_names.reset();
    m_device.reset();
    m_currentIndex = -1;
    m_state = TPrinterState::hsNone;
}

// The first use selects the default printer, so even this getter can throw when there is none.
int TPrinter::CurrentIndex()
{
    if (m_currentIndex == -1) SelectDefaultPrinter();
    return m_currentIndex;
}

QString TPrinter::CurrentName()
{
    if (Printers().isEmpty()) return QString();
    return Printers().at(CurrentIndex());
}

void TPrinter::SetCurrentIndex(int value)
{
    requireNoJob();
    if (value == -1) {
        SelectDefaultPrinter();
        return;
    }
    if (value < 0 || value >= Printers().size()) throw EPrinter(kIndexOutOfRange);
    selectDevice(value);
}

void TPrinter::SelectDefaultPrinter()
{
    requireNoJob();
    const QList<TPrinterEntry> entries = CurrentPrinterProvider().Printers();
    for (const TPrinterEntry& e : entries) {
        if (!e.IsDefault) continue;
        // The entries are read afresh while Printers() may be older. A default printer added since
        // then is not found in it and ends in the exception.
        const int index = Printers().indexOf(e.Name);
        if (index < 0) break;
        selectDevice(index);
        return;
    }
    throw EPrinter(kNoDefault);
}

void TPrinter::selectDevice(int index)
{
    requireNoJob();
    // Always a new device, even for the same index, so copies and orientation set earlier are
    // lost.
    m_device = CurrentPrinterProvider().NewPrinter(Printers().at(index));
    m_capabilities = 0;
    m_deviceModePaperSize.reset();
    if (m_device) {
        m_deviceModePaperSize = m_device->pageLayout().pageSize();
        m_capabilities = dcOrientation;
        if (m_device->supportsMultipleCopies()) m_capabilities |= dcCopies | dcCollation;
        // The file provider can claim support for copies that its PDF device does not report;
        // collation is not added with it.
        if (auto* files = dynamic_cast<TFilePrinterProvider*>(&CurrentPrinterProvider());
            files && files->SupportsCopies)
            m_capabilities |= dcCopies;
    }
    m_state = TPrinterState::hsNone;
    // Set even when no device could be made: the printer counts as selected, but calls that need
    // the device throw.
    m_currentIndex = index;
}

void TPrinter::requireNoJob() const
{
    if (m_jobActive) throw EPrinter(kPrinting);
}

void TPrinter::requireJob() const
{
    if (!m_jobActive) throw EPrinter(kNotPrinting);
}

QPrinter& TPrinter::device() const
{
    if (!m_device) throw EPrinter(kNotSupported);
    return *m_device;
}

int TPrinter::CopyCount() const
{
    // Reading a setting may first have to select the default printer, which changes the object,
    // hence the cast.
    const_cast<TPrinter*>(this)->CurrentIndex();
    return device().copyCount();
}

void TPrinter::SetCopyCount(int value)
{
    requireNoJob();
    CurrentIndex();
    device().setCopyCount(value);
    m_state = TPrinterState::hsNone;
}

TPrinterOrientation TPrinter::Orientation() const
{
    const_cast<TPrinter*>(this)->CurrentIndex();
    return device().pageLayout().orientation() == QPageLayout::Landscape ? TPrinterOrientation::poLandscape
                                                                           : TPrinterOrientation::poPortrait;
}

void TPrinter::SetOrientation(TPrinterOrientation value)
{
    requireNoJob();
    CurrentIndex();
    device().setPageOrientation(value == TPrinterOrientation::poLandscape ? QPageLayout::Landscape
                                                                          : QPageLayout::Portrait);
    m_state = TPrinterState::hsNone;
}

int TPrinter::PrintableWidth()
{
    CurrentIndex();
    if (!m_device) throw EPrinter(kNotValid);
    // Only the empty state moves on, so asking for the size during a job leaves hsDrawing in
    // place.
    if (m_state == TPrinterState::hsNone) m_state = TPrinterState::hsInfo;
    // Pixels at the device resolution, inside the margins: 200 mm at 600 dpi is about 4724.
    return m_device->pageLayout().paintRectPixels(m_device->resolution()).width();
}

int TPrinter::PrintableHeight()
{
    CurrentIndex();
    if (!m_device) throw EPrinter(kNotValid);
    if (m_state == TPrinterState::hsNone) m_state = TPrinterState::hsInfo;
    return m_device->pageLayout().paintRectPixels(m_device->resolution()).height();
}

QPainter& TPrinter::JobSurface()
{
    requireJob();
    // The reference is valid until EndJob or Abort destroys the painter.
    return *m_surface;
}

// Without JobPaperSize, or when the device already has an equivalent size, nothing is set and the
// change is not counted.
void TPrinter::applyPaperSize()
{
    if (!JobPaperSize) return;
    if (m_device->pageLayout().pageSize().isEquivalentTo(*JobPaperSize)) return;
    m_device->setPageSize(*JobPaperSize);
    ++m_paperSizeChanges;
}

void TPrinter::StartJob()
{
    requireNoJob();
    CurrentIndex();
    if (!m_device) throw EPrinter(kNotValid);
    // Qt's CUPS engine sends only the first job of a printer object: every job
    // gets a fresh one with the settings of the last.
    if (std::unique_ptr<QPrinter> fresh = CurrentPrinterProvider().NewPrinter(Printers().at(m_currentIndex))) {
        // The layout carries paper size, orientation and margins over. If no fresh device can be
        // made, the job runs on the existing one.
        fresh->setPageLayout(m_device->pageLayout());
        fresh->setCopyCount(m_device->copyCount());
        fresh->setCollateCopies(m_device->collateCopies());
        m_device = std::move(fresh);
    }
    // Name, title and paper go to the device that will really be painted on, so they follow the
    // exchange, and they precede begin because Qt fixes most settings once printing is active.
    CurrentPrinterProvider().PrepareJob(*m_device, Printers().at(m_currentIndex));
    m_device->setDocName(JobTitle);
    applyPaperSize();
    m_surface = std::make_unique<QPainter>();
    if (!m_surface->begin(m_device.get())) {
        // The job was not yet marked active, so after this exception StartJob can be called again.
        m_surface.reset();
        throw EPrinter(kNotValid);
    }
    m_state = TPrinterState::hsDrawing;
    m_jobActive = true;
    m_jobAborted = false;
    m_pageNo = 1;
}

void TPrinter::NextPage()
{
    requireJob();
    // Before newPage, since Qt applies a changed size to the page that starts next.
    applyPaperSize();
    m_device->newPage();
    ++m_pageNo;
}

void TPrinter::EndJob()
{
    requireJob();
    // Abort has already stopped the device, so the regular end is skipped; the remaining cleanup
    // is the same for both ways out.
    if (!m_jobAborted) m_surface->end();
    m_surface.reset();
    m_jobActive = false;
    m_jobAborted = false;
    m_pageNo = 0;
    m_state = TPrinterState::hsNone;
}

void TPrinter::Abort()
{
    requireJob();
    m_device->abort();
    // Must be set before EndJob, which reads the flag and clears it again.
    m_jobAborted = true;
    EndJob();
}

TPrinter& PrinterObject()
{
    // Kept to the end of the process: a job may still be open at exit.
    static TPrinter* printer = new TPrinter;
    return *printer;
}

} // namespace output
