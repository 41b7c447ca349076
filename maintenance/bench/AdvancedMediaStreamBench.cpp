// Adding and extracting a 200 MB file against zlib's own one-shot calls on the
// same bytes: the archive should cost little beyond the compressor. Each pair
// starts from the same memory state: both destination buffers are allocated
// and written once before timing, so neither pays the page faults of fresh
// memory inside the loop; extracting to a file is measured against
// uncompressing, writing the same bytes to a temporary file, syncing it and
// renaming it into place with the folder synced, as the archive's safe save
// does, and against the same with zlib's stream inflated and written 1 MB at a
// time (the archive's own way, without the archive).
//
// Run: build/release/maintenance/maintenance_bench --benchmark_filter='Zlib|Ams'
//      --benchmark_enable_random_interleaving=true --benchmark_repetitions=5

#include "maintenance/AdvancedMediaStream.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cerrno>
#include <stdexcept>
#include <fcntl.h>
#include <unistd.h>

using maintenance::TAdvancedMediaStream;

namespace
{

constexpr qsizetype kSize = 200 * 1024 * 1024;

// Database-backup-like bytes: text rows, runs of zeros, numbers and some noise.
const QByteArray& mixedData()
{
    static const QByteArray data = [] {
        QByteArray out;
        out.reserve(kSize);
        QRandomGenerator gen(1234);
        const QByteArray words[] = {"Kovács ", "Szabó ",    "Budapest ", "Győr ",    "2024.03.15 ",
                                    "ÁFA ",    "bevallás ", "0608 ",     "adószám ", "összeg "};
        while (out.size() < kSize) {
            switch (gen.bounded(4)) {
            case 0:
                for (int i = int(gen.bounded(20)); i > 0; --i)
                    out += words[gen.bounded(10)];
                out += "\r\n";
                break;
            case 1:
                out += QByteArray(int(gen.bounded(200)), '\0');
                break;
            case 2:
                for (int i = int(gen.bounded(16)); i > 0; --i)
                    out += QByteArray::number(gen.bounded(100000)) + ';';
                break;
            default:
                for (int i = int(gen.bounded(48)); i > 0; --i)
                    out += char(gen.generate());
            }
        }
        out.truncate(kSize);
        return out;
    }();
    return data;
}

struct Fixture
{
    QTemporaryDir dir;
    QString source;
    QString archive;
    Fixture()
    {
        source = dir.path() + "/data.fdb";
        archive = dir.path() + "/bench.ams";
        QFile f(source);
        f.open(QIODevice::WriteOnly);
        f.write(mixedData());
        f.close();
        addOnce();
    }
    void addOnce() const
    {
        QFile::remove(archive);
        TAdvancedMediaStream ams;
        ams.SetFileName(archive);
        ams.Open();
        ams.AddFile(source, QStringLiteral("data.fdb"), QStringLiteral(".fdb"), 5);
        ams.Close();
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

QByteArray zlibCompressed()
{
    const QByteArray& data = mixedData();
    uLongf len = compressBound(static_cast<uLong>(data.size()));
    QByteArray out(static_cast<qsizetype>(len), Qt::Uninitialized);
    compress2(reinterpret_cast<Bytef*>(out.data()), &len, reinterpret_cast<const Bytef*>(data.constData()),
              static_cast<uLong>(data.size()), 9);
    out.truncate(static_cast<qsizetype>(len));
    return out;
}

void BM_ZlibCompress2(benchmark::State& state)
{
    const QByteArray& data = mixedData();
    // Written once before timing, like every destination here.
    QByteArray out(static_cast<qsizetype>(compressBound(static_cast<uLong>(data.size()))), '\0');
    uLongf len = 0;
    for (auto _ : state) {
        len = static_cast<uLongf>(out.size());
        compress2(reinterpret_cast<Bytef*>(out.data()), &len,
                  reinterpret_cast<const Bytef*>(data.constData()), static_cast<uLong>(data.size()), 9);
        benchmark::DoNotOptimize(len);
    }
    state.SetBytesProcessed(state.iterations() * data.size());
    state.counters["ratio"] = double(data.size()) / double(len);
}

void BM_AmsAddFile(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        QFile::remove(f.archive);
        TAdvancedMediaStream ams;
        ams.SetFileName(f.archive);
        ams.Open();
        ams.AddFile(f.source, QStringLiteral("data.fdb"), QStringLiteral(".fdb"), 5);
        ams.Close();
        if (ams.AMSErrorCode() != 0) state.SkipWithError("add failed");
    }
    state.SetBytesProcessed(state.iterations() * mixedData().size());
}

// Uncompressed bytes of the entry, in memory written once before timing.
QByteArray touchedBuffer()
{
    return QByteArray(mixedData().size(), '\0');
}

void uncompressInto(QByteArray& out, const QByteArray& packed)
{
    uLongf len = static_cast<uLongf>(out.size());
    if (uncompress(reinterpret_cast<Bytef*>(out.data()), &len, reinterpret_cast<const Bytef*>(packed.constData()),
                   static_cast<uLong>(packed.size())) != Z_OK ||
        qsizetype(len) != out.size())
        throw std::runtime_error("uncompress failed");
}

void BM_ZlibUncompress(benchmark::State& state)
{
    const QByteArray packed = zlibCompressed();
    QByteArray out = touchedBuffer();
    for (auto _ : state)
        uncompressInto(out, packed);
    state.SetBytesProcessed(state.iterations() * mixedData().size());
}

void BM_AmsExtractToMemory(benchmark::State& state)
{
    Fixture& f = fixture();
    TAdvancedMediaStream ams;
    ams.SetOpenMode(QIODevice::ReadOnly);
    ams.SetFileName(f.archive);
    ams.Open();
    QByteArray out = touchedBuffer();
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    for (auto _ : state) {
        buf.seek(0);
        ams.ExtractToStream(&buf, 0);
        if (ams.AMSErrorCode() != 0 || out.size() != mixedData().size())
            state.SkipWithError("extract failed");
    }
    state.SetBytesProcessed(state.iterations() * mixedData().size());
}

void writeAll(int fd, const char* data, qsizetype size)
{
    for (qsizetype done = 0; done < size;) {
        const ssize_t n = ::write(fd, data + done, size_t(size - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw std::runtime_error("write failed");
        done += n;
    }
}

// A file written by `write` to a temporary name, synced and put in place the
// way the safe save does.
template <typename Write>
void writeSynced(const QString& target, Write write)
{
    const QByteArray temporary = QFile::encodeName(target + ".tmp");
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) throw std::runtime_error("open failed");
    write(fd);
    if (::fsync(fd) != 0 || ::close(fd) != 0) throw std::runtime_error("sync failed");
    if (::rename(temporary.constData(), QFile::encodeName(target).constData()) != 0)
        throw std::runtime_error("rename failed");
    const int dir = ::open(QFile::encodeName(QFileInfo(target).absolutePath()).constData(),
                           O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

void BM_ZlibUncompressToFile(benchmark::State& state)
{
    Fixture& f = fixture();
    const QByteArray packed = zlibCompressed();
    QByteArray out = touchedBuffer();
    const QString target = f.dir.path() + "/out.fdb";
    for (auto _ : state) {
        uncompressInto(out, packed);
        writeSynced(target, [&out](int fd) { writeAll(fd, out.constData(), out.size()); });
    }
    state.SetBytesProcessed(state.iterations() * mixedData().size());
}

// The tighter baseline: zlib's stream inflated into a 1 MB buffer (touched
// before timing) that is written out each time it is full, as the archive does.
void BM_ZlibInflateToFile(benchmark::State& state)
{
    Fixture& f = fixture();
    const QByteArray packed = zlibCompressed();
    QByteArray out(1 << 20, '\0');
    const QString target = f.dir.path() + "/out.fdb";
    for (auto _ : state) {
        writeSynced(target, [&](int fd) {
            z_stream z{};
            if (inflateInit(&z) != Z_OK) throw std::runtime_error("inflateInit failed");
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.constData()));
            z.avail_in = static_cast<uInt>(packed.size());
            int rc = Z_OK;
            qint64 total = 0;
            while (rc != Z_STREAM_END) {
                z.next_out = reinterpret_cast<Bytef*>(out.data());
                z.avail_out = static_cast<uInt>(out.size());
                rc = inflate(&z, Z_NO_FLUSH);
                if (rc != Z_OK && rc != Z_STREAM_END) throw std::runtime_error("inflate failed");
                const qsizetype made = out.size() - qsizetype(z.avail_out);
                writeAll(fd, out.constData(), made);
                total += made;
            }
            inflateEnd(&z);
            if (total != mixedData().size()) throw std::runtime_error("inflate gave the wrong size");
        });
    }
    state.SetBytesProcessed(state.iterations() * mixedData().size());
}

void BM_AmsExtractToFile(benchmark::State& state)
{
    Fixture& f = fixture();
    TAdvancedMediaStream ams;
    ams.SetOpenMode(QIODevice::ReadOnly);
    ams.SetFileName(f.archive);
    ams.Open();
    for (auto _ : state) {
        ams.ExtractToFile(f.dir.path() + "/out.fdb", 0);
        if (ams.AMSErrorCode() != 0) state.SkipWithError("extract failed");
    }
    state.SetBytesProcessed(state.iterations() * mixedData().size());
}

} // namespace

BENCHMARK(BM_ZlibCompress2)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_AmsAddFile)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ZlibUncompress)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_AmsExtractToMemory)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ZlibUncompressToFile)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_ZlibInflateToFile)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_AmsExtractToFile)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK_MAIN();
