// Desktop entries of the links: what they hold, and that the desktop's own
// validator accepts them whatever the names and paths contain.

#include "installer/LinkUtil.h"
#include "InstallerTestSupport.h"
#include "platform/XdgFolders.h"

#include <gtest/gtest.h>

using namespace installer;
using namespace installertest;

namespace
{

// Creates desktop and menu links through TLinkUtil in the real shell folders and reads the written
// entries back. The first test takes difficult names through creation, validation and removal; the
// second covers refused input and menu folder chains. The helper returns the text after the first
// line that starts with the key and an equals sign, or an empty string.
QString value(const QString& entry, const QString& key)
{
    for (const QString& line : entry.split('\n'))
        if (line.startsWith(key + "=")) return line.mid(key.size() + 1);
    return QString();
}

TEST(LinkUtilTest, EntriesOfAwkwardNamesAreValidAndSayWhatWasAsked)
{
    // Quotes, percent, dollar and backtick all have a meaning in an Exec line, so the path
    // survives only if each is escaped.
    const QString dir = testsupport::NewTempFolder() + "/Pro gram \"5%\" $x `y`";
    const QString program = dir + "/start me.sh";
    testsupport::WriteFile(program, "#!/bin/sh\n");
    // The execute bit decides the expected command: this file is started directly, the PDF without
    // it goes through xdg-open.
    QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner);
    testsupport::WriteFile(dir + "/kézikönyv.pdf", "%PDF");
    TLinkUtil links;
    QStringList created;
    links.OnLinkCreate = [&](TLinkUtil&, const QString& path) { created << path; };
    struct Case
    {
        QString target, name;
        QStringList exec;
    } cases[] = {
        {program, " Indító 100% \"jó\" $HOME", {program}},
        {dir + "/kézikönyv.pdf", "Kézikönyv;[x]", {"xdg-open", dir + "/kézikönyv.pdf"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // The second argument must not show up in Exec, as neither expected list contains it.
        ASSERT_EQ(links.CreateDesktopLink(c.target, "ignored", dir, c.name, dir + "/icon.png"), TLinkResult::Done);
        const QString path = links.DesktopLinkPath(c.name);
        ASSERT_EQ(created.last(), path);
        const ProcessResult r = runProcess("desktop-file-validate", {path});
        EXPECT_EQ(r.exitCode, 0) << r.out.constData();
        EXPECT_EQ(r.out, QByteArray()) << r.out.constData();
        const QString entry = QString::fromUtf8(testsupport::ReadFile(path));
        // Compared after unquoting, so the test fixes the arguments and not the style of escaping.
        EXPECT_EQ(platform::UnquoteDesktopExec(value(entry, "Exec")), c.exec);
        EXPECT_TRUE(QFileInfo(path).isExecutable());
        EXPECT_EQ(links.RemoveDesktopLink(c.name), TLinkResult::Done);
    }
}

TEST(LinkUtilTest, NamesAndFoldersThatLeaveTheirFolderAreRefused)
{
    TLinkUtil links;
    // A line break is refused like a separator, because it would start a new line inside the
    // entry.
    for (const QString& name : {QString(""), QString("a/b"), QString("a\\b"), QString(".."), QString("x\ny")})
        EXPECT_EQ(links.CreateDesktopLink("/bin/true", "", "", name, ""), TLinkResult::Refused) << name.toStdString();
    // The last one goes down one level and up two, ending above the programs folder.
    for (const QString& folder : {QString("..\\x"), QString("/etc"), QString("C:\\Windows"), QString("a\\..\\..")})
        EXPECT_EQ(links.CreateProgramsLink("/bin/true", "", "n", folder), TLinkResult::Refused)
            << folder.toStdString();
    // Doubled separators are made single and a folder chain is made.
    ASSERT_EQ(links.CreateProgramsLink("/bin/true", "", "n", "Egy\\\\Kettő\\"), TLinkResult::Done);
    EXPECT_TRUE(QFileInfo::exists(links.GetShellFolder(sfPrograms) + "/Egy/Kettő/n.desktop"));
    // Folder and name come in one string here; the folders emptied by the removal, Kettő and then
    // Egy, go too.
    EXPECT_EQ(links.RemoveProgramsLink("Egy\\\\Kettő\\\\n"), TLinkResult::Done);
    EXPECT_FALSE(QFileInfo::exists(links.GetShellFolder(sfPrograms) + "/Egy"));
    // An absent link is reported as Missing, apart from Refused.
    EXPECT_EQ(links.RemoveDesktopLink("nincs"), TLinkResult::Missing);
}

} // namespace
