/*
 * Asks the profile service for batches of users over a connection whose calls return no result,
 * and pairs each answer with its request by id. loadUsers files the callback in m_requests;
 * onLoadUsers, onErrorLoadUsers or sweep takes it out again, and whichever comes first calls it,
 * so it runs at most once. Apart from that, onStatus watches the connection and schedules
 * connectToAMS after a loss.
 */
#include "module/users/AMSUserLoader.h"

#include "module/users/Fields.h"
#include "module/users/My.h"
#include "module/users/PoolUsers.h"
#include "platform/time/Clock.h"
#include "platform/time/Random.h"

namespace lumo {

AMSUserLoader::AMSUserLoader(ProfileConnection* connection, QString serviceAddress)
    : m_connection(connection), m_address(std::move(serviceAddress))
{
    m_reconnect.setSingleShot(true);
    QObject::connect(&m_reconnect, &zb::time::Timer::timeout, &m_reconnect,
                     [this] { connectToAMS(); });
    m_sweep.setInterval(SWEEP_INTERVAL_MS);
    QObject::connect(&m_sweep, &zb::time::Timer::timeout, &m_sweep, [this] { sweep(); });
    m_sweep.start();
}

AMSUserLoader::~AMSUserLoader() = default;

void AMSUserLoader::connectToAMS()
{
    // A direct call replaces a pending retry.
    m_reconnect.stop();
    if (m_connection->isConnected())
        return;
    QString instance = QStringLiteral("_definst_");
    // Splits the English group about evenly between two instances.
    if (My::langGroup() == QLatin1String("en"))
        instance =
            zb::time::random().uniform() > 0.5 ? QStringLiteral("en_1") : QStringLiteral("en");
    m_connection->connect(m_address + u'/' + instance);
}

bool AMSUserLoader::isConnected() const
{
    return m_connection->isConnected();
}

void AMSUserLoader::loadUsers(const QStringList& ids,
                              std::function<void(std::optional<QVariantMap>)> done)
{
    const QString me = My::info() ? My::info()->iid() : QStringLiteral("n");
    const qint64 now = zb::time::now();
    // Two requests in one millisecond would share an id and one reply would be lost.
    qint64 stamp = now;
    // With the prefix "7" at time 1000 the first id is "71000" and a second one in the same
    // millisecond is "71001".
    QString requestId = me + QString::number(stamp);
    while (m_requests.contains(requestId))
        requestId = me + QString::number(++stamp);
    // Filed before the call, so that an answer arriving during it finds its request. The time kept
    // is now, not the raised stamp, because expiry measures real age.
    m_requests.insert(requestId, Request{now, std::move(done)});
    QVariantList idList;
    idList.reserve(ids.size());
    for (const QString& uid : ids)
        idList.append(uid);
    m_connection->call(QStringLiteral("loadUsers"), {QVariant(idList), requestId});
}

void AMSUserLoader::onLoadUsers(const QVariant& users, const QVariant& requestId)
{
    const auto id = fields::text(requestId);
    if (!id)
        return;
    const auto it = m_requests.find(*id);
    // An answer that comes after the request expired is dropped here.
    if (it == m_requests.end())
        return;
    // Taken out before the callback runs, since that may call loadUsers and change the table under
    // the iterator.
    Request request = std::move(*it);
    m_requests.erase(it);
    if (request.done)
        request.done(fields::map(users));
}

void AMSUserLoader::onErrorLoadUsers(const QVariant& requestId)
{
    const auto id = fields::text(requestId);
    if (!id)
        return;
    const auto it = m_requests.find(*id);
    if (it == m_requests.end())
        return;
    Request request = std::move(*it);
    m_requests.erase(it);
    if (request.done)
        request.done(std::nullopt);
}

void AMSUserLoader::u(const QVariant& id)
{
    const auto uid = fields::text(id);
    if (!uid || uid->isEmpty())
        return;
    // The user's own id revalidates the showcase; another id is removed from the pool.
    if (My::info() && My::info()->iid() == *uid)
        My::info()->validateShowcase();
    else
        PoolUsers::deleteUser(*uid);
}

void AMSUserLoader::onStatus(const QString& code)
{
    if (code == QLatin1String("NetConnection.Connect.Success")) {
        m_reconnect.stop();
        return;
    }
    const bool lost = code == QLatin1String("NetConnection.Connect.Failed") ||
                      code == QLatin1String("NetConnection.Connect.Rejected") ||
                      code == QLatin1String("NetStream.Connect.AppShutdown") ||
                      code == QLatin1String("NetConnection.Connect.Closed");
    // Without a callback from setAllowReconnect there is no retry.
    if (!lost || !m_allowReconnect || !m_allowReconnect())
        return;
    ++m_reconnectedCount;
    const double r = zb::time::random().uniform();
    // The upper bound cycles with the count: 8 s for the first loss, 20 s for the fourth, 4 s for
    // the fifth. The random factor picks a wait below it, which spreads clients out. The count is
    // not reset on success.
    m_reconnect.start(qint64((m_reconnectedCount % 5 + 1) * 4000 * r));
}

void AMSUserLoader::sweep()
{
    const qint64 now = zb::time::now();
    // Callbacks are collected first and run after the loop, because one that calls loadUsers would
    // change the table being walked.
    QList<std::function<void(std::optional<QVariantMap>)>> expired;
    for (auto it = m_requests.begin(); it != m_requests.end();) {
        // Checked once per sweep, so a request can outlive EXPIRY_MS: sent 20 s before one sweep,
        // it stays and expires at the next, 80 s old.
        if (now - it->time > EXPIRY_MS) {
            expired.append(std::move(it->done));
            it = m_requests.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto& done : expired) {
        if (done)
            done(std::nullopt);
    }
}

} // namespace lumo
