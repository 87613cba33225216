/*
 * Throws randomly shaped data at the two places where server objects enter: user records and
 * presence feeds. anyValue() builds values of many types, nested up to a limit, and the tests put
 * them under known keys. Results are not compared with expected values; instead the rules that
 * must hold for whatever came in are asserted after each round.
 */
#include "ModelsFixture.h"

#include <QRandomGenerator>

using namespace lumo;
using lumo::test::ModelsTest;
using lumo::test::registeredId;

namespace {

// Any value the decoder can hand over, nested a little.
QVariant anyValue(QRandomGenerator& rng, int depth = 0)
{
    // The last two choices build containers. Beyond depth 2 the bound drops from 11 to 9, which
    // leaves plain values only and ends the recursion.
    switch (rng.bounded(depth > 2 ? 9 : 11)) {
    case 0:
        return QVariant();
    case 1:
        return QVariant::fromValue(nullptr);
    case 2:
        return rng.bounded(2) == 1;
    case 3:
        return int(rng.generate());
    case 4:
        return std::numeric_limits<double>::quiet_NaN();
    case 5:
        return rng.bounded(2) ? std::numeric_limits<double>::infinity() : -1e300;
    case 6:
        // Up to 39 copies of one character. The range ends below the surrogates, so a lone half of
        // a pair cannot occur.
        return QString(int(rng.bounded(40)), QChar(char16_t(rng.bounded(0x30, 0xD7FF))));
    case 7:
        // A null string still has the string type, unlike the invalid and null values above.
        return QString();
    case 8:
        return rng.generateDouble() * 4e12;
    case 9: {
        QVariantList l;
        for (quint32 i = 0, n = rng.bounded(6); i < n; ++i)
            l.append(anyValue(rng, depth + 1));
        return l;
    }
    default: {
        QVariantMap m;
        // These are keys that a user object uses too, so nested maps look partly like real data.
        for (const char* k : {"claimRating", "showcase", "rq", "x"})
            if (rng.bounded(2))
                m.insert(QString::fromLatin1(k), anyValue(rng, depth + 1));
        return m;
    }
    }
}

// Server user objects of every shape keep the record's invariants.
TEST_F(ModelsTest, UserObjectsOfAnyShapeKeepTheRecordSound)
{
    // The fixed seed gives the same sequence on each run, so a failing round can be repeated.
    QRandomGenerator rng(7);
    const char* keys[] = {"fid",     "experience",  "lang",     "country", "sex",
                          "name",    "birthday",    "photo",    "avatar",  "vip",
                          "storage", "claimRating", "showcase", "rq"};
    User::setExpToLvl({0, 100, 300});
    for (int round = 0; round < 3000; ++round) {
        QVariantMap o;
        for (const char* k : keys) {
            // Zero comes up once in three, so about two thirds of the keys are present and missing
            // keys are covered too.
            if (rng.bounded(3))
                o.insert(QString::fromLatin1(k), anyValue(rng));
        }
        // 3000 rounds share 50 ids, so each id is built 60 times from different data.
        const UserPtr u = User::createFromGAE(o, registeredId('s', round % 50));
        ASSERT_FALSE(u->name().isEmpty());
        ASSERT_LE(u->name().size(), User::MAX_NAME_LENGTH);
        ASSERT_NE(u->claimRating(), 0);
        ASSERT_GE(u->age(), 3);
        ASSERT_FALSE(u->lang().isEmpty());
        // The request info is either absent or has a city level above zero.
        ASSERT_TRUE(!u->rqinfo() || u->rqinfo()->cityLevel > 0);
        ASSERT_GE(u->lvl(), 0);
    }
}

TEST_F(ModelsTest, PresenceFeedsOfAnyShapeLeaveOnlyTextIdsOnline)
{
    QRandomGenerator rng(11);
    for (int round = 0; round < 500; ++round) {
        QVariantMap feed;
        for (quint32 r = 0, n = rng.bounded(8); r < n; ++r)
            feed.insert(QString::number(r), anyValue(rng));
        // The time stays finite but may be any size up to 1e13, and the total may be negative.
        Online::newUpdateOnlineUsers(feed, rng.generateDouble() * 1e13, int(rng.generate()), {});
        // Ids come from random lists, where empty strings do occur, so they have to be filtered
        // out on the way in.
        for (const QString& id : Online::onlineList())
            ASSERT_FALSE(id.isEmpty());
        ASSERT_TRUE(std::isfinite(Server::time()));
    }
}

} // namespace
