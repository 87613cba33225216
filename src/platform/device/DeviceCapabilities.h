#pragma once

#include <QtGlobal>

namespace zb::device {

// What the device offers the app beyond its window; here the app's own page in the system
// settings, where the user grants the permissions the app was refused.
class DeviceCapabilities {
public:
    virtual ~DeviceCapabilities() = default;
    // Opens this app's page in the system settings; false when the device has none.
    virtual bool openApplicationSettings() = 0;
};

// A desktop has no per-app settings page: it says so, once per process, and opens nothing.
class DesktopDeviceCapabilities final : public DeviceCapabilities {
public:
    bool openApplicationSettings() override
    {
        static bool logged = false;
        if (!logged) {
            logged = true;
            qWarning("device: this system has no settings page for the app");
        }
        return false;
    }
};

namespace detail {
inline DeviceCapabilities* g_capabilities = nullptr;
}

// The capabilities in force; the desktop ones unless the start-up or a test installed others.
inline DeviceCapabilities& capabilities()
{
    static DesktopDeviceCapabilities desktop;
    return detail::g_capabilities ? *detail::g_capabilities : desktop;
}
// Installs capabilities (not owned); nullptr restores the desktop ones.
inline void setCapabilities(DeviceCapabilities* c)
{
    detail::g_capabilities = c;
}

} // namespace zb::device
