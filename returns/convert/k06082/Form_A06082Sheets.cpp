#include "returns/convert/k06082/Form_A06082.h"

#include "library/CommonTypesMoney.h"
#include "returns/FieldSheet.h"
#include "returns/convert/SheetTools.h"

#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <string_view>

using namespace std::string_view_literals;

namespace returns::Form_A06082
{

namespace
{

// value * 10^-shift rounded half to even (shift > 0), exactly.
qint64 shiftHalfEven(__int128 value, int shift)
{
    __int128 divisor = 1;
    for (int k = 0; k < shift; ++k)
        divisor *= 10;
    __int128 quotient = value / divisor;
    const __int128 remainder = value % divisor;
    const __int128 twice = (remainder < 0 ? -remainder : remainder) * 2;
    if (twice > divisor || (twice == divisor && quotient % 2 != 0)) quotient += value < 0 ? -1 : 1;
    return static_cast<qint64>(quotient);
}

// One computed field of sheets E, G, I, K and L: a rounded product of one
// component row, or a row less one or two others, all on the code's own
// instance and row group.
struct TComputed
{
    const char* key;
    int a, b, c; // product: r(a, rate); difference: a - b - c (0 for none)
    TRate rate;  // zero for a difference
};

const TComputed PageComputed[] = {
    {"0E0173CA", 172, 0, 0, Rate("0.18")},       {"0E0174CA", 172, 0, 0, Rate("0.07")},
    {"0E0175CA", 172, 0, 0, Rate("0.04")},       {"0E0184CA", 183, 0, 0, Rate("0.1")},
    {"0E0186CA", 185, 0, 0, Rate("0.15")},       {"0E0188CA", 187, 0, 0, Rate("0.03")},
    {"0E0190CA", 189, 0, 0, Rate("0.015")},      {"0E0192CA", 191, 0, 0, Rate("0.04")},
    {"0G0237CA", 236, 0, 0, Rate("0.18")},       {"0G0239CA", 238, 0, 0, Rate("0.11")},
    {"0G0241CA", 240, 0, 0, Rate("0.07")},       {"0G0242CA", 240, 0, 0, Rate("0.04")},
    {"0G0253CA", 252, 0, 0, Rate("0.05")},       {"0G0255CA", 254, 0, 0, Rate("0.1")},
    {"0G0257CA", 256, 0, 0, Rate("0.15")},       {"0G0259CA", 258, 0, 0, Rate("0.03")},
    {"0G0261CA", 260, 0, 0, Rate("0.01")},       {"0G0263CA", 262, 0, 0, Rate("0.015")},
    {"0G0265CA", 264, 0, 0, Rate("0.04")},       {"0I0305CA", 302, 0, 0, Rate("0.03")},
    {"0I0306CA", 302, 0, 0, Rate("0.29")},       {"0I0307CA", 302, 0, 0, Rate("0.18")},
    {"0I0308CA", 302, 0, 0, Rate("0.07")},       {"0I0309CA", 306, 307, 308, {}},
    {"0I0318CA", 317, 0, 0, Rate("0.29")},       {"0I0319CA", 317, 0, 0, Rate("0.18")},
    {"0I0320CA", 317, 0, 0, Rate("0.07")},       {"0I0321CA", 318, 319, 320, {}},
    {"0I0323CA", 322, 0, 0, Rate("0.03")},       {"0K0359CA", 358, 0, 0, Rate("0.35")},
    {"0K0360CA", 358, 0, 0, Rate("0.2")},        {"0K0361CA", 358, 359, 360, {}},
    {"0K0364CA", 363, 0, 0, Rate("0.99099099")}, {"0K0365CA", 363, 364, 0, {}},
    {"0K0367CA", 366, 0, 0, Rate("0.733333")},   {"0K0368CA", 366, 367, 0, {}},
    {"0K0374CA", 373, 0, 0, Rate("0.55")},       {"0K0375CA", 373, 374, 0, {}},
    {"0K0377CA", 376, 0, 0, Rate("0.636363")},   {"0K0378CA", 376, 377, 0, {}},
    {"0K0381CA", 380, 0, 0, Rate("0.99099")},    {"0K0382CA", 380, 381, 0, {}},
    {"0K0384CA", 383, 0, 0, Rate("0.733333")},   {"0K0385CA", 383, 384, 0, {}},
    {"0L0392CA", 391, 0, 0, Rate("0.11")},       {"0L0394CA", 393, 0, 0, Rate("0.15")},
    {"0L0396CA", 395, 0, 0, Rate("0.04")},
};

// A component of a total of sheets B and C, always on instance 1.
struct TPart
{
    char sheet, group;
    int from, to;
    char column;
};

// The totals of sheets B and C (sums of runs of rows), by their row keys.
struct TSum
{
    const char* key;
    std::vector<TPart> parts;
};
const TSum InstanceOneSums[] = {
    {"0B0109DA", {{'B', 'C', 91, 108, 'B'}}},
    {"0C0116DA", {{'B', 'C', 81, 87, 'D'}, {'B', 'C', 89, 90, 'D'}, {'B', 'C', 109, 109, 'D'}, {'C', 'C', 111, 115, 'D'}}},
    {"0C0117DA", {{'B', 'C', 81, 84, 'D'}, {'C', 'C', 114, 115, 'D'}}},
    {"0C0123BA", {{'C', 'D', 121, 122, 'B'}}},
    {"0C0140BA", {{'C', 'E', 125, 139, 'B'}}},
    {"0C0140CA", {{'C', 'E', 137, 139, 'C'}}},
    {"0C0140DA", {{'C', 'E', 130, 138, 'D'}}},
    {"0C0140EA", {{'C', 'E', 130, 138, 'E'}}},
};

// The differences of columns B and C of sheets B and C.
const char* const Differences[] = {"0B0082DA", "0B0083DA", "0B0086DA", "0B0089DA", "0B0090DA", "0C0114DA", "0C0115DA"};

// row as four digits at out.
void putRow(char16_t* out, int row)
{
    for (int k = 3; k >= 0; --k, row /= 10) out[k] = static_cast<char16_t>(u'0' + row % 10);
}

// The field of instance 1: "0" + sheet + "0001" + group + row + column + "A".
QStringView instanceOneCode(char16_t (&room)[13], char sheet, char group, int row, char column)
{
    const char16_t head[] = {u'0', static_cast<char16_t>(sheet), u'0', u'0', u'0', u'1', static_cast<char16_t>(group)};
    std::copy(std::begin(head), std::end(head), room);
    putRow(room + 7, row);
    room[11] = static_cast<char16_t>(column);
    room[12] = u'A';
    return QStringView(room, 13);
}

// Is key the ASCII text? Compared in place: a total is looked for among some
// seventy keys every time a filler computes one.
bool isKey(QStringView key, const char* text)
{
    qsizetype i = 0;
    for (; i < key.size(); ++i)
        if (text[i] == 0 || key[i].unicode() != static_cast<uchar>(text[i])) return false;
    return text[i] == 0;
}

// read: the amount of a field code (a QStringView).
template <class TRead> qint64 computeTotal(const TRead& read, QStringView code, bool& hasValue)
{
    hasValue = false;
    if (code.size() < 13) return 0;
    // The row key (characters 1-2 and 8-13) and the prefix of the code's page
    // (characters 1-7) in capitals; a code of ASCII characters (the usual
    // case) needs no string for them.
    char16_t keyRoom[8], prefixRoom[7];
    QString keyText, prefixText;
    QStringView key, prefix;
    if (std::all_of(code.cbegin(), code.cbegin() + 13, [](QChar c) { return c.unicode() < 0x80; })) {
        auto upper = [&code](int i) {
            const char16_t c = code[i].unicode();
            return c >= 'a' && c <= 'z' ? static_cast<char16_t>(c - 32) : c;
        };
        for (int i = 0; i < 7; ++i) prefixRoom[i] = upper(i);
        keyRoom[0] = prefixRoom[0];
        keyRoom[1] = prefixRoom[1];
        for (int i = 0; i < 6; ++i) keyRoom[2 + i] = upper(7 + i);
        key = QStringView(keyRoom, 8);
        prefix = QStringView(prefixRoom, 7);
    } else {
        keyText = code.left(2).toString();
        keyText += code.mid(7, 6);
        keyText = keyText.toUpper();
        prefixText = code.left(7).toString().toUpper();
        key = keyText;
        prefix = prefixText;
    }
    char16_t room[13];

    for (const char* d : Differences) {
        if (!isKey(key, d)) continue;
        const int row = ((d[2] - '0') * 10 + (d[3] - '0')) * 100 + (d[4] - '0') * 10 + (d[5] - '0');
        const qint64 b = read(instanceOneCode(room, d[1], 'C', row, 'B'));
        const qint64 c = read(instanceOneCode(room, d[1], 'C', row, 'C'));
        hasValue = b != 0 || c != 0;
        return b - c;
    }
    for (const TSum& sum : InstanceOneSums) {
        if (!isKey(key, sum.key)) continue;
        qint64 total = 0;
        for (const TPart& p : sum.parts)
            for (int row = p.from; row <= p.to; ++row)
                total += read(instanceOneCode(room, p.sheet, p.group, row, p.column));
        return total;
    }
    for (const TComputed& t : PageComputed) {
        if (!isKey(key, t.key)) continue;
        // The row of the code's own instance and group, column C.
        QVarLengthArray<char16_t, 16> field(prefix.utf16(), prefix.utf16() + prefix.size());
        field.resize(prefix.size() + 6);
        auto row = [&](int n) {
            if (n == 0) return qint64(0);
            putRow(field.data() + prefix.size(), n);
            field[prefix.size() + 4] = u'C';
            field[prefix.size() + 5] = u'A';
            return read(QStringView(field.data(), field.size()));
        };
        if (t.rate.units != 0 || t.b == 0) return RoundedProduct(row(t.a), t.rate, false);
        return row(t.a) - row(t.b) - row(t.c);
    }
    return 0;
}

// The name of a line: the text before its first "=", the whole line without one.
QStringView nameOf(const QString& line)
{
    // Names are short: found by a plain walk rather than a call.
    const QChar* p = line.constData();
    for (qsizetype i = 0, n = line.size(); i < n; ++i)
        if (p[i] == QLatin1Char('=')) return QStringView(p, i);
    return QStringView(line);
}

// The value of a line whose name is name: the text after the "=", empty for
// a line without one.
QStringView valueOf(const QString& line, QStringView name)
{
    return name.size() < line.size() ? QStringView(line).mid(name.size() + 1) : QStringView();
}

// Does list, entries of `width` characters each followed by end, hold text
// followed by end (list.contains(text + end))?
bool holdsBefore(std::u16string_view list, size_t width, QStringView text, char16_t end)
{
    const size_t n = static_cast<size_t>(text.size());
    // Texts are a few characters: looked over in place.
    if (std::find(text.begin(), text.end(), QChar(end)) == text.end()) {
        // Then it can only be the end of one entry.
        if (n > width) return false;
        for (size_t e = width; e < list.size(); e += width + 1)
            if (std::equal(list.begin() + static_cast<std::ptrdiff_t>(e - n),
                           list.begin() + static_cast<std::ptrdiff_t>(e), text.utf16()))
                return true;
        return false;
    }
    for (size_t e = list.find(end); e != std::u16string_view::npos; e = list.find(end, e + 1))
        if (e >= n && std::equal(list.begin() + static_cast<std::ptrdiff_t>(e - n),
                                 list.begin() + static_cast<std::ptrdiff_t>(e), text.utf16()))
            return true;
    return false;
}

// The name in capitals, as QString::toUpper gives it: an ASCII name (the
// usual case) is written into room, whose storage is kept from call to call.
QStringView upperName(QStringView name, QString& room)
{
    room.resize(name.size());
    QChar* out = room.data();
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        if (c >= 0x80) {
            room = name.toString().toUpper();
            return room;
        }
        out[i] = QChar(c >= 'a' && c <= 'z' ? c - 32 : c);
    }
    return room;
}

// Is name, without regard to case, the capital ASCII text?
bool sameUpper(QStringView name, const char* text)
{
    qsizetype i = 0;
    for (; text[i] != 0; ++i)
        if (i >= name.size() || UpperOf(name[i]) != static_cast<char16_t>(text[i])) return false;
    return i == name.size();
}

// The totals that go when they are 0, by characters 1-2 and 7-13 of the code.
const char* const ZeroTotals[] = {"0BC0109DA", "0CC0116DA", "0CC0117DA", "0CD0123BA", "0CD0124BA",
                                  "0CE0140BA", "0CE0140CA", "0CE0140DA", "0CE0140EA", "0IC0306CA",
                                  "0ID0318CA", "0KC0358CA", "0KC0363CA", "0KC0366CA", "0KD0373CA",
                                  "0KD0376CA", "0KD0380CA", "0KD0383CA"};

// The line name + "=" + value.
bool isZeroTotal(QStringView name, QStringView value)
{
    const auto at = [&](qsizetype k) {
        if (k < name.size()) return name[k].unicode();
        return k == name.size() ? u'=' : value[k - name.size() - 1].unicode();
    };
    if (name.size() + 1 + value.size() != 15 || at(13) != u'=' || at(14) != u'0') return false;
    char key[9];
    const int from[9] = {0, 1, 6, 7, 8, 9, 10, 11, 12};
    for (int k = 0; k < 9; ++k) {
        const char16_t c = at(from[k]);
        if (c >= 0x80) return false;
        key[k] = static_cast<char>(c);
    }
    for (const char* z : ZeroTotals)
        if (std::memcmp(key, z, 9) == 0) return true;
    return false;
}

// Characters 8 to 13 of the code, trimmed, among the header rows 001 to 009.
// knownAscii: the name is a working-list code, of ASCII letters and digits,
// which has nothing to trim.
bool isHeaderLine(QStringView name, bool knownAscii)
{
    const QStringView tail = knownAscii ? name.mid(7, 6) : name.mid(7, 6).trimmed();
    // Four characters (a header's) can only be a whole entry.
    if (tail.size() == 4) {
        const char16_t* t = tail.utf16();
        return t[0] == u'0' && t[1] == u'0' && t[2] >= u'1' && t[2] <= u'9' && t[3] == u'A';
    }
    return holdsBefore(u"001A;002A;003A;004A;005A;006A;007A;008A;009A;"sv, 4, tail, u';');
}

} // namespace

qint64 RoundedProduct(qint64 x, TRate rate, bool zeroBelowOne)
{
    // The product with four decimals, as a Currency holds it.
    const __int128 exact = static_cast<__int128>(x) * rate.units;
    qint64 scaled = 0;
    if (rate.decimals > 4) {
        scaled = shiftHalfEven(exact, rate.decimals - 4);
    } else {
        __int128 v = exact;
        for (int k = rate.decimals; k < 4; ++k)
            v *= 10;
        scaled = static_cast<qint64>(v);
    }
    return library::RoundCurrencyToInt(zeroBelowOne, platform::Currency::fromRaw(scaled));
}

qint64 ComputeTotalField(const TStringList& sheet, const QString& code, bool& hasValue)
{
    return computeTotal([&sheet](QStringView c) { return ValueToInt64(sheet.Values(c.toString())); }, code,
                        hasValue);
}

qint64 ComputeTotalField(const TFieldList& list, QStringView code, bool& hasValue)
{
    return computeTotal([&list](QStringView c) { return ValueToInt64(list.ValueView(c)); }, code, hasValue);
}

namespace
{

// The components of the sums of instance 1, each once, the components of
// each sum's parts in order, and the components by row and column.
struct TSumComponents
{
    struct TComponent
    {
        char sheet, group;
        int row;
        char column;
    };
    std::vector<TComponent> components;
    std::vector<std::vector<int>> ofSum; // by InstanceOneSums
    int firstRow = 0;
    std::vector<std::array<int, 5>> byRow; // columns A to E; -1 for none
    // Each sum's field by its sheet, row and column (its key's parts), and
    // whether a difference of the same key comes first in computeTotal.
    struct TSumField
    {
        char sheet;
        int row;
        char column;
        bool difference;
    };
    std::vector<TSumField> sumFields; // by InstanceOneSums
};

const TSumComponents& sumComponents()
{
    static const TSumComponents table = [] {
        TSumComponents t;
        int lastRow = 0;
        t.firstRow = std::numeric_limits<int>::max();
        for (const TSum& sum : InstanceOneSums) {
            std::vector<int>& parts = t.ofSum.emplace_back();
            for (const TPart& p : sum.parts)
                for (int row = p.from; row <= p.to; ++row) {
                    const TSumComponents::TComponent c{p.sheet, p.group, row, p.column};
                    const auto same = [&c](const TSumComponents::TComponent& o) {
                        return o.sheet == c.sheet && o.group == c.group && o.row == c.row &&
                               o.column == c.column;
                    };
                    auto at = std::find_if(t.components.begin(), t.components.end(), same);
                    if (at == t.components.end()) at = t.components.insert(at, c);
                    parts.push_back(static_cast<int>(at - t.components.begin()));
                    t.firstRow = std::min(t.firstRow, row);
                    lastRow = std::max(lastRow, row);
                }
        }
        for (const TSum& sum : InstanceOneSums) {
            // "0" + sheet + four row digits + column + "A".
            const char* k = sum.key;
            const int row = (k[2] - '0') * 1000 + (k[3] - '0') * 100 + (k[4] - '0') * 10 + (k[5] - '0');
            const QString key = QString::fromLatin1(k);
            const bool difference = std::any_of(std::begin(Differences), std::end(Differences),
                                                [&key](const char* d) { return isKey(key, d); });
            t.sumFields.push_back({k[1], row, k[6], difference});
        }
        t.byRow.assign(static_cast<size_t>(lastRow - t.firstRow + 1), {-1, -1, -1, -1, -1});
        for (size_t k = 0; k < t.components.size() && k < size_t(TInstanceOneSums::Components); ++k) {
            const TSumComponents::TComponent& c = t.components[k];
            int& slot = t.byRow[static_cast<size_t>(c.row - t.firstRow)][static_cast<size_t>(c.column - 'A')];
            // A second component of the row and column is looked up.
            if (slot < 0) slot = static_cast<int>(k);
        }
        return t;
    }();
    return table;
}

} // namespace

void TInstanceOneSums::Written(char sheet, char group, int row, char column, qint64 value)
{
    const TSumComponents& t = sumComponents();
    const int at = row - t.firstRow;
    if (at < 0 || at >= static_cast<int>(t.byRow.size()) || column < 'A' || column > 'E') return;
    const int k = t.byRow[static_cast<size_t>(at)][static_cast<size_t>(column - 'A')];
    if (k < 0) return;
    const TSumComponents::TComponent& c = t.components[static_cast<size_t>(k)];
    if (c.sheet != sheet || c.group != group) return;
    m_value[static_cast<size_t>(k)] = value;
    m_written[static_cast<size_t>(k)] = true;
}

qint64 TInstanceOneSums::Total(QStringView code) const
{
    // The sum's key, as computeTotal finds it, from a code of capital ASCII
    // letters and digits; any other code is computed as ComputeTotalField does.
    const bool plain = code.size() == 13 && std::all_of(code.begin(), code.end(), [](QChar c) {
                           return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z');
                       });
    if (plain) {
        const char16_t key[] = {code[0].unicode(),  code[1].unicode(), code[7].unicode(),
                                code[8].unicode(),  code[9].unicode(), code[10].unicode(),
                                code[11].unicode(), code[12].unicode()};
        const QStringView keyView(key, 8);
        // A difference row comes first in computeTotal's search.
        const bool difference = std::any_of(std::begin(Differences), std::end(Differences),
                                            [&](const char* d) { return isKey(keyView, d); });
        for (size_t s = 0; !difference && s < std::size(InstanceOneSums); ++s)
            if (isKey(keyView, InstanceOneSums[s].key)) return sumOf(s);
    }
    bool hasValue = false;
    return ComputeTotalField(m_list, code, hasValue);
}

qint64 TInstanceOneSums::Total(char sheet, char group, int row, char column) const
{
    // A code of capital letters and digits is a plain one (see above).
    const auto plain = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'); };
    if (plain(sheet) && plain(group) && plain(column) && row >= 0 && row <= 9999) {
        const std::vector<TSumComponents::TSumField>& fields = sumComponents().sumFields;
        for (size_t s = 0; s < fields.size(); ++s) {
            const TSumComponents::TSumField& f = fields[s];
            if (f.sheet == sheet && f.row == row && f.column == column) {
                if (f.difference) break;
                return sumOf(s);
            }
        }
    }
    return Total(CodeText(sheet, 1, group, row, column));
}

qint64 TInstanceOneSums::sumOf(size_t s) const
{
    const TSumComponents& t = sumComponents();
    qint64 total = 0;
    char16_t room[13];
    for (const int k : t.ofSum[s]) {
        const TSumComponents::TComponent& c = t.components[static_cast<size_t>(k)];
        if (k < Components && m_written[static_cast<size_t>(k)])
            total += m_value[static_cast<size_t>(k)];
        else
            total += ValueToInt64(m_list.ValueView(instanceOneCode(room, c.sheet, c.group, c.row, c.column)));
    }
    return total;
}

qint64 ComputeTotalFieldOf(const std::function<QString(const QString&)>& value, const QString& code,
                           bool& hasValue)
{
    return computeTotal([&value](QStringView c) { return ValueToInt64(value(c.toString())); }, code, hasValue);
}

namespace
{

// The clean-up's steps on the fields, on either hold on them: zero totals
// removed, the zero difference fields of sheet B added, the reason
// characters spread.
// Without removeZeroTotals the zero totals stay, for a walk after to take
// out: none of the fields the other steps read or write is one.
template <class TFields> void cleanUpFields(TFields& fields, bool removeZeroTotals = true)
{
    if (removeZeroTotals)
        fields.RemoveIf([](QStringView name, QStringView value) { return isZeroTotal(name, value); });
    // A pair of sheet B with an amount needs its difference column.
    for (int row : {82, 83, 86, 89, 90}) {
        auto held = [&](char column) {
            const QStringView v = fields.ValueView(CodeText('B', 1, 'C', row, column));
            return !v.isEmpty() && v != QLatin1String("0");
        };
        const TCodeText d = CodeText('B', 1, 'C', row, 'D');
        // A difference already there settles it without the pair's values.
        if (!fields.Has(d.View()) && (held('B') || held('C'))) fields.SetValue(d.View(), u"0");
    }
    // The reason code spread over rows 001 to 006 of sheet D, a character each.
    char16_t code[] = u"0D0001C00?A";
    const QStringView codeView(code, 11);
    for (int n = 1; n <= 6; ++n) {
        code[9] = static_cast<char16_t>(u'0' + n);
        fields.Remove(codeView);
    }
    // Its first six characters, kept apart from the lines the writes change.
    char16_t reason[6];
    const QStringView reasonValue = fields.ValueView(QStringView(u"0D0001C0157AA")).left(6);
    const qsizetype reasonSize = reasonValue.size();
    std::copy(reasonValue.utf16(), reasonValue.utf16() + reasonSize, reason);
    for (qsizetype n = 1; n <= reasonSize; ++n) {
        code[9] = static_cast<char16_t>(u'0' + n);
        fields.SetValue(codeView, QStringView(reason + n - 1, 1));
    }
    fields.Commit();
}

} // namespace

void CleanUpPersonSheet(TStringList& sheet)
{
    SortSheet(sheet);
    {
        TSheetFields fields(sheet, QStringLiteral("BD"));
        cleanUpFields(fields);
    }
    DropHeaderOnlyPages(sheet);
}

void CleanUpPersonFields(TFieldList& list)
{
    TWorkingFields fields(list);
    cleanUpFields(fields);
}

namespace
{

// The header table key: a name of eleven characters in capitals.
using THeaderKey = std::array<char16_t, 11>;

// Values kept apart from the lines they were read from, in one buffer; an
// empty one for each value not set.
template <size_t N> class TValueTexts
{
public:
    void Set(size_t k, QStringView text)
    {
        m_from[k] = m_text.size();
        m_size[k] = text.size();
        m_text.append(text.utf16(), text.size());
    }
    QStringView operator[](size_t k) const { return QStringView(m_text.constData() + m_from[k], m_size[k]); }

private:
    QVarLengthArray<char16_t, 256> m_text;
    std::array<qsizetype, N> m_from{};
    std::array<qsizetype, N> m_size{};
};

// A person's lines as the page routines walk and write them, on a sheet kept
// sorted: each line in order by its name (the text before its first "=", the
// whole line without one) and its first six characters, its page, which a
// run of lines of the same six characters makes. Writes act as the string
// list's name=value setting: names compared in capitals, the first line of a
// name taking the value, an empty value removing it, new lines going after
// the sheet's lines; the sheet ends sorted.
class TSheetPages
{
public:
    // The walk meets the lines in the sheet's order.
    static constexpr bool InSheetOrder = true;
    // A sheet's names may hold any character.
    static constexpr bool AsciiNames = false;

    explicit TSheetPages(TStringList& sheet) : m_sheet(sheet) {}

    template <class TVisit> void ForEach(const TVisit& visit) const
    {
        for (int i = 0; i < m_sheet.Count(); ++i) {
            const QString& line = m_sheet.StringRef(i);
            const QStringView name = nameOf(line);
            visit(name, QStringView(line).left(6), valueOf(line, name));
        }
    }
    // Lines taken out of a sorted sheet leave it sorted.
    template <class TPredicate> void RemoveIf(const TPredicate& remove)
    {
        const int n = m_sheet.Count();
        std::vector<bool> gone(static_cast<size_t>(n));
        bool any = false;
        for (int i = 0; i < n; ++i) {
            const QString& line = m_sheet.StringRef(i);
            const QStringView name = nameOf(line);
            if (remove(name, QStringView(line).left(6), valueOf(line, name))) gone[static_cast<size_t>(i)] = any = true;
        }
        if (any) m_sheet.DeleteMarked(gone);
    }
    // The value of the first line of each name (capital ASCII names of sheet
    // A), empty for a name on no line.
    template <size_t N> void FirstValues(const char* const (&names)[N], TValueTexts<N>& values) const
    {
        bool found[N] = {};
        for (int i = 0; i < m_sheet.Count(); ++i) {
            const QString& line = m_sheet.StringRef(i);
            if (line.size() < 2 || UpperOf(line[1]) != u'A') continue;
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            if (eq <= 0) continue;
            for (size_t k = 0; k < N; ++k)
                if (!found[k] && sameUpper(QStringView(line).left(eq), names[k])) {
                    values.Set(k, QStringView(line).mid(eq + 1));
                    found[k] = true;
                }
        }
    }

    // The header lines that may be written: the lines of sheets B to L with a
    // name of eleven characters whose seventh is "B", found by their names in
    // capitals (character by character); the first line of a name is the one
    // a look-up finds.
    void BeginWrites()
    {
        m_count = m_sheet.Count();
        m_table.assign(256, -1);
        for (int i = 0; i < m_count; ++i) {
            const QString& line = m_sheet.StringRef(i);
            if (line.size() < 12 || line[11] != QLatin1Char('=') || line.indexOf(QLatin1Char('=')) != 11) continue;
            THeader h{{}, 0, i, false};
            for (int c = 0; c < 11; ++c) h.key[static_cast<size_t>(c)] = UpperOf(line[c]);
            if (h.key[1] < u'B' || h.key[1] > u'L' || h.key[6] != u'B') continue;
            h.hash = hashOf(h.key);
            if (findHeader(h.key, h.hash) == m_headers.end()) addHeader(h);
        }
    }
    // A header (see BeginWrites) set.
    void SetHeader(const THeaderKey& name, QStringView value)
    {
        THeaderKey key;
        std::transform(name.begin(), name.end(), key.begin(), [](QChar c) { return UpperOf(c); });
        const quint64 hash = hashOf(key);
        auto found = findHeader(key, hash);
        if (found != m_headers.end() && found->removed) found = m_headers.end();
        if (value.isEmpty()) {
            if (found != m_headers.end()) found->removed = true;
            return;
        }
        QString line(12 + value.size(), Qt::Uninitialized);
        std::copy(name.begin(), name.end(), reinterpret_cast<char16_t*>(line.data()));
        line[11] = QLatin1Char('=');
        std::copy(value.cbegin(), value.cend(), line.data() + 12);
        if (found != m_headers.end()) {
            if (found->line < m_count) {
                m_sheet.SetStrings(found->line, line);
                // A new value keeps the line in its place unless it is now
                // out of order with a neighbour (a line of the same name).
                const int at = found->line;
                const auto ordered = [this](int a) {
                    return CompareSheetLines(m_sheet.StringRef(a), m_sheet.StringRef(a + 1)) <= 0;
                };
                m_inOrder = m_inOrder && (at == 0 || ordered(at - 1)) && (at + 1 == m_count || ordered(at));
            } else {
                m_added[static_cast<size_t>(found->line - m_count)] = std::move(line);
            }
            return;
        }
        m_added.push_back(std::move(line));
        // A removed line of the name gives way to the new one.
        const THeader h{key, hash, m_count + static_cast<int>(m_added.size()) - 1, false};
        const auto old = findHeader(key, hash);
        if (old != m_headers.end())
            *old = h;
        else
            addHeader(h);
    }
    // A line of a name that no line of the sheet has.
    void AddNew(QStringView name, QStringView value)
    {
        QString line = name.toString();
        line += QLatin1Char('=');
        line += value;
        m_added.push_back(std::move(line));
    }
    void EndWrites()
    {
        if (std::any_of(m_headers.begin(), m_headers.end(), [](const THeader& h) { return h.removed; })) {
            std::vector<bool> gone(static_cast<size_t>(m_count));
            std::vector<bool> goneAdded(m_added.size());
            for (const THeader& h : m_headers)
                if (h.removed) {
                    if (h.line < m_count)
                        gone[static_cast<size_t>(h.line)] = true;
                    else
                        goneAdded[static_cast<size_t>(h.line - m_count)] = true;
                }
            m_sheet.DeleteMarked(gone);
            for (size_t k = m_added.size(); k-- > 0;)
                if (goneAdded[k]) m_added.erase(m_added.begin() + static_cast<std::ptrdiff_t>(k));
        }
        // Lines taken out of an ordered sheet leave it ordered. The new lines
        // are put in order among themselves (equal ones as they came), so
        // that the closing sort only has to merge them in.
        std::stable_sort(m_added.begin(), m_added.end(),
                         [](const QString& a, const QString& b) { return CompareSheetLines(a, b) < 0; });
        const int kept = m_sheet.Count();
        m_sheet.Reserve(kept + static_cast<int>(m_added.size()));
        for (QString& line : m_added) m_sheet.Add(std::move(line));
        SortSheet(m_sheet, m_inOrder ? kept : 1);
    }

private:
    struct THeader
    {
        THeaderKey key;
        quint64 hash; // of the key, compared first
        int line;     // in the sheet, or m_count + k for the k-th new line
        bool removed;
    };
    static quint64 hashOf(const THeaderKey& key)
    {
        quint64 h = 1469598103934665603ull;
        for (const char16_t c : key) h = (h ^ c) * 1099511628211ull;
        return h;
    }
    size_t slotOf(const THeaderKey& key, quint64 hash) const
    {
        const size_t mask = m_table.size() - 1;
        size_t slot = static_cast<size_t>(hash) & mask;
        for (; m_table[slot] >= 0; slot = (slot + 1) & mask) {
            const THeader& o = m_headers[static_cast<size_t>(m_table[slot])];
            if (o.hash == hash && o.key == key) break;
        }
        return slot;
    }
    std::vector<THeader>::iterator findHeader(const THeaderKey& key, quint64 hash)
    {
        const int at = m_table[slotOf(key, hash)];
        return at < 0 ? m_headers.end() : m_headers.begin() + at;
    }
    void addHeader(const THeader& h)
    {
        if (2 * (m_headers.size() + 1) > m_table.size()) {
            m_table.assign(2 * m_table.size(), -1);
            for (size_t k = 0; k < m_headers.size(); ++k)
                m_table[slotOf(m_headers[k].key, m_headers[k].hash)] = static_cast<int>(k);
        }
        m_table[slotOf(h.key, h.hash)] = static_cast<int>(m_headers.size());
        m_headers.push_back(h);
    }

    TStringList& m_sheet;
    int m_count = 0; // the sheet's lines when the writes began
    std::vector<THeader> m_headers;
    // The headers by their keys, which are unique: open addressing over
    // positions in m_headers, -1 for an empty slot, at most half full. A
    // sheet has a few dozen headers and a hundred or so are written.
    std::vector<int> m_table;
    std::vector<QString> m_added;
    // The sheet's own lines stay in order through the rewrites.
    bool m_inOrder = true;
};

// The same on the converter's working list, whose codes are unique, in
// capitals and longer than six characters: written in any order, and the
// list is sorted once its lines go into the document.
class TWorkingPages
{
public:
    // The walk meets the lines in the order they were written.
    static constexpr bool InSheetOrder = false;
    // The codes are made of ASCII letters and digits.
    static constexpr bool AsciiNames = true;

    explicit TWorkingPages(TFieldList& list) : m_list(list) {}

    template <class TVisit> void ForEach(const TVisit& visit) const
    {
        m_list.ForEach([&visit](QStringView code, QStringView value) { visit(code, code.left(6), value); });
    }
    template <class TPredicate> void RemoveIf(const TPredicate& remove)
    {
        m_list.RemoveIf(
            [&remove](QStringView code, QStringView value) { return remove(code, code.left(6), value); });
    }
    template <size_t N> void FirstValues(const char* const (&names)[N], TValueTexts<N>& values) const
    {
        for (size_t k = 0; k < N; ++k) {
            char16_t name[16];
            qsizetype n = 0;
            for (; names[k][n] != 0; ++n) name[n] = static_cast<uchar>(names[k][n]);
            values.Set(k, m_list.ValueView(QStringView(name, n)));
        }
    }
    void BeginWrites() {}
    void SetHeader(const THeaderKey& name, QStringView value)
    {
        m_list.SetValues(QStringView(name.data(), qsizetype(name.size())), value);
    }
    void AddNew(QStringView name, QStringView value) { m_list.SetValues(name, value); }
    void EndWrites() {}

private:
    TFieldList& m_list;
};

// The first six characters of a line (fewer for a shorter line) as two
// numbers and their count: two lines are of one page when their keys are
// equal, which every line's look-up compares.
struct TPageKey
{
    quint64 head = 0; // characters 1 to 4
    quint32 tail = 0; // characters 5 and 6
    quint32 size = 0;

    TPageKey() = default;
    explicit TPageKey(QStringView prefix) : size(static_cast<quint32>(std::min<qsizetype>(prefix.size(), 6)))
    {
        const char16_t* c = prefix.utf16();
        if (size == 6) {
            // A code's prefix: the characters as they lie, in two loads.
            std::memcpy(&head, c, sizeof head);
            std::memcpy(&tail, c + 4, sizeof tail);
            return;
        }
        for (quint32 k = 0; k < size; ++k) {
            if (k < 4)
                head |= quint64(c[k]) << (16 * k);
            else
                tail |= quint32(c[k]) << (16 * (k - 4));
        }
    }
    bool operator==(const TPageKey&) const = default;
};

// Is the name, in capitals, a page count of sheet A (rows 20 to 30) or an
// identification header of row group B (002 to 007) of sheets B to L? Those
// go before the headers are written; the rows of group C of sheet D with the
// same numbers hold the reason characters and stay.
// knownAscii: the name is a working-list code, of ASCII letters and digits.
bool isOldHeaderOrCount(QStringView lineName, QString& room, bool knownAscii)
{
    // A name of ASCII characters (every name the working list holds) is as
    // long in capitals: it is looked at in place.
    // A working-list code (letters and digits) longer than eleven characters
    // is neither: a count has eleven, and a header's characters 8 to 13 have
    // to be among the four-character entries below.
    if (knownAscii && lineName.size() > 11) return false;
    const bool ascii = knownAscii || std::all_of(lineName.begin(), lineName.end(),
                                                 [](QChar c) { return c.unicode() < 0x80; });
    const QStringView name = ascii ? lineName : upperName(lineName, room);
    const auto cap = [ascii](QChar c) { return ascii ? UpperOf(c) : c.unicode(); };
    const qsizetype n = name.size();
    if (n < 7) return false;
    const char16_t s = cap(name[1]);
    if (s == u'A') {
        if (n != 11) return false;
        // Digits are the same in capitals, and of two characters only two
        // digits read as a number from 20 to 30. Looked at first: most
        // fields of sheet A are other rows.
        const char16_t tens = name[8].unicode(), ones = name[9].unicode();
        if (tens < u'0' || tens > u'9' || ones < u'0' || ones > u'9') return false;
        const int row = (tens - u'0') * 10 + (ones - u'0');
        if (row < 20 || row > 30) return false;
        static constexpr char16_t countHead[] = u"0A0001C0";
        for (int i = 0; i < 8; ++i)
            if (cap(name[i]) != countHead[i]) return false;
        return true;
    }
    if (s < u'B' || s > u'L' || cap(name[6]) != u'B') return false;
    const QStringView tail = name.mid(7, 6);
    char16_t upper[6];
    std::transform(tail.begin(), tail.end(), upper, cap);
    // Four characters (a header's) can only be a whole entry.
    if (tail.size() == 4)
        return upper[0] == u'0' && upper[1] == u'0' && upper[2] >= u'2' && upper[2] <= u'7' && upper[3] == u'A';
    return holdsBefore(u"002A,003A,004A,005A,006A,007A,"sv, 4, QStringView(upper, tail.size()), u',');
}

// Does the line of this name open a page of sheets B to L? Its instance
// number (header 001) does not.
bool opensPage(QStringView name)
{
    if (name.size() < 6) return false;
    const char16_t s = UpperOf(name[1]);
    if (s < u'B' || s > u'L') return false;
    const QStringView tail = name.mid(7, 6);
    if (tail.size() == 4) {
        // Then the six characters can only be a whole entry: "0", the sheet
        // as it stands, "001A".
        const char16_t* t = tail.utf16();
        const char16_t x = name[1].unicode();
        return !(name[0] == u'0' && x >= u'B' && x <= u'L' && t[0] == u'0' && t[1] == u'0' && t[2] == u'1' &&
                 t[3] == u'A');
    }
    char16_t header[8];
    header[0] = name[0].unicode();
    header[1] = name[1].unicode();
    std::copy(tail.utf16(), tail.utf16() + tail.size(), header + 2);
    return !holdsBefore(u"0B001A,0C001A,0D001A,0E001A,0F001A,0G001A,0H001A,0I001A,0J001A,0K001A,0L001A,"sv, 6,
                        QStringView(header, 2 + tail.size()), u',');
}

// The pages of a person's lines put in shape, in one walk of the lines and
// at most one removal:
// - removeZeroTotals: the zero totals (see isZeroTotal) go, as if they had
//   gone before the walk;
// - dropBarePages: pages that hold nothing but their headers go whole, every
//   line of the page's first six characters;
// - writeHeaders: then the old page counts and headers go (see
//   isOldHeaderOrCount), the identification headers of every page instance
//   the lines that stay open are written and the page counts of sheets B to
//   L.
// A page is a run of lines of the same six characters on the sheet; on the
// working list every line of its six characters, which would be one run once
// sorted. The lines of a page share its sheet and instance.
template <class TLines>
void finishPages(TLines& lines, bool dropBarePages, bool writeHeaders, bool removeZeroTotals = false)
{
    struct TPage
    {
        QStringView prefix;
        TPageKey key;
        bool onlyHeaders;
        bool opens; // a line of the page that stays opens it
    };
    QVarLengthArray<TPage, 32> pages;
    bool anyOld = false;
    QString room;
    // The page of the line before: a sheet's lines come in runs of a page,
    // and so do most of the working list's, written a page at a time.
    qsizetype last = -1;
    // On the working list, the page last met of each sheet letter (its
    // second character, by its low five bits), tried before the search:
    // the fillers go back and forth between a few pages of different sheets.
    std::array<qsizetype, 32> lastOfSheet;
    if constexpr (!TLines::InSheetOrder) lastOfSheet.fill(-1);
    bool anyZero = false;
    const auto pageOf = [&](QStringView prefix) -> TPage* {
        const TPageKey key(prefix);
        if (last >= 0 && pages[last].key == key) return &pages[last];
        last = -1;
        if constexpr (!TLines::InSheetOrder) {
            // A page is noted once: the first match is the only one.
            const size_t letter = prefix.size() > 1 ? prefix[1].unicode() & 31u : 0;
            const qsizetype hint = lastOfSheet[letter];
            if (hint >= 0 && pages[hint].key == key) {
                last = hint;
            } else {
                for (qsizetype k = 0; k < pages.size(); ++k)
                    if (pages[k].key == key) {
                        last = k;
                        break;
                    }
            }
            if (last < 0) {
                pages.append({prefix, key, true, false});
                last = pages.size() - 1;
            }
            lastOfSheet[letter] = last;
        } else {
            pages.append({prefix, key, true, false});
            last = pages.size() - 1;
        }
        return &pages[last];
    };
    lines.ForEach([&](QStringView name, QStringView prefix, QStringView value) {
        if constexpr (TLines::AsciiNames) {
            // A field code of the working list (thirteen letters and digits,
            // the most of its lines) is no header, no old header or count, and
            // opens its page when it is of sheets B to L (see isHeaderLine,
            // isOldHeaderOrCount and opensPage); only a value "0" can make it
            // a zero total.
            if (name.size() == 13) {
                if (removeZeroTotals && value.size() == 1 && value[0] == u'0' && isZeroTotal(name, value)) {
                    anyZero = true;
                    return;
                }
                TPage* page = pageOf(prefix);
                page->onlyHeaders = false;
                if (writeHeaders && !page->opens) {
                    const char16_t s = UpperOf(name[1]);
                    page->opens = s >= u'B' && s <= u'L';
                }
                return;
            }
        }
        if (removeZeroTotals && isZeroTotal(name, value)) {
            anyZero = true;
            return;
        }
        TPage* page = pageOf(prefix);
        if (dropBarePages) page->onlyHeaders = page->onlyHeaders && isHeaderLine(name, TLines::AsciiNames);
        if (!writeHeaders) return;
        // (A working-list code longer than eleven characters is neither: see
        // isOldHeaderOrCount.)
        if ((!TLines::AsciiNames || name.size() <= 11) && isOldHeaderOrCount(name, room, TLines::AsciiNames))
            anyOld = true;
        else if (!page->opens)
            page->opens = opensPage(name);
    });
    QVarLengthArray<TPageKey, 8> bare;
    if (dropBarePages)
        for (const TPage& p : pages)
            if (p.onlyHeaders) bare.append(p.key);
    const auto dropped = [&bare](QStringView prefix) {
        if (bare.isEmpty()) return false;
        const TPageKey key(prefix);
        return std::any_of(bare.begin(), bare.end(), [&key](const TPageKey& page) { return page == key; });
    };

    // The page instances of sheets B to L (0 for B), noted before the lines
    // their pages' views look into go.
    TPageOpenings openings;
    if (writeHeaders)
        for (const TPage& p : pages)
            if (p.opens && !dropped(p.prefix)) openings.Note(UpperOf(p.prefix[1]) - u'B', p.prefix.mid(2, 4));

    if (!bare.isEmpty() || anyOld || anyZero)
        lines.RemoveIf([&](QStringView name, QStringView prefix, QStringView value) {
            return (anyZero && isZeroTotal(name, value)) || dropped(prefix) ||
                   (writeHeaders && isOldHeaderOrCount(name, room, TLines::AsciiNames));
        });
    if (!writeHeaders) return;

    // The identification fields of sheet A, the first line of each name
    // giving its value: the employer's name, tax number and tax identifier,
    // the person's tax identifier, tax number and name, in the order the page
    // headers take them.
    static const char* const identityNames[6] = {"0A0001C003A", "0A0001C001A", "0A0001C002A",
                                                 "0A0001C004A", "0A0001C007A", "0A0001C011A"};
    TValueTexts<6> identity;
    lines.FirstValues(identityNames, identity);

    // The sheet's walk meets each sheet's instances in ascending order; so do
    // the working list's, put in that order.
    lines.BeginWrites();
    std::array<int, 11> pageCounts{};
    openings.ForEachOpened(!TLines::InSheetOrder, [&](int sheet, QStringView instance) {
        ++pageCounts[static_cast<size_t>(sheet)];
        // "0" + sheet + instance + "B" + the header's number + "A". Sheets B
        // to D begin at header 001, the others at 002 (001 holds the instance
        // number there).
        const char16_t s = static_cast<char16_t>(u'B' + sheet);
        const int first = s <= u'D' ? 1 : 2;
        const char16_t* i = instance.utf16();
        for (int h = 0; h < 6; ++h)
            lines.SetHeader({u'0', s, i[0], i[1], i[2], i[3], u'B', u'0', u'0',
                             static_cast<char16_t>(u'0' + first + h), u'A'},
                            identity[h]);
    });
    for (size_t k = 0; k < pageCounts.size(); ++k)
        if (pageCounts[k] > 0) {
            const int row = 20 + static_cast<int>(k);
            const char16_t name[] = {u'0', u'A', u'0', u'0', u'0', u'1', u'C', u'0',
                                     static_cast<char16_t>(u'0' + row / 10), static_cast<char16_t>(u'0' + row % 10),
                                     u'A'};
            char16_t digits[24];
            lines.AddNew(QStringView(name, 11), IntText(pageCounts[k], digits));
        }
    lines.EndWrites();
}

} // namespace

void DropHeaderOnlyPages(TStringList& sheet)
{
    SortSheet(sheet);
    TSheetPages lines(sheet);
    finishPages(lines, true, false);
}

void SetPageHeaders(TStringList& sheet)
{
    SortSheet(sheet);
    TSheetPages lines(sheet);
    finishPages(lines, false, true);
}

void FinishCleanedPersonFields(TFieldList& list)
{
    TWorkingPages lines(list);
    finishPages(lines, true, true);
}

void FinishPersonFields(TFieldList& list)
{
    {
        TWorkingFields fields(list);
        cleanUpFields(fields, false);
    }
    TWorkingPages lines(list);
    finishPages(lines, true, true, true);
}

} // namespace returns::Form_A06082
