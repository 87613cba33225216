/*
 * Takes pooled streams through their life: handed out for a name, shared, silenced, stopped,
 * dropped, and cut off when the connection goes. The tests look from two sides, at the pool's own
 * records and at what the in-process server saw. Pool delays pass through clock.advance(), whereas
 * effects on the server need the event loop and so waitPlayers() or waitUntil(). Both delays, 3000
 * ms to the stop and 20000 ms to leaving the pool, count from the latest release.
 */
#include "StreamFixture.h"
#include "module/video/stream/NetStreamsManager.h"

namespace lumo::test {
namespace {

using Pool = NetStreamsManager;

class StreamPoolTest : public StreamFixture {};

TEST_F(StreamPoolTest, SecondRequestForANameTakesTheSameStreamWithoutANewPlay)
{
    LumoNetStream* a = Pool::getStream(QStringLiteral("A"));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(Pool::getStream(QStringLiteral("A")), a);
    // The play request travels over the network, so the list of plays is read after the server has
    // counted the player.
    ASSERT_TRUE(waitPlayers(QStringLiteral("A"), 1));
    EXPECT_EQ(plays, QStringList{QStringLiteral("A")});
    EXPECT_EQ(a->playsSent(), 1);
    EXPECT_EQ(Pool::streams().size(), 1u);
}

TEST_F(StreamPoolTest, ReleasedStreamTakenBackWithinTheStopDelayGoesOnPlaying)
{
    LumoNetStream* a = Pool::getStream(QStringLiteral("A"));
    ASSERT_TRUE(waitPlayers(QStringLiteral("A"), 1));
    Pool::closeStream(QStringLiteral("A"));
    EXPECT_EQ(a->volume(), 0.0);
    // 1000 ms is inside the 3000 ms stop delay, so the stream is silent but still bound to its
    // name.
    clock.advance(1000);
    EXPECT_EQ(Pool::getStream(QStringLiteral("A")), a);
    EXPECT_EQ(a->bidPlaying(), QStringLiteral("A"));
    EXPECT_EQ(a->volume(), Pool::VOLUME);
    EXPECT_FALSE(a->stopPlayingCount.isActive());
    EXPECT_FALSE(a->deleteCount.isActive());
    // Long enough to pass both delays, so a timer left running by the return would show up here as
    // a lost name.
    clock.advance(30000);
    EXPECT_EQ(a->bidPlaying(), QStringLiteral("A"));
    EXPECT_EQ(a->playsSent(), 1);
    EXPECT_EQ(plays.size(), 1);
}

TEST_F(StreamPoolTest, StoppedStreamIsRestartedOnAnotherName)
{
    LumoNetStream* a = Pool::getStream(QStringLiteral("A"));
    ASSERT_TRUE(waitPlayers(QStringLiteral("A"), 1));
    Pool::closeStream(QStringLiteral("A"));
    // 5000 ms falls between the stop and the removal: the stream has let go of its name but still
    // waits in the pool, ready for reuse.
    clock.advance(5000);
    EXPECT_FALSE(a->bidPlaying());
    ASSERT_TRUE(waitPlayers(QStringLiteral("A"), 0));
    EXPECT_EQ(Pool::getStream(QStringLiteral("B")), a);
    EXPECT_EQ(a->bidPlaying(), QStringLiteral("B"));
    // Reuse must cancel the pending removal, or the stream would be dropped while playing B.
    EXPECT_FALSE(a->deleteCount.isActive());
    EXPECT_EQ(Pool::streams().size(), 1u);
    ASSERT_TRUE(waitPlayers(QStringLiteral("B"), 1));
    EXPECT_EQ(plays, (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
}

// The stream falls silent at once, stops at 3000 ms and leaves the pool at 20000 ms; each
// row is a moment after the release.
struct Moment {
    const char* name;
    // Milliseconds after the release.
    qint64 at;
    bool playsA;
    bool inPool;
};

class ReleaseTimeline : public StreamFixture, public ::testing::WithParamInterface<Moment> {};

TEST_P(ReleaseTimeline, StreamAfterRelease)
{
    LumoNetStream* a = Pool::getStream(QStringLiteral("A"));
    ASSERT_TRUE(waitPlayers(QStringLiteral("A"), 1));
    // A QPointer turns null when its object is deleted, so the end of the stream can be watched
    // without touching it.
    QPointer<LumoNetStream> alive(a);
    Pool::closeStream(QStringLiteral("A"));
    clock.advance(GetParam().at);
    // Compares addresses without looking into the stream, which may have left the pool by now. The
    // members are read below only if it is still there.
    const bool inPool =
        std::find(Pool::streams().begin(), Pool::streams().end(), a) != Pool::streams().end();
    EXPECT_EQ(inPool, GetParam().inPool);
    if (inPool) {
        EXPECT_EQ(a->bidPlaying().has_value(), GetParam().playsA);
        EXPECT_EQ(a->volume(), 0.0);
    }
    EXPECT_TRUE(waitPlayers(QStringLiteral("A"), GetParam().playsA ? 1 : 0));
    if (!inPool) {
        // Leaving the pool and being deleted are separate steps: the deletion waits for the event
        // loop.
        EXPECT_TRUE(zb::test::waitUntil([&] { return alive.isNull(); }));
    }
}

// The pairs 2999 and 3000, 19999 and 20000 pin each limit from both sides.
INSTANTIATE_TEST_SUITE_P(Pool, ReleaseTimeline,
                         ::testing::Values(Moment{"AtOnce", 0, true, true},
                                           Moment{"JustBeforeStop", 2999, true, true},
                                           Moment{"AtStop", 3000, false, true},
                                           Moment{"JustBeforeClose", 19999, false, true},
                                           Moment{"AtClose", 20000, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StreamPoolTest, ReleasingANameNobodyPlaysChangesNothing)
{
    LumoNetStream* a = Pool::getStream(QStringLiteral("A"));
    const double volume = a->volume();
    // Covers a null name as well as a real name that no stream is playing.
    for (const QString& name : {QString(), QStringLiteral("B")}) {
        Pool::closeStream(name);
        EXPECT_FALSE(a->stopPlayingCount.isActive()) << qPrintable(name);
        EXPECT_FALSE(a->deleteCount.isActive()) << qPrintable(name);
        EXPECT_EQ(a->volume(), volume) << qPrintable(name);
        EXPECT_EQ(a->bidPlaying(), QStringLiteral("A")) << qPrintable(name);
    }
}

TEST_F(StreamPoolTest, SecondReleaseRestartsBothDelays)
{
    // Released at 0 and again at 2000. At 4000 the stream still plays, though the first release
    // alone would have stopped it at 3000. It stops at 5000, is still pooled at 21999 and leaves
    // at 22000, which is 2000 + 20000.
    LumoNetStream* a = Pool::getStream(QStringLiteral("A"));
    Pool::closeStream(QStringLiteral("A"));
    clock.advance(2000);
    Pool::closeStream(QStringLiteral("A"));
    clock.advance(2000);
    EXPECT_EQ(a->bidPlaying(), QStringLiteral("A"));
    clock.advance(1000);
    EXPECT_FALSE(a->bidPlaying());
    clock.advance(16999);
    EXPECT_EQ(Pool::streams().size(), 1u);
    clock.advance(1);
    EXPECT_TRUE(Pool::streams().empty());
}

TEST_F(StreamPoolTest, ReconnectClosesEveryPooledStream)
{
    for (const char* name : {"A", "B", "C"})
        ASSERT_NE(Pool::getStream(QLatin1String(name)), nullptr);
    // None has been released, so no stream is free for reuse and each name gets its own.
    ASSERT_EQ(Pool::streams().size(), 3u);
    for (const char* name : {"A", "B", "C"})
        ASSERT_TRUE(waitPlayers(QLatin1String(name), 1));
    // Empties the pool at once, without the release delays; the server sees the players leave a
    // little later.
    Pool::updeteConnector();
    EXPECT_TRUE(Pool::streams().empty());
    for (const char* name : {"A", "B", "C"})
        EXPECT_TRUE(waitPlayers(QLatin1String(name), 0)) << name;
}

// Two views on one name hold it together: it stops only once the last has let go.
TEST_F(StreamPoolTest, SharedStreamStopsOnlyWhenTheLastHolderLetsGo)
{
    // The addresses of these two variables serve as the identities of the holders; their values
    // play no part.
    int first = 0, second = 0;
    LumoNetStream* a = Pool::getStream(QStringLiteral("A"), &first);
    EXPECT_EQ(Pool::getStream(QStringLiteral("A"), &second), a);
    EXPECT_EQ(Pool::getStream(QStringLiteral("A"), &second), a); // asking again counts once
    Pool::closeStream(QStringLiteral("A"), &first);
    // Well past the stop delay, yet the second holder keeps the stream playing at full volume.
    clock.advance(5000);
    EXPECT_EQ(a->bidPlaying(), QStringLiteral("A"));
    EXPECT_EQ(a->volume(), Pool::VOLUME);
    // One release is enough for a holder that asked twice.
    Pool::closeStream(QStringLiteral("A"), &second);
    EXPECT_EQ(a->volume(), 0.0);
    clock.advance(3000);
    EXPECT_FALSE(a->bidPlaying());
}

TEST_F(StreamPoolTest, NoNewStreamWhileTheConnectionIsDown)
{
    LumoNetStream* a = Pool::getStream(QStringLiteral("A"));
    ASSERT_NE(a, nullptr);
    live.close();
    // With the connection closed a new name gets null, and the stream already pooled stays where
    // it is.
    EXPECT_EQ(Pool::getStream(QStringLiteral("B")), nullptr);
    EXPECT_EQ(Pool::streams().size(), 1u);
    EXPECT_FALSE(a->playing());
}

TEST_F(StreamPoolTest, FirstPictureAfterAPlayMarksThePlayAndCallsTheView)
{
    LumoNetStream* a = Pool::getStream(QStringLiteral("cam"));
    int dimensionChanges = 0;
    // Set before anything is published, so the first picture cannot arrive unnoticed.
    a->dimensionChangeCallback = [&] { ++dimensionChanges; };
    ASSERT_TRUE(waitPlayers(QStringLiteral("cam"), 1));
    // The server already counts a player, but playing() stays false until a picture has been
    // decoded.
    EXPECT_FALSE(a->playing());
    publish(QStringLiteral("cam"), {320, 240});
    ASSERT_TRUE(zb::test::waitUntil([&] { return a->playing(); }));
    // Twelve frames of one size are published, so the callback comes once, not once per frame.
    EXPECT_EQ(dimensionChanges, 1);
    EXPECT_EQ(a->player().frameSize(), QSize(320, 240));
    EXPECT_FALSE(a->player().lastFrame().isNull());

    // Released and stopped, the stream lets its picture go and is no longer playing.
    Pool::closeStream(QStringLiteral("cam"));
    clock.advance(3000);
    EXPECT_FALSE(a->playing());
    EXPECT_TRUE(a->player().lastFrame().isNull());
}

TEST_F(StreamPoolTest, LostConnectionOnlyClearsPlaying)
{
    LumoNetStream* a = Pool::getStream(QStringLiteral("cam"));
    ASSERT_TRUE(waitPlayers(QStringLiteral("cam"), 1));
    publish(QStringLiteral("cam"));
    ASSERT_TRUE(zb::test::waitUntil([&] { return a->playing(); }));
    live.close();
    ASSERT_TRUE(zb::test::waitUntil([&] { return !a->playing(); }));
    // Unlike updeteConnector(), a lost connection leaves the stream in the pool, still bound to
    // its name.
    EXPECT_EQ(a->bidPlaying(), QStringLiteral("cam"));
    EXPECT_EQ(Pool::streams().size(), 1u);
}

} // namespace
} // namespace lumo::test
