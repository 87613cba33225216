/*
 * Checks which buttons the room's bottom bar shows and how the header's controls act. The bar's
 * layout is tested first as a pure function of width, ownership and cameras, then on a live
 * screen, where it follows whichever tile is the main one. The header tests cover the call toggle
 * it shares with the bar, the close callback its owner supplies, and the viewer count.
 */
#include "module/screens/room/RoomBar.h"

#include "RoomFixture.h"
#include "module/screens/room/ActionBarTranslation.h"
#include "module/ui/ChatInputState.h"

#include <QSignalSpy>

using namespace lumo;

namespace {

const QString CLOSE = RoomBar::CLOSE_ROOM, CALL = RoomBar::CALL_TO_USER, FX = RoomBar::EFFECT,
              VOL = RoomBar::VOLUME, SHARE = RoomBar::SHARE, SWITCH = RoomBar::SWITCH_CAMERA,
              CLAIM = RoomBar::CLAIM, MORE = RoomBar::MULTI;

// The inputs of RoomBar::plan and its expected result. my says that the main tile is the user's
// own, cam that it has a camera, and cameras how many the device has.
struct WidthCase {
    const char* name;
    double width;
    bool my;
    bool cam;
    int cameras;
    QStringList shown;
    QStringList overflow;
    int rowWidth;
};
void PrintTo(const WidthCase& c, std::ostream* os)
{
    *os << c.name;
}
class Widths : public ::testing::TestWithParam<WidthCase> {};

TEST_P(Widths, SlotsOfSixtyAfterThreeHundred)
{
    const WidthCase& c = GetParam();
    const RoomBar::Plan p = RoomBar::plan(c.width, c.my, c.cam, c.cameras);
    EXPECT_EQ(p.shown, c.shown);
    EXPECT_EQ(p.overflow, c.overflow);
    EXPECT_EQ(p.rowWidth, c.rowWidth);
}

// The slots are (width - 300) / 60, cut to a whole number: 419 gives 1, 500 gives 3, 599 gives 4
// and 600 gives 5. When the buttons do not fit, the last slot becomes the menu and the rest
// overflow, so 599 shows three buttons and the menu. The row is 60 wide per shown button. The
// user's own tile has close in place of call and no claim, and gets the switch only with two
// cameras.
INSTANTIATE_TEST_SUITE_P(
    Bars, Widths,
    ::testing::Values(
        WidthCase{
            "NarrowHasOnlyTheMenu", 419, false, true, 1, {MORE}, {CALL, FX, VOL, SHARE, CLAIM}, 60},
        WidthCase{
            "FiveHundredOther", 500, false, true, 1, {CALL, FX, MORE}, {VOL, SHARE, CLAIM}, 180},
        WidthCase{
            "SixHundredShowsAllFive", 600, false, true, 1, {CALL, FX, VOL, SHARE, CLAIM}, {}, 300},
        WidthCase{
            "JustBelowSixHundred", 599, false, true, 1, {CALL, FX, VOL, MORE}, {SHARE, CLAIM}, 240},
        WidthCase{"MyTwoCameras", 700, true, true, 2, {CLOSE, FX, VOL, SHARE, SWITCH}, {}, 300},
        WidthCase{"MyOneCameraNeverSwitches", 700, true, true, 1, {CLOSE, FX, VOL, SHARE}, {}, 240},
        WidthCase{
            "NoCameraTileDropsSoundAndShare", 700, false, false, 2, {CALL, FX, CLAIM}, {}, 180},
        WidthCase{"MyNoCameraTwoCameras", 700, true, false, 2, {CLOSE, FX, SWITCH}, {}, 180}),
    [](const auto& info) { return std::string(info.param.name); });

using Bar = RoomFixture;

TEST_F(Bar, FollowsTheMainTilesUserAndItsCamera)
{
    signIn(kMe);
    RoomBar* bar = screen->actionBarTranslation();
    const QString room = kOther + QStringLiteral("_1_k2");
    RoomScreen::setRoomId(room);
    // The first broadcast becomes the main tile. It has no camera, so volume and share are left
    // out.
    RoomScreen::addBroadcast(record(kOther, room, true));
    RoomScreen::addBroadcast(record(kMe, room, true));
    EXPECT_FALSE(bar->my());
    EXPECT_EQ(bar->shownButtons(), (QStringList{CALL, FX, CLAIM})) << "a main tile without camera";

    // Tapping the small tile makes it the main one, and the bar must turn to its user.
    RoomScreen::getRoomBroadcastByUid(kMe)->clicked();
    EXPECT_TRUE(bar->my());
    EXPECT_EQ(bar->shownButtons(), (QStringList{CLOSE, FX}));
    EXPECT_EQ(bar->roomBroadcast(), RoomScreen::getRoomBroadcastByUid(kMe));
}

TEST_F(Bar, TheCallToggleFlipsTwiceAndWritesBothLines)
{
    signIn(kMe);
    QStringList lines;
    QObject::connect(ChatInputState::instance(), &ChatInputState::systemMessageAdded, &owner,
                     [&](const QString& text, const QVariantMap&) { lines << text; });
    RoomBar* bar = screen->actionBarTranslation();
    ActionBarTranslation header;
    header.setHeadUser(My::info());
    bar->act(CLOSE);
    EXPECT_TRUE(RoomScreen::closedForCall());
    // The bar and the header flip the same static flag, so this press undoes the one made through
    // the bar.
    header.callToggleClicked();
    EXPECT_FALSE(RoomScreen::closedForCall());
    EXPECT_EQ(lines, (QStringList{QStringLiteral("enable_restrictions_incoming_calls"),
                                  QStringLiteral("disable_restrictions_incoming_calls")}));
}

TEST_F(Bar, TheHeadersCloseRunsTheOwnersCloseOutsideTheRoom)
{
    ActionBarTranslation header;
    int closes = 0;
    header.closePressed(); // "battle" with no room: leaves nothing, runs no close
    header.setCurrentState(ActionBarTranslation::CALL_SCREEN);
    header.closePressed();
    header.presentPressed();
    EXPECT_EQ(closes, 0) << "no close given: nothing";
    header.close = [&] { ++closes; };
    header.closePressed();
    header.presentPressed();
    header.setCurrentState(ActionBarTranslation::TAKE_AVATAR);
    header.closePressed();
    // Three calls: close and present on the call screen, then close on the avatar screen.
    EXPECT_EQ(closes, 3);
}

TEST_F(Bar, TheViewerCountIsOneOutsideARoomOrWhenUnknown)
{
    // A leftover value that setHeadUser() has to replace with 1, since no room is set.
    ActionBarTranslation::setNumInRoom(5);
    ActionBarTranslation header;
    header.setHeadUser(User::make(kOther));
    EXPECT_EQ(ActionBarTranslation::numInRoom(), 1) << "outside a room";
    RoomScreen::setRoomUsersSource([](const QString&) -> std::optional<QStringList> {
        return QStringList{kMe, kOther, kThird};
    });
    RoomScreen::setRoomId(kOther);
    // The count is worked out when the head user is set, so the user is set again after the room
    // and its source of three users are in place.
    header.setHeadUser(User::make(kOther));
    EXPECT_EQ(ActionBarTranslation::numInRoom(), 3);
}

} // namespace
