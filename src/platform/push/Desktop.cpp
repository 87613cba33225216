/*
 * Stands in for a push service on the desktop: a client that reports itself disabled and drops
 * what it is given, plus the process-wide pointer through which client() picks an installed client
 * first.
 */
#include "platform/push/Push.h"

namespace zb::push {
namespace {
class DesktopPush final : public PushClient {
public:
    bool notificationsEnabled() const override { return false; }
    QString pushId() const override { return {}; }
    void sendTag(const QString&, const QString&) override {}
    void registerForNotifications() override {}
};

PushClient* g_client = nullptr;
} // namespace

std::unique_ptr<PushClient> desktopPush()
{
    return std::make_unique<DesktopPush>();
}

PushClient& client()
{
    // Lives until the process ends, so references given out by client() do not dangle when another
    // client is installed or removed.
    static DesktopPush desktop;
    return g_client ? *g_client : desktop;
}

void setClient(PushClient* client)
{
    g_client = client;
}

} // namespace zb::push
