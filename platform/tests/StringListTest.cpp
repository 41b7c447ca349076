#include "platform/StringList.h"
#include "platform/Exceptions.h"
#include "testsupport/TestEnvironment.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

using namespace platform;

TEST(StringList, NameValueAccess)
{
    TStringList l;
    l.Add("Key=one");
    l.Add("noname");
    l.Add("other=a=b");
    EXPECT_EQ(l.Values("KEY"), "one");
    EXPECT_EQ(l.Values("other"), "a=b");
    EXPECT_EQ(l.Names(1), "");
    EXPECT_EQ(l.IndexOfName("OTHER"), 2);
    l.SetValues("new", "x");
    EXPECT_EQ(l.Strings(3), "new=x");
    l.SetValues("key", "two");
    EXPECT_EQ(l.Strings(0), "key=two");
    l.SetValues("key", "");
    EXPECT_EQ(l.IndexOfName("key"), -1);
    EXPECT_EQ(l.Count(), 3);
    EXPECT_THROW(l.Strings(3), Exception);
}

// A name is the text before the first separator: names holding one, lines
// whose first separator comes earlier, empty names and case rules.
TEST(StringList, IndexOfNameMatchesOnlyTheWholeName)
{
    TStringList l;
    l.Add("a=b=c");
    l.Add("ab=x");
    l.Add("=empty");
    l.Add("AB");
    l.Add("Ab=second");
    l.Add(QString::fromUtf8("\u00c1rv=y"));
    EXPECT_EQ(l.IndexOfName("a=b"), -1);
    EXPECT_EQ(l.IndexOfName("a"), 0);
    EXPECT_EQ(l.IndexOfName("AB"), 1);
    EXPECT_EQ(l.IndexOfName(""), 2);
    EXPECT_EQ(l.IndexOfName(QString::fromUtf8("\u00e1RV")), 5);
    EXPECT_EQ(l.IndexOfName("abc"), -1);
    // The Kelvin sign is "k" ignoring case, though it is no ASCII letter.
    l.Add(QString::fromUtf8("0A0001C00\u212AA=kelvin"));
    l.Add("0A0001C004A=four");
    EXPECT_EQ(l.IndexOfName("0a0001c00ka"), 6);
    EXPECT_EQ(l.IndexOfName("0A0001C004a"), 7);
    EXPECT_EQ(l.IndexOfName("0A0001C003A"), -1);
    l.Delete(7);
    l.Delete(6);
    EXPECT_EQ(l.StringRef(4), "Ab=second");
    EXPECT_THROW(l.StringRef(6), Exception);
    l.SetCaseSensitive(true);
    EXPECT_EQ(l.IndexOfName("Ab"), 4);
    EXPECT_EQ(l.IndexOfName("aB"), -1);
    l.SetNameValueSeparator(QLatin1Char(':'));
    l.Add("k:v=w");
    EXPECT_EQ(l.Values("k"), "v=w");
    EXPECT_EQ(l.IndexOfName("a"), -1);
}

TEST(StringList, SortedListWithDuplicateModes)
{
    TStringList l;
    l.SetSorted(true);
    for (const char* s : {"b", "A", "c", "a"})
        l.Add(QString::fromUtf8(s));
    EXPECT_EQ(l.ToQStringList(), QStringList({"A", "b", "c"}));
    int index = -1;
    EXPECT_TRUE(l.Find("B", index));
    EXPECT_EQ(index, 1);
    EXPECT_FALSE(l.Find("bb", index));
    EXPECT_EQ(index, 2);
    EXPECT_THROW(l.Insert(0, "x"), Exception);
    l.SetDuplicates(TDuplicates::dupError);
    EXPECT_THROW(l.Add("C"), Exception);
    l.SetDuplicates(TDuplicates::dupAccept);
    l.Add("C");
    EXPECT_EQ(l.Count(), 4);
    // Windows-1250 order: Ő (D5) before Ö (D6).
    TStringList h;
    h.SetSorted(true);
    h.Add(QString::fromUtf8("Ödön"));
    h.Add(QString::fromUtf8("Őri"));
    EXPECT_EQ(h.Strings(0), QString::fromUtf8("Őri"));
}

// One pass deletes the marked lines: the others keep their order and their
// objects, a mark list shorter than the list leaves the lines past it.
TEST(StringList, DeleteMarkedKeepsTheOthersInOrder)
{
    struct TCase
    {
        std::vector<bool> marked;
        QStringList left;
    };
    const TCase cases[] = {
        {{}, {"a", "b", "c", "d"}},
        {{false, false, false, false}, {"a", "b", "c", "d"}},
        {{true, true, true, true}, {}},
        {{true, false, false, true}, {"b", "c"}},
        {{false, true, false, true}, {"a", "c"}},
        {{false, true}, {"a", "c", "d"}},
        {{true, true, false, false, true, true}, {"c", "d"}},
    };
    int objects[4] = {};
    for (const TCase& c : cases) {
        TStringList l;
        for (int i = 0; i < 4; ++i)
            l.AddObject(QString(QChar(u'a' + i)), &objects[i]);
        l.DeleteMarked(c.marked);
        EXPECT_EQ(l.ToQStringList(), c.left) << c.left.join(QLatin1Char(',')).toStdString();
        for (int i = 0; i < l.Count(); ++i)
            EXPECT_EQ(l.Objects(i), &objects[l.Strings(i).at(0).unicode() - u'a']);
    }
}

// Swapping the texts out and back leaves the objects in place; a sorted
// list and a count of texts other than the list's are refused untouched.
TEST(StringList, SwapStringsKeepsTheObjects)
{
    int objects[3] = {};
    TStringList l;
    for (int i = 0; i < 3; ++i)
        l.AddObject(QString(QChar(u'a' + i)), &objects[i]);
    std::vector<QString> texts = {"x", "y", "z"};
    l.SwapStrings(texts);
    EXPECT_EQ(l.ToQStringList(), QStringList({"x", "y", "z"}));
    EXPECT_EQ(texts, (std::vector<QString>{"a", "b", "c"}));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(l.Objects(i), &objects[i]);
    std::vector<QString> fewer = {"p", "q"};
    EXPECT_THROW(l.SwapStrings(fewer), Exception);
    TStringList sorted;
    sorted.SetSorted(true);
    sorted.Add("b");
    sorted.Add("a");
    std::vector<QString> two = {"x", "y"};
    EXPECT_THROW(sorted.SwapStrings(two), Exception);
    EXPECT_EQ(sorted.ToQStringList(), QStringList({"a", "b"}));
    EXPECT_EQ(l.ToQStringList(), QStringList({"x", "y", "z"}));
    EXPECT_EQ(fewer, (std::vector<QString>{"p", "q"}));
}

// Lines added in one go are those added one by one, whatever the list: a
// plain one, one with objects (the new lines get none), a sorted one (each
// goes to its place, a duplicate ignored).
TEST(StringList, LinesAddedInOneGoAsOneByOne)
{
    const QStringList lines = {"c=3", "a=1", "b=2", "a=1", "C=4"};
    int object = 0;
    const struct
    {
        const char* what;
        bool sorted;
        bool withObject;
    } kinds[] = {{"plain", false, false}, {"with objects", false, true}, {"sorted", true, false}};
    for (const auto& kind : kinds) {
        TStringList inOneGo, oneByOne;
        for (TStringList* list : {&inOneGo, &oneByOne}) {
            list->SetSorted(kind.sorted);
            if (kind.withObject) list->AddObject("first", &object);
            else list->Add("first");
        }
        inOneGo.AddLines(static_cast<int>(lines.size()), [&lines](int i) { return lines[i]; });
        for (const QString& line : lines) oneByOne.Add(line);
        EXPECT_EQ(inOneGo.ToQStringList(), oneByOne.ToQStringList()) << kind.what;
        ASSERT_EQ(inOneGo.Count(), oneByOne.Count()) << kind.what;
        for (int i = 0; i < inOneGo.Count(); ++i) EXPECT_EQ(inOneGo.Objects(i), oneByOne.Objects(i)) << kind.what;
    }
}

// A line that cannot be made stops adding in one go: the lines made before it
// stay, after those the list had, and no empty place is left for the rest;
// the list then takes lines as before.
TEST(StringList, LinesAddedInOneGoUpToALineThatFails)
{
    const QStringList lines = {"a=1", "b=2", "c=3", "d=4"};
    for (int failing = 0; failing < lines.size(); ++failing) {
        TStringList list;
        list.Add("first");
        EXPECT_THROW(list.AddLines(static_cast<int>(lines.size()),
                                   [&lines, failing](int i) {
                                       if (i == failing) throw std::runtime_error("no line");
                                       return lines[i];
                                   }),
                     std::runtime_error)
            << failing;
        QStringList expected = {"first"};
        expected.append(lines.mid(0, failing));
        EXPECT_EQ(list.ToQStringList(), expected) << failing;
        list.Add("last");
        expected.append("last");
        EXPECT_EQ(list.ToQStringList(), expected) << failing;
    }
}

// A list copied again from the list it was copied from, after either changed:
// its lines, objects and settings are the other's, whatever they shared.
// Lines cut from one shared block of text share its header but not their
// characters: a copy over such a line still takes the other line.
TEST(StringList, CopyingOverALineOfTheSameBlockTakesTheOtherLine)
{
    auto [header, text] = QTypedArrayData<char16_t>::allocate(8);
    ASSERT_NE(text, nullptr);
    std::copy_n(u"abc\0efg", 8, text);
    header->ref_.storeRelaxed(2);
    const QString first(QString::DataPointer(header, text, 3));
    const QString second(QString::DataPointer(header, text + 4, 3));
    ASSERT_TRUE(first.isSharedWith(second));

    TStringList from, to, assigned;
    from.Add(second);
    to.Add(first);
    assigned.Add(first);
    EXPECT_FALSE(to.Equals(from));
    to = from;
    assigned.Assign(from);
    EXPECT_EQ(to.Strings(0), "efg");
    EXPECT_EQ(assigned.Strings(0), "efg");
    EXPECT_TRUE(to.Equals(from));
}

TEST(StringList, CopyingAgainTakesOverEveryChange)
{
    int objects[2] = {};
    const auto listOf = [&objects](const QStringList& lines) {
        TStringList l;
        for (int i = 0; i < lines.size(); ++i)
            l.AddObject(lines[i], i % 2 ? &objects[i % 2] : nullptr);
        return l;
    };
    const struct
    {
        const char* what;
        QStringList before, after;
    } cases[] = {
        {"nothing changed", {"a=1", "b=2", "c=3"}, {"a=1", "b=2", "c=3"}},
        {"one line changed", {"a=1", "b=2", "c=3"}, {"a=1", "b=9", "c=3"}},
        {"a line added", {"a=1", "b=2"}, {"a=1", "b=2", "c=3", "d=4"}},
        {"lines removed", {"a=1", "b=2", "c=3"}, {"a=1"}},
        {"emptied", {"a=1", "b=2"}, {}},
        {"an empty line", {"a=1", ""}, {"", "a=1"}},
    };
    for (const auto& c : cases) {
        TStringList source = listOf(c.before);
        TStringList copy = source;
        TStringList assigned;
        assigned.Assign(source);
        // The source changed in place: its unchanged lines still share
        // their text with the copies.
        for (int i = 0; i < std::min<int>(source.Count(), c.after.size()); ++i)
            if (source.Strings(i) != c.after[i]) source.SetStrings(i, c.after[i]);
        while (source.Count() > c.after.size()) source.Delete(source.Count() - 1);
        for (int i = source.Count(); i < c.after.size(); ++i) source.AddObject(c.after[i], &objects[0]);
        source.SetCaseSensitive(true);
        copy = source;
        assigned.Assign(source);
        for (const TStringList* l : {&copy, &assigned}) {
            EXPECT_EQ(l->ToQStringList(), c.after) << c.what;
            EXPECT_TRUE(l->Equals(source)) << c.what;
            for (int i = 0; i < l->Count(); ++i)
                EXPECT_EQ(l->Objects(i), source.Objects(i)) << c.what << " " << i;
        }
        EXPECT_TRUE(copy.CaseSensitive()) << c.what;
        // Equal lines that share nothing are equal too; one changed line is not.
        TStringList apart = listOf(c.after);
        EXPECT_TRUE(apart.Equals(copy)) << c.what;
        if (!c.after.isEmpty()) {
            apart.SetStrings(0, c.after[0] + "x");
            EXPECT_FALSE(apart.Equals(copy)) << c.what;
        }
    }
}

TEST(StringList, TextAndCommaText)
{
    TStringList l;
    l.SetText("a\r\nb\nc\rd\r\n");
    EXPECT_EQ(l.ToQStringList(), QStringList({"a", "b", "c", "d"}));
    EXPECT_EQ(l.Text(), "a\r\nb\r\nc\r\nd\r\n");
    l.Clear();
    l.Add("plain");
    l.Add("with space");
    l.Add("q\"uote");
    l.Add("");
    EXPECT_EQ(l.CommaText(), "plain,\"with space\",\"q\"\"uote\",");
    TStringList back;
    back.SetCommaText(l.CommaText());
    EXPECT_EQ(back.ToQStringList(), l.ToQStringList());
    back.SetCommaText("a b,c");
    EXPECT_EQ(back.ToQStringList(), QStringList({"a", "b", "c"}));
}

TEST(StringList, FilesKeepTheirEncoding)
{
    const QString path = testsupport::NewTempFolder() + "/lines.txt";
    TStringList l;
    l.Add(QString::fromUtf8("Őrlő=űr"));
    l.SaveToFile(path);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("\xd5rl\xf5=\xfbr\r\n"));
    TStringList back;
    back.LoadFromFile(path);
    EXPECT_EQ(back.Values(QString::fromUtf8("őrlő")), QString::fromUtf8("űr"));
    EXPECT_THROW(back.LoadFromFile(path + ".missing"), EOSError);
    // A file that cannot be written raises and leaves nothing behind.
    EXPECT_THROW(l.SaveToFile(path + ".missing/lines.txt"), EOSError);
    EXPECT_FALSE(QFileInfo::exists(path + ".missing"));
}

// Objects set on a long list that had none: each stays with its line through
// every change of order, inserts and deletes, and copies carry them over. A
// plain vector of lines and objects changed alike tells where they belong.
TEST(StringList, ObjectsFollowTheirLinesOnceAnyIsSet)
{
    using TModel = std::vector<std::pair<QString, void*>>;
    int objects[6] = {};
    const auto expectSame = [&objects](const TStringList& l, const TModel& model, const char* what) {
        ASSERT_EQ(l.Count(), static_cast<int>(model.size())) << what;
        for (int i = 0; i < l.Count(); ++i) {
            EXPECT_EQ(l.StringRef(i), model[i].first) << what << " " << i;
            EXPECT_EQ(l.Objects(i), model[i].second) << what << " " << i;
        }
        for (int& o : objects) {
            const auto found = std::find_if(model.begin(), model.end(), [&o](const auto& m) { return m.second == &o; });
            EXPECT_EQ(l.IndexOfObject(&o), found == model.end() ? -1 : static_cast<int>(found - model.begin())) << what;
        }
        const auto none = std::find_if(model.begin(), model.end(), [](const auto& m) { return m.second == nullptr; });
        EXPECT_EQ(l.IndexOfObject(nullptr), none == model.end() ? -1 : static_cast<int>(none - model.begin())) << what;
    };

    TStringList l;
    TModel model;
    // Texts out of order and some twice, so that sorting moves lines and
    // equal lines must keep their order.
    for (int i = 0; i < 300; ++i) {
        const QString s = QStringLiteral("line%1").arg((i * 37) % 150, 3, 10, QLatin1Char('0'));
        l.Add(s);
        model.emplace_back(s, nullptr);
    }
    l.SetObjects(7, nullptr);
    expectSame(l, model, "no object yet");

    const auto sortModel = [&l](TModel& m) {
        std::stable_sort(m.begin(), m.end(), [&l](const auto& a, const auto& b) { return l.CompareStrings(a.first, b.first) < 0; });
    };
    const struct
    {
        const char* what;
        std::function<void(TStringList&, TModel&)> change;
    } steps[] = {
        {"first object far down", [&](TStringList& t, TModel& m) { t.SetObjects(250, &objects[0]); m[250].second = &objects[0]; }},
        {"a line without object added", [&](TStringList& t, TModel& m) { t.Add(QStringLiteral("zz")); m.emplace_back("zz", nullptr); }},
        {"a line with object added", [&](TStringList& t, TModel& m) { t.AddObject("line100", &objects[1]); m.emplace_back("line100", &objects[1]); }},
        {"inserts", [&](TStringList& t, TModel& m) {
             t.InsertObject(0, "line100", &objects[2]);
             m.insert(m.begin(), {"line100", &objects[2]});
             t.Insert(3, "mm");
             m.insert(m.begin() + 3, {"mm", nullptr});
         }},
        {"deletes", [&](TStringList& t, TModel& m) {
             t.Delete(1);
             m.erase(m.begin() + 1);
             t.Delete(t.Count() - 2);
             m.erase(m.end() - 2);
         }},
        {"exchange", [&](TStringList& t, TModel& m) { t.Exchange(0, 200); std::swap(m[0], m[200]); }},
        {"moves", [&](TStringList& t, TModel& m) {
             t.Move(0, 120);
             std::rotate(m.begin(), m.begin() + 1, m.begin() + 121);
             t.Move(249, 5);
             std::rotate(m.begin() + 5, m.begin() + 249, m.begin() + 250);
         }},
        {"object set on a line that had one", [&](TStringList& t, TModel& m) { t.SetObjects(249, &objects[3]); m[249].second = &objects[3]; }},
        {"sort", [&](TStringList& t, TModel& m) { t.Sort(); sortModel(m); }},
        {"custom sort", [&](TStringList& t, TModel& m) {
             const auto byTail = [](const QString& a, const QString& b) { return a.right(1).compare(b.right(1)); };
             t.CustomSort([&byTail](const TStringList& s, int a, int b) { return byTail(s.StringRef(a), s.StringRef(b)); });
             std::stable_sort(m.begin(), m.end(), [&byTail](const auto& a, const auto& b) { return byTail(a.first, b.first) < 0; });
         }},
        {"every third deleted", [&](TStringList& t, TModel& m) {
             std::vector<bool> marked(m.size());
             TModel kept;
             for (size_t i = 0; i < m.size(); ++i) {
                 marked[i] = i % 3 == 0;
                 if (!marked[i]) kept.push_back(m[i]);
             }
             t.DeleteMarked(marked);
             m = kept;
         }},
        {"texts swapped", [&](TStringList& t, TModel& m) {
             std::vector<QString> texts;
             for (const auto& line : m) texts.push_back(line.first + "s");
             t.SwapStrings(texts);
             for (auto& line : m) line.first += "s";
         }},
        {"added to itself", [&](TStringList& t, TModel& m) { t.AddStrings(t); m.insert(m.end(), m.begin(), m.end()); }},
        {"sorted, with an object added in its place", [&](TStringList& t, TModel& m) {
             t.SetSorted(true);
             sortModel(m);
             t.SetDuplicates(TDuplicates::dupAccept);
             const int at = t.AddObject("line050", &objects[4]);
             int index = -1;
             t.Find("line050", index);
             EXPECT_EQ(at, index);
             m.insert(m.begin() + at, {"line050", &objects[4]});
         }},
    };
    for (const auto& step : steps) {
        step.change(l, model);
        expectSame(l, model, step.what);
        // Copies and lists assigned from it, whether they had objects or not.
        TStringList copy = l;
        expectSame(copy, model, step.what);
        TStringList plain;
        plain.Add("x");
        plain.Assign(l);
        expectSame(plain, model, step.what);
        TStringList added;
        added.AddObject("x", &objects[5]);
        added.AddStrings(l);
        TModel addedModel = model;
        addedModel.insert(addedModel.begin(), {"x", &objects[5]});
        expectSame(added, addedModel, step.what);
    }

    // A list assigned from one without objects has none left; one cleared
    // starts again without.
    TStringList withObjects;
    withObjects.AddObject("a", &objects[0]);
    TStringList none;
    none.Add("b");
    withObjects.Assign(none);
    expectSame(withObjects, {{"b", nullptr}}, "assigned from a list without objects");
    l.Clear();
    expectSame(l, {}, "cleared");
    l.SetSorted(false);
    l.Add("c");
    expectSame(l, {{"c", nullptr}}, "a line after clearing");
}
