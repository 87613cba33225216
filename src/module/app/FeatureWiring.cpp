#include "module/app/ResponseWiring.h"
#include "module/screens/room/RoomsManager.h"
#include "module/session/FMSResponse.h"
#include "module/session/FeatureCalls.h"
#include "module/ui/menu/PopUper.h"
#include "module/utils/Hooks.h"

#include <QLoggingCategory>

namespace lumo {

Q_DECLARE_LOGGING_CATEGORY(lcState)

namespace {

template <typename Signal, typename Receiver>
void wire(const FeatureCalls* sender, Signal signal, QObject* owner, Receiver receiver)
{
    QObject::connect(sender, signal, owner, guarded(std::move(receiver)));
}

} // namespace

// The gift shop and sheets, the posters and room screens, the follow lists and the
// moderation records are not built yet: what the feature calls hand them goes to the state log,
// and their answers keep the defaults (no popup, no set, nobody claimed or ignored).
void wireFeatureCalls(FMSResponse& response, QObject* owner)
{
    const FeatureCalls* f = &response.features();
    wire(f, &FeatureCalls::giftViewsStale, owner,
         [](const QString& uid) { qCInfo(lcState, "gift views of %s stale", qPrintable(uid)); });
    wire(f, &FeatureCalls::giftDetailsDue, owner,
         [](const QString& gift, const QString& from, const QString& to, const QString&) {
             qCInfo(lcState, "gift details %s from %s to %s", qPrintable(gift), qPrintable(from),
                    qPrintable(to));
         });
    wire(f, &FeatureCalls::giftPurchaseDue, owner, [](const QString& uid, const QString& gift) {
        qCInfo(lcState, "gift form: %s for %s", qPrintable(gift), qPrintable(uid));
    });
    wire(f, &FeatureCalls::ownGiftListsStale, owner,
         [] { qCInfo(lcState, "own gift lists reload"); });
    wire(f, &FeatureCalls::viewersBandwidth, owner,
         [](int kbits) { qCInfo(lcState, "viewers' bandwidth %d", kbits); });
    wire(f, &FeatureCalls::adminBandwidthChanged, owner, [](double room, double main) {
        qCInfo(lcState, "room bandwidth %g, main %g", room, main);
    });
    wire(f, &FeatureCalls::ownBroadcastRestartDue, owner,
         [](const QString& room) { RoomsManager::startMyBroadcast(room, false); });
    // The calls and the own broadcast's summary: CallWiring.
    wire(f, &FeatureCalls::followerChanged, owner, [](const QString& uid, bool following) {
        qCInfo(lcState, "%s %s", qPrintable(uid), following ? "follows" : "unfollows");
    });
    wire(f, &FeatureCalls::userPicturesStale, owner,
         [](const QString& uid) { qCInfo(lcState, "pictures of %s deleted", qPrintable(uid)); });
}

} // namespace lumo
