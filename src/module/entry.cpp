// The one entry the launcher calls once it has verified and loaded the module. The event
// types come from the launcher; the module never compiles its own copy.
#include "module/app/Lumo.h"

#include <QQuickItem>
#include <QVariantMap>

extern "C" __attribute__((visibility("default"))) QQuickItem*
zembrio_module_start(const QVariantMap* launchParameters, QQuickItem* container)
{
    if (!launchParameters || !container)
        return nullptr;
    return lumo::startModule(*launchParameters, container);
}
