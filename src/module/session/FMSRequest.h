#pragma once

#include "platform/amf/Value.h"
#include "platform/rtmp/Peer.h"

#include <functional>
#include <optional>

#include <QObject>
#include <QString>
#include <QVariantMap>

namespace zb::rtmp {
class Connection;
}

namespace lumo {

class FMSResponse;
class LiveResp;

// What the session object asks of parts above it; the program's start-up installs the
// answers, and without one the default holds.
struct SessionServices {
    std::function<QString()> instId;   // Lumo::instId, "nolt" without it
    std::function<QString()> authMode; // Lumo's authMode, "kx" without it
    // The gift's price in coins from SwipeGiftShop's presentsObj; none when the shop lacks it.
    std::function<std::optional<int>(const QString& giftId)> giftCost;
};

// What the session's connections and typed senders did, for the parts above that react.
class SessionNotifier : public QObject {
    Q_OBJECT
signals:
    // The main connection came up (true) or was closed or failed (false).
    void connectionStateChanged(bool connected);
    // The server refused the main connection; it closes next (the rejection alert).
    void connectionRejected();
    // The stream connection is about to open: the own outgoing stream is dropped first.
    void liveConnecting();
    // The stream connection came up: republish, drop pooled play streams, replay room tiles.
    void liveConnected();

    // sendGift: the shop lacks the gift (every overlay closes) ...
    void giftUnknown(const QString& giftId);
    // ... the coins fall short of its price (the coin shop opens for the shortfall) ...
    void coinsShort(const QString& reason, int shortfall);
    // ... or it is bought: the top overlay closes, analytics hears of it, the chat and later
    // the top banner show the text.
    void giftSending(const QString& giftId, const QString& toUserId);
    void analyticsEvent(const QString& category, const QString& action, const QString& label,
                        int value);
    void systemMessage(const QString& text);
    void bannerDue(const QString& text, const QString& picture);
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
    static SessionNotifier* notifier();

    // Builds both connections with their client objects, the reconnect timers and the
    // shared-object wiring, on the clock installed now; nothing connects yet. The module's
    // start-up calls it once; a second call changes nothing.
    static void start();
    static bool started();

    // The connections and client objects; only after start().
    static zb::rtmp::Connection& nc();
    static zb::rtmp::Connection& liveNc();
    static FMSResponse& nsClient();
    static LiveResp& liveClient();
    static bool checkConnection();

    // The session id of the signed-in user: written here only, by the launcher bridge's
    // sign-in result and cleared by the log-out and an authorisation error; null before.
    static const QString& session();
    static void setSession(const QString& session);
    static bool delayAuth();
    static bool allowRec();
    static void setAllowRec(bool allow);

    // The connect object: langGroup, session, gen, bandwidth (only when known), launcPlatform.
    static zb::amf::Value connectObject();
    static void connectFMS();
    static void connectToLiveFMS();
    // A sign-in result after the first, with the session already set: the log-in goes out
    // now ("and") when connected, else with the next successful connection ("kx").
    static void sessionArrived();

    // Sends a command on the main connection; nothing goes out while it is down.
    static double call(const QString& command, zb::rtmp::Responder responder = {},
                       const zb::rtmp::Args& args = {});

    // Ban request, filled by the user menu and the ban dialog.
    static void setBanRequest(const QString& targetId, const QVariantMap& targetInfo,
                              const QString& tariff);
    // The target {iid, experience, name}, which the user menu puts down before the ban dialog.
    static void setSuInfo(const QVariantMap& targetInfo);
    static QVariantMap suInfo();
    static void setWantDiscount(bool want);
    static bool wantDiscount();

    // Typed senders; none takes a result handler.
    static void usersBun();
    static void buyVip();
    static void updateLocale();
    static void deletePostId(const QString& postId);
    static void localBan(const QString& uid);
    // Buys giftId for toUser: nothing is sent for a gift the shop lacks or with too few coins.
    static void sendGift(const QString& giftId, const QString& toUserId, const QString& toUserName,
                         const QString& customMsg = {});

    static bool mainReconnectPending();
    static bool liveReconnectPending();

    // Drops both connections and all state, the session id included; start() builds them
    // afresh.
    static void reset();

    // What follows each status code the connections report.
    static void mainStatus(const QString& code);
    static void liveStatus(const QString& code);

private:
    static void startBandwidthProbe();
};

} // namespace lumo
