#include "module/app/APIProxy.h"

#include "module/app/Lumo.h"
#include "module/core/Settings.h"
#include "module/session/FMSRequest.h"
#include "module/users/My.h"
#include "module/ui/menu/PopUper.h"
#include "module/utils/FunctionUtils.h"
#include "module/channels/ChatSO.h"
#include "module/utils/Hooks.h"

#include <QImage>

namespace lumo {

namespace {

BridgeServices& hooks()
{
    static BridgeServices s;
    return s;
}

} // namespace

void APIProxy::installServices(BridgeServices services) { hooks() = std::move(services); }
const BridgeServices& APIProxy::services() { return hooks(); }
void APIProxy::reset() { hooks() = {}; }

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
    const BridgeServices& h = hooks();

    runHook(h.cleanBannerQueue);
    FunctionUtils::clear(FunctionUtils::Key::named(REMEMBER_AUTH_CALL));
    ChatSO::closeAll();
    runHook(h.finishMyBroadcast);

    My::setCoins(0);
    My::setEnergy(0);
    My::setCards({});
    Settings::unreadDialogs = 0;
    runHook(h.clearUnreadMessages);

    My::setLso(nullptr);
    My::clearSessionSO();
    My::setAdmin(false);
    My::setSuperAdmin(false);

    PopUper::closeAll();

    My::setFriends({});
    runHook(h.updateOnlineFriendsList);
    runHook(h.setStickers, QVariantMap());
    Lumo::setLogined(false);
    runHook(h.resetFilters);

    My::setSelfie(QImage());
    My::setInfo(User::make(QStringLiteral("n")));
    My::setCantTalk(false);

    FMSRequest::setSession(QString());
    runHook(h.destroyPublishing);

    runHook(h.clearHistory);
    runHook(h.clearRoomsHistory);
    runHook(h.clearPrivs);
    runHook(h.setChildLock, false);

    runHook(h.closeBanner);
    runHook(h.setStickers, QVariantMap());

    runHook(h.setChatNeedReRender);
    runHook(h.clearChat);
    // Also leaves a room the user is in.
    runHook(h.openPosersScreen, true);

    if (FMSRequest::checkConnection())
        FMSRequest::call(LOG_OUT);
    ChatSO::connect(My::langGroup());
}

} // namespace lumo
