/*
 * Loads and saves the configuration of the maintained programs and builds the list of those
 * installed on the machine. Built-in settings are made on first use and hold the scrambler key
 * that the credential code here depends on. The program folder, default connection values and
 * current version live in one process-wide state reached through reference-returning accessors, so
 * callers must set them before LoadProgramKonfiguracio, which starts from them. For the list,
 * FillInstalledProgramList scans two registry roots, overlays the values found with the program's
 * INI and then its local settings, and turns the result into an item with a quoted settings line.
 * GetSettingsLineValue takes such a line apart again.
 */
#include "maintenance/TalvexProgramUnit.h"

#include "library/Common.h"
#include "library/CommonMessages.h"
#include "library/FormattedLabelUnit.h"
#include "library/GeneralCommon.h"
#include "library/RegistryUnit.h"
#include "library/TalvexCrypt.h"
#include "maintenance/FireBirdUnit.h"
#include "maintenance/TalvexFBKarbantartas.h"
#include "platform/Codecs.h"
#include "platform/FormatSettings.h"
#include "platform/IniFile.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <optional>

namespace maintenance
{

using library::ProgramKindInfo;

namespace
{

// The four INI section names are shared by the loader, the saver and the program list, so changing
// one cuts off the values already stored in existing files.
const QString kProgram = QStringLiteral("Program");
const QString kSQLServer = QStringLiteral("SQLServer");
const QString kTelepites = QStringLiteral("Telepites");
const QString kNyomtatas = QStringLiteral("Nyomtatas");

// A folder of that name does not count, and a symbolic link is judged by its target, as QFileInfo
// follows it.
bool isFile(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}

bool isDir(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

// The five backup paths of the configuration always end in a separator, so an
// absent one reads as "/".
QString withTrailingDelimiter(const QString& path)
{
    return path.endsWith('/') ? path : path + '/';
}

QString protocolText(std::uint8_t protocol)
{
    // Any value but 1 is written as Local. LoadProgramKonfiguracio maps the text back to 1 or 0,
    // so the two must keep the same words.
    return protocol == 1 ? QStringLiteral("TCP") : QStringLiteral("Local");
}

// Decoding stored credentials: false for a value that is not the scrambler's
// hexadecimal output or does not unscramble under the key.
bool tryUnscramble(const QString& hex, QString& clear)
{
    // Failure can arrive in two ways, as an exception or as a marker text returned in place of the
    // result, and both become false. The output is assigned last, so on failure the caller's
    // string is unchanged.
    try {
        const QString text = library::UnscrambleFromHex(hex, ScramblerKey());
        if (text == library::ScrambleFailureText()) return false;
        clear = text;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

QString scramble(const QString& clear)
{
    // The key is fetched at the time of the call, so text scrambled after LoadBuiltInSettings
    // follows the newly loaded key. The last two arguments match those in makeSettings.
    return library::ScrambleToHex(clear, ScramblerKey(), 1, 2);
}

// --- Built-in values ---------------------------------------------------------

struct TBuiltInDefaults
{
    // Both members hold clear text. makeSettings scrambles them under the key in effect before
    // they enter the settings.
    const char* user;
    const char* password;
};

// Defaults of the settings; the settings file overrides them. Kinds 1 and 2
// share their password, as the maker's programs did.
constexpr TBuiltInDefaults kDefaultCredentials[6] = {
    {"", ""},
    {"KETTOS", "kP7wz3Rq"},
    {"PENZTAR", "kP7wz3Rq"},
    {"SZAMLAZO", "sZ4mx8Lt"},
    {"BER", "bR2nv6Hy"},
    {"EGYSZERES", "eG9kq5Wd"},
};
constexpr const char* kDefaultScramblerKey = "Pq7Rv2Kx9MzL4tWc";
constexpr const char* kDefaultAdminPassword = "masterkey";
constexpr const char* kDefaultBackupEMail = "mentes@pelrand.hu";
constexpr const char* kDefaultSupportEMail = "tamogatas@pelrand.hu";

// An empty optional means that nothing has been loaded yet, which is what BuiltInSettings tests.
// As a function-local static it is constructed on first call and does not depend on initialization
// order between source files.
std::optional<TBuiltInSettings>& settingsInEffect()
{
    static std::optional<TBuiltInSettings> settings;
    return settings;
}

// Works from its own s.ScramblerKey and must not call ScramblerKey(). On first use that would go
// through BuiltInSettings, find the optional still empty and enter this function again without
// end.
TBuiltInSettings makeSettings(const QString& fileName)
{
    TBuiltInSettings s;
    std::optional<platform::TMemIniFile> ini;
    // Without a settings file the optional stays empty, and the read lambda below answers with the
    // default for whatever key is asked.
    if (isFile(fileName)) ini.emplace(fileName);
    const QString section = QStringLiteral("BuiltIn");
    auto read = [&](const QString& key, const QString& def) {
        return ini ? ini->ReadString(section, key, def) : def;
    };
    s.ScramblerKey = read(QStringLiteral("ScramblerKey"), QString::fromLatin1(kDefaultScramblerKey));
    // The key has to be settled before the scrambled lambda runs, because the defaults are
    // scrambled under it. A key of 15 characters, or one that fails the alphabet check on its
    // Windows-1250 bytes, is replaced by the default without a message. Stored values made under
    // the rejected key are still taken over, and fail to decode later.
    if (!library::IsValidScramblerAlphabet(platform::ToWin1250(s.ScramblerKey), library::ScramblerPool()) ||
        s.ScramblerKey.size() != 16)
        s.ScramblerKey = QString::fromLatin1(kDefaultScramblerKey);
    // A stored value is taken as already scrambled and is not checked here. One that does not
    // decode shows up at its use, for instance as an empty result from DefaultAdminPassword. A
    // missing or blank one gives way to the scrambled default.
    auto scrambled = [&](const QString& key, const char* clearDefault) {
        const QString stored = read(key, QString()).trimmed();
        if (!stored.isEmpty()) return stored;
        return library::ScrambleToHex(QString::fromLatin1(clearDefault), s.ScramblerKey, 1, 2);
    };
    // The arrays are indexed by the program kind itself, so entry 0 of the defaults table is a
    // filler that is never read.
    for (int kind = 1; kind <= 5; ++kind) {
        s.ScrambledUser[kind] = scrambled(QStringLiteral("User%1").arg(kind), kDefaultCredentials[kind].user);
        s.ScrambledPassword[kind] =
            scrambled(QStringLiteral("Password%1").arg(kind), kDefaultCredentials[kind].password);
    }
    s.ScrambledAdminPassword = scrambled(QStringLiteral("AdminPassword"), kDefaultAdminPassword);
    // Both addresses are cut to 100 characters, whether they come from the file or from the
    // defaults.
    s.BackupEMail = read(QStringLiteral("BackupEMail"), QString::fromLatin1(kDefaultBackupEMail)).left(100);
    s.SupportEMail = read(QStringLiteral("SupportEMail"), QString::fromLatin1(kDefaultSupportEMail)).left(100);
    s.JobRecordKey = read(QStringLiteral("JobRecordKey"), QStringLiteral("Ctrl+Alt+I")).trimmed();
    return s;
}

// --- Unit state -----------------------------------------------------------------

struct TUnitState
{
    QString programFolder;
    QString defaultDatabasePath;
    QString defaultDatabaseUser;
    QString defaultDatabasePassword;
    QString currentProgramVersion;
};

// Holds the values behind the accessors from ProgramFolder to CurrentProgramVersion. They start
// empty and last as long as the process. There is no locking, so use from several threads needs
// its own protection.
TUnitState& state()
{
    static TUnitState s;
    return s;
}

} // namespace

// --- Records ------------------------------------------------------------------------

void TConnectionBlock::CutToLimits()
{
    // QString::truncate leaves shorter text alone, so these are upper limits: a server name of 300
    // characters loses its last 50, one of 20 is unchanged. The limits count UTF-16 units, not
    // bytes.
    ServerName.truncate(250);
    DatabasePath.truncate(250);
    DatabaseFile.truncate(50);
    UserInfo1.truncate(32);
    UserInfo2.truncate(32);
    PortName.truncate(24);
    Tulajdonos.truncate(32);
}

void TProgramKonfiguracio::CutToLimits()
{
    Connection.CutToLimits();
    Verzioszam.truncate(12);
    for (QString* path : {&ElsodlegesMentesiUtvonal, &MasodlagosMentesiUtvonal, &SajatMentesiUtvonal,
                          &SajatVisszatoltesiUtvonal, &SajatFrissitesiUtvonal})
        path->truncate(255);
    ValtozasokVer.truncate(12);
    UtolsoMentes.truncate(22);
    Hatterkep.truncate(250);
    Kodtabla.truncate(10);
    PrinterName.truncate(200);
    Felhasznalo.truncate(20);
}

void InitConnectionBlock(TConnectionBlock& Block)
{
    // Assigning a fresh block returns the members to the defaults of their declaration, so a
    // member added later is reset without a change here.
    Block = TConnectionBlock();
}

void InitConnectionBlock(TProgramKonfiguracio& Config)
{
    InitConnectionBlock(Config.Connection);
}

// Resets the listed fields one by one, unlike the connection block. A field that neither this
// function nor the start of LoadProgramKonfiguracio resets keeps what the caller passed in, so a
// new field needs its own line here.
void InitProgramKonfiguracio(TProgramKonfiguracio& Config)
{
    InitConnectionBlock(Config);
    Config.Verzioszam.clear();
    Config.ElsodlegesMentesiUtvonal.clear();
    Config.MasodlagosMentesiUtvonal.clear();
    Config.SajatMentesiUtvonal.clear();
    Config.SajatVisszatoltesiUtvonal.clear();
    Config.SajatFrissitesiUtvonal.clear();
    // These two start at 1, but LoadProgramKonfiguracio uses 0 when an INI exists and lacks the
    // key. The 1 therefore survives a load only if no INI was read that far.
    Config.MentesIdopontTipus = 1;
    Config.MentesFileNameGenerate = 1;
    Config.ValtozasokTiltas = false;
    Config.ValtozasokVer.clear();
    Config.UtolsoMentes.clear();
    Config.UtolsoCeg = 0;
}

// --- Built-in values ---------------------------------------------------------------

const QString& BuiltInSettingsFileName()
{
    static const QString name = QStringLiteral("Ostrel.ini");
    return name;
}

// Loads on first call from the settings file beside the maintenance program. The returned
// reference stays valid, but LoadBuiltInSettings changes the object behind it in place, so a value
// that must outlast a reload has to be copied.
const TBuiltInSettings& BuiltInSettings()
{
    auto& s = settingsInEffect();
    if (!s) s = makeSettings(IncludeTrailingSlash(MaintenanceProgramFolder()) + BuiltInSettingsFileName());
    return *s;
}

// Replaces the settings as a whole. If the file does not exist, the built-in defaults come back
// instead of the earlier settings staying. A changed key also means that text scrambled under the
// former one no longer decodes.
void LoadBuiltInSettings(const QString& FileName)
{
    settingsInEffect() = makeSettings(FileName);
}

QString ScramblerKey()
{
    return BuiltInSettings().ScramblerKey;
}

// An empty result also stands for a stored value that does not decode, so the caller cannot tell
// that case from an empty password.
QString DefaultAdminPassword()
{
    QString clear;
    return tryUnscramble(BuiltInSettings().ScrambledAdminPassword, clear) ? clear : QString();
}

// This accessor and the four after it return a reference into the shared state, so assigning to
// the result sets the value for the whole program.
QString& ProgramFolder()
{
    return state().programFolder;
}
QString& DefaultDatabasePath()
{
    return state().defaultDatabasePath;
}
QString& DefaultDatabaseUser()
{
    return state().defaultDatabaseUser;
}
QString& DefaultDatabasePassword()
{
    return state().defaultDatabasePassword;
}
QString& CurrentProgramVersion()
{
    return state().currentProgramVersion;
}

// Fills DefaultDatabaseUser and DefaultDatabasePassword, which LoadProgramKonfiguracio then uses
// as its starting credentials. For that it has to run first, with Unscramble set, as the loader
// keeps clear text in its connection block.
void SelectBuiltInCredentials(std::uint8_t Kind, bool Unscramble)
{
    // The top bit of the kind is ignored, so 0x83 selects kind 3.
    const int kind = Kind & 0x7F;
    // Built-in credentials exist for kinds 1 to 5. For another kind the credentials chosen earlier
    // remain in effect and are not cleared.
    if (kind < 1 || kind > 5) return;
    const TBuiltInSettings& s = BuiltInSettings();
    if (!Unscramble) {
        DefaultDatabaseUser() = s.ScrambledUser[kind];
        DefaultDatabasePassword() = s.ScrambledPassword[kind];
        return;
    }
    QString user, password;
    // The two values are decoded separately, so one that fails becomes empty without touching the
    // other.
    DefaultDatabaseUser() = tryUnscramble(s.ScrambledUser[kind], user) ? user : QString();
    DefaultDatabasePassword() = tryUnscramble(s.ScrambledPassword[kind], password) ? password : QString();
}

QString ProgramRegistryKey(int Kind)
{
    return QStringLiteral("SOFTWARE\\Pelrand\\") + ProgramKindInfo(Kind).RegistrySubkey;
}

// The added separator follows the style already in the path: "D:\Adat" gains a backslash, while
// "/srv/adat" gains a slash. With both kinds inside, or neither, a slash is added, so an empty
// path becomes "/".
QString IncludeDatabasePathDelimiter(const QString& Path)
{
    if (Path.endsWith('/') || Path.endsWith('\\')) return Path;
    if (Path.contains('\\') && !Path.contains('/')) return Path + '\\';
    return Path + '/';
}

QString IncludeTrailingSlash(const QString& Path)
{
    // An empty path stays empty on purpose of joining: a file name appended to it remains
    // relative, where a slash would move it to the root folder.
    if (Path.isEmpty() || Path.endsWith('/')) return Path;
    return Path + '/';
}

// Picks the folder by priority. A program folder on a network drive gives way to the user's own
// configuration folder, under Talvex/ and the registry subkey of the kind. Otherwise the first
// non-empty one counts: ProgramFolder(), the job's program path, then the folder of the
// maintenance program. The non-empty results end in a slash, so a file name can be appended
// directly.
QString LocalSettingsFolder(int Kind, const TKarbantartasAdatok& Job)
{
    if (library::IsNetworkDrivePath(ProgramFolder()))
        return IncludeTrailingSlash(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)) +
               QStringLiteral("Talvex/") + ProgramKindInfo(Kind).RegistrySubkey + '/';
    if (!ProgramFolder().isEmpty()) return IncludeTrailingSlash(ProgramFolder());
    if (!Job.Program.ProgramPath.trimmed().isEmpty()) return IncludeTrailingSlash(Job.Program.ProgramPath.trimmed());
    return IncludeTrailingSlash(Job.Karbantarto.ProgramPath);
}

// --- Load and save ----------------------------------------------------------------

bool LoadProgramKonfiguracio(TProgramKonfiguracio& Config, std::uint8_t Kind)
{
    // Values are layered in this order: defaults, registry, INI, where a later source takes the
    // earlier value as its fallback. The result becomes true if the registry was read without
    // error or the INI was read to its end, and an exception makes it false.
    bool result = false;
    InitProgramKonfiguracio(Config);
    TConnectionBlock& c = Config.Connection;
    Config.HibakeresesiMod = false;
    Config.TelepitesBefejezve = false;
    Config.FrissitesMindenEsetben = false;
    Config.StoreSomeSettingsLocally = false;
    Config.Felhasznalo.clear();
    c.PortName.clear();
    c.ServerName = QStringLiteral("localhost");
    // The path and credentials come from the shared defaults, so these must be set before the
    // call, for example by SelectBuiltInCredentials.
    c.DatabasePath = DefaultDatabasePath();
    c.UserInfo1 = DefaultDatabaseUser();
    c.UserInfo2 = DefaultDatabasePassword();
    c.ConnectionProtocol = 0;
    c.WithLocalHost = true;
    const library::TProgramKindInfo& info = ProgramKindInfo(Kind);
    try {
        library::TRegistryData reg(library::RegRootLocalMachine, ProgramRegistryKey(Kind), false);
        c.ServerName = reg.ReadString(QStringLiteral("ServerName"), c.ServerName).trimmed();
        // The registry's database path counts only for a remote server. With "SRV1" it is read,
        // while "LocalHost" or an empty name takes the default path, as the comparison ignores
        // case. The INI can still replace the path below.
        const QString lower = c.ServerName.toLower();
        if (lower != QStringLiteral("localhost") && !lower.isEmpty())
            c.DatabasePath = reg.ReadString(QStringLiteral("DatabasePath"), DefaultDatabasePath());
        else
            c.DatabasePath = DefaultDatabasePath();
        Config.Verzioszam = reg.ReadString(QStringLiteral("Verzioszam"), Config.Verzioszam);
        // The error code is recorded before the message is wiped. A registry failure is not final
        // here, since the INI below can still make the load succeed, so its message must not
        // linger.
        result = reg.ErrorCode() == 0;
        library::SetLastErrorMessage(QString());

        const QString iniName = IncludeTrailingSlash(ProgramFolder()) + info.IniFile;
        if (!info.IniFile.isEmpty() && isFile(iniName)) {
            platform::TMemIniFile ini(iniName);
            c.PortName = ini.ReadString(kSQLServer, QStringLiteral("PortName"), c.PortName).trimmed();
            c.ServerName = ini.ReadString(kSQLServer, QStringLiteral("ServerName"), c.ServerName).trimmed();
            c.DatabasePath = IncludeDatabasePathDelimiter(
                ini.ReadString(kSQLServer, QStringLiteral("DatabasePath"), c.DatabasePath));
            // A stored value replaces the default; one that does not decode is an error.
            for (auto [key, field] : {std::pair{QStringLiteral("UserInfo1"), &c.UserInfo1},
                                      std::pair{QStringLiteral("UserInfo2"), &c.UserInfo2}}) {
                // An absent key is skipped so that the default credential stays. A key that is
                // present is decoded even if its value is empty.
                if (!ini.ValueExists(kSQLServer, key)) continue;
                *field = library::UnscrambleFromHex(ini.ReadString(kSQLServer, key, QString()).trimmed(),
                                                    ScramblerKey());
            }
            c.WithLocalHost = ini.ReadBool(kSQLServer, QStringLiteral("WithLocalHost"), c.WithLocalHost);
            // Spaces and case are ignored, so " tcp " gives 1. Anything else, the "Local" used as
            // default included, gives 0.
            c.ConnectionProtocol =
                ini.ReadString(kSQLServer, QStringLiteral("ConnectionProtocol"), protocolText(c.ConnectionProtocol))
                            .trimmed()
                            .toUpper() == QStringLiteral("TCP")
                    ? 1
                    : 0;
            Config.Verzioszam = ini.ReadString(kProgram, QStringLiteral("Verzioszam"), Config.Verzioszam);
            // Both general backup paths fall back to the Mentes folder under the program folder,
            // whereas the program's own three paths have no such default.
            const QString defaultBackup = IncludeTrailingSlash(ProgramFolder()) + QStringLiteral("Mentes/");
            Config.ElsodlegesMentesiUtvonal = withTrailingDelimiter(
                ini.ReadString(kProgram, QStringLiteral("ElsodlegesMentesiUtvonal"), defaultBackup));
            Config.MasodlagosMentesiUtvonal = withTrailingDelimiter(
                ini.ReadString(kProgram, QStringLiteral("MasodlagosMentesiUtvonal"), defaultBackup));
            Config.SajatMentesiUtvonal =
                withTrailingDelimiter(ini.ReadString(kProgram, QStringLiteral("SajatMentesiUtvonal"), QString()));
            Config.SajatVisszatoltesiUtvonal = withTrailingDelimiter(
                ini.ReadString(kProgram, QStringLiteral("SajatVisszatoltesiUtvonal"), QString()));
            Config.SajatFrissitesiUtvonal = withTrailingDelimiter(
                ini.ReadString(kProgram, QStringLiteral("SajatFrissitesiUtvonal"), QString()));
            // A missing or non-numeric value gives 0, not the 1 set by InitProgramKonfiguracio.
            Config.MentesIdopontTipus = platform::StrToIntDef(
                ini.ReadString(kProgram, QStringLiteral("MentesIdopontTipus"), QStringLiteral("0")), 0);
            Config.MentesFileNameGenerate = static_cast<std::uint8_t>(platform::StrToIntDef(
                ini.ReadString(kProgram, QStringLiteral("MentesFileNameGenerate"), QStringLiteral("0")), 0));
            Config.ValtozasokTiltas = ini.ReadBool(kProgram, QStringLiteral("ValtozasokTiltas"), false);
            Config.ValtozasokVer = ini.ReadString(kProgram, QStringLiteral("ValtozasokVer"), Config.ValtozasokVer);
            Config.UtolsoMentes = ini.ReadString(kProgram, QStringLiteral("UtolsoMentes"), QString());
            Config.UtolsoCeg = ini.ReadInteger(kProgram, QStringLiteral("UtolsoCeg"), Config.UtolsoCeg);
            Config.TelepitesBefejezve =
                ini.ReadBool(kTelepites, QStringLiteral("TelepitesBefejezve"), Config.TelepitesBefejezve);
            Config.Halozatos = ini.ReadBool(kTelepites, QStringLiteral("Halozatos"), false);
            Config.Hatterkep = ini.ReadString(kProgram, QStringLiteral("Hatterkep"), QString());
            // Kinds 3, 4 and 5 have no print settings in their INI; 2 and 6, for example, do.
            // SaveProgramKonfiguracio uses the same test, and the two must change together.
            if (Kind < 3 || Kind > 5) {
                Config.Altalanos = ini.ReadBool(kNyomtatas, QStringLiteral("Altalanos"), true);
                Config.Karakteres = ini.ReadBool(kNyomtatas, QStringLiteral("Karakteres"), false);
                Config.Kodtabla = ini.ReadString(kNyomtatas, QStringLiteral("Kodtabla"), QStringLiteral("852"));
                Config.PrinterName = ini.ReadString(kNyomtatas, QStringLiteral("PrinterName"), QString());
                Config.BalMargo = ini.ReadInteger(kNyomtatas, QStringLiteral("BalMargo"), 0);
                Config.FelsoMargo = ini.ReadInteger(kNyomtatas, QStringLiteral("FelsoMargo"), 0);
                Config.JobbMargo = ini.ReadInteger(kNyomtatas, QStringLiteral("JobbMargo"), 0);
                Config.AlsoMargo = ini.ReadInteger(kNyomtatas, QStringLiteral("AlsoMargo"), 0);
            }
            Config.FrissitesMindenEsetben = ini.ReadBool(kProgram, QStringLiteral("FrissitesMindenEsetben"), false);
            Config.HibakeresesiMod = ini.ReadBool(kProgram, QStringLiteral("HibakeresesiMod"), false);
            Config.Felhasznalo = ini.ReadString(kProgram, QStringLiteral("Felhasznalo"), QString());
            Config.StoreSomeSettingsLocally =
                ini.ReadBool(kProgram, QStringLiteral("StoreSomeSettingsLocally"), false);
            // Reading the INI to its end counts as success even if the registry reported an error
            // above.
            result = true;
        }
    } catch (...) {
        // Config keeps what had been read before the failure, so a caller must look at the result
        // before using it.
        library::SaveLastError();
        result = false;
    }
    // Stands after the try block so that the length limits also hold for a configuration left half
    // read.
    Config.CutToLimits();
    // The shared version is updated on failure too, and then holds the last version text reached,
    // which may be empty.
    CurrentProgramVersion() = Config.Verzioszam.left(12);
    return result;
}

// Writes into the existing INI or creates one, and returns false with the error saved if that
// fails. ValtozasokTiltas and ValtozasokVer are read by the loader but not written here, so
// changes to them in Config do not reach the file.
bool SaveProgramKonfiguracio(const TProgramKonfiguracio& Config, std::uint8_t Kind, bool WithConnection)
{
    const library::TProgramKindInfo& info = ProgramKindInfo(Kind);
    const QString iniName = IncludeTrailingSlash(ProgramFolder()) + info.IniFile;
    try {
        // The exception is thrown inside the try on purpose: the handler below stores its message
        // and the caller gets false like for any other failure.
        if (info.IniFile.isEmpty())
            throw platform::Exception(QStringLiteral("A programnak nincs beállítási állománya."));
        // Has to be determined before anything is written, because both the file permissions and
        // the version number below depend on whether the file is new.
        const bool existed = isFile(iniName);
        // One replacement of the whole file at the end, so a failure leaves the old one.
        platform::TMemIniFile ini(iniName);
        // A file that holds scrambled credentials is the owner's only.
        if (!existed && WithConnection)
            ini.setFilePermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        ini.WriteString(kProgram, QStringLiteral("ElsodlegesMentesiUtvonal"), Config.ElsodlegesMentesiUtvonal);
        ini.WriteString(kProgram, QStringLiteral("MasodlagosMentesiUtvonal"), Config.MasodlagosMentesiUtvonal);
        ini.WriteString(kProgram, QStringLiteral("SajatMentesiUtvonal"), Config.SajatMentesiUtvonal);
        ini.WriteString(kProgram, QStringLiteral("SajatVisszatoltesiUtvonal"), Config.SajatVisszatoltesiUtvonal);
        ini.WriteString(kProgram, QStringLiteral("SajatFrissitesiUtvonal"), Config.SajatFrissitesiUtvonal);
        ini.WriteInteger(kProgram, QStringLiteral("MentesIdopontTipus"), Config.MentesIdopontTipus);
        ini.WriteInteger(kProgram, QStringLiteral("MentesFileNameGenerate"), Config.MentesFileNameGenerate);
        ini.WriteString(kProgram, QStringLiteral("UtolsoMentes"), Config.UtolsoMentes);
        ini.WriteBool(kProgram, QStringLiteral("FrissitesMindenEsetben"), Config.FrissitesMindenEsetben);
        ini.WriteBool(kProgram, QStringLiteral("HibakeresesiMod"), Config.HibakeresesiMod);
        ini.WriteString(kProgram, QStringLiteral("Felhasznalo"), Config.Felhasznalo);
        ini.WriteBool(kProgram, QStringLiteral("StoreSomeSettingsLocally"), Config.StoreSomeSettingsLocally);
        // The version is written only into a new file. In an existing one the stored number
        // stands, even if Config carries another.
        if (!existed) ini.WriteString(kProgram, QStringLiteral("Verzioszam"), Config.Verzioszam);
        ini.WriteInteger(kProgram, QStringLiteral("UtolsoCeg"), Config.UtolsoCeg);
        // Without this flag the stored server data and credentials are left as they are, so a
        // caller that has changed other settings only need not hold a valid connection block.
        if (WithConnection) {
            const TConnectionBlock& c = Config.Connection;
            ini.WriteString(kSQLServer, QStringLiteral("ServerName"), c.ServerName);
            ini.WriteString(kSQLServer, QStringLiteral("DatabasePath"), c.DatabasePath);
            // Config holds the credentials in clear text and the file holds them scrambled. The
            // loader reverses this with the same key, so a change of key between save and load
            // makes them undecodable.
            ini.WriteString(kSQLServer, QStringLiteral("UserInfo1"), scramble(c.UserInfo1));
            ini.WriteString(kSQLServer, QStringLiteral("UserInfo2"), scramble(c.UserInfo2));
            ini.WriteBool(kSQLServer, QStringLiteral("WithLocalHost"), c.WithLocalHost);
            ini.WriteString(kSQLServer, QStringLiteral("PortName"), c.PortName);
            ini.WriteString(kSQLServer, QStringLiteral("ConnectionProtocol"), protocolText(c.ConnectionProtocol));
        }
        ini.WriteBool(kTelepites, QStringLiteral("TelepitesBefejezve"), Config.TelepitesBefejezve);
        ini.WriteBool(kTelepites, QStringLiteral("Halozatos"), Config.Halozatos);
        ini.WriteString(kProgram, QStringLiteral("Hatterkep"), Config.Hatterkep);
        // The same kinds are left out as in LoadProgramKonfiguracio.
        if (Kind < 3 || Kind > 5) {
            ini.WriteBool(kNyomtatas, QStringLiteral("Altalanos"), Config.Altalanos);
            ini.WriteBool(kNyomtatas, QStringLiteral("Karakteres"), Config.Karakteres);
            ini.WriteString(kNyomtatas, QStringLiteral("Kodtabla"), Config.Kodtabla);
            ini.WriteString(kNyomtatas, QStringLiteral("PrinterName"), Config.PrinterName);
            ini.WriteInteger(kNyomtatas, QStringLiteral("BalMargo"), Config.BalMargo);
            ini.WriteInteger(kNyomtatas, QStringLiteral("FelsoMargo"), Config.FelsoMargo);
            ini.WriteInteger(kNyomtatas, QStringLiteral("JobbMargo"), Config.JobbMargo);
            ini.WriteInteger(kNyomtatas, QStringLiteral("AlsoMargo"), Config.AlsoMargo);
        }
        // Has to stay after the last write, since the values set above reach the disk through this
        // call.
        ini.UpdateFile();
        return true;
    } catch (...) {
        library::SaveLastError();
        return false;
    }
}

// --- Installed programs -----------------------------------------------------------

void TInstalledProgramList::Clear()
{
    Items.clear();
    // -1 means that nothing is selected. FillInstalledProgramList moves it to 0 once the list has
    // an item.
    Selected = -1;
    ListedKinds.clear();
    Error.clear();
}

// The lines keep the order of Items, so an index into one is valid for the other.
QStringList TInstalledProgramList::SettingsLines() const
{
    QStringList lines;
    for (const TInstalledProgram& item : Items)
        lines << item.SettingsLine;
    return lines;
}

namespace
{

// Puts a backslash before quotes and backslashes, so that a value cannot end its own quoting: D:\a
// becomes D:\\a. GetSettingsLineValue drops these backslashes again, so the two functions must
// stay in step.
QString escapeValue(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (QChar ch : value) {
        if (ch == '"' || ch == '\\') out += '\\';
        out += ch;
    }
    return out;
}

} // namespace

QString TProgramSettingsLine::ToText() const
{
    // The order of this table is the order of the line, and its keys are the names to ask
    // GetSettingsLineValue for. The pointers refer to members of this object and are used only
    // within the call.
    const std::pair<const char*, const QString*> pairs[] = {
        {"ServerName", &ServerName},
        {"DBPath", &DBPath},
        {"UserName", &UserName},
        {"Password", &Password},
        {"MentesPath1", &MentesPath1},
        {"MentesPath2", &MentesPath2},
        {"MentesTipus", &MentesTipus},
        {"UtolsoCegKod", &UtolsoCegKod},
        {"ProgramPath", &ProgramPath},
        {"Verzioszam", &Verzioszam},
        {"UtolsoMentes", &UtolsoMentes},
        {"Program", &Program},
        {"CustomMentesPath", &CustomMentesPath},
        {"PortName", &PortName},
        {"CustomVisszatoltesPath", &CustomVisszatoltesPath},
        {"CustomFrissitesPath", &CustomFrissitesPath},
        {"CustomProgramMentesPath", &CustomProgramMentesPath},
        {"CustomProgramVisszatoltesPath", &CustomProgramVisszatoltesPath},
        {"ConnectionProtocol", &ConnectionProtocol},
        {"Felhasznalo", &Felhasznalo},
        {"MentesFileNameGenerate", &MentesFileNameGenerate},
    };
    QString line;
    for (const auto& [key, value] : pairs) {
        // The separator precedes the second and later pairs, so none is left at the end. Empty
        // values are written as well, as in PortName="".
        if (!line.isEmpty()) line += QStringLiteral("; ");
        line += QLatin1String(key) + QStringLiteral("=\"") + escapeValue(*value) + '"';
    }
    return line;
}

// Walks the line pair by pair and returns the first value whose key matches, ignoring case. In
// A="x;y"; B=2 a search for b reads x;y as one quoted value, goes on behind the semicolon that
// follows it, and then finds 2.
QString GetSettingsLineValue(const QString& Line, const QString& Name)
{
    const QString wanted = Name.trimmed().toUpper();
    int i = 0;
    const int n = static_cast<int>(Line.size());
    while (i < n) {
        const int eq = static_cast<int>(Line.indexOf('=', i));
        // Text without a further equals sign holds no pair, so the search ends there.
        if (eq < 0) break;
        const QString key = Line.mid(i, eq - i).trimmed();
        int j = eq + 1;
        while (j < n && Line[j] == ' ')
            ++j;
        QString value;
        if (j < n && Line[j] == '"') {
            ++j;
            while (j < n && Line[j] != '"') {
                // An escaped character is taken literally, so \" adds a quote without closing the
                // value. A backslash that is the last character of the line has nothing to escape
                // and is kept.
                if (Line[j] == '\\' && j + 1 < n) ++j;
                value += Line[j];
                ++j;
            }
            ++j; // the closing quote
            // Whatever stands between the closing quote and the next semicolon is skipped. If the
            // quote was never closed, j is past the end, no semicolon is found and the loop
            // finishes.
            const int semi = static_cast<int>(Line.indexOf(';', j));
            j = semi < 0 ? n : semi + 1;
        } else {
            // An unquoted value ends at the first semicolon, so it cannot contain one, and spaces
            // around it are dropped.
            const int semi = static_cast<int>(Line.indexOf(';', j));
            const int end = semi < 0 ? n : semi;
            value = Line.mid(j, end - j).trimmed();
            j = end + 1;
        }
        if (key.toUpper() == wanted) return value;
        i = j;
    }
    // A missing name and an empty value both come back as an empty string.
    return QString();
}

// Compares without regard to case, first with the product names of the kind table and then with
// fixed spellings with and without accents. 0 means unknown, and ReadInstalledProgramsFromRegistry
// drops such entries.
int IdentifyProgramKind(const QString& ProgramAzonosito)
{
    const QString id = ProgramAzonosito.toUpper();
    if (id.isEmpty()) return 0;
    for (int kind = 0; kind <= library::MaxProgramKind; ++kind) {
        const QString& name = ProgramKindInfo(kind).ProductName;
        if (!name.isEmpty() && name.toUpper() == id) return kind;
    }
    const auto is = [&](const char* a) { return id == QString::fromUtf8(a); };
    // The third test accepts whatever stands between TALVEXKETT and the final S, so a name whose
    // accented letter was damaged by a code page, such as TALVEXKETT?S, still gives kind 1.
    if (is("TALVEXKETTŐS") || is("TALVEXKETTOS") || (id.left(10) == QStringLiteral("TALVEXKETT") && id.endsWith('S')))
        return 1;
    if (is("TALVEXPÉNZTÁR") || is("TALVEXPENZTAR")) return 2;
    if (is("TALVEXSZÁMLÁZÓ") || is("TALVEXSZAMLAZO")) return 3;
    if (is("TALVEXBÉR") || is("TALVEXBER")) return 4;
    if (is("TALVEXEGYSZERES")) return 5;
    return 0;
}

namespace
{

// What one listed program carries while its row is built.
struct TListedProgram
{
    // Collects the values of one program as they pass through the registry, INI and local layers;
    // addListedProgram turns the final state into the list item.
    int Kind = 0;
    QString Caption;
    QString ServerName;
    QString DatabasePath;
    QString ProgramPath;
    QString UserName;
    QString Password;
    QString Verzioszam;
    QString PortName;
    QString UtolsoMentes;
    QString Mentes1;
    QString Mentes2;
    // This and the next member stay text because they go into the settings line as they were read,
    // without a numeric check.
    QString MentesIdopontTipus = QStringLiteral("0");
    QString MentesFileNameGenerate = QStringLiteral("0");
    qint32 UtolsoCeg = 0;
    QString SajatMentes, SajatVisszatoltes, SajatFrissites, SajatProgramMentes, SajatProgramVisszatoltes;
    // A program without an INI therefore counts as TCP, whereas LoadProgramKonfiguracio starts
    // from the local protocol.
    QString ConnectionProtocol = QStringLiteral("TCP");
    QString Felhasznalo;
    bool StoreSomeSettingsLocally = false;
};

// The [Program] keys that the local settings of a program may override.
void readOverridableKeys(const platform::TCustomIniFile& ini, TListedProgram& p)
{
    // The current value serves as default for its own key, so a file changes just what it
    // contains. If the main INI gives UtolsoCeg 3, a local file without that key leaves 3, and one
    // with 5 makes it 5. This is what lets the function run on both files in turn.
    p.Mentes1 = ini.ReadString(kProgram, QStringLiteral("ElsodlegesMentesiUtvonal"), p.Mentes1);
    p.Mentes2 = ini.ReadString(kProgram, QStringLiteral("MasodlagosMentesiUtvonal"), p.Mentes2);
    p.MentesIdopontTipus = ini.ReadString(kProgram, QStringLiteral("MentesIdopontTipus"), p.MentesIdopontTipus);
    p.MentesFileNameGenerate =
        ini.ReadString(kProgram, QStringLiteral("MentesFileNameGenerate"), p.MentesFileNameGenerate);
    p.UtolsoCeg = ini.ReadInteger(kProgram, QStringLiteral("UtolsoCeg"), p.UtolsoCeg);
    p.SajatMentes = ini.ReadString(kProgram, QStringLiteral("SajatMentesiUtvonal"), p.SajatMentes);
    p.SajatVisszatoltes = ini.ReadString(kProgram, QStringLiteral("SajatVisszatoltesiUtvonal"), p.SajatVisszatoltes);
    p.SajatFrissites = ini.ReadString(kProgram, QStringLiteral("SajatFrissitesiUtvonal"), p.SajatFrissites);
    p.SajatProgramMentes =
        ini.ReadString(kProgram, QStringLiteral("SajatProgramMentesiUtvonal"), p.SajatProgramMentes);
    p.SajatProgramVisszatoltes =
        ini.ReadString(kProgram, QStringLiteral("SajatProgramVisszatoltesiUtvonal"), p.SajatProgramVisszatoltes);
    p.Felhasznalo = ini.ReadString(kProgram, QStringLiteral("Felhasznalo"), p.Felhasznalo);
}

// The keys every listed program reads from its INI.
void readListedProgramIni(TListedProgram& p, const QString& iniName)
{
    const platform::TMemIniFile ini(iniName);
    // Values already taken from the registry act as defaults here, so the INI wins where both have
    // one.
    p.ServerName = ini.ReadString(kSQLServer, QStringLiteral("ServerName"), p.ServerName);
    p.DatabasePath = ini.ReadString(kSQLServer, QStringLiteral("DatabasePath"), p.DatabasePath);
    p.PortName = ini.ReadString(kSQLServer, QStringLiteral("PortName"), p.PortName);
    // A value that does not decode keeps the earlier one.
    for (auto [key, field] : {std::pair{QStringLiteral("UserInfo1"), &p.UserName},
                              std::pair{QStringLiteral("UserInfo2"), &p.Password}}) {
        if (!ini.ValueExists(kSQLServer, key)) continue;
        // Decoded into a local string first, and assigned only on success.
        QString clear;
        if (tryUnscramble(ini.ReadString(kSQLServer, key, QString()).trimmed(), clear)) *field = clear;
    }
    p.Verzioszam = ini.ReadString(kProgram, QStringLiteral("Verzioszam"), p.Verzioszam);
    p.UtolsoMentes = ini.ReadString(kProgram, QStringLiteral("UtolsoMentes"), p.UtolsoMentes);
    readOverridableKeys(ini, p);
    p.ConnectionProtocol = ini.ReadString(kSQLServer, QStringLiteral("ConnectionProtocol"), QStringLiteral("TCP"));
    p.StoreSomeSettingsLocally = ini.ReadBool(kProgram, QStringLiteral("StoreSomeSettingsLocally"), false);
}

// Must run after readListedProgramIni, which sets the flag tested here. A program that does not
// keep local settings, or whose local file is missing, keeps the values of its main INI.
void readLocalSettings(TListedProgram& p, const TKarbantartasAdatok& job)
{
    if (!p.StoreSomeSettingsLocally) return;
    const QString iniName = LocalSettingsFolder(p.Kind, job) + ProgramKindInfo(p.Kind).IniFile;
    if (!isFile(iniName)) return;
    readOverridableKeys(platform::TMemIniFile(iniName), p);
}

// The list item, the backup-path and version defaults and the settings line.
void addListedProgram(TListedProgram& p, TInstalledProgramList& list)
{
    const bool tcp = IsTCPProtocolName(p.ConnectionProtocol);
    TInstalledProgram item;
    item.Kind = p.Kind;
    item.Caption = p.Caption;
    item.Verzioszam = p.Verzioszam;
    item.UtolsoMentes = p.UtolsoMentes;
    item.ConnectionString = BuildConnectionString(p.ServerName, p.DatabasePath, p.PortName, false, tcp);
    item.ProgramPath = p.ProgramPath;
    // The defaults are filled in only if the program folder exists. A program whose folder is gone
    // is still listed, with these values as they were read.
    if (isDir(p.ProgramPath)) {
        QString base = p.ProgramPath.trimmed();
        // The slash is removed before the folder name is joined, so "/opt/x/" gives
        // "/opt/x/Mentes/" with no doubled separator.
        if (base.endsWith('/')) base.chop(1);
        const QString backup = base.trimmed() + QStringLiteral("/Mentes/");
        if (p.Mentes1.isEmpty()) p.Mentes1 = backup;
        if (p.Mentes2.isEmpty()) p.Mentes2 = backup;
        // The version of the executable is the last resort after registry and INI. The file name
        // is appended directly, which relies on ProgramPath ending in a slash.
        if (p.Verzioszam.isEmpty())
            p.Verzioszam = library::GetFileVersionInfoValue(p.ProgramPath + ProgramKindInfo(p.Kind).ExeFile,
                                                            QStringLiteral("ProductVersion"));
    }
    TProgramSettingsLine line;
    line.ServerName = p.ServerName;
    line.DBPath = p.DatabasePath;
    line.UserName = p.UserName;
    line.Password = p.Password;
    line.MentesPath1 = p.Mentes1;
    line.MentesPath2 = p.Mentes2;
    line.MentesTipus = p.MentesIdopontTipus;
    line.UtolsoCegKod = QString::number(p.UtolsoCeg);
    line.ProgramPath = p.ProgramPath;
    line.Verzioszam = p.Verzioszam;
    line.UtolsoMentes = p.UtolsoMentes;
    line.Program = QString::number(p.Kind);
    line.CustomMentesPath = p.SajatMentes;
    line.PortName = p.PortName;
    line.CustomVisszatoltesPath = p.SajatVisszatoltes;
    line.CustomFrissitesPath = p.SajatFrissites;
    line.CustomProgramMentesPath = p.SajatProgramMentes;
    line.CustomProgramVisszatoltesPath = p.SajatProgramVisszatoltes;
    // Written from the evaluated flag, not from the text read, so the line holds TCP or Local
    // however the source spelled it.
    line.ConnectionProtocol = protocolText(tcp ? 1 : 0);
    line.Felhasznalo = p.Felhasznalo;
    line.MentesFileNameGenerate = p.MentesFileNameGenerate;
    item.SettingsLine = line.ToText();
    list.Items << item;
    // Items and ListedKinds grow together here. The preset step of
    // ReadInstalledProgramsFromRegistry relies on ListedKinds to avoid listing a kind again.
    list.ListedKinds << p.Kind;
}

// These kinds are shown for update jobs alone: 9, 10, 12 and 16 to 19, but not 11 or 15.
bool kindOnlyForUpdate(int kind)
{
    return kind == 9 || kind == 10 || kind == 12 || (kind >= 16 && kind <= 19);
}

QString ownFolder(const TKarbantartasAdatok& job)
{
    return IncludeTrailingSlash(job.Karbantarto.ProgramPath);
}

} // namespace

// The presence of the kind's INI beside the maintenance program is the sole sign of an installed
// program here. The registry is not consulted, so the values come from that INI and the local
// settings.
void AddProgramFromOwnFolder(std::uint8_t Kind, TInstalledProgramList& List, TKarbantartasAdatok& Job)
{
    const library::TProgramKindInfo& info = ProgramKindInfo(Kind);
    const QString folder = ownFolder(Job);
    if (info.IniFile.isEmpty() || !isFile(folder + info.IniFile)) return;
    TListedProgram p;
    p.Kind = Kind;
    p.Caption = info.ProductName;
    p.ProgramPath = folder;
    readListedProgramIni(p, folder + info.IniFile);
    readLocalSettings(p, Job);
    addListedProgram(p, List);
}

// Adds the programs registered under one root, then the job's preset program, and if the list is
// still empty, those beside the maintenance program. It appends to List without clearing it, so it
// can be called for several roots in turn. It may also fill in the program data of Job.
void ReadInstalledProgramsFromRegistry(const QString& Root, TInstalledProgramList& List, TKarbantartasAdatok& Job)
{
    const QString own = ownFolder(Job);
    QStringList subkeys;
    {
        library::TRegistryData reg(library::RegRootLocalMachine, Root, false);
        // A root that cannot be opened gives no names, and the preset and fallback steps still
        // run.
        if (reg.Opened()) subkeys = reg.SubkeyNames();
    }
    // Trailing backslashes are removed so that the join below puts exactly one between root and
    // subkey.
    QString rootKey = Root.trimmed();
    while (rootKey.endsWith('\\'))
        rootKey.chop(1);
    for (const QString& name : subkeys) {
        library::TRegistryData sub(library::RegRootLocalMachine, rootKey + '\\' + name, false);
        if (!sub.Opened()) continue;
        TListedProgram p;
        p.Caption = sub.ReadString(QStringLiteral("ProgramAzonosito"), QString()).trimmed();
        p.ServerName = sub.ReadString(QStringLiteral("ServerName"), QStringLiteral("localhost"));
        p.DatabasePath = sub.ReadString(QStringLiteral("DatabasePath"), QString());
        QString path = sub.ReadString(QStringLiteral("ProgramPath"), Job.Karbantarto.ProgramPath).trimmed();
        // With or without a final slash the stored path ends up with one, so "/opt/a" and
        // "/opt/a/" give the same result.
        if (path.endsWith('/')) path.chop(1);
        p.ProgramPath = path + '/';
        // A stored credential that does not decode makes the entry unusable: it
        // is left out and the others are still listed.
        bool credentialsOk = true;
        for (auto [key, field] : {std::pair{QStringLiteral("UserInfo1"), &p.UserName},
                                  std::pair{QStringLiteral("UserInfo2"), &p.Password}}) {
            // An empty or missing credential is not a failure; the field just stays empty and the
            // INI may fill it later.
            const QString stored = sub.ReadString(key, QString()).trimmed();
            if (!stored.isEmpty() && !tryUnscramble(stored, *field)) credentialsOk = false;
        }
        if (!credentialsOk) continue;
        p.Kind = IdentifyProgramKind(p.Caption);
        if (p.Caption.isEmpty() || p.Kind == 0) continue;
        // Kinds meant for updates alone are hidden from other kinds of job.
        if (kindOnlyForUpdate(p.Kind) && Job.KarbantartasInfo.Karbantartas != kmUpdate) continue;
        const QString iniFile = ProgramKindInfo(p.Kind).IniFile;
        // An INI beside the maintenance program takes precedence over the registered path, and the
        // program is then treated as installed there.
        if (!iniFile.isEmpty() && isFile(own + iniFile)) p.ProgramPath = own;
        if (!iniFile.isEmpty() && isFile(p.ProgramPath + iniFile)) readListedProgramIni(p, p.ProgramPath + iniFile);
        readLocalSettings(p, Job);
        addListedProgram(p, List);
    }

    // The preset program of the job.
    const int preset = Job.Program.ProgramKod;
    const library::TProgramKindInfo& info = ProgramKindInfo(preset);
    // Zero means no preset. The check of ListedKinds keeps out a program that is already in the
    // list, including one added by a call for an earlier root.
    if (preset != 0 && !List.ListedKinds.contains(preset) && !info.IniFile.isEmpty()) {
        const QString path = Job.Program.ProgramPath.trimmed().isEmpty()
                                 ? own
                                 : IncludeTrailingSlash(Job.Program.ProgramPath.trimmed());
        // The job's program data is completed only when the INI is found, so otherwise Job stays
        // as it was given.
        if (isFile(path + info.IniFile)) {
            Job.Program.ProgramAzonosito = info.ProductName.left(30);
            Job.Program.ProgramNev = info.Description.left(100);
            Job.Program.ProgramExeName = info.ExeFile;
            Job.Program.ProgramPath = path;
            TListedProgram p;
            p.Kind = preset;
            p.Caption = info.ProductName;
            p.ProgramPath = path;
            readListedProgramIni(p, path + info.IniFile);
            Job.Program.Verzioszam = p.Verzioszam.left(12);
            // Taken before the local settings are applied, so the job gets the value of the main
            // INI, while the settings line can carry a local override.
            Job.Program.UtolsoCegKod = p.UtolsoCeg;
            readLocalSettings(p, Job);
            addListedProgram(p, List);
        }
    }

    // Nothing registered and nothing preset: the programs beside us.
    if (List.Items.isEmpty() && Job.Program.ProgramKod == 0) {
        // Starts at 1 because 0 stands for an unknown program.
        for (int kind = 1; kind <= library::MaxProgramKind; ++kind)
            AddProgramFromOwnFolder(static_cast<std::uint8_t>(kind), List, Job);
    }
}

// Rebuilds the list from nothing. The outcome is reported through List itself: Selected is 0 if
// something was found, and Error is filled if the search failed.
void FillInstalledProgramList(TInstalledProgramList& List, TKarbantartasAdatok& Job)
{
    List.Clear();
    library::ClearLastError();
    try {
        // The order of the two roots matters: entries of the first come first in the list, and the
        // first item is the one selected below.
        ReadInstalledProgramsFromRegistry(QStringLiteral("SOFTWARE\\Pelrand\\"), List, Job);
        ReadInstalledProgramsFromRegistry(QStringLiteral("SOFTWARE\\Talvex\\"), List, Job);
        if (!List.Items.isEmpty()) List.Selected = 0;
    } catch (...) {
        // Programs added before the exception stay in the list, but Selected remains -1. The text
        // is converted to markup for display only; List.Error keeps the plain form.
        library::SaveLastErrorEx();
        List.Error = library::LastErrorMessage();
        library::ShowErrorMessage(library::PlainTextToMarkup(List.Error), library::CaptionError);
    }
}

} // namespace maintenance
