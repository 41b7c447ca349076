// The person-sheet editors' grid pages without a window: small person
// documents opened over the real templates, edited in the cells, stored and
// restored.
#include "returns_ui/editors/M0608Sheet.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace returns_ui;
using output::TSheetCell;

namespace
{

std::unique_ptr<TDokumentum> personDoc(const QStringList& lines)
{
    auto doc = std::make_unique<TDokumentum>();
    doc->Add(platform::TStringList(lines));
    doc->SetName(QStringLiteral("Kiss Éva"));
    doc->SetTaxId(QStringLiteral("8123456789"));
    return doc;
}

QString value(const TDokumentum& doc, const QString& code)
{
    return doc.Items(0)->Values(code);
}

bool has(const TDokumentum& doc, const QString& code)
{
    return doc.Items(0)->IndexOfName(code) >= 0;
}

// Row and column of the cell bound to code in grid, (-1, -1) when none is.
QPoint find(const TCellGrid& grid, const QString& code)
{
    for (int r = 0; r < grid.RowCount(); ++r)
        for (int c = 0; c < grid.ColCount(); ++c)
            if (grid.GetCell(c, r).FieldCode == code) return QPoint(c, r);
    return QPoint(-1, -1);
}

void setCell(TCellGrid& grid, const QString& code, const platform::Variant& v)
{
    const QPoint at = find(grid, code);
    ASSERT_GE(at.x(), 0) << code.toStdString();
    TSheetCell cell = grid.GetCell(at.x(), at.y());
    cell.Value = v;
    grid.SetCell(at.x(), at.y(), cell);
}

struct TOpened
{
    std::unique_ptr<TDokumentum> doc;
    std::unique_ptr<TM0608Sheet> sheet;
};

TOpened open0608(const QStringList& lines)
{
    TOpened o;
    o.doc = personDoc(lines);
    o.sheet = std::make_unique<TM0608Sheet>(*o.doc);
    o.sheet->Open();
    return o;
}

const TGridPageEngine::TGroup& page6(const TOpened& o)
{
    return o.sheet->Group(TM0608Sheet::GroupOf(6));
}

} // namespace

TEST(PersonSheetEngine, CopiesFollowTheRelationshipMarks)
{
    struct TCase
    {
        const char* name;
        QStringList lines;
        std::vector<int> starts;
    };
    const TCase cases[] = {
        {"no mark gives one copy for instance 1", {QStringLiteral("0E0001C0144CA=10")}, {1}},
        {"marks at 1 and 4", {QStringLiteral("0E0001B008A=20"), QStringLiteral("0E0004B008A=21")}, {1, 4}},
        {"a mark at 3 only still has instance 1", {QStringLiteral("0E0003B008A=20")}, {1, 3}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TOpened o = open0608(c.lines);
        EXPECT_EQ(page6(o).Starts, c.starts);
        EXPECT_EQ(page6(o).Count(), int(c.starts.size()));
        // Pages without marks have their one copy.
        EXPECT_EQ(o.sheet->Group(TM0608Sheet::GroupOf(7)).Count(), 1);
        EXPECT_EQ(o.sheet->PagerText(TM0608Sheet::GroupOf(6)),
                  QStringLiteral("[06] Lapok száma : %1/Aktuális lap : 01").arg(c.starts.size(), 2, 10, QLatin1Char('0')));
    }
}

TEST(PersonSheetEngine, RepeatableRowsGrowWithinTheirCopy)
{
    // Row 162 repeats: instances 1 to 3 give three rows; the copy starting
    // at 4 ends the first copy's rows and begins its own.
    TOpened o = open0608({QStringLiteral("0E0001B008A=20"), QStringLiteral("0E0001D0162AA=2001"),
                          QStringLiteral("0E0002D0162AA=2002"), QStringLiteral("0E0003D0162AA=2003"),
                          QStringLiteral("0E0004B008A=21"), QStringLiteral("0E0004D0162AA=2004"),
                          QStringLiteral("0E0005D0162AA=2005")});
    ASSERT_EQ(page6(o).Count(), 2);
    const TCellGrid& first = *page6(o).Copies[0][0];
    const TCellGrid& second = *page6(o).Copies[1][0];
    for (int i = 1; i <= 3; ++i) {
        const QPoint at = find(first, QStringLiteral("0E000%1D0162AA").arg(i));
        ASSERT_GE(at.y(), 0) << i;
        EXPECT_EQ(first.GetCell(at.x(), at.y()).Value.ToString(), QStringLiteral("200%1").arg(i));
        EXPECT_EQ(first.GetCell(at.x(), at.y()).Tag, RepeatRowMarker);
    }
    EXPECT_LT(find(first, QStringLiteral("0E0004D0162AA")).y(), 0);
    EXPECT_GE(find(second, QStringLiteral("0E0005D0162AA")).y(), 0);
    // The rows of instance 2 and 3 stand right below the first one.
    EXPECT_EQ(find(first, QStringLiteral("0E0002D0162AA")).y(), find(first, QStringLiteral("0E0001D0162AA")).y() + 1);
    EXPECT_EQ(find(first, QStringLiteral("0E0003D0162AA")).y(), find(first, QStringLiteral("0E0001D0162AA")).y() + 2);
}

TEST(PersonSheetEngine, CellsOfTheTemplateRows)
{
    TOpened o = open0608({QStringLiteral("0E0001C0144CA=100"), QStringLiteral("0E0001C0145CA=0")});
    const TCellGrid& g = *o.sheet->ShownGrid(6);
    // A heading line, a bound row, a total row and a sub-line.
    const QPoint total = find(g, QStringLiteral("0E0001C0143CA"));
    ASSERT_GE(total.y(), 0);
    const TSheetCell t = g.GetCell(total.x(), total.y());
    EXPECT_EQ(t.Tag, TotalCellMarker);
    EXPECT_EQ(t.Color, TotalCellColor);
    EXPECT_FALSE(t.Editable);
    EXPECT_TRUE(t.Selectable);
    EXPECT_EQ(t.Value.ToInteger(), 100); // recomputed on opening: 144 + 145
    const QPoint kept = find(g, QStringLiteral("0E0001C0145CA"));
    EXPECT_TRUE(g.GetCell(kept.x(), kept.y()).ShowInvisibleValue);
    EXPECT_EQ(g.GetCell(kept.x(), kept.y()).Color, BoundCellColor);
    EXPECT_EQ(g.GetCell(0, kept.y()).Color, LabelCellColor);
    EXPECT_FALSE(g.GetCell(0, kept.y()).Selectable);
    bool heading = false, subLine = false;
    for (int r = 0; r < g.RowCount(); ++r) {
        heading = heading || (g.GetCell(0, r).Color == HeadingCellColor && g.GetCell(1, r).Value.ToString() == "a");
        subLine = subLine || g.GetCell(1, r).Value.ToString() == QStringLiteral("---^");
    }
    EXPECT_TRUE(heading);
    EXPECT_TRUE(subLine);
}

TEST(PersonSheetEngine, SpacerLinesAreBlankLabelRows)
{
    // Lines of the templates with fewer than three pieces (an empty line, a
    // lone row number, a row number and a marker) must not take typing.
    TMemoryGrid grid(5, 1);
    const TSheetCell def = grid.DefaultCell();
    ASSERT_TRUE(def.Editable);
    TRowRules rules;
    rules.Bind = [](TSheetCell&, const QString&, bool) { ADD_FAILURE() << "a spacer line binds no field"; };
    for (const QString& line : {QString(), QStringLiteral("12"), QStringLiteral("12\t*")}) {
        platform::TStringList pieces;
        returns::SplitText(QLatin1Char('\t'), line, &pieces);
        std::vector<TSheetCell> cells;
        TemplateRowCells(pieces, def, 5, rules, cells);
        ASSERT_EQ(cells.size(), 5u) << line.toStdString();
        for (const TSheetCell& c : cells) {
            EXPECT_FALSE(c.Editable) << line.toStdString();
            EXPECT_FALSE(c.Selectable) << line.toStdString();
            EXPECT_EQ(c.Color, LabelCellColor) << line.toStdString();
            EXPECT_EQ(c.Tag, def.Tag) << line.toStdString();
            EXPECT_TRUE(c.FieldCode.isEmpty());
        }
    }
}

TEST(PersonSheetEngine, CellTypesAndMasks)
{
    struct TCase
    {
        const char* code;
        quint8 type;
        const char* mask;
    };
    const TCase cases[] = {
        {"0D0001C0121AA", output::sctDate, "####/##/##"},
        {"0E0003D0162AA", output::sctString, "9999"},
        {"0E0001D0162BA", output::sctString, "99"},
        {"0F0001D0192BA", output::sctString, "90.09;0;_"},
        {"0B0001C0067AA", output::sctString, "A"},
        {"0E0001B008A", output::sctInteger, "99"},
        {"0E0001B009A", output::sctInteger, "9"},
        {"0D0001D50059A", output::sctString, ""},
        {"0D0001C0136AA", output::sctString, "999999"},
        {"0C0001C0097DA", output::sctInteger, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(TM0608Sheet::Tables().CellType(QString::fromLatin1(c.code)), c.type);
        EXPECT_EQ(TM0608Sheet::Tables().EditMask(QString::fromLatin1(c.code)), QString::fromLatin1(c.mask));
    }
    EXPECT_EQ(FieldKey(QStringLiteral("0E0001D0162AA")), QStringLiteral("0E0162AA"));
    EXPECT_EQ(FieldKey(QStringLiteral("0E0001B008A")), QStringLiteral("0E008A"));
    EXPECT_EQ(FieldKey(QStringLiteral("0D0001D50059A")), QStringLiteral("0D50059A"));
}

TEST(PersonSheetEngine, MonthListOpensAndStores)
{
    QStringList months;
    for (int m = 1; m <= 12; ++m)
        months << QStringLiteral("0D0001D500%1A=%2").arg(58 + m).arg(m == 1 ? "01" : m == 3 ? "03" : "00");
    TOpened o = open0608(months);
    EXPECT_EQ(value(*o.doc, QStringLiteral("0D0001D50059A")), QStringLiteral("01,03,"));
    struct TCase
    {
        const char* list;
        const char* january;
        const char* march;
        bool present;
    };
    const TCase cases[] = {{"01,03,", "01", "03", true}, {"1,3", "01", "03", true}, {" 1 , 3 ,", "01", "03", true}, {"", "", "", false}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.list);
        TOpened again = open0608(months);
        setCell(*again.sheet->ShownGrid(5), QStringLiteral("0D0001D50059A"), platform::Variant(QString::fromUtf8(c.list)));
        again.sheet->StoreAll(true);
        EXPECT_EQ(value(*again.doc, QStringLiteral("0D0001D50059A")), QString::fromLatin1(c.january));
        EXPECT_EQ(value(*again.doc, QStringLiteral("0D0001D50061A")), QString::fromLatin1(c.march));
        EXPECT_EQ(has(*again.doc, QStringLiteral("0D0001D50070A")), c.present);
        if (c.present) {
            EXPECT_EQ(value(*again.doc, QStringLiteral("0D0001D50070A")), QStringLiteral("00"));
        }
    }
}

TEST(PersonSheetEngine, StoreRulesOfZerosAndAlwaysStoredKeys)
{
    TOpened o = open0608({QStringLiteral("0B0001C0071BA=0"), QStringLiteral("0B0001C0072BA=0")});
    TCellGrid& g = *o.sheet->ShownGrid(3);
    // A 0 the document held stays; one cleared with Delete goes.
    const QPoint cleared = find(g, QStringLiteral("0B0001C0072BA"));
    o.sheet->ClearCell(g, cleared.x(), cleared.y());
    o.sheet->StoreAll(true);
    EXPECT_EQ(value(*o.doc, QStringLiteral("0B0001C0071BA")), QStringLiteral("0"));
    EXPECT_FALSE(has(*o.doc, QStringLiteral("0B0001C0072BA")));
    // An empty cell stores nothing, except the keys always stored.
    TFieldSheet work(*o.doc->Items(0));
    o.sheet->StoreCells(work);
    EXPECT_EQ(work.ValueOf(QStringLiteral("0C0001C0097DA")), QStringLiteral("0"));
    EXPECT_EQ(work.ValueOf(QStringLiteral("0C0001E0118EA")), QStringLiteral("0"));
    EXPECT_FALSE(work.Has(QStringLiteral("0C0001C0096DA")));
    EXPECT_FALSE(work.Has(QStringLiteral("0B0001C0073BA")));
}

// An Enter takes a total over from the one before only while every value it
// looked up is unchanged: a changed input recomputes its totals (and the
// totals that read them), in the document and in the cell, and no other.
TEST(PersonSheetEngine, TotalsFollowTheirInputsOnly)
{
    TOpened o = open0608({QStringLiteral("0B0001C0071BA=100"), QStringLiteral("0B0001C0072BA=20"),
                          QStringLiteral("0B0001C0061DA=7"), QStringLiteral("0E0001C0144CA=5"),
                          QStringLiteral("0E0001C0145CA=6")});
    o.sheet->Recalculate();
    EXPECT_EQ(o.sheet->TotalsComputed(), 0);
    const int totals = o.sheet->TotalsReused();
    EXPECT_GT(totals, 10);
    EXPECT_EQ(value(*o.doc, QStringLiteral("0B0001C0089DA")), QStringLiteral("120"));
    EXPECT_EQ(value(*o.doc, QStringLiteral("0E0001C0143CA")), QStringLiteral("11"));

    struct TCase
    {
        int page;
        const char* input;
        long long value;
        const char* total;
        long long expected;
        int computed;
    };
    const TCase cases[] = {
        // Row 89 is read by the total of row 96 on page 4.
        {3, "0B0001C0072BA", 30, "0B0001C0089DA", 130, 2},
        {3, "0B0001C0072BA", 30, "0B0001C0089DA", 130, 0},
        {3, "0B0001C0061DA", 8, "0C0001C0096DA", 138, 2},
        {6, "0E0001C0145CA", 16, "0E0001C0143CA", 21, 1},
        {6, "0E0001C0144CA", 0, "0E0001C0143CA", 16, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.input);
        setCell(*o.sheet->ShownGrid(c.page), QString::fromLatin1(c.input), platform::Variant(c.value));
        o.sheet->Recalculate();
        EXPECT_EQ(o.sheet->TotalsComputed(), c.computed);
        EXPECT_EQ(o.sheet->TotalsComputed() + o.sheet->TotalsReused(), totals);
        const QString total = QString::fromLatin1(c.total);
        EXPECT_EQ(value(*o.doc, total), QString::number(c.expected));
        const TCellGrid& g = *o.sheet->ShownGrid(total.startsWith(QLatin1String("0C")) ? 4 : c.page);
        const QPoint at = find(g, total);
        ASSERT_GE(at.x(), 0);
        EXPECT_EQ(g.GetCell(at.x(), at.y()).Value.ToInt64(), c.expected);
    }
}

// An Enter over the sheet and layouts the last one found takes over what
// that one left; anything changed since, in the cells or in the sheet
// itself, is stored and cleaned up anew, and a total cell changed since
// shows its total again.
TEST(PersonSheetEngine, AnEnterRepeatsTheLastOneOnlyOverTheSameSheet)
{
    TOpened o = open0608({QStringLiteral("0A0001C012A=Kiss Éva"), QStringLiteral("0B0001C0071BA=100"),
                          QStringLiteral("0B0001C0072BA=20"), QStringLiteral("0E0001C0144CA=5"),
                          QStringLiteral("0E0001C0145CA=6")});
    o.sheet->Recalculate();
    const QString settled = o.doc->Items(0)->Text();
    const int totals = o.sheet->TotalsReused();
    // The same sheet again: the same document, every total taken over.
    o.sheet->Recalculate();
    EXPECT_EQ(o.doc->Items(0)->Text(), settled);
    EXPECT_EQ(o.sheet->TotalsComputed(), 0);
    EXPECT_EQ(o.sheet->TotalsReused(), totals);

    TCellGrid& b = *o.sheet->ShownGrid(3);
    TCellGrid& e = *o.sheet->ShownGrid(6);
    TCellGrid& f = *o.sheet->ShownGrid(7);
    const auto clear = [&o](TCellGrid& g, const char* code) {
        const QPoint at = find(g, QString::fromLatin1(code));
        ASSERT_GE(at.x(), 0) << code;
        o.sheet->ClearCell(g, at.x(), at.y());
    };
    struct TCase
    {
        const char* name;
        std::function<void()> change;
        TCellGrid* grid; // the grid of the total checked, or null
        const char* code;
        const char* expected; // in the document ("" for no line)
    };
    const TCase cases[] = {
        {"the sheet changed under the cells: the page headers follow it",
         [&o] { o.doc->Items(0)->SetValues(QStringLiteral("0A0001C012A"), QStringLiteral("Nagy Anna")); }, nullptr,
         "0E0001B007A", "Nagy Anna"},
        {"a total cleared: it is stored and shown again", [&] { clear(b, "0B0001C0089DA"); }, &b, "0B0001C0089DA",
         "120"},
        {"a zero total cleared, the sheet unchanged: shown again", [&] { clear(f, "0F0001C0173CA"); }, &f,
         "0F0001C0173CA", "0"},
        {"an input changed", [&] { setCell(e, QStringLiteral("0E0001C0145CA"), platform::Variant(16)); }, &e,
         "0E0001C0143CA", "21"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        o.sheet->Recalculate();
        EXPECT_EQ(o.sheet->TotalsComputed() + o.sheet->TotalsReused(), totals);
        const QString code = QString::fromLatin1(c.code);
        EXPECT_EQ(value(*o.doc, code), QString::fromUtf8(c.expected));
        if (c.grid) {
            const QPoint at = find(*c.grid, code);
            ASSERT_GE(at.x(), 0);
            const TSheetCell cell = c.grid->GetCell(at.x(), at.y());
            EXPECT_EQ(cell.Value.VarType(), platform::varInt64);
            EXPECT_EQ(cell.Value.ToInt64(), QString::fromUtf8(c.expected).toLongLong());
        }
    }
}

TEST(PersonSheetEngine, CancelRestoresTheSortedSheetAndTheDocument)
{
    auto doc = personDoc({QStringLiteral("0E0001C0144CA=5"), QStringLiteral("0B0001C0071BA=7"),
                          QStringLiteral("0D0001D50059A=01"), QStringLiteral("0A0001C012A=Kiss Éva")});
    TM0608Sheet sheet(*doc);
    const QString opened = doc->Items(0)->Text();
    EXPECT_TRUE(opened.startsWith(QStringLiteral("0A0001C012A")));
    sheet.OnStoreDocument = [&doc] {
        doc->SetTaxId(QStringLiteral("8999999999"));
        doc->SetMarked(true);
    };
    sheet.Open();
    setCell(*sheet.ShownGrid(3), QStringLiteral("0B0001C0071BA"), platform::Variant(777));
    sheet.Recalculate();
    sheet.Recalculate();
    // Printing stores with the month split; a cancel still restores.
    sheet.StoreAll(true);
    EXPECT_EQ(value(*doc, QStringLiteral("0B0001C0071BA")), QStringLiteral("777"));
    EXPECT_EQ(doc->TaxId(), QStringLiteral("8999999999"));
    sheet.RestoreBackup();
    EXPECT_EQ(doc->Items(0)->Text(), opened);
    EXPECT_EQ(doc->TaxId(), QStringLiteral("8123456789"));
    EXPECT_FALSE(doc->Marked());
}

TEST(PersonSheetEngine, AddingACopyKeepsTheExpandedRows)
{
    TOpened o = open0608({QStringLiteral("0E0001D0162AA=2001"), QStringLiteral("0E0002D0162AA=2002"),
                          QStringLiteral("0E0003D0162AA=2003"), QStringLiteral("0E0001C0144CA=9")});
    const int g = TM0608Sheet::GroupOf(6);
    ASSERT_TRUE(o.sheet->AddCopy(g));
    EXPECT_EQ(o.sheet->Group(g).Count(), 2);
    EXPECT_EQ(o.sheet->Group(g).Current, 1);
    const int start = o.sheet->Group(g).Starts[1];
    EXPECT_GT(start, 3);
    setCell(*o.sheet->ShownGrid(6), CodeOnInstance(QStringLiteral("0E0001B008A"), start), platform::Variant(25));
    o.sheet->Recalculate();
    o.sheet->StoreAll(true);
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(value(*o.doc, QStringLiteral("0E000%1D0162AA").arg(i)), QStringLiteral("200%1").arg(i));
    EXPECT_EQ(value(*o.doc, CodeOnInstance(QStringLiteral("0E0001B008A"), start)), QStringLiteral("25"));
    // Reopened, the new copy is found again by its mark.
    TOpened again = open0608(o.doc->Items(0)->ToQStringList());
    EXPECT_EQ(page6(again).Starts, (std::vector<int>{1, start}));
}

TEST(PersonSheetEngine, DeletingTheMiddleCopy)
{
    TOpened o = open0608({QStringLiteral("0E0001B008A=20"), QStringLiteral("0E0001C0144CA=1"),
                          QStringLiteral("0E0002B008A=21"), QStringLiteral("0E0002C0144CA=2"),
                          QStringLiteral("0E0003B008A=22"), QStringLiteral("0E0003C0144CA=3")});
    const int g = TM0608Sheet::GroupOf(6);
    ASSERT_EQ(o.sheet->Group(g).Count(), 3);
    ASSERT_TRUE(o.sheet->DeleteCopy(g, 1));
    EXPECT_EQ(o.sheet->Group(g).Count(), 2);
    // The last copy keeps its codes.
    EXPECT_GE(find(*o.sheet->Group(g).Copies[1][0], QStringLiteral("0E0003C0144CA")).y(), 0);
    o.sheet->StoreAll(true);
    EXPECT_FALSE(has(*o.doc, QStringLiteral("0E0002C0144CA")));
    EXPECT_FALSE(has(*o.doc, QStringLiteral("0E0002B008A")));
    EXPECT_EQ(value(*o.doc, QStringLiteral("0E0003C0144CA")), QStringLiteral("3"));
    EXPECT_EQ(value(*o.doc, QStringLiteral("0E0001C0144CA")), QStringLiteral("1"));
    // Deleting the first copy keeps the page's own grid as the pattern.
    ASSERT_TRUE(o.sheet->DeleteCopy(g, 0));
    EXPECT_FALSE(o.sheet->DeleteCopy(g, 0)); // the last copy stays
    ASSERT_TRUE(o.sheet->AddCopy(g));
    EXPECT_EQ(o.sheet->Group(g).Count(), 2);
    EXPECT_GT(o.sheet->ShownGrid(6)->RowCount(), 10);
}

TEST(PersonSheetEngine, InsertingARepeatableRow)
{
    TOpened o = open0608({QStringLiteral("0E0001D0162AA=2001"), QStringLiteral("0E0002D0162AA=2002")});
    TCellGrid& g = *o.sheet->ShownGrid(6);
    const QPoint last = find(g, QStringLiteral("0E0002D0162AA"));
    const int rows = g.RowCount();
    // Outside a repeatable row nothing happens.
    g.SelectCell(1, find(g, QStringLiteral("0E0001C0144CA")).y());
    EXPECT_FALSE(o.sheet->InsertRepeatRow(g));
    // On the last row with a value the next instance is allowed up to the
    // highest one the page knows (one above its rows).
    g.SelectCell(last.x(), last.y());
    ASSERT_TRUE(o.sheet->InsertRepeatRow(g));
    EXPECT_EQ(g.RowCount(), rows + 1);
    EXPECT_EQ(g.GetCell(1, last.y() + 1).FieldCode, QStringLiteral("0E0003D0162AA"));
    EXPECT_EQ(g.GetCell(1, last.y() + 1).Value.ToString(), QString());
    g.SelectCell(1, last.y() + 1);
    EXPECT_FALSE(o.sheet->InsertRepeatRow(g)); // an empty row
    setCell(g, QStringLiteral("0E0003D0162AA"), platform::Variant(QStringLiteral("2003")));
    EXPECT_FALSE(o.sheet->InsertRepeatRow(g)); // above the page's highest instance
    // Static pages have no repeatable rows to grow.
    TCellGrid& three = *o.sheet->ShownGrid(3);
    three.SelectCell(4, 1);
    EXPECT_FALSE(o.sheet->InsertRepeatRow(three));
}

// Each Enter stores the grids as they stand then: a row inserted and a copy
// added since the last one store what is typed into them, a deleted copy
// (the page's own grid kept as the pattern among them) stores nothing more.
TEST(PersonSheetEngine, EveryEnterStoresTheGridsAsTheyNowStand)
{
    TOpened o = open0608({QStringLiteral("0E0001B008A=20"), QStringLiteral("0E0001C0144CA=1"),
                          QStringLiteral("0E0001D0162AA=2001"), QStringLiteral("0E0002B008A=21"),
                          QStringLiteral("0E0002C0144CA=2"), QStringLiteral("0E0003B008A=22"),
                          QStringLiteral("0E0003C0144CA=3")});
    const int g = TM0608Sheet::GroupOf(6);
    ASSERT_EQ(o.sheet->Group(g).Count(), 3);
    o.sheet->Recalculate();
    EXPECT_EQ(value(*o.doc, QStringLiteral("0E0003C0144CA")), QStringLiteral("3"));

    // A repeatable row inserted on the last copy.
    ASSERT_TRUE(o.sheet->ShowCopy(g, 2));
    TCellGrid& last = *o.sheet->ShownGrid(6);
    setCell(last, QStringLiteral("0E0003D0162AA"), platform::Variant(QStringLiteral("2003")));
    o.sheet->Recalculate();
    const QPoint row = find(last, QStringLiteral("0E0003D0162AA"));
    last.SelectCell(row.x(), row.y());
    ASSERT_TRUE(o.sheet->InsertRepeatRow(last));
    setCell(last, QStringLiteral("0E0004D0162AA"), platform::Variant(QStringLiteral("2004")));
    o.sheet->Recalculate();
    EXPECT_EQ(value(*o.doc, QStringLiteral("0E0003D0162AA")), QStringLiteral("2003"));
    EXPECT_EQ(value(*o.doc, QStringLiteral("0E0004D0162AA")), QStringLiteral("2004"));

    // The last copy deleted (its grid goes), then a copy added in its place.
    ASSERT_TRUE(o.sheet->DeleteCopy(g, 2));
    o.sheet->Recalculate();
    EXPECT_FALSE(has(*o.doc, QStringLiteral("0E0003C0144CA")));
    EXPECT_FALSE(has(*o.doc, QStringLiteral("0E0004D0162AA")));
    ASSERT_TRUE(o.sheet->AddCopy(g));
    const int start = o.sheet->Group(g).Starts[2];
    setCell(*o.sheet->ShownGrid(6), CodeOnInstance(QStringLiteral("0E0001C0144CA"), start), platform::Variant(5));
    o.sheet->Recalculate();
    EXPECT_EQ(value(*o.doc, CodeOnInstance(QStringLiteral("0E0001C0144CA"), start)), QStringLiteral("5"));

    // The first copy deleted: the page's own grid stays hidden as the
    // pattern, and what is typed into it is not stored.
    TCellGrid& pattern = *o.sheet->PageOf(6)->Own;
    ASSERT_TRUE(o.sheet->DeleteCopy(g, 0));
    setCell(pattern, QStringLiteral("0E0001C0144CA"), platform::Variant(7));
    o.sheet->Recalculate();
    EXPECT_FALSE(has(*o.doc, QStringLiteral("0E0001C0144CA")));
    EXPECT_FALSE(has(*o.doc, QStringLiteral("0E0001D0162AA")));
    EXPECT_EQ(value(*o.doc, QStringLiteral("0E0002C0144CA")), QStringLiteral("2"));
    EXPECT_EQ(value(*o.doc, CodeOnInstance(QStringLiteral("0E0001C0144CA"), start)), QStringLiteral("5"));
}

TEST(PersonSheetEngine, ArrowsFindTheNearestSelectableCell)
{
    TOpened o = open0608({});
    TCellGrid& g = *o.sheet->ShownGrid(6);
    const QPoint a = find(g, QStringLiteral("0E0001C0141AA"));
    g.SelectCell(a.x(), a.y());
    // Column b of row 141 is empty: Right jumps to column c.
    ASSERT_TRUE(TGridPageEngine::MoveToNearest(g, 1, 0));
    EXPECT_EQ(g.Col(), 3);
    EXPECT_FALSE(TGridPageEngine::MoveToNearest(g, 1, 0));
    EXPECT_EQ(g.Col(), 3);
    ASSERT_TRUE(TGridPageEngine::MoveToNearest(g, 0, 1));
    EXPECT_EQ(g.GetCell(g.Col(), g.Row()).FieldCode, QStringLiteral("0E0001C0142CA"));
}

// --- 06081K ------------------------------------------------------------

#include "returns_ui/editors/M0658Sheet.h"

namespace
{

struct TOpened06081
{
    std::unique_ptr<TDokumentum> doc;
    std::unique_ptr<TM06081Sheet> sheet;
};

TOpened06081 open06081(const QStringList& lines)
{
    TOpened06081 o;
    o.doc = personDoc(lines);
    o.sheet = std::make_unique<TM06081Sheet>(*o.doc);
    o.sheet->Open();
    return o;
}

} // namespace

TEST(PersonSheetEngine06081, RelationshipSetsAndTheirPages)
{
    TOpened06081 o = open06081({QStringLiteral("0E0003B008A=20"), QStringLiteral("0F0003C0188AA=1")});
    ASSERT_EQ(o.sheet->RelCount(), 2);
    EXPECT_EQ(o.sheet->Group(0).Starts, (std::vector<int>{1, 3}));
    EXPECT_EQ(o.sheet->PagerText(0), QStringLiteral("[06-11] Lapok száma : 02/Aktuális lap : 01"));
    // Each set has its six pages, on the set's instance.
    for (int p = 0; p < 6; ++p)
        EXPECT_GE(PageInstanceOf(o.sheet->Group(0).Copies[1][size_t(p)]->GetCell(1, 1).FieldCode) +
                      PageInstanceOf(o.sheet->Group(0).Copies[1][size_t(p)]->GetCell(2, 1).FieldCode),
                  3)
            << p;
    // A new set goes above every page instance the sheet uses or looked at.
    const int highest = o.sheet->MaxInstance();
    ASSERT_TRUE(o.sheet->AddCopy(0));
    EXPECT_EQ(o.sheet->Group(0).Starts.back(), highest + 1);
    EXPECT_EQ(o.sheet->RelCount(), 3);
}

TEST(PersonSheetEngine06081, KindOfRelationshipReachesEveryPage)
{
    TOpened06081 o = open06081({QStringLiteral("0E0001B008A=20"), QStringLiteral("0F0001B008A=20")});
    TCellGrid& six = *o.sheet->ShownGrid(6);
    setCell(six, QStringLiteral("0E0001B008A"), platform::Variant(35));
    o.sheet->StoreAll(true);
    for (const char* code : {"0E0001B008A", "0F0001B008A", "0G0001B008A", "0H0001B008A", "0I0001B008A", "0J0001B008A"})
        EXPECT_EQ(value(*o.doc, QString::fromLatin1(code)), QStringLiteral("35")) << code;
    EXPECT_EQ(value(*o.doc, QStringLiteral("@11VISSZA")), QStringLiteral("1"));
    setCell(six, QStringLiteral("0E0001B008A"), platform::Variant(0));
    o.sheet->StoreAll(true);
    EXPECT_FALSE(has(*o.doc, QStringLiteral("0J0001B008A")));
}

TEST(PersonSheetEngine06081, MonthList)
{
    struct TCase
    {
        const char* list;
        std::vector<int> months;
    };
    const TCase cases[] = {{"11,", {11}}, {"1,11", {1, 11}}, {"", {}}, {"01, 12", {1, 12}}, {"2", {2}}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.list);
        // The end date of row 121 lets months 4 to 12 stand.
        TOpened06081 o = open06081({QStringLiteral("0D0001C0121AA=20061231")});
        setCell(*o.sheet->ShownGrid(5), QStringLiteral("0D0001D0138AA"), platform::Variant(QString::fromLatin1(c.list)));
        o.sheet->StoreAll(true);
        // The split writes all twelve; the clean-up then drops the zeros of
        // April to December, and January to March when all three are 0.
        const bool firstQuarter = std::any_of(c.months.begin(), c.months.end(), [](int m) { return m <= 3; });
        for (int m = 1; m <= 12; ++m) {
            const bool marked = std::count(c.months.begin(), c.months.end(), m) > 0;
            const QString code = TM06081Sheet::MonthCodes().at(m - 1);
            if (marked)
                EXPECT_EQ(value(*o.doc, code), QString::number(m)) << m;
            else if (m <= 3 && firstQuarter)
                EXPECT_EQ(value(*o.doc, code), QStringLiteral("0")) << m;
            else
                EXPECT_FALSE(has(*o.doc, code)) << m;
        }
    }
    // Opening composes the list from the twelve fields.
    TOpened06081 o = open06081({QStringLiteral("0D0001D0138AA=1"), QStringLiteral("0D0001D0138BA=0"),
                                QStringLiteral("0D0001D0138KA=11")});
    EXPECT_EQ(value(*o.doc, QStringLiteral("0D0001D0138AA")), QStringLiteral("1,11,"));
}

TEST(PersonSheetEngine06081, ConverterRoutinesRunOnEveryStore)
{
    TOpened06081 o = open06081({QStringLiteral("0A0001C002A=Alfa Kft"), QStringLiteral("0A0001C010A=Tóth Ödön"),
                                QStringLiteral("0E0001B008A=20"), QStringLiteral("0B0001C0083BA=100"),
                                QStringLiteral("0B0001C0084BA=23"), QStringLiteral("0D0001C0136AA=12")});
    // Opening recalculates: row 89 totals rows 71 to 88.
    TCellGrid& three = *o.sheet->ShownGrid(3);
    const QPoint total = find(three, QStringLiteral("0B0001C0089DA"));
    ASSERT_GE(total.y(), 0);
    EXPECT_EQ(three.GetCell(total.x(), total.y()).Tag, TotalCellMarker);
    EXPECT_EQ(three.GetCell(total.x(), total.y()).Value.ToInteger(), 123);
    EXPECT_EQ(value(*o.doc, QStringLiteral("0B0001C0089DA")), QStringLiteral("123"));
    o.sheet->StoreAll(true);
    // Page headers: the employer's name heads page E, its page count is set.
    EXPECT_EQ(value(*o.doc, QStringLiteral("0E0001B002A")), QStringLiteral("Alfa Kft"));
    EXPECT_EQ(value(*o.doc, QStringLiteral("0A0001D008A")), QStringLiteral("1"));
    // Clean-up: the reason characters of row 136 one a field.
    EXPECT_EQ(value(*o.doc, QStringLiteral("0D0001C562A")), QStringLiteral("1"));
    EXPECT_EQ(value(*o.doc, QStringLiteral("0D0001C563A")), QStringLiteral("2"));
    // A total that comes out 0 is removed by the clean-up.
    setCell(three, QStringLiteral("0B0001C0083BA"), platform::Variant(0));
    setCell(three, QStringLiteral("0B0001C0084BA"), platform::Variant(0));
    o.sheet->Recalculate();
    EXPECT_EQ(three.GetCell(total.x(), total.y()).Value.ToInteger(), 0);
    o.sheet->StoreAll(true);
    EXPECT_FALSE(has(*o.doc, QStringLiteral("0B0001C0089DA")));
}

// --- 0658 --------------------------------------------------------------

TEST(PersonSheetEngine0658, RelationshipCopiesOfPageFour)
{
    auto doc = personDoc({QStringLiteral("0F0001B006A=1"), QStringLiteral("0F0003B006A=2"),
                          QStringLiteral("0F0001C0092AA=2006"), QStringLiteral("0F0002C0092AA=2007"),
                          QStringLiteral("0B0001C0001AA=x")});
    TM0658Sheet sheet(*doc);
    sheet.Open();
    ASSERT_EQ(sheet.RelCount(), 2);
    EXPECT_EQ(sheet.Group(0).Starts, (std::vector<int>{1, 3}));
    EXPECT_EQ(sheet.PagerText(0), QStringLiteral("[04] Lapok száma : 02/Aktuális lap : 01"));
    // The repeatable row takes instance 2 into the first copy.
    EXPECT_GE(find(*sheet.Group(0).Copies[0][0], QStringLiteral("0F0002C0092AA")).y(), 0);
    // The other pages keep instance 1.
    for (int page = 1; page <= 6; ++page) {
        if (page == TM0658Sheet::DynamicPage) continue;
        const TCellGrid& g = *sheet.ShownGrid(page);
        for (int r = 0; r < g.RowCount(); ++r)
            for (int c = 0; c < g.ColCount(); ++c)
                if (!g.GetCell(c, r).FieldCode.isEmpty()) {
                    EXPECT_EQ(PageInstanceOf(g.GetCell(c, r).FieldCode), 1);
                }
    }
    // A sub-line shows the arrow of this form.
    bool arrow = false;
    const TCellGrid& four = *sheet.Group(0).Copies[0][0];
    for (int r = 0; r < four.RowCount(); ++r)
        arrow = arrow || four.GetCell(1, r).Value.ToString() == QStringLiteral("--->");
    EXPECT_TRUE(arrow);
    // A new copy never reuses an instance in use.
    ASSERT_TRUE(sheet.AddCopy(0));
    EXPECT_GT(sheet.Group(0).Starts.back(), 3);
    sheet.StoreAll(true);
    EXPECT_EQ(value(*doc, QStringLiteral("@11VISSZA")), QStringLiteral("3"));
    EXPECT_EQ(value(*doc, QStringLiteral("0F0002C0092AA")), QStringLiteral("2007"));
    // No key is always stored in this form.
    EXPECT_FALSE(has(*doc, QStringLiteral("0C0001C0097DA")));
}

TEST(PersonSheetEngine0658, ConverterRoutinesRunOnEveryStore)
{
    auto doc = personDoc({QStringLiteral("0A0001C006A=Fekete Réka"), QStringLiteral("0F0001B006A=1"),
                          QStringLiteral("0F0001C0092AA=2006"), QStringLiteral("0C0001C0020CA=5"),
                          QStringLiteral("0C0001C0021CA=7")});
    TM0658Sheet sheet(*doc);
    sheet.Open();
    // Opening recalculates row 19 from rows 20 and 21.
    EXPECT_EQ(value(*doc, QStringLiteral("0C0001C0019CA")), QStringLiteral("12"));
    bool shown = false;
    for (int page = 1; page <= 6 && !shown; ++page) {
        const TCellGrid& g = *sheet.ShownGrid(page);
        const QPoint at = find(g, QStringLiteral("0C0001C0019CA"));
        if (at.y() < 0) continue;
        EXPECT_EQ(g.GetCell(at.x(), at.y()).Value.ToInteger(), 12);
        shown = true;
    }
    EXPECT_TRUE(shown);
    sheet.StoreAll(true);
    // The person's name heads sheet F.
    EXPECT_EQ(value(*doc, QStringLiteral("0F0001B002A")), QStringLiteral("Fekete Réka"));
}
