#pragma once

#include <optional>

#include <QObject>
#include <QString>

namespace zb::device {

// What the app asks the device's leave to use.
enum class Capability { Camera, Microphone, Gallery };

// A capability's permission as the device reports it. Limited stands for every partial grant a
// platform may have (only while in use, a subset of the pictures); callers treat it as allowed.
enum class PermissionStatus { Granted, Limited, Denied, Unknown };

QString capabilityName(Capability capability);
QString statusName(PermissionStatus status);

// The device's permission statuses and its system request dialog, one per capability. Answers
// and any later change (for example in the system settings) come as statusChanged on the
// app's thread; a request for a capability already decided answers with its status at once.
class Permissions : public QObject {
    Q_OBJECT
public:
    // The status; none when the platform fails to read it.
    virtual std::optional<PermissionStatus> status(Capability capability) const = 0;
    // Opens the system dialog (for the microphone: the enhanced one where the device has it).
    virtual void request(Capability capability) = 0;

signals:
    void statusChanged(zb::device::Capability capability, zb::device::PermissionStatus status);
};

// A desktop asks nobody: every capability is granted, and a request answers so on the next
// turn of the loop, as a device answers after its dialog.
class DesktopPermissions final : public Permissions {
    Q_OBJECT
public:
    std::optional<PermissionStatus> status(Capability) const override
    {
        return PermissionStatus::Granted;
    }
    void request(Capability capability) override;
};

// The permissions in force; the desktop ones unless the start-up or a test installed others.
Permissions& permissions();
// Installs permissions (not owned); nullptr restores the desktop ones.
void setPermissions(Permissions* p);

} // namespace zb::device
