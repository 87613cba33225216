#include "module/app/ApiMobile.h"

#include "events/AccountsEvent.h"
#include "events/MyCustomEvent.h"
#include "module/app/Lumo.h"
#include "module/app/UniversalActions.h"
#include "module/core/session/FMSRequest.h"
#include "module/models/My.h"

namespace lumo {

bool APIProxy::showLogInForGuest()
{
    if (Lumo::logined())
        return false;
    showLogin();
    return true;
}

void ApiMobile::init(QVariantMap& launchParameters)
{
    m_params = launchParameters;
    // The launcher dispatches on the module's root, the application object's parent.
    if (QObject* root = Lumo::app() ? Lumo::app()->parentItem() : nullptr) {
        using zb::events::AccountsEvent;
        zb::events::addListener(root, AccountsEvent::ON_AUTH_SUCCESS, this, [this](zb::events::Event& e) {
            if (auto* result = qobject_cast<AccountsEvent*>(&e))
                authSuccess(result->session_id(), result->social());
        });
        zb::events::addListener(root, AccountsEvent::ON_AUTH_FAILED, this,
                                [this](zb::events::Event&) { authFailed(true); });
    }
    if (!Lumo::logined())
        authFailed(false);
    launchParameters = m_params;
}

void ApiMobile::authSuccess(const QString& session, const QString& social)
{
    FMSRequest::setSession(session);
    m_params.insert(QStringLiteral("session_id"), session);
    My::getSessionSO();
    Lumo::setLogined(!session.isEmpty());
    My::setTemporaryAccount(social == QLatin1String("gu") && !session.isEmpty());
    // Connected: "justLogin" now; otherwise with the next successful connection.
    if (!session.isEmpty())
        FMSRequest::sessionArrived(session);
}

void ApiMobile::authFailed(bool withEvent)
{
    if (withEvent)
        UniversalActions::progressDialog(false);
    // Signed in is only reached through the launcher's sign-in events, which come later.
    m_params.insert(QStringLiteral("session_id"), QVariant());
    FMSRequest::setSession(QString());
    My::clearSessionSO();
    Lumo::setLogined(false);
    if (m_first) {
        zb::events::MyCustomEvent report({{QStringLiteral("type"), QStringLiteral("init")}});
        zb::events::dispatch(this, report);
    }
    m_first = false;
}

} // namespace lumo
