#pragma once

// File helpers the tests share: whole-file reads and writes of fixtures, and the
// path of a built program or developer tool.

#include <QByteArray>
#include <QFileDevice>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace testsupport
{

// The whole content of a file; empty when it cannot be read.
QByteArray ReadFile(const QString& path);

// Writes `content` as the whole file, creating its folders; sets `permissions`
// when given. A file that cannot be written fails the running test.
void WriteFile(const QString& path, const QByteArray& content,
               QFileDevice::Permissions permissions = {});

// The built program or developer tool `name` (all of them land in one folder).
QString ProgramPath(const QString& name);

struct TProgramRun
{
    int ExitCode = -1; // -1: crashed, killed or did not finish in time
    QByteArray Out;
    QByteArray Err;
};

// Runs `program` to its end with the test's environment (or `environment`),
// in `workDir` when given.
TProgramRun RunProgram(const QString& program, const QStringList& args,
                       const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
                       int timeoutMs = 120000, const QString& workDir = QString());

// Repeatable test data that compresses like real files: numbered Hungarian
// text runs mixed with random bytes.
QByteArray MixedData(qsizetype size, quint32 seed);

} // namespace testsupport
