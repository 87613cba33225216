/*
 * Gives capabilities and permission statuses their text names, answers desktop requests with a
 * grant, and holds the permissions object in force.
 */
#include "platform/device/Permissions.h"

#include <QMetaObject>

namespace zb::device {

namespace {
Permissions* g_permissions = nullptr;
}

QString capabilityName(Capability capability)
{
    // Without a default case the compiler can warn when a new capability has no name; a value
    // outside the enum gives an empty string.
    switch (capability) {
    case Capability::Camera:
        return QStringLiteral("camera");
    case Capability::Microphone:
        return QStringLiteral("microphone");
    case Capability::Gallery:
        return QStringLiteral("gallery");
    }
    return {};
}

QString statusName(PermissionStatus status)
{
    switch (status) {
    case PermissionStatus::Granted:
        return QStringLiteral("granted");
    case PermissionStatus::Limited:
        return QStringLiteral("limited");
    case PermissionStatus::Denied:
        return QStringLiteral("denied");
    case PermissionStatus::Unknown:
        return QStringLiteral("unknown");
    }
    return {};
}

void DesktopPermissions::request(Capability capability)
{
    // Queued, so the signal comes after request() has returned and needs a running event loop.
    // With `this` as context, the call is dropped if the object is destroyed first.
    QMetaObject::invokeMethod(
        this, [this, capability] { emit statusChanged(capability, PermissionStatus::Granted); },
        Qt::QueuedConnection);
}

Permissions& permissions()
{
    static DesktopPermissions desktop;
    return g_permissions ? *g_permissions : desktop;
}

void setPermissions(Permissions* p)
{
    g_permissions = p;
}

} // namespace zb::device
