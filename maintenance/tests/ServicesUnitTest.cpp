/*
 * Tests how the Firebird port is found in a services file, how the service is queried and changed
 * through systemctl, and how a server is started and stopped by its pid. The systemctl cases run a
 * small script whose answers are files that the test rewrites between calls. Service control,
 * services file, system root and pid folder are settings of the whole process, so each test that
 * redirects them also puts them back. The last test needs the test run's private server and checks
 * that it survives the start and stop of a second one.
 */
#include "maintenance/ServicesUnit.h"

#include "library/GeneralCommon.h"
#include "maintenance/FireBirdUnit.h"
#include "maintenance/TalvexProgramUnit.h"
#include "maintenance/tests/MaintenanceTestFiles.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/TestFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <gtest/gtest.h>

using namespace maintenance;
using namespace maintenance_tests;

namespace
{

// A stand-in systemctl that answers from files: "state" holds what "show"
// prints, "enabled" what "is-enabled" prints, "refuse" makes start and stop
// fail as a missing right does. Every call is appended to "calls".
struct FakeSystemctl
{
    // Must stay ahead of program, whose initial value uses it; members are initialized in the
    // order of their declaration.
    QString dir = testsupport::NewTempFolder();
    QString program = dir + "/systemctl";

    FakeSystemctl()
    {
        // A missing state file makes show fail, which imitates a systemctl that cannot answer. The
        // is-enabled branch ends with 1 whatever it prints, so the caller has to judge by the text
        // and not by the exit code. For refuse the mere existence of the file counts, not its
        // content.
        testsupport::WriteFile(program, QStringLiteral(R"(#!/bin/sh
d=%1
echo "$*" >> "$d/calls"
case "$1" in
  show) cat "$d/state" 2>/dev/null || exit 1 ;;
  is-enabled) cat "$d/enabled"; exit 1 ;;
  start|stop|enable|disable)
    if [ -f "$d/refuse" ]; then echo "Failed to $1 firebird3.0.service: Access denied" >&2; exit 4; fi ;;
esac
exit 0
)")
                                            .arg(dir)
                                            .toUtf8());
        // The script is started as a program, so it needs the execute right, which a newly written
        // file does not have.
        QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    void set(const char* file, const QByteArray& text) { testsupport::WriteFile(dir + "/" + file, text); }
    QString calls() const { return QString::fromUtf8(testsupport::ReadFile(dir + "/calls")); }
};

// Installs a service control for the life of one test. The destructor removes it even when a
// failed assertion leaves the test early.
struct ControlScope
{
    explicit ControlScope(std::unique_ptr<TServiceControl> control) { SetServiceControl(std::move(control)); }
    ~ControlScope() { SetServiceControl(nullptr); }
};

bool portOpen(int port)
{
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(port));
    return s.waitForConnected(200);
}

// Binding to port 0 lets the system pick a free port. The listener closes on return, so the second
// server can take the number.
int unusedPort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

} // namespace

TEST(ServicesUnit, ServicesLinePorts)
{
    struct Case
    {
        const char* line;
        int port;
    };
    // A usable line has the name, blanks, and a number that may be followed by a protocol or other
    // words. Everything else gives 0: a tab after the name, a word in place of the number, a
    // missing number, or 70000, which is above the highest port 65535.
    const Case cases[] = {
        {"gds_db\t\t3050/tcp", 0}, // Debian's own line: no blank before the port
        {"gds_db 3050/tcp", 3050},
        {"gds_db   3050/tcp   # InterBase", 3050},
        {"  gds_db 3050/tcp", 3050},
        {"firebird_db 3051", 3051},
        {"gds_db 3050 extra words", 3050},
        {"gds_db port/tcp", 0},
        {"gds_db 70000/tcp", 0},
        {"gds_db", 0},
        {"", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ServicesLinePort(QString::fromLatin1(c.line)), c.port) << c.line;

    const QString file = testsupport::NewTempFolder() + "/services";
    testsupport::WriteFile(file, "# services\nfb_db 3052/tcp\nFireBird_DB 3051/tcp # ours\ngds_db 3050/tcp\n");
    SetServicesFileForPorts(file);
    // The name firebird_db wins over fb_db although it stands later in the file, and capitals do
    // not matter. After the rewrite below only fb_db is left and is used, while the gds_db query
    // ignores it and returns 0.
    EXPECT_EQ(GetFirebirdPort(), 3051);
    EXPECT_EQ(GetGdsDbPort(), 3050);
    testsupport::WriteFile(file, "fb_db 3052/tcp\n");
    EXPECT_EQ(GetFirebirdPort(), 3052);
    EXPECT_EQ(GetGdsDbPort(), 0);
    SetServicesFileForPorts(QString());
}

TEST(ServicesUnit, SystemdStatesAndRefusals)
{
    FakeSystemctl fake;
    ControlScope scope(std::make_unique<TSystemdServiceControl>(QStringLiteral("firebird3.0"), fake.program));
    struct Case
    {
        const char* show;
        int state;
    };
    // Both properties count: a unit that is not found is unavailable even though it is reported
    // inactive. A failed unit counts as stopped, and an activity word outside the known ones gives
    // unavailable and not a guess.
    const Case cases[] = {
        {"LoadState=loaded\nActiveState=active\n", ssRunning},
        {"LoadState=loaded\nActiveState=inactive\n", ssStopped},
        {"LoadState=loaded\nActiveState=failed\n", ssStopped},
        {"LoadState=loaded\nActiveState=activating\n", ssStartPending},
        {"LoadState=loaded\nActiveState=deactivating\n", ssStopPending},
        {"LoadState=not-found\nActiveState=inactive\n", ssNotAvailable},
        {"LoadState=loaded\nActiveState=maintenance\n", ssNotAvailable},
    };
    for (const Case& c : cases) {
        fake.set("state", c.show);
        EXPECT_EQ(GetServiceState(FirebirdServerServiceName), c.state) << c.show;
    }
    QFile::remove(fake.dir + "/state"); // systemctl itself fails: unknown, not stopped
    EXPECT_EQ(GetServiceState(FirebirdServerServiceName), ssNotAvailable);
    EXPECT_EQ(GetServiceState(QStringLiteral("SomethingElse")), ssNotAvailable);

    // Masked and an empty answer both count as disabled, so only the two plain words lead to
    // automatic or on demand.
    const std::pair<const char*, int> types[] = {
        {"enabled\n", stAutomatic}, {"disabled\n", stOnDemand}, {"masked\n", stDisabled}, {"\n", stDisabled}};
    for (const auto& [text, type] : types) {
        fake.set("enabled", text);
        EXPECT_EQ(GetServiceStartType(FirebirdGuardianServiceName), type) << text;
    }
    fake.set("enabled", "enabled\n");
    EXPECT_TRUE(IsFirebirdServiceAutoStart());
    EXPECT_TRUE(IsFirebirdInAutostart());

    // A running service is not started again and nothing waits.
    fake.set("state", "LoadState=loaded\nActiveState=active\n");
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(StartServiceAndWait(FirebirdServerServiceName), ssRunning);
    EXPECT_LT(t.elapsed(), 2000);
    // The list of calls covers the whole test so far, so no earlier query may have started
    // anything either.
    EXPECT_FALSE(fake.calls().contains(QStringLiteral("start")));

    // A stop we have no right to: the reason, and the state is not "stopped".
    fake.set("refuse", "1");
    // Cleared first, so that the text checked below can come only from this stop.
    library::ClearLastError();
    EXPECT_EQ(StopServiceAndWait(FirebirdServerServiceName), ssNotAvailable);
    EXPECT_TRUE(library::LastErrorMessage().contains(QStringLiteral("Access denied")))
        << library::LastErrorMessage().toStdString();
    // With no-block systemctl returns without waiting for the job, and the waiting is left to the
    // caller. With no-ask-password it fails instead of prompting for a password.
    EXPECT_TRUE(fake.calls().contains(QStringLiteral("stop --no-block --no-ask-password firebird3.0")));
    library::ClearLastError();
    RemoveFirebirdAutostart();
    EXPECT_TRUE(library::LastErrorMessage().contains(QStringLiteral("Access denied")));
    EXPECT_TRUE(fake.calls().contains(QStringLiteral("disable --no-ask-password firebird3.0")));
}

// A second private server from its own folder, started and stopped by pid
// while the test run's own server keeps running.
TEST(ServicesUnit, ServerStartedAndStoppedByItsPid)
{
    // The private server's folder is where its password file lies. The second server is assembled
    // from the parts found there.
    const QString first = QFileInfo(qEnvironmentVariable("TALVEX_FB_TEST_PASSWORD_FILE")).path();
    ASSERT_TRUE(QFileInfo(first + "/security3.fdb").isFile()) << "the test run's private server is needed";
    // Without a service control the server is started directly as a process, which is what gives
    // it a pid to be stopped by.
    ControlScope scope(std::make_unique<TNoServiceControl>());

    const QString root = testsupport::NewTempFolder();
    ASSERT_TRUE(QDir().mkpath(root + "/usr/sbin"));
    // Its own copy of the server program: the running checks compare the
    // file a process executes, so the other server does not count.
    ASSERT_TRUE(QFile::copy(QStringLiteral("/usr/sbin/firebird"), root + "/usr/sbin/firebird"));
    const QString home = testsupport::NewTempFolder();
    ASSERT_TRUE(QDir().mkpath(home + "/lock"));
    for (const char* name : {"intl", "firebird.msg", "plugins.conf", "plugins"})
        ASSERT_TRUE(QFile::link(QFileInfo(first + "/" + name).canonicalFilePath(), home + "/" + name)) << name;
    // The program parts above can be shared by links, but each server needs a security database of
    // its own. As a copy it holds the same users, so the SYSDBA password of the first server also
    // works on the second.
    ASSERT_TRUE(QFile::copy(first + "/security3.fdb", home + "/security3.fdb"));
    const int port = unusedPort();
    testsupport::WriteFile(home + "/firebird.conf", QStringLiteral("RemoteServicePort = %1\nRemoteBindAddress = "
                                                                   "127.0.0.1\nServerMode = SuperClassic\n"
                                                                   "SecurityDatabase = %2/security3.fdb\n")
                                                        .arg(port)
                                                        .arg(home)
                                                        .toUtf8());
    testsupport::WriteFile(home + "/databases.conf",
                           QStringLiteral("security.db = %1/security3.fdb\n").arg(home).toUtf8());

    const QString previousRoot = FirebirdSystemRoot();
    SetFirebirdSystemRoot(root);
    SetServerPidFolder(testsupport::NewTempFolder() + "/pids");
    const QByteArray oldFirebird = qgetenv("FIREBIRD"), oldLock = qgetenv("FIREBIRD_LOCK");
    // The started program takes these from our environment at its start.
    qputenv("FIREBIRD", home.toUtf8());
    qputenv("FIREBIRD_LOCK", (home + "/lock").toUtf8());
    const bool started = StartFirebirdServer(0, true);
    // The old values return before the assertion below, so a failed start cannot leave the
    // environment changed. A variable that was absent would now exist with an empty value, which
    // is why those are unset.
    qputenv("FIREBIRD", oldFirebird);
    qputenv("FIREBIRD_LOCK", oldLock);
    if (oldFirebird.isNull()) qunsetenv("FIREBIRD");
    if (oldLock.isNull()) qunsetenv("FIREBIRD_LOCK");
    ASSERT_TRUE(started) << library::LastErrorMessage().toStdString();
    const qint64 pid = StartedServerPid(0);
    EXPECT_GT(pid, 0);
    EXPECT_TRUE(IsFirebirdServerRunning(FirebirdServerServiceName));
    // The process exists before it listens, so the port is tried up to 100 times with a tenth of a
    // second between the attempts.
    for (int i = 0; i < 100 && !portOpen(port); ++i)
        QThread::msleep(100);
    ASSERT_TRUE(portOpen(port));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ISC_USER"), QStringLiteral("SYSDBA"));
    env.insert(QStringLiteral("ISC_PASSWORD"), serverPassword());
    const QString db = testsupport::NewTempFolder() + "/second.fdb";
    // The switch z makes isql print version information, which the check for Firebird looks for.
    // The answer is joined by the server, so answer=42 cannot come from an echo of the statement.
    const ProcessResult z = run(QStringLiteral("isql-fb"), {QStringLiteral("-z"), QStringLiteral("-q")}, QString(),
                                QStringLiteral("create database '127.0.0.1/%1:%2';\nselect 'answer=' || 42 from "
                                               "rdb$database;\nquit;\n")
                                    .arg(port)
                                    .arg(db)
                                    .toUtf8(),
                                env, 30000);
    EXPECT_TRUE(z.out.contains("answer=42")) << z.out.toStdString() << z.err.toStdString();
    EXPECT_TRUE((z.out + z.err).contains("Firebird")) << z.out.toStdString();

    StopFirebird(5000);
    EXPECT_EQ(StartedServerPid(0), 0);
    EXPECT_FALSE(IsFirebirdServerRunning(FirebirdServerServiceName));
    // The system may give the pid to another process, so its existence alone proves nothing. What
    // matters is that it no longer runs the program copied under root.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/proc/%1/exe").arg(pid)) &&
                 QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid)).contains(root));
    EXPECT_FALSE(portOpen(port));

    // The test run's own server still answers.
    const ProcessResult still =
        run(QStringLiteral("isql-fb"), {QStringLiteral("-q")}, QString(),
            QStringLiteral("connect '%1:%2/security3.fdb';\nselect 'alive=' || 1 from rdb$database;\nquit;\n")
                .arg(serverName(), first)
                .toUtf8(),
            env, 30000);
    EXPECT_TRUE(still.out.contains("alive=1")) << still.out.toStdString() << still.err.toStdString();

    // Nothing of ours runs: a stop returns at once and stops nobody else.
    QElapsedTimer t;
    t.start();
    StopFirebird(5000);
    // The limit is well below the 5000 passed as the waiting time, so a stop that waited for
    // nothing would fail here.
    EXPECT_LT(t.elapsed(), 2000);
    SetFirebirdSystemRoot(previousRoot);
    SetServerPidFolder(QString());
}
