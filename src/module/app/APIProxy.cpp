#include "module/app/APIProxy.h"

#include "module/app/Lumo.h"
#include "module/core/Settings.h"
#include "module/core/session/FMSRequest.h"
#include "module/models/My.h"
#include "module/ui/menu/PopUper.h"
#include "module/utils/FunctionUtils.h"
#include "module/utils/sharedObjects/ChatSO.h"

#include <QImage>

namespace lumo {

namespace {

BridgeServices& hooks()
{
    static BridgeServices s;
    return s;
}

// A failing neighbour is reported and skipped, so the rest of a log-out still runs.
template <typename F, typename... A>
void run(const F& f, A&&... args)
{
    if (!f)
        return;
    try {
        f(std::forward<A>(args)...);
    } catch (...) {
        Lumo::reportUncaught(std::current_exception());
    }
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

    run(h.cleanBannerQueue);
    FunctionUtils::clear(FunctionUtils::Key::named(REMEMBER_AUTH_CALL));
    ChatSO::closeAll();
    run(h.finishMyBroadcast);

    My::setCoins(0);
    My::setEnergy(0);
    My::setCards({});
    Settings::unreadDialogs = 0;
    run(h.clearUnreadMessages);

    My::setLso(nullptr);
    My::clearSessionSO();
    My::setAdmin(false);
    My::setSuperAdmin(false);

    PopUper::closeAll();

    My::setFriends({});
    run(h.updateOnlineFriendsList);
    run(h.setStickers, QVariantMap());
    Lumo::setLogined(false);
    run(h.resetFilters);

    My::setSelfie(QImage());
    My::setInfo(User::make(QStringLiteral("n")));
    My::setCantTalk(false);

    FMSRequest::setSession(QString());
    run(h.destroyPublishing);

    run(h.clearHistory);
    run(h.clearRoomsHistory);
    run(h.clearPrivs);
    run(h.setChildLock, false);

    run(h.closeBanner);
    run(h.setStickers, QVariantMap());

    run(h.setChatNeedReRender);
    run(h.clearChat);
    // Also leaves a room the user is in.
    run(h.openPosersScreen, true);

    if (FMSRequest::checkConnection())
        FMSRequest::call(LOG_OUT);
    ChatSO::connect(My::langGroup());
}

} // namespace lumo
