// The module's entry as the launcher calls it, built as a loadable library over lumo_app:
// the event types are left for the host to provide, as in the real module.
#include "module/app/Lumo.h"

#include <QQuickItem>
#include <QVariantMap>

using namespace lumo;

extern "C" __attribute__((visibility("default"))) QQuickItem*
zembrio_module_start(const QVariantMap* launchParameters, QQuickItem* container)
{
    if (!launchParameters || !container)
        return nullptr;
    return lumo::startModule(*launchParameters, container);
}
