// The dot-matrix text path of a 1,000-page document (60 text lines and 10
// rules a page) against rendering the same pages into page images, the work
// every graphic printout and the preview do for each page.

#include "output/PagePreview.h"
#include "output/print/ListaNyomtato.h"

#include <benchmark/benchmark.h>

using namespace output;

namespace
{

// Sizes the document and also turns passes into pages for the items processed.
constexpr int kPages = 1000;

// Built once and shared, so both benchmarks work on the same lines; each calls it before its loop
// to keep the building out of the timing.
const std::vector<platform::TStringList>& document()
{
    static std::vector<platform::TStringList> pages;
    if (pages.empty()) {
        pages.resize(kPages);
        for (int p = 0; p < kPages; ++p) {
            platform::TStringList& page = pages[size_t(p)];
            page.Add(QStringLiteral("SETFONT=Courier New;10;"));
            for (int i = 0; i < 60; ++i) {
                // Lines run from 200 to 200 + 59 * 42 = 2678.
                const int y = 200 + i * 42;
                page.Add(QStringLiteral("TEXT=%1;%2;;Munkavállaló %3 – Őrlő Űrlap")
                             .arg(200 + (i % 4) * 300)
                             .arg(y)
                             .arg(p * 60 + i));
                // True for i = 0, 6, up to 54, which gives the ten rules, each 2 units above the
                // next text line.
                if (i % 6 == 0) page.Add(QStringLiteral("LINE=200;%1;1900;%1").arg(y + 40));
            }
        }
    }
    return pages;
}

void TextPath(benchmark::State& state)
{
    const auto& pages = document();
    TDocumentPages doc;
    for (auto _ : state) {
        qint64 bytes = 0;
        for (const platform::TStringList& page : pages) {
            // Emptied before each page, so that the size added below is that page's alone and the
            // buffer does not grow with the document.
            doc.MatrixPrinter().Buffer.clear();
            doc.PrintPageAsText(page);
            bytes += doc.MatrixPrinter().Buffer.size();
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(state.iterations() * kPages);
}

void RenderPageImages(benchmark::State& state)
{
    const auto& pages = document();
    TPagePreview preview;
    for (auto _ : state) {
        for (const platform::TStringList& page : pages) {
            preview.RenderPage(page);
            benchmark::DoNotOptimize(preview.PageImage().size());
        }
    }
    state.SetItemsProcessed(state.iterations() * kPages);
}

} // namespace

// CPU time is taken over all threads of the process, while elapsed time decides how long to run
// and gives the rate.
BENCHMARK(TextPath)->Unit(benchmark::kMillisecond)->MinTime(2.0)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(RenderPageImages)->Unit(benchmark::kMillisecond)->MinTime(2.0)->MeasureProcessCPUTime()->UseRealTime();
