// Adding and extracting a 200 MB file against zlib's own one-shot calls on the
// same bytes: the archive should cost little beyond the compressor.
//
// Run: build/release/maintenance/maintenance_bench --benchmark_filter=Ams

#include "maintenance/AdvancedMediaStream.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <zlib.h>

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
    QByteArray out(static_cast<qsizetype>(compressBound(static_cast<uLong>(data.size()))), Qt::Uninitialized);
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

void BM_ZlibUncompress(benchmark::State& state)
{
    const QByteArray packed = zlibCompressed();
    QByteArray out(mixedData().size(), Qt::Uninitialized);
    for (auto _ : state) {
        uLongf len = static_cast<uLongf>(out.size());
        uncompress(reinterpret_cast<Bytef*>(out.data()), &len,
                   reinterpret_cast<const Bytef*>(packed.constData()), static_cast<uLong>(packed.size()));
        benchmark::DoNotOptimize(len);
    }
    state.SetBytesProcessed(state.iterations() * mixedData().size());
}

void BM_AmsExtractToMemory(benchmark::State& state)
{
    Fixture& f = fixture();
    TAdvancedMediaStream ams;
    ams.SetOpenMode(QIODevice::ReadOnly);
    ams.SetFileName(f.archive);
    ams.Open();
    // Like the zlib run, the destination memory is allocated once.
    QByteArray out(mixedData().size(), '\0');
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
BENCHMARK(BM_AmsExtractToFile)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_MAIN();
