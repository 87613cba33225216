#pragma once

#include <QObject>
#include <QVariantMap>

namespace lumo {

// The launcher bridge's base: the object the application listens on for the bridge's reports.
// The phone build's bridge (ApiMobile) fills in the hooks.
class APIProxy : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~APIProxy() override = default;

    virtual void init(QVariantMap& launchParameters) { (void)launchParameters; }
    virtual void showLogin() {}
    void fullscreen() {}
    // Shows the sign-in sheet while signed out; true when the caller should stop its action.
    bool showLogInForGuest();
};

} // namespace lumo
