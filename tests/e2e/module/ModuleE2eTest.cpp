// The module as a user gets it: the stand-in serves the signed liblumo.so, the real launcher
// downloads, verifies and starts it in the system language, and `--shot` saves the first
// frame after "showApp" (the launcher drops its splash only on that event; without it the
// shot comes after the launcher's patience and shows the splash). The shots are kept in
// build/shots/e2e-module-<case>.png to look at.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include "platform/store/Store.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

const QColor kSplash(0x1f, 0x2a, 0x36); // the launcher's splash backdrop
constexpr int kLauncherMs = 60000;

bool waitFor(const std::function<bool()>& done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

bool copyTree(const QString& from, const QString& to)
{
    if (!QDir().mkpath(to))
        return false;
    for (const QFileInfo& fi : QDir(from).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString target = QDir(to).filePath(fi.fileName());
        if (fi.isDir() ? !copyTree(fi.filePath(), target) : !QFile::copy(fi.filePath(), target))
            return false;
    }
    return true;
}

// The fixture bundles with one English key changed: the server settings travel there.
bool setEnglishKey(const QString& fixtures, const QString& key, const QString& value)
{
    QFile f(QDir(fixtures).filePath(QStringLiteral("locale/en.json")));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QJsonObject en = QJsonDocument::fromJson(f.readAll()).object();
    f.close();
    if (en.isEmpty())
        return false;
    en.insert(key, value);
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(QJsonDocument(en).toJson()) > 0;
}

// A process of the test, stopped by its PID when the test ends.
class Child {
public:
    ~Child()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    QStringList lines()
    {
        m_pending += process.readAllStandardOutput();
        qsizetype nl;
        while ((nl = m_pending.indexOf('\n')) >= 0) {
            m_lines << QString::fromUtf8(m_pending.left(nl));
            m_pending.remove(0, nl + 1);
        }
        return m_lines;
    }
    QProcess process;

private:
    QByteArray m_pending;
    QStringList m_lines;
};

struct StartCase {
    const char* name;
    const char* lang;          // the system language (LANG); nullptr leaves it unset
    const char* minGeneration; // nullptr keeps the fixtures' "47"
    QStringList stringFiles;   // the string files the module asks for, in order
    bool oldClient;
};
void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

class ModuleStart : public ::testing::TestWithParam<StartCase> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(work.isValid());
        runtime = work.filePath(QStringLiteral("runtime"));
        ASSERT_TRUE(QDir().mkpath(runtime));
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // The stand-in on an ephemeral loopback port; gives the path of its runtime configuration.
    QString startStandin(const char* minGeneration)
    {
        QStringList args{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                         QStringLiteral("--info"), work.filePath(QStringLiteral("info")),
                         QStringLiteral("--module"), QStringLiteral(ZB_LUMO)};
        if (minGeneration) {
            const QString fixtures = work.filePath(QStringLiteral("fixtures"));
            if (!copyTree(QStringLiteral(ZB_STANDIN_FIXTURES), fixtures) ||
                !setEnglishKey(fixtures, QStringLiteral("lumo_settings_android_min_shower_gen"),
                               QString::fromLatin1(minGeneration)))
                return {};
            args << QStringLiteral("--fixtures") << fixtures;
        }
        standin.process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        standin.process.start(QStringLiteral(ZB_STANDIN), args);
        QString config;
        waitFor([&] {
            for (const QString& line : standin.lines()) {
                const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
                if (o.value(QStringLiteral("event")).toString() == u"listening")
                    config = o.value(QStringLiteral("config")).toString();
            }
            return !config.isEmpty() || standin.process.state() == QProcess::NotRunning;
        }, 15000);
        return config;
    }

    // The paths the stand-in saw requested, in order.
    QStringList requested(const QString& prefix)
    {
        QStringList paths;
        for (const QString& line : standin.lines()) {
            const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
            const QString path = o.value(QStringLiteral("path")).toString();
            if (o.value(QStringLiteral("event")).toString() == u"request" && path.startsWith(prefix))
                paths << path;
        }
        return paths;
    }

    QTemporaryDir work;
    QString runtime;
    Child standin;
    Child launcher;
};

TEST_P(ModuleStart, DownloadedModuleSaysShowAppInTheSystemLanguage)
{
    const StartCase& c = GetParam();
    const QString config = startStandin(c.minGeneration);
    ASSERT_FALSE(config.isEmpty()) << "the stand-in did not start";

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
    launcher.process.start(QStringLiteral(ZB_LAUNCHER),
                           {QStringLiteral("--config"), config, QStringLiteral("--shot"), shotFile});
    ASSERT_TRUE(launcher.process.waitForStarted(10000));
    const bool ended = waitFor([&] { return launcher.process.state() == QProcess::NotRunning; }, kLauncherMs);
    const QString output = launcher.lines().join(u'\n') + QString::fromUtf8(launcher.process.readAll());
    ASSERT_TRUE(ended) << "the launcher did not finish its shot:\n" << qPrintable(output);
    EXPECT_EQ(launcher.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(launcher.process.exitCode(), 0) << qPrintable(output);
    EXPECT_TRUE(output.contains(QLatin1String("module revision 8 loaded from the download"))) << qPrintable(output);

    EXPECT_EQ(requested(QStringLiteral("/modules/")), QStringList{QStringLiteral("/modules/lumo-8.so")});
    EXPECT_EQ(requested(QStringLiteral("/10105/")), c.stringFiles) << "English first, the chosen language after it";

    const QImage shot(shotFile);
    ASSERT_FALSE(shot.isNull()) << qPrintable(output);
    const QString dir = QStringLiteral(ZB_BINARY_DIR) + QStringLiteral("/shots");
    QDir().mkpath(dir);
    EXPECT_TRUE(shot.save(dir + QStringLiteral("/e2e-module-") + QString::fromLatin1(c.name) + QStringLiteral(".png")));

    ASSERT_NE(shot.pixelColor(2, 2), kSplash) << "the splash is still up: no \"showApp\"";
    // The old-client alert's one button (orange, to the store) on the white stage.
    qsizetype button = 0;
    for (int y = 0; y < shot.height(); ++y) {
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

// The main road on a fresh install: guest sign-in, main connection with the connect object,
// "initApp" on `connectedToAms`, the sign-in result, "justLogin", `loginned`, "authApp".
class ModuleSession : public ModuleStart {
protected:
    // The stand-in's RTMP lines as "rtmpConnect app/instance fault" and "rtmpCall app name".
    QStringList rtmpLines()
    {
        QStringList seen;
        for (const QString& line : standin.lines()) {
            const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
            const QString event = o.value(QStringLiteral("event")).toString();
            if (event == u"rtmpConnect")
                seen << event + u' ' + o.value(QStringLiteral("app")).toString() + u'/' +
                            o.value(QStringLiteral("instance")).toString() + u' ' +
                            o.value(QStringLiteral("fault")).toString();
            else if (event == u"rtmpCall")
                seen << event + u' ' + o.value(QStringLiteral("app")).toString() + u' ' +
                            o.value(QStringLiteral("name")).toString();
        }
        return seen;
    }
};

TEST_F(ModuleSession, GuestSignsInAndLogsInOnTheMainConnection)
{
    const QString config = startStandin(nullptr);
    ASSERT_FALSE(config.isEmpty()) << "the stand-in did not start";
    const QString data = work.filePath(QStringLiteral("data"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("ZEMBRIO_CONFIG"));
    env.insert(QStringLiteral("LANG"), QStringLiteral("en_US.UTF-8"));
    env.insert(QStringLiteral("ZEMBRIO_DATA_DIR"), data);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    launcher.process.setProcessEnvironment(env);
    launcher.process.setProcessChannelMode(QProcess::MergedChannels);
    launcher.process.start(QStringLiteral(ZB_LAUNCHER), {QStringLiteral("--config"), config});
    ASSERT_TRUE(launcher.process.waitForStarted(10000));

    // The guest session is made by the stand-in's sign-in service, which its media side does
    // not know: once the launcher has stored it, the stand-in learns it as the fixture guest.
    qputenv("ZEMBRIO_DATA_DIR", data.toUtf8());
    const std::shared_ptr<zb::store::Store> appStore = zb::store::Store::open(QStringLiteral("app"));
    QString session;
    waitFor([&] {
        session = appStore->value(QStringLiteral("session")).toMap().value(QStringLiteral("session_id")).toString();
        return !session.isEmpty() || launcher.process.state() == QProcess::NotRunning;
    }, kLauncherMs);
    qunsetenv("ZEMBRIO_DATA_DIR");
    ASSERT_TRUE(session.startsWith(QLatin1String("gu-"))) << "no guest sign-in stored:\n"
                                                         << qPrintable(launcher.lines().join(u'\n'));
    QFile logins(QStringLiteral(ZB_STANDIN_FIXTURES "/session/logins.json"));
    ASSERT_TRUE(logins.open(QIODevice::ReadOnly));
    const QJsonObject guest = QJsonDocument::fromJson(logins.readAll()).object().value(QStringLiteral("sess-guest-1")).toObject();
    ASSERT_FALSE(guest.isEmpty());
    const QJsonObject script{{QStringLiteral("rtmp"), QJsonObject{{QStringLiteral("op"), QStringLiteral("login")},
                                                                  {QStringLiteral("session"), session},
                                                                  {QStringLiteral("loginned"), guest}}}};
    standin.process.write(QJsonDocument(script).toJson(QJsonDocument::Compact) + '\n');
    ASSERT_TRUE(standin.process.waitForBytesWritten(5000));

    const QString authApp = QStringLiteral("launcher: event authApp");
    const bool authed = waitFor([&] {
        return launcher.lines().join(u'\n').contains(authApp) || launcher.process.state() == QProcess::NotRunning;
    }, kLauncherMs);
    const QString output = launcher.lines().join(u'\n');
    const QStringList rtmp = rtmpLines();
    ASSERT_TRUE(authed && output.contains(authApp))
        << "no authApp from the module:\n" << qPrintable(output) << "\n" << qPrintable(rtmp.join(u'\n'));
    EXPECT_EQ(launcher.process.state(), QProcess::Running) << "the launcher ended:\n" << qPrintable(output);
    EXPECT_FALSE(output.contains(session)) << "the session reached the launcher's output";

    // One clean connect (the stand-in checks the connect object's fields and their order),
    // then the log-in on it.
    const qsizetype connect = rtmp.indexOf(QStringLiteral("rtmpConnect lumo/nolt "));
    ASSERT_GE(connect, 0) << "no clean connect to lumo/nolt:\n" << qPrintable(rtmp.join(u'\n'));
    EXPECT_EQ(rtmp.filter(QStringLiteral("rtmpConnect lumo/")).size(), 1) << "reconnected:\n"
                                                                         << qPrintable(rtmp.join(u'\n'));
    EXPECT_GT(rtmp.indexOf(QStringLiteral("rtmpCall lumo justLogin")), connect) << qPrintable(rtmp.join(u'\n'));
    EXPECT_GE(rtmp.indexOf(QStringLiteral("rtmpConnect lumo_live/_definst_ ")), 0) << qPrintable(rtmp.join(u'\n'));
}

const QString kEn = QStringLiteral("/10105/en.json");

INSTANTIATE_TEST_SUITE_P(
    Cases, ModuleStart,
    ::testing::Values(StartCase{"en", "en_US.UTF-8", nullptr, {kEn}, false},
                      StartCase{"ru", "ru_RU.UTF-8", nullptr, {kEn, QStringLiteral("/10105/ru.json")}, false},
                      StartCase{"ar", "ar_EG.UTF-8", nullptr, {kEn, QStringLiteral("/10105/ar.json")}, false},
                      // No language at all: the launcher passes "C", which the module reads as English.
                      StartCase{"c_locale", nullptr, nullptr, {kEn}, false},
                      StartCase{"en_old", "en_US.UTF-8", "48", {kEn}, true},
                      StartCase{"ru_old", "ru_RU.UTF-8", "48", {kEn, QStringLiteral("/10105/ru.json")}, true},
                      StartCase{"ar_old", "ar_EG.UTF-8", "48", {kEn, QStringLiteral("/10105/ar.json")}, true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
