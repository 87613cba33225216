/*
 * Tests a proposed room id step by step, and any failed test returns the callee's id, which serves
 * as the room id.
 */
#include "module/screens/call/CallRoom.h"

#include "module/screens/room/RoomScreen.h"

#include <QStringList>

namespace lumo {

QString CallRoom::choose(const QString& proposed, const QString& callerId, const QString& calleeId)
{
    if (proposed.isEmpty() || !RoomScreen::isRoomId(proposed))
        return calleeId;
    const QString owner = RoomScreen::getOwnerUidFrommRoomId(proposed);
    // With caller 7 and callee 9, a room owned by 12 gives 9.
    if (owner.isEmpty() || (owner != callerId && owner != calleeId))
        return calleeId;
    if (RoomScreen::isPrivate(proposed)) {
        const QStringList companions = RoomScreen::getCompanions(proposed);
        if (!companions.contains(callerId) || !companions.contains(calleeId))
            return calleeId;
    }
    return proposed;
}

} // namespace lumo
