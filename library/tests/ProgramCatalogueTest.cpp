#include "library/ProgramCatalogue.h"
#include "platform/Codecs.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace library;

TEST(ProgramCatalogue, NamesOfTheSuitesOwnKinds)
{
    struct Case
    {
        int kind;
        const char* shortName;
        const char* longName;
    };
    const Case cases[] = {
        {10, "Bevallások", "Talvex - APEH bevallások"},
        {1, "TalvexKettős", "Kettős könyvviteli program"},
        {4, "TalvexBér", "Bérszámfejtő, munkaügyi program"},
        {20, "Ostrel", "Talvex karbantartó"},
        {0, "", ""},
        {7, "", ""},
        {8, "", ""},
        {-1, "", ""},
        {21, "", ""},
        {255, "", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(ProgramKindShortName(c.kind), QString::fromUtf8(c.shortName));
        EXPECT_EQ(ProgramKindLongName(c.kind), QString::fromUtf8(c.longName));
    }
    EXPECT_EQ(ProgramKindInfo(99).Kind, 0);
}

TEST(ProgramCatalogue, RowsHoldTheFilesThatTheirProgramsUse)
{
    const TProgramKindInfo& kettos = ProgramKindInfo(1);
    EXPECT_EQ(kettos.IniFile, "TalvexKettos.ini");
    EXPECT_EQ(kettos.SystemDatabase, "BrumalyRendszer.fdb");
    EXPECT_EQ(kettos.CompanyDatabase, "Brumaly%s.fdb");
    const TProgramKindInfo& returns = ProgramKindInfo(10);
    EXPECT_EQ(returns.IniFile, "Duvedoredi.ini");
    EXPECT_EQ(returns.RegistrySubkey, "Duvedoredi");
    EXPECT_TRUE(returns.ExeFile.isEmpty());
    EXPECT_TRUE(returns.BackupArchive.isEmpty());
    EXPECT_EQ(ProgramKindInfo(13).ExeFile, "Trelmo.exe");
}

// Whatever the values chosen for the open rows, these hold for every row: the
// maintenance program matches registry identifiers upper-cased (a clash would
// list one program as another), writes names into Windows-1250 files, and
// builds company file names and backup names from the patterns.
TEST(ProgramCatalogue, EveryRowKeepsTheRulesItsUsersRelyOn)
{
    QSet<QString> upperNames;
    for (int kind = 0; kind <= MaxProgramKind; ++kind)
    {
        SCOPED_TRACE(kind);
        const TProgramKindInfo& row = ProgramKindInfo(kind);
        EXPECT_EQ(row.Kind, kind);
        const bool named = !row.ProductName.isEmpty();
        EXPECT_EQ(named, kind != 0 && kind != 7 && kind != 8);
        if (named)
        {
            EXPECT_FALSE(upperNames.contains(row.ProductName.toUpper()));
            upperNames.insert(row.ProductName.toUpper());
        }
        for (const QString& text : {row.ProductName, row.Description, row.IniFile, row.ExeFile, row.BackupArchive,
                                    row.SystemDatabase, row.CompanyDatabase, row.BackupSuffix})
            EXPECT_EQ(platform::FromWin1250(platform::ToWin1250(text)), text);
        if (!row.CompanyDatabase.isEmpty())
        {
            EXPECT_EQ(row.CompanyDatabase.count("%s"), 1);
        }
        if (!row.BackupArchive.isEmpty())
        {
            EXPECT_TRUE(row.BackupArchive.endsWith(".ams"));
        }
        const bool hasSuffix = (kind >= 3 && kind <= 8) || kind == 11 || (kind >= 13 && kind <= 15);
        EXPECT_EQ(!row.BackupSuffix.isEmpty(), hasSuffix);
        // File names of our own and the other programs' folders: no path separators.
        for (const QString& file : {row.IniFile, row.ExeFile, row.BackupArchive, row.SystemDatabase})
            EXPECT_FALSE(file.contains('/') || file.contains('\\'));
    }
    // The further programs' settings files of kinds 12, 17 and 18 are not INI-named.
    for (int kind : {12, 17, 18})
        EXPECT_FALSE(ProgramKindInfo(kind).IniFile.endsWith(".ini", Qt::CaseInsensitive)) << kind;
    EXPECT_TRUE(ProgramKindInfo(9).ExeFile.isEmpty());
    EXPECT_FALSE(ProgramKindInfo(9).IniFile.isEmpty());
}
