// The 06082, 06084 and 0708 person sheets in the editor's grids, headless:
// page instances, month lists, cell rules, totals, storing and the restore.
#include "returns/convert/SheetTools.h"
#include "returns_ui/editors/MSheetFamily.h"

#include <gtest/gtest.h>

using namespace returns_ui;

namespace
{

// Builds a document with one sheet, Items(0), which the helpers below read. TMSheet works on this
// very document, so the returned pointer has to outlive it.
std::unique_ptr<TDokumentum> personDoc(const QStringList& lines)
{
    auto doc = std::make_unique<TDokumentum>();
    doc->Add(platform::TStringList(lines));
    return doc;
}

// Returns column and row of the first cell with the code, or -1 for both. The tests also use that
// -1 to prove that a code has no cell on a page.
QPoint find(const TCellGrid& grid, const QString& code)
{
    for (int r = 0; r < grid.RowCount(); ++r)
        for (int c = 0; c < grid.ColCount(); ++c)
            if (grid.GetCell(c, r).FieldCode == code) return QPoint(c, r);
    return QPoint(-1, -1);
}

// Returns a copy of the cell, so a change to it does not reach the grid. The code has to exist,
// because the position is not checked here; use find() where absence is possible.
TSheetCell cellOf(const TCellGrid& grid, const QString& code)
{
    const QPoint at = find(grid, code);
    return grid.GetCell(at.x(), at.y());
}

// Stands in for typing a value: the rest of the cell is kept and nothing is computed or stored, so
// a Recalculate() or StoreAll() has to follow before the document shows it. A failed ASSERT ends
// this helper, not the test.
void setValue(TCellGrid& grid, const QString& code, const platform::Variant& value)
{
    const QPoint at = find(grid, code);
    ASSERT_GE(at.x(), 0) << code.toStdString();
    TSheetCell cell = grid.GetCell(at.x(), at.y());
    cell.Value = value;
    grid.SetCell(at.x(), at.y(), cell);
}

// Reads a line's value by name. Where the question is whether the line exists at all, the tests
// use has(), which looks for the name itself.
QString value(const TDokumentum& doc, const char* code)
{
    return doc.Items(0)->Values(QString::fromLatin1(code));
}

bool has(const TDokumentum& doc, const char* code)
{
    return doc.Items(0)->IndexOfName(QString::fromLatin1(code)) >= 0;
}

// The first page instance of every grid of a group, in position order.
std::vector<int> instances(const TMSheet& s, int tag)
{
    // The first grid of a copy stands for the whole page, and the low end of its instance range is
    // taken as the page's number. The result shows gaps, for example 1, 3, 5, which the page count
    // alone would hide.
    std::vector<int> out;
    const auto& g = s.Group(s.GroupOf(tag));
    for (const auto& copy : g.Copies) {
        int low = 0, high = 0;
        TGridPageEngine::InstanceRange(*copy.front(), low, high);
        out.push_back(low);
    }
    return out;
}

} // namespace

// Follows one group through opening, adding and deleting. Two numberings run side by side:
// positions, which close up after a deletion, and instance numbers, which are part of the field
// codes and stay as they are.
TEST(MSheetEngine, InstancesOfTheDynamicPages06084)
{
    auto doc = personDoc({QStringLiteral("0E0001B008A=20"), QStringLiteral("0E0003B008A=21"),
                          QStringLiteral("0E0003C0151AA=1.5"), QStringLiteral("0F0002B009A=x")});
    TMSheet s(Spec06084(), *doc);
    // Open() builds the page instances from the document's lines, so the groups are read after it.
    s.Open();
    // Two instances of 06-1 from the two B008A lines; 06-2 has none (a
    // B009A does not start one) and gets instance 1.
    EXPECT_EQ(instances(s, 6), (std::vector<int>{1, 3}));
    EXPECT_EQ(instances(s, 7), (std::vector<int>{1}));
    EXPECT_EQ(instances(s, 13), (std::vector<int>{1}));
    // Copies is indexed by position from 0, so Copies[1] is the second page, which here is
    // instance 3. Its cells carry 0E0003 codes, and the code of instance 1 is not found on it.
    const TCellGrid& second = *s.Group(s.GroupOf(6)).Copies[1].front();
    // The value stays the text 1.5, as this cell is a string with a mask and not a number.
    EXPECT_EQ(cellOf(second, QStringLiteral("0E0003C0151AA")).Value.ToString(), QStringLiteral("1.5"));
    EXPECT_EQ(find(second, QStringLiteral("0E0001C0151AA")).x(), -1);
    // The first instance is current after opening.
    EXPECT_EQ(s.PagerText(s.GroupOf(6)), QStringLiteral("[06-01] Lapok száma : 02/Aktuális lap : 01"));

    // An added instance continues above the last one built: 4; after
    // deleting it the next one is 5 (numbers are never reused).
    ASSERT_TRUE(s.AddCopy(s.GroupOf(6)));
    EXPECT_EQ(instances(s, 6), (std::vector<int>{1, 3, 4}));
    EXPECT_EQ(s.PagerText(s.GroupOf(6)), QStringLiteral("[06-01] Lapok száma : 03/Aktuális lap : 03"));
    // Deleting the last of three makes position 2 current, without renumbering.
    ASSERT_TRUE(s.DeleteCopy(s.GroupOf(6), 2));
    EXPECT_EQ(s.PagerText(s.GroupOf(6)), QStringLiteral("[06-01] Lapok száma : 02/Aktuális lap : 02"));
    ASSERT_TRUE(s.AddCopy(s.GroupOf(6)));
    // Taking the highest existing number plus one would give 4 again. The sheet remembers the last
    // number it built, so the new page is 5.
    EXPECT_EQ(instances(s, 6), (std::vector<int>{1, 3, 5}));
    // Deleting the middle one leaves a gap: 1 and 5.
    ASSERT_TRUE(s.DeleteCopy(s.GroupOf(6), 1));
    EXPECT_EQ(instances(s, 6), (std::vector<int>{1, 5}));
    // The store also drops the lines of pages that were deleted: the 1.5 of instance 3 came from
    // the document and is gone afterwards.
    s.StoreAll(true);
    EXPECT_FALSE(has(*doc, "0E0003C0151AA"));
    // A group keeps at least one page, so the call returns false and changes nothing.
    EXPECT_FALSE(s.DeleteCopy(s.GroupOf(7), 0)); // the only instance stays
}

// A zero in a cell can mean a stored 0 or no entry at all. The document has to keep that
// difference: a zero that came in goes out again, and an untouched cell adds no line.
TEST(MSheetEngine, StoringKeepsPresentZerosAndAddsNoAbsentOnes)
{
    auto doc = personDoc({QStringLiteral("0A0001C011A=Kiss Éva"), QStringLiteral("0B0001C0071BA=0"),
                          QStringLiteral("0B0001C0072BA=500"), QStringLiteral("0E0001C0152CA=")});
    TMSheet s(Spec06084(), *doc);
    s.Open();
    TCellGrid& b = *s.ShownGrid(3);
    // This flag is how the difference is carried: it is set on a cell whose line was in the
    // document, even with the value 0, and clear on a cell that had none.
    EXPECT_TRUE(cellOf(b, QStringLiteral("0B0001C0071BA")).ShowInvisibleValue);
    EXPECT_FALSE(cellOf(b, QStringLiteral("0B0001C0073BA")).ShowInvisibleValue);
    s.StoreAll(true);
    EXPECT_EQ(value(*doc, "0B0001C0071BA"), QStringLiteral("0"));
    EXPECT_EQ(value(*doc, "0B0001C0072BA"), QStringLiteral("500"));
    EXPECT_FALSE(has(*doc, "0B0001C0073BA"));
    EXPECT_FALSE(has(*doc, "0B0001C0074BA"));

    // Delete on a cell: the next store removes its line.
    const QPoint at = find(b, QStringLiteral("0B0001C0072BA"));
    // Clearing a cell must also end its claim to be written. If it were just set to 0, it would
    // look like the stored zero above and its line would survive.
    s.ClearCell(b, at.x(), at.y());
    s.StoreAll(true);
    EXPECT_FALSE(has(*doc, "0B0001C0072BA"));
}

// Twelve month fields, A to L for months 1 to 12, are edited as one cell holding a list such as
// 1,11,12. Opening turns the marks into numbers, and the store turns the numbers back into marks.
TEST(MSheetEngine, MonthListOfRow138)
{
    // One round trip each. Typing 11,1 marks A and K, so order does not matter, and the old mark
    // of month 3 goes. In " 1 ,, 12 ," the blanks and empty parts are skipped, leaving A and L. In
    // "01,13,x" no part counts: 01 is not read as 1, 13 is past the last month and x is no number,
    // so even the old mark of month 4 is lost.
    struct TCase
    {
        QStringList lines;
        QString list;     // what the cell shows
        QString typed;    // typed instead, when not empty
        QString expected; // the letters marked by the final store
    } const cases[] = {
        {{"0D0001D0138AA=X", "0D0001D0138KA=X", "0D0001D0138LA=X"}, "1,11,12", "", "AKL"},
        {{"0D0001D0138CA=X"}, "3", "11,1", "AK"},
        {{"0D0001D0138BA=X"}, "2", " 1 ,, 12 ,", "AL"},
        {{"0D0001D0138DA=X"}, "4", "01,13,x", ""},
        {{}, "", "", ""},
    };
    for (const TCase& c : cases) {
        // Names the lines and the typed text in a failure message, since the cases share the same
        // checks.
        SCOPED_TRACE(c.lines.join(QLatin1Char(' ')).toStdString() + " / " + c.typed.toStdString());
        auto doc = personDoc(c.lines);
        TMSheet s(Spec06084(), *doc);
        s.Open();
        TCellGrid& d = *s.ShownGrid(5);
        // Only the first month field is a cell; it holds the list.
        const TSheetCell cell = cellOf(d, QStringLiteral("0D0001D0138AA"));
        EXPECT_EQ(cell.CellType, output::sctString);
        EXPECT_EQ(cell.Value.ToString(), c.list);
        EXPECT_EQ(find(d, QStringLiteral("0D0001D0138BA")).x(), -1);
        EXPECT_EQ(find(d, QStringLiteral("0D0001D0138LA")).x(), -1);
        // An empty typed text means the cell is left alone, so those cases test that opening and
        // storing give back the same months.
        if (!c.typed.isEmpty()) setValue(d, QStringLiteral("0D0001D0138AA"), platform::Variant(c.typed));
        s.StoreAll(true);
        QString marked;
        // Collects the letters in alphabetical order whatever the typing order was, so the
        // expected text is sorted by month. Every line found has to hold X.
        for (char letter = 'A'; letter <= 'L'; ++letter) {
            const QString code = QStringLiteral("0D0001D0138") + QLatin1Char(letter) + QLatin1Char('A');
            const int at = doc->Items(0)->IndexOfName(code);
            if (at < 0) continue;
            EXPECT_EQ(doc->Items(0)->ValueFromIndex(at), QStringLiteral("X"));
            marked += QLatin1Char(letter);
        }
        EXPECT_EQ(marked, c.expected);
    }
}

// Entered values, computed totals, an added page and a full store all change the document here,
// and the restore has to undo the lot.
TEST(MSheetEngine, TotalsComputedAndRestoredOnCancel)
{
    const QStringList lines = {QStringLiteral("0B0001C0062BA=1000"), QStringLiteral("0B0001C0062CA=300"),
                               QStringLiteral("0A0001C011A=Kiss Éva"), QStringLiteral("0E0001B008A=20"),
                               QStringLiteral("0D0001D0138CA=X")};
    auto doc = personDoc(lines);
    // The expected text is sorted, since the document's lines come back in that order and not in
    // the order given above.
    platform::TStringList original(lines);
    returns::SortSheet(original);
    TMSheet s(Spec06084(), *doc);
    s.Open();
    TCellGrid& b = *s.ShownGrid(3);
    // A "D" line: column d is computed, b and c are entered.
    const TSheetCell d = cellOf(b, QStringLiteral("0B0001C0062DA"));
    // The marker tells the recalculation which cells it owns. Such a cell is closed to the user,
    // because a typed value would be overwritten by the next run.
    EXPECT_EQ(d.Tag, TotalCellMarker);
    EXPECT_FALSE(d.Editable);
    EXPECT_EQ(d.Value.ToInt64(), 700);
    EXPECT_TRUE(cellOf(b, QStringLiteral("0B0001C0062BA")).Editable);
    EXPECT_NE(cellOf(b, QStringLiteral("0B0001C0062BA")).Tag, TotalCellMarker);
    // More is subtracted than there is: 1000 - 1200 = -200. The total goes negative and is not cut
    // off at zero, and Recalculate() writes it to the document too.
    setValue(b, QStringLiteral("0B0001C0062CA"), platform::Variant(1200));
    s.Recalculate();
    EXPECT_EQ(cellOf(b, QStringLiteral("0B0001C0062DA")).Value.ToInt64(), -200);
    EXPECT_EQ(value(*doc, "0B0001C0062DA"), QStringLiteral("-200"));
    // Adding a page and storing everything before the cancel makes sure that the backup, and not
    // the current state of the grids, is what comes back.
    s.AddCopy(s.GroupOf(6));
    s.StoreAll(true);
    // The cancel puts back the lines exactly as they were when opened.
    s.RestoreBackup();
    EXPECT_EQ(doc->Items(0)->Text(), original.Text());
}

// Checks the first and last row of the ranges and their neighbours. For 06084, 0F0182BA and
// 0F0202CA are dates, while 0F0181BA and 0F0203BA, one row outside, are integers. Type and mask
// are looked up separately: a string may have no mask, and an integer may have one.
TEST(MSheetEngine, CellRulesAtTheirBoundaries)
{
    // The key is a field code without its page number and the letter after it: 0F0001C0210BA
    // becomes 0F0210BA, and 0E0001B008A becomes 0E008A. One rule thus serves all instances of a
    // page.
    struct TCase
    {
        quint8 (*type)(const QString&);
        QString (*mask)(const QString&);
        const char* key;
        quint8 expectedType;
        const char* expectedMask;
    } const cases[] = {
        // 06084: the date ranges of sheets F and H in columns B and C only.
        {CellType06084, EditMask06084, "0F0182BA", output::sctDate, "####/##/##"},
        {CellType06084, EditMask06084, "0F0202CA", output::sctDate, "####/##/##"},
        {CellType06084, EditMask06084, "0F0203BA", output::sctInteger, ""},
        {CellType06084, EditMask06084, "0F0181BA", output::sctInteger, ""},
        {CellType06084, EditMask06084, "0F0182AA", output::sctString, "9999"},
        {CellType06084, EditMask06084, "0F0183AA", output::sctString, "9999"},
        {CellType06084, EditMask06084, "0F0184AA", output::sctString, "99"},
        {CellType06084, EditMask06084, "0F0199AA", output::sctString, "99"},
        {CellType06084, EditMask06084, "0F0200AA", output::sctString, "99999"},
        {CellType06084, EditMask06084, "0F0203AA", output::sctString, "A"},
        {CellType06084, EditMask06084, "0F0204AA", output::sctInteger, ""},
        {CellType06084, EditMask06084, "0F0204BA", output::sctString, "9999"},
        {CellType06084, EditMask06084, "0H0237BA", output::sctDate, "####/##/##"},
        {CellType06084, EditMask06084, "0H0257CA", output::sctDate, "####/##/##"},
        {CellType06084, EditMask06084, "0H0258BA", output::sctInteger, ""},
        {CellType06084, EditMask06084, "0H0258AA", output::sctString, "A"},
        {CellType06084, EditMask06084, "0H0254AA", output::sctString, "99"},
        {CellType06084, EditMask06084, "0H0255AA", output::sctString, "99999"},
        {CellType06084, EditMask06084, "0H0259AA", output::sctInteger, ""},
        {CellType06084, EditMask06084, "0D0121AA", output::sctDate, "####/##/##"},
        {CellType06084, EditMask06084, "0D0136AA", output::sctString, "999999"},
        {CellType06084, EditMask06084, "0D0138AA", output::sctString, ""},
        {CellType06084, EditMask06084, "0E0151AA", output::sctString, "90.09;0;_"},
        {CellType06084, EditMask06084, "0E0161AA", output::sctInteger, "9"},
        {CellType06084, EditMask06084, "0E008A", output::sctString, "99"},
        {CellType06084, EditMask06084, "0L009A", output::sctString, "99"},
        {CellType06084, EditMask06084, "0E010A", output::sctInteger, ""},
        {CellType06084, EditMask06084, "0B0062BA", output::sctInteger, ""},
        // 06082: sheet F rows 201-221 are text in every column; the mask
        // range 0F0203AA-0F0216CA compares the whole key as characters.
        {CellType06082, EditMask06082, "0F0201AA", output::sctString, "9999"},
        {CellType06082, EditMask06082, "0F0221CA", output::sctString, ""},
        {CellType06082, EditMask06082, "0F0221AA", output::sctString, "A"},
        {CellType06082, EditMask06082, "0F0222BA", output::sctInteger, "9999"},
        {CellType06082, EditMask06082, "0F0210BA", output::sctString, "99"},
        {CellType06082, EditMask06082, "0F0203AA", output::sctString, "99"},
        {CellType06082, EditMask06082, "0F0216CA", output::sctString, "99"},
        {CellType06082, EditMask06082, "0F0216DA", output::sctString, ""},
        {CellType06082, EditMask06082, "0F0202DA", output::sctString, ""},
        {CellType06082, EditMask06082, "0H0280BA", output::sctDate, "####/##/##"},
        {CellType06082, EditMask06082, "0H0271CA", output::sctDate, "####/##/##"},
        {CellType06082, EditMask06082, "0H0291BA", output::sctInteger, ""},
        {CellType06082, EditMask06082, "0H0291AA", output::sctString, "A"},
        {CellType06082, EditMask06082, "0H0273AA", output::sctString, "99"},
        {CellType06082, EditMask06082, "0H0286AA", output::sctString, "99"},
        {CellType06082, EditMask06082, "0H0287AA", output::sctString, "99999"},
        {CellType06082, EditMask06082, "0K0356AA", output::sctString, "90.09;0;_"},
        {CellType06082, EditMask06082, "0D0157AA", output::sctInteger, "999999"},
        {CellType06082, EditMask06082, "0D0158AA", output::sctString, ""},
        // 0708.
        {CellType0708, EditMask0708, "0J0611BA", output::sctDate, "####/##/##"},
        {CellType0708, EditMask0708, "0J0631CA", output::sctDate, "####/##/##"},
        {CellType0708, EditMask0708, "0J0632BA", output::sctInteger, ""},
        {CellType0708, EditMask0708, "0J0611AA", output::sctString, "9999"},
        {CellType0708, EditMask0708, "0J0614AA", output::sctString, "99"},
        {CellType0708, EditMask0708, "0J0629AA", output::sctString, "99999"},
        {CellType0708, EditMask0708, "0J0632AA", output::sctString, "A"},
        {CellType0708, EditMask0708, "0G0531BA", output::sctString, "99"},
        {CellType0708, EditMask0708, "0G0551CA", output::sctString, "99"},
        {CellType0708, EditMask0708, "0G0551AA", output::sctString, "9999"},
        {CellType0708, EditMask0708, "0G0533AA", output::sctString, "9999"},
        {CellType0708, EditMask0708, "0G0534AA", output::sctString, "99"},
        {CellType0708, EditMask0708, "0G0548AA", output::sctString, "99"},
        {CellType0708, EditMask0708, "0G0549AA", output::sctString, "99999"},
        {CellType0708, EditMask0708, "0G0552AA", output::sctString, "A"},
        {CellType0708, EditMask0708, "0G0553BA", output::sctInteger, "9999"},
        {CellType0708, EditMask0708, "0P0787CA", output::sctString, "90.09;0;_"},
        {CellType0708, EditMask0708, "0P0801CA", output::sctString, "90.09;0;_"},
        {CellType0708, EditMask0708, "0P0801BA", output::sctInteger, ""},
        {CellType0708, EditMask0708, "0P0802CA", output::sctInteger, ""},
        {CellType0708, EditMask0708, "0P0785CA", output::sctString, ""},
        {CellType0708, EditMask0708, "0F008A", output::sctString, "9"},
        {CellType0708, EditMask0708, "0F009A", output::sctString, "99"},
        {CellType0708, EditMask0708, "0P011A", output::sctString, "99"},
        {CellType0708, EditMask0708, "0F012A", output::sctInteger, ""},
        {CellType0708, EditMask0708, "0D0457AA", output::sctInteger, "999999"},
        {CellType0708, EditMask0708, "0D0459AA", output::sctString, ""},
        {CellType0708, EditMask0708, "0M0698BA", output::sctInteger, "999"},
    };
    // The key is printed with a failure, as the loop itself would not show which row broke. A
    // wrong type and a wrong mask are reported separately.
    for (const TCase& c : cases) {
        const QString key = QString::fromLatin1(c.key);
        EXPECT_EQ(c.type(key), c.expectedType) << c.key;
        EXPECT_EQ(c.mask(key), QString::fromLatin1(c.expectedMask)) << c.key;
    }
    // The tables hold the rules for every code of the templates.
    EXPECT_EQ(Spec06082().Tables().CellType(QStringLiteral("0F0001C0210BA")), output::sctString);
    // These lookups take full codes, so they check the shortening as well as the rule:
    // 0F0001C0210BA has to find the same 99 as the key 0F0210BA above.
    EXPECT_EQ(Spec06082().Tables().EditMask(QStringLiteral("0F0001C0210BA")), QStringLiteral("99"));
    EXPECT_EQ(Spec06082().Tables().CellType(QStringLiteral("0H0001C0280BA")), output::sctDate);
    // Page 7 is not opened anywhere here, and the mask is still found, which shows that the page
    // number has no part in the rule.
    EXPECT_EQ(Spec06084().Tables().EditMask(QStringLiteral("0E0007C0151AA")), QStringLiteral("90.09;0;_"));
}

// Takes the rules of this member through a real sheet: a text cell with digits, dates, the month
// list in its own row, and bad dates in a second document.
TEST(MSheetEngine, Member06082)
{
    auto doc = personDoc({QStringLiteral("0F0002B008A=31"), QStringLiteral("0F0002C0210BA=07"),
                          QStringLiteral("0H0001C0280BA=20060315"), QStringLiteral("0D0001D0158AA=X")});
    TMSheet s(Spec06082(), *doc);
    s.Open();
    // Instance 2 is the one with lines, and instance 1 is built in front of it all the same, so
    // position and number agree here.
    EXPECT_EQ(instances(s, 7), (std::vector<int>{1, 2}));
    const TCellGrid& second = *s.Group(s.GroupOf(7)).Copies[1].front();
    const TSheetCell text = cellOf(second, QStringLiteral("0F0002C0210BA"));
    EXPECT_EQ(text.CellType, output::sctString);
    EXPECT_EQ(text.EditMask, QStringLiteral("99"));
    // The leading zero survives because the cell is a string; as an integer, 07 would turn into 7.
    EXPECT_EQ(text.Value.ToString(), QStringLiteral("07"));
    const TSheetCell date = cellOf(*s.ShownGrid(9), QStringLiteral("0H0001C0280BA"));
    EXPECT_EQ(date.CellType, output::sctDate);
    EXPECT_EQ(date.EditMask, QStringLiteral("####/##/##"));
    // The month list of row 158: 3,4 typed gives C and D.
    TCellGrid& d = *s.ShownGrid(5);
    EXPECT_EQ(cellOf(d, QStringLiteral("0D0001D0158AA")).Value.ToString(), QStringLiteral("1"));
    // The list replaces the old months and does not add to them: month 1 was marked before, and
    // after the store A is gone while C and D hold X.
    setValue(d, QStringLiteral("0D0001D0158AA"), platform::Variant(QStringLiteral("3,4")));
    s.StoreAll(true);
    EXPECT_EQ(value(*doc, "0D0001D0158CA"), QStringLiteral("X"));
    EXPECT_EQ(value(*doc, "0D0001D0158DA"), QStringLiteral("X"));
    EXPECT_FALSE(has(*doc, "0D0001D0158AA"));
    EXPECT_FALSE(has(*doc, "0D0001D0158LA"));
    // The date is shown through its mask but goes back as eight digits, the form in which it came
    // in.
    EXPECT_EQ(value(*doc, "0H0001C0280BA"), QStringLiteral("20060315"));

    // A stored date that is no date opens as an empty cell and leaves no line.
    auto bad = personDoc({QStringLiteral("0H0001C0281BA=nem dátum"), QStringLiteral("0H0001C0282BA=20061399")});
    // A sheet of its own on a second document, so the stores above have no effect on these checks.
    // One value is plain text and the other has eight digits but month 13 and day 99; both count
    // as no date.
    TMSheet t(Spec06082(), *bad);
    t.Open();
    for (const char* code : {"0H0001C0281BA", "0H0001C0282BA"}) {
        const TSheetCell c = cellOf(*t.ShownGrid(9), QString::fromLatin1(code));
        EXPECT_EQ(c.CellType, output::sctDate) << code;
        // A date cell without a date holds a value up to EmptyCellDate. The comparison is
        // therefore not an equality, and the same limit tells the store that there is nothing to
        // write.
        EXPECT_LE(c.Value.ToDate(), EmptyCellDate) << code;
    }
    t.StoreAll(true);
    EXPECT_FALSE(has(*bad, "0H0001C0281BA"));
    EXPECT_FALSE(has(*bad, "0H0001C0282BA"));
}

// This member starts its pages from B009A lines, where 06084 uses B008A for 06-1, and it has two
// month lists, each with a count field that the store derives.
TEST(MSheetEngine, Member0708)
{
    auto doc = personDoc({QStringLiteral("0F0001B009A=11"), QStringLiteral("0F0002B009A=12"),
                          QStringLiteral("0F0001B008A=0"), QStringLiteral("0D0001D0459BA= "),
                          QStringLiteral("0D0001D0459CA=X"), QStringLiteral("0E0001F0474AA=X"),
                          QStringLiteral("0E0001F0474EA=X"), QStringLiteral("0E0001E0473AA=2"),
                          QStringLiteral("0B0001C0382BA=900"), QStringLiteral("0B0001C0382CA=100"),
                          QStringLiteral("0C0001C0412CA=5"),
                          QStringLiteral("0F0001C0502CA=10"), QStringLiteral("0F0002C0502CA=20")});
    TMSheet s(Spec0708(), *doc);
    s.Open();
    // Two instances of 08-01 from the B009A lines, the last one shown.
    const int g = s.GroupOf(8);
    EXPECT_EQ(instances(s, 8), (std::vector<int>{1, 2}));
    // Current counts from 0, so 1 is the second page, matching the 02 in the pager text below.
    EXPECT_EQ(s.Group(g).Current, 1);
    EXPECT_EQ(s.PagerText(g), QStringLiteral("08-01 lapból 02 van, a 02. lap látható"));
    EXPECT_EQ(s.PagerText(s.GroupOf(18)), QStringLiteral("13 lapból 01 van, a 01. lap látható"));
    // A tag without a group gives -1, so callers have to check the result before they pass it to
    // Group().
    EXPECT_EQ(s.GroupOf(19), -1);

    // Totals: column d on sheet B, column b on the other sheets.
    const TCellGrid& b = *s.ShownGrid(4);
    EXPECT_EQ(cellOf(b, QStringLiteral("0B0001C0382DA")).Tag, TotalCellMarker);
    // Column d is b less c: 900 - 100 = 800. On sheet C the same rule would mark the wrong cell,
    // as column b is the computed one there and d is not.
    EXPECT_EQ(cellOf(b, QStringLiteral("0B0001C0382DA")).Value.ToInt64(), 800);
    EXPECT_NE(cellOf(b, QStringLiteral("0B0001C0382BA")).Tag, TotalCellMarker);
    const TCellGrid& c = *s.ShownGrid(5);
    EXPECT_EQ(cellOf(c, QStringLiteral("0C0001C0412BA")).Tag, TotalCellMarker);
    EXPECT_NE(cellOf(c, QStringLiteral("0C0001C0412DA")).Tag, TotalCellMarker);

    // The lists: a blank month is no month.
    TCellGrid& d = *s.ShownGrid(6);
    // Month 2 has a line, but it holds a blank, so the list shows the 3 of field C alone.
    EXPECT_EQ(cellOf(d, QStringLiteral("0D0001D0459AA")).Value.ToString(), QStringLiteral("3"));
    setValue(d, QStringLiteral("0D0001D0459AA"), platform::Variant(QStringLiteral("1, 2,,3")));
    TCellGrid& e = *s.ShownGrid(7);
    EXPECT_EQ(cellOf(e, QStringLiteral("0E0001F0474AA")).Value.ToString(), QStringLiteral("1,5"));
    // An empty list clears both kinds of trace: the marks of months 1 and 5, and the count 2 that
    // came in with them.
    setValue(e, QStringLiteral("0E0001F0474AA"), platform::Variant(QString()));
    s.StoreAll(true);
    for (const char* code : {"0D0001D0459AA", "0D0001D0459BA", "0D0001D0459CA"})
        EXPECT_EQ(value(*doc, code), QStringLiteral("X")) << code;
    EXPECT_FALSE(has(*doc, "0D0001D0459DA"));
    // The count was not among the input lines. It is worked out from the list: "1, 2,,3" has three
    // months once the blank and the empty part are skipped.
    EXPECT_EQ(value(*doc, "0D0001C0458AA"), QStringLiteral("3"));
    // All twelve letters are checked, not just A and E, so a mark written to a wrong month would
    // be caught as well.
    for (char letter = 'A'; letter <= 'L'; ++letter)
        EXPECT_FALSE(doc->Items(0)->IndexOfName(QStringLiteral("0E0001F0474") + QLatin1Char(letter) +
                                                QLatin1Char('A')) >= 0)
            << letter;
    EXPECT_FALSE(has(*doc, "0E0001E0473AA"));
    // The pensioner field of a page with data is always written back, "0"
    // included (it is a text field: an empty one has nothing to write).
    EXPECT_EQ(value(*doc, "0F0001B008A"), QStringLiteral("0"));
    // The second page's value arrives under its own instance number, so storing two pages does not
    // let one overwrite the other.
    EXPECT_EQ(value(*doc, "0F0002C0502CA"), QStringLiteral("20"));
    // The computed total is stored as a line although the document had none, and no Recalculate()
    // was called in this test.
    EXPECT_EQ(value(*doc, "0B0001C0382DA"), QStringLiteral("800"));
}
