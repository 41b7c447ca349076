/*
 * Starts the maintenance program and decides between an unattended update and the wizard.
 * OstrelMain prepares the platform, the engines, the job records and the database client, then
 * parses the command line; the job's Automatikus flag picks the path. An unattended job is first
 * vetted by UnattendedRejection and is either run or refused with a written result. The wizard
 * path runs the event loop, starts the calling program again if one is named, and removes a client
 * copy made by this run.
 */
#include "maintenance/Ostrel.h"

#include "library/CommonMessages.h"
#include "library/GeneralCommon.h"
#include "library/TalvexApplication.h"
#include "maintenance/AdvancedMediaStream.h"
#include "maintenance/BackupEngine.h"
#include "maintenance/DMFBKarbantarto.h"
#include "maintenance/Main.h"
#include "maintenance/ProgramUpdate.h"

#include <QFile>
#include <QAbstractButton>
#include <QFileInfo>
#include <QLabel>
#include <QTimer>

#include <cstdio>

namespace maintenance
{

namespace
{

// Empty until SetUpdatePackageReader is called; UnattendedRejection then reports the engine as
// missing.
TUpdatePackageReader& packageReader()
{
    static TUpdatePackageReader reader;
    return reader;
}

void printLine(const QString& text)
{
    std::fprintf(stderr, "Ostrel: %s\n", text.toLocal8Bit().constData());
}

} // namespace

void SetUpdatePackageReader(TUpdatePackageReader Reader)
{
    packageReader() = std::move(Reader);
}

// An empty result means the job may run. The tests go from cheap to costly, and each relies on the
// ones before it: operation, file name, existence, readability, archive format, engine, and last
// the package reader, which is handed the job itself.
QString UnattendedRejection(TKarbantartasAdatok& Job)
{
    const TKarbantartasInfo& k = Job.KarbantartasInfo;
    if (k.Karbantartas != kmUpdate)
        return QStringLiteral("Felügyelet nélkül csak programfrissítés futtatható; a feladatleíró a(z) %1. "
                              "műveletet kéri.")
            .arg(k.Karbantartas);
    if (k.FileName.trimmed().isEmpty()) return QStringLiteral("A feladatleíró nem nevez meg frissítőcsomagot.");
    const QFileInfo file(k.FileName);
    if (!file.isFile()) return QStringLiteral("A frissítőcsomag nem található: %1").arg(k.FileName);
    {
        // Existing does not mean readable, so the file is opened once as a trial. The block closes
        // it again before the archive stream opens the same file.
        QFile probe(k.FileName);
        if (!probe.open(QIODevice::ReadOnly))
            return QStringLiteral("A frissítőcsomag nem olvasható: %1").arg(k.FileName);
    }
    {
        TAdvancedMediaStream archive;
        archive.SetOpenMode(QIODevice::ReadOnly);
        archive.SetFileName(k.FileName);
        archive.OpenFirstVolume(false);
        // Fetched before Close, so the verdict is about opening the volume and not about closing
        // it.
        const int code = archive.AMSErrorCode();
        archive.Close();
        if (code != amsOK) return QStringLiteral("Az állomány nem frissítőcsomag: %1").arg(k.FileName);
    }
    if (!packageReader() || !HasMaintenanceEngine(kmUpdate)) return EngineMissingText(kmUpdate);
    if (!packageReader()(k.FileName, Job))
        return QStringLiteral("Az állomány nem frissítőcsomag: %1").arg(Job.KarbantartasInfo.FileName);
    return QString();
}

int RunUnattendedJob(TKarbantartasAdatok& Job, const QString& ScriptFileName)
{
    // Nobody is there to answer: every message takes its default answer.
    library::TMessageSinkScope sink(&library::LoggingMessageSink());
    const QString rejection = UnattendedRejection(Job);
    if (rejection.isEmpty()) {
        // Created after the message sink and so destroyed before it; messages raised while it
        // shuts down still get default answers.
        TKarbantartoDM dm;
        const bool ok = RunMaintenanceJob(Job, ScriptFileName);
        return ok ? OstrelDone : OstrelFailed;
    }
    printLine(rejection);
    const TKarbantartasInfo& k = Job.KarbantartasInfo;
    // A refused job never reaches RunMaintenanceJob, so its closing steps are done here: record
    // the reason, delete the script if asked, start the caller. The result is written before the
    // caller starts. If writing fails, that is only printed and the other steps still follow.
    if (!WriteJobResult(ScriptFileName, 0, QString(), rejection)) printLine(library::LastErrorMessage());
    if (k.DeleteScript && QFileInfo(ScriptFileName).isFile()) QFile::remove(ScriptFileName);
    if (!k.CallBackExe.isEmpty()) StartCallBack(ResolveCallerFile(k.CallBackExe, Job.Karbantarto.ProgramPath));
    return OstrelNothingDone;
}

int OstrelMain(int& Argc, char** Argv)
{
    // An unattended run needs no display; without one Qt would stop at start.
    const bool noDisplay = qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
                           qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    // Has to happen before the application object is built, because Qt chooses its platform
    // plug-in there. A platform set by the user is left alone and also counts as having a display.
    if (noDisplay) qputenv("QT_QPA_PLATFORM", "offscreen");
    library::TTalvexApplication app(Argc, Argv);
    // The engines must be registered before a job is looked at, since UnattendedRejection asks
    // HasMaintenanceEngine.
    RegisterProgramUpdateEngine();
    RegisterBackupRestoreEngines();
    QApplication::setApplicationDisplayName(OstrelTitle);

    InitKarbantartasAdatok(KarbantartasAdatok());
    InitKarbantartasAdatok(ArchivKarbantartasAdatok());
    TKarbantartasAdatok& job = KarbantartasAdatok();

    // A copy, taken before the command line is parsed, so the client copy is later removed from
    // the same folder it was put in.
    const QString ownFolder = job.Karbantarto.ProgramPath;
    // Becomes true only when this run made the copy, so a client library that was already usable
    // is not removed at the end.
    bool copiedClient = false;
    if (!CheckFirebirdClient(QString())) copiedClient = CopyFirebirdClient(QString(), ownFolder);

    ParseCommandLine();

    if (job.KarbantartasInfo.Automatikus) return RunUnattendedJob(job, JobScriptFileName());

    if (noDisplay) {
        // Without a display nobody could answer the wizard: the caller is
        // told and, as when the wizard closes, started again.
        printLine(QStringLiteral("a karbantartó varázslóhoz grafikus megjelenítő kell."));
        if (!job.KarbantartasInfo.CallBackExe.isEmpty())
            StartCallBack(ResolveCallerFile(job.KarbantartasInfo.CallBackExe, ownFolder));
        if (copiedClient) RemoveFirebirdClientCopy(ownFolder);
        return OstrelNothingDone;
    }

    {
        // The block destroys the wizard first and then the data module, both before the caller is
        // started and the client copy is removed.
        TKarbantartoDM dm;
        TMainForm wizard;
        wizard.show();
        const QString snapshot = qEnvironmentVariable("OSTREL_SNAPSHOT");
        // Only starts a timer and returns; the snapshot itself is taken inside app.exec().
        if (!snapshot.isEmpty()) TakeWizardSnapshot(wizard, snapshot);
        app.exec();
    }
    // Closing the wizard starts the caller again.
    if (!job.KarbantartasInfo.CallBackExe.isEmpty())
        StartCallBack(ResolveCallerFile(job.KarbantartasInfo.CallBackExe, ownFolder));
    if (copiedClient) RemoveFirebirdClientCopy(ownFolder);
    return OstrelDone;
}

void TakeWizardSnapshot(TMainForm& Wizard, const QString& FileName)
{
    // Once the wizard has opened on its first step (its start runs right
    // after it is shown, logins included), its picture and the texts a user
    // sees are written and the program ends.
    // Nobody answers questions here: each takes its default answer.
    library::SetMessageSink(&library::LoggingMessageSink());
    auto* poll = new QTimer(&Wizard);
    poll->setInterval(100);
    // The wizard is the context object of the connection, so the captured reference is not used
    // after the wizard is gone.
    QObject::connect(poll, &QTimer::timeout, &Wizard, [&Wizard, FileName, poll] {
        if (!Wizard.StartDone()) return;
        // Stopped before processEvents, which could otherwise deliver another timeout and run this
        // block a second time.
        poll->stop();
        QCoreApplication::processEvents();
        Wizard.grab().save(FileName + QStringLiteral(".png"));
        QStringList lines;
        lines << QStringLiteral("step=%1").arg(Wizard.CurrentStep());
        for (QWidget* w : Wizard.findChildren<QWidget*>()) {
            // Leaves out widgets on pages that are currently hidden, even though findChildren
            // returns them.
            if (!w->isVisibleTo(&Wizard)) continue;
            QString text;
            if (auto* label = qobject_cast<QLabel*>(w)) text = label->text();
            if (auto* button = qobject_cast<QAbstractButton*>(w))
                text = button->text() + (button->isEnabled() ? QString() : QStringLiteral(" [disabled]"));
            if (!text.isEmpty()) lines << text;
        }
        // For the name "shot" the results are shot.png and shot.txt. If the text file cannot be
        // opened, the program still quits, so a scripted run does not hang.
        QFile out(FileName + QStringLiteral(".txt"));
        if (out.open(QIODevice::WriteOnly)) out.write(lines.join('\n').toUtf8() + '\n');
        QCoreApplication::quit();
    });
    poll->start();
}

} // namespace maintenance
