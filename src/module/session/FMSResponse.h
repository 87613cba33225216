#pragma once

#include "module/channels/ChatSO.h"
#include "module/session/ServerNotices.h"
#include "platform/rtmp/Peer.h"
#include "platform/time/Timer.h"

#include <functional>
#include <memory>
#include <optional>

#include <QImage>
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
    // A base-bundle text with its numbered parameters filled (Lumo::getString); the key itself
    // without the hook.
    std::function<QString(const QString& key, const QStringList& params)> getString;
    // A number of coins as the interface writes it (Lumo::numFormatter); plain digits without.
    std::function<QString(double value)> numFormat;
    // Loads a picture (BitmapLoaderManager::load): calls back with it, with none when the load
    // fails, and not at all when the answer is not a picture. Without the hook: none at once.
    std::function<void(const QString& url, std::function<void(std::optional<QImage>)> done)>
        loadPicture;
};

class AccountCalls;
class CardCalls;
class FeatureCalls;
class ServerMessages;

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
    ~FMSResponse() override;

    static void installServices(ResponseServices services);
    static const ResponseServices& services();

    zb::rtmp::ClientObject* client() { return &m_client; }
    bool firstLogin() const { return m_firstLogin; }
    bool informerPending() const { return m_informer.isActive(); }

    // The server's calls by the state they change: the account, cards and buffs, the
    // features' calls, and the typed messages of responseFMS.
    AccountCalls& account() { return *m_account; }
    CardCalls& cards() { return *m_cards; }
    FeatureCalls& features() { return *m_features; }
    ServerMessages& messages() { return *m_messages; }

    // The id of the last follower announced, shared by the follow call and its message.
    const QString& lastoneSubscribed() const { return m_lastoneSubscribed; }
    void setLastoneSubscribed(const QString& id) { m_lastoneSubscribed = id; }

    // What several calls share: a base-bundle text (the key when no text is installed), a
    // number of coins as shown, and a picture load (none at once without a loader).
    static QString text(const QString& key, const QStringList& params = {});
    static QString formatNumber(double value);
    static void loadPicture(const QString& url, std::function<void(std::optional<QImage>)> done);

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

    // Shared by the server's calls.
    void systemLine(const lumo::SystemLine& line);   // ChatInput::addSystemMessage
    void banner(const lumo::BannerRequest& request); // UpMessager::show
    void analyticsEvent(const QString& category, const QString& action, const QString& label,
                        double value); // GASender::trackEvent
    void promoOffersDue(); // Tipser::showPromoOffers, sent when due (30000 ms after the call)
    void registerFullAccountDue(); // Tipser::registerFullAccount

private:
    zb::rtmp::ClientObject m_client;
    std::unique_ptr<AccountCalls> m_account;
    std::unique_ptr<CardCalls> m_cards;
    std::unique_ptr<FeatureCalls> m_features;
    std::unique_ptr<ServerMessages> m_messages;
    QString m_lastoneSubscribed;
    bool m_firstLogin = true;
    zb::time::Timer m_informer;
    std::optional<QString> m_informerKey;
};

} // namespace lumo
