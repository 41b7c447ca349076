#include "library/TalvexApplication.h"
#include "platform/XdgFolders.h"

#include "library/CommonMessages.h"
#include "library/FormattedLabelUnit.h"
#include "platform/Exceptions.h"

namespace library
{

// The runtime folder must exist before Qt looks for it (it warns otherwise).
TTalvexApplication::TTalvexApplication(int& Argc, char** Argv)
    : QApplication((platform::PrepareRuntimeFolder(), Argc), Argv)
{
}

bool TTalvexApplication::notify(QObject* Receiver, QEvent* Event)
{
    try {
        return QApplication::notify(Receiver, Event);
    } catch (...) {
        ShowException(std::current_exception());
    }
    return false;
}

void TTalvexApplication::ShowException(const std::exception_ptr& Error)
{
    if (!Error) return;
    QString message;
    try {
        std::rethrow_exception(Error);
    } catch (const platform::EAbort&) {
        return;
    } catch (const platform::Exception& e) {
        message = e.Message();
    } catch (const std::exception& e) {
        message = QString::fromLocal8Bit(e.what());
    } catch (...) {
        message = QStringLiteral("Ismeretlen hiba.");
    }
    // A failing error box must not take the program down with it.
    try {
        ShowErrorMessage(PlainTextToMarkup(message), CaptionError);
    } catch (...) {
    }
}

} // namespace library
