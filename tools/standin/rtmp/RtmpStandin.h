#pragma once

#include "BroadcastReward.h"
#include "CallRelay.h"
#include "CardGame.h"
#include "Catalogue.h"
#include "GiftDesk.h"
#include "PrivateDesk.h"
#include "PublicChat.h"
#include "ShopDesk.h"
#include "SideApps.h"
#include "platform/amf/Value.h"
#include "platform/rtmp/Server.h"

#include <memory>
#include <optional>
#include <vector>

#include <QHash>
#include <QHostAddress>
#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariantMap>

namespace zb::standin {

// The stand-in's RTMP side: "lumo/<instance>" (the main connection with its start-up, log-in,
// presence, settings and chat objects), "lumo_live/_definst_" and
// "lumo_userloader/<instance>". Tests drive it in-process: drop or reject connections, push
// any server call, change any shared-object slot.
//
// Every command on "lumo" is checked against the main connection's catalogue (name, number
// and types of its arguments); a mismatch is recorded as a catalogue fault and the command is
// answered by nothing. A right one is answered as the catalogue says, with the answers of the
// fixture folder's answers.json.
class RtmpStandin : public QObject {
    Q_OBJECT
public:
    static inline const QString MAIN_APP = QStringLiteral("lumo");
    static inline const QString LIVE_APP = QStringLiteral("lumo_live");
    static inline const QString LOADER_APP = QStringLiteral("lumo_userloader");

    struct Call {
        quint64 client = 0;
        QString app;
        QString name;
        rtmp::Args args;
    };
    struct ConnectSeen {
        QString app;
        QString instance;
        rtmp::Args args;
        QString fault; // empty when the connect object passed every check
    };
    struct CatalogueFault {
        quint64 client = 0;
        QString command;
        QString fault;
    };
    // Where a pushed call goes: the main connection's client object (`FMSResponse`), the
    // stream connection's (`LiveResp`) or the profile service's.
    enum class Connection { Main, Stream, Profiles };
    enum class Check { Catalogue, None };

    // Reads the fixture tables (connect data, log-ins, presence, settings, chats, profiles)
    // from `fixtureDir`; the built-in folder when empty.
    explicit RtmpStandin(const QString& fixtureDir = {}, QObject* parent = nullptr);
    ~RtmpStandin() override;

    bool listen(const QHostAddress& address = QHostAddress::LocalHost, quint16 port = 0);
    quint16 port() const { return m_server.port(); }
    rtmp::Server& server() { return m_server; }
    rtmp::ServerApp* mainApp() const { return m_main; }
    // "rtmp://127.0.0.1:<port>/lumo/" and the others, as the client's settings want them.
    QString mainUrl() const;
    QString liveUrl() const;
    QString loaderUrl(const QString& instance = QStringLiteral("_definst_")) const;

    // Empty when the main connect's object is right: langGroup, session, gen 49, bandwidth
    // (optional, a whole number above 0), launcPlatform "and", exactly in that order.
    static QString checkConnectObject(const rtmp::Args& connectArgs);

    const Catalogue& catalogue() const { return m_catalogue; }
    // The fault of a call pushed to `to` (or sent on a shared object): empty when the
    // catalogue's receiver has the call with these arguments.
    QString checkPush(Connection to, const QString& name, const rtmp::Args& args) const;
    QString checkSend(const QString& handler, const rtmp::Args& args) const;

    // Scripting.
    void rejectNext(int count = 1);
    void dropMain();
    void dropLive();
    // Ends a stream of "lumo_live/_definst_" with the code its publisher and players hear
    // ("NetStream.Connect.AppShutdown", "NetStream.Publish.BadName").
    void shutDownLive(const QString& stream, const QString& code);
    // Pushes the call when it is right for the catalogue (or unchecked); else its fault.
    QString push(Connection to, const QString& name, const rtmp::Args& args = {},
                 Check check = Check::Catalogue);
    // A `responseFMS` message: {"type": type, ...fields}.
    QString pushMessage(const QString& type, const QVariantMap& fields = {},
                        Check check = Check::Catalogue);
    // Unchecked, for bad-input tests: on every main connection, and on a shared object.
    void pushCall(const QString& name, const rtmp::Args& args = {});
    void setSlot(const QString& sharedObject, const QString& key, const amf::Value& value);
    void sendOnObject(const QString& sharedObject, const QString& handler,
                      const rtmp::Args& args = {});
    // A log-in answer for a session (the `loginned` data), or none to answer `authError`.
    void setLogin(const QString& session, const QVariantMap& loginned);
    bool hasLogin(const QString& session) const { return m_logins.contains(session); }
    // The user signed in with a session; empty when it is unknown.
    QString userOfSession(const QString& session) const;
    // The preview, claims and log services beside the main ones.
    SideApps& side() { return *m_side; }
    void setLoadUsersFails(bool fails) { m_loadUsersFails = fails; }
    // Whether a known session in the connect object is answered with `loginned` too.
    void setLoginFromConnect(bool on) { m_loginFromConnect = on; }
    // What "checkBandwidth" on "lumo_live" ends with: the measured figures, or these.
    struct BandwidthAnswer {
        int kbps = 0;
        int latencyMs = 0;
    };
    void scriptBandwidth(std::optional<BandwidthAnswer> answer) { m_bandwidthScript = answer; }

    // What the stand-in keeps of each account for the commands that spend coins: it starts
    // from the account's log-in and never takes a price, a right or a balance from the client.
    struct Account {
        qint64 coins = 0;
        qint64 experience = 0;
        bool admin = false;
        double expMultiplier = 0;
    };
    // The account as the stand-in holds it now: what the commands left of it, else its log-in
    // fixture, else an empty one.
    Account account(const QString& uid) const;
    // {email, fio} of a user with a log-in fixture, for the moderators' look-up; empty else.
    QJsonObject accountData(const QString& uid) const;
    void setAccount(const QString& uid, const Account& account) { m_accounts[uid] = account; }
    // The room each connection went into last ("goInRoom"), empty outside rooms.
    QString roomOf(quint64 client) const { return m_rooms.value(client); }
    bool banned(const QString& uid) const { return m_banned.contains(uid); }
    void setBanned(const QString& uid, bool banned);
    // "checkDiscount" says whether the caller is in a room of their own; a scripted answer
    // replaces that rule until it is cleared with none.
    void scriptDiscount(std::optional<bool> answer) { m_discountScript = answer; }
    // Commands the stand-in refused without an answer (no rights, no account, no tariff).
    struct Refusal {
        QString command;
        QString reason;
    };
    const std::vector<Refusal>& refusals() const { return m_refusals; }
    // The calls ringing now.
    const CallRelay& callRelay() const { return *m_callRelay; }
    // Everyone's cards and buffs.
    CardGame& cardGame() { return *m_cardGame; }
    ShopDesk& shopDesk() { return *m_shopDesk; }
    PrivateDesk& privateDesk() { return *m_privateDesk; }
    GiftDesk& giftDesk() { return *m_giftDesk; }
    // The card a broadcaster gets for ending their own broadcast; -1 for none.
    void scriptBroadcastReward(int card) { m_reward.card = card; }

    // Live broadcasts ("createBroadcast" starts one and tells every client "broadcastStarts";
    // "finishBroadcast", a moderator or a lost connection ends it with "broadcastFinished").
    bool broadcasting(const QString& uid) const { return m_broadcasts.contains(uid); }
    QStringList broadcasters() const { return m_broadcasts.keys(); }
    // Ends a broadcast with any of the server's reasons, as a moderator's action would.
    void endBroadcast(const QString& uid, const QString& reason);
    // The users in a room as "goInRoom" put them there (the presence object's lists).
    QStringList usersInRoom(const QString& room) const;

    const std::vector<Call>& calls() const { return m_calls; }
    int callCount(const QString& name) const;
    const std::vector<ConnectSeen>& connects() const { return m_connects; }
    // The object encoding (0 or 3) the last connect to `app` asked for; -1 before any.
    int objectEncoding(const QString& app) const { return m_encodings.value(app, -1); }
    std::vector<rtmp::ServerClient*> mainClients() const;
    QVariantMap fixture(const QString& name) const { return m_fixtures.value(name).toMap(); }
    // The answers fixture, by command.
    const QJsonObject& answers() const { return m_answers; }
    // Commands that did not fit the catalogue, in arrival order.
    const std::vector<CatalogueFault>& catalogueFaults() const { return m_faults; }
    int catalogueFaultCount() const { return int(m_faults.size()); }

signals:
    void callReceived(const QString& name);
    // After each connect to "lumo" or "lumo_live" is checked; `fault` empty when it passed.
    void connectSeen(const QString& app, const QString& instance, const QString& fault);
    // A main-connection client joined a shared object (presence, settings, a chat channel).
    void sharedObjectUsed(const QString& name);
    // A main-connection client left one.
    void sharedObjectLeft(const QString& name);
    // A command on "lumo" did not fit the catalogue; after its callReceived.
    void catalogueFault(const QString& command, const QString& fault);

private:
    void setUpMain();
    std::unique_ptr<CardGame> makeCardGame();
    std::unique_ptr<ShopDesk> makeShopDesk();
    std::unique_ptr<PrivateDesk> makePrivateDesk();
    std::unique_ptr<GiftDesk> makeGiftDesk(const QString& presentsFile);
    void setUpLoader();
    void record(rtmp::ServerClient& client, const QString& name, const rtmp::Args& args);
    void noteEncoding(const QString& app, const rtmp::ServerClient& client);
    void sendLogin(rtmp::ServerClient& client, const QString& session);
    amf::Value answer(rtmp::ServerClient& client, const QString& name, const rtmp::Args& args);
    // A fixture answer with "$0", "$0.key" and "$uid" filled in.
    amf::Value fill(const QJsonValue& value, const rtmp::ServerClient& client,
                    const rtmp::Args& args) const;
    void noteFault(rtmp::ServerClient& client, const QString& command, const QString& fault);
    bool discountFor(const rtmp::ServerClient& client) const;
    // "usersBun" worked out from the stand-in's own figures; answers "tryBunResp".
    void buyBan(rtmp::ServerClient& client, const rtmp::Args& args);
    void relayFollow(rtmp::ServerClient& client, const QString& command, const QString& target);
    void refuse(const QString& command, const QString& reason);
    void measureBandwidth(rtmp::ServerClient& client);
    // The room commands (RtmpRooms.cpp): true when handled here.
    bool roomCommand(rtmp::ServerClient& client, const QString& name, const rtmp::Args& args);
    void setUpRooms();
    void publishRooms();
    // "addLike", "addEffect" and "sendMagicDraw" (RoomReactions.cpp): the answer, or none for
    // any other command.
    std::optional<amf::Value> roomReaction(rtmp::ServerClient& client, const QString& name,
                                           const rtmp::Args& args);
    // The user is in the room: its owner, or a connection of theirs went into it.
    bool inRoom(const QString& uid, const QString& room) const;

    rtmp::Server m_server;
    rtmp::ServerApp* m_main = nullptr;
    rtmp::ServerApp* m_live = nullptr;
    rtmp::ServerApp* m_loader = nullptr;
    QVariantMap m_fixtures;
    QVariantMap m_logins;
    QJsonObject m_answers;
    const Catalogue& m_catalogue;
    std::vector<CatalogueFault> m_faults;
    QHash<quint64, QString> m_uids;  // signed-in user by client
    QHash<quint64, QString> m_rooms; // room by client
    QHash<QString, Account> m_accounts;
    QSet<QString> m_banned;
    std::optional<bool> m_discountScript;
    std::optional<BandwidthAnswer> m_bandwidthScript;
    std::vector<Refusal> m_refusals;
    int m_rejects = 0;
    bool m_loadUsersFails = false;
    bool m_loginFromConnect = true;
    std::vector<Call> m_calls;
    std::vector<ConnectSeen> m_connects;
    QHash<QString, int> m_encodings;
    std::unique_ptr<SideApps> m_side;
    QHash<QString, amf::Value> m_broadcasts; // the "broadcastStarts" record by broadcaster
    std::unique_ptr<CallRelay> m_callRelay;
    std::unique_ptr<CardGame> m_cardGame;
    std::unique_ptr<ShopDesk> m_shopDesk;
    std::unique_ptr<PrivateDesk> m_privateDesk;
    std::unique_ptr<GiftDesk> m_giftDesk;
    std::unique_ptr<PublicChat> m_publicChat;
    std::unique_ptr<PublicChat> makePublicChat();
    BroadcastReward m_reward;
};

// The `loginned` record of a session the sign-in endpoint handed out: a fresh account with
// the server's id for it (shorter than a registered id for a guest). A guest has no name, and
// the web platform's default picture on `webHost` when one is given.
QVariantMap signedInLogin(const QString& network, const QString& userId,
                          const QString& webHost = {});

} // namespace zb::standin
