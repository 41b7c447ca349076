#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Starting other programs. Programs get an argument list and never go through
// a shell, so no character of a path or parameter is interpreted.
namespace platform
{

// Splits a one-string parameter list into arguments: blanks separate
// arguments, double quotes group (and are removed), and three double quotes
// in a row inside a quoted part give one literal double quote. There is no
// other escape; "\" is an ordinary character.
QStringList SplitArguments(const QString& params);

// Runs the program and waits for it, calling betweenSlices (when given) every
// intervalMs while it runs. The working folder is workDir when not empty.
// Returns the exit code, 128 + the signal number when the program was killed
// by a signal, or -1 when it could not be started. The child's standard
// input is empty; its output goes to ours.
int RunAndWait(const QString& program, const QStringList& arguments, const QString& workDir, int intervalMs,
               const std::function<void()>& betweenSlices = {});

// The same with further environment entries ("NAME=value", added to ours or
// replacing ours), so that secrets reach the program without standing on
// its command line; with privateFiles the program creates its files for its
// own user only (umask 077). The program is killed when our process ends.
int RunAndWait(const QString& program, const QStringList& arguments, const QString& workDir, int intervalMs,
               const std::function<void()>& betweenSlices, const QStringList& environment, bool privateFiles);

// The same, with the program's standard output read through a pipe as it
// comes: Output gets each piece on this thread (between pieces
// betweenSlices still runs every intervalMs). When Output raises, the
// program is killed and the exception passes on.
int RunAndWaitReading(const QString& program, const QStringList& arguments, const QString& workDir,
                      int intervalMs, const std::function<void()>& betweenSlices, const QStringList& environment,
                      bool privateFiles, const std::function<void(const char* data, qint64 size)>& output);

// Starts the program without waiting; its process id, or -1 when it could
// not be started.
qint64 StartDetached(const QString& program, const QStringList& arguments, const QString& workDir);

// A file that the system can start directly (an executable regular file).
bool IsExecutableFile(const QString& fileName);

// Opens a document with the desktop's associated program. Needs a
// QGuiApplication.
bool OpenDocument(const QString& fileName);

} // namespace platform
