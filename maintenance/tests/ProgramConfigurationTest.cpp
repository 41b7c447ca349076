// The installed-program model: configuration load and save over the registry
// store and the program INI, the installed-program list and the built-in
// values, on a private registry root and temporary folders.

#include "library/GeneralCommon.h"
#include "library/TalvexCrypt.h"
#include "maintenance/TalvexFBKarbantartas.h"
#include "maintenance/TalvexProgramUnit.h"
#include "platform/Codecs.h"
#include "platform/RegistryStore.h"
#include "maintenance/tests/MaintenanceTestFiles.h"
#include "testsupport/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

using namespace maintenance;

using namespace maintenance_tests;

namespace
{




// Encodes clear text as it would be stored in the registry or an INI, with the key that is active
// at the moment of the call. SetUp reloads the built-in settings first, so an encoded value can be
// read back as long as the test does not load another key in between.
QString scramble(const QString& clear)
{
    return library::ScrambleToHex(clear, ScramblerKey(), 1, 2);
}

// Gives each test a clean registry, two separate temporary folders and freshly loaded global
// settings. The two folders have different roles: m_own stands for the maintenance program's
// folder, which the list scans for INI files, while ProgramFolder() is where configuration load
// and save look for them. A test that writes its INI into the wrong one sees defaults instead of
// its values.
class ProgramConfiguration : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Both product roots are deleted because entries written by an earlier test, or by an
        // earlier pass of a loop that calls SetUp again, would otherwise show up in the program
        // list.
        m_registry.DeleteKey(QStringLiteral("SOFTWARE\\Pelrand"));
        m_registry.DeleteKey(QStringLiteral("SOFTWARE\\Talvex"));
        m_own = testsupport::NewTempFolder() + '/';
        SetMaintenanceProgramFolder(m_own);
        // The built-in settings are loaded before the job record is initialised, because the
        // record takes values from them: a BackupEMail in a settings file ends up in the job's
        // EMail.
        LoadBuiltInSettings(QString());
        InitKarbantartasAdatok(m_job);
        ProgramFolder() = testsupport::NewTempFolder() + '/';
        // These accessors return references to process-wide values. SelectBuiltInCredentials
        // overwrites the user and password, so they are set again for each test to keep the tests
        // independent of their order.
        DefaultDatabasePath() = QStringLiteral("/adat/alap/");
        DefaultDatabaseUser() = QStringLiteral("ALAP");
        DefaultDatabasePassword() = QStringLiteral("alapjelszo");
    }
    void TearDown() override
    {
        // The maintenance folder and the built-in settings outlive the fixture object, so a folder
        // override or a scrambler key loaded by one test has to be undone here.
        SetMaintenanceProgramFolder(QString());
        LoadBuiltInSettings(QString());
    }

    // A registry entry below SOFTWARE\Pelrand.
    void registerProgram(const QString& subkey, const QMap<QString, QString>& values,
                         const QString& root = QStringLiteral("SOFTWARE\\Pelrand\\"))
    {
        // Values are merged into the key: names written by an earlier call and not repeated stay
        // as they were. LoadFollowsRegistryIniAndKind relies on this when it changes the server
        // name and expects the earlier DatabasePath to be there still. The ASSERT leaves this
        // helper, not the calling test.
        for (auto it = values.begin(); it != values.end(); ++it)
            ASSERT_TRUE(m_registry.WriteValue(root + subkey, it.key(), platform::RegistryValue::FromString(it.value())));
    }

    // Runs the list for one maintenance operation and fails the test if the list as a whole
    // reports an error. The check is an EXPECT because ASSERT cannot be used in a function that
    // returns a value. The shared m_job is passed in and can be changed by the call, which
    // PresetProgramAndFolderScan checks afterwards.
    QList<TInstalledProgram> list(std::uint8_t operation = 0)
    {
        m_job.KarbantartasInfo.Karbantartas = operation;
        TInstalledProgramList programs;
        FillInstalledProgramList(programs, m_job);
        EXPECT_EQ(programs.Error, QString());
        return programs.Items;
    }

    // Declared with the LocalMachine hive, so the keys that the tests write and delete are
    // relative to that hive.
    platform::RegistryStore m_registry{platform::RegistryHive::LocalMachine};
    QString m_own;
    TKarbantartasAdatok m_job;
};

} // namespace

TEST_F(ProgramConfiguration, RegistryIdentifiersAndKindFilter)
{
    // One identifier as found in the registry, the kind it must be recognised as, and the
    // operation under which the list is asked for. Rows without a third value run with operation
    // 0.
    struct Case
    {
        QString identifier;
        int kind; // 0: not listed
        std::uint8_t operation = 0;
    };
    // The first three rows are one product: letter case does not matter, and the accented letter
    // may be missing its accent or be replaced by another character, as in TalvexKettXs. The last
    // rows show that the operation filters too: Bevallások is dropped for operation 1 but listed
    // as kind 10 for operation 3.
    const Case cases[] = {
        {QString::fromUtf8("talvexkettős"), 1},
        {QString::fromUtf8("TalvexKettXs"), 1},
        {QStringLiteral("TALVEXKETTOS"), 1},
        {QString::fromUtf8("TalvexPénztár"), 2},
        {QStringLiteral("TalvexBer"), 4},
        {QStringLiteral("TalvexEgyszeres"), 5},
        {QString::fromUtf8("TalvexOktatás"), 14},
        {QStringLiteral("Ismeretlen"), 0},
        {QString(), 0},
        {QString::fromUtf8("Bevallások"), 0, 1},
        {QString::fromUtf8("Bevallások"), 10, 3},
        {QString::fromUtf8("TalvexFrissítő"), 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.identifier.toStdString());
        // A second SetUp inside the test gives each row an empty registry and a new, empty m_own,
        // so the result depends on this row's entry alone.
        SetUp();
        // The spaces around the identifier check that it is trimmed before it is compared and
        // before it becomes the caption. The path is given without a closing slash to check that
        // one is added.
        registerProgram(QStringLiteral("Egy"), {{"ProgramAzonosito", "  " + c.identifier + " "},
                                                {"ProgramPath", m_own + "nincs"}});
        // Something beside the maintenance program that the scan would find.
        const QList<TInstalledProgram> items = list(c.operation);
        if (c.kind == 0) {
            EXPECT_TRUE(items.isEmpty());
            // An unlisted row has no item to inspect, so the loop must go on before the checks
            // below index items[0].
            continue;
        }
        ASSERT_EQ(items.size(), 1);
        EXPECT_EQ(items[0].Kind, c.kind);
        EXPECT_EQ(items[0].Caption, c.identifier.trimmed());
        // The folder "nincs" was never created, so a registered program is listed even when its
        // folder does not exist.
        EXPECT_EQ(items[0].ProgramPath, m_own + "nincs/");
    }
}

TEST_F(ProgramConfiguration, ListedProgramReadsItsIniAndDefaults)
{
    const QString program = testsupport::NewTempFolder();
    // The registry and the INI disagree on the server on purpose. The INI's "szerver" must win
    // over "regszerver", while the user name, which the INI does not give, must still come from
    // the registry.
    registerProgram(QStringLiteral("Ber"), {{"ProgramAzonosito", QString::fromUtf8("TalvexBér")},
                                            {"ProgramPath", program + "/"},
                                            {"ServerName", "regszerver"},
                                            {"UserInfo1", scramble("REGUSER")}});
    // No primary backup path, a secondary one, a password with a quote.
    writeIni(program + "/TalvexBer.ini",
             "[SQLServer]\nServerName=szerver\nDatabasePath=/srv/ber/\nPortName=3050\nUserInfo2=" +
                 scramble("je\"l;sz\\o") + "\n[Program]\nVerzioszam=4.12\nMasodlagosMentesiUtvonal=/mentes/2/\n"
                 "UtolsoMentes=2024. 01. 02. 10:11:12\nUtolsoCeg=17\n");
    // An entry whose stored user name cannot be decoded is left out alone.
    registerProgram(QStringLiteral("Rossz"), {{"ProgramAzonosito", QStringLiteral("TalvexEgyszeres")},
                                              {"UserInfo1", QStringLiteral("not hex")}});
    const QList<TInstalledProgram> items = list();
    // Of the two registered programs one remains. Together with the empty Error checked in list(),
    // this shows that an undecodable entry is skipped without failing the whole list.
    ASSERT_EQ(items.size(), 1);
    const TInstalledProgram& p = items[0];
    EXPECT_EQ(p.Kind, 4);
    EXPECT_EQ(p.Verzioszam, "4.12");
    EXPECT_EQ(p.UtolsoMentes, "2024. 01. 02. 10:11:12");
    // The form is server/port:path, here built from szerver, 3050 and /srv/ber/ of the INI.
    EXPECT_EQ(p.ConnectionString, "szerver/3050:/srv/ber/");
    const QString line = p.SettingsLine;
    // Without a primary backup path in the INI, the Mentes folder below the program's own folder
    // is used.
    EXPECT_EQ(GetSettingsLineValue(line, "MentesPath1"), program + "/Mentes/");
    EXPECT_EQ(GetSettingsLineValue(line, "MentesPath2"), "/mentes/2/");
    EXPECT_EQ(GetSettingsLineValue(line, "UserName"), "REGUSER");
    // The name is asked for in lower case although the line writes Password, so the lookup ignores
    // case. The quote, semicolon and backslash in the value must survive both the scrambling and
    // the quoting of the settings line.
    EXPECT_EQ(GetSettingsLineValue(line, "password"), "je\"l;sz\\o");
    EXPECT_EQ(GetSettingsLineValue(line, "UtolsoCegKod"), "17");
    EXPECT_EQ(GetSettingsLineValue(line, "Program"), "4");
    EXPECT_EQ(GetSettingsLineValue(line, "ConnectionProtocol"), "TCP");
    EXPECT_EQ(GetSettingsLineValue(line, "MentesTipus"), "0");
    // An unknown name gives an empty text, which a caller cannot tell apart from a field that is
    // present but empty.
    EXPECT_EQ(GetSettingsLineValue(line, "Nincs"), "");
}

TEST_F(ProgramConfiguration, PresetProgramAndFolderScan)
{
    // Nothing registered and no kind named: every kind whose INI lies beside
    // the maintenance program, in kind order, captioned by its product name.
    writeIni(m_own + "TalvexOktatas.ini", "[Program]\nVerzioszam=1.0\n");
    // The files are written in the order 14, 1, 10 so that the expected order 1, 10, 14 can only
    // come from sorting by kind. The upper-case [PROGRAM] section checks that section names are
    // matched without regard to case; its version is read back below as 3.0.
    writeIni(m_own + "TalvexKettos.ini", "[Program]\nVerzioszam=2.0\n");
    writeIni(m_own + "Duvedoredi.ini", "[PROGRAM]\nVerzioszam=3.0\n");
    QList<TInstalledProgram> items = list();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0].Caption, QString::fromUtf8("TalvexKettős"));
    EXPECT_EQ(items[1].Caption, QString::fromUtf8("Bevallások"));
    EXPECT_EQ(items[2].Caption, QString::fromUtf8("TalvexOktatás"));
    EXPECT_EQ(items[1].ProgramPath, m_own);

    // A named kind: only that program, once, and the job learns about it.
    InitKarbantartasAdatok(m_job);
    // The kind must be set after the job is initialised again. All three INI files still lie in
    // m_own, so getting a single item proves that the named kind narrows the scan.
    m_job.Program.ProgramKod = 10;
    items = list(3);
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].Kind, 10);
    // The path, version and identifier are written back into the job itself, so later steps can
    // use the program without searching the list.
    EXPECT_EQ(m_job.Program.ProgramPath, m_own);
    EXPECT_EQ(m_job.Program.Verzioszam, "3.0");
    EXPECT_EQ(m_job.Program.ProgramAzonosito, QString::fromUtf8("Bevallások"));
}

TEST_F(ProgramConfiguration, LoadFollowsRegistryIniAndKind)
{
    // The same record is reused for the loads below. Some values are carried over from one load to
    // the next, so the order of the steps in this test matters.
    TProgramKonfiguracio c;
    // No INI: the defaults of the record stay.
    EXPECT_TRUE(LoadProgramKonfiguracio(c, 1));
    // With no INI file the backup timing and file name fields are 1. Further down, an INI that
    // exists but lacks these keys gives 0, so a missing file and a missing key are different
    // cases.
    EXPECT_EQ(c.MentesIdopontTipus, 1);
    EXPECT_EQ(c.MentesFileNameGenerate, 1);
    EXPECT_EQ(c.Connection.ServerName, "localhost");
    EXPECT_EQ(c.Connection.DatabasePath, "/adat/alap/");
    EXPECT_EQ(c.Connection.UserInfo2, "alapjelszo");

    // "LocalHost" counts as local: the registry's database path is not used.
    registerProgram(QStringLiteral("TalvexKettos"), {{"ServerName", " LocalHost "}, {"DatabasePath", "/reg/db/"},
                                                     {"Verzioszam", "9.9"}});
    EXPECT_TRUE(LoadProgramKonfiguracio(c, 1));
    // The stored text is trimmed but keeps its letter case; the comparison with localhost ignores
    // case.
    EXPECT_EQ(c.Connection.ServerName, "LocalHost");
    EXPECT_EQ(c.Connection.DatabasePath, "/adat/alap/");
    // Loading also sets the process-wide program version, here from the registry because there is
    // no INI.
    EXPECT_EQ(CurrentProgramVersion(), "9.9");
    // Only the server name changes. The DatabasePath from the earlier call is still in the key,
    // and with a remote server it is now used.
    registerProgram(QStringLiteral("TalvexKettos"), {{"ServerName", "tavoli"}});
    EXPECT_TRUE(LoadProgramKonfiguracio(c, 1));
    EXPECT_EQ(c.Connection.DatabasePath, "/reg/db/");

    // An INI without the backup and timing keys.
    writeIni(ProgramFolder() + "TalvexKettos.ini", "[SQLServer]\nDatabasePath=D:\\Adat\n[Program]\nUtolsoCeg=3\n");
    // This file gives a code page for kind 4, so the check further down shows that the printing
    // keys are not read for that kind even when they are present.
    writeIni(ProgramFolder() + "TalvexBer.ini", "[Nyomtatas]\nKodtabla=1250\n");
    c.Kodtabla = "elozo";
    c.BalMargo = 7;
    EXPECT_TRUE(LoadProgramKonfiguracio(c, 1));
    EXPECT_EQ(c.MentesIdopontTipus, 0);
    EXPECT_EQ(c.MentesFileNameGenerate, 0);
    // A missing primary path falls back to the Mentes folder, while a missing own path becomes
    // "/", the same result that adding a closing delimiter to an empty path gives.
    EXPECT_EQ(c.ElsodlegesMentesiUtvonal, ProgramFolder() + "Mentes/");
    EXPECT_EQ(c.SajatMentesiUtvonal, "/");
    // The closing delimiter follows the style of the path, so D:\Adat is closed with a backslash
    // and not with a slash.
    EXPECT_EQ(c.Connection.DatabasePath, "D:\\Adat\\");
    EXPECT_EQ(c.UtolsoCeg, 3);
    EXPECT_TRUE(c.Altalanos);
    EXPECT_FALSE(c.Karakteres);
    // The earlier values "elozo" and 7 are replaced by defaults although the INI has no printing
    // section, so for kind 1 a load resets these fields.
    EXPECT_EQ(c.Kodtabla, "852");
    EXPECT_EQ(c.PrinterName, "");
    EXPECT_EQ(c.BalMargo, 0);
    // Kind 4 leaves the printing fields as they were.
    c.Kodtabla = "elozo";
    c.BalMargo = 7;
    EXPECT_TRUE(LoadProgramKonfiguracio(c, 4));
    EXPECT_EQ(c.Kodtabla, "elozo");
    EXPECT_EQ(c.BalMargo, 7);

    // A stored credential that does not decode fails the load with a reason.
    writeIni(ProgramFolder() + "TalvexKettos.ini", "[SQLServer]\nUserInfo1=XYZ\n");
    EXPECT_FALSE(LoadProgramKonfiguracio(c, 1));
    EXPECT_FALSE(library::LastErrorMessage().isEmpty());
}

TEST_F(ProgramConfiguration, SaveKeepsTheFileAndRoundTrips)
{
    TProgramKonfiguracio c;
    InitProgramKonfiguracio(c);
    // The connection values differ from the defaults, and the texts contain accented letters, so a
    // field that is not saved or is saved in the wrong encoding shows up when the file is loaded
    // again.
    c.Connection.ServerName = "szerver";
    c.Connection.DatabasePath = "/adat/";
    c.Connection.UserInfo1 = QString::fromUtf8("Kőműves");
    c.Connection.UserInfo2 = QStringLiteral("hosszú-jelszó-12345");
    c.Connection.ConnectionProtocol = 0;
    c.Verzioszam = "1.2.3";
    c.Felhasznalo = QString::fromUtf8("Éva");
    c.UtolsoMentes = "2024. 05. 06. 07:08:09";

    // A new file: created with the version, owner-only as it holds credentials.
    ASSERT_TRUE(SaveProgramKonfiguracio(c, 1, true)) << library::LastErrorMessage().toStdString();
    const QString ini = ProgramFolder() + "TalvexKettos.ini";
    // The permission bits are masked with the group and other read bits; a result of 0 means that
    // neither may read the file.
    EXPECT_EQ(QFileInfo(ini).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
    TProgramKonfiguracio back;
    ASSERT_TRUE(LoadProgramKonfiguracio(back, 1));
    EXPECT_EQ(back.Connection.UserInfo1, QString::fromUtf8("Kőműves"));
    EXPECT_EQ(back.Connection.UserInfo2, "hosszú-jelszó-12345");
    EXPECT_EQ(back.Connection.ConnectionProtocol, 0);
    EXPECT_EQ(back.Connection.DatabasePath, "/adat/");
    EXPECT_EQ(back.Verzioszam, "1.2.3");
    EXPECT_EQ(back.Felhasznalo, QString::fromUtf8("Éva"));
    EXPECT_EQ(back.UtolsoMentes, "2024. 05. 06. 07:08:09");
    EXPECT_FALSE(testsupport::ReadFile(ini).contains("Kőműves"));

    // An existing file: its unknown section, CR LF and version stay.
    writeIni(ini, "; kézzel írt megjegyzés\n[Ismeretlen]\nKulcs=Árvíztűrő\n[Program]\nVerzioszam=7.7\n");
    // The record still holds version 1.2.3 and the connection data. With the last argument false,
    // the save must write the changed user but leave the file's 7.7 alone and add no [SQLServer]
    // section.
    c.Felhasznalo = QString::fromUtf8("Ödön");
    ASSERT_TRUE(SaveProgramKonfiguracio(c, 1, false));
    const QByteArray bytes = testsupport::ReadFile(ini);
    EXPECT_TRUE(bytes.startsWith(platform::ToWin1250(QString::fromUtf8("; kézzel írt megjegyzés\r\n[Ismeretlen]\r\n"
                                                                       "Kulcs=Árvíztűrő\r\n"))));
    // Equal counts mean that no line ends in a bare line feed, neither the old lines nor those
    // added by the save.
    EXPECT_EQ(bytes.count("\n"), bytes.count("\r\n"));
    EXPECT_TRUE(bytes.contains("Verzioszam=7.7\r\n"));
    EXPECT_FALSE(bytes.contains("[SQLServer]"));
    // An independent reader sees the accents.
    QProcess iconv;
    // Decoding with the system's iconv keeps the check independent of the program's own code page
    // conversion, where a mistake made in both directions would cancel out. The test needs that
    // tool to be installed.
    iconv.start("iconv", {"-f", "CP1250", "-t", "UTF-8", ini});
    ASSERT_TRUE(iconv.waitForFinished(10000));
    const QString text = QString::fromUtf8(iconv.readAllStandardOutput());
    EXPECT_TRUE(text.contains(QString::fromUtf8("Felhasznalo=Ödön"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromUtf8("Kulcs=Árvíztűrő")));

    // A folder that cannot be written: false with the reason, nothing raised.
    ProgramFolder() = "/proc/nincs/";
    EXPECT_FALSE(SaveProgramKonfiguracio(c, 1, true));
    EXPECT_FALSE(library::LastErrorMessage().isEmpty());
}

TEST_F(ProgramConfiguration, BuiltInCredentialsAndSettingsFile)
{
    // With true the credentials are put into the process-wide defaults in clear form, with false
    // in scrambled form. Kinds 1 and 2 share a password but have different user names.
    SelectBuiltInCredentials(1, true);
    const QString user1 = DefaultDatabaseUser(), password1 = DefaultDatabasePassword();
    EXPECT_FALSE(user1.isEmpty());
    SelectBuiltInCredentials(2, true);
    EXPECT_EQ(DefaultDatabasePassword(), password1);
    EXPECT_NE(DefaultDatabaseUser(), user1);
    // Only the low 7 bits count.
    SelectBuiltInCredentials(0x81, true);
    EXPECT_EQ(DefaultDatabaseUser(), user1);
    // Scrambled: decodes to the same value.
    SelectBuiltInCredentials(1, false);
    EXPECT_EQ(library::UnscrambleFromHex(DefaultDatabasePassword(), ScramblerKey()), password1);
    // Other kinds leave the values.
    DefaultDatabaseUser() = "marad";
    // A marker value is set first because comparing with an earlier user name could not show
    // whether the call had written the same value again.
    SelectBuiltInCredentials(6, true);
    SelectBuiltInCredentials(0, true);
    EXPECT_EQ(DefaultDatabaseUser(), "marad");

    // The settings file overrides key and values.
    const QString key = QStringLiteral("ZyXwVuTsRqPoNmLk");
    const QString settings = m_own + BuiltInSettingsFileName();
    // The password is scrambled with the new key directly. The scramble() helper would use the key
    // still active at this point, and the value would not decode once the file has replaced it.
    writeIni(settings, "[BuiltIn]\nScramblerKey=" + key + "\nPassword3=" +
                           library::ScrambleToHex(QStringLiteral("sajat-jelszo"), key, 1, 2) +
                           "\nBackupEMail=mentes@example.hu\n");
    LoadBuiltInSettings(settings);
    EXPECT_EQ(ScramblerKey(), key);
    SelectBuiltInCredentials(3, true);
    EXPECT_EQ(DefaultDatabasePassword(), "sajat-jelszo");
    // The job is initialised again because it takes the mail address at that moment; a record
    // filled before the settings were loaded keeps the old one.
    InitKarbantartasAdatok(m_job);
    EXPECT_EQ(m_job.KarbantartasInfo.EMail, "mentes@example.hu");
    // The settings file does not name an admin password, so this checks that the built-in one
    // remains for keys the file leaves out.
    EXPECT_FALSE(DefaultAdminPassword().isEmpty());
}

// Uses no fixture, as the functions under test work on their text arguments alone and need neither
// registry nor folders.
TEST(ProgramConfigurationText, PathDelimitersAndSettingsLines)
{
    struct Case
    {
        const char* in;
        const char* out;
    };
    // A backslash is added when backslashes are the only separators in the path. A slash is added
    // when the path has none, as in db, when it is empty, or when both kinds occur: C:/x\y becomes
    // C:/x\y/.
    const Case cases[] = {
        {"/srv/db", "/srv/db/"}, {"/srv/db/", "/srv/db/"}, {"D:\\Adat", "D:\\Adat\\"},
        {"D:\\Adat\\", "D:\\Adat\\"}, {"", "/"}, {"db", "db/"}, {"C:/x\\y", "C:/x\\y/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IncludeDatabasePathDelimiter(c.in), c.out) << c.in;

    TProgramSettingsLine line;
    line.ServerName = "a;b";
    // The password imitates the end of its own field followed by a second Program field. If the
    // quote were not escaped, a lookup of Program could return 9 instead of 4.
    line.Password = "x\"; Program=\"9";
    // The closing backslash stands directly before the closing quote in the text, where an escape
    // that is not handled on both sides would swallow the quote.
    line.ProgramPath = "C:\\Talvex\\";
    line.Program = "4";
    const QString text = line.ToText();
    // Fields that were never set are still written, as empty quoted values, and the order of the
    // fields is fixed.
    EXPECT_TRUE(text.startsWith("ServerName=\"a;b\"; DBPath=\"\"; UserName=\"\"; Password="));
    EXPECT_EQ(GetSettingsLineValue(text, "ServerName"), "a;b");
    EXPECT_EQ(GetSettingsLineValue(text, "Password"), "x\"; Program=\"9");
    EXPECT_EQ(GetSettingsLineValue(text, "Program"), "4");
    EXPECT_EQ(GetSettingsLineValue(text, "ProgramPath"), "C:\\Talvex\\");
}
