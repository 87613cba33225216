/*
 * Checks energy prices, the periodic tick and the buff multiplier, which live in the static state
 * of EnergyCosts. The tests load prices with importCosts() or cards with Cards::importCards()
 * first, then compare results with sums worked out by hand. tick() counts energy as spent rather
 * than left, so 0 is a full reserve and the bar's maximum an exhausted one. A card with positive
 * energy therefore lowers the number and one with negative energy raises it.
 */
#include "GameFixture.h"

using namespace lumo;
using namespace Qt::StringLiterals;
using namespace lumo::test;

namespace {

class EnergyCostsTest : public GameTest {};

const QVariantMap kCosts{{u"SEND_MESSAGE"_s, 2},      {u"PRIVATE_MESSAGE"_s, 3},
                         {u"SEND_MESSAGE_ROOM"_s, 2}, {u"USE_CARD"_s, 9},
                         {u"RECOVERY"_s, 5},          {u"CALL_USER"_s, 10},
                         {u"SEND_LIKE"_s, 3}};

TEST_F(EnergyCostsTest, ImportReadsTheSevenPrices)
{
    // The rows share the same statics, so the zeros of the second row also prove that an import
    // overwrites the prices left by the first. Numbers are cut toward zero: 2.9 becomes 2 and -1.5
    // becomes -1. The text "5" is not converted and gives 0.
    const struct {
        QString name;
        QVariantMap costs;
        std::array<int, 7> expected; // in the order of the fields
    } rows[] = {
        {u"all present"_s, kCosts, {2, 3, 2, 9, 5, 10, 3}},
        {u"fractions cut, missing and wrong-typed are 0"_s,
         {{u"SEND_MESSAGE"_s, 2.9},
          {u"RECOVERY"_s, u"5"_s},
          {u"SEND_LIKE"_s, -1.5},
          {u"other"_s, 4}},
         {2, 0, 0, 0, 0, 0, -1}},
    };
    for (const auto& row : rows) {
        EnergyCosts::importCosts(row.costs);
        const std::array<int, 7> got{EnergyCosts::SEND_MESSAGE,      EnergyCosts::PRIVATE_MESSAGE,
                                     EnergyCosts::SEND_MESSAGE_ROOM, EnergyCosts::USE_CARD,
                                     EnergyCosts::RECOVERY,          EnergyCosts::CALL_USER,
                                     EnergyCosts::SEND_LIKE};
        EXPECT_EQ(got, row.expected) << qPrintable(row.name);
    }
}

TEST_F(EnergyCostsTest, TickRecoversThenAppliesBuffEnergyWithinTheBar)
{
    Cards::importCards({{u"1"_s, card({{u"duration"_s, 60000}, {u"energy"_s, 20}})},
                        {u"2"_s, card({{u"duration"_s, 60000}, {u"energy"_s, -50}})},
                        {u"3"_s, card({{u"duration"_s, 60000}, {u"energy"_s, 500}})},
                        {u"4"_s, card({{u"duration"_s, 60000}})}});
    // Recovery comes off first, then the buffs' energy, and the result stays within 0..max. Spent
    // 90 with card 2 gives 90 - 5 + 50 = 135, held at 100; spent 10 with card 1 gives 10 - 5 - 20
    // = -15, held at 0. In the row with the int limits the difference does not fit in an int, so
    // it must not be computed in one.
    const struct {
        QString name;
        int recovery;
        int spent;
        int max;
        BuffMap buffs;
        int expected;
    } rows[] = {
        {u"equal to recovery leaves 0"_s, 5, 5, 100, {}, 0},
        {u"one above recovery"_s, 5, 6, 100, {}, 1},
        {u"a giving card ends at 0"_s, 5, 10, 100, {{1, kNow}}, 0},
        {u"a draining card is capped at the bar"_s, 5, 90, 100, {{2, kNow}}, 100},
        {u"from 0 a drain of 50"_s, 0, 0, 100, {{2, kNow}}, 50},
        {u"a huge gift is held at 0"_s, 5, 0, 100, {{3, kNow}}, 0},
        {u"cards without energy or outside the catalogue change nothing"_s,
         5,
         30,
         100,
         {{4, kNow}, {77, kNow}},
         25},
        {u"reported above the bar is held at it"_s, 5, 500, 100, {}, 100},
        {u"reported below 0"_s, 5, -40, 100, {}, 0},
        {u"a negative recovery cannot overflow"_s,
         std::numeric_limits<int>::min(),
         std::numeric_limits<int>::max(),
         100,
         {},
         100},
        {u"a bar below 0 reads as empty"_s, 5, 50, -10, {{2, kNow}}, 0},
    };
    for (const auto& row : rows) {
        // tick() takes the recovery from this static rather than from an argument, so it has to be
        // set before each call.
        EnergyCosts::RECOVERY = row.recovery;
        EXPECT_EQ(EnergyCosts::tick(row.spent, row.max, &row.buffs), row.expected)
            << qPrintable(row.name);
    }
}

TEST_F(EnergyCostsTest, PricesWithMyEnergyCostBuff)
{
    EnergyCosts::importCosts(kCosts);
    // A like with SEND_LIKE 3 and a bonus of 1.5: refused below 4.5, spends the sum cut.
    EXPECT_FALSE(EnergyCosts::canLike(4, 1.5));
    EXPECT_TRUE(EnergyCosts::canLike(5, 1.5));
    EXPECT_EQ(EnergyCosts::spentAfterLike(3, 1.5), 7);
    // In my own room with no buffs a line costs 1; elsewhere with 10 viewers 2 + 3 = 5.
    EXPECT_EQ(EnergyCosts::roomMessageCost(true, 40, 1), 1);
    EXPECT_EQ(EnergyCosts::roomMessageCost(false, 10, 1), 5);
    EXPECT_EQ(EnergyCosts::roomMessageCost(false, 10, 1.5), 8); // 7.5 rounds up
    EXPECT_EQ(EnergyCosts::privateMessageCost(1.5), 5);         // 4.5 rounds up
    EXPECT_FALSE(EnergyCosts::canSendPrivate(4, 1.5));
    // 2 times 1.5 is exactly 3, and having just the price is enough.
    EXPECT_TRUE(EnergyCosts::canSendMessage(3, 1.5));
    EXPECT_FALSE(EnergyCosts::canSendMessage(2, 1.5));
    // A call ignores the multiplier.
    EXPECT_TRUE(EnergyCosts::canCall(10));
    EXPECT_FALSE(EnergyCosts::canCall(9));
}

TEST_F(EnergyCostsTest, BonusIsMyOwnBuffsMultiplier)
{
    EXPECT_DOUBLE_EQ(EnergyCosts::bonus(), 1); // nobody signed in
    Cards::importCards({{u"20"_s, card({{u"duration"_s, 60000}, {u"energyCost"_s, 1.5}})}});
    signIn();
    // The buff starts at the server time set by the fixture and its card lasts 60000, so it is
    // still running when bonus() is read.
    Buffs::addBuff(kMe, 20, kNow);
    EXPECT_DOUBLE_EQ(EnergyCosts::bonus(), 1.5);
}

} // namespace
