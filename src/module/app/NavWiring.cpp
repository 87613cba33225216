#include "module/app/Lumo.h"
#include "module/app/ResponseWiring.h"
#include "module/screens/room/RoomScreen.h"

namespace lumo {

// The presence data lives in the application object; the rooms below it read a room's users
// through this hook.
void wireNavigation()
{
    RoomScreen::setRoomUsersSource([](const QString& roomId) -> std::optional<QStringList> {
        const QHash<QString, QStringList>& rooms = Lumo::allRoomsVsUsersID();
        const auto it = rooms.constFind(roomId);
        if (it == rooms.cend())
            return std::nullopt;
        return *it;
    });
}

} // namespace lumo
