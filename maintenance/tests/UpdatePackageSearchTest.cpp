// Finding an update package: in a folder or mount point (hidden files and
// other programs' packages skipped) and the check of a file chosen in the
// open dialog.

#include "library/CommonMessages.h"
#include "maintenance/AdvancedMediaStream.h"
#include "maintenance/BackupInfo.h"
#include "maintenance/InformationRecords.h"
#include "maintenance/TalvexFBKarbantartas.h"
#include "maintenance/TalvexNetwork.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/TestFiles.h"

#include <QBuffer>
#include <QDir>
#include <gtest/gtest.h>

using namespace maintenance;

namespace
{

// A package of one file for the program kind, or a backup (type 1).
void writePackage(const QString& path, int kind, std::uint8_t tipus = itUpdatePackage)
{
    TInformationHeader header;
    InitInformationHeader(header, false);
    header.Tipus = tipus;
    header.ProgramKod = static_cast<std::uint8_t>(kind);
    TUpdateDescriptor d;
    ClearUpdateDescriptor(d);
    d.ProgramKod = static_cast<std::uint8_t>(kind);
    d.KiadasiVerzio = QStringLiteral("2.05c");
    d.UpdateFileCount = 1;
    d.Files[0].FileNev = QStringLiteral("olvass.txt");
    TAdvancedMediaStream ams;
    ams.SetFileName(path);
    // The descriptor goes into the header stream before Open, and the file stream is added after
    // it. Close comes ahead of the error check, so the code read at the end covers the whole
    // write.
    WriteUpdatePackageInfo(*ams.HeaderStream(), header, d, QByteArray("{\\rtf1 Változások}"));
    ams.Open();
    QBuffer src;
    src.setData("readme");
    src.open(QIODevice::ReadOnly);
    ams.AddStream(&src, 3, QStringLiteral("olvass.txt"), QString(), 0);
    ams.Close();
    // A fatal assertion returns from this helper alone; the calling test runs on. It also needs
    // the helper to return void.
    ASSERT_EQ(ams.AMSErrorCode(), amsOK);
}

TKarbantartasAdatok jobOfKind(int kind)
{
    TKarbantartasAdatok job;
    InitKarbantartasAdatok(job);
    job.Program.ProgramKod = static_cast<std::uint8_t>(kind);
    return job;
}

} // namespace

TEST(UpdatePackageSearch, FirstVisiblePackageOfTheKind)
{
    const QString folder = testsupport::NewTempFolder() + QStringLiteral("/media/cdrom/");
    QDir().mkpath(folder);
    // Each entry fails for one reason: this one has the right kind but a leading dot, the next has
    // kind 3, the third is a backup of kind 10, the fourth has no archive content, and the last is
    // a folder with a package-like name.
    writePackage(folder + QStringLiteral(".rejtett.ams"), 10);
    writePackage(folder + QStringLiteral("szamlazo.ams"), 3);
    writePackage(folder + QStringLiteral("mentes.ams"), 10, itBackup);
    testsupport::WriteFile(folder + QStringLiteral("hibas.ams"), "not an archive");
    QDir().mkpath(folder + QStringLiteral("mappa.ams"));
    library::TScriptedMessageSink sink;
    library::TMessageSinkScope scope(&sink);

    TKarbantartasAdatok job = jobOfKind(10);
    // Only hidden, other programs', backup and damaged ones: nothing.
    EXPECT_EQ(FindUpdateInFolder(job, folder), QString());
    // The upper-case extension also checks that the search does not depend on letter case.
    writePackage(folder + QStringLiteral("Duvedoredi.AMS"), 10);
    EXPECT_EQ(FindUpdateInFolder(job, folder), folder + QStringLiteral("Duvedoredi.AMS"));
    // A successful search leaves the descriptor of the found package in the job, here the version
    // that writePackage stored.
    EXPECT_EQ(job.FrissitesInfo.Descriptor.KiadasiVerzio, QStringLiteral("2.05c"));
    TKarbantartasAdatok three = jobOfKind(3);
    // The folder is passed without its trailing slash, yet the result must still hold exactly one
    // before the file name.
    EXPECT_EQ(FindUpdateInFolder(three, folder.chopped(1)), folder + QStringLiteral("szamlazo.ams"));
    EXPECT_EQ(FindUpdateInFolder(job, folder + QStringLiteral("nincs")), QString());
    // This has to stand before the dialog checks, because their refusals go to the same sink.
    EXPECT_TRUE(sink.ShownTexts().isEmpty());

    // The open dialog's check.
    EXPECT_EQ(CheckChosenUpdateFile(job, folder + QStringLiteral("Duvedoredi.AMS")), QString());
    EXPECT_EQ(CheckChosenUpdateFile(job, folder + QStringLiteral("hibas.ams")),
              QStringLiteral("A kiválasztott állomány nem frissítés, vagy megsérült."));
    EXPECT_EQ(CheckChosenUpdateFile(job, folder + QStringLiteral("szamlazo.ams")),
              QStringLiteral("A kiválasztott állomány nem Talvex - APEH bevallások frissítés."));
    // Two refusals give two messages; the accepted file adds none.
    EXPECT_EQ(sink.ShownTexts().size(), 2);
}
