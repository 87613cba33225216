/*
 * Holds the overlay makers shared by the whole process and runs the full log-out. logOut clears
 * local state first, emitting signals between the steps for the parts that keep their own, then
 * tells the server if it can and ends with signedOut.
 */
#include "module/app/APIProxy.h"

#include "module/app/Lumo.h"
#include "module/channels/ChatSO.h"
#include "module/core/Settings.h"
#include "module/session/FMSRequest.h"
#include "module/ui/menu/PopUper.h"
#include "module/users/My.h"
#include "module/utils/FunctionUtils.h"

#include <QImage>

namespace lumo {

namespace {

BridgeServices& hooks()
{
    // Created on first use, so it does not depend on the order in which static objects are built.
    static BridgeServices s;
    return s;
}

} // namespace

void APIProxy::installServices(BridgeServices services)
{
    // Replaces the whole set: a maker left empty in the new one is gone, not kept from before.
    hooks() = std::move(services);
}
const BridgeServices& APIProxy::services()
{
    return hooks();
}
void APIProxy::reset()
{
    hooks() = {};
}

bool APIProxy::showLogInForGuest()
{
    if (Lumo::logined())
        return false;
    showLogin();
    return true;
}

void APIProxy::logOut(const QVariant& event, bool fromMenu)
{
    (void)event;
    (void)fromMenu;

    emit bannerQueueDropped();
    // The deferred banner call is dropped along with the queue; otherwise it could still run after
    // the log-out.
    FunctionUtils::clear(FunctionUtils::Key::named(REMEMBER_AUTH_CALL));
    ChatSO::closeAll();
    emit broadcastEndDue();

    My::setCoins(0);
    My::setEnergy(0);
    My::setCards({});
    Settings::unreadDialogs.restore();
    emit unreadMessagesCleared();

    My::setLso(nullptr);
    My::clearSessionSO();
    My::setAdmin(false);
    My::setSuperAdmin(false);

    PopUper::closeAll();

    // The list is emptied before the signal, so a directly connected receiver that reads it finds
    // no friends.
    My::setFriends({});
    emit onlineFriendsStale();
    emit stickersChanged(QVariantMap());
    Lumo::setLogined(false);
    emit filtersReset();

    My::setSelfie(QImage());
    My::setInfo(User::make(QStringLiteral("n")));
    My::setCantTalk(false);

    FMSRequest::setSession(QString());
    emit publishingDropped();

    emit screenHistoryCleared();
    emit roomsHistoryCleared();
    emit privatesCleared();
    emit childLockChanged(false);

    emit bannerCloseDue();
    emit stickersChanged(QVariantMap());

    emit chatNeedsReRender();
    emit chatCleared();
    // Also leaves a room the user is in.
    emit catalogueDue(true);

    // With no connection the server call is skipped and the local log-out still completes.
    if (FMSRequest::checkConnection())
        FMSRequest::call(LOG_OUT);
    ChatSO::connect(My::langGroup());
    emit signedOut();
}

} // namespace lumo
