/*
 * Runs report statements in Excel output mode and checks the cells, fonts, merges and sheets they
 * leave in an in-memory workbook. The fixture parses a small script, binds its sums, places the
 * data on its one record and attaches the workbook, so a test can run statements at once.
 * DRAWHEADER collects the columns that the later drawing statements address, so it has to come
 * before them. Data, sum and balance statements write into the current row without moving it,
 * which is why the tests set ExcelRow themselves.
 */
#include "library/CommonMessages.h"
#include "library/TalvexProviderUnit.h"
#include "library/VirtualTableUnit.h"
#include "output/ExcelClassUnit.h"
#include "output/TalvexReportUnit.h"
#include "platform/DateTime.h"
#include "platform/Exceptions.h"

#include <gtest/gtest.h>

using namespace output;

namespace
{

// The last number in the short ADD lines is the visible flag, 0 for REJTETT, and the fifth
// argument is the alignment: 0 left, 1 right, 2 centre. Where an eighth argument follows it holds
// option bits, so AKTIV's 4 is bit 2 and KOD's 131072 is 2^17, bit 17. Both sums name the provider
// Adat, so the fixture must register its table under that name.
const char* const kScript = "EVENT InitReport\n"
                            "ADDDATABLOCK(Adatok, x)\n"
                            "Adatok.ADD(1, NEV, 'Név', 30, 0, 1, 1)\n"
                            "Adatok.ADD(2, BER, 'Bér', 30, 1, 1, 1, 0, 0, '###,##0.00 Ft')\n"
                            "Adatok.ADD(3, DB, 'Darab', 10, 2, 1, 1)\n"
                            "Adatok.ADD(4, AKTIV, 'Aktív', 10, 0, 1, 1, 4)\n"
                            "Adatok.ADD(5, KELT, 'Kelt', 10, 0, 1, 1)\n"
                            "Adatok.ADD(6, KOD, 'Kód', 10, 0, 1, 1, 131072, 0, '#,##0')\n"
                            "Adatok.ADD(7, REJTETT, 'Rejtett', 10, 0, 1, 0)\n"
                            "ADDDATABLOCK(Egy, y)\n"
                            "Egy.ADD(1, TARTOZIK, T, 30, 1, 1, 1)\n"
                            "Egy.ADD(2, KOVETEL, K, 30, 1, 1, 1)\n"
                            "ADDDATABLOCK(Mas, z)\n"
                            "Mas.ADD(1, NEV, 'Más név', 30, 0, 1, 1)\n"
                            "ADDDATASUM(Ossz, Adat)\nOssz.ADD(BER)\n"
                            "ADDDATASUM(Egyenleg, Adat)\nEgyenleg.ADD(TARTOZIK)\nEgyenleg.ADD(KOVETEL)\n"
                            "END;\nEVENT TitleBand\nEND;";

// A report in output mode 6 over one record (NEV "Kovács", BER 1234.5,
// DB 3, AKTIV false, KELT 2024-03-15, TARTOZIK 100, KOVETEL 250), writing
// into a workbook of one sheet.
struct Sheet
{
    // Members are destroyed in reverse order. The report holds pointers to the table and to the
    // application, so both are declared before it and outlive it; the sink likewise precedes the
    // scope that points to it.
    library::TVirtualTable table;
    library::TScriptedMessageSink sink;
    library::TMessageSinkScope scope{&sink};
    TSimpleExcelApplication app;
    TTalvexReport r;

    explicit Sheet(int mode = 6)
    {
        // KOD gets a column in the script but no field here; the empty sixth cell in
        // DataCellsByKind depends on that.
        table.Fields().AddField("NEV", library::vftString);
        table.Fields().AddField("BER", library::vftCurrency);
        table.Fields().AddField("DB", library::vftInteger);
        table.Fields().AddField("AKTIV", library::vftBoolean);
        table.Fields().AddField("KELT", library::vftDateTime);
        table.Fields().AddField("TARTOZIK", library::vftCurrency);
        table.Fields().AddField("KOVETEL", library::vftCurrency);
        table.Append();
        table.FieldByName("NEV")->SetAsString(QStringLiteral("Kovács"));
        // The raw value counts ten-thousandths: 12345000 / 10000 = 1234.5.
        table.FieldByName("BER")->SetAsCurrency(platform::Currency::fromRaw(12345000));
        table.FieldByName("DB")->SetAsInteger(3);
        table.FieldByName("AKTIV")->SetAsBoolean(false);
        table.FieldByName("KELT")->SetAsDateTime(platform::EncodeDate(2024, 3, 15));
        table.FieldByName("TARTOZIK")->SetAsCurrency(platform::Currency::fromInt(100));
        table.FieldByName("KOVETEL")->SetAsCurrency(platform::Currency::fromInt(250));
        r.Providers().AddVirtualTable("Adat", &table);
        r.Script().Lines = QString::fromUtf8(kScript).split('\n');
        r.Script().Parse();
        // Sums can be bound after the script has declared them and the provider they name has been
        // added, so this follows both steps.
        r.BindSummations();
        r.Providers().Items(0)->First();
        r.SetOutputMode(static_cast<unsigned char>(mode));
        // The new workbook starts with one sheet of this name. The application stays a member of
        // the fixture; the report merely gets its address.
        app.AddWorkbook("Munka1");
        r.ExcelApplication = &app;
    }
    // Executes one statement outside the script's events and hands back its result text, which
    // matters for expressions such as TRUE; for drawing statements the tests look at the workbook
    // instead.
    QString run(const QString& line)
    {
        QString result;
        r.ExecuteStatement(line, false, result);
        return result;
    }
    // Takes the column first, so cell(6, 2) is F2. The result is null for a cell that was never
    // created, as column 7 is after LINEHFULL.
    const TExcelCell* cell(int column, int row) const { return app.ActiveSheet().FindCell(column, row); }
    // A cell can exist for its font or format alone, with an empty value. Such a cell counts as
    // not written, just like a missing one.
    bool written(int column, int row) const
    {
        const TExcelCell* c = cell(column, row);
        return c && c->Value.Kind != TExcelValue::KindEmpty;
    }
    // A cell stores an index into the workbook's font list, negative when it has no font. The
    // pointer leads into that list, so read it before running another statement that may add a
    // font.
    const TSimpleExcelRangeStyle* font(int column, int row) const
    {
        const TExcelCell* c = cell(column, row);
        return c && c->Font >= 0 ? &app.ActiveWorkbook().Fonts[static_cast<size_t>(c->Font)] : nullptr;
    }
    QStringList sheets() const
    {
        QStringList names;
        for (const auto& s : app.ActiveWorkbook().Sheets)
            names << s->Name;
        return names;
    }
};

} // namespace

TEST(ReportExcel, RowsHeaderColumnsAndTitle)
{
    Sheet s;
    // LINEFEED maps sizes to rows: DOUBLE two, HALF none, nothing one.
    const std::pair<const char*, int> feeds[] = {{"LINEFEED(DOUBLE)", 2}, {"LINEFEED(HALF)", 0}, {"LINEFEED", 1},
                                                 {"LINEFEED()", 1},       {"LINEFEED(LINECOUNT3)", 3},
                                                 {"LINEFEED(7)", 1},      {"PAGEEND", 1}};
    // Comparing the row before and after keeps the entries independent of each other. A bare 7 is
    // not taken as a line count and feeds one row, while LINECOUNT3 feeds three.
    for (const auto& [statement, rows] : feeds) {
        const int before = s.app.ExcelRow;
        s.run(QString::fromLatin1(statement));
        EXPECT_EQ(s.app.ExcelRow - before, rows) << statement;
    }
    // The feeds add 2 + 0 + 1 + 1 + 3 + 1 + 1 = 9 rows, so the row is put back for the
    // expectations on row 1.
    s.app.ExcelRow = 1;

    s.run("DRAWHEADER(Adatok)");
    ASSERT_EQ(s.r.ExcelHeaderFields().Count(), 6); // the invisible REJTETT is left out
    EXPECT_EQ(s.r.ExcelHeaderFields().FieldPtr(0)->BlockName, "Adatok");
    EXPECT_EQ(s.app.ActiveSheet().Rows.size(), 0u) << "nothing written before WRITEOUTHEADER";
    // Keeps the number of columns apart from the column list, so that it survives the CLEARHEADER
    // at the end.
    s.run("STOREHEADERFIELDCOUNT");
    EXPECT_EQ(s.r.HeaderFieldCount, 6);

    s.run("SETFONT(Arial, 14, Bold)");
    s.run("TEXTCENTER('Bérlista')");
    // The title is merged across the six header columns, which gives A1:F1. Without collected
    // columns there would be no such width to centre over.
    ASSERT_EQ(s.app.ActiveSheet().Merges.size(), 1u);
    EXPECT_EQ(RangeName(s.app.ActiveSheet().Merges[0].First, s.app.ActiveSheet().Merges[0].Last), "A1:F1");
    EXPECT_EQ(s.cell(1, 1)->Value.Text, "Bérlista");
    EXPECT_EQ(s.cell(1, 1)->Alignment, 2);
    // F1 is the far end of the merge; finding the font there shows that it was set on the whole
    // range and not just on the cell holding the text.
    ASSERT_NE(s.font(6, 1), nullptr);
    EXPECT_EQ(s.font(6, 1)->FontSize, 14);
    EXPECT_EQ(s.font(6, 1)->StyleBits, 1);
    s.run("TEXTCENTER('')"); // an empty text writes nothing
    EXPECT_EQ(s.app.ActiveSheet().Merges.size(), 1u);

    s.run("LINEFEED");
    s.run("SETFONT(Arial, 10, Bold)");
    s.run("WRITEOUTHEADER");
    // The column counter stops one past the last caption: six captions, so 7.
    EXPECT_EQ(s.app.ExcelColumn, 7);
    EXPECT_EQ(s.cell(1, 2)->Value.Text, "Név");
    EXPECT_EQ(s.cell(6, 2)->Value.Text, "Kód");
    EXPECT_EQ(s.font(3, 2)->StyleBits, 1);
    // The line is a border on the cells of the current row. It ends with the last header column,
    // so G2 is not even created.
    s.run("LINEHFULL");
    EXPECT_EQ(s.cell(6, 2)->Borders[3].LineStyle, 1);
    EXPECT_EQ(s.cell(6, 2)->Borders[3].Weight, -4138);
    EXPECT_EQ(s.cell(7, 2), nullptr);

    // This writes over the captions in row 2. The last two arguments are the alignments of label
    // and value, 1 and 2, and the value gets the text format so that 2024 stays a text.
    s.run("TEXTINFO('Időszak', '2024', 0, 0, 1, 2)");
    EXPECT_EQ(s.cell(1, 2)->Value.Text, "Időszak");
    EXPECT_EQ(s.cell(1, 2)->Alignment, 1);
    EXPECT_EQ(s.cell(2, 2)->NumberFormat, "@");
    EXPECT_EQ(s.cell(2, 2)->Alignment, 2);

    s.run("CLEARHEADER");
    EXPECT_EQ(s.r.ExcelHeaderFields().Count(), 0);
    EXPECT_EQ(s.r.HeaderFieldCount, 6);
}

TEST(ReportExcel, DataCellsByKind)
{
    Sheet s;
    s.run("DRAWHEADER(Adatok)");
    s.run("DRAWDATA(Adat, Mas)"); // a block never passed to DRAWHEADER writes no value
    // The columns exist in the header list under Adatok, but the statement names Mas. The block
    // name has to match too, although NEV occurs in both blocks.
    for (int column = 1; column <= 6; ++column)
        EXPECT_FALSE(s.written(column, 1)) << column;
    s.run("SETFONT(Courier, 9, Italic)");
    s.run("DRAWDATA(Adat, Adatok)");
    // Text
    EXPECT_EQ(s.cell(1, 1)->Value.Kind, TExcelValue::KindText);
    EXPECT_EQ(s.cell(1, 1)->Value.Text, "Kovács");
    EXPECT_EQ(s.cell(1, 1)->NumberFormat, "@");
    // -1 means no alignment was set: NEV is a left column, and left is where a text goes anyway.
    EXPECT_EQ(s.cell(1, 1)->Alignment, -1);
    // Currency with a format: a number in the local format of the prepared one.
    EXPECT_EQ(s.cell(2, 1)->Value.Kind, TExcelValue::KindNumber);
    EXPECT_DOUBLE_EQ(s.cell(2, 1)->Value.Number, 1234.5);
    // The pattern '###,##0.00 Ft' is rewritten for the local format: the comma becomes a space,
    // the point a comma, the blank before the unit is escaped and Ft is put in currency brackets.
    EXPECT_EQ(s.cell(2, 1)->NumberFormat, "### ##0,00\\ [$Ft]");
    EXPECT_EQ(s.cell(2, 1)->Alignment, -1); // right is the natural side of numbers
    // Integer, centred by its column.
    EXPECT_EQ(s.cell(3, 1)->Value.Kind, TExcelValue::KindNumber);
    EXPECT_DOUBLE_EQ(s.cell(3, 1)->Value.Number, 3);
    EXPECT_EQ(s.cell(3, 1)->Alignment, 2);
    // Bit 2 makes "Nem" a text.
    EXPECT_EQ(s.cell(4, 1)->Value.Text, "Nem");
    EXPECT_EQ(s.cell(4, 1)->NumberFormat, "@");
    // A date is a serial.
    EXPECT_EQ(s.cell(5, 1)->Value.Kind, TExcelValue::KindDate);
    EXPECT_DOUBLE_EQ(s.cell(5, 1)->Value.Number, platform::EncodeDate(2024, 3, 15));
    EXPECT_EQ(s.cell(6, 1)->Value.Kind, TExcelValue::KindEmpty); // no KOD field in the data
    // The current font over the row's header columns, without colour.
    for (int column = 1; column <= 6; ++column) {
        ASSERT_NE(s.font(column, 1), nullptr) << column;
        EXPECT_EQ(s.font(column, 1)->FontName, "Courier");
        EXPECT_EQ(s.font(column, 1)->StyleBits, 2);
        EXPECT_EQ(s.font(column, 1)->FontColor, -1);
    }

    // Only the start field; the value from another field.
    s.app.ExcelRow = 2;
    // DB chooses the target, column 3, and BER supplies the value, so 1234.5 lands under Darab. DB
    // has no format of its own, hence the general currency format.
    s.run("DRAWDATA(Adat, Adatok, DB, BER)");
    EXPECT_EQ(s.cell(1, 2)->Value.Kind, TExcelValue::KindEmpty);
    EXPECT_EQ(s.cell(3, 2)->NumberFormat, "### ### ### ##0,00"); // CurrencyFormat
    EXPECT_DOUBLE_EQ(s.cell(3, 2)->Value.Number, 1234.5);
    // A null with bit 14 is skipped; formulas never come from data.
    s.app.ExcelRow = 3;
    s.table.FieldByName("NEV")->SetAsString("=1+1");
    // The index is zero-based, so 1 is BER in column 2, and 16384 is 2^14.
    s.r.ExcelHeaderFields().FieldPtr(1)->Options |= 16384;
    s.table.FieldByName("BER")->SetNull(true);
    s.run("DRAWDATA(Adat, Adatok)");
    EXPECT_EQ(s.cell(1, 3)->Value.Kind, TExcelValue::KindText);
    EXPECT_EQ(s.cell(1, 3)->Value.Text, "=1+1");
    EXPECT_EQ(s.cell(2, 3)->Value.Kind, TExcelValue::KindEmpty);

    // DRAWTEXT: a whole number with bit 17 is a number in the column's format; else a text.
    s.app.ExcelRow = 4;
    // The blank is accepted as a thousands separator, so '12 345' becomes 12345, and KOD's '#,##0'
    // turns into the local '# ##0'.
    s.run("DRAWTEXT(Adatok, KOD, '12 345')");
    EXPECT_EQ(s.cell(6, 4)->Value.Kind, TExcelValue::KindNumber);
    EXPECT_DOUBLE_EQ(s.cell(6, 4)->Value.Number, 12345);
    EXPECT_EQ(s.cell(6, 4)->NumberFormat, "# ##0");
    // Writing to the same cell again replaces the format as well; the number format left by 12345
    // must not stay on a text.
    s.run("DRAWTEXT(Adatok, KOD, '12a')");
    EXPECT_EQ(s.cell(6, 4)->Value.Text, "12a");
    EXPECT_EQ(s.cell(6, 4)->NumberFormat, "@");
    // NEV lacks bit 17, so the digits stay a text and keep their leading zeros.
    s.run("DRAWTEXT(Adatok, NEV, '007')");
    EXPECT_EQ(s.cell(1, 4)->Value.Text, "007");
    // An unknown column and a block outside the header are passed over silently. Rows is
    // zero-based, so Rows[3] is row 4, and its six entries reach just to KOD.
    s.run("DRAWTEXT(Adatok, NINCS, 'x')");
    s.run("DRAWTEXT(Mas, NEV, 'x')");
    EXPECT_EQ(s.app.ActiveSheet().Rows[3].size(), 6u);
}

TEST(ReportExcel, SumsAndBalancesInBlue)
{
    Sheet s;
    s.run("DRAWHEADER(Adatok)");
    s.run("DRAWHEADER(Egy)"); // TARTOZIK is column 7, KOVETEL column 8
    // Updating twice adds the record twice: 2 * 1234.5 = 2469, the figure the cells below must
    // show.
    s.run("UPDATESUM(Ossz, Adat)");
    s.run("UPDATESUM(Ossz, Adat)");
    s.run("UPDATESUM(Egyenleg, Adat)");
    s.run("DRAWSUM(Ossz, Adatok)");
    EXPECT_DOUBLE_EQ(s.cell(2, 1)->Value.Number, 2469);
    EXPECT_EQ(s.cell(2, 1)->NumberFormat, "### ##0,00\\ [$Ft]");
    ASSERT_NE(s.font(2, 1), nullptr);
    // Sums carry a font colour of their own, where a cell written by DRAWDATA has -1.
    EXPECT_EQ(s.font(2, 1)->FontColor, 16711680);
    // A field that is not a header column writes nothing; one limited to another block neither.
    s.app.ExcelRow = 2;
    s.run("DRAWSUM(Ossz, Adatok, NINCS)");
    s.run("DRAWSUM(Ossz, Egy, BER)");
    for (int column = 1; column <= 8; ++column)
        EXPECT_FALSE(s.written(column, 2)) << column;
    s.run("DRAWSUM(Ossz, Adatok, BER)");
    EXPECT_DOUBLE_EQ(s.cell(2, 2)->Value.Number, 2469);

    // 100 - 250 is negative: its negation goes into the column of B.
    s.app.ExcelRow = 3;
    s.run("DRAWBALANCEWITHPOS(Egyenleg, Egy, TARTOZIK, KOVETEL, TARTOZIK, KOVETEL)");
    EXPECT_FALSE(s.written(7, 3));
    EXPECT_DOUBLE_EQ(s.cell(8, 3)->Value.Number, 150);
    EXPECT_EQ(s.cell(8, 3)->NumberFormat, "### ### ### ##0,00");
    EXPECT_EQ(s.font(8, 3)->FontColor, 16711680);
    s.app.ExcelRow = 4;
    // Here the difference is 250 - 100 = 150, positive, so it goes to the column of the first
    // field, KOVETEL. With no columns named, the two fields serve as the columns.
    s.run("DRAWBALANCE(Egyenleg, Egy, KOVETEL, TARTOZIK)");
    EXPECT_DOUBLE_EQ(s.cell(8, 4)->Value.Number, 150);
    // P takes the signed balance.
    s.app.ExcelRow = 5;
    // The empty arguments keep their places, so NEV arrives as the seventh, and its column gets
    // 100 - 250 = -150 with the sign kept.
    s.run("DRAWBALANCE(Egyenleg, Egy, TARTOZIK, KOVETEL, , , NEV)");
    EXPECT_DOUBLE_EQ(s.cell(1, 5)->Value.Number, -150);
    // The first header column never takes an A-D balance.
    s.r.ExcelHeaderFields().Clear();
    // After the list is emptied the block starts again at the left: TARTOZIK is now column 1 and
    // KOVETEL column 2.
    s.run("DRAWHEADER(Egy)");
    s.app.ExcelRow = 6;
    // Both calls lead to KOVETEL: 250 - 100 = 150 goes to the first field's column, and 100 - 250
    // = -150 is negated into the second's.
    s.run("DRAWBALANCE(Egyenleg, Egy, KOVETEL, TARTOZIK)");
    s.run("DRAWBALANCE(Egyenleg, Egy, TARTOZIK, KOVETEL)");
    EXPECT_FALSE(s.written(1, 6));
    EXPECT_DOUBLE_EQ(s.cell(2, 6)->Value.Number, 150);
}

TEST(ReportExcel, WorksheetsAndModes)
{
    Sheet s;
    s.run("ADDNEWWORKSHEET('Adatok')");
    // Moves away from row 1 so that the reset made by the next new sheet can be seen.
    s.app.ExcelRow = 9;
    s.run("ADDNEWWORKSHEET('Harmadik')");
    EXPECT_EQ(s.sheets(), (QStringList{"Munka1", "Adatok", "Harmadik"}));
    EXPECT_EQ(s.app.ActiveSheet().Name, "Harmadik");
    EXPECT_EQ(s.app.ExcelRow, 1);
    // Sheets are numbered from 1, so 2 is Adatok. Number 0 and an empty name are ignored, whereas
    // a name already in use or one with a colon raises.
    s.run("RENAMEWORKSHEET(2, 'Bérek')");
    s.run("RENAMEWORKSHEET(0, 'Semmi')");
    s.run("RENAMEWORKSHEET(3, '')");
    EXPECT_EQ(s.sheets(), (QStringList{"Munka1", "Bérek", "Harmadik"}));
    EXPECT_THROW(s.run("RENAMEWORKSHEET(1, 'Bérek')"), platform::Exception);
    EXPECT_THROW(s.run("ADDNEWWORKSHEET('a:b')"), platform::Exception);

    // Mode 7: no function writes, only the shared keywords work.
    Sheet seven(7);
    seven.run("DRAWHEADER(Adatok)");
    seven.run("LINEFEED");
    seven.run("PAGEEND");
    seven.run("WRITEOUTHEADER");
    EXPECT_EQ(seven.r.ExcelHeaderFields().Count(), 0);
    EXPECT_EQ(seven.app.ExcelRow, 1);
    EXPECT_EQ(seven.run("TRUE"), "1");
    // Mode 6 without a workbook raises instead of writing nowhere.
    Sheet none;
    // The constructor attaches the workbook, so it has to be detached again afterwards.
    none.r.ExcelApplication = nullptr;
    EXPECT_THROW(none.run("LINEFEED"), platform::Exception);
}
