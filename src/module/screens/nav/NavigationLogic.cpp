/*
 * Moves the user between the catalogue, the main chat and a room, and opens popups through
 * PopUper. Two shared values drive it: the location on screen and the selected chat. They change
 * separately, as opening the main chat sets the location alone. The screen methods update the
 * location, which signals through one notifier object, add to the screen history and have the
 * message cost recalculated. The chat panel and the makers of the gifts and stickers popups are
 * installed from outside.
 */
#include "module/screens/nav/NavigationLogic.h"

#include "module/channels/ChatSO.h"
#include "module/core/ModuleState.h"
#include "module/core/Settings.h"
#include "module/screens/catalogue/PostersScreen.h"
#include "module/screens/follows/PopupSubscription.h"
#include "module/screens/interim/Placeholders.h"
#include "module/screens/nav/ScreenHistory.h"
#include "module/screens/room/RoomScreen.h"
#include "module/screens/room/RoomsManager.h"
#include "module/session/FMSRequest.h"
#include "module/session/FMSResponse.h"
#include "module/ui/OverlayHost.h"
#include "module/ui/menu/PopUper.h"
#include "module/users/My.h"
#include "module/users/PoolUsers.h"
#include "module/users/User.h"
#include "module/utils/FunctionUtils.h"
#include "module/utils/Hooks.h"
#include "platform/amf/Value.h"

#include <QPointer>

namespace lumo {

namespace {
struct State {
    QString location = NavigationLogic::POSTERS;
    QString selectedChat = NavigationLogic::POSTERS;
    // Leaving a room calls the catalogue again; a room that stays set must not loop.
    bool leavingRoom = false;
    ChatPanelLink chat;
};
State& st()
{
    static State s;
    return s;
}

void setLocation(const QString& location)
{
    if (st().location == location)
        return;
    // Stored before the signal, so a slot that reads location() gets the new value.
    st().location = location;
    emit NavigationLogic::notifier()->locationChanged();
}

// The chat the user is in, for the server; nothing goes out while the connection is down.
void announceChat(const zb::amf::Value& room)
{
    if (FMSRequest::checkConnection())
        FMSRequest::call(FMSResponse::GO_IN_ROOM, {}, {room});
}

void showMainChatLines()
{
    runHook(st().chat.showMainHistory);
}

UserPtr me()
{
    return My::info();
}
} // namespace

NavigationLogic* NavigationLogic::notifier()
{
    static NavigationLogic* face = new NavigationLogic;
    return face;
}
QString NavigationLogic::location()
{
    return st().location;
}
QString NavigationLogic::selectedChat()
{
    return st().selectedChat;
}

void NavigationLogic::openPosersScreen(bool force)
{
    // Cleared on every call, even when the catalogue is already open and nothing else changes.
    Settings::unreadMessagesMainChat = 0;
    State& s = st();
    if (s.location != POSTERS || force) {
        // In a room this call only starts the leaving. The call coming back from it does the
        // actual move, and if the room is still set by then, the raised flag takes it on to the
        // catalogue instead of leaving again.
        if (!RoomScreen::roomId().isEmpty() && !s.leavingRoom) {
            // Leaving comes back here with the room cleared.
            s.leavingRoom = true;
            RoomsManager::exitFromRoom();
            // The flag covers just the time spent in exitFromRoom. Falling through instead of
            // returning would repeat work the inner call has done, such as the history entry.
            st().leavingRoom = false;
            return;
        }
        setLocation(POSTERS);
        ScreenHistory::addToScreenHistory(POSTERS);
    }
    // Checked apart from the location: coming from the main chat, the selected chat may still be
    // the catalogue's, and then nothing is sent. After a room it differs, and a null room is
    // announced.
    if (st().selectedChat != POSTERS) {
        announceChat(zb::amf::Value::null());
        st().selectedChat = POSTERS;
    }
    PostersScreen::calculateMessageCost();
}

void NavigationLogic::openMainChat()
{
    // Calling this with the main chat already open adds no second history entry and leaves the
    // lines alone.
    if (st().location != MAIN_CHAT) {
        setLocation(MAIN_CHAT);
        ScreenHistory::addToScreenHistory(MAIN_CHAT);
        FunctionUtils::callLater(&showMainChatLines);
    }
    // The chat of the language group stays joined: nothing goes to the server.
    PostersScreen::calculateMessageCost();
}

void NavigationLogic::openRoomScreen()
{
    const QString room = RoomScreen::roomId();
    // Only the room controller sets the room before coming here; without one there is
    // nothing to show or announce.
    if (room.isEmpty())
        return;
    setLocation(ROOM);
    ScreenHistory::addToScreenHistory(room);
    // Returning to the same room from the main chat finds it still selected, so the list is kept
    // and the room is neither announced nor joined again.
    if (st().selectedChat != room) {
        // Cleared before the new room is joined, so that lines arriving from it are not wiped.
        runHook(st().chat.clearList);
        st().selectedChat = room;
        announceChat(zb::amf::Value(room));
        ChatSO::connect(room, true);
    }
    PostersScreen::calculateMessageCost();
}

void NavigationLogic::openFindPopup()
{
    ScreenHistory::addToScreenHistory(ScreenHistory::FIND_USER);
    auto* search = new PopUpFindUser;
    search->setUsersOb(PoolUsers::users().values());
    PopUper::show(search);
}

void NavigationLogic::openShop()
{
    ScreenHistory::addToScreenHistory(ScreenHistory::COINS);
    PopUper::showCoinsShop(QStringLiteral("click-shop-coins"));
}

// A static inside a function exists from its first use, so a maker can be installed during static
// initialization of another source file, whatever the order.
static NavigationLogic::PresentsMaker& presentsMaker()
{
    static NavigationLogic::PresentsMaker maker;
    return maker;
}

void NavigationLogic::setPresentsMaker(PresentsMaker maker)
{
    presentsMaker() = std::move(maker);
}

void NavigationLogic::openMyPresents()
{
    // Without an installed maker, or when it returns null, nothing opens.
    IPopUp* gifts = presentsMaker() ? presentsMaker()(me()) : nullptr;
    if (!gifts)
        return;
    // A guest has no gifts of his own.
    gifts->setNeedAuth(true);
    PopUper::show(gifts);
}

void NavigationLogic::openMySubscription()
{
    ScreenHistory::addToScreenHistory(ScreenHistory::MY_SUBSCRIPTION);
    auto* list = new PopupSubscription;
    list->setListState(PopupSubscription::SUBS);
    list->setUser(me());
    list->setScreenNameP(ScreenHistory::MY_SUBSCRIPTION);
    list->setNeedAuth(true);
    PopUper::show(list);
}

// Unlike openMySubscription, this adds no entry to the screen history and does not require
// sign-in.
void NavigationLogic::openViewers()
{
    auto* list = new PopupSubscription;
    list->setListState(PopupSubscription::IN_ROOM);
    list->setScreenNameP(ScreenHistory::VIEWERS);
    list->setNeedAuth(false);
    // Taken before show, because the popup may be deleted during it and the raw pointer would then
    // dangle. The check below covers both outcomes: deleted, or alive but not on the stack.
    QPointer<PopupSubscription> shown(list);
    PopUper::show(list);
    // The stack may have dropped it (a sheet still sliding).
    if (shown && PopUper::onStack(shown.data()))
        shown->inRoomUsers();
}

static NavigationLogic::StickersMaker& stickersMaker()
{
    static NavigationLogic::StickersMaker maker;
    return maker;
}

void NavigationLogic::setStickersMaker(StickersMaker maker)
{
    stickersMaker() = std::move(maker);
}

void NavigationLogic::openStickers(const QString& packType, const QString& toUid)
{
    IPopUp* stickers = runHook(stickersMaker(), packType).value_or(nullptr);
    if (!stickers)
        return;
    // The popup is known here just by its interface, so the recipient is passed as a property set
    // by name on its item.
    if (!toUid.isEmpty())
        if (QQuickItem* item = stickers->popupItem())
            item->setProperty("toUid", toUid);
    PopUper::show(stickers);
}

void NavigationLogic::openProfile(const QString& uid)
{
    const UserPtr self = me();
    // An empty uid means the user's own profile. For a user with id 5, an empty uid and 5 are own,
    // while 7 is someone else's. With nobody signed in, a non-empty uid counts as someone else's.
    const bool own = uid.isEmpty() || (self && uid == self->iid());
    // Only the own profile needs an account; a guest can still open another user's.
    if (own && (!self || self->isGuest())) {
        OverlayHost::current().showLogin();
        return;
    }
    // Guests have no profile.
    if (!own && User::isGuest(uid))
        return;
    auto* profile = new PopupShortProfile;
    // The own profile uses the user object at hand, as the uid may be empty here and could not be
    // looked up in the pool.
    profile->setUser(own ? self : PoolUsers::getUserOrEmptyModel(uid));
    PopUper::show(profile);
}

void NavigationLogic::installChatPanel(ChatPanelLink link)
{
    st().chat = std::move(link);
}

const ChatPanelLink& NavigationLogic::chatPanel()
{
    return st().chat;
}

void NavigationLogic::reset()
{
    // Puts the location and the chat back to the catalogue without a locationChanged signal, and
    // drops the installed chat panel. The two makers live outside State and stay installed.
    st() = State{};
}

namespace {
const ModuleReset registered{ResetOrder::NavigationLogic, &NavigationLogic::reset};
} // namespace

} // namespace lumo
