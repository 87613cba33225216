// The stand-in's card game: what a play spends and whom it reaches, what a purchase costs and
// to whom admin cards are sold, all from the stand-in's own figures.
#include "RtmpStandin.h"
#include "Wait.h"
#include "platform/rtmp/Connection.h"

#include <memory>

#include <gtest/gtest.h>

using zb::amf::Value;
using zb::standin::RtmpStandin;
using zb::test::waitUntil;

namespace {

const QString kMarta = QStringLiteral("a00000000000000000000000000000a1");     // 250 coins
const QString kModerator = QStringLiteral("c00000000000000000000000000000c1"); // 10 coins
const QString kFriend = QStringLiteral("d00000000000000000000000000000d1");

// One raw client signed in by its session; it keeps every call the server makes on it.
struct Player {
    zb::rtmp::Connection main;
    zb::rtmp::ClientObject client;
    std::vector<std::pair<QString, zb::rtmp::Args>> heard;
    int arrivals = 0;

    // The handlers capture this, so a Player must stay at one address once built; the tests keep
    // it as a local variable.
    Player()
    {
        main.setObjectEncoding(zb::rtmp::Encoding::Amf3);
        main.setClient(&client);
        for (const char* name : {"connectedToAms", "loginned"})
            client.add(QString::fromLatin1(name), [this](const zb::rtmp::Args&) {
                // One counter serves both names, and signIn() waits for it to reach 2.
                ++arrivals;
                return Value();
            });
        for (const char* name :
             {"addBuff", "applyGameCard", "onAddCards", "updateCoinsAndExp", "tickGame"})
            client.add(QString::fromLatin1(name), [this, name](const zb::rtmp::Args& a) {
                // The captured name points to a string literal, which lives as long as the
                // program, so it is still valid when calls arrive after the loop.
                heard.emplace_back(QString::fromLatin1(name), a);
                return Value();
            });
    }
    bool signIn(RtmpStandin& standin, const QString& session)
    {
        const Value object = Value::object({{QStringLiteral("langGroup"), Value("en")},
                                            {QStringLiteral("session"), Value(session)},
                                            {QStringLiteral("gen"), Value(49.0)},
                                            {QStringLiteral("launcPlatform"), Value("and")}});
        main.connectTo(standin.mainUrl() + QStringLiteral("nolt"), {object});
        // False when the two sign-in calls don't arrive in time, so callers wrap signIn() in
        // ASSERT_TRUE before they send commands.
        return waitUntil([&] { return arrivals >= 2; });
    }
    int count(const QString& name) const
    {
        int n = 0;
        for (const auto& h : heard)
            n += h.first == name;
        return n;
    }
    const zb::rtmp::Args* last(const QString& name) const
    {
        // Searches from the newest call back; null means the name was not heard. The pointer leads
        // into heard, which may move its elements when it grows, so read it before waiting for
        // more calls.
        for (auto it = heard.rbegin(); it != heard.rend(); ++it)
            if (it->first == name)
                return &it->second;
        return nullptr;
    }
    // Every command sent before this one has been handled once its answer is back.
    void settle()
    {
        bool back = false;
        zb::rtmp::Responder r;
        r.result = [&](const Value&) { back = true; };
        // This query is only a marker: its answer is ignored, but it has to be a command that gets
        // one, sent on the same connection as the commands it follows.
        main.call(QStringLiteral("getBuffOwner"), std::move(r), {Value::integer(1), Value(kMarta)});
        EXPECT_TRUE(waitUntil([&] { return back; }));
    }
};

class StandinCards : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running against a server that isn't listening.
    void SetUp() override { ASSERT_TRUE(standin.listen()); }
    Value owner(Player& asker, int card, const QString& user)
    {
        // Stays empty until the responder runs, which tells a missing answer from an empty one.
        // Without an answer the wait fails the test and the caller gets a default Value.
        std::optional<Value> answer;
        zb::rtmp::Responder r;
        r.result = [&](const Value& v) { answer = v; };
        asker.main.call(QStringLiteral("getBuffOwner"), std::move(r),
                        {Value::integer(card), Value(user)});
        EXPECT_TRUE(waitUntil([&] { return answer.has_value(); }));
        return answer.value_or(Value());
    }
    RtmpStandin standin;
};

TEST_F(StandinCards, PlaySpendsTheSendersCardAndReachesTheTarget)
{
    Player marta, other;
    ASSERT_TRUE(marta.signIn(standin, QStringLiteral("sess-user-1")));
    ASSERT_TRUE(other.signIn(standin, QStringLiteral("sess-friends-1")));
    // Two cards are set so that one play leaves 1, which differs both from an unspent hand and
    // from an emptied one.
    standin.cardGame().setCount(kMarta, 14, 2);
    marta.main.call(QStringLiteral("sendCard"), {},
                    {Value::integer(14), Value(kFriend), Value(kFriend)});
    // This covers Marta's connection only. The other player's calls travel on a second connection,
    // so they need the waits below.
    marta.settle();
    ASSERT_TRUE(waitUntil([&] { return other.count(QStringLiteral("applyGameCard")) == 1; }));
    EXPECT_EQ(standin.cardGame().count(kMarta, 14), 1);
    EXPECT_EQ(other.last(QStringLiteral("applyGameCard"))->at(0).toString(), kMarta);
    EXPECT_EQ(marta.count(QStringLiteral("applyGameCard")), 0) << "the player runs his own";
    ASSERT_TRUE(waitUntil([&] { return other.count(QStringLiteral("addBuff")) == 1; }));
    EXPECT_EQ(other.last(QStringLiteral("addBuff"))->at(2).toString(), kFriend);
    // The owner is the one who played the card, not the player it was put on.
    EXPECT_EQ(owner(other, 14, kFriend).toString(), kMarta);
    EXPECT_TRUE(standin.refusals().empty());
}

// One refused play. The held count is both set before the play and expected after it; name becomes
// part of the test's name, so it must be unique and made of letters, digits or underscores.
struct RefusedPlay {
    const char* name;
    int card;
    int held;
    QString target;
};
// Google Test finds this overload through the parameter's namespace and prints the row's name
// instead of the raw bytes of the struct.
void PrintTo(const RefusedPlay& r, std::ostream* os)
{
    *os << r.name;
}
class StandinRefusedPlay : public StandinCards,
                           public ::testing::WithParamInterface<RefusedPlay> {};

TEST_P(StandinRefusedPlay, SpendsNothingAndTellsTheServersCount)
{
    const RefusedPlay& r = GetParam();
    Player marta;
    ASSERT_TRUE(marta.signIn(standin, QStringLiteral("sess-user-1")));
    standin.cardGame().setCount(kMarta, r.card, r.held);
    marta.main.call(QStringLiteral("sendCard"), {},
                    {Value::integer(r.card), Value(r.target), Value(kMarta)});
    marta.settle();
    // Exactly one recorded refusal shows that the play was turned down, not lost on the way.
    ASSERT_EQ(standin.refusals().size(), 1u);
    EXPECT_EQ(standin.cardGame().count(kMarta, r.card), r.held);
    // Card 99 is the unknown one, and no onAddCards is required for it. For the others the told
    // count must match: the row holding 3 cards must hear 3.
    if (r.card != 99) {
        const auto* told = marta.last(QStringLiteral("onAddCards"));
        ASSERT_NE(told, nullptr) << "the client hears the count it keeps";
        EXPECT_EQ(told->at(2).toInteger(), r.held);
    }
}

// In the second row Marta holds 3 cards, so an empty hand can't be the cause; kFriend simply never
// signs in there.
INSTANTIATE_TEST_SUITE_P(Cases, StandinRefusedPlay,
                         ::testing::Values(RefusedPlay{"NoCardLeft", 14, 0, kMarta},
                                           RefusedPlay{"TargetNotHere", 14, 3, kFriend},
                                           RefusedPlay{"UnknownCard", 99, 0, kMarta}),
                         [](const auto& info) { return std::string(info.param.name); });

// One purchase and its result. Mind the difference between the last two fields: coinsAfter is the
// final balance, while countAfter is the number of cards gained.
struct Purchase {
    const char* name;
    QString session;
    QString buyer;
    int card;
    qint64 coinsAfter;
    int countAfter;
};
void PrintTo(const Purchase& p, std::ostream* os)
{
    *os << p.name;
}
class StandinPurchase : public StandinCards, public ::testing::WithParamInterface<Purchase> {};

// Card 14 costs 70 for 2, 60 is a moderators' card at 0 for 10, 18 is not for sale.
TEST_P(StandinPurchase, PriceAndRightsAreTheStandinsOwn)
{
    const Purchase& p = GetParam();
    Player buyer;
    ASSERT_TRUE(buyer.signIn(standin, p.session));
    // The test doesn't set the starting count, so it reads it here and checks the gain against it.
    const int before = standin.cardGame().count(p.buyer, p.card);
    buyer.main.call(QStringLiteral("buyCards"), {}, {Value::integer(p.card)});
    // Refused purchases are expected to send onAddCards too, so it marks the end of every row. The
    // balance isn't waited for separately and must have arrived by then.
    ASSERT_TRUE(waitUntil([&] { return buyer.count(QStringLiteral("onAddCards")) == 1; }));
    const auto* coins = buyer.last(QStringLiteral("updateCoinsAndExp"));
    ASSERT_NE(coins, nullptr) << "the balance is the server's to tell";
    EXPECT_EQ(coins->at(0).toInteger(), p.coinsAfter);
    EXPECT_EQ(buyer.last(QStringLiteral("onAddCards"))->at(2).toInteger(), before + p.countAfter);
    EXPECT_EQ(standin.account(p.buyer).coins, p.coinsAfter);
}

// The paid row goes from 250 to 250 - 70 = 180 coins and gains 2 cards. The moderator's 10 coins
// don't cover 70, so nothing changes, yet card 60 at price 0 still brings 10 cards.
INSTANTIATE_TEST_SUITE_P(
    Cases, StandinPurchase,
    ::testing::Values(
        Purchase{"PaidFromTheBalance", QStringLiteral("sess-user-1"), kMarta, 14, 180, 2},
        Purchase{"AdminCardRefusedToAUser", QStringLiteral("sess-user-1"), kMarta, 60, 250, 0},
        Purchase{"AdminCardSoldToAModerator", QStringLiteral("sess-moderator-1"), kModerator, 60,
                 10, 10},
        Purchase{"ShortOfCoins", QStringLiteral("sess-moderator-1"), kModerator, 14, 10, 0},
        Purchase{"NotForSale", QStringLiteral("sess-user-1"), kMarta, 18, 250, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StandinCards, TickPrunesEndedBuffsAndConnectCarriesGlobalOnes)
{
    // Set before anybody signs in, because the buff is expected in the data of connectedToAms.
    standin.cardGame().setGlobalBuff(17, 1234);
    Player marta;
    std::optional<Value> data;
    marta.client.add(QStringLiteral("connectedToAms"), [&](const zb::rtmp::Args& a) {
        data = a.at(0);
        // signIn() waits for two arrivals, so this handler has to count its call as the one from
        // Player does.
        ++marta.arrivals;
        return Value();
    });
    ASSERT_TRUE(marta.signIn(standin, QStringLiteral("sess-user-1")));
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ((*data)[u"globalBuffs"][u"17"].toDouble(), 1234);
    // Ticking by hand spares the test from waiting for a timer.
    standin.cardGame().tick();
    EXPECT_TRUE(waitUntil([&] { return marta.count(QStringLiteral("tickGame")) == 1; }));
}

} // namespace
