#pragma once

#include "module/channels/ChatSO.h"
#include "module/users/User.h"
#include "platform/rtmp/Peer.h"

#include <functional>
#include <optional>

#include <QHash>
#include <QImage>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

namespace lumo {

class FMSResponse;

// What the typed messages ask of parts above the session; the start-up installs the answers,
// and without one the default holds.
struct MessageServices {
    std::function<bool()> fineOpened; // Lumo::fineOpened; false without it
    // RoomScreen::getRoomBroadcastByUid is not none; false without it.
    std::function<bool(const QString& uid)> broadcastInRoom;
    // BitmapLoaderManager::getCashed; none without it.
    std::function<std::optional<QImage>(const QString& url)> cachedPicture;
    // The shop picture name of BuyCoins::buyCoinsPack, none when no pack was chosen.
    std::function<std::optional<QString>()> chosenCoinPack;
};

// A gift line for ChatInput::addPresentSendMessage: the line with its %from%, %to% and
// %present% values, and what a tap on the picture opens (SwipeGiftDetails::setData).
struct GiftLine {
    SystemLine line;
    QImage picture; // null when the picture did not load
    QString giftId;
    QString fromId;
    QString toId;
    QVariant date;
    QString message; // plain text
};

// The typed messages of the server's responseFMS call, dispatched on their type.
class ServerMessages : public QObject {
    Q_OBJECT
public:
    static constexpr int AIR_SHOWER_VERSION = 47; // Lumo::airShowerVersion
    static constexpr qint64 PROMO_DELAY_MS = 30000;
    static constexpr qint64 SHOWCASE_DELAY_MS = 1000;
    static inline const QString RESPONSE_FMS = QStringLiteral("responseFMS");
    static inline const QString UPDATE_APP = QStringLiteral("updateApp");
    static inline const QString TIME_ON_CAM = QStringLiteral("timeOnCam");
    static inline const QString DEFAULT_COIN_PACK = QStringLiteral("c_4");
    static inline const QString ALL_CHAT = QStringLiteral("all");
    // Penalties after which the camera counter starts again.
    static const QStringList& counterResets();

    // Registers the call on the owner's client object.
    explicit ServerMessages(FMSResponse& owner);

    static void installServices(MessageServices services);
    static const MessageServices& services();

    // The text of the last ban answer until it is shown.
    const QString& msg() const { return m_msg; }

    // One message; any other type, or a message without a type, changes nothing.
    void responseFMS(const QVariantMap& message);

    // Picture addresses under the image host.
    static QString shopPicture(const QString& name);
    static QString giftPicture(const QString& giftId);
    static QString stuffPicture(const QString& name);

signals:
    // newConnected
    void connectedElsewhere(); // PopupNewAlert "anotherConnection" via PopUper::show
    void roomExitDue();        // RoomsManager::exitFromRoom (also exitFromRoom)

    // redirect: the penalty page, for a guest addressed by `guestId` when the server named one.
    void penaltyPageDue(const QString& guestId); // UniversalActions::toOurSite

    // localBan, endLocalBan
    void signOutDue();    // logOut of Lumo's launcher bridge
    void localBanned();   // PopupNewAlert "localBan" that cannot be closed, via PopUper::show
    void localBanEnded(); // PopUper::dellLocalBan

    // oldClient with a newer launcher generation
    void clientOutdated(int showerVersion); // PopupNewAlert "oldClient" via PopUper::show

    // adminUpdatePrvw: "child" or "ban"
    void broadcastFinished(const QString& uid,
                           const QString& reason); // PostersScreen::broadcastFinished

    // privateMsg "getPrivateMsg": a chat line's wire record for MessageModel::fromAMF
    void chatLineArrived(const QVariantMap& record,
                         const QString& route);     // ChatScreen::addMessageToChat
    void postDeleted(const QString& postId);        // ChatScreen::deletePostId
    void mainHistoryDue(const QVariantList& lines); // ChatScreen renderHistory "main_chat", forced

    // msgToLivingroom, msgToRoom
    void giftLine(const lumo::GiftLine& line);     // ChatInput::addPresentSendMessage
    void showcaseStale(const lumo::UserPtr& user); // GiftManager::validateShowcase

    // wantBeFriend
    void followerArrived(const QString& id); // PopupSubscription "fans" of the signed-in user
    void fanMarked(const QString& id);       // SwipeMenuDialog::myFansTalkingVIP

    // buyVip, transaction
    void overlaysCloseDue();                  // PopUper::closeAll
    void coinsShopDue(const QString& reason); // PopUper::showCoinsShop

private:
    using Handler = void (ServerMessages::*)(const QVariantMap&);
    static const QHash<QString, Handler>& handlers();

    void newConnected(const QVariantMap& m);
    void redirect(const QVariantMap& m);
    void localBan(const QVariantMap& m);
    void endLocalBan(const QVariantMap& m);
    void oldClient(const QVariantMap& m);
    void exitFromRoom(const QVariantMap& m);
    void adminUpdatePrvw(const QVariantMap& m);
    void cantMsg(const QVariantMap& m);
    void privateMsg(const QVariantMap& m);
    void deletePostId(const QVariantMap& m);
    void updateLocale(const QVariantMap& m);
    void giftMessage(const QVariantMap& m);
    void wantBeFriend(const QVariantMap& m);
    void tryBunResp(const QVariantMap& m);
    void scssLocalBan(const QVariantMap& m);
    void recivePresent(const QVariantMap& m);
    void buyVip(const QVariantMap& m);
    void vipStatusChanged(const QVariantMap& m);
    void buyStickers(const QVariantMap& m);
    void refreshStickers(const QVariantMap& m);
    void needToBuyStickers(const QVariantMap& m);
    void transaction(const QVariantMap& m);

    void line(const QString& text, const QVariantMap& values = {}, const QString& senderId = {});
    void promoOffersLater();
    void updateCoinsAndExp(int coins, int experience);

    FMSResponse& m_owner;
    QString m_msg;
};

} // namespace lumo
