#pragma once

#include "platform/rtmp/Peer.h"
#include "platform/time/Timer.h"

#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace lumo {

// What the start-up and log-in calls hand to parts built elsewhere (explore, cards, buffs,
// stickers, tips, rooms, dialogs, geo lookup); the start-up installs them, an empty one is
// skipped.
struct ResponseServices {
    std::function<void(const std::optional<QVariantMap>& filters)> setIndividualFilters; // SwipeMenuFilters
    std::function<void(const QVariant& rooms)> setCams;                                    // posters screen
    std::function<void(const QVariantMap& cards)> importCards;                             // Cards
    std::function<void(const QVariantMap& buffs, const QVariantMap& globalBuffs)> setBuffs; // Buffs
    std::function<void(bool)> setChildLock;                                                // Lumo
    std::function<void(bool)> setFineOpened;                                               // Lumo
    std::function<void(const std::optional<QVariantMap>& stickers)> setStickers;           // PopUpStickers
    std::function<QString()> roomId;                                                       // RoomScreen
    std::function<void(const std::optional<QString>& key)> getInformer;                   // SoftInformer
    std::function<void()> rememberAuth;                                                    // Tipser
    std::function<void(const QString& ownId)> userStores;    // lso of My and Tipser::setRules
    std::function<void()> preloadTutorial;                   // when the terms are not confirmed
    std::function<void()> getAllClaims;                      // moderators' claims poll
    std::function<void(const QString& url)> loadSocialPhoto; // CreatePhoto
    std::function<void()> successAuth;                       // Tipser
    std::function<void()> ownBuffs;                          // VIP buff, drawer strip, mirror, ban
    std::function<void()> afterStickers;                     // specialOffer dialog, sticker page
    std::function<void(const QVariantMap& actions)> actionsForExp; // Tipser
    std::function<void()> hideProgress;                      // UniversalActions::progressDialog(false)
    std::function<void()> resumeBroadcast;                   // RoomsManager, while broadcasting
    std::function<void()> loadUnread;                        // dialogs' unread counts and privates
    std::function<QString()> social;                         // Lumo's sign-in method code
    std::function<void()> signedOut;                         // $logined false after authError
    std::function<void(const QString& text)> addSystemMessage; // ChatInput
};

// The main connection's client object: the server's start-up and log-in calls.
class FMSResponse {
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

private:
    zb::rtmp::ClientObject m_client;
    bool m_firstLogin = true;
    zb::time::Timer m_informer;
    std::optional<QString> m_informerKey;
};

} // namespace lumo
