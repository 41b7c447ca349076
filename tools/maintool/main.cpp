// maintool: the maintenance program's job record, catalogue and installed
// programs from the command line, for tests and outside checks.
//
//   maintool [--folder DIR] catalogue
//   maintool [--folder DIR] programs [--operation N] [--kind K]
//   maintool [--folder DIR] jobscript FILE
//   maintool [--folder DIR] cmdline [ARG...]
//   maintool [--folder DIR] scramble          (stdin to stdout)
//
// --folder stands for the maintenance program's own folder (its settings
// file, the programs beside it); the tool's own folder without it. Output is
// UTF-8, one record per line. Passwords are never printed. Exit status 0, 1
// for a failure, 2 for a wrong command line.

#include "library/Common.h"
#include "library/GeneralCommon.h"
#include "library/ProgramCatalogue.h"
#include "library/TalvexCrypt.h"
#include "maintenance/TalvexFBKarbantartas.h"
#include "maintenance/TalvexProgramUnit.h"
#include "tools/toolsupport/ToolCommandLine.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <cstdio>

using namespace maintenance;

namespace
{

const tools::TTool tool("maintool",
                        "usage: maintool [--folder DIR] catalogue\n"
                        "       maintool [--folder DIR] programs [--operation N] [--kind K]\n"
                        "       maintool [--folder DIR] jobscript FILE\n"
                        "       maintool [--folder DIR] cmdline [ARG...]\n"
                        "       maintool [--folder DIR] scramble\n");

int usage()
{
    return tool.Usage(QString());
}

int failWith(const QString& message)
{
    return tool.Fail(message);
}

// Output lost on a full disk or a closed pipe must not end in success.
int finishOutput(QTextStream& out)
{
    out.flush();
    if (out.status() != QTextStream::Ok || std::fflush(stdout) != 0 || std::ferror(stdout))
        return failWith(QStringLiteral("cannot write the output"));
    return 0;
}

QString yesNo(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

int catalogue(QTextStream& out)
{
    for (int kind = 0; kind <= library::MaxProgramKind; ++kind) {
        const library::TProgramKindInfo& row = library::ProgramKindInfo(kind);
        if (row.ProductName.isEmpty()) continue;
        out << kind << '\t' << row.ProductName << '\t' << row.IniFile << '\t' << row.SystemDatabase << '\t'
            << row.CompanyDatabase << '\n';
    }
    return finishOutput(out);
}

int programs(const QStringList& args, QTextStream& out)
{
    TKarbantartasAdatok job;
    InitKarbantartasAdatok(job);
    for (int i = 0; i < args.size(); ++i) {
        bool ok = false;
        if (args[i] == QStringLiteral("--operation") && i + 1 < args.size()) {
            job.KarbantartasInfo.Karbantartas = static_cast<std::uint8_t>(args[++i].toUInt(&ok));
        } else if (args[i] == QStringLiteral("--kind") && i + 1 < args.size()) {
            job.Program.ProgramKod = static_cast<std::uint8_t>(args[++i].toUInt(&ok));
        }
        if (!ok) return usage();
    }
    TInstalledProgramList list;
    FillInstalledProgramList(list, job);
    for (const TInstalledProgram& item : list.Items)
        out << item.Kind << '\t' << item.Caption << '\t' << item.Verzioszam << '\t' << item.UtolsoMentes << '\t'
            << item.ConnectionString << '\t' << item.ProgramPath << '\n';
    const int status = finishOutput(out);
    if (status != 0) return status;
    if (!list.Error.isEmpty()) return failWith(list.Error);
    return 0;
}

void printJob(const TKarbantartasAdatok& job, QTextStream& out)
{
    auto line = [&](const char* name, const QString& value) { out << name << '=' << value << '\n'; };
    auto number = [&](const char* name, qint64 value) { line(name, QString::number(value)); };
    const TKezeltProgramInfo& p = job.Program;
    number("ProgramKod", p.ProgramKod);
    line("ProgramNev", p.ProgramNev);
    line("ProgramAzonosito", p.ProgramAzonosito);
    line("ProgramPath", p.ProgramPath);
    line("ProgramExeName", p.ProgramExeName);
    line("DatabasePath", p.DatabasePath);
    line("FileVersionString", p.FileVersionString);
    line("Verzioszam", p.Verzioszam);
    const TConnectionBlock& c = job.Connection;
    line("Connection.ServerName", c.ServerName);
    line("Connection.DatabasePath", c.DatabasePath);
    line("Connection.UserInfo1", c.UserInfo1);
    line("Connection.UserInfo2", c.UserInfo2.isEmpty() ? QString() : QStringLiteral("***"));
    number("Connection.UserInfo2.Length", c.UserInfo2.size());
    line("Connection.PortName", c.PortName);
    number("Connection.ConnectionProtocol", c.ConnectionProtocol);
    line("Settings.ServerName", c.Settings.ServerName());
    line("Settings.DatabasePath", c.Settings.DatabasePath());
    line("Settings.UserName", c.Settings.UserName());
    line("Settings.Password", c.Settings.Password().isEmpty() ? QString() : QStringLiteral("***"));
    number("Settings.Password.Length", c.Settings.Password().size());
    line("Settings.PortName", c.Settings.PortName());
    const TKarbantartasInfo& k = job.KarbantartasInfo;
    number("Karbantartas", k.Karbantartas);
    line("PrimaryPath", k.PrimaryPath);
    line("SecondaryPath", k.SecondaryPath);
    line("SajatUtvonal", k.SajatUtvonal);
    line("EMail", k.EMail);
    number("MentesDestination", k.MentesDestination);
    number("VisszatoltesSource", k.VisszatoltesSource);
    number("FrissitesSource", k.FrissitesSource);
    line("FileName", k.FileName);
    line("GBakPath", k.GBakPath);
    line("CreateLog", yesNo(k.CreateLog));
    line("LogFileName", k.LogFileName);
    line("CallBackExe", k.CallBackExe);
    number("FileNameUsing", k.FileNameUsing);
    number("FileNameGenerate", k.FileNameGenerate);
    line("DeleteScript", yesNo(k.DeleteScript));
    line("Automatikus", yesNo(k.Automatikus));
    line("Silent", yesNo(k.Silent));
    number("SemiAutomaticLevel", k.SemiAutomaticLevel);
    number("CegekSzama", job.CegekSzama());
    for (int i = 0; i < job.Cegek.size(); ++i) {
        const TKarbantartasCegInfo& ceg = job.Cegek[i];
        const QString prefix = QStringLiteral("Ceg%1.").arg(i + 1);
        out << prefix << "Kod=" << ceg.Kod << '\n';
        out << prefix << "Cegnev=" << ceg.Cegnev << '\n';
        out << prefix << "DBFileNev=" << ceg.DBFileNev << '\n';
        out << prefix << "UtolsoSzerkesztes="
            << library::FormatDateTimeDateSep('.', QStringLiteral("yyyy/mm/dd."), ceg.UtolsoSzerkesztes) << '\n';
    }
}

int jobscript(const QStringList& args, QTextStream& out)
{
    if (args.size() != 1) return usage();
    TKarbantartasAdatok job;
    InitKarbantartasAdatok(job);
    QString script;
    ParseCommandLine({QStringLiteral("-S"), args[0]}, job, script);
    if (script.isEmpty()) return failWith(QStringLiteral("no job script: %1").arg(args[0]));
    printJob(job, out);
    return finishOutput(out);
}

int cmdline(const QStringList& args, QTextStream& out)
{
    TKarbantartasAdatok job;
    InitKarbantartasAdatok(job);
    QString script;
    ParseCommandLine(args, job, script);
    out << "ProgramKod=" << job.Program.ProgramKod << '\n'
        << "Karbantartas=" << job.KarbantartasInfo.Karbantartas << '\n'
        << "CallBackExe=" << job.KarbantartasInfo.CallBackExe << '\n'
        << "JobScriptFileName=" << script << '\n';
    return finishOutput(out);
}

int scramble(QTextStream& out)
{
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly)) return failWith(QStringLiteral("cannot read stdin"));
    QString text = QString::fromUtf8(in.readAll());
    while (text.endsWith('\n') || text.endsWith('\r'))
        text.chop(1);
    out << library::ScrambleToHex(text, ScramblerKey(), 1, 2) << '\n';
    return finishOutput(out);
}

} // namespace

int main(int argc, char** argv)
{
    tools::PrepareToolEnvironment(false);
    QCoreApplication app(argc, argv);
    return tool.Run(QCoreApplication::arguments().mid(1), [](QStringList args) {
        if (args.size() >= 2 && args[0] == QStringLiteral("--folder")) {
            SetMaintenanceProgramFolder(args[1]);
            args = args.mid(2);
        }
        const QString command = args.value(0);
        const QStringList rest = args.mid(1);
        QTextStream out(stdout);
        out.setEncoding(QStringConverter::Utf8);
        const auto noArguments = [&rest] { tools::TToolArgs(rest, 0, {}).ExpectPositional(0, 0); };
        if (command == QStringLiteral("catalogue")) {
            noArguments();
            return catalogue(out);
        }
        if (command == QStringLiteral("programs")) return programs(rest, out);
        if (command == QStringLiteral("jobscript")) return jobscript(rest, out);
        if (command == QStringLiteral("cmdline")) return cmdline(rest, out);
        if (command == QStringLiteral("scramble")) {
            noArguments();
            return scramble(out);
        }
        tools::UnknownCommand(args);
    });
}
