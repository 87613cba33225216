/*
 * Exercises the buff store against a small card catalogue: which buffs count as in force, what the
 * game tick removes, what adding, deleting and clearing record and signal, and which values are
 * derived from them. The fixture's constructor imports the cards, so the tests refer to them by
 * number and place buffs with a start near kNow. Two times are at work: queries such as isBuff
 * follow the server clock, set through at(), while pruning compares starts with the time handed to
 * tickGame. A buff can therefore be recorded and yet out of force, and several tests depend on
 * that gap.
 */
#include "GameFixture.h"

#include <QSignalSpy>

using namespace lumo;
using namespace Qt::StringLiterals;
using namespace lumo::test;

namespace {

// One minute in milliseconds; the boundary cases are written as D - 1, D and D + 1.
constexpr double D = 60000;

class BuffsTest : public GameTest {
protected:
    BuffsTest()
    {
        // The values are picked so that results can be told apart. Cards 8, 9 and 10 share an
        // action and differ in duration: D, absent and 0. Cards 8, 23 and 30 share it too, so the
        // type of the card returned shows which buff answered. The factors give distinct products:
        // energy cost 2 * 3 = 6, protection 0.5 * 0.8 = 0.4. Ids 77 and 78 must stay out of this
        // table, because tests use them as uncatalogued cards.
        Cards::importCards({
            {u"8"_s, card({{u"duration"_s, D}, {u"actions"_s, codes({Cards::DEATH})}})},
            {u"9"_s, card({{u"actions"_s, codes({Cards::DEATH})}})}, // no duration
            {u"10"_s, card({{u"duration"_s, 0}, {u"actions"_s, codes({Cards::DEATH})}})},
            {u"14"_s, card({{u"duration"_s, D}, {u"protection"_s, 0.5}})},
            {u"15"_s, card({{u"duration"_s, D}, {u"protection"_s, 0.8}, {u"bad"_s, true}})},
            {u"20"_s, card({{u"duration"_s, D}, {u"energyCost"_s, 2}})},
            {u"21"_s, card({{u"duration"_s, D}, {u"actions"_s, codes({Cards::MIRROR_LAND})}})},
            {u"22"_s, card({{u"duration"_s, D}, {u"actions"_s, codes({Cards::INVISIBLE})}})},
            {u"23"_s, card({{u"duration"_s, D},
                            {u"energyCost"_s, 3},
                            {u"actions"_s, codes({Cards::DEATH})}})},
            {u"30"_s, card({{u"duration"_s, D},
                            {u"indelible"_s, true},
                            {u"actions"_s, codes({Cards::DEATH})}})},
            {u"18"_s, card({{u"duration"_s, 30 * 86400000.0}})},
        });
    }
    // Moves the server clock to `at`.
    static void at(double t) { Server::setTime(t); }
};

// ---- the in-force rule ----

struct ForceRow {
    // Becomes the suffix of the generated test name, so GoogleTest needs it unique and made of
    // letters, digits and underscores only.
    QString name;
    int card;
    // 0 already means a start at kNow, so a stored start of 0 needs a marker of its own.
    double start; // relative to kNow; NaN for a start of 0
    double now;   // relative to kNow
    bool inForce;
};

class InForce : public BuffsTest, public ::testing::WithParamInterface<ForceRow> {};

TEST_P(InForce, ByTheServerClock)
{
    const ForceRow& row = GetParam();
    // isnan has to be tested before the sum, since kNow + NaN would be NaN and not the intended 0.
    Buffs::addBuff(kOther, row.card, std::isnan(row.start) ? 0 : kNow + row.start);
    at(kNow + row.now);
    EXPECT_EQ(Buffs::isBuff(kOther, Cards::DEATH) != nullptr, row.inForce);
}

// The end is exclusive: a buff of card 8 started at kNow holds at kNow + 59999 and no longer at
// kNow + 60000. There is no lower bound, so a start 5000 ms ahead already counts. An absent
// duration and a duration of 0 both give a buff that is not in force even at its own start.
const ForceRow kForceRows[] = {
    {u"AtStart"_s, 8, 0, 0, true},
    {u"OneMsBeforeTheEnd"_s, 8, 0, D - 1, true},
    {u"AtTheEnd"_s, 8, 0, D, false},
    {u"StartInTheFuture"_s, 8, 5000, 0, true},
    {u"StartZero"_s, 8, NAN, 0, false},
    {u"NoDurationNever"_s, 9, 0, 0, false},
    {u"DurationZeroNever"_s, 10, 0, 0, false},
    {u"CardNotInCatalogue"_s, 77, 0, 0, false},
};

INSTANTIATE_TEST_SUITE_P(Rows, InForce, ::testing::ValuesIn(kForceRows),
                         [](const auto& info) { return info.param.name.toStdString(); });

TEST_F(BuffsTest, IsBuffLooksAtTheUserFirstThenTheGlobalBuffs)
{
    // The first argument holds the users' maps, the second the global buffs. Card 23 has the same
    // action as card 8, added below for the user, so the answer changes from 23 to 8 once the user
    // has a buff of his own.
    Buffs::setLists({}, {{u"23"_s, kNow}});
    const CardPtr global = Buffs::isBuff(kOther, Cards::DEATH);
    ASSERT_TRUE(global);
    EXPECT_EQ(global->type, 23); // nobody's map: the global buff
    Buffs::addBuff(kOther, 8, kNow);
    ASSERT_TRUE(Buffs::isBuff(kOther, Cards::DEATH));
    EXPECT_EQ(Buffs::isBuff(kOther, Cards::DEATH)->type, 8);
    EXPECT_FALSE(Buffs::isBuff(kOther, Cards::INVISIBLE));
}

// ---- the tick's pruning ----

TEST_F(BuffsTest, TickKeepsABuffWhoseAgeEqualsItsDurationButItIsNoLongerInForce)
{
    Buffs::addBuff(kOther, 8, kNow);
    // The two limits differ by one millisecond. At an age of exactly 60000 isBuff already says no,
    // but the tick removes only what is older than the duration, so the entry goes at 60001, and
    // the user's emptied map with it.
    Buffs::tickGame(kNow + D);
    at(kNow + D);
    ASSERT_TRUE(Buffs::getBuffs(kOther));
    EXPECT_EQ(Buffs::getBuffs(kOther)->size(), 1u);
    EXPECT_FALSE(Buffs::isBuff(kOther, Cards::DEATH));
    Buffs::tickGame(kNow + D + 1);
    EXPECT_FALSE(Buffs::getBuffs(kOther));
}

TEST_F(BuffsTest, TickPrunesByDurationAndCountsOnlyCataloguedCards)
{
    // With duration 0 an age of 0 is not above the limit and an age of 1 is. An uncatalogued card
    // is not pruned by itself: beside card 8 it stays, but when no catalogued card is left the
    // whole map is dropped. An absent duration does count as catalogued, so card 9 keeps its user
    // even after ten minutes.
    const struct {
        QString name;
        QList<int> cards; // all started at kNow
        double tick;      // relative to kNow
        QList<int> left;  // empty: the user is gone
    } rows[] = {
        {u"no duration is never pruned"_s, {9}, 10 * D, {9}},
        {u"duration 0 goes at the first tick after its start"_s, {10}, 1, {}},
        {u"duration 0 stays at its start"_s, {10}, 0, {10}},
        {u"only uncatalogued cards: the user goes with them"_s, {77, 78}, 0, {}},
        {u"uncatalogued next to a counted card stays"_s, {77, 8}, 1, {77, 8}},
        {u"expired and kept side by side"_s, {8, 9}, D + 1, {9}},
    };
    for (const auto& row : rows) {
        // The rows share one store, so what the previous row left must go first.
        Buffs::reset();
        for (int c : row.cards)
            Buffs::addBuff(kOther, c, kNow);
        Buffs::tickGame(kNow + row.tick);
        // Compared in order: the row that adds 77 before 8 expects them back as added, not sorted
        // by card. A missing map leaves the list empty, which matches an empty `left`.
        QList<int> left;
        if (const BuffMap* map = Buffs::getBuffs(kOther))
            for (const BuffEntry& e : *map)
                left << e.card;
        EXPECT_EQ(left, row.left) << qPrintable(row.name);
    }
}

TEST_F(BuffsTest, TickTellsOnlyWhenSomethingWent)
{
    Buffs::addBuff(kOther, 8, kNow);
    // Created after the add, so that only signals from the ticks are counted.
    QSignalSpy changed(Buffs::notifier(), &BuffsNotifier::listChanged);
    Buffs::tickGame(kNow + 1);
    EXPECT_EQ(changed.count(), 0);
    Buffs::tickGame(kNow + D + 1);
    EXPECT_EQ(changed.count(), 1);
}

// ---- recording ----

TEST_F(BuffsTest, AddBuffKeepsTheLastStartOfACard)
{
    // The map has one entry per card, so the second call replaces the start instead of adding an
    // entry.
    Buffs::addBuff(kOther, 8, kNow - 1000);
    Buffs::addBuff(kOther, 8, kNow);
    ASSERT_TRUE(Buffs::getBuffs(kOther));
    EXPECT_EQ(*Buffs::getBuffs(kOther), (BuffMap{{8, kNow}}));
}

TEST_F(BuffsTest, OwnBuffsReachTheLedRowAndMirrorTheLayout)
{
    signIn();
    QSignalSpy shown(Buffs::notifier(), &BuffsNotifier::ownBuffsShown);
    QSignalSpy mirror(Buffs::notifier(), &BuffsNotifier::mirrorChanged);
    Buffs::addBuff(kMe, 21, kNow);
    EXPECT_TRUE(Buffs::mirrowApp());
    ASSERT_EQ(shown.count(), 1);
    // The signal carries an optional map, so the spy's argument is unpacked as one.
    EXPECT_EQ(shown.at(0).at(0).value<std::optional<BuffMap>>(), BuffMap({{21, kNow}}));
    Buffs::addBuff(kOther, 21, kNow); // another user's mirror is his own affair
    EXPECT_EQ(shown.count(), 1);
    Buffs::delBuff(kMe, 21);
    EXPECT_FALSE(Buffs::mirrowApp());
    // Two signals in all, on and off: the other user's card 21 must not have caused one.
    ASSERT_EQ(mirror.count(), 2);
    EXPECT_TRUE(mirror.at(0).at(0).toBool());
    EXPECT_FALSE(mirror.at(1).at(0).toBool());
    ASSERT_EQ(shown.count(), 2);
    // An optional equals a plain value only when it holds one, so deleting the last own buff sends
    // an empty map, not an absent one.
    EXPECT_EQ(shown.at(1).at(0).value<std::optional<BuffMap>>(), BuffMap());
}

TEST_F(BuffsTest, InvisibleBuffMarksAnotherPooledUserOffline)
{
    signIn();
    const UserPtr other = User::make(kOther);
    other->setOnline(true);
    // The user is online and pooled before the buff arrives, so the change to offline can only
    // come from addBuff finding him in the pool by id.
    PoolUsers::addUser(other);
    Buffs::addBuff(kOther, 22, kNow);
    EXPECT_FALSE(other->online());
    EXPECT_TRUE(userServices().isInvisible(kOther));
    Buffs::addBuff(QStringLiteral("nobody-in-the-pool"), 22, kNow); // nothing to mark
    me->setOnline(true);
    Buffs::addBuff(kMe, 22, kNow);
    EXPECT_TRUE(me->online()); // the rule is for others
}

TEST_F(BuffsTest, UnknownCardIsRecordedAndRemovedButDoesNothing)
{
    signIn();
    QSignalSpy mirror(Buffs::notifier(), &BuffsNotifier::mirrorChanged);
    Buffs::addBuff(kMe, 77, kNow);
    ASSERT_TRUE(Buffs::getBuffs(kMe));
    EXPECT_EQ(Buffs::getBuffs(kMe)->size(), 1u);
    // 1 is the neutral factor: a card without a record adds nothing to the product.
    EXPECT_DOUBLE_EQ(Buffs::energyBonus(kMe), 1);
    EXPECT_FALSE(Buffs::getBonuses(kMe));
    EXPECT_FALSE(Buffs::hasBadBuff(kMe));
    Buffs::delBuff(kMe, 77);
    // Removing the last entry removes the map, so a user without buffs reads as null and not as an
    // empty map.
    EXPECT_FALSE(Buffs::getBuffs(kMe));
    EXPECT_EQ(mirror.count(), 0);
    Buffs::delBuff(kOther, 8); // no map: nothing
    EXPECT_FALSE(Buffs::getBuffs(kOther));
}

TEST_F(BuffsTest, ClearBuffsKeepsIndelibleOnesInForce)
{
    signIn();
    Buffs::addBuff(kMe, 30, kNow);
    Buffs::addBuff(kMe, 8, kNow);
    Buffs::addBuff(kMe, 21, kNow);
    // An uncatalogued card has no indelible flag to protect it, so clearing takes it along.
    Buffs::addBuff(kMe, 77, kNow);
    QSignalSpy shown(Buffs::notifier(), &BuffsNotifier::ownBuffsShown);
    Buffs::clearBuffs(kMe);
    ASSERT_TRUE(Buffs::getBuffs(kMe));
    EXPECT_EQ(*Buffs::getBuffs(kMe), (BuffMap{{30, kNow}}));
    const CardPtr still = Buffs::isBuff(kMe, Cards::DEATH);
    ASSERT_TRUE(still);
    // Cards 8 and 30 share the action; type 30 proves that the survivor answers and is still in
    // force.
    EXPECT_EQ(still->type, 30);
    EXPECT_FALSE(Buffs::mirrowApp());
    ASSERT_EQ(shown.count(), 1);
    // Clearing sends an absent map even though card 30 stays recorded, unlike delBuff, which sends
    // an empty one.
    EXPECT_FALSE(shown.at(0).at(0).value<std::optional<BuffMap>>());
}

// ---- derived values ----

TEST_F(BuffsTest, EnergyBonusCountsOwnBuffsInForceOnly)
{
    Buffs::setLists({}, {{u"23"_s, kNow}});
    EXPECT_DOUBLE_EQ(Buffs::energyBonus(kOther), 1); // global buffs do not count
    Buffs::addBuff(kOther, 20, kNow);
    EXPECT_DOUBLE_EQ(Buffs::energyBonus(kOther), 2);
    // The age is exactly D, so the buff is recorded but out of force and its factor 3 is left out.
    Buffs::addBuff(kOther, 23, kNow - D); // expired
    EXPECT_DOUBLE_EQ(Buffs::energyBonus(kOther), 2);
    Buffs::addBuff(kOther, 23, kNow);
    // Adding card 23 again renews its start, and the factors multiply: 2 * 3 = 6.
    EXPECT_DOUBLE_EQ(Buffs::energyBonus(kOther), 6);
}

TEST_F(BuffsTest, ProtectionProductAndHarm)
{
    EXPECT_FALSE(Buffs::getBonuses(kOther));
    Buffs::addBuff(kOther, 8, kNow);
    EXPECT_FALSE(Buffs::getBonuses(kOther)); // a product of 1 is none
    Buffs::addBuff(kOther, 14, kNow);
    Buffs::addBuff(kOther, 15, kNow);
    ASSERT_TRUE(Buffs::getBonuses(kOther));
    // 0.5 * 0.8; card 8 has no protection value and leaves the product alone.
    EXPECT_DOUBLE_EQ(Buffs::getBonuses(kOther)->protection, 0.4);
    EXPECT_TRUE(Buffs::hasBadBuff(kOther));
    // getBonuses follows the clock, while hasBadBuff looks at what is recorded, so only the first
    // one changes here.
    at(kNow + 2 * D); // out of force but not pruned: still harmful
    EXPECT_FALSE(Buffs::getBonuses(kOther));
    EXPECT_TRUE(Buffs::hasBadBuff(kOther));
}

TEST_F(BuffsTest, GlobalBuffsRunOutAndAreDropped)
{
    Buffs::setLists({}, {{u"8"_s, kNow}, {u"9"_s, kNow + 5000}, {u"10"_s, kNow - 1}});
    EXPECT_TRUE(Buffs::isGlobalBuff(8));
    EXPECT_TRUE(Buffs::isGlobalBuff(9)); // no duration: only while it lies ahead
    EXPECT_FALSE(Buffs::isGlobalBuff(10));
    EXPECT_FALSE(Buffs::isGlobalBuff(14));
    const auto running = Buffs::getGlobalBuffs();
    ASSERT_TRUE(running);
    // Card 9 is missing although isGlobalBuff accepts it: a start that lies ahead is not enough to
    // be listed as running.
    EXPECT_EQ(*running, (BuffMap{{8, kNow}}));
    // Card 8 reaches its end here and the start of card 9 has passed, so nothing runs. No tick is
    // made, yet the stored map must be empty after the query.
    at(kNow + D);
    EXPECT_FALSE(Buffs::getGlobalBuffs());
    EXPECT_TRUE(Buffs::globalBuffs().empty());
}

TEST_F(BuffsTest, ServerListsReplaceTheMapsAndSkipBadEntries)
{
    Buffs::addBuff(kOther, 8, kNow);
    // The call replaces everything, so the earlier buff of kOther is gone. Entries are judged one
    // by one: a key that is no number and a start that is no number are skipped while card 8 of
    // the same user stays. A user whose value is not a map, or is an empty one, gets no map.
    Buffs::setLists(
        {{u"u1"_s, card({{u"8"_s, kNow}, {u"x"_s, kNow}, {u"9"_s, QStringLiteral("soon")}})},
         {u"u2"_s, QVariant(5)},
         {u"u3"_s, QVariantMap()}},
        {{u"14"_s, kNow}, {u"15"_s, QVariant()}});
    EXPECT_FALSE(Buffs::getBuffs(kOther));
    ASSERT_TRUE(Buffs::getBuffs(QStringLiteral("u1")));
    EXPECT_EQ(*Buffs::getBuffs(QStringLiteral("u1")), (BuffMap{{8, kNow}}));
    EXPECT_FALSE(Buffs::getBuffs(QStringLiteral("u2")));
    EXPECT_FALSE(Buffs::getBuffs(QStringLiteral("u3")));
    EXPECT_EQ(Buffs::globalBuffs(), (BuffMap{{14, kNow}}));
}

// ---- VIP as a buff ----

TEST_F(BuffsTest, VipExpiryIsABuffOfTheVipCard)
{
    const double month = 30 * 86400000.0;
    const UserPtr user = User::make(kOther);
    user->setVip(kNow + 1000);
    ASSERT_TRUE(Buffs::getBuffs(kOther));
    // The start is counted back from the expiry by the thirty days of the card, so the buff ends
    // exactly when VIP does: it started at kNow + 1000 - 2592000000.
    EXPECT_EQ(*Buffs::getBuffs(kOther), (BuffMap{{Cards::VIP, kNow + 1000 - month}}));
    user->setVip(0);
    EXPECT_FALSE(Buffs::getBuffs(kOther));

    // An expiry already passed still records the buff, out of force, pruned by the next tick.
    user->setVip(kNow - 1);
    ASSERT_TRUE(Buffs::getBuffs(kOther));
    // The start is kNow - 1 - month, so the age is one millisecond above the duration, just enough
    // for the tick to drop it.
    Buffs::tickGame(kNow);
    EXPECT_FALSE(Buffs::getBuffs(kOther));

    Cards::importCards({}); // no VIP card: no buff
    user->setVip(kNow + 5000);
    EXPECT_FALSE(Buffs::getBuffs(kOther));
}

} // namespace
