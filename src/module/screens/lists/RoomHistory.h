#pragma once

#include "module/ui/PopUp.h"

#include <QtQml/qqmlregistration.h>

namespace lumo {

// The recent-broadcasts popup.
class RoomHistory : public PopUp {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit RoomHistory(QQuickItem* parent = nullptr) : PopUp(parent) {}
    static void openRoomsHistory();
};

} // namespace lumo
