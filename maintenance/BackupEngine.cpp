/*
 * Backs up a job's companies with gbak, packs the results into one archive and delivers it, taking
 * its stamps back when that fails. BackupCompanies runs two stages: the first stamps and backs up
 * the companies and exports the common tables into a work folder; the second has buildArchive pack
 * that folder and passes the archive to deliverToFile or deliverByMail. An exception ends its
 * stage in that stage's own catch block, and the reason stays in the last-error record. A
 * company's stamp must be written before gbak reads its database, and the program's INI is stamped
 * last, after delivery.
 */
#include "maintenance/BackupEngine.h"

#include "library/Common.h"
#include "library/CommonMessages.h"
#include "library/CommonTypes.h"
#include "library/GeneralCommon.h"
#include "library/ProgressUnit.h"
#include "maintenance/AdvancedMediaStream.h"
#include "maintenance/BackupInfo.h"
#include "maintenance/CommonTables.h"
#include "maintenance/EventLog.h"
#include "maintenance/FireBirdUnit.h"
#include "maintenance/GbakUnit.h"
#include "maintenance/MailCommon.h"
#include "maintenance/ProgramDatabases.h"
#include "maintenance/RestoreEngine.h"
#include "platform/Drives.h"
#include "platform/Exceptions.h"
#include "platform/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>

namespace maintenance
{

using platform::FbDatabase;

namespace
{

// The company database's connection settings of the job.
TFBConnectionSettings companySettings(const TKarbantartasAdatok& Job, const QString& DBFileNev)
{
    // UserInfo1 carries the user name and UserInfo2 the password, the order in which the other
    // calls here pass them too. The path is joined by plain concatenation, so the folder text must
    // already end in a separator.
    TFBConnectionSettings s;
    s.SetServerName(Job.Connection.ServerName);
    s.SetDatabasePath(DatabaseFolder(Job.Connection) + DBFileNev);
    s.SetUserName(Job.Connection.UserInfo1);
    s.SetPassword(Job.Connection.UserInfo2);
    s.SetPortName(Job.Connection.PortName);
    s.SetProtocol(Job.Connection.ConnectionProtocol);
    return s;
}

// Works on a copy: the job's own connection replaces the one stored in the program configuration,
// so the company object and companySettings refer to the same server, and the job itself stays
// unchanged.
TProgramKonfiguracio jobConfig(const TKarbantartasAdatok& Job)
{
    TProgramKonfiguracio config = Job.ProgramKonfiguracio;
    config.Connection = Job.Connection;
    return config;
}

// Reads the company's backup stamp and writes a new one; false when the
// database does not open (recorded only).
bool swapBackupStamp(const TKarbantartasAdatok& Job, const QString& DBFileNev, const QString& NewStamp,
                     QString* OldStamp)
{
    // Declared before the company object that holds its address, so that it is destroyed after it.
    FbDatabase db;
    TTalvexFBProgramOldCeg ceg(&db, nullptr, jobConfig(Job), Job.Program.ProgramKod);
    if (!ceg.Connect(companySettings(Job, DBFileNev), false)) {
        library::SetLastError(QStringLiteral("EDatabaseError"),
                              QStringLiteral("A cég adatbázisa nem nyitható meg: %1").arg(DBFileNev));
        return false;
    }
    // The layout is known only once the database is connected.
    ceg.Settings().UpdateLayout();
    // The old stamp must be fetched before SetString replaces the value in the same settings
    // object. The result is true when both the load and the save succeeded; BackupCompanies keeps
    // it as the mark that the stamp is to be put back if the backup is not delivered.
    bool ok = ceg.Settings().LoadOne(QStringLiteral("UtolsoMentes"), 0, true);
    if (OldStamp) *OldStamp = ceg.Settings().GetString(QStringLiteral("UtolsoMentes"), QString(), 0);
    ceg.Settings().SetString(QStringLiteral("UtolsoMentes"), NewStamp, 0);
    ok = ceg.Settings().SaveOne(QStringLiteral("UtolsoMentes"), 0, true) && ok;
    ceg.Disconnect();
    return ok;
}

// Sets up and opens the program's system database, whose name comes from the program kind and not
// from the job. The caller owns Db and closes it; name and parameters have to be in place before
// Open.
void openSystemDatabase(FbDatabase& Db, const TKarbantartasAdatok& Job)
{
    Db.SetDatabaseName(
        GbakDatabaseName(Job.Connection, library::ProgramKindInfo(Job.Program.ProgramKod).SystemDatabase));
    SetProgramDatabaseParams(Db, Job.Connection.UserInfo1, Job.Connection.UserInfo2);
    Db.Open();
}

// The one probe of the process, created at the first call and returned by reference, so that
// SetBackupMediaProbe replaces it for the later calls of onRemovableMedia and freeSpaceOf.
TBackupMediaProbe& mediaProbe()
{
    static TBackupMediaProbe probe;
    return probe;
}

// A function set in the probe wins over the drive type reported by the system. The answer decides
// three things: whether the archive is split, the order in which volumes are copied, and whether a
// full disk leads to a question or to a failure.
bool onRemovableMedia(const QString& Path)
{
    if (mediaProbe().IsRemovable) return mediaProbe().IsRemovable(Path);
    return platform::DriveTypeOfPath(Path) == platform::DriveType::Removable;
}

qint64 freeSpaceOf(const QString& Folder)
{
    if (mediaProbe().FreeSpace) return mediaProbe().FreeSpace(Folder);
    return platform::DiskFreeSpace(Folder);
}

// Turns the stream's error code into an exception. buildArchive calls it after its archive steps,
// so the first failing step stops the packing and the catch block in BackupCompanies reports it,
// instead of further entries being added to a broken archive.
void checkArchive(const TAdvancedMediaStream& Ams)
{
    if (Ams.AMSErrorCode() != 0)
        throw platform::Exception(
            QStringLiteral("Archívum hiba (%1): %2").arg(Ams.AMSErrorCode()).arg(Ams.errorMessage()));
}

// One successfully saved company. Position leads back to its entry in the job, because companies
// whose backup failed leave gaps: if the second of three fails, the list holds positions 1 and 3.
struct TBackedUp
{
    int Position = 0; // 1-based in the job's companies
    QString PackedFile; // gbak's backup as the archive stores it
    qint64 BakSize = 0;
};

// Copies one file of the work archive to its destination through a
// temporary name; the older file of that name stays until the copy is whole.
bool deliverVolume(const TKarbantartasAdatok& Job, const QString& Source, const QString& Dest, int Volume,
                   bool Removable)
{
    // Works in two loops: the first waits until the folder has room, the second repeats the copy
    // until it succeeds or the user gives up. A silent job asks nothing, so in both loops the
    // first failure is final.
    const bool silent = Job.KarbantartasInfo.Silent;
    const qint64 size = library::GetFileSize64(Source);
    const QString folder = QFileInfo(Dest).absolutePath();
    bool asked = false;
    for (;;) {
        const qint64 free = freeSpaceOf(folder);
        // A negative size means unknown and counts as too little room. With a volume of 700 bytes,
        // 700 free bytes are enough, while 699 or -1 lead on to the question or the failure.
        if (free >= 0 && free >= size) break;
        // Asking for another disk makes sense only where the medium can be changed and somebody is
        // there to answer. On fixed media, or in a silent run, the missing space is recorded as
        // the last error and delivery ends.
        if (!Removable || silent) {
            library::SetLastError(
                QStringLiteral("EOSError"),
                QStringLiteral("Nincs elég szabad hely a mentés %1. részének: %2").arg(Volume).arg(folder));
            return false;
        }
        const QString drive = folder;
        const QString text =
            (asked ? QStringLiteral("A behelyezett lemezen nincs elég szabad hely.\r\n") : QString()) +
            QStringLiteral(
                "A mentés %1. részének átmásolásához tegyen be egy üres lemezt a(z) %2 meghajtóba.")
                .arg(Volume)
                .arg(drive) +
            QStringLiteral("<CR><LF>Folytatja a mentést?");
        asked = true;
        // The answer 6 means going on; the loop then measures the free space again, since the disk
        // may have been changed. Any other answer is recorded as an abort. From the second round
        // on, the text also says that the inserted disk was too small.
        if (library::AskQuestion(text, 0, library::CaptionQuestion) != 6) {
            library::SetLastError(QStringLiteral("EAbort"), QStringLiteral("A mentés másolása megszakadt."));
            return false;
        }
    }
    for (;;) {
        if (!silent)
            library::ShowProgress(QStringLiteral("Mentés másolása folyamatban..."), QStringLiteral("Mentés"),
                                  false, false);
        if (library::CopyFileWithProgress(Source, Dest, true,
                                          [](QIODevice*) { library::ProgressProcessMessages(); }))
            return true;
        if (silent) return false;
        if (library::AskQuestion(QStringLiteral("A mentés másolása során hiba történt (") +
                                     library::LastErrorMessage() +
                                     QStringLiteral(").<CR><LF>Kívánja folytatni?"),
                                 0, library::CaptionQuestion) != 6)
            return false;
    }
}

// Copies the volumes from the work folder to the chosen file name and then removes leftovers. The
// first volume that cannot be delivered ends the run with false; volumes already copied stay at
// the destination.
bool deliverToFile(const TKarbantartasAdatok& Job, const QString& Archive, int VolumeCount)
{
    const QString dest = Job.KarbantartasInfo.FileName;
    const bool removable = onRemovableMedia(dest);
    // Gives volume v its name, for the work archive and for the destination alike. Volume 1
    // carries the plain name and volume v the name volumeFileName builds for v - 1, so volume 3
    // uses index 2.
    const auto volumeOf = [](const QString& first, int v) {
        return v == 1 ? first : TAdvancedMediaStream::volumeFileName(first, v - 1);
    };
    // On fixed media the first file goes last, so an older archive's first
    // file never names a mixture before the new volumes are all in place.
    QList<int> order;
    // Three volumes go out as 1, 2, 3 on removable media, and as 2, 3, 1 on fixed media.
    if (removable)
        for (int v = 1; v <= VolumeCount; ++v)
            order << v;
    else {
        for (int v = 2; v <= VolumeCount; ++v)
            order << v;
        order << 1;
    }
    for (int v : order)
        if (!deliverVolume(Job, volumeOf(Archive, v), volumeOf(dest, v), v, removable)) return false;
    // Volumes of an older, longer archive of the same name.
    for (int k = VolumeCount; k <= 64; ++k)
        QFile::remove(TAdvancedMediaStream::volumeFileName(dest, k));
    return true;
}

bool deliverByMail(const TKarbantartasAdatok& Job, const QString& Folder, const QString& Archive)
{
    const bool silent = Job.KarbantartasInfo.Silent;
    if (!silent)
        library::ShowProgress(QStringLiteral("E-mail küldése folyamatban..."), QStringLiteral("E-mail"),
                              false, false);
    const QString stamp = BackupStampText(platform::Now());
    // The first company's name is read only when the job has exactly one company, so an empty list
    // never reaches the index. The count is that of the whole job, including companies whose
    // backup failed.
    const QString subject = Job.CegekSzama() == 1 ? Job.Cegek[0].Cegnev + QStringLiteral(" mentése ") + stamp
                                                  : QStringLiteral("Többcéges mentés ") + stamp;
    // The work archive ends in .tmp, so it is copied under the name the recipient should see:
    // "D:/save/firm.2020.ams" gives "firm.2020.ams". The copy lies in the work folder and goes
    // away with it.
    const QString attachment =
        Folder + QFileInfo(Job.KarbantartasInfo.FileName).completeBaseName() + QStringLiteral(".ams");
    bool ok = library::CopyFileWithProgress(Archive, attachment, true);
    if (ok) ok = SendMapiMail(nullptr, subject, QString(), BuiltInSettings().BackupEMail, {attachment});
    if (!silent) {
        library::CloseProgress();
        if (!ok)
            library::ShowWarningMessage(QStringLiteral("Az e-mail küldése nem sikerült (") +
                                        library::LastErrorMessage() + u')');
    }
    return ok;
}

// Builds the archive in the work folder; the number of its volumes.
int buildArchive(TKarbantartasAdatok& Job, const QString& Folder, const QString& Archive,
                 const QList<TBackedUp>& Companies, const QStringList& FileList)
{
    // The job passed in is the reduced description, whose companies stand in the same order as
    // Companies. The header stream is filled before the archive is opened, then the folders, the
    // values and the files follow. The numbers 1 to 6 given to the folders are the ones later
    // calls use to place their entries.
    TAdvancedMediaStream ams;
    ams.SetFileName(Archive);
    WriteBackupInfo(*ams.HeaderStream(), Job);
    // Zero is kept for mail and for fixed media. For removable media the size comes from the disk
    // that is in the drive now, so later disks need at least as much room for a full volume.
    qint32 volumeSize = 0;
    if (Job.KarbantartasInfo.MentesDestination != 4 && onRemovableMedia(Job.KarbantartasInfo.FileName))
        volumeSize = RemovableVolumeSize(freeSpaceOf(QFileInfo(Job.KarbantartasInfo.FileName).absolutePath()));
    ams.SetVolumeSize(volumeSize);
    ams.SetOpenMode(QIODevice::ReadWrite);
    ams.SetOnCompressionProgress([](TAdvancedMediaStream*) { library::ProgressProcessMessages(); });
    ams.Open();
    checkArchive(ams);
    const auto folder = [&](const QString& name, int id) {
        ams.AddFolder(0, name, QString(), id);
        checkArchive(ams);
    };
    const auto value = [&](const QString& name, const QString& text, int id) {
        ams.AddValue(text, name, QStringLiteral("VALUE"), id);
        checkArchive(ams);
    };
    folder(QStringLiteral("MentesInfo"), 1);
    folder(QStringLiteral("ProgramInfo"), 2);
    folder(QStringLiteral("DBMSInfo"), 3);
    folder(QStringLiteral("CegInfo"), 4);
    folder(QStringLiteral("CegAdatok"), 5);
    folder(QStringLiteral("KozosAdatok"), 6);
    const TKarbantartasInfo& k = Job.KarbantartasInfo;
    value(QStringLiteral("MENTESVER"), QStringLiteral("2.2"), 1);
    value(QStringLiteral("CEGEKSZAMA"), QString::number(Job.CegekSzama()), 1);
    value(QStringLiteral("DATUM"),
          library::FormatDateTimeDateSep(u'.', QStringLiteral("yyyy/ mm/ dd."), k.Idopont), 1);
    value(QStringLiteral("IDO"), library::FormatDateTimeTimeSep(u':', QStringLiteral("hh:nn:ss"), k.Idopont),
          1);
    value(QStringLiteral("USERNAME"), library::GetUserNameText(), 1);
    value(QStringLiteral("COMPUTERNAME"), library::GetComputerNameText(false), 1);
    value(QStringLiteral("KARBANTARTAS"), QString::number(k.Karbantartas), 1);
    value(QStringLiteral("MENTESTIPUS"), QStringLiteral("DATA"), 1);
    value(QStringLiteral("PROGRAMAZONOSITO"), Job.Program.ProgramAzonosito, 2);
    value(QStringLiteral("PROGRAMNEV"), Job.Program.ProgramNev, 2);
    value(QStringLiteral("PROGRAMVER"), Job.Program.Verzioszam, 2);
    value(QStringLiteral("FILEVERSION"), Job.Program.FileVersionString, 2);
    value(QStringLiteral("SERVERNAME"), Job.Connection.ServerName, 2);
    value(QStringLiteral("DATABASEPATH"), Job.Connection.DatabasePath, 2);
    value(QStringLiteral("DBMS_NAME"), QStringLiteral("Firebird"), 3);
    value(QStringLiteral("DBMS_VERSION"), Job.ServerVersionInfo.ServerVersion, 3);
    value(QStringLiteral("DBMS_IMPLEMENTATION"), Job.ServerVersionInfo.ServerImplementation, 3);
    value(QStringLiteral("DBMS_SERVICEVERSION"), QString::number(Job.ServerVersionInfo.ServiceVersion), 3);
    // Values are numbered from 0 but the backup files from 1. If companies 1 and 3 of a job were
    // saved, their values begin with CEG0_ and CEG1_, and their work files ceg1.bak.z and
    // ceg3.bak.z are stored as ceg1.bak and ceg2.bak.
    for (int i = 0; i < Job.CegekSzama(); ++i) {
        const TKarbantartasCegInfo& c = Job.Cegek[i];
        const QString p = QStringLiteral("CEG%1_").arg(i);
        value(p + QStringLiteral("KOD"), QString::number(c.Kod), 4);
        value(p + QStringLiteral("EV"), QString::number(c.Ev), 4);
        value(p + QStringLiteral("ARCHIVKOD"), QString::number(c.ArchivKod), 4);
        value(p + QStringLiteral("CEGNEV"), c.Cegnev, 4);
        value(p + QStringLiteral("ADOSZAM"), c.Adoszam, 4);
        value(p + QStringLiteral("DBFILENEV"), c.DBFileNev, 4);
    }
    for (int j = 0; j < FileList.size(); ++j)
        value(QStringLiteral("RendszerFile%1").arg(j), FileList[j], 4);
    for (int i = 0; i < Companies.size(); ++i) {
        // The file was already compressed while gbak wrote it, so it is added as packed data and
        // its unpacked size has to be handed over separately.
        ams.AddPackedFile(Folder + Companies[i].PackedFile, Companies[i].BakSize,
                          QStringLiteral("ceg%1.bak").arg(i + 1), QStringLiteral(".bak"), 5);
        checkArchive(ams);
    }
    for (const QString& item : FileList) {
        const QFileInfo info(item);
        // The list mixes two kinds of entries: the program's INI with its absolute path, and files
        // that lie in the work folder under a bare name. The first are stored under their file
        // name with their own suffix, the second are taken from Folder as .xml.
        if (info.isAbsolute())
            ams.AddFile(item, info.fileName(), info.suffix().isEmpty() ? QString() : u'.' + info.suffix(), 6);
        else
            ams.AddFile(Folder + item, item, QStringLiteral(".xml"), 6);
        checkArchive(ams);
    }
    // A count of 0 in the header stands for an archive in one piece, so deliverToFile gets 1 and
    // copies a single file.
    const int volumes = ams.Header().VolumeCount == 0 ? 1 : ams.Header().VolumeCount;
    ams.Close();
    checkArchive(ams);
    return volumes;
}

} // namespace

bool UsesSimpleLogLayout(std::uint8_t ProgramKind)
{
    return !((ProgramKind >= 3 && ProgramKind <= 8) || ProgramKind == 11 || ProgramKind == 15);
}

void SetBackupMediaProbe(const TBackupMediaProbe& Probe)
{
    mediaProbe() = Probe;
}

qint32 RemovableVolumeSize(qint64 FreeBytes)
{
    // An unknown size (-1) or a full disk gives 0, the same value buildArchive uses for an
    // undivided archive. With 3000000000 free bytes the result is 2147483647, with 1000000 it is
    // 1000000; the limit is applied before the cast, which could not hold more.
    if (FreeBytes <= 0) return 0;
    return static_cast<qint32>(std::min<qint64>(FreeBytes, 2147483647));
}

QString StampedProgramIni(const TKarbantartasAdatok& Job)
{
    const QString ini = library::ProgramKindInfo(Job.Program.ProgramKod).IniFile;
    if (ini.isEmpty()) return QString();
    // The maintenance program's path is joined by concatenation and must end in a separator, while
    // QDir adds one for the program's folder. The second path is returned without a check, so the
    // caller has to test that the file exists.
    const QString own = Job.Karbantarto.ProgramPath + ini;
    if (QFileInfo::exists(own)) return own;
    return QDir(Job.Program.ProgramPath).filePath(ini);
}

bool BackupCompanies(TKarbantartasAdatok& Job)
{
    TKarbantartasInfo& k = Job.KarbantartasInfo;
    const bool silent = k.Silent;
    // One moment serves the whole run: the stamp made from it goes into every company database
    // reached and later into the INI, so they can be compared. Idopont may have been set by the
    // caller and is then kept, which is why the stamp does not come from it.
    const platform::TDateTime start = platform::Now();
    const QString startStamp = BackupStampText(start);
    Job.KozosAdatok.clear();
    if (k.Idopont == 0) k.Idopont = start;
    if (k.UserName.isEmpty()) k.UserName = library::GetUserNameText();
    if (k.ComputerName.isEmpty()) k.ComputerName = library::GetComputerNameText(false);

    // Tested before the work folder is made and before a database is touched, so this exit has
    // nothing to clean up or to take back.
    if (!QFileInfo(k.GBakPath).isFile()) {
        library::SetLastError(
            QStringLiteral("EFileNotFound"),
            QStringLiteral("Egy, a művelethez szükséges fájl hiányzik (%1)!").arg(QStringLiteral("gbak")));
        if (!silent) library::ShowWarningMessage(library::LastErrorMessage());
        return false;
    }
    const QString w = CreateEngineWorkFolder();
    if (w.isEmpty()) return false;

    bool result = false;
    bool stoppedByFailure = false;
    bool cancelled = false;
    // Clears a cancel request left from an earlier run, which would otherwise raise the question
    // after the first company.
    library::ProgressCancelled = false;
    QList<TBackedUp> backedUp;
    QStringList fileList;
    // Remembers what a company database held before this run, so that the rollback further down
    // can restore it. Written stays false where the stamp could not be swapped, and such a
    // database is left alone.
    struct TStamp
    {
        QString DBFileNev;
        QString Old;
        bool Written = false;
    };
    QList<TStamp> stamps;
    try {
        // The server's version goes into the archive; asked in every run.
        TFirebirdServerVersionInfo info;
        // A failed query does not stop the backup; the job then keeps the version data it already
        // had.
        if (GetServerVersionInfo(nullptr, info, Job.Connection.ServerName, Job.Connection.ConnectionProtocol,
                                 Job.Connection.UserInfo1, Job.Connection.UserInfo2))
            Job.ServerVersionInfo = info;

        for (int i = 0; i < Job.CegekSzama() && !stoppedByFailure && !cancelled; ++i) {
            const TKarbantartasCegInfo c = Job.Cegek[i];
            const QString path = DatabaseFolder(Job.Connection) + c.DBFileNev;
            if (!silent)
                library::ShowProgress(QStringLiteral("Adatbázis mentése folyamatban: <CR><LF>") +
                                          CompanyDisplayText(c),
                                      QStringLiteral("Mentés"), false, true);
            // Preparation and sweep run before gbak, so that the backup is made from the database
            // they leave behind. The job can switch off either one, and their results are not
            // looked at.
            if (!k.DontExecuteDeleteProcedure)
                ExecuteStoredProcedureIfExists(Job.Connection.ServerName, path, Job.Connection.UserInfo1,
                                               Job.Connection.UserInfo2, Job.Connection.ConnectionProtocol,
                                               QStringLiteral("P_PREPAREMENTES"));
            if (!k.DontSweepDatabase)
                SweepDatabase(Job.Connection.ServerName, path, Job.Connection.PortName,
                              Job.Connection.UserInfo1, Job.Connection.UserInfo2,
                              Job.Connection.ConnectionProtocol);
            TStamp stamp{c.DBFileNev, QString(), false};
            // The stamp is written before gbak starts, so the backup itself carries it. A database
            // that does not take the stamp still goes on to gbak.
            stamp.Written = swapBackupStamp(Job, c.DBFileNev, startStamp, &stamp.Old);
            stamps << stamp;

            // gbak's output is packed while gbak writes it.
            const QString packed = QStringLiteral("ceg%1.bak.z").arg(i + 1);
            qint64 bakSize = 0;
            if (RunGbakBackupPacked(Job, w, c.DBFileNev, packed, bakSize)) {
                backedUp << TBackedUp{i + 1, packed, bakSize};
                FbDatabase sys;
                openSystemDatabase(sys, Job);
                {
                    TTalvexEventDatabaseLog log(&sys, Job.Program.ProgramKod, true, 0,
                                                library::GetUserNameText(), 0);
                    QString text = QStringLiteral("KOD=") + QString::number(c.Kod) +
                                   QStringLiteral("; CEGNEV=") + QuotedText(c.Cegnev) +
                                   QStringLiteral("; ADOSZAM=") + QuotedText(c.Adoszam) +
                                   QStringLiteral("; DBFILENEV=") + QuotedText(c.DBFileNev) +
                                   QStringLiteral("; KARBANTARTOFILEVERSION=") +
                                   QuotedText(Job.Karbantarto.FileVersionString);
                    // The simple layout gets "Mentés: " in front of the text; the other kinds are
                    // logged without that prefix.
                    if (UsesSimpleLogLayout(Job.Program.ProgramKod)) {
                        log.SetSimpleLayout(true);
                        text.prepend(QStringLiteral("Mentés: "));
                    }
                    log.LogEvent(4, QStringLiteral("Mentés"), text, QString(), 0, 0, 1);
                }
                sys.Close();
            } else if (Job.CegekSzama() > 1 && !silent) {
                const int answer = library::AskQuestion(
                    QStringLiteral("A következő cég mentése során hiba történt: ") + CompanyDisplayText(c) +
                        QStringLiteral("<CR><LF>(") + library::LastErrorMessage() +
                        QStringLiteral(")<CR><LF>Folytatja a cégek mentését?"),
                    0, library::CaptionQuestion);
                if (answer != 6) stoppedByFailure = true;
            } else {
                stoppedByFailure = true;
            }
            if (stoppedByFailure && !silent)
                library::ShowWarningMessage(QStringLiteral("A következő cég mentése során hiba történt (") +
                                            library::LastErrorMessage() + QStringLiteral("): ") +
                                            CompanyDisplayText(c));
            // Esc in the progress window, asked after each company.
            if (!silent && !stoppedByFailure && library::ProgressCancelled) {
                // Cleared before the question, so that a user who decides to continue is not asked
                // again after the next company.
                library::ProgressCancelled = false;
                if (library::AskQuestion(QStringLiteral("Valóban megszakítja a mentés folyamatát?"), 0,
                                         library::CaptionQuestion) == 6) {
                    cancelled = true;
                    library::SetLastError(QStringLiteral("EAbort"), QStringLiteral("A mentés megszakadt."));
                }
            }
        }
        if (!stoppedByFailure && !cancelled) {
            if (!silent)
                library::ShowProgress(QStringLiteral("Közös adatok mentése..."), QStringLiteral("Mentés"),
                                      false, true);
            FbDatabase sys;
            openSystemDatabase(sys, Job);
            for (const TCommonTableInfo& t : CommonTables()) {
                if (!ExportsCommonTable(t.TableName, Job.Program.ProgramKod)) continue;
                // Reads one row as a trial; a negative result skips the table, so a system
                // database that lacks it does not spoil the backup.
                if (ExecuteScriptLine(QStringLiteral("Select First 1 * From ") + t.TableName, sys, true,
                                      false) < 0)
                    continue;
                ExportCommonTable(sys, w, t.TableName, t.Megnevezes, t.FileName, fileList, Job.KozosAdatok);
            }
            sys.Close();
            result = true;
        }
    } catch (...) {
        library::SaveLastErrorEx();
        if (!silent)
            library::ShowWarningMessage(QStringLiteral("Az adatbázis(ok) mentése során hiba történt (") +
                                        library::LastErrorMessage() + QStringLiteral("). ") + kRestartAdvice);
        result = false;
    }

    bool delivered = false;
    if (result) {
        try {
            // For a kind without an INI the file name is empty and the path would be the program's
            // folder itself, hence the two tests. The INI joins both the file list and the common
            // data, so it is packed as well as described.
            const QString ini = QDir(Job.Program.ProgramPath)
                                    .filePath(library::ProgramKindInfo(Job.Program.ProgramKod).IniFile);
            if (!library::ProgramKindInfo(Job.Program.ProgramKod).IniFile.isEmpty() &&
                QFileInfo(ini).isFile()) {
                fileList << QFileInfo(ini).absoluteFilePath();
                Job.KozosAdatok.append(
                    TKozosDBAdatok{QStringLiteral("Local INI"), QString(), QFileInfo(ini).fileName(), false});
            }
            // Companies whose backup failed (and the user went on) are left
            // out of the archive and its description.
            TKarbantartasAdatok described = Job;
            described.Cegek.clear();
            for (const TBackedUp& b : backedUp)
                described.Cegek << Job.Cegek[b.Position - 1];
            if (!silent)
                library::ShowProgress(QStringLiteral("Mentés elkészítése folyamatban..."),
                                      QStringLiteral("Mentés"), false, false);
            const QString archive = w + QFileInfo(k.FileName).completeBaseName() + QStringLiteral(".tmp");
            const int volumes = buildArchive(described, w, archive, backedUp, fileList);
            delivered = k.MentesDestination == 4 ? deliverByMail(Job, w, archive)
                                                 : deliverToFile(Job, archive, volumes);
        } catch (...) {
            library::SaveLastErrorEx();
            if (!silent)
                library::ShowErrorMessage(QStringLiteral("A mentés készítése során hiba történt (") +
                                          library::LastErrorMessage() + QStringLiteral("). ") +
                                          kRestartAdvice);
            delivered = false;
        }
    }
    // Reached after a failure in either stage and after a cancel. Putting the old stamps back
    // opens databases and can record errors of its own, so the real reason is saved first and
    // restored afterwards.
    if (!delivered) {
        const QString reason = library::LastErrorMessage();
        for (const TStamp& s : stamps)
            if (s.Written) swapBackupStamp(Job, s.DBFileNev, s.Old, nullptr);
        if (!reason.isEmpty()) library::SetLastErrorMessage(reason);
    }
    // The volumes or the mail have left the work folder by now, and a failed run needs it no
    // longer, so it is removed in both cases.
    RemoveEngineWorkFolder(w);
    // The INI is touched only after delivery, so a failed backup leaves its stamp and stored path
    // as they were. A missing INI is not created.
    if (delivered) {
        const QString ini = StampedProgramIni(Job);
        if (!ini.isEmpty() && QFileInfo(ini).isFile()) {
            platform::TIniFile f(ini);
            f.WriteString(QStringLiteral("Program"), QStringLiteral("UtolsoMentes"), startStamp);
            f.WriteString(QStringLiteral("Program"), QStringLiteral("SajatMentesiUtvonal"), k.SajatUtvonal);
            f.UpdateFile();
        }
    }
    if (!silent) {
        library::CloseProgress();
        if (delivered) library::ShowInfoMessage(QStringLiteral("A mentés sikeresen befejeződött."));
    }
    return delivered;
}

const QString kRestartAdvice =
    QStringLiteral("\r\nLépjen ki a programból, majd újraindítás után kísérelje meg ismét a műveletet!");

QString CompanyDisplayText(const TKarbantartasCegInfo& c)
{
    // A company without a tax number is shown by its name alone, with no empty brackets.
    QString text = c.Cegnev;
    if (!c.Adoszam.isEmpty()) text += QStringLiteral(" (") + library::FormatTaxNumber(c.Adoszam) + u')';
    return text;
}

QString QuotedText(const QString& s)
{
    // Quotation marks inside the text are kept as they are, so the result is meant for reading and
    // not for parsing back.
    return u'"' + s + u'"';
}

} // namespace maintenance
