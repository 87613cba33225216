#include "module/screens/lists/DrawerSubscriptionList.h"

namespace lumo {

DrawerSubscriptionList::DrawerSubscriptionList(QQuickItem* parent) : SkinnableComponent(parent) {}
void DrawerSubscriptionList::updateOnlineFriendsList() {}
void DrawerSubscriptionList::validating() {}

DrawerViewersList::DrawerViewersList(QQuickItem* parent) : SkinnableComponent(parent) {}
void DrawerViewersList::usersInRoom(bool updateVsGray)
{
    (void)updateVsGray;
}

} // namespace lumo
