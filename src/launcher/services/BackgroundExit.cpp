#include "launcher/services/BackgroundExit.h"

#include "launcher/Log.h"
#include "platform/time/Timer.h"

namespace zb::launcher::services {

BackgroundExit::BackgroundExit(Hooks hooks)
    : m_hooks(std::move(hooks)), m_timer(std::make_unique<time::Timer>())
{
    m_timer->setSingleShot(true);
    QObject::connect(m_timer.get(), &time::Timer::timeout, m_timer.get(), [this] { fire(); });
}

BackgroundExit::~BackgroundExit() = default;

bool BackgroundExit::pending() const
{
    return m_timer->isActive();
}

void BackgroundExit::onDeactivate()
{
    m_timer->start(kTimeoutMs);
}

void BackgroundExit::onActivate()
{
    m_timer->stop();
    if (m_active || m_authenticating)
        return;
    m_active = true;
    if (m_hooks.activated)
        m_hooks.activated();
}

void BackgroundExit::fire()
{
    m_timer->stop();
    if (!m_active || m_authenticating) {
        qCInfo(lcLauncher, "background exit held off: a sign-in is under way");
        return;
    }
    m_active = false;
    qCInfo(lcLauncher, "background for %lld ms: the app ends", static_cast<long long>(kTimeoutMs));
    if (m_hooks.closeWebView)
        m_hooks.closeWebView();
    if (m_hooks.deactivated)
        m_hooks.deactivated();
    if (m_hooks.exit)
        m_hooks.exit(kExitCode);
}

} // namespace zb::launcher::services
