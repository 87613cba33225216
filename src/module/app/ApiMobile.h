#pragma once

#include "module/app/APIProxy.h"

#include <QString>

namespace lumo {

// The phone build's launcher bridge. At init it handles the signed-out start and reports
// "done" with type "init" on itself, once, before init returns.
class ApiMobile final : public APIProxy {
    Q_OBJECT
public:
    static inline const QString INIT_APP = QStringLiteral("initApp");
    static inline const QString AUTH_APP = QStringLiteral("authApp");

    using APIProxy::APIProxy;

    // Keeps the launch parameters (the bridge writes `session_id` into them).
    void init(QVariantMap& launchParameters) override;

    const QVariantMap& launchParameters() const { return m_params; }
    bool first() const { return m_first; }

private:
    // The sign-in failure handling; without an event at start-up.
    void authFailed(bool withEvent);
    void authSuccess(const QString& session, const QString& social);

    QVariantMap m_params;
    bool m_first = true;
};

} // namespace lumo
