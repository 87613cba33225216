#pragma once

#include "platform/amf/Value.h"
#include "platform/rtmp/Peer.h"

#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace zb::rtmp {
class Connection;
}

namespace lumo {

class FMSResponse;
class LiveResp;

// What the session object calls in parts built elsewhere; the program's start-up installs
// them, and an empty one is skipped.
struct SessionServices {
    std::function<QString()> instId;                   // Lumo::instId, "nolt" without it
    std::function<QString()> authMode;                 // Lumo's authMode, "kx" without it
    std::function<void()> showRejectionAlert;          // the "connection_faild" PopupNewAlert
    std::function<void()> destroyOwnStream;            // StreamPublishControl::destroy
    std::function<void()> liveReconnected;             // republish, replay pooled streams, room tiles
    std::function<void(const QString& event)> dispatch; // bubbling launcher events ("initApp", ...)
};

// What a gift purchase needs of the gift shop, the overlays, analytics, the chat and the
// top banner.
struct GiftServices {
    std::function<std::optional<int>(const QString& giftId)> giftCost; // SwipeGiftShop presentsObj
    std::function<void()> closeAll;                                     // PopUper::closeAll
    std::function<void()> closeTop;                                     // PopUper::close
    std::function<void(const QString& reason, int amount)> showCoinsShop;
    std::function<void(const QString& category, const QString& action, const QString& label, int value)> trackEvent;
    std::function<void(const QString& text)> addSystemMessage;                 // ChatInput
    std::function<void(const QString& text, const QString& picture)> showBanner; // UpMessager, forced
};

// The module's main and stream connections: connect requests, status handling, reconnects
// after a loss and the log-in that waited for the connection.
class FMSRequest {
public:
    static constexpr int GEN = 49;
    static constexpr qint64 RECONNECT_MIN_MS = 3000;
    static constexpr qint64 RECONNECT_SPAN_MS = 12000;
    static inline const QString LAUNCH_PLATFORM = QStringLiteral("and");
    static inline const QString DEFAULT_LANG_GROUP = QStringLiteral("en");
    static inline const QString JUST_LOGIN = QStringLiteral("justLogin");

    static void installServices(SessionServices services);
    static const SessionServices& services();

    static zb::rtmp::Connection& nc();
    static zb::rtmp::Connection& liveNc();
    static FMSResponse& nsClient();
    static LiveResp& liveClient();
    static bool checkConnection();

    static const QString& session();
    static void setSession(const QString& session);
    static bool delayAuth();
    static bool allowRec();
    static void setAllowRec(bool allow);

    // The connect object: langGroup, session, gen, bandwidth (only when known), launcPlatform.
    static zb::amf::Value connectObject();
    static void connectFMS();
    static void connectToLiveFMS();
    // A sign-in result after the first: the log-in goes out now ("and") when connected,
    // else with the next successful connection ("kx").
    static void sessionArrived(const QString& session);

    // Sends a command on the main connection; nothing goes out while it is down.
    static double call(const QString& command, zb::rtmp::Responder responder = {}, const zb::rtmp::Args& args = {});

    // Ban request, filled by the user menu and the ban dialog.
    static void setBanRequest(const QString& targetId, const QVariantMap& targetInfo, const QString& tariff);
    static void setWantDiscount(bool want);
    static bool wantDiscount();

    // Typed senders; none takes a result handler.
    static void usersBun();
    static void buyVip();
    static void updateLocale();
    static void deletePostId(const QString& postId);
    static void localBan(const QString& uid);
    static void installGiftServices(GiftServices services);
    // Buys giftId for toUser: nothing is sent for a gift the shop lacks or with too few coins.
    static void sendGift(const QString& giftId, const QString& toUserId, const QString& toUserName,
                         const QString& customMsg = {});

    static bool mainReconnectPending();
    static bool liveReconnectPending();

    // Drops both connections and all state; the next use builds them afresh on the
    // clock then installed.
    static void reset();

    // What follows each status code the connections report.
    static void mainStatus(const QString& code);
    static void liveStatus(const QString& code);

private:
    static void startBandwidthProbe();
};

} // namespace lumo
