/*
 * Keeps one person sheet in editor grids and writes the edited cells back into the sheet's lines.
 * The constructor passes the engine its rules and field tables, then registers pages 3 to 11, the
 * last six in one copy group. Open comes after that: it composes the month list, builds the pages
 * and computes the totals. StoreAll goes the other way, from cells and header through a working
 * copy into the sheet, with the converter's routines and the document hook run on the result.
 */
#include "returns_ui/editors/M06081Sheet.h"

#include "returns/convert/k06081/Form_A06081.h"

namespace returns_ui
{

namespace
{

// A key is a field code without its third to seventh characters: the month code 0D0001D0138AA
// appears here as 0D0138AA. One field may need several entries. Dates are listed under both a type
// and a mask, and the fields with the decimal mask are also typed as strings, so a new row of
// either sort goes into both lists.
TCellTables makeTables()
{
    TCellTables t;
    t.AddType(output::sctDate, {"0D0121AA", "0F0181AA", "0F0181CA", "0G0211AA", "0G0211CA", "0H0245AA", "0H0245CA",
                                "0I0277AA", "0I0277CA"});
    t.AddType(output::sctString,
              {"0B0067AA", "0D0136AA", "0D0137AA", "0D0138AA", "0E0151AA", "0E0151CA", "0E0158AA", "0E0159AA",
               "0E0161AA", "0E0172BA", "0E0172CA", "0E0173BA", "0E0173CA", "0E0174BA", "0E0174CA", "0E0175BA",
               "0E0175CA", "0E0176BA", "0E0176CA", "0E0177AA", "0E0177BA", "0E0177CA", "0E0178AA", "0F0188AA",
               "0F0189AA", "0F0191AA", "0F0202BA", "0F0202CA", "0F0203BA", "0F0203CA", "0F0204BA", "0F0204CA",
               "0F0205BA", "0F0205CA", "0F0206BA", "0F0206CA", "0F0207BA", "0F0207CA", "0F0208AA", "0G0228AA",
               "0G0229AA", "0G0231AA", "0H0239AA", "0H0239CA", "0H0241AA", "0H0242AA", "0H0247AA", "0H0248AA",
               "0H0251AA", "0H0251CA", "0I0265AA", "0I0265CA", "0I0289AA"});
    t.AddMask(QStringLiteral("####/##/##"), {"0D0121AA", "0F0181AA", "0F0181CA", "0G0211AA", "0G0211CA", "0H0245AA",
                                             "0H0245CA", "0I0277AA", "0I0277CA"});
    t.AddMask(QStringLiteral("A"), {"0B0067AA", "0E0178AA", "0F0208AA"});
    t.AddMask(QStringLiteral("90.09;0;_"),
              {"0E0151AA", "0E0151CA", "0E0172BA", "0E0172CA", "0E0173BA", "0E0173CA", "0E0174BA", "0E0174CA",
               "0E0175BA", "0E0175CA", "0E0176BA", "0E0176CA", "0E0177BA", "0E0177CA", "0F0202BA", "0F0202CA",
               "0F0203BA", "0F0203CA", "0F0204BA", "0F0204CA", "0F0205BA", "0F0205CA", "0F0206BA", "0F0206CA",
               "0F0207BA", "0F0207CA", "0H0239AA", "0H0239CA", "0H0251AA", "0H0251CA", "0I0265AA", "0I0265CA"});
    t.AddMask(QStringLiteral("9"), {"0E009A", "0D0137AA", "0E0158AA", "0E0159AA", "0E0161AA", "0F0188AA", "0F0189AA",
                                    "0F0191AA", "0G0228AA", "0G0229AA", "0G0231AA", "0H0241AA", "0H0242AA",
                                    "0H0247AA", "0H0248AA"});
    t.AddMask(QStringLiteral("99"), {"0D0122AA", "0D0131AA", "0E008A", "0E0173AA", "0E0174AA", "0E0175AA",
                                     "0E0180AA", "0F0203AA", "0F0204AA", "0F0205AA", "0F0210AA"});
    t.AddMask(QStringLiteral("999"), {"0E0179BA", "0F0209BA"});
    t.AddMask(QStringLiteral("9999"), {"0E0172AA", "0E0177AA", "0F0202AA", "0F0207AA"});
    t.AddMask(QStringLiteral("99999"), {"0E0176AA", "0F0206AA"});
    t.AddMask(QStringLiteral("999999"), {"0D0136AA"});
    for (const char* k : {"0C0097DA", "0C0118BA", "0C0118CA", "0C0118DA", "0C0118EA"})
        t.AlwaysStored.insert(QString::fromLatin1(k));
    return t;
}

TGridPageEngine::TRules rules06081()
{
    TGridPageEngine::TRules r;
    r.Kind = 2;
    // The engine keeps a pointer, which stays valid because Tables returns a function-level
    // static.
    r.Tables = &TM06081Sheet::Tables();
    r.UseShowEmpty = false;
    r.SingleMaxInstance = true;
    r.InsertBound = 999;
    r.TotalPages = {3, 4, 6, 10};
    const TPersonSheetRoutines routines = TM06081Sheet::Routines();
    r.CleanUp = routines.CleanUp;
    r.SetPageHeaders = routines.SetPageHeaders;
    r.ComputeTotal = routines.ComputeTotal;
    return r;
}

// Indexed by page number, hence the three empty entries for pages 0 to 2: page 3 gives 0B and page
// 11 gives 0J.
const char* const Prefixes[] = {"", "", "", "0B", "0C", "0D", "0E", "0F", "0G", "0H", "0I", "0J"};

} // namespace

const TCellTables& TM06081Sheet::Tables()
{
    static const TCellTables tables = makeTables();
    return tables;
}

const QStringList& TM06081Sheet::MonthCodes()
{
    static const QStringList codes = [] {
        QStringList c;
        // Runs from 0D0001D0138AA to 0D0001D0138LA, twelve codes in month order.
        for (char letter = 'A'; letter <= 'L'; ++letter)
            c << QStringLiteral("0D0001D0138%1A").arg(QLatin1Char(letter));
        return c;
    }();
    return codes;
}

int TM06081Sheet::ColumnsOfPage(int page)
{
    switch (page) {
    case 3:
    case 4: return 5;
    case 6:
    case 7: return 4;
    case 8:
    case 9:
    case 10: return 3;
    // Pages 5 and 11 end here.
    default: return 2;
    }
}

TM06081Sheet::TM06081Sheet(TDokumentum& doc, const TGridMaker& makeGrid) : TGridPageEngine(rules06081())
{
    SetDocument(&doc);
    for (int page = 3; page <= 11; ++page) {
        const QString name = QStringLiteral("LC_06081_%1").arg(page, 2, 10, QLatin1Char('0'));
        // Group -1 keeps pages 3 to 5 out of the copies; the later pages all name group 0, which
        // is added below.
        AddPage(page, QString::fromLatin1(Prefixes[page]), name, page >= 6 ? 0 : -1,
                makeGrid ? makeGrid(page, ColumnsOfPage(page))
                         : std::unique_ptr<TCellGrid>(std::make_unique<TMemoryGrid>(ColumnsOfPage(page))));
    }
    // As the first group added it has index 0, the one RelCount reads. Because the six pages share
    // it, a relationship counts once and not once per page.
    AddGroup(QStringLiteral("06-11"), QStringLiteral("0EB008A"), {6, 7, 8, 9, 10, 11});
}

void TM06081Sheet::Open()
{
    // The month list is composed in the sheet before the pages are built, and the totals come last
    // because they need the built pages.
    ComposeMonthList(Sheet(), MonthCodes());
    BuildPages();
    Recalculate();
}

// Stores the field as the base does, then repeats the relationship's kind from sheet E on sheets F
// to J. Clearing the kind removes the five copies too, so the pages of one relationship cannot
// disagree.
void TM06081Sheet::StoreField(TFieldSheet& sheet, const QString& code, const QString& text, bool stored) const
{
    TGridPageEngine::StoreField(sheet, code, text, stored);
    // The relationship's kind stands on each of its pages.
    if (FieldKey(code).compare(QLatin1String("0E008A"), Qt::CaseInsensitive) != 0) return;
    for (char letter = 'F'; letter <= 'J'; ++letter) {
        QString onPage = code;
        // Changes just the sheet letter, so the copy stays with the same relationship.
        onPage[1] = QLatin1Char(letter);
        if (stored)
            sheet.Set(onPage, text);
        else
            sheet.Remove(onPage);
    }
}

void TM06081Sheet::StoreAll(bool splitMonths)
{
    platform::TStringList& sheet = Sheet();
    {
        TFieldSheet work(sheet);
        StoreCells(work);
        if (OnStoreHeader) OnStoreHeader(work);
        work.Store(sheet);
    }
    // Works on the sheet itself, so the working copy has to be written back first.
    if (m_rules.SetPageHeaders) m_rules.SetPageHeaders(sheet);
    if (splitMonths) {
        // A fresh copy is taken because the one above was made before the page headers were set.
        TFieldSheet work(sheet);
        SplitMonthList(work, MonthCodes(), false, true);
        // Records the number of relationships as text, for example "3" for three copies of pages 6
        // to 11.
        work.Set(QStringLiteral("@11VISSZA"), QString::number(RelCount()));
        work.Store(sheet);
    }
    if (OnStoreDocument) OnStoreDocument();
    // Runs after the document hook, so that hook still sees the sheet before the clean-up.
    if (m_rules.CleanUp) m_rules.CleanUp(sheet);
}

TPersonSheetRoutines TM06081Sheet::Routines()
{
    TPersonSheetRoutines r;
    r.CleanUp = [](platform::TStringList& s) { returns::Form_A06081::CleanUpPersonSheet(s); };
    r.SetPageHeaders = [](platform::TStringList& s) { returns::Form_A06081::SetPageHeaders(s); };
    // The total is computed from whatever the value callback returns for a code, so the caller
    // decides where the figures come from.
    r.ComputeTotal = [](const std::function<QString(const QString&)>& value, const QString& code) -> qint64 {
        return returns::Form_A06081::ComputeTotalFieldOf(value, code);
    };
    return r;
}

} // namespace returns_ui
