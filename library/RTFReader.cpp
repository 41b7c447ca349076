/*
 * Shows an RTF document in a read-only dialog by rewriting its character set marks to
 * Windows-1250, running the external unrtf converter on the result and displaying the HTML it
 * prints. The load methods first set the caption and the commands, then keep the unchanged bytes
 * and pass them on to the conversion. Saving writes those kept bytes, while printing uses the
 * document on display. The conversion is synchronous, so the calling thread waits for unrtf. When
 * it fails, the viewer shows the error text in place of the document.
 */
#include "library/RTFReader.h"

#include "library/CommonMessages.h"
#include "library/Dialogs.h"
#include "library/FormattedLabelUnit.h"
#include "platform/SafeSave.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace library
{

namespace
{
bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}
} // namespace

// Copies the input token by token and changes only a few control words; the rest passes through
// byte for byte. Replacements change the length, so i and p are positions in the input, while
// rtfWordEnd is a position in out.
QByteArray PrepareRtfForWin1250(const QByteArray& Rtf)
{
    QByteArray out;
    out.reserve(Rtf.size() + 16);
    bool codePageSeen = false;
    qsizetype rtfWordEnd = -1; // where "\ansicpg1250" goes when the file has none
    qsizetype i = 0;
    const qsizetype n = Rtf.size();
    while (i < n) {
        const char c = Rtf[i];
        if (c != '\\' || i + 1 >= n || !isLetter(Rtf[i + 1])) {
            // Plain text, groups and control symbols ("\'e9", "\\", "\{").
            out += c;
            // The character after the backslash is copied along with it. In "\\par" the second
            // backslash would otherwise be taken as the start of the control word "\par", though
            // it is an escaped backslash followed by plain text.
            if (c == '\\' && i + 1 < n) out += Rtf[++i];
            ++i;
            continue;
        }
        qsizetype p = i + 1;
        // The bound stops a word at 32 letters, since p - i counts the backslash as well.
        while (p < n && isLetter(Rtf[p]) && p - i <= 32)
            ++p;
        const QByteArray word = Rtf.mid(i + 1, p - i - 1);
        const qsizetype paramStart = p;
        if (p < n && Rtf[p] == '-') ++p;
        while (p < n && isDigit(Rtf[p]))
            ++p;
        const QByteArray param = Rtf.mid(paramStart, p - paramStart);
        const bool hasSpace = p < n && Rtf[p] == ' ';

        if (word == "ansicpg") {
            out += "\\ansicpg1250";
            codePageSeen = true;
        } else if (word == "fcharset" && param != "2") {
            out += "\\fcharset238";
        } else {
            out += Rtf.mid(i, p - i);
        }
        // One space after a control word is its delimiter and not text. It has to be consumed
        // before the checks below, which look at the first byte after the word.
        if (hasSpace) {
            out += ' ';
            ++p;
        }
        // Only the first "\rtf" counts; this is taken after its parameter and delimiter have been
        // written.
        if (word == "rtf" && rtfWordEnd < 0) rtfWordEnd = out.size();
        // unrtf loses the rest of a word after a plain fallback character
        // ("\u337?xy" gives only "ő"); the same character as an escape is
        // read correctly and means the same to every reader.
        if (word == "u" && !param.isEmpty() && p < n && Rtf[p] != '\\' && Rtf[p] != '{' && Rtf[p] != '}' &&
            Rtf[p] != '\r' && Rtf[p] != '\n') {
            out += "\\'" + QByteArray::number(static_cast<unsigned char>(Rtf[p]), 16).rightJustified(2, '0');
            ++p;
        }
        // The bytes after "\bin" are raw data and may contain backslashes, so they are copied
        // without scanning. The clamp limits the count to what is left of the input and turns a
        // negative one into 0; a missing count also reads as 0.
        if (word == "bin") {
            const qsizetype count = std::clamp<qsizetype>(param.toLongLong(), 0, n - p);
            out += Rtf.mid(p, count);
            p += count;
        }
        i = p;
    }
    if (!codePageSeen && rtfWordEnd >= 0) {
        // After "\rtf1" and its delimiter; keep the delimiter a delimiter.
        const bool spaced = rtfWordEnd > 0 && out[rtfWordEnd - 1] == ' ';
        // "{\rtf1 Text}" becomes "{\rtf1\ansicpg1250 Text}": the word goes in front of the space,
        // which then ends the new word. Placed after it, the T of "Text" would be read as part of
        // the text right behind 1250, with no delimiter between them.
        out.insert(spaced ? rtfWordEnd - 1 : rtfWordEnd, "\\ansicpg1250");
    }
    return out;
}

// Html stays empty on every failure, and Error then holds a message for the user. The temporary
// folder is removed with its contents on each way out.
bool ConvertRtfToHtml(const QByteArray& Rtf, QString& Html, QString& Error)
{
    Html.clear();
    Error.clear();
    const QString unrtf = QStandardPaths::findExecutable(QStringLiteral("unrtf"));
    if (unrtf.isEmpty()) {
        Error = QStringLiteral("Az RTF dokumentum megjelenítéséhez szükséges unrtf program nincs telepítve.");
        return false;
    }
    // unrtf reads a file; pictures it would write go nowhere (--nopict), and
    // it runs in a private folder anyway.
    QTemporaryDir dir;
    if (!dir.isValid()) {
        Error = QStringLiteral("Nem hozható létre átmeneti mappa: %1").arg(dir.errorString());
        return false;
    }
    const QString input = dir.filePath(QStringLiteral("document.rtf"));
    {
        // The inner block closes the file before unrtf is started on it.
        QFile f(input);
        if (!f.open(QIODevice::WriteOnly) || f.write(PrepareRtfForWin1250(Rtf)) < 0 || !f.flush()) {
            Error = QStringLiteral("Az átmeneti fájl nem írható: %1").arg(f.errorString());
            return false;
        }
    }
    QProcess process;
    process.setWorkingDirectory(dir.path());
    // With the null device as its input the child cannot wait for anything on the standard input
    // of this program.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(unrtf, {QStringLiteral("--html"), QStringLiteral("--nopict"), input});
    if (!process.waitForStarted(10000)) {
        Error = QStringLiteral("Az unrtf program nem indítható: %1").arg(process.errorString());
        return false;
    }
    // Waiting also collects the child's output, so a long document does not block it on a full
    // pipe. After 60 seconds it is killed and given up to 5 more to end, before the process object
    // and then the folder are destroyed.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished(5000);
        Error = QStringLiteral("Az unrtf program nem fejezte be az átalakítást.");
        return false;
    }
    const QByteArray output = process.readAllStandardOutput();
    // A zero exit code alone is not enough: empty output is treated as a failure too, since the
    // viewer would otherwise show a blank page without a reason.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0 || output.isEmpty()) {
        Error = QStringLiteral("Az RTF dokumentum nem alakítható át (%1).")
                    .arg(QString::fromLocal8Bit(process.readAllStandardError()).trimmed());
        return false;
    }
    // unrtf writes UTF-8 (and entities for most letters).
    Html = QString::fromUtf8(output);
    return true;
}

// --- The viewer window -----------------------------------------------------------

namespace
{
// A button that shows and runs an action.
void bindButton(QPushButton* Button, QAction* Action)
{
    QObject::connect(Button, &QPushButton::clicked, Action, &QAction::trigger);
    auto sync = [Button, Action] {
        Button->setEnabled(Action->isEnabled());
        Button->setVisible(Action->isVisible());
    };
    // The button is the context object, so the connection ends with it. The changed signal reports
    // later changes only, which is why sync also runs once directly.
    QObject::connect(Action, &QAction::changed, Button, sync);
    sync();
}
} // namespace

TDocumentReaderForm::TDocumentReaderForm(QWidget* Parent) : QDialog(Parent)
{
    resize(640, 480);
    m_viewer = new QTextBrowser(this);
    m_viewer->setReadOnly(true);
    // Clicking a link must not make the viewer load another page over the document.
    m_viewer->setOpenLinks(false);
    m_viewer->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_viewer->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    MentButton = new QPushButton(QStringLiteral("Mentés [F9]"), this);
    MentButton->setObjectName(QStringLiteral("MentButton"));
    NyomtatButton = new QPushButton(QStringLiteral("Nyomtatás [F2]"), this);
    NyomtatButton->setObjectName(QStringLiteral("NyomtatButton"));
    BezarButton = new QPushButton(QStringLiteral("Bezár [Esc]"), this);
    BezarButton->setObjectName(QStringLiteral("BezarButton"));
    // Push buttons in a QDialog are auto-default, and Enter would press one of them.
    for (QPushButton* b : {MentButton, NyomtatButton, BezarButton})
        b->setAutoDefault(false);

    BezarAction = new QAction(QStringLiteral("Bezár"), this);
    BezarAction->setObjectName(QStringLiteral("BezarAction"));
    BezarAction->setShortcut(Qt::Key_Escape);
    NyomtatAction = new QAction(QStringLiteral("Nyomtatás"), this);
    NyomtatAction->setObjectName(QStringLiteral("NyomtatAction"));
    NyomtatAction->setShortcut(Qt::Key_F2);
    MentAction = new QAction(QStringLiteral("Mentés"), this);
    MentAction->setObjectName(QStringLiteral("MentAction"));
    MentAction->setShortcut(Qt::Key_F9);
    // No menu holds these actions; adding them to the dialog is what makes F2, F9 and Esc work in
    // its window.
    for (QAction* a : {BezarAction, NyomtatAction, MentAction}) {
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
    }
    connect(BezarAction, &QAction::triggered, this, &QDialog::reject);
    connect(NyomtatAction, &QAction::triggered, this, [this] { NyomtatActionExecute(); });
    connect(MentAction, &QAction::triggered, this, [this] { MentActionExecute(); });
    bindButton(MentButton, MentAction);
    bindButton(NyomtatButton, NyomtatAction);
    bindButton(BezarButton, BezarAction);

    SaveDialog1 = new TSaveDialog(this);
    SaveDialog1->setObjectName(QStringLiteral("SaveDialog1"));
    SaveDialog1->SetTitle(QStringLiteral("Mentés"));
    SaveDialog1->SetDefaultExt(QStringLiteral(".rtf"));
    SaveDialog1->SetFilter(QStringLiteral("Rich Text fájlok (*.rtf)|*.rtf|Minden fájl (*.*)|*.*"));
    SaveDialog1->SetOverwritePrompt(true);
    SaveDialog1->SetPathMustExist(true);
    PrintDialog1 = new TPrintDialog(this);
    PrintDialog1->setObjectName(QStringLiteral("PrintDialog1"));
    PrintDialog1->SetPrintToFileEnabled(false);

    auto* plate = new QHBoxLayout;
    plate->addWidget(MentButton);
    plate->addStretch(1);
    plate->addWidget(NyomtatButton);
    plate->addWidget(BezarButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_viewer, 1);
    layout->addLayout(plate);
}

TDocumentReaderForm::~TDocumentReaderForm() = default;

QString TDocumentReaderForm::PlainText() const
{
    return m_viewer->toPlainText();
}

// An empty PrintTitle or SaveFileName switches that command off. Disabling the action stops its
// shortcut, and the button follows through bindButton.
void TDocumentReaderForm::setUp(const QString& Caption, const QString& PrintTitle,
                                const QString& SaveFileName)
{
    setWindowTitle(Caption);
    m_printTitle = PrintTitle;
    SaveDialog1->SetFileName(SaveFileName);
    NyomtatAction->setEnabled(!PrintTitle.isEmpty());
    NyomtatAction->setVisible(!PrintTitle.isEmpty());
    MentAction->setEnabled(!SaveFileName.isEmpty());
    MentAction->setVisible(!SaveFileName.isEmpty());
}

void TDocumentReaderForm::showMessage(const QString& Text)
{
    m_viewer->setPlainText(Text);
}

bool TDocumentReaderForm::showRtf(const QByteArray& Rtf)
{
    QString html, error;
    if (!ConvertRtfToHtml(Rtf, html, error)) {
        showMessage(error);
        return false;
    }
    m_viewer->setHtml(html);
    return true;
}

// m_bytes is the document as it was loaded, not the copy prepared for unrtf, so saving works even
// when the conversion has failed.
bool TDocumentReaderForm::saveTo(const QString& FileName)
{
    QString error;
    if (!platform::TrySaveFileSafely(FileName, m_bytes, &error)) {
        ShowErrorMessage(PlainTextToMarkup(error));
        return false;
    }
    return true;
}

void TDocumentReaderForm::MentActionExecute()
{
    // The check covers calls that do not come through the shortcut or the button.
    if (!MentAction->isEnabled()) return;
    if (SaveDialog1->Execute(this)) saveTo(SaveDialog1->FileName());
}

void TDocumentReaderForm::NyomtatActionExecute()
{
    if (!NyomtatAction->isEnabled()) return;
    QPrinter printer;
    if (!PrintDialog1->Execute(printer, this)) return;
    printer.setDocName(m_printTitle);
    if (!CanPrintTo(printer)) {
        ShowErrorMessage(QStringLiteral("Nincs elérhető nyomtató."));
        return;
    }
    // This prints what the viewer holds, which is the converted HTML or, after a failed
    // conversion, the error text. The printer's state is meaningful only afterwards, so it is
    // tested below.
    m_viewer->document()->print(&printer);
    if (printer.printerState() == QPrinter::Error || printer.printerState() == QPrinter::Aborted)
        ShowErrorMessage(PlainTextToMarkup(QStringLiteral("A nyomtatás nem sikerült: %1").arg(m_printTitle)));
}

// ReaderRichEdit is a second pointer to the base class's viewer, which the base constructor has
// already created by then.
TRTFReaderForm::TRTFReaderForm(QWidget* Parent) : TDocumentReaderForm(Parent), ReaderRichEdit(m_viewer)
{
    setObjectName(QStringLiteral("RTFReaderForm"));
    ReaderRichEdit->setObjectName(QStringLiteral("ReaderRichEdit"));
}

TRTFReaderForm::~TRTFReaderForm() = default;

// False means that there is no stream, that it cannot be opened or that the conversion failed. The
// caption and the commands are set in each of these cases, because setUp runs first.
bool TRTFReaderForm::LoadDocument(QIODevice* Stream, const QString& Caption, const QString& PrintTitle,
                                  const QString& SaveFileName)
{
    setUp(Caption, PrintTitle, SaveFileName);
    if (!Stream) return false;
    if (!Stream->isOpen() && !Stream->open(QIODevice::ReadOnly)) return false;
    // The stream may have been read before, so reading starts from its beginning.
    Stream->seek(0);
    m_bytes = Stream->readAll();
    return showRtf(m_bytes);
}

// Unlike LoadDocument, this returns false only for a file that does not exist. An empty name sets
// up the window without loading anything, and a file that cannot be read or converted still
// returns true, with the reason shown in the viewer.
bool TRTFReaderForm::LoadDocumentFromFile(const QString& FileName, const QString& Caption,
                                          const QString& PrintTitle, const QString& SaveFileName)
{
    setUp(Caption, PrintTitle, SaveFileName);
    if (FileName.isEmpty()) return true;
    QFile file(FileName);
    if (!file.exists()) return false;
    if (file.open(QIODevice::ReadOnly)) {
        m_bytes = file.readAll();
        showRtf(m_bytes);
    } else {
        showMessage(QStringLiteral("A fájl nem olvasható (%1): %2").arg(FileName, file.errorString()));
    }
    return true;
}

} // namespace library
