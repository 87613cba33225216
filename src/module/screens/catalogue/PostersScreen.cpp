#include "module/screens/catalogue/PostersScreen.h"

#include "module/core/ModuleState.h"
#include "module/screens/room/RoomScreen.h"

#include <algorithm>
#include <limits>

#include <QHash>

namespace lumo {

namespace {
struct State {
    QHash<QString, BroadcastData> byUid;
};
State& st()
{
    static State s;
    return s;
}
} // namespace

PostersScreen* PostersScreen::notifier()
{
    static PostersScreen* face = new PostersScreen;
    return face;
}

std::optional<BroadcastData> PostersScreen::getBroadcast(const QString& uid, bool includeHidden)
{
    const auto it = st().byUid.constFind(uid);
    if (it == st().byUid.cend() || (it->hidden && !includeHidden))
        return std::nullopt;
    return *it;
}
QVector<std::optional<BroadcastData>> PostersScreen::getBroadcastsInRoom(const QString& roomId)
{
    QVector<std::optional<BroadcastData>> out{std::nullopt};
    if (roomId.isEmpty())
        return out;
    const QString owner = RoomScreen::getOwnerUidFrommRoomId(roomId);
    QVector<BroadcastData> others;
    for (const BroadcastData& b : std::as_const(st().byUid)) {
        if (b.roomId != roomId)
            continue;
        if (b.uid == owner)
            out[0] = b;
        else
            others.append(b);
    }
    // The register is a hash: a fixed order keeps the tiles from swapping between calls.
    std::sort(others.begin(), others.end(),
              [](const BroadcastData& a, const BroadcastData& b) { return a.uid < b.uid; });
    for (const BroadcastData& b : others)
        out.append(b);
    return out;
}
double PostersScreen::viewers(const QString& roomId)
{
    if (!RoomScreen::knowsRoom(roomId))
        return std::numeric_limits<double>::quiet_NaN();
    return double(RoomScreen::usersInRoom(roomId).size());
}
void PostersScreen::calculateMessageCost() {}
void PostersScreen::broadcastStart(const BroadcastData& broadcast)
{
    if (broadcast.uid.isEmpty() || broadcast.uid == QLatin1String("n") ||
        !RoomScreen::isRoomId(broadcast.roomId))
        return;
    st().byUid.insert(broadcast.uid, broadcast);
    emit notifier()->broadcastsChanged();
}
void PostersScreen::broadcastFinished(const QString& uid)
{
    if (st().byUid.remove(uid))
        emit notifier()->broadcastsChanged();
}
void PostersScreen::broadcastFinished(const QString& uid, const QString& reason)
{
    const auto it = st().byUid.find(uid);
    if (it == st().byUid.end())
        return;
    if (reason == NO_FACE || reason == CLAIMED_OFF_PREVIEW || reason == CLAIMED_OFF_VIDEO) {
        it->state = reason;
        emit notifier()->broadcastsChanged();
        return;
    }
    broadcastFinished(uid);
}

void PostersScreen::reset()
{
    st() = State{};
}

namespace {
const ModuleReset registered{ResetOrder::PostersScreen, &PostersScreen::reset};
} // namespace

} // namespace lumo
