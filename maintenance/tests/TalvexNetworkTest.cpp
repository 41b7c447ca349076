// HTTP download and the update list against a small local server
// (update_server.py): HEAD and ranged reads, error replies, a stall, a short
// body, a closed connection, and the cancel of a package download.

#include "library/CommonMessages.h"
#include "library/GeneralCommon.h"
#include "library/ProgressUnit.h"
#include "maintenance/TalvexFBKarbantartas.h"
#include "maintenance/TalvexNetwork.h"
#include "maintenance/tests/UpdateServer.h"
#include "platform/Exceptions.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/TestFiles.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <gtest/gtest.h>

using namespace maintenance;
using maintenance_tests::UpdateServer;

namespace
{

// One server serves the whole suite, while its request log and the update server URL are set
// afresh for each test. A test that compares the log with an exact list therefore sees its own
// requests and none of an earlier test. Each test also serves a file name of its own.
class TalvexNetwork : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_server = new UpdateServer; }
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
    }
    void SetUp() override
    {
        // A fatal failure in SetUp keeps googletest from running the test body, so a server that
        // did not start gives one plain message instead of a row of download errors.
        ASSERT_GT(s_server->Port(), 0) << "the update server did not start";
        s_server->ClearLog();
        SetUpdateServerURL(s_server->Base());
    }
    // The URL is kept outside the fixture and would outlive the test, so it is emptied again.
    void TearDown() override { SetUpdateServerURL(QString()); }
    static UpdateServer* s_server;
};

UpdateServer* TalvexNetwork::s_server = nullptr;

// A job whose search found Url with the given size, for a program in Program.
TKarbantartasAdatok downloadJob(const QString& program, const QString& url, const QString& name, qint64 size)
{
    TKarbantartasAdatok job;
    InitKarbantartasAdatok(job);
    job.Program.ProgramPath = program;
    job.KarbantartasInfo.FrissitesURL = url;
    job.KarbantartasInfo.FileName = name;
    // The job keeps the size in 32 bits, so a size passed here must fit into a qint32; the largest
    // in this file is about 400000.
    job.KarbantartasInfo.ArchivumMeret = static_cast<qint32>(size);
    return job;
}

} // namespace

TEST_F(TalvexNetwork, DownloadsWithHeadAndRanges)
{
    const QByteArray data = testsupport::MixedData(300000, 7);
    s_server->Serve(QStringLiteral("big.ams"), data);

    QBuffer stream;
    stream.open(QIODevice::ReadWrite);
    EXPECT_EQ(DownloadToStream(s_server->Url(QStringLiteral("/files/big.ams")), &stream), data.size());
    EXPECT_TRUE(stream.data() == data);
    // Without a range the client asks for the size first and then for the body, in this order. The
    // last field of a log line is the requested range, or "-" when none was sent.
    EXPECT_EQ(s_server->Requests(),
              QStringList({QStringLiteral("HEAD /files/big.ams -"), QStringLiteral("GET /files/big.ams -")}));

    s_server->ClearLog();
    THttpClient client;
    EXPECT_EQ(client.Head(QUrl(s_server->Url(QStringLiteral("/files/big.ams")))), data.size());
    QBuffer part;
    part.open(QIODevice::ReadWrite);
    // Both ends of the range are inclusive, so 0 to 1023 makes 1023 - 0 + 1 = 1024 bytes. Status
    // 206 shows that the server answered with a part, and not with a whole body that the client
    // cut.
    EXPECT_EQ(client.Get(QUrl(s_server->Url(QStringLiteral("/files/big.ams"))), &part, 0, 1023), 1024);
    EXPECT_EQ(client.LastStatus(), 206);
    EXPECT_TRUE(part.data() == data.left(1024));
    EXPECT_EQ(s_server->Requests().last(), QStringLiteral("GET /files/big.ams bytes=0-1023"));

    // A connection the server closes after the whole body is a success.
    stream.buffer().clear();
    // Clearing the byte array does not move the position of the QBuffer, which still stands where
    // the last write ended. Back at 0, the next body starts at the first byte and can be compared
    // whole.
    stream.seek(0);
    EXPECT_EQ(DownloadToStream(s_server->Url(QStringLiteral("/close/big.ams")), &stream), data.size());
    EXPECT_TRUE(stream.data() == data);
}

TEST_F(TalvexNetwork, FailuresCarryTheirCodes)
{
    const QByteArray data = testsupport::MixedData(200000, 3);
    s_server->Serve(QStringLiteral("cut.ams"), data);
    QBuffer stream;
    stream.open(QIODevice::ReadWrite);

    // A failed download returns -1, and its reason has to be read from LastErrorOSCode before the
    // next download is started. For an error reply the code is the HTTP status itself.
    EXPECT_EQ(DownloadToStream(s_server->Url(QStringLiteral("/files/missing.ams")), &stream), -1);
    EXPECT_EQ(library::LastErrorOSCode(), 404);

    // A body cut short never passes for the file.
    EXPECT_EQ(DownloadToStream(s_server->Url(QStringLiteral("/short/cut.ams")), &stream), -1);
    EXPECT_NE(library::LastErrorOSCode(), 0);

    TDownloadSettings settings;
    // The timeout is in milliseconds. The lower bound of 600 below proves that the client did wait
    // and was not turned away at once; the upper bound of 8000 proves that it gave up by itself.
    settings.ReadTimeout = 700;
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(DownloadToStream(s_server->Url(QStringLiteral("/stall/cut.ams")), &stream, &settings), -1);
    EXPECT_EQ(library::LastErrorOSCode(), HttpTimeoutCode);
    EXPECT_LT(timer.elapsed(), 8000);
    EXPECT_GE(timer.elapsed(), 600); // timers may fire a little early

    // Nothing listens there.
    EXPECT_EQ(DownloadToStream(QStringLiteral("http://127.0.0.1:1/x.ams"), &stream), -1);
    EXPECT_NE(library::LastErrorOSCode(), 0);
    EXPECT_EQ(DownloadToStream(QStringLiteral("ftp://127.0.0.1/x.ams"), &stream), -1);
}

TEST(TalvexNetworkList, FirstRecordOfTheKindWins)
{
    const QByteArray list = "<?xml version=\"1.0\"?><Frissitesek>"
                            "<Rekord><PROGRAMKOD>3</PROGRAMKOD><LINK>http://h/a3.ams</LINK></Rekord>"
                            "<Rekord><PROGRAMKOD>10</PROGRAMKOD><LINK>http://h/first.ams</LINK></Rekord>"
                            "<Rekord><PROGRAMKOD>10</PROGRAMKOD><LINK>http://h/second.ams</LINK></Rekord>"
                            "</Frissitesek>";
    // Records two and three both carry code 10, and the link of the earlier one is returned.
    EXPECT_EQ(FindUpdateLink(list, 10), QStringLiteral("http://h/first.ams"));
    EXPECT_EQ(FindUpdateLink(list, 3), QStringLiteral("http://h/a3.ams"));
    // A valid list without the program gives an empty link, while a reply that is no list throws.
    // Callers can so tell "no update" from "no usable answer", even when the answer is a
    // well-formed HTML error page.
    EXPECT_EQ(FindUpdateLink(list, 7), QString());
    EXPECT_THROW(FindUpdateLink("<html><body>Error</body></html>", 10), platform::EConvertError);
    EXPECT_THROW(FindUpdateLink("not xml at all", 10), platform::EConvertError);
    EXPECT_THROW(FindUpdateLink("", 10), platform::EConvertError);
    EXPECT_THROW(FindUpdateLink("<L><R><PROGRAMKOD>tiz</PROGRAMKOD></R></L>", 10), platform::EConvertError);
}

TEST(TalvexNetworkList, PackageNamesFromLinks)
{
    // The name is the last segment of the path without the query, and it must end in .ams in
    // either letter case. It later becomes a file name under the Temp folder of the program, so
    // ".." is refused, also when written as %2e%2e. The link with %5C does end in .ams, but it
    // decodes to a name with backslashes and gives an empty string too.
    const struct
    {
        const char* link;
        const char* name;
    } cases[] = {
        {"http://h/update/Duvedoredi_205c.ams", "Duvedoredi_205c.ams"},
        {"http://h/x/PACKAGE.AMS?session=1", "PACKAGE.AMS"},
        {"http://h/x/", ""},
        {"http://h/x/..", ""},
        {"http://h/x/%2e%2e", ""},
        {"http://h/x/setup.exe", ""},
        {"http://h/x/a%5C..%5Cb.ams", ""},
        {"http://h/", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PackageFileNameFromLink(QString::fromUtf8(c.link)), QString::fromUtf8(c.name)) << c.link;
}

TEST(TalvexNetworkList, ChangeNotesKinds)
{
    EXPECT_EQ(ChangeNotesKind("%PDF-1.4 ..."), TChangeNotesKind::Pdf);
    EXPECT_EQ(ChangeNotesKind("-8 1 1\r\nRVStyle..."), TChangeNotesKind::Rvf);
    // RVStyle starts only at offset 290 here, behind a text with no known mark, so the answer is
    // Rtf. Rtf is thus also the result for content that matches no other kind.
    EXPECT_EQ(ChangeNotesKind(QByteArray(290, 'x') + "RVStyle"), TChangeNotesKind::Rtf);
    EXPECT_EQ(ChangeNotesKind("MIME-Version: 1.0\r\n  Content-Type: multipart/related; boundary=x\r\n"),
              TChangeNotesKind::Mht);
    // The Content-Type header is enough without MIME-Version, and blanks around its colon are
    // allowed.
    EXPECT_EQ(ChangeNotesKind("Content-Type : text/html ; charset=x\n<html/>"), TChangeNotesKind::Mht);
    EXPECT_EQ(ChangeNotesKind("{\\rtf1\\ansi hello}"), TChangeNotesKind::Rtf);
}

TEST_F(TalvexNetwork, CancelledDownloadLeavesNothingBehind)
{
    const QByteArray data = testsupport::MixedData(400000, 11);
    s_server->Serve(QStringLiteral("slow.ams"), data);
    const QString program = testsupport::NewTempFolder() + QStringLiteral("/Program/");
    // Only the program folder is made here; Temp must come from the download, which is why the
    // last check may demand that it is gone.
    QDir().mkpath(program);

    TKarbantartasAdatok job =
        downloadJob(program, s_server->Url(QStringLiteral("/stall/slow.ams")), QStringLiteral("slow.ams"), data.size());

    library::TScriptedMessageSink sink;
    // The cancel has to be confirmed: with the answer 6 the download stops and returns false.
    sink.SetAnswer(QStringLiteral("Valóban megszakítja a letöltést?"), 6);
    library::TMessageSinkScope scope(&sink);
    QStringList downloaded;
    // The flag is set from a timer while DownloadUpdate is still waiting on the stalled body, so
    // the download has to keep the event loop running for the cancel to arrive.
    QTimer::singleShot(600, [] { library::ProgressCancelled = true; });
    EXPECT_FALSE(DownloadUpdate(job, downloaded));
    EXPECT_TRUE(sink.ShownTexts().contains(QStringLiteral("Valóban megszakítja a letöltést?")));
    EXPECT_EQ(job.KarbantartasInfo.FileName, program + QStringLiteral("Temp/slow.ams"));
    // Entry 0 is the partial package, shorter than the served data. The list must hold everything
    // the download made, because DeleteDownloadedFiles removes just what it is given.
    ASSERT_EQ(downloaded.size(), 2);
    EXPECT_TRUE(QFileInfo(downloaded[0]).isFile());
    EXPECT_LT(QFileInfo(downloaded[0]).size(), data.size());

    DeleteDownloadedFiles(downloaded);
    EXPECT_TRUE(downloaded.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(program + QStringLiteral("Temp")));
}

TEST_F(TalvexNetwork, DownloadedPackageMatchesTheServedOne)
{
    const QByteArray data = testsupport::MixedData(250000, 5);
    s_server->Serve(QStringLiteral("Pkg.AMS"), data);
    const QString program = testsupport::NewTempFolder() + QStringLiteral("/Program/");
    QDir().mkpath(program + QStringLiteral("Temp"));
    // An older file of the same name has to be replaced, not continued or appended to.
    testsupport::WriteFile(program + QStringLiteral("Temp/Pkg.AMS"), "an older download");

    TKarbantartasAdatok job =
        downloadJob(program, s_server->Url(QStringLiteral("/files/Pkg.AMS")), QStringLiteral("Pkg.AMS"), data.size());
    library::TScriptedMessageSink sink;
    library::TMessageSinkScope scope(&sink);
    QStringList downloaded;
    EXPECT_TRUE(DownloadUpdate(job, downloaded));
    // A successful call has turned the bare FileName into the full path under Temp.
    EXPECT_TRUE(testsupport::ReadFile(job.KarbantartasInfo.FileName) == data);
    EXPECT_TRUE(sink.ShownTexts().isEmpty()) << sink.ShownTexts().join('\n').toStdString();

    // A size that differs from the one the search announced is no package of it.
    job.KarbantartasInfo.FileName = QStringLiteral("Pkg.AMS");
    // The bare name was put back first because the call before replaced it by a path. The body now
    // arrives whole but is one byte shorter than announced, which must count as a failure and be
    // shown to the user.
    job.KarbantartasInfo.ArchivumMeret = data.size() + 1;
    EXPECT_FALSE(DownloadUpdate(job, downloaded));
    ASSERT_FALSE(sink.ShownTexts().isEmpty());
    EXPECT_TRUE(sink.ShownTexts().last().startsWith(QStringLiteral("A frissítés letöltése során hiba történt (")));

    // A link longer than the job keeps is cut, and the download of the cut link fails.
    job.KarbantartasInfo.FileName = QStringLiteral("Pkg.AMS");
    // The 120 letters alone exceed the 100 characters kept, so the cut falls before the file name
    // whatever the server's address is. The announced size is still wrong by one, so the 404
    // checked below is what proves that the link failed and not the size.
    job.KarbantartasInfo.FrissitesURL = (s_server->Url(QStringLiteral("/files/")) + QString(120, 'a') +
                                         QStringLiteral("/Pkg.AMS")).left(100);
    EXPECT_FALSE(DownloadUpdate(job, downloaded));
    EXPECT_EQ(library::LastErrorOSCode(), 404);
    DeleteDownloadedFiles(downloaded);
}
