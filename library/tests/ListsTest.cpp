/*
 * Tests a string list that carries a pointer with each line, and an integer list with rules for
 * duplicates. The string list also reports changes through two callbacks, which are held back
 * between BeginUpdate and EndUpdate. Bad indexes raise exceptions whose texts are compared
 * exactly, so a changed wording fails here.
 */
#include "library/ListsUnit.h"
#include "library/UsefulTypesUnit.h"

#include <QPointer>
#include <gtest/gtest.h>

using namespace library;

TEST(TStringPointerList, GrowsByTheOldRule)
{
    struct Case
    {
        int capacity, expected;
    };
    // The list is filled exactly to its capacity, which must not grow it; one more line does.
    // Lists of 20 and 40 grow by a quarter, to 25 and 50, while 0 and 8 grow by 4.
    for (const Case c : {Case{20, 25}, Case{8, 12}, Case{0, 4}, Case{40, 50}}) {
        TStringPointerList list;
        list.SetCapacity(c.capacity);
        for (int i = 0; i < c.capacity; ++i)
            list.Add(QString::number(i));
        EXPECT_EQ(list.Capacity(), c.capacity);
        list.Add("one more");
        EXPECT_EQ(list.Capacity(), c.expected) << c.capacity;
    }
}

TEST(TStringPointerList, LinesCarryPointersThroughInsertDeleteAndExchange)
{
    int a = 1, b = 2, c = 3;
    TStringPointerList list;
    EXPECT_EQ(list.AddPointer("a", &a), 0);
    EXPECT_EQ(list.AddObject("c", &c), 1);
    // After both inserts the order is none, a, b, c. A line added without a pointer has null.
    list.InsertItem(1, "b", &b);
    list.Insert(0, "none");
    EXPECT_EQ(list.Count(), 4);
    EXPECT_EQ(list.Get(2), "b");
    EXPECT_EQ(list.Pointers(2), &b);
    EXPECT_EQ(list.Pointers(0), nullptr);
    EXPECT_EQ(list.Objects(1), nullptr);
    // Text and pointer move together: the order is now none, c, b, a, and c, b, a after the
    // delete. The search then finds b at 1 although it is asked for in upper case.
    list.Exchange(1, 3);
    EXPECT_EQ(list.Get(1), "c");
    EXPECT_EQ(list.Pointers(1), &c);
    EXPECT_EQ(list.Pointers(3), &a);
    list.Delete(0);
    EXPECT_EQ(list.Get(0), "c");
    EXPECT_EQ(list.IndexOf("B"), 1);
    EXPECT_EQ(list.IndexOf("x"), -1);
    // Put replaces the text only; the pointer stays with the line.
    list.Put(1, "bb");
    EXPECT_EQ(list.Pointers(1), &b);

    TStringPointerItem item;
    list.ReadItem(2, item);
    EXPECT_EQ(item.FString, "a");
    EXPECT_EQ(item.FPointer, &a);
}

TEST(TStringPointerList, IndexErrorsNameTheIndex)
{
    TStringPointerList list;
    list.Add("x");
    try {
        list.Get(5);
        FAIL();
    } catch (const EStringListError& e) {
        EXPECT_EQ(e.Message(), "List index out of bounds (5)");
    }
    EXPECT_THROW(list.Put(-1, "y"), EStringListError);
    EXPECT_THROW(list.Delete(1), EStringListError);
    EXPECT_THROW(list.InsertItem(2, "y", nullptr), EStringListError);
    try {
        // Both indexes are wrong, and the message names the first.
        list.Exchange(7, 9);
        FAIL();
    } catch (const EStringListError& e) {
        EXPECT_EQ(e.Message(), "List index out of bounds (7)");
    }
    // None of the refused calls may have changed the list.
    EXPECT_EQ(list.Count(), 1);
}

TEST(TStringPointerList, EventsAroundChangesAndUpdates)
{
    TStringPointerList list;
    QStringList events;
    // The number appended is the count at the time of the call, which shows that OnChanging runs
    // before the change and OnChange after it.
    list.OnChanging = [&](TStringPointerList* l) { events << QStringLiteral("changing%1").arg(l->Count()); };
    list.OnChange = [&](TStringPointerList* l) { events << QStringLiteral("change%1").arg(l->Count()); };
    list.Add("a");
    EXPECT_EQ(events, QStringList({"changing0", "change1"}));
    events.clear();
    // Three changes in one update give a single pair of events: one line before it, and two after
    // adding two and deleting one.
    list.BeginUpdate();
    list.Add("b");
    list.Add("c");
    list.Delete(0);
    list.EndUpdate();
    EXPECT_EQ(events, QStringList({"changing1", "change2"}));
    events.clear();
    // Clear also gives up the capacity, and on a list that is already empty it reports nothing.
    list.Clear();
    EXPECT_EQ(events, QStringList({"changing2", "change0"}));
    EXPECT_EQ(list.Capacity(), 0);
    events.clear();
    list.Clear();
    EXPECT_TRUE(events.isEmpty());
    {
        auto* temp = new TStringPointerList;
        temp->Add("x");
        temp->OnChange = [&](TStringPointerList*) { events << "destroyed"; };
        // Destroying a list that still holds a line must not call OnChange, since the handler
        // would get a list that is going away.
        delete temp;
    }
    EXPECT_TRUE(events.isEmpty());
}

TEST(TIntegerList, DuplicateRules)
{
    TIntegerList list;
    EXPECT_EQ(list.Duplicates(), platform::TDuplicates::dupAccept);
    EXPECT_EQ(list.Add(5), 0);
    EXPECT_EQ(list.Add(5), 1);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.IndexOf(5), 0);

    TIntegerList ignore;
    ignore.SetDuplicates(platform::TDuplicates::dupIgnore);
    ignore.Add(5);
    // An ignored duplicate returns -1 in place of an index and leaves the count alone.
    EXPECT_EQ(ignore.Add(5), -1);
    EXPECT_EQ(ignore.Count(), 1);

    TIntegerList strict;
    strict.SetDuplicates(platform::TDuplicates::dupError);
    strict.Add(5);
    try {
        strict.Add(5);
        FAIL();
    } catch (const EListError& e) {
        EXPECT_EQ(e.Message(), QString::fromUtf8("Már tartalmazza a lista az értéket!"));
    }

    // The adding list's own rule applies to each value. The accepting list goes from 2 to 4, the
    // ignoring one already has 5 and 6 and stays at 2, and a list added to itself doubles once,
    // from 4 to 8, without running after its own growing end.
    ignore.Add(6);
    list.AddList(ignore);
    EXPECT_EQ(list.Count(), 4);
    ignore.AddList(list);
    EXPECT_EQ(ignore.Count(), 2);
    list.AddList(list);
    EXPECT_EQ(list.Count(), 8);
}

TEST(TIntegerList, ItemsOutsideTheListRaise)
{
    TIntegerList list;
    list.Add(1);
    list.SetItem(0, 9);
    EXPECT_EQ(list.GetItem(0), 9);
    // Valid indexes run from 0 to the count minus 1, so with one item both neighbours of 0 are
    // refused, for reading and for writing.
    for (int bad : {-1, 1}) {
        try {
            list.GetItem(bad);
            FAIL();
        } catch (const platform::Exception& e) {
            EXPECT_EQ(e.Message(), QString::fromUtf8("Érvénytelen index"));
        }
        EXPECT_THROW(list.SetItem(bad, 0), platform::Exception);
    }
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.IndexOf(9), -1);
}

TEST(TIntegerListComponent, BelongsToItsOwner)
{
    auto* owner = new QObject;
    // QPointer turns null when its object is destroyed, so it shows that deleting the owner
    // deleted the component too.
    QPointer<TIntegerListComponent> component = new TIntegerListComponent(owner);
    component->List()->Add(3);
    EXPECT_EQ(component->List()->Count(), 1);
    delete owner;
    EXPECT_TRUE(component.isNull());
}
