/*
 * Turns the platform layer's folder paths into paths with one closing "/", so callers can append a
 * file name directly.
 */
#include "library/ShellFoldersAPI.h"

#include "library/GeneralCommon.h"
#include "library/StringUtils.h"
#include "platform/XdgFolders.h"

namespace library
{

namespace
{
QString withOneSeparator(const QString& path)
{
    // " /usr/lib// " becomes "/usr/lib/". An empty path becomes "/", and the size test stops "///"
    // at "/" instead of emptying it.
    QString p = trimBlanks(path);
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    if (p == QLatin1String("/")) return p;
    return p + QLatin1Char('/');
}
} // namespace

QString GetSpecialFolderPath(int CSIDL)
{
    return withOneSeparator(platform::SpecialFolderPath(CSIDL));
}

QString GetProgramFilesFolder()
{
    return GetSpecialFolderPath(platform::CSIDL_PROGRAM_FILES);
}

QString GetCommonFilesFolder()
{
    return GetSpecialFolderPath(platform::CSIDL_PROGRAM_FILES_COMMON);
}

QString GetSystemFolder()
{
    return GetSpecialFolderPath(platform::CSIDL_SYSTEM);
}

QString GetWindowsFolder()
{
    const QString folder = platform::WindowsFolder();
    // Tested first, because withOneSeparator would turn an empty path into "/", the root folder.
    return folder.isEmpty() ? QString() : withOneSeparator(folder);
}

QString GetSystemDirectoryPath()
{
    const QString folder = platform::SystemFolder();
    return folder.isEmpty() ? QString() : withOneSeparator(folder);
}

} // namespace library
