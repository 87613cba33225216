/*
 * Fetches log pages from the log service over a connection that is opened by the first request and
 * replaced when the session changes. getLogs() and getNewLogs() both fill a Request and pass it to
 * request(), which sends it on a live connection of the same session or queues it and connects.
 * onStatus() sends the queue on success and drops it with the connection on a loss. Replies return
 * through the responder made in send() and are turned into lines by readReply(). All of this
 * shares one static State.
 */
#include "module/session/side/LoggerClient.h"

#include "module/core/ModuleState.h"
#include "module/core/Settings.h"
#include "module/session/FMSRequest.h"
#include "module/session/side/LogPage.h"
#include "platform/amf/Value.h"
#include "platform/rtmp/Connection.h"

#include <memory>
#include <vector>

namespace lumo {

namespace {

// One queued or outgoing request; a negative page together with a positive since asks for new
// lines instead of a page.
struct Request {
    LoggerClient::Callback callback;
    QString logName;
    int page = 0;
    double since = 0;
};

struct State {
    std::unique_ptr<zb::rtmp::Connection> connection;
    zb::rtmp::ClientObject client; // the service calls nothing on it
    QString session;               // the session the connection was opened with
    std::vector<Request> waiting;
    // The last dropped connection, kept alive because forget() may run inside a signal of that
    // very object.
    std::unique_ptr<zb::rtmp::Connection> retired;
};

State& state()
{
    static State s;
    return s;
}

// Drops the connection. Called from its own loss report too, so it is kept aside until the
// next one goes instead of being destroyed under its caller.
void forget(State& s, bool close)
{
    if (!s.connection)
        return;
    // Disconnected before close(), so a status it raises cannot reach onStatus(), which would
    // clear the queue. request() has already queued its new request when it calls forget().
    QObject::disconnect(s.connection.get(), nullptr, nullptr, nullptr);
    s.connection->setClient(nullptr);
    if (close)
        s.connection->close();
    s.retired = std::move(s.connection);
}

void resetState()
{
    // The State itself is static and survives, so its parts are cleared one by one; here the
    // connection is destroyed at once, not retired.
    State& s = state();
    if (s.connection) {
        s.connection->disconnect();
        s.connection->setClient(nullptr);
        s.connection->close();
        s.connection.reset();
    }
    s.retired.reset();
    s.waiting.clear();
    s.session.clear();
}

const ModuleReset resetLogger(ResetOrder::SideServices, &resetState);

void send(zb::rtmp::Connection& connection, Request request)
{
    // Each reply answers the request that asked for it.
    zb::rtmp::Responder responder;
    // Shared, because the result and status handlers both need the one callback. An error status
    // reaches it as no lines, like an unreadable reply.
    auto callback = std::make_shared<LoggerClient::Callback>(std::move(request.callback));
    responder.result = [callback](const zb::amf::Value& reply) {
        if (*callback)
            (*callback)(LoggerClient::readReply(reply));
    };
    responder.status = [callback](const zb::amf::Value&) {
        if (*callback)
            (*callback)(std::nullopt);
    };
    // getLogs() leaves since at 0 and so takes the second branch whatever its page. getNewLogs()
    // with a since of 0 lands there too and sends "getLogs" with page -1.
    if (request.page < 0 && request.since > 0)
        connection.call(QStringLiteral("getNewLogs"), std::move(responder),
                        {request.logName, request.since});
    else
        connection.call(QStringLiteral("getLogs"), std::move(responder),
                        {request.logName, request.page});
}

void onStatus(const QString& code)
{
    State& s = state();
    if (code == zb::rtmp::code::ConnectSuccess) {
        std::vector<Request> ready;
        // Taken out of the State first, so a request queued while these go out does not change the
        // vector being walked.
        ready.swap(s.waiting);
        for (Request& r : ready)
            send(*s.connection, std::move(r));
        return;
    }
    if (code == zb::rtmp::code::ConnectFailed || code == zb::rtmp::code::ConnectRejected ||
        code == zb::rtmp::code::AppShutdown || code == zb::rtmp::code::ConnectClosed) {
        if (!s.waiting.empty())
            qInfo("log service: %s, %d request(s) not sent", qPrintable(code),
                  int(s.waiting.size()));
        s.waiting.clear();
        // The connection is already lost, so it is not closed again. Clearing it matters: while it
        // is set, request() would go on waiting for an attempt that has ended.
        forget(s, false);
    }
}

void request(Request r)
{
    State& s = state();
    const QString& session = FMSRequest::session();
    if (s.connection && s.connection->isConnected() && s.session == session) {
        send(*s.connection, std::move(r));
        return;
    }
    // Queued before the session check, so requests left from an older session go out with this one
    // on the new connection.
    s.waiting.push_back(std::move(r));
    // Requests that find it closed wait for one attempt; another session needs its own.
    if (s.connection && s.session == session)
        return;
    forget(s, true);
    s.connection = std::make_unique<zb::rtmp::Connection>();
    s.connection->setObjectEncoding(zb::rtmp::Encoding::Amf3);
    s.connection->setClient(&s.client);
    QObject::connect(s.connection.get(), &zb::rtmp::Connection::statusCode, s.connection.get(),
                     &onStatus);
    // Noted before connecting, so requests arriving during the attempt see their own session here
    // and wait for it.
    s.session = session;
    const zb::amf::Value sessionArg =
        session.isNull() ? zb::amf::Value::null() : zb::amf::Value(session);
    if (!s.connection->connectTo(LoggerClient::connectURL(), {sessionArg})) {
        qWarning("log service: \"%s\" is not an rtmp address",
                 qPrintable(LoggerClient::connectURL()));
        s.waiting.clear();
        forget(s, false);
    }
}

} // namespace

QString LoggerClient::connectURL()
{
    QString base = Settings::FMS_URL;
    if (base.endsWith(QLatin1String("/lumo/")))
        base.chop(int(QStringLiteral("lumo/").size()));
    else if (!base.endsWith(u'/'))
        base += u'/';
    return base + QStringLiteral("lumo_logger/nolt");
}

void LoggerClient::getLogs(Callback callback, const QString& logName, int page)
{
    request({std::move(callback), logName, page, 0});
}

void LoggerClient::getNewLogs(Callback callback, const QString& logName, double since)
{
    request({std::move(callback), logName, -1, since});
}

std::optional<QStringList> LoggerClient::readReply(const zb::amf::Value& reply)
{
    if (reply.type() == zb::amf::Type::ByteArray) {
        const logpage::Decoded page = logpage::decode(reply.toByteArray());
        if (!page.lines)
            qInfo("log service: a page could not be read: %s",
                  qPrintable(logpage::describe(page.error)));
        // Empty when decoding failed, so the caller gets no lines rather than part of a page.
        return page.lines;
    }
    if (!reply.isArray())
        return std::nullopt;
    const auto array = reply.asArray();
    QStringList lines;
    lines.reserve(qsizetype(array->dense.size()));
    for (const zb::amf::Value& line : array->dense) {
        // One entry that is not text voids the whole reply, so a caller does not get a list with
        // silent gaps.
        if (!line.isString())
            return std::nullopt;
        lines.append(line.toString());
    }
    return lines;
}

bool LoggerClient::hasConnection()
{
    // True during a connection attempt as well, not just once it is up.
    return state().connection != nullptr;
}

int LoggerClient::waiting()
{
    return int(state().waiting.size());
}

zb::rtmp::Connection* LoggerClient::connection()
{
    return state().connection.get();
}

void LoggerClient::reset()
{
    resetState();
}

} // namespace lumo
