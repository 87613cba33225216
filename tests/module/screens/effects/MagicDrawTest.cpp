// The drawing canvas: what it records, what a drawing costs, how its sparks dissolve; the
// player's replay; a peer's drawing read into the canvas.
#include "ManualClock.h"
#include "Scripted.h"
#include "module/channels/ChatSO.h"
#include "module/channels/PeerDrawing.h"
#include "module/core/ModuleState.h"
#include "module/screens/effects/MagicDrawLayer.h"
#include "module/screens/effects/MagicDrawPlayer.h"
#include "module/screens/effects/MagicDrawStage.h"
#include "platform/amf/Value.h"

#include <cmath>

#include <QPointer>

#include <gtest/gtest.h>

using namespace lumo;

namespace {

// Points are stored as a flat list of x, y pairs. A pair of two separators marks the start of a
// stroke, so it too takes two entries.
constexpr int S = MagicDrawLayer::SEPARATOR;

// The clock member is built before the constructor's body and destroyed after the destructor's
// body, so both resets run while the manual clock exists.
class MagicDrawTest : public ::testing::Test {
protected:
    MagicDrawTest() { resetModuleState(); }
    ~MagicDrawTest() override { resetModuleState(); }
    // Starts at 1000, so a stroke lifted at once begins to dissolve at 3000.
    zb::test::ManualClock clock{1000};
};

// ---- price and dissolve stride ----

TEST(MagicDrawPrice, ThirdOfTheEntriesAtLeastThirty)
{
    // Separators count as entries too. The division truncates: 92 / 3 gives 30, which is also the
    // floor, 93 gives 31, and 202 gives 67 from 67.3. An empty drawing still costs 30.
    const struct {
        qsizetype entries;
        int price;
    } rows[] = {{0, 30}, {30, 30}, {82, 30}, {92, 30}, {93, 31}, {202, 67}, {300, 100}};
    for (const auto& r : rows)
        EXPECT_EQ(MagicDrawLayer::getPrice(r.entries), r.price) << r.entries << " entries";
}

TEST(MagicDrawStride, EverySparkUpToSeventyThenAShare)
{
    // A stride of n keeps the sparks whose index is divisible by n. Going from 70 to 71 sparks
    // changes the stride from 1 to 2, so the animated number falls from 70 to 36; 300 sparks at
    // stride 3 leave 100.
    const struct {
        int sparks;
        int stride;
    } rows[] = {{0, 1}, {70, 1}, {71, 2}, {150, 2}, {279, 2}, {300, 3}, {1000, 13}};
    for (const auto& r : rows)
        EXPECT_EQ(MagicDrawLayer::destroyStride(r.sparks), r.stride) << r.sparks << " sparks";
}

// ---- recording ----

struct Op {
    // Spot hands over canvas units as they are, while Move gives item coordinates that the canvas
    // converts itself. Touch and Lift ignore x and y.
    enum Kind { Touch, Spot, Move, Lift } kind;
    double x = 0, y = 0;
};
// The history holds separators and recorded points. The spark count can exceed the number of
// points, because gap fillers become sparks without entering the history.
struct RecordRow {
    const char* name;
    QSizeF size;
    std::vector<Op> ops;
    QList<int> history;
    int sparks;
};
void PrintTo(const RecordRow& r, std::ostream* os)
{
    *os << r.name;
}

class Recording : public MagicDrawTest, public ::testing::WithParamInterface<RecordRow> {};

TEST_P(Recording, KeepsThePointsAsTheRulesSay)
{
    MagicDrawLayer canvas;
    // Set before the first point, because sparks take their random values when they are created.
    canvas.setRandom(scripted({0.5}));
    // The size fixes the display scale, which decides both the conversion of moves and the
    // smallest step, so it has to precede the points.
    canvas.setSize(GetParam().size);
    for (const Op& op : GetParam().ops) {
        switch (op.kind) {
        case Op::Touch:
            canvas.touch();
            break;
        case Op::Spot:
            canvas.addSpot(int(op.x), int(op.y));
            break;
        case Op::Move:
            canvas.touchMove(op.x, op.y);
            break;
        case Op::Lift:
            canvas.untouchMove();
            break;
        }
    }
    EXPECT_EQ(canvas.exportPoints(), GetParam().history);
    EXPECT_EQ(canvas.sparkCount(), GetParam().sparks);
}

// The canvas is 320 units wide, so this size means scale 1: item and canvas coordinates agree.
const QSizeF kUnit(320, 320);
// A point is dropped when its x step and its y step are both too small; one large step is enough
// to keep it. In the 640 x 480 row, 101.7 / 2 is cut to 50, and 50.5 / 2 is cut to 25 and moved by
// 80 / 2 = 40 to 65. In the same way -7.5 becomes -3, not -4, and -200 becomes -100 + 40 = -60.
INSTANTIATE_TEST_SUITE_P(
    Rows, Recording,
    ::testing::Values(
        RecordRow{"TapThenShortLine",
                  kUnit,
                  {{Op::Touch}, {Op::Lift}, {Op::Touch}, {Op::Spot, 10, 10}, {Op::Spot, 14, 12}},
                  {S, S, S, S, 10, 10, 14, 12},
                  2},
        // Both steps below 3 units: dropped, also against (0, 0) at a stroke's start.
        RecordRow{
            "CloseToThePreviousPointDropped",
            kUnit,
            {{Op::Touch}, {Op::Spot, 2, 2}, {Op::Spot, 2, 5}, {Op::Spot, 4, 7}, {Op::Spot, 0, 3}},
            {S, S, 2, 5},
            1},
        // At display scale 2 a move needs 6 units.
        RecordRow{"ThresholdGrowsWithTheScale",
                  QSizeF(640, 640),
                  {{Op::Touch}, {Op::Spot, 5, 5}, {Op::Spot, 6, 0}, {Op::Spot, 11, 5}},
                  {S, S, 6, 0},
                  1},
        // 20 units apart: sparks at 20, 15 and 25 fill the gap (each half above 8 units).
        RecordRow{"GapsFilledWithSparks",
                  kUnit,
                  {{Op::Touch}, {Op::Spot, 10, 10}, {Op::Spot, 30, 10}},
                  {S, S, 10, 10, 30, 10},
                  5},
        // A point on the left edge (x 0) fills no gap to the next.
        RecordRow{"NoGapFromAnEdgePoint",
                  kUnit,
                  {{Op::Touch}, {Op::Spot, 0, 50}, {Op::Spot, 0, 100}},
                  {S, S, 0, 50, 0, 100},
                  2},
        // 640 x 480: scale 2, the canvas sits 80 above the item; each step truncated toward 0.
        RecordRow{"MovesIntoCanvasUnits",
                  QSizeF(640, 480),
                  {{Op::Touch},
                   {Op::Move, 101.7, 50.5},
                   {Op::Move, 115.9, 50.5},
                   {Op::Touch},
                   {Op::Move, -7.5, -200}},
                  {S, S, 50, 65, 57, 65, S, S, -3, -60},
                  3},
        RecordRow{"PointsBeforeTheFirstTouchAreAStroke",
                  kUnit,
                  {{Op::Spot, 40, 40}, {Op::Touch}, {Op::Spot, 80, 80}},
                  {40, 40, S, S, 80, 80},
                  2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MagicDrawTest, SparkRecordFromTheRandomSource)
{
    MagicDrawLayer canvas;
    canvas.setSize(kUnit);
    // The values are handed out in this order, so the expectations below depend on the order in
    // which a spark draws them: the first, 0.25, is a quarter turn and gives the angle of 90.
    // Another draw put in between would shift the rest.
    canvas.setRandom(scripted({0.25, 0.5, 0.5, 0.0}));
    canvas.touch();
    canvas.addSpot(100, 50);
    ASSERT_EQ(canvas.sparkCount(), 1);
    const MagicDrawLayer::Spark& s = canvas.sparks()[0];
    EXPECT_DOUBLE_EQ(s.angle, 90);
    EXPECT_DOUBLE_EQ(s.distance, 40); // (80 + sqrt(0)) x 0.5
    // The curl is the distance divided by 40, times the canvas's direction. The direction is read
    // back from the canvas, so the check holds whichever one it has.
    EXPECT_DOUBLE_EQ(s.curl, 40.0 / 40 * canvas.curlDirection());
    EXPECT_DOUBLE_EQ(s.scale, 0.15);
    // About 1622 ms for a distance of 40; a spark that flies farther lives longer.
    EXPECT_DOUBLE_EQ(s.duration, 800 + std::sqrt(40.0) * 130);
    EXPECT_EQ(s.index, 0);
    EXPECT_EQ(s.startX, 100);
    EXPECT_EQ(s.startY, 50);
}

// ---- dissolve ----

// A stroke of `n` points 4 units apart (no gaps to fill), lifted at the clock's now.
void stroke(MagicDrawLayer& canvas, int n)
{
    // Starting at i = 1 puts the first point at (4, 10), clear of the drop rule against (0, 0).
    // Steps of 4 are above the 3 units needed and too short to be filled, so n points make exactly
    // n sparks.
    canvas.touch();
    for (int i = 1; i <= n; ++i)
        canvas.addSpot(4 * i, 10);
    canvas.untouchMove();
}

TEST_F(MagicDrawTest, DissolveStartsTwoSecondsAfterTheLiftOneSparkAfterAnother)
{
    MagicDrawLayer canvas;
    canvas.setSize(kUnit);
    canvas.setRandom(scripted({0.5}));
    int finished = 0;
    canvas.onFinishCallback = [&] { ++finished; };
    stroke(canvas, 10);
    EXPECT_EQ(canvas.totalSpots(), 10);
    EXPECT_EQ(canvas.startDestroyTime(), 1000 + 2000);
    // The lift resets the last point to 0, so the next stroke is neither measured against nor
    // joined to the end of this one.
    EXPECT_EQ(canvas.lastX(), 0);

    // The clock now stands at 2999, 1 ms before the dissolve.
    clock.advance(1999);
    canvas.frameStep();
    for (const auto& s : canvas.sparks())
        EXPECT_EQ(s.x, s.startX) << "nothing moves before the dissolve";
    // Spark i starts at 3000 + 50 i: at 3120 sparks 0..2 move, 3..9 wait.
    clock.advance(121);
    // Sparks 0, 1 and 2 start at 3000, 3050 and 3100; spark 3 would start at 3150. Either
    // coordinate may change, as the flight's direction depends on the angle.
    canvas.frameStep();
    ASSERT_EQ(canvas.sparkCount(), 10);
    for (const auto& s : canvas.sparks())
        EXPECT_EQ(s.x != s.startX || s.y != s.startY, s.index <= 2) << "spark " << s.index;
    EXPECT_EQ(finished, 0);

    // Past the last spark's start (3450) and its life (under 1800 ms).
    clock.advance(3000);
    // At 6120 the last spark has run out. Removing it also resets the spot count and the start
    // time, which leaves the canvas ready for a new drawing.
    canvas.frameStep();
    EXPECT_EQ(canvas.sparkCount(), 0);
    EXPECT_EQ(canvas.totalSpots(), 0);
    EXPECT_EQ(canvas.startDestroyTime(), 0);
    EXPECT_EQ(finished, 1);
    canvas.frameStep();
    EXPECT_EQ(finished, 1) << "an empty canvas finishes once";
}

TEST_F(MagicDrawTest, AboveSeventySparksOnlyAShareAnimates)
{
    MagicDrawLayer canvas;
    canvas.setSize(kUnit);
    canvas.setRandom(scripted({0.5}));
    stroke(canvas, 300);
    // The stride for 300 sparks is worked out at the lift, before a frame has run.
    EXPECT_EQ(canvas.needDestrCount(), 3);
    clock.advance(2000 + 500); // every spark has started, none has run its time
    canvas.frameStep();
    // The first frame of the dissolve discards the sparks that are not part of the share, leaving
    // 300 / 3 = 100.
    EXPECT_EQ(canvas.sparkCount(), 100);
    for (const auto& s : canvas.sparks())
        EXPECT_EQ(s.index % 3, 0);
}

TEST_F(MagicDrawTest, DrawingAgainWhileWaitingKeepsTheOldSparks)
{
    MagicDrawLayer canvas;
    canvas.setSize(kUnit);
    stroke(canvas, 5);
    clock.advance(1500);
    // At 2500 the dissolve due at 3000 has not begun, so the five sparks stay. The new stroke's
    // first point adds one spark and no fillers, hence 6.
    canvas.touch();
    canvas.addSpot(100, 100);
    EXPECT_EQ(canvas.totalSpots(), 0) << "the pending dissolve is off";
    EXPECT_EQ(canvas.sparkCount(), 6);
    // The clock reaches 3500, beyond the cancelled start at 3000.
    clock.advance(1000); // past the old dissolve time: nothing dissolves while drawing
    canvas.frameStep();
    EXPECT_EQ(canvas.sparkCount(), 6);
    canvas.untouchMove();
    EXPECT_EQ(canvas.totalSpots(), 6) << "old and new dissolve together";
}

TEST_F(MagicDrawTest, DrawingAgainDuringTheDissolveClearsTheOldSparks)
{
    MagicDrawLayer canvas;
    canvas.setSize(kUnit);
    stroke(canvas, 5);
    // At 3100 the dissolve is under way, unlike in the test above, so new drawing clears the
    // canvas instead of adding to it.
    clock.advance(2100);
    canvas.frameStep();
    canvas.touch();
    // Steps of 2 from (0, 0) are too small to be recorded, yet the call clears the sparks before
    // the point is dropped.
    canvas.addSpot(2, 2); // dropped, but still ends the dissolve
    EXPECT_EQ(canvas.sparkCount(), 0);
    EXPECT_EQ(canvas.startDestroyTime(), 0);
    canvas.addSpot(100, 100);
    EXPECT_EQ(canvas.sparkCount(), 1);
    // Clearing the sparks leaves the history alone: a separator pair, five points, the second
    // separator pair and the one new point make 16 entries.
    EXPECT_EQ(canvas.exportPoints().size(), 2 + 10 + 2 + 2);
}

TEST_F(MagicDrawTest, ReceivedDrawingCannotPileUpSparks)
{
    MagicDrawLayer canvas;
    canvas.setSize(kUnit);
    // Spots arriving without a pause give no spark time to dissolve, so MAX_SPARKS alone bounds
    // their number. The cap applies to sparks and not to the recorded points.
    canvas.touch();
    // Corner to corner of the peer's clamp range: each gap fills with a few hundred sparks.
    for (int i = 0; i < 4096; ++i)
        canvas.addSpot(i % 2 ? 640 : -320, i % 2 ? 640 : -320);
    EXPECT_EQ(canvas.sparkCount(), MagicDrawLayer::MAX_SPARKS);
    EXPECT_EQ(canvas.exportPoints().size(), 2 + 2 * 4096) << "the points are all kept";
}

// ---- replay ----

struct ReplayRow {
    // The points handed to the player and what its canvas has recorded at the end. The two differ
    // where separator pairs follow one another.
    const char* name;
    QList<int> points;
    QList<int> recorded;
};
void PrintTo(const ReplayRow& r, std::ostream* os)
{
    *os << r.name;
}

class Replay : public MagicDrawTest, public ::testing::WithParamInterface<ReplayRow> {};

TEST_P(Replay, OnePairEveryTenMillisecondsThenTheDissolve)
{
    MagicDrawPlayer player;
    player.setSize(kUnit);
    int finished = 0;
    player.onFinishCallback = [&] { ++finished; };
    player.play(GetParam().points);
    // An empty list has nothing to step through, so the player is not playing even right after
    // play(), though it still has to finish.
    EXPECT_EQ(player.playing(), !GetParam().points.isEmpty());
    // One step per pair plus one spare: 8 entries make 4 pairs, so the clock moves 5 steps.
    clock.advance(MagicDrawPlayer::STEP_MS * (GetParam().points.size() / 2 + 1));
    EXPECT_FALSE(player.playing());
    EXPECT_EQ(player.exportPoints(), GetParam().recorded);
    // The dissolve (or, with nothing drawn, its delay) and the sparks' lives.
    for (int i = 0; i < 300 && finished == 0; ++i) {
        // Up to 300 frames of 16 ms make 4800 ms, which has to cover the 2000 ms wait and the
        // flight of the sparks.
        clock.advance(16);
        player.frameStep();
    }
    EXPECT_EQ(finished, 1);
}

// Separator pairs in a row are folded into one, so four separators before a point are recorded as
// two. A pair at the very end is kept, and points ahead of any separator are recorded without one
// being added.
INSTANTIATE_TEST_SUITE_P(
    Rows, Replay,
    ::testing::Values(
        ReplayRow{"TapThenStrokeIsOneStroke", {S, S, S, S, 10, 10, 20, 20}, {S, S, 10, 10, 20, 20}},
        ReplayRow{"EndingWithATap", {S, S, 10, 10, 20, 20, S, S}, {S, S, 10, 10, 20, 20, S, S}},
        ReplayRow{"PointsBeforeAnySeparator", {10, 10, 40, 40}, {10, 10, 40, 40}},
        ReplayRow{"OnlyTapsStillEnd", {S, S, S, S}, {S, S}}, ReplayRow{"NothingStillEnds", {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MagicDrawTest, ReplayBuildsUpOverTime)
{
    MagicDrawPlayer player;
    player.setSize(kUnit);
    QList<int> points{S, S};
    for (int i = 1; i <= 50; ++i)
        points << 10 + 4 * i << 100;
    player.play(points);
    // The separator pair and the first point are both taken inside play(), before the clock moves:
    // 2 + 2 entries. The 100 ms that follow bring 10 more pairs, 24 entries in all.
    EXPECT_EQ(player.exportPoints().size(), 4) << "the first point at once";
    clock.advance(100);
    EXPECT_EQ(player.exportPoints().size(), 4 + 2 * 10);
    // Called with 40 points still to come. It has to empty the canvas and stop the stepping, or
    // the later second of clock time would record them.
    player.destroy();
    clock.advance(1000);
    EXPECT_FALSE(player.playing());
    EXPECT_TRUE(player.exportPoints().isEmpty());
}

TEST_F(MagicDrawTest, DestroyedPlayerNeverFinishes)
{
    MagicDrawPlayer player;
    int finished = 0;
    player.onFinishCallback = [&] { ++finished; };
    // With taps alone no spark is left to trigger the end, so a delay does it. destroy() comes
    // while that delay runs and has to cancel it.
    player.play({S, S});
    clock.advance(100);
    player.destroy();
    clock.advance(5000);
    player.frameStep();
    EXPECT_EQ(finished, 0);
}

TEST_F(MagicDrawTest, PlayerCentresItsSquare)
{
    QQuickItem tile;
    tile.setSize(QSizeF(360, 200));
    MagicDrawPlayer player(&tile);
    player.setSide(360);
    // The square is as wide as the tile and 160 taller, so it is shifted up by half of that: (200
    // - 360) / 2 = -80.
    EXPECT_EQ(player.position(), QPointF(0, -80));
    EXPECT_EQ(player.size(), QSizeF(360, 360));
}

// ---- one drawing at a time on a tile ----

QList<int> line(int y)
{
    // A stroke with x from 25 to 70 at the given height. Tests recognise a drawing by its y, and
    // its first recorded point is (25, y).
    QList<int> points{S, S};
    for (int i = 1; i <= 10; ++i)
        points << 20 + 5 * i << y;
    return points;
}

// Runs frames until the stage's player changes or `ms` pass.
MagicDrawPlayer* nextPlayer(MagicDrawStage& stage, zb::test::ManualClock& clock, int ms = 8000)
{
    // A QPointer turns null when the player is deleted, so the comparison does not rest on a stale
    // address. If the player is deleted and the stage is empty, both sides are null; the loop then
    // runs until the time is up and null is returned.
    const QPointer<MagicDrawPlayer> first = stage.player();
    for (int t = 0; t < ms && stage.player() == first; t += 16) {
        clock.advance(16);
        // Asked again after the clock step, which may itself have changed or removed the player.
        if (stage.player())
            stage.player()->frameStep();
    }
    return stage.player();
}

TEST_F(MagicDrawTest, SecondDrawingWaitsForEverySparkOfTheFirst)
{
    QQuickItem tile;
    tile.setSize(QSizeF(360, 200));
    MagicDrawStage stage(&tile);
    stage.setSize(tile.size());
    // The first drawing starts at once and is not counted as queued; the second waits.
    EXPECT_TRUE(stage.play(line(50)));
    EXPECT_TRUE(stage.play(line(90)));
    MagicDrawPlayer* first = stage.player();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->size(), QSizeF(360, 360)) << "a square of the tile's larger side";
    EXPECT_EQ(stage.queued(), 1);
    // The replay takes about 100 ms, after which the 2000 ms wait for the dissolve begins. The
    // finished replay alone must not let the second drawing in.
    clock.advance(2000 + 100); // replayed and waiting to dissolve
    first->frameStep();
    EXPECT_EQ(stage.player(), first);
    EXPECT_GT(first->sparkCount(), 0);
    MagicDrawPlayer* second = nextPlayer(stage, clock);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(stage.queued(), 0);
    // The height of 90 shows that this is the second line, caught at its start. The middle entries
    // are compared because later points may have been added already.
    EXPECT_EQ(second->exportPoints().mid(0, 4), (QList<int>{S, S, 25, 90}));
    EXPECT_EQ(nextPlayer(stage, clock), nullptr) << "the last one leaves the tile empty";
}

TEST_F(MagicDrawTest, ATileKeepsOneStageThatFollowsItsSize)
{
    // Without a tile there is nothing to attach a stage to, and null comes back.
    EXPECT_EQ(MagicDrawStage::of(nullptr), nullptr);
    QQuickItem tile;
    tile.setSize(QSizeF(360, 200));
    MagicDrawStage* stage = MagicDrawStage::of(&tile);
    ASSERT_NE(stage, nullptr);
    EXPECT_EQ(MagicDrawStage::of(&tile), stage) << "the drawings share the tile's queue";
    EXPECT_EQ(stage->size(), tile.size());
    stage->play(line(50));
    // Resized while a drawing is playing: the running player must follow too, with the larger
    // side, now 500, as its square.
    tile.setSize(QSizeF(200, 500));
    EXPECT_EQ(stage->size(), tile.size());
    ASSERT_NE(stage->player(), nullptr);
    EXPECT_EQ(stage->player()->size(), QSizeF(500, 500)) << "the player squared again";
}

TEST_F(MagicDrawTest, AtMostFiveDrawingsWait)
{
    MagicDrawStage stage;
    stage.setSize(QSizeF(320, 320));
    int taken = 0;
    // play() returns false when the queue is full, and each true adds 1 to the sum. Of the 8
    // drawings one plays, five wait and two are refused.
    for (int i = 0; i < 8; ++i)
        taken += stage.play(line(10 + 10 * i));
    EXPECT_EQ(taken, 1 + MagicDrawStage::MAX_QUEUED);
    EXPECT_EQ(stage.queued(), MagicDrawStage::MAX_QUEUED);
    // Removes the playing drawing along with the waiting ones, so there is no end of a drawing
    // left that could start another.
    stage.clear();
    EXPECT_EQ(stage.queued(), 0);
    EXPECT_EQ(stage.player(), nullptr);
    clock.advance(10000);
    EXPECT_EQ(stage.player(), nullptr) << "nothing left to start";
}

TEST_F(MagicDrawTest, ReplayStartsAtOnceFromTheFirstPointAndKeepsTheQueue)
{
    MagicDrawStage stage;
    stage.setSize(QSizeF(320, 320));
    stage.play(line(50));
    stage.play(line(90));
    clock.advance(50);
    MagicDrawPlayer* before = stage.player();
    // With true as the second argument the drawing replaces the running one instead of joining the
    // queue. The line at 90 keeps waiting, so the queue still holds 1.
    EXPECT_TRUE(stage.play(line(130), true));
    ASSERT_NE(stage.player(), before);
    // No time has passed since play(), so just the separator pair and the first point are there.
    EXPECT_EQ(stage.player()->exportPoints(), (QList<int>{S, S, 25, 130}));
    EXPECT_EQ(stage.queued(), 1);
}

// ---- a peer's drawing ----

struct PeerRow {
    // The points and the canvas size are plain variants so that rows can carry wrong types. An
    // empty out means refused, which differs from an accepted empty list.
    const char* name;
    QVariant points;
    QVariant canvas;
    std::optional<QList<double>> out;
};
void PrintTo(const PeerRow& r, std::ostream* os)
{
    *os << r.name;
}

// Takes doubles, so that a row can hold fractions and numbers too large for 32 bits.
QVariantList ints(std::initializer_list<double> v)
{
    QVariantList out;
    for (const double d : v)
        out << d;
    return out;
}

QVariantList many(int n)
{
    QVariantList out;
    for (int i = 0; i < n; ++i)
        out << i % 300;
    return out;
}

class PeerDrawingRead : public ::testing::TestWithParam<PeerRow> {};

TEST_P(PeerDrawingRead, OntoTheCanvasOrRefused)
{
    QString error;
    const auto got = PeerDrawing::decode(GetParam().points, GetParam().canvas, &error);
    // An ASSERT, since the comparison below reads the expected list, which a refused row does not
    // have. On refusal the error text has to be filled in.
    ASSERT_EQ(got.has_value(), GetParam().out.has_value()) << error.toStdString();
    if (got)
        EXPECT_EQ(*got, *GetParam().out);
    else
        EXPECT_FALSE(error.isEmpty());
}

// The separator as a double, to stand in the same lists as the points.
constexpr double D = PeerDrawing::SEPARATOR;
// Points are scaled by 320 / canvas and cut toward zero: on 640, 11 becomes 5 and -3 becomes -1.
// Clamping to -320..640 follows, so on a canvas of 1 the entry 2 becomes 640 and 100000 ends at
// 640 as well. A separator escapes scaling just as part of a pair; a single one is treated as a
// coordinate and clamped to 640.
INSTANTIATE_TEST_SUITE_P(
    Rows, PeerDrawingRead,
    ::testing::Values(PeerRow{"HalvedFrom640KeepingSeparators", ints({640, 320, D, D, 11, -3}), 640,
                              QList<double>{320, 160, D, D, 5, -1}},
                      PeerRow{"DoubledFrom160", ints({D, D, 1, 2}), 160, QList<double>{D, D, 2, 4}},
                      PeerRow{"UnchangedOn320", ints({D, D, 7, 9}), 320, QList<double>{D, D, 7, 9}},
                      PeerRow{"ClampedAfterScaling", ints({100000, -100000, 2, 1}), 1,
                              QList<double>{640, -320, 640, 320}},
                      PeerRow{"HalfASeparatorIsAPoint", ints({D, 6}), 640, QList<double>{640, 3}},
                      PeerRow{"Empty", QVariantList(), 320, QList<double>{}},
                      PeerRow{"TooMany", many(8194), 320, std::nullopt},
                      PeerRow{"OddLength", ints({1, 2, 3}), 320, std::nullopt},
                      PeerRow{"CanvasZero", ints({1, 2}), 0, std::nullopt},
                      PeerRow{"CanvasTooBig", ints({1, 2}), 4097, std::nullopt},
                      PeerRow{"CanvasNotANumber", ints({1, 2}), QStringLiteral("320"),
                              std::nullopt},
                      PeerRow{"CanvasNaN", ints({1, 2}), std::nan(""), std::nullopt},
                      PeerRow{"FractionalEntry", ints({1.5, 2}), 320, std::nullopt},
                      PeerRow{"EntryBeyond32Bits", ints({4294967296.0, 2}), 320, std::nullopt},
                      PeerRow{"TextEntry", QVariantList{1, QStringLiteral("2")}, 320, std::nullopt},
                      PeerRow{"NoList", QVariant(5), 320, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PeerDrawingRead, LargestListIsReadWhole)
{
    // The upper limit is inclusive: 8192 entries pass, and 8194, the next even number, is refused
    // in the rows above. The error argument may be left out.
    const auto got = PeerDrawing::decode(many(8192), 320);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->size(), 8192);
}

TEST_F(MagicDrawTest, MillionPointDrawingFromTheRoomIsNotPlayed)
{
    const QString room = QStringLiteral("d00000000000000000000000000000d1");
    ChatServices s;
    // The room reported here is the one named in the messages below, so the room does not set the
    // two calls apart.
    s.roomId = [room] { return room; };
    ChatSO::installServices(std::move(s));
    QObject context;
    int played = 0;
    // The connection is tied to context and ends with it, so the lambda is not called after this
    // test has returned.
    QObject::connect(ChatSO::notifier(), &ChatNotifier::magicDrawArrived, &context,
                     [&] { ++played; });
    std::vector<zb::amf::Value> points(1000000, zb::amf::Value(5));
    const auto from = zb::amf::Value(QStringLiteral("b00000000000000000000000000000b1"));
    ChatSO::onPlayMagicDraw({zb::amf::Value(room), from, zb::amf::Value::array(std::move(points)),
                             zb::amf::Value(320), from, zb::amf::Value(0)});
    EXPECT_EQ(played, 0);
    // The same message with a single point. That it arrives shows the signal is wired up, so the
    // zero above comes from the size of the list.
    ChatSO::onPlayMagicDraw({zb::amf::Value(room), from,
                             zb::amf::Value::array({zb::amf::Value(5), zb::amf::Value(6)}),
                             zb::amf::Value(320), from, zb::amf::Value(0)});
    EXPECT_EQ(played, 1) << "a drawing of the right size still plays";
}

} // namespace
