#pragma once

#include "module/utils/ViewStates.h"

#include <QString>

class QObject;

namespace lumo {

// Whether a component is in a named view state, or in a state of that group.
class StateUtils {
public:
    static bool isCurrentState(const ViewStates& component, const QString& name);
    // A component that exposes no view states is in none.
    static bool isCurrentState(const QObject* component, const QString& name);
};

} // namespace lumo
