/*
 * Holds one process-wide record of the room shown, the selected user and the view flags, and
 * splits room ids at their underscores. The setters for the room and the two view flags emit only
 * on a real change, the selected user is announced on each set, and closedForCall is stored
 * without a signal. Resetting restores the defaults and emits nothing.
 */
#include "module/screens/interim/RoomScreen.h"

#include "module/core/ModuleState.h"
#include "module/users/User.h"

namespace lumo {

namespace {
struct State {
    QString roomId;
    UserPtr selectedUser;
    bool fullScreen = false;
    bool drawBox = false;
    bool closedForCall = false;
};
State& st()
{
    static State s;
    return s;
}
} // namespace

RoomScreen* RoomScreen::notifier()
{
    static RoomScreen* face = new RoomScreen;
    return face;
}

QString RoomScreen::roomId()
{
    return st().roomId;
}
void RoomScreen::setRoomId(const QString& id)
{
    if (st().roomId == id)
        return;
    st().roomId = id;
    emit notifier()->roomIdChanged();
}
const UserPtr& RoomScreen::selectedUser()
{
    return st().selectedUser;
}
void RoomScreen::setSelectedUser(UserPtr user)
{
    st().selectedUser = std::move(user);
    emit notifier()->selectedUserChanged();
}
bool RoomScreen::fullScreen()
{
    return st().fullScreen;
}
void RoomScreen::setFullScreen(bool on)
{
    if (st().fullScreen == on)
        return;
    st().fullScreen = on;
    emit notifier()->fullScreenChanged();
}
bool RoomScreen::drawBox()
{
    return st().drawBox;
}
void RoomScreen::setDrawBox(bool open)
{
    if (st().drawBox == open)
        return;
    st().drawBox = open;
    emit notifier()->drawBoxChanged();
}
void RoomScreen::removeDrawBox()
{
    // Each setter emits only if its flag was on, so calling this with both already off sends
    // nothing.
    setDrawBox(false);
    setFullScreen(false);
}
void RoomScreen::exitFullScreen()
{
    setFullScreen(false);
}
bool RoomScreen::closedForCall()
{
    return st().closedForCall;
}
void RoomScreen::setClosedForCall(bool closed)
{
    st().closedForCall = closed;
}

QString RoomScreen::getOwnerUidFrommRoomId(const QString& id)
{
    // "12_0_5_7,8" gives "12"; an id without an underscore comes back whole.
    return id.section(QLatin1Char('_'), 0, 0);
}
QString RoomScreen::getRoomTypeFromRoomId(const QString& id)
{
    return id.contains(QLatin1Char('_')) ? id.section(QLatin1Char('_'), 1, 1) : QString();
}
QStringList RoomScreen::getCompanions(const QString& id)
{
    // Sections count from zero: "12_0_5_7,8" gives "7" and "8", while "12_0" has no such section
    // and gives an empty list.
    const QString field = id.section(QLatin1Char('_'), 3, 3);
    return field.isEmpty() ? QStringList() : field.split(QLatin1Char(','), Qt::SkipEmptyParts);
}
bool RoomScreen::isPrivate()
{
    return getRoomTypeFromRoomId(roomId()) == SIMPLE_HIDDEN;
}
bool RoomScreen::isRoomId(const QString& id)
{
    return !id.isEmpty() && id != QLatin1String("n");
}

void RoomScreen::reset()
{
    st() = State{};
}

namespace {
const ModuleReset registered{ResetOrder::RoomScreen, &RoomScreen::reset};
} // namespace

} // namespace lumo
