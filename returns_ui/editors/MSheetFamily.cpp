/*
 * Describes the 06082, 06084 and 0708 person sheets as data and runs them with one engine,
 * TMSheet. The key tests at the top feed the cell type and edit mask functions, which Tables()
 * applies to the field codes found in the page templates. A spec is built on first request and
 * then shared; rulesOf turns it into the grid engine's rules. Open gathers the month marks into
 * one list field before the pages are built, and StoreAll writes cells and header back and, on a
 * final store, splits the lists into marks again.
 */
#include "returns_ui/editors/MSheetFamily.h"

#include "returns/Form_A0708.h"
#include "returns/SheetTemplates.h"
#include "returns/convert/k06082/Form_A06082.h"
#include "returns/convert/k06084/Form_A06084.h"

#include <set>

namespace returns_ui
{

namespace
{

// --- The rule tables ------------------------------------------------------
//
// A key is "0E0151AA": sheet and row (characters 1-6), column letter
// (character 7) and "A"; or "0E008A" for the fields of an instance's head.

QString sheetRow(const QString& key)
{
    // "0E0151AA" gives "0E0151", the form in which inRows compares its bounds.
    return key.left(6);
}

QChar column(const QString& key)
{
    // A head key such as "0E008A" has no column letter and gives a null character.
    return key.size() >= 8 ? key.at(6) : QChar();
}

QString rowOf(const QString& key)
{
    // Serves both key forms: "0E0151AA" gives "0151" and "0E008A" gives "008A". rowIn then lets
    // only the six-character form through.
    return key.mid(2, 4);
}

// The whole key must match, letter case included, so the column is always part of the test.
bool oneOf(const QString& key, std::initializer_list<const char*> keys)
{
    for (const char* k : keys)
        if (key == QLatin1String(k)) return true;
    return false;
}

// Sheet and row from..to (same sheet letter), column among columns (any
// when empty).
bool inRows(const QString& key, const char* from, const char* to, const char* columns = "")
{
    // Head keys have six characters and never match a row range.
    if (key.size() < 8) return false;
    const QString sr = sheetRow(key);
    // Plain text comparison is enough because the row number has a fixed four digits after the
    // sheet code. Both ends belong to the range: from "0F0182" to "0F0202" takes in row 0202 and
    // leaves out 0203.
    if (sr < QLatin1String(from) || sr > QLatin1String(to)) return false;
    if (!*columns) return true;
    const QChar c = column(key);
    for (const char* p = columns; *p; ++p)
        if (c == QLatin1Char(*p)) return true;
    return false;
}

// Matches only the fields of an instance's head, whatever the sheet. "0F008A" and "0K008A" both
// match "008A", while a cell key of eight characters never does.
bool rowIn(const QString& key, std::initializer_list<const char*> rows)
{
    const QString r = rowOf(key);
    if (key.size() != 6) return false;
    for (const char* row : rows)
        if (r == QLatin1String(row)) return true;
    return false;
}

const QString DateMask = QStringLiteral("####/##/##");
const QString PercentMask = QStringLiteral("90.09;0;_");

// --- 06084 ----------------------------------------------------------------

bool dates06084(const QString& k)
{
    return oneOf(k, {"0D0121AA", "0G0206AA", "0G0206CA", "0I0261AA", "0I0261CA", "0J0308AA", "0J0308CA", "0J0317AA",
                     "0J0317CA", "0K0337AA", "0K0337CA"});
}

// Only columns B and C hold dates in these rows. Column A of the same rows is a string, which the
// type and mask functions settle separately.
bool dateRows06084(const QString& k)
{
    return inRows(k, "0F0182", "0F0202", "BC") || inRows(k, "0H0237", "0H0257", "BC");
}

// --- 06082 ----------------------------------------------------------------

bool dates06082(const QString& k)
{
    return oneOf(k, {"0D0141AA", "0G0235AA", "0G0235CA", "0I0301AA", "0I0301CA", "0I0316AA", "0I0316CA", "0J0341AA",
                     "0J0341CA", "0J0351AA", "0J0351CA", "0K0371AA", "0K0371CA"});
}

// --- 0708 -----------------------------------------------------------------

bool dates0708(const QString& k)
{
    return oneOf(k, {"0D0441AA", "0H0559AA", "0H0559CA", "0K0640AA", "0K0640CA", "0L0660AA", "0L0660CA", "0M0694AA",
                     "0M0694CA", "0M0712AA", "0M0712CA", "0O0740AA", "0O0740CA"});
}

bool cRows0708(const QString& k)
{
    return inRows(k, "0P0787", "0P0801", "C");
}

} // namespace

// The tests run from the special to the general, and a key that none of them names is an integer.
// "0F0202BA" is a date, "0F0202AA" a string, and "0F0203BA" an integer, because the date rows end
// at 0202 and only column A of row 0203 is listed.
quint8 CellType06084(const QString& k)
{
    if (dates06084(k) || dateRows06084(k)) return output::sctDate;
    if (oneOf(k, {"0B0067AA", "0C0110AA", "0D0122AA", "0D0136AA", "0D0137AA", "0D0138AA", "0E0151AA", "0E0151CA",
                  "0F0204BA", "0F0205BA", "0H0259BA", "0H0260BA", "0J0300AA", "0J0300CA", "0K0321AA", "0K0321CA",
                  "0L0385CA"}))
        return output::sctString;
    if (inRows(k, "0F0182", "0F0203", "A") || inRows(k, "0H0237", "0H0258", "A")) return output::sctString;
    if (rowIn(k, {"008A", "009A"})) return output::sctString;
    return output::sctInteger;
}

// An empty result means no mask, and Tables() then stores none. The mask does not follow from the
// type: "0E0161AA" is an integer cell and still has the mask "9".
QString EditMask06084(const QString& k)
{
    if (dates06084(k) || dateRows06084(k)) return DateMask;
    if (oneOf(k, {"0B0067AA", "0D0137AA", "0F0203AA", "0H0258AA"})) return QStringLiteral("A");
    if (oneOf(k, {"0E0151AA", "0E0151CA", "0J0300AA", "0J0300CA", "0K0321AA", "0K0321CA"})) return PercentMask;
    if (oneOf(k, {"0E0161AA", "0E0162AA", "0E0164AA", "0E0166AA", "0E0167AA", "0G0216AA", "0G0217AA", "0G0219AA",
                  "0G0221AA", "0G0222AA", "0I0283AA", "0I0284AA", "0I0286AA", "0I0288AA", "0I0289AA", "0J0302AA",
                  "0J0303AA", "0J0310AA", "0J0311AA"}))
        return QStringLiteral("9");
    // The row ranges stop short of the rows whose column A takes another length. "0F0184AA" gets
    // "99", while "0F0183AA" falls through to "9999" and "0F0200AA" to "99999".
    if (oneOf(k, {"0C0110AA", "0D0122AA", "0D0131AA"}) || inRows(k, "0F0184", "0F0199", "A") ||
        inRows(k, "0H0239", "0H0254", "A") || rowIn(k, {"008A", "009A"}))
        return QStringLiteral("99");
    if (oneOf(k, {"0F0205BA", "0H0260BA"})) return QStringLiteral("999");
    if (oneOf(k, {"0F0182AA", "0F0183AA", "0F0201AA", "0F0202AA", "0F0204BA", "0H0237AA", "0H0238AA", "0H0256AA",
                  "0H0257AA", "0H0259BA"}))
        return QStringLiteral("9999");
    if (oneOf(k, {"0F0200AA", "0H0255AA"})) return QStringLiteral("99999");
    if (k == QLatin1String("0D0136AA")) return QStringLiteral("999999");
    return QString();
}

// In rows 0271 to 0290 of sheet H, columns B and C are dates and column A is a string. Rows 0201
// to 0221 of sheet F are strings in whatever column, since no column is named there.
quint8 CellType06082(const QString& k)
{
    if (dates06082(k) || inRows(k, "0H0271", "0H0290", "BC")) return output::sctDate;
    if (oneOf(k, {"0B0082AA", "0B0086AA", "0B0087AA", "0B0089AA", "0B0090AA", "0D0142AA", "0D0152AA", "0D0158AA",
                  "0E0171AA", "0E0171CA", "0E0178AA", "0E0179AA", "0E0181AA", "0E0182AA", "0G0245AA", "0G0246AA",
                  "0G0248AA", "0G0250AA", "0G0251AA", "0J0331AA", "0J0331CA", "0K0356AA", "0K0356CA", "0L0406CA"}))
        return output::sctString;
    if (inRows(k, "0F0201", "0F0221") || inRows(k, "0H0271", "0H0291", "A")) return output::sctString;
    if (rowIn(k, {"008A", "009A"})) return output::sctString;
    return output::sctInteger;
}

// The first match decides, so a key belongs in one list only. In row 0201 of sheet F, column A
// gets "9999" while B and C get "99".
QString EditMask06082(const QString& k)
{
    if (dates06082(k) || inRows(k, "0H0271", "0H0290", "BC")) return DateMask;
    if (oneOf(k, {"0B0082AA", "0B0086AA", "0B0087AA", "0B0089AA", "0B0090AA", "0F0221AA", "0H0291AA"}))
        return QStringLiteral("A");
    if (oneOf(k, {"0K0356AA", "0K0356CA"})) return PercentMask;
    if (oneOf(k, {"0E0178AA", "0E0179AA", "0E0181AA", "0E0182AA", "0G0245AA", "0G0246AA", "0G0248AA", "0G0250AA",
                  "0G0251AA", "0J0333AA", "0J0334AA", "0J0343AA", "0J0344AA"}))
        return QStringLiteral("9");
    // The range of sheet F compares the whole key in character order.
    if (oneOf(k, {"0C0130AA", "0D0142AA", "0D0152AA", "0E0171AA", "0E0171CA", "0F0201BA", "0F0201CA", "0F0202BA",
                  "0F0202CA", "0F0217BA", "0F0217CA", "0F0218BA", "0F0218CA", "0F0219BA", "0F0219CA", "0F0220BA",
                  "0F0220CA", "0J0331AA", "0J0331CA"}) ||
        inRows(k, "0H0273", "0H0286", "A") ||
        (k >= QLatin1String("0F0203AA") && k <= QLatin1String("0F0216CA")) || rowIn(k, {"008A", "009A"}))
        return QStringLiteral("99");
    if (oneOf(k, {"0F0223BA", "0H0293BA"})) return QStringLiteral("999");
    if (oneOf(k, {"0F0201AA", "0F0202AA", "0F0219AA", "0F0220AA", "0F0222BA", "0H0271AA", "0H0272AA", "0H0289AA",
                  "0H0290AA", "0H0292BA"}))
        return QStringLiteral("9999");
    if (oneOf(k, {"0F0217AA", "0F0218AA", "0H0287AA", "0H0288AA"})) return QStringLiteral("99999");
    if (k == QLatin1String("0D0157AA")) return QStringLiteral("999999");
    return QString();
}

// The row ranges differ by sheet: rows 0531 to 0551 of G are strings in whatever column, while
// rows 0611 to 0631 of J are dates in B and C and strings in A.
quint8 CellType0708(const QString& k)
{
    if (dates0708(k) || inRows(k, "0J0611", "0J0631", "BC")) return output::sctDate;
    // "0D0459AA" and "0E0474AA" are the fields into which ComposeCodeList writes a month list such
    // as "1,2,12", so they have to be strings.
    if (oneOf(k, {"0D0459AA", "0E0474AA", "0F0501AA", "0F0501CA", "0G0552AA", "0J0632AA", "0M0680AA", "0M0680CA",
                  "0N0720AA", "0N0720CA", "0P0785CA"}) ||
        cRows0708(k))
        return output::sctString;
    if (inRows(k, "0G0531", "0G0551") || inRows(k, "0J0611", "0J0631", "A")) return output::sctString;
    if (rowIn(k, {"008A", "009A", "010A", "011A"})) return output::sctString;
    return output::sctInteger;
}

// Keep this in step with CellType0708, which uses the same date test and the same C rows. Here the
// C rows of sheet P share the percent mask, although their type is string.
QString EditMask0708(const QString& k)
{
    if (dates0708(k) || inRows(k, "0J0611", "0J0631", "BC")) return DateMask;
    if (oneOf(k, {"0G0552AA", "0J0632AA"})) return QStringLiteral("A");
    if (oneOf(k, {"0N0720AA", "0N0720CA"}) || cRows0708(k)) return PercentMask;
    if (oneOf(k, {"0B0382AA", "0B0386AA", "0B0387AA", "0B0388AA", "0E0462AA", "0F0508AA", "0F0509AA", "0F0510AA",
                  "0F0514AA", "0F0515AA", "0H0573AA", "0H0574AA", "0H0575AA", "0H0579AA", "0H0581AA", "0H0582AA",
                  "0H0584AA", "0H0585AA", "0M0682AA", "0M0683AA", "0M0684AA", "0M0696AA", "0M0697AA", "0M0698AA"}) ||
        rowIn(k, {"008A"}))
        return QStringLiteral("9");
    // "0D0458AA" and "0E0473AA" are the count fields of the month lists. SplitCodeList writes at
    // most 12 there, which fits two digits.
    if (oneOf(k, {"0C0430AA", "0D0442AA", "0D0458AA", "0E0473AA", "0F0501AA", "0F0501CA", "0M0680AA", "0M0680CA"}) ||
        inRows(k, "0G0534", "0G0548", "A") || inRows(k, "0G0531", "0G0551", "BC") ||
        inRows(k, "0J0614", "0J0628", "A") || rowIn(k, {"009A", "010A", "011A"}))
        return QStringLiteral("99");
    if (oneOf(k, {"0F0510BA", "0F0511BA", "0F0512BA", "0G0554BA", "0H0575BA", "0H0576BA", "0H0577BA", "0J0634BA",
                  "0M0684BA", "0M0685BA", "0N0729BA", "0N0730BA", "0O0752BA", "0O0753BA", "0M0698BA", "0M0699BA"}))
        return QStringLiteral("999");
    if (oneOf(k, {"0G0531AA", "0G0532AA", "0G0533AA", "0G0551AA", "0G0553BA", "0J0611AA", "0J0612AA", "0J0613AA",
                  "0J0631AA", "0J0633BA"}))
        return QStringLiteral("9999");
    if (oneOf(k, {"0G0549AA", "0G0550AA", "0J0629AA", "0J0630AA"})) return QStringLiteral("99999");
    if (k == QLatin1String("0D0457AA")) return QStringLiteral("999999");
    return QString();
}

// --- Members ----------------------------------------------------------------

namespace
{

QString two(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

// A total cell: every cell of a "ö" line; on a "D" line the cells of the
// difference column.
std::function<bool(const QString&, const QString&)> totalRule(const TMSheetSpec& spec)
{
    // The strings are copied into the returned function, so it does not hold on to the spec. Sheet
    // 0B compares with the first column and other sheets with the second, which falls back to the
    // first when left empty.
    const QString sheetB = spec.DifferenceColumn;
    const QString others =
        spec.DifferenceColumnOtherSheets.isEmpty() ? spec.DifferenceColumn : spec.DifferenceColumnOtherSheets;
    return [sheetB, others](const QString& row, const QString& code) {
        if (row.contains(QChar(0x00F6))) return true;
        if (!row.contains(QLatin1Char('D'))) return false;
        // A full field code such as "0E0001E0474BA" has its column in characters 12 and 13, here
        // "BA".
        const QString col = code.mid(11, 2);
        return code.startsWith(QLatin1String("0B")) ? col == sheetB : col == others;
    };
}

using TLookup = std::function<QString(const QString&)>;

// The converter's routines of a form.
void setRoutines(TMSheetSpec& s, void (*cleanUp)(platform::TStringList&), void (*headers)(platform::TStringList&),
                 qint64 (*total)(const TLookup&, const QString&, bool&))
{
    s.CleanUp = cleanUp;
    s.SetPageHeaders = headers;
    // The form's routine also reports whether there was a value at all. The engine's hook has no
    // place for that, so the flag is dropped and only the sum is passed on.
    s.ComputeTotal = [total](const TLookup& value, const QString& code) {
        bool hasValue = false;
        return total(value, code, hasValue);
    };
}

// The pages of the 06082 and 06084 sheets: 03 to 05 once, then eight
// dynamic pages on sheets E to L.
std::vector<TMPageSpec> pages0608x(const QString& form, const std::vector<std::vector<int>>& widths,
                                   const std::vector<int>& firstCols)
{
    // The five arrays are read with the same index, as are the width and column lists, and none is
    // checked for length: a new page needs an entry in each. Index 3 gives tag 6, sheet "0E",
    // caption "< 06-1 >" and pager suffix "61".
    const char* names[] = {"03", "04", "05", "06-01", "06-02", "07-01", "07-02", "08", "09", "10", "11"};
    const char* templates[] = {"03", "04", "05", "06_1", "06_2", "07_1", "07_2", "08", "09", "10", "11"};
    const char* tabs[] = {"03", "04", "05", "061", "062", "071", "072", "08", "09", "10", "11"};
    const char* captions[] = {"03", "04", "05", "06-1", "06-2", "07-1", "07-2", "08", "09", "10", "11"};
    const char* suffixes[] = {"", "", "", "61", "62", "71", "72", "8", "9", "10", "11"};
    std::vector<TMPageSpec> pages;
    for (int i = 0; i < 11; ++i) {
        TMPageSpec p;
        p.Tag = i + 3;
        // The letters run on from B, so the eleven pages take sheets 0B to 0L.
        p.Sheet = QStringLiteral("0") + QChar(QLatin1Char(char('B' + i)));
        p.Template = QStringLiteral("LC_") + form + QLatin1Char('_') + QLatin1String(templates[i]);
        p.Name = QLatin1String(names[i]);
        p.TabName = QStringLiteral("P_") + form + QLatin1Char('_') + QLatin1String(tabs[i]);
        p.TabCaption = QStringLiteral("< ") + QLatin1String(captions[i]) + QStringLiteral(" >");
        p.GridName = QStringLiteral("SS_") + form + QLatin1Char('_') + QLatin1String(tabs[i]);
        p.PagerSuffix = QLatin1String(suffixes[i]);
        p.Widths = widths[size_t(i)];
        // Indexes 0 to 2 are the pages 03 to 05, which occur once.
        p.Dynamic = i >= 3;
        p.FirstCol = firstCols[size_t(i)];
        pages.push_back(p);
    }
    return pages;
}

TMSheetSpec make06084()
{
    TMSheetSpec s;
    s.Kind = 6;
    s.Form = QStringLiteral("06084");
    s.CaptionPattern = QStringLiteral("  [  06084M - %D  ]");
    // The number of widths is also the number of grid columns, because TMSheet's constructor takes
    // the column count from it. The last list names the column where the cursor starts on a page.
    s.Pages = pages0608x(s.Form,
                         {{498, 80, 80, 80},
                          {335, 80, 80, 80, 80, 80},
                          {416, 80, 80, 80, 80},
                          {578, 80, 80},
                          {498, 80, 80, 80},
                          {578, 80, 80},
                          {498, 80, 80, 80},
                          {579, 80, 80},
                          {578, 80, 80},
                          {579, 80, 80},
                          {373, 80, 285}},
                         {3, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1});
    s.StartField = QStringLiteral("B008A");
    // The second string is the count field. It is empty here, so SplitCodeList writes no count for
    // this form.
    s.CodeLists = {{QStringLiteral("0D0001D0138"), QString()}};
    s.CellType = CellType06084;
    s.EditMask = EditMask06084;
    // Of the month fields of row 138 only the first is a cell: it holds the list.
    s.SkipCode = [](const QString& code) {
        // Columns B to L stand for months 2 to 12, so "0D0001D0138CA", the mark of March, is
        // skipped while "0D0001D0138AA" is kept.
        if (code.size() < 13 || code.mid(7, 4) != QLatin1String("0138")) return false;
        const QChar c = code.at(11);
        return c >= QLatin1Char('B') && c <= QLatin1Char('L');
    };
    setRoutines(s, returns::Form_A06084::CleanUpPersonSheet, returns::Form_A06084::SetPageHeaders,
                returns::Form_A06084::ComputeTotalFieldOf);
    return s;
}

// No SkipCode is set for this form, so the hook stays as TMSheetSpec leaves it.
TMSheetSpec make06082()
{
    TMSheetSpec s;
    s.Kind = 5;
    s.Form = QStringLiteral("06082");
    s.CaptionPattern = QStringLiteral("  [  06082M - %D  ]");
    s.Pages = pages0608x(s.Form,
                         {{417, 80, 80, 80, 80},
                          {335, 80, 80, 80, 80, 80},
                          {676, 80},
                          {578, 80, 80},
                          {498, 80, 80, 80},
                          {578, 80, 80},
                          {498, 80, 80, 80},
                          {579, 80, 80},
                          {578, 80, 80},
                          {579, 80, 80},
                          {373, 80, 302}},
                         {4, 4, 1, 2, 2, 2, 2, 2, 2, 2, 1});
    s.StartField = QStringLiteral("B008A");
    s.CodeLists = {{QStringLiteral("0D0001D0158"), QString()}};
    s.CellType = CellType06082;
    s.EditMask = EditMask06082;
    setRoutines(s, returns::Form_A06082::CleanUpPersonSheet, returns::Form_A06082::SetPageHeaders,
                returns::Form_A06082::ComputeTotalFieldOf);
    return s;
}

TMSheetSpec make0708()
{
    TMSheetSpec s;
    s.Kind = 7;
    s.Form = QStringLiteral("0708");
    s.CaptionPattern = QStringLiteral("  [  0708M - %D  ]");
    struct
    {
        int tag;
        const char* sheet;
        const char* name; // page name; template and tab names follow it
        std::vector<int> widths;
        int firstCol;
        const char* suffix;
    } const table[] = {
        {4, "0B", "04", {397, 85, 85, 85, 85}, 4, ""},
        {5, "0C", "05", {336, 80, 80, 80, 80, 80}, 2, ""},
        {6, "0D", "06", {671, 85}, 1, ""},
        {7, "0E", "07", {514, 80, 80, 80}, 3, ""},
        {8, "0F", "08-01", {483, 85, 85, 85}, 1, "81"},
        {9, "0G", "08-02", {498, 80, 80, 80}, 1, "82"},
        {10, "0H", "09-01", {497, 80, 80, 80}, 1, "91"},
        {11, "0I", "09-02", {659, 80}, 1, "92"},
        {12, "0J", "09-03", {498, 80, 80, 80}, 1, "93"},
        {13, "0K", "10-01", {584, 85, 85}, 1, "101"},
        {14, "0L", "10-02", {584, 85, 85}, 1, "102"},
        {15, "0M", "11", {498, 80, 80, 80}, 1, "11"},
        {16, "0N", "12-01", {568, 85, 85}, 1, "121"},
        {17, "0O", "12-02", {569, 85, 85}, 1, "122"},
        {18, "0P", "13", {398, 80, 261}, 1, "13"},
        {19, "0Q", "14", {594, 80, 80}, 1, ""},
    };
    for (const auto& t : table) {
        TMPageSpec p;
        p.Tag = t.tag;
        p.Sheet = QLatin1String(t.sheet);
        const QString name = QLatin1String(t.name);
        // The name serves two spellings: "08-01" becomes "08_1" for template and grid, and "081"
        // for the tab. A name without "-0", such as "13", stays the same in both.
        QString under = name;
        under.replace(QLatin1String("-0"), QLatin1String("_"));
        p.Template = QStringLiteral("LC_0708_") + under;
        p.Name = name;
        p.TabName = QStringLiteral("P_0708_") + QString(name).remove(QLatin1String("-0"));
        p.TabCaption = name;
        p.GridName = QStringLiteral("SS_0708_") + under;
        p.PagerSuffix = QLatin1String(t.suffix);
        p.Widths = t.widths;
        // Tags 8 to 18 are the pages with copies, sheets 0F to 0P. Tag 19 comes after them but
        // occurs once, so its group is -1.
        p.Dynamic = t.tag >= 8 && t.tag <= 18;
        p.FirstCol = t.firstCol;
        s.Pages.push_back(p);
    }
    s.StartField = QStringLiteral("B009A");
    s.LastInstanceCurrent = true;
    // Here the months have a count field as well, which SplitCodeList fills with the number of
    // marks.
    s.CodeLists = {{QStringLiteral("0D0001D0459"), QStringLiteral("0D0001C0458AA")},
                   {QStringLiteral("0E0001F0474"), QStringLiteral("0E0001E0473AA")}};
    s.TrimListValues = true;
    // Cleaning up has to wait until the lists are split into month marks; StoreAll reads this flag
    // to choose the order.
    s.CleanUpAfterSplit = true;
    s.RecalculateBeforeFinal = true;
    s.SentencePager = true;
    s.DifferenceColumnOtherSheets = QStringLiteral("BA");
    s.DeveloperMode = false;
    s.CellType = CellType0708;
    s.EditMask = EditMask0708;
    // The pensioner field of every instance is written back, "0" included.
    for (char sheet = 'F'; sheet <= 'P'; ++sheet)
        s.AlwaysStored << QStringLiteral("0") + QChar(QLatin1Char(sheet)) + QStringLiteral("008A");
    setRoutines(s, returns::Form_A0708::CleanUpPersonSheet, returns::Form_A0708::SetPageHeaders,
                returns::Form_A0708::ComputeTotalFieldOf);
    return s;
}

} // namespace

// The static is built at the first call and lives until the program ends. Dialogs and engines keep
// references to it, so the spec must not be changed or returned by value.
const TMSheetSpec& Spec06084()
{
    static const TMSheetSpec spec = make06084();
    return spec;
}

const TMSheetSpec& Spec06082()
{
    static const TMSheetSpec spec = make06082();
    return spec;
}

const TMSheetSpec& Spec0708()
{
    static const TMSheetSpec spec = make0708();
    return spec;
}

// Null for an unknown tag, so the caller has to test it as TMSheetDialog::FirstCell does. The
// pointer is into Pages and holds only while that list is unchanged.
const TMPageSpec* TMSheetSpec::Page(int tag) const
{
    for (const TMPageSpec& p : Pages)
        if (p.Tag == tag) return &p;
    return nullptr;
}

// Works out type and mask once for the cells named in the templates and keeps the result. Pages,
// CellType, EditMask and AlwaysStored have to be complete before the first call, since later
// changes would not be seen.
const TCellTables& TMSheetSpec::Tables() const
{
    if (m_tables) return *m_tables;
    auto t = std::make_shared<TCellTables>();
    platform::TStringList pieces;
    for (const TMPageSpec& p : Pages) {
        const platform::TStringList* tmpl = returns::SheetTemplate(Kind, p.Template);
        if (!tmpl) continue;
        for (int i = 0; i < tmpl->Count(); ++i) {
            returns::SplitText(QLatin1Char('\t'), tmpl->Strings(i), &pieces);
            // A usable line has a first piece that is not empty and its field codes from the
            // fourth piece on; other lines are passed over.
            if (pieces.Count() < 4 || pieces.Strings(0).isEmpty()) continue;
            for (int k = 3; k < pieces.Count(); ++k) {
                const QString key = FieldKey(pieces.Strings(k));
                if (key.size() < 6) continue;
                t->Types.insert(key, CellType(key));
                const QString mask = EditMask(key);
                // Cells without a mask get no entry, so looking up a key in Masks also tells
                // whether there is one.
                if (!mask.isEmpty()) t->Masks.insert(key, mask);
            }
        }
    }
    for (const QString& key : AlwaysStored)
        t->AlwaysStored.insert(key);
    m_tables = t;
    return *m_tables;
}

// --- Month lists --------------------------------------------------------------

namespace
{

QString letterCode(const TMCodeList& list, int month)
{
    // Month 1 is A and month 12 is L: row "0D0001D0138" with month 3 gives "0D0001D0138CA".
    return list.Row + QChar(QLatin1Char(char('A' + month - 1))) + QLatin1Char('A');
}

} // namespace

// Turns the twelve month fields into one text in the January field: marks in A, C and L give
// "1,3,12". Any value that is not empty counts as a mark. The sheet must still hold separate
// marks, because a January field that already holds a list such as "2,3" would itself count as
// month 1.
void ComposeCodeList(platform::TStringList& sheet, const TMCodeList& list, bool trimValues)
{
    QStringList months;
    for (int m = 1; m <= 12; ++m) {
        QString v = sheet.Values(letterCode(list, m));
        // With trimming, a field that holds only blanks is no mark; without it, a blank counts as
        // one.
        if (trimValues) v = v.trimmed();
        if (!v.isEmpty()) months << QString::number(m);
    }
    // January's own mark has been read by now, so its field can be overwritten with the list.
    sheet.SetValues(letterCode(list, 1), months.join(QLatin1Char(',')));
}

// The reverse of ComposeCodeList. "1, 3,12" becomes ",1,3,12,", puts "X" in A, C and L and gives a
// count of 3. A month named twice is marked and counted once, and text that is not a month from 1
// to 12 is dropped.
void SplitCodeList(TFieldSheet& sheet, const TMCodeList& list)
{
    // The outer commas let each month be sought as ",1,", so that 1 is not found inside 11 or 12.
    // The text is taken before the loop, whose first step removes the January field it came from.
    QString text = QLatin1Char(',') + sheet.ValueOf(letterCode(list, 1)) + QLatin1Char(',');
    text.remove(QLatin1Char(' '));
    while (text.contains(QLatin1String(",,")))
        text.replace(QLatin1String(",,"), QLatin1String(","));
    int marked = 0;
    for (int m = 1; m <= 12; ++m) {
        sheet.Remove(letterCode(list, m));
        if (text.contains(QLatin1Char(',') + QString::number(m) + QLatin1Char(','))) {
            sheet.Set(letterCode(list, m), QStringLiteral("X"));
            ++marked;
        }
    }
    if (!list.CountField.isEmpty()) {
        // With no month marked the count field is removed, so it never holds "0".
        if (marked > 0)
            sheet.Set(list.CountField, QString::number(marked));
        else
            sheet.Remove(list.CountField);
    }
}

// --- The engine ---------------------------------------------------------------

namespace
{

TGridPageEngine::TRules rulesOf(const TMSheetSpec& spec)
{
    TGridPageEngine::TRules r;
    r.Kind = spec.Kind;
    // The engine gets a pointer into the spec's own tables, which is one more reason why the spec
    // has to outlive it.
    r.Tables = &spec.Tables();
    r.UseShowEmpty = true;
    r.SingleMaxInstance = false;
    for (const TMPageSpec& p : spec.Pages)
        r.TotalPages.push_back(p.Tag);
    r.CleanUp = spec.CleanUp;
    r.SetPageHeaders = spec.SetPageHeaders;
    r.ComputeTotal = spec.ComputeTotal;
    r.TotalCell = totalRule(spec);
    r.SkipCode = spec.SkipCode;
    return r;
}

} // namespace

// rulesOf takes the parameter because the base class is built before m_spec is set. Without a grid
// maker the pages get memory grids, so the sheet can also be opened, computed and stored without a
// window.
TMSheet::TMSheet(const TMSheetSpec& spec, TDokumentum& doc, const TGridMaker& makeGrid)
    : TGridPageEngine(rulesOf(spec)), m_spec(spec)
{
    SetDocument(&doc);
    int groups = 0;
    for (const TMPageSpec& p : spec.Pages) {
        const int cols = int(p.Widths.size());
        std::unique_ptr<TCellGrid> grid =
            makeGrid ? makeGrid(p.Tag, cols) : std::unique_ptr<TCellGrid>(std::make_unique<TMemoryGrid>(cols));
        // Single pages get group -1. The counter goes up only after a dynamic page has been added,
        // so the page and m_groupOfTag hold the same number.
        AddPage(p.Tag, p.Sheet, p.Template, p.Dynamic ? groups : -1, std::move(grid));
        if (p.Dynamic) m_groupOfTag[p.Tag] = groups++;
    }
    // Groups are added in page order, which gives them the numbers handed out in the loop above.
    // Changing the order in one loop only would tie pagers to the wrong pages.
    for (const TMPageSpec& p : spec.Pages)
        if (p.Dynamic) AddGroup(p.Name, p.Sheet + spec.StartField, {p.Tag});
}

int TMSheet::GroupOf(int tag) const
{
    const auto it = m_groupOfTag.find(tag);
    return it == m_groupOfTag.end() ? -1 : it->second;
}

// The month lists are composed first so that the cells built from the sheet show the list and not
// January's mark. Totals are computed last, when the pages exist.
void TMSheet::Open()
{
    for (const TMCodeList& list : m_spec.CodeLists)
        ComposeCodeList(Sheet(), list, m_spec.TrimListValues);
    BuildPages();
    if (m_spec.LastInstanceCurrent)
        for (int g = 0; g < GroupCount(); ++g)
            ShowCopy(g, Group(g).Count() - 1);
    Recalculate();
}

// Stores in a fixed order: cells, header, clean-up, month lists, document. Only a final store
// splits the lists, so after any other store the January field still holds text such as "1,3".
void TMSheet::StoreAll(bool final)
{
    if (final && m_spec.RecalculateBeforeFinal) Recalculate();
    platform::TStringList& sheet = Sheet();
    {
        // The changes are made on a working sheet and written back in one go. The block ends it
        // before finish works on the same lines.
        TFieldSheet work(sheet);
        StoreCells(work);
        if (OnStoreHeader) OnStoreHeader(work);
        work.Store(sheet);
    }
    // Runs once per store, before or after the split as CleanUpAfterSplit says. Page headers are
    // set after the clean-up, on the lines that remain.
    auto finish = [this, &sheet] {
        runSheetStep(m_finishMemo, sheet, [this](platform::TStringList& s) {
            if (m_rules.CleanUp) m_rules.CleanUp(s);
            if (m_rules.SetPageHeaders) m_rules.SetPageHeaders(s);
        });
    };
    if (!m_spec.CleanUpAfterSplit) finish();
    if (final) {
        // A fresh working sheet is needed, because finish may have changed the lines since the
        // first one was stored.
        TFieldSheet work(sheet);
        for (const TMCodeList& list : m_spec.CodeLists)
            SplitCodeList(work, list);
        work.Sort();
        work.Store(sheet);
    }
    if (m_spec.CleanUpAfterSplit) finish();
    // Comes last, when the sheet has its final content for this store.
    if (OnStoreDocument) OnStoreDocument();
}

QString TMSheet::PagerText(int group) const
{
    if (!m_spec.SentencePager) return TGridPageEngine::PagerText(group);
    // Current counts from 0 and is shown from 1: with three copies and Current 1 the text after
    // the label is "lapból 03 van, a 02. lap látható".
    const TGroup& g = Group(group);
    return g.Label + QStringLiteral(" lapból ") + two(g.Count()) + QStringLiteral(" van, a ") + two(g.Current + 1) +
           QStringLiteral(". lap látható");
}

} // namespace returns_ui
