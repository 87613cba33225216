#pragma once

#include "module/ui/SkinnableComponent.h"

#include <QtQml/qqmlregistration.h>

namespace lumo {

class NavBarItem : public SkinnableComponent {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit NavBarItem(QQuickItem* parent = nullptr) : SkinnableComponent(parent) {}
};

} // namespace lumo
