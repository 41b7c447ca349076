/*
 * Keeps one 0608 person sheet in editor grids and stores it back. The constructor registers pages
 * 3 to 11 and gives each of pages 6 to 11 a copy group of its own, so their copies are counted
 * separately. Open then composes the month list, builds the pages and computes totals. StoreAll
 * writes cells and header, runs the converter's clean-up and page headers, splits the months if
 * asked, and calls the document hook last.
 */
#include "returns_ui/editors/M0608Sheet.h"

#include "returns/convert/k0608/Form_A0608.h"

namespace returns_ui
{

namespace
{

// Keys leave out the third to seventh characters of the field code, so the first month field
// 0D0001D50059A is listed as 0D50059A. Type and mask are set separately: a date field stands in
// both lists, and so do the fields with the decimal mask, which are typed as strings.
TCellTables makeTables()
{
    TCellTables t;
    t.AddType(output::sctDate, {"0D0121AA", "0G0201AA", "0G0201CA", "0H0235AA", "0H0235CA", "0I0267AA", "0I0267CA",
                                "0F0171AA", "0F0171CA"});
    t.AddType(output::sctString,
              {"0B0067AA", "0D0136AA", "0D50059A", "0E0141AA", "0E0141CA", "0E0148AA", "0E0149AA", "0E0151AA",
               "0E0162AA", "0E0162BA", "0E0162CA", "0E0163BA", "0E0163CA", "0E0164BA", "0E0164CA", "0E0165BA",
               "0E0165CA", "0E0166AA", "0E0166BA", "0E0166CA", "0E0167AA", "0E0167BA", "0E0167CA", "0E0168AA",
               "0F0192AA", "0F0192BA", "0F0192CA", "0F0193BA", "0F0193CA", "0F0194BA", "0F0194CA", "0F0195BA",
               "0F0195CA", "0F0196AA", "0F0196BA", "0F0196CA", "0F0197AA", "0F0197BA", "0F0197CA", "0F0198AA",
               "0H0229AA", "0H0229CA", "0H0241AA", "0H0241CA", "0I0255AA", "0I0255CA"});
    t.AddMask(QStringLiteral("####/##/##"), {"0D0121AA", "0G0201AA", "0G0201CA", "0H0235AA", "0H0235CA", "0I0267AA",
                                             "0I0267CA", "0F0171AA", "0F0171CA"});
    t.AddMask(QStringLiteral("A"), {"0B0067AA", "0E0168AA", "0F0198AA"});
    t.AddMask(QStringLiteral("90.09;0;_"),
              {"0F0192BA", "0F0192CA", "0F0193BA", "0F0193CA", "0F0194BA", "0F0194CA", "0F0195BA", "0F0195CA",
               "0F0196BA", "0F0196CA", "0F0197BA", "0F0197CA", "0H0241AA", "0H0241CA", "0I0255AA", "0I0255CA"});
    t.AddMask(QStringLiteral("9"), {"0B0062AA", "0B0066AA", "0B0069AA", "0B0070AA", "0E009A", "0E0148AA", "0E0149AA",
                                    "0E0151AA", "0F0178AA", "0F0179AA", "0F0181AA", "0G0218AA", "0G0219AA",
                                    "0G0221AA", "0H0231AA", "0H0232AA", "0H0237AA", "0H0238AA"});
    t.AddMask(QStringLiteral("99"),
              {"0D0122AA", "0D0131AA", "0E008A",   "0E0141AA", "0E0141CA", "0E0162BA", "0E0162CA",
               "0E0163AA", "0E0163BA", "0E0163CA", "0E0164AA", "0E0164BA", "0E0164CA", "0E0165AA",
               "0E0165BA", "0E0165CA", "0E0166BA", "0E0166CA", "0E0167BA", "0E0167CA", "0E0170BA",
               "0F0193AA", "0F0194AA", "0F0195AA", "0F0200BA", "0H0229AA", "0H0229CA"});
    t.AddMask(QStringLiteral("999"), {"0E0169BA", "0F0199BA"});
    t.AddMask(QStringLiteral("9999"), {"0E0162AA", "0E0167AA", "0F0192AA", "0F0197AA"});
    t.AddMask(QStringLiteral("99999"), {"0E0166AA", "0F0196AA"});
    t.AddMask(QStringLiteral("999999"), {"0D0136AA"});
    for (const char* k : {"0C0097DA", "0C0118BA", "0C0118CA", "0C0118DA", "0C0118EA"})
        t.AlwaysStored.insert(QString::fromLatin1(k));
    return t;
}

TGridPageEngine::TRules rules0608()
{
    TGridPageEngine::TRules r;
    r.Kind = 1;
    // The address stays valid for the whole run, since Tables hands out a function-level static.
    r.Tables = &TM0608Sheet::Tables();
    r.UseShowEmpty = true;
    r.SingleMaxInstance = false;
    r.InsertBound = 0;
    // Page 5 has no total rows.
    r.TotalPages = {3, 4, 6, 7, 8, 9, 10, 11};
    // StoreAll calls this routine and the next without testing them, so both must be set here.
    r.CleanUp = [](platform::TStringList& s) { returns::CleanUpPersonSheet(s); };
    r.SetPageHeaders = [](platform::TStringList& s) { returns::SetPageHeaders(s); };
    r.ComputeTotal = [](const std::function<QString(const QString&)>& value, const QString& code) -> qint64 {
        return returns::ComputeTotalFieldOf(value, code);
    };
    return r;
}

// The index is the page number; pages 0 to 2 have no sheet letter here.
const char* const Prefixes[] = {"", "", "", "0B", "0C", "0D", "0E", "0F", "0G", "0H", "0I", "0J"};

} // namespace

const TCellTables& TM0608Sheet::Tables()
{
    static const TCellTables tables = makeTables();
    return tables;
}

const QStringList& TM0608Sheet::MonthCodes()
{
    static const QStringList codes = [] {
        QStringList c;
        // Months have consecutive row numbers, not letters: 0D0001D50059A is January and
        // 0D0001D50070A December.
        for (int n = 59; n <= 70; ++n)
            c << QStringLiteral("0D0001D500%1A").arg(n);
        return c;
    }();
    return codes;
}

int TM0608Sheet::ColumnsOfPage(int page)
{
    switch (page) {
    case 3:
    case 4: return 5;
    case 6:
    case 7: return 4;
    case 8:
    case 9:
    case 10: return 3;
    // Pages 5 and 11 have two columns.
    default: return 2;
    }
}

TM0608Sheet::TM0608Sheet(TDokumentum& doc, const TGridMaker& makeGrid) : TGridPageEngine(rules0608())
{
    SetDocument(&doc);
    // Holds makeGrid by reference, which is fine because the lambda is used within the constructor
    // only. Without a grid maker the page gets a plain memory grid of the same width.
    auto make = [&makeGrid](int page) {
        return makeGrid ? makeGrid(page, ColumnsOfPage(page))
                        : std::unique_ptr<TCellGrid>(std::make_unique<TMemoryGrid>(ColumnsOfPage(page)));
    };
    for (int page = 3; page <= 11; ++page) {
        const QString name = QStringLiteral("LC_0608_%1").arg(page, 2, 10, QLatin1Char('0'));
        // GroupOf turns pages 6 to 11 into groups 0 to 5; the fixed pages get -1.
        AddPage(page, QString::fromLatin1(Prefixes[page]), name, page >= 6 ? GroupOf(page) : -1, make(page));
    }
    // The groups must be added in page order, because a group's index is its place in this
    // sequence and GroupOf relies on it. Page 6 gives group "06" with key 0EB008A, page 11 gives
    // "11" with 0JB008A.
    for (int page = 6; page <= 11; ++page)
        AddGroup(QStringLiteral("%1").arg(page, 2, 10, QLatin1Char('0')), QString::fromLatin1(Prefixes[page]) + QStringLiteral("B008A"),
                 {page});
}

void TM0608Sheet::Open()
{
    // Must come before BuildPages, so that the pages are built over the composed list.
    ComposeMonthList(Sheet(), MonthCodes());
    BuildPages();
    Recalculate();
}

void TM0608Sheet::StoreAll(bool splitMonths)
{
    platform::TStringList& sheet = Sheet();
    {
        TFieldSheet work(sheet);
        StoreCells(work);
        if (OnStoreHeader) OnStoreHeader(work);
        work.Store(sheet);
    }
    // Clean-up goes before the page headers, and both work on the sheet as just written, after the
    // working copy is stored.
    runSheetStep(m_finishMemo, sheet, [this](platform::TStringList& s) {
        m_rules.CleanUp(s);
        m_rules.SetPageHeaders(s);
    });
    if (splitMonths) {
        // Starts from the sheet as the step above left it; the earlier working copy lacks those
        // changes.
        TFieldSheet work(sheet);
        SplitMonthList(work, MonthCodes(), true, false);
        // Splitting can add month lines, so the sort follows it and precedes the store.
        work.Sort();
        work.Store(sheet);
    }
    // Last on purpose: the hook finds the sheet cleaned and, if asked for, split and sorted.
    if (OnStoreDocument) OnStoreDocument();
}

} // namespace returns_ui
