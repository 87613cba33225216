#include "sideapi/SideApiService.h"

#include <QJsonArray>

namespace zb::standin {

// lumo_get_fans: {"result": {"fans": [ids]}}, from the media server's follows when it is
// wired, else from the fixture; an unknown user has no fans.
QJsonObject SideApiService::fansReply(const QString& uid) const
{
    QJsonArray fans;
    if (m_fansSource) {
        for (const QString& id : m_fansSource(uid))
            fans.append(id);
    } else {
        const QJsonValue all = readFixture(QStringLiteral("sideapi/fans.json"));
        fans = all.toObject().value(uid).toArray();
    }
    return {{QStringLiteral("result"), QJsonObject{{QStringLiteral("fans"), fans}}}};
}

} // namespace zb::standin
