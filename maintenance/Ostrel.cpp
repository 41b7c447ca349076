#include "maintenance/Ostrel.h"

#include "library/CommonMessages.h"
#include "library/GeneralCommon.h"
#include "library/TalvexApplication.h"
#include "maintenance/AdvancedMediaStream.h"
#include "maintenance/DMFBKarbantarto.h"
#include "maintenance/ProgramUpdate.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace maintenance
{

namespace
{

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
        QFile probe(k.FileName);
        if (!probe.open(QIODevice::ReadOnly))
            return QStringLiteral("A frissítőcsomag nem olvasható: %1").arg(k.FileName);
    }
    {
        TAdvancedMediaStream archive;
        archive.SetOpenMode(QIODevice::ReadOnly);
        archive.SetFileName(k.FileName);
        archive.OpenFirstVolume(false);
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
        TKarbantartoDM dm;
        const bool ok = RunMaintenanceJob(Job, ScriptFileName);
        return ok ? OstrelDone : OstrelFailed;
    }
    printLine(rejection);
    const TKarbantartasInfo& k = Job.KarbantartasInfo;
    if (!WriteJobResult(ScriptFileName, 0, QString(), rejection)) printLine(library::LastErrorMessage());
    if (k.DeleteScript && QFileInfo(ScriptFileName).isFile()) QFile::remove(ScriptFileName);
    if (!k.CallBackExe.isEmpty()) StartCallBack(ResolveCallerFile(k.CallBackExe, Job.Karbantarto.ProgramPath));
    return OstrelNothingDone;
}

int OstrelMain(int& Argc, char** Argv)
{
    // An unattended run needs no display; without one Qt would stop at start.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    library::TTalvexApplication app(Argc, Argv);
    RegisterProgramUpdateEngine();
    QApplication::setApplicationDisplayName(OstrelTitle);

    InitKarbantartasAdatok(KarbantartasAdatok());
    InitKarbantartasAdatok(ArchivKarbantartasAdatok());
    TKarbantartasAdatok& job = KarbantartasAdatok();

    const QString ownFolder = job.Karbantarto.ProgramPath;
    bool copiedClient = false;
    if (!CheckFirebirdClient(QString())) copiedClient = CopyFirebirdClient(QString(), ownFolder);

    ParseCommandLine();

    if (job.KarbantartasInfo.Automatikus) return RunUnattendedJob(job, JobScriptFileName());

    // The wizard comes with its own windows; until then the caller is told
    // and, as when the wizard closes, started again.
    printLine(QStringLiteral("a karbantartó varázsló ebben a változatban még nem érhető el."));
    if (!job.KarbantartasInfo.CallBackExe.isEmpty())
        StartCallBack(ResolveCallerFile(job.KarbantartasInfo.CallBackExe, ownFolder));
    if (copiedClient) RemoveFirebirdClientCopy(ownFolder);
    return OstrelNothingDone;
}

} // namespace maintenance
