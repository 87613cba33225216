/*
 * Plays the media server over RTMP from JSON fixtures, for clients that connect to it locally. The
 * constructor loads the fixtures, builds the desks and sets up the main, live, loader and side
 * apps. Catalogue commands on the main app go to answer(), which checks and records them, offers
 * them to the handlers in a fixed order and falls back on the answers table. sendLogin() fills
 * m_uids, which ties a connection to its user and on which the desks' hooks rely. m_accounts holds
 * changed balances on top of the log-in data, and m_calls, m_faults and m_refusals keep what has
 * happened.
 */
#include "RtmpStandin.h"

#include "ShareRelay.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QRandomGenerator>

namespace zb::standin {

namespace {

using amf::Value;

// Each name is both the base name of a file in the fixture directory and its key in m_fixtures.
const QStringList kFixtures{QStringLiteral("connected"), QStringLiteral("logins"),
                            QStringLiteral("online"),    QStringLiteral("basicData"),
                            QStringLiteral("chats"),     QStringLiteral("profiles")};

// A missing file, broken JSON and a top level that is no object all give an empty map, so absent
// fixtures don't stop the start.
QVariantMap readJson(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).toVariant().toMap();
}

// Keeps the JSON types for the answers table, since answer() and fill() work on QJsonValue.
QJsonObject readJsonObject(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object()
                                          : QJsonObject();
}

// JSON numbers with an integral value go out as integers, as the server's do.
Value fromJson(const QJsonValue& v)
{
    if (v.isDouble()) {
        // 3.0 goes out as the integer 3 and 2.5 as a double. The limit lies just under 2^53, up to
        // which a double holds every whole number exactly; larger ones stay doubles.
        const double d = v.toDouble();
        return d == std::trunc(d) && std::fabs(d) < 9e15 ? Value::integer(qint64(d)) : Value(d);
    }
    return v.isNull() ? Value::null() : Value::fromVariant(v.toVariant());
}

// A missing argument and one of another type both read as empty, which callers take as not given.
QString text(const rtmp::Args& args, size_t i)
{
    return i < args.size() && args[i].isString() ? args[i].toString() : QString();
}

} // namespace

// The hooks capture `this` and reach for m_main or m_side when they are called, so the desks can
// be built before either exists. In turn, a hook that uses them must not run until they are set.
RtmpStandin::RtmpStandin(const QString& fixtureDir, QObject* parent)
    : QObject(parent), m_catalogue(Catalogue::builtIn())
{
    // An empty directory name selects the built-in default. The presents and the side data are
    // looked up beside the directory, under "..", so a custom one needs those neighbours to have
    // them.
    const QDir dir(fixtureDir.isEmpty() ? QStringLiteral(ZB_STANDIN_SESSION_FIXTURES) : fixtureDir);
    for (const QString& name : kFixtures)
        m_fixtures.insert(name, readJson(dir.filePath(name + QStringLiteral(".json"))));
    m_answers = readJsonObject(dir.filePath(QStringLiteral("answers.json")));
    // A copy of its own, because setLogin() adds and removes sessions later while the fixture
    // stays as loaded.
    m_logins = fixture(QStringLiteral("logins"));
    m_callRelay = std::make_unique<CallRelay>(
        [this](const rtmp::ServerClient& c) { return m_uids.value(c.id()); },
        [this](const QString& uid) {
            std::vector<rtmp::ServerClient*> out;
            for (rtmp::ServerClient* c : mainClients())
                if (m_uids.value(c->id()) == uid)
                    out.push_back(c);
            return out;
        },
        [this](const rtmp::ServerClient& c) { return m_rooms.value(c.id()); },
        [this](const QString& command, const QString& reason) { refuse(command, reason); });
    m_cardGame = makeCardGame();
    m_shopDesk = makeShopDesk();
    m_privateDesk = makePrivateDesk();
    m_giftDesk = makeGiftDesk(dir.filePath(QStringLiteral("../sideapi/presents.json")));
    m_publicChat = makePublicChat();
    setUpMain();
    // A user whose last connection goes leaves no call ringing behind.
    connect(m_main, &rtmp::ServerApp::clientDisconnected, this, [this](rtmp::ServerClient* gone) {
        // setUpMain() has already connected the room handler to this signal, and Qt runs slots in
        // connection order, so the room and broadcast are dealt with before the call.
        const QString uid = m_uids.value(gone->id());
        if (uid.isEmpty())
            return;
        for (rtmp::ServerClient* c : mainClients())
            if (c != gone && m_uids.value(c->id()) == uid)
                return;
        m_callRelay->userGone(uid);
    });
    m_live = m_server.addApp(LIVE_APP);
    // Accepts every connect and only notes it; the fault is left empty, as the connect object is
    // checked for the main app alone.
    m_live->setConnectHandler([this](rtmp::ServerClient& client) {
        noteEncoding(LIVE_APP, client);
        m_connects.push_back({LIVE_APP, client.instance(), client.connectArgs(), {}});
        emit connectSeen(LIVE_APP, client.instance(), {});
        return rtmp::ServerApp::Decision{};
    });
    m_live->addMethod(QStringLiteral("checkBandwidth"),
                      [this](rtmp::ServerClient& client, const rtmp::Args& args) {
                          record(client, QStringLiteral("checkBandwidth"), args);
                          // The results travel as separate calls to the client, so the command
                          // itself is answered by undefined.
                          measureBandwidth(client);
                          return Value::undefined();
                      });
    setUpLoader();
    m_side = std::make_unique<SideApps>(
        m_server, [this](const QString& session) { return userOfSession(session); },
        dir.filePath(QStringLiteral("../side")));
    m_side->setModeratorCheck([this](const QString& uid) { return account(uid).admin; });
}

RtmpStandin::~RtmpStandin() = default;

QJsonObject RtmpStandin::accountData(const QString& uid) const
{
    for (const QVariant& entry : m_logins) {
        const QVariantMap user = entry.toMap().value(QStringLiteral("userInfo")).toMap();
        // Without the empty test, an empty uid would match a log-in that has no iid, since both
        // read as an empty string.
        if (uid.isEmpty() || user.value(QStringLiteral("iid")).toString() != uid)
            continue;
        const QString name = user.value(QStringLiteral("name")).toString();
        // The mail name is the first eight characters of the id: 1234567890 gives 12345678.
        return {{QStringLiteral("email"), QString(uid.left(8) + QStringLiteral("@users.test"))},
                {QStringLiteral("fio"), name}};
    }
    return {};
}

std::unique_ptr<PublicChat> RtmpStandin::makePublicChat()
{
    PublicChat::Hooks hooks;
    hooks.userOf = [this](const rtmp::ServerClient& c) { return m_uids.value(c.id()); };
    hooks.everyone = [this] { return mainClients(); };
    hooks.moderator = [this](const QString& uid) { return account(uid).admin; };
    hooks.silenced = [this](const QString& uid) { return m_banned.contains(uid); };
    // History lives in the "history" slot of the main app's shared object named after the chat,
    // the same slot setUpMain() fills from the fixture and setHistory writes.
    hooks.history = [this](const QString& chat) {
        return m_main->sharedObject(chat)->value(QStringLiteral("history"));
    };
    hooks.setHistory = [this](const QString& chat, const Value& history) {
        setSlot(chat, QStringLiteral("history"), history);
    };
    hooks.send = [this](const QString& chat, const QString& handler, const rtmp::Args& a) {
        sendOnObject(chat, handler, a);
    };
    hooks.refuse = [this](const QString& command, const QString& reason) {
        refuse(command, reason);
    };
    hooks.now = [] { return double(QDateTime::currentMSecsSinceEpoch()); };
    hooks.fixtureChats = [this] { return fixture(QStringLiteral("chats")).keys(); };
    return std::make_unique<PublicChat>(std::move(hooks));
}

std::unique_ptr<CardGame> RtmpStandin::makeCardGame()
{
    CardGame::Hooks hooks;
    hooks.userOf = [this](const rtmp::ServerClient& c) { return m_uids.value(c.id()); };
    hooks.clientsOf = [this](const QString& uid) {
        std::vector<rtmp::ServerClient*> out;
        // A connection that isn't signed in has an empty user here, so without the test an empty
        // uid would collect all of those.
        for (rtmp::ServerClient* c : mainClients())
            if (!uid.isEmpty() && m_uids.value(c->id()) == uid)
                out.push_back(c);
        return out;
    };
    hooks.everyone = [this] { return mainClients(); };
    hooks.wallet = [this](const QString& uid) {
        const Account a = account(uid);
        return CardGame::Wallet{a.coins, a.experience, a.admin};
    };
    hooks.setWallet = [this](const QString& uid, const CardGame::Wallet& w) {
        // Starts from the whole account because the stored entry replaces the log-in data for
        // good: building it from the wallet alone would lose the experience multiplier.
        Account a = account(uid);
        a.coins = w.coins;
        a.experience = w.experience;
        m_accounts[uid] = a;
    };
    hooks.sendOnChat = [this](const QString& chat, const QString& handler, const rtmp::Args& a) {
        // An event with no chat name is dropped, so no shared object is looked up under an empty
        // name.
        if (!chat.isEmpty())
            sendOnObject(chat, handler, a);
    };
    hooks.refuse = [this](const QString& command, const QString& reason) {
        refuse(command, reason);
    };
    hooks.now = [] { return double(QDateTime::currentMSecsSinceEpoch()); };
    return std::make_unique<CardGame>(
        std::move(hooks),
        fixture(QStringLiteral("connected")).value(QStringLiteral("cards")).toMap());
}

std::unique_ptr<ShopDesk> RtmpStandin::makeShopDesk()
{
    ShopDesk::Hooks hooks;
    hooks.userOf = [this](const rtmp::ServerClient& c) { return m_uids.value(c.id()); };
    hooks.wallet = [this](const QString& uid) {
        const Account a = account(uid);
        return ShopDesk::Wallet{a.coins, a.experience, a.expMultiplier};
    };
    hooks.setWallet = [this](const QString& uid, const ShopDesk::Wallet& w) {
        // The wallet's multiplier is only for reading; coins and experience are the two fields
        // written back.
        Account a = account(uid);
        a.coins = w.coins;
        a.experience = w.experience;
        m_accounts[uid] = a;
    };
    hooks.refuse = [this](const QString& command, const QString& reason) {
        refuse(command, reason);
    };
    hooks.now = [] { return double(QDateTime::currentMSecsSinceEpoch()); };
    return std::make_unique<ShopDesk>(
        std::move(hooks),
        fixture(QStringLiteral("basicData")).value(QStringLiteral("settings")).toMap());
}

std::unique_ptr<PrivateDesk> RtmpStandin::makePrivateDesk()
{
    PrivateDesk::Hooks hooks;
    hooks.userOf = [this](const rtmp::ServerClient& c) { return m_uids.value(c.id()); };
    hooks.sessionsOf = [this](const QString& uid) {
        std::vector<rtmp::ServerClient*> out;
        for (rtmp::ServerClient* c : mainClients())
            if (m_uids.value(c->id()) == uid)
                out.push_back(c);
        return out;
    };
    hooks.addLog = [this](const QString& log, double time, const QString& line) {
        // m_side is created after this desk, which works because the hook first runs when a
        // client's line arrives.
        m_side->addLogLine(log, {time, line});
    };
    hooks.banned = [this](const QString& uid) { return banned(uid); };
    hooks.balance = [this](const QString& uid) {
        const Account a = account(uid);
        return std::pair(a.coins, a.experience);
    };
    hooks.refuse = [this](const QString& command, const QString& reason) {
        refuse(command, reason);
    };
    hooks.now = [] { return double(QDateTime::currentMSecsSinceEpoch()); };
    return std::make_unique<PrivateDesk>(std::move(hooks));
}

std::unique_ptr<GiftDesk> RtmpStandin::makeGiftDesk(const QString& presentsFile)
{
    GiftDesk::Hooks hooks;
    hooks.userOf = [this](const rtmp::ServerClient& c) { return m_uids.value(c.id()); };
    hooks.clientsOf = [this](const QString& uid) {
        std::vector<rtmp::ServerClient*> out;
        for (rtmp::ServerClient* c : mainClients())
            if (!uid.isEmpty() && m_uids.value(c->id()) == uid)
                out.push_back(c);
        return out;
    };
    hooks.everyone = [this] { return mainClients(); };
    // The friends the user's log-in names.
    hooks.friendsOf = [this](const QString& uid) {
        QStringList out;
        // The map is keyed by session, so two log-ins may name the same user; the friends of both
        // are then joined, duplicates included.
        for (const QVariant& entry : m_logins) {
            const QVariantMap login = entry.toMap();
            if (login.value(QStringLiteral("userInfo")).toMap().value(QStringLiteral("iid")) == uid)
                for (const QVariant& f : login.value(QStringLiteral("friends")).toList())
                    out << f.toString();
        }
        return out;
    };
    hooks.wallet = [this](const QString& uid) {
        const Account a = account(uid);
        return GiftDesk::Wallet{a.coins, a.experience, 0, a.expMultiplier};
    };
    hooks.setWallet = [this](const QString& uid, const GiftDesk::Wallet& w) {
        Account a = account(uid);
        a.coins = w.coins;
        a.experience = w.experience;
        m_accounts[uid] = a;
    };
    hooks.refuse = [this](const QString& command, const QString& reason) {
        refuse(command, reason);
    };
    hooks.now = [] { return double(QDateTime::currentMSecsSinceEpoch()); };
    hooks.random = [] { return QRandomGenerator::global()->generateDouble(); };
    QHash<QString, QVariantList> presents;
    // A missing file leaves the desk without presents, and an entry that is no list becomes an
    // empty one.
    const QVariantMap all = readJson(presentsFile);
    for (auto it = all.begin(); it != all.end(); ++it)
        presents.insert(it.key(), it.value().toList());
    return std::make_unique<GiftDesk>(std::move(hooks), fixture(QStringLiteral("basicData")),
                                      std::move(presents));
}

// An unknown session falls through as empty maps and ends as an empty string, so no separate test
// is needed.
QString RtmpStandin::userOfSession(const QString& session) const
{
    return m_logins.value(session)
        .toMap()
        .value(QStringLiteral("userInfo"))
        .toMap()
        .value(QStringLiteral("iid"))
        .toString();
}

bool RtmpStandin::listen(const QHostAddress& address, quint16 port)
{
    return m_server.listen(address, port);
}

// Ends in a slash for the caller to add an instance name, because the main app refuses a connect
// without one.
QString RtmpStandin::mainUrl() const
{
    return QStringLiteral("rtmp://127.0.0.1:%1/lumo/").arg(port());
}

QString RtmpStandin::liveUrl() const
{
    return QStringLiteral("rtmp://127.0.0.1:%1/lumo_live/_definst_").arg(port());
}

QString RtmpStandin::loaderUrl(const QString& instance) const
{
    return QStringLiteral("rtmp://127.0.0.1:%1/lumo_userloader/%2").arg(port()).arg(instance);
}

// Returns the first fault found, for most fields just the field's name, and an empty string when
// the object fits. The order of the keys is checked as well as their values.
QString RtmpStandin::checkConnectObject(const rtmp::Args& connectArgs)
{
    if (connectArgs.empty() || !connectArgs.front().isObject())
        return QStringLiteral("no connect object");
    const auto object = connectArgs.front().asObject();
    // A class name means the client sent a typed AMF object where a plain one is expected.
    if (!object->className.isEmpty())
        return QStringLiteral("typed connect object");
    QStringList keys;
    for (const auto& [key, value] : object->properties)
        keys.append(key);
    const QStringList withBandwidth{QStringLiteral("langGroup"), QStringLiteral("session"),
                                    QStringLiteral("gen"), QStringLiteral("bandwidth"),
                                    QStringLiteral("launcPlatform")};
    // Two key lists are accepted: all five, or the four left after taking out index 3, the
    // bandwidth. The same keys in another order are a fault.
    QStringList without = withBandwidth;
    without.removeAt(3);
    if (keys != withBandwidth && keys != without)
        return QStringLiteral("fields out of order: ") + keys.join(QLatin1Char(','));
    const Value group = object->value(u"langGroup");
    if (!group.isString() || group.toString().isEmpty())
        return QStringLiteral("langGroup");
    const Value session = object->value(u"session");
    // Null is how a client without a session connects; an empty string in its place is a fault.
    if (!session.isNull() && !(session.isString() && !session.toString().isEmpty()))
        return QStringLiteral("session");
    const Value gen = object->value(u"gen");
    if (!gen.isNumber() || gen.toDouble() != 49)
        return QStringLiteral("gen");
    if (object->contains(u"bandwidth")) {
        const Value bw = object->value(u"bandwidth");
        // Must be a whole number above zero: 1500 passes, 0 and 1500.5 do not.
        if (!bw.isNumber() || bw.toDouble() <= 0 || bw.toDouble() != double(bw.toInteger()))
            return QStringLiteral("bandwidth");
    }
    if (object->value(u"launcPlatform").toString() != QLatin1String("and"))
        return QStringLiteral("launcPlatform");
    return {};
}

void RtmpStandin::setUpMain()
{
    m_main = m_server.addApp(MAIN_APP);
    m_main->setConnectHandler([this](rtmp::ServerClient& client) {
        noteEncoding(MAIN_APP, client);
        // The connect is stored and signalled before any refusal, so rejected attempts show up in
        // m_connects too.
        ConnectSeen seen{MAIN_APP, client.instance(), client.connectArgs(),
                         checkConnectObject(client.connectArgs())};
        m_connects.push_back(seen);
        emit connectSeen(MAIN_APP, seen.instance, seen.fault);
        // Each attempt uses up one rejection, even one that would have been refused for its fault,
        // so a count of 1 covers exactly the next connect.
        if (m_rejects > 0) {
            --m_rejects;
            return rtmp::ServerApp::Decision{false, QStringLiteral("Rejected by the test.")};
        }
        if (!seen.fault.isEmpty() || client.instance().isEmpty())
            return rtmp::ServerApp::Decision{
                false, seen.fault.isEmpty() ? QStringLiteral("no instance") : seen.fault};
        return rtmp::ServerApp::Decision{};
    });
    connect(m_main, &rtmp::ServerApp::sharedObjectUsed, this,
            [this](rtmp::ServerClient*, const QString& name) { emit sharedObjectUsed(name); });
    connect(m_main, &rtmp::ServerApp::sharedObjectReleased, this,
            [this](rtmp::ServerClient*, const QString& name) { emit sharedObjectLeft(name); });
    connect(m_main, &rtmp::ServerApp::clientConnected, this, [this](rtmp::ServerClient* client) {
        Value data = Value::fromVariant(fixture(QStringLiteral("connected")));
        if (!data.isObject())
            data = Value::object();
        // Set on each connect, so the client gets the present time and not one stored in the
        // fixture.
        data.asObject()->insert(QStringLiteral("getTime"),
                                double(QDateTime::currentMSecsSinceEpoch()));
        // The game's buffs once it has any; before that, the fixture's.
        if (m_cardGame->hasBuffs()) {
            data.asObject()->insert(QStringLiteral("buffs"), m_cardGame->buffs());
            data.asObject()->insert(QStringLiteral("globalBuffs"), m_cardGame->globalBuffs());
        }
        // Goes out before the log-in below, so a client with a known session hears connectedToAms
        // first and loginned second.
        client->call(QStringLiteral("connectedToAms"), {}, {data});
        const QString session = client->connectArgs().empty()
                                    ? QString()
                                    : client->connectArgs().front()[u"session"].toString();
        // An unknown session stays silent here; authError is sent only in answer to "justLogin".
        if (m_loginFromConnect && !session.isEmpty() && m_logins.contains(session))
            sendLogin(*client, session);
    });

    // One method for each catalogue command, all leading to answer(). The name is copied into the
    // lambda because `command` lasts just for this turn of the loop.
    for (const CatalogueCommand& command : m_catalogue.commands())
        m_main->addMethod(command.name, [this, name = command.name](rtmp::ServerClient& client,
                                                                    const rtmp::Args& args) {
            return answer(client, name, args);
        });
    m_main->setUnknownMethodHandler(
        [this](rtmp::ServerClient& client, const QString& name, const rtmp::Args& args) {
            record(client, name, args);
            noteFault(client, name, QStringLiteral("unknown command"));
        });

    setUpRooms();
    const QVariantMap online = fixture(QStringLiteral("online"));
    // First values only: publishRooms() later rebuilds the "online" slot from the same fixture
    // plus the rooms in use.
    for (auto it = online.begin(); it != online.end(); ++it)
        setSlot(QStringLiteral("online"), it.key(), Value::fromVariant(it.value()));
    const QVariantMap basic = fixture(QStringLiteral("basicData"));
    for (auto it = basic.begin(); it != basic.end(); ++it)
        setSlot(QStringLiteral("basicData"), it.key(), Value::fromVariant(it.value()));
    const QVariantMap chats = fixture(QStringLiteral("chats"));
    // Each key of the fixture is a chat's name and so becomes a shared object of its own.
    for (auto it = chats.begin(); it != chats.end(); ++it)
        setSlot(it.key(), QStringLiteral("history"), Value::fromVariant(it.value()));
}

void RtmpStandin::setUpLoader()
{
    m_loader = m_server.addApp(LOADER_APP);
    m_loader->setConnectHandler([this](rtmp::ServerClient& client) {
        noteEncoding(LOADER_APP, client);
        return rtmp::ServerApp::Decision{};
    });
    m_loader->addMethod(QStringLiteral("loadUsers"),
                        [this](rtmp::ServerClient& client, const rtmp::Args& args) {
                            record(client, QStringLiteral("loadUsers"), args);
                            const QString requestId = text(args, 1);
                            // Without a list of ids or a request id there is nothing to answer to,
                            // so neither callback is called.
                            if (args.empty() || !args[0].isArray() || requestId.isEmpty())
                                return Value::undefined();
                            if (m_loadUsersFails) {
                                // Both callbacks carry the request id back, which lets the client
                                // match the answer to its request.
                                client.call(QStringLiteral("onErrorLoadUsers"), {}, {requestId});
                                return Value::undefined();
                            }
                            const QVariantMap profiles = fixture(QStringLiteral("profiles"));
                            auto users = std::make_shared<amf::Object>();
                            for (const Value& id : args[0].asArray()->dense) {
                                const QString uid = id.toString();
                                // Unknown ids are left out without an error: three asked for with
                                // two known gives an object of two.
                                if (profiles.contains(uid))
                                    users->insert(uid, Value::fromVariant(profiles.value(uid)));
                            }
                            client.call(QStringLiteral("onLoadUsers"), {},
                                        {Value(std::shared_ptr<amf::Node>(users)), requestId});
                            return Value::undefined();
                        });
}

Value RtmpStandin::answer(rtmp::ServerClient& client, const QString& name, const rtmp::Args& args)
{
    // Checked first but recorded in either case, so a faulty call is in m_calls as well as
    // m_faults. It gets null and reaches no handler.
    const QString fault = m_catalogue.checkCommand(name, args);
    record(client, name, args);
    if (!fault.isEmpty()) {
        noteFault(client, name, fault);
        return Value::null();
    }
    if (name == u"justLogin") {
        sendLogin(client, args[0].toString());
        return Value::undefined();
    }
    if (auto reaction = roomReaction(client, name, args))
        return *reaction;
    // A buff nobody put on the user in this run is answered as the fixture says.
    if (CardGame::handles(name)) {
        const Value answer = m_cardGame->command(client, name, args);
        if (!answer.isNull() || name != u"getBuffOwner")
            return answer;
    }
    // An addressed line has to be caught before m_publicChat, which declines it; otherwise it
    // would fall through to the answers table.
    if (PrivateDesk::handles(name, args))
        return m_privateDesk->command(client, name, args);
    if (ShopDesk::handles(name)) {
        m_shopDesk->command(client, name, args);
        return Value::null();
    }
    // The name alone doesn't settle it: when holds() says no, the command goes on to the handlers
    // below.
    if (GiftDesk::handles(name) && m_giftDesk->holds(client, name, args))
        return m_giftDesk->command(client, name, args);
    if (CallRelay::handles(name)) {
        m_callRelay->command(client, name, args);
        return Value::null();
    }
    if (ShareRelay::handles(name)) {
        // relay() returns why it didn't pass the share on, or an empty string when it did.
        const QString why =
            ShareRelay::relay(m_uids.value(client.id()), text(args, 0), mainClients(), m_uids);
        if (!why.isEmpty())
            refuse(name, why);
        return Value::null();
    }
    if (m_publicChat->command(client, name, args))
        return Value::null();
    if (name == u"friendAdd" || name == u"friendDell") {
        relayFollow(client, name, text(args, 0));
        return Value::null();
    }
    // No return here: m_reward hears of the end first, and roomCommand() then ends the broadcast.
    if (name == u"finishBroadcast")
        m_reward.finished(client, args);
    if (roomCommand(client, name, args)) {
        return Value::null();
    } else if (name == u"checkDiscount") {
        return Value(discountFor(client));
    } else if (name == u"usersBun") {
        buyBan(client, args);
        return Value::null();
    } else if (name == u"universalSendAdmin" && text(args, 1) == u"localBan" &&
               !account(m_uids.value(client.id())).admin) {
        // A moderator's localBan doesn't enter this branch and is answered from the table below.
        refuse(name, QStringLiteral("localBan from a session without moderator rights"));
        return Value::null();
    }
    // The first answer whose condition holds; a command without one is answered by nothing.
    const QJsonValue entry = m_answers.value(name);
    // An entry may be one choice or an array of them. A command missing from the table becomes one
    // empty choice, which matches nothing and ends in null.
    QJsonArray choices = entry.isArray() ? entry.toArray() : QJsonArray{entry};
    for (const QJsonValue& choice : choices) {
        const QJsonObject o = choice.toObject();
        const QJsonObject when = o.value(QStringLiteral("when")).toObject();
        // A choice without "when" fits any arguments, so it belongs last: once it replies or
        // calls, those after it are never reached.
        if (!when.isEmpty()) {
            const int arg = when.value(QStringLiteral("arg")).toInt(-1);
            // A condition with no "arg" gives -1 and is skipped, as is one that names an argument
            // the call doesn't have.
            if (arg < 0 || size_t(arg) >= args.size() ||
                !(args[size_t(arg)] == fromJson(when.value(QStringLiteral("equals")))))
                continue;
        }
        // Tested before "call", so a choice with both only replies.
        if (o.contains(QStringLiteral("reply")))
            return fill(o.value(QStringLiteral("reply")), client, args);
        if (o.contains(QStringLiteral("call"))) {
            rtmp::Args callArgs;
            for (const QJsonValue& a : o.value(QStringLiteral("args")).toArray())
                callArgs.push_back(fill(a, client, args));
            client.call(o.value(QStringLiteral("call")).toString(), {}, callArgs);
            return Value::null();
        }
    }
    return Value::null();
}

Value RtmpStandin::fill(const QJsonValue& value, const rtmp::ServerClient& client,
                        const rtmp::Args& args) const
{
    // Reads "$uid", "$0" or "$1.name": the user, a whole argument, or a field of one. Other text
    // returns false and is kept as written.
    const auto placeholder = [&](const QString& text, Value* out) {
        if (!text.startsWith(u'$'))
            return false;
        if (text == u"$uid") {
            *out = Value(m_uids.value(client.id(), QStringLiteral("n")));
            return true;
        }
        const QString path = text.mid(1);
        const qsizetype dot = path.indexOf(u'.');
        bool numeric = false;
        // With no dot, indexOf() gives -1 and left(-1) returns the whole text, so "$2" reads as 2.
        // "$price" is no number and stays plain text.
        const uint i = path.left(dot).toUInt(&numeric);
        if (!numeric)
            return false;
        // An index past the end gives an empty value and not the literal "$5", since the text was
        // still a placeholder.
        const Value arg = i < args.size() ? args[i] : Value();
        *out = dot < 0 ? arg : arg[QStringView(path).mid(dot + 1)];
        return true;
    };
    if (value.isString()) {
        Value filled;
        return placeholder(value.toString(), &filled) ? filled : Value(value.toString());
    }
    if (value.isArray()) {
        std::vector<Value> items;
        for (const QJsonValue& v : value.toArray())
            items.push_back(fill(v, client, args));
        return Value::array(std::move(items));
    }
    if (value.isObject()) {
        Value object = Value::object();
        const QJsonObject o = value.toObject();
        for (auto it = o.begin(); it != o.end(); ++it) {
            Value key;
            // Keys can be placeholders too, so a reply can be keyed by the caller's id; the value
            // is turned into a string for that.
            const QString name = placeholder(it.key(), &key) ? key.toString() : it.key();
            object.asObject()->append(name, fill(it.value(), client, args));
        }
        return object;
    }
    return fromJson(value);
}

RtmpStandin::Account RtmpStandin::account(const QString& uid) const
{
    // A changed account hides the log-in data, so once a user has paid or been paid, a new
    // setLogin() no longer alters his coins or rights here.
    if (const auto it = m_accounts.constFind(uid); it != m_accounts.constEnd())
        return *it;
    for (const QVariant& entry : m_logins) {
        const QVariantMap login = entry.toMap();
        const QVariantMap user = login.value(QStringLiteral("userInfo")).toMap();
        if (uid.isEmpty() || user.value(QStringLiteral("iid")).toString() != uid)
            continue;
        const QString rights = login.value(QStringLiteral("admin")).toString();
        // The values follow the member order of Account: coins, experience, admin, multiplier.
        // Reordering those members would mix them up without an error for the numbers.
        return {user.value(QStringLiteral("coins")).toLongLong(),
                user.value(QStringLiteral("experience")).toLongLong(),
                rights == u"s" || rights == u"r",
                login.value(QStringLiteral("expMultiplier")).toDouble()};
    }
    return {};
}

void RtmpStandin::setBanned(const QString& uid, bool banned)
{
    if (banned)
        m_banned.insert(uid);
    else
        m_banned.remove(uid);
}

bool RtmpStandin::discountFor(const rtmp::ServerClient& client) const
{
    // A scripted answer wins over everything, even for a connection that isn't signed in.
    if (m_discountScript)
        return *m_discountScript;
    const QString uid = m_uids.value(client.id());
    const QString room = m_rooms.value(client.id());
    // Only in one's own room: user 42 in "42_1" gets the discount, in "43_1" not.
    return !uid.isEmpty() && uid != u"n" && !room.isEmpty() && room.section(u'_', 0, 0) == uid;
}

// The followed user's sessions hear who followed or unfollowed them.
void RtmpStandin::relayFollow(rtmp::ServerClient& client, const QString& command,
                              const QString& target)
{
    const QString from = m_uids.value(client.id());
    if (from.isEmpty() || from == u"n") {
        refuse(command, QStringLiteral("nobody is signed in"));
        return;
    }
    if (target == from) {
        refuse(command, QStringLiteral("a user cannot follow himself"));
        return;
    }
    const bool follows = command == u"friendAdd";
    // Stored whether or not the target is connected; the loop below tells just the sessions that
    // are there now.
    m_privateDesk->setFollows(from, follows, target);
    for (rtmp::ServerClient* c : mainClients())
        if (m_uids.value(c->id()) == target)
            c->call(QStringLiteral("subscribeManager"), {}, {Value(from), Value(follows)});
}

// For calls that fit the catalogue but break a rule of the service. Calls that don't fit go to
// noteFault(), which also emits a signal.
void RtmpStandin::refuse(const QString& command, const QString& reason)
{
    m_refusals.push_back({command, reason});
    qInfo("stand-in: \"%s\" refused: %s", qPrintable(command), qPrintable(reason));
}

void RtmpStandin::buyBan(rtmp::ServerClient& client, const rtmp::Args& args)
{
    const QString buyerId = m_uids.value(client.id());
    if (buyerId.isEmpty() || buyerId == u"n") {
        refuse(QStringLiteral("usersBun"), QStringLiteral("nobody is signed in"));
        return;
    }
    const QString targetId = text(args, 0);
    const QString tier = text(args, 3);
    // Only a real boolean true counts as a wish for the discount; a number or a string doesn't.
    const bool wish = args.size() > 1 && args[1].isBool() && args[1].toBool();
    Account buyer = account(buyerId);
    const auto answer = [&](const QString& resp, const QVariantMap& more = {}) {
        Value message =
            Value::object({{QStringLiteral("type"), Value(QStringLiteral("tryBunResp"))},
                           {QStringLiteral("resp"), resp}});
        // Booleans have to stay booleans; the other extras are numbers and go out as integers.
        for (auto it = more.begin(); it != more.end(); ++it)
            message.asObject()->append(it.key(), it.value().typeId() == QMetaType::Bool
                                                     ? Value(it.value().toBool())
                                                     : Value::integer(it.value().toLongLong()));
        client.call(QStringLiteral("responseFMS"), {}, {message});
    };
    // These three tests come before any price is worked out, so their answers cost nothing: the
    // buyer's own ban first, then a target with rights, then one already banned.
    if (m_banned.contains(buyerId))
        return answer(QStringLiteral("cantBun"));
    if (account(targetId).admin)
        return answer(QStringLiteral("itsAdmin"));
    if (m_banned.contains(targetId))
        return answer(QStringLiteral("nowBunn"));

    // The price from the stand-in's own tariffs and room, whatever the client thought.
    const QVariantMap settings =
        fixture(QStringLiteral("basicData")).value(QStringLiteral("settings")).toMap();
    const QVariantMap tariffs = settings.value(QStringLiteral("usersBun")).toMap();
    qint64 price = 0;
    bool discount = false;
    // A buyer with moderator rights skips the tariffs, so his price stays 0 and an unknown tier is
    // no fault.
    if (!buyer.admin) {
        if (!tariffs.contains(tier)) {
            refuse(QStringLiteral("usersBun"), QStringLiteral("no tariff \"%1\"").arg(tier));
            return;
        }
        price = tariffs.value(tier).toMap().value(QStringLiteral("cost")).toLongLong();
        bool known = false;
        const double factor = settings.value(QStringLiteral("mainInRoomCoof")).toDouble(&known);
        // The factor must be finite and not negative, since a negative one would turn the price
        // into a gain. A cost of 500 with a factor of 0.5 becomes 250.
        discount = wish && known && std::isfinite(factor) && factor >= 0 && discountFor(client);
        if (discount)
            price = qint64(std::trunc(double(price) * factor));
    }
    // Having exactly the price is enough.
    if (price > buyer.coins)
        return answer(QStringLiteral("noMoney"));
    buyer.coins -= price;
    // Experience follows the price really paid: 250 after the discount with a multiplier of 2 adds
    // 500.
    buyer.experience += qint64(std::trunc(double(price) * buyer.expMultiplier));
    m_accounts.insert(buyerId, buyer);
    // From here on the target counts as silenced in public chat and is refused effects and bans of
    // his own.
    m_banned.insert(targetId);
    answer(QStringLiteral("scssBun"), {{QStringLiteral("realCost"), price},
                                       {QStringLiteral("discount"), discount},
                                       {QStringLiteral("coins"), buyer.coins},
                                       {QStringLiteral("experience"), buyer.experience}});
}

void RtmpStandin::noteFault(rtmp::ServerClient& client, const QString& command,
                            const QString& fault)
{
    m_faults.push_back({client.id(), command, fault});
    // In-process users see it in their output too.
    qWarning("stand-in: \"%s\" does not fit the catalogue: %s", qPrintable(command),
             qPrintable(fault));
    emit catalogueFault(command, fault);
}

void RtmpStandin::record(rtmp::ServerClient& client, const QString& name, const rtmp::Args& args)
{
    // A client may have no app, in which case the call is stored with an empty app name.
    m_calls.push_back({client.id(), client.app() ? client.app()->name() : QString(), name, args});
    emit callReceived(name);
}

void RtmpStandin::noteEncoding(const QString& app, const rtmp::ServerClient& client)
{
    // The connect object names the AMF version, 0 or 3; a missing one means 0. One value is kept
    // for each app, so the latest connect decides.
    const amf::Value encoding = client.connectObject()[u"objectEncoding"];
    m_encodings.insert(app, encoding.isNumber() ? int(encoding.toDouble()) : 0);
}

void RtmpStandin::sendLogin(rtmp::ServerClient& client, const QString& session)
{
    // Leaves m_uids alone, so a connection that was signed in keeps its user after a failed
    // attempt.
    if (!m_logins.contains(session)) {
        client.call(QStringLiteral("authError"), {}, {});
        return;
    }
    const QVariantMap loginned = m_logins.value(session).toMap();
    const QVariantMap user = loginned.value(QStringLiteral("userInfo")).toMap();
    // Set before loginned goes out, since what the client does next is judged by this entry.
    m_uids.insert(client.id(), user.value(QStringLiteral("iid")).toString());
    m_cardGame->signedIn(user.value(QStringLiteral("iid")).toString(),
                         user.value(QStringLiteral("cards")).toMap());
    client.call(QStringLiteral("loginned"), {}, {Value::fromVariant(loginned)});
}

// As the stream server measures: a few onBWCheck calls with growing payloads, timed by their
// answers, then one onBWDone(kbit/s, bytes, ms, latency ms).
void RtmpStandin::measureBandwidth(rtmp::ServerClient& client)
{
    struct Probe {
        QElapsedTimer clock;
        int round = 0;
        qint64 bytes = 0;
        qint64 latency = -1;
        qint64 startedAt = 0;
        std::function<void()> next;
    };
    auto probe = std::make_shared<Probe>();
    // Turns null when the client object is deleted, so a late round stops and touches no dead
    // pointer.
    QPointer<rtmp::ServerClient> peer(&client);
    probe->clock.start();
    // The answers' responders hold the probe; a connection that goes away drops it with them.
    probe->next = [this, weak = std::weak_ptr<Probe>(probe), peer] {
        // The probe owns this function, so a strong pointer captured in it would form a cycle and
        // the probe would never be freed.
        const auto probe = weak.lock();
        if (!probe || !peer)
            return;
        static constexpr int kRounds = 4;
        if (probe->round == kRounds) {
            // At least 1 ms, because on a local connection the rounds may take no measurable time
            // and the next line divides by it.
            const qint64 ms = std::max<qint64>(1, probe->clock.elapsed() - probe->startedAt);
            // Bits per millisecond equal kbit/s. The three rounds carry 344064 bytes together, so
            // 1000 ms gives 2752.
            const qint64 kbps = probe->bytes * 8 / ms;
            // A scripted answer replaces the rate and the latency; the bytes and time sent are
            // still the measured ones. The cap keeps the rate within int.
            const auto answer = m_bandwidthScript.value_or(
                BandwidthAnswer{int(std::min<qint64>(kbps, 1 << 30)), int(probe->latency)});
            peer->call(QStringLiteral("onBWDone"), {},
                       {Value::integer(answer.kbps), Value::integer(probe->bytes),
                        Value::integer(ms), Value::integer(answer.latencyMs)});
            return;
        }
        // The first, empty round gives the latency; the others carry 16, 64 and 256 KiB.
        const int size = probe->round == 0 ? 0 : 4096 << (2 * probe->round);
        const qint64 sentAt = probe->clock.elapsed();
        // The clock for the rate starts with the first payload, so the empty latency round isn't
        // counted in it.
        if (probe->round == 1)
            probe->startedAt = sentAt;
        rtmp::Responder answered;
        answered.result = [probe, sentAt, size](const Value&) {
            if (probe->round == 0)
                probe->latency = probe->clock.elapsed() - sentAt;
            else
                probe->bytes += size;
            // Must come before next(), which picks the payload size and the end of the run by this
            // number.
            ++probe->round;
            probe->next();
        };
        peer->call(QStringLiteral("onBWCheck"), std::move(answered),
                   {Value(QString(size, QLatin1Char('z')))});
    };
    // After this the waiting responder is what keeps the probe alive, as the local pointer goes
    // when the method returns.
    probe->next();
}

// Sets the count and doesn't add to it, so 0 clears what is left.
void RtmpStandin::rejectNext(int count)
{
    m_rejects = count;
}

void RtmpStandin::dropMain()
{
    for (rtmp::ServerClient* client : m_main->clients())
        client->close();
}

void RtmpStandin::dropLive()
{
    for (rtmp::ServerClient* client : m_live->clients())
        client->close();
}

void RtmpStandin::shutDownLive(const QString& stream, const QString& code)
{
    m_live->shutDownStream(stream, code);
}

// Names the client object that each connection type is checked against. The fault comes back with
// the call's name before it, and empty means the call fits.
QString RtmpStandin::checkPush(Connection to, const QString& name, const rtmp::Args& args) const
{
    const QString receiver = to == Connection::Main     ? Catalogue::FMS_RESPONSE
                             : to == Connection::Stream ? QStringLiteral("LiveResp")
                                                        : QStringLiteral("profiles");
    const CatalogueSignature* call = m_catalogue.call(receiver, name);
    if (!call)
        return QStringLiteral("%1 has no call \"%2\"").arg(receiver, name);
    const QString fault = m_catalogue.checkArgs(*call, args);
    return fault.isEmpty() ? fault : name + QStringLiteral(": ") + fault;
}

QString RtmpStandin::checkSend(const QString& handler, const rtmp::Args& args) const
{
    // The first of the two objects that knows the handler decides. Only handler and arguments are
    // checked, not the name of the shared object they are meant for.
    for (const QString& receiver : {QStringLiteral("chat"), QStringLiteral("newcomer")})
        if (const CatalogueSignature* call = m_catalogue.call(receiver, handler)) {
            const QString fault = m_catalogue.checkArgs(*call, args);
            return fault.isEmpty() ? fault : handler + QStringLiteral(": ") + fault;
        }
    return QStringLiteral("no shared object takes \"%1\"").arg(handler);
}

QString RtmpStandin::push(Connection to, const QString& name, const rtmp::Args& args, Check check)
{
    // A fault is returned before anything is sent, so no client gets a refused call. An empty
    // result doesn't mean that somebody was connected.
    if (check == Check::Catalogue) {
        const QString fault = checkPush(to, name, args);
        if (!fault.isEmpty())
            return fault;
    }
    rtmp::ServerApp* app = to == Connection::Main     ? m_main
                           : to == Connection::Stream ? m_live
                                                      : m_loader;
    for (rtmp::ServerClient* client : app->clients())
        client->call(name, {}, args);
    return {};
}

QString RtmpStandin::pushMessage(const QString& type, const QVariantMap& fields, Check check)
{
    Value message = Value::object({{QStringLiteral("type"), Value(type)}});
    // The type comes first and the fields follow in QVariantMap's sorted key order.
    for (auto it = fields.begin(); it != fields.end(); ++it)
        message.asObject()->append(it.key(), Value::fromVariant(it.value()));
    return push(Connection::Main, Catalogue::RESPONSE_FMS, {message}, check);
}

// Goes to the main connections with no catalogue check; push() is the way to have one.
void RtmpStandin::pushCall(const QString& name, const rtmp::Args& args)
{
    for (rtmp::ServerClient* client : m_main->clients())
        client->call(name, {}, args);
}

void RtmpStandin::setSlot(const QString& sharedObject, const QString& key, const amf::Value& value)
{
    m_main->sharedObject(sharedObject)->setProperty(key, value);
}

void RtmpStandin::sendOnObject(const QString& sharedObject, const QString& handler,
                               const rtmp::Args& args)
{
    m_main->sharedObject(sharedObject)->send(handler, args);
}

// Takes effect at the next log-in. Connections already signed in keep their user, and an empty map
// makes the session unknown.
void RtmpStandin::setLogin(const QString& session, const QVariantMap& loginned)
{
    if (loginned.isEmpty())
        m_logins.remove(session);
    else
        m_logins.insert(session, loginned);
}

// Counts recorded calls from all apps, those with a catalogue fault included.
int RtmpStandin::callCount(const QString& name) const
{
    return int(std::count_if(m_calls.begin(), m_calls.end(),
                             [&](const Call& c) { return c.name == name; }));
}

std::vector<rtmp::ServerClient*> RtmpStandin::mainClients() const
{
    return m_main->clients();
}

// Builds an entry in the shape of the logins fixture, with the iid under userInfo where
// sendLogin() and account() look for it, so it can be handed to setLogin().
QVariantMap signedInLogin(const QString& network, const QString& userId, const QString& webHost)
{
    // A fresh guest account has no name yet and, from the web platform, its default picture.
    const bool guest = network == u"gu";
    QVariantMap user{{QStringLiteral("iid"), userId},
                     {QStringLiteral("name"), guest ? QString() : QStringLiteral("User ") + userId},
                     {QStringLiteral("sex"), true},
                     {QStringLiteral("coins"), 0},
                     {QStringLiteral("energy"), 0}};
    // Without a web host the avatar key is left out altogether and not sent empty.
    if (guest && !webHost.isEmpty())
        user.insert(QStringLiteral("avatar"),
                    QString(QStringLiteral("https://") + webHost +
                            QStringLiteral("/skin/images/avatar_male_100x100.png")));
    return {{QStringLiteral("userInfo"), user},
            {QStringLiteral("ip"), QStringLiteral("127.0.0.1")}};
}

} // namespace zb::standin
