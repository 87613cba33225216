#pragma once

#include "http/HttpsServer.h"

#include <functional>

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QString>

namespace zb::standin {

// The maker's sign-in endpoint GET /oauth/<network> and the side API's push-id post
// POST /push/save_apid_by_sid. The query must come in the client's order; a known token
// (or, for the guest code "gu", an access_token equal to the device_id) earns a session.
// The request log names tokens, ids and sessions only by "sha256:" and the first 16 hex
// digits of their SHA-256.
// What the request log shows of a field: tokens, ids, e-mail addresses and sessions as a
// fingerprint (the first 16 hex digits of their SHA-256), anything else as it is.
QString loggedValue(const QString& name, const QString& value);

class SignInService : public QObject {
    Q_OBJECT
public:
    // Reads `script` on every request; keys (see PlatformService::applyScript):
    //  "oauth": "ok" | "redirect" (a page instead of a session) | "neither" (an empty result)
    //           | "error" (an `error` member) | "fail" (HTTP 503) | "drop" | "malformed",
    //           with "oauthTimes" as for "api";
    //  "tokens": {"<network>": {"<token>": <userid>}}: the tokens that earn a session;
    //  "pushSave": "ok" | "fail" (HTTP 503).
    using ModeTaker = std::function<QString(const char* key, const char* timesKey)>;
    SignInService(const QJsonObject& script, ModeTaker takeMode, QObject* parent = nullptr);

    void setAuthority(const QString& authority) { m_authority = authority; }

    // True when the request was one of ours (answered, now or later).
    bool handle(const HttpRequest& request, const std::shared_ptr<HttpReply>& reply,
                QJsonObject& logEntry);

    // Why an /oauth query breaks the client's order or values; empty when it keeps them.
    static QString checkQuery(const QByteArray& encodedQuery);

signals:
    // A trade earned a session: the media server learns it, so its log-in succeeds.
    void sessionIssued(const QString& session, const QString& network, const QString& userId);

private:
    void answerOauth(const QString& network, const HttpRequest& request,
                     const std::shared_ptr<HttpReply>& reply);
    void answerPushSave(const HttpRequest& request, const std::shared_ptr<HttpReply>& reply);

    const QJsonObject& m_script;
    ModeTaker m_takeMode;
    QString m_authority;
    QHash<QString, QString> m_guestSessions; // device id -> session
    QSet<QString> m_sessions;                // every session handed out
};

} // namespace zb::standin
