#pragma once

#include "module/ui/SkinnableComponent.h"

#include <QtQml/qqmlregistration.h>

namespace lumo {

// The top bar of the app's main places: drawer button, two tabs, title and an icon button.
class ActionBar : public SkinnableComponent {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit ActionBar(QQuickItem* parent = nullptr) : SkinnableComponent(parent) {}
};

} // namespace lumo
