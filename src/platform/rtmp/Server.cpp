/*
 * Runs the server side of RTMP: takes TCP connections, answers connect, and relays live streams
 * and shared objects between the clients of an application. Commands enter through
 * ServerClient::onCommand, which handles connect itself and hands the rest to ServerApp::onCall;
 * media goes to ServerApp::onMedia and from there to the players. The app's m_streams map ties a
 * stream name to its publisher and players, either of which may come first. Nothing reaches the
 * app's streams or shared objects before connect is accepted. When a connection ends, onLost takes
 * the client out of app and server and schedules its deletion.
 */
#include "platform/rtmp/Server.h"

#include "platform/rtmp/Connection.h"

#include <algorithm>

namespace zb::rtmp {

using amf::Value;

// ---------------------------------------------------------------- Server

Server::Server(QObject* parent) : QObject(parent)
{
    connect(&m_tcp, &QTcpServer::newConnection, this, &Server::accept);
}

Server::~Server()
{
    // The member list is emptied first, so a forget() arriving during the deletions cannot disturb
    // this loop. The apps still exist here, which ~ServerClient needs in order to leave its app.
    for (ServerClient* client : std::exchange(m_clients, {})) {
        client->disconnect(this);
        delete client;
    }
}

bool Server::listen(const QHostAddress& address, quint16 port)
{
    return m_tcp.listen(address, port);
}

// A repeated call with the same name returns the existing app, so its clients and streams are
// kept.
ServerApp* Server::addApp(const QString& name)
{
    ServerApp*& slot = m_apps[name];
    if (!slot)
        slot = new ServerApp(name, this);
    return slot;
}

ServerApp* Server::app(const QString& name) const
{
    auto it = m_apps.find(name);
    return it == m_apps.end() ? nullptr : it->second;
}

void Server::accept()
{
    // One newConnection signal can stand for several waiting sockets, so the queue is drained
    // until it returns null.
    while (QTcpSocket* socket = m_tcp.nextPendingConnection()) {
        auto* client = new ServerClient(this, socket);
        m_clients.push_back(client);
    }
}

// Drops the pointer without deleting the client; onLost, which calls this, schedules the deletion
// itself.
void Server::forget(ServerClient* client)
{
    m_clients.erase(std::remove(m_clients.begin(), m_clients.end(), client), m_clients.end());
}

// ---------------------------------------------------------------- ServerClient

ServerClient::ServerClient(Server* server, QTcpSocket* socket)
    : Peer(Handshake::Role::Server, nullptr), m_server(server), m_id(server->m_nextId++)
{
    setLimits(server->limits());
    // nextPendingConnection returns a child of the QTcpServer; reparenting ties the socket's
    // lifetime to this client instead.
    socket->setParent(this);
    // Turns off Nagle's algorithm, so small messages are not held back to be joined with later
    // ones.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    attach(socket);
}

// onLost clears m_app, so it is still set here only when the client is deleted without that step,
// as in ~Server.
ServerClient::~ServerClient()
{
    if (m_app)
        m_app->removeClient(this);
}

// disconnectFromHost lets the socket write out its queue before closing, so a status sent just
// before still goes out. Cleanup is not done here but in onLost.
void ServerClient::close()
{
    if (m_gone)
        return;
    if (socket()) {
        socket()->flush();
        socket()->disconnectFromHost();
    }
}

// Bytes waiting in the socket's write buffer, or 0 without a socket. keepsUp uses this to spot a
// slow player.
qint64 ServerClient::queuedBytes() const
{
    return socket() ? socket()->bytesToWrite() : 0;
}

void ServerClient::onLost(const QString& why)
{
    if (m_gone)
        return;
    // Set before any signal goes out, so a slot that calls close() or causes a second loss returns
    // at once.
    m_gone = true;
    if (!why.isEmpty())
        emit m_server->clientFault(why);
    // The client leaves the app first, so a clientDisconnected listener no longer finds it in
    // clients(). A client lost before it was accepted is not announced, matching the missing
    // clientConnected.
    if (m_app) {
        m_app->removeClient(this);
        if (m_accepted)
            emit m_app->clientDisconnected(this);
    }
    m_app = nullptr;
    emit closed();
    m_server->forget(this);
    // Deferred, because this can run inside a call made by this object, such as fault() in
    // handleConnect, and the object must outlive that call.
    deleteLater();
}

void ServerClient::sendStatus(quint32 streamId, const QString& level, const QString& code,
                              const QString& description)
{
    Command command;
    command.name = QStringLiteral("onStatus");
    command.args = {statusInfo(level, code, description)};
    sendCommand(streamId, command, streamId ? StreamCommandStream : CommandStream);
}

// The answer is queued before close() so that it is flushed with the rest. Stopping the connect
// timer keeps the timeout from firing while the socket winds down.
void ServerClient::refuse(double transactionId, const QString& description)
{
    Command answer;
    answer.name = QStringLiteral("_error");
    answer.transactionId = transactionId;
    answer.args = {statusInfo(kError, code::ConnectRejected, description)};
    sendCommand(0, answer);
    connectAnswered();
    close();
}

void ServerClient::handleConnect(const Command& command)
{
    // m_app is set before the m_onConnect hook runs and m_accepted after it, so testing both also
    // catches a connect that arrives during the hook.
    if (m_accepted || m_app) {
        fault(QStringLiteral("second connect on one connection"));
        return;
    }
    m_connectObject = command.commandObject;
    m_connectArgs = command.args;
    const QString path = command.commandObject[u"app"].toString();
    // Splits at the first slash: "live/room/1" gives app "live" and instance "room/1", while plain
    // "live" gives an empty instance.
    const qsizetype slash = path.indexOf(QLatin1Char('/'));
    const QString appName = slash < 0 ? path : path.left(slash);
    m_instance = slash < 0 ? QString() : path.mid(slash + 1);
    // AMF3 is used only when the client asks for exactly 3; other values fall back to AMF0. The
    // choice is reported back in the "_result" below.
    setEncoding(command.commandObject[u"objectEncoding"].toDouble() == 3 ? Encoding::Amf3
                                                                         : Encoding::Amf0);

    ServerApp* app = m_server->app(appName);
    if (!app) {
        refuse(command.transactionId, QStringLiteral("No such application."));
        return;
    }
    // Set before the hook, which receives this client and may need its app, instance and connect
    // arguments.
    m_app = app;
    ServerApp::Decision decision;
    if (app->m_onConnect)
        decision = app->m_onConnect(*this);
    if (!decision.accept) {
        // A refused client was not added to the app, so onLost and the destructor must not try to
        // remove it.
        m_app = nullptr;
        refuse(command.transactionId, decision.description);
        return;
    }
    m_accepted = true;
    connectAnswered();
    // Joins the list before clientConnected is emitted, so listeners already see this client in
    // clients().
    app->m_clients.push_back(this);
    session().sendWindowAckSize(2500000);
    session().sendPeerBandwidth(2500000, 2);
    session().sendUserControl(StreamBegin, 0);
    session().setChunkSize(4096);
    Command answer;
    answer.name = QStringLiteral("_result");
    answer.transactionId = command.transactionId;
    answer.commandObject =
        Value::object({{QStringLiteral("fmsVer"), QStringLiteral("FMS/3,5,7,7009")},
                       {QStringLiteral("capabilities"), 31.0},
                       {QStringLiteral("mode"), 1.0}});
    Value info = statusInfo(kStatus, code::ConnectSuccess, QStringLiteral("Connection succeeded."));
    info.asObject()->append(QStringLiteral("objectEncoding"), double(int(objectEncoding())));
    answer.args = {info};
    sendCommand(0, answer);
    emit app->clientConnected(this);
}

void ServerClient::onCommand(quint32 streamId, Command& command)
{
    if (command.name == QLatin1String("connect")) {
        handleConnect(command);
        return;
    }
    // A command ahead of an accepted connect ends the connection. Past this check m_app has been
    // set by handleConnect.
    if (!m_accepted) {
        fault(QStringLiteral("%1 before connect").arg(command.name));
        return;
    }
    m_app->onCall(*this, streamId, command);
}

void ServerClient::onOtherMessage(Message& message)
{
    // Media on stream 0 is dropped without a fault, since a publication is tied to a non-zero
    // stream id.
    if (m_accepted && message.streamId != 0 &&
        (message.type == Audio || message.type == Video || message.type == DataAmf0 ||
         message.type == DataAmf3))
        m_app->onMedia(*this, message);
}

void ServerClient::onSharedObject(SoMessage& message, bool)
{
    if (!m_accepted) {
        fault(QStringLiteral("shared object before connect"));
        return;
    }
    ServerSharedObject* so = m_app->findSharedObject(message.name);
    const bool uses = std::any_of(message.events.begin(), message.events.end(),
                                  [](const SoEvent& e) { return e.type == SoEventType::Use; });
    // Worked out before handle(), which subscribes the client and would hide the difference.
    // Repeating Use on an object already in use is not new and does not count against the limit.
    const bool newUse = uses && !(so && so->subscribed(this));
    if (newUse) {
        // With a limit of 8, a client using 8 objects loses its connection on Use of a ninth; a
        // Release before that makes room again.
        if (m_sharedObjectsUsed >= limits().maxSharedObjects) {
            fault(QStringLiteral("more than %1 shared objects").arg(limits().maxSharedObjects));
            return;
        }
        ++m_sharedObjectsUsed;
        so = m_app->sharedObject(message.name);
    }
    // Requests for an object nobody uses create nothing.
    if (so)
        so->handle(*this, message);
    // Checked again because the same message may also carry a Release, or the use may otherwise
    // not have lasted.
    if (newUse && so && so->subscribed(this))
        emit m_app->sharedObjectUsed(this, message.name);
}

// ---------------------------------------------------------------- ServerSharedObject

Value ServerSharedObject::value(const QString& key) const
{
    auto it = m_data.find(key);
    return it == m_data.end() ? Value() : it->second;
}

// Encodes for one client, as encodings can differ between subscribers. The message carries the
// version at this moment, so callers raise m_version first. If encoding fails, nothing is sent to
// this client.
void ServerSharedObject::deliver(ServerClient& to, std::vector<SoEvent> events)
{
    SoMessage message;
    message.name = m_name;
    message.version = m_version;
    message.events = std::move(events);
    QByteArray payload;
    if (!encodeSoMessage(message, to.objectEncoding(), payload))
        return;
    to.sendMessage(to.objectEncoding() == Encoding::Amf3 ? SharedObjectAmf3 : SharedObjectAmf0, 0,
                   0, CommandStream, payload);
}

// Clears out null entries, then sends to the remaining subscribers except the one given, usually
// the client whose request caused the change.
void ServerSharedObject::broadcast(const std::vector<SoEvent>& events, ServerClient* except)
{
    m_subscribers.erase(std::remove(m_subscribers.begin(), m_subscribers.end(), nullptr),
                        m_subscribers.end());
    for (const auto& client : m_subscribers)
        if (client && client != except)
            deliver(*client, events);
}

// A change made by the server has no requester, so it goes to all subscribers. At version 4, the
// message they get carries version 5.
void ServerSharedObject::setProperty(const QString& key, const Value& value)
{
    m_data[key] = value;
    ++m_version;
    broadcast({SoEvent{SoEventType::Change, key, value, {}, {}}});
}

void ServerSharedObject::remove(const QString& key)
{
    // Removing an absent key changes nothing, so the version stays and nobody is told.
    if (!m_data.erase(key))
        return;
    ++m_version;
    broadcast({SoEvent{SoEventType::Remove, key, {}, {}, {}}});
}

void ServerSharedObject::clear()
{
    m_data.clear();
    ++m_version;
    broadcast({SoEvent{SoEventType::Clear, {}, {}, {}, {}}});
}

// Sends a one-off message: no data is stored and the version does not move.
void ServerSharedObject::send(const QString& handler, const Args& args)
{
    broadcast({SoEvent{SoEventType::SendMessage, handler, {}, args, {}}});
}

bool ServerSharedObject::subscribed(const ServerClient* client) const
{
    return std::find(m_subscribers.begin(), m_subscribers.end(), client) != m_subscribers.end();
}

void ServerSharedObject::unsubscribe(ServerClient* client)
{
    m_subscribers.erase(std::remove(m_subscribers.begin(), m_subscribers.end(), client),
                        m_subscribers.end());
}

void ServerSharedObject::handle(ServerClient& from, const SoMessage& message)
{
    for (const SoEvent& event : message.events) {
        switch (event.type) {
        case SoEventType::Use: {
            // A repeated Use adds no second entry, which would deliver each broadcast twice, but
            // it does get the full state again.
            if (std::find(m_subscribers.begin(), m_subscribers.end(), &from) == m_subscribers.end())
                m_subscribers.emplace_back(&from);
            std::vector<SoEvent> initial;
            initial.push_back({SoEventType::UseSuccess, {}, {}, {}, {}});
            // Clear followed by one Change per property makes the client drop any stale copy and
            // end up with exactly the current data.
            initial.push_back({SoEventType::Clear, {}, {}, {}, {}});
            for (const auto& [key, value] : m_data)
                initial.push_back({SoEventType::Change, key, value, {}, {}});
            deliver(from, std::move(initial));
            break;
        }
        case SoEventType::Release:
            // Only a real subscriber lowers the count, so a stray or repeated Release cannot push
            // m_sharedObjectsUsed down further.
            if (subscribed(&from)) {
                --from.m_sharedObjectsUsed;
                unsubscribe(&from);
                if (from.m_app)
                    emit from.m_app->sharedObjectReleased(&from, m_name);
            }
            break;
        case SoEventType::RequestChange:
            m_data[event.key] = event.value;
            ++m_version;
            // The requester gets Success in place of Change, while the others get the new value.
            // Both messages carry the same, already raised version.
            deliver(from, {SoEvent{SoEventType::Success, event.key, {}, {}, {}}});
            broadcast({SoEvent{SoEventType::Change, event.key, event.value, {}, {}}}, &from);
            break;
        case SoEventType::RequestRemove:
            // A request for a key that is not there gets no answer and leaves the version alone.
            if (m_data.erase(event.key)) {
                ++m_version;
                deliver(from, {SoEvent{SoEventType::Success, event.key, {}, {}, {}}});
                broadcast({SoEvent{SoEventType::Remove, event.key, {}, {}, {}}}, &from);
            }
            break;
        case SoEventType::SendMessage:
            // Goes through broadcast without an exception, so a subscribed sender receives its own
            // message too.
            send(event.key, event.args);
            break;
        default:
            break; // server-to-client events from a client mean nothing
        }
    }
}

// ---------------------------------------------------------------- ServerApp

ServerSharedObject* ServerApp::findSharedObject(const QString& name) const
{
    auto it = m_sharedObjects.find(name);
    return it == m_sharedObjects.end() ? nullptr : it->second.get();
}

// Creates the object on first use. Unsubscribing its last client does not remove it, so its
// properties remain for later users.
ServerSharedObject* ServerApp::sharedObject(const QString& name)
{
    auto& slot = m_sharedObjects[name];
    if (!slot)
        slot.reset(new ServerSharedObject(name));
    return slot.get();
}

std::vector<ServerClient*> ServerApp::clients() const
{
    std::vector<ServerClient*> out;
    for (const auto& c : m_clients)
        if (c)
            out.push_back(c);
    return out;
}

// Skips entries without a publisher, which exist because players may wait for a stream before it
// is published.
QStringList ServerApp::publishedStreams() const
{
    QStringList names;
    for (const auto& [name, p] : m_streams)
        if (p.publisher)
            names << name;
    return names;
}

int ServerApp::playerCount(const QString& stream) const
{
    auto it = m_streams.find(stream);
    if (it == m_streams.end())
        return 0;
    return int(std::count_if(it->second.players.begin(), it->second.players.end(),
                             [](const Player& p) { return bool(p.client); }));
}

// Ends a stream from the server side with the given error code. The clients stay connected and
// keep their stream ids.
void ServerApp::shutDownStream(const QString& stream, const QString& code)
{
    auto it = m_streams.find(stream);
    if (it == m_streams.end())
        return;
    Published& p = it->second;
    if (p.publisher)
        p.publisher->sendStatus(p.streamId, kError, code, stream);
    for (const Player& pl : p.players)
        if (pl.client)
            pl.client->sendStatus(pl.streamId, kError, code, stream);
    // Sends the players the unpublish status and emits unpublished. With only waiting players
    // there was no publication to end, so this is left out.
    if (p.publisher)
        endPublication(stream, p);
    m_streams.erase(it);
}

// Adds up the players present now; one that leaves takes its count with it, so the sum can fall.
qint64 ServerApp::missedByPlayers(const QString& stream) const
{
    auto it = m_streams.find(stream);
    if (it == m_streams.end())
        return 0;
    qint64 sum = 0;
    for (const Player& p : it->second.players)
        sum += p.missed;
    return sum;
}

void ServerApp::removeClient(ServerClient* client)
{
    m_clients.erase(std::remove(m_clients.begin(), m_clients.end(), client), m_clients.end());
    for (auto& [name, so] : m_sharedObjects)
        so->unsubscribe(client);
    for (auto it = m_streams.begin(); it != m_streams.end();) {
        Published& p = it->second;
        // The leaving client is taken out before endPublication, which would otherwise send it a
        // status.
        p.players.erase(
            std::remove_if(p.players.begin(), p.players.end(),
                           [&](const Player& pl) { return !pl.client || pl.client == client; }),
            p.players.end());
        // A null publisher with a non-zero stream id marks a publication whose client vanished
        // without endPublication, which resets both. It is ended here too.
        if (p.publisher == client || (!p.publisher && p.streamId))
            endPublication(it->first, p);
        if (!p.publisher && p.players.empty())
            it = m_streams.erase(it);
        else
            ++it;
    }
}

// Resets the publication but keeps its players, who then wait for the next publisher. Callers
// decide whether the map entry can go.
void ServerApp::endPublication(const QString& name, Published& p)
{
    for (const Player& pl : p.players)
        if (pl.client)
            pl.client->sendStatus(pl.streamId, kStatus, code::PlayUnpublish, name);
    p.publisher = nullptr;
    p.streamId = 0;
    // The cached metadata and codec headers belong to the old publisher; kept, they would reach
    // players who join the next publication.
    p.metadata.clear();
    p.videoHeader.clear();
    p.audioHeader.clear();
    emit unpublished(name);
}

// Built-in stream commands are matched first, so a registered method with one of those names is
// not reached. A transaction id of 0 means the caller wants no answer.
void ServerApp::onCall(ServerClient& client, quint32 streamId, const Command& command)
{
    const QString& name = command.name;
    const auto firstString = [&] {
        return command.args.empty() ? QString() : command.args.front().toString();
    };
    if (name == QLatin1String("createStream")) {
        // The limit counts open ids, so deleteStream makes room again. The ids themselves only go
        // up and are not reused.
        if (int(client.m_streams.size()) >= client.limits().maxStreams) {
            client.reply(
                0, command.transactionId, false,
                statusInfo(kError, kCallFailed,
                           QStringLiteral("more than %1 streams").arg(client.limits().maxStreams)));
            return;
        }
        client.m_streams.insert(client.m_nextStream);
        client.reply(0, command.transactionId, true, double(client.m_nextStream++));
        return;
    }
    if (name == QLatin1String("publish")) {
        publish(client, streamId, firstString());
        return;
    }
    if (name == QLatin1String("play")) {
        play(client, streamId, firstString());
        return;
    }
    // Stops publishing and playing on the id but leaves it open for another publish or play;
    // deleteStream gives it up.
    if (name == QLatin1String("closeStream") || name == QLatin1String("FCUnpublish")) {
        if (streamId)
            stopStream(client, streamId);
        if (command.transactionId > 0)
            client.reply(0, command.transactionId, true, Value::null());
        return;
    }
    if (name == QLatin1String("deleteStream")) {
        if (!command.args.empty()) {
            // The stream to delete is named in the arguments, not by the stream id the command
            // came on.
            const auto id = quint32(command.args.front().toDouble());
            stopStream(client, id);
            client.m_streams.erase(id);
        }
        return;
    }
    if (name == QLatin1String("releaseStream") || name == QLatin1String("FCPublish") ||
        name == QLatin1String("FCSubscribe") || name == QLatin1String("getStreamLength") ||
        name == QLatin1String("_checkbw")) {
        // Stream bookkeeping that encoders and players send; nothing to do but answer.
        if (command.transactionId > 0)
            client.reply(0, command.transactionId, true, Value::null());
        return;
    }
    auto it = m_methods.find(name);
    if (it == m_methods.end()) {
        // The callback may delete the client, so the guarded pointer is checked before replying.
        // The registered method below is treated the same way.
        QPointer<ServerClient> alive(&client);
        if (m_onUnknown)
            m_onUnknown(client, name, command.args);
        if (alive && command.transactionId > 0)
            client.reply(streamId, command.transactionId, false,
                         statusInfo(kError, kCallFailed,
                                    QStringLiteral("Method not found (%1).").arg(name)));
        return;
    }
    QPointer<ServerClient> alive(&client);
    const Value result = it->second(client, command.args);
    if (alive && command.transactionId > 0)
        client.reply(streamId, command.transactionId, true, result);
}

void ServerApp::publish(ServerClient& client, quint32 streamId, const QString& stream)
{
    if (!client.m_streams.count(streamId) || stream.isEmpty()) {
        client.sendStatus(streamId, kError, code::PublishBadName, stream);
        return;
    }
    for (auto& [name, other] : m_streams)
        if (name != stream && other.publisher == &client && other.streamId == streamId) {
            // stopStream may erase entries of the map being walked, so the loop has to end right
            // after it.
            stopStream(client, streamId); // one publication per stream id
            break;
        }
    Published& p = m_streams[stream];
    // A name held by another client is refused. The same client may publish it again, which moves
    // the publication to the new stream id.
    if (p.publisher && p.publisher != &client) {
        client.sendStatus(streamId, kError, code::PublishBadName,
                          QStringLiteral("%1 is already published.").arg(stream));
        return;
    }
    p.publisher = &client;
    p.streamId = streamId;
    client.sendStatus(streamId, kStatus, code::PublishStart,
                      QStringLiteral("%1 is now published.").arg(stream));
    // Players who came before the publisher learn that the stream has begun; the headers reach
    // them as the publisher sends them.
    for (const Player& pl : p.players)
        if (pl.client)
            pl.client->sendStatus(pl.streamId, kStatus, code::PlayPublishNotify, stream);
    emit published(stream);
}

void ServerApp::play(ServerClient& client, quint32 streamId, const QString& stream)
{
    if (!client.m_streams.count(streamId) || stream.isEmpty()) {
        client.sendStatus(streamId, kError, code::PlayNotFound, stream);
        return;
    }
    // One play per stream id: a second play on it replaces the first.
    stopStream(client, streamId);
    // Looked up after stopStream, which may have erased this very entry. An unknown name gets a
    // new entry, so playing an unpublished stream waits and is not an error.
    Published& p = m_streams[stream];
    Player player{&client, streamId};
    p.players.push_back(player);
    client.session().sendUserControl(StreamBegin, streamId);
    client.sendStatus(streamId, kStatus, code::PlayReset,
                      QStringLiteral("Playing and resetting %1.").arg(stream));
    client.sendStatus(streamId, kStatus, code::PlayStart,
                      QStringLiteral("Started playing %1.").arg(stream));
    // A decoder needs the codec headers before the first frame, and a late player missed them when
    // they were sent live.
    if (p.publisher)
        sendHeaders(p, player);
    emit played(&client, stream);
}

void ServerApp::sendHeaders(Published& p, const Player& player)
{
    if (!p.metadata.isEmpty())
        player.client->sendMessage(DataAmf0, player.streamId, 0, DataStream, p.metadata);
    if (!p.videoHeader.isEmpty())
        player.client->sendMessage(Video, player.streamId, 0, VideoStream, p.videoHeader);
    if (!p.audioHeader.isEmpty())
        player.client->sendMessage(Audio, player.streamId, 0, AudioStream, p.audioHeader);
}

// Ends what this client plays or publishes on the given id, then drops entries left with neither
// publisher nor players. A stream with waiting players stays.
void ServerApp::stopStream(ServerClient& client, quint32 streamId)
{
    for (auto it = m_streams.begin(); it != m_streams.end();) {
        Published& p = it->second;
        p.players.erase(std::remove_if(p.players.begin(), p.players.end(),
                                       [&](const Player& pl) {
                                           return !pl.client ||
                                                  (pl.client == &client && pl.streamId == streamId);
                                       }),
                        p.players.end());
        // The publisher gets its own confirmation here, while endPublication tells the players.
        if (p.publisher == &client && p.streamId == streamId) {
            client.sendStatus(streamId, kStatus, code::UnpublishSuccess, it->first);
            endPublication(it->first, p);
        }
        if (!p.publisher && p.players.empty())
            it = m_streams.erase(it);
        else
            ++it;
    }
}

// Decides whether a player gets this frame. With a limit of 1000000 bytes, a queue of 1000001
// skips the frame and sets waitKeyframe; at 1000000 or less, sending resumes with the next
// keyframe. Skipped frames are counted in missed.
bool ServerApp::keepsUp(Player& player, bool keyframe)
{
    if (player.client->queuedBytes() > player.client->limits().maxQueuedBytes) {
        player.waitKeyframe = true;
        ++player.missed;
        return false;
    }
    // Video frames between keyframes build on earlier ones, so after a gap they could not be
    // decoded properly.
    if (player.waitKeyframe) {
        if (!keyframe) {
            ++player.missed;
            return false;
        }
        player.waitKeyframe = false;
    }
    return true;
}

// Finds the publication that belongs to this client and stream id, caches what later players need,
// and forwards the message. Media without such a publication is ignored.
void ServerApp::onMedia(ServerClient& client, Message& m)
{
    for (auto& [name, p] : m_streams) {
        if (p.publisher != &client || p.streamId != m.streamId)
            continue;
        QByteArray payload = m.payload;
        quint8 type = m.type;
        quint32 csid = m.type == Audio ? AudioStream : m.type == Video ? VideoStream : DataStream;
        if (type == DataAmf0 || type == DataAmf3) {
            auto values = decodeData(m.payload, type == DataAmf3, client.limits().amf);
            if (!values || values->empty())
                return;
            // "@setDataFrame" asks the server to keep the data for every later player.
            if (values->front().toString() == QLatin1String("@setDataFrame")) {
                // Drops the marker: "@setDataFrame", "onMetaData", {...} becomes "onMetaData",
                // {...}. That form is both cached and sent to current players.
                Args kept(values->begin() + 1, values->end());
                payload.clear();
                if (!encodeData(kept, Encoding::Amf0, payload))
                    return;
                type = DataAmf0;
                p.metadata = payload;
            } else if (type == DataAmf3) {
                // Players get data messages as AMF0 whatever the publisher uses, so AMF3 is
                // encoded anew. Plain AMF0 data passes unchanged.
                payload.clear();
                if (!encodeData(*values, Encoding::Amf0, payload))
                    return;
                type = DataAmf0;
            }
        } else if (type == Video && isAvcSequenceHeader(payload)) {
            p.videoHeader = payload;
        } else if (type == Audio && isAacSequenceHeader(payload)) {
            p.audioHeader = payload;
        }
        const bool keyframe = type == Video && isVideoKeyframe(payload);
        const bool media = type == Video || type == Audio;
        // Framed once for every player with the same stream id and chunk size; the players'
        // sockets hold the one block.
        struct Framed {
            quint32 streamId;
            quint32 chunkSize;
            QByteArray chunks;
        };
        // Players with stream ids 1, 1 and 2 at chunk size 4096 need two blocks: the id is written
        // into the chunk header, and the chunk size decides where the payload is split.
        std::vector<Framed> framed;
        for (Player& pl : p.players) {
            // Data messages skip the queue check, so even a lagging player gets them.
            if (!pl.client || (media && !keepsUp(pl, keyframe)))
                continue;
            const quint32 chunkSize = pl.client->session().outChunkSize();
            auto it = std::find_if(framed.begin(), framed.end(), [&](const Framed& f) {
                return f.streamId == pl.streamId && f.chunkSize == chunkSize;
            });
            if (it == framed.end()) {
                Framed f{pl.streamId, chunkSize, {}};
                if (!ChunkWriter::frame(type, pl.streamId, m.timestamp, csid, payload, chunkSize,
                                        f.chunks))
                    return; // too long to frame for anyone
                it = framed.insert(framed.end(), std::move(f));
            }
            pl.client->sendFramed(it->chunks, type, pl.streamId, m.timestamp, csid,
                                  quint32(payload.size()));
        }
        return;
    }
}

} // namespace zb::rtmp
