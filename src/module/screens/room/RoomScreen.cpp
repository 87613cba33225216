/*
 * Keeps the state of the current room and runs the tiles that show its broadcasts. Room id,
 * selected user, full screen and drawing box sit in one static struct, so they can be read and set
 * without a screen item. Tile operations reach the live item through instance(). A record enters
 * through addRecord, is matched to a tile or given a new one in addOnce, and leaves through
 * broadcastEnds or cleanAllBroadcasts. Two lists hold the same tiles: m_pool in order of making,
 * m_display with the main tile first. After a change to m_display, placeTiles brings depth and
 * layout in line.
 */
#include "module/screens/room/RoomScreen.h"

#include "module/core/ModuleState.h"
#include "module/core/Settings.h"
#include "module/screens/effects/MagicDrawBox.h"
#include "module/screens/effects/MagicDrawPlayer.h"
#include "module/screens/effects/MagicDrawStage.h"
#include "module/screens/lists/DrawerSubscriptionList.h"
#include "module/screens/room/RoomBar.h"
#include "module/screens/room/RoomBroadcast.h"
#include "module/screens/room/RoomBroadcastsLayout.h"
#include "module/screens/room/RoomsManager.h"
#include "module/users/My.h"
#include "module/users/Server.h"
#include "module/users/User.h"
#include "module/utils/FunctionUtils.h"
#include "module/utils/Hooks.h"
#include "module/video/stream/BroadcastData.h"
#include "module/video/stream/CroppedVideo.h"

#include <QLoggingCategory>
#include <QQmlEngine>
#include <QRegularExpression>

namespace lumo {

namespace {
// The screen is held by a QPointer, so a deleted item reads as null.
struct State {
    QString roomId;
    UserPtr selectedUser;
    bool fullScreen = false;
    bool drawBox = false;
    bool closedForCall = false;
    RoomScreen::RoomUsersSource roomUsers;
    QPointer<RoomScreen> screen;
};
State& st()
{
    // Built on first use, so it is ready for callers that run during static initialisation.
    static State s;
    return s;
}
} // namespace

Q_LOGGING_CATEGORY(lcRoomScreen, "lumo.rooms.screen")

RoomScreenNotifier* RoomScreen::notifier()
{
    // Never deleted, so a pointer to it stays good for the whole run.
    static RoomScreenNotifier* face = new RoomScreenNotifier;
    return face;
}

QString RoomScreen::roomId()
{
    return st().roomId;
}
void RoomScreen::setRoomId(const QString& id)
{
    // Setting the same value is silent, which keeps a listener that writes the value back from
    // looping.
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
    // Compares pointers, not uids: another object for the same user counts as a change.
    if (st().selectedUser == user)
        return;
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
    // Stored before applyFullScreen(), which reads the mode back; the notice goes out once the
    // tiles already match it.
    st().fullScreen = on;
    if (RoomScreen* screen = instance())
        screen->applyFullScreen();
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
    // closeDrawBox() resets both flags itself. Without a box, leaving full screen also stops one
    // still queued, because openDrawBox() checks the mode.
    if (RoomScreen* screen = instance(); screen && screen->m_drawBox) {
        screen->closeDrawBox();
        return;
    }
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
    // In "42_0_k5_7,9" the fields 0 to 3 are "42", "0", "k5" and "7,9"; an index past the end
    // gives an empty string.
    return id.section(QLatin1Char('_'), index, index);
}
} // namespace

QString RoomScreen::getOwnerUidFrommRoomId(const QString& id)
{
    const QString owner = field(id, 0);
    // An empty first field becomes a null string, so callers can test for null.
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
    // Empty parts are dropped, so "7,,9" gives two users and an empty field gives none.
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
    // With a start of 1000 and a live time of 500, 1499 still passes and 1500 does not.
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
    // The length is checked before the pattern runs, which bounds the matching work on long input.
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
    // Two optionals are unwrapped: the outer is the hook's, the inner the source's answer for a
    // room it doesn't know. Both end as an empty list here; knowsRoom() tells an unknown room from
    // a known one without users.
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

// ---- the screen and its tiles ----

RoomScreen::RoomScreen(QQuickItem* parent) : QQuickItem(parent)
{
    // Hides what runs past the edges, such as the square drawing box, which can be wider than the
    // screen.
    setClip(true);
    setAcceptedMouseButtons(Qt::LeftButton);
    m_group = new QQuickItem(this);
    m_group->setObjectName(QStringLiteral("broadcastsGroup"));
    m_bar = new RoomBar(this);
    m_bar->setObjectName(QStringLiteral("roomBar"));
    // Depth is compared among siblings, so a tile's depth inside the group can't lift it over the
    // bar, while the drawing box at 99 lies above both.
    m_bar->setZ(2);
    st().screen = this;
    connect(notifier(), &RoomScreenNotifier::selectedUserChanged, this,
            [this] { m_bar->setUser(selectedUser()); });
}

RoomScreen::~RoomScreen()
{
    // A newer screen may have taken the place already; the older one must not clear it.
    if (st().screen == this)
        st().screen = nullptr;
}

RoomScreen* RoomScreen::instance()
{
    return st().screen;
}

void RoomScreen::componentComplete()
{
    QQuickItem::componentComplete();
    // The bar was made before the screen had an engine for skins.
    if (QQmlEngine* engine = qmlEngine(this))
        m_bar->prepareSkins(engine);
    placeTiles();
}

void RoomScreen::itemChange(ItemChange change, const ItemChangeData& data)
{
    QQuickItem::itemChange(change, data);
    // Tiles added while the screen was hidden took no part in that layout.
    if (change == ItemVisibleHasChanged && data.boolValue)
        layoutTiles();
    // Leaving the room view takes the drawing box and the drawings on show with it.
    if (change == ItemVisibleHasChanged && !data.boolValue) {
        if (m_drawBox)
            closeDrawBox();
        for (RoomBroadcast* tile : std::as_const(m_display))
            for (QQuickItem* child : tile->childItems())
                if (auto* stage = qobject_cast<MagicDrawStage*>(child))
                    stage->clear();
    }
}

QString RoomScreen::viewState() const
{
    return fullScreen() ? FULLSCREEN : BASE;
}

void RoomScreen::setLikeButton(QQuickItem* button)
{
    if (m_likeBtn == button)
        return;
    m_likeBtn = button;
    emit likeButtonChanged();
}

void RoomScreen::geometryChange(const QRectF& now, const QRectF& old)
{
    QQuickItem::geometryChange(now, old);
    // The group gets its size first, because layoutTiles() reads the width and height from it.
    m_group->setSize(now.size());
    m_bar->setWidth(now.width());
    layoutTiles();
    if (m_drawBox)
        FunctionUtils::callLater(this, &RoomScreen::updateDrawBoxSize);
}

MagicDrawBox* RoomScreen::drawBoxItem() const
{
    return m_drawBox;
}

void RoomScreen::addMagicDrawBox()
{
    // Full screen must be on before the queued call runs, or openDrawBox() gives up. The due flag
    // keeps a second request from queuing another box.
    setFullScreen(true);
    if (m_drawBox || m_drawBoxDue)
        return;
    m_drawBoxDue = true;
    FunctionUtils::callLater(this, &RoomScreen::openDrawBox);
}

void RoomScreen::openDrawBox()
{
    // Cleared before the checks, so a request that is given up doesn't block the next one.
    m_drawBoxDue = false;
    // Left in the meantime (the back key, the screen hidden): no box.
    if (m_drawBox || !fullScreen() || !isVisible())
        return;
    auto* box = new MagicDrawBox();
    box->setObjectName(QStringLiteral("magicDrawBox"));
    box->setZ(DRAW_BOX_DEPTH);
    box->setParent(this);     // goes with the screen
    box->setParentItem(this); // takes its skin from the screen's engine
    box->onFinishCallback = [] { removeDrawBox(); };
    // Set before the sizing call, which returns at once without a box.
    m_drawBox = box;
    updateDrawBoxSize();
    setDrawBox(true);
}

void RoomScreen::updateDrawBoxSize()
{
    if (!m_drawBox)
        return;
    int w = int(width()), h = int(height());
    if (RoomBroadcast* main = getFullScreenBroadcast()) {
        const CroppedVideo* view = main->cropVid();
        const VideoSurface* video = view ? view->video() : nullptr;
        // The video's size counts only with a stream attached and a picture to show; otherwise the
        // screen's own size stays.
        if (video && view->lumoNetStream() && !video->image().isNull()) {
            w = int(video->width());
            h = int(video->height());
        }
    }
    // On a 400 × 700 screen without video the side is 700 and the box sits at x = (400 - 700) / 2
    // = -150, y = 0.
    const int side = std::max(w, h);
    m_drawBox->setSize(QSizeF(side, side));
    // Centred on the screen, whatever part of the square runs past its edges.
    m_drawBox->setPosition(QPointF((width() - side) / 2, (height() - side) / 2));
}

void RoomScreen::closeDrawBox()
{
    // The member and the callback are cleared before destroy(), so a finish reported from there
    // doesn't lead back in here.
    MagicDrawBox* box = m_drawBox;
    m_drawBox = nullptr;
    if (box) {
        box->onFinishCallback = nullptr;
        box->destroy();
        // Leaves the scene at once, while deletion waits for the event loop: the box's own finish
        // callback leads here, so its code may still be on the stack.
        box->setParentItem(nullptr);
        box->deleteLater();
    }
    setDrawBox(false);
    setFullScreen(false);
}

void RoomScreen::layoutTiles()
{
    // Cleared at the start, so a video laid out from now on can queue another pass.
    m_layoutDue = false;
    const int main =
        RoomBroadcastsLayout().apply(int(m_group->width()), int(m_group->height()), m_display);
    // An index of 0 means element 0 took part. On -1 the selected user stays as it was.
    if (main == 0 && m_display.front()->brData())
        setSelectedUser(m_display.front()->brData()->user());
}

void RoomScreen::placeTiles()
{
    // Children follow display order, so the main tile lies beneath the small ones.
    for (int i = 0; i < m_display.size(); ++i) {
        m_display[i]->setParentItem(m_group);
        // Depth is set anew from the index, so a swap changes the stacking although the parent
        // stays the same.
        m_display[i]->setZ(i);
    }
    layoutTiles();
    emit notifier()->tilesChanged();
}

void RoomScreen::applyFullScreen()
{
    // Starts at 1: the main tile stays visible in full screen, only the small ones hide.
    for (int i = 1; i < m_display.size(); ++i)
        m_display[i]->setVisible(!fullScreen());
    for (RoomBroadcast* t : std::as_const(m_display))
        t->setBrData(t->record()); // the photo states read the mode
    emit viewStateChanged();
    layoutTiles();
}

void RoomScreen::barCheck()
{
    m_bar->checkButtons();
}

namespace {
BroadcastPtr asRecord(const std::shared_ptr<QObject>& o)
{
    // Null for an empty pointer or an object of another type. The cast pointer shares ownership
    // with the one passed in.
    return qobject_cast<live::BroadcastData*>(o.get())
               ? std::static_pointer_cast<live::BroadcastData>(o)
               : nullptr;
}
} // namespace

RoomBroadcast* RoomScreen::makeTile(const std::shared_ptr<QObject>& object)
{
    const BroadcastPtr record = asRecord(object);
    // Parented after construction, so the tile finds the screen's engine for its skin.
    auto* tile = new RoomBroadcast;
    tile->setParentItem(m_group);
    tile->setParent(m_group);
    tile->setObjectName(QStringLiteral("roomBroadcast"));
    tile->setBrData(record);
    // A turned or resized video changes the small tile's box.
    connect(tile->cropVid(), &CroppedVideo::laidOut, this, [this] {
        // Several videos laid out in one turn share a single queued pass; layoutTiles() lowers the
        // flag again.
        if (!m_layoutDue) {
            m_layoutDue = true;
            // The queued call can outlive the screen, so it holds a guarded pointer instead of
            // this.
            QPointer<RoomScreen> self(this);
            FunctionUtils::callLater(FunctionUtils::Key::named(QStringLiteral("roomTiles")),
                                     [self] {
                                         if (self)
                                             self->layoutTiles();
                                     });
        }
    });
    return tile;
}

bool RoomScreen::addOnce(const std::shared_ptr<QObject>& object, bool* retry)
{
    // Not checked for null here: addRecord() has already refused objects that are no record or
    // have no user.
    const BroadcastPtr record = asRecord(object);
    *retry = false;
    const QString uid = record->user() ? record->user()->iid() : QString();
    // A user who already has a tile gets the new record in it. This comes before the limit check,
    // so a full room can still refresh its tiles.
    for (RoomBroadcast* t : std::as_const(m_pool)) {
        if (t->uid() == uid) {
            t->setBrData(record);
            if (t->main())
                setSelectedUser(record->user());
            return true;
        }
    }
    if (!m_pool.isEmpty()) {
        RoomBroadcast* first = m_pool.front();
        // Only the pool's first tile is taken over, when it was emptied or shows a guest; no tile
        // is added, so the limit doesn't matter.
        if (first->isEmptied() || User::isGuest(first->uid())) {
            first->setBrData(record);
            if (first->main())
                setSelectedUser(record->user());
            return true;
        }
    }
    // At two tiles, the first in the pool that isn't the owner's is asked to end. Nothing is added
    // in this round: the caller tries again and finds out whether the place came free.
    if (m_display.size() >= MAX_BROADCAST) {
        const QString owner = getOwnerUidFrommRoomId(roomId());
        for (RoomBroadcast* t : std::as_const(m_pool)) {
            if (t->uid() == owner)
                continue;
            // A copy, because broadcastEnds() may remove the tile. It may also change m_pool under
            // this loop, so the loop is left right afterwards.
            const QString gone = t->uid();
            const UserPtr& me = My::info();
            if (me && gone == me->iid())
                RoomsManager::finishMyBroadcast();
            else
                broadcastEnds(gone);
            *retry = true;
            return false;
        }
        // Only the owner's tiles are left, so another round would change nothing and retry stays
        // false.
        return false;
    }
    RoomBroadcast* tile = makeTile(object);
    m_pool << tile;
    // Read before the append below; the first tile shown becomes the main one.
    const bool first = m_display.isEmpty();
    m_display << tile;
    tile->setMain(first);
    if (first)
        setSelectedUser(record->user());
    // The switch to full screen hid only the tiles of that moment, so a later small one is hidden
    // here.
    if (fullScreen() && !first)
        tile->setVisible(false);
    return true;
}

bool RoomScreen::addRecord(const std::shared_ptr<QObject>& object)
{
    RoomScreen* screen = instance();
    const BroadcastPtr record = asRecord(object);
    if (!screen || !record || !record->user())
        return false;
    // A tile that doesn't give way (a private room's companion, the own broadcast under its
    // start lock) would bring the same choice again: give up after one round instead.
    for (int round = 0; round <= MAX_BROADCAST; ++round) {
        // With MAX_BROADCAST at 2 the loop makes at most three tries, enough to end two tiles and
        // then add.
        bool retry = false;
        if (screen->addOnce(object, &retry)) {
            screen->placeTiles();
            return true;
        }
        if (!retry)
            break;
    }
    qCInfo(lcRoomScreen, "no tile gives way for %s", qPrintable(record->user()->iid()));
    // Placed even on failure, since an earlier round may have ended a tile.
    screen->placeTiles();
    return false;
}

void RoomScreen::removeTile(RoomBroadcast* tile)
{
    // Both lists hold raw pointers, so the tile leaves them before it is queued for deletion.
    m_pool.removeAll(tile);
    m_display.removeAll(tile);
    tile->clear();
    tile->setParentItem(nullptr);
    tile->deleteLater();
}

void RoomScreen::broadcastEnds(const QString& uid)
{
    RoomScreen* screen = instance();
    RoomBroadcast* tile = getRoomBroadcastByUid(uid);
    if (!screen || !tile)
        return;
    // In a private room, and for the owner in any room, the tile stays and its record is only
    // marked as without a camera. Its place therefore doesn't come free for addOnce().
    if (isPrivate() || uid == getOwnerUidFrommRoomId(roomId())) {
        tile->brData()->setState(NO_CAM);
        screen->barCheck();
        return;
    }
    // The pool keeps one tile once a room has been shown.
    if (screen->m_pool.size() == 1) {
        // The emptied tile stays in both lists, and addOnce() fills it with the next record.
        tile->clear();
    } else {
        screen->removeTile(tile);
        // When the main tile was the one removed, the next has moved up to the front and must be
        // marked; for one already main this changes nothing.
        if (!screen->m_display.isEmpty())
            screen->m_display.front()->setMain(true);
    }
    screen->barCheck();
    screen->placeTiles();
}

void RoomScreen::cleanAllBroadcasts()
{
    RoomScreen* screen = instance();
    if (!screen || screen->m_pool.isEmpty())
        return;
    RoomBroadcast* kept = screen->m_pool.front();
    // The oldest tile is kept, which after a swap may be a small one, perhaps hidden by full
    // screen. Hence it is marked main and made visible again.
    kept->setMain(true);
    kept->clear();
    kept->setVisible(true);
    // Runs backwards, since each removal shortens the pool and would shift the indexes still to
    // come.
    for (qsizetype i = screen->m_pool.size() - 1; i >= 1; --i)
        screen->removeTile(screen->m_pool.at(i));
    screen->m_display = {kept};
    screen->placeTiles();
}

RoomBroadcast* RoomScreen::getRoomBroadcastByUid(const QString& uid)
{
    RoomScreen* screen = instance();
    if (!screen || uid.isEmpty())
        return nullptr;
    for (RoomBroadcast* t : std::as_const(screen->m_display))
        if (t->uid() == uid)
            return t;
    return nullptr;
}

RoomBroadcast* RoomScreen::getFullScreenBroadcast()
{
    RoomScreen* screen = instance();
    return screen && !screen->m_display.isEmpty() ? screen->m_display.front() : nullptr;
}

bool RoomScreen::imOnBroadcast()
{
    const UserPtr& me = My::info();
    // A guest is never on broadcast, even if a tile carries their uid.
    if (!me || me->isGuest())
        return false;
    return getRoomBroadcastByUid(me->iid()) != nullptr;
}

void RoomScreen::switchFullScreen()
{
    setFullScreen(!fullScreen());
}

void RoomScreen::reconnectedToStreamServer()
{
    RoomScreen* screen = instance();
    if (!screen)
        return;
    const UserPtr& me = My::info();
    for (RoomBroadcast* t : std::as_const(screen->m_pool)) {
        const QString uid = t->uid();
        // Guests' tiles and the user's own are left alone; the others' views set up their streams
        // again.
        if (User::isGuest(uid) || (me && uid == me->iid()))
            continue;
        t->cropVid()->streamActions();
    }
}

bool RoomScreen::addHeartFor(const QString& uid, const QImage& picture)
{
    RoomBroadcast* tile = getRoomBroadcastByUid(uid);
    if (!tile)
        return false;
    // The main tile's heart is given the whole screen as its item, a small tile's only the tile
    // itself.
    tile->addHeart(picture, tile->main() ? static_cast<QQuickItem*>(instance()) : tile);
    return true;
}

bool RoomScreen::addEffectFor(const QString& uid, const QString& effectId)
{
    RoomBroadcast* tile = getRoomBroadcastByUid(uid);
    return tile && tile->addEffect(effectId);
}

void RoomScreen::broadcastClick(RoomBroadcast* tile)
{
    // Null and a tile not on display give -1, the main tile 0; all three toggle full screen. Only
    // a small tile goes on to the swap.
    const qsizetype at = tile ? m_display.indexOf(tile) : -1;
    if (at <= 0) {
        switchFullScreen();
        return;
    }
    RoomBroadcast* oldMain = m_display.front();
    // With [A, B] on display, a tap on B gives [B, A]. The pool keeps its order, so which tile is
    // reused or ended first doesn't depend on swaps.
    m_display.swapItemsAt(0, at);
    oldMain->setMain(false);
    tile->setMain(true);
    setSelectedUser(tile->brData()->user());
    placeTiles();
}

void RoomScreen::setFullscreenUid(const QString& uid)
{
    RoomBroadcast* tile = getRoomBroadcastByUid(uid);
    // The index test is needed: for the tile that is already main, broadcastClick() would toggle
    // full screen instead.
    if (tile && m_display.indexOf(tile) > 0)
        broadcastClick(tile);
}

void RoomScreen::setInRoomUsers()
{
    DrawerViewersList::usersInRoom(false);
}

void RoomScreen::mousePressEvent(QMouseEvent* event)
{
    // Without accepting the press, the item would not be sent the release that counts as the tap.
    event->accept();
}

void RoomScreen::mouseReleaseEvent(QMouseEvent* event)
{
    // A finger or pointer lifted outside the screen cancels the tap.
    if (contains(event->position()))
        broadcastClick(nullptr);
}

void RoomScreen::reset()
{
    // The item outlives a reset, so its pointer is carried over; the rest returns to its defaults,
    // the room users source included, without notices.
    QPointer<RoomScreen> screen = st().screen;
    st() = State{};
    st().screen = screen;
}

namespace {
// Built during static initialisation, it registers reset() with this module's place in the order.
const ModuleReset registered{ResetOrder::RoomScreen, &RoomScreen::reset};
} // namespace

} // namespace lumo
