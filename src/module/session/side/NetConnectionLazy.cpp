/*
 * Holds a connection that opens when a command is sent and closes after a spell without commands.
 * call() sends at once when connected, otherwise it queues the command and starts an attempt;
 * onStatus() empties the queue on success and starts the retry timer on a loss. m_actived marks
 * the time between a call() and the next close(), and nothing connects or retries outside it.
 * Commands that are given up are reported through callFailed.
 */
#include "module/session/side/NetConnectionLazy.h"

namespace lumo {

namespace {

bool isLoss(const QString& code)
{
    return code == zb::rtmp::code::ConnectFailed || code == zb::rtmp::code::ConnectRejected ||
           code == zb::rtmp::code::AppShutdown || code == zb::rtmp::code::ConnectClosed;
}

} // namespace

NetConnectionLazy::NetConnectionLazy(QString url, std::function<zb::rtmp::Args()> connectArgs,
                                     QObject* parent)
    : QObject(parent), m_url(std::move(url)), m_connectArgs(std::move(connectArgs)),
      m_connection(std::make_unique<zb::rtmp::Connection>())
{
    m_connection->setObjectEncoding(zb::rtmp::Encoding::Amf3);
    m_connection->setClient(&m_client);
    QObject::connect(m_connection.get(), &zb::rtmp::Connection::statusCode, this,
                     &NetConnectionLazy::onStatus);
    m_idle.setSingleShot(true);
    QObject::connect(&m_idle, &zb::time::Timer::timeout, this, &NetConnectionLazy::idleDue);
    m_retry.setSingleShot(true);
    QObject::connect(&m_retry, &zb::time::Timer::timeout, this, [this] { connect(m_url); });
}

NetConnectionLazy::~NetConnectionLazy()
{
    // Before close(), so that no status reaches onStatus() of an object already being destroyed.
    QObject::disconnect(m_connection.get(), nullptr, this, nullptr);
    m_connection->close();
    m_connection->setClient(nullptr);
}

void NetConnectionLazy::call(const QString& command, zb::rtmp::Responder responder,
                             zb::rtmp::Args args)
{
    m_idle.start(IDLE_CLOSE_MS);
    // Must be set before connect(), which returns at once without it.
    m_actived = true;
    Call c{command, std::move(responder), std::move(args)};
    if (m_connection->isConnected()) {
        send(c);
        return;
    }
    if (int(m_calls.size()) >= MAX_WAITING) {
        fail(m_calls.front(), QStringLiteral("pushed out by newer calls"));
        m_calls.erase(m_calls.begin());
    }
    m_calls.push_back(std::move(c));
    // One attempt at a time: calls that arrive meanwhile wait for it.
    if (!m_connecting) {
        // A waiting retry would otherwise fire during the attempt started here and begin a second
        // one.
        m_retry.stop();
        connect(m_url);
    }
}

void NetConnectionLazy::connect(const QString& url, const zb::rtmp::Args& args)
{
    if (!m_actived)
        return;
    // Explicit arguments win; without them the function is asked again at each attempt, so a retry
    // does not repeat outdated values.
    const zb::rtmp::Args connectArgs = args.empty() && m_connectArgs ? m_connectArgs() : args;
    // A refused address leaves m_connecting false and the calls queued, so the next call() tries
    // again.
    m_connecting = m_connection->connectTo(url, connectArgs);
    if (!m_connecting)
        qWarning("side connection: \"%s\" is not an rtmp address", qPrintable(url));
}

void NetConnectionLazy::close()
{
    // Cleared before the connection closes, so the resulting loss status does not start a retry.
    m_actived = false;
    m_connecting = false;
    std::vector<Call> dropped;
    // Moved out first, so a slot on callFailed that changes m_calls does not disturb the loop.
    dropped.swap(m_calls);
    for (const Call& c : dropped)
        fail(c, QStringLiteral("the connection was closed"));
    m_idle.stop();
    m_retry.stop();
    m_connection->close();
}

void NetConnectionLazy::idleDue()
{
    // Calls that never reached the service are evidence a user sent: they wait on.
    if (!m_calls.empty()) {
        m_idle.start(IDLE_CLOSE_MS);
        return;
    }
    close();
}

void NetConnectionLazy::onStatus(const QString& code)
{
    if (code == zb::rtmp::code::ConnectSuccess) {
        m_connecting = false;
        m_retry.stop();
        if (!m_actived)
            return;
        std::vector<Call> ready;
        ready.swap(m_calls);
        for (Call& c : ready)
            send(c);
        return;
    }
    if (!isLoss(code))
        return;
    // The queue is left alone: waiting calls go out after a later attempt succeeds.
    m_connecting = false;
    if (m_actived)
        m_retry.start(RETRY_MS);
}

void NetConnectionLazy::send(Call& c)
{
    // A negative result means the command did not go out; it is reported and not queued again.
    if (m_connection->call(c.command, std::move(c.responder), c.args) < 0)
        fail(c, QStringLiteral("the connection is down"));
}

void NetConnectionLazy::fail(const Call& c, const QString& why)
{
    qWarning("side connection %s: \"%s\" not sent: %s", qPrintable(m_url), qPrintable(c.command),
             qPrintable(why));
    emit callFailed(c.command, why);
}

} // namespace lumo
