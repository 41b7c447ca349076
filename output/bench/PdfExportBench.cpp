// Writing a 1,000-page document of 60 text lines and 20 rules per page:
// through the page export (recorded pages to PDF) and, for comparison,
// through QPdfWriter drawing the same primitives.

#include "output/PagePreview.h"
#include "output/TalvexExportUnit.h"

#include <QBuffer>
#include <QApplication>
#include <QPainter>
#include <QPdfWriter>

#include <benchmark/benchmark.h>

using namespace output;

namespace
{

constexpr int kPages = 1000;

const TTalvexStringPageList& recordedDocument()
{
    // Built on the first call and then reused. PageExport asks for it before its timed loop, so
    // building is not measured.
    static TTalvexStringPageList pages;
    if (pages.Count() == 0) {
        for (int p = 0; p < kPages; ++p) {
            platform::TStringList& page = *pages.Pages(pages.NewPage());
            page.Add(QStringLiteral("setfont=ARIAL; 10; normal"));
            for (int i = 0; i < 60; ++i) {
                // Lines are 4.2 mm apart in units of 0.1 mm: the first is at 200 and the last at
                // 200 + 59 * 42 = 2678, still within the 2970 of an A4 page.
                const int y = 200 + i * 42;
                page.Add(QStringLiteral("text=200; %1; left; Munkavállaló %2 – Őrlő Űrlap")
                             .arg(y)
                             .arg(p * 60 + i));
                // Every third line, from 0 to 57, gets a rule, which makes 20 per page. Both %1
                // places take the same height, so the rule is level.
                if (i % 3 == 0) page.Add(QStringLiteral("line=200; %1; 1900; %1; 1").arg(y + 40));
            }
        }
    }
    return pages;
}

void PageExport(benchmark::State& state)
{
    const TTalvexStringPageList& pages = recordedDocument();
    TPagePreviewPDFExport exporter;
    qint64 bytes = 0;
    for (auto _ : state) {
        // A new buffer for each run, so the size read below is that of one document and not a
        // running total.
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        if (exporter.ExportToStream(pages, buffer) != kPages) state.SkipWithError("export failed");
        bytes = buffer.size();
    }
    // kIsRate divides the total by the measured time: 5 runs in 2.5 seconds are 5000 pages, shown
    // as 2000 per second.
    state.counters["pages/s"] =
        benchmark::Counter(double(kPages) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["bytes"] = double(bytes);
}

void QtPdfWriter(benchmark::State& state)
{
    qint64 bytes = 0;
    for (auto _ : state) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        // Page size, resolution and margins are set before the painter starts, so they already
        // hold for the first page.
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setResolution(254); // one unit is 0.1 mm, as on the pages
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter(&writer);
        QFont font(QStringLiteral("Arial"));
        font.setPointSize(10);
        painter.setFont(font);
        for (int p = 0; p < kPages; ++p) {
            // The writer begins with a page open, so 999 calls give 1000 pages; calling it for
            // page 0 too would leave a blank first page.
            if (p > 0) writer.newPage();
            for (int i = 0; i < 60; ++i) {
                const int y = 200 + i * 42;
                // QPainter places text by its baseline, hence the 30 units (3 mm) added to the
                // line's height.
                painter.drawText(QPointF(200, y + 30),
                                 QStringLiteral("Munkavállaló %1 – Őrlő Űrlap").arg(p * 60 + i));
                if (i % 3 == 0) painter.drawLine(QLineF(200, y + 40, 1900, y + 40));
            }
        }
        // Ending the painter finishes the PDF, so the size must be read after it to count the
        // whole file.
        painter.end();
        bytes = buffer.size();
    }
    state.counters["pages/s"] =
        benchmark::Counter(double(kPages) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["bytes"] = double(bytes);
}

// The interpreter's share: the same document as page lines, paginated at
// every page end and recorded page by page.
void PaginateAndRecord(benchmark::State& state)
{
    // Prepared outside the timed loop: one font line, then 81 lines per page (60 texts, 20 rules
    // and the page end), 81,001 in all.
    platform::TStringList source;
    source.Add(QStringLiteral("SETFONT=Arial;10;"));
    for (int p = 0; p < kPages; ++p) {
        for (int i = 0; i < 60; ++i) {
            const int y = 200 + i * 42;
            source.Add(QStringLiteral("TEXT=200;%1;;Munkavállaló %2 – Őrlő Űrlap").arg(y).arg(p * 60 + i));
            if (i % 3 == 0) source.Add(QStringLiteral("LINE=200;%1;1900;%1").arg(y + 40));
        }
        source.Add(QStringLiteral("PAGEEND"));
    }
    for (auto _ : state) {
        TPagePreview pp;
        TPagePreviewPageList pages;
        pp.Paginate(source, pages);
        for (int i = 0; i < pages.Count(); ++i) {
            platform::TStringList recorded;
            pp.RecordPage(*pages.Pages(i), recorded);
            // Marks the result as used, so the compiler cannot drop the work that made it.
            benchmark::DoNotOptimize(recorded.Count());
        }
    }
    state.counters["pages/s"] =
        benchmark::Counter(double(kPages) * state.iterations(), benchmark::Counter::kIsRate);
}

// Each benchmark repeats until it has run for at least two seconds, which evens out single slow
// runs.
BENCHMARK(PageExport)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(QtPdfWriter)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(PaginateAndRecord)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    // Must come before QApplication, which picks its platform plugin while it is constructed. A
    // value already set by the user is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv); // the grid benchmark needs widgets
    // QApplication has by now removed the options it knows from argc and argv, leaving the rest
    // for the benchmark library.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
