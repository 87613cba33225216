#include "module/app/APIProxy.h"
#include "module/app/Lumo.h"
#include "module/app/ResponseWiring.h"
#include "module/app/UniversalActions.h"
#include "module/screens/drawer/NavigationDrawer.h"
#include "module/screens/interim/PostersScreen.h"
#include "module/screens/interim/RoomScreen.h"
#include "module/screens/interim/RoomsManager.h"
#include "module/screens/lists/DrawerHistoryList.h"
#include "module/screens/lists/DrawerSubscriptionList.h"
#include "module/session/FMSResponse.h"
#include "module/session/FeatureCalls.h"
#include "module/session/SoftInformer.h"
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

bool ownRoom(const QString& roomId)
{
    return My::info() && roomId == My::info()->iid();
}

} // namespace

// The drawer's live blocks follow presence, the followed list, the room and the own store. Run
// after the neighbours are installed, so the online data reaches the application object first.
void wireDrawer(FMSResponse& response, QObject* owner)
{
    DrawerViewersList::setRoomUsers(
        [](const QString& roomId) { return Lumo::allRoomsVsUsersID().value(roomId); });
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

    const RoomsManager* rooms = RoomsManager::notifier();
    wire(rooms, &RoomsManager::roomEntered, owner, [](const QString& roomId) {
        DrawerViewersList::usersInRoom(true);
        if (!ownRoom(roomId))
            DrawerHistoryList::addHistory(roomId);
    });
    wire(rooms, &RoomsManager::roomLeft, owner, [] { DrawerViewersList::usersInRoom(false); });
    // The informer's banner leads into a room like any other way in.
    wire(SoftInformer::notifier(), &SoftInformer::roomDue, owner,
         [](const QString& roomId, const QString& mainUser) {
             RoomsManager::goInRoom(roomId, mainUser);
         });

    // The register of live broadcasts orders the followed users and marks the rooms.
    const FeatureCalls* features = &response.features();
    wire(features, &FeatureCalls::broadcastStarted, owner, [](const BroadcastRecord& r) {
        BroadcastData b;
        b.uid = r.uid;
        b.roomId = r.roomId;
        b.hidden = r.hidden;
        PostersScreen::broadcastStart(b);
        DrawerSubscriptionList::updateOnlineFriendsList();
    });
    wire(features, &FeatureCalls::broadcastEnded, owner, [](const QString& uid, const QString&) {
        PostersScreen::broadcastFinished(uid);
        DrawerSubscriptionList::updateOnlineFriendsList();
    });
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
