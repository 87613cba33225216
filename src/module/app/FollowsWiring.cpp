// What following users reaches in the shipped module: the server's follow notices keep the
// cached own follower list, and the app's cleaner sweeps the fetched lists.
#include "module/app/Lumo.h"
#include "module/app/ResponseWiring.h"
#include "module/screens/follows/PopupSubscription.h"
#include "module/session/FMSResponse.h"
#include "module/session/FeatureCalls.h"
#include "module/session/ServerMessages.h"
#include "module/utils/Hooks.h"

#include <QObject>

namespace lumo {

void wireFollows(FMSResponse& response, QObject* owner)
{
    LumoServices app = Lumo::services();
    app.cleanFollowCache = &PopupSubscription::cacheCleaner;
    Lumo::installServices(std::move(app));

    QObject::connect(&response.features(), &FeatureCalls::followerChanged, owner,
                     guarded([](const QString& uid, bool following) {
                         PopupSubscription::subscribeManager(uid, following);
                     }));
    QObject::connect(&response.messages(), &ServerMessages::followerArrived, owner,
                     guarded([](const QString& uid) { PopupSubscription::subscribeManager(uid); }));
}

} // namespace lumo
