#include "returns/convert/k06084/Form_A06084.h"

#include "returns/convert/SheetTools.h"

#include <QHash>
#include <QVarLengthArray>

#include <algorithm>
#include <bit>
#include <cstring>
#include <array>
#include <optional>
#include <type_traits>
#include <vector>

namespace returns::Form_A06084
{

namespace
{

// A field that must be present ("0") as soon as one of its components holds
// an amount.
struct TZeroFillRule
{
    const char* Target;
    std::array<const char*, 2> Components; // nullptr: unused
};

const TZeroFillRule ZeroFillRules[] = {
    {"0B0001C0062DA", {"0B0001C0062BA", "0B0001C0062CA"}},
    {"0B0001C0063DA", {"0B0001C0063BA", "0B0001C0063CA"}},
    {"0B0001C0066DA", {"0B0001C0066BA", "0B0001C0066CA"}},
    {"0B0001C0069DA", {"0B0001C0069BA", "0B0001C0069CA"}},
    {"0B0001C0070DA", {"0B0001C0070BA", "0B0001C0070CA"}},
    {"0C0001C0092DA", {"0C0001C0092BA", "0C0001C0092CA"}},
    {"0C0001C0094DA", {"0C0001C0094BA", "0C0001C0094CA"}},
    {"0C0001C0095DA", {"0C0001C0095BA", "0C0001C0095CA"}},
    {"0C0001D0103BA", {"0C0001D0101BA", "0C0001D0102BA"}},
    {"0C0001D0104BA", {"0C0001D0103BA", nullptr}},
};

// The rules' names as strings, made once (an empty component: unused).
struct TZeroFillNames
{
    QString Target;
    std::array<QString, 2> Components;
};
const std::array<TZeroFillNames, std::size(ZeroFillRules)>& zeroFillNames()
{
    static const std::array<TZeroFillNames, std::size(ZeroFillRules)> names = [] {
        std::array<TZeroFillNames, std::size(ZeroFillRules)> n;
        for (size_t k = 0; k < n.size(); ++k) {
            n[k].Target = QLatin1String(ZeroFillRules[k].Target);
            for (size_t c = 0; c < 2; ++c)
                if (ZeroFillRules[k].Components[c])
                    n[k].Components[c] = QLatin1String(ZeroFillRules[k].Components[c]);
        }
        return n;
    }();
    return names;
}

// The row parts (characters 8-13 of a code) of the page-header fields.
const QString HeaderRowCodes = QStringLiteral("001A;002A;003A;004A;005A;006A;007A;008A;009A;");

// Is part, followed by ";", in HeaderRowCodes (without regard to case)?
bool isHeaderRowCode(QStringView part)
{
    // A part without ";" can only be the end of one of the codes: "", "A",
    // "nA", "0nA" or "00nA", n from 1 to 9. The names of fields have none.
    // (A part is a few characters: looked through here rather than by a call.)
    if (std::none_of(part.begin(), part.end(), [](QChar c) { return c == QLatin1Char(';'); })) {
        const qsizetype n = part.size();
        if (n == 0) return true;
        if (n > 4 || UpperOf(part[n - 1]) != u'A') return false;
        if (n >= 2 && (part[n - 2] < QLatin1Char('1') || part[n - 2] > QLatin1Char('9'))) return false;
        for (qsizetype k = 0; k + 2 < n; ++k)
            if (part[k] != QLatin1Char('0')) return false;
        return true;
    }
    const QStringView codes(HeaderRowCodes);
    for (qsizetype at = 0; at + part.size() < codes.size(); ++at)
        if (codes[at + part.size()] == QLatin1Char(';') &&
            codes.mid(at, part.size()).compare(part, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Field names made once: the months of the preferential code
// ("0A0001D0001AA" ...), the reason characters ("0D0001C001A" ...) and the page
// counts of sheets B to L ("0A0001D005A" ...).
template <size_t N, class TMake> const std::array<QString, N>& namesOnce(TMake make)
{
    static const std::array<QString, N> names = [&make] {
        std::array<QString, N> n;
        for (size_t k = 0; k < N; ++k)
            n[k] = make(static_cast<int>(k));
        return n;
    }();
    return names;
}
// (The walks take each table once and index it.)
const std::array<QString, 12>& monthFields()
{
    return namesOnce<12>([](int k) { return QStringLiteral("0A0001D0001") + QChar('A' + k) + QLatin1Char('A'); });
}
const std::array<QString, 6>& reasonFields()
{
    return namesOnce<6>([](int k) { return QStringLiteral("0D0001C00%1A").arg(k + 1); });
}
const std::array<QString, 11>& pageCountFields()
{
    return namesOnce<11>([](int n) { return QStringLiteral("0A0001D0%1A").arg(5 + n, 2, 10, QLatin1Char('0')); });
}

// Is the letter one of the person sheets with page headers (B to L)?
// Do the first six characters of two lines match without regard to case?
bool samePage(QStringView a, QStringView b)
{
    a = a.left(6);
    b = b.left(6);
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && UpperOf(a[i]) != UpperOf(b[i])) return false;
    return true;
}

bool isPagedSheet(QChar letter)
{
    const char16_t u = UpperOf(letter);
    return u >= u'B' && u <= u'L';
}

} // namespace

namespace
{

// "0" + sheet + "0001" + group + row (four digits) + column + "A" in room.
QStringView pageOneCode(char sheet, char group, int row, char column, char16_t (&room)[13])
{
    room[0] = u'0';
    room[1] = char16_t(sheet);
    room[2] = room[3] = room[4] = u'0';
    room[5] = u'1';
    room[6] = char16_t(group);
    for (int k = 10, r = row; k >= 7; --k, r /= 10)
        room[k] = char16_t(u'0' + r % 10);
    room[11] = char16_t(column);
    room[12] = u'A';
    return QStringView(room, 13);
}

// Is text the Latin-1 characters of name, one for one?
bool isText(QStringView text, const char* name)
{
    qsizetype k = 0;
    for (; name[k]; ++k)
        if (k >= text.size() || text[k] != QLatin1Char(name[k])) return false;
    return k == text.size();
}

// The pages that sheets K and L sum rows of: the requested code's own page
// and group.
struct TPageSum
{
    const char* key;
    std::array<int, 4> rows; // 0: unused
};
const TPageSum PageSums[] = {
    {"0K0329CA", {330, 331}}, {"0K0332CA", {333, 334}},           {"0K0345CA", {346, 347}},
    {"0K0348CA", {349, 350}}, {"0L0362CA", {363, 364, 365, 366}},
};

// What a computed field sums (see TotalRuleOf): the kind in the low byte,
// then its parts.
enum TTotalKind : quint32
{
    NotComputed = 0,
    Difference, // the sheet letter (from 'A') in bits 8-15, the row in bits 16-31
    Rows89,
    Rows96,
    Rows97,
    Rows103,
    Rows120, // the column letter in bits 8-15
    PageRows, // the index of PageSums in bits 8-15
};

quint32 totalRuleOf(QStringView requested)
{
    // The row key (RowKey) in capitals, a character at a time: a capital
    // that would be more than one character makes a key of none of the
    // computed fields either way.
    if (!IsFieldCode(requested)) return NotComputed;
    char16_t keyRoom[8];
    for (int k = 0; k < 8; ++k)
        keyRoom[k] = UpperOf(requested[k < 2 ? k : k + 5]);
    const QStringView key(keyRoom, 8);
    // Column D as B - C of the same row on page 1.
    static const char* const differences[] = {"0B0062DA", "0B0063DA", "0B0069DA", "0B0070DA",
                                              "0C0092DA", "0C0094DA", "0C0095DA"};
    if (std::any_of(std::begin(differences), std::end(differences),
                    [key](const char* d) { return isText(key, d); }))
        return Difference | quint32(key[1].unicode() - u'A') << 8 | quint32(key.mid(2, 4).toInt()) << 16;
    if (isText(key, "0B0089DA")) return Rows89;
    if (isText(key, "0C0096DA")) return Rows96;
    if (isText(key, "0C0097DA")) return Rows97;
    if (isText(key, "0C0103BA")) return Rows103;
    if (isText(key.left(6), "0C0120") && key[7] == QLatin1Char('A') && key[6] >= QLatin1Char('B') &&
        key[6] <= QLatin1Char('E'))
        return Rows120 | quint32(key[6].unicode()) << 8;
    for (size_t k = 0; k < std::size(PageSums); ++k)
        if (isText(key, PageSums[k].key)) return PageRows | quint32(k) << 8;
    return NotComputed;
}

// The computed field of rule (totalRuleOf of requested) over a lookup that
// answers what ValueToInt64 reads.
template <class TLookup>
qint64 computeTotal(const TLookup& value, quint32 rule, QStringView requested, bool& hasValue)
{
    hasValue = false;
    // A lookup answers the text of a field; a record's amounts are read as
    // they are.
    constexpr bool amounts = std::is_same_v<TLookup, TBCDAmounts>;
    auto v = [&value](QStringView c) -> qint64 {
        if constexpr (amounts)
            return value.Of(c);
        else
            return ValueToInt64(value(c));
    };
    auto sumRows = [&](char sheet, char group, int from, int to, char column) {
        qint64 sum = 0;
        char16_t room[13];
        for (int row = from; row <= to; ++row) {
            if constexpr (amounts)
                sum += value.Of(sheet, group, row, column);
            else
                sum += v(pageOneCode(sheet, group, row, column, room));
        }
        return sum;
    };
    switch (rule & 0xFF) {
    case Difference: {
        const char sheet = char('A' + (rule >> 8 & 0xFF));
        const int row = int(rule >> 16);
        const qint64 b = sumRows(sheet, 'C', row, row, 'B');
        const qint64 c = sumRows(sheet, 'C', row, row, 'C');
        hasValue = b != 0 || c != 0;
        return b - c;
    }
    case Rows89:
        return sumRows('B', 'C', 71, 88, 'B');
    case Rows96:
        return sumRows('B', 'C', 61, 67, 'D') + sumRows('B', 'C', 69, 70, 'D') + sumRows('B', 'C', 89, 89, 'D') +
               sumRows('C', 'C', 91, 95, 'D');
    case Rows97:
        return sumRows('B', 'C', 61, 64, 'D') + sumRows('C', 'C', 94, 95, 'D');
    case Rows103:
        return sumRows('C', 'D', 101, 102, 'B');
    case Rows120:
        return sumRows('C', 'E', 105, 119, char(rule >> 8 & 0xFF));
    case PageRows: {
        // Rows of the requested code's own page and group.
        const QString prefix = requested.left(7).toString().toUpper();
        qint64 sum = 0;
        for (int row : PageSums[rule >> 8 & 0xFF].rows)
            if (row != 0)
                sum += v(prefix + QString::number(row).rightJustified(4, QLatin1Char('0')) + QStringLiteral("CA"));
        return sum;
    }
    default:
        return 0;
    }
}
template <class TLookup> qint64 computeTotal(const TLookup& value, QStringView requested, bool& hasValue)
{
    return computeTotal(value, totalRuleOf(requested), requested, hasValue);
}

} // namespace

qint64 ComputeTotalFieldOf(const std::function<QString(const QString&)>& value, const QString& requested,
                           bool& hasValue)
{
    return computeTotal([&value](QStringView c) { return value(c.toString()); }, requested, hasValue);
}

qint64 ComputeTotalFieldOf(const TFieldList& list, QStringView requested, bool& hasValue)
{
    return computeTotal([&list](QStringView c) { return list.ValueView(c); }, requested, hasValue);
}

qint64 ComputeTotalFieldOf(const TBCDAmounts& amounts, QStringView requested, bool& hasValue)
{
    return computeTotal(amounts, requested, hasValue);
}

quint32 TotalRuleOf(QStringView code)
{
    return totalRuleOf(code);
}

qint64 ComputeTotalByRule(const TFieldList& list, quint32 rule, QStringView code, bool& hasValue)
{
    return computeTotal([&list](QStringView c) { return list.ValueView(c); }, rule, code, hasValue);
}

qint64 ComputeTotalByRule(const TBCDAmounts& amounts, quint32 rule, QStringView code, bool& hasValue)
{
    return computeTotal(amounts, rule, code, hasValue);
}

qint64 ComputeTotalField(const TStringList& sheet, const QString& code, bool& hasValue)
{
    return ComputeTotalFieldOf([&sheet](const QString& c) { return sheet.Values(c); }, code, hasValue);
}

namespace
{

// The fields the clean-up derives from others: the months of preferential
// code "02", the zero fields that other fields require and the reason
// characters of row 136.
// Is name "0E" + page + "B009A" in any case, the preferential code of a page
// of sheet E? The characters that tell are looked at first.
inline bool isPreferentialCodeName(QStringView name)
{
    if (name.size() != 11 || name[0] != u'0' || UpperOf(name[1]) != u'E') return false;
    for (int k = 6; k < 11; ++k)
        if (UpperOf(name[k]) != char16_t(u"B009A"[k - 6])) return false;
    return true;
}

template <class TFields> void deriveFields(TFields& fields)
{
    // The months of preferential code "02" pages, from their insured periods
    // ("mmdd").
    std::array<bool, 13> marked{};
    fields.ForEach([&fields, &marked](QStringView name, QStringView value) {
        if (!isPreferentialCodeName(name)) return;
        if (value != QLatin1String("02") && value != QLatin1String("2")) return;
        // The page's "C0151AA" and "C0151CA", its characters in capitals.
        char16_t code[13];
        for (int k = 0; k < 6; ++k)
            code[k] = UpperOf(name[k]);
        std::copy_n(u"C0151AA", 7, code + 6);
        const QStringView period(code, 13);
        const int from = ValueToInt(fields.ValueView(period).left(2));
        code[11] = u'C';
        const int to = ValueToInt(fields.ValueView(period).left(2));
        if (from >= 1 && from <= 12 && to >= 1 && to <= 12 && from <= to)
            for (int m = from; m <= to; ++m)
                marked[static_cast<size_t>(m)] = true;
    });
    const std::array<QString, 12>& months = monthFields();
    for (int m = 1; m <= 12; ++m) {
        const QString& monthField = months[static_cast<size_t>(m - 1)];
        if (!marked[static_cast<size_t>(m)]) {
            fields.SetValue(monthField, QString());
            continue;
        }
        const char16_t digits[2] = {char16_t(u'0' + m / 10), char16_t(u'0' + m % 10)};
        fields.SetValue(QStringView(monthField), QStringView(digits, 2));
    }

    // A target present is left as it is: its components are not looked at
    // (the fillers mostly write the target with its components), nor those
    // after the first one that requires it.
    if constexpr (requires { fields.ZeroFillsWanted(); }) {
        // Fields that read the rules' fields as they were found: a "0"
        // written by a rule makes no later one wanted, and the month fields
        // are none of theirs.
        const auto& names = zeroFillNames();
        for (quint32 rest = fields.ZeroFillsWanted(); rest != 0; rest &= rest - 1)
            fields.SetValue(names[static_cast<size_t>(std::countr_zero(rest))].Target, QStringLiteral("0"));
    } else {
        for (const TZeroFillNames& rule : zeroFillNames()) {
            if (fields.Has(rule.Target)) continue;
            const bool required =
                std::any_of(rule.Components.begin(), rule.Components.end(), [&fields](const QString& c) {
                    if (c.isEmpty()) return false;
                    const QStringView v = fields.ValueView(c);
                    return !v.isEmpty() && v != QLatin1String("0");
                });
            if (required) fields.SetValue(rule.Target, QStringLiteral("0"));
        }
    }

    // The reason characters of row 136, one field each (kept aside: the
    // writes may move the value's text).
    const std::array<QString, 6>& reasonNames = reasonFields();
    for (const QString& name : reasonNames)
        fields.Remove(name);
    char16_t reasons[6];
    QStringView row136;
    if constexpr (requires { fields.Row136(); })
        row136 = fields.Row136().left(6);
    else
        row136 = fields.ValueView(QStringLiteral("0D0001C0136AA")).left(6);
    const qsizetype count = row136.size();
    std::copy_n(row136.utf16(), count, reasons);
    for (qsizetype n = 1; n <= count; ++n)
        fields.SetValue(QStringView(reasonNames[static_cast<size_t>(n - 1)]), QStringView(reasons + n - 1, 1));
}

} // namespace

void CleanUpPersonSheet(TStringList& sheet)
{
    SortSheet(sheet);
    {
        // Only names of sheets A to E are looked up or written.
        TSheetFields fields(sheet, QStringLiteral("ABCDE"));
        deriveFields(fields);
    }
    DropHeaderOnlyPages(sheet);
}

void CleanUpPersonFields(TFieldList& list)
{
    TWorkingFields fields(list);
    deriveFields(fields);
}

namespace
{

// A person's lines as the page routines below walk them, with the two holds
// on them: a sheet sorted already (TSheetPages) and the converter's working
// list (TWorkingPages). ForEach and RemoveIf see the same lines in the same
// order, as visit(line, name): what the line begins with (at least its first
// six characters) and its name.
class TSheetPages
{
public:
    // Lines of one page stand together, in the sheet's order.
    static constexpr bool Sorted = true;

    explicit TSheetPages(TStringList& sheet) : m_sheet(sheet) {}

    static bool SamePage(QStringView a, QStringView b) { return samePage(a, b); }

    // A sheet keeps no marks: mark(name) is asked for every line.
    template <class TMark, class TVisit> void ForEachMarked(const void*, const TMark& mark, const TVisit& visit) const
    {
        for (int i = 0; i < m_sheet.Count(); ++i) {
            const QString& line = m_sheet.StringRef(i);
            const QStringView name = SheetLineNameView(line);
            visit(mark(name), QStringView(line), name, SheetLineValueView(line));
        }
    }
    template <class TMark, class TPredicate> void RemoveIfMarked(const void*, const TMark& mark, const TPredicate& remove)
    {
        std::vector<bool> gone(static_cast<size_t>(m_sheet.Count()), false);
        bool any = false;
        for (int i = 0; i < m_sheet.Count(); ++i) {
            const QString& line = m_sheet.StringRef(i);
            const QStringView name = SheetLineNameView(line);
            if (remove(mark(name), QStringView(line), name)) gone[static_cast<size_t>(i)] = any = true;
        }
        // Removing lines leaves the rest in order.
        if (any) m_sheet.DeleteMarked(gone);
    }
    int Count() const { return m_sheet.Count(); }
    // The values stay with this until it goes.
    void FirstValues(std::initializer_list<const char*> names, QStringView* values)
    {
        m_firstValues.resize(names.size());
        FirstValuesOf(m_sheet, names, m_firstValues.data());
        for (const QString& value : m_firstValues)
            *values++ = value;
    }
    // Only the headers and page counts are written.
    void SetValue(QStringView name, QStringView value)
    {
        if (!m_writes) m_writes.emplace(m_sheet, MayBePageHeaderOrCount);
        m_writes->SetValue(name.toString(), value.toString());
    }
    // The lines written put into their places.
    void Finish()
    {
        if (!m_writes) return;
        m_writes->Commit();
        // The lines before the first one written are in order still.
        const int sortedUpTo = m_writes->FirstChanged();
        m_writes.reset();
        SortSheet(m_sheet, sortedUpTo);
    }

private:
    TStringList& m_sheet;
    std::optional<TSheetNameWrites> m_writes;
    std::vector<QString> m_firstValues;
};

class TWorkingPages
{
public:
    // The lines stand as the fillers wrote them.
    static constexpr bool Sorted = false;

    explicit TWorkingPages(TFieldList& list) : m_list(list) {}

    // Codes are written in capitals: the lines of a page begin with the
    // same six characters (see pageKey).

    // A code is the beginning of its line; the list keeps each code's mark.
    template <class TMark, class TVisit> void ForEachMarked(const void* tag, const TMark& mark, const TVisit& visit) const
    {
        m_list.ForEachMarked(tag, mark, [&visit](auto m, QStringView code, QStringView value) {
            visit(m, code, code, value);
        });
    }
    template <class TMark, class TPredicate> void RemoveIfMarked(const void* tag, const TMark& mark, const TPredicate& remove)
    {
        m_list.RemoveIfMarked(tag, mark, [&remove](auto m, QStringView code, QStringView) {
            return remove(m, code, code);
        });
    }
    int Count() const { return m_list.Count(); }
    // Codes are unique and exact: the first line of a name is its only one.
    // The values are copied into one buffer of this, which keeps them until
    // it goes (the list's text moves as lines are written).
    void FirstValues(std::initializer_list<const char*> names, QStringView* values)
    {
        QVarLengthArray<qsizetype, 8> ends;
        m_firstValues.clear();
        for (const char* name : names) {
            // The name as a view of its own characters, without a string made.
            char16_t room[16];
            qsizetype size = 0;
            while (name[size] && size < 16) {
                room[size] = char16_t(static_cast<unsigned char>(name[size]));
                ++size;
            }
            const QStringView value = m_list.ValueView(QStringView(room, size));
            m_firstValues.append(value.utf16(), value.size());
            ends.push_back(m_firstValues.size());
        }
        qsizetype begin = 0;
        for (const qsizetype end : ends) {
            *values++ = QStringView(m_firstValues.constData() + begin, end - begin);
            begin = end;
        }
    }
    void SetValue(QStringView name, QStringView value) { m_list.SetValues(name, value); }
    // The lines are sorted as they go into the document.
    void Finish() {}

private:
    TFieldList& m_list;
    // Room for the usual header values without an allocation.
    QVarLengthArray<char16_t, 256> m_firstValues;
};

// Is a line's name, for the judging of pages, a page header field's (its
// characters 8 to 13, trimmed, one of HeaderRowCodes)?
bool isHeaderLineOf(QStringView name)
{
    if (name.size() <= 7) return isHeaderRowCode(QStringView());
    QStringView part = name.mid(7, 6);
    // Printable ASCII at both ends (the usual row part) leaves nothing to trim.
    auto plain = [](QChar c) { return c.unicode() > 0x20 && c.unicode() < 0x7F; };
    if (!plain(part.front()) || !plain(part.back())) part = part.trimmed();
    return isHeaderRowCode(part);
}

// The same, asked of the lines of every page until one is not: the usual
// names are told inline. A header field's name (11 characters) whose row
// part is "00" + digit 1-9 + "A" is one; a field code (13 characters) whose
// row part is digits and capitals is none (six characters without ";").
[[gnu::always_inline]] inline bool isHeaderLine(QStringView name)
{
    const char16_t* c = name.utf16();
    if (name.size() == 11) {
        if (c[7] == u'0' && c[8] == u'0' && c[9] >= u'1' && c[9] <= u'9' && (c[10] == u'A' || c[10] == u'a'))
            return true;
    } else if (name.size() == 13) {
        auto usual = [](char16_t x) { return (x >= u'0' && x <= u'9') || (x >= u'A' && x <= u'Z'); };
        if (usual(c[7]) && usual(c[8]) && usual(c[9]) && usual(c[10]) && usual(c[11]) && usual(c[12]))
            return false;
    }
    return isHeaderLineOf(name);
}

// The page counts ("0A0001D005A" to "0A0001D015A" in any case) among the
// names of 11 characters and group D.
bool isPageCountName(QStringView lineName)
{
    char16_t upper[11];
    for (int c = 0; c < 11; ++c)
        upper[c] = UpperOf(lineName[c]);
    const QStringView name(upper, 11);
    if (!isText(name.left(8), "0A0001D0")) return false;
    // Two digits, as the page counts are written, read as they stand.
    const bool digits = name[8].isDigit() && name[9].isDigit() && name[8].unicode() < 0x80 &&
                        name[9].unicode() < 0x80;
    const int n = digits ? (name[8].unicode() - u'0') * 10 + (name[9].unicode() - u'0') : name.mid(8, 2).toInt();
    return n >= 5 && n <= 15 && name[10] == QLatin1Char('A');
}

// The page counts of sheet A and the identification in the page headers
// (group B only: "0D0001C002A" ... are the reason characters), which the page
// headers are written anew from. Asked of every name of 11 characters: the
// identification is told inline.
[[gnu::always_inline]] inline bool isPageCountOrIdentity(QStringView lineName)
{
    if (lineName.size() != 11) return false;
    // The group letter tells first; only the characters compared are put in
    // capitals.
    const char16_t group = UpperOf(lineName[6]);
    if (group == u'B') {
        // "002A" to "007A" of a paged sheet.
        return isPagedSheet(lineName[1]) && lineName[7] == QLatin1Char('0') && lineName[8] == QLatin1Char('0') &&
               lineName[9] >= QLatin1Char('2') && lineName[9] <= QLatin1Char('7') && UpperOf(lineName[10]) == u'A';
    }
    return group == u'D' && isPageCountName(lineName);
}

// The index (0-17) of a month field ("0A0001D0001" + A to L + "A") or a
// reason field ("0D0001C00" + 1 to 6 + "A"), codes as the working list holds
// them; -1 for other names.
int derivedIndex(QStringView name)
{
    // The sheet and group letters tell most names apart; the rest is compared
    // as it stands.
    const char16_t* c = name.utf16();
    if (name.size() == 13) {
        if (c[1] != u'A' || c[6] != u'D' || c[11] < u'A' || c[11] > u'L' || c[12] != u'A') return -1;
        return std::memcmp(c, u"0A0001D0001", 11 * sizeof(char16_t)) == 0 ? c[11] - u'A' : -1;
    }
    if (name.size() == 11) {
        if (c[1] != u'D' || c[6] != u'C' || c[9] < u'1' || c[9] > u'6' || c[10] != u'A') return -1;
        return std::memcmp(c, u"0D0001C00", 9 * sizeof(char16_t)) == 0 ? 12 + (c[9] - u'1') : -1;
    }
    return -1;
}

// What the page walks ask of a line's name, as one number made from the name
// alone (the working list keeps it per code, see TFieldList::ForEachMarked).
namespace PageMark
{
// A name that begins with "0", a capital letter and four digits has its page
// told by the letter and the number: bits 0-13 the number, 14-18 the letter,
// and Plain. Its first six characters and this id stand for each other.
constexpr quint32 Plain = quint32(1) << 19;
constexpr quint32 PageId = (Plain << 1) - 1;
constexpr quint32 Paged = quint32(1) << 20;        // of sheets B to L, by its second character
constexpr quint32 HeaderRow = quint32(1) << 21;    // isHeaderLine
constexpr quint32 OldHeader = quint32(1) << 22;    // a page count or identification (isPageCountOrIdentity)
constexpr quint32 FirstHeader = quint32(1) << 23;  // "B001A" at 7-11 of 11 characters, in any case
constexpr quint32 Preferential = quint32(1) << 24; // isPreferentialCodeName
constexpr int DerivedShift = 25;                   // derivedIndex + 1 (0: none) in 5 bits
// The values the finish reads of the lines the walk meets, by the code's
// exact text: the zero-fill rules whose target it is (a bit per rule from
// bit 32) and whose component it is (from bit 44), and its place among
// IdentityNames and row 136 (bits 56-59, 0: none).
constexpr int TargetShift = 32;
constexpr int ComponentShift = 44;
constexpr int ReadShift = 56;
constexpr quint64 Reads = quint64(0xFFFFFFF) << TargetShift;
} // namespace PageMark

// The page header's six values in the order of sheets B to D (fields
// 001-006), then row 136, whose first characters are the reason characters.
constexpr std::array<const char*, 7> IdentityNames = {"0A0001C003A", "0A0001C001A", "0A0001C002A", "0A0001C011A",
                                                      "0A0001C007A", "0A0001C004A", "0D0001C0136AA"};
constexpr int Row136Read = 6;
static_assert(std::size(ZeroFillRules) <= 12);

// The page id of a plain name (see PageMark::Plain), 0 for another.
quint32 plainPageId(QStringView name)
{
    if (name.size() < 6 || name[0] != u'0' || name[1] < u'A' || name[1] > u'Z') return 0;
    quint32 number = 0;
    for (int c = 2; c < 6; ++c) {
        if (name[c] < u'0' || name[c] > u'9') return 0;
        number = number * 10 + (name[c].unicode() - u'0');
    }
    return PageMark::Plain | quint32(name[1].unicode() - u'A') << 14 | number;
}

quint64 pageMarkOf(QStringView name)
{
    using namespace PageMark;
    quint64 mark = plainPageId(name);
    if (name.size() >= 6 && isPagedSheet(name[1])) mark |= Paged;
    if (isHeaderLine(name)) mark |= HeaderRow;
    if (name.size() == 11) {
        if (isPageCountOrIdentity(name)) mark |= OldHeader;
        bool first = true;
        for (int c = 6; c < 11 && first; ++c)
            first = UpperOf(name[c]) == char16_t(u"B001A"[c - 6]);
        if (first) mark |= FirstHeader;
        if (isPreferentialCodeName(name)) mark |= Preferential;
    }
    mark |= quint32(derivedIndex(name) + 1) << DerivedShift;
    for (size_t k = 0; k < std::size(ZeroFillRules); ++k) {
        if (isText(name, ZeroFillRules[k].Target)) mark |= quint64(1) << (TargetShift + k);
        for (const char* component : ZeroFillRules[k].Components)
            if (component && isText(name, component)) mark |= quint64(1) << (ComponentShift + k);
    }
    for (size_t k = 0; k < IdentityNames.size(); ++k)
        if (isText(name, IdentityNames[k])) mark |= quint64(k + 1) << ReadShift;
    return mark;
}

// The table of the page walks' marks (its address names it).
const char pageMarks = 0;

// The first six characters of a line (fewer when it is shorter) as two
// numbers and their count: two lines are on the same page of the working list
// when their keys are equal.
struct TPageKey
{
    quint64 head = 0;
    quint64 rest = 0; // characters 5 and 6 in the low half, the count above
    bool operator==(const TPageKey&) const = default;
    // The characters 5 and 6.
    quint32 Tail() const { return static_cast<quint32>(rest); }
};
TPageKey pageKey(QStringView line)
{
    TPageKey key;
    quint32 tail = 0;
    if (line.size() >= 6) {
        // A code: its characters read as they stand.
        std::memcpy(&key.head, line.utf16(), sizeof key.head);
        std::memcpy(&tail, line.utf16() + 4, sizeof tail);
        key.rest = tail | quint64(6) << 32;
        return key;
    }
    char16_t chars[6] = {};
    for (qsizetype i = 0; i < line.size(); ++i)
        chars[i] = line.utf16()[i];
    std::memcpy(&key.head, chars, sizeof key.head);
    std::memcpy(&tail, chars + 4, sizeof tail);
    key.rest = tail | quint64(line.size()) << 32;
    return key;
}

// What finishPages does.
enum TPageWork
{
    DropBarePages = 1,    // the pages of sheets B to L whose lines are all page header fields go
    WritePageHeaders = 2, // the identification in the page header of every page instance present and
                          // the page counts of sheets B to L are written anew
};

// The page work on a person's lines. A page is the lines whose first six
// characters match without regard to case: on a sorted sheet they follow one
// another; on the working list, whose codes are written in capitals, they are
// found by their first six characters. The bare pages are dropped and the old
// page counts and identification removed in one walk, which also meets the
// page instances left (as a walk of what is left would meet them).
// A page of a person's lines as the first walk of the page work finds it.
struct TPage
{
    QStringView first; // the beginning of its first line (a sorted sheet only)
    TPageKey key;      // of its first line (the working list only)
    bool paged;        // of sheets B to L
    bool keep;
    quint32 id = 0;    // of a plain first line (see PageMark::Plain), the working list only
};
// What the first walk found: the pages, by line the page it is on, and
// whether lines of old page counts or identification stand.
struct TPageWalk
{
    QVarLengthArray<TPage, 32> found;
    QVarLengthArray<int, 512> pageOfLine;
    bool oldHeaders = false;

    bool AnyBare() const
    {
        return std::any_of(found.begin(), found.end(), [](const TPage& p) { return !p.keep; });
    }
    // The page of the working list a line's key is on; -1 for none.
    int PageOf(const TPageKey& key, int lastAt = -1) const
    {
        // The fillers write a page's lines mostly one after another: the page
        // of the line before, then the latest pages are looked at first.
        if (lastAt >= 0 && found[lastAt].key == key) return lastAt;
        for (int k = static_cast<int>(found.size()) - 1; k >= 0; --k)
            if (found[k].key == key) return k;
        return -1;
    }
    // A new page of the working list: only the paged sheets are judged (the
    // header fields of sheet A share the row parts).
    int Add(QStringView line, const TPageKey& key)
    {
        const bool paged = line.size() >= 6 && isPagedSheet(QChar(UpperOf(line[1])));
        found.push_back({QStringView(), key, paged, !paged, plainPageId(line)});
        return static_cast<int>(found.size()) - 1;
    }
    // The page of the working list a plain line's page id is on; -1 for none.
    int PageOfId(quint32 id, int lastAt) const
    {
        if (lastAt >= 0 && found[lastAt].id == id) return lastAt;
        for (int k = static_cast<int>(found.size()) - 1; k >= 0; --k)
            if (found[k].id == id) return k;
        return -1;
    }
};

// The first walk of the page work: the pages of the lines and what is on
// them, with each line's page when LinePages (as finishWalked's removal
// needs it); the mark, name and value of each line whose mark has one of the
// bits of alsoFor go to also.
template <bool LinePages, class TPages, class TAlso>
void walkPages(TPages& pages, TPageWalk& walk, quint64 alsoFor, const TAlso& also)
{
    auto& found = walk.found;
    if constexpr (LinePages) walk.pageOfLine.reserve(pages.Count());
    int lastAt = -1;
    quint32 lastId = 0; // the page id of the line before, 0 when it had none
    quint64 met = 0;    // the bits of every line's mark
    pages.ForEachMarked(&pageMarks, pageMarkOf, [&](quint64 mark, QStringView line, QStringView name, QStringView value) {
        if (mark & alsoFor) [[unlikely]]
            also(mark, name, value);
        int at = -1;
        if constexpr (TPages::Sorted) {
            if (!found.empty() && TPages::SamePage(line, found.back().first))
                at = static_cast<int>(found.size()) - 1;
            if (at < 0) {
                const bool paged = line.size() >= 6 && isPagedSheet(QChar(UpperOf(line[1])));
                at = static_cast<int>(found.size());
                found.push_back({line.left(6), TPageKey(), paged, !paged});
            }
        } else {
            // A plain line's page is told by its id, another's by its first
            // characters (the two never share a page). The fillers write a
            // page's lines mostly one after another.
            // (The bits of PageId are those of a plain name's id, none of
            // another's.)
            const quint32 id = quint32(mark & PageMark::PageId);
            if (id != 0 && id == lastId) {
                at = lastAt;
            } else if (id != 0) {
                at = walk.PageOfId(id, lastAt);
                if (at < 0) at = walk.Add(line, pageKey(line));
            } else {
                const TPageKey key = pageKey(line);
                at = walk.PageOf(key, lastAt);
                if (at < 0) at = walk.Add(line, key);
            }
            lastId = id;
            met |= mark;
        }
        if (!(mark & PageMark::HeaderRow)) found[at].keep = true;
        if constexpr (LinePages) walk.pageOfLine.push_back(at);
        lastAt = at;
    });
    if constexpr (!TPages::Sorted) walk.oldHeaders = walk.oldHeaders || (met & PageMark::OldHeader);
}

// The page work after the first walk (none when no bare pages are dropped).
// identity: the page header's six values (see IdentityNames) when the
// caller has them already.
template <class TPages>
void finishWalked(TPages& pages, int work, const TPageWalk& walk, const QStringView* identity = nullptr)
{
    const auto& found = walk.found;
    // The page instances in the order of the walk; a line opens a page of its
    // sheet unless it is of the instance its sheet met last.
    TPageOpenings openings;
    auto note = [&openings](QChar letter, QStringView instance) {
        char16_t text[4];
        for (int c = 0; c < 4; ++c)
            text[c] = UpperOf(instance[c]);
        openings.Note(UpperOf(letter) - u'B', QStringView(text, 4));
    };
    auto meet = [&](quint64 mark, QStringView lineName) {
        if (!(mark & PageMark::Paged) || (mark & PageMark::FirstHeader)) return;
        note(lineName[1], lineName.mid(2, 4));
    };
    qsizetype line = 0;
    if (!TPages::Sorted && (work & DropBarePages) && (work & WritePageHeaders)) {
        // A page kept holds a line outside the header rows, which the walk
        // would meet (the 001 header and the identification are header
        // rows): the instances met are the paged pages kept, each once.
        // Nothing goes when every page is kept and no old header is there.
        if (walk.AnyBare() || walk.oldHeaders)
            pages.RemoveIfMarked(&pageMarks, pageMarkOf, [&](quint64 mark, QStringView, QStringView) {
                return !found[walk.pageOfLine[line++]].keep || (mark & PageMark::OldHeader);
            });
        // The pages' first characters as their keys keep them (lines written
        // since the walk may have moved the list's codes).
        for (const TPage& page : found) {
            if (!page.paged || !page.keep) continue;
            char16_t chars[6];
            std::memcpy(chars, &page.key.head, sizeof page.key.head);
            const quint32 tail = page.key.Tail();
            std::memcpy(chars + 4, &tail, sizeof tail);
            note(QChar(chars[1]), QStringView(chars + 2, 4));
        }
    } else {
        pages.RemoveIfMarked(&pageMarks, pageMarkOf, [&](quint64 mark, QStringView, QStringView name) {
            const bool bare = (work & DropBarePages) && !found[walk.pageOfLine[line++]].keep;
            if (!(work & WritePageHeaders)) return bare;
            if (bare || (mark & PageMark::OldHeader)) return true;
            meet(mark, name);
            return false;
        });
    }

    if (!(work & WritePageHeaders)) return;

    // The six values of the page header, in the order of sheets B to D
    // (fields 001-006) and E to L (fields 002-007).
    QStringView found6[6];
    if (!identity) {
        pages.FirstValues({IdentityNames[0], IdentityNames[1], IdentityNames[2], IdentityNames[3], IdentityNames[4],
                           IdentityNames[5]},
                          found6);
        identity = found6;
    }

    // The working list's pages are met in the list's order: put first in the
    // sheet's order, which its codes (digits in the page instance) take in
    // the order of their characters.
    std::array<int, 11> pageCount{};
    char16_t header[11];
    openings.ForEachOpened(!TPages::Sorted, [&](int k, QStringView instance) {
        ++pageCount[static_cast<size_t>(k)];
        const int first = k <= 2 ? 1 : 2; // sheets B, C and D begin at 001
        // "0" + sheet + instance + "B00" + n + "A" in one string.
        header[0] = u'0';
        header[1] = char16_t(u'B' + k);
        for (int c = 0; c < 4; ++c)
            header[2 + c] = instance[c].unicode();
        header[6] = u'B';
        header[7] = u'0';
        header[8] = u'0';
        header[10] = u'A';
        for (int n = 0; n < 6; ++n) {
            header[9] = char16_t(u'0' + first + n);
            pages.SetValue(QStringView(header, 11), identity[n]);
        }
    });
    const std::array<QString, 11>& countNames = pageCountFields();
    for (size_t k = 0; k < pageCount.size(); ++k) {
        char16_t digits[24];
        if (pageCount[k] > 0) pages.SetValue(countNames[k], IntText(pageCount[k], digits));
    }
    pages.Finish();
}

template <class TPages> void finishPages(TPages& pages, int work)
{
    TPageWalk walk;
    if (work & DropBarePages) walkPages<true>(pages, walk, 0, [](quint64, QStringView, QStringView) {});
    finishWalked(pages, work, walk);
}

} // namespace

void DropHeaderOnlyPages(TStringList& sheet)
{
    SortSheet(sheet);
    TSheetPages pages(sheet);
    finishPages(pages, DropBarePages);
}

void SetPageHeaders(TStringList& sheet)
{
    SortSheet(sheet);
    TSheetPages pages(sheet);
    finishPages(pages, WritePageHeaders);
}

void FinishPersonFields(TFieldList& list)
{
    TWorkingPages pages(list);
    finishPages(pages, DropBarePages | WritePageHeaders);
}

namespace
{

// The working list as the clean-up sees it after the page walk: its walk is
// the lines of preferential codes the page walk met, and every line it writes
// or removes is weighed against the pages found. Fits: the pages found are
// those a new walk would find.
class TWalkedFields
{
public:
    using TLines = QVarLengthArray<std::pair<QStringView, QStringView>, 16>;
    // What the page walk read of the zero-fill rules' fields (a bit per
    // rule: its target present, a component with an amount) and the first
    // characters of row 136.
    struct TReads
    {
        quint32 targets = 0;
        quint32 amounts = 0;
        char16_t row136[6] = {};
        qsizetype row136Size = 0;

        // A line of a field the finish reads (see PageMark::Reads).
        void Read(quint64 mark, QStringView value)
        {
            using namespace PageMark;
            if (value.isEmpty()) return;
            targets |= quint32(mark >> TargetShift) & 0xFFF;
            if (value != QLatin1String("0")) amounts |= quint32(mark >> ComponentShift) & 0xFFF;
            if ((mark >> ReadShift & 0xF) == Row136Read + 1) {
                row136Size = std::min<qsizetype>(value.size(), 6);
                std::copy_n(value.utf16(), row136Size, row136);
            }
        }
    };

    // lines: views into the list, valid until it is first changed.
    TWalkedFields(TFieldList& list, TPageWalk& walk, const TLines& lines, const TReads& reads)
        : m_fields(list), m_walk(walk), m_lines(lines), m_reads(reads)
    {
    }

    // Which of the month and reason fields (see derivedIndex) the page walk
    // met, by bit.
    void SetMetDerived(quint32 met) { m_derived = met; }

    template <class TVisit> void ForEach(const TVisit& visit)
    {
        for (const auto& [name, value] : m_lines)
            visit(name, value);
    }
    bool Has(QStringView name) { return m_fields.Has(name); }
    QStringView ValueView(QStringView name) { return m_fields.ValueView(name); }
    void SetValue(QStringView name, QStringView value)
    {
        if (value.isEmpty()) {
            Remove(name);
            return;
        }
        m_fields.SetValue(name, value);
        weigh(name, true);
        if (const int k = derivedIndex(name); k >= 0) m_derived |= quint32(1) << k;
    }
    void Remove(QStringView name)
    {
        // A month or reason field not on the list has nothing to remove (and
        // its removal, of a header row or of sheet A, leaves every page as
        // it was).
        if (const int k = derivedIndex(name); k >= 0) {
            if (!(m_derived >> k & 1)) return;
            m_derived &= ~(quint32(1) << k);
        }
        m_fields.Remove(name);
        weigh(name, false);
    }
    bool Fits() const { return m_fits; }
    // The rules whose target is absent and a component holds an amount.
    quint32 ZeroFillsWanted() const
    {
        quint32 wanted = 0;
        for (size_t k = 0; k < std::size(ZeroFillRules); ++k)
            if (m_reads.amounts >> k & 1 && !(m_reads.targets >> k & 1)) wanted |= quint32(1) << k;
        return wanted;
    }
    QStringView Row136() const { return QStringView(m_reads.row136, m_reads.row136Size); }

private:
    void weigh(QStringView name, bool written)
    {
        if (!m_fits) return;
        const TPageKey key = pageKey(name);
        const int at = m_walk.PageOf(key);
        if (!written) {
            // A line outside the header rows gone may leave its page bare.
            m_fits = at < 0 || !m_walk.found[at].paged || isHeaderLine(name);
            return;
        }
        if (name.size() == 11 && isPageCountOrIdentity(name)) {
            m_fits = false;
            return;
        }
        TPage& page = m_walk.found[at >= 0 ? at : m_walk.Add(name, key)];
        page.keep = page.keep || !isHeaderLine(name);
    }

    TWorkingFields m_fields;
    TPageWalk& m_walk;
    const TLines& m_lines;
    const TReads& m_reads;
    bool m_fits = true;
    quint32 m_derived = 0;
};

} // namespace

void FinishPerson(TFieldList& list)
{
    TWorkingPages pages(list);
    TPageWalk walk;
    TWalkedFields::TLines preferentialCodes;
    TWalkedFields::TReads reads;
    // The page header's values, copied (the clean-up's writes may move the
    // list's text): where each begins in idText and its size.
    QVarLengthArray<char16_t, 256> idText;
    std::array<std::pair<qsizetype, qsizetype>, 6> idAt{};
    quint32 metDerived = 0;
    // The removal of the page work walks the pages anew (below), when it has
    // lines to remove: no line's page is kept.
    constexpr quint64 derived = quint64(31) << PageMark::DerivedShift;
    walkPages<false>(pages, walk, PageMark::Preferential | derived | PageMark::Reads,
                     [&](quint64 mark, QStringView name, QStringView value) {
                         if (mark & PageMark::Preferential) preferentialCodes.push_back({name, value});
                         if (const quint32 k = mark >> PageMark::DerivedShift & 31) metDerived |= quint32(1) << (k - 1);
                         if (mark & PageMark::Reads) {
                             reads.Read(mark, value);
                             const int k = int(mark >> PageMark::ReadShift & 0xF) - 1;
                             if (k >= 0 && k < Row136Read) {
                                 idAt[static_cast<size_t>(k)] = {idText.size(), value.size()};
                                 idText.append(value.utf16(), value.size());
                             }
                         }
                     });
    TWalkedFields fields(list, walk, preferentialCodes, reads);
    fields.SetMetDerived(metDerived);
    deriveFields(fields);
    // Lines to remove, or pages the clean-up changed: the pages are walked
    // anew.
    if (fields.Fits() && !walk.AnyBare() && !walk.oldHeaders) {
        QStringView identity[6];
        for (size_t k = 0; k < idAt.size(); ++k)
            identity[k] = QStringView(idText.constData() + idAt[k].first, idAt[k].second);
        finishWalked(pages, DropBarePages | WritePageHeaders, walk, identity);
    } else {
        finishPages(pages, DropBarePages | WritePageHeaders);
    }
}

} // namespace returns::Form_A06084
