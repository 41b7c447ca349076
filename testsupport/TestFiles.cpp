/*
 * Fixture files, child processes and repeatable data for the tests. WriteFile reports trouble as a
 * non-fatal GoogleTest failure, so the calling test goes on, while ReadFile and RunProgram only
 * hand back a value that the test has to check. No state is kept between calls.
 */
#include "testsupport/TestFiles.h"

#include <QProcess>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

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
    // Both checks are needed: buffered bytes may meet a full disk only at the flush.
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

TProgramRun RunProgram(const QString& program, const QStringList& args, const QProcessEnvironment& environment,
                       int timeoutMs, const QString& workDir)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    if (!workDir.isEmpty()) process.setWorkingDirectory(workDir);
    process.start(program, args);
    TProgramRun run;
    // Also false when the program could not be started, so that case gives the same text and
    // ExitCode -1; output so far is dropped.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        run.Err = "did not finish";
        return run;
    }
    run.ExitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.Out = process.readAllStandardOutput();
    run.Err = process.readAllStandardError();
    return run;
}

QByteArray MixedData(qsizetype size, quint32 seed)
{
    QRandomGenerator gen(seed);
    QByteArray out;
    out.reserve(size);
    // The seed fixes the sequence of draws, so adding or moving one changes the bytes after it. A
    // round can add nothing (n = 0) or overshoot, hence the final truncate.
    while (out.size() < size) {
        if (gen.bounded(2) == 0) {
            out += QByteArray::number(gen.generate()) + " Árvíztűrő tükörfúrógép; ";
        } else {
            const int n = int(gen.bounded(64));
            for (int i = 0; i < n; ++i)
                out += char(gen.generate());
        }
    }
    out.truncate(size);
    return out;
}

} // namespace testsupport
