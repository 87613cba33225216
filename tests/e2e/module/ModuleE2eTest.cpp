// The module as a user gets it: the stand-in serves the signed liblumo.so, the real launcher
// downloads, verifies and starts it in the system language, and `--shot` saves the first
// frame after "showApp" (the launcher drops its splash only on that event). The launcher's
// patience is off, so a slow start is waited for and a start that never shows fails on the
// test's own bound. The shots are kept in build/shots/e2e-module-<case>.png to look at.
#include "ModuleHarness.h"

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

using namespace zb::e2e;

struct StartCase {
    const char* name;
    const char* lang;          // the system language (LANG); nullptr leaves it unset
    const char* minGeneration; // nullptr keeps the fixtures' "47"
    QStringList stringFiles;   // the string files the module asks for, in order
    bool oldClient;
};
void PrintTo(const StartCase& c, std::ostream* os)
{
    *os << c.name;
}

class ModuleStart : public ::testing::TestWithParam<StartCase>, protected ModuleHarness {
protected:
    void SetUp() override { ASSERT_TRUE(prepare()); }
};

TEST_P(ModuleStart, DownloadedModuleSaysShowAppInTheSystemLanguage)
{
    const StartCase& c = GetParam();
    const QString standinConfig = startStandinWithMinGeneration(c.minGeneration);
    ASSERT_FALSE(standinConfig.isEmpty()) << "the stand-in did not start";
    const QString shotConfig = withoutShotPatience(standinConfig, work.path());
    ASSERT_FALSE(shotConfig.isEmpty());

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& name : env.keys())
        if (name.startsWith(QLatin1String("LC_")))
            env.remove(name);
    env.remove(QStringLiteral("LANGUAGE"));
    env.remove(QStringLiteral("LANG"));
    env.remove(QStringLiteral("ZEMBRIO_CONFIG"));
    if (c.lang)
        env.insert(QStringLiteral("LANG"), QString::fromLatin1(c.lang));
    env.insert(QStringLiteral("ZEMBRIO_DATA_DIR"), work.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const QString shotFile = work.filePath(QStringLiteral("shot.png"));
    launcher.process.setProcessEnvironment(env);
    launcher.process.setProcessChannelMode(QProcess::MergedChannels);
    launcher.process.start(QStringLiteral(ZB_LAUNCHER), {QStringLiteral("--config"), shotConfig,
                                                         QStringLiteral("--shot"), shotFile});
    ASSERT_TRUE(launcher.process.waitForStarted(10000));
    const bool ended =
        waitFor([&] { return launcher.process.state() == QProcess::NotRunning; }, kLauncherMs);
    const QString output =
        launcher.lines().join(u'\n') + QString::fromUtf8(launcher.process.readAll());
    ASSERT_TRUE(ended) << "the launcher did not finish its shot:\n" << qPrintable(output);
    EXPECT_EQ(launcher.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(launcher.process.exitCode(), 0) << qPrintable(output);
    EXPECT_TRUE(output.contains(QLatin1String("module revision 8 loaded from the download")))
        << qPrintable(output);

    EXPECT_EQ(requested(QStringLiteral("/modules/")),
              QStringList{QStringLiteral("/modules/lumo-8.so")});
    EXPECT_EQ(requested(QStringLiteral("/10105/")), c.stringFiles)
        << "English first, the chosen language after it";

    const QImage shot(shotFile);
    ASSERT_FALSE(shot.isNull()) << qPrintable(output);
    const QString dir = QStringLiteral(ZB_BINARY_DIR) + QStringLiteral("/shots");
    QDir().mkpath(dir);
    EXPECT_TRUE(shot.save(dir + QStringLiteral("/e2e-module-") + QString::fromLatin1(c.name) +
                          QStringLiteral(".png")));

    ASSERT_NE(shot.pixelColor(2, 2), kSplash) << "the splash is still up: no \"showApp\"";
    // The old-client alert's one button (orange, to the store) on the white stage, below the
    // top bar, whose tabs are orange too when no alert covers the frame.
    qsizetype button = 0;
    for (int y = 56; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            const QColor p = shot.pixelColor(x, y);
            button += p.red() > 200 && p.red() - p.blue() > 120 && p.green() > p.blue() ? 1 : 0;
        }
    }
    EXPECT_EQ(button > 2000, c.oldClient) << button << " button pixels";
    if (!c.oldClient) {
        EXPECT_EQ(shot.pixelColor(2, 2), QColor(Qt::white)) << "the module's white stage";
    }
}

// The main road against the stand-in: guest sign-in, the main connection with the connect
// object, "initApp" on `connectedToAms`, the sign-in result, "justLogin", `loginned`, the joins
// and "authApp"; then drops, a rejected session, a rejected connection and a second start.
class ModuleSession : public ::testing::Test, protected ModuleHarness {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(prepare());
        config = startStandin();
        ASSERT_FALSE(config.isEmpty()) << "the stand-in did not start";
    }
};

TEST_F(ModuleSession, GuestSignsInJoinsInOrderAndASecondStartReplaysTheSession)
{
    const Issued guest = freshGuest();
    ASSERT_FALSE(guest.session.isEmpty());
    EXPECT_EQ(launcher.process.state(), QProcess::Running) << "the launcher ended:\n"
                                                           << qPrintable(output());

    // The joins follow the connect at the next frame, and the own room's chat the log-in.
    const QString own = guest.uid;
    ASSERT_FALSE(own.isEmpty());
    const auto joined = [this](const QString& name) {
        for (const Rtmp& r : rtmp())
            if (r.event == u"rtmpUse" && r.name == name)
                return true;
        return false;
    };
    EXPECT_TRUE(waitFor([&] { return joined(QStringLiteral("basicData")) && joined(own); }, 10000))
        << qPrintable(rtmpText());

    // One clean connect (the stand-in checks the connect object's fields and their order)
    // without a session, then the log-in on it.
    const auto all = rtmp();
    const auto connects = mainConnects();
    ASSERT_EQ(connects.size(), 1u) << qPrintable(rtmpText());
    const Rtmp& connect = all[connects[0]];
    EXPECT_EQ(connect.app, u"lumo/nolt");
    EXPECT_EQ(connect.fault, QString());
    EXPECT_EQ(connect.session, QString()) << "no session before the sign-in";
    const auto at = [&](const QString& event, const QString& name) {
        for (size_t i = 0; i < all.size(); ++i)
            if (all[i].event == event && all[i].name == name)
                return qsizetype(i);
        return qsizetype(-1);
    };
    const qsizetype login = at(QStringLiteral("rtmpCall"), QStringLiteral("justLogin"));
    ASSERT_GT(login, qsizetype(connects[0])) << qPrintable(rtmpText());
    EXPECT_EQ(all[size_t(login)].session, guest.session);
    EXPECT_EQ(all[size_t(login)].mode, u"and");

    // Presence, the language group's chat, then the tables (a guest gets no newcomer
    // channel); the own room's chat once logged in.
    const qsizetype online = at(QStringLiteral("rtmpUse"), QStringLiteral("online"));
    const qsizetype chat = at(QStringLiteral("rtmpUse"), QStringLiteral("en"));
    const qsizetype basic = at(QStringLiteral("rtmpUse"), QStringLiteral("basicData"));
    EXPECT_GT(online, qsizetype(connects[0])) << qPrintable(rtmpText());
    EXPECT_GT(chat, online) << qPrintable(rtmpText());
    EXPECT_EQ(basic, chat + 1) << qPrintable(rtmpText());
    EXPECT_GT(at(QStringLiteral("rtmpUse"), own), login) << qPrintable(rtmpText());
    // The stream connection goes out on its own and may come in after the joins.
    const auto live = [this] {
        for (const Rtmp& r : rtmp())
            if (r.event == u"rtmpConnect" && r.app == u"lumo_live/_definst_")
                return true;
        return false;
    };
    EXPECT_TRUE(waitFor(live, 15000)) << qPrintable(rtmpText());

    // A second start: the launcher replays the stored session without signing in again.
    const qsizetype signIns = requested(QStringLiteral("/oauth/")).size();
    const size_t before = rtmp().size();
    const QString firstOutput = output();
    launcher.reset();
    const QString stored = storedSession();
    ASSERT_EQ(fingerprint(stored), guest.session);
    EXPECT_FALSE(firstOutput.contains(stored)) << "the session reached the launcher's output";
    startLauncher();
    ASSERT_TRUE(waitLauncher(kAuthApp, 1)) << qPrintable(output()) << "\n"
                                           << qPrintable(rtmpText());
    EXPECT_EQ(requested(QStringLiteral("/oauth/")).size(), signIns) << "signed in again";
    const auto again = rtmp();
    qsizetype replay = -1;
    for (size_t i = before; i < again.size(); ++i)
        if (again[i].event == u"rtmpCall" && again[i].name == u"justLogin")
            replay = qsizetype(i);
    ASSERT_GE(replay, 0) << qPrintable(rtmpText());
    EXPECT_EQ(again[size_t(replay)].session, guest.session);
    EXPECT_FALSE(output().contains(stored)) << "the session reached the launcher's output";
    EXPECT_EQ(again[size_t(replay)].mode, u"and");
}

TEST_F(ModuleSession, DropsRejectedSessionsAndRejectedConnectionsAreRecovered)
{
    const Issued first = freshGuest();
    ASSERT_FALSE(first.session.isEmpty());
    const auto justLoginsSince = [this](size_t from) {
        std::vector<Rtmp> found;
        const auto all = rtmp();
        for (size_t i = from; i < all.size(); ++i)
            if (all[i].event == u"rtmpCall" && all[i].name == u"justLogin")
                found.push_back(all[i]);
        return found;
    };
    constexpr int kReconnectMs = 25000; // the drawn delay is 3 to 15 s

    // A drop: a reconnect 3 to 15 s later with the session in the connect object and no
    // "justLogin"; the server logs the session in from the connect object.
    QElapsedTimer clock;
    clock.start();
    script(QJsonObject{{QStringLiteral("op"), QStringLiteral("drop")},
                       {QStringLiteral("connection"), QStringLiteral("main")}});
    ASSERT_TRUE(waitFor([&] { return mainConnects().size() >= 2; }, kReconnectMs))
        << qPrintable(rtmpText());
    EXPECT_GE(clock.elapsed(), 2900) << "reconnected before the drawn delay";
    size_t second = mainConnects()[1];
    EXPECT_EQ(rtmp()[second].session, first.session) << qPrintable(rtmpText());
    EXPECT_EQ(rtmp()[second].fault, QString());
    ASSERT_TRUE(waitLauncher(kAuthApp, 2)) << qPrintable(output());
    EXPECT_TRUE(justLoginsSince(second).empty()) << qPrintable(rtmpText());

    // The server rejects the session and the connection drops: the module asks the launcher
    // for a new sign-in, whose session arrives while the connection is down and goes out with
    // "kx" on the next connect.
    script(QJsonArray{QJsonObject{{QStringLiteral("op"), QStringLiteral("loginFromConnect")},
                                  {QStringLiteral("on"), false}},
                      QJsonObject{{QStringLiteral("op"), QStringLiteral("push")},
                                  {QStringLiteral("name"), QStringLiteral("authError")}},
                      QJsonObject{{QStringLiteral("op"), QStringLiteral("drop")},
                                  {QStringLiteral("connection"), QStringLiteral("main")}}});
    // (A guest gets its device's session back.)
    const Issued renewed = waitIssued(2);
    ASSERT_FALSE(renewed.session.isEmpty()) << qPrintable(output());
    EXPECT_TRUE(output().contains(QLatin1String("launcher: event update"))) << qPrintable(output());
    ASSERT_TRUE(waitFor([&] { return mainConnects().size() >= 3; }, kReconnectMs))
        << qPrintable(rtmpText());
    const size_t third = mainConnects()[2];
    ASSERT_TRUE(waitLauncher(kAuthApp, 3)) << qPrintable(output()) << "\n"
                                           << qPrintable(rtmpText());
    const auto kx = justLoginsSince(third);
    ASSERT_EQ(kx.size(), 1u) << qPrintable(rtmpText());
    EXPECT_EQ(kx[0].session, renewed.session);
    EXPECT_EQ(kx[0].mode, u"kx");

    // A rejected connection is retried 3 to 15 s later and then logs in from the connect object.
    script(QJsonArray{
        QJsonObject{{QStringLiteral("op"), QStringLiteral("loginFromConnect")},
                    {QStringLiteral("on"), true}},
        QJsonObject{{QStringLiteral("op"), QStringLiteral("reject")}, {QStringLiteral("count"), 1}},
        QJsonObject{{QStringLiteral("op"), QStringLiteral("drop")},
                    {QStringLiteral("connection"), QStringLiteral("main")}}});
    ASSERT_TRUE(waitFor([&] { return mainConnects().size() >= 4; }, kReconnectMs))
        << qPrintable(rtmpText());
    clock.restart();
    ASSERT_TRUE(waitFor([&] { return mainConnects().size() >= 5; }, kReconnectMs))
        << qPrintable(rtmpText());
    EXPECT_GE(clock.elapsed(), 2900) << "retried before the drawn delay";
    EXPECT_EQ(rtmp()[mainConnects()[4]].session, renewed.session);
    EXPECT_TRUE(waitLauncher(kAuthApp, 4)) << qPrintable(output()) << "\n"
                                           << qPrintable(rtmpText());
    EXPECT_EQ(launcher.process.state(), QProcess::Running) << qPrintable(output());
}

// What a user would see of each neighbour the module wires at its start: the guest's name from
// the bundle, the platform's default picture taken for none, the geo lookup's country told to
// the side API, the server's coin multiplier and a card played in the language chat. The chat
// and the coin shop are not built: the module's state log says what they would show.
// The module leaves "basicData" once the gift sets are in; without them it stays joined, so the
// server's later changes to the object reach it.
class ModuleSessionJoined : public ::testing::Test, protected ModuleHarness {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(prepare());
        config = startStandin([](const QString& fixtures) {
            return editJson(fixtures + QStringLiteral("/session/basicData.json"),
                            [](QJsonObject& data) { data.remove(QStringLiteral("giftSets")); });
        });
        ASSERT_FALSE(config.isEmpty()) << "the stand-in did not start";
    }
};

TEST_F(ModuleSessionJoined, EachNeighbourTheModuleWiresShowsAsTheUserWouldSeeIt)
{
    stateLog = true;
    const Issued guest = freshGuest();
    ASSERT_FALSE(guest.session.isEmpty());
    const QString own = guest.uid;
    ASSERT_FALSE(own.isEmpty());

    // The first geo service names the country; the side API hears of it with the interface
    // language.
    const auto setLang = [this] {
        for (const Request& r : sideRequests())
            if (r.path == u"/lumo/set_lang")
                return true;
        return false;
    };
    ASSERT_TRUE(waitFor(setLang, 15000)) << qPrintable(standin.lines().join(u'\n'));
    QStringList services;
    Request posted;
    for (const Request& r : sideRequests()) {
        if (r.service.startsWith(QLatin1String("geo")) || r.path == u"/lumo/set_lang")
            services << r.service + u' ' + r.path;
        if (r.path == u"/lumo/set_lang")
            posted = r;
    }
    EXPECT_EQ(services, (QStringList{QStringLiteral("geoIpFirst /json"),
                                     QStringLiteral("sideApi /lumo/set_lang")}));
    EXPECT_EQ(posted.status, 200);
    EXPECT_EQ(posted.form.value(QStringLiteral("uid")).toString(), own);
    EXPECT_EQ(posted.form.value(QStringLiteral("lang")).toString(), u"en");
    EXPECT_EQ(posted.form.value(QStringLiteral("country")).toString(), u"de");

    // The server's coin multiplier from "basicData", first the fixture's, then a changed one.
    EXPECT_TRUE(waitLauncher(QStringLiteral("coin multiplier 1"), 1, 15000))
        << qPrintable(output());
    script(QJsonObject{{QStringLiteral("op"), QStringLiteral("slot")},
                       {QStringLiteral("object"), QStringLiteral("basicData")},
                       {QStringLiteral("key"), QStringLiteral("settings")},
                       {QStringLiteral("value"),
                        QJsonObject{{QStringLiteral("coinsMultiplier"), 3},
                                    {QStringLiteral("expToLvl"), QJsonArray{0, 100, 300}}}}});
    EXPECT_TRUE(waitLauncher(QStringLiteral("coin multiplier 3"), 1, 15000))
        << qPrintable(output());

    // Boris plays the mirror-shield card on Marta in the English chat: the line names both, as
    // the profile service knows them, with the card's picture.
    script(QJsonObject{
        {QStringLiteral("op"), QStringLiteral("send")},
        {QStringLiteral("object"), QStringLiteral("en")},
        {QStringLiteral("handler"), QStringLiteral("useGameCard")},
        {QStringLiteral("args"), QJsonArray{QStringLiteral("a00000000000000000000000000000a1"),
                                            QStringLiteral("b00000000000000000000000000000b1"), 11,
                                            QStringLiteral("en")}}});
    EXPECT_TRUE(waitLauncher(
        QStringLiteral("chat line in en: Boris sent a sticker to Marta. / [card 11]"), 1, 15000))
        << qPrintable(output());

    // Every connection of the client asks for AMF3 objects.
    QStringList encodings;
    for (const QString& line : standin.lines()) {
        const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
        if (o.value(QStringLiteral("event")).toString() == u"rtmpConnect")
            encodings << o.value(QStringLiteral("app")).toString() + u'=' +
                             QString::number(o.value(QStringLiteral("objectEncoding")).toInt(-1));
    }
    EXPECT_TRUE(encodings.contains(QStringLiteral("lumo=3")) &&
                encodings.contains(QStringLiteral("lumo_live=3")) &&
                encodings.filter(QStringLiteral("=3")).size() == encodings.size())
        << qPrintable(encodings.join(u' '));

    // The guest's record as the module keeps it: the bundle's "Guest" and the number of the
    // id's leading hexadecimal digits; the platform's default picture is no picture.
    launcher.reset();
    const QVariantMap me =
        moduleStore(QStringLiteral("sessionOb")).value(QStringLiteral("myInfo")).toMap();
    qsizetype digits = 0;
    while (digits < 4 && digits < own.size() &&
           QStringLiteral("0123456789abcdefABCDEF").contains(own[digits]))
        ++digits;
    const QString number =
        digits ? QString::number(own.left(digits).toInt(nullptr, 16)) : QStringLiteral("NaN");
    EXPECT_EQ(me.value(QStringLiteral("iid")).toString(), own);
    EXPECT_EQ(me.value(QStringLiteral("name")).toString(), QStringLiteral("Guest ") + number);
    EXPECT_EQ(me.value(QStringLiteral("avatar")).toString(), QString())
        << "the platform's default picture was kept";
}

const QString kEn = QStringLiteral("/10105/en.json");

INSTANTIATE_TEST_SUITE_P(
    Cases, ModuleStart,
    ::testing::Values(
        StartCase{"en", "en_US.UTF-8", nullptr, {kEn}, false},
        StartCase{"ru", "ru_RU.UTF-8", nullptr, {kEn, QStringLiteral("/10105/ru.json")}, false},
        StartCase{"ar", "ar_EG.UTF-8", nullptr, {kEn, QStringLiteral("/10105/ar.json")}, false},
        // No language at all: the launcher passes "C", which the module reads as English.
        StartCase{"c_locale", nullptr, nullptr, {kEn}, false},
        StartCase{"en_old", "en_US.UTF-8", "48", {kEn}, true},
        StartCase{"ru_old", "ru_RU.UTF-8", "48", {kEn, QStringLiteral("/10105/ru.json")}, true},
        StartCase{"ar_old", "ar_EG.UTF-8", "48", {kEn, QStringLiteral("/10105/ar.json")}, true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
