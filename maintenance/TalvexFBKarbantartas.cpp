/*
 * Builds the job record that describes one maintenance run, then carries the run out. Start-up
 * values must be set first, because the argument and script readers resolve names against the
 * program folder they record and keep several of them as defaults. The arguments either state the
 * job directly or name an INI script, whose sections are layered over the treated program's own
 * INI. RunMaintenanceJob looks the operation number up in a registry of engines, hands the job to
 * the one it finds, then deals with the script and the callback. The parameterless overloads work
 * on shared records held in function-local statics.
 */
#include "maintenance/TalvexFBKarbantartas.h"

#include "library/Common.h"
#include "library/CommonMessages.h"
#include "library/GeneralCommon.h"
#include "library/ProgressUnit.h"
#include "library/ShellFoldersAPI.h"
#include "library/TalvexCrypt.h"
#include "platform/FormatSettings.h"
#include "platform/IniFile.h"
#include "platform/Processes.h"
#include "platform/StringList.h"

#include <QApplication>
#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QWidget>

#include <map>

namespace maintenance
{

namespace
{

// The job script supplies the Program, Connection and KarbantartasInfo sections; SQLServer is read
// from the treated program's own INI instead.
const QString kProgramSection = QStringLiteral("Program");
const QString kSQLServer = QStringLiteral("SQLServer");
const QString kConnection = QStringLiteral("Connection");
const QString kInfoSection = QStringLiteral("KarbantartasInfo");

// An empty string means that no override is set. The reference lets the setter and the getter
// share one object.
QString& folderOverride()
{
    static QString folder;
    return folder;
}

// Links are followed, so a link to a regular file passes; a folder does not.
bool isFile(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}

// A value out of range becomes 0, not the nearest bound: with the range 0 to 6, 6 stays 6 and 7
// gives 0. The upper bound must fit into a byte.
std::uint8_t clampByte(int value, int low, int high)
{
    return value >= low && value <= high ? static_cast<std::uint8_t>(value) : 0;
}

// Clear text of a stored credential; Fallback when it does not decode.
QString unscrambleOr(const QString& hex, const QString& fallback)
{
    // A stored empty value means an empty credential, so it does not bring the fallback back.
    if (hex.isEmpty()) return QString();
    try {
        // Decoding can fail in two ways, by returning the failure text or by raising. Both end in
        // the fallback, so the failure text never passes for a user name or password.
        const QString clear = library::UnscrambleFromHex(hex, ScramblerKey());
        return clear == library::ScrambleFailureText() ? fallback : clear;
    } catch (const std::exception&) {
        return fallback;
    }
}

// A credential of an INI section: the stored value decoded when present,
// else the default (already clear).
QString readCredential(const platform::TCustomIniFile& ini, const QString& section, const QString& key,
                       const QString& clearDefault)
{
    // Presence decides, not content: a missing key keeps the default, a present but empty one
    // blanks the credential, and one that does not decode falls back to the default.
    if (!ini.ValueExists(section, key)) return clearDefault;
    return unscrambleOr(ini.ReadString(section, key, QString()).trimmed(), clearDefault);
}

// The same day as the default text "1980.01.01." of the script's edit date, so a missing date and
// an unreadable one give equal values.
platform::TDateTime defaultEditDate()
{
    return platform::EncodeDate(1980, 1, 1);
}

// Engines by operation number. The map is created on first use, so a unit can register its engine
// even while static objects are still being initialised.
std::map<std::uint8_t, TMaintenanceEngine>& engines()
{
    static std::map<std::uint8_t, TMaintenanceEngine> map;
    return map;
}

} // namespace

TKarbantartasAdatok& KarbantartasAdatok()
{
    static TKarbantartasAdatok job;
    return job;
}

// A second record, so that the data of an archive can be held without touching the job of the run.
TKarbantartasAdatok& ArchivKarbantartasAdatok()
{
    static TKarbantartasAdatok job;
    return job;
}

QString& JobScriptFileName()
{
    static QString name;
    return name;
}

// The folder is looked up anew on each call: the override first, then Qt's answer, which needs an
// application object, and without one the target of the running process's link under /proc.
QString MaintenanceProgramFolder()
{
    if (!folderOverride().isEmpty()) return folderOverride();
    if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath();
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
}

// Set it before InitKarbantartasAdatok, which copies the folder into the record; a job already
// initialised does not see a later change. An empty Folder removes the override.
void SetMaintenanceProgramFolder(const QString& Folder)
{
    folderOverride() = Folder;
}

// Resets the whole record and fills in the start values. Whatever was parsed or read into the job
// before is lost, so it has to run ahead of ParseCommandLine and ReadJobScript.
void InitKarbantartasAdatok(TKarbantartasAdatok& Job)
{
    // The package's data stream outlives the job's values.
    QBuffer* const dataStream = Job.FrissitesInfo.Stream;
    Job = TKarbantartasAdatok();
    Job.FrissitesInfo.Stream = dataStream;
    QString own = MaintenanceProgramFolder().trimmed();
    // A lone "/" is kept, because chopping it would turn the root folder into an empty name.
    if (own.endsWith('/') && own.size() > 1) own.chop(1);
    Job.Karbantarto.ProgramPath = IncludeTrailingSlash(own);
    // Qt knows the program's file name only while an application object exists; without one the
    // version string stays empty.
    if (QCoreApplication::instance())
        Job.Karbantarto.FileVersionString =
            library::GetFileVersionInfoValue(QCoreApplication::applicationFilePath(), QStringLiteral("FILEVERSION"))
                .left(12);
    Job.Karbantarto.Verzioszam = QStringLiteral("2.2");

    TKarbantartasInfo& k = Job.KarbantartasInfo;
    k.EMail = BuiltInSettings().BackupEMail;
    k.FrissitesSource = 2;
    const QString bundled =
        IncludeTrailingSlash(library::GetCommonFilesFolder()) + QStringLiteral("Pelrand/") + GBakFileName;
    // The bundled copy in the common files folder is preferred, and the search runs only when that
    // file does not exist. A job script can still replace the result with its GBakPath key.
    k.GBakPath = isFile(bundled) ? bundled : FindGBakPath(Job.Karbantarto.ProgramPath);
    k.CreateLog = true;
    k.LogFileName = Job.Karbantarto.ProgramPath + QStringLiteral("Ostrel.log");
    k.Idopont = platform::Now();
    // Taken after all the values above are set, so it holds the complete start values. Neither the
    // arguments nor the script change this copy.
    Job.MentettKarbantartasInfo = k;
    InitProgramKonfiguracio(Job.ProgramKonfiguracio);
}

// The first character is dropped unchecked, as ParseCommandLine has already tested for "P". "P12"
// gives 12, a bare "P" gives 1 and a number above the highest kind gives 0.
std::uint8_t ParseProgramKindArg(const QString& Arg)
{
    const int kind = platform::StrToIntDef(Arg.mid(1), 1);
    return clampByte(kind, 0, library::MaxProgramKind);
}

// Just the first character counts: "3" and "35" both give 3, "7" gives 0 and "x" or an empty
// argument gives 1.
std::uint8_t ParseOperationArg(const QString& Arg)
{
    // isDigit also accepts the decimal digits of other scripts. The comparison with '9' keeps
    // those out, since subtracting '0' gives the digit's value for ASCII alone.
    if (Arg.isEmpty() || !Arg[0].isDigit() || Arg[0].unicode() > '9') return 1;
    return clampByte(Arg[0].unicode() - '0', 0, 6);
}

QString ResolveCallerFile(const QString& Name, const QString& ProgramFolder)
{
    if (Name.isEmpty()) return QString();
    const QFileInfo given(Name);
    // An absolute name is tried at its own place and nowhere else; when no file is there the
    // result is empty.
    if (given.isAbsolute()) return given.isFile() ? given.absoluteFilePath() : QString();
    // The result is made absolute, so it stays valid when the current folder changes later.
    const QFileInfo inCurrent(QDir::current(), Name);
    if (inCurrent.isFile()) return inCurrent.absoluteFilePath();
    // An empty folder name would mean the current folder to QDir, and that has been tried already.
    if (!ProgramFolder.isEmpty()) {
        const QFileInfo inProgram(QDir(ProgramFolder), Name);
        if (inProgram.isFile()) return inProgram.absoluteFilePath();
    }
    return QString();
}

// Takes two forms: "-S" with the name of a job script, or the positional arguments kind, operation
// and callback program. "P2 3 app" sets kind 2 and kmUpdate and resolves app to a full path. The
// job's own program folder must be filled in beforehand, as relative names are resolved against
// it.
void ParseCommandLine(const QStringList& Arguments, TKarbantartasAdatok& Job, QString& ScriptFileName)
{
    // value(0) gives an empty string for an empty list, so a start without arguments passes both
    // branches and leaves the values as they were.
    const QString first = Arguments.value(0).trimmed();
    if (first.toUpper().startsWith(QStringLiteral("-S"))) {
        // The name keeps its case: file names are case-sensitive here.
        QString name = first.mid(2).trimmed();
        // "-Sjob.ini" and "-S job.ini" are both accepted; the second argument counts only when
        // nothing follows the switch itself.
        if (name.isEmpty() && Arguments.size() > 1) name = Arguments[1].trimmed();
        const QString script = ResolveCallerFile(name, Job.Karbantarto.ProgramPath);
        // When the script cannot be found, neither the job nor ScriptFileName is touched.
        if (!script.isEmpty()) {
            ScriptFileName = script;
            ReadJobScript(script, Job);
        }
    } else if (Arguments.size() >= 2) {
        const QString kindArg = Arguments[0].toUpper();
        // A first argument without the "P" leaves the program kind unchanged, while the operation
        // is still taken from the second argument.
        if (!kindArg.isEmpty() && kindArg[0] == 'P') Job.Program.ProgramKod = ParseProgramKindArg(kindArg);
        Job.KarbantartasInfo.Karbantartas = ParseOperationArg(Arguments[1]);
        if (Arguments.size() >= 3) {
            // The quotes go first, or they would be taken as part of the file name. A program that
            // does not exist resolves to an empty name, and then no callback is started.
            const QString name = library::StripSingleQuotes(Arguments[2].trimmed());
            Job.KarbantartasInfo.CallBackExe = ResolveCallerFile(name, Job.Karbantarto.ProgramPath).left(250);
        }
    }
    // These programs are only ever updated.
    const int kind = Job.Program.ProgramKod;
    // Tested after both forms, so it covers an operation read from a script as well. Kind 9 with
    // operation 1 ends as kmNone, for which RunMaintenanceJob calls no engine and returns false.
    if ((kind == 9 || kind == 10 || kind == 12 || (kind >= 16 && kind <= 19)) &&
        Job.KarbantartasInfo.Karbantartas != kmUpdate)
        Job.KarbantartasInfo.Karbantartas = kmNone;
}

void ParseCommandLine()
{
    // The first entry is the program's own name; removeFirst must not be called on an empty list.
    QStringList args = QCoreApplication::arguments();
    if (!args.isEmpty()) args.removeFirst();
    ParseCommandLine(args, KarbantartasAdatok(), JobScriptFileName());
}

// The order of the sections matters, since each step supplies the defaults of the next: the
// program kind selects the catalogue entry and credentials, the program's own INI fills the
// connection, and the script's [Connection] has the last word. The job's own program folder must
// be set before the call.
void ReadJobScript(const QString& FileName, TKarbantartasAdatok& Job)
{
    if (!isFile(FileName)) return;
    const platform::TMemIniFile script(FileName);
    TKezeltProgramInfo& prog = Job.Program;
    TConnectionBlock& conn = Job.Connection;
    const QString own = Job.Karbantarto.ProgramPath;

    // [Program]
    prog.ProgramKod = clampByte(script.ReadInteger(kProgramSection, QStringLiteral("ProgramKod"), 0), 0,
                                library::MaxProgramKind);
    // Comes before DefaultDatabaseUser() and DefaultDatabasePassword() are read further down as
    // defaults for the program's INI.
    SelectBuiltInCredentials(prog.ProgramKod, false);
    const library::TProgramKindInfo& info = library::ProgramKindInfo(prog.ProgramKod);
    prog.ProgramPath = script.ReadString(kProgramSection, QStringLiteral("ProgramPath"), own).left(250);
    const QString programFolder = IncludeTrailingSlash(prog.ProgramPath);
    prog.ProgramExeName = script.ReadString(kProgramSection, QStringLiteral("ProgramExeName"), info.ExeFile).left(250);
    if (!prog.ProgramExeName.isEmpty()) {
        // A name without "/" is looked for in the program folder: "app" with the path "/opt/x"
        // becomes "/opt/x/app". A name with a folder in it is taken as written.
        const bool bare = !prog.ProgramExeName.contains('/');
        const QString exe = bare ? programFolder + prog.ProgramExeName : prog.ProgramExeName;
        // Only an existing file turns the name into a full path and supplies the two version
        // strings; otherwise the name stays as the script or the catalogue gave it.
        if (isFile(exe)) {
            prog.ProgramExeName = exe.left(250);
            prog.FileVersionString =
                library::GetFileVersionInfoValue(exe, QStringLiteral("FileVersion")).left(12);
            prog.Verzioszam = library::GetFileVersionInfoValue(exe, QStringLiteral("ProductVersion")).left(12);
        }
    }
    const QString databases = programFolder + QStringLiteral("Databases/");
    // A Databases subfolder is used when it exists, else the program folder itself; the
    // DatabasePath key of the script overrides both.
    const QString computedDatabasePath = QFileInfo(databases).isDir() ? databases : prog.ProgramPath;
    // For a kind without an INI name the default is empty, so the file test below fails and
    // [SQLServer] is passed over.
    const QString programIni = script.ReadString(kProgramSection, QStringLiteral("ProgramINIFile"),
                                                 info.IniFile.isEmpty() ? QString() : programFolder + info.IniFile);
    prog.DatabasePath =
        script.ReadString(kProgramSection, QStringLiteral("DatabasePath"), computedDatabasePath).left(250);
    // These two are not read from the script; the catalogue fills them only while they are empty.
    if (prog.ProgramAzonosito.isEmpty()) prog.ProgramAzonosito = info.ProductName.left(30);
    if (prog.ProgramNev.isEmpty()) prog.ProgramNev = info.Description.left(100);

    // [SQLServer] of the program's own INI.
    if (isFile(programIni)) {
        const platform::TMemIniFile ini(programIni);
        conn.DatabasePath = ini.ReadString(kSQLServer, QStringLiteral("DatabasePath"), prog.DatabasePath);
        conn.ServerName = ini.ReadString(kSQLServer, QStringLiteral("ServerName"), QStringLiteral("localhost"));
        // The defaults are the built-in credentials, held scrambled.
        conn.UserInfo1 = unscrambleOr(
            ini.ReadString(kSQLServer, QStringLiteral("UserInfo1"), DefaultDatabaseUser()).trimmed(), QString());
        // A value that does not decode gives an empty password here, not the built-in one.
        conn.UserInfo2 = unscrambleOr(
            ini.ReadString(kSQLServer, QStringLiteral("UserInfo2"), DefaultDatabasePassword()).trimmed(), QString());
        // "LOCAL" in any case gives 0; every other text, and a missing key, gives 1.
        conn.ConnectionProtocol =
            ini.ReadString(kSQLServer, QStringLiteral("ConnectionProtocol"), QStringLiteral("TCP")).toUpper() ==
                    QStringLiteral("LOCAL")
                ? 0
                : 1;
        conn.PortName = ini.ReadString(kSQLServer, QStringLiteral("PortName"), conn.PortName);
    }

    // [Connection] of the script overrides it.
    conn.ServerName = script.ReadString(kConnection, QStringLiteral("ServerName"), conn.ServerName);
    conn.DatabasePath = script.ReadString(kConnection, QStringLiteral("DatabasePath"), conn.DatabasePath);
    // readCredential is needed because the two sources differ: the script holds the value
    // scrambled, while the default from the steps above is already clear.
    conn.UserInfo1 = readCredential(script, kConnection, QStringLiteral("UserInfo1"), conn.UserInfo1);
    conn.UserInfo2 = readCredential(script, kConnection, QStringLiteral("UserInfo2"), conn.UserInfo2);
    // The script gives the protocol as a number and under another key than the program's INI,
    // where it is a word.
    conn.ConnectionProtocol =
        static_cast<std::uint8_t>(script.ReadInteger(kConnection, QStringLiteral("Protocol"), conn.ConnectionProtocol));
    conn.PortName = script.ReadString(kConnection, QStringLiteral("PortName"), conn.PortName);
    // Has to come before the Settings calls, so that they receive the values after cutting.
    conn.CutToLimits();
    conn.Settings.SetServerName(conn.ServerName);
    conn.Settings.SetUserName(conn.UserInfo1);
    conn.Settings.SetPassword(conn.UserInfo2);
    conn.Settings.SetPortName(conn.PortName);

    // Companies: CEG1, CEG2, ... in file order, each with a code.
    Job.Cegek.clear();
    platform::TStringList sections;
    script.ReadSections(sections);
    for (int i = 0; i < sections.Count(); ++i) {
        // Values are read under the section name as written; the trimmed upper-case copy serves
        // just for the tests.
        const QString section = sections[i];
        const QString upper = section.trimmed().toUpper();
        if (!upper.startsWith(QStringLiteral("CEG"))) continue;
        bool number = false;
        // The number decides whether a section counts, not where it is placed: CEG2 ahead of CEG1
        // stays ahead. "CEG", "CEG0" and "CEGEK" are passed over.
        const int n = upper.mid(3).toInt(&number);
        if (!number || n <= 0) continue;
        TKarbantartasCegInfo ceg;
        ceg.Kod = script.ReadInteger(section, QStringLiteral("Kod"), 0);
        if (ceg.Kod <= 0) continue;
        ceg.Ev = script.ReadInteger(section, QStringLiteral("Ev"), 0);
        ceg.ArchivKod = script.ReadInteger(section, QStringLiteral("ArchivKod"), 0);
        ceg.Cegnev = script.ReadString(section, QStringLiteral("Cegnev"), QString()).left(100);
        ceg.DisplayCegnev = ceg.Cegnev;
        ceg.Adoszam = script.ReadString(section, QStringLiteral("Adoszam"), QString()).left(20);
        ceg.DisplayAdoszam = ceg.Adoszam.left(25);
        ceg.DBFileNev = script.ReadString(section, QStringLiteral("DBFileNev"), QString()).left(255);
        ceg.DisplayEUAdoszam = script.ReadString(section, QStringLiteral("EUAdoszam"), QString()).left(25);
        ceg.Cim = script.ReadString(section, QStringLiteral("Cim"), QString()).left(100);
        const QString edited = script.ReadString(section, QStringLiteral("UtolsoSzerkesztes"), QStringLiteral("1980.01.01."));
        try {
            ceg.UtolsoSzerkesztes = library::StrToDateFmt(edited, '.', QStringLiteral("yyyy/ mm/ dd."));
        } catch (const std::exception&) {
            // A date not written like the default counts as the default.
            ceg.UtolsoSzerkesztes = defaultEditDate();
        }
        // Kept as text, so unlike the edit date it is not checked for its form.
        ceg.UtolsoMentes = script.ReadString(section, QStringLiteral("UtolsoMentes"), QStringLiteral("1980.01.01."));
        ceg.BizonylatokSzama = script.ReadInteger(section, QStringLiteral("BizonylatokSzama"), 0);
        ceg.BizonylatTetelekSzama = script.ReadInteger(section, QStringLiteral("BizonylatTetelekSzama"), 0);
        ceg.PartnerekSzama = script.ReadInteger(section, QStringLiteral("PartnerekSzama"), 0);
        ceg.BizonylattombokSzama = script.ReadInteger(section, QStringLiteral("BizonylattombokSzama"), 0);
        ceg.BerLetszam = script.ReadInteger(section, QStringLiteral("BerLetszam"), 0);
        ceg.BerSzamfejtesekSzama = script.ReadInteger(section, QStringLiteral("BerSzamfejtesekSzama"), 0);
        Job.Cegek << ceg;
    }

    // [KarbantartasInfo]
    TKarbantartasInfo& k = Job.KarbantartasInfo;
    // A missing key does not always keep the start value. The operation, the paths, the mail
    // address, the sources and the file name options fall back to 0 or empty, so FrissitesSource
    // drops from 2 to 0. GBakPath, CreateLog, LogFileName, DeleteScript, Automatikus, Silent and
    // SemiAutomaticLevel keep what the job held.
    k.Karbantartas = clampByte(script.ReadInteger(kInfoSection, QStringLiteral("Karbantartas"), 0), 0, 6);
    k.PrimaryPath = script.ReadString(kInfoSection, QStringLiteral("PrimaryPath"), QString()).left(250);
    k.SecondaryPath = script.ReadString(kInfoSection, QStringLiteral("SecondaryPath"), QString()).left(250);
    // The key of the own path depends on the operation, which therefore has to be read first.
    // Operations without such a key get the maintenance program's folder.
    switch (k.Karbantartas) {
    case kmBackup:
        k.SajatUtvonal = script.ReadString(kInfoSection, QStringLiteral("SajatMentesiUtvonal"), QString());
        break;
    case kmRestore:
        k.SajatUtvonal = script.ReadString(kInfoSection, QStringLiteral("SajatVisszatoltesiUtvonal"), QString());
        break;
    case kmUpdate:
        k.SajatUtvonal = script.ReadString(kInfoSection, QStringLiteral("SajatFrissitesiUtvonal"), QString());
        break;
    default:
        k.SajatUtvonal = own;
        break;
    }
    // Done once after the switch, so that the limit covers every branch.
    k.SajatUtvonal.truncate(250);
    k.EMail = script.ReadString(kInfoSection, QStringLiteral("EMail"), QString()).left(100);
    k.MentesDestination = clampByte(script.ReadInteger(kInfoSection, QStringLiteral("MentesDestination"), 0), 0, 4);
    k.VisszatoltesSource = clampByte(script.ReadInteger(kInfoSection, QStringLiteral("VisszatoltesSource"), 0), 0, 4);
    k.FrissitesSource = clampByte(script.ReadInteger(kInfoSection, QStringLiteral("FrissitesSource"), 0), 0, 3);
    k.FileName = script.ReadString(kInfoSection, QStringLiteral("FileName"), QString()).left(250);
    k.GBakPath = script.ReadString(kInfoSection, QStringLiteral("GBakPath"), k.GBakPath).left(250);
    k.CreateLog = script.ReadBool(kInfoSection, QStringLiteral("CreateLog"), k.CreateLog);
    k.LogFileName = script.ReadString(kInfoSection, QStringLiteral("LogFileName"), k.LogFileName).left(250);
    k.CallBackExe = script.ReadString(kInfoSection, QStringLiteral("CallBackExe"), QString()).left(250);
    k.FileNameUsing = clampByte(script.ReadInteger(kInfoSection, QStringLiteral("FileNameUsing"), 0), 0, 2);
    k.FileNameGenerate = clampByte(script.ReadInteger(kInfoSection, QStringLiteral("FileNameGenerate"), 0), 0, 10);
    k.DeleteScript = script.ReadBool(kInfoSection, QStringLiteral("DeleteScript"), k.DeleteScript);
    k.Automatikus = script.ReadBool(kInfoSection, QStringLiteral("Automatikus"), k.Automatikus);
    k.Silent = script.ReadBool(kInfoSection, QStringLiteral("Silent"), k.Silent);
    k.SemiAutomaticLevel = script.ReadInteger(kInfoSection, QStringLiteral("SemiAutomaticLevel"), k.SemiAutomaticLevel);

    // The connection is pointed at the database of the first company in the file; without
    // companies the database path in Settings is left alone.
    if (!Job.Cegek.isEmpty())
        conn.Settings.SetDatabasePath(IncludeDatabasePathDelimiter(prog.DatabasePath) + Job.Cegek.first().DBFileNev);
    // Copied last, so that the configuration receives the finished connection with the database
    // path set just above.
    Job.ProgramKonfiguracio.Connection = conn;
}

void ReadJobScript()
{
    ReadJobScript(JobScriptFileName(), KarbantartasAdatok());
}

bool WriteJobResult(const QString& FileName, int ResultValue, const QString& ResultText, const QString& ErrorString)
{
    try {
        // Raised to reach the catch below, so a missing script is recorded as the last error in
        // the same way as a failed write.
        if (!isFile(FileName))
            throw platform::EOSError(QStringLiteral("A feladatleíró nem található: %1").arg(FileName), ENOENT);
        // All three keys in one replacement of the file; other lines and the
        // file's mode stay as they were.
        platform::TMemIniFile script(FileName);
        script.WriteInteger(kInfoSection, QStringLiteral("ResultValue"), ResultValue);
        script.WriteString(kInfoSection, QStringLiteral("ResultText"), ResultText);
        script.WriteString(kInfoSection, QStringLiteral("ErrorString"), ErrorString);
        script.UpdateFile();
        return true;
    } catch (...) {
        library::SaveLastError();
        return false;
    }
}

// An empty function removes the entry instead of being stored. HasMaintenanceEngine therefore
// means a callable engine, and RunMaintenanceJob never calls an empty function, which would raise.
void SetMaintenanceEngine(std::uint8_t Operation, TMaintenanceEngine Engine)
{
    if (Engine)
        engines()[Operation] = std::move(Engine);
    else
        engines().erase(Operation);
}

bool HasMaintenanceEngine(std::uint8_t Operation)
{
    return engines().count(Operation) != 0;
}

QString EngineMissingText(std::uint8_t Operation)
{
    // The empty first entry lets the operation number serve as the index. Operation 4 and above,
    // as well as 0, are named by number instead.
    static const char* const names[] = {"", "A mentés", "A visszatöltés", "A programfrissítés"};
    const QString name = Operation >= 1 && Operation <= 3 ? QString::fromUtf8(names[Operation])
                                                          : QStringLiteral("A(z) %1. művelet").arg(Operation);
    return name + QStringLiteral(" ebben a változatban még nem érhető el.");
}

// True means that the process was started; it tells nothing about how the callback program ends.
bool StartCallBack(const QString& CallBackExe)
{
    if (CallBackExe.isEmpty() || !platform::IsExecutableFile(CallBackExe)) return false;
    const QFileInfo exe(CallBackExe);
    return platform::StartDetached(exe.absoluteFilePath(), {}, exe.absolutePath()) > 0;
}

// A refused restore question returns before the window is disabled, so it also leaves the script
// in place and starts no callback. Otherwise the closing steps run whether the engine succeeded,
// failed or raised.
bool RunMaintenanceJob(TKarbantartasAdatok& Job, const QString& ScriptFileName)
{
    bool result = false;
    TKarbantartasInfo& k = Job.KarbantartasInfo;
    // A silent run asks nothing; its caller has decided.
    if (k.Karbantartas == kmRestore && !k.Silent &&
        library::AskQuestion(QStringLiteral("Kívánja megkezdeni a visszatöltést?"), 256, library::CaptionQuestion) !=
            6)
        return false;

    // Determined before the progress window opens, which could otherwise be the active one.
    // Without a widget application there is no window to disable and the pointer stays null.
    QWidget* active = qobject_cast<QApplication*>(QCoreApplication::instance()) ? QApplication::activeWindow()
                                                                                  : nullptr;
    if (!k.Silent) {
        library::ShowProgress(QStringLiteral("Karbantartási művelet előkészítése..."), QStringLiteral("Folyamat"),
                              false, false, library::aviNone, true, 100, true);
        if (active) active->setEnabled(false);
    }
    try {
        // Any other operation calls no engine: the result stays false and no last error is set.
        if (k.Karbantartas >= kmBackup && k.Karbantartas <= kmUpdate) {
            auto it = engines().find(k.Karbantartas);
            if (it != engines().end()) {
                // The engine gets the job itself, not a copy. The flags tested after it are read
                // through k and so reflect whatever the engine changed.
                result = it->second(Job);
            } else {
                library::SetLastError(QStringLiteral("Exception"), EngineMissingText(k.Karbantartas));
                result = false;
            }
        }
    } catch (...) {
        // The engines report through their result; one that raises has failed.
        library::SaveLastErrorEx();
        // Control goes on to the lines below; leaving here would keep the caller's window
        // disabled.
        result = false;
    }
    if (!k.Silent) {
        // Enabled ahead of closing the progress window, because a disabled window cannot take the
        // focus back.
        if (active) active->setEnabled(true);
        library::CloseProgress();
    }
    // The script goes before the callback starts, and both steps apply to failed runs as well. The
    // script must still be a file, so a second removal is not attempted.
    if (k.Automatikus && k.DeleteScript && isFile(ScriptFileName)) QFile::remove(ScriptFileName);
    // A name from the command line is already a full path, but one from a script is stored as
    // written, so it is resolved here. An unresolved name comes back empty and StartCallBack
    // declines it.
    if (k.Automatikus && !k.CallBackExe.isEmpty())
        StartCallBack(ResolveCallerFile(k.CallBackExe, Job.Karbantarto.ProgramPath));
    return result;
}

bool RunMaintenanceJob()
{
    return RunMaintenanceJob(KarbantartasAdatok(), JobScriptFileName());
}

} // namespace maintenance
