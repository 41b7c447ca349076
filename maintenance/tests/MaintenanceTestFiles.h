#pragma once

// INI fixtures of the maintenance tests.

#include "platform/Codecs.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/TestFiles.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <gtest/gtest.h>

namespace maintenance_tests
{

// An INI file or job script as the old programs write it: Windows-1250, CR LF.
inline void writeIni(const QString& path, const QString& text)
{
    QString crlf = text;
    crlf.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace('\n', QStringLiteral("\r\n"));
    testsupport::WriteFile(path, platform::ToWin1250(crlf));
}

struct ProcessResult
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    qint64 elapsedMs = 0;
};

// Runs a program with an argument list; Environment empty: ours. The time-out
// only guards against a hang: a loaded machine running the sanitizer build
// takes many seconds to start an embedded database.
inline ProcessResult run(const QString& program, const QStringList& args, const QString& workDir = QString(),
                         const QByteArray& input = QByteArray(),
                         const QProcessEnvironment& environment = QProcessEnvironment(), int timeoutMs = 60000)
{
    QProcess p;
    if (!workDir.isEmpty()) p.setWorkingDirectory(workDir);
    if (!environment.isEmpty()) p.setProcessEnvironment(environment);
    QElapsedTimer timer;
    timer.start();
    p.start(program, args);
    if (!input.isEmpty()) p.write(input);
    p.closeWriteChannel();
    ProcessResult r;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        r.err = "did not finish";
        return r;
    }
    r.elapsedMs = timer.elapsed();
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// Runs isql-fb on a script given through its input; embedded for bare paths.
// With a character set ("UTF8") the script's text is converted by the engine.
inline QString isql(const QString& database, const QString& script, const QString& charSet = QString())
{
    QProcess p;
    QStringList args{"-q", "-user", "SYSDBA"};
    if (!charSet.isEmpty()) args << "-ch" << charSet;
    if (!database.isEmpty()) args << database;
    p.start("isql-fb", args);
    p.write(script.toUtf8());
    p.closeWriteChannel();
    p.waitForFinished(120000);
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
}

// A new ISO8859_2 database built by isql-fb from the statements, in a fresh folder
// (or at the given path).
inline QString newDatabase(const QString& ddl, QString path = QString(), const QString& charSet = QString())
{
    if (path.isEmpty()) path = testsupport::NewTempFolder() + "/db.fdb";
    const QString out =
        isql(QString(), QStringLiteral("create database '%1' default character set ISO8859_2;\n%2\ncommit;\n")
                            .arg(path, ddl),
             charSet);
    EXPECT_TRUE(QFile::exists(path)) << out.toStdString();
    return path;
}

// The private test server of the test run: its SYSDBA password and its
// "host/port" name.
inline QString serverPassword()
{
    QFile f(qEnvironmentVariable("TALVEX_FB_TEST_PASSWORD_FILE"));
    if (!f.open(QIODevice::ReadOnly)) return QString();
    return QString::fromUtf8(f.readAll()).trimmed();
}

inline QString serverName()
{
    return QStringLiteral("127.0.0.1/") + qEnvironmentVariable("TALVEX_FB_TEST_PORT");
}

// PATH with only Folder on it (or Folder before the rest), for the lifetime
// of the object.
struct PathScope
{
    QByteArray old = qgetenv("PATH");
    explicit PathScope(const QString& folder, bool keepTheRest = false)
    {
        qputenv("PATH", folder.toUtf8() + (keepTheRest ? ":" + old : QByteArray()));
    }
    ~PathScope() { qputenv("PATH", old); }
};

// A stand-in xdg-email that records its arguments, one per line, and what
// it found of the attachments while it ran.
inline QString fakeMailProgram(const QString& dir, int exitCode = 0)
{
    const QString program = dir + "/xdg-email";
    testsupport::WriteFile(program, QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > "
                                                   "%1/args\nexit %2\n")
                                        .arg(dir)
                                        .arg(exitCode)
                                        .toUtf8());
    QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return program;
}

inline QStringList recordedArgs(const QString& dir)
{
    QString text = QString::fromUtf8(testsupport::ReadFile(dir + "/args"));
    if (text.endsWith(u'\n')) text.chop(1);
    return text.split(u'\n');
}

} // namespace maintenance_tests
