/*
 * Feeds the text helpers from tables of inputs and expected results, so a new case is one more
 * row. Positions count from 1 and 0 means not found. The rows are UTF-8 literals turned into
 * QString just before the call, and the splitting tests read back a platform list that the
 * function fills. On a mismatch the failure text shows the row's input.
 */
#include "library/StringUtils.h"
#include "platform/StringList.h"

#include <gtest/gtest.h>

using namespace library;

namespace
{

// arg is MaxLen for LastPos and n for NthPos; the counting rows set it to 0 and do not read it.
struct PosCase
{
    const char* sub;
    const char* s;
    int arg;
    int expected;
};

QString u(const char* s)
{
    return QString::fromUtf8(s);
}

} // namespace

TEST(StringUtils, LastPos)
{
    const PosCase cases[] = {
        {"ab", "abcab", 0, 4},  {"ab", "abcab", 4, 1}, // the hit at 4 ends at 5, beyond MaxLen
        {"ab", "abcab", 5, 4},                         // ending exactly at MaxLen counts
        {"ab", "abcab", 1, 0},                         // no room for the text
        {"ab", "abcab", 99, 4},                        // MaxLen beyond the end is the whole text
        {"xy", "abcab", 0, 0},  {"AB", "abcab", 0, 0}, // case-sensitive
        {"aa", "aaaa", 0, 3},                          // overlapping: the last start
        {"", "abc", 0, 0},      {"abc", "ab", 0, 0},
        {"ő", "őaő", 0, 3}, // one Hungarian letter is one position
    };
    for (const auto& c : cases)
        EXPECT_EQ(LastPos(u(c.sub), u(c.s), c.arg), c.expected) << c.sub << " in " << c.s << " max " << c.arg;
}

TEST(StringUtils, NthPosAndCountCountOverlappingHits)
{
    // n counts from 0 and the search moves on by one character after a hit: "aa" in "aaaa" starts
    // at 1, 2 and 3, so n = 3 finds nothing and gives 0.
    const PosCase nth[] = {
        {"aa", "aaaa", 0, 1}, {"aa", "aaaa", 1, 2}, {"aa", "aaaa", 2, 3}, {"aa", "aaaa", 3, 0},
        {"b", "abcb", 1, 4},  {"x", "abc", 0, 0},   {"", "abc", 0, 0},    {"a", "abc", -1, 0},
    };
    for (const auto& c : nth)
        EXPECT_EQ(NthPos(u(c.sub), u(c.s), c.arg), c.expected) << c.sub << " in " << c.s << " n " << c.arg;

    const PosCase count[] = {
        {"aa", "aaaa", 0, 3}, {"ab", "abcab", 0, 2}, {"x", "abc", 0, 0}, {"", "abc", 0, 0}, {"a", "", 0, 0},
    };
    for (const auto& c : count)
        EXPECT_EQ(CountOccurrences(u(c.sub), u(c.s)), c.expected) << c.sub << " in " << c.s;
}

TEST(StringUtils, SplitString)
{
    struct Case
    {
        const char* text;
        char separator;
        bool trim;
        bool upper;
        QStringList expected;
    };
    // Quotes stay part of the item. A separator at the end still opens an item, so "a;" gives two
    // items and even an empty text gives one empty item.
    const Case cases[] = {
        {"a;\"b;c\";d", ';', false, false, {"a", "\"b;c\"", "d"}},
        {"\"a\"\"b\";c", ';', false, false, {"\"a\"b\"", "c"}},       // doubled quote becomes one
        {"\"x\"\"\"\"y\";z", ';', false, false, {"\"x\"\"y\"", "z"}}, // two pairs
        {"a;\"b;c", ';', false, false, {"a"}},                        // unterminated quote drops the tail
        {"\"a\"b;c;d", ';', false, false, {}}, // the closing quote must meet the separator
        {"", ';', false, false, {""}},
        {"a;", ';', false, false, {"a", ""}},
        {";;", ';', false, false, {"", "", ""}},
        {" a ; b\t;c ", ';', true, false, {"a", "b", "c"}},
        {" a ; b ", ';', false, false, {" a ", " b "}},
        {"\" a;b \" ;c", ';', true, false, {}}, // the blank after the quote keeps the part open
        {" \"a;b\" ;c", ';', true, false, {}},
        {" \"a;b\"; c ", ';', true, false, {"\"a;b\"", "c"}},
        {"nulls last desc", ' ', true, true, {"NULLS", "LAST", "DESC"}},
        {"\"kis ő\" árvíz", ' ', false, true, {"\"KIS Ő\"", "ÁRVÍZ"}},
        {"a\"b;c\";d", ';', false, false, {"a\"b;c\"", "d"}}, // a quote opens inside an item too
    };
    for (const auto& c : cases) {
        platform::TStringList list;
        // SplitString has to empty the list first, or this entry would show up in the result.
        list.Add("stale");
        SplitString(u(c.text), &list, QLatin1Char(c.separator), c.trim, QLatin1Char('"'), c.upper);
        QStringList expected;
        for (const QString& s : c.expected)
            expected << s;
        EXPECT_EQ(list.ToQStringList(), expected) << c.text;
    }
}

TEST(StringUtils, SplitStringIntoSortedListAndWithoutList)
{
    platform::TStringList sorted;
    sorted.SetSorted(true);
    // The items arrive as B, A, C, A; the sorted list orders them and keeps one A.
    SplitString(u("b,a,c,a"), &sorted, QLatin1Char(','), false, QLatin1Char('"'), true);
    EXPECT_EQ(sorted.ToQStringList(), QStringList({"A", "B", "C"}));

    // A null list is accepted; the test passes when the call returns.
    SplitString(u("a;b"), nullptr, QLatin1Char(';'), true, QLatin1Char('"'), false);
}

TEST(StringUtils, TrimBlanksKeepsNonBreakingSpace)
{
    EXPECT_EQ(trimBlanks(u("\t\r\n a b \x01")), u("a b"));
    // QString::trimmed() would remove U+00A0, so it cannot replace trimBlanks.
    EXPECT_EQ(trimBlanks(u("\u00a0x\u00a0")), u("\u00a0x\u00a0"));
    EXPECT_EQ(trimBlanks(u("  ")), QString());
    // Full Unicode upper-casing turns ß into SS and would give 4 characters here.
    EXPECT_EQ(upperSameLength(u("ßőa")).size(), 3);
    EXPECT_EQ(upperSameLength(u("őa")), u("ŐA"));
}
