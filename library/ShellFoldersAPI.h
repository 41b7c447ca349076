#pragma once

#include <QString>

// The system's special folders (see platform/XdgFolders.h for how the old
// folder identifiers map to XDG folders). Every folder result ends with
// exactly one "/", the separator that took the place of "\".
namespace library
{

// "/" when the folder is unknown or does not exist.
QString GetSpecialFolderPath(int CSIDL);
QString GetProgramFilesFolder();
QString GetCommonFilesFolder();
QString GetSystemFolder();
// '' when the folder cannot be read.
QString GetWindowsFolder();
QString GetSystemDirectoryPath();

} // namespace library
