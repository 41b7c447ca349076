// Converts a company of 1,000 and of 10,000 employees (each with a B-C-D, an
// E, a G and a J record) into 0608 person sheets, against a baseline that
// reads the same files record by record through the record store and decodes
// nothing. The peak memory of a conversion is reported beside the size of the
// field text it makes.

#include "platform/BinaryIO.h"
#include "returns/PlainDB.h"
#include "returns/convert/ConvertReturn.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sys/resource.h>

using namespace returns;

namespace
{

void putText(QByteArray& r, int offset, const QByteArray& text)
{
    r[offset] = static_cast<char>(text.size());
    r.replace(offset + 1, text.size(), text);
}

void writeFile(const QString& path, int recordSize, int persons,
               const std::function<void(QByteArray&, int)>& fill)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
    for (int p = 0; p < persons; ++p) {
        QByteArray r(recordSize, '\0');
        putText(r, 0, QByteArray::number(p + 1)); // the person key
        fill(r, p);
        f.write(r);
    }
}

// A company folder of that many persons, made once per size.
QString company(int persons)
{
    static std::map<int, std::unique_ptr<QTemporaryDir>> folders;
    auto& dir = folders[persons];
    if (!dir) {
        dir = std::make_unique<QTemporaryDir>(); // removed at exit
        const QString d = dir->path() + "/";
        QFile a(d + "K0608_A.dat");
        if (!a.open(QIODevice::WriteOnly)) std::abort();
        QByteArray ar(215, '\0');
        putText(ar, 0, "3");
        a.write(ar);
        a.close();
        writeFile(d + "06BerCeg.dat", 773, 1, [](QByteArray& r, int) { putText(r, 0, "Minta Kft"); });
        writeFile(d + "K_Szem06.dat", 55, persons, [](QByteArray& r, int p) {
            putText(r, 7, "Kiss \x90va " + QByteArray::number(p));
            putText(r, 38, "8" + QByteArray::number(100000000 + p));
            r[50] = p % 2 ? 'F' : 'N';
        });
        writeFile(d + "K0608_3.dat", 522, persons, [](QByteArray& r, int p) {
            for (int off = 7; off < 383; off += 4) platform::putLE(r.data() + off, 1000 + p + off, 4);
            r[487] = 1;
            putText(r, 514, "12");
        });
        writeFile(d + "K0608_6.dat", 1481, persons, [](QByteArray& r, int p) {
            putText(r, 9, "20");
            r[12] = '1';
            putText(r, 15, "20060301");
            for (int off = 33; off < 113; off += 4) platform::putLE(r.data() + off, 50 + p, 4);
            putText(r, 113, "1234");
            platform::putLE(r.data() + 573 + 3, 40, 2);
            putText(r, 573 + 23 + 5, "20060301");
            platform::putLE(r.data() + 573 + 23 + 3, 20, 2);
        });
        writeFile(d + "K0608_8.dat", 133, persons, [](QByteArray& r, int p) {
            putText(r, 25, "20");
            for (int off = 32; off < 132; off += 4) platform::putLE(r.data() + off, 7 + p, 4);
        });
        writeFile(d + "K0608_11.dat", 76, persons, [](QByteArray& r, int p) {
            putText(r, 7, "20");
            for (int off = 12; off < 76; off += 4) platform::putLE(r.data() + off, 3 + p, 4);
        });
    }
    return dir->path() + "/";
}

void readAll(const QString& path, int recordSize, QByteArray& buffer, benchmark::State& state)
{
    TPlainDB db;
    db.SetDataManifest(pdbPersistentFile);
    db.SetReadOnly(true);
    db.SetDataName(path);
    if (!db.Open(recordSize)) state.SkipWithError("open failed");
    while (!db.Eof()) {
        db.Read(buffer);
        db.Next();
    }
    benchmark::DoNotOptimize(buffer.data());
}

void BM_Baseline(benchmark::State& state)
{
    const QString d = company(static_cast<int>(state.range(0)));
    QByteArray buffer;
    for (auto _ : state) {
        readAll(d + "K_Szem06.dat", 55, buffer, state);
        readAll(d + "K0608_3.dat", 522, buffer, state);
        readAll(d + "K0608_6.dat", 1481, buffer, state);
        readAll(d + "K0608_8.dat", 133, buffer, state);
        readAll(d + "K0608_11.dat", 76, buffer, state);
    }
}

long maxRssKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

void BM_Convert(benchmark::State& state)
{
    const QString d = company(static_cast<int>(state.range(0)));
    qint64 fieldText = 0;
    const long rssBefore = maxRssKb();
    for (auto _ : state) {
        TDokumentumok docs;
        docs.SetCorrectionSerial(-1);
        TConvertWarnings warnings;
        if (ConvertReturn(d, docs, 1, &warnings) != state.range(0)) state.SkipWithError("wrong result");
        state.PauseTiming();
        fieldText = 0;
        for (int i = 0; i < docs.Count(); ++i) {
            const TStringList* sheet = docs.Items(i)->Items(0);
            for (int k = 0; k < sheet->Count(); ++k) fieldText += sheet->Strings(k).size() * 2;
        }
        state.ResumeTiming();
    }
    state.counters["field_text_MB"] = double(fieldText) / 1e6;
    state.counters["peak_rss_growth_MB"] = double(maxRssKb() - rssBefore) / 1e3;
}

} // namespace

// The conversions run first so that their peak memory is measured before the
// baseline has grown the process.
BENCHMARK(BM_Convert)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Baseline)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
