// The working copy of a sheet: lookups, changes and removals against the
// sheet's own name/value rules, with and without names on more than one line.
#include "returns/FieldSheet.h"

#include <gtest/gtest.h>

using namespace returns;

namespace
{

platform::TStringList sheetOf(const QStringList& lines)
{
    return platform::TStringList(lines);
}

QStringList stored(const TFieldSheet& work)
{
    platform::TStringList out;
    work.Store(out);
    return out.ToQStringList();
}

} // namespace

// Removing the line found for a name: a later line of the same name (any
// case) is found next, as the sheet's IndexOfName would find it after a
// Delete; without such a line the name is gone.
TEST(FieldSheet, RemovalFindsTheNextLineOfARepeatedName)
{
    struct TCase
    {
        QStringList lines;
        QString removed;
        QString valueAfter; // of removed
        QStringList left;
    };
    const TCase cases[] = {
        {{"0A=1", "0B=2"}, "0A", "", {"0B=2"}},
        {{"0A=1", "0B=2", "0A=3"}, "0A", "3", {"0B=2", "0A=3"}},
        {{"0A=1", "0a=4", "0B=2", "0A=3"}, "0A", "4", {"0a=4", "0B=2", "0A=3"}},
        {{"0B=2", "0A=1"}, "0a", "", {"0B=2"}},
        {{"0A=1", "0B=2", "0B=5"}, "0A", "", {"0B=2", "0B=5"}},
        // Names of more than four characters, one with a letter outside ASCII
        // (its case is not folded, the ASCII ones beside it are).
        {{"0B0001c0100ca=1", "0B=2"}, "0B0001C0100CA", "", {"0B=2"}},
        {{"0Őx1y=1", "0B=2"}, "0ŐX1Y", "", {"0B=2"}},
        {{"0őx1y=1", "0B=2"}, "0ŐX1Y", "", {"0őx1y=1", "0B=2"}},
    };
    for (const TCase& c : cases) {
        const platform::TStringList sheet = sheetOf(c.lines);
        TFieldSheet work(sheet);
        work.Remove(c.removed);
        EXPECT_EQ(work.ValueOf(c.removed), c.valueAfter) << c.lines.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(work.ValueViewOf(c.removed), c.valueAfter);
        EXPECT_EQ(stored(work), c.left);
        // Every other name still finds its first line.
        for (const QString& line : c.left) {
            const QString name = LineName(line);
            EXPECT_EQ(work.ValueOf(name), platform::TStringList(c.left).Values(name));
        }
    }
}

// A name on three lines loses them one by one: each removal finds the next
// line, while the removal of a name on one line finds none.
TEST(FieldSheet, EachRemovalFindsTheNextOfManyLinesOfAName)
{
    const platform::TStringList sheet =
        sheetOf({"0A=1", "0B=2", "0a=3", "0C=4", "0A=5", "0B=6"});
    TFieldSheet work(sheet);
    const struct
    {
        const char* removed;
        const char* valueAfter;
    } steps[] = {{"0C", ""}, {"0A", "3"}, {"0A", "5"}, {"0B", "6"}, {"0A", ""}, {"0B", ""}};
    for (const auto& step : steps) {
        work.Remove(QString::fromLatin1(step.removed));
        EXPECT_EQ(work.ValueOf(QString::fromLatin1(step.removed)), QString::fromLatin1(step.valueAfter))
            << step.removed;
    }
    EXPECT_TRUE(stored(work).isEmpty());
    // Set after the last line of a name went appends it once.
    work.Set("0A", "7");
    work.Remove("0A");
    EXPECT_FALSE(work.Has("0A"));
}

// Setting a value: the same text leaves the line as it stands, another value
// or another spelling of the name writes the line anew, an empty value
// removes it, an unknown name is appended.
TEST(FieldSheet, SettingValues)
{
    struct TCase
    {
        QString name, value;
        QStringList lines;
    };
    const TCase cases[] = {
        {"0A", "1", {"0A=1", "0B=2"}},
        {"0A", "7", {"0A=7", "0B=2"}},
        {"0a", "1", {"0a=1", "0B=2"}},
        {"0A", "", {"0B=2"}},
        {"0C", "3", {"0A=1", "0B=2", "0C=3"}},
        {"0B", "2 ", {"0A=1", "0B=2 "}},
    };
    for (const TCase& c : cases) {
        TFieldSheet work(sheetOf({"0A=1", "0B=2"}));
        work.Set(c.name, c.value);
        EXPECT_EQ(stored(work), c.lines) << c.name.toStdString() << "=" << c.value.toStdString();
        EXPECT_EQ(work.ValueViewOf(c.name), c.value);
    }
}

// Names set one after another grow the index many times over; every name
// set before a growth is still found after it, with its value.
TEST(FieldSheet, NamesStayFoundWhileTheIndexGrows)
{
    TFieldSheet work(sheetOf({"0A0001C001A=x"}));
    ASSERT_GE(work.Find(QStringLiteral("0A0001C001A")), 0);
    QStringList names;
    for (int k = 0; k < 300; ++k) {
        names << QStringLiteral("0B%1C0001AA").arg(k, 4, 10, QLatin1Char('0'));
        work.Set(names.last(), QString::number(k + 1));
    }
    EXPECT_EQ(work.ValueViewOf(QStringLiteral("0A0001C001A")), u"x");
    for (int k = 0; k < names.size(); ++k)
        EXPECT_EQ(work.ValueViewOf(names[k]), QString::number(k + 1)) << names[k].toStdString();
    // Setting a name again changes its line rather than adding one.
    work.Set(names.first(), QStringLiteral("9"));
    EXPECT_EQ(stored(work).size(), names.size() + 1);
}

// Sorting after changes: lines appended to a sorted sheet are put into place
// one by one (a few of them) or merged with the rest (many), removed lines
// are dropped, and the names are found on their new lines. Each case ends as
// a stable sort of the live lines would leave it, the first line of a name
// being the one found.
TEST(FieldSheet, SortAfterChangesEqualsAFullSort)
{
    // 40 sorted lines of one page, then a few in front of every change.
    QStringList sorted;
    for (int row = 1; row <= 40; ++row)
        sorted << QStringLiteral("0B0001C%1CA=%2").arg(row * 10, 4, 10, QLatin1Char('0')).arg(row);
    const auto withHead = [&sorted](const QStringList& head) { return head + sorted; };
    struct TCase
    {
        const char* what;
        QStringList lines;
        QStringList set; // name=value pairs set after the first sort, in order
        QStringList removed;
    };
    const TCase cases[] = {
        {"two appended among the lines", sorted, {"0B0001C0155CA=x", "0B0001C0015CA=y"}, {}},
        {"appended equal to a line and in lower case", sorted, {"0b0001C0100CA=10", "0B0001C0100CAA=1"}, {}},
        {"appended after every line", sorted, {"0Z0001C0001CA=1", "0Y0001C0001CA=2"}, {}},
        {"appended before every line", sorted, {"0A0001C0001CA=1"}, {}},
        {"many appended", sorted,
         {"0C=1", "0A=2", "0B0001C0011CA=3", "0D=4", "0B0001C0405CA=5", "0E=6", "0F=7", "0A1=8"}, {}},
        {"removed and appended", sorted, {"0B0001C0105CA=z"}, {"0B0001C0100CA", "0B0001C0400CA"}},
        {"removed only", withHead({"0A=1"}), {}, {"0A", "0B0001C0200CA"}},
        {"a name on two lines", withHead({"0X=2", "0X=1"}), {"0B0001C0155CA=x"}, {}},
        {"a new value out of order among its name's lines", withHead({"0X=1", "0X=3"}), {"0X=5"}, {}},
        {"an empty sheet", {}, {}, {}},
        {"every line removed", {"0A=1"}, {}, {"0A"}},
        {"one line appended to an empty sheet", {}, {"0A=1"}, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TFieldSheet work(sheetOf(c.lines));
        work.Sort();
        std::vector<QString> expected;
        for (int i = 0; i < work.Count(); ++i) expected.push_back(work.Line(i));
        for (const QString& pair : c.set) {
            const QString name = LineName(pair), value = pair.mid(name.size() + 1);
            work.Set(name, value);
            // The reference: the line of the name (first of any case) gets
            // the value, or the line is appended.
            const auto at = std::find_if(expected.begin(), expected.end(), [&name](const QString& line) {
                return LineName(line).compare(name, Qt::CaseInsensitive) == 0;
            });
            if (at != expected.end())
                *at = name + QLatin1Char('=') + value;
            else
                expected.push_back(pair);
        }
        for (const QString& name : c.removed) {
            work.Remove(name);
            expected.erase(std::find_if(expected.begin(), expected.end(), [&name](const QString& line) {
                return LineName(line).compare(name, Qt::CaseInsensitive) == 0;
            }));
        }
        work.Sort();
        std::stable_sort(expected.begin(), expected.end(),
                         [](const QString& a, const QString& b) { return CompareSheetLines(a, b) < 0; });
        const QStringList expectedLines(expected.begin(), expected.end());
        EXPECT_EQ(stored(work), expectedLines);
        const platform::TStringList reference(expectedLines);
        for (const QString& line : expectedLines)
            EXPECT_EQ(work.ValueOf(LineName(line)), reference.Values(LineName(line))) << line.toStdString();
        // A sorted sheet stays as it is.
        work.Sort();
        EXPECT_EQ(stored(work), expectedLines);
    }
}

// Taking a sheet's lines over and handing them back gives the sheet the lines
// a copy would have stored, for a plain sheet (whose lines change hands) and
// a sorted-mode one (copied).
TEST(FieldSheet, TakenLinesHandedBackEqualACopyStored)
{
    for (const bool sortedMode : {false, true}) {
        SCOPED_TRACE(sortedMode ? "sorted mode" : "plain");
        platform::TStringList sheet = sheetOf({"0B=2", "0A=1", "0C=3"});
        sheet.SetSorted(sortedMode);
        const auto change = [](TFieldSheet& work) {
            work.Set("0D", "4");
            work.Remove("0B");
            work.Sort();
        };
        TFieldSheet copy(sheet);
        change(copy);
        platform::TStringList expected;
        expected.SetSorted(sortedMode);
        copy.Store(expected);

        TFieldSheet work = TFieldSheet::TakeFrom(sheet);
        EXPECT_EQ(work.ValueOf("0C"), "3");
        change(work);
        work.MoveTo(sheet);
        EXPECT_EQ(sheet.ToQStringList(), expected.ToQStringList());
        EXPECT_EQ(work.Count(), 0);
    }
}

// The packed keys of two lines order them as the full comparison does
// whenever they tell the order at all, and they tell it for lines that differ
// in plain ASCII within their first 15 characters; case, characters past
// ASCII, zeros and equal first 15 characters are left to the full comparison.
// A key made of the name and value read in place is the key of the line.
TEST(SheetSortKeys, OrderAsTheFullComparisonWhereTheyTell)
{
    const struct
    {
        QString a, b;
        bool told; // the keys tell the order
    } cases[] = {
        {QStringLiteral("0D0001C0459CA=12"), QStringLiteral("0D0001C0460CA=1"), true},
        {QStringLiteral("0d0001c0459ca=1"), QStringLiteral("0D0001C0459CB=1"), true},
        {QStringLiteral("0d0001C0459CA=1"), QStringLiteral("0D0001C0459CA=1"), false},
        {QStringLiteral("0D0001C0459C=1"), QStringLiteral("0D0001C0459CA=1"), true},
        {QStringLiteral("AB"), QStringLiteral("AB="), true},
        {QStringLiteral("A_=1"), QStringLiteral("Aa=1"), true},
        {QStringLiteral("A{=1"), QStringLiteral("Az=1"), true},
        {QStringLiteral("A\x7f=1"), QStringLiteral("A~=1"), true},
        {QStringView(u"0\u01500001C0001AA=1").toString(), QStringLiteral("0D0001C0001AA=1"), false},
        {QStringView(u"0D0001C0459CA=\u00c9va").toString(), QStringView(u"0D0001C0460CA=\u00c1d\u00e1m").toString(),
         true},
        {QStringView(u"A=\u00c9").toString(), QStringLiteral("A=F"), false},
        {QStringView(u"A=\u00e9").toString(), QStringView(u"A=\u00c9").toString(), false},
        {QStringLiteral("0D0001C0459CA123=1"), QStringLiteral("0D0001C0459CA123=2"), false},
        {QStringLiteral("0D0001C0459CA12=1"), QStringLiteral("0D0001C0459CA12=2"), false},
        {QStringLiteral("0D0001C0459CA=2"), QStringLiteral("0D0001C0459CA=3"), true},
        {QStringLiteral("0D0001C0459CA=12"), QStringLiteral("0D0001C0459CA=13"), false},
        {QStringLiteral("0D0001C0459CA1=2"), QStringLiteral("0D0001C0459CA1=3"), false},
        {QStringLiteral("0D0001C0459CA1=2"), QStringLiteral("0D0001C0459CA2=1"), true},
        {QStringView(u"A\0B", 3).toString(), QStringLiteral("A"), false},
        {QStringView(u"A\0B", 3).toString(), QStringLiteral("B"), true},
        {QStringLiteral("0D0001C0459CA=1"), QStringLiteral("0D0001C0459CA=1"), false},
        {QString(), QStringLiteral("0"), true},
        {QStringView(u"A\0BCDE=1", 8).toString(), QStringLiteral("ABCDE=1"), false},
        {QStringView(u"0D\u01410001=1").toString(), QStringLiteral("0D0001=1"), false},
        {QStringView(u"0D\u01410001=1").toString(), QStringLiteral("0E0001=1"), true},
        {QStringLiteral("0D0001C0459CA1234567=1"), QStringLiteral("0D0001C0459CB=1"), true},
        {QStringLiteral("0D0001c0459cA12345=1"), QStringLiteral("0D0001C0459CA1234=1"), false},
        {QStringLiteral("abcd=efghijklmnopq"), QStringLiteral("ABCD=EFGHIJKLMNOPQ"), false},
        {QStringLiteral("abcd=efghijklmnopq"), QStringLiteral("ABCD=EFGHIJKLMNOPZ"), false},
        {QStringLiteral("abcd=efghijklmnopq"), QStringLiteral("ABCD=EFGHIJKLMZ"), true},
        {QStringLiteral("0D0001C0459CA=~"), QStringLiteral("0D0001C0459CA=}"), true},
    };
    const auto sign = [](int c) { return (c > 0) - (c < 0); };
    for (const auto& c : cases)
        for (const bool swapped : {false, true}) {
            const QString& a = swapped ? c.b : c.a;
            const QString& b = swapped ? c.a : c.b;
            const int byKey = CompareSheetSortKeys(SheetSortKey(a), SheetSortKey(b));
            EXPECT_EQ(byKey != 0, c.told) << a.toStdString() << " | " << b.toStdString();
            if (byKey != 0) {
                EXPECT_EQ(sign(byKey), sign(CompareSheetLines(a, b))) << a.toStdString() << " | " << b.toStdString();
            }
            // Split at its first "=", a line has the key of the whole line.
            const qsizetype eq = a.indexOf(QLatin1Char('='));
            if (eq >= 0) {
                const TSheetSortKey whole = SheetSortKey(a), split = SheetSortKey(QStringView(a).left(eq), QStringView(a).mid(eq + 1));
                EXPECT_EQ(whole.high, split.high) << a.toStdString();
                EXPECT_EQ(whole.low, split.low) << a.toStdString();
                EXPECT_EQ(whole.Exact(), split.Exact()) << a.toStdString();
            }
        }
}
