/*
 * Decides whether an address may be opened and strips addresses for logging. The checks run from
 * validity through scheme and user info to the configured hosts, and the first that fails gives
 * the reason.
 */
#include "platform/web/PageAddress.h"

#include "platform/config/Deployment.h"

#include <QJsonObject>

namespace zb::web {

namespace {
bool deploymentHost(const QUrl& url)
{
    const QString host = url.host(QUrl::FullyEncoded).toLower();
    const int port = url.port(443);
    const QJsonObject hosts = config::deployment().value(QStringLiteral("hosts")).toObject();
    for (auto it = hosts.begin(); it != hosts.end(); ++it) {
        // An empty or non-string entry is skipped and never matches; with no entries left, every
        // address is refused.
        if (!it.value().isString() || it.value().toString().isEmpty())
            continue;
        // Entries are "name" or "name:port"; parsed as an authority so both compare alike.
        const QUrl entry(QStringLiteral("https://") + it.value().toString());
        if (entry.isValid() && entry.host(QUrl::FullyEncoded).toLower() == host &&
            entry.port(443) == port)
            return true;
    }
    return false;
}
} // namespace

QString refusal(const QUrl& url)
{
    if (!url.isValid() || url.isEmpty())
        return QStringLiteral("not an address");
    if (url.scheme() != QLatin1String("https"))
        return QStringLiteral("not https");
    if (!url.userInfo().isEmpty())
        return QStringLiteral("user info in the address");
    if (!deploymentHost(url))
        return QStringLiteral("not a host of the deployment");
    return {};
}

QString logged(const QUrl& url)
{
    return url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
}

} // namespace zb::web
