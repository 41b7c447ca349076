#pragma once

// The private home and temporary folders every test process runs in.

#include <QString>

namespace testsupport
{

// Points HOME, the XDG folders and the registry root into one private
// temporary folder, so that no test touches the real home of the user.
// Called by the test mains before the application object exists.
void SetUpIsolatedEnvironment();

// True in the sanitizer build, where each round of a randomized test costs
// several times more: such tests run fewer rounds there.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitizedBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kSanitizedBuild = true;
#else
inline constexpr bool kSanitizedBuild = false;
#endif
#else
inline constexpr bool kSanitizedBuild = false;
#endif

// The private folder made by SetUpIsolatedEnvironment.
QString IsolatedRoot();

// A fresh, empty folder below the private root, unique for each call.
QString NewTempFolder();


} // namespace testsupport
