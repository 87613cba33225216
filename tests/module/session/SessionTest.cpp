#include "FixedRandom.h"
#include "ManualClock.h"
#include "RtmpStandin.h"
#include "TempDir.h"
#include "Wait.h"
#include "module/channels/ChatSO.h"
#include "module/channels/MySO.h"
#include "module/core/ModuleState.h"
#include "module/core/Settings.h"
#include "module/lang/LumoPreloader.h"
#include "module/session/FMSRequest.h"
#include "module/session/FMSResponse.h"
#include "module/session/LiveResp.h"
#include "module/users/My.h"
#include "module/users/Online.h"
#include "module/users/PoolUsers.h"
#include "module/users/Server.h"
#include "module/users/User.h"
#include "module/utils/FunctionUtils.h"
#include "platform/rtmp/Connection.h"
#include "platform/rtmp/SharedObject.h"

#include <gtest/gtest.h>

using namespace lumo;
using zb::amf::Value;
using zb::standin::RtmpStandin;

namespace {

const QString kUserSession = QStringLiteral("sess-user-1");
const QString kUserId = QStringLiteral("a00000000000000000000000000000a1");

// Resets every static the session touches, with the clock installed before any timer exists.
class SessionTest : public ::testing::Test {
protected:
    // The one default draw of 0.5 gives a reconnect delay of 9000 ms, the figure the tests without
    // their own draws advance by. A test that needs another delay passes its own list.
    explicit SessionTest(QList<double> randoms = {0.5}) : random(std::move(randoms))
    {
        // The order matters: old state goes first, then the URLs and language are set, since
        // start() and the connects after it work from them. The signal hooks come after start(),
        // because before it nothing is built, and before any connect, so no event is missed.
        resetModuleState();
        EXPECT_TRUE(standin.listen());
        Settings::FMS_URL = standin.mainUrl();
        Settings::FMS_URL_LIVE = standin.liveUrl();
        My::setLangGroup(QStringLiteral("ru"));
        FMSRequest::start();
        QObject::connect(&FMSRequest::nsClient(), &FMSResponse::launcherEvent, &context,
                         [this](const QString& event) { events.append(event); });
        QObject::connect(FMSRequest::notifier(), &SessionNotifier::connectionRejected, &context,
                         [this] { ++alerts; });
        QObject::connect(FMSRequest::notifier(), &SessionNotifier::connectionStateChanged, &context,
                         [this](bool up) { connectionStates.append(up); });
        // Hooked on the connection's raw status codes. statusAt keeps the manual time of the
        // latest code, which is the moment a reconnect delay counts from.
        QObject::connect(&FMSRequest::nc(), &zb::rtmp::Connection::statusCode, &FMSRequest::nc(),
                         [this](const QString& code) {
                             statuses.append(code);
                             statusAt = clock.now();
                         });
    }
    // Timers die while the clock they were armed on still exists.
    ~SessionTest() override { resetModuleState(); }

    // Network round trips; deferred calls run as frames would.
    bool until(const std::function<bool()>& done)
    {
        return zb::test::waitUntil([&] {
            if (FunctionUtils::pendingCount() > 0) {
                clock.advance(1);
                FunctionUtils::update();
            }
            return done();
        });
    }
    // Returns as soon as the main connection is up. The server's first calls may still be on their
    // way then, so a test that depends on start-up has to wait for INIT_APP as well.
    bool connectMain()
    {
        FMSRequest::connectFMS();
        return until([] { return FMSRequest::checkConnection(); });
    }
    std::vector<RtmpStandin::Call> calls(const QString& name) const
    {
        std::vector<RtmpStandin::Call> out;
        for (const auto& c : standin.calls())
            if (c.name == name)
                out.push_back(c);
        return out;
    }

    // Members are built in this order and destroyed in reverse, so the clock exists before the
    // rest and outlives them all.
    zb::test::ManualClock clock{1000};
    zb::test::FixedRandom random;
    zb::test::TempDataDir dataDir;
    RtmpStandin standin;
    QObject context;
    QStringList events;
    QStringList statuses;
    qint64 statusAt = 0;
    // Counts connectionRejected signals, one for each rejection the user would be alerted to.
    int alerts = 0;
    // The up and down changes in order; a drop followed by a reconnect reads true, false, true.
    QList<bool> connectionStates;
};

// ---- start ----

// Reads read fields: before start() nothing is built, and nothing connects.
TEST(SessionBeforeStart, ReadsAndConnectsBuildNothingUntilStart)
{
    zb::test::ManualClock clock{1000};
    zb::test::TempDataDir dataDir;
    RtmpStandin standin;
    ASSERT_TRUE(standin.listen());
    resetModuleState();
    Settings::FMS_URL = standin.mainUrl();
    Settings::FMS_URL_LIVE = standin.liveUrl();

    EXPECT_TRUE(FMSRequest::session().isNull());
    EXPECT_FALSE(FMSRequest::delayAuth());
    EXPECT_TRUE(FMSRequest::allowRec());
    EXPECT_FALSE(FMSRequest::checkConnection());
    EXPECT_TRUE(FMSRequest::connectObject().isObject());
    // These three calls must leave no trace: not a connect, not a pending reconnect, and not a
    // buyVip kept back to be sent once the session is up.
    FMSRequest::connectFMS();
    FMSRequest::connectToLiveFMS();
    FMSRequest::buyVip();
    EXPECT_FALSE(FMSRequest::started());
    EXPECT_FALSE(FMSRequest::mainReconnectPending());

    FMSRequest::start();
    FMSRequest::connectFMS();
    ASSERT_TRUE(zb::test::waitUntil([] { return FMSRequest::checkConnection(); }));
    FMSRequest::call(FMSResponse::GO_IN_ROOM, {}, {QStringLiteral("r1")});
    ASSERT_TRUE(
        zb::test::waitUntil([&] { return standin.callCount(FMSResponse::GO_IN_ROOM) == 1; }));
    EXPECT_EQ(standin.connects().size(), 1u) << "only the connect after start reached the server";
    EXPECT_EQ(standin.callCount(QStringLiteral("buyVip")), 0);
    // Done while the local clock is still alive, because timers armed on it must go first.
    resetModuleState();
    EXPECT_FALSE(FMSRequest::started());
}

// ---- connect object ----

struct ConnectObjectRow {
    const char* name;
    QString langGroup;
    QString session;
    int bandwidth;
    QStringList keys;
};

class ConnectObjectTest : public SessionTest,
                          public ::testing::WithParamInterface<ConnectObjectRow> {};

TEST_P(ConnectObjectTest, FieldsInOrderWithTypes)
{
    const ConnectObjectRow& row = GetParam();
    My::setLangGroup(row.langGroup);
    My::setBandwidth(row.bandwidth);
    FMSRequest::setSession(row.session);

    const Value object = FMSRequest::connectObject();
    ASSERT_TRUE(object.isObject());
    QStringList keys;
    // Walks the properties in stored order, so the comparison below fails on a moved field as well
    // as on a missing or extra one.
    for (const auto& [key, value] : object.asObject()->properties)
        keys.append(key);
    EXPECT_EQ(keys, row.keys);
    EXPECT_EQ(object[u"langGroup"].toString(),
              row.langGroup.isEmpty() ? QStringLiteral("en") : row.langGroup);
    // Before sign-in the session field is still present, with an AMF null as its value. Leaving
    // the field out would fail the key list above, and sending an empty string would fail here.
    if (row.session.isNull()) {
        EXPECT_TRUE(object[u"session"].isNull());
    } else {
        EXPECT_EQ(object[u"session"].toString(), row.session);
    }
    EXPECT_TRUE(object[u"gen"].isNumber());
    EXPECT_EQ(object[u"gen"].toDouble(), 49);
    if (row.bandwidth) {
        EXPECT_EQ(object[u"bandwidth"].toInteger(), row.bandwidth);
    }
    // The key is compared letter for letter, here and in the key lists below, so its spelling is
    // part of what the server is sent.
    EXPECT_EQ(object[u"launcPlatform"].toString(), QStringLiteral("and"));
    // The stand-in's field-by-field check accepts it.
    EXPECT_EQ(RtmpStandin::checkConnectObject({object}), QString());
}

const QStringList kFull{QStringLiteral("langGroup"), QStringLiteral("session"),
                        QStringLiteral("gen"), QStringLiteral("bandwidth"),
                        QStringLiteral("launcPlatform")};
// With bandwidth 0 the field is left out altogether and is not sent as a zero.
const QStringList kNoBandwidth{QStringLiteral("langGroup"), QStringLiteral("session"),
                               QStringLiteral("gen"), QStringLiteral("launcPlatform")};

INSTANTIATE_TEST_SUITE_P(
    Rows, ConnectObjectTest,
    ::testing::Values(ConnectObjectRow{"BeforeSignInSessionIsNull", QStringLiteral("ru"), QString(),
                                       0, kNoBandwidth},
                      ConnectObjectRow{"EmptyGroupIsEn", QString(), QStringLiteral("s1"), 0,
                                       kNoBandwidth},
                      ConnectObjectRow{"KnownBandwidthIsSent", QStringLiteral("ar"),
                                       QStringLiteral("s1"), 640, kFull}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- start-up and log-in, end to end ----

TEST_F(SessionTest, ConnectThenStartUpLogInAndJoinsInOrder)
{
    QStringList firstSyncs;
    const QString own = kUserId;
    // The sync hooks are placed before the connect so that no first sync can slip by. Each name is
    // captured by value because the loop variable is gone when the signal fires, and later syncs
    // of the same object are ignored, which leaves a list of first arrivals in order.
    for (const QString& name :
         {QStringLiteral("online"), QStringLiteral("ru"), QStringLiteral("basicData"), own}) {
        zb::rtmp::SharedObject* so = FMSRequest::nc().sharedObject(name);
        QObject::connect(so, &zb::rtmp::SharedObject::sync, so, [&firstSyncs, name] {
            if (!firstSyncs.contains(name))
                firstSyncs.append(name);
        });
    }
    ASSERT_TRUE(connectMain());
    ASSERT_EQ(standin.connects().size(), 1u);
    EXPECT_EQ(standin.connects()[0].instance, QStringLiteral("nolt"));
    EXPECT_EQ(standin.connects()[0].fault, QString());
    ASSERT_TRUE(until([&] { return events.contains(FMSResponse::INIT_APP); }));
    EXPECT_FALSE(FMSRequest::nsClient().firstLogin());
    // The manual clock starts at 1000, so a time above 1.7e12 ms can't come from it; it shows that
    // the server's time has been taken over.
    EXPECT_GT(Server::time(), 1.7e12); // re-anchored on the server's wall clock
    // Three of the four objects sync without a log-in. The fourth carries the user's own id and is
    // joined after the log-in reply, which the wait for four further down confirms.
    ASSERT_TRUE(until([&] { return firstSyncs.size() == 3; }));
    EXPECT_EQ(firstSyncs, (QStringList{QStringLiteral("online"), QStringLiteral("ru"),
                                       QStringLiteral("basicData")}));
    // No session has been set yet, so connecting alone must not send a log-in.
    EXPECT_EQ(standin.callCount(FMSRequest::JUST_LOGIN), 0);

    // The launcher's sign-in result while connected: the log-in goes out at once with "and".
    FMSRequest::setSession(kUserSession);
    // setSession() stores the session and sessionArrived() acts on it, so they are called in this
    // order. With the connection up the log-in leaves at once; while it is down it waits, as
    // delayAuth() shows in a later test.
    FMSRequest::sessionArrived();
    ASSERT_TRUE(until([&] { return My::info() && My::info()->iid() == kUserId; }));
    const auto logins = calls(FMSRequest::JUST_LOGIN);
    ASSERT_EQ(logins.size(), 1u);
    ASSERT_EQ(logins[0].args.size(), 3u);
    EXPECT_EQ(logins[0].args[0].toString(), kUserSession);
    EXPECT_TRUE(logins[0].args[1].isBool());
    EXPECT_FALSE(logins[0].args[1].toBool());
    EXPECT_EQ(logins[0].args[2].toString(), QStringLiteral("and"));

    // The exact list also proves that neither event was raised twice.
    EXPECT_EQ(events, (QStringList{FMSResponse::INIT_APP, FMSResponse::AUTH_APP}));
    EXPECT_EQ(My::coins(), 250);
    EXPECT_EQ(My::energy(), 15);
    EXPECT_EQ(Settings::expMultiplier, 2);
    EXPECT_FALSE(My::admin());
    EXPECT_TRUE(PoolUsers::getUser(kUserId));
    EXPECT_TRUE(Online::check(kUserId));
    // The id of the last signed-in user is kept in the local shared object lastAuth, under uid.
    EXPECT_EQ(MySO::getLSO(QStringLiteral("lastAuth"), QStringLiteral("uid")).toString(), kUserId);
    ASSERT_TRUE(until([&] { return firstSyncs.size() == 4; }));
    EXPECT_EQ(firstSyncs.last(), own);
    EXPECT_TRUE(ChatSO::joined(own));
    EXPECT_FALSE(ChatSO::joined(QStringLiteral("en"))); // no moderator rooms for a user
}

TEST_F(SessionTest, MainAndStreamConnectionsAskForAmf3Objects)
{
    ASSERT_TRUE(connectMain());
    FMSRequest::connectToLiveFMS();
    ASSERT_TRUE(until([] { return FMSRequest::liveNc().isConnected(); }));
    // Object encoding 3 is AMF3 and 0 is AMF0. Both connections have to ask for it, since each
    // makes its own connect.
    EXPECT_EQ(standin.objectEncoding(RtmpStandin::MAIN_APP), 3);
    EXPECT_EQ(standin.objectEncoding(RtmpStandin::LIVE_APP), 3);
    // The log-in's call and reply travel in that encoding.
    FMSRequest::setSession(kUserSession);
    FMSRequest::sessionArrived();
    ASSERT_TRUE(until([&] { return My::info() && My::info()->iid() == kUserId; }));
}

// One kind of account: the session to log in with, the rights it should give and the experience
// multiplier that should result.
struct LoginRow {
    const char* name;
    QString session;
    bool admin;
    bool superAdmin;
    int multiplier;
};

class LoginKindsTest : public SessionTest, public ::testing::WithParamInterface<LoginRow> {};

TEST_P(LoginKindsTest, ModeratorRightsRoomsAndMultiplier)
{
    const LoginRow& row = GetParam();
    // The super moderator's log-in data is made here: the moderator's fixture is copied, its admin
    // field is replaced by "s", and the result is registered under the row's session. It has to be
    // in place before the log-in is sent.
    if (row.superAdmin) {
        QVariantMap data = standin.fixture(QStringLiteral("logins"))
                               .value(QStringLiteral("sess-moderator-1"))
                               .toMap();
        data.insert(QStringLiteral("admin"), QStringLiteral("s"));
        standin.setLogin(row.session, data);
    }
    // An optional tells a signal that never came from one that came with false; a plain bool
    // starting at false would pass either way.
    std::optional<bool> fineOpened;
    QObject::connect(&FMSRequest::nsClient(), &FMSResponse::fineOpenedChanged, &context,
                     [&](bool v) { fineOpened = v; });
    ASSERT_TRUE(connectMain());
    FMSRequest::setSession(row.session);
    FMSRequest::sessionArrived();
    ASSERT_TRUE(until([&] { return events.contains(FMSResponse::AUTH_APP); }));
    EXPECT_EQ(fineOpened, std::optional<bool>(false)) << "the penalty page counts as closed";
    EXPECT_EQ(My::admin(), row.admin);
    EXPECT_EQ(My::superAdmin(), row.superAdmin);
    EXPECT_EQ(Settings::expMultiplier, row.multiplier);
    // Each moderator room must be joined exactly when the account is a moderator. The user's
    // language room is left out because it is joined on connecting, whatever the rights.
    for (const QString& room : FMSResponse::moderatorRooms()) {
        if (room != My::langGroup()) { // the language chat is everybody's
            EXPECT_EQ(ChatSO::joined(room), row.admin) << room.toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, LoginKindsTest,
    ::testing::Values(LoginRow{"User", QStringLiteral("sess-user-1"), false, false, 2},
                      LoginRow{"ModeratorZeroMultiplierIsOne", QStringLiteral("sess-moderator-1"),
                               true, false, 1},
                      LoginRow{"SuperModerator", QStringLiteral("sess-super-1"), true, true, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// A session the server doesn't know ends in UPDATE and never in AUTH_APP. The stored session is
// emptied, so it can't be sent again with a later connect, and My::info() holds a placeholder user
// with the id "n" and is not null.
TEST_F(SessionTest, UnknownSessionIsAnAuthErrorThatDropsTheSession)
{
    ASSERT_TRUE(connectMain());
    FMSRequest::setSession(QStringLiteral("nobody-knows-this"));
    FMSRequest::sessionArrived();
    ASSERT_TRUE(until([&] { return events.contains(FMSResponse::UPDATE); }));
    EXPECT_TRUE(FMSRequest::session().isEmpty());
    ASSERT_TRUE(My::info());
    EXPECT_EQ(My::info()->iid(), QStringLiteral("n"));
    EXPECT_FALSE(events.contains(FMSResponse::AUTH_APP));
}

// ---- the waiting log-in ----

TEST_F(SessionTest, SessionWhileDownGoesOutOnceWithKx)
{
    FMSRequest::setSession(kUserSession);
    FMSRequest::sessionArrived();
    EXPECT_TRUE(FMSRequest::delayAuth());
    ASSERT_TRUE(connectMain());
    ASSERT_TRUE(until([&] { return standin.callCount(FMSRequest::JUST_LOGIN) == 1; }));
    EXPECT_FALSE(FMSRequest::delayAuth());
    const auto logins = calls(FMSRequest::JUST_LOGIN);
    EXPECT_EQ(logins[0].args[0].toString(), kUserSession);
    // A log-in that waited for the connection is marked "kx", while one sent on a live connection
    // is marked "and". The other arguments are built alike, so this is where the two paths can be
    // told apart.
    EXPECT_EQ(logins[0].args[2].toString(), QStringLiteral("kx"));
    // The same session rode in the connect object too.
    EXPECT_EQ(standin.connects()[0].args[0][u"session"].toString(), kUserSession);
}

TEST_F(SessionTest, LogOutBeforeTheConnectionCancelsTheWaitingLogIn)
{
    FMSRequest::setSession(kUserSession);
    FMSRequest::sessionArrived();
    ASSERT_TRUE(FMSRequest::delayAuth());
    FMSRequest::setSession(QString()); // the log-out drops the session
    // Setting a null session clears the waiting flag at once, before there is any connection.
    EXPECT_FALSE(FMSRequest::delayAuth());
    ASSERT_TRUE(connectMain());
    // A waiting log-in leaves on the connect, before anything sent after it arrives.
    FMSRequest::call(FMSResponse::GO_IN_ROOM, {}, {QStringLiteral("r1")});
    ASSERT_TRUE(until([&] { return standin.callCount(FMSResponse::GO_IN_ROOM) == 1; }));
    EXPECT_EQ(standin.callCount(FMSRequest::JUST_LOGIN), 0);
}

// ---- reconnects ----

struct DelayRow {
    const char* name;
    double r;
    qint64 delay;
};

class ReconnectTest : public SessionTest, public ::testing::WithParamInterface<DelayRow> {
protected:
    // The parameter can be read here because googletest sets it before it constructs the fixture.
    // The draw has to be handed over this early, as the random source is built with the base
    // class.
    ReconnectTest() : SessionTest({GetParam().r}) {}
};

TEST_P(ReconnectTest, DropReconnectsAfterDrawnDelayWithSessionAndNoLogIn)
{
    const DelayRow& row = GetParam();
    standin.setLoginFromConnect(false);
    ASSERT_TRUE(connectMain());
    FMSRequest::setSession(kUserSession);
    FMSRequest::sessionArrived();
    ASSERT_TRUE(until([&] { return standin.callCount(FMSRequest::JUST_LOGIN) == 1; }));

    // Cleared so that the wait below sees the close caused by this drop and not an earlier code.
    statuses.clear();
    standin.dropMain();
    ASSERT_TRUE(until([&] { return statuses.contains(zb::rtmp::code::ConnectClosed); }));
    ASSERT_TRUE(FMSRequest::mainReconnectPending());
    // Moves to 1 ms before the reconnect is due. The wait above may have moved the clock already,
    // so the step is worked out from statusAt: for a close at 1002 and a delay of 9000, the clock
    // goes to 10001 and the next single step fires the timer at 10002.
    clock.advance(statusAt + row.delay - 1 - clock.now());
    EXPECT_TRUE(FMSRequest::mainReconnectPending());
    EXPECT_FALSE(FMSRequest::checkConnection());
    clock.advance(1);
    EXPECT_FALSE(FMSRequest::mainReconnectPending());
    ASSERT_TRUE(until([&] { return FMSRequest::checkConnection(); }));

    ASSERT_EQ(standin.connects().size(), 2u);
    EXPECT_EQ(standin.connects()[1].args[0][u"session"].toString(), kUserSession);
    EXPECT_EQ(standin.connects()[1].fault, QString());
    ASSERT_TRUE(until([&] { return FMSRequest::nsClient().informerPending(); }));
    // The session travels in the connect object of the second connect, so no second log-in is
    // sent. Start-up isn't repeated either: INIT_APP still counts one.
    EXPECT_EQ(standin.callCount(FMSRequest::JUST_LOGIN), 1);
    EXPECT_EQ(events.count(FMSResponse::INIT_APP), 1);
    EXPECT_EQ(connectionStates, (QList<bool>{true, false, true}));
}

INSTANTIATE_TEST_SUITE_P(Rows, ReconnectTest,
                         ::testing::Values(DelayRow{"Shortest", 0.0, 3000},
                                           DelayRow{"Middle", 0.5, 9000},
                                           DelayRow{"Longest", 0.9999, 14998}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SessionTest, NoReconnectWhileNotAllowed)
{
    ASSERT_TRUE(connectMain());
    // Has to be set before the drop, because the reconnect is armed as the close is handled.
    FMSRequest::setAllowRec(false);
    standin.dropMain();
    ASSERT_TRUE(until([&] { return statuses.contains(zb::rtmp::code::ConnectClosed); }));
    EXPECT_FALSE(FMSRequest::mainReconnectPending());
}

TEST_F(SessionTest, RejectedConnectionShowsAlertAndRetries)
{
    // Two connects are refused, so the third gets through. Refused ones count in connects() too,
    // which makes the total 3.
    standin.rejectNext(2);
    FMSRequest::connectFMS();
    ASSERT_TRUE(until([&] { return FMSRequest::mainReconnectPending(); }));
    EXPECT_EQ(alerts, 1);
    EXPECT_TRUE(statuses.contains(zb::rtmp::code::ConnectRejected));
    // A rejection is followed by a close. The pair must lead to one alert and one pending
    // reconnect, not two.
    EXPECT_EQ(statuses.last(), zb::rtmp::code::ConnectClosed);
    clock.advance(9000);
    // Both conditions are needed: the reconnect flag drops when the timer fires and comes back
    // after the second rejection, when the alert count is already 2.
    ASSERT_TRUE(until([&] { return alerts == 2 && FMSRequest::mainReconnectPending(); }));
    clock.advance(9000);
    ASSERT_TRUE(until([&] { return FMSRequest::checkConnection(); }));
    EXPECT_EQ(standin.connects().size(), 3u);
    EXPECT_EQ(alerts, 2);
}

TEST_F(SessionTest, ConnectWhileConnectedChangesNothing)
{
    ASSERT_TRUE(connectMain());
    ASSERT_TRUE(until([] { return ChatSO::joined(QStringLiteral("ru")); }));
    FMSRequest::connectFMS();
    EXPECT_TRUE(ChatSO::joined(QStringLiteral("ru")));
    EXPECT_TRUE(FMSRequest::checkConnection());
    EXPECT_EQ(standin.connects().size(), 1u);
}

TEST_F(SessionTest, ConnectWhileConnectedKeepsMainReconnectButStreamCancelsIts)
{
    ASSERT_TRUE(connectMain());
    FMSRequest::connectToLiveFMS();
    ASSERT_TRUE(until([] { return FMSRequest::liveNc().isConnected(); }));
    // A late loss report while up leaves a reconnect pending on each.
    FMSRequest::mainStatus(zb::rtmp::code::ConnectFailed);
    FMSRequest::liveStatus(zb::rtmp::code::ConnectFailed);
    ASSERT_TRUE(FMSRequest::mainReconnectPending());
    ASSERT_TRUE(FMSRequest::liveReconnectPending());

    FMSRequest::connectFMS();
    FMSRequest::connectToLiveFMS();
    // The two connects differ here. The main one returns without touching its pending reconnect,
    // while the stream one cancels its own first. Neither opens a new connection, so the total
    // stays at 2.
    EXPECT_TRUE(FMSRequest::mainReconnectPending());
    EXPECT_FALSE(FMSRequest::liveReconnectPending());
    EXPECT_TRUE(FMSRequest::liveNc().isConnected());
    EXPECT_EQ(standin.connects().size(), 2u);
}

TEST_F(SessionTest, TypedSendersAndTheOneShotDiscount)
{
    // A sender, the command name it must produce and its full argument list. The rows are sent in
    // order and compared by index, so their order matters.
    struct Row {
        std::function<void()> send;
        QString command;
        QVariantList args;
    };
    const QVariantMap target{{QStringLiteral("iid"), kUserId},
                             {QStringLiteral("experience"), 10},
                             {QStringLiteral("name"), QStringLiteral("Marta")}};
    // The ban request is stored once and used by both usersBun rows, so sending it must not use it
    // up. The discount flag is used up: the first row carries true and the second false.
    FMSRequest::setBanRequest(kUserId, target, QStringLiteral("c"));
    FMSRequest::setWantDiscount(true);
    const std::vector<Row> rows{
        {&FMSRequest::usersBun,
         QStringLiteral("usersBun"),
         {kUserId, true, target, QStringLiteral("c")}},
        {&FMSRequest::usersBun,
         QStringLiteral("usersBun"),
         {kUserId, false, target, QStringLiteral("c")}},
        {&FMSRequest::buyVip, QStringLiteral("buyVip"), {}},
        {&FMSRequest::updateLocale,
         QStringLiteral("updateLocale"),
         {LumoPreloader::DFLT_LANG(), QStringLiteral("ru")}},
        {[] { FMSRequest::deletePostId(QStringLiteral("p9")); },
         QStringLiteral("universalSendAdmin"),
         {QVariantMap{{QStringLiteral("postId"), QStringLiteral("p9")}},
          QStringLiteral("deletePostId")}},
        {[] { FMSRequest::localBan(kUserId); },
         QStringLiteral("universalSendAdmin"),
         {QVariantMap{{QStringLiteral("checkId"), kUserId}}, QStringLiteral("localBan")}},
    };
    ASSERT_TRUE(connectMain());
    for (const Row& row : rows)
        row.send();
    ASSERT_TRUE(until([&] { return standin.calls().size() == rows.size(); }));
    EXPECT_FALSE(FMSRequest::wantDiscount());
    for (size_t i = 0; i < rows.size(); ++i) {
        const auto& got = standin.calls()[i];
        EXPECT_EQ(got.name, rows[i].command) << i;
        QVariantList args;
        for (const Value& v : got.args)
            args.append(v.toVariant());
        EXPECT_EQ(args, rows[i].args) << i;
    }
}

// One gift attempt: what is sent to whom, the coins held before it, and which signals should
// follow. closeAlls is the expected number of giftUnknown signals.
struct GiftRow {
    const char* name;
    QString giftId;
    QString to;
    int coins;
    bool sent;
    QString action;     // analytics action when sent
    int coinShopAmount; // -1: the coin shop stays shut
    int closeAlls;
};

class SendGiftTest : public SessionTest, public ::testing::WithParamInterface<GiftRow> {};

TEST_P(SendGiftTest, CatalogueCoinsAnalyticsAndBanner)
{
    const GiftRow& row = GetParam();
    My::setInfo(User::make(kUserId));
    My::setCoins(row.coins);
    Settings::IMG_URL = QStringLiteral("https://img.test");
    Settings::RESOLUTION = QStringLiteral("m");
    int closeAlls = 0, closeTops = 0, shopAmount = -1;
    QStringList actions, banners;
    SessionServices g;
    // The catalogue knows one gift, "7", at 80 coins. Any other id gives no price, which is how a
    // gift counts as unknown.
    g.giftCost = [](const QString& id) {
        return id == QLatin1String("7") ? std::optional<int>(80) : std::nullopt;
    };
    FMSRequest::installServices(std::move(g));
    const SessionNotifier* n = FMSRequest::notifier();
    QObject::connect(n, &SessionNotifier::giftUnknown, &context, [&] { ++closeAlls; });
    QObject::connect(n, &SessionNotifier::giftSending, &context, [&] { ++closeTops; });
    // The amount is the shortfall and not the price: with 50 coins and a price of 80 it is 30. It
    // stays at -1 if the signal never comes.
    QObject::connect(n, &SessionNotifier::coinsShort, &context,
                     [&](const QString& reason, int amount) {
                         EXPECT_EQ(reason, QStringLiteral("buy-gift"));
                         shopAmount = amount;
                     });
    QObject::connect(
        n, &SessionNotifier::analyticsEvent, &context,
        [&](const QString& category, const QString& action, const QString& label, int value) {
            EXPECT_EQ(category, QStringLiteral("gifts"));
            EXPECT_EQ(label, row.giftId);
            EXPECT_EQ(value, 80);
            actions.append(action);
        });
    QObject::connect(n, &SessionNotifier::bannerDue, &context,
                     [&](const QString&, const QString& picture) { banners.append(picture); });
    ASSERT_TRUE(connectMain());

    FMSRequest::sendGift(row.giftId, row.to, QStringLiteral("Boris"));
    // The price is taken off locally as the gift is sent. With 100 coins 20 remain, and with
    // exactly 80 the gift still goes out and leaves 0.
    EXPECT_EQ(My::coins(), row.sent ? row.coins - 80 : row.coins); // before any answer
    EXPECT_EQ(closeAlls, row.closeAlls);
    EXPECT_EQ(shopAmount, row.coinShopAmount);
    EXPECT_EQ(closeTops, row.sent ? 1 : 0);
    EXPECT_EQ(actions, row.sent ? QStringList{row.action} : QStringList{});
    // The banner follows 500 ms later.
    FunctionUtils::update();
    clock.advance(499);
    FunctionUtils::update();
    EXPECT_TRUE(banners.isEmpty());
    // 499 + 2 makes 501 ms, just past the 500 ms delay, so the banner must be there now after
    // being absent at 499.
    clock.advance(2);
    FunctionUtils::update();
    // The picture address is put together from IMG_URL, the fixed folder, RESOLUTION and the gift
    // id.
    EXPECT_EQ(banners, row.sent
                           ? QStringList{QStringLiteral("https://img.test/presents/big/m/7.png")}
                           : QStringList{});
    // One more command behind it shows whether the gift went out.
    FMSRequest::buyVip();
    ASSERT_TRUE(until([&] { return standin.callCount(QStringLiteral("buyVip")) == 1; }));
    const auto sent = calls(QStringLiteral("newSendPresent"));
    ASSERT_EQ(sent.size(), row.sent ? 1u : 0u);
    if (row.sent) {
        EXPECT_EQ(sent[0].args[0].toString(), row.giftId);
        EXPECT_EQ(sent[0].args[1].toString(), row.to);
        EXPECT_TRUE(sent[0].args[2].isNull());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SendGiftTest,
    ::testing::Values(GiftRow{"UnknownGiftClosesOverlays",
                              QStringLiteral("999"),
                              QStringLiteral("b1"),
                              500,
                              false,
                              {},
                              -1,
                              1},
                      GiftRow{"TooFewCoinsOpensShopWithShortfall",
                              QStringLiteral("7"),
                              QStringLiteral("b1"),
                              50,
                              false,
                              {},
                              30,
                              0},
                      GiftRow{"ForAnother", QStringLiteral("7"), QStringLiteral("b1"), 100, true,
                              QStringLiteral("buy"), -1, 0},
                      GiftRow{"ForOneself", QStringLiteral("7"), kUserId, 80, true,
                              QStringLiteral("bought_for_yourself"), -1, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// starts is the number of bandwidth probes expected once both connections are up; liveFirst picks
// which of them connects first.
struct ProbeRow {
    const char* name;
    int bandwidth;
    bool liveFirst;
    int starts;
};

class ProbeTest : public SessionTest, public ::testing::WithParamInterface<ProbeRow> {};

TEST_P(ProbeTest, ProbeStartsOnTheSecondConnectionOnlyWithoutBandwidth)
{
    const ProbeRow& row = GetParam();
    My::setBandwidth(row.bandwidth);
    // Both orders are tried because the probe hangs on the second connection, whichever that is.
    // After the first one the count must still be 0. A bandwidth already known, 512 in the last
    // row, keeps it at 0 to the end.
    if (row.liveFirst) {
        FMSRequest::connectToLiveFMS();
        ASSERT_TRUE(until([] { return FMSRequest::liveNc().isConnected(); }));
        EXPECT_EQ(FMSRequest::liveClient().probeStarts(), 0);
        ASSERT_TRUE(connectMain());
    } else {
        ASSERT_TRUE(connectMain());
        EXPECT_EQ(FMSRequest::liveClient().probeStarts(), 0);
        FMSRequest::connectToLiveFMS();
        ASSERT_TRUE(until([] { return FMSRequest::liveNc().isConnected(); }));
    }
    EXPECT_EQ(FMSRequest::liveClient().probeStarts(), row.starts);
}

INSTANTIATE_TEST_SUITE_P(Rows, ProbeTest,
                         ::testing::Values(ProbeRow{"MainSecond", 0, true, 1},
                                           ProbeRow{"LiveSecond", 0, false, 1},
                                           ProbeRow{"KnownBandwidth", 512, false, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// The stream connection has its own reconnect timer, with the same 9000 ms for a draw of 0.5.
// Losing the stream must not arm the main one.
TEST_F(SessionTest, StreamDropReconnectsOnItsOwn)
{
    FMSRequest::connectToLiveFMS();
    ASSERT_TRUE(until([] { return FMSRequest::liveNc().isConnected(); }));
    standin.dropLive();
    ASSERT_TRUE(until([] { return FMSRequest::liveReconnectPending(); }));
    EXPECT_FALSE(FMSRequest::mainReconnectPending());
    clock.advance(9000);
    ASSERT_TRUE(until([] { return FMSRequest::liveNc().isConnected(); }));
}

// ---- bad input from the server ----

TEST_F(SessionTest, ServerTimeThatIsNoNumberKeepsTheLocalTimer)
{
    // Calls the handler directly, without a connection. A time that is not a number leaves the
    // offset at 0, so the server time equals the manual clock.
    FMSRequest::nsClient().connectedToAms({{QStringLiteral("getTime"), QStringLiteral("soon")}});
    EXPECT_EQ(Server::offset(), 0);
    EXPECT_EQ(Server::time(), double(clock.now()));
    FMSRequest::nsClient().connectedToAms({{QStringLiteral("getTime"), 1.8e12}});
    // Exact equality works because the manual clock doesn't move between setting the time and
    // reading it.
    EXPECT_EQ(Server::time(), 1.8e12);
}

TEST_F(SessionTest, MalformedServerCallsAreIgnored)
{
    ASSERT_TRUE(connectMain());
    // Start-up has to be over before the bad calls go out; otherwise the count of one INIT_APP at
    // the end could not show that they added none.
    ASSERT_TRUE(until([&] { return events.contains(FMSResponse::INIT_APP); }));
    // Each entry breaks a different level: no argument, an argument of the wrong type, an object
    // with a wrong field, and a user object whose iid is a number.
    const std::vector<std::pair<QString, zb::rtmp::Args>> bad{
        {QStringLiteral("connectedToAms"), {}},
        {QStringLiteral("connectedToAms"), {Value("text")}},
        {QStringLiteral("connectedToAms"),
         {Value::object({{QStringLiteral("getTime"), Value("soon")}})}},
        {QStringLiteral("loginned"), {}},
        {QStringLiteral("loginned"), {Value(12.0)}},
        {QStringLiteral("loginned"), {Value::object({{QStringLiteral("userInfo"), Value("me")}})}},
        {QStringLiteral("loginned"),
         {Value::object({{QStringLiteral("userInfo"),
                          Value::object({{QStringLiteral("iid"), Value(5.0)}})}})}},
    };
    for (const auto& [name, args] : bad)
        standin.pushCall(name, args);
    // A flood after them; the connection answers a round trip afterwards.
    for (int i = 0; i < 2000; ++i)
        standin.pushCall(QStringLiteral("connectedToAms"), {Value::array({Value(i)})});
    // The reply to this call shows that the connection still works both ways after the bad calls
    // and the 2000 that follow them.
    bool answered = false;
    zb::rtmp::Responder responder;
    responder.result = [&](const Value&) { answered = true; };
    FMSRequest::call(QStringLiteral("goInRoom"), responder, {Value::null()});
    ASSERT_TRUE(until([&] { return answered; }));
    EXPECT_TRUE(FMSRequest::checkConnection());
    EXPECT_FALSE(events.contains(FMSResponse::AUTH_APP));
    EXPECT_EQ(events.count(FMSResponse::INIT_APP), 1);
    // Guards against the numeric iid 5.0 being turned into the text "5" and accepted as a user id.
    EXPECT_TRUE(My::info() == nullptr || My::info()->iid() != QStringLiteral("5"));
}

TEST_F(SessionTest, UnknownServerMethodGetsCallFailed)
{
    ASSERT_TRUE(connectMain());
    ASSERT_EQ(standin.mainClients().size(), 1u);
    QString code;
    zb::rtmp::Responder responder;
    responder.status = [&](const Value& info) { code = info[u"code"].toString(); };
    // The call runs from the server's end to the client. The client has to answer with the
    // standard call-failed status, since a caller left without a reply would wait for ever, and
    // the connection must survive it.
    standin.mainClients()[0]->call(QStringLiteral("noSuchMethod"), responder, {Value(1.0)});
    ASSERT_TRUE(until([&] { return !code.isEmpty(); }));
    EXPECT_EQ(code, zb::rtmp::kCallFailed);
    EXPECT_TRUE(FMSRequest::checkConnection());
}

TEST_F(SessionTest, LaterConnectedToAmsInARoomJoinsItAndEntersAgain)
{
    const QString room = QStringLiteral("b00000000000000000000000000000b1");
    ResponseServices s;
    // Installed before the connect, so the room is already known when the server's first call is
    // handled. The client then joins the room's chat and sends GO_IN_ROOM with its id, without any
    // request from the test.
    s.roomId = [room] { return room; };
    FMSResponse::installServices(std::move(s));
    ASSERT_TRUE(connectMain());
    ASSERT_TRUE(until([&] { return standin.callCount(FMSResponse::GO_IN_ROOM) == 1; }));
    EXPECT_EQ(calls(FMSResponse::GO_IN_ROOM)[0].args[0].toString(), room);
    EXPECT_TRUE(ChatSO::joined(room));
}

TEST_F(SessionTest, InformerWaitsLongerWithoutKey)
{
    struct Row {
        std::optional<QString> key;
        qint64 delay;
    };
    // Holds optionals so that a signal without a key, one empty entry, differs from no signal at
    // all, an empty list.
    std::vector<std::optional<QString>> seen;
    FMSResponse& response = FMSRequest::nsClient();
    QObject::connect(&response, &FMSResponse::informerDue, &context,
                     [&](const std::optional<QString>& key) { seen.push_back(key); });
    // With a key the informer is due after 5000 ms, without one after 15000 ms. Both rows use the
    // same response object, so the second also shows that the timer can be armed again after it
    // has fired.
    for (const Row& row : {Row{QStringLiteral("inf_1"), 5000}, Row{std::nullopt, 15000}}) {
        seen.clear();
        QVariantMap data;
        if (row.key)
            data.insert(QStringLiteral("informerKey"), *row.key);
        response.connectedToAms(data);
        // One millisecond early nothing may have come, and the next step must bring exactly one
        // signal carrying the key that was sent, or none if it was left out.
        clock.advance(row.delay - 1);
        EXPECT_TRUE(seen.empty());
        clock.advance(1);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0], row.key);
    }
}

} // namespace
