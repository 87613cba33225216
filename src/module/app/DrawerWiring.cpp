#include "module/app/APIProxy.h"
#include "module/app/ResponseWiring.h"
#include "module/app/UniversalActions.h"
#include "module/screens/drawer/NavigationDrawer.h"
#include "module/screens/lists/DrawerHistoryList.h"
#include "module/screens/lists/DrawerSubscriptionList.h"
#include "module/screens/room/RoomScreen.h"
#include "module/users/My.h"
#include "module/users/Online.h"
#include "module/utils/Hooks.h"

namespace lumo {

namespace {

template <typename Sender, typename Signal, typename Receiver>
void wire(const Sender* sender, Signal signal, const QObject* owner, Receiver receiver)
{
    QObject::connect(sender, signal, owner, guarded(std::move(receiver)));
}

} // namespace

// The drawer's live blocks follow presence, the followed list and the own store (rooms entered
// and left reach them from the room controller). Run after the neighbours are installed, so the
// online data reaches the application object first.
void wireDrawer(QObject* owner)
{
    wire(Online::notifier(), &OnlineNotifier::presenceUpdated, owner, [](const PresenceUpdate&) {
        if (!RoomScreen::roomId().isEmpty())
            DrawerViewersList::usersInRoom(false);
        DrawerSubscriptionList::updateOnlineFriendsList();
    });
    wire(My::notifier(), &MyNotifier::onlineFriendsStale, owner,
         &DrawerSubscriptionList::updateOnlineFriendsList);
    wire(My::notifier(), &MyNotifier::infoChanged, owner, [] {
        // Nobody follows anyone: the block empties.
        if (!My::info() || My::info()->iid() == QLatin1String("n"))
            DrawerSubscriptionList::updateOnlineFriendsList();
    });
    wire(My::notifier(), &MyNotifier::roomsHistoryDue, owner, &UniversalActions::loadRoomsHistory);
    wire(My::notifier(), &MyNotifier::roomsHistoryCleared, owner,
         [] { DrawerHistoryList::setAllRoomsHistory({}); });
}

// The log-out's steps that belong to the drawer.
void wireDrawerBridge(APIProxy* bridge, QObject* owner)
{
    wire(bridge, &APIProxy::unreadMessagesCleared, owner,
         [] { NavigationDrawer::setUnreadMessages(0); });
    wire(bridge, &APIProxy::onlineFriendsStale, owner,
         &DrawerSubscriptionList::updateOnlineFriendsList);
    wire(bridge, &APIProxy::roomsHistoryCleared, owner,
         [] { DrawerHistoryList::setAllRoomsHistory({}); });
}

} // namespace lumo
