#pragma once

// The backup engine (operation 1 of the job record): backs up the job's
// companies of one installed program with gbak, exports the program's
// common tables as table XML, packs everything with the backup's
// description into one .ams archive and delivers it to the chosen file
// (split into volumes on removable media) or by e-mail.

#include "maintenance/TalvexFBKarbantartas.h"

#include <QString>

#include <functional>

namespace maintenance
{

// The whole backup; true when the archive was delivered. With the job's
// Silent set nothing is shown or asked: a failed company stops the run, and
// the outcome is the result and the last-error record.
bool BackupCompanies(TKarbantartasAdatok& Job);

// The kind writes its log rows in the simple layout (every kind but 3..8, 11
// and 15).
bool UsesSimpleLogLayout(std::uint8_t ProgramKind);

// The volume size of an archive written onto removable media with FreeBytes
// free: the free space, at most 2 GiB - 1 byte (the archive's 32-bit size).
qint32 RemovableVolumeSize(qint64 FreeBytes);

// What the delivery knows of the destination's media: whether a path lies on
// removable media, and the free bytes of a folder (-1 unknown). Members left
// empty give the system's answer; tests stand for a disk drive with them.
struct TBackupMediaProbe
{
    std::function<bool(const QString& Path)> IsRemovable;
    std::function<qint64(const QString& Folder)> FreeSpace;
};
void SetBackupMediaProbe(const TBackupMediaProbe& Probe);

// The program's INI that the engines stamp: the one in the maintenance
// program's folder when the kind's INI is there, else the one in the
// program's folder ('' for a kind without one).
QString StampedProgramIni(const TKarbantartasAdatok& Job);

// Message pieces the backup and restore engines share: the advice that ends a
// failure report, a company as "Name (tax number)", and a quoted name.
extern const QString kRestartAdvice;
QString CompanyDisplayText(const TKarbantartasCegInfo& c);
QString QuotedText(const QString& s);

// Registers the backup and restore engines with the job dispatcher.
void RegisterBackupRestoreEngines();

} // namespace maintenance
