#include "module/screens/drawer/NavigationDrawer.h"

#include "module/core/ModuleState.h"

#include <QPointer>

namespace lumo {

namespace {
struct State {
    QPointer<NavigationDrawer> instance;
    int unread = 0;
};
State& st()
{
    static State s;
    return s;
}
} // namespace

NavigationDrawer::NavigationDrawer(QQuickItem* parent) : SkinnableComponent(parent)
{
    st().instance = this;
}
NavigationDrawer::~NavigationDrawer() = default;

NavigationDrawer* NavigationDrawer::instance()
{
    return st().instance;
}
int NavigationDrawer::unreadMessages()
{
    return st().unread;
}
void NavigationDrawer::setUnreadMessages(int count)
{
    st().unread = count;
}
void NavigationDrawer::validateCams() {}
QUrl NavigationDrawer::defaultSkinUrl() const
{
    return {};
}
void NavigationDrawer::reset()
{
    st().unread = 0;
}

namespace {
const ModuleReset registered{ResetOrder::NavigationDrawer, &NavigationDrawer::reset};
} // namespace

} // namespace lumo
