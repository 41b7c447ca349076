/*
 * Answers questions about the setup script Install.ini: program name and version, allowed methods,
 * and the groups, messages, commands and folders of a method. OpenInstallScript puts one reader
 * into state shared by the whole program, and the accessors reach it through readString and
 * readInteger. A method is first turned into its section name; lists are then gathered from
 * numbered keys in that section. Call OpenInstallScript before the accessors, or they give
 * defaults.
 */
#include "installer/IniOrbiter.h"

#include "platform/IniFile.h"

#include <QDir>
#include <QFileInfo>

#include <memory>

namespace installer
{

namespace
{

const QString SectionInstallProg = QStringLiteral("InstallProg");
// Stands for "no such key". It ends a numbered list, so a script text equal to it ends the list
// too.
const QString NoText = QStringLiteral("*:*");
const int DefaultFreeSpace = 1024000;
// The highest number that fits the two digits of NumberedKey.
const int LastNumberedKey = 99;

struct TScript
{
    std::unique_ptr<platform::TIniFile> Reader;
    QString Folder;
};

// Built on first use and shared by all functions here.
TScript& script()
{
    static TScript s;
    return s;
}

QString readString(const QString& section, const QString& key, const QString& def)
{
    const auto& reader = script().Reader;
    return reader ? reader->ReadString(section, key, def) : def;
}

int readInteger(const QString& section, const QString& key, int def)
{
    const auto& reader = script().Reader;
    return reader ? reader->ReadInteger(section, key, def) : def;
}

// Stops at the first missing number: with keys 01, 02 and 04 the list gets two texts.
void readNumberedTexts(const QString& section, const QString& prefix, platform::TStringList& list)
{
    list.Clear();
    for (int n = 1; n <= LastNumberedKey; ++n) {
        const QString value = readString(section, NumberedKey(prefix, n), NoText);
        if (value == NoText) break;
        list.Add(value);
    }
}

} // namespace

QString MethodSection(TInstallMethod Method)
{
    switch (Method) {
    case TInstallMethod::imFull:
        return QStringLiteral("PrgFull");
    case TInstallMethod::imUpdate:
        return QStringLiteral("PrgUpdate");
    case TInstallMethod::imRemove:
        return QStringLiteral("PrgRemove");
    }
    // Reached for a value outside the three enumerators.
    return QString();
}

QString NumberedKey(const QString& Prefix, int Number)
{
    // Adding 100 keeps the leading zero: 7 becomes 107, then "07". It holds for 0 to 99; 100 would
    // give "00".
    return Prefix + QString::number(Number + 100).right(2);
}

void OpenInstallScript(const QString& Folder)
{
    CloseInstallScript();
    QString folder = Folder;
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    // Stored before the file is looked for, so the folder is known even when there is no script.
    script().Folder = folder;
    const QString fileName = folder + QStringLiteral("Install.ini");
    if (!QFileInfo(fileName).isFile()) return;
    try {
        script().Reader = std::make_unique<platform::TIniFile>(fileName);
    } catch (...) {
        // A reader that cannot be built counts as no script, and the error goes no further.
        script().Reader.reset();
    }
}

void CloseInstallScript()
{
    // The folder is kept; just the reader goes.
    script().Reader.reset();
}

bool InstallScriptOpen()
{
    return script().Reader != nullptr;
}

QString InstallScriptFolder()
{
    return script().Folder;
}

QString GetPrgName()
{
    return readString(SectionInstallProg, QStringLiteral("PrgName"), QStringLiteral("*****"));
}

QString GetPrgVersion()
{
    return readString(SectionInstallProg, QStringLiteral("PrgVersion"), QStringLiteral("0:0"));
}

QString GetPrgPackage()
{
    return readString(SectionInstallProg, QStringLiteral("PrgPackage"), NoText);
}

TInstallMethods GetInstallMethods()
{
    TInstallMethods m;
    if (!script().Reader) return m;
    // Any number other than 0 allows the method.
    m.Full = readInteger(SectionInstallProg, QStringLiteral("PrgFullInstall"), 0) != 0;
    m.Update = readInteger(SectionInstallProg, QStringLiteral("PrgUpdate"), 0) != 0;
    m.Remove = readInteger(SectionInstallProg, QStringLiteral("PrgRemove"), 0) != 0;
    return m;
}

void GetExtractGroups(TInstallMethod Method, platform::TStringList& List)
{
    List.Clear();
    const QString section = MethodSection(Method);
    for (int n = 1; n <= LastNumberedKey; ++n) {
        // The value -1 means both a missing key and the end of the list. Other negative numbers
        // are passed over: 3, -2, 5 gives "3" and "5".
        const int group = readInteger(section, NumberedKey(QStringLiteral("ExtractGroup"), n), -1);
        if (group == -1) break;
        if (group >= 0) List.Add(QString::number(group));
    }
}

void GetMethodMessages(TInstallMethod Method, bool Before, platform::TStringList& List)
{
    readNumberedTexts(MethodSection(Method), Before ? QStringLiteral("PreMsg") : QStringLiteral("PostMsg"), List);
}

QString GetExecuteCommand(TInstallMethod Method, bool Before)
{
    return readString(MethodSection(Method), Before ? QStringLiteral("ExecuteBefore") : QStringLiteral("ExecuteAfter"),
                      QString());
}

void GetShortcutLines(TInstallMethod Method, bool Icons, platform::TStringList& List)
{
    readNumberedTexts(MethodSection(Method), Icons ? QStringLiteral("CreateIcon") : QStringLiteral("CreateLink"),
                      List);
}

QString GetDefaultDir(TInstallMethod Method)
{
    return readString(MethodSection(Method), QStringLiteral("DefaultDir"), QString());
}

int GetFreeSpace(TInstallMethod Method)
{
    return readInteger(MethodSection(Method), QStringLiteral("FreeSpace"), DefaultFreeSpace);
}

} // namespace installer
