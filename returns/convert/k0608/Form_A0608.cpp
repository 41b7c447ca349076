/*
 * Converts the monthly payroll export into the main sheet and the person sheets of a return.
 * Konvert reads the company and A records first, because the headers are built from them, then
 * walks the persons and gathers the detail records with the same person key on one working list.
 * The fillers in EmploymentSheets take a row shift, so that forms with differently numbered rows
 * can share them. The summary phase comes last, since the main sheet states how many persons were
 * counted. Without the payroll files, the accounting files alone are converted if they exist.
 */
#include "returns/convert/k0608/Form_A0608.h"

#include "library/StringUtils.h"
#include "platform/Codecs.h"
#include "platform/DateTime.h"
#include "returns/ReturnProgress.h"
#include "returns/convert/IntFieldRun.h"

#include <QFile>

#include <algorithm>

namespace returns
{

namespace
{

const QString PersonFile = QStringLiteral("K_Szem06.dat");
const QString AFile = QStringLiteral("K0608_A.dat");

} // namespace

namespace EmploymentSheets
{

namespace
{

// TrimExportText of a record's text; a slot whose length byte is 0 (most
// items of sheets E and F) makes no string.
QString trimmedText(const TExportRecord& r, int offset, int slotWidth)
{
    return r.Byte(offset) == 0 ? QString() : TrimExportText(r.Text(offset, slotWidth));
}

// The runs of amounts in column C of the detail sheets, for the sheets and
// row shifts of the 0608 (0) and 06081K (10) sheets; sheet F's rows stand 30
// further.
template <int Offset, int Count, char Group, int FirstRow> TIntFieldRun amountRun(char sheet, int shift)
{
    return TIntFieldRun(Offset, Count, sheet, Group, FirstRow + shift, 'C');
}

// Column A of rows of block C takes the character of a mark.
struct TRowMark
{
    // row is the final row number, with the sheet's shift already added by the caller; offset is
    // the place of the mark in the record.
    int row, offset;
};
void setMarks(const TExportRecord& r, TFieldList& list, char sheet, int page,
              std::initializer_list<TRowMark> marks)
{
    for (const TRowMark& m : marks) SetText(list, CodeText(sheet, page, 'C', m.row, 'A'), r.Char(m.offset));
}

} // namespace

// One record can take several pages. On entry page is the record's first page, on return the last
// one written, from which the caller goes on. Entering with page 3 and items 1, 4 and 9 filled,
// item 1 stays on page 3, item 4 goes to page 4, item 9 to page 5, and page is left at 5.
// insuredDates sets the date form of row 141, itemDates that of the dates in block D.
void FillEF(const TExportRecord& r, TFieldList& list, int& page, char sheet, int shift, TDatePart insuredDates,
            TDatePart itemDates, char fundAmountColumn)
{
    // The lines of a page are written in the order the person's sheet sorts
    // them (header, block C row by row, block D): the sort of the person's
    // lines then finds them in order.
    const QChar s = QLatin1Char(sheet);
    // The relationship code as SetText writes it, made once for every page.
    TExportRecord::TTextRoom relationRoom;
    const QStringView relation = ExportTextView(r, 9, 3, relationRoom);
    const QString mark = r.Char(12);
    auto pageHeaders = [&](int p) {
        SetInt(list, TCodeText::Header(s, p, 1), p);
        if (!relation.isEmpty()) list.SetValues(TCodeText::Header(s, p, 8), relation);
        SetText(list, TCodeText::Header(s, p, 9), mark);
    };
    pageHeaders(page);

    const auto c = [&](int row, char column) { return CodeText(sheet, page, 'C', row + shift, column); };
    SetSlotDate(list, c(141, 'A'), r, 15, insuredDates);
    SetSlotDate(list, c(141, 'C'), r, 24, insuredDates);
    SetInt(list, c(142, 'C'), r.Int32(33));
    // Row 143 is the sum of the two rows below it. It is added in 64 bits because two large Int32
    // values, such as 2000000000 and 1000000000, do not fit in 32.
    SetInt(list, c(143, 'C'), qint64(r.Int32(41)) + r.Int32(45));
    SetInt(list, c(144, 'C'), r.Int32(41));
    SetInt(list, c(145, 'C'), r.Int32(45));
    // The runs are built at the first call and kept. The shift of sheet F already contains its
    // further 30 rows, so with shift 30 the first row is 176.
    static const TShiftedIntFieldRuns rows146To161(&amountRun<49, 16, 'C', 146>,
                                                   {{'E', 0}, {'E', 10}, {'F', 30}, {'F', 40}});
    rows146To161.Set(r, list, page, sheet, shift);
    // The mark at 14 goes into two rows, 149 and 151.
    setMarks(r, list, sheet, page, {{148 + shift, 13}, {149 + shift, 14}, {151 + shift, 14}});

    // Item i on the page when it holds anything.
    const auto fillItem = [&](int i) {
        // Three arrays of twenty items lie one after the other: 113 + 20 * 23 = 573, 573 + 20 * 23
        // = 1033, and 1033 + 20 * 21 = 1453, where the fund slot begins. Item i takes its parts
        // from the same position in all three; item 4 reads at 182, 642 and 1096.
        const int occupation = 113 + 23 * (i - 1);
        const int working = 573 + 23 * (i - 1);
        const int suspension = 1033 + 21 * (i - 1);
        // Most items are empty: no text slot holds a character, no hours.
        if (r.Byte(occupation) == 0 && r.Byte(suspension) == 0 && r.Int16(working + 3) <= 0) return false;
        const QString occupationCode = trimmedText(r, occupation, 5);
        const int hours = r.Int16(working + 3);
        const QString suspensionCode = trimmedText(r, suspension, 3);
        // A slot can have a length and still be empty once trimmed, so the test is made again on
        // the trimmed texts. It has to stand before the page is advanced, or an item without
        // content would open a page with nothing but headers.
        if (occupationCode.isEmpty() && hours <= 0 && suspensionCode.isEmpty()) return false;
        // page is the caller's variable, so the new number also holds for the items that follow
        // and for the next record.
        if (i > 1) pageHeaders(++page);
        if (!occupationCode.isEmpty()) {
            SetText(list, CodeText(sheet, page, 'D', 162 + shift, 'A'), occupationCode);
            SetSlotDate(list, CodeText(sheet, page, 'D', 162 + shift, 'B'), r, occupation + 5, itemDates);
            SetSlotDate(list, CodeText(sheet, page, 'D', 162 + shift, 'C'), r, occupation + 14, itemDates);
        }
        if (hours > 0) {
            // A T in either case selects row 164, other characters row 163; on sheet F with shift
            // 30 these are rows 194 and 193.
            const int row = (r.Char(working).toUpper() == QLatin1String("T") ? 164 : 163) + shift;
            SetInt(list, CodeText(sheet, page, 'D', row, 'A'), hours);
            SetSlotDate(list, CodeText(sheet, page, 'D', row, 'B'), r, working + 5, itemDates);
            SetSlotDate(list, CodeText(sheet, page, 'D', row, 'C'), r, working + 14, itemDates);
        }
        if (!suspensionCode.isEmpty()) {
            SetText(list, CodeText(sheet, page, 'D', 165 + shift, 'A'), suspensionCode);
            SetSlotDate(list, CodeText(sheet, page, 'D', 165 + shift, 'B'), r, suspension + 3, itemDates);
            SetSlotDate(list, CodeText(sheet, page, 'D', 165 + shift, 'C'), r, suspension + 12, itemDates);
        }
        return true;
    };
    // Item 1 shares the record's first page with the pension fund rows; each
    // later item that holds anything opens a page of its own.
    fillItem(1);
    // These rows have to be written before the loop over items 2 to 20: the loop advances page,
    // and afterwards they would land on the record's last page instead of its first.
    SetSlotText(list, CodeText(sheet, page, 'D', 167 + shift, 'A'), r, 1453, 5);
    SetSlotDate(list, CodeText(sheet, page, 'D', 167 + shift, 'B'), r, 1458, itemDates);
    SetSlotDate(list, CodeText(sheet, page, 'D', 167 + shift, 'C'), r, 1467, itemDates);
    SetInt(list, CodeText(sheet, page, 'D', 170 + shift, fundAmountColumn), r.Int32(1476));
    // Empty items are passed over without using up a page number, so the pages of a record stay
    // consecutive.
    for (int i = 2; i <= 20; ++i) fillItem(i);
}

// Sheets G to J write their relationship code into header 008 of sheet E on
// the same page instance first, then their own page number and code.
void pageHeadersGJ(const TExportRecord& r, TFieldList& list, int page, char sheet)
{
    // As SetText writes it, made once for both.
    TExportRecord::TTextRoom room;
    const QStringView relation = ExportTextView(r, sheet == 'G' ? 25 : 7, 5, room);
    if (!relation.isEmpty()) list.SetValues(TCodeText::Header(QLatin1Char('E'), page, 8), relation);
    SetInt(list, TCodeText::Header(QLatin1Char(sheet), page, 1), page);
    if (!relation.isEmpty()) list.SetValues(TCodeText::Header(QLatin1Char(sheet), page, 8), relation);
}

// Each entry names the offset, sheet, block, row and column of one amount: the Int32 at 223 goes
// to sheet C, block D, row 101, column A. Offsets 87 to 158 are not covered here; FillSheetsBCD
// fills rows 71 to 88 from them.
void FillBCDAmounts(const TExportRecord& r, TFieldList& list, int p)
{
    // The codes are made once: each record puts in its page digits.
    static const TIntFieldRun amounts(
            {{7, 'B', 'C', 61, 'D'},   {11, 'B', 'C', 62, 'B'},  {15, 'B', 'C', 62, 'C'},  {19, 'B', 'C', 62, 'D'},
             {23, 'B', 'C', 63, 'B'},  {27, 'B', 'C', 63, 'C'},  {31, 'B', 'C', 63, 'D'},  {35, 'B', 'C', 64, 'D'},
             {39, 'B', 'C', 65, 'D'},  {43, 'B', 'C', 66, 'B'},  {47, 'B', 'C', 66, 'C'},  {51, 'B', 'C', 66, 'D'},
             {55, 'B', 'C', 67, 'D'},  {59, 'B', 'C', 68, 'B'},  {63, 'B', 'C', 69, 'B'},  {67, 'B', 'C', 69, 'C'},
             {71, 'B', 'C', 69, 'D'},  {75, 'B', 'C', 70, 'B'},  {79, 'B', 'C', 70, 'C'},  {83, 'B', 'C', 70, 'D'},
             {159, 'B', 'C', 89, 'D'}, {163, 'C', 'C', 91, 'D'}, {167, 'C', 'C', 92, 'B'}, {171, 'C', 'C', 92, 'C'},
             {175, 'C', 'C', 92, 'D'}, {215, 'C', 'C', 96, 'D'}, {223, 'C', 'D', 101, 'A'}, {227, 'C', 'D', 102, 'A'},
             {243, 'C', 'E', 108, 'B'}, {247, 'C', 'E', 109, 'B'}, {251, 'C', 'E', 110, 'B'}, {255, 'C', 'E', 110, 'D'},
             {259, 'C', 'E', 110, 'E'}, {263, 'C', 'E', 111, 'B'}, {267, 'C', 'E', 111, 'D'}, {271, 'C', 'E', 111, 'E'},
             {275, 'C', 'E', 112, 'B'}, {279, 'C', 'E', 112, 'D'}, {283, 'C', 'E', 112, 'E'}, {303, 'C', 'E', 113, 'B'},
             {307, 'C', 'E', 113, 'D'}, {311, 'C', 'E', 113, 'E'}, {315, 'C', 'E', 114, 'B'}, {319, 'C', 'E', 114, 'D'},
             {323, 'C', 'E', 114, 'E'}, {327, 'C', 'E', 115, 'B'}, {331, 'C', 'E', 115, 'C'}, {335, 'C', 'E', 115, 'D'},
             {339, 'C', 'E', 115, 'E'}, {359, 'C', 'E', 117, 'B'}, {363, 'C', 'E', 117, 'C'}, {367, 'C', 'E', 118, 'B'},
             {371, 'C', 'E', 118, 'C'}, {375, 'C', 'E', 118, 'D'}, {379, 'C', 'E', 118, 'E'}});
    static const TIntFieldRun rows122To131(383, 10, 'D', 'C', 122, 'A');
    amounts.Set(r, list, p);
    rows122To131.Set(r, list, p);
}

void FillG(const TExportRecord& r, TFieldList& list, int page, int shift)
{
    // Row by row, as the sheet sorts them (see FillEF).
    pageHeadersGJ(r, list, page, 'G');
    SetSlotDate(list, CodeText('G', page, 'C', 201 + shift, 'A'), r, 7, TDatePart::Whole);
    SetSlotDate(list, CodeText('G', page, 'C', 201 + shift, 'C'), r, 16, TDatePart::Whole);
    static const TShiftedIntFieldRuns rows202To210(&amountRun<32, 9, 'C', 202>, {{'G', 0}, {'G', 10}});
    static const TShiftedIntFieldRuns rows212To227(&amountRun<68, 16, 'C', 212>, {{'G', 0}, {'G', 10}});
    rows202To210.Set(r, list, page, 'G', shift);
    rows212To227.Set(r, list, page, 'G', shift);
    // The mark at 30 serves rows 218 and 219, the one at 31 row 221. They go into column A, so
    // they do not meet the amounts in column C.
    setMarks(r, list, 'G', page, {{218 + shift, 30}, {219 + shift, 30}, {221 + shift, 31}});
    // Rows 206 and 213 also lie within the runs above, which take them from offsets 48 and 72. The
    // sums of the two rows that follow each are set after the runs, so this order decides which
    // value is written last.
    SetInt(list, CodeText('G', page, 'C', 206 + shift, 'C'), qint64(r.Int32(52)) + r.Int32(56));
    SetInt(list, CodeText('G', page, 'C', 213 + shift, 'C'), qint64(r.Int32(76)) + r.Int32(80));
}

// The page holds three periods, in blocks C, D and E, each with its own pair of dates. Only the
// date form of the first is left to the caller; the second is written whole and the third as month
// and day.
void FillH(const TExportRecord& r, TFieldList& list, int page, int shift, TDatePart firstPeriod)
{
    pageHeadersGJ(r, list, page, 'H');
    // One mark of the record is repeated in four rows, two in block C and two in block D.
    const QString mark = r.Char(12);
    SetText(list, CodeText('H', page, 'C', 231 + shift, 'A'), mark);
    SetText(list, CodeText('H', page, 'C', 232 + shift, 'A'), mark);
    SetText(list, CodeText('H', page, 'D', 237 + shift, 'A'), mark);
    SetText(list, CodeText('H', page, 'D', 238 + shift, 'A'), mark);
    SetSlotDate(list, CodeText('H', page, 'C', 229 + shift, 'A'), r, 14, firstPeriod);
    SetSlotDate(list, CodeText('H', page, 'C', 229 + shift, 'C'), r, 23, firstPeriod);
    static const TShiftedIntFieldRuns rows230To234(&amountRun<34, 5, 'C', 230>, {{'H', 0}, {'H', 10}});
    rows230To234.Set(r, list, page, 'H', shift);
    SetSlotDate(list, CodeText('H', page, 'D', 235 + shift, 'A'), r, 54, TDatePart::Whole);
    SetSlotDate(list, CodeText('H', page, 'D', 235 + shift, 'C'), r, 63, TDatePart::Whole);
    static const TShiftedIntFieldRuns rows236To240(&amountRun<74, 5, 'D', 236>, {{'H', 0}, {'H', 10}});
    rows236To240.Set(r, list, page, 'H', shift);
    SetSlotDate(list, CodeText('H', page, 'E', 241 + shift, 'A'), r, 94, TDatePart::MonthDay);
    SetSlotDate(list, CodeText('H', page, 'E', 241 + shift, 'C'), r, 103, TDatePart::MonthDay);
    SetInt(list, CodeText('H', page, 'E', 242 + shift, 'C'), r.Int32(112));
}

void FillI(const TExportRecord& r, TFieldList& list, int page, int shift)
{
    pageHeadersGJ(r, list, page, 'I');
    SetSlotDate(list, CodeText('I', page, 'C', 255 + shift, 'A'), r, 12, TDatePart::MonthDay);
    SetSlotDate(list, CodeText('I', page, 'C', 255 + shift, 'C'), r, 21, TDatePart::MonthDay);
    SetSlotDate(list, CodeText('I', page, 'D', 267 + shift, 'A'), r, 74, TDatePart::Whole);
    SetSlotDate(list, CodeText('I', page, 'D', 267 + shift, 'C'), r, 83, TDatePart::Whole);
    static const TShiftedIntFieldRuns amounts(
        [](char sheet, int shift) {
            // The offsets go up by 4 per row, and the rows left out (257, 261, 264, 269, 273 and
            // 276) are computed below, each as the sum of the two rows after it. With 300 at
            // offset 38 and 200 at 42, rows 258 and 259 get 300 and 200, and row 257 gets 500.
            return TIntFieldRun({{30, sheet, 'C', 256 + shift, 'C'},  {38, sheet, 'C', 258 + shift, 'C'},
                                 {42, sheet, 'C', 259 + shift, 'C'},  {46, sheet, 'C', 260 + shift, 'C'},
                                 {54, sheet, 'C', 262 + shift, 'C'},  {58, sheet, 'C', 263 + shift, 'C'},
                                 {66, sheet, 'C', 265 + shift, 'C'},  {70, sheet, 'C', 266 + shift, 'C'},
                                 {92, sheet, 'D', 268 + shift, 'C'},  {100, sheet, 'D', 270 + shift, 'C'},
                                 {104, sheet, 'D', 271 + shift, 'C'}, {108, sheet, 'D', 272 + shift, 'C'},
                                 {116, sheet, 'D', 274 + shift, 'C'}, {120, sheet, 'D', 275 + shift, 'C'},
                                 {128, sheet, 'D', 277 + shift, 'C'}, {132, sheet, 'D', 278 + shift, 'C'}});
        },
        {{'I', 0}, {'I', 10}});
    amounts.Set(r, list, page, 'I', shift);
    // The sums of pairs.
    for (const auto& [group, row, first] : {std::tuple{'C', 257, 38}, std::tuple{'C', 261, 54}, std::tuple{'C', 264, 66},
                                            std::tuple{'D', 269, 100}, std::tuple{'D', 273, 116},
                                            std::tuple{'D', 276, 128}})
        SetInt(list, CodeText('I', page, group, row + shift, 'C'), qint64(r.Int32(first)) + r.Int32(first + 4));
}

void FillJ(const TExportRecord& r, TFieldList& list, int page, int shift)
{
    pageHeadersGJ(r, list, page, 'J');
    // Eight Int32 values from offset 12 end at 44, where the run for block D starts.
    static const TShiftedIntFieldRuns rows280To287(&amountRun<12, 8, 'C', 280>, {{'J', 0}, {'J', 10}});
    static const TShiftedIntFieldRuns rows288To295(&amountRun<44, 8, 'D', 288>, {{'J', 0}, {'J', 10}});
    rows280To287.Set(r, list, page, 'J', shift);
    rows288To295.Set(r, list, page, 'J', shift);
    // As on sheet G, the sum of rows 282 and 283 is set after the run, which also covers row 281.
    SetInt(list, CodeText('J', page, 'C', 281 + shift, 'C'), qint64(r.Int32(20)) + r.Int32(24));
}

// Names and sizes go together by index, and the order is fixed: 0 is the file for filler E, 1 the
// one for F, and 2 to 5 those for G to J. The two walks are tied to their files here, but nothing
// can be drawn from them until Open has run.
TDetailWalk::TDetailWalk(const std::array<QString, 6>& names, const std::array<int, 6>& recordSizes)
{
    for (size_t k = 0; k < m_files.size(); ++k)
        m_files[k] = std::make_unique<TExportFile>(names[k], recordSizes[k]);
    m_e = std::make_unique<TInStepWalk>(*m_files[0]);
    m_f = std::make_unique<TInStepWalk>(*m_files[1]);
}

// The files of sheets G to J are loaded by key right away, while those of E and F are read record
// by record during the person walk.
void TDetailWalk::Open(const QString& folder, TConvertWarnings* warnings)
{
    for (const auto& f : m_files)
        f->Open(folder, TExportFile::Optional, warnings);
    for (size_t k = 0; k < m_gToJ.size(); ++k)
        m_gToJ[k].Load(*m_files[k + 2]);
}

// Puts all detail records of one person on the list and returns the highest page number used on
// the sheets. pageCount is the starting value; Konvert passes 1, so a person without detail
// records still has one page. If E has two records and the first fills two pages, the second
// starts on page 3 and the result is 3, unless another sheet goes further.
int TDetailWalk::Fill(const QByteArray& key, TFieldList& list, int pageCount, const TFillers& fillers)
{
    TExportRecord r;
    int page = 1;
    while (m_e->Next(key, r)) {
        fillers.E(r, list, page);
        pageCount = page;
        // The filler may already have moved page to its record's last page, so the next record
        // starts one after that.
        if (m_e->NextBelongsTo(key)) ++page;
    }
    page = 1;
    while (m_f->Next(key, r)) {
        fillers.F(r, list, page);
        pageCount = std::max(pageCount, page);
        if (m_f->NextBelongsTo(key)) ++page;
    }
    for (size_t k = 0; k < m_gToJ.size(); ++k) {
        // Starting from 0, the first record gets page 1, and a person without records on this
        // sheet leaves 0, which cannot lower the maximum.
        page = 0;
        for (const TExportRecord& detail : m_gToJ[k].Of(key))
            fillers.GToJ[k](detail, list, ++page);
        pageCount = std::max(pageCount, page);
    }
    return pageCount;
}

// To be called once the last person has been filled, as the walks are then at their end. The
// loaded files of G to J have no walk to finish.
void TDetailWalk::Finish(TConvertWarnings* warnings) const
{
    m_e->Finish(warnings);
    m_f->Finish(warnings);
}

} // namespace EmploymentSheets

// m_periodTo is initialised from m_periodFrom, so m_periodFrom must stay declared before it in the
// class. Both dates are placeholders until Konvert has read the A record.
TA0608_Konvert::TA0608_Konvert(TConvertWarnings* warnings)
    : TKonvert(warnings), m_periodFrom(platform::EncodeDate(1980, 1, 1)), m_periodTo(m_periodFrom)
{
}

TA0608_Konvert::~TA0608_Konvert() = default;

// Makes the header texts that are the same for each person once, before the walk. m_company and
// both period dates must be set by then, and FillPersonHeader relies on the results.
void TA0608_Konvert::preparePersonHeader()
{
    m_companyTaxNumber = m_company.Text(130, 21);
    m_companyName = m_company.Text(0, 31);
    // As SetDate writes them: the no-date not at all.
    m_periodFromText = m_periodFrom != NoDate ? DateText(m_periodFrom) : QString();
    m_periodToText = m_periodTo != NoDate ? DateText(m_periodTo) : QString();
}

void TA0608_Konvert::FillPersonHeader(const TExportRecord& person, TFieldList& list) const
{
    SetText(list, u"0A0001C001A", m_companyTaxNumber);
    SetText(list, u"0A0001C004A", m_companyName);
    SetText(list, u"0A0001C005A", person.Text(38, 12));
    // F in either case gives 1; another character, or none, gives 2.
    SetInt(list, u"0A0001C006A", person.Char(50).toUpper() == QLatin1String("F") ? 1 : 2);
    SetText(list, u"0A0001C007A", person.Text(51, 4));
    SetText(list, u"0A0001C012A", person.Text(7, 31));
    if (!m_periodFromText.isEmpty()) list.SetValues(QStringView(u"0A0001C013A"), QStringView(m_periodFromText));
    if (!m_periodToText.isEmpty()) list.SetValues(QStringView(u"0A0001C014A"), QStringView(m_periodToText));
}

void TA0608_Konvert::FillSheetsBCD(const TExportRecord& r, TFieldList& list)
{
    // Written mostly in the order the sheet sorts them: the sort of the
    // person's lines finds longer runs in order.
    const int p = 1;
    SetInt(list, TCodeText::Header(QLatin1Char('B'), p, 1), p);
    EmploymentSheets::FillBCDAmounts(r, list, p);
    // Takes offsets 87 to 158, the stretch that FillBCDAmounts leaves out between its entries at
    // 83 and 159.
    static const TIntFieldRun rows71To88(87, 18, 'B', 'C', 71, 'B');
    rows71To88.Set(r, list, p);

    SetText(list, CodeText('B', p, 'C', 62, 'A'), r.Char(499));
    SetText(list, CodeText('B', p, 'C', 66, 'A'), r.Char(500));
    // This one is stored as a number in a byte, unlike the character marks around it.
    SetInt(list, CodeText('B', p, 'C', 67, 'A'), r.Byte(513));
    SetText(list, CodeText('B', p, 'C', 69, 'A'), r.Char(501));
    SetText(list, CodeText('B', p, 'C', 70, 'A'), r.Char(502));
    SetSlotText(list, CodeText('D', p, 'C', 121, 'A'), r, 504, 9);
    SetSlotText(list, CodeText('D', p, 'C', 136, 'A'), r, 514, 8);

    // The wage month marks go all or none.
    bool anyMonth = false;
    // One nonzero byte among the twelve is enough for all the marks to be written, those of the
    // other months as 00.
    for (int i = 0; i < 12; ++i) anyMonth = anyMonth || r.Byte(487 + i) != 0;
    // Mark i goes into "0D" + page instance + "D500" + (58 + i) + "A", as at
    // least two digits; digits need no trimming, so they go in as they are.
    // The codes are made once.
    static const std::array<std::array<char16_t, 13>, 12> monthCodes = [] {
        const QString page = PageInstanceText(p);
        std::array<std::array<char16_t, 13>, 12> codes;
        for (int i = 1; i <= 12; ++i) {
            std::array<char16_t, 13>& code = codes[static_cast<size_t>(i - 1)];
            // The zeros at positions 2 to 5 are filled with the page digits, those at 10 and 11
            // with the row. The row runs from 59 for i = 1 to 70 for i = 12, so two digits are
            // always enough.
            code = {u'0', u'D', 0, 0, 0, 0, u'D', u'5', u'0', u'0', 0, 0, u'A'};
            std::copy_n(page.utf16(), 4, code.data() + 2);
            code[10] = char16_t(u'0' + (58 + i) / 10);
            code[11] = char16_t(u'0' + (58 + i) % 10);
        }
        return codes;
    }();
    if (anyMonth)
        for (int i = 1; i <= 12; ++i) {
            const std::array<char16_t, 13>& code = monthCodes[static_cast<size_t>(i - 1)];
            char16_t room[24];
            QStringView mark = IntText(r.Byte(487 + i - 1), room);
            // The digits stand at the end of room, so a single one is at index 23. A zero put in
            // at 22 and a view of both turn 7 into 07.
            if (mark.size() < 2) {
                room[22] = u'0';
                mark = QStringView(room + 22, 2);
            }
            list.SetValues(QStringView(code.data(), 13), mark);
        }
}

void TA0608_Konvert::FillSheetE(const TExportRecord& r, TFieldList& list, int& page)
{
    // Shift 0 keeps the row numbers as FillEF states them. This function and its neighbours fix
    // what differs between forms and are static, so that their addresses can go into TFillers.
    EmploymentSheets::FillEF(r, list, page, 'E', 0, TDatePart::Day, TDatePart::Day, 'B');
}

void TA0608_Konvert::FillSheetF(const TExportRecord& r, TFieldList& list, int& page)
{
    // With shift 30, row 141 becomes 171 and row 167 becomes 197. The insured period is written
    // with whole dates here, the items with month and day.
    EmploymentSheets::FillEF(r, list, page, 'F', 30, TDatePart::Whole, TDatePart::MonthDay, 'B');
}

void TA0608_Konvert::FillSheetG(const TExportRecord& r, TFieldList& list, int page)
{
    EmploymentSheets::FillG(r, list, page, 0);
}

void TA0608_Konvert::FillSheetH(const TExportRecord& r, TFieldList& list, int page)
{
    EmploymentSheets::FillH(r, list, page, 0, TDatePart::Day);
}

void TA0608_Konvert::FillSheetI(const TExportRecord& r, TFieldList& list, int page)
{
    EmploymentSheets::FillI(r, list, page, 0);
}

void TA0608_Konvert::FillSheetJ(const TExportRecord& r, TFieldList& list, int page)
{
    EmploymentSheets::FillJ(r, list, page, 0);
}

// Returns -1 when neither the payroll files nor the accounting files are there, otherwise the
// result of the person walk plus what the summary phase merged.
int TA0608_Konvert::Konvert(const QString& folder, TDokumentumok& docs)
{
    int result = 0;
    // Reset here so that a second conversion with the same object does not count on from the
    // first.
    m_personCount = 0;

    // The company record: 773 zero bytes when the company file is missing.
    m_company = ReadCompanyRecord(folder, CompanyRecordSize);
    // Stored before the files are checked, so that the accounting-only way finds the company
    // record in docs as well.
    docs.SetCompanyRecord(m_company.Bytes());

    const bool payrollExport = ExportFileExists(folder, PersonFile) && ExportFileExists(folder, AFile) &&
                               ExportFileExists(folder, QStringLiteral("K0608_3.dat"));
    if (!payrollExport) {
        if (ExportFileExists(folder, QStringLiteral("T0608A.dat")) &&
            ExportFileExists(folder, QStringLiteral("T0608M.dat")))
            return ConvertAccountingOnly(folder, docs);
        return -1;
    }

    TExportFile persons(PersonFile, PersonRecordSize);
    persons.Open(folder, TExportFile::Required, warnings());
    // Also supplies the period, which the return header, the person headers and the person walk
    // below depend on.
    m_aRecord = ReadARecord(folder, AFile, ARecordSize, m_periodFrom, m_periodTo);

    SetReturnHeader(docs, 1, m_company, m_periodFrom, m_periodTo);

    TExportFile bcdFile(QStringLiteral("K0608_3.dat"), 522);
    bcdFile.Open(folder, TExportFile::Required, warnings());
    TInStepWalk bcdWalk(bcdFile);
    // The sizes follow the order of the names and must cover the offsets the fillers read: FillH
    // takes its last Int32 at 112, which makes 116 bytes, and FillI its last at 132, which makes
    // 136.
    EmploymentSheets::TDetailWalk details({"K0608_6.dat", "K0608_7.dat", "K0608_8.dat", "K0608_9.dat",
                                           "K0608_10.dat", "K0608_11.dat"},
                                          {1481, 1481, 133, 116, 136, 76});
    details.Open(folder, warnings());
    preparePersonHeader();
    const EmploymentSheets::TFillers fillers{&FillSheetE, &FillSheetF,
                                             {&FillSheetG, &FillSheetH, &FillSheetI, &FillSheetJ}};

    // The person is finished on the working list, whose lines then go into
    // the document once, in order.
    result = WalkPersons(
        persons, docs, 1, m_periodFrom, m_periodTo,
        [&](const TExportRecord& person, TFieldList& list) {
            FillPersonHeader(person, list);
            ++m_personCount;

            const QByteArray key = person.PersonKey();
            TExportRecord r;
            while (bcdWalk.Next(key, r)) FillSheetsBCD(r, list);
            // Fill runs as an argument, before FinishPerson is entered, so the list then holds the
            // lines of all the person's sheets and the page count is known.
            FinishPerson(list, details.Fill(key, list, 1, fillers));
        });
    bcdWalk.Finish(warnings());
    details.Finish(warnings());

    // Lives until the return expression has been evaluated, so it spans the whole summary phase.
    TSummaryProgressScope summary;
    return result + RunSummaryPhase(folder, docs);
}

void TA0608_Konvert::FillMainHeader(const TExportRecord& aRecord, TFieldList& list) const
{
    WriteCompanyHeader(m_company, list);
    WriteMonthPeriod(aRecord, list);
    SetInt(list, QStringLiteral("0A0001C034A"), m_personCount);
    for (int row = 1; row <= 53; ++row) {
        // The amounts lie in one run in the A record but are spread over three blocks: rows 1 to
        // 15 and 16 to 30 on sheet B, 31 to 53 on sheet C in column A. Row 31 is read at 3 + 4 *
        // 30 = 123.
        const TCodeText c = row <= 15   ? CodeText('B', 1, 'C', row, 'C')
                          : row <= 30 ? CodeText('B', 1, 'D', row, 'C')
                                      : CodeText('C', 1, 'C', row, 'A');
        SetInt(list, c, aRecord.Int32(3 + 4 * (row - 1)));
    }
}

// The order matters: the main sheet is put into docs before the accounting files are merged, the
// rules follow the merge, and the tax rows are computed last, with the yearly data already loaded.
// The merge count is returned for Konvert to add to its own result.
int TA0608_Konvert::RunSummaryPhase(const QString& folder, TDokumentumok& docs)
{
    TFieldList list;
    FillMainHeader(m_aRecord, list);
    WriteEvallTaxId(folder, list, warnings());
    SetMainSheet(docs, list);

    Form_A0608::LoadYearlyData(folder, docs, false, warnings());
    const int added = Form_A0608::MergeAccountingFiles(folder, docs, warnings());
    Form_A0608::ApplySummaryRules(docs);
    Form_A0608::ComputeTaxRows(docs, true, true, nullptr);
    return added;
}

int TA0608_Konvert::ConvertAccountingOnly(const QString& folder, TDokumentumok& docs)
{
    const int added = ConvertAccountingFilesOnly(folder, docs, Form_A0608::AccountingMerge(), warnings());
    // A negative result goes back to the caller unchanged, and the rules are then not applied.
    if (added >= 0) Form_A0608::ApplySummaryRules(docs);
    return added;
}

} // namespace returns
