#pragma once

#include <QString>

#include <functional>

// Finishing a pending update of the maintenance program, and the tax-return
// program's own version numbers.
//
// The maintenance program cannot replace its own running executable, so an
// update leaves the new one beside it as "Ostrel.upd"; the tax-return program,
// which lives in the same folder, swaps it in at its next start.
namespace library
{

// The file operations of the swap; tests replace them to make one fail.
struct TPendingUpdateFileOps
{
    std::function<bool(const QString& from, const QString& to)> rename;
    std::function<bool(const QString& existing, const QString& newName)> link;
    std::function<bool(const QString& path)> remove;
};

// The swap in the running executable's folder.
bool InstallPendingMaintenanceUpdate();

// The swap in Folder: when "Ostrel.upd" exists and "Ostrel" is not in use,
// the current "Ostrel" becomes "Ostrel.old" (a stale one is replaced) and
// "Ostrel.upd" takes its place with the old file's permissions. "Ostrel" is
// never missing on the way: the old file is kept as a second name first and
// the new one renamed over it in one step. True only when putting the new
// file in place failed and the old one was kept (restored); false in every
// other case. Never raises, never shows anything.
bool InstallPendingMaintenanceUpdateIn(const QString& Folder, const TPendingUpdateFileOps* Ops = nullptr);

// Stores major, minor, release and build of a version text (missing or
// malformed parts count 0).
void SetProgramVersion(const QString& Text);
// "%d.%d.%d.%d" of the stored numbers ("0.0.0.0" before SetProgramVersion).
QString ProgramVersionText();

} // namespace library
