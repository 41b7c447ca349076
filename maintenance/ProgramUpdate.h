#pragma once

// The program-update engine: installs the files of an update package into an
// installed program's folder (and the common folder), after a safety backup
// of every file it replaces, keeps the history of runs in
// "Frissitesek/Frissitesek.ini" inside the program's folder, and undoes a run
// that cannot be finished.
//
// No program is ever left half installed: every new file is first written and
// synced under a temporary name beside its target; only when all of them are
// whole are they renamed into place, the run's journal in "Frissitesek/"
// saying which. A run that is killed is finished (all files were whole) or
// undone (they were not) by the next run for that folder.

#include "maintenance/TalvexFBKarbantartas.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace maintenance
{

// One file of the package, as its descriptor names it.
struct TUpdateFileSpec
{
    QString FileNev;
    QString FileDestination; // "\"-separated, relative, may start with "{cf}"
};

// What the engine needs of a package's descriptor.
struct TUpdateSpec
{
    std::uint8_t ProgramKod = 0;
    QString KiadasiVerzio;
    QString ProgramFileVerzio;
    int UpdateFileCount = 0;
    QList<TUpdateFileSpec> Files;
};

// Results for the job script.
enum : int
{
    UpdateApplied = 1,
    UpdateBackupFailed = -1,
    UpdateApplyFailed = -2,
    UpdateNothingDone = 0,
};

inline const QString UpdateHistoryFolder = QStringLiteral("Frissitesek/");
inline const QString UpdateHistoryFileName = QStringLiteral("Frissitesek.ini");

// Compares two version texts: numerically ("2.05b", "10.00", "2.1.0.5") when
// both read as numbers, else by character codes. <0, 0, >0.
int CompareVersions(const QString& A, const QString& B);

// The installed version as the question compares it: [Program] Verzioszam of
// the program's INI, shortened when it holds more than one ".".
QString InstalledProgramVersion(const TKarbantartasAdatok& Job);

// Copies Source over Dest when Source exists; true when there was nothing to
// copy or the copy is whole.
bool CopyFileIfExists(const QString& Source, const QString& Dest);

// Deletes Path with its subfolders, only when its parent folder is
// ProgramPath + "Frissitesek/". True when it is gone.
bool DeleteSafetyBackupFolder(const QString& ProgramPath, const QString& Path);

// Finishes or undoes a run of ProgramPath that was killed; nothing when none
// was. True when the folder is consistent afterwards.
bool RecoverInterruptedUpdate(const QString& ProgramPath);

// A test seam: called at the engine's steps ("temp" after each temporary
// file, "backup" after the safety backup, "rename" before each rename) with
// the file's position.
using TUpdateStepHook = std::function<void(const QString& Step, int Index)>;
void SetUpdateStepHook(TUpdateStepHook Hook);

class TProgramUpdate
{
public:
    TProgramUpdate(TKarbantartasAdatok& Job, const TUpdateSpec& Spec, const QString& ScriptFileName);
    ~TProgramUpdate();
    TProgramUpdate(const TProgramUpdate&) = delete;
    TProgramUpdate& operator=(const TProgramUpdate&) = delete;

    // The whole run; true when the package was applied. Sets the result keys.
    bool ApplyProgramUpdate();
    // 0 done, -1 failed (error recorded), -2 cancelled.
    int MakeUpdateSafetyBackup();
    // Writes every file of the package (temporary files, then the renames).
    bool ApplyUpdateFiles();
    // Undoes the current run from its safety backup.
    void RollbackUpdate();

    int ResultValue() const { return m_resultValue; }
    QString ResultText() const { return m_resultText; }
    QString ErrorString() const { return m_errorString; }
    QString BackupFolder() const { return m_backupFolder; }
    QString SectionName() const { return m_sectionName; }

private:
    struct TPrivate;
    std::unique_ptr<TPrivate> d;
    TKarbantartasAdatok& m_job;
    int m_resultValue = UpdateNothingDone;
    QString m_resultText;
    QString m_errorString;
    QString m_backupFolder;
    QString m_sectionName;
};

// One run of the engine on the package named by the job's FileName.
bool ApplyProgramUpdate(TKarbantartasAdatok& Job, const TUpdateSpec& Spec, const QString& ScriptFileName);

// What the engine takes of a package's information.
TUpdateSpec UpdateSpecOf(const TUpdatePackageInfo& Info);
// Operation 3 of the job record: the package read into FrissitesInfo applied
// to the job's program, the result keys written into the job script, and on
// success one row in the program's LOGTABLE.
bool ApplyProgramUpdate(TKarbantartasAdatok& Job);
// Registers the package reader and the engine with the job dispatcher.
void RegisterProgramUpdateEngine();

} // namespace maintenance
