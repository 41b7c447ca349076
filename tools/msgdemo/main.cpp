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

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>

#include <cstdio>
#include <cstring>

namespace
{

class TThrowingObject : public QObject
{
public:
    bool event(QEvent* Event) override
    {
        if (Event->type() == QEvent::User) throw platform::EAbort(QStringLiteral("silent"));
        if (Event->type() == QEvent::User + 1) throw platform::Exception(QStringLiteral("Hibás adat: <a<b>"));
        return QObject::event(Event);
    }
};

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
    QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
    QCoreApplication::postEvent(&target, new QEvent(static_cast<QEvent::Type>(QEvent::User + 1)));
    QCoreApplication::processEvents();
    std::printf("survived\n");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const char* mode = argc > 1 ? argv[1] : "";
    if (std::strcmp(mode, "--no-window") == 0) return noWindow(argc, argv);
    if (std::strcmp(mode, "--handler-exception") == 0) return handlerException(argc, argv);

    library::TTalvexApplication app(argc, argv);
    if (std::strcmp(mode, "--progress") == 0) {
        library::ShowProgress(QStringLiteral("Mentés elkészítése folyamatban..."), QStringLiteral("Mentés"),
                              true, true, library::aviCopyFile);
        library::ProgressForm->ProgressBar->SetMax(100);
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 5000 && !library::ProgressCancelled) {
            library::ProgressSetPosition(static_cast<int>(clock.elapsed() / 50));
            library::ProgressProcessMessages();
        }
        library::CloseProgress();
        return 0;
    }
    if (std::strcmp(mode, "--login") == 0) {
        QString user = QStringLiteral("SYSDBA"), password, server = QStringLiteral("127.0.0.1");
        std::printf("%d\n", library::ShowSQLServerLogin(user, password, server, true) ? 1 : 0);
        return 0;
    }
    library::CreateMessageForm();
    library::ShowWarningMessage(QStringLiteral("A mentés <BOLD>nem</BOLD><NORMAL> készült el.\r\n"
                                               "Részletek: <LINK=https://example.org/mentes>súgó</L>"),
                                library::CaptionWarning);
    std::printf("%d\n", library::MessageForm->result());
    return 0;
}
