#pragma once

namespace zb::device {

// Keeps the device from dimming and sleeping while the app asks for it (a phone's wake
// lock). Header-only, like the rest of this layer.
class KeepAwake {
public:
    virtual ~KeepAwake() = default;
    virtual void setKeepAwake(bool on) = 0;
    virtual bool keepingAwake() const = 0;
};

// A desktop leaves sleep to its user; there is nothing to hold, only the wish to remember.
class DesktopKeepAwake final : public KeepAwake {
public:
    void setKeepAwake(bool on) override { m_on = on; }
    bool keepingAwake() const override { return m_on; }

private:
    bool m_on = false;
};

namespace detail {
inline KeepAwake* g_keepAwake = nullptr;
}

// The layer in force: the desktop one unless the start-up or a test installed another.
inline KeepAwake& keepAwake()
{
    static DesktopKeepAwake desktop;
    return detail::g_keepAwake ? *detail::g_keepAwake : desktop;
}
// Installs a layer (not owned); nullptr restores the desktop one.
inline void setKeepAwake(KeepAwake* k)
{
    detail::g_keepAwake = k;
}

} // namespace zb::device
