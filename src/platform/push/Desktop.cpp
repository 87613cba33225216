#include "platform/push/Push.h"

namespace zb::push {
namespace {
class DesktopPush final : public PushClient {
public:
    bool notificationsEnabled() const override { return false; }
    QString pushId() const override { return {}; }
    void sendTag(const QString&, const QString&) override {}
};
} // namespace

std::unique_ptr<PushClient> desktopPush()
{
    return std::make_unique<DesktopPush>();
}

} // namespace zb::push
