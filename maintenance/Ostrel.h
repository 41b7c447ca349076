#pragma once

// The maintenance program's start: the client library check, the job from
// the command line or a job script, and the two modes. An unattended job
// (a script with Automatikus set) applies an update package without a window
// and always answers its caller through the script's result keys.

#include "maintenance/TalvexFBKarbantartas.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace maintenance
{

// Exit statuses of the program.
enum : int
{
    OstrelDone = 0,
    OstrelFailed = 1,
    OstrelNothingDone = 2,
};

inline const QString OstrelTitle = QStringLiteral("Talvex karbantartó segédprogram");

// Reads an update package's information into the job; true only for an
// update package. It arrives with the update-package unit and registers here.
using TUpdatePackageReader = std::function<bool(const QString& FileName, TKarbantartasAdatok& Job)>;
void SetUpdatePackageReader(TUpdatePackageReader Reader);

// Why an unattended job cannot run; '' when it can.
QString UnattendedRejection(TKarbantartasAdatok& Job);

// The unattended mode: runs the update or, when it cannot run, writes
// ResultValue 0 with the reason into the script, deletes the script when
// asked and starts the callback. Messages go to the logging sink. Returns
// the exit status.
int RunUnattendedJob(TKarbantartasAdatok& Job, const QString& ScriptFileName);

class TMainForm;
// Developer aid behind OSTREL_SNAPSHOT: once the wizard shows its first step,
// writes FileName.png and the visible texts to FileName.txt, then quits.
void TakeWizardSnapshot(TMainForm& Wizard, const QString& FileName);

// The program block; Arguments without the program name.
int OstrelMain(int& Argc, char** Argv);

} // namespace maintenance
