/*
 * Fills one recent-room row and turns mouse input into room entry. Setting the room takes the
 * owner from the pool at once and asks the loader for the first companion, whose answer is matched
 * to the request that is still current. The camera mark is computed separately from both users, so
 * callers run validateCam() after giving the row a room. Where the row sits decides whether a tap
 * acts at once or after the drawer has slid out.
 */
#include "module/screens/lists/DrawerItemRoomHistory.h"

#include "module/screens/catalogue/PostersScreen.h"
#include "module/screens/lists/DrawerItemSubscription.h"
#include "module/screens/lists/ListActions.h"
#include "module/screens/room/RoomScreen.h"
#include "module/screens/room/RoomsManager.h"
#include "module/session/FMSResponse.h"
#include "module/users/PoolUsers.h"
#include "module/users/UserLoader.h"

#include <cmath>

#include <QCursor>
#include <QMouseEvent>
#include <QQmlEngine>

namespace lumo {

namespace {
const QString kNobody = QStringLiteral("n");

// A null user or the placeholder "n" is never live. Passing true lets a hidden broadcast count as
// well.
bool liveWithVideo(const UserPtr& user)
{
    if (!user || user->iid() == kNobody)
        return false;
    const auto broadcast = PostersScreen::getBroadcast(user->iid(), true);
    return broadcast && !broadcast->noCam();
}
} // namespace

DrawerItemRoomHistory::DrawerItemRoomHistory(QQuickItem* parent)
    : HGroupFilled(parent), m_user(User::make(kNobody)), m_companion(User::make(kNobody))
{
    setColor(FILL);
    // The fill colour is set but fully transparent, so it shows only while the pointer is over the
    // row.
    setBgalpha(0);
    setAcceptHoverEvents(true);
    setAcceptedMouseButtons(Qt::LeftButton);
    setCursor(QCursor(Qt::PointingHandCursor));
}

void DrawerItemRoomHistory::setRoomId(const QString& id)
{
    const bool changed = m_roomId != id;
    m_roomId = id;
    if (changed)
        emit roomIdChanged();
    // Null when the owner is not pooled: the row then has no owner.
    UserPtr owner = PoolUsers::getUser(RoomScreen::getOwnerUidFrommRoomId(id));
    // Compares the shared pointers, so getting the same record again emits nothing.
    if (owner != m_user) {
        m_user = std::move(owner);
        emit userChanged();
    }
    // Raised before the check for no companions, so that moving to a room without any also cancels
    // a pending load. Otherwise the earlier room's companion could arrive late and replace the
    // placeholder.
    const quint64 request = ++m_companionRequest;
    const QStringList companions = RoomScreen::getCompanions(id);
    if (companions.isEmpty()) {
        m_companion = User::make(kNobody);
        emit companionChanged();
        return;
    }
    // Until the companion arrives the row keeps the one it had; an answer for a room the row
    // no longer shows is dropped.
    QPointer<DrawerItemRoomHistory> self(this);
    UserLoader::load(companions.first(), [self, request](const UserPtr& user) {
        if (!self || !user || request != self->m_companionRequest)
            return;
        self->m_companion = user;
        emit self->companionChanged();
    });
}

void DrawerItemRoomHistory::setViewers(double v)
{
    // NaN means no count and never equals itself; without the second test, setting NaN over NaN
    // would emit every time.
    if (m_viewers == v || (std::isnan(m_viewers) && std::isnan(v)))
        return;
    m_viewers = v;
    emit viewersChanged();
}

QString DrawerItemRoomHistory::viewersText() const
{
    return std::isnan(m_viewers) ? QString() : FMSResponse::formatNumber(m_viewers);
}

void DrawerItemRoomHistory::setInPopup(bool on)
{
    if (m_inPopup == on)
        return;
    m_inPopup = on;
    emit inPopupChanged();
}

void DrawerItemRoomHistory::validateCam()
{
    // A row without an owner shows no mark, even if its companion is live.
    if (!m_user || m_roomId == RoomsManager::broadcastingInRoomNow()) {
        setCamShown(false);
        return;
    }
    setCamShown(liveWithVideo(m_user) || liveWithVideo(m_companion));
}

void DrawerItemRoomHistory::setCamShown(bool shown)
{
    if (m_camShown == shown)
        return;
    m_camShown = shown;
    emit camShownChanged();
}

void DrawerItemRoomHistory::tap()
{
    // Copied because the action may run later, when this row could show another room or be gone.
    const QString room = m_roomId;
    const bool enters = !room.isEmpty() && room != kNobody;
    if (m_inPopup) {
        if (!enters)
            return;
        ListActions::current().closeAll();
        ListActions::current().goInRoom(room);
        return;
    }
    ListActions::current().slideDrawer();
    // The parent is preferred as context since it can outlast a row that is removed during the
    // delay.
    if (enters)
        DrawerAction::later(parent() ? parent() : this,
                            [room] { ListActions::current().goInRoom(room); });
}

void DrawerItemRoomHistory::prepareSkin(QQmlEngine* engine)
{
    // Made once and then kept. A failed attempt, for instance without an engine, leaves m_skin
    // null, so a later call tries again.
    if (!m_skin)
        m_skin = attachRowSkin(
            this, QUrl(QStringLiteral("qrc:/Lumo/Screens/skins/DrawerItemRoomHistorySkin.qml")),
            engine);
}

void DrawerItemRoomHistory::componentComplete()
{
    HGroupFilled::componentComplete();
    prepareSkin(qmlEngine(this));
}

void DrawerItemRoomHistory::mousePressEvent(QMouseEvent* event)
{
    // Accepting the press makes this item the one that receives the release.
    event->accept();
}

void DrawerItemRoomHistory::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    // Releasing outside the row cancels the tap.
    if (contains(event->position()))
        tap();
}

void DrawerItemRoomHistory::hoverEnterEvent(QHoverEvent* event)
{
    setBgalpha(1);
    event->accept();
}

void DrawerItemRoomHistory::hoverLeaveEvent(QHoverEvent* event)
{
    setBgalpha(0);
    event->accept();
}

} // namespace lumo
