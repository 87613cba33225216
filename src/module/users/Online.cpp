/*
 * Keeps the set of online user ids and copies it into the online flags of the user records. A sync
 * enters through newUpdateOnlineUsers(), which in one pass builds the new set and a
 * PresenceUpdate, hands the set to setOnlineList() and then emits the update. Single ids can be
 * added or removed between syncs, until the next sync replaces the set.
 */
#include "module/users/Online.h"

#include "module/core/ModuleState.h"
#include "module/core/Settings.h"
#include "module/users/Fields.h"
#include "module/users/My.h"
#include "module/users/PoolUsers.h"
#include "module/users/Server.h"
#include "module/users/UserServices.h"

namespace lumo {

namespace {

struct State {
    QSet<QString> list;
    bool firstLoaded = false;
    std::function<void()> addAllCams;
};

State& st()
{
    static State s;
    return s;
}

bool invisible(const QString& id)
{
    return userServices().isInvisible(id);
}

// The signed-in user may not be in the pool, so that record is tried first. pooled() is used
// because getUser() would mark the record as active and keep it from being cleaned.
UserPtr recordOf(const QString& id)
{
    const UserPtr& me = My::info();
    if (me && me->iid() == id)
        return me;
    return PoolUsers::pooled(id);
}

} // namespace

OnlineNotifier* Online::notifier()
{
    static OnlineNotifier n;
    return &n;
}

// add() and addOnline() take ids unfiltered, so invisibility is asked here on each call.
bool Online::check(const QString& id)
{
    if (invisible(id))
        return false;
    return st().list.contains(id);
}

void Online::add(const QString& id)
{
    st().list.insert(id);
}

// Changes the set without onlineListChanged; only setOnlineList() sends that.
void Online::addOnline(const QString& id)
{
    st().list.insert(id);
    if (const UserPtr u = recordOf(id))
        u->setOnline(true);
}

void Online::offline(const QString& id)
{
    st().list.remove(id);
    if (const UserPtr u = recordOf(id))
        u->setOnline(false);
}

const QSet<QString>& Online::onlineList()
{
    return st().list;
}

// The flags are refreshed even when the set is equal, since check() also depends on invisibility.
// The signed-in user comes last, because the loop may just have set that record to false.
void Online::setOnlineList(QSet<QString> ids)
{
    State& s = st();
    const bool changed = ids != s.list;
    s.list = std::move(ids);
    if (changed) {
        emit notifier()->onlineListChanged();
        // Carries no values; listeners read onlineList() instead.
        emit notifier()->fieldChanged(QStringLiteral("onlineList"), {}, {});
    }
    for (const UserPtr& u : PoolUsers::users())
        u->setOnline(check(u->iid()));
    if (const UserPtr& me = My::info())
        me->setOnline(true);
}

bool Online::firstLoaded()
{
    return st().firstLoaded;
}

// Must be set before the first update, the only one that runs it.
void Online::setAddAllCams(std::function<void()> action)
{
    st().addAllCams = std::move(action);
}

void Online::newUpdateOnlineUsers(const QVariantMap& online, double serverTime, int totalCount,
                                  const QVariantMap& photoPosters)
{
    Settings::numInLivingroom = totalCount;
    PresenceUpdate update;
    update.totalCount = totalCount;
    update.photoPosters = photoPosters;

    const QString myId = My::info() ? My::info()->iid() : QString();
    QSet<QString> next;
    next.reserve(st().list.size());
    update.allRoomsVsUsersID.reserve(online.size());
    update.viewers.reserve(online.size());
    for (auto room = online.cbegin(); room != online.cend(); ++room) {
        const QVariant& value = room.value();
        // A room whose value is not a list is left out of the update altogether.
        if (!fields::isList(value))
            continue;
        const QVariantList entries = value.toList();
        const bool ownRoom = room.key() == myId;
        QStringList visible;
        visible.reserve(entries.size());
        // Entry 0 is the viewer count, so ids start at 1. For [5, "b", "", "c"] with c invisible,
        // viewers is 5 and only b is visible; in the user's own room myViewers gets both b and c.
        for (qsizetype i = 1; i < entries.size(); ++i) {
            const auto id = fields::text(entries.at(i));
            if (!id || id->isEmpty())
                continue;
            if (ownRoom)
                update.myViewers.append(*id);
            if (invisible(*id))
                continue;
            visible.append(*id);
            next.insert(*id);
        }
        update.viewers.insert(room.key(),
                              entries.isEmpty() ? 0 : fields::integer(entries.first()).value_or(0));
        update.allRoomsVsUsersID.insert(room.key(), std::move(visible));
    }

    // Set, flags and server time are in place before presenceUpdated, so its slots see matching
    // data.
    setOnlineList(std::move(next));
    Server::setTime(serverTime);

    State& s = st();
    update.first = !s.firstLoaded;
    emit notifier()->presenceUpdated(update);
    if (update.first) {
        s.firstLoaded = true;
        emit notifier()->firstLoadedChanged();
        emit notifier()->fieldChanged(QStringLiteral("firstLoaded"), false, true);
        // Taken out before the call, so it cannot run twice.
        if (auto action = std::exchange(s.addAllCams, nullptr))
            action();
    }
}

// Also drops a waiting action, and the next update counts as the first again.
void Online::reset()
{
    st() = State();
}

namespace {
const ModuleReset registered{ResetOrder::Online, &Online::reset};
} // namespace

} // namespace lumo
