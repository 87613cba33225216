/*
 * Connects the sticker picker and the tips to the rest of the app. Each gets a table of small
 * functions that answer its questions and carry out its actions, and signal connections feed it
 * session data. A table is installed before its signals are connected, so a handler finds its
 * services in place. The lambdas look up login state, user and shop when called, not when wired.
 */
#include "module/app/APIProxy.h"
#include "module/app/Lumo.h"
#include "module/app/ResponseWiring.h"
#include "module/chat/input/ChatInput.h"
#include "module/chat/stickers/PopUpStickers.h"
#include "module/chat/tips/Tipser.h"
#include "module/economy/shop/BuyCoins.h"
#include "module/game/Buffs.h"
#include "module/profiles/moderation/RulesPopup.h"
#include "module/screens/cards/PageCards.h"
#include "module/screens/nav/NavigationLogic.h"
#include "module/screens/room/RoomScreen.h"
#include "module/session/AccountCalls.h"
#include "module/session/FMSResponse.h"
#include "module/ui/OverlayHost.h"
#include "module/ui/UrlOpener.h"
#include "module/ui/banner/UpMessager.h"
#include "module/ui/menu/PopUper.h"
#include "module/users/My.h"
#include "module/users/User.h"
#include "module/utils/Hooks.h"

#include <QPointer>

namespace lumo {

namespace {

// The owner is the connection's context object, so Qt drops the connection once the owner or the
// sender is destroyed. The receiver goes through guarded() before it is connected.
template <typename Sender, typename Signal, typename Receiver>
void wire(const Sender* sender, Signal signal, const QObject* owner, Receiver receiver)
{
    QObject::connect(sender, signal, owner, guarded(std::move(receiver)));
}

} // namespace

// The sticker picker: what NavigationLogic opens, its neighbours above, and the counts the
// session hands it. The open private dialog and the chat input take a sticker through
// StickerServices::sendToDialog and sendToChat, which their own wiring sets.
void wireStickers(FMSResponse& response, QObject* owner)
{
    PopUpStickers::installOpener();
    // Edits a copy of the current table, not a new one, so sendToDialog and sendToChat survive if
    // their wiring ran first.
    StickerServices s = PopUpStickers::services();
    s.signedIn = [] { return Lumo::logined(); };
    s.showLogInForGuest = [] {
        if (!Lumo::logined())
            OverlayHost::current().showLogin();
    };
    s.showLogin = [] { OverlayHost::current().showLogin(); };
    // The installed table can outlive the owner, so the lambda holds a QPointer: once the owner is
    // gone it reads null and buy returns false.
    QPointer<QObject> shop(owner);
    s.buy = [shop](const QString& pack, int price) {
        // Searched at each purchase and through all descendants, so the BuyCoins may be created
        // after this wiring but must sit below the owner.
        BuyCoins* buyer = shop ? shop->findChild<BuyCoins*>() : nullptr;
        return buyer && buyer->buyClick(pack, true, price, QStringLiteral("100"));
    };
    PopUpStickers::installServices(std::move(s));
    wire(&response, &FMSResponse::stickersArrived, owner, &PopUpStickers::setStickers);
    wire(&response.account(), &AccountCalls::stickersCleared, owner,
         [] { PopUpStickers::setStickers({}); });
    // The sign-in data's counts: the open picker's cards page shows the cards that came too.
    wire(&response, &FMSResponse::stickersApplied, owner, [] {
        // Null is normal at each step: nothing open, another popup on top, or a picker without its
        // cards page all mean there is nothing to reload.
        IPopUp* top = PopUper::currentScreen();
        if (auto* picker = qobject_cast<PopUpStickers*>(top ? top->popupItem() : nullptr))
            if (PageCards* cards = picker->cardsPage())
                cards->reload();
    });
}

// The tips: their neighbours, the user's store at each sign-in, the offers done so far and
// the timers. A tip line's own press waits for the chat input that carries press actions.
void wireTips(FMSResponse& response, QObject* owner)
{
    TipsServices s;
    s.signedIn = [] { return Lumo::logined(); };
    s.reviewMode = [] { return Lumo::reviewMode(); };
    s.childLock = [] { return Lumo::childLock(); };
    s.hasBadBuff = [] {
        // Without a user record the answer is no.
        const UserPtr& me = My::info();
        return me && Buffs::hasBadBuff(me->iid());
    };
    s.broadcastingHere = [] {
        const UserPtr& me = My::info();
        return me && !me->isGuest() && RoomScreen::getRoomBroadcastByUid(me->iid()) != nullptr;
    };
    s.text = [](const QString& key) { return Lumo::getString(key); };
    s.setting = [](const QString& key) { return Lumo::getSettingsString(key); };
    s.post = [](const QString& text, const QVariantMap& values, const std::function<void()>&) {
        ChatInput::addSystemMessage(text, values);
    };
    s.showRules = [](const QString&) { PopUper::show(new RulesPopup); };
    s.openOutside = [](const QString& url) { UrlOpener::open(url, QStringLiteral("_blank")); };
    s.openShop = &NavigationLogic::openShop;
    s.openMyPresents = &NavigationLogic::openMyPresents;
    s.showLogin = [] { OverlayHost::current().showLogin(); };
    // UpMessager::show takes the tap before the picture, so the arguments change places here.
    s.banner = [](const QString& text, const QString& title, const QString& pictureUrl,
                  std::function<void()> tap) {
        UpMessager::show(text, title, std::move(tap), UpMessageImage(pictureUrl));
    };
    Tipser::installServices(std::move(s));
    wire(&response, &FMSResponse::userStoresOpened, owner,
         [](const QString& ownId) { Tipser::setRules(Tipser::storeFor(ownId)); });
    wire(&response, &FMSResponse::actionsForExpChanged, owner,
         [](const QVariantMap& actions) { Tipser::actionsForExp(actions); });
    wire(&response, &FMSResponse::promoOffersDue, owner, &Tipser::showPromoOffers);
    wire(&response, &FMSResponse::registerFullAccountDue, owner, &Tipser::registerFullAccount);
    // Last, so the timers begin with the services installed and the signals connected.
    Tipser::start();
}

// These counts end in the same setStickers as the session's stickersArrived.
void wireStickersBridge(APIProxy* bridge, QObject* owner)
{
    wire(bridge, &APIProxy::stickersChanged, owner, &PopUpStickers::setStickers);
}

} // namespace lumo
