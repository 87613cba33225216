#pragma once

#include "module/channels/ChatSO.h"
#include "platform/rtmp/Peer.h"
#include "platform/time/Timer.h"

#include <functional>
#include <optional>

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

namespace lumo {

class FMSResponse;

// A gift set as the gift shop knows it (SetData of SwipeGiftShop::setInfo).
struct GiftSetInfo {
    double fullPrice = 0;
    QStringList gifts;
};

// The call popup (BattleCall) while it is the current dialog.
struct CallPopupInfo {
    QString state;  // "iCall" or "callToMe"
    QString userId; // its toUser
};

// A broadcast's start as the server describes it, every field type-checked.
struct BroadcastRecord {
    QString uid;
    QString roomId;
    int likes = 0;
    QString bid; // the stream name; the uid followed by "_flv" when the server gives none
    QString noFace;
    bool hidden = false;
    int width = 0;
    int height = 0;
    int angle = 0;
};

// An incoming call, for the call popup in its "callToMe" state.
struct IncomingCall {
    QString callerId;
    int angle = 0;
    bool privateCall = false;
    QString roomId; // the room to meet in
};

// The moderators' claim figures for one broadcaster in the catalogue.
struct PosterClaims {
    QString userId;
    int claimsPower = 0;
    QVariantList claimsID;
    int claimsNum = 0;
    QVariantMap claimsTypes;
};

// What the feature calls ask of the screens above; without a hook the default holds: no gift
// set or price is known, no call popup is shown, nobody is claimed or ignored, the room is
// open for calls, no tile shows anyone, nothing broadcasts and the catalogue is empty.
struct FeatureServices {
    // SwipeGiftShop::setInfo; none when the shop lacks the set.
    std::function<std::optional<GiftSetInfo>(const QString& setId)> giftSet;
    // The gift's cost in coins from the shop's catalogue; none when it lacks the gift.
    std::function<std::optional<int>(const QString& giftId)> giftCost;
    // BattleCall while it is PopUper's current dialog; none otherwise.
    std::function<std::optional<CallPopupInfo>()> callPopup;
    std::function<bool()> closedForCall;                    // RoomScreen::closedForCall
    std::function<bool(const QString& userId)> claimed;     // UserModeration::checkClaims
    std::function<bool(const QString& userId)> callIgnored; // RoomsManager::checkIgnor
    // RoomScreen::getRoomBroadcastByUid: the current room shows that user's tile.
    std::function<bool(const QString& userId)> roomShowsBroadcast;
    std::function<QString()> broadcastingInRoomNow; // RoomsManager; empty when not broadcasting
    std::function<double()> cameraFrameRate;        // currentFPS of MyCam; 0 without frames
    // The broadcasters' ids of the catalogue's posters, empty entries left out.
    std::function<QStringList()> posterUserIds;
};

// The server's calls that feed the features: gifts and gift sets, broadcasts and their bandwidth,
// one-to-one calls, followers, claims, moderators' actions, the paid VIP support and the
// moderators' claims poll. No call answers the server; "failedCall" and the poll's
// "getAllClaims" are the only commands sent.
class FeatureCalls : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 GIFT_VIEWS_DELAY_MS = 1000;
    static constexpr qint64 PROMO_OFFERS_DELAY_MS = 30000;
    static constexpr qint64 CLAIMS_POLL_MS = 10000;
    static constexpr qint64 MINUTE_MS = 60000;
    static inline const QString FAILED_CALL = QStringLiteral("failedCall");
    static inline const QString GET_ALL_CLAIMS = QStringLiteral("getAllClaims");
    static inline const QString CALL_TO_ME = QStringLiteral("callToMe");
    // Broadcast end reasons (PostersScreen).
    static inline const QString BAN = QStringLiteral("ban");
    static inline const QString CLAIMED_OFF_PREVIEW = QStringLiteral("claimedOffPreview");
    static inline const QString CLAIMED_OFF_VIDEO = QStringLiteral("claimedOffVideo");

    // Registers the calls on the owner's client object.
    explicit FeatureCalls(FMSResponse& owner);

    static void installServices(FeatureServices services);
    static const FeatureServices& services();

    // The figures of the last adminRoomBandwidth; 0 before one.
    static double roomBW();
    static double mainBW();

    // The moderators' poll: a poll now, then one 10000 ms after each result, while the main
    // connection is up and the replies come back.
    void getAllClaims();
    bool claimsPollPending() const { return m_claimsTim.isActive(); }
    bool claimsPollRunning() const { return m_claimsTim.isActive() || m_claimsAwaited; }
    bool restartPending() const { return m_claimTimeout.isActive(); }

signals:
    // Gifts.
    void giftViewsStale(const QString& userId); // GiftManager::validateShowcase
    // A gift picture link of a set's line was tapped: SwipeGiftDetails::setData, then shown.
    void giftDetailsDue(const QString& giftId, const QString& fromId, const QString& toId,
                        const QString& date);
    // The ask-gift line's gift action: SwipeGiftPurchase with user and gift, PopUper::show.
    void giftPurchaseDue(const QString& userId, const QString& giftId);
    // Every SwipeAllGifts of the signed-in user on PopUper's stack: updatePresents, goLoad.
    void ownGiftListsStale();

    // Broadcasts.
    void broadcastStarted(const lumo::BroadcastRecord& record); // PostersScreen::broadcastStart
    void broadcastEnded(const QString& userId,
                        const QString& reason);      // PostersScreen::broadcastFinished
    void ownBroadcastSummaryReset(qint64 startTime); // SwipeBroadcastEnd: reset, startTime
    void ownBroadcastShared();                       // SwipeBroadcastEnd::sharesCount + 1
    void viewersBandwidth(int kbits);                // StreamPublishControl::setViewersBandwidth
    void adminBandwidthChanged(double roomBW, double mainBW); // roomBW and mainBW bindings
    // The claim's pending restart is due: RoomsManager::startMyBroadcast(room, false).
    void ownBroadcastRestartDue(const QString& roomId);

    // Calls.
    void incomingCall(const lumo::IncomingCall& call); // BattleCall: ring off, "callToMe", show
    void callRingEnded(); // BattleCall's expandEffect ends (closing it)
    // RoomsManager::goInRoom(room, callee), startMyBroadcast(room, false), PopUper::closeAll.
    void outgoingCallAccepted(const QString& roomId, const QString& calleeId);
    void callDeclinedAlertDue();                                // PopupNewAlert in "dellSU"
    void incomingCallAngle(const QString& callerId, int angle); // BattleCall::validateCamAngle
    void callBackDue(const QString& userId);   // PopupCallBackScreen with toUser, PopUper::show
    void callerIgnored(const QString& userId); // RoomsManager::addIgnor

    // Followers, moderation.
    // PopupSubscription::subscribeManager and SwipeMenuDialog::myFansTalkingVIP.
    void followerChanged(const QString& userId, bool following);
    void userPicturesStale(const QString& userId); // Photo::deletePhoto's room tile refresh
    void claimsArrived(const QList<lumo::PosterClaims>& claims); // the posters' BroadcastData

private:
    void add(const QString& name, void (FeatureCalls::*handler)(const zb::rtmp::Args&));

    void reciveGiftSet(const zb::rtmp::Args& args);
    void friendAskGift(const zb::rtmp::Args& args);
    void sellGiftForMoney(const zb::rtmp::Args& args);
    void sellPresent(const zb::rtmp::Args& args);
    void sellPresentFailed(const zb::rtmp::Args& args);
    void sendPresent(const zb::rtmp::Args& args);
    void broadcastStarts(const zb::rtmp::Args& args);
    void broadcastFinished(const zb::rtmp::Args& args);
    void onUnpublishBroadcast(const zb::rtmp::Args& args);
    void roomBandwidth(const zb::rtmp::Args& args);
    void adminRoomBandwidth(const zb::rtmp::Args& args);
    void addShare(const zb::rtmp::Args& args);
    void userCall(const zb::rtmp::Args& args);
    void acceptCall(const zb::rtmp::Args& args);
    void failedCall(const zb::rtmp::Args& args);
    void cancelCall(const zb::rtmp::Args& args);
    void callNotAccepted(const zb::rtmp::Args& args);
    void updateIncomingCallAngle(const zb::rtmp::Args& args);
    void subscribeManager(const zb::rtmp::Args& args);
    void approvedClaim(const zb::rtmp::Args& args);
    void claimedOff(const zb::rtmp::Args& args);
    void deleteAvatar(const zb::rtmp::Args& args);
    void vipSupportAdded(const zb::rtmp::Args& args);
    void nothing(const zb::rtmp::Args& args);

    void giftSetLine(const QString& from, const QString& to, const QString& date,
                     const QStringList& gifts);
    void refreshGiftViews(const QString& userId);
    void userLine(const QString& key, const QString& userId);
    void claimsResult(const zb::amf::Value& result);
    void restartOwnBroadcast();

    FMSResponse& m_owner;
    zb::time::Timer m_claimTimeout;
    zb::time::Timer m_claimsTim;
    bool m_claimsAwaited = false;
    quint64 m_claimsRequest = 0;
};

} // namespace lumo
