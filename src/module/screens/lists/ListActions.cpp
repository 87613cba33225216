/*
 * Puts a replaceable table of functions between the drawer's lists and the rest of the app, and
 * runs one delayed action at a time. The shared table starts with the real functions; install
 * swaps it and reset restores it. DrawerAction keeps a single pending timer, which reset cancels
 * as well.
 */
#include "module/screens/lists/ListActions.h"

#include "module/core/ModuleState.h"
#include "module/screens/lists/RoomHistory.h"
#include "module/screens/nav/NavigationLogic.h"
#include "module/screens/room/RoomsManager.h"
#include "module/ui/OverlayHost.h"
#include "module/ui/menu/PopUper.h"
#include "platform/time/Timer.h"

namespace lumo {

namespace {

ListActions realActions()
{
    return {
        .slideDrawer = [] { OverlayHost::current().slideDrawer(); },
        .closeAll = [] { PopUper::closeAll(); },
        .showUserMenu = [](const QString& uid) { PopUper::showUserMenu(uid); },
        .goToUserTranslation = [](const QString& uid) { RoomsManager::goToUserTranslation(uid); },
        .goInRoom = [](const QString& roomId) { RoomsManager::goInRoom(roomId); },
        .openMySubscription = [] { NavigationLogic::openMySubscription(); },
        .openViewers = [] { NavigationLogic::openViewers(); },
        .openRoomsHistory = [] { RoomHistory::openRoomsHistory(); },
    };
}

ListActions& actions()
{
    static ListActions a = realActions();
    return a;
}

QPointer<zb::time::Timer>& pendingTimer()
{
    static QPointer<zb::time::Timer> t;
    return t;
}

} // namespace

ListActions& ListActions::current()
{
    return actions();
}

void ListActions::install(ListActions next)
{
    // Gaps are filled from a fresh set of real functions, not from the table in use, so
    // replacements from an earlier install do not carry over.
    ListActions real = realActions();
    const auto pick = [](auto& mine, auto& fallback) {
        if (!mine)
            mine = std::move(fallback);
    };
    pick(next.slideDrawer, real.slideDrawer);
    pick(next.closeAll, real.closeAll);
    pick(next.showUserMenu, real.showUserMenu);
    pick(next.goToUserTranslation, real.goToUserTranslation);
    pick(next.goInRoom, real.goInRoom);
    pick(next.openMySubscription, real.openMySubscription);
    pick(next.openViewers, real.openViewers);
    pick(next.openRoomsHistory, real.openRoomsHistory);
    actions() = std::move(next);
}

void ListActions::reset()
{
    actions() = realActions();
    DrawerAction::cancel();
}

void DrawerAction::later(QObject* context, std::function<void()> action, qint64 ms)
{
    // Comes before the context check, so a call with a null context still drops the waiting action
    // and starts nothing.
    cancel();
    if (!context)
        return;
    // The timer is the context's child: it goes with the drawer, and so does the action.
    auto* timer = new zb::time::Timer(context);
    timer->setSingleShot(true);
    QObject::connect(timer, &zb::time::Timer::timeout, timer, [timer, action = std::move(action)] {
        // Deleted later because the timer is still emitting the signal that runs this function.
        timer->deleteLater();
        // Cleared before the action runs: if the action calls later() itself, its new timer stays
        // recorded as pending.
        pendingTimer() = nullptr;
        action();
    });
    pendingTimer() = timer;
    timer->start(ms);
}

bool DrawerAction::pending()
{
    return pendingTimer() && pendingTimer()->isActive();
}

void DrawerAction::cancel()
{
    if (zb::time::Timer* t = pendingTimer()) {
        // deleteLater takes effect only when the event loop gets to it, so the timer is stopped
        // first and cannot fire in between.
        t->stop();
        t->deleteLater();
    }
    pendingTimer() = nullptr;
}

} // namespace lumo
