/*
 * Tests the room's video tiles from pure geometry up to the live screen. The layout, view state
 * and heart flight are checked as plain functions with exact numbers; then records are added,
 * ended and tapped on a RoomScreen to see which tiles stay, swap or give way. Clips, hearts and
 * the drawing box depend on time, which the tests move on by hand through the fake clock and the
 * frame ticker. RoomScreen's state and the clip factory are static, so a factory that captures a
 * test's data must be cleared before that data goes.
 */
#include "RoomFixture.h"
#include "module/screens/effects/MagicDrawBox.h"
#include "module/screens/room/RoomBroadcastsLayout.h"
#include "module/screens/room/RoomsManager.h"
#include "module/video/stream/CroppedVideo.h"

#include <deque>

#include <QQuickItem>

using namespace lumo;

namespace {

// ---- the tile layout ----

using Source = RoomBroadcastsLayout::Source;

// A tile with live video, whose incoming size is the first choice for its proportions; 0 x 0
// stands for a size not yet known.
Source cam(int w, int h, int angle = 0)
{
    Source s;
    s.incomingW = w;
    s.incomingH = h;
    s.rotateCamAngle = angle;
    return s;
}
// A tile without camera. Its proportions come from the size written in the photo's address, or are
// square when there is none.
Source photo(const QString& url)
{
    Source s;
    s.noCam = true;
    s.photo = url;
    return s;
}
Source excluded()
{
    Source s;
    s.included = false;
    return s;
}

// The tiles in order and the place expected for each; both lists must have the same length.
struct LayoutCase {
    const char* name;
    QVector<Source> tiles;
    QVector<QRect> rects; // an empty rect with a negative width: not placed
    int mainAt;           // -1: none
};
void PrintTo(const LayoutCase& c, std::ostream* os)
{
    *os << c.name;
}
class TileLayout : public ::testing::TestWithParam<LayoutCase> {};

// Arranges the tiles in a 760 x 650 group and compares them one by one. The main tile's index is
// collected in the loop, so that a layout with no main tile leaves it at -1.
TEST_P(TileLayout, PlacesTheMainTileAndStacksTheSmallOnes)
{
    const LayoutCase& c = GetParam();
    const auto placed = RoomBroadcastsLayout().arrange(760, 650, c.tiles);
    ASSERT_EQ(placed.size(), c.rects.size());
    int main = -1;
    for (int i = 0; i < placed.size(); ++i) {
        // A negative width marks a tile that must not be placed. An empty rect with width 0 is
        // different: it is placed, but has no size yet.
        if (c.rects[i].width() < 0) {
            EXPECT_FALSE(placed[i].placed) << i;
            continue;
        }
        EXPECT_TRUE(placed[i].placed) << i;
        EXPECT_EQ(placed[i].rect, c.rects[i]) << i;
        if (placed[i].main)
            main = i;
    }
    EXPECT_EQ(main, c.mainAt);
}

// 760 x 650: the box is 228 x 195 and the stack starts at y 640.
const QRect kNone(0, 0, -1, 0);
const QRect kFull(0, 0, 760, 650);
// Small tiles fit the box with their proportions kept, right edge at 750, bottom at 640. A 640 x
// 480 camera scales by 228 / 640 to 228 x 171, so x is 750 - 228 = 522 and y is 640 - 171 = 469.
// Turned by 90 it is 480 x 640, which the height limits to 146 x 195. The next tile up starts 10
// higher: above one of unknown size, y is 640 - 10 - 171 = 459. An excluded tile takes no gap.
INSTANTIATE_TEST_SUITE_P(
    Cases, TileLayout,
    ::testing::Values(LayoutCase{"MainFillsTheGroup", {cam(640, 480)}, {kFull}, 0},
                      LayoutCase{"CameraFitsTheBoxWidth",
                                 {cam(640, 480), cam(640, 480)},
                                 {kFull, QRect(522, 469, 228, 171)},
                                 0},
                      LayoutCase{"TurnedCameraSwapsItsSides",
                                 {cam(640, 480), cam(640, 480, 90)},
                                 {kFull, QRect(604, 445, 146, 195)},
                                 0},
                      LayoutCase{"UpsideDownKeepsItsSides",
                                 {cam(640, 480), cam(640, 480, 180)},
                                 {kFull, QRect(522, 469, 228, 171)},
                                 0},
                      LayoutCase{"NoCameraNoPhotoIsASquare",
                                 {cam(640, 480), photo({})},
                                 {kFull, QRect(555, 445, 195, 195)},
                                 0},
                      LayoutCase{
                          "NoCameraTakesThePhotosSize",
                          {cam(640, 480), photo(QStringLiteral("https://x.test/p_300_600.jpg"))},
                          {kFull, QRect(653, 445, 97, 195)},
                          0},
                      LayoutCase{"UnknownSizeIsEmptyButTakesItsGap",
                                 {cam(640, 480), cam(0, 0), cam(640, 480)},
                                 {kFull, QRect(750, 640, 0, 0), QRect(522, 459, 228, 171)},
                                 0},
                      LayoutCase{"FirstMissingIsNoMain",
                                 {excluded(), cam(640, 480)},
                                 {kNone, QRect(522, 469, 228, 171)},
                                 -1},
                      LayoutCase{"ExcludedTakesNoRoom",
                                 {cam(640, 480), excluded(), cam(640, 480)},
                                 {kFull, kNone, QRect(522, 469, 228, 171)},
                                 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TileSize, TheFirstKnownOfTheSizesCounts)
{
    // Carries two sizes that disagree. 320 x 240 gives 228 x 171, while 100 x 400 would give 48 x
    // 195, so the result shows which one was used.
    Source frame;
    frame.frameW = 320;
    frame.frameH = 240;
    frame.videoW = 100;
    frame.videoH = 400;
    Source record;
    record.videoW = 400;
    record.videoH = 100;
    // The leading camera takes the main place, which leaves the two tiles under test to be fitted
    // to the small box.
    const auto placed = RoomBroadcastsLayout().arrange(760, 650, {cam(1, 1), frame, record});
    EXPECT_EQ(placed[1].rect.size(), QSize(228, 171)) << "the frame's size before the record's";
    // 228 / 400 is just below 0.57 in floating point, and the sides are cut, not rounded.
    EXPECT_EQ(placed[2].rect.size(), QSize(227, 56)) << "the record's size last";
}

// ---- the view state ----

struct StateCase {
    const char* name;
    bool big, noCam, third, hasPhoto;
    QString state;
};
void PrintTo(const StateCase& c, std::ostream* os)
{
    *os << c.name;
}
class ViewState : public ::testing::TestWithParam<StateCase> {};

TEST_P(ViewState, FollowsTheTable)
{
    const StateCase& c = GetParam();
    EXPECT_EQ(RoomBroadcast::getState(c.big, c.noCam, c.third, c.hasPhoto), c.state);
}

// The last two flags matter just for a big tile without camera, which fills the screen with the
// photo when both are true and otherwise shows the round one. With a camera the size alone
// decides, and a small tile without camera takes the full photo.
INSTANTIATE_TEST_SUITE_P(
    Table, ViewState,
    ::testing::Values(
        StateCase{"BigNoCamFullScreenPhoto", true, true, true, true,
                  RoomBroadcast::FULL_SCREEN_PHOTO},
        StateCase{"BigNoCamFullScreenNoPhoto", true, true, true, false, RoomBroadcast::ROUND_PHOTO},
        StateCase{"BigNoCam", true, true, false, true, RoomBroadcast::ROUND_PHOTO},
        StateCase{"BigCam", true, false, true, false, RoomBroadcast::VIDEO_BIG},
        StateCase{"SmallNoCam", false, true, false, false, RoomBroadcast::FULL_SCREEN_PHOTO},
        StateCase{"SmallCam", false, false, true, true, RoomBroadcast::VIDEO_SMALL}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the screen's tiles ----

using Tiles = RoomFixture;

// A room id begins with its owner's iid, so kMe owns both rooms whoever is signed in. The private
// one also ends with the companion's iid.
const QString kPublic = kMe + QStringLiteral("_1_k2");
const QString kPrivate = kMe + QStringLiteral("_0_k2_") + kOther;

TEST_F(Tiles, TheSameUserReplacesTheRecordOfItsTile)
{
    RoomScreen::setRoomId(kPublic);
    RoomScreen::addBroadcast(record(kMe, kPublic));
    RoomScreen::addBroadcast(record(kOther, kPublic));
    RoomBroadcast* before = RoomScreen::getRoomBroadcastByUid(kOther);
    // Differs from the first record in having no camera, yet it belongs to the same user, so it
    // must not make a third tile.
    const BroadcastPtr again = record(kOther, kPublic, true);
    EXPECT_TRUE(RoomScreen::addBroadcast(again));
    EXPECT_EQ(screen->tiles().size(), 2);
    // The tile object survives and just its record is exchanged, so pointers to it stay good.
    EXPECT_EQ(RoomScreen::getRoomBroadcastByUid(kOther), before);
    EXPECT_EQ(before->record(), again);
}

TEST_F(Tiles, ANewRoomReusesTheFirstTileAndDropsTheOthers)
{
    RoomScreen::setRoomId(kPublic);
    RoomScreen::addBroadcast(record(kMe, kPublic));
    RoomScreen::addBroadcast(record(kOther, kPublic));
    RoomBroadcast* first = screen->pool().front();
    // Clearing keeps one tile, emptied but still marked as main, for the next room to fill.
    RoomScreen::cleanAllBroadcasts();
    ASSERT_EQ(screen->pool().size(), 1);
    EXPECT_EQ(screen->pool().front(), first);
    EXPECT_TRUE(first->isEmptied());
    EXPECT_TRUE(first->main());

    RoomScreen::setRoomId(kThird);
    RoomScreen::addBroadcast(record(kThird, kThird));
    ASSERT_EQ(screen->tiles().size(), 1);
    EXPECT_EQ(screen->tiles().front(), first);
    EXPECT_EQ(first->uid(), kThird);
    EXPECT_EQ(RoomScreen::selectedUser()->iid(), kThird);
}

TEST_F(Tiles, AThirdBroadcasterTakesTheFirstNonOwnersPlace)
{
    // Signed in as neither broadcaster, so no tile here is the user's own and ownership of the
    // room alone decides who stays.
    signIn(kGuest);
    RoomScreen::setRoomId(kPublic);
    RoomScreen::addBroadcast(record(kOther, kPublic));
    RoomScreen::addBroadcast(record(kMe, kPublic)); // the owner, second in the pool
    // Two tiles are the limit. The search for one to replace passes over the owner, wherever it
    // stands in the pool.
    EXPECT_TRUE(RoomScreen::addBroadcast(record(kThird, kPublic)));
    EXPECT_EQ(screen->tiles().size(), 2);
    EXPECT_NE(RoomScreen::getRoomBroadcastByUid(kMe), nullptr) << "the owner's tile stays";
    EXPECT_EQ(RoomScreen::getRoomBroadcastByUid(kOther), nullptr);
    EXPECT_NE(RoomScreen::getRoomBroadcastByUid(kThird), nullptr);
}

TEST_F(Tiles, ATileThatStaysGivesNoWayAndTheNewOneIsNotShown)
{
    signIn(kGuest);
    RoomScreen::setRoomId(kPrivate);
    RoomScreen::addBroadcast(record(kMe, kPrivate));
    RoomScreen::addBroadcast(record(kOther, kPrivate));
    // The companion's tile only loses its camera in a private room.
    EXPECT_FALSE(RoomScreen::addBroadcast(record(kThird, kPrivate)));
    EXPECT_EQ(shownUids(), (QStringList{kMe, kOther}));
    EXPECT_TRUE(RoomScreen::getRoomBroadcastByUid(kOther)->brData()->noCam());
}

// One broadcaster leaving a room. endedKeepsNoCam says that the tile of the one who left remains,
// without its camera.
struct EndCase {
    const char* name;
    QString room;
    QString ending;
    QStringList left;
    bool endedKeepsNoCam;
};
void PrintTo(const EndCase& c, std::ostream* os)
{
    *os << c.name;
}
class Ends : public RoomFixture, public ::testing::WithParamInterface<EndCase> {};

// In a public room the owner's tile stays and another's goes; in a private room both stay. An
// ending for someone without a tile changes nothing.
TEST_P(Ends, OwnersAndPrivateTilesStayWithoutCamera)
{
    const EndCase& c = GetParam();
    signIn(kGuest);
    RoomScreen::setRoomId(c.room);
    RoomScreen::addBroadcast(record(kMe, c.room));
    RoomScreen::addBroadcast(record(kOther, c.room));
    RoomScreen::broadcastEnds(c.ending);
    EXPECT_EQ(shownUids(), c.left);
    if (RoomBroadcast* t = RoomScreen::getRoomBroadcastByUid(c.ending)) {
        EXPECT_TRUE(c.endedKeepsNoCam);
        EXPECT_TRUE(t->brData()->noCam());
        EXPECT_EQ(t->brData()->state(), RoomScreen::NO_CAM);
    } else {
        EXPECT_FALSE(c.endedKeepsNoCam);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rooms, Ends,
    ::testing::Values(EndCase{"OwnerInPublic", kPublic, kMe, {kMe, kOther}, true},
                      EndCase{"OtherInPublic", kPublic, kOther, {kMe}, false},
                      EndCase{"OtherInPrivate", kPrivate, kOther, {kMe, kOther}, true},
                      EndCase{"NobodyWithATile", kPublic, kThird, {kMe, kOther}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Tiles, TappingTheSmallTileSwapsItTappingTheMainTogglesFullScreen)
{
    RoomScreen::setRoomId(kPublic);
    RoomScreen::addBroadcast(record(kMe, kPublic));
    RoomScreen::addBroadcast(record(kOther, kPublic));
    RoomBroadcast* small = RoomScreen::getRoomBroadcastByUid(kOther);
    EXPECT_FALSE(small->main());
    // A tap on a small tile makes it the main one and resizes it to the whole screen, but does not
    // enter full screen.
    small->clicked();
    EXPECT_EQ(shownUids(), (QStringList{kOther, kMe}));
    EXPECT_TRUE(small->main());
    EXPECT_FALSE(RoomScreen::getRoomBroadcastByUid(kMe)->main());
    EXPECT_EQ(RoomScreen::selectedUser()->iid(), kOther);
    EXPECT_EQ(small->size(), QSizeF(760, 650));
    EXPECT_FALSE(RoomScreen::fullScreen());

    // The same tile is the main one by now, so the same tap toggles full screen instead.
    small->clicked();
    EXPECT_TRUE(RoomScreen::fullScreen());
    EXPECT_FALSE(RoomScreen::getRoomBroadcastByUid(kMe)->isVisible()) << "small tiles hide";
    EXPECT_EQ(screen->viewState(), RoomScreen::FULLSCREEN);
    small->clicked();
    EXPECT_FALSE(RoomScreen::fullScreen());
    EXPECT_TRUE(RoomScreen::getRoomBroadcastByUid(kMe)->isVisible());

    // Picks the main tile by user, with the same swap as a tap.
    screen->setFullscreenUid(kMe);
    EXPECT_EQ(shownUids(), (QStringList{kMe, kOther}));
    screen->setFullscreenUid(kThird);
    EXPECT_EQ(shownUids(), (QStringList{kMe, kOther})) << "no tile: nothing changes";
}

TEST_F(Tiles, LikesAndEffectsForUsersNotInTheRoomAreIgnored)
{
    int clips = 0;
    // Stands in for the real clips and counts how many are made, so a refused effect can be shown
    // to have created nothing.
    RoomBroadcast::setClipFactory([&](const QString&) {
        ++clips;
        return new QQuickItem;
    });
    QImage heart(10, 10, QImage::Format_ARGB32);
    heart.fill(Qt::red);
    RoomScreen::setRoomId(kPublic);
    RoomScreen::addBroadcast(record(kMe, kPublic));
    RoomScreen::addBroadcast(record(kOther, kPublic));

    EXPECT_FALSE(RoomScreen::addHeartFor(kThird, heart));
    EXPECT_FALSE(RoomScreen::addEffectFor(kThird, QStringLiteral("kiss")));
    EXPECT_EQ(screen->findChildren<QQuickItem*>(QStringLiteral("heart")).size(), 0);
    EXPECT_EQ(clips, 0);

    // The main tile's heart flies through the screen, a small tile's through the tile.
    EXPECT_TRUE(RoomScreen::addHeartFor(kMe, heart));
    EXPECT_TRUE(RoomScreen::addHeartFor(kOther, heart));
    RoomBroadcast* small = RoomScreen::getRoomBroadcastByUid(kOther);
    EXPECT_EQ(small->findChildren<QQuickItem*>(QStringLiteral("heart")).size(), 1);
    // The search goes down through child objects, so it finds the main tile's heart and the one
    // inside the small tile.
    EXPECT_EQ(screen->findChildren<QQuickItem*>(QStringLiteral("heart")).size(), 2);
    EXPECT_TRUE(RoomScreen::addEffectFor(kOther, QStringLiteral("kiss")));
    EXPECT_EQ(small->effectCount(), 1);
    // The factory is static and refers to the local counter, so it is cleared before the counter
    // goes out of scope.
    RoomBroadcast::setClipFactory({});
}

// ---- effects ----

class Effects : public RoomFixture {
protected:
    // Uses a tile of its own, 300 x 200, outside the screen. Items from the factory carry the
    // clip's name, which lets shown() compare names.
    void SetUp() override
    {
        RoomFixture::SetUp();
        RoomBroadcast::setClipFactory([this](const QString& clip) {
            auto* item = new QQuickItem;
            item->setObjectName(clip);
            made << item;
            return item;
        });
        tile = std::make_unique<RoomBroadcast>();
        tile->setSize(QSizeF(300, 200));
    }
    void TearDown() override
    {
        // The tile goes while the factory is still set, and the factory, which captures this
        // fixture, is cleared before the base fixture is taken down.
        tile.reset();
        RoomBroadcast::setClipFactory({});
        RoomFixture::TearDown();
    }
    // The clip names in the tile's own order, oldest first.
    QStringList shown() const
    {
        QStringList out;
        for (QQuickItem* e : tile->effects())
            out << e->objectName();
        return out;
    }
    std::unique_ptr<RoomBroadcast> tile;
    QList<QPointer<QQuickItem>> made;
};

TEST_F(Effects, UnknownIdsAndTheDrawingShowNothing)
{
    for (const QString& id : {QStringLiteral("magic_draw"), QStringLiteral("rose"), QString()})
        EXPECT_FALSE(tile->addEffect(id)) << id.toStdString();
    EXPECT_EQ(tile->effectCount(), 0);
    // The factory was not called at all, so the ids are refused before an item is made.
    EXPECT_TRUE(made.isEmpty());
}

TEST_F(Effects, AClipCoversTheTileCentredOnIt)
{
    ASSERT_TRUE(tile->addEffect(QStringLiteral("tomato")));
    QQuickItem* clip = tile->effects().front();
    EXPECT_EQ(clip->objectName(), QStringLiteral("ef_tomato"));
    // The clip is a square of the tile's larger side, 300, and is centred: y is (200 - 300) / 2 =
    // -50, so it reaches over the top and bottom.
    EXPECT_EQ(clip->size(), QSizeF(300, 300));
    EXPECT_EQ(clip->position(), QPointF(0, -50));
}

// A tile holds two effects at most. Each has its own timer, which must cope with an effect that
// was pushed out early and must not remove another in its place.
TEST_F(Effects, AThirdRemovesTheOldestAndItsTimerFindsItGone)
{
    tile->addEffect(QStringLiteral("tomato"));
    tile->addEffect(QStringLiteral("kiss"));
    tile->addEffect(QStringLiteral("snow_ball"));
    EXPECT_EQ(shown(), (QStringList{QStringLiteral("ef_kiss"), QStringLiteral("ef_snow")}));
    clock.advance(1300); // the tomato's own end: already out
    EXPECT_EQ(tile->effectCount(), 2);
    clock.advance(200); // the snow ball's end
    EXPECT_EQ(shown(), (QStringList{QStringLiteral("ef_kiss")}));
    // By now 4000 ms have passed since the start, which is beyond the end of the kiss.
    clock.advance(2500);
    EXPECT_EQ(tile->effectCount(), 0);
}

TEST_F(Effects, PetalsFadeAfterTheirTime)
{
    tile->addEffect(QStringLiteral("petals"));
    QPointer<QQuickItem> clip = tile->effects().front();
    // Ten milliseconds short of the 15000 at which the fade begins.
    clock.advance(14990);
    FrameTicker::instance().tick();
    EXPECT_DOUBLE_EQ(clip->opacity(), 1.0) << "nothing before its time";
    clock.advance(10);
    int frames = 0;
    // A fade of 0.02 a frame from 1 takes 1 / 0.02 = 50 frames, after which the clip is removed.
    // The limit of 100 keeps the test from running forever if it is not.
    while (tile->effectCount() > 0 && frames < 100) {
        FrameTicker::instance().tick();
        ++frames;
    }
    EXPECT_EQ(frames, 50) << "0.02 a frame";
}

// ---- hearts ----

TEST(Hearts, SwayIsPushedOutAndTheDriftGoesToTheMiddle)
{
    struct Case {
        double firstRandom;
        double startX;
        double sway;
        double drift;
    };
    // The sway fits (random - 0.5) * 100 with small values pushed out to 10: 0.52 gives 2 and so
    // 10, 0.9 gives 40 and stays, and exactly 0.5 stays 0. The middle of 760 is 380, so starts at
    // 100 and 50 drift right, and 600 and 500 drift left.
    for (const Case& c : {Case{0.52, 100, 10, 1}, Case{0.48, 600, -10, -1}, Case{0.9, 50, 40, 1},
                          Case{0.5, 500, 0, -1}}) {
        // The order is part of the contract: the first number drawn sets the sway, the second the
        // speed. A third draw would read an empty queue.
        std::deque<double> values{c.firstRandom, 0.6};
        const auto random = [&] {
            const double v = values.front();
            values.pop_front();
            return v;
        };
        const HeartFlight f = HeartFlight::start(c.startX, 500, 760, random);
        EXPECT_NEAR(f.sway, c.sway, 1e-9) << c.firstRandom;
        EXPECT_NEAR(f.speed, 1.0, 1e-9);
        EXPECT_EQ(f.drift, c.drift);
    }
}

TEST(Hearts, LivesAHundredAndTwentyOneFramesRisingAndDrifting)
{
    HeartFlight f = HeartFlight::start(600, 500, 760, [] { return 0.9; });
    double lastY = f.y;
    int frames = 0;
    bool alive = true;
    while (alive && frames < 1000) {
        alive = f.step();
        ++frames;
        // The heart must rise on every frame, the last one included, whatever its sway does.
        EXPECT_LT(f.y, lastY) << frames;
        lastY = f.y;
        if (frames <= 60) {
            // The value may be above 1 at first; the heart starts to look faded once it falls
            // below.
            EXPECT_GE(f.alpha, 1.0) << "the first second shows fully";
        }
    }
    EXPECT_EQ(frames, 121);
    // The start at 600 is right of the middle, so the drift is to the left: 600 - 60.5 = 539.5.
    EXPECT_DOUBLE_EQ(f.x0, 600 - 121 * 0.5) << "half a point a frame towards the middle";
}

using HeartTile = RoomFixture;

TEST_F(HeartTile, AWidePictureIsDrawn28WideAndNoneInFullScreen)
{
    RoomBroadcast tile;
    tile.setSize(QSizeF(400, 400));
    QImage wide(40, 20, QImage::Format_ARGB32);
    wide.fill(Qt::red);
    // In full screen a heart is dropped, not kept for later: after leaving full screen only the
    // second one exists.
    RoomScreen::setFullScreen(true);
    tile.addHeart(wide);
    EXPECT_TRUE(tile.findChildren<QQuickItem*>(QStringLiteral("heart")).isEmpty());
    RoomScreen::setFullScreen(false);
    tile.addHeart(wide);
    const auto hearts = tile.findChildren<QQuickItem*>(QStringLiteral("heart"));
    ASSERT_EQ(hearts.size(), 1);
    // Scaled with its proportions kept: 28 * 20 / 40 = 14.
    EXPECT_EQ(hearts.front()->size(), QSizeF(28, 14));
    EXPECT_EQ(hearts.front()->z(), RoomBroadcast::HEART_DEPTH);
    // The full life of a heart in frames, as counted in the flight test above.
    for (int i = 0; i < 121; ++i)
        FrameTicker::instance().tick();
    // Objects released with deleteLater() go when this event is handled, and no event loop runs
    // here to do it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(tile.findChildren<QQuickItem*>(QStringLiteral("heart")).isEmpty())
        << "gone once faded";
}

using DrawingBox = RoomFixture;

TEST_F(DrawingBox, OpensOnTheNextFrameInFullScreenAsASquareOfTheLargerSide)
{
    // Puts a main tile on the screen, which the depth comparison below needs.
    RoomScreen::addRecord(record(kOther, kOther));
    screen->addMagicDrawBox();
    EXPECT_TRUE(RoomScreen::fullScreen()) << "full screen at once";
    EXPECT_EQ(screen->drawBoxItem(), nullptr) << "the box waits for the next frame";
    EXPECT_FALSE(RoomScreen::drawBox());
    screen->addMagicDrawBox(); // a second pick while one is due makes no second box
    nextFrame();
    MagicDrawBox* box = screen->drawBoxItem();
    ASSERT_NE(box, nullptr);
    const auto boxes = screen->childItems();
    // Counts the drawing boxes among the direct children, because drawBoxItem() would name one
    // even if a second had been made.
    EXPECT_EQ(std::count_if(boxes.begin(), boxes.end(),
                            [](QQuickItem* i) { return qobject_cast<MagicDrawBox*>(i); }),
              1);
    EXPECT_TRUE(RoomScreen::drawBox());
    EXPECT_EQ(box->z(), RoomScreen::DRAW_BOX_DEPTH);
    EXPECT_GT(box->z(), screen->tiles().front()->z());
    // No video plays on the main tile: the screen's larger side, centred.
    EXPECT_EQ(box->size(), QSizeF(760, 760));
    // The square is larger than the screen is high, so y is (650 - 760) / 2 = -55.
    EXPECT_EQ(box->position(), QPointF(0, -55));

    screen->setSize(QSizeF(360, 640));
    nextFrame();
    EXPECT_EQ(box->size(), QSizeF(640, 640)) << "follows the screen after a resize";
    // The larger side is now the height, so the overhang moves to the sides: (360 - 640) / 2 =
    // -140.
    EXPECT_EQ(box->position(), QPointF(-140, 0));
}

TEST_F(DrawingBox, EachWayOfClosingDestroysTheBoxAndLeavesFullScreen)
{
    // The box can be closed from the screen's static call, by its own finish, or by hiding the
    // screen; the three must leave the same state behind.
    const std::vector<std::pair<const char*, std::function<void(RoomScreen&, MagicDrawBox&)>>>
        closings = {
            {"removeDrawBox", [](RoomScreen&, MagicDrawBox&) { RoomScreen::removeDrawBox(); }},
            {"its finish", [](RoomScreen&, MagicDrawBox& box) { box.onFinishCallback(); }},
            {"the screen hidden", [](RoomScreen& s, MagicDrawBox&) { s.setVisible(false); }},
        };
    for (const auto& [name, close] : closings) {
        SCOPED_TRACE(name);
        // Undoes a closing that hid the screen, so that the rows do not depend on their order.
        screen->setVisible(true);
        screen->addMagicDrawBox();
        nextFrame();
        // A QPointer, so that the destruction of the box shows as null.
        QPointer<MagicDrawBox> box = screen->drawBoxItem();
        ASSERT_TRUE(box);
        close(*screen, *box);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(box) << "destroyed";
        EXPECT_EQ(screen->drawBoxItem(), nullptr);
        EXPECT_FALSE(RoomScreen::drawBox());
        EXPECT_FALSE(RoomScreen::fullScreen());
    }
}

TEST_F(DrawingBox, LeavingFullScreenBeforeTheNextFrameOpensNoBox)
{
    screen->addMagicDrawBox();
    // Full screen is entered at once but the box is still due, so leaving has to cancel it, or it
    // would open over the normal view.
    RoomScreen::exitFullScreen(); // the back key
    nextFrame();
    EXPECT_EQ(screen->drawBoxItem(), nullptr);
    EXPECT_FALSE(RoomScreen::drawBox());
}

} // namespace
