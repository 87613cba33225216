/*
 * Drives one RTMP socket from handshake to messages, for either the client or the server role.
 * Bytes read go through the handshake until it is done, then into the session, which hands
 * complete messages back for decoding and routing: replies go to the waiting responder, the rest
 * to virtual handlers. Outgoing calls are encoded here and leave through the session's writers.
 * m_lost and m_socket guard both directions, because a handler may drop or replace the connection
 * while input is still being processed. A loss is reported through onLost(), whereas a plain
 * detach() is silent.
 */
#include "platform/rtmp/Peer.h"

namespace zb::rtmp {

using amf::Value;

Peer::Peer(Handshake::Role role, QObject* parent)
    : QObject(parent), m_role(role), m_session(m_limits)
{
    // The session outlives individual sockets, so the writers look up m_socket at each write and
    // drop the bytes when there is none.
    m_session.setWriter([this](QByteArrayView bytes) {
        if (m_socket)
            m_socket->write(bytes.data(), bytes.size());
    });
    m_session.setSharedWriter([this](const QByteArray& bytes) {
        if (m_socket)
            m_socket->write(bytes);
    });
    m_session.setHandler([this](Message& m) { dispatch(m); });
    m_connectTimer.setSingleShot(true);
    connect(&m_connectTimer, &time::Timer::timeout, this, [this] {
        fault(QStringLiteral("no connect within %1 ms").arg(m_limits.connectTimeoutMs));
    });
}

Peer::~Peer()
{
    // Closes without calling onLost(): the derived object is already destroyed at this point.
    detach();
}

// A connect timer that is already running keeps its old interval; the new timeout counts from the
// next attach().
void Peer::setLimits(const Limits& limits)
{
    m_limits = limits;
    m_session.setLimits(limits);
}

void Peer::attach(QTcpSocket* socket)
{
    // Releases an earlier socket silently; its waiting responders are dropped without being
    // called.
    detach();
    m_socket = socket;
    m_session.reset();
    m_session.setLimits(m_limits);
    m_handshake = std::make_unique<Handshake>(m_role);
    m_pending.clear();
    // Restarting at 1 gives the first call with a responder id 1, the id the protocol expects for
    // connect.
    m_nextTransaction = 1;
    m_lost = false;
    // A peer that stalls in the handshake or never answers the connect is dropped.
    m_connectTimer.start(m_limits.connectTimeoutMs);
    connect(socket, &QTcpSocket::readyRead, this, &Peer::readSocket);
    connect(socket, &QTcpSocket::disconnected, this, [this] {
        // An error and a disconnect can both report the same ending, so m_lost lets just the first
        // through. The reason is empty here, as opposed to the text given by fault().
        if (!m_lost) {
            m_lost = true;
            m_pending.clear();
            onLost({});
        }
    });
    // Needed besides disconnected() because a connection attempt that fails doesn't emit that
    // signal. Errors on a socket that is still connected are ignored.
    connect(socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        if (!m_lost && m_socket && m_socket->state() != QAbstractSocket::ConnectedState) {
            m_lost = true;
            m_pending.clear();
            onLost({});
        }
    });
    if (m_role == Handshake::Role::Client) {
        auto start = [this] {
            const QByteArray hello = m_handshake->start();
            m_socket->write(hello);
        };
        if (socket->state() == QAbstractSocket::ConnectedState)
            start();
        else
            connect(socket, &QTcpSocket::connected, this, start);
    } else if (socket->bytesAvailable() > 0) {
        // Bytes that arrived before the signal was connected won't trigger readyRead again, so
        // they are read now. This can reach the handlers, even onLost(), before attach() returns.
        readSocket();
    }
}

void Peer::detach(Ending ending)
{
    if (!m_socket)
        return;
    m_connectTimer.stop();
    QTcpSocket* socket = m_socket;
    m_socket = nullptr;
    // Must precede abort() and disconnectFromHost(), whose disconnected signal would otherwise
    // reach this object and be reported as a loss.
    socket->disconnect(this);
    m_pending.clear();
    if (ending == Ending::Flush && socket->state() == QAbstractSocket::ConnectedState) {
        // Whatever the peer still sends is of no use now; it must not pile up meanwhile.
        connect(socket, &QIODevice::readyRead, socket,
                [socket] { socket->skip(socket->bytesAvailable()); });
        // The socket is now its own context, so it can finish sending after this object is gone.
        // These connections are made before disconnectFromHost(), which may finish at once when
        // nothing is left to write; the timer cuts off a peer that takes longer than lingerMs.
        connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
        time::Timer::singleShot(m_limits.lingerMs, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        socket->disconnectFromHost();
        return;
    }
    socket->abort();
    socket->deleteLater();
}

void Peer::fault(const QString& why)
{
    if (m_lost)
        return;
    m_lost = true;
    m_pending.clear();
    // Detach first: the handler may already connect again.
    detach();
    // Stays the last step: a handler that connects again has already installed a new socket and
    // state by the time it returns.
    onLost(why);
}

void Peer::readSocket()
{
    // Both guards are tested again on each pass because handling the previous 64 KiB block may
    // have detached or lost the connection.
    while (m_socket && !m_lost && m_socket->bytesAvailable() > 0) {
        const QByteArray bytes = m_socket->read(64 << 10);
        QByteArrayView rest(bytes);
        if (!m_handshake->done()) {
            QByteArray reply;
            const qsizetype used = m_handshake->feed(rest, reply);
            if (!reply.isEmpty())
                m_socket->write(reply);
            if (m_handshake->failed()) {
                fault(m_handshake->error());
                return;
            }
            // One read can hold the end of the handshake and the first chunks: of 1600 bytes with
            // 1536 still needed, 64 go on to the session. onHandshakeDone() runs before they are
            // fed, so it precedes the first message.
            rest = rest.sliced(used);
            if (m_handshake->done())
                onHandshakeDone();
        }
        if (!rest.isEmpty() && m_handshake->done() && !m_session.feed(rest)) {
            fault(m_session.error());
            return;
        }
    }
}

void Peer::dispatch(Message& m)
{
    // One feed can deliver several messages; those following a detach or a loss are dropped here.
    if (m_lost || !m_socket)
        return;
    switch (m.type) {
    case CommandAmf0:
    case CommandAmf3: {
        auto command = decodeCommand(m.payload, m.type == CommandAmf3, m_limits.amf);
        if (!command) {
            fault(QStringLiteral("bad command: %1").arg(command.error().message));
            return;
        }
        if (command->name == QLatin1String("_result") || command->name == QLatin1String("_error")) {
            auto it = m_pending.find(command->transactionId);
            if (it == m_pending.end()) {
                onUnmatchedReply(*command);
                return;
            }
            // Taken out of the map before it is called, since the callback may make new calls or
            // detach, which changes m_pending. A second reply with the same id then counts as
            // unmatched.
            Responder responder = std::move(it->second);
            m_pending.erase(it);
            const Value first = command->args.empty() ? Value() : command->args.front();
            if (command->name == QLatin1String("_result")) {
                if (responder.result)
                    responder.result(first);
            } else if (responder.status) {
                responder.status(first);
            }
            return;
        }
        onCommand(m.streamId, *command);
        return;
    }
    case SharedObjectAmf0:
    case SharedObjectAmf3: {
        auto so = decodeSoMessage(m.payload, m.type == SharedObjectAmf3, m_limits.amf);
        if (!so) {
            fault(QStringLiteral("bad shared-object message: %1").arg(so.error().message));
            return;
        }
        onSharedObject(*so, m.type == SharedObjectAmf3);
        return;
    }
    default:
        onOtherMessage(m);
    }
}

// Returns -1 if the call can't be made now, 0 if no responder was given, otherwise the transaction
// id under which the responder waits. connect skips the acceptsCalls() test because it is the call
// that opens the way for others.
double Peer::call(const QString& name, Responder responder, const Args& args,
                  const Value& commandObject)
{
    const bool connecting = name == QLatin1String("connect");
    if (!m_socket || m_lost || !handshakeDone() || (!connecting && !acceptsCalls()))
        return -1;
    Command command;
    command.name = name;
    command.commandObject = commandObject;
    if (responder) {
        command.transactionId = m_nextTransaction++;
        m_pending.emplace(command.transactionId, std::move(responder));
    }
    command.args = args;
    sendCommand(0, command);
    return command.transactionId;
}

void Peer::sendCommand(quint32 streamId, const Command& command, quint32 csid)
{
    if (!m_socket || m_lost || !handshakeDone())
        return;
    QByteArray payload;
    const bool connect = command.name == QLatin1String("connect");
    // connect itself always travels as AMF0: the peer learns the encoding from it.
    const Encoding encoding = connect ? Encoding::Amf0 : m_encoding;
    // A command that can't be encoded is logged and nothing is sent, so a partly filled payload
    // doesn't reach the peer.
    if (auto s = encodeCommand(command, encoding, payload); !s) {
        qWarning("rtmp: cannot encode %s: %s", qPrintable(command.name),
                 qPrintable(s.error().message));
        return;
    }
    if (!m_session.send(encoding == Encoding::Amf3 ? CommandAmf3 : CommandAmf0, streamId, 0, csid,
                        payload))
        qWarning("rtmp: %s is too long to send (%lld bytes)", qPrintable(command.name),
                 qlonglong(payload.size()));
}

void Peer::sendMessage(quint8 type, quint32 streamId, quint32 timestamp, quint32 csid,
                       QByteArrayView payload)
{
    if (!m_socket || m_lost || !handshakeDone())
        return;
    if (!m_session.send(type, streamId, timestamp, csid, payload))
        qWarning("rtmp: a message of type %d is too long to send (%lld bytes)", type,
                 qlonglong(payload.size()));
}

// The chunks come ready cut, so nothing is encoded here. As in the other send paths, they are
// dropped without notice when there is no socket, after a loss or before the handshake is done.
void Peer::sendFramed(const QByteArray& chunks, quint8 type, quint32 streamId, quint32 timestamp,
                      quint32 csid, quint32 length)
{
    if (!m_socket || m_lost || !handshakeDone())
        return;
    m_session.sendFramed(chunks, type, streamId, timestamp, csid, length);
}

void Peer::reply(quint32 streamId, double transactionId, bool ok, const Value& value)
{
    Command answer;
    answer.name = ok ? QStringLiteral("_result") : QStringLiteral("_error");
    answer.transactionId = transactionId;
    // The value travels as the first argument, the place where dispatch() looks for it in a reply;
    // the command object stays null.
    answer.args = {value};
    sendCommand(streamId, answer);
}

void Peer::invoke(const ClientObject* client, quint32 streamId, const Command& command)
{
    const ClientObject::Method* method = client ? client->find(command.name) : nullptr;
    if (!method) {
        // Transaction id 0 means that the caller expects no answer, so an unknown method is then
        // ignored silently. A null client is treated as one without methods.
        if (command.transactionId > 0)
            reply(streamId, command.transactionId, false,
                  statusInfo(kError, kCallFailed,
                             QStringLiteral("Method not found (%1).").arg(command.name)));
        return;
    }
    // The method may delete this object, so alive is tested before any member is used again. If it
    // merely detached, sendCommand() drops the reply.
    QPointer<Peer> alive(this);
    const Value result = (*method)(command.args);
    if (alive && command.transactionId > 0)
        reply(streamId, command.transactionId, true, result);
}

} // namespace zb::rtmp
