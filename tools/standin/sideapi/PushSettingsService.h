#pragma once

#include "http/HttpsServer.h"

#include <functional>
#include <memory>

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QString>

namespace zb::standin {

// The side API's push settings on the platform's address: GET /push/settings?sid= answers the
// session's choices {"goLive", "privateMsg", "friendBan"} (all on for a session that saved
// none), and a form-encoded POST /push/settings with `sid` and `settings` (a JSON text whose
// members are "goLive", "privateMsg", "privateMsgFriend", "friendBan" in that order, each a
// Boolean, "privateMsgFriend" always true) stores them and answers {"result": "ok"}. A wrong
// request gets 400 (403 for a session the media server does not know, 405 for another method)
// with {"error": {"code", "message"}}.
class PushSettingsService : public QObject {
    Q_OBJECT
public:
    explicit PushSettingsService(std::function<bool(const QString&)> knowsSession,
                                 QObject* parent = nullptr);

    // True when the request is for /push/settings; it is then answered and logged.
    bool handle(const HttpRequest& request, const std::shared_ptr<HttpReply>& reply);

    // The parse of a write's `settings`, or an error message.
    static QString checkSettings(const QByteArray& settings, QJsonObject* choices);

signals:
    // "event" "request", "service" "pushSettings", "method", "path", "status", the stored
    // "settings" of a POST and "error" when refused; the session only as a fingerprint.
    void requestSeen(const QJsonObject& entry);

private:
    HttpResponse answer(const HttpRequest& request, QJsonObject& entry);

    std::function<bool(const QString&)> m_knowsSession;
    QHash<QString, QJsonObject> m_choices; // by session
};

} // namespace zb::standin
