/*
 * Tests an object that reads the tiers a to e, each with a cost and a time, from a variant map.
 * The cases cover good, left-out and malformed entries, and then the change signals, recorded
 * through connected lambdas to show that storing an equal value stays silent.
 */
#include "utils/sharedObjects/UsersBun.h"

#include <gtest/gtest.h>

namespace {

QVariantMap tier(QVariant cost, QVariant time)
{
    return {{QStringLiteral("cost"), cost}, {QStringLiteral("time"), time}};
}

TEST(UsersBun, TiersAToEAreReadAndOthersIgnored)
{
    // The cost 300.7 is expected as 300, so the fraction is cut; QVariant::toInt would round it to
    // 301. The keys f and aa carry well-formed maps, so their names alone keep them out.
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
    // Numbers are not parsed from text: the string 100 reads as 0, as does an invalid variant. An
    // entry that is no map still creates its tier, with zeros, whereas an absent key leaves a null
    // pointer.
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
    e.setCost(10);
    e.setCost(15);
    e.setTime(20);
    e.setTime(25);
    EXPECT_EQ(seen, (QStringList{QStringLiteral("cost:10>15"), QStringLiteral("time:20>25")}));

    UsersBun bun;
    int changes = 0;
    QObject::connect(&bun, &UsersBun::cChanged, &bun, [&] { ++changes; });
    // The same pointer is set twice, and the second time must not signal.
    auto element = std::make_shared<UsersBanElement>(tier(1, 2));
    bun.setTier(QStringLiteral("c"), element);
    bun.setTier(QStringLiteral("c"), element);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(bun.c(), element.get());
}

} // namespace
