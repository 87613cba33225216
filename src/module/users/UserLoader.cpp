/*
 * Gathers user loads and sends them to the profile service in batches, answering from the pool
 * where it can. Pooled and guest ids are served at once; the others wait in the shared State, as
 * single loads or as packs, until the timer fires sendBatch. The reply puts records into the pool,
 * and the callbacks are then served from there. The timer exists only after start; requests made
 * earlier just wait.
 */
#include "module/users/UserLoader.h"

#include "module/core/ModuleState.h"
#include "module/users/Fields.h"
#include "module/users/PoolUsers.h"
#include "platform/time/Clock.h"
#include "platform/time/Timer.h"

#include <algorithm>
#include <list>
#include <memory>

#include <QSet>

namespace lumo {

namespace {

// ids holds just what was not pooled when asked; result starts with the users found then and is
// completed by fillPack.
struct Pack {
    QStringList ids;
    UserLoader::PackCallback callback;
    UserLoader::UsersMap result;
};
using PackPtr = std::shared_ptr<Pack>;

// Single loads keep their order of arrival per id.
struct Queue {
    // Keys of byId and entries of order match one to one, so code that removes an id must take it
    // from both.
    QHash<QString, QList<UserLoader::UserCallback>> byId;
    QStringList order;

    void append(const QString& id, UserLoader::UserCallback cb)
    {
        auto it = byId.find(id);
        if (it == byId.end()) {
            order.append(id);
            it = byId.insert(id, {});
        }
        it->append(std::move(cb));
    }
    bool isEmpty() const { return byId.isEmpty(); }
};

struct State {
    ProfileTransport* transport = nullptr;
    UserLoader::MainLink main;
    Queue queue;
    std::list<PackPtr> packs;
    std::unique_ptr<zb::time::Timer> timer;
    qint64 startedAt = 0; // batches leave on the half seconds counted from here
};

State& st()
{
    static State s;
    return s;
}

// Arms the batch timer for the next half second while a request waits; an idle loader
// wakes nobody.
void armIfWaiting()
{
    State& s = st();
    if (!s.timer || s.timer->isActive() || (s.queue.isEmpty() && s.packs.empty()))
        return;
    const qint64 interval = UserLoader::BATCH_INTERVAL_MS;
    // Waits out the rest of the current interval: with 500 ms and 1300 elapsed, 200 remain;
    // exactly on a boundary it is a full 500. The max keeps a negative elapsed time from
    // lengthening the wait.
    const qint64 elapsed = std::max<qint64>(0, zb::time::now() - s.startedAt);
    s.timer->start(interval - elapsed % interval);
}

UserPtr makeGuest(const QString& id)
{
    // A guest needs no server: the record is made from its id alone, reusing one still held
    // elsewhere so that the id keeps a single object.
    UserPtr u = PoolUsers::findLive(id);
    if (!u)
        u = User::make(id);
    u->setName(User::generateGuestName(id));
    u->setCountry(QStringLiteral("en"));
    PoolUsers::addUser(u);
    return u;
}

void fillPack(Pack& pack)
{
    // An id that did not arrive is left out of result, which is how the pack's caller learns of
    // it.
    for (const QString& id : std::as_const(pack.ids)) {
        if (const UserPtr u = PoolUsers::pooled(id))
            pack.result.insert(id, u);
    }
}

bool allPooled(const Pack& pack)
{
    for (const QString& id : pack.ids) {
        if (!PoolUsers::pooled(id))
            return false;
    }
    return true;
}

void callSingles(const QList<UserLoader::UserCallback>& callbacks, const UserPtr& user)
{
    for (const auto& cb : callbacks) {
        if (cb)
            cb(user);
    }
}

void onBatchDone(const QSet<QString>& asked, Queue batchQueue, std::list<PackPtr> batchPacks,
                 const std::optional<QVariantMap>& reply)
{
    // The reply's records go into the pool before a callback runs, so a callback can find the
    // whole batch there. Without a reply the requests are still answered, not queued again:
    // singles get the pooled user or null, packs whatever they have.
    if (reply) {
        for (auto it = reply->cbegin(); it != reply->cend(); ++it) {
            // Only ids this batch asked for; anything else in a reply is not ours to take.
            if (!asked.contains(it.key()))
                continue;
            const auto object = fields::map(it.value());
            if (!object)
                continue;
            PoolUsers::addUser(User::createFromGAE(*object, it.key()));
        }
    }
    for (const QString& id : std::as_const(batchQueue.order))
        callSingles(batchQueue.byId.value(id), PoolUsers::pooled(id));
    for (const PackPtr& pack : batchPacks) {
        fillPack(*pack);
        if (pack->callback)
            pack->callback(pack->result);
    }
    if (!reply)
        return;

    // Loads queued after the batch left may already be served by its reply.
    State& s = st();
    // Iterates over a copy, as the loop shrinks order and callbacks may queue more loads.
    const QStringList waiting = s.queue.order;
    for (const QString& id : waiting) {
        const UserPtr u = PoolUsers::pooled(id);
        if (!u)
            continue;
        const auto callbacks = s.queue.byId.take(id);
        s.queue.order.removeOne(id);
        callSingles(callbacks, u);
    }
    for (auto it = s.packs.begin(); it != s.packs.end();) {
        const PackPtr pack = *it;
        if (allPooled(*pack)) {
            // Taken off the list first, so a callback that adds packs does not meet this one
            // again; the local shared pointer keeps it alive.
            it = s.packs.erase(it);
            fillPack(*pack);
            if (pack->callback)
                pack->callback(pack->result);
        } else {
            ++it;
        }
    }
}

} // namespace

void UserLoader::start(ProfileTransport* transport)
{
    State& s = st();
    s.transport = transport;
    // A second start swaps only the transport; the timer and its time grid stay. Requests queued
    // before the first start are armed at the end of this block.
    if (!s.timer) {
        s.timer = std::make_unique<zb::time::Timer>();
        s.timer->setSingleShot(true);
        s.startedAt = zb::time::now();
        QObject::connect(s.timer.get(), &zb::time::Timer::timeout, s.timer.get(), [] {
            UserLoader::sendBatch();
            // A batch that could not leave (service down) waits for the next half second.
            armIfWaiting();
        });
        armIfWaiting();
    }
}

void UserLoader::setTransport(ProfileTransport* transport)
{
    st().transport = transport;
}

void UserLoader::setMainLink(MainLink link)
{
    st().main = std::move(link);
}

void UserLoader::reset()
{
    // Destroys the timer and drops waiting requests without calling their callbacks; start is
    // needed again before batches leave.
    st() = State();
}

// For pooled and guest ids the callback runs before load returns; for others it runs later, from a
// batch.
void UserLoader::load(const QString& id, UserCallback callback)
{
    if (const UserPtr u = PoolUsers::pooled(id)) {
        if (callback)
            callback(u);
        return;
    }
    if (User::isGuest(id)) {
        const UserPtr u = makeGuest(id);
        if (callback)
            callback(u);
        return;
    }
    st().queue.append(id, std::move(callback));
    armIfWaiting();
}

// A map contributes its keys, a list its text entries; anything else gives an empty list, whose
// callback runs at once with an empty result.
std::optional<QStringList> UserLoader::loadUsers(const QVariant& ids, PackCallback callback)
{
    QStringList wanted;
    if (const auto m = fields::map(ids)) {
        wanted = m->keys();
    } else if (const auto l = fields::list(ids)) {
        for (const QVariant& entry : *l) {
            if (const auto id = fields::text(entry))
                wanted.append(*id);
        }
    }
    return loadUsers(wanted, std::move(callback));
}

// A nullopt return means the callback has already run; otherwise the returned ids are those still
// to be fetched, each once, and the callback waits for them.
std::optional<QStringList> UserLoader::loadUsers(const QStringList& ids, PackCallback callback)
{
    UsersMap result;
    QStringList missing;
    for (const QString& id : ids) {
        if (const UserPtr u = PoolUsers::pooled(id))
            result.insert(id, u);
        else if (User::isGuest(id))
            result.insert(id, makeGuest(id));
        else if (!missing.contains(id))
            missing.append(id);
    }
    if (missing.isEmpty()) {
        if (callback)
            callback(result);
        return std::nullopt;
    }
    auto pack = std::make_shared<Pack>();
    pack->ids = missing;
    pack->callback = std::move(callback);
    pack->result = std::move(result);
    st().packs.push_back(std::move(pack));
    armIfWaiting();
    return missing;
}

void UserLoader::silentLoad(const QString& id)
{
    load(id, [](const UserPtr&) {});
}

void UserLoader::updateMe()
{
    const MainLink& main = st().main;
    if (main.connected && main.call && main.connected())
        main.call(QStringLiteral("uncacheUser"), {});
}

void UserLoader::sendBatch()
{
    State& s = st();
    if (!s.transport || !s.transport->isConnected())
        return;
    QStringList ids;
    QSet<QString> asked;
    for (const QString& id : std::as_const(s.queue.order)) {
        if (!asked.contains(id)) {
            asked.insert(id);
            ids.append(id);
        }
    }
    for (const PackPtr& pack : s.packs) {
        for (const QString& id : std::as_const(pack->ids)) {
            if (!asked.contains(id)) {
                asked.insert(id);
                ids.append(id);
            }
        }
    }
    if (ids.isEmpty())
        return;
    // Emptied before the transport is called: requests made while this batch is under way, even
    // from its callbacks, collect for the next one.
    Queue batchQueue = std::exchange(s.queue, Queue());
    std::list<PackPtr> batchPacks = std::exchange(s.packs, {});
    s.transport->loadUsers(
        ids, [asked, batchQueue = std::move(batchQueue),
              batchPacks = std::move(batchPacks)](std::optional<QVariantMap> reply) mutable {
            onBatchDone(asked, std::move(batchQueue), std::move(batchPacks), reply);
        });
}

bool UserLoader::batchArmed()
{
    return st().timer && st().timer->isActive();
}

int UserLoader::queuedIds()
{
    return int(st().queue.byId.size());
}

int UserLoader::queuedPacks()
{
    return int(st().packs.size());
}

namespace {
const ModuleReset registered{ResetOrder::UserLoader, &UserLoader::reset};
} // namespace

} // namespace lumo
