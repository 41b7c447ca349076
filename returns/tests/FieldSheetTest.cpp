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
