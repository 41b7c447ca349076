/*
 * Turns the old numeric folder identifiers into paths, keeps autostart entries as desktop files,
 * looks up ports in a services file and sets up a runtime folder. Per-user locations go through
 * userFolder, which creates them; the fixed system ones go through existing, which only checks.
 * Writing, removing and reading an autostart entry meet at AutostartFilePath, so all three need
 * the same name. QuoteDesktopExec and UnquoteDesktopExec mirror each other through two layers of
 * escaping, so a change to one needs the matching change in the other.
 */
#include "platform/XdgFolders.h"
#include "platform/SafeSave.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTextStream>

#include <cstdlib>
#include <unistd.h>

namespace platform
{

namespace
{

// '' covers both a location Qt cannot name and a folder that cannot be made. mkpath also succeeds
// when the folder is already there, so repeated calls are fine.
QString userFolder(QStandardPaths::StandardLocation location, const QString& sub = QString())
{
    QString path = QStandardPaths::writableLocation(location);
    if (path.isEmpty()) return QString();
    if (!sub.isEmpty()) path += QLatin1Char('/') + sub;
    if (!QDir().mkpath(path)) return QString();
    return QDir::cleanPath(path);
}

// Creates nothing, unlike userFolder: a missing path, or one that is not a folder, gives ''.
QString existing(const QString& path)
{
    return QFileInfo(path).isDir() ? QDir::cleanPath(path) : QString();
}

// Characters that force an Exec argument into quotes.
bool needsQuotes(const QString& arg)
{
    // An unquoted empty argument would vanish between the separating blanks.
    if (arg.isEmpty()) return true;
    // "%" is not listed because QuoteDesktopExec doubles it whether the argument is quoted or not.
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    for (QChar c : arg)
        if (reserved.contains(c)) return true;
    return false;
}

} // namespace

QString ProgramFilesFolder()
{
    // A variable that is set but empty counts as unset and falls back to the home folder.
    QString prefix = QString::fromLocal8Bit(qgetenv("TALVEX_PROGRAM_FILES"));
    if (prefix.isEmpty()) prefix = QDir::homePath() + QStringLiteral("/.local/opt");
    if (!QDir().mkpath(prefix)) return QString();
    return QDir::cleanPath(prefix);
}

QString WindowsFolder()
{
    return existing(QStringLiteral("/etc"));
}

QString SystemFolder()
{
    return existing(QStringLiteral("/usr/bin"));
}

QString SpecialFolderPath(int csidl)
{
    // The all-users desktop, menu, startup and application data identifiers share the case of
    // their per-user counterparts, so they end up in the current user's folders.
    switch (csidl) {
    case CSIDL_DESKTOP:
    case CSIDL_DESKTOPDIRECTORY:
    case CSIDL_COMMON_DESKTOPDIRECTORY:
        return userFolder(QStandardPaths::DesktopLocation);
    case CSIDL_PROGRAMS:
    case CSIDL_STARTMENU:
    case CSIDL_COMMON_STARTMENU:
    case CSIDL_COMMON_PROGRAMS:
        return userFolder(QStandardPaths::GenericDataLocation, QStringLiteral("applications"));
    case CSIDL_STARTUP:
    case CSIDL_COMMON_STARTUP:
        return AutostartFolder();
    case CSIDL_PERSONAL:
        return userFolder(QStandardPaths::DocumentsLocation);
    case CSIDL_APPDATA:
    case CSIDL_LOCAL_APPDATA:
    case CSIDL_COMMON_APPDATA:
        return userFolder(QStandardPaths::GenericDataLocation);
    case CSIDL_WINDOWS:
        return WindowsFolder();
    case CSIDL_SYSTEM:
        return SystemFolder();
    case CSIDL_PROGRAM_FILES:
        return ProgramFilesFolder();
    case CSIDL_PROGRAM_FILES_COMMON: {
        const QString prefix = ProgramFilesFolder();
        // The prefix is tested first because an empty one would turn the path into "/common" at
        // the root of the file system.
        if (prefix.isEmpty() || !QDir().mkpath(prefix + QStringLiteral("/common"))) return QString();
        return prefix + QStringLiteral("/common");
    }
    default:
        return QString();
    }
}

QString AutostartFolder()
{
    return userFolder(QStandardPaths::GenericConfigLocation, QStringLiteral("autostart"));
}

// Only builds the path and does not create the folder. Each character other than a letter, digit,
// "-", "_" or "." becomes "_", so a name with "/" stays a single path component: "My App/1" gives
// "talvex-My_App_1.desktop".
QString AutostartFilePath(const QString& name)
{
    QString safe;
    for (QChar c : name)
        safe +=
            (c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_') || c == QLatin1Char('.'))
                ? c
                : QLatin1Char('_');
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart/talvex-") + safe + QStringLiteral(".desktop");
}

// Quotes each argument, joins them with blanks, then escapes the whole line as a desktop-file
// string. The arguments /opt/x and a "b" first become /opt/x "a \"b\"" and then, with the
// backslashes doubled, /opt/x "a \\"b\\"".
QString QuoteDesktopExec(const QStringList& command)
{
    QStringList parts;
    for (const QString& arg : command) {
        QString a;
        if (needsQuotes(arg)) {
            a += QLatin1Char('"');
            for (QChar c : arg) {
                // These four keep a special meaning inside double quotes, so each needs a
                // backslash there; the other reserved characters are covered by the quotes alone.
                if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
                    c == QLatin1Char('\\'))
                    a += QLatin1Char('\\');
                a += c;
            }
            a += QLatin1Char('"');
        } else
            a = arg;
        // A single "%" starts a field code in an Exec line, so a literal one is doubled: 100%
        // becomes 100%%.
        a.replace(QLatin1Char('%'), QStringLiteral("%%"));
        parts.append(a);
    }
    // The value itself takes the general string escapes of desktop files.
    QString value;
    // Must come after the quoting, since the backslashes added there have to be doubled as well. A
    // reader undoes the two layers in the opposite order.
    for (QChar c : parts.join(QLatin1Char(' '))) {
        switch (c.unicode()) {
        case '\\':
            value += QLatin1String("\\\\");
            break;
        case '\n':
            value += QLatin1String("\\n");
            break;
        case '\t':
            value += QLatin1String("\\t");
            break;
        case '\r':
            value += QLatin1String("\\r");
            break;
        default:
            value += c;
        }
    }
    return value;
}

// Undoes QuoteDesktopExec from the outside in: the first loop resolves the string escapes, the
// second splits the result into arguments and removes the quotes. Doing both in one pass would mix
// up the backslashes of the two layers.
QStringList UnquoteDesktopExec(const QString& exec)
{
    QString text;
    for (int i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        // A backslash at the very end has nothing to escape and is kept. An unknown escape loses
        // its backslash and keeps the character, which is also how a doubled backslash becomes
        // one.
        if (c == QLatin1Char('\\') && i + 1 < exec.size()) {
            const QChar e = exec.at(++i);
            switch (e.unicode()) {
            case 's':
                text += QLatin1Char(' ');
                break;
            case 'n':
                text += QLatin1Char('\n');
                break;
            case 't':
                text += QLatin1Char('\t');
                break;
            case 'r':
                text += QLatin1Char('\r');
                break;
            default:
                text += e;
            }
        } else
            text += c;
    }
    QStringList args;
    QString current;
    // Tells an empty quoted argument from no argument at all: "" sets it without adding text,
    // while a run of several blanks leaves it false and appends nothing.
    bool inArg = false;
    bool inQuotes = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (inQuotes) {
            // Inside quotes a backslash makes the next character literal, so an escaped quote does
            // not end the quoted part.
            if (c == QLatin1Char('\\') && i + 1 < text.size())
                current += text.at(++i);
            else if (c == QLatin1Char('"'))
                inQuotes = false;
            else if (c == QLatin1Char('%') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('%'))
                current += text.at(++i);
            else
                current += c;
        } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n')) {
            if (inArg) args.append(current);
            current.clear();
            inArg = false;
        } else if (c == QLatin1Char('"')) {
            // Quotes may open in the middle of an argument; the text before them stays in current,
            // so a"b c" gives the one argument ab c.
            inQuotes = true;
            inArg = true;
        } else if (c == QLatin1Char('%') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('%')) {
            // Only a doubled "%" is reduced. A field code such as %f is kept as it stands.
            current += text.at(++i);
            inArg = true;
        } else {
            current += c;
            inArg = true;
        }
    }
    // The last argument has no separator after it. One whose closing quote is missing also ends
    // here, with the text gathered so far.
    if (inArg) args.append(current);
    return args;
}

// Only a blank at the very start is escaped, because readers skip blanks after the "=". Two
// leading blanks give "\s" and a plain blank, since the first one already protects the second.
QString EscapeDesktopValue(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == QLatin1Char('\\'))
            out += QLatin1String("\\\\");
        else if (c == QLatin1Char('\n'))
            out += QLatin1String("\\n");
        else if (c == QLatin1Char('\r'))
            out += QLatin1String("\\r");
        else if (c == QLatin1Char('\t'))
            out += QLatin1String("\\t");
        else if (c == QLatin1Char(' ') && i == 0)
            out += QLatin1String("\\s");
        else
            out += c;
    }
    return out;
}

bool WriteAutostartEntry(const QString& name, const QString& program, const QStringList& arguments,
                         QString* error)
{
    // Called for its side effect too: it creates the folder, which AutostartFilePath does not do.
    if (AutostartFolder().isEmpty()) {
        if (error) *error = QStringLiteral("The autostart folder cannot be created");
        return false;
    }
    QStringList command{program};
    command += arguments;
    QString displayName = name;
    // A line break would end the Name line early and let the rest be read as a line of its own.
    displayName.replace(QLatin1Char('\n'), QLatin1Char(' '));
    QString content = QStringLiteral("[Desktop Entry]\nType=Application\nName=") + displayName +
                      QStringLiteral("\nExec=") + QuoteDesktopExec(command) +
                      QStringLiteral("\nTerminal=false\nX-GNOME-Autostart-enabled=true\n");
    return TrySaveFileSafely(AutostartFilePath(name), content.toUtf8(), error);
}

// An entry that does not exist counts as removed, so the call can be repeated.
bool RemoveAutostartEntry(const QString& name)
{
    QFile f(AutostartFilePath(name));
    return !f.exists() || f.remove();
}

QStringList ReadAutostartEntry(const QString& name)
{
    QFile f(AutostartFilePath(name));
    if (!f.open(QIODevice::ReadOnly)) return {};
    bool inEntry = false;
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        // Each group header switches the flag, so an Exec line in another group, such as a desktop
        // action, is passed over. The first one in the main group wins.
        if (line.startsWith(QLatin1Char('[')))
            inEntry = line == QLatin1String("[Desktop Entry]");
        else if (inEntry && line.startsWith(QLatin1String("Exec=")))
            return UnquoteDesktopExec(line.mid(5));
    }
    return {};
}

QString ServicesFilePath()
{
    return QStringLiteral("/etc/services");
}

// Goes through the file in order and returns the first match with its comment and spacing intact,
// without the line end. Names ignore case, and an empty protocol matches any.
QString FindServiceLine(const QString& servicesFile, const QString& name, const QString& protocol)
{
    QFile f(servicesFile);
    if (name.trimmed().isEmpty() || !f.open(QIODevice::ReadOnly)) return QString();
    const QString wanted = name.trimmed();
    while (!f.atEnd()) {
        QString line = QString::fromUtf8(f.readLine());
        while (line.endsWith(QLatin1Char('\n')) || line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        QString body = line;
        const int hash = body.indexOf(QLatin1Char('#'));
        // The comment is cut from the copy only, so words in it cannot match as aliases.
        if (hash >= 0) body.truncate(hash);
        const QStringList fields = body.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (fields.size() < 2) continue;
        const QString portProto = fields.at(1);
        const int slash = portProto.indexOf(QLatin1Char('/'));
        // The second field must be port/protocol with something before the slash; other lines are
        // skipped.
        if (slash <= 0) continue;
        if (!protocol.isEmpty() && portProto.mid(slash + 1).compare(protocol, Qt::CaseInsensitive) != 0)
            continue;
        for (int i = 0; i < fields.size(); ++i) {
            // Field 0 is the name and those from 2 on are aliases; field 1 is the port and must
            // not match as a name.
            if (i == 1) continue;
            if (fields.at(i).compare(wanted, Qt::CaseInsensitive) == 0) return line;
        }
    }
    return QString();
}

// Splits the found line again to get the number: "http 80/tcp www # web" gives the fields http,
// 80/tcp and www, then port 80. A port that is not a number or lies outside 1 to 65535 gives -1,
// without trying later lines.
int LookupServicePort(const QString& servicesFile, const QString& name, const QString& protocol)
{
    const QString line = FindServiceLine(servicesFile, name, protocol);
    if (line.isEmpty()) return -1;
    QString body = line;
    const int hash = body.indexOf(QLatin1Char('#'));
    if (hash >= 0) body.truncate(hash);
    const QStringList fields = body.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    bool ok = false;
    const int port = fields.value(1).section(QLatin1Char('/'), 0, 0).toInt(&ok);
    return ok && port > 0 && port < 65536 ? port : -1;
}

void PrepareRuntimeFolder()
{
    const char* current = std::getenv("XDG_RUNTIME_DIR");
    // A variable that is set but empty is treated as unset, which is why setenv below has to
    // overwrite.
    if (current && *current) return;
    // mkdtemp makes the folder 0700 under a fresh name, so nobody else can
    // have prepared it for us.
    static QByteArray folder;
    // mkdtemp replaces the X characters in this buffer, so folder then holds the real name. It is
    // static because the exit handler captures nothing and still needs it.
    folder = QDir::tempPath().toLocal8Bit() + "/talvex-runtime-XXXXXX";
    if (!::mkdtemp(folder.data())) return; // Qt's own default and warning then stand
    ::setenv("XDG_RUNTIME_DIR", folder.constData(), 1);
    // Runs on a normal exit only; a process killed by a signal leaves the folder behind.
    std::atexit([] { QDir(QString::fromLocal8Bit(folder)).removeRecursively(); });
}

} // namespace platform
