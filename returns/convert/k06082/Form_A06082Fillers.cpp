#include "returns/convert/k06082/Form_A06082.h"

#include <algorithm>
#include <array>
#include <tuple>

namespace returns
{

using Form_A06082::Rate;
using Form_A06082::RoundedProduct;
using Form_A06082::TRate;

namespace
{

// A computed amount written "as text": a 0 stands as "0".
void setAmountText(TFieldList& list, QStringView code, qint64 value)
{
    SetInt(list, code, value, true);
}

qint64 computed(const TFieldList& list, QStringView code)
{
    bool hasValue = false;
    return Form_A06082::ComputeTotalField(list, code, hasValue);
}

// A computed field set to its value from the fields already set.
void setComputed(TFieldList& list, QStringView code)
{
    SetInt(list, code, computed(list, code));
}

// The amounts of a B-C-D record, on instance 1, as SetInt writes them, told
// to the sums that the record computes from them.
class TInstanceOneWrites
{
public:
    explicit TInstanceOneWrites(TFieldList& list) : m_list(list), m_sums(list) {}

    void Int(char sheet, char group, int row, char column, qint64 value)
    {
        if (value == 0) return;
        m_sums.Written(sheet, group, row, column, value);
        SetInt(m_list, CodeText(sheet, 1, group, row, column), value);
    }
    // SetInts' and SetIntRun's fields.
    void Ints(const TExportRecord& r, std::initializer_list<TIntField> fields)
    {
        for (const TIntField& f : fields)
            Int(f.sheet, f.group, f.row, f.column, r.Int32(f.offset));
    }
    void IntRun(const TExportRecord& r, int offset, int count, char sheet, char group, int firstRow,
                char column)
    {
        for (int k = 0; k < count; ++k)
            Int(sheet, group, firstRow + k, column, r.Int32(offset + 4 * k));
    }
    qint64 Computed(char sheet, char group, int row, char column) const
    {
        return m_sums.Total(sheet, group, row, column);
    }
    // A computed field set to its value from the fields already set.
    void SetComputed(char sheet, char group, int row, char column)
    {
        Int(sheet, group, row, column, Computed(sheet, group, row, column));
    }

private:
    TFieldList& m_list;
    Form_A06082::TInstanceOneSums m_sums;
};

// The discount code of sheets E to H: "0" before the character, empty for a
// blank one.
QString discountCode(const TExportRecord& r)
{
    const QString c = TrimExportText(r.Char(12));
    return c.isEmpty() ? QString() : QLatin1Char('0') + c;
}

// The layout shared by "K0682_6.dat" (sheets E and F) and "K0682_7.dat"
// (sheets G and H): where their item rows lie and how their dates are cut.
struct TItemSheet
{
    char sheet;
    int jobRow;      // odd items, the even ones one row below
    int partTimeRow; // "R"; other kinds one row below
    int statusRow;   // item 1
    int fundRow;     // pension fund identifier and dates
    int fundMarkRow; // "X" when the byte at 1521 is set
    int fundAmountRow;
    TDatePart dates;
};

constexpr TItemSheet SheetF{'F', 201, 203, 205, 219, 221, 223, TDatePart::Day};
constexpr TItemSheet SheetH{'H', 271, 273, 275, 289, 291, 293, TDatePart::Whole};

// The second half of a record: the items of sheet F or H from instance page
// on. Jobs go two to an instance, working times one to an instance, status
// items 1 to 12 on the first instance and 13 to 20 on one further instance;
// every instance they reach gets the header. page ends as the last instance
// used. The items are read first, then written instance by instance, each in
// the order of its rows (see FillSheetsBCD).
void fillItems(const TExportRecord& r, const TItemSheet& s, QStringView quality, const QString& discount,
               TFieldList& list, int& page)
{
    const QChar sheet = QLatin1Char(s.sheet);
    auto header = [&](int p) {
        SetInt(list, TCodeText::Header(sheet, p, 1), p);
        if (!quality.isEmpty()) list.SetValues(TCodeText::Header(sheet, p, 8), quality);
        SetText(list, TCodeText::Header(sheet, p, 9), discount);
    };
    auto dates = [&](int p, int row, int itemOffset) {
        SetSlotDate(list, CodeText(s.sheet, p, 'C', row, 'B'), r, itemOffset, s.dates);
        SetSlotDate(list, CodeText(s.sheet, p, 'C', row, 'C'), r, itemOffset + 9, s.dates);
    };

    // Each list of items up to its first blank one.
    constexpr int Items = 20;
    TExportRecord::TTextRoom jobRooms[Items];
    TExportRecord::TTextRoom statusRooms[Items];
    std::array<QStringView, Items> jobs, statuses;
    std::array<bool, Items> regular{}; // a working time of kind "R"
    int jobCount = 0, timeCount = 0, statusCount = 0;
    for (; jobCount < Items; ++jobCount) {
        jobs[size_t(jobCount)] = ExportTextView(r, 154 + 23 * jobCount, 5, jobRooms[jobCount]);
        if (jobs[size_t(jobCount)].isEmpty()) break;
    }
    for (; timeCount < Items; ++timeCount) {
        const QString kind = TrimExportText(r.Char(614 + 23 * timeCount));
        if (kind.isEmpty()) break;
        regular[size_t(timeCount)] = kind == QLatin1String("R");
    }
    for (; statusCount < Items; ++statusCount) {
        statuses[size_t(statusCount)] = ExportTextView(r, 1074 + 21 * statusCount, 3, statusRooms[statusCount]);
        if (statuses[size_t(statusCount)].isEmpty()) break;
    }

    const int first = page;
    const int last = first + std::max({jobCount > 0 ? (jobCount - 1) / 2 : 0, timeCount > 0 ? timeCount - 1 : 0,
                                       statusCount > 12 ? 1 : 0});
    for (int p = first; p <= last; ++p) {
        const int k = p - first; // the instance's place from the first
        header(p);
        for (int i = 2 * k; i < std::min(jobCount, 2 * k + 2); ++i) {
            const int row = s.jobRow + i % 2;
            list.SetValues(CodeText(s.sheet, p, 'C', row, 'A'), jobs[size_t(i)]);
            dates(p, row, 154 + 23 * i + 5);
        }
        if (k < timeCount) {
            const int item = 614 + 23 * k;
            const int row = s.partTimeRow + (regular[size_t(k)] ? 0 : 1);
            SetInt(list, CodeText(s.sheet, p, 'C', row, 'A'), r.Int16(item + 3));
            dates(p, row, item + 5);
        }
        for (int i = 12 * k; k <= 1 && i < std::min(statusCount, 12 * k + 12); ++i) {
            const int row = s.statusRow + i - 12 * k;
            list.SetValues(CodeText(s.sheet, p, 'C', row, 'A'), statuses[size_t(i)]);
            dates(p, row, 1074 + 21 * i + 3);
        }
        if (k == 0) {
            SetSlotText(list, CodeText(s.sheet, p, 'C', s.fundRow, 'A'), r, 1494, 5);
            SetSlotDate(list, CodeText(s.sheet, p, 'C', s.fundRow, 'B'), r, 1499, s.dates);
            SetSlotDate(list, CodeText(s.sheet, p, 'C', s.fundRow, 'C'), r, 1508, s.dates);
            if (r.Byte(1521) != 0)
                SetText(list, CodeText(s.sheet, p, 'C', s.fundMarkRow, 'A'), QStringLiteral("X"));
            SetInt(list, CodeText(s.sheet, p, 'C', s.fundAmountRow, 'B'), r.Int32(1517));
        }
    }
    page = last;
}

} // namespace

void TA06082_Konvert::FillPersonHeader(const TExportRecord& person, TFieldList& list) const
{
    WritePersonIdentity(m_company, person, list);
    // SetDate's writes, with the texts made once.
    if (m_periodFrom != NoDate) list.SetValues(QStringView(u"0A0001C016A"), m_periodFromText);
    if (m_periodTo != NoDate) list.SetValues(QStringView(u"0A0001C017A"), m_periodToText);
}

void TA06082_Konvert::FillSheetsBCD(const TExportRecord& r, TFieldList& list)
{
    const int p = 1;
    // Every amount through w, which the sums read.
    TInstanceOneWrites w(list);
    SetInt(list, TCodeText::Header(QLatin1Char('B'), p, 1), p);
    // The fields go in mostly in the order of their codes (the sorted
    // sheet's), which makes the hand-over of the sorted lines cheapest: rows
    // 81 to 90 of sheet B row by row, a pair with its reason mark (A), its
    // amounts (B, C) and their difference (D, B - C of the record).
    auto pair = [&](int row, int offset, int markOffset) {
        if (markOffset > 0) SetText(list, CodeText('B', p, 'C', row, 'A'), r.Char(markOffset));
        w.Int('B', 'C', row, 'B', r.Int32(offset));
        w.Int('B', 'C', row, 'C', r.Int32(offset + 4));
        w.Int('B', 'C', row, 'D', qint64(r.Int32(offset)) - r.Int32(offset + 4));
    };
    w.Int('B', 'C', 81, 'D', r.Int32(7));
    pair(82, 11, 499);
    pair(83, 23, 0);
    w.Int('B', 'C', 84, 'D', r.Int32(35));
    w.Int('B', 'C', 85, 'D', r.Int32(39));
    pair(86, 43, 500);
    w.Int('B', 'C', 87, 'A', r.Byte(513));
    w.Int('B', 'C', 87, 'D', r.Int32(55));
    w.Int('B', 'C', 88, 'B', r.Int32(59));
    pair(89, 63, 501);
    pair(90, 75, 502);
    w.IntRun(r, 87, 18, 'B', 'C', 91, 'B'); // rows 91 to 108
    w.SetComputed('B', 'C', 109, 'D');

    w.Ints(r, {{163, 'C', 'C', 111, 'D'},
               {167, 'C', 'C', 112, 'B'},
               {171, 'C', 'C', 112, 'C'},
               {175, 'C', 'C', 112, 'D'},
               {179, 'C', 'C', 113, 'D'},
               {183, 'C', 'C', 114, 'A'},
               {187, 'C', 'C', 114, 'B'},
               {191, 'C', 'C', 114, 'C'},
               {195, 'C', 'C', 114, 'D'},
               {199, 'C', 'C', 115, 'A'},
               {203, 'C', 'C', 115, 'B'},
               {207, 'C', 'C', 115, 'C'},
               {211, 'C', 'C', 115, 'D'}});
    for (int row : {116, 117})
        w.SetComputed('C', 'C', row, 'D');

    w.Ints(r, {{223, 'C', 'D', 121, 'A'}, {227, 'C', 'D', 121, 'B'}, {231, 'C', 'D', 122, 'B'}});
    // The advance tax deducted equals the advance tax due.
    const qint64 due = w.Computed('C', 'D', 123, 'B');
    w.Int('C', 'D', 123, 'B', due);
    w.Int('C', 'D', 124, 'B', due);

    w.IntRun(r, 243, 5, 'C', 'E', 125, 'B'); // rows 125 to 129
    for (int k = 0; k < 21; ++k)             // rows 130 to 136, columns B, D, E
        w.Int('C', 'E', 130 + k / 3, "BDE"[k % 3], r.Int32(263 + 4 * k));
    for (int k = 0; k < 4; ++k)
        w.Int('C', 'E', 137, "BCDE"[k], r.Int32(347 + 4 * k));
    for (int k = 0; k < 4; ++k)
        w.Int('C', 'E', 138, "BCDE"[k], r.Int32(363 + 4 * k));
    w.Ints(r, {{379, 'C', 'E', 139, 'B'}, {383, 'C', 'E', 139, 'C'}});
    for (char column : {'B', 'C', 'D', 'E'})
        w.SetComputed('C', 'E', 140, column);

    SetSlotText(list, CodeText('D', p, 'C', 141, 'A'), r, 504, 9);
    w.IntRun(r, 403, 15, 'D', 'C', 142, 'A'); // rows 142 to 156
    SetSlotText(list, CodeText('D', p, 'C', 157, 'A'), r, 514, 8);
    for (int n = 1; n <= 12; ++n)
        if (r.Byte(487 + n - 1) != 0)
            SetText(list, CodeText('D', p, 'D', 158, static_cast<char>('A' + n - 1)), QStringLiteral("X"));
}

void TA06082_Konvert::FillSheetsEF(const TExportRecord& r, int ePage, TFieldList& list, int& fPage)
{
    const QString discount = discountCode(r);
    TExportRecord::TTextRoom qualityRoom;
    const QStringView quality = ExportTextView(r, 9, 3, qualityRoom);
    if (discount != QLatin1String("03")) {
        const int p = ePage;
        SetInt(list, TCodeText::Header(QLatin1Char('E'), p, 1), p);
        if (!quality.isEmpty()) list.SetValues(TCodeText::Header(QLatin1Char('E'), p, 8), quality);
        SetText(list, TCodeText::Header(QLatin1Char('E'), p, 9), discount);
        SetSlotDate(list, CodeText('E', p, 'C', 171, 'A'), r, 16, TDatePart::Day);
        SetSlotDate(list, CodeText('E', p, 'C', 171, 'C'), r, 25, TDatePart::Day);
        const qint64 x = r.Int32(34);
        SetInt(list, CodeText('E', p, 'C', 172, 'C'), x);
        setAmountText(list, CodeText('E', p, 'C', 173, 'C'), RoundedProduct(x, Rate("0.18")));
        setAmountText(list, CodeText('E', p, 'C', 174, 'C'), RoundedProduct(x, Rate("0.07")));
        setAmountText(list, CodeText('E', p, 'C', 175, 'C'), RoundedProduct(x, Rate("0.04")));
        SetInts(r, list, p,
                {{62, 'E', 'C', 176, 'C'},
                 {66, 'E', 'C', 177, 'C'},
                 {70, 'E', 'C', 178, 'C'},
                 {74, 'E', 'C', 179, 'C'},
                 {86, 'E', 'C', 180, 'C'},
                 {90, 'E', 'C', 181, 'C'},
                 {94, 'E', 'C', 182, 'C'},
                 {98, 'E', 'C', 183, 'C'}});
        SetText(list, CodeText('E', p, 'C', 178, 'A'), r.Char(13));
        SetText(list, CodeText('E', p, 'C', 179, 'A'), r.Char(13));
        SetText(list, CodeText('E', p, 'C', 181, 'A'), r.Char(14));
        SetText(list, CodeText('E', p, 'C', 182, 'A'), r.Char(15));
        // Each computed row after its base row, the rounded product of the
        // amount just written; a base the record leaves 0 writes nothing, and
        // the row is computed from what the list holds.
        for (const auto& [base, offset, rate] : {std::tuple{183, 98, Rate("0.1")},
                                                 {185, 114, Rate("0.15")},
                                                 {187, 122, Rate("0.03")},
                                                 {189, 130, Rate("0.015")},
                                                 {191, 146, Rate("0.04")}}) {
            const qint64 amount = r.Int32(offset);
            if (base != 183) SetInt(list, CodeText('E', p, 'C', base, 'C'), amount);
            const TCodeText computedCode = CodeText('E', p, 'C', base + 1, 'C');
            if (amount != 0)
                SetInt(list, computedCode, RoundedProduct(amount, rate));
            else
                setComputed(list, computedCode);
        }
    }
    fillItems(r, SheetF, quality, discount, list, fPage);
}

void TA06082_Konvert::FillSheetsGH(const TExportRecord& r, int gPage, TFieldList& list, int& hPage)
{
    const QString discount = discountCode(r);
    TExportRecord::TTextRoom qualityRoom;
    const QStringView quality = ExportTextView(r, 9, 3, qualityRoom);
    if (discount != QLatin1String("03")) {
        const int p = gPage;
        // The G contributions are cut to 0 below one forint.
        auto product = [&](int row, qint64 base, TRate rate) {
            setAmountText(list, CodeText('G', p, 'C', row, 'C'), RoundedProduct(base, rate, true));
        };
        SetInt(list, TCodeText::Header(QLatin1Char('G'), p, 1), p);
        if (!quality.isEmpty()) list.SetValues(TCodeText::Header(QLatin1Char('G'), p, 8), quality);
        SetText(list, TCodeText::Header(QLatin1Char('G'), p, 9), discount);
        const QString end = ExportDate(r, 25, TDatePart::Whole);
        SetSlotDate(list, CodeText('G', p, 'C', 235, 'A'), r, 16, TDatePart::Whole);
        SetText(list, CodeText('G', p, 'C', 235, 'C'), end);
        const qint64 x = r.Int32(34);
        SetInt(list, CodeText('G', p, 'C', 236, 'C'), x);
        product(237, x, Rate("0.18"));
        const qint64 y = r.Int32(42);
        // Periods ending in September at the latest take the rate of rows 238
        // and 239; later ones the split rates of rows 240 to 242.
        if (end <= QLatin1String("20060931")) {
            SetInt(list, CodeText('G', p, 'C', 238, 'C'), y);
            product(239, y, Rate("0.11"));
        } else {
            SetInt(list, CodeText('G', p, 'C', 240, 'C'), y);
            product(241, y, Rate("0.07"));
            product(242, y, Rate("0.04"));
        }
        SetIntRun(r, list, 62, 10, 'G', p, 'C', 243, 'C'); // rows 243 to 252
        for (const auto& [row, rate] : {std::pair{252, Rate("0.05")},
                                        {254, Rate("0.1")},
                                        {256, Rate("0.15")},
                                        {258, Rate("0.03")},
                                        {260, Rate("0.01")},
                                        {262, Rate("0.015")},
                                        {264, Rate("0.04")}}) {
            const qint64 base = r.Int32(98 + 4 * (row - 252)); // rows 254 to 264 every other slot
            if (row > 252) SetInt(list, CodeText('G', p, 'C', row, 'C'), base);
            product(row + 1, base, rate);
        }
        for (int row : {245, 246, 248, 250, 251})
            SetText(list, CodeText('G', p, 'C', row, 'A'), r.Char(13));
    }
    fillItems(r, SheetH, quality, discount, list, hPage);
}

void TA06082_Konvert::FillSheetI(const TExportRecord& r, int page, TFieldList& list)
{
    const qint64 a = r.Int32(32), b = r.Int32(72), s = r.Int32(92);
    const qint64 r305 = RoundedProduct(a, Rate("0.03")), r306 = RoundedProduct(a, Rate("0.29")),
                 r307 = RoundedProduct(a, Rate("0.18")), r308 = RoundedProduct(a, Rate("0.07"));
    const qint64 r318 = RoundedProduct(b, Rate("0.29")), r319 = RoundedProduct(b, Rate("0.18")),
                 r320 = RoundedProduct(b, Rate("0.07"));
    const qint64 r323 = RoundedProduct(s, Rate("0.03"));
    SetInt(list, TCodeText::Header(QLatin1Char('I'), page, 1), page);
    SetSlotText(list, TCodeText::Header(QLatin1Char('I'), page, 8), r, 25, 7);
    auto rows = [&](char group, int firstRow, std::initializer_list<qint64> values) {
        int row = firstRow;
        for (qint64 v : values)
            SetInt(list, CodeText('I', page, group, row++, 'C'), v);
    };
    if (r.Char(113) == QLatin1String("1")) {
        SetText(list, TCodeText::Header(QLatin1Char('I'), page, 9), QStringLiteral("01"));
        SetSlotDate(list, CodeText('I', page, 'C', 301, 'A'), r, 7, TDatePart::Whole);
        SetSlotDate(list, CodeText('I', page, 'C', 301, 'C'), r, 16, TDatePart::Whole);
        rows('C', 302,
             {a, r.Int32(36), r.Int32(40), r305, r306, r307, r308, r306 - r307 - r308, r.Int32(64),
              r.Int32(68)});
    } else {
        SetText(list, TCodeText::Header(QLatin1Char('I'), page, 9), QStringLiteral("02"));
        SetSlotDate(list, CodeText('I', page, 'D', 316, 'A'), r, 7, TDatePart::Whole);
        SetSlotDate(list, CodeText('I', page, 'D', 316, 'C'), r, 16, TDatePart::Whole);
        rows('D', 317, {b, r318, r319, r320, r318 - r319 - r320, s, r323, r.Int32(100), r.Int32(104)});
    }
}

void TA06082_Konvert::FillSheetJ(const TExportRecord& r, int page, TFieldList& list)
{
    const QString reason = r.Char(12);
    SetInt(list, TCodeText::Header(QLatin1Char('J'), page, 1), page);
    SetSlotText(list, TCodeText::Header(QLatin1Char('J'), page, 8), r, 7, 5);
    SetSlotDate(list, CodeText('J', page, 'C', 331, 'A'), r, 14, TDatePart::Day);
    SetSlotDate(list, CodeText('J', page, 'C', 331, 'C'), r, 23, TDatePart::Day);
    SetIntRun(r, list, 34, 6, 'J', page, 'C', 332, 'C'); // rows 332 to 337
    SetText(list, CodeText('J', page, 'C', 333, 'A'), reason);
    SetText(list, CodeText('J', page, 'C', 334, 'A'), reason);
    SetSlotDate(list, CodeText('J', page, 'D', 341, 'A'), r, 62, TDatePart::Whole);
    SetSlotDate(list, CodeText('J', page, 'D', 341, 'C'), r, 71, TDatePart::Whole);
    SetIntRun(r, list, 82, 7, 'J', page, 'D', 342, 'C'); // rows 342 to 348
    SetText(list, CodeText('J', page, 'D', 343, 'A'), reason);
    SetText(list, CodeText('J', page, 'D', 344, 'A'), reason);
    SetSlotDate(list, CodeText('J', page, 'E', 351, 'A'), r, 110, TDatePart::MonthDay);
    SetSlotDate(list, CodeText('J', page, 'E', 351, 'C'), r, 119, TDatePart::MonthDay);
    SetInt(list, CodeText('J', page, 'E', 352, 'C'), r.Int32(128));
}

void TA06082_Konvert::FillSheetK(const TExportRecord& r, int page, TFieldList& list)
{
    SetInt(list, TCodeText::Header(QLatin1Char('K'), page, 1), page);
    SetSlotText(list, TCodeText::Header(QLatin1Char('K'), page, 8), r, 7, 5);
    SetText(list, TCodeText::Header(QLatin1Char('K'), page, 9), QStringLiteral("03"));
    SetSlotDate(list, CodeText('K', page, 'C', 356, 'A'), r, 12, TDatePart::MonthDay);
    SetSlotDate(list, CodeText('K', page, 'C', 356, 'C'), r, 21, TDatePart::MonthDay);
    SetSlotDate(list, CodeText('K', page, 'D', 371, 'A'), r, 86, TDatePart::Whole);
    SetSlotDate(list, CodeText('K', page, 'D', 371, 'C'), r, 95, TDatePart::Whole);

    // The record's slots, some recomputed from the others before writing.
    std::array<qint64, 12> c{}; // rows 357 to 368
    std::array<qint64, 14> d{}; // rows 372 to 385
    for (size_t k = 0; k < c.size(); ++k)
        c[k] = r.Int32(30 + 4 * static_cast<int>(k));
    for (size_t k = 0; k < d.size(); ++k)
        d[k] = r.Int32(104 + 4 * static_cast<int>(k));
    auto C = [&c](int row) -> qint64& { return c[static_cast<size_t>(row - 357)]; };
    auto D = [&d](int row) -> qint64& { return d[static_cast<size_t>(row - 372)]; };
    const qint64 a = C(357), b = D(372);
    C(358) = RoundedProduct(a, Rate("0.2"));
    C(359) = RoundedProduct(a, Rate("0.07"));
    C(360) = RoundedProduct(a, Rate("0.04"));
    C(361) = C(358) - C(359) - C(360);
    C(363) = C(364) + C(365);
    C(366) = C(367) + C(368);
    D(373) = RoundedProduct(b, Rate("0.2"));
    D(374) = RoundedProduct(b, Rate("0.11"));
    D(375) = D(373) - D(374);
    D(376) = D(377) + D(378);
    D(380) = D(381) + D(382);
    D(383) = D(384) + D(385);
    for (int row = 357; row <= 368; ++row)
        SetInt(list, CodeText('K', page, 'C', row, 'C'), C(row));
    for (int row = 372; row <= 385; ++row)
        SetInt(list, CodeText('K', page, 'D', row, 'C'), D(row));
}

void TA06082_Konvert::FillSheetL(const TExportRecord& r, int page, TFieldList& list)
{
    SetInt(list, TCodeText::Header(QLatin1Char('L'), page, 1), page);
    SetSlotText(list, TCodeText::Header(QLatin1Char('L'), page, 8), r, 7, 5);
    std::array<qint64, 8> rows{}; // rows 391 to 398
    for (size_t k = 0; k < rows.size(); ++k)
        rows[k] = r.Int32(12 + 4 * static_cast<int>(k));
    rows[1] = RoundedProduct(rows[0], Rate("0.11"));
    rows[3] = RoundedProduct(rows[2], Rate("0.15"));
    rows[5] = RoundedProduct(rows[4], Rate("0.04"));
    for (size_t k = 0; k < rows.size(); ++k)
        SetInt(list, CodeText('L', page, 'C', 391 + static_cast<int>(k), 'C'), rows[k]);
}

} // namespace returns
