#pragma once

// File helpers the tests share: whole-file reads and writes of fixtures, and the
// path of a built program or developer tool.

#include <QByteArray>
#include <QFileDevice>
#include <QString>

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

// Repeatable test data that compresses like real files: numbered Hungarian
// text runs mixed with random bytes.
QByteArray MixedData(qsizetype size, quint32 seed);

} // namespace testsupport
