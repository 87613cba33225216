#include "module/screens/nav/NavigationLogic.h"

#include "module/core/ModuleState.h"

namespace lumo {

namespace {
struct State {
    QString location = NavigationLogic::POSTERS;
    QString selectedChat = NavigationLogic::POSTERS;
};
State& st()
{
    static State s;
    return s;
}
} // namespace

NavigationLogic* NavigationLogic::notifier()
{
    static NavigationLogic* face = new NavigationLogic;
    return face;
}
QString NavigationLogic::location()
{
    return st().location;
}
QString NavigationLogic::selectedChat()
{
    return st().selectedChat;
}
void NavigationLogic::openPosersScreen(bool force)
{
    (void)force;
}
void NavigationLogic::openMainChat() {}
void NavigationLogic::openRoomScreen() {}
void NavigationLogic::openFindPopup() {}
void NavigationLogic::openShop() {}
void NavigationLogic::openMyPresents() {}
void NavigationLogic::openMySubscription() {}
void NavigationLogic::openViewers() {}
void NavigationLogic::openStickers(const QString& packType)
{
    (void)packType;
}
void NavigationLogic::openProfile(const QString& uid)
{
    (void)uid;
}
void NavigationLogic::reset()
{
    st() = State{};
}

namespace {
const ModuleReset registered{ResetOrder::NavigationLogic, &NavigationLogic::reset};
} // namespace

} // namespace lumo
