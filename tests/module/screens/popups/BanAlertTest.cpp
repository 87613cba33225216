/*
 * Opens the ban popup with a chosen balance, set of rights and room, presses its controls, and
 * then reads what reached a loopback RTMP server, which analytics were emitted and which popups
 * remain on the stack. Much of the state involved is static (Settings, My, RoomScreen,
 * FMSRequest), so the fixture resets it before and after its tests. Answers arrive asynchronously,
 * so a test waits for a condition or makes a round trip before it asserts that nothing was sent.
 * One parameterised table runs a tier purchase from opening to payment, the price arithmetic is
 * also checked alone, and the rest covers late answers, moderator tools and the card link.
 */
#include "DeviceFakes.h"
#include "FixedRandom.h"
#include "OverlayFixture.h"
#include "RecordingUrlOpener.h"
#include "RtmpStandin.h"
#include "TempDir.h"
#include "Wait.h"
#include "module/channels/UsersBun.h"
#include "module/core/ModuleState.h"
#include "module/economy/shop/PopupBuyVIP.h"
#include "module/economy/shop/PopupShortStore.h"
#include "module/game/Cards.h"
#include "module/screens/cards/PopUpCardInfo.h"
#include "module/screens/interim/Placeholders.h"
#include "module/screens/popups/PopupNewAlert.h"
#include "module/screens/room/RoomScreen.h"
#include "module/session/FMSRequest.h"
#include "module/session/FMSResponse.h"
#include "module/users/My.h"
#include "platform/config/Deployment.h"
#include "platform/rtmp/Connection.h"

#include <optional>

// The shops that PopUper opens are the economy's.
[[maybe_unused]] static const bool kShops = (lumo::PopupShortStore::installMakers(), true);

using namespace Qt::StringLiterals;
using zb::amf::Value;
using zb::standin::RtmpStandin;

namespace {

const QString kMe = QStringLiteral("a00000000000000000000000000000a1");
const QString kTarget = QStringLiteral("b00000000000000000000000000000b1");
// Copied from kMe during static initialisation, so it has to stay below kMe. The own-room cases
// rest on the room id being equal to the signed-in user's iid.
const QString kOwnRoom = kMe;
const QString kOthersRoom = QStringLiteral("d00000000000000000000000000000d1");

// One emitted analytics event. The signal handler in SetUp fills it by position, so the fields
// must keep the order of the signal's arguments.
struct Analytics {
    QString category, action, label;
    double value;
};

// The alert over the two overlay layers, its commands going to the in-process stand-in on a
// loopback port, which records them and checks them against the catalogue.
class BanAlert : public OverlayFixture {
protected:
    // The order matters: clear the statics, start listening, point Settings at the server,
    // connect, and set up the user, tariffs and factor only once the connection is up.
    void SetUp() override
    {
        resetModuleState();
        OverlayFixture::SetUp();
        ASSERT_TRUE(standin.listen());
        Settings::FMS_URL = standin.mainUrl();
        Settings::FMS_URL_LIVE = standin.liveUrl();
        FMSRequest::start();
        // The owner is the connection's context object, so the handler, which captures this
        // fixture, is disconnected when the owner is destroyed.
        QObject::connect(&FMSRequest::nsClient(), &FMSResponse::analyticsEvent, &owner,
                         [this](const QString& c, const QString& a, const QString& l, double v) {
                             analytics.append({c, a, l, v});
                         });
        FMSRequest::connectFMS();
        // The connection opens asynchronously; without this wait a test could press a button
        // before commands can be sent.
        ASSERT_TRUE(zb::test::waitUntil([] { return FMSRequest::checkConnection(); }));
        My::setInfo(User::make(kMe));
        Settings::usersBun = std::make_shared<UsersBun>(
            QVariantMap{{QStringLiteral("a"), QVariantMap{{QStringLiteral("cost"), 10}}},
                        {QStringLiteral("b"), QVariantMap{{QStringLiteral("cost"), 30}}},
                        {QStringLiteral("c"), QVariantMap{{QStringLiteral("cost"), 75}}},
                        {QStringLiteral("d"), QVariantMap{{QStringLiteral("cost"), 150}}},
                        {QStringLiteral("e"), QVariantMap{{QStringLiteral("cost"), 300}}}});
        // With this factor a discounted tier costs half, cut to whole coins: tier c at 75 gives
        // 37.5 and so 37.
        Settings::mainInRoomCoof = 0.5;
        // The usersBun command carries this record as its third argument, where the price table
        // looks for the iid and the name.
        FMSRequest::setSuInfo({{QStringLiteral("iid"), kTarget},
                               {QStringLiteral("experience"), 40},
                               {QStringLiteral("name"), QStringLiteral("Bo")}});
    }
    void TearDown() override
    {
        // The reverse of SetUp: the base fixture cleans up while the module state is still in
        // place, and the statics are reset last.
        OverlayFixture::TearDown();
        resetModuleState();
    }

    // Opens the ban alert for `target` as the user menu does.
    QPointer<PopupNewAlert> open(const QString& target = kTarget)
    {
        // The returned QPointer becomes null if the alert is deleted, so a test can still ask
        // about the alert after closing it.
        auto* alert = new PopupNewAlert;
        alert->setState(QStringLiteral("bunSU"),
                        {{QStringLiteral("user"), QVariant::fromValue(User::make(target))}});
        PopUper::show(alert);
        return alert;
    }
    // Every answer to what went before has arrived once this one has: the connection keeps
    // the order.
    void roundTrip()
    {
        bool back = false;
        zb::rtmp::Responder r;
        r.result = [&](const Value&) { back = true; };
        // getFriends serves just as a command that gets an answer; the tests count other commands,
        // so this extra one does not disturb them.
        FMSRequest::call(QStringLiteral("getFriends"), std::move(r), {Value(kMe)});
        ASSERT_TRUE(zb::test::waitUntil([&] { return back; }));
    }
    // Copies the recorded calls of one name in the order the server lists them. The result is
    // empty if the command was not sent, so check the count before using front().
    std::vector<RtmpStandin::Call> calls(const QString& name) const
    {
        std::vector<RtmpStandin::Call> out;
        for (const auto& c : standin.calls())
            if (c.name == name)
                out.push_back(c);
        return out;
    }
    // Compares pointers without following them, so a QPointer that has become null can be passed
    // and gives false.
    bool onStack(IPopUp* overlay) const { return stack().contains(overlay); }
    // Finds the store by the type of the popup's item, and gives null when no store is open. A
    // null stack entry is passed over, because qobject_cast of null is null.
    PopupShortStore* shop() const
    {
        for (IPopUp* p : stack())
            if (auto* s = qobject_cast<PopupShortStore*>(p ? p->popupItem() : nullptr))
                return s;
        return nullptr;
    }

    zb::test::FixedRandom random{{0.5}};
    zb::test::TempDataDir dataDir;
    RtmpStandin standin;
    QList<Analytics> analytics;
};

// None stands for an empty room id, Own for a room named by the user's own iid, and Others for a
// room with a different id.
enum class Room { None, Own, Others };

// One purchase: the first eight fields set the scene, the rest are the expected outcome. Rows are
// filled by position, so a new field must be added to the rows in the same place.
struct TierRow {
    const char* name;
    bool admin;
    Room room;
    std::optional<bool> discountAnswer; // the server's answer to "checkDiscount"
    int coins;
    const char* tier;
    bool tariffs;
    bool connected;
    // expected
    bool asksDiscount;
    // Zero still counts as a purchase: a moderator's ban is sent and reported with the value 0.
    // That is why the test takes price >= 0, not price > 0, as bought.
    int price; // -1: no analytics, nothing bought
    bool shop;
    // The flag expected as the second argument of usersBun. It is compared only when something was
    // bought, so in a row with price -1 it has no effect.
    bool discountSent;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of TierRow;
// without it a failure would print the row's raw bytes.
void PrintTo(const TierRow& r, std::ostream* os)
{
    *os << r.name;
}

class BanTier : public BanAlert, public ::testing::WithParamInterface<TierRow> {};

// Walks one row through opening, discount question, tap and outcome. Rights, coins, tariffs, room
// and the scripted answer are set before the alert opens, because opening it is what sends the
// discount question.
TEST_P(BanTier, PaysWhatTheRulesSay)
{
    const TierRow& r = GetParam();
    My::setAdmin(r.admin);
    My::setCoins(r.coins);
    if (!r.tariffs)
        Settings::usersBun = nullptr;
    RoomScreen::setRoomId(r.room == Room::Own      ? kOwnRoom
                          : r.room == Room::Others ? kOthersRoom
                                                   : QString());
    standin.scriptDiscount(r.discountAnswer);

    QPointer<PopupNewAlert> alert = open();
    // An expected count of zero means something only after this: a question sent on opening would
    // have reached the server before the round trip's own command.
    roundTrip();
    EXPECT_EQ(standin.callCount(QStringLiteral("checkDiscount")), r.asksDiscount ? 1 : 0);
    if (r.asksDiscount) {
        EXPECT_EQ(calls(QStringLiteral("checkDiscount")).front().args.at(0).toString(), kTarget);
    }
    // A scripted yes counts only if the question was asked. OutsideAnyRoomFullPrice scripts true
    // but asks nothing, so the alert's flag stays false.
    EXPECT_EQ(alert->wantDiscount(), r.asksDiscount && r.discountAnswer.value_or(false));

    // The connection is dropped after the alert has opened, so that the tap itself is what meets
    // the closed connection.
    if (!r.connected) {
        standin.dropMain();
        ASSERT_TRUE(zb::test::waitUntil([] { return !FMSRequest::checkConnection(); }));
    }
    alert->bunSuCl(QString::fromLatin1(r.tier));
    // No round trip on a dropped connection, since its answer would not come.
    if (r.connected)
        roundTrip();

    const bool bought = r.price >= 0;
    // Fatal on a mismatch, because the block below reads the first recorded event and call.
    ASSERT_EQ(standin.callCount(QStringLiteral("usersBun")), bought ? 1 : 0);
    ASSERT_EQ(analytics.size(), bought ? 1 : 0);
    if (bought) {
        EXPECT_EQ(analytics.front().category, QStringLiteral("ban"));
        EXPECT_EQ(analytics.front().action, QStringLiteral("buy"));
        EXPECT_EQ(analytics.front().label, QString::fromLatin1(r.tier));
        EXPECT_EQ(analytics.front().value, r.price);
        const auto args = calls(QStringLiteral("usersBun")).front().args;
        // The arguments in order: the target's iid, the discount flag, the record given to
        // setSuInfo, and the tier letter.
        ASSERT_EQ(args.size(), 4u);
        EXPECT_EQ(args[0].toString(), kTarget);
        EXPECT_EQ(args[1].toBool(), r.discountSent);
        EXPECT_EQ(args[2][u"iid"].toString(), kTarget);
        EXPECT_EQ(args[2][u"name"].toString(), QStringLiteral("Bo"));
        EXPECT_EQ(args[3].toString(), QString::fromLatin1(r.tier));
        EXPECT_FALSE(FMSRequest::wantDiscount()) << "the sent wish is cleared";
        EXPECT_FALSE(onStack(alert)) << "a bought ban closes the alert";
    } else {
        EXPECT_TRUE(alert && onStack(alert)) << "the alert stays for another try";
    }
    // The store opens for a shortage of coins alone. Missing tariffs, an unknown tier or a lost
    // connection leave just the alert.
    EXPECT_EQ(shop() != nullptr, r.shop);
    if (r.shop) {
        EXPECT_EQ(shop()->reason(), QStringLiteral("buy-ban"));
    }
    EXPECT_EQ(standin.catalogueFaultCount(), 0);
}

// Tier c costs 75, or 37 with the discount, so 37 coins buy it and 36 open the store; at full
// price 74 coins are one short. The discount needs both the user's own room and a yes from the
// server. Moderators pay 0 even for tier e with no coins, and can ban without tariffs, where an
// ordinary user's tap does nothing.
INSTANTIATE_TEST_SUITE_P(
    Rules, BanTier,
    ::testing::Values(
        // name, admin, room, answer, coins, tier, tariffs, connected | asks, price, shop, wish
        TierRow{"ModeratorPaysNothing",
                true,
                Room::None,
                {},
                0,
                "e",
                true,
                true,
                false,
                0,
                false,
                false},
        TierRow{"ModeratorWithDiscountStillNothing", true, Room::Own, true, 0, "e", true, true,
                true, 0, false, true},
        TierRow{"ModeratorWithoutTariffs",
                true,
                Room::None,
                {},
                0,
                "c",
                false,
                true,
                false,
                0,
                false,
                false},
        TierRow{"OwnRoomDiscountCutsToWholeCoins", false, Room::Own, true, 100, "c", true, true,
                true, 37, false, true},
        TierRow{"BalanceEqualToThePriceBuys", false, Room::Own, true, 37, "c", true, true, true, 37,
                false, true},
        TierRow{"OneCoinShortOpensTheShop", false, Room::Own, true, 36, "c", true, true, true, -1,
                true, false},
        TierRow{"DiscountRefusedFullPrice", false, Room::Own, false, 100, "c", true, true, true, 75,
                false, false},
        TierRow{"OutsideAnyRoomFullPrice", false, Room::None, true, 100, "c", true, true, false, 75,
                false, false},
        TierRow{"OthersRoomFullPrice", false, Room::Others, true, 100, "c", true, true, false, 75,
                false, false},
        TierRow{"FullPriceShortOpensTheShop",
                false,
                Room::None,
                {},
                74,
                "c",
                true,
                true,
                false,
                -1,
                true,
                false},
        TierRow{"NoTariffsDoesNothing",
                false,
                Room::None,
                {},
                1000,
                "a",
                false,
                true,
                false,
                -1,
                false,
                false},
        TierRow{"NoSuchTierDoesNothing",
                false,
                Room::None,
                {},
                1000,
                "f",
                true,
                true,
                false,
                -1,
                false,
                false},
        TierRow{"ConnectionDownSendsNothing",
                false,
                Room::None,
                {},
                1000,
                "a",
                true,
                false,
                false,
                -1,
                false,
                false}),
    [](const auto& info) { return std::string(info.param.name); });

// After a shortfall the flag is taken from the alert again, not from what the sender kept.
TEST_F(BanAlert, TapAfterShortfallTakesTheFlagAgain)
{
    // One coin below the discounted price of tier c, 75 * 0.5 cut to 37, so the first tap opens
    // the store.
    My::setCoins(36);
    RoomScreen::setRoomId(kOwnRoom);
    standin.scriptDiscount(true);
    QPointer<PopupNewAlert> alert = open();
    // The tap has to come after the discount answer; before it the alert would reckon with the
    // full 75.
    ASSERT_TRUE(zb::test::waitUntil([&] { return alert->wantDiscount(); }));
    alert->bunSuCl(QStringLiteral("c"));
    ASSERT_NE(shop(), nullptr);
    // Clears the sender's own copy, so the true that reaches the server below can come only from
    // the alert.
    FMSRequest::setWantDiscount(false);
    PopUper::close(); // the shop goes, the alert shows again
    ASSERT_TRUE(onStack(alert));
    My::setCoins(37);
    alert->bunSuCl(QStringLiteral("c"));
    ASSERT_TRUE(zb::test::waitUntil([&] { return standin.callCount(u"usersBun"_s) == 1; }));
    EXPECT_TRUE(calls(QStringLiteral("usersBun")).front().args.at(1).toBool());
    ASSERT_EQ(analytics.size(), 1);
    EXPECT_EQ(analytics.front().value, 37);
}

// A discount answer meant for an earlier target does not price the ban of the next one.
TEST_F(BanAlert, AnswerForAnEarlierTargetIsDropped)
{
    My::setCoins(100);
    RoomScreen::setRoomId(kOwnRoom);
    standin.scriptDiscount(true);
    QPointer<PopupNewAlert> alert = open(kTarget);
    // The room changes before the new target is set. Setting the target in another's room asks no
    // discount question, which keeps the count below at one.
    RoomScreen::setRoomId(kOthersRoom); // the next target is banned from another's room
    alert->setState(
        QStringLiteral("bunSU"),
        {{QStringLiteral("user"), QVariant::fromValue(User::make(QStringLiteral("g1d2e3")))}});
    // Brings in the answer to the first question, a yes, when the alert already shows the second
    // target.
    roundTrip();
    EXPECT_EQ(standin.callCount(QStringLiteral("checkDiscount")), 1);
    EXPECT_FALSE(alert->wantDiscount());
    EXPECT_EQ(PopupNewAlert::user()->iid(), QStringLiteral("g1d2e3"));
}

// The answer may come after the alert has gone; nothing else takes it.
TEST_F(BanAlert, AnswerAfterCloseIsHarmless)
{
    RoomScreen::setRoomId(kOwnRoom);
    standin.scriptDiscount(true);
    QPointer<PopupNewAlert> alert = open();
    // Nothing waits between open() and hide(), so the yes is meant to arrive when the alert is
    // already off the stack.
    alert->hide();
    EXPECT_FALSE(onStack(alert));
    roundTrip();
    EXPECT_EQ(standin.callCount(QStringLiteral("checkDiscount")), 1);
    // The sender's flag must stay false too, or the yes could carry over into a later ban.
    EXPECT_FALSE(FMSRequest::wantDiscount());
    EXPECT_EQ(standin.callCount(QStringLiteral("usersBun")), 0);
}

TEST_F(BanAlert, TiersShowTheirPricesAsHints)
{
    // Ten coins pay for tier a alone, yet all five tiers are expected to be available: that flag
    // tells whether a tariff is known, not whether the user can afford it.
    My::setCoins(10);
    QPointer<PopupNewAlert> alert = open();
    const QVariantList tiers = alert->banTiers();
    ASSERT_EQ(tiers.size(), 5);
    const int prices[] = {10, 30, 75, 150, 300};
    for (int i = 0; i < 5; ++i) {
        const QVariantMap t = tiers[i].toMap();
        EXPECT_EQ(t.value(u"tier"_s).toString(), QString(QChar(u'a' + i)));
        EXPECT_EQ(t.value(u"price"_s).toInt(), prices[i]) << i;
        EXPECT_TRUE(t.value(u"available"_s).toBool()) << i;
    }
    // The same alert is asked again after each change, so banTiers() has to work from the current
    // rights and tariffs and not from values kept at opening.
    My::setAdmin(true);
    for (const QVariant& t : alert->banTiers())
        EXPECT_EQ(t.toMap().value(u"price"_s).toInt(), 0);
    My::setAdmin(false);
    Settings::usersBun = nullptr;
    for (const QVariant& t : alert->banTiers())
        EXPECT_FALSE(t.toMap().value(u"available"_s).toBool());
}

// A factor that makes no price (never sent, negative, huge) keeps the tier's cost.
TEST(BanPrice, WorksOutTheDiscountSafely)
{
    // The product is cut, not rounded: 75 * 0.5 = 37.5 gives 37, 100 * 0.999 = 99.9 gives 99, and
    // 1 * 0.5 gives 0, so a one-coin tier becomes free. A moderator's price is 0 with or without
    // the discount. NaN, -1 and 1e300 leave the cost at 75.
    const struct {
        int cost;
        bool moderator, discount;
        double factor;
        int price;
    } rows[] = {{75, false, true, 0.5, 37},    {75, false, false, 0.5, 75},
                {75, true, true, 0.5, 0},      {75, true, false, 0.5, 0},
                {1, false, true, 0.5, 0},      {75, false, true, qQNaN(), 75},
                {75, false, true, -1, 75},     {75, false, true, 1e300, 75},
                {100, false, true, 0.999, 99}, {0, false, true, 0.5, 0}};
    for (const auto& r : rows)
        EXPECT_EQ(PopupNewAlert::banPrice(r.cost, r.moderator, r.discount, r.factor), r.price)
            << r.cost << " " << r.moderator << r.discount << " " << r.factor;
}

// ---- moderator tools ----

struct RightsRow {
    const char* name;
    bool admin, superAdmin, tools;
};

// The tools follow the admin flag; superAdmin without it gives none. inPult() is tried before
// noPult(), because with rights noPult() closes the alert.
TEST_F(BanAlert, ModeratorToolsOnlyForAdminRights)
{
    const RightsRow rows[] = {{"user", false, false, false},
                              {"superAdminOnly", false, true, false},
                              {"admin", true, false, true},
                              {"both", true, true, true}};
    for (const RightsRow& r : rows) {
        // Both recorders are made anew for each row, so what an earlier row opened or copied is
        // not counted again.
        zb::device::test::RecordingClipboard board;
        lumo::test::RecordingUrlOpener urls;
        My::setAdmin(r.admin);
        My::setSuperAdmin(r.superAdmin);
        // The server keeps its calls for the whole test, so the row is judged by the difference
        // from this count.
        const int before = standin.callCount(QStringLiteral("universalSendAdmin"));
        QPointer<PopupNewAlert> alert = open();
        EXPECT_EQ(alert->moderatorTools(), r.tools) << r.name;
        alert->inPult();
        EXPECT_EQ(urls.opened.size(), r.tools ? 1 : 0) << r.name;
        EXPECT_EQ(board.text.isEmpty(), !r.tools) << r.name;
        alert->noPult();
        roundTrip();
        EXPECT_EQ(standin.callCount(QStringLiteral("universalSendAdmin")) - before, r.tools ? 1 : 0)
            << r.name;
        EXPECT_EQ(onStack(alert), !r.tools) << r.name;
        // Rows without rights leave their alert open; clearing the stack gives the next row a
        // clean start.
        PopUper::closeAll();
    }
}

TEST_F(BanAlert, FineFormCopiesThePreviewAndOpensTheFormForACheckedId)
{
    Settings::QUELLOR_URL = QStringLiteral("https://www.example.test/");
    Settings::PREVIEW_URL = QStringLiteral("uploads/previews/lumo/");
    My::setAdmin(true);
    // Read from the deployment settings with the same key the expected address needs, so the test
    // does not depend on one particular host.
    const QString web = zb::config::text(u"hosts.web"_s, u"localhost"_s);
    // Accepted ids are made of ASCII letters, digits, underscore and hyphen. Characters such as &
    // # ? and / would change the meaning of the address built from the id. The whole id must
    // match, line breaks at either end included, and the empty, one-character and overlong rows
    // mark the limits of length.
    const struct {
        const char* id;
        bool ok;
    } rows[] = {{"b00000000000000000000000000000b1", true},
                {"g1d2e3", true},
                {"a_b-C9", true},
                {"", false},
                {"n", false},
                {"b1&user=c1", false},
                {"b1#top", false},
                {"../b1", false},
                {"b1/c1", false},
                {"b 1", false},
                {"b1?x=1", false},
                {"b1\n", false},
                {"\nb1", false},
                {"\xd0\xb1\xd0\xb1", false},
                {"0123456789012345678901234567890123456789012345678901234567890123x", false}};
    for (const auto& r : rows) {
        zb::device::test::RecordingClipboard board;
        lumo::test::RecordingUrlOpener urls;
        const QString id = QString::fromUtf8(r.id);
        QPointer<PopupNewAlert> alert = open(id);
        alert->inPult();
        // A refused id must leave no trace: no address, nothing opened, and the clipboard not even
        // cleared.
        if (!r.ok) {
            EXPECT_TRUE(PopupNewAlert::fineFormUrl(id).isEmpty()) << r.id;
            EXPECT_TRUE(urls.opened.isEmpty()) << r.id;
            EXPECT_TRUE(board.log.isEmpty()) << r.id;
            continue;
        }
        // The log fixes the order as well: the clipboard is cleared first, then given the
        // preview's address, made of the two Settings parts, the id and .jpg.
        EXPECT_EQ(board.log, (QStringList{u"clear"_s, u"set:https://www.example.test/uploads/"
                                                      u"previews/lumo/"_s +
                                                          id + u".jpg"_s}))
            << r.id;
        ASSERT_EQ(urls.opened.size(), 1) << r.id;
        EXPECT_EQ(urls.opened.front().url.toString(),
                  u"https://"_s + web + u"/administration/fines/new/?app=lumo&user="_s + id);
        EXPECT_EQ(urls.opened.front().window, u"_blank"_s);
        EXPECT_TRUE(onStack(alert)) << "the fine form leaves the alert open";
    }
}

TEST_F(BanAlert, LocalBanSendsTheCheckedIdAndCloses)
{
    My::setAdmin(true);
    QPointer<PopupNewAlert> alert = open();
    alert->noPult();
    ASSERT_TRUE(
        zb::test::waitUntil([&] { return standin.callCount(u"universalSendAdmin"_s) == 1; }));
    // The first argument is an object holding the checked id, the second names the action.
    const auto args = calls(QStringLiteral("universalSendAdmin")).front().args;
    EXPECT_EQ(args.at(0)[u"checkId"].toString(), kTarget);
    EXPECT_EQ(args.at(1).toString(), QStringLiteral("localBan"));
    EXPECT_FALSE(onStack(alert));

    // While the connection is down the tool sends nothing and the alert stays.
    alert = open();
    standin.dropMain();
    // The loss is noticed asynchronously; a tap made before this point could still find the
    // connection marked as up.
    ASSERT_TRUE(zb::test::waitUntil([] { return !FMSRequest::checkConnection(); }));
    alert->noPult();
    EXPECT_TRUE(onStack(alert));
    // Still the one call from the first half of the test.
    EXPECT_EQ(standin.callCount(QStringLiteral("universalSendAdmin")), 1);
}

TEST_F(BanAlert, ConfuseLinkShowsTheCardOverTheAlert)
{
    QPointer<PopupNewAlert> alert = open();
    alert->confuseClicked(); // no card catalogue yet: nothing to show
    EXPECT_EQ(stack().size(), 1);

    // The catalogue is keyed by the card's number written as a string.
    Cards::importCards({{QString::number(Cards::CONFUSE), QVariantMap{{u"duration"_s, 60000}}}});
    ASSERT_TRUE(Cards::getCard(Cards::CONFUSE));
    alert->confuseClicked();
    ASSERT_EQ(stack().size(), 2);
    // The top of the stack is at the back, so the card popup is expected there with the alert
    // beneath it.
    auto* info = qobject_cast<PopUpCardInfo*>(stack().back()->popupItem());
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->card(), Cards::getCard(Cards::CONFUSE));
    PopUper::close();
    EXPECT_EQ(stack(), (QList<IPopUp*>{alert.data()})) << "the alert shows again";
}

// The ban controls act only in the ban state.
TEST_F(BanAlert, OtherStatesIgnoreTheBanControls)
{
    // With admin rights the tools are allowed and a ban would be free, so the state is the one
    // thing left that can stop the controls.
    My::setAdmin(true);
    zb::device::test::RecordingClipboard board;
    lumo::test::RecordingUrlOpener urls;
    QPointer<PopupNewAlert> alert = open();
    // setInfo() takes the alert out of the ban state while it stays open with the same target.
    alert->setInfo(QVariantMap{{QStringLiteral("main"), QStringLiteral("x")}});
    alert->bunSuCl(QStringLiteral("a"));
    alert->inPult();
    alert->noPult();
    roundTrip();
    EXPECT_EQ(standin.callCount(QStringLiteral("usersBun")), 0);
    EXPECT_EQ(standin.callCount(QStringLiteral("universalSendAdmin")), 0);
    EXPECT_TRUE(urls.opened.isEmpty());
    EXPECT_TRUE(board.log.isEmpty());
}

} // namespace
