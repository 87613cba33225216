#pragma once

#include "module/ui/SkinnableComponent.h"
#include "platform/time/Timer.h"

#include <functional>

#include <QPointer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace lumo {

class BuffsGroup;
class IPopUp;
class DrawerHeadBlock;
class DrawerHistoryList;
class DrawerSubscriptionList;
class DrawerViewersList;
class NavBarItem;

// The app's side panel: the head block, the buff row, the navigation rows and the live blocks.
// One instance for the life of the module; other parts reach it through instance().
// A row tap that leads elsewhere slides the drawer out and acts 300 ms later; only the newest
// tap's action is kept, and none outlives the drawer.
class NavigationDrawer : public SkinnableComponent {
    Q_OBJECT
    Q_PROPERTY(int unreadMessages READ unreadMessages NOTIFY unreadMessagesChanged)
    // The dialogs row's count: `unreadDialogs` of the settings.
    Q_PROPERTY(int unreadDialogs READ unreadDialogs NOTIFY unreadDialogsChanged)
    // The rows' labels by row name, from the string bundle.
    Q_PROPERTY(QVariantMap labels READ labels NOTIFY labelsChanged)
    QML_ELEMENT
public:
    static constexpr qint64 ACTION_DELAY_MS = 300;
    static constexpr qint64 CAMS_INTERVAL_MS = 5000;

    // Where the rows lead after the slide. Each is the navigation's own call unless a test
    // installs a recorder.
    struct Targets {
        std::function<void()> openPosersScreen; // NavigationLogic::openPosersScreen()
        std::function<void()> goInMyRoom;       // RoomsManager::goInMyRoom
        std::function<void()> openShop;         // NavigationLogic::openShop
        std::function<void()> openMyPresents;   // NavigationLogic::openMyPresents
        std::function<void()> openFindPopup;    // NavigationLogic::openFindPopup
    };
    static void installTargets(Targets targets);
    // The dialogs list sheet comes from the chat, which sits above the drawer: the app wiring
    // installs its maker. Without one the row opens nothing.
    static void setDialogsListMaker(std::function<IPopUp*()> maker);

    explicit NavigationDrawer(QQuickItem* parent = nullptr);
    ~NavigationDrawer() override;

    static NavigationDrawer* instance();

    // Lines that arrived in the own room's chat while the user was elsewhere.
    static int unreadMessages();
    int unreadDialogs() const;
    static void setUnreadMessages(int count);

    // Refreshes the camera marks of the rows.
    Q_INVOKABLE void validateCams();

    // The six row taps.
    Q_INVOKABLE void catalogueClick();
    Q_INVOKABLE void myRoomClick();
    Q_INVOKABLE void dialogsClick();
    Q_INVOKABLE void shopClick();
    Q_INVOKABLE void presentsClick();
    Q_INVOKABLE void findUsersClick();

    // A row action waits for its 300 ms.
    bool actionPending() const { return m_later.isActive(); }
    // Drops the waiting row action, if any.
    void cancelPending();

    QVariantMap labels() const;

    // The parts, once the skin exists; null before.
    DrawerHeadBlock* drawerHeadBlock() const;
    BuffsGroup* buffsGroup() const;
    DrawerSubscriptionList* onlineSubscriptionList() const;
    DrawerViewersList* usersInRoom() const;
    DrawerHistoryList* drawerHistory() const;
    // A row by its name: "catalogue", "myRoom", "dialogs", "shopItem", "presentsItem",
    // "findUsers".
    NavBarItem* row(const QString& name) const;

    static void reset();

signals:
    void unreadMessagesChanged();
    void unreadDialogsChanged();
    void labelsChanged();

protected:
    QUrl defaultSkinUrl() const override;
    void skinReady() override;

private:
    void later(std::function<void()> Targets::*target);
    // The sign-in check: a user who is not signed in gets the sign-in sheet and the tap ends.
    static bool guestStopped();
    void refreshRows();
    template <class T> T* find(const char* name) const;

    zb::time::Timer m_later;
    zb::time::Timer m_cams;
    std::function<void()> m_pending;
};

} // namespace lumo
