#pragma once

#include "platform/StringList.h"

#include <QString>
#include <QStringList>

#include <vector>

// The sheet templates and summary-rule lists of the three template stores,
// for converters, editors, printing and field-code search alike. A template
// is a list of tab-separated lines: row number (with suffix letters), marker,
// label, then one field per value column (a field code, or on heading lines
// a column caption).
namespace returns
{

// Store 1 holds the 0608, 06081, 0658 and 06082 templates, store 2 the
// 06084 ones, store 3 the 0708 ones.
int TemplateStoreOfKind(int kind);
// The module folder of a store below the list-container root
// ("ListContainers", "ListContainers2", "ListContainers3"); empty otherwise.
QString TemplateStoreName(int store);
// Every container name of a store, sorted.
QStringList TemplateNames(int store);

// The lines of a template in the store of kind; nullptr when that store has
// no container of the name. The lines are shared, read-only data.
const platform::TStringList* SheetTemplate(int kind, const QString& name);
// Like SheetTemplate, looked up in one store.
const platform::TStringList* StoreTemplate(int store, const QString& name);

// Template name prefix of a kind's main or person sheets ("LC_0608A_",
// "LC_0608_"); empty for kinds without templates.
QString TemplatePrefix(int kind, bool mainSheet);
// The summary-rule list of a kind (kinds 1, 5, 6, 7); nullptr otherwise.
const platform::TStringList* SummaryRuleList(int kind);

// The page suffixes printed for a sheet, in order ("00", "01" ... or
// "06_1"); empty for kinds without templates.
QStringList PageSequence(int kind, bool mainSheet, bool correction);

enum class TTemplateMarker
{
    None,          // ordinary row
    Repeat,        // "*": repeated by the editors within a page instance
    Heading,       // "<*>": section heading with column captions
    Block,         // "<%>": block heading
    SubRow,        // "<@>": sub-row of the row above
    TwoColHeading, // "<x>"
    TwoColRow,     // "<+>"
    JoinedRow,     // "<!>": cells printed as one text
    ManyColRow,    // "<#>": month tables and lists
    MonthHeading,  // "<$>": captions I. to XII., Éves
    MonthNumbers,  // "<§>": month numbers 01 to 12
    Other,         // any other text in the marker field
};

// The marker of a marker field, judged on its first three characters.
TTemplateMarker MarkerOf(const QString& field);
// True for the markers whose lines are added to a print page unchanged.
bool IsHeadingMarker(TTemplateMarker marker);

// One template line taken apart.
struct TTemplateLine
{
    bool HasTab = false;   // lines without a tab are skipped by every reader
    QString RowField;      // "89ö", "162b", "" on headings
    QString RowNumber;     // the leading digits of RowField
    QString Suffixes;      // the letters after them: ö, D, b, R
    QString MarkerText;    // field 2 as written
    TTemplateMarker Marker = TTemplateMarker::None;
    QString Label;         // field 3
    QStringList Cells;     // fields 4 and following (captions on headings)

    bool IsTotalRow() const { return Suffixes.contains(QChar(0x00F6)); } // ö
    bool IsColumnDTotal() const { return Suffixes.contains(QLatin1Char('D')); }
    bool IsColumnHeadingRow() const { return Suffixes.contains(QLatin1Char('b')); }
    bool HasNoValueCells() const { return Suffixes.contains(QLatin1Char('R')); }
};

TTemplateLine ParseTemplateLine(const QString& line);

// True when text has the shape of a field code: "0", a page letter, four
// page-instance digits, a row-group letter, then three digits and "A" (header
// fields) or four digits, a column letter or digit and "A" (body fields).
bool IsFieldCodeShape(const QString& text);

// Renders one page instance of a template with the values of sheet into
// page (cleared first): headings unchanged, rows with their field codes
// (shifted to the instance) replaced by values, rows without a value only
// when printEmptyRows, sub-rows only under a row that had a value. In a
// correction of kind 1 the cells of "0B0001D", of kinds 5, 6 and 7 those of
// "0C0001C" print empty. True when the page got content.
bool RenderTemplatePage(const platform::TStringList& tmpl, const platform::TStringList& sheet, int kind,
                        int instance, bool printEmptyRows, bool correction, platform::TStringList& page);

// Where a field code stands in a kind's templates.
struct TTemplateHit
{
    QString Template;
    int Line = -1;
    int Column = 0; // 1 = the first value column
};

// Every occurrence of code (ignoring case) as a whole cell of the kind's
// templates whose names begin with prefix, stores in order, lines in order.
std::vector<TTemplateHit> FindCodeInTemplates(int kind, const QString& prefix, const QString& code);

} // namespace returns
