#include "returns/convert/k06084/Form_A06084.h"

#include "returns/convert/SheetTools.h"

#include <QHash>

#include <algorithm>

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

// The row parts (characters 8-13 of a code) of the page-header fields.
const QString HeaderRowCodes = QStringLiteral("001A;002A;003A;004A;005A;006A;007A;008A;009A;");

// Is part, followed by ";", in HeaderRowCodes (without regard to case)?
bool isHeaderRowCode(QStringView part)
{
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
const QString& monthField(int m)
{
    return namesOnce<12>([](int k) {
        return QStringLiteral("0A0001D0001") + QChar('A' + k) + QLatin1Char('A');
    })[static_cast<size_t>(m - 1)];
}
const QString& reasonField(int n)
{
    return namesOnce<6>([](int k) { return QStringLiteral("0D0001C00%1A").arg(k + 1); })[static_cast<size_t>(n - 1)];
}
const QString& pageCountField(size_t k)
{
    return namesOnce<11>([](int n) { return QStringLiteral("0A0001D0%1A").arg(5 + n, 2, 10, QLatin1Char('0')); })[k];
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

// The computed fields over a lookup that answers what ValueToInt64 reads.
template <class TLookup> qint64 computeTotal(const TLookup& value, const QString& requested, bool& hasValue)
{
    hasValue = false;
    const QString key = RowKey(requested).toUpper();
    if (key.isEmpty()) return 0;
    auto v = [&value](QStringView c) { return ValueToInt64(value(c)); };
    auto sumRows = [&](char sheet, char group, int from, int to, char column) {
        qint64 sum = 0;
        char16_t room[13];
        for (int row = from; row <= to; ++row)
            sum += v(pageOneCode(sheet, group, row, column, room));
        return sum;
    };
    // Column D as B - C of the same row on page 1.
    static const QStringList differencesB = {"0B0062DA", "0B0063DA", "0B0069DA", "0B0070DA"};
    static const QStringList differencesC = {"0C0092DA", "0C0094DA", "0C0095DA"};
    if (differencesB.contains(key) || differencesC.contains(key)) {
        const char sheet = key[1].toLatin1();
        const int row = key.mid(2, 4).toInt();
        const qint64 b = sumRows(sheet, 'C', row, row, 'B');
        const qint64 c = sumRows(sheet, 'C', row, row, 'C');
        hasValue = b != 0 || c != 0;
        return b - c;
    }
    if (key == QLatin1String("0B0089DA")) return sumRows('B', 'C', 71, 88, 'B');
    if (key == QLatin1String("0C0096DA"))
        return sumRows('B', 'C', 61, 67, 'D') + sumRows('B', 'C', 69, 70, 'D') +
               sumRows('B', 'C', 89, 89, 'D') + sumRows('C', 'C', 91, 95, 'D');
    if (key == QLatin1String("0C0097DA"))
        return sumRows('B', 'C', 61, 64, 'D') + sumRows('C', 'C', 94, 95, 'D');
    if (key == QLatin1String("0C0103BA")) return sumRows('C', 'D', 101, 102, 'B');
    if (key.startsWith(QLatin1String("0C0120")) && key.endsWith(QLatin1Char('A')) &&
        QStringLiteral("BCDE").contains(key[6]))
        return sumRows('C', 'E', 105, 119, key[6].toLatin1());
    // Sheets K and L sum rows of the requested code's own page and group.
    static const QHash<QString, std::vector<int>> pageSums = {
        {"0K0329CA", {330, 331}}, {"0K0332CA", {333, 334}},           {"0K0345CA", {346, 347}},
        {"0K0348CA", {349, 350}}, {"0L0362CA", {363, 364, 365, 366}},
    };
    if (const auto it = pageSums.constFind(key); it != pageSums.constEnd()) {
        const QString prefix = requested.left(7).toUpper();
        qint64 sum = 0;
        for (int row : it.value())
            sum +=
                v(prefix + QString::number(row).rightJustified(4, QLatin1Char('0')) + QStringLiteral("CA"));
        return sum;
    }
    return 0;
}

} // namespace

qint64 ComputeTotalFieldOf(const std::function<QString(const QString&)>& value, const QString& requested,
                           bool& hasValue)
{
    return computeTotal([&value](QStringView c) { return value(c.toString()); }, requested, hasValue);
}

qint64 ComputeTotalFieldOf(const TFieldList& list, const QString& requested, bool& hasValue)
{
    return computeTotal([&list](QStringView c) { return list.ValueView(c); }, requested, hasValue);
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
template <class TFields> void deriveFields(TFields& fields)
{
    // The months of preferential code "02" pages, from their insured periods
    // ("mmdd").
    std::array<bool, 13> marked{};
    fields.ForEach([&fields, &marked](QStringView name, QStringView value) {
        if (name.size() != 11) return;
        char16_t upper[11];
        for (int k = 0; k < 11; ++k)
            upper[k] = name[k].toUpper().unicode();
        const QStringView upperName(upper, 11);
        if (!upperName.startsWith(QLatin1String("0E")) || upperName.mid(6) != QLatin1String("B009A")) return;
        if (value != QLatin1String("02") && value != QLatin1String("2")) return;
        const QString page = upperName.left(6).toString();
        const int from = ValueToInt(fields.Value(page + QStringLiteral("C0151AA")).left(2));
        const int to = ValueToInt(fields.Value(page + QStringLiteral("C0151CA")).left(2));
        if (from >= 1 && from <= 12 && to >= 1 && to <= 12 && from <= to)
            for (int m = from; m <= to; ++m)
                marked[static_cast<size_t>(m)] = true;
    });
    for (int m = 1; m <= 12; ++m)
        fields.SetValue(monthField(m), marked[static_cast<size_t>(m)]
                                           ? QString::number(m).rightJustified(2, QLatin1Char('0'))
                                           : QString());

    for (const TZeroFillRule& rule : ZeroFillRules) {
        bool required = false;
        for (const char* component : rule.Components) {
            if (!component) continue;
            const QString v = fields.Value(QLatin1String(component));
            required = required || (!v.isEmpty() && v != QLatin1String("0"));
        }
        if (required && !fields.Has(QLatin1String(rule.Target)))
            fields.SetValue(QLatin1String(rule.Target), QStringLiteral("0"));
    }

    // The reason characters of row 136, one field each.
    for (int n = 1; n <= 6; ++n)
        fields.Remove(reasonField(n));
    const QString reasons = fields.Value(QStringLiteral("0D0001C0136AA")).left(6);
    for (int n = 1; n <= reasons.size(); ++n)
        fields.SetValue(reasonField(n), reasons.mid(n - 1, 1));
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

void DropHeaderOnlyPages(TStringList& sheet)
{
    SortSheet(sheet);
    // Only the paged sheets are judged: the header fields of sheet A share
    // the row parts.
    {
        auto headerOnly = [](const QString& line) {
            const QStringView name = SheetLineNameView(line);
            return isHeaderRowCode(name.size() > 7 ? name.mid(7, 6).trimmed() : QStringView());
        };
        std::vector<bool> gone(static_cast<size_t>(sheet.Count()), false);
        int start = 0;
        while (start < sheet.Count()) {
            const QString& first = sheet.StringRef(start);
            int end = start;
            bool onlyHeaders = true;
            while (end < sheet.Count()) {
                const QString& line = sheet.StringRef(end);
                if (!samePage(line, first)) break;
                onlyHeaders = onlyHeaders && headerOnly(line);
                ++end;
            }
            if (onlyHeaders && first.size() >= 6 && isPagedSheet(first[1].toUpper()))
                for (int i = start; i < end; ++i)
                    gone[static_cast<size_t>(i)] = true;
            start = end;
        }
        sheet.DeleteMarked(gone);
    }
    // Removing lines leaves the rest in order.
}

namespace
{

// SetPageHeaders of a sheet sorted already (sorted) or not.
void setPageHeaders(TStringList& sheet, bool sorted)
{
    if (!sorted) SortSheet(sheet);
    // Away with the page counts and the identification of the page headers
    // (group B only: "0D0001C002A" ... are the reason characters).
    {
        QString name; // its room is kept from line to line
        const int count = sheet.Count();
        std::vector<bool> gone(static_cast<size_t>(count), false);
        bool any = false;
        for (int i = 0; i < count; ++i) {
            if (SheetLineNameView(sheet.StringRef(i)).size() != 11) continue;
            UpperSheetLineName(sheet.StringRef(i), name);
            bool drop = false;
            if (name.startsWith(QLatin1String("0A0001D0"))) {
                const int n = QStringView(name).mid(8, 2).toInt();
                drop = n >= 5 && n <= 15 && name[10] == QLatin1Char('A');
            }
            if (!drop && isPagedSheet(name[1]) && name[6] == QLatin1Char('B')) {
                const QStringView tail = QStringView(name).mid(7);
                drop = tail >= QLatin1String("002A") && tail <= QLatin1String("007A") && tail[3] == QLatin1Char('A');
            }
            if (drop) gone[static_cast<size_t>(i)] = any = true;
        }
        if (any) sheet.DeleteMarked(gone);
    }

    // The six values of the page header, in the order of sheets B to D
    // (fields 001-006) and E to L (fields 002-007).
    QString identity[6];
    FirstValuesOf(sheet, {"0A0001C003A", "0A0001C001A", "0A0001C002A", "0A0001C011A", "0A0001C007A", "0A0001C004A"},
                  identity);

    std::array<int, 11> pages{};
    std::array<TLastPageInstance, 11> lastInstance;
    int sortedUpTo = 0;
    {
        // Only the headers and page counts are written below.
        TSheetNameWrites writes(sheet, MayBePageHeaderOrCount);
        const int count = sheet.Count();
        QString header(11, QLatin1Char('0')); // its room is kept from page to page
        for (int i = 0; i < count; ++i) {
            const QStringView lineName = SheetLineNameView(sheet.StringRef(i));
            if (lineName.size() < 6 || !isPagedSheet(lineName[1])) continue;
            // Only the characters looked at are put in capitals.
            if (lineName.size() == 11) {
                bool header001 = true;
                for (int c = 6; c < 11 && header001; ++c)
                    header001 = UpperOf(lineName[c]) == char16_t(u"B001A"[c - 6]);
                if (header001) continue;
            }
            const char16_t letter = UpperOf(lineName[1]);
            const size_t k = static_cast<size_t>(letter - u'B');
            char16_t upperInstance[4];
            for (int c = 0; c < 4; ++c) upperInstance[c] = UpperOf(lineName[2 + c]);
            const QStringView instance(upperInstance, 4);
            if (!lastInstance[k].Advance(instance)) continue;
            ++pages[k];
            const int first = k <= 2 ? 1 : 2; // sheets B, C and D begin at 001
            for (int n = 0; n < 6; ++n) {
                // "0" + sheet + instance + "B00" + n + "A" in one string.
                QChar* p = header.data();
                p[0] = QLatin1Char('0');
                p[1] = QChar(letter);
                for (int c = 0; c < 4; ++c) p[2 + c] = instance[c];
                p[6] = QLatin1Char('B');
                p[7] = QLatin1Char('0');
                p[8] = QLatin1Char('0');
                p[9] = QChar(u'0' + first + n);
                p[10] = QLatin1Char('A');
                writes.SetValue(header, identity[n]);
            }
        }
        for (size_t k = 0; k < pages.size(); ++k)
            if (pages[k] > 0)
                writes.SetValue(pageCountField(k), QString::number(pages[k]));
        writes.Commit();
        sortedUpTo = writes.FirstChanged();
    }
    // The lines before the first one written are in order still.
    SortSheet(sheet, sortedUpTo);
}

} // namespace

void SetPageHeaders(TStringList& sheet)
{
    setPageHeaders(sheet, false);
}

void FinishPersonSheet(TStringList& sheet)
{
    DropHeaderOnlyPages(sheet);
    // The pages dropped leave the sheet sorted.
    setPageHeaders(sheet, true);
}

} // namespace returns::Form_A06084
