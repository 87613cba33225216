/*
 * Keeps live broadcasts in one process-wide hash keyed by uid, from which lookups return copies.
 * Starting or finishing a broadcast updates the hash first and then emits through one shared
 * object, so a listener reads the new contents. Room listings and viewer counts are fixed answers:
 * one empty entry and NaN.
 */
#include "module/screens/interim/PostersScreen.h"

#include "module/core/ModuleState.h"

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
    (void)roomId;
    return {std::nullopt};
}
double PostersScreen::viewers(const QString& roomId)
{
    (void)roomId;
    return std::numeric_limits<double>::quiet_NaN();
}
void PostersScreen::calculateMessageCost() {}
void PostersScreen::broadcastStart(const BroadcastData& broadcast)
{
    st().byUid.insert(broadcast.uid, broadcast);
    emit notifier()->broadcastsChanged();
}
void PostersScreen::broadcastFinished(const QString& uid)
{
    // remove() reports whether an entry existed, so a second finish for the same uid emits
    // nothing.
    if (st().byUid.remove(uid))
        emit notifier()->broadcastsChanged();
}

void PostersScreen::reset()
{
    st() = State{};
}

namespace {
const ModuleReset registered{ResetOrder::PostersScreen, &PostersScreen::reset};
} // namespace

} // namespace lumo
