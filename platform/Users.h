#pragma once

// Who and where the program runs: user name, host name, superuser.

#include <QString>

namespace platform
{

// The name of the user the program runs as (effective user); '' when unknown.
QString CurrentUserName();
// The host name, whole (no length limit); '' when it cannot be read.
QString ComputerName();
// The administrator of this system is the superuser (effective uid 0).
bool IsSuperUser();

} // namespace platform
