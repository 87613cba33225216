/*
 * Lays out a row of icon buttons for the user on show and carries out their clicks. checkButtons()
 * passes the width, the state and the tile's camera to plan(), then refreshGlyphs() and
 * layoutRow() apply the result; what does not fit goes into a drop-down behind the MULTI button.
 * The buttons are created once, in the constructor, and afterwards only shown, hidden, moved or
 * given another glyph. A change of room or of the own broadcast refreshes the glyphs without
 * planning the row again.
 */
#include "module/screens/room/RoomBar.h"

#include "module/lang/Str.h"
#include "module/screens/nav/NavigationLogic.h"
#include "module/screens/room/RoomBroadcast.h"
#include "module/screens/room/RoomScreen.h"
#include "module/screens/room/RoomsManager.h"
#include "module/ui/ChatInputState.h"
#include "module/ui/buttons/IconButtons.h"
#include "module/ui/dropdown/DropDownMenu.h"
#include "module/ui/menu/PopUper.h"
#include "module/users/My.h"
#include "module/users/User.h"
#include "module/utils/Hooks.h"
#include "module/video/publish/MyCam.h"
#include "module/video/stream/BroadcastData.h"
#include "module/video/stream/CroppedVideo.h"

#include <cmath>

#include <QQuickWindow>

namespace lumo {

namespace {
RoomBarServices& services()
{
    static RoomBarServices s;
    return s;
}
const QChar kGlyphCall(0xE821);
const QChar kGlyphEndCompanion(0xE86B);
const QChar kGlyphAllowCalls(0xE846);
const QChar kGlyphBlockCalls(0xE845);
const QChar kGlyphUnmute(0xE82F);
const QChar kGlyphMute(0xE830);
const QChar kGlyphShare(0xE87F);
const QChar kGlyphClaim(0xE871);
const QChar kGlyphEffect(0xE852);
const QChar kGlyphSwitchCamera(0xE849);
const QChar kGlyphMore(0xE813);

QString ownId()
{
    const UserPtr& me = My::info();
    return me ? me->iid() : QString();
}
void systemLine(const QString& key)
{
    ChatInputState::addSystemMessage(Str::getBase(key));
}
} // namespace

void RoomBar::installServices(RoomBarServices s)
{
    services() = std::move(s);
}

// Works from its arguments alone, in order of priority from the left. Example: another user with a
// camera gives CALL_TO_USER, EFFECT, VOLUME, SHARE, CLAIM; with space for four slots the row shows
// the first three plus MULTI, and SHARE and CLAIM overflow.
RoomBar::Plan RoomBar::plan(double barWidth, bool my, bool mainTileHasCam, int cameraCount)
{
    Plan p;
    p.candidates << EFFECT;
    if (mainTileHasCam)
        p.candidates << VOLUME << SHARE;
    if (my) {
        p.candidates.prepend(CLOSE_ROOM);
        if (cameraCount > 1)
            p.candidates << SWITCH_CAMERA;
    } else {
        p.candidates.prepend(CALL_TO_USER);
        p.candidates << CLAIM;
    }
    const int count = int(p.candidates.size());
    // At least one slot is granted, however narrow the bar. There are always two candidates or
    // more, so a single slot ends up holding MULTI alone.
    int n = std::min(std::max(int(std::floor((barWidth - RESERVED) / SLOT)), 1), count);
    // Must be taken before n is lowered: MULTI fills the slot given up below, so the row keeps its
    // full width.
    p.rowWidth = SLOT * n;
    const bool overflow = n < count;
    if (overflow)
        --n;
    p.shown = p.candidates.mid(0, n);
    p.overflow = p.candidates.mid(n);
    if (overflow)
        p.shown << MULTI;
    return p;
}

RoomBar::RoomBar(QQuickItem* parent) : SkinnableComponent(parent)
{
    declareState(MY);
    declareState(OTHER);
    // This calls geometryChange while m_row and the buttons do not exist yet; the width is
    // unchanged, so it returns before checkButtons.
    setHeight(56);
    m_row = new QQuickItem(this);
    m_row->setObjectName(QStringLiteral("buttonsGroup"));
    m_row->setZ(1);
    // Every name that plan() can return needs its button here, because refreshGlyphs and layoutRow
    // use the looked-up pointers directly. That is also why the state is set only after this loop.
    for (const QString& name :
         {CLOSE_ROOM, CALL_TO_USER, EFFECT, VOLUME, SHARE, SWITCH_CAMERA, CLAIM, MULTI}) {
        auto* b = new FontelloButton(m_row);
        b->setObjectName(name);
        b->setVisible(false);
        b->setSize(QSizeF(SLOT, 56));
        b->setColor(QColor(0xff, 0xff, 0xff));
        m_buttons.insert(name, b);
        if (name == MULTI)
            connect(b, &FontelloButton::clicked, this, [this] { openOverflow(); });
        else
            connect(b, &FontelloButton::clicked, this, [this, name] { act(name); });
    }
    connect(RoomsManager::notifier(), &RoomsManager::broadcastingInRoomNowChanged, this, [this] {
        emit broadcastingChanged();
        refreshGlyphs();
    });
    // Whether the own broadcast runs here depends on the room shown too.
    connect(RoomScreen::notifier(), &RoomScreenNotifier::roomIdChanged, this, [this] {
        emit broadcastingChanged();
        refreshGlyphs();
    });
    setCurrentState(MY);
    refreshGlyphs();
}

RoomBar::~RoomBar() = default;

QUrl RoomBar::defaultSkinUrl() const
{
    return QUrl(QStringLiteral("qrc:/Lumo/Screens/skins/RoomBarSkin.qml"));
}

void RoomBar::prepareSkins(QQmlEngine* engine)
{
    prepareSkin(engine);
    for (FontelloButton* b : std::as_const(m_buttons))
        b->prepareSkin(engine);
}

RoomBroadcast* RoomBar::roomBroadcast() const
{
    return qobject_cast<RoomBroadcast*>(m_roomBroadcast.data());
}

FontelloButton* RoomBar::button(const QString& name) const
{
    return m_buttons.value(name);
}

void RoomBar::setUser(UserPtr user)
{
    m_user = std::move(user);
    m_roomBroadcast = RoomScreen::getFullScreenBroadcast();
    // Without a user or an own id the state is OTHER, so two empty ids are never taken for a
    // match.
    const QString state = m_user && !ownId().isEmpty() && m_user->iid() == ownId() ? MY : OTHER;
    const bool changed = state != currentState();
    setCurrentState(state);
    emit userChanged();
    // A change of state is left to stateEntered, whose checkButtons refreshes the glyphs too; with
    // the state unchanged, the new user still needs them refreshed here.
    if (!changed)
        refreshGlyphs();
}

void RoomBar::stateEntered(const QString&)
{
    checkButtons();
}

QString RoomBar::userName() const
{
    return m_user ? m_user->name() : QString();
}
int RoomBar::userLevel() const
{
    return m_user ? m_user->lvl() : 0;
}
bool RoomBar::broadcasting() const
{
    const QString room = RoomScreen::roomId();
    // The room must be non-empty, or being in no room while broadcasting nowhere would compare
    // equal and count as broadcasting.
    return !room.isEmpty() && room == RoomsManager::broadcastingInRoomNow();
}

QString RoomBar::broadcastLabel() const
{
    return Str::getBase(broadcasting() ? QStringLiteral("finish_broadcast_button")
                                       : QStringLiteral("start_broadcast_button"));
}

void RoomBar::geometryChange(const QRectF& now, const QRectF& old)
{
    SkinnableComponent::geometryChange(now, old);
    // The plan depends on the width and not on the height, so other geometry changes need no new
    // layout.
    if (now.width() == old.width())
        return;
    // An open menu may list the overflow of the old width, so it is closed before the buttons are
    // shared out again.
    if (DropDownMenu::openMenu())
        DropDownMenu::remove();
    checkButtons();
}

void RoomBar::checkButtons()
{
    m_roomBroadcast = RoomScreen::getFullScreenBroadcast();
    const RoomBroadcast* tile = roomBroadcast();
    // VOLUME and SHARE are offered only if this holds: a tile with broadcast data, a camera and
    // content. The order of the tests keeps a missing tile or missing data from being
    // dereferenced.
    const bool cam = tile && tile->brData() && !tile->brData()->noCam() && !tile->isEmptied();
    const Plan p = plan(width(), my(), cam, MyCam::cameraCount());
    m_shown = p.shown;
    m_overflow = p.overflow;
    m_row->setWidth(p.rowWidth);
    refreshGlyphs();
    layoutRow();
    emit buttonsChanged();
}

void RoomBar::layoutRow()
{
    // Hiding everything first clears buttons that were in the previous plan but are in neither
    // list now.
    for (FontelloButton* b : std::as_const(m_buttons))
        b->setVisible(false);
    double x = 0;
    for (const QString& name : std::as_const(m_shown)) {
        FontelloButton* b = m_buttons.value(name);
        b->setVisible(true);
        b->setX(x);
        x += SLOT;
    }
    // The menu offers the buttons that take part in layout.
    for (const QString& name : std::as_const(m_overflow))
        m_buttons.value(name)->setVisible(true);
    // Overflow buttons stay visible for the menu's sake, so they are parked far to the left, out
    // of the row. The loop over m_shown gives them a proper x again once they fit.
    for (const QString& name : std::as_const(m_overflow))
        m_buttons.value(name)->setX(-10000);
}

void RoomBar::refreshGlyphs()
{
    const bool closed = RoomScreen::closedForCall();
    // The glyph tells what a press will do, not the present setting: while calls are blocked it
    // offers to allow them. VOLUME below follows the same rule.
    m_buttons.value(CLOSE_ROOM)->setText(QString(closed ? kGlyphAllowCalls : kGlyphBlockCalls));
    // Ending a companion's broadcast or one's own shows the other glyph.
    bool ends = broadcasting();
    // In one's own room callAction can only end a companion's broadcast, so the ending glyph is
    // shown there whether or not one is running.
    if (m_user && RoomScreen::getOwnerUidFrommRoomId(RoomScreen::roomId()) == ownId() &&
        !ownId().isEmpty())
        ends = true;
    m_buttons.value(CALL_TO_USER)->setText(QString(ends ? kGlyphEndCompanion : kGlyphCall));
    const bool muted = roomBroadcast() && roomBroadcast()->mute();
    m_buttons.value(VOLUME)->setText(QString(muted ? kGlyphUnmute : kGlyphMute));
    m_buttons.value(SHARE)->setText(QString(kGlyphShare));
    m_buttons.value(CLAIM)->setText(QString(kGlyphClaim));
    m_buttons.value(EFFECT)->setText(QString(kGlyphEffect));
    m_buttons.value(SWITCH_CAMERA)->setText(QString(kGlyphSwitchCamera));
    m_buttons.value(MULTI)->setText(QString(kGlyphMore));
}

void RoomBar::backClicked()
{
    NavigationLogic::openPosersScreen();
}

void RoomBar::badgeClicked()
{
    if (!my() && m_user)
        PopUper::showUserMenu(m_user->iid());
}

void RoomBar::broadcastClicked()
{
    const QString room = RoomScreen::roomId();
    // Finishing is tested before the private room's time, so a running broadcast can still be
    // ended once that time is used up.
    if (!room.isEmpty() && room == RoomsManager::broadcastingInRoomNow())
        RoomsManager::finishMyBroadcast();
    else if (RoomScreen::checkPrivateRoomLiveTime())
        RoomsManager::startMyBroadcast(room, true);
    else
        systemLine(QStringLiteral("hours_elapsed_private_room"));
}

// The order of the cases decides the meaning of the button. In one's own room it only ends the
// companion's broadcast and always returns; elsewhere it finishes the own broadcast if that runs
// here, starts one here if imOnBroadcast() holds, and otherwise calls the user.
void RoomBar::callAction()
{
    const QString room = RoomScreen::roomId();
    const QString me = ownId();
    if (!me.isEmpty() && RoomScreen::getOwnerUidFrommRoomId(room) == me) {
        if (!m_user)
            return;
        const QString their = RoomsManager::broadcastRoomOf(m_user->iid(), true);
        // The companion is stopped only when the room they broadcast in belongs to this user; a
        // broadcast in someone else's room is left alone.
        if (!their.isEmpty() && RoomScreen::getOwnerUidFrommRoomId(their) == me)
            RoomsManager::finishCompanionBroadcast(m_user->iid());
        return;
    }
    if (!room.isEmpty() && room == RoomsManager::broadcastingInRoomNow()) {
        RoomsManager::finishMyBroadcast();
        return;
    }
    if (RoomScreen::imOnBroadcast()) {
        if (RoomScreen::checkPrivateRoomLiveTime())
            RoomsManager::startMyBroadcast(room, true);
        else
            systemLine(QStringLiteral("hours_elapsed_private_room"));
        return;
    }
    if (m_user)
        RoomsManager::callToUser(m_user);
}

void RoomBar::act(const QString& name)
{
    if (name == CLOSE_ROOM) {
        const bool closed = !RoomScreen::closedForCall();
        RoomScreen::setClosedForCall(closed);
        systemLine(closed ? QStringLiteral("enable_restrictions_incoming_calls")
                          : QStringLiteral("disable_restrictions_incoming_calls"));
        refreshGlyphs();
    } else if (name == CALL_TO_USER) {
        callAction();
    } else if (name == EFFECT) {
        runHook(services().showEffects, m_user);
    } else if (name == VOLUME) {
        if (RoomBroadcast* tile = roomBroadcast())
            tile->setMute(!tile->mute());
        refreshGlyphs();
    } else if (name == SHARE) {
        runHook(services().showShare, m_user);
    } else if (name == CLAIM) {
        // A true answer from the log-in hook ends the claim here; no answer counts as false and
        // lets it go on.
        if (runHook(services().showLogInForGuest).value_or(false))
            return;
        RoomBroadcast* tile = roomBroadcast();
        const bool hasStream = tile && tile->cropVid() && tile->cropVid()->lumoNetStream();
        // The tile is handed over only while its video has a stream; otherwise the hook gets the
        // user and a null tile.
        runHook(services().showClaim, m_user, hasStream ? tile : nullptr);
    } else if (name == SWITCH_CAMERA) {
        // Switching applies to a broadcast running in this room; without one, the same button
        // starts the broadcast instead.
        if (broadcasting()) {
            MyCam::myCamPart()->switchCam();
            if (RoomBroadcast* own = RoomScreen::getRoomBroadcastByUid(ownId()))
                own->cropVid()->streamActions();
        } else {
            RoomsManager::startMyBroadcast(RoomScreen::roomId(), true);
        }
    }
}

void RoomBar::openOverflow()
{
    QQuickItem* app = window() ? window()->contentItem() : nullptr;
    if (!app || m_overflow.isEmpty())
        return;
    auto* menu = new DropDownMenu;
    // Beside the chat panel unless the chat lies over the room.
    const QQuickItem* chat = app->findChild<QQuickItem*>(QStringLiteral("chatScreen"));
    const bool overRoom = chat && chat->property("state").toString() == QLatin1String("roomPopUp");
    // A visible chat 300 wide beside the room puts the menu 302 from the right edge; a chat that
    // is missing, hidden or over the room leaves the margin at 2.
    menu->setRight(overRoom || !chat || !chat->isVisible() ? 2 : chat->width() + 2);
    QList<FontelloButton*> rest;
    // Passes the row's own button objects, not copies, so a button picked from the menu still has
    // its click connected to act().
    for (const QString& name : std::as_const(m_overflow))
        rest << m_buttons.value(name);
    menu->showButtons(rest);
    menu->present(app);
}

} // namespace lumo
