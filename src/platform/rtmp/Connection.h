#pragma once

#include "platform/rtmp/Peer.h"

#include <map>
#include <memory>

#include <QString>
#include <QUrl>

namespace zb::rtmp {

class SharedObject;
class Stream;

// Status codes a connection reports.
namespace code {
inline const QString ConnectSuccess = QStringLiteral("NetConnection.Connect.Success");
inline const QString ConnectRejected = QStringLiteral("NetConnection.Connect.Rejected");
inline const QString ConnectClosed = QStringLiteral("NetConnection.Connect.Closed");
inline const QString ConnectFailed = QStringLiteral("NetConnection.Connect.Failed");
inline const QString AppShutdown = QStringLiteral("NetStream.Connect.AppShutdown");
inline const QString PublishStart = QStringLiteral("NetStream.Publish.Start");
inline const QString PublishBadName = QStringLiteral("NetStream.Publish.BadName");
inline const QString UnpublishSuccess = QStringLiteral("NetStream.Unpublish.Success");
inline const QString PlayStart = QStringLiteral("NetStream.Play.Start");
inline const QString PlayReset = QStringLiteral("NetStream.Play.Reset");
inline const QString PlayStop = QStringLiteral("NetStream.Play.Stop");
inline const QString PlayNotFound = QStringLiteral("NetStream.Play.StreamNotFound");
inline const QString PlayUnpublish = QStringLiteral("NetStream.Play.UnpublishNotify");
inline const QString PlayPublishNotify = QStringLiteral("NetStream.Play.PublishNotify");
inline const QString BufferFull = QStringLiteral("NetStream.Buffer.Full");
inline const QString BufferEmpty = QStringLiteral("NetStream.Buffer.Empty");
} // namespace code

// A client connection to rtmp://host[:port]/app[/instance]. Lives on the one event loop;
// every connect starts from fresh per-connection state (chunk streams, transactions, streams,
// shared objects).
class Connection : public Peer {
    Q_OBJECT
public:
    explicit Connection(QObject* parent = nullptr);
    ~Connection() override;

    // Takes effect at the next connect.
    void setObjectEncoding(Encoding encoding) { m_wantEncoding = encoding; }
    Encoding requestedEncoding() const { return m_wantEncoding; }
    // Not owned; server calls on stream 0 go to it.
    void setClient(ClientObject* client) { m_client = client; }
    ClientObject* client() const { return m_client; }
    // Outgoing chunk size sent after the connect succeeded.
    void setChunkSize(quint32 size) { m_chunkSize = qMax<quint32>(size, 4096); }

    // False when the address is not an rtmp URL; status reports the rest.
    bool connectTo(const QString& url, const Args& args = {});
    void close();
    bool isConnected() const { return m_state == State::Connected; }
    QString uri() const { return m_url.toString(); }
    QString app() const { return m_app; }

    // The remote shared object of that name on this connection (one per name), owned here.
    SharedObject* sharedObject(const QString& name, bool persistent = false);
    // A new stream on this connection, owned here until Stream::close.
    Stream* createStream();

signals:
    // The info object {level, code, description, ...}, also for the server's onStatus on this
    // connection's streams ("NetStream.Publish.BadName").
    void status(const zb::amf::Value& info);
    void statusCode(const QString& code);

protected:
    void onHandshakeDone() override;
    bool acceptsCalls() const override { return m_state == State::Connected; }
    void onCommand(quint32 streamId, Command& command) override;
    void onOtherMessage(Message& message) override;
    void onSharedObject(SoMessage& message, bool amf3Form) override;
    void onLost(const QString& why) override;

private:
    friend class SharedObject;
    friend class Stream;
    enum class State { Idle, Connecting, Connected, Rejected };
    void report(const amf::Value& info);
    void report(const QString& level, const QString& code, const QString& description = {});
    void lost(const QString& code, const QString& description);
    void resetStreams();
    void sendSo(const SharedObject& so, std::vector<SoEvent> events);
    void streamCreated(Stream* stream, quint32 id);
    void removeStream(Stream* stream);

    State m_state = State::Idle;
    Encoding m_wantEncoding = Encoding::Amf0;
    ClientObject* m_client = nullptr;
    quint32 m_chunkSize = 4096;
    QUrl m_url;
    QString m_app;
    Args m_args;
    std::map<QString, std::unique_ptr<SharedObject>> m_sharedObjects;
    std::vector<std::unique_ptr<Stream>> m_streams;
    quint64 m_generation = 0; // counts connects, so late replies of an old one are dropped
};

} // namespace zb::rtmp
