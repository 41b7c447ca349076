#include "returns/convert/k06081/Form_A06081.h"

#include "returns/convert/SheetTools.h"
#include "returns/convert/k0608/Form_A0608.h"

namespace returns::Form_A06081
{

const std::array<const char*, 7> FixedTotals = {"0B0001C0089DA", "0C0001C0096DA", "0C0001C0097DA",
                                                "0C0001E0118BA", "0C0001E0118CA", "0C0001E0118DA",
                                                "0C0001E0118EA"};
const std::array<const char*, 11> PageTotals = {"0EC0153CA", "0FC0183CA", "0GC0216CA", "0GC0223CA",
                                                "0IC0267CA", "0IC0271CA", "0IC0274CA", "0ID0279CA",
                                                "0ID0283CA", "0ID0286CA", "0JC0291CA"};

namespace
{

// The fields whose zero value the clean-up removes, by row key.
const char* const ZeroRemoved[] = {"0E0153CA", "0F0183CA", "0G0216CA", "0G0223CA", "0I0267CA", "0I0271CA",
                                   "0I0274CA", "0I0279CA", "0I0283CA", "0I0286CA", "0J0291CA", "0B0089DA",
                                   "0C0097DA", "0C0118BA", "0C0118CA", "0C0118DA", "0C0118EA"};

// The page total's code on page instance page.
QString pageTotalCode(const char* total, int page)
{
    const QString t = QLatin1String(total);
    return t.left(2) + PageInstanceText(page) + t.mid(2);
}

QString monthField(int month)
{
    return QStringLiteral("0D0001D0138") + QChar('A' + month - 1) + QLatin1Char('A');
}

template <class TList> void writeTotals(TList& list, int pageCount)
{
    auto value = [&list](const QString& c) { return list.Values(c); };
    auto write = [&](const QString& c) { list.SetValues(c, QString::number(ComputeTotalFieldOf(value, c))); };
    for (const char* c : FixedTotals)
        write(QLatin1String(c));
    for (int page = 1; page <= pageCount; ++page)
        for (const char* t : PageTotals)
            write(pageTotalCode(t, page));
}

} // namespace

int ComputeTotalFieldOf(const std::function<QString(const QString&)>& value, const QString& code)
{
    const QString key = RowKey(code).toUpper();
    if (key.isEmpty()) return 0;
    // The row keys of the tables, made once: the totals are computed many
    // times per person.
    static const std::array<QString, FixedTotals.size()> fixedKeys = [] {
        std::array<QString, FixedTotals.size()> k;
        for (size_t i = 0; i < FixedTotals.size(); ++i) k[i] = RowKey(QLatin1String(FixedTotals[i]));
        return k;
    }();
    static const std::array<QString, PageTotals.size()> pageKeys = [] {
        std::array<QString, PageTotals.size()> k;
        for (size_t i = 0; i < PageTotals.size(); ++i) {
            const QString total = QLatin1String(PageTotals[i]);
            k[i] = total.left(2) + total.mid(3);
        }
        return k;
    }();
    // The totals of sheets B and C are those of the 0608 sheet, on page 0001.
    for (const QString& fixed : fixedKeys)
        if (fixed == key) return returns::ComputeTotalFieldOf(value, code);
    // A page total sums the two rows after it on its own page and group.
    for (const QString& total : pageKeys) {
        if (total != key) continue;
        const int row = key.mid(2, 4).toInt();
        const QString prefix = code.left(7).toUpper();
        qint64 sum = 0;
        for (int component = row + 1; component <= row + 2; ++component)
            sum += ValueToInt(value(prefix + QString::number(component).rightJustified(4, QLatin1Char('0')) +
                                    QStringLiteral("CA")));
        return static_cast<int>(sum);
    }
    return 0;
}

int ComputeTotalField(const TStringList& sheet, const QString& code)
{
    return ComputeTotalFieldOf([&sheet](const QString& c) { return sheet.Values(c); }, code);
}

void WriteTotals(TFieldList& list, int pageCount)
{
    writeTotals(list, pageCount);
}

void WriteTotals(TStringList& sheet, int pageCount)
{
    writeTotals(sheet, pageCount);
}

void CleanUpPersonSheet(TStringList& sheet)
{
    // 1. Zero totals.
    for (int i = sheet.Count() - 1; i >= 0; --i) {
        const QString line = sheet.Strings(i);
        if (SheetLineValueView(line).trimmed() != QLatin1String("0")) continue;
        const QString key = RowKey(SheetLineName(line)).toUpper();
        if (key.isEmpty()) continue;
        for (const char* z : ZeroRemoved)
            if (key == QLatin1String(z)) {
                sheet.Delete(i);
                break;
            }
    }

    TSheetIndex index(sheet, QStringLiteral("BCD"));
    auto trimmed = [&index](const QString& c) { return index.Value(c).trimmed(); };
    // 2. April to December only with a date in row 121, and never as zeros.
    const bool hasEndDate = !trimmed(QStringLiteral("0D0001C0121AA")).isEmpty();
    for (int m = 4; m <= 12; ++m)
        if (!hasEndDate || trimmed(monthField(m)) == QLatin1String("0")) index.Remove(monthField(m));
    // 3. The fixed totals that came out 0.
    for (const char* c : FixedTotals)
        if (trimmed(QLatin1String(c)) == QLatin1String("0")) index.Remove(QLatin1String(c));
    // 4. Row 131 needs a wage month; the filler writes a zero month as "0".
    bool anyMonth = false;
    for (int m = 1; m <= 12; ++m) {
        const QString v = trimmed(monthField(m));
        anyMonth = anyMonth || (!v.isEmpty() && v != QLatin1String("0") && v != QLatin1String("00"));
    }
    if (!anyMonth) index.Remove(QStringLiteral("0D0001C0131AA"));
    // 5. January to March go together when all three are 0.
    if (trimmed(monthField(1)) == QLatin1String("0") && trimmed(monthField(2)) == QLatin1String("0") &&
        trimmed(monthField(3)) == QLatin1String("0"))
        for (int m = 1; m <= 3; ++m)
            index.Remove(monthField(m));
    // 6. The reason characters of row 136, one a field; exactly the fields
    // written are cleared first, so none survives from a longer value.
    for (int n = 562; n <= 567; ++n)
        index.Remove(QStringLiteral("0D0001C%1A").arg(n));
    const QString reasons = index.Value(QStringLiteral("0D0001C0136AA")).left(6);
    for (int k = 0; k < reasons.size(); ++k)
        index.SetValue(QStringLiteral("0D0001C%1A").arg(562 + k), reasons.mid(k, 1));
    index.Commit();
    SortSheet(sheet);
}

void SetPageHeaders(TStringList& sheet)
{
    SortSheet(sheet);
    // Away with the page counts and the identity headers 002 to 007.
    static const QString headerParts = QStringLiteral("002A,003A,004A,005A,006A,007A,");
    QString part; // its room is kept from line to line
    for (int i = sheet.Count() - 1; i >= 0; --i) {
        const QString line = sheet.Strings(i);
        const QStringView name = SheetLineNameView(line);
        const bool pageCount = name.size() == 11 && name.startsWith(QLatin1String("0A0001D0")) &&
                               name[10] == QLatin1Char('A') && name.mid(8, 2).toInt() >= 5 &&
                               name.mid(8, 2).toInt() <= 13 && name[8].isDigit() && name[9].isDigit();
        bool header = false;
        if (name.size() >= 8 && name[1] >= QLatin1Char('B') && name[1] <= QLatin1Char('J')) {
            part = name.mid(7, 6).toString();
            part += QLatin1Char(',');
            header = headerParts.contains(part);
        }
        if (pageCount || header) sheet.Delete(i);
    }

    // The employer's name and tax number, "0A0001C561A", the person's tax
    // identifier, tax number and name: fields 001-006 of sheets B to D, 002-007
    // of sheets E to J.
    QString identity[6];
    {
        const char* const names[6] = {"0A0001C002A", "0A0001C001A", "0A0001C561A",
                                      "0A0001C003A", "0A0001C006A", "0A0001C010A"};
        for (int k = 0; k < 6; ++k)
            identity[k] = sheet.Values(QLatin1String(names[k]));
    }

    std::array<int, 9> pages{};
    std::array<QString, 9> lastInstance;
    lastInstance.fill(QStringLiteral("0000"));
    int max = 0;
    {
        TSheetIndex index(sheet);
        const int count = sheet.Count();
        for (int i = 0; i < count; ++i) {
            const QString line = sheet.Strings(i);
            const QStringView name = SheetLineNameView(line);
            const QStringView value = SheetLineValueView(line);
            if (name.size() < 2 || value.isEmpty() || value == QLatin1String("0")) continue;
            // Characters 1-2 and 8-13 of the name are its row key (an
            // 11-character header code has four characters from position 8).
            const QStringView keyTail = name.size() > 7 ? name.mid(7, 6) : QStringView();
            if (name.startsWith(QLatin1String("0E")) && keyTail == QLatin1String("008A"))
                max = std::max(max, ValueToInt(name.mid(2, 4).toString()));
            const QChar letter = name[1].toUpper();
            if (letter < QLatin1Char('B') || letter > QLatin1Char('J')) continue;
            if (keyTail == QLatin1String("001A")) continue;
            const size_t k = static_cast<size_t>(letter.unicode() - 'B');
            const QStringView instance = name.mid(2, 4);
            if (instance <= QStringView(lastInstance[k])) continue;
            ++pages[k];
            lastInstance[k] = instance.toString();
            const int first = k <= 2 ? 1 : 2; // sheets B, C and D begin at 001
            for (int n = 0; n < 6; ++n) {
                // "0" + letter + instance + "B00" + (first + n) + "A" in one string.
                QString header(11, Qt::Uninitialized);
                QChar* p = header.data();
                *p++ = QLatin1Char('0');
                *p++ = letter;
                p = std::copy(instance.begin(), instance.end(), p);
                for (const char c : {'B', '0', '0'}) *p++ = QLatin1Char(c);
                *p++ = QChar(u'0' + first + n);
                *p++ = QLatin1Char('A');
                header.truncate(p - header.constData());
                index.SetValue(header, identity[n]);
            }
        }
    }
    for (size_t k = 0; k < pages.size(); ++k) {
        const QString field =
            QStringLiteral("0A0001D0%1A").arg(5 + static_cast<int>(k), 2, 10, QLatin1Char('0'));
        if (pages[k] > 0) sheet.SetValues(field, QString::number(pages[k]));
    }
    SortSheet(sheet);
    sheet.SetValues(QStringLiteral("@11VISSZA"), QString::number(max > 0 ? max : 1));
}

} // namespace returns::Form_A06081
