/*
 * Drives the accounts manager through whole sign-ins against fake networks, a fake HTTP layer and
 * clocks moved by hand. A test arranges the fakes and the store, then start() builds the manager,
 * whose constructor already replays a stored session and starts the networks. What the networks
 * report turns into a trade request recorded by the HTTP fake; the test answers it and reads the
 * result from the events caught on the host, the stored record and the manager. Most state must be
 * set before start(), because the manager acts as soon as it exists.
 */
#include "launcher/accounts/AccountsManager.h"

#include "FakeAccountsHttp.h"
#include "FakeNetworks.h"
#include "ManualClock.h"
#include "TempDir.h"
#include "events/AccountsEvent.h"
#include "events/AuthEvent.h"
#include "events/EventOpenProfile.h"
#include "platform/store/Store.h"

#include <QRegularExpression>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace zb::launcher::accounts {
namespace {

using events::AuthEvent;
using test::Mode;

// A guest has no network token, so this id is expected both as access_token and as device_id in a
// guest trade.
const QString kDevice = QStringLiteral("0123456789abcdef0123456789abcdef");
constexpr qint64 kNow = 1800000000;

// Builds a success body; `extra` is spliced in behind the session id and must bring its own
// leading comma. sessionReply("S1", ",\"userid\":4711") gives
// {"result":{"session_id":"S1","userid":4711}}.
QByteArray sessionReply(const char* sid, const char* extra = "")
{
    return QByteArray("{\"result\":{\"session_id\":\"") + sid + "\"" + extra + "}}";
}

// Holds the fakes, the store and the record of what was dispatched. The manager is not built in
// SetUp() but by start(), so that each test can first decide what the store and the networks hold.
class AccountsTest : public ::testing::Test {
public: // the case tables arrange the fakes
    void SetUp() override
    {
        // The listeners go on before start(), since a replayed session is dispatched from inside
        // the manager's constructor and would otherwise be missed.
        for (const QString& type :
             {events::AccountsEvent::ON_AUTH_SUCCESS, events::AccountsEvent::ON_AUTH_FAILED,
              events::EventOpenProfile::OPEN_PROFILE})
            events::addListener(&host, type, &host, [this](events::Event& e) {
                // Each event becomes one line: "onAuthSuccess S1 1800000000 vk" for a session,
                // "openProfile <url>" for a redirect. A failure has an empty session id and stays
                // the bare "onAuthFailed".
                QString line = e.type();
                if (auto* a = qobject_cast<events::AccountsEvent*>(&e);
                    a && !a->session_id().isEmpty())
                    line += u' ' + a->session_id() + u' ' +
                            QString::number(a->timestamp(), 'f', 0) + u' ' + a->social();
                if (auto* p = qobject_cast<events::EventOpenProfile*>(&e))
                    line += u' ' + p->url();
                heard << line;
            });
    }

    // Fills the setup with pointers to the fixture's own fakes and builds the manager. The install
    // referrer is copied here, so a test that wants one sets it before the call.
    void start()
    {
        AccountsSetup s;
        s.host = &host;
        s.appSO = app;
        s.google = &google;
        s.facebook = &facebook;
        s.vk = &vk;
        s.kit = &kit;
        s.push = &push;
        s.http = &http;
        s.platform = QUrl(QStringLiteral("https://platform.test:4443"));
        s.sideApi = QUrl(QStringLiteral("https://side.test"));
        s.versionLabel = QStringLiteral("3.1.4");
        s.locale = QStringLiteral("pt-BR");
        s.deviceId = kDevice;
        s.installReferrer = installReferrer;
        // Reads the member at each call, so a test can move the time after the manager exists and
        // see the new value in the next stamp.
        s.unixNow = [this] { return unix; };
        s.setAnalyticsUserId = [this](const QString& id) { analyticsUser = id; };
        manager = std::make_unique<AccountsManager>(std::move(s));
    }

    // Writes the record an earlier run would have left; it has to happen before start(). The
    // timestamp is a QVariant, and an invalid one leaves the field out.
    void storeSession(const QVariant& timestamp, const QString& sid = QStringLiteral("stored-sid"))
    {
        QVariantMap record{{QStringLiteral("session_id"), sid},
                           {QStringLiteral("social"), QStringLiteral("vk")}};
        if (timestamp.isValid())
            record.insert(QStringLiteral("timestamp"), timestamp);
        ASSERT_TRUE(app->setValue(QStringLiteral("session"), record));
    }
    QVariantMap stored() const { return app->value(QStringLiteral("session")).toMap(); }

    // Declared ahead of `app`, hence constructed before the store is opened and destroyed after
    // the fixture lets go of it.
    test::TempDataDir data;
    // Advancing this fires the manager's retry delay. It is independent of `unix`, which supplies
    // the time written into sessions: moving one does not move the other.
    test::ManualClock clock;
    std::shared_ptr<store::Store> app = store::Store::open(QStringLiteral("app"));
    QObject host;
    test::FakeGoogle google;
    test::FakeFacebook facebook;
    test::FakeVk vk;
    test::FakeKit kit;
    test::FakePush push;
    test::FakeAccountsHttp http;
    QString installReferrer;
    qint64 unix = kNow;
    QString analyticsUser;
    // Events in order of arrival. Tests compare the whole list, so an extra event fails them as
    // surely as a missing one.
    QStringList heard;
    // Declared last and so destroyed first, while the host and the fakes it holds pointers to are
    // still alive.
    std::unique_ptr<AccountsManager> manager;
};

// --- replay of the stored session -------------------------------------------------------

struct Replay {
    const char* name;
    // Seconds between the stored timestamp and the present, kNow.
    qint64 age;
    bool replayed;
};
// Lets GoogleTest print the case by its name; without it a failure would show the raw bytes of the
// struct. The same helper follows each case table below.
void PrintTo(const Replay& c, std::ostream* os)
{
    *os << c.name;
}

// AccountsTest already is a ::testing::Test, so the parameter comes in through WithParamInterface;
// TestWithParam would bring a second Test base.
class ReplayTest : public AccountsTest, public ::testing::WithParamInterface<Replay> {};

TEST_P(ReplayTest, ReplaysOnlyWhileYoungerThanAWeek)
{
    // With an age of five days the record says 1799568000, yet the event and the refreshed record
    // must both say 1800000000: the replay is stamped with the present.
    storeSession(kNow - GetParam().age);
    app->setValue(QStringLiteral("apid"), QStringLiteral("push-1"));
    start();
    if (GetParam().replayed) {
        ASSERT_EQ(heard, QStringList{QStringLiteral("onAuthSuccess stored-sid %1 vk").arg(kNow)})
            << "dispatched from the constructor, before any module exists";
        ASSERT_NE(manager->session(), nullptr);
        EXPECT_EQ(stored().value(QStringLiteral("timestamp")).toLongLong(), kNow)
            << "stored time refreshed";
        EXPECT_TRUE(http.trades.isEmpty())
            << "a held session refuses the guest trade the start reports lead to";
        EXPECT_EQ(app->value(QStringLiteral("apid")).toString(), u"push-1");
    } else {
        EXPECT_TRUE(heard.isEmpty());
        EXPECT_EQ(manager->session(), nullptr);
        EXPECT_FALSE(app->contains(QStringLiteral("session")));
        EXPECT_FALSE(app->contains(QStringLiteral("apid")))
            << "forgetting drops the stored push id too";
        // An expired session is no failure to the outside: nothing is dispatched, and the
        // networks' reports lead on to the guest trade as on a first start.
        ASSERT_EQ(http.trades.size(), 1) << "signs in silently instead";
        EXPECT_EQ(http.network(0), u"gu");
    }
}

// A week is 7 * 86400 = 604800 seconds. An age of 604799 is still replayed and 604800 is not, so
// the comparison is strict.
INSTANTIATE_TEST_SUITE_P(Ages, ReplayTest,
                         ::testing::Values(Replay{"Fresh", 0, true},
                                           Replay{"FiveDays", 5 * 86400, true},
                                           Replay{"OneSecondShortOfAWeek", 604799, true},
                                           Replay{"ExactlyAWeek", 604800, false},
                                           Replay{"EightDays", 8 * 86400, false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct BadRecord {
    const char* name;
    // A QVariant rather than a map, so that a case can store something that is no record at all.
    QVariant session;
};
void PrintTo(const BadRecord& c, std::ostream* os)
{
    *os << c.name;
}

class BadStoredSession : public AccountsTest, public ::testing::WithParamInterface<BadRecord> {};

// A record that cannot be used must be erased as well as ignored, and it must not block the
// sign-in: the run ends in the same single guest trade as with an empty store.
TEST_P(BadStoredSession, IsForgottenAndTheGuestSignsIn)
{
    ASSERT_TRUE(app->setValue(QStringLiteral("session"), GetParam().session));
    start();
    EXPECT_FALSE(app->contains(QStringLiteral("session")));
    EXPECT_EQ(manager->session(), nullptr);
    ASSERT_EQ(http.trades.size(), 1);
    EXPECT_EQ(http.network(0), u"gu");
}

const QString kSid = QStringLiteral("session_id");
const QString kTs = QStringLiteral("timestamp");
// Each case breaks one rule: the timestamp has to be there and be a real number, the id a
// non-empty string, the whole a map. NaN needs its own case because it compares false with any
// number, so an age check alone may not catch it.
INSTANTIATE_TEST_SUITE_P(
    Records, BadStoredSession,
    ::testing::Values(BadRecord{"NoTimestamp", QVariantMap{{kSid, QStringLiteral("s")}}},
                      BadRecord{"TimestampAsText", QVariantMap{{kSid, QStringLiteral("s")},
                                                               {kTs, QString::number(kNow)}}},
                      BadRecord{"TimestampNaN",
                                QVariantMap{{kSid, QStringLiteral("s")}, {kTs, qQNaN()}}},
                      BadRecord{"EmptySessionId", QVariantMap{{kSid, QString()}, {kTs, kNow}}},
                      BadRecord{"SessionIdNumber", QVariantMap{{kSid, 42}, {kTs, kNow}}},
                      BadRecord{"NotARecord", QVariant(QStringLiteral("stored-sid"))}),
    [](const auto& info) { return std::string(info.param.name); });

// --- silent sign-in ---------------------------------------------------------------------

TEST_F(AccountsTest, StartsTheNetworksInOrderAndStopsAtTheFirstThatFails)
{
    // Facebook comes third, after Google and VK and ahead of the kit, so this failure shows both
    // halves: the two before it have started and the one behind it has not.
    facebook.failInit = true;
    start();
    EXPECT_EQ(google.calls.value(0), u"setup");
    EXPECT_EQ(google.config.scopes,
              (QStringList{QStringLiteral("https://www.googleapis.com/auth/plus.login"),
                           QStringLiteral("email")}));
    EXPECT_TRUE(google.config.requestServerAuthCode);
    EXPECT_EQ(vk.calls, QStringList{QStringLiteral("init")});
    // Exactly one call: after the failed init nothing further is asked of Facebook.
    EXPECT_EQ(facebook.calls, QStringList{QStringLiteral("init")});
    EXPECT_TRUE(kit.calls.isEmpty()) << "the kit is left unstarted";
    EXPECT_TRUE(http.trades.isEmpty())
        << "without Facebook's and the kit's reports there is no guest trade";
}

struct Holder {
    const char* name;
    // Runs before start() and gives one or two fakes a token to report; the others keep reporting
    // that they hold none.
    std::function<void(AccountsTest&)> arrange;
    // The code expected in the path of the trade's URL, which is also what the session then
    // carries as its social.
    const char* network;
    const char* token;
};
void PrintTo(const Holder& c, std::ostream* os)
{
    *os << c.name;
}

class SilentTokenTest : public AccountsTest, public ::testing::WithParamInterface<Holder> {};

TEST_P(SilentTokenTest, TheNetworkHoldingATokenIsTraded)
{
    GetParam().arrange(*this);
    start();
    ASSERT_FALSE(http.trades.isEmpty());
    // Looks at the last trade because "VkThenKit" makes two, and the later one is the one that
    // counts.
    EXPECT_EQ(http.network(http.trades.size() - 1), QString::fromLatin1(GetParam().network));
    EXPECT_EQ(http.param(http.trades.size() - 1, QStringLiteral("access_token")),
              QString::fromLatin1(GetParam().token));
    // Three networks without a token are not enough for the guest rule, so no trade, first or
    // last, may be the guest's.
    for (int i = 0; i < http.trades.size(); ++i)
        EXPECT_NE(http.network(i), u"gu") << "a network held a token: no guest trade";
    ASSERT_TRUE(http.answerTrade(true, sessionReply("S1")));
    EXPECT_EQ(heard, QStringList{QStringLiteral("onAuthSuccess S1 %1 %2")
                                     .arg(kNow)
                                     .arg(QLatin1StringView(GetParam().network))});
}

INSTANTIATE_TEST_SUITE_P(
    Networks, SilentTokenTest,
    ::testing::Values(
        Holder{"Google", [](AccountsTest& t) { t.google.mode = Mode::Token; }, "gg", "gg-token"},
        Holder{"Facebook", [](AccountsTest& t) { t.facebook.mode = Mode::Token; }, "fb",
               "fb-token"},
        Holder{"Vk", [](AccountsTest& t) { t.vk.mode = Mode::Token; }, "vk", "vk-token"},
        Holder{"Kit", [](AccountsTest& t) { t.kit.mode = Mode::Token; }, "ak", "ak-token"},
        // Both report; the later trade abandons the earlier one.
        Holder{"VkThenKit", [](AccountsTest& t) { t.vk.mode = t.kit.mode = Mode::Token; }, "ak",
               "ak-token"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AccountsTest, AnAbandonedTradeIsNeverHeardFrom)
{
    // VK starts before the kit, so its trade goes out first and is dropped when the kit's token
    // arrives. The fake still lists both, one of them marked abandoned, and the answer reaches the
    // kit's.
    vk.mode = kit.mode = Mode::Token;
    start();
    EXPECT_EQ(http.trades.size(), 2);
    EXPECT_EQ(http.abandoned, 1);
    ASSERT_TRUE(http.answerTrade(true, sessionReply("S-kit")));
    EXPECT_EQ(manager->session()->social(), u"ak");
    // A direct call, as if a network reported its token late. With a session held it must not send
    // anything, or the user could be switched to another account.
    manager->getSID(QStringLiteral("fb"), QStringLiteral("late"));
    EXPECT_EQ(http.trades.size(), 2) << "a held session refuses further trades";
}

// The address goes out with the trade and is kept by the manager too. Its plus sign is the
// delicate part: it has to arrive as a plus, which the encoded query further down shows as %2B.
TEST_F(AccountsTest, VkTokenCarriesItsEmail)
{
    vk.mode = Mode::Token;
    start();
    ASSERT_EQ(http.trades.size(), 1);
    EXPECT_EQ(http.param(0, QStringLiteral("email")), u"user+1@example.test");
    EXPECT_EQ(manager->email(), u"user+1@example.test");
}

// --- the guest rule ---------------------------------------------------------------------

TEST_F(AccountsTest, NoTokenAnywhereSendsOneGuestTradeByDeviceId)
{
    start();
    ASSERT_EQ(http.trades.size(), 1);
    EXPECT_EQ(http.network(0), u"gu");
    EXPECT_EQ(http.param(0, QStringLiteral("access_token")), kDevice);
    EXPECT_EQ(http.param(0, QStringLiteral("device_id")), kDevice);
    // Once all four have reported no token, the list holds their codes in the order the networks
    // were started.
    EXPECT_EQ(manager->socials(), (QStringList{QStringLiteral("gg"), QStringLiteral("vk"),
                                               QStringLiteral("fb"), QStringLiteral("ak")}));
}

struct GuestCase {
    const char* name;
    // Runs after start(), so the case alone decides which reports arrive, how often and in what
    // order.
    std::function<void(AccountsTest&)> reports; // with every network's answers held back
    int guestTrades;
};
void PrintTo(const GuestCase& c, std::ostream* os)
{
    *os << c.name;
}

class GuestRuleTest : public AccountsTest, public ::testing::WithParamInterface<GuestCase> {};

// The guest trade depends on which networks have reported no token, not on how many reports came
// in. All four answers are held back before start(), which would otherwise complete the set by
// itself.
TEST_P(GuestRuleTest, CountsEachNetworkOnce)
{
    google.deferred = facebook.deferred = vk.deferred = kit.deferred = true;
    start();
    GetParam().reports(*this);
    // Counts just the trades with the guest's code, since the rule under test says nothing about
    // others.
    int guests = 0;
    for (int i = 0; i < http.trades.size(); ++i)
        guests += http.network(i) == u"gu" ? 1 : 0;
    EXPECT_EQ(guests, GetParam().guestTrades);
}

// Lets each fake's held answer out. Facebook comes before VK here, unlike at the start, so the
// rule is also shown not to depend on the order of reports.
void releaseAll(AccountsTest& t)
{
    t.google.release();
    t.facebook.release();
    t.vk.release();
    t.kit.release();
}

INSTANTIATE_TEST_SUITE_P(Reports, GuestRuleTest,
                         ::testing::Values(GuestCase{"AllFour",
                                                     [](AccountsTest& t) { releaseAll(t); }, 1},
                                           GuestCase{"ThreeOnly",
                                                     [](AccountsTest& t) {
                                                         // The kit stays silent: three of the four marks are
                                                         // set, and no guest trade may go out yet.
                                                         t.google.release();
                                                         t.facebook.release();
                                                         t.vk.release();
                                                     },
                                                     0},
                                           // The same network reporting again before the set is
                                           // complete must not hold the guest sign-in off.
                                           GuestCase{"FacebookTwiceFirst",
                                                     [](AccountsTest& t) {
                                                         // The reports run fb, fb, gg, fb, vk, ak: six of
                                                         // them from four networks. Counting reports would
                                                         // reach four before VK and the kit have spoken;
                                                         // counting networks gives one trade at the end.
                                                         emit t.facebook.cachedTokenNotLoaded();
                                                         emit t.facebook.cachedTokenNotLoaded();
                                                         releaseAll(t);
                                                     },
                                                     1},
                                           GuestCase{"VkReportsAgainAfterTheGuestTrade",
                                                     [](AccountsTest& t) {
                                                         // The set is complete and the guest trade is on its
                                                         // way when VK reports again. Checking the set for
                                                         // completeness alone would send a second one.
                                                         releaseAll(t);
                                                         emit t.vk.tokenUpdated();
                                                     },
                                                     1},
                                           GuestCase{"GoogleMinusFourCountsAsNoToken",
                                                     [](AccountsTest& t) {
                                                         // Drops Google's held answer so that the error below
                                                         // is its one report; releaseAll() then has nothing
                                                         // left to let out for Google.
                                                         t.google.pending.clear();
                                                         emit t.google.error(-4);
                                                         releaseAll(t);
                                                     },
                                                     1},
                                           GuestCase{"GoogleOtherErrorIsAFailureNotAMark",
                                                     [](AccountsTest& t) {
                                                         t.google.pending.clear();
                                                         // Any code but -4 fails the sign-in instead of
                                                         // marking Google as having no token. The other three
                                                         // marks do not complete the set, so no guest trade
                                                         // follows.
                                                         emit t.google.error(8);
                                                         releaseAll(t);
                                                     },
                                                     0}),
                         [](const auto& info) { return std::string(info.param.name); });

// The other three networks report as usual, yet the outcome is one failure event: Google's error
// is passed on to the host rather than swallowed.
TEST_F(AccountsTest, GoogleErrorOtherThanSignInRequiredIsAFailure)
{
    google.mode = Mode::Error;
    start();
    EXPECT_EQ(heard, QStringList{QStringLiteral("onAuthFailed")});
}

// --- the trade request ------------------------------------------------------------------

TEST_F(AccountsTest, TradeQueryKeepsItsOrderAndEncodesOutsideValues)
{
    // Set before start() and then replaced by setReferrer(); the query below must carry the later
    // value and no trace of this one.
    installReferrer = QStringLiteral("ignored-by-the-push-referrer");
    app->setValue(QStringLiteral("apid"), QStringLiteral("push id/1"));
    // With every answer held back no trade can leave before the referrer and the token are in
    // place, and releasing VK alone yields exactly one.
    google.deferred = facebook.deferred = vk.deferred = kit.deferred = true;
    start();
    manager->setReferrer(QStringLiteral("utm_source=lumo&utm_medium=push"));
    vk.mode = Mode::Token;
    // Contains the characters that would break a query. Encoded as a%26b%3Dc%20d the value stays
    // one parameter; left raw, the ampersand would start a new one.
    vk.tokenText = QStringLiteral("a&b=c d");
    vk.release();
    ASSERT_EQ(http.trades.size(), 1);
    // Compares the encoded URL as a whole, because reading single parameters back would hide both
    // their order and their escapes. The adjacent literals join, so the "%" ending one and the
    // "40" opening the next form %40.
    EXPECT_EQ(
        QString::fromLatin1(http.trades.at(0).toEncoded()),
        u"https://platform.test:4443/oauth/vk?client_id=lumo&v=3.1.4&mode=gp&response_type=session"
        "&redirect_uri=urn:x-qlr:json&locale=pt-BR&access_token=a%26b%3Dc%20d&email=user%2B1%"
        "40example.test"
        "&apid=push%20id%2F1&device_id=0123456789abcdef0123456789abcdef"
        "&referrer=utm_source%3Dlumo%26utm_medium%3Dpush");
}

// The guest has no email, and neither a push id nor a referrer was given. Such parameters must be
// missing altogether, not sent empty; queryItems() keeps their order, so the list checks that as
// well.
TEST_F(AccountsTest, UnknownValuesAreLeftOut)
{
    start();
    ASSERT_EQ(http.trades.size(), 1);
    const QList<QPair<QString, QString>> items = QUrlQuery(http.trades.at(0)).queryItems();
    QStringList names;
    for (const auto& [name, value] : items)
        names << name;
    EXPECT_EQ(names, (QStringList{QStringLiteral("client_id"), QStringLiteral("v"),
                                  QStringLiteral("mode"), QStringLiteral("response_type"),
                                  QStringLiteral("redirect_uri"), QStringLiteral("locale"),
                                  QStringLiteral("access_token"), QStringLiteral("device_id")}));
}

// --- the trade reply --------------------------------------------------------------------

struct ReplyCase {
    const char* name;
    // Whether the transport succeeded; when false, the body plays no part.
    bool ok;
    QByteArray body;
    QStringList heard; // %1 is the present time
    bool retried;      // a new silent sign-in ran at once
    QString analyticsUser;
};
void PrintTo(const ReplyCase& c, std::ostream* os)
{
    *os << c.name;
}

class TradeReplyTest : public AccountsTest, public ::testing::WithParamInterface<ReplyCase> {};

// Each case answers the guest trade of a plain start. A usable session signs in, a redirect opens
// a page, other well-formed JSON is a failure, and a reply that cannot be read at all counts as a
// transport error and is tried again without an event.
TEST_P(TradeReplyTest, EndsTheSignInAsTheReplySays)
{
    start();
    ASSERT_EQ(http.trades.size(), 1);
    // Time passes between request and reply, so the expected stamp 1800000030 can only come from
    // the moment of the answer, not from the start.
    unix = kNow + 30;
    ASSERT_TRUE(http.answerTrade(GetParam().ok, GetParam().body));
    QStringList expected;
    // arg() is called just where a placeholder exists; on a line without one it would log a
    // warning.
    for (const QString& line : GetParam().heard)
        expected << (line.contains(u'%') ? line.arg(kNow + 30) : line);
    EXPECT_EQ(heard, expected);
    // The second trade is the retry, which a first error starts at once and without waiting for
    // the clock.
    EXPECT_EQ(http.trades.size(), GetParam().retried ? 2 : 1);
    EXPECT_EQ(analyticsUser, GetParam().analyticsUser);
    const bool signedIn = !expected.isEmpty() && expected.first().startsWith(u"onAuthSuccess");
    EXPECT_EQ(manager->session() != nullptr, signedIn);
    EXPECT_EQ(app->contains(QStringLiteral("session")), signedIn);
    if (signedIn) {
        // Comparing whole maps proves that the record has these three fields and no more; a user
        // id in the reply goes to analytics and is not stored.
        EXPECT_EQ(stored(), (QVariantMap{{kSid, QStringLiteral("S1")},
                                         {kTs, kNow + 30},
                                         {QStringLiteral("social"), QStringLiteral("gu")}}));
        EXPECT_EQ(manager->errorAttemps(), 0);
    }
}

// The session id wins over a redirect, but an empty one counts as absent. User id 4711 must be
// passed on as "4711", while 1e300 fits no integer and is written out as a floating-point number
// with 17 significant digits.
INSTANTIATE_TEST_SUITE_P(
    Replies, TradeReplyTest,
    ::testing::Values(ReplyCase{"Session",
                                true,
                                sessionReply("S1"),
                                {QStringLiteral("onAuthSuccess S1 %1 gu")},
                                false,
                                {}},
                      ReplyCase{"SessionWithUserId",
                                true,
                                sessionReply("S1", ",\"userid\":4711"),
                                {QStringLiteral("onAuthSuccess S1 %1 gu")},
                                false,
                                QStringLiteral("4711")},
                      ReplyCase{"SessionWithUserIdBeyondIntegers",
                                true,
                                sessionReply("S1", ",\"userid\":1e300"),
                                {QStringLiteral("onAuthSuccess S1 %1 gu")},
                                false,
                                QStringLiteral("1.0000000000000001e+300")},
                      ReplyCase{
                          "Redirect",
                          true,
                          R"({"result":{"redirect_uri":"https://platform.test/confirm?x=1"}})",
                          {QStringLiteral("openProfile https://platform.test/confirm?x=1")},
                          false,
                          {}},
                      ReplyCase{"EmptySessionFallsToRedirect",
                                true,
                                R"({"result":{"session_id":"","redirect_uri":"https://p/r"}})",
                                {QStringLiteral("openProfile https://p/r")},
                                false,
                                {}},
                      ReplyCase{"NeitherForm",
                                true,
                                R"({"result":{"userid":1}})",
                                {QStringLiteral("onAuthFailed")},
                                false,
                                {}},
                      ReplyCase{"NoResult",
                                true,
                                R"({"error":{"code":"invalid_token"}})",
                                {QStringLiteral("onAuthFailed")},
                                false,
                                {}},
                      ReplyCase{"SessionOfWrongType",
                                true,
                                R"({"result":{"session_id":12}})",
                                {QStringLiteral("onAuthFailed")},
                                false,
                                {}},
                      ReplyCase{"NotJson", true, "<html>", {}, true, {}},
                      ReplyCase{"TransportError", false, {}, {}, true, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Errors one and two are followed by a new trade immediately; from the third on, each waits out
// the delay. The count goes on rising through the slow retries and returns to zero with the first
// session.
TEST_F(AccountsTest, TransportErrorsRetryTwiceAtOnceThenEveryFiveSeconds)
{
    start();
    ASSERT_EQ(http.trades.size(), 1);
    for (int error = 1; error <= 5; ++error) {
        SCOPED_TRACE(error);
        const int before = int(http.trades.size());
        ASSERT_TRUE(http.failTrade());
        EXPECT_EQ(manager->errorAttemps(), error);
        if (error < 3) {
            EXPECT_EQ(http.trades.size(), before + 1) << "at once";
            EXPECT_FALSE(manager->retryPending());
            continue;
        }
        EXPECT_EQ(http.trades.size(), before);
        // Stopping one millisecond short and then adding it pins the delay exactly: a timer that
        // is too early fails the first check, one that is too late the second.
        clock.advance(AccountsManager::kRetryDelayMs - 1);
        EXPECT_EQ(http.trades.size(), before);
        clock.advance(1);
        ASSERT_EQ(http.trades.size(), before + 1);
        EXPECT_EQ(http.network(before), u"gu") << "each retry is a full silent sign-in";
    }
    // One silent sign-in from the start plus one for each of the five errors.
    EXPECT_EQ(google.calls.count(QStringLiteral("signInSilently")), 6);
    ASSERT_TRUE(http.answerTrade(true, sessionReply("S1")));
    EXPECT_EQ(manager->errorAttemps(), 0);
}

// A request by the user replaces what the manager was about to do by itself. A retry left running
// could start a guest trade in the middle of the user's own sign-in.
TEST_F(AccountsTest, ARequestFromTheModuleCancelsThePendingRetry)
{
    start();
    // Two failures are retried at once, so the third is the first that leaves a retry waiting.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(http.failTrade());
    ASSERT_TRUE(manager->retryPending());
    // The code "all" clears the held sign-in but starts no trade, so a trade appearing after the
    // clock has moved could only come from the old retry.
    manager->auth(AuthEvent::LOG_IN, QStringLiteral("all"));
    EXPECT_FALSE(manager->retryPending());
    EXPECT_EQ(manager->errorAttemps(), 0);
    const int before = int(http.trades.size());
    clock.advance(60000);
    EXPECT_EQ(http.trades.size(), before);
}

// --- requests from the module -----------------------------------------------------------

struct Request {
    const char* name;
    QString type;
    // The code as the module sends it. It need not match the trade's: "phone" and "email" both
    // lead to the kit and are traded as "ak".
    QString social;
    std::function<void(AccountsTest&)> arrange;
    QString outcome; // "trade <network> <token>", "onAuthFailed" or "" for nothing
};
void PrintTo(const Request& c, std::ostream* os)
{
    *os << c.name;
}

class AuthRequestTest : public AccountsTest, public ::testing::WithParamInterface<Request> {};

// The old sign-in has to go first, because a held session refuses further trades. Session and push
// id are therefore gone in every case, including those where nothing else happens.
TEST_P(AuthRequestTest, ForgetsTheHeldSignInThenDoesWhatTheCodeSays)
{
    storeSession(kNow - 10);
    app->setValue(QStringLiteral("apid"), QStringLiteral("push-1"));
    start();
    ASSERT_NE(manager->session(), nullptr);
    // Removes the line of the replayed session, leaving what the request itself causes.
    heard.clear();
    // Applied after start(), so the silent sign-in has already run with no tokens about; only the
    // request meets the new modes.
    GetParam().arrange(*this);
    manager->auth(GetParam().type, GetParam().social);
    EXPECT_FALSE(app->contains(QStringLiteral("session")));
    EXPECT_FALSE(app->contains(QStringLiteral("apid")));
    const QString& outcome = GetParam().outcome;
    if (outcome.startsWith(u"trade")) {
        // "trade gg gg-token" splits into the word, the network and the token, which works as long
        // as no expected token contains a space.
        const QStringList parts = outcome.split(u' ');
        ASSERT_EQ(http.trades.size(), 1);
        EXPECT_EQ(http.network(0), parts.at(1));
        EXPECT_EQ(http.param(0, QStringLiteral("access_token")), parts.at(2));
        EXPECT_TRUE(heard.isEmpty());
    } else {
        // Covers guest trades too: a cancelled or failed login must not quietly turn into a guest
        // session.
        EXPECT_TRUE(http.trades.isEmpty());
        EXPECT_EQ(heard, outcome.isEmpty() ? QStringList{} : QStringList{outcome});
    }
}

void tokens(AccountsTest& t)
{
    t.google.mode = t.facebook.mode = t.vk.mode = t.kit.mode = Mode::Token;
}
void cancels(AccountsTest& t)
{
    t.google.mode = t.facebook.mode = t.vk.mode = t.kit.mode = Mode::Cancel;
}
void errors(AccountsTest& t)
{
    t.google.mode = t.facebook.mode = t.vk.mode = t.kit.mode = Mode::Error;
}
// Leaves the fakes as they are, holding no token. The guest needs none, while a phone login that
// ends without one is a failure.
void nothing(AccountsTest&) {}

const QString kLogIn = AuthEvent::LOG_IN;
// Cancel, error and a missing token all end in onAuthFailed. Codes that start no login ("ak",
// "all", unknown ones) and a network that has not started give neither a trade nor an event, even
// with tokens at hand.
INSTANTIATE_TEST_SUITE_P(
    Requests, AuthRequestTest,
    ::testing::Values(Request{"GoogleToken", kLogIn, QStringLiteral("gg"), tokens,
                              QStringLiteral("trade gg gg-token")},
                      Request{"GoogleCancel", kLogIn, QStringLiteral("gg"), cancels,
                              QStringLiteral("onAuthFailed")},
                      Request{"FacebookToken", kLogIn, QStringLiteral("fb"), tokens,
                              QStringLiteral("trade fb fb-token")},
                      Request{"FacebookCancel", kLogIn, QStringLiteral("fb"), cancels,
                              QStringLiteral("onAuthFailed")},
                      Request{"FacebookError", kLogIn, QStringLiteral("fb"), errors,
                              QStringLiteral("onAuthFailed")},
                      Request{"FacebookNotStarted", kLogIn, QStringLiteral("fb"),
                              [](AccountsTest& t) { t.facebook.started = false; }, QString()},
                      Request{"VkToken", kLogIn, QStringLiteral("vk"), tokens,
                              QStringLiteral("trade vk vk-token")},
                      Request{"VkError", kLogIn, QStringLiteral("vk"), errors,
                              QStringLiteral("onAuthFailed")},
                      Request{"Guest", kLogIn, QStringLiteral("gu"), nothing,
                              QStringLiteral("trade gu ") + kDevice},
                      Request{"PhoneToken", kLogIn, QStringLiteral("phone"), tokens,
                              QStringLiteral("trade ak ak-token")},
                      Request{"EmailToken", kLogIn, QStringLiteral("email"), tokens,
                              QStringLiteral("trade ak ak-token")},
                      Request{"PhoneCancelled", kLogIn, QStringLiteral("phone"), cancels,
                              QStringLiteral("onAuthFailed")},
                      Request{"PhoneError", kLogIn, QStringLiteral("phone"), errors,
                              QStringLiteral("onAuthFailed")},
                      Request{"PhoneNoToken", kLogIn, QStringLiteral("phone"), nothing,
                              QStringLiteral("onAuthFailed")},
                      Request{"PhoneOtherState", kLogIn, QStringLiteral("phone"),
                              [](AccountsTest& t) {
                                  // The kit does return a token here, but its result does not
                                  // repeat the state of the request, so the token must be refused.
                                  tokens(t);
                                  t.kit.echoState = false;
                              },
                              QStringLiteral("onAuthFailed")},
                      Request{"AccountKitCode", kLogIn, QStringLiteral("ak"), tokens, QString()},
                      Request{"All", kLogIn, QStringLiteral("all"), tokens, QString()},
                      Request{"Unknown", kLogIn, QStringLiteral("zz"), tokens, QString()},
                      Request{"LogOut", AuthEvent::LOG_OUT, QString(), tokens, QString()}),
    [](const auto& info) { return std::string(info.param.name); });

// The state ties a kit result to the login that asked for it. Two logins in a row must get
// different ones, and a result for the first must fail once the second has begun. The country is
// the region of the locale, "BR" out of "pt-BR".
TEST_F(AccountsTest, KitLoginGetsAFreshStateAndTheCountryOfTheLocale)
{
    start();
    // Keeps both logins open, so the late result can be sent by hand at the end.
    kit.deferred = true;
    manager->auth(AuthEvent::LOG_IN, QStringLiteral("phone"));
    const QString first = kit.lastLogin.state;
    manager->auth(AuthEvent::LOG_IN, QStringLiteral("email"));
    EXPECT_EQ(kit.lastLogin.loginType, u"email");
    EXPECT_EQ(kit.lastLogin.defaultCountryCode, u"BR");
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(first).hasMatch());
    EXPECT_NE(kit.lastLogin.state, first);
    // The first login's late result carries a state no longer given out.
    kit.mode = Mode::Token;
    signin::KitResult stale;
    stale.state = first;
    // The token itself is good, so the outdated state is the one reason left for the failure
    // expected below.
    stale.accessToken = QStringLiteral("ak-token");
    emit kit.loginFinished(stale);
    EXPECT_EQ(heard, QStringList{QStringLiteral("onAuthFailed")});
}

// All four networks are signed out, not just the one the session came from; a token left in
// another would sign the user in again at the next silent attempt. The module asked for this
// itself, so it gets no event.
TEST_F(AccountsTest, LogOutSignsOutOfEveryNetworkAndDispatchesNothing)
{
    storeSession(kNow - 10);
    start();
    heard.clear();
    manager->auth(AuthEvent::LOG_OUT, {});
    EXPECT_TRUE(google.calls.contains(QStringLiteral("signOut")));
    EXPECT_TRUE(facebook.calls.contains(QStringLiteral("logOut")));
    EXPECT_TRUE(vk.calls.contains(QStringLiteral("logOut")));
    EXPECT_TRUE(kit.calls.contains(QStringLiteral("logOut")));
    EXPECT_TRUE(heard.isEmpty());
    EXPECT_EQ(manager->session(), nullptr);
}

TEST_F(AccountsTest, UpdateRunsTheSilentSignInAgain)
{
    storeSession(kNow - 10);
    start();
    ASSERT_NE(manager->session(), nullptr);
    // The silent sign-in also ran at the start despite the replayed session, so the test compares
    // with this count rather than with zero.
    const int silentBefore = int(google.calls.count(QStringLiteral("signInSilently")));
    manager->auth(AuthEvent::UPDATE, {});
    EXPECT_EQ(google.calls.count(QStringLiteral("signInSilently")), silentBefore + 1);
    EXPECT_FALSE(app->contains(QStringLiteral("session")));
    // The replayed session had kept the start from trading, so this single trade belongs to the
    // update.
    ASSERT_EQ(http.trades.size(), 1) << "no network holds a token: the guest signs in";
    EXPECT_EQ(http.network(0), u"gu");
    ASSERT_TRUE(http.answerTrade(true, sessionReply("S-new")));
    EXPECT_EQ(manager->session()->session_id(), u"S-new");
}

// Clearing erases the stored push id while the manager's own copy survives, so the running program
// still knows the id but a later start would not find it in the store.
TEST_F(AccountsTest, ClearForgetsTheSessionAndThePushIdButKeepsTheField)
{
    app->setValue(QStringLiteral("apid"), QStringLiteral("push-1"));
    storeSession(kNow - 10);
    start();
    manager->clearSharedObjectSession();
    EXPECT_EQ(manager->session(), nullptr);
    EXPECT_FALSE(app->contains(QStringLiteral("session")));
    EXPECT_FALSE(app->contains(QStringLiteral("apid")));
    EXPECT_EQ(manager->apid(), u"push-1");
    EXPECT_TRUE(heard.size() == 1) << "only the replay was dispatched";
}

// --- the push id ------------------------------------------------------------------------

TEST_F(AccountsTest, PushIdIsStoredAndPostedOnlyWithASession)
{
    start();
    manager->saveApid(QStringLiteral("push-1"));
    EXPECT_EQ(app->value(QStringLiteral("apid")).toString(), u"push-1");
    EXPECT_TRUE(http.posts.empty()) << "no session yet";

    // The trade carries it, and the new session posts it.
    ASSERT_TRUE(http.answerTrade(true, sessionReply("S 1")));
    ASSERT_EQ(http.posts.size(), 1u);
    EXPECT_EQ(http.posts.front().url,
              QUrl(QStringLiteral("https://side.test/push/save_apid_by_sid")));
    // The session id "S 1" has a space on purpose: it must appear as %20 in the form body.
    EXPECT_EQ(http.posts.front().form, "apid=push-1&app=lumo&session_id=S%201");
    // The tag is set on the server's success answer, not when the post is sent.
    ASSERT_TRUE(http.answerPost(true));
    EXPECT_EQ(push.tags, QStringList{QStringLiteral("registration=1")});

    manager->saveApid(QStringLiteral("push-1"));
    EXPECT_TRUE(http.posts.empty()) << "the same id is not posted twice";
    manager->saveApid(QStringLiteral("push-2"));
    ASSERT_EQ(http.posts.size(), 1u);
    // A failed post is not queued again: the list stays empty and the tag from the first id
    // remains the only one.
    ASSERT_TRUE(http.answerPost(false));
    EXPECT_EQ(push.tags.size(), 1) << "a failed post tags nothing and is dropped";
    EXPECT_TRUE(http.posts.empty());
}

// The id of an earlier run is read at the start, in time for the first trade, even though that one
// is merely the guest's.
TEST_F(AccountsTest, StoredPushIdTravelsWithTheTrade)
{
    app->setValue(QStringLiteral("apid"), QStringLiteral("push-9"));
    start();
    ASSERT_EQ(http.trades.size(), 1);
    EXPECT_EQ(http.param(0, QStringLiteral("apid")), u"push-9");
}

} // namespace
} // namespace zb::launcher::accounts
