#include "sideapi/SideApiService.h"

#include <QJsonArray>
#include <QUrlQuery>

namespace zb::standin {

// GET get_gift_sets?r=<random in [0, 1)>: the sets the media server's "basicData" carries.
SideApiService::Outcome SideApiService::answerGiftSets(const HttpRequest& request,
                                                       QJsonObject& entry)
{
    if (request.method != "GET")
        return refuse(405, "method_not_allowed", QStringLiteral("get_gift_sets is a GET"));
    const QUrlQuery query(request.url);
    const QList<std::pair<QString, QString>> items = query.queryItems(QUrl::FullyDecoded);
    if (items.size() != 1 || items.first().first != u"r")
        return refuse(400, "bad_request", QStringLiteral("get_gift_sets takes the one field r"));
    bool ok = false;
    const double r = items.first().second.toDouble(&ok);
    if (!ok || r < 0 || r >= 1)
        return refuse(400, "bad_request", QStringLiteral("r must be a number in [0, 1)"));
    entry.insert(QStringLiteral("form"), QJsonObject{});
    const QJsonValue basic = readFixture(QStringLiteral("session/basicData.json"));
    const QJsonValue sets = basic.toObject().value(QStringLiteral("giftSets"));
    return scripted(QStringLiteral("get_gift_sets"), sets.isObject() ? sets : QJsonObject{},
                    QJsonObject{});
}

// The received gifts of a user as the media server holds them now, when it knows him.
std::optional<QJsonArray> SideApiService::livePresents(const QString& uid) const
{
    if (!m_presentsSource)
        return std::nullopt;
    return m_presentsSource(uid);
}

} // namespace zb::standin
