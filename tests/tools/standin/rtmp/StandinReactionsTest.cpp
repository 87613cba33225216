// Likes, effects and drawings in a room: what the stand-in relays on the room's chat object,
// with its own prices and balances, and what it refuses.
#include "RtmpStandin.h"
#include "Wait.h"
#include "platform/rtmp/Connection.h"
#include "platform/rtmp/SharedObject.h"

#include <optional>

#include <gtest/gtest.h>

using zb::amf::Value;
using zb::standin::RtmpStandin;
using zb::test::waitUntil;

namespace {

// Sends likes, effects and drawings from one signed-in client and checks the relayed calls, the
// sender's balance and the recorded refusals. The fixture's constructor signs in, enters the room
// and joins its chat object, so each test starts with an empty relay list. send() delivers a
// command and returns its answer, if there is one; relayed copies arrive separately on the chat
// object and need their own wait. Tests for refusals wait briefly for a relay that must not come.
const QString kMarta = QStringLiteral("a00000000000000000000000000000a1"); // 250 coins, x2 exp
const QString kBroadcaster = QStringLiteral("d00000000000000000000000000000d1");
const QString kStranger = QStringLiteral("e00000000000000000000000000000e1");

// Marta's raw main connection, signed in, in the broadcaster's own room and on its chat object.
class StandinReactions : public ::testing::Test {
protected:
    // Google Test's ASSERT macros can't be used in a constructor, so EXPECT records a failed step
    // and the setup goes on.
    StandinReactions()
    {
        EXPECT_TRUE(standin.listen());
        main.setObjectEncoding(zb::rtmp::Encoding::Amf3);
        main.setClient(&client);
        for (const char* name : {"connectedToAms", "loginned"})
            client.add(QString::fromLatin1(name), [this](const zb::rtmp::Args&) {
                ++arrivals;
                return Value();
            });
        for (const char* name : {"like", "effectAction", "onPlayMagicDraw"})
            chat.add(QString::fromLatin1(name), [this, name](const zb::rtmp::Args& a) {
                // The three names share one list, so a relay of the wrong kind is noticed too.
                relayed.push_back({QString::fromLatin1(name), a});
                return Value();
            });
        const Value object = Value::object({{QStringLiteral("langGroup"), Value("en")},
                                            {QStringLiteral("session"), Value("sess-user-1")},
                                            {QStringLiteral("gen"), Value(49.0)},
                                            {QStringLiteral("launcPlatform"), Value("and")}});
        main.connectTo(standin.mainUrl() + QStringLiteral("nolt"), {object});
        EXPECT_TRUE(waitUntil([&] { return arrivals >= 2; }));
        main.call(QStringLiteral("goInRoom"), {}, {Value(kBroadcaster)});
        // The room's chat object carries the id of the broadcaster who owns the room.
        zb::rtmp::SharedObject* so = main.sharedObject(kBroadcaster);
        // Handlers are attached before connecting, so no early relay is missed.
        so->setClient(&chat);
        EXPECT_TRUE(so->connect());
        EXPECT_TRUE(waitUntil([&] { return so->isConnected(); }));
    }
    // The command's answer (undefined when it has none) once the stand-in took it.
    Value send(const QString& command, const zb::rtmp::Args& args)
    {
        // Tells "no answer" from an answer of any value; the caller sees the former as undefined.
        std::optional<Value> answer;
        zb::rtmp::Responder r;
        r.result = [&](const Value& v) { answer = v; };
        const int before = standin.callCount(command);
        main.call(command, std::move(r), args);
        waitUntil([&] { return standin.callCount(command) > before; });
        // Commands without an answer use up this whole wait, so it is kept short. Its result is
        // ignored because having no answer is allowed.
        waitUntil([&] { return answer.has_value(); }, 300);
        return answer.value_or(Value::undefined());
    }
    bool relayedOnce(const char* name)
    {
        // Waits for the first relay, then requires it to be the only one so far and of the given
        // name. The order matters: front() is reached only when the list has an entry.
        return waitUntil([&] { return !relayed.empty(); }, 2000) && relayed.size() == 1 &&
               relayed.front().first == QLatin1String(name);
    }

    // As the first member it is destroyed last, after the connection that uses it.
    RtmpStandin standin;
    zb::rtmp::Connection main;
    zb::rtmp::ClientObject client, chat;
    std::vector<std::pair<QString, zb::rtmp::Args>> relayed;
    int arrivals = 0;
};

TEST_F(StandinReactions, LikeRelayedWithTheSignedInSender)
{
    send(QStringLiteral("addLike"), {Value(kBroadcaster)});
    ASSERT_TRUE(relayedOnce("like"));
    const auto& args = relayed.front().second;
    ASSERT_EQ(args.size(), 2u);
    EXPECT_EQ(args[0].toString(), kMarta);
    EXPECT_EQ(args[1].toString(), kBroadcaster);
    EXPECT_EQ(standin.catalogueFaultCount(), 0);
}

TEST_F(StandinReactions, LikeForSomebodyNotInTheRoomIsRefused)
{
    // The stranger never signs in here, so the target is not in the room.
    send(QStringLiteral("addLike"), {Value(kStranger)});
    waitUntil([&] { return !relayed.empty(); }, 300);
    EXPECT_TRUE(relayed.empty());
    ASSERT_EQ(standin.refusals().size(), 1u);
    EXPECT_EQ(standin.refusals()[0].command, u"addLike");
}

TEST_F(StandinReactions, EffectPricedByTheStandinAndRelayed)
{
    const Value answer = send(QStringLiteral("addEffect"), {Value(kBroadcaster), Value("kiss")});
    // Success answers with an object and a refusal with a plain number, so the type is checked
    // before the fields are read.
    ASSERT_TRUE(answer.isObject());
    EXPECT_EQ(answer[u"price"].toDouble(), 25);
    EXPECT_EQ(answer[u"coins"].toDouble(), 225);
    EXPECT_EQ(standin.account(kMarta).coins, 225);
    ASSERT_TRUE(relayedOnce("effectAction"));
    const Value record = relayed.front().second.at(0);
    EXPECT_EQ(record[u"fromUid"].toString(), kMarta);
    EXPECT_EQ(record[u"toUid"].toString(), kBroadcaster);
    EXPECT_EQ(record[u"effect"].toString(), u"kiss");
    EXPECT_EQ(standin.catalogueFaultCount(), 0);
}

TEST_F(StandinReactions, EffectRefusalsAnswerTheirCode)
{
    // Each row breaks one condition and expects its own negative code. For example, 59 coins don't
    // pay for "diamonds", while the other rows have 250.
    const struct {
        const char* name;
        QString target;
        const char* effect;
        qint64 coins;
        bool banned;
        int code;
    } rows[] = {
        {"unknown effect", kBroadcaster, "fireworks", 250, false, -1},
        {"banned sender", kBroadcaster, "kiss", 250, true, -2},
        {"too few coins", kBroadcaster, "diamonds", 59, false, -3},
        {"target not in the room", kStranger, "kiss", 250, false, -4},
    };
    for (const auto& r : rows) {
        // Balance and ban are set anew for each row; otherwise the ban of the second row would
        // still hold in the third and hide its code.
        standin.setAccount(kMarta, {r.coins, 0, false, 2});
        standin.setBanned(kMarta, r.banned);
        const Value answer = send(QStringLiteral("addEffect"), {Value(r.target), Value(r.effect)});
        EXPECT_EQ(answer.toDouble(), r.code) << r.name;
        // A refusal must cost nothing, so the balance is still the row's own.
        EXPECT_EQ(standin.account(kMarta).coins, r.coins) << r.name;
    }
    // One wait after the loop covers the four rows, since a relay from any of them would stay in
    // the list.
    waitUntil([&] { return !relayed.empty(); }, 300);
    EXPECT_TRUE(relayed.empty());
}

TEST_F(StandinReactions, DrawingRelayedAndPricedByItsLength)
{
    // This leading pair counts as part of the list: 2 values plus 100 points of 2 values each make
    // the 202 checked below. Both exceed the 29-bit integer range of AMF3, unlike the small
    // coordinates after them.
    std::vector<Value> points{Value::integer(2147483647), Value::integer(2147483647)};
    for (int i = 0; i < 100; ++i) {
        points.push_back(Value::integer(10 + i));
        points.push_back(Value::integer(20));
    }
    send(QStringLiteral("sendMagicDraw"),
         {Value(kBroadcaster), Value(kBroadcaster), Value::array(points), Value::integer(320)});
    ASSERT_TRUE(relayedOnce("onPlayMagicDraw"));
    const auto& args = relayed.front().second;
    ASSERT_EQ(args.size(), 6u);
    EXPECT_EQ(args[0].toString(), kBroadcaster);
    EXPECT_EQ(args[1].toString(), kBroadcaster);
    EXPECT_EQ(args[2].asArray()->dense.size(), 202u);
    EXPECT_EQ(args[3].toDouble(), 320);
    EXPECT_EQ(args[4].toString(), kMarta);
    // This length costs 67 coins, which leaves 183.
    EXPECT_EQ(standin.account(kMarta).coins, 250 - 67);
    EXPECT_EQ(standin.catalogueFaultCount(), 0);
}

TEST_F(StandinReactions, OversizedOrUnpaidDrawingIsRefused)
{
    // The long list goes out before the balance is lowered, and it must be refused without being
    // relayed.
    std::vector<Value> huge(8194, Value::integer(5));
    send(QStringLiteral("sendMagicDraw"),
         {Value(kBroadcaster), Value(kBroadcaster), Value::array(huge), Value::integer(320)});
    // With 29 coins even a drawing of two values is refused, so the sender can't pay for the
    // shortest one used here.
    standin.setAccount(kMarta, {29, 0, false, 2});
    send(QStringLiteral("sendMagicDraw"),
         {Value(kBroadcaster), Value(kBroadcaster),
          Value::array({Value::integer(1), Value::integer(2)}), Value::integer(320)});
    send(QStringLiteral("sendMagicDraw"),
         {Value(kStranger), Value(kBroadcaster),
          Value::array({Value::integer(1), Value::integer(2)}), Value::integer(320)});
    waitUntil([&] { return !relayed.empty(); }, 300);
    EXPECT_TRUE(relayed.empty());
    // One refusal for each of the three commands.
    EXPECT_EQ(standin.refusals().size(), 3u);
    // Still the amount set above, so neither of the two short drawings was charged.
    EXPECT_EQ(standin.account(kMarta).coins, 29);
}

} // namespace
