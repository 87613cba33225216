// The layout states, the chat screen's states, the chat column's width and the camera angle.
#include "FrameFixture.h"
#include "module/screens/nav/NavigationLogic.h"
#include "module/screens/room/RoomScreen.h"
#include "module/screens/room/RoomsManager.h"
#include "module/ui/tips/ToolTipManager.h"

using lumo::Lumo;
using lumo::NavigationLogic;
using zb::device::Orientation;
using namespace Qt::StringLiterals;

namespace {

// One row gives a location, a stage size and the full-screen flag, and the two state names
// expected for them. The flag goes to appStateFor alone, so a full-screen row still expects the
// chat state of its plain size: room at 620x400 in full screen gives roomFullScreen with
// roomSplit.
struct StateCase {
    const char* name;
    const char* location;
    int w, h;
    bool fullScreen;
    const char* layout;
    const char* chat;
};
// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the type's own
// namespace. Without it a failing row would be printed as raw bytes.
void PrintTo(const StateCase& c, std::ostream* os)
{
    *os << c.name;
}

class LayoutStateTable : public ::testing::TestWithParam<StateCase> {};

TEST_P(LayoutStateTable, StateForLocationSizeAndFullScreen)
{
    const StateCase& c = GetParam();
    const QString location = QString::fromLatin1(c.location);
    // Both lookups are static and take plain values, so the table runs without a stage or an app.
    EXPECT_EQ(Lumo::appStateFor(location, c.w, c.h, c.fullScreen), QString::fromLatin1(c.layout));
    EXPECT_EQ(Lumo::chatStateFor(location, c.w, c.h), QString::fromLatin1(c.chat));
}

// The room rows agree with two limits that must both hold for the split: a width of at least 620,
// and a width above 1.3 times the height. 620x400 has the ratio 1.55 and splits, 619x400 misses
// the width. 650x500 is exactly 1.3 and fails, 651x500 is 1.302 and passes. A zero size falls back
// to the pop-up states, and posters and main_chat keep their layout at 1280x720 too.
INSTANTIATE_TEST_SUITE_P(
    Cases, LayoutStateTable,
    ::testing::Values(
        StateCase{"RoomAt620x400IsSplit", "room", 620, 400, false, "tabHRoom", "roomSplit"},
        StateCase{"RoomAt619x400IsPopUp", "room", 619, 400, false, "mobileRoom", "roomPopUp"},
        StateCase{"RoomPortrait700x900", "room", 700, 900, false, "mobileRoom", "roomPopUp"},
        StateCase{"Room650x500IsNotLandscape", "room", 650, 500, false, "mobileRoom", "roomPopUp"},
        StateCase{"Room651x500IsLandscape", "room", 651, 500, false, "tabHRoom", "roomSplit"},
        StateCase{"RoomWide1280x720", "room", 1280, 720, false, "tabHRoom", "roomSplit"},
        StateCase{"FullScreenOnPosters", "posters", 360, 640, true, "roomFullScreen", "chatOnly"},
        StateCase{"FullScreenInSplitRoom", "room", 620, 400, true, "roomFullScreen", "roomSplit"},
        StateCase{"PostersWide", "posters", 1280, 720, false, "mobilePosters", "chatOnly"},
        StateCase{"MainChat", "main_chat", 360, 640, false, "mobileChat", "chatOnly"},
        StateCase{"MainChatWide", "main_chat", 1280, 720, false, "mobileChat", "chatOnly"},
        StateCase{"RoomOneByOne", "room", 1, 1, false, "mobileRoom", "roomPopUp"},
        StateCase{"RoomZeroSize", "room", 0, 0, false, "mobileRoom", "roomPopUp"}),
    [](const auto& info) { return std::string(info.param.name); });

// The lists are compared with their order, so moving a group within a state fails here as much as
// dropping one. App states and chat states go through the same lookup, and an unknown name gives
// an empty list instead of a fallback state.
TEST(LayoutStateGroups, EachStateHasItsGroups)
{
    const std::pair<const char*, QStringList> rows[] = {
        {"mobilePosters", {u"compact"_s, u"posters"_s, u"base"_s}},
        {"tabHRoom", {u"horizontal"_s, u"compact"_s, u"room"_s}},
        {"mobileRoom", {u"compact"_s, u"room"_s, u"base"_s, u"chatPopUp"_s}},
        {"mobileChat", {u"compact"_s, u"chat"_s, u"base"_s}},
        {"roomFullScreen", {u"room"_s, u"base"_s}},
        {"chatOnly", {u"main"_s}},
        {"roomSplit", {u"room"_s}},
        {"roomPopUp", {u"room"_s}},
        {"nonsense", {}},
    };
    // The state name is streamed into the failure message because all rows share this one
    // expectation.
    for (const auto& [state, groups] : rows)
        EXPECT_EQ(Lumo::stateGroups(QString::fromLatin1(state)), groups) << state;
}

// One row pairs how the device is held and how the camera is mounted, in degrees, with the angle
// expected from the two.
struct AngleCase {
    const char* name;
    Orientation device;
    int mounting;
    int angle;
};
void PrintTo(const AngleCase& c, std::ostream* os)
{
    *os << c.name;
}
class CameraAngleTable : public ::testing::TestWithParam<AngleCase> {};

TEST_P(CameraAngleTable, AngleForDeviceAndMounting)
{
    EXPECT_EQ(Lumo::cameraAngle(GetParam().device, GetParam().mounting), GetParam().angle);
}

// Upright and upside down give the same answer for 270, and upright keeps 0, 90 and 270 but turns
// 180 into 0. Held sideways, 90 and 270 give 0, while 0 gives 90 and 180 gives 270. An unknown
// orientation follows the sideways rows, not the upright ones. A mounting that is no quarter turn,
// such as 45, gives 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, CameraAngleTable,
    ::testing::Values(AngleCase{"UprightMounted270", Orientation::Portrait, 270, 270},
                      AngleCase{"UprightMounted90", Orientation::Portrait, 90, 90},
                      AngleCase{"UpsideDownMounted270", Orientation::PortraitUpsideDown, 270, 270},
                      AngleCase{"UprightMounted0", Orientation::Portrait, 0, 0},
                      AngleCase{"UprightMounted180", Orientation::Portrait, 180, 0},
                      AngleCase{"SideMounted270", Orientation::LandscapeLeft, 270, 0},
                      AngleCase{"SideMounted90", Orientation::LandscapeRight, 90, 0},
                      AngleCase{"SideMounted0", Orientation::LandscapeLeft, 0, 90},
                      AngleCase{"SideMounted180", Orientation::LandscapeRight, 180, 270},
                      AngleCase{"UnknownMounted0", Orientation::Unknown, 0, 90},
                      AngleCase{"UnknownMounted270", Orientation::Unknown, 270, 0},
                      AngleCase{"UprightOddMounting", Orientation::Portrait, 45, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The sign counts for horizontal drags alone: right is 1, left is -1, and both up and down are 0.
TEST(SwipeDirection, DragsReadAsSwipes)
{
    struct Row {
        QPointF delta;
        // Optional, because 0 already means a vertical swipe and "no swipe" needs a value of its
        // own.
        std::optional<int> direction;
    };
    // With a threshold of 40, a drag of 40 counts and 39 does not. The smaller part may be at most
    // half of the larger: (100, 50) is a swipe, (100, 51) is not, and likewise (50, 100) passes
    // where (60, 100) fails. Infinite and NaN offsets must give no direction, even though an
    // infinite x is beyond any threshold.
    const Row rows[] = {
        {{100, 0}, 1},
        {{-100, 0}, -1},
        {{40, 0}, 1},
        {{39, 0}, std::nullopt},
        {{100, 50}, 1},
        {{100, 51}, std::nullopt},
        {{0, 100}, 0},
        {{0, -100}, 0},
        {{50, 100}, 0},
        {{60, 100}, std::nullopt},
        {{0, 0}, std::nullopt},
        {{qInf(), 0}, std::nullopt},
        {{qQNaN(), 0}, std::nullopt},
    };
    for (const Row& r : rows)
        EXPECT_EQ(Lumo::swipeDirection(r.delta, 40), r.direction)
            << r.delta.x() << "," << r.delta.y();
}

struct WidthCase {
    const char* name;
    int w, h;
    int chatHalfW;
};
void PrintTo(const WidthCase& c, std::ostream* os)
{
    *os << c.name;
}
// FrameFixture is already a test class, so the parameter comes in through WithParamInterface.
// TestWithParam would add a second ::testing::Test base.
class ChatWidthTable : public FrameFixture, public ::testing::WithParamInterface<WidthCase> {};

// The stage resize reaches the main group, which recomputes the chat column.
TEST_P(ChatWidthTable, MainGroupResizeSetsTheChatColumn)
{
    // The frame starts at a size that no row uses, so the resize below is a real change in every
    // case.
    startFrame(360, 640);
    const WidthCase& c = GetParam();
    resizeStage(c.w, c.h);
    EXPECT_EQ(Settings::chatHalfW.get(), c.chatHalfW);
    EXPECT_FALSE(Settings::alwaysDrawerB.get());
    EXPECT_FALSE(Settings::chatOnMainVisible.get());
    // The look carries its own property for the column, so it is checked apart from the setting:
    // one could be updated and the other left behind.
    EXPECT_EQ(app->look()->property("chatHalfW").toInt(), c.chatHalfW);
}

// In landscape the column is 40 percent of the width, held between 256 and 460 and cut to a whole
// number. 500 gives 200, raised to 256; 800 gives 320; 2000 gives 800, lowered to 460; 811 gives
// 324.4, cut to 324. In portrait it is the full width, and a square counts as portrait, so 500x500
// gives 500 and not 256.
INSTANTIATE_TEST_SUITE_P(Cases, ChatWidthTable,
                         ::testing::Values(WidthCase{"Landscape500IsHeldAt256", 500, 300, 256},
                                           WidthCase{"Landscape800Is40Percent", 800, 400, 320},
                                           WidthCase{"Landscape2000IsHeldAt460", 2000, 1000, 460},
                                           WidthCase{"Landscape811CutsTheFraction", 811, 400, 324},
                                           WidthCase{"PortraitIsTheGroupsWidth", 700, 900, 700},
                                           WidthCase{"SquareIsPortrait", 500, 500, 500}),
                         [](const auto& info) { return std::string(info.param.name); });

// Tooltips follow the pointer over the app's window with the app's delays; a tooltip made
// for a component is the app's own class.
TEST_F(FrameFixture, TheTooltipManagerWatchesTheAppWithItsDelays)
{
    startFrame();
    // An assertion, because the next line reads through this pointer.
    ASSERT_NE(lumo::ToolTipManager::stage(), nullptr);
    EXPECT_EQ(lumo::ToolTipManager::stage()->app(), app);
    EXPECT_EQ(lumo::ToolTipManager::showDelay(), 500);
    EXPECT_EQ(lumo::ToolTipManager::scrubDelay(), 0);
}

TEST_F(FrameFixture, ChatColumnBeforeTheApplicationExistsIsLeftAlone)
{
    // Declared before main, so it is destroyed after it and the MainGP never outlives the item it
    // was given.
    QQuickItem group;
    lumo::MainGP main(&group);
    // The current value is read instead of a default being assumed, so the test holds whatever the
    // setting starts with.
    const int before = Settings::chatHalfW;
    group.setWidth(300);
    EXPECT_EQ(Settings::chatHalfW.get(), before);
}

// The frame follows the room's full-screen flag: the room screen on top, no dim overlay, the
// drawer behind everything; off again, the explore screen is back in the main group.
TEST_F(FrameFixture, FullScreenOnPostersRaisesTheRoomScreen)
{
    startFrame(360, 640);
    // The pointer is kept for the whole test: it shows where the screen goes in full screen, and
    // at the end that the same item came back.
    QQuickItem* explore = part("postersScreen");
    ASSERT_NE(explore, nullptr);
    EXPECT_EQ(app->layoutState(), u"mobilePosters"_s);
    EXPECT_EQ(explore->parentItem(), part("mainGP"));
    EXPECT_FALSE(part("battleSc")->isVisible());
    EXPECT_FALSE(part("chatScreen")->isVisible());

    // No settling is needed before the checks below: the layout state, the visibility and the
    // parents have to change within this call.
    lumo::RoomScreen::setFullScreen(true);
    EXPECT_EQ(app->layoutState(), u"roomFullScreen"_s);
    EXPECT_EQ(app->look()->property("layoutState").toString(), u"roomFullScreen"_s);
    EXPECT_TRUE(part("battleSc")->isVisible());
    EXPECT_EQ(part("battleSc")->z(), 3);
    EXPECT_FALSE(part("chatScreen")->isVisible());
    EXPECT_NE(explore->parentItem(), part("mainGP"));
    // A negative z puts the drawer below siblings that keep the default of 0.
    EXPECT_LT(part("navigationDrawer")->z(), 0);
    // The overlay is asked for while full screen is on and must stay hidden. The request is not
    // lost: after full screen ends, the last line of the test finds the overlay visible without a
    // second call.
    app->slider();
    settle();
    EXPECT_FALSE(part("slideSwitcher")->isVisible()) << "no dim overlay in full screen";

    lumo::RoomScreen::setFullScreen(false);
    EXPECT_EQ(app->layoutState(), u"mobilePosters"_s);
    EXPECT_EQ(explore->parentItem(), part("mainGP"));
    // Comparing the pointers catches a screen that was rebuilt on return, which the parent check
    // alone would miss.
    EXPECT_EQ(explore, part("postersScreen")) << "the explore screen is the one built at start";
    EXPECT_TRUE(part("slideSwitcher")->isVisible());
}

// In a room the frame follows the width: side by side from 620 in landscape, the chat over the
// room below it; the chat column's width also sizes the side sheets.
TEST_F(FrameFixture, RoomStatesLayTheScreensOut)
{
    struct Row {
        int w, h;
        const char* layout;
        const char* chat;
        bool sideBySide;
    };
    // The rows run on one frame in this order, so the layout goes from split to pop-up and back to
    // split, and leftovers of one arrangement would show in the next.
    const Row rows[] = {{620, 400, "tabHRoom", "roomSplit", true},
                        {619, 400, "mobileRoom", "roomPopUp", false},
                        {700, 900, "mobileRoom", "roomPopUp", false},
                        {1280, 720, "tabHRoom", "roomSplit", true}};
    startFrame(360, 640);
    lumo::RoomsManager::goInRoom(u"abc123_1"_s);
    // The row sizes choose between these states in a room only, so the test stops here if the move
    // did not happen.
    ASSERT_EQ(NavigationLogic::location(), NavigationLogic::ROOM);
    for (const Row& r : rows) {
        // Adding the width tells rows with the same layout apart, as in "tabHRoom620" and
        // "tabHRoom1280".
        SCOPED_TRACE(r.layout + std::to_string(r.w));
        resizeStage(r.w, r.h);
        EXPECT_EQ(app->layoutState(), QString::fromLatin1(r.layout));
        EXPECT_EQ(app->chatState(), QString::fromLatin1(r.chat));
        QQuickItem* room = part("battleSc");
        QQuickItem* chat = part("chatScreen");
        EXPECT_TRUE(room->isVisible());
        EXPECT_TRUE(chat->isVisible());
        EXPECT_EQ(chat->state(), QString::fromLatin1(r.chat));
        EXPECT_NE(part("postersScreen")->parentItem(), part("mainGP"));
        // At 620 wide, 40 percent is 248, held at 256, so the room gets 364 and the chat starts at
        // x 364. At 1280 the column is held at 460 and the room gets 820.
        if (r.sideBySide) {
            EXPECT_DOUBLE_EQ(chat->width(), Settings::chatHalfW.get());
            EXPECT_DOUBLE_EQ(room->width() + chat->width(), r.w);
            EXPECT_DOUBLE_EQ(chat->x(), room->width()) << "beside the room, not over it";
            EXPECT_DOUBLE_EQ(app->chatColumnWidth(), Settings::chatHalfW.get());
        } else {
            // As a pop-up the chat covers the full width and takes nothing from the room, so both
            // are as wide as the stage.
            EXPECT_DOUBLE_EQ(chat->width(), r.w);
            EXPECT_DOUBLE_EQ(room->width(), r.w);
            EXPECT_DOUBLE_EQ(app->chatColumnWidth(), r.w);
        }
    }
    // The stage is still 1280x720 from the last row, so this also shows that a wide main chat does
    // not split.
    NavigationLogic::openMainChat();
    EXPECT_EQ(app->layoutState(), u"mobileChat"_s);
    EXPECT_EQ(app->chatState(), u"chatOnly"_s);
    EXPECT_FALSE(part("battleSc")->isVisible());
    EXPECT_TRUE(part("chatScreen")->isVisible());
}

} // namespace
