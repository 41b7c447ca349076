#pragma once

#include "testsupport/TestFiles.h"

#include <QString>
#include <QStringList>

// One finished run of a program with its output as text.
struct TRun
{
    int exit = -1;
    QString out, err;
};

inline TRun runProgram(const QString& program, const QStringList& args)
{
    const testsupport::TProgramRun r = testsupport::RunProgram(program, args);
    return {r.ExitCode, QString::fromUtf8(r.Out), QString::fromUtf8(r.Err)};
}
