/*
 * Turns room moves into state and signals. Entering or leaving writes the id through RoomScreen
 * before emitting, so a listener to roomEntered or roomLeft already reads the new room there. The
 * room being broadcast in is the one value kept here, and a broadcast start is just passed on as a
 * signal.
 */
#include "module/screens/interim/RoomsManager.h"

#include "module/core/ModuleState.h"
#include "module/screens/interim/RoomScreen.h"

namespace lumo {

namespace {
struct State {
    QString broadcasting;
};
State& st()
{
    static State s;
    return s;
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
void RoomsManager::goInRoom(const QString& roomId, const QString& fullScreenUserId)
{
    (void)fullScreenUserId;
    RoomScreen::setRoomId(roomId);
    // Sent even when the id equals the current one, a case in which setRoomId stays silent.
    emit notifier()->roomEntered(roomId);
}
void RoomsManager::goInMyRoom() {}
void RoomsManager::goToUserTranslation(const QString& uid)
{
    (void)uid;
}
void RoomsManager::exitFromRoom()
{
    RoomScreen::setRoomId({});
    emit notifier()->roomLeft();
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
