#pragma once

// Pairing the companies of a backup archive with the companies of the
// program's system database, and the company-identity rules of a restore.
// Pure functions over the job's records, so that the wizard and the
// unattended restore make the same choice.

#include "maintenance/TalvexFBKarbantartas.h"

#include <QList>
#include <QMap>
#include <QString>

#include <functional>

namespace maintenance
{

// Reads the description of the archive named by Job's FileName into Archiv;
// valid when it reads and describes a data backup. Its volume count (1 when
// missing) goes into Job's KotetekSzama.
bool CheckRestoreSource(TKarbantartasAdatok& Job, TKarbantartasAdatok& Archiv);

// True when Adoszam1 is not empty and equals Adoszam2; or both tax numbers
// are empty and Cegnev1 is not empty and equals Cegnev2; or AllowEmpty and
// all four are empty. Exact comparisons.
bool SameCompany(const QString& Adoszam1, const QString& Cegnev1, const QString& Adoszam2,
                 const QString& Cegnev2, bool AllowEmpty);

// The position in Job.AdatbazisCegek of the company that entry Index of
// Job.Cegek is restored into: same tax number and year, then same name and
// year; -(position + 10) for a company found only under another year; -1
// when none matches.
int MatchArchiveCompany(const TKarbantartasAdatok& Job, int Index);

// Copies the archive's companies into the job and gives each a target in
// CelCegek (a copy of the matched database company, or a new company with
// Kod 0); the archive's companies are marked chosen unless the database has
// none. Ends with RefreshRestoreTargets, whose result it returns.
bool BuildRestoreTargets(TKarbantartasAdatok& Job, TKarbantartasAdatok& Archiv,
                         const std::function<void(TKarbantartasCegInfo&)>& FillCompanyStatistics = {});

// Completes the targets from the archive's companies: a new company takes
// the archived year's name, tax numbers and archive code; a new year (code
// below 0) the only archived year's data; an existing company is handed to
// FillCompanyStatistics (the wizard's company statistics) when given.
bool RefreshRestoreTargets(TKarbantartasAdatok& Job, const TKarbantartasAdatok& Archiv,
                           const std::function<void(TKarbantartasCegInfo&)>& FillCompanyStatistics = {});

// One row of CEGEK as the archive links see it.
struct TCegekLinkRow
{
    qint32 Kod = 0;
    QString Cegnev;
    QString Adoszam;
    qint32 Ev = 0;
    qint32 ArchivKod = 0;
};

// The new ARCHIVKOD of each CEGEK row whose link must change after a restore
// (rows in KOD order; Targets are the restored targets with their final
// codes). A later link of the same row replaces an earlier one.
QMap<qint32, qint32> ComputeArchiveRelinks(const QList<TCegekLinkRow>& Rows,
                                           const QList<TKarbantartasCegInfo>& Targets);

} // namespace maintenance
