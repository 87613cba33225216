#pragma once

#include "module/users/UserLoader.h"
#include "platform/time/Timer.h"

#include <functional>
#include <optional>

#include <QHash>
#include <QString>
#include <QVariant>
#include <QVariantList>

namespace lumo {

// The RTMP connection to the profile service, as AMSUserLoader drives it.
class ProfileConnection {
public:
    virtual ~ProfileConnection() = default;
    virtual bool isConnected() const = 0;
    // Connects with no connect arguments.
    virtual void connect(const QString& url) = 0;
    // A call with no result handler.
    virtual void call(const QString& method, const QVariantList& args) = 0;
};

// The side service "lumo_userloader": sends batches, matches replies to requests by id,
// expires unanswered requests and reconnects on loss.
class AMSUserLoader final : public ProfileTransport {
public:
    static constexpr qint64 SWEEP_INTERVAL_MS = 60000;
    static constexpr qint64 EXPIRY_MS = 30000;

    // `serviceAddress` is "rtmp://" + host + "/lumo_userloader"; the connection is not owned.
    AMSUserLoader(ProfileConnection* connection, QString serviceAddress);
    ~AMSUserLoader() override;

    void setAllowReconnect(std::function<bool()> allowed) { m_allowReconnect = std::move(allowed); }

    void connectToAMS();
    bool isConnected() const override;
    void loadUsers(const QStringList& ids,
                   std::function<void(std::optional<QVariantMap>)> done) override;

    // Client methods the service calls.
    void onLoadUsers(const QVariant& users, const QVariant& requestId);
    void onErrorLoadUsers(const QVariant& requestId);
    void u(const QVariant& id);
    // Connection status codes.
    void onStatus(const QString& code);

    void sweep();

    int pendingRequests() const { return int(m_requests.size()); }
    int reconnectedCount() const { return m_reconnectedCount; }
    bool reconnectPending() const { return m_reconnect.isActive(); }

private:
    struct Request {
        qint64 time = 0;
        std::function<void(std::optional<QVariantMap>)> done;
    };

    ProfileConnection* m_connection;
    QString m_address;
    QHash<QString, Request> m_requests;
    int m_reconnectedCount = 0;
    std::function<bool()> m_allowReconnect;
    zb::time::Timer m_reconnect;
    zb::time::Timer m_sweep;
};

} // namespace lumo
