#include "module/app/APIProxy.h"
#include "module/app/ResponseWiring.h"
#include "module/chat/dialogs/SwipeMenuDialog.h"
#include "module/chat/dialogs/SwipeMenuDialogsList.h"
#include "module/chat/line/MessageModel.h"
#include "module/core/Settings.h"
#include "module/screens/drawer/NavigationDrawer.h"
#include "module/screens/nav/NavigationLogic.h"
#include "module/screens/room/RoomScreen.h"
#include "module/session/AccountCalls.h"
#include "module/session/FMSResponse.h"
#include "module/session/ServerMessages.h"
#include "module/ui/menu/PopUper.h"
#include "module/users/My.h"
#include "module/users/User.h"
#include "module/utils/Hooks.h"

namespace lumo {

namespace {

void forgetDialogs()
{
    SwipeMenuDialog::clearPrivs();
    SwipeMenuDialogsList::flushAndForget();
}

// Where the chat panel shows private lines: no overlay, and a room not in full screen, the
// main chat, or the catalogue with the chat beside it.
bool chatShowsPrivates()
{
    if (!PopUper::popups().isEmpty())
        return false;
    const QString where = NavigationLogic::location();
    if (where == NavigationLogic::ROOM)
        return !RoomScreen::fullScreen();
    if (where == NavigationLogic::MAIN_CHAT)
        return true;
    return where == NavigationLogic::POSTERS && Settings::chatOnMainVisible;
}

} // namespace

// The private dialogs: the store fills from the log at log-in and from the server's private
// lines, empties at log-out; the drawer's dialogs row opens the list.
void wireDialogs(FMSResponse& response, QObject* owner)
{
    SwipeMenuDialog::Services services = SwipeMenuDialog::defaultServices();
    services.showsPeer = [](const QString&) { return chatShowsPrivates(); };
    SwipeMenuDialog::installServices(std::move(services));

    NavigationDrawer::setDialogsListMaker([]() -> IPopUp* { return new SwipeMenuDialogsList; });
    BridgeServices bridge = APIProxy::services();
    bridge.makeDialogsList = []() -> IPopUp* { return new SwipeMenuDialogsList; };
    APIProxy::installServices(std::move(bridge));
    // A row of the list opens the peer's dialog sheet once there is one to make.
    SwipeMenuDialogsList::setDialogOpener([](const UserPtr& peer) {
        if (const auto& make = APIProxy::services().makeDialog)
            if (IPopUp* sheet = make(peer))
                PopUper::show(sheet);
    });

    // After the unread count is restored (the start-up's own receiver of the same call).
    QObject::connect(&response, &FMSResponse::unreadDue, owner,
                     guarded([] { SwipeMenuDialog::loadPrivs(true); }));
    QObject::connect(&response.messages(), &ServerMessages::chatLineArrived, owner,
                     guarded([](const QVariantMap& record, const QString& route) {
                         if (route != MessageModel::ALL_CHAT)
                             return;
                         const MessageModelPtr line = MessageModel::fromAMF(record);
                         if (!line->isPrivate())
                             return;
                         const UserPtr& me = My::info();
                         const bool own = me && line->fromId() == me->iid();
                         SwipeMenuDialog::addPrivate(own ? line->toId() : line->fromId(), line);
                     }));
    QObject::connect(&response.messages(), &ServerMessages::fanMarked, owner,
                     guarded([](const QString& id) { SwipeMenuDialog::setFanTalking(id, true); }));
    QObject::connect(&response.account(), &AccountCalls::privateDialogsCleared, owner,
                     guarded(&forgetDialogs));
}

void wireDialogsBridge(APIProxy* bridge, QObject* owner)
{
    QObject::connect(bridge, &APIProxy::privatesCleared, owner, guarded(&forgetDialogs));
}

} // namespace lumo
