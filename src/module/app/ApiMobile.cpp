#include "module/app/ApiMobile.h"

#include "events/MyCustomEvent.h"
#include "module/app/Lumo.h"
#include "module/app/UniversalActions.h"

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
    if (!Lumo::logined())
        authFailed(false);
    launchParameters = m_params;
}

void ApiMobile::authFailed(bool withEvent)
{
    if (withEvent)
        UniversalActions::progressDialog(false);
    // Signed in is only reached through the launcher's sign-in events, which come later.
    m_params.insert(QStringLiteral("session_id"), QVariant());
    Lumo::setLogined(false);
    if (m_first) {
        zb::events::MyCustomEvent report({{QStringLiteral("type"), QStringLiteral("init")}});
        zb::events::dispatch(this, report);
    }
    m_first = false;
}

} // namespace lumo
