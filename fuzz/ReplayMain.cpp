// Runs a libFuzzer harness without libFuzzer: replays every file of the seed
// corpus, then tries a bounded number of inputs made by mutating them. The test
// run uses it, so a crash found once stays found; deep fuzzing uses the fuzz
// preset. Takes libFuzzer's options of the same meaning:
//   fuzz_<reader> [-runs=N] [-max_total_time=SECONDS] [-seed=N] CORPUS...
// An input that crashes is written to crash-<reader>-<n> in the current folder.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#if defined(__has_include)
#if __has_include(<sanitizer/common_interface_defs.h>)
#include <sanitizer/common_interface_defs.h>
#define TALVEX_HAVE_DEATH_CALLBACK 1
#endif
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
// Weak, so a harness that defines no initializer still links; the address is then null, which main
// tests before calling.
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace
{

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

// Borrowed pointer to the input being run, null before and after a harness call. A failure outside
// such a call therefore writes no crash file.
const Bytes* g_current = nullptr;
std::string g_source;
std::string g_harness = "fuzz";

// Runs while the process is dying, from the sanitizer's callback or the terminate handler. The
// last part of the file name is the input's size: 37 bytes from fuzz_ini give crash-fuzz_ini-37,
// and a later failure of equal size replaces that file.
void saveCurrent()
{
    if (!g_current) return;
    std::fprintf(stderr, "\nfuzz: the input that failed came from %s\n", g_source.c_str());
    const std::string name = "crash-" + g_harness + "-" + std::to_string(g_current->size());
    if (FILE* f = std::fopen(name.c_str(), "wb")) {
        std::fwrite(g_current->data(), 1, g_current->size(), f);
        std::fclose(f);
        std::fprintf(stderr, "fuzz: written to %s/%s; add it to the corpus once fixed\n",
                     fs::current_path().c_str(), name.c_str());
    }
}

Bytes readAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The pointer is set before the call and cleared only on a normal return, so it still leads to the
// bytes when the harness crashes or throws. The input must outlive the call.
void run(const Bytes& input, const std::string& source)
{
    g_current = &input;
    g_source = source;
    LLVMFuzzerTestOneInput(input.data(), input.size());
    g_current = nullptr;
}

// A few kinds of damage that readers meet: flipped bits, boundary bytes,
// removed, repeated and foreign pieces.
Bytes mutate(const std::vector<Bytes>& corpus, std::mt19937& rng)
{
    // Gives an index from 0 to n - 1; the test for 0 avoids a division by zero.
    auto pick = [&rng](std::size_t n) { return n == 0 ? std::size_t(0) : std::size_t(rng() % n); };
    // A copy, so the corpus stays unchanged. It relies on main having stopped earlier when there
    // were no files.
    Bytes b = corpus[pick(corpus.size())];
    // One to four steps, each working on the result of the one before.
    const int steps = 1 + int(rng() % 4);
    for (int s = 0; s < steps; ++s) {
        switch (rng() % 7) {
        case 0:
            // The shift of 0 to 7 flips exactly one bit of the chosen byte.
            if (!b.empty()) b[pick(b.size())] ^= std::uint8_t(1u << (rng() % 8));
            break;
        case 1: {
            static const std::uint8_t special[] = {0, 0xFF, 0x7F, 0x80, '0', '9', ';', '=', '<', '>', '"', '\n'};
            if (!b.empty()) b[pick(b.size())] = special[pick(sizeof special)];
            break;
        }
        case 2:
            if (!b.empty()) {
                const std::size_t at = pick(b.size());
                // The length is 1 to 64, cut at the end of the data: at 90 of 100 bytes, a drawn
                // 40 becomes 10.
                const std::size_t len = std::min<std::size_t>(b.size() - at, 1 + pick(64));
                b.erase(b.begin() + long(at), b.begin() + long(at + len));
            }
            break;
        case 3:
            if (!b.empty()) {
                const std::size_t at = pick(b.size());
                const std::size_t len = std::min<std::size_t>(b.size() - at, 1 + pick(64));
                // Copied out first, since a vector must not insert a range of its own elements.
                const Bytes piece(b.begin() + long(at), b.begin() + long(at + len));
                b.insert(b.begin() + long(pick(b.size() + 1)), piece.begin(), piece.end());
            }
            break;
        case 4: {
            // May be the entry that b came from; b is a separate copy, so inserting from it is
            // still valid.
            const Bytes& other = corpus[pick(corpus.size())];
            if (!other.empty()) {
                const std::size_t at = pick(other.size());
                const std::size_t len = std::min<std::size_t>(other.size() - at, 1 + pick(128));
                b.insert(b.begin() + long(pick(b.size() + 1)), other.begin() + long(at),
                         other.begin() + long(at + len));
            }
            break;
        }
        case 5:
            // The new size is below the old one and may be 0.
            if (b.size() > 1) b.resize(pick(b.size()));
            break;
        default:
            if (b.size() >= 4) {
                // A length or count field made huge or negative.
                const std::size_t at = pick(b.size() - 3);
                // The start is at most size - 4, so four bytes fit: with 10 bytes it is 0 to 6. As
                // a signed 32-bit number, four 0xFF read as -1 and four 0x7F as 2139062143.
                const std::uint8_t v = (rng() & 1) ? 0xFF : 0x7F;
                std::memset(b.data() + at, v, 4);
            }
            break;
        }
    }
    return b;
}

} // namespace

int main(int argc, char** argv)
{
    // With the default of 0 just the corpus is replayed.
    long runs = 0;
    double maxSeconds = 0;
    unsigned seed = 20241217;
    std::vector<fs::path> inputs;
    g_harness = fs::path(argv[0]).filename().string();
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // rfind with position 0 is a test for the prefix; the value starts right after it. Other
        // options beginning with "-" are ignored.
        if (a.rfind("-runs=", 0) == 0)
            runs = std::atol(a.c_str() + 6);
        else if (a.rfind("-max_total_time=", 0) == 0)
            maxSeconds = std::atof(a.c_str() + 16);
        else if (a.rfind("-seed=", 0) == 0)
            seed = unsigned(std::strtoul(a.c_str() + 6, nullptr, 10));
        else if (!a.empty() && a[0] != '-')
            inputs.emplace_back(a);
    }
#ifdef TALVEX_HAVE_DEATH_CALLBACK
    __sanitizer_set_death_callback(saveCurrent);
#endif
    // Covers an exception that leaves the harness, which handles only those derived from
    // std::exception in the harnesses here.
    std::set_terminate([] {
        saveCurrent();
        std::abort();
    });
    if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);

    std::vector<fs::path> files;
    // A folder is read one level deep; a path that is neither a folder nor a regular file is
    // dropped silently.
    for (const fs::path& p : inputs) {
        if (fs::is_directory(p)) {
            for (const auto& e : fs::directory_iterator(p))
                if (e.is_regular_file()) files.push_back(e.path());
        } else if (fs::is_regular_file(p)) {
            files.push_back(p);
        }
    }
    // Folder iteration has no fixed order. Sorting keeps the corpus order stable, without which
    // the same seed would make other mutations.
    std::sort(files.begin(), files.end());
    if (files.empty()) {
        std::fprintf(stderr, "%s: no corpus files given\n", g_harness.c_str());
        return 2;
    }
    std::vector<Bytes> corpus;
    for (const fs::path& f : files) {
        corpus.push_back(readAll(f));
        // The reference is used up before the next push_back can move the elements.
        run(corpus.back(), f.string());
    }

    // Taken after the replay, so the time limit covers the mutated inputs alone.
    const auto start = std::chrono::steady_clock::now();
    std::mt19937 rng(seed);
    long tried = 0;
    for (; tried < runs; ++tried) {
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (maxSeconds > 0 && elapsed >= maxSeconds) break;
        const Bytes input = mutate(corpus, rng);
        // Seed and number are enough to make the input again from the same corpus.
        run(input, "a mutation of the corpus (seed " + std::to_string(seed) + ", input " +
                       std::to_string(tried + 1) + ")");
    }
    std::printf("%s: replayed %zu corpus files, tried %ld new inputs\n", g_harness.c_str(), files.size(), tried);
    return 0;
}
