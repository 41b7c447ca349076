/*
 * Does the work behind the SQL-server pages: reads and writes a program's configuration, tests
 * connections, maintains and updates databases, changes server users, controls the Firebird
 * services and exports the event log. Nearly all of it starts from the connection block of the
 * shared job record; TConfigProgramLogic::Enter fills most of that block from the stored
 * configuration, and the later tasks connect with it. Each database task turns the block into
 * settings, picks a connection through TDatabaseHolder, connects, works and disconnects. Failures
 * travel through the library's last-error text, which is shown in a message or left for the
 * caller. The log is the exception to connect-work-disconnect: it stays open between Open and
 * Close, because the export reads from its live query.
 */
#include "maintenance/SQLServerTasks.h"

#include "library/Common.h"
#include "library/CommonMessages.h"
#include "library/FormattedLabelUnit.h"
#include "library/GeneralCommon.h"
#include "library/IBQuery.h"
#include "library/MessageUnit.h"
#include "library/ProgressUnit.h"
#include "library/ShellFoldersAPI.h"
#include "library/TalvexProviderUnit.h"
#include "library/XMLEasyHandlerUnit.h"
#include "library/XMLEasyHandlerUnitMappings.h"
#include "maintenance/DMFBKarbantarto.h"
#include "maintenance/FireBirdUnit.h"
#include "maintenance/ProgramDatabases.h"
#include "maintenance/ServicesUnit.h"
#include "platform/Exceptions.h"
#include "platform/IniFile.h"

#include <QFileInfo>
#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkInterface>
#include <QProcess>
#include <QRegularExpression>

namespace maintenance
{

using platform::FbDatabase;
using platform::FbTransaction;

namespace
{

// The data module's connection when the program has one, else one of our own.
struct TDatabaseHolder
{
    // Declared before ownTr on purpose: members are destroyed in reverse order, so the transaction
    // goes before the database it points to.
    std::unique_ptr<FbDatabase> ownDb;
    std::unique_ptr<FbTransaction> ownTr;
    // Not owned through this pointer: it refers either to a database of the data module, which
    // outlasts the holder's use of it, or to ownDb. Code that uses the holder needs only this
    // member.
    FbDatabase* db = nullptr;

    // The flag matters only when there is a data module, where it chooses between its two
    // connections. Without one, the new connection is not tied to any database yet; the settings
    // given at connect time decide that.
    explicit TDatabaseHolder(bool system)
    {
        if (TKarbantartoDM* dm = KarbantartoDM()) {
            db = system ? &dm->KarbantartoDB : &dm->CegDB;
            return;
        }
        ownDb = std::make_unique<FbDatabase>();
        ownTr = std::make_unique<FbTransaction>(ownDb.get());
        ownTr->SetParams(FBTransactionParams());
        ownDb->SetDefaultTransaction(ownTr.get());
        db = ownDb.get();
    }
};

// Starts from the initial configuration and replaces only the connection, so flags such as
// Halozatos or UtolsoCeg hold their initial values here, not those in the program's ini file. Use
// it for connecting, not as a base for saving.
TProgramKonfiguracio configOfBlock(const TConnectionBlock& Block)
{
    TProgramKonfiguracio config;
    InitProgramKonfiguracio(config);
    config.Connection = Block;
    return config;
}

QString systemDatabaseFile(std::uint8_t Kind)
{
    return library::ProgramKindInfo(Kind).SystemDatabase;
}

// Call it only inside a catch block: it rethrows the exception in flight to find its type, and a
// bare throw with no exception active ends the program. The program's own exception type is tried
// first, so its QString text is used without a conversion from the local 8-bit encoding.
QString currentErrorMessage()
{
    try {
        throw;
    } catch (const platform::Exception& e) {
        return e.Message();
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("Ismeretlen hiba");
    }
}

} // namespace

// A task that is neither of the two database tasks gives 0, so the result tells both whether
// updates apply and to which kind of database.
int TaskDestination(std::uint8_t Task)
{
    return Task == sfSystemDatabase ? udSystemDatabase : Task == sfCompanyDatabase ? udCompanyDatabase : 0;
}

QString OperationFailedText(const QString& Error)
{
    return QStringLiteral("A művelet végrehajtása a következő hiba miatt nem lehetséges: ") + Error;
}

// --- Program configuration --------------------------------------------------

QString TConfigProgramLogic::FolderWithSlash(const QString& Folder)
{
    // Ends the folder with exactly one forward slash, whatever it ended with before: " /srv/db// "
    // becomes "/srv/db/", and "C:\data\" becomes "C:\data/". Separators inside the path are left
    // as they are.
    QString f = Folder.trimmed();
    while (f.endsWith(u'/') || f.endsWith(u'\\'))
        f.chop(1);
    return f + u'/';
}

// The ini beside the chosen program wins, but only if it is really there as a file. Otherwise the
// name points into the maintenance program's own folder, where the file may not exist either, so
// callers have to check before reading.
QString TConfigProgramLogic::ConfigFileName() const
{
    const QString ini = library::ProgramKindInfo(m_job.Program.ProgramKod).IniFile;
    const QString own = IncludeTrailingSlash(m_job.Program.ProgramPath) + ini;
    if (!m_job.Program.ProgramPath.isEmpty() && QFileInfo(own).isFile()) return own;
    return IncludeTrailingSlash(MaintenanceProgramFolder()) + ini;
}

// Besides returning the page's values, this changes shared state: the program folder, the selected
// built-in credentials and the job's connection. Later tasks that use the job therefore work with
// what was loaded here, not with what the user types on the page afterwards.
TConfigPageValues TConfigProgramLogic::Enter()
{
    TConfigPageValues v;
    v.ConfigFileName = ConfigFileName();
    if (QFileInfo(v.ConfigFileName).isFile()) {
        // These two flags are read straight from the ini and not taken from the configuration
        // loaded below. With no ini file this block is skipped and they keep the defaults of
        // TConfigPageValues.
        const platform::TMemIniFile ini(v.ConfigFileName);
        v.Halozatos = ini.ReadBool(QStringLiteral("Telepites"), QStringLiteral("Halozatos"), false);
        v.TelepitesBefejezve = ini.ReadBool(QStringLiteral("Telepites"), QStringLiteral("TelepitesBefejezve"), false);
    }
    const std::uint8_t kind = m_job.Program.ProgramKod;
    // ProgramFolder() returns a reference to a shared value, so the assignment lasts beyond this
    // call. It is made before the configuration is loaded; with no program path the earlier folder
    // stays in force.
    if (!m_job.Program.ProgramPath.isEmpty()) ProgramFolder() = IncludeTrailingSlash(m_job.Program.ProgramPath);
    SelectBuiltInCredentials(kind, true);
    TProgramKonfiguracio config;
    LoadProgramKonfiguracio(config, kind);
    const TConnectionBlock& c = config.Connection;
    v.Server = c.ServerName;
    v.DatabasePath = c.DatabasePath;
    v.Port = c.PortName;
    v.User = c.UserInfo1;
    v.Password = c.UserInfo2;
    v.Remote = c.WithLocalHost;
    // The page knows two protocols, so anything but 1 is shown as 0. The job gets the raw value
    // further down: a stored 2 appears as 0 on the page and stays 2 in the job.
    v.Protocol = c.ConnectionProtocol == 1 ? 1 : 0;
    v.FrissitesMindenEsetben = config.FrissitesMindenEsetben;
    v.UtolsoCeg = config.UtolsoCeg;
    v.HibakeresesiMod = config.HibakeresesiMod;
    // Copied field by field instead of assigning the whole block, so that the parts the
    // configuration does not supply here, such as DatabaseFile, keep what the job already holds.
    TConnectionBlock& job = m_job.Connection;
    job.ServerName = c.ServerName;
    job.DatabasePath = c.DatabasePath;
    job.UserInfo1 = c.UserInfo1;
    job.UserInfo2 = c.UserInfo2;
    job.PortName = c.PortName;
    job.WithLocalHost = c.WithLocalHost;
    job.ConnectionProtocol = c.ConnectionProtocol;
    return v;
}

// Loads the stored configuration first and overwrites only what the page shows, so settings
// without a field on the page survive the save. The job record is not touched; it keeps the
// connection it had before.
bool TConfigProgramLogic::Save(const TConfigPageValues& Values)
{
    const std::uint8_t kind = m_job.Program.ProgramKod;
    SelectBuiltInCredentials(kind, true);
    TProgramKonfiguracio config;
    LoadProgramKonfiguracio(config, kind);
    TConnectionBlock& c = config.Connection;
    // Trimmed first and cut afterwards, so leading blanks do not use up the permitted length. The
    // limits are 250 characters for server and path, 24 for the port and 32 for user and password;
    // anything longer is cut without a message.
    c.ServerName = Values.Server.trimmed().left(250);
    c.DatabasePath = Values.DatabasePath.trimmed().left(250);
    c.PortName = Values.Port.trimmed().left(24);
    c.UserInfo1 = Values.User.trimmed().left(32);
    c.UserInfo2 = Values.Password.trimmed().left(32);
    c.WithLocalHost = Values.Remote;
    c.ConnectionProtocol = static_cast<std::uint8_t>(Values.Protocol == 1 ? 1 : 0);
    config.Halozatos = Values.Halozatos;
    config.TelepitesBefejezve = Values.TelepitesBefejezve;
    config.FrissitesMindenEsetben = Values.FrissitesMindenEsetben;
    config.HibakeresesiMod = Values.HibakeresesiMod;
    config.UtolsoCeg = Values.UtolsoCeg;
    return SaveProgramKonfiguracio(config, kind, true);
}

void TConfigProgramLogic::StartProgram()
{
    const QString program = IncludeTrailingSlash(m_job.Program.ProgramPath) +
                            library::ProgramKindInfo(m_job.Program.ProgramKod).ExeFile;
    // A negative result means the start failed. That is reported by an exception and not by a
    // return value, so the caller must be ready to catch it.
    if (library::ShellOpenFile(program, QString(), false) < 0)
        throw platform::EOSError(QStringLiteral("A program nem indítható: %1").arg(program), 2);
}

// Tests in two stages: first the server through the service interface, then the system database
// with the same login. It works from the values passed in, so entries not yet saved can be tried.
// The result shows how far it got: ClientMissing, not Reachable, Reachable without Success, or
// Success.
TConnectionTestResult TConfigProgramLogic::ConnectionTest(const TConfigPageValues& Values)
{
    TConnectionTestResult r;
    const std::uint8_t kind = m_job.Program.ProgramKod;
    SelectBuiltInCredentials(kind, true);
    // Nothing can be tested without the client library, so this comes before any connection
    // attempt. Message and Caption stay unset on this path; the caller has to word the case
    // itself.
    if (!CheckFirebirdClient(m_job.Program.ProgramPath)) {
        r.ClientMissing = true;
        return r;
    }
    const bool tcp = Values.Protocol == 1;
    const QString server = Values.Server.trimmed();
    const QString port = Values.Port.trimmed();
    library::ShowProgress(QStringLiteral("Kiszolgálói teszt folyamatban..."), QStringLiteral("Teszt"), false, false);
    QString version;
    {
        // The service lives in its own block so that it is gone before the database is tried. With
        // the port in use, server "srv" and port "3051" become "srv/3051"; with an empty port the
        // bare server name is used.
        platform::FbService service;
        service.SetProtocol(ProtocolToServiceProtocol(tcp ? 1 : 0));
        // A port that the page uses for the databases is where the server listens.
        service.SetServerName(Values.PortEnabled() && !port.isEmpty() ? server + u'/' + port : server);
        service.SetParams(FBConnectionParams(Values.User, Values.Password, false));
        try {
            service.Attach();
            version = service.FetchVersionInfo().ServerVersion;
            service.Detach();
            r.Reachable = true;
        } catch (...) {
            library::SaveLastErrorEx();
            // Only this one error pair counts as an unreachable server. With any other failure,
            // such as a refused login, something did answer, so the test goes on to the database,
            // which then gives its own verdict.
            r.Reachable = !LastErrorMatches(-902, 335544721);
            if (service.Active()) {
                // A failing detach is ignored: the verdict about the server is already in
                // r.Reachable and must not be replaced by an exception from tidying up.
                try {
                    service.Detach();
                } catch (...) {
                }
            }
        }
    }
    if (!r.Reachable) {
        library::CloseProgress();
        r.Message = QStringLiteral("A kiszolgáló nem elérhető!");
        r.Caption = library::CaptionWarning;
        return r;
    }
    // The version is also empty when the attach failed with an error that still counts as
    // reachable, so the shorter text covers that case too.
    r.Message = version.isEmpty() ? QStringLiteral("A kiszolgálói teszt sikeres.")
                                  : QStringLiteral("A kiszolgálói teszt sikeres, a kiszolgáló verziószáma: ") + version;
    // A separate local connection, never the data module's, so a test with trial values cannot
    // disturb a connection in use. The transaction is declared after the database and is therefore
    // destroyed before it.
    FbDatabase db;
    FbTransaction tr(&db);
    tr.SetParams(FBTransactionParams());
    db.SetDefaultTransaction(&tr);
    QString folder = Values.DatabasePath.trimmed();
    while (folder.endsWith(u'/') || folder.endsWith(u'\\'))
        folder.chop(1);
    db.SetDatabaseName(BuildConnectionString(server, folder + u'/' + systemDatabaseFile(kind), port, Values.Remote,
                                             tcp));
    db.SetParams(FBConnectionParams(Values.User, Values.Password, false));
    // A failure here is a result, not an error to pass on: Success stays false, the hint is
    // appended to the server's good news, and the caption turns into a warning.
    try {
        db.Open();
        db.Close();
        r.Success = true;
        r.Message += QStringLiteral("\r\nCsatlakozás az adatbázishoz sikeres.");
    } catch (...) {
        library::SaveLastErrorEx();
        r.Message += QStringLiteral("\r\nAz adatbázishoz csatlakozás nem sikerült!\r\nMivel a kiszolgálói teszt "
                                    "sikerült, lehet hogy rosszul adta meg a portnevet, elgépelte az adatbázis "
                                    "útvonalat, vagy a program nincs telepítve a megadott kiszolgálóra.");
    }
    library::CloseProgress();
    r.Caption = r.Success ? library::CaptionInformation : library::CaptionWarning;
    return r;
}

// Returns the count reported by the system database, or -1 when the connection fails, so an empty
// list can be told from no connection. In the -1 case Names and Codes are not filled.
int TConfigProgramLogic::ListCompanies(const TConfigPageValues& Values, QStringList& Names, QList<qint32>& Codes)
{
    const std::uint8_t kind = m_job.Program.ProgramKod;
    // A copy, so the page's unsaved entries are used for this one query without getting into the
    // job. Fields the page does not have are carried over from the job.
    TConnectionBlock block = m_job.Connection;
    block.ServerName = Values.Server.trimmed();
    block.ConnectionProtocol = static_cast<std::uint8_t>(Values.Protocol == 0 ? 0 : 1);
    block.UserInfo1 = Values.User.trimmed();
    block.UserInfo2 = Values.Password.trimmed();
    block.PortName = Values.Port.trimmed();
    block.WithLocalHost = Values.Remote;
    block.DatabasePath = FolderWithSlash(Values.DatabasePath);
    block.DatabaseFile = systemDatabaseFile(kind);
    const TProgramKonfiguracio config = configOfBlock(block);
    TFBConnectionSettings settings;
    ConnectionBlockToSettings(config, settings);
    TDatabaseHolder holder(true);
    TTalvexFBProgramOldRendszer system(holder.db, &settings, config, kind);
    int count = -1;
    if (system.Connect(settings, false, false)) {
        count = system.ListCompanies(&Names, nullptr, nullptr, nullptr, &Codes, nullptr, nullptr, 0, 2,
                                     QStringLiteral("Nincs cégnév megadva!"));
        system.Disconnect();
    }
    // Reached whether or not the connection succeeded, so no progress window is left standing
    // after a failed attempt.
    library::CloseProgress();
    return count;
}

bool PingHost(const QString& Host)
{
    const QString host = Host.trimmed();
    // A host is never read as an option of ping, and never split in two.
    if (host.isEmpty() || host.startsWith(u'-') || host.contains(QRegularExpression(QStringLiteral("\\s"))))
        return false;
    QProcess ping;
    // The arguments go as a list without a shell, so the host is passed on as a single argument.
    // One packet is sent with a wait of three seconds, and "--" ends the options.
    ping.start(QStringLiteral("ping"), {QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-W"),
                                        QStringLiteral("3"), QStringLiteral("--"), host});
    // Ten seconds leave room for a slow name lookup on top of ping's own wait. A ping that could
    // not be started also ends up here and counts as no answer. The second wait lets the killed
    // process finish before the QProcess is destroyed.
    if (!ping.waitForFinished(10000)) {
        ping.kill();
        ping.waitForFinished();
        return false;
    }
    // The exit code is meaningful only after a normal exit, hence both checks.
    return ping.exitStatus() == QProcess::NormalExit && ping.exitCode() == 0;
}

// --- Database maintenance ---------------------------------------------------

TFBConnectionSettings TDatabaseMaintenanceLogic::Settings()
{
    // Writes to the job itself, not to a copy. The callers depend on this order: they call
    // Settings() first and build the configuration from m_job.Connection afterwards, so both name
    // the same database file. For other tasks the file already in the job is used.
    if (m_task == sfSystemDatabase) m_job.Connection.DatabaseFile = systemDatabaseFile(m_job.Program.ProgramKod);
    TFBConnectionSettings settings;
    ConnectionBlockToSettings(configOfBlock(m_job.Connection), settings);
    return settings;
}

// Shows the warning itself, so callers just return false without a second message. When no error
// text was recorded, a general sentence stands in, so the message does not end after its colon.
bool TDatabaseMaintenanceLogic::connect(TTalvexFBProgramOldCeg& Company, const TFBConnectionSettings& Settings)
{
    const bool connected = Company.Connect(Settings, false);
    library::CloseProgress();
    if (!connected) {
        const QString error = library::LastErrorMessage().isEmpty() ? QStringLiteral("Az adatbázishoz nem sikerült csatlakozni.")
                                                                    : library::LastErrorMessage();
        // Message texts are read as markup, with tags such as <CR><LF>. Error text comes from
        // outside and may contain such characters, so it is converted before it is shown.
        library::ShowWarningMessage(library::PlainTextToMarkup(OperationFailedText(error)));
    }
    return connected;
}

// Uses the company connection object for either task; which database is opened follows from the
// settings, not from the object. The result is kept in a variable because the connection has to be
// closed before returning.
bool TDatabaseMaintenanceLogic::Reindex()
{
    const TFBConnectionSettings settings = Settings();
    TDatabaseHolder holder(false);
    TTalvexFBProgramOldCeg company(holder.db, &settings, configOfBlock(m_job.Connection), m_job.Program.ProgramKod);
    if (!connect(company, settings)) return false;
    const bool ok = company.Reindex(false, true);
    company.Disconnect();
    return ok;
}

bool TDatabaseMaintenanceLogic::Sweep()
{
    const TFBConnectionSettings settings = Settings();
    TDatabaseHolder holder(false);
    TTalvexFBProgramOldCeg company(holder.db, &settings, configOfBlock(m_job.Connection), m_job.Program.ProgramKod);
    if (!connect(company, settings)) return false;
    const bool ok = company.Sweep(false, true);
    company.Disconnect();
    return ok;
}

QString TDatabaseMaintenanceLogic::VersionCaption() const
{
    return m_task == sfSystemDatabase ? QStringLiteral("Közös adatbázis verziószáma")
                                      : QStringLiteral("Céges adatbázis verziószáma");
}

// Value is assigned only when the setting was loaded, so after false the caller's text is
// unchanged. Every failure has already been shown to the user by then.
bool TDatabaseMaintenanceLogic::ReadVersion(const QString& Name, QString& Value)
{
    const TFBConnectionSettings settings = Settings();
    // Here the task chooses the connection object as well: the system task works on the data
    // module's system connection and the others on the company one, unlike Reindex and Sweep.
    TDatabaseHolder holder(m_task == sfSystemDatabase);
    TTalvexFBProgramOldCeg company(holder.db, &settings, configOfBlock(m_job.Connection), m_job.Program.ProgramKod);
    if (!connect(company, settings)) return false;
    bool ok = false;
    TTalvexFBProgramBeallitasok& beallitasok = company.Settings();
    beallitasok.UpdateLayout();
    if (beallitasok.LoadOne(Name, 0, true)) {
        Value = beallitasok.GetString(Name, QString(), 0);
        ok = true;
    }
    // Shown before Disconnect, so the text read is still the one left by the load.
    if (!ok) library::ShowWarningMessage(library::PlainTextToMarkup(OperationFailedText(library::LastErrorMessage())));
    company.Disconnect();
    return ok;
}

bool TDatabaseMaintenanceLogic::WriteVersion(const QString& Name, const QString& Value)
{
    const TFBConnectionSettings settings = Settings();
    TDatabaseHolder holder(m_task == sfSystemDatabase);
    TTalvexFBProgramOldCeg company(holder.db, &settings, configOfBlock(m_job.Connection), m_job.Program.ProgramKod);
    if (!connect(company, settings)) return false;
    TTalvexFBProgramBeallitasok& beallitasok = company.Settings();
    beallitasok.UpdateLayout();
    // The result is deliberately not checked: the value is replaced in any case, and whether the
    // write succeeded is decided by SaveOne alone.
    beallitasok.LoadOne(Name, 0, true);
    beallitasok.SetString(Name, Value, 0);
    const bool ok = beallitasok.SaveOne(Name, 0, true);
    if (!ok) library::ShowWarningMessage(library::PlainTextToMarkup(OperationFailedText(library::LastErrorMessage())));
    company.Disconnect();
    return ok;
}

// The list is emptied before reading, so after a failed read no lines of an earlier file remain
// that could be run by mistake. Exceptions become false, with the text saved as the last error;
// showing it is left to the caller.
bool TDatabaseMaintenanceLogic::LoadUpdateFile(const QString& FileName, QList<TDBUpdateLine>& Lines)
{
    Lines.clear();
    try {
        TCommonTalvexUpdate update(m_job.Program.ProgramKod);
        update.LoadFromFile(FileName);
        Lines = ListDatabaseUpdates(update, TaskDestination(m_task));
        return true;
    } catch (...) {
        library::SaveLastError();
        return false;
    }
}

// Unlike the other operations it shows no message: a failed connection is reported through Stopped
// and StopError as well, so the caller handles all outcomes in one place. That is why it does not
// use connect().
TDBUpdateRun TDatabaseMaintenanceLogic::RunUpdates(const QString& FileName, const QList<TDBUpdateLine>& Lines)
{
    const TFBConnectionSettings settings = Settings();
    TDatabaseHolder holder(false);
    TTalvexFBProgramOldCeg company(holder.db, &settings, configOfBlock(m_job.Connection), m_job.Program.ProgramKod);
    TDBUpdateRun run;
    if (!company.Connect(settings, false)) {
        library::CloseProgress();
        run.Stopped = true;
        run.StopError = library::LastErrorMessage().isEmpty() ? QStringLiteral("Az adatbázishoz nem sikerült csatlakozni.")
                                                              : library::LastErrorMessage();
        return run;
    }
    library::CloseProgress();
    try {
        // Runs on the connection that company has just opened, since both share holder.db. If an
        // exception escapes, the assignment never happens, so run holds only the stop and its
        // text. Catching it here also makes sure that Disconnect is reached.
        run = ApplyDatabaseUpdates(FileName, m_job.Program.ProgramKod, Lines, *holder.db);
    } catch (...) {
        run.Stopped = true;
        run.StopError = currentErrorMessage();
    }
    company.Disconnect();
    return run;
}

// --- Passwords --------------------------------------------------------------

QString TPasswordLogic::PresetAdminPassword()
{
    return DefaultAdminPassword();
}

namespace
{

// The comparison is exact, so case and blanks count. The callers do this before asking their
// question, so nobody confirms a change that would then be refused.
bool confirmed(const QString& Password, const QString& Confirmation)
{
    if (Password == Confirmation) return true;
    library::ShowWarningMessage(PasswordMismatchText);
    return false;
}

// The second button is the default, so pressing Enter without reading means no. Anything but a
// clear yes, closing the window included, counts as a refusal.
bool ask(const QString& Question)
{
    return library::AskQuestion(Question, library::MB_DEFBUTTON2) == library::IDYES;
}

} // namespace

// Logs in with the job's user and password, not with the new one, and sets the password of
// "sysdba". The 1 is the protocol, TCP, used here whatever the job says; RecreateProgramUser
// passes the job's own value in that place.
bool TPasswordLogic::ChangeAdminPassword(const QString& Password, const QString& Confirmation)
{
    if (!confirmed(Password, Confirmation)) return false;
    if (!ask(QStringLiteral("Valóban megváltoztatja a Firebird SQL szerver rendszeradminisztrátori jelszavát?")))
        return false;
    const TConnectionBlock& c = m_job.Connection;
    if (ChangeServerUserPassword(c.ServerName, c.UserInfo1, c.UserInfo2, 1, QStringLiteral("sysdba"), Password)) {
        library::ShowInfoMessage(QStringLiteral("A rendszeradminisztrátor jelszava megváltozott!"));
        return true;
    }
    library::ShowErrorMessage(library::PlainTextToMarkup(
        QStringLiteral("A jelszó megváltoztatása nem sikerült (") + library::LastErrorMessage() + QStringLiteral(").")));
    return false;
}

bool TPasswordLogic::ChangeProgramPassword(const QString& UserName, const QString& Password, const QString& Confirmation)
{
    if (!confirmed(Password, Confirmation)) return false;
    if (!ask(QStringLiteral("Valóban megváltoztatja a program kapcsolódási jelszavát?"))) return false;
    const TConnectionBlock& c = m_job.Connection;
    if (ChangeServerUserPassword(c.ServerName, c.UserInfo1, c.UserInfo2, 1, UserName, Password)) {
        library::ShowInfoMessage(QStringLiteral("A program kapcsolódási jelszava megváltozott!"));
        return true;
    }
    library::ShowErrorMessage(library::PlainTextToMarkup(
        QStringLiteral("A jelszó megváltoztatása nem sikerült (") + library::LastErrorMessage() + QStringLiteral(").")));
    return false;
}

// Two steps on the server: the user is recreated first, then given the password from the page.
// False can therefore mean that nothing was set up or that only the second step failed; the
// message shown tells which.
bool TPasswordLogic::RecreateProgramUser(const QString& UserName, const QString& Password, const QString& Confirmation)
{
    if (!confirmed(Password, Confirmation)) return false;
    if (!ask(QStringLiteral("Valóban újra felviszi a program kapcsolódási felhasználóját?"))) return false;
    const TConnectionBlock& c = m_job.Connection;
    TProgramKonfiguracio config = configOfBlock(c);
    SelectBuiltInCredentials(m_job.Program.ProgramKod, true);
    TTalvexFBProgramRendszer rendszer(nullptr, nullptr, &config, m_job.Program.ProgramKod);
    if (!rendszer.RecreateProgramUser(c.ServerName, c.UserInfo1, c.UserInfo2, c.ConnectionProtocol)) {
        library::ShowErrorMessage(library::PlainTextToMarkup(
            QStringLiteral("A kapcsolódási adatok rögzítése nem sikerült a következő hiba miatt: ") +
            library::LastErrorMessage()));
        return false;
    }
    if (ChangeServerUserPassword(c.ServerName, c.UserInfo1, c.UserInfo2, c.ConnectionProtocol, UserName, Password)) {
        library::ShowInfoMessage(QStringLiteral("A kapcsolódási adatok felvitele és a jelszó módosítása megtörtént."));
        return true;
    }
    // The user stays: the program must keep one it can connect as.
    library::ShowWarningMessage(library::PlainTextToMarkup(
        QStringLiteral("A kapcsolódási adatok felvitele megtörtént, de a jelszó módosítása nem sikerült (") +
        library::LastErrorMessage() + QStringLiteral(").")));
    return false;
}

// Works only from the job's login and the program kind, so what is typed in the page's name and
// password fields plays no part.
bool TPasswordLogic::DeleteProgramUser()
{
    if (!ask(QStringLiteral("Valóban törli a program kapcsolódási felhasználóját?"))) return false;
    const TConnectionBlock& c = m_job.Connection;
    TProgramKonfiguracio config = configOfBlock(c);
    SelectBuiltInCredentials(m_job.Program.ProgramKod, true);
    TTalvexFBProgramRendszer rendszer(nullptr, nullptr, &config, m_job.Program.ProgramKod);
    if (rendszer.DeleteProgramUser(c.ServerName, c.UserInfo1, c.UserInfo2, c.ConnectionProtocol)) {
        library::ShowInfoMessage(QStringLiteral("A kapcsolódási adatok törlése megtörtént."));
        return true;
    }
    library::ShowErrorMessage(library::PlainTextToMarkup(
        QStringLiteral("A kapcsolódási adatok rögzítése nem sikerült a következő hiba miatt: ") +
        library::LastErrorMessage()));
    return false;
}

// --- Installation -----------------------------------------------------------

QString TSetupInfo::StatusText(bool Running)
{
    return Running ? QStringLiteral("Elindított") : QStringLiteral("Leállított");
}

QString TSetupInfo::StartStopCaption() const
{
    // Names the action the button will perform, so it is the opposite of the current state: a
    // running server gives the "Stop" caption.
    return ServerRunning ? QStringLiteral("Stop Firebird SQL server") : QStringLiteral("Start Firebird SQL server");
}

QString TSetupLogic::ManagerProgram()
{
    return library::GetCommonFilesFolder() + QStringLiteral("Pelrand/TalvexFirebirdManager");
}

// Takes a snapshot and changes nothing. The two autostart values matter beyond display: Apply
// needs them as the earlier state to detect what the user changed.
TSetupInfo TSetupLogic::Collect()
{
    library::ShowProgress(QStringLiteral("Telepítési információk összegyűjtése..."), QStringLiteral("Folyamat"), false,
                          false);
    TSetupInfo info;
    info.HostAndAddress = QStringLiteral("localhost   127.0.0.1");
    const QString host = QHostInfo::localHostName();
    // Takes the first IPv4 address that is not loopback, in the order the system lists them; on a
    // machine with several networks the others are not shown. Without a host name or such an
    // address the localhost text set above remains.
    for (const QHostAddress& a : QNetworkInterface::allAddresses()) {
        if (a.protocol() != QAbstractSocket::IPv4Protocol || a.isLoopback()) continue;
        if (!host.isEmpty()) info.HostAndAddress = host + QStringLiteral("   ") + a.toString();
        break;
    }
    info.FirebirdPath = FindFirebirdConfDir(QString());
    info.FirebirdVersion = GetFirebirdServerVersion();
    info.ServerRunning = IsFirebirdServerRunning(FirebirdServerServiceName);
    info.GuardianRunning = IsFirebirdGuardianRunning(FirebirdGuardianServiceName);
    info.ServerAutoStart = IsFirebirdInAutostart();
    info.ManagerAutoStart = library::IsAutoStart(FirebirdManagerAutoStartName);
    info.UserName = library::GetUserNameText();
    info.IsAdmin = library::IsUserAdmin();
    library::CloseProgress();
    return info;
}

void TSetupLogic::StartStop()
{
    // The state is asked again at the click, because the server may have been started or stopped
    // since the page was filled. Starting needs no confirmation; stopping cuts off connected
    // clients, so it asks, with no as the default.
    if (!IsFirebirdServerRunning(FirebirdServerServiceName)) {
        StartFirebird();
        return;
    }
    if (library::AskQuestion(QStringLiteral("Az SQL szerver leállításával a kapcsolódott kliens gépek adatkezelése "
                                            "megszakad!<CR><LF>Valóban leállítja a Firebird SQL szervert?"),
                             library::MB_DEFBUTTON2) == library::IDYES)
        StopFirebird(5000);
}

// The second question is an alternative, asked only after the first is declined, so at most one
// copy is made per call. Declining both does nothing.
void TSetupLogic::CopyClient()
{
    if (library::AskQuestion(QStringLiteral("Kéri a Firebird kliens könyvtár másolását?")) == library::IDYES) {
        CopyFirebirdClient(QString(), QString());
        return;
    }
    if (library::AskQuestion(QStringLiteral("Kéri a Firebird kliens könyvtár másolását a program indítási "
                                            "könyvtárába?")) == library::IDYES)
        CopyFirebirdClient(QString(), IncludeTrailingSlash(MaintenanceProgramFolder()));
}

// Acts only on differences, so leaving the page without changing a box touches neither service nor
// autostart. For example, before true and now false on the server box stops the server and removes
// its autostart entry.
void TSetupLogic::Apply(bool ServerAutoStartBefore, bool ServerAutoStart, bool ManagerAutoStartBefore,
                        bool ManagerAutoStart)
{
    if (ServerAutoStart != ServerAutoStartBefore) {
        // Cleared so that the check below sees only errors of this change; an older text left
        // behind would show a warning for a step that worked.
        library::ClearLastError();
        if (ServerAutoStart) {
            AddFirebirdAutostart();
        } else {
            StopFirebird(5000);
            RemoveFirebirdAutostart();
        }
        // The service manager's answer is checked, not assumed.
        if (!library::LastErrorMessage().isEmpty() || IsFirebirdInAutostart() != ServerAutoStart)
            library::ShowWarningMessage(library::PlainTextToMarkup(OperationFailedText(
                library::LastErrorMessage().isEmpty() ? QStringLiteral("az automatikus indítás nem változott")
                                                      : library::LastErrorMessage())));
    }
    if (ManagerAutoStart != ManagerAutoStartBefore) {
        if (ManagerAutoStart)
            library::AddAutoStart(FirebirdManagerAutoStartName, ManagerProgram(), QStringLiteral("-hide"));
        else
            library::RemoveAutoStart(FirebirdManagerAutoStartName);
    }
}

// --- Event log --------------------------------------------------------------

TLogLogic::TLogLogic(TKarbantartasAdatok& Job) : m_job(Job) {}

// Ends the log's transaction and closes an own connection even if the page never called Close.
TLogLogic::~TLogLogic()
{
    Close();
}

// Can be called repeatedly: it closes the earlier log first and then opens afresh, which also
// picks up new entries. It does not throw for a failed connection or query but returns false, with
// the error saved for the caller.
bool TLogLogic::Open()
{
    Close();
    library::ClearLastError();
    if (TKarbantartoDM* dm = KarbantartoDM()) {
        m_db = &dm->KarbantartoDB;
    } else {
        m_ownDb = std::make_unique<FbDatabase>();
        m_ownTr = std::make_unique<FbTransaction>(m_ownDb.get());
        m_ownTr->SetParams(FBTransactionParams());
        m_ownDb->SetDefaultTransaction(m_ownTr.get());
        m_db = m_ownDb.get();
    }
    try {
        // An already open connection, as the data module may have, is used as it is, and the job's
        // block is then not consulted. Only a closed one is pointed at the system database,
        // through a copy of the block so that the job keeps its own file name.
        if (!m_db->Connected()) {
            TConnectionBlock block = m_job.Connection;
            block.DatabaseFile = systemDatabaseFile(m_job.Program.ProgramKod);
            TFBConnectionSettings settings;
            ConnectionBlockToSettings(configOfBlock(block), settings);
            m_db->SetDatabaseName(BuildConnectionString(settings.ServerName(), settings.DatabasePath(),
                                                        settings.PortName(), block.WithLocalHost,
                                                        block.ConnectionProtocol == 1));
            SetProgramDatabaseParams(*m_db, settings.UserName(), settings.Password());
            m_db->Open();
        }
        if (m_db->DefaultTransaction() && !m_db->DefaultTransaction()->InTransaction())
            m_db->DefaultTransaction()->StartTransaction();
        m_query = std::make_unique<library::TIBQuery>(m_db);
        m_query->SetSQL(QStringLiteral("Select * From LOGTABLE"));
        m_query->Open();
        return true;
    } catch (...) {
        library::SaveLastErrorEx();
        // Dropping the query makes Active() false, so a later export is refused instead of reading
        // a half-opened log.
        m_query.reset();
        return false;
    }
}

// The order matters: the query depends on the transaction and the transaction on the connection,
// so they are ended in that sequence. Errors from the rollback and the disconnect are swallowed,
// because this also runs from the destructor, where an escaping exception would end the program.
void TLogLogic::Close()
{
    if (m_query) m_query->Close();
    m_query.reset();
    if (m_db && m_db->DefaultTransaction() && m_db->DefaultTransaction()->InTransaction()) {
        try {
            m_db->DefaultTransaction()->Rollback();
        } catch (...) {
        }
    }
    // Only a connection created by Open is closed; one borrowed from the data module stays open
    // for its other users.
    if (m_ownDb && m_ownDb->Connected()) {
        try {
            m_ownDb->Close();
        } catch (...) {
        }
    }
}

bool TLogLogic::Active() const
{
    return m_query && m_query->Active();
}

void TLogLogic::SaveLogToXml(const QString& FileName)
{
    // The export reads from the open query, so Open must have succeeded first. Otherwise this
    // throws before any file is written.
    if (!Active()) throw platform::Exception(QStringLiteral("A napló nincs megnyitva."));
    library::TTalvexDataSetProvider provider(QStringLiteral("LOGTABLE"), m_query.get());
    library::TLightXMLDocument document;
    document.SetRootName(QStringLiteral("LOGTABLE"));
    library::WriteDataProvider(document, provider, QStringLiteral("Table"), QStringLiteral("Record"), true);
    document.SaveToFile(FileName, true);
}

} // namespace maintenance
