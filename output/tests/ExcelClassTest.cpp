/*
 * Builds workbooks in memory through TSimpleExcelApplication and checks cell names, number
 * formats, sheet order, styles, column widths and saving. Most calls act on the active sheet, so
 * the order in which sheets are added and moved decides where values land. The helper Book sets up
 * the named sheets with the last one active. The saved file is read back through xlsxreader, so
 * the writer is not checked against its own data, and the last test covers failed saves.
 */
#include "output/ExcelClassUnit.h"
#include "platform/Exceptions.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/TestFiles.h"

#include "XlsxReader.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace output;

namespace
{

QStringList sheetNames(const TSimpleExcelApplication& app)
{
    QStringList names;
    // Follows the order of the sheets in the workbook, which is what the move tests compare.
    for (const auto& sheet : app.ActiveWorkbook().Sheets)
        names << sheet->Name;
    return names;
}

QString activeName(const TSimpleExcelApplication& app)
{
    return app.ActiveSheet().Name;
}

// A workbook with the sheets named, the last one active.
struct Book
{
    TSimpleExcelApplication app;
    // The list must not be empty, since its first name creates the workbook.
    explicit Book(const QStringList& names = {QStringLiteral("Munka1")})
    {
        TSimpleExcelWorkbook* book = app.AddWorkbook(names.first());
        for (int i = 1; i < names.size(); ++i) {
            book->AddWorksheet(names[i], false);
            // A new sheet becomes the active one, and position 0 moves it to the end, so the
            // sheets finish in the order of the names.
            app.MoveActiveSheet(0);
        }
    }
};

} // namespace

TEST(ExcelClass, CellNamesAndNumberFormats)
{
    // Column letters count in base 26 without a zero: Z is 26, AA is 27, ZZ is 26*26+26 = 702 and
    // AAA is 703. XFD, 16384, is the last column of the file format.
    const std::pair<int, const char*> letters[] = {{1, "A"},   {26, "Z"},   {27, "AA"},  {52, "AZ"},
                                                   {53, "BA"}, {702, "ZZ"}, {703, "AAA"}, {16384, "XFD"}};
    for (const auto& [column, expected] : letters)
        EXPECT_EQ(ColumnLetters(column), QString::fromLatin1(expected)) << column;
    TExcelCellRef b3, e10;
    // The column comes before the row: 2, 3 is B3.
    MakeCellRef(2, 3, b3);
    MakeCellRef(5, 10, e10);
    EXPECT_EQ(CellName(b3), "B3");
    EXPECT_EQ(RangeName(b3, e10), "B3:E10");
    TExcelCellRef first, last;
    // Small letters and swapped corners are accepted, and the result runs from the upper left to
    // the lower right.
    ParseRangeName("e10:B3", first, last);
    EXPECT_EQ(RangeName(first, last), "B3:E10");
    // The last two are one past the limits: XFE is column 16385, and the format ends at row
    // 1048576. Missing parts, row 0 and a third corner are refused as well.
    for (const char* bad : {"", "3", "B", "B0", "B-1", "A1:B2:C3", "XFE1", "A1048577"})
        EXPECT_THROW(ParseRangeName(QString::fromLatin1(bad), first, last), platform::Exception) << bad;

    // Thousands commas become blanks and the decimal point a comma. A unit turns into an escaped
    // blank with a bracketed currency text, and a blank at the end is dropped.
    const std::pair<const char*, const char*> formats[] = {
        {"###,##0.00 Ft", "### ##0,00\\ [$Ft]"},
        {"#,##0", "# ##0"},
        {"0.00", "0,00"},
        {"###,##0 HUF ", "### ##0\\ [$HUF]"},
        {"", ""},
    };
    for (const auto& [format, expected] : formats) {
        EXPECT_EQ(ToExcelNumberFormat(QString::fromUtf8(format)), QString::fromUtf8(expected)) << format;
        // The file stores the invariant form of the same format.
        EXPECT_EQ(InvariantNumberFormat(ToExcelNumberFormat(QString::fromUtf8(format))).remove("\\ [$").remove(']'),
                  QString::fromUtf8(format).trimmed().remove(' '))
            << format;
    }
    EXPECT_EQ(InvariantNumberFormat("### ##0,00\\ [$Ft]"), "###,##0.00\\ [$Ft]");
    // The text format has nothing to convert and passes unchanged.
    EXPECT_EQ(InvariantNumberFormat("@"), "@");
}

TEST(ExcelClass, SheetsAreAddedMovedRenamedAndDeleted)
{
    Book b({"Munka1", "Munka2", "Munka3"});
    EXPECT_EQ(sheetNames(b.app), (QStringList{"Munka1", "Munka2", "Munka3"}));
    EXPECT_EQ(activeName(b.app), "Munka3");

    // Beyond the sheet count nothing moves; 1 puts it first, 0 last.
    b.app.MoveActiveSheet(5);
    EXPECT_EQ(sheetNames(b.app), (QStringList{"Munka1", "Munka2", "Munka3"}));
    b.app.MoveActiveSheet(1);
    EXPECT_EQ(sheetNames(b.app), (QStringList{"Munka3", "Munka1", "Munka2"}));
    // Munka3 is first and the third sheet is Munka2, so it lands between Munka1 and Munka2.
    b.app.MoveActiveSheet(3); // before the third sheet, counted before the move
    EXPECT_EQ(sheetNames(b.app), (QStringList{"Munka1", "Munka3", "Munka2"}));
    EXPECT_EQ(activeName(b.app), "Munka3");
    b.app.MoveActiveSheet(0);
    EXPECT_EQ(sheetNames(b.app), (QStringList{"Munka1", "Munka2", "Munka3"}));

    b.app.RenameSheet(2, QStringLiteral("Adatok"));
    EXPECT_EQ(sheetNames(b.app), (QStringList{"Munka1", "Adatok", "Munka3"}));
    b.app.RenameSheet(2, QStringLiteral("adatok")); // its own name in another case
    // Names Excel refuses raise instead of giving a broken file.
    for (const QString& bad : {QString(), QString(32, 'x'), QStringLiteral("a/b"), QStringLiteral("[x]"),
                               QStringLiteral("Munka1"), QStringLiteral("MUNKA3")})
        EXPECT_THROW(b.app.RenameSheet(2, bad), platform::Exception) << bad.toStdString();
    // Sheet positions count from 1 and there are three sheets, so 4 is refused.
    EXPECT_THROW(b.app.RenameSheet(4, "Negyedik"), platform::Exception);
    EXPECT_THROW(b.app.ActiveWorkbook().Sheets.front()->Cell(1, ExcelMaxRows + 1), platform::Exception);
    EXPECT_THROW(b.app.SetCellValue(ExcelMaxColumns + 1, 1, TExcelValue::OfNumber(1)), platform::Exception);

    // DeleteOthers leaves exactly the new sheet, active.
    b.app.Workbooks(0)->AddWorksheet("Egyetlen", true);
    EXPECT_EQ(sheetNames(b.app), (QStringList{"Egyetlen"}));
    EXPECT_EQ(activeName(b.app), "Egyetlen");
}

TEST(ExcelClass, StylesBordersMergesAndFitting)
{
    Book b;
    TSimpleExcelApplication& app = b.app;
    // The third argument is a set of sides: bit 1 sets Borders[0], the left, and bit 8 sets
    // Borders[3], the bottom. Each cell in the range gets them, not just the outer edge.
    app.SetRangeBorders("A2:C2", 1 | 8, 1, -4138);
    TExcelSheetData& sheet = app.ActiveSheet();
    for (int column = 1; column <= 3; ++column) {
        const TExcelCell& cell = sheet.Cell(column, 2);
        EXPECT_EQ(cell.Borders[0].LineStyle, 1);
        EXPECT_EQ(cell.Borders[0].Weight, -4138);
        EXPECT_EQ(cell.Borders[3].LineStyle, 1);
        EXPECT_EQ(cell.Borders[3].Weight, -4138);
        EXPECT_EQ(cell.Borders[1].LineStyle, 0); // top and right untouched
        EXPECT_EQ(cell.Borders[2].LineStyle, 0);
    }

    TSimpleExcelRangeStyle style;
    style.FontColor = 16711680;
    TSimpleExcelApplication::SetStyle(style, "Arial", 1, 14);
    EXPECT_EQ(style.FontColor, 16711680); // SetStyle keeps the colour
    // The last argument decides whether the colour is applied: A1 keeps -1, no colour of its own,
    // while B1 is styled again with true and takes 16711680.
    app.ApplyRangeStyle("A1:B1", style, false);
    app.ApplyRangeStyle("B1", style, true);
    const TSimpleExcelWorkbook& book = app.ActiveWorkbook();
    // A cell holds an index into the workbook's font table, so its font has to be looked up there.
    EXPECT_EQ(book.Fonts[static_cast<size_t>(sheet.Cell(1, 1).Font)].FontColor, -1);
    EXPECT_EQ(book.Fonts[static_cast<size_t>(sheet.Cell(2, 1).Font)].FontColor, 16711680);
    EXPECT_EQ(book.Fonts[static_cast<size_t>(sheet.Cell(2, 1).Font)].FontName, "Arial");

    // A later merge over an earlier one replaces it; fitting skips merged cells.
    app.MergeRange({1, 1}, {2, 1});
    app.MergeRange({1, 1}, {3, 1});
    ASSERT_EQ(sheet.Merges.size(), 1u);
    EXPECT_EQ(RangeName(sheet.Merges[0].First, sheet.Merges[0].Last), "A1:C1");
    // The 80 characters stand in a merged cell and must not widen the column; otherwise the result
    // would be far above 23.
    app.SetCellValue(1, 1, TExcelValue::OfText(QString(80, 'W')));
    app.SetCellValue(1, 3, TExcelValue::OfText("rövid"));
    app.SetCellValue(1, 4, TExcelValue::OfText(QString(22, 'x')));
    app.AutoFitColumn(1);
    EXPECT_DOUBLE_EQ(sheet.Widths[1], 23); // 22 characters at 11 points, plus one
    // The longest shown text counts: an amount with its format and unit, in its font size.
    app.SetCellNumberFormat(2, 3, ToExcelNumberFormat("###,##0.00 Ft"));
    app.SetCellValue(2, 3, TExcelValue::OfNumber(1234567.5));
    TSimpleExcelRangeStyle big;
    TSimpleExcelApplication::SetStyle(big, "Arial", 0, 22);
    app.ApplyRangeStyle("B3", big, false);
    app.AutoFitColumn(2);
    // The shown text "1 234 567,50 Ft" has 15 characters. At 22 points each counts double against
    // the base of 11, so the width is 15 * 2 + 1 = 31.
    EXPECT_DOUBLE_EQ(sheet.Widths[2], QStringLiteral("1 234 567,50 Ft").size() * 2 + 1);
}

TEST(ExcelClass, WorkbookReadBackIndependently)
{
    // The second sheet is active, so all the values below go there and the first must stay empty.
    Book b({"Első", "Második"});
    TSimpleExcelApplication& app = b.app;
    app.SetCellValue(1, 1, TExcelValue::OfText("Név"));
    app.SetCellValue(2, 1, TExcelValue::OfText("=SUM(A1:A2)")); // text, never a formula
    app.SetCellNumberFormat(3, 1, ToExcelNumberFormat("###,##0.00 Ft"));
    app.SetCellValue(3, 1, TExcelValue::OfNumber(412000.5));
    app.SetCellValue(4, 1, TExcelValue::OfDate(45292)); // 2024-01-01
    app.SetCellTextFormat(5, 1);
    // Stored as text under the text format, so the leading zeros must survive the save.
    app.SetCellValue(5, 1, TExcelValue::OfText("007"));
    app.SetCellValue(6, 1, TExcelValue::OfBoolean(true));
    app.SetCellAlignment(1, 1, 2);
    app.SetCellAlignment(3, 1, 1);
    TSimpleExcelRangeStyle style;
    TSimpleExcelApplication::SetStyle(style, "Arial", 1 | 2, 12);
    // Set after SetStyle, which leaves the colour alone, and applied because the next call passes
    // true.
    style.FontColor = 16711680;
    app.ApplyRangeStyle("A1:C1", style, true);
    app.SetRangeBorders("A1:C1", 1 | 8, 1, -4138);
    app.MergeRange({1, 3}, {3, 3});
    app.SetCellValue(1, 3, TExcelValue::OfText("Cím"));
    app.AutoFitColumn(1);

    const QString folder = testsupport::NewTempFolder();
    const QString file = folder + "/munka.xlsx";
    // An old file stands at the target, so this also checks that saving replaces existing content.
    testsupport::WriteFile(file, "régi");
    app.SaveAs(file);
    // Hidden files are listed too, so a leftover temporary file would show up under either kind of
    // name.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"munka.xlsx"}) << "no temporary file left";

    const xlsxreader::TWorkbookDump d = xlsxreader::Read(file);
    ASSERT_TRUE(d.Error.isEmpty()) << d.Error.toStdString();
    EXPECT_EQ(d.Sheets, (QStringList{"Első", "Második"}));
    EXPECT_EQ(d.Active, "Második");
    EXPECT_EQ(d.Type("Második!A1"), "str");
    EXPECT_EQ(d.Value("Második!A1"), "Név");
    EXPECT_EQ(d.Alignment("Második!A1"), "center");
    EXPECT_TRUE(d.Bold("Második!A1"));
    EXPECT_EQ(d.Field("Második!A1", 4), "italic");
    EXPECT_EQ(d.Field("Második!A1", 5), "Arial");
    EXPECT_EQ(d.Field("Második!A1", 6), "12.0");
    EXPECT_EQ(d.Color("Második!A1"), "0000FF"); // $BBGGRR 16711680 is blue
    // The style 1 and weight -4138 set above come back as medium lines, on the left and bottom
    // sides only.
    EXPECT_EQ(d.Borders("Második!A1"), "L:medium B:medium");
    EXPECT_EQ(d.Type("Második!B1"), "str");
    // The equals sign must not make this a formula; the type is checked along with the text.
    EXPECT_EQ(d.Value("Második!B1"), "=SUM(A1:A2)");
    EXPECT_EQ(d.Type("Második!C1"), "float");
    EXPECT_EQ(d.Value("Második!C1"), "412000.5");
    EXPECT_EQ(d.Format("Második!C1"), "###,##0.00\\ [$Ft]");
    EXPECT_EQ(d.Alignment("Második!C1"), "right");
    EXPECT_EQ(d.Type("Második!D1"), "datetime");
    EXPECT_EQ(d.Value("Második!D1"), "2024-01-01");
    // No format was set for this cell: a date value gets this one by itself.
    EXPECT_EQ(d.Format("Második!D1"), "yyyy. mm. dd.");
    EXPECT_EQ(d.Value("Második!E1"), "007");
    EXPECT_EQ(d.Format("Második!E1"), "@");
    EXPECT_EQ(d.Type("Második!F1"), "bool");
    EXPECT_EQ(d.Merges, QStringList{"Második A3:C3"});
    EXPECT_EQ(d.Value("Második!A3"), "Cím");
    // The writer stores the width with its cell padding; it stays within a character.
    EXPECT_NEAR(d.Widths.value("Második!A"), app.ActiveSheet().Widths[1], 1.0);
    // Shows that no value reached the sheet that was not active.
    EXPECT_FALSE(d.Cells.contains("Első!A1"));
}

TEST(ExcelClass, SaveFailuresLeaveTheTargetAlone)
{
    Book b;
    b.app.SetCellValue(1, 1, TExcelValue::OfText("x"));
    const QString folder = testsupport::NewTempFolder();
    // A folder that does not exist: an error naming the file, nothing written.
    try {
        b.app.SaveAs(folder + "/nincs/munka.xlsx");
        // FAIL returns from the test and throws nothing, so the handler below sees errors of
        // SaveAs alone.
        FAIL() << "no error";
    } catch (const platform::Exception& e) {
        EXPECT_TRUE(e.Message().contains("munka.xlsx")) << e.Message().toStdString();
    }
    // A text past the format's limit fails the write; the old file stays as it was.
    const QString file = folder + "/munka.xlsx";
    testsupport::WriteFile(file, "régi");
    // Excel cells hold at most 32767 characters. Setting 40000 is accepted in memory, and the
    // failure comes when the file is written.
    b.app.SetCellValue(1, 2, TExcelValue::OfText(QString(40000, 'x')));
    EXPECT_THROW(b.app.SaveAs(file), platform::Exception);
    // The old bytes and the file list together show that a failed save neither touches the target
    // nor leaves a partial file beside it.
    EXPECT_EQ(testsupport::ReadFile(file), QByteArray("régi"));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"munka.xlsx"});
    // Without a workbook there is nothing to write to.
    TSimpleExcelApplication none;
    // A new application has no workbook until AddWorkbook is called, so writing a cell raises an
    // error.
    EXPECT_THROW(none.SetCellValue(1, 1, TExcelValue::OfNumber(1)), platform::Exception);
}
