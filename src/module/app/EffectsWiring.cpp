#include "module/app/ResponseWiring.h"
#include "module/channels/MySO.h"
#include "module/screens/effects/ActionEffects.h"
#include "module/utils/Hooks.h"

namespace lumo {

// The server's effect prices reach the effects store's list.
void wireEffects(QObject* owner)
{
    QObject::connect(
        MySO::notifier(), &BasicDataNotifier::effectsCostArrived, owner,
        guarded([](const QVariantMap& costs) { ActionEffects::setEffectsCost(costs); }));
}

} // namespace lumo
