#pragma once

#include <QString>

namespace testsupport
{

// Points HOME, the XDG folders and the registry root into one private
// temporary folder, so that no test touches the real home of the user.
// Called by the test mains before the application object exists.
void SetUpIsolatedEnvironment();

// The private folder made by SetUpIsolatedEnvironment.
QString IsolatedRoot();

// A fresh, empty folder below the private root, unique for each call.
QString NewTempFolder();


} // namespace testsupport
