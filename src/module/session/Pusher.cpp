/*
 * Tells whether notifications are on and, when they are not, offers the user a chat line that
 * leads to the permission request.
 */
#include "module/session/Pusher.h"

#include "module/channels/ChatSO.h"
#include "module/session/FMSRequest.h"
#include "module/session/FMSResponse.h"
#include "platform/push/Push.h"

namespace lumo {

bool Pusher::check(const QString& message, const std::optional<QVariantMap>& values,
                   const QString& linkText)
{
    if (checkPushNotification())
        return true;
    SystemLine line;
    line.text = message + QStringLiteral("\r\n%") + OK_LINK + u'%';
    line.values = values.value_or(QVariantMap());
    // Inserted after the caller's values, so it replaces one of the same name and the marker gets
    // this link.
    line.values.insert(OK_LINK, QVariantMap{{QStringLiteral("link"), linkText}});
    line.linkActions.insert(OK_LINK, &Pusher::requestPushPermission);
    line.action = &Pusher::requestPushPermission;
    // The chat hears the session's client object; before the session starts there is no chat.
    if (FMSRequest::started())
        emit FMSRequest::nsClient().systemLine(line);
    // The result speaks of notifications only; it is false even when no line could be posted.
    return false;
}

bool Pusher::checkPushNotification()
{
    return zb::push::client().notificationsEnabled();
}

void Pusher::requestPushPermission()
{
    zb::push::client().registerForNotifications();
}

} // namespace lumo
