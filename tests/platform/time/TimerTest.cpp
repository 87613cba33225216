/*
 * Runs timers on a ManualClock, so time passes only inside advance() and no test has to wait. Each
 * test creates the clock first, because it installs itself as the current clock and the timers
 * must arm on it.
 */
#include "platform/time/Timer.h"

#include "ManualClock.h"

#include <QList>

#include <gtest/gtest.h>

using zb::test::ManualClock;
using zb::time::Timer;

TEST(Timer, RepeatingTimerFiresEveryIntervalUntilStopped)
{
    ManualClock clock;
    Timer timer;
    QList<qint64> fired;
    QObject::connect(&timer, &Timer::timeout, [&] { fired << clock.now(); });
    timer.start(200);
    clock.advance(650);
    // The handler sees the clock at each due time, not at 650; a fourth firing would come at 800.
    EXPECT_EQ(fired, (QList<qint64>{200, 400, 600}));
    timer.stop();
    clock.advance(1000);
    EXPECT_EQ(fired.size(), 3);
    EXPECT_FALSE(timer.isActive());
}

TEST(Timer, SingleShotFiresOnceAndRestartMovesDueTime)
{
    ManualClock clock;
    Timer timer;
    timer.setSingleShot(true);
    int count = 0;
    QObject::connect(&timer, &Timer::timeout, [&] { ++count; });
    timer.start(1000);
    clock.advance(600);
    timer.start(1000); // pushes the due time to 1600
    // Now at 1500: past the first due time of 1000, still short of 1600.
    clock.advance(900);
    EXPECT_EQ(count, 0);
    clock.advance(100);
    EXPECT_EQ(count, 1);
    clock.advance(5000);
    EXPECT_EQ(count, 1);
    EXPECT_FALSE(timer.isActive());
}

TEST(Timer, StaticSingleShotIsDroppedWithItsContext)
{
    ManualClock clock;
    int count = 0;
    auto* context = new QObject;
    Timer::singleShot(100, context, [&] { ++count; });
    delete context;
    clock.advance(200);
    EXPECT_EQ(count, 0);
    QObject other;
    Timer::singleShot(100, &other, [&] { ++count; });
    clock.advance(200);
    EXPECT_EQ(count, 1);
}

TEST(Timer, DestroyedTimerIsDisarmed)
{
    ManualClock clock;
    {
        Timer timer;
        timer.start(10);
        EXPECT_EQ(clock.armedCount(), 1);
    }
    EXPECT_EQ(clock.armedCount(), 0);
}
