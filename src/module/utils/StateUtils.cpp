/*
 * Answers whether a view state name applies by comparing it with the current state first and with
 * that state's groups second.
 */
#include "module/utils/StateUtils.h"

#include <QObject>

namespace lumo {

bool StateUtils::isCurrentState(const ViewStates& component, const QString& name)
{
    const QString current = component.currentState();
    if (current.isEmpty())
        return false;
    if (current == name)
        return true;
    const auto groups = component.stateGroups(current);
    return groups && groups->contains(name);
}

bool StateUtils::isCurrentState(const QObject* component, const QString& name)
{
    // A null component casts to null as well and gives false.
    const auto* states = dynamic_cast<const ViewStates*>(component);
    return states && isCurrentState(*states, name);
}

} // namespace lumo
