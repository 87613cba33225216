#pragma once

#include <optional>

#include <QString>
#include <QVariantMap>

namespace lumo {

// The module's side of the push client (zb::push::client()): whether notifications reach the
// user, and the registration that makes the system ask him for permission.
class Pusher {
public:
    // The value name of the link that asks for permission.
    static inline const QString OK_LINK = QStringLiteral("ok_link");

    // True when notifications are enabled. Otherwise posts the chat line `message`, a line
    // break and "%ok_link%", a link with `linkText`, and returns false; a tap on the link or on
    // the line asks to register. `values` fill the message's own markers.
    static bool check(const QString& message = {},
                      const std::optional<QVariantMap>& values = std::nullopt,
                      const QString& linkText = {});
    static bool checkPushNotification();
    static void requestPushPermission();
};

} // namespace lumo
