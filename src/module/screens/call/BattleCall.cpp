/*
 * Runs one reused call dialog as a small state machine. callOut() and callIn() set the state and
 * the peer, the popup layer shows the item, and itemChange() starts the ring once the item has a
 * parent. Hanging up, accepting, ignoring, running out and being removed all put the placeholder
 * peer "n" back, which send() and closeIfIdle() take as no call. A command therefore has to go out
 * before the peer is reset.
 */
#include "module/screens/call/BattleCall.h"

#include "module/core/ModuleState.h"
#include "module/lang/Str.h"
#include "module/screens/call/CallRoom.h"
#include "module/screens/room/RoomsManager.h"
#include "module/session/FMSRequest.h"
#include "module/ui/ChatInputState.h"
#include "module/ui/ShellServices.h"
#include "module/ui/SkinnableComponent.h"
#include "module/ui/menu/PopUper.h"
#include "module/users/My.h"
#include "module/utils/FunctionUtils.h"
#include "platform/time/Timer.h"

#include <QHash>
#include <QQmlComponent>
#include <QQmlEngine>

namespace lumo {

namespace {

// The id of the placeholder peer between calls. A User with this id is kept instead of null, so
// toUser still has an object to show.
const QString kNobody = QStringLiteral("n");

// A QPointer, so the entry does not own the screen and turns null when the screen is destroyed.
QPointer<BattleCall>& instance()
{
    static QPointer<BattleCall> screen;
    return screen;
}

QString ownId()
{
    const UserPtr& me = My::info();
    return me ? me->iid() : QString();
}

} // namespace

BattleCall::BattleCall(QQuickItem* parent)
    : PopUp(parent), m_toUser(User::make(kNobody)), m_ring(new zb::time::Timer(this)),
      m_showDelay(new zb::time::Timer(this))
{
    setNeedAuth(false);
    setScreenNameP(QStringLiteral("call"));
    // The whole layer: a tap around the card hangs up instead of closing the dialog unheard.
    setFullscreen(true);
    setImplicitWidth(360);
    setImplicitHeight(440);
    m_ring->setSingleShot(true);
    m_ring->setInterval(RING_MS);
    connect(m_ring, &zb::time::Timer::timeout, this, &BattleCall::ringRanOut);
    m_showDelay->setSingleShot(true);
    m_showDelay->setInterval(SHOW_DELAY_MS);
    connect(m_showDelay, &zb::time::Timer::timeout, this, [this] { PopUper::show(this); });
}

BattleCall::~BattleCall()
{
    // Cleared early so callScreen() does not return a half-destroyed object; the QPointer itself
    // would be cleared only in the QObject destructor. A newer screen set in the meantime stays.
    if (instance() == this)
        instance() = nullptr;
    // The look goes before the host its bindings read.
    delete m_look.data();
}

BattleCall* BattleCall::callScreen()
{
    return instance();
}

void BattleCall::setCallScreen(BattleCall* screen)
{
    instance() = screen;
}

BattleCall* BattleCall::onTop()
{
    BattleCall* screen = instance();
    // The cast compares both sides as the same base type.
    if (!screen || PopUper::currentScreen() != static_cast<IPopUp*>(screen))
        return nullptr;
    return screen;
}

bool BattleCall::ringing() const
{
    return m_ring->isActive();
}

void BattleCall::callOut(const UserPtr& callee, bool privateCall)
{
    if (!callee)
        return;
    // Has to come first: it resets the peer and play, and would wipe the values set below.
    endRing();
    if (m_private != privateCall) {
        m_private = privateCall;
        emit privateCallChanged();
    }
    setState(I_CALL);
    setToUser(callee);
    setPlay(true);
    // The ring starts in added(), so its 30 seconds count from when the screen appears and not
    // from here.
    m_showDelay->start();
}

void BattleCall::callIn(const UserPtr& caller, int angle, bool privateCall, const QString& roomId)
{
    if (!caller)
        return;
    // An outgoing call not answered yet gives way: its callee is told.
    if (m_state == I_CALL && (m_play || m_showDelay->isActive()))
        send(CANCEL_CALL);
    // Only after the cancel above, which still needs the old callee's id.
    endRing();
    // A delayed show left over from the outgoing call would otherwise fire during this incoming
    // one.
    m_showDelay->stop();
    setState(CALL_TO_ME);
    setToUser(caller);
    setAngle(angle);
    if (m_private != privateCall) {
        m_private = privateCall;
        emit privateCallChanged();
    }
    const QString room = CallRoom::choose(roomId, caller->iid(), ownId());
    if (m_room != room) {
        m_room = room;
        emit roomIdFromIncomingCallChanged();
    }
    PopUper::show(this);
}

void BattleCall::validateCamAngle(const QString& uid, int angle)
{
    BattleCall* screen = onTop();
    // The angle is dropped unless it belongs to the caller now on screen, so a late message from
    // an earlier peer cannot turn this video.
    if (!screen || screen->m_state != CALL_TO_ME || screen->peerId() != uid)
        return;
    screen->setAngle(angle);
}

QString BattleCall::peerId() const
{
    return m_toUser ? m_toUser->iid() : kNobody;
}

void BattleCall::send(const QString& command, bool withRoom)
{
    const QString peer = peerId();
    // Without a peer or a connection the command is dropped, not queued; the callers go on and end
    // the ring all the same.
    if (peer == kNobody || !FMSRequest::checkConnection())
        return;
    zb::rtmp::Args args{zb::amf::Value(peer)};
    // The arguments are the peer id and, for an accept, the room and the private flag after it, in
    // that order.
    if (withRoom) {
        args.push_back(zb::amf::Value(m_room));
        args.push_back(zb::amf::Value(m_private));
    }
    FMSRequest::call(command, {}, args);
}

void BattleCall::upBtn()
{
    // The calling side withdraws its call, the called side declines. Both need the peer, which
    // endRing() resets.
    send(m_state == I_CALL ? CANCEL_CALL : CALL_NOT_ACCEPTED);
    // Hanging up within the 100 ms delay would otherwise still bring the screen up afterwards.
    m_showDelay->stop();
    endRing();
}

void BattleCall::accept()
{
    if (m_state != CALL_TO_ME || peerId() == kNobody)
        return;
    const QString room = m_room;
    RoomsManager::goInRoom(room);
    send(ACCEPT_CALL, true);
    const QString broadcasting = RoomsManager::broadcastingInRoomNow();
    // A broadcast running in another room is started in the call's room; with none running, or one
    // already there, nothing is started.
    if (!broadcasting.isEmpty() && broadcasting != room)
        RoomsManager::startMyBroadcast(room, false);
    endRing();
}

void BattleCall::ignore()
{
    if (m_state != CALL_TO_ME || peerId() == kNobody)
        return;
    send(CALL_NOT_ACCEPTED);
    // Reads the peer id again, so it too must stay ahead of endRing().
    RoomsManager::addIgnor(peerId());
    endRing();
}

QString BattleCall::str(const QString& key) const
{
    return Str::getBase(key);
}

void BattleCall::startRing()
{
    const bool was = m_ring->isActive();
    m_ring->start();
    if (!was)
        emit ringingChanged();
}

// Running out is the one end nobody answered: the peer is told, so its screen does not ring on
// until its own timeout.
void BattleCall::ringRanOut()
{
    send(m_state == I_CALL ? CANCEL_CALL : CALL_NOT_ACCEPTED);
    // Sent without a check, as the timer has just run out by itself.
    emit ringingChanged();
    if (onTop() == this)
        PopUper::closeAll();
    setPlay(false);
    setToUser(User::make(kNobody));
}

void BattleCall::endRing()
{
    const bool was = m_ring->isActive();
    m_ring->stop();
    if (was)
        emit ringingChanged();
    // closeAll() is not limited to this screen, so it runs only while this one is the current
    // dialog.
    if (onTop() == this)
        PopUper::closeAll();
    setPlay(false);
    setToUser(User::make(kNobody));
}

void BattleCall::added()
{
    m_shown = true;
    if (peerId() == kNobody) {
        // Uncovered after its call ended: nothing to ring for.
        FunctionUtils::callLater(this, &BattleCall::closeIfIdle);
        return;
    }
    setVisible(true);
    ChatInputState::setInputVisible(false);
    updateMobile();
    startRing();
}

void BattleCall::closeIfIdle()
{
    // Checked again, since a new call may have begun between the request and this later run.
    if (onTop() == this && peerId() == kNobody)
        PopUper::close();
}

void BattleCall::removed()
{
    m_shown = false;
    ChatInputState::setInputVisible(true);
    // The ring belongs to the shown screen; another overlay took its place.
    const bool was = m_ring->isActive();
    m_ring->stop();
    if (was)
        emit ringingChanged();
    setPlay(false);
    setToUser(User::make(kNobody));
}

void BattleCall::itemChange(ItemChange change, const ItemChangeData& data)
{
    PopUp::itemChange(change, data);
    if (change != ItemParentHasChanged)
        return;
    // The item is the new parent, null when the screen is taken off. Moving from one parent to
    // another leaves m_shown true and does not ring again.
    if (data.item) {
        ensureLook();
        if (!m_shown)
            added();
    } else if (m_shown) {
        removed();
    }
}

void BattleCall::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    PopUp::geometryChange(newGeometry, oldGeometry);
    if (m_look)
        m_look->setSize(newGeometry.size());
    if (newGeometry.size() != oldGeometry.size())
        updateMobile();
}

void BattleCall::updateMobile()
{
    // Judged by the shell and not by this item: 499 by 800 is mobile, 500 by 400 is not.
    const bool m = shell::W() < 500 || shell::H() < 400;
    if (m == m_mobile)
        return;
    m_mobile = m;
    emit mobileChanged();
}

void BattleCall::ensureLook()
{
    if (m_look)
        return;
    QQmlEngine* engine = SkinnableComponent::engineFor(this);
    if (!engine)
        return;
    // One compiled layout per engine. The component is a child of its engine and dies with it; the
    // QPointer then reads null and the layout is made anew, even if another engine gets the same
    // address.
    static QHash<QQmlEngine*, QPointer<QQmlComponent>> layouts;
    QPointer<QQmlComponent>& layout = layouts[engine];
    if (!layout)
        layout = new QQmlComponent(
            engine, QUrl(QStringLiteral("qrc:/Lumo/Screens/skins/BattleCallSkin.qml")), engine);
    m_look = SkinnableComponent::instantiateSkin(this, layout, engine);
    if (m_look)
        m_look->setSize(size());
}

void BattleCall::setState(const QString& state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit currentStateChanged();
}

void BattleCall::setToUser(UserPtr user)
{
    // Two placeholders count as equal although they are different objects, so ending an idle call
    // again sends no toUserChanged.
    if (m_toUser == user ||
        (m_toUser && user && m_toUser->iid() == kNobody && user->iid() == kNobody))
        return;
    m_toUser = std::move(user);
    emit toUserChanged();
}

void BattleCall::setPlay(bool play)
{
    if (m_play == play)
        return;
    m_play = play;
    emit playChanged();
}

void BattleCall::setAngle(int angle)
{
    if (m_angle == angle)
        return;
    m_angle = angle;
    emit rotateCamCallAngleChanged();
}

void BattleCall::reset()
{
    // Only forgets the pointer; the screen itself is not deleted.
    instance() = nullptr;
}

namespace {
const ModuleReset registered{ResetOrder::CallScreens, &BattleCall::reset};
} // namespace

} // namespace lumo
