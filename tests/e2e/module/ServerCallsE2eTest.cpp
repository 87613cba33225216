// The server's calls on the main connection as the shipped module takes them: a fresh guest
// signs in through the real launcher, the stand-in pushes calls, and the test reads what the
// module did from the stand-in's log (what the client sent and how it connected), from the
// module's state log (what screens not built yet would show) and from its stores. Alerts and
// banners are shot (`--shot-after`) into build/shots/e2e-calls-<case>.png to look at.
#include "ModuleHarness.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

using namespace zb::e2e;

const QString kBoris = QStringLiteral("b00000000000000000000000000000b1");
const QString kMarta = QStringLiteral("a00000000000000000000000000000a1");
constexpr int kLevelCard = 57;
constexpr int kRecovery = 5;
// Longer than the longest drawn reconnect delay (15 s).
constexpr int kNoReconnectMs = 20000;

// A line that the parts already on screen log at once: Boris plays card 11 on Marta in the
// English chat. Sent after other calls, it marks the moment those have all been handled.
const QJsonObject kMarker{
    {QStringLiteral("op"), QStringLiteral("send")},
    {QStringLiteral("object"), QStringLiteral("en")},
    {QStringLiteral("handler"), QStringLiteral("useGameCard")},
    {QStringLiteral("args"), QJsonArray{kMarta, kBoris, 11, QStringLiteral("en")}}};
const QString kMarkerLine =
    QStringLiteral("chat line in en: Boris sent a sticker to Marta. / [card 11]");

QJsonObject push(const QString& name, const QJsonArray& args = {})
{
    return {{QStringLiteral("op"), QStringLiteral("push")},
            {QStringLiteral("name"), name},
            {QStringLiteral("args"), args}};
}

// The server's typed messages (responseFMS): one object whose type names what happened.
QJsonObject message(const QString& type, QJsonObject fields = {})
{
    fields.insert(QStringLiteral("type"), type);
    return push(QStringLiteral("responseFMS"), QJsonArray{fields});
}

QJsonObject dropMain()
{
    return {{QStringLiteral("op"), QStringLiteral("drop")},
            {QStringLiteral("connection"), QStringLiteral("main")}};
}

// Pixels of the orange alert buttons.
qsizetype buttonPixels(const QImage& shot)
{
    qsizetype n = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            const QColor p = shot.pixelColor(x, y);
            n += p.red() > 200 && p.red() - p.blue() > 120 && p.green() > p.blue() ? 1 : 0;
        }
    }
    return n;
}

// Pixels of a band of rows that are not the white stage.
qsizetype notWhite(const QImage& shot, int fromY, int toY)
{
    qsizetype n = 0;
    for (int y = fromY; y < std::min(toY, shot.height()); ++y)
        for (int x = 0; x < shot.width(); ++x)
            n += shot.pixelColor(x, y) != QColor(Qt::white) ? 1 : 0;
    return n;
}

class ServerCalls : public ::testing::Test, protected ModuleHarness {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(prepare());
        stateLog = true;
        config = startStandin(&serverFixtures);
        ASSERT_FALSE(config.isEmpty()) << "the stand-in did not start";
    }

    // Event hits with these fields that the module's tracker wrote into the data folder.
    qsizetype hits(const QString& category, const QString& action, const QString& label,
                   double value)
    {
        QFile file(data + QStringLiteral("/analytics.jsonl"));
        if (!file.open(QIODevice::ReadOnly))
            return 0;
        qsizetype n = 0;
        for (const QByteArray& line : file.readAll().split('\n')) {
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            n += o.value(QStringLiteral("type")).toString() == u"event" &&
                         o.value(QStringLiteral("category")).toString() == category &&
                         o.value(QStringLiteral("action")).toString() == action &&
                         o.value(QStringLiteral("label")).toString() == label &&
                         o.value(QStringLiteral("value")).toDouble(-1) == value
                     ? 1
                     : 0;
        }
        return n;
    }

    // The level card and the energy prices in the server's tables, the card's texts in the
    // English bundle.
    static bool serverFixtures(const QString& fixtures)
    {
        const QDir dir(fixtures);
        return editJson(dir.filePath(QStringLiteral("session/connected.json")),
                        [](QJsonObject& o) {
                            QJsonObject cards = o.value(QStringLiteral("cards")).toObject();
                            cards.insert(QString::number(kLevelCard),
                                         QJsonObject{{QStringLiteral("type"), kLevelCard},
                                                     {QStringLiteral("cost"), 0},
                                                     {QStringLiteral("level"), 0},
                                                     {QStringLiteral("likes"), 12},
                                                     {QStringLiteral("duration"), 3600000}});
                            o.insert(QStringLiteral("cards"), cards);
                        }) &&
               editJson(dir.filePath(QStringLiteral("session/basicData.json")),
                        [](QJsonObject& o) {
                            QJsonObject settings = o.value(QStringLiteral("settings")).toObject();
                            settings.insert(QStringLiteral("energyCosts"),
                                            QJsonObject{{QStringLiteral("SEND_MESSAGE"), 1},
                                                        {QStringLiteral("PRIVATE_MESSAGE"), 2},
                                                        {QStringLiteral("SEND_MESSAGE_ROOM"), 1},
                                                        {QStringLiteral("USE_CARD"), 1},
                                                        {QStringLiteral("RECOVERY"), kRecovery},
                                                        {QStringLiteral("CALL_USER"), 3},
                                                        {QStringLiteral("SEND_LIKE"), 1}});
                            o.insert(QStringLiteral("settings"), settings);
                        }) &&
               setEnglishKey(fixtures, QStringLiteral("card_57"), QStringLiteral("Star")) &&
               // The line names the caller through its user value, as the service's text does.
               setEnglishKey(fixtures, QStringLiteral("you_called_new"),
                             QStringLiteral("%user% is calling you.")) &&
               setEnglishKey(fixtures, QStringLiteral("card_57_descr"),
                             QStringLiteral("You are a Star: 12 likes to give today"));
    }

    // Signs a fresh guest in and waits until the module has joined the chats.
    void signIn(const QStringList& launcherArguments = {})
    {
        const qsizetype joined = joins();
        guest = freshGuest(launcherArguments);
        ASSERT_FALSE(guest.uid.isEmpty());
        ASSERT_TRUE(waitFor([&] { return joins() > joined; }, 15000)) << qPrintable(rtmpText());
        ASSERT_EQ(launcher.process.state(), QProcess::Running) << qPrintable(output());
    }

    // How often the module joined the settings object, the last of the session's joins.
    qsizetype joins()
    {
        qsizetype n = 0;
        for (const Rtmp& r : rtmp())
            n += r.event == u"rtmpUse" && r.name == u"basicData" ? 1 : 0;
        return n;
    }

    // The next start of the launcher (the stored session is replayed) shoots the first frame
    // `settleMs` after the module logged `line`.
    void startShooting(const QString& name, const QString& line, int settleMs = 800)
    {
        shotFile = work.filePath(name + QStringLiteral(".png"));
        shotName = name;
        const QStringList arguments{QStringLiteral("--shot"),       shotFile,
                                    QStringLiteral("--shot-after"), line,
                                    QStringLiteral("--shot-delay"), QString::number(settleMs)};
        if (guest.uid.isEmpty()) {
            signIn(arguments);
        } else {
            const qsizetype joined = joins();
            startLauncher(arguments);
            ASSERT_TRUE(waitLauncher(kAuthApp, 1)) << qPrintable(output());
            ASSERT_TRUE(waitFor([&] { return joins() > joined; }, 15000)) << qPrintable(rtmpText());
        }
    }

    // The shot once the launcher has saved it and ended; kept in build/shots as well.
    QImage shot()
    {
        const bool ended =
            waitFor([&] { return launcher.process.state() == QProcess::NotRunning; }, kLauncherMs);
        EXPECT_TRUE(ended) << "no shot:\n" << qPrintable(output());
        EXPECT_EQ(launcher.process.exitCode(), 0) << qPrintable(output());
        const QImage image(shotFile);
        EXPECT_FALSE(image.isNull()) << qPrintable(output());
        const QString dir = QStringLiteral(ZB_BINARY_DIR) + QStringLiteral("/shots");
        QDir().mkpath(dir);
        image.save(dir + QStringLiteral("/e2e-calls-") + shotName + QStringLiteral(".png"));
        return image;
    }

    // True when no new main connection comes for a while.
    bool staysDisconnected(size_t connects)
    {
        return !waitFor([&] { return mainConnects().size() > connects; }, kNoReconnectMs);
    }

    Issued guest;
    QString shotFile, shotName;
};

TEST_F(ServerCalls, ALogInElsewhereShowsTheAlertAndStopsReconnecting)
{
    const QString line = QStringLiteral("chat line: Your account was opened on another device.");
    signIn();
    script(message(QStringLiteral("newConnected")));
    ASSERT_TRUE(waitLauncher(line, 1, 15000)) << qPrintable(output());
    // Both connections close and stay closed, also after the server drops what is left; the
    // module stays up.
    script(dropMain());
    EXPECT_TRUE(staysDisconnected(1)) << qPrintable(rtmpText());
    EXPECT_EQ(launcher.process.state(), QProcess::Running) << qPrintable(output());

    // The alert, shot on a second start.
    startShooting(QStringLiteral("another-connection"), line);
    script(message(QStringLiteral("newConnected")));
    const QImage image = shot();
    EXPECT_GT(buttonPixels(image), 2000) << "no alert with its reconnect button";
}

TEST_F(ServerCalls, ARedirectWithAFineSendsTheEventAndAsksForThePenaltyPageOnce)
{
    signIn();
    const QJsonObject fine =
        message(QStringLiteral("redirect"), {{QStringLiteral("fine"), QStringLiteral("porno")}});
    // The page's address is asked of the web platform for the held session.
    const auto asked = [this] {
        qsizetype n = 0;
        for (const QString& l : standin.lines()) {
            const QJsonObject o = QJsonDocument::fromJson(l.toUtf8()).object();
            const QJsonObject body = o.value(QStringLiteral("body")).toObject();
            const QJsonObject params = body.value(QStringLiteral("params")).toObject();
            // (The token is the session, as it came or as its fingerprint.)
            const QString token = params.value(QStringLiteral("access_token")).toString();
            n += o.value(QStringLiteral("path")).toString() == u"/api" &&
                         body.value(QStringLiteral("method")).toString() == u"getInviteUri" &&
                         params.value(QStringLiteral("app")).toString() == u"qlr" &&
                         (token == guest.session || fingerprint(token) == guest.session)
                     ? 1
                     : 0;
        }
        return n;
    };
    script(QJsonArray{fine, kMarker});
    ASSERT_TRUE(waitLauncher(kMarkerLine, 1, 15000)) << qPrintable(output());
    // No time on camera was stored yet; the fine resets it to 0.
    EXPECT_EQ(hits(QStringLiteral("fine"), QStringLiteral("porno"), QStringLiteral("more"), 0), 1)
        << qPrintable(output());
    EXPECT_TRUE(waitFor([&] { return asked() == 1; }, 15000)) << qPrintable(output());

    // The page counts as open: a second fine only sends its event, from the reset counter.
    script(QJsonArray{fine, kMarker});
    ASSERT_TRUE(waitLauncher(kMarkerLine, 2, 15000)) << qPrintable(output());
    EXPECT_EQ(hits(QStringLiteral("fine"), QStringLiteral("porno"), QStringLiteral("under_100"), 0),
              1)
        << qPrintable(output());
    EXPECT_EQ(asked(), 1) << qPrintable(output());
    // With the penalty page reconnecting stops.
    script(dropMain());
    EXPECT_TRUE(staysDisconnected(1)) << qPrintable(rtmpText());
}

TEST_F(ServerCalls, ALocalBanHoldsTheAppBehindAnAlertUntilItEnds)
{
    startShooting(QStringLiteral("local-ban"), kMarkerLine);
    script(QJsonArray{message(QStringLiteral("localBan")), kMarker});
    const QImage banned = shot();
    // The stage shows nothing else yet: the title and the body are the alert's.
    EXPECT_GT(notWhite(banned, 0, 48), 300) << "no alert title";
    EXPECT_GT(notWhite(banned, 48, banned.height()), 300) << "no alert body";
    EXPECT_EQ(buttonPixels(banned), 0) << "the ban alert has no button";
    EXPECT_TRUE(calls(QStringLiteral("logOut")).empty()) << "a guest was signed out";

    startShooting(QStringLiteral("local-ban-ended"), kMarkerLine);
    script(QJsonArray{message(QStringLiteral("localBan")), message(QStringLiteral("endLocalBan")),
                      kMarker});
    const QImage free = shot();
    // The connection was up: no new connect.
    EXPECT_EQ(mainConnects().size(), 2u) << qPrintable(rtmpText());
    // The frame's own screens show as they show without any alert.
    startShooting(QStringLiteral("local-ban-none"), kMarkerLine);
    script(QJsonArray{kMarker});
    const QImage none = shot();
    EXPECT_EQ(notWhite(free, 0, free.height()), notWhite(none, 0, none.height()))
        << "the alert stayed";
}

// An outdated client: an alert to the store when the server knows a newer launcher, else the
// launcher starts over with a fresh module.
struct OldClientCase {
    const char* name;
    QJsonValue newGeneration; // undefined: no field
    bool alert;
};
void PrintTo(const OldClientCase& c, std::ostream* os)
{
    *os << c.name;
}
class OldClient : public ServerCalls, public ::testing::WithParamInterface<OldClientCase> {};

TEST_P(OldClient, AlertsOrRestartsTheLauncher)
{
    const OldClientCase& c = GetParam();
    QJsonObject fields;
    if (!c.newGeneration.isUndefined())
        fields.insert(QStringLiteral("newGenShowerAndroid"), c.newGeneration);
    const QJsonObject old = message(QStringLiteral("oldClient"), fields);
    if (c.alert) {
        startShooting(QStringLiteral("old-client-") + QString::fromLatin1(c.name), kMarkerLine);
        script(QJsonArray{old, kMarker});
        const QImage image = shot();
        EXPECT_GT(buttonPixels(image), 2000) << "no alert with its store button";
        EXPECT_EQ(requested(QStringLiteral("/modules/")).size(), 1) << "the launcher started over";
        return;
    }
    signIn();
    script(old);
    // The launcher starts over without its cached copy: the module is downloaded again and
    // logs in again.
    EXPECT_TRUE(waitLauncher(kAuthApp, 2)) << qPrintable(output());
    EXPECT_EQ(requested(QStringLiteral("/modules/")).size(), 2);
    EXPECT_EQ(count(QStringLiteral("module revision 8 loaded from the download")), 2)
        << qPrintable(output());
}

INSTANTIATE_TEST_SUITE_P(Cases, OldClient,
                         ::testing::Values(OldClientCase{"newerLauncher", 48, true},
                                           OldClientCase{"sameLauncher", 47, false},
                                           OldClientCase{"noGeneration",
                                                         QJsonValue(QJsonValue::Undefined), false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ServerCalls, GameTicksGiveBackEnergyAfterTheServerSetIt)
{
    signIn();
    // Spent energy 12, then each tick gives back the server's recovery, down to none spent.
    QJsonArray ops{push(QStringLiteral("updateEnergy"), QJsonArray{12})};
    for (int i = 0; i < 4; ++i)
        ops.append(push(QStringLiteral("tickGame")));
    ops.append(kMarker);
    const qsizetype before = output().split(u'\n').size();
    script(ops);
    ASSERT_TRUE(waitLauncher(kMarkerLine, 1, 15000)) << qPrintable(output());
    QStringList spent;
    for (const QString& line : output().split(u'\n').mid(before))
        if (const qsizetype at = line.indexOf(QLatin1String("energy spent ")); at >= 0)
            spent << line.mid(at);
    EXPECT_EQ(spent.join(QStringLiteral(", ")),
              QStringLiteral("energy spent 12, energy spent 7, energy spent 2, energy spent 0"))
        << qPrintable(output());
}

TEST_F(ServerCalls, ALevelCardOfTheSignedInUserRaisesItsBanner)
{
    const QString banner = QStringLiteral("banner: You are a Star: 12 likes to give today");
    startShooting(QStringLiteral("level-card"), banner);
    const double now = double(QDateTime::currentMSecsSinceEpoch());
    // Boris's card shows nothing here; the guest's own raises the banner.
    script(QJsonArray{
        push(QStringLiteral("addBuff"), QJsonArray{kLevelCard, now, kBoris, kBoris, kBoris}),
        push(QStringLiteral("addBuff"), QJsonArray{kLevelCard, now, guest.uid, kBoris, kBoris})});
    const QImage image = shot();
    EXPECT_EQ(count(QStringLiteral("banner: ")), 1) << qPrintable(output());
    EXPECT_EQ(hits(QStringLiteral("cards"), QStringLiteral("buffs"), QStringLiteral("Star"), 1), 1)
        << qPrintable(output());
    EXPECT_GT(notWhite(image, 0, 150), 10000) << "no banner at the top";
}

TEST_F(ServerCalls, TheDailyBonusRaisesItsBanner)
{
    const QString banner = QStringLiteral("banner: Your daily card: Star");
    startShooting(QStringLiteral("daily-bonus"), banner);
    script(push(QStringLiteral("bonus"), QJsonArray{kLevelCard, 2, 3}));
    const QImage image = shot();
    EXPECT_EQ(count(banner), 1) << qPrintable(output());
    EXPECT_EQ(count(QStringLiteral("cards 57=2")), 1) << "the cards were not added";
    EXPECT_GT(notWhite(image, 0, 150), 10000) << "no banner at the top";
}

TEST_F(ServerCalls, AfterTheServerEndsTheSessionAReconnectCarriesNoSession)
{
    signIn();
    script(QJsonArray{
        push(QStringLiteral("logoutAms"),
             QJsonArray{QJsonObject{{QStringLiteral("livingroomHistory"), QJsonArray{}}}}),
        kMarker, dropMain()});
    ASSERT_TRUE(waitLauncher(kMarkerLine, 1, 15000)) << qPrintable(output());
    ASSERT_TRUE(waitFor([&] { return mainConnects().size() >= 2; }, 25000))
        << qPrintable(rtmpText());
    const Rtmp reconnect = rtmp()[mainConnects()[1]];
    EXPECT_EQ(reconnect.fault, QString());
    EXPECT_EQ(reconnect.session, QString()) << "the ended session travelled in the connect object";
}

TEST_F(ServerCalls, AnIncomingCallRingsWithTheCallersCameraAndRoom)
{
    signIn();
    // A public call to the own room; once the caller gives up, a private one to a room that is
    // neither party's, which the call screen does not take: it meets in the own room.
    script(QJsonArray{push(QStringLiteral("userCall"),
                           QJsonArray{kBoris, QJsonObject{{QStringLiteral("angle"), 90}}})});
    // What the call screen is set to, as whole lines.
    const auto rings = [this](const QString& what) {
        return waitFor(
            [&] {
                for (const QString& line : launcher.lines())
                    if (line.endsWith(QStringLiteral("incoming call from ") + what))
                        return true;
                return false;
            },
            15000);
    };
    EXPECT_TRUE(
        rings(kBoris + QStringLiteral(" to room ") + guest.uid + QStringLiteral(", angle 90")))
        << qPrintable(output());
    script(QJsonArray{push(QStringLiteral("cancelCall"), QJsonArray{kBoris})});
    EXPECT_TRUE(waitLauncher(QStringLiteral("call ring ended"), 1, 15000)) << qPrintable(output());
    script(QJsonArray{
        push(QStringLiteral("userCall"),
             QJsonArray{kMarta, QJsonObject{{QStringLiteral("angle"), 270},
                                            {QStringLiteral("type"), QStringLiteral("0")},
                                            {QStringLiteral("roomId"), kBoris}}})});
    EXPECT_TRUE(rings(kMarta + QStringLiteral(" to room ") + guest.uid +
                      QStringLiteral(", angle 270, private")))
        << qPrintable(output());
    // Each caller also gets the chat line with its links.
    EXPECT_TRUE(waitLauncher(QStringLiteral("chat line: Boris is calling you."), 1, 15000))
        << qPrintable(output());
    EXPECT_TRUE(waitLauncher(QStringLiteral("chat line: Marta is calling you."), 1, 15000))
        << qPrintable(output());
    // The screen was free for each and the room is open: nobody is refused.
    EXPECT_TRUE(calls(QStringLiteral("failedCall")).empty()) << qPrintable(rtmpText());
}

} // namespace
