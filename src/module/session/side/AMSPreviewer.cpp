/*
 * Keeps one connection to the preview service, passes the previews it pushes on to the notifier
 * and sends commands the other way. The connection, its timer, the held calls and the notifier
 * live in one State, built on first use and destroyed by a reset. open() notes the session it
 * connects with, and call() compares that with the current one to decide between sending at once
 * and renewing the connection first. onStatus() closes the circle: success sends what was held, a
 * loss drops it and may start the reconnect timer.
 */
#include "module/session/side/AMSPreviewer.h"

#include "module/core/ModuleState.h"
#include "module/session/FMSRequest.h"
#include "platform/config/Deployment.h"
#include "platform/rtmp/Connection.h"
#include "platform/time/Random.h"
#include "platform/time/Timer.h"

#include <memory>
#include <vector>

namespace lumo {

namespace {

struct Held {
    QString command;
    zb::rtmp::Responder responder;
    zb::rtmp::Args args;
};

struct State {
    State()
    {
        connection.setObjectEncoding(zb::rtmp::Encoding::Amf3);
        client.add(QStringLiteral("addedPreview"), [this](const zb::rtmp::Args& args) {
            // The arguments come from the service, so their count and types are checked before
            // use; a push without a user id or without a byte array is ignored.
            if (args.size() >= 2 && args[0].isString() && !args[0].toString().isEmpty() &&
                args[1].type() == zb::amf::Type::ByteArray)
                emit notifier.previewAdded(args[0].toString(), args[1].toByteArray());
            return zb::amf::Value::undefined();
        });
        connection.setClient(&client);
        QObject::connect(&connection, &zb::rtmp::Connection::statusCode, &connection,
                         &AMSPreviewer::onStatus);
        reconnect.setSingleShot(true);
        QObject::connect(&reconnect, &zb::time::Timer::timeout, &reconnect,
                         &AMSPreviewer::connectToAMS);
    }
    ~State()
    {
        // Cut off first, so a status raised by close() cannot reach onStatus(), which would call
        // state() and build a new State while this one is being destroyed.
        QObject::disconnect(&connection, nullptr, nullptr, nullptr);
        // Members die in reverse order, client before connection, so the connection must let go of
        // it here.
        connection.setClient(nullptr);
        connection.close();
    }

    PreviewNotifier notifier;
    zb::rtmp::Connection connection;
    zb::rtmp::ClientObject client;
    zb::time::Timer reconnect;
    int reconnectedCount = 0;
    QString session; // the one the connection was opened with
    std::vector<Held> held;
};

std::unique_ptr<State>& statePtr()
{
    static std::unique_ptr<State> s;
    return s;
}

State& state()
{
    if (!statePtr())
        statePtr() = std::make_unique<State>();
    return *statePtr();
}

const ModuleReset resetPreviewer(ResetOrder::SideServices, [] { statePtr().reset(); });

void open(State& s)
{
    // Noted before connecting: call() takes this as the session the connection carries.
    s.session = FMSRequest::session();
    const zb::amf::Value sessionArg =
        s.session.isNull() ? zb::amf::Value::null() : zb::amf::Value(s.session);
    if (!s.connection.connectTo(AMSPreviewer::connectURL(), {sessionArg}))
        qWarning("preview service: \"%s\" is not an rtmp address",
                 qPrintable(AMSPreviewer::connectURL()));
}

} // namespace

QString AMSPreviewer::connectURL()
{
    const QString host =
        zb::config::text(QStringLiteral("hosts.previewer"), QStringLiteral("localhost"));
    const qint64 port = zb::config::number(QStringLiteral("ports.previewer"), 1935);
    return QStringLiteral("rtmp://") + host + u':' + QString::number(port) +
           QStringLiteral("/lumo_previewer");
}

void AMSPreviewer::connectToAMS()
{
    State& s = state();
    s.reconnect.stop();
    if (!s.connection.isConnected())
        open(s);
}

void AMSPreviewer::close()
{
    State& s = state();
    s.reconnect.stop();
    s.held.clear();
    s.connection.close();
}

bool AMSPreviewer::isConnected()
{
    // Asks statePtr(), not state(), so that a mere query does not build the State and its
    // connection.
    return statePtr() && statePtr()->connection.isConnected();
}

double AMSPreviewer::call(const QString& command, zb::rtmp::Responder responder,
                          const zb::rtmp::Args& args)
{
    State& s = state();
    if (!s.connection.isConnected())
        return -1;
    if (s.session == FMSRequest::session())
        return s.connection.call(command, std::move(responder), args);
    // With MAX_HELD calls already held, the oldest makes room for the new one.
    if (int(s.held.size()) >= MAX_HELD)
        s.held.erase(s.held.begin());
    s.held.push_back({command, std::move(responder), args});
    open(s);
    // 0 means held for the renewed connection, as opposed to -1 for not accepted.
    return 0;
}

int AMSPreviewer::reconnectedCount()
{
    return statePtr() ? statePtr()->reconnectedCount : 0;
}

bool AMSPreviewer::reconnectPending()
{
    return statePtr() && statePtr()->reconnect.isActive();
}

PreviewNotifier* AMSPreviewer::notifier()
{
    // The notifier belongs to the State, so a reset destroys it and listeners have to connect to
    // the new one.
    return &state().notifier;
}

zb::rtmp::Connection& AMSPreviewer::connection()
{
    return state().connection;
}

void AMSPreviewer::reset()
{
    statePtr().reset();
}

void AMSPreviewer::onStatus(const QString& code)
{
    State& s = state();
    if (code == zb::rtmp::code::ConnectSuccess) {
        s.reconnect.stop();
        std::vector<Held> held;
        // Emptied before sending, so the loop runs over a list that no call made meanwhile can
        // change.
        held.swap(s.held);
        for (Held& h : held)
            s.connection.call(h.command, std::move(h.responder), h.args);
        emit s.notifier.connected();
        return;
    }
    const bool lost = code == zb::rtmp::code::ConnectFailed ||
                      code == zb::rtmp::code::ConnectRejected ||
                      code == zb::rtmp::code::AppShutdown || code == zb::rtmp::code::ConnectClosed;
    if (!lost)
        return;
    s.held.clear();
    if (!FMSRequest::allowRec())
        return;
    ++s.reconnectedCount;
    // The random factor spreads out the reconnects of many clients. The first loss has count 1, so
    // (1 % 5 + 1) * 4000 = 8000 ms times r; the fourth reaches 20000 and the fifth falls back to
    // 4000. Success does not clear the count.
    const double r = zb::time::random().uniform();
    s.reconnect.start(qint64((s.reconnectedCount % RECONNECT_CYCLE + 1) * RECONNECT_STEP_MS * r));
}

} // namespace lumo
