/*
 * Shows a documentation page, either plain HTML or an MHT web archive, in a modal window with
 * back, forward and print actions. ShowHTMLDocument creates the form, loads the file, runs the
 * window if the file exists and frees the form again. OpenFile decides whether the file is an
 * archive and keeps the decoded parts; when the page is then set, QTextBrowser asks loadResource
 * for the page and its images, which are served from those parts. The archive and its URL must
 * therefore be in place before the source is set.
 */
#include "library/HTMLReader.h"

#include "library/CommonMessages.h"
#include "library/Dialogs.h"
#include "library/FormattedLabelUnit.h"
#include "library/GeneralCommon.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPrinter>
#include <QPushButton>
#include <QTextDocument>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace library
{

THTMLReaderForm* HTMLReaderForm = nullptr;

// --- Browser ---------------------------------------------------------------------

THTMLDocumentBrowser::THTMLDocumentBrowser(QWidget* Parent) : QTextBrowser(Parent)
{
    // Links to web addresses are not handed to the desktop's browser.
    setOpenExternalLinks(false);
}

THTMLDocumentBrowser::~THTMLDocumentBrowser() = default;

bool THTMLDocumentBrowser::OpenFile(const QString& FileName)
{
    const QFileInfo info(FileName);
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly)) return false;
    // peek leaves the read position at the start, so readAll below still returns the whole file.
    const QByteArray head = file.peek(4096);
    const QString suffix = info.suffix().toLower();
    const bool archive =
        suffix == QLatin1String("mht") || suffix == QLatin1String("mhtml") ||
        (head.toLower().contains("multipart/related") && head.toLower().contains("mime-version"));
    // The previous archive is dropped first; otherwise a plain page opened after an archive would
    // have its resources looked up in the old one.
    m_archive.reset();
    m_archiveUrl.clear();
    const QUrl url = QUrl::fromLocalFile(info.absoluteFilePath());
    if (archive) {
        auto decoded = std::make_unique<TMhtArchive>();
        // The new archive becomes a member only after it has decoded and has a root part, so
        // archivePart can rely on Root().
        if (!decoded->Load(file.readAll()) || !decoded->Root()) return false;
        m_archive = std::move(decoded);
        m_archiveUrl = url;
    }
    setSource(url, QTextDocument::HtmlResource);
    return true;
}

const TMimePart* THTMLDocumentBrowser::archivePart(const QUrl& Name) const
{
    if (!m_archive) return nullptr;
    // Dropping the fragment makes a jump such as "#x" resolve to the archive's own URL, which
    // stands for the root page.
    const QUrl absolute = m_archiveUrl.resolved(Name).adjusted(QUrl::RemoveFragment);
    if (absolute == m_archiveUrl) return m_archive->Root();
    if (Name.scheme().compare(QLatin1String("cid"), Qt::CaseInsensitive) == 0)
        return m_archive->Find(Name.toString());
    // A reference relative to the page resolves beside the archive file:
    // take the same relative path against the page's own location.
    if (absolute.isLocalFile()) {
        // With the archive at /docs/help.mht, "img/a.png" first resolves to /docs/img/a.png and
        // turns back into "img/a.png", the name tried in the archive. A path starting with ".."
        // lies outside that folder and is skipped.
        const QString relative =
            QFileInfo(m_archiveUrl.toLocalFile()).dir().relativeFilePath(absolute.toLocalFile());
        if (!relative.startsWith(QLatin1String("..")))
            if (const TMimePart* part = m_archive->Find(relative)) return part;
    }
    // The last try takes the reference as it was given, which is how a full web address is looked
    // up.
    return m_archive->Find(Name.toString());
}

QVariant THTMLDocumentBrowser::loadResource(int Type, const QUrl& Name)
{
    if (m_archive) {
        if (const TMimePart* part = archivePart(Name)) {
            // Text parts are returned decoded to a string, other parts such as images as raw
            // bytes.
            if (part->MediaType.startsWith("text/")) return TMhtArchive::DecodeText(*part);
            return part->Body;
        }
        // Nothing outside the archive is fetched for an archived page.
        if (!Name.isLocalFile() && !Name.isRelative()) return {};
    }
    return QTextBrowser::loadResource(Type, Name);
}

// --- Form ------------------------------------------------------------------------

THTMLReaderForm::THTMLReaderForm(QWidget* Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("HTMLReaderForm"));
    setWindowTitle(QStringLiteral("Dokumentáció"));
    resize(800, 600);

    HTMLDocumentBrowser = new THTMLDocumentBrowser(this);
    HTMLDocumentBrowser->setObjectName(QStringLiteral("HTMLDocumentBrowser"));
    ProgressPanel = new QLabel(QStringLiteral("A dokumentáció betöltése folyamatban..."), this);
    ProgressPanel->setObjectName(QStringLiteral("ProgressPanel"));
    ProgressPanel->setAlignment(Qt::AlignCenter);
    // The panel lies over the browser outside the layout, so it needs an opaque background and its
    // geometry is set by hand.
    ProgressPanel->setAutoFillBackground(true);

    BezarAction = new QAction(QStringLiteral("Kilépés"), this);
    BezarAction->setObjectName(QStringLiteral("BezarAction"));
    BezarAction->setShortcut(Qt::Key_Escape);
    VisszaAction = new QAction(QStringLiteral("Vissza"), this);
    VisszaAction->setObjectName(QStringLiteral("VisszaAction"));
    VisszaAction->setShortcut(Qt::Key_Backspace);
    EloreAction = new QAction(QStringLiteral("Előre"), this);
    EloreAction->setObjectName(QStringLiteral("EloreAction"));
    NyomtatAction = new QAction(QStringLiteral("Nyomtatás"), this);
    NyomtatAction->setObjectName(QStringLiteral("NyomtatAction"));
    for (QAction* a : {BezarAction, VisszaAction, EloreAction, NyomtatAction}) {
        // Window context lets the shortcuts work whichever child widget has the focus.
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
    }
    VisszaAction->setEnabled(false);
    EloreAction->setEnabled(false);
    connect(BezarAction, &QAction::triggered, this, &QDialog::reject);
    connect(VisszaAction, &QAction::triggered, this, [this] { VisszaActionExecute(); });
    connect(EloreAction, &QAction::triggered, this, [this] { EloreActionExecute(); });
    connect(NyomtatAction, &QAction::triggered, this, [this] { NyomtatActionExecute(); });
    // The browser's history drives both actions, also when LoadHTMLDocument clears it, which
    // disables them.
    connect(HTMLDocumentBrowser, &QTextBrowser::backwardAvailable, VisszaAction, &QAction::setEnabled);
    connect(HTMLDocumentBrowser, &QTextBrowser::forwardAvailable, EloreAction, &QAction::setEnabled);
    connect(HTMLDocumentBrowser, &QTextBrowser::sourceChanged, this, [this] { navigateComplete(); });

    auto* toolBar = new QToolBar(this);
    toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto addTool = [toolBar](QAction* action, const char* name) {
        toolBar->addAction(action);
        auto* button = qobject_cast<QToolButton*>(toolBar->widgetForAction(action));
        button->setObjectName(QLatin1String(name));
        return button;
    };
    VisszaToolButton = addTool(VisszaAction, "VisszaToolButton");
    EloreToolButton = addTool(EloreAction, "EloreToolButton");
    PrintToolButton = addTool(NyomtatAction, "PrintToolButton");

    BezarButton = new QPushButton(QStringLiteral("Kilépés [ESC]"), this);
    BezarButton->setObjectName(QStringLiteral("BezarButton"));
    // Push buttons in a dialog are auto-default otherwise, and Enter could then close the window.
    BezarButton->setAutoDefault(false);
    connect(BezarButton, &QPushButton::clicked, BezarAction, &QAction::trigger);

    auto* top = new QHBoxLayout;
    top->addWidget(toolBar, 1);
    top->addWidget(BezarButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(HTMLDocumentBrowser, 1);
}

THTMLReaderForm::~THTMLReaderForm()
{
    // Destroying the form by another route also clears the global pointer, so that it does not
    // point to a dead object; the end of a different instance leaves it alone.
    if (HTMLReaderForm == this) HTMLReaderForm = nullptr;
}

void THTMLReaderForm::resizeEvent(QResizeEvent* Event)
{
    QDialog::resizeEvent(Event);
    ProgressPanel->setGeometry(HTMLDocumentBrowser->geometry());
}

void THTMLReaderForm::navigateComplete()
{
    ProgressPanel->lower();
    ProgressPanel->hide();
}

bool THTMLReaderForm::LoadHTMLDocument(const QString& FileName, int HelpContext)
{
    m_helpContext = HelpContext;
    ProgressPanel->setGeometry(HTMLDocumentBrowser->geometry());
    ProgressPanel->show();
    ProgressPanel->raise();
    // True means the file exists, even if reading it failed; ShowHTMLDocument opens the window on
    // that answer.
    if (!FileName.isEmpty() && QFileInfo(FileName).isFile()) {
        if (!HTMLDocumentBrowser->OpenFile(FileName)) {
            ShowWarningMessage(
                PlainTextToMarkup(QStringLiteral("A dokumentáció nem olvasható (%1)").arg(FileName)));
            return true;
        }
        // The first page starts the history: there is nothing to go back to.
        HTMLDocumentBrowser->clearHistory();
        navigateComplete();
        return true;
    }
    ShowWarningMessage(PlainTextToMarkup(QStringLiteral("A dokumentáció nem található (%1)").arg(FileName)));
    return false;
}

void THTMLReaderForm::VisszaActionExecute()
{
    // Back only undoes jumps inside a page.
    if (HTMLDocumentBrowser->source().hasFragment() || HTMLDocumentBrowser->source().toString().contains('#'))
        HTMLDocumentBrowser->backward();
}

void THTMLReaderForm::EloreActionExecute()
{
    HTMLDocumentBrowser->forward();
}

void THTMLReaderForm::NyomtatActionExecute()
{
    // The action is disabled before events are processed, so the button can be repainted as
    // disabled; user input stays queued meanwhile.
    NyomtatAction->setEnabled(false);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    QPrinter printer;
    TPrintDialog dialog;
    if (!dialog.Execute(printer, this)) {
        NyomtatAction->setEnabled(true);
        return;
    }
    QString error;
    if (!CanPrintTo(printer))
        error = QStringLiteral("a nyomtató nem érhető el");
    else {
        // print returns no result, so a failure is read from the printer's state afterwards.
        HTMLDocumentBrowser->document()->print(&printer);
        if (printer.printerState() == QPrinter::Error || printer.printerState() == QPrinter::Aborted)
            error = QStringLiteral("a nyomtató hibát jelzett");
    }
    if (!error.isEmpty()) {
        ShowWarningMessage(PlainTextToMarkup(
            QStringLiteral(
                "A nyomtatás során hiba történt (%1). Zárja be a programot, és újraindítás után kísérelje "
                "meg ismét a nyomtatást!")
                .arg(error)));
        // After an error the action stays disabled, in line with the message that asks for a
        // restart.
        return;
    }
    NyomtatAction->setEnabled(true);
}

bool ShowHTMLDocument(const QString& FileName, int HelpContext, const QString& Caption)
{
    Q_UNUSED(Caption);
    CreateFormIfNil(HTMLReaderForm);
    const bool exists = HTMLReaderForm->LoadHTMLDocument(FileName, HelpContext);
    // exec blocks until the window is closed, so the form can be freed right after it.
    if (exists) HTMLReaderForm->exec();
    FreeAndNilObject(HTMLReaderForm);
    return exists;
}

} // namespace library
