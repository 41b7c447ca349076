/*
 * Runs the pagetool program as a child process against a private cupsd and checks its exit codes,
 * its output and the data that reaches the queues. The suite starts one scheduler and keeps it for
 * its whole life, so jobs of earlier tests stay in the spool while later tests run. A test prints
 * through pagetool, waits with Idle until the queue is empty, then reads the device file or the
 * spooled documents. Until Start has succeeded there is no folder or socket to work with, and
 * SetUp stops each test if it failed.
 */
#include "testsupport/TestEnvironment.h"
#include "testsupport/TestFiles.h"

#include "PdfTools.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

// Printing through a private CUPS scheduler: its own configuration listening
// on a socket in its folder, file devices, spool files kept for inspection.
namespace
{

const QString kTool = testsupport::ProgramPath(QStringLiteral("pagetool"));

// Owns the cupsd process and its folder. The process member is declared after dir and so is
// destroyed before it, which ends a scheduler still running before its folder is removed.
class CupsScheduler
{
public:
    // Prepares folder, configuration, process and queues in that order, because each step needs
    // the one before. On false, error holds the reason for SetUp to show.
    bool Start(QString& error)
    {
        // The scheduler runs its filters as another user, who cannot enter the
        // tests' private folder: this one sits in the system's temporary folder.
        if (!dir.isValid()) {
            error = "no temporary folder for the scheduler";
            return false;
        }
        folder = dir.path();
        // The digits are Qt's owner, user, group and other bits: 7755 gives group and others read
        // and enter rights, where QTemporaryDir grants access to the owner alone.
        QFile::setPermissions(folder, QFileDevice::Permissions(0x7755));
        socket = folder + "/cups.sock";
        for (const char* sub : {"spool", "cache", "state", "log", "out", "ppd"})
            QDir(folder).mkpath(QString::fromLatin1(sub));
        // Everybody may write here, so the queues' output files do not depend on which user the
        // scheduler writes them as.
        QFile::setPermissions(folder + "/out", QFileDevice::Permissions(0x7777));
        // PreserveJobFiles keeps the documents that JobFiles reads, and MaxJobs 0 removes the
        // limit on kept jobs, so positions counted before a print stay valid after it. The policy
        // asks for no login, which lets lpadmin create queues unattended.
        writeFile("cupsd.conf", QStringLiteral("Listen %1\nLogLevel warn\nBrowsing No\nPreserveJobFiles Yes\n"
                                               "MaxJobs 0\n<Location />\n  Order allow,deny\n  Allow all\n"
                                               "</Location>\n<Policy default>\n  <Limit All>\n"
                                               "    Order deny,allow\n  </Limit>\n</Policy>\n")
                                    .arg(socket));
        writeFile("cups-files.conf",
                  QStringLiteral("FileDevice Yes\nServerRoot %1\nRequestRoot %1/spool\nCacheDir %1/cache\n"
                                 "StateDir %1/state\nTempDir %1/spool\nErrorLog %1/log/error_log\n"
                                 "AccessLog %1/log/access_log\nPageLog %1/log/page_log\n")
                      .arg(folder));
        process.setProgram(QStringLiteral("/usr/sbin/cupsd"));
        // With -f cupsd stays in the foreground and remains this process's child, so that Stop can
        // signal it by its process id.
        process.setArguments({"-f", "-c", folder + "/cupsd.conf", "-s", folder + "/cups-files.conf"});
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start();
        if (!process.waitForStarted(10000)) {
            error = "cupsd does not start (is cups-daemon installed?)";
            return false;
        }
        QElapsedTimer timer;
        timer.start();
        // A started process does not yet answer requests. Until it does, lpstat says "is not
        // running", which does not contain the text searched for; the wait ends in an error after
        // 20 seconds.
        while (!run("lpstat", {"-r"}).contains("is running")) {
            if (timer.elapsed() > 20000 || process.state() != QProcess::Running) {
                error = "cupsd did not come up: " + QString::fromUtf8(process.readAll());
                return false;
            }
            QThread::msleep(100);
        }
        const QString ppd = QStringLiteral(TALVEX_TEST_DATA "/passthrough.ppd");
        // Each queue prints into a file of its own name, so Raw ends up in out/Raw.out. The folder
        // begins with a slash, which gives the URI its third one.
        for (const char* queue : {"Raw", "Lap"})
            run("lpadmin", {"-p", queue, "-E", "-v", QStringLiteral("file://%1/out/%2.out").arg(folder, queue), "-P",
                            ppd});
        run("lpadmin", {"-d", "Raw"});
        return true;
    }

    void Stop()
    {
        // SIGTERM lets cupsd shut down in order; after ten seconds it is killed, and the second
        // wait collects the killed process.
        if (process.state() == QProcess::Running) {
            ::kill(pid_t(process.processId()), SIGTERM);
            if (!process.waitForFinished(10000)) process.kill();
            process.waitForFinished(5000);
        }
    }

    QProcessEnvironment Environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // A CUPS_SERVER value that starts with a slash is taken as a local socket, which keeps the
        // client tools and pagetool away from the machine's own scheduler.
        env.insert("CUPS_SERVER", socket);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        return env;
    }

    // Blocks for up to 60 seconds and returns standard output and error as one text. The exit code
    // is written when the caller passes a pointer.
    QString run(const QString& program, const QStringList& args, int* exitCode = nullptr) const
    {
        QProcess p;
        p.setProcessEnvironment(Environment());
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(program, args);
        p.waitForFinished(60000);
        if (exitCode) *exitCode = p.exitCode();
        return QString::fromUtf8(p.readAll());
    }

    // Waits until the scheduler has finished every job.
    ::testing::AssertionResult Idle() const
    {
        // pagetool can return while its job is still being processed, so output files are read
        // after this. Gives up after 30 seconds and names the jobs left.
        QElapsedTimer timer;
        timer.start();
        QString jobs;
        while (timer.elapsed() < 30000) {
            jobs = run("lpstat", {"-o"}).trimmed();
            if (jobs.isEmpty()) return ::testing::AssertionSuccess();
            QThread::msleep(100);
        }
        return ::testing::AssertionFailure() << "jobs left: " << jobs.toStdString();
    }

    // The documents of the jobs, oldest first.
    QStringList JobFiles() const
    {
        QStringList files;
        // CUPS names documents by a zero-padded job number, such as d00007-001, so sorting by name
        // gives job order. The pattern leaves out the control files, which start with c.
        for (const QString& name : QDir(folder + "/spool").entryList({"d*"}, QDir::Files, QDir::Name))
            files << folder + "/spool/" + name;
        return files;
    }

    QTemporaryDir dir{QStringLiteral("/tmp/talvex-cups-XXXXXX")};
    QString folder, socket;
    QProcess process;

private:
    void writeFile(const char* name, const QString& text)
    {
        QFile f(folder + "/" + QString::fromLatin1(name));
        if (f.open(QIODevice::WriteOnly)) f.write(text.toUtf8());
    }
};

struct ToolRun
{
    // Stays -1 when the tool times out or crashes, so such a run matches none of the expected exit
    // codes.
    int exitCode = -1;
    QString out, err;
};

class CupsPrinting : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        scheduler = new CupsScheduler;
        started = scheduler->Start(startError);
    }
    static void TearDownTestSuite()
    {
        scheduler->Stop();
        delete scheduler;
        scheduler = nullptr;
    }
    // A fatal failure in SetUp makes googletest skip the test body, so no test runs against a
    // scheduler that did not start.
    void SetUp() override { ASSERT_TRUE(started) << startError.toStdString(); }

    static ToolRun pagetool(const QStringList& args)
    {
        QProcess p;
        p.setProcessEnvironment(scheduler->Environment());
        p.start(kTool, args);
        ToolRun r;
        if (!p.waitForFinished(120000)) return r;
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

    static QString pageFile(const QString& text)
    {
        const QString file = testsupport::NewTempFolder() + "/pages.txt";
        QFile f(file);
        // Written as Latin-1, so the text must keep to that character set.
        if (f.open(QIODevice::WriteOnly)) f.write(text.toLatin1());
        return file;
    }

    // Static because googletest builds a new fixture object for each test while the scheduler has
    // to outlive them.
    static inline CupsScheduler* scheduler = nullptr;
    static inline bool started = false;
    static inline QString startError;
};

QByteArray readAll(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST_F(CupsPrinting, ListsTheQueuesWithTheDefault)
{
    const ToolRun r = pagetool({"printers"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    // Sorted because the order of the queues is not part of the check. The 1 after the tab marks
    // the default, set by lpadmin -d.
    lines.sort();
    EXPECT_EQ(lines, (QStringList{"Lap\t0", "Raw\t1"}));
}

TEST_F(CupsPrinting, MatrixJobCarriesTheBytesOfTheFileJob)
{
    const QString pages = QStringLiteral(TALVEX_TEST_DATA "/escp-two-pages.txt");
    const QString reference = testsupport::NewTempFolder() + "/ref.prn";
    // The reference is the same two pages written straight to a file with explicit margins; the
    // print below names no margins and must still give the same bytes.
    ToolRun r = pagetool({"escp", pages, reference, "--margins", "0,10,0,10", "--copies", "2"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    r = pagetool({"print", pages, "--printer", "raw", "--matrix", "--copies", "2"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Progress counts the two pages anew for each of the two copies. The name "raw" also finds the
    // queue "Raw".
    EXPECT_EQ(r.out, "progress 2 1\nprogress 2 2\nprogress 2 1\nprogress 2 2\n");
    ASSERT_TRUE(scheduler->Idle());
    const QByteArray job = readAll(scheduler->folder + "/out/Raw.out");
    // readAll returns nothing for a missing file, so without this check two missing files would
    // compare as equal.
    EXPECT_FALSE(job.isEmpty());
    EXPECT_EQ(job, readAll(reference));
}

TEST_F(CupsPrinting, GraphicPagesOfARangeAreOneJobEach)
{
    QString text;
    for (int i = 1; i <= 6; ++i)
        text += QStringLiteral("SETFONT=Arial;12;\r\nTEXT=200;200;;Oldal %1\r\n%2")
                    .arg(i)
                    .arg(i < 6 ? "PAGEEND\r\n" : "");
    const QString file = pageFile(text);
    ASSERT_TRUE(scheduler->Idle());
    // Jobs of earlier tests are still in the spool; the count lets mid(before) pick out the new
    // ones.
    const int before = int(scheduler->JobFiles().size());
    const ToolRun r = pagetool({"print", file, "--printer", "Lap", "--range", "2,4", "--general"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The range "2,4" is a list of two pages, not a span: the total is 2 and page 3 is not
    // printed.
    EXPECT_EQ(r.out, "progress 2 1\nprogress 2 2\n");
    ASSERT_TRUE(scheduler->Idle());
    const QStringList jobs = scheduler->JobFiles().mid(before);
    ASSERT_EQ(jobs.size(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(pdftools::pdfInfo(jobs.at(i)).contains(QRegularExpression("Pages:\\s+1\\n")));
        EXPECT_TRUE(pdftools::pdfText(jobs.at(i)).contains(QStringLiteral("Oldal %1").arg(i == 0 ? 2 : 4)));
    }
}

TEST_F(CupsPrinting, RefusalsAndUsage)
{
    const QString file = pageFile("TEXT=100;100;;x\r\n");
    ToolRun r = pagetool({"print", file, "--printer", "Nincs ilyen"});
    // Exit code 1 reports a job that failed while running, 2 a command line that is refused: no
    // printer, no output file, an option without its value or an unknown rule.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("Nincs ilyen"));
    EXPECT_EQ(pagetool({"print", file}).exitCode, 2);
    EXPECT_EQ(pagetool({"escp", file}).exitCode, 2);
    EXPECT_EQ(pagetool({"escp", file, "x.prn", "--level"}).exitCode, 2);
    EXPECT_EQ(pagetool({"escp", file, "x.prn", "--rules", "BOGUS"}).exitCode, 2);
    r = pagetool({"escp", file, testsupport::NewTempFolder() + "/nincs/x.prn"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("A nyomtató nem üzemkész")) << r.err.toStdString();
}
