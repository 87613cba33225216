/*
 * Checks how a broadcast record takes its defaults, derives its state and its no-camera flag, and
 * announces changes. The fixture resets the module state around each test and signs in a user;
 * world() installs the three answers the camera rule asks of other modules. One table drives noCam
 * through setState(), another drives the state that fillFromStart() works out from the server's
 * value, the user's age and reports. The services are installed on the class, not on a record, so
 * a test puts them in place before the state changes that depend on them.
 */
#include "module/video/stream/BroadcastData.h"

#include "module/core/ModuleState.h"
#include "module/users/My.h"

#include <cmath>

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace lumo {
namespace {

const QString kMe = QString(32, QLatin1Char('a'));
const QString kOther = QString(32, QLatin1Char('b'));
// The own room's id equals the own uid. It copies kMe, so it has to stay below it: constants in
// one file are initialised from top to bottom.
const QString kMyRoom = kMe;

class BroadcastDataTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetModuleState();
        // The sign-in follows the reset so that the reset cannot undo it.
        My::setInfo(User::make(kMe));
    }
    void TearDown() override { resetModuleState(); }

    // The neighbours' answers the camera rule reads.
    void world(const QString& broadcastingIn, bool cameraActive, bool reported)
    {
        // The lambdas capture by value, so the answers stay valid after world() returns and its
        // arguments are gone. A report is answered for kOther alone, whatever the flag says about
        // other uids.
        BroadcastData::installServices(
            {[=] { return broadcastingIn; }, [=] { return cameraActive; },
             [=](const QString& uid) { return reported && uid == kOther; }});
    }
};

TEST_F(BroadcastDataTest, NewRecordHoldsTheDefaults)
{
    BroadcastData r;
    EXPECT_EQ(r.numUsers(), 1);
    EXPECT_EQ(r.rotateCamAngle(), 0);
    // NaN is unequal even to itself, so EXPECT_EQ could not confirm this default.
    EXPECT_TRUE(std::isnan(r.sortRating()));
    EXPECT_EQ(r.videoW(), 0);
    EXPECT_EQ(r.videoH(), 0);
    EXPECT_FALSE(r.hidden());
    EXPECT_FALSE(r.noCam());
    // isNull() is stricter than isEmpty(): a state set to "" would fail here.
    EXPECT_TRUE(r.state().isNull());
    EXPECT_TRUE(r.claimsID().isEmpty());
    EXPECT_TRUE(r.claimsTypes().isEmpty());
    EXPECT_EQ(r.claimsPower(), 0);
    EXPECT_EQ(r.claimsNum(), 0);
    EXPECT_EQ(r.user(), nullptr);
}

struct CamRow {
    const char* name;
    bool mine;
    QString roomId;
    QString broadcastingIn;
    bool cameraActive;
    bool reported;
    QString state;
    bool noCam;
};

class NoCamRule : public BroadcastDataTest, public ::testing::WithParamInterface<CamRow> {};

TEST_P(NoCamRule, FromTheStateAndTheNeighbours)
{
    const CamRow& row = GetParam();
    world(row.broadcastingIn, row.cameraActive, row.reported);
    BroadcastData r;
    // Own rows pass the signed-in user's object itself, not a second user made with the same uid.
    r.setUser(row.mine ? My::info() : User::make(kOther));
    r.setRoomId(row.roomId);
    // Through a real change of state, starting from one the rule reads the other way.
    r.setState(QStringLiteral("start"));
    // The flag is forced to the opposite of the expected answer, so the last check passes only if
    // setState() works it out again. For OtherOffVideo it is false here and must come back true.
    r.setNoCam(!row.noCam);
    r.setState(row.state);
    // The static call applies the rule to the record now, while the member below returns the
    // stored result. Both must agree after a change of state.
    EXPECT_EQ(BroadcastData::noCam(r), row.noCam);
    EXPECT_EQ(r.noCam(), row.noCam);
}

// Null, not merely empty: the start test uses isNull() to decide whether the server's key is sent
// at all.
const QString kNone;
// For another user the answer is true for claimedOffVideo, for noCam, or when the user is
// reported, whatever the state. For the own user the state does not decide: the record's room must
// be the one being broadcast in and the camera must be active. So MineNoCamStateCameraOn expects
// false although its state is noCam.
INSTANTIATE_TEST_SUITE_P(
    Broadcast, NoCamRule,
    ::testing::Values(
        CamRow{"OtherLive", false, kOther, kNone, false, false, kNone, false},
        CamRow{"OtherNoFace", false, kOther, kNone, false, false, QStringLiteral("noFace"), false},
        CamRow{"OtherOffPreview", false, kOther, kNone, false, false,
               QStringLiteral("claimedOffPreview"), false},
        CamRow{"OtherUnderAge", false, kOther, kNone, false, false, QStringLiteral("underAge"),
               false},
        CamRow{"OtherOffVideo", false, kOther, kNone, false, false,
               QStringLiteral("claimedOffVideo"), true},
        CamRow{"OtherNoCam", false, kOther, kNone, false, false, QStringLiteral("noCam"), true},
        CamRow{"OtherReportedLive", false, kOther, kNone, false, true, QStringLiteral(""), true},
        CamRow{"OtherReportedNoFace", false, kOther, kNone, false, true, QStringLiteral("noFace"),
               true},
        CamRow{"OtherReportedUnderAge", false, kOther, kNone, false, true,
               QStringLiteral("underAge"), true},
        CamRow{"MineInTheBroadcastRoomCameraOn", true, kMyRoom, kMyRoom, true, false,
               QStringLiteral("noFace"), false},
        CamRow{"MineInTheBroadcastRoomCameraOff", true, kMyRoom, kMyRoom, false, false,
               QStringLiteral("noFace"), true},
        CamRow{"MineInAnotherRoom", true, kOther, kMyRoom, true, false, QStringLiteral("noFace"),
               true},
        CamRow{"MineNotBroadcasting", true, kMyRoom, kNone, true, false, QStringLiteral("noFace"),
               true},
        CamRow{"MineNoCamStateCameraOn", true, kMyRoom, kMyRoom, true, false,
               QStringLiteral("noCam"), false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BroadcastDataTest, SameStateAgainKeepsNoCamEvenWhenTheRuleNowDiffers)
{
    bool camera = true;
    // The camera answer is captured by reference, so flipping the local variable later changes
    // what the rule reads.
    BroadcastData::installServices(
        {[] { return kMyRoom; }, [&] { return camera; }, [](const QString&) { return false; }});
    BroadcastData r;
    r.setUser(My::info());
    r.setRoomId(kMyRoom);
    r.setState(QStringLiteral("noFace"));
    ASSERT_FALSE(r.noCam());
    camera = false;
    // Connected after the first setState(), so the count covers just the repeated one.
    QSignalSpy spy(&r, &BroadcastData::fieldChanged);
    r.setState(QStringLiteral("noFace"));
    EXPECT_FALSE(r.noCam());
    // The rule itself now says true, which shows that the stored false was kept because an equal
    // state counts as no change.
    EXPECT_TRUE(BroadcastData::noCam(r));
    EXPECT_EQ(spy.count(), 0);
}

TEST_F(BroadcastDataTest, ChangesAreAnnouncedWithTheFieldAndBothValues)
{
    BroadcastData r;
    r.setUser(User::make(kOther));
    QSignalSpy spy(&r, &BroadcastData::fieldChanged);
    r.setNumUsers(5);
    r.setNumUsers(5);
    // The default rating is already NaN. A plain comparison would see a difference, so the setter
    // must treat NaN to NaN as unchanged for the count of three to hold.
    r.setSortRating(std::nan(""));
    r.setState(QStringLiteral("noCam"));
    ASSERT_EQ(spy.count(), 3); // numUsers, state, then the noCam it implies
    EXPECT_EQ(spy[0][0].toString(), QStringLiteral("numUsers"));
    EXPECT_EQ(spy[0][1].toInt(), 1);
    EXPECT_EQ(spy[0][2].toInt(), 5);
    EXPECT_EQ(spy[1][0].toString(), QStringLiteral("state"));
    EXPECT_EQ(spy[1][2].toString(), QStringLiteral("noCam"));
    EXPECT_EQ(spy[2][0].toString(), QStringLiteral("noCam"));
    EXPECT_EQ(spy[2][1].toBool(), false);
    EXPECT_EQ(spy[2][2].toBool(), true);
}

QVariantMap start(const QString& uid)
{
    // The smallest start message used here, with neither metadata nor stream name, for a user in
    // the room of the same id.
    return {{QStringLiteral("uid"), uid}, {QStringLiteral("roomId"), uid}};
}

TEST_F(BroadcastDataTest, StartWithoutMetadataOrStreamNameKeepsTheRecordsValues)
{
    BroadcastData r;
    QVariantMap first = start(kOther);
    first[QStringLiteral("metadata")] = QVariantMap{{QStringLiteral("hidden"), true},
                                                    {QStringLiteral("w"), 640},
                                                    {QStringLiteral("h"), 480},
                                                    {QStringLiteral("angle"), 90}};
    first[QStringLiteral("bid")] = QStringLiteral("s1");
    first[QStringLiteral("likes")] = 7;
    r.fillFromStart(first, User::make(kOther), 3);
    EXPECT_EQ(r.bid(), QStringLiteral("s1"));
    // The likes land on the user object, not on the record.
    EXPECT_EQ(r.user()->likesLeft(), 7);
    EXPECT_EQ(r.numUsers(), 3);

    r.fillFromStart(start(kOther), r.user(), 4);
    EXPECT_TRUE(r.hidden());
    EXPECT_EQ(r.videoW(), 640);
    EXPECT_EQ(r.videoH(), 480);
    EXPECT_EQ(r.rotateCamAngle(), 90);
    // Unlike the metadata, the stream name is not kept: without a bid, "s1" gives way to the uid
    // plus "_flv".
    EXPECT_EQ(r.bid(), kOther + QStringLiteral("_flv"));
    EXPECT_EQ(r.roomId(), kOther);

    // A new record given the same bare message holds the defaults, so the 640 and 90 above came
    // from the first record's own memory.
    BroadcastData fresh;
    fresh.fillFromStart(start(kOther), User::make(kOther), 1);
    EXPECT_FALSE(fresh.hidden());
    EXPECT_EQ(fresh.videoW(), 0);
    EXPECT_EQ(fresh.rotateCamAngle(), 0);
}

struct StartRow {
    const char* name;
    int age;
    QString serverState;
    bool reported;
    QString state;
};

class StartState : public BroadcastDataTest, public ::testing::WithParamInterface<StartRow> {};

TEST_P(StartState, FromTheServerTheAgeAndReports)
{
    const StartRow& row = GetParam();
    world({}, false, row.reported);
    UserPtr user = User::make(kOther);
    user->setAge(row.age);
    QVariantMap data = start(kOther);
    // A null server state leaves the key out, so the rows with kNone cover a message that says
    // nothing about the face.
    if (!row.serverState.isNull())
        data[QStringLiteral("noFace")] = row.serverState;
    BroadcastData r;
    r.fillFromStart(data, user, 1);
    EXPECT_EQ(r.state(), row.state);
}

// The rows fix the order of precedence. A report wins over age, so ReportedMinor becomes
// claimedOffVideo, not underAge. Age 17 turns noFace or no state into underAge, but leaves
// claimedOffVideo as it is.
INSTANTIATE_TEST_SUITE_P(
    Broadcast, StartState,
    ::testing::Values(
        StartRow{"Adult", 30, kNone, false, kNone},
        StartRow{"AdultNoFace", 30, QStringLiteral("noFace"), false, QStringLiteral("noFace")},
        StartRow{"MinorKeepsOffVideo", 17, QStringLiteral("claimedOffVideo"), false,
                 QStringLiteral("claimedOffVideo")},
        StartRow{"MinorNoFace", 17, QStringLiteral("noFace"), false, QStringLiteral("underAge")},
        StartRow{"MinorLive", 17, kNone, false, QStringLiteral("underAge")},
        StartRow{"Reported", 30, QStringLiteral("noFace"), true, QStringLiteral("claimedOffVideo")},
        StartRow{"ReportedMinor", 17, kNone, true, QStringLiteral("claimedOffVideo")}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace lumo
