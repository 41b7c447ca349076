/*
 * Checks how the installed ABEV is found and how its versions are judged. A registry value naming
 * a file in the ABEV folder, or failing that the program files folder, gives the folder;
 * Verzio.txt there gives the program version and ABev.ini the form versions. The tests build such
 * folders on disk, point two environment variables at them and compare the texts read and the
 * at-least checks, where an empty version passes. The payroll export's version file and the
 * version window are tested with the same fixture.
 */
#include "returns_ui/VerziokUtvonalak.h"

#include "library/CommonMessages.h"
#include "library/RegistryUnit.h"
#include "output/VerzioszamFormUnit.h"
#include "output/preview/ModalRunner.h"
#include "library/FormattedLabelUnit.h"
#include "platform/RegistryStore.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/TestFiles.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace returns_ui;

namespace
{

// Every case gets its own registry and program files folder.
class ABevLookup : public testing::Test
{
protected:
    void SetUp() override
    {
        // The old values are kept before the variables are pointed at this case's folders, so that
        // TearDown can put them back; the environment is shared by the whole process and a
        // leftover path would reach later tests.
        m_oldRegistry = qgetenv("TALVEX_REGISTRY_ROOT");
        m_oldProgramFiles = qgetenv("TALVEX_PROGRAM_FILES");
        m_root = testsupport::NewTempFolder();
        QDir().mkpath(m_root + "/registry");
        QDir().mkpath(m_root + "/pf");
        qputenv("TALVEX_REGISTRY_ROOT", QFile::encodeName(m_root + "/registry"));
        qputenv("TALVEX_PROGRAM_FILES", QFile::encodeName(m_root + "/pf"));
    }
    void TearDown() override
    {
        qputenv("TALVEX_REGISTRY_ROOT", m_oldRegistry);
        qputenv("TALVEX_PROGRAM_FILES", m_oldProgramFiles);
    }

    void setAbevDir(int root, const QString& value)
    {
        // The value names a file inside the ABEV folder, not the folder itself: "/x/abevjava.exe"
        // is to give "/x/". The file need not exist; the cases here create no exe.
        library::TRegistryData reg(root, "SOFTWARE\\APEH\\ABEVView", true);
        reg.WriteString("ABEVDIR", value);
    }

    // An ABEV folder with its two files; an empty text leaves the file out.
    QString makeAbev(const QString& name, const QByteArray& verzio, const QByteArray& ini)
    {
        const QString folder = m_root + "/" + name;
        QDir().mkpath(folder);
        // Null decides here, not emptiness: QByteArray() skips the file, while "" is not null and
        // writes one of zero bytes.
        if (!verzio.isNull()) testsupport::WriteFile(folder + "/Verzio.txt", verzio);
        if (!ini.isNull()) testsupport::WriteFile(folder + "/ABev.ini", ini);
        return folder;
    }

    QString m_root;
    QByteArray m_oldRegistry;
    QByteArray m_oldProgramFiles;
};

const QByteArray kIni = "[Bev]\r\n0708A=3.5\r\n0708M=4.0\r\n";

} // namespace

TEST_F(ABevLookup, WithoutRegistryValueTheProgramFilesFolderIsUsedAndNothingIsWritten)
{
    EXPECT_EQ(GetABevFolder(), m_root + "/pf/ABev 2006/");
    // The folder does not exist: no versions, and every check passes.
    EXPECT_EQ(GetABevVersion(), "");
    EXPECT_EQ(GetABevFormVersion("0708A"), "");
    EXPECT_TRUE(IsABevVersionAtLeast("6.4.45.1"));
    EXPECT_TRUE(IsABev0708AVersionAtLeast("3.5"));
    EXPECT_TRUE(IsABev0708MVersionAtLeast("4.0"));
    // Looking must not create the key. The parent APEH is tested, so a path made halfway would
    // show too.
    EXPECT_FALSE(platform::RegistryStore(platform::RegistryHive::LocalMachine).KeyExists("SOFTWARE\\APEH"));
    EXPECT_FALSE(platform::RegistryStore(platform::RegistryHive::CurrentUser).KeyExists("SOFTWARE\\APEH"));

    // Installed there, it is found there.
    makeAbev("pf/ABev 2006", "Verzio: 2.45.0\r\n", kIni);
    // The lookups above found nothing, yet this one has to succeed, so an earlier result may not
    // be cached.
    EXPECT_EQ(GetABevVersion(), "2.45.0");
}

TEST_F(ABevLookup, TheFolderOfTheRegisteredFileGivesTheVersionsAndTheMachineHiveWins)
{
    const QString user = makeAbev("user", "Verzio: 1.0\r\n", "[Bev]\r\n0708A=1.1\r\n");
    const QString machine = makeAbev("machine", "  Verzio: 2.45.0  \r\n", kIni);

    // The user hive is filled first and alone, so its folder is seen to count before the machine
    // value below overrides it.
    setAbevDir(library::RegRootCurrentUser, user + "/abevjava.exe");
    EXPECT_EQ(GetABevFolder(), user + "/");
    EXPECT_EQ(GetABevVersion(), "1.0");
    EXPECT_EQ(GetABevFormVersion("0708A"), "1.1");
    EXPECT_EQ(GetABevFormVersion("0708M"), "");

    // Stored with the old separators, as ABEV's installer writes it.
    QString windowsStyle = machine + "\\abevjava.exe";
    setAbevDir(library::RegRootLocalMachine, windowsStyle);
    EXPECT_EQ(GetABevFolder(), machine + "/");
    EXPECT_EQ(GetABevVersion(), "2.45.0");
    EXPECT_EQ(GetABevFormVersion("0708A"), "3.5");
    EXPECT_EQ(GetABevFormVersion("0708M"), "4.0");
    EXPECT_TRUE(IsABev0708AVersionAtLeast("3.5"));
    EXPECT_FALSE(IsABev0708MVersionAtLeast("4.1"));
}

TEST_F(ABevLookup, VersionTextsAndComparisons)
{
    const QString folder = makeAbev("abev", "", QByteArray());
    setAbevDir(library::RegRootLocalMachine, folder + "/x.exe");

    struct Case
    {
        QByteArray File;
        QString Version;
        bool AtLeast6_4_45_1;
    };
    const Case cases[] = {
        {"ABev verzio 6.4.45.1", "", true}, // no colon: empty, so the check passes
        {"Verzio: 6.4.100.0", "6.4.100.0", true},
        {"Verzio: 6.4.45.0", "6.4.45.0", false},
        {"Verzio: 6.4.45.1", "6.4.45.1", true},
        {"Verzio: v6.10:a", "v6.10:a", true}, // only the first colon splits
        {"Verzio: 5.99.99.99", "5.99.99.99", false},
    };
    for (const Case& c : cases) {
        testsupport::WriteFile(folder + "/Verzio.txt", c.File);
        EXPECT_EQ(GetABevVersion(), c.Version) << c.File.constData();
        EXPECT_EQ(IsABevVersionAtLeast("6.4.45.1"), c.AtLeast6_4_45_1) << c.File.constData();
    }
}

TEST_F(ABevLookup, AnUnreadableVersionFileIsShownAsAnErrorAndGivesNoVersion)
{
    // QByteArray() leaves Verzio.txt out, so that name is still free for the folder made next.
    const QString folder = makeAbev("abev", QByteArray(), kIni);
    // A folder where the file should be cannot be read as one.
    QDir().mkpath(folder + "/Verzio.txt");
    setAbevDir(library::RegRootCurrentUser, folder + "/abev.exe");

    library::TScriptedMessageSink sink;
    library::TMessageSinkScope scope(&sink);
    EXPECT_EQ(GetABevVersion(), "");
    ASSERT_EQ(sink.Shown().size(), 1);
    EXPECT_EQ(sink.Shown()[0].Request.Caption, "Hiba");
    EXPECT_TRUE(sink.ShownTexts()[0].startsWith("Hiba történt az ABev verziószámának lekérése során: "))
        << sink.ShownTexts()[0].toStdString();
    EXPECT_TRUE(sink.ShownTexts()[0].contains("Verzio.txt"));
    // The form versions are still read.
    EXPECT_EQ(GetABevFormVersion("0708M"), "4.0");
}

TEST_F(ABevLookup, FormDataVersionOfThePayrollExport)
{
    const QString folder = m_root + "/export";
    QDir().mkpath(folder);
    EXPECT_EQ(ReadFormDataVersion(folder), "");
    EXPECT_TRUE(IsFormDataVersionAtLeast(folder, "15.12"));

    struct Case
    {
        QByteArray File;
        bool AtLeast;
    };
    // 9.99 is refused because 9 is below 15 as a number; as text it would sort higher. A trailing
    // letter, as in 15.12b, does not lower the version.
    const Case cases[] = {{" 15.11\r\n", false}, {"15.12", true}, {"15.12b", true}, {"16.01", true},
                          {"9.99", false}};
    for (const Case& c : cases) {
        testsupport::WriteFile(folder + "/07bver.dat", c.File);
        EXPECT_EQ(ReadFormDataVersion(folder), QString::fromLatin1(c.File).trimmed());
        // The folder is passed with a slash here and without one above; both forms have to reach
        // the same file.
        EXPECT_EQ(IsFormDataVersionAtLeast(folder + "/", "15.12"), c.AtLeast) << c.File.constData();
    }
}

TEST_F(ABevLookup, TheVersionWindowShowsTheInstalledVersionsThroughTheHook)
{
    const QString folder = makeAbev("abev", "Verzio: 2.45.0", kIni);
    setAbevDir(library::RegRootLocalMachine, folder + "/abev.exe");
    InstallABevVersionHook();
    output::SetVersionProgramKind(output::ReturnsProgramKind);

    QStringList captions;
    int height = 0;
    {
        // The handler stands in for the user at the modal window. Captions are copied out inside
        // it, while the form is at hand; the cast relies on ShowVersionWindow opening a
        // TVerzioszamForm.
        output::TModalHandlerScope modal([&](QDialog& dialog) {
            auto& form = static_cast<output::TVerzioszamForm&>(dialog);
            captions = {library::MarkupToPlainText(form.ABevLabel->Caption()),
                        library::MarkupToPlainText(form.Apeh0708ALabel->Caption()),
                        library::MarkupToPlainText(form.Apeh0708MLabel->Caption())};
            height = form.height();
            return int(QDialog::Rejected);
        });
        output::ShowVersionWindow();
    }
    // Hook and program kind outlive the test unless reset, and would change the version window for
    // later ones.
    output::SetABevVersionHook({});
    output::SetVersionProgramKind(0);
    EXPECT_EQ(captions, QStringList({"ABev:\t2.45.0", "0708A:\t3.5", "0708M:\t4.0"}));
    EXPECT_EQ(height, 304);
}
