#pragma once

// The description every backup archive carries of itself (which maintenance
// program made it, from which program and server, who ran the job, which
// companies and common tables it holds), stored as an XML document in the
// archive's header block; and the reader of an update package's own header.

#include "maintenance/TalvexFBKarbantartas.h"

#include <QString>

#include <cstdint>

class QBuffer;

namespace maintenance
{

// The blocks ReadBackupInfo can read.
enum class TBackupInfoPart : std::uint8_t
{
    Karbantarto = 1 << 0,
    Program = 1 << 1,
    Connection = 1 << 2,
    ServerVersionInfo = 1 << 3,
    KarbantartasInfo = 1 << 4,
    Cegek = 1 << 5,
    KozosAdatok = 1 << 6,
};
using TBackupInfoParts = std::uint8_t;
constexpr TBackupInfoParts AllBackupInfoParts = 0x7F;
constexpr TBackupInfoParts operator|(TBackupInfoPart a, TBackupInfoPart b)
{
    return static_cast<TBackupInfoParts>(static_cast<std::uint8_t>(a) | static_cast<std::uint8_t>(b));
}
constexpr bool HasPart(TBackupInfoParts parts, TBackupInfoPart part)
{
    return (parts & static_cast<std::uint8_t>(part)) != 0;
}

// The stream the engine module keeps for an update package's embedded data,
// for the whole run.
QBuffer& ModuleDataStream();

// Appends the description of Job (the run's job record by default) to the
// stream at its position. Raises on a write failure.
void WriteBackupInfo(QBuffer& Stream, const TKarbantartasAdatok& Job);
void WriteBackupInfo(QBuffer& Stream);

// Fills Job from the description in Stream (read from its start). Never
// raises: false with the reason as the last error.
bool ReadBackupInfo(QBuffer& Stream, TKarbantartasAdatok& Job, bool Reset,
                    TBackupInfoParts Parts = AllBackupInfoParts);

// The description of a backup archive on disk; false when the file does not
// exist or anything fails (the reason is the last error).
bool ReadBackupInfoFromFile(const QString& FileName, TKarbantartasAdatok& Job, bool Reset,
                            TBackupInfoParts Parts = AllBackupInfoParts);

// The information of an update package, from the file or from Stream holding
// its first bytes (null: the file). True only for an information header of
// type 2; the embedded data goes into ModuleDataStream().
bool ReadUpdatePackageInfo(const QString& FileName, QBuffer* Stream, TKarbantartasAdatok& Job);

// Writes the header block of an update package: the information header of
// type 2, the descriptor and the embedded data (the package builder's side).
void WriteUpdatePackageInfo(QBuffer& Stream, const TInformationHeader& Header, const TUpdateDescriptor& Descriptor,
                            const QByteArray& Data);

// Raw "USERNAME" and "COMPUTERNAME" values of older files can hold line
// breaks: control characters in the first element of each name become blanks.
QByteArray CleanUserAndComputerNames(const QByteArray& Text);

} // namespace maintenance
