#pragma once

// The job record of the maintenance program: what is treated, how its server
// is reached and what is to be done. It is filled from its start-up values,
// the command line and an INI job script, then by the wizard, and handed to
// the engines by RunMaintenanceJob.

#include "maintenance/FireBirdUnit.h"
#include "maintenance/InformationRecords.h"
#include "maintenance/TalvexProgramUnit.h"
#include "platform/DateTime.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

namespace maintenance
{

// One company of a job.
struct TKarbantartasCegInfo
{
    qint32 Kod = 0;
    qint32 Ev = 0;
    qint32 FileKod = 0;
    qint32 ArchivKod = 0;
    QString Cegnev;    // 100
    QString Adoszam;   // 20
    QString EUAdoszam; // 20
    QString DBFileNev; // 255
    QString AliasName; // 50
    QString DisplayCegnev;    // 100: the name the engines' messages use
    QString Cim;              // 100
    QString DisplayAdoszam;   // 25
    QString DisplayEUAdoszam; // 25
    platform::TDateTime UtolsoSzerkesztes = 0;
    QString UtolsoMentes;
    qint32 BizonylatokSzama = 0;
    qint32 BizonylatTetelekSzama = 0;
    qint32 PartnerekSzama = 0;
    qint32 BizonylattombokSzama = 0;
    qint32 BerLetszam = 0;
    qint32 BerSzamfejtesekSzama = 0;
    // Bit 0..7: UtolsoSzerkesztes, UtolsoMentes and the six counts were present.
    std::uint8_t MeglevoAdatok = 0;
    bool Kijelolt = false;
    struct TBizonylattomb
    {
        qint32 RID = 0;
        qint32 BizonylatCount = 0;
        qint32 MaxBizonylatSorszam = 0;
    };
    QList<TBizonylattomb> Bizonylattombok;
};

// One common table of a backup.
struct TKozosDBAdatok
{
    QString Megnevezes;
    QString TableName;
    QString FileName;
    bool Visszatoltendo = false;
};

// Operations (Karbantartas).
enum : std::uint8_t
{
    kmNone = 0,
    kmBackup = 1,
    kmRestore = 2,
    kmUpdate = 3,
    kmProgramBackup = 4,
    kmProgramRestore = 5,
    kmSQLServer = 6,
};

// What is to be done.
struct TKarbantartasInfo
{
    std::uint8_t Karbantartas = 0;
    QString PrimaryPath;
    QString SecondaryPath;
    QString SajatUtvonal;
    QString EMail; // 100
    std::uint8_t MentesDestination = 0;
    std::uint8_t VisszatoltesSource = 0;
    std::uint8_t FrissitesSource = 2;
    QString FileName;
    QString FrissitesURL; // 100
    qint32 ArchivumMeret = 0;
    QString GBakPath;
    bool CreateLog = true;
    QString LogFileName;
    QString CallBackExe;
    std::uint8_t FileNameUsing = 0;
    std::uint8_t FileNameGenerate = 0;
    bool DeleteScript = false;
    bool Automatikus = false;
    qint32 SemiAutomaticLevel = 0;
    bool Silent = false;
    bool DontExecuteDeleteProcedure = false;
    bool DontSweepDatabase = false;
    platform::TDateTime Idopont = 0;
    QString UserName;
    QString ComputerName;
    QString MentesTipus;
    // The information header of the job (of the archive or package read).
    TInformationHeader Info;
    qint32 KotetekSzama = 0;
    std::uint8_t SzerverFeladat = 0;
};

// The maintenance program itself.
struct TKarbantartoProgramInfo
{
    QString ProgramPath; // its folder, with a trailing "/"
    QString FileVersionString;
    QString Verzioszam; // "2.2": version of the backup information written
};

// The treated program.
struct TKezeltProgramInfo
{
    std::uint8_t ProgramKod = 0;
    QString ProgramNev;       // 100
    QString ProgramAzonosito; // 30
    QString ProgramPath;
    QString ProgramExeName;
    QString DatabasePath;
    QString FileVersionString; // 12
    QString Verzioszam;        // 12
    qint32 UtolsoCegKod = 0;
};

struct TKarbantartasAdatok
{
    TKarbantartoProgramInfo Karbantarto;
    TKezeltProgramInfo Program;
    TConnectionBlock Connection;
    TFirebirdServerVersionInfo ServerVersionInfo;
    TKarbantartasInfo KarbantartasInfo;
    TKarbantartasInfo MentettKarbantartasInfo;
    // The update package's header, descriptor and embedded data stream.
    TUpdatePackageInfo FrissitesInfo;
    TProgramKonfiguracio ProgramKonfiguracio;
    QList<TKarbantartasCegInfo> Cegek;
    QList<TKarbantartasCegInfo> AdatbazisCegek;
    QList<TKarbantartasCegInfo> CelCegek;
    QList<TKozosDBAdatok> KozosAdatok;

    qint32 CegekSzama() const { return static_cast<qint32>(Cegek.size()); }
    qint32 AdatbazisCegekSzama() const { return static_cast<qint32>(AdatbazisCegek.size()); }
    qint32 CelCegekSzama() const { return static_cast<qint32>(CelCegek.size()); }
};

// The run's job record and the record of a chosen backup archive.
TKarbantartasAdatok& KarbantartasAdatok();
TKarbantartasAdatok& ArchivKarbantartasAdatok();
// Full path of the job script in use; '' without one.
QString& JobScriptFileName();

// The maintenance program's folder that InitKarbantartasAdatok records:
// the running executable's folder unless set (tools and tests set it).
QString MaintenanceProgramFolder();
void SetMaintenanceProgramFolder(const QString& Folder);

// Start-up values.
void InitKarbantartasAdatok(TKarbantartasAdatok& Job);

// Program kind of the upper-cased first argument (text after "P"): 1 when it
// is no number, 0 outside 0..20.
std::uint8_t ParseProgramKindArg(const QString& Arg);
// Operation of the first character of the argument: 1 when no digit, 0
// outside 0..6.
std::uint8_t ParseOperationArg(const QString& Arg);

// Reads the arguments (without the program name) into the job; for "-S" the
// job script is read and its full path stored in ScriptFileName.
void ParseCommandLine(const QStringList& Arguments, TKarbantartasAdatok& Job, QString& ScriptFileName);
// The same on the application's arguments and the global records.
void ParseCommandLine();

// A file name given by the caller: an absolute path as it is, a relative one
// against the current folder, then the maintenance program's folder. '' when
// it names no existing file.
QString ResolveCallerFile(const QString& Name, const QString& ProgramFolder);

// Reads the job script into the job; nothing when the file does not exist.
void ReadJobScript(const QString& FileName, TKarbantartasAdatok& Job);
void ReadJobScript();

// Writes the result keys into [KarbantartasInfo] of the script in one atomic
// replacement that keeps every other line and the file's mode. False (with
// the reason as the last error) when the file is gone or cannot be written.
bool WriteJobResult(const QString& FileName, int ResultValue, const QString& ResultText,
                    const QString& ErrorString);

// The engines that RunMaintenanceJob dispatches to. They arrive with their
// own units and register here; an operation without an engine fails with
// EngineMissingText() as the last error.
using TMaintenanceEngine = std::function<bool(TKarbantartasAdatok& Job)>;
void SetMaintenanceEngine(std::uint8_t Operation, TMaintenanceEngine Engine);
bool HasMaintenanceEngine(std::uint8_t Operation);
QString EngineMissingText(std::uint8_t Operation);

// Starts the callback program: an existing executable file, with no
// arguments and no shell, in its own folder, not waited for.
bool StartCallBack(const QString& CallBackExe);

// Runs the job's operation with its engine; true when the engine reports
// success. Deletes the script and starts the callback of an unattended job.
bool RunMaintenanceJob(TKarbantartasAdatok& Job, const QString& ScriptFileName);
bool RunMaintenanceJob();

} // namespace maintenance
