/*
 * Turns the print lines of return sheets into page language commands and shows them in the preview
 * or exports them as PDF. PrintDocument and PrintReturn copy the documents, set the kind, build
 * the print lines and then call Execute. Execute lays out the main sheet and the person documents
 * through BuildPages, which gathers one page at a time in m_work; finishPage adds the header and
 * footer commands and moves on to the next. The kind must be set before the print lines are built,
 * and these before Execute.
 */
#include "returns_ui/PrPreview.h"

#include "library/Common.h"
#include "library/GeneralCommon.h"
#include "library/PendingUpdate.h"
#include "library/ProgressUnit.h"
#include "output/preview/ModalRunner.h"
#include "output/TalvexReportUnit.h"
#include "output/preview/PreviewFormUnit.h"
#include "output/print/NyomtatasUnit.h"
#include "output/print/Printers2.h"
#include "platform/DateTime.h"
#include "returns_ui/Main.h"

#include <QFileInfo>

namespace returns_ui
{

namespace
{

QString num(int v)
{
    return QString::number(v);
}

// The positions of the first six tabs of a line.
std::vector<qsizetype> tabPositions(const QString& line)
{
    // Tabs after the sixth are not recorded, so in addColumnRow the last cell takes the rest of
    // the line with them.
    std::vector<qsizetype> tabs;
    for (qsizetype i = 0; i < line.size() && tabs.size() < 6; ++i)
        if (line.at(i) == QLatin1Char('\t')) tabs.push_back(i);
    return tabs;
}

} // namespace

QString PrintCreditLine()
{
    return QStringLiteral("Talvex Elektronikus bevallás készítő program v") + Settings().Verzioszam +
           QStringLiteral(" (v") + library::ProgramVersionText() + QStringLiteral(") www.talvex.hu");
}

QString PrintDateText()
{
    return QStringLiteral("Készült: ") +
           library::FormatDateTimeSeps(QLatin1Char('.'), QLatin1Char(':'), QStringLiteral("yyyy/ mm/ dd"),
                                       platform::Now(), QStringLiteral("hh:nn:ss"));
}

TPrPreview::TPrPreview()
    : m_docs(std::make_unique<TDokumentumok>()), m_report(std::make_unique<output::TTalvexReport>())
{
}

TPrPreview::TPrPreview(const TDokumentum& document) : TPrPreview()
{
    m_docs->Add(document);
}

std::unique_ptr<TPrPreview> TPrPreview::CreateForReturn(const TDokumentumok& source)
{
    // The default constructor is private, so std::make_unique cannot be used here.
    std::unique_ptr<TPrPreview> p(new TPrPreview());
    p->m_docs->Main()->Assign(source.Main());
    p->m_docs->Main()->SetIsMain(true);
    p->m_docs->SetCorrectionSerial(source.CorrectionSerial());
    for (int i = 0; i < source.Count(); ++i)
        p->m_docs->Add(*source.Items(i));
    return p;
}

TPrPreview::~TPrPreview() = default;

void TPrPreview::BuildAllPages()
{
    // Pages follow in the order main sheet, then person documents, and are numbered through. An
    // empty main sheet adds nothing.
    m_work.Clear();
    if (m_docs->Main() && m_docs->Main()->Count() > 0) BuildPages(*m_docs->Main());
    for (int i = 0; i < m_docs->Count(); ++i)
        BuildPages(*m_docs->Items(i));
}

void TPrPreview::finishPage()
{
    // Each insert goes to the front, so the commands end up in reverse: font name, font size,
    // credit line, date, page number, then the page body. The font is thereby set before any text.
    // The report does not yet hold this page, hence the 1 added to its count.
    m_work.Insert(0, QStringLiteral("Text=2060;2870;Right;") + num(m_report->Pages().Count() + 1) +
                         QStringLiteral(". oldal"));
    m_work.Insert(0, QStringLiteral("Text=40;2870;Left;") + PrintDateText());
    m_work.Insert(0, QStringLiteral("Text=40;2820;Left;") + PrintCreditLine());
    m_work.Insert(0, QStringLiteral("SetFontSize=11"));
    m_work.Insert(0, QStringLiteral("SetFontName=Times New Roman"));
    m_report->Pages().AddPage(m_work);
    m_work.Clear();
}

void TPrPreview::BuildPages(const TDokumentum& document)
{
    static const QStringList headings = {QStringLiteral("<*>"), QStringLiteral("<x>"), QStringLiteral("<%>"),
                                         QStringLiteral("<@>"), QStringLiteral("<$>"), QStringLiteral("<§>")};
    int y = 50;
    // Empty lists at the end are skipped so that the final printed line can be recognised below.
    // With no lines at all the loop adds no page.
    int lastList = document.Count() - 1;
    while (lastList >= 1 && document.Items(lastList)->Count() == 0)
        --lastList;
    // List 0 is passed over: it holds the field values, not print lines.
    for (int i = 1; i < document.Count(); ++i) {
        const platform::TStringList& list = *document.Items(i);
        for (int k = 0; k < list.Count(); ++k) {
            const QString line = list.Strings(k);
            int x = 40;
            // Each line moves down 50 and a bold one 65. Starting at 50, a page of plain rows
            // reaches 2700 and closes after 53 of them.
            y += 50;
            const QString m = line.left(3);
            const bool heading = headings.contains(m);
            if (m == QLatin1String("<*>") || m == QLatin1String("<x>") || m == QLatin1String("<%>") ||
                m == QLatin1String("<$>") || m == QLatin1String("<§>")) {
                m_work.Add(QStringLiteral("SetFontStyle=Bold"));
                y += 15;
                if (m == QLatin1String("<%>")) {
                    const int z = y - 5;
                    m_work.Add(QStringLiteral("PenStyle=Dash"));
                    m_work.Add(QStringLiteral("Line=40;") + num(z) + QStringLiteral(";2060;") + num(z) +
                               QStringLiteral(";1"));
                    m_work.Add(QStringLiteral("PenStyle=Solid"));
                }
            } else if (m == QLatin1String("<@>")) {
                m_work.Add(QStringLiteral("SetFontSize=9"));
                m_work.Add(QStringLiteral("SetFontStyle=Italic"));
                // This line is set in small italics, indented, and moved down only 35 in all, so
                // it sits close under the line before it.
                x += 55;
                y -= 15;
            }
            // Taken before addMonthRow moves y on by 60, so the rule lies above the row's label
            // and not between label and figures.
            const int z = y - 5;
            if (m == QLatin1String("<§>"))
                addMonthHeader(x, y);
            else if (m == QLatin1String("<#>") || m == QLatin1String("<$>"))
                addMonthRow(line, x, y);
            else if (m == QLatin1String("<!>"))
                addJoinedRow(line, x, y);
            else
                addColumnRow(line, x, y, m == QLatin1String("<+>") || m == QLatin1String("<x>"));
            const bool noRule = m == QLatin1String("<*>") || m == QLatin1String("<x>") ||
                                m == QLatin1String("<%>") || m == QLatin1String("<@>") ||
                                m == QLatin1String("<§>");
            // The limit drops the rule above a page's first plain row: there y is 100 and z 95,
            // while the second row has z 145 and gets one.
            if (!noRule && z > 105)
                m_work.Add(QStringLiteral("Line=40;") + num(z) + QStringLiteral(";2060;") + num(z) +
                           QStringLiteral(";1"));
            // Undoes the bold or the small italics, so the next row starts in normal type.
            if (heading) {
                m_work.Add(QStringLiteral("SetFontSize=11"));
                m_work.Add(QStringLiteral("SetFontStyle=Normal"));
            }
            const bool last = i == lastList && k == list.Count() - 1;
            // One test covers both a full page and the document's last line, so a last line that
            // also fills the page closes it once. Each document therefore begins on a new page.
            if ((last && m_work.Count() > 0) || y >= 2700) {
                finishPage();
                y = 50;
            }
        }
    }
}

void TPrPreview::addColumnRow(const QString& line, int x, int y, bool wide)
{
    const std::vector<qsizetype> tabs = tabPositions(line);
    // Cells follow tabs 2 to 6 (indexes 1..5).
    int cx = 2060;
    // Cells are placed from the right edge inwards, and the label gets the width left over. For a
    // wide line with label, "10" and "20", "20" ends at 2060 and "10" at 1680; cx is then 1300, so
    // a label at x 40 is 1260 wide. Fewer cells leave a wider label.
    for (int t = static_cast<int>(tabs.size()) - 1; t >= 1; --t) {
        const qsizetype from = tabs[static_cast<size_t>(t)] + 1;
        const qsizetype to =
            t + 1 < static_cast<int>(tabs.size()) ? tabs[static_cast<size_t>(t) + 1] : line.size();
        m_work.Add(QStringLiteral("Text=") + num(cx) + QLatin1Char(';') + num(y) + QStringLiteral(";Right;") +
                   line.mid(from, to - from));
        cx -= wide ? 380 : 190;
    }
    QString label;
    // The mark before the first tab is not printed. A line without tabs prints an empty label.
    if (!tabs.empty()) {
        const qsizetype from = tabs[0] + 1;
        const qsizetype to = tabs.size() > 1 ? tabs[1] : line.size();
        label = line.mid(from, to - from);
    }
    m_work.Add(QStringLiteral("MText=") + num(x) + QLatin1Char(';') + num(y) + QLatin1Char(';') +
               num(cx - x) + QStringLiteral(";Left;") + label);
}

void TPrPreview::addMonthRow(const QString& line, int x, int& y)
{
    const QStringList parts = line.split(QLatin1Char('\t'));
    m_work.Add(QStringLiteral("MText=") + num(x) + QLatin1Char(';') + num(y) + QStringLiteral(";2000;Left;") +
               parts.value(1));
    // The figures go on a second line below the label. y is a reference, so BuildPages continues
    // from the lower line.
    y += 60;
    int cx = x + 90;
    for (qsizetype i = 2; i < parts.size(); ++i) {
        m_work.Add(QStringLiteral("Text=") + num(cx) + QLatin1Char(';') + num(y) + QStringLiteral(";Right;") +
                   parts.at(i));
        // The step of 160 matches addMonthHeader: with x 40 the first figure ends at 130 under a
        // heading ending at 135, and the twelfth at 1890 under 1895.
        cx += 160;
    }
}

void TPrPreview::addJoinedRow(const QString& line, int x, int y)
{
    const QStringList parts = line.split(QLatin1Char('\t'));
    m_work.Add(QStringLiteral("Text=") + num(x) + QLatin1Char(';') + num(y) + QStringLiteral(";Left;") +
               parts.value(1));
    // All fields after the label are joined with blanks into one text ending at the right edge, so
    // they do not line up in columns.
    m_work.Add(QStringLiteral("Text=2060;") + num(y) + QStringLiteral(";Right;") +
               parts.mid(2).join(QLatin1Char(' ')));
}

void TPrPreview::addMonthHeader(int x, int y)
{
    // Subtracting 15 takes back the extra step BuildPages gave this line as a heading.
    for (int n = 1; n <= 12; ++n)
        m_work.Add(QStringLiteral("Text=") + num(n * 160 + x - 65) + QLatin1Char(';') + num(y - 15) +
                   QStringLiteral(";Right;") + QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')));
}

bool TPrPreview::Execute(bool toPdf)
{
    m_report->SetOutputMode(0);
    library::ClearLastError();
    // Must come before the layout, since finishPage numbers pages by what the report already
    // holds.
    m_report->Clear(true);
    library::ShowProgress(QStringLiteral("A nyomtatvány készítése folyamatban.\r\nSzíves türelmét kérjük."),
                          QStringLiteral("Folyamat"), false, false);
    struct Close
    {
        // Closes the progress window on each way out, also when the layout raises. In preview mode
        // showPreview has already closed it, so CloseProgress runs twice.
        ~Close() { library::CloseProgress(); }
    } close;
    BuildAllPages();
    m_report->ApplyLayoutPageInfo();
    if (toPdf) {
        m_report->SetOutputFile(FileName);
        // A negative result means the PDF was not written.
        return m_report->ExportToPDF() >= 0;
    }
    showPreview();
    return true;
}

void TPrPreview::showPreview()
{
    // The progress window has to go before the modal preview opens; the guard in Execute runs only
    // after the preview is closed.
    library::CloseProgress();
    ShowPagesInPreview(m_report->Pages(), m_report->PageInfo(), FileName);
}

void ShowPagesInPreview(const output::TTalvexStringPageList& pageList, const output::TTalvexPageInfo& info,
                        const QString& pdfFileName)
{
    // Printing is offered only when the system has a printer.
    std::unique_ptr<output::TTalvexPrintSetup> setup;
    // Without a printer setup stays null, and each later use of it is guarded. It is declared
    // before form, which keeps the bare pointer, so it outlives the form.
    if (!output::CurrentPrinterProvider().Printers().isEmpty())
        setup = std::make_unique<output::TTalvexPrintSetup>();
    output::TPreviewForm form(MainForm);
    form.AllowPrint = true;
    form.PrintSetup = setup.get();
    // A bare name such as the default "export.pdf" resolves to the current working directory.
    if (!pdfFileName.isEmpty()) form.PdfFolder = QFileInfo(pdfFileName).absolutePath();
    form.PdfFileName = pdfFileName;
    if (setup) {
        setup->PaperWidth = static_cast<int>(info.Width());
        setup->PaperHeight = static_cast<int>(info.Height());
        setup->Margins = info.Margins();
    }
    output::TDocumentPages pages;
    pages.MatrixNyomtatas = false;
    pages.SetMargins(info.Margins());
    pages.AltalanosMod = Settings().AltalanosNyomtatasiMod;
    if (setup) pages.PrinterName = setup->PrinterName;
    for (int i = 0; i < pageList.Count(); ++i)
        pages.AddPage(*pageList.Pages(i));
    // The window opens only when the pages could be loaded.
    if (form.Load(&pages, QString(), false)) output::RunModal(form);
}

bool PrintDocument(quint8 kind, const TDokumentum& document, bool mainSheet, bool correction,
                   const QString& fileName)
{
    TPrPreview p(document);
    // The work is done on the copy inside p, so the caller's document keeps its kind and print
    // lines.
    TDokumentum* copy = p.Docs().Items(0);
    copy->SetKind(kind);
    copy->BuildPrintPages(Settings().UresekNyomtatasa, mainSheet, correction);
    p.FileName = fileName;
    return p.Execute(false);
}

bool PrintReturn(quint8 kind, const TDokumentumok& docs, const QString& pdfFileName,
                 const QString& previewFileName)
{
    std::unique_ptr<TPrPreview> p = TPrPreview::CreateForReturn(docs);
    p->Docs().SetKind(kind);
    // The sheets render through their own kind's templates.
    if (p->Docs().Main()) p->Docs().Main()->SetKind(kind);
    for (int i = 0; i < p->Docs().Count(); ++i)
        p->Docs().Items(i)->SetKind(kind);
    p->Docs().BuildPrintPages(Settings().UresekNyomtatasa);
    // A preview name wins over a PDF name. With only pdfFileName the PDF is written without a
    // window; with both empty the preview opens and no file name is offered.
    if (previewFileName.isEmpty()) {
        p->FileName = pdfFileName;
        return p->Execute(!pdfFileName.isEmpty());
    }
    p->FileName = previewFileName;
    return p->Execute(false);
}

} // namespace returns_ui
