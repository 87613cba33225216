#include "module/app/ResponseWiring.h"
#include "module/channels/ChatSO.h"
#include "module/chat/input/ChatInput.h"
#include "module/game/Buffs.h"
#include "module/screens/cards/BuffsGroup.h"
#include "module/screens/drawer/NavigationDrawer.h"
#include "module/session/FMSResponse.h"
#include "module/utils/Hooks.h"

#include <QLoggingCategory>

namespace lumo {

Q_DECLARE_LOGGING_CATEGORY(lcState)

// The drawer's own counters and lights: lines of the own room's chat that came while the user
// was elsewhere, and the signed-in user's buffs on the LED row. The drawer's chat lines go to
// the state log until the chat screen draws them.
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
    QObject::connect(ChatInput::notifier(), &ChatInputState::systemMessageAdded, owner,
                     guarded([](const QString& text, const QVariantMap& values) {
                         qCInfo(lcState, "chat line: %s (%s)", qPrintable(text),
                                qPrintable(values.keys().join(QLatin1Char(','))));
                     }));
}

} // namespace lumo
