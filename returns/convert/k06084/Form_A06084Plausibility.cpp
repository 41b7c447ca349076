/*
 * Compares the whole-thousand totals a main document carries with totals recomputed from the
 * person documents, and reports rows that fall short. CheckPlausibility drives it:
 * ComputePlausibility sums both sides into a TPlausibility and lists the differing rows,
 * BuildDifferenceReport turns those into page command lines, and the current
 * TDifferenceReportTarget shows them. Field codes are matched without their page digits, so
 * amounts spread over several page instances add up. Computing also writes the main document's
 * monthly values into the documents' MonthGrid. The report target is a file-wide pointer that can
 * be swapped, with a preview window as the default.
 */
#include "returns/convert/k06084/Form_A06084.h"

#include "library/CommonTypesMoney.h"
#include "output/UsefulTypesUnit.h"
#include "output/preview/PreviewFormUnit.h"
#include "output/print/Printers2.h"
#include "platform/FormatSettings.h"
#include "returns/SheetTemplates.h"
#include "returns/convert/SheetTools.h"

#include <QApplication>
#include <QFileInfo>
#include <QHash>
#include <QThread>

namespace returns::Form_A06084
{

// Each entry gives a row number, the row's own code and the person fields that add up to it. Up to
// row 17 the number equals the one inside the code; from row 20 on the code is 3 higher, as with
// row 20 and "0023". ComputePlausibility reads only the number and the fields. The fields are
// written with page 0001 but stand for that field on every page.
const std::array<TCalcRow, 27> CalcRows = {{
    {2,
     "0B0001C0002MA",
     {"0C0001D0104BA", "0C0001E0120EA", "0D0001C0128AA", "0D0001E0143AA", "0D0001E0143BA", "0D0001E0143CA",
      "0D0001E0143DA"}},
    {20,
     "0C0001C0023MA",
     {"0E0001C0155CA", "0G0001C0210CA", "0J0001C0305CA", "0J0001D0313CA", "0I0001C0277CA"}},
    {21,
     "0C0001C0024MA",
     {"0E0001C0157CA", "0G0001C0212CA", "0J0001C0306CA", "0J0001D0314CA", "0I0001C0279CA"}},
    {22,
     "0C0001C0025MA",
     {"0E0001C0158CA", "0G0001C0213CA", "0J0001C0307CA", "0J0001D0315CA", "0I0001C0280CA"}},
    {26, "0C0001C0029MA", {"0E0001C0164CA", "0G0001C0219CA", "0I0001C0286CA"}},
    {27, "0C0001C0030MA", {"0E0001C0166CA", "0G0001C0221CA", "0I0001C0288CA"}},
    {28, "0C0001C0031MA", {"0E0001C0167CA", "0G0001C0222CA", "0I0001C0289CA"}},
    {29, "0C0001C0032MA", {"0E0001C0169CA", "0G0001C0224CA"}},
    {30, "0C0001C0033MA", {"0E0001C0171CA", "0G0001C0226CA"}},
    {33,
     "0D0001C0036MA",
     {"0E0001C0153CA", "0G0001C0208CA", "0I0001C0276CA", "0J0001C0304CA", "0J0001D0312CA"}},
    {35, "0D0001C0038MA", {"0E0001C0161CA", "0G0001C0216CA", "0I0001C0283CA"}},
    {37, "0D0001C0040MA", {"0J0001C0302CA", "0J0001D0310CA"}},
    {38, "0D0001C0041MA", {"0E0001C0162CA", "0G0001C0217CA", "0I0001C0284CA"}},
    {40, "0D0001C0043MA", {"0J0001C0303CA", "0J0001D0311CA"}},
    {41, "0D0001C0044MA", {"0E0001C0173CA", "0G0001C0228CA", "0I0001C0291CA"}},
    {42, "0D0001C0045MA", {"0E0001C0175CA", "0G0001C0230CA", "0I0001C0293CA"}},
    {43,
     "0D0001C0046MA",
     {"0E0001C0177CA", "0E0001C0179CA", "0G0001C0232CA", "0G0001C0234CA", "0I0001C0295CA", "0I0001C0297CA"}},
    {44, "0E0001C0047MA", {"0L0001D0376CA", "0L0001D0378CA", "0L0001D0380CA"}},
    {46, "0E0001C0049MA", {"0L0001D0381CA"}},
    {47, "0E0001C0050MA", {"0L0001D0382CA"}},
    {48, "0E0001C0051MA", {"0E0001C0181CA", "0G0001C0236CA"}},
    {49, "0E0001C0052MA", {"0I0001C0272CA"}},
    {50, "0E0001C0053MA", {"0I0001C0273CA"}},
    {51, "0E0001C0054MA", {"0K0001C0323CA", "0K0001D0339CA"}},
    {52, "0E0001C0055MA", {"0K0001C0328CA", "0K0001D0344CA"}},
    {53, "0E0001C0056MA", {"0K0001C0329CA", "0K0001D0345CA"}},
    {54, "0E0001C0057MA", {"0K0001C0332CA", "0K0001D0348CA"}},
}};

namespace
{

// A field code without its page instance: characters 1-2 and 7-13 as one
// number (every character is ASCII), or 0 when the text is no field code.
quint64 pagelessKey(QStringView code)
{
    // A code has 13 characters, and the four page digits at indexes 2 to 5 are left out:
    // "0E0001C0155CA" and "0E0002C0155CA" both give the key of "0E" and "C0155CA".
    if (code.size() < 13) return 0;
    quint64 key = 0;
    for (int i : {0, 1, 6, 7, 8, 9, 10, 11, 12}) {
        const char16_t c = code[i].unicode();
        if (c >= 0x80) return 0;
        // Nine characters of 7 bits take 63 bits, so the key fits without loss and different codes
        // cannot collide. Lower case is folded to upper, which makes the match case-insensitive.
        key = (key << 7) | static_cast<quint64>(c >= 'a' && c <= 'z' ? c - 32 : c);
    }
    return key;
}

// The whole-thousand value of a forint amount: half away from zero, below
// one thousand nothing.
qint64 wholeThousands(qint64 amount)
{
    // The amount is multiplied by 10 below, so anything beyond a tenth of the 64-bit range would
    // overflow; such amounts are cut to thousands by plain division instead.
    constexpr qint64 limit = INT64_MAX / 10;
    if (amount > limit || amount < -limit) return amount / 1000;
    // Currency counts in ten-thousandths, so ten times the forints as a raw value is the amount in
    // thousands: 1500 becomes raw 15000, that is 1.5, and rounds to 2.
    return library::RoundCurrencyToInt(true, platform::Currency::fromRaw(amount * 10));
}

// A text as a page line may take it: no control characters, which would
// end or break the line.
QString pageText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        if (c.unicode() >= 0x20 && c.unicode() != 0x7F) out += c;
    return out;
}

// Expects a value already in thousands; it only formats and does not divide.
QString thousandsText(qint64 value)
{
    return platform::FormatFloat(QStringLiteral("###,###,###,###,##0 eFt"), static_cast<double>(value),
                                 platform::HungarianFormatSettings());
}

TDifferenceReportTarget defaultTarget;
TDifferenceReportTarget* installedTarget = nullptr;

} // namespace

// Sums one field over all its pages in a single sheet. The caller's list is sorted in place, so
// its line order may change. A null sheet or a text that is no field code gives 0.
qint64 SumFieldOverPages(TStringList* sheet, const QString& code)
{
    if (!sheet) return 0;
    const quint64 key = pagelessKey(code);
    if (key == 0) return 0;
    SortSheet(*sheet);
    const QString sheetLetter = code.left(2).toUpper();
    qint64 sum = 0;
    for (int i = 0; i < sheet->Count(); ++i) {
        const QString line = sheet->Strings(i);
        // Relies on the sort above: once a line's first two characters lie past those of the code,
        // no later line can match.
        if (line.left(2).toUpper() > sheetLetter) break;
        // A field line is a 13-character code, '=' at index 13 and the value from index 14.
        if (line.size() > 13 && line[13] == QLatin1Char('=') && pagelessKey(line) == key)
            sum += ValueToInt64(line.mid(14));
    }
    return sum;
}

// Finds the printed label of a form row in the sheet template that covers it. Rows 18 to 20 and
// those outside 1 to 57 have no template and give an empty text.
QString RowLabel(int row)
{
    QString name;
    if (row >= 1 && row <= 17)
        name = QStringLiteral("LC_06084A_01");
    else if (row >= 21 && row <= 33)
        name = QStringLiteral("LC_06084A_02_1");
    else if (row >= 34 && row <= 46)
        name = QStringLiteral("LC_06084A_02_2");
    else if (row >= 47 && row <= 57)
        name = QStringLiteral("LC_06084A_02_3");
    const TStringList* tmpl = name.isEmpty() ? nullptr : SheetTemplate(6, name);
    if (!tmpl) return QString();
    const QString digits = QString::number(row);
    QString result;
    for (int i = 0; i < tmpl->Count(); ++i) {
        const QString line = tmpl->Strings(i);
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        const QString head = tab < 0 ? QString() : line.left(tab).trimmed();
        // The first line whose leading column contains the row's digits wins. Its third column is
        // the label, but only when the line has at least four columns.
        if (head.contains(digits)) {
            const QStringList columns = line.split(QLatin1Char('\t'));
            result = columns.size() > 3 ? columns[2].trimmed() : QString();
            break;
        }
        // Stays as the label only when no line of the template matches, for example "23.sor ".
        result = digits + QStringLiteral(".sor ");
    }
    if (result.size() > 90) result = result.left(90) + QStringLiteral("...");
    return result;
}

// Fills the month grid from the main document, then sums imported and computed values for rows 1
// to 54. The grid is overwritten, with zeros when there is no main sheet.
TPlausibility ComputePlausibility(TDokumentumok& docs)
{
    TPlausibility t;
    const TStringList* main = docs.Main()->Items(0);
    for (const TMonthRowEntry& e : MonthRowTable)
        for (int n = e.From; n <= e.To; ++n)
            for (int m = 1; m <= 12; ++m)
                docs.MonthGrid(n, m) = main ? ValueToInt(main->Values(MonthCellCode(n, m))) : 0;
    for (int n = 1; n <= 54; ++n) {
        qint64 sum = 0;
        for (int m = 1; m <= 12; ++m)
            sum += docs.MonthGrid(n, m);
        t.Imported[static_cast<size_t>(n)] = sum;
        // Starting equal to the imported sum keeps rows without a CalcRows entry from ever
        // counting as different.
        t.Computed[static_cast<size_t>(n)] = sum;
    }

    // Every person field of the table, by its code without the page instance:
    // one walk over each person's lines sums all of them over all pages.
    QHash<quint64, std::vector<int>> rowsOfField;
    for (const TCalcRow& row : CalcRows) {
        t.Computed[static_cast<size_t>(row.N)] = 0;
        // A shorter field list may leave null entries, which are skipped. The vector lets one
        // field feed several rows.
        for (const char* field : row.Fields)
            if (field) rowsOfField[pagelessKey(QString::fromLatin1(field))].push_back(row.N);
    }
    for (int p = 0; p < docs.Count(); ++p) {
        const TStringList* sheet = docs.Items(p)->Items(0);
        if (!sheet) continue;
        for (int i = 0; i < sheet->Count(); ++i) {
            const QString line = sheet->Strings(i);
            if (line.size() <= 13 || line[13] != QLatin1Char('=')) continue;
            const auto it = rowsOfField.constFind(pagelessKey(line));
            if (it == rowsOfField.constEnd()) continue;
            const qint64 value = ValueToInt64(line.mid(14));
            for (int n : it.value())
                t.Computed[static_cast<size_t>(n)] += value;
        }
    }
    for (const TCalcRow& row : CalcRows) {
        qint64& c = t.Computed[static_cast<size_t>(row.N)];
        // Rounded once, after all persons are added: three amounts of 400 forints give 1200 and so
        // 1, whereas rounding each first would lose them all.
        c = wholeThousands(c);
    }
    for (int n = 1; n <= 54; ++n)
        if (t.Imported[static_cast<size_t>(n)] + 2 < t.Computed[static_cast<size_t>(n)])
            t.Differences.push_back(n);
    return t;
}

// Writes one page of text commands, each holding a position, an alignment and a text separated by
// semicolons. A fixed heading comes first, then one line per differing row, 40 units apart from y
// = 220.
TStringList BuildDifferenceReport(const TDokumentumok& docs, const TPlausibility& totals, int pageWidth)
{
    TStringList page;
    page.Add(QStringLiteral("setfont=Times New Roman;12;normal"));
    page.Add(QStringLiteral("text=400; 40;right;Az adózó neve :"));
    page.Add(QStringLiteral("text=400; 80;right;Az adózó adószáma :"));
    page.Add(QStringLiteral("text=450; 40;left;") + pageText(docs.CompanyName()));
    page.Add(QStringLiteral("text=450; 80;left;") + pageText(docs.TaxNumber()));
    page.Add(QStringLiteral("setfont=Times New Roman;14;bold"));
    page.Add(QStringLiteral(
        "text= 40;160;Left;Az importált és a számított adatok a következő sorokban eltérnek:"));
    page.Add(QStringLiteral("setfont=Times New Roman;12;normal"));
    int y = 220;
    for (int n : totals.Differences) {
        const QString yText = QString::number(y);
        // Turns the table's row number into the form's: 17 stays 17, while 20 becomes 23.
        page.Add(QStringLiteral("mtext=40;") + yText + QStringLiteral(";1600;left;") +
                 pageText(RowLabel(n <= 17 ? n : n + 3)));
        // The computed value is the rightmost column and the imported one stands 360 units to its
        // left; a page width of 2100 puts their right edges at 2060 and 1700.
        page.Add(QStringLiteral("text=") + QString::number(pageWidth - 40) + QLatin1Char(';') + yText +
                 QStringLiteral(";right;") + thousandsText(totals.Computed[static_cast<size_t>(n)]));
        page.Add(QStringLiteral("text=") + QString::number(pageWidth - 400) + QLatin1Char(';') + yText +
                 QStringLiteral(";right;") + thousandsText(totals.Imported[static_cast<size_t>(n)]));
        y += 40;
    }
    return page;
}

TDifferenceReportTarget::~TDifferenceReportTarget() = default;

void TDifferenceReportTarget::Show(const TStringList& page, const output::TTalvexPageInfo& info,
                                   const QString& pdfFileName)
{
    // A window needs the widget application's own thread; without one the
    // report has nowhere to go.
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread()) return;
    // Stays null when there is no printer, and the preview then opens without a print setup.
    // Declared before the form, which holds only a raw pointer to it, so that it outlives the
    // form.
    std::unique_ptr<output::TTalvexPrintSetup> setup;
    if (!output::CurrentPrinterProvider().Printers().isEmpty()) {
        setup = std::make_unique<output::TTalvexPrintSetup>();
        setup->PaperWidth = static_cast<int>(info.Width());
        setup->PaperHeight = static_cast<int>(info.Height());
        setup->Margins = info.Margins();
    }
    output::TPreviewForm form(QApplication::activeWindow());
    form.PdfFolder = QFileInfo(pdfFileName).path();
    form.PdfFileName = pdfFileName;
    form.AllowPrint = true;
    form.PrintSetup = setup.get();
    output::TDocumentPages pages;
    pages.MatrixNyomtatas = false;
    pages.AltalanosMod = AltalanosMod;
    if (setup) pages.PrinterName = setup->PrinterName;
    pages.Preview().SetPageLayout(output::TPageLayouts::plA4);
    pages.AddPage(page);
    // The call to exec blocks until the window closes, which keeps the local pages and setup alive
    // while they are shown.
    if (pages.PageCount() > 0 && form.Load(&pages, QString(), false)) form.exec();
}

TDifferenceReportTarget& DifferenceReportTarget()
{
    return installedTarget ? *installedTarget : defaultTarget;
}

// The target is not owned and must live until it is replaced; null brings back the default
// preview.
void SetDifferenceReportTarget(TDifferenceReportTarget* target)
{
    installedTarget = target;
}

// Returns true when no row falls short, and false once a report was handed to the target, whether
// or not a window could open. Corrections pass at once, without their month grid being filled.
bool CheckPlausibility(TDokumentumok& docs, const QString& pdfFileName)
{
    if (docs.IsCorrection()) return true;
    const TPlausibility totals = ComputePlausibility(docs);
    if (totals.Differences.empty()) return true;
    output::TTalvexPageInfo info;
    const TStringList page = BuildDifferenceReport(docs, totals, static_cast<int>(info.Width() * 10));
    DifferenceReportTarget().Show(page, info, pdfFileName);
    return false;
}

} // namespace returns::Form_A06084
