#pragma once

#include "module/ui/SkinnableComponent.h"

#include <QtQml/qqmlregistration.h>

namespace lumo {

class DrawerHeadBlock : public SkinnableComponent {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit DrawerHeadBlock(QQuickItem* parent = nullptr) : SkinnableComponent(parent) {}
};

} // namespace lumo
