/*
 * Reads whole files, probing with system calls first so that a failure carries a precise errno.
 */
#include "platform/FileAccess.h"

#include "platform/Exceptions.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform
{

int ReadOpenFailure(const QString& fileName)
{
    if (fileName.isEmpty()) return ENOENT;
    // Non-blocking, so a FIFO does not hang the probe.
    const int fd = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return errno;
    struct stat st = {};
    // Opening a folder read-only succeeds, so only fstat reveals it. The code is saved before
    // close, which may change errno.
    const int code = ::fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
    ::close(fd);
    return code;
}

QByteArray ReadWholeFile(const QString& fileName)
{
    const int failure = ReadOpenFailure(fileName);
    if (failure != 0) RaiseOSError(failure, QStringLiteral("Cannot open file \"%1\"").arg(fileName));
    QFile file(fileName);
    // The probe has succeeded by now and QFile gives no errno, so a failure here is reported as
    // EACCES.
    if (!file.open(QIODevice::ReadOnly)) RaiseOSError(EACCES, QStringLiteral("Cannot open file \"%1\"").arg(fileName));
    QByteArray bytes = file.readAll();
    // readAll returns whatever it got, so only error() tells a failed read from a short or empty
    // file.
    if (file.error() != QFileDevice::NoError)
        RaiseOSError(EIO, QStringLiteral("Cannot read file \"%1\"").arg(fileName));
    return bytes;
}

} // namespace platform
