#include "platform/FileSharing.h"

#include <QFileDevice>

#include <cerrno>
#include <sys/file.h>

namespace platform
{

bool LockFileShare(QFileDevice& file, TShareMode mode, int* errorCode)
{
    const int fd = file.handle();
    if (fd < 0) {
        if (errorCode) *errorCode = EBADF;
        return false;
    }
    // flock locks belong to the open file description, so a second open() of
    // the same file in this process conflicts too, as a share mode would.
    const int op = (mode == TShareMode::DenyAll ? LOCK_EX : LOCK_SH) | LOCK_NB;
    int rc;
    do {
        rc = ::flock(fd, op);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        if (errorCode) *errorCode = errno;
        return false;
    }
    return true;
}

} // namespace platform
