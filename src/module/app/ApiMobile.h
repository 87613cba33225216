#pragma once

#include "module/app/APIProxy.h"

#include <optional>

#include <QString>
#include <QVariantList>
#include <QVariantMap>

namespace lumo {

// What the bridge reads of a push client's notification record. Each field is type-checked:
// one that is missing or of the wrong type reads as false, empty or none.
struct PushRecord {
    bool isAppActive = false;
    bool isStackedNotification = false;
    QVariantList stackedNotifications;
    std::optional<QString> type; // `type` of the additional data
    std::optional<QString> uid;  // `uid` of the additional data; an empty one is none
    QString message;

    static PushRecord read(const QVariantMap& record);
};

// The phone build's launcher bridge. At init it handles the signed-out start and reports
// "done" with type "init" on itself, once, before init returns.
class ApiMobile final : public APIProxy {
    Q_OBJECT
public:
    static inline const QString INIT_APP = QStringLiteral("initApp");
    static inline const QString AUTH_APP = QStringLiteral("authApp");
    static inline const QString GUEST_CONFIRMED = QStringLiteral("guestConfirmed");

    using APIProxy::APIProxy;

    // Keeps the launch parameters (the bridge writes `session_id` into them).
    void init(QVariantMap& launchParameters) override;
    void showLogin() override;
    // Hands the analytics service's default tracker to the analytics sender.
    void getTracker();

    const QVariantMap& launchParameters() const { return m_params; }
    bool first() const { return m_first; }

    // The launcher's events, as the handlers registered by init run them.
    void notification(const QVariantMap& record);
    void closeFine();
    void onActivate();

    // Texts of tapped pushes that named no user, oldest first, each as {text}; the chat
    // takes them when the main chat's history is next rendered.
    static const QVariantList& notificationsMessages();
    static QVariantList takeNotificationsMessages();

    // The hooks and the queued push texts back to none.
    static void reset();

private:
    // The sign-in failure handling; without an event at start-up.
    void authFailed(bool withEvent);
    void authSuccess(const QString& session, const QString& social);
    void openPrivate(const QString& uid, bool stacked, const QVariantList& rest);

    QVariantMap m_params;
    bool m_first = true;
};

} // namespace lumo
