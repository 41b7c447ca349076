#include "testsupport/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace testsupport
{

QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteFile(const QString& path, const QByteArray& content, QFileDevice::Permissions permissions)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        ADD_FAILURE() << "cannot create " << path.toStdString() << ": " << f.errorString().toStdString();
        return;
    }
    if (f.write(content) != content.size() || !f.flush())
        ADD_FAILURE() << "cannot write " << path.toStdString() << ": " << f.errorString().toStdString();
    f.close();
    if (permissions && !QFile::setPermissions(path, permissions))
        ADD_FAILURE() << "cannot set the permissions of " << path.toStdString();
}

QString ProgramPath(const QString& name)
{
    return QStringLiteral(TALVEX_PROGRAM_DIR "/") + name;
}

} // namespace testsupport
