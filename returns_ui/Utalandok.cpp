/*
 * Checks the tax identifiers in a return, and builds the list of money transfers that follow from
 * it, compared with the payroll's own figures. The identifier check collects lines for wrong
 * values and lays them out as preview pages. The transfer part evaluates formulas over the main
 * sheet and the yearly tables, once for the return's side and once for the payroll's, and pairs
 * the results by code. BuildTransferList fills one TTransferList, which the printout, the
 * agreement test and the difference report then read. For kinds 1 and 5, building that list also
 * writes amounts into the payroll program's transfer file.
 */
#include "returns_ui/Utalandok.h"

#include "library/Common.h"
#include "library/CommonMessages.h"
#include "library/CommonTypesMoney.h"
#include "library/FormattedLabelUnit.h"
#include "output/TalvexControls.h"
#include "output/UsefulTypesUnit.h"
#include "platform/BinaryIO.h"
#include "platform/Codecs.h"
#include "platform/FormatSettings.h"
#include "platform/IniFile.h"
#include "returns/PersonSheets.h"
#include "returns/PlainDB.h"
#include "returns/SheetTemplates.h"
#include "returns/convert/ExportFile.h"
#include "returns/convert/ExportRecord.h"
#include "returns_ui/Cegvalasztas.h"
#include "returns_ui/Embervalasztas.h"
#include "returns_ui/Korabbiak.h"
#include "returns_ui/Main.h"
#include "returns_ui/PrPreview.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cstdlib>
#include <map>

namespace returns_ui
{

// Employee sheets of kinds 1 and 2 use their own field names; the remaining kinds share the
// default one. The kind is not validated here, so callers filter it first, as
// WrongTaxIdentifierLines does with checked().
QString EmployeeTaxIdField(int kind)
{
    switch (kind) {
    case 1:
        return QStringLiteral("0A0001C005A");
    case 2:
        return QStringLiteral("0A0001C003A");
    default:
        return QStringLiteral("0A0001C004A");
    }
}

QString MainTaxIdField(int kind)
{
    switch (kind) {
    // The 06081K main sheet keeps the person's identifier under this name.
    case 2:
        return QStringLiteral("@0A0001C561A");
    case 6:
        return QStringLiteral("0A0001E004A");
    default:
        return QStringLiteral("0A0001C004A");
    }
}

namespace
{

// Gives the report line for one sheet, or an empty string when there is nothing to report. A
// missing sheet, a missing field and an empty identifier all count as nothing to report; only a
// filled-in value that fails the check yields a line.
QString wrongLine(const returns::TDokumentum& doc, const platform::TStringList* sheet, const QString& field)
{
    if (!sheet) return QString();
    // The field's value read in place: a large return has one per employee.
    const int at = sheet->IndexOfName(field);
    if (at < 0) return QString();
    // The stored line is "name=value", so skipping the field's length plus one lands on the value.
    // Spaces are trimmed before the cut to ten characters, otherwise leading blanks would push
    // digits out.
    const QStringView id = QStringView(sheet->StringRef(at)).sliced(field.size() + 1).trimmed().left(10);
    // fromRawData wraps the sheet's own characters without copying them. The temporary string must
    // therefore not outlive this call or be kept by anyone.
    if (id.isEmpty() || library::IsValidTaxIdentifier(QString::fromRawData(id.data(), id.size())))
        return QString();
    return doc.Name() + QStringLiteral(" (Adóazonosító: ") + id.toString() + QLatin1Char(')');
}

// Other kinds give an empty list, which CheckTaxIdentifiers takes as passed.
bool checked(int kind)
{
    return kind == 1 || kind == 2 || kind == 5 || kind == 6 || kind == 7;
}

} // namespace

// The result has a fixed shape: the employees' wrong lines, then a "-" separator, then at most one
// line for the main sheet. The separator is added even when nothing is wrong, so for a checked
// kind a list of one entry means no errors. Two employees and the main sheet wrong give four
// entries.
QStringList WrongTaxIdentifierLines(int kind, const returns::TDokumentumok& docs)
{
    QStringList lines;
    if (!checked(kind)) return lines;
    const QString field = EmployeeTaxIdField(kind);
    // The field leads the sheet with the other identification fields.
    returns::ForEachPersonSheet(
        docs,
        [&](int, const returns::TDokumentum& doc, const platform::TStringList* sheet) {
            const QString line = wrongLine(doc, sheet, field);
            if (!line.isEmpty()) lines << line;
        },
        8);
    lines << QStringLiteral("-");
    if (docs.Main() && docs.Main()->Count() > 0) {
        const QString line = wrongLine(*docs.Main(), docs.Main()->Items(0), MainTaxIdField(kind));
        if (!line.isEmpty()) lines << line;
    }
    return lines;
}

// Coordinates are in tenths of a millimetre. A 210 by 297 mm page gives a right edge of 2060 and
// footer lines at 2850 and 2890. Free text is appended after arg() has run, so a percent sign in
// it cannot be taken for a placeholder.
void AddListFooter(platform::TStringList& page, int pageNumber, int pageWidthMM, int pageHeightMM)
{
    const int h = 10 * pageHeightMM;
    const int r = 10 * pageWidthMM - 40;
    page.Add(QStringLiteral("setfont=Times New Roman;10;normal"));
    page.Add(QStringLiteral("text=40;%1;left;").arg(h - 120) + PrintCreditLine());
    page.Add(QStringLiteral("text=40;%1;left;").arg(h - 80) + PrintDateText());
    page.Add(QStringLiteral("text=%1;%2;right;%3. oldal").arg(r).arg(h - 80).arg(pageNumber));
}

// Lays the lines out from top to bottom, with y as the position of the next row. The employees'
// heading is written at once, while the main sheet's heading is produced when the "-" separator
// turns up in the lines.
void BuildTaxIdentifierReport(int kind, const returns::TDokumentumok& docs, const QStringList& lines,
                              output::TTalvexStringPageList& pages, int pageHeightMM)
{
    const QString code = returns::FormCodeOf(kind);
    platform::TStringList page;
    page.Add(QStringLiteral("setfont=Times New Roman;12;normal"));
    page.Add(QStringLiteral("text=400; 40;right;Az adózó neve :"));
    page.Add(QStringLiteral("text=400; 80;right;Az adózó adószáma :"));
    page.Add(QStringLiteral("text=450; 40;left;") + docs.CompanyName());
    page.Add(QStringLiteral("text=450; 80;left;") + docs.TaxNumber());
    page.Add(QStringLiteral("setfont=Times New Roman;14;bold"));
    page.Add(QStringLiteral("text= 40;160;Left;Hibásnak talált adóazonosítók :"));
    page.Add(QStringLiteral("setfont=Times New Roman;12;bold"));
    page.Add(QStringLiteral("mtext=40;220;1600;left;[") + code + QStringLiteral("M]"));
    page.Add(QStringLiteral("setfont=Times New Roman;12;normal"));
    int y = 260;
    // For a height of 297 the last row may start at 2770, which leaves it clear of the footer that
    // begins at 2850.
    const int limit = 10 * pageHeightMM - 200;
    // Runs before a row is drawn, so a new page is opened only when there is something to put on
    // it. The page number is taken from the count before the page is added, hence the plus one.
    // Each new page needs its own setfont line because the page list is cleared.
    auto newPageIfFull = [&] {
        if (y <= limit) return;
        AddListFooter(page, pages.Count() + 1, 210, pageHeightMM);
        pages.AddPage(page);
        page.Clear();
        page.Add(QStringLiteral("setfont=Times New Roman;12;normal"));
        y = 40;
    };
    for (const QString& line : lines) {
        newPageIfFull();
        // The separator becomes the main sheet's heading. With no wrong employees it comes at y
        // 260, so the heading stands at 300 and a following line at 380.
        if (line == QLatin1String("-")) {
            y += 40;
            page.Add(QStringLiteral("setfont=Times New Roman;12;bold"));
            page.Add(QStringLiteral("mtext=40;%1;1600;left;[").arg(y) + code + QStringLiteral("A]"));
            page.Add(QStringLiteral("setfont=Times New Roman;12;normal"));
            y += 80;
            continue;
        }
        page.Add(QStringLiteral("mtext=40;%1;1600;left;").arg(y) + line);
        y += 40;
    }
    AddListFooter(page, pages.Count() + 1, 210, pageHeightMM);
    pages.AddPage(page);
}

// Returns true when there is nothing to show. The comparison with one covers both the empty list
// of an unchecked kind and the list that holds only the separator. When errors exist, the preview
// is opened before false is returned.
bool CheckTaxIdentifiers(int kind, const returns::TDokumentumok& docs)
{
    const QStringList lines = WrongTaxIdentifierLines(kind, docs);
    if (lines.size() <= 1) return true;
    output::TTalvexStringPageList pages;
    BuildTaxIdentifierReport(kind, docs, lines, pages);
    ShowPagesInPreview(pages, output::TTalvexPageInfo(), QString());
    return false;
}

} // namespace returns_ui

// --- Transfer list -----------------------------------------------------------

namespace returns_ui
{

namespace
{

// Pads with a zero, so 3 becomes "03". The same text is compared with the month stored in transfer
// records, so the width matters for matching and not just for display.
QString twoDigitMonth(int month)
{
    return QStringLiteral("%1").arg(month, 2, 10, QLatin1Char('0'));
}

// The kinds that have columns in the two rule tables below. For other kinds both rule functions
// return an empty list.
bool transferKind(int kind)
{
    return kind == 1 || kind == 5 || kind == 7;
}

// The number of a formula item's row ("BERKOT:46" gives 46), or -1 when its two
// characters are not a number.
int formulaRow(const QString& item, int prefixLength)
{
    const QString digits = item.mid(prefixLength, 2);
    if (digits.size() != 2 || !digits.at(0).isDigit() || !digits.at(1).isDigit()) return -1;
    return digits.toInt();
}

// Row (from 1) of a yearly table at the month; 0 outside the table.
qint64 tableValue(const std::vector<returns::TMonthRow>& table, int row, int month)
{
    // The bounds are tested while the numbers are still signed. Once cast to size_t, a row or
    // month of 0 minus one would become a huge index.
    if (row < 1 || row > static_cast<int>(table.size()) || month < 1 || month > 12) return 0;
    return table[static_cast<size_t>(row - 1)][static_cast<size_t>(month - 1)];
}

// These prefixes tell table items from sheet fields in a formula, and their length is where the
// row number starts. An item with neither prefix is looked up as a field of the main sheet.
const QString kBerkot = QStringLiteral("BERKOT:");
const QString kBerkerek = QStringLiteral("BERKEREK:");

// One code with its formula for each form kind, written as items joined by "+". An empty formula
// differs from nullptr: it still makes a rule, but its sum is 0 and so it never produces a
// transfer item.
struct TRule
{
    const char* Code;
    const char* Kind1;
    const char* Kind5;
    const char* Kind7;
};

// nullptr: the kind has no rule of that code.
const TRule kReturnRules[] = {
    {"SZJA", "0B0001C0001CA+0B0001D0016CA+BERKOT:46+BERKOT:48", "0B0001C0001CA+0C0001C0017CA+BERKOT:46+BERKOT:48",
     "0B0001C0001CA+0C0001C0027CA+BERKOT:79+BERKOT:80"},
    {"NYB", "0B0001C0002CA+0B0001D0027CA+BERKOT:49", "0B0001C0002CA+0C0001C0030CA+BERKOT:49",
     "0B0001C0003CA+0C0001C0040CA+BERKOT:81"},
    {"EGB", "0B0001C0004CA+0B0001D0028CA+BERKOT:53", "0B0001C0004CA+0C0001C0031CA+0C0001C0032CA+BERKOT:53",
     "0B0001C0005CA+0C0001C0041CA+0C0001C0042CA+BERKOT:85"},
    {"EUH", "0B0001C0009CA+0B0001C0010CA+0B0001D0029CA+0B0001D0030CA+BERKOT:58",
     "0B0001C0009CA+0B0001C0010CA+0C0001C0033CA+0C0001C0034CA+BERKOT:58",
     "0B0001C0010CA+0B0001C0011CA+0C0001C0043CA+0C0001C0044CA+BERKOT:91+BERKOT:93"},
    {"MADO", "0B0001C0006CA+0B0001D0026CA", "0B0001C0006CA+0C0001C0029CA", "0B0001C0007CA+0C0001C0039CA"},
    {"MVALL", "0B0001C0007CA", "0B0001C0007CA", "0B0001C0008CA"},
    {"SZAKP", "BERKOT:47", "BERKOT:47", "BERKEREK:36"},
    {"VALLJ", "0B0001C0008CA+BERKOT:59", "0B0001C0008CA+BERKOT:59", "0B0001C0009CA+BERKOT:92"},
    {"START", "0B0001C0011CA", "0B0001C0011CA", "0B0001C0012CA"},
    {"EKHOKIF", "0B0001C0012CA", "0B0001C0012CA", "0B0001C0013CA"},
    {"EKHOMAG", "0B0001C0015CA", "0B0001C0015CA", "0B0001C0016CA"},
    {"EKHOMGS", "0B0001C0014CA", "0B0001C0014CA", "0B0001C0017CA"},
    {"EKHONYU", "0B0001C0013CA", "0B0001C0013CA", "0B0001C0014CA"},
    {"EKHOKUL", "", "", ""},
    {"SZJAKUL", nullptr, nullptr, "0B0001C0002CA"},
};

// Kinds 1 and 5 share the first formula.
const TRule kPayrollRules[] = {
    {"SZJA", "BERKOT:02+BERKOT:05+BERKOT:46+BERKOT:48", nullptr, "BERKOT:01+BERKOT:18+BERKOT:79+BERKOT:80"},
    {"NYB", "BERKOT:26+BERKOT:49", nullptr, "BERKOT:03+BERKOT:31+BERKOT:81"},
    {"EGB", "BERKOT:19+BERKOT:53", nullptr, "BERKOT:05+BERKOT:32+BERKOT:33+BERKOT:85"},
    {"EUH", "BERKOT:39+BERKOT:41+BERKOT:42+BERKOT:58", nullptr,
     "BERKOT:10+BERKOT:11+BERKOT:34+BERKOT:35+BERKOT:91+BERKOT:93"},
    {"MADO", "BERKOT:37", nullptr, "BERKOT:07+BERKOT:30"},
    {"MVALL", "BERKOT:38", nullptr, "BERKOT:08"},
    {"SZAKP", "BERKOT:47", nullptr, "BERKEREK:36"},
    {"VALLJ", "BERKOT:43+BERKOT:59", nullptr, "BERKOT:09+BERKOT:92"},
    {"START", "BERKOT:44+BERKOT:45", nullptr, "BERKOT:12"},
    {"EKHOKIF", "BERKOT:15", nullptr, "BERKOT:13"},
    {"EKHOMAG", "BERKOT:18", nullptr, "BERKOT:16"},
    {"EKHOMGS", "BERKOT:17", nullptr, "BERKOT:15"},
    {"EKHONYU", "BERKOT:16", nullptr, "BERKOT:14+BERKOT:17"},
    {"EKHOKUL", "", nullptr, ""},
    {"SZJAKUL", "", nullptr, "BERKOT:02"},
};

// Descriptions of the yearly-table rows by form year.
QString yearlyRowDescription(int kind, const QString& item)
{
    const QString prefix = QStringLiteral("Bér/Vordan/Kelvar programból: ");
    if (item == QLatin1String("BERKEREK:36")) return prefix + QStringLiteral("szakképzési hozzájárulás");
    if (!item.startsWith(kBerkot)) return prefix;
    static const std::vector<std::pair<int, const char*>> rows0708 = {
        {75, "szakképzési hozzájárulás"},
        {76, "egyéni vállalkozó szja"},
        {77, "egyéni vállalkozó cégautóadó"},
        {78, "egyéni vállalkozó nyugdíjbiztosítás"},
        {82, "egyéni vállalkozó egészsébiztosítás"},
        {88, "egyéni vállalkozó EÜ hozzájárulás"},
        {89, "egyéni vállalkozó vállalkozói járulék"},
        {90, "egyéni vállalkozó 25% EHO"},
        {94, "munkavállaló szja előző évi különbözet"},
    };
    static const std::vector<std::pair<int, const char*>> rows2006 = {
        {46, "munkavállaló szja előző évi különbözet"},
        {47, "szakképzési hozzájárulás"},
        {48, "egyéni vállalkozó szja"},
        {49, "egyéni vállalkozó nyugdíjbiztosítás"},
        {53, "egyéni vállalkozó egészsébiztosítás"},
        {58, "egyéni vállalkozó EÜ hozzájárulás"},
        {59, "egyéni vállalkozó vállalkozói járulék"},
    };
    const int row = formulaRow(item, static_cast<int>(kBerkot.size()));
    for (const auto& [n, text] : kind == 7 ? rows0708 : rows2006)
        if (n == row) return prefix + QString::fromUtf8(text);
    return prefix;
}

// The printed label of the A-sheet row that carries a field: the form's
// first template where the field stands in column b, else its second one in
// column a; failing both, the first row of the form's main sheets that has it.
QString fieldDescription(int kind, const QString& field)
{
    struct TPlace
    {
        const char* Template;
        int Column;
    };
    std::vector<TPlace> places;
    if (kind == 1) places = {{"LC_0608A_01", 2}};
    if (kind == 5) places = {{"LC_06082A_01_1", 2}, {"LC_06082A_01_2", 1}};
    if (kind == 7) places = {{"LC_0708A_01_1", 2}, {"LC_0708A_01_2", 1}};
    // The template may be absent or the line may lie outside it; both give an empty label instead
    // of reading past the list.
    auto labelOf = [kind](const returns::TTemplateHit& hit) {
        const platform::TStringList* lines = returns::SheetTemplate(kind, hit.Template);
        if (!lines || hit.Line < 0 || hit.Line >= lines->Count()) return QString();
        return returns::ParseTemplateLine(lines->Strings(hit.Line)).Label;
    };
    for (const TPlace& p : places)
        for (const returns::TTemplateHit& hit :
             returns::FindCodeInTemplates(kind, QString::fromLatin1(p.Template), field))
            if (hit.Column == p.Column && hit.Template.compare(QLatin1String(p.Template), Qt::CaseInsensitive) == 0)
                return labelOf(hit);
    const std::vector<returns::TTemplateHit> any =
        returns::FindCodeInTemplates(kind, returns::TemplatePrefix(kind, true), field);
    return any.empty() ? QString() : labelOf(any.front());
}

QString descriptionOf(int kind, const QString& item)
{
    if (item.startsWith(kBerkot) || item.startsWith(kBerkerek)) return yearlyRowDescription(kind, item);
    return fieldDescription(kind, item);
}

// Codes are compared without regard to case, because they come from a hand-editable ini file. The
// returned pointer refers into the vector and is valid only while that vector is unchanged;
// nullptr means there is no such code.
const TTransferAccount* accountOf(const std::vector<TTransferAccount>& accounts, const QString& code)
{
    for (const TTransferAccount& a : accounts)
        if (a.Code.compare(code, Qt::CaseInsensitive) == 0) return &a;
    return nullptr;
}

// An item of a rule: the rule's code is kept even when the accounts file
// lacks it, so that both sides still pair up.
TUtalandoRecord ruleItem(const QString& code, int month, qint64 amount,
                         const std::vector<TTransferAccount>& accounts)
{
    TUtalandoRecord item;
    item.Month = twoDigitMonth(month);
    // The rule's own spelling is stored, not that of the accounts file. The later pairing compares
    // codes exactly, so a different case here would separate the two sides.
    item.Code = code;
    item.Amount = amount;
    if (const TTransferAccount* a = accountOf(accounts, code)) {
        item.Name = a->Name;
        item.Account = a->Account;
        item.Remark = a->Remark;
    }
    return item;
}

QString withoutDashes(QString account)
{
    return account.remove(QLatin1Char('-')).trimmed();
}

// The fund whose account a record carries, by the digits alone.
bool isFundAccount(const QString& account)
{
    const QString digits = withoutDashes(account);
    for (const TMagannyugdijpenztar& f : PensionFunds())
        if (withoutDashes(f.Account) == digits) return true;
    return false;
}

// Turns a record's code into a fund number, or 0 when it is not one. The range 261 to 280 mirrors
// the numbers PensionFunds assigns, so "265" gives 265, while "SZJA" and "300" give 0.
// PensionFund(0) finds nothing, which lets callers chain the two without a test.
int fundNumberOf(const QString& code)
{
    bool ok = false;
    const int n = code.trimmed().toInt(&ok);
    return ok && n >= 261 && n <= 280 ? n : 0;
}

// Finds one path component on a file system that may be case-sensitive. An exact name is
// preferred; otherwise the first entry in name order that matches without case is taken, which
// keeps the choice stable. An empty folder is refused because QDir would read it as the current
// directory.
QString findPart(const QString& folder, const QString& name)
{
    if (folder.isEmpty()) return QString();
    const QDir dir(folder);
    if (dir.exists(name)) return dir.filePath(name);
    for (const QString& entry : dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name))
        if (entry.compare(name, Qt::CaseInsensitive) == 0) return dir.filePath(entry);
    return QString();
}

} // namespace

// Reads one record of the payroll's transfer file by fixed byte positions. The account ends at 43
// + 25 = 68 and the remark starts at 72, so the four bytes between them are free for a 32-bit
// amount. UpdatePayrollTransferFile uses the same amount offset for writing, so the two must stay
// in step.
TUtalandoRecord DecodeTransferRecord(const QByteArray& bytes)
{
    const returns::TExportRecord r(bytes);
    TUtalandoRecord item;
    item.Month = QString::fromLatin1(r.RawText(0, 3));
    item.Code = r.Text(3, 7).trimmed();
    item.Name = r.Text(10, 33);
    item.Account = r.Text(43, 25);
    item.Amount = r.Int32(TransferAmountOffset);
    item.Remark = r.Text(72, 33);
    return item;
}

// A nullptr formula drops the rule, while an empty one is kept. Kinds 1 and 5 therefore get
// fourteen rules, and kind 7 gets fifteen, because only it has SZJAKUL.
std::vector<TGyujtesekRecord> ReturnCollectionRules(int kind)
{
    std::vector<TGyujtesekRecord> rules;
    if (!transferKind(kind)) return rules;
    for (const TRule& r : kReturnRules) {
        const char* formula = kind == 1 ? r.Kind1 : kind == 5 ? r.Kind5 : r.Kind7;
        if (formula) rules.push_back({QString::fromLatin1(r.Code), QString::fromLatin1(formula)});
    }
    return rules;
}

// Kind 5 reads the Kind1 column, and the Kind5 column of this table is not used. No null test is
// needed as long as Kind1 and Kind7 are filled in every row.
std::vector<TGyujtesekRecord> PayrollCollectionRules(int kind)
{
    std::vector<TGyujtesekRecord> rules;
    if (!transferKind(kind)) return rules;
    for (const TRule& r : kPayrollRules)
        rules.push_back({QString::fromLatin1(r.Code), QString::fromLatin1(kind == 7 ? r.Kind7 : r.Kind1)});
    return rules;
}

// The list is built on the first call and then lives until the program ends. PensionFund and its
// callers hold pointers into it, so it must stay unchanged after it is built.
const std::vector<TMagannyugdijpenztar>& PensionFunds()
{
    static const std::vector<TMagannyugdijpenztar> funds = [] {
        static const char* const names[] = {
            "Aegon Magyarország Önkéntes és Magán-nyugdíjpénztár tagdíj",
            "Allianz Hungária Nyugdíjpénztár tagdíj",
            "Aranykor Nyugdíjpénztár tagdíj",
            "UNIQA és Egyesült Közszolgálati Nyugdíjpénztár tagdíj",
            "Budapest Magánnyugdíjpénztár tagdíj",
            "Winterthur Önkéntes és Magán-nyugdíjpénztár tagdíj",
            "Dimenzió Magánnyugdíjpénztár tagdíj",
            "Életút Első Országos Nyugdíjpénztár tagdíj",
            "Erste Bank Országos Önkéntes és Magán-nyugdíjpénztár tagdíj",
            "Évgyűrűk Magánnyugdíjpénztár tagdíj",
            "Honvéd Önkéntes és Magán-nyugdíjpénztár tagdíj",
            "ING Magánnyugdíjpénztár tagdíj",
            "MKB Nyugdíjpénztár tagdíj",
            "OTP Magánnyugdíjpénztár tagdíj",
            "Postás Magánnyugdíjpénztár tagdíj",
            "Premium Magánnyugdíjpénztár tagdíj",
            "Quaestor Magánnyugdíjpénztár tagdíj",
            "Vasutas Önkéntes és Magán-nyugdíjpénztár tagdíj",
            "VIT Nyugdíjpénztár tagdíj",
            "K&H Önkéntes- és Magánnyugdíjpénztár tagdíj",
        };
        // Paired with the names by position. The position also fixes the fund's number and its
        // sheet rows, so inserting or reordering an entry in one array alone would shift the later
        // funds.
        static const char* const accounts[] = {
            "06056504", "06056511", "06056528", "06056535", "06056542", "06056559", "06056566",
            "06056573", "06056580", "06056597", "06056607", "06056614", "06056621", "06056638",
            "06056645", "06056652", "06056669", "06056676", "06056683", "06056690",
        };
        std::vector<TMagannyugdijpenztar> list;
        // The count must equal the length of both arrays above.
        for (int i = 0; i < 20; ++i) {
            // Three consecutive rows each from row 168; the first ten funds
            // stand on page F, the others on page G.
            const QString field = (i < 10 ? QStringLiteral("0F0001C") : QStringLiteral("0G0001C")) +
                                  QStringLiteral("%1CA").arg(168 + 3 * i, 4, 10, QLatin1Char('0'));
            list.push_back({261 + i, QString::fromUtf8(names[i]),
                            QStringLiteral("10032000-") + QString::fromLatin1(accounts[i]), field});
        }
        return list;
    }();
    return funds;
}

const TMagannyugdijpenztar* PensionFund(int number)
{
    for (const TMagannyugdijpenztar& f : PensionFunds())
        if (f.Number == number) return &f;
    return nullptr;
}

// Takes the first field apart into seven leading characters, a four-digit row and the ending, then
// counts the row up. 0F0001C0168CA gives rows 0168, 0169 and 0170. The zero padding has to be
// kept, or the names would not be found on the sheet.
QStringList PensionFundFields(const TMagannyugdijpenztar& fund)
{
    const int row = fund.FirstField.mid(7, 4).toInt();
    QStringList fields;
    for (int k = 0; k < 3; ++k)
        fields << fund.FirstField.left(7) + QStringLiteral("%1").arg(row + k, 4, 10, QLatin1Char('0')) +
                      fund.FirstField.mid(11);
    return fields;
}

// Every branch returns forints. The KerekRows table and the main sheet hold thousands and are
// multiplied by 1000, so a stored 12 gives 12000; BerkotRows values are passed on as they are. An
// unknown item, a missing sheet or a month outside 1 to 12 in a table yields 0, so one absent
// component does not stop the sum.
qint64 FormulaItemValue(int kind, TFormulaSide side, const TDokumentumok& docs, const QString& item)
{
    const int month = docs.Month();
    if (item.startsWith(kBerkerek)) {
        const int row = formulaRow(item, static_cast<int>(kBerkerek.size()));
        return row < 0 ? 0 : tableValue(docs.KerekRows(), row, month) * 1000;
    }
    if (item.startsWith(kBerkot)) {
        const int row = formulaRow(item, static_cast<int>(kBerkot.size()));
        if (row < 0) return 0;
        // For kind 7 the side matters: the return reads the BerkotRows table, while the payroll
        // prefers KerekRows. The payroll falls back to BerkotRows only when KerekRows is too
        // short, for instance for row 79 in a table of 78 rows. For kinds 1 and 5 both sides read
        // KerekRows.
        if (kind == 7 && side == TFormulaSide::Return) return tableValue(docs.BerkotRows(), row, month);
        if (kind == 7 && static_cast<int>(docs.KerekRows().size()) < row)
            return tableValue(docs.BerkotRows(), row, month);
        return tableValue(docs.KerekRows(), row, month) * 1000;
    }
    const platform::TStringList* sheet = docs.Main() ? docs.Main()->Items(0) : nullptr;
    if (!sheet || item.isEmpty()) return 0;
    const int at = sheet->IndexOfName(item);
    // The value is widened before the multiplication, because 3,000,000 thousand forints would
    // already exceed a 32-bit integer.
    return at < 0 ? 0 : qint64(returns::ValueToInt(sheet->ValueFromIndex(at))) * 1000;
}

// Addition is the only operation a formula knows. Skipping empty parts makes an empty formula come
// out as 0.
qint64 FormulaValue(int kind, TFormulaSide side, const TDokumentumok& docs, const QString& formula)
{
    qint64 sum = 0;
    for (const QString& item : formula.split(QLatin1Char('+'), Qt::SkipEmptyParts))
        sum += FormulaItemValue(kind, side, docs, item);
    return sum;
}

// Walks the relative name one part at a time so that each folder, and not just the file, may
// differ in case from what is asked for. The result is the path with the names found on disk. An
// empty string means that a part is missing or that the last one is not a file.
QString SourceProgramFile(const TCegRecord& company, const QString& relativeName)
{
    QString path = company.ProgramFolder;
    for (const QString& part : relativeName.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        path = findPart(path, part);
        if (path.isEmpty()) return QString();
    }
    return QFileInfo(path).isFile() ? path : QString();
}

// Builds the path as plain text without looking at the disk, so a message can name a file that
// SourceProgramFile failed to find.
QString SourceProgramFileShown(const TCegRecord& company, const QString& relativeName)
{
    QString folder = company.ProgramFolder;
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    return folder + relativeName;
}

// The SZAMLAK section decides which codes exist; names and remarks are looked up in their own
// sections under the same key and stay empty when absent. A code that appears only in NEVEK or
// MEGJ is ignored. An empty file name gives an empty list.
std::vector<TTransferAccount> ReadTransferAccounts(const QString& iniFile)
{
    std::vector<TTransferAccount> accounts;
    if (iniFile.isEmpty()) return accounts;
    const platform::TMemIniFile ini(iniFile);
    platform::TStringList codes;
    ini.ReadSection(QStringLiteral("SZAMLAK"), codes);
    for (int i = 0; i < codes.Count(); ++i) {
        const QString code = codes.Strings(i);
        TTransferAccount a;
        a.Code = code.left(8);
        // The lookups use the full key, while the stored code is cut to eight characters. The
        // longest rule code has seven, so the cut does not affect matching with the rules.
        a.Account = ini.ReadString(QStringLiteral("SZAMLAK"), code, QString()).left(24);
        a.Name = ini.ReadString(QStringLiteral("NEVEK"), code, QString()).left(40);
        a.Remark = ini.ReadString(QStringLiteral("MEGJ"), code, QString()).left(32);
        accounts.push_back(a);
    }
    return accounts;
}

// Appends the current month's records to what the list already holds. The file is opened as
// optional, and records that cannot be read are passed over. For kind 7, records on a fund's
// account are left out because the funds arrive by another way: from the A sheet on the return's
// side and from ReadPensionTotals on the payroll's.
void ReadTransferRecords(const TCegRecord& company, const TDokumentumok& docs, const QString& fileName,
                         TUtalandoRecords& items)
{
    returns::TExportFile file(fileName, TransferRecordSize);
    file.Open(company.Folder, returns::TExportFile::Optional, nullptr);
    const QString month = twoDigitMonth(docs.Month());
    returns::TExportRecord record;
    for (int i = 0; i < file.Count(); ++i) {
        if (!file.Read(i, record)) continue;
        TUtalandoRecord item = DecodeTransferRecord(record.Bytes());
        if (item.Month != month) continue;
        // The 0708 funds come from the A sheet.
        if (docs.Kind() == 7 && isFundAccount(item.Account)) continue;
        items.push_back(item);
    }
}

// Makes one item for each usable record of the totals file, translating its five-character fund
// key into a number with the help of an ini file. When the key file, the totals file or a valid
// month is missing, the list is left as it was.
void ReadPensionTotals(const TCegRecord& company, const TDokumentumok& docs, const QString& fileName,
                       TUtalandoRecords& items)
{
    const QString keysFile = SourceProgramFile(company, QStringLiteral("Konst/nyjpapeh.ini"));
    if (keysFile.isEmpty()) return;
    returns::TExportFile file(fileName, 197);
    file.Open(company.Folder, returns::TExportFile::Optional, nullptr);
    if (!file.Exists() || file.Count() == 0) return;
    // Lines of a fund key, blanks and the fund's number.
    platform::TStringList keys;
    keys.LoadFromFile(keysFile);
    std::map<QString, int> numbers;
    for (int i = 0; i < keys.Count(); ++i) {
        const QString line = keys.Strings(i).trimmed();
        const qsizetype blank = line.indexOf(QLatin1Char(' '));
        if (blank <= 0) continue;
        const QString key = line.left(blank).toUpper();
        // The first line for a key wins over later repeats. Text that is not a number becomes 0
        // and is dropped by the test for values below 1 in the record loop.
        if (!numbers.count(key)) numbers[key] = line.mid(blank + 1).trimmed().toInt();
    }
    const int month = docs.Month();
    // The month is used to compute byte offsets below; month 0 would point four bytes ahead of
    // each array.
    if (month < 1 || month > 12) return;
    returns::TExportRecord record;
    for (int i = 0; i < file.Count(); ++i) {
        if (!file.Read(i, record)) continue;
        const auto found = numbers.find(record.Text(0, 5).trimmed().toUpper());
        if (found == numbers.end() || found->second < 1) continue;
        TUtalandoRecord item;
        item.Month = twoDigitMonth(month);
        // The number as text is also the code BuildTransferList gives to the funds of the A sheet,
        // which is what lets the two sides pair up. A number outside the fund list still makes an
        // item, but without name and account.
        item.Code = QString::number(found->second);
        if (const TMagannyugdijpenztar* fund = PensionFund(found->second)) {
            item.Name = fund->Name;
            item.Account = fund->Account;
            item.Remark = fund->Name;
        }
        // Each start is an array of twelve monthly 32-bit values, 48 bytes long. For March the
        // offsets are 13, 109 and 157. The last array ends at 149 + 48 = 197, the record size.
        for (int array : {5, 101, 149})
            item.Amount += record.Int32(array + 4 * (month - 1));
        items.push_back(item);
    }
}

// Carries the computed amounts into existing records of the given month, matched by account.
// Records are neither added nor removed, and only the four amount bytes change. False means the
// file could not be opened, read or written; an amount that does not fit only adds a warning.
bool UpdatePayrollTransferFile(const QString& fileName, const QString& month, const TUtalandoRecords& items,
                               QStringList& warnings)
{
    returns::TPlainDB store;
    store.SetDataManifest(returns::pdbPersistentFile);
    store.SetDataName(fileName);
    // WritePart receives no record number and follows a Read, so the position must still be on the
    // record that was just read.
    store.SetStickyPointer(true);
    // Read and written under the store's exclusive lock: a file the payroll
    // program holds is left alone.
    if (!store.Open(TransferRecordSize)) {
        warnings << QStringLiteral("A bérprogram utalási állománya nem módosítható, mert más program "
                                   "használja: ") +
                        library::PlainTextToMarkup(fileName) + QStringLiteral("<CR><LF>") +
                        library::PlainTextToMarkup(store.LastErrorText());
        return false;
    }
    // Each item serves one record. If two items share an account with 5000 and 7000, the first
    // matching record takes 5000 and the second 7000.
    std::vector<bool> used(items.size(), false);
    const int count = store.RecordCount();
    QByteArray bytes;
    for (int i = 0; i < count; ++i) {
        store.GoTo(i);
        if (!store.Read(bytes)) break;
        const TUtalandoRecord record = DecodeTransferRecord(bytes);
        if (record.Month != month) continue;
        const QString account = record.Account.trimmed();
        for (size_t k = 0; k < items.size(); ++k) {
            // Blank accounts are excluded, otherwise an item without an account would overwrite
            // the first record that has none either.
            if (used[k] || items[k].Account.trimmed() != account || account.isEmpty()) continue;
            used[k] = true;
            // The item is already marked as used, so an equal amount still consumes it and only
            // the write is spared.
            if (items[k].Amount == record.Amount) break;
            // The file holds signed 32-bit amounts. A sum of 2,147,483,648 would turn negative in
            // the cast, so the record keeps its old value and the user is warned.
            if (items[k].Amount < INT32_MIN || items[k].Amount > INT32_MAX) {
                warnings << QStringLiteral("Az összeg nem fér el a bérprogram utalási állományában: %1 Ft")
                                .arg(items[k].Amount);
                break;
            }
            // The amount is stored with the lowest byte first: 1000 becomes E8 03 00 00.
            QByteArray amount(4, '\0');
            platform::putLE(amount.data(), static_cast<quint32>(static_cast<qint32>(items[k].Amount)), 4);
            if (!store.WritePart(TransferAmountOffset, amount)) {
                warnings << QStringLiteral("A bérprogram utalási állományának írása nem sikerült: ") +
                                library::PlainTextToMarkup(fileName) + QStringLiteral("<CR><LF>") +
                                library::PlainTextToMarkup(store.LastErrorText());
                store.Close();
                return false;
            }
            break;
        }
    }
    store.Close();
    // The error bits are tested after Close because closing can itself fail. This is also where a
    // read error that ended the loop early is reported.
    if (store.ErrorBits() & (returns::TPlainDB::ebRead | returns::TPlainDB::ebMove | returns::TPlainDB::ebClose)) {
        warnings << QStringLiteral("A bérprogram utalási állományának írása nem sikerült: ") +
                        library::PlainTextToMarkup(fileName) + QStringLiteral("<CR><LF>") +
                        library::PlainTextToMarkup(store.LastErrorText());
        return false;
    }
    return true;
}

// The order of steps matters. Accounts are loaded first because the rule items take their names
// from them. The payroll file is updated while TransferItems holds only rule items, and the
// records read from the pension transfer files are appended afterwards, so they are never written
// into it.
void BuildTransferList(const TCegRecord& company, const TDokumentumok& docs, TTransferList& list)
{
    list = TTransferList();
    const int kind = docs.Kind();
    const int month = docs.Month();
    list.TransferAccounts = ReadTransferAccounts(SourceProgramFile(company, QStringLiteral("Konst/Szamlak.ini")));
    // The return's side, with the components of every amount.
    for (const TGyujtesekRecord& rule : ReturnCollectionRules(kind)) {
        const qint64 sum = FormulaValue(kind, TFormulaSide::Return, docs, rule.Formula);
        // A zero sum leaves out the item together with its components. In a sum that is kept,
        // components of 0 are listed too.
        if (sum == 0) continue;
        list.TransferItems.push_back(ruleItem(rule.Code, month, sum, list.TransferAccounts));
        for (const QString& item : rule.Formula.split(QLatin1Char('+'), Qt::SkipEmptyParts))
            list.Components.push_back(
                {rule.Code, item, descriptionOf(kind, item), FormulaItemValue(kind, TFormulaSide::Return, docs, item)});
    }
    // 0708: the private pension funds from the A sheet, in forints.
    if (kind == 7) {
        const platform::TStringList* sheet = docs.Main() ? docs.Main()->Items(0) : nullptr;
        for (const TMagannyugdijpenztar& fund : PensionFunds()) {
            qint64 sum = 0;
            const QStringList fields = PensionFundFields(fund);
            // These fields are added up as they stand, without the factor of 1000 that
            // FormulaItemValue applies to other fields of the same sheet. Without a main sheet
            // each sum is 0 and no fund is listed.
            for (const QString& f : fields)
                sum += sheet ? returns::ValueToInt(sheet->Values(f)) : 0;
            if (sum == 0) continue;
            TUtalandoRecord item;
            item.Month = twoDigitMonth(month);
            item.Code = QString::number(fund.Number);
            item.Name = fund.Name;
            item.Account = fund.Account;
            item.Amount = sum;
            list.TransferItems.push_back(item);
            for (const QString& f : fields)
                list.Components.push_back({item.Code, f, descriptionOf(kind, f),
                                           sheet ? returns::ValueToInt(sheet->Values(f)) : 0});
        }
    }
    // The payroll's side.
    for (const TGyujtesekRecord& rule : PayrollCollectionRules(kind)) {
        const qint64 sum = FormulaValue(kind, TFormulaSide::Payroll, docs, rule.Formula);
        if (sum != 0) list.PayrollItems.push_back(ruleItem(rule.Code, month, sum, list.TransferAccounts));
    }
    // The payroll program's transfer file of the 2006 forms gets the amounts.
    if (kind == 1 || kind == 5) {
        const QString tado = platform::FindFileCaseInsensitive(company.Folder, QStringLiteral("06tado.dat"));
        // The return value is not needed here, since each failure also leaves a text in Warnings
        // for the caller to show.
        if (!tado.isEmpty() && QFileInfo(tado).isFile())
            UpdatePayrollTransferFile(tado, twoDigitMonth(month), list.TransferItems, list.Warnings);
    }
    // The pension funds' transfers.
    if (kind == 7) {
        // The same files are read into both lists, so these transfers appear on both sides and do
        // not make the totals differ. ReadPensionTotals then adds the funds to the payroll's side
        // only, as the counterpart of those taken from the A sheet.
        for (const char* f : {"07nyjpk.dat", "07nyjp3.dat"})
            ReadTransferRecords(company, docs, QString::fromLatin1(f), list.TransferItems);
        for (const char* f : {"07nyjpk.dat", "07nyjp3.dat"})
            ReadTransferRecords(company, docs, QString::fromLatin1(f), list.PayrollItems);
        ReadPensionTotals(company, docs, QStringLiteral("nyjpkot.dat"), list.PayrollItems);
    } else {
        for (const char* f : {"06nyjpk.dat", "06nyjp3.dat"})
            ReadTransferRecords(company, docs, QString::fromLatin1(f), list.TransferItems);
        for (const char* f : {"06nyjpk.dat", "06nyjp3.dat"})
            ReadTransferRecords(company, docs, QString::fromLatin1(f), list.PayrollItems);
    }
}

// Groups the digits by eight. The later dash is inserted first, so it does not move the position
// of the earlier one: 111111112222222233333333 becomes 11111111-22222222-33333333. With sixteen
// digits there is one dash, with eight or fewer none.
QString FormatTransferAccount(const QString& account)
{
    QString s = withoutDashes(account);
    if (s.size() > 16) s.insert(16, QLatin1Char('-'));
    if (s.size() > 8) s.insert(8, QLatin1Char('-'));
    return s;
}

QString TransferListFileName(const TDokumentumok& docs, const TCegRecord& company)
{
    // The company part of the export name: between "<form>_MM_" and the ending.
    const QString exportName = ExportFileName(docs.Kind(), docs, company, QString());
    // The four characters after the form code are an underscore, two month digits and another
    // underscore. This start and the ending below must follow the pattern of ExportFileName, or
    // the middle part would be cut in the wrong place.
    const qsizetype start = returns::FormCodeOf(docs.Kind()).size() + 4;
    const QString ending = docs.IsCorrection() ? QStringLiteral("_onrev.xml") : QStringLiteral(".xml");
    const QString part = exportName.mid(start, exportName.size() - start - ending.size());
    return QStringLiteral("Utalandók_") + twoDigitMonth(docs.Month()) + QLatin1Char('_') + part +
           (docs.IsCorrection() ? QStringLiteral("_onrev.pdf") : QStringLiteral(".pdf"));
}

namespace
{

QString moneyOnPage(qint64 amount)
{
    // The format has room for fifteen digits, which a double still represents exactly, so no
    // forint is lost in the conversion.
    return platform::FormatFloat(QStringLiteral("###,###,###,###,##0 Ft"), static_cast<double>(amount),
                                 platform::HungarianFormatSettings());
}

// The pages of the printout, one section after the other.
class TTransferPages
{
public:
    // Only references are kept, so the documents and the page list must outlive this object.
    // Measures are in tenths of a millimetre: a width of 210 gives a right edge of 2060 and a
    // centre of 1050. Usage is StartSection, then rows with m_y as the next free position, and a
    // final ClosePage, without which the last page would be missing.
    TTransferPages(const TDokumentumok& docs, output::TTalvexStringPageList& pages, int w, int h)
        : m_docs(docs), m_pages(pages), m_w(w), m_h(h), m_r(10 * w - 40), m_c(10 * w / 2)
    {
    }

    // Closes the previous section's page if it holds anything, so each section starts on a fresh
    // page and the first call leaves no blank one.
    void StartSection(const QString& title)
    {
        if (!m_page.IsEmpty()) ClosePage();
        add(QStringLiteral("setfont=Times New Roman;14;bold"));
        add(QStringLiteral("text=%1;40;center;").arg(m_c) + title);
        add(QStringLiteral("setfont=Times New Roman;12;bold"));
        add(QStringLiteral("text=%1;100;center;").arg(m_c) + m_docs.CompanyName() + QLatin1Char('(') +
            m_docs.TaxNumber() + QLatin1Char(')'));
        const int year = platform::YearOf(m_docs.PeriodFrom());
        add(QStringLiteral("text=%1;150;center;%2. ").arg(m_c).arg(year) + MonthNameOf(m_docs.Month()).toLower() +
            QStringLiteral(" (") + twoDigitMonth(m_docs.Month()) + QStringLiteral(". hónap)"));
        add(QStringLiteral("setfont=Times New Roman;13;normal"));
        m_y = 260;
        ColumnHeads();
    }

    // Draws at the current height and moves on, so it can also be used in the middle of a page.
    // Starting at 260, the rule lies at 305 and the first row at 315.
    void ColumnHeads()
    {
        add(QStringLiteral("text=40;%1;left;Kedvezményezett neve").arg(m_y));
        add(QStringLiteral("text=1080;%1;left;Számlaszám").arg(m_y));
        add(QStringLiteral("text=%1;%2;right;Összeg").arg(m_r).arg(m_y));
        add(QStringLiteral("line=40;%1;%2;%1;1").arg(m_y + 45).arg(m_r));
        m_y += 55;
    }

    // A new page when a row of height would go below the printable part.
    void Room(int height)
    {
        // With a height of 297 the limit is 2770: a row of 55 still fits at 2715 but not at 2716.
        // It has to be called before drawing, because it moves m_y. The column headings are not
        // repeated on the new page.
        if (m_y + height <= 10 * m_h - 200) return;
        ClosePage();
        add(QStringLiteral("setfont=Times New Roman;13;normal"));
        m_y = 40;
    }

    void Row(const TUtalandoRecord& item)
    {
        Room(55);
        QString name = item.Name.trimmed();
        QString account = item.Account.trimmed();
        // For a fund the name and account come from the fixed list, whatever the record says, so a
        // fund is printed the same way from either source. Other codes give no fund and keep their
        // own texts.
        if (const TMagannyugdijpenztar* fund = PensionFund(fundNumberOf(item.Code))) {
            name = fund->Name;
            account = fund->Account;
        }
        add(QStringLiteral("mtext=40;%1;1000;left;").arg(m_y) + name);
        add(QStringLiteral("text=1080;%1;left;").arg(m_y) + FormatTransferAccount(account));
        add(QStringLiteral("text=%1;%2;right;").arg(m_r).arg(m_y) + moneyOnPage(item.Amount));
        m_y += 55;
    }

    void Component(const TOsszetevoRecord& c)
    {
        Room(45);
        add(QStringLiteral("mtext=100;%1;1500;left;").arg(m_y) + c.Description);
        add(QStringLiteral("text=%1;%2;right;").arg(m_r).arg(m_y) + moneyOnPage(c.Amount));
        m_y += 45;
    }

    void Total(qint64 sum)
    {
        Room(55);
        add(QStringLiteral("line=40;%1;%2;%1;1").arg(m_y).arg(m_r));
        m_y += 10;
        add(QStringLiteral("text=40;%1;left;Összesen:").arg(m_y));
        add(QStringLiteral("text=%1;%2;right;").arg(m_r).arg(m_y) + moneyOnPage(sum));
        m_y += 55;
    }

    // Moves without checking the page end, and the height may be negative. The next call of Room
    // brings the position back onto a page if needed.
    void Skip(int height) { m_y += height; }
    void Add(const QString& line) { add(line); }
    int Y() const { return m_y; }
    int Centre() const { return m_c; }

    // The footer is added before the page is stored, while Count() + 1 is still this page's
    // number. The height is not reset here; StartSection and Room set it to suit what follows.
    void ClosePage()
    {
        AddListFooter(m_page, m_pages.Count() + 1, m_w, m_h);
        m_pages.AddPage(m_page);
        m_page.Clear();
    }

private:
    void add(const QString& line) { m_page.Add(line); }

    const TDokumentumok& m_docs;
    output::TTalvexStringPageList& m_pages;
    platform::TStringList m_page;
    int m_w, m_h, m_r, m_c;
    int m_y = 40;
};

qint64 sumOf(const TUtalandoRecords& items)
{
    qint64 sum = 0;
    for (const TUtalandoRecord& i : items)
        sum += i.Amount;
    return sum;
}

} // namespace

// Prints three sections: the transfers, the same transfers broken down into components, and the
// payroll's figures with the return's below them for comparison by eye. The last section is not
// followed by another StartSection, so its page is closed explicitly.
void BuildTransferListPages(const TTransferList& list, const TDokumentumok& docs,
                            output::TTalvexStringPageList& pages, int pageWidthMM, int pageHeightMM)
{
    TTransferPages p(docs, pages, pageWidthMM, pageHeightMM);
    p.StartSection(QStringLiteral("Utalandók listája"));
    for (const TUtalandoRecord& item : list.TransferItems)
        p.Row(item);
    p.Total(sumOf(list.TransferItems));

    p.StartSection(QStringLiteral("Utalandók listája (összetevőkkel)"));
    for (const TUtalandoRecord& item : list.TransferItems) {
        p.Add(QStringLiteral("setfont=Times New Roman;12;bold"));
        p.Row(item);
        p.Add(QStringLiteral("setfont=Times New Roman;12;normal"));
        // Row has moved down by 55; taking back 5 sets the components a little closer to the item
        // they belong to.
        p.Skip(-5);
        for (const TOsszetevoRecord& c : list.Components)
            if (c.Code == item.Code) p.Component(c);
        p.Skip(20);
    }
    p.Total(sumOf(list.TransferItems));

    p.StartSection(QStringLiteral("Bérben számított adatok"));
    for (const TUtalandoRecord& item : list.PayrollItems)
        p.Row(item);
    p.Total(sumOf(list.PayrollItems));
    // Total has already moved 55 below the sum, so this makes the distance from the sum to the
    // next heading 200.
    p.Skip(200 - 55);
    // Reserves space for the heading, the column heads and the first row together, so the heading
    // is not left alone at the foot of a page. It must precede the setfont line, which would
    // otherwise stay behind on the old page.
    p.Room(100 + 55 + 55);
    p.Add(QStringLiteral("setfont=Times New Roman;12;bold"));
    p.Add(QStringLiteral("text=%1;%2;center;Bevallásokban számított adatok").arg(p.Centre()).arg(p.Y()));
    p.Skip(100);
    p.Add(QStringLiteral("setfont=Times New Roman;13;normal"));
    p.ColumnHeads();
    for (const TUtalandoRecord& item : list.TransferItems)
        p.Row(item);
    p.Total(sumOf(list.TransferItems));
    p.ClosePage();
}

// Compares each transfer with the first payroll item of the same code. Codes that occur on one
// side only are not compared, so they cannot make the result false. The search ends at the first
// difference that is not tolerated.
bool TransferListAgrees(const TTransferList& list, bool flag)
{
    bool ok = true;
    int tolerated = 0;
    for (const TUtalandoRecord& item : list.TransferItems) {
        if (!ok) break;
        const auto payroll = std::find_if(list.PayrollItems.begin(), list.PayrollItems.end(),
                                          [&item](const TUtalandoRecord& p) { return p.Code == item.Code; });
        if (payroll == list.PayrollItems.end()) continue;
        // A difference of exactly 1000 forints still passes, which leaves room for amounts kept in
        // thousands: 125000 against 124000 agrees, 123999 does not.
        ok = std::llabs(payroll->Amount - item.Amount) <= 1000;
        if (!ok && fundNumberOf(item.Code) != 0) {
            ++tolerated;
            // One differing fund is tolerated for such companies.
            if (tolerated < 2 && flag) ok = true;
        }
    }
    return ok;
}

// Lists every transfer item, not just the differing ones. The columns are 38, 20, 6 and 20
// characters wide, 84 in all, which is the length of the dashed line, so a change to one width has
// to be carried over to the other.
QString ReconciliationReport(const TTransferList& list)
{
    const platform::TFormatSettings& hu = platform::HungarianFormatSettings();
    auto money = [&hu](qint64 amount) {
        return library::FormatMoney(0, QStringLiteral("Ft"), 3, platform::Currency::fromInt(amount), QString(hu.DecimalSeparator),
                                    QString(hu.ThousandSeparator), false)
            .rightJustified(20);
    };
    const QString br = QStringLiteral("<CR><LF>");
    QString text = br + QStringLiteral("Figyelem! A bérszámfejtésből gyűjtött adatok és a bevallás adatai eltérnek!") +
                   br;
    text += QStringLiteral("  Számla megnevezése                         Bérből gyűjtött      Bevallásban gyűjtött") +
            br;
    text += QStringLiteral("  ") + QString(84, QLatin1Char('-')) + br;
    for (const TUtalandoRecord& item : list.TransferItems) {
        const auto payroll = std::find_if(list.PayrollItems.begin(), list.PayrollItems.end(),
                                          [&item](const TUtalandoRecord& p) { return p.Code == item.Code; });
        // The star marks a difference of even one forint, so a starred row may still lie within
        // the tolerance of TransferListAgrees. An item without a payroll counterpart shows 0 there
        // but gets no star.
        const bool differs = payroll != list.PayrollItems.end() && payroll->Amount != item.Amount;
        // Padded by characters, so accented names keep the columns.
        const QString head = (differs ? QStringLiteral("* ") : QStringLiteral("  ")) + item.Name.trimmed();
        // The text is padded before it is converted to markup, because the conversion can change
        // its length. Names longer than the column are not cut.
        text += library::PlainTextToMarkup(head.leftJustified(38)) +
                money(payroll != list.PayrollItems.end() ? payroll->Amount : 0) + QStringLiteral("      ") +
                money(item.Amount) + br;
    }
    return text + br;
}

namespace
{

void showTransferWarnings(const TTransferList& list)
{
    for (const QString& w : list.Warnings)
        library::ShowWarningMessage(w);
}

} // namespace

// Shows the transfer list in the preview. The accounts file is required up front, since without it
// the rule items would be printed with no name or account number. Building the list also updates
// the payroll's transfer file for kinds 1 and 5, so this command does more than display.
void TEmbervalasztasForm::UtalandokActionExecute()
{
    const QString accounts = QStringLiteral("Konst/Szamlak.ini");
    if (SourceProgramFile(Company, accounts).isEmpty()) {
        library::ShowWarningMessage(QStringLiteral("Egy, a listához szükséges állomány hiányzik a ") +
                                    ProgramWord(Company.SourceProgram) +
                                    QStringLiteral(" program adataiból: ") +
                                    library::PlainTextToMarkup(SourceProgramFileShown(Company, accounts)));
        return;
    }
    // Has to come before Docs() is used, so that the list is built from the prepared return.
    PrepareReturn();
    TTransferList list;
    BuildTransferList(Company, Docs(), list);
    showTransferWarnings(list);
    const output::TTalvexPageInfo info;
    output::TTalvexStringPageList pages;
    BuildTransferListPages(list, Docs(), pages, static_cast<int>(info.Width()), static_cast<int>(info.Height()));
    if (pages.Count() > 0) ShowPagesInPreview(pages, info, TransferListFileName(Docs(), Company));
    DolgozokLV->setFocus();
}

// Returns true only when the comparison could be made and the two sides agree; a missing accounts
// file counts as false. The parameter governs just the difference report, and warnings from the
// file update are shown regardless. Unlike the list command, it does not call PrepareReturn, so
// the documents are used in the state the caller left them.
bool TEmbervalasztasForm::ReconcilePayroll(bool showReport)
{
    const QString accounts = QStringLiteral("Konst/Szamlak.ini");
    if (SourceProgramFile(Company, accounts).isEmpty()) {
        library::ShowWarningMessage(QStringLiteral("Egy, az ellenőrzéshez szükséges állomány hiányzik a ") +
                                    ProgramWord(Company.SourceProgram) +
                                    QStringLiteral(" program adataiból: ") +
                                    library::PlainTextToMarkup(SourceProgramFileShown(Company, accounts)));
        return false;
    }
    TTransferList list;
    BuildTransferList(Company, Docs(), list);
    showTransferWarnings(list);
    const bool ok = TransferListAgrees(list, Company.Flag);
    if (!ok && showReport) library::ShowFixedFontMessage(ReconciliationReport(list), QStringLiteral("Utalandók"));
    return ok;
}

} // namespace returns_ui
