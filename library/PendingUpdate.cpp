/*
 * Replaces the maintenance executable with an update left beside it, and separately keeps four
 * version numbers that one function parses from a text and another formats. The swap takes its
 * rename, link and remove steps from a struct of operations, using the built-in ones when the
 * caller passes none. A completed swap and a swap with nothing to do both report false; true is
 * kept for a failed last step.
 */
#include "library/PendingUpdate.h"

#include "library/Common.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <unistd.h>

namespace library
{

namespace
{

int g_major = 0;
int g_minor = 0;
int g_release = 0;
int g_build = 0;

TPendingUpdateFileOps defaultOps()
{
    TPendingUpdateFileOps ops;
    ops.rename = [](const QString& from, const QString& to) {
        // rename(2) replaces the target in one step; QFile::rename would refuse.
        return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
    };
    // link(2) fails when newName already exists, so a stale "Ostrel.old" has to be gone before the
    // swap calls this.
    ops.link = [](const QString& existing, const QString& newName) {
        return ::link(QFile::encodeName(existing).constData(), QFile::encodeName(newName).constData()) == 0;
    };
    ops.remove = [](const QString& path) { return QFile::remove(path); };
    return ops;
}

} // namespace

bool InstallPendingMaintenanceUpdate()
{
    if (!QCoreApplication::instance()) return false;
    return InstallPendingMaintenanceUpdateIn(QCoreApplication::applicationDirPath());
}

bool InstallPendingMaintenanceUpdateIn(const QString& Folder, const TPendingUpdateFileOps* Ops)
{
    try {
        const TPendingUpdateFileOps ops = Ops ? *Ops : defaultOps();
        QString folder = RemoveTrailingBackslash(Folder);
        if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
        const QString upd = folder + QStringLiteral("Ostrel.upd");
        const QString exe = folder + QStringLiteral("Ostrel");
        const QString old = folder + QStringLiteral("Ostrel.old");

        if (!QFileInfo::exists(upd)) return false;
        if (IsFileLocked(exe)) return false;
        // exists() follows symbolic links and is false for a dangling one, which still occupies
        // the name; isSymLink catches that case.
        if (QFileInfo::exists(old) || QFileInfo(old).isSymLink()) ops.remove(old);
        if (!QFileInfo(exe).isFile()) return false;

        // Keep the current program as "Ostrel.old" while "Ostrel" stays in
        // place; a file system without hard links falls back to a rename.
        bool keptByLink = ops.link(exe, old);
        if (!keptByLink && !ops.rename(exe, old)) return false;

        // After the fallback rename only "Ostrel.old" still names the old program. The permissions
        // are set before the final rename, so the new file has them from the moment it takes over
        // the name.
        const QFile::Permissions perms = QFileInfo(keptByLink ? exe : old).permissions();
        QFile::setPermissions(upd, perms);
        if (ops.rename(upd, exe)) return false;

        // The new file could not be put in place: "Ostrel" is the old one again.
        if (keptByLink)
            ops.remove(old);
        else
            ops.rename(old, exe);
        return true;
    } catch (...) {
        return false;
    }
}

void SetProgramVersion(const QString& Text)
{
    g_major = GetVersionMajor(Text);
    g_minor = GetVersionMinor(Text);
    g_release = GetVersionRelease(Text);
    g_build = GetVersionBuild(Text);
}

QString ProgramVersionText()
{
    return QStringLiteral("%1.%2.%3.%4").arg(g_major).arg(g_minor).arg(g_release).arg(g_build);
}

} // namespace library
