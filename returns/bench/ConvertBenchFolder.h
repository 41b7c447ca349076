#pragma once

// The company folder of the conversion benchmarks: persons with a B-C-D, an
// E, a G and a J record each.

#include "platform/BinaryIO.h"
#include "returns/PlainDB.h"
#include "returns/ReturnProgress.h"
#include "returns/convert/ConvertReturn.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>
#include <time.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <map>
#include <memory>

inline void ConvertBenchPutText(QByteArray& r, int offset, const QByteArray& text)
{
    r[offset] = static_cast<char>(text.size());
    r.replace(offset + 1, text.size(), text);
}

inline void ConvertBenchWriteFile(const QString& path, int recordSize, int persons,
               const std::function<void(QByteArray&, int)>& fill)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
    for (int p = 0; p < persons; ++p) {
        QByteArray r(recordSize, '\0');
        ConvertBenchPutText(r, 0, QByteArray::number(p + 1)); // the person key
        fill(r, p);
        f.write(r);
    }
}

// The baselines' work: every record of a file read through the record store,
// nothing decoded.
inline void ConvertBenchReadAll(const QString& path, int recordSize, QByteArray& buffer,
                                benchmark::State& state)
{
    returns::TPlainDB db;
    db.SetDataManifest(returns::pdbPersistentFile);
    db.SetReadOnly(true);
    db.SetDataName(path);
    if (!db.Open(recordSize)) state.SkipWithError("open failed");
    while (!db.Eof()) {
        db.Read(buffer);
        db.Next();
    }
    benchmark::DoNotOptimize(buffer.data());
}

// The bytes of the person sheets' field text.
inline qint64 ConvertBenchFieldTextBytes(const returns::TDokumentumok& docs)
{
    qint64 bytes = 0;
    for (int i = 0; i < docs.Count(); ++i) {
        const returns::TStringList* sheet = docs.Items(i)->Items(0);
        for (int k = 0; k < sheet->Count(); ++k) bytes += sheet->Strings(k).size() * 2;
    }
    return bytes;
}

// The peak resident size of the process (VmHWM), in kB.
inline long ConvertBenchMaxRssKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (f.open(QIODevice::ReadOnly))
        for (const QByteArray& line : f.readAll().split('\n'))
            if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// Lowers the peak resident size to the present one, so that a benchmark's
// peak is not hidden by the set-up work before it.
inline void ConvertBenchResetPeak()
{
    malloc_trim(0);
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly)) f.write("5");
}

// The process's user and system CPU time, in seconds.
inline void ConvertBenchUserSys(double& user, double& sys)
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    user = double(u.ru_utime.tv_sec) + double(u.ru_utime.tv_usec) / 1e6;
    sys = double(u.ru_stime.tv_sec) + double(u.ru_stime.tv_usec) / 1e6;
}

// Splits a benchmark's CPU time per iteration into user and system time
// (user_ms, sys_ms): system calls and page faults cost very differently from
// one machine to the next, and the split shows which side of a ratio they
// weigh on. The timing must not be paused between Start and Stop.
class ConvertBenchCpuSplit
{
public:
    void Start() { ConvertBenchUserSys(m_user, m_sys); }
    void Stop(benchmark::State& state)
    {
        double user = 0, sys = 0;
        ConvertBenchUserSys(user, sys);
        const double n = double(state.iterations());
        state.counters["user_ms"] = (user - m_user) * 1e3 / n;
        state.counters["sys_ms"] = (sys - m_sys) * 1e3 / n;
    }

private:
    double m_user = 0, m_sys = 0;
};

// Notes the process CPU time at which the summary phase opens its report
// ("Művelet"): the conversion's person phase ends there.
class ConvertBenchPhaseClock : public returns::TReturnProgress
{
public:
    void Show(const QString&, const QString& caption, int) override
    {
        if (caption == QStringLiteral("Művelet") && summaryAt < 0) summaryAt = cpuSeconds();
    }
    static double cpuSeconds()
    {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
    }
    double summaryAt = -1;
};

// The timed conversion of a benchmark folder into a return of kind, which
// must answer persons; the field text it made, its number of field lines
// (each costs a list entry besides its text) and the growth of the peak
// memory go into the counters. The return is freed outside the timing (the
// baseline frees nothing either). person_phase_ms is the CPU time up to the
// summary phase, the conversion that the baseline is set against.
inline void ConvertBenchConvert(benchmark::State& state, const QString& folder, int kind, int persons)
{
    qint64 fieldText = 0, lines = 0;
    double personPhase = 0, userTime = 0, sysTime = 0;
    ConvertBenchResetPeak();
    const long rssBefore = ConvertBenchMaxRssKb();
    ConvertBenchPhaseClock clock;
    returns::SetReturnProgress(&clock);
    for (auto _ : state) {
        auto docs = std::make_unique<returns::TDokumentumok>();
        docs->SetCorrectionSerial(-1);
        returns::TConvertWarnings warnings;
        clock.summaryAt = -1;
        double userStart = 0, sysStart = 0, userEnd = 0, sysEnd = 0;
        ConvertBenchUserSys(userStart, sysStart);
        const double start = ConvertBenchPhaseClock::cpuSeconds();
        if (returns::ConvertReturn(folder, *docs, kind, &warnings) != persons) state.SkipWithError("wrong result");
        const double end = ConvertBenchPhaseClock::cpuSeconds();
        ConvertBenchUserSys(userEnd, sysEnd);
        state.PauseTiming();
        userTime += userEnd - userStart;
        sysTime += sysEnd - sysStart;
        personPhase += (clock.summaryAt < 0 ? end : clock.summaryAt) - start;
        fieldText = ConvertBenchFieldTextBytes(*docs);
        lines = 0;
        for (int i = 0; i < docs->Count(); ++i) lines += docs->Items(i)->Items(0)->Count();
        docs.reset();
        // Every conversion starts from the memory state of a process that
        // has made none: the freed return goes back to the system. Without
        // this a small return's memory stays with the allocator and the next
        // conversion reuses it warm, while a large one's is given back and
        // taken fresh, and sizes could not be compared.
        malloc_trim(0);
        state.ResumeTiming();
    }
    returns::SetReturnProgress(nullptr);
    state.counters["field_text_MB"] = double(fieldText) / 1e6;
    state.counters["field_lines_k"] = double(lines) / 1e3;
    state.counters["peak_rss_growth_MB"] = double(ConvertBenchMaxRssKb() - rssBefore) / 1e3;
    state.counters["user_ms"] = userTime * 1e3 / double(state.iterations());
    state.counters["sys_ms"] = sysTime * 1e3 / double(state.iterations());
    state.counters["person_phase_ms"] = benchmark::Counter(personPhase * 1e3 / double(state.iterations()));
}

// A company folder of that many persons (a March export), made once per size.
inline QString ConvertBenchCompany(int persons)
{
    static std::map<int, std::unique_ptr<QTemporaryDir>> folders;
    auto& dir = folders[persons];
    if (!dir) {
        dir = std::make_unique<QTemporaryDir>(); // removed at exit
        const QString d = dir->path() + "/";
        ConvertBenchWriteFile(d + "K0608_A.dat", 215, 1, [](QByteArray& r, int) { ConvertBenchPutText(r, 0, "3"); });
        ConvertBenchWriteFile(d + "06BerCeg.dat", 773, 1, [](QByteArray& r, int) {
            ConvertBenchPutText(r, 0, "Minta Kft");
            ConvertBenchPutText(r, 130, "12345678-2-41");
        });
        ConvertBenchWriteFile(d + "K_Szem06.dat", 55, persons, [](QByteArray& r, int p) {
            ConvertBenchPutText(r, 7, "Kiss \x90va " + QByteArray::number(p));
            ConvertBenchPutText(r, 38, "8" + QByteArray::number(100000000 + p));
            r[50] = p % 2 ? 'F' : 'N';
        });
        ConvertBenchWriteFile(d + "K0608_3.dat", 522, persons, [](QByteArray& r, int p) {
            for (int off = 7; off < 383; off += 4) platform::putLE(r.data() + off, 1000 + p + off, 4);
            r[487] = 1;
            ConvertBenchPutText(r, 514, "12");
        });
        ConvertBenchWriteFile(d + "K0608_6.dat", 1481, persons, [](QByteArray& r, int p) {
            ConvertBenchPutText(r, 9, "20");
            r[12] = '1';
            ConvertBenchPutText(r, 15, "20060301");
            for (int off = 33; off < 113; off += 4) platform::putLE(r.data() + off, 50 + p, 4);
            ConvertBenchPutText(r, 113, "1234");
            platform::putLE(r.data() + 573 + 3, 40, 2);
            ConvertBenchPutText(r, 573 + 23 + 5, "20060301");
            platform::putLE(r.data() + 573 + 23 + 3, 20, 2);
        });
        ConvertBenchWriteFile(d + "K0608_8.dat", 133, persons, [](QByteArray& r, int p) {
            ConvertBenchPutText(r, 25, "20");
            for (int off = 32; off < 132; off += 4) platform::putLE(r.data() + off, 7 + p, 4);
        });
        ConvertBenchWriteFile(d + "K0608_11.dat", 76, persons, [](QByteArray& r, int p) {
            ConvertBenchPutText(r, 7, "20");
            for (int off = 12; off < 76; off += 4) platform::putLE(r.data() + off, 3 + p, 4);
        });
    }
    return dir->path() + "/";
}
