/*
 * Drives TSpreadSheet at three levels: the static text conversions, the cell store behind SetCell,
 * SetEditText and GetDisplayText, and the shown widget with its editor, selection and scrolling.
 * Typed text runs through the conversion for the cell's type, is stored, may be written on to a
 * bound variable, and comes back through the view formats. Two revision counters report layout
 * changes and cell writes. Most tests start from TEditorSheet, whose Loaded call resets the cells,
 * so cells are filled after it. Sheet methods take the column first and the row second.
 */
#include "output/SpreadSheet.h"

#include "platform/FormatSettings.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <iterator>

using namespace output;
using platform::EncodeDate;

namespace
{

// The text holds the day alone, so a time of day in the value does not affect a comparison.
QString iso(platform::TDateTime d)
{
    return platform::dateTimeToQDate(d).toString(Qt::ISODate);
}

// A sheet as the editors set one up: editing allowed, no fixed cells.
struct TEditorSheet
{
    // Loaded comes last because it rebuilds the cells from the current options: with goEditing set
    // beforehand they come out editable, and anything stored earlier would be lost.
    TEditorSheet()
    {
        sheet.SetOptions(sheet.Options() | goEditing);
        sheet.SetFixedCols(0);
        sheet.SetFixedRows(0);
        sheet.SetColCount(3);
        sheet.SetRowCount(3);
        sheet.resize(300, 200);
        sheet.Loaded();
    }
    // Starting from the default cell carries over the sheet's current settings, editability among
    // them, so a test changes only the type it is about.
    TSheetCell typed(quint8 type)
    {
        TSheetCell c = sheet.DefaultCell();
        c.CellType = type;
        return c;
    }
    TSpreadSheet sheet;
};

} // namespace

TEST(SpreadSheetConversions, TextToInt)
{
    // Digits are collected and other characters skipped, which is why "12.5" reads as 125. A minus
    // counts wherever it stands, and a number past 32 bits gives 0 instead of wrapping. Only the
    // first 20 characters are read: a digit and 19 spaces use them up, so the minus after them is
    // lost.
    const std::pair<QString, qint32> cases[] = {
        {"1 234", 1234},
        {"-5", -5},
        {"5-", -5},
        {"12.5", 125},
        {"abc", 0},
        {"", 0},
        {"2147483647", 2147483647},
        {"-2147483647", -2147483647},
        {"2147483648", 0},      // past 32 bits
        {"99999999999999", 0},  // far past
        {"0000000000000000012", 12},
        {"1" + QString(19, u' ') + "-", 1},   // the minus lies beyond the 20 characters looked at
        {"12" + QString(18, u' ') + "34", 12}, // so do the later digits
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(TSpreadSheet::TextToInt(text), expected) << text.toStdString();
}

TEST(SpreadSheetConversions, TextToFloat)
{
    // Unlike the integer reader this one keeps decimal marks, and both comma and point count as
    // one; "1.234,5" therefore holds two and gives 0. Repeated minus signs still mean a single
    // negative. The limit is 30 characters, so the 5 in the last case, being the 31st, is not
    // seen.
    const std::pair<QString, double> cases[] = {
        {"1 234,5", 1234.5},
        {"1.234,5", 0}, // two decimal points do not read
        {"--5", -5},
        {"5-", -5},
        {"-1-2,5", -12.5},
        {"  7,25 Ft", 7.25},
        {"", 0},
        {"abc", 0},
        {"-", 0},
        {"1" + QString(29, u' ') + "5", 1},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_DOUBLE_EQ(TSpreadSheet::TextToFloat(text), expected) << text.toStdString();
}

TEST(SpreadSheetConversions, TextToDate)
{
    // Whatever does not form a real date falls back to 1 January 1900, which the sheet also treats
    // as its invisible date. A month or day that is zero or absent becomes 1, while a year before
    // 1900 is raised to 1900 with month and day kept. Eight digits in a row are split as year,
    // month and day.
    const std::pair<QString, QString> cases[] = {
        {"2005.01.31", "2005-01-31"},
        {"2005. 01. 31.", "2005-01-31"},
        {"2005-1-31", "2005-01-31"},
        {"20050131", "2005-01-31"},
        {" 2005/1/31 ", "2005-01-31"},
        {"", "1900-01-01"},
        {"05.01.31", "1900-01-01"}, // a two-digit year does not count; the inserted dots split the rest
        {"2005.02.30", "1900-01-01"},
        {"2005.13.01", "1900-01-01"},
        {"2005.00.00", "2005-01-01"},
        {"2005", "2005-01-01"},
        {"1850.06.15", "1900-06-15"},
        {"2005.1.99999999999", "1900-01-01"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(iso(TSpreadSheet::TextToDate(text)), expected) << text.toStdString();
}

TEST(SpreadSheet, EditsStorePerTypeAndShowThroughTheViewFormats)
{
    TEditorSheet f;
    TSpreadSheet& s = f.sheet;
    struct Case
    {
        quint8 Type;
        QString Text;
        QString Display;
        QString Edit;
        bool Shown;
    };
    // Shown turns true only when the typed text converts to the invisible value of its type. "300"
    // does not fit a byte, becomes 0 and so counts as typed on purpose. Display uses the view
    // formats with grouped thousands, while Edit gives a plain form the user can change.
    const Case cases[] = {
        {sctByte, "300", "0", "0", true}, // out of range becomes 0, the invisible byte, typed so shown
        {sctByte, "12", "12", "12", false},
        {sctInteger, "1234567", "1 234 567", "1234567", false},
        {sctInteger, "-1", "-1", "-1", true},
        {sctBoolean, "y", "Yes", "Yes", false},
        {sctBoolean, "  Yo", "Yes", "Yes", false},
        {sctBoolean, "n", "No", "No", false},
        {sctBoolean, "", "No", "No", false},
        {sctCurrency, "12,345", "12,345", "12,345", false},
        {sctCurrency, "1 234 567,5", "1 234 567,5", "1234567,5", false},
        {sctDouble, "-1", "-1,0", "-1", true},
        {sctDouble, "1234,5", "1 234,5", "1234,5", false},
        {sctSingle, "0,1", "0,1", "0,1", false},
        {sctDate, "2005-1-31", "2005.01.31", "2005. 01. 31.", false},
        {sctDate, "x", "1900.01.01", "1900. 01. 01.", true}, // typed, so the invisible date shows
        {sctString, "  as typed ", "  as typed ", "  as typed ", false},
        {sctUnknown, "dropped", "", "", false},
    };
    for (const Case& c : cases) {
        // A fresh cell per case clears the ShowInvisibleValue flag and the value left by the case
        // before.
        s.SetCell(0, 0, f.typed(c.Type));
        s.SetEditText(0, 0, c.Text);
        const TSheetCell stored = s.GetCell(0, 0);
        EXPECT_EQ(s.GetDisplayText(0, 0), c.Display) << int(c.Type) << " " << c.Text.toStdString();
        EXPECT_EQ(s.GetEditText(0, 0), c.Edit) << int(c.Type) << " " << c.Text.toStdString();
        EXPECT_EQ(stored.ShowInvisibleValue, c.Shown) << int(c.Type) << " " << c.Text.toStdString();
    }

    // The currency is held as fixed point.
    s.SetCell(0, 0, f.typed(sctCurrency));
    s.SetEditText(0, 0, "12,345");
    // Currency is scaled by 10000, so 12.345 is held exactly as 123450.
    EXPECT_EQ(s.GetCell(0, 0).Value.ToCurrencyScaled(), 123450);

    // Another true text decides by its first letter.
    s.BoolTrueText = "Igen";
    s.BoolFalseText = "Nem";
    s.SetCell(0, 0, f.typed(sctBoolean));
    // The comparison ignores case and reads the current BoolTrueText, so "i" now means true and
    // "y", which meant true before, gives false.
    s.SetEditText(0, 0, "i");
    EXPECT_EQ(s.GetDisplayText(0, 0), "Igen");
    s.SetEditText(0, 0, "y");
    EXPECT_EQ(s.GetDisplayText(0, 0), "Nem");

    // A time cell keeps its value whatever is typed.
    TSheetCell time = f.typed(sctTime);
    // Date values count in days: 0.5 is noon and 7 / (24 * 60) adds seven minutes, hence 12:07:00.
    time.Value = platform::Variant::FromDate(0.5 + 1.0 / 24 / 60 * 7);
    s.SetCell(0, 0, time);
    s.SetEditText(0, 0, "08:00");
    EXPECT_EQ(s.GetDisplayText(0, 0), "12:07:00");

    // A type-0 cell becomes a string cell only when asked to.
    s.SetCell(0, 0, f.typed(sctUnknown));
    // With the switch off, typing into such a cell is dropped, as the last row of the table shows.
    // With it on, the edit changes the cell's type as well as its value.
    s.UnknownCellToString = true;
    s.SetEditText(0, 0, "kept");
    EXPECT_EQ(s.GetCell(0, 0).CellType, sctString);
    EXPECT_EQ(s.GetDisplayText(0, 0), "kept");
}

TEST(SpreadSheet, InvisibleValuesAndUnformattedCells)
{
    TEditorSheet f;
    TSpreadSheet& s = f.sheet;
    TSheetCell c = f.typed(sctInteger);
    c.Value = -1;
    s.SetCell(1, 1, c);
    EXPECT_EQ(s.GetDisplayText(1, 1), ""); // -1 is the invisible integer
    s.SetEditText(1, 1, "-1");
    EXPECT_EQ(s.GetDisplayText(1, 1), "-1"); // until it is typed
    s.UseInvisibleValues = false;
    // The local cell never received the flag that typing set in the sheet, so storing it again
    // would hide the -1 if UseInvisibleValues were still on.
    s.SetCell(1, 1, c);
    EXPECT_EQ(s.GetDisplayText(1, 1), "-1");
    s.UseInvisibleValues = true;
    s.InvisibleIntValue = 0;
    c.Value = 0;
    s.SetCell(1, 1, c);
    EXPECT_EQ(s.GetDisplayText(1, 1), "");

    TSheetCell date = f.typed(sctDate);
    // The three quarters of a day show that only the date part is compared with the invisible
    // date. Once the cell is unformatted the same value appears in full, with 0.75 * 24 = 18
    // hours.
    date.Value = platform::Variant::FromDate(EncodeDate(1900, 1, 1) + 0.75);
    s.SetCell(1, 1, date);
    EXPECT_EQ(s.GetDisplayText(1, 1), "");
    date.Formatted = false;
    s.SetCell(1, 1, date);
    EXPECT_EQ(s.GetDisplayText(1, 1), "1900. 01. 01. 18:00:00");

    TSheetCell money = f.typed(sctCurrency);
    // -10000 is -1 in currency scaling, the invisible amount. Setting ShowInvisibleValue by hand
    // has the same effect as typing the value.
    money.Value = platform::Variant::FromCurrencyScaled(-10000);
    s.SetCell(1, 1, money);
    EXPECT_EQ(s.GetDisplayText(1, 1), "");
    money.ShowInvisibleValue = true;
    s.SetCell(1, 1, money);
    EXPECT_EQ(s.GetDisplayText(1, 1), "-1");

    // Outside the grid: default cells and empty texts, writes ignored.
    EXPECT_EQ(s.GetDisplayText(3, 0), "");
    EXPECT_EQ(s.GetCell(-1, 0).CellType, sctUnknown);
    s.SetCell(0, 3, money);
    s.SetEditText(0, 3, "1");
    EXPECT_EQ(s.RowCount(), 3);
}

TEST(SpreadSheet, DisplayTextIgnoresTheProcessLocale)
{
    TEditorSheet f;
    TSheetCell date = f.typed(sctDate);
    date.Value = platform::Variant::FromDate(EncodeDate(2005, 1, 31));
    f.sheet.SetCell(0, 0, date);
    TSheetCell number = f.typed(sctDouble);
    number.Value = 1234.5;
    f.sheet.SetCell(1, 0, number);
    const QLocale before;
    for (const char* name : {"C", "de_DE", "en_US"}) {
        // The default locale is global to the process and would leak into later tests, so it is
        // put back below. EXPECT checks do not leave the function, which means a failed one still
        // reaches that line.
        QLocale::setDefault(QLocale(QString::fromLatin1(name)));
        EXPECT_EQ(f.sheet.GetDisplayText(0, 0), "2005.01.31") << name;
        EXPECT_EQ(f.sheet.GetDisplayText(1, 0), "1 234,5") << name;
    }
    QLocale::setDefault(before);
}

TEST(SpreadSheet, SizeChangesAndInsertedRowsKeepTheCells)
{
    TSpreadSheet s;
    // The tester listens to the model's signals and aborts on an inconsistent one, so each resize
    // and insertion below is also checked for correct begin and end notifications.
    QAbstractItemModelTester tester(s.Model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    // A grid made at run time holds default cells for its first size.
    EXPECT_EQ(s.ColCount(), 5);
    EXPECT_EQ(s.RowCount(), 5);
    EXPECT_EQ(s.GetCell(4, 4).CellType, sctUnknown);
    EXPECT_TRUE(s.GetCell(4, 4).Selectable);
    EXPECT_FALSE(s.GetCell(4, 4).Editable);

    s.SetRowCount(3);
    s.SetColCount(2);
    for (int r = 0; r < 3; ++r) {
        TSheetCell c = s.DefaultCell();
        c.CellType = sctString;
        c.Value = QString("r%1").arg(r);
        c.Tag = r;
        s.SetCell(1, r, c);
    }
    s.SetOptions(s.Options() | goEditing);
    // Existing rows move down by one together with their values and tags, so what was in row r is
    // now in row r + 1.
    s.InsertRow(0);
    ASSERT_EQ(s.RowCount(), 4);
    EXPECT_EQ(s.GetCell(1, 0).CellType, sctUnknown);
    EXPECT_TRUE(s.GetCell(1, 0).Editable); // the new row takes the current options
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(s.GetDisplayText(1, r + 1), QString("r%1").arg(r));
        EXPECT_EQ(s.GetCell(1, r + 1).Tag, r);
    }
    // A position past the end is pulled back to the row count: with 4 rows the new one becomes row
    // 4, and "r2" stays in row 3.
    s.InsertRow(10); // beyond the end: one new last row
    EXPECT_EQ(s.RowCount(), 5);
    EXPECT_EQ(s.GetDisplayText(1, 3), "r2");

    s.SetColCount(4);
    s.SetRowCount(7);
    EXPECT_EQ(s.GetDisplayText(1, 1), "r0");
    EXPECT_EQ(s.GetCell(3, 6).CellType, sctUnknown);
    EXPECT_TRUE(s.GetCell(3, 1).Editable);

    // Loading resets every cell, then the form builds its own.
    int created = 0;
    s.DefaultVAlign = library::taRightJustify;
    // The handler runs inside Loaded, after the reset, and must find the grid already at its size
    // with default cells. DefaultVAlign is what fills their Alignment field.
    s.OnCreate = [&](TSpreadSheet* sender) {
        ++created;
        EXPECT_EQ(sender->GetCell(1, 1).CellType, sctUnknown);
        EXPECT_EQ(sender->GetCell(1, 1).Alignment, library::taRightJustify);
    };
    s.Loaded();
    EXPECT_EQ(created, 1);
}

TEST(SpreadSheet, FieldCodesAndValuePointers)
{
    TEditorSheet f;
    TSheetCell c = f.typed(sctInteger);
    c.FieldCode = QString(150, u'x');
    qint32 target = 7;
    // The cell keeps the address of the variable, not a copy, so the variable must still exist
    // whenever text is entered.
    c.ValuePointer = TSheetValuePointer::Integer(&target);
    f.sheet.SetCell(0, 0, c);
    // A code longer than SheetFieldCodeLength is cut when the cell is stored, not rejected.
    EXPECT_EQ(f.sheet.GetCell(0, 0).FieldCode.size(), SheetFieldCodeLength);
    f.sheet.SetEditText(0, 0, "1 000");
    EXPECT_EQ(target, 1000);

    // Each type writes its own width; a target of another type stays alone.
    QString text;
    quint8 byte = 1;
    platform::TDateTime date = 0;
    bool flag = false;
    float single = 0;
    qint64 money = 0;
    double other = 5;
    struct Case
    {
        quint8 Type;
        TSheetValuePointer Pointer;
        QString Typed;
    };
    const Case cases[] = {
        {sctString, TSheetValuePointer::String(&text), "abc"},
        {sctByte, TSheetValuePointer::Byte(&byte), "255"},
        {sctDate, TSheetValuePointer::Date(&date), "2005.01.31"},
        {sctBoolean, TSheetValuePointer::Boolean(&flag), "y"},
        {sctSingle, TSheetValuePointer::Single(&single), "2,5"},
        {sctCurrency, TSheetValuePointer::Currency(&money), "1,5"},
        {sctInteger, TSheetValuePointer::Double(&other), "9"},
    };
    // The cases share one cell, and each SetCell replaces the pointer of the case before. Checking
    // the variables only after the loop also proves that later entries left earlier targets alone.
    // The currency target receives the scaled form, so "1,5" arrives as 15000.
    for (const Case& k : cases) {
        TSheetCell cell = f.typed(k.Type);
        cell.ValuePointer = k.Pointer;
        f.sheet.SetCell(1, 1, cell);
        f.sheet.SetEditText(1, 1, k.Typed);
    }
    EXPECT_EQ(text, "abc");
    EXPECT_EQ(byte, 255);
    EXPECT_EQ(date, EncodeDate(2005, 1, 31));
    EXPECT_TRUE(flag);
    EXPECT_FLOAT_EQ(single, 2.5f);
    EXPECT_EQ(money, 15000);
    EXPECT_EQ(other, 5); // a double target on an integer cell is not written
}

// The layout revision moves with rows, columns and field codes, and stands
// still while only values are written or typed.
TEST(SpreadSheet, LayoutRevisionFollowsRowsAndFieldCodesOnly)
{
    TEditorSheet f;
    TSheetCell bound = f.typed(sctInteger);
    bound.FieldCode = QStringLiteral("0E0001C0144CA");
    // The order matters: the field code is first added, then replaced by another, then removed, so
    // each step is a real change against the one before. Loaded counts even though no code is left
    // by then.
    const std::function<void()> changes[] = {
        [&] { f.sheet.InsertRow(1); },
        [&] { f.sheet.SetRowCount(f.sheet.RowCount() + 1); },
        [&] { f.sheet.SetColCount(f.sheet.ColCount() + 1); },
        [&] { f.sheet.SetCell(1, 1, bound); },
        [&] {
            TSheetCell other = bound;
            other.FieldCode = QStringLiteral("0E0002C0144CA");
            f.sheet.SetCell(1, 1, other);
        },
        [&] { f.sheet.SetCell(1, 1, f.sheet.DefaultCell()); },
        [&] { f.sheet.Loaded(); },
    };
    for (size_t k = 0; k < std::size(changes); ++k) {
        const quint64 before = f.sheet.LayoutRevision();
        changes[k]();
        EXPECT_NE(f.sheet.LayoutRevision(), before) << k;
    }
    f.sheet.SetCell(1, 1, bound);
    // Taken after the code is back in place, so that the writes below differ in value alone.
    // Setting the row count to what it already is must not count as a change either.
    const quint64 laidOut = f.sheet.LayoutRevision();
    TSheetCell valued = bound;
    valued.Value = platform::Variant(5);
    f.sheet.SetCell(1, 1, valued);
    f.sheet.SetEditText(1, 1, QStringLiteral("7"));
    f.sheet.SetRowCount(f.sheet.RowCount());
    EXPECT_EQ(f.sheet.LayoutRevision(), laidOut);
    EXPECT_EQ(f.sheet.GetCell(1, 1).FieldCode, bound.FieldCode);
}

// The cell revision moves with every cell written or typed and with the
// layout, and stands still while the cells are only read.
TEST(SpreadSheet, CellRevisionFollowsEveryWrite)
{
    TEditorSheet f;
    TSheetCell bound = f.typed(sctInteger);
    bound.FieldCode = QStringLiteral("0E0001C0144CA");
    f.sheet.SetCell(1, 1, bound);
    // Writing a cell back unchanged counts too: the counter tells that a write took place, not
    // that the content differs. Callers may therefore refresh once too often, but never miss a
    // write.
    const std::function<void()> writes[] = {
        [&] {
            TSheetCell valued = bound;
            valued.Value = platform::Variant(5);
            f.sheet.SetCell(1, 1, valued);
        },
        [&] { f.sheet.SetCell(1, 1, f.sheet.GetCell(1, 1)); },
        [&] { f.sheet.SetEditText(1, 1, QStringLiteral("7")); },
        [&] { f.sheet.InsertRow(0); },
        [&] { f.sheet.SetRowCount(f.sheet.RowCount() + 1); },
        [&] { f.sheet.SetColCount(f.sheet.ColCount() + 1); },
        [&] { f.sheet.Loaded(); },
    };
    for (size_t k = 0; k < std::size(writes); ++k) {
        const quint64 before = f.sheet.CellRevision();
        writes[k]();
        EXPECT_NE(f.sheet.CellRevision(), before) << k;
    }
    const quint64 written = f.sheet.CellRevision();
    f.sheet.SetCell(1, 1, bound);
    EXPECT_NE(f.sheet.CellRevision(), written);
    // Marks the state before a run of pure reads, CellAt among them, and a resize to the same
    // size. Moving the counter on any of these would make a reader that polls it refresh without
    // end.
    const quint64 read = f.sheet.CellRevision();
    EXPECT_EQ(f.sheet.GetCell(1, 1).FieldCode, bound.FieldCode);
    EXPECT_NE(f.sheet.CellAt(1, 1), nullptr);
    f.sheet.GetEditText(1, 1);
    f.sheet.GetDisplayText(1, 1);
    f.sheet.SetRowCount(f.sheet.RowCount());
    EXPECT_EQ(f.sheet.CellRevision(), read);
    // A sheet the cells are copied into moves too.
    TSpreadSheet copy;
    const quint64 empty = copy.CellRevision();
    f.sheet.AssignTo(&copy);
    EXPECT_NE(copy.CellRevision(), empty);
}

TEST(SpreadSheet, DottedTextKeepsTheLongestFittingBeginning)
{
    const QFont font("DejaVu Sans", 10);
    const QFontMetrics fm(font);
    EXPECT_EQ(TSpreadSheet::DottedText("short", fm, 200), "short");
    const QString longText = "A very long text that cannot fit into the cell";
    const int width = 120;
    const QString cut = TSpreadSheet::DottedText(longText, fm, width);
    ASSERT_TRUE(cut.endsWith("..."));
    const QString head = cut.chopped(3);
    EXPECT_TRUE(longText.startsWith(head));
    // Mirrors the room the function leaves for text: the cell width less the dots and a margin of
    // 2 pixels. The two checks after it pin the longest fit, since the kept part fits and one more
    // character would not.
    const int available = width - fm.horizontalAdvance("...") - 2;
    EXPECT_LE(fm.horizontalAdvance(head), available);
    EXPECT_GT(fm.horizontalAdvance(longText.left(head.size() + 1)), available);
}

TEST(SpreadSheet, DrawCellPlacesTextAndSelectionColours)
{
    TEditorSheet f;
    TSpreadSheet& s = f.sheet;
    TSheetCell c = f.typed(sctInteger);
    c.Value = 1234567;
    c.Alignment = library::taRightJustify;
    c.Color = platform::clYellow;
    c.FontColor = platform::clBlack;
    s.SetCell(0, 0, c);
    QImage image(200, 24, QImage::Format_RGB32);
    // Filling with white first makes each call independent of the last, and lets a pixel that
    // stays white prove that nothing was painted there.
    auto paint = [&](TGridDrawState state) {
        image.fill(Qt::white);
        QPainter p(&image);
        s.DrawCell(p, 0, 0, image.rect(), state);
    };
    // Counts columns holding at least one dark pixel. Yellow has a grey value of about 215 and
    // stays above the limit of 100, so only the black digits count.
    auto darkColumns = [&](int from, int to) {
        int n = 0;
        for (int x = from; x < to; ++x)
            for (int y = 0; y < image.height(); ++y)
                if (qGray(image.pixel(x, y)) < 100) {
                    ++n;
                    break;
                }
        return n;
    };
    paint(0);
    // Pixel (1, 1) lies in the corner, clear of the right-aligned digits, and so samples the
    // background alone.
    EXPECT_EQ(image.pixel(1, 1), QColor(Qt::yellow).rgb());
    EXPECT_EQ(darkColumns(0, 100), 0); // right-aligned: nothing on the left half
    EXPECT_GT(darkColumns(100, 200), 10);
    // A selected cell swaps its colours by default ...
    paint(gdSelected);
    EXPECT_EQ(image.pixel(1, 1), QColor(Qt::black).rgb());
    // ... or takes the selection colours.
    s.SetSelectionInvertCellColor(false);
    paint(gdSelected);
    EXPECT_EQ(image.pixel(1, 1), QColor(Qt::blue).rgb());
    // A grid of its own drawing paints alone.
    int drawn = 0;
    // Once a handler is set the built-in drawing is skipped entirely, background included, so the
    // corner keeps the white fill.
    s.OnDrawCell = [&](TSpreadSheet*, QPainter&, int, int, const QRect&, TGridDrawState) { ++drawn; };
    paint(0);
    EXPECT_EQ(drawn, 1);
    EXPECT_EQ(image.pixel(1, 1), QColor(Qt::white).rgb());
}

TEST(SpreadSheet, AssignToCopiesTheGridButNotTheSelectionLookOrEvents)
{
    TEditorSheet f;
    TSpreadSheet& s = f.sheet;
    s.SetRowCount(4);
    s.SetRowHeights(2, 40);
    s.SetColWidths(1, 90);
    TSheetCell c = f.typed(sctString);
    c.Value = QString("copied");
    s.SetCell(2, 3, c);
    s.BoolTrueText = "Igen";
    s.InvisibleIntValue = 0;
    s.DottedLongValues = false;
    s.ViewFormats.IntegerFormat = "0";
    s.FlatFixCells = true;
    s.SetSelectionBackColor(platform::clRed);
    s.OnCellValidate = [](TSpreadSheet*, int, int, TSheetCell&) {};
    s.OnKeyDown = [](TSpreadSheet*, QKeyEvent*) { return false; };

    // The target begins at the default 5 by 5 and must take over the source's size before its
    // cells. OnKeyDown is carried across, whereas OnCellValidate, FlatFixCells and the selection
    // colour keep the target's own values.
    TSpreadSheet d;
    s.AssignTo(&d);
    EXPECT_EQ(d.RowCount(), 4);
    EXPECT_EQ(d.ColCount(), 3);
    EXPECT_EQ(d.RowHeights(2), 40);
    EXPECT_EQ(d.ColWidths(1), 90);
    EXPECT_EQ(d.GetDisplayText(2, 3), "copied");
    EXPECT_EQ(d.Options(), s.Options());
    EXPECT_EQ(d.BoolTrueText, "Igen");
    EXPECT_EQ(d.InvisibleIntValue, 0);
    EXPECT_FALSE(d.DottedLongValues);
    EXPECT_EQ(d.ViewFormats.IntegerFormat, "0");
    EXPECT_TRUE(bool(d.OnKeyDown));
    EXPECT_FALSE(d.FlatFixCells);
    EXPECT_EQ(d.SelectionBackColor(), platform::clBlue);
    EXPECT_FALSE(bool(d.OnCellValidate));
    // Anything else is left alone.
    QLineEdit other;
    s.AssignTo(&other);
}

TEST(SpreadSheetView, ValidationWaitsForLeavingTheCellWhileTheEditorIsOpen)
{
    TEditorSheet f;
    TSpreadSheet& s = f.sheet;
    QAbstractItemModelTester tester(s.Model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    for (int col = 0; col < 3; ++col)
        for (int row = 0; row < 3; ++row)
            s.SetCell(col, row, f.typed(sctInteger));
    QList<QPair<int, int>> validated;
    QList<QString> values;
    // Position and value are recorded separately, so the checks can tell which cell was validated,
    // how often, and whether the new text was already stored by then.
    s.OnCellValidate = [&](TSpreadSheet*, int col, int row, TSheetCell& cell) {
        validated.append({col, row});
        values.append(platform::VarToStr(cell.Value));
    };
    s.show();
    QApplication::setActiveWindow(&s);
    s.setFocus();

    // Stored without an editor: at once.
    s.SetEditText(2, 2, "5");
    ASSERT_EQ(validated.size(), 1);
    EXPECT_EQ(validated.takeFirst(), qMakePair(2, 2));
    values.clear();

    ASSERT_TRUE(s.FocusCell(0, 0));
    // The first key opens the editor and is typed into it.
    QTest::keyClick(&s, Qt::Key_1);
    ASSERT_TRUE(s.EditorMode());
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, "23");
    EXPECT_EQ(editor->text(), "123");
    EXPECT_TRUE(validated.isEmpty());
    // Leaving the cell hands the text over and validates the old cell once.
    ASSERT_TRUE(s.FocusCell(1, 0));
    ASSERT_EQ(validated.size(), 1);
    EXPECT_EQ(validated.first(), qMakePair(0, 0));
    EXPECT_EQ(values.first(), "123");
    EXPECT_FALSE(s.Modified);
    // The editor is only closed once events are processed. That late closing must not validate the
    // cell a second time, hence the repeated count of one.
    QApplication::processEvents();
    EXPECT_FALSE(s.EditorMode());
    EXPECT_EQ(validated.size(), 1);
    EXPECT_EQ(s.GetDisplayText(0, 0), "123");

    // Confirmed with Enter in place: validated as the editor closes.
    validated.clear();
    QTest::keyClick(&s, Qt::Key_7);
    ASSERT_TRUE(s.EditorMode());
    ASSERT_NE(qobject_cast<QLineEdit*>(QApplication::focusWidget()), nullptr);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QApplication::processEvents(); // the view closes the editor after the key
    EXPECT_FALSE(s.EditorMode());
    ASSERT_EQ(validated.size(), 1);
    EXPECT_EQ(validated.first(), qMakePair(1, 0));
    EXPECT_EQ(s.GetDisplayText(1, 0), "7");
    // The cell was already validated when Enter closed its editor, so leaving it now adds nothing.
    ASSERT_TRUE(s.FocusCell(2, 0));
    EXPECT_EQ(validated.size(), 1);
}

TEST(SpreadSheetView, CellsThatCannotBeSelectedArePassedOver)
{
    TEditorSheet f;
    TSpreadSheet& s = f.sheet;
    TSheetCell blocked = f.typed(sctString);
    blocked.Selectable = false;
    s.SetCell(1, 0, blocked);
    s.show();
    QApplication::setActiveWindow(&s);
    s.setFocus();
    ASSERT_TRUE(s.FocusCell(0, 0));
    EXPECT_FALSE(s.FocusCell(1, 0));
    EXPECT_EQ(s.Col(), 0);
    // Column 1 refuses selection, so the arrow key carries on in the same direction and lands on
    // column 2 instead of stopping at 0.
    QTest::keyClick(&s, Qt::Key_Right);
    EXPECT_EQ(s.Col(), 2);
    EXPECT_EQ(s.Row(), 0);
    // A click on it leaves the current cell where it was.
    QTest::mouseClick(s.viewport(), Qt::LeftButton, {}, s.CellRect(1, 0).center());
    EXPECT_EQ(s.Col(), 2);
    int col = 0, row = 0;
    s.MouseToCell(s.CellRect(1, 2).center().x(), s.CellRect(1, 2).center().y(), col, row);
    EXPECT_EQ(col, 1);
    EXPECT_EQ(row, 2);
    // OnSelectCell may refuse any cell.
    s.OnSelectCell = [](TSpreadSheet*, int ACol, int, bool& can) { can = ACol != 0; };
    EXPECT_FALSE(s.SelectCell(0, 1));
    EXPECT_TRUE(s.SelectCell(2, 1));

    SelectGridCell(&s, 2, 2);
    EXPECT_EQ(s.Selection(), (TGridRect{2, 2, 2, 2}));
}

TEST(SpreadSheetView, TheEditorTypesThroughTheCellsEditMask)
{
    TEditorSheet f;
    TSpreadSheet& s = f.sheet;
    TSheetCell c = f.typed(sctString);
    // The backslash makes the hyphen a literal, and the 0 in the second field keeps literals out
    // of the stored value. The editor therefore shows "1234-56" while the cell holds "123456". The
    // letter typed in between matches no digit place and is dropped.
    c.EditMask = "9999\\-99;0;_";
    s.SetCell(0, 0, c);
    EXPECT_EQ(s.GetEditMask(0, 0), "9999\\-99;0;_");
    s.show();
    QApplication::setActiveWindow(&s);
    s.setFocus();
    ASSERT_TRUE(s.FocusCell(0, 0));
    ASSERT_TRUE(s.CanEditShow());
    s.SetEditorMode(true);
    ASSERT_TRUE(s.EditorMode());
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    // "9" is an optional digit here (Qt would read it the other way round).
    QTest::keyClicks(editor, "12a3456");
    EXPECT_EQ(editor->text(), "1234-56");
    // Closing the editor this way keeps the typed text rather than discarding it.
    s.SetEditorMode(false);
    EXPECT_EQ(s.GetDisplayText(0, 0), "123456");

    // Without goEditing or on a cell not editable no editor shows.
    TSheetCell locked = f.typed(sctString);
    locked.Editable = false;
    s.SetCell(1, 0, locked);
    ASSERT_TRUE(s.FocusCell(1, 0));
    EXPECT_FALSE(s.CanEditShow());
}

TEST(SpreadSheetView, FixedColumnsStayWhileTheOthersScrollSideways)
{
    TSpreadSheet sheet;
    sheet.SetOptions(sheet.Options() | goEditing);
    sheet.SetFixedRows(0);
    sheet.SetColCount(14);
    sheet.SetRowCount(30);
    // One column of 300 and thirteen of 80 make 1340 pixels, well over the 600 of the window, and
    // 30 rows exceed its height, so both directions have to scroll.
    sheet.SetColWidths(0, 300);
    for (int c = 1; c < 14; ++c)
        sheet.SetColWidths(c, 80);
    sheet.SetScrollBars(ssBoth);
    sheet.SetFixedCols(1);
    sheet.resize(600, 300);
    sheet.show();
    // Scroll ranges and visible rectangles depend on the final layout, which exists only once the
    // window is on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    // The fixed columns are drawn by a second table view lying over the left edge of the sheet. It
    // hides the other columns, so its width is that of column 0.
    auto* fixed = sheet.findChild<QTableView*>();
    ASSERT_NE(fixed, nullptr);
    EXPECT_TRUE(fixed->isVisible());
    EXPECT_EQ(fixed->width(), 300);
    EXPECT_TRUE(fixed->isColumnHidden(1));
    // The last column comes into view right of the fixed one.
    SelectGridCell(&sheet, 13, 20);
    EXPECT_GT(sheet.horizontalScrollBar()->value(), 0);
    // The model index takes row before column, the reverse of the sheet's own methods. The first
    // 300 pixels of the viewport are covered by the fixed column, so a cell is in sight only from
    // there on.
    const QRect last = sheet.visualRect(sheet.model()->index(20, 13));
    EXPECT_GE(last.left(), 300);
    EXPECT_LE(last.right(), sheet.viewport()->width());
    // The fixed column follows the rows, and a cell left of the view is
    // scrolled out from under it.
    EXPECT_EQ(fixed->verticalScrollBar()->value(), sheet.verticalScrollBar()->value());
    // Scrolling back to the left is the harder case: a plain view would be content with the cell
    // at the left edge, where the fixed column covers it.
    SelectGridCell(&sheet, 2, 20);
    EXPECT_GE(sheet.visualRect(sheet.model()->index(20, 2)).left(), 300);
    // Without fixed columns nothing stays.
    sheet.SetFixedCols(0);
    EXPECT_FALSE(fixed->isVisible());
}
