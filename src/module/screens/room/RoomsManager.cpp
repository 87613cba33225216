#include "module/screens/room/RoomsManager.h"

#include "module/core/ModuleState.h"
#include "module/core/Settings.h"
#include "module/screens/catalogue/PostersScreen.h"
#include "module/screens/drawer/NavigationDrawer.h"
#include "module/screens/interim/ChatScreen.h"
#include "module/screens/lists/DrawerHistoryList.h"
#include "module/screens/lists/DrawerSubscriptionList.h"
#include "module/screens/nav/NavigationLogic.h"
#include "module/screens/room/RoomScreen.h"
#include "module/users/My.h"
#include "module/users/User.h"

#include <QLoggingCategory>

namespace lumo {

namespace {
Q_LOGGING_CATEGORY(lcRooms, "lumo.rooms")

struct State {
    QString broadcasting;
    QString mainTileUser;
};
State& st()
{
    static State s;
    return s;
}
QString ownId()
{
    const UserPtr& me = My::info();
    return me ? me->iid() : QString();
}
} // namespace

RoomsManager* RoomsManager::notifier()
{
    static RoomsManager* face = new RoomsManager;
    return face;
}

QString RoomsManager::broadcastingInRoomNow()
{
    return st().broadcasting;
}
void RoomsManager::setBroadcastingInRoomNow(const QString& roomId)
{
    if (st().broadcasting == roomId)
        return;
    st().broadcasting = roomId;
    emit notifier()->broadcastingInRoomNowChanged();
}
QString RoomsManager::mainTileUser()
{
    return st().mainTileUser;
}

void RoomsManager::goInRoom(const QString& roomId, const QString& fullScreenUserId)
{
    // Ids come from links, stores and the server: anything without a room id's shape (the
    // nobody id "n" included) is no room.
    if (!RoomScreen::isRoomId(roomId)) {
        if (!roomId.isEmpty())
            qCWarning(lcRooms, "not a room id: %s", qPrintable(roomId.left(80)));
        return;
    }
    const bool own = !ownId().isEmpty() && roomId == ownId();
    if (own)
        NavigationDrawer::setUnreadMessages(0);
    if (roomId == RoomScreen::roomId()) {
        NavigationLogic::openRoomScreen();
        return;
    }
    st().mainTileUser = fullScreenUserId;
    RoomScreen::setRoomId(roomId);
    if (!own)
        DrawerHistoryList::addHistory(roomId);
    NavigationLogic::openRoomScreen();
    DrawerViewersList::usersInRoom(true);
    emit notifier()->roomEntered(roomId);
}
void RoomsManager::goInMyRoom()
{
    goInRoom(ownId());
}
void RoomsManager::goToUserTranslation(const QString& uid)
{
    if (uid.isEmpty())
        return;
    const BroadcastPtr broadcast = PostersScreen::getBroadcast(uid);
    if (broadcast && RoomScreen::isRoomId(broadcast->roomId()))
        goInRoom(broadcast->roomId(), uid);
    else
        goInRoom(uid);
}
void RoomsManager::exitFromRoom()
{
    if (Settings::W > Settings::PAD_MIN_PX)
        RoomScreen::exitFullScreen();
    ChatScreen::clearAll();
    st().mainTileUser.clear();
    const bool wasInRoom = !RoomScreen::roomId().isEmpty();
    RoomScreen::setRoomId({});
    DrawerViewersList::usersInRoom(false);
    if (wasInRoom)
        emit notifier()->roomLeft();
    NavigationLogic::openPosersScreen();
}
void RoomsManager::startMyBroadcast(const QString& roomId, bool newSelfie)
{
    emit notifier()->broadcastRestartDue(roomId, newSelfie);
}

void RoomsManager::reset()
{
    st() = State{};
}

namespace {
const ModuleReset registered{ResetOrder::RoomsManager, &RoomsManager::reset};
} // namespace

} // namespace lumo
