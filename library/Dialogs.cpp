/*
 * Runs the file, folder and print dialogs on Qt, or lets an installed handler answer in their
 * place. Both Execute methods go the same way: a process-wide handler is asked first, then a
 * missing GUI application counts as a cancel, and only then is the Qt dialog built from the stored
 * settings. For files, the optional OnCanClose check can turn a choice down on either path, and
 * the result is left in m_fileName. The handlers live in function-local statics shared by all
 * dialog objects, so setting one affects each later Execute of that dialog class.
 */
#include "library/Dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QPrintDialog>
#include <QPrinter>

namespace library
{

namespace
{
constexpr int MaxHandlerRounds = 20;

// A file dialog that runs a check before it closes with a choice.
class TCheckedFileDialog : public QFileDialog
{
public:
    using QFileDialog::QFileDialog;
    std::function<bool(const QString&)> Check;

    // A refused check returns without calling the base accept, which is what keeps the dialog
    // open. Only the first selected file is checked, and an empty selection goes straight to Qt.
    void accept() override
    {
        const QStringList files = selectedFiles();
        if (Check && !files.isEmpty() && !Check(files.constFirst())) return;
        QFileDialog::accept();
    }
};

TOpenDialog::THandler& fileHandler()
{
    // Built on first use, so a handler can be set even while other static objects are still being
    // constructed.
    static TOpenDialog::THandler handler;
    return handler;
}

TPrintDialog::THandler& printHandler()
{
    static TPrintDialog::THandler handler;
    return handler;
}

bool canShowDialogs()
{
    // The cast gives null both without an application object and for a plain QCoreApplication,
    // which cannot show widgets.
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}
} // namespace

TCommonDialog::TCommonDialog(TCommonDialogKind Kind, QObject* Owner) : QObject(Owner), m_kind(Kind) {}

TCommonDialog::~TCommonDialog() = default;

bool TCommonDialog::IsFileDialog() const
{
    switch (m_kind) {
    case TCommonDialogKind::Open:
    case TCommonDialogKind::Save:
    case TCommonDialogKind::OpenPicture:
    case TCommonDialogKind::SavePicture:
        return true;
    default:
        return false;
    }
}

TOpenDialog::TOpenDialog(QObject* Owner, TCommonDialogKind Kind) : TCommonDialog(Kind, Owner) {}

TOpenDialog::~TOpenDialog() = default;

bool TOpenDialog::IsSaveDialog() const
{
    return Kind() == TCommonDialogKind::Save || Kind() == TCommonDialogKind::SavePicture;
}

QString TOpenDialog::QtFilter(const QString& Filter)
{
    const QStringList parts = Filter.split(QLatin1Char('|'));
    QStringList result;
    // The parts go in pairs of description and patterns; a last part without a partner is dropped.
    // "Text|*.txt;*.log" becomes "Text (*.txt *.log)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        // Qt reads the patterns from the parentheses of the description.
        if (parts[i].contains(QLatin1Char('(')))
            result << parts[i];
        else
            result << QStringLiteral("%1 (%2)").arg(parts[i], patterns);
    }
    return result.join(QStringLiteral(";;"));
}

bool TOpenDialog::Execute(QWidget* Parent)
{
    if (const THandler& handler = fileHandler()) {
        // A bounded number of rounds: a handler that keeps giving the same
        // refused answer must not hang the caller.
        for (int round = 0; round < MaxHandlerRounds; ++round) {
            if (!handler(*this)) return false;
            if (!OnCanClose || OnCanClose(*this)) return true;
        }
        return false;
    }
    if (!canShowDialogs()) return false;
    TCheckedFileDialog dialog(Parent, m_title);
    if (OnCanClose) {
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        // The check reads the candidate through FileName(), so it is put in m_fileName for the
        // call. On refusal the earlier name comes back.
        dialog.Check = [this](const QString& FileName) {
            const QString previous = m_fileName;
            m_fileName = FileName;
            const bool allowed = OnCanClose(*this);
            if (!allowed) m_fileName = previous;
            return allowed;
        };
    }
    // The folder case returns early, so filter, default extension and overwrite prompt do not
    // apply to it. The check set above does.
    if (Kind() == TCommonDialogKind::Folder) {
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        if (!m_initialDir.isEmpty()) dialog.setDirectory(m_initialDir);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
        m_fileName = dialog.selectedFiles().constFirst();
        return true;
    }
    dialog.setAcceptMode(IsSaveDialog() ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(IsSaveDialog() ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (!m_filter.isEmpty()) dialog.setNameFilter(QtFilter(m_filter));
    // The extension may be given with or without its dot: ".txt" and "txt" work alike.
    if (!m_defaultExt.isEmpty())
        dialog.setDefaultSuffix(m_defaultExt.startsWith('.') ? m_defaultExt.mid(1) : m_defaultExt);
    if (!m_initialDir.isEmpty()) dialog.setDirectory(m_initialDir);
    if (!m_fileName.isEmpty()) dialog.selectFile(m_fileName);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !m_overwritePrompt);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    m_fileName = dialog.selectedFiles().constFirst();
    return true;
}

void TOpenDialog::SetHandler(THandler Handler)
{
    fileHandler() = std::move(Handler);
}

// This refers to the live handler, so whoever wants to restore it later must copy it before
// calling SetHandler, as TDialogHandlerScope does.
const TOpenDialog::THandler& TOpenDialog::Handler()
{
    return fileHandler();
}

TPrintDialog::TPrintDialog(QObject* Owner) : TCommonDialog(TCommonDialogKind::Print, Owner) {}

TPrintDialog::~TPrintDialog() = default;

bool TPrintDialog::Execute(QPrinter& Printer, QWidget* Parent)
{
    // The handler's answer is final here; there is no check and no second round as with files.
    if (const THandler& handler = printHandler()) return handler(*this, Printer);
    if (!canShowDialogs()) return false;
    QPrintDialog dialog(&Printer, Parent);
    dialog.setOption(QAbstractPrintDialog::PrintToFile, m_printToFile);
    return dialog.exec() == QDialog::Accepted;
}

bool CanPrintTo(const QPrinter& Printer)
{
    if (!Printer.isValid()) return false;
    return Printer.outputFormat() != QPrinter::PdfFormat || !Printer.outputFileName().isEmpty();
}

void TPrintDialog::SetHandler(THandler Handler)
{
    printHandler() = std::move(Handler);
}

const TPrintDialog::THandler& TPrintDialog::Handler()
{
    return printHandler();
}

} // namespace library
