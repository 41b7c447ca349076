// The setup program. It reads "Install.ini" beside itself; a first argument
// naming a folder stands in for starting the setup from its medium: the
// script is read there and that folder becomes the current one, so the
// script's relative names resolve against it.

#include "installer/IniOrbiter.h"
#include "installer/InstallMain.h"
#include "platform/XdgFolders.h"

#include <QApplication>
#include <QDir>

int main(int argc, char** argv)
{
    platform::PrepareRuntimeFolder();
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    QString folder = QCoreApplication::applicationDirPath();
    if (args.size() > 1 && QDir(args[1]).exists()) {
        folder = QDir(args[1]).absolutePath();
        QDir::setCurrent(folder);
    }
    installer::OpenInstallScript(folder);
    int rc = 0;
    {
        installer::TInstallerScreen screen;
        screen.show();
        QObject::connect(&screen, &QDialog::finished, &app, &QApplication::quit);
        rc = app.exec();
    }
    installer::CloseInstallScript();
    return rc;
}
