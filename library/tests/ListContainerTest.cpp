/*
 * Tests containers of text lines and the registry that loads them from resource files by name. A
 * container keeps one list object for life and only its contents change, so pointers to it stay
 * valid. The registry hands out one shared container per name, which means that changes made by
 * one caller are seen by the next.
 */
#include "library/ListContainer.h"

#include "platform/Exceptions.h"

#include <gtest/gtest.h>

using namespace library;

TEST(TListContainer, LinesAreCopiedOnAssignmentAndEmptiedByNone)
{
    TListContainer container;
    platform::TStringList* own = container.Lines();
    platform::TStringList source(QStringList{"a\tb", "c"});
    container.SetLines(&source);
    // Changes to the source after the assignment must not reach the container.
    source.Add("later");
    source.SetStrings(0, "changed");
    EXPECT_EQ(container.Lines(), own);
    EXPECT_EQ(container.Lines()->ToQStringList(), (QStringList{"a\tb", "c"}));

    // Null empties the container's own list instead of replacing or deleting it.
    container.SetLines(nullptr);
    EXPECT_EQ(container.Lines()->Count(), 0);
    EXPECT_EQ(container.Lines(), own);
}

TEST(TListContainerRegistry, FindsResourceFilesByNameInAnyModuleFolder)
{
    auto& registry = TListContainerRegistry::Instance();
    registry.Reload();
    EXPECT_TRUE(registry.Names().contains("LC_TEST_01"));
    EXPECT_TRUE(registry.Names().contains("LC_TEST_02"));
    // Given a module folder, only the names from that folder are listed.
    EXPECT_EQ(registry.Names("testmodule"), QStringList{"LC_TEST_01"});

    // The lookup ignores case, but the container bears the name in upper case.
    TListContainer* c = FindListContainer("lc_test_01");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->objectName(), "LC_TEST_01");
    // CR LF split, tabs and the empty line kept, the final break ends the last line.
    EXPECT_EQ(c->Lines()->ToQStringList(), (QStringList{QString::fromUtf8("0A0001C001A\tAdózó neve\t1"),
                                                        QString::fromUtf8("0A0001C002A\tAdószám\t2"),
                                                        QString(), QString::fromUtf8("Őrült\ttab\tvég\t")}));
    // One container per name for the whole run: changes stay.
    c->Lines()->Add("x");
    EXPECT_EQ(FindListContainer("LC_TEST_01"), c);
    // Four lines from the file plus the one just added.
    EXPECT_EQ(ListContainerLines("LC_TEST_01")->Count(), 5);

    EXPECT_EQ(ListContainerLines("LC_TEST_02")->ToQStringList(),
              (QStringList{QString::fromUtf8("első sor"), QString::fromUtf8("második")}));
    // An unknown name gives null from the finder but an exception from the function that returns
    // the lines.
    EXPECT_EQ(FindListContainer("LC_NONE"), nullptr);
    EXPECT_THROW(ListContainerLines("LC_NONE"), platform::Exception);
    registry.Reload();
}
