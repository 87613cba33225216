/*
 * Covers the ban price tiers: how UsersBun builds them from a loosely typed map, when they report
 * changes, and what banCost() charges. A tier that was not sent stays null, while one sent with
 * unusable contents exists and reads zero, so callers must check the pointer before using a tier.
 */
#include "module/channels/UsersBun.h"

#include <cmath>

#include <gtest/gtest.h>

using namespace lumo;

namespace {

QVariantMap tier(QVariant cost, QVariant time)
{
    return {{QStringLiteral("cost"), cost}, {QStringLiteral("time"), time}};
}

TEST(UsersBun, TiersAToEAreReadAndOthersIgnored)
{
    // Fractions are cut, so 300.7 reads as 300. Keys must match a tier name exactly: "f" and "aa"
    // are dropped.
    const UsersBun bun({{QStringLiteral("a"), tier(100, 60)},
                        {QStringLiteral("b"), tier(200, 120)},
                        {QStringLiteral("c"), tier(300.7, 180)},
                        {QStringLiteral("d"), tier(400, 240)},
                        {QStringLiteral("e"), tier(500, 300)},
                        {QStringLiteral("f"), tier(9, 9)},
                        {QStringLiteral("aa"), tier(9, 9)}});
    const int costs[] = {100, 200, 300, 400, 500};
    UsersBanElement* const tiers[] = {bun.a(), bun.b(), bun.c(), bun.d(), bun.e()};
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(tiers[i]) << i;
        EXPECT_EQ(tiers[i]->cost(), costs[i]);
        EXPECT_EQ(tiers[i]->time(), 60 * (i + 1));
    }
    EXPECT_FALSE(bun.tier(QStringLiteral("f")));
}

TEST(UsersBun, LeftOutTierStaysNoneAndBadEntriesReadZero)
{
    // A number sent as text is not parsed, so "100" costs 0, and an invalid time reads 0 as well.
    // Entry b is no map yet still creates a tier, unlike c and e, which are absent.
    const UsersBun bun({{QStringLiteral("a"), tier(QStringLiteral("100"), QVariant())},
                        {QStringLiteral("b"), QStringLiteral("not a map")}});
    ASSERT_TRUE(bun.a());
    EXPECT_EQ(bun.a()->cost(), 0);
    EXPECT_EQ(bun.a()->time(), 0);
    ASSERT_TRUE(bun.b());
    EXPECT_EQ(bun.b()->cost(), 0);
    EXPECT_FALSE(bun.c());
    EXPECT_FALSE(bun.e());

    const UsersBanElement empty;
    EXPECT_EQ(empty.cost(), 0);
    EXPECT_EQ(empty.time(), 0);
}

TEST(UsersBun, FieldsNotifyOnlyRealChanges)
{
    UsersBanElement e(tier(10, 20));
    QStringList seen;
    QObject::connect(&e, &UsersBanElement::fieldChanged, &e,
                     [&](const QString& f, const QVariant& o, const QVariant& n) {
                         seen.append(f + u':' + o.toString() + u'>' + n.toString());
                     });
    // Setting the current value again, as here and with the time of 20, must stay silent; only 10
    // to 15 and 20 to 25 are reported.
    e.setCost(10);
    e.setCost(15);
    e.setTime(20);
    e.setTime(25);
    EXPECT_EQ(seen, (QStringList{QStringLiteral("cost:10>15"), QStringLiteral("time:20>25")}));

    UsersBun bun;
    int changes = 0;
    QObject::connect(&bun, &UsersBun::cChanged, &bun, [&] { ++changes; });
    auto element = std::make_shared<UsersBanElement>(tier(1, 2));
    bun.setTier(QStringLiteral("c"), element);
    // The same pointer a second time is no change, so the counter stays at 1.
    bun.setTier(QStringLiteral("c"), element);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(bun.c(), element.get());
}

} // namespace

namespace {

struct CostCase {
    const char* label;
    bool moderator;
    bool discount;
    double factor;
    int expected;
    // GoogleTest finds this by argument-dependent lookup and prints the label instead of the raw
    // bytes of the struct.
    friend void PrintTo(const CostCase& c, std::ostream* os) { *os << c.label; }
};

class BanCost : public ::testing::TestWithParam<CostCase> {};

TEST_P(BanCost, ModeratorsPayNothingAndTheDiscountIsCut)
{
    const UsersBanElement tier({{QStringLiteral("cost"), 125}, {QStringLiteral("time"), 60}});
    const CostCase& c = GetParam();
    EXPECT_EQ(UsersBun::banCost(tier, c.moderator, c.discount, c.factor), c.expected);
}

// With a cost of 125, the factor 0.7 gives 87.5, cut to 87. A moderator pays 0 with or without the
// discount, and a NaN factor leaves the full 125. Labels become part of the test names, so they
// must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Cases, BanCost,
                         ::testing::Values(CostCase{"Full", false, false, 0.7, 125},
                                           CostCase{"Discounted", false, true, 0.7, 87},
                                           CostCase{"Moderator", true, true, 0.7, 0},
                                           CostCase{"ModeratorFull", true, false, 0.7, 0},
                                           CostCase{"NoFactorFromServer", false, true, std::nan(""),
                                                    125}),
                         [](const auto& info) { return std::string(info.param.label); });

} // namespace
