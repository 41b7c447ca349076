#include "returns/convert/k06084/Form_A06084.h"
#include "returns/convert/IntFieldRun.h"

#include <algorithm>
#include <array>
#include <vector>

namespace returns
{

namespace
{

// Does the length-prefixed text at offset hold anything once trimmed? A zero
// length byte says no without the text being decoded.
bool hasText(const TExportRecord& r, int offset, int slot)
{
    if (r.Byte(offset) == 0) return false;
    TExportRecord::TTextRoom room;
    return !ExportTrimmedView(r, offset, slot, room).isEmpty();
}

// The B-C-D record's Int32 cells in the order they are written; a row with
// column D = B - C names the difference after its column C, a total names the
// code it computes from the lines written before it.
struct TBCDCell
{
    enum TKind
    {
        Amount,     // Int32 at offset
        Difference, // column D := B - C of the row
        Total,      // ComputeTotalField of the code
    } kind;
    int offset;
    char sheet, group;
    int row;
    char column;
};

const TBCDCell BCDCells[] = {
    {TBCDCell::Amount, 7, 'B', 'C', 61, 'D'},     {TBCDCell::Amount, 11, 'B', 'C', 62, 'B'},
    {TBCDCell::Amount, 15, 'B', 'C', 62, 'C'},    {TBCDCell::Difference, 0, 'B', 'C', 62, 'D'},
    {TBCDCell::Amount, 23, 'B', 'C', 63, 'B'},    {TBCDCell::Amount, 27, 'B', 'C', 63, 'C'},
    {TBCDCell::Difference, 0, 'B', 'C', 63, 'D'}, {TBCDCell::Amount, 35, 'B', 'C', 64, 'D'},
    {TBCDCell::Amount, 39, 'B', 'C', 65, 'D'},    {TBCDCell::Amount, 43, 'B', 'C', 66, 'B'},
    {TBCDCell::Amount, 47, 'B', 'C', 66, 'C'},    {TBCDCell::Difference, 0, 'B', 'C', 66, 'D'},
    {TBCDCell::Amount, 55, 'B', 'C', 67, 'D'},    {TBCDCell::Amount, 59, 'B', 'C', 68, 'B'},
    {TBCDCell::Amount, 63, 'B', 'C', 69, 'B'},    {TBCDCell::Amount, 67, 'B', 'C', 69, 'C'},
    {TBCDCell::Difference, 0, 'B', 'C', 69, 'D'}, {TBCDCell::Amount, 75, 'B', 'C', 70, 'B'},
    {TBCDCell::Amount, 79, 'B', 'C', 70, 'C'},    {TBCDCell::Difference, 0, 'B', 'C', 70, 'D'},
    {TBCDCell::Amount, 87, 'B', 'C', 71, 'B'},    {TBCDCell::Amount, 91, 'B', 'C', 72, 'B'},
    {TBCDCell::Amount, 95, 'B', 'C', 73, 'B'},    {TBCDCell::Amount, 99, 'B', 'C', 74, 'B'},
    {TBCDCell::Amount, 103, 'B', 'C', 75, 'B'},   {TBCDCell::Amount, 107, 'B', 'C', 76, 'B'},
    {TBCDCell::Amount, 111, 'B', 'C', 77, 'B'},   {TBCDCell::Amount, 115, 'B', 'C', 78, 'B'},
    {TBCDCell::Amount, 119, 'B', 'C', 79, 'B'},   {TBCDCell::Amount, 127, 'B', 'C', 81, 'B'},
    {TBCDCell::Amount, 143, 'B', 'C', 85, 'B'},   {TBCDCell::Amount, 151, 'B', 'C', 87, 'B'},
    {TBCDCell::Total, 0, 'B', 'C', 89, 'D'},      {TBCDCell::Amount, 163, 'C', 'C', 91, 'D'},
    {TBCDCell::Amount, 167, 'C', 'C', 92, 'B'},   {TBCDCell::Amount, 171, 'C', 'C', 92, 'C'},
    {TBCDCell::Amount, 175, 'C', 'C', 92, 'D'},   {TBCDCell::Total, 0, 'C', 'C', 96, 'D'},
    {TBCDCell::Total, 0, 'C', 'C', 97, 'D'},      {TBCDCell::Amount, 223, 'C', 'D', 101, 'A'},
    {TBCDCell::Amount, 227, 'C', 'D', 101, 'B'},  {TBCDCell::Amount, 231, 'C', 'D', 102, 'B'},
    {TBCDCell::Total, 0, 'C', 'D', 103, 'B'},     {TBCDCell::Amount, 239, 'C', 'D', 104, 'B'},
    {TBCDCell::Amount, 255, 'C', 'E', 108, 'B'},  {TBCDCell::Amount, 259, 'C', 'E', 109, 'B'},
    {TBCDCell::Amount, 543, 'C', 'E', 110, 'A'},  {TBCDCell::Amount, 263, 'C', 'E', 110, 'B'},
    {TBCDCell::Amount, 267, 'C', 'E', 110, 'D'},  {TBCDCell::Amount, 271, 'C', 'E', 110, 'E'},
    {TBCDCell::Amount, 275, 'C', 'E', 111, 'B'},  {TBCDCell::Amount, 279, 'C', 'E', 111, 'D'},
    {TBCDCell::Amount, 283, 'C', 'E', 111, 'E'},  {TBCDCell::Amount, 299, 'C', 'E', 113, 'B'},
    {TBCDCell::Amount, 303, 'C', 'E', 113, 'D'},  {TBCDCell::Amount, 307, 'C', 'E', 113, 'E'},
    {TBCDCell::Amount, 311, 'C', 'E', 114, 'B'},  {TBCDCell::Amount, 315, 'C', 'E', 114, 'D'},
    {TBCDCell::Amount, 319, 'C', 'E', 114, 'E'},  {TBCDCell::Amount, 323, 'C', 'E', 115, 'B'},
    {TBCDCell::Amount, 327, 'C', 'E', 115, 'D'},  {TBCDCell::Amount, 331, 'C', 'E', 115, 'E'},
    {TBCDCell::Amount, 335, 'C', 'E', 116, 'B'},  {TBCDCell::Amount, 339, 'C', 'E', 116, 'D'},
    {TBCDCell::Amount, 343, 'C', 'E', 116, 'E'},  {TBCDCell::Amount, 347, 'C', 'E', 117, 'B'},
    {TBCDCell::Amount, 351, 'C', 'E', 117, 'C'},  {TBCDCell::Amount, 355, 'C', 'E', 117, 'D'},
    {TBCDCell::Amount, 359, 'C', 'E', 117, 'E'},  {TBCDCell::Amount, 379, 'C', 'E', 119, 'B'},
    {TBCDCell::Amount, 383, 'C', 'E', 119, 'C'},  {TBCDCell::Total, 0, 'C', 'E', 120, 'B'},
    {TBCDCell::Total, 0, 'C', 'E', 120, 'C'},     {TBCDCell::Total, 0, 'C', 'E', 120, 'D'},
    {TBCDCell::Total, 0, 'C', 'E', 120, 'E'},
};

// A cell as the filler writes it: its parts and its code on page 1, where
// every B-C-D record of the payroll export goes, where its amount comes from
// and its slot among the amounts the totals read, made once in the order of
// BCDCells, the row-67 flag after its amount.
struct TBCDPageOneCell
{
    enum TKind : quint8
    {
        Amount,     // Int32 at offset
        Difference, // Int32 at offset less Int32 at minus
        Total,      // the computed field of rule
        Flag,       // Byte at offset
    } kind;
    char sheet, group, column;
    qint16 slot; // TBCDAmounts::SlotOf, -1 for none
    int row;
    int offset, minus;
    quint32 rule; // TotalRuleOf of a total's code
    // A total's terms in TBCDPageOne::terms, when they are known.
    quint16 firstTerm, termCount;
    std::array<char16_t, 13> code;
    QStringView Code() const { return QStringView(code.data(), qsizetype(code.size())); }
};

int differenceOffset(int row, char column);

// A total of page 1 as a sum of the cells written before it: a cell's place
// and how many times it counts.
struct TBCDTerm
{
    quint8 cell;
    qint8 times;
};

// The cells of page 1, and the totals' terms. Each total is a sum (of sums) of
// cells written before it, the same whatever the amounts: its terms are
// found once, asking ComputeTotalByRule for each earlier cell alone at 1, and
// checked against it on amounts of every cell. If that ever differed, the
// totals would be looked up in the list (summed is false), which then holds
// what the record wrote.
struct TBCDPageOne
{
    static constexpr size_t Cells = std::size(BCDCells) + 1;
    std::array<TBCDPageOneCell, Cells> cells{};
    std::vector<TBCDTerm> terms;
    bool summed = true;
};

const TBCDPageOne& bcdPageOne()
{
    static const TBCDPageOne pageOne = [] {
        TBCDPageOne one;
        auto& made = one.cells;
        size_t at = 0;
        auto put = [&made, &at](TBCDPageOneCell::TKind kind, char sheet, char group, int row, char column,
                                int offset, int minus) {
            TBCDPageOneCell& c = made[at++];
            const TCodeText code = CodeText(sheet, 1, group, row, column);
            std::copy_n(code.View().utf16(), c.code.size(), c.code.data());
            c.kind = kind;
            c.sheet = sheet;
            c.group = group;
            c.column = column;
            c.row = row;
            c.slot = qint16(Form_A06084::TBCDAmounts::SlotOf(row, column));
            c.offset = offset;
            c.minus = minus;
            c.rule = kind == TBCDPageOneCell::Total ? Form_A06084::TotalRuleOf(c.Code()) : 0;
        };
        for (const TBCDCell& cell : BCDCells) {
            switch (cell.kind) {
            case TBCDCell::Amount:
                put(TBCDPageOneCell::Amount, cell.sheet, cell.group, cell.row, cell.column, cell.offset, 0);
                // The row-67 flag follows its amount.
                if (cell.row == 67) put(TBCDPageOneCell::Flag, 'B', 'C', 67, 'A', 573, 0);
                break;
            case TBCDCell::Difference:
                put(TBCDPageOneCell::Difference, cell.sheet, cell.group, cell.row, cell.column,
                    differenceOffset(cell.row, 'B'), differenceOffset(cell.row, 'C'));
                break;
            case TBCDCell::Total:
                put(TBCDPageOneCell::Total, cell.sheet, cell.group, cell.row, cell.column, 0, 0);
                break;
            }
        }

        // The amounts of the cells before `before`, cell k's amount(k).
        auto amounts = [&made](size_t before, const auto& amount) {
            Form_A06084::TBCDAmounts a;
            for (size_t k = 0; k < before; ++k)
                a.SetAt(made[k].slot, made[k].sheet, made[k].group, amount(k));
            return a;
        };
        // Two cells in one slot would hide one of them from the totals.
        std::vector<qint16> taken;
        for (const TBCDPageOneCell& c : made)
            if (c.slot >= 0) taken.push_back(c.slot);
        std::sort(taken.begin(), taken.end());
        one.summed = std::adjacent_find(taken.begin(), taken.end()) == taken.end();
        for (size_t t = 0; t < made.size() && one.summed; ++t) {
            TBCDPageOneCell& total = made[t];
            if (total.kind != TBCDPageOneCell::Total) continue;
            total.firstTerm = quint16(one.terms.size());
            bool hasValue = false;
            Form_A06084::TBCDAmounts alone;
            for (size_t k = 0; k < t; ++k) {
                const TBCDPageOneCell& cell = made[k];
                alone.SetAt(cell.slot, cell.sheet, cell.group, 1);
                const qint64 times = Form_A06084::ComputeTotalByRule(alone, total.rule, total.Code(), hasValue);
                alone.SetAt(cell.slot, cell.sheet, cell.group, 0);
                if (times == 0) continue;
                one.summed = one.summed && times >= -128 && times <= 127;
                one.terms.push_back({quint8(k), qint8(times)});
            }
            total.termCount = quint16(one.terms.size() - total.firstTerm);
            // Checked on amounts of every cell, some negative.
            auto probe = [](size_t j) { return qint64(j % 3 == 0 ? -1 : 1) * qint64(1000 + 37 * j); };
            qint64 sum = 0;
            for (int n = 0; n < total.termCount; ++n) {
                const TBCDTerm& term = one.terms[size_t(total.firstTerm + n)];
                sum += term.times * probe(term.cell);
            }
            one.summed = one.summed && sum == Form_A06084::ComputeTotalByRule(amounts(t, probe), total.rule,
                                                                               total.Code(), hasValue);
        }
        return one;
    }();
    return pageOne;
}

// Offsets of the B and C cells of the rows whose column D is their difference.
int differenceOffset(int row, char column)
{
    switch (row) {
    case 62:
        return column == 'B' ? 11 : 15;
    case 63:
        return column == 'B' ? 23 : 27;
    case 66:
        return column == 'B' ? 43 : 47;
    case 69:
        return column == 'B' ? 63 : 67;
    default:
        return column == 'B' ? 75 : 79; // row 70
    }
}

// The layout that sheets E-F ("K6084_6.dat") and G-H ("K6084_7.dat") share;
// G's rows are E's plus 55, H's are F's plus 55.
struct TPeriodSheets
{
    char contributions; // E or G
    char dataSupply;    // F or H
    int shift;          // 0 or 55
    TDatePart insuredDates;
};

constexpr int JobBase = 155, WorkingBase = 615, SuspensionBase = 1075;

void fillPeriodSheets(const TExportRecord& r, int& contributionPage, TFieldList& list, int& supplyPage,
                      const TPeriodSheets& s)
{
    // The preferential code (NormalisedPreferentialCode) of the record's
    // character, which reads as one character, a blank for none: "0" and the
    // character, none for a blank.
    const char16_t preferential = r.Char(12).at(0).unicode();
    // The values of the page headers (SetSlotText and SetText of them), made
    // once for the pages of the record.
    TExportRecord::TTextRoom employmentRoom;
    const QStringView employment = ExportTextView(r, 9, 3, employmentRoom);
    const char16_t preferentialRoom[2] = {u'0', preferential == u'"' ? u'\'' : preferential};
    const QStringView preferentialText =
        preferential == u' ' ? QStringView() : QStringView(preferentialRoom, 2);
    auto pageHeader = [&](char sheet, int page) {
        if (!employment.isEmpty()) list.SetValues(TCodeText::Header(QLatin1Char(sheet), page, 8), employment);
        if (!preferentialText.isEmpty())
            list.SetValues(TCodeText::Header(QLatin1Char(sheet), page, 9), preferentialText);
        SetInt(list, TCodeText::Header(QLatin1Char(sheet), page, 1), page);
    };

    // Code "03" has no contribution page.
    if (preferential != u'3') {
        const char e = s.contributions;
        const int p = contributionPage;
        pageHeader(e, p);
        const QString reason = r.Char(13);
        SetText(list, CodeText(e, p, 'C', 161 + s.shift, 'A'), reason);
        SetText(list, CodeText(e, p, 'C', 162 + s.shift, 'A'), reason);
        SetText(list, CodeText(e, p, 'C', 164 + s.shift, 'A'), r.Char(14));
        SetText(list, CodeText(e, p, 'C', 166 + s.shift, 'A'), r.Char(15));
        SetText(list, CodeText(e, p, 'C', 167 + s.shift, 'A'), r.Char(16));
        SetSlotDate(list, CodeText(e, p, 'C', 151 + s.shift, 'A'), r, 17, s.insuredDates);
        SetSlotDate(list, CodeText(e, p, 'C', 151 + s.shift, 'C'), r, 26, s.insuredDates);
        // Sheet G has rows 209-210 for periods ending by September and rows
        // 211-213 for later ones.
        bool toSeptember = false;
        if (s.contributions == 'G') {
            TExportRecord::TTextRoom room;
            toSeptember = r.TextView(26, 9, room) <= QLatin1String("20060931");
        }
        static const TIntFieldRun eRows(35, 30, 'E', 'C', 152, 'C'), gRows(35, 30, 'G', 'C', 207, 'C');
        if (s.contributions == 'G')
            gRows.SetIf(r, list, p, [toSeptember](const TIntField& f) {
                return !(((f.row == 209 || f.row == 210) && !toSeptember) ||
                         (f.row >= 211 && f.row <= 213 && toSeptember));
            });
        else
            eRows.Set(r, list, p);
    }

    if (!Form_A06084::HasDataSupplyPart(r)) {
        --supplyPage;
        return;
    }
    const char f = s.dataSupply;
    const int first = supplyPage;
    int last = first;
    pageHeader(f, first);
    SetSlotText(list, CodeText(f, first, 'C', 201 + s.shift, 'A'), r, 1495, 5);
    SetSlotDate(list, CodeText(f, first, 'C', 201 + s.shift, 'B'), r, 1500, TDatePart::Whole);
    SetSlotDate(list, CodeText(f, first, 'C', 201 + s.shift, 'C'), r, 1509, TDatePart::Whole);
    if (r.Byte(1522) != 0) list.SetValues(CodeText(f, first, 'C', 203 + s.shift, 'A'), u"X");
    SetInt(list, CodeText(f, first, 'C', 205 + s.shift, 'B'), r.Int32(1518));

    auto openPage = [&](int page) {
        if (page > last) {
            last = page;
            pageHeader(f, page);
        }
    };
    // Two jobs a page.
    int page = first;
    for (int i = 1; i <= 20; ++i) {
        const int at = JobBase + 23 * (i - 1);
        if (r.Byte(at) == 0) break; // no characters: nothing decoded
        TExportRecord::TTextRoom room;
        const QStringView feor = ExportTextView(r, at, 5, room);
        if (feor.isEmpty()) break;
        if (i % 2 == 1 && i >= 3) {
            ++page;
            pageHeader(f, page);
            last = std::max(last, page);
        }
        const int row = (i % 2 == 1 ? 182 : 183) + s.shift;
        list.SetValues(CodeText(f, page, 'C', row, 'A'), feor);
        SetSlotDate(list, CodeText(f, page, 'C', row, 'B'), r, at + 5, TDatePart::Whole);
        SetSlotDate(list, CodeText(f, page, 'C', row, 'C'), r, at + 14, TDatePart::Whole);
    }
    // One working-time entry a page.
    page = first;
    for (int j = 1; j <= 20; ++j) {
        const int at = WorkingBase + 23 * (j - 1);
        // One character, a blank for none.
        const char16_t kind = r.Char(at).at(0).unicode();
        if (kind == u' ') break;
        if (j >= 2) openPage(++page);
        const int row = (kind == u'R' ? 184 : 186) + s.shift;
        SetInt(list, CodeText(f, page, 'C', row, 'A'), r.Int16(at + 3));
        SetSlotDate(list, CodeText(f, page, 'C', row, 'B'), r, at + 5, TDatePart::Whole);
        SetSlotDate(list, CodeText(f, page, 'C', row, 'C'), r, at + 14, TDatePart::Whole);
    }
    // Twelve suspensions on the first page, the rest on one further page.
    page = first;
    for (int k = 1; k <= 20; ++k) {
        const int at = SuspensionBase + 21 * (k - 1);
        if (r.Byte(at) == 0) break;
        TExportRecord::TTextRoom room;
        const QStringView suspension = ExportTextView(r, at, 3, room);
        if (suspension.isEmpty()) break;
        if (k == 13) openPage(page = first + 1);
        const int row = (k <= 12 ? 188 + k - 1 : 188 + k - 13) + s.shift;
        list.SetValues(CodeText(f, page, 'C', row, 'A'), suspension);
        SetSlotDate(list, CodeText(f, page, 'C', row, 'B'), r, at + 3, TDatePart::Whole);
        SetSlotDate(list, CodeText(f, page, 'C', row, 'C'), r, at + 12, TDatePart::Whole);
    }
    supplyPage = last;
}

// The first header fields of a page of sheets I to L: the page and the
// employment's text slot of the record.
void pageHeaderIL(TFieldList& list, char sheet, int page, const TExportRecord& r, int offset, int slotWidth)
{
    SetInt(list, TCodeText::Header(QLatin1Char(sheet), page, 1), page);
    SetSlotText(list, TCodeText::Header(QLatin1Char(sheet), page, 8), r, offset, slotWidth);
}

} // namespace

qint64 Form_A06084::TBCDAmounts::Of(QStringView code) const
{
    // "0" + sheet + "0001" + group + row + column + "A".
    if (code.size() != 13 || code[0] != u'0' || code[2] != u'0' || code[3] != u'0' || code[4] != u'0' ||
        code[5] != u'1' || code[12] != u'A')
        return 0;
    int row = 0;
    for (int k = 7; k <= 10; ++k) {
        const char16_t d = code[k].unicode();
        if (d < u'0' || d > u'9') return 0;
        row = row * 10 + (d - u'0');
    }
    const char16_t sheet = code[1].unicode(), group = code[6].unicode(), column = code[11].unicode();
    if (sheet > 0x7F || group > 0x7F || column > 0x7F || sheet == 0 || group == 0) return 0;
    return Of(char(sheet), char(group), row, char(column));
}

QString Form_A06084::NormalisedPreferentialCode(const QString& raw)
{
    QString c = TrimExportText(raw).left(2);
    if (!c.isEmpty()) c = c.rightJustified(2, QLatin1Char('0'));
    return c;
}

bool Form_A06084::HasDataSupplyPart(const TExportRecord& r)
{
    auto filled = [&r](int offset, int slot) { return hasText(r, offset, slot); };
    if (filled(1495, 5) || filled(1500, 9) || filled(1509, 9) || r.Int32(1518) > 0) return true;
    for (int i = 0; i < 20; ++i) {
        const int job = JobBase + 23 * i, working = WorkingBase + 23 * i,
                  suspension = SuspensionBase + 21 * i;
        if (filled(job, 5) || filled(job + 5, 9) || filled(job + 14, 9) ||
            !TrimExportText(r.Char(working)).isEmpty() || filled(working + 5, 9) || filled(working + 14, 9) ||
            filled(suspension, 3) || filled(suspension + 3, 9) || filled(suspension + 12, 9))
            return true;
    }
    return false;
}

void TA06084_Konvert::FillSheetsBCD(const TExportRecord& r, int page, TFieldList& list, bool firstOfPerson)
{
    // On a list without fields of sheets B to D a field on page 1 holds what
    // this record wrote into it, or nothing: the totals sum the amounts it
    // has just written. Other records' totals read page 1 from the list.
    const TBCDPageOne& one = bcdPageOne();
    const bool summed = firstOfPerson && page == 1 && one.summed;
    // codeOf(cell): page 1's code as made once, or another page's made here.
    auto fill = [&](const auto& codeOf) {
        std::array<qint64, TBCDPageOne::Cells> amounts;
        for (size_t k = 0; k < one.cells.size(); ++k) {
            const TBCDPageOneCell& cell = one.cells[k];
            const auto code = codeOf(cell);
            qint64 value = 0;
            switch (cell.kind) {
            case TBCDPageOneCell::Amount:
                value = r.Int32(cell.offset);
                break;
            case TBCDPageOneCell::Difference:
                value = qint64(r.Int32(cell.offset)) - r.Int32(cell.minus);
                break;
            case TBCDPageOneCell::Total: {
                if (summed) {
                    for (int n = 0; n < cell.termCount; ++n) {
                        const TBCDTerm& term = one.terms[size_t(cell.firstTerm + n)];
                        value += term.times * amounts[term.cell];
                    }
                    break;
                }
                // The rule follows from the row key, the same on every page.
                bool hasValue = false;
                value = Form_A06084::ComputeTotalByRule(list, cell.rule, code, hasValue);
                break;
            }
            case TBCDPageOneCell::Flag:
                value = r.Byte(cell.offset);
                break;
            }
            amounts[k] = value;
            SetInt(list, code, value);
        }
    };
    if (page == 1)
        fill([](const TBCDPageOneCell& cell) { return cell.Code(); });
    else
        fill([page](const TBCDPageOneCell& cell) {
            return CodeText(cell.sheet, page, cell.group, cell.row, cell.column);
        });
    SetSlotDate(list, CodeText('D', page, 'C', 121, 'A'), r, 564, TDatePart::Whole);
    static const TIntFieldRun dRows(403, 10, 'D', 'C', 122, 'A');
    dRows.Set(r, list, page);
    SetSlotText(list, CodeText('D', page, 'C', 136, 'A'), r, 574, 8);
    for (int m = 0; m < 12; ++m)
        if (r.Byte(547 + m) != 0) list.SetValues(CodeText('D', page, 'D', 138, static_cast<char>('A' + m)), u"X");
    SetText(list, CodeText('D', page, 'D', 137, 'A'), r.Char(563));
}

void TA06084_Konvert::FillSheetsEF(const TExportRecord& r, int& ePage, TFieldList& list, int& fPage)
{
    fillPeriodSheets(r, ePage, list, fPage, {'E', 'F', 0, TDatePart::MonthDay});
}

void TA06084_Konvert::FillSheetsGH(const TExportRecord& r, int& gPage, TFieldList& list, int& hPage)
{
    fillPeriodSheets(r, gPage, list, hPage, {'G', 'H', 55, TDatePart::Whole});
}

void TA06084_Konvert::FillSheetI(const TExportRecord& r, int page, TFieldList& list)
{
    pageHeaderIL(list, 'I', page, r, 25, 3);
    SetText(list, TCodeText::Header(QLatin1Char('I'), page, 9), QStringLiteral("01"));
    SetSlotDate(list, CodeText('I', page, 'C', 261, 'A'), r, 7, TDatePart::Whole);
    SetSlotDate(list, CodeText('I', page, 'C', 261, 'C'), r, 16, TDatePart::Whole);
    // Each character once for the rows that take it.
    const QString first = r.Char(30), second = r.Char(31);
    for (int row : {283, 284})
        SetText(list, CodeText('I', page, 'C', row, 'A'), first);
    for (int row : {286, 288, 289})
        SetText(list, CodeText('I', page, 'C', row, 'A'), second);
    static const TIntFieldRun rows(32, 36, 'I', 'C', 262, 'C');
    rows.Set(r, list, page);
}

void TA06084_Konvert::FillSheetJ(const TExportRecord& r, int page, TFieldList& list)
{
    pageHeaderIL(list, 'J', page, r, 7, 5);
    const QString c12 = r.Char(12), c13 = r.Char(13);
    SetText(list, CodeText('J', page, 'C', 302, 'A'), c12);
    SetText(list, CodeText('J', page, 'D', 310, 'A'), c12);
    SetText(list, CodeText('J', page, 'C', 303, 'A'), c13);
    SetText(list, CodeText('J', page, 'D', 311, 'A'), c13);
    SetSlotDate(list, CodeText('J', page, 'C', 300, 'A'), r, 14, TDatePart::MonthDay);
    SetSlotDate(list, CodeText('J', page, 'C', 300, 'C'), r, 23, TDatePart::MonthDay);
    static const TIntFieldRun groupC(34, 7, 'J', 'C', 301, 'C'), groupD(82, 7, 'J', 'D', 309, 'C');
    groupC.Set(r, list, page);
    SetSlotDate(list, CodeText('J', page, 'D', 308, 'A'), r, 62, TDatePart::Whole);
    SetSlotDate(list, CodeText('J', page, 'D', 308, 'C'), r, 71, TDatePart::Whole);
    groupD.Set(r, list, page);
    SetSlotDate(list, CodeText('J', page, 'E', 317, 'A'), r, 110, TDatePart::Whole);
    SetSlotDate(list, CodeText('J', page, 'E', 317, 'C'), r, 119, TDatePart::Whole);
    SetInt(list, CodeText('J', page, 'E', 318, 'C'), r.Int32(128));
}

void TA06084_Konvert::FillSheetK(const TExportRecord& r, int page, TFieldList& list)
{
    pageHeaderIL(list, 'K', page, r, 7, 5);
    SetText(list, TCodeText::Header(QLatin1Char('K'), page, 9), QStringLiteral("03"));
    SetSlotDate(list, CodeText('K', page, 'C', 321, 'A'), r, 12, TDatePart::MonthDay);
    SetSlotDate(list, CodeText('K', page, 'C', 321, 'C'), r, 21, TDatePart::MonthDay);
    SetSlotDate(list, CodeText('K', page, 'D', 337, 'A'), r, 82, TDatePart::Whole);
    SetSlotDate(list, CodeText('K', page, 'D', 337, 'C'), r, 91, TDatePart::Whole);
    // Rows 323, 329 and 332 (and 339, 345, 348 of group D) are the sums of
    // the rows below them, not their own slots; summed in 64 bits.
    const struct
    {
        char group;
        int firstRow, offset;
    } groups[] = {{'C', 322, 30}, {'D', 338, 100}};
    for (const auto& g : groups) {
        std::array<qint64, 13> rows{};
        for (int k = 0; k < 13; ++k)
            rows[static_cast<size_t>(k)] = r.Int32(g.offset + 4 * k);
        auto at = [&rows, &g](int row) -> qint64& { return rows[static_cast<size_t>(row - g.firstRow)]; };
        const int d = g.firstRow - 322; // 0 for group C, 16 for group D
        at(323 + d) = at(324 + d) + at(325 + d) + at(326 + d) + at(327 + d);
        at(329 + d) = at(330 + d) + at(331 + d);
        at(332 + d) = at(333 + d) + at(334 + d);
        for (int k = 0; k < 13; ++k)
            SetInt(list, CodeText('K', page, g.group, g.firstRow + k, 'C'), rows[static_cast<size_t>(k)]);
    }
}

void TA06084_Konvert::FillSheetL(const TExportRecord& r, int page, TFieldList& list)
{
    pageHeaderIL(list, 'L', page, r, 7, 3);
    SetText(list, TCodeText::Header(QLatin1Char('L'), page, 9),
            Form_A06084::NormalisedPreferentialCode(r.Text(10, 5)));
    SetInt(list, CodeText('L', page, 'C', 361, 'C'), r.Int32(15));
    SetInt(list, CodeText('L', page, 'C', 362, 'C'),
           qint64(r.Int32(23)) + r.Int32(27) + r.Int32(31) + r.Int32(35));
    static const TIntFieldRun groupC(23, 8, 'L', 'C', 363, 'C'), groupD(55, 8, 'L', 'D', 375, 'C');
    groupC.Set(r, list, page);
    groupD.Set(r, list, page);
}

} // namespace returns
