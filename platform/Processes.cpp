/*
 * Runs other programs through QProcess, either waited for or detached. The two waited ways share
 * one setup and one exit-code rule: the plain one waits in slices until the end, while the reading
 * one first drains a pipe until the program closes its output and then waits the same way. Waiting
 * blocks the calling thread, and the callbacks run on that thread. A program that cannot be
 * started gives -1 without a reason.
 */
#include "platform/Processes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QUrl>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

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

namespace
{

// A waited-for program: arguments, environment entries added to ours, files
// private when asked, killed when we end; its output goes to OutputFd (ours
// when -1).
void prepareWaited(QProcess& process, const QString& program, const QStringList& arguments, const QString& workDir,
                   const QStringList& environment, bool privateFiles, int outputFd)
{
    process.setProgram(program);
    process.setArguments(arguments);
    if (!workDir.isEmpty()) process.setWorkingDirectory(workDir);
    // An environment set on a QProcess replaces the inherited one, so the entries are added to a
    // copy of ours.
    if (!environment.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString& entry : environment) {
            // The first equals sign splits: A=b=c gives the name A and the value b=c. Entries
            // without a sign or with an empty name are dropped.
            const qsizetype eq = entry.indexOf(QLatin1Char('='));
            if (eq > 0) env.insert(entry.left(eq), entry.mid(eq + 1));
        }
        process.setProcessEnvironment(env);
    }
    // Runs in the child between fork and exec, after QProcess has set up the standard channels, so
    // the dup2 overrides the forwarded output. The duplicate stays open across exec although the
    // pipe itself is close-on-exec.
    process.setChildProcessModifier([privateFiles, outputFd] {
        if (privateFiles) ::umask(077);
        // A program we wait for ends with us, so nothing keeps writing our
        // work files after we were killed.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (outputFd >= 0) ::dup2(outputFd, STDOUT_FILENO);
    });
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
}

int waitForExit(QProcess& process, int slice, const std::function<void()>& betweenSlices)
{
    // waitForFinished also answers false when no process is running; the state check keeps that
    // from looping forever.
    while (!process.waitForFinished(slice)) {
        if (process.state() == QProcess::NotRunning) break;
        if (betweenSlices) betweenSlices();
    }
    // After a crash Qt gives the signal number as the exit code on Unix, so SIGKILL (9) becomes
    // 137.
    if (process.exitStatus() == QProcess::CrashExit) return 128 + process.exitCode();
    return process.exitCode();
}

} // namespace

int RunAndWait(const QString& program, const QStringList& arguments, const QString& workDir, int intervalMs,
               const std::function<void()>& betweenSlices, const QStringList& environment, bool privateFiles)
{
    if (program.isEmpty()) return -1;
    QProcess process;
    prepareWaited(process, program, arguments, workDir, environment, privateFiles, -1);
    process.start();
    if (!process.waitForStarted(-1)) return -1;
    return waitForExit(process, intervalMs > 0 ? intervalMs : 50, betweenSlices);
}

int RunAndWaitReading(const QString& program, const QStringList& arguments, const QString& workDir,
                      int intervalMs, const std::function<void()>& betweenSlices, const QStringList& environment,
                      bool privateFiles, const std::function<void(const char* data, qint64 size)>& output)
{
    if (program.isEmpty()) return -1;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
    const int readEnd = fds[0];
    // A larger pipe lets the program run ahead while a piece is worked on.
    ::fcntl(readEnd, F_SETPIPE_SZ, 1 << 20);
    QProcess process;
    prepareWaited(process, program, arguments, workDir, environment, privateFiles, fds[1]);
    // The child holds its own copy of the write end once start returns. Ours has to be closed
    // right away, or read would never report the end of the output.
    process.start();
    ::close(fds[1]);
    if (!process.waitForStarted(-1)) {
        ::close(readEnd);
        return -1;
    }
    const int slice = intervalMs > 0 ? intervalMs : 50;
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    QElapsedTimer sinceSlice;
    sinceSlice.start();
    try {
        for (;;) {
            pollfd p{readEnd, POLLIN, 0};
            // Waits at most one slice, so a silent program does not hold up betweenSlices. With a
            // slice of 200 and a piece at 150 ms followed by silence, the next poll ends at 350 ms
            // and the callback runs then.
            const int ready = ::poll(&p, 1, slice);
            if (ready > 0) {
                const ssize_t n = ::read(readEnd, buffer.data(), static_cast<size_t>(buffer.size()));
                if (n > 0)
                    output(buffer.constData(), n);
                else if (n == 0 || (errno != EINTR && errno != EAGAIN))
                    break; // the program closed its output (or ended)
            } else if (ready < 0 && errno != EINTR) {
                break;
            }
            if (sinceSlice.elapsed() >= slice) {
                if (betweenSlices) betweenSlices();
                sinceSlice.restart();
            }
        }
    } catch (...) {
        ::close(readEnd);
        // The child is killed and reaped before the exception leaves, so it no longer runs when
        // the caller handles it.
        process.kill();
        process.waitForFinished(-1);
        throw;
    }
    ::close(readEnd);
    // A program may close its output and go on working, so its end is still waited for.
    return waitForExit(process, slice, betweenSlices);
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
    // A relative name would give a URL without a full path, so it is made absolute first.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(fileName).absoluteFilePath()));
}

} // namespace platform
