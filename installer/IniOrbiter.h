#pragma once

#include "platform/StringList.h"

#include <QString>

// The one reader of the setup script "Install.ini" and its accessors. Every
// accessor answers its default when no script is held; nothing here raises.
namespace installer
{

enum class TInstallMethod
{
    imFull,
    imUpdate,
    imRemove,
};

struct TInstallMethods
{
    bool Full = false;
    bool Update = false;
    bool Remove = false;
    bool operator==(const TInstallMethods&) const = default;
};

// The section of a method ("PrgFull", "PrgUpdate", "PrgRemove").
QString MethodSection(TInstallMethod Method);

// Opens the script "Install.ini" of the folder (the program's own folder at
// start); without such a file no reader is held. A reader held before is
// dropped first.
void OpenInstallScript(const QString& Folder);
void CloseInstallScript();
bool InstallScriptOpen();
// The folder the script was looked for in, with a trailing "/".
QString InstallScriptFolder();

QString GetPrgName();
QString GetPrgVersion();
QString GetPrgPackage();
TInstallMethods GetInstallMethods();
void GetExtractGroups(TInstallMethod Method, platform::TStringList& List);
void GetMethodMessages(TInstallMethod Method, bool Before, platform::TStringList& List);
QString GetExecuteCommand(TInstallMethod Method, bool Before);
void GetShortcutLines(TInstallMethod Method, bool Icons, platform::TStringList& List);
QString GetDefaultDir(TInstallMethod Method);
int GetFreeSpace(TInstallMethod Method);

// The key name of a numbered key: the prefix and two digits (1 gives "01").
QString NumberedKey(const QString& Prefix, int Number);

} // namespace installer
