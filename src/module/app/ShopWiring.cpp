#include "module/app/Lumo.h"
#include "module/app/ResponseWiring.h"
#include "module/economy/payouts/PayoutMenus.h"
#include "module/economy/shop/BuyCoins.h"
#include "module/economy/shop/PopupShortStore.h"
#include "module/screens/room/ActionBarTranslation.h"
#include "module/screens/room/RoomBar.h"
#include "module/screens/room/RoomScreen.h"
#include "module/session/ServerMessages.h"

namespace lumo {

// The shops: what PopUper opens for the coins and VIP offers, the shop model held by the
// application, the effect buttons of the room's bar and header, and the drawer's payout menu.
void wireShop(QObject* owner)
{
    PopupShortStore::installMakers();
    SwipeMenuPayout::installMaker();
    ShopServices services;
    services.multiplier = &Lumo::multiplier;
    services.reviewMode = &Lumo::reviewMode;
    services.openMagicDraw = [] {
        if (RoomScreen* screen = RoomScreen::instance())
            screen->addMagicDrawBox();
    };
    BuyCoins::installServices(std::move(services));
    new BuyCoins(owner);
    // The receipt's banner shows the pack that was bought (after wireServerMessages).
    MessageServices messages = ServerMessages::services();
    messages.chosenCoinPack = []() -> std::optional<QString> {
        const QString pack = BuyCoins::chosenPack();
        return pack.isEmpty() ? std::nullopt : std::optional<QString>(pack);
    };
    ServerMessages::installServices(std::move(messages));
    const auto showEffects = [](const UserPtr& user) {
        if (user)
            PopupShortStore::showEffectsShop(user);
    };
    RoomBarServices bar;
    bar.showEffects = showEffects;
    RoomBar::installServices(std::move(bar));
    HeaderServices header;
    header.showEffects = showEffects;
    ActionBarTranslation::installServices(std::move(header));
}

} // namespace lumo
