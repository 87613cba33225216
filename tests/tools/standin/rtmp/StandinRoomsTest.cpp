#include "RtmpStandin.h"
#include "Wait.h"
#include "platform/rtmp/Connection.h"

#include <memory>

#include <gtest/gtest.h>

using zb::amf::Value;
using zb::standin::RtmpStandin;
using zb::test::waitUntil;

namespace {

const QString kMarta = QStringLiteral("a00000000000000000000000000000a1");
const QString kModerator = QStringLiteral("c00000000000000000000000000000c1");

// A raw client on the main connection that keeps the broadcast calls it is told.
struct Peer {
    zb::rtmp::Connection main;
    zb::rtmp::ClientObject client;
    QStringList heard; // "starts <uid> <room> <bid>", "finished <uid> <reason>"
    int arrivals = 0;

    // The handlers capture this, so a Peer has to stay at one address; the fixture holds it
    // through a unique_ptr.
    Peer()
    {
        main.setObjectEncoding(zb::rtmp::Encoding::Amf3);
        main.setClient(&client);
        // Both calls bump one counter, so signIn can wait for two arrivals without caring which
        // comes first.
        for (const char* name : {"connectedToAms", "loginned"})
            client.add(QString::fromLatin1(name), [this](const zb::rtmp::Args&) {
                ++arrivals;
                return Value();
            });
        client.add(QStringLiteral("broadcastStarts"), [this](const zb::rtmp::Args& a) {
            const Value& r = a.at(0);
            heard << QStringLiteral("starts %1 %2 %3")
                         .arg(r[u"uid"].toString(), r[u"roomId"].toString(), r[u"bid"].toString());
            return Value();
        });
        client.add(QStringLiteral("broadcastFinished"), [this](const zb::rtmp::Args& a) {
            heard << QStringLiteral("finished %1 %2").arg(a.at(0).toString(), a.at(1).toString());
            return Value();
        });
    }
    // The result is that of the wait. arrivals is not set back, so the wait means something for
    // the first sign-in of a Peer only.
    bool signIn(RtmpStandin& standin, const QString& session)
    {
        const Value object = Value::object({{QStringLiteral("langGroup"), Value("en")},
                                            {QStringLiteral("session"), Value(session)},
                                            {QStringLiteral("gen"), Value(49.0)},
                                            {QStringLiteral("launcPlatform"), Value("and")}});
        main.connectTo(standin.mainUrl() + QStringLiteral("nolt"), {object});
        return waitUntil([&] { return arrivals >= 2; });
    }
    void call(const QString& name, const zb::rtmp::Args& args = {}) { main.call(name, {}, args); }
};

class StandinRooms : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, so the tests can take both
        // connections as signed in.
        ASSERT_TRUE(standin.listen());
        ASSERT_TRUE(marta->signIn(standin, QStringLiteral("sess-user-1")));
        ASSERT_TRUE(moderator->signIn(standin, QStringLiteral("sess-moderator-1")));
    }
    // Sends the command and returns at once; the caller waits with bothHeard, or on refusals()
    // when the start should be turned down.
    void start(Peer& p, const QString& room)
    {
        p.call(QStringLiteral("createBroadcast"),
               {Value(room), Value(false),
                Value::object({{QStringLiteral("w"), Value::integer(640)},
                               {QStringLiteral("h"), Value::integer(480)}})});
    }
    // Waits for at least n lines on both sides, counted from the start of the test.
    bool bothHeard(qsizetype n)
    {
        return waitUntil([&] { return marta->heard.size() >= n && moderator->heard.size() >= n; });
    }

    // Declared before the peers, so it is destroyed after them and their connections close while
    // it still exists.
    RtmpStandin standin;
    std::unique_ptr<Peer> marta = std::make_unique<Peer>();
    std::unique_ptr<Peer> moderator = std::make_unique<Peer>();
};

TEST_F(StandinRooms, AStartAndItsEndReachEveryone)
{
    start(*marta, kMarta);
    ASSERT_TRUE(bothHeard(1));
    // One arg() call fills each %1, so uid, room and the front of the bid are the same id.
    const QString starts = QStringLiteral("starts %1 %1 %1_flv").arg(kMarta);
    EXPECT_EQ(marta->heard, QStringList{starts});
    EXPECT_EQ(moderator->heard, QStringList{starts});
    EXPECT_TRUE(standin.broadcasting(kMarta));

    marta->call(QStringLiteral("finishBroadcast"));
    ASSERT_TRUE(bothHeard(2));
    EXPECT_EQ(moderator->heard.last(), QStringLiteral("finished %1 my").arg(kMarta));
    EXPECT_FALSE(standin.broadcasting(kMarta));
    EXPECT_EQ(standin.catalogueFaultCount(), 0);
}

TEST_F(StandinRooms, OnlyTheOwnerEndsACompanionsBroadcast)
{
    start(*moderator, kMarta + QStringLiteral("_1_k2"));
    ASSERT_TRUE(bothHeard(1));
    moderator->call(QStringLiteral("finishBroadcast"), {Value(kModerator)});
    // Waiting for the refusal first proves the command was handled; checked at once, the broadcast
    // would still be there in any case.
    ASSERT_TRUE(waitUntil([&] { return !standin.refusals().empty(); }));
    EXPECT_TRUE(standin.broadcasting(kModerator)) << "not the owner of that room";

    marta->call(QStringLiteral("finishBroadcast"), {Value(kModerator)});
    ASSERT_TRUE(bothHeard(2));
    EXPECT_EQ(marta->heard.last(), QStringLiteral("finished %1 owner_off").arg(kModerator));
}

TEST_F(StandinRooms, APrivateRoomTakesOnlyItsOwnerAndCompanions)
{
    // The room begins with its owner's id and ends with the one companion let in. Here the end
    // names kMarta, so the moderator is refused; ending in kModerator, the same start is taken.
    start(*moderator, kMarta + QStringLiteral("_0_k2_") + kMarta);
    ASSERT_TRUE(waitUntil([&] { return !standin.refusals().empty(); }));
    EXPECT_FALSE(standin.broadcasting(kModerator));
    start(*moderator, kMarta + QStringLiteral("_0_k2_") + kModerator);
    ASSERT_TRUE(bothHeard(1));
    EXPECT_TRUE(standin.broadcasting(kModerator));
}

TEST_F(StandinRooms, ALostConnectionEndsItsBroadcastAndModeratorsEndWithTheirReason)
{
    start(*marta, kMarta);
    start(*moderator, kModerator);
    ASSERT_TRUE(bothHeard(2));
    standin.endBroadcast(kModerator, QStringLiteral("claimedOffVideo"));
    ASSERT_TRUE(bothHeard(3));
    EXPECT_EQ(marta->heard.last(), QStringLiteral("finished %1 claimedOffVideo").arg(kModerator));
    EXPECT_TRUE(standin.broadcasting(kModerator)) << "a claim keeps the poster";

    // Destroying the peer drops its connection. From here marta is null, so the wait looks at the
    // moderator alone: two starts and two ends make 4.
    marta.reset();
    ASSERT_TRUE(waitUntil([&] { return moderator->heard.size() >= 4; }));
    EXPECT_EQ(moderator->heard.last(), QStringLiteral("finished %1 disconnect").arg(kMarta));
}

TEST_F(StandinRooms, GoingInAndOutOfRoomsKeepsTheirUsers)
{
    marta->call(QStringLiteral("goInRoom"), {Value(kModerator)});
    moderator->call(QStringLiteral("goInRoom"), {Value(kModerator)});
    ASSERT_TRUE(waitUntil([&] { return standin.usersInRoom(kModerator).size() == 2; }));
    // A null room means leaving the current one without entering another.
    marta->call(QStringLiteral("goInRoom"), {Value::null()});
    ASSERT_TRUE(waitUntil([&] { return standin.usersInRoom(kModerator).size() == 1; }));
    EXPECT_EQ(standin.usersInRoom(kModerator), QStringList{kModerator});
}

} // namespace
