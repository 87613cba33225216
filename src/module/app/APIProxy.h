#pragma once

#include "module/users/User.h"

#include <QObject>
#include <QVariant>
#include <QVariantMap>

#include <functional>


namespace zb::analytics {
class Tracker;
}

namespace lumo {

class IPopUp;

// What the bridge calls in parts built elsewhere (rooms, dialogs, drawer, chat, stickers,
// banners, tips, economy, analytics); the program's start-up installs them once those parts
// exist. An empty one is skipped. The overlay makers hand back a new overlay (or null) that
// the bridge shows through PopUper.
struct BridgeServices {
    // Sign-in
    std::function<IPopUp*()> makeLogInSheet;            // new SwipeLogIn
    std::function<void()> showGuestStartMessage;        // Tipser
    std::function<void(zb::analytics::Tracker&)> setTracker; // GASender::tracker

    // Log-out, in the order it calls them
    std::function<void()> cleanBannerQueue;             // UpMessager::cleanQueue
    std::function<void()> finishMyBroadcast;            // RoomsManager
    std::function<void()> clearUnreadMessages;          // NavigationDrawer::unreadMessages = 0
    std::function<void()> updateOnlineFriendsList;      // DrawerSubscriptionList
    std::function<void(const QVariantMap&)> setStickers; // PopUpStickers::stickers
    std::function<void()> resetFilters;                 // SwipeMenuFilters::setIndividualFilters()
    std::function<void()> destroyPublishing;            // StreamPublishControl::destroy
    std::function<void()> clearHistory;                 // ScreenHistory::clearHistory
    std::function<void()> clearRoomsHistory;            // DrawerHistoryList::allRoomsHistory = []
    std::function<void()> clearPrivs;                   // SwipeMenuDialog::clearPrivs
    std::function<void(bool)> setChildLock;             // Lumo::childLock
    std::function<void()> closeBanner;                  // UpMessager::close
    std::function<void()> setChatNeedReRender;          // ChatScreen::needReRender = true
    std::function<void()> clearChat;                    // ChatScreen::clearChat
    std::function<void(bool force)> openPosersScreen;   // NavigationLogic

    // Push routing
    std::function<void(const QString& uid)> goToUserTranslation; // RoomsManager
    std::function<void()> setShowBonusMsgNow;           // SwipeDailyBonusDescr::showBonusMsgNow = true
    std::function<IPopUp*()> makeDialogsList;           // new SwipeMenuDialogsList
    std::function<IPopUp*(const UserPtr&)> makeDialog;  // new SwipeMenuDialog with its user

    // Penalty page
    std::function<void(bool)> setFineOpened;            // Lumo::fineOpened
};

// The launcher bridge's base: the full log-out, the guest check and the hooks a platform
// fills. The application listens on it for the bridge's start report.
class APIProxy : public QObject {
    Q_OBJECT
public:
    // The deferred call the log-in queues for the remembered sign-in banner.
    static inline const QString REMEMBER_AUTH_CALL = QStringLiteral("Tipser.rememberAuth");
    static inline const QString LOG_OUT = QStringLiteral("logOut");

    using QObject::QObject;
    ~APIProxy() override = default;

    static void installServices(BridgeServices services);
    static const BridgeServices& services();

    virtual void init(QVariantMap& launchParameters) { (void)launchParameters; }
    virtual void showLogin() {}
    void fullscreen() {}
    // Shows the sign-in sheet while signed out; true when the caller should stop its action.
    bool showLogInForGuest();
    // The full log-out; both arguments are ignored. Connections stay open and the launcher
    // is not told.
    void logOut(const QVariant& event = {}, bool fromMenu = false);

    // The hooks back to none (tests, a new run of the module).
    static void reset();
};

} // namespace lumo
