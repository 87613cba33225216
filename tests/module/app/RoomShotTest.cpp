// The room screen as it shows in the application's frame: the main tile, the small tile and
// the room bar at four sizes in English, Russian and Arabic, rendered offscreen and kept in the
// build's shots folder.
#include "FrameFixture.h"
#include "module/lang/StringStore.h"
#include "module/screens/room/RoomBar.h"
#include "module/screens/room/RoomBroadcast.h"
#include "module/screens/room/RoomScreen.h"
#include "module/screens/room/RoomsManager.h"
#include "module/users/My.h"
#include "module/users/PoolUsers.h"
#include "module/users/User.h"
#include "module/video/stream/BroadcastData.h"

#include <QDir>
#include <QImage>
#include <QJsonObject>

using lumo::RoomScreen;
using namespace Qt::StringLiterals;

namespace {

// Also the id of Marta's own room, which is why Boris's record below carries it as its room id.
const QString kMarta = u"a00000000000000000000000000000a1"_s;
const QString kBoris = u"b00000000000000000000000000000b1"_s;

struct RoomShot {
    const char* name;
    int w, h;
    const char* language;
};
void PrintTo(const RoomShot& c, std::ostream* os)
{
    *os << c.name;
}
class RoomShots : public FrameFixture, public ::testing::WithParamInterface<RoomShot> {};

// Gives each language one text of its own, so the shots differ in script and, for Arabic, in
// reading direction. Any other code gets English.
QJsonObject texts(const QString& language)
{
    if (language == u"ru")
        return {{u"start_broadcast_button"_s, u"В эфир"_s}};
    if (language == u"ar")
        return {{u"start_broadcast_button"_s, u"ابدأ البث"_s}};
    return {{u"start_broadcast_button"_s, u"Go live"_s}};
}

// Builds the room through the same static calls in every case, then saves a picture of the window.
// Nothing is compared with a stored image: the test fails only on the room's state or if the
// picture can't be made or written.
TEST_P(RoomShots, TheOwnRoomWithAGuestTile)
{
    const RoomShot& c = GetParam();
    // Comes first, because the language switch below already uses the running app.
    startFrame(c.w, c.h);
    const QString language = QString::fromLatin1(c.language);
    if (language != u"en")
        app->setLangModule(language);
    lumo::StringStore::instance().addBundle(language, lumo::StringStore::BASE, texts(language));
    // The chain holds the chosen language alone, with no English behind it.
    lumo::StringStore::instance().setLocaleChain({language});
    auto marta = lumo::User::make(kMarta);
    marta->setName(u"Marta"_s);
    // Needed before goInMyRoom(), which takes the room id from the signed-in user.
    lumo::My::setInfo(marta);
    auto boris = lumo::User::make(kBoris);
    boris->setName(u"Boris"_s);
    lumo::PoolUsers::addUser(boris);

    // The own room, and Boris shown in it without a camera.
    lumo::RoomsManager::goInMyRoom();
    ASSERT_EQ(RoomScreen::roomId(), kMarta);
    auto record = std::make_shared<lumo::live::BroadcastData>();
    record->setUser(boris);
    record->setRoomId(kMarta);
    record->setNoCam(true);
    ASSERT_TRUE(RoomScreen::addBroadcast(record));
    RoomScreen* screen = RoomScreen::instance();
    ASSERT_NE(screen, nullptr);
    screen->setFullscreenUid(kMarta);
    // The tiles are counted and the window is grabbed only after a few frames have been run.
    frames(5);
    // Marta's own tile and the one for Boris, who gets a tile even without a camera.
    ASSERT_EQ(screen->tiles().size(), 2);
    EXPECT_TRUE(screen->actionBarTranslation()->my());
    EXPECT_TRUE(screen->isVisible());

    const QImage shot = window->grabWindow();
    ASSERT_FALSE(shot.isNull());
    const QString dir = QStringLiteral(ZB_SHOTS_DIR);
    QDir().mkpath(dir);
    EXPECT_TRUE(shot.save(dir + u"/room_"_s + QString::fromLatin1(c.name) + u".png"_s));
}

// Three languages at four sizes. The name also becomes the file name, so a repeated one would
// overwrite a picture.
INSTANTIATE_TEST_SUITE_P(
    Sizes, RoomShots,
    ::testing::Values(
        RoomShot{"en_320x568", 320, 568, "en"}, RoomShot{"en_360x640", 360, 640, "en"},
        RoomShot{"en_760x650", 760, 650, "en"}, RoomShot{"en_1280x720", 1280, 720, "en"},
        RoomShot{"ru_320x568", 320, 568, "ru"}, RoomShot{"ru_360x640", 360, 640, "ru"},
        RoomShot{"ru_760x650", 760, 650, "ru"}, RoomShot{"ru_1280x720", 1280, 720, "ru"},
        RoomShot{"ar_320x568", 320, 568, "ar"}, RoomShot{"ar_360x640", 360, 640, "ar"},
        RoomShot{"ar_760x650", 760, 650, "ar"}, RoomShot{"ar_1280x720", 1280, 720, "ar"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
