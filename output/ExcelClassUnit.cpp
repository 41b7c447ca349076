/*
 * Builds workbooks in memory through an application object that tracks one active workbook and, in
 * it, one active sheet, then writes the active workbook out as .xlsx with libxlsxwriter. Cell
 * setters and range operations act on that active sheet, so a workbook and a sheet must have been
 * added first; otherwise they throw. Fonts are stored once per workbook and cells refer to them by
 * index. Rows, columns and sheet numbers are 1-based at the interface, while vector positions and
 * the library's coordinates are 0-based. Number formats are held in local notation, with a space
 * for thousands and a comma for decimals, and turned into the invariant form when measured or
 * written.
 */
#include "output/ExcelClassUnit.h"

#include "library/Common.h"
#include "platform/Exceptions.h"
#include "platform/SafeSave.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <xlsxwriter.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <tuple>

namespace output
{

namespace
{

// Because this never returns, callers such as ActiveWorkbook may use a pointer right after the
// null test that calls it.
[[noreturn]] void fail(const QString& message)
{
    throw platform::Exception(message);
}

// Keeps cell coordinates inside the sheet's limits. Cell relies on it before it resizes its
// vectors, so a bad row number throws instead of causing a huge allocation.
void checkCell(int column, int row)
{
    if (column < 1 || column > ExcelMaxColumns || row < 1 || row > ExcelMaxRows)
        fail(QStringLiteral("A cella a munkalapon kívül esik: oszlop %1, sor %2").arg(column).arg(row));
}

// Walks every cell of a range text on the active sheet.
template <typename F>
void forRange(const QString& rangeText, F&& each)
{
    TExcelCellRef first, last;
    ParseRangeName(rangeText, first, last);
    // Goes row by row, left to right. ApplyRangeStyle depends on neighbouring cells arriving one
    // after the other for its reuse of the last font.
    for (int row = first.Row; row <= last.Row; ++row)
        for (int column = first.Column; column <= last.Column; ++column)
            each(column, row);
}

// Returns the index of an equal font, or appends the font and returns the new index. The search
// starts at the newest entry, as a font just added is likely to be asked for again. Cells store
// these indexes, so entries of Fonts must not be removed or reordered.
int internFont(TSimpleExcelWorkbook& book, const TSimpleExcelRangeStyle& font)
{
    auto same = [&font](const TSimpleExcelRangeStyle& f) {
        return f.FontSize == font.FontSize && f.FontColor == font.FontColor && f.StyleBits == font.StyleBits &&
               f.FontName == font.FontName;
    };
    for (int i = static_cast<int>(book.Fonts.size()) - 1; i >= 0; --i)
        if (same(book.Fonts[static_cast<size_t>(i)])) return i;
    book.Fonts.push_back(font);
    return static_cast<int>(book.Fonts.size()) - 1;
}

// The number part of a local format and the unit text after it ("\ [$Ft]" -> "Ft").
void splitLocalFormat(const QString& local, QString& numberPart, QString& unit)
{
    int end = local.size();
    for (const QChar stop : {QLatin1Char('\\'), QLatin1Char('['), QLatin1Char('"')}) {
        const int at = local.indexOf(stop);
        if (at >= 0) end = std::min(end, at);
    }
    numberPart = local.left(end);
    unit.clear();
    const int open = local.indexOf(QLatin1String("[$"), end);
    if (open >= 0) {
        const int close = local.indexOf(QLatin1Char(']'), open);
        unit = local.mid(open + 2, close < 0 ? -1 : close - open - 2);
    }
}

// What a spreadsheet program shows for the cell, for fitting widths.
QString shownText(const TExcelCell& cell)
{
    // Only the length of the result matters to AutoFitColumn. For a text of several lines the
    // longest line decides, since the lines are shown under each other.
    switch (cell.Value.Kind) {
    case TExcelValue::KindText: {
        QString longest;
        for (const QString& line : cell.Value.Text.split(QLatin1Char('\n')))
            if (line.size() > longest.size()) longest = line;
        return longest;
    }
    case TExcelValue::KindNumber: {
        // With no number pattern to follow, up to 11 significant digits are counted.
        if (cell.NumberFormat.isEmpty() || cell.NumberFormat == QLatin1String("@"))
            return QString::number(cell.Value.Number, 'g', 11);
        QString numberPart, unit;
        splitLocalFormat(cell.NumberFormat, numberPart, unit);
        // The pattern has to be in invariant notation here, while the comma and the space passed
        // beside it are the local separators.
        QString text = library::FormatFloatSeps(InvariantNumberFormat(numberPart), QLatin1Char(','),
                                                QLatin1Char(' '), cell.Value.Number);
        if (!unit.isEmpty()) text += QLatin1Char(' ') + unit;
        return text;
    }
    case TExcelValue::KindDate:
        // The date pattern itself is returned to be measured in place of a formatted date.
        return QString::fromLatin1(ExcelDateFormat);
    case TExcelValue::KindBoolean:
        return cell.Value.Number != 0 ? QStringLiteral("IGAZ") : QStringLiteral("HAMIS");
    case TExcelValue::KindEmpty:
        break;
    }
    return QString();
}

} // namespace

void MakeCellRef(int column, int row, TExcelCellRef& cell)
{
    cell.Column = column;
    cell.Row = row;
}

// Column letters have no zero digit, hence the n - 1 in both steps. For 28, 27 % 26 = 1 gives "B"
// and 27 / 26 = 1 carries on to "A", so the result is "AB"; 26 gives "Z" and stops. Zero or a
// negative column gives an empty text.
QString ColumnLetters(int column)
{
    QString letters;
    for (int n = column; n > 0; n = (n - 1) / 26)
        letters.prepend(QChar(u'A' + (n - 1) % 26));
    return letters;
}

QString CellName(const TExcelCellRef& cell)
{
    return ColumnLetters(cell.Column) + QString::number(cell.Row);
}

QString RangeName(const TExcelCellRef& first, const TExcelCellRef& last)
{
    return CellName(first) + QLatin1Char(':') + CellName(last);
}

// Reads "B2" or "B2:D5" in either letter case. A single cell gives the same first and last; an
// empty text, a "$" sign or more than one colon throws. On return first is the top left corner and
// last the bottom right one, both inside the sheet.
void ParseRangeName(const QString& text, TExcelCellRef& first, TExcelCellRef& last)
{
    auto parseCell = [&text](const QString& part, TExcelCellRef& cell) {
        int i = 0, column = 0;
        // The test on column stops the loop once the value is past the limit, so a long run of
        // letters cannot overflow the int. Letters left over then make the row number unreadable,
        // and the reference is refused.
        while (i < part.size() && part[i].toUpper() >= u'A' && part[i].toUpper() <= u'Z' && column <= ExcelMaxColumns)
            column = column * 26 + (part[i++].toUpper().unicode() - u'A' + 1);
        bool ok = false;
        const int row = part.mid(i).toInt(&ok);
        // toInt accepts a sign, so without the two sign tests "A+5" would pass as A5.
        if (i == 0 || !ok || part.mid(i).startsWith(QLatin1Char('+')) || part.mid(i).startsWith(QLatin1Char('-')))
            fail(QStringLiteral("Hibás cellahivatkozás: '%1'").arg(text));
        checkCell(column, row);
        MakeCellRef(column, row, cell);
    };
    const QStringList parts = text.trimmed().split(QLatin1Char(':'));
    if (parts.size() > 2) fail(QStringLiteral("Hibás cellahivatkozás: '%1'").arg(text));
    parseCell(parts[0], first);
    // Picks the last part, which for a single cell is the first one again.
    parseCell(parts.value(parts.size() - 1), last);
    // Columns and rows are swapped independently, because the text may name any two opposite
    // corners: "C1:A3" becomes A1 to C3.
    if (last.Column < first.Column) std::swap(first.Column, last.Column);
    if (last.Row < first.Row) std::swap(first.Row, last.Row);
}

QString ToExcelNumberFormat(const QString& format)
{
    QString s = format;
    // Commas must go before the dots are turned into commas; in the other order the decimal sign
    // would end up as a space too.
    s.replace(QLatin1Char(','), QLatin1Char(' '));
    s.replace(QLatin1Char('.'), QLatin1Char(','));
    int end = -1; // 0-based index of the number part's last character
    for (int i = s.size() - 1; i >= 1; --i) {
        if (s[i] == QLatin1Char('#') || s[i].isDigit()) {
            end = i;
            break;
        }
    }
    if (end < 0 || end == s.size() - 1) return s;
    return s.left(end + 1) + QStringLiteral("\\ [$") + s.mid(end + 1).trimmed() + QLatin1Char(']');
}

QString InvariantNumberFormat(const QString& localFormat)
{
    QString s = localFormat;
    for (int i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c == QLatin1Char('\\') || c == QLatin1Char('[') || c == QLatin1Char('"')) break;
        if (c == QLatin1Char(' '))
            s[i] = QLatin1Char(',');
        else if (c == QLatin1Char(','))
            s[i] = QLatin1Char('.');
    }
    return s;
}

// Creates the cell when it is not there yet, growing the sheet down to the row and that row out to
// the column, so rows may differ in length. A later call that grows the storage can move the
// cells; don't keep the reference across it.
TExcelCell& TExcelSheetData::Cell(int column, int row)
{
    checkCell(column, row);
    if (Rows.size() < static_cast<size_t>(row)) Rows.resize(static_cast<size_t>(row));
    std::vector<TExcelCell>& cells = Rows[static_cast<size_t>(row - 1)];
    if (cells.size() < static_cast<size_t>(column)) cells.resize(static_cast<size_t>(column));
    return cells[static_cast<size_t>(column - 1)];
}

// The reading counterpart of Cell: nothing is created, and a cell outside the stored area gives
// nullptr. A stored cell may still be empty.
const TExcelCell* TExcelSheetData::FindCell(int column, int row) const
{
    if (row < 1 || column < 1 || Rows.size() < static_cast<size_t>(row)) return nullptr;
    const std::vector<TExcelCell>& cells = Rows[static_cast<size_t>(row - 1)];
    return cells.size() < static_cast<size_t>(column) ? nullptr : &cells[static_cast<size_t>(column - 1)];
}

// Throws unless the name has 1 to 31 characters, none of them reserved, and no other sheet bears
// it in any letter case. The sheet being renamed is passed in so that it does not clash with
// itself, which lets "data" become "Data"; for a new sheet pass nullptr.
void CheckSheetName(const TSimpleExcelWorkbook& workbook, const QString& name, const TExcelSheetData* renamed)
{
    if (name.isEmpty() || name.size() > 31)
        fail(QStringLiteral("A munkalap neve 1-31 karakter lehet: '%1'").arg(name));
    for (const QChar c : name)
        if (QStringLiteral("[]:*?/\\").contains(c))
            fail(QStringLiteral("A munkalap neve nem tartalmazhatja a(z) '%1' karaktert: '%2'").arg(c).arg(name));
    for (const auto& sheet : workbook.Sheets)
        if (sheet.get() != renamed && sheet->Name.compare(name, Qt::CaseInsensitive) == 0)
            fail(QStringLiteral("Már van ilyen nevű munkalap: '%1'").arg(name));
}

// Inserts a new sheet before the active one and makes it active: with B active in A, B, C, the
// order becomes A, new, B, C. The name is checked first, so a refused name leaves the workbook as
// it was. Without an application nothing is added.
TExcelWorksheet::TExcelWorksheet(TSimpleExcelApplication* application, const QString& name)
    : m_application(application)
{
    if (!application) return;
    TSimpleExcelWorkbook& book = application->ActiveWorkbook();
    CheckSheetName(book, name, nullptr);
    auto sheet = std::make_unique<TExcelSheetData>();
    sheet->Name = name;
    // The upper limit is the size itself, not the last index, so that insertion also works in a
    // workbook with no sheets.
    const int at = std::clamp(book.ActiveSheet, 0, static_cast<int>(book.Sheets.size()));
    book.Sheets.insert(book.Sheets.begin() + at, std::move(sheet));
    book.ActiveSheet = at;
}

// The constructor puts the sheet into the application's active workbook; this object keeps and
// owns the returned handle.
TExcelWorksheet* TSimpleExcelWorkbook::AddWorksheet(const QString& name, bool deleteOthers)
{
    m_worksheets.push_back(std::make_unique<TExcelWorksheet>(m_application, name));
    TSimpleExcelWorkbook& book = m_application->ActiveWorkbook();
    if (deleteOthers) {
        // Sheets before the new one are erased from the front until it is first, then those after
        // it are dropped from the back. From A, new, B it removes A, then B. Sheet names being
        // unique makes the comparison by name sufficient.
        while (book.Sheets.size() > 1) {
            if (book.Sheets.front()->Name != name)
                book.Sheets.erase(book.Sheets.begin());
            else
                book.Sheets.pop_back();
        }
        book.ActiveSheet = 0;
    }
    return m_worksheets.back().get();
}

// The new workbook has one sheet and becomes the active one. It is stored only after the name
// passes, so a failure leaves the active workbook unchanged. The application keeps ownership of
// the returned object.
TSimpleExcelWorkbook* TSimpleExcelApplication::AddWorkbook(const QString& firstSheetName)
{
    auto book = std::make_unique<TSimpleExcelWorkbook>(this);
    CheckSheetName(*book, firstSheetName, nullptr);
    auto sheet = std::make_unique<TExcelSheetData>();
    sheet->Name = firstSheetName;
    book->Sheets.push_back(std::move(sheet));
    m_workbooks.push_back(std::move(book));
    m_activeWorkbook = static_cast<int>(m_workbooks.size()) - 1;
    return m_workbooks.back().get();
}

TSimpleExcelWorkbook* TSimpleExcelApplication::Workbooks(int index) const
{
    return index >= 0 && index < WorkbookCount() ? m_workbooks[static_cast<size_t>(index)].get() : nullptr;
}

TSimpleExcelWorkbook& TSimpleExcelApplication::ActiveWorkbook() const
{
    TSimpleExcelWorkbook* book = Workbooks(m_activeWorkbook);
    if (!book) fail(QStringLiteral("Nincs megnyitott munkafüzet"));
    return *book;
}

// The stored index is clamped on each use, so an index past the end gives the last sheet instead
// of an access outside the vector.
TExcelSheetData& TSimpleExcelApplication::ActiveSheet() const
{
    TSimpleExcelWorkbook& book = ActiveWorkbook();
    if (book.Sheets.empty()) fail(QStringLiteral("A munkafüzetben nincs munkalap"));
    return *book.Sheets[static_cast<size_t>(std::clamp(book.ActiveSheet, 0, static_cast<int>(book.Sheets.size()) - 1))];
}

void TSimpleExcelApplication::SetCellValue(int column, int row, const TExcelValue& value)
{
    ActiveSheet().Cell(column, row).Value = value;
}

// 0 is left, 1 right and 2 centre; other values become left. A negative stored alignment means
// unset to the writer, and this method cannot bring a cell back to that.
void TSimpleExcelApplication::SetCellAlignment(int column, int row, int alignment)
{
    ActiveSheet().Cell(column, row).Alignment = static_cast<signed char>(alignment >= 0 && alignment <= 2 ? alignment : 0);
}

void TSimpleExcelApplication::SetCellNumberFormat(int column, int row, const QString& format)
{
    ActiveSheet().Cell(column, row).NumberFormat = format;
}

void TSimpleExcelApplication::SetCellTextFormat(int column, int row)
{
    ActiveSheet().Cell(column, row).NumberFormat = QStringLiteral("@");
}

void TSimpleExcelApplication::SetStyle(TSimpleExcelRangeStyle& style, const QString& fontName, unsigned char styleBits,
                                       int size)
{
    style.FontName = fontName;
    style.StyleBits = styleBits;
    style.FontSize = size;
}

// Gives each cell in the range a font made from its current one plus the style. Name, size and
// colour change only where the style sets them, but bold and italic are replaced: a style without
// these bits clears them. Cells without a font start from a default style.
void TSimpleExcelApplication::ApplyRangeStyle(const QString& rangeText, const TSimpleExcelRangeStyle& style,
                                              bool withColor)
{
    TSimpleExcelWorkbook& book = ActiveWorkbook();
    TExcelSheetData& sheet = ActiveSheet();
    // Remembers the last font index replaced and its result, so a run of cells with the same font
    // needs a single lookup. The start value -2 can match no cell, as -1 is already taken by cells
    // without a font.
    int lastFrom = -2, lastTo = -1;
    forRange(rangeText, [&](int column, int row) {
        TExcelCell& cell = sheet.Cell(column, row);
        if (cell.Font == lastFrom) {
            cell.Font = lastTo;
            return;
        }
        lastFrom = cell.Font;
        // This must be a copy: internFont may append to Fonts and move its elements, and other
        // cells may still use the old entry.
        TSimpleExcelRangeStyle font = cell.Font >= 0 ? book.Fonts[static_cast<size_t>(cell.Font)] : TSimpleExcelRangeStyle();
        // An unset name or size keeps the sheet's default.
        if (!style.FontName.isEmpty()) font.FontName = style.FontName;
        if (style.FontSize > 0) font.FontSize = style.FontSize;
        font.StyleBits = style.StyleBits & 3;
        if (withColor && style.FontColor != -1) font.FontColor = style.FontColor;
        cell.Font = lastTo = internFont(book, font);
    });
}

void TSimpleExcelApplication::MergeRange(const TExcelCellRef& first, const TExcelCellRef& last)
{
    TExcelCellRef a, b;
    // The round trip through text puts the corners in order and checks the limits.
    ParseRangeName(RangeName(first, last), a, b);
    TExcelSheetData& sheet = ActiveSheet();
    // A range overlapping an earlier merge replaces it, as the program does.
    std::erase_if(sheet.Merges, [&](const TExcelMerge& m) {
        return !(m.Last.Column < a.Column || m.First.Column > b.Column || m.Last.Row < a.Row || m.First.Row > b.Row);
    });
    // A single cell is not stored, since libxlsxwriter rejects a merge of one cell. Such a call
    // still removes the merges that cover it.
    if (a.Column != b.Column || a.Row != b.Row) sheet.Merges.push_back({a, b});
}

// The edges are set on each cell of the range, not on its outline, so a mask of 15 draws a full
// grid. Edges missing from the mask keep their earlier border.
void TSimpleExcelApplication::SetRangeBorders(const QString& rangeText, int edges, int lineStyle, int weight)
{
    TExcelSheetData& sheet = ActiveSheet();
    // Edge bits in the order of the cell's border slots: left, top, right, bottom.
    static constexpr int bits[4] = {1, 2, 4, 8};
    forRange(rangeText, [&](int column, int row) {
        TExcelCell& cell = sheet.Cell(column, row);
        for (int e = 0; e < 4; ++e)
            if (edges & bits[e]) cell.Borders[e] = {lineStyle, weight};
    });
}

// Places the active sheet before the 1-based position, or at the end for 0; other values outside
// the sheet count are ignored. With A, B, C, D, moving A to 3 gives B, A, C, D, and moving D to 2
// gives A, D, B, C. The moved sheet stays active.
void TSimpleExcelApplication::MoveActiveSheet(int position)
{
    TSimpleExcelWorkbook& book = ActiveWorkbook();
    const int n = static_cast<int>(book.Sheets.size());
    if (n == 0 || position < 0 || position > n) return;
    const int from = std::clamp(book.ActiveSheet, 0, n - 1);
    std::unique_ptr<TExcelSheetData> sheet = std::move(book.Sheets[static_cast<size_t>(from)]);
    book.Sheets.erase(book.Sheets.begin() + from);
    int to = position == 0 ? n - 1 : position - 1;
    // Removing a sheet from left of the target shifts the target down by one.
    if (position > 0 && from < position - 1) to = position - 2; // before Sheets(Position), counted before the move
    book.Sheets.insert(book.Sheets.begin() + to, std::move(sheet));
    book.ActiveSheet = to;
}

// Estimates the width from text lengths and font sizes, as no real font is measured. The widest
// cell decides: 10 characters need 11 units at 11 points and 21 at 22 points. A column with
// nothing to measure keeps its earlier width.
void TSimpleExcelApplication::AutoFitColumn(int column)
{
    checkCell(column, 1);
    TSimpleExcelWorkbook& book = ActiveWorkbook();
    TExcelSheetData& sheet = ActiveSheet();
    // Merged cells are left out because their text may spread over several columns and would make
    // this one too wide.
    auto merged = [&sheet, column](int row) {
        return std::any_of(sheet.Merges.begin(), sheet.Merges.end(), [&](const TExcelMerge& m) {
            return column >= m.First.Column && column <= m.Last.Column && row >= m.First.Row && row <= m.Last.Row;
        });
    };
    double width = 0;
    for (int row = 1; row <= static_cast<int>(sheet.Rows.size()); ++row) {
        const TExcelCell* cell = sheet.FindCell(column, row);
        if (!cell || cell->Value.Kind == TExcelValue::KindEmpty || merged(row)) continue;
        int size = 11;
        if (cell->Font >= 0 && book.Fonts[static_cast<size_t>(cell->Font)].FontSize > 0)
            size = book.Fonts[static_cast<size_t>(cell->Font)].FontSize;
        // A character of an 11-point font is one unit of column width; padding of one.
        width = std::max(width, shownText(*cell).size() * size / 11.0 + 1);
    }
    // 255 is the largest column width Excel accepts.
    if (width > 0) sheet.Widths[column] = std::min(width, 255.0);
}

// The index is 1-based, unlike ActiveSheet, which is a position in the vector.
void TSimpleExcelApplication::RenameSheet(int index, const QString& name)
{
    TSimpleExcelWorkbook& book = ActiveWorkbook();
    if (index < 1 || index > static_cast<int>(book.Sheets.size()))
        fail(QStringLiteral("Nincs %1. munkalap").arg(index));
    TExcelSheetData* sheet = book.Sheets[static_cast<size_t>(index - 1)].get();
    CheckSheetName(book, name, sheet);
    sheet->Name = name;
}

// ---- The .xlsx writer ----

namespace
{

// Swaps the outer bytes, as colours are held with red lowest and the library wants it highest:
// 0x0000FF becomes 0xFF0000. Bits above the lower 24 are dropped.
lxw_color_t rgbOf(int bgr)
{
    const unsigned v = static_cast<unsigned>(bgr) & 0xFFFFFFu;
    return ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF);
}

// The line style is decided first; weight matters only for dashes and for styles not listed, where
// an unknown weight gives a thin line.
uint8_t borderStyle(const TExcelBorder& b)
{
    switch (b.LineStyle) {
    case 0:
    case -4142: // none
        return LXW_BORDER_NONE;
    case -4115: // dash
        return b.Weight == -4138 ? LXW_BORDER_MEDIUM_DASHED : LXW_BORDER_DASHED;
    case -4118: // dot
        return LXW_BORDER_DOTTED;
    case -4119: // double
        return LXW_BORDER_DOUBLE;
    default:
        break;
    }
    switch (b.Weight) {
    case 1:
        return LXW_BORDER_HAIR;
    case -4138:
        return LXW_BORDER_MEDIUM;
    case 4:
        return LXW_BORDER_THICK;
    default:
        return LXW_BORDER_THIN;
    }
}

// Gives cells of the same look one shared library format for the length of a save. The formats
// belong to the library's workbook, so they must not be used after workbook_close, and the Fonts
// list must not change meanwhile.
class TXlsxFormats
{
public:
    TXlsxFormats(lxw_workbook* workbook, const TSimpleExcelWorkbook& book) : m_workbook(workbook), m_book(book) {}

    lxw_format* For(const TExcelCell& cell)
    {
        QString numberFormat = cell.NumberFormat;
        // A date's own format is passed on as it stands; formats of other cells are in local
        // notation and need converting.
        if (cell.Value.Kind == TExcelValue::KindDate) {
            if (numberFormat.isEmpty()) numberFormat = QString::fromLatin1(ExcelDateFormat);
        } else {
            numberFormat = InvariantNumberFormat(numberFormat);
        }
        uint32_t borders = 0;
        // Packs the four edge styles into one number, a byte each, from left in the lowest byte to
        // bottom in the highest. A thin left edge (1) with a thick bottom one (5) gives
        // 0x05000001. The setters below unpack it in the same order.
        for (int e = 0; e < 4; ++e)
            borders |= static_cast<uint32_t>(borderStyle(cell.Borders[e])) << (e * 8);
        // nullptr means the library's default look, and lets writeSheet skip empty cells that have
        // no formatting.
        if (numberFormat.isEmpty() && cell.Alignment < 0 && cell.Font < 0 && borders == 0) return nullptr;
        // The font index can represent the font in the key because internFont gives equal fonts
        // the same index.
        Key key{numberFormat, cell.Alignment, cell.Font, borders};
        auto it = m_formats.find(key);
        if (it != m_formats.end()) return it->second;
        lxw_format* format = workbook_add_format(m_workbook);
        if (!numberFormat.isEmpty()) format_set_num_format(format, numberFormat.toUtf8().constData());
        if (cell.Alignment >= 0)
            format_set_align(format, cell.Alignment == 1   ? LXW_ALIGN_RIGHT
                                     : cell.Alignment == 2 ? LXW_ALIGN_CENTER
                                                           : LXW_ALIGN_LEFT);
        if (cell.Font >= 0) {
            const TSimpleExcelRangeStyle& font = m_book.Fonts[static_cast<size_t>(cell.Font)];
            if (!font.FontName.isEmpty()) format_set_font_name(format, font.FontName.toUtf8().constData());
            if (font.FontSize > 0) format_set_font_size(format, font.FontSize);
            if (font.StyleBits & 1) format_set_bold(format);
            if (font.StyleBits & 2) format_set_italic(format);
            if (font.FontColor != -1) format_set_font_color(format, rgbOf(font.FontColor));
        }
        if (borders) {
            format_set_left(format, static_cast<uint8_t>(borders & 0xFF));
            format_set_top(format, static_cast<uint8_t>((borders >> 8) & 0xFF));
            format_set_right(format, static_cast<uint8_t>((borders >> 16) & 0xFF));
            format_set_bottom(format, static_cast<uint8_t>((borders >> 24) & 0xFF));
        }
        m_formats.emplace(std::move(key), format);
        return format;
    }

private:
    struct Key
    {
        QString NumberFormat;
        int Alignment;
        int Font;
        uint32_t Borders;
        bool operator<(const Key& o) const
        {
            // The numbers are compared first, so the format text is looked at only when they are
            // all equal.
            return std::tie(Alignment, Font, Borders, NumberFormat) <
                   std::tie(o.Alignment, o.Font, o.Borders, o.NumberFormat);
        }
    };
    lxw_workbook* m_workbook;
    const TSimpleExcelWorkbook& m_book;
    std::map<Key, lxw_format*> m_formats;
};

void check(lxw_error error)
{
    if (error != LXW_NO_ERROR) fail(QString::fromUtf8(lxw_strerror(error)));
}

void writeSheet(lxw_worksheet* ws, const TExcelSheetData& sheet, TXlsxFormats& formats)
{
    // Merges have to come before the cells: worksheet_merge_range writes its own empty text into
    // the first cell and blanks into the others, and the loop below then puts the real value over
    // it. The other way round the value would be lost.
    for (const TExcelMerge& m : sheet.Merges) {
        const TExcelCell* first = sheet.FindCell(m.First.Column, m.First.Row);
        check(worksheet_merge_range(ws, static_cast<lxw_row_t>(m.First.Row - 1),
                                    static_cast<lxw_col_t>(m.First.Column - 1), static_cast<lxw_row_t>(m.Last.Row - 1),
                                    static_cast<lxw_col_t>(m.Last.Column - 1), "",
                                    first ? formats.For(*first) : nullptr));
    }
    QByteArray utf8;
    for (size_t r = 0; r < sheet.Rows.size(); ++r) {
        const std::vector<TExcelCell>& cells = sheet.Rows[r];
        for (size_t c = 0; c < cells.size(); ++c) {
            const TExcelCell& cell = cells[c];
            const auto row = static_cast<lxw_row_t>(r);
            const auto col = static_cast<lxw_col_t>(c);
            lxw_format* format = formats.For(cell);
            switch (cell.Value.Kind) {
            case TExcelValue::KindNumber:
            case TExcelValue::KindDate:
                check(worksheet_write_number(ws, row, col, cell.Value.Number, format));
                break;
            case TExcelValue::KindText:
                if (cell.Value.Text.isEmpty()) {
                    // A blank carries the formatting, such as borders, of a cell without content;
                    // an unformatted one is not written at all.
                    if (format) check(worksheet_write_blank(ws, row, col, format));
                } else {
                    utf8 = cell.Value.Text.toUtf8();
                    check(worksheet_write_string(ws, row, col, utf8.constData(), format));
                }
                break;
            case TExcelValue::KindBoolean:
                check(worksheet_write_boolean(ws, row, col, cell.Value.Number != 0, format));
                break;
            case TExcelValue::KindEmpty:
                if (format) check(worksheet_write_blank(ws, row, col, format));
                break;
            }
        }
    }
    for (const auto& [column, width] : sheet.Widths)
        check(worksheet_set_column(ws, static_cast<lxw_col_t>(column - 1), static_cast<lxw_col_t>(column - 1), width,
                                   nullptr));
}

QString saveError(const QString& fileName, const QString& reason)
{
    return QStringLiteral("A fájl nem menthető: %1 (%2)").arg(fileName, reason);
}

} // namespace

// Writes to a temporary file beside the target, flushes it and only then moves it to the target
// name, so a failure while writing leaves an existing target untouched. Throws when there is no
// active workbook or a step fails.
void TSimpleExcelApplication::SaveAs(const QString& fileName) const
{
    const TSimpleExcelWorkbook& book = ActiveWorkbook();
    // Holds the library's own working files and is deleted with them on return.
    QTemporaryDir scratch;
    if (!scratch.isValid()) throw platform::EOSError(saveError(fileName, scratch.errorString()), EIO);
    const QFileInfo target(fileName);
    // The target's own directory is used so that the final rename stays within one file system.
    QTemporaryFile temporary(target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                             QStringLiteral(".XXXXXX"));
    // Deletion is left to the remover below, which can be told to keep the file.
    temporary.setAutoRemove(false);
    if (!temporary.open()) {
        // errno is read at once, before building the message can change it.
        const int code = errno;
        throw platform::EOSError(saveError(fileName, temporary.errorString()), code ? code : EIO);
    }
    const QString temporaryName = temporary.fileName();
    temporary.close();
    // Deletes the temporary file on each way out after this point unless Keep was set, exceptions
    // included.
    struct TRemover
    {
        QString Name;
        bool Keep = false;
        ~TRemover()
        {
            if (!Keep) QFile::remove(Name);
        }
    } remover{temporaryName};

    // A named variable, because options only holds a raw pointer into it.
    QByteArray scratchPath = QFile::encodeName(scratch.path());
    lxw_workbook_options options{};
    options.tmpdir = scratchPath.data();
    lxw_workbook* workbook = workbook_new_opt(QFile::encodeName(temporaryName).constData(), &options);
    if (!workbook) throw platform::EOSError(saveError(fileName, QString::fromLocal8Bit(std::strerror(ENOMEM))), ENOMEM);
    try {
        TXlsxFormats formats(workbook, book);
        for (size_t i = 0; i < book.Sheets.size(); ++i) {
            const QByteArray name = book.Sheets[i]->Name.toUtf8();
            lxw_worksheet* ws = workbook_add_worksheet(workbook, name.constData());
            if (!ws) fail(saveError(fileName, QStringLiteral("munkalap: ") + book.Sheets[i]->Name));
            writeSheet(ws, *book.Sheets[i], formats);
            if (static_cast<int>(i) == book.ActiveSheet) worksheet_activate(ws);
        }
    } catch (...) {
        // workbook_close is also what frees the workbook, so it is called on failure too; whatever
        // it writes to the temporary file is deleted by the remover.
        workbook_close(workbook);
        throw;
    }
    // Cleared so that the code read after a failed close cannot be left over from an earlier call.
    errno = 0;
    const lxw_error closed = workbook_close(workbook);
    if (closed != LXW_NO_ERROR) {
        const int code = errno ? errno : EIO;
        throw platform::EOSError(
            saveError(fileName, QString::fromUtf8(lxw_strerror(closed)) + QStringLiteral(": ") +
                                    QString::fromLocal8Bit(std::strerror(code))),
            code);
    }
    // Flushes the contents to disk before the rename; otherwise a crash soon after could leave the
    // target name on incomplete data.
    const int fd = ::open(QFile::encodeName(temporaryName).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        // Saved before close, which may overwrite errno.
        const int code = errno;
        if (fd >= 0) ::close(fd);
        throw platform::EOSError(saveError(fileName, QString::fromLocal8Bit(std::strerror(code))), code);
    }
    ::close(fd);
    QString error;
    if (!platform::RenameIntoPlace(temporaryName, fileName, &error)) throw platform::EOSError(error, EIO);
    // Set only once the rename has succeeded, so that a failed one still has its temporary file
    // removed.
    remover.Keep = true;
}

} // namespace output
