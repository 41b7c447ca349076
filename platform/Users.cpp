/*
 * Asks the system's account database and host settings who the process runs as and on which
 * machine, decoding names from the local 8-bit encoding.
 */
#include "platform/Users.h"

#include <QByteArray>

#include <climits>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace platform
{

QString CurrentUserName()
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* result = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result &&
        result->pw_name)
        return QString::fromLocal8Bit(result->pw_name);
    return QString::fromLocal8Bit(qgetenv("USER"));
}

QString ComputerName()
{
    // Zeroed and one byte longer than the size passed, so even a name filling it ends in a null.
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return QString();
    return QString::fromLocal8Bit(name);
}

bool IsSuperUser()
{
    return ::geteuid() == 0;
}

} // namespace platform
