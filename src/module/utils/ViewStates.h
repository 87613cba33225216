#pragma once

#include <optional>

#include <QString>
#include <QStringList>

namespace lumo {

// What a component with named view states exposes to StateUtils: its current state and the
// groups each declared state belongs to.
class ViewStates {
public:
    virtual ~ViewStates() = default;
    // Empty when the component has no current state.
    virtual QString currentState() const = 0;
    // The groups of a declared state; nullopt when the component does not declare it.
    virtual std::optional<QStringList> stateGroups(const QString& state) const = 0;
};

} // namespace lumo
