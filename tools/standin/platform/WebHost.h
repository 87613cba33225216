#pragma once

#include "http/HttpsServer.h"

#include <functional>

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

namespace zb::standin {

// The maker's web host as the web view and the push stand-in meet it: the platform's
// "getInviteUri" call, the guest penalty page, the payment pages, and a queue of push
// notifications the launcher's local push client collects.
//
// Script keys (see applyScript):
//  "invite": "page" (a penalty page on this host) | "tolvane" | "otherHost" | "empty"
//            | "malformed" | "fail" (HTTP 503) | "loop" (a page that redirects to itself); unset,
//            "getInviteUri" is left to the platform;
//  "payDelayMs": the penalty page goes on to the payment by itself after that long (0: never);
//  "pushes": records appended to the push queue, in order.
class WebHost : public QObject {
    Q_OBJECT
public:
    // `knownSession` tells whether the media server logged a session in.
    explicit WebHost(std::function<bool(const QString&)> knownSession, QObject* parent = nullptr);

    void setAuthority(const QString& authority) { m_authority = authority; }
    // Takes its keys out of `script`; an error text when they are unusable (nothing applied).
    QString applyScript(QJsonObject& script);

    // True when the request was one of its own and has been answered.
    bool handle(const HttpRequest& request, const std::shared_ptr<HttpReply>& reply);

signals:
    void requestSeen(const QJsonObject& entry);

private:
    void answerInvite(const QJsonObject& call, const std::shared_ptr<HttpReply>& reply,
                      QJsonObject& entry);

    std::function<bool(const QString&)> m_knownSession;
    QString m_authority;
    QString m_invite;
    int m_payDelayMs = 0;
    QJsonArray m_pushes;
};

} // namespace zb::standin
