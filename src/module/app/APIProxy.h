#pragma once

#include "module/users/User.h"

#include <functional>

#include <QObject>
#include <QVariant>
#include <QVariantMap>

namespace zb::analytics {
class Tracker;
}

namespace lumo {

class IPopUp;

// What the bridge asks of parts built elsewhere: the overlays it shows through PopUper. The
// program's start-up installs the makers once those parts exist; without one nothing shows.
struct BridgeServices {
    std::function<IPopUp*()> makeLogInSheet;           // new SwipeLogIn
    std::function<IPopUp*()> makeDialogsList;          // new SwipeMenuDialogsList
    std::function<IPopUp*(const UserPtr&)> makeDialog; // new SwipeMenuDialog with its user
};

// The launcher bridge's base: the full log-out, the guest check and the hooks a platform
// fills. The application listens on it for the bridge's start report; the parts above hear
// what the bridge did through its signals, emitted in the order of its steps.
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

signals:
    // Sign-in
    void trackerReady(zb::analytics::Tracker* tracker); // GASender::tracker
    void guestStartMessageDue();                        // Tipser::showGuestStartMessage

    // The log-out, in its order
    void bannerQueueDropped();    // UpMessager::cleanQueue
    void broadcastEndDue();       // RoomsManager::finishMyBroadcast
    void unreadMessagesCleared(); // NavigationDrawer::unreadMessages = 0
    void onlineFriendsStale();    // DrawerSubscriptionList::updateOnlineFriendsList
    void stickersChanged(const QVariantMap& stickers); // PopUpStickers::stickers
    void filtersReset();                               // SwipeMenuFilters::setIndividualFilters()
    void publishingDropped();                          // StreamPublishControl::destroy
    void screenHistoryCleared();                       // ScreenHistory::clearHistory
    void roomsHistoryCleared();                        // DrawerHistoryList::allRoomsHistory = []
    void privatesCleared();                            // SwipeMenuDialog::clearPrivs
    void childLockChanged(bool locked);                // Lumo::childLock
    void bannerCloseDue();                             // UpMessager::close
    void chatNeedsReRender();                          // ChatScreen::needReRender = true
    void chatCleared();                                // ChatScreen::clearChat
    void catalogueDue(bool force);                     // NavigationLogic::openPosersScreen
    void signedOut();                                  // the log-out's last step is done

    // Push routing
    void userBroadcastWanted(const QString& uid); // RoomsManager::goToUserTranslation
    void bonusMessageDue();                       // SwipeDailyBonusDescr::showBonusMsgNow = true

    // Penalty page
    void fineOpenedChanged(bool opened); // Lumo::fineOpened
};

} // namespace lumo
