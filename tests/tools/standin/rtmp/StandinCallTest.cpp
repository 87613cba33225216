// The stand-in's relay of one-to-one calls and its broadcast reward, driven by raw clients on
// its main connection, so nothing of the module's own rules stands between.
#include "RtmpStandin.h"
#include "Wait.h"
#include "platform/rtmp/Connection.h"

#include <memory>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using zb::amf::Value;
using zb::standin::RtmpStandin;
using zb::test::waitUntil;

namespace {

const QString kA = u"a00000000000000000000000000000a1"_s; // sess-user-1
const QString kB = u"c00000000000000000000000000000c1"_s; // sess-moderator-1
const QString kC = u"d00000000000000000000000000000d1"_s; // sess-friends-1

// One signed-in user: what the server called on it, as "name(arg, ...)" (objects as their
// keys' values in order).
struct Party {
    zb::rtmp::Connection main;
    zb::rtmp::ClientObject client;
    QStringList heard;
    int arrivals = 0;

    // Turns a value into text so that a whole call can be compared as one string. Integers and
    // doubles look alike, and nested objects go through the same function: an object with angle 90
    // becomes {angle=90}. Key order is kept, so the expected strings depend on it.
    static QString show(const Value& v)
    {
        if (v.isBool())
            return v.toBool() ? u"true"_s : u"false"_s;
        if (v.isNumber())
            return QString::number(v.toDouble());
        if (const auto o = v.asObject()) {
            QStringList parts;
            for (const auto& p : o->properties)
                parts << p.first + u'=' + show(p.second);
            return u'{' + parts.join(u' ') + u'}';
        }
        return v.toString();
    }
    Party()
    {
        main.setObjectEncoding(zb::rtmp::Encoding::Amf3);
        main.setClient(&client);
        // Only these calls end up in heard. The two sign-in calls below are merely counted, so a
        // party that nobody has contacted has an empty list.
        for (const char* name : {"userCall", "acceptCall", "cancelCall", "callNotAccepted",
                                 "failedCall", "broadcastReward", "subscribeManager", "addShare"})
            client.add(QString::fromLatin1(name), [this, name](const zb::rtmp::Args& a) {
                QStringList args;
                for (const Value& v : a)
                    args << show(v);
                heard << QString::fromLatin1(name) + u'(' + args.join(u", "_s) + u')';
                return Value();
            });
        for (const char* name : {"connectedToAms", "loginned"})
            client.add(QString::fromLatin1(name), [this](const zb::rtmp::Args&) {
                ++arrivals;
                return Value();
            });
    }
};

class StandinCall : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Done in SetUp and not in a constructor, so that ASSERT can be used: if a sign-in fails,
        // the test body is not run.
        ASSERT_TRUE(standin.listen());
        ASSERT_TRUE(signIn(a, u"sess-user-1"_s));
        ASSERT_TRUE(signIn(b, u"sess-moderator-1"_s));
        ASSERT_TRUE(signIn(c, u"sess-friends-1"_s));
    }
    bool signIn(Party& p, const QString& session)
    {
        const Value object = Value::object({{u"langGroup"_s, Value("en")},
                                            {u"session"_s, Value(session)},
                                            {u"gen"_s, Value(49.0)},
                                            {u"launcPlatform"_s, Value("and")}});
        p.main.connectTo(standin.mainUrl() + u"nolt"_s, {object});
        return waitUntil([&] { return p.arrivals >= 2; });
    }
    // Everything sent before has been handled once this answer is back.
    void settle(Party& p)
    {
        // Any command with a result would do as the marker; getFriends leaves nothing in heard. A
        // failed ASSERT here leaves only this helper, and the test itself carries on with the
        // failure recorded.
        bool back = false;
        zb::rtmp::Responder r;
        r.result = [&](const Value&) { back = true; };
        p.main.call(u"getFriends"_s, std::move(r), {Value(kA)});
        ASSERT_TRUE(waitUntil([&] { return back; }));
    }
    void send(Party& p, const QString& name, zb::rtmp::Args args)
    {
        p.main.call(name, {}, std::move(args));
        settle(p);
    }
    void call(Party& from, const QString& callee, bool privateCall = false)
    {
        // The angle is there to show that the caller's object reaches the callee. A type of "0",
        // as text, asks for a private call and is added after the angle, which fixes its place in
        // the shown string.
        Value meta = Value::object({{u"angle"_s, Value::integer(90)}});
        if (privateCall)
            meta.asObject()->insert(u"type"_s, Value(u"0"_s));
        send(from, u"callToUser"_s, {Value(callee), Value(false), meta});
    }
    // Lets the other parties' calls arrive too.
    void settleAll()
    {
        settle(a);
        settle(b);
        settle(c);
    }

    RtmpStandin standin;
    Party a, b, c;
};

TEST_F(StandinCall, RingingThenDecliningOrCancellingReachesTheOtherSide)
{
    // Each side is told the other's id, not its own. Declining ends the ring, which is why the
    // same call can ring a second time.
    call(a, kB);
    settleAll();
    EXPECT_EQ(b.heard, QStringList{u"userCall(%1, {angle=90})"_s.arg(kA)});
    send(b, u"callNotAccepted"_s, {Value(kA)});
    settleAll();
    EXPECT_EQ(a.heard, QStringList{u"callNotAccepted(%1)"_s.arg(kB)});

    call(a, kB);
    send(a, u"cancelCall"_s, {Value(kB)});
    settleAll();
    // Entries 0 and 1 are the two userCalls. value() gives an empty string if the third is
    // missing, so the test fails without reading out of range.
    EXPECT_EQ(b.heard.value(2), u"cancelCall(%1)"_s.arg(kA));
    EXPECT_TRUE(standin.callRelay().rings().empty());
    EXPECT_EQ(standin.catalogueFaultCount(), 0);
}

TEST_F(StandinCall, AUserInACallIsBusyForEveryoneElse)
{
    // The first call ties up both a and b. After it, c can reach neither, b cannot call out to the
    // idle c, and a cannot call itself. Each failure goes back to whoever called, naming the
    // callee, and the one ring is left untouched.
    call(a, kB);
    call(c, kB);
    call(c, kA);
    call(b, kC);
    call(a, kA);
    settleAll();
    EXPECT_EQ(c.heard, (QStringList{u"failedCall(%1, false)"_s.arg(kB),
                                    u"failedCall(%1, false)"_s.arg(kA)}));
    EXPECT_EQ(b.heard, (QStringList{u"userCall(%1, {angle=90})"_s.arg(kA),
                                    u"failedCall(%1, false)"_s.arg(kC)}));
    EXPECT_EQ(a.heard, QStringList{u"failedCall(%1, false)"_s.arg(kA)});
    EXPECT_EQ(standin.callRelay().rings().size(), 1u);
}

TEST_F(StandinCall, OnlyTheRingsOwnPartiesAnswerIt)
{
    call(a, kB);
    // c is no party to the ring, so its three answers are refused even though the ids it names
    // belong to the ring.
    send(c, u"acceptCall"_s, {Value(kA), Value(kC), Value(false)});
    send(c, u"cancelCall"_s, {Value(kB)});
    send(c, u"callNotAccepted"_s, {Value(kA)});
    send(b, u"cancelCall"_s, {Value(kA)}); // the callee cannot cancel as if it had called
    settleAll();
    EXPECT_TRUE(a.heard.isEmpty()) << a.heard.join(u"; "_s).toStdString();
    EXPECT_EQ(b.heard.size(), 1);
    // All four attempts are recorded as refusals, b's single entry is the original userCall, and
    // the ring still waits for a proper answer.
    EXPECT_EQ(standin.refusals().size(), 4u);
    EXPECT_EQ(standin.callRelay().rings().size(), 1u);
}

struct AcceptRow {
    const char* name;
    QString callersRoom; // where the caller is when calling
    QString offered;     // the roomId the callee is offered; empty for none
    QString accepted;    // what the callee answers with
    QString met;         // where the caller is told to meet
};

TEST_F(StandinCall, TheMeetingRoomIsOneBothMayShare)
{
    // In a private room's name the owner comes first and the members last, separated by a comma.
    // The two names differ only in whether b is a member.
    const QString privateOfBoth = kA + u"_0_k2j3_"_s + kA + u","_s + kB;
    const QString privateWithoutB = kA + u"_0_k2j3_"_s + kA + u","_s + kC;
    // The caller's room is offered if it is the caller's own, or a private one that lists the
    // callee. Answering with the offered room makes it the meeting place. With no offer, or with a
    // room that was not offered, both are sent to the callee's own room, kB.
    const AcceptRow rows[] = {
        {"outside rooms", {}, {}, kB, kB},
        {"the caller's room", kA, kA, kA, kA},
        {"the caller in a stranger's room", kC + u"_1_x"_s, {}, kB, kB},
        {"the callee answers a stranger's room", kA, kA, kC, kB},
        {"a private room of both", privateOfBoth, privateOfBoth, privateOfBoth, privateOfBoth},
        {"a private room without the callee", privateWithoutB, {}, privateWithoutB, kB},
    };
    for (const AcceptRow& r : rows) {
        // Each row compares the complete lists, so they start empty. The rings need no reset,
        // because accepting ends them and leaves both free for the next row.
        a.heard.clear();
        b.heard.clear();
        send(a, u"goInRoom"_s, {r.callersRoom.isEmpty() ? Value::null() : Value(r.callersRoom)});
        call(a, kB);
        settleAll();
        const QString offer =
            r.offered.isEmpty() ? u"{angle=90}"_s : u"{angle=90 roomId=%1}"_s.arg(r.offered);
        EXPECT_EQ(b.heard, QStringList{u"userCall(%1, %2)"_s.arg(kA, offer)}) << r.name;
        send(b, u"acceptCall"_s, {Value(kA), Value(r.accepted), Value(false)});
        settleAll();
        EXPECT_EQ(a.heard, QStringList{u"acceptCall(%1, %2, false)"_s.arg(kB, r.met)}) << r.name;
    }
    EXPECT_TRUE(standin.callRelay().rings().empty());
    EXPECT_EQ(standin.catalogueFaultCount(), 0);
}

TEST_F(StandinCall, APrivateCallIsOfferedANewPrivateRoomOfBoth)
{
    call(a, kB, true);
    settleAll();
    ASSERT_EQ(standin.callRelay().rings().size(), 1u);
    const QString room = standin.callRelay().rings().front().proposedRoom;
    EXPECT_TRUE(room.startsWith(kB + u"_0_"_s)) << room.toStdString();
    EXPECT_TRUE(room.endsWith(u"_"_s + kA + u","_s + kB)) << room.toStdString();
    EXPECT_EQ(b.heard, QStringList{u"userCall(%1, {angle=90 type=0 roomId=%2})"_s.arg(kA, room)});
    // The last argument is passed on to the caller as given: true here, false in the table above.
    send(b, u"acceptCall"_s, {Value(kA), Value(room), Value(true)});
    settleAll();
    EXPECT_EQ(a.heard, QStringList{u"acceptCall(%1, %2, true)"_s.arg(kB, room)});
}

TEST_F(StandinCall, AGoneCallerLeavesNoRingBehind)
{
    call(a, kB);
    a.main.close();
    ASSERT_TRUE(waitUntil([&] { return standin.callRelay().rings().empty(); }));
    call(c, kB);
    // Only b is settled, because a is closed and settleAll would wait for an answer from it.
    settle(b);
    EXPECT_EQ(b.heard.value(1), u"userCall(%1, {angle=90})"_s.arg(kC));
}

TEST_F(StandinCall, EndingTheOwnBroadcastEarnsTheCardAndAnotherOneNothing)
{
    // Three endings but two rewards: the first gives the default card 1, the second names another
    // user's broadcast and gives nothing, and the third delivers the scripted -1.
    send(a, u"finishBroadcast"_s, {});
    send(a, u"finishBroadcast"_s, {Value(kC)});
    standin.scriptBroadcastReward(-1);
    send(a, u"finishBroadcast"_s, {});
    settleAll();
    EXPECT_EQ(a.heard, (QStringList{u"broadcastReward(1)"_s, u"broadcastReward(-1)"_s}));
    EXPECT_EQ(standin.catalogueFaultCount(), 0);
}

TEST_F(StandinCall, AFollowReachesTheFollowedUsersSessionsOnly)
{
    // Following and unfollowing both reach b through one call, told apart by true and false.
    // Following oneself is refused, and a hears nothing of it.
    send(a, u"friendAdd"_s, {Value(kB)});
    send(a, u"friendDell"_s, {Value(kB)});
    send(a, u"friendAdd"_s, {Value(kA)});
    settleAll();
    EXPECT_EQ(b.heard, (QStringList{u"subscribeManager(%1, true)"_s.arg(kA),
                                    u"subscribeManager(%1, false)"_s.arg(kA)}));
    EXPECT_TRUE(a.heard.isEmpty());
    EXPECT_TRUE(c.heard.isEmpty());
    ASSERT_EQ(standin.refusals().size(), 1u);
    EXPECT_EQ(standin.refusals()[0].command, u"friendAdd"_s);
    EXPECT_EQ(standin.catalogueFaultCount(), 0);
}

TEST_F(StandinCall, AShareReachesTheBroadcastersSessionsAndABadIdIsRefused)
{
    // Only c's share is good. The next two fail on the form of the id, one for the path in front
    // and one for its capital letters; the last is well formed but belongs to nobody signed in.
    // The refusals are kept in the order sent, so the reasons can be checked by index.
    send(c, u"addShare"_s, {Value(kB)});
    send(a, u"addShare"_s, {Value(u"../"_s + kB)});
    send(a, u"addShare"_s, {Value(kB.toUpper())});
    send(a, u"addShare"_s, {Value(u"e00000000000000000000000000000e1"_s)});
    settleAll();
    EXPECT_EQ(b.heard, QStringList{u"addShare()"_s});
    EXPECT_TRUE(a.heard.isEmpty());
    EXPECT_TRUE(c.heard.isEmpty());
    ASSERT_EQ(standin.refusals().size(), 3u);
    EXPECT_EQ(standin.refusals()[0].reason, u"not a user id"_s);
    EXPECT_EQ(standin.refusals()[1].reason, u"not a user id"_s);
    EXPECT_EQ(standin.refusals()[2].reason, u"the broadcaster has no session"_s);
    EXPECT_EQ(standin.catalogueFaultCount(), 0);
}

} // namespace
