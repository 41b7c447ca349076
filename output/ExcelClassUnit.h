#pragma once

// Workbooks for the report's spreadsheet output. The classes keep the shape
// of a spreadsheet program's automation interface (application, workbooks,
// the active sheet, cells, ranges) over a workbook held in memory; the host
// saves it as an .xlsx file in one pass.

#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace output
{

// Spreadsheet limits; a cell beyond them raises instead of giving a broken file.
constexpr int ExcelMaxRows = 1048576;
constexpr int ExcelMaxColumns = 16384;

// Colours are $BBGGRR numbers as the report names them (16711680 is blue).
struct TSimpleExcelRangeStyle
{
    QString FontName;
    int FontSize = 0;
    int FontColor = -1; // -1: no colour set
    unsigned char StyleBits = 0; // 1 bold, 2 italic
};

struct TExcelCellRef
{
    int Column = 0;
    int Row = 0;
};

void MakeCellRef(int column, int row, TExcelCellRef& cell);
// "A".."Z", "AA".."ZZ", then "AAA" and on.
QString ColumnLetters(int column);
QString CellName(const TExcelCellRef& cell);
QString RangeName(const TExcelCellRef& first, const TExcelCellRef& last);
// "B3" or "A1:C4" into its corners; raises on a malformed or out-of-range reference.
void ParseRangeName(const QString& text, TExcelCellRef& first, TExcelCellRef& last);

// A report format in the spreadsheet's local form: "###,##0.00 Ft" gives
// "### ##0,00\ [$Ft]".
QString ToExcelNumberFormat(const QString& format);
// A local number format ("### ##0,00\ [$Ft]") in the file's invariant syntax
// ("###,##0.00\ [$Ft]"): blanks and commas of the number part only.
QString InvariantNumberFormat(const QString& localFormat);

// Dates are the 1900 system's serials.
constexpr const char* ExcelDateFormat = "yyyy. mm. dd.";

struct TExcelValue
{
    enum TKind : unsigned char
    {
        KindEmpty,
        KindNumber,
        KindText,
        KindDate,
        KindBoolean,
    };
    TKind Kind = KindEmpty;
    double Number = 0;
    QString Text;

    static TExcelValue OfNumber(double value) { return {TExcelValue::KindNumber, value, QString()}; }
    static TExcelValue OfText(const QString& value) { return {TExcelValue::KindText, 0, value}; }
    static TExcelValue OfDate(double serial) { return {TExcelValue::KindDate, serial, QString()}; }
    static TExcelValue OfBoolean(bool value) { return {TExcelValue::KindBoolean, value ? 1.0 : 0.0, QString()}; }
};

struct TExcelBorder
{
    int LineStyle = 0; // 0: none
    int Weight = 0;
};

struct TExcelCell
{
    TExcelValue Value;
    QString NumberFormat;  // local form; empty is "General"
    signed char Alignment = -1; // -1 none, 0 left, 1 right, 2 centre
    int Font = -1; // index into the workbook's fonts, -1 the default
    TExcelBorder Borders[4]; // left, top, right, bottom
};

struct TExcelMerge
{
    TExcelCellRef First, Last;
};

struct TExcelSheetData
{
    QString Name;
    // Rows of cells, both 1-based positions stored at index - 1.
    std::vector<std::vector<TExcelCell>> Rows;
    std::vector<TExcelMerge> Merges;
    std::map<int, double> Widths; // column -> width in characters

    TExcelCell& Cell(int column, int row); // made on demand
    const TExcelCell* FindCell(int column, int row) const;
};

class TSimpleExcelApplication;

class TExcelWorksheet
{
public:
    // Adds a sheet before the active one, makes it active and names it.
    TExcelWorksheet(TSimpleExcelApplication* application, const QString& name);
    TSimpleExcelApplication* Application() const { return m_application; }

private:
    TSimpleExcelApplication* m_application;
};

class TSimpleExcelWorkbook
{
public:
    explicit TSimpleExcelWorkbook(TSimpleExcelApplication* application) : m_application(application) {}
    TSimpleExcelApplication* Application() const { return m_application; }
    TExcelWorksheet* AddWorksheet(const QString& name, bool deleteOthers);
    int WorksheetCount() const { return static_cast<int>(m_worksheets.size()); }

    // The workbook's contents: sheets in order, the active one, the fonts.
    std::vector<std::unique_ptr<TExcelSheetData>> Sheets;
    int ActiveSheet = 0;
    std::vector<TSimpleExcelRangeStyle> Fonts;

private:
    TSimpleExcelApplication* m_application;
    std::vector<std::unique_ptr<TExcelWorksheet>> m_worksheets;
};

class TSimpleExcelApplication
{
public:
    TSimpleExcelApplication() = default;
    TSimpleExcelApplication(const TSimpleExcelApplication&) = delete;
    TSimpleExcelApplication& operator=(const TSimpleExcelApplication&) = delete;

    // The host's: a new workbook holding one sheet of that name, made the active workbook.
    TSimpleExcelWorkbook* AddWorkbook(const QString& firstSheetName);
    // The workbook at Index (0-based); null outside the list.
    TSimpleExcelWorkbook* Workbooks(int index) const;
    int WorkbookCount() const { return static_cast<int>(m_workbooks.size()); }
    // Raise when there is no workbook.
    TSimpleExcelWorkbook& ActiveWorkbook() const;
    TExcelSheetData& ActiveSheet() const;

    void SetCellValue(int column, int row, const TExcelValue& value);
    void SetCellAlignment(int column, int row, int alignment);
    void SetCellNumberFormat(int column, int row, const QString& format);
    void SetCellTextFormat(int column, int row);
    static void SetStyle(TSimpleExcelRangeStyle& style, const QString& fontName, unsigned char styleBits, int size);
    void ApplyRangeStyle(const QString& rangeText, const TSimpleExcelRangeStyle& style, bool withColor);
    void MergeRange(const TExcelCellRef& first, const TExcelCellRef& last);
    // Edges: 1 left, 2 top, 4 right, 8 bottom.
    void SetRangeBorders(const QString& rangeText, int edges, int lineStyle, int weight);
    void MoveActiveSheet(int position);
    void AutoFitColumn(int column);
    // Sheet Index (1-based) of the active workbook gets Name.
    void RenameSheet(int index, const QString& name);

    // Writes the active workbook as .xlsx: to a temporary file beside the
    // target, renamed into place; the writer's scratch files go to a private
    // folder. Raises with the system's reason.
    void SaveAs(const QString& fileName) const;

    TSimpleExcelRangeStyle Style;
    int ExcelRow = 1;
    int ExcelColumn = 1;

private:
    friend class TExcelWorksheet;
    std::vector<std::unique_ptr<TSimpleExcelWorkbook>> m_workbooks;
    int m_activeWorkbook = -1;
};

// Raises when Excel would refuse the name as a sheet name of the workbook
// (empty, over 31 characters, one of []:*?/\, or taken, ignoring case).
void CheckSheetName(const TSimpleExcelWorkbook& workbook, const QString& name, const TExcelSheetData* renamed);

} // namespace output
