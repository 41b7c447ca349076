#pragma once

#include <QApplication>

// The programs' application object. An exception that escapes an event
// handler is shown in the error box and the program goes on, as the old class
// library did; EAbort stops the operation silently.
namespace library
{

class TTalvexApplication : public QApplication
{
    Q_OBJECT
public:
    TTalvexApplication(int& Argc, char** Argv);

    bool notify(QObject* Receiver, QEvent* Event) override;

    // The box for an exception that reached the application (EAbort: none).
    static void ShowException(const std::exception_ptr& Error);
};

} // namespace library
