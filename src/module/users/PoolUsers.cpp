/*
 * Keeps shared user records by id, so that code asking for the same id gets the same record.
 * start() adds the nobody user and a timer that runs clean(), which removes idle records nobody
 * else holds. A record deleted while still held moves to a weak list, where findLive() can find it
 * again.
 */
#include "module/users/PoolUsers.h"

#include "module/core/ModuleState.h"
#include "module/users/My.h"
#include "module/users/Online.h"
#include "platform/time/Clock.h"
#include "platform/time/Timer.h"

#include <memory>

#include <malloc.h>

namespace lumo {

namespace {

const QString NOBODY = QStringLiteral("n");

struct Pool {
    QHash<QString, UserPtr> users;
    // Records dropped from the pool by deleteUser while someone may still hold them.
    QHash<QString, std::weak_ptr<User>> dropped;
    // Goes up with each addUser() call and down with each record clean() removes. It is compared
    // with CLEAN_ABOVE and is not the size of users.
    int length = 0;
    std::unique_ptr<zb::time::Timer> timer;
};

Pool& pool()
{
    static Pool p;
    return p;
}

} // namespace

void PoolUsers::start()
{
    Pool& p = pool();
    // Reuses a nobody record that is still held somewhere, rather than making a second one.
    addUser(findLive(NOBODY) ? findLive(NOBODY) : User::make(NOBODY));
    if (!p.timer) {
        p.timer = std::make_unique<zb::time::Timer>();
        p.timer->setInterval(CLEAN_INTERVAL_MS);
        QObject::connect(p.timer.get(), &zb::time::Timer::timeout, p.timer.get(),
                         &PoolUsers::clean);
        p.timer->start();
    }
}

void PoolUsers::reset()
{
    Pool& p = pool();
    p.timer.reset();
    p.users.clear();
    p.dropped.clear();
    p.length = 0;
}

// Replaces a record already pooled under the id. The dropped entry goes, since the id is live in
// the pool again.
void PoolUsers::addUser(const UserPtr& user)
{
    Pool& p = pool();
    ++p.length;
    if (!user || user->iid().isEmpty())
        return;
    user->setOnline(Online::check(user->iid()));
    p.users.insert(user->iid(), user);
    p.dropped.remove(user->iid());
}

// Refreshes the last activity, which puts off cleaning; pooled() reads without that effect.
UserPtr PoolUsers::getUser(const QString& id)
{
    const UserPtr& me = My::info();
    if (me && me->iid() == id)
        return me;
    UserPtr u = pooled(id);
    if (u)
        u->setLastActivity(zb::time::now());
    return u;
}

// The empty record is not added to the pool here.
UserPtr PoolUsers::getUserOrEmptyModel(const QString& id)
{
    UserPtr u = getUser(id);
    return u ? u : User::make(id);
}

UserPtr PoolUsers::pooled(const QString& id)
{
    return pool().users.value(id);
}

// Looks in the pool first, then among the dropped records; an entry whose record is gone is erased
// on the way.
UserPtr PoolUsers::findLive(const QString& id)
{
    Pool& p = pool();
    if (UserPtr u = p.users.value(id))
        return u;
    const auto it = p.dropped.find(id);
    if (it == p.dropped.end())
        return {};
    UserPtr u = it->lock();
    if (!u)
        p.dropped.erase(it);
    return u;
}

void PoolUsers::deleteUser(const QString& id)
{
    if (id == NOBODY)
        return;
    Pool& p = pool();
    const auto it = p.users.find(id);
    if (it == p.users.end())
        return;
    // A count above 1 means someone besides the pool holds the record.
    if (it->use_count() > 1)
        p.dropped.insert(id, *it);
    p.users.erase(it);
}

int PoolUsers::length()
{
    return pool().length;
}

const QHash<QString, UserPtr>& PoolUsers::users()
{
    return pool().users;
}

// Does nothing until length exceeds CLEAN_ABOVE.
void PoolUsers::clean()
{
    Pool& p = pool();
    if (p.length <= CLEAN_ABOVE)
        return;
    const qint64 now = zb::time::now();
    const UserPtr& me = My::info();
    for (auto it = p.users.begin(); it != p.users.end();) {
        // Must stay a reference: a copy would raise use_count() to 2 and nothing would ever be
        // removed.
        const UserPtr& u = *it;
        // Held elsewhere (a screen, the signed-in record, a pending callback): keep it, so
        // the id never gets a second record.
        const bool idle = now - u->lastActivity() > IDLE_MS && !Online::check(it.key());
        if (idle && u.use_count() == 1 && u != me && it.key() != NOBODY) {
            it = p.users.erase(it);
            --p.length;
        } else {
            ++it;
        }
    }
    for (auto it = p.dropped.begin(); it != p.dropped.end();)
        it = it->expired() ? p.dropped.erase(it) : std::next(it);
    addUser(findLive(NOBODY) ? findLive(NOBODY) : User::make(NOBODY));
    // Asks glibc to return freed heap memory to the system.
    malloc_trim(0);
}

namespace {
const ModuleReset registered{ResetOrder::PoolUsers, &PoolUsers::reset};
} // namespace

} // namespace lumo
