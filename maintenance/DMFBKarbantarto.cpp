/*
 * Sets up the database connections, transactions and queries shared by the maintenance work and
 * ties each connection to its own transaction in both directions. The first object created becomes
 * the one KarbantartoDM returns until it is destroyed; the update archive calls back into the same
 * object when it needs another volume.
 */
#include "maintenance/DMFBKarbantarto.h"

#include "library/CommonMessages.h"
#include "maintenance/FireBirdUnit.h"

#include <QFileInfo>

namespace maintenance
{

namespace
{
TKarbantartoDM* g_instance = nullptr;
}

TKarbantartoDM::TKarbantartoDM(QObject* Owner)
    : QObject(Owner)
    , CegQ(&CegDB, &CegTr)
    , KozosQ(&KarbantartoDB, &KarbantartoTr)
{
    KarbantartoServerProperties.SetProtocol(platform::FbProtocol::Tcp);
    KarbantartoTr.SetParams(FBTransactionParams());
    CegTr.SetParams(FBTransactionParams());
    KarbantartoTr.SetDefaultDatabase(&KarbantartoDB);
    CegTr.SetDefaultDatabase(&CegDB);
    KarbantartoDB.SetDefaultTransaction(&KarbantartoTr);
    CegDB.SetDefaultTransaction(&CegTr);
    UpdateAMS.SetVolumeSize(0);
    UpdateAMS.SetCopyFilesToTemp(true);
    UpdateAMS.SetOpenMode(QIODevice::ReadOnly);
    UpdateAMS.SetOnAMSNextVolume([this](TAdvancedMediaStream* sender, int volumeI, const QString& uzenet,
                                        QString& nextVolumePath) {
        UpdateAMSAMSNextVolume(sender, volumeI, uzenet, nextVolumePath);
    });
    // A second instance does not displace the first, and the destructor clears the pointer only
    // for the registered one.
    if (!g_instance) g_instance = this;
}

TKarbantartoDM::~TKarbantartoDM()
{
    // Queries are closed before the connections they run on.
    if (g_instance == this) g_instance = nullptr;
    CegQ.Close();
    KozosQ.Close();
    if (KarbantartoServerProperties.Active()) KarbantartoServerProperties.Detach();
    if (CegDB.Connected()) CegDB.Close();
    if (KarbantartoDB.Connected()) KarbantartoDB.Close();
}

void TKarbantartoDM::UpdateAMSAMSNextVolume(TAdvancedMediaStream* Sender, int VolumeI, const QString& Uzenet,
                                            QString& NextVolumePath)
{
    Q_UNUSED(Uzenet);
    // The first volume, or a file already in place, needs no question, and the path stays
    // unchanged.
    if (VolumeI <= 1 || QFileInfo::exists(Sender->FileName())) return;
    const QString question = QStringLiteral("Kérem tegye be a frissítés következő (") + QString::number(VolumeI) +
                             QStringLiteral(".) lemezét.") + QStringLiteral("<CR><LF>") +
                             QStringLiteral("Folytatja a frissítést?");
    // 6 is the Yes answer.
    if (library::AskQuestion(question, 0, library::CaptionQuestion) != 6) NextVolumePath.clear();
}

TKarbantartoDM* KarbantartoDM()
{
    return g_instance;
}

} // namespace maintenance
