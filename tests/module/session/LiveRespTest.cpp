// The stream connection's client object: the bandwidth probe's smoothing and bounds, its
// gating on the test clock, and the stand-in's measuring exchange on real connections.
#include "module/session/LiveResp.h"

#include "ManualClock.h"
#include "RtmpStandin.h"
#include "TempDir.h"
#include "Wait.h"
#include "module/core/ModuleState.h"
#include "module/core/Settings.h"
#include "module/session/FMSRequest.h"
#include "module/session/FMSResponse.h"
#include "module/session/FeatureCalls.h"
#include "module/users/My.h"
#include "platform/rtmp/Connection.h"

#include <vector>

#include <gtest/gtest.h>

using namespace lumo;
using zb::amf::Value;
using zb::standin::RtmpStandin;

namespace {

// Builds the arguments of onBWDone: the bandwidth comes first and the latency fourth, with zeros
// for the two between.
zb::rtmp::Args result(int kbps, int latency)
{
    return {Value::integer(kbps), Value::integer(0), Value::integer(0), Value::integer(latency)};
}

class LiveRespTest : public ::testing::Test {
protected:
    LiveRespTest()
    {
        resetModuleState();
        EXPECT_TRUE(standin.listen());
        Settings::FMS_URL = standin.mainUrl();
        Settings::FMS_URL_LIVE = standin.liveUrl();
    }
    ~LiveRespTest() override { resetModuleState(); }

    // Connecting finishes later, in the event loop; false means the wait ran out, so callers
    // assert on it.
    bool connectMain()
    {
        FMSRequest::connectFMS();
        return zb::test::waitUntil([] { return FMSRequest::checkConnection(); });
    }
    bool connectLive()
    {
        FMSRequest::connectToLiveFMS();
        return zb::test::waitUntil([] { return FMSRequest::liveNc().isConnected(); });
    }
    // The figures the main server was told, in order.
    std::vector<int> reports() const
    {
        std::vector<int> out;
        for (const auto& c : standin.calls())
            if (c.name == LiveResp::MY_BANDWIDTH && !c.args.empty())
                out.push_back(int(c.args.front().toInteger()));
        return out;
    }
    // Reports can only be seen once they crossed the wire: a marker call sent after them
    // arrives after them.
    bool settle()
    {
        // The count is taken before the call, so settle() works more than once in a test and an
        // earlier marker does not end the wait.
        const int before = standin.callCount(QStringLiteral("uncacheUser"));
        FMSRequest::call(QStringLiteral("uncacheUser"));
        return zb::test::waitUntil(
            [&] { return standin.callCount(QStringLiteral("uncacheUser")) > before; });
    }

    // Starts below the probe's hold time and moves when a test advances it, so the time limits can
    // be checked to the millisecond.
    zb::test::ManualClock clock{1000};
    zb::test::TempDataDir dataDir;
    RtmpStandin standin;
};

struct Sample {
    int kbps;
    int latency;
};

// In each row `figure` is `total` divided by `counter`, as in 7200 / 2 = 3600. A stored figure is
// already counted in both, so one sample on top of it gives a counter of 2.
struct SmoothingRow {
    const char* name;
    int stored; // My::bandwidth when the probe is made
    std::vector<Sample> samples;
    int figure; // My::bandwidth after the last sample
    int total, counter;
    std::vector<int> reports;
    int saved; // the "system" store's figure afterwards, 0 for none
};

void PrintTo(const SmoothingRow& row, std::ostream* os)
{
    *os << row.name;
}

class Smoothing : public LiveRespTest, public ::testing::WithParamInterface<SmoothingRow> {};

TEST_P(Smoothing, SamplesAreHeldToTheBandAndAveraged)
{
    const SmoothingRow& row = GetParam();
    // Has to come before the probe is made, because the stored figure is taken as its first
    // sample.
    My::setBandwidth(row.stored);
    FMSRequest::start();
    // Only the main connection is brought up: reports need it, and with the stream connection down
    // the session starts no probe of its own that would add samples.
    ASSERT_TRUE(connectMain());
    LiveResp probe;
    std::vector<int> handed;
    QObject::connect(&probe, &LiveResp::bandwidthMeasured,
                     [&handed](int kbps) { handed.push_back(kbps); });
    int usable = 0;
    for (const Sample& s : row.samples) {
        probe.onBWDone(result(s.kbps, s.latency));
        // A result ends the probe in flight whether it was usable or not.
        EXPECT_FALSE(probe.startTimeCheckBW().has_value());
        // An unusable result leaves a retry pending, so the flag tells the two kinds apart. Each
        // usable one must emit bandwidthMeasured once, even when the change is too small to report
        // to the server.
        if (!probe.retryPending())
            ++usable;
    }
    // Without this wait a report still on its way would be missed, and an unwanted one would go
    // unnoticed.
    ASSERT_TRUE(settle());
    EXPECT_EQ(My::bandwidth(), row.figure);
    EXPECT_EQ(probe.totalBW(), row.total);
    EXPECT_EQ(probe.counterBW(), row.counter);
    EXPECT_EQ(reports(), row.reports);
    EXPECT_EQ(int(handed.size()), usable);
    if (!handed.empty()) {
        EXPECT_EQ(handed.back(), row.figure);
    }
    // The figure is saved when the counter reaches four and not on the next sample:
    // FourthBandIsNarrow ends at 2160 but keeps 2000 saved.
    EXPECT_EQ(My::storedBandwidth(), row.saved);
}

// A first sample is held between 1500 and 3500; later ones are held to a band around the average,
// which narrows from 160 % with one sample to 80 % with three and 40 % with four. The 1500 floor
// no longer applies then: in ThirdBandRaisesLow 100 becomes 400, and (6000 + 400) / 4 = 1600. In
// StoredFigureIsSavedAtTheFourth 2600 lies inside the band, so (6000 + 2600) / 4 = 2150, which is
// under a tenth above 2000 and is not reported.
INSTANTIATE_TEST_SUITE_P(
    Rows, Smoothing,
    ::testing::Values(
        SmoothingRow{"FirstHighIsHeldToMax", 0, {{5000, 100}}, 3500, 3500, 1, {3500}, 0},
        SmoothingRow{"FirstLowIsRaisedToMin", 0, {{800, 100}}, 1500, 1500, 1, {1500}, 0},
        // 2000 + 2000 × 0.4 × 4 = 5200; (2000 + 5200) / 2 may exceed the maximum.
        SmoothingRow{"StoredFigureBandsAFarSample", 2000, {{10000, 100}}, 3600, 7200, 2, {3600}, 0},
        // (2000 + 2400) / 2 = 2200 is exactly a tenth above 2000.
        SmoothingRow{
            "ChangeOfExactlyATenthIsNotReported", 2000, {{2400, 100}}, 2200, 4400, 2, {}, 0},
        SmoothingRow{
            "ChangeOfMoreThanATenthIsReported", 2000, {{2404, 100}}, 2202, 4404, 2, {2202}, 0},
        // After three samples the band is ±80 %: 2000 + 1600 at most, 2000 − 1600 at least.
        SmoothingRow{"ThirdBandCapsHigh",
                     0,
                     {{2000, 100}, {2000, 100}, {2000, 100}, {10000, 100}},
                     2400,
                     9600,
                     4,
                     {2000, 2400},
                     2400},
        SmoothingRow{"ThirdBandRaisesLow",
                     0,
                     {{2000, 100}, {2000, 100}, {2000, 100}, {100, 100}},
                     1600,
                     6400,
                     4,
                     {2000, 1600},
                     1600},
        // Four samples: ±40 %, 2000 + 800.
        SmoothingRow{"FourthBandIsNarrow",
                     0,
                     {{2000, 100}, {2000, 100}, {2000, 100}, {2000, 100}, {9000, 100}},
                     2160,
                     10800,
                     5,
                     {2000},
                     2000},
        // The sixth sample halves the history: 12001 / 2, 6 / 2.
        SmoothingRow{"SixthSampleHalvesTheHistory",
                     0,
                     {{2001, 100}, {2000, 100}, {2000, 100}, {2000, 100}, {2000, 100}, {2000, 100}},
                     2000,
                     6000,
                     3,
                     {2001},
                     2000},
        SmoothingRow{
            "LatencyBoundsAreAccepted", 0, {{2000, 20}, {2000, 3000}}, 2000, 4000, 2, {2000}, 0},
        SmoothingRow{"UnusableResultsChangeNothing",
                     1800,
                     {{0, 100}, {2000, 19}, {2000, 3001}, {3000, 0}},
                     1800,
                     1800,
                     1,
                     {},
                     0},
        // A stored figure counts as a sample: the fourth comes after three more.
        SmoothingRow{"StoredFigureIsSavedAtTheFourth",
                     2000,
                     {{2000, 100}, {2000, 100}, {2600, 100}},
                     2150,
                     8600,
                     4,
                     {},
                     2150}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LiveRespTest, UnusableResultRetriesAfterTwentySeconds)
{
    FMSRequest::start();
    ASSERT_TRUE(connectLive());
    LiveResp& probe = FMSRequest::liveClient();
    probe.checkBandwidth();
    ASSERT_EQ(probe.probeStarts(), 1);
    // A latency of 19 is one below the lowest accepted, so the bandwidth of 2000 is discarded and
    // a retry is set.
    probe.onBWDone(result(2000, 19));
    EXPECT_TRUE(probe.retryPending());
    // Stops one millisecond short, so the two advances together pin the exact moment of the retry.
    clock.advance(LiveResp::RETRY_MS - 1);
    EXPECT_EQ(probe.probeStarts(), 1);
    clock.advance(1);
    EXPECT_EQ(probe.probeStarts(), 2);
    EXPECT_FALSE(probe.retryPending());
}

// Never measured is no probe in flight, even at a clock reading below the hold time.
TEST_F(LiveRespTest, ProbeInFlightHoldsNewOnesForThirtySeconds)
{
    FMSRequest::start();
    LiveResp& probe = FMSRequest::liveClient();
    EXPECT_FALSE(probe.startTimeCheckBW().has_value());
    probe.checkBandwidth();
    // The refused check must not record a start time either, or the hold would block the first
    // real probe below.
    EXPECT_EQ(probe.probeStarts(), 0) << "nothing goes out while the stream connection is down";

    ASSERT_TRUE(connectLive());
    // With no answer scripted the probe stays in flight, so the hold time alone decides when
    // another may start.
    standin.scriptBandwidth(std::nullopt);
    probe.checkBandwidth();
    EXPECT_EQ(probe.probeStarts(), 1);
    EXPECT_EQ(probe.startTimeCheckBW(), clock.now());
    // At exactly the hold time the old probe still blocks a new one; it takes one millisecond
    // more.
    clock.advance(LiveResp::PROBE_HOLD_MS);
    probe.checkBandwidth();
    EXPECT_EQ(probe.probeStarts(), 1);
    clock.advance(1);
    probe.checkBandwidth();
    EXPECT_EQ(probe.probeStarts(), 2);
    // probeStarts() counts on the client's side; this confirms that both calls reached the server.
    ASSERT_TRUE(
        zb::test::waitUntil([&] { return standin.callCount(LiveResp::CHECK_BANDWIDTH) == 2; }));
}

// The stand-in measures with its onBWCheck calls, answered with 1, and ends with onBWDone.
TEST_F(LiveRespTest, MeasuredFigureReachesMyAndTheMainServer)
{
    // The latency of 45 lies within the accepted 20 to 3000, so the figure is used. As a first
    // sample 2600 is also inside 1500 to 3500 and arrives unchanged.
    standin.scriptBandwidth(RtmpStandin::BandwidthAnswer{2600, 45});
    FMSRequest::start();
    ASSERT_TRUE(connectMain());
    ASSERT_TRUE(connectLive());
    // Both connections up without a figure: the session starts the probe itself.
    ASSERT_TRUE(zb::test::waitUntil([] { return My::bandwidth() == 2600; }));
    // One start shows that bringing up the second connection did not set off a second probe.
    EXPECT_EQ(FMSRequest::liveClient().probeStarts(), 1);
    EXPECT_FALSE(FMSRequest::liveClient().startTimeCheckBW().has_value());
    ASSERT_TRUE(settle());
    EXPECT_EQ(reports(), std::vector<int>{2600});
    EXPECT_EQ(standin.catalogueFaultCount(), 0);
}

TEST_F(LiveRespTest, LoopbackLatencyIsTooShortToUse)
{
    FMSRequest::start();
    ASSERT_TRUE(connectLive());
    LiveResp& probe = FMSRequest::liveClient();
    probe.checkBandwidth();
    // The start time is cleared when onBWDone arrives, so this waits for the end of the exchange
    // and not for a figure, which must stay 0.
    ASSERT_TRUE(zb::test::waitUntil([&] { return !probe.startTimeCheckBW().has_value(); }));
    EXPECT_TRUE(probe.retryPending());
    EXPECT_EQ(My::bandwidth(), 0);
}

TEST_F(LiveRespTest, ModeratorsUnpublishGoesToTheMainClient)
{
    FMSRequest::start();
    ASSERT_TRUE(connectLive());
    QStringList ended;
    QObject context;
    QObject::connect(&FMSRequest::nsClient().features(), &FeatureCalls::broadcastEnded, &context,
                     [&ended](const QString& uid, const QString&) { ended << uid; });
    const QString uid = QStringLiteral("b0000000000000000000000000000001");
    // These calls must be accepted without effect. Had "onUnpublish" ended a broadcast, `ended`
    // would hold more than the one id below, and had "close" been obeyed, the connection check at
    // the end would fail.
    for (const char* ignored : {"close", "onInit", "onPublish", "onUnpublish"})
        EXPECT_EQ(standin.push(RtmpStandin::Connection::Stream, QString::fromLatin1(ignored)),
                  QString());
    EXPECT_EQ(standin.push(RtmpStandin::Connection::Stream, QStringLiteral("onUnpublishBroadcast"),
                           {Value(uid)}),
              QString());
    ASSERT_TRUE(zb::test::waitUntil([&] { return !ended.isEmpty(); }));
    EXPECT_EQ(ended, QStringList{uid});
    EXPECT_TRUE(FMSRequest::liveNc().isConnected());
}

} // namespace
