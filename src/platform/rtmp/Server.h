#pragma once

#include "platform/amf/Value.h"
#include "platform/rtmp/Peer.h"

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QTcpServer>

namespace zb::rtmp {

class Server;
class ServerApp;

// One accepted connection, as the server role sees it.
class ServerClient : public Peer {
    Q_OBJECT
public:
    ServerClient(Server* server, QTcpSocket* socket);
    ~ServerClient() override;

    ServerApp* app() const { return m_app; }
    // The connect's "app" field is "<app>/<instance>"; either part may be empty.
    QString instance() const { return m_instance; }
    const amf::Value& connectObject() const { return m_connectObject; }
    const Args& connectArgs() const { return m_connectArgs; }
    bool isAccepted() const { return m_accepted; }
    quint64 id() const { return m_id; }
    // Drops the connection.
    void close();
    // Bytes handed to the socket and not yet sent.
    qint64 queuedBytes() const;

signals:
    void closed();

protected:
    void onCommand(quint32 streamId, Command& command) override;
    void onOtherMessage(Message& message) override;
    void onSharedObject(SoMessage& message, bool amf3Form) override;
    void onLost(const QString& why) override;

private:
    friend class ServerApp;
    friend class ServerSharedObject;
    void handleConnect(const Command& command);
    void refuse(double transactionId, const QString& description);
    void sendStatus(quint32 streamId, const QString& level, const QString& code,
                    const QString& description = {});

    Server* m_server;
    ServerApp* m_app = nullptr;
    QString m_instance;
    amf::Value m_connectObject;
    Args m_connectArgs;
    bool m_accepted = false;
    bool m_gone = false;
    quint32 m_nextStream = 1;
    std::set<quint32> m_streams; // ids created and not deleted
    int m_sharedObjectsUsed = 0;
    quint64 m_id;
};

// A shared object held by the server: every change raises its version and reaches every
// subscriber.
class ServerSharedObject {
public:
    QString name() const { return m_name; }
    quint32 version() const { return m_version; }
    const std::map<QString, amf::Value>& data() const { return m_data; }
    amf::Value value(const QString& key) const;
    int subscriberCount() const { return int(m_subscribers.size()); }

    void setProperty(const QString& key, const amf::Value& value);
    void remove(const QString& key);
    void clear();
    void send(const QString& handler, const Args& args = {});

private:
    friend class ServerApp;
    friend class ServerClient;
    explicit ServerSharedObject(QString name) : m_name(std::move(name)) {}
    void handle(ServerClient& from, const SoMessage& message);
    bool subscribed(const ServerClient* client) const;
    void unsubscribe(ServerClient* client);
    void deliver(ServerClient& to, std::vector<SoEvent> events);
    void broadcast(const std::vector<SoEvent>& events, ServerClient* except = nullptr);

    QString m_name;
    quint32 m_version = 0;
    std::map<QString, amf::Value> m_data;
    std::vector<QPointer<ServerClient>> m_subscribers;
};

// An application by name: decides on connects, answers calls, holds shared objects and relays
// published streams to their players.
class ServerApp : public QObject {
    Q_OBJECT
public:
    struct Decision {
        bool accept = true;
        QString description;
    };
    using ConnectHandler = std::function<Decision(ServerClient& client)>;
    using Method = std::function<amf::Value(ServerClient& client, const Args& args)>;

    QString name() const { return m_name; }
    void setConnectHandler(ConnectHandler handler) { m_onConnect = std::move(handler); }
    void addMethod(const QString& name, Method method) { m_methods[name] = std::move(method); }
    // Sees every call that no method answers, before it is answered with Call.Failed.
    void setUnknownMethodHandler(std::function<void(ServerClient&, const QString&, const Args&)> h)
    {
        m_onUnknown = std::move(h);
    }
    ServerSharedObject* sharedObject(const QString& name);
    ServerSharedObject* findSharedObject(const QString& name) const;
    std::vector<ServerClient*> clients() const;
    // Names of the streams being published.
    QStringList publishedStreams() const;
    int playerCount(const QString& stream) const;
    // Ends a stream from the server's side: its publisher and players hear the code (for
    // example "NetStream.Connect.AppShutdown" or "NetStream.Publish.BadName") as an error, the
    // players also that it is unpublished, and nobody is served it any more.
    void shutDownStream(const QString& stream, const QString& code);
    // Audio and video messages the relay did not pass to the players of a stream, summed.
    qint64 missedByPlayers(const QString& stream) const;

signals:
    void clientConnected(zb::rtmp::ServerClient* client);
    void clientDisconnected(zb::rtmp::ServerClient* client);
    // A client subscribed to a shared object it did not hold.
    void sharedObjectUsed(zb::rtmp::ServerClient* client, const QString& name);
    // A client released a shared object it held.
    void sharedObjectReleased(zb::rtmp::ServerClient* client, const QString& name);
    void published(const QString& stream);
    void unpublished(const QString& stream);
    // A player asked for a stream (every play, also one that replaces an earlier play).
    void played(zb::rtmp::ServerClient* client, const QString& stream);

private:
    friend class Server;
    friend class ServerClient;
    struct Player {
        QPointer<ServerClient> client;
        quint32 streamId = 0;
        bool waitKeyframe = false; // frames were dropped: resume at the next keyframe
        qint64 missed = 0;
    };
    struct Published {
        QPointer<ServerClient> publisher;
        quint32 streamId = 0;
        QByteArray metadata;    // onMetaData as a data message body
        QByteArray videoHeader; // AVC decoder configuration
        QByteArray audioHeader; // AAC audio config
        std::vector<Player> players;
    };
    explicit ServerApp(QString name, QObject* parent) : QObject(parent), m_name(std::move(name)) {}
    void onCall(ServerClient& client, quint32 streamId, const Command& command);
    void onMedia(ServerClient& client, Message& message);
    void publish(ServerClient& client, quint32 streamId, const QString& stream);
    void play(ServerClient& client, quint32 streamId, const QString& stream);
    void stopStream(ServerClient& client, quint32 streamId);
    // Players hear the publication ended; its kept headers go.
    void endPublication(const QString& name, Published& p);
    void sendHeaders(Published& p, const Player& player);
    // The one drop rule of the relay: a player with more than Limits::maxQueuedBytes unsent
    // misses audio and video from then on, and picks up again at the next video keyframe once
    // its backlog is under the limit. Every other player gets every message.
    bool keepsUp(Player& player, bool keyframe);
    void removeClient(ServerClient* client);

    QString m_name;
    ConnectHandler m_onConnect;
    std::map<QString, Method> m_methods;
    std::function<void(ServerClient&, const QString&, const Args&)> m_onUnknown;
    std::map<QString, std::unique_ptr<ServerSharedObject>> m_sharedObjects;
    std::map<QString, Published> m_streams;
    std::vector<QPointer<ServerClient>> m_clients;
};

// The server role: accepts RTMP connections on a local port and routes them by app name.
class Server : public QObject {
    Q_OBJECT
public:
    explicit Server(QObject* parent = nullptr);
    ~Server() override;

    // Port 0 picks a free one; port() tells which.
    bool listen(const QHostAddress& address = QHostAddress::LocalHost, quint16 port = 0);
    quint16 port() const { return m_tcp.serverPort(); }
    void setLimits(const Limits& limits) { m_limits = limits; }
    const Limits& limits() const { return m_limits; }

    ServerApp* addApp(const QString& name);
    ServerApp* app(const QString& name) const;
    int clientCount() const { return int(m_clients.size()); }

signals:
    // A connection closed for breaking the protocol or a limit.
    void clientFault(const QString& why);

private:
    friend class ServerClient;
    void accept();
    void forget(ServerClient* client);

    QTcpServer m_tcp;
    Limits m_limits;
    std::map<QString, ServerApp*> m_apps;
    std::vector<ServerClient*> m_clients;
    quint64 m_nextId = 1;
};

} // namespace zb::rtmp
