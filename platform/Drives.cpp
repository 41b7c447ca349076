/*
 * Maps mounted file systems to drive types and free space. MountedDrives walks the mount table and
 * DriveTypeOfPath starts from one path; both pass the device name and file system type to
 * ClassifyDrive, which decides by these strings first and reads the kernel's block device tree
 * just for devices under /dev. DiskFreeSpace stands apart and asks about the exact path given.
 */
#include "platform/Drives.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

namespace platform
{

namespace
{

// A file that can't be opened gives an empty string, which matches neither flag value tested by
// ClassifyDrive. Trimming drops the newline that sysfs puts after a value, so "1\n" compares equal
// to "1".
QString readSysFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QString();
    return QString::fromLatin1(f.readAll()).trimmed();
}

bool isRemoteType(const QString& type)
{
    static const QStringList remote = {
        QStringLiteral("nfs"),        QStringLiteral("nfs4"),       QStringLiteral("cifs"),
        QStringLiteral("smb3"),       QStringLiteral("smbfs"),      QStringLiteral("sshfs"),
        QStringLiteral("fuse.sshfs"), QStringLiteral("9p"),         QStringLiteral("afs"),
        QStringLiteral("ceph"),       QStringLiteral("glusterfs"),  QStringLiteral("fuse.glusterfs"),
        QStringLiteral("davfs"),      QStringLiteral("fuse.davfs2")};
    return remote.contains(type);
}

// tmpfs and ramfs are not in this list: MountedDrives reports them, and ClassifyDrive makes them
// RamDisk.
bool isPseudoType(const QString& type)
{
    static const QStringList pseudo = {
        QStringLiteral("proc"),        QStringLiteral("sysfs"),      QStringLiteral("devpts"),
        QStringLiteral("cgroup"),      QStringLiteral("cgroup2"),    QStringLiteral("securityfs"),
        QStringLiteral("debugfs"),     QStringLiteral("tracefs"),    QStringLiteral("mqueue"),
        QStringLiteral("pstore"),      QStringLiteral("bpf"),        QStringLiteral("configfs"),
        QStringLiteral("fusectl"),     QStringLiteral("hugetlbfs"),  QStringLiteral("autofs"),
        QStringLiteral("binfmt_misc"), QStringLiteral("devtmpfs"),   QStringLiteral("nsfs"),
        QStringLiteral("efivarfs"),    QStringLiteral("rpc_pipefs"), QStringLiteral("overlay")};
    return pseudo.contains(type);
}

QString existingParent(const QString& path)
{
    QString p = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    while (!p.isEmpty() && !QFileInfo::exists(p)) {
        const int cut = p.lastIndexOf(QLatin1Char('/'));
        // For "/x" the last slash is at 0, and cutting there would leave an empty path, so the
        // root is returned instead. "/mnt/a/b" with just /mnt present goes to "/mnt/a", then
        // "/mnt".
        if (cut <= 0) return QStringLiteral("/");
        p.truncate(cut);
    }
    return p;
}

} // namespace

DriveType ClassifyDrive(const QString& device, const QString& fileSystemType, const QString& sysBlockRoot)
{
    const QString type = fileSystemType.toLower();
    // A colon marks a "server:/export" device, but only without a leading slash, because local
    // names under /dev may contain colons too.
    if (isRemoteType(type) || device.startsWith(QLatin1String("//")) ||
        (device.contains(QLatin1Char(':')) && !device.startsWith(QLatin1Char('/'))))
        return DriveType::Remote;
    // Must come before the /dev/ test, since a tmpfs mount has no device path and would otherwise
    // end up as Fixed.
    if (type == QLatin1String("tmpfs") || type == QLatin1String("ramfs")) return DriveType::RamDisk;
    if (type == QLatin1String("iso9660") || type == QLatin1String("udf")) return DriveType::CDRom;
    if (!device.startsWith(QLatin1String("/dev/"))) return DriveType::Fixed;

    // Resolve symbolic device names (/dev/disk/by-label/...) to the kernel's name.
    QString name = QFileInfo(device).canonicalFilePath();
    // The canonical path is empty when the device node does not exist; the last part of the given
    // name is used then.
    if (name.isEmpty()) name = device;
    name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    if (name.startsWith(QLatin1String("sr"))) return DriveType::CDRom;

    QString node = sysBlockRoot + QLatin1Char('/') + name;
    if (!QFileInfo::exists(node)) return DriveType::Fixed;
    // A partition's whole disk is its parent folder in the kernel's tree.
    QString disk = QFileInfo(node).canonicalFilePath();
    if (disk.isEmpty()) disk = node;
    // For sdb1 the resolved folder ends in "sdb/sdb1" and holds a "partition" file, so this steps
    // up to "sdb", where the device type and the removable flag are kept.
    if (QFileInfo::exists(disk + QStringLiteral("/partition"))) disk = QFileInfo(disk).path();
    if (readSysFile(disk + QStringLiteral("/device/type")) == QLatin1String("5")) return DriveType::CDRom;
    // USB hard disks often report 0 in "removable", so the bus name in the resolved path counts as
    // well.
    if (readSysFile(disk + QStringLiteral("/removable")) == QLatin1String("1") ||
        disk.contains(QLatin1String("/usb")))
        return DriveType::Removable;
    return DriveType::Fixed;
}

QList<DriveInfo> MountedDrives()
{
    QList<DriveInfo> drives;
    const auto volumes = QStorageInfo::mountedVolumes();
    for (const QStorageInfo& v : volumes) {
        const QString type = QString::fromLatin1(v.fileSystemType());
        if (!v.isValid() || isPseudoType(type)) continue;
        DriveInfo d;
        d.rootPath = v.rootPath();
        d.device = QString::fromLocal8Bit(v.device());
        d.fileSystemType = type;
        d.type = ClassifyDrive(d.device, type);
        drives.append(d);
    }
    return drives;
}

DriveType DriveTypeOfPath(const QString& path)
{
    if (path.trimmed().isEmpty()) return DriveType::NoRootDir;
    const QStorageInfo info(existingParent(path.trimmed()));
    if (!info.isValid()) return DriveType::NoRootDir;
    return ClassifyDrive(QString::fromLocal8Bit(info.device()), QString::fromLatin1(info.fileSystemType()));
}

// Unlike DriveTypeOfPath this does not climb to an existing parent. The result is what the current
// user may use, which can be less than the total free space.
qint64 DiskFreeSpace(const QString& path)
{
    if (path.trimmed().isEmpty() || !QFileInfo::exists(path.trimmed())) return -1;
    const QStorageInfo info(path.trimmed());
    if (!info.isValid() || !info.isReady()) return -1;
    return info.bytesAvailable();
}

} // namespace platform
