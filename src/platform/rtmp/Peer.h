#pragma once

#include "platform/amf/Value.h"
#include "platform/rtmp/Chunk.h"
#include "platform/rtmp/Handshake.h"
#include "platform/rtmp/Messages.h"
#include "platform/rtmp/Session.h"
#include "platform/time/Timer.h"

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QTcpSocket>

namespace zb::rtmp {

using Args = std::vector<amf::Value>;

// The answer to one call: result gets the first value of "_result", status the info object of
// "_error". Either may be empty. A call lost with its connection calls neither.
struct Responder {
    std::function<void(const amf::Value& result)> result;
    std::function<void(const amf::Value& info)> status;
    explicit operator bool() const { return result || status; }
};

// Methods the other side may call, by name. A method's return value answers a call that
// wants one.
class ClientObject {
public:
    using Method = std::function<amf::Value(const Args& args)>;
    void add(const QString& name, Method method) { m_methods[name] = std::move(method); }
    const Method* find(const QString& name) const
    {
        auto it = m_methods.find(name);
        return it == m_methods.end() ? nullptr : &it->second;
    }

private:
    std::unordered_map<QString, Method> m_methods;
};

inline const QString kCallFailed = QStringLiteral("NetConnection.Call.Failed");

// What both roles share: a socket, the handshake, the chunk session, commands with
// transaction ids and calls into a client object.
class Peer : public QObject {
    Q_OBJECT
public:
    explicit Peer(Handshake::Role role, QObject* parent = nullptr);
    ~Peer() override;

    void setLimits(const Limits& limits);
    const Limits& limits() const { return m_limits; }
    Encoding objectEncoding() const { return m_encoding; }

    // Sends a command on stream 0; with a responder it gets a transaction id (returned). A call
    // while the connection is not up goes nowhere and returns -1.
    double call(const QString& name, Responder responder, const Args& args = {},
                const amf::Value& commandObject = amf::Value::null());
    void sendCommand(quint32 streamId, const Command& command, quint32 csid = CommandStream);
    void sendMessage(quint8 type, quint32 streamId, quint32 timestamp, quint32 csid,
                     QByteArrayView payload);
    // A message framed once for several connections (Session::sendFramed); the socket keeps
    // a reference to the block instead of a copy where it can.
    void sendFramed(const QByteArray& chunks, quint8 type, quint32 streamId, quint32 timestamp,
                    quint32 csid, quint32 length);
    bool handshakeDone() const { return m_handshake && m_handshake->done(); }
    // The peer answered the digest handshake with valid digests.
    bool peerUsedDigest() const { return m_handshake && m_handshake->peerUsedDigest(); }
    Session& session() { return m_session; }
    QTcpSocket* socket() const { return m_socket; }
    int pendingCalls() const { return int(m_pending.size()); }

protected:
    // Takes over a socket (connected or connecting) and starts over with fresh state.
    void attach(QTcpSocket* socket);
    // Flush lets what was already sent reach the peer (within the linger setting) before the
    // socket closes; Abort drops it at once.
    enum class Ending { Abort, Flush };
    void detach(Ending ending = Ending::Abort);
    void setEncoding(Encoding encoding) { m_encoding = encoding; }
    // The connect was answered: the connect timeout no longer applies.
    void connectAnswered() { m_connectTimer.stop(); }

    virtual void onHandshakeDone() {}
    // Whether calls other than connect may go out now.
    virtual bool acceptsCalls() const { return true; }
    // Commands other than "_result"/"_error".
    virtual void onCommand(quint32 streamId, Command& command) = 0;
    virtual void onOtherMessage(Message& message) { Q_UNUSED(message); }
    virtual void onSharedObject(SoMessage& message, bool amf3Form)
    {
        Q_UNUSED(message);
        Q_UNUSED(amf3Form);
    }
    // The socket went away or the peer broke the protocol or a limit (why is then non-empty).
    virtual void onLost(const QString& why) = 0;
    // A "_result" or "_error" whose transaction nobody waits for.
    virtual void onUnmatchedReply(Command& command) { Q_UNUSED(command); }

    // Answers a call with a client object's method, or "_error" Call.Failed when it has none.
    void invoke(const ClientObject* client, quint32 streamId, const Command& command);
    void reply(quint32 streamId, double transactionId, bool ok, const amf::Value& value);
    // Closes the connection after a fault, reporting why.
    void fault(const QString& why);

private:
    void readSocket();
    void dispatch(Message& message);

    Handshake::Role m_role;
    Limits m_limits;
    Encoding m_encoding = Encoding::Amf0;
    QPointer<QTcpSocket> m_socket;
    std::unique_ptr<Handshake> m_handshake;
    Session m_session;
    double m_nextTransaction = 1;
    std::unordered_map<double, Responder> m_pending;
    bool m_lost = false;
    time::Timer m_connectTimer;
};

} // namespace zb::rtmp
