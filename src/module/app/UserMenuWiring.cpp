/*
 * Supplies the user sheet with what it needs from other parts of the app: the gift shop, a public
 * chat line to the chosen user, the private dialog and the showcase of presents. wireUserMenu
 * gathers these as callbacks in one Hooks value and installs it on SwipeMenuUser, so nothing here
 * runs until the sheet calls a hook.
 */
#include "module/app/APIProxy.h"
#include "module/app/ResponseWiring.h"
#include "module/app/UniversalActions.h"
#include "module/chat/input/ChatInput.h"
#include "module/core/Settings.h"
#include "module/economy/gifts/SwipeGiftShop.h"
#include "module/economy/gifts/UserMenuPresentsBlock.h"
#include "module/profiles/menu/SwipeMenuUser.h"
#include "module/screens/nav/NavigationLogic.h"
#include "module/screens/room/RoomScreen.h"
#include "module/ui/menu/PopUper.h"
#include "module/utils/Hooks.h"

#include <QQuickItem>

namespace lumo {

namespace {

void writeInChat(const UserPtr& user)
{
    // The addressee is set before any navigation; `false` makes the line public, which gives the
    // "@name " prefix.
    UniversalActions::changedUser(user, false);
    const QString where = NavigationLogic::location();
    if (where == NavigationLogic::ROOM)
        RoomScreen::exitFullScreen();
    else if (where == NavigationLogic::POSTERS && !Settings::chatOnMainVisible)
        NavigationLogic::openMainChat();
    // Reached from every location: after full screen is left in a room, after the main chat is
    // opened from the posters, and directly elsewhere.
    ChatInput::setInputVisible(true);
}

void fillShowcase(QQuickItem* slot, const UserPtr& user, const QVariantList& ids, int num)
{
    if (!slot)
        return;
    // The block stays a child of its slot, so a later fill finds it here and adds neither a second
    // block nor a second set of connections.
    UserMenuPresentsBlock* block = slot->findChild<UserMenuPresentsBlock*>();
    if (!block) {
        block = new UserMenuPresentsBlock(slot);
        block->setObjectName(QStringLiteral("presentsBlock"));
        block->setWidth(slot->width());
        QObject::connect(slot, &QQuickItem::widthChanged, block,
                         [slot, block] { block->setWidth(slot->width()); });
        // The block's look gives its height; the slot in the sheet's column follows it.
        const auto follow = [slot, block] {
            block->setHeight(block->implicitHeight());
            slot->setHeight(block->implicitHeight());
        };
        QObject::connect(block, &QQuickItem::implicitHeightChanged, slot, follow);
        // The signal reports changes only, so the first heights have to be set by hand.
        follow();
    }
    // The block needs its user before its gift list.
    block->setUser(user);
    block->setPresentsNum(num);
    // Without a user the list goes in as nullopt, which keeps "no user" distinct from a user with
    // an empty list.
    block->setPresentsAr(user ? std::optional<QVariantList>(ids) : std::nullopt);
}

} // namespace

void wireUserMenu()
{
    SwipeMenuUser::Hooks hooks;
    hooks.giftShop = [](const UserPtr& user) {
        auto* shop = new SwipeGiftShop; // the stack owns it once shown
        shop->setUser(user);
        PopUper::show(shop);
    };
    hooks.writeInChat = &writeInChat;
    hooks.privateDialog = [](const UserPtr& user) {
        // No dialog from the service, or a null one, means nothing is shown.
        if (IPopUp* dialog = runHook(APIProxy::services().makeDialog, user).value_or(nullptr))
            PopUper::show(dialog);
    };
    hooks.presents = &fillShowcase;
    SwipeMenuUser::setHooks(std::move(hooks));
}

} // namespace lumo
