#pragma once

#include "platform/rtmp/Connection.h"
#include "platform/time/Timer.h"

#include <functional>
#include <memory>
#include <vector>

#include <QObject>
#include <QString>

namespace lumo {

// A side connection that opens on its first call and closes itself when idle. Calls made while
// it is not up wait (at most MAX_WAITING, the oldest pushed out) and go out in their order once
// it connects; a loss while in use is retried every RETRY_MS.
class NetConnectionLazy : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 IDLE_CLOSE_MS = 40000;
    static constexpr qint64 RETRY_MS = 5000;
    static constexpr int MAX_WAITING = 11;

    // `connectArgs` is asked at every connect, so a new session goes with the next one.
    explicit NetConnectionLazy(QString url, std::function<zb::rtmp::Args()> connectArgs = {},
                               QObject* parent = nullptr);
    ~NetConnectionLazy() override;

    // Sends now when connected, else waits for the connection (and opens it).
    void call(const QString& command, zb::rtmp::Responder responder, zb::rtmp::Args args);
    // Connects only while the connection is in use.
    void connect(const QString& url, const zb::rtmp::Args& args = {});
    // Stops using the connection; calls still waiting are dropped and reported.
    void close();

    const QString& url() const { return m_url; }
    bool actived() const { return m_actived; }
    int waiting() const { return int(m_calls.size()); }
    bool isConnected() const { return m_connection->isConnected(); }
    bool idleClosePending() const { return m_idle.isActive(); }
    bool retryPending() const { return m_retry.isActive(); }
    zb::rtmp::Connection& connection() { return *m_connection; }

signals:
    // A call that will never go out: pushed out of a full queue, or dropped by close().
    void callFailed(const QString& command, const QString& why);

private:
    struct Call {
        QString command;
        zb::rtmp::Responder responder;
        zb::rtmp::Args args;
    };
    void onStatus(const QString& code);
    void idleDue();
    void send(Call& call);
    void fail(const Call& call, const QString& why);

    QString m_url;
    std::function<zb::rtmp::Args()> m_connectArgs;
    std::unique_ptr<zb::rtmp::Connection> m_connection;
    zb::rtmp::ClientObject m_client;
    bool m_actived = false;
    bool m_connecting = false;
    std::vector<Call> m_calls;
    zb::time::Timer m_idle;
    zb::time::Timer m_retry;
};

} // namespace lumo
