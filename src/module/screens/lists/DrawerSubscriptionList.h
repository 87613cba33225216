#pragma once

#include "module/ui/SkinnableComponent.h"

#include <QtQml/qqmlregistration.h>

namespace lumo {

// The drawer's block of followed users who are online, broadcasters first.
class DrawerSubscriptionList : public SkinnableComponent {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit DrawerSubscriptionList(QQuickItem* parent = nullptr);
    static void updateOnlineFriendsList();
    Q_INVOKABLE void validating();
};

// The drawer's block of the other people in the current room.
class DrawerViewersList : public SkinnableComponent {
    Q_OBJECT
    QML_ELEMENT
public:
    static constexpr int viewersNum = 5;
    explicit DrawerViewersList(QQuickItem* parent = nullptr);
    static void usersInRoom(bool updateVsGray = true);
};

} // namespace lumo
