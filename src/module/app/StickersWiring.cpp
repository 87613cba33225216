#include "module/app/APIProxy.h"
#include "module/app/Lumo.h"
#include "module/app/ResponseWiring.h"
#include "module/chat/stickers/PopUpStickers.h"
#include "module/economy/shop/BuyCoins.h"
#include "module/screens/cards/PageCards.h"
#include "module/session/AccountCalls.h"
#include "module/session/FMSResponse.h"
#include "module/ui/OverlayHost.h"
#include "module/ui/menu/PopUper.h"
#include "module/utils/Hooks.h"

#include <QPointer>

namespace lumo {

namespace {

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
    StickerServices s = PopUpStickers::services();
    s.signedIn = [] { return Lumo::logined(); };
    s.showLogInForGuest = [] {
        if (!Lumo::logined())
            OverlayHost::current().showLogin();
    };
    s.showLogin = [] { OverlayHost::current().showLogin(); };
    QPointer<QObject> shop(owner);
    s.buy = [shop](const QString& pack, int price) {
        BuyCoins* buyer = shop ? shop->findChild<BuyCoins*>() : nullptr;
        return buyer && buyer->buyClick(pack, true, price, QStringLiteral("100"));
    };
    PopUpStickers::installServices(std::move(s));
    wire(&response, &FMSResponse::stickersArrived, owner, &PopUpStickers::setStickers);
    wire(&response.account(), &AccountCalls::stickersCleared, owner,
         [] { PopUpStickers::setStickers({}); });
    // The sign-in data's counts: the open picker's cards page shows the cards that came too.
    wire(&response, &FMSResponse::stickersApplied, owner, [] {
        IPopUp* top = PopUper::currentScreen();
        if (auto* picker = qobject_cast<PopUpStickers*>(top ? top->popupItem() : nullptr))
            if (PageCards* cards = picker->cardsPage())
                cards->reload();
    });
}

void wireStickersBridge(APIProxy* bridge, QObject* owner)
{
    wire(bridge, &APIProxy::stickersChanged, owner, &PopUpStickers::setStickers);
}

} // namespace lumo
