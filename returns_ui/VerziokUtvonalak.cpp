/*
 * Finds the ABEV installation and answers which versions of it, of its form definitions and of the
 * payroll export data are present. Each lookup starts from a folder, finds its file there ignoring
 * case and returns text, with empty standing for "not found". The checks turn that text into a
 * number and let an empty one pass, so a missing installation does not fail them. No result is
 * kept between calls: the registry and the files are read again each time.
 */
#include "returns_ui/VerziokUtvonalak.h"

#include "library/CommonMessages.h"
#include "library/Common.h"
#include "library/FormattedLabelUnit.h"
#include "library/GeneralCommon.h"
#include "library/RegistryUnit.h"
#include "library/ShellFoldersAPI.h"
#include "output/VerzioszamFormUnit.h"
#include "platform/Codecs.h"
#include "platform/IniFile.h"
#include "platform/StringList.h"

#include <QDir>
#include <QFileInfo>

namespace returns_ui
{

namespace
{

const QString kABevKey = QStringLiteral("SOFTWARE\\APEH\\ABEVView");

// An empty text would become the root "/", so GetABevFolder tests for empty before calling this.
QString withSlash(QString folder)
{
    if (!folder.endsWith(u'/')) folder += u'/';
    return folder;
}

// The folder part of a file name as ABEV's installer stored it (either
// separator), with the separator kept.
QString folderOfStoredFile(const QString& value)
{
    const QString path = platform::ToNativeSeparators(value);
    const qsizetype slash = path.lastIndexOf(u'/');
    // A value with no separator names no folder; the empty result sends GetABevFolder on to its
    // next source.
    return slash < 0 ? QString() : path.left(slash + 1);
}

QString abevDirUnder(int root)
{
    library::TRegistryData reg(root, kABevKey, false);
    const QString value = reg.ReadString(QStringLiteral("ABEVDIR"), QString());
    return value.isEmpty() ? QString() : folderOfStoredFile(value);
}

QString fileText(const QString& fileName)
{
    platform::TStringList lines;
    lines.LoadFromFile(fileName, platform::CodePage::Windows1250);
    return lines.Text();
}

// The file of that name in the folder, in whatever case it was installed.
QString fileInFolder(const QString& folder, const QString& name)
{
    return platform::FindFileCaseInsensitive(folder, name);
}

bool atLeast(const QString& installed, const QString& minVersion)
{
    // Tested before the conversion, so an unknown version is never compared as a number.
    if (installed.isEmpty()) return true;
    return library::VersionStrToInt64(installed) >= library::VersionStrToInt64(minVersion);
}

} // namespace

QString GetABevFolder()
{
    try {
        // The user's hive is read only when the machine's gives no folder.
        QString folder = abevDirUnder(library::RegRootLocalMachine);
        if (folder.isEmpty()) folder = abevDirUnder(library::RegRootCurrentUser);
        if (!folder.isEmpty()) return withSlash(folder);
        // This folder is assumed, not looked up, so callers test that it exists before reading
        // from it.
        return withSlash(library::GetProgramFilesFolder() + QStringLiteral("ABev 2006"));
    } catch (...) {
        // Recorded first, because the message below is built from the recorded error.
        library::SaveLastErrorEx();
        library::ShowErrorMessage(QStringLiteral("Az ABev útvonalának lekérdezése során hiba történt: ") +
                                      library::PlainTextToMarkup(library::LastErrorMessage()),
                                  QStringLiteral("Hiba"));
        return QString();
    }
}

QString GetABevVersion()
{
    try {
        const QString folder = GetABevFolder();
        // After a failed folder lookup the error has already been shown, so this returns without a
        // second message.
        if (folder.isEmpty() || !QFileInfo(folder).isDir()) return QString();
        const QString file = fileInFolder(folder, QStringLiteral("Verzio.txt"));
        const QString text = file.isEmpty() ? QString() : fileText(file).trimmed();
        const qsizetype colon = text.indexOf(u':');
        // Only the first colon splits: "A: 1.2: b" gives "1.2: b".
        return colon < 0 ? QString() : text.mid(colon + 1).trimmed();
    } catch (...) {
        library::SaveLastErrorEx();
        library::ShowErrorMessage(QStringLiteral("Hiba történt az ABev verziószámának lekérése során: ") +
                                      library::PlainTextToMarkup(library::LastErrorMessage()),
                                  QStringLiteral("Hiba"));
        return QString();
    }
}

// Unlike GetABevVersion, this catches nothing, so an exception while reading reaches the caller,
// also through the two 0708 checks.
QString GetABevFormVersion(const QString& FormId)
{
    const QString folder = GetABevFolder();
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) return QString();
    const QString file = fileInFolder(folder, QStringLiteral("ABev.ini"));
    if (file.isEmpty()) return QString();
    platform::TMemIniFile ini(file);
    return ini.ReadString(QStringLiteral("Bev"), FormId, QString());
}

QString ReadFormDataVersion(const QString& Folder)
{
    const QString folder = withSlash(platform::ToNativeSeparators(Folder));
    const QString file = fileInFolder(folder, QStringLiteral("07BVER.DAT"));
    if (file.isEmpty()) return QString();
    return fileText(file).trimmed();
}

bool IsABevVersionAtLeast(const QString& MinVersion)
{
    return atLeast(GetABevVersion(), MinVersion);
}

bool IsABev0708AVersionAtLeast(const QString& MinVersion)
{
    return atLeast(GetABevFormVersion(QStringLiteral("0708A")), MinVersion);
}

bool IsABev0708MVersionAtLeast(const QString& MinVersion)
{
    return atLeast(GetABevFormVersion(QStringLiteral("0708M")), MinVersion);
}

bool IsFormDataVersionAtLeast(const QString& Folder, const QString& MinVersion)
{
    const QString installed = ReadFormDataVersion(Folder);
    if (installed.isEmpty()) return true;
    // Both sides are expanded with the same second argument, so "15.12" and "15.12b" are compared
    // in the same full form.
    return library::VersionStrToInt64(library::ShortVersionToFull(installed, 0)) >=
           library::VersionStrToInt64(library::ShortVersionToFull(MinVersion, 0));
}

void InstallABevVersionHook()
{
    // The hook gets the functions, not their results, so the lookups run when it is called.
    output::SetABevVersionHook({&GetABevVersion, &GetABevFormVersion});
}

} // namespace returns_ui
