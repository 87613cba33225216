#pragma once

#include "AccountData.h"
#include "http/HttpsServer.h"
#include "sideapi/PayoutDesk.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QHash>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QSslConfiguration>
#include <QString>

namespace zb::standin {

// The side API's methods under /lumo/ ("set_lang", "get_presents", "delete_invalid_friends",
// "send_ban_push", "push":
// form-encoded POSTs with JSON replies) on the platform's address, and the services that lie
// on hosts of their own: the partner service (GET /partners/me) and the three geo services
// (GET /json, GET /api, GET /api/rest/country?key=&uid=), each on its own loopback port.
//
// Every request is checked against what the client sends: the method, the form's content
// type and fields (each wanted field once, no other; their order is free, as a form record
// has none), the values' shapes, the query. A wrong one is answered with 400 (403 for an
// unknown session or API key, 404 for an unknown path, 405 for another method, 415 for a body
// that is not a form) and a JSON body {"error": {"code", "message"}}.
class SideApiService : public QObject {
    Q_OBJECT
public:
    // `fixtureDir` holds sideapi/presents.json ({uid: [received-gift records, oldest first]}),
    // partners/me.json (the /partners/me reply) and geo/<route>.json (each geo reply).
    // `knowsSession` tells whether the media server logs that session in.
    SideApiService(const QString& fixtureDir, std::function<bool(const QString&)> knowsSession,
                   QObject* parent = nullptr);
    ~SideApiService() override;

    // The partner and geo services start listening on ephemeral ports of `address`.
    bool listen(const QHostAddress& address, const QSslConfiguration& tls);
    // Adds the hosts this service listens on ("hosts.partners", "hosts.geoIpFirst",
    // "hosts.geoIpSecond", "hosts.geoCountry") and the country service's API key
    // ("geoCountryKey", new for each run) to a runtime configuration.
    void describe(QJsonObject& config) const;

    // True when the request on the platform's address is the side API's (/lumo/<method>);
    // it is then answered and logged.
    bool handle(const HttpRequest& request, const std::shared_ptr<HttpReply>& reply);

    // A script is an object of routes ("set_lang", "get_presents", "delete_invalid_friends",
    // "send_ban_push", "push",
    // "partners", "geoIpFirst", "geoIpSecond", "geoCountry"), each an object of:
    //  "mode": "ok" | "empty" (a JSON object without the field the client reads) | "fail"
    //          (HTTP 503) | "drop" (closed without a reply) | "malformed" (not JSON);
    //  "times": how many well-formed requests get that mode before it returns to "ok";
    //  "reply": the body of "ok" replies instead of the fixture's; null returns to it.
    // Empty when the script is right; a wrong one changes nothing.
    QString checkScript(const QJsonValue& script) const;
    // Where get_presents finds a user's gifts as the media server changed them; the fixture
    // answers for users it does not know.
    void setPresentsSource(std::function<std::optional<QJsonArray>(const QString& uid)> source)
    {
        m_presentsSource = std::move(source);
    }
    // Who follows a user, for "lumo_get_fans"; without it the fixture sideapi/fans.json.
    void setFansSource(std::function<QStringList(const QString& uid)> source)
    {
        m_fansSource = std::move(source);
    }
    // The moderators' account look-up (AccountData.h); without it every request is refused.
    void setAccountLookup(AccountDataLookup lookup) { m_accounts = std::move(lookup); }
    void applyScript(const QJsonValue& script);
    const PayoutDesk& payouts() const { return m_payouts; }

signals:
    // One line of the request log: "event" "request", "service" ("sideApi", "partners",
    // "geoIpFirst", "geoIpSecond", "geoCountry"), "method", "path", "query" as [name, value]
    // pairs in order (when there is one), "form" as an object (POSTs), "status" (0 when the
    // connection was closed without a reply) and "error" (why a request was refused).
    // Session ids and API keys appear only as "sha256:" and 16 hex digits.
    void requestSeen(const QJsonObject& entry);

private:
    struct Route {
        QString mode = QStringLiteral("ok");
        int times = 0; // 0: the mode lasts
        QJsonValue reply = QJsonValue::Undefined;
    };
    struct Outcome {
        int status = 200;
        QByteArray contentType = "application/json";
        QByteArray body;
        QString error;
        bool drop = false;
    };

    void serve(const QString& service, const HttpRequest& request,
               const std::shared_ptr<HttpReply>& reply);
    Outcome answer(const QString& service, const HttpRequest& request, QJsonObject& entry);
    Outcome answerSideApi(const QString& method, const HttpRequest& request, QJsonObject& entry);
    Outcome answerGiftSets(const HttpRequest& request, QJsonObject& entry);
    QJsonObject fansReply(const QString& uid) const;
    std::optional<QJsonArray> livePresents(const QString& uid) const;
    Outcome answerOutside(const QString& service, const HttpRequest& request);
    static Outcome refuse(int status, const char* code, const QString& message);
    // The reply of a well-formed request to `route`, after its scripted mode.
    Outcome scripted(const QString& route, const QJsonValue& fixtureReply,
                     const QJsonObject& empty);
    QJsonValue readFixture(const QString& relative) const;

    QString m_fixtureDir;
    QString m_address;
    std::function<bool(const QString&)> m_knowsSession;
    PayoutDesk m_payouts; // POST /payouts/ (PayoutDesk.cpp)
    AccountDataLookup m_accounts;
    QString m_countryKey;
    QHash<QString, Route> m_routes;
    std::function<std::optional<QJsonArray>(const QString&)> m_presentsSource;
    std::function<QStringList(const QString&)> m_fansSource;
    std::vector<std::pair<QString, std::unique_ptr<HttpsServer>>> m_servers;
};

} // namespace zb::standin
