// The frame as it shows: the five layout states and the open drawer in English and Arabic,
// rendered offscreen and kept in the build's shots folder.
#include "FrameFixture.h"
#include "module/screens/nav/NavigationLogic.h"
#include "module/screens/room/RoomScreen.h"
#include "module/screens/room/RoomsManager.h"

#include <QDir>
#include <QImage>

using lumo::Lumo;
using lumo::NavigationLogic;
using namespace Qt::StringLiterals;

namespace {

// Brings the frame to one place and language, opens the drawer if asked, checks the layout state
// and the picture's size and saves the picture under the case's name. The window size and the
// place decide the layout together, so the steps run in that order, and the picture is taken last.
enum class Where { Posters, Room, MainChat, FullScreen };

struct ShotCase {
    const char* name;
    int w, h;
    Where where;
    const char* language;
    bool drawerOpen;
    const char* layout;
};
void PrintTo(const ShotCase& c, std::ostream* os)
{
    *os << c.name;
}

class FrameShots : public FrameFixture, public ::testing::WithParamInterface<ShotCase> {};

TEST_P(FrameShots, RendersTheStateAndKeepsThePicture)
{
    const ShotCase& c = GetParam();
    startFrame(c.w, c.h);
    // startFrame has already set up English, so only other languages need the switch.
    if (QString::fromLatin1(c.language) != u"en"_s)
        app->setLangModule(QString::fromLatin1(c.language));
    switch (c.where) {
    case Where::Posters:
        break;
    case Where::MainChat:
        NavigationLogic::openMainChat();
        break;
    case Where::FullScreen:
    case Where::Room:
        // Full screen shares the room's steps, because the room has to be entered and its screen
        // opened before the flag is set.
        lumo::RoomsManager::goInRoom(u"0_shot_room"_s);
        NavigationLogic::openRoomScreen();
        if (c.where == Where::FullScreen)
            lumo::RoomScreen::setFullScreen(true);
        break;
    }
    if (c.drawerOpen) {
        app->slider();
        // Ends the slide first, so that the picture shows the drawer at rest.
        settle();
    }
    // A wrong state stops the case here, before it can write a picture under a name that does not
    // fit.
    ASSERT_EQ(app->layoutState(), QString::fromLatin1(c.layout));
    const QImage shot = window->grabWindow();
    ASSERT_FALSE(shot.isNull());
    ASSERT_EQ(shot.size(), QSize(c.w, c.h));
    const QString dir = QStringLiteral(ZB_SHOTS_DIR);
    QDir().mkpath(dir);
    EXPECT_TRUE(shot.save(dir + u"/frame_"_s + QString::fromLatin1(c.name) + u".png"_s));
}

// 620 x 400 splits the room and 619 x 400 does not. 700 x 900 is wider than both yet stays
// mobileRoom, so width alone does not decide.
INSTANTIATE_TEST_SUITE_P(
    Cases, FrameShots,
    ::testing::Values(
        ShotCase{"mobilePosters_360x640", 360, 640, Where::Posters, "en", false, "mobilePosters"},
        ShotCase{"tabHRoom_620x400", 620, 400, Where::Room, "en", false, "tabHRoom"},
        ShotCase{"mobileRoom_619x400", 619, 400, Where::Room, "en", false, "mobileRoom"},
        ShotCase{"mobileRoom_700x900", 700, 900, Where::Room, "en", false, "mobileRoom"},
        ShotCase{"mobileChat_360x640", 360, 640, Where::MainChat, "en", false, "mobileChat"},
        ShotCase{"tabHRoom_ar_620x400", 620, 400, Where::Room, "ar", false, "tabHRoom"},
        ShotCase{"roomFullScreen_620x400", 620, 400, Where::FullScreen, "en", false,
                 "roomFullScreen"},
        ShotCase{"drawer_en_360x640", 360, 640, Where::Posters, "en", true, "mobilePosters"},
        ShotCase{"drawer_ar_360x640", 360, 640, Where::Posters, "ar", true, "mobilePosters"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
