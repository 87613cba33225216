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
        // Nobody is live at the log-in: Boris goes live later, through the server's start.
        return editJson(
                   QDir(dir).filePath(QStringLiteral("session/connected.json")),
                   [](QJsonObject& o) { o.insert(QStringLiteral("roomOnMain"), QJsonArray()); }) &&
               editJson(QDir(dir).filePath(QStringLiteral("session/profiles.json")),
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

// The paid ban through the real launcher: the informer opens the user sheet of Boris, the ban
// row and then the cheapest tier are clicked where they show; the stand-in prices the ban
// from its own tariffs and the balance follows its answer.
class PaidBan : public Frame {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(prepare());
        stateLog = true;
        config = startStandin(&fixtures);
        ASSERT_FALSE(config.isEmpty()) << "the stand-in did not start";
    }
    static bool fixtures(const QString& dir)
    {
        const QJsonObject informer{{QStringLiteral("head"), QStringLiteral("inf_user_h")},
                                   {QStringLiteral("mainText"), QStringLiteral("inf_user_m")},
                                   {QStringLiteral("action"), QStringLiteral("openSwipeMenu")},
                                   {QStringLiteral("id"), kBoris}};
        return setEnglishKey(
                   dir, QStringLiteral("lumo_settings_soft_informer"),
                   QString::fromUtf8(QJsonDocument(informer).toJson(QJsonDocument::Compact))) &&
               setEnglishKey(dir, QStringLiteral("inf_user_h"), QStringLiteral("Boris")) &&
               setEnglishKey(dir, QStringLiteral("inf_user_m"), QStringLiteral("See his sheet"));
    }
    // The red buttons (the "red" preset) across the window's middle, top to bottom, as the
    // centres of their bands of rows.
    static std::vector<QPoint> redButtons(const QImage& shot)
    {
        std::vector<QPoint> found;
        const int from = shot.width() / 3;
        const int to = 2 * shot.width() / 3;
        int bandStart = -1;
        for (int y = 0; y <= shot.height(); ++y) {
            int red = 0;
            for (int x = from; y < shot.height() && x < to; ++x) {
                const QColor c = shot.pixelColor(x, y);
                red += c.red() > 180 && c.green() < 120 && c.blue() < 120;
            }
            const bool inBand = red >= 32; // a button's width, less its label
            if (inBand && bandStart < 0)
                bandStart = y;
            if (!inBand && bandStart >= 0) {
                if (y - bandStart >= 16)
                    found.push_back({shot.width() / 2, (bandStart + y) / 2});
                bandStart = -1;
            }
        }
        return found;
    }
    // Waits for the screen to settle and gives its red buttons; keeps the shot.
    std::vector<QPoint> redButtonsOnScreen(const QString& shotName)
    {
        waitFor([] { return false; }, 1500); // the sheet's slide and the alert's fade
        const QImage shot = grab();
        if (shot.isNull())
            return {};
        const QString dir = QStringLiteral(ZB_BINARY_DIR) + QStringLiteral("/shots");
        QDir().mkpath(dir);
        shot.save(dir + u'/' + shotName);
        return redButtons(shot);
    }
    QString overlays() { return lastLine(QStringLiteral("overlays: ")); }
    bool balanceShown(int coins)
    {
        const QString line = QStringLiteral("coins ") + QString::number(coins);
        for (const QString& l : launcher.lines())
            if (l.endsWith(line))
                return true;
        return false;
    }
};

TEST_F(PaidBan, TheCheapestTierClickedIsChargedByTheServer)
{
    ASSERT_TRUE(startXvfb()) << "Xvfb did not come up";
    const Issued guest = freshGuest();
    ASSERT_FALSE(guest.uid.isEmpty());
    launcher.reset();
    const QString session = storedSession();
    ASSERT_FALSE(session.isEmpty());
    script(QJsonObject{{QStringLiteral("op"), QStringLiteral("login")},
                       {QStringLiteral("session"), session},
                       {QStringLiteral("loginned"),
                        QJsonObject{{QStringLiteral("userInfo"),
                                     QJsonObject{{QStringLiteral("iid"), guest.uid},
                                                 {QStringLiteral("name"), QStringLiteral("Dana")},
                                                 {QStringLiteral("sex"), false},
                                                 {QStringLiteral("coins"), 250},
                                                 {QStringLiteral("experience"), 100},
                                                 {QStringLiteral("energy"), 0}}},
                                    {QStringLiteral("ip"), QStringLiteral("127.0.0.1")}}}});
    startLauncher();
    ASSERT_TRUE(waitLauncher(kAuthApp, 1)) << qPrintable(output());
    ASSERT_FALSE(launcherWindow().isEmpty()) << qPrintable(output());

    // The informer's banner comes down some seconds after the sign-in; a tap on it opens the
    // user sheet.
    bool sheet = false;
    for (int second = 0; second < 45 && !sheet; ++second) {
        sheet = waitFor([&] { return overlays().contains(u"SwipeMenuUser"); }, 1000);
        if (!sheet) {
            ASSERT_TRUE(click(240, 40)) << "xdotool could not click on " << qPrintable(display);
        }
    }
    ASSERT_TRUE(sheet) << qPrintable(output());

    const std::vector<QPoint> rows = redButtonsOnScreen(QStringLiteral("e2e-ban-sheet.png"));
    ASSERT_EQ(rows.size(), 1u) << "the sheet's ban row, red, alone";
    ASSERT_TRUE(click(rows[0].x(), rows[0].y()));
    ASSERT_TRUE(waitFor([&] { return overlays().contains(u"PopupNewAlert"); }, 10000))
        << qPrintable(output());

    // Five tiers from the stand-in's tariffs, the cheapest on top.
    const std::vector<QPoint> tiers = redButtonsOnScreen(QStringLiteral("e2e-ban-alert.png"));
    ASSERT_EQ(tiers.size(), 5u) << "tier buttons";
    ASSERT_TRUE(click(tiers[0].x(), tiers[0].y()));
    // Tier a costs 10 on the stand-in.
    EXPECT_TRUE(waitFor([&] { return balanceShown(240); }, 10000)) << qPrintable(output());
    const std::vector<Rtmp> bans = calls(QStringLiteral("usersBun"));
    ASSERT_EQ(bans.size(), 1u) << qPrintable(rtmpText());
    const QJsonArray args = bans[0].line.value(QStringLiteral("args")).toArray();
    EXPECT_EQ(args.at(0).toString(), kBoris);
    EXPECT_EQ(args.at(3).toString(), QStringLiteral("a"));
    EXPECT_TRUE(waitFor([&] { return !overlays().contains(u"PopupNewAlert"); }, 5000))
        << "a bought ban closes the alert";
}

} // namespace
