#include "returns/convert/k06082/Form_A06082.h"

#include "library/CommonTypesMoney.h"
#include "returns/convert/SheetTools.h"

#include <QSet>

#include <array>
#include <cstring>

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

// The totals of sheets B and C (sums of runs of rows).
std::vector<TPart> instanceOneSum(const QString& key)
{
    if (key == QLatin1String("0B0109DA")) return {{'B', 'C', 91, 108, 'B'}};
    if (key == QLatin1String("0C0116DA"))
        return {{'B', 'C', 81, 87, 'D'},
                {'B', 'C', 89, 90, 'D'},
                {'B', 'C', 109, 109, 'D'},
                {'C', 'C', 111, 115, 'D'}};
    if (key == QLatin1String("0C0117DA")) return {{'B', 'C', 81, 84, 'D'}, {'C', 'C', 114, 115, 'D'}};
    if (key == QLatin1String("0C0123BA")) return {{'C', 'D', 121, 122, 'B'}};
    if (key == QLatin1String("0C0140BA")) return {{'C', 'E', 125, 139, 'B'}};
    if (key == QLatin1String("0C0140CA")) return {{'C', 'E', 137, 139, 'C'}};
    if (key == QLatin1String("0C0140DA")) return {{'C', 'E', 130, 138, 'D'}};
    if (key == QLatin1String("0C0140EA")) return {{'C', 'E', 130, 138, 'E'}};
    return {};
}

template <class TLookup> qint64 computeTotal(const TLookup& value, const QString& code, bool& hasValue)
{
    hasValue = false;
    if (code.size() < 13) return 0;
    const QString key = (code.left(2) + code.mid(7, 6)).toUpper();
    auto read = [&value](const QString& c) { return ValueToInt64(value(c)); };

    // The differences of columns B and C of sheets B and C.
    static const char* const differences[] = {"0B0082DA", "0B0083DA", "0B0086DA", "0B0089DA",
                                              "0B0090DA", "0C0114DA", "0C0115DA"};
    for (const char* d : differences) {
        if (key != QLatin1String(d)) continue;
        const char sheet = d[1];
        const int row = key.mid(2, 4).toInt();
        const qint64 b = read(CodeOf(sheet, 1, 'C', row, 'B'));
        const qint64 c = read(CodeOf(sheet, 1, 'C', row, 'C'));
        hasValue = b != 0 || c != 0;
        return b - c;
    }
    if (const std::vector<TPart> parts = instanceOneSum(key); !parts.empty()) {
        qint64 sum = 0;
        for (const TPart& p : parts)
            for (int row = p.from; row <= p.to; ++row)
                sum += read(CodeOf(p.sheet, 1, p.group, row, p.column));
        return sum;
    }
    for (const TComputed& t : PageComputed) {
        if (key != QLatin1String(t.key)) continue;
        const QString prefix = code.left(7).toUpper();
        auto row = [&](int n) {
            return n == 0 ? 0
                          : read(prefix + QString::number(n).rightJustified(4, QLatin1Char('0')) +
                                 QLatin1String("CA"));
        };
        if (t.rate.units != 0 || t.b == 0) return RoundedProduct(row(t.a), t.rate, false);
        return row(t.a) - row(t.b) - row(t.c);
    }
    return 0;
}

QString nameOf(const QString& line)
{
    const qsizetype p = line.indexOf(QLatin1Char('='));
    return p < 0 ? line : line.left(p);
}

// The totals that go when they are 0, by characters 1-2 and 7-13 of the code.
const char* const ZeroTotals[] = {"0BC0109DA", "0CC0116DA", "0CC0117DA", "0CD0123BA", "0CD0124BA",
                                  "0CE0140BA", "0CE0140CA", "0CE0140DA", "0CE0140EA", "0IC0306CA",
                                  "0ID0318CA", "0KC0358CA", "0KC0363CA", "0KC0366CA", "0KD0373CA",
                                  "0KD0376CA", "0KD0380CA", "0KD0383CA"};

bool isZeroTotal(const QString& line)
{
    if (line.size() != 15 || line[13] != QLatin1Char('=') || line[14] != QLatin1Char('0')) return false;
    char key[9];
    const int from[9] = {0, 1, 6, 7, 8, 9, 10, 11, 12};
    for (int k = 0; k < 9; ++k) {
        const char16_t c = line[from[k]].unicode();
        if (c >= 0x80) return false;
        key[k] = static_cast<char>(c);
    }
    for (const char* z : ZeroTotals)
        if (std::memcmp(key, z, 9) == 0) return true;
    return false;
}

// Characters 8 to 13 of the code, trimmed, among the header rows 001 to 009.
bool isHeaderLine(const QString& name)
{
    const QString tail = name.mid(7, 6).trimmed() + QLatin1Char(';');
    return QStringLiteral("001A;002A;003A;004A;005A;006A;007A;008A;009A;").contains(tail);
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
    return computeTotal([&sheet](const QString& c) { return sheet.Values(c); }, code, hasValue);
}

qint64 ComputeTotalField(const TFieldList& list, const QString& code, bool& hasValue)
{
    return computeTotal([&list](const QString& c) { return list.Values(c); }, code, hasValue);
}

qint64 ComputeTotalFieldOf(const std::function<QString(const QString&)>& value, const QString& code,
                           bool& hasValue)
{
    return computeTotal(value, code, hasValue);
}

void CleanUpPersonSheet(TStringList& sheet)
{
    SortSheet(sheet);
    for (int i = sheet.Count() - 1; i >= 0; --i)
        if (isZeroTotal(sheet.Strings(i))) sheet.Delete(i);

    {
        TSheetIndex index(sheet, QStringLiteral("BD"));
        // A pair of sheet B with an amount needs its difference column.
        for (int row : {82, 83, 86, 89, 90}) {
            auto held = [&](char column) {
                const QString v = index.Value(CodeOf('B', 1, 'C', row, column));
                return !v.isEmpty() && v != QLatin1String("0");
            };
            const QString d = CodeOf('B', 1, 'C', row, 'D');
            if ((held('B') || held('C')) && !index.Has(d)) index.SetValue(d, QStringLiteral("0"));
        }
        // The reason code spread over rows 001 to 006 of sheet D, a character each.
        for (int n = 1; n <= 6; ++n)
            index.Remove(QStringLiteral("0D0001C00%1A").arg(n));
        const QString reason = index.Value(QStringLiteral("0D0001C0157AA")).left(6);
        for (int n = 1; n <= reason.size(); ++n)
            index.SetValue(QStringLiteral("0D0001C00%1A").arg(n), reason.mid(n - 1, 1));
    }
    SortSheet(sheet);

    // Pages that hold nothing but their headers go whole.
    QSet<QString> empty;
    const int n = sheet.Count();
    for (int i = 0; i < n;) {
        const QString page = sheet.Strings(i).left(6);
        bool onlyHeaders = true;
        int j = i;
        for (; j < n && sheet.Strings(j).left(6) == page; ++j)
            onlyHeaders = onlyHeaders && isHeaderLine(nameOf(sheet.Strings(j)));
        if (onlyHeaders) empty.insert(page);
        i = j;
    }
    if (!empty.isEmpty())
        for (int i = n - 1; i >= 0; --i)
            if (empty.contains(sheet.Strings(i).left(6))) sheet.Delete(i);
    SortSheet(sheet);
}

void SetPageHeaders(TStringList& sheet)
{
    SortSheet(sheet);
    // Away with the page counts and the identification headers of row group
    // B (002 to 007) of sheets B to L; the rows of group C of sheet D with the
    // same numbers hold the reason characters and stay.
    QString employerName, employerTaxNumber, employerTaxId, personName, personTaxNumber, personTaxId;
    for (int i = sheet.Count() - 1; i >= 0; --i) {
        const QString line = sheet.Strings(i);
        const QString name = nameOf(line).toUpper();
        if (name.size() == 11 && name.startsWith(QLatin1String("0A0001C0"))) {
            const int row = name.mid(8, 2).toInt();
            if (row >= 20 && row <= 30) {
                sheet.Delete(i);
                continue;
            }
        }
        const QChar s = name.size() > 1 ? name[1] : QChar();
        if (s >= QLatin1Char('B') && s <= QLatin1Char('L') && name.size() > 6 &&
            name[6] == QLatin1Char('B') &&
            QStringLiteral("002A,003A,004A,005A,006A,007A,").contains(name.mid(7, 6) + QLatin1Char(',')))
            sheet.Delete(i);
    }
    {
        TSheetIndex a(sheet, QStringLiteral("A"));
        employerName = a.Value(QStringLiteral("0A0001C003A"));
        employerTaxNumber = a.Value(QStringLiteral("0A0001C001A"));
        employerTaxId = a.Value(QStringLiteral("0A0001C002A"));
        personName = a.Value(QStringLiteral("0A0001C011A"));
        personTaxNumber = a.Value(QStringLiteral("0A0001C007A"));
        personTaxId = a.Value(QStringLiteral("0A0001C004A"));
    }

    std::array<int, 11> pages{};
    std::array<QString, 11> lastInstance;
    lastInstance.fill(QStringLiteral("0000"));
    {
        TSheetIndex index(sheet, QStringLiteral("BCDEFGHIJKL"));
        const int count = sheet.Count();
        for (int i = 0; i < count; ++i) {
            const QString name = nameOf(sheet.Strings(i));
            if (name.size() < 6) continue;
            const QChar s = name[1].toUpper();
            if (s < QLatin1Char('B') || s > QLatin1Char('L')) continue;
            // The instance numbers (header 001) do not open a page.
            if (QStringLiteral(
                    "0B001A,0C001A,0D001A,0E001A,0F001A,0G001A,0H001A,0I001A,0J001A,0K001A,0L001A,")
                    .contains(name.left(2) + name.mid(7, 6) + QLatin1Char(',')))
                continue;
            const QString instance = name.mid(2, 4);
            const size_t k = static_cast<size_t>(s.unicode() - 'B');
            if (instance <= lastInstance[k]) continue;
            ++pages[k];
            lastInstance[k] = instance;
            const QString prefix = QLatin1Char('0') + s + instance + QLatin1Char('B');
            // Sheets B to D begin at header 001, the others at 002 (001 holds
            // the instance number there).
            const int first = s <= QLatin1Char('D') ? 1 : 2;
            const QString values[6] = {employerName, employerTaxNumber, employerTaxId,
                                       personTaxId,  personTaxNumber,   personName};
            for (int h = 0; h < 6; ++h)
                index.SetValue(prefix + QString::number(first + h).rightJustified(3, QLatin1Char('0')) +
                                   QLatin1Char('A'),
                               values[h]);
        }
    }
    for (size_t k = 0; k < pages.size(); ++k)
        if (pages[k] > 0)
            sheet.Add(QStringLiteral("0A0001C0%1A=%2").arg(20 + static_cast<int>(k)).arg(pages[k]));
    SortSheet(sheet);
}

} // namespace returns::Form_A06082
