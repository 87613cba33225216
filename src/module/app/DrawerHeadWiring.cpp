#include "module/app/ResponseWiring.h"
#include "module/channels/ChatSO.h"
#include "module/game/Buffs.h"
#include "module/screens/drawer/NavigationDrawer.h"
#include "module/screens/interim/BuffsGroup.h"
#include "module/session/FMSResponse.h"
#include "module/utils/Hooks.h"

namespace lumo {

// The drawer's own counters and lights: lines of the own room's chat that came while the user
// was elsewhere, and the signed-in user's buffs on the LED row.
void wireDrawerHead(FMSResponse& response, QObject* owner)
{
    (void)response;
    QObject::connect(ChatSO::notifier(), &ChatNotifier::ownRoomUnread, owner, guarded([] {
                         NavigationDrawer::setUnreadMessages(NavigationDrawer::unreadMessages() +
                                                             1);
                     }));
    QObject::connect(Buffs::notifier(), &BuffsNotifier::ownBuffsShown, owner,
                     guarded([](const std::optional<BuffMap>& buffs) {
                         if (NavigationDrawer* drawer = NavigationDrawer::instance()) {
                             if (BuffsGroup* row = drawer->buffsGroup())
                                 row->setBuffs(buffs);
                         }
                     }));
}

} // namespace lumo
