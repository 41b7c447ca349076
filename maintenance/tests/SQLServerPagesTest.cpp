// The SQL-server pages driven offscreen: the task page, the configuration
// page with its connection test against the test run's private server, the
// maintenance page's update list and run, the password page's program user,
// the log page's export; and the small windows (company information, header
// repair, path warning).

#include "maintenance/CegInfo.h"
#include "maintenance/MentesSzerkesztes.h"
#include "maintenance/SQLServerPages.h"
#include "maintenance/UtvonalFigyelmezteto.h"

#include "library/Common.h"
#include "library/CommonMessages.h"
#include "library/Dialogs.h"
#include "library/GeneralCommon.h"
#include "library/FormattedLabelUnit.h"
#include "library/GeneralEditUnit.h"
#include "library/MessageUnit.h"
#include "library/TalvexControls.h"
#include "maintenance/AdvancedMediaStream.h"
#include "maintenance/ServicesUnit.h"
#include "maintenance/ProgramDatabases.h"
#include "maintenance/tests/CompanyDatabases.h"
#include "maintenance/tests/DBUpdateFiles.h"
#include "maintenance/tests/MaintenanceTestFiles.h"
#include "testsupport/TestFiles.h"

#include <QApplication>
#include <QRegularExpression>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace maintenance;
using namespace maintenance_tests;

namespace
{

// A job for kind 1 whose databases lie, embedded, in Folder.
TKarbantartasAdatok embeddedJob(const QString& folder, std::uint8_t task)
{
    TKarbantartasAdatok job;
    InitKarbantartasAdatok(job);
    job.Program.ProgramKod = 1;
    // An empty server name together with protocol 0 makes the job embedded. The database file is
    // then opened in the test process itself, which is why SYSDBA needs no password here.
    job.Connection.ServerName.clear();
    job.Connection.DatabasePath = folder + "/";
    job.Connection.UserInfo1 = QStringLiteral("SYSDBA");
    job.Connection.UserInfo2.clear();
    job.Connection.ConnectionProtocol = 0;
    job.Connection.WithLocalHost = false;
    job.KarbantartasInfo.SzerverFeladat = task;
    return job;
}

// The triggers fill RID from a generator only when an insert leaves it null, so scripts may omit
// the key in LISTAK and VFS. LOGTABLE has no trigger, and rows put there must bring their own RID.
// The trigger bodies contain semicolons, so the terminator is switched to ^ around them and then
// back.
const char* const kSystemTables = R"(
create table LISTAK (RID integer not null primary key, TIPUS integer, ALTIPUS integer, EV integer,
  AZONOSITO varchar(100), LISTAINTINFO integer, SCRIPT blob sub_type 0);
create generator LISTAK_GEN;
create table VFS (RID integer not null primary key, FILENAME varchar(255), FILEDATA blob sub_type 0);
create generator VFS_GEN;
create table LOGTABLE (RID integer, IDOPONT timestamp, USERKOD integer, USERNAME varchar(20),
  COMPUTERNAME varchar(50), SZOVEG varchar(1024));
set term ^;
create trigger LISTAK_BI for LISTAK before insert as begin if (new.RID is null) then new.RID = gen_id(LISTAK_GEN, 1); end^
create trigger VFS_BI for VFS before insert as begin if (new.RID is null) then new.RID = gen_id(VFS_GEN, 1); end^
set term ;^
)";

} // namespace

// Enter shows the job's task as the checked radio button, and after Leave the job holds the button
// chosen in between. The test starts from the log task and ends with the system database task, so
// a Leave that did nothing would be noticed.
TEST(SQLServerPages, TaskPageRecordsTheTaskAndGoesOnWithADoubleClick)
{
    TKarbantartasAdatok job;
    InitKarbantartasAdatok(job);
    job.KarbantartasInfo.SzerverFeladat = sfLog;
    TServiceSelectPage page(job);
    page.Enter();
    EXPECT_TRUE(page.LogServiceRB->isChecked());
    EXPECT_FALSE(page.PortServiceRB->isEnabled());
    // The page is never shown, so isVisible would be false for every child. isVisibleTo asks
    // whether the button would appear if the page did.
    EXPECT_FALSE(page.SecurityServiceRB->isVisibleTo(&page));
    int next = 0;
    QObject::connect(&page, &TServiceSelectPage::NextRequested, [&] { ++next; });
    // A double click also delivers the ordinary click that precedes it, which is what checks the
    // button. The count of 1 shows that the whole gesture asks for the next page once.
    QTest::mouseDClick(page.RendszerDBServiceRB, Qt::LeftButton);
    EXPECT_EQ(next, 1);
    page.Leave();
    EXPECT_EQ(job.KarbantartasInfo.SzerverFeladat, sfSystemDatabase);
    QTest::mouseDClick(page.LastUpdateRB, Qt::LeftButton); // disabled: nothing
    EXPECT_EQ(next, 1);

    THibakeresesPage debug;
    // Asserted rather than expected, because the next line reads the tab at index 1. The blanks
    // around the caption there are part of the text.
    ASSERT_EQ(debug.HibakeresesPC->count(), 2);
    EXPECT_EQ(debug.HibakeresesPC->tabText(1), QStringLiteral(" Szerverként "));
}

// Covers one round trip: Enter reads the ini file, the enabling rules react to the protocol and
// the box, SaveConfigPage writes the file, and a second page reads it again.
TEST(SQLServerPages, ConfigurationPageEnablingAndSaving)
{
    const QString folder = testsupport::NewTempFolder();
    TKarbantartasAdatok job;
    InitKarbantartasAdatok(job);
    job.Program.ProgramKod = 1;
    job.Program.ProgramPath = folder + "/";
    // The page finds this file by itself from the program kind and the program path in the job;
    // only those two are set above. Halozatos=1 must tick the network box and TelepitesBefejezve=0
    // must leave the finished box empty.
    writeIni(folder + "/TalvexKettos.ini", "[Telepites]\nHalozatos=1\nTelepitesBefejezve=0\n");
    TConfigProgramPage page(job);
    TUtvonalFigyelmeztetoForm warning;
    page.SetPathWarning(&warning);
    page.Enter();
    EXPECT_EQ(page.ConfigFileNameLabel->text(), folder + "/TalvexKettos.ini");
    EXPECT_TRUE(page.ConfigNetworkCB->isChecked());
    EXPECT_FALSE(page.ConfigTelepitesKeszCB->isChecked());

    // The first two members are the input, the last two the expected state of the server and port
    // fields.
    struct Case
    {
        int protocol;
        bool remote;
        bool server;
        bool port;
    };
    // Protocol 0 keeps both fields disabled even with the box ticked. Protocol 1 opens the server
    // field, and the port field needs the ticked box as well. The last case leaves protocol 1 and
    // the box set, and the save further down relies on that.
    for (const Case c : {Case{0, true, false, false}, Case{1, false, true, false}, Case{1, true, true, true}}) {
        page.ConfigProtocolCombo->setCurrentIndex(c.protocol);
        // Despite its name, this box takes the remote value: ticked means the server is on another
        // machine.
        page.ConfigLocalCB->setChecked(c.remote);
        EXPECT_EQ(page.ConfigIPEdit->isEnabled(), c.server);
        EXPECT_EQ(page.ConfigPortEdit->isEnabled(), c.port);
    }

    page.ConfigIPEdit->setText(QStringLiteral(" 10.0.0.5 "));
    page.ConfigDBPathEdit->setText(QStringLiteral("/srv/talvex/"));
    page.ConfigPortEdit->setText(QStringLiteral("3051"));
    page.ConfigUsernameEdit->setText(QStringLiteral("TALVEX"));
    page.ConfigPasswordEdit->setText(QStringLiteral("titok-jelszo-hosszu"));
    page.DebugModeCB->setChecked(true);
    page.CegKodEdit->SetAsInteger(7);
    // Everything after this reads what was saved, so a failed save ends the test here with the
    // recorded error text.
    ASSERT_TRUE(page.SaveConfigPage()) << library::LastErrorMessage().toStdString();
    // The stored configuration reads back as the page left it.
    TConfigProgramPage again(job);
    again.Enter();
    EXPECT_EQ(again.ConfigIPEdit->text(), QStringLiteral("10.0.0.5"));
    EXPECT_EQ(again.ConfigPortEdit->text(), QStringLiteral("3051"));
    EXPECT_EQ(again.ConfigUsernameEdit->text(), QStringLiteral("TALVEX"));
    EXPECT_EQ(again.ConfigPasswordEdit->text(), QStringLiteral("titok-jelszo-hosszu"));
    // The protocol was not set in the block above; 1 is what the last enabling case left in the
    // combo box.
    EXPECT_EQ(again.ConfigProtocolCombo->currentIndex(), 1);
    EXPECT_TRUE(again.DebugModeCB->isChecked());
    EXPECT_EQ(again.CegKodEdit->AsInteger(), 7);
    // The server name reaches the shared job as well as the file, also with the blanks cut off.
    EXPECT_EQ(job.Connection.ServerName, QStringLiteral("10.0.0.5"));
    // The password never lands in the file in clear.
    EXPECT_FALSE(testsupport::ReadFile(folder + "/TalvexKettos.ini").contains("titok-jelszo-hosszu"));
}

// The note belongs to the database folder field: it appears when that field gets the focus under a
// network protocol and goes when the focus moves on. Since it is a window of its own, it must not
// become the active one.
TEST(SQLServerPages, PathWarningFollowsTheFolderFieldWithoutTakingTheFocus)
{
    TKarbantartasAdatok job;
    InitKarbantartasAdatok(job);
    TConfigProgramPage page(job);
    TUtvonalFigyelmeztetoForm warning;
    page.SetPathWarning(&warning);
    page.show();
    page.activateWindow();
    // Focus changes are delivered only in an active window, so without this wait the steps below
    // could run without any focus event.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    page.ConfigProtocolCombo->setCurrentIndex(1);
    // The focus is first put elsewhere, so that the move to the folder field is a real change and
    // raises a focus event.
    page.ConfigIPEdit->setFocus();
    page.ConfigDBPathEdit->setFocus();
    QApplication::processEvents();
    EXPECT_TRUE(warning.WarningShown());
    EXPECT_TRUE(warning.isVisible());
    EXPECT_TRUE(warning.testAttribute(Qt::WA_ShowWithoutActivating));
    // The note sits 100 pixels to the left of the field's left edge and 2 pixels below its bottom
    // edge, in screen coordinates.
    EXPECT_EQ(warning.pos(), page.ConfigDBPathEdit->mapToGlobal(QPoint(-100, page.ConfigDBPathEdit->height() + 2)));
    // If the note became active, the folder field would lose the focus, which is the very event
    // that hides the note.
    EXPECT_NE(QApplication::activeWindow(), &warning);
    page.ConfigIPEdit->setFocus();
    QApplication::processEvents();
    EXPECT_FALSE(warning.WarningShown());
    // Local protocol: no warning.
    page.ConfigProtocolCombo->setCurrentIndex(0);
    // The same move into the folder field that raised the note before; only the protocol differs
    // now.
    page.ConfigDBPathEdit->setFocus();
    QApplication::processEvents();
    EXPECT_FALSE(warning.WarningShown());
    // A click on the note hides it.
    warning.ShowPathWarning();
    // The note was shown by a direct call because the page, now on protocol 0, no longer raises
    // it.
    QTest::mouseClick(warning.Label1, Qt::LeftButton);
    EXPECT_FALSE(warning.WarningShown());
    // The line-break marker is part of the stored text as ordinary characters, so the comparison
    // uses it in that form.
    EXPECT_TRUE(TUtvonalFigyelmeztetoForm::WarningText().contains("<CR><LF>Az adatbázis helyes eléréséhez"));
}

// The refused names begin with a dash, are empty, or contain a blank or a tab. A ping program
// would take a word with a leading dash as an option instead of a host.
TEST(SQLServerPages, PingRefusesWhatCouldBeAnOption)
{
    for (const char* host : {"-f", "--help", "a b", "", "127.0.0.1\t-c"})
        EXPECT_FALSE(PingHost(QString::fromLatin1(host))) << host;
}

// Runs the connection test three times against a real server: with a wrong password, with the
// right one, and on a port with no server. The server and the database are tested in separate
// steps, and the message tells how far it got.
TEST(SQLServerPages, ConnectionTestAgainstTheServer)
{
    const QString password = serverPassword();
    ASSERT_FALSE(password.isEmpty()) << "the test run's private server is needed";
    const QString folder = testsupport::NewTempFolder();
    // The page receives only the folder. For kind 1 the system database in it has this name, so
    // the file must exist for the second step to succeed.
    newDatabase(QStringLiteral("create table ELSO (N integer);"), folder + "/BrumalyRendszer.fdb");
    TKarbantartasAdatok job;
    InitKarbantartasAdatok(job);
    job.Program.ProgramKod = 1;
    TConfigProgramPage page(job);
    // The sink takes the messages in place of message boxes, which would otherwise wait for a
    // click that never comes in an offscreen run. The checks below read the captions and texts
    // from it.
    library::TScriptedMessageSink sink;
    library::TMessageSinkScope scope(&sink);

    TConfigPageValues v;
    v.Protocol = 1;
    v.Server = QStringLiteral("127.0.0.1");
    v.Port = qEnvironmentVariable("TALVEX_FB_TEST_PORT");
    v.Remote = true;
    v.DatabasePath = folder + "/";
    v.User = QStringLiteral("SYSDBA");
    // A wrong password separates the two steps: the server still answers, but the database login
    // fails.
    v.Password = QStringLiteral("not-the-password");
    page.SetValues(v);
    page.ConnectionTesztAction->trigger();
    ASSERT_EQ(sink.Shown().size(), 1);
    EXPECT_EQ(sink.Shown()[0].Request.Caption, library::CaptionWarning);
    // Both kinds of line end are accepted, so the check depends on the three lines and not on how
    // they are joined.
    const QStringList lines = sink.ShownTexts()[0].split(QRegularExpression(QStringLiteral("\r?\n")));
    ASSERT_EQ(lines.size(), 3) << sink.ShownTexts()[0].toStdString();
    // Without a valid login the line reports success only. The version number appears in the text
    // of the next run, which logs in properly.
    EXPECT_EQ(lines[0], QStringLiteral("A kiszolgálói teszt sikeres."));
    EXPECT_EQ(lines[1], QStringLiteral("Az adatbázishoz csatlakozás nem sikerült!"));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("Mivel a kiszolgálói teszt sikerült")));
    // The page must be usable again after a failed login, so that the password can be corrected
    // and tried once more.
    EXPECT_TRUE(page.isEnabled());

    // The right password connects to the database.
    v.Password = password;
    page.SetValues(v);
    // Clearing the sink lets the size check below count the messages of this run alone.
    sink.ClearShown();
    page.ConnectionTesztActionExecute();
    ASSERT_EQ(sink.Shown().size(), 1);
    EXPECT_EQ(sink.Shown()[0].Request.Caption, library::CaptionInformation);
    // The version number in the middle depends on the installed server, so only the beginning and
    // the end of the text are compared.
    EXPECT_TRUE(sink.ShownTexts()[0].startsWith(QStringLiteral("A kiszolgálói teszt sikeres, a kiszolgáló verziószáma: ")));
    EXPECT_TRUE(sink.ShownTexts()[0].endsWith(QStringLiteral("\nCsatlakozás az adatbázishoz sikeres.")));

    // A port where nothing listens: only that the server cannot be reached.
    v.Port = QStringLiteral("1");
    page.SetValues(v);
    sink.ClearShown();
    page.ConnectionTesztActionExecute();
    ASSERT_EQ(sink.Shown().size(), 1);
    // When the server step fails, the message has this one sentence and says nothing about the
    // database.
    EXPECT_EQ(sink.ShownTexts()[0], QStringLiteral("A kiszolgáló nem elérhető!"));
}

// F2 in the company code field offers the companies recorded in the system database. The chosen
// list position is turned back into a company code, so the two numbers must not be confused.
TEST(SQLServerPages, CompanyChooserOffersTheSystemDatabasesCompanies)
{
    const QString folder = testsupport::NewTempFolder();
    // The added company has code 5 and an empty name, which tests the substitute text shown for
    // companies without a name. The other company in the list comes from the shared script.
    newDatabase(QString::fromUtf8(kKind1SystemDdl) +
                    "insert into CEGEK values (5, 0, 5, 0, null, '', '', 'Brumaly5.fdb', '', 0);\ncommit;\n",
                folder + "/BrumalyRendszer.fdb", "UTF8");
    TKarbantartasAdatok job;
    InitKarbantartasAdatok(job);
    job.Program.ProgramKod = 1;
    TConfigProgramPage page(job);
    TConfigPageValues v;
    v.Protocol = 0;
    v.DatabasePath = folder;
    v.User = QStringLiteral("SYSDBA");
    // Company 5 is the current one. It is listed first, so the chooser must open with index 0
    // selected.
    v.UtolsoCeg = 5;
    page.SetValues(v);
    QStringList offered;
    // Starts at a value that is neither a list index nor the usual -1 for not found, so a chooser
    // that was never called would show up in the check.
    int preselected = -2;
    // Replaces the selection window. The result is an index into names, not a company code.
    page.SelectCompany = [&](const QString& caption, const QStringList& names, int index) {
        EXPECT_EQ(caption, QStringLiteral("Aktuális cég kiválasztása"));
        offered = names;
        preselected = index;
        return names.indexOf(QStringLiteral("Szőlőskerti Borház Kft."));
    };
    QTest::keyClick(page.CegKodEdit, Qt::Key_F2);
    EXPECT_EQ(offered, (QStringList{"Nincs cégnév megadva!", "Szőlőskerti Borház Kft."}));
    EXPECT_EQ(preselected, 0);
    // The chosen name stands at index 1 and its company has code 1. Had the code of the nameless
    // company been taken, the field would read 5.
    EXPECT_EQ(page.CegKodEdit->AsInteger(), 1);
}

// Follows an update file from the file dialog through the list to the run, first on the system
// database and then on a company database. The pages differ in the task of their job, and the task
// decides which queries of the same file are listed.
TEST(SQLServerPages, MaintenancePageListsAndRunsUpdates)
{
    const QString folder = testsupport::NewTempFolder();
    const QString system = newDatabase(QString::fromUtf8(kSystemTables), folder + "/BrumalyRendszer.fdb");
    // The third argument of addQuery is the target: the two queries with 1 are listed for the
    // system database, the one with 2 for the company database.
    TCommonTalvexUpdate u(1);
    addQuery(u, QStringLiteral("Tabla"), 1, "create table UJ_TABLA (N integer);");
    // The statement is incomplete on purpose, so that one update of the run fails.
    addQuery(u, QStringLiteral("Hibas"), 1, "create table (");
    addQuery(u, QStringLiteral("Cegnek"), 2, "create table CEG_TABLA (N integer);");
    const QString file = folder + "/frissites.xml";
    u.SaveToFile(file);
    testsupport::WriteFile(folder + "/rossz.xml", "<nem xml");

    TKarbantartasAdatok job = embeddedJob(folder, sfSystemDatabase);
    TUpdateDatabasePage page(job);
    page.Enter();
    library::TScriptedMessageSink sink;
    library::TMessageSinkScope scope(&sink);
    // A file that is no update: the dialog is asked again, then cancelled.
    QStringList answers{folder + "/rossz.xml", file};
    // Each call of the dialog takes the next answer. The first file is refused with a message and
    // the dialog opens again, the second one is accepted. With the list empty a further call would
    // count as a cancel, so the loop cannot run forever.
    library::TDialogHandlerScope<library::TOpenDialog> dialogs([&](library::TOpenDialog& d) {
        EXPECT_EQ(d.Title(), QStringLiteral("Adatbázis-frissítés kiválasztása"));
        if (answers.isEmpty()) return false;
        d.SetFileName(answers.takeFirst());
        return true;
    });
    page.DBUpdateBrowseButton->click();
    EXPECT_EQ(sink.ShownTexts(), QStringList{"A kiválasztott állomány nem adatbázis-frissítés!"});
    EXPECT_EQ(page.DBUpdateFileNameEdit->text(), file);
    ASSERT_EQ(page.DBUpdatesLB->count(), 2);
    EXPECT_EQ(page.DBUpdatesLB->item(0)->text(), QStringLiteral("Tabla\tTabla"));
    // Listed updates are already selected, so the run below needs no click in the list.
    EXPECT_TRUE(page.DBUpdatesLB->item(1)->isSelected());

    sink.ClearShown();
    // The answer is tied to a piece of the question's text, so any other question in the run would
    // not get this Yes.
    sink.SetAnswer(QStringLiteral("Valóban kéri"), library::IDYES);
    page.DBUpdateButton->click();
    // The failed script is reported once the run is over.
    ASSERT_EQ(sink.Shown().size(), 2);
    // The first message was the question and this is the summary. It names Hibas straight after
    // the heading.
    EXPECT_TRUE(sink.ShownTexts()[1].contains(QRegularExpression("^A következő adatbázis-frissítések nem sikerültek:\r?\nHibas: ")))
        << sink.ShownTexts()[1].toStdString();
    // The good script took effect although another one failed in the same run. Firebird stores
    // unquoted names in capitals, hence the spelling in the condition.
    EXPECT_EQ(isqlValue(system, "select count(*) as V from rdb$relations where rdb$relation_name = 'UJ_TABLA';"), "1");

    // No answer (No is the default): nothing runs.
    library::TScriptedMessageSink fresh;
    // From here on messages go to the new sink, which has no answers prepared.
    library::TMessageSinkScope freshScope(&fresh);
    TKarbantartasAdatok job2 = embeddedJob(folder, sfCompanyDatabase);
    job2.Connection.DatabaseFile = QStringLiteral("Brumaly1.fdb"); // does not exist
    TUpdateDatabasePage company(job2);
    ASSERT_TRUE(company.ChooseUpdateFile(file));
    // Only Cegnek is meant for company databases, so one of the three queries remains.
    ASSERT_EQ(company.Lines().size(), 1);
    // The file was passed in directly, without the browse button, so the name field that the
    // button would have filled is set by hand.
    company.DBUpdateFileNameEdit->setText(file);
    company.DBUpdateButtonClick();
    EXPECT_EQ(fresh.Shown().size(), 1); // only the question
    // Yes, but the company database does not connect: the page says so.
    fresh.ClearShown();
    // The question comes before any attempt to connect, which is why the absent file went
    // unreported after the unanswered question. With a Yes the second message is the connection
    // error.
    fresh.AddNextAnswer(library::IDYES);
    company.DBUpdateButtonClick();
    ASSERT_EQ(fresh.Shown().size(), 2);
    EXPECT_TRUE(fresh.ShownTexts()[1].startsWith("A művelet végrehajtása a következő hiba miatt nem lehetséges: "));
}

// The version number is read from the company database, offered for editing and written back. The
// second click proves that the stored value is what gets offered next time.
TEST(SQLServerPages, MaintenancePageVersionNumbers)
{
    const QString folder = testsupport::NewTempFolder();
    const QString company = newDatabase(QString::fromUtf8(kCompanyDdl), folder + "/Brumaly1.fdb");
    TKarbantartasAdatok job = embeddedJob(folder, sfCompanyDatabase);
    job.Connection.DatabaseFile = QStringLiteral("Brumaly1.fdb");
    TUpdateDatabasePage page(job);
    library::TScriptedMessageSink sink;
    library::TMessageSinkScope scope(&sink);
    QString shownCaption, shownValue;
    // Replaces the input window. The value argument works both ways: it arrives with the current
    // number and leaves with the new one, and returning true stands for OK.
    page.InputValue = [&](const QString& caption, const QString& prompt, QString& value) {
        shownCaption = caption;
        shownValue = value;
        EXPECT_EQ(prompt, QStringLiteral("Verziószám:"));
        value = QStringLiteral("3.14");
        return true;
    };
    page.DBVersionButton->click();
    EXPECT_EQ(shownCaption, QStringLiteral("Céges adatbázis verziószáma"));
    // The new database has no version number stored yet, so the first offer is empty.
    EXPECT_EQ(shownValue, QString());
    EXPECT_TRUE(sink.Shown().isEmpty()) << sink.ShownTexts().join("|").toStdString();
    // The value is read back outside the page, so it has to be committed by now and not merely
    // pending.
    EXPECT_EQ(isqlValue(company, "select ERTEKSTRING as V from BEALLITASOK where AZONOSITO = 'DBVersion';"), "3.14");
    page.DBVersionButton->click();
    EXPECT_EQ(shownValue, QStringLiteral("3.14"));
}

// Uses a real server, because users are created and dropped through its service manager. The page
// logs in as SYSDBA, while the user being worked on is a separate one made for this test.
TEST(SQLServerPages, PasswordPageRecreatesAndDeletesTheProgramUser)
{
    const QString password = serverPassword();
    ASSERT_FALSE(password.isEmpty()) << "the test run's private server is needed";
    // The default user and password are shared by the whole process. They are kept here and put
    // back at the end, so that later tests do not connect as this test's user.
    const QString oldUser = DefaultDatabaseUser(), oldPassword = DefaultDatabasePassword();
    DefaultDatabaseUser() = QStringLiteral("TalvexOldalTeszt");
    DefaultDatabasePassword() = QStringLiteral("Elso-Jelszo-11");
    TKarbantartasAdatok job;
    InitKarbantartasAdatok(job);
    job.Program.ProgramKod = 10;
    job.Connection.ServerName = serverName();
    job.Connection.UserInfo1 = QStringLiteral("SYSDBA");
    job.Connection.UserInfo2 = password;
    job.Connection.ConnectionProtocol = 1;
    TChangePasswordPage page(job);
    page.Enter();
    EXPECT_EQ(page.FBConfigUserNameEdit->text(), QStringLiteral("SYSDBA"));
    EXPECT_EQ(page.FBConfigPasswordEdit->text(), password);
    // The administrator password comes prefilled, but its confirmation stays empty and has to be
    // typed.
    EXPECT_EQ(page.FBConfigSysDBAPasswordEdit->text(), DefaultAdminPassword());
    EXPECT_TRUE(page.FBConfigSysDBAPasswordEdit2->text().isEmpty());

    library::TScriptedMessageSink sink;
    library::TMessageSinkScope scope(&sink);
    // Asks the server itself for its users and does not rely on the page. The login goes through
    // environment variables, which keeps the password out of the command line, and the capitals
    // make the search independent of how the server spells names.
    auto users = [&] {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ISC_USER", "SYSDBA");
        env.insert("ISC_PASSWORD", password);
        const auto r = run("fbsvcmgr", {serverName() + ":service_mgr", "action_display_user"}, QString(), QByteArray(), env);
        return r.out.toUpper();
    };
    // Different confirmation: nothing is sent, the focus goes back.
    page.FBConfigUserNameEdit->setText(QStringLiteral("TalvexOldalTeszt"));
    page.FBConfigPasswordEdit->setText(QStringLiteral("Masodik-Jelszo-22"));
    page.FBConfigPasswordEdit2->setText(QStringLiteral("masik"));
    page.UserUjButton->click();
    // The mismatch text is the only message, so the check comes before the confirmation question
    // and before the server is contacted.
    EXPECT_EQ(sink.ShownTexts(), QStringList{PasswordMismatchText});
    EXPECT_FALSE(users().contains("TALVEXOLDALTESZT"));

    sink.ClearShown();
    page.FBConfigPasswordEdit2->setText(QStringLiteral("Masodik-Jelszo-22"));
    // This answer stays in force after ClearShown and also confirms the deletion further down.
    sink.SetAnswer(QStringLiteral("Valóban"), library::IDYES);
    page.UserUjButton->click();
    ASSERT_EQ(sink.Shown().size(), 2);
    EXPECT_EQ(sink.ShownTexts()[1], QStringLiteral("A kapcsolódási adatok felvitele és a jelszó módosítása megtörtént."));
    EXPECT_TRUE(users().contains("TALVEXOLDALTESZT"));
    platform::FbService login;
    login.SetServerName(serverName());
    login.SetProtocol(platform::FbProtocol::Tcp);
    // Logging in with the new name and password shows that the password was really set; the user
    // list alone would prove only that the name exists.
    login.SetParams(FBConnectionParams(QStringLiteral("TalvexOldalTeszt"), QStringLiteral("Masodik-Jelszo-22"), false));
    EXPECT_NO_THROW(login.Attach());
    // Attach may have thrown, and then there is no connection to close.
    if (login.Active()) login.Detach();

    sink.ClearShown();
    page.TorolButton->click();
    ASSERT_EQ(sink.Shown().size(), 2);
    EXPECT_EQ(sink.ShownTexts()[1], QStringLiteral("A kapcsolódási adatok törlése megtörtént."));
    EXPECT_FALSE(users().contains("TALVEXOLDALTESZT"));
    DefaultDatabaseUser() = oldUser;
    DefaultDatabasePassword() = oldPassword;
}

// The log is read from the system database into the grid and exported as XML. The export is
// checked with an independent XML tool, so an error shared by the writer and a reader of our own
// could not hide.
TEST(SQLServerPages, LogPageShowsAndExportsTheEventLog)
{
    const QString folder = testsupport::NewTempFolder();
    // The first text holds angle brackets and an ampersand, which must be escaped in the export.
    // The accented name in the second row tests the character encoding.
    const QString system = newDatabase(QString::fromUtf8(kSystemTables) +
                                           "insert into LOGTABLE values (1, '2026-12-01 10:00:00', 1, 'anna', 'gep1', 'Mentés <kész> & ok');\n"
                                           "insert into LOGTABLE values (2, '2026-12-02 11:00:00', 2, 'béla', 'gep2', 'Visszatöltés');\n"
                                           "insert into LOGTABLE values (3, '2026-12-03 12:00:00', 3, 'cili', 'gep3', 'Frissítés');\n"
                                           "commit;\n",
                                       folder + "/BrumalyRendszer.fdb", "UTF8");
    TKarbantartasAdatok job = embeddedJob(folder, sfLog);
    TViewLogPage page(job);
    library::TScriptedMessageSink sink;
    library::TMessageSinkScope scope(&sink);
    page.Enter();
    ASSERT_TRUE(sink.Shown().isEmpty()) << sink.ShownTexts().join("|").toStdString();
    ASSERT_EQ(page.DBLogGrid->rowCount(), 3);
    // The tool tip belongs to the first row and shows its text as stored, with the special
    // characters intact.
    EXPECT_EQ(page.DBLogGrid->toolTip(), QStringLiteral("Mentés <kész> & ok"));
    EXPECT_FALSE(page.CegesDBLogRB->isEnabled());

    const QString out = folder + "/naplo.xml";
    // Saving goes through the same dialog class as opening, so the handler checks that the page
    // asked for a save dialog with the overwrite question switched on.
    library::TDialogHandlerScope<library::TOpenDialog> dialogs([&](library::TOpenDialog& d) {
        EXPECT_TRUE(d.IsSaveDialog());
        EXPECT_TRUE(d.OverwritePrompt());
        d.SetFileName(out);
        return true;
    });
    page.SaveKozosLogButton->click();
    page.Leave();
    ASSERT_TRUE(QFile::exists(out));
    // With noout the tool only parses the file. A bracket or ampersand from the first record left
    // unescaped would make it fail.
    const auto lint = run("xmllint", {"--noout", out});
    EXPECT_EQ(lint.exitCode, 0) << lint.err.toStdString();
    const auto records = run("xmllint", {"--xpath", "count(//Table/Record)", out});
    EXPECT_EQ(records.out.trimmed(), "3");
    // XPath counts from 1, so this is the second record, the one from béla.
    const auto text = run("xmllint", {"--xpath", "string(//Table/Record[2]/@USERNAME)", out});
    EXPECT_EQ(QString::fromUtf8(text.out.trimmed()), QStringLiteral("béla"));
    // The page leaves the database free again.
    EXPECT_EQ(isqlValue(system, "select count(*) as V from LOGTABLE;"), "3");
}

// ---------------------------------------------------------------------------
// Small windows

TEST(SmallWindows, CompanyInformationOfAKind1Company)
{
    const QString folder = testsupport::NewTempFolder();
    // The numbers ask for 4 partners and 6 documents. The expected 12 document items below mean
    // two for each document.
    newDatabase(QString::fromUtf8(kCompanyDdl) + companyData(4, 6), folder + "/Brumaly1.fdb", "UTF8");
    TKarbantartasAdatok job = embeddedJob(folder, 0);
    TCompanyInfoTexts t;
    ASSERT_TRUE(ReadCompanyInfo(job, QStringLiteral("Brumaly1.fdb"), QStringLiteral("Szőlőskerti Borház Kft."),
                                QStringLiteral("12345678-2-08"), 1, t));
    EXPECT_EQ(t.Cegcim, QStringLiteral("Győr, Fő tér 1."));
    EXPECT_EQ(t.PartnerekSzama, QStringLiteral("4 db."));
    EXPECT_EQ(t.BizonylatokSzama, QStringLiteral("6 db."));
    EXPECT_EQ(t.BizonylattetelekSzama, QStringLiteral("12 db."));
    EXPECT_EQ(t.UtolsoSzerkesztes, QStringLiteral("2006. 03. 15."));
    EXPECT_EQ(t.CegKod, QStringLiteral("1"));
    // A database that cannot be opened gives false, and ShowCompanyInfo below relies on the same
    // case to open no window.
    EXPECT_FALSE(ReadCompanyInfo(job, QStringLiteral("Nincs.fdb"), QString(), QString(), 2, t));

    // ShowCompanyInfo has no job parameter and takes the connection from this shared job, unlike
    // ReadCompanyInfo above.
    KarbantartasAdatok() = job;
    int shown = 0;
    // The handler runs in place of the modal window and counts how often one would have opened.
    TCegInfoForm::SetHandler([&](TCegInfoForm& form) {
        ++shown;
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Információ a kiválasztott cégről"));
        EXPECT_EQ(form.CegnevLabel->text(), QStringLiteral("Szőlőskerti Borház Kft."));
    });
    ShowCompanyInfo(QStringLiteral("Brumaly1.fdb"), QStringLiteral("Szőlőskerti Borház Kft."), QString(), 1);
    ShowCompanyInfo(QStringLiteral("Nincs.fdb"), QString(), QString(), 2);
    // The handler refers to the local counter, so it must be removed before the test returns.
    TCegInfoForm::SetHandler({});
    EXPECT_EQ(shown, 1);
}

// The repair compares the header of a backup with the files found beside it and offers the
// measured values. The test goes through cancel, an invalid entry and OK, and compares the file
// byte by byte each time.
TEST(SmallWindows, HeaderRepairChangesOnlyTheFourFields)
{
    const QString folder = testsupport::NewTempFolder();
    TAMSHeader h = TAMSHeader::Fresh();
    // These three values are wrong on purpose: the measured ones are 1000, 3 and 1800. The
    // creation time below is not repaired and must survive.
    h.VolumeFileSize = 5;
    h.VolumeCount = 9;
    h.TotalSize = 7;
    h.CreatedAt = 46000.25;
    const QString file = folder + "/mentes.ams";
    // The filler of 899 bytes brings the first volume to 1000 bytes in total, so the header itself
    // takes 101.
    testsupport::WriteFile(file, h.ToBytes() + QByteArray(899, 'x'));
    testsupport::WriteFile(folder + "/mentes.001", QByteArray(500, 'y'));
    testsupport::WriteFile(folder + "/mentes.002", QByteArray(300, 'z'));
    testsupport::WriteFile(folder + "/mentes.txt", QByteArray(50, 'n')); // not a volume
    testsupport::WriteFile(folder + "/.mentes.003", QByteArray(70, 'h')); // hidden
    const QByteArray original = testsupport::ReadFile(file);

    const TBackupHeaderValues v = ReadBackupHeaderValues(file);
    // The main file and the volumes 001 and 002 make three. The txt file and the hidden one would
    // raise both the count and the total if they were taken in.
    EXPECT_EQ(v.MeasuredCount, 3);
    EXPECT_EQ(v.MeasuredTotal, 1000 + 500 + 300);
    EXPECT_EQ(v.FileSize, 1000);

    library::TScriptedMessageSink sink;
    library::TMessageSinkScope scope(&sink);
    // Runs one repair with the given handler in place of the window, and removes the handler
    // before returning so that it cannot reach the next step.
    auto repair = [&](std::function<int(TMentesSzerkesztesForm&)> handler) {
        TMentesSzerkesztesForm::SetHandler(std::move(handler));
        const bool result = RepairBackupHeader(file);
        TMentesSzerkesztesForm::SetHandler({});
        return result;
    };
    // Cancel: byte for byte the same.
    EXPECT_FALSE(repair([](TMentesSzerkesztesForm& f) {
        // The label shows the 9 stored in the header, while the edit already proposes the measured
        // 3.
        EXPECT_EQ(f.VolumeCountLabel->text(), QStringLiteral("9"));
        EXPECT_EQ(f.VolumeCountEdit->text(), QStringLiteral("3"));
        EXPECT_EQ(f.FullAMSSizeEdit->text(), QStringLiteral("1800"));
        return int(QDialog::Rejected);
    }));
    EXPECT_EQ(testsupport::ReadFile(file), original);
    // An empty edit saves nothing.
    EXPECT_FALSE(repair([](TMentesSzerkesztesForm& f) {
        f.VersionEdit->clear();
        return int(QDialog::Accepted);
    }));
    EXPECT_EQ(testsupport::ReadFile(file), original);
    // The count covers both runs so far: the cancel was silent and the empty edit gave one
    // message.
    EXPECT_EQ(sink.Shown().size(), 1);
    // OK with new values: only the four fields change.
    EXPECT_TRUE(repair([](TMentesSzerkesztesForm& f) {
        // Only the version is typed in. The other three edits keep the measured proposals, which
        // are the values expected below. The number is 0x01020304, so its four bytes all differ
        // and a mixed-up order would be visible.
        f.VersionEdit->setText(QStringLiteral("16909060"));
        return int(QDialog::Accepted);
    }));
    const QByteArray after = testsupport::ReadFile(file);
    ASSERT_EQ(after.size(), original.size());
    QList<int> changed;
    for (int i = 0; i < after.size(); ++i)
        if (after[i] != original[i]) changed << i;
    // The four ranges are the fields of 4, 4, 2 and 4 bytes that may change. An offset outside
    // them means that some other part of the header or the data behind it was touched.
    for (int offset : changed)
        EXPECT_TRUE((offset >= 8 && offset <= 11) || (offset >= 29 && offset <= 32) || (offset >= 33 && offset <= 34) ||
                    (offset >= 73 && offset <= 76))
            << offset;
    const TAMSHeader written = TAMSHeader::FromBytes(after.left(AMSHeaderSize));
    EXPECT_EQ(written.VolumeCount, 3);
    EXPECT_EQ(written.TotalSize, 1800);
    EXPECT_EQ(written.VolumeFileSize, 1000);
    EXPECT_EQ(written.CreatedAt, 46000.25);
    EXPECT_EQ(ReadBackupHeaderValues(file).Version, 16909060);
    // Out of range is refused before anything is written; a missing file raises.
    EXPECT_ANY_THROW(WriteBackupHeaderValues(file, 1, 1, 70000, 1));
    // 70000 is more than the 65535 that the two-byte field can hold. The other values are
    // acceptable, so an unchanged file shows that nothing is written before all have been checked.
    EXPECT_EQ(testsupport::ReadFile(file), after);
    EXPECT_ANY_THROW(RepairBackupHeader(folder + "/nincs.ams"));
}

namespace
{

// A service manager that records what it was asked.
class RecordingServiceControl : public TServiceControl
{
public:
    // SetAutoStart changes this and StartType reports it, so a page that asks again sees the
    // effect of its own change.
    bool autoStart = false;
    QStringList calls;
    bool Installed(const QString&) override { return true; }
    // The state stays stopped even after Start, because the calls are only recorded.
    int State(const QString&) override { return ssStopped; }
    int StartType(const QString&) override { return autoStart ? stAutomatic : stOnDemand; }
    bool Start(const QString& Name, QString&) override
    {
        calls << "start " + Name;
        return true;
    }
    bool Stop(const QString& Name, QString&) override
    {
        calls << "stop " + Name;
        return true;
    }
    bool SetAutoStart(const QString& Name, bool Enabled, QString&) override
    {
        // The flag is written as a number, so switching on ends in 1.
        calls << QStringLiteral("autostart %1 %2").arg(Name).arg(Enabled);
        autoStart = Enabled;
        return true;
    }
    QString UnitName() const override { return QStringLiteral("firebird3.0"); }
};

} // namespace

// Applying the page must compare the boxes with the present state and act on the differences
// alone. Otherwise merely opening and applying it would rewrite the service settings.
TEST(SQLServerPages, SetupPageActsOnlyOnChangedBoxes)
{
    auto owned = std::make_unique<RecordingServiceControl>();
    // Ownership moves to SetServiceControl in the next step. This plain pointer remains for
    // reading the calls and is valid until the control is replaced at the end.
    RecordingServiceControl* control = owned.get();
    SetServiceControl(std::move(owned));
    library::TScriptedMessageSink sink;
    library::TMessageSinkScope scope(&sink);
    {
        // The inner block destroys the page before the service control is taken away, so the page
        // never outlives the control it works with.
        TSetupProgramPage page;
        page.Enter();
        // The test run's own server may be running on this machine.
        const bool running = IsFirebirdServerRunning(FirebirdServerServiceName);
        EXPECT_EQ(page.FBServerStatusLabel->text(), running ? QStringLiteral("Elindított") : QStringLiteral("Leállított"));
        EXPECT_EQ(page.StartStopButton->text(), running ? QStringLiteral("Stop Firebird SQL server")
                                                        : QStringLiteral("Start Firebird SQL server"));
        // Follows from autoStart, which begins as false; the change made below is measured against
        // this.
        EXPECT_FALSE(page.FBServerAutoStartCB->isChecked());
        EXPECT_FALSE(page.IPLabel->text().isEmpty());
        EXPECT_FALSE(page.InstallFirebirdButton->isEnabled());
        // Drops whatever Enter may have recorded, so that the list holds only what applying does.
        control->calls.clear();
        page.ApplySetupPage();
        EXPECT_TRUE(control->calls.isEmpty()) << control->calls.join("|").toStdString();

        page.FBServerAutoStartCB->setChecked(true);
        page.FBManagerAutoStartCB->setChecked(true);
        page.ApplySetupPage();
        // Two boxes were changed but the service control hears of one: the manager is a program
        // started with the session and not a service.
        EXPECT_EQ(control->calls, QStringList{"autostart FirebirdServerDefaultInstance 1"});
        EXPECT_TRUE(sink.Shown().isEmpty()) << sink.ShownTexts().join("|").toStdString();
        // The manager program is not installed here: no autostart entry for it.
        EXPECT_FALSE(library::IsAutoStart(FirebirdManagerAutoStartName));
    }
    SetServiceControl(nullptr);
}
