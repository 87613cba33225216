/*
 * Checks how MySO joins its shared objects, retries failed joins and spreads received basic data
 * over Settings, User, Online and the notifier's signals. No network is involved: the fixture
 * gives MySO a fake session that records joins and leaves and lets a test push a sync by hand.
 * Notifier payloads are stored in optional members, so a signal that never came differs from one
 * carrying an empty value. Retries are deferred calls, which run here when a test steps the clock
 * and calls FunctionUtils::update() through frames().
 */
#include "module/channels/MySO.h"

#include "ModelsFixture.h"
#include "module/channels/UsersBun.h"
#include "module/core/Settings.h"
#include "module/utils/FunctionUtils.h"

#include <cmath>
#include <optional>

using namespace lumo;
using lumo::test::ModelsTest;
using lumo::test::registeredId;

namespace {

class FakeObjects final : public SessionObjects {
public:
    bool mainConnected() const override { return connected; }
    bool join(const QString& name, std::function<void(const QVariantMap&)> onSync) override
    {
        // Recorded before the refusal check, so joins counts attempts, not successes;
        // RefusedJoinIsRetriedToo relies on that.
        joins.append(name);
        if (!joinWorks)
            return false;
        syncs[name] = std::move(onSync);
        return true;
    }
    void leave(const QString& name) override
    {
        left.append(name);
        syncs.remove(name);
    }
    // value() returns a copy of the callback, so the callback may call leave() for its own name
    // while it runs, as the basicData one does once gift sets come. A name that is not joined
    // yields an empty std::function, and calling that throws std::bad_function_call.
    void push(const QString& name, const QVariantMap& data) { syncs.value(name)(data); }

    bool connected = true;
    bool joinWorks = true;
    QStringList joins;
    QStringList left;
    QHash<QString, std::function<void(const QVariantMap&)>> syncs;
};

class MySOTest : public ModelsTest {
protected:
    MySOTest()
    {
        MySO::setSessionObjects(&objects);
        const BasicDataNotifier* n = MySO::notifier();
        // With context as the receiver, these connections end when the fixture is destroyed, so
        // the lambdas capturing this are not called on a dead test.
        QObject::connect(n, &BasicDataNotifier::energyCostsArrived, &context,
                         [this](const QVariantMap& m) { energyCosts = m; });
        QObject::connect(n, &BasicDataNotifier::effectsCostArrived, &context,
                         [this](const QVariantMap& m) { effects = m; });
        QObject::connect(n, &BasicDataNotifier::presentsDataArrived, &context,
                         [this](const QVariantMap& m) { presents = m; });
        QObject::connect(n, &BasicDataNotifier::giftSetsArrived, &context,
                         [this](const std::optional<QVariantMap>& m) { setsLoads.append(m); });
        QObject::connect(n, &BasicDataNotifier::specialOfferChanged, &context,
                         [this](bool v) { specialOffer = v; });
        QObject::connect(n, &BasicDataNotifier::multiplierArrived, &context,
                         [this](int v) { multiplier = v; });
        BasicDataServices s;
        // Both services write into the same list as join(), which lets a test check the order
        // across shared objects and services together.
        s.joinLanguageChat = [this] { objects.joins.append(QStringLiteral("chat")); };
        s.joinNewcomerChannel = [this] { objects.joins.append(QStringLiteral("newcomer")); };
        MySO::installServices(std::move(s));
    }

    // Runs the deferred calls the way frames would, across `ms` of the clock.
    void frames(qint64 ms)
    {
        // The clock moves before each update. A length that is not a multiple of 100 rounds up, so
        // 250 would run three frames.
        for (qint64 t = 0; t < ms; t += 100) {
            clock.advance(100);
            FunctionUtils::update();
        }
    }

    FakeObjects objects;
    QObject context;
    std::optional<QVariantMap> energyCosts, effects, presents;
    QList<std::optional<QVariantMap>> setsLoads;
    std::optional<bool> specialOffer;
    std::optional<int> multiplier;
};

// Baseline from which tests remove or replace single keys. Several values differ from the
// fallbacks on purpose of telling them apart: vidW 640 against 480, vidH 480 against 360,
// coinsMultiplier 3 against 1.
QVariantMap fullSettings()
{
    return {
        {QStringLiteral("expToLvl"), QVariantList{0, 100, 300}},
        {QStringLiteral("vipCost"), 5000},
        {QStringLiteral("sellPresentCoof"), 0.5},
        {QStringLiteral("sellForMoneyGiftCoof"), 0.25},
        {QStringLiteral("usersBun"),
         QVariantMap{{QStringLiteral("a"),
                      QVariantMap{{QStringLiteral("cost"), 10}, {QStringLiteral("time"), 1}}},
                     {QStringLiteral("b"),
                      QVariantMap{{QStringLiteral("cost"), 20}, {QStringLiteral("time"), 2}}},
                     {QStringLiteral("c"),
                      QVariantMap{{QStringLiteral("cost"), 30}, {QStringLiteral("time"), 3}}},
                     {QStringLiteral("d"),
                      QVariantMap{{QStringLiteral("cost"), 40}, {QStringLiteral("time"), 4}}},
                     {QStringLiteral("e"),
                      QVariantMap{{QStringLiteral("cost"), 50}, {QStringLiteral("time"), 5}}}}},
        {QStringLiteral("unBunMinnetCost"), 70},
        {QStringLiteral("mainInRoomCoof"), 0.8},
        {QStringLiteral("chargeVoteMultiplier"), 4},
        {QStringLiteral("moneyForPrivateMsg"), 12},
        {QStringLiteral("vipSupportCost"), 9000},
        {QStringLiteral("energyCosts"), QVariantMap{{QStringLiteral("SEND_MESSAGE"), 2}}},
        {QStringLiteral("effectsCost"),
         QVariantMap{{QStringLiteral("x"), QVariantMap{{QStringLiteral("price"), 5}}}}},
        {QStringLiteral("stickersPacks"), QVariantMap{{QStringLiteral("cats"), QVariantMap{}}}},
        {QStringLiteral("presentsInfo"), QVariantMap{{QStringLiteral("7"), QVariantMap{}}}},
        {QStringLiteral("vidW"), 640},
        {QStringLiteral("vidH"), 480},
        {QStringLiteral("specialOffer"), true},
        {QStringLiteral("coinsMultiplier"), 3},
    };
}

TEST_F(MySOTest, LocalStoreOperations)
{
    const QString store = QStringLiteral("ipNew");
    EXPECT_TRUE(MySO::putLSO(store, QStringLiteral("ip"), QStringLiteral("10.0.0.1")));
    EXPECT_TRUE(MySO::putLSOMassive(
        store, {{QStringLiteral("locationCode"), QStringLiteral("de")}, {QStringLiteral("n"), 3}}));
    EXPECT_EQ(MySO::getLSO(store, QStringLiteral("ip")), QVariant(QStringLiteral("10.0.0.1")));
    const QVariantMap all = MySO::getLSO(store).toMap();
    // One key from putLSO() and two from putLSOMassive() make 3, so the bulk write adds to the
    // store instead of replacing it.
    EXPECT_EQ(all.size(), 3);
    EXPECT_EQ(all.value(QStringLiteral("n")), QVariant(3));
    EXPECT_FALSE(MySO::getLSO(QString()).isValid()) << "a store that cannot be opened gives none";
    EXPECT_FALSE(MySO::putLSO(QString(), QStringLiteral("k"), 1));

    // Names made of ids (and worse) stay inside the data folder.
    const QString hostile = QStringLiteral("../../etc/") + registeredId();
    EXPECT_TRUE(MySO::putLSO(hostile, QStringLiteral("k"), 1));
    EXPECT_EQ(MySO::getLSO(hostile, QStringLiteral("k")), QVariant(1));

    MySO::clearLSO(store);
    EXPECT_TRUE(MySO::getLSO(store).toMap().isEmpty());
}

TEST_F(MySOTest, FullBasicDataReachesEveryDestination)
{
    // The result tells the caller whether basicData can be left. It is true here because gift sets
    // are included, and false in BasicDataWithoutSettingsOrPrices, which sends none.
    const bool leave = MySO::applyBasicData(
        {{QStringLiteral("settings"), fullSettings()},
         {QStringLiteral("prices"), QVariantMap{{QStringLiteral("and"), QVariantList{1, 2}},
                                                {QStringLiteral("ios"), QVariantList{9}}}},
         {QStringLiteral("giftSets"), QVariantMap{{QStringLiteral("s1"), 1}}}});
    EXPECT_TRUE(leave);
    EXPECT_EQ(User::expToLvl(), (QList<int>{0, 100, 300}));
    EXPECT_EQ(int(Settings::vipCost), 5000);
    EXPECT_EQ(double(Settings::sellPresentCoof), 0.5);
    EXPECT_EQ(int(Settings::moneyForPrivateMsg), 12);
    EXPECT_EQ(Settings::unBunMinnetCost, 70);
    ASSERT_TRUE(Settings::usersBun.get());
    ASSERT_TRUE(Settings::usersBun.get()->e());
    EXPECT_EQ(Settings::usersBun.get()->e()->cost(), 50);
    // The list under "and" is the one taken; the one under "ios" is passed over.
    EXPECT_EQ(Settings::actualBerryPrice.get(), (QVariantList{1, 2}));
    EXPECT_EQ(Settings::VIDW, 640);
    EXPECT_EQ(Settings::VIDH, 480);
    EXPECT_EQ(energyCosts->value(QStringLiteral("SEND_MESSAGE")), QVariant(2));
    EXPECT_EQ(effects->size(), 1);
    EXPECT_EQ(presents->size(), 1);
    ASSERT_EQ(setsLoads.size(), 1);
    ASSERT_TRUE(setsLoads[0]);
    EXPECT_EQ(specialOffer, true);
    EXPECT_EQ(multiplier, 3);
    EXPECT_TRUE(MySO::settingsLoaded());
}

TEST_F(MySOTest, AbsentSettingsKeysWriteEmptyValuesNotDefaults)
{
    QVariantMap settings = fullSettings();
    for (const char* key : {"vipCost", "vidW", "energyCosts", "effectsCost", "expToLvl"})
        settings.remove(QString::fromLatin1(key));
    settings.insert(QStringLiteral("coinsMultiplier"), 0);
    // Old values that a missing key treats differently: the level table is emptied, while the VIP
    // price stays at 4321. A table that is sent but malformed leaves the old one in place, as
    // WrongTypedBasicDataIsReadFieldByField shows.
    User::setExpToLvl({0, 50});
    Settings::vipCost = 4321;
    MySO::applyBasicData({{QStringLiteral("settings"), settings}});
    EXPECT_EQ(int(Settings::vipCost), 4321) << "no price sent: VIP is not free";
    // The width falls back to 480 because vidW was removed; the height of 480 is the one sent, its
    // own fallback being 360.
    EXPECT_EQ(Settings::VIDW, 480);
    EXPECT_EQ(Settings::VIDH, 480);
    EXPECT_EQ(multiplier, 1);
    EXPECT_EQ(energyCosts, QVariantMap()) << "every energy cost 0";
    EXPECT_EQ(effects, QVariantMap());
    EXPECT_TRUE(User::expToLvl().isEmpty());
}

// Only a price the server sends replaces the last one; an explicit 0 is a price.
TEST_F(MySOTest, VipCostKeepsTheLastPriceUnlessOneIsSent)
{
    struct Row {
        const char* name;
        std::optional<QVariant> sent;
        int expected;
    };
    // The type decides, not whether QVariant could convert: the text 9000 is refused though
    // toInt() would give 9000, and NaN is refused though it is a double. A usable 6500.0 becomes
    // 6500.
    const Row rows[] = {
        {"absent", std::nullopt, 4321},
        {"text", QVariant(QStringLiteral("9000")), 4321},
        {"not a number", QVariant(std::nan("")), 4321},
        {"a list", QVariant(QVariantList{9000}), 4321},
        {"sent", QVariant(6000), 6000},
        {"sent as double", QVariant(6500.0), 6500},
        {"sent zero", QVariant(0), 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Settings::vipCost = 4321;
        // Any value but 12 would do: the check below then proves that the rest of the row's
        // settings was applied even when its price was refused.
        Settings::moneyForPrivateMsg = 1;
        QVariantMap settings = fullSettings();
        settings.remove(QStringLiteral("vipCost"));
        if (row.sent)
            settings.insert(QStringLiteral("vipCost"), *row.sent);
        MySO::applyBasicData({{QStringLiteral("settings"), settings}});
        EXPECT_EQ(int(Settings::vipCost), row.expected);
        EXPECT_EQ(int(Settings::moneyForPrivateMsg), 12) << "the other keys are copied as before";
    }
}

TEST_F(MySOTest, BasicDataWithoutSettingsOrPrices)
{
    // Distinct old values show which fields survive an empty update: the price list and VIP cost
    // do, while the width of 800 gives way to the fallback.
    Settings::actualBerryPrice = QVariantList{7};
    Settings::vipCost = 1234;
    Settings::VIDW = 800;
    const bool leave = MySO::applyBasicData({});
    EXPECT_FALSE(leave);
    EXPECT_EQ(Settings::actualBerryPrice.get(), QVariantList{7}) << "no prices: price list kept";
    EXPECT_TRUE(setsLoads.isEmpty()) << "no prices: gift sets kept";
    EXPECT_EQ(int(Settings::vipCost), 1234);
    EXPECT_EQ(Settings::VIDW, 480);
    EXPECT_EQ(Settings::VIDH, 360);
    EXPECT_EQ(specialOffer, false);
    EXPECT_EQ(multiplier, 1);
    // Loaded means that basic data was applied, not that it held a settings map.
    EXPECT_TRUE(MySO::settingsLoaded());
}

TEST_F(MySOTest, WrongTypedBasicDataIsReadFieldByField)
{
    User::setExpToLvl({0, 50});
    Settings::vipCost = 4321;
    QVariantMap settings{{QStringLiteral("expToLvl"), QVariantList{0, QStringLiteral("x")}},
                         {QStringLiteral("vipCost"), QStringLiteral("lots")},
                         {QStringLiteral("usersBun"), 5},
                         {QStringLiteral("energyCosts"), QVariantList{1}}};
    MySO::applyBasicData({{QStringLiteral("settings"), settings},
                          {QStringLiteral("prices"), QStringLiteral("cheap")},
                          {QStringLiteral("giftSets"), QStringLiteral("none")}});
    EXPECT_EQ(User::expToLvl(), (QList<int>{0, 50})) << "a malformed table is no table";
    EXPECT_EQ(int(Settings::vipCost), 4321) << "a price that is no number keeps the last";
    ASSERT_TRUE(Settings::usersBun.get());
    EXPECT_FALSE(Settings::usersBun.get()->a());
    EXPECT_EQ(energyCosts, QVariantMap());
    EXPECT_EQ(Settings::VIDW, 480);
    EXPECT_TRUE(setsLoads.isEmpty());

    MySO::applyBasicData({{QStringLiteral("settings"), QStringLiteral("not a map")}});
    EXPECT_EQ(Settings::VIDW, 480);
    EXPECT_TRUE(MySO::settingsLoaded());
}

TEST_F(MySOTest, JoinsInOrderAndLeavesBasicDataOnceGiftSetsArrive)
{
    MySO::connectToRSO();
    EXPECT_EQ(objects.joins,
              (QStringList{QStringLiteral("online"), QStringLiteral("chat"),
                           QStringLiteral("newcomer"), QStringLiteral("basicData")}));
    objects.push(QStringLiteral("basicData"), {{QStringLiteral("settings"), fullSettings()}});
    EXPECT_TRUE(objects.left.isEmpty()) << "stays joined until the gift sets come";
    // An empty gift set map still counts as arrived. The leave happens during this push, inside
    // the sync callback.
    objects.push(QStringLiteral("basicData"), {{QStringLiteral("settings"), fullSettings()},
                                               {QStringLiteral("giftSets"), QVariantMap{}}});
    EXPECT_EQ(objects.left, QStringList{QStringLiteral("basicData")});
}

TEST_F(MySOTest, OnlineSyncWithoutOnlineKeyLeavesNobodyButTheSignedInUser)
{
    const UserPtr me = User::make(registeredId('m'));
    My::setInfo(me);
    Online::add(registeredId('x'));
    std::optional<PresenceUpdate> seen;
    // The lambda writes to a local through a reference, so the connection must be cut before the
    // test returns. The disconnect() below does that, for every listener of this notifier.
    QObject::connect(Online::notifier(), &OnlineNotifier::presenceUpdated, Online::notifier(),
                     [&](const PresenceUpdate& u) { seen = u; });
    MySO::joinOnline();
    objects.push(QStringLiteral("online"),
                 {{QStringLiteral("time"), 3e12}, {QStringLiteral("totalCount"), 250}});
    Online::notifier()->disconnect();
    ASSERT_TRUE(seen);
    EXPECT_TRUE(Online::onlineList().isEmpty());
    EXPECT_TRUE(me->online());
    // The default of -1 separates a missing "main" entry from one that counts 0 viewers.
    EXPECT_EQ(seen->viewers.value(QStringLiteral("main"), -1), 0);
    EXPECT_EQ(int(Settings::numInLivingroom), 250);
    EXPECT_EQ(Server::time(), 3e12);
}

TEST_F(MySOTest, JoinWhileDownRetriesEvery2000msWithOnePendingRetry)
{
    objects.connected = false;
    MySO::joinOnline();
    MySO::joinOnline(); // a second failure must not stack another retry
    EXPECT_TRUE(objects.joins.isEmpty());
    frames(1900);
    EXPECT_TRUE(objects.joins.isEmpty());
    // Brings the clock to 6100 ms, so more than one retry has come due while down; each must
    // schedule the next without calling join().
    frames(4200);
    EXPECT_TRUE(objects.joins.isEmpty());
    objects.connected = true;
    // Runs from 6100 to 8100 ms, enough for the next retry. Exactly one join shows that the two
    // early failures shared one pending retry.
    frames(2000);
    EXPECT_EQ(objects.joins, QStringList{QStringLiteral("online")});
    frames(10000);
    EXPECT_EQ(objects.joins.size(), 1) << "joined: no more retries";
}

TEST_F(MySOTest, RefusedJoinIsRetriedToo)
{
    objects.joinWorks = false;
    // Unlike an attempt while the connection is down, a refused one does reach join(), so the
    // first attempt is already counted below.
    MySO::joinBasicData();
    frames(1900);
    EXPECT_EQ(objects.joins.size(), 1);
    frames(200); // deferred calls run on the first frame after they fall due
    EXPECT_EQ(objects.joins.size(), 2);
    objects.joinWorks = true;
    // Moves the clock from 2100 to 4200 ms. The third attempt is accepted, and the count stays at
    // 3 for the 6000 ms that follow.
    frames(2100);
    EXPECT_EQ(objects.joins.size(), 3);
    frames(6000);
    EXPECT_EQ(objects.joins.size(), 3);
}

} // namespace
