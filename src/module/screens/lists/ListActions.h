#pragma once

#include <functional>

#include <QObject>
#include <QPointer>
#include <QString>

namespace zb::time {
class Timer;
}

namespace lumo {

// What the drawer's list blocks and the recent-rooms popup do to the rest of the app. Each
// defaults to the real neighbour; tests install recorders.
struct ListActions {
    std::function<void()> slideDrawer; // OverlayHost::slideDrawer
    std::function<void()> closeAll;    // PopUper::closeAll
    std::function<void(const QString& uid)> showUserMenu;
    std::function<void(const QString& uid)> goToUserTranslation;
    std::function<void(const QString& roomId)> goInRoom;
    std::function<void()> openMySubscription;
    std::function<void()> openViewers;
    std::function<void()> openRoomsHistory;

    static ListActions& current();
    // Replaces the actions; a member left empty keeps the real neighbour.
    static void install(ListActions actions);
    static void reset();
};

// The drawer's delayed actions: one at a time, run `ms` after the tap. A newer action replaces
// a pending one, and one whose `context` is gone (the drawer torn down) never runs.
class DrawerAction {
public:
    static constexpr qint64 DELAY_MS = 300;
    static void later(QObject* context, std::function<void()> action, qint64 ms = DELAY_MS);
    static bool pending();
    static void cancel();
};

} // namespace lumo
