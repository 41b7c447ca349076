#include "platform/Processes.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QUrl>

#include <csignal>
#include <sys/prctl.h>
#include <sys/stat.h>

namespace platform
{

QStringList SplitArguments(const QString& params)
{
    return QProcess::splitCommand(params);
}

int RunAndWait(const QString& program, const QStringList& arguments, const QString& workDir, int intervalMs,
               const std::function<void()>& betweenSlices)
{
    return RunAndWait(program, arguments, workDir, intervalMs, betweenSlices, {}, false);
}

int RunAndWait(const QString& program, const QStringList& arguments, const QString& workDir, int intervalMs,
               const std::function<void()>& betweenSlices, const QStringList& environment, bool privateFiles)
{
    if (program.isEmpty()) return -1;
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    if (!workDir.isEmpty()) process.setWorkingDirectory(workDir);
    if (!environment.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString& entry : environment) {
            const qsizetype eq = entry.indexOf(QLatin1Char('='));
            if (eq > 0) env.insert(entry.left(eq), entry.mid(eq + 1));
        }
        process.setProcessEnvironment(env);
    }
    process.setChildProcessModifier([privateFiles] {
        if (privateFiles) ::umask(077);
        // A program we wait for ends with us, so nothing keeps writing our
        // work files after we were killed.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    });
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(-1)) return -1;
    const int slice = intervalMs > 0 ? intervalMs : 50;
    while (!process.waitForFinished(slice)) {
        if (process.state() == QProcess::NotRunning) break;
        if (betweenSlices) betweenSlices();
    }
    if (process.exitStatus() == QProcess::CrashExit) return 128 + process.exitCode();
    return process.exitCode();
}

qint64 StartDetached(const QString& program, const QStringList& arguments, const QString& workDir)
{
    if (program.isEmpty()) return -1;
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    if (!workDir.isEmpty()) process.setWorkingDirectory(workDir);
    process.setStandardInputFile(QProcess::nullDevice());
    qint64 pid = -1;
    if (!process.startDetached(&pid)) return -1;
    return pid;
}

bool IsExecutableFile(const QString& fileName)
{
    const QFileInfo info(fileName);
    return info.isFile() && info.isExecutable();
}

bool OpenDocument(const QString& fileName)
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(fileName).absoluteFilePath()));
}

} // namespace platform
