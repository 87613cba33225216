/*
 * Fills the drawer's two people blocks: the followed users who are online and the other people in
 * the current room. Both loads are static: they gather ids, set the state at once, then ask
 * UserLoader for the profiles and draw from its answer. The block is looked up through a shared
 * pointer that the newest instance sets in its constructor, so without a drawer the load still
 * runs and just the drawing is skipped. Each load takes a number from its counter in the same
 * shared state, and an answer carrying an older number is ignored.
 */
#include "module/screens/lists/DrawerSubscriptionList.h"

#include "module/core/ModuleState.h"
#include "module/game/Buffs.h"
#include "module/lang/Str.h"
#include "module/screens/catalogue/PostersScreen.h"
#include "module/screens/lists/ListActions.h"
#include "module/screens/room/RoomScreen.h"
#include "module/session/FMSResponse.h"
#include "module/users/My.h"
#include "module/users/Online.h"
#include "module/users/UserLoader.h"

#include <algorithm>
#include <limits>

#include <QPointer>

namespace lumo {

namespace {

struct State {
    QPointer<DrawerSubscriptionList> subscriptions;
    QPointer<DrawerViewersList> viewers;
    // The newest load of each block; answers of older ones are stale.
    quint64 followedRequest = 0;
    quint64 viewersRequest = 0;
};
State& st()
{
    static State s;
    return s;
}

// Highest experience first. The sort is stable, so users with equal experience keep the order they
// came in.
void byExperience(QList<UserPtr>& users)
{
    std::stable_sort(users.begin(), users.end(), [](const UserPtr& a, const UserPtr& b) {
        return a->experience() > b->experience();
    });
}

} // namespace

// The followed users.

DrawerSubscriptionList::DrawerSubscriptionList(QQuickItem* parent) : DrawerUserBlock(parent)
{
    st().subscriptions = this;
}

DrawerSubscriptionList::~DrawerSubscriptionList()
{
    // A newer block may have taken the pointer already, so a block clears it only while it is its
    // own. Waiting for QPointer to clear itself would be too late: that happens in the QObject
    // destructor, and until then instance() would hand out a half-destroyed block.
    if (st().subscriptions == this)
        st().subscriptions = nullptr;
}

DrawerSubscriptionList* DrawerSubscriptionList::instance()
{
    return st().subscriptions;
}

void DrawerSubscriptionList::updateOnlineFriendsList()
{
    QStringList online;
    const QVariantMap& friends = My::friends();
    for (auto it = friends.keyBegin(); it != friends.keyEnd(); ++it)
        if (Online::check(*it))
            online << *it;
    if (DrawerSubscriptionList* block = instance()) {
        // The label counts the followed users, not those online: with 40 followed and 3 online it
        // is made from 40. When nobody is online the text is left as it was and just the state
        // changes.
        if (!online.isEmpty()) {
            block->setSpecialText(FMSResponse::formatNumber(My::friendsCount()));
            block->setCurrentState(NORMAL);
        } else {
            block->setCurrentState(EMPTY);
        }
    }
    // Taken even when the list is empty, so that an answer still on its way from an earlier call
    // cannot bring back users who have gone offline.
    const quint64 request = ++st().followedRequest;
    UserLoader::loadUsers(online, [request, online](const UserLoader::UsersMap& loaded) {
        if (request != st().followedRequest)
            return;
        QList<UserPtr> users;
        // The answer is a map, so the order comes from walking the captured ids. An id without a
        // profile in the answer is skipped and leaves no gap.
        for (const QString& id : online)
            if (UserPtr u = loaded.value(id))
                users << u;
        const QList<UserPtr> shown = arrange(std::move(users));
        logShown("following online", shown);
        if (DrawerSubscriptionList* block = instance())
            block->drawUsers(shown);
    });
}

// Splits the users into broadcasting and not, sorts each part and joins them. With A (10, live), B
// (50) and C (30, live) the result is C, A, B: B comes last in spite of the highest experience.
QList<UserPtr> DrawerSubscriptionList::arrange(QList<UserPtr> users)
{
    QList<UserPtr> live, others;
    for (UserPtr& u : users)
        (PostersScreen::getBroadcast(u->iid()) ? live : others) << std::move(u);
    byExperience(live);
    byExperience(others);
    QList<UserPtr> shown = live + others;
    // Hidden users go before the cut to MAX_ROWS, so they take up no row: of seven users with one
    // hidden, five are still shown. Cutting first could leave four.
    shown.removeIf(
        [](const UserPtr& u) { return bool(Buffs::isBuff(u->iid(), Online::INVISIBLE_ACTION)); });
    return shown.mid(0, MAX_ROWS);
}

// drawUsers calls this after the row has its user. A placeholder row has none, and gets NaN in
// place of a number.
void DrawerSubscriptionList::rowDrawn(DrawerItemSubscription* row)
{
    // The viewers of the user's own room, whose id is the user's id.
    row->setViewers(row->user() ? PostersScreen::viewers(row->user()->iid())
                                : std::numeric_limits<double>::quiet_NaN());
}

void DrawerSubscriptionList::validating()
{
    // rowCount() counts slots, and a slot whose row was destroyed gives null, hence the check.
    for (int i = 0; i < rowCount(); ++i)
        if (DrawerItemSubscription* r = row(i))
            r->invalidateState();
}

QString DrawerSubscriptionList::title() const
{
    return Str::getBase(QStringLiteral("drawer_following_online"));
}

QString DrawerSubscriptionList::emptyText() const
{
    return Str::getBase(QStringLiteral("drawer_following_empty"));
}

// Popups are closed before the new one is scheduled, so closeAll cannot take it down. The opening
// waits DrawerAction::DELAY_MS, and is dropped if this block is destroyed in the meantime.
void DrawerSubscriptionList::headerTap()
{
    ListActions::current().slideDrawer();
    ListActions::current().closeAll();
    DrawerAction::later(this, [] { ListActions::current().openMySubscription(); });
}

// Covers the counters of both blocks, which is why DrawerViewersList::reset() just forwards here.
// The block pointers stay, as they follow the lifetime of the blocks.
void DrawerSubscriptionList::reset()
{
    st().followedRequest = 0;
    st().viewersRequest = 0;
}

// The people in the room.

DrawerViewersList::DrawerViewersList(QQuickItem* parent) : DrawerUserBlock(parent)
{
    st().viewers = this;
}

DrawerViewersList::~DrawerViewersList()
{
    if (st().viewers == this)
        st().viewers = nullptr;
}

DrawerViewersList* DrawerViewersList::instance()
{
    return st().viewers;
}

QStringList DrawerViewersList::othersInRoom(QStringList entry, const QString& me,
                                            const QString& owner)
{
    // Taken out at the first place each is found, and only there.
    if (const qsizetype at = entry.indexOf(me); at >= 0)
        entry.removeAt(at);
    // Searched again after the first removal, because that shifts the later positions. When the
    // user owns the room both ids are the same, and this finds something only if the id is listed
    // twice.
    if (const qsizetype at = entry.indexOf(owner); at >= 0)
        entry.removeAt(at);
    return entry;
}

QList<UserPtr> DrawerViewersList::arrange(const QStringList& loaded,
                                          const QHash<QString, UserPtr>& users,
                                          const QString& roomId, const QString& me)
{
    QList<UserPtr> shown;
    // A hidden room takes its people from the room id instead of the loaded list. Profiles still
    // come from the same answer, so a companion missing there is not drawn.
    if (RoomScreen::getRoomTypeFromRoomId(roomId) == RoomScreen::SIMPLE_HIDDEN) {
        for (const QString& id : RoomScreen::getCompanions(roomId))
            if (id != me)
                if (UserPtr u = users.value(id))
                    shown << u;
    } else {
        for (const QString& id : loaded)
            if (UserPtr u = users.value(id))
                shown << u;
    }
    byExperience(shown);
    return shown.mid(0, MAX_ROWS);
}

void DrawerViewersList::usersInRoom(bool updateVsGray)
{
    DrawerViewersList* block = instance();
    const QString roomId = RoomScreen::roomId();
    // Raised before the check for an empty room, so that leaving a room also outdates its load.
    // Otherwise the late answer would draw the old room's people into the emptied block.
    const quint64 request = ++st().viewersRequest;
    if (roomId.isEmpty()) {
        if (block) {
            block->setCurrentState(EMPTY);
            block->drawUsers({});
        }
        return;
    }
    // A copy of the room's entry: the online data itself stays as it came.
    const QStringList entry = RoomScreen::usersInRoom(roomId);
    const QString me = My::info() ? My::info()->iid() : QString();
    const QStringList others = othersInRoom(entry, me, RoomScreen::getOwnerUidFrommRoomId(roomId));
    // Profiles are asked for just the first viewersNum ids, while the label counts everyone: with
    // 12 others, 5 are loaded and the label is made from 12. The later sort by experience
    // therefore orders these five among themselves and does not pick the top five of the room.
    const QStringList first = others.mid(0, viewersNum);
    if (block) {
        // A list of null users: drawUsers needs its length alone to lay out the empty rows, which
        // the real draw then reuses.
        if (updateVsGray)
            block->drawUsers(QList<UserPtr>(first.size()), true);
        if (!others.isEmpty()) {
            block->setSpecialText(FMSResponse::formatNumber(double(others.size())));
            block->setCurrentState(NORMAL);
        } else {
            block->setCurrentState(EMPTY);
        }
    }
    // The room and the user are captured as they were when the load began, so the answer is
    // arranged for the room it was asked for.
    UserLoader::loadUsers(first, [request, first, roomId, me](const UserLoader::UsersMap& loaded) {
        if (request != st().viewersRequest)
            return;
        const QList<UserPtr> shown = arrange(first, loaded, roomId, me);
        logShown("in the room", shown);
        if (DrawerViewersList* b = instance())
            b->drawUsers(shown);
    });
}

QString DrawerViewersList::title() const
{
    return Str::getBase(QStringLiteral("drawer_in_this_room"));
}

QString DrawerViewersList::emptyText() const
{
    return Str::getBase(QStringLiteral("drawer_in_this_room_empty"));
}

void DrawerViewersList::headerTap()
{
    ListActions::current().slideDrawer();
    ListActions::current().closeAll();
    DrawerAction::later(this, [] { ListActions::current().openViewers(); });
}

void DrawerViewersList::reset()
{
    DrawerSubscriptionList::reset();
}

namespace {
// ListActions is reset in this same step, which also cancels a drawer action still waiting.
const ModuleReset registered{ResetOrder::DrawerLists, [] {
                                 DrawerSubscriptionList::reset();
                                 ListActions::reset();
                             }};
} // namespace

} // namespace lumo
