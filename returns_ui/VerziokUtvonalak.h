#pragma once

// Where the tax authority's form program (ABEV) is installed and which versions
// of it and of its 0708 form definitions are there, plus the data version the
// payroll program writes beside its exports. Nothing here starts ABEV or
// writes to its registry entry: the key is only read.

#include <QString>

namespace returns_ui
{

// The ABEV folder, ending in "/": the folder of the file named by "ABEVDIR"
// under SOFTWARE\APEH\ABEVView (machine hive first, then the user's), else the
// program files folder + "ABev 2006/". Empty only after an error, which is
// recorded and shown.
QString GetABevFolder();
// The text after the first ":" of the folder's "Verzio.txt", trimmed; empty
// when the folder, the file or the colon is missing. An error is recorded and
// shown and gives an empty text.
QString GetABevVersion();
// The value of FormId in section "Bev" of the folder's "ABev.ini"; empty when
// the folder or the file is missing.
QString GetABevFormVersion(const QString& FormId);
// The trimmed text of "07BVER.DAT" in Folder; empty when it is missing.
QString ReadFormDataVersion(const QString& Folder);

// An empty installed version passes every check.
bool IsABevVersionAtLeast(const QString& MinVersion);
bool IsABev0708AVersionAtLeast(const QString& MinVersion);
bool IsABev0708MVersionAtLeast(const QString& MinVersion);
// Both texts are short versions ("15.12", "15.12b") expanded before comparing.
bool IsFormDataVersionAtLeast(const QString& Folder, const QString& MinVersion);

// Gives the version window its ABEV lines from the lookups above; the program
// installs it at start.
void InstallABevVersionHook();

} // namespace returns_ui
