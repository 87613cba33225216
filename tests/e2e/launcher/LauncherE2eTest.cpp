#include "Harness.h"
#include "TempDir.h"
#include "platform/store/Store.h"

#include <QFile>

#include <gtest/gtest.h>

namespace zb::e2e {
namespace {

// Serves both as the store key of the revision and as the name of the cache folder, so it must be
// the label the launcher itself was built with.
const QString kLabel = QStringLiteral(ZB_VERSION_LABEL);
const QString kApi = QStringLiteral("/api");
const QString kModules = QStringLiteral("/modules/");
const QString kPost = QStringLiteral("POST");
const QString kGet = QStringLiteral("GET");

class LauncherE2e : public ::testing::Test {
protected:
    // Read anew on each call because the launcher changes it meanwhile. The value is the text "8"
    // after a download and the number -1 once no module could be had, so comparisons must use the
    // matching type.
    QVariant stored() const { return store::Store::open(QStringLiteral("app"))->value(kLabel); }
    // The signature lies beside this file, under the same name with ".sig" appended.
    QString cacheFile() const { return data.path() + u'/' + kLabel + QStringLiteral("/app.so"); }

    test::TempDataDir data; // also the launcher's, so the test reads the same "app" store
};

TEST_F(LauncherE2e, RevisionSevenComesFromTheInstallationWithoutDownload)
{
    // The platform may send the revision as JSON text or as a JSON number, and both must match the
    // shipped module's "7".
    for (const QJsonValue& revision : {QJsonValue(QStringLiteral("7")), QJsonValue(7)}) {
        SCOPED_TRACE(revision.isString() ? "text 7" : "number 7");
        // Each round needs an empty folder of its own; with the fixture's folder the second round
        // would start from whatever the first one left.
        test::TempDataDir fresh;
        StandIn standin({{QStringLiteral("revision"), revision}});
        ASSERT_TRUE(standin.started());
        Launcher launcher(fresh.path());
        ASSERT_TRUE(launcher.shipModule(QStringLiteral("7")));
        ASSERT_TRUE(launcher.start(standin.configPath()));
        ASSERT_TRUE(launcher.waitForLine(QStringLiteral("lumo: showApp")));
        EXPECT_GE(launcher.indexOf(QStringLiteral("revision 7 loaded from the installation")), 0);
        EXPECT_GE(
            launcher.indexOf(
                QStringLiteral("showApp lang=pt-BR mode=gp i=lumo_1 revision=7 version=") + kLabel),
            0);
        // The platform is asked even though the shipped module turns out to be enough; only the
        // download is saved.
        EXPECT_EQ(standin.count(kPost, kApi), 1);
        EXPECT_EQ(standin.count(kGet, kModules), 0);
        // The sign-in's own request may reach the stand-in first.
        QJsonObject params;
        // If no request matches, params stays empty and both checks below fail.
        for (const QJsonObject& r : standin.requests())
            if (r.value(QStringLiteral("path")).toString() == kApi)
                params = r.value(QStringLiteral("body"))
                             .toObject()
                             .value(QStringLiteral("params"))
                             .toObject();
        EXPECT_EQ(params.value(QStringLiteral("v")).toString(), kLabel);
        EXPECT_EQ(params.value(QStringLiteral("locale")).toString(), u"pt-BR");
    }
}

TEST_F(LauncherE2e, NewRevisionIsDownloadedCachedAndTheSecondStartUsesTheCache)
{
    StandIn standin({{QStringLiteral("revision"), QStringLiteral("8")}});
    ASSERT_TRUE(standin.started());
    Launcher launcher(data.path());
    ASSERT_TRUE(launcher.shipModule(QStringLiteral("7")));
    ASSERT_TRUE(launcher.start(standin.configPath()));
    ASSERT_TRUE(launcher.waitForLine(QStringLiteral("lumo: showApp")));
    EXPECT_GE(launcher.indexOf(QStringLiteral("revision 8 loaded from the download")), 0);
    EXPECT_EQ(standin.count(kGet, QStringLiteral("/modules/lumo-8.so")), 1);
    // The revision is stored as the text the platform sent, which is what the second start has to
    // go by.
    EXPECT_EQ(stored(), QVariant(QStringLiteral("8")));
    QFile cached(cacheFile());
    ASSERT_TRUE(cached.open(QIODevice::ReadOnly));
    EXPECT_EQ(cached.readAll(), moduleBytes());
    EXPECT_TRUE(QFile::exists(cacheFile() + QStringLiteral(".sig")));
    launcher.stop();

    ASSERT_TRUE(launcher.start(standin.configPath()));
    ASSERT_TRUE(launcher.waitForLine(QStringLiteral("lumo: showApp")));
    EXPECT_GE(launcher.indexOf(QStringLiteral("revision 8 loaded from the cache")), 0);
    // One call per start makes two, while the single download of the first start has to serve
    // both.
    EXPECT_EQ(standin.count(kPost, kApi), 2);
    EXPECT_EQ(standin.count(kGet, kModules), 1) << "no second download";
}

TEST_F(LauncherE2e, PlatformDownAtFirstStartRetriesTwiceThenStartsOffline)
{
    StandIn standin({{QStringLiteral("api"), QStringLiteral("fail")}});
    ASSERT_TRUE(standin.started());
    Launcher launcher(data.path());
    ASSERT_TRUE(launcher.shipModule(QStringLiteral("7")));
    ASSERT_TRUE(launcher.start(standin.configPath()));
    ASSERT_TRUE(launcher.waitForLine(QStringLiteral("lumo: showApp")));
    EXPECT_GE(launcher.indexOf(QStringLiteral("i=nolt revision=7")), 0);
    // The first call plus two retries. The "nolt" above stands where an answered call gives
    // "lumo_1", so it shows that the start used no reply.
    EXPECT_EQ(standin.count(kPost, kApi), 3);
    EXPECT_EQ(standin.count(kGet, kModules), 0);
}

// The 5000 ms rhythm itself is checked with a manual clock in the unit tests; here only
// the three immediate calls and the state they leave behind.
TEST_F(LauncherE2e, PlatformDownAndNoModuleKeepsTheSplashAndClearsTheRevision)
{
    StandIn standin({{QStringLiteral("api"), QStringLiteral("drop")}});
    ASSERT_TRUE(standin.started());
    Launcher launcher(data.path());
    ASSERT_TRUE(launcher.start(standin.configPath()));
    // No showApp will ever come here, so the third request is the point to wait for.
    ASSERT_TRUE(standin.waitForCount(kPost, kApi, 3));
    // The store is written some time after the third call has failed, hence polling instead of a
    // single read.
    ASSERT_TRUE(waitFor([&] { return stored() == QVariant(-1); }, 10000))
        << stored().toString().toStdString();
    EXPECT_TRUE(launcher.running());
    EXPECT_EQ(launcher.countLines(QStringLiteral("lumo:")), 0);
    EXPECT_EQ(standin.count(kGet, kModules), 0);
}

TEST_F(LauncherE2e, AlteredCachedModuleIsRefusedClearedAndDownloadedAgain)
{
    StandIn standin;
    ASSERT_TRUE(standin.started());
    Launcher launcher(data.path());
    ASSERT_TRUE(launcher.start(standin.configPath()));
    ASSERT_TRUE(launcher.waitForLine(QStringLiteral("lumo: showApp")));
    launcher.stop();
    {
        // Flips the lowest bit of the middle byte, for example 0x41 to 0x40. ReadWrite keeps the
        // contents and peek() leaves the position alone, so the write replaces that same byte and
        // the size stays equal. The inner scope closes the file, which flushes the change before
        // the launcher starts again.
        QFile f(cacheFile());
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.seek(f.size() / 2);
        const char c = f.peek(1).at(0);
        f.write(QByteArray(1, char(c ^ 0x01)));
    }
    ASSERT_TRUE(launcher.start(standin.configPath()));
    ASSERT_TRUE(launcher.waitForLine(QStringLiteral("lumo: showApp")));
    EXPECT_GE(launcher.indexOf(QStringLiteral("from the cache failed its signature check")), 0);
    EXPECT_GE(launcher.indexOf(QStringLiteral("revision 8 loaded from the download")), 0);
    // One download filled the cache in the first start, the other replaced the altered copy.
    EXPECT_EQ(standin.count(kGet, kModules), 2);
    QFile cached(cacheFile());
    ASSERT_TRUE(cached.open(QIODevice::ReadOnly));
    EXPECT_EQ(cached.readAll(), moduleBytes());
}

TEST_F(LauncherE2e, UpdateAppWhileRunningDeactivatesRestartsAndFetchesAfresh)
{
    StandIn standin;
    ASSERT_TRUE(standin.started());
    Launcher launcher(data.path());
    launcher.setEnv(QStringLiteral("LUMO_STUB_RAISE"), QStringLiteral("updateApp"));
    // The marker file lies in the data folder and so outlasts the restart. The exact counts below
    // hold only if the event is raised in the first start alone.
    launcher.setEnv(QStringLiteral("LUMO_STUB_RAISE_ONCE"),
                    data.path() + QStringLiteral("/raised-once"));
    ASSERT_TRUE(launcher.start(standin.configPath()));
    const qint64 pid = launcher.pid();
    // Waits for the second showApp, the one after the restart.
    ASSERT_TRUE(launcher.waitForLine(QStringLiteral("lumo: showApp"), 2));
    // Each search begins at the previous hit, which proves the order and keeps the last one from
    // finding the showApp of the first start.
    const int raised = launcher.indexOf(QStringLiteral("lumo: raise updateApp"));
    const int deactivated = launcher.indexOf(QStringLiteral("lumo: received onDeactivate"), raised);
    const int stopped = launcher.indexOf(QStringLiteral("lumo: stopped"), deactivated);
    const int shownAgain = launcher.indexOf(QStringLiteral("lumo: showApp"), stopped);
    EXPECT_GE(raised, 0);
    EXPECT_GT(deactivated, raised);
    EXPECT_GT(stopped, deactivated) << "the module got onDeactivate before it was torn down";
    EXPECT_GT(shownAgain, stopped);
    EXPECT_EQ(standin.count(kPost, kApi), 2);
    EXPECT_EQ(standin.count(kGet, kModules), 2)
        << "the cache was cleared, so the module is fetched again";
    EXPECT_EQ(launcher.pid(), pid) << "the same program started afresh in place";
    EXPECT_TRUE(launcher.running());
    EXPECT_EQ(stored(), QVariant(QStringLiteral("8")));
}

TEST_F(LauncherE2e, ModuleEventsReachTheLauncherAsItsOwnTypes)
{
    StandIn standin;
    ASSERT_TRUE(standin.started());
    Launcher launcher(data.path());
    launcher.setEnv(QStringLiteral("LUMO_STUB_RAISE"),
                    QStringLiteral("logIn:vk,logOut,update,openProfile:https://127.0.0.1/finepage/"
                                   "lumo,closeProfile,authApp"));
    ASSERT_TRUE(launcher.start(standin.configPath()));
    // authApp is raised last, so its line is the sign that the earlier events have been through.
    ASSERT_TRUE(launcher.waitForLine(QStringLiteral("launcher: event authApp")));
    for (const char* line :
         {"launcher: event logIn AuthEvent social=vk",
          "launcher: event logOut AuthEvent social=", "launcher: event update AuthEvent social=",
          "launcher: event openProfile EventOpenProfile url=https://127.0.0.1/finepage/lumo",
          "launcher: event closeProfile EventOpenProfile url="})
        EXPECT_GE(launcher.indexOf(QString::fromLatin1(line)), 0) << line;
}

// One way for the platform to misbehave, with the API calls and module downloads expected by the
// time the module shows.
struct Scripted {
    const char* name;
    QJsonObject script;
    int posts;
    int gets;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Scripted; failures then show the case name.
void PrintTo(const Scripted& c, std::ostream* os)
{
    *os << c.name;
}

class ScriptedFailure : public LauncherE2e, public ::testing::WithParamInterface<Scripted> {};

// One bad answer, then the platform behaves: the client gets over it without ever running
// anything that failed its check.
TEST_P(ScriptedFailure, IsRetriedAndTheModuleStartsClean)
{
    StandIn standin(GetParam().script);
    ASSERT_TRUE(standin.started());
    Launcher launcher(data.path());
    ASSERT_TRUE(launcher.start(standin.configPath()));
    ASSERT_TRUE(launcher.waitForLine(QStringLiteral("lumo: showApp")));
    // Exactly one, so the failed attempt did not start a module of its own.
    EXPECT_EQ(launcher.countLines(QStringLiteral("lumo: showApp")), 1);
    EXPECT_GE(launcher.indexOf(QStringLiteral("i=lumo_1 revision=8")), 0);
    EXPECT_EQ(standin.count(kPost, kApi), GetParam().posts);
    EXPECT_EQ(standin.count(kGet, kModules), GetParam().gets);
}

// Limits a fault to the first request: once("api", "fail") gives {"api": "fail", "apiTimes": 1},
// and the second call is answered normally.
QJsonObject once(const char* key, const char* mode)
{
    const QString k = QString::fromLatin1(key);
    return {{k, QString::fromLatin1(mode)}, {k + QStringLiteral("Times"), 1}};
}

// A bad API reply costs one more call but no download, giving 2 and 1. A bad download sends the
// client back to the API before it fetches again, giving 2 and 2. A reply delayed by 1500 ms is
// simply waited for, giving 1 and 1. The names become part of the test names, so they may hold
// only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Platform, ScriptedFailure,
    ::testing::Values(Scripted{"NotJson", once("api", "malformed"), 2, 1},
                      Scripted{"NoResult", once("api", "noResult"), 2, 1},
                      Scripted{"NoInstid", once("api", "noInstid"), 2, 1},
                      Scripted{"ErrorMember", once("api", "error"), 2, 1},
                      Scripted{"TransportFailure", once("api", "fail"), 2, 1},
                      Scripted{"ConnectionDropped", once("api", "drop"), 2, 1},
                      Scripted{"SlowReply", {{QStringLiteral("apiDelayMs"), 1500}}, 1, 1},
                      Scripted{"TruncatedDownload", once("module", "truncated"), 2, 2},
                      Scripted{"FailedDownload", once("module", "fail"), 2, 2},
                      Scripted{"AlteredDownload", once("module", "altered"), 2, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LauncherE2e, BadSignatureNeverRunsAndBacksOff)
{
    // There is no "Times" limit here, so every attempt gets the bad signature.
    StandIn standin({{QStringLiteral("signature"), QStringLiteral("bad")}});
    ASSERT_TRUE(standin.started());
    Launcher launcher(data.path());
    ASSERT_TRUE(launcher.start(standin.configPath()));
    ASSERT_TRUE(standin.waitForCount(kGet, kModules, 3));
    // After three refusals the next call waits; what crossed the wire so far stays put.
    EXPECT_FALSE(waitFor([&] { return standin.count(kPost, kApi) > 3; }, 1500));
    EXPECT_EQ(launcher.countLines(QStringLiteral("lumo:")), 0);
    // One refusal for each of the three downloads, and no refused file may stay in the cache.
    EXPECT_EQ(launcher.countLines(QStringLiteral("failed its signature check")), 3);
    EXPECT_FALSE(QFile::exists(cacheFile()));
}

} // namespace
} // namespace zb::e2e
