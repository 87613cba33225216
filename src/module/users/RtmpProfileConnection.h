#pragma once

#include "module/users/AMSUserLoader.h"
#include "platform/rtmp/Connection.h"

#include <memory>

namespace lumo {

// The profile service's connection on the RTMP client: calls go out on it, the service's
// client methods and status codes come back to the attached loader.
class RtmpProfileConnection final : public ProfileConnection {
public:
    RtmpProfileConnection();
    ~RtmpProfileConnection() override;

    // Not owned; the loader that receives onLoadUsers, onErrorLoadUsers, u and statuses.
    void attach(AMSUserLoader* loader) { m_loader = loader; }

    bool isConnected() const override;
    void connect(const QString& url) override;
    void call(const QString& method, const QVariantList& args) override;
    void close();

    zb::rtmp::Connection& connection() { return *m_connection; }

private:
    std::unique_ptr<zb::rtmp::Connection> m_connection;
    zb::rtmp::ClientObject m_client;
    AMSUserLoader* m_loader = nullptr;
};

} // namespace lumo
