// The publish budget, the camera's fitting to it, camera picks, snapshots and their timer, the
// newcomer promo and the microphone's gain: the rules, on the test clock.
#include "PublishFixture.h"
#include "platform/media/EchoCanceller.h"
#include "platform/media/LiveCamera.h"
#include "platform/store/Store.h"

#include <cmath>

using namespace lumo;
using namespace lumo::test;

namespace {

// ---- the publish budget ----

struct BudgetRow {
    const char* name;
    int storedBandwidth; // My's figure when the class is first used
    int setBandwidth;    // 0: left at its start value
    // 0: no room limit, the own figure decides alone
    int viewersBandwidth;
    int publishers;
    int budget;
};

void PrintTo(const BudgetRow& row, std::ostream* os)
{
    *os << row.name;
}

// PublishFixture is already a GoogleTest fixture, so the parameter comes from WithParamInterface;
// TestWithParam would add a second Test base.
class Budget : public PublishFixture, public ::testing::WithParamInterface<BudgetRow> {};

TEST_P(Budget, SmallerOfOwnAndRoomShareTimesFourFifths)
{
    const BudgetRow& row = GetParam();
    // Set before StreamPublishControl is touched, because its start value is taken from this
    // figure on first use.
    My::setBandwidth(row.storedBandwidth);
    if (row.setBandwidth)
        StreamPublishControl::setBandwidth(row.setBandwidth);
    StreamPublishControl::setViewersBandwidth(row.viewersBandwidth);
    StreamPublishControl::setPublishersInRoom(row.publishers);
    EXPECT_EQ(StreamPublishControl::getBandwidthForPublish(), row.budget);
}

// The smaller of the own figure and the room's share is multiplied by 0.8. With 2000 of its own
// and 3000 shared by 2, the share of 1500 wins and gives 1200; 2400 shared by 3 is 800 and gives
// 640. With nothing stored, 560 means a start value of 700, which lies below the 1500 that
// setBandwidth would raise it to.
INSTANTIATE_TEST_SUITE_P(
    Rows, Budget,
    ::testing::Values(BudgetRow{"OwnBandwidthAlone", 0, 2000, 0, 1, 1600},
                      BudgetRow{"RoomShareIsSmaller", 0, 2000, 3000, 2, 1200},
                      BudgetRow{"StartValueIsNotClamped", 0, 0, 0, 1, 560},
                      BudgetRow{"StoredFigureIsTheStart", 1000, 0, 0, 1, 800},
                      BudgetRow{"ThreeBroadcastersShareTheRoom", 0, 3500, 2400, 3, 640},
                      // Nobody counted in the room is no share at all, not an infinite one.
                      BudgetRow{"NoBroadcastersCounted", 0, 2000, 3000, 0, 1600}),
    [](const auto& info) { return std::string(info.param.name); });

struct ClampRow {
    const char* name;
    int start;
    int given;
    int stored;
};

void PrintTo(const ClampRow& row, std::ostream* os)
{
    *os << row.name;
}

class Clamp : public PublishFixture, public ::testing::WithParamInterface<ClampRow> {};

// Each store re-tunes the camera to the new budget.
TEST_P(Clamp, SetBandwidthHoldsTheFigureAndRetunes)
{
    const ClampRow& row = GetParam();
    StreamPublishControl::setBandwidth(row.start);
    // A camera must be open before the second figure is set, or there would be nothing to re-tune.
    // The start figure would give another cap in each row, so the expected one cannot be left over
    // from it.
    ASSERT_TRUE(MyCam::getCamera());
    StreamPublishControl::setBandwidth(row.given);
    EXPECT_EQ(StreamPublishControl::bandwidth(), row.stored);
    // The camera's budget is four fifths of the stored figure but at least 1500, and at that floor
    // the cap is 0. Times 128 turns kbit/s into bytes per second (1024 / 8): 5000 is held to 3500,
    // giving 2800 and a cap of 358400, while 100 is held to 1500, giving 1200, raised to 1500 and
    // uncapped.
    const int budget = std::max(int(row.stored * 0.8), 1500);
    EXPECT_EQ(MyCam::myCam()->bandwidth(), budget > 1500 ? budget * 128 : 0);
    EXPECT_EQ(MyCam::myCam()->quality(), MyCam::QUALITY);
}

INSTANTIATE_TEST_SUITE_P(Rows, Clamp,
                         ::testing::Values(ClampRow{"AboveTheMaximum", 2000, 5000, 3500},
                                           ClampRow{"BelowTheMinimum", 2000, 100, 1500},
                                           ClampRow{"Inside", 3000, 2500, 2500}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- fitting the camera to a budget ----

struct FitRow {
    const char* name;
    QSize picked;             // the camera's own size when picked
    std::vector<int> budgets; // kbit/s, applied in turn
    int cap;                  // bytes per second after the last
    QSize mode;               // the capture size after the last
    std::vector<QString> reports;
};

void PrintTo(const FitRow& row, std::ostream* os)
{
    *os << row.name;
}

class Fit : public PublishFixture, public ::testing::WithParamInterface<FitRow> {};

// Applies the budgets straight to the camera part, past the four-fifths rule, then compares the
// camera, the static size getters and the reports that reached the main server.
TEST_P(Fit, CapQualityAndModeFollowTheBudget)
{
    const FitRow& row = GetParam();
    MyCameras::setList(cameras({front(row.picked)}));
    // The connection comes first because the settings are reported over it.
    ASSERT_TRUE(connectMain());
    zb::media::LiveCamera* cam = MyCam::getCamera();
    ASSERT_TRUE(cam);
    int sizeNotices = 0;
    // Connected after the camera is opened, so a notice from the opening is not counted. One is
    // expected in every row: a new cap gives a notice even when the mode stays, and a budget that
    // changes nothing gives none.
    QObject::connect(MyCam::myCamPart(), &MyCam::sizeChanged, [&] { ++sizeNotices; });
    for (int k : row.budgets)
        MyCam::myCamPart()->updateCameraBandwidth(k);
    EXPECT_EQ(cam->bandwidth(), row.cap);
    EXPECT_EQ(cam->quality(), MyCam::QUALITY);
    EXPECT_EQ(cam->size(), row.mode);
    EXPECT_EQ(QSize(MyCam::widthCam(), MyCam::heightCam()), row.mode);
    EXPECT_EQ(sizeNotices, 1);
    // A call without arguments becomes an empty string, which fails the comparison; front on an
    // empty vector would be undefined.
    std::vector<QString> reports;
    for (const auto& args : sent(QStringLiteral("myCamSettings")))
        reports.push_back(args.empty() ? QString() : args.front().toString());
    EXPECT_EQ(reports, row.reports);
    EXPECT_EQ(standin.catalogueFaultCount(), 0);
}

// 2000 allows 2000 × 120 = 240000 pixels. The expected sizes follow from cutting the width to a
// whole number and taking the height from that width: landscape gives 565 and 423, portrait gives
// 424 and then 424 × 4 / 3, cut to 565. In the row where the cap alone changes, no report is
// expected.
INSTANTIATE_TEST_SUITE_P(
    Rows, Fit,
    ::testing::Values(
        FitRow{"LandscapeMeetsThePixelBudget",
               {1280, 960},
               {2000},
               2000 * 128,
               {565, 423},
               {QStringLiteral(" user cam bw 2000 quality 90")}},
        FitRow{"PortraitMeetsThePixelBudget",
               {960, 1280},
               {2000},
               2000 * 128,
               {424, 565},
               {QStringLiteral(" user cam bw 2000 quality 90")}},
        // 560 is raised to 1500: no cap, and a pixel budget of 1500 × 120.
        FitRow{"LowBudgetIsRaisedAndUncapped",
               {1280, 960},
               {560},
               0,
               {489, 366},
               {QStringLiteral(" user cam bw 1500 seted bw 0 quality 90")}},
        // 2800 × 120 lies 9 % from 640 × 480: the cap changes, the mode does not.
        FitRow{"NearbyPixelBudgetKeepsTheMode", {640, 480}, {2800}, 2800 * 128, {640, 480}, {}},
        // 2050 × 128 is within 5 % of 2000 × 128: nothing changes.
        FitRow{"BudgetWithinFivePercentChangesNothing",
               {1280, 960},
               {2000, 2050},
               2000 * 128,
               {565, 423},
               {QStringLiteral(" user cam bw 2000 quality 90")}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PublishFixture, WithoutACameraTheBudgetChangesNothing)
{
    MyCameras::setList(cameras({}));
    ASSERT_TRUE(connectMain());
    EXPECT_EQ(MyCam::getCamera(), nullptr);
    // Without a camera the call must leave the size at 0 and tell the server nothing.
    MyCam::myCamPart()->updateCameraBandwidth(2000);
    EXPECT_EQ(MyCam::widthCam(), 0);
    EXPECT_TRUE(sent(QStringLiteral("myCamSettings")).empty());
}

// ---- picking cameras ----

struct PickRow {
    const char* name;
    std::vector<SizedCameras::Entry> devices;
    std::vector<QString> positions; // getCamera calls in turn
    int index;                      // camera index after the last, -1 for none
    // Can differ from the index of the opened camera: with two back cameras and none at the front,
    // camera 1 is opened while this stays 0.
    int currentIndex;
    int count;
};

void PrintTo(const PickRow& row, std::ostream* os)
{
    *os << row.name;
}

class Pick : public PublishFixture, public ::testing::WithParamInterface<PickRow> {};

TEST_P(Pick, PositionAndNextChooseTheCamera)
{
    const PickRow& row = GetParam();
    MyCameras::setList(cameras(row.devices));
    int orientationChanges = 0;
    MyCamServices services;
    services.updateOrientationChange = [&] { ++orientationChanges; };
    MyCam::installServices(std::move(services));
    zb::media::LiveCamera* cam = nullptr;
    for (const QString& p : row.positions)
        cam = MyCam::getCamera(p);
    EXPECT_EQ(cam, MyCam::myCam());
    EXPECT_EQ(cam ? cam->index() : -1, row.index);
    EXPECT_EQ(MyCam::currentCamIndex(), row.currentIndex);
    EXPECT_EQ(MyCam::cameraCount(), row.count);
    // Each pick that finds a camera asks for one orientation update, even if NEXT lands on the
    // same camera again; without a camera none is asked for.
    EXPECT_EQ(orientationChanges, row.index < 0 ? 0 : int(row.positions.size()));
    if (cam) {
        EXPECT_EQ(MyCam::setedSize(), cam->size());
    } else {
        EXPECT_EQ(MyCam::setedSize(), QSize(0, 0));
    }
}

// NEXT moves on from the current camera and wraps at the end: with front at 0 and back at 1,
// FRONT, NEXT, NEXT visits 0, 1 and 0. As the very first pick on a single camera it lands on 0.
INSTANTIATE_TEST_SUITE_P(
    Rows, Pick,
    ::testing::Values(
        PickRow{"FrontIsFound", {back(), front()}, {MyCam::FRONT}, 1, 1, 2},
        PickRow{"WithoutFrontTheLastIsTaken", {back(), back()}, {MyCam::FRONT}, 1, 0, 2},
        PickRow{"NextMovesOn", {front(), back()}, {MyCam::FRONT, MyCam::NEXT}, 1, 1, 2},
        PickRow{"NextWrapsAround",
                {front(), back()},
                {MyCam::FRONT, MyCam::NEXT, MyCam::NEXT},
                0,
                0,
                2},
        PickRow{"OneCameraNextStays", {front()}, {MyCam::NEXT, MyCam::NEXT}, 0, 0, 1},
        PickRow{"NoCameraIsNone", {}, {MyCam::FRONT}, -1, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PublishFixture, OrientationOutsideTheListIsZero)
{
    MyCameras::setList(cameras({front({640, 480}, 270), back({640, 480}, 90)}));
    EXPECT_EQ(MyCameras::getOrientation(0), 270);
    EXPECT_EQ(MyCameras::getOrientation(1), 90);
    // Two cameras make 0 and 1 the valid indexes; one past the end and -1 read as 0 instead of
    // reaching outside the list.
    EXPECT_EQ(MyCameras::getOrientation(2), 0);
    EXPECT_EQ(MyCameras::getOrientation(-1), 0);
}

// ---- snapshots ----

struct ShotRow {
    const char* name;
    bool rotated;
    int orientation;
    QSize size;
    // Where the frame's top-left corner lands, as a corner of the snapshot (x 0/1, y 0/1).
    QPoint corner;
};

void PrintTo(const ShotRow& row, std::ostream* os)
{
    *os << row.name;
}

class Shot : public ::testing::TestWithParam<ShotRow> {};

TEST_P(Shot, TurnedAndFittedIntoTheBox)
{
    const ShotRow& row = GetParam();
    // The red square marks the frame's top-left corner. Scaled by 180/640 its 60 pixels shrink to
    // about 17, so a point two pixels in from the corner lies well inside it.
    QImage frame(640, 480, QImage::Format_RGB32);
    frame.fill(Qt::white);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x)
            frame.setPixel(x, y, qRgb(255, 0, 0));
    const QImage shot = MyCam::snapshot(frame, row.rotated, row.orientation);
    EXPECT_EQ(shot.size(), row.size);
    EXPECT_FALSE(shot.hasAlphaChannel());
    const int x = row.corner.x() ? shot.width() - 3 : 2;
    const int y = row.corner.y() ? shot.height() - 3 : 2;
    // Thresholds instead of exact colours leave room for blending in the scaling. White is high in
    // red as well, so it is the green check that tells the square from the background.
    EXPECT_GT(qRed(shot.pixel(x, y)), 200);
    EXPECT_LT(qGreen(shot.pixel(x, y)), 60) << "the red corner is elsewhere";
}

// A clockwise turn carries the top-left corner to the top right, a turn back carries it to the
// bottom left, and both swap 180 × 135 to 135 × 180. The 270 in the upright row shows that the
// orientation is ignored while the video is not rotated.
INSTANTIATE_TEST_SUITE_P(
    Rows, Shot,
    ::testing::Values(ShotRow{"Upright", false, 270, {180, 135}, {0, 0}},
                      ShotRow{"SensorAt0TurnsClockwise", true, 0, {135, 180}, {1, 0}},
                      ShotRow{"SensorAt90TurnsClockwise", true, 90, {135, 180}, {1, 0}},
                      ShotRow{"SensorAt270TurnsBack", true, 270, {135, 180}, {0, 1}},
                      ShotRow{"SensorAt180TurnsBack", true, 180, {135, 180}, {0, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

struct IntervalRow {
    const char* name;
    double seconds, viewers;
    double expectSeconds; // as the rule's examples round it
};

void PrintTo(const IntervalRow& row, std::ostream* os)
{
    *os << row.name;
}

class Interval : public ::testing::TestWithParam<IntervalRow> {};

TEST_P(Interval, SlowsWithTimeOnCamAndQuickensWithViewers)
{
    const IntervalRow& row = GetParam();
    // The interval is in milliseconds and the table in rounded seconds, hence the division and the
    // tolerance.
    EXPECT_NEAR(double(MyCam::previewInterval(row.seconds, row.viewers)) / 1000, row.expectSeconds,
                0.05);
}

INSTANTIATE_TEST_SUITE_P(Rows, Interval,
                         ::testing::Values(IntervalRow{"StartOneViewer", 0, 1, 10.26},
                                           IntervalRow{"TenMinutes", 600, 1, 22.08},
                                           IntervalRow{"AnHour", 3600, 1, 68.2},
                                           IntervalRow{"StartHundredViewers", 0, 100, 6.15}),
                         [](const auto& info) { return std::string(info.param.name); });

// Routes the camera's services to members of the fixture: tests set rotated and broadcastingIn,
// and pictures sent out are kept in shots. The manual clock drives the timer, so a test decides to
// the millisecond when a snapshot falls due.
class Snapshots : public PublishFixture {
protected:
    Snapshots()
    {
        MyCamServices services;
        services.isRotatedVideo = [this] { return rotated; };
        services.sendClaimPreview = [this](const QString& uid, const QImage& picture,
                                           const QString& stream, const QString& privacy) {
            shots.push_back({uid, picture.size(), stream, privacy});
        };
        services.broadcastingInRoomNow = [this] { return broadcastingIn; };
        MyCam::installServices(std::move(services));
        broadcastingIn = kOwnId;
    }
    double timeOnCam()
    {
        // The constant is both the store's name and the key in it. -1 tells a store that could not
        // be opened from a total of 0, which is also what an unwritten key reads as.
        const auto store = zb::store::Store::open(MyCam::TIME_ON_CAM);
        return store ? store->value(MyCam::TIME_ON_CAM).toDouble() : -1;
    }
    struct SentShot {
        QString uid;
        QSize size;
        QString stream, privacy;
    };
    bool rotated = false;
    QString broadcastingIn;
    std::vector<SentShot> shots;
};

TEST_F(Snapshots, EachSnapshotGoesOutAndArmsTheNext)
{
    ASSERT_TRUE(MyCam::getCamera());
    MyCam::turnOnMyStream();
    ASSERT_TRUE(MyCam::previewTimerActive());
    EXPECT_EQ(timeOnCam(), 0);
    const qint64 first = MyCam::previewInterval(0, 1);
    // One millisecond short of the interval nothing may go out; the next millisecond fires the
    // timer.
    clock.advance(first - 1);
    EXPECT_TRUE(shots.empty());
    clock.advance(1);
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_EQ(shots[0].uid, kOwnId);
    EXPECT_EQ(shots[0].size, QSize(180, 135));
    EXPECT_EQ(shots[0].stream,
              Settings::FMS_URL_LIVE + QStringLiteral("/") + kOwnId + QStringLiteral("_flv"));
    EXPECT_EQ(shots[0].privacy, QStringLiteral("public"));
    // The total is written when a timer is armed, adding the delay of the one before. The first
    // arming had none to add, so it read 0; the re-arming after the snapshot adds the first delay,
    // about 10.26 seconds.
    EXPECT_DOUBLE_EQ(timeOnCam(), double(first) / 1000);
    EXPECT_TRUE(MyCam::previewTimerActive());
}

TEST_F(Snapshots, RotatedVideoSendsTheTurnedPicture)
{
    MyCameras::setList(cameras({front({640, 480}, 270)}));
    rotated = true;
    ASSERT_TRUE(MyCam::getCamera());
    MyCam::turnOnMyStream();
    clock.advance(MyCam::previewInterval(0, 1));
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_EQ(shots[0].size, QSize(135, 180));
}

// A snapshot without a usable camera or broadcast stops the timer; the next arming still
// counts the stopped timer's delay.
TEST_F(Snapshots, UnusableSnapshotStopsTheTimerAndItsDelayStillCounts)
{
    ASSERT_TRUE(MyCam::getCamera());
    MyCam::turnOnMyStream();
    const qint64 first = MyCam::previewInterval(0, 1);
    // With the camera muted the timer fires, sends nothing and is not armed again. As there is no
    // new arming, the total stays at 0 for now.
    MyCam::myCam()->setMuted(true);
    clock.advance(first);
    EXPECT_TRUE(shots.empty());
    EXPECT_FALSE(MyCam::previewTimerActive());
    EXPECT_EQ(timeOnCam(), 0);

    MyCam::myCam()->setMuted(false);
    broadcastingIn.clear();
    // This arming adds the stopped delay, so the next interval has to be worked out from the new
    // total and not from 0.
    MyCam::turnOnMyStream();
    EXPECT_DOUBLE_EQ(timeOnCam(), double(first) / 1000);
    clock.advance(MyCam::previewInterval(double(first) / 1000, 1));
    EXPECT_TRUE(shots.empty()) << "no own broadcast, no snapshot";
    EXPECT_FALSE(MyCam::previewTimerActive());

    MyCam::turnOffMyStream();
    EXPECT_EQ(MyCam::myCam(), nullptr);
    EXPECT_FALSE(MyCam::cameraActiv());
}

// ---- the newcomer promo ----

struct PromoRow {
    const char* name;
    bool male;
    int age;
    double stored;     // seconds on camera before the first arming
    bool alreadyPromo; // the log-in data carried the flag
    std::vector<QString> sent;
};

void PrintTo(const PromoRow& row, std::ostream* os)
{
    *os << row.name;
}

class Promo : public Snapshots, public ::testing::WithParamInterface<PromoRow> {};

// Two armings: turning the stream on, then the re-arming after the first snapshot.
TEST_P(Promo, OncePerRunWhenTheTotalFallsInTheWindow)
{
    const PromoRow& row = GetParam();
    My::info()->setSex(row.male);
    My::info()->setAge(row.age);
    My::setNewcomerPromo(row.alreadyPromo);
    {
        // Seeded before the stream is turned on, as the first arming reads the total. The inner
        // block lets go of the store before the module uses it.
        const auto store = zb::store::Store::open(MyCam::TIME_ON_CAM);
        ASSERT_TRUE(store && store->setValue(MyCam::TIME_ON_CAM, row.stored));
    }
    ASSERT_TRUE(connectMain());
    ASSERT_TRUE(MyCam::getCamera());
    MyCam::turnOnMyStream();
    clock.advance(MyCam::previewInterval(row.stored, 1));
    ASSERT_EQ(shots.size(), 1u);
    // Turning the stream on once more must not send the promo again.
    MyCam::turnOnMyStream();
    std::vector<QString> channels;
    for (const auto& args : sent(QStringLiteral("sendNewcomerPromo")))
        channels.push_back(args.empty() ? QString() : args.front().toString());
    EXPECT_EQ(channels, row.sent);
    EXPECT_EQ(My::newcomerPromo(), row.alreadyPromo || !row.sent.empty());
    EXPECT_EQ(standin.catalogueFaultCount(), 0);
}

// The first row starts at 34.9 seconds, just short, and gets inside once the first delay of over
// ten seconds is added. For the men, 90 stays short even after its delay, 130 is inside and 605 is
// past. The en in the channel is the language group the fixture sets.
INSTANTIATE_TEST_SUITE_P(
    Rows, Promo,
    ::testing::Values(
        PromoRow{"FemaleJustShortThenInside", false, 21, 34.9, false, {QStringLiteral("en_f_24")}},
        PromoRow{"MaleInside", true, 28, 130, false, {QStringLiteral("en_m_30")}},
        PromoRow{"MaleFirstPastTheWindow", true, 40, 605, false, {}},
        PromoRow{"MaleStillShort", true, 40, 90, false, {}},
        PromoRow{"UnderEighteen", false, 17, 100, false, {}},
        PromoRow{"FlagFromTheLogIn", false, 21, 100, true, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Snapshots, AccountsOnOneDeviceShareTheTotal)
{
    ASSERT_TRUE(MyCam::getCamera());
    MyCam::turnOnMyStream();
    const qint64 first = MyCam::previewInterval(0, 1);
    clock.advance(first);
    // Turning off stops the second timer before any of its delay has passed, yet the next arming
    // adds that delay in full.
    MyCam::turnOffMyStream();
    // The own user changes but the store does not, so the second account carries on from the first
    // one's total.
    My::setInfo(User::make(QStringLiteral("b00000000000000000000000000000b2")));
    broadcastingIn = QStringLiteral("b00000000000000000000000000000b2");
    ASSERT_TRUE(MyCam::getCamera());
    MyCam::turnOnMyStream();
    // The first account's two timers (the one that ran and the one armed after it).
    EXPECT_DOUBLE_EQ(timeOnCam(),
                     double(first + MyCam::previewInterval(double(first) / 1000, 1)) / 1000);
}

// ---- the microphone ----

TEST_F(PublishFixture, MicrophoneTakesItsSettingsAndMutes)
{
    MyMicrophone::genMicrophone();
    ASSERT_TRUE(MyMicrophone::microphone());
    EXPECT_EQ(MyMicrophone::microphone()->gain(), 70);
    EXPECT_EQ(MyMicrophone::microphone()->sampleRate(), 44100);
    // The enhanced microphone: the device's sound with the speakers' echo taken out, over the
    // settings' echo path.
    const auto* enhanced =
        dynamic_cast<const zb::media::EchoCancellingMicrophone*>(MyMicrophone::microphone().get());
    // The checks below read through this pointer, so a microphone of another type has to stop the
    // test here.
    ASSERT_NE(enhanced, nullptr);
    // The echo path is in milliseconds: 44100 × 256 / 1000 is 11289 samples, cut to a whole
    // number.
    EXPECT_EQ(enhanced->canceller().filterSamples(), 44100 * 256 / 1000);
    EXPECT_FALSE(enhanced->canceller().autoGain());
    EXPECT_LT(enhanced->canceller().echoSuppressActiveDb(), 0);
    MyMicrophone::mute(true);
    EXPECT_EQ(MyMicrophone::microphone()->gain(), 0);
    MyMicrophone::mute(false);
    EXPECT_EQ(MyMicrophone::microphone()->gain(), 70);
    MyMicrophone::offMicrophone();
    // Muting is not remembered while there is no microphone, so muted stays false.
    MyMicrophone::mute(true);
    EXPECT_EQ(MyMicrophone::microphone(), nullptr);
    EXPECT_FALSE(MyMicrophone::muted());
    const MicrophoneSettings& s = MyMicrophone::settings();
    EXPECT_EQ(s.echoPath, 256);
    EXPECT_EQ(s.encodeQuality, 10);
    EXPECT_EQ(s.silenceLevel, 0);
    EXPECT_FALSE(s.autoGain);
}

TEST_F(PublishFixture, DeviceWithoutMicrophoneLeavesNone)
{
    // A null pointer from the source stands for a device without a microphone; generating one then
    // leaves it null, and muting afterwards has no effect.
    MyMicrophone::setSource([](int) { return std::shared_ptr<zb::media::Microphone>(); });
    MyMicrophone::genMicrophone();
    EXPECT_EQ(MyMicrophone::microphone(), nullptr);
    MyMicrophone::mute(true);
    EXPECT_FALSE(MyMicrophone::muted());
}

} // namespace
