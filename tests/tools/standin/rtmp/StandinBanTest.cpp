#include "RtmpStandin.h"
#include "Wait.h"
#include "platform/rtmp/Connection.h"

#include <optional>

#include <gtest/gtest.h>

using zb::amf::Value;
using zb::standin::RtmpStandin;
using zb::test::waitUntil;

namespace {

const QString kMarta = QStringLiteral("a00000000000000000000000000000a1");     // 250 coins, x2 exp
const QString kModerator = QStringLiteral("c00000000000000000000000000000c1"); // 10 coins
const QString kTarget = QStringLiteral("b00000000000000000000000000000b1");

// A raw client on the stand-in's main connection, signed in by the session in its connect
// object, so nothing of the module's own rules stands between the command and the stand-in.
class StandinBan : public ::testing::Test {
protected:
    // Both start-up calls feed one counter, because signing in needs only to know that both have
    // come, not what they carried.
    StandinBan()
    {
        EXPECT_TRUE(standin.listen());
        main.setObjectEncoding(zb::rtmp::Encoding::Amf3);
        main.setClient(&client);
        client.add(QStringLiteral("responseFMS"), [this](const zb::rtmp::Args& a) {
            messages.push_back(a.at(0));
            return Value();
        });
        for (const char* name : {"connectedToAms", "loginned"})
            client.add(QString::fromLatin1(name), [this](const zb::rtmp::Args&) {
                ++arrivals;
                return Value();
            });
    }
    // Complete after two arrivals: the start data and the log-in. The counter is not reset here,
    // so a test that signs in again must set it to 0 first, or the old 2 would end the wait at
    // once.
    bool signIn(const QString& session)
    {
        const Value object = Value::object({{QStringLiteral("langGroup"), Value("en")},
                                            {QStringLiteral("session"), Value(session)},
                                            {QStringLiteral("gen"), Value(49.0)},
                                            {QStringLiteral("launcPlatform"), Value("and")}});
        main.connectTo(standin.mainUrl() + QStringLiteral("nolt"), {object});
        return waitUntil([&] { return arrivals >= 2; });
    }
    void goInRoom(const QString& room)
    {
        // An empty name is sent as null, which puts the caller outside all rooms.
        main.call(QStringLiteral("goInRoom"), {}, {room.isEmpty() ? Value::null() : Value(room)});
    }
    std::optional<bool> checkDiscount()
    {
        // Stays empty if no answer comes in time, which keeps silence apart from a "no". A result
        // that is not a bool counts as false.
        std::optional<bool> answer;
        zb::rtmp::Responder r;
        r.result = [&](const Value& v) { answer = v.isBool() && v.toBool(); };
        main.call(QStringLiteral("checkDiscount"), std::move(r), {Value(kTarget)});
        waitUntil([&] { return answer.has_value(); });
        return answer;
    }
    // The client's whole say: target, discount wish, target record and tier.
    Value ban(const QString& target, bool wish, const QString& tier)
    {
        // Remembering the count means that only a message newer than this command ends the wait,
        // not one left by an earlier ban.
        const size_t before = messages.size();
        main.call(QStringLiteral("usersBun"), {},
                  {Value(target), Value(wish),
                   Value::object({{QStringLiteral("iid"), Value(target)},
                                  {QStringLiteral("experience"), Value::integer(5)},
                                  {QStringLiteral("name"), Value("Bo")}}),
                   Value(tier)});
        // On a timeout the caller gets a default Value, which fails its isObject check or yields
        // no expected field.
        if (!waitUntil([&] { return messages.size() > before; }, 5000))
            return Value();
        return messages.back();
    }

    RtmpStandin standin;
    zb::rtmp::Connection main;
    zb::rtmp::ClientObject client;
    std::vector<Value> messages;
    int arrivals = 0;
};

struct DiscountRow {
    const char* name;
    QString room;
    std::optional<bool> script;
    bool answer;
};

TEST_F(StandinBan, DiscountOnlyInTheCallersOwnRoom)
{
    ASSERT_TRUE(signIn(QStringLiteral("sess-user-1")));
    // The id at the front of a room name decides whose room it is. A name starting with the
    // caller's id counts as its own, also with a private suffix, while the caller's id at the end
    // does not help.
    const DiscountRow rows[] = {
        {"outside rooms", QString(), {}, false},
        {"own room", kMarta, {}, true},
        {"own private room", kMarta + QStringLiteral("_0_x_") + kTarget, {}, true},
        {"another's room", kTarget, {}, false},
        {"another's room with the caller in it",
         kTarget + QStringLiteral("_0_x_") + kMarta,
         {},
         false},
        {"scripted yes in another's room", kTarget, true, true},
        {"scripted no in the own room", kMarta, false, false},
    };
    for (const DiscountRow& r : rows) {
        // Set for every row, so that an empty script also clears the override of the row before.
        standin.scriptDiscount(r.script);
        goInRoom(r.room);
        EXPECT_EQ(checkDiscount(), std::optional<bool>(r.answer)) << r.name;
    }
    EXPECT_EQ(standin.catalogueFaultCount(), 0);
}

// The last four fields hold the expected figures after a successful ban. In rows that are refused
// they are zeros that the test does not compare.
struct BanRow {
    const char* name;
    const char* session;
    QString room;
    bool wish;
    const char* tier;
    const char* bannedBefore; // nobody, "buyer" or "target"
    QString target;
    // the stand-in's answer
    const char* resp;
    int realCost, coins, experience;
    bool discount;
};
// GoogleTest finds this by argument lookup and prints the row's name on failure, where it would
// otherwise dump the bytes of the struct.
void PrintTo(const BanRow& r, std::ostream* os)
{
    *os << r.name;
}

class StandinBanPrice : public StandinBan, public ::testing::WithParamInterface<BanRow> {};

// Whatever the client wishes, the stand-in charges by its own tariffs, room and rights.
TEST_P(StandinBanPrice, ChargesItsOwnFigures)
{
    const BanRow& r = GetParam();
    ASSERT_TRUE(signIn(QString::fromLatin1(r.session)));
    // The std::string makes this a comparison of text; two const char pointers would be compared
    // by address.
    const QString buyer = r.session == std::string("sess-moderator-1") ? kModerator : kMarta;
    if (r.bannedBefore == std::string("buyer"))
        standin.setBanned(buyer, true);
    if (r.bannedBefore == std::string("target"))
        standin.setBanned(r.target, true);
    // Read before the ban, as the yardstick for refused rows: their balance must end where it
    // started.
    const RtmpStandin::Account start = standin.account(buyer);
    goInRoom(r.room);

    const Value answer = ban(r.target, r.wish, QString::fromLatin1(r.tier));
    ASSERT_TRUE(answer.isObject()) << "tryBunResp";
    EXPECT_EQ(answer[u"type"].toString(), QStringLiteral("tryBunResp"));
    EXPECT_EQ(answer[u"resp"].toString(), QString::fromLatin1(r.resp));
    const bool bought = r.resp == std::string("scssBun");
    if (bought) {
        EXPECT_EQ(answer[u"realCost"].toInteger(), r.realCost);
        EXPECT_EQ(answer[u"discount"].toBool(), r.discount);
        EXPECT_EQ(answer[u"coins"].toInteger(), r.coins);
        EXPECT_EQ(answer[u"experience"].toInteger(), r.experience);
        EXPECT_TRUE(standin.banned(r.target));
    } else {
        // A refusal must not carry a price at all, not even a price of 0.
        EXPECT_FALSE(answer[u"realCost"].isNumber());
    }
    EXPECT_EQ(standin.account(buyer).coins, bought ? r.coins : start.coins) << "balance kept";
    EXPECT_EQ(standin.catalogueFaultCount(), 0);
}

// Experience grows by the price times the multiplier. Tier c at full price leaves 250 - 75 = 175
// coins and 120 + 75 * 2 = 270 experience. The discount halves 75 to 37, rounded down, giving 213
// coins and 120 + 74 = 194. It needs both the wish and the caller's own room. Tier e costs 300,
// more than the 250 at hand. The moderator is charged 0 and keeps 10 coins.
INSTANTIATE_TEST_SUITE_P(
    Rules, StandinBanPrice,
    ::testing::Values(
        // Marta: 250 coins, 120 experience, multiplier 2; tariffs a 10, b 30, c 75, d 150, e 300
        BanRow{"WishOutsideRoomsIsIgnored", "sess-user-1", QString(), true, "c", "", kTarget,
               "scssBun", 75, 175, 270, false},
        BanRow{"OwnRoomWithWishHalves", "sess-user-1", kMarta, true, "c", "", kTarget, "scssBun",
               37, 213, 194, true},
        BanRow{"OwnRoomWithoutWishFullPrice", "sess-user-1", kMarta, false, "c", "", kTarget,
               "scssBun", 75, 175, 270, false},
        BanRow{"WishInAnothersRoomIsIgnored", "sess-user-1", kTarget, true, "b", "", kTarget,
               "scssBun", 30, 220, 180, false},
        BanRow{"TooDearForTheBalance", "sess-user-1", QString(), false, "e", "", kTarget, "noMoney",
               0, 0, 0, false},
        BanRow{"TargetIsAModerator", "sess-user-1", QString(), false, "a", "", kModerator,
               "itsAdmin", 0, 0, 0, false},
        BanRow{"TargetAlreadyBanned", "sess-user-1", QString(), false, "a", "target", kTarget,
               "nowBunn", 0, 0, 0, false},
        BanRow{"BuyerIsBanned", "sess-user-1", QString(), false, "a", "buyer", kTarget, "cantBun",
               0, 0, 0, false},
        BanRow{"ModeratorPaysNothing", "sess-moderator-1", QString(), false, "e", "", kTarget,
               "scssBun", 0, 10, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A second ban of the same target is refused, and the coins of the first stay spent.
TEST_F(StandinBan, BalanceCarriesOverAndATargetIsBannedOnce)
{
    ASSERT_TRUE(signIn(QStringLiteral("sess-user-1")));
    // Tier d leaves 250 - 150 = 100. Tier a at 10 would still be affordable, so the second refusal
    // is due to the existing ban. The third asks 150 for a fresh target, which 250 would have
    // covered but 100 does not.
    EXPECT_EQ(ban(kTarget, false, QStringLiteral("d"))[u"coins"].toInteger(), 100);
    EXPECT_EQ(ban(kTarget, false, QStringLiteral("a"))[u"resp"].toString(), u"nowBunn");
    EXPECT_EQ(ban(QStringLiteral("g1d2e3"), false, QStringLiteral("d"))[u"resp"].toString(),
              u"noMoney");
    EXPECT_EQ(standin.account(kMarta).coins, 100);
}

// A local ban is a moderator's: anybody else gets no answer, and nothing is banned.
TEST_F(StandinBan, LocalBanOnlyFromAModerator)
{
    const struct {
        const char* session;
        bool answered;
    } rows[] = {{"sess-user-1", false}, {"sess-moderator-1", true}};
    // One connection serves both rows, so each pass drops the records, the arrival count and the
    // old connection before signing in again.
    for (const auto& r : rows) {
        messages.clear();
        arrivals = 0;
        main.close();
        ASSERT_TRUE(signIn(QString::fromLatin1(r.session))) << r.session;
        main.call(
            QStringLiteral("universalSendAdmin"), {},
            {Value::object({{QStringLiteral("checkId"), Value(kTarget)}}), Value("localBan")});
        // A later command's answer shows the stand-in has dealt with the local ban.
        ASSERT_TRUE(checkDiscount().has_value()) << r.session;
        // Checked only after the discount answer is back. Without that wait an empty list could
        // simply mean that the message had not arrived yet.
        ASSERT_EQ(messages.size(), r.answered ? 1u : 0u) << r.session;
        if (r.answered) {
            EXPECT_EQ(messages.front()[u"type"].toString(), u"scssLocalBan");
            EXPECT_EQ(messages.front()[u"iid"].toString(), kTarget);
        }
    }
    // Refusals add up over both rows, so exactly one means that the ordinary user was refused and
    // the moderator was not.
    ASSERT_EQ(standin.refusals().size(), 1u);
    EXPECT_EQ(standin.refusals().front().command, QStringLiteral("universalSendAdmin"));
    EXPECT_EQ(standin.catalogueFaultCount(), 0);
}

} // namespace
