/*
 * Gives a command-line program one path from its arguments to its exit status. Run answers a help
 * request itself, then calls the tool's body and turns what it throws into a line on standard
 * error and a status. TToolArgs and UnknownCommand report a wrong command line by throwing
 * TUsageError, and ReadTextInput reports bad input by throwing TToolFailure, so they are meant to
 * be called inside that body. OutputFileProblem only returns a text and leaves the reaction to its
 * caller.
 */
#include "tools/toolsupport/ToolCommandLine.h"

#include "platform/Exceptions.h"
#include "platform/FileAccess.h"
#include "platform/XdgFolders.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <sys/stat.h>

namespace tools
{

namespace
{

void printLine(FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
}

} // namespace

int TTool::Run(int argc, char** argv, const std::function<int(const QStringList&)>& body) const
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    return Run(args, body);
}

int TTool::Run(const QStringList& args, const std::function<int(const QStringList&)>& body) const
{
    for (const QString& a : args) {
        // Words after "--" are plain arguments, so a file named "-h" can still be passed there.
        if (a == QLatin1String("--")) break;
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            std::fputs(m_usage, stdout);
            // Standard output is buffered, so a failed write may show only at the flush; the
            // status then is ExitFailure.
            return std::fflush(stdout) == 0 ? ExitOk : ExitFailure;
        }
    }
    // TUsageError and TToolFailure have no base class, so the std::exception handler would not
    // catch them. An exception of a type not listed here leaves Run.
    try {
        return body(args);
    } catch (const TUsageError& e) {
        return Usage(e.Text);
    } catch (const TToolFailure& e) {
        Fail(e.Text);
        return e.ExitCode;
    } catch (const platform::Exception& e) {
        return Fail(e.Message());
    } catch (const std::exception& e) {
        return Fail(QString::fromLocal8Bit(e.what()));
    }
}

int TTool::Fail(const QString& reason) const
{
    // Both texts go into one arg call, which replaces the markers in a single pass; a "%1" inside
    // a file name in the reason stays as it is.
    printLine(stderr, QStringLiteral("%1: %2").arg(QLatin1String(m_name), reason));
    return ExitFailure;
}

void TTool::Warn(const QString& text) const
{
    printLine(stderr, QStringLiteral("%1: warning: %2").arg(QLatin1String(m_name), text));
}

int TTool::Usage(const QString& reason) const
{
    if (!reason.isEmpty()) printLine(stderr, QStringLiteral("%1: %2").arg(QLatin1String(m_name), reason));
    std::fputs(m_usage, stderr);
    return ExitUsage;
}

void UnknownCommand(const QStringList& args)
{
    // The empty text makes Usage skip the reason line, so the usage comes first on standard error.
    if (args.isEmpty()) throw TUsageError{QString()};
    throw TUsageError{QStringLiteral("unknown command: %1").arg(args.first())};
}

TToolArgs::TToolArgs(const QStringList& args, int first, const QStringList& valued, const QStringList& flags)
{
    bool optionsEnded = false;
    for (int i = first; i < args.size(); ++i) {
        const QString& a = args.at(i);
        if (optionsEnded || !a.startsWith(QLatin1String("--")) || a == QLatin1String("--")) {
            if (!optionsEnded && a == QLatin1String("--")) {
                optionsEnded = true;
                continue;
            }
            // A single dash does not make an option: "-5" lands here as a positional argument.
            m_positional << a;
        } else if (valued.contains(a)) {
            if (i + 1 >= args.size()) throw TUsageError{QStringLiteral("%1 needs a value").arg(a)};
            // The next word is taken whatever it looks like, so "--size -5" stores "-5". When an
            // option is repeated, m_values keeps the last value while m_all keeps them all in
            // order.
            m_values.insert(a, args.at(++i));
            m_all[a] << m_values.value(a);
        } else if (flags.contains(a)) {
            // The null value only marks the flag as present for Has.
            m_values.insert(a, QString());
        } else {
            throw TUsageError{QStringLiteral("unknown option: %1").arg(a)};
        }
    }
}

void TToolArgs::ExpectPositional(int min, int max) const
{
    if (m_positional.size() < min) throw TUsageError{QStringLiteral("missing arguments")};
    // With max 1 and the arguments "a b", at(1) names "b", the first one too many.
    if (max >= 0 && m_positional.size() > max)
        throw TUsageError{QStringLiteral("unexpected argument: %1").arg(m_positional.at(max))};
}

qint64 TToolArgs::Number(const QString& name, qint64 defaultValue, qint64 min, qint64 max) const
{
    // The default is returned without a range check, so it may lie outside min to max.
    if (!Has(name)) return defaultValue;
    bool ok = false;
    const qint64 v = Value(name).toLongLong(&ok);
    if (!ok || v < min || v > max)
        throw TUsageError{QStringLiteral("%1 needs a whole number from %2 to %3").arg(name).arg(min).arg(max)};
    return v;
}

QByteArray ReadTextInput(const QString& fileName)
{
    QByteArray bytes = platform::ReadWholeFile(fileName);
    if (bytes.isEmpty()) throw TToolFailure{QStringLiteral("%1 is empty").arg(fileName)};
    if (bytes.contains('\0') || bytes.startsWith("%PDF"))
        throw TToolFailure{QStringLiteral("%1 is not a text file").arg(fileName)};
    return bytes;
}

QString OutputFileProblem(const QString& path)
{
    struct stat st = {};
    // stat follows symbolic links, so a link to a regular file is accepted.
    if (::stat(QFile::encodeName(path).constData(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return QStringLiteral("%1 is a folder").arg(path);
        if (!S_ISREG(st.st_mode)) return QStringLiteral("%1 is not a regular file; it is not replaced").arg(path);
        return QString();
    }
    const QString folder = QFileInfo(path).absolutePath();
    if (!QFileInfo(folder).isDir()) return QStringLiteral("the folder %1 does not exist").arg(folder);
    return QString();
}

bool DisplayAvailable()
{
    // A variable that is set but empty counts as absent.
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

void PrepareToolEnvironment(bool offscreen)
{
    platform::PrepareRuntimeFolder();
    if (offscreen && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
}

} // namespace tools
