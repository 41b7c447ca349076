// The program's database user on the test run's private server, checked by
// fbsvcmgr.

#include "maintenance/FireBirdUnit.h"
#include "maintenance/ProgramDatabases.h"

#include "library/GeneralCommon.h"
#include "maintenance/tests/MaintenanceTestFiles.h"

#include <gtest/gtest.h>

using namespace maintenance;
using namespace maintenance_tests;

namespace
{

// Creates a database user on the private server, creates it again under a changed password,
// deletes it, and ends with a call that carries a wrong administrator password. After creating and
// deleting, the user list is fetched by a separate fbsvcmgr process, so the check does not rest on
// the class being tested. The user's name and password come from program-wide settings returned by
// reference, which the test overwrites before the calls and puts back at its end.
QByteArray displayUsers()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // fbsvcmgr takes its login from these two variables, so the password does not appear among the
    // arguments.
    env.insert(QStringLiteral("ISC_USER"), QStringLiteral("SYSDBA"));
    env.insert(QStringLiteral("ISC_PASSWORD"), serverPassword());
    const ProcessResult r = run(QStringLiteral("fbsvcmgr"),
                                {serverName() + QStringLiteral(":service_mgr"),
                                 QStringLiteral("action_display_user")},
                                QString(), QByteArray(), env, 30000);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Callers search for an upper-case name, so the case in which the server lists users does not
    // matter.
    return r.out.toUpper();
}

} // namespace

TEST(ProgramUser, RecreatedAndDeletedOnTheServer)
{
    const QString password = serverPassword();
    ASSERT_FALSE(password.isEmpty()) << "the test run's private server is needed";
    const QString oldUser = DefaultDatabaseUser(), oldPassword = DefaultDatabasePassword();
    DefaultDatabaseUser() = QStringLiteral("TalvexProgTeszt");
    DefaultDatabasePassword() = QStringLiteral("Pr0gJelszo-2026");

    TProgramKonfiguracio config;
    InitProgramKonfiguracio(config);
    TTalvexFBProgramRendszer rendszer(nullptr, nullptr, &config, 10);
    ASSERT_TRUE(rendszer.RecreateProgramUser(serverName(), QStringLiteral("SYSDBA"), password, 1))
        << library::LastErrorMessage().toStdString();
    EXPECT_TRUE(displayUsers().contains("TALVEXPROGTESZT"));
    // The object got a pointer to config, so the credentials it stored there are visible here.
    EXPECT_EQ(config.Connection.UserInfo1, QStringLiteral("TalvexProgTeszt"));
    EXPECT_EQ(config.Connection.UserInfo2, QStringLiteral("Pr0gJelszo-2026"));

    // Again, with the user already there: replaced by a fresh one with the
    // current password, which then logs in.
    DefaultDatabasePassword() = QStringLiteral("Masik-Jelszo-77");
    ASSERT_TRUE(rendszer.RecreateProgramUser(serverName(), QStringLiteral("SYSDBA"), password, 1))
        << library::LastErrorMessage().toStdString();
    platform::FbService login;
    login.SetServerName(serverName());
    login.SetProtocol(platform::FbProtocol::Tcp);
    login.SetParams(FBConnectionParams(QStringLiteral("TalvexProgTeszt"), QStringLiteral("Masik-Jelszo-77"), false));
    EXPECT_NO_THROW(login.Attach());
    // A failed attach only records a failure and the test goes on, so detaching depends on a live
    // attachment.
    if (login.Active()) login.Detach();

    ASSERT_TRUE(rendszer.DeleteProgramUser(serverName(), QStringLiteral("SYSDBA"), password, 1));
    EXPECT_FALSE(displayUsers().contains("TALVEXPROGTESZT"));

    // Emptied first so that the message checked below can only come from the refused call.
    library::ClearLastError();
    EXPECT_FALSE(rendszer.RecreateProgramUser(serverName(), QStringLiteral("SYSDBA"), password + "x", 1));
    EXPECT_TRUE(library::LastErrorMessage().startsWith(QStringLiteral("Security service not attached!")))
        << library::LastErrorMessage().toStdString();
    DefaultDatabaseUser() = oldUser;
    DefaultDatabasePassword() = oldPassword;
}
