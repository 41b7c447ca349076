#pragma once

#include <QString>

// Version information of our own binaries. Each program carries a block of
// "KEY=value" texts (FILEVERSION, PRODUCTVERSION, PRODUCTNAME) behind a fixed
// marker, so the version of any of our files can be read without running it,
// also of a program that is not the running one (a pending update).
namespace platform
{

// The value of Key in the version block of the file; '' when the file cannot
// be read, carries no block or has no such value. Keys ignore case.
QString ReadVersionInfoValue(const QString& fileName, const QString& key);

// The version this build was made with (the build system's project version).
QString BuildVersion();

} // namespace platform
