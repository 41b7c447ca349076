// Extracting a 200 MB group from a packed-file pair, against zlib's one-shot
// uncompress of the same entries (read from the same data file, written to
// the same files). Both run on a warm page cache: the pair is read once
// before the first measured run. The peak resident growth of each run is
// reported, to show that extraction holds no whole entry in memory.

#include "installer/MediaStream.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <unistd.h>

#include <fstream>
#include <string>

using namespace installer;

namespace
{

constexpr qint64 kMB = 1 << 20;

QByteArray mixedData(qsizetype size, quint32 seed)
{
    QRandomGenerator gen(seed);
    QByteArray out;
    out.reserve(size);
    while (out.size() < size) {
        if (gen.bounded(3) != 0) {
            out += QByteArray::number(gen.generate()) + " Árvíztűrő tükörfúrógép; számla, bevallás, ";
        } else {
            const int n = int(gen.bounded(64));
            for (int i = 0; i < n; ++i)
                out += char(gen.generate());
        }
    }
    out.truncate(size);
    return out;
}

qint64 statusKB(const char* key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::stoll(line.substr(std::string(key).size()));
    return 0;
}

// Resets the peak so each run reports its own.
void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

struct Pair
{
    QTemporaryDir dir;
    QString mss;
    std::vector<TStreamIndexEntry> entries;

    Pair()
    {
        mss = dir.path() + "/Group.mss";
        TMediaStream s;
        s.SetFileName(mss);
        s.Open();
        // One large compressed entry, then many small ones, stored and compressed.
        std::vector<qint64> sizes{96 * kMB};
        for (int i = 0; i < 26; ++i)
            sizes.push_back(4 * kMB);
        int n = 0;
        for (qint64 size : sizes) {
            QByteArray bytes = mixedData(size, 7 + n);
            QBuffer in(&bytes);
            in.open(QIODevice::ReadOnly);
            s.AddStream(in, n % 3 == 2 ? 0 : EntryKindZlib, "bench", 1, QString("f%1.bin").arg(n));
            ++n;
        }
        s.SeekEntry(0, 0);
        while (!s.EndOfIndex()) {
            TStreamIndexEntry e;
            s.ReadEntry(true, e);
            entries.push_back(e);
        }
        s.Close();
        QFile f(mss);
        f.open(QIODevice::ReadOnly);
        while (!f.read(kMB).isEmpty()) {
        }
    }
};

Pair& pair()
{
    static Pair p;
    return p;
}

void BM_ExtractGroup(benchmark::State& state)
{
    Pair& p = pair();
    const QString out = p.dir.path() + "/out";
    QDir().mkpath(out);
    qint64 peak = 0;
    for (auto _ : state) {
        resetPeak();
        const qint64 before = statusKB("VmRSS:");
        TMediaStream s;
        s.SetReadOnly(true);
        s.SetFileName(p.mss);
        s.Open();
        s.ExtractGroupFiles(out, 1);
        if (s.ErrorCode() != 0) state.SkipWithError("extraction failed");
        peak = std::max(peak, statusKB("VmHWM:") - before);
    }
    state.counters["peak_rss_growth_MB"] = double(peak) / 1024;
    state.SetBytesProcessed(state.iterations() * 200 * kMB);
}

void BM_ZlibUncompress(benchmark::State& state)
{
    Pair& p = pair();
    const QString out = p.dir.path() + "/out";
    QDir().mkpath(out);
    qint64 peak = 0;
    for (auto _ : state) {
        resetPeak();
        const qint64 before = statusKB("VmRSS:");
        QFile data(p.mss);
        data.open(QIODevice::ReadOnly);
        for (const TStreamIndexEntry& e : p.entries) {
            data.seek(e.DataOffset);
            const QByteArray stored = data.read(e.StoredSize);
            QByteArray plain;
            if (e.EntryKind == EntryKindZlib) {
                plain.resize(e.OriginalSize);
                uLongf size = static_cast<uLongf>(e.OriginalSize);
                if (uncompress(reinterpret_cast<Bytef*>(plain.data()), &size,
                               reinterpret_cast<const Bytef*>(stored.constData()),
                               static_cast<uLong>(stored.size())) != Z_OK)
                    state.SkipWithError("uncompress failed");
            } else {
                plain = stored;
            }
            QFile f(out + "/" + e.EntryName());
            f.open(QIODevice::WriteOnly | QIODevice::Truncate);
            f.write(plain);
            f.flush();
            // The extraction makes its files durable; so does the baseline.
            ::fdatasync(f.handle());
        }
        peak = std::max(peak, statusKB("VmHWM:") - before);
    }
    state.counters["peak_rss_growth_MB"] = double(peak) / 1024;
    state.SetBytesProcessed(state.iterations() * 200 * kMB);
}

BENCHMARK(BM_ExtractGroup)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(5);
BENCHMARK(BM_ZlibUncompress)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(5);

} // namespace

BENCHMARK_MAIN();
