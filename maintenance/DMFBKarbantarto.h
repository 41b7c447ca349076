#pragma once

// The non-visual parts that the maintenance engines share: the connections to
// the treated program's system and company databases with their
// transactions, the queries of company and common-table work, the
// server-properties service and the archive that reads update packages.

#include "library/IBQuery.h"
#include "maintenance/AdvancedMediaStream.h"
#include "platform/Firebird.h"

#include <QObject>
#include <QString>

namespace maintenance
{

class TKarbantartoDM : public QObject
{
public:
    explicit TKarbantartoDM(QObject* Owner = nullptr);
    ~TKarbantartoDM() override;

    // Protocol TCP, no login prompt.
    platform::FbService KarbantartoServerProperties;
    // The treated program's system database; default transaction KarbantartoTr.
    platform::FbDatabase KarbantartoDB;
    platform::FbTransaction KarbantartoTr;
    // Company rows and archive links of a restore; default transaction CegTr.
    platform::FbDatabase CegDB;
    platform::FbTransaction CegTr;
    library::TIBQuery CegQ;
    library::TIBQuery KozosQ;
    // Reads update packages: not active, one volume, files through the temporary folder.
    TAdvancedMediaStream UpdateAMS;

    // Next volume of an update package: asks for the disk when the wanted
    // volume (the archive's current file) is missing; any answer but Yes
    // empties NextVolumePath, which cancels the open.
    void UpdateAMSAMSNextVolume(TAdvancedMediaStream* Sender, int VolumeI, const QString& Uzenet,
                                QString& NextVolumePath);

    // The SQL dialect of both connections.
    static constexpr int SQLDialect = 3;
};

// The one instance of the run (null when none exists).
TKarbantartoDM* KarbantartoDM();

} // namespace maintenance
