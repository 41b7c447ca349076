#pragma once

// The maker's installed programs and their configuration: the connection
// record, one program's stored configuration (registry and its INI file), the
// values the maintenance program carries built in, and the list of installed
// programs that the wizard offers. The catalogue of program kinds itself is
// library/ProgramCatalogue.h, shared with the tax-return program.

#include "library/ProgramCatalogue.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace maintenance
{

struct TKarbantartasAdatok;

// One Firebird connection. Every text has a length limit of the stored record;
// longer values are cut when set.
class TFBConnectionSettings
{
public:
    static constexpr int ServerNameLimit = 250;
    static constexpr int DatabasePathLimit = 250;
    static constexpr int UserNameLimit = 32;
    // Firebird 3 counts every character of a password, so the whole password
    // of the configuration is kept (the older record cut it to 8).
    static constexpr int PasswordLimit = 32;
    static constexpr int PortNameLimit = 24;

    QString ServerName() const { return m_serverName; }
    void SetServerName(const QString& value) { m_serverName = value.left(ServerNameLimit); }
    QString DatabasePath() const { return m_databasePath; }
    void SetDatabasePath(const QString& value) { m_databasePath = value.left(DatabasePathLimit); }
    QString UserName() const { return m_userName; }
    void SetUserName(const QString& value) { m_userName = value.left(UserNameLimit); }
    QString Password() const { return m_password; }
    void SetPassword(const QString& value) { m_password = value.left(PasswordLimit); }
    QString PortName() const { return m_portName; }
    void SetPortName(const QString& value) { m_portName = value.left(PortNameLimit); }
    // 1 TCP, 0 local.
    std::uint8_t Protocol() const { return m_protocol; }
    void SetProtocol(std::uint8_t value) { m_protocol = value; }

private:
    QString m_serverName;
    QString m_databasePath;
    QString m_userName;
    QString m_password;
    QString m_portName;
    std::uint8_t m_protocol = 0;
};

// How one program's databases are reached. The job record carries the same
// block, and the two are copied into each other as a whole. User name and
// password are clear text in memory; files and the registry hold them
// scrambled.
struct TConnectionBlock
{
    QString ServerName;   // 250
    QString DatabasePath; // 250
    QString DatabaseFile; // 50: the database within DatabasePath
    QString UserInfo1;    // 32: user name
    QString UserInfo2;    // 32: password
    QString PortName;     // 24
    bool WithLocalHost = true;
    std::uint8_t ConnectionProtocol = 1; // 1 TCP, 0 local
    TFBConnectionSettings Settings;
    QString Tulajdonos; // 32: owner of the last company database examined

    // Cuts every text to the length the stored record holds.
    void CutToLimits();
};

// One installed program's configuration.
struct TProgramKonfiguracio
{
    TConnectionBlock Connection;

    QString Verzioszam; // 12
    QString ElsodlegesMentesiUtvonal;
    QString MasodlagosMentesiUtvonal;
    QString SajatMentesiUtvonal;
    QString SajatVisszatoltesiUtvonal;
    QString SajatFrissitesiUtvonal;
    qint32 MentesIdopontTipus = 1;
    std::uint8_t MentesFileNameGenerate = 1;
    bool ValtozasokTiltas = false;
    QString ValtozasokVer; // 12
    // 22: the stamp the engines write ("yyyy. mm. dd. hh:nn:ss").
    QString UtolsoMentes;
    qint32 UtolsoCeg = 0;
    bool TelepitesBefejezve = false;
    bool Halozatos = false;
    QString Hatterkep; // 250
    bool Altalanos = false;
    bool Karakteres = false;
    QString Kodtabla;    // 10
    QString PrinterName; // 200
    qint32 BalMargo = 0;
    qint32 FelsoMargo = 0;
    qint32 JobbMargo = 0;
    qint32 AlsoMargo = 0;
    bool FrissitesMindenEsetben = false;
    bool HibakeresesiMod = false;
    QString Felhasznalo; // 20
    bool StoreSomeSettingsLocally = false;

    void CutToLimits();
};

void InitConnectionBlock(TProgramKonfiguracio& Config);
void InitConnectionBlock(TConnectionBlock& Block);
void InitProgramKonfiguracio(TProgramKonfiguracio& Config);

// --- Values the program carries built in ------------------------------------

// The values that the old programs had compiled in, kept as settings with the
// same roles. Defaults are built in; the program's settings file
// ("Ostrel.ini" beside the executable, section [BuiltIn]) overrides them.
// Credentials there are stored scrambled under the default key, never in clear.
struct TBuiltInSettings
{
    // 16 characters shared by every program of the maker.
    QString ScramblerKey;
    // Kinds 1..5, scrambled under ScramblerKey.
    QString ScrambledUser[6];
    QString ScrambledPassword[6];
    // The server administrator's preset password, scrambled.
    QString ScrambledAdminPassword;
    // Recipient of e-mailed backups.
    QString BackupEMail;
    // The maker's support, which receives the version list.
    QString SupportEMail;
    // The wizard's hidden key for the job-record window (a key sequence text).
    QString JobRecordKey;
};

const QString& BuiltInSettingsFileName(); // "Ostrel.ini"
// The settings in effect (loaded on first use from the maintenance program's
// folder of the job record).
const TBuiltInSettings& BuiltInSettings();
// Loads the settings from the file (defaults for what it does not hold) and
// makes them the ones in effect; '' restores the defaults.
void LoadBuiltInSettings(const QString& FileName);
QString ScramblerKey();
// The administrator's preset password in clear.
QString DefaultAdminPassword();

// --- Unit state ---------------------------------------------------------------

// Folder of the program being worked on, with a trailing "/".
QString& ProgramFolder();
QString& DefaultDatabasePath();
QString& DefaultDatabaseUser();
QString& DefaultDatabasePassword();
// 12 characters; set by LoadProgramKonfiguracio.
QString& CurrentProgramVersion();

// For kinds 1-5 (low 7 bits of Kind) sets DefaultDatabaseUser and
// DefaultDatabasePassword, decoded with Unscramble, else scrambled under the
// key in effect; other kinds leave them as they are.
void SelectBuiltInCredentials(std::uint8_t Kind, bool Unscramble);

// The registry key of a kind: "SOFTWARE\Pelrand\" + its subkey.
QString ProgramRegistryKey(int Kind);
// Folder for settings kept on this machine when the program lies on a
// network drive; see LoadProgramKonfiguracio's callers.
QString LocalSettingsFolder(int Kind, const TKarbantartasAdatok& Job);

// Never raise: false leaves the reason as the last-error message.
bool LoadProgramKonfiguracio(TProgramKonfiguracio& Config, std::uint8_t Kind);
bool SaveProgramKonfiguracio(const TProgramKonfiguracio& Config, std::uint8_t Kind, bool WithConnection);

// Appends "/" when the path uses "/" and does not end in it, "\" when it uses
// only "\" and does not end in one; an empty path gets "/".
QString IncludeDatabasePathDelimiter(const QString& Path);
// One trailing "/" (none added to an empty text).
QString IncludeTrailingSlash(const QString& Path);

// --- Installed programs ---------------------------------------------------------

// One row of the wizard's program list.
struct TInstalledProgram
{
    int Kind = 0;
    QString Caption; // the registry's identifier or the product name
    QString Verzioszam;
    QString UtolsoMentes;
    QString ConnectionString;
    QString ProgramPath;
    // The program settings line of the row.
    QString SettingsLine;
};

// What the program page shows: rows in list order and the selected row.
struct TInstalledProgramList
{
    QList<TInstalledProgram> Items;
    int Selected = -1;
    QList<int> ListedKinds;
    // Set when the listing stopped on an error (shown as "Hiba").
    QString Error;

    void Clear();
    QStringList SettingsLines() const;
};

// Builds the list from the registry roots "SOFTWARE\Pelrand\" and
// "SOFTWARE\Talvex\", the preset program of the job and, when nothing was
// found, the programs whose INI lies beside the maintenance program. May
// change the job's program path and version (the preset program).
void FillInstalledProgramList(TInstalledProgramList& List, TKarbantartasAdatok& Job);
void ReadInstalledProgramsFromRegistry(const QString& Root, TInstalledProgramList& List, TKarbantartasAdatok& Job);
void AddProgramFromOwnFolder(std::uint8_t Kind, TInstalledProgramList& List, TKarbantartasAdatok& Job);

// The kind a registry identifier names (0 when none), older spellings included.
int IdentifyProgramKind(const QString& ProgramAzonosito);

// The program settings line: pairs key="value" joined by "; ". Values escape
// "\" and '"' with a backslash, so any value reads back whole.
struct TProgramSettingsLine
{
    QString ServerName, DBPath, UserName, Password, MentesPath1, MentesPath2, MentesTipus, UtolsoCegKod,
        ProgramPath, Verzioszam, UtolsoMentes, Program, CustomMentesPath, PortName, CustomVisszatoltesPath,
        CustomFrissitesPath, CustomProgramMentesPath, CustomProgramVisszatoltesPath, ConnectionProtocol,
        Felhasznalo, MentesFileNameGenerate;

    QString ToText() const;
};
// The value of Name in a settings line (names ignore case); '' when absent.
QString GetSettingsLineValue(const QString& Line, const QString& Name);

} // namespace maintenance
