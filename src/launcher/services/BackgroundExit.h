#pragma once

#include <functional>
#include <memory>

#include <QtGlobal>

namespace zb::time {
class Timer;
}

namespace zb::launcher::services {

// Ends the process once the app has stayed in the background for five minutes, unless a
// sign-in is under way then.
class BackgroundExit {
public:
    static constexpr qint64 kTimeoutMs = 300000;
    static constexpr int kExitCode = 408;

    struct Hooks {
        std::function<void()> activated; // "onActivate" on the module, when one is loaded
        std::function<void()> closeWebView;
        std::function<void()> deactivated; // "onDeactivate" on the module, when one is loaded
        std::function<void(int code)> exit;
    };

    explicit BackgroundExit(Hooks hooks);
    ~BackgroundExit();

    void onDeactivate();
    void onActivate();

    // "logIn", "logOut" and "update" start a sign-in; its result, or a finished sign-out, ends it.
    void setAuthenticating(bool on) { m_authenticating = on; }
    bool authenticating() const { return m_authenticating; }
    bool active() const { return m_active; }
    bool pending() const;

private:
    void fire();

    Hooks m_hooks;
    std::unique_ptr<time::Timer> m_timer;
    bool m_active = true;
    bool m_authenticating = false;
};

} // namespace zb::launcher::services
