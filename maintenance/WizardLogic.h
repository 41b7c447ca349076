#pragma once

// What the maintenance wizard decides without any window: the order of its
// steps per operation, the header texts, the proposed backup file name, the
// company tree over the rows of CEGEK, the three summaries and the check of a
// restore target. The wizard window (unit Main) only shows the results.

#include "maintenance/TalvexFBKarbantartas.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace maintenance
{

// Wizard steps; 11 does not exist.
enum : int
{
    wsWelcome = 0,
    wsProgram = 1,
    wsConnection = 2,
    wsCompanies = 3,
    wsBackupDestination = 4,
    wsRestoreSource = 5,
    wsBackupSummary = 6,
    wsRestoreSummary = 7,
    wsUpdateSource = 8,
    wsUpdateSummary = 9,
    wsTasks = 10,
    wsConfig = 12,
    wsDatabaseUpdate = 13,
    wsPasswords = 14,
    wsSetup = 15,
    wsLog = 16,
    wsDebugging = 17,
};

// The step Next (or Back) leads to from From; -1 when the operation's table
// does not list From. Task is the SQL-server task (SzerverFeladat).
int WizardNextStep(std::uint8_t Operation, std::uint8_t Task, int From);
int WizardPreviousStep(std::uint8_t Operation, std::uint8_t Task, int From);

// First and last step of a wizard opened with the job's operation and
// SemiAutomaticLevel.
struct TWizardEnds
{
    int First = 0;
    int Last = 0;
};
TWizardEnds WizardInitialSteps(std::uint8_t Operation, qint32 SemiAutomaticLevel);
// The last step once the operation is chosen on the welcome panel; 0 for
// operations the panel cannot start.
int WizardLastStepOf(std::uint8_t Operation);

// Leaving the task page: the step to go to and the new last step; Target 10
// (and Last unchanged, -1) for a task that leads nowhere.
struct TTaskRoute
{
    int Target = wsTasks;
    int Last = -1;
};
TTaskRoute WizardTaskRoute(std::uint8_t Task);

// Caption of "&Tovább >" on Step.
QString WizardNextCaption(std::uint8_t Operation, int Step, int LastStep);

// The two header texts of a step.
struct TStepHeader
{
    QString Title;
    QString Subtitle;
};
TStepHeader WizardStepHeader(int Step, std::uint8_t Operation);

// The kind's backup suffix + ".ams" cut off at its last occurrence and ".ams"
// put in its place; Name unchanged when the suffix does not occur.
QString NormalizeBackupFileName(const QString& Name, std::uint8_t Kind);
// Normalised, then its extension replaced by the kind's suffix + ".ams".
QString BackupFileNameWithSuffix(const QString& Name, std::uint8_t Kind);

// The backup file name proposed on entering the destination page, from the
// chosen companies, the naming settings and the clock. The job's FileName
// gives the name (and the folder kept) on semi-automatic or automatic runs.
QString ProposeBackupFileName(const TKarbantartasAdatok& Job);

// One line of a summary: a heading is underlined.
struct TSummaryLine
{
    QString Text;
    bool Heading = false;
};
using TSummary = QList<TSummaryLine>;

// FirstStep: the wizard's first step (the program block is shown when it
// is 0 or 1).
TSummary BackupSummary(const TKarbantartasAdatok& Job, int FirstStep);
// Also copies each archived company's Kijelolt into the same target of
// Job's CelCegek.
TSummary RestoreSummary(TKarbantartasAdatok& Job, const TKarbantartasAdatok& Archiv);
TSummary UpdateSummary(const TKarbantartasAdatok& Job);

// --- Company lists --------------------------------------------------------

// One row of CEGEK as the company page reads it.
struct TCompanyRow
{
    qint32 Kod = 0;
    qint32 Ev = 0;
    qint32 ArchivKod = 0;
    QString Cegnev;
    QString Adoszam;
    QString EUAdoszam;
    QString DBFileNev;
};

// One node of the company tree with what the per-node lists hold.
struct TCompanyTreeNode
{
    int Parent = -1; // index of the parent node; -1 for a top node
    QString Text;
    qint32 Kod = 0;       // 0 for a company's top node
    qint32 ArchivKod = 0; // the archive code of the group
    qint32 Ev = 0;
    QString Cegnev;
    QString Adoszam;
    QString EUAdoszam;
    QString DBFileNev;
    int Level() const { return Parent < 0 ? 0 : 1; }
};

inline const QString NoCompanyNameText = QStringLiteral("Nincs cégnév megadva!");

// A job's company entry from a row or a level-1 node: code, name (100),
// tax numbers (20), database file, year and archive code.
TKarbantartasCegInfo CompanyEntry(const TCompanyRow& Row);
TKarbantartasCegInfo CompanyEntry(const TCompanyTreeNode& Node);

// The tree over all non-deleted companies (in their listing order) with
// Active the live, non-archived rows (for the names of nameless heads).
QList<TCompanyTreeNode> BuildCompanyTree(const QList<TCompanyRow>& All, const QList<TCompanyRow>& Active);
// Index of the node whose company code is Code; -1 when none.
int FindCompanyTreeNode(const QList<TCompanyTreeNode>& Nodes, qint32 Code);
// The node's archive code is 1 or more and some node has it as its code.
bool IsArchiveBranch(const QList<TCompanyTreeNode>& Nodes, int Index);

// The backup company against its restore target (kind 3): '' when allowed,
// else the refusal text.
QString CheckRestoreTarget(const TKarbantartasCegInfo& Backup, const TKarbantartasCegInfo& Target);

// The MeglevoAdatok a kind's statistics fill; 0 for kinds without.
std::uint8_t CompanyStatisticsMask(std::uint8_t Kind);

} // namespace maintenance

namespace maintenance
{

class TTalvexFBProgramOldRendszer;

// The job's program configuration with its connection block.
TProgramKonfiguracio JobConfiguration(const TKarbantartasAdatok& Job);
// The settings of Job's connection block as a connection takes them.
TFBConnectionSettings JobConnectionSettings(const TKarbantartasAdatok& Job);

// Counts and dates of one company read from its own database into Entry
// (the kind decides which); the database owner goes into the connection
// block's Tulajdonos. False, Entry unchanged, when the database does not open.
bool FillCompanyStatistics(TKarbantartasAdatok& Job, TKarbantartasCegInfo& Entry, const QString& FileName);

// The company page's two listings from a connected system database: the
// live, non-archived companies and every non-deleted one. False on a
// database error (the last error says why).
struct TCompanyListing
{
    QList<TCompanyRow> Active;
    QList<TCompanyRow> All;
};
bool ReadCompanyListing(TTalvexFBProgramOldRendszer& System, TCompanyListing& Listing);

// Re-reads one company's row of the system database into Entry; false when
// the database does not open or the row is missing.
bool RefreshCompanyFromDatabase(TKarbantartasAdatok& Job, qint32 Code, TKarbantartasCegInfo& Entry);

} // namespace maintenance
