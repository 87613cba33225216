#pragma once

#include "platform/device/Permissions.h"

#include <functional>
#include <map>
#include <optional>

#include <QList>

// A scriptable device for permission flows. It installs itself while it lives and puts the
// desktop's form back when it goes.
namespace zb::device::test {

class FakePermissions final : public Permissions {
public:
    FakePermissions() { setPermissions(this); }
    ~FakePermissions() override
    {
        if (&permissions() == this)
            setPermissions(nullptr);
    }

    // The status the device reports from now on; none makes reading it fail. Nothing is told,
    // as when the status was already so before the app looked.
    void set(Capability c, std::optional<PermissionStatus> s) { m_status[c] = s; }
    // The status changes and the device says so (the user's answer in the system dialog, or a
    // change in the system settings while the app runs).
    void change(Capability c, PermissionStatus s)
    {
        m_status[c] = s;
        m_dialog.removeAll(c);
        emit statusChanged(c, s);
    }
    // The user answers the open system dialog.
    void answer(Capability c, PermissionStatus s)
    {
        Q_ASSERT(m_dialog.contains(c));
        change(c, s);
    }
    bool dialogOpen(Capability c) const { return m_dialog.contains(c); }

    std::optional<PermissionStatus> status(Capability c) const override
    {
        const auto it = m_status.find(c);
        return it == m_status.end() ? std::optional(PermissionStatus::Granted) : it->second;
    }
    // A status already decided answers at once, inside the call, as some devices do; an
    // unknown one opens the dialog until the test answers it.
    void request(Capability c) override
    {
        requests << c;
        if (requested)
            requested(c);
        const auto s = status(c);
        if (s && *s != PermissionStatus::Unknown) {
            emit statusChanged(c, *s);
            return;
        }
        if (!m_dialog.contains(c))
            m_dialog << c;
    }

    QList<Capability> requests;
    // Told of each request as it is made, before any answer.
    std::function<void(Capability)> requested;

private:
    std::map<Capability, std::optional<PermissionStatus>> m_status;
    QList<Capability> m_dialog;
};

} // namespace zb::device::test
