/*
 * Builds the notice for a refused main connection from a single base-bundle string and hands it to
 * PopUper's system display.
 */
#include "module/screens/popups/RejectionAlert.h"

#include "module/lang/Str.h"
#include "module/screens/popups/PopupNewAlert.h"
#include "module/ui/menu/PopUper.h"

namespace lumo {

void showRejectionAlert(QObject* owner)
{
    auto* alert = new PopupNewAlert;
    // Sets the QObject parent only, so the owner's destruction takes the alert with it.
    alert->setParent(owner);
    alert->setNeedAuth(false);
    alert->setCantBeClosed(true);
    const QString text = Str::getBase(QStringLiteral("connection_faild"));
    alert->setInfo({{QStringLiteral("main"), text},
                    {QStringLiteral("head"), text},
                    {QStringLiteral("w"), 440},
                    {QStringLiteral("h"), 340},
                    {QStringLiteral("help"), 280},
                    {QStringLiteral("noBack"), true}});
    PopUper::showSystem(alert);
}

} // namespace lumo
