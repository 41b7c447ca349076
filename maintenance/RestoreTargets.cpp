/*
 * Pairs the companies of a backup archive with the program's own companies and works out which
 * archive links change after a restore. CheckRestoreSource fills the archive record first;
 * BuildRestoreTargets then makes the list of targets from it, and RefreshRestoreTargets completes
 * each target from the archive entry at the same position. ComputeArchiveRelinks belongs to the
 * end of a restore, when the targets have their final codes. No state is kept between calls:
 * results go into the job, the archive record or the returned map.
 */
#include "maintenance/RestoreTargets.h"

#include "library/GeneralCommon.h"
#include "maintenance/BackupInfo.h"

#include <QSet>

namespace maintenance
{

bool CheckRestoreSource(TKarbantartasAdatok& Job, TKarbantartasAdatok& Archiv)
{
    if (!ReadBackupInfoFromFile(Job.KarbantartasInfo.FileName, Archiv, true, AllBackupInfoParts))
        return false;
    // A description can read well and still not belong to a backup, so the kind is checked before
    // Job is touched. On either failure Job keeps its old volume count.
    if (Archiv.KarbantartasInfo.Info.Tipus != itBackup) {
        library::SetLastError(QStringLiteral("Exception"),
                              QStringLiteral("Nem mentés állomány, vagy az állomány sérült!"));
        return false;
    }
    Job.KarbantartasInfo.KotetekSzama =
        Archiv.KarbantartasInfo.KotetekSzama < 1 ? 1 : Archiv.KarbantartasInfo.KotetekSzama;
    return true;
}

bool SameCompany(const QString& Adoszam1, const QString& Cegnev1, const QString& Adoszam2,
                 const QString& Cegnev2, bool AllowEmpty)
{
    // An equal tax number decides alone, whatever the names are. Names count only when both tax
    // numbers are empty, so the same name with a tax number on one side only is no match.
    if (!Adoszam1.isEmpty() && Adoszam1 == Adoszam2) return true;
    if (Adoszam1.isEmpty() && Adoszam2.isEmpty() && !Cegnev1.isEmpty() && Cegnev1 == Cegnev2) return true;
    return AllowEmpty && Adoszam1.isEmpty() && Cegnev1.isEmpty() && Adoszam2.isEmpty() && Cegnev2.isEmpty();
}

int MatchArchiveCompany(const TKarbantartasAdatok& Job, int Index)
{
    if (Index < 0 || Index >= Job.CegekSzama()) return -1;
    const TKarbantartasCegInfo& c = Job.Cegek[Index];
    const QList<TKarbantartasCegInfo>& db = Job.AdatbazisCegek;
    const auto byTax = [&](const TKarbantartasCegInfo& d) {
        return !d.Adoszam.isEmpty() && d.Adoszam == c.Adoszam;
    };
    // Trimming serves only the test for a blank name; the comparison itself is exact, so a
    // trailing space makes two names differ.
    const auto byName = [&](const TKarbantartasCegInfo& d) {
        return !d.Cegnev.trimmed().isEmpty() && d.Cegnev == c.Cegnev;
    };
    // Each rule runs over the whole list before the next one starts, so a tax number match at
    // position 5 wins over a name match at position 0.
    for (int i = 0; i < db.size(); ++i)
        if (byTax(db[i]) && db[i].Ev == c.Ev) return i;
    for (int i = 0; i < db.size(); ++i)
        if (byName(db[i]) && db[i].Ev == c.Ev) return i;
    // The shift by 10 keeps these results apart from -1: position 0 gives -10 and position 3 gives
    // -13, which -(m + 10) turns back into 3.
    for (int i = 0; i < db.size(); ++i)
        if (byTax(db[i])) return -(i + 10);
    for (int i = 0; i < db.size(); ++i)
        if (byName(db[i])) return -(i + 10);
    return -1;
}

bool RefreshRestoreTargets(TKarbantartasAdatok& Job, const TKarbantartasAdatok& Archiv,
                           const std::function<void(TKarbantartasCegInfo&)>& FillCompanyStatistics)
{
    const QList<TKarbantartasCegInfo>& archived = Archiv.Cegek;
    for (int i = 0; i < Job.CelCegek.size(); ++i) {
        TKarbantartasCegInfo& t = Job.CelCegek[i];
        // Year and archive code are not cleared here, so both branches that call this must set
        // them.
        const auto clear = [&] {
            t.Cegnev.clear();
            t.Adoszam.clear();
            t.EUAdoszam.clear();
            t.DBFileNev.clear();
            t.FileKod = 0;
        };
        if (t.Kod == 0) {
            clear();
            const bool hasA = i < archived.size();
            // An archive entry without a year or an archive code is no archived year; the new
            // company then stays blank with year 0.
            if (hasA && archived[i].Ev > 0 && archived[i].ArchivKod > 0) {
                const TKarbantartasCegInfo& a = archived[i];
                t.Ev = a.Ev;
                t.Cegnev = a.Cegnev.left(100);
                t.Adoszam = a.Adoszam.left(20);
                t.EUAdoszam = a.EUAdoszam.left(20);
                t.ArchivKod = a.ArchivKod;
            } else {
                t.Ev = 0;
                t.ArchivKod = 0;
            }
        } else if (t.Kod < 0) {
            clear();
            // With several archived companies it is open which year is meant, so the data is taken
            // only from a lone one.
            if (archived.size() == 1 && archived[0].Ev > 0 && archived[0].ArchivKod > 0) {
                t.Ev = archived[0].Ev;
                t.Cegnev = archived[0].Cegnev.left(100);
                t.Adoszam = archived[0].Adoszam.left(20);
                t.EUAdoszam = archived[0].EUAdoszam.left(20);
            } else {
                t.Ev = 0;
            }
            t.ArchivKod = 0;
        } else if (FillCompanyStatistics) {
            FillCompanyStatistics(t);
        }
    }
    return true;
}

bool BuildRestoreTargets(TKarbantartasAdatok& Job, TKarbantartasAdatok& Archiv,
                         const std::function<void(TKarbantartasCegInfo&)>& FillCompanyStatistics)
{
    Job.Cegek = Archiv.Cegek;
    if (Job.AdatbazisCegekSzama() <= 0) {
        Job.CelCegek.clear();
        return RefreshRestoreTargets(Job, Archiv, FillCompanyStatistics);
    }
    int j = -1;
    for (int i = 0; i < Job.AdatbazisCegek.size(); ++i)
        if (Job.AdatbazisCegek[i].Kod == Job.Program.UtolsoCegKod) {
            j = i;
            break;
        }
    // A lone archive company goes to the company last used, without comparing names, if both are
    // archived years or neither is. With archive codes 0 and 5 they differ, and
    // MatchArchiveCompany decides instead.
    bool single = false;
    if (Job.CegekSzama() == 1) {
        if (j == -1)
            single = true;
        else {
            const bool dbArchived = Job.AdatbazisCegek[j].ArchivKod > 0;
            const bool archArchived = Job.Cegek[0].ArchivKod > 0;
            single = dbArchived == archArchived;
        }
    }
    Job.CelCegek.clear();
    if (single) {
        if (j >= 0)
            Job.CelCegek.append(Job.AdatbazisCegek[j]);
        else
            Job.CelCegek.append(TKarbantartasCegInfo{});
    } else {
        for (int k = 0; k < Job.CegekSzama(); ++k) {
            const int m = MatchArchiveCompany(Job, k);
            TKarbantartasCegInfo t;
            if (m <= -10)
                t.ArchivKod = -(m + 10);
            else if (m >= 0)
                t = Job.AdatbazisCegek[m];
            Job.CelCegek.append(t);
        }
    }
    for (TKarbantartasCegInfo& c : Archiv.Cegek)
        c.Kijelolt = true;
    return RefreshRestoreTargets(Job, Archiv, FillCompanyStatistics);
}

namespace
{

// The row a group of the same company links to: its last row of the current
// year (EV 0), else its archived row of the highest year.
qint32 linkCandidate(const QList<TCegekLinkRow>& Rows, const TCegekLinkRow& R)
{
    qint32 current = 0;
    bool hasCurrent = false;
    qint32 best = 0;
    qint32 bestEv = 0;
    bool hasBest = false;
    for (const TCegekLinkRow& x : Rows) {
        if (!SameCompany(R.Adoszam, R.Cegnev, x.Adoszam, x.Cegnev, false)) continue;
        if (x.Ev == 0) {
            current = x.Kod;
            hasCurrent = true;
        } else if (x.ArchivKod > 0 && (!hasBest || x.Ev > bestEv)) {
            best = x.Kod;
            bestEv = x.Ev;
            hasBest = true;
        }
    }
    if (hasCurrent) return current;
    return hasBest ? best : 0;
}

} // namespace

QMap<qint32, qint32> ComputeArchiveRelinks(const QList<TCegekLinkRow>& Rows,
                                           const QList<TKarbantartasCegInfo>& Targets)
{
    QSet<qint32> targetCodes;
    QSet<qint32> archivedTargetCodes;
    for (const TKarbantartasCegInfo& t : Targets) {
        targetCodes.insert(t.Kod);
        if (t.ArchivKod > 0) archivedTargetCodes.insert(t.Kod);
    }
    QMap<qint32, qint32> links;
    // Pass 1: restored archived years that lost their link.
    QList<TCegekLinkRow> a = Rows;
    for (const TCegekLinkRow& r : Rows)
        if (r.ArchivKod == 0 && r.Ev > 0 && archivedTargetCodes.contains(r.Kod))
            links.insert(r.Kod, linkCandidate(Rows, r));
    // Pass 2 must see the links of pass 1, so they are written into the copy; Rows stays as it was
    // read.
    for (TCegekLinkRow& r : a)
        if (links.contains(r.Kod)) r.ArchivKod = links.value(r.Kod);
    const QList<TCegekLinkRow> b = a;
    // Pass 2: rows linked to a restored company that is no longer the same company.
    for (const TCegekLinkRow& r : a) {
        if (r.ArchivKod <= 0 || !targetCodes.contains(r.ArchivKod)) continue;
        const TCegekLinkRow* m = nullptr;
        for (const TCegekLinkRow& x : b)
            if (x.Kod == r.ArchivKod) {
                m = &x;
                break;
            }
        qint32 candidate = 0;
        if (m) {
            if (r.Cegnev.isEmpty() && r.Adoszam.isEmpty()) continue;
            if (SameCompany(r.Adoszam, r.Cegnev, m->Adoszam, m->Cegnev, false)) continue;
            candidate = linkCandidate(b, r);
        } else {
            // The linked row is gone, so the newest year of the group becomes its head: years 2019
            // (code 5) and 2020 (code 6), both linked to 9, both get 6.
            qint32 bestEv = 0;
            for (const TCegekLinkRow& x : b)
                if (x.ArchivKod == r.ArchivKod && x.Ev > bestEv &&
                    SameCompany(r.Adoszam, r.Cegnev, x.Adoszam, x.Cegnev, false)) {
                    candidate = x.Kod;
                    bestEv = x.Ev;
                }
        }
        // The whole group moves together, the head included. Its later rows reach the same
        // candidate again, because b does not change during the pass.
        for (const TCegekLinkRow& x : b)
            if (x.ArchivKod == r.ArchivKod && SameCompany(r.Adoszam, r.Cegnev, x.Adoszam, x.Cegnev, false))
                links.insert(x.Kod, candidate);
    }
    return links;
}

} // namespace maintenance
