#include "module/app/ResponseWiring.h"
#include "module/profiles/menu/SwipeMenuUser.h"
#include "module/screens/popups/PopupNewAlert.h"
#include "module/session/FMSRequest.h"
#include "module/ui/menu/PopUper.h"
#include "module/users/My.h"
#include "module/users/PoolUsers.h"
#include "module/users/User.h"
#include "module/utils/Hooks.h"

#include <QObject>

namespace lumo {

void openBanAlert(const QString& uid)
{
    const UserPtr& me = My::info();
    if (!PopupNewAlert::isUserId(uid) || (me && me->iid() == uid))
        return;
    const UserPtr target = PoolUsers::getUserOrEmptyModel(uid);
    // What the ban request carries of its target; the alert adds the id and the tier.
    FMSRequest::setSuInfo({{QStringLiteral("iid"), uid},
                           {QStringLiteral("experience"), target->experience()},
                           {QStringLiteral("name"), target->name()}});
    auto* alert = new PopupNewAlert; // the stack owns it once shown
    alert->setState(QStringLiteral("bunSU"),
                    {{QStringLiteral("user"), QVariant::fromValue(target)}});
    PopUper::show(alert);
}

void wireBan(QObject* owner)
{
    QObject::connect(SwipeMenuUser::actions(), &UserSheetActions::banRequested, owner,
                     guarded([](const QString& uid) { openBanAlert(uid); }));
}

} // namespace lumo
