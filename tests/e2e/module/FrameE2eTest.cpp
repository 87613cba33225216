// The app's frame end to end: the real launcher runs the module the stand-in serves; what the
// drawer's lists show is read from the module's state log, the recent rooms also from the
// module's store across a restart. Rooms are entered the way a user does it: a real click,
// under a private X server (Xvfb), on the informer banner that leads into a room.
#include "ModuleHarness.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

using namespace zb::e2e;

const QString kMarta = QStringLiteral("a00000000000000000000000000000a1");
const QString kBoris = QStringLiteral("b00000000000000000000000000000b1");
const QString kErik = QStringLiteral("e00000000000000000000000000000e1");
const QString kNobodyOnline = QStringLiteral("f00000000000000000000000000000f1");
// Boris's public room, which the informer leads into.
const QString kRoom = kBoris + QStringLiteral("_1_k2f3");

class Frame : public ::testing::Test, protected ModuleHarness {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(prepare());
        stateLog = true;
        config = startStandin(&fixtures);
        ASSERT_FALSE(config.isEmpty()) << "the stand-in did not start";
    }

    // A third followed user for the profile service; the informer that opens Boris's room.
    static bool fixtures(const QString& dir)
    {
        const QJsonObject informer{{QStringLiteral("head"), QStringLiteral("inf_room_h")},
                                   {QStringLiteral("mainText"), QStringLiteral("inf_room_m")},
                                   {QStringLiteral("action"), QStringLiteral("openRoom")},
                                   {QStringLiteral("id"), kRoom}};
        return editJson(QDir(dir).filePath(QStringLiteral("session/profiles.json")),
                        [](QJsonObject& o) {
                            o.insert(kErik,
                                     QJsonObject{{QStringLiteral("iid"), kErik},
                                                 {QStringLiteral("name"), QStringLiteral("Erik")},
                                                 {QStringLiteral("sex"), true},
                                                 {QStringLiteral("experience"), 300}});
                        }) &&
               setEnglishKey(
                   dir, QStringLiteral("lumo_settings_soft_informer"),
                   QString::fromUtf8(QJsonDocument(informer).toJson(QJsonDocument::Compact))) &&
               setEnglishKey(dir, QStringLiteral("inf_room_h"), QStringLiteral("Boris is live")) &&
               setEnglishKey(dir, QStringLiteral("inf_room_m"), QStringLiteral("Join his room"));
    }

    QString lastLine(const QString& prefix)
    {
        QString last;
        for (const QString& line : launcher.lines())
            if (line.contains(prefix))
                last = line.mid(line.indexOf(prefix) + prefix.size());
        return last;
    }
};

const QString kFollowed = QStringLiteral("drawer following online: ");
const QString kRecent = QStringLiteral("drawer recent rooms: ");

// The followed list arrives with the sign-in; users come online through the "online" shared
// object and show broadcasters first, then by experience; one who stays offline never shows.
TEST_F(Frame, FollowedUsersWhoComeOnlineAppearBroadcastersFirst)
{
    const Issued guest = freshGuest();
    ASSERT_FALSE(guest.uid.isEmpty());
    launcher.reset();
    const QString session = storedSession();
    ASSERT_FALSE(session.isEmpty());
    // The next sign-in of this session brings four followed users.
    script(QJsonObject{
        {QStringLiteral("op"), QStringLiteral("login")},
        {QStringLiteral("session"), session},
        {QStringLiteral("loginned"),
         QJsonObject{{QStringLiteral("userInfo"),
                      QJsonObject{{QStringLiteral("iid"), guest.uid},
                                  {QStringLiteral("name"), QStringLiteral("Dana")},
                                  {QStringLiteral("sex"), false},
                                  {QStringLiteral("coins"), 0},
                                  {QStringLiteral("energy"), 0}}},
                     {QStringLiteral("friends"), QJsonArray{kMarta, kBoris, kErik, kNobodyOnline}},
                     {QStringLiteral("ip"), QStringLiteral("127.0.0.1")}}}});
    startLauncher();
    ASSERT_TRUE(waitLauncher(kAuthApp, 1)) << qPrintable(output());
    // The fixture's presence has Marta and Boris online, Boris with less experience.
    ASSERT_TRUE(waitFor([&] { return lastLine(kFollowed) == u"Marta, Boris"; }, 20000))
        << qPrintable(output());

    // Boris goes live, Erik comes online.
    script(QJsonArray{QJsonObject{{QStringLiteral("op"), QStringLiteral("push")},
                                  {QStringLiteral("name"), QStringLiteral("broadcastStarts")},
                                  {QStringLiteral("args"),
                                   QJsonArray{QJsonObject{{QStringLiteral("uid"), kBoris},
                                                          {QStringLiteral("roomId"), kBoris}}}}},
                      QJsonObject{{QStringLiteral("op"), QStringLiteral("slot")},
                                  {QStringLiteral("object"), QStringLiteral("online")},
                                  {QStringLiteral("key"), QStringLiteral("online")},
                                  {QStringLiteral("value"),
                                   QJsonObject{{QStringLiteral("main"),
                                                QJsonArray{3, kMarta, kBoris, kErik}}}}}});
    EXPECT_TRUE(waitFor([&] { return lastLine(kFollowed) == u"Boris (live), Erik, Marta"; }, 20000))
        << qPrintable(output());
}

// A room entered by a real click is remembered in the user's store; after a restart the
// drawer lists it again once the store has opened.
TEST_F(Frame, ARoomEnteredIsListedAgainAfterARestart)
{
    ASSERT_TRUE(startXvfb()) << "Xvfb did not come up";
    const Issued guest = freshGuest();
    ASSERT_FALSE(guest.uid.isEmpty());
    ASSERT_FALSE(launcherWindow().isEmpty()) << qPrintable(output());
    EXPECT_FALSE(output().contains(QLatin1String("offscreen"))) << qPrintable(output());
    // The informer's banner comes down some seconds after the sign-in; a tap on it leads
    // into the room. The user taps where it shows, once a second, until it leads there.
    bool entered = false;
    for (int second = 0; second < 45 && !entered; ++second) {
        entered = waitFor([&] { return lastLine(kRecent) == kRoom; }, 1000);
        if (!entered) {
            ASSERT_TRUE(click(240, 40)) << "xdotool could not click on " << qPrintable(display);
        }
    }
    ASSERT_TRUE(entered) << qPrintable(output());

    launcher.reset();
    const QVariantMap store = moduleStore(guest.uid);
    EXPECT_EQ(store.value(QStringLiteral("allRoomsHistory")).toStringList(), QStringList{kRoom});

    startLauncher();
    ASSERT_TRUE(waitLauncher(kAuthApp, 1)) << qPrintable(output());
    EXPECT_TRUE(waitFor([&] { return lastLine(kRecent) == kRoom; }, 20000)) << qPrintable(output());
}

} // namespace
