// maintool's program-update subcommands:
//
//   maintool update-search --url BASE --kind N [--download PROGRAMDIR]
//       the update list of the server, the first package of kind N and its
//       header: prints link=, size=, version=, program=; exit 1 when none.
//       With --download the package then goes into PROGRAMDIR/Temp/ as the
//       update run takes it (file=)
//   maintool download URL OUT
//       OUT is written whole, and only when the whole body arrived (exit 0)
//   maintool mkupdate OUT.ams --kind N --version V [--name NAME] FILE:DEST...
//       an update package of the files (DEST their folder as the descriptor
//       gives it, "" for the program's own folder, "{cf}\..." for the
//       common folder), with its information block
//   maintool update-recover PROGRAMDIR
//       finishes or undoes an update run of the folder that was killed

#include "tools/maintool/UpdateCommands.h"

#include "library/GeneralCommon.h"
#include "maintenance/AdvancedMediaStream.h"
#include "maintenance/BackupInfo.h"
#include "maintenance/InformationRecords.h"
#include "maintenance/ProgramUpdate.h"
#include "maintenance/TalvexFBKarbantartas.h"
#include "maintenance/TalvexNetwork.h"
#include "platform/SafeSave.h"
#include "tools/toolsupport/ToolCommandLine.h"

#include <QBuffer>
#include <QFileInfo>

using namespace maintenance;

namespace
{

int updateSearch(const tools::TTool& tool, const QStringList& args, QTextStream& out)
{
    const tools::TToolArgs a(args, 0, {QStringLiteral("--url"), QStringLiteral("--kind"), QStringLiteral("--download")});
    a.ExpectPositional(0, 0);
    if (!a.Has(QStringLiteral("--url")) || !a.Has(QStringLiteral("--kind")))
        throw tools::TUsageError{QStringLiteral("update-search needs --url and --kind")};
    const int kind = static_cast<int>(a.Number(QStringLiteral("--kind"), 0, 0, library::MaxProgramKind));
    SetUpdateServerURL(a.Value(QStringLiteral("--url")));
    TKarbantartasAdatok job;
    InitKarbantartasAdatok(job);
    job.Program.ProgramKod = static_cast<std::uint8_t>(kind);
    // The reason (none available, or the failure) is already on stderr.
    if (!SearchUpdateOnInternet(job)) return tools::ExitFailure;
    out << "link=" << job.KarbantartasInfo.FrissitesURL << '\n'
        << "size=" << job.KarbantartasInfo.ArchivumMeret << '\n'
        << "version=" << job.FrissitesInfo.Descriptor.KiadasiVerzio << '\n'
        << "program=" << job.FrissitesInfo.Descriptor.ProgramNev << '\n';
    out.flush();
    const QString programDir = a.Value(QStringLiteral("--download"));
    if (programDir.isEmpty()) return tools::ExitOk;
    job.Program.ProgramPath = programDir;
    QStringList downloaded;
    if (!DownloadUpdate(job, downloaded)) return tool.Fail(library::LastErrorMessage());
    out << "file=" << job.KarbantartasInfo.FileName << '\n';
    return tools::ExitOk;
}

int download(const tools::TTool& tool, const QStringList& args)
{
    const tools::TToolArgs a(args, 0, {});
    a.ExpectPositional(2, 2);
    const QString problem = tools::OutputFileProblem(a.At(1));
    if (!problem.isEmpty()) return tool.Fail(problem);
    platform::TSafeSaveFile file(a.At(1));
    if (!file.open(QIODevice::WriteOnly)) return tool.Fail(file.ErrorText());
    const qint64 received = DownloadToStream(a.At(0), &file);
    if (received < 0)
        return tool.Fail(QStringLiteral("%1 (%2)").arg(library::LastErrorMessage()).arg(library::LastErrorOSCode()));
    if (!file.Commit()) return tool.Fail(file.ErrorText());
    return tools::ExitOk;
}

int mkupdate(const tools::TTool& tool, const QStringList& args)
{
    const tools::TToolArgs a(args, 0, {QStringLiteral("--kind"), QStringLiteral("--version"), QStringLiteral("--name")});
    a.ExpectPositional(2, 1 + MaxUpdateFiles);
    if (!a.Has(QStringLiteral("--kind")) || a.Value(QStringLiteral("--version")).isEmpty())
        throw tools::TUsageError{QStringLiteral("mkupdate needs --kind and --version")};
    const QString target = a.At(0);
    const QString problem = tools::OutputFileProblem(target);
    if (!problem.isEmpty()) return tool.Fail(problem);

    TInformationHeader header;
    InitInformationHeader(header, true);
    header.Tipus = itUpdatePackage;
    header.TipusSzoveg = QStringLiteral("Frissítés");
    TUpdateDescriptor descriptor;
    ClearUpdateDescriptor(descriptor);
    descriptor.ProgramKod =
        static_cast<std::uint8_t>(a.Number(QStringLiteral("--kind"), 0, 0, library::MaxProgramKind));
    header.ProgramKod = descriptor.ProgramKod;
    descriptor.KiadasiVerzio = a.Value(QStringLiteral("--version")).left(12);
    descriptor.ProgramNev = a.Value(QStringLiteral("--name")).left(20);
    descriptor.ProgramAzonosito = descriptor.ProgramNev;

    QStringList sources;
    QStringList entryNames;
    for (const QString& spec : a.Positional().mid(1)) {
        const qsizetype colon = spec.lastIndexOf(QLatin1Char(':'));
        if (colon <= 0) throw tools::TUsageError{QStringLiteral("not FILE:DEST: %1").arg(spec)};
        const QString file = spec.left(colon);
        const QString dest = spec.mid(colon + 1);
        if (!QFileInfo(file).isFile()) return tool.Fail(QStringLiteral("no such file: %1").arg(file));
        TUpdateFileEntry& entry = descriptor.Files[static_cast<size_t>(sources.size())];
        entry.FileNev = QFileInfo(file).fileName();
        entry.FileDestination = dest;
        entry.FileSize = static_cast<qint32>(QFileInfo(file).size());
        sources << file;
        // The entry names the update run looks for.
        entryNames << (dest.contains(QStringLiteral("{cf}"), Qt::CaseInsensitive) ? entry.FileNev
                                                                                    : dest + entry.FileNev);
    }
    descriptor.UpdateFileCount = static_cast<std::uint16_t>(sources.size());

    TAdvancedMediaStream ams;
    ams.SetCreateUnderTemporaryName(true);
    ams.SetFileName(target);
    WriteUpdatePackageInfo(*ams.HeaderStream(), header, descriptor, QByteArray());
    ams.Open();
    if (ams.AMSErrorCode() != amsOK) return tool.Fail(ams.errorMessage());
    for (int i = 0; i < sources.size(); ++i) {
        ams.AddFile(sources[i], entryNames[i], QString(), 0);
        if (ams.AMSErrorCode() != amsOK) return tool.Fail(ams.errorMessage());
    }
    ams.Close();
    if (ams.AMSErrorCode() != amsOK) return tool.Fail(ams.errorMessage());
    return tools::ExitOk;
}

int updateRecover(const tools::TTool& tool, const QStringList& args)
{
    const tools::TToolArgs a(args, 0, {});
    a.ExpectPositional(1, 1);
    return RecoverInterruptedUpdate(a.At(0)) ? tools::ExitOk : tool.Fail(library::LastErrorMessage());
}

} // namespace

bool RunUpdateCommand(const tools::TTool& Tool, const QString& Command, const QStringList& Args, QTextStream& Out,
                      int& Status)
{
    if (Command == QStringLiteral("update-search"))
        Status = updateSearch(Tool, Args, Out);
    else if (Command == QStringLiteral("download"))
        Status = download(Tool, Args);
    else if (Command == QStringLiteral("mkupdate"))
        Status = mkupdate(Tool, Args);
    else if (Command == QStringLiteral("update-recover"))
        Status = updateRecover(Tool, Args);
    else
        return false;
    Out.flush();
    return true;
}
