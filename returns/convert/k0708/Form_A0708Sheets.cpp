// The section fillers of the 0708 person sheet: one record of a section file
// into the person's working list.

#include "returns/convert/k0708/Form_A0708Konvert.h"
#include "returns/convert/IntFieldRun.h"

#include "returns/Form_A0708Totals.h"

#include "platform/DateTime.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <span>

namespace returns
{

namespace
{

// The codes are written into small buffers: a person's sheets take a few
// hundred of them.
TCodeText code(QChar sheet, int page, char group, int row, char column)
{
    return TCodeText(sheet, page, QLatin1Char(group), row, QLatin1Char(column));
}

// The rows whose amounts a filler's record notes: rows firstRow onwards of
// the sheets of the letters sheets, which only that record's writes reach on
// its page instance.
struct TNotedRows
{
    const char* sheets;
    int firstRow;
};
constexpr TNotedRows RowsBCD{"BCD", 381}, RowsKL{"KL", 640}, RowsNO{"NO", 720};

// What one record writes into one page instance of its sheets, with the
// amounts noted as they are written, so that the page's totals add their
// rows up without looking each up in the list. A field this record has not
// written (a zero amount leaves no line) is looked up, unless the record is
// the first to write these pages: then the list holds no line of them. Each
// row belongs to one sheet and row group; a row written under two is looked
// up.
class TRecordAmounts final : public Form_A0708::TFieldAmounts
{
public:
    TRecordAmounts(TFieldList& list, const TExportRecord& r, int page, const TNotedRows& rows,
                   bool firstWriter)
        : m_list(list), m_record(r), m_page(page), m_rows(rows), m_sheets(sheetBits(rows)),
          m_firstRow(rows.firstRow), m_firstWriter(firstWriter), m_instance(TPagedCode::Instance(page))
    {
    }
    const TNotedRows& NotedRows() const { return m_rows; }
    // The slot of sheet's row and column among rows; -1 outside them.
    static int SlotIn(const TNotedRows& rows, char16_t sheet, int row, QChar column)
    {
        if (sheet < u'A' || sheet > u'Z' || !(sheetBits(rows) >> (sheet - u'A') & 1u)) return -1;
        return slotAt(rows.firstRow, row, column);
    }

    TFieldList& List() { return m_list; }
    const TExportRecord& Record() const { return m_record; }
    int Page() const { return m_page; }

    void SetInt(const TCodeText& code, qint64 value)
    {
        returns::SetInt(m_list, code, value);
        if (value != 0) note(code, amountState(value), value);
    }
    // SetInt of the field of this record's page instance at sheet, group,
    // row and column: a zero amount (no line) makes no code, and the slot is
    // found from the row and column rather than read back from the code.
    void SetAmount(QChar sheet, char group, int row, char column, qint64 value)
    {
        if (value == 0) return;
        const TCodeText c = code(sheet, m_page, group, row, column);
        if (m_page < 0 || m_page > 9999 || row < 0 || row > 9999) [[unlikely]] {
            returns::SetInt(m_list, c, value);
            note(c, amountState(value), value);
            return;
        }
        SetAmountAt(c, SlotIn(m_rows, sheet.unicode(), row, QLatin1Char(column)), sheet.unicode(),
                    QLatin1Char(group).unicode(), value);
    }
    // The same with the code made by the caller, a code of 13 characters of
    // this record's page instance, and its slot (SlotIn of NotedRows).
    void SetAmountAt(QStringView code, int slot, char16_t sheet, char16_t group, qint64 value)
    {
        if (value == 0) return;
        returns::SetInt(m_list, code, value);
        if (slot >= 0) noteAt(slot, sheet, group, amountState(value), value);
    }
    // Are the codes of this record's page instance of 13 characters, its
    // four digits (as one number, see TPagedCode) Instance?
    bool FourDigitPage() const { return m_page >= 0 && m_page <= 9999; }
    quint64 Instance() const { return m_instance; }
    void SetText(const TCodeText& code, const QString& value)
    {
        returns::SetText(m_list, code, value);
        note(code, TState::Other, 0);
    }
    // SetText of the record's text slot, decoded in place.
    void SetSlotText(const TCodeText& code, int offset, int slotWidth)
    {
        returns::SetSlotText(m_list, code, m_record, offset, slotWidth);
        note(code, TState::Other, 0);
    }
    void SetDate(const TCodeText& code, int offset, TDatePart part)
    {
        SetSlotDate(m_list, code, m_record, offset, part);
        note(code, TState::Other, 0);
    }

    // Seldom asked (the totals read their cells beside them): out of line.
    [[gnu::noinline]] qint64 Amount(QStringView code) const override
    {
        qint64 amount;
        if (const int at = slotOf(code); at >= 0 && noted(at, code[1].unicode(), code[6].unicode(), amount))
            return amount;
        return ValueToInt(m_list.ValueView(code));
    }
    // The totals read the rows beside them: the slot is found from the row
    // and column, without the code made and read again.
    qint64 AmountBeside(QStringView code, int row, QChar column) const override
    {
        return AmountBeside(code, NotesBeside(code), row, column);
    }
    // Are the rows beside code (its first seven characters: sheet, page
    // instance and group) of the noted sheets and page? A total reads many
    // rows beside one code: it asks once.
    bool NotesBeside(QStringView code) const
    {
        if (code.size() < 7 || code[0] != QLatin1Char('0')) return false;
        const char16_t sheet = code[1].unicode();
        if (sheet < u'A' || sheet > u'Z' || !(m_sheets >> (sheet - u'A') & 1u)) return false;
        return TPagedCode::InstanceOf(code) == m_instance;
    }
    // AmountBeside with NotesBeside(code) answered.
    qint64 AmountBeside(QStringView code, bool notesBeside, int row, QChar column) const
    {
        qint64 amount;
        const int at = notesBeside ? slotAt(row, column) : -1;
        if (at >= 0 && noted(at, code[1].unicode(), code[6].unicode(), amount)) return amount;
        return TFieldAmounts::AmountBeside(code, row, column);
    }
    // The amounts of rows from to to of column beside code added up, each as
    // AmountBeside reads it; any becomes true when one is not 0. The sheet
    // and group are taken once for the run.
    qint64 SumBeside(QStringView code, bool notesBeside, int from, int to, QChar column, bool& any) const
    {
        const char16_t sheet = code[1].unicode(), group = code[6].unicode();
        qint64 sum = 0;
        for (int row = from; row <= to; ++row) {
            qint64 amount;
            const int at = notesBeside ? slotAt(row, column) : -1;
            if (at < 0 || !noted(at, sheet, group, amount)) amount = TFieldAmounts::AmountBeside(code, row, column);
            sum += amount;
            any = any || amount != 0;
        }
        return sum;
    }

private:
    enum class TState : quint8
    {
        None,
        Amount,
        Other, // looked up in the list
    };
    // A slot's state is kept apart: only the states are cleared for each
    // record.
    struct TSlot
    {
        char16_t sheet, group;
        qint32 amount;
    };
    static constexpr int Rows = 80, Columns = 5; // columns A to E

    // ValueToInt reads a text beyond the int range as 0.
    static TState amountState(qint64 value)
    {
        return value >= -INT_MAX && value <= INT_MAX ? TState::Amount : TState::Other;
    }
    void note(const TCodeText& code, TState state, qint64 value)
    {
        const QStringView c = code.View();
        const int at = slotOf(c);
        if (at >= 0) noteAt(at, c[1].unicode(), c[6].unicode(), state, value);
    }
    void noteAt(int at, char16_t sheet, char16_t group, TState state, qint64 value)
    {
        TSlot& s = m_slots[static_cast<size_t>(at)];
        TState& was = m_states[static_cast<size_t>(at)];
        if (was != TState::None && (s.sheet != sheet || s.group != group)) state = TState::Other;
        was = state;
        s.sheet = sheet;
        s.group = group;
        s.amount = state == TState::Amount ? static_cast<qint32>(value) : 0;
    }
    static quint32 sheetBits(const TNotedRows& rows)
    {
        quint32 bits = 0;
        for (const char* c = rows.sheets; *c; ++c)
            bits |= 1u << (*c - 'A');
        return bits;
    }
    // The slot of row and column of the noted rows; -1 outside them.
    int slotAt(int row, QChar column) const { return slotAt(m_firstRow, row, column); }
    static int slotAt(int firstRow, int row, QChar column)
    {
        const int at = row - firstRow;
        const int c = column.unicode() - u'A';
        if (at < 0 || at >= Rows || c < 0 || c >= Columns) return -1;
        return at * Columns + c;
    }
    // The amount of slot at for a code of sheet and group when what this
    // record wrote tells it.
    bool noted(int at, char16_t sheet, char16_t group, qint64& amount) const
    {
        const TSlot& s = m_slots[static_cast<size_t>(at)];
        const TState state = m_states[static_cast<size_t>(at)];
        const bool same = state != TState::None && s.sheet == sheet && s.group == group;
        amount = 0;
        if (state == TState::Amount && same) {
            amount = s.amount;
            return true;
        }
        return m_firstWriter && (state == TState::None || (state == TState::Amount && !same));
    }
    // The slot of a code "0" + sheet + instance + group + row + column + "A"
    // of the noted sheets, page and rows; -1 for any other text.
    int slotOf(QStringView code) const
    {
        if (code.size() != 13 || code[0] != QLatin1Char('0') || code[12] != QLatin1Char('A')) return -1;
        const char16_t sheet = code[1].unicode();
        if (sheet < u'A' || sheet > u'Z' || !(m_sheets >> (sheet - u'A') & 1u)) return -1;
        if (TPagedCode::InstanceOf(code) != m_instance) return -1;
        int row = 0;
        for (int k = 7; k < 11; ++k) {
            const char16_t d = code[k].unicode();
            if (d < u'0' || d > u'9') return -1;
            row = row * 10 + (d - u'0');
        }
        return slotAt(row, code[11]);
    }

    TFieldList& m_list;
    const TExportRecord& m_record;
    int m_page;
    const TNotedRows& m_rows;
    quint32 m_sheets; // a bit a letter, A the lowest
    int m_firstRow;
    bool m_firstWriter;
    quint64 m_instance;
    std::array<TState, Rows * Columns> m_states{};
    std::array<TSlot, Rows * Columns> m_slots;
};

// One amount of a record (offset >= 0) or a total computed from what the
// list holds (offset Total), in the order the sheet writes them.
constexpr int Total = -1;
struct TAmount
{
    char group;
    int row;
    char column;
    int offset;
};

// The totals over what a record has written, read through the filler's own
// lookup: a direct call a cell, inlined, rather than one through the table.
// One lookup serves one total, whose cells beside one code are read one after
// the other: whether the record notes them is asked once per code.
class TTotalLookup
{
public:
    explicit TTotalLookup(const TRecordAmounts& out) : m_out(out) {}
    qint64 operator()(QStringView code) const { return m_out.Amount(code); }
    qint64 Beside(QStringView head, int row, QChar column) const
    {
        return m_out.AmountBeside(head, notesBeside(head), row, column);
    }
    qint64 SumBeside(QStringView head, int from, int to, QChar column, bool& any) const
    {
        return m_out.SumBeside(head, notesBeside(head), from, to, column, any);
    }

private:
    // Does the record note the rows beside head? The codes a total reads
    // beside stay put while it is computed: asked once per code.
    bool notesBeside(QStringView head) const
    {
        if (head.utf16() != m_head.utf16() || head.size() != m_head.size()) {
            m_head = head;
            m_notesHead = m_out.NotesBeside(head);
        }
        return m_notesHead;
    }

    const TRecordAmounts& m_out;
    mutable QStringView m_head;
    mutable bool m_notesHead = false;
};

// The amounts of the record's page, totals computed, field by field.
void setAmountsEach(TRecordAmounts& out, QChar sheet, std::span<const TAmount> amounts)
{
    for (const TAmount& a : amounts) {
        qint64 value;
        if (a.offset == Total) {
            bool hasValue = false;
            // The code is made of digits and capitals.
            value = Form_A0708::totals::computeTotalOfPlain(
                TTotalLookup(out), code(sheet, out.Page(), a.group, a.row, a.column), hasValue);
        } else {
            value = out.Record().Int32(a.offset);
        }
        out.SetAmount(sheet, a.group, a.row, a.column, value);
    }
}

// A run of amounts of one sheet that a record notes among rows, with their
// codes made once (see TPagedCode) and the keys of its totals.
class TAmountRun
{
public:
    struct TEntry
    {
        TPagedCode code;
        TAmount amount;
        int slot; // among the run's noted rows, -1 for none
        // A total's key (see totals::totalKeyOf), the same on every page.
        quint64 totalKey;
    };

    TAmountRun(QChar sheet, const TNotedRows* rows, std::initializer_list<TAmount> amounts)
        : m_sheet(sheet), m_rows(rows), m_amounts(amounts)
    {
        m_entries.reserve(amounts.size());
        for (const TAmount& a : amounts) {
            const TCodeText c = code(sheet, 0, a.group, a.row, a.column);
            TEntry e{{}, a, TRecordAmounts::SlotIn(*rows, sheet.unicode(), a.row, QLatin1Char(a.column)), 0};
            // A row past four digits makes a longer code: the run is then
            // written field by field.
            if (!e.code.Make(c)) {
                m_entries.clear();
                m_plain = false;
                break;
            }
            if (a.offset == Total) e.totalKey = Form_A0708::totals::totalKeyOf(c.View());
            m_entries.push_back(e);
        }
    }
    QChar Sheet() const { return m_sheet; }
    const TNotedRows* Rows() const { return m_rows; }
    // Are the codes of every entry of 13 characters?
    bool Plain() const { return m_plain; }
    const std::vector<TEntry>& Entries() const { return m_entries; }
    const std::vector<TAmount>& Amounts() const { return m_amounts; }

private:
    QChar m_sheet;
    const TNotedRows* m_rows;
    std::vector<TAmount> m_amounts;
    std::vector<TEntry> m_entries;
    bool m_plain = true;
};

// setAmounts of a run on the record's page instance.
void setAmounts(TRecordAmounts& out, const TAmountRun& run)
{
    const QChar sheet = run.Sheet();
    if (!out.FourDigitPage() || !run.Plain() || run.Rows() != &out.NotedRows()) [[unlikely]] {
        setAmountsEach(out, sheet, run.Amounts());
        return;
    }
    const quint64 instance = out.Instance();
    for (const TAmountRun::TEntry& e : run.Entries()) {
        char16_t text[TPagedCode::Size];
        const QStringView c = e.code.On(instance, text);
        const TAmount& a = e.amount;
        qint64 value;
        if (a.offset == Total) {
            bool hasValue = false;
            // The code is made of digits and capitals.
            value = Form_A0708::totals::computeTotalOfKey(TTotalLookup(out), c, e.totalKey, hasValue);
        } else {
            value = out.Record().Int32(a.offset);
        }
        out.SetAmountAt(c, e.slot, sheet.unicode(), QLatin1Char(a.group).unicode(), value);
    }
}

// The discount code of a record's three-character slot as the page headers
// write it: trimmed, its quotes turned, padded on the left with "0" to two
// characters; made in place, no string for it.
class TDiscount
{
public:
    TDiscount(const TExportRecord& r, int offset)
    {
        TExportRecord::TTextRoom room;
        const QStringView text = ExportTextView(r, offset, 3, room);
        const qsizetype pad = std::max<qsizetype>(0, 2 - text.size());
        std::fill_n(m_text, pad, u'0');
        std::copy_n(text.utf16(), text.size(), m_text + pad);
        m_size = pad + text.size();
    }
    QStringView View() const { return QStringView(m_text, m_size); }

private:
    char16_t m_text[3];
    qsizetype m_size;
};

// text.toInt() of two characters, two digits read in place.
int twoDigits(QStringView text)
{
    const auto digit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
    if (text.size() == 2 && digit(text[0]) && digit(text[1]))
        return (text[0].unicode() - u'0') * 10 + (text[1].unicode() - u'0');
    return text.toInt();
}

bool above(const TExportRecord& r, int offset)
{
    return r.Byte(offset) > 0x20;
}

// A reason character into row's column A when the row's amount is 0.
void reason(const TExportRecord& r, TFieldList& list, QChar sheet, int page, char group, int row,
            int charOffset, int amountOffset)
{
    if (r.Int32(amountOffset) == 0) SetText(list, code(sheet, page, group, row, 'A'), r.Char(charOffset));
}

bool blank(const TExportRecord& r, int offset, int slot)
{
    // A slot of no characters (its length byte 0) has nothing to decode.
    if (r.Byte(offset) == 0) return true;
    TExportRecord::TTextRoom room;
    return ExportTrimmedView(r, offset, slot, room).isEmpty();
}

// Does a "K0708_8.dat" or "K0708_9.dat" record hold anything of sheet G or J?
bool hasEmploymentContent(const TExportRecord& r)
{
    if (!blank(r, 698, 5) || !blank(r, 703, 9) || !blank(r, 712, 9) || r.Int32(721) > 0) return true;
    for (int i = 1; i <= 5; ++i) {
        const int o = 193 + 23 * i, w = 308 + 23 * i;
        if (!blank(r, o, 5) || !blank(r, o + 5, 9) || !blank(r, o + 14, 9)) return true;
        if (!TrimExportText(r.Char(w)).isEmpty() || !blank(r, w + 5, 9) || !blank(r, w + 14, 9)) return true;
    }
    for (int k = 1; k <= 12; ++k) {
        const int s = 425 + 21 * k;
        if (!blank(r, s, 3) || !blank(r, s + 3, 9) || !blank(r, s + 12, 9)) return true;
    }
    return false;
}

} // namespace

int TA0708_Konvert::RelationNumber(int key, bool reset)
{
    if (reset) {
        m_relations.clear();
        return 0;
    }
    auto it = std::find(m_relations.begin(), m_relations.end(), key);
    if (it == m_relations.end()) {
        m_relations.push_back(key);
        return static_cast<int>(m_relations.size());
    }
    return static_cast<int>(it - m_relations.begin()) + 1;
}

void TA0708_Konvert::PageHeader(const TExportRecord& r, TFieldList& list, QChar sheet, int page,
                                int typeOffset, int relationOffset, QStringView discount,
                                const TPerson& person, int relationShift)
{
    // In the order of the codes (see FillPersonHeader).
    SetInt(list, TCodeText::Header(sheet, page, 1), page);
    TExportRecord::TTextRoom typeRoom;
    const QStringView type = ExportTextView(r, typeOffset, 3, typeRoom);
    if (!type.isEmpty()) {
        SetInt(list, TCodeText::Header(sheet, page, 8), person.Pensioner, true);
        list.SetValues(TCodeText::Header(sheet, page, 9), type);
    }
    // The relation's number in two digits at least: digits need no trimming.
    const int relation = RelationNumber(r.Int16(relationOffset)) + relationShift;
    char16_t room[24];
    QStringView digits = IntText(relation, room);
    if (relation >= 0 && relation < 10) {
        room[22] = u'0';
        digits = QStringView(room + 22, 2);
    }
    list.SetValues(TCodeText::Header(sheet, page, 10), digits);
    // The discount comes as the text setter stores it, never empty.
    if (!discount.isEmpty()) list.SetValues(TCodeText::Header(sheet, page, 11), discount);
}

void TA0708_Konvert::FillSheetsBCD(const TExportRecord& r, TFieldList& list, bool firstOfPerson)
{
    // In the order of the codes (see FillPersonHeader): the record's texts
    // and flags stand between the amounts of their rows. No total reads them.
    // Rows 381 to 459 of page 1 of sheets B, C and D: only this file's
    // records write them.
    // The page headers of sheets B to E begin with field 1, which the person's
    // finish writes on every page that stands (and a page that holds nothing
    // else goes): the page's number is not written there first.
    const QChar B = QLatin1Char('B'), C = QLatin1Char('C'), D = QLatin1Char('D');
    TRecordAmounts out(list, r, 1, RowsBCD, firstOfPerson);
    static const TAmountRun row381(B, &RowsBCD, {{'C', 381, 'D', 7}});
    setAmounts(out, row381);
    out.SetText(code(B, 1, 'C', 382, 'A'), r.Char(519));
    static const TAmountRun rows382To385(B, &RowsBCD,
                                         {{'C', 382, 'B', 11},
                                          {'C', 382, 'C', 15},
                                          {'C', 382, 'D', Total},
                                          {'C', 383, 'B', 23},
                                          {'C', 383, 'C', 27},
                                          {'C', 383, 'D', Total},
                                          {'C', 384, 'D', 35},
                                          {'C', 385, 'D', 39}});
    setAmounts(out, rows382To385);
    out.SetText(code(B, 1, 'C', 386, 'A'), r.Char(520));
    static const TAmountRun row386(B, &RowsBCD,
                                   {{'C', 386, 'B', 43}, {'C', 386, 'C', 47}, {'C', 386, 'D', Total}});
    setAmounts(out, row386);
    out.SetInt(code(B, 1, 'C', 387, 'A'), r.Byte(531));
    static const TAmountRun row387(B, &RowsBCD, {{'C', 387, 'D', 55}});
    setAmounts(out, row387);
    out.SetText(code(B, 1, 'C', 388, 'A'), r.Char(521));
    static const TAmountRun rows388To410(B, &RowsBCD,
                                         {{'C', 388, 'B', 59},
                                          {'C', 388, 'C', 63},
                                          {'C', 388, 'D', Total},
                                          {'C', 389, 'B', 71},
                                          {'C', 390, 'B', 75},
                                          {'C', 391, 'B', 79},
                                          {'C', 392, 'B', 83},
                                          {'C', 393, 'B', 87},
                                          {'C', 394, 'B', 91},
                                          {'C', 395, 'B', 95},
                                          {'C', 396, 'B', 99},
                                          {'C', 398, 'B', 107},
                                          {'C', 404, 'B', 131},
                                          {'C', 406, 'B', 139},
                                          {'C', 408, 'D', Total},
                                          {'C', 409, 'D', 151},
                                          {'C', 410, 'B', 155},
                                          {'C', 410, 'C', 159},
                                          {'C', 410, 'D', Total}});
    setAmounts(out, rows388To410);
    static const TAmountRun rows414To429(C, &RowsBCD,
                                         {{'C', 414, 'D', Total},
                                          {'C', 415, 'D', Total},
                                          {'D', 416, 'A', 211},
                                          {'D', 416, 'B', 215},
                                          {'D', 417, 'B', 219},
                                          {'D', 418, 'B', Total},
                                          {'D', 419, 'B', 227},
                                          {'E', 421, 'A', 231},
                                          {'E', 421, 'B', 235},
                                          {'E', 422, 'A', 239},
                                          {'E', 422, 'B', 243},
                                          {'E', 423, 'A', 247},
                                          {'E', 423, 'B', 251},
                                          {'E', 424, 'A', Total},
                                          {'E', 424, 'B', Total},
                                          {'F', 428, 'B', 275},
                                          {'F', 429, 'B', 279}});
    setAmounts(out, rows414To429);
    // The whole part, toward zero.
    out.SetInt(code(C, 1, 'F', 430, 'A'), static_cast<qint64>(std::trunc(r.Real48(539))));
    static const TAmountRun rows430To440(
        C, &RowsBCD,
        {{'F', 430, 'B', 303},   {'F', 430, 'D', 307},   {'F', 430, 'E', 311},  {'F', 431, 'B', 315},
         {'F', 431, 'D', 319},   {'F', 431, 'E', 323},   {'F', 432, 'B', 327},  {'F', 432, 'D', 331},
         {'F', 432, 'E', 335},   {'F', 433, 'B', 339},   {'F', 433, 'D', 343},  {'F', 433, 'E', 347},
         {'F', 434, 'B', 351},   {'F', 434, 'D', 355},   {'F', 434, 'E', 359},  {'F', 435, 'B', 363},
         {'F', 435, 'D', 367},   {'F', 435, 'E', 371},   {'F', 436, 'B', 375},  {'F', 436, 'D', 379},
         {'F', 436, 'E', 383},   {'F', 437, 'B', 387},   {'F', 437, 'C', 391},  {'F', 437, 'D', 395},
         {'F', 437, 'E', 399},   {'F', 439, 'B', 419},   {'F', 439, 'C', 423},  {'F', 440, 'B', Total},
         {'F', 440, 'C', Total}, {'F', 440, 'D', Total}, {'F', 440, 'E', Total}});
    setAmounts(out, rows430To440);
    out.SetSlotText(code(D, 1, 'C', 441, 'A'), 522, 9);
    static const TAmountRun rows442To451(D, &RowsBCD,
                                         {{'C', 442, 'A', 499},
                                          {'C', 443, 'A', 443},
                                          {'C', 444, 'A', 447},
                                          {'C', 445, 'A', 451},
                                          {'C', 446, 'A', 455},
                                          {'C', 447, 'A', 459},
                                          {'C', 448, 'A', 463},
                                          {'C', 449, 'A', 467},
                                          {'C', 450, 'A', 471},
                                          {'C', 451, 'A', 475}});
    setAmounts(out, rows442To451);
    out.SetSlotText(code(D, 1, 'C', 457, 'A'), 532, 7);
    static const TAmountRun row458(D, &RowsBCD, {{'C', 458, 'A', 503}});
    setAmounts(out, row458);
    for (int k = 1; k <= 12; ++k)
        if (r.Byte(506 + k) != 0) out.SetText(code(D, 1, 'D', 459, char('A' + k - 1)), QStringLiteral("X"));
}

// Sheets G ("K0708_8.dat") and J ("K0708_9.dat"): membership, occupations,
// working time and suspensions from page on; page ends as the highest
// instance written. J's rows are G's plus 80 and its dates whole.
void TA0708_Konvert::FillEmployment(const TExportRecord& r, TFieldList& list, QChar sheet, int& page,
                                    QStringView discount, const TPerson& person)
{
    const bool isG = sheet == QLatin1Char('G');
    const int shift = isG ? 0 : 80;
    const TDatePart part = isG ? TDatePart::Day : TDatePart::Whole;
    const int first = page;
    int highest = first;
    auto header = [&](int p) { PageHeader(r, list, sheet, p, 9, 7, discount, person); };
    auto instance = [&](int p) {
        if (p > highest) {
            header(p);
            highest = p;
        }
        return p;
    };
    header(first);
    SetSlotText(list, code(sheet, first, 'C', 551 + shift, 'A'), r, 698, 5);
    SetSlotDate(list, code(sheet, first, 'C', 551 + shift, 'B'), r, 703, part);
    SetSlotDate(list, code(sheet, first, 'C', 551 + shift, 'C'), r, 712, part);
    if (r.Byte(725) != 0) SetText(list, code(sheet, first, 'C', 552 + shift, 'A'), QStringLiteral("X"));
    SetInt(list, code(sheet, first, 'C', 554 + shift, 'B'), r.Int32(721));

    for (int i = 1; i <= 5; ++i) {
        const int o = 193 + 23 * i;
        TExportRecord::TTextRoom room;
        const QStringView occupation = ExportTextView(r, o, 5, room);
        if (occupation.isEmpty()) break;
        const int p = instance(first + (i - 1) / 3);
        const int row = 531 + (i - 1) % 3 + shift;
        list.SetValues(code(sheet, p, 'C', row, 'A'), occupation);
        SetSlotDate(list, code(sheet, p, 'C', row, 'B'), r, o + 5, part);
        SetSlotDate(list, code(sheet, p, 'C', row, 'C'), r, o + 14, part);
    }
    for (int j = 1; j <= 5; ++j) {
        const int w = 308 + 23 * j;
        const QString kind = TrimExportText(r.Char(w));
        if (kind.isEmpty()) break;
        const int p = instance(first + j - 1);
        const int row = (kind == QLatin1String("R") ? 534 : 536) + shift;
        SetInt(list, code(sheet, p, 'C', row, 'A'), r.Int16(w + 3));
        SetSlotDate(list, code(sheet, p, 'C', row, 'B'), r, w + 5, part);
        SetSlotDate(list, code(sheet, p, 'C', row, 'C'), r, w + 14, part);
    }
    for (int k = 1; k <= 12; ++k) {
        const int s = 425 + 21 * k;
        TExportRecord::TTextRoom room;
        const QStringView suspension = ExportTextView(r, s, 3, room);
        if (suspension.isEmpty()) break;
        const int row = 536 + k + shift;
        list.SetValues(code(sheet, first, 'C', row, 'A'), suspension);
        SetSlotDate(list, code(sheet, first, 'C', row, 'B'), r, s + 3, part);
        SetSlotDate(list, code(sheet, first, 'C', row, 'C'), r, s + 12, part);
    }
    page = highest;
}

void TA0708_Konvert::FillSheetsFG(const TExportRecord& r, TFieldList& list, int& pageF, int& pageG,
                                  const TPerson& person)
{
    const QChar F = QLatin1Char('F');
    const TDiscount discountText(r, 12);
    const QStringView discount = discountText.View();
    const QString& fund = person.Fund;
    if (discount == u"03") {
        // No F page: the next record takes this number.
        --pageF;
    } else {
        const int p = pageF;
        PageHeader(r, list, F, p, 9, 7, discount, person);
        SetSlotDate(list, code(F, p, 'C', 501, 'A'), r, 18, TDatePart::Day);
        SetSlotDate(list, code(F, p, 'C', 501, 'C'), r, 27, TDatePart::Day);
        static const TIntFieldRun rows502To515({{36, 'F', 'C', 502, 'C'},
                                                {44, 'F', 'C', 503, 'C'},
                                                {72, 'F', 'C', 504, 'C'},
                                                {76, 'F', 'C', 505, 'C'},
                                                {80, 'F', 'C', 506, 'C'},
                                                {84, 'F', 'C', 507, 'C'},
                                                {88, 'F', 'C', 508, 'C'},
                                                {92, 'F', 'C', 509, 'C'},
                                                {96, 'F', 'C', 510, 'C'},
                                                {100, 'F', 'C', 511, 'C'},
                                                {104, 'F', 'C', 512, 'C'},
                                                {128, 'F', 'C', 513, 'C'},
                                                {132, 'F', 'C', 514, 'C'},
                                                {136, 'F', 'C', 515, 'C'}});
        rows502To515.Set(r, list, p);
        SetInt(list, code(F, p, 'C', 516, 'C'), qint64(r.Int32(156)) + r.Int32(164));
        SetInt(list, code(F, p, 'C', 517, 'C'), qint64(r.Int32(160)) + r.Int32(168));
        static const TIntFieldRun rows518To525({{172, 'F', 'C', 518, 'C'},
                                                {176, 'F', 'C', 519, 'C'},
                                                {180, 'F', 'C', 520, 'C'},
                                                {184, 'F', 'C', 521, 'C'},
                                                {196, 'F', 'C', 522, 'C'},
                                                {200, 'F', 'C', 523, 'C'},
                                                {204, 'F', 'C', 524, 'C'},
                                                {208, 'F', 'C', 525, 'C'}});
        rows518To525.Set(r, list, p);
        if (blank(r, 698, 5)) {
            reason(r, list, F, p, 'C', 508, 15, 88);
        } else {
            reason(r, list, F, p, 'C', 509, 15, 92);
            if (!fund.isEmpty()) reason(r, list, F, p, 'C', 510, 15, 96);
        }
        reason(r, list, F, p, 'C', 514, 16, 132);
        reason(r, list, F, p, 'C', 515, 17, 136);
        if (r.Int32(96) != 0 || above(r, 15)) SetText(list, code(F, p, 'C', 510, 'B'), fund);
        if (r.Int32(100) != 0) SetText(list, code(F, p, 'C', 511, 'B'), fund);
        if (r.Int32(104) != 0) SetText(list, code(F, p, 'C', 512, 'B'), fund);
    }
    if (hasEmploymentContent(r)) FillEmployment(r, list, QLatin1Char('G'), pageG, discount, person);
}

void TA0708_Konvert::FillSheetsHIJ(const TExportRecord& r, TFieldList& list, int pageH, int& pageJ,
                                   const TPerson& person)
{
    const QChar H = QLatin1Char('H'), I = QLatin1Char('I');
    const TDiscount discountText(r, 12);
    const QStringView discount = discountText.View();
    const QString& fund = person.Fund;
    const int p = pageH;
    PageHeader(r, list, H, p, 9, 7, discount, person);
    SetSlotDate(list, code(H, p, 'C', 559, 'A'), r, 18, TDatePart::Whole);
    SetSlotDate(list, code(H, p, 'C', 559, 'C'), r, 27, TDatePart::Whole);
    for (int m = 0; m <= 25; ++m)
        SetInt(list, code(H, p, 'C', 560 + m, 'C'), r.Int32(36 + 4 * m));
    for (int row : {573, 574, 575})
        reason(r, list, H, p, 'C', row, 15, 36 + 4 * (row - 560));
    for (int row : {579, 581, 584})
        reason(r, list, H, p, 'C', row, 16, 36 + 4 * (row - 560));
    for (int row : {582, 585})
        reason(r, list, H, p, 'C', row, 17, 36 + 4 * (row - 560));
    if (r.Int32(96) != 0 || above(r, 15)) SetText(list, code(H, p, 'C', 575, 'B'), fund);
    if (r.Int32(100) != 0) SetText(list, code(H, p, 'C', 576, 'B'), fund);
    if (r.Int32(104) != 0) SetText(list, code(H, p, 'C', 577, 'B'), fund);

    bool anyI = false;
    for (int offset = 140; offset <= 208; offset += 4)
        anyI = anyI || r.Int32(offset) != 0;
    if (anyI) {
        PageHeader(r, list, I, p, 9, 7, discount, person);
        for (int m = 0; m <= 17; ++m)
            SetInt(list, code(I, p, 'C', 586 + m, 'C'), r.Int32(140 + 4 * m));
    }
    if (hasEmploymentContent(r)) FillEmployment(r, list, QLatin1Char('J'), pageJ, discount, person);
}

void TA0708_Konvert::FillSheetKL(const TExportRecord& r, TFieldList& list, int page, const TPerson& person)
{
    const bool k = r.Byte(110) == '1';
    const QChar s = QLatin1Char(k ? 'K' : 'L');
    PageHeader(r, list, s, page, 25, 31, TDiscount(r, 28).View(), person);
    // Rows 640 to 669 of the page: each record has its own page instance
    // of sheet K or L.
    TRecordAmounts out(list, r, page, RowsKL, true);
    const int dateRow = k ? 640 : 660;
    out.SetDate(code(s, page, 'C', dateRow, 'A'), 7, TDatePart::Whole);
    out.SetDate(code(s, page, 'C', dateRow, 'C'), 16, TDatePart::Whole);
    static const TAmountRun sheetK(QLatin1Char('K'), &RowsKL,
                                   {{'C', 641, 'C', 33},
                                    {'C', 642, 'C', 37},
                                    {'C', 643, 'C', 41},
                                    {'C', 644, 'C', 45},
                                    {'C', 646, 'C', 53},
                                    {'C', 647, 'C', 57},
                                    {'C', 648, 'C', 61},
                                    {'C', 645, 'C', Total},
                                    {'C', 649, 'C', 65},
                                    {'C', 650, 'C', 69}});
    static const TAmountRun sheetL(QLatin1Char('L'), &RowsKL,
                                   {{'C', 661, 'C', 73},
                                    {'C', 663, 'C', 81},
                                    {'C', 664, 'C', 85},
                                    {'C', 665, 'C', 89},
                                    {'C', 662, 'C', Total},
                                    {'C', 666, 'C', 93},
                                    {'C', 667, 'C', 97},
                                    {'C', 668, 'C', 101},
                                    {'C', 669, 'C', 105}});
    setAmounts(out, k ? sheetK : sheetL);
}

void TA0708_Konvert::FillSheetM(const TExportRecord& r, TFieldList& list, int page, const TPerson& person)
{
    const QChar M = QLatin1Char('M');
    const QString& fund = person.Fund;
    PageHeader(r, list, M, page, 7, 10, {}, person);
    SetSlotDate(list, code(M, page, 'C', 680, 'A'), r, 14, TDatePart::Day);
    SetSlotDate(list, code(M, page, 'C', 680, 'C'), r, 23, TDatePart::Day);
    static const TIntFieldRun rowsC({{34, 'M', 'C', 681, 'C'},
                                     {38, 'M', 'C', 682, 'C'},
                                     {42, 'M', 'C', 683, 'C'},
                                     {46, 'M', 'C', 684, 'C'},
                                     {50, 'M', 'C', 685, 'C'},
                                     {58, 'M', 'C', 686, 'C'},
                                     {74, 'M', 'C', 687, 'C'},
                                     {78, 'M', 'C', 688, 'C'}});
    rowsC.Set(r, list, page);
    reason(r, list, M, page, 'C', 682, 32, 38);
    reason(r, list, M, page, 'C', 683, 33, 42);
    reason(r, list, M, page, 'C', 684, 33, 46);
    if (r.Int32(46) != 0 || above(r, 33)) SetText(list, code(M, page, 'C', 684, 'B'), fund);
    if (r.Int32(50) != 0) SetText(list, code(M, page, 'C', 685, 'B'), fund);

    SetSlotDate(list, code(M, page, 'D', 694, 'A'), r, 82, TDatePart::Day);
    SetSlotDate(list, code(M, page, 'D', 694, 'C'), r, 91, TDatePart::Day);
    for (int m = 0; m < 12; ++m)
        SetInt(list, code(M, page, 'D', 695 + m, 'C'), r.Int32(102 + 4 * m));
    reason(r, list, M, page, 'D', 696, 100, 106);
    reason(r, list, M, page, 'D', 697, 101, 110);
    reason(r, list, M, page, 'D', 698, 101, 114);
    if (r.Int32(114) != 0 || above(r, 101)) SetText(list, code(M, page, 'D', 698, 'B'), fund);
    if (r.Int32(118) != 0) SetText(list, code(M, page, 'D', 699, 'B'), fund);

    SetSlotDate(list, code(M, page, 'E', 712, 'A'), r, 150, TDatePart::Whole);
    SetSlotDate(list, code(M, page, 'E', 712, 'C'), r, 159, TDatePart::Whole);
    SetInt(list, code(M, page, 'E', 713, 'C'), r.Int32(168));
}

void TA0708_Konvert::FillSheetsNO(const TExportRecord& r, TFieldList& list, int page, const TPerson& person)
{
    const QString& fund = person.Fund;
    auto written = [&r](int from) {
        if (!blank(r, from, 9) || !blank(r, from + 9, 9)) return true;
        for (int k = 0; k < 17; ++k)
            if (r.Int32(from + 18 + 4 * k) != 0) return true;
        return false;
    };
    // Rows 720 to 757 of the page: each record has its own page instance of
    // sheets N and O.
    TRecordAmounts out(list, r, page, RowsNO, true);
    if (written(12)) {
        const QChar N = QLatin1Char('N');
        PageHeader(r, list, N, page, 7, 10, u"03", person);
        out.SetDate(code(N, page, 'C', 720, 'A'), 12, TDatePart::MonthDay);
        out.SetDate(code(N, page, 'C', 720, 'C'), 21, TDatePart::MonthDay);
        static const TAmountRun sheetN(N, &RowsNO,
                                       {{'C', 721, 'C', 30},
                                        {'C', 723, 'C', 38},
                                        {'C', 724, 'C', 42},
                                        {'C', 722, 'C', Total},
                                        {'C', 725, 'C', 46},
                                        {'C', 727, 'C', 66},
                                        {'C', 728, 'C', 70},
                                        {'C', 729, 'C', 74},
                                        {'C', 726, 'C', Total},
                                        {'C', 730, 'C', 78},
                                        {'C', 731, 'C', 82},
                                        {'C', 733, 'C', 90},
                                        {'C', 734, 'C', 94},
                                        {'C', 732, 'C', Total}});
        setAmounts(out, sheetN);
        if (r.Int32(74) != 0) out.SetText(code(N, page, 'C', 729, 'B'), fund);
        if (r.Int32(78) != 0) out.SetText(code(N, page, 'C', 730, 'B'), fund);
    }
    if (written(98)) {
        const QChar O = QLatin1Char('O');
        PageHeader(r, list, O, page, 7, 10, u"10", person);
        out.SetDate(code(O, page, 'C', 740, 'A'), 98, TDatePart::Whole);
        out.SetDate(code(O, page, 'C', 740, 'C'), 107, TDatePart::Whole);
        static const TAmountRun sheetO(O, &RowsNO,
                                       {{'C', 741, 'C', 116},
                                        {'C', 743, 'C', 124},
                                        {'C', 744, 'C', 128},
                                        {'C', 742, 'C', Total},
                                        {'C', 745, 'C', 132},
                                        {'C', 747, 'C', 140},
                                        {'C', 748, 'C', 144},
                                        {'C', 746, 'C', Total},
                                        {'C', 750, 'C', 152},
                                        {'C', 751, 'C', 156},
                                        {'C', 752, 'C', 160},
                                        {'C', 749, 'C', Total},
                                        {'C', 753, 'C', 164},
                                        {'C', 754, 'C', 168},
                                        {'C', 756, 'C', 176},
                                        {'C', 757, 'C', 180},
                                        {'C', 755, 'C', Total}});
        setAmounts(out, sheetO);
        if (r.Int32(160) != 0) out.SetText(code(O, page, 'C', 752, 'B'), fund);
        if (r.Int32(164) != 0) out.SetText(code(O, page, 'C', 753, 'B'), fund);
    }
}

void TA0708_Konvert::FillSheetP(const TExportRecord& r, TFieldList& list, int& page, const TPerson& person)
{
    const QChar P = QLatin1Char('P');
    PageHeader(r, list, P, page, 7, 10, {}, person);
    for (int m = 0; m < 10; ++m)
        SetInt(list, code(P, page, 'C', 770 + m, 'C'), r.Int32(12 + 4 * m));
    SetInt(list, code(P, page, 'E', 786, 'C'), r.Int32(52));

    // The casual work days: every day of each period of the start's month.
    bool days[32] = {};
    char16_t month[2];
    qsizetype monthSize = 0;
    for (int p = 0; p < 15; ++p) {
        // An empty slot (its length byte 0) is no period: nothing to decode.
        if (r.Byte(56 + 5 * p) == 0 || r.Byte(131 + 5 * p) == 0) continue;
        // The trimmed texts, a quote left as it stands.
        TExportRecord::TTextRoom startRoom, endRoom;
        const QStringView start = ExportTrimmedView(r, 56 + 5 * p, 5, startRoom);
        const QStringView end = ExportTrimmedView(r, 131 + 5 * p, 5, endRoom);
        if (start.size() != 4 || end.size() != 4) continue;
        const int startMonth = twoDigits(start.left(2)), endMonth = twoDigits(end.left(2));
        const int length = startMonth >= 1 && startMonth <= 12 ? platform::DaysInMonth(2007, startMonth) : 31;
        const int firstDay = std::max(1, twoDigits(start.mid(2, 2)));
        int lastDay = twoDigits(end.mid(2, 2));
        if (startMonth < endMonth || lastDay > length) lastDay = length;
        for (int d = firstDay; d <= lastDay && d <= 31; ++d)
            days[d] = true;
        monthSize = 2;
        std::copy_n(start.utf16(), 2, month);
    }
    int row = 787;
    for (int d = 1; d <= 31; ++d) {
        if (!days[d]) continue;
        if (row > 801) {
            // A further instance numbers its relation on by its page number;
            // no new relation is registered for it.
            ++page;
            PageHeader(r, list, P, page, 7, 10, {}, person, page - 1);
            row = 787;
        }
        // The month, then the day in two digits (d is 1 to 31).
        char16_t value[4];
        const qsizetype size = monthSize;
        std::copy_n(month, size, value);
        value[size] = static_cast<char16_t>(u'0' + d / 10);
        value[size + 1] = static_cast<char16_t>(u'0' + d % 10);
        list.SetValues(code(P, page, 'E', row++, 'C'), QStringView(value, size + 2));
    }
}

} // namespace returns
