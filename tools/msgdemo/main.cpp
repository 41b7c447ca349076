// Shows the message box, the progress window or the login dialog on a
// display (for looking at them under xvfb-run), and runs the routines without
// windows:
//   msgdemo                     warning box with two lines, a bold word and a link
//   msgdemo --progress          progress window with animation and bar (5 s)
//   msgdemo --login             server administrator login dialog
//   msgdemo --no-window         routines without a QApplication: logged, default answers
//   msgdemo --handler-exception exceptions thrown by event handlers, logged

#include "library/CommonMessages.h"
#include "library/MessageUnit.h"
#include "library/ProgressUnit.h"
#include "library/SQLServerPasswordUnit.h"
#include "library/TalvexApplication.h"
#include "platform/Exceptions.h"
#include "tools/toolsupport/ToolCommandLine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>

#include <cstdio>

namespace
{

// Runs one demonstration of the library's message, progress or login windows, chosen by a single
// optional argument. main turns argv into a list and passes it to run, which checks the argument
// before any application object exists, because each mode builds its own: noWindow a plain
// QCoreApplication, the others a TTalvexApplication. What a mode reports goes to stdout as short
// numbers or one word.
const tools::TTool tool("msgdemo",
                        "usage: msgdemo [--progress | --login | --no-window | --handler-exception]\n"
                        "  (no option)          the warning box with two lines, a bold word and a link\n"
                        "  --progress           the progress window with animation and bar (5 s)\n"
                        "  --login              the server administrator login dialog\n"
                        "  --no-window          the routines without a window: logged, default answers\n"
                        "  --handler-exception  exceptions thrown by event handlers, logged\n"
                        "The window modes need a display (DISPLAY, or xvfb-run).\n");

class TThrowingObject : public QObject
{
public:
    // Throws for the two user events that handlerException posts and leaves the rest to QObject.
    // QEvent::User is 1000, so event 1000 raises EAbort and 1001 raises an ordinary Exception with
    // a text.
    bool event(QEvent* Event) override
    {
        if (Event->type() == QEvent::User) throw platform::EAbort(QStringLiteral("silent"));
        if (Event->type() == QEvent::User + 1) throw platform::Exception(QStringLiteral("Hibás adat: <a<b>"));
        return QObject::event(Event);
    }
};

// Only a QCoreApplication exists here, and Qt ends the process if a widget is created without a
// QApplication. The library calls below must therefore get by without building a window.
int noWindow(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    library::ShowWarningMessage(QStringLiteral("Figyelem: <BOLD>nincs</BOLD> kijelző"));
    std::printf("%d %d\n", library::AskQuestion(QStringLiteral("Folytatja?"), 256),
                library::AskQuestion(QStringLiteral("Folytatja?")));
    library::ShowProgress(QStringLiteral("Mentés elkészítése folyamatban..."), QStringLiteral("Mentés"),
                          false, true);
    library::ProgressSetPosition(3);
    std::printf("%d\n", library::IsProgressVisible() ? 1 : 0);
    return 0;
}

int handlerException(int argc, char** argv)
{
    library::TTalvexApplication app(argc, argv);
    library::SetMessageSink(&library::LoggingMessageSink());
    TThrowingObject target;
    // postEvent takes ownership of the event, so it has to come from new. Nothing is delivered
    // until processEvents, which hands over the two events in the order they were posted.
    QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
    QCoreApplication::postEvent(&target, new QEvent(static_cast<QEvent::Type>(QEvent::User + 1)));
    QCoreApplication::processEvents();
    // Reached only if neither exception escaped from processEvents.
    std::printf("survived\n");
    return 0;
}

int run(int argc, char** argv, const QStringList& args)
{
    if (args.size() > 1) throw tools::TUsageError{QStringLiteral("unexpected argument: %1").arg(args.at(1))};
    const QString mode = args.value(0);
    // Comes before the display check because this mode also has to work without one.
    if (mode == QLatin1String("--no-window")) return noWindow(argc, argv);
    if (!mode.isEmpty() && mode != QLatin1String("--handler-exception") && mode != QLatin1String("--progress") &&
        mode != QLatin1String("--login"))
        throw tools::TUsageError{QStringLiteral("unknown option: %1").arg(mode)};
    // Qt aborts the process when a GUI application cannot reach its display, so this is tested
    // before TTalvexApplication is constructed.
    if (!tools::DisplayAvailable())
        return tool.Fail(QStringLiteral("no display to show the window on (set DISPLAY or run it under xvfb-run)"));
    if (mode == QLatin1String("--handler-exception")) return handlerException(argc, argv);

    library::TTalvexApplication app(argc, argv);
    if (mode == QLatin1String("--progress")) {
        library::ShowProgress(QStringLiteral("Mentés elkészítése folyamatban..."), QStringLiteral("Mentés"),
                              true, true, library::aviCopyFile);
        library::ProgressForm->ProgressBar->SetMax(100);
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 5000 && !library::ProgressCancelled) {
            // One step per 50 ms: 2500 ms gives 50 and 4999 ms gives 99, which matches the maximum
            // of 100 for five seconds.
            library::ProgressSetPosition(static_cast<int>(clock.elapsed() / 50));
            // app.exec() is not called in this mode, so pending events have to be handled from
            // inside the loop.
            library::ProgressProcessMessages();
        }
        library::CloseProgress();
        return 0;
    }
    if (mode == QLatin1String("--login")) {
        QString user = QStringLiteral("SYSDBA"), password, server = QStringLiteral("127.0.0.1");
        std::printf("%d\n", library::ShowSQLServerLogin(user, password, server, true) ? 1 : 0);
        return 0;
    }
    // The form is created first so that its result can be read through MessageForm once the
    // warning has returned.
    library::CreateMessageForm();
    library::ShowWarningMessage(QStringLiteral("A mentés <BOLD>nem</BOLD><NORMAL> készült el.\r\n"
                                               "Részletek: <LINK=https://example.org/mentes>súgó</L>"),
                                library::CaptionWarning);
    std::printf("%d\n", library::MessageForm->result());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    tools::PrepareToolEnvironment(false);
    QStringList args;
    // No application object exists yet to supply arguments(), so argv is decoded by hand. The
    // program name is skipped, which makes args.at(0) the mode.
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    return tool.Run(args, [&](const QStringList& a) { return run(argc, argv, a); });
}
