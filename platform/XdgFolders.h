#pragma once

#include <QString>
#include <QStringList>

// The shell's special folders, the autostart list and the services file, as
// they exist on a freedesktop system.
//
// Folder identifiers keep the old numbers so callers can pass them on:
//   desktop (0, 16, 25)               XDG desktop folder
//   programs menu (2, 11, 22, 23)     $XDG_DATA_HOME/applications
//   startup (7, 24)                   $XDG_CONFIG_HOME/autostart
//   personal documents (5)            XDG documents folder
//   application data (26, 28, 35)     $XDG_DATA_HOME
//   Windows folder (36)               /etc
//   system folder (37)                /usr/bin
//   program files (38)                the install prefix (below)
//   common files (43)                 the install prefix + "/common"
// The per-user folders are created when missing. The install prefix is
// TALVEX_PROGRAM_FILES when set, else ~/.local/opt.
namespace platform
{

enum SpecialFolderId : int
{
    CSIDL_DESKTOP = 0x00,
    CSIDL_PROGRAMS = 0x02,
    CSIDL_PERSONAL = 0x05,
    CSIDL_STARTUP = 0x07,
    CSIDL_STARTMENU = 0x0b,
    CSIDL_DESKTOPDIRECTORY = 0x10,
    CSIDL_COMMON_STARTMENU = 0x16,
    CSIDL_COMMON_PROGRAMS = 0x17,
    CSIDL_COMMON_STARTUP = 0x18,
    CSIDL_COMMON_DESKTOPDIRECTORY = 0x19,
    CSIDL_APPDATA = 0x1a,
    CSIDL_LOCAL_APPDATA = 0x1c,
    CSIDL_COMMON_APPDATA = 0x23,
    CSIDL_WINDOWS = 0x24,
    CSIDL_SYSTEM = 0x25,
    CSIDL_PROGRAM_FILES = 0x26,
    CSIDL_PROGRAM_FILES_COMMON = 0x2b,
};

// The folder without a trailing "/"; '' for an unknown identifier or a folder
// that does not exist and cannot be made.
QString SpecialFolderPath(int csidl);
QString ProgramFilesFolder();
QString WindowsFolder();
QString SystemFolder();

// Autostart entries are "talvex-<Name>.desktop" files in the user's autostart
// folder; the command is the program followed by its arguments, quoted by the
// desktop-entry rules so that no path or argument is ever split or expanded.
QString AutostartFolder();
QString AutostartFilePath(const QString& name);
bool WriteAutostartEntry(const QString& name, const QString& program, const QStringList& arguments,
                         QString* error = nullptr);
bool RemoveAutostartEntry(const QString& name);
// The program and its arguments of an entry; empty when there is none.
QStringList ReadAutostartEntry(const QString& name);

// A desktop-entry string value: "\\", line breaks, tabs and a leading blank
// escaped as the desktop-entry rules ask.
QString EscapeDesktopValue(const QString& value);

// Desktop-entry quoting of one Exec line and its reverse.
QString QuoteDesktopExec(const QStringList& command);
QStringList UnquoteDesktopExec(const QString& exec);

// Qt warns on every start when XDG_RUNTIME_DIR is unset (a root login through
// su or ssh, a service). Called before the application object: when unset, a
// private folder (0700, removed at exit) is made and named in the variable.
void PrepareRuntimeFolder();

// "/etc/services".
QString ServicesFilePath();
// The port of a service looked up by its name or one of its aliases, as
// getservbyname does (protocol "tcp" or "udp", empty for any); -1 when none.
int LookupServicePort(const QString& servicesFile, const QString& name, const QString& protocol = "tcp");
// The whole line that defines the service by name or alias; '' when none.
QString FindServiceLine(const QString& servicesFile, const QString& name, const QString& protocol = "tcp");

} // namespace platform
