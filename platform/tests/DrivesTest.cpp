/*
 * Checks the classification of mounted drives, free space, and the user and computer names.
 * Classification reads a made-up tree of block devices in a temporary folder, passed in as a path,
 * so its result does not hang on the machine's hardware. The other tests ask the running system,
 * so they check loose facts or compare with a direct system call.
 */
#include "platform/Drives.h"
#include "platform/Users.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/TestFiles.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace platform;

namespace
{
} // namespace

TEST(Drives, ClassifiesMountsFromTheKernelsBlockInformation)
{
    // A fake /sys/class/block: links to the devices as the kernel makes them.
    // sdb is a removable disk with partition sdb1, sda a fixed disk, sdc a
    // disk behind USB, scd0 an optical drive (SCSI type 5).
    const QString root = testsupport::NewTempFolder();
    const QString sys = root + "/class";
    const QString dev = root + "/devices";
    testsupport::WriteFile(dev + "/pci/sda/removable", "0\n");
    testsupport::WriteFile(dev + "/pci/sda/sda1/partition", "1\n");
    testsupport::WriteFile(dev + "/pci/sdb/removable", "1\n");
    // The partition folder has no removable file, so for sdb1 the flag must come from its parent
    // disk sdb.
    testsupport::WriteFile(dev + "/pci/sdb/sdb1/partition", "1\n");
    testsupport::WriteFile(dev + "/usb1/sdc/removable", "0\n");
    testsupport::WriteFile(dev + "/pci/scd0/device/type", "5\n");
    // QFile::link makes no folders, so the one for the links has to exist first.
    QDir().mkpath(sys);
    // The links lie flat under their last name part, while their targets keep the nesting that
    // shows the parent disk and the USB bus.
    for (const char* link : {"pci/sda", "pci/sda/sda1", "pci/sdb", "pci/sdb/sdb1", "usb1/sdc", "pci/scd0"})
        ASSERT_TRUE(QFile::link(dev + "/" + link, sys + "/" + QString(link).section('/', -1)));

    struct Case
    {
        QString device, type;
        DriveType expected;
    };
    // sdc reports 0 as its removable flag and still counts as removable because of its bus. sr0,
    // nvme0n1p1 and the network and memory mounts have no entry in the tree, so the strings alone
    // decide.
    const Case cases[] = {
        {"/dev/sda1", "ext4", DriveType::Fixed},       {"/dev/sdb1", "vfat", DriveType::Removable},
        {"/dev/sdb", "vfat", DriveType::Removable},    {"/dev/sdc", "vfat", DriveType::Removable},
        {"/dev/sr0", "iso9660", DriveType::CDRom},     {"/dev/scd0", "auto", DriveType::CDRom},
        {"/dev/nvme0n1p1", "ext4", DriveType::Fixed},  {"server:/export", "nfs4", DriveType::Remote},
        {"//server/share", "cifs", DriveType::Remote}, {"tmpfs", "tmpfs", DriveType::RamDisk},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClassifyDrive(c.device, c.type, sys), c.expected) << c.device.toStdString();
}

TEST(Drives, FreeSpaceOfExistingPathsOnly)
{
    EXPECT_GT(DiskFreeSpace(QDir::tempPath()), 0);
    // -1 keeps a missing folder apart from a full disk with 0 bytes free.
    EXPECT_EQ(DiskFreeSpace("/no/such/folder"), -1);
    EXPECT_EQ(DiskFreeSpace(""), -1);
    EXPECT_NE(DriveTypeOfPath(QDir::tempPath() + "/not/yet/made"), DriveType::NoRootDir);
    bool rootListed = false;
    for (const DriveInfo& d : MountedDrives())
        rootListed = rootListed || d.rootPath == "/";
    EXPECT_TRUE(rootListed);
}

TEST(Users, NamesAndTheSuperuser)
{
    EXPECT_FALSE(CurrentUserName().isEmpty());
    char host[256] = {};
    // One byte less is offered so that the last one stays zero, since gethostname need not
    // terminate a name it cuts off.
    ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
    EXPECT_EQ(ComputerName(), QString::fromLocal8Bit(host));
    EXPECT_EQ(IsSuperUser(), ::geteuid() == 0);
}
