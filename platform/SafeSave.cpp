/*
 * Turns a save into an open, the caller's writes and one rename, done with POSIX calls whose errno
 * is kept. m_fd and m_temporary mark the temporary file as owned: while they are set, the
 * destructor, Cancel or a failed Prepare removes it, and a successful Prepare clears both to give
 * it up. The first failure sticks in m_errorCode; later writes are then refused and Prepare fails,
 * so Commit still reports a write whose result was ignored. The free functions wrap this sequence
 * and turn the stored error into an exception or a text.
 */
#include "platform/SafeSave.h"

#include "platform/Exceptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform
{

namespace
{

mode_t toMode(QFileDevice::Permissions p)
{
    mode_t m = 0;
    if (p & QFileDevice::ReadOwner) m |= S_IRUSR;
    if (p & QFileDevice::WriteOwner) m |= S_IWUSR;
    if (p & QFileDevice::ExeOwner) m |= S_IXUSR;
    if (p & QFileDevice::ReadGroup) m |= S_IRGRP;
    if (p & QFileDevice::WriteGroup) m |= S_IWGRP;
    if (p & QFileDevice::ExeGroup) m |= S_IXGRP;
    if (p & QFileDevice::ReadOther) m |= S_IROTH;
    if (p & QFileDevice::WriteOther) m |= S_IWOTH;
    if (p & QFileDevice::ExeOther) m |= S_IXOTH;
    return m;
}

// Resolved because rename replaces a link itself, not the file behind it. A dangling link has no
// canonical path, so its own name is kept.
QString followLinks(const QString& fileName)
{
    const QFileInfo info(fileName);
    if (info.isSymLink()) {
        const QString target = info.canonicalFilePath();
        if (!target.isEmpty()) return target;
    }
    return fileName;
}

} // namespace

TSafeSaveFile::TSafeSaveFile(const QString& fileName, QObject* parent)
    : QIODevice(parent), m_target(followLinks(fileName))
{
}

TSafeSaveFile::~TSafeSaveFile()
{
    removeTemporary();
}

// Keeps the first error only, so a later step cannot hide the cause, and returns false so that
// callers can pass it on directly. A new open clears it.
bool TSafeSaveFile::failWith(int errorCode)
{
    if (m_errorCode == 0) {
        m_errorCode = errorCode;
        m_errorText = QStringLiteral("A fájl nem menthető: %1 (%2)")
                          .arg(m_target, QString::fromLocal8Bit(std::strerror(errorCode)));
        setErrorString(m_errorText);
    }
    return false;
}

void TSafeSaveFile::removeTemporary()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temporary.isEmpty()) {
        ::unlink(QFile::encodeName(m_temporary).constData());
        m_temporary.clear();
    }
}

bool TSafeSaveFile::open(OpenMode mode)
{
    // Reading and appending are refused because the temporary file starts empty and the old
    // contents are not copied into it.
    if (isOpen() || (mode & ReadOnly) || !(mode & WriteOnly) || (mode & Append)) return failWith(EINVAL);
    m_errorCode = 0;
    m_errorText.clear();
    const QFileInfo info(m_target);
    if (m_target.isEmpty() || info.fileName().isEmpty()) return failWith(ENOENT);
    if (info.isDir()) return failWith(EISDIR);
    // Hidden, so a save that was killed half way does not pass for a document.
    if (!m_fixedTemporary.isEmpty()) {
        const int fd = ::open(QFile::encodeName(m_fixedTemporary).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) return failWith(errno);
        m_fd = fd;
        m_temporary = m_fixedTemporary;
    }
    const QString prefix = info.absolutePath() + QStringLiteral("/.") + info.fileName() + QLatin1Char('.');
    // Skipped when the fixed name above already gave a descriptor. For x.pdf a candidate is
    // ".x.pdf." plus at most five base-36 digits; O_EXCL makes a taken name fail with EEXIST, the
    // one error worth another try.
    for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
        const QString candidate =
            prefix + QString::number(QRandomGenerator::global()->generate() & 0xFFFFFF, 36);
        const int fd = ::open(QFile::encodeName(candidate).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            m_fd = fd;
            m_temporary = candidate;
        } else if (errno != EEXIST) {
            return failWith(errno);
        }
    }
    if (m_fd < 0) return failWith(EEXIST);
    // fchmod is not subject to the umask, so it can bring back bits that were masked off at
    // creation; 07777 drops the file type from st_mode.
    struct stat old;
    if (::stat(QFile::encodeName(m_target).constData(), &old) == 0 && S_ISREG(old.st_mode))
        ::fchmod(m_fd, old.st_mode & 07777);
    return QIODevice::open(WriteOnly | Unbuffered | (mode & Truncate));
}

bool TSafeSaveFile::SetPermissions(QFileDevice::Permissions permissions)
{
    if (m_fd < 0) return failWith(EBADF);
    if (::fchmod(m_fd, toMode(permissions)) != 0) return failWith(errno);
    return true;
}

qint64 TSafeSaveFile::size() const
{
    struct stat st;
    return m_fd >= 0 && ::fstat(m_fd, &st) == 0 ? st.st_size : 0;
}

qint64 TSafeSaveFile::readData(char*, qint64)
{
    return -1;
}

// Writes at pos(), so a seek is honoured, and loops because pwrite may take only a part: of 10
// bytes with 6 taken, the next call passes data + 6, 4 bytes and offset at + 6. EINTR means
// nothing was written, so the call is repeated.
qint64 TSafeSaveFile::writeData(const char* data, qint64 size)
{
    if (m_fd < 0 || m_errorCode != 0) return -1;
    qint64 done = 0;
    const qint64 at = pos();
    while (done < size) {
        const ssize_t n = ::pwrite(m_fd, data + done, static_cast<size_t>(size - done), at + done);
        if (n < 0) {
            if (errno == EINTR) continue;
            failWith(errno);
            return -1;
        }
        done += n;
    }
    return done;
}

bool TSafeSaveFile::Commit()
{
    // A successful Prepare clears m_temporary, so the name is copied first; after that the
    // destructor no longer removes the file, and a failed rename has to unlink it here.
    const QString temporary = m_temporary;
    if (!Prepare()) return false;
    if (::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(m_target).constData()) != 0) {
        failWith(errno);
        ::unlink(QFile::encodeName(temporary).constData());
        return false;
    }
    SyncFolderOf(m_target);
    return true;
}

bool TSafeSaveFile::Prepare()
{
    if (m_fd < 0) {
        if (m_errorCode == 0) failWith(EBADF);
        return false;
    }
    // The data must reach the disk before the rename does, or a crash could leave the target's
    // name on incomplete contents.
    if (m_errorCode == 0 && ::fsync(m_fd) != 0) failWith(errno);
    const int fd = m_fd;
    // Cleared before the close, so that removeTemporary cannot close the same descriptor a second
    // time when close reports an error.
    m_fd = -1;
    if (::close(fd) != 0 && m_errorCode == 0) failWith(errno);
    if (m_errorCode != 0) {
        removeTemporary();
        // The base version is named because this class's own close() is Cancel.
        QIODevice::close();
        return false;
    }
    m_temporary.clear();
    QIODevice::close();
    return true;
}

bool RenameIntoPlace(const QString& from, const QString& to, QString* errorText)
{
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
        const int code = errno;
        if (errorText)
            *errorText = QStringLiteral("A fájl nem helyezhető a helyére: %1 (%2)")
                             .arg(to, QString::fromLocal8Bit(std::strerror(code)));
        return false;
    }
    SyncFolderOf(to);
    return true;
}

void SyncFolderOf(const QString& fileName)
{
    const int dir = ::open(QFile::encodeName(QFileInfo(fileName).absolutePath()).constData(),
                           O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

void TSafeSaveFile::Cancel()
{
    removeTemporary();
    if (isOpen()) QIODevice::close();
}

void TSafeSaveFile::Raise() const
{
    throw EOSError(m_errorText, m_errorCode);
}

void SaveFileSafely(const QString& fileName, const std::function<void(QIODevice&)>& write,
                    TSafeSavePermissions permissions)
{
    TSafeSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) file.Raise();
    if (permissions && !file.SetPermissions(*permissions)) file.Raise();
    // Unwinding destroys file, which removes the temporary one and leaves the target alone. A
    // stored error code means a write had failed, so the system's reason replaces whatever write
    // threw.
    try {
        write(file);
    } catch (...) {
        if (file.ErrorCode() != 0) file.Raise();
        throw;
    }
    if (!file.Commit()) file.Raise();
}

void SaveFileSafely(const QString& fileName, const QByteArray& bytes, TSafeSavePermissions permissions)
{
    // The result of write needs no check: a failure has set ErrorCode, which makes Commit fail.
    SaveFileSafely(
        fileName, [&bytes](QIODevice& device) { device.write(bytes); }, permissions);
}

bool TrySaveFileSafely(const QString& fileName, const QByteArray& bytes, QString* errorText,
                       TSafeSavePermissions permissions)
{
    try {
        SaveFileSafely(fileName, bytes, permissions);
        return true;
    } catch (const Exception& e) {
        if (errorText) *errorText = e.Message();
        return false;
    }
}

} // namespace platform
