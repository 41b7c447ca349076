#include "returns/Form_A0708.h"

#include "returns/FieldSheet.h"
#include "returns/convert/FieldList.h"

#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <string_view>

using namespace std::string_view_literals;

namespace returns::Form_A0708
{

const TFundPatterns FundIdPatterns = {{
    {"0F####C0510BA", "0H####C0575BA", "0M####C0684BA", "0M####D0698BA", "", ""},
    {"0F####C0511BA", "0H####C0576BA", "0N####C0730BA", "0O####C0753BA", "", ""},
    {"0F####C0512BA", "0H####C0577BA", "0M####C0685BA", "0M####D0699BA", "", ""},
}};

const TFundPatterns FundAmountPatterns = {{
    {"0F####C0510CA", "0H####C0575CA", "0M####C0684CA", "0M####D0698CA", "", ""},
    {"0F####C0511CA", "0H####C0576CA", "0N####C0730CA", "0O####C0753CA", "", ""},
    {"0F####C0512CA", "0H####C0577CA", "0M####C0685CA", "0M####D0699CA", "", ""},
}};

QString FundTotalField(int fundCode, int kind)
{
    const int row = 168 + 3 * (fundCode - FirstFundCode) + kind;
    return QString(QLatin1Char('0')) + QLatin1Char(row <= 197 ? 'F' : 'G') + QStringLiteral("0001C") +
           QStringLiteral("%1").arg(row, 4, 10, QLatin1Char('0')) + QStringLiteral("CA");
}

namespace
{

// The codes of row r, column x beside a computed field: the same sheet
// letter, page instance and row group (the field's first seven characters).
// Each is made in the same room, valid until the next one is asked for: the
// totals look up many of these per person.
class TRowCodes
{
public:
    explicit TRowCodes(QStringView code) : m_head(code.left(7))
    {
        for (qsizetype i = 0; i < m_head.size(); ++i) m_text[i] = m_head[i].unicode();
    }

    QStringView operator()(int row, QChar column)
    {
        if (row < 0 || row > 9999) {
            m_other = m_head.toString() + QStringLiteral("%1").arg(row, 4, 10, QLatin1Char('0')) + column +
                      QLatin1Char('A');
            return m_other;
        }
        char16_t* p = m_text + m_head.size();
        for (int k = 3; k >= 0; --k, row /= 10) p[k] = static_cast<char16_t>(u'0' + row % 10);
        p[4] = column.unicode();
        p[5] = u'A';
        return QStringView(m_text, m_head.size() + 6);
    }

private:
    QStringView m_head;
    char16_t m_text[13];
    QString m_other; // a row that is not four digits
};

// Short codes are compared as plain UTF-16 text of known length.
using TCodeText = std::u16string_view;

bool isOneOf(TCodeText s, std::initializer_list<TCodeText> codes)
{
    for (const TCodeText c : codes)
        if (s == c) return true;
    return false;
}

// The rows of column C that some totals of sheets K, L, N and O add up.
struct TRowSum
{
    TCodeText code;
    int count;
    int rows[3];
};
constexpr TRowSum RowSums[] = {
    {u"0K0645CA"sv, 3, {646, 647, 648}}, {u"0L0662CA"sv, 3, {663, 664, 665}}, {u"0N0722CA"sv, 2, {723, 724}},
    {u"0N0726CA"sv, 3, {727, 728, 729}}, {u"0N0732CA"sv, 2, {733, 734}},      {u"0O0742CA"sv, 2, {743, 744}},
    {u"0O0746CA"sv, 2, {747, 748}},      {u"0O0749CA"sv, 3, {750, 751, 752}}, {u"0O0755CA"sv, 2, {756, 757}},
};

// ComputeTotalField over value, which answers the value of a code as a
// string or a view of one (valid until the next call).
template <class TLookup>
qint64 computeTotal(const TLookup& value, QStringView codeIn, bool& hasValue)
{
    hasValue = false;
    // The code upper-cased and its short code (characters 1-2 and 8-13), in
    // place.
    const QStringView trimmed = codeIn.trimmed();
    QVarLengthArray<char16_t, 32> upper(trimmed.size());
    for (qsizetype i = 0; i < trimmed.size(); ++i) {
        const char16_t c = trimmed[i].unicode();
        upper[i] = c >= 'a' && c <= 'z' ? c - 32 : c;
    }
    const QStringView code(upper.data(), upper.size());
    char16_t shortText[8];
    qsizetype shortSize = 0;
    for (const QStringView part : {code.left(2), code.mid(7, 6)})
        for (const QChar c : part) shortText[shortSize++] = c.unicode();
    const TCodeText s(shortText, static_cast<size_t>(shortSize));
    const QChar A = QLatin1Char('A'), B = QLatin1Char('B'), C = QLatin1Char('C'), D = QLatin1Char('D');
    // The row of a short code found in a list below: its four digits.
    const auto codeRow = [&s] {
        int row = 0;
        for (size_t k = 2; k < 6; ++k) row = row * 10 + (s[k] - u'0');
        return row;
    };

    TRowCodes at(code);
    const auto field = [&value](QStringView name) -> qint64 { return ValueToInt(value(name)); };
    const auto sumRows = [&](int from, int to, QChar column) {
        qint64 sum = 0;
        for (int r = from; r <= to; ++r) sum += field(at(r, column));
        return sum;
    };

    if (isOneOf(s, {u"0B0382DA"sv, u"0B0383DA"sv, u"0B0386DA"sv, u"0B0388DA"sv, u"0B0410DA"sv, u"0C0412DA"sv,
                    u"0C0413DA"sv, u"0E0462DA"sv, u"0E0463DA"sv})) {
        const int row = codeRow();
        const qint64 b = field(at(row, B));
        const qint64 c = field(at(row, C));
        hasValue = b != 0 || c != 0;
        return b - c;
    }
    if (s == u"0B0408DA"sv) return sumRows(389, 407, B);
    if (s == u"0C0414DA"sv || s == u"0C0415DA"sv) {
        const bool all = s == u"0C0414DA"sv;
        TRowCodes sheetB(u"0B0001C0381DA");
        qint64 sum = 0;
        auto add = [&](qint64 v) {
            sum += v;
            if (v != 0) hasValue = true;
        };
        for (int r = 381; r <= (all ? 388 : 384); ++r) add(field(sheetB(r, D)));
        if (all)
            for (int r = 408; r <= 411; ++r) add(field(sheetB(r, D)));
        for (int r : {412, 413}) add(field(at(r, all ? D : A)));
        return sum;
    }
    if (s == u"0C0418BA"sv) return sumRows(416, 417, B);
    if (s == u"0C0424AA"sv || s == u"0C0424BA"sv) return sumRows(421, 423, QChar(s[6]));
    if (isOneOf(s, {u"0C0440BA"sv, u"0C0440CA"sv, u"0C0440DA"sv, u"0C0440EA"sv})) return sumRows(425, 439, QChar(s[6]));
    for (const TRowSum& t : RowSums)
        if (s == t.code) {
            qint64 sum = 0;
            for (int k = 0; k < t.count; ++k) sum += field(at(t.rows[k], C));
            return sum;
        }
    if (s == u"0Q0812BA"sv || s == u"0Q0813BA"sv) {
        const qint64 r810 = field(at(810, A));
        const qint64 r811 = field(at(811, A));
        const qint64 v = s == u"0Q0812BA"sv ? r810 - r811 : r811 - r810;
        return v < 0 ? 0 : v;
    }
    const bool withReason = isOneOf(s, {u"0F0510BA"sv, u"0H0575BA"sv, u"0M0684BA"sv, u"0M0698BA"sv});
    if (withReason || isOneOf(s, {u"0F0511BA"sv, u"0F0512BA"sv, u"0H0576BA"sv, u"0H0577BA"sv, u"0M0685BA"sv,
                                  u"0M0699BA"sv, u"0N0729BA"sv, u"0O0752BA"sv})) {
        const int row = codeRow();
        bool used = field(at(row, C)) != 0;
        if (!used && withReason) used = field(at(row, A)) != 0;
        return used ? field(u"0A0001C613A") : 0;
    }
    return 0;
}

bool isHeaderRowCode(QStringView name)
{
    const QStringView part = name.mid(7, 6).trimmed();
    if (part.size() != 4 || part.at(3) != QLatin1Char('A')) return false;
    int n = 0;
    for (int i = 0; i < 3; ++i) {
        if (part.at(i) < QLatin1Char('0') || part.at(i) > QLatin1Char('9')) return false;
        n = n * 10 + (part.at(i).unicode() - '0');
    }
    return n >= 1 && n <= 11;
}

char16_t upperAscii(QChar c)
{
    const char16_t u = c.unicode();
    return u >= 'a' && u <= 'z' ? u - 32 : u;
}

// The length of line's name (the text before the first "="), or limit when
// that is longer: the walks below look at short names only.
qsizetype nameSizeUpTo(const QString& line, qsizetype limit)
{
    const qsizetype n = std::min(line.size(), limit);
    const QChar* p = line.constData();
    for (qsizetype i = 0; i < n; ++i)
        if (p[i] == QLatin1Char('=')) return i;
    return n;
}

// a.compare(b, Qt::CaseInsensitive) == 0, ASCII text compared in place.
bool samePage(QStringView a, QStringView b)
{
    if (a.size() == b.size()) {
        if (std::equal(a.begin(), a.end(), b.begin())) return true;
        qsizetype i = 0;
        for (; i < a.size(); ++i) {
            const char16_t ca = a[i].unicode(), cb = b[i].unicode();
            if (ca >= 0x80 || cb >= 0x80) break;
            if (upperAscii(a[i]) != upperAscii(b[i])) return false;
        }
        if (i == a.size()) return true;
    }
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Field names made once: "0A0001C0nnA" for nn 20 to 35 (the page counts) and
// "0D0001C00nA" for n 1 to 6 (the reason characters).
const QString& pageCountField(int n)
{
    static const std::array<QString, 16> names = [] {
        std::array<QString, 16> a;
        for (int k = 0; k < 16; ++k) a[static_cast<size_t>(k)] = QStringLiteral("0A0001C0%1A").arg(20 + k);
        return a;
    }();
    return names[static_cast<size_t>(n - 20)];
}

const QString& reasonField(int n)
{
    static const std::array<QString, 6> names = [] {
        std::array<QString, 6> a;
        for (int k = 0; k < 6; ++k) a[static_cast<size_t>(k)] = QStringLiteral("0D0001C00%1A").arg(k + 1);
        return a;
    }();
    return names[static_cast<size_t>(n - 1)];
}

} // namespace

qint64 ComputeTotalField(const TStringList& sheet, const QString& code, bool& hasValue)
{
    return computeTotal([&sheet](QStringView name) { return sheet.Values(name.toString()); }, code, hasValue);
}

qint64 ComputeTotalFieldOf(const TFieldLookup& sheet, const QString& code, bool& hasValue)
{
    return computeTotal([&sheet](QStringView name) { return sheet(name.toString()); }, code, hasValue);
}

qint64 ComputeTotalFieldOf(const TFieldList& list, QStringView code, bool& hasValue)
{
    return computeTotal([&list](QStringView name) { return list.ValueView(name); }, code, hasValue);
}

namespace
{

// Page-free codes: characters 1-2 and 7-13 of a field code.
using TPageFreeCodes = std::initializer_list<const char16_t*>;
constexpr TPageFreeCodes FundCodeFields = {u"0FC0510BA", u"0FC0511BA", u"0FC0512BA", u"0HC0575BA",
                                           u"0HC0576BA", u"0HC0577BA", u"0MC0684BA", u"0MC0685BA",
                                           u"0MD0698BA", u"0MD0699BA", u"0NC0729BA"};
constexpr TPageFreeCodes AlwaysRemoved = {u"0NC0730BA", u"0NC0730CA", u"0OC0752BA", u"0OC0753CA"};

// Is the page-free code of line's first 13 characters (upper-cased) one of
// codes? Compared in place.
bool pageFreeCodeIn(const QString& line, TPageFreeCodes codes)
{
    char16_t key[9];
    for (int k = 0; k < 9; ++k) key[k] = upperAscii(line.at(k < 2 ? k : k + 4));
    for (const char16_t* code : codes)
        if (std::equal(key, key + 9, code)) return true;
    return false;
}

// The sheet letters (the second character, "A" to "Z") of the codes of
// FundCodeFields and AlwaysRemoved, one bit a letter.
constexpr quint32 listedSheets()
{
    quint32 letters = 0;
    for (const TPageFreeCodes codes : {FundCodeFields, AlwaysRemoved})
        for (const char16_t* code : codes) letters |= 1u << (code[1] - u'A');
    return letters;
}

struct TZeroGroup
{
    QString target;
    std::vector<QString> sources;
};

const std::vector<TZeroGroup>& zeroGroups()
{
    static const std::vector<TZeroGroup> g = {
        {"0B0001C0382DA", {"0B0001C0382BA", "0B0001C0382CA"}},
        {"0B0001C0383DA", {"0B0001C0383BA", "0B0001C0383CA"}},
        {"0B0001C0386DA", {"0B0001C0386BA", "0B0001C0386CA"}},
        {"0B0001C0388DA", {"0B0001C0388BA", "0B0001C0388CA"}},
        {"0B0001C0410DA", {"0B0001C0410BA", "0B0001C0410CA"}},
        {"0C0001C0412DA", {"0C0001C0412BA", "0C0001C0412CA"}},
        {"0C0001C0413DA", {"0C0001C0413BA", "0C0001C0413CA"}},
        {"0C0001C0414DA",
         {"0B0001C0382DA", "0B0001C0383DA", "0B0001C0386DA", "0B0001C0388DA", "0B0001C0410DA", "0C0001C0412DA",
          "0C0001C0413DA"}},
        {"0C0001C0415DA",
         {"0B0001C0381DA", "0B0001C0382DA", "0B0001C0383DA", "0B0001C0384DA", "0C0001C0412AA", "0C0001C0413AA"}},
        {"0E0001C0462DA", {"0E0001C0462BA", "0E0001C0462CA"}},
        {"0E0001C0463DA", {"0E0001C0463BA", "0E0001C0463CA"}},
    };
    return g;
}

// Is line's sheet letter (the second character) one of listedSheets?
bool onListedSheet(const QString& line)
{
    const char16_t letter = upperAscii(line.at(1));
    constexpr quint32 letters = listedSheets();
    return letter >= 'A' && letter <= 'Z' && (letters >> (letter - u'A') & 1u) != 0;
}

bool isEmptyOrZero(QStringView v)
{
    const QStringView t = v.trimmed();
    return t.isEmpty() || t == QLatin1String("0");
}

} // namespace

void CleanUpPersonSheet(TStringList& sheet)
{
    TFieldSheet work = TFieldSheet::TakeFrom(sheet);
    CleanUpPersonSheet(work);
    work.MoveTo(sheet);
}

void CleanUpPersonSheet(TFieldSheet& work)
{
    // 1.
    work.Sort();
    const QString fundCode = work.ValueOf(QStringLiteral("0A0001C613A"));
    const bool hasFund = !fundCode.trimmed().isEmpty();
    // 2.
    for (int i = 0; i < work.Count(); ++i) {
        // Only names of 13 characters can be one of these codes.
        const QString& line = work.Line(i);
        if (line.size() < 13 || (line.size() > 13 && line.at(13) != QLatin1Char('='))) continue;
        // Both sets hold codes of a few sheets only: another sheet's line is
        // not looked up.
        if (!onListedSheet(line)) continue;
        if ((!hasFund && pageFreeCodeIn(line, FundCodeFields)) || pageFreeCodeIn(line, AlwaysRemoved)) work.Remove(i);
    }
    // 3. The amount and reason fields of a fund code field share its
    // characters 1-11 (sheet part and row) and end in "CA" and "AA".
    if (hasFund) {
        QString name, probe; // their room is kept from line to line
        for (int i = 0; i < work.Count(); ++i) {
            if (!work.Live(i)) continue;
            const QString& line = work.Line(i);
            if (line.size() < 13 || (line.size() > 13 && line.at(13) != QLatin1Char('='))) continue;
            if (!onListedSheet(line)) continue;
            if (!pageFreeCodeIn(line, FundCodeFields)) continue;
            name.resize(13);
            std::copy_n(line.constData(), 13, name.data());
            probe.resize(13);
            std::copy_n(line.constData(), 13, probe.data());
            probe[11] = QLatin1Char('C');
            const bool noAmount = isEmptyOrZero(work.ValueViewOf(probe));
            probe[11] = QLatin1Char('A');
            if (noAmount && isEmptyOrZero(work.ValueViewOf(probe)))
                work.Remove(i);
            else
                work.Set(name, fundCode);
        }
    }
    // 4. Later groups see the targets written by earlier ones.
    for (const TZeroGroup& g : zeroGroups()) {
        const QString& target = g.target;
        if (work.Has(target)) continue;
        for (const QString& source : g.sources)
            if (!work.ValueOf(source).trimmed().isEmpty()) {
                work.Set(target, QStringLiteral("0"));
                break;
            }
    }
    // 5. The reason characters, one a field; a blank is kept as a blank value.
    const QString reason = work.ValueOf(QStringLiteral("0D0001C0457AA"));
    for (int n = 1; n <= 6; ++n) {
        const QString& name = reasonField(n);
        for (int i = work.Find(name); i >= 0; i = work.Find(name)) work.Remove(i);
    }
    for (int n = 1; n <= 6 && n <= reason.size(); ++n)
        work.Set(reasonField(n), reason.mid(n - 1, 1));
    // 6. Page instances that hold nothing but header fields.
    work.Sort();
    // The list is sorted, so the lines of a page instance stand together.
    for (int from = 0; from < work.Count();) {
        const QStringView page = QStringView(work.Line(from)).left(6);
        int to = from;
        bool content = false;
        while (to < work.Count() && samePage(QStringView(work.Line(to)).left(6), page)) {
            const QString& line = work.Line(to);
            content = content || !isHeaderRowCode(QStringView(line).left(nameSizeUpTo(line, 13)));
            ++to;
        }
        if (!content)
            for (int i = from; i < to; ++i) work.Remove(i);
        from = to;
    }
    // 7.
    work.Sort();
}

void SetPageHeaders(TStringList& sheet)
{
    TFieldSheet work = TFieldSheet::TakeFrom(sheet);
    SetPageHeaders(work);
    work.MoveTo(sheet);
}

void FinishPersonSheet(TStringList& sheet)
{
    // The clean-up leaves the sheet sorted, as the page headers begin.
    TFieldSheet work = TFieldSheet::TakeFrom(sheet);
    CleanUpPersonSheet(work);
    SetPageHeaders(work);
    work.MoveTo(sheet);
}

void SetPageHeaders(TFieldSheet& work)
{
    // 1.
    work.Sort();
    for (int n = 20; n <= 35; ++n) work.Remove(pageCountField(n));
    // 2. Only the identification fields of row group B: the D sheet's row
    // group C holds the reason characters under the same numbers. The
    // fields are "002A" to "007A" after the "B": names of 11 characters.
    // Names are read in place, upper-cased a character at a time.
    for (int i = 0; i < work.Count(); ++i) {
        const QString& line = work.Line(i);
        if (line.size() > 11 && line.at(11) != QLatin1Char('=')) continue; // a longer name
        if (nameSizeUpTo(line, 12) != 11) continue;
        const char16_t sheetLetter = upperAscii(line.at(1));
        if (sheetLetter < 'B' || sheetLetter > 'Q' || upperAscii(line.at(6)) != 'B') continue;
        if (line.at(7) == QLatin1Char('0') && line.at(8) == QLatin1Char('0') && line.at(9) >= QLatin1Char('2') &&
            line.at(9) <= QLatin1Char('7') && upperAscii(line.at(10)) == 'A')
            work.Remove(i);
    }
    // 3.
    const QString ids[6] = {
        work.ValueOf(QStringLiteral("0A0001C003A")), work.ValueOf(QStringLiteral("0A0001C001A")),
        work.ValueOf(QStringLiteral("0A0001C002A")), work.ValueOf(QStringLiteral("0A0001C004A")),
        work.ValueOf(QStringLiteral("0A0001C007A")), work.ValueOf(QStringLiteral("0A0001C011A")),
    };
    // 4. Walks the lines as they stand now; the headers written below do not
    // count as pages.
    // The page instances (characters 3-6, upper-cased) are compared as
    // text.
    struct TInstance
    {
        char16_t text[4];
        int size;
        bool operator<(const TInstance& other) const
        {
            return std::lexicographical_compare(text, text + size, other.text, other.text + other.size);
        }
    };
    int counts[16] = {};
    TInstance lastSeen[16];
    for (TInstance& s : lastSeen) s = {{u'0', u'0', u'0', u'0'}, 4};
    std::vector<int> lines;
    for (int i = 0; i < work.Count(); ++i)
        if (work.Live(i)) lines.push_back(i);
    // The first six characters of the line last compared below: a line that
    // begins with them (the sheet's lines are sorted) holds an instance
    // already seen.
    char16_t lastHead[6];
    bool haveHead = false;
    for (const int i : lines) {
        // The line may have had its value replaced since, never its name.
        const QString& line = work.Line(i);
        if (haveHead && line.size() >= 6 && std::equal(lastHead, lastHead + 6, line.utf16())) continue;
        const qsizetype size = nameSizeUpTo(line, 12);
        if (size < 2) continue;
        const char16_t letter = upperAscii(line.at(1));
        if (letter < 'B' || letter > 'Q') continue;
        if (size == 11 && line.at(7) == QLatin1Char('0') && line.at(8) == QLatin1Char('0') &&
            line.at(9) == QLatin1Char('1') && upperAscii(line.at(10)) == 'A')
            continue; // the page number field
        const int sheetIndex = letter - 'B';
        TInstance instance;
        instance.size = static_cast<int>(std::min<qsizetype>(4, size - 2));
        for (int k = 0; k < instance.size; ++k) instance.text[k] = upperAscii(line.at(2 + k));
        haveHead = size >= 6;
        if (haveHead) std::copy_n(line.utf16(), 6, lastHead);
        if (!(lastSeen[sheetIndex] < instance)) continue;
        ++counts[sheetIndex];
        lastSeen[sheetIndex] = instance;
        const bool firstSix = letter <= 'E' || letter == 'Q';
        const int first = firstSix ? 1 : 2;
        // "0" + letter + instance + "B00" + (first + k) + "A".
        char16_t header[11];
        char16_t* p = header;
        *p++ = u'0';
        *p++ = letter;
        p = std::copy(instance.text, instance.text + instance.size, p);
        *p++ = u'B';
        *p++ = u'0';
        *p++ = u'0';
        char16_t* const number = p++;
        *p++ = u'A';
        for (int k = 0; k < 6; ++k) {
            *number = static_cast<char16_t>(u'0' + first + k);
            work.Set(QStringView(header, p - header), ids[k]);
        }
    }
    // 5.
    for (int k = 0; k < 16; ++k)
        if (counts[k] > 0) work.Set(pageCountField(20 + k), QString::number(counts[k]));
    // 6.
    work.Sort();
}

void AddRequiredZeroFields(TStringList& sheet)
{
    if (sheet.IndexOfName(QStringLiteral("0C0001C0027CA")) < 0) sheet.Add(QStringLiteral("0C0001C0027CA=0"));
    sheet.Sort();
}

} // namespace returns::Form_A0708
