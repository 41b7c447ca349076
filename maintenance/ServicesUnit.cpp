/*
 * Answers whether Firebird runs, and starts or stops it, either through systemctl or by launching
 * the server or guardian program directly. IsFirebirdServiceInstalled picks the branch, except
 * that a caller can force a direct start. The direct branch rests on one pid file per mode:
 * StartFirebirdServer writes it, StartedServerPid checks it against /proc, and StopFirebirdServer
 * signals that pid. The control object, the pid folder and the services file sit in function-local
 * statics that setters can replace. Failures mostly surface through library::SetLastError, and
 * requests are followed by polling, because they return before the state has changed.
 */
#include "maintenance/ServicesUnit.h"

#include "library/Common.h"
#include "library/GeneralCommon.h"
#include "maintenance/FireBirdUnit.h"
#include "platform/Processes.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QCursor>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace maintenance
{

TServiceControl::~TServiceControl() = default;

// --- systemd ----------------------------------------------------------------

TSystemdServiceControl::TSystemdServiceControl(const QString& Unit, const QString& Systemctl)
    : m_unit(Unit), m_systemctl(Systemctl)
{
}

// All four service names map onto the single unit m_unit, so a query for the guardian gives the
// same answer as one for the server.
bool TSystemdServiceControl::known(const QString& Name) const
{
    return Name == FirebirdServerServiceName || Name == FirebirdGuardianServiceName ||
           Name == FirebirdServerOldServiceName || Name == FirebirdGuardianOldServiceName;
}

// Returns systemctl's exit code, or -1 when it did not start, timed out or crashed. Output holds
// the trimmed text in the first and last case too, so callers can pass it on as the error reason.
int TSystemdServiceControl::run(const QStringList& Arguments, QString& Output) const
{
    QProcess p;
    // systemctl writes its refusals to stderr; merging the channels brings them into Output, where
    // Start, Stop and SetAutoStart take them as Error.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(m_systemctl, Arguments);
    if (!p.waitForStarted(5000)) {
        Output = QStringLiteral("%1 cannot be started").arg(m_systemctl);
        return -1;
    }
    // Closing stdin gives the child an end of file, so it cannot sit waiting for input until the
    // two-minute limit.
    p.closeWriteChannel();
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished(1000);
        Output = QStringLiteral("%1 did not answer").arg(m_systemctl);
        return -1;
    }
    Output = QString::fromLocal8Bit(p.readAll()).trimmed();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

bool TSystemdServiceControl::Installed(const QString& Name)
{
    if (!known(Name)) return false;
    QString out;
    if (run({QStringLiteral("show"), QStringLiteral("-p"), QStringLiteral("LoadState"), QStringLiteral("--value"),
             m_unit},
            out) != 0)
        return false;
    // systemctl show also exits with 0 for a unit it does not know and prints "not-found", so the
    // text has to be compared.
    return out == u"loaded";
}

int TSystemdServiceControl::State(const QString& Name)
{
    if (!known(Name)) return ssNotAvailable;
    QString out;
    if (run({QStringLiteral("show"), QStringLiteral("-p"), QStringLiteral("LoadState,ActiveState"), m_unit},
            out) != 0)
        return ssNotAvailable;
    QString load, active;
    // Lines are matched by their key because the order of the printed properties is not relied on.
    // The offsets are the key lengths including "=": "LoadState=active" style lines are cut after
    // 10 characters, "ActiveState=" lines after 12.
    for (const QString& line : out.split(u'\n')) {
        if (line.startsWith(u"LoadState=")) load = line.mid(10).trimmed();
        if (line.startsWith(u"ActiveState=")) active = line.mid(12).trimmed();
    }
    if (load != u"loaded") return ssNotAvailable;
    if (active == u"active" || active == u"reloading") return ssRunning;
    // A failed unit counts as stopped, which lets StartServiceAndWait try it again; that function
    // acts on ssStopped alone.
    if (active == u"inactive" || active == u"failed") return ssStopped;
    if (active == u"activating") return ssStartPending;
    if (active == u"deactivating") return ssStopPending;
    return ssNotAvailable;
}

int TSystemdServiceControl::StartType(const QString& Name)
{
    if (!known(Name)) return stDisabled;
    QString out;
    // When systemctl cannot be run, out holds run's own message, which matches no state below and
    // ends as stDisabled.
    run({QStringLiteral("is-enabled"), m_unit}, out);
    // is-enabled answers 1 for a disabled unit, so its text decides.
    const QString state = out.section(u'\n', 0, 0).trimmed();
    if (state == u"enabled" || state == u"enabled-runtime" || state == u"alias") return stAutomatic;
    // A unit that is merely disabled is still startable by hand, so it maps to stOnDemand.
    // stDisabled is left for masked, unknown or unreadable units, and IsFirebirdServiceInstalled
    // relies on that difference.
    if (state == u"disabled" || state == u"static" || state == u"indirect" || state == u"linked" ||
        state == u"linked-runtime")
        return stOnDemand;
    return stDisabled;
}

bool TSystemdServiceControl::Start(const QString& Name, QString& Error)
{
    if (!known(Name)) {
        Error = QStringLiteral("Unknown service: %1").arg(Name);
        return false;
    }
    QString out;
    // With --no-block, success means that the job was queued, not that the server is up; pollState
    // does the waiting. With --no-ask-password, missing rights give an error instead of a password
    // prompt.
    if (run({QStringLiteral("start"), QStringLiteral("--no-block"), QStringLiteral("--no-ask-password"), m_unit},
            out) == 0)
        return true;
    Error = out.isEmpty() ? QStringLiteral("systemctl start %1 failed").arg(m_unit) : out;
    return false;
}

bool TSystemdServiceControl::Stop(const QString& Name, QString& Error)
{
    if (!known(Name)) {
        Error = QStringLiteral("Unknown service: %1").arg(Name);
        return false;
    }
    QString out;
    if (run({QStringLiteral("stop"), QStringLiteral("--no-block"), QStringLiteral("--no-ask-password"), m_unit},
            out) == 0)
        return true;
    Error = out.isEmpty() ? QStringLiteral("systemctl stop %1 failed").arg(m_unit) : out;
    return false;
}

// Enabling or disabling changes what happens at the next boot; without --now the running state of
// the unit stays as it is.
bool TSystemdServiceControl::SetAutoStart(const QString& Name, bool Enabled, QString& Error)
{
    if (!known(Name)) {
        Error = QStringLiteral("Unknown service: %1").arg(Name);
        return false;
    }
    QString out;
    if (run({Enabled ? QStringLiteral("enable") : QStringLiteral("disable"), QStringLiteral("--no-ask-password"),
             m_unit},
            out) == 0)
        return true;
    Error = out.isEmpty() ? QStringLiteral("systemctl could not change %1").arg(m_unit) : out;
    return false;
}

// StartServiceAndWait does not reach this, since State answers ssNotAvailable and it returns
// early. SetAutoStart below is reached, through AddFirebirdAutostart.
bool TNoServiceControl::Start(const QString& Name, QString& Error)
{
    Error = QStringLiteral("No service manager controls %1").arg(Name);
    return false;
}

bool TNoServiceControl::Stop(const QString& Name, QString& Error)
{
    Error = QStringLiteral("No service manager controls %1").arg(Name);
    return false;
}

bool TNoServiceControl::SetAutoStart(const QString& Name, bool, QString& Error)
{
    Error = QStringLiteral("No service manager controls %1").arg(Name);
    return false;
}

namespace
{

// An empty slot means that detection is still to be done by ServiceControl.
std::unique_ptr<TServiceControl>& controlSlot()
{
    static std::unique_ptr<TServiceControl> control;
    return control;
}

QString& pidFolderSlot()
{
    static QString folder;
    return folder;
}

QString& servicesFileSlot()
{
    static QString file;
    return file;
}

// Qt keeps override cursors on a stack, so each call needs one matching arrowCursor, also when
// waits nest. The cast leaves console programs, and runs without an application object, untouched.
void hourGlass()
{
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

void arrowCursor()
{
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) QGuiApplication::restoreOverrideCursor();
}

void processEvents()
{
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

void sleepMs(int ms)
{
    QThread::msleep(static_cast<unsigned long>(ms));
}

// Waits in 100 ms sleeps until Test holds or Timeout ms have passed.
template <typename Test> bool waitFor(Test test, int timeout, bool pumpMessages)
{
    QElapsedTimer timer;
    timer.start();
    hourGlass();
    // Testing before the first sleep makes a condition that already holds return without delay.
    // The last test can fall some 100 ms after the timeout, because the clock is read before the
    // sleep.
    bool result = test();
    while (!result && timer.elapsed() <= timeout) {
        sleepMs(100);
        if (pumpMessages) processEvents();
        result = test();
    }
    arrowCursor();
    return result;
}

// Empty when no server folder is found, which callers treat as not installed. The file name is
// appended without a separator, so the folder has to end with "/".
QString programFile(int Mode)
{
    const QString dir = FindFirebirdServerDir(QString());
    if (dir.isEmpty()) return QString();
    return dir + QLatin1String(Mode == 0 ? FirebirdServerFileName : FirebirdGuardianFileName);
}

QString pidFile(int Mode)
{
    return ServerPidFolder() + (Mode == 0 ? QStringLiteral("firebird.pid") : QStringLiteral("fbguard.pid"));
}

// Resolves symbolic links so that two paths to the same program compare equal. canonicalFilePath
// is empty for a file that does not exist, hence the absolute path as a fallback.
QString canonical(const QString& path)
{
    const QString c = QFileInfo(path).canonicalFilePath();
    return c.isEmpty() ? QFileInfo(path).absoluteFilePath() : c;
}

// The program a process runs: the file it executes, or the first word of its
// command when that cannot be read (another user's process).
QString processProgram(const QString& pid)
{
    const QString exe = QFile::symLinkTarget(QStringLiteral("/proc/") + pid + QStringLiteral("/exe"));
    if (!exe.isEmpty()) {
        QString e = exe;
        // Linux appends this 10-character suffix when the executable was replaced or removed while
        // running, for example by a package upgrade. Cutting it off lets the old process still
        // match the program's path.
        if (e.endsWith(QLatin1String(" (deleted)"))) e.chop(10);
        return canonical(e);
    }
    QFile cmd(QStringLiteral("/proc/") + pid + QStringLiteral("/cmdline"));
    if (!cmd.open(QIODevice::ReadOnly)) return QString();
    const QByteArray all = cmd.readAll();
    const QString first = QString::fromLocal8Bit(all.left(all.indexOf('\0')));
    // A relative command name cannot be tied to a file, so it gives an empty string, which matches
    // no program.
    return first.startsWith(u'/') ? canonical(first) : QString();
}

// Comparing the program as well as the pid guards against pid reuse: a number from an old pid file
// may by now belong to an unrelated process.
bool pidRuns(qint64 pid, const QString& program)
{
    if (pid <= 0 || program.isEmpty()) return false;
    // A zombie child counts as ended.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return false;
    const QByteArray s = stat.readAll();
    // The process name stands in parentheses and may itself hold blanks or ")", so the last ")" is
    // the one that ends it. In "1234 (firebird) Z 1" it is at index 14 and the state letter at 16.
    const qsizetype paren = s.lastIndexOf(')');
    if (paren >= 0 && paren + 2 < s.size() && s[paren + 2] == 'Z') return false;
    return processProgram(QString::number(pid)) == canonical(program);
}

bool programRuns(int Mode)
{
    const QString program = programFile(Mode);
    return !program.isEmpty() && IsProgramRunning(program);
}

bool serverRunningByService(const QString& ServiceName, const QString& OldName, const QString& DefaultName)
{
    if (!IsFirebirdServiceInstalled()) return false;
    for (const QString& name : {ServiceName, OldName, DefaultName})
        if (!name.isEmpty() && GetServiceState(name) == ssRunning) return true;
    return false;
}

} // namespace

// Detection runs once and its result is kept, so a unit installed later goes unnoticed until
// SetServiceControl is called with null.
TServiceControl& ServiceControl()
{
    auto& slot = controlSlot();
    if (!slot) {
        auto systemd = std::make_unique<TSystemdServiceControl>();
        if (systemd->Installed(FirebirdServerServiceName))
            slot = std::move(systemd);
        else
            slot = std::make_unique<TNoServiceControl>();
    }
    return *slot;
}

// Destroys the previous control, so a reference obtained earlier from ServiceControl must not be
// used afterwards.
void SetServiceControl(std::unique_ptr<TServiceControl> Control)
{
    controlSlot() = std::move(Control);
}

int GetServiceState(const QString& Name)
{
    return ServiceControl().State(Name);
}

namespace
{

// Ten rounds of about one second each, plus the time of the state queries. Returns the last state
// seen, which can be a pending one. Events are processed between the sleeps, so other handlers may
// run before this returns.
int pollState(const QString& Name, int wanted)
{
    int state = GetServiceState(Name);
    for (int round = 0; round < 10 && state != wanted; ++round) {
        processEvents();
        sleepMs(500);
        processEvents();
        sleepMs(500);
        state = GetServiceState(Name);
    }
    return state;
}

} // namespace

int StartServiceAndWait(const QString& Name)
{
    const int state = GetServiceState(Name);
    // States other than stopped are handed back unchanged: a running service answers ssRunning at
    // once, and one that is starting is not waited for.
    if (state != ssStopped) return state;
    hourGlass();
    QString error;
    int result = ssNotAvailable;
    if (ServiceControl().Start(Name, error))
        result = pollState(Name, ssRunning);
    else
        library::SetLastError(QStringLiteral("EOSError"), error);
    arrowCursor();
    return result;
}

int StopServiceAndWait(const QString& Name)
{
    const int state = GetServiceState(Name);
    if (state != ssRunning) return state;
    hourGlass();
    QString error;
    int result = ssNotAvailable;
    if (ServiceControl().Stop(Name, error))
        result = pollState(Name, ssStopped);
    else
        library::SetLastError(QStringLiteral("EOSError"), error);
    arrowCursor();
    return result;
}

int GetServiceStartType(const QString& Name)
{
    return ServiceControl().StartType(Name);
}

// Decided by the start type rather than by Installed. TNoServiceControl answers stDisabled for all
// names, which sends callers to the direct branch.
bool IsFirebirdServiceInstalled()
{
    for (const QString& name : {FirebirdServerOldServiceName, FirebirdServerServiceName,
                                FirebirdGuardianOldServiceName, FirebirdGuardianServiceName})
        if (GetServiceStartType(name) != stDisabled) return true;
    return false;
}

bool IsFirebirdServiceAutoStart()
{
    return GetServiceStartType(FirebirdServerServiceName) == stAutomatic ||
           GetServiceStartType(FirebirdGuardianServiceName) == stAutomatic;
}

QString ServerPidFolder()
{
    // An empty setting falls back to the user's runtime folder, or the temporary folder when there
    // is none. The result ends with "/", which pidFile relies on.
    QString folder = pidFolderSlot();
    if (folder.isEmpty()) {
        QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        if (runtime.isEmpty()) runtime = QDir::tempPath();
        folder = runtime + QStringLiteral("/Ostrel");
    }
    if (!folder.endsWith(u'/')) folder += u'/';
    return folder;
}

void SetServerPidFolder(const QString& Folder)
{
    pidFolderSlot() = Folder;
}

// A file that is absent, unreadable, not a positive number or stale gives 0. With "4711\n" the
// result is 4711 as long as process 4711 still runs the mode's program.
qint64 StartedServerPid(int Mode)
{
    QFile f(pidFile(Mode));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    bool ok = false;
    const qint64 pid = QString::fromLatin1(f.readAll()).trimmed().toLongLong(&ok);
    if (!ok || pid <= 0) return 0;
    return pidRuns(pid, programFile(Mode)) ? pid : 0;
}

bool IsProgramRunning(const QString& ProgramFile)
{
    if (ProgramFile.isEmpty()) return false;
    const QString wanted = canonical(ProgramFile);
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : pids) {
        bool numeric = false;
        const qint64 n = pid.toLongLong(&numeric);
        // Entries such as "self" or "net" are not numbers and are skipped.
        if (numeric && pidRuns(n, wanted)) return true;
    }
    return false;
}

// The process scan follows even when a service is installed, so a server launched directly is
// found as well.
bool IsFirebirdServerRunning(const QString& ServiceName)
{
    if (serverRunningByService(ServiceName, FirebirdServerOldServiceName, FirebirdServerServiceName)) return true;
    return programRuns(0);
}

bool IsFirebirdGuardianRunning(const QString& ServiceName)
{
    if (serverRunningByService(ServiceName, FirebirdGuardianOldServiceName, FirebirdGuardianServiceName))
        return true;
    return programRuns(1);
}

bool StartFirebirdServer(int Mode, bool AsApplication)
{
    // On the service branch Mode does not change what is started: the server's unit in both cases.
    // The outcome of the wait is dropped, as the checks at the end determine the result.
    if (IsFirebirdServiceInstalled() && !AsApplication) {
        StartServiceAndWait(FirebirdServerServiceName);
    } else {
        if (Mode != 0 && Mode != 1) return true;
        const QString program = programFile(Mode);
        if (program.isEmpty() || !platform::IsExecutableFile(program)) {
            library::SetLastError(QStringLiteral("EOSError"),
                                  QStringLiteral("The Firebird %1 program is not installed")
                                      .arg(Mode == 0 ? QStringLiteral("server") : QStringLiteral("guardian")),
                                  2);
            return false;
        }
        // A program that we started earlier and that still runs is not launched a second time; its
        // pid file stays valid.
        if (StartedServerPid(Mode) == 0) {
            if (!QDir().mkpath(ServerPidFolder())) {
                library::SetLastError(QStringLiteral("EOSError"),
                                      QStringLiteral("Cannot create the folder %1").arg(ServerPidFolder()));
                return false;
            }
            // mkpath leaves the rights of an existing folder alone, so they are narrowed to the
            // owner on each direct launch.
            QFile::setPermissions(ServerPidFolder(),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            // The guardian keeps restarting the server it starts.
            const QStringList arguments = Mode == 1 ? QStringList{QStringLiteral("-forever")} : QStringList{};
            const qint64 pid = platform::StartDetached(program, arguments, QFileInfo(program).path());
            if (pid <= 0) {
                library::SetLastError(QStringLiteral("EOSError"),
                                      QStringLiteral("The program %1 cannot be started").arg(program));
                return false;
            }
            QFile f(pidFile(Mode));
            // Without its pid file the new process could not be recognised as ours later, and
            // StopFirebirdServer would refuse it. It is therefore ended again when the pid cannot
            // be recorded.
            if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
                f.write(QByteArray::number(pid) + '\n') <= 0) {
                library::SetLastError(QStringLiteral("EOSError"),
                                      QStringLiteral("Cannot write %1").arg(pidFile(Mode)));
                ::kill(static_cast<pid_t>(pid), SIGTERM);
                return false;
            }
        }
    }
    // This looks just once, so a directly launched program may not be visible yet; StartFirebird
    // and StartGuardianAndWait ignore the result and poll for themselves.
    if (Mode == 0) return IsFirebirdServerRunning(FirebirdServerServiceName);
    if (Mode == 1) return IsFirebirdGuardianRunning(FirebirdGuardianServiceName);
    return true;
}

// True means that the request was handled, not that the server has stopped; StopFirebird waits for
// that. A running program that we did not start is left alone, and only the last error tells of
// it.
bool StopFirebirdServer(int Mode)
{
    if (Mode != 0 && Mode != 1) return false;
    if (IsFirebirdServiceInstalled()) {
        StopServiceAndWait(FirebirdServerServiceName);
        return true;
    }
    const qint64 pid = StartedServerPid(Mode);
    if (pid > 0) {
        ::kill(static_cast<pid_t>(pid), SIGTERM);
    } else if (programRuns(Mode)) {
        library::SetLastError(QStringLiteral("EOSError"),
                              QStringLiteral("The running Firebird %1 was not started by this program")
                                  .arg(Mode == 0 ? QStringLiteral("server") : QStringLiteral("guardian")));
    }
    return true;
}

// The guardian launches the server itself, so the waits come in that order, up to 5 seconds each.
// If the guardian does not appear, the second wait is skipped.
void StartGuardianAndWait(bool AsApplication)
{
    StartFirebirdServer(1, AsApplication);
    if (!waitFor([] { return IsFirebirdGuardianRunning(FirebirdGuardianServiceName); }, 5000, false)) return;
    waitFor([] { return IsFirebirdServerRunning(FirebirdServerServiceName); }, 5000, false);
}

void StartFirebird()
{
    // With a service the start is requested even if a server runs, which costs little, because
    // StartServiceAndWait returns at once for a running unit. Should no server show up within 5
    // seconds, the guardian program is launched directly, bypassing the service.
    if (IsFirebirdServiceInstalled() || !IsFirebirdServerRunning(FirebirdServerServiceName)) {
        StartFirebirdServer(0, false);
        if (!waitFor([] { return IsFirebirdServerRunning(FirebirdServerServiceName); }, 5000, false))
            StartGuardianAndWait(true);
    }
}

void StopFirebird(int Timeout)
{
    // Without a service, only what we started can be stopped, so the waits
    // look at our own processes.
    const bool service = IsFirebirdServiceInstalled();
    const auto runs = [service](int mode) {
        if (service)
            return mode == 0 ? IsFirebirdServerRunning(FirebirdServerServiceName)
                             : IsFirebirdGuardianRunning(FirebirdGuardianServiceName);
        return StartedServerPid(mode) != 0;
    };
    // The guardian has to go first: it runs with -forever and would bring back a server stopped
    // before it.
    if (runs(1)) {
        StopFirebirdServer(1);
        waitFor([&] { return !runs(1); }, Timeout, true);
    }
    if (runs(0)) {
        StopFirebirdServer(0);
        waitFor([&] { return !runs(0); }, Timeout, true);
    }
    // A process that outlived the timeout keeps its pid file, so that a later call can still find
    // and stop it.
    for (int mode : {0, 1})
        if (StartedServerPid(mode) == 0) QFile::remove(pidFile(mode));
}

bool IsFirebirdInAutostart()
{
    return IsFirebirdServiceAutoStart();
}

void AddFirebirdAutostart()
{
    QString error;
    if (!ServiceControl().SetAutoStart(FirebirdServerServiceName, true, error))
        library::SetLastError(QStringLiteral("EOSError"), error);
}

void RemoveFirebirdAutostart()
{
    // Leaving early avoids a disable request, and its possible refusal for lack of rights, when
    // nothing is enabled.
    if (!IsFirebirdInAutostart()) return;
    QString error;
    if (!ServiceControl().SetAutoStart(FirebirdServerServiceName, false, error))
        library::SetLastError(QStringLiteral("EOSError"), error);
}

// For "gds_db   3050/tcp" the text after the first blank is "3050/tcp", cut at the slash to 3050.
// For "fb_db 3051 alias" the further blank ends the number, giving 3051. A value out of range,
// such as 70000, gives 0 like a missing one.
int ServicesLinePort(const QString& Line)
{
    QString s = Line.trimmed();
    if (s.isEmpty()) return 0;
    const int blank = s.indexOf(u' ');
    if (blank < 0) return 0;
    s = s.mid(blank + 1).trimmed();
    const int slash = s.indexOf(u'/');
    if (slash >= 0) s = s.left(slash).trimmed();
    const int next = s.indexOf(u' ');
    if (next >= 0) s = s.left(next).trimmed();
    bool ok = false;
    const int port = s.toInt(&ok);
    return ok && port >= 0 && port <= 65535 ? port : 0;
}

QString ServicesFileForPorts()
{
    return servicesFileSlot().isEmpty() ? library::GetServicesFilePath() : servicesFileSlot();
}

void SetServicesFileForPorts(const QString& FileName)
{
    servicesFileSlot() = FileName;
}

int GetFirebirdPort()
{
    const QString file = ServicesFileForPorts();
    if (file.isEmpty()) return 0;
    QString line = library::FindLineStartingWith(file, QStringLiteral("firebird_db"));
    // The second name is tried when the first has no line at all; a "firebird_db" line without a
    // usable number still ends in 0.
    if (line.isEmpty()) line = library::FindLineStartingWith(file, QStringLiteral("fb_db"));
    return ServicesLinePort(line);
}

int GetGdsDbPort()
{
    const QString file = ServicesFileForPorts();
    if (file.isEmpty()) return 0;
    return ServicesLinePort(library::FindLineStartingWith(file, QStringLiteral("gds_db")));
}

} // namespace maintenance
