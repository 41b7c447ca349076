#pragma once

// What every developer tool does alike:
//   - "--help" or "-h" anywhere prints the usage on standard output, exit 0;
//   - a wrong command line (unknown command or option, a missing or an extra
//     argument) prints the reason and the usage on standard error, exit 2;
//   - a failure prints "tool: reason" on standard error, exit 1.
// A tool may give other codes only where its own contract names them.

#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>

namespace tools
{

inline constexpr int ExitOk = 0;
inline constexpr int ExitFailure = 1;
inline constexpr int ExitUsage = 2;

// Thrown for a wrong command line; TTool::Run turns it into exit 2.
struct TUsageError
{
    QString Text;
};

// Thrown for a failure with a tool-specific exit status.
struct TToolFailure
{
    QString Text;
    int ExitCode = ExitFailure;
};

class TTool
{
public:
    TTool(const char* name, const char* usage) : m_name(name), m_usage(usage) {}

    // Runs `body` on the arguments after the program name, under the shared
    // conventions; exceptions of the suite and std::exception become exit 1.
    int Run(int argc, char** argv, const std::function<int(const QStringList&)>& body) const;
    int Run(const QStringList& args, const std::function<int(const QStringList&)>& body) const;

    // Prints "tool: reason" on standard error and returns ExitFailure.
    int Fail(const QString& reason) const;
    void Warn(const QString& text) const;
    int Usage(const QString& reason) const; // the reason and the usage on stderr, ExitUsage

    const char* Name() const { return m_name; }

private:
    const char* m_name;
    const char* m_usage;
};

// Throws the usage error for a missing or an unknown first word.
[[noreturn]] void UnknownCommand(const QStringList& args);

// Positional arguments and "--name VALUE" / "--flag" options, in any order,
// from `first` on. Unknown options throw TUsageError; "--" ends the options.
class TToolArgs
{
public:
    TToolArgs(const QStringList& args, int first, const QStringList& valued, const QStringList& flags = {});

    // Throws TUsageError unless min <= count <= max (max -1: no limit).
    void ExpectPositional(int min, int max) const;
    const QStringList& Positional() const { return m_positional; }
    QString At(int index) const { return m_positional.value(index); }

    bool Has(const QString& name) const { return m_values.contains(name); }
    QString Value(const QString& name, const QString& defaultValue = QString()) const
    {
        return m_values.value(name, defaultValue);
    }
    // Every value of an option that may be given more than once, in order.
    QStringList Values(const QString& name) const { return m_all.value(name); }
    // A whole number in [min, max]; TUsageError otherwise.
    qint64 Number(const QString& name, qint64 defaultValue, qint64 min = INT32_MIN, qint64 max = INT32_MAX) const;

private:
    QStringList m_positional;
    QMap<QString, QString> m_values;
    QMap<QString, QStringList> m_all;
};

// The whole input file for a tool that reads text (page files, returns):
// raises an exception naming the file and the reason when it cannot be read,
// is empty, or is not text (NUL bytes, a PDF).
QByteArray ReadTextInput(const QString& fileName);

// Why `path` cannot take a tool's output file; '' when it can. Only a regular
// file is replaced (never a device, a pipe, a socket or a folder), and the
// folder must exist already: a tool makes no folder it was not asked for.
QString OutputFileProblem(const QString& path);

// Whether a window can be shown: a display, a Wayland socket or a chosen Qt
// platform (offscreen); without one Qt would abort.
bool DisplayAvailable();

// Makes the private runtime folder and keeps Qt's platform plug-in off the
// display unless one was asked for; call before the application object.
void PrepareToolEnvironment(bool offscreen);

} // namespace tools
