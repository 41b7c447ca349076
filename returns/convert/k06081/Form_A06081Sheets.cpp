#include "returns/convert/k06081/Form_A06081.h"

#include "returns/convert/SheetTools.h"
#include "returns/convert/k0608/Form_A0608.h"

#include <QVarLengthArray>

#include <algorithm>
#include <type_traits>
#include <vector>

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

// The page total's code on page instance page, in room: "0E" + instance +
// "C0153CA".
QStringView pageTotalCode(const char* total, int page, char16_t (&room)[13])
{
    room[0] = char16_t(total[0]);
    room[1] = char16_t(total[1]);
    for (int k = 5, p = page; k >= 2; --k, p /= 10)
        room[k] = char16_t(u'0' + p % 10);
    for (int k = 2; k < 9; ++k)
        room[k + 4] = char16_t(total[k]);
    return QStringView(room, 13);
}

// A page total: the sum of the two rows after its row in column C on the same
// page instance and group. prefix: the total's code up to its row ("0E0001C",
// in capitals); the lookup answers what ValueToInt reads.
template <class TLookup> int pageTotalOf(const TLookup& value, QStringView prefix, int row)
{
    QVarLengthArray<char16_t, 16> code(prefix.size() + 6);
    std::copy(prefix.utf16(), prefix.utf16() + prefix.size(), code.data());
    char16_t* const digits = code.data() + prefix.size();
    digits[4] = u'C';
    digits[5] = u'A';
    qint64 sum = 0;
    for (int component = row + 1; component <= row + 2; ++component) {
        for (int k = 3, r = component; k >= 0; --k, r /= 10)
            digits[k] = char16_t(u'0' + r % 10);
        sum += ValueToInt(value(QStringView(code.data(), code.size())));
    }
    return static_cast<int>(sum);
}

// The month fields of row 138, January first.
const std::array<QString, 12>& monthFields()
{
    static const std::array<QString, 12> fields = [] {
        std::array<QString, 12> f;
        for (int m = 1; m <= 12; ++m)
            f[static_cast<size_t>(m - 1)] = QStringLiteral("0D0001D0138") + QChar('A' + m - 1) + QLatin1Char('A');
        return f;
    }();
    return fields;
}

// The fields of the reason characters of row 136, 562 to 567.
const QString& reasonField(int k)
{
    static const std::array<QString, 6> fields = [] {
        std::array<QString, 6> f;
        for (int n = 0; n < 6; ++n)
            f[static_cast<size_t>(n)] = QStringLiteral("0D0001C%1A").arg(562 + n);
        return f;
    }();
    return fields[static_cast<size_t>(k)];
}

// Is value "0" once trimmed? Looked at for every line: a value that neither
// begins nor ends with a blank is compared as it is.
[[gnu::always_inline]] inline bool isZeroText(QStringView value)
{
    if (value.size() == 1) return value[0] == QLatin1Char('0');
    return value.size() > 1 && (value.front().isSpace() || value.back().isSpace()) &&
           value.trimmed() == QLatin1String("0");
}

// Is name a full field code whose row key (in capitals) is one of ZeroRemoved?
bool isZeroRemoved(QStringView name)
{
    // The month fields of sheet D are the zeros met most: no key is of
    // sheets A, D or H.
    if (name.size() < 2) return false;
    const char16_t sheet = UpperOf(name[1]);
    if (sheet == u'A' || sheet == u'D' || sheet == u'H') return false;
    if (!IsFieldCode(name)) return false;
    char16_t key[8];
    for (int j = 0; j < 8; ++j)
        key[j] = UpperOf(name[j < 2 ? j : j + 5]);
    for (const char* z : ZeroRemoved)
        if (std::equal(key, key + 8, z, [](char16_t k, char c) { return k == char16_t(c); })) return true;
    return false;
}

// The page count fields of sheets B to J, "0A0001D005A" to "0A0001D013A".
const QString& pageCountField(size_t k)
{
    static const std::array<QString, 9> fields = [] {
        std::array<QString, 9> f;
        for (int n = 0; n < 9; ++n)
            f[static_cast<size_t>(n)] = QStringLiteral("0A0001D0%1A").arg(5 + n, 2, 10, QLatin1Char('0'));
        return f;
    }();
    return fields[k];
}

// Does "002A,003A,004A,005A,006A,007A," hold part followed by a comma?
bool isHeaderPart(QStringView part)
{
    static const QString headerParts = QStringLiteral("002A,003A,004A,005A,006A,007A,");
    // Only the places before a comma are compared: the commas found once.
    static const std::vector<qsizetype> commas = [] {
        std::vector<qsizetype> at;
        for (qsizetype i = 0; i < headerParts.size(); ++i)
            if (headerParts[i] == QLatin1Char(',')) at.push_back(i);
        return at;
    }();
    // A part longer than four characters meets a comma: none of a code does.
    if (part.size() > 4 && std::find(part.begin(), part.end(), QLatin1Char(',')) == part.end()) return false;
    const QStringView parts(headerParts);
    for (const qsizetype end : commas)
        if (end >= part.size() && (part.isEmpty() || parts[end - part.size()] == part[0]) &&
            parts.mid(end - part.size(), part.size()) == part)
            return true;
    return false;
}

// Is tail (of a name) the four characters of text, case counting?
bool isTail(QStringView tail, const char (&text)[5])
{
    return tail.size() == 4 && tail[0] == QLatin1Char(text[0]) && tail[1] == QLatin1Char(text[1]) &&
           tail[2] == QLatin1Char(text[2]) && tail[3] == QLatin1Char(text[3]);
}

// The codes of the fixed totals, made once: they are written and looked at
// for every person.
const std::array<QString, FixedTotals.size()>& fixedTotalCodes()
{
    static const std::array<QString, FixedTotals.size()> codes = [] {
        std::array<QString, FixedTotals.size()> c;
        for (size_t i = 0; i < FixedTotals.size(); ++i)
            c[i] = QLatin1String(FixedTotals[i]);
        return c;
    }();
    return codes;
}

void writeTotal(TFieldList& list, QStringView code, int total)
{
    char16_t room[24];
    list.SetValues(code, IntText(total, room));
}

void writeTotal(TStringList& sheet, QStringView code, int total)
{
    sheet.SetValues(code.toString(), QString::number(total));
}

template <class TList> void writeTotals(TList& list, int pageCount)
{
    for (const QString& code : fixedTotalCodes()) {
        // The fixed totals are the 0608 sheet's; the working list is read
        // in place.
        if constexpr (std::is_same_v<TList, TFieldList>)
            writeTotal(list, code, returns::ComputeTotalField(list, QStringView(code)));
        else
            writeTotal(list, code, ComputeTotalFieldOf([&list](const QString& f) { return list.Values(f); }, code));
    }
    auto value = [&list](QStringView f) {
        if constexpr (std::is_same_v<TList, TFieldList>)
            return list.ValueView(f);
        else
            return list.Values(f.toString());
    };
    for (int page = 1; page <= pageCount; ++page)
        for (const char* t : PageTotals) {
            char16_t room[13];
            const QStringView code = pageTotalCode(t, page, room);
            writeTotal(list, code, pageTotalOf(value, code.left(7), ValueToInt(code.mid(7, 4))));
        }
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
        return pageTotalOf([&value](QStringView c) { return value(c.toString()); }, code.left(7).toUpper(),
                           key.mid(2, 4).toInt());
    }
    return 0;
}

int ComputeTotalField(const TStringList& sheet, const QString& code)
{
    return ComputeTotalFieldOf([&sheet](const QString& c) { return sheet.Values(c); }, code);
}

namespace
{

// The sums of the totals over the working list: the fixed totals are those of
// the 0608 sheet, in the same order.
const EmploymentSheets::TTotalSums& totalSums()
{
    static const EmploymentSheets::TTotalSums sums([] {
        std::vector<TA0608Total> totals;
        for (const char* t : PageTotals)
            totals.push_back({QLatin1Char(t[1]), QLatin1Char(t[2]), QByteArray(t + 3, 4).toInt(), QLatin1Char(t[7])});
        return totals;
    }());
    return sums;
}

} // namespace

void WriteTotals(TFieldList& list, int pageCount)
{
    // Past page 9999 instances repeat: each total is looked up.
    if (!totalSums().Write(list, pageCount, [](const TA0608Total&) { return true; })) writeTotals(list, pageCount);
}

void WriteTotals(TStringList& sheet, int pageCount)
{
    writeTotals(sheet, pageCount);
}

namespace
{

// A page count of sheets B to J ("0A0001D005A" to "0A0001D013A") or an
// identity header 002 to 007 of theirs: the lines the page headers write anew.
bool isPageCountOrHeader(QStringView name)
{
    // A sheet asks for every line: the sheet letter first.
    if (name.size() < 8) return false;
    if (name[1] == QLatin1Char('A'))
        return name.size() == 11 && name.startsWith(QLatin1String("0A0001D0")) &&
               name[10] == QLatin1Char('A') && name.mid(8, 2).toInt() >= 5 && name.mid(8, 2).toInt() <= 13 &&
               name[8].isDigit() && name[9].isDigit();
    if (name[1] < QLatin1Char('B') || name[1] > QLatin1Char('J')) return false;
    // The codes of the working list first: a header of eleven characters, a
    // field of thirteen, which holds no comma.
    if (name.size() == 11)
        return name[7] == u'0' && name[8] == u'0' && name[9] >= u'2' && name[9] <= u'7' && name[10] == u'A';
    if (name.size() == 13 && std::find(name.begin() + 7, name.end(), QLatin1Char(',')) == name.end()) return false;
    return isHeaderPart(name.mid(7, 6));
}

// What the clean-up and the page headers look at in a line's code, classed
// once per code (see TFieldList::ForEachMarked); the values still decide per
// line.
namespace LineMark
{
constexpr quint32 SheetBits = 0xF;         // opens: the sheet, B = 0
constexpr quint32 Opens = 1u << 4;         // may open a page of sheets B to J
constexpr quint32 ZeroRemoved = 1u << 5;   // its zero value is removed
constexpr quint32 PageCountOrHeader = 1u << 6;
constexpr quint32 LastPage = 1u << 7;      // "0E" + page + "...008A": the page in the high half
constexpr quint32 DigitInstance = 1u << 8; // characters 3-6 are digits: their number in the high half
constexpr int PageShift = 16;
// The identity fields the page headers copy (see identityCodes): their
// number from 1, 0 for any other code.
constexpr int IdentityShift = 9;
constexpr quint32 IdentityBits = 7u << IdentityShift;
// The bits that ask a walk for more than the instance's note.
constexpr quint32 Acts = Opens | ZeroRemoved | PageCountOrHeader | LastPage | DigitInstance;
} // namespace LineMark

// The employer's name and tax number, "0A0001C561A", the person's tax
// identifier, tax number and name: fields 001-006 of sheets B to D, 002-007
// of sheets E to J (none of them goes below).
const std::array<QString, 6>& identityCodes()
{
    static const std::array<QString, 6> codes = {"0A0001C002A", "0A0001C001A", "0A0001C561A",
                                                 "0A0001C003A", "0A0001C006A", "0A0001C010A"};
    return codes;
}

// The mark of a line's code: the tests below, each on the code alone.
quint32 lineMark(QStringView name)
{
    quint32 mark = 0;
    if (isZeroRemoved(name)) mark |= LineMark::ZeroRemoved;
    if (isPageCountOrHeader(name)) mark |= LineMark::PageCountOrHeader;
    if (name.size() < 2) return mark;
    // Characters 1-2 and 8-13 of the name are its row key (an 11-character
    // header code has four characters from position 8).
    const QStringView keyTail = name.size() > 7 ? name.mid(7, 6) : QStringView();
    // The page instance: four digits are its number, which is also the
    // page a line "008A" of sheet E reads (no more than 9999).
    const QStringView instance = name.mid(2, 4);
    int number = instance.size() == 4 ? 0 : -1;
    for (qsizetype k = 0; k < instance.size() && number >= 0; ++k)
        number = instance[k] >= u'0' && instance[k] <= u'9' ? number * 10 + (instance[k].unicode() - u'0') : -1;
    if (number >= 0) mark |= LineMark::DigitInstance | (quint32(number) << LineMark::PageShift);
    if (name[0] == u'0' && name[1] == u'E' && isTail(keyTail, "008A")) {
        // Read as the value of a number ("12 " is 12); a page below 1 raises
        // no maximum.
        const int page = ValueToInt(instance);
        Q_ASSERT(number < 0 || page == number);
        if (page > 0) mark = (mark & 0xFFFF) | LineMark::LastPage | (quint32(page) << LineMark::PageShift);
    }
    // Compared exactly, as a lookup of the code is.
    for (size_t n = 0; n < identityCodes().size(); ++n)
        if (name == identityCodes()[n]) mark |= quint32(n + 1) << LineMark::IdentityShift;
    const char16_t letter = UpperOf(name[1]);
    if (letter >= u'B' && letter <= u'J' && !isTail(keyTail, "001A"))
        mark |= LineMark::Opens | quint32(letter - u'B');
    return mark;
}

// The table of lineMark's marks in a working list.
const char lineMarkTag = 0;

// lineMark in the low half, the totals' mark of the code (see
// EmploymentSheets::TTotalSums::Mark) in the high half: for the walk that
// sums the totals.
quint64 lineAndTotalsMark(QStringView name)
{
    return lineMark(name) | quint64(totalSums().Mark(name)) << 32;
}
const char lineAndTotalsMarkTag = 0;

// Is the line a zero the clean-up removes first?
[[gnu::always_inline]] inline bool isZeroToRemove(quint32 mark, QStringView value)
{
    return (mark & LineMark::ZeroRemoved) && isZeroText(value);
}

// zeroWalk: the zeros go in a walk of their own first; without it the caller
// takes them away in a later walk (the steps below neither read nor write a
// line of theirs, but the fixed totals, which they remove when 0 as well).
// fixedTotalsLater: the caller writes the fixed totals after the clean-up,
// replacing a line of theirs and removing one that comes out 0: their zeros
// are left to it.
template <class TFields> void cleanUp(TFields& fields, bool zeroWalk = true, bool fixedTotalsLater = false)
{
    // 1. Zero totals.
    if (zeroWalk)
        fields.RemoveIfMarked(&lineMarkTag, lineMark,
                              [](quint32 mark, QStringView, QStringView value) { return isZeroToRemove(mark, value); });

    // Values are read as views, each until the next change.
    auto trimmed = [&fields](QStringView c) {
        const QStringView v = fields.ValueView(c);
        // Most values begin and end with no blank: they are what they are.
        return v.isEmpty() || (!v.front().isSpace() && !v.back().isSpace()) ? v : v.trimmed();
    };
    auto remove = [&fields](const QString& c) { fields.Remove(c); };
    // Asked for many times a person: the table is found once.
    const std::array<QString, 12>& monthCodes = monthFields();
    auto monthField = [&monthCodes](int m) -> const QString& { return monthCodes[static_cast<size_t>(m - 1)]; };
    // The months of row 138, trimmed, as the steps below tell them apart,
    // read once; a month removed below reads empty after it, as a lookup of
    // the removed field does.
    enum class TMonth
    {
        Empty,
        Zero,       // "0"
        DoubleZero, // "00"
        Other,
    };
    std::array<TMonth, 13> months{};
    for (int m = 1; m <= 12; ++m) {
        const QStringView v = trimmed(monthField(m));
        months[static_cast<size_t>(m)] = v.isEmpty() ? TMonth::Empty
                                       : v == u"0"   ? TMonth::Zero
                                       : v == u"00"  ? TMonth::DoubleZero
                                                     : TMonth::Other;
    }
    // 2. April to December only with a date in row 121, and never as zeros.
    const bool hasEndDate = !trimmed(u"0D0001C0121AA").isEmpty();
    for (int m = 4; m <= 12; ++m) {
        TMonth& month = months[static_cast<size_t>(m)];
        if (hasEndDate && month != TMonth::Zero) continue;
        // An absent month has nothing to take away.
        if (month != TMonth::Empty) remove(monthField(m));
        month = TMonth::Empty;
    }
    // 3. The fixed totals that came out 0.
    if (!fixedTotalsLater)
        for (const QString& c : fixedTotalCodes())
            if (trimmed(c) == u"0") remove(c);
    // 4. Row 131 needs a wage month; the filler writes a zero month as "0".
    bool anyMonth = false;
    for (int m = 1; m <= 12; ++m) anyMonth = anyMonth || months[static_cast<size_t>(m)] == TMonth::Other;
    if (!anyMonth) remove(QStringLiteral("0D0001C0131AA"));
    // 5. January to March go together when all three are 0.
    if (months[1] == TMonth::Zero && months[2] == TMonth::Zero && months[3] == TMonth::Zero)
        for (int m = 1; m <= 3; ++m)
            remove(monthField(m));
    // 6. The reason characters of row 136, one a field; the fields past the
    // value's characters are cleared, so none survives from a longer value
    // (the others are written anew).
    // Copied: the writes below may move the fields' text.
    char16_t reasons[6];
    const QStringView reasonText = QStringView(fields.ValueView(u"0D0001C0136AA")).left(6);
    const qsizetype reasonCount = reasonText.size();
    std::copy_n(reasonText.utf16(), reasonCount, reasons);
    for (qsizetype k = reasonCount; k < 6; ++k)
        remove(reasonField(static_cast<int>(k)));
    for (qsizetype k = 0; k < reasonCount; ++k)
        fields.SetValue(reasonField(static_cast<int>(k)), QStringView(reasons + k, 1));
}

} // namespace

void CleanUpPersonSheet(TStringList& sheet)
{
    {
        TSheetFields fields(sheet, QStringLiteral("BCD"));
        cleanUp(fields);
    }
    SortSheet(sheet);
}

void CleanUpPersonSheet(TFieldList& list)
{
    TWorkingFields fields(list);
    cleanUp(fields);
}

namespace
{

// The page headers over the person's fields, a sheet sorted or the working
// list: answers the page "@11VISSZA" takes.
// zeros: the walk also removes the zeros the clean-up removes first, ahead
// of all else (a zero of them opens no page then).
// totals: the totals to write into list, summed in the same walk; a total
// that comes out 0 is not written (it would be a zero to remove), any other
// opens its page as a line of the walk.
template <class TFields>
int setPageHeaders(TFields& fields, bool zeros = false, TFieldList* list = nullptr,
                   EmploymentSheets::TTotalSums::TWalk* totals = nullptr)
{
    // The identity fields' values (see identityCodes), copied: the writes
    // below may move the fields' text. The working list holds a code once:
    // its walk meets them; a sheet's are looked up.
    constexpr bool workingList = std::is_same_v<TFields, TWorkingFields>;
    std::array<QStringView, 6> identity{};
    if constexpr (!workingList)
        for (size_t n = 0; n < identity.size(); ++n) identity[n] = fields.ValueView(identityCodes()[n]);
    QVarLengthArray<char16_t, 256> identityText;
    std::array<qsizetype, 6> identityAt{}, identitySize{};
    const auto copyIdentity = [&] {
        for (size_t n = 0; n < identity.size(); ++n) {
            identityAt[n] = identityText.size();
            identitySize[n] = identity[n].size();
            identityText.append(identity[n].utf16(), identity[n].size());
        }
    };
    if constexpr (!workingList) copyIdentity();

    // One walk over the lines takes away the page counts and the identity
    // headers 002 to 007 and notes the pages that the others open.
    TPageOpenings openings;
    // The instance each sheet noted last, when of four digits (else -1): a
    // line of the same needs no note.
    std::array<int, 9> lastNoted;
    lastNoted.fill(-1);
    int max = 0;
    bool textInstances = false;
    const auto walk = [&](quint32 mark, [[maybe_unused]] QStringView name, QStringView value) {
        // Most lines are of the page instance their sheet noted last, with
        // nothing else to do: told apart by the mark before the value is read.
        if ((mark & LineMark::Acts) == (LineMark::Opens | LineMark::DigitInstance) &&
            lastNoted[mark & LineMark::SheetBits] == int(mark >> LineMark::PageShift))
            return false;
        if (zeros && isZeroToRemove(mark, value)) return true;
        if (mark & LineMark::PageCountOrHeader) return true;
        if constexpr (workingList)
            if (mark & LineMark::IdentityBits)
                identity[((mark & LineMark::IdentityBits) >> LineMark::IdentityShift) - 1] = value;
        if (!(mark & (LineMark::LastPage | LineMark::Opens)) || value.isEmpty() ||
            (value.size() == 1 && value[0] == u'0'))
            return false;
        if (mark & LineMark::LastPage) max = std::max(max, int(mark >> LineMark::PageShift));
        if (mark & LineMark::Opens) {
            const size_t sheet = mark & LineMark::SheetBits;
            const int instance = mark & LineMark::DigitInstance ? int(mark >> LineMark::PageShift) : -1;
            if constexpr (workingList) {
                // The working list's openings are sorted before they are
                // read, so only which instances were noted counts: those of
                // four digits are written from the mark, the others noted
                // in a walk of their own, if any (the walk needs no code).
                if (instance < 0) {
                    textInstances = true;
                } else if (lastNoted[sheet] != instance) {
                    char16_t digits[4];
                    for (int k = 3, n = instance; k >= 0; --k, n /= 10) digits[k] = char16_t(u'0' + n % 10);
                    openings.Note(int(sheet), QStringView(digits, 4));
                    lastNoted[sheet] = instance;
                }
            } else if (instance < 0 || lastNoted[sheet] != instance) {
                openings.Note(int(sheet), name.mid(2, 4));
                lastNoted[sheet] = instance;
            }
        }
        return false;
    };
    if (totals)
        fields.RemoveIfMarked(&lineAndTotalsMarkTag, lineAndTotalsMark,
                              [&](quint64 mark, QStringView name, QStringView value) {
                                  // A total's own line waits for its value.
                                  return !totals->Line(quint32(mark >> 32), value) && walk(quint32(mark), name, value);
                              });
    else
        fields.RemoveIfMarked(&lineMarkTag, lineMark, walk);
    if constexpr (workingList)
        if (textInstances)
            fields.ForEachMarked(&lineMarkTag, lineMark, [&openings](quint32 mark, QStringView name, QStringView value) {
                if ((mark & (LineMark::Opens | LineMark::DigitInstance)) == LineMark::Opens && !value.isEmpty() &&
                    !(value.size() == 1 && value[0] == u'0'))
                    openings.Note(int(mark & LineMark::SheetBits), name.mid(2, 4));
            });
    // Before the totals are written.
    if constexpr (workingList) copyIdentity();
    if (totals)
        totals->Write(*list, [](const TA0608Total&) { return false; }, [&openings](QStringView code, QStringView) {
            openings.Note(code[1].unicode() - u'B', code.mid(2, 4));
        });

    std::array<int, 9> pages{};
    openings.ForEachOpened(std::is_same_v<TFields, TWorkingFields>, [&](int k, QStringView instance) {
        ++pages[static_cast<size_t>(k)];
        const int first = k <= 2 ? 1 : 2; // sheets B, C and D begin at 001
        // "0" + letter + instance (at most four characters) + "B00" + (first
        // + n) + "A".
        char16_t header[11];
        char16_t* p = header;
        *p++ = u'0';
        *p++ = char16_t(u'B' + k);
        p = std::copy(instance.utf16(), instance.utf16() + instance.size(), p);
        for (const char16_t c : {u'B', u'0', u'0'}) *p++ = c;
        char16_t* const n0 = p++;
        *p++ = u'A';
        for (int n = 0; n < 6; ++n) {
            *n0 = char16_t(u'0' + first + n);
            fields.SetValue(QStringView(header, p - header),
                            QStringView(identityText.data() + identityAt[static_cast<size_t>(n)],
                                        identitySize[static_cast<size_t>(n)]));
        }
    });
    for (size_t k = 0; k < pages.size(); ++k)
        if (pages[k] > 0) {
            char16_t digits[24];
            fields.SetValue(QStringView(pageCountField(k)), IntText(pages[k], digits));
        }
    return max > 0 ? max : 1;
}

} // namespace

void SetPageHeaders(TStringList& sheet)
{
    SortSheet(sheet);
    int page = 1;
    int sortedUpTo = 0;
    {
        TSheetFields fields(sheet, QString());
        page = setPageHeaders(fields);
        sortedUpTo = fields.FirstChanged();
    }
    // The lines before the first one written are in order still.
    SortSheet(sheet, sortedUpTo);
    sheet.SetValues(QStringLiteral("@11VISSZA"), QString::number(page));
}

void SetPageHeaders(TFieldList& list)
{
    TWorkingFields fields(list);
    SetInt(list, QStringLiteral("@11VISSZA"), setPageHeaders(fields));
}

void FinishPerson(TFieldList& list, int pageCount)
{
    // The clean-up removes every total that is 0 before it reads any (the
    // page totals and the fixed ones but 96 by ZeroRemoved, the fixed ones
    // after): such a total is not written at all.
    // The clean-up reads no total but the fixed ones it removes when 0, and
    // writes none: it comes first, and the totals are summed in the page
    // headers' walk, which also takes away the zeros the clean-up would.
    // Past page 9999 every total is looked up first.
    EmploymentSheets::TTotalSums::TWalk totals;
    const bool inWalk = totals.Start(totalSums(), pageCount);
    if (!inWalk) writeTotals(list, pageCount);
    TWorkingFields fields(list);
    // The totals' walk writes the fixed totals after the clean-up.
    cleanUp(fields, false, inWalk);
    SetInt(list, QStringLiteral("@11VISSZA"), setPageHeaders(fields, true, &list, inWalk ? &totals : nullptr));
}

} // namespace returns::Form_A06081
