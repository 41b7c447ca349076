// The wizard's decisions without a database: the step tables, the proposed
// backup names, the company tree, the summaries, and the confirmation dialog
// of a backup overwrite and a restore with its cells, columns and checks.

#include "maintenance/MentesInfo.h"
#include "maintenance/WizardLogic.h"

#include "library/CommonMessages.h"
#include "platform/DateTime.h"

#include <QAbstractItemModelTester>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace maintenance;

namespace
{

// The database name is derived from the code, so row 3 carries "Brumaly3.fdb" and a tree node can
// be traced back to the row it came from.
TCompanyRow row(qint32 kod, const QString& name, const QString& tax, qint32 ev, qint32 archiv)
{
    TCompanyRow r;
    r.Kod = kod;
    r.Cegnev = name;
    r.Adoszam = tax;
    r.Ev = ev;
    r.ArchivKod = archiv;
    r.DBFileNev = QStringLiteral("Brumaly%1.fdb").arg(kod);
    return r;
}

// With the defaults the company stands for the current year: a year of 0 is printed as "aktuális",
// while 2006 is printed as the year itself.
TKarbantartasCegInfo company(const QString& name, const QString& tax, qint32 ev = 0, qint32 archiv = 0)
{
    TKarbantartasCegInfo c;
    c.Cegnev = name;
    c.Adoszam = tax;
    c.Ev = ev;
    c.ArchivKod = archiv;
    return c;
}

// Nodes below the top level get two blanks in front, so one comparison of flat lists checks text,
// order and level together.
QStringList nodeTexts(const QList<TCompanyTreeNode>& nodes)
{
    QStringList texts;
    for (const TCompanyTreeNode& n : nodes)
        texts << QString(n.Level() == 0 ? "" : "  ") + n.Text;
    return texts;
}

} // namespace

TEST(WizardSteps, NextAndBackTables)
{
    struct Move
    {
        // The task makes a difference in the rows of operation 6: from step 2, task 2 leads to 13
        // but task 3 leads to 3. The other operations are tried with task 0.
        std::uint8_t operation, task;
        // A value of -1 means there is no step in that direction, either at an end of the route or
        // because the step does not belong to the operation.
        int from, next, back;
    };
    const Move moves[] = {
        // Backup.
        {1, 0, 0, 1, -1},
        {1, 0, 1, 2, 0},
        {1, 0, 2, 3, 1},
        {1, 0, 3, 4, 2},
        {1, 0, 4, 6, 3},
        {1, 0, 6, -1, 4},
        {1, 0, 5, -1, -1},
        // Restore.
        {2, 0, 2, 5, 1},
        {2, 0, 5, 7, 2},
        {2, 0, 7, -1, 5},
        {2, 0, 3, -1, -1},
        // Program update.
        {3, 0, 1, 8, 0},
        {3, 0, 8, 9, 1},
        {3, 0, 9, -1, 8},
        {3, 0, 2, -1, -1},
        // SQL server: the task page leads to itself; the connection page by task.
        {6, 0, 1, 10, 0},
        {6, 0, 10, 10, 1},
        {6, 2, 2, 13, 10},
        {6, 3, 2, 3, 10},
        {6, 5, 2, 14, 10},
        {6, 7, 2, 16, 10},
        {6, 1, 2, -1, 10},
        {6, 3, 3, 13, 2},
        {6, 2, 13, -1, 2},
        {6, 3, 13, -1, 3},
        {6, 5, 13, -1, -1},
        {6, 0, 12, -1, 10},
        {6, 0, 15, -1, 10},
        {6, 0, 17, -1, 10},
        {6, 5, 14, -1, 2},
        {6, 7, 16, -1, 2},
        // Program backup and restore have no steps.
        {4, 0, 0, -1, -1},
        {5, 0, 1, -1, -1},
    };
    for (const Move& m : moves) {
        // The casts are needed because a std::uint8_t would be streamed as a character and not as
        // a number.
        SCOPED_TRACE(testing::Message() << int(m.operation) << "/" << int(m.task) << " from " << m.from);
        EXPECT_EQ(WizardNextStep(m.operation, m.task, m.from), m.next);
        EXPECT_EQ(WizardPreviousStep(m.operation, m.task, m.from), m.back);
    }
}

TEST(WizardSteps, TaskRoutesAndEnds)
{
    // Tasks 4, 6 and 9 (disabled radios) and none keep the task page.
    const struct
    {
        std::uint8_t task;
        // Target is the page the task leads to and Last the step its route ends on. Task 3 goes to
        // page 2 and ends on 13, while task 1 goes straight to 12, which is also its end. A Last
        // of -1 goes with staying on page 10.
        int target, last;
    } routes[] = {{0, 10, -1}, {1, 12, 12}, {2, 2, 13}, {3, 2, 13}, {4, 10, -1}, {5, 2, 14},
                  {6, 10, -1}, {7, 2, 16},  {8, 15, 15}, {9, 10, -1}, {10, 17, 17}};
    for (const auto& r : routes) {
        EXPECT_EQ(WizardTaskRoute(r.task).Target, r.target) << int(r.task);
        EXPECT_EQ(WizardTaskRoute(r.task).Last, r.last) << int(r.task);
    }
    const struct
    {
        std::uint8_t operation;
        // Level 1 cuts the route of operations 1 and 2 down to steps 4 to 6. Level 2, level -1 and
        // operations without steps give 0 for both ends.
        int level, first, last;
    } ends[] = {{0, 0, 0, 0},  {1, 0, 1, 6}, {2, 0, 1, 7}, {3, 0, 1, 9}, {6, 0, 1, 12}, {4, 0, 0, 0},
                {1, 1, 4, 6},  {2, 1, 4, 6}, {1, 2, 0, 0}, {3, -1, 0, 0}};
    for (const auto& e : ends) {
        const TWizardEnds got = WizardInitialSteps(e.operation, e.level);
        EXPECT_EQ(got.First, e.first) << int(e.operation) << "/" << e.level;
        EXPECT_EQ(got.Last, e.last) << int(e.operation) << "/" << e.level;
    }
    EXPECT_EQ(WizardLastStepOf(1), 6);
    // Operation 6 gives 14 here but 12 as the Last of WizardInitialSteps above, so the two
    // functions cannot replace each other.
    EXPECT_EQ(WizardLastStepOf(6), 14);
    // The action caption appears when the current step equals the last one. Step 4 of 6 keeps the
    // "next" caption, and so does operation 0 even though its step and last step are equal.
    EXPECT_EQ(WizardNextCaption(1, 6, 6), "Mentés!");
    EXPECT_EQ(WizardNextCaption(2, 7, 7), "Visszatöltés!");
    EXPECT_EQ(WizardNextCaption(3, 9, 9), "Frissítés!");
    EXPECT_EQ(WizardNextCaption(6, 12, 12), "Befejezés");
    EXPECT_EQ(WizardNextCaption(1, 4, 6), "&Tovább >");
    EXPECT_EQ(WizardNextCaption(0, 0, 0), "&Tovább >");
    // The step comes first here and the operation second, the reverse of WizardNextCaption. Step 3
    // has a plural title for operation 1 and a singular one for operation 2.
    EXPECT_EQ(WizardStepHeader(3, 1).Title, "Cégek kiválasztása");
    EXPECT_EQ(WizardStepHeader(3, 2).Title, "Cég kiválasztása");
    EXPECT_EQ(WizardStepHeader(16, 6).Subtitle, "Adatbázis naplók megtekintése");
}

TEST(WizardBackupName, GeneratorValuesWithAFixedClock)
{
    // The clock is not passed to any call, but the dated names below rest on it, so it must be set
    // up before them. 10:22:33 appears as "1022": the seconds are left out.
    const platform::FixedClock clock(QDateTime(QDate(2024, 5, 17), QTime(10, 22, 33)));
    TKarbantartasAdatok job;
    InitKarbantartasAdatok(job);
    job.Program.ProgramKod = 1;
    job.Cegek = {company(QStringLiteral("Szőlőskerti Borház Kft."), QStringLiteral("12345678-1-12"))};
    // The index is the FileNameGenerate value. Values 0, 3 and 6 keep accents, blanks and hyphens;
    // those with both a name or number and a date use a reduced form, so "12345678-1-12" becomes
    // "12345678112". The double underscore of values 4 and 7 is part of the expected name.
    const char* expected[] = {
        "Szőlőskerti Borház Kft.ams",
        "SzoloskertiBorhazKft_20240517.ams",
        "SzoloskertiBorhazKft_20240517_1022.ams",
        "12345678-1-12.ams",
        "12345678112__20240517.ams",
        "12345678112_20240517_1022.ams",
        "Szőlőskerti Borház Kft_12345678-1-12.ams",
        "SzoloskertiBorhazKft_12345678112__20240517.ams",
        "SzoloskertiBorhazKft_12345678112_20240517_1022.ams",
        "20240517.ams",
        "20240517_1022.ams",
    };
    // The upper bound must follow the length of the expected list, which has eleven entries.
    for (int value = 0; value <= 10; ++value) {
        job.KarbantartasInfo.FileNameGenerate = static_cast<std::uint8_t>(value);
        EXPECT_EQ(ProposeBackupFileName(job), QString::fromUtf8(expected[value])) << value;
    }
    // Several companies: the catalogue's archive name; value 3 falls back to it.
    job.Cegek << company(QStringLiteral("Második Kft."), QStringLiteral("87654321-2-08"));
    // For one company value 3 gave the tax number. With two companies there is no single number to
    // use.
    job.KarbantartasInfo.FileNameGenerate = 3;
    EXPECT_EQ(ProposeBackupFileName(job), "TalvexKettos.ams");
    // An archived year names itself after the company and the year; the
    // characters no file name may hold are gone.
    job.Cegek = {company(QStringLiteral("A/B: \"Kft\""), QStringLiteral("1234"), 2006, 7)};
    // Value 0 takes the plain name: the slash, the colon and the quotes are dropped, which leaves
    // "AB Kft", and the year is added after an underscore.
    job.KarbantartasInfo.FileNameGenerate = 0;
    EXPECT_EQ(ProposeBackupFileName(job), "AB Kft_2006.ams");
    // A semi-automatic job names the file and keeps its folder.
    job.KarbantartasInfo.SemiAutomaticLevel = 1;
    // The generator value is still 0 and the archived company is still in the job, so this result
    // shows that the given name wins over both.
    job.KarbantartasInfo.FileName = QStringLiteral("/mentes/ide/napi.ams");
    EXPECT_EQ(ProposeBackupFileName(job), "/mentes/ide/napi.ams");
}

TEST(WizardBackupName, KindsThreeToFiveFollowFileNameUsing)
{
    const platform::FixedClock clock(QDateTime(QDate(2024, 5, 17), QTime(10, 22, 33)));
    for (std::uint8_t kind : {3, 4, 5}) {
        TKarbantartasAdatok job;
        InitKarbantartasAdatok(job);
        job.Program.ProgramKod = kind;
        // The name ends in a blank, not in a dot, so no dot is removed. Trimming then leaves
        // "Árvíz Bt." and the extension adds a second dot, as the first expected name shows.
        job.Cegek = {company(QStringLiteral("Árvíz Bt. "), QStringLiteral("11111111-2-33"))};
        // FileNameGenerate has no say for these kinds.
        job.KarbantartasInfo.FileNameGenerate = 6;
        // This name is the result for FileNameUsing 3; the values 0 to 2 build theirs from the
        // company and must ignore it.
        job.KarbantartasInfo.FileName = QStringLiteral("regi.ams");
        // The trailing dot goes before the blanks are trimmed, so it stays.
        const char* expected[] = {"Árvíz Bt..ams", "ArvizBt_20240517.ams", "ArvizBt_20240517_1022.ams", "regi.ams"};
        // The trailing underscore in the variable name is needed because "using" is a keyword.
        for (int using_ = 0; using_ <= 3; ++using_) {
            job.KarbantartasInfo.FileNameUsing = static_cast<std::uint8_t>(using_);
            EXPECT_EQ(ProposeBackupFileName(job), QString::fromUtf8(expected[using_]))
                << int(kind) << "/" << using_;
        }
    }
}

TEST(WizardBackupName, NormalizeAndSuffix)
{
    const struct
    {
        std::uint8_t kind;
        // In the third case, cutting at the last "_SZL.ams" leaves "a_SZL.ams"; normalizing adds
        // ".ams" and suffixing adds "_SZL.ams". The fourth case shows that the suffix is matched
        // by letter case. Normalizing leaves ".zip" and a missing extension alone, while suffixing
        // turns "ber.zip" into "ber_BER.ams" and "nev" into "nev.ams".
        const char *name, *normalized, *suffixed;
    } cases[] = {
        {3, "ceg_SZL.ams", "ceg.ams", "ceg_SZL.ams"},
        {3, "ceg.ams", "ceg.ams", "ceg_SZL.ams"},
        {3, "a_SZL.ams_SZL.ams.bak", "a_SZL.ams.ams", "a_SZL.ams_SZL.ams"},
        {3, "/m/x_szl.ams", "/m/x_szl.ams", "/m/x_szl_SZL.ams"},
        {4, "/m/ber.zip", "/m/ber.zip", "/m/ber_BER.ams"},
        {1, "kettos.ams", "kettos.ams", "kettos.ams"},
        {1, "nev", "nev", "nev.ams"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NormalizeBackupFileName(QString::fromUtf8(c.name), c.kind), QString::fromUtf8(c.normalized))
            << c.name;
        // Suffixing gets the raw name, not the normalized one, so it must cope by itself with a
        // suffix that is already there: "ceg_SZL.ams" may not get a second one.
        EXPECT_EQ(BackupFileNameWithSuffix(QString::fromUtf8(c.name), c.kind), QString::fromUtf8(c.suffixed))
            << c.name;
    }
}

TEST(WizardCompanyTree, GroupsYearsAndEdgeCases)
{
    // The second company has its own code as archive code, which makes it the head of its group
    // just as an archive code of 0 does for the first.
    const QList<TCompanyRow> active = {
        row(1, QStringLiteral("Alfa Kft."), QStringLiteral("11111111-1-11"), 0, 0),
        row(4, QStringLiteral("Delta Bt."), QStringLiteral(""), 0, 4),
    };
    const QList<TCompanyRow> all = {
        active[0],
        // Two archived years of Alfa.
        row(2, QStringLiteral("Alfa Kft."), QStringLiteral("11111111-1-11"), 2005, 1),
        row(3, QStringLiteral("Alfa Kft."), QStringLiteral("11111111-1-11"), 2006, 1),
        // A head of its own group with an empty name: the active company's name.
        row(4, QString(), QStringLiteral(""), 2007, 4),
        // An archived year whose head is deleted (not listed): no node.
        row(9, QStringLiteral("Árva Kft."), QStringLiteral("99"), 2004, 8),
        // A nameless head nobody active shares the code of.
        row(5, QString(), QStringLiteral(" "), 0, 0),
    };
    const QList<TCompanyTreeNode> nodes = BuildCompanyTree(all, active);
    // A head gives a top-level node plus a child for its own year. Row 4 has the year 2007 and so
    // gets no "Aktuális" child. The tax number is added to the heading for Alfa, but not where it
    // is empty or blank.
    EXPECT_EQ(nodeTexts(nodes), QStringList({"Alfa Kft. (adószám: 11111111-1-11)", "  Aktuális", "  2005", "  2006",
                                             "Delta Bt.", "  2007", "Nincs cégnév megadva!", "  Aktuális"}));
    // The heading node carries code 0, since it only groups; the company itself is the child below
    // it with code 1.
    EXPECT_EQ(nodes[0].Kod, 0);
    EXPECT_EQ(nodes[1].Kod, 1);
    EXPECT_EQ(nodes[3].Kod, 3);
    EXPECT_EQ(nodes[3].ArchivKod, 1);
    EXPECT_EQ(nodes[3].Ev, 2006);
    EXPECT_EQ(nodes[3].DBFileNev, "Brumaly3.fdb");
    // Parent is an index into this same list, so nodes cannot be reordered or removed without
    // renumbering the parents. Node 5 is the 2007 entry, and its parent is the Delta heading at
    // index 4.
    EXPECT_EQ(nodes[2].Parent, 0);
    EXPECT_EQ(nodes[5].Parent, 4);

    // The last-used company: the current year is no archive branch, an
    // archived year is; an unknown code finds nothing.
    EXPECT_EQ(FindCompanyTreeNode(nodes, 1), 1);
    EXPECT_FALSE(IsArchiveBranch(nodes, 1));
    EXPECT_EQ(FindCompanyTreeNode(nodes, 2), 2);
    EXPECT_TRUE(IsArchiveBranch(nodes, 2));
    // IsArchiveBranch takes the index, not the code: index 5 is the company with code 4.
    EXPECT_TRUE(IsArchiveBranch(nodes, 5));
    EXPECT_EQ(FindCompanyTreeNode(nodes, 77), -1);
    // Code 9 was among the rows but got no node because its head is not listed, so it is as
    // unknown as 77.
    EXPECT_EQ(FindCompanyTreeNode(nodes, 9), -1);
    // The "not found" result of the search can be passed on directly and counts as no archive.
    EXPECT_FALSE(IsArchiveBranch(nodes, -1));
}

TEST(WizardSummaries, BackupRestoreAndUpdateLines)
{
    TKarbantartasAdatok job;
    InitKarbantartasAdatok(job);
    job.Program.ProgramAzonosito = QStringLiteral("TalvexKettős");
    job.Program.ProgramNev = QStringLiteral("Kettős könyvviteli program");
    job.Program.Verzioszam = QStringLiteral("3.1");
    job.Program.FileVersionString = QStringLiteral("3.1.0.7");
    // No file needs to exist at this path; the summaries print it unchanged.
    job.KarbantartasInfo.FileName = QStringLiteral("/nincs/ilyen.ams");
    job.KarbantartasInfo.MentesDestination = 4;
    job.KarbantartasInfo.EMail = QStringLiteral("mentes@example.org");
    job.Connection.ServerName = QStringLiteral("szerver");
    job.Connection.DatabasePath = QStringLiteral("/adat/");
    job.ServerVersionInfo.ServerImplementation = QStringLiteral("Firebird");
    job.ServerVersionInfo.ServerVersion = QStringLiteral("3.0.11");
    // The two companies cover both forms of a line: Alfa has a tax number and no year, giving
    // "/aktuális (111)", and Béta has a year and no tax number, giving "/2006" without brackets.
    job.Cegek = {company(QStringLiteral("Alfa"), QStringLiteral("111")), company(QStringLiteral("Béta"), "", 2006)};

    const TSummary backup = BackupSummary(job, 0);
    // A "#" is put before headings, so comparing the texts checks the Heading flags as well.
    QStringList texts;
    for (const TSummaryLine& l : backup)
        texts << (l.Heading ? "#" : "") + l.Text;
    EXPECT_EQ(texts, QStringList({"#Program", "  TalvexKettős - Kettős könyvviteli program",
                                  "  verziószám: 3.1 (3.1.0.7)", "", "#Mentés", "  e-mail cím: mentes@example.org",
                                  "  állomány neve: /nincs/ilyen.ams", "", "#Cégek", "    1. Alfa /aktuális (111)",
                                  "    2. Béta /2006", "", "#Adatbázis kiszolgáló", "  neve vagy IP címe: szerver",
                                  "  adatbázis útvonal: /adat/", "  verziószám: Firebird (3.0.11)"}));
    // Opened on a later step: no program block.
    EXPECT_EQ(BackupSummary(job, 3).constFirst().Text, "Mentés");

    TKarbantartasAdatok archive;
    InitKarbantartasAdatok(archive);
    archive.KarbantartasInfo.Idopont = platform::EncodeDateTime(2024, 5, 17, 10, 22, 33, 0);
    archive.Cegek = {company(QStringLiteral("Alfa"), QStringLiteral("111")), company(QStringLiteral("Béta"), "")};
    // The choice is made in the archive. Béta is second there but is printed as number 1, because
    // the numbering counts the chosen companies.
    archive.Cegek[0].Kijelolt = false;
    archive.Cegek[1].Kijelolt = true;
    job.CelCegek = {company("x", ""), company("y", "")};
    // The targets start with the opposite choice to the archive's, so that the checks after
    // RestoreSummary can show that it changes them.
    job.CelCegek[0].Kijelolt = true;
    // One table is marked for restoring and one is not; just the marked one belongs in the
    // summary.
    job.KozosAdatok = {{QStringLiteral("Helységek"), QStringLiteral("HELYSEGEK"), QString(), true},
                       {QStringLiteral("Listák"), QStringLiteral("LISTAK"), QString(), false}};
    texts.clear();
    for (const TSummaryLine& l : RestoreSummary(job, archive))
        texts << (l.Heading ? "#" : "") + l.Text;
    // The comparison covers the first nine lines and leaves open what follows them.
    EXPECT_EQ(texts.mid(0, 9), QStringList({"#Visszatöltés", "  állomány neve: /nincs/ilyen.ams",
                                            "  mentés dátuma: 2024. 05. 17. 10:22:33", "", "#Cégek",
                                            "   1. Béta /aktuális", "", "#Visszatöltendő közös adatok",
                                            "  Helységek"}));
    EXPECT_FALSE(texts.contains("  tulajdonos: "));
    // RestoreSummary does more than build text: it copies the choice of the archive's companies to
    // the job's targets by position. The first target goes from true to false and the second
    // becomes true.
    EXPECT_FALSE(job.CelCegek[0].Kijelolt);
    EXPECT_TRUE(job.CelCegek[1].Kijelolt);

    job.FrissitesInfo.Descriptor.ProgramNev = QStringLiteral("Bevallások");
    job.FrissitesInfo.Descriptor.ProgramTeljesNev = QStringLiteral("Bevallási program");
    job.FrissitesInfo.Descriptor.KiadasiVerzio = QStringLiteral("2.07");
    job.FrissitesInfo.Descriptor.KiadasIdopont = archive.KarbantartasInfo.Idopont;
    job.KarbantartasInfo.ArchivumMeret = 1234567;
    const TSummary update = UpdateSummary(job);
    // The size check is fatal because the lines below index up to 3.
    ASSERT_EQ(update.size(), 4);
    EXPECT_EQ(update[0].Text, "Bevallások - Bevallási program frissítés");
    EXPECT_TRUE(update[0].Heading);
    EXPECT_EQ(update[2].Text, "  időpont: 2024. 05. 17. 10:22:33");
    // The separator comes from the current locale, as the number 1234567 is printed in groups of
    // three; a fixed character would tie the test to one language setting.
    const QString group = QLocale().groupSeparator();
    EXPECT_EQ(update[3].Text, "  méret: 1" + group + "234" + group + "567 byte");
}

TEST(WizardRestoreTarget, TaxNumberAndDocumentCount)
{
    TKarbantartasCegInfo backup = company("A", "11111111-1-11");
    TKarbantartasCegInfo target = company("A", "11111111-1-11");
    // The comparison is strict: 120 documents in the target against 119 in the backup is refused,
    // while 120 against 120 passes.
    target.BizonylatokSzama = 120;
    backup.BizonylatokSzama = 119;
    EXPECT_EQ(CheckRestoreTarget(backup, target), "A célnak megadott cégben több bizonylat van, mint a mentésben!");
    backup.BizonylatokSzama = 120;
    EXPECT_EQ(CheckRestoreTarget(backup, target), "");
    // The document counts are equal by now, so the refusal can come from the tax number alone.
    target.Adoszam = "22222222-2-22";
    EXPECT_EQ(CheckRestoreTarget(backup, target), "A visszatöltendő cég adószáma nem egyezik meg a cég adószámával!");
    // A target without a tax number accepts a backup that has one.
    target.Adoszam.clear();
    EXPECT_EQ(CheckRestoreTarget(backup, target), "");
}

// --- The confirmation dialog ---------------------------------------------------

namespace
{

// Answers the dialog: Action gets the shown dialog.
struct DialogAnswer
{
    // The handler belongs to the class and not to one form, so it has to be installed before the
    // form asks. Two answers alive at once would disturb each other, since the destructor of
    // either removes the handler.
    explicit DialogAnswer(std::function<void(TMentesInfoForm&)> action)
    {
        TMentesInfoForm::SetShowHandler(std::move(action));
    }
    // The handlers capture local variables of the tests by reference, so one must not stay
    // installed after its scope ends.
    ~DialogAnswer() { TMentesInfoForm::SetShowHandler({}); }
};

// The figures differ from one another, so a cell filled from the wrong field shows up: 5 documents
// give 10 items, next to 7 partners and 2 pads. The mask says which figures the company has
// information on.
TKarbantartasCegInfo stats(const QString& name, const QString& tax, qint32 documents, std::uint8_t mask)
{
    TKarbantartasCegInfo c = company(name, tax);
    c.BizonylatokSzama = documents;
    c.BizonylatTetelekSzama = 2 * documents;
    c.PartnerekSzama = 7;
    c.BizonylattombokSzama = 2;
    c.BerLetszam = 1234;
    c.BerSzamfejtesekSzama = 12;
    c.UtolsoSzerkesztes = platform::EncodeDateTime(2024, 5, 17, 0, 0, 0, 0);
    c.UtolsoMentes = QStringLiteral("2024. 05. 18. 09:00:00");
    c.MeglevoAdatok = mask;
    return c;
}

QStringList rowTexts(const QTreeWidget* list, int row)
{
    QStringList texts;
    const QTreeWidgetItem* item = list->topLevelItem(row);
    for (int c = 0; c < list->columnCount(); ++c)
        texts << item->text(c);
    return texts;
}

} // namespace

TEST(MentesInfoCells, ColumnsAndCellsPerKind)
{
    // Kind 1 has eight columns but six cell values: the tax number and the name come first in a
    // row and are not part of CompanyCells. Column 6 therefore belongs to value 4.
    ASSERT_EQ(CompanyColumns(1).size(), 8);
    EXPECT_EQ(CompanyColumns(1)[6].Caption, "Bizonylattételek");
    // The same column has one width in the backup lists and another in the restore lists.
    EXPECT_EQ(CompanyColumns(4)[1].BackupWidth, 167);
    EXPECT_EQ(CompanyColumns(4)[1].RestoreWidth, 155);
    EXPECT_TRUE(CompanyColumns(3)[5].RightAligned);
    EXPECT_TRUE(CompanyColumns(10).isEmpty());

    // Kind 1 with bit 2 cleared: the documents cell has no information.
    TCompanyCells cells = CompanyCells(1, stats("A", "1", 1500, 31 & ~4));
    ASSERT_EQ(cells.Values.size(), 6);
    EXPECT_EQ(cells.Values[0], "Aktuális");
    EXPECT_EQ(cells.Values[1], "2024. 05. 17.");
    // Bit 2 of the mask governs the documents cell: 31 & ~4 is 27, so value 3 is unavailable while
    // the items in value 4 stay available.
    EXPECT_FALSE(cells.Available[3]);
    EXPECT_TRUE(cells.Available[4]);
    // Kind 4: head count in people, grouped by the thousands separator.
    cells = CompanyCells(4, stats("A", "1", 0, 195));
    ASSERT_EQ(cells.Values.size(), 5);
    const QString people = cells.Values[3];
    // The head count of 1234 is grouped by the locale, so the expected text is built with its
    // separator.
    EXPECT_EQ(people, "1" + QLocale().groupSeparator() + "234 személy");
    EXPECT_EQ(cells.Values[4], "12 db.");
    // Kind 3: pads, documents, partners.
    cells = CompanyCells(3, stats("A", "1", 5, 63));
    EXPECT_EQ(cells.Values.mid(3), QStringList({"2 db.", "5 db.", "7 db."}));
}

TEST(MentesInfoDialog, RestoreModeRowsChoiceAndChecks)
{
    library::TScriptedMessageSink sink;
    library::TMessageSinkScope scope(&sink);
    TKarbantartasAdatok job;
    InitKarbantartasAdatok(job);
    job.Program.ProgramKod = 3;
    TKarbantartasCegInfo existing = stats("Meglévő Kft.", "11111111-1-11", 120, 63);
    existing.Kod = 5;
    existing.DBFileNev = QStringLiteral("TalvexSzamlazo5.fdb");
    TKarbantartasCegInfo fresh = company("Új Kft.", "22222222-2-22");
    // The target's code tells what is to be created: 0 is a new company, and -1 below is a new
    // year of an existing one. A positive code names a company that is already there.
    fresh.Kod = 0;
    TKarbantartasCegInfo year = company("Meglévő Kft.", "11111111-1-11", 0);
    year.Kod = -1;
    job.CelCegek = {existing, fresh, year};
    TKarbantartasAdatok backup;
    InitKarbantartasAdatok(backup);
    backup.KarbantartasInfo.FileName = QStringLiteral("/m/ceg.ams");
    backup.Karbantarto.Verzioszam = QStringLiteral("2.1");
    // The backup companies pair with the targets by position. The first has 119 documents against
    // 120; its documents bit is cleared, which blanks the cell but does not stop the comparison.
    // The other two have 3 and 1 against targets with none.
    backup.Cegek = {stats("Meglévő Kft.", "11111111-1-11", 119, 63 & ~4), stats("Új Kft.", "22222222-2-22", 3, 63),
                    stats("Meglévő Kft.", "11111111-1-11", 1, 63)};
    // The second table is not offered in the dialog, so the list is expected to hold one entry.
    backup.KozosAdatok = {{QStringLiteral("Helységek"), QStringLiteral("HELYSEGEK"), QString(), false},
                          {QStringLiteral("Cégek"), QStringLiteral("CEGEK"), QString(), true}};

    // Everything as offered: the 119-document backup is refused against the
    // 120-document target, and the dialog stays open.
    bool buttonShown = true;
    {
        DialogAnswer answer([&](TMentesInfoForm& d) {
            // The model testers live until the handler returns and so watch the clicks too. In
            // Warning mode a broken model is logged and does not fail the test.
            QAbstractItemModelTester t1(d.VisszatoltesKeszitendoCegekLV->model(),
                                        QAbstractItemModelTester::FailureReportingMode::Warning);
            QAbstractItemModelTester t2(d.VisszatoltesMentesbenCegekLV->model(),
                                        QAbstractItemModelTester::FailureReportingMode::Warning);
            buttonShown = d.KozosAdatokButton->isVisibleTo(&d);
            EXPECT_EQ(rowTexts(d.VisszatoltesKeszitendoCegekLV, 0).mid(0, 3),
                      QStringList({"11111111-1-11", "Meglévő Kft.", "Aktuális"}));
            EXPECT_EQ(rowTexts(d.VisszatoltesKeszitendoCegekLV, 1).mid(0, 3),
                      QStringList({"Új cég felvitele", "Új Kft. (22222222-2-22)", ""}));
            EXPECT_EQ(rowTexts(d.VisszatoltesKeszitendoCegekLV, 2).mid(0, 3),
                      QStringList({"Új év felvitele", "Meglévő Kft. (11111111-1-11)", "Aktuális"}));
            // The codes are kept in row order, with the -1 of the new year turned into 0. Neither
            // new row has a database file name.
            EXPECT_EQ(d.CegKodokIL, QList<qint32>({5, 0, 0}));
            EXPECT_EQ(d.CegDBFileNamesLC, QStringList({"TalvexSzamlazo5.fdb", "", ""}));
            // Column 6 is the documents cell of kind 3, the one whose bit was cleared in the first
            // backup company.
            EXPECT_EQ(d.VisszatoltesMentesbenCegekLV->topLevelItem(0)->text(6), NoInfoText);
            EXPECT_EQ(d.VisszatoltesKozosokCLB->count(), 1);
            d.OKButton->click();
            EXPECT_TRUE(d.isVisible());
            // The refused OK has left the dialog open, so it is ended with this button, which
            // makes ConfirmRestore return false.
            d.MegseButton->click();
        });
        TMentesInfoForm form;
        EXPECT_FALSE(form.ConfirmRestore(job, backup));
    }
    EXPECT_FALSE(buttonShown); // version 2.1 offers no common tables
    // One message is expected for three pairs, because just the first pair breaks a rule. The
    // check is fatal since the next lines read element 0.
    ASSERT_EQ(sink.ShownTexts().size(), 1);
    EXPECT_TRUE(sink.ShownTexts()[0].contains("több bizonylat van")) << sink.ShownTexts()[0].toStdString();
    EXPECT_TRUE(sink.ShownTexts()[0].contains("Cégnév: Meglévő Kft.; adószám: 11111111-1-11"))
        << sink.ShownTexts()[0].toStdString();

    // Nothing chosen: refused; a common table alone lets "Igen" through.
    sink.ClearShown();
    // "2.10" must count as later than "2.1". Compared as decimal numbers the two would be equal,
    // and the button would stay hidden.
    backup.Karbantarto.Verzioszam = QStringLiteral("2.10");
    {
        DialogAnswer answer([&](TMentesInfoForm& d) {
            buttonShown = d.KozosAdatokButton->isVisibleTo(&d);
            // The rows are offered checked, so they have to be cleared to reach the case with
            // nothing chosen.
            for (int i = 0; i < d.VisszatoltesMentesbenCegekLV->topLevelItemCount(); ++i)
                d.VisszatoltesMentesbenCegekLV->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
            d.OKButton->click();
            EXPECT_TRUE(d.isVisible());
            // The list of common tables has to be opened with the button before its item is
            // ticked.
            d.KozosAdatokButton->click();
            EXPECT_TRUE(d.VisszatoltesKozosokCLB->isVisibleTo(&d));
            d.VisszatoltesKozosokCLB->item(0)->setCheckState(Qt::Checked);
            d.OKButton->click();
        });
        TMentesInfoForm form;
        EXPECT_TRUE(form.ConfirmRestore(job, backup));
    }
    EXPECT_TRUE(buttonShown);
    // The first pair still has 119 documents against 120, but it is no longer chosen, so the sole
    // message is about the missing choice.
    EXPECT_EQ(sink.ShownTexts(), QStringList({"Legalább egy visszatöltendő céget/évet ki kell választania!"}));
    // An accepted dialog writes the choices back into the backup data given to it.
    EXPECT_FALSE(backup.Cegek[0].Kijelolt);
    EXPECT_TRUE(backup.KozosAdatok[0].Visszatoltendo);
    EXPECT_TRUE(backup.KozosAdatok[1].Visszatoltendo); // not shown: kept

    // Another kind runs no per-company check.
    job.Program.ProgramKod = 1;
    {
        DialogAnswer answer([](TMentesInfoForm& d) { d.OKButton->click(); });
        TMentesInfoForm form;
        EXPECT_TRUE(form.ConfirmRestore(job, backup));
    }
    // The run before left this company unchosen; the dialog offers it checked again, and OK stores
    // that.
    EXPECT_TRUE(backup.Cegek[0].Kijelolt);
}

TEST(MentesInfoDialog, BackupModeOfAnUnreadableFile)
{
    TKarbantartasAdatok job;
    InitKarbantartasAdatok(job);
    job.Program.ProgramKod = 4;
    job.Cegek = {stats("Bér Kft.", "12345678-2-08", 0, 195)};
    job.Cegek[0].Ev = 2006;
    // The expectations inside the handler count for nothing if it is not called, so the flag is
    // checked at the end.
    bool answered = false;
    // This answer stays installed to the end of the test. The form is declared later and is
    // therefore destroyed first.
    DialogAnswer answer([&](TMentesInfoForm& d) {
        answered = true;
        // isVisibleTo asks whether the widget would show within the dialog, apart from whether the
        // dialog itself is on screen.
        EXPECT_TRUE(d.MentesErrorLabel->isVisibleTo(&d));
        EXPECT_FALSE(d.KozosAdatokButton->isVisibleTo(&d));
        EXPECT_EQ(d.FelulirandoMentesbenCegekLV->topLevelItemCount(), 0);
        EXPECT_EQ(d.CegInfo2Label->text(), "Céginformációk (1 cég):");
        EXPECT_EQ(d.MentesTipusLabel->text(), "ismeretlen!");
        // If this fails, it leaves the handler before OK is clicked, not the test itself.
        ASSERT_EQ(d.MentendoCegekLV->topLevelItemCount(), 1);
        const QStringList texts = rowTexts(d.MentendoCegekLV, 0);
        EXPECT_EQ(texts.mid(0, 3), QStringList({"12345678-2-08", "Bér Kft.", "2006"}));
        // Column 5 is value 3 of kind 4, the head count. Just the ending is compared, as the
        // grouping of the number depends on the locale.
        EXPECT_TRUE(texts[5].endsWith(" személy"));
        d.OKButton->click();
    });
    TMentesInfoForm form;
    // The file to be overwritten cannot be read, yet OK still confirms: the dialog shows its error
    // label but does not block the backup.
    EXPECT_TRUE(form.ConfirmBackupOverwrite(job, QStringLiteral("/nincs/ilyen.ams")));
    EXPECT_TRUE(answered);
}
