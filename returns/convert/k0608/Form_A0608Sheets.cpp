#include "returns/convert/k0608/Form_A0608.h"

#include <array>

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

struct TComponent
{
    char sheet, group;
    int row;
    char column;
};

// The components of a fixed total, always read on page instance 1.
std::vector<TComponent> fixedComponents(const QString& rowKey)
{
    std::vector<TComponent> c;
    auto rows = [&c](char sheet, char group, int from, int to, char column) {
        for (int row = from; row <= to; ++row) c.push_back({sheet, group, row, column});
    };
    if (rowKey == QLatin1String("0B0089DA")) {
        rows('B', 'C', 71, 88, 'B');
    } else if (rowKey == QLatin1String("0C0096DA")) {
        rows('B', 'C', 61, 67, 'D');
        rows('B', 'C', 69, 70, 'D');
        rows('B', 'C', 89, 89, 'D');
        rows('C', 'C', 91, 95, 'D');
    } else if (rowKey == QLatin1String("0C0097DA")) {
        rows('B', 'C', 61, 64, 'D');
        rows('C', 'C', 94, 95, 'D');
    } else if (rowKey.startsWith(QLatin1String("0C0118")) && rowKey.size() == 8 && rowKey[7] == QLatin1Char('A') &&
               QStringLiteral("BCDE").contains(rowKey[6])) {
        rows('C', 'E', 105, 117, rowKey[6].toLatin1());
    }
    return c;
}

// The two component rows of a page total (same sheet, column, page instance
// and group as the total); 0 when the key is no page total.
int pageComponentsFirstRow(const QString& rowKey)
{
    static const std::array<std::pair<const char*, int>, 11> totals = {{{"0E0143CA", 144},
                                                                         {"0F0173CA", 174},
                                                                         {"0G0206CA", 207},
                                                                         {"0G0213CA", 214},
                                                                         {"0I0257CA", 258},
                                                                         {"0I0261CA", 262},
                                                                         {"0I0264CA", 265},
                                                                         {"0I0269CA", 270},
                                                                         {"0I0273CA", 274},
                                                                         {"0I0276CA", 277},
                                                                         {"0J0281CA", 282}}};
    for (const auto& [key, first] : totals)
        if (rowKey == QLatin1String(key)) return first;
    return 0;
}

// The totals and the two merged amounts that go when they are 0.
bool isZeroListed(const QString& rowKey)
{
    static const QStringList keys = {
        QStringLiteral("0B0089DA"), QStringLiteral("0C0096DA"), QStringLiteral("0C0097DA"), QStringLiteral("0C0118BA"),
        QStringLiteral("0C0118CA"), QStringLiteral("0C0118DA"), QStringLiteral("0C0118EA"), QStringLiteral("0E0143CA"),
        QStringLiteral("0F0173CA"), QStringLiteral("0G0206CA"), QStringLiteral("0G0213CA"), QStringLiteral("0I0257CA"),
        QStringLiteral("0I0261CA"), QStringLiteral("0I0264CA"), QStringLiteral("0I0269CA"), QStringLiteral("0I0273CA"),
        QStringLiteral("0I0276CA"), QStringLiteral("0J0281CA"), QStringLiteral("0D0133AA"), QStringLiteral("0D0135AA")};
    return !rowKey.isEmpty() && keys.contains(rowKey);
}

QString nameOf(const QString& line)
{
    const qsizetype p = line.indexOf(QLatin1Char('='));
    return p < 0 ? QString() : line.left(p);
}

QString valueOf(const QString& line)
{
    const qsizetype p = line.indexOf(QLatin1Char('='));
    return p < 0 ? QString() : line.mid(p + 1);
}

// Sheet letter, page instance, row and column of a full field code.
struct TCodeParts
{
    QChar sheet;
    QString page;
    int row = 0;
    QChar column;
};

bool split(const QString& code, TCodeParts& parts)
{
    if (!IsFieldCode(code)) return false;
    parts.sheet = code[1].toUpper();
    parts.page = code.mid(2, 4);
    parts.row = code.mid(7, 4).toInt();
    parts.column = code[11].toUpper();
    return true;
}

QString codeOnInstance(QChar sheet, const QString& page, QChar group, int row, QChar column)
{
    return QLatin1Char('0') + sheet + page + group + QString::number(row).rightJustified(4, QLatin1Char('0')) + column +
           QLatin1Char('A');
}

} // namespace

int ComputeTotalFieldOf(const std::function<QString(const QString&)>& value, const QString& code)
{
    const QString key = RowKey(code).toUpper();
    if (key.isEmpty()) return 0;
    qint64 sum = 0;
    if (const std::vector<TComponent> fixed = fixedComponents(key); !fixed.empty()) {
        for (const TComponent& c : fixed)
            sum += ValueToInt(value(FieldCode(QLatin1Char(c.sheet), 1, QLatin1Char(c.group), c.row, QLatin1Char(c.column))));
    } else if (const int first = pageComponentsFirstRow(key); first > 0) {
        const QString page = code.mid(2, 4);
        for (int row = first; row <= first + 1; ++row)
            sum += ValueToInt(value(codeOnInstance(code[1].toUpper(), page, code[6].toUpper(), row, code[11].toUpper())));
    }
    return static_cast<int>(sum);
}

int ComputeTotalField(const TStringList& sheet, const QString& code)
{
    return ComputeTotalFieldOf([&sheet](const QString& c) { return sheet.Values(c); }, code);
}

void CleanUpPersonSheet(TStringList& sheet)
{
    sheet.Sort();

    // Pass 1: zero totals go; an E page marked "3" loses its rows 141 to 161
    // (column C, or column A where there is no column C).
    for (int i = 0; i < sheet.Count();) {
        const QString line = sheet.Strings(i);
        const QString name = nameOf(line);
        if (isZeroListed(RowKey(name).toUpper()) && valueOf(line).trimmed() == QLatin1String("0")) {
            sheet.Delete(i);
            continue;
        }
        if (name.size() == 11 && name[1].toUpper() == QLatin1Char('E') && name.mid(6).toUpper() == QLatin1String("B009A") &&
            valueOf(line) == QLatin1String("3")) {
            const QString page = name.mid(2, 4);
            for (int row = 141; row <= 161; ++row) {
                int at = sheet.IndexOfName(codeOnInstance(QLatin1Char('E'), page, QLatin1Char('C'), row, QLatin1Char('C')));
                if (at < 0)
                    at = sheet.IndexOfName(codeOnInstance(QLatin1Char('E'), page, QLatin1Char('C'), row, QLatin1Char('A')));
                if (at >= 0) {
                    sheet.Delete(at);
                    if (at < i) --i;
                }
            }
        }
        ++i;
    }

    // Pass 2: marks derived from the H and I rows.
    const int count = sheet.Count();
    for (int i = 0; i < count; ++i) {
        TCodeParts p;
        if (!split(nameOf(sheet.Strings(i)), p)) continue;
        if (p.sheet == QLatin1Char('H') && ((p.row == 241 && (p.column == QLatin1Char('A') || p.column == QLatin1Char('C'))) ||
                                            (p.row == 242 && p.column == QLatin1Char('A')))) {
            sheet.SetValues(QLatin1String("0H") + p.page + QLatin1String("B008A"), QStringLiteral("97"));
        } else if (p.sheet == QLatin1Char('I') && p.column == QLatin1Char('C') &&
                   (p.row == 260 || p.row == 261 || p.row == 264)) {
            const QString mark = p.row == 260 ? QStringLiteral("1") : p.row == 261 ? QStringLiteral("2") : QStringLiteral("3");
            sheet.SetValues(QLatin1String("0I") + p.page + QLatin1String("C572A"), mark);
            std::vector<std::pair<QChar, int>> companions;
            if (p.row == 260) {
                companions = {{QLatin1Char('C'), 260}, {QLatin1Char('D'), 272}};
            } else {
                const int c = p.row == 261 ? 261 : 264;
                const int d = p.row == 261 ? 273 : 276;
                for (int k = 0; k < 3; ++k) {
                    companions.push_back({QLatin1Char('C'), c + k});
                    companions.push_back({QLatin1Char('D'), d + k});
                }
            }
            for (const auto& [group, row] : companions) {
                const QString c = codeOnInstance(QLatin1Char('I'), p.page, group, row, QLatin1Char('C'));
                if (sheet.Values(c).isEmpty()) sheet.SetValues(c, QStringLiteral("0"));
            }
        }
    }

    // Rows of sheet B whose columns B and C both hold an amount need column D.
    for (int row : {62, 63, 66, 69, 70}) {
        auto held = [&sheet, row](char column) {
            const QString v = sheet.Values(FieldCode(QLatin1Char('B'), 1, QLatin1Char('C'), row, QLatin1Char(column))).trimmed();
            return !v.isEmpty() && v != QLatin1String("0");
        };
        if (held('B') && held('C') && !held('D'))
            sheet.SetValues(FieldCode(QLatin1Char('B'), 1, QLatin1Char('C'), row, QLatin1Char('D')), QStringLiteral("0"));
    }

    // The split reason fields follow "0D0001C0136AA" character by character.
    for (int n = 573; n <= 578; ++n) {
        const int at = sheet.IndexOfName(QStringLiteral("0D0001C%1A").arg(n));
        if (at >= 0) sheet.Delete(at);
    }
    const QString reasons = sheet.Values(QStringLiteral("0D0001C0136AA")).left(6);
    for (int k = 0; k < reasons.size(); ++k)
        sheet.SetValues(QStringLiteral("0D0001C%1A").arg(572 + k + 1), reasons.mid(k, 1));

    sheet.Sort();
}

void SetPageHeaders(TStringList& sheet)
{
    sheet.Sort();
    for (int n = 17; n <= 25; ++n) {
        const int at = sheet.IndexOfName(QStringLiteral("0A0001C0%1A").arg(n));
        if (at >= 0) sheet.Delete(at);
    }
    for (int i = 0; i < sheet.Count();) {
        const QString name = nameOf(sheet.Strings(i));
        const QChar s = name.size() > 1 ? name[1].toUpper() : QChar();
        const QString tail = name.mid(7).toUpper();
        if (s >= QLatin1Char('B') && s <= QLatin1Char('J') && tail.size() == 4 && tail >= QLatin1String("002A") &&
            tail <= QLatin1String("007A")) {
            sheet.Delete(i);
            continue;
        }
        ++i;
    }

    const QString identity[6] = {
        sheet.Values(QStringLiteral("0A0001C004A")), sheet.Values(QStringLiteral("0A0001C001A")),
        sheet.Values(QStringLiteral("0A0001C003A")), sheet.Values(QStringLiteral("0A0001C005A")),
        sheet.Values(QStringLiteral("0A0001C008A")), sheet.Values(QStringLiteral("0A0001C012A")),
    };
    std::array<int, 9> pages{};
    std::array<QString, 9> lastInstance;
    lastInstance.fill(QStringLiteral("0000"));
    const int count = sheet.Count();
    for (int i = 0; i < count; ++i) {
        const QString name = nameOf(sheet.Strings(i));
        if (name.size() < 6) continue;
        const QChar s = name[1].toUpper();
        if (s < QLatin1Char('B') || s > QLatin1Char('J')) continue;
        const QString instance = name.mid(2, 4);
        if (name.size() == 11 && name.mid(6).toUpper() == QLatin1String("B001A")) continue;
        const int k = s.unicode() - 'B';
        if (instance <= lastInstance[static_cast<size_t>(k)]) continue;
        ++pages[static_cast<size_t>(k)];
        lastInstance[static_cast<size_t>(k)] = instance;
        // Headers 002 to 007 were all removed above, so each is new here.
        for (int n = 0; n < 6; ++n)
            if (!identity[n].isEmpty())
                sheet.Add(QLatin1Char('0') + s + instance + QStringLiteral("B00%1A").arg(n + 2) + QLatin1Char('=') +
                          identity[n]);
    }
    for (int k = 0; k < 9; ++k)
        if (pages[static_cast<size_t>(k)] > 0)
            sheet.SetValues(QStringLiteral("0A0001C0%1A").arg(17 + k), QString::number(pages[static_cast<size_t>(k)]));
    sheet.Sort();
}

} // namespace returns
