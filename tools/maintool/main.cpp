// maintool: the maintenance program's job record, catalogue and installed
// programs from the command line, for tests and outside checks.
//
//   maintool [--folder DIR] catalogue
//   maintool [--folder DIR] programs [--operation N] [--kind K]
//   maintool [--folder DIR] jobscript FILE
//   maintool [--folder DIR] cmdline [ARG...]
//   maintool [--folder DIR] scramble          (stdin to stdout)
//   maintool info [--record] ARCHIVE
//   maintool companies DATABASE [--deleted 0|1|2] [--archive 0|1|2]
//   maintool log DATABASE --kind N [--simple] TEXT
//   maintool server-state
//   maintool version-xml OUT
//   maintool [--folder DIR] backup JOB.ini
//   maintool [--folder DIR] restore JOB.ini
//   maintool update-search --url BASE --kind N [--download PROGRAMDIR]
//   maintool download URL OUT
//   maintool mkupdate OUT.ams --kind N --version V [--name NAME] FILE:DEST...
//   maintool update-recover PROGRAMDIR
//   maintool dbupdate list FILE --dest 1|2
//   maintool dbupdate apply FILE DATABASE --dest 1|2 [--item NAME]... [--password-file FILE]
//   maintool plugin-check [FOLDER]
//
// Database users come from ISC_USER and passwords from ISC_PASSWORD, never
// from arguments. DATABASE is a file (the embedded engine) or "host[/port]:path".
//
// backup and restore run the job script's operation through the same job
// dispatcher as the wizard's last step, without windows: the restore pairs
// the archive's companies with the program's CEGEK (only those named by the
// script's CEG<n> sections when it has any) and loads the common tables
// listed in [KozosAdatok] Visszatoltendo= (comma-separated table names).
// They print "result N" (1 done, -2 failed, 0 nothing done) and the error
// text, and exit 0, 1 or 2 accordingly.
//
// --folder stands for the maintenance program's own folder (its settings
// file, the programs beside it); the tool's own folder without it. Output is
// UTF-8, one record per line. Passwords are never printed. Exit status 0, 1
// for a failure, 2 for a wrong command line.

#include "library/Common.h"
#include "library/GeneralCommon.h"
#include "library/ProgramCatalogue.h"
#include "library/TalvexCrypt.h"
#include "library/XMLEasyHandlerUnit.h"
#include "maintenance/AdvancedMediaStream.h"
#include "maintenance/BackupEngine.h"
#include "maintenance/BackupInfo.h"
#include "maintenance/EventLog.h"
#include "maintenance/Informaciok.h"
#include "maintenance/ProgramDatabases.h"
#include "maintenance/RestoreEngine.h"
#include "maintenance/RestoreTargets.h"
#include "maintenance/ServicesUnit.h"
#include "maintenance/TalvexFBKarbantartas.h"
#include "maintenance/TalvexProgramUnit.h"
#include "platform/Exceptions.h"
#include "platform/IniFile.h"
#include "tools/maintool/DBUpdateCommands.h"
#include "tools/maintool/UpdateCommands.h"
#include "tools/toolsupport/ToolCommandLine.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <cstdio>

using namespace maintenance;

namespace
{

// Runs one maintenance subcommand per process and turns its outcome into the exit status. The
// lambda in main strips a leading --folder, picks a handler by the next word and gives it the
// remaining words and one text stream on stdout. Handlers fill a job record or open a database,
// let the maintenance library do the work, print plain records and end through finishOutput. This
// constant object carries the usage text and does the error reporting for usage, failWith and the
// update handlers. backup and restore work on the records behind KarbantartasAdatok() and
// ArchivKarbantartasAdatok(), and their steps depend on order.
const tools::TTool tool("maintool",
                        "usage: maintool [--folder DIR] catalogue\n"
                        "       maintool [--folder DIR] programs [--operation N] [--kind K]\n"
                        "       maintool [--folder DIR] jobscript FILE\n"
                        "       maintool [--folder DIR] cmdline [ARG...]\n"
                        "       maintool [--folder DIR] scramble\n"
                        "       maintool info [--record] ARCHIVE\n"
                        "       maintool companies DATABASE [--deleted 0|1|2] [--archive 0|1|2]\n"
                        "       maintool log DATABASE --kind N [--simple] TEXT\n"
                        "       maintool server-state\n"
                        "       maintool version-xml OUT\n"
                        "       maintool [--folder DIR] backup JOB.ini\n"
                        "       maintool [--folder DIR] restore JOB.ini\n"
                        "       maintool update-search --url BASE --kind N [--download PROGRAMDIR]\n"
                        "       maintool download URL OUT\n"
                        "       maintool mkupdate OUT.ams --kind N --version V [--name NAME] FILE:DEST...\n"
                        "       maintool update-recover PROGRAMDIR\n"
                        "       maintool dbupdate list FILE --dest 1|2\n"
                        "       maintool dbupdate apply FILE DATABASE --dest 1|2 [--item NAME]... [--password-file FILE]\n"
                        "       maintool plugin-check [FOLDER]\n");

// Returns the status to exit with, so a handler that checks its words by hand can end with "return
// usage()". The handlers that parse with TToolArgs throw TUsageError instead.
int usage()
{
    return tool.Usage(QString());
}

// The returned value is the exit status for a failure, so reporting and leaving fit in one
// statement. openProgramDatabase uses it only for the message and drops the status.
int failWith(const QString& message)
{
    return tool.Fail(message);
}

// Output lost on a full disk or a closed pipe must not end in success.
int finishOutput(QTextStream& out)
{
    // The order matters: the text has to leave the QTextStream's own buffer for stdout before
    // fflush can push it on. ferror also catches an earlier write error that a later successful
    // fflush would not report.
    out.flush();
    if (out.status() != QTextStream::Ok || std::fflush(stdout) != 0 || std::ferror(stdout))
        return failWith(QStringLiteral("cannot write the output"));
    return 0;
}

// Flags are printed as 1 or 0 in the name=value records, so a script can compare them without
// knowing any words.
QString yesNo(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

int catalogue(QTextStream& out)
{
    // The upper bound is itself a valid kind, hence <=. The number printed first is the index into
    // the catalogue, the same number that --kind takes.
    for (int kind = 0; kind <= library::MaxProgramKind; ++kind) {
        const library::TProgramKindInfo& row = library::ProgramKindInfo(kind);
        // Numbers without a product are left out, so the printed kinds can have gaps and must not
        // be counted to find a kind.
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
        // Starts false in each round and turns true only when an option was recognised and its
        // number parsed. The single check at the end of the loop thus refuses an unknown word, an
        // option without its value and a value that is not a number.
        bool ok = false;
        if (args[i] == QStringLiteral("--operation") && i + 1 < args.size()) {
            job.KarbantartasInfo.Karbantartas = static_cast<std::uint8_t>(args[++i].toUInt(&ok));
        } else if (args[i] == QStringLiteral("--kind") && i + 1 < args.size()) {
            job.Program.ProgramKod = static_cast<std::uint8_t>(args[++i].toUInt(&ok));
        }
        if (!ok) return usage();
    }
    // The two options reach the search only through the job record; an option that was not given
    // leaves the value set by InitKarbantartasAdatok.
    TInstalledProgramList list;
    FillInstalledProgramList(list, job);
    for (const TInstalledProgram& item : list.Items)
        out << item.Kind << '\t' << item.Caption << '\t' << item.Verzioszam << '\t' << item.UtolsoMentes << '\t'
            << item.ConnectionString << '\t' << item.ProgramPath << '\n';
    // The rows go out before list.Error is looked at, so programs found before a problem are still
    // printed although the command then fails. A failed write is reported first, because the
    // reader did not get the rows either.
    const int status = finishOutput(out);
    if (status != 0) return status;
    if (!list.Error.isEmpty()) return failWith(list.Error);
    return 0;
}

// Prints the job as name=value lines, in fixed order, for jobscript. The connection appears twice,
// once from the block's plain fields and once from its Settings object, so a difference between
// the two can be seen.
void printJob(const TKarbantartasAdatok& job, QTextStream& out)
{
    auto line = [&](const char* name, const QString& value) { out << name << '=' << value << '\n'; };
    // Goes through line, so numbers and texts share one format; qint64 is wide enough for the
    // small codes as well as the list sizes passed in.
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
    // The mask shows only whether a password is there, and the length line that follows lets a
    // test check more without seeing it. A password of 8 characters prints *** and 8, a missing
    // one prints an empty value and 0.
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
        // Companies are numbered from 1 in the output: Cegek[0] is printed as Ceg1.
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
    // The file is handed over as the value of -S, so it takes the same path as a script named on
    // the maintenance program's command line. The parser reports through the script argument: if
    // that is still empty, no script was accepted and the job holds nothing worth printing.
    ParseCommandLine({QStringLiteral("-S"), args[0]}, job, script);
    if (script.isEmpty()) return failWith(QStringLiteral("no job script: %1").arg(args[0]));
    printJob(job, out);
    return finishOutput(out);
}

// Feeds the words to the parser unchanged and does not check their number, since the parser's
// handling of them is what is being shown. An empty list is accepted too.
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
    // Opens the C stream that already exists, so there is no file name and the whole input is read
    // up to its end before anything is printed.
    if (!in.open(stdin, QIODevice::ReadOnly)) return failWith(QStringLiteral("cannot read stdin"));
    QString text = QString::fromUtf8(in.readAll());
    // Takes off every line end at the close of the text, so "echo abc" and "printf abc" piped in
    // give the same result, also with CR LF. Line ends inside the text stay and are scrambled with
    // it.
    while (text.endsWith('\n') || text.endsWith('\r'))
        text.chop(1);
    out << library::ScrambleToHex(text, ScramblerKey(), 1, 2) << '\n';
    return finishOutput(out);
}


// Date and time are formatted apart because each has its own separator, then joined with a T, as
// in 2024-03-05T14:07:09. Fixed separators keep the output independent of the machine's regional
// settings.
QString isoTime(double value)
{
    return library::FormatDateTimeDateSep('-', QStringLiteral("yyyy/mm/dd"), value) + u'T' +
           library::FormatDateTimeTimeSep(':', QStringLiteral("hh:nn:ss"), value);
}

// The information XML of an archive's header block as UTF-8 text, or what
// ReadBackupInfoFromFile puts into a job record.
int info(const QStringList& args, QTextStream& out)
{
    // The option counts only as the first of exactly two words. The archive is the last word in
    // both forms, so one expression below finds it.
    const bool record = args.size() == 2 && args[0] == QStringLiteral("--record");
    if (args.size() != (record ? 2 : 1)) return usage();
    const QString file = args.last();
    if (!record) {
        QByteArray header;
        try {
            TAdvancedMediaStream archive;
            archive.SetFileName(file);
            archive.SetOpenMode(QIODevice::ReadOnly);
            archive.OpenFirstVolume(false);
            // The bytes are copied out before Close, so the rest of the work does not depend on
            // the archive object. Without a header stream the array stays empty and is reported
            // below as an archive with no information.
            if (archive.HeaderStream()) header = archive.HeaderStream()->data();
            archive.Close();
        } catch (const std::exception& e) {
            return failWith(QString::fromUtf8(e.what()));
        }
        // QBuffer works directly on the array it is given, so header must outlive stream and must
        // not be changed while the document loads.
        QBuffer stream(&header);
        stream.open(QIODevice::ReadOnly);
        library::TLightXMLDocument document;
        try {
            // A blank block is caught before parsing, so it gets the same plain message as a block
            // the parser turns down. A parser that throws instead is handled below with its own
            // text.
            if (header.trimmed().isEmpty() || !document.LoadFromMemoryStream(stream))
                return failWith(QStringLiteral("the archive holds no information: %1").arg(file));
        } catch (const std::exception& e) {
            return failWith(QString::fromUtf8(e.what()));
        }
        // This text is written anew from the parsed document, not copied from the header, so its
        // layout need not match the stored bytes.
        out << QString::fromUtf8(document.SaveToBytes(true));
        return finishOutput(out);
    }
    TKarbantartasAdatok job;
    InitKarbantartasAdatok(job);
    // The function can fail without leaving an error text; that case is reported as an archive
    // that does not exist. Otherwise its own message is passed on.
    if (!ReadBackupInfoFromFile(file, job, false))
        return failWith(library::LastErrorMessage().isEmpty() ? QStringLiteral("no such archive: %1").arg(file)
                                                                 : library::LastErrorMessage());
    auto line = [&](const QString& name, const QString& value) { out << name << '=' << value << '\n'; };
    auto number = [&](const QString& name, qint64 value) { line(name, QString::number(value)); };
    const TInformationHeader& h = job.KarbantartasInfo.Info;
    // The Info. prefix keeps the header's values apart from fields of the same name further down:
    // Info.UserName comes from the information header, UserName from KarbantartasInfo.
    number("Info.Tipus", h.Tipus);
    line("Info.TipusSzoveg", h.TipusSzoveg);
    line("Info.Idopont", isoTime(h.Idopont));
    line("Info.UserName", h.UserName);
    line("Info.ComputerName", h.ComputerName);
    number("Info.ProgramKod", h.ProgramKod);
    line("Karbantarto.ProgramPath", job.Karbantarto.ProgramPath);
    line("Karbantarto.FileVersionString", job.Karbantarto.FileVersionString);
    line("Karbantarto.Verzioszam", job.Karbantarto.Verzioszam);
    number("ProgramKod", job.Program.ProgramKod);
    line("ProgramNev", job.Program.ProgramNev);
    line("ProgramAzonosito", job.Program.ProgramAzonosito);
    line("ProgramPath", job.Program.ProgramPath);
    line("DatabasePath", job.Program.DatabasePath);
    line("FileVersionString", job.Program.FileVersionString);
    line("Verzioszam", job.Program.Verzioszam);
    line("ServerName", job.Connection.ServerName);
    // Named DBPath because DatabasePath above is already taken by the value from job.Program; this
    // one comes from the connection block.
    line("DBPath", job.Connection.DatabasePath);
    line("ServerImplementation", job.ServerVersionInfo.ServerImplementation);
    line("ServerVersion", job.ServerVersionInfo.ServerVersion);
    number("ServiceVersion", job.ServerVersionInfo.ServiceVersion);
    const TKarbantartasInfo& k = job.KarbantartasInfo;
    line("FileName", k.FileName);
    line("GBakPath", k.GBakPath);
    line("Automatikus", yesNo(k.Automatikus));
    line("Silent", yesNo(k.Silent));
    line("DontExecuteDeleteProcedure", yesNo(k.DontExecuteDeleteProcedure));
    line("DontSweepDatabase", yesNo(k.DontSweepDatabase));
    line("Idopont", isoTime(k.Idopont));
    line("UserName", k.UserName);
    line("ComputerName", k.ComputerName);
    line("MentesTipus", k.MentesTipus);
    number("KotetekSzama", k.KotetekSzama);
    number("CegekSzama", job.CegekSzama());
    for (int i = 0; i < job.Cegek.size(); ++i) {
        const TKarbantartasCegInfo& c = job.Cegek[i];
        const QString p = QStringLiteral("Ceg%1.").arg(i + 1);
        number(p + "Kod", c.Kod);
        number(p + "Ev", c.Ev);
        number(p + "FileKod", c.FileKod);
        number(p + "ArchivKod", c.ArchivKod);
        line(p + "Cegnev", c.Cegnev);
        line(p + "Adoszam", c.Adoszam);
        line(p + "EUAdoszam", c.EUAdoszam);
        line(p + "DBFileNev", c.DBFileNev);
        line(p + "AliasName", c.AliasName);
        line(p + "Cim", c.Cim);
        line(p + "UtolsoSzerkesztes", isoTime(c.UtolsoSzerkesztes));
        line(p + "UtolsoMentes", c.UtolsoMentes);
        number(p + "BizonylatokSzama", c.BizonylatokSzama);
        number(p + "BizonylatTetelekSzama", c.BizonylatTetelekSzama);
        number(p + "PartnerekSzama", c.PartnerekSzama);
        number(p + "BizonylattombokSzama", c.BizonylattombokSzama);
        number(p + "BerLetszam", c.BerLetszam);
        number(p + "BerSzamfejtesekSzama", c.BerSzamfejtesekSzama);
        number(p + "MeglevoAdatok", c.MeglevoAdatok);
    }
    // The common tables are numbered from 1 like the companies. TableName is the name that restore
    // compares with the script's Visszatoltendo list.
    for (int i = 0; i < job.KozosAdatok.size(); ++i) {
        const TKozosDBAdatok& t = job.KozosAdatok[i];
        const QString p = QStringLiteral("KozosAdatok%1.").arg(i + 1);
        line(p + "Megnevezes", t.Megnevezes);
        line(p + "TableName", t.TableName);
        line(p + "FileName", t.FileName);
        line(p + "Visszatoltendo", yesNo(t.Visszatoltendo));
    }
    return finishOutput(out);
}

// Opens DATABASE as a program database with the user and password of the
// environment.
bool openProgramDatabase(platform::FbDatabase& db, const QString& name)
{
    // Name and parameters have to be set before Open, which uses them to connect.
    db.SetDatabaseName(name);
    SetProgramDatabaseParams(db, qEnvironmentVariable("ISC_USER"), qEnvironmentVariable("ISC_PASSWORD"));
    try {
        db.Open();
        return true;
    } catch (const std::exception& e) {
        // The message goes out here, so callers must not report again; they only choose the exit
        // status.
        failWith(QString::fromUtf8(e.what()));
        return false;
    }
}

// Accepts 0, 1 and 2. toUInt refuses empty text, words and negative numbers, and 3 fails the range
// check. On false the caller's filter keeps its old value.
bool filterArg(const QString& value, std::uint8_t& filter)
{
    bool ok = false;
    const uint v = value.toUInt(&ok);
    if (!ok || v > 2) return false;
    filter = static_cast<std::uint8_t>(v);
    return true;
}

int companies(const QStringList& args, QTextStream& out)
{
    if (args.isEmpty()) return usage();
    std::uint8_t deleted = 0, archive = 0;
    for (int i = 1; i < args.size(); ++i) {
        // Both options take a value, so a last word standing alone is an error whatever it is.
        // This check also makes the ++i below stay inside the list.
        if (i + 1 >= args.size()) return usage();
        if (args[i] == QStringLiteral("--deleted")) {
            if (!filterArg(args[++i], deleted)) return usage();
        } else if (args[i] == QStringLiteral("--archive")) {
            if (!filterArg(args[++i], archive)) return usage();
        } else {
            return usage();
        }
    }
    platform::FbDatabase db;
    if (!openProgramDatabase(db, args[0])) return 2;
    TProgramKonfiguracio config;
    InitProgramKonfiguracio(config);
    TTalvexFBProgramOldRendszer rendszer(&db, nullptr, config, 0);
    QStringList names, taxes, files;
    QList<qint32> codes, years, archives;
    // Fills one list per column, and index i means the same company in each of them. The null
    // pointer stands for the EU tax numbers, which this command does not print. The result is the
    // number of rows, negative on failure.
    const int rows = rendszer.ListCompanies(&names, &taxes, nullptr, &files, &codes, &years, &archives, deleted,
                                            archive, QString());
    if (rows < 0) return failWith(library::LastErrorMessage());
    for (int i = 0; i < rows; ++i)
        out << codes[i] << '\t' << names[i] << '\t' << taxes[i] << '\t' << years[i] << '\t' << archives[i] << '\t'
            << files[i] << '\n';
    return finishOutput(out);
}

int log(const QStringList& args, QTextStream& out)
{
    QString database, text;
    // -1 means that --kind was not given; it lies outside the accepted 0 to 255, so the check
    // after the loop can tell it from a real kind 0.
    int kind = -1;
    bool simple = false;
    bool haveText = false;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QStringLiteral("--kind") && i + 1 < args.size()) {
            bool ok = false;
            kind = args[++i].toInt(&ok);
            // The range is that of the uint8_t passed to LogEvent; without the check 256 would be
            // cut to 0 and logged as another kind.
            if (!ok || kind < 0 || kind > 255) return usage();
        } else if (args[i] == QStringLiteral("--simple")) {
            simple = true;
        } else if (database.isEmpty()) {
            database = args[i];
        } else if (!haveText) {
            text = args[i];
            // Kept apart from the text itself so that an empty TEXT argument still counts as
            // given.
            haveText = true;
        } else {
            return usage();
        }
    }
    if (database.isEmpty() || kind < 0 || !haveText) return usage();
    platform::FbDatabase db;
    if (!openProgramDatabase(db, database)) return 2;
    TTalvexEventDatabaseLog eventLog(&db, 0, true, 0, qEnvironmentVariable("ISC_USER"), 0);
    eventLog.SetSimpleLayout(simple);
    const int rows = eventLog.LogEvent(static_cast<std::uint8_t>(kind), QString(), text, QString(), 0, 0, 0);
    if (rows < 0) return failWith(library::LastErrorMessage());
    out << rows << '\n';
    return finishOutput(out);
}

// For the case without an installed service, where the checks answer only yes or no and there is
// no pending or unknown state to show.
QString stateName(bool running)
{
    return running ? QStringLiteral("running") : QStringLiteral("stopped");
}

int serverState(QTextStream& out)
{
    const TServiceControl& control = ServiceControl();
    QString server, guardian;
    // With an installed service the service manager is asked, which knows more than two states.
    // Otherwise the only question is whether the server and guardian are running.
    if (IsFirebirdServiceInstalled()) {
        // A state the service manager cannot tell is "unknown", never "stopped".
        const auto name = [](int state) {
            // Whatever is not running, stopped or unavailable counts as pending, so the states of
            // starting and stopping share one word.
            return state == ssRunning   ? QStringLiteral("running")
                   : state == ssStopped ? QStringLiteral("stopped")
                   : state == ssNotAvailable ? QStringLiteral("unknown")
                                             : QStringLiteral("pending");
        };
        server = name(GetServiceState(FirebirdServerServiceName));
        guardian = name(GetServiceState(FirebirdGuardianServiceName));
    } else {
        server = stateName(IsFirebirdServerRunning(FirebirdServerServiceName));
        guardian = stateName(IsFirebirdGuardianRunning(FirebirdGuardianServiceName));
    }
    const QString unit = control.UnitName().isEmpty() ? QStringLiteral("none") : control.UnitName();
    out << "server=" << server << " guardian=" << guardian << " unit=" << unit << " port=" << GetFirebirdPort()
        << '\n';
    return finishOutput(out);
}

// The version list as the version window saves it.
int versionXml(const QStringList& args)
{
    if (args.size() != 1) return usage();
    QList<TVersionRow> rows;
    // The rows are saved even when the list is incomplete, and only the exit status then tells of
    // it. A file that cannot be written is reported first.
    const bool complete = FillVersionRows(rows);
    try {
        SaveVersionRowsXml(rows, args[0]);
    } catch (const std::exception& e) {
        return failWith(QString::fromUtf8(e.what()));
    }
    return complete ? 0 : failWith(library::LastErrorMessage());
}

// result 1 (done), -2 (failed), 0 (nothing done), with exit status 0, 1, 2.
int printResult(int result, QTextStream& out)
{
    out << "result " << result << '\n';
    if (result != 1) out << "error " << library::LastErrorMessage() << '\n';
    const int written = finishOutput(out);
    // A failed write wins over the result of the job, so a run that did its work but could not say
    // so does not exit with 0.
    if (written != 0) return written;
    return result == 1 ? 0 : result == 0 ? 2 : 1;
}

// Loads the script into the given record and makes sure it is meant for the command. On false the
// reason is stored as the last error, because printResult takes its error line from there.
bool readJob(const QString& file, TKarbantartasAdatok& job, QString& script, std::uint8_t operation)
{
    InitKarbantartasAdatok(job);
    ParseCommandLine({QStringLiteral("-S"), file}, job, script);
    if (script.isEmpty()) {
        library::SetLastError(QStringLiteral("Exception"), QStringLiteral("no job script: %1").arg(file));
        return false;
    }
    // Stops a restore script given to backup, or the reverse, before any engine is registered or
    // any database is touched.
    if (job.KarbantartasInfo.Karbantartas != operation) {
        library::SetLastError(QStringLiteral("Exception"),
                              QStringLiteral("the job script's Karbantartas is not %1").arg(operation));
        return false;
    }
    return true;
}

int backup(const QStringList& args, QTextStream& out)
{
    if (args.size() != 1) return usage();
    // A reference and not a copy: the script is read straight into the record that
    // KarbantartasAdatok() hands out.
    TKarbantartasAdatok& job = KarbantartasAdatok();
    QString script;
    if (!readJob(args[0], job, script, kmBackup)) return printResult(-2, out);
    // Has to come before RunMaintenanceJob, which dispatches the operation to the registered
    // engines.
    RegisterBackupRestoreEngines();
    return printResult(RunMaintenanceJob(job, script) ? 1 : -2, out);
}

// The program's companies as the wizard's login lists them.
bool readDatabaseCompanies(TKarbantartasAdatok& job)
{
    platform::FbDatabase db;
    // Changes go to a copy of the configuration, so the job's own ProgramKonfiguracio stays as the
    // script left it.
    TProgramKonfiguracio config = job.ProgramKonfiguracio;
    config.Connection = job.Connection;
    // Folder and file are separate fields here. The folder comes from the job with its closing
    // delimiter ensured, the file is the system database that the catalogue names for this kind.
    config.Connection.DatabasePath = IncludeDatabasePathDelimiter(job.Connection.DatabasePath);
    config.Connection.DatabaseFile = library::ProgramKindInfo(job.Program.ProgramKod).SystemDatabase;
    TFBConnectionSettings settings;
    ConnectionBlockToSettings(config, settings);
    TTalvexFBProgramOldRendszer system(&db, nullptr, config, job.Program.ProgramKod);
    if (!system.Connect(settings, false, false)) return false;
    QStringList names, taxNumbers, euTaxNumbers, files;
    QList<qint32> codes, years, archiveCodes;
    // The numbers 0 and 2 are the deleted and archive filters, in the places where companies
    // passes its options. The same selection there is --deleted 0 --archive 2.
    const int rows = system.ListCompanies(&names, &taxNumbers, &euTaxNumbers, &files, &codes, &years, &archiveCodes, 0, 2,
                                          QString());
    // Done before the result is checked, so the failing path also leaves the database closed.
    system.Disconnect();
    if (rows < 0) return false;
    // Emptied only after a successful listing; on a failed connection or query the previous list
    // stays.
    job.AdatbazisCegek.clear();
    for (int i = 0; i < rows; ++i) {
        TKarbantartasCegInfo c;
        c.Kod = codes[i];
        c.Ev = years[i];
        c.ArchivKod = archiveCodes[i];
        c.Cegnev = names[i];
        c.Adoszam = taxNumbers[i];
        c.EUAdoszam = euTaxNumbers[i];
        c.DBFileNev = files[i];
        job.AdatbazisCegek << c;
    }
    return true;
}

int restore(const QStringList& args, QTextStream& out)
{
    if (args.size() != 1) return usage();
    TKarbantartasAdatok& job = KarbantartasAdatok();
    QString script;
    if (!readJob(args[0], job, script, kmRestore)) return printResult(-2, out);
    QList<qint32> chosen;
    // The codes are noted before BuildRestoreTargets receives the job, because job.Cegek is later
    // read as the row partner of CelCegek and no longer as the script's choice. An empty list
    // means that the script named no company.
    for (const TKarbantartasCegInfo& c : job.Cegek) chosen << c.Kod;
    // The table list is read from the script file itself; script holds the name that the parser
    // accepted.
    const platform::TMemIniFile ini(script);
    QStringList tables;
    // Empty parts are dropped, and spaces and letter case do not matter: "a1, B2,," gives A1 and
    // B2. The table names are put in upper case too when they are compared.
    for (const QString& t : ini.ReadString(QStringLiteral("KozosAdatok"), QStringLiteral("Visszatoltendo"), QString())
                                .split(u',', Qt::SkipEmptyParts))
        tables << t.trimmed().toUpper();
    // Zero means the last used company is not known from the job. The program's own settings file
    // is then asked; if the file or the entry is missing, or the entry is not a number, the code
    // remains 0.
    if (job.Program.UtolsoCegKod == 0) {
        const QString programIni = StampedProgramIni(job);
        if (!programIni.isEmpty() && QFile::exists(programIni))
            job.Program.UtolsoCegKod =
                platform::TMemIniFile(programIni).ReadString(QStringLiteral("Program"), QStringLiteral("UtolsoCeg"), "0").toInt();
    }

    // The archive gets its own record beside the job. Both are needed together: targets are built
    // from the two, and the table list and the archive's job information are copied across below.
    TKarbantartasAdatok& archiv = ArchivKarbantartasAdatok();
    if (!CheckRestoreSource(job, archiv)) return printResult(-2, out);
    // The targets pair the archive with the program's companies, so the source check and this
    // listing must both succeed before BuildRestoreTargets runs. Stopping here leaves the restore
    // itself unstarted.
    if (!readDatabaseCompanies(job)) return printResult(-2, out);
    BuildRestoreTargets(job, archiv);
    for (int i = 0; i < job.CelCegekSzama(); ++i)
        job.CelCegek[i].Kijelolt = chosen.isEmpty() || (i < job.CegekSzama() && chosen.contains(job.Cegek[i].Kod));
    job.KozosAdatok = archiv.KozosAdatok;
    // The script alone decides which tables are loaded: flags that came with the archive's list
    // are overwritten, and without a Visszatoltendo entry none is set.
    for (TKozosDBAdatok& t : job.KozosAdatok) t.Visszatoltendo = tables.contains(t.TableName.toUpper());
    job.MentettKarbantartasInfo = archiv.KarbantartasInfo;
    RegisterBackupRestoreEngines();
    if (!RunMaintenanceJob(job, script)) return printResult(-2, out);
    // A run can succeed without restoring anything. That is printed as result 0 and ends with exit
    // status 2, apart from both success and failure.
    return printResult(LastRestoreDidNothing() ? 0 : 1, out);
}

} // namespace

// Exceptions such as TUsageError are not caught in the lambda, so they leave it for tool.Run. The
// lambda's return value is the handler's exit status.
int main(int argc, char** argv)
{
    tools::PrepareToolEnvironment(false);
    QCoreApplication app(argc, argv);
    return tool.Run(QCoreApplication::arguments().mid(1), [](QStringList args) {
        // Recognised only as the first word and only with a value after it; --folder alone is
        // taken for a command and ends as unknown. The folder must be set before a handler runs,
        // since settings and programs are looked up from it.
        if (args.size() >= 2 && args[0] == QStringLiteral("--folder")) {
            SetMaintenanceProgramFolder(args[1]);
            args = args.mid(2);
        }
        // value(0) gives an empty string when there are no words, where args[0] would be out of
        // range. The empty command matches nothing and reaches UnknownCommand.
        const QString command = args.value(0);
        const QStringList rest = args.mid(1);
        QTextStream out(stdout);
        out.setEncoding(QStringConverter::Utf8);
        // For commands that take no words at all: any extra word makes the check throw before the
        // handler starts.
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
        if (command == QStringLiteral("info")) return info(rest, out);
        if (command == QStringLiteral("companies")) return companies(rest, out);
        if (command == QStringLiteral("log")) return log(rest, out);
        if (command == QStringLiteral("server-state")) {
            noArguments();
            return serverState(out);
        }
        if (command == QStringLiteral("version-xml")) return versionXml(rest);
        if (command == QStringLiteral("backup")) return backup(rest, out);
        if (command == QStringLiteral("restore")) return restore(rest, out);
        // The function's result tells whether the command belongs to this group; status counts
        // only then. On false the next group is tried.
        if (int status = 0; RunUpdateCommand(tool, command, rest, out, status)) return status;
        if (int status = 0; RunDBUpdateCommand(tool, command, rest, out, status)) return status;
        // Nothing is returned after this call, so UnknownCommand must not come back; control has
        // to leave through it.
        tools::UnknownCommand(args);
    });
}
