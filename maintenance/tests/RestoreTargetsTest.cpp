#include "maintenance/RestoreTargets.h"
#include "maintenance/GbakUnit.h"

#include <gtest/gtest.h>

using namespace maintenance;

namespace
{

TKarbantartasCegInfo company(qint32 kod, const QString& name, const QString& tax, qint32 ev = 0,
                             qint32 archivKod = 0)
{
    TKarbantartasCegInfo c;
    c.Kod = kod;
    c.Cegnev = name;
    c.Adoszam = tax;
    c.Ev = ev;
    c.ArchivKod = archivKod;
    return c;
}

} // namespace

TEST(RestoreTargets, GbakWarningLogTable)
{
    const struct
    {
        const char* log;
        bool warningsOnly;
    } cases[] = {
        {"", true},
        {"  \r\n \n", true},
        {"gbak: WARNING: something", true},
        {"GBAK: warning: a\r\nGbak: Warning: b\r\n", true},
        {"gbak: WARNING: a\ngbak: ERROR: b", false},
        {"gbak:WARNING: missing blank", false},
        {"gbak: ERROR: unavailable database", false},
        {"  gbak: WARNING: indented first line", true},  // the whole text is trimmed first
        {"gbak: WARNING: a\n\ngbak: WARNING: b", false}, // an empty line is not a warning
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsGbakWarningLog(QString::fromUtf8(c.log)), c.warningsOnly) << c.log;
}

TEST(RestoreTargets, SameCompanyTable)
{
    const struct
    {
        const char *tax1, *name1, *tax2, *name2;
        bool allowEmpty, same;
    } cases[] = {
        {"123", "A", "123", "B", false, true},  // the tax number decides
        {"123", "A", "124", "A", false, false}, // different tax numbers, same name
        {"", "A", "", "A", false, true},        // both without tax number: the name
        {"", "A", "123", "A", false, false},    // one has a tax number
        {"", "", "", "", false, false},         {"", "", "", "", true, true},
        {"", "a", "", "A", false, false}, // exact comparison
        {"", "", "123", "", true, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            SameCompany(c.tax1, QString::fromUtf8(c.name1), c.tax2, QString::fromUtf8(c.name2), c.allowEmpty),
            c.same)
            << c.tax1 << "|" << c.name1 << "|" << c.tax2 << "|" << c.name2;
}

TEST(RestoreTargets, MatchArchiveCompanyPasses)
{
    TKarbantartasAdatok job;
    job.AdatbazisCegek = {company(1, "Alfa", "111", 0), company(2, "Alfa másik", "111", 0),
                          company(3, "Béta", "", 0),    company(4, "Gamma", "333", 2005, 9),
                          company(5, "  ", "", 0),      company(6, "Delta", "444", 0)};
    job.Cegek = {
        company(0, "x", "111", 0),     // same tax and year: the first of the two
        company(0, "Béta", "", 0),     // no tax number: by name
        company(0, "Gamma", "333", 0), // found only under another year
        company(0, "Gamma", "", 2005), // the name in the same year
        company(0, "  ", "", 0),       // a blank name never matches
        company(0, "Nincs", "999", 0), // nothing
        company(0, "delta", "", 0),    // case-sensitive
    };
    const int expected[] = {0, 2, -(3 + 10), 3, -1, -1, -1};
    for (int i = 0; i < job.CegekSzama(); ++i)
        EXPECT_EQ(MatchArchiveCompany(job, i), expected[i]) << i;
    EXPECT_EQ(MatchArchiveCompany(job, 99), -1);
}

TEST(RestoreTargets, BuildRestoreTargetsCases)
{
    // A database without companies: no targets, nothing marked.
    {
        TKarbantartasAdatok job, archiv;
        archiv.Cegek = {company(7, "Alfa", "111")};
        EXPECT_TRUE(BuildRestoreTargets(job, archiv));
        EXPECT_EQ(job.CelCegekSzama(), 0);
        EXPECT_EQ(job.CegekSzama(), 1);
        EXPECT_FALSE(archiv.Cegek[0].Kijelolt);
    }
    // One archived company, the last-used company not in the database: a new company.
    {
        TKarbantartasAdatok job, archiv;
        job.AdatbazisCegek = {company(1, "Alfa", "111")};
        job.Program.UtolsoCegKod = 42;
        archiv.Cegek = {company(7, "Alfa", "111")};
        EXPECT_TRUE(BuildRestoreTargets(job, archiv));
        ASSERT_EQ(job.CelCegekSzama(), 1);
        EXPECT_EQ(job.CelCegek[0].Kod, 0);
        EXPECT_TRUE(archiv.Cegek[0].Kijelolt);
    }
    // One archived company, the last-used company exists: it is the target, whatever its name.
    {
        TKarbantartasAdatok job, archiv;
        job.AdatbazisCegek = {company(1, "Alfa", "111"), company(2, "Béta", "222")};
        job.AdatbazisCegek[1].DBFileNev = "ceg2.fdb";
        job.Program.UtolsoCegKod = 2;
        archiv.Cegek = {company(7, "Alfa", "111")};
        EXPECT_TRUE(BuildRestoreTargets(job, archiv));
        ASSERT_EQ(job.CelCegekSzama(), 1);
        EXPECT_EQ(job.CelCegek[0].Kod, 2);
        EXPECT_EQ(job.CelCegek[0].DBFileNev, "ceg2.fdb");
    }
    // Several companies: matched one by one; another year gives Kod 0 with the position,
    // which the completion turns into a new company taking the archived year's data.
    {
        TKarbantartasAdatok job, archiv;
        job.AdatbazisCegek = {company(1, "Alfa", "111"), company(2, "Alfa", "111"),
                              company(3, "Gamma", "333", 2004, 1)};
        archiv.Cegek = {company(7, "Alfa", "111"), company(8, "Gamma", "333", 2005, 4), company(9, "Új", "")};
        EXPECT_TRUE(BuildRestoreTargets(job, archiv));
        ASSERT_EQ(job.CelCegekSzama(), 3);
        EXPECT_EQ(job.CelCegek[0].Kod, 1); // two with the same tax number and year: the first
        EXPECT_EQ(job.CelCegek[1].Kod, 0);
        EXPECT_EQ(job.CelCegek[1].Ev, 2005);
        EXPECT_EQ(job.CelCegek[1].ArchivKod, 4);
        EXPECT_EQ(job.CelCegek[1].Cegnev, "Gamma");
        EXPECT_EQ(job.CelCegek[2].Kod, 0);
        EXPECT_EQ(job.CelCegek[2].Ev, 0);
        EXPECT_EQ(job.CelCegek[2].ArchivKod, 0);
        for (const auto& c : archiv.Cegek)
            EXPECT_TRUE(c.Kijelolt);
    }
}

TEST(RestoreTargets, RefreshCompletesNewYearTargets)
{
    TKarbantartasAdatok job, archiv;
    archiv.Cegek = {company(7, "Alfa", "111", 2006, 3)};
    job.CelCegek = {company(-11, "régi", "000")};
    job.CelCegek[0].DBFileNev = "x.fdb";
    job.CelCegek[0].FileKod = 5;
    EXPECT_TRUE(RefreshRestoreTargets(job, archiv));
    EXPECT_EQ(job.CelCegek[0].Kod, -11);
    EXPECT_EQ(job.CelCegek[0].Ev, 2006);
    EXPECT_EQ(job.CelCegek[0].Cegnev, "Alfa");
    EXPECT_EQ(job.CelCegek[0].ArchivKod, 0);
    EXPECT_TRUE(job.CelCegek[0].DBFileNev.isEmpty());
    EXPECT_EQ(job.CelCegek[0].FileKod, 0);
    // An existing company goes to the statistics.
    job.CelCegek = {company(4, "Alfa", "111")};
    int filled = 0;
    RefreshRestoreTargets(job, archiv, [&](TKarbantartasCegInfo& c) { filled += c.Kod; });
    EXPECT_EQ(filled, 4);
}

TEST(RestoreTargets, ArchiveRelinkTable)
{
    // Pass 1: a restored archived year (target with an archive code) whose row lost its
    // link gets the group's current row, else its highest archived year.
    {
        const QList<TCegekLinkRow> rows{{1, "Alfa", "111", 0, 0},
                                        {2, "Alfa", "111", 2005, 0},
                                        {3, "Alfa", "111", 2004, 1},
                                        {4, "Béta", "222", 2005, 0}};
        const QList<TKarbantartasCegInfo> targets{company(2, "Alfa", "111", 2005, 1),
                                                  company(4, "Béta", "222", 2005, 9)};
        const QMap<qint32, qint32> links = ComputeArchiveRelinks(rows, targets);
        EXPECT_EQ(links.value(2, -1), 1);
        EXPECT_EQ(links.value(4, -1), 0); // no current row, no archived row: 0
        EXPECT_FALSE(links.contains(1));
        EXPECT_FALSE(links.contains(3));
    }
    // Without a current row the archived row of the highest year wins (a later row only when strictly
    // higher).
    {
        const QList<TCegekLinkRow> rows{{5, "Alfa", "111", 2003, 7},
                                        {6, "Alfa", "111", 2004, 7},
                                        {7, "Alfa", "111", 2004, 7},
                                        {8, "Alfa", "111", 2006, 0}};
        const QMap<qint32, qint32> links = ComputeArchiveRelinks(rows, {company(8, "Alfa", "111", 2006, 5)});
        EXPECT_EQ(links.value(8, -1), 6);
    }
    // Pass 2: rows linked to a restored company that now holds another company move to
    // their own group's row; rows of the same company stay.
    {
        const QList<TCegekLinkRow> rows{{1, "Új cég", "999", 0, 0},  // overwritten by another company
                                        {2, "Alfa", "111", 2004, 1}, // Alfa's old year linked to row 1
                                        {3, "Alfa", "111", 2005, 1},
                                        {4, "Alfa", "111", 0, 0}, // Alfa's current row elsewhere
                                        {5, "", "", 2003, 1}};    // no name and tax: left alone
        const QMap<qint32, qint32> links = ComputeArchiveRelinks(rows, {company(1, "Új cég", "999")});
        EXPECT_EQ(links.value(2, -1), 4);
        EXPECT_EQ(links.value(3, -1), 4);
        EXPECT_FALSE(links.contains(5));
        EXPECT_FALSE(links.contains(1));
    }
    // Pass 2 when the linked row is gone: the highest year of the group links the others.
    {
        const QList<TCegekLinkRow> rows{
            {2, "Alfa", "111", 2004, 9}, {3, "Alfa", "111", 2006, 9}, {4, "Béta", "222", 2005, 9}};
        const QMap<qint32, qint32> links = ComputeArchiveRelinks(rows, {company(9, "Alfa", "111")});
        EXPECT_EQ(links.value(2, -1), 3);
        EXPECT_EQ(links.value(3, -1), 3);
        EXPECT_EQ(links.value(4, -1), 4);
    }
}

TEST(RestoreTargets, BackupStampForm)
{
    EXPECT_EQ(BackupStampText(platform::EncodeDateTime(2006, 3, 15, 14, 22, 5, 0)), "2006. 03. 15. 14:22:05");
}
