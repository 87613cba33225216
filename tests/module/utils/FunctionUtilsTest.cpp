/*
 * Checks a queue of delayed calls. FunctionUtils::callLater stores a function under a key with a
 * due time, and FunctionUtils::update, run once per frame, calls those whose due time has passed.
 * Time comes from a clock the tests move by hand, so nothing waits in real time: a test makes
 * requests, advances the clock, calls update and looks at what was recorded. The queue and its
 * error handler are static, so the fixture resets the queue before and after each test.
 */
#include "module/utils/FunctionUtils.h"

#include "ManualClock.h"

#include <stdexcept>

#include <QObject>
#include <QStringList>

#include <gtest/gtest.h>

using namespace lumo;

namespace {

// One executed call: the clock reading when it ran and the argument it received.
struct Call {
    qint64 at;
    QString arg;
};

// Records its calls. It is a plain class, neither a QObject nor held by a shared pointer, so the
// queue cannot tell when it dies and it must outlive its pending calls.
class Recorder {
public:
    void note(const QString& arg) { calls.push_back({zb::time::now(), arg}); }
    // Has the same signature as note, so only the member's identity can keep the two requests
    // apart; the prefix shows which one ran.
    void other(const QString& arg)
    {
        calls.push_back({zb::time::now(), QStringLiteral("other:") + arg});
    }
    void retry()
    {
        calls.push_back({zb::time::now(), {}});
        // The call is recorded first, so the count includes the current run: with stopAfter at 4,
        // runs one to three ask again and the fourth does not. At the default of 0 it runs once.
        if (int(calls.size()) < stopAfter)
            FunctionUtils::callLater(this, &Recorder::retry, 2000);
    }
    std::vector<Call> calls;
    int stopAfter = 0;
};

// Derives from QObject so that its destruction can be noticed while a call is still pending.
class Guarded : public QObject {
public:
    void poke() { ++pokes; }
    int pokes = 0;
};

int g_freeCalls = 0;
void freeFunction(int n)
{
    // Adds the argument rather than counting calls, so the total shows which of several requests
    // really ran.
    g_freeCalls += n;
}
void otherFreeFunction(int) {}

class FunctionUtilsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FunctionUtils::reset();
        FunctionUtils::setErrorHandler({});
        g_freeCalls = 0;
    }
    // Runs before the fixture's members are destroyed, so no pending call is left holding a
    // pointer to rec.
    void TearDown() override { FunctionUtils::reset(); }

    // Frames of `step` ms until the clock has moved `ms` on.
    void frames(qint64 ms, qint64 step = 16)
    {
        // Only whole steps are taken, so the clock may go past the target: 1000 ms in steps of 16
        // takes 63 frames and moves it by 1008.
        for (qint64 done = 0; done < ms; done += step) {
            clock.advance(step);
            FunctionUtils::update();
        }
    }

    // Starts at 1000 rather than 0; the absolute times expected in the tests include this offset.
    zb::test::ManualClock clock{1000};
    Recorder rec;
};

TEST_F(FunctionUtilsTest, ANewRequestReplacesDueTimeAndArguments)
{
    FunctionUtils::callLater(&rec, &Recorder::note, 3000, QStringLiteral("first"));
    frames(1000, 10);
    // Made at clock 2000, so the due time moves from 4000 to 5000. With frames of 10 ms, 5010 is
    // the first reading past it.
    FunctionUtils::callLater(&rec, &Recorder::note, 3000, QStringLiteral("second"));
    frames(5000, 10);
    ASSERT_EQ(1u, rec.calls.size());
    EXPECT_EQ(QStringLiteral("second"), rec.calls[0].arg);
    // Due 4000 ms after the first request; runs on the first frame strictly after that.
    EXPECT_EQ(1000 + 4000 + 10, rec.calls[0].at);
}

TEST_F(FunctionUtilsTest, RunsOnlyWhenTheClockIsStrictlyPastTheDueTime)
{
    // Even a delay of 0 does not run at once: the due time equals the current reading, and equal
    // is not past.
    FunctionUtils::callLater(&rec, &Recorder::note, 0, QStringLiteral("x"));
    FunctionUtils::update();
    EXPECT_TRUE(rec.calls.empty());
    clock.advance(1);
    FunctionUtils::update();
    EXPECT_EQ(1u, rec.calls.size());
}

TEST_F(FunctionUtilsTest, ARequestMadeDuringAPassRunsOnALaterFrame)
{
    bool innerRan = false;
    // Leaving out the delay makes a call due at the current reading. Both inner requests are made
    // at 1001, so they cannot run before the clock moves beyond that, which keeps a self-renewing
    // call from looping within one pass.
    FunctionUtils::callLater(FunctionUtils::Key::named(QStringLiteral("outer")), [&] {
        FunctionUtils::callLater(FunctionUtils::Key::named(QStringLiteral("inner")),
                                 [&] { innerRan = true; });
        // Also under a key the walk has not reached yet.
        FunctionUtils::callLater(FunctionUtils::Key::named(QStringLiteral("zzz")),
                                 [&] { innerRan = true; });
    });
    clock.advance(1);
    FunctionUtils::update();
    EXPECT_FALSE(innerRan);
    FunctionUtils::update(); // same clock reading: still not strictly later
    EXPECT_FALSE(innerRan);
    clock.advance(1);
    FunctionUtils::update();
    EXPECT_TRUE(innerRan);
}

TEST_F(FunctionUtilsTest, AFunctionThatAsksForItselfKeepsRunningUntilItStops)
{
    rec.stopAfter = 4;
    FunctionUtils::callLater(&rec, &Recorder::retry, 2000);
    // The first request is due at 3000 and runs on the 3100 frame. The next is counted from that
    // run, so it is due at 5100 and runs at 5200: each gap is the delay plus up to one frame.
    frames(20000, 100);
    ASSERT_EQ(4u, rec.calls.size());
    for (size_t i = 1; i < rec.calls.size(); ++i) {
        const qint64 gap = rec.calls[i].at - rec.calls[i - 1].at;
        EXPECT_GT(gap, 2000);
        EXPECT_LE(gap, 2100);
    }
    // The entry is removed when its call runs, and the last run made no new request.
    EXPECT_FALSE(FunctionUtils::isCallLater(&rec, &Recorder::retry));
}

TEST_F(FunctionUtilsTest, ClearAndIsCallLater)
{
    EXPECT_FALSE(FunctionUtils::isCallLater(&rec, &Recorder::note));
    FunctionUtils::clear(&rec, &Recorder::note); // nothing pending: no effect
    FunctionUtils::callLater(&rec, &Recorder::note, 500, QStringLiteral("a"));
    EXPECT_TRUE(FunctionUtils::isCallLater(&rec, &Recorder::note));
    FunctionUtils::clear(&rec, &Recorder::note);
    EXPECT_FALSE(FunctionUtils::isCallLater(&rec, &Recorder::note));
    frames(1000);
    EXPECT_TRUE(rec.calls.empty());

    FunctionUtils::callLater(&rec, &Recorder::note, 500, QStringLiteral("b"));
    // Exactly 25 frames of 16 ms, so 400 ms have passed and the call is still waiting. The next 13
    // frames bring it to 608, past the 500.
    frames(400);
    EXPECT_TRUE(FunctionUtils::isCallLater(&rec, &Recorder::note));
    frames(200);
    EXPECT_FALSE(FunctionUtils::isCallLater(&rec, &Recorder::note));
    EXPECT_EQ(1u, rec.calls.size());
}

TEST_F(FunctionUtilsTest, FunctionIdentityIsTheKey)
{
    Recorder second;
    FunctionUtils::callLater(&rec, &Recorder::note, 0, QStringLiteral("a1"));
    FunctionUtils::callLater(&rec, &Recorder::note, 0,
                             QStringLiteral("a2")); // same object and member
    FunctionUtils::callLater(&rec, &Recorder::other, 0, QStringLiteral("b"));   // another member
    FunctionUtils::callLater(&second, &Recorder::note, 0, QStringLiteral("c")); // another object
    FunctionUtils::callLater(&freeFunction, 0, 1);
    FunctionUtils::callLater(&freeFunction, 0, 5);
    FunctionUtils::callLater(&otherFreeFunction, 0, 1);
    // Seven requests leave five entries, because the repeated note on rec and the repeated
    // freeFunction each replace the earlier one.
    EXPECT_EQ(5, FunctionUtils::pendingCount());

    clock.advance(1);
    FunctionUtils::update();
    QStringList args;
    for (const Call& c : rec.calls)
        args << c.arg;
    // Sorted because the order in which different keys run is not part of what is checked here.
    args.sort();
    EXPECT_EQ((QStringList{QStringLiteral("a2"), QStringLiteral("other:b")}), args);
    ASSERT_EQ(1u, second.calls.size());
    EXPECT_EQ(QStringLiteral("c"), second.calls[0].arg);
    // The replaced request's argument must be gone: both running would give 6, and the first alone
    // would give 1.
    EXPECT_EQ(5, g_freeCalls);
    EXPECT_EQ(0, FunctionUtils::pendingCount());
}

TEST_F(FunctionUtilsTest, ExplicitKeysNameLambdas)
{
    int runs = 0;
    // Two lambdas have no identity to compare, so the named key is what makes the second request
    // replace the first: the result is 10, not 11.
    const auto key = FunctionUtils::Key::named(QStringLiteral("join-online"));
    FunctionUtils::callLater(
        key, [&] { runs += 1; }, 2000);
    FunctionUtils::callLater(
        key, [&] { runs += 10; }, 2000);
    EXPECT_TRUE(FunctionUtils::isCallLater(key));
    EXPECT_FALSE(
        FunctionUtils::isCallLater(FunctionUtils::Key::named(QStringLiteral("join-basic"))));
    frames(2100);
    EXPECT_EQ(10, runs);
}

TEST_F(FunctionUtilsTest, ADestroyedObjectDropsItsCall)
{
    auto* g = new Guarded;
    // The raw pointer is acceptable here only because Guarded is a QObject, whose destruction
    // cancels the call.
    FunctionUtils::callLater(g, &Guarded::poke, 100);
    delete g;
    frames(200); // must not touch the deleted object
    EXPECT_EQ(0, FunctionUtils::pendingCount());
}

TEST_F(FunctionUtilsTest, ASharedObjectIsKeptAliveWhilePending)
{
    struct Counted {
        // Points outside the object, so the result can still be read once the object itself is
        // gone.
        QStringList* seen;
        void hit(const QString& arg) { *seen << arg; }
    };
    QStringList seen;
    auto c = std::make_shared<Counted>(Counted{&seen});
    std::weak_ptr<Counted> weak = c;
    FunctionUtils::callLater(c, &Counted::hit, 100, QStringLiteral("kept"));
    EXPECT_TRUE(FunctionUtils::isCallLater(c, &Counted::hit));
    // Gives up the test's own reference; from here on only the pending call keeps the object
    // alive, as the weak pointer shows.
    c.reset();
    EXPECT_FALSE(weak.expired());
    frames(200);
    // The call ran on the object it kept, then let it go.
    EXPECT_EQ(QStringList{QStringLiteral("kept")}, seen);
    EXPECT_TRUE(weak.expired());
}

TEST_F(FunctionUtilsTest, AThrowingFunctionDoesNotLoseTheOthers)
{
    std::vector<QString> errors;
    // The handler receives an exception_ptr, and rethrowing it is the way to get at the message.
    FunctionUtils::setErrorHandler([&](std::exception_ptr e) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& ex) {
            errors.push_back(QString::fromLatin1(ex.what()));
        }
    });
    int before = 0, after = 0;
    FunctionUtils::callLater(FunctionUtils::Key::named(QStringLiteral("a")), [&] { ++before; });
    FunctionUtils::callLater(FunctionUtils::Key::named(QStringLiteral("b")),
                             [] { throw std::runtime_error("boom"); });
    FunctionUtils::callLater(FunctionUtils::Key::named(QStringLiteral("c")), [&] { ++after; });
    clock.advance(1);
    FunctionUtils::update();
    // Further frames would expose a second run of any of the three, including a retry of the one
    // that threw.
    frames(100);
    EXPECT_EQ(1, before);
    EXPECT_EQ(1, after);
    ASSERT_EQ(1u, errors.size());
    EXPECT_EQ(QStringLiteral("boom"), errors[0]);
    EXPECT_EQ(0, FunctionUtils::pendingCount()); // the thrower is not retried
}

// Counts how often the pass reads the clock.
class CountingClock final : public zb::time::Clock {
public:
    // Installs itself as the global clock on construction and removes itself on destruction, so
    // its lifetime marks the span in which reads are counted.
    CountingClock() { zb::time::setClock(this); }
    ~CountingClock() override { zb::time::setClock(nullptr); }
    qint64 now() const override
    {
        ++reads;
        return t;
    }
    // Timers are ignored, since the queue is driven by update calls and needs only now().
    void arm(zb::time::Timer&, qint64) override {}
    void disarm(zb::time::Timer&) override {}
    // Mutable because now() is const yet has to count its own calls.
    mutable int reads = 0;
    qint64 t = 0;
};

TEST(FunctionUtilsIdle, AFrameWithNothingPendingDoesNoWork)
{
    // A plain TEST has no fixture to empty the queue, and using the fixture would bring in its own
    // clock, so the reset is done by hand.
    FunctionUtils::reset();
    CountingClock clock;
    for (int i = 0; i < 100; ++i)
        FunctionUtils::update();
    EXPECT_EQ(0, clock.reads);

    int runs = 0;
    FunctionUtils::callLater(
        FunctionUtils::Key::named(QStringLiteral("k")), [&] { ++runs; }, 10);
    // Making the request reads the clock to fix the due time, so the count is taken afterwards and
    // the frames are measured from there.
    const int afterRequest = clock.reads;
    clock.t = 5;
    FunctionUtils::update(); // kept: the next frame must look again
    clock.t = 11;
    FunctionUtils::update();
    EXPECT_EQ(1, runs);
    // One read for the frame at 5, where the call due at 10 is kept, and one for the frame at 11,
    // where it runs. The hundred idle frames that follow must add none.
    EXPECT_EQ(afterRequest + 2, clock.reads);
    for (int i = 0; i < 100; ++i)
        FunctionUtils::update();
    EXPECT_EQ(afterRequest + 2, clock.reads);
}

} // namespace
