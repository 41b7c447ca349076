#pragma once

#include <QString>

// The fixed catalogue of the maker's program kinds: what every program of the
// suite knows about the others by their kind number (0..20, 0 meaning none).
namespace library
{

constexpr int MaxProgramKind = 20;

// One row. An empty text means the kind has no such thing.
struct TProgramKindInfo
{
    int Kind = 0;
    QString ProductName;     // short name, matched against a registry entry's identifier
    QString Description;     // long Hungarian name
    QString IniFile;         // settings file, relative to the program's folder
    QString RegistrySubkey;  // below "SOFTWARE\Pelrand\"
    QString ExeFile;         // the program's executable (ours without ".exe", as built)
    QString BackupArchive;   // default name of a backup archive
    QString SystemDatabase;  // common database in the database folder
    QString CompanyDatabase; // company database, "%s" is the company's file code
    QString BackupSuffix;    // placed before ".ams" in the program's backup names
};

// The row of a kind; outside 0..20 the empty row of kind 0.
const TProgramKindInfo& ProgramKindInfo(int Kind);

// Short and long name of a kind as windows show them (product name and
// description); empty for a kind without names.
QString ProgramKindShortName(int Kind);
QString ProgramKindLongName(int Kind);

} // namespace library
