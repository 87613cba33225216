/*
 * Drives the session's feature calls the way a server would: a test looks a client method up by
 * name, runs it with AMF arguments, then checks balances, users, emitted signals and commands sent
 * back. The harness holds the fixed starting state, fakes the neighbouring features through
 * installed service callbacks and writes their signals down as text, so most checks are
 * comparisons of lines. Module state is static and shared, so it is reset before and after each
 * harness and two harnesses must not be alive together. Time moves only when a test advances the
 * manual clock, whereas network replies are real and have to be waited for.
 */
#include "module/session/FeatureCalls.h"

#include "ManualClock.h"
#include "RtmpStandin.h"
#include "TempDir.h"
#include "Wait.h"
#include "module/channels/ChatSO.h"
#include "module/core/ModuleState.h"
#include "module/core/Settings.h"
#include "module/session/FMSRequest.h"
#include "module/session/FMSResponse.h"
#include "module/users/My.h"
#include "module/users/Online.h"
#include "module/users/PoolUsers.h"
#include "module/users/User.h"
#include "module/utils/FunctionUtils.h"
#include "platform/rtmp/Connection.h"
#include "platform/rtmp/Server.h"

#include <cmath>
#include <memory>

#include <gtest/gtest.h>

using namespace lumo;
using zb::amf::Value;
using zb::standin::RtmpStandin;

namespace {

// The ids differ in their first letter on purpose. The harness builds the name and photo from that
// letter, so kOther becomes "Ub" with p_b.jpg and kThird becomes "Ud" with p_d.jpg.
const QString kMe = QStringLiteral("a00000000000000000000000000000a1");
const QString kOther = QStringLiteral("b00000000000000000000000000000b1");
const QString kThird = QStringLiteral("d00000000000000000000000000000d1");
const QString kModeratorSession = QStringLiteral("sess-moderator-1");
const QString kModerator = QStringLiteral("c00000000000000000000000000000c1");

Value text(const QString& s)
{
    return Value(s);
}

// Everything the feature calls touch, on a manual clock, with the session connected to the
// in-process stand-in. The neighbours are recordings: every notice the calls give lands in
// `notices` as one line of text, in order.
class Harness {
public:
    Harness()
    {
        // Settings, My, PoolUsers and the installed services are reached through static calls, so
        // whatever an earlier test left there would still be in force. The reset has to come
        // before the lines below, which fill the same state again.
        resetModuleState();
        EXPECT_TRUE(standin.listen());
        Settings::FMS_URL = standin.mainUrl();
        Settings::FMS_URL_LIVE = standin.liveUrl();
        Settings::IMG_URL = QStringLiteral("https://img.test");
        Settings::RESOLUTION = QStringLiteral("m");
        // These two numbers carry the expected sums in the tables. With a multiplier of 2,
        // spending 150 coins on a set adds 300 experience, and paying 300 for VIP support adds
        // 600.
        Settings::expMultiplier = 2;
        Settings::vipSupportCost = 300;
        My::setLangGroup(QStringLiteral("ru"));
        FMSRequest::start();

        me = User::make(kMe);
        me->setExperience(500);
        PoolUsers::addUser(me);
        My::setInfo(me);
        My::setCoins(1000);
        // Both users start with a photo and four likes left. The broadcast test relies on this: it
        // expects kOther's likes to drop to 0 and his photo to go, while kThird still has his 4.
        for (const QString& id : {kOther, kThird}) {
            UserPtr u = User::make(id);
            u->setName(QStringLiteral("U") + id.left(1));
            u->setPhoto(QStringLiteral("https://img.test/p_") + id.left(1) +
                        QStringLiteral(".jpg"));
            u->setLikesLeft(4);
            PoolUsers::addUser(u);
        }

        FeatureServices s;
        // The shop knows one set, so any other id takes the branch for a missing set. The set's
        // price of 150 is given apart from the prices of its gifts, which do not add up to it.
        s.giftSet = [](const QString& id) -> std::optional<GiftSetInfo> {
            if (id == QLatin1String("set1"))
                return GiftSetInfo{
                    150, {QStringLiteral("g1"), QStringLiteral("g2"), QStringLiteral("g3")}};
            return std::nullopt;
        };
        // "g3" is part of set1 but has no price here, so the tests can see that a gift of unknown
        // cost is reported as 0 and does not stop the rest.
        s.giftCost = [](const QString& id) -> std::optional<int> {
            if (id == QLatin1String("g1"))
                return 40;
            if (id == QLatin1String("g2"))
                return 50;
            return std::nullopt;
        };
        // These callbacks read the harness fields when they are called, not now. A test can
        // therefore set popup, frameRate and the others after construction, or change them between
        // two calls. They capture this, so they may not be called once the harness is gone.
        s.callPopup = [this] { return popup; };
        s.closedForCall = [this] { return closedForCall; };
        s.claimed = [this](const QString& id) { return claimed.contains(id); };
        s.callIgnored = [this](const QString& id) { return ignored.contains(id); };
        s.roomShowsBroadcast = [this](const QString& id) { return roomTiles.contains(id); };
        s.broadcastingInRoomNow = [this] { return broadcastingIn; };
        s.cameraFrameRate = [this] { return frameRate; };
        s.posterUserIds = [this] { return posters; };
        FeatureCalls::installServices(std::move(s));

        // Connecting the listeners comes last, so signals emitted during the setup above do not
        // show up in notices and a test starts with an empty list.
        listen();
    }
    ~Harness() { resetModuleState(); }

    FMSResponse& response() { return FMSRequest::nsClient(); }
    FeatureCalls& features() { return response().features(); }

    // The server calls the client object's method, as the connection's dispatch does.
    void serverCalls(const QString& name, const zb::rtmp::Args& args = {})
    {
        const zb::rtmp::ClientObject::Method* method = response().client()->find(name);
        // An unregistered name fails here. A fatal assertion leaves only this helper, so the test
        // that called it goes on, and its later checks may fail as well.
        ASSERT_TRUE(method) << name.toStdString();
        (*method)(args);
    }

    bool connectMain()
    {
        FMSRequest::connectFMS();
        return zb::test::waitUntil([] { return FMSRequest::checkConnection(); });
    }
    // A command with a reply behind everything sent so far: once it is answered, every
    // earlier command has reached the stand-in and every earlier reply has been handled.
    bool roundTrip()
    {
        bool answered = false;
        zb::rtmp::Responder responder;
        // A result and an error both count as an answer. Only the position of the reply in the
        // stream matters here, not what it says.
        responder.result = [&answered](const Value&) { answered = true; };
        responder.status = [&answered](const Value&) { answered = true; };
        // A negative return is taken to mean that the command was not sent. No reply could come
        // then, so the function reports failure at once and does not wait.
        if (FMSRequest::call(QStringLiteral("goInRoom"), responder, {Value::null()}) < 0)
            return false;
        return zb::test::waitUntil([&answered] { return answered; });
    }
    void answerClaimsPoll()
    {
        // The handler reads claimsReply at each request, so a test can change the answer between
        // two polls. The request is kept in polls, from where commands() picks it up.
        standin.mainApp()->addMethod(FeatureCalls::GET_ALL_CLAIMS,
                                     [this](zb::rtmp::ServerClient&, const zb::rtmp::Args& args) {
                                         record(FeatureCalls::GET_ALL_CLAIMS, args);
                                         return claimsReply;
                                     });
    }
    // What the calls sent: the stand-in's own record of "failedCall", checked against its
    // catalogue, and the polls answered here.
    std::vector<std::pair<QString, zb::rtmp::Args>> commands() const
    {
        // Polls come first and the "failedCall" commands after them, so the list is not in sending
        // order across the two kinds. Within one kind the order holds. A test that reads
        // commands()[0] needs to know which kinds it has caused.
        std::vector<std::pair<QString, zb::rtmp::Args>> out = polls;
        for (const auto& c : standin.calls())
            if (c.name == FeatureCalls::FAILED_CALL)
                out.emplace_back(c.name, c.args);
        return out;
    }
    int sent(const QString& name) const
    {
        int n = 0;
        for (const auto& c : commands())
            n += c.first == name ? 1 : 0;
        return n;
    }
    // Deferred calls due by now run, as the next frame would run them.
    void advance(qint64 ms)
    {
        // Moving the clock alone fires the timers that hang on it, such as the claims poll and the
        // broadcast restart. Calls deferred through FunctionUtils run only in update(), so tests
        // for those must come through here and not through clock.advance().
        clock.advance(ms);
        FunctionUtils::update();
    }
    int count(const QString& prefix) const
    {
        int n = 0;
        // Lines are matched by their beginning, so a test can count a whole family with "analytics
        // gifts/buy/" or one exact case by giving more of the line. The prefixes that end in a
        // space keep longer words with the same start from being counted.
        for (const QString& line : notices)
            n += line.startsWith(prefix) ? 1 : 0;
        return n;
    }

    // The starting time of 1000 is visible in results: the user's own broadcast start is expected
    // to give "summaryReset 1000". Members are built in the order they are declared, so the clock
    // is in place before the constructor's body touches any module state.
    zb::test::ManualClock clock{1000};
    zb::test::TempDataDir dataDir;
    RtmpStandin standin;
    // This object is the receiver of every connection made in on(). Qt drops those connections
    // when it is destroyed, so the lambdas, which capture the harness, are not called after that.
    QObject context;
    UserPtr me;

    // Neighbours' answers.
    std::optional<CallPopupInfo> popup;
    bool closedForCall = false;
    QStringList claimed;
    QStringList ignored;
    QStringList roomTiles;
    QString broadcastingIn;
    double frameRate = 0;
    QStringList posters;
    Value claimsReply = Value::null();

    // What the calls did.
    QStringList notices;
    // Whole lines are kept next to their text in notices, because the tests also run the link
    // actions and look at the values behind the placeholders.
    std::vector<SystemLine> lines;
    std::vector<std::pair<QString, zb::rtmp::Args>> polls;
    std::vector<IncomingCall> incoming;
    QList<PosterClaims> lastClaims;

private:
    void record(const QString& name, const zb::rtmp::Args& args) { polls.emplace_back(name, args); }
    template <typename Sender, typename Signal, typename F>
    void on(const Sender* sender, Signal signal, F f)
    {
        QObject::connect(sender, signal, &context, f);
    }
    void listen()
    {
        // The session and its feature calls are separate senders, but all their signals end up in
        // the same list. That makes the order between the two visible, for example a line from one
        // followed by "ringEnded" from the other.
        FMSResponse* r = &response();
        FeatureCalls* f = &features();
        on(r, &FMSResponse::systemLine, [this](const SystemLine& line) {
            lines.push_back(line);
            notices << QStringLiteral("line ") + line.text;
        });
        on(r, &FMSResponse::analyticsEvent,
           [this](const QString& c, const QString& a, const QString& l, double v) {
               notices << QStringLiteral("analytics %1/%2/%3 %4").arg(c, a, l).arg(v);
           });
        on(r, &FMSResponse::promoOffersDue, [this] { notices << QStringLiteral("promo"); });
        on(r, &FMSResponse::registerFullAccountDue,
           [this] { notices << QStringLiteral("registerFullAccount"); });
        on(f, &FeatureCalls::giftViewsStale,
           [this](const QString& id) { notices << QStringLiteral("giftViews ") + id; });
        on(f, &FeatureCalls::giftDetailsDue,
           [this](const QString& g, const QString& from, const QString& to, const QString& d) {
               notices << QStringLiteral("giftDetails %1 %2 %3 %4").arg(g, from, to, d);
           });
        on(f, &FeatureCalls::giftPurchaseDue, [this](const QString& u, const QString& g) {
            notices << QStringLiteral("giftPurchase %1 %2").arg(u, g);
        });
        on(f, &FeatureCalls::ownGiftListsStale, [this] { notices << QStringLiteral("ownGifts"); });
        on(f, &FeatureCalls::broadcastStarted, [this](const BroadcastRecord& b) {
            // The fields are uid, room, likes, bid, noFace, hidden, size and angle. An empty field
            // leaves its separating spaces behind, so a broadcast without noFace shows two spaces
            // before the hidden flag, and the expected strings must contain them too.
            notices << QStringLiteral("started %1 %2 %3 %4 %5 %6 %7x%8 %9")
                           .arg(b.uid, b.roomId)
                           .arg(b.likes)
                           .arg(b.bid, b.noFace)
                           .arg(int(b.hidden))
                           .arg(b.width)
                           .arg(b.height)
                           .arg(b.angle);
        });
        on(f, &FeatureCalls::broadcastEnded, [this](const QString& u, const QString& reason) {
            notices << QStringLiteral("ended %1 %2").arg(u, reason);
        });
        on(f, &FeatureCalls::ownBroadcastSummaryReset,
           [this](qint64 t) { notices << QStringLiteral("summaryReset %1").arg(t); });
        on(f, &FeatureCalls::ownBroadcastShared, [this] { notices << QStringLiteral("shared"); });
        on(f, &FeatureCalls::viewersBandwidth,
           [this](int k) { notices << QStringLiteral("viewersBW %1").arg(k); });
        on(f, &FeatureCalls::adminBandwidthChanged, [this](double a, double b) {
            notices << QStringLiteral("adminBW %1 %2").arg(a).arg(b);
        });
        on(f, &FeatureCalls::ownBroadcastRestartDue,
           [this](const QString& room) { notices << QStringLiteral("restart ") + room; });
        on(f, &FeatureCalls::incomingCall, [this](const IncomingCall& c) {
            incoming.push_back(c);
            notices << QStringLiteral("incoming ") + c.callerId;
        });
        on(f, &FeatureCalls::callRingEnded, [this] { notices << QStringLiteral("ringEnded"); });
        on(f, &FeatureCalls::outgoingCallAccepted, [this](const QString& room, const QString& c) {
            notices << QStringLiteral("accepted %1 %2").arg(room, c);
        });
        on(f, &FeatureCalls::callDeclinedAlertDue,
           [this] { notices << QStringLiteral("declinedAlert"); });
        on(f, &FeatureCalls::incomingCallAngle, [this](const QString& c, int a) {
            notices << QStringLiteral("angle %1 %2").arg(c).arg(a);
        });
        on(f, &FeatureCalls::callBackDue,
           [this](const QString& c) { notices << QStringLiteral("callBack ") + c; });
        on(f, &FeatureCalls::callerIgnored,
           [this](const QString& c) { notices << QStringLiteral("ignored ") + c; });
        on(f, &FeatureCalls::followerChanged, [this](const QString& u, bool following) {
            notices << QStringLiteral("follower %1 %2").arg(u).arg(following);
        });
        on(f, &FeatureCalls::userPicturesStale,
           [this](const QString& u) { notices << QStringLiteral("pictures ") + u; });
        on(f, &FeatureCalls::claimsArrived, [this](const QList<PosterClaims>& c) {
            lastClaims = c;
            notices << QStringLiteral("claims %1").arg(c.size());
        });
    }
};

// The harness is a base class and not part of the fixture itself, so that a test can also create
// harnesses of its own, as the extra-arguments test does. GoogleTest makes a new fixture object
// for each test, so no field carries over.
class FeatureCallsTest : public ::testing::Test, public Harness {};

// ---- gift sets ----

struct GiftSetRow {
    // The name becomes the last part of the test's name. GoogleTest accepts only letters, digits
    // and underscores there, and the names within a table must be unique.
    const char* name;
    QString set;
    QString from;
    QString to;
    int coins;           // after the call
    int experience;      // after the call
    int presentsAdded;   // at the front of the own list, last gift first
    QString lineKey;     // empty: no line
    bool ownViewsAtOnce; // the recipient is the signed-in user
};

class GiftSetTest : public FeatureCallsTest, public ::testing::WithParamInterface<GiftSetRow> {};

TEST_P(GiftSetTest, BalanceGiftsViewsAndLine)
{
    const GiftSetRow& row = GetParam();
    // One present is already in the list, so the test can tell adding at the front from adding at
    // the end or replacing: "old" has to stay last.
    My::setPresents({QVariantMap{{QStringLiteral("id"), QStringLiteral("old")}}});
    serverCalls(QStringLiteral("reciveGiftSet"),
                {text(row.set), text(row.from), text(row.to), text(QStringLiteral("2026-12-28"))});

    EXPECT_EQ(My::coins(), row.coins);
    EXPECT_EQ(me->storedExperience(), row.experience);
    const QVariantList presents = My::presents();
    ASSERT_EQ(presents.size(), 1 + row.presentsAdded);
    for (int i = 0; i < row.presentsAdded; ++i) {
        const QVariantMap entry = presents[i].toMap();
        // The gifts are put in front one after another, so the last one of the set ends up first:
        // i = 0 gives g3, i = 1 gives g2 and i = 2 gives g1.
        EXPECT_EQ(entry.value(QStringLiteral("id")).toString(), QStringLiteral("g%1").arg(3 - i));
        EXPECT_EQ(entry.value(QStringLiteral("fromId")).toString(), row.from);
        EXPECT_EQ(entry.value(QStringLiteral("date")).toString(), QStringLiteral("2026-12-28"));
    }
    EXPECT_EQ(presents.last().toMap().value(QStringLiteral("id")).toString(),
              QStringLiteral("old"));
    // Purchases are reported only when the signed-in user is the sender and the set is known. The
    // row with the unknown set also has him as sender, which is why the empty line key has to be
    // checked as well.
    const bool fromMe = row.from == kMe && !row.lineKey.isEmpty();
    EXPECT_EQ(count(QStringLiteral("analytics gifts/collection/set1 150")), fromMe ? 1 : 0);
    if (fromMe) {
        EXPECT_TRUE(notices.contains(QStringLiteral("analytics gifts/buy/g1 40")));
        EXPECT_TRUE(notices.contains(QStringLiteral("analytics gifts/buy/g2 50")));
        EXPECT_TRUE(notices.contains(QStringLiteral("analytics gifts/buy/g3 0")));
    }
    EXPECT_EQ(count(QStringLiteral("analytics gifts/buy/")), fromMe ? 3 : 0);
    // For an unknown set even the notices must be empty: no analytics, no stale gift views and no
    // prompt to register. The timing checks further down do not apply, so the test ends here.
    if (row.lineKey.isEmpty()) {
        EXPECT_TRUE(lines.empty());
        EXPECT_TRUE(notices.isEmpty());
        return;
    }
    // No picture loader has been installed in this test, and the line is expected right after the
    // call. The test with a loader below covers the case where the line has to wait.
    ASSERT_EQ(lines.size(), 1u);
    // Only the start is compared, because the gift placeholders follow the key in the text.
    EXPECT_TRUE(lines[0].text.startsWith(row.lineKey));
    EXPECT_EQ(lines[0].senderId, row.from);
    EXPECT_EQ(lines[0].values.value(QStringLiteral("from")).toMap().value(QStringLiteral("user")),
              row.from);
    EXPECT_EQ(lines[0].values.value(QStringLiteral("to")).toMap().value(QStringLiteral("user")),
              row.to);
    EXPECT_EQ(count(QStringLiteral("registerFullAccount")), row.ownViewsAtOnce ? 1 : 0);

    const QString views = QStringLiteral("giftViews ") + row.to;
    EXPECT_EQ(count(views), row.ownViewsAtOnce ? 1 : 0);
    // The times add up from the call: 999 ms is just before the refresh of another user's views
    // and 1001 ms just after it. For the signed-in user the count must still be 1 then, so the
    // immediate refresh is not repeated.
    advance(999);
    EXPECT_EQ(count(views), row.ownViewsAtOnce ? 1 : 0);
    advance(2);
    EXPECT_EQ(count(views), 1) << "others' views are refreshed a second later";
    EXPECT_EQ(count(QStringLiteral("promo")), 0);
    // 1001 ms have passed, so this step leads to 29999 ms, one before the 30 seconds are over, and
    // the next one to 30001 ms. The promo offers are then due only if the signed-in user received
    // the set.
    advance(30000 - 1001 - 1);
    EXPECT_EQ(count(QStringLiteral("promo")), 0);
    advance(2);
    EXPECT_EQ(count(QStringLiteral("promo")), row.ownViewsAtOnce ? 1 : 0);
}

// The rows with set1 combine both roles: the sender pays and gains experience, the recipient gets
// the presents. When the signed-in user is neither, his coins, experience and presents stay as
// they were, but the line still appears.
INSTANTIATE_TEST_SUITE_P(Rows, GiftSetTest,
                         ::testing::Values(
                             // 1000 - 150 coins once; 500 + 150 x 2 experience.
                             GiftSetRow{"ToHimself", QStringLiteral("set1"), kMe, kMe, 850, 800, 3,
                                        QStringLiteral("user_send_set_to_himself"), true},
                             GiftSetRow{"FromMeToAnother", QStringLiteral("set1"), kMe, kOther, 850,
                                        800, 0, QStringLiteral("user_send_set_to_user"), false},
                             GiftSetRow{"ToMe", QStringLiteral("set1"), kOther, kMe, 1000, 500, 3,
                                        QStringLiteral("user_send_set_to_user"), true},
                             GiftSetRow{"BetweenTwoOthers", QStringLiteral("set1"), kOther, kThird,
                                        1000, 500, 0, QStringLiteral("user_send_set_to_user"),
                                        false},
                             GiftSetRow{"SetTheShopLacksChangesNothing", QStringLiteral("set9"),
                                        kMe, kMe, 1000, 500, 0, QString(), false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FeatureCallsTest, GiftSetLineWaitsForEveryPictureAndLinksThemInArrivalOrder)
{
    std::vector<std::pair<QString, std::function<void(std::optional<QImage>)>>> loads;
    ResponseServices r;
    // The loader only stores the completion callbacks. The test then runs them itself, in an order
    // that differs from the order of the requests.
    r.loadPicture = [&loads](const QString& url, std::function<void(std::optional<QImage>)> done) {
        loads.emplace_back(url, std::move(done));
    };
    FMSResponse::installServices(std::move(r));
    serverCalls(QStringLiteral("reciveGiftSet"), {text(QStringLiteral("set1")), text(kOther),
                                                  text(kThird), text(QStringLiteral("d"))});
    ASSERT_EQ(loads.size(), 3u);
    // The address is made of the image host, the resolution "m" from the settings and the gift id.
    // The requests go out in the order of the set, so loads[0] belongs to g1.
    EXPECT_EQ(loads[0].first, QStringLiteral("https://img.test/presents/big/m/g1.png"));
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    // The pictures finish as g3, g1, g2, with g1 failing. After two of the three the line must
    // still be held back; the last one releases it, whether or not all of them succeeded.
    loads[2].second(picture);
    loads[0].second(std::nullopt); // a failed picture still counts
    EXPECT_TRUE(lines.empty());
    loads[1].second(picture);
    ASSERT_EQ(lines.size(), 1u);
    const SystemLine& line = lines[0];
    EXPECT_EQ(line.text, QStringLiteral("user_send_set_to_user %gift0%  %gift1%  %gift2% "));
    // Placeholder numbers follow the order of arrival and not the order in the set: gift0 is g3,
    // gift1 is g1 and gift2 is g2. Index 1 has no image because that load failed, yet it keeps its
    // place and its link.
    const QStringList order{QStringLiteral("g3"), QStringLiteral("g1"), QStringLiteral("g2")};
    for (int i = 0; i < 3; ++i) {
        const QVariantMap v = line.values.value(QStringLiteral("gift%1").arg(i)).toMap();
        EXPECT_EQ(v.value(QStringLiteral("giftPicture")).toString(), order[i]);
        EXPECT_EQ(v.contains(QStringLiteral("image")), i != 1) << i;
    }
    ASSERT_TRUE(line.linkActions.contains(QStringLiteral("gift1")));
    // gift1 must open the details of g1, the gift that arrived second. If the links were numbered
    // by the order in the set, this would report g2 instead.
    line.linkActions.value(QStringLiteral("gift1"))();
    EXPECT_TRUE(notices.contains(QStringLiteral("giftDetails g1 %1 %2 d").arg(kOther, kThird)));
}

TEST_F(FeatureCallsTest, GiftIdsStayInsideTheirPathSegment)
{
    QStringList urls;
    ResponseServices r;
    r.loadPicture = [&urls](const QString& url, std::function<void(std::optional<QImage>)> done) {
        urls << url;
        // Here the loader answers inside the request itself, so the callback runs before
        // loadPicture has returned.
        done(std::nullopt);
    };
    FMSResponse::installServices(std::move(r));
    // The services are copied and only giftSet is replaced, so the harness's other answers stay in
    // force. Installing a fresh FeatureServices would drop them.
    FeatureServices s = FeatureCalls::services();
    s.giftSet = [](const QString&) -> std::optional<GiftSetInfo> {
        return GiftSetInfo{0, {QStringLiteral("../../x?y#z")}};
    };
    FeatureCalls::installServices(std::move(s));
    serverCalls(QStringLiteral("reciveGiftSet"), {text(QStringLiteral("set1")), text(kOther),
                                                  text(kThird), text(QStringLiteral("d"))});
    ASSERT_EQ(urls.size(), 1);
    // Slashes, the question mark and the hash come out percent-encoded, while the dots stay. Left
    // as they are, "/" would add path segments, "?" would begin a query and "#" a fragment, so the
    // id would change which address is asked for.
    EXPECT_EQ(urls[0], QStringLiteral("https://img.test/presents/big/m/..%2F..%2Fx%3Fy%23z.png"));
}

TEST_F(FeatureCallsTest, AskedGiftLineRunsTheGiftFormFromEveryLink)
{
    serverCalls(QStringLiteral("friendAskGift"), {text(kOther), text(QStringLiteral("g2"))});
    ASSERT_EQ(lines.size(), 1u);
    const SystemLine& line = lines[0];
    EXPECT_EQ(line.text, QStringLiteral("message_ask_gift. %link1%"));
    EXPECT_EQ(line.senderId, kOther);
    EXPECT_EQ(line.values.value(QStringLiteral("link")).toMap().value(QStringLiteral("link")),
              QStringLiteral("g2"));
    EXPECT_EQ(line.values.value(QStringLiteral("link1")).toMap().value(QStringLiteral("link")),
              QStringLiteral("send_present"));
    // The line's own notice is dropped first. The two links and the action of the line as a whole
    // must then do the same thing, hence the count of 3 for the purchase and for the analytics.
    // The 50 is the price of g2.
    notices.clear();
    line.linkActions.value(QStringLiteral("link"))();
    line.linkActions.value(QStringLiteral("link1"))();
    line.action();
    EXPECT_EQ(count(QStringLiteral("giftPurchase ") + kOther + QStringLiteral(" g2")), 3);
    EXPECT_EQ(count(QStringLiteral("analytics gifts/ask-respond/g2 50")), 3);
}

// ---- balances ----

struct BalanceRow {
    const char* name;
    QString call;
    zb::rtmp::Args args;
    // The balances are the values expected after the call; each row starts from 1000 coins and 500
    // experience. A NaN in money means that the call must leave the money unknown.
    int coins;
    int experience;
    double money;
    QStringList notices;
};

class BalanceTest : public FeatureCallsTest, public ::testing::WithParamInterface<BalanceRow> {};

TEST_P(BalanceTest, CoinsExperienceMoneyAndLines)
{
    const BalanceRow& row = GetParam();
    // NaN stands for a money balance that is not known yet. Adding 12.5 to NaN would give NaN
    // again, so the first row, which expects 12.5, shows that an unknown balance is counted as
    // zero.
    My::setMoney(std::nan(""));
    serverCalls(row.call, row.args);
    EXPECT_EQ(My::coins(), row.coins);
    EXPECT_EQ(me->storedExperience(), row.experience);
    // NaN does not compare equal to itself, so a plain EXPECT_EQ would fail for the rows where the
    // money stays unknown.
    if (std::isnan(row.money)) {
        EXPECT_TRUE(std::isnan(My::money()));
    } else {
        EXPECT_EQ(My::money(), row.money);
    }
    // The whole list is compared, so a row also fails on a notice it does not name or on a
    // different order.
    EXPECT_EQ(notices, row.notices);
}

// For the sales the new balance is the last argument and replaces the old one, while the 30 in
// "sellPresent" is only reported to analytics. A gift that was not sent still sets the coins, here
// to 10. VIP support is computed locally instead: 1000 - 300 = 700 coins and 500 + 300 x 2 = 1100
// experience.
INSTANTIATE_TEST_SUITE_P(
    Rows, BalanceTest,
    ::testing::Values(
        BalanceRow{"SellForMoneyStartsFromZero",
                   QStringLiteral("sellGiftForMoney"),
                   {text(QStringLiteral("x")), text(QStringLiteral("g1")), Value(3.0), Value(12.5)},
                   1000,
                   500,
                   12.5,
                   {QStringLiteral("analytics gifts/sell_for_money/g1 12.5")}},
        BalanceRow{
            "SoldSetsCoins",
            QStringLiteral("sellPresent"),
            {text(QStringLiteral("x")), text(QStringLiteral("g1")), Value(30.0), Value(1030.0)},
            1030,
            500,
            std::nan(""),
            {QStringLiteral("analytics gifts/sell/g1 30")}},
        BalanceRow{"SaleFailedSetsCoinsAndReloadsOwnGifts",
                   QStringLiteral("sellPresentFailed"),
                   {text(QStringLiteral("no_gift")), Value(990.0)},
                   990,
                   500,
                   std::nan(""),
                   {QStringLiteral("line sellPresentFailed"), QStringLiteral("ownGifts")}},
        BalanceRow{"SaleFailedWithoutCoinsIsZero",
                   QStringLiteral("sellPresentFailed"),
                   {text(QStringLiteral("no_gift"))},
                   0,
                   500,
                   std::nan(""),
                   {QStringLiteral("line sellPresentFailed"), QStringLiteral("ownGifts")}},
        BalanceRow{"SaleFailedForAuthErrorLeavesTheBalance",
                   QStringLiteral("sellPresentFailed"),
                   {text(QStringLiteral("auth_error")), Value(1.0)},
                   1000,
                   500,
                   std::nan(""),
                   {}},
        BalanceRow{"GiftSentSetsCoinsAndExperience",
                   QStringLiteral("sendPresent"),
                   {Value(true), Value(920.0), Value(560.0)},
                   920,
                   560,
                   std::nan(""),
                   {}},
        BalanceRow{"GiftNotSentAddsTheNoCoinsLine",
                   QStringLiteral("sendPresent"),
                   {Value(false), Value(10.0), Value(500.0)},
                   10,
                   500,
                   std::nan(""),
                   {QStringLiteral("line no_coins_for_present")}},
        BalanceRow{"VipSupportPaid",
                   QStringLiteral("vipSupportAdded"),
                   {Value(true)},
                   700,
                   1100,
                   std::nan(""),
                   {}},
        BalanceRow{"VipSupportNotPaid",
                   QStringLiteral("vipSupportAdded"),
                   {Value(false), text(QStringLiteral("t"))},
                   1000,
                   500,
                   std::nan(""),
                   {}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- broadcasts ----

TEST_F(FeatureCallsTest, BroadcastsStartEndAndBandwidth)
{
    struct Row {
        QString call;
        zb::rtmp::Args args;
        QStringList notices;
    };
    // Of the users below only kOther is among the broadcasts the room shows. kThird is the
    // contrast: his preview is ended as well, but without a line, and his likes are left alone.
    roomTiles = {kOther};
    // The rows run in this order on one harness, and the checks after the loop look at the
    // combined result. Missing or unusable fields take defaults: without a bid it is the uid plus
    // "_flv", and metadata that is not an object gives size 0x0, angle 0 and not hidden. A
    // viewers' bandwidth of 700.9 is cut to 700, and NaN is ignored.
    const std::vector<Row> rows{
        {QStringLiteral("broadcastStarts"),
         {Value::object({{QStringLiteral("uid"), text(kOther)},
                         {QStringLiteral("roomId"), text(QStringLiteral("r_1"))},
                         {QStringLiteral("likes"), Value(3.0)},
                         {QStringLiteral("metadata"),
                          Value::object({{QStringLiteral("hidden"), Value(true)},
                                         {QStringLiteral("w"), Value(640.0)},
                                         {QStringLiteral("h"), Value(480.0)},
                                         {QStringLiteral("angle"), Value(90.0)}})}})},
         {QStringLiteral("started %1 r_1 3 %1_flv  1 640x480 90").arg(kOther)}},
        {QStringLiteral("broadcastStarts"),
         {Value::object({{QStringLiteral("uid"), text(kMe)},
                         {QStringLiteral("bid"), text(QStringLiteral("s9"))},
                         {QStringLiteral("noFace"), text(QStringLiteral("noFace"))},
                         {QStringLiteral("metadata"), text(QStringLiteral("junk"))}})},
         {QStringLiteral("started %1  0 s9 noFace 0 0x0 0").arg(kMe),
          QStringLiteral("summaryReset 1000")}},
        {QStringLiteral("broadcastStarts"),
         {Value::object({{QStringLiteral("uid"), text(QStringLiteral("n"))}})},
         {}},
        {QStringLiteral("broadcastFinished"),
         {text(kOther), text(QStringLiteral("owner_off"))},
         {QStringLiteral("ended %1 owner_off").arg(kOther)}},
        {QStringLiteral("onUnpublishBroadcast"),
         {text(kOther)},
         {QStringLiteral("ended %1 ban").arg(kOther),
          QStringLiteral("line broadcast_closed_by_moderator")}},
        {QStringLiteral("adminUpdatePrvw"),
         {text(kThird)},
         {QStringLiteral("ended %1 ban").arg(kThird)}},
        {QStringLiteral("roomBandwidth"), {Value(700.9)}, {QStringLiteral("viewersBW 700")}},
        {QStringLiteral("roomBandwidth"), {Value(std::nan(""))}, {}},
        {QStringLiteral("adminRoomBandwidth"),
         {Value(300.0), Value(900.5)},
         {QStringLiteral("adminBW 300 900.5")}},
        {QStringLiteral("addShare"), {}, {QStringLiteral("shared")}},
        {QStringLiteral("deleteAvatar"), {text(kOther)}, {QStringLiteral("pictures ") + kOther}},
        {QStringLiteral("deleteAvatar"),
         {text(QStringLiteral("e0000000000000000000000000000e1"))},
         {}},
    };
    for (const Row& row : rows) {
        notices.clear();
        serverCalls(row.call, row.args);
        EXPECT_EQ(notices, row.notices) << row.call.toStdString();
    }
    const UserPtr other = PoolUsers::pooled(kOther);
    // These values are the sum of all the rows, so moving or adding a row can change them. The
    // viewers' bandwidth, for instance, was 700 after "roomBandwidth" and is 300 here because
    // "adminRoomBandwidth" came later.
    EXPECT_EQ(other->likesLeft(), 0);
    EXPECT_EQ(PoolUsers::pooled(kThird)->likesLeft(), 4);
    EXPECT_TRUE(other->photo().isEmpty());
    // With the photo gone the avatar falls back to the user's name.
    EXPECT_EQ(other->avatar(), other->name()) << "a letter avatar";
    EXPECT_EQ(FeatureCalls::roomBW(), 300);
    EXPECT_EQ(FeatureCalls::mainBW(), 900.5);
}

// ---- incoming calls ----

struct IncomingRow {
    const char* name;
    // A value means that a call popup is already open when the new call comes in, and it names the
    // user that popup belongs to.
    std::optional<CallPopupInfo> popup;
    bool closedForCall;
    bool ignored;
    bool claimed;
    Value metadata;
    int lines;                        // "you_called_new"
    std::optional<bool> failedClosed; // "failedCall" sent with this flag
    // Empty when no popup may be opened. Otherwise it holds the angle, the private flag and the
    // room the popup has to receive after defaults are applied.
    std::optional<IncomingCall> shown;
};

class IncomingCallTest : public FeatureCallsTest,
                         public ::testing::WithParamInterface<IncomingRow> {};

TEST_P(IncomingCallTest, LinePopupOrRefusal)
{
    const IncomingRow& row = GetParam();
    popup = row.popup;
    closedForCall = row.closedForCall;
    if (row.ignored)
        ignored << kOther;
    if (row.claimed)
        claimed << kOther;
    // A refusal is a command to the server, so the session has to be connected before the call
    // arrives. Without a connection nothing would be sent, as a separate test shows.
    ASSERT_TRUE(connectMain());
    // The caller is marked offline first, so that finding him online afterwards can only come from
    // the call. A caller who is dropped must stay offline.
    Online::offline(kOther);

    serverCalls(QStringLiteral("userCall"), {text(kOther), row.metadata});
    // Waiting for the round trip makes both outcomes certain: a refusal that was sent has arrived
    // by now, and a missing one is really missing and not just late.
    ASSERT_TRUE(roundTrip());

    EXPECT_EQ(count(QStringLiteral("line you_called_new")), row.lines);
    EXPECT_EQ(Online::check(kOther), row.lines > 0);
    EXPECT_EQ(standin.catalogueFaultCount(), 0);
    // This tests whether the optional holds a value, not the flag inside it. A row with false in
    // it therefore still expects one command.
    ASSERT_EQ(sent(FeatureCalls::FAILED_CALL), row.failedClosed ? 1 : 0);
    if (row.failedClosed) {
        // The claims poll is not set up in this test, so the only command the list can hold is the
        // refusal, and index 0 is the right one.
        const zb::rtmp::Args args = commands()[0].second;
        ASSERT_EQ(args.size(), 2u);
        EXPECT_EQ(args[0].toString(), kOther) << "the caller goes by his id";
        ASSERT_TRUE(args[1].isBool());
        EXPECT_EQ(args[1].toBool(), *row.failedClosed);
    }
    ASSERT_EQ(incoming.size(), row.shown ? 1u : 0u) << "no second popup opens";
    if (row.shown) {
        EXPECT_EQ(incoming[0].callerId, kOther);
        EXPECT_EQ(incoming[0].angle, row.shown->angle);
        EXPECT_EQ(incoming[0].privateCall, row.shown->privateCall);
        EXPECT_EQ(incoming[0].roomId, row.shown->roomId);
    }
}

// The open popup belongs to kThird and not to the caller, so the user is busy with someone else.
// Globals within a source file are initialised from top to bottom, so this must stay below kThird.
const CallPopupInfo kRinging{QStringLiteral("iCall"), kThird};

// The string "0" as type makes the call private, an empty string does not. A wrongly typed angle
// becomes 0, and a wrongly typed or missing room becomes the user's own id. The flag of the
// refusal is false for an open popup and true for a closed room. The ignored caller meets an open
// popup too, which shows that being ignored is decided first: no refusal goes out.
INSTANTIATE_TEST_SUITE_P(
    Rows, IncomingCallTest,
    ::testing::Values(
        IncomingRow{"PrivateCallToARoom", std::nullopt, false, false, false,
                    Value::object({{QStringLiteral("angle"), Value(270.0)},
                                   {QStringLiteral("type"), text(QStringLiteral("0"))},
                                   {QStringLiteral("roomId"), text(QStringLiteral("r_0_1"))}}),
                    1, std::nullopt, IncomingCall{kOther, 270, true, QStringLiteral("r_0_1")}},
        IncomingRow{"NoMetadataMeetsInTheOwnRoom", std::nullopt, false, false, false,
                    Value::undefined(), 1, std::nullopt, IncomingCall{kOther, 0, false, kMe}},
        IncomingRow{"WrongTypedMetadataTakesDefaults", std::nullopt, false, false, false,
                    Value::object({{QStringLiteral("angle"), text(QStringLiteral("90"))},
                                   {QStringLiteral("type"), text(QString())},
                                   {QStringLiteral("roomId"), Value(5.0)}}),
                    1, std::nullopt, IncomingCall{kOther, 0, false, kMe}},
        IncomingRow{"PopupOpenRefusesWithFalse", kRinging, false, false, false, Value::object(), 1,
                    false, std::nullopt},
        IncomingRow{"RoomClosedRefusesWithTrue", std::nullopt, true, false, false, Value::object(),
                    1, true, std::nullopt},
        IncomingRow{"IgnoredCallerIsDroppedSilently", kRinging, false, true, false, Value::object(),
                    0, std::nullopt, std::nullopt},
        IncomingRow{"ClaimedCallerIsDroppedSilently", std::nullopt, false, false, true,
                    Value::object(), 0, std::nullopt, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FeatureCallsTest, RefusalWhileDisconnectedSendsNothing)
{
    popup = kRinging;
    serverCalls(QStringLiteral("userCall"), {text(kOther)});
    EXPECT_EQ(count(QStringLiteral("line you_called_new")), 1);
    // Connecting only now shows that the refusal was not queued for later. The line about the call
    // is still added while disconnected, because it needs nothing from the server.
    ASSERT_TRUE(connectMain());
    ASSERT_TRUE(roundTrip());
    EXPECT_EQ(sent(FeatureCalls::FAILED_CALL), 0);
}

TEST_F(FeatureCallsTest, CalledLineLinksCallBackAndIgnore)
{
    serverCalls(QStringLiteral("userCall"), {text(kOther)});
    ASSERT_EQ(lines.size(), 1u);
    // This is a copy on purpose. Running the "ignore" link adds another line to the vector, which
    // may move its elements, and a reference into it would then dangle while the link is still in
    // use.
    const SystemLine line = lines[0];
    notices.clear();
    line.linkActions.value(QStringLiteral("call_back"))();
    line.linkActions.value(QStringLiteral("ignore"))();
    EXPECT_EQ(notices, (QStringList{QStringLiteral("callBack ") + kOther,
                                    QStringLiteral("ignored ") + kOther,
                                    QStringLiteral("line added_to_the_ignore")}));
    // The newest line is the one added by ignoring, and it has to name the user who was ignored.
    EXPECT_EQ(
        lines.back().values.value(QStringLiteral("user")).toMap().value(QStringLiteral("user")),
        kOther);
}

// ---- replies to the own calls ----

TEST_F(FeatureCallsTest, CallRepliesOnlyForThePopupsUser)
{
    struct Row {
        std::optional<CallPopupInfo> popup;
        QString call;
        zb::rtmp::Args args;
        QStringList notices;
    };
    // The two popups differ in their id: the first stands for a call the user is making, the
    // second for one he is receiving. Both belong to kOther, so replies about kThird must be
    // dropped.
    const CallPopupInfo calling{QStringLiteral("iCall"), kOther};
    const CallPopupInfo called{FeatureCalls::CALL_TO_ME, kOther};
    // Several rows test defaults: a "failedCall" without its flag reads as false and gives the
    // "call_back_later" line, an empty room in "acceptCall" is replaced by the other user's id,
    // and a missing angle is 0. The last row has the right user but the wrong kind of popup, so
    // the angle is ignored.
    const std::vector<Row> rows{
        {calling, QStringLiteral("failedCall"), {text(kThird), Value(true)}, {}},
        {std::nullopt, QStringLiteral("failedCall"), {text(kOther), Value(true)}, {}},
        {calling,
         QStringLiteral("failedCall"),
         {text(kOther), Value(true)},
         {QStringLiteral("ringEnded"), QStringLiteral("line blocked_incoming_calls")}},
        {calling,
         QStringLiteral("failedCall"),
         {text(kOther), Value(false)},
         {QStringLiteral("ringEnded"), QStringLiteral("line call_back_later")}},
        {calling,
         QStringLiteral("failedCall"),
         {text(kOther)},
         {QStringLiteral("ringEnded"), QStringLiteral("line call_back_later")}},
        {calling,
         QStringLiteral("acceptCall"),
         {text(kOther), text(QStringLiteral("r_1")), Value(true)},
         {QStringLiteral("accepted r_1 ") + kOther}},
        {calling,
         QStringLiteral("acceptCall"),
         {text(kOther), text(QString())},
         {QStringLiteral("accepted %1 %1").arg(kOther)}},
        {calling, QStringLiteral("acceptCall"), {text(kThird), text(QStringLiteral("r_1"))}, {}},
        {called, QStringLiteral("cancelCall"), {text(kOther)}, {QStringLiteral("ringEnded")}},
        {called, QStringLiteral("cancelCall"), {text(kThird)}, {}},
        {calling,
         QStringLiteral("callNotAccepted"),
         {text(kOther)},
         {QStringLiteral("line canceled_call"), QStringLiteral("ringEnded"),
          QStringLiteral("declinedAlert")}},
        {calling, QStringLiteral("callNotAccepted"), {text(kThird)}, {}},
        {called,
         QStringLiteral("updateIncomingCallAngle"),
         {text(kOther), Value(90.0)},
         {QStringLiteral("angle %1 90").arg(kOther)}},
        {called,
         QStringLiteral("updateIncomingCallAngle"),
         {text(kOther)},
         {QStringLiteral("angle %1 0").arg(kOther)}},
        {calling, QStringLiteral("updateIncomingCallAngle"), {text(kOther), Value(90.0)}, {}},
    };
    for (const Row& row : rows) {
        popup = row.popup;
        notices.clear();
        serverCalls(row.call, row.args);
        // The order counts as well: a declined call first adds its line, then ends the ringing and
        // then asks for the alert.
        EXPECT_EQ(notices, row.notices) << row.call.toStdString();
    }
}

// ---- followers and claims ----

TEST_F(FeatureCallsTest, FollowNoticeAddsOneLinePerNewFollower)
{
    struct Row {
        QString user;
        bool following;
        int linesAfter;
    };
    // kThird's sex is set so that his line uses the other wording, which is checked through
    // lines[1] below.
    PoolUsers::pooled(kThird)->setSex(false);
    // Only the last new follower is remembered. kOther stays that one through his repeat and his
    // unfollowing, so following again adds nothing. Once kThird has followed, the memory holds
    // kThird, and kOther counts as new again: 1, 1, 1, 1, 2, 3.
    const std::vector<Row> rows{
        {kOther, true, 1},  {kOther, true, 1}, // the same notice again
        {kOther, false, 1},                    // unfollowed
        {kOther, true, 1},                     // and followed again right after
        {kThird, true, 2},  {kOther, true, 3},
    };
    for (const Row& row : rows) {
        const qsizetype at = notices.size();
        serverCalls(QStringLiteral("subscribeManager"), {text(row.user), Value(row.following)});
        EXPECT_EQ(int(lines.size()), row.linesAfter);
        // The follower notice has to be the first one of each call, before any line. It comes for
        // repeats and for unfollowing too, which is why the total equals the number of rows.
        // value() gives an empty string if nothing was added, so the check fails without reading
        // past the end.
        EXPECT_EQ(notices.value(at),
                  QStringLiteral("follower %1 %2").arg(row.user).arg(row.following));
    }
    EXPECT_EQ(count(QStringLiteral("follower ")), int(rows.size()));
    EXPECT_EQ(lines[0].text, QStringLiteral("is_following_you"));
    EXPECT_EQ(lines[1].text, QStringLiteral("is_following_you_female"));
    EXPECT_EQ(response().lastoneSubscribed(), kOther);
}

TEST_F(FeatureCallsTest, ApprovedClaimSetsTheRatingAndShowsTheChange)
{
    // The arguments are the new rating, the other user and the change. The rating is stored as it
    // is, and the line shows both numbers as "12(+3)".
    serverCalls(QStringLiteral("approvedClaim"), {Value(12.0), text(kOther), Value(3.0)});
    EXPECT_EQ(me->claimRating(), 12);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, QStringLiteral("claims_claim_approved_by_admin"));
    EXPECT_EQ(lines[0].values.value(QStringLiteral("rating")).toString(), QStringLiteral("12(+3)"));
    EXPECT_EQ(lines[0].values.value(QStringLiteral("to")).toMap().value(QStringLiteral("user")),
              kOther);
}

struct ClaimedOffRow {
    const char* name;
    QString user;
    int minutes;
    bool videoOff;
    QString broadcastingIn;
    double frameRate;
    // Counted in milliseconds from the call.
    qint64 restartAfter; // 0: no restart
    bool claimLine;
};

class ClaimedOffTest : public FeatureCallsTest,
                       public ::testing::WithParamInterface<ClaimedOffRow> {};

TEST_P(ClaimedOffTest, RestartOnlyWhileStillBroadcastingWithFrames)
{
    const ClaimedOffRow& row = GetParam();
    broadcastingIn = row.broadcastingIn;
    frameRate = row.frameRate;
    serverCalls(QStringLiteral("claimedOff"),
                {text(row.user), Value(double(row.minutes)), Value(row.videoOff)});
    // The ending of the broadcast has to be the first notice, and its reason depends on whether
    // the video or only the preview was switched off.
    EXPECT_EQ(notices.value(0),
              QStringLiteral("ended %1 %2")
                  .arg(row.user, row.videoOff ? QStringLiteral("claimedOffVideo")
                                              : QStringLiteral("claimedOffPreview")));
    EXPECT_EQ(count(QStringLiteral("line claims_someone_claimed_on_you")), row.claimLine ? 1 : 0);
    // Rows without a restart wait for as long as a restart would have taken, so the test does not
    // pass merely by looking too early. Three minutes give (3 + 2) x 60000 = 300000 ms.
    const qint64 wait = row.restartAfter ? row.restartAfter : (row.minutes + 2) * 60000;
    // The clock is moved directly, without running the deferred calls, because the restart hangs
    // on a timer of the clock. One millisecond early nothing may happen yet.
    clock.advance(wait - 1);
    EXPECT_EQ(count(QStringLiteral("restart ")), 0);
    clock.advance(1);
    EXPECT_EQ(count(QStringLiteral("restart ") + row.broadcastingIn), row.restartAfter ? 1 : 0);
    // Another hour makes sure that the restart happens once and does not repeat, and that the
    // other rows do not restart late.
    clock.advance(3600000);
    EXPECT_EQ(count(QStringLiteral("restart ")), row.restartAfter ? 1 : 0);
}

// The wait is the minutes of the claim, not less than zero, plus two: 3 gives 300000 ms, while 0
// and -5 both give 120000 ms. The line about the claim appears when it is the user's own broadcast
// and the video was switched off; a restart also needs a room he still broadcasts in and a camera
// frame rate above zero.
INSTANTIATE_TEST_SUITE_P(
    Rows, ClaimedOffTest,
    ::testing::Values(ClaimedOffRow{"VideoOffThreeMinutesRestartsAfterFive", kMe, 3, true,
                                    QStringLiteral("r_1"), 24, 300000, true},
                      ClaimedOffRow{"PreviewOffRestartsWithoutTheLine", kMe, 0, false,
                                    QStringLiteral("r_1"), 24, 120000, false},
                      ClaimedOffRow{"PastMinutesRestartAfterTheGrace", kMe, -5, true,
                                    QStringLiteral("r_1"), 24, 120000, true},
                      ClaimedOffRow{"CameraWithoutFramesStaysOff", kMe, 3, true,
                                    QStringLiteral("r_1"), 0, 0, true},
                      ClaimedOffRow{"NoLongerBroadcastingStaysOff", kMe, 3, true, QString(), 24, 0,
                                    true},
                      ClaimedOffRow{"AnotherBroadcasterIsNotRestarted", kOther, 3, true,
                                    QStringLiteral("r_1"), 24, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FeatureCallsTest, NewClaimReplacesThePendingRestart)
{
    broadcastingIn = QStringLiteral("r_1");
    frameRate = 24;
    serverCalls(QStringLiteral("claimedOff"), {text(kMe), Value(3.0), Value(true)});
    clock.advance(60000);
    serverCalls(QStringLiteral("claimedOff"), {text(kMe), Value(1.0), Value(true)});
    // The first claim would restart at 300000 ms. The second arrives at 60000 ms with one minute,
    // so its restart is due at 60000 + 180000 = 240000 ms. This step ends one millisecond before
    // that, and the long one below passes 300000 ms to catch a first timer left running.
    clock.advance(180000 - 1);
    EXPECT_EQ(count(QStringLiteral("restart ")), 0);
    clock.advance(1);
    EXPECT_EQ(count(QStringLiteral("restart ")), 1);
    clock.advance(600000);
    EXPECT_EQ(count(QStringLiteral("restart ")), 1) << "the first claim's restart was dropped";
}

// ---- the moderators' claims poll ----

class ClaimsPollTest : public FeatureCallsTest {
protected:
    // A moderator's log-in starts the poll; its first request is answered.
    void logInAsModerator()
    {
        FMSRequest::setSession(kModeratorSession);
        FMSRequest::sessionArrived();
        // The session's answer comes over the network, so the log-in is complete only when the
        // admin flag is set. On a second log-in the flag is set already and this returns at once,
        // so the caller must wait for something else.
        ASSERT_TRUE(zb::test::waitUntil([] { return My::admin(); }));
    }
};

TEST_F(ClaimsPollTest, EveryTenSecondsAfterEachResultWithTheClaimFields)
{
    // In a user's array the first number becomes claimsPower and the rest is kept in order as
    // claimsID, numbers included. claimsNum is 7, the third element. The types come from a
    // separate object under the same user id.
    claimsReply = Value::object(
        {{QStringLiteral("claims"),
          Value::object({{kOther, Value::array({Value(5.0), text(QStringLiteral("m1")), Value(7.0),
                                                text(QStringLiteral("m2"))})}})},
         {QStringLiteral("types"),
          Value::object({{kOther, Value::object({{QStringLiteral("sex"), Value(2.0)}})}})}});
    // The empty id is skipped, so three posters give two entries. kThird is absent from the reply
    // and must still get an entry with zeros and empty lists.
    posters = {kOther, QString(), kThird};
    answerClaimsPoll();
    ASSERT_TRUE(connectMain());
    logInAsModerator();
    // The next poll is scheduled only after a reply has been handled, so waiting for it to be
    // pending also means that the claims have been applied and lastClaims can be read.
    ASSERT_TRUE(zb::test::waitUntil([&] { return features().claimsPollPending(); }));
    EXPECT_EQ(sent(FeatureCalls::GET_ALL_CLAIMS), 1);
    ASSERT_EQ(lastClaims.size(), 2);
    EXPECT_EQ(lastClaims[0].userId, kOther);
    EXPECT_EQ(lastClaims[0].claimsPower, 5);
    EXPECT_EQ(lastClaims[0].claimsID,
              (QVariantList{QStringLiteral("m1"), 7, QStringLiteral("m2")}));
    EXPECT_EQ(lastClaims[0].claimsNum, 7);
    EXPECT_EQ(lastClaims[0].claimsTypes.value(QStringLiteral("sex")).toInt(), 2);
    EXPECT_EQ(lastClaims[1].userId, kThird);
    EXPECT_EQ(lastClaims[1].claimsPower, 0);
    EXPECT_TRUE(lastClaims[1].claimsID.isEmpty());
    EXPECT_EQ(lastClaims[1].claimsNum, 0);
    EXPECT_TRUE(lastClaims[1].claimsTypes.isEmpty());

    for (int poll = 2; poll <= 3; ++poll) {
        // The ten seconds start when the previous reply is handled. At 9999 ms the timer is still
        // waiting; one more millisecond sends the request, and nothing is pending until its reply
        // sets the timer again. A slow server therefore never has two of these timed polls open at
        // once.
        clock.advance(9999);
        EXPECT_TRUE(features().claimsPollPending());
        clock.advance(1);
        EXPECT_FALSE(features().claimsPollPending());
        ASSERT_TRUE(zb::test::waitUntil([&] { return features().claimsPollPending(); }));
        EXPECT_EQ(sent(FeatureCalls::GET_ALL_CLAIMS), poll);
    }
    // An empty result applies nothing and still polls again.
    claimsReply = Value::null();
    notices.clear();
    clock.advance(10000);
    ASSERT_TRUE(zb::test::waitUntil([&] { return features().claimsPollPending(); }));
    EXPECT_EQ(sent(FeatureCalls::GET_ALL_CLAIMS), 4);
    EXPECT_EQ(count(QStringLiteral("claims ")), 0);
}

TEST_F(ClaimsPollTest, FailedReplyStopsUntilTheNextStart)
{
    // A bare server that knows no such command answers the poll with an error.
    zb::rtmp::Server bare;
    ASSERT_TRUE(bare.listen());
    zb::rtmp::ServerApp* app = bare.addApp(RtmpStandin::MAIN_APP);
    // The round trip uses this command, so the bare server has to know it. The claims command is
    // left out for now, which is what makes the poll fail.
    app->addMethod(QStringLiteral("goInRoom"),
                   [](zb::rtmp::ServerClient&, const zb::rtmp::Args&) { return Value::null(); });
    Settings::FMS_URL = QStringLiteral("rtmp://127.0.0.1:%1/lumo/").arg(bare.port());
    ASSERT_TRUE(connectMain());
    // The signal is emitted by hand because the bare server offers nothing to log in with.
    emit response().claimsPollDue(); // as a moderator's log-in does
    ASSERT_TRUE(roundTrip());
    EXPECT_FALSE(features().claimsPollPending());

    int polls = 0;
    // The command exists from here on, so a poll would now succeed and be counted. That the count
    // stays 0 for a minute shows that no timer was left after the failure.
    app->addMethod(FeatureCalls::GET_ALL_CLAIMS,
                   [&polls](zb::rtmp::ServerClient&, const zb::rtmp::Args&) {
                       ++polls;
                       return Value::object();
                   });
    clock.advance(60000);
    ASSERT_TRUE(roundTrip());
    EXPECT_EQ(polls, 0) << "no poll after the failed reply";
    emit response().claimsPollDue();
    ASSERT_TRUE(zb::test::waitUntil([&] { return features().claimsPollPending(); }));
    EXPECT_EQ(polls, 1);
}

TEST_F(ClaimsPollTest, DroppedConnectionStopsThePoll)
{
    answerClaimsPoll();
    ASSERT_TRUE(connectMain());
    logInAsModerator();
    ASSERT_TRUE(zb::test::waitUntil([&] { return features().claimsPollPending(); }));
    FMSRequest::setAllowRec(false);
    standin.dropMain();
    ASSERT_TRUE(zb::test::waitUntil([] { return !FMSRequest::checkConnection(); }));
    // The timer that was set before the drop runs out here. Without a connection it neither sends
    // a request nor sets itself again, which the further minute and the count of 1 confirm.
    clock.advance(10000);
    EXPECT_FALSE(features().claimsPollPending());
    clock.advance(60000);
    EXPECT_FALSE(features().claimsPollPending());
    EXPECT_EQ(sent(FeatureCalls::GET_ALL_CLAIMS), 1);
}

TEST_F(ClaimsPollTest, ALogInReplacesThePendingPoll)
{
    answerClaimsPoll();
    ASSERT_TRUE(connectMain());
    logInAsModerator();
    ASSERT_TRUE(zb::test::waitUntil([&] { return features().claimsPollPending(); }));
    clock.advance(5000);
    logInAsModerator(); // the flag is already set: wait for the second request's answer
    ASSERT_TRUE(zb::test::waitUntil([&] { return sent(FeatureCalls::GET_ALL_CLAIMS) == 2; }));
    // A count of 2 only says that the server has received the second request. The round trip makes
    // sure that its reply has been handled too, so the new timer is set before the clock moves.
    ASSERT_TRUE(roundTrip());
    // The first timer would have fired at 10000 ms after its reply and the second, set at 5000 ms,
    // at 15000 ms. This step goes to 14999 ms, past the first, so a timer that was not cancelled
    // would show as a third request. The round trip after it gives such a request time to arrive.
    clock.advance(9999);
    ASSERT_TRUE(roundTrip());
    EXPECT_EQ(sent(FeatureCalls::GET_ALL_CLAIMS), 2) << "the first poll's timer was cancelled";
    clock.advance(1);
    ASSERT_TRUE(roundTrip());
    EXPECT_EQ(sent(FeatureCalls::GET_ALL_CLAIMS), 3);
}

// ---- bad input ----

struct CallRow {
    const char* name;
    QString call;
    // These arguments have to make the call do something visible in the state that prepare() sets
    // up, unless the row is inert. The extra-arguments test checks this.
    zb::rtmp::Args valid;
    std::vector<std::size_t> required; // the arguments without a default
    bool inert;                        // the call does nothing, whatever it gets
};

// A value of another type than the one the call reads there.
Value wrongType(const Value& v)
{
    if (v.isString())
        return Value(12.5);
    // The replacements look convertible on purpose: "7" for a number and "true" for a boolean. The
    // calls must go by the AMF type and not read a value out of the text.
    if (v.isNumber())
        return text(QStringLiteral("7"));
    if (v.isBool())
        return text(QStringLiteral("true"));
    return Value(1.0);
}

QVariantMap kBroadcast{{QStringLiteral("uid"), kOther},
                       {QStringLiteral("roomId"), QStringLiteral("r_1")}};

const std::vector<CallRow>& callRows()
{
    // Both suites below take their rows from this table. The indexes in required count from 0 and
    // leave out arguments that may be missing: a failed sale needs its reason but not the coins,
    // which then count as 0. Calls that take no arguments, such as "addShare", have nothing to
    // break and are used only with extra arguments.
    static const std::vector<CallRow> rows{
        {"reciveGiftSet",
         QStringLiteral("reciveGiftSet"),
         {text(QStringLiteral("set1")), text(kMe), text(kOther), text(QStringLiteral("d"))},
         {0, 1, 2},
         false},
        {"applySetBonus", QStringLiteral("applySetBonus"), {Value::object()}, {}, true},
        {"friendAskGift",
         QStringLiteral("friendAskGift"),
         {text(kOther), text(QStringLiteral("g1"))},
         {0, 1},
         false},
        {"sellGiftForMoney",
         QStringLiteral("sellGiftForMoney"),
         {text(QStringLiteral("x")), text(QStringLiteral("g1")), Value(3.0), Value(12.5)},
         {3},
         false},
        {"sellPresent",
         QStringLiteral("sellPresent"),
         {text(QStringLiteral("x")), text(QStringLiteral("g1")), Value(30.0), Value(1030.0)},
         {3},
         false},
        {"sellPresentFailed",
         QStringLiteral("sellPresentFailed"),
         {text(QStringLiteral("no_gift")), Value(990.0)},
         {0},
         false},
        {"sendPresent",
         QStringLiteral("sendPresent"),
         {Value(false), Value(920.0), Value(560.0)},
         {0, 1, 2},
         false},
        {"broadcastStarts",
         QStringLiteral("broadcastStarts"),
         {Value::fromVariant(kBroadcast)},
         {0},
         false},
        {"broadcastFinished",
         QStringLiteral("broadcastFinished"),
         {text(kOther), text(QStringLiteral("my"))},
         {0, 1},
         false},
        {"onUnpublishBroadcast",
         QStringLiteral("onUnpublishBroadcast"),
         {text(kOther)},
         {0},
         false},
        {"adminUpdatePrvw", QStringLiteral("adminUpdatePrvw"), {text(kOther)}, {0}, false},
        {"cameraSwitched", QStringLiteral("cameraSwitched"), {Value::object()}, {}, true},
        {"roomBandwidth", QStringLiteral("roomBandwidth"), {Value(700.0)}, {0}, false},
        {"adminRoomBandwidth",
         QStringLiteral("adminRoomBandwidth"),
         {Value(300.0), Value(900.0)},
         {0, 1},
         false},
        {"addShare", QStringLiteral("addShare"), {}, {}, false},
        {"userCall",
         QStringLiteral("userCall"),
         {text(kOther), Value::object({{QStringLiteral("angle"), Value(90.0)}})},
         {0},
         false},
        {"acceptCall",
         QStringLiteral("acceptCall"),
         {text(kOther), text(QStringLiteral("r_1")), Value(true)},
         {0},
         false},
        {"failedCall", QStringLiteral("failedCall"), {text(kOther), Value(true)}, {0}, false},
        {"cancelCall", QStringLiteral("cancelCall"), {text(kOther)}, {0}, false},
        {"callNotAccepted", QStringLiteral("callNotAccepted"), {text(kOther)}, {0}, false},
        {"updateIncomingCallAngle",
         QStringLiteral("updateIncomingCallAngle"),
         {text(kOther), Value(90.0)},
         {0},
         false},
        {"subscribeManager",
         QStringLiteral("subscribeManager"),
         {text(kOther), Value(true)},
         {0, 1},
         false},
        {"approvedClaim",
         QStringLiteral("approvedClaim"),
         {Value(5.0), text(kOther), Value(2.0)},
         {0, 1, 2},
         false},
        {"claimedOff",
         QStringLiteral("claimedOff"),
         {text(kMe), Value(3.0), Value(true)},
         {0, 1, 2},
         false},
        {"deleteAvatar", QStringLiteral("deleteAvatar"), {text(kOther)}, {0}, false},
        {"vipSupportAdded",
         QStringLiteral("vipSupportAdded"),
         {Value(true), text(QStringLiteral("t"))},
         {0},
         false},
        {"getAllClaims", QStringLiteral("getAllClaims"), {}, {}, false},
        {"testingMsg",
         QStringLiteral("testingMsg"),
         {text(QStringLiteral("t")), Value(1.0), Value(2.0), Value(3.0)},
         {},
         true},
        {"someMethod", QStringLiteral("someMethod"), {Value::object()}, {}, true},
    };
    return rows;
}

// Everything a call may change, as text, once every command sent so far has arrived.
QStringList snapshot(Harness& h)
{
    // The wait comes before anything is read, since replies still under way could change the state
    // and commands still under way would be missing from the list.
    EXPECT_TRUE(h.roundTrip());
    const UserPtr other = PoolUsers::pooled(kOther);
    // Comparing text also settles unknown money: two NaN values are unequal as numbers but equal
    // once printed.
    QStringList s{
        QStringLiteral("coins %1 money %2 exp %3 rating %4")
            .arg(My::coins())
            .arg(My::money())
            .arg(h.me->storedExperience())
            .arg(h.me->claimRating()),
        QStringLiteral("presents %1").arg(My::presents().size()),
        QStringLiteral("lastone ") + h.response().lastoneSubscribed(),
        QStringLiteral("bw %1 %2").arg(FeatureCalls::roomBW()).arg(FeatureCalls::mainBW()),
        QStringLiteral("other %1 %2 %3 online %4")
            .arg(other->photo(), other->storedAvatar())
            .arg(other->likesLeft())
            .arg(Online::check(kOther)),
        QStringLiteral("timers %1 %2 deferred %3")
            .arg(h.features().restartPending())
            .arg(h.features().claimsPollPending())
            .arg(FunctionUtils::pendingCount()),
    };
    // The notices are added from the start of the harness and not only the newest ones, so a
    // single additional signal makes two snapshots differ.
    s << h.notices;
    s << QStringLiteral("catalogue faults %1").arg(h.standin.catalogueFaultCount());
    for (const auto& [name, args] : h.commands()) {
        QStringList shown;
        for (const Value& v : args)
            shown << v.toVariant().toString();
        s << QStringLiteral("sent %1(%2)").arg(name, shown.join(u','));
    }
    return s;
}

// The neighbours answer so that every valid call has something to do.
void prepare(Harness& h)
{
    // The popup is an incoming call from kOther, the same user the table names in its call
    // replies. With another user those calls would be dropped even with valid arguments, and the
    // test would prove nothing.
    h.popup = CallPopupInfo{FeatureCalls::CALL_TO_ME, kOther};
    h.roomTiles = {kOther};
    h.broadcastingIn = QStringLiteral("r_1");
    h.frameRate = 24;
    h.posters = {kOther};
    h.answerClaimsPoll();
    ASSERT_TRUE(h.connectMain());
}

class BadInputTest : public FeatureCallsTest, public ::testing::WithParamInterface<CallRow> {};

TEST_P(BadInputTest, MissingOrWrongTypedArgumentsChangeNothing)
{
    const CallRow& row = GetParam();
    prepare(*this);
    // All variants run on one harness and are compared with this one snapshot. That works because
    // none of them may change anything; if one does, the variants after it will usually fail as
    // well, so the first failure is the one to look at.
    const QStringList before = snapshot(*this);
    std::vector<std::pair<std::string, zb::rtmp::Args>> variants{{"none", {}}};
    // An inert call is broken at every argument; the others at each argument they need.
    std::vector<std::size_t> broken = row.required;
    if (row.inert) {
        broken.clear();
        for (std::size_t i = 0; i < row.valid.size(); ++i)
            broken.push_back(i);
    }
    for (std::size_t i : broken) {
        zb::rtmp::Args wrong = row.valid;
        wrong[i] = wrongType(row.valid[i]);
        variants.emplace_back("wrong type at " + std::to_string(i), wrong);
        // The same copy is used again, so only argument i differs from the valid list. The
        // shortened list is taken from the valid arguments and keeps the first i of them: for i =
        // 2 it holds arguments 0 and 1.
        wrong[i] = Value::null();
        variants.emplace_back("null at " + std::to_string(i), wrong);
        variants.emplace_back("cut before " + std::to_string(i),
                              zb::rtmp::Args(row.valid.begin(), row.valid.begin() + i));
    }
    // An inert call must do nothing even with a correct or an overlong list, so these are tried
    // too. For the other calls a valid list has an effect and does not belong here.
    if (row.inert) {
        variants.emplace_back("valid", row.valid);
        zb::rtmp::Args more = row.valid;
        more.push_back(text(QStringLiteral("extra")));
        variants.emplace_back("too many", more);
    }
    for (const auto& [what, args] : variants) {
        serverCalls(row.call, args);
        EXPECT_EQ(snapshot(*this), before) << what;
    }
}

const std::vector<CallRow> breakableRows()
{
    std::vector<CallRow> out;
    for (const CallRow& row : callRows())
        if (row.inert || !row.required.empty())
            out.push_back(row);
    return out;
}

INSTANTIATE_TEST_SUITE_P(Calls, BadInputTest, ::testing::ValuesIn(breakableRows()),
                         [](const auto& info) { return std::string(info.param.name); });

// This fixture is not built on the harness, because the test needs two fresh ones, one after the
// other.
class ExtraArgumentsTest : public ::testing::TestWithParam<CallRow> {};

// Arguments past the ones a call reads change nothing: the call does what it does without them.
TEST_P(ExtraArgumentsTest, ActAsWithoutThem)
{
    const CallRow& row = GetParam();
    QStringList expected;
    {
        // The block ends the first harness before the second begins. Both use the same static
        // module state, and the destructor of the first would otherwise reset it under the second.
        Harness h;
        prepare(h);
        const QStringList before = snapshot(h);
        h.serverCalls(row.call, row.valid);
        expected = snapshot(h);
        // If the valid call had no effect, the final comparison would pass without having tested
        // anything.
        EXPECT_NE(expected, before) << "the valid call does something";
    }
    Harness h;
    prepare(h);
    zb::rtmp::Args more = row.valid;
    // The additions have four different types, so a call that picked up a value beyond its own
    // arguments would have something to react to.
    for (const Value& v :
         {text(QStringLiteral("extra")), Value(1.0), Value::object(), Value::null()})
        more.push_back(v);
    h.serverCalls(row.call, more);
    // Both harnesses start their clock at 1000 and take the same steps, so recorded times agree
    // and a difference can only come from the extra arguments.
    EXPECT_EQ(snapshot(h), expected);
}

const std::vector<CallRow> activeRows()
{
    std::vector<CallRow> out;
    // Inert calls are left out because they would fail the check that the valid call changes
    // something. Their behaviour with too many arguments is covered by the bad-input test.
    for (const CallRow& row : callRows())
        if (!row.inert)
            out.push_back(row);
    return out;
}

INSTANTIATE_TEST_SUITE_P(Calls, ExtraArgumentsTest, ::testing::ValuesIn(activeRows()),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
