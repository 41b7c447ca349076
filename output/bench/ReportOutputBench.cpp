// A tabular report (title, five columns, a sum, page numbers) over 100,000
// records: run by the report engine into pages written as PDF, and into a
// workbook saved as .xlsx; and, for comparison, the same page lines built by
// direct code and written by the same PDF export, and the same cells written
// straight through libxlsxwriter.

#include "library/Common.h"
#include "library/TalvexProviderUnit.h"
#include "library/VirtualTableUnit.h"
#include "output/ExcelClassUnit.h"
#include "output/TalvexReportDriver.h"
#include "output/TalvexReportUnit.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <benchmark/benchmark.h>

using namespace output;

namespace
{

// Fills the table and scales the records/s counters; the page counters use the real page count
// instead.
constexpr int kRecords = 100000;

// One script serves both outputs. In mode 0 its result has to equal the lines of buildPages, text
// for text, and DirectToXlsx repeats its captions, sheet names and formats by hand. A changed
// column width, caption, font or number format therefore has to be carried over to both; samePages
// notices a difference in the pages, but nothing here compares the workbooks.
const char* const kScript = "EVENT InitReport\n"
                            "REGISTERDATAPROVIDER(Dolgozok)\n"
                            "ADDDATABLOCK(Adatok, 'Dolgozók')\n"
                            "Adatok.ADD(1, NEV, 'Név', 60, 0, 1, 1)\n"
                            "Adatok.ADD(2, RESZLEG, 'Részleg', 35, 0, 1, 1)\n"
                            "Adatok.ADD(3, BER, 'Bér', 35, 1, 1, 1, 0, 0, '###,##0.00 Ft')\n"
                            "Adatok.ADD(4, GYEREK, 'Gyerek', 15, 1, 1, 1)\n"
                            "Adatok.ADD(5, AKTIV, 'Aktív', 15, 0, 1, 1, 4)\n"
                            "ADDDATASUM(Osszes, Dolgozok)\n"
                            "Osszes.ADD(BER)\n"
                            "END;\n"
                            "EVENT TitleBand\n"
                            "EXPORTXLS EXECBLOCK Oszlopok\n"
                            "SETFONT(Arial, 14, Bold)\n"
                            "TEXTCENTER('Bérlista – Árvíztűrő Kft.')\n"
                            "LINEFEED(DOUBLE)\n"
                            "EXPORTXLS ADDNEWWORKSHEET('Bérek')\n"
                            "EXPORTXLS RENAMEWORKSHEET(1, 'Összesítő')\n"
                            "END;\n"
                            "BLOCK Oszlopok\n"
                            "DRAWHEADER(Adatok)\n"
                            "STOREHEADERFIELDCOUNT\n"
                            "END;\n"
                            "EVENT HeaderBand\n"
                            "SETFONT(Arial, 10, Bold)\n"
                            "IF ISEXCELEXPORT THEN WRITEOUTHEADER ELSE DRAWHEADER(Adatok)\n"
                            "LINEHFULL\n"
                            "EXPORTXLS LINEFEED\n"
                            "SETFONT(Arial, 10, Normal)\n"
                            "END;\n"
                            "EVENT DetailBand\n"
                            "UPDATESUM(Osszes, Dolgozok)\n"
                            "DRAWDATA(Dolgozok, Adatok)\n"
                            "EXPORTXLS LINEFEED\n"
                            "IF ISPAGEEND THEN PAGEEND\n"
                            "Dolgozok.NEXT\n"
                            "END;\n"
                            "EVENT FooterBand\n"
                            "DRAWPAGENUMBERRESERVEDWORD\n"
                            "END;\n"
                            "EVENT SummaryBand\n"
                            "SETFONT(Arial, 10, Bold)\n"
                            "DRAWSUM(Osszes, Adatok)\n"
                            "EXPORTXLS AUTOFITCOLUMNS\n"
                            "END;\n";

const char* const kUnits[] = {"Könyvelés", "Raktár", "Bérszámfejtés", "Értékesítés"};

// Built on the first call and then shared by all four benchmarks. The cursor is shared as well, so
// a reader has to start with First() and cannot count on the position another left behind.
library::TVirtualTable& table()
{
    static library::TVirtualTable t;
    if (t.RecordCount() == 0) {
        t.Fields().AddField("NEV", library::vftString);
        t.Fields().AddField("RESZLEG", library::vftString);
        t.Fields().AddField("BER", library::vftCurrency);
        t.Fields().AddField("GYEREK", library::vftInteger);
        t.Fields().AddField("AKTIV", library::vftBoolean);
        for (int i = 0; i < kRecords; ++i) {
            t.Append();
            // The letter Ő lies outside Latin-1, so each name takes real Unicode text through both
            // exports.
            t.FieldByName("NEV")->SetAsString(QStringLiteral("Dolgozó Őrző %1").arg(i));
            t.FieldByName("RESZLEG")->SetAsString(QString::fromUtf8(kUnits[i % 4]));
            t.FieldByName("BER")->SetAsCurrency(platform::Currency::fromRaw(2000000000LL + i * 137));
            t.FieldByName("GYEREK")->SetAsInteger(i % 3);
            t.FieldByName("AKTIV")->SetAsBoolean(i % 5 != 0);
        }
    }
    return t;
}

QString scratchFile(const char* name)
{
    // The folder is made on the first call and removed with its files when the program ends. The
    // same name gives the same path each time, so a pass overwrites the file of the last one and
    // its size can still be read after the loop.
    static QTemporaryDir folder;
    return folder.path() + QLatin1Char('/') + QLatin1String(name);
}

// The engine's run of the script in a mode; its page count.
int runEngine(TTalvexReport& report, int mode, benchmark::State& state)
{
    // The callers pass 0 for pages and 6 for the workbook. The mode, and the provider under the
    // name the script registers, are both in place before the script is prepared and run.
    report.SetOutputMode(static_cast<unsigned char>(mode));
    report.Providers().AddVirtualTable("Dolgozok", &table());
    TTalvexReportDriver driver(report);
    // The script holds accented captions, so it has to be read as UTF-8 before it is split into
    // lines.
    if (!driver.Prepare(QString::fromUtf8(kScript).split(QLatin1Char('\n')))) state.SkipWithError("not valid");
    driver.Run();
    return report.Pages().Count();
}

// The same page lines as the engine makes them, by direct code.
void buildPages(TTalvexReportPages& pages)
{
    library::TVirtualTable& t = table();
    // The fields are fetched once; the loop below moves the table's cursor and reads the current
    // record through the same pointers.
    library::TCustomVirtualField* nev = t.FieldByName("NEV");
    library::TCustomVirtualField* reszleg = t.FieldByName("RESZLEG");
    library::TCustomVirtualField* ber = t.FieldByName("BER");
    library::TCustomVirtualField* gyerek = t.FieldByName("GYEREK");
    library::TCustomVirtualField* aktiv = t.FieldByName("AKTIV");
    const QString format = QStringLiteral("###,##0.00 Ft");
    const QChar comma(QLatin1Char(',')), dot(QLatin1Char('.'));
    platform::TStringList* page = pages.Pages(pages.NewPage());
    page->Add(QStringLiteral("setfont=Arial; 14; Bold"));
    page->Add(QStringLiteral("text=1050; 70; Center; Bérlista – Árvíztűrő Kft."));
    // The title stands at 70 and rows are 40 apart, so the first header comes two rows lower.
    int y = 150;
    // Captures by reference, so it writes to whichever page is current and moves y on for the
    // caller. On the first page the captions are at 150, the rule at 190 and the first record also
    // at 190; on later pages these are 70, 110 and 110.
    auto header = [&] {
        page->Add(QStringLiteral("setfont=Arial; 10; Bold"));
        page->Add(QStringLiteral("text=40; %1; Left;Név").arg(y));
        // The positions follow from the script's column widths, taken tenfold with a gap of 30: 40
        // + 600 + 30 = 670 for Részleg, and 670 + 350 + 30 = 1050 for Bér, whose right edge is
        // 1050 + 350 = 1400. Gyerek ends at 1430 + 150 = 1580 and Aktív starts at 1610.
        page->Add(QStringLiteral("text=670; %1; Left;Részleg").arg(y));
        page->Add(QStringLiteral("text=1400; %1; Right;Bér").arg(y));
        page->Add(QStringLiteral("text=1580; %1; Right;Gyerek").arg(y));
        page->Add(QStringLiteral("text=1610; %1; Left;Aktív").arg(y));
        y += 40;
        page->Add(QStringLiteral("line=20; %1; 2080; %1; 1").arg(y));
        page->Add(QStringLiteral("setfont=Arial; 10; Normal"));
    };
    // The number of pages is not known until the last record is placed, so this line only holds
    // the place until the loop at the end.
    const QString footer = QStringLiteral("text=2060; 2860; Right; ##PAGENUMBERTEXT##");
    header();
    platform::Currency total;
    for (t.First(); !t.Eof(); t.Next()) {
        total = total + ber->AsCurrency();
        const QString at = QString::number(y);
        page->Add(QStringLiteral("text=40; ") + at + QStringLiteral("; Left;") + nev->AsString());
        page->Add(QStringLiteral("text=670; ") + at + QStringLiteral("; Left;") + reszleg->AsString());
        page->Add(QStringLiteral("text=1400; ") + at + QStringLiteral("; Right;") +
                  library::FormatFloatSeps(format, comma, dot, ber->AsCurrency().toDouble()));
        page->Add(QStringLiteral("text=1580; ") + at + QStringLiteral("; Right;") + QString::number(gyerek->AsInteger()));
        page->Add(QStringLiteral("text=1610; ") + at + QStringLiteral("; Left;") +
                  (aktiv->AsBoolean() ? QStringLiteral("Igen") : QStringLiteral("Nem")));
        y += 40;
        // Tested after y has moved on, so a row may still stand at 2790. The first page takes 66
        // records (190 to 2790) and each full page after it 68 (110 to 2790), which makes 1,471
        // pages for 100,000 records, the last with 42.
        if (y > 2790) {
            // The footer has to be added before page is pointed at the new one, and y set back
            // before header() uses it.
            page->Add(footer);
            page = pages.Pages(pages.NewPage());
            y = 70;
            header();
        }
    }
    page->Add(QStringLiteral("setfont=Arial; 10; Bold"));
    page->Add(QStringLiteral("text=1400; %1; Right;").arg(y) +
              library::FormatFloatSeps(format, comma, dot, total.toDouble()));
    // Has to be the last line of the page, as on the full pages, because the loop below replaces
    // the last line without looking at it.
    page->Add(footer);
    const int count = pages.Count();
    for (int p = 0; p < count; ++p) {
        platform::TStringList& lines = *pages.Pages(p);
        const int last = lines.Count() - 1;
        // The first page gets "1/1471. lap".
        lines.SetStrings(last, QStringLiteral("text=2060; 2860; Right; %1/%2. lap").arg(p + 1).arg(count));
    }
}

// Both sides make the same lines; checked once.
bool samePages()
{
    // The static result makes the comparison run once, however many benchmarks ask. That first
    // call also fills the table, before either PDF benchmark starts its timing.
    static const bool same = [] {
        TTalvexReport engine;
        engine.SetOutputMode(0);
        engine.Providers().AddVirtualTable("Dolgozok", &table());
        TTalvexReportDriver driver(engine);
        if (!driver.Prepare(QString::fromUtf8(kScript).split(QLatin1Char('\n')))) return false;
        driver.Run();
        TTalvexReport direct;
        buildPages(direct.Pages());
        // Equal page counts, and below equal line counts, are needed before the same index may be
        // used on both sides.
        if (engine.Pages().Count() != direct.Pages().Count()) return false;
        for (int p = 0; p < engine.Pages().Count(); ++p) {
            const platform::TStringList& a = *engine.Pages().Pages(p);
            const platform::TStringList& b = *direct.Pages().Pages(p);
            if (a.Count() != b.Count()) return false;
            for (int i = 0; i < a.Count(); ++i)
                if (a.Strings(i) != b.Strings(i)) {
                    // Only the first difference is printed, with page and line counted from zero.
                    std::fprintf(stderr, "page %d line %d:\n  %s\n  %s\n", p, i, qPrintable(a.Strings(i)),
                                 qPrintable(b.Strings(i)));
                    return false;
                }
        }
        return true;
    }();
    return same;
}

void ReportToPdf(benchmark::State& state)
{
    if (!samePages()) state.SkipWithError("the direct pages differ from the engine's");
    int pages = 0;
    for (auto _ : state) {
        // A new report for each pass, so preparing the script is timed together with the run and
        // the export.
        TTalvexReport report;
        pages = runEngine(report, 0, state);
        report.SetOutputFile(scratchFile("engine.pdf"));
        if (report.ExportToPDF() != 0) state.SkipWithError("export failed");
    }
    // The count comes from the last pass and stands for all of them, since the table does not
    // change between passes.
    state.counters["pages/s"] = benchmark::Counter(double(pages) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["bytes"] = double(QFileInfo(scratchFile("engine.pdf")).size());
}

void DirectToPdf(benchmark::State& state)
{
    if (!samePages()) state.SkipWithError("the direct pages differ from the engine's");
    int pages = 0;
    for (auto _ : state) {
        TTalvexReport report;
        // The export below is the same as in ReportToPdf, so the gap between the two results is
        // the cost of making the pages through the engine.
        buildPages(report.Pages());
        pages = report.Pages().Count();
        report.SetOutputFile(scratchFile("direct.pdf"));
        if (report.ExportToPDF() != 0) state.SkipWithError("export failed");
    }
    state.counters["pages/s"] = benchmark::Counter(double(pages) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["bytes"] = double(QFileInfo(scratchFile("direct.pdf")).size());
}

void ReportToXlsx(benchmark::State& state)
{
    for (auto _ : state) {
        TTalvexReport report;
        TSimpleExcelApplication excel;
        excel.AddWorkbook(QStringLiteral("Munka1"));
        // The workbook has to exist and be attached before the run, because the script writes its
        // cells while it runs.
        report.ExcelApplication = &excel;
        runEngine(report, 6, state);
        excel.SaveAs(scratchFile("engine.xlsx"));
    }
    state.counters["records/s"] =
        benchmark::Counter(double(kRecords) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["bytes"] = double(QFileInfo(scratchFile("engine.xlsx")).size());
}

// The same cells, formats, merge and widths written straight through libxlsxwriter.
void DirectToXlsx(benchmark::State& state)
{
    library::TVirtualTable& t = table();
    library::TCustomVirtualField* nev = t.FieldByName("NEV");
    library::TCustomVirtualField* reszleg = t.FieldByName("RESZLEG");
    library::TCustomVirtualField* ber = t.FieldByName("BER");
    library::TCustomVirtualField* gyerek = t.FieldByName("GYEREK");
    library::TCustomVirtualField* aktiv = t.FieldByName("AKTIV");
    const QByteArray file = scratchFile("direct.xlsx").toUtf8();
    for (auto _ : state) {
        // A new folder for the library's temporary files in each pass. It is declared before the
        // workbook, so it is still there when workbook_close needs it.
        QTemporaryDir scratch;
        QByteArray scratchPath = scratch.path().toUtf8();
        lxw_workbook_options options{};
        options.tmpdir = scratchPath.data();
        lxw_workbook* wb = workbook_new_opt(file.constData(), &options);
        // The formats belong to the workbook and are freed with it, so they have to be made again
        // in each pass.
        auto font = [wb](bool bold, int size) {
            lxw_format* f = workbook_add_format(wb);
            format_set_font_name(f, "Arial");
            format_set_font_size(f, size);
            if (bold) format_set_bold(f);
            return f;
        };
        lxw_format* title = font(true, 14);
        format_set_align(title, LXW_ALIGN_CENTER);
        lxw_format* caption = font(true, 10);
        format_set_bottom(caption, LXW_BORDER_MEDIUM);
        lxw_format* text = font(false, 10);
        format_set_num_format(text, "@");
        lxw_format* amount = font(false, 10);
        // The backslash keeps the space as it is and [$Ft] adds the currency sign, so 1234.5 shows
        // as 1,234.50 Ft.
        format_set_num_format(amount, "###,##0.00\\ [$Ft]");
        lxw_format* number = font(false, 10);
        lxw_format* sum = font(true, 10);
        format_set_num_format(sum, "###,##0.00\\ [$Ft]");
        format_set_font_color(sum, 0x0000FF);
        // Tabs follow the order of creation: the summary sheet comes first and holds only the
        // merged title, while the records go to the second, which is activated so that the file
        // opens on it.
        lxw_worksheet* first = workbook_add_worksheet(wb, "Összesítő");
        lxw_worksheet* ws = workbook_add_worksheet(wb, "Bérek");
        worksheet_activate(ws);
        worksheet_merge_range(first, 0, 0, 0, 4, "Bérlista – Árvíztűrő Kft.", title);
        const char* const captions[] = {"Név", "Részleg", "Bér", "Gyerek", "Aktív"};
        for (lxw_col_t c = 0; c < 5; ++c)
            worksheet_write_string(ws, 0, c, captions[c], caption);
        // Starts from the length of each caption plus one: Részleg has 7 letters, so 8.
        int widths[5] = {4, 8, 4, 7, 6};
        platform::Currency total;
        // Row 0 holds the captions. The loop leaves row at 100,001, which is where the sum goes.
        lxw_row_t row = 1;
        QByteArray utf8;
        for (t.First(); !t.Eof(); t.Next(), ++row) {
            utf8 = nev->AsString().toUtf8();
            // Measured on the QString and not on the UTF-8 bytes, where an accented letter would
            // count twice. The longest name, "Dolgozó Őrző 99999", has 18 characters, so the
            // column is set to 19.
            widths[0] = std::max(widths[0], static_cast<int>(nev->AsString().size()));
            worksheet_write_string(ws, row, 0, utf8.constData(), text);
            utf8 = reszleg->AsString().toUtf8();
            widths[1] = std::max(widths[1], static_cast<int>(reszleg->AsString().size()));
            worksheet_write_string(ws, row, 1, utf8.constData(), text);
            worksheet_write_number(ws, row, 2, ber->AsCurrency().toDouble(), amount);
            total = total + ber->AsCurrency();
            worksheet_write_number(ws, row, 3, gyerek->AsInteger(), number);
            worksheet_write_string(ws, row, 4, aktiv->AsBoolean() ? "Igen" : "Nem", text);
        }
        worksheet_write_number(ws, row, 2, total.toDouble(), sum);
        for (lxw_col_t c = 0; c < 5; ++c)
            worksheet_set_column(ws, c, c, widths[c] + 1, nullptr);
        // The file is put together and written here, so the call has to stay inside the timed
        // loop; it also frees the workbook, its sheets and its formats.
        if (workbook_close(wb) != LXW_NO_ERROR) state.SkipWithError("write failed");
    }
    state.counters["records/s"] =
        benchmark::Counter(double(kRecords) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["bytes"] = double(QFileInfo(scratchFile("direct.xlsx")).size());
}

} // namespace

BENCHMARK(ReportToPdf)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(DirectToPdf)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(ReportToXlsx)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(DirectToXlsx)->Unit(benchmark::kMillisecond)->MinTime(3.0);
