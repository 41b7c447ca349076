#include "returns/convert/k0608/Form_A0608.h"

#include "returns/FieldSheet.h"
#include "returns/SheetLines.h"
#include "returns/convert/SheetTools.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <type_traits>

#include <QVarLengthArray>

namespace returns
{

const std::vector<TA0608Total> A0608FixedTotals = {
    {QLatin1Char('B'), QLatin1Char('C'), 89, QLatin1Char('D')},  {QLatin1Char('C'), QLatin1Char('C'), 96, QLatin1Char('D')},
    {QLatin1Char('C'), QLatin1Char('C'), 97, QLatin1Char('D')},  {QLatin1Char('C'), QLatin1Char('E'), 118, QLatin1Char('B')},
    {QLatin1Char('C'), QLatin1Char('E'), 118, QLatin1Char('C')}, {QLatin1Char('C'), QLatin1Char('E'), 118, QLatin1Char('D')},
    {QLatin1Char('C'), QLatin1Char('E'), 118, QLatin1Char('E')},
};

const std::vector<TA0608Total> A0608PageTotals = {
    {QLatin1Char('E'), QLatin1Char('C'), 143, QLatin1Char('C')}, {QLatin1Char('F'), QLatin1Char('C'), 173, QLatin1Char('C')},
    {QLatin1Char('G'), QLatin1Char('C'), 206, QLatin1Char('C')}, {QLatin1Char('G'), QLatin1Char('C'), 213, QLatin1Char('C')},
    {QLatin1Char('I'), QLatin1Char('C'), 257, QLatin1Char('C')}, {QLatin1Char('I'), QLatin1Char('C'), 261, QLatin1Char('C')},
    {QLatin1Char('I'), QLatin1Char('C'), 264, QLatin1Char('C')}, {QLatin1Char('I'), QLatin1Char('D'), 269, QLatin1Char('C')},
    {QLatin1Char('I'), QLatin1Char('D'), 273, QLatin1Char('C')}, {QLatin1Char('I'), QLatin1Char('D'), 276, QLatin1Char('C')},
    {QLatin1Char('J'), QLatin1Char('C'), 281, QLatin1Char('C')},
};

namespace
{

// A run of components of a fixed total: rows from to to of one column,
// always read on page instance 1.
struct TComponentRun
{
    char sheet, group;
    int from, to;
    char column; // 0: the total's own column
};

struct TFixedTotal
{
    const char* rowKey; // "?" stands for any of the columns B to E
    std::array<TComponentRun, 4> runs; // ended by an empty run
};

const TFixedTotal FixedTotals[] = {
    {"0B0089DA", {{{'B', 'C', 71, 88, 'B'}}}},
    {"0C0096DA", {{{'B', 'C', 61, 67, 'D'}, {'B', 'C', 69, 70, 'D'}, {'B', 'C', 89, 89, 'D'}, {'C', 'C', 91, 95, 'D'}}}},
    {"0C0097DA", {{{'B', 'C', 61, 64, 'D'}, {'C', 'C', 94, 95, 'D'}}}},
    {"0C0118?A", {{{'C', 'E', 105, 117, 0}}}},
};

// The two component rows of a page total (same sheet, column, page instance
// and group as the total), by row key.
const std::pair<const char*, int> PageTotals[] = {{"0E0143CA", 144}, {"0F0173CA", 174}, {"0G0206CA", 207},
                                                  {"0G0213CA", 214}, {"0I0257CA", 258}, {"0I0261CA", 262},
                                                  {"0I0264CA", 265}, {"0I0269CA", 270}, {"0I0273CA", 274},
                                                  {"0I0276CA", 277}, {"0J0281CA", 282}};

// The row key of a full field code (characters 1-2 and 8-13) in capitals;
// false for a code that is not one, or whose key holds a letter outside
// ASCII (no total has such a key).
bool upperRowKey(QStringView code, char (&key)[8])
{
    if (!IsFieldCode(code)) return false;
    const int from[8] = {0, 1, 7, 8, 9, 10, 11, 12};
    for (int k = 0; k < 8; ++k) {
        const char16_t c = UpperOf(code[from[k]]);
        if (c >= 0x80) return false;
        key[k] = static_cast<char>(c);
    }
    return true;
}

// The code of sheet, page instance text, group, row (four digits), column
// into code.
QStringView writeCode(char16_t (&code)[13], QChar sheet, QStringView page, QChar group, int row, QChar column)
{
    code[0] = u'0';
    code[1] = sheet.unicode();
    for (int k = 0; k < 4; ++k) code[2 + k] = page[k].unicode();
    code[6] = group.unicode();
    for (int k = 10; k >= 7; --k, row /= 10) code[k] = char16_t(u'0' + row % 10);
    code[11] = column.unicode();
    code[12] = u'A';
    return QStringView(code, 13);
}

// visit(component) for each component code of the total code (made in a
// buffer, never as a string); false for a code that is not a total.
template <class TVisit>
bool forEachComponent(QStringView code, const TVisit& visit)
{
    char key[8];
    if (!upperRowKey(code, key)) return false;
    char16_t c[13];
    for (const TFixedTotal& t : FixedTotals) {
        bool same = true;
        for (int k = 0; k < 8 && same; ++k)
            same = t.rowKey[k] == key[k] || (t.rowKey[k] == '?' && key[k] >= 'B' && key[k] <= 'E');
        if (!same) continue;
        for (const TComponentRun& r : t.runs)
            if (r.sheet != 0)
                for (int row = r.from; row <= r.to; ++row)
                    visit(writeCode(c, QLatin1Char(r.sheet), u"0001", QLatin1Char(r.group), row,
                                    QLatin1Char(r.column ? r.column : key[6])));
        return true;
    }
    for (const auto& [totalKey, first] : PageTotals) {
        if (std::memcmp(key, totalKey, 8) != 0) continue;
        for (int row = first; row <= first + 1; ++row)
            visit(writeCode(c, QChar(UpperOf(code[1])), code.mid(2, 4), QChar(UpperOf(code[6])), row,
                            QChar(UpperOf(code[11]))));
        return true;
    }
    return false;
}

// The total of code over a lookup of field values (answering a string or a
// view of one).
template <class TValueOf>
int computeTotal(const TValueOf& value, QStringView code)
{
    qint64 sum = 0;
    forEachComponent(code, [&](QStringView c) { sum += ValueToInt(value(c)); });
    return static_cast<int>(sum);
}

// The totals and the two merged amounts that go when they are 0, by row key.
const char* const ZeroListed[] = {"0B0089DA", "0C0096DA", "0C0097DA", "0C0118BA", "0C0118CA", "0C0118DA", "0C0118EA",
                                  "0E0143CA", "0F0173CA", "0G0206CA", "0G0213CA", "0I0257CA", "0I0261CA", "0I0264CA",
                                  "0I0269CA", "0I0273CA", "0I0276CA", "0J0281CA", "0D0133AA", "0D0135AA"};

// Does value, trimmed, read "0"? Asked of every line: most values are told
// without a call.
[[gnu::always_inline]] inline bool readsZero(QStringView value)
{
    // A value longer than one character reads "0" only with blanks around it.
    if (value.size() == 1) return value.front() == u'0';
    return value.size() > 1 && (value.front().isSpace() || value.back().isSpace()) && value.trimmed() == u"0";
}

// Is name a field of the zero list (which goes when its value reads "0")?
bool isZeroListed(QStringView name)
{
    if (name.size() != 13 || !IsFieldCode(name)) return false;
    char key[8];
    const int from[8] = {0, 1, 7, 8, 9, 10, 11, 12};
    for (int k = 0; k < 8; ++k) {
        const char16_t c = name[from[k]].unicode();
        key[k] = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    }
    for (const char* z : ZeroListed)
        if (std::memcmp(key, z, 8) == 0) return true;
    return false;
}

// Is name header 009 of an E page, which a value "3" marks?
bool isEMarkHeader(QStringView name)
{
    return name.size() == 11 && UpperOf(name[1]) == u'E' && name.mid(6, 5).compare(u"B009A", Qt::CaseInsensitive) == 0;
}

bool isMarkThree(QStringView value)
{
    return value.size() == 1 && value.front() == u'3';
}

// Is name one of the old reason fields "0D0001C573A" to "0D0001C578A"?
bool isOldReason(QStringView name)
{
    if (name.size() != 11 || name[1] != u'D' || !name.startsWith(u"0D0001C57")) return false;
    const char16_t n = name[9].unicode();
    return n >= u'3' && n <= u'8' && name[10] == u'A';
}

// The number of four digits from p on; -1 when one is no digit.
int fourDigits(const char16_t* p)
{
    int n = 0;
    for (int k = 0; k < 4; ++k) {
        if (p[k] < u'0' || p[k] > u'9') return -1;
        n = n * 10 + (p[k] - u'0');
    }
    return n;
}

// Sheet letter, page instance, row and column of a full field code.
struct TCodeParts
{
    QChar sheet;
    QStringView page;
    int row = 0;
    QChar column;
};

// Views into code, which must outlive parts.
bool split(QStringView code, TCodeParts& parts)
{
    if (!IsFieldCode(code)) return false;
    parts.sheet = QChar(UpperOf(code[1]));
    parts.page = code.mid(2, 4);
    // Four digits, as the codes have them, are read without a call.
    const int row = fourDigits(code.utf16() + 7);
    parts.row = row >= 0 ? row : code.mid(7, 4).toInt();
    parts.column = QChar(UpperOf(code[11]));
    return true;
}

} // namespace

int ComputeTotalFieldOf(const std::function<QString(const QString&)>& value, const QString& code)
{
    return computeTotal([&value](QStringView c) { return value(c.toString()); }, code);
}

int ComputeTotalField(const TStringList& sheet, const QString& code)
{
    return computeTotal([&sheet](QStringView c) { return sheet.Values(c.toString()); }, code);
}

int ComputeTotalField(const TFieldList& list, QStringView code)
{
    return computeTotal([&list](QStringView c) { return list.ValueView(c); }, code);
}

namespace
{

// The totals of a working list or a sheet, each looked up component by
// component and written also when 0.
template <class TList>
void writeTotalsByLookup(TList& list, int pageCount)
{
    auto sum = [&](const TA0608Total& t, int page) {
        if constexpr (std::is_same_v<TList, TFieldList>) {
            const TCodeText c(t.sheet, page, t.group, t.row, t.column);
            SetInt(list, c, ComputeTotalField(list, c), true);
        } else {
            const QString c = FieldCode(t.sheet, page, t.group, t.row, t.column);
            list.SetValues(c, QString::number(ComputeTotalField(list, c)));
        }
    };
    for (const TA0608Total& t : A0608FixedTotals) sum(t, 1);
    for (int page = 1; page <= pageCount; ++page)
        for (const TA0608Total& t : A0608PageTotals) sum(t, page);
}

} // namespace

namespace EmploymentSheets
{

TTotalSums::TTotalSums(std::vector<TA0608Total> pageTotals) : m_pageTotals(std::move(pageTotals))
{
    std::vector<TA0608Total> totals = A0608FixedTotals;
    totals.insert(totals.end(), m_pageTotals.begin(), m_pageTotals.end());
    const int fixedCount = static_cast<int>(A0608FixedTotals.size());
    std::vector<std::pair<int, TFeed>> components;
    for (int i = 0; i < static_cast<int>(totals.size()); ++i) {
        const TA0608Total& t = totals[static_cast<size_t>(i)];
        const auto feed = [&](char16_t sheet, char16_t group, char16_t column, bool own) {
            return TFeed{sheet, group, column, i < fixedCount, i < fixedCount ? i : i - fixedCount, own};
        };
        const auto add = [&](QChar sheet, QChar group, int row, QChar column) {
            // The fixed totals are of sheets B and C, the page totals'
            // components of sheets E to J: only a total of the same kind can
            // be a component.
            for (int j = i < fixedCount ? 0 : fixedCount; j < i; ++j) {
                const TA0608Total& e = totals[static_cast<size_t>(j)];
                if (e.sheet == sheet && e.group == group && e.row == row && e.column == column) {
                    m_earlier.push_back({i, j});
                    return;
                }
            }
            components.push_back({row, feed(sheet.unicode(), group.unicode(), column.unicode(), false)});
        };
        // The walk also notes which totals have a line already: a total of 0
        // that has none needs no removal.
        components.push_back({t.row, feed(t.sheet.unicode(), t.group.unicode(), t.column.unicode(), true)});
        if (i < fixedCount)
            forEachComponent(TCodeText(t.sheet, 1, t.group, t.row, t.column).View(),
                             [&](QStringView c) { add(c[1], c[6], c.mid(7, 4).toInt(), c[11]); });
        else
            for (int row = t.row + 1; row <= t.row + 2; ++row) add(t.sheet, t.group, row, t.column);
    }
    int lastRow = 0;
    m_firstRow = std::numeric_limits<int>::max();
    for (const auto& [row, feed] : components) {
        m_firstRow = std::min(m_firstRow, row);
        lastRow = std::max(lastRow, row);
    }
    // In row order, stable: the feeds of a row keep the order they came in.
    std::stable_sort(components.begin(), components.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    m_rowStart.assign(static_cast<size_t>(lastRow - m_firstRow + 2), 0);
    for (const auto& [row, feed] : components) {
        m_feeds.push_back(feed);
        ++m_rowStart[static_cast<size_t>(row - m_firstRow + 1)];
    }
    for (size_t k = 1; k < m_rowStart.size(); ++k) m_rowStart[k] += m_rowStart[k - 1];
    // The keys in row order, those of a row in the order of their first feed.
    std::vector<std::vector<TFeed>> keyFeeds;
    m_keyOf.assign(m_feeds.size(), -1);
    for (size_t r = 0; r + 1 < m_rowStart.size(); ++r) {
        const int first = m_rowStart[r], end = m_rowStart[r + 1];
        for (int f = first; f < end; ++f) {
            const TFeed& feed = m_feeds[static_cast<size_t>(f)];
            for (int e = first; e < f && m_keyOf[static_cast<size_t>(f)] < 0; ++e) {
                const TFeed& earlier = m_feeds[static_cast<size_t>(e)];
                if (earlier.sheet == feed.sheet && earlier.group == feed.group && earlier.column == feed.column)
                    m_keyOf[static_cast<size_t>(f)] = m_keyOf[static_cast<size_t>(e)];
            }
            if (m_keyOf[static_cast<size_t>(f)] < 0) {
                m_keyOf[static_cast<size_t>(f)] = static_cast<int>(keyFeeds.size());
                keyFeeds.emplace_back();
            }
            keyFeeds[static_cast<size_t>(m_keyOf[static_cast<size_t>(f)])].push_back(feed);
        }
    }
    // A mark holds 1 + the key's index.
    Q_ASSERT(keyFeeds.size() < KeyMask);
    m_keyStart.push_back(0);
    for (const std::vector<TFeed>& feeds : keyFeeds) {
        m_keyFeeds.insert(m_keyFeeds.end(), feeds.begin(), feeds.end());
        m_keyStart.push_back(static_cast<int>(m_keyFeeds.size()));
    }
}

quint32 TTotalSums::Mark(QStringView code) const
{
    if (code.size() != 13) return 0;
    const char16_t* c = code.utf16();
    if (c[0] != u'0' || c[12] != u'A') return 0;
    const int row = fourDigits(c + 7);
    // A row outside the table, or no row (-1), wraps past its end.
    const unsigned at = static_cast<unsigned>(row - m_firstRow);
    if (row < 0 || at + 1 >= m_rowStart.size()) return 0;
    // Every feed wants a page from 1 on, and there are at most 9999.
    const int page = fourDigits(c + 2);
    if (page < 1) return 0;
    for (int f = m_rowStart[at]; f < m_rowStart[at + 1]; ++f) {
        const TFeed& feed = m_feeds[static_cast<size_t>(f)];
        if (c[1] == feed.sheet && c[6] == feed.group && c[11] == feed.column)
            return quint32(m_keyOf[static_cast<size_t>(f)] + 1) | quint32(page) << KeyBits;
    }
    return 0;
}

bool TTotalSums::TWalk::Start(const TTotalSums& sums, int pageCount)
{
    if (pageCount > 9999) return false;
    m_sums = &sums;
    m_rowFeeds = sums.m_feeds.data();
    m_rowStart = sums.m_rowStart.data();
    m_firstRow = sums.m_firstRow;
    m_rowCount = static_cast<unsigned>(sums.m_rowStart.size() - 1);
    m_feeds = sums.m_keyFeeds.data();
    m_keyStart = sums.m_keyStart.data();
    m_maxPage = std::max(pageCount, 0);
    m_fixedCount = static_cast<int>(A0608FixedTotals.size());
    m_perPage = static_cast<int>(sums.m_pageTotals.size());
    const qsizetype count = m_fixedCount + qsizetype(m_maxPage) * m_perPage;
    m_values.resize(count);
    std::fill(m_values.begin(), m_values.end(), 0);
    m_present.resize(count);
    std::fill(m_present.begin(), m_present.end(), 0);
    return true;
}

bool TTotalSums::Write(TFieldList& list, int pageCount, bool (*keepZero)(const TA0608Total&)) const
{
    TWalk walk;
    if (!walk.Start(*this, pageCount)) return false;
    list.ForEach([&walk](QStringView code, QStringView value) { walk.Line(code, value); });
    walk.Write(list, keepZero);
    return true;
}

void TTotalSums::TWalk::Write(TFieldList& list, bool (*keepZero)(const TA0608Total&),
                              const std::function<void(QStringView, QStringView)>& written)
{
    const int fixedCount = static_cast<int>(A0608FixedTotals.size());
    const std::vector<TA0608Total>& pageTotals = m_sums->m_pageTotals;
    const int perPage = static_cast<int>(pageTotals.size());
    // The values written on the page, as a later total of it reads them.
    QVarLengthArray<int, 32> writtenValues(fixedCount + perPage);
    const auto write = [&](const TA0608Total& t, int page, int total, qsizetype at) {
        qint64 sum = m_values[at];
        for (const auto& [of, earlier] : m_sums->m_earlier)
            if (of == total) sum += writtenValues[earlier];
        const int value = static_cast<int>(sum);
        if (value != 0 || keepZero(t)) {
            const TCodeText code(t.sheet, page, t.group, t.row, t.column);
            char16_t digits[24];
            const QStringView text = IntText(value, digits);
            list.SetValues(code, text);
            if (written) written(code.View(), text);
        } else if (m_present[at]) {
            list.SetValues(TCodeText(t.sheet, page, t.group, t.row, t.column), QStringView());
        }
        // As a later total reads the line: a number past the range reads 0.
        writtenValues[total] = value == std::numeric_limits<int>::min() ? 0 : value;
    };
    for (int i = 0; i < fixedCount; ++i) write(A0608FixedTotals[static_cast<size_t>(i)], 1, i, i);
    for (int page = 1; page <= m_maxPage; ++page)
        for (int j = 0; j < perPage; ++j)
            write(pageTotals[static_cast<size_t>(j)], page, fixedCount + j, fixedCount + (page - 1) * perPage + j);
}

} // namespace EmploymentSheets

namespace
{

const EmploymentSheets::TTotalSums& totalSums()
{
    static const EmploymentSheets::TTotalSums sums(A0608PageTotals);
    return sums;
}

bool keepEveryZero(const TA0608Total&)
{
    return true;
}

bool keepNoZero(const TA0608Total&)
{
    return false;
}

} // namespace

void TA0608_Konvert::WriteTotals(TFieldList& list, int pageCount)
{
    // Past page 9999 instances repeat, and each total is looked up as the
    // sheet's are.
    if (!totalSums().Write(list, pageCount, keepEveryZero)) writeTotalsByLookup(list, pageCount);
}

void TA0608_Konvert::WriteTotals(TStringList& sheet, int pageCount)
{
    writeTotalsByLookup(sheet, pageCount);
}

namespace
{

// The access of the clean-up to a person's fields as a sheet (TSheetFields:
// names without regard to case, the first line of a name) or as the working
// list (exact codes, one line each, no empty value). The list's value is a
// view, valid until the list is next changed.
QString valueOf(TSheetFields& fields, QStringView name)
{
    return fields.Value(name.toString());
}

QStringView valueOf(TFieldList& list, QStringView name)
{
    return list.ValueView(name);
}

bool hasField(TSheetFields& fields, QStringView name)
{
    return fields.Has(name.toString());
}

bool hasField(TFieldList& list, QStringView name)
{
    return !list.ValueView(name).isEmpty();
}

void setField(TSheetFields& fields, QStringView name, QStringView value)
{
    fields.SetValue(name.toString(), value.toString());
}

void setField(TFieldList& list, QStringView name, QStringView value)
{
    list.SetValues(name, value);
}

void removeField(TSheetFields& fields, QStringView name)
{
    fields.Remove(name.toString());
}

void removeField(TFieldList& list, QStringView name)
{
    list.SetValues(name, QStringView());
}

// An H or I row whose line gives a mark (see TCleanUpWalk).
struct TMarkRow
{
    QChar sheet;
    std::array<char16_t, 4> page; // the instance, as the line has it
    int row;
    QStringView Page() const { return QStringView(page.data(), 4); }
};

// The clean-up's walk of the person's lines, then the steps after it. The
// walk takes the zero totals away and notes the lines of sheets H and I that
// give marks (in either case, or a letter that becomes one in capitals): those
// the zero totals leave.
class TCleanUpWalk
{
public:
    // What the clean-up needs of a code, from its text alone (see
    // TFieldList::ForEachMarked): a MarkBits wide mark, ZeroListed for a field
    // of the zero list, and its kind (Kind) above.
    static constexpr int MarkBits = 4;
    static constexpr quint32 ZeroListed = 1;
    enum Kind : quint32 {
        None,
        // The rows that give a mark: H 241 (column A or C), H 242 (column A),
        // I 260, 261 and 264 (column C), of any page and group.
        MarksH241,
        MarksH242,
        MarksI260,
        MarksI261,
        MarksI264,
        // Header 009 of an E page (see isEMarkHeader).
        EMarkHeader,
        // An old reason field (see isOldReason).
        OldReason,
    };
    static quint32 Mark(QStringView name) { return (isZeroListed(name) ? ZeroListed : 0) | quint32(kindOf(name)) << 1; }
    static Kind KindOf(quint32 mark) { return Kind(mark >> 1); }

    // A line of the walk: answers true for a zero total, which goes.
    bool Line(QStringView name, QStringView value)
    {
        // Only a line that reads "0" needs the zero list.
        return Line((readsZero(value) && isZeroListed(name) ? ZeroListed : 0) | quint32(markingRow(name)) << 1, name,
                    value);
    }
    // The same for a line whose name has the mark given (Mark).
    [[gnu::always_inline]] bool Line(quint32 mark, QStringView name, QStringView value)
    {
        if ((mark & ZeroListed) && readsZero(value)) return true;
        const Kind kind = KindOf(mark);
        if (kind >= MarksH241 && kind <= MarksI264) {
            static constexpr int Rows[] = {241, 242, 260, 261, 264};
            TMarkRow m{kind <= MarksH242 ? QLatin1Char('H') : QLatin1Char('I'), {}, Rows[kind - MarksH241]};
            std::copy_n(name.utf16() + 2, 4, m.page.begin());
            m_marks.append(m);
        }
        return false;
    }

    // The steps after the walk: the marks of the H and I rows, column D of
    // sheet B, the split reason fields. Every line they write is of a page
    // some line the walk left is of; the lines they remove are the old reason
    // fields. oldReasons false: the fields hold no old reason field (the
    // walk saw none), and none is looked for.
    template <class TFields> void Finish(TFields& fields, bool oldReasons = true) const;

private:
    // The row of name that gives a mark, None for any other name.
    static Kind markingRow(QStringView name)
    {
        if (name.size() < 2) return None;
        const char16_t s = name[1].unicode();
        if (s != u'H' && s != u'h' && s != u'I' && s != u'i' && s < 0x80) return None;
        TCodeParts p;
        if (!split(name, p)) return None;
        if (p.sheet == QLatin1Char('H')) {
            if (p.row == 241 && (p.column == QLatin1Char('A') || p.column == QLatin1Char('C'))) return MarksH241;
            if (p.row == 242 && p.column == QLatin1Char('A')) return MarksH242;
        } else if (p.sheet == QLatin1Char('I') && p.column == QLatin1Char('C')) {
            if (p.row == 260) return MarksI260;
            if (p.row == 261) return MarksI261;
            if (p.row == 264) return MarksI264;
        }
        return None;
    }
    static Kind kindOf(QStringView name)
    {
        const Kind row = markingRow(name);
        if (row != None) return row;
        if (isEMarkHeader(name)) return EMarkHeader;
        if (isOldReason(name)) return OldReason;
        return None;
    }

    QVarLengthArray<TMarkRow, 8> m_marks;
};

template <class TFields> void TCleanUpWalk::Finish(TFields& fields, bool oldReasons) const
{
    // The codes are made in a buffer: "0" + sheet + instance + the rest.
    char16_t header[11] = {u'0', 0, 0, 0, 0, 0, u'B', u'0', u'0', u'8', u'A'};
    char16_t code[13];
    for (const TMarkRow& m : m_marks) {
        std::copy_n(m.page.begin(), 4, header + 2);
        if (m.sheet == QLatin1Char('H')) {
            header[1] = u'H';
            std::copy_n(u"B008A", 5, header + 6);
            setField(fields, QStringView(header, 11), u"97");
            continue;
        }
        // Of the rows of a page, the last in the sheet's order (the highest)
        // gives the mark.
        int last = m.row;
        for (const TMarkRow& other : m_marks)
            if (other.sheet == m.sheet && other.page == m.page) last = std::max(last, other.row);
        header[1] = u'I';
        const QStringView mark = last == 260 ? u"1" : last == 261 ? u"2" : u"3";
        std::copy_n(u"C572A", 5, header + 6);
        setField(fields, QStringView(header, 11), mark);
        QVarLengthArray<std::pair<QChar, int>, 6> companions;
        if (m.row == 260) {
            companions = {{QLatin1Char('C'), 260}, {QLatin1Char('D'), 272}};
        } else {
            const int c = m.row == 261 ? 261 : 264;
            const int d = m.row == 261 ? 273 : 276;
            for (int k = 0; k < 3; ++k) {
                companions.append({QLatin1Char('C'), c + k});
                companions.append({QLatin1Char('D'), d + k});
            }
        }
        for (const auto& [group, row] : companions) {
            const QStringView c = writeCode(code, QLatin1Char('I'), m.Page(), group, row, QLatin1Char('C'));
            if (QStringView(valueOf(fields, c)).isEmpty()) setField(fields, c, u"0");
        }
    }

    // Rows of sheet B whose columns B and C both hold an amount need column D.
    for (int row : {62, 63, 66, 69, 70}) {
        auto held = [&fields, row](char column) {
            const auto value = valueOf(fields, CodeText('B', 1, 'C', row, column));
            const QStringView v = QStringView(value).trimmed();
            return !v.isEmpty() && v != u"0";
        };
        if (held('B') && held('C') && !held('D')) setField(fields, CodeText('B', 1, 'C', row, 'D'), u"0");
    }

    // The split reason fields follow "0D0001C0136AA" character by character.
    char16_t reasonCode[11] = {u'0', u'D', u'0', u'0', u'0', u'1', u'C', 0, 0, 0, u'A'};
    const auto reasonCodeOf = [&reasonCode](int n) {
        for (int k = 9; k >= 7; --k, n /= 10) reasonCode[k] = char16_t(u'0' + n % 10);
        return QStringView(reasonCode, 11);
    };
    if (oldReasons)
        for (int n = 573; n <= 578; ++n) removeField(fields, reasonCodeOf(n));
    // Copied: the writes below may move the list's text.
    char16_t reasons[6];
    qsizetype reasonCount = 0;
    {
        const auto value = valueOf(fields, u"0D0001C0136AA");
        const QStringView v = QStringView(value).left(6);
        reasonCount = v.size();
        std::copy_n(v.utf16(), reasonCount, reasons);
    }
    for (qsizetype k = 0; k < reasonCount; ++k)
        setField(fields, reasonCodeOf(572 + int(k) + 1), QStringView(reasons + k, 1));
}

// Takes away rows 141 to 161 of an E page marked "3" (page: its instance):
// column C, or column A where there is no column C. hadC tells whether column
// C of a row was there before (a line that went already).
template <class TFields, class THadC> void clearMarkedPage(TFields& fields, QStringView page, const THadC& hadC)
{
    for (int row = 141; row <= 161; ++row) {
        char16_t code[13];
        const QStringView c = writeCode(code, QLatin1Char('E'), page, QLatin1Char('C'), row, QLatin1Char('C'));
        if (hasField(fields, c)) {
            removeField(fields, c);
            continue;
        }
        if (hadC(row)) continue;
        const QStringView a = writeCode(code, QLatin1Char('E'), page, QLatin1Char('C'), row, QLatin1Char('A'));
        if (hasField(fields, a)) removeField(fields, a);
    }
}

// The clean-up over a person's fields as a sheet or as the working list
// holds them (see TSheetFields): what it does depends on no order of the
// lines but that of the lines of one name.
template <class TFields> void cleanUp(TFields& fields)
{
    // An E page marked "3" loses its rows 141 to 161 (column C, or column A
    // where there is no column C); then the zero totals go. The header of a
    // page sorts before its rows: in a sheet's order the mark too acts first.
    static const char tag = 0;
    const auto mark = [](QStringView name) { return TCleanUpWalk::Mark(name); };
    std::vector<QString> markedPages;
    fields.ForEachMarked(&tag, mark, [&markedPages](quint32 m, QStringView name, QStringView value) {
        if (TCleanUpWalk::KindOf(m) == TCleanUpWalk::EMarkHeader && isMarkThree(value))
            markedPages.push_back(name.mid(2, 4).toString());
    });
    for (const QString& page : markedPages) clearMarkedPage(fields, page, [](int) { return false; });
    TCleanUpWalk walk;
    fields.RemoveIfMarked(&tag, mark, [&walk](quint32 m, QStringView name, QStringView value) {
        return walk.Line(m, name, value);
    });
    walk.Finish(fields);
}

} // namespace

void CleanUpPersonSheet(TStringList& sheet)
{
    // Of lines of the same name, the first in the sheet's order is the one
    // looked up.
    SortSheet(sheet);
    TSheetFields fields(sheet, QStringLiteral("BDEHI"));
    cleanUp(fields);
    // The lines before the first the clean-up changed are still in order.
    SortSheet(sheet, fields.FirstChanged());
}

void CleanUpPersonSheet(TFieldList& list)
{
    cleanUp(list);
}

namespace
{

// Do the characters of name from "from" on read ascii in upper case? Asked
// of most lines of every person, with ascii known where it is asked: inline.
[[gnu::always_inline]] inline bool upperAt(QStringView name, qsizetype from, const char* ascii)
{
    for (qsizetype i = 0; ascii[i]; ++i)
        if (from + i >= name.size() || UpperOf(name[from + i]) != char16_t(ascii[i])) return false;
    return true;
}

// Compares the upper case of the four characters of name from "from" on with
// the four of ascii.
[[gnu::always_inline]] inline int compareUpperAt(QStringView name, qsizetype from, const char* ascii)
{
    for (qsizetype i = 0; i < 4; ++i) {
        const char16_t c = UpperOf(name[from + i]);
        if (c != char16_t(ascii[i])) return c < char16_t(ascii[i]) ? -1 : 1;
    }
    return 0;
}

// Is name, in upper case, one the page headers make: a page count
// "0A0001C017A" to "0A0001C025A" or a header 002 to 007 of sheets B to J?
bool isMadeByPageHeaders(QStringView name)
{
    if (name.size() != 11) return false;
    const char16_t s = UpperOf(name[1]);
    if (s == u'A' && upperAt(name, 0, "0A0001C0")) {
        // Two digits are read without a call.
        const char16_t tens = name[8].unicode(), ones = name[9].unicode();
        const int n = tens >= u'0' && tens <= u'9' && ones >= u'0' && ones <= u'9' ? (tens - u'0') * 10 + (ones - u'0')
                                                                                    : name.mid(8, 2).toInt();
        return n >= 17 && n <= 25;
    }
    return s >= u'B' && s <= u'J' && compareUpperAt(name, 7, "002A") >= 0 && compareUpperAt(name, 7, "007A") <= 0;
}

// Writes a line of the page headers: the sheet's first line of the name, or
// the working list's line, takes the value.
void putField(TSheetFields& fields, QStringView name, QStringView value)
{
    fields.SetValue(name.toString(), value.toString());
}

void putField(TFieldList& list, QStringView name, QStringView value)
{
    list.SetValues(name, value);
}

// The page counts and identification headers of a person's fields, held as a
// sheet (TSheetFields, walked in the sheet's sorted order) or as the working
// list (walked in no order). One walk finds the values of the identification
// fields and the page instances of sheets B to J (Line for each line); the
// counts and headers present go, and Write writes them anew from those.
class TPageHeaderWalk
{
public:
    // What the walk needs of a name, from its text alone (see
    // TFieldList::ForEachMarked), in MarkBits bits: Made for one the page
    // headers make, Identity + k for identification field k, Opens + sheet
    // (0 for B to 8 for J) for a line that opens its page, else 0.
    static constexpr int MarkBits = 5;
    static constexpr quint32 Made = 1, Identity = 2, Opens = 8;
    static quint32 Mark(QStringView name)
    {
        // Each name looked at below has at least six characters.
        if (name.size() < 6) return 0;
        // Only a name of eleven characters is one the headers make.
        if (name.size() == 11 && isMadeByPageHeaders(name)) return Made;
        const char16_t s = UpperOf(name[1]);
        if (s == u'A') {
            if (name.size() != 11 || !upperAt(name, 0, "0A0001C0")) return 0;
            for (quint32 k = 0; k < 6; ++k)
                if (upperAt(name, 8, IdentityNames[k])) return Identity + k;
            return 0;
        }
        if (s < u'B' || s > u'J') return 0;
        // A page is counted from its first line other than header 001.
        if (name.size() == 11 && upperAt(name, 6, "B001A")) return 0;
        return Opens + (s - u'B');
    }

    // A line of the walk, whose name has the mark given: answers true for
    // one the page headers make, which goes; any other is noted.
    [[gnu::always_inline]] bool Line(quint32 mark, QStringView name, QStringView value)
    {
        if (mark >= Opens) {
            note(int(mark - Opens), name);
            return false;
        }
        if (mark >= Identity) {
            // The first line of a name gives its value.
            const size_t k = mark - Identity;
            if (m_identitySize[k] < 0) {
                m_identityAt[k] = m_identityText.size();
                m_identitySize[k] = value.size();
                m_identityText.append(value.utf16(), value.size());
            }
            return false;
        }
        return mark == Made;
    }

    // A field of sheets B to J (a code in capitals) that stays after the
    // walk: it opens its page as a line of the walk would.
    void Field(QStringView code) { note(code[1].unicode() - u'B', code); }

    // The headers of every page opened and the page counts into fields.
    // inSheetOrder: the lines were walked in the sheet's sorted order.
    template <class TFields> void Write(TFields& fields, bool inSheetOrder);

private:
    // Notes the page of name (six characters at least) for sheet. The lines of
    // a page mostly come together: a line of the page noted just before
    // (which is then the one its sheet noted last) opens nothing.
    void note(int sheet, QStringView name)
    {
        quint64 instance;
        std::memcpy(&instance, name.utf16() + 2, sizeof instance);
        if (sheet == m_lastSheet && instance == m_lastInstance) return;
        m_lastSheet = sheet;
        m_lastInstance = instance;
        m_openings.Note(sheet, QStringView(name.utf16() + 2, 4));
    }

    // The last three characters of "0A0001C0..." of the identification
    // fields that headers 002 to 007 repeat.
    static constexpr const char* IdentityNames[6] = {"04A", "01A", "03A", "05A", "08A", "12A"};
    // Their values, copied: the writes may move the fields' text.
    QVarLengthArray<char16_t, 256> m_identityText;
    std::array<qsizetype, 6> m_identityAt{};
    std::array<qsizetype, 6> m_identitySize{-1, -1, -1, -1, -1, -1};
    TPageOpenings m_openings;
    int m_lastSheet = -1;
    quint64 m_lastInstance = 0;
};

template <class TFields> void TPageHeaderWalk::Write(TFields& fields, bool inSheetOrder)
{
    // The working list's instances are four digits, which sort as its lines
    // do in the sheet's order: sorted, they are counted as the sheet's walk
    // counts them.
    std::array<int, 9> pages{};
    char16_t line[12];
    m_openings.ForEachOpened(!inSheetOrder, [&](int sheet, QStringView instance) {
        ++pages[static_cast<size_t>(sheet)];
        // "0" + sheet + instance + "B00" + n + "A".
        line[0] = u'0';
        line[1] = char16_t(u'B' + sheet);
        std::copy_n(instance.utf16(), 4, line + 2);
        std::copy_n(u"B00", 3, line + 6);
        line[10] = u'A';
        for (int n = 0; n < 6; ++n) {
            if (m_identitySize[static_cast<size_t>(n)] <= 0) continue;
            line[9] = char16_t(u'0' + n + 2);
            putField(fields, QStringView(line, 11),
                     QStringView(m_identityText.data() + m_identityAt[static_cast<size_t>(n)],
                                 m_identitySize[static_cast<size_t>(n)]));
        }
    });
    for (int k = 0; k < 9; ++k) {
        if (pages[static_cast<size_t>(k)] == 0) continue;
        // "0A0001C0" + (17 + k) + "A".
        std::copy_n(u"0A0001C0", 8, line);
        line[8] = char16_t(u'0' + (17 + k) / 10);
        line[9] = char16_t(u'0' + (17 + k) % 10);
        line[10] = u'A';
        char16_t digits[24];
        putField(fields, QStringView(line, 11), IntText(pages[static_cast<size_t>(k)], digits));
    }
}

template <class TFields> void pageHeaders(TFields& fields, bool inSheetOrder)
{
    static const char tag = 0;
    const auto mark = [](QStringView name) { return TPageHeaderWalk::Mark(name); };
    TPageHeaderWalk walk;
    bool anyMade = false;
    fields.ForEachMarked(&tag, mark, [&](quint32 m, QStringView name, QStringView value) {
        anyMade = walk.Line(m, name, value) || anyMade;
    });
    if (anyMade)
        fields.RemoveIfMarked(&tag, mark, [](quint32 m, QStringView, QStringView) { return m == TPageHeaderWalk::Made; });
    walk.Write(fields, inSheetOrder);
}

// SetPageHeaders of a sheet sorted already (sorted) or not. The lines the
// headers make go and come anew: no other line equals one of them, so the
// sheet comes out as sorting all together would leave it.
void setPageHeaders(TStringList& sheet, bool sorted)
{
    if (!sorted) SortSheet(sheet);
    TSheetFields fields(sheet, QStringLiteral("ABCDEFGHIJ"));
    pageHeaders(fields, true);
    // The lines before the first written are still in order.
    SortSheet(sheet, fields.FirstChanged());
}

} // namespace

void SetPageHeaders(TStringList& sheet)
{
    setPageHeaders(sheet, false);
}

void SetSortedPageHeaders(TStringList& sheet)
{
    setPageHeaders(sheet, true);
}

void SetPageHeaders(TFieldList& list)
{
    pageHeaders(list, false);
}

void FinishPersonSheet(TStringList& sheet)
{
    CleanUpPersonSheet(sheet);
    // The clean-up leaves the sheet sorted.
    setPageHeaders(sheet, true);
}

namespace
{

// The totals, the clean-up and the page headers of the working list in one
// walk of its lines: the walk sums the totals, takes the zero totals and the
// lines the headers make away and notes the pages of the lines it leaves; the
// totals written then count as lines the walk left (a total that comes out 0
// is not written: the clean-up would take it away). The steps after the walk
// write only lines of pages noted, and remove lines of an E page marked "3",
// whose header stays; only an old reason field they remove might be the last
// line of its page, and then the pages are walked again.
// totals: the sums to write, started on totalSums() (null when they are
// written already, each also when 0). The E page totals of pages 1 to zeroTotalPages are not written
// where 0: the marks find column C of row 143 there all the same.
void finishOnList(TFieldList& list, int zeroTotalPages, EmploymentSheets::TTotalSums::TWalk* totals)
{
    TCleanUpWalk cleanUp;
    TPageHeaderWalk headers;
    // The E pages marked "3" (their instances), and the columns C of rows 141
    // to 161 of sheet E that went as zero totals, which the marks would have
    // found (the sheet's order puts a page's header first).
    QVarLengthArray<std::array<char16_t, 4>, 4> markedPages;
    QVarLengthArray<std::array<char16_t, 8>, 16> zerosOfE; // instance, row
    bool oldReasons = false;
    // Each code is classed once for the list's life: the totals it feeds (the
    // low bits), then what the clean-up and the headers need of it.
    using TTotalSums = EmploymentSheets::TTotalSums;
    constexpr int CleanUpAt = TTotalSums::MarkBits, HeadersAt = CleanUpAt + TCleanUpWalk::MarkBits;
    static_assert(HeadersAt + TPageHeaderWalk::MarkBits <= 32);
    static const char tag = 0;
    const auto mark = [](QStringView code) {
        return totalSums().Mark(code) | TCleanUpWalk::Mark(code) << CleanUpAt | TPageHeaderWalk::Mark(code) << HeadersAt;
    };
    constexpr quint32 CleanUpMask = (quint32(1) << TCleanUpWalk::MarkBits) - 1;
    list.RemoveIfMarked(&tag, mark, [&](quint32 m, QStringView name, QStringView value) {
        // A total's own line waits for its value.
        if (totals && totals->Line(m, value)) return false;
        const quint32 clean = m >> CleanUpAt & CleanUpMask;
        const TCleanUpWalk::Kind kind = TCleanUpWalk::KindOf(clean);
        if (kind == TCleanUpWalk::EMarkHeader && isMarkThree(value)) {
            std::array<char16_t, 4> page;
            std::copy_n(name.utf16() + 2, 4, page.begin());
            markedPages.append(page);
        }
        if (cleanUp.Line(clean, name, value)) {
            if (name[1] == u'E' && name[11] == u'C') {
                std::array<char16_t, 8> at;
                std::copy_n(name.utf16() + 2, 4, at.begin());
                std::copy_n(name.utf16() + 7, 4, at.begin() + 4);
                zerosOfE.append(at);
            }
            return true;
        }
        if (kind == TCleanUpWalk::OldReason) oldReasons = true;
        return headers.Line(m >> HeadersAt, name, value);
    });
    // A total written is not 0: neither the clean-up nor the headers take it
    // away, and only the marks of sheet I and the pages read it.
    if (totals)
        totals->Write(list, keepNoZero, [&](QStringView code, QStringView value) {
            cleanUp.Line(code, value);
            headers.Field(code);
        });
    for (const auto& page : markedPages) {
        const QStringView instance(page.data(), 4);
        const int pageNumber = fourDigits(page.data());
        clearMarkedPage(list, instance, [&](int row) {
            if (row == 143 && pageNumber >= 1 && pageNumber <= zeroTotalPages) return true;
            char16_t digits[4];
            for (int k = 3, r = row; k >= 0; --k, r /= 10) digits[k] = char16_t(u'0' + r % 10);
            for (const auto& at : zerosOfE)
                if (std::equal(at.begin(), at.begin() + 4, page.begin()) &&
                    std::equal(at.begin() + 4, at.end(), digits))
                    return true;
            return false;
        });
    }
    cleanUp.Finish(list, oldReasons);
    if (oldReasons)
        pageHeaders(list, false);
    else
        headers.Write(list, false);
}

} // namespace

void TA0608_Konvert::FinishPerson(TFieldList& list, int pageCount)
{
    // The clean-up removes every total that is 0 (see ZeroListed): such a
    // total is not written at all. Past page 9999 every total is written.
    EmploymentSheets::TTotalSums::TWalk totals;
    if (totals.Start(totalSums(), pageCount)) {
        finishOnList(list, pageCount, &totals);
        return;
    }
    writeTotalsByLookup(list, pageCount);
    finishOnList(list, 0, nullptr);
}

} // namespace returns
