#pragma once

#include "platform/rtmp/Peer.h"
#include "platform/time/Timer.h"

#include <functional>
#include <optional>

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

namespace lumo {

// What the start-up and log-in calls ask of parts above them; the start-up installs the
// answers, and without one the default holds.
struct ResponseServices {
    std::function<QString()> roomId; // RoomScreen: the room the user is in, empty outside one
    std::function<QString()> social; // Lumo: the sign-in method code of the session
};

// The main connection's client object: the server's start-up and log-in calls. What they
// change beyond the session and the signed-in user goes out as signals, in the order of the
// steps; each names the part that takes it.
class FMSResponse : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 INFORMER_KEY_DELAY_MS = 5000;
    static constexpr qint64 INFORMER_DELAY_MS = 15000;
    static constexpr qint64 REMEMBER_AUTH_DELAY_MS = 30000;
    static inline const QString INIT_APP = QStringLiteral("initApp");
    static inline const QString AUTH_APP = QStringLiteral("authApp");
    static inline const QString UPDATE = QStringLiteral("update");
    static inline const QString GO_IN_ROOM = QStringLiteral("goInRoom");
    static const QStringList& moderatorRooms();

    FMSResponse();

    static void installServices(ResponseServices services);
    static const ResponseServices& services();

    zb::rtmp::ClientObject* client() { return &m_client; }
    bool firstLogin() const { return m_firstLogin; }
    bool informerPending() const { return m_informer.isActive(); }

    void connectedToAms(const QVariantMap& data);
    void loginned(const QVariantMap& data);
    void authError();

signals:
    // A bubbling event for the launcher: "initApp", "authApp", "update".
    void launcherEvent(const QString& type);

    // connectedToAms and loginned
    void filtersReset(
        const std::optional<QVariantMap>& filters);    // SwipeMenuFilters::setIndividualFilters
    void childLockChanged(bool locked);                // Lumo
    void stickersArrived(const QVariantMap& stickers); // PopUpStickers

    // connectedToAms
    void camsArrived(const QVariant& rooms);     // the posters screen
    void cardsArrived(const QVariantMap& cards); // Cards::importCards
    void buffsArrived(const QVariantMap& buffs, const QVariantMap& globalBuffs); // Buffs
    void informerDue(const std::optional<QString>& key); // SoftInformer::getInformer
    void rememberAuthDue();                              // Tipser

    // loginned, in its order
    void userStoresOpened(const QString& ownId);           // lso of My is set; Tipser::setRules
    void tutorialPreloadDue();                             // when the terms are not confirmed
    void fineOpenedChanged(bool opened);                   // Lumo
    void claimsPollDue();                                  // a moderator's claims poll
    void socialPhotoFound(const QString& url);             // CreatePhoto
    void authSucceeded();                                  // Tipser::successAuth
    void ownBuffsDue();                                    // VIP buff, drawer strip, mirror, ban
    void stickersApplied();                                // specialOffer dialog, sticker page
    void actionsForExpChanged(const QVariantMap& actions); // Tipser
    void progressDone();                 // UniversalActions::progressDialog(false)
    void broadcastResumeDue();           // RoomsManager, while broadcasting
    void unreadDue();                    // dialogs' unread counts and privates
    void loggedIn(const QString& ownId); // the log-in's last step is done

    // authError
    void signedOut();                       // $logined of Lumo false
    void systemMessage(const QString& key); // ChatInput

private:
    zb::rtmp::ClientObject m_client;
    bool m_firstLogin = true;
    zb::time::Timer m_informer;
    std::optional<QString> m_informerKey;
};

} // namespace lumo
