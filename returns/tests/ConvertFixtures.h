#pragma once

// Company folders for the converter tests, written by the fixture generator
// from the record layouts alone, and the runs of the programs around them.

#include "testsupport/TestEnvironment.h"
#include "testsupport/TestFiles.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

namespace convertfixtures
{

struct TRun
{
    int exit = -1;
    QString out, err;
};

inline TRun RunProgram(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    TRun r;
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        r.err = QStringLiteral("timed out");
        return r;
    }
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    // A crash must not read as a clean exit.
    r.exit = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
}

// A company folder written by the fixture generator from a scenario (JSON).
inline QString MakeFolder(const QString& scenario)
{
    const QString dir = testsupport::NewTempFolder();
    testsupport::WriteFile(dir + "/scenario.json", scenario.toUtf8());
    const TRun r = RunProgram("python3", {QStringLiteral(TALVEX_SOURCE_DIR "/tools/exportfixtures/exportfixtures.py"),
                                          dir + "/scenario.json", dir + "/company"});
    EXPECT_EQ(r.exit, 0) << r.err.toStdString();
    return dir + "/company";
}

// A scenario of kind 1 from its "files" entries and further top-level keys
// (each beginning with a comma).
inline QString Scenario(const QStringList& files, const QString& more = QString())
{
    return QStringLiteral(R"({"kind": 1, "files": {%1}%2})").arg(files.join(", "), more);
}

} // namespace convertfixtures
