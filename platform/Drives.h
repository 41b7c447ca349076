#pragma once

#include <QList>
#include <QString>

// Drive letters do not exist here: a "drive" is a mounted file system, named
// by its mount point. Where the old programs built "X:\" from a drive letter,
// the mount point's path with a trailing "/" takes its place.
namespace platform
{

// The old drive type numbers.
enum class DriveType
{
    Unknown = 0,
    NoRootDir = 1,
    Removable = 2,
    Fixed = 3,
    Remote = 4,
    CDRom = 5,
    RamDisk = 6,
};

struct DriveInfo
{
    QString rootPath; // mount point, without trailing "/" (except "/")
    QString device;   // "/dev/sdb1", "server:/export", ...
    QString fileSystemType;
    DriveType type = DriveType::Unknown;
};

// The mounted file systems that hold files (pseudo file systems left out).
QList<DriveInfo> MountedDrives();

// Classifies a mount from its device, its file system type and the kernel's
// block device information under sysBlockRoot ("/sys/class/block"): remote file
// systems, optical media (sr*, iso9660, udf, SCSI type 5), removable media
// (the "removable" flag of the whole disk, or a disk on a USB bus), RAM file
// systems, else fixed.
DriveType ClassifyDrive(const QString& device, const QString& fileSystemType,
                        const QString& sysBlockRoot = QStringLiteral("/sys/class/block"));

// The type of the drive that holds path (the nearest existing parent counts);
// NoRootDir when nothing holds it.
DriveType DriveTypeOfPath(const QString& path);

// Free bytes available on the file system that holds path; -1 when the path
// does not exist.
qint64 DiskFreeSpace(const QString& path);

} // namespace platform
