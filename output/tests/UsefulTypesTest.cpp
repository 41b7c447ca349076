/*
 * Checks the page description and the lists of text pages. The page tests follow width and height
 * through changes of paper kind, orientation and custom size, where the order of the calls affects
 * the outcome. The list tests check that pages are copied on the way in and between lists, and
 * that bad indexes are harmless.
 */
#include <gtest/gtest.h>

#include "output/UsefulTypesUnit.h"

using namespace output;

namespace
{

struct Size
{
    unsigned w, h;
};

} // namespace

TEST(PageInfo, PaperKindsFollowTheOrientation)
{
    TTalvexPageInfo p;
    EXPECT_EQ(p.PaperKind(), pkA4);
    EXPECT_EQ(p.Width(), 210u);
    EXPECT_EQ(p.Height(), 297u);
    EXPECT_FALSE(p.Landscape());
    EXPECT_EQ(p.Margins().Left + p.Margins().Top + p.Margins().Right + p.Margins().Bottom, 0);

    // The raw numbers pin the value of each paper kind, and the sizes are given in portrait. Each
    // round turns to landscape and back, so the swap must be reversible and the next kind starts
    // from portrait.
    const struct
    {
        unsigned char kind;
        Size portrait;
    } table[] = {{0, {210, 297}}, {1, {149, 210}}, {2, {297, 420}}, {3, {210, 304}}, {4, {304, 348}}};
    for (const auto& row : table) {
        p.SetPaperKind(row.kind);
        p.SetOrientation(true);
        EXPECT_EQ(p.Width(), row.portrait.h) << int(row.kind);
        EXPECT_EQ(p.Height(), row.portrait.w) << int(row.kind);
        p.SetOrientation(false);
        EXPECT_EQ(p.Width(), row.portrait.w) << int(row.kind);
        EXPECT_EQ(p.Height(), row.portrait.h) << int(row.kind);
    }
}

TEST(PageInfo, CustomSizeTurnsOnlyWhenTheSidesDisagreeWithTheOrientation)
{
    TTalvexPageInfo p;
    // Setting 300 x 200 does not alter the orientation flag. Asking for portrait then swaps the
    // sides to 200 x 300 although the flag was already false, because the sides decide.
    p.SetCustomSize(300, 200);
    EXPECT_FALSE(p.Landscape());
    EXPECT_EQ(p.PaperKind(), pkCustom);
    p.SetOrientation(false);
    EXPECT_EQ(p.Width(), 200u);
    EXPECT_EQ(p.Height(), 300u);
    p.SetOrientation(true);
    EXPECT_EQ(p.Width(), 300u);
    EXPECT_EQ(p.Height(), 200u);
    // The landscape setting outlives the change of kind, so A4 comes out as 297 x 210.
    p.SetPaperKind(pkA4);
    EXPECT_EQ(p.Width(), 297u);
    EXPECT_EQ(p.Height(), 210u);

    TTalvexPageInfo square;
    square.SetCustomSize(250, 250);
    square.SetOrientation(true);
    EXPECT_EQ(square.Width(), 250u);
    EXPECT_EQ(square.Height(), 250u);
    // The new size is stored as given, without a turn for the landscape setting. On a page that is
    // not custom the call has no effect.
    square.SetSizeIfCustom(100, 120);
    EXPECT_EQ(square.Width(), 100u);
    TTalvexPageInfo a4;
    a4.SetSizeIfCustom(100, 120);
    EXPECT_EQ(a4.Width(), 210u);
}

TEST(PageInfo, AssignCopiesEveryField)
{
    TTalvexPageInfo source;
    source.SetCustomSize(400, 250);
    source.SetOrientation(true);
    source.Margins() = {1, 2, 3, 4};
    TTalvexPageInfo dest;
    dest.Assign(source);
    EXPECT_EQ(dest.PaperKind(), pkCustom);
    EXPECT_EQ(dest.Width(), 400u);
    EXPECT_EQ(dest.Height(), 250u);
    EXPECT_TRUE(dest.Landscape());
    EXPECT_EQ(dest.Margins().Left, 1);
    EXPECT_EQ(dest.Margins().Bottom, 4);

    TTalvexPageInfo a3;
    a3.SetPaperKind(pkA3);
    a3.SetOrientation(true);
    TTalvexPageInfo portrait;
    portrait.SetCustomSize(100, 200);
    portrait = a3;
    EXPECT_EQ(portrait.Width(), 420u);
    EXPECT_EQ(portrait.Height(), 297u);
    EXPECT_TRUE(portrait.Landscape());
}

TEST(PageList, PagesAreOwnedCopies)
{
    TTalvexStringPageList list;
    list.SetTitle(QStringLiteral("Lista"));
    EXPECT_EQ(list.Pages(-1), nullptr);
    EXPECT_EQ(list.Pages(0), nullptr);
    platform::TStringList source(QStringList{"a", "b", "c"});
    EXPECT_EQ(list.AddPage(source), 0);
    // Changing the source after the call shows that the list holds its own copy.
    source.SetStrings(0, QStringLiteral("changed"));
    ASSERT_NE(list.Pages(0), nullptr);
    EXPECT_EQ(list.Pages(0)->Text(), QStringLiteral("a\r\nb\r\nc\r\n"));
    EXPECT_EQ(list.NewPage(), 1);
    // Two pages exist, so 2 is one past the end. Both deletes are ignored.
    list.DeletePage(2);
    list.DeletePage(-1);
    EXPECT_EQ(list.Count(), 2);

    TTalvexStringPageList other;
    other.NewPage();
    other.NewPage();
    other.NewPage();
    // The three pages already in the target are replaced, not added to.
    list.AssignTo(other);
    EXPECT_EQ(other.Count(), 2);
    EXPECT_EQ(other.Title(), QStringLiteral("Lista"));
    EXPECT_EQ(other.Pages(0)->Count(), 3);
    EXPECT_NE(other.Pages(0), list.Pages(0));

    // Appending a list to itself doubles it from 2 to 4. The number of pages to copy must be fixed
    // beforehand, or the loop would chase its own growth.
    list.AppendPages(list);
    EXPECT_EQ(list.Count(), 4);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Title(), QStringLiteral("Lista"));

    TTalvexStringPageLists lists;
    EXPECT_EQ(lists.Add(), 0);
    EXPECT_NE(lists.AddNew(), nullptr);
    EXPECT_EQ(lists.Count(), 2);
    EXPECT_EQ(lists.Items(2), nullptr);
}
