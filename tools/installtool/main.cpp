// installtool: the setup program's install run, removal and packed files
// without windows, for tests and outside checks.
//
//   installtool full SCRIPTDIR INSTALLDIR
//   installtool update SCRIPTDIR INSTALLDIR
//   installtool remove INSTALLDIR
//   installtool list PACKAGE.mss
//   installtool extract PACKAGE.mss GROUP OUTDIR
//
// Exit status 0 on success, 1 on failure, 2 on a usage error.

#include "installer/IniOrbiter.h"
#include "installer/InstallProcess.h"
#include "installer/LinkUtil.h"
#include "installer/MediaStream.h"
#include "installer/Removal.h"
#include "tools/toolsupport/ToolCommandLine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>

#include <cstdio>
#include <memory>

using namespace installer;

namespace
{

const tools::TTool tool("installtool",
                        "usage: installtool full|update SCRIPTDIR INSTALLDIR\n"
                        "       installtool remove INSTALLDIR\n"
                        "       installtool list PACKAGE.mss\n"
                        "       installtool extract PACKAGE.mss GROUP OUTDIR\n");

// Set by out on a short write and never cleared; finish turns it into exit status 1.
bool g_outputFailed = false;

void out(const QString& line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    if (std::fwrite(bytes.constData(), 1, bytes.size(), stdout) != size_t(bytes.size())) g_outputFailed = true;
}

// Ends a command that may have printed. The flush comes first because stdout is buffered: a full
// disk may show only here, and it turns even a successful run into status 1.
int finish(bool ok)
{
    if (std::fflush(stdout) != 0 || std::ferror(stdout) || g_outputFailed) {
        std::fputs("installtool: cannot write the output\n", stderr);
        return 1;
    }
    return ok ? 0 : 1;
}

void err(const QString& text)
{
    tool.Fail(text);
}

int install(TInstallMethod method, const QString& scriptDir, const QString& installDir)
{
    // Made absolute before setCurrent changes the folder: "inst" given in /work stays /work/inst,
    // whatever SCRIPTDIR is.
    const QString target = QFileInfo(installDir).absoluteFilePath();
    if (!QDir::setCurrent(scriptDir)) {
        err(QStringLiteral("cannot enter %1").arg(scriptDir));
        return 1;
    }
    // A relative package name resolves against the script's folder, as when
    // the setup starts from its medium.
    OpenInstallScript(QDir::currentPath());
    TInstallProcess process(method, target, GetDefaultDir(method));
    // The run's messages go through out, so a lost line also fails the command in finish.
    const bool ok = RunWithMessages(process, out);
    CloseInstallScript();
    return finish(ok);
}

int remove(const QString& folder)
{
    QStringList lines;
    // Without an uninstall map nothing is removed; the note goes to stdout and the status is 1.
    if (!LoadUninstallMap(folder, lines)) {
        for (const QString& l : MissingMapNote())
            out(l);
        return finish(false);
    }
    TLinkUtil links;
    const TRemovalReport report = RemoveByMap(QFileInfo(folder).absoluteFilePath(), lines, links);
    if (!report.Refusal.isEmpty()) out(QStringLiteral("refused\t") + report.Refusal);
    for (const QString& r : report.Removed)
        out(QStringLiteral("removed\t") + r);
    for (const QString& k : report.Kept)
        out(QStringLiteral("kept\t") + k);
    // Refused and kept lines are only printed; the report's own Ok decides the status.
    return finish(report.Ok());
}

// Prints one tab-separated line per index entry: kind, group, stored size, original size, name.
int list(const QString& package)
{
    TMediaStream store;
    store.SetReadOnly(true);
    store.SetFileName(package);
    store.Open();
    if (!store.Active()) {
        err(QStringLiteral("cannot open %1 (error 0x%2) %3")
                .arg(package, QString::number(store.ErrorCode(), 16), store.ErrorText()));
        return 1;
    }
    while (!store.EndOfIndex()) {
        TStreamIndexEntry e;
        store.ReadEntry(true, e);
        // Checked before printing, so an entry that failed to read gives no line. Lines already
        // printed are still flushed by finish, and the status is 1.
        if (store.ErrorCode() != 0) {
            err(store.ErrorText());
            return finish(false);
        }
        // The name goes in last: chained arg calls would take a "%1" inside an earlier text for a
        // placeholder.
        out(QStringLiteral("%1\t%2\t%3\t%4\t%5")
                .arg(e.EntryKind)
                .arg(e.Group)
                .arg(e.StoredSize)
                .arg(e.OriginalSize)
                .arg(e.EntryName()));
    }
    return finish(true);
}

int extract(const QString& package, const QString& groupText, const QString& outDir)
{
    bool isNumber = false;
    const int group = groupText.toInt(&isNumber);
    // Thrown before the package is opened: "12x" or an empty GROUP is a usage error, not a failed
    // extraction.
    if (!isNumber) throw tools::TUsageError{QStringLiteral("GROUP must be a number: %1").arg(groupText)};
    TMediaStream store;
    store.SetReadOnly(true);
    store.SetFileName(package);
    // Set before extraction starts, so that skipped names reach stdout. A skip does not fail the
    // command by itself; the store's error code does.
    store.OnSkipped = [](TMediaStream&, const QString& name) { out(QStringLiteral("skipped\t") + name); };
    store.Open();
    if (!store.Active()) {
        err(QStringLiteral("cannot open %1 (error 0x%2) %3")
                .arg(package, QString::number(store.ErrorCode(), 16), store.ErrorText()));
        return 1;
    }
    store.ExtractGroupFiles(outDir, group);
    if (store.ErrorCode() != 0) {
        err(QStringLiteral("error 0x%1: %2").arg(QString::number(store.ErrorCode(), 16), store.ErrorText()));
        return finish(false);
    }
    return finish(true);
}

} // namespace

int main(int argc, char** argv)
{
    // Documents named by a script open through the desktop, which needs a GUI
    // application; without a display the tool still runs.
    tools::PrepareToolEnvironment(false);
    // Lives until main returns, so the application object exists for the whole run. The choice is
    // made first because QGuiApplication aborts the process when it cannot load a platform plugin.
    std::unique_ptr<QCoreApplication> app;
    if (tools::DisplayAvailable())
        app = std::make_unique<QGuiApplication>(argc, argv);
    else
        app = std::make_unique<QCoreApplication>(argc, argv);
    // The program name is dropped, so args[0] is the command and its operands start at args[1].
    return tool.Run(QCoreApplication::arguments().mid(1), [](const QStringList& args) {
        // value(0) gives an empty string when there are no arguments, which matches no command and
        // ends in UnknownCommand.
        const QString& command = args.value(0);
        // Counts the operands after the command word. Each branch calls it before indexing args,
        // since args[1] on a shorter list would be out of range.
        const auto expect = [&args](int count) { tools::TToolArgs(args, 1, {}).ExpectPositional(count, count); };
        if (command == QLatin1String("full") || command == QLatin1String("update")) {
            expect(2);
            return install(command == QLatin1String("full") ? TInstallMethod::imFull : TInstallMethod::imUpdate,
                           args[1], args[2]);
        }
        if (command == QLatin1String("remove")) {
            expect(1);
            return remove(args[1]);
        }
        if (command == QLatin1String("list")) {
            expect(1);
            return list(args[1]);
        }
        if (command == QLatin1String("extract")) {
            expect(3);
            return extract(args[1], args[2], args[3]);
        }
        // Must not return: the lambda has no status to give on this path.
        tools::UnknownCommand(args);
    });
}
