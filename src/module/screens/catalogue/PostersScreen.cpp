/*
 * Keeps the register of live broadcasts and shows it as a scrolling list of posters. Server
 * records arrive through setCams or broadcastStart, are normalised, wait for their users to load
 * and are entered by finishStart; broadcastFinished changes their state or takes them out. reload
 * merges register and list, then filters and sorts them, and addPage appends users without a
 * broadcast when little is left below the window. All this lives in one shared State that outlasts
 * the screen item, which follows it through the notifier's signals and places recycled tiles in
 * layoutTiles. Until the first fill from setCams ends, reload and paging do nothing.
 */
#include "module/screens/catalogue/PostersScreen.h"

#include "module/core/ModuleState.h"
#include "module/game/Buffs.h"
#include "module/game/EnergyCosts.h"
#include "module/lang/LumoPreloader.h"
#include "module/screens/catalogue/SwipeMenuFilters.h"
#include "module/screens/nav/NavigationLogic.h"
#include "module/screens/room/RoomScreen.h"
#include "module/ui/menu/PopUper.h"
#include "module/users/My.h"
#include "module/users/Online.h"
#include "module/users/PoolUsers.h"
#include "module/users/UserLoader.h"
#include "module/utils/FunctionUtils.h"
#include "module/utils/Hooks.h"
#include "module/video/side/PoolPreviews.h"
#include "platform/time/Clock.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QEvent>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSet>

namespace lumo {

namespace {

// Larger video sizes than this are no camera's: the record keeps no size at all.
constexpr int kMaxVideoSide = 16384;

const QString kUid = QStringLiteral("uid");
const QString kRoomId = QStringLiteral("roomId");
const QString kNoFaceKey = QStringLiteral("noFace");
const QString kMetadata = QStringLiteral("metadata");

// A record that finishStart puts into both valid and posters is one shared object, so a change
// made through either is seen through the other. posters can also hold users that valid lacks,
// such as those from addNoCamBroadcast.
struct State {
    PostersServices services;
    QMap<QString, BroadcastPtr> valid;
    QHash<QString, int> viewers;
    bool viewersKnown = false;
    QVariantMap photoIndex;
    QList<BroadcastPtr> posters;
    QHash<QString, int> posterIndex; // user id -> first index in posters
    int messageCost = 0;
    int privateMessageCost = 0;
    bool allPhotoLoaded = false;
    // True from the start, so unforced paging is held back until the first fill ends and clears
    // it.
    bool photoLoading = true;
    bool setedCams = false;
    // Has a value just while a fill from setCams is under way. broadcastFinished takes entries out
    // of it, so that the fill doesn't start a broadcast that has already ended.
    std::optional<QList<QVariantMap>> tempCams;
    // Goes up with each setCams. Callbacks keep the number they began with and give up once it
    // differs, so an older fill can't write into a newer list.
    quint64 fillGeneration = 0;
    // Raised before it is used, so the first ticket is 1 and the 0 that a lookup in pendingStarts
    // gives for a missing user matches no start.
    quint64 nextTicket = 0;
    QHash<QString, quint64> pendingStarts; // user id -> the start that may still finish
    QString screenState = PostersScreen::LOADING;
    QPointer<PostersScreen> screen;
};
State& st()
{
    static State s;
    return s;
}

QString uidOf(const BroadcastData& b)
{
    return b.user() ? b.user()->iid() : QString();
}

// Must follow each wholesale replacement of posters, as the stored positions are stale then. For a
// user listed twice the first position stays: insert alone would overwrite it with the later one.
void reindex()
{
    State& s = st();
    s.posterIndex.clear();
    for (int i = 0; i < s.posters.size(); ++i) {
        const QString uid = uidOf(*s.posters[i]);
        if (!s.posterIndex.contains(uid))
            s.posterIndex.insert(uid, i);
    }
}

void appendPoster(const BroadcastPtr& b)
{
    State& s = st();
    s.posters.append(b);
    const QString uid = uidOf(*b);
    if (!s.posterIndex.contains(uid))
        s.posterIndex.insert(uid, int(s.posters.size() - 1));
    // Emitted after both the list and the index are up to date, since a directly connected slot
    // reads them at once.
    emit PostersScreen::notifier()->posterAppended(int(s.posters.size() - 1));
}

bool knownState(const QString& state)
{
    return state.isEmpty() || state == PostersScreen::NO_FACE ||
           state == PostersScreen::OFF_VIDEO || state == PostersScreen::OFF_PREVIEW ||
           state == PostersScreen::NO_CAM || state == PostersScreen::UNDER_AGE;
}

int sane(const QVariant& v, int lo, int hi)
{
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok || std::isnan(d) || d < lo || d > hi)
        return 0;
    return int(d);
}

// The server's record as the register takes it: sizes no camera makes, turns other than the
// four and states it doesn't know are read as absent (an unknown state as no face, so no
// live picture shows for it).
QVariantMap sanitised(const QVariantMap& data)
{
    QVariantMap out = data;
    const QString state = data.value(kNoFaceKey).toString();
    out.insert(kNoFaceKey, knownState(state) ? state : PostersScreen::NO_FACE);
    const auto meta = data.constFind(kMetadata);
    if (meta != data.cend()) {
        if (meta->typeId() != QMetaType::QVariantMap) {
            out.remove(kMetadata);
        } else {
            // The map is built anew from four keys, so other metadata from the server is dropped.
            // An angle of 180 passes, while 45 is in range but no multiple of 90 and becomes 0.
            const QVariantMap m = meta->toMap();
            const int angle = sane(m.value(QStringLiteral("angle")), 0, 270);
            out.insert(
                kMetadata,
                QVariantMap{
                    {QStringLiteral("hidden"), m.value(QStringLiteral("hidden")).toBool()},
                    {QStringLiteral("w"), sane(m.value(QStringLiteral("w")), 0, kMaxVideoSide)},
                    {QStringLiteral("h"), sane(m.value(QStringLiteral("h")), 0, kMaxVideoSide)},
                    {QStringLiteral("angle"), angle % 90 == 0 ? angle : 0}});
        }
    }
    return out;
}

// Re-sorts just while the screen is visible in a window. As reload schedules the next quiet run
// itself, the chain goes on while the screen is shown and ends when a run finds it hidden;
// shownChanged starts it again.
void quietReload()
{
    const PostersScreen* screen = st().screen;
    if (screen && screen->isVisible() && screen->window())
        PostersScreen::reload();
}

void scheduleQuietReload()
{
    FunctionUtils::callLater(&quietReload, PostersScreen::ACTION_DELAY);
}

void checkPhotoAddLater()
{
    PostersScreen::checkPhotoAdd(false);
}

void checkPhotoAddForced()
{
    PostersScreen::checkPhotoAdd(true);
}

void endLoading()
{
    runHook(st().services.progressDialog, false);
}

void setScreenState(const QString& state)
{
    State& s = st();
    if (s.screenState == state)
        return;
    s.screenState = state;
    emit PostersScreen::notifier()->screenStateChanged();
}

} // namespace

const QUrl kSkin(QStringLiteral("qrc:/Lumo/Screens/skins/PostersScreenSkin.qml"));

PostersScreen::PostersScreen(QQuickItem* parent)
    : GroupFilled(parent), m_layout(new PostersLayout(this))
{
    st().screen = this;
    setColor(0xFFFFFF);
    // Qt delivers hover moves and the children's mouse events to this item because of the next two
    // settings. Without them hoverMoveEvent and childMouseEventFilter wouldn't run, and pointer
    // activity wouldn't schedule the quiet re-sort.
    setAcceptHoverEvents(true);
    setFiltersChildMouseEvents(true);
    PostersNotifier* n = notifier();
    // A rebuilt list may differ from its very first entry on, so the layout is told of index 0.
    // The tiles themselves are dealt with in the next polish.
    connect(n, &PostersNotifier::postersReset, this, [this] {
        m_layout->elementRemoved(0);
        polish();
    });
    connect(n, &PostersNotifier::posterAppended, this, [this](int index) {
        m_layout->elementAdded(index, int(posters().size()));
        polish();
    });
    connect(n, &PostersNotifier::posterRefreshed, this, &PostersScreen::refreshTile);
    connect(n, &PostersNotifier::screenStateChanged, this, &PostersScreen::loadingChanged);
}

// Falls back to the item's own height until the skin has reported a viewport height. With a
// content height of 2000, a scroll of 900 and a viewport of 600, 500 is left.
double PostersScreen::remainingBelow() const
{
    return m_layout->contentHeight() - m_scroll - (m_viewH > 0 ? m_viewH : height());
}

void PostersScreen::setScrollPosition(double y)
{
    if (y == m_scroll)
        return;
    m_scroll = y;
    emit scrollPositionChanged();
    polish();
    // Scrolling down shrinks what remainingBelow gives, so this is where further photo posters are
    // asked for.
    checkPhotoAdd(false);
}

void PostersScreen::setTopInset(double v)
{
    if (v == m_topInset)
        return;
    m_topInset = v;
    emit topInsetChanged();
}

// setedCams alone ends the loading state, but QML hears of it through screenStateChanged, so a
// fill sets the flag before it changes the screen state.
bool PostersScreen::loading() const
{
    return st().screenState == LOADING && !st().setedCams;
}

void PostersScreen::viewportResized(double w, double h)
{
    m_viewW = w;
    m_viewH = h;
    polish();
}

void PostersScreen::openFilters()
{
    PopUper::show(new SwipeMenuFilters);
}

void PostersScreen::refreshTile(int index)
{
    // The entry may be another record now: its ratio is computed again.
    m_layout->elementRemoved(index);
    polish();
    BroadcastRender* tile = m_placed.value(index);
    if (!tile)
        return;
    // Set to none first, so that a tile showing the same record loads it again.
    tile->setData(nullptr);
    tile->setData(posters().value(index));
}

// Tiles are kept by list index and reused. Those that left the pass are hidden and freed before
// new ones are placed, so the same pass can take them: going from indexes 3, 4, 5 to 4, 5, 6, the
// tile of 3 is moved to 6 and none is made.
void PostersScreen::layoutTiles()
{
    if (!m_dataGroup || m_viewW <= 0)
        return;
    const QList<BroadcastPtr>& list = posters();
    const double before = m_layout->contentHeight();
    const PostersLayout::Pass pass = m_layout->updateDisplayList(list, m_viewW, m_viewH, m_scroll);
    QSet<int> wanted;
    for (const PostersLayout::Placement& p : pass.placed)
        wanted.insert(p.index);
    for (auto it = m_placed.begin(); it != m_placed.end();) {
        if (wanted.contains(it.key())) {
            ++it;
            continue;
        }
        it.value()->setVisible(false);
        m_free.append(it.value());
        it = m_placed.erase(it);
    }
    for (const PostersLayout::Placement& p : pass.placed) {
        BroadcastRender* tile = m_placed.value(p.index);
        if (!tile) {
            if (!m_free.isEmpty()) {
                tile = m_free.takeLast();
            } else {
                tile = BroadcastRender::factory(m_dataGroup);
                ++m_made;
            }
            m_placed.insert(p.index, tile);
        }
        tile->setSize(p.rect.size());
        tile->setPosition(p.rect.topLeft());
        const BroadcastPtr& record = list.at(p.index);
        // After a re-sort the same index can hold another record, so the record is compared and
        // not the index. A record changed in place compares equal here, which is why refreshTile
        // has to clear the tile first.
        if (tile->data() != record)
            tile->setData(record);
        tile->setVisible(true);
    }
    if (m_layout->contentHeight() != before)
        emit contentHeightChanged();
}

void PostersScreen::updatePolish()
{
    GroupFilled::updatePolish();
    layoutTiles();
}

void PostersScreen::componentComplete()
{
    GroupFilled::componentComplete();
    ensureSkin();
}

// Called from componentComplete and again on each change of parent or scene, because an engine may
// not be found at the first call. Once an engine was found the attempt counts, so a skin that
// fails to load isn't tried again.
void PostersScreen::ensureSkin()
{
    if (m_skin || m_skinTried)
        return;
    QQmlEngine* engine = SkinnableComponent::engineFor(this);
    if (!engine)
        return;
    m_skinTried = true;
    QQmlComponent component(engine, kSkin, QQmlComponent::PreferSynchronous);
    m_skin = SkinnableComponent::instantiateSkin(this, &component, engine);
    if (!m_skin)
        return;
    m_camsList = m_skin->findChild<QQuickItem*>(QStringLiteral("camsList"));
    m_dataGroup = m_skin->findChild<QQuickItem*>(QStringLiteral("dataGroup"));
    // Takes the size the list already has; without it m_viewW could stay 0, and layoutTiles places
    // nothing at that width.
    if (m_camsList)
        viewportResized(m_camsList->width(), m_camsList->height());
}

void PostersScreen::itemChange(ItemChange change, const ItemChangeData& data)
{
    GroupFilled::itemChange(change, data);
    if (change == ItemSceneChange || change == ItemParentHasChanged)
        ensureSkin();
    if (change == ItemSceneChange || change == ItemParentHasChanged ||
        change == ItemVisibleHasChanged)
        shownChanged();
}

// Shown again after a while away, the list is re-sorted at once; shown at all, the quiet
// re-sort is due again.
void PostersScreen::shownChanged()
{
    bool shown = isVisible() && window();
    for (QQuickItem* p = parentItem(); shown && p; p = p->parentItem())
        shown = p->isVisible();
    // itemChange reports several kinds of change that can leave the answer as it was; without this
    // return m_leftAt would be overwritten while the screen stays hidden.
    if (shown == m_shown)
        return;
    m_shown = shown;
    const qint64 now = zb::time::now();
    if (!shown) {
        m_leftAt = now;
        return;
    }
    scheduleQuietReload();
    // m_leftAt is 0 until the screen has been hidden once, so the first showing doesn't re-sort
    // here. An absence of 7000 does, one of 5000 leaves it to the quiet re-sort.
    if (st().screenState == NORMAL && m_leftAt > 0 && now - m_leftAt > AWAY_RELOAD_MS)
        reload();
}

bool PostersScreen::childMouseEventFilter(QQuickItem* item, QEvent* event)
{
    if (event->type() == QEvent::MouseMove || event->type() == QEvent::TouchUpdate)
        scheduleQuietReload();
    return GroupFilled::childMouseEventFilter(item, event);
}

void PostersScreen::hoverMoveEvent(QHoverEvent* event)
{
    scheduleQuietReload();
    GroupFilled::hoverMoveEvent(event);
}

PostersScreen::~PostersScreen() = default;

void PostersScreen::installServices(PostersServices services)
{
    st().services = std::move(services);
}

// Created at the first call and not deleted afterwards, so connections to it survive both a reset
// and a change of screen.
PostersNotifier* PostersScreen::notifier()
{
    static PostersNotifier* face = new PostersNotifier;
    return face;
}

PostersScreen* PostersScreen::instance()
{
    return st().screen;
}

// ---- the register ----

BroadcastPtr PostersScreen::getBroadcast(const QString& uid, bool force)
{
    const BroadcastPtr b = st().valid.value(uid);
    if (!b)
        return nullptr;
    if (force || My::superAdmin() || (!b->hidden() && b->state() != OFF_VIDEO))
        return b;
    return nullptr;
}

QVector<BroadcastPtr> PostersScreen::getBroadcastsInRoom(const QString& roomId)
{
    // Slot 0 is reserved for the owner and stays null when the owner has no broadcast or the room
    // id is empty, so callers must test it before use.
    QVector<BroadcastPtr> out{nullptr};
    if (roomId.isEmpty())
        return out;
    const QString owner = RoomScreen::getOwnerUidFrommRoomId(roomId);
    for (auto it = st().valid.cbegin(); it != st().valid.cend(); ++it) {
        if (it.value()->roomId() != roomId)
            continue;
        if (it.key() == owner)
            out[0] = it.value();
        else
            out.append(it.value());
    }
    return out;
}

const QMap<QString, BroadcastPtr>& PostersScreen::validBroadcasts()
{
    return st().valid;
}

int PostersScreen::getNumViewers(const QString& roomId)
{
    const int n = st().viewers.value(roomId);
    return n > 0 ? n : 1;
}

double PostersScreen::viewers(const QString& roomId)
{
    const State& s = st();
    const auto it = s.viewers.constFind(roomId);
    // A counted 0 is returned as 0 here, whereas getNumViewers turns it into 1.
    if (it != s.viewers.cend())
        return double(*it);
    // Before the first count the room's members stand in for it.
    if (RoomScreen::knowsRoom(roomId))
        return double(RoomScreen::usersInRoom(roomId).size());
    return std::numeric_limits<double>::quiet_NaN();
}

// Replaces all counts at once; a room missing from the new map falls back to 1. The ratings are
// renewed but the list keeps its order until the next reload. The count must be set before the
// rating, which reads it.
void PostersScreen::setViewers(const QHash<QString, int>& viewers)
{
    State& s = st();
    s.viewers = viewers;
    for (const BroadcastPtr& b : std::as_const(s.posters)) {
        b->setNumUsers(getNumViewers(b->roomId()));
        setBroadcastSortRating(*b);
    }
    emit notifier()->viewersChanged();
}

const QVariantMap& PostersScreen::usersForPhotoPosters()
{
    return st().photoIndex;
}

void PostersScreen::setUsersForPhotoPosters(const QVariantMap& index)
{
    st().photoIndex = index;
    st().allPhotoLoaded = false;
    checkPhotoAdd(false);
}

// Higher ratings come first in the list. An owner with 10 viewers (50), of the same language group
// (150), level 5 (100), of the other sex (800) and 4 years apart (160) gets 1260; with NO_CAM it
// drops to -8740. The fixed bonuses add up to 2350 at most, far less than the 10000 taken off
// there.
double PostersScreen::setBroadcastSortRating(BroadcastData& b)
{
    const UserPtr& u = b.user();
    if (!u) {
        b.setSortRating(0);
        return 0;
    }
    const UserPtr& me = My::info();
    const State& s = st();
    // Viewers count for the room's owner alone; a guest broadcasting in a full room is rated as if
    // one person watched.
    const int n = RoomScreen::getOwnerUidFrommRoomId(b.roomId()) == u->iid() ? b.numUsers() : 1;
    double r = 5.0 * n;
    const QString group = runHook(s.services.languageGroup, u->lang()).value_or(QString());
    if (!My::langGroup().isEmpty() && My::langGroup() == group)
        r += 150;
    if (!u->lang().isEmpty() && u->lang() == LumoPreloader::DFLT_LANG())
        r += 100;
    const QString location = runHook(s.services.locationCode).value_or(QString());
    if (!u->country().isEmpty() && u->country() == location)
        r += 100;
    r += 20.0 * u->lvl();
    if (me) {
        if (u->sex() != me->sex())
            r += 800;
        // Falls by 10 for each year of difference and reaches 0 at 20 years; the max keeps larger
        // gaps from turning into a penalty.
        r += std::max(200 - 10 * std::abs(me->age() - u->age()), 0);
    }
    if (My::friends().contains(u->iid()))
        r += 1000;
    if (b.state() == NO_FACE)
        r -= 1000;
    else if (b.state() == NO_CAM)
        r -= 10000;
    b.setSortRating(r);
    return r;
}

// The price depends on where the user is: 1 in their own room, a flat cost in the catalogue or
// main chat, otherwise the room cost plus the rounded square root of the viewers, which is 3 for 9
// viewers. The bonus is applied to that sum and rounded again. It isn't recomputed by itself when
// an input changes, so this has to be called then.
void PostersScreen::calculateMessageCost()
{
    State& s = st();
    const UserPtr& me = My::info();
    const QString myId = me ? me->iid() : QString();
    const QString chatRoom = runHook(s.services.currentChatRoom).value_or(QString());
    const QString location = NavigationLogic::location();
    double base = 0;
    if (!myId.isEmpty() && RoomScreen::getOwnerUidFrommRoomId(chatRoom) == myId)
        base = 1;
    else if (location == NavigationLogic::POSTERS || location == NavigationLogic::MAIN_CHAT)
        base = EnergyCosts::SEND_MESSAGE;
    else
        base = EnergyCosts::SEND_MESSAGE_ROOM +
               EnergyCosts::round(std::sqrt(double(getNumViewers(chatRoom))));
    const double bonus = Buffs::energyBonus(myId);
    const int cost = EnergyCosts::round(base * bonus);
    const int privateCost = EnergyCosts::round(EnergyCosts::PRIVATE_MESSAGE * bonus);
    if (cost == s.messageCost && privateCost == s.privateMessageCost)
        return;
    s.messageCost = cost;
    s.privateMessageCost = privateCost;
    emit notifier()->messageCostChanged();
}

int PostersScreen::messageCost()
{
    return st().messageCost;
}

int PostersScreen::privateMessageCost()
{
    return st().privateMessageCost;
}

// Registers nothing yet: it checks the ids, notes a ticket for the user and leaves the rest to
// finishStart once the users are loaded. A second start for the same user replaces the ticket, so
// the callback of the first one is ignored.
void PostersScreen::broadcastStart(const QVariantMap& raw, bool addPoster)
{
    const QVariant uidValue = raw.value(kUid);
    if (uidValue.typeId() != QMetaType::QString)
        return;
    const QString uid = uidValue.toString();
    const QString roomId = raw.value(kRoomId).toString();
    if (uid.isEmpty() || uid == QLatin1String("n") || !RoomScreen::isRoomId(roomId))
        return;
    const QVariantMap data = sanitised(raw);
    State& s = st();
    const quint64 ticket = ++s.nextTicket;
    s.pendingStarts.insert(uid, ticket);
    // The room's owner is loaded along with the broadcaster when they differ.
    QStringList ids{uid};
    const QString owner = RoomScreen::getOwnerUidFrommRoomId(roomId);
    if (!owner.isEmpty() && owner != uid)
        ids.append(owner);
    UserLoader::loadUsers(ids, [data, addPoster, ticket](const UserLoader::UsersMap&) {
        finishStart(data, addPoster, ticket);
    });
}

void PostersScreen::finishStart(const QVariantMap& data, bool addPoster, quint64 ticket)
{
    State& s = st();
    const QString uid = data.value(kUid).toString();
    // A later start or an end since then has the last word.
    if (s.pendingStarts.value(uid) != ticket)
        return;
    s.pendingStarts.remove(uid);
    const UserPtr user = PoolUsers::getUser(uid);
    if (!user)
        return;
    BroadcastPtr b = s.valid.value(uid);
    const bool isNew = !b;
    // A known broadcast is refilled in the same object, so the poster that shares it changes too.
    if (isNew)
        b = std::make_shared<BroadcastData>();
    const QString before = b->state();
    b->fillFromStart(data, user, getNumViewers(data.value(kRoomId).toString()));
    // The user had a state such as NO_FACE and now has none, so the stored preview from that time
    // is dropped.
    if (!isNew && !before.isEmpty() && b->state().isEmpty())
        PoolPreviews::deletePreview(uid);
    setBroadcastSortRating(*b);
    s.valid.insert(uid, b);

    if (addPoster && SwipeMenuFilters::checkBroadcast(*b) && !b->hidden()) {
        const auto listed = s.posterIndex.constFind(uid);
        if (listed == s.posterIndex.cend()) {
            // A full list turns the poster away, but the broadcast is in valid by now and the next
            // reload merges it in.
            if (s.posters.size() < MAX_POSTERS)
                appendPoster(b);
        } else {
            // Takes over the place the user already has, for example that of a photo poster, so no
            // user gets a second tile. The order is put right by the next reload.
            s.posters[*listed] = b;
            emit notifier()->posterRefreshed(*listed);
        }
    }
    emit notifier()->broadcastStarted(b);
    emit notifier()->broadcastsChanged();
}

// The reason decides how much is undone. NO_FACE, OFF_PREVIEW and OFF_VIDEO keep a registered
// broadcast and just change its state; other reasons remove it from valid. The user's own CHILD
// end calls the lock hook and leaves list and register as they are.
void PostersScreen::broadcastFinished(const QString& uid, const QString& reason)
{
    State& s = st();
    const UserPtr& me = My::info();
    const bool own = me && !uid.isEmpty() && me->iid() == uid;
    if (own && (reason == MY || reason == DISCONNECT || reason == BAN || reason == OWNER_OFF))
        emit notifier()->ownBroadcastFinished(reason);
    if (reason == BAN)
        PoolPreviews::deletePreview(uid);
    if (!own && reason != NO_FACE && reason != OFF_PREVIEW)
        emit notifier()->roomTileEnded(uid);
    if (reason == DISCONNECT || reason == BAN)
        Online::offline(uid);
    if (reason == CHILD && own) {
        runHook(s.services.childLock);
        return;
    }
    const auto listed = s.posterIndex.constFind(uid);
    if (listed != s.posterIndex.cend()) {
        BroadcastData& poster = *s.posters[*listed];
        if (reason == CHILD || reason == BAN || reason == OFF_VIDEO || reason == OFF_PREVIEW)
            poster.setHidden(true);
        // The poster stays in its place, so the list doesn't jump. The next reload drops it if it
        // is hidden, fails the filters, or is neither in valid nor online.
        poster.setState(NO_CAM);
        emit notifier()->posterRefreshed(*listed);
    }
    // This has to come after the poster's change: where both are the same object, the state set
    // last stays, which is the reason and not NO_CAM.
    const BroadcastPtr b = getBroadcast(uid, true);
    if (b && (reason == NO_FACE || reason == OFF_PREVIEW || reason == OFF_VIDEO)) {
        b->setState(reason);
    } else {
        // A start still waiting for its users would otherwise bring the ended broadcast back.
        s.pendingStarts.remove(uid);
        if (s.tempCams) {
            s.tempCams->erase(std::remove_if(s.tempCams->begin(), s.tempCams->end(),
                                             [&uid](const QVariantMap& entry) {
                                                 return entry.value(kUid).toString() == uid;
                                             }),
                              s.tempCams->end());
        }
        s.valid.remove(uid);
    }
    emit notifier()->broadcastsChanged();
}

// Goes into the list but not into valid, so getBroadcast doesn't find it. Duplicates aren't
// checked here; addPage does that before each call. The rating is computed in the next reload.
void PostersScreen::addNoCamBroadcast(const UserPtr& user)
{
    if (!user || user->iid() == QLatin1String("n") || SwipeMenuFilters::onlyWithCam())
        return;
    auto b = std::make_shared<BroadcastData>();
    b->setUser(user);
    b->setRoomId(user->iid());
    b->setBid(BroadcastData::streamName(user->iid()));
    b->setNumUsers(getNumViewers(user->iid()));
    b->setState(NO_CAM);
    appendPoster(b);
}

// ---- the list ----

const QList<BroadcastPtr>& PostersScreen::posters()
{
    return st().posters;
}

// Replaces register and list. Both are emptied at once, while the new entries are added only after
// their users and the first online data are there. A value that isn't a list gives no entries and
// ends as an empty catalogue.
void PostersScreen::setCams(const QVariant& list)
{
    State& s = st();
    const quint64 generation = ++s.fillGeneration;
    // Starts begun for the previous list lose their tickets and so can't enter the new one.
    s.pendingStarts.clear();
    QList<QVariantMap> entries;
    for (const QVariant& entry : list.toList()) {
        if (entry.typeId() == QMetaType::QVariantMap)
            entries.append(entry.toMap());
    }
    s.tempCams = entries;
    s.posters.clear();
    s.posterIndex.clear();
    s.valid.clear();
    emit notifier()->postersReset();
    emit notifier()->broadcastsChanged();

    QStringList ids;
    for (const QVariantMap& e : std::as_const(entries)) {
        const QString owner = RoomScreen::getOwnerUidFrommRoomId(e.value(kRoomId).toString());
        const QString uid = e.value(kUid).toString();
        for (const QString& id : {owner, uid}) {
            if (!id.isEmpty() && id != QLatin1String("n") && !ids.contains(id))
                ids.append(id);
        }
    }
    // Can run long after setCams returned, so it first checks that its own fill is still the
    // current one.
    const auto fillStep = [generation] {
        State& s = st();
        if (s.fillGeneration != generation || !s.tempCams)
            return;
        // Walks a copy, because broadcastFinished may erase from tempCams while the loop runs.
        const QList<QVariantMap> cams = *s.tempCams;
        for (const QVariantMap& entry : cams) {
            // An end that came in meanwhile took the entry out of the list.
            if (!s.tempCams || s.fillGeneration != generation)
                return;
            const bool stillListed = std::any_of(
                s.tempCams->cbegin(), s.tempCams->cend(),
                [&entry](const QVariantMap& e) { return e.value(kUid) == entry.value(kUid); });
            if (stillListed)
                broadcastStart(entry, false);
        }
        s.tempCams.reset();
        endLoading();
        // Must come before reload, which returns at once without it.
        s.setedCams = true;
        reload();
        setScreenState(NORMAL);
        runHook(s.services.validateCams);
        s.photoLoading = false;
    };
    if (ids.isEmpty()) {
        s.tempCams.reset();
        s.setedCams = true;
        s.photoLoading = false;
        endLoading();
        // An empty catalogue is a loaded one too: it shows its photo posters, not a spinner.
        setScreenState(NORMAL);
        checkPhotoAdd(false);
        return;
    }
    UserLoader::loadUsers(ids, [fillStep](const UserLoader::UsersMap&) {
        if (Online::firstLoaded())
            fillStep();
        else
            Online::setAddAllCams(fillStep);
    });
}

// Rebuilds the shown order from scratch: merge, filter, rate, sort, index, then announce. Posters
// that aren't in valid stay only while their user is online.
void PostersScreen::reload()
{
    State& s = st();
    if (!s.setedCams)
        return;
    QList<BroadcastPtr> merged;
    QHash<QString, int> at;
    // Keeps one record per user; a later one takes the earlier one's place. As valid is put in
    // second, its record wins: posters A, B and valid B2, C give A, B2, C.
    const auto put = [&merged, &at](const BroadcastPtr& b) {
        const QString uid = uidOf(*b);
        const auto it = at.constFind(uid);
        if (it == at.cend()) {
            at.insert(uid, int(merged.size()));
            merged.append(b);
        } else {
            merged[*it] = b;
        }
    };
    for (const BroadcastPtr& b : std::as_const(s.posters))
        put(b);
    for (const BroadcastPtr& b : std::as_const(s.valid))
        put(b);
    QList<BroadcastPtr> kept;
    kept.reserve(merged.size());
    for (const BroadcastPtr& b : std::as_const(merged)) {
        const QString uid = uidOf(*b);
        if (!SwipeMenuFilters::checkBroadcast(*b) || b->hidden())
            continue;
        if (!s.valid.contains(uid) && !Online::check(uid))
            continue;
        setBroadcastSortRating(*b);
        kept.append(b);
    }
    // Stable, so posters with equal ratings keep their order and don't swap places at each quiet
    // re-sort.
    std::stable_sort(kept.begin(), kept.end(), [](const BroadcastPtr& a, const BroadcastPtr& b) {
        return a->sortRating() > b->sortRating();
    });
    s.posters = std::move(kept);
    reindex();
    emit notifier()->postersReset();
    // Forced, because a re-sort may have removed posters while allPhotoLoaded is still set, which
    // would stop an unforced check.
    FunctionUtils::callLater(&checkPhotoAddForced, 0);
    scheduleQuietReload();
}

// force skips the tests for location, allPhotoLoaded and photoLoading, but not those for a
// finished fill, the camera filter and the space left.
void PostersScreen::checkPhotoAdd(bool force)
{
    State& s = st();
    if (!s.setedCams || SwipeMenuFilters::onlyWithCam())
        return;
    if (!force && (NavigationLogic::location() != NavigationLogic::POSTERS || s.allPhotoLoaded ||
                   s.photoLoading))
        return;
    // Another page is due when less than six rows are left below the window: at a row height of
    // 100, 500 left asks for one and 600 doesn't. Without a screen there is nothing to measure and
    // the page is added.
    if (const PostersScreen* screen = s.screen) {
        if (screen->remainingBelow() >= 6.0 * screen->rowHeight())
            return;
    }
    addPage();
}

// Users already in the pool become posters at once, however many they are; the others are noted
// and fetched 20 at a time. Of 45 noted ids the first 20 are requested, and a later pass works out
// anew what is missing.
void PostersScreen::addPage()
{
    State& s = st();
    QStringList noted;
    for (const QString& id : SwipeMenuFilters::getFiltered(s.photoIndex)) {
        if (getBroadcast(id, true) || s.posterIndex.contains(id) || noted.contains(id))
            continue;
        if (const UserPtr u = PoolUsers::pooled(id))
            addNoCamBroadcast(u);
        else
            noted.append(id);
    }
    // A forced call can get here while a request is out. It may add pooled users, but must not
    // send a second request.
    if (s.photoLoading)
        return;
    if (noted.isEmpty()) {
        s.allPhotoLoaded = true;
        return;
    }
    s.photoLoading = true;
    const quint64 generation = s.fillGeneration;
    UserLoader::loadUsers(
        noted.mid(0, addInOneCall), [generation](const UserLoader::UsersMap& users) {
            State& s = st();
            // Leaves photoLoading alone, since it now belongs to the newer fill, which clears it
            // at its end.
            if (s.fillGeneration != generation)
                return;
            for (const UserPtr& u : users) {
                // Checked again because a user may have gone live or been listed, or the filters
                // may have changed, while the request was out.
                if (!u || getBroadcast(u->iid(), true) || s.posterIndex.contains(u->iid()) ||
                    !SwipeMenuFilters::checkUser(*u))
                    continue;
                addNoCamBroadcast(u);
            }
            s.photoLoading = false;
            FunctionUtils::callLater(&checkPhotoAddLater, 0);
        });
}

bool PostersScreen::allPhotoLoaded()
{
    return st().allPhotoLoaded;
}

void PostersScreen::setAllPhotoLoaded(bool v)
{
    st().allPhotoLoaded = v;
}

bool PostersScreen::photoLoading()
{
    return st().photoLoading;
}

void PostersScreen::setPhotoLoading(bool v)
{
    st().photoLoading = v;
}

bool PostersScreen::fillUnderWay()
{
    return st().tempCams.has_value();
}

QString PostersScreen::screenState()
{
    return st().screenState;
}

// Both flags are cleared before reload, so that the check it schedules can send a request under
// the new filters.
void PostersScreen::filtersApplied()
{
    st().photoLoading = false;
    st().allPhotoLoaded = false;
    reload();
}

// Goes back to the state before the first fill. The screen item still exists, so its pointer is
// carried over; the installed services are dropped as well, and the hooks stay empty until
// installServices is called again.
void PostersScreen::reset()
{
    SwipeMenuFilters::reset();
    QPointer<PostersScreen> screen = st().screen;
    st() = State{};
    st().screen = screen;
}

namespace {
const ModuleReset registered{ResetOrder::PostersScreen, &PostersScreen::reset};
} // namespace

} // namespace lumo
