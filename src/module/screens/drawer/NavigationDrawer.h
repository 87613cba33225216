#pragma once

#include "module/ui/SkinnableComponent.h"

#include <QtQml/qqmlregistration.h>

namespace lumo {

// The app's side panel: the head block, the buff row, the navigation rows and the live blocks.
// One instance for the life of the module; other parts reach it through instance().
class NavigationDrawer : public SkinnableComponent {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit NavigationDrawer(QQuickItem* parent = nullptr);
    ~NavigationDrawer() override;

    static NavigationDrawer* instance();

    // Lines that arrived in the own room's chat while the user was elsewhere.
    static int unreadMessages();
    static void setUnreadMessages(int count);

    // Refreshes the camera marks of the rows.
    Q_INVOKABLE void validateCams();

    static void reset();

protected:
    QUrl defaultSkinUrl() const override;
};

} // namespace lumo
