/*
 * Prepares the process that fuzz harnesses run in and hands input to readers that take a file
 * name. LLVMFuzzerInitialize runs before the first input and leaves one application object behind.
 * ScratchFile then writes an input under a fixed name and returns the path, so a later call with
 * the same suffix replaces the earlier content.
 */
#include "FuzzSupport.h"
#include "platform/XdgFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include <cstdlib>
#include <unistd.h>

namespace fuzzsupport
{

namespace
{

void makeApplication(int* argc, char*** argv)
{
    // Qt allows one application object per process, so an existing one is kept.
    if (QCoreApplication::instance()) return;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    platform::PrepareRuntimeFolder();
    // Kept until the process ends: destroying it while exiting races Qt's own
    // global objects (fonts), which then look like leaks.
    static QGuiApplication* app = new QGuiApplication(*argc, *argv);
    (void)app;
}

} // namespace

QString ScratchFile(const std::uint8_t* data, std::size_t size, const QString& suffix)
{
    // Made on the first call; mkdtemp puts the real name over the X's in templ, so two processes
    // get different folders.
    static const QString folder = [] {
        QByteArray templ = QDir::tempPath().toLocal8Bit() + "/talvex-fuzz-XXXXXX";
        if (!::mkdtemp(templ.data())) std::abort();
        std::atexit([] { QDir(folder).removeRecursively(); });
        return QString::fromLocal8Bit(templ);
    }();
    const QString path = folder + QStringLiteral("/input") + suffix;
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    return path;
}

} // namespace fuzzsupport

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzzsupport::makeApplication(argc, argv);
    return 0;
}
