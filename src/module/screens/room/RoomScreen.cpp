#include "module/screens/room/RoomScreen.h"

#include "module/core/ModuleState.h"
#include "module/core/Settings.h"
#include "module/users/Server.h"
#include "module/users/User.h"
#include "module/utils/Hooks.h"

#include <QRegularExpression>

namespace lumo {

namespace {
struct State {
    QString roomId;
    UserPtr selectedUser;
    bool fullScreen = false;
    bool drawBox = false;
    bool closedForCall = false;
    RoomScreen::RoomUsersSource roomUsers;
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

namespace {
QString field(const QString& id, int index)
{
    return id.section(QLatin1Char('_'), index, index);
}
} // namespace

QString RoomScreen::getOwnerUidFrommRoomId(const QString& id)
{
    const QString owner = field(id, 0);
    return owner.isEmpty() ? QString() : owner;
}
QString RoomScreen::getRoomTypeFromRoomId(const QString& id)
{
    return id.contains(QLatin1Char('_')) ? field(id, 1) : QString();
}
double RoomScreen::getStartTimeFromRoomId(const QString& id)
{
    const QString start = field(id, 2);
    return start.isEmpty() ? 0.0 : Settings::parseTime36To10(start);
}
QStringList RoomScreen::getCompanions(const QString& id)
{
    if (getRoomTypeFromRoomId(id) != SIMPLE_HIDDEN)
        return {};
    return field(id, 3).split(QLatin1Char(','), Qt::SkipEmptyParts);
}
bool RoomScreen::isPrivate(const QString& id)
{
    return getRoomTypeFromRoomId(id) == SIMPLE_HIDDEN;
}
bool RoomScreen::isPrivate()
{
    return isPrivate(roomId());
}
bool RoomScreen::checkPrivateRoomLiveTime()
{
    const QString id = roomId();
    if (id.isEmpty() || !isPrivate(id))
        return true;
    const double start = getStartTimeFromRoomId(id);
    // A start that can't be read counts as run out (NaN compares false).
    return Server::time() < start + double(Settings::privateLiveTime);
}
bool RoomScreen::isRoomId(const QString& id)
{
    // Owner, then type, base-36 start and companions, each optional from the end; every
    // character one of an id's. Anchored as a whole: "$" would let a final line break through.
    static const QRegularExpression shape(QRegularExpression::anchoredPattern(QStringLiteral(
        "[0-9A-Za-z-]+(_[0-9A-Za-z]*(_[0-9A-Za-z]*(_([0-9A-Za-z-]+(,[0-9A-Za-z-]+)*)?)?)?)?")));
    if (id.isEmpty() || id.size() > MaxRoomIdLength)
        return false;
    if (getOwnerUidFrommRoomId(id) == QLatin1String("n"))
        return false;
    return shape.match(id).hasMatch();
}

QStringList RoomScreen::usersInRoom(const QString& roomId)
{
    if (roomId.isEmpty())
        return {};
    return runHook(st().roomUsers, roomId).value_or(std::nullopt).value_or(QStringList());
}
bool RoomScreen::knowsRoom(const QString& roomId)
{
    return !roomId.isEmpty() && runHook(st().roomUsers, roomId).value_or(std::nullopt).has_value();
}
QStringList RoomScreen::inRoomUsers()
{
    return usersInRoom(roomId());
}
void RoomScreen::setRoomUsersSource(RoomUsersSource source)
{
    st().roomUsers = std::move(source);
}

void RoomScreen::reset()
{
    st() = State{};
}

namespace {
const ModuleReset registered{ResetOrder::RoomScreen, &RoomScreen::reset};
} // namespace

} // namespace lumo
