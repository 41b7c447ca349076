#include "returns/Form_A0708.h"
#include "returns/Form_A0708Totals.h"

#include "returns/FieldSheet.h"
#include "returns/convert/FieldList.h"
#include "returns/convert/Konvert.h"
#include "returns/convert/SheetTools.h"

#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <type_traits>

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

bool isHeaderRowCode(QStringView name)
{
    QStringView part = name.mid(7, 6);
    // Printable ASCII at both ends is no blank to trim: a row and column of
    // six characters (most codes) is no header row, and a header field's
    // four characters are taken as they stand.
    const auto plain = [](QChar c) { return c.unicode() > 0x20 && c.unicode() < 0x7F; };
    if (part.isEmpty()) return false;
    if (plain(part.front()) && plain(part.back())) {
        if (part.size() == 6) return false;
    } else {
        part = part.trimmed();
    }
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

using totals::computeTotal;
using totals::TRowCodes;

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

qint64 TFieldAmounts::AmountBeside(QStringView code, int row, QChar column) const
{
    TRowCodes codes(code);
    return Amount(codes(row, column));
}

qint64 ComputeTotalFieldOf(const TFieldAmounts& amounts, QStringView code, bool& hasValue)
{
    struct TLookup
    {
        const TFieldAmounts& amounts;
        qint64 operator()(QStringView name) const { return amounts.Amount(name); }
        qint64 Beside(QStringView head, int row, QChar column) const { return amounts.AmountBeside(head, row, column); }
    };
    return computeTotal(TLookup{amounts}, code, hasValue);
}

namespace
{

// Page-free codes: characters 1-2 and 7-13 of a field code.
using TPageFreeCodes = std::initializer_list<const char16_t*>;
constexpr TPageFreeCodes FundCodeFields = {u"0FC0510BA", u"0FC0511BA", u"0FC0512BA", u"0HC0575BA",
                                           u"0HC0576BA", u"0HC0577BA", u"0MC0684BA", u"0MC0685BA",
                                           u"0MD0698BA", u"0MD0699BA", u"0NC0729BA"};
constexpr TPageFreeCodes AlwaysRemoved = {u"0NC0730BA", u"0NC0730CA", u"0OC0752BA", u"0OC0753CA"};

// The first 13 characters of a line.
using TLineHead = std::array<char16_t, 13>;

// The first 13 characters of the line name + "=" + value when the line is 13
// characters long or has "=" as its 14th: the lines whose characters are
// compared with the page-free codes below; otherwise an empty view. They are
// name itself or, for a shorter name, written into room. (A line without "="
// comes as one with an empty value; only one of 12 characters differs by
// that, and its 13th, the "=", is in no code.)
QStringView lineHead(QStringView name, QStringView value, TLineHead& room)
{
    if (name.size() >= 13) return name.size() == 13 ? name : QStringView();
    const qsizetype size = name.size() + 1 + value.size();
    const auto at = [&](qsizetype k) -> char16_t {
        if (k < name.size()) return name[k].unicode();
        return k == name.size() ? u'=' : value[k - name.size() - 1].unicode();
    };
    if (size < 13 || (size > 13 && at(13) != u'=')) return QStringView();
    for (qsizetype k = 0; k < 13; ++k) room[static_cast<size_t>(k)] = at(k);
    return QStringView(room.data(), 13);
}

// Is the page-free code of head (upper-cased) one of codes? Compared in place.
bool pageFreeCodeIn(QStringView head, TPageFreeCodes codes)
{
    char16_t key[9];
    for (int k = 0; k < 9; ++k) key[k] = upperAscii(head[k < 2 ? k : k + 4]);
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

// Is head's sheet letter (the second character) one of listedSheets?
bool onListedSheet(QStringView head)
{
    const char16_t letter = upperAscii(head[1]);
    constexpr quint32 letters = listedSheets();
    return letter >= 'A' && letter <= 'Z' && (letters >> (letter - u'A') & 1u) != 0;
}

// The rows (characters 8-11) of the codes of FundCodeFields and
// AlwaysRemoved, one bit a row below 1024.
using TRowBits = std::array<quint64, 16>;
constexpr TRowBits listedRows()
{
    TRowBits bits{};
    for (const TPageFreeCodes codes : {FundCodeFields, AlwaysRemoved})
        for (const char16_t* code : codes) {
            int row = 0;
            for (int k = 3; k < 7; ++k) row = row * 10 + (code[k] - u'0');
            bits[static_cast<size_t>(row / 64)] |= quint64(1) << (row % 64);
        }
    return bits;
}

// Is head's row one of listedRows? Most lines of the listed sheets are not:
// they are passed over before their codes are compared.
bool onListedRow(QStringView head)
{
    static constexpr TRowBits rows = listedRows();
    int row = 0;
    for (int k = 7; k < 11; ++k) {
        const char16_t d = head[k].unicode();
        if (d < u'0' || d > u'9') return false;
        row = row * 10 + (d - u'0');
    }
    return row < 1024 && (rows[static_cast<size_t>(row / 64)] >> (row % 64) & 1u) != 0;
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

// The person's identification fields, in the order the page headers take
// their values.
const std::array<QString, 6>& identificationFields()
{
    static const std::array<QString, 6> names = {
        QStringLiteral("0A0001C003A"), QStringLiteral("0A0001C001A"), QStringLiteral("0A0001C002A"),
        QStringLiteral("0A0001C004A"), QStringLiteral("0A0001C007A"), QStringLiteral("0A0001C011A"),
    };
    return names;
}

// The codes the clean-up looks up beside its walk: the totals it makes 0 and
// their sources, the reason characters, each once, and the identification
// fields. A code's index is 1 up; the working list's walk notes which of them
// stand (TKnownLines) and the identification values.
struct TKnownCodes
{
    struct TGroup
    {
        int target;
        QVarLengthArray<int, 8> sources;
    };
    std::vector<QString> codes;
    std::vector<TGroup> groups; // zeroGroups() by index
    int reasons[6];             // "0D0001C001A" to "0D0001C006A"
    // identificationFields() k is index firstId + k; firstId is past every
    // index when one of them is a code of the above (its value would change
    // in the clean-up).
    int firstId = 64;
    quint64 sizes = 0;          // of the codes, a bit each
    quint32 letters = 0;        // their sheet letters, a bit each

    static const TKnownCodes& Get()
    {
        static const TKnownCodes known;
        return known;
    }
    // The index of code, exactly as written; 0 for another code. A sheet
    // walks its lines with their marks made afresh: most codes are told
    // apart by their size and sheet letter.
    int IndexOf(QStringView code) const
    {
        if (code.size() < 2 || code.size() >= 64 || (sizes >> code.size() & 1u) == 0) return 0;
        const char16_t letter = code[1].unicode();
        if (letter < u'A' || letter > u'Z' || (letters >> (letter - u'A') & 1u) == 0) return 0;
        for (size_t k = 0; k < codes.size(); ++k)
            if (codes[k] == code) return static_cast<int>(k) + 1;
        return 0;
    }

private:
    TKnownCodes()
    {
        const auto add = [this](const QString& code) {
            const int at = IndexOf(code);
            if (at != 0) return at;
            codes.push_back(code);
            sizes |= quint64(1) << code.size();
            letters |= 1u << (code[1].unicode() - u'A');
            return static_cast<int>(codes.size());
        };
        for (const TZeroGroup& g : zeroGroups()) {
            TGroup group{add(g.target), {}};
            for (const QString& source : g.sources) group.sources.append(add(source));
            groups.push_back(group);
        }
        for (int n = 1; n <= 6; ++n) reasons[n - 1] = add(reasonField(n));
        const int before = static_cast<int>(codes.size());
        bool apart = true;
        for (const QString& id : identificationFields()) apart = add(id) > before && apart;
        if (apart) firstId = before + 1;
        Q_ASSERT(codes.size() < 64);
    }
};

// Is value empty or all blanks (as trimmed() leaves nothing)? A value that
// begins with a printable ASCII character is told at once: the lines' values
// mostly do.
bool isBlank(QStringView value)
{
    if (!value.isEmpty()) {
        const char16_t first = value.front().unicode();
        if (first > u' ' && first < 0x7F) return false;
    }
    return value.trimmed().isEmpty();
}

// Which of the known codes stand on the working list, with a value (Has)
// and with one that is not blank, by index.
class TKnownLines
{
public:
    void Note(int index, QStringView value)
    {
        if (index == 0 || value.isEmpty()) return;
        m_has |= bit(index);
        if (!isBlank(value)) m_filled |= bit(index);
    }
    bool Has(int index) const { return (m_has & bit(index)) != 0; }
    bool Filled(int index) const { return (m_filled & bit(index)) != 0; }

private:
    static quint64 bit(int index) { return quint64(1) << (index - 1); }
    quint64 m_has = 0;
    quint64 m_filled = 0;
};

bool isEmptyOrZero(QStringView v)
{
    // A value of one character or more that begins with a printable ASCII
    // character other than "0" is neither.
    if (!v.isEmpty() && v.front().unicode() > u' ' && v.front().unicode() < 0x7F && v.front() != QLatin1Char('0'))
        return false;
    const QStringView t = v.trimmed();
    return t.isEmpty() || t == QLatin1String("0");
}

// A value kept across writes to the fields, which may move the text a view
// shows: a person's values are short, so mostly without an allocation.
class TKeptValue
{
public:
    TKeptValue() = default;
    explicit TKeptValue(QStringView value) { Set(value); }
    void Set(QStringView value)
    {
        m_text.clear();
        if (!value.isEmpty()) m_text.append(value.utf16(), value.size());
    }
    QStringView View() const { return QStringView(m_text.data(), m_text.size()); }

private:
    QVarLengthArray<char16_t, 64> m_text;
};

// The person's fields as the finishing routines below see them, over a
// working copy of a sheet (names compared ignoring ASCII case, the first line
// of a name found, written and removed; sorted by Sort) or over a converter's
// working list (each code once, exact, in no order; Sort leaves it so: its
// lines are sorted when they go into the document). ForEach and RemoveIf
// see the live lines in the same order.
class TSheetCopyFields
{
public:
    // Walks over the sorted lines see a page's lines together.
    static constexpr bool Sorted = true;

    explicit TSheetCopyFields(TFieldSheet& sheet) : m_sheet(sheet) {}

    void Sort() { m_sheet.Sort(); }
    template <class TVisit> void ForEach(const TVisit& visit) const
    {
        for (int i = 0; i < m_sheet.Count(); ++i)
            if (m_sheet.Live(i)) visitLine(i, visit);
    }
    template <class TPredicate> void RemoveIf(const TPredicate& remove)
    {
        for (int i = 0; i < m_sheet.Count(); ++i)
            if (m_sheet.Live(i) && visitLine(i, remove)) m_sheet.Remove(i);
    }
    // The same with each line's mark (see TFieldList::ForEachMarked): a
    // sheet keeps none, so mark(name) is asked for every line.
    template <class TMark, class TVisit> void ForEachMarked(const void*, const TMark& mark, const TVisit& visit) const
    {
        ForEach([&](QStringView name, QStringView value) { visit(mark(name), name, value); });
    }
    template <class TMark, class TPredicate> void RemoveIfMarked(const void*, const TMark& mark, const TPredicate& remove)
    {
        RemoveIf([&](QStringView name, QStringView value) { return remove(mark(name), name, value); });
    }
    bool Has(QStringView name) const { return m_sheet.Find(name) >= 0; }
    QStringView ValueView(QStringView name) const { return m_sheet.ValueViewOf(name); }
    void SetValue(QStringView name, QStringView value) { m_sheet.Set(name, value); }
    void Remove(QStringView name) { m_sheet.Remove(m_sheet.Find(name)); }

private:
    // visit(name, value) of line i; a line without "=" is all name.
    template <class TVisit> auto visitLine(int i, const TVisit& visit) const
    {
        const QString& line = m_sheet.Line(i);
        const qsizetype name = nameSizeUpTo(line, line.size());
        const QStringView whole(line);
        return visit(whole.left(name), name < line.size() ? whole.mid(name + 1) : QStringView());
    }

    TFieldSheet& m_sheet;
};

class TListFields
{
public:
    static constexpr bool Sorted = false;

    explicit TListFields(TFieldList& list) : m_list(list) {}

    void Sort() {}
    template <class TVisit> void ForEach(const TVisit& visit) const { m_list.ForEach(visit); }
    template <class TPredicate> void RemoveIf(const TPredicate& remove) { m_list.RemoveIf(remove); }
    template <class TMark, class TVisit> void ForEachMarked(const void* tag, const TMark& mark, const TVisit& visit)
    {
        m_list.ForEachMarked(tag, mark, visit);
    }
    template <class TMark, class TPredicate> void RemoveIfMarked(const void* tag, const TMark& mark, const TPredicate& remove)
    {
        m_list.RemoveIfMarked(tag, mark, remove);
    }
    // The working list holds no empty value.
    bool Has(QStringView name) const { return !m_list.ValueView(name).isEmpty(); }
    QStringView ValueView(QStringView name) const { return m_list.ValueView(name); }
    void SetValue(QStringView name, QStringView value) { m_list.SetValues(name, value); }
    void Remove(QStringView name) { m_list.SetValues(name, QStringView()); }

private:
    TFieldList& m_list;
};

// What the finishing walks below see of a line's code, made once per code
// from its text alone (see TFieldList::ForEachMarked) by lineMark.
namespace marks
{
// What the clean-up does with the line: keep it, remove it, or ask goes()
// (a fund code field; a short name, whose head takes in the value).
constexpr quint32 Keep = 0, Goes = 1, FundCode = 2, AskValue = 3, RemovalBits = 3;
constexpr quint32 HeaderRow = 1u << 2;      // isHeaderRowCode: no content of its page
constexpr quint32 Identification = 1u << 3; // isPageIdentification
constexpr quint32 PageCount = 1u << 4;      // isPageCount
constexpr quint32 NoOpening = 1u << 5;      // a line the page headers' walk notes no page of
// A page of "0", a sheet letter and four digits, as the converters write
// every code: the letter upper-cased (0 for "A") and the instance's number;
// 0 for another page.
constexpr quint32 Plain = 1u << 6;
constexpr int LetterShift = 7, NumberShift = 12;
constexpr quint32 PageBits = Plain | 31u << LetterShift | 0x3FFFu << NumberShift;
// The code's index among TKnownCodes, 0 for another.
constexpr int KnownShift = 26;
constexpr quint32 KnownBits = 63u << KnownShift;

// The Plain page bits of name's first six characters.
quint32 plainPage(QStringView name)
{
    if (name.size() < 6 || name[0] != QLatin1Char('0')) return 0;
    const char16_t letter = upperAscii(name[1]);
    if (letter < 'A' || letter > 'Z') return 0;
    quint32 number = 0;
    for (int k = 2; k < 6; ++k) {
        const char16_t d = name[k].unicode();
        if (d < u'0' || d > u'9') return 0;
        number = number * 10 + (d - u'0');
    }
    return Plain | quint32(letter - u'A') << LetterShift | number << NumberShift;
}
// The sheet letter and the kth digit (0 to 3) of a Plain page.
char16_t letterOf(quint32 page) { return static_cast<char16_t>(u'A' + (page >> LetterShift & 31u)); }
char16_t digitOf(quint32 page, int k)
{
    static constexpr quint32 Tens[4] = {1000, 100, 10, 1};
    return static_cast<char16_t>(u'0' + (page >> NumberShift & 0x3FFFu) / Tens[k] % 10);
}
int knownOf(quint32 mark) { return static_cast<int>(mark >> KnownShift); }
} // namespace marks

// The page instances of a person's lines by their first six characters
// (compared as samePage does), each with whether a line of it is other than
// a header field.
class TPageContents
{
public:
    // Lines of a sorted walk stand together by page: only the page of the
    // line before is compared. The room is kept from person to person.
    // byLine: the page of each line is noted for HasContent; without it only
    // HasContentOf answers.
    void Reset(bool sorted, bool byLine)
    {
        m_sorted = sorted;
        m_byLine = byLine;
        m_pages.clear();
        m_pageOfLine.clear();
        m_hit = 0;
    }
    // Taken for every line of a person: its common case inline in the walk.
    [[gnu::always_inline]] void Add(QStringView name)
    {
        // A name shorter than six characters is no header field and shares a
        // page only with names like it.
        const QStringView text = name.left(6);
        // Mostly the page of the line before, character for character, and
        // one already known to hold content.
        if (!m_pages.empty() && sameText(m_pages.back().View(), text)) {
            TPage& page = m_pages.back();
            if (!page.content) page.content = !isHeaderRowCode(name.left(13));
            if (m_byLine) m_pageOfLine.push_back(static_cast<int>(m_pages.size()) - 1);
            return;
        }
        addOther(text, !isHeaderRowCode(name.left(13)));
    }
    // Add of a line whose code has the mark (see lineMark): a line of the
    // page before is told by its page bits.
    [[gnu::always_inline]] void AddMarked(quint32 mark, QStringView name)
    {
        const quint32 page = mark & marks::PageBits;
        const bool content = (mark & marks::HeaderRow) == 0;
        if (page != 0 && !m_pages.empty() && m_pages.back().plain == page) {
            if (content) m_pages.back().content = true;
            if (m_byLine) m_pageOfLine.push_back(static_cast<int>(m_pages.size()) - 1);
            return;
        }
        addOther(name.left(6), content);
    }
    // Is page (a Plain page's bits) the last page noted, with content?
    bool LastHolds(quint32 page) const
    {
        return !m_pages.empty() && m_pages.back().plain == page && m_pages.back().content;
    }
    // Does the page of the nth line added hold content?
    bool HasContent(size_t line) const { return m_pages[static_cast<size_t>(m_pageOfLine[line])].content; }
    // Does the page of a line added under name hold content? The lines may
    // be asked in another order than they were added.
    bool HasContentOf(QStringView name)
    {
        const QStringView text = name.left(6);
        if (m_hit < m_pages.size() && sameText(m_pages[m_hit].View(), text)) return m_pages[m_hit].content;
        const TPage page = pageOf(text);
        for (size_t k = m_pages.size(); k-- > 0;)
            if (same(m_pages[k], page)) {
                m_hit = k;
                return m_pages[k].content;
            }
        return true; // no line of such a page was added: nothing to drop
    }
    // Does every page hold content (no line to remove)?
    bool AllHaveContent() const
    {
        return std::all_of(m_pages.begin(), m_pages.end(), [](const TPage& p) { return p.content; });
    }

private:
    // Add of a line of another page than the line before.
    [[gnu::noinline]] void addOther(QStringView text, bool content)
    {
        const TPage page = pageOf(text);
        int at = -1;
        if (!m_pages.empty() && same(m_pages.back(), page))
            at = static_cast<int>(m_pages.size()) - 1;
        else if (!m_sorted)
            for (int k = static_cast<int>(m_pages.size()) - 2; k >= 0 && at < 0; --k)
                if (same(m_pages[static_cast<size_t>(k)], page)) at = k;
        if (at < 0) {
            at = static_cast<int>(m_pages.size());
            m_pages.push_back(page);
        }
        if (content) m_pages[static_cast<size_t>(at)].content = true;
        if (m_byLine) m_pageOfLine.push_back(at);
    }

    struct TPage
    {
        // The page's characters (six at most), kept: the lines' texts may
        // move while the pages are noted.
        std::array<char16_t, 6> text;
        qsizetype size;
        // An ASCII page's characters in capitals, a byte each, and its size
        // above them; 0 for a page of other characters.
        quint64 key;
        // Its page bits (see marks::plainPage), 0 for another page.
        quint32 plain;
        bool content;
        QStringView View() const { return QStringView(text.data(), size); }
    };
    static TPage pageOf(QStringView page)
    {
        TPage made{{}, page.size(), 0, marks::plainPage(page), false};
        std::copy_n(page.utf16(), page.size(), made.text.begin());
        // A page of digits is told apart by its bits alone (see same).
        if (made.plain != 0) return made;
        quint64 key = quint64(page.size()) << 48;
        for (qsizetype k = 0; k < page.size(); ++k) {
            const char16_t c = page[k].unicode();
            if (c >= 0x80) return made;
            key |= quint64(upperAscii(QChar(c))) << (8 * k);
        }
        made.key = key;
        return made;
    }
    static bool sameText(QStringView a, QStringView b)
    {
        if (a.size() != b.size()) return false;
        if (a.size() == 6) {
            // A page of six characters (every code's) in two reads each.
            quint64 a8, b8;
            quint32 a4, b4;
            std::memcpy(&a8, a.utf16(), 8);
            std::memcpy(&b8, b.utf16(), 8);
            std::memcpy(&a4, a.utf16() + 4, 4);
            std::memcpy(&b4, b.utf16() + 4, 4);
            return a8 == b8 && a4 == b4;
        }
        for (qsizetype k = 0; k < a.size(); ++k)
            if (a[k] != b[k]) return false;
        return true;
    }
    // samePage of the two, through their keys where both have one.
    static bool same(const TPage& a, const TPage& b)
    {
        // Two pages of "0", a letter and four digits are the same when their
        // bits are; such a page is no other page's (in capitals it is that
        // text).
        if (a.plain != 0 || b.plain != 0) return a.plain == b.plain;
        if (a.key != 0 && b.key != 0) return a.key == b.key;
        return samePage(a.View(), b.View());
    }

    bool m_sorted = true;
    bool m_byLine = true;
    size_t m_hit = 0; // the page HasContentOf found last
    std::vector<TPage> m_pages;
    std::vector<int> m_pageOfLine;
};

// The identification field of a page header and the page counts of the
// header page: "0" + sheet + instance + "B00" + n + "A", "0A0001C0nnA".
bool isPageIdentification(QStringView name)
{
    if (name.size() != 11) return false;
    const char16_t sheetLetter = upperAscii(name[1]);
    return sheetLetter >= 'B' && sheetLetter <= 'Q' && upperAscii(name[6]) == 'B' && name[7] == QLatin1Char('0') &&
           name[8] == QLatin1Char('0') && name[9] >= QLatin1Char('2') && name[9] <= QLatin1Char('7') &&
           upperAscii(name[10]) == 'A';
}

// Is name one of the page counts "0A0001C020A" to "0A0001C035A", ignoring
// ASCII case?
bool isPageCount(QStringView name)
{
    if (name.size() != 11 || upperAscii(name[1]) != 'A') return false;
    const QString& first = pageCountField(20);
    for (qsizetype k = 0; k < 11; ++k)
        if (k != 1 && k != 8 && k != 9 && upperAscii(name[k]) != first[k].unicode()) return false;
    const int n = (name[8].unicode() - u'0') * 10 + (name[9].unicode() - u'0');
    return name[8].isDigit() && name[9].isDigit() && n >= 20 && n <= 35;
}

// The walk of the page headers over a person's lines: the pages the lines
// open (characters 3-6 upper-cased, of sheets B to Q, after "0000"), and
// whether a line is one the headers replace (an identification or a page
// count). A walk made at the end of the clean-up serves the headers when no
// such line stands and no line goes after it.
class THeaderWalk
{
public:
    void Reset()
    {
        m_openings = TPageOpenings();
        m_replaced = false;
        m_lastSheet = -1;
        m_lastRawSet = false;
        m_lastPage = 0;
        m_idsMet = {};
        m_idsKept = false;
    }
    // The identification values as the working list's walk meets them
    // (identificationFields() k), for the page headers: kept by KeepIds
    // before the list changes, given by Ids until the next Reset.
    void NoteId(int k, QStringView value) { m_idsMet[static_cast<size_t>(k)] = value; }
    void KeepIds()
    {
        for (size_t k = 0; k < m_ids.size(); ++k) m_ids[k].Set(m_idsMet[k]);
        m_idsKept = true;
    }
    const TKeptValue* Ids() const { return m_idsKept ? m_ids.data() : nullptr; }
    // Notes the line of name; true for an identification field, which goes.
    // Taken for every line of a person: its common case inline in the walk.
    [[gnu::always_inline]] bool Visit(QStringView name)
    {
        // Identification fields are of 11 characters: the others are not
        // looked at for one.
        if (name.size() == 11 && isPageIdentification(name)) {
            m_replaced = true;
            return true;
        }
        // Mostly a line of the page of the line before, character for
        // character: characters 2 to 6 as they stand, of a name of at least
        // six (the last noted line's size), before any is upper-cased.
        if (m_lastRawSet && name.size() >= 6) {
            quint64 raw8;
            quint16 raw2;
            std::memcpy(&raw8, name.utf16() + 1, sizeof raw8);
            std::memcpy(&raw2, name.utf16() + 5, sizeof raw2);
            if (raw8 == m_lastRaw8 && raw2 == m_lastRaw2) return false;
        }
        visitOther(name);
        return false;
    }
    // Visit of a line whose code has the mark (see lineMark): a line of the
    // page noted last is told by its page bits.
    [[gnu::always_inline]] bool VisitMarked(quint32 mark, QStringView name)
    {
        if (mark & marks::Identification) {
            m_replaced = true;
            return true;
        }
        const quint32 page = mark & marks::PageBits;
        if (page != 0 && page == m_lastPage) return false;
        visitOtherMarked(mark, name);
        return false;
    }
    // Would VisitMarked of another line of mark (no identification or page
    // count) change nothing, after this one?
    bool Quiet(quint32 mark) const
    {
        const quint32 page = mark & marks::PageBits;
        return (mark & marks::NoOpening) != 0 || (page != 0 && page == m_lastPage);
    }
    // Does a line stand that the headers replace?
    bool Replaces() const { return m_replaced; }
    TPageOpenings& Openings() { return m_openings; }

private:
    // Visit of a line that is no identification field and not of the page
    // noted last as it stands.
    [[gnu::noinline]] void visitOther(QStringView name)
    {
        const qsizetype size = std::min<qsizetype>(name.size(), 12);
        if (size < 2) return;
        const char16_t letter = upperAscii(name[1]);
        if (letter < 'B' || letter > 'Q') {
            if (letter == 'A' && isPageCount(name)) m_replaced = true;
            return;
        }
        if (size == 11 && name[7] == QLatin1Char('0') && name[8] == QLatin1Char('0') && name[9] == QLatin1Char('1') &&
            upperAscii(name[10]) == 'A')
            return; // the page number field
        const int sheet = letter - 'B';
        const qsizetype instanceSize = std::min<qsizetype>(4, size - 2);
        char16_t instance[4];
        // The instance as one number, a character in 16 bits (a shorter one
        // told apart by its size).
        quint64 key = 0;
        for (qsizetype k = 0; k < instanceSize; ++k) {
            instance[k] = upperAscii(name[2 + k]);
            key = key << 16 | instance[k];
        }
        // Mostly a line of the page of the line before.
        if (sheet == m_lastSheet && instanceSize == m_lastSize && key == m_lastKey) return;
        m_lastSheet = sheet;
        m_lastSize = instanceSize;
        m_lastKey = key;
        m_lastPage = 0;
        m_lastRawSet = instanceSize == 4;
        if (m_lastRawSet) {
            std::memcpy(&m_lastRaw8, name.utf16() + 1, sizeof m_lastRaw8);
            std::memcpy(&m_lastRaw2, name.utf16() + 5, sizeof m_lastRaw2);
        }
        m_openings.Note(sheet, QStringView(instance, instanceSize));
    }
    // VisitMarked of a line that is no identification field and not of the
    // page noted last by its page bits.
    [[gnu::noinline]] void visitOtherMarked(quint32 mark, QStringView name)
    {
        if (mark & marks::PageCount) m_replaced = true;
        if (mark & marks::NoOpening) return;
        const quint32 page = mark & marks::PageBits;
        if (page == 0) {
            visitOther(name);
            return;
        }
        // A sheet B to Q (others open nothing) and four digits.
        const int sheet = marks::letterOf(page) - u'B';
        char16_t instance[4];
        quint64 key = 0;
        for (int k = 0; k < 4; ++k) {
            instance[k] = marks::digitOf(page, k);
            key = key << 16 | instance[k];
        }
        m_lastPage = page;
        if (sheet == m_lastSheet && m_lastSize == 4 && key == m_lastKey) return;
        m_lastSheet = sheet;
        m_lastSize = 4;
        m_lastKey = key;
        m_lastRawSet = true;
        std::memcpy(&m_lastRaw8, name.utf16() + 1, sizeof m_lastRaw8);
        std::memcpy(&m_lastRaw2, name.utf16() + 5, sizeof m_lastRaw2);
        m_openings.Note(sheet, QStringView(instance, 4));
    }

    TPageOpenings m_openings;
    bool m_replaced = false;
    // The sheet and instance of the line noted last.
    int m_lastSheet = -1;
    qsizetype m_lastSize = 0;
    quint64 m_lastKey = 0;
    // Its characters 2 to 6 as they stood, when it had four of instance.
    bool m_lastRawSet = false;
    quint64 m_lastRaw8 = 0;
    quint16 m_lastRaw2 = 0;
    // Its page bits, when a marked line noted it or found it noted; else 0.
    quint32 m_lastPage = 0;
    std::array<QStringView, 6> m_idsMet{};
    std::array<TKeptValue, 6> m_ids;
    bool m_idsKept = false;
};

// The mark of a line of code name for the walks below (see marks).
quint32 lineMark(QStringView name)
{
    quint32 mark = marks::Keep;
    if (name.size() < 13) {
        if (name.size() < 2 || onListedSheet(name)) mark = marks::AskValue;
    } else if (name.size() == 13 && onListedSheet(name) && onListedRow(name)) {
        if (pageFreeCodeIn(name, AlwaysRemoved))
            mark = marks::Goes;
        else if (pageFreeCodeIn(name, FundCodeFields))
            mark = marks::FundCode;
    }
    if (isHeaderRowCode(name.left(13))) mark |= marks::HeaderRow;
    if (isPageIdentification(name)) mark |= marks::Identification;
    if (isPageCount(name)) mark |= marks::PageCount;
    // The lines THeaderWalk::visitOther notes no page of.
    const char16_t letter = name.size() < 2 ? 0 : upperAscii(name[1]);
    if (letter < 'B' || letter > 'Q' ||
        (name.size() == 11 && name[7] == QLatin1Char('0') && name[8] == QLatin1Char('0') &&
         name[9] == QLatin1Char('1') && upperAscii(name[10]) == 'A'))
        mark |= marks::NoOpening;
    mark |= quint32(TKnownCodes::Get().IndexOf(name)) << marks::KnownShift;
    return mark | marks::plainPage(name);
}
// The tag of lineMark's marks on the working list.
const char LineMarks = 0;

// Does a line of mark go in the clean-up? fundGoes answers for a fund code
// field (its name is its head, given with the line's value), goes for the
// other lines its code alone does not tell.
template <class TFundGoes, class TGoes>
[[gnu::always_inline]] inline bool markedGoes(quint32 mark, QStringView name, QStringView value, const TFundGoes& fundGoes, const TGoes& goes)
{
    switch (mark & marks::RemovalBits) {
    case marks::Keep: return false;
    case marks::Goes: return true;
    case marks::FundCode: return fundGoes(name, &value);
    default: return goes(name, value);
    }
}

// walk: when given, Reset and made over the lines that stay; answers whether
// it holds them all (no line went after it).
template <class TFields> bool cleanUp(TFields& fields, THeaderWalk* walk = nullptr)
{
    // 1.
    fields.Sort();
    const TKeptValue fundCode(fields.ValueView(u"0A0001C613A"));
    const bool hasFund = !isBlank(fundCode.View());
    // 2. and 3. in one walk: the amount and reason fields of a fund code
    // field share its characters 1-11 (sheet part and row) and end in "CA"
    // and "AA"; none of them is a field that always goes. Without a fund
    // code every fund code field goes. With one, a code field without an
    // amount or a reason goes; the others take the fund code, in the order
    // of the lines. The writes change no line looked up here.
    thread_local std::vector<TLineHead> kept;
    kept.clear();
    // On the working list (in no order, each line counted wherever it
    // stands) the pages and the page headers' walk are made over the lines
    // as they stay here and as steps 4 and 5 add them, unless a reason field
    // stands already (step 5 removes it again); see step 6.
    thread_local TPageContents contents;
    TPageContents& pages = contents;
    // The working list's walk notes which of the known codes stand (each
    // code once, exactly): the steps below look them up on a sheet.
    const TKnownCodes& known = TKnownCodes::Get();
    TKnownLines standing;
    constexpr bool gathered = !TFields::Sorted;
    bool reasonsStand = false;
    if (!gathered)
        for (int n = 1; n <= 6 && !reasonsStand; ++n) reasonsStand = fields.Has(reasonField(n));
    // A walk made early is of no use when a reason field stands (found by
    // the walk on the working list); the pages are then noted again below.
    bool early = !TFields::Sorted && walk != nullptr && !reasonsStand;
    // The early walk finds a page's lines by their names (HasContentOf).
    pages.Reset(TFields::Sorted, !early);
    if (early) walk->Reset();
    const auto stays = [&pages, walk](QStringView name) {
        pages.Add(name);
        walk->Visit(name);
    };
    // A fund code field of head; value: the line's own, when it is the
    // field's (null when the line's name is not all of head).
    const auto fundGoes = [&fields, hasFund, &fundCode](QStringView head, const QStringView* value) {
        if (!hasFund) return true;
        TLineHead probe;
        std::copy_n(head.utf16(), 13, probe.begin());
        probe[11] = u'C';
        const bool noAmount = isEmptyOrZero(fields.ValueView(QStringView(probe.data(), 13)));
        probe[11] = u'A';
        if (noAmount && isEmptyOrZero(fields.ValueView(QStringView(probe.data(), 13)))) return true;
        // A line of the working list is the only one of its code: one that
        // holds the fund code already needs no write (the converters write
        // it so).
        if (gathered && value != nullptr && *value == fundCode.View()) return false;
        probe[11] = head[11].unicode();
        kept.push_back(probe);
        return false;
    };
    const auto goes = [&fundGoes](QStringView name, QStringView value) {
        // Both sets hold codes of a few sheets only: another sheet's line is
        // not looked at further.
        // The head's sheet letter is the name's own when the name has one.
        if (name.size() >= 2 && !onListedSheet(name)) return false;
        TLineHead room;
        const QStringView head = lineHead(name, value, room);
        if (head.isEmpty() || !onListedSheet(head) || !onListedRow(head)) return false;
        if (pageFreeCodeIn(head, AlwaysRemoved)) return true;
        return pageFreeCodeIn(head, FundCodeFields) && fundGoes(head, nullptr);
    };
    // Each line's code is classed once (lineMark); goes is asked only for
    // the lines whose code alone does not tell.
    if (early) {
        // Most lines are of content on the page of the line before, which
        // the pages and the headers' walk hold already: such a line (its
        // mark but the page's bits all clear) is passed over.
        constexpr quint32 Looked = marks::RemovalBits | marks::HeaderRow | marks::Identification |
                                   marks::PageCount | marks::PageBits | marks::KnownBits;
        quint32 passed = ~quint32(0);
        fields.RemoveIfMarked(&LineMarks, lineMark,
                              [&](quint32 mark, QStringView name, QStringView value) {
                                  if ((mark & Looked) == passed) return false;
                                  if (markedGoes(mark, name, value, fundGoes, goes)) return true;
                                  const int knownAt = marks::knownOf(mark);
                                  standing.Note(knownAt, value);
                                  if (const unsigned id = static_cast<unsigned>(knownAt - known.firstId); id < 6)
                                      walk->NoteId(static_cast<int>(id), value);
                                  pages.AddMarked(mark, name);
                                  walk->VisitMarked(mark, name);
                                  const quint32 page = mark & marks::PageBits;
                                  passed = page != 0 && (mark & Looked) == page && pages.LastHolds(page) &&
                                                   walk->Quiet(mark)
                                               ? page
                                               : ~quint32(0);
                                  return false;
                              });
        for (int n = 0; n < 6 && !reasonsStand; ++n) reasonsStand = standing.Has(known.reasons[n]);
        if (reasonsStand) {
            early = false;
            pages.Reset(TFields::Sorted, true);
        } else {
            // Before the first write below: the values met are the list's.
            // None of the writes up to the headers is of an identification
            // field (see TKnownCodes::firstId), and a page that goes makes
            // the walk again without them.
            walk->KeepIds();
        }
    } else {
        fields.RemoveIfMarked(&LineMarks, lineMark, [&](quint32 mark, QStringView name, QStringView value) {
            if (markedGoes(mark, name, value, fundGoes, goes)) return true;
            if (gathered) standing.Note(marks::knownOf(mark), value);
            return false;
        });
        if (gathered)
            for (int n = 0; n < 6 && !reasonsStand; ++n) reasonsStand = standing.Has(known.reasons[n]);
    }
    for (const TLineHead& name : kept) fields.SetValue(QStringView(name.data(), 13), fundCode.View());
    // 4. Later groups see the targets written by earlier ones.
    const std::vector<TZeroGroup>& groups = zeroGroups();
    for (size_t k = 0; k < groups.size(); ++k) {
        const TZeroGroup& g = groups[k];
        const TKnownCodes::TGroup& at = known.groups[k];
        if (gathered ? standing.Has(at.target) : fields.Has(g.target)) continue;
        for (size_t i = 0; i < g.sources.size(); ++i)
            if (gathered ? standing.Filled(at.sources[static_cast<qsizetype>(i)])
                         : !isBlank(fields.ValueView(g.sources[i]))) {
                fields.SetValue(g.target, u"0");
                standing.Note(at.target, u"0");
                if (early) stays(g.target);
                break;
            }
    }
    // 5. The reason characters, one a field; a blank is kept as a blank value.
    const TKeptValue reason(fields.ValueView(u"0D0001C0457AA"));
    for (int n = 1; n <= 6 && reasonsStand; ++n) {
        const QString& name = reasonField(n);
        while (fields.Has(name)) fields.Remove(name);
    }
    for (int n = 1; n <= 6 && n <= reason.View().size(); ++n) {
        fields.SetValue(reasonField(n), reason.View().mid(n - 1, 1));
        if (early) stays(reasonField(n));
    }
    // 6. Page instances that hold nothing but header fields.
    fields.Sort();
    if (early) {
        // The pages were noted in the order the lines were met, not that of
        // the list: a page to drop has its lines found by their names, and
        // the page headers' walk is made again over the lines that stay.
        if (!pages.AllHaveContent()) {
            walk->Reset();
            fields.RemoveIfMarked(&LineMarks, lineMark, [&pages, walk](quint32 mark, QStringView name, QStringView) {
                if (!pages.HasContentOf(name)) return true;
                walk->VisitMarked(mark, name);
                return false;
            });
        }
        return true;
    }
    if (walk != nullptr) {
        // The page headers' walk in the same one.
        walk->Reset();
        fields.ForEachMarked(&LineMarks, lineMark, [&pages, walk](quint32 mark, QStringView name, QStringView) {
            pages.AddMarked(mark, name);
            walk->VisitMarked(mark, name);
        });
    } else {
        fields.ForEachMarked(&LineMarks, lineMark,
                             [&pages](quint32 mark, QStringView name, QStringView) { pages.AddMarked(mark, name); });
    }
    const bool allStay = pages.AllHaveContent();
    size_t line = 0;
    if (!allStay) fields.RemoveIf([&pages, &line](QStringView, QStringView) { return !pages.HasContent(line++); });
    // 7.
    fields.Sort();
    return allStay;
}

// walked: the walk the clean-up made of the lines as they stand, or null.
template <class TFields> void setPageHeaders(TFields& fields, THeaderWalk* walked = nullptr)
{
    // 1.
    fields.Sort();
    THeaderWalk walk;
    if (walked == nullptr || walked->Replaces()) {
        for (int n = 20; n <= 35; ++n) fields.Remove(pageCountField(n));
        // 2. and 4. in one walk of the lines. Only the identification fields
        // of row group B go: the D sheet's row group C holds the reason
        // characters under the same numbers. The pages are counted in the
        // order a sorted walk meets them; the working list's are put in that
        // order first. The headers written below do not count as pages.
        walk.Reset();
        fields.RemoveIfMarked(&LineMarks, lineMark,
                              [&walk](quint32 mark, QStringView name, QStringView) { return walk.VisitMarked(mark, name); });
        walked = &walk;
    }
    // 3. The values the clean-up's walk kept, or looked up.
    std::array<TKeptValue, 6> looked;
    const TKeptValue* ids = walked->Ids();
    if (ids == nullptr) {
        for (size_t k = 0; k < looked.size(); ++k) looked[k].Set(fields.ValueView(identificationFields()[k]));
        ids = looked.data();
    }
    int counts[16] = {};
    walked->Openings().ForEachOpened(!TFields::Sorted, [&](int sheet, QStringView instance) {
        ++counts[sheet];
        const char16_t letter = static_cast<char16_t>(u'B' + sheet);
        const bool firstSix = letter <= 'E' || letter == 'Q';
        const int first = firstSix ? 1 : 2;
        // "0" + letter + instance + "B00" + (first + k) + "A".
        char16_t header[11];
        char16_t* p = header;
        *p++ = u'0';
        *p++ = letter;
        p = std::copy_n(instance.utf16(), instance.size(), p);
        *p++ = u'B';
        *p++ = u'0';
        *p++ = u'0';
        char16_t* const number = p++;
        *p++ = u'A';
        for (int k = 0; k < 6; ++k) {
            *number = static_cast<char16_t>(u'0' + first + k);
            fields.SetValue(QStringView(header, p - header), ids[k].View());
        }
    });
    // 5.
    for (int k = 0; k < 16; ++k)
        if (counts[k] > 0) {
            char16_t digits[24];
            fields.SetValue(pageCountField(20 + k), IntText(counts[k], digits));
        }
    // 6.
    fields.Sort();
}

} // namespace

void CleanUpPersonSheet(TStringList& sheet)
{
    TFieldSheet work = TFieldSheet::TakeFrom(sheet);
    TSheetCopyFields fields(work);
    cleanUp(fields);
    work.MoveTo(sheet);
}

void CleanUpPersonSheet(TFieldList& list)
{
    TListFields fields(list);
    cleanUp(fields);
}

void SetPageHeaders(TStringList& sheet)
{
    TFieldSheet work = TFieldSheet::TakeFrom(sheet);
    TSheetCopyFields fields(work);
    setPageHeaders(fields);
    work.MoveTo(sheet);
}

void SetPageHeaders(TFieldList& list)
{
    TListFields fields(list);
    setPageHeaders(fields);
}

void FinishPersonSheet(TStringList& sheet)
{
    // The clean-up leaves the sheet sorted, as the page headers begin.
    TFieldSheet work = TFieldSheet::TakeFrom(sheet);
    TSheetCopyFields fields(work);
    THeaderWalk walk;
    setPageHeaders(fields, cleanUp(fields, &walk) ? &walk : nullptr);
    work.MoveTo(sheet);
}

void FinishPersonSheet(TFieldList& list)
{
    TListFields fields(list);
    thread_local THeaderWalk walk;
    setPageHeaders(fields, cleanUp(fields, &walk) ? &walk : nullptr);
}

void AddRequiredZeroFields(TStringList& sheet)
{
    if (sheet.IndexOfName(QStringLiteral("0C0001C0027CA")) < 0) sheet.Add(QStringLiteral("0C0001C0027CA=0"));
    sheet.Sort();
}

} // namespace returns::Form_A0708
