/*
 * Holds the decisions of the maintenance wizard apart from its pages: which step follows which,
 * what captions, headers and summaries say, what a backup file is called and how companies are
 * arranged in a tree. These parts work on the job record and on plain lists. The second half
 * connects to the databases: ReadCompanyListing supplies the rows that BuildCompanyTree arranges,
 * CompanyEntry turns a row or node into a job entry, and FillCompanyStatistics and
 * RefreshCompanyFromDatabase complete such an entry. Step functions answer -1 where there is no
 * move, and database functions answer false when they cannot connect or list.
 */
#include "maintenance/WizardLogic.h"

#include "library/Common.h"
#include "library/GeneralCommon.h"
#include "library/ProgramCatalogue.h"
#include "maintenance/BackupInfo.h"

#include <QFileInfo>
#include <QHash>
#include <QLocale>

#include <map>
#include <utility>

namespace maintenance
{

namespace
{

using TStepMap = std::map<int, int>;

// The step tables of the operations 1, 2, 3 and 6; the SQL-server
// operation's task-dependent moves are handled in the functions.
const TStepMap& stepTable(std::uint8_t operation, bool next)
{
    // The first index is the direction, 0 for back and 1 for next; the second is the operation.
    // Each pair reads {from, to}, so a backup runs 0, 1, 2, 3, 4, 6 and the back table holds {6,
    // 4} for the return. A new step needs an entry in both directions.
    static const TStepMap none;
    static const TStepMap tables[2][4] = {
        {{{1, 0}, {2, 1}, {3, 2}, {4, 3}, {6, 4}},
         {{1, 0}, {2, 1}, {5, 2}, {7, 5}},
         {{1, 0}, {8, 1}, {9, 8}},
         {{1, 0}, {10, 1}, {2, 10}, {12, 10}, {15, 10}, {17, 10}, {3, 2}, {14, 2}, {16, 2}}},
        {{{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 6}},
         {{0, 1}, {1, 2}, {2, 5}, {5, 7}},
         {{0, 1}, {1, 8}, {8, 9}},
         {{0, 1}, {1, 10}, {10, 10}, {3, 13}}},
    };
    // Operations kmBackup to kmUpdate map to their number minus one and kmSQLServer to the last
    // column. Any other operation gets the empty table, so each lookup in it ends in -1.
    const int index = operation == kmSQLServer ? 3 : operation >= kmBackup && operation <= kmUpdate ? operation - 1 : -1;
    return index < 0 ? none : tables[next ? 1 : 0][index];
}

int lookUp(const TStepMap& table, int from)
{
    // A step without an entry, such as the last step in the next table, gives -1. Step 0 is a real
    // target, so callers must test for a negative value and not for zero.
    const auto it = table.find(from);
    return it == table.end() ? -1 : it->second;
}

QString withoutTrailingDot(QString s)
{
    // Removes a single dot, so that "Minta Kft." becomes "Minta Kft.ams" and not "Minta Kft..ams"
    // once the extension is added.
    if (s.endsWith('.')) s.chop(1);
    return s;
}

// "as is": blanks trimmed, nothing else touched.
QString asIs(const QString& s)
{
    return library::MakeFileNameWithStamp(s, false, false, 3);
}

QString companyLine(int number, int width, const TKarbantartasCegInfo& c)
{
    // With number 1, width 3, year 2019 and tax number 123 the line reads "    1. Minta /2019
    // (123)". Year 0 stands for the current company and prints "/aktuális"; a blank tax number
    // drops the brackets.
    QString line = QStringLiteral("  ") + QString::number(number).rightJustified(width) + QStringLiteral(". ") +
                   c.Cegnev + (c.Ev == 0 ? QStringLiteral(" /aktuális") : QStringLiteral(" /") + QString::number(c.Ev));
    if (!c.Adoszam.trimmed().isEmpty()) line += QStringLiteral(" (") + c.Adoszam + QLatin1Char(')');
    return line;
}

void serverBlock(TSummary& s, const TKarbantartasAdatok& Job)
{
    // The flag of a summary line is true for a heading and false for a detail line below it.
    s.append({QStringLiteral("Adatbázis kiszolgáló"), true});
    s.append({QStringLiteral("  neve vagy IP címe: ") + Job.Connection.ServerName, false});
    s.append({QStringLiteral("  adatbázis útvonal: ") + Job.Connection.DatabasePath, false});
    s.append({QStringLiteral("  verziószám: ") + Job.ServerVersionInfo.ServerImplementation + QStringLiteral(" (") +
                  Job.ServerVersionInfo.ServerVersion + QLatin1Char(')'),
              false});
}

QString longStamp(platform::TDateTime at)
{
    return library::FormatDateTimeSeps('.', ':', QStringLiteral("yyyy/ mm/ dd"), at, QStringLiteral("hh:nn:ss"));
}

} // namespace

int WizardNextStep(std::uint8_t Operation, std::uint8_t Task, int From)
{
    // After the connection step the path depends on the task, which the table cannot express
    // because it is keyed by the step alone. Tasks not listed here have no next step.
    if (Operation == kmSQLServer && From == wsConnection) {
        switch (Task) {
        case 2:
            return wsDatabaseUpdate;
        case 3:
            return wsCompanies;
        case 5:
            return wsPasswords;
        case 7:
            return wsLog;
        default:
            return -1;
        }
    }
    return lookUp(stepTable(Operation, true), From);
}

int WizardPreviousStep(std::uint8_t Operation, std::uint8_t Task, int From)
{
    // The database update has two possible predecessors: task 2 arrives straight from the
    // connection step, task 3 by way of the company step. Keep this in line with WizardNextStep,
    // or Back would lead to a page the user has not visited.
    if (Operation == kmSQLServer && From == wsDatabaseUpdate) {
        if (Task == 2) return wsConnection;
        if (Task == 3) return wsCompanies;
        return -1;
    }
    return lookUp(stepTable(Operation, false), From);
}

TWizardEnds WizardInitialSteps(std::uint8_t Operation, qint32 SemiAutomaticLevel)
{
    // The semi-automatic level outranks the operation: level 1 starts at the backup destination
    // whatever Operation says, and any other non-zero level gives {0, 0}. Operations are looked at
    // for level 0 only.
    if (SemiAutomaticLevel == 1) return {wsBackupDestination, wsBackupSummary};
    if (SemiAutomaticLevel != 0) return {0, 0};
    switch (Operation) {
    case kmBackup:
        return {wsProgram, wsBackupSummary};
    case kmRestore:
        return {wsProgram, wsRestoreSummary};
    case kmUpdate:
        return {wsProgram, wsUpdateSummary};
    // This end differs from the wsPasswords that WizardLastStepOf gives for the same operation,
    // and WizardTaskRoute has an end for each task it knows. The three answers are not
    // interchangeable.
    case kmSQLServer:
        return {wsProgram, wsConfig};
    default:
        return {wsWelcome, 0};
    }
}

int WizardLastStepOf(std::uint8_t Operation)
{
    switch (Operation) {
    case kmBackup:
        return wsBackupSummary;
    case kmRestore:
        return wsRestoreSummary;
    case kmUpdate:
        return wsUpdateSummary;
    case kmSQLServer:
        return wsPasswords;
    default:
        // Zero means that the operation has no closing step; WizardNextCaption relies on this by
        // refusing to treat step 0 as the last one.
        return 0;
    }
}

TTaskRoute WizardTaskRoute(std::uint8_t Task)
{
    switch (Task) {
    case 1:
        return {wsConfig, wsConfig};
    // Both tasks begin and end on the same steps; the difference lies between them, where
    // WizardNextStep sends task 3 through the company selection first.
    case 2:
    case 3:
        return {wsConnection, wsDatabaseUpdate};
    case 5:
        return {wsConnection, wsPasswords};
    case 7:
        return {wsConnection, wsLog};
    case 8:
        return {wsSetup, wsSetup};
    case 10:
        return {wsDebugging, wsDebugging};
    default:
        // An unknown task stays on the task page, with -1 as an end that no real step equals.
        return {wsTasks, -1};
    }
}

QString WizardNextCaption(std::uint8_t Operation, int Step, int LastStep)
{
    // The action caption appears on the closing step. Step 0 is excluded because an operation
    // without a closing step has 0 as its last step, and the first page must still offer "&Tovább
    // >". An operation not listed in the switch falls through to that caption too.
    if (Step != 0 && Step == LastStep) {
        switch (Operation) {
        case kmBackup:
        case kmProgramBackup:
            return QStringLiteral("Mentés!");
        case kmRestore:
        case kmProgramRestore:
            return QStringLiteral("Visszatöltés!");
        case kmUpdate:
            return QStringLiteral("Frissítés!");
        case kmSQLServer:
            return QStringLiteral("Befejezés");
        default:
            break;
        }
    }
    return QStringLiteral("&Tovább >");
}

TStepHeader WizardStepHeader(int Step, std::uint8_t Operation)
{
    const QString checkInfo = QStringLiteral("Az összegyűjtött információk ellenőrzése");
    const QString maintenance = QStringLiteral("Karbantartás");
    switch (Step) {
    case wsProgram:
        return {QStringLiteral("Program kiválasztása"), QStringLiteral("A kezelni kívánt program kiválasztása")};
    case wsConnection:
        return {QStringLiteral("Csatlakozás"), QStringLiteral("Az adatbázis csatlakozási paraméterek megadása")};
    case wsCompanies:
        // The one header that depends on the operation: a backup may take several companies, the
        // others work on one.
        if (Operation == kmBackup)
            return {QStringLiteral("Cégek kiválasztása"), QStringLiteral("A menteni kívánt cég(ek) kiválasztása")};
        return {QStringLiteral("Cég kiválasztása"), QStringLiteral("A kezelni kívánt cég kiválasztása")};
    case wsBackupDestination:
        return {QStringLiteral("Útvonal megadása"), QStringLiteral("A mentés cél útvonalának kiválasztása")};
    case wsRestoreSource:
        return {QStringLiteral("Mentésállomány kiválasztása"),
                QStringLiteral("A visszatöltendő mentés állományának kiválasztása")};
    case wsBackupSummary:
        return {QStringLiteral("Mentés befejezés"), checkInfo};
    case wsRestoreSummary:
        return {QStringLiteral("Visszatöltés befejezés"), checkInfo};
    case wsUpdateSource:
        return {QStringLiteral("Frissítés forrás"), QStringLiteral("A frissítés forrásának kijelölése")};
    case wsUpdateSummary:
        return {QStringLiteral("Frissítés befejezés"), checkInfo};
    case wsTasks:
        return {QStringLiteral("Feladat kiválasztása"), QStringLiteral("Karbantartási/beállítási feladat kiválasztása")};
    case wsConfig:
        return {maintenance, QStringLiteral("Program konfigurálása")};
    case wsDatabaseUpdate:
        return {maintenance, QStringLiteral("Adatbázis frissítése")};
    case wsPasswords:
        return {maintenance, QStringLiteral("Firebird jelszavak módosítása")};
    case wsSetup:
        return {maintenance, QStringLiteral("Program telepítési beállításai")};
    case wsLog:
        return {maintenance, QStringLiteral("Adatbázis naplók megtekintése")};
    case wsDebugging:
        return {maintenance, QStringLiteral("Program csatlakozás hibakeresés")};
    default:
        // A step without a case, the welcome step among them, gets an empty header.
        return {};
    }
}

QString NormalizeBackupFileName(const QString& Name, std::uint8_t Kind)
{
    const QString s = library::ProgramKindInfo(Kind).BackupSuffix + QStringLiteral(".ams");
    // Looks for the last occurrence, with exact letter case, and drops everything from there on.
    // If the suffix were "_s", "minta_s.ams" would become "minta.ams"; a name without the suffix
    // comes back unchanged.
    const qsizetype at = Name.lastIndexOf(s);
    if (at < 0) return Name;
    return Name.left(at) + QStringLiteral(".ams");
}

QString BackupFileNameWithSuffix(const QString& Name, std::uint8_t Kind)
{
    // Normalising first keeps the suffix from being added twice: with a suffix "_s" both
    // "m/minta.ams" and "m/minta_s.ams" end as "m/minta_s.ams".
    const QString normal = NormalizeBackupFileName(Name, Kind);
    const QFileInfo info(normal);
    const QString file = info.fileName();
    const qsizetype dot = file.lastIndexOf('.');
    // Whatever follows the last dot counts as the extension and is replaced, so "Minta.v2" loses
    // "v2". Pass names that already carry their extension.
    const QString base = dot < 0 ? file : file.left(dot);
    // The folder is cut from the text by length rather than rebuilt from QFileInfo, which keeps it
    // exactly as it was given, closing separator included.
    const QString folder = normal.left(normal.size() - file.size());
    return folder + base + library::ProgramKindInfo(Kind).BackupSuffix + QStringLiteral(".ams");
}

QString ProposeBackupFileName(const TKarbantartasAdatok& Job)
{
    const TKarbantartasInfo& k = Job.KarbantartasInfo;
    const std::uint8_t kind = Job.Program.ProgramKod;
    QString name = library::ExtractFileNameNoExt(library::ProgramKindInfo(kind).BackupArchive);
    QString second;
    // A job with exactly one company is named after it, and its tax number becomes the second
    // part; an archive year is appended, as in "Minta_2019". Otherwise the program's archive name
    // is used and the second part stays empty. constFirst needs an entry, so CegekSzama() must
    // agree with the Cegek list.
    if (Job.CegekSzama() == 1) {
        const TKarbantartasCegInfo& c = Job.Cegek.constFirst();
        name = c.Cegnev;
        if (c.ArchivKod > 0) name += QLatin1Char('_') + QString::number(c.Ev);
        second = c.Adoszam;
    }
    QString keptFolder;
    // In an automatic or semi-automatic run a file name already set replaces the company or
    // program name, while the tax number is kept as the second part.
    if ((k.SemiAutomaticLevel > 0 || k.Automatikus) && !k.FileName.trimmed().isEmpty()) {
        const QFileInfo given(k.FileName);
        name = library::ExtractFileNameNoExt(given.fileName());
        // Without a slash QFileInfo::path() would answer ".", and the proposal would gain a "./"
        // in front; such a name therefore keeps no folder.
        if (k.FileName.contains('/')) keptFolder = given.path();
    }
    // Company names are free text, so characters a file name cannot hold are removed before the
    // parts are joined. The kept folder is held separately, because this step is meant for file
    // names and not for paths.
    name = withoutTrailingDot(library::RemoveInvalidFileNameChars(name));
    second = library::RemoveInvalidFileNameChars(second);

    QString result;
    // Kinds 3 to 5 take their naming mode from FileNameUsing, the others from FileNameGenerate.
    // The numbers do not mean the same in both: only modes 0 to 2 agree in outline, and a mode
    // outside the range keeps the file name already in the job.
    if (kind >= 3 && kind <= 5) {
        switch (k.FileNameUsing) {
        case 0:
            result = name.trimmed();
            break;
        case 1:
            result = library::MakeFileNameStamp(name, 2);
            break;
        case 2:
            result = library::MakeFileNameTimeStamp(name, 2);
            break;
        default:
            result = QFileInfo(k.FileName).fileName();
            break;
        }
    } else {
        switch (k.FileNameGenerate) {
        case 0:
            result = asIs(name);
            break;
        case 1:
            result = library::MakeFileNameStamp(name, 2);
            break;
        case 2:
            result = library::MakeFileNameTimeStamp(name, 2);
            break;
        case 3:
            // Without a tax number, as in a job of several companies, the name would be empty, so
            // the first part steps in.
            result = second.isEmpty() ? asIs(name) : asIs(second);
            break;
        case 4:
            result = library::MakeFileNameStamp(second + QLatin1Char('_'), 2);
            break;
        case 5:
            result = library::MakeFileNameTimeStamp(second, 2);
            break;
        case 6:
            result = asIs(name + QLatin1Char('_') + second);
            break;
        case 7:
            result = library::MakeFileNameStamp(name + QLatin1Char('_') + second + QLatin1Char('_'), 2);
            break;
        case 8:
            result = library::MakeFileNameTimeStamp(name + QLatin1Char('_') + second, 2);
            break;
        case 9:
            // Modes 9 and 10 pass an empty name, so neither the company nor the tax number appears
            // in the result.
            result = library::MakeFileNameWithStamp(QString(), true, false, 3);
            break;
        case 10:
            result = library::MakeFileNameWithStamp(QString(), true, true, 3);
            break;
        default:
            result = QFileInfo(k.FileName).fileName();
            break;
        }
    }
    // The name may hold dots of its own (company names do): only an
    // existing ".ams" is replaced, nothing is cut off.
    if (result.endsWith(QStringLiteral(".ams"), Qt::CaseInsensitive)) result.chop(4);
    result += QStringLiteral(".ams");
    if (!keptFolder.isEmpty()) result = keptFolder + QLatin1Char('/') + result;
    return result;
}

TSummary BackupSummary(const TKarbantartasAdatok& Job, int FirstStep)
{
    TSummary s;
    const TKezeltProgramInfo& p = Job.Program;
    const TKarbantartasInfo& k = Job.KarbantartasInfo;
    // The program block is shown when the wizard began at step 0 or 1; a run that started later
    // leaves it out.
    if (FirstStep == 0 || FirstStep == 1) {
        s.append({QStringLiteral("Program"), true});
        s.append({QStringLiteral("  ") + p.ProgramAzonosito + QStringLiteral(" - ") + p.ProgramNev, false});
        s.append({QStringLiteral("  verziószám: ") + p.Verzioszam + QStringLiteral(" (") + p.FileVersionString +
                      QLatin1Char(')'),
                  false});
        s.append({QString(), false});
    }
    s.append({QStringLiteral("Mentés"), true});
    if (k.MentesDestination == 4) s.append({QStringLiteral("  e-mail cím: ") + k.EMail, false});
    s.append({QStringLiteral("  állomány neve: ") + k.FileName, false});
    if (QFileInfo(k.FileName).isFile()) {
        // The existing file is read into a job record of its own, initialised first, so the job
        // being summarised stays as it is. If the file cannot be read, its line is simply missing.
        TKarbantartasAdatok existing;
        InitKarbantartasAdatok(existing);
        if (ReadBackupInfoFromFile(k.FileName, existing, true))
            s.append({QStringLiteral("    létező mentésfájl, készült: ") +
                          library::FormatDateTimeSeps('.', ':', QStringLiteral("yyy/mm/dd"),
                                                      existing.KarbantartasInfo.Idopont, QStringLiteral("hh:nn")),
                      false});
    }
    s.append({QString(), false});
    s.append({QStringLiteral("Cégek"), true});
    for (int i = 0; i < Job.Cegek.size(); ++i)
        s.append({companyLine(i + 1, 3, Job.Cegek[i]), false});
    s.append({QString(), false});
    serverBlock(s, Job);
    return s;
}

TSummary RestoreSummary(TKarbantartasAdatok& Job, const TKarbantartasAdatok& Archiv)
{
    TSummary s;
    s.append({QStringLiteral("Visszatöltés"), true});
    s.append({QStringLiteral("  állomány neve: ") + Job.KarbantartasInfo.FileName, false});
    s.append({QStringLiteral("  mentés dátuma: ") + longStamp(Archiv.KarbantartasInfo.Idopont), false});
    s.append({QString(), false});
    s.append({QStringLiteral("Cégek"), true});
    int number = 0;
    for (int i = 0; i < Archiv.Cegek.size(); ++i) {
        const TKarbantartasCegInfo& c = Archiv.Cegek[i];
        // Besides building text, this copies the selection made in the archive list to the target
        // companies. The two lists are matched by position, so they must be in the same order;
        // surplus archive entries are skipped.
        if (i < Job.CelCegek.size()) Job.CelCegek[i].Kijelolt = c.Kijelolt;
        // Numbers count the selected companies only: with the first and third of three chosen, the
        // lines are numbered 1 and 2.
        if (c.Kijelolt) s.append({companyLine(++number, 2, c), false});
    }
    bool anyCommon = false;
    for (const TKozosDBAdatok& t : Job.KozosAdatok)
        anyCommon = anyCommon || t.Visszatoltendo;
    // Checked beforehand so that the heading does not appear above an empty list.
    if (anyCommon) {
        s.append({QString(), false});
        s.append({QStringLiteral("Visszatöltendő közös adatok"), true});
        for (const TKozosDBAdatok& t : Job.KozosAdatok)
            if (t.Visszatoltendo) s.append({QStringLiteral("  ") + t.Megnevezes, false});
    }
    s.append({QString(), false});
    serverBlock(s, Job);
    // Depends on the number of companies in the archive, not on how many are selected.
    if (Archiv.Cegek.size() == 1)
        s.append({QStringLiteral("  tulajdonos: ") + Job.Connection.Tulajdonos, false});
    return s;
}

TSummary UpdateSummary(const TKarbantartasAdatok& Job)
{
    const TUpdateDescriptor& d = Job.FrissitesInfo.Descriptor;
    TSummary s;
    s.append({d.ProgramNev + QStringLiteral(" - ") + d.ProgramTeljesNev + QStringLiteral(" frissítés"), true});
    s.append({QStringLiteral("  verziószám: ") + d.KiadasiVerzio, false});
    s.append({QStringLiteral("  időpont: ") + longStamp(d.KiadasIdopont), false});
    // The size is grouped with the first character of the system locale's separator; at(0)
    // requires that separator not to be empty.
    s.append({QStringLiteral("  méret: ") +
                  library::FormatFloatSeps(QStringLiteral("###,###,##0"), ',', QLocale().groupSeparator().at(0),
                                           Job.KarbantartasInfo.ArchivumMeret) +
                  QStringLiteral(" byte"),
              false});
    return s;
}

QList<TCompanyTreeNode> BuildCompanyTree(const QList<TCompanyRow>& All, const QList<TCompanyRow>& Active)
{
    QList<TCompanyTreeNode> nodes;
    // Nodes lie in one flat list and refer to their parent by index, -1 for a top node. Parents
    // are appended before their children, and reordering or removing nodes later would break the
    // links.
    const auto add = [&nodes](int parent, const TCompanyRow& row, const QString& name, const QString& text,
                              qint32 code, qint32 archive) {
        TCompanyTreeNode n;
        n.Parent = parent;
        n.Text = text;
        n.Kod = code;
        n.ArchivKod = archive;
        n.Ev = row.Ev;
        n.Cegnev = name;
        n.Adoszam = row.Adoszam;
        n.EUAdoszam = row.EUAdoszam;
        n.DBFileNev = row.DBFileNev;
        nodes.append(n);
        return static_cast<int>(nodes.size() - 1);
    };
    // The rows of each archive group, in listing order.
    QHash<qint32, QList<int>> groups;
    for (int i = 0; i < All.size(); ++i)
        groups[All[i].ArchivKod].append(i);
    QHash<qint32, QString> activeNames;
    // When a code occurs twice, the first name in the listing wins.
    for (const TCompanyRow& a : Active)
        if (!activeNames.contains(a.Kod)) activeNames.insert(a.Kod, a.Cegnev);
    for (const TCompanyRow& head : All) {
        // A top node comes from a current company (ArchivKod 0) or from an archive row that points
        // to itself. For rows written as Kod/ArchivKod, 5/0, 8/5 and 9/9 give a top for 5 with
        // "Aktuális" and the year of 8 below it, and a top for 9 with its own year below it. Row 8
        // is skipped here and picked up through its group.
        if (head.ArchivKod != 0 && head.ArchivKod != head.Kod) continue;
        QString name = head.Cegnev;
        if (name.isEmpty()) name = activeNames.value(head.Kod, NoCompanyNameText);
        QString text = name;
        if (!head.Adoszam.trimmed().isEmpty()) text += QStringLiteral(" (adószám: ") + head.Adoszam + QLatin1Char(')');
        // The top node carries code 0 instead of the company's code, so a search by code leads to
        // a child that stands for an actual database row.
        const int top = add(-1, head, name, text, 0, head.ArchivKod);
        if (head.ArchivKod == 0) add(top, head, name, QStringLiteral("Aktuális"), head.Kod, head.ArchivKod);
        // Group 0 holds the current companies, so a head with code 0 would otherwise receive all
        // of them as its years.
        if (head.Kod != 0)
            for (int j : groups.value(head.Kod)) {
                const TCompanyRow& year = All[j];
                add(top, year, year.Cegnev, QString::number(year.Ev), year.Kod, year.ArchivKod);
            }
    }
    return nodes;
}

namespace
{

// One template serves rows and tree nodes because both use the same field names; a renamed field
// in either type stops it from compiling. The name is cut to 100 characters and the tax numbers to
// 20, and fields not set here, such as the statistics, keep their defaults.
template <typename Source> TKarbantartasCegInfo entryOf(const Source& s)
{
    TKarbantartasCegInfo c;
    c.Kod = s.Kod;
    c.Cegnev = s.Cegnev.left(100);
    c.Adoszam = s.Adoszam.left(20);
    c.EUAdoszam = s.EUAdoszam.left(20);
    c.DBFileNev = s.DBFileNev;
    c.Ev = s.Ev;
    c.ArchivKod = s.ArchivKod;
    return c;
}

} // namespace

TKarbantartasCegInfo CompanyEntry(const TCompanyRow& Row)
{
    return entryOf(Row);
}

TKarbantartasCegInfo CompanyEntry(const TCompanyTreeNode& Node)
{
    return entryOf(Node);
}

int FindCompanyTreeNode(const QList<TCompanyTreeNode>& Nodes, qint32 Code)
{
    for (int i = 0; i < Nodes.size(); ++i)
        if (Nodes[i].Kod == Code && Nodes[i].Level() == 1) return i;
    return -1;
}

bool IsArchiveBranch(const QList<TCompanyTreeNode>& Nodes, int Index)
{
    // The index is checked before it is used, so -1 from a failed search is accepted and gives
    // false. A node is an archive branch when its ArchivKod is at least 1 and some node in the
    // tree has that value as its code.
    if (Index < 0 || Index >= Nodes.size() || Nodes[Index].ArchivKod < 1) return false;
    for (const TCompanyTreeNode& n : Nodes)
        if (n.Kod == Nodes[Index].ArchivKod) return true;
    return false;
}

QString CheckRestoreTarget(const TKarbantartasCegInfo& Backup, const TKarbantartasCegInfo& Target)
{
    // An empty result means the restore may go ahead. A target without a tax number skips this
    // comparison; otherwise the two texts must match exactly, punctuation included.
    if (!Target.Adoszam.isEmpty() && Backup.Adoszam != Target.Adoszam)
        return QStringLiteral("A visszatöltendő cég adószáma nem egyezik meg a cég adószámával!");
    // Refuses a backup holding fewer documents than the target, such as 120 against 121; equal
    // numbers pass.
    if (Backup.BizonylatokSzama < Target.BizonylatokSzama)
        return QStringLiteral("A célnak megadott cégben több bizonylat van, mint a mentésben!");
    return QString();
}

std::uint8_t CompanyStatisticsMask(std::uint8_t Kind)
{
    // The value is stored in MeglevoAdatok by FillCompanyStatistics. An unknown kind gives 0,
    // which makes that function leave the field alone.
    switch (Kind) {
    case 1:
    case 5:
        return 31;
    case 2:
        return 23;
    case 3:
        return 63;
    case 4:
        return 195;
    default:
        return 0;
    }
}

} // namespace maintenance

// --- Company databases ----------------------------------------------------

#include "maintenance/FireBirdUnit.h"
#include "maintenance/ProgramDatabases.h"
#include "platform/Firebird.h"

namespace maintenance
{

namespace
{

void fillRows(QList<TCompanyRow>& Rows, const QStringList& Names, const QStringList& Tax, const QStringList& EUTax,
              const QStringList& Files, const QList<qint32>& Codes, const QList<qint32>& Years,
              const QList<qint32>& Archive)
{
    Rows.clear();
    // The name list sets the number of rows. The other lists are read with value(), which gives an
    // empty text or 0 past their end, so a list that was not requested can be passed as {}.
    for (int i = 0; i < Names.size(); ++i) {
        TCompanyRow r;
        r.Cegnev = Names[i];
        r.Adoszam = Tax.value(i);
        r.EUAdoszam = EUTax.value(i);
        r.DBFileNev = Files.value(i);
        r.Kod = Codes.value(i);
        r.Ev = Years.value(i);
        r.ArchivKod = Archive.value(i);
        Rows.append(r);
    }
}

} // namespace

TProgramKonfiguracio JobConfiguration(const TKarbantartasAdatok& Job)
{
    TProgramKonfiguracio config = Job.ProgramKonfiguracio;
    // The connection held directly in the job replaces the one inside its configuration, so the
    // job's connection is the one to change before calling this.
    config.Connection = Job.Connection;
    return config;
}

TFBConnectionSettings JobConnectionSettings(const TKarbantartasAdatok& Job)
{
    TFBConnectionSettings s;
    ConnectionBlockToSettings(JobConfiguration(Job), s);
    return s;
}

bool FillCompanyStatistics(TKarbantartasAdatok& Job, TKarbantartasCegInfo& Entry, const QString& FileName)
{
    // Must be set before the settings are built, since they are derived from Job.Connection;
    // otherwise the previously used database would be opened. The caller's job keeps this file
    // name even if the connection fails.
    Job.Connection.DatabaseFile = FileName.left(50);
    Job.Connection.Settings = JobConnectionSettings(Job);
    platform::FbDatabase db;
    TTalvexFBProgramOldCeg ceg(&db, nullptr, JobConfiguration(Job), Job.Program.ProgramKod);
    if (!ceg.Connect(Job.Connection.Settings, false)) return false;
    ceg.Settings().UpdateLayout();
    ceg.Settings().Load(-1, true);
    QString owner;
    ceg.GetOwnerName(owner);
    Job.Connection.Tulajdonos = owner.left(32);

    // Declared after the database and before the statement, so that on leaving the function the
    // statement goes first and the database last.
    platform::FbTransaction tr(&db);
    tr.SetParams(FBTransactionParams());
    platform::FbStatement q(&db, &tr);
    const auto count = [&q](const char* table, const QString& where = QString()) {
        return CountRecords(QString::fromLatin1(table), where, QStringLiteral("RID"), q);
    };
    const auto latest = [&q, &Entry](const QString& sql, const QString& field) {
        const platform::Variant v = QueryVariantValue(sql, field, platform::Variant(), q);
        // Max over an empty table is null; a null or empty result leaves the last edit time in the
        // entry untouched.
        if (!v.IsClear() && !(v.IsString() && v.ToString().isEmpty())) Entry.UtolsoSzerkesztes = v.ToDouble();
    };
    try {
        tr.StartTransaction();
        switch (Job.Program.ProgramKod) {
        case 1:
            Entry.BizonylatokSzama = count("BIZONYLATFEJ");
            Entry.PartnerekSzama = count("PARTNERTORZS");
            Entry.BizonylatTetelekSzama = count("BIZONYLATTETELEK");
            latest(QStringLiteral("Select Max(LASTDATUM) As MaxLASTDATUM From BIZONYLATFEJ"),
                   QStringLiteral("MaxLASTDATUM"));
            break;
        case 2:
            Entry.BizonylatokSzama = count("PENZTAR_BIZONYLATOK");
            Entry.PartnerekSzama = count("PENZTAR_PARTNEREK");
            Entry.BizonylatTetelekSzama = 0;
            Entry.Cim.clear();
            latest(QStringLiteral("Select Max(DATUM) As MaxDATUM From PENZTAR_BIZONYLATOK"),
                   QStringLiteral("MaxDATUM"));
            break;
        case 3: {
            Entry.BizonylatokSzama = count("SZAMLAZO_BIZONYLATOK");
            Entry.PartnerekSzama = count("PARTNEREK");
            Entry.BizonylatTetelekSzama = count("SZAMLAZO_BIZONYLATTETELEK");
            Entry.BizonylattombokSzama = count("SZAMLAZO_BIZONYLATTOMBOK");
            latest(QStringLiteral("Select Max(KIALLITASIDOPONT) As MaxKIALLITASIDOPONT From SZAMLAZO_BIZONYLATOK"),
                   QStringLiteral("MaxKIALLITASIDOPONT"));
            Entry.Bizonylattombok.clear();
            // A failure in the per-pad query is recorded and goes no further, so the counts read
            // above survive, along with the pads already added.
            try {
                // The one statement is shared with the count and latest helpers, so it is closed
                // before it gets new SQL.
                q.Close();
                // The join drops pads that have no documents, so this list can be shorter than
                // BizonylattombokSzama.
                q.SetSQL(QStringLiteral(
                    "Select BT.RID, Count(B.RID) As CountRID, Max(B.SORSZAM) As MaxSORSZAM From "
                    "SZAMLAZO_BIZONYLATTOMBOK BT, SZAMLAZO_BIZONYLATOK B Where B.BIZONYLATTOMBRID=BT.RID "
                    "Group By BT.RID"));
                q.ExecQuery();
                while (!q.Eof()) {
                    TKarbantartasCegInfo::TBizonylattomb pad;
                    pad.RID = platform::Variant(q.FieldAsVariant(QStringLiteral("RID"))).ToInteger();
                    pad.BizonylatCount = platform::Variant(q.FieldAsVariant(QStringLiteral("COUNTRID"))).ToInteger();
                    const platform::Variant max = q.FieldAsVariant(QStringLiteral("MaxSORSZAM"));
                    pad.MaxBizonylatSorszam = max.IsClear() ? 0 : max.ToInteger();
                    Entry.Bizonylattombok.append(pad);
                    q.Next();
                }
            } catch (...) {
                library::SaveLastErrorEx();
            }
            q.Close();
            break;
        }
        case 4:
            Entry.Cim = ceg.Settings().GetString(QStringLiteral("CegCim"), QString(), 0).left(100);
            Entry.BerLetszam = count("BER_SZEMELYEK", QStringLiteral("Where AKTIV=1"));
            Entry.BerSzamfejtesekSzama = count("BER_SZAMFEJTESEK", QStringLiteral("Where AKTIV=1"));
            latest(QStringLiteral("Select Max(SZAMFEJTESDATUM) As MaxSZAMFEJTESDATUM From BER_SZAMFEJTESEK"),
                   QStringLiteral("MaxSZAMFEJTESDATUM"));
            break;
        case 5:
            Entry.BizonylatokSzama = count("EGYSZERES_BIZONYLATOK");
            Entry.PartnerekSzama = count("PARTNEREK");
            Entry.BizonylatTetelekSzama = count("EGYSZERES_BIZ_KONTIRSOROK");
            latest(QStringLiteral("Select Max(LASTIDOPONT) As MaxLASTIDOPONT From EGYSZERES_BIZONYLATOK"),
                   QStringLiteral("MaxLASTIDOPONT"));
            break;
        default:
            break;
        }
        if (const std::uint8_t mask = CompanyStatisticsMask(Job.Program.ProgramKod)) Entry.MeglevoAdatok = mask;
        q.Close();
        if (tr.InTransaction()) tr.Commit();
    } catch (...) {
        // Recorded before the rollback, whose own errors are swallowed. Values assigned up to the
        // failure stay in the entry, MeglevoAdatok is not updated, and the function still returns
        // true: false means only that the connection failed.
        library::SaveLastErrorEx();
        try {
            q.Close();
            if (tr.InTransaction()) tr.Rollback();
        } catch (...) {
        }
    }
    Entry.UtolsoMentes = ceg.Settings().GetString(QStringLiteral("UtolsoMentes"), QString(), 0);
    ceg.Disconnect();
    return true;
}

bool ReadCompanyListing(TTalvexFBProgramOldRendszer& System, TCompanyListing& Listing)
{
    QStringList names, tax, euTax, files;
    QList<qint32> codes, years, archive;
    if (System.ListCompanies(&names, &tax, &euTax, &files, &codes, &years, nullptr, 0, 0, NoCompanyNameText) < 0)
        return false;
    // No archive codes are requested in this first call, so the rows in Active have ArchivKod 0.
    fillRows(Listing.Active, names, tax, euTax, files, codes, years, {});
    // This call passes an empty text where the first passed NoCompanyNameText; BuildCompanyTree
    // looks for empty names in All and fills them from Active. If it fails, Active has already
    // been replaced while All still holds its earlier content.
    if (System.ListCompanies(&names, &tax, &euTax, &files, &codes, &years, &archive, 0, 2, QString()) < 0)
        return false;
    fillRows(Listing.All, names, tax, euTax, files, codes, years, archive);
    return true;
}

bool RefreshCompanyFromDatabase(TKarbantartasAdatok& Job, qint32 Code, TKarbantartasCegInfo& Entry)
{
    platform::FbDatabase db;
    // A copy is pointed at the system database, so the caller's job keeps its own database file,
    // unlike in FillCompanyStatistics.
    TKarbantartasAdatok copy = Job;
    copy.Connection.DatabaseFile = library::ProgramKindInfo(Job.Program.ProgramKod).SystemDatabase;
    TFBConnectionSettings settings = JobConnectionSettings(copy);
    TTalvexFBProgramOldRendszer system(&db, nullptr, JobConfiguration(copy), Job.Program.ProgramKod);
    if (!system.Connect(settings, false, false)) return false;
    TCegAdatok row;
    // Without a matching row the entry stays as it was, and the false returned looks the same as a
    // failed connection. With one, the identifying fields are overwritten and the statistics are
    // left alone.
    const bool found = system.ReadCompany(Code, row) > 0;
    if (found) {
        Entry.Kod = row.Kod;
        Entry.Ev = row.Ev;
        Entry.FileKod = row.FileKod;
        Entry.ArchivKod = row.ArchivKod;
        Entry.Cegnev = row.Cegnev.left(100);
        Entry.Adoszam = row.Adoszam.left(20);
        Entry.EUAdoszam = row.EUAdoszam.left(20);
        Entry.DBFileNev = row.FileNev;
        Entry.AliasName = row.AliasNev;
    }
    system.Disconnect();
    return found;
}

} // namespace maintenance
