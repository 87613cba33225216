/*
 * Adds the gift cache's functions to service tables that are already installed, registers the
 * maker of the all-gifts sheet, and connects three stale notices to GiftManager::validateShowcase.
 * A notice that carries only a user id is first resolved to a record through userOf.
 */
#include "module/app/Lumo.h"
#include "module/app/ResponseWiring.h"
#include "module/economy/gifts/SwipeAllGifts.h"
#include "module/screens/nav/NavigationLogic.h"
#include "module/session/FMSResponse.h"
#include "module/session/FeatureCalls.h"
#include "module/session/ServerMessages.h"
#include "module/users/My.h"
#include "module/users/PoolUsers.h"
#include "module/users/UserServices.h"
#include "module/utils/Hooks.h"

namespace lumo {

namespace {

UserPtr userOf(const QString& uid)
{
    // The signed-in user's own record comes first; the pool is asked only for other ids or while
    // My has no record.
    if (My::info() && My::info()->iid() == uid)
        return My::info();
    return PoolUsers::getUser(uid);
}

} // namespace

// Every user's received gifts: the cache behind the showcases, its sweep, the all-gifts sheet
// of the drawer and the back history, and the refresh of open gift screens after a change.
void wireReceivedGifts(FMSResponse& response, QObject* owner)
{
    // Copy, change one entry, put back: a table built from scratch here would lack the entries set
    // earlier, such as getString and toEN.
    UserServices users = userServices();
    users.userGifts = &SwipeAllGifts::userGiftIds;
    installUserServices(std::move(users));

    LumoServices app = Lumo::services();
    app.cleanGiftCache = &SwipeAllGifts::cacheCleaner;
    Lumo::installServices(std::move(app));

    NavigationLogic::setPresentsMaker([](const UserPtr& owner) -> IPopUp* {
        auto* sheet = new SwipeAllGifts;
        sheet->setUser(owner);
        return sheet;
    });

    QObject::connect(&response.features(), &FeatureCalls::giftViewsStale, owner,
                     guarded([](const QString& uid) {
                         if (const UserPtr user = userOf(uid))
                             GiftManager::validateShowcase(user);
                     }));
    // My::info() is read when the notice arrives, not at wiring time.
    QObject::connect(&response.features(), &FeatureCalls::ownGiftListsStale, owner,
                     guarded([] { GiftManager::validateShowcase(My::info()); }));
    QObject::connect(&response.messages(), &ServerMessages::showcaseStale, owner,
                     guarded(&GiftManager::validateShowcase));
}

} // namespace lumo
