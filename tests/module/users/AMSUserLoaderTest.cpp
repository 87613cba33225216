/*
 * Checks how profile requests are sent, matched to their replies, expired and retried after a lost
 * connection. The loader under test talks to a fake connection that only records URLs and calls;
 * the tests then play the server by handing replies, errors and status codes straight to the
 * loader. Time comes from the fixture's manual clock, which starts at 1000 ms, so request ids,
 * sweeps and reconnect delays are exact. The last test puts the loader behind the batching
 * UserLoader to check the whole chain.
 */
#include "module/users/AMSUserLoader.h"

#include "FixedRandom.h"
#include "ModelsFixture.h"

using namespace lumo;
using lumo::test::ModelsTest;
using lumo::test::registeredId;

namespace {

// Calling connect does not turn connected on; a test sets that flag itself, so every attempt stays
// visible in urls.
class FakeConnection final : public ProfileConnection {
public:
    bool isConnected() const override { return connected; }
    void connect(const QString& url) override { urls.append(url); }
    void call(const QString& method, const QVariantList& args) override
    {
        calls.append({method, args});
    }

    bool connected = false;
    QStringList urls;
    QList<std::pair<QString, QVariantList>> calls;
};

class AmsTest : public ModelsTest {
protected:
    AmsTest()
    {
        // The flag is read at each call, so a test can forbid reconnecting after the loader is
        // built.
        loader.setAllowReconnect([this] { return allowed; });
    }

    // Each answer adds one entry, with an empty optional for a failed request, so both the number
    // and the kind of answers can be checked.
    std::function<void(std::optional<QVariantMap>)> recorder()
    {
        return [this](std::optional<QVariantMap> reply) { replies.append(reply); };
    }

    FakeConnection connection;
    // Declared after the connection it points to, so the connection is built first and destroyed
    // last.
    AMSUserLoader loader{&connection, QStringLiteral("rtmp://media.example:1935/lumo_userloader")};
    bool allowed = true;
    QList<std::optional<QVariantMap>> replies;
};

TEST_F(AmsTest, RequestCarriesTheIdsAndAnIdMadeOfUserAndTimer)
{
    // With no user set, the id starts with "n", and the clock adds 1000. Once My has a user, that
    // user's id takes the place of the "n".
    loader.loadUsers({registeredId('a'), registeredId('b')}, recorder());
    ASSERT_EQ(connection.calls.size(), 1);
    EXPECT_EQ(connection.calls[0].first, QStringLiteral("loadUsers"));
    const QVariantList args = connection.calls[0].second;
    ASSERT_EQ(args.size(), 2);
    EXPECT_EQ(args[0].toList(), (QVariantList{registeredId('a'), registeredId('b')}));
    EXPECT_EQ(args[1].toString(), QStringLiteral("n1000"));

    My::setInfo(User::make(registeredId('m')));
    loader.loadUsers({registeredId('c')}, recorder());
    EXPECT_EQ(connection.calls[1].second[1].toString(), registeredId('m') + QStringLiteral("1000"));

    // A second request in the same millisecond gets its own id, so neither reply is lost.
    loader.loadUsers({registeredId('d')}, recorder());
    EXPECT_NE(connection.calls[2].second[1].toString(), connection.calls[1].second[1].toString());
    EXPECT_EQ(loader.pendingRequests(), 3);
}

TEST_F(AmsTest, RepliesAreMatchedByRequestIdAndStrangersIgnored)
{
    loader.loadUsers({registeredId('a')}, recorder());
    const QString id = connection.calls[0].second[1].toString();
    const QVariantMap users{
        {registeredId('a'), QVariantMap{{QStringLiteral("name"), QStringLiteral("Anna")}}}};
    // An unknown id, an id that is a number and an error for an unknown id must all leave the real
    // request waiting.
    loader.onLoadUsers(users, QStringLiteral("nobody-asked"));
    loader.onLoadUsers(users, 12345);
    loader.onErrorLoadUsers(QStringLiteral("nobody-asked"));
    EXPECT_TRUE(replies.isEmpty());

    loader.onLoadUsers(users, id);
    ASSERT_EQ(replies.size(), 1);
    EXPECT_EQ(replies[0], std::optional<QVariantMap>(users));
    // The first reply removes the request, so the same id finds nothing the second time and the
    // callback runs once.
    loader.onLoadUsers(users, id);
    EXPECT_EQ(replies.size(), 1) << "a repeated reply finds no request";
}

TEST_F(AmsTest, ErrorOrWrongTypedReplyAnswersWithNothing)
{
    loader.loadUsers({registeredId('a')}, recorder());
    loader.loadUsers({registeredId('b')}, recorder());
    loader.onErrorLoadUsers(connection.calls[0].second[1]);
    // A reply that is not a map still ends its request: the caller gets an empty answer at once
    // rather than waiting for the sweep.
    loader.onLoadUsers(QStringLiteral("garbage"), connection.calls[1].second[1]);
    EXPECT_EQ(replies, (QList<std::optional<QVariantMap>>{std::nullopt, std::nullopt}));
    EXPECT_EQ(loader.pendingRequests(), 0);
}

TEST_F(AmsTest, UnansweredRequestsExpireAndLateRepliesDoNothing)
{
    loader.loadUsers({registeredId('a')}, recorder());
    const QVariant id = connection.calls[0].second[1];
    // Expiry is checked only at the sweep, 60 s after the loader was built at 1000, so a request
    // can wait longer than 30 s for its empty answer.
    clock.advance(25000);
    loader.loadUsers({registeredId('b')}, recorder()); // sent at 26000
    clock.advance(35000); // sweep at 61000: the first is 60 s old, the second 35 s
    ASSERT_EQ(replies.size(), 2) << "both past 30 s at the sweep";
    EXPECT_FALSE(replies[0]);
    EXPECT_FALSE(replies[1]);
    loader.onLoadUsers(QVariantMap{}, id);
    EXPECT_EQ(replies.size(), 2);
}

TEST_F(AmsTest, RequestYoungerThan30sSurvivesTheSweep)
{
    clock.advance(45000);
    loader.loadUsers({registeredId('a')}, recorder()); // 46000, sweep at 61000 sees 15 s
    clock.advance(15000);
    EXPECT_TRUE(replies.isEmpty());
    EXPECT_EQ(loader.pendingRequests(), 1);
    // The next sweep, at 121000, finds the request 75 s old and answers it.
    clock.advance(60000);
    EXPECT_EQ(replies.size(), 1);
}

struct InstanceCase {
    const char* label;
    friend void PrintTo(const InstanceCase& c, std::ostream* os) { *os << c.label; }
    const char* langGroup;
    double random;
    const char* instance;
};

class AmsInstance : public AmsTest, public ::testing::WithParamInterface<InstanceCase> {};

TEST_P(AmsInstance, PicksTheInstanceByLanguageGroup)
{
    // Fixes the draw for the life of this object, so it must exist before connectToAMS is called.
    zb::test::FixedRandom random({GetParam().random});
    My::setLangGroup(QString::fromLatin1(GetParam().langGroup));
    loader.connectToAMS();
    EXPECT_EQ(connection.urls,
              QStringList{QStringLiteral("rtmp://media.example:1935/lumo_userloader/") +
                          QString::fromLatin1(GetParam().instance)});
}

INSTANTIATE_TEST_SUITE_P(Cases, AmsInstance,
                         ::testing::Values(InstanceCase{"Russian", "ru", 0.9, "_definst_"},
                                           InstanceCase{"EnglishHigh", "en", 0.7, "en_1"},
                                           InstanceCase{"EnglishHalf", "en", 0.5, "en"},
                                           InstanceCase{"EnglishLow", "en", 0.2, "en"}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(AmsTest, ConnectedServiceIsNotConnectedAgain)
{
    // Reports the link as already up, so connectToAMS has to leave it alone and record no URL.
    connection.connected = true;
    loader.connectToAMS();
    EXPECT_TRUE(connection.urls.isEmpty());
}

TEST_F(AmsTest, ReconnectDelayGrowsWithFailuresAndWrapsAfterFive)
{
    zb::test::FixedRandom random({0.5});
    // With the draw held at 0.5, each loss adds 2000 ms until the fifth falls back to 2000 and the
    // sixth begins to climb again at 4000.
    const qint64 expected[] = {4000, 6000, 8000, 10000, 2000, 4000};
    for (qint64 delay : expected) {
        const int before = int(connection.urls.size());
        loader.onStatus(QStringLiteral("NetConnection.Connect.Closed"));
        // Stopping 1 ms short and then taking the last one proves the exact delay, not just that a
        // retry happens in the end.
        clock.advance(delay - 1);
        EXPECT_EQ(connection.urls.size(), before) << "delay " << delay;
        clock.advance(1);
        EXPECT_EQ(connection.urls.size(), before + 1) << "delay " << delay;
    }
    // The total keeps counting through the wrap; only the delay starts over.
    EXPECT_EQ(loader.reconnectedCount(), 6);
}

TEST_F(AmsTest, ReconnectOnlyForLossStatusesWhileAllowedAndSuccessCancels)
{
    zb::test::FixedRandom random({0.9});
    // A failed call says nothing about the connection itself, so no retry is planned.
    loader.onStatus(QStringLiteral("NetConnection.Call.Failed"));
    EXPECT_FALSE(loader.reconnectPending());
    for (const char* code : {"NetConnection.Connect.Failed", "NetConnection.Connect.Rejected",
                             "NetStream.Connect.AppShutdown", "NetConnection.Connect.Closed"}) {
        loader.onStatus(QString::fromLatin1(code));
        EXPECT_TRUE(loader.reconnectPending()) << code;
        // Success drops the planned retry, which also gives the next status code a clean start.
        loader.onStatus(QStringLiteral("NetConnection.Connect.Success"));
        EXPECT_FALSE(loader.reconnectPending()) << code;
    }
    allowed = false;
    loader.onStatus(QStringLiteral("NetConnection.Connect.Closed"));
    EXPECT_FALSE(loader.reconnectPending());
    // Far longer than the longest delay, so a retry that was cancelled or refused above would have
    // fired by now.
    clock.advance(100000);
    EXPECT_TRUE(connection.urls.isEmpty());
}

// Another user is dropped from the pool, to be loaded afresh when next needed. The own record must
// stay the same object, as My holds it too, so only its gifts are fetched again: two in the list
// give totalPresents 2.
TEST_F(AmsTest, UserChangedOnTheServer)
{
    PoolUsers::start();
    const QString other = registeredId('o');
    PoolUsers::addUser(User::make(other));
    loader.u(other);
    EXPECT_FALSE(PoolUsers::pooled(other));

    const UserPtr me = User::make(registeredId('m'));
    PoolUsers::addUser(me);
    My::setInfo(me);
    // Set before the call because the fixture's gift service answers at once from this member.
    gifts = QVariantList{5, 6};
    loader.u(registeredId('m'));
    EXPECT_EQ(PoolUsers::pooled(registeredId('m')), me);
    EXPECT_EQ(me->totalPresents(), 2);
    // A number and an empty id name no user and must simply be passed over.
    loader.u(17);
    loader.u(QString());
}

} // namespace

namespace {

TEST_F(AmsTest, ExpiredBatchAnswersItsCallersOnceWithNothingAndItsLateReplyIsIgnored)
{
    PoolUsers::start();
    connection.connected = true;
    UserLoader::start(&loader);
    QStringList got;
    const QString id = registeredId('a');
    UserLoader::load(id,
                     [&](const UserPtr& u) { got.append(u ? u->name() : QStringLiteral("null")); });
    // UserLoader gathers ids for a while before sending, so the call reaches the connection only
    // after this wait.
    clock.advance(500);
    ASSERT_EQ(connection.calls.size(), 1);
    const QVariant requestId = connection.calls[0].second[1];
    // A full interval is sure to contain a sweep: here the one at 61000, when the request sent at
    // 1500 is well past 30 s.
    clock.advance(AMSUserLoader::SWEEP_INTERVAL_MS);
    EXPECT_EQ(got, QStringList{QStringLiteral("null")});
    // The late profile must neither call the caller again nor slip into the pool.
    loader.onLoadUsers(
        QVariantMap{{id, QVariantMap{{QStringLiteral("name"), QStringLiteral("Late")}}}},
        requestId);
    EXPECT_EQ(got.size(), 1);
    EXPECT_FALSE(PoolUsers::pooled(id));
}

} // namespace
