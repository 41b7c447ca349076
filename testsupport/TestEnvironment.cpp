#include "testsupport/TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <atomic>
#include <cstdlib>
#include <stdexcept>
#include <unistd.h>

namespace testsupport
{

namespace
{
QString g_root;

void setEnv(const char* name, const QString& value)
{
    ::setenv(name, QFile::encodeName(value).constData(), 1);
}

void removeTree()
{
    if (!g_root.isEmpty())
        QDir(g_root).removeRecursively();
}
} // namespace

void SetUpIsolatedEnvironment()
{
    if (!g_root.isEmpty())
        return;
    QByteArray templ = QDir::tempPath().toLocal8Bit() + "/talvex-test-XXXXXX";
    if (!::mkdtemp(templ.data()))
        throw std::runtime_error("cannot create the temporary test folder");
    g_root = QString::fromLocal8Bit(templ);
    std::atexit(removeTree);

    const QString home = g_root + "/home";
    const QString runtime = g_root + "/runtime";
    for (const QString& d : {home, home + "/.config", home + "/.local/share", home + "/.cache", runtime,
                             g_root + "/registry", g_root + "/tmp", g_root + "/fblock"})
        QDir().mkpath(d);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    setEnv("HOME", home);
    setEnv("XDG_CONFIG_HOME", home + "/.config");
    setEnv("XDG_DATA_HOME", home + "/.local/share");
    setEnv("XDG_CACHE_HOME", home + "/.cache");
    setEnv("XDG_RUNTIME_DIR", runtime);
    setEnv("TALVEX_REGISTRY_ROOT", g_root + "/registry");
    setEnv("TMPDIR", g_root + "/tmp");
    // The embedded Firebird engine's lock tables, of this test and the programs
    // it starts only: a test that kills an engine user mid-run (kill -9) cannot
    // leave a shared lock held that hangs every other test of the machine.
    setEnv("FIREBIRD_LOCK", g_root + "/fblock");
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("TZ", "Europe/Budapest", 0);
}

QString IsolatedRoot()
{
    return g_root;
}

QString NewTempFolder()
{
    static std::atomic<int> counter{0};
    const QString path = QStringLiteral("%1/tmp/t%2").arg(g_root).arg(++counter);
    QDir(path).removeRecursively();
    QDir().mkpath(path);
    return path;
}

} // namespace testsupport
