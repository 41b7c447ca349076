// Program updates of 200 MB (50 files of 4 MB).
//
// UpdateApply: Ostrel -S job.ini applying the package to a program folder
// whose 50 files it replaces (safety backup, temporary files, renames,
// history). Baseline UpdateApplyBaseline: the same work done plainly in the
// same run: "cp -a" of the 50 old files into a backup folder, then
// "amstool extract" of each of the 50 entries into the folder.
//
// UpdateDownload: "maintool download" of the package from a local server;
// baseline UpdateDownloadBaseline: "curl -s -o" of the same address;
// UpdateDownloadBaselineSynced: curl, then "sync FILE" (our download is a
// safe save: the file is synced before it takes its name).
// UpdateDownloadInProcess: the same download as maintool's (the HEAD, the
// GET into a safely saved file, its sync and rename) called in this
// process, so the transfer is measured without a Qt program's start
// (about 0.1-0.2 s here, as long as curl's whole run); its CPU time is this
// process's (process_cpu_ms).
// UpdateDownloadBaselineSocket: the same work done plainly in this process
// over one socket: HEAD and GET on one kept-alive connection, the body
// written 1 MB at a time into a temporary file, synced and renamed.
//
// The work is done by child processes: besides the wall time each run
// reports their CPU time (child_cpu_ms per iteration, user + system).
//
// Run: build/release/maintenance/maintenance_bench --benchmark_filter=Update

#include "maintenance/TalvexNetwork.h"
#include "platform/SafeSave.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>
#include <sys/resource.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

constexpr int kFiles = 50;
constexpr qsizetype kFileSize = 4 * 1024 * 1024;

QString binFolder()
{
    const QFileInfo self(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")));
    return QDir(self.absolutePath() + QStringLiteral("/../bin")).absolutePath();
}

QString sourceFolder()
{
    const QFileInfo self(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")));
    return QDir(self.absolutePath() + QStringLiteral("/../../..")).absolutePath();
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) std::abort();
}

// Program-like bytes: text runs, zeros and noise.
QByteArray fileBytes(quint32 seed)
{
    QByteArray out;
    out.reserve(kFileSize);
    QRandomGenerator gen(seed);
    const QByteArray words[] = {"Kovács ", "bevallás ", "0608 ", "adószám ", "összeg ", "Sablon "};
    while (out.size() < kFileSize) {
        switch (gen.bounded(3)) {
        case 0:
            for (int i = int(gen.bounded(20)); i > 0; --i)
                out += words[gen.bounded(6)];
            break;
        case 1:
            out += QByteArray(int(gen.bounded(300)), '\0');
            break;
        default:
            for (int i = int(gen.bounded(64)); i > 0; --i)
                out += char(gen.generate());
        }
    }
    out.truncate(kFileSize);
    return out;
}

// CPU milliseconds of the finished child processes so far.
double childrenCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return (static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e6 +
            static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec)) /
           1e3;
}

// Adds the children's CPU time of the timed part of each iteration.
struct ChildCpu
{
    double total = 0;
    double start = 0;
    void Begin() { start = childrenCpuMs(); }
    void End() { total += childrenCpuMs() - start; }
    void Report(benchmark::State& state) const
    {
        state.counters["child_cpu_ms"] = benchmark::Counter(total, benchmark::Counter::kAvgIterations);
    }
};

int runTool(const QString& program, const QStringList& args, const QString& workDir = QString())
{
    QProcess p;
    if (!workDir.isEmpty()) p.setWorkingDirectory(workDir);
    p.start(program, args);
    if (!p.waitForFinished(600000)) return -1;
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

struct Setup
{
    QTemporaryDir dir;
    QString pristine; // the old program folder
    QString program;
    QString package;
    QString script;
    QStringList names;

    Setup()
    {
        pristine = dir.path() + QStringLiteral("/pristine");
        program = dir.path() + QStringLiteral("/Talvex");
        package = dir.path() + QStringLiteral("/Csomag.ams");
        script = dir.path() + QStringLiteral("/job.ini");
        QStringList specs;
        for (int i = 0; i < kFiles; ++i) {
            const QString name = QStringLiteral("modul%1.dat").arg(i, 2, 10, QLatin1Char('0'));
            names << name;
            writeBytes(pristine + '/' + name, fileBytes(1000 + i));
            const QString fresh = dir.path() + QStringLiteral("/new/") + name;
            writeBytes(fresh, fileBytes(2000 + i));
            specs << fresh + QStringLiteral(":");
        }
        writeBytes(pristine + QStringLiteral("/Duvedoredi.ini"), "[Program]\r\nVerzioszam=2.5.2\r\n");
        if (runTool(binFolder() + QStringLiteral("/maintool"),
                    QStringList{"mkupdate", package, "--kind", "10", "--version", "2.05c"} + specs) != 0)
            std::abort();
    }

    void resetProgram() const
    {
        QDir(program).removeRecursively();
        if (runTool(QStringLiteral("cp"), {QStringLiteral("-a"), pristine, program}) != 0) std::abort();
        writeBytes(script, (QStringLiteral("[Program]\r\nProgramKod=10\r\nProgramPath=%1/\r\n[KarbantartasInfo]\r\n"
                                           "Karbantartas=3\r\nAutomatikus=1\r\nSilent=1\r\nFileName=%2\r\n")
                                .arg(program, package))
                               .toUtf8());
    }
};

Setup& setup()
{
    static Setup s;
    return s;
}

void UpdateApply(benchmark::State& state)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    Setup& s = setup();
    ChildCpu cpu;
    for (auto _ : state) {
        state.PauseTiming();
        s.resetProgram();
        cpu.Begin();
        state.ResumeTiming();
        if (runTool(binFolder() + QStringLiteral("/Ostrel"), {QStringLiteral("-S"), s.script}) != 0)
            state.SkipWithError("the update failed");
        cpu.End();
    }
    cpu.Report(state);
    state.SetBytesProcessed(state.iterations() * kFiles * kFileSize);
}

void UpdateApplyBaseline(benchmark::State& state)
{
    Setup& s = setup();
    const QString backup = s.dir.path() + QStringLiteral("/backup");
    ChildCpu cpu;
    for (auto _ : state) {
        state.PauseTiming();
        s.resetProgram();
        QDir(backup).removeRecursively();
        QDir().mkpath(backup);
        cpu.Begin();
        state.ResumeTiming();
        QStringList cp{QStringLiteral("-a")};
        for (const QString& name : s.names)
            cp << s.program + '/' + name;
        cp << backup;
        if (runTool(QStringLiteral("cp"), cp) != 0) state.SkipWithError("cp failed");
        for (const QString& name : s.names)
            if (runTool(binFolder() + QStringLiteral("/amstool"), {QStringLiteral("extract"), s.package, name,
                                                                   s.program + '/' + name}) != 0)
                state.SkipWithError("amstool failed");
        cpu.End();
    }
    cpu.Report(state);
    state.SetBytesProcessed(state.iterations() * kFiles * kFileSize);
}

struct Server
{
    QProcess process;
    QTemporaryDir log;
    int port = 0;
    Server()
    {
        process.start(QStringLiteral("python3"),
                      {sourceFolder() + QStringLiteral("/maintenance/tests/update_server.py"),
                       QFileInfo(setup().package).absolutePath(), log.path() + QStringLiteral("/requests.log")});
        if (process.waitForStarted(10000) && process.waitForReadyRead(10000))
            port = process.readLine().trimmed().toInt();
    }
    ~Server()
    {
        process.kill();
        process.waitForFinished();
    }
    QString url() const
    {
        return QStringLiteral("http://127.0.0.1:%1/files/%2").arg(port).arg(QFileInfo(setup().package).fileName());
    }
};

enum class TDownloader
{
    Maintool,
    Curl,
    CurlSynced, // curl, then the file synced as our safe save syncs it
};

void download(benchmark::State& state, TDownloader who)
{
    Server server;
    if (server.port <= 0) {
        state.SkipWithError("no server");
        return;
    }
    const QString out = setup().dir.path() + QStringLiteral("/download.ams");
    ChildCpu cpu;
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(out);
        cpu.Begin();
        state.ResumeTiming();
        int status = 0;
        if (who == TDownloader::Maintool)
            status = runTool(binFolder() + QStringLiteral("/maintool"), {QStringLiteral("download"), server.url(), out});
        else
            status = runTool(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-o"), out, server.url()});
        if (status == 0 && who == TDownloader::CurlSynced) status = runTool(QStringLiteral("sync"), {out});
        if (status != 0 || QFileInfo(out).size() != QFileInfo(setup().package).size())
            state.SkipWithError("download failed");
        cpu.End();
    }
    cpu.Report(state);
    state.SetBytesProcessed(state.iterations() * QFileInfo(setup().package).size());
}

double processCpuMs()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
}

// Runs Download (true when the file arrived whole) once per iteration in this
// process and reports this process's CPU time with the wall time.
template <typename TDownload> void downloadInProcess(benchmark::State& state, TDownload download)
{
    Server server;
    if (server.port <= 0) {
        state.SkipWithError("no server");
        return;
    }
    const QString out = setup().dir.path() + QStringLiteral("/download.ams");
    double cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(out);
        const double begin = processCpuMs();
        state.ResumeTiming();
        if (!download(server, out) || QFileInfo(out).size() != QFileInfo(setup().package).size())
            state.SkipWithError("download failed");
        cpu += processCpuMs() - begin;
    }
    state.counters["process_cpu_ms"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
    state.SetBytesProcessed(state.iterations() * QFileInfo(setup().package).size());
}

void UpdateDownloadInProcess(benchmark::State& state)
{
    // The network client runs in an event loop, as in maintool.
    static int argc = 1;
    static char name[] = "maintenance_bench";
    static char* argv[] = {name, nullptr};
    std::unique_ptr<QCoreApplication> app;
    if (!QCoreApplication::instance()) app = std::make_unique<QCoreApplication>(argc, argv);
    downloadInProcess(state, [](const Server& server, const QString& out) {
        platform::TSafeSaveFile file(out);
        return file.open(QIODevice::WriteOnly) &&
               maintenance::DownloadToStream(server.url(), &file) == QFileInfo(setup().package).size() &&
               file.Commit();
    });
}

// Reads one answer's head from the socket into head (the bytes after it stay
// in rest); the Content-Length it names, -1 on failure.
qint64 readAnswerHead(int fd, QByteArray& rest)
{
    char chunk[4096];
    for (;;) {
        const qsizetype end = rest.indexOf("\r\n\r\n");
        if (end >= 0) {
            const QByteArray head = rest.left(end);
            rest.remove(0, end + 4);
            const qsizetype at = head.toLower().indexOf("content-length:");
            if (at < 0) return -1;
            return head.mid(at + 15, head.indexOf('\r', at) - at - 15).trimmed().toLongLong();
        }
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n <= 0) return -1;
        rest.append(chunk, n);
    }
}

bool plainDownload(int port, const QByteArray& path, const QString& out)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<quint16>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    const QByteArray host = "Host: 127.0.0.1:" + QByteArray::number(port) + "\r\n\r\n";
    const QByteArray head = "HEAD " + path + " HTTP/1.1\r\n" + host;
    const QByteArray get = "GET " + path + " HTTP/1.1\r\n" + host;
    QByteArray rest;
    ok = ok && ::write(fd, head.constData(), head.size()) == head.size() && readAnswerHead(fd, rest) >= 0;
    rest.clear();
    ok = ok && ::write(fd, get.constData(), get.size()) == get.size();
    qint64 length = ok ? readAnswerHead(fd, rest) : -1;
    const QByteArray temporary = QFile::encodeName(out + QStringLiteral(".part"));
    const int file = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ok = ok && length >= 0 && file >= 0 && ::write(file, rest.constData(), rest.size()) == rest.size();
    length -= rest.size();
    std::vector<char> buffer(1 << 20);
    while (ok && length > 0) {
        const ssize_t n = ::read(fd, buffer.data(), std::min<qint64>(length, buffer.size()));
        ok = n > 0 && ::write(file, buffer.data(), n) == n;
        length -= n;
    }
    ok = ok && ::fsync(file) == 0;
    if (file >= 0) ::close(file);
    ::close(fd);
    return ok && ::rename(temporary.constData(), QFile::encodeName(out).constData()) == 0;
}

void UpdateDownloadBaselineSocket(benchmark::State& state)
{
    downloadInProcess(state, [](const Server& server, const QString& out) {
        return plainDownload(server.port, QUrl(server.url()).path().toUtf8(), out);
    });
}

void UpdateDownload(benchmark::State& state)
{
    download(state, TDownloader::Maintool);
}

void UpdateDownloadBaseline(benchmark::State& state)
{
    download(state, TDownloader::Curl);
}

void UpdateDownloadBaselineSynced(benchmark::State& state)
{
    download(state, TDownloader::CurlSynced);
}

} // namespace

BENCHMARK(UpdateApply)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(UpdateApplyBaseline)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(UpdateDownload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(UpdateDownloadInProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(UpdateDownloadBaselineSocket)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(UpdateDownloadBaseline)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(UpdateDownloadBaselineSynced)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
