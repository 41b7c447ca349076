#pragma once

class QFileDevice;

namespace platform
{

// The old programs opened record files with share modes that kept other
// programs out. Here the same guard is an advisory whole-file lock taken on
// the open descriptor: every program of the suite honours it, and a second
// descriptor of the same process is refused as well.
enum class TShareMode
{
    // No other descriptor may hold the file (share-exclusive).
    DenyAll,
    // Other readers may hold it, no one may hold it for writing (share-deny-write).
    DenyWrite,
};

// Takes the lock without waiting. False when another descriptor holds a
// conflicting lock or the device is not an open file; errno-style code in
// errorCode when given.
bool LockFileShare(QFileDevice& file, TShareMode mode, int* errorCode = nullptr);

} // namespace platform
