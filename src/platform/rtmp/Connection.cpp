/*
 * Runs the client side of an RTMP connection: connectTo() opens the socket, onHandshakeDone()
 * sends the connect call, and its answer moves the state to Connected or Rejected. Incoming
 * commands and messages go by stream id to a stream, or for id 0 to the connection's own client;
 * shared object messages go by name. m_state decides what gets reported when the connection ends,
 * and m_generation lets answers to an earlier attempt be told apart and dropped. Losing or closing
 * the connection discards the streams but keeps the shared objects.
 */
#include "platform/rtmp/Connection.h"

#include "platform/rtmp/SharedObject.h"
#include "platform/rtmp/Stream.h"

namespace zb::rtmp {

using amf::Value;

Connection::Connection(QObject* parent) : Peer(Handshake::Role::Client, parent) {}

Connection::~Connection()
{
    // Idle comes first, so that onLost() would have nothing to report during the teardown.
    m_state = State::Idle;
    detach();
}

bool Connection::connectTo(const QString& url, const Args& args)
{
    const QUrl parsed(url);
    // A bad URL is refused before anything is touched, so a connection already open carries on.
    if (!parsed.isValid() || parsed.scheme() != QLatin1String("rtmp") || parsed.host().isEmpty())
        return false;
    // A new attempt replaces the old one without reporting on it.
    m_state = State::Idle;
    detach();
    resetStreams();
    for (auto& [name, so] : m_sharedObjects)
        so->connectionLost();

    // From here on, answers still due from the previous attempt no longer match and are ignored.
    ++m_generation;
    m_url = parsed;
    m_app = parsed.path().mid(1);
    m_args = args;
    m_state = State::Connecting;
    setEncoding(m_wantEncoding);
    auto* socket = new QTcpSocket(this);
    // Small chunks must not wait for the peer's delayed acknowledgement. The option only takes
    // on a socket that exists, so it is set once connected.
    QObject::connect(socket, &QTcpSocket::connected, socket,
                     [socket] { socket->setSocketOption(QAbstractSocket::LowDelayOption, 1); });
    attach(socket);
    // 1935 is the usual RTMP port, taken when the URL names none.
    socket->connectToHost(parsed.host(), quint16(parsed.port(1935)));
    return true;
}

void Connection::onHandshakeDone()
{
    // User name and password in the URL are not sent on to the server.
    QString tcUrl = m_url.toString(QUrl::RemoveUserInfo);
    Value object = Value::object({
        {QStringLiteral("app"), m_app},
        {QStringLiteral("flashVer"), QStringLiteral("LNX 11,2,202,0")},
        {QStringLiteral("tcUrl"), tcUrl},
        {QStringLiteral("fpad"), false},
        {QStringLiteral("capabilities"), 239.0},
        {QStringLiteral("audioCodecs"), 3575.0},
        {QStringLiteral("videoCodecs"), 252.0},
        {QStringLiteral("videoFunction"), 1.0},
        {QStringLiteral("objectEncoding"), double(int(m_wantEncoding))},
    });
    const quint64 generation = m_generation;
    Responder responder;
    responder.result = [this, generation](const Value& info) {
        if (generation != m_generation || m_state != State::Connecting)
            return;
        connectAnswered();
        // Set before report(), so a listener that reacts to the status finds the new state.
        m_state = State::Connected;
        session().setChunkSize(m_chunkSize);
        session().sendWindowAckSize(2500000);
        report(info.isObject() ? info : statusInfo(kStatus, code::ConnectSuccess));
    };
    responder.status = [this, generation](const Value& info) {
        if (generation != m_generation || m_state != State::Connecting)
            return;
        connectAnswered();
        m_state = State::Rejected;
        report(info.isObject() ? info : statusInfo(kError, code::ConnectRejected));
    };
    call(QStringLiteral("connect"), std::move(responder), m_args, object);
}

// The state is Idle before the teardown, and the one report comes last: a listener may call
// connectTo() from it without having the new attempt undone here. Closing an idle connection
// reports nothing.
void Connection::close()
{
    const State was = m_state;
    m_state = State::Idle;
    // The last calls and frames (closeStream, deleteStream) still go out.
    detach(Ending::Flush);
    resetStreams();
    for (auto& [name, so] : m_sharedObjects)
        so->connectionLost();
    if (was != State::Idle)
        report(kStatus, code::ConnectClosed);
}

// What is reported depends on the state before the loss: nothing when idle, ConnectFailed while
// connecting, otherwise ConnectClosed, which counts as an error only when a reason is given.
void Connection::onLost(const QString& why)
{
    const State was = m_state;
    m_state = State::Idle;
    resetStreams();
    for (auto& [name, so] : m_sharedObjects)
        so->connectionLost();
    if (was == State::Idle)
        return;
    QString description = why;
    if (description.isEmpty() && socket())
        description = socket()->errorString();
    if (was == State::Connecting)
        report(kError, code::ConnectFailed, description);
    else
        report(why.isEmpty() ? kStatus : kError, code::ConnectClosed, why);
}

void Connection::report(const Value& info)
{
    emit status(info);
    emit statusCode(info[u"code"].toString());
}

void Connection::report(const QString& level, const QString& code, const QString& description)
{
    report(statusInfo(level, code, description));
}

void Connection::onCommand(quint32 streamId, Command& command)
{
    if (streamId != 0) {
        for (auto& stream : m_streams)
            if (stream->id() == streamId) {
                // A listener reached through handleCommand() may delete this connection, so it is
                // checked before report() uses it.
                QPointer<Connection> alive(this);
                stream->handleCommand(command);
                // Listeners of the connection learn of a refused publish too.
                if (alive && command.name == QLatin1String("onStatus") && !command.args.empty())
                    report(command.args.front());
                // handleCommand() may have changed m_streams, so the loop must not go on.
                return;
            }
        return;
    }
    if (command.name == QLatin1String("onStatus")) {
        if (!command.args.empty())
            report(command.args.front());
        return;
    }
    // Any other command on stream 0 is a call by the server on the client object.
    invoke(m_client, 0, command);
}

void Connection::onOtherMessage(Message& message)
{
    if (message.streamId == 0)
        return;
    for (auto& stream : m_streams)
        if (stream->id() == message.streamId) {
            stream->handleMessage(message);
            return;
        }
}

void Connection::onSharedObject(SoMessage& message, bool)
{
    // Only names already asked for through sharedObject() are served; a message for another name
    // is dropped and creates nothing.
    auto it = m_sharedObjects.find(message.name);
    if (it != m_sharedObjects.end())
        it->second->handle(message);
}

// One object per name, owned by the connection. persistent counts only on the first call; later
// ones get the existing object whatever they pass.
SharedObject* Connection::sharedObject(const QString& name, bool persistent)
{
    auto& slot = m_sharedObjects[name];
    if (!slot)
        slot.reset(new SharedObject(this, name, persistent));
    return slot.get();
}

void Connection::sendSo(const SharedObject& so, std::vector<SoEvent> events)
{
    // Events sent while not connected are dropped, not queued.
    if (!isConnected())
        return;
    SoMessage message;
    message.name = so.name();
    message.version = so.version();
    message.persistent = so.persistent();
    message.events = std::move(events);
    QByteArray payload;
    if (auto s = encodeSoMessage(message, objectEncoding(), payload); !s) {
        qWarning("rtmp: cannot encode shared object %s: %s", qPrintable(so.name()),
                 qPrintable(s.error().message));
        return;
    }
    sendMessage(objectEncoding() == Encoding::Amf3 ? SharedObjectAmf3 : SharedObjectAmf0, 0, 0,
                CommandStream, payload);
}

// Returns at once with a stream that has no id yet; streamCreated() supplies it when the server
// answers. The connection owns the stream.
Stream* Connection::createStream()
{
    auto* stream = new Stream(this);
    m_streams.emplace_back(stream);
    if (!isConnected())
        return stream; // never gets an id; its calls are dropped
    const quint64 generation = m_generation;
    // The stream may be gone by the time the answer arrives, so the responder must not hold a
    // plain pointer.
    QPointer<Stream> target(stream);
    Responder responder;
    responder.result = [this, target, generation](const Value& id) {
        // An answer from an earlier connection, or one that is no number of at least 1, leaves the
        // stream without an id.
        if (generation != m_generation || !id.isNumber() || id.toDouble() < 1)
            return;
        if (target && !target->m_closed) {
            streamCreated(target, quint32(id.toDouble()));
            return;
        }
        // Closed before the server numbered it: the server lets go of the id too.
        Command deleting;
        deleting.name = QStringLiteral("deleteStream");
        deleting.args = {id.toDouble()};
        sendCommand(0, deleting);
    };
    call(QStringLiteral("createStream"), std::move(responder));
    return stream;
}

void Connection::streamCreated(Stream* stream, quint32 id)
{
    stream->created(id);
}

void Connection::removeStream(Stream* stream)
{
    for (auto it = m_streams.begin(); it != m_streams.end(); ++it)
        if (it->get() == stream) {
            // Deleted later, because the stream may itself be the caller and still has to return
            // from its method.
            it->release()->deleteLater();
            m_streams.erase(it);
            return;
        }
}

void Connection::resetStreams()
{
    // Streams of a lost connection are dead; their owners make new ones.
    for (auto& stream : m_streams) {
        stream->m_closed = true;
        stream->m_waiting.clear();
        // release() leaves empty entries for clear() to remove, while the streams live on until
        // the event loop runs, as one of their methods may be on the call stack.
        stream.release()->deleteLater();
    }
    m_streams.clear();
}

} // namespace zb::rtmp
