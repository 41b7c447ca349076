// uiscript [--program-folder DIR] SCRIPT
//
// Runs Duvedoredi in this process and drives it line by line:
//   start                 create and show the main window
//   click NAME            press the widget named NAME in the active window
//   key KEY               a key ("F3", "Return", "Esc", "PgDown", "Ctrl+A") to the focus widget
//   type TEXT             the characters of TEXT to the focus widget
//   wait CLASS            until the active window (the top modal one when any) is of class CLASS
//   answer Yes|No|OK|Cancel   the answer of the next message box
//   file PATH / file-cancel   the answer of the next file or folder dialog
//   expect TEXT           TEXT is the caption or a visible text of the active window
//   grab FILE.png         a picture of the active window
//   messages FILE         every message shown so far: caption TAB text, one per line
//   quit                  close every window and end
// A failing line ends the run with status 1 and "line N: ..." on stderr.
#include "returns_ui/Main.h"
#include "library/CommonMessages.h"
#include "library/Dialogs.h"
#include "library/MessageUnit.h"
#include "library/ProgressUnit.h"
#include "library/TalvexApplication.h"
#include "tools/toolsupport/ToolCommandLine.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <QTextStream>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <vector>

namespace
{

QWidget* activeWindow()
{
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    if (QWidget* active = QApplication::activeWindow()) return active;
    QWidget* last = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && qobject_cast<QDialog*>(w)) last = w;
    return last;
}

QString className(const QWidget* w)
{
    QString name = QString::fromLatin1(w->metaObject()->className());
    const qsizetype colon = name.lastIndexOf(QLatin1Char(':'));
    return colon >= 0 ? name.mid(colon + 1) : name;
}

void collectTexts(QWidget* window, QStringList& texts)
{
    texts << window->windowTitle();
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(window)) continue;
        if (auto* l = qobject_cast<QLabel*>(w)) texts << l->text();
        if (auto* b = qobject_cast<QAbstractButton*>(w)) texts << b->text();
        if (auto* e = qobject_cast<QLineEdit*>(w)) texts << e->text();
        if (auto* m = qobject_cast<QPlainTextEdit*>(w)) texts << m->toPlainText();
        if (auto* c = qobject_cast<QComboBox*>(w)) texts << c->currentText();
        if (auto* g = qobject_cast<QGroupBox*>(w)) texts << g->title();
        if (auto* v = qobject_cast<QAbstractItemView*>(w)) {
            const QAbstractItemModel* m = v->model();
            if (!m) continue;
            for (int r = 0; r < m->rowCount(); ++r)
                for (int c = 0; c < m->columnCount(); ++c)
                    texts << m->index(r, c).data().toString();
        }
    }
}

class TScriptRunner : public QObject
{
public:
    TScriptRunner(QStringList lines, QString programFolder)
        : m_lines(std::move(lines)), m_programFolder(std::move(programFolder))
    {
        library::SetMessageSink(&m_sink);
        library::TOpenDialog::SetHandler([this](library::TOpenDialog& dialog) {
            if (m_files.empty()) return false;
            const QString next = m_files.front();
            m_files.pop_front();
            if (next.isNull()) return false;
            dialog.SetFileName(next);
            return true;
        });
        qApp->installEventFilter(this);
        m_waitLimit.setSingleShot(true);
        QObject::connect(&m_waitLimit, &QTimer::timeout, this,
                         [this] { fail(QStringLiteral("no %1 window within 30 s").arg(m_waitingFor)); });
    }

    void scheduleNext()
    {
        QTimer::singleShot(0, this, [this] { step(); });
    }
    int result() const { return m_result; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!m_waitingFor.isEmpty() && watched->isWidgetType()) {
            const QEvent::Type t = event->type();
            if (t == QEvent::Show || t == QEvent::Hide || t == QEvent::WindowActivate || t == QEvent::Close)
                QTimer::singleShot(0, this, [this] { checkWait(); });
        }
        return false;
    }

private:
    void fail(const QString& text)
    {
        std::fprintf(stderr, "line %d: %s\n", m_current, text.toUtf8().constData());
        std::fflush(stderr);
        std::_Exit(1);
    }

    void checkWait()
    {
        if (m_waitingFor.isEmpty()) return;
        QWidget* w = activeWindow();
        if (!w || !w->isVisible() || (className(w) != m_waitingFor && w->objectName() != m_waitingFor))
            return;
        m_waitingFor.clear();
        m_waitLimit.stop();
        scheduleNext();
    }

    void closeEverything()
    {
        // The top modal window first: each one returns from its own loop.
        if (QWidget* modal = QApplication::activeModalWidget()) {
            if (auto* d = qobject_cast<QDialog*>(modal))
                d->reject();
            else
                modal->close();
            QTimer::singleShot(0, this, [this] { closeEverything(); });
            return;
        }
        if (m_main) m_main->hide();
        QCoreApplication::exit(m_result);
    }

    // An action still running (it lets the application process events while
    // it works, under a progress window) keeps the next line waiting, unless
    // it opened a window of its own on top.
    bool actionRunning() const
    {
        if (library::IsProgressVisible()) return true;
        return !m_actionWindows.empty() && activeWindow() == m_actionWindows.back();
    }

    void step()
    {
        if (actionRunning()) {
            QTimer::singleShot(10, this, [this] { step(); });
            return;
        }
        if (m_next >= m_lines.size()) {
            closeEverything();
            return;
        }
        m_current = static_cast<int>(m_next) + 1;
        const QString line = m_lines.at(m_next++).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) {
            scheduleNext();
            return;
        }
        const qsizetype blank = line.indexOf(QLatin1Char(' '));
        const QString command = blank < 0 ? line : line.left(blank);
        const QString arg = blank < 0 ? QString() : line.mid(blank + 1);
        if (command == QLatin1String("wait")) {
            m_waitingFor = arg.trimmed();
            m_waitLimit.start(30000);
            checkWait();
            return;
        }
        if (command == QLatin1String("quit")) {
            closeEverything();
            return;
        }
        // The next line is queued before acting: an action that opens a modal
        // window returns only when that window closes.
        scheduleNext();
        if (command == QLatin1String("start")) {
            m_main = std::make_unique<returns_ui::TMainForm>(m_programFolder);
            library::CreateMessageForm();
            m_main->show();
            m_main->activateWindow();
        } else if (command == QLatin1String("answer")) {
            static const QMap<QString, int> answers = {{QStringLiteral("Yes"), library::IDYES},
                                                       {QStringLiteral("No"), library::IDNO},
                                                       {QStringLiteral("OK"), library::IDOK},
                                                       {QStringLiteral("Cancel"), library::IDCANCEL}};
            if (!answers.contains(arg)) fail(QStringLiteral("unknown answer: %1").arg(arg));
            m_sink.AddNextAnswer(answers.value(arg));
        } else if (command == QLatin1String("file")) {
            m_files.push_back(arg);
        } else if (command == QLatin1String("file-cancel")) {
            m_files.push_back(QString());
        } else if (command == QLatin1String("messages")) {
            QFile f(arg);
            if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
                fail(QStringLiteral("cannot write %1").arg(arg));
            QTextStream out(&f);
            for (const auto& shown : m_sink.Shown()) {
                QString text = shown.Request.PlainText();
                text.replace(QLatin1String("\r\n"), QLatin1String(" "))
                    .replace(QLatin1Char('\n'), QLatin1Char(' '));
                out << shown.Request.Caption << '\t' << text << '\n';
            }
            out.flush();
            if (f.error() != QFile::NoError) fail(QStringLiteral("cannot write %1").arg(arg));
        } else {
            QWidget* window = activeWindow();
            if (!window) fail(QStringLiteral("no active window"));
            m_actionWindows.push_back(window);
            // Keys reach a window's shortcuts only while it is the active one;
            // a platform without a window manager does not give the activation
            // back when a dialog on top closes.
            if (QApplication::activeWindow() != window) {
                window->activateWindow();
                QApplication::processEvents();
            }
            struct Pop
            {
                std::vector<QWidget*>& windows;
                ~Pop() { windows.pop_back(); }
            } pop{m_actionWindows};
            if (command == QLatin1String("click")) {
                auto* target = window->findChild<QWidget*>(arg);
                if (!target || !target->isVisibleTo(window))
                    fail(QStringLiteral("no widget named %1").arg(arg));
                if (!target->isEnabled()) fail(QStringLiteral("%1 is disabled").arg(arg));
                if (auto* button = qobject_cast<QAbstractButton*>(target))
                    button->click();
                else
                    QTest::mouseClick(target, Qt::LeftButton);
            } else if (command == QLatin1String("key")) {
                const QKeySequence seq = QKeySequence::fromString(arg);
                if (seq.isEmpty()) fail(QStringLiteral("unknown key: %1").arg(arg));
                QWidget* focus = QApplication::focusWidget();
                if (!focus || focus->window() != window) focus = window;
                const QKeyCombination k = seq[0];
                QTest::keyClick(focus, k.key(), k.keyboardModifiers());
            } else if (command == QLatin1String("type")) {
                // Asked again for every character: the first one typed into a
                // grid opens its in-place editor, which takes the focus.
                for (const QChar c : arg) {
                    QWidget* focus = QApplication::focusWidget();
                    if (!focus) fail(QStringLiteral("nothing has the focus"));
                    QTest::sendKeyEvent(QTest::Click, focus, Qt::Key_unknown, QString(c), Qt::NoModifier);
                }
            } else if (command == QLatin1String("expect")) {
                QStringList texts;
                collectTexts(window, texts);
                bool found = false;
                for (const QString& t : texts)
                    found = found || t.contains(arg);
                if (!found)
                    fail(QStringLiteral("\"%1\" is not shown in %2 \"%3\"")
                             .arg(arg, className(window), window->windowTitle()));
            } else if (command == QLatin1String("grab")) {
                if (!window->grab().save(arg)) fail(QStringLiteral("cannot write %1").arg(arg));
            } else {
                fail(QStringLiteral("unknown command: %1").arg(command));
            }
        }
    }

    QStringList m_lines;
    QString m_programFolder;
    qsizetype m_next = 0;
    int m_current = 0;
    int m_result = 0;
    QString m_waitingFor;
    QTimer m_waitLimit;
    std::deque<QString> m_files;
    std::vector<QWidget*> m_actionWindows;
    library::TScriptedMessageSink m_sink;
    std::unique_ptr<returns_ui::TMainForm> m_main;
};

} // namespace

int main(int argc, char** argv)
{
    static const tools::TTool tool(
        "uiscript", "usage: uiscript [--program-folder DIR] SCRIPT\n"
                    "Runs the tax-return program in this process and drives its windows from SCRIPT;\n"
                    "a failing line ends the run with status 1 and \"line N: ...\" on standard error.\n");
    QStringList raw;
    for (int i = 1; i < argc; ++i)
        raw << QString::fromLocal8Bit(argv[i]);
    return tool.Run(raw, [&](const QStringList& args) {
        const tools::TToolArgs options(args, 0, {QStringLiteral("--program-folder")});
        options.ExpectPositional(1, 1);
        const QString scriptFile = options.At(0);
        QFile file(scriptFile);
        if (!file.open(QIODevice::ReadOnly))
            return tool.Fail(QStringLiteral("cannot read %1").arg(scriptFile));
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        // Offscreen unless a display is there: the windows are driven, not looked at.
        tools::PrepareToolEnvironment(!tools::DisplayAvailable());
        library::TTalvexApplication app(argc, argv);
        TScriptRunner runner(lines, options.Value(QStringLiteral("--program-folder")));
        runner.scheduleNext();
        const int status = app.exec();
        library::SetMessageSink(nullptr);
        library::TOpenDialog::SetHandler(nullptr);
        return status;
    });
}
