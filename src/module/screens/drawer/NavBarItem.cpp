/*
 * Turns mouse presses into clicked() for a drawer row and decides whether the row carries a camera
 * mark. validateCamIcon gathers the own id, the room's broadcasts and the installed claims check,
 * and leaves the decision to the static ownRoomCamMark. The check is shared by all rows.
 */
#include "module/screens/drawer/NavBarItem.h"

#include "module/screens/room/RoomsManager.h"
#include "module/users/My.h"
#include "module/users/User.h"

#include <QCursor>
#include <QMouseEvent>

namespace lumo {

namespace {
NavBarItem::ClaimsCheck& claims()
{
    static NavBarItem::ClaimsCheck check;
    return check;
}
} // namespace

NavBarItem::NavBarItem(QQuickItem* parent) : SkinnableComponent(parent)
{
    setAcceptedMouseButtons(Qt::LeftButton);
    setCursor(QCursor(Qt::PointingHandCursor));
}

QUrl NavBarItem::defaultSkinUrl() const
{
    return QUrl(QStringLiteral("qrc:/Lumo/Screens/skins/NavBarItemSkin.qml"));
}

void NavBarItem::setUnreadMessages(int count)
{
    if (m_unread == count)
        return;
    m_unread = count;
    m_unvisibleNumb = count != 0;
    emit unreadMessagesChanged();
}

void NavBarItem::mousePressEvent(QMouseEvent* event)
{
    // Qt Quick sends the release only to an item that accepted the press.
    event->accept();
}

void NavBarItem::mouseReleaseEvent(QMouseEvent* event)
{
    // Letting go outside the row cancels the tap.
    if (contains(event->position()))
        emit clicked();
}

bool NavBarItem::ownRoomCamMark(const Broadcasts& inOwnRoom, const QString& broadcastingIn,
                                const QString& ownId, const ClaimsCheck& reported)
{
    if (ownId.isEmpty() || broadcastingIn == ownId)
        return false;
    // Slot 0 is the owner's, so another broadcaster can only be found from index 1.
    if (inOwnRoom.size() < 2 || !inOwnRoom[1])
        return false;
    const BroadcastData& other = *inOwnRoom[1];
    if (other.state() == QLatin1String("claimedOffVideo") ||
        other.state() == QLatin1String("noCam"))
        return false;
    // A broadcast without a user is checked under an empty id.
    return !(reported && reported(other.user() ? other.user()->iid() : QString()));
}

void NavBarItem::validateCamIcon()
{
    const UserPtr& me = My::info();
    const QString own = me ? me->iid() : QString();
    setCamMark(!own.isEmpty() &&
               ownRoomCamMark(PostersScreen::getBroadcastsInRoom(own),
                              RoomsManager::broadcastingInRoomNow(), own, claims()));
}

void NavBarItem::setClaimsCheck(ClaimsCheck check)
{
    claims() = std::move(check);
}

void NavBarItem::reset()
{
    claims() = {};
}

} // namespace lumo
