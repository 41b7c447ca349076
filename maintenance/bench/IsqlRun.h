#pragma once

// The isql-fb side of the database benchmarks: a script run on an embedded
// database (or none, for create database), its output to /dev/null.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace maintenance_bench
{

inline bool RunIsql(const QString& Database, const QByteArray& Script)
{
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    QStringList args{QStringLiteral("-q"), QStringLiteral("-user"), QStringLiteral("SYSDBA")};
    if (!Database.isEmpty()) args << Database;
    p.start(QStringLiteral("isql-fb"), args);
    if (!p.waitForStarted()) return false;
    p.write(Script);
    p.closeWriteChannel();
    return p.waitForFinished(-1) && p.exitCode() == 0;
}

} // namespace maintenance_bench
