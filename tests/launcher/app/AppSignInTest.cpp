// The host with its sign-in manager: what the module hears of the sign-in and when.

#include "FakeAccountsHttp.h"
#include "FakeNetworks.h"
#include "Fakes.h"
#include "ManualClock.h"
#include "TempDir.h"
#include "events/AuthEvent.h"
#include "launcher/App.h"
#include "launcher/accounts/AccountsManager.h"
#include "platform/analytics/Analytics.h"
#include "platform/device/KeepAwake.h"
#include "platform/store/Store.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zb::launcher {
namespace {

const QString kLabel = QStringLiteral("3.1.4");

// Nothing is built until a test calls start(), so a test can first fill the store or install
// global trackers that the App meets while it is being constructed. The usual order is start(),
// then loadModule(), then raise() or initApp(), because each step needs what the one before it
// created.
class AppSignInTest : public ::testing::Test {
protected:
    void start()
    {
        AppSetup s = test::appSetup(kLabel, data.path(), install.path(), key, http, modules);
        // The hook swaps the fakes into the sign-in setup and notes in the journal when it ran, so
        // its place among the other start-up steps can be compared.
        s.signIn = [this](accounts::AccountsSetup& a) {
            a.google = &google;
            a.facebook = &facebook;
            a.vk = &vk;
            a.kit = &kit;
            a.push = &push;
            a.http = &signInHttp;
            a.platform = QUrl(QStringLiteral("https://127.0.0.1:1"));
            a.sideApi = QUrl(QStringLiteral("https://127.0.0.1:2"));
            a.locale = QStringLiteral("de-DE");
            a.deviceId = QStringLiteral("device-1");
            journal << QStringLiteral("sign-in manager");
        };
        s.analyticsTrackerId = QStringLiteral("UA-1");
        app = std::make_unique<App>(std::move(s));
    }

    // Needs start() first: the replies answer requests that the App has already sent. A failed
    // ASSERT here leaves only this helper, not the calling test, and appObject then stays null.
    void loadModule()
    {
        // The literal is split because a hex escape takes every hex digit that follows: unsplit,
        // the E of ELF would be read as part of \x7f.
        const QByteArray bytes = QByteArrayLiteral("\x7f"
                                                   "ELF module revision 8");
        // The signature covers the revision string and the exact bytes sent below, made with the
        // key given to appSetup. Change "8" or the bytes in one place and the other must follow.
        QJsonObject result{{QStringLiteral("swfUrl"), QStringLiteral("//127.0.0.1:1/m/lumo.so")},
                           {QStringLiteral("swfRevision"), QStringLiteral("8")},
                           {QStringLiteral("instid"), QStringLiteral("lumo_3")},
                           {QStringLiteral("signature"),
                            QString::fromLatin1(key.sign(QStringLiteral("8"), bytes).toBase64())}};
        ASSERT_TRUE(
            http.replyApi(QJsonDocument(QJsonObject{{QStringLiteral("result"), result}}).toJson()));
        ASSERT_TRUE(http.replyModule(bytes));
        ASSERT_NE(modules.root(), nullptr);
        // Parented to the module's root, which owns and deletes it; the fixture keeps only a plain
        // pointer.
        appObject = new QQuickItem(modules.root());
    }

    // Events start from appObject, so loadModule() must have succeeded before.
    void raise(events::Event& e) { events::dispatch(appObject, e); }
    void initApp()
    {
        events::Event init(QString(events::INIT_APP), true);
        raise(init);
    }

    test::TempDataDir data;
    QTemporaryDir install;
    test::ManualClock clock;
    test::TestKey key;
    test::FakeHttp http;
    test::FakeModules modules;
    test::FakeGoogle google;
    test::FakeFacebook facebook;
    test::FakeVk vk;
    test::FakeKit kit;
    test::FakePush push;
    test::FakeAccountsHttp signInHttp;
    // Declared after the fakes, so it is destroyed before them: the setup hands out their
    // addresses.
    std::unique_ptr<App> app;
    QQuickItem* appObject = nullptr;
    QStringList journal;
};

// Writes to the fixture's own journal, so that calls to separate collaborators end up in one list
// whose order can be checked.
struct JournalTracker final : analytics::Tracker {
    explicit JournalTracker(QStringList& j) : journal(j) {}
    void start(const QString& trackerId) override
    {
        journal << QStringLiteral("analytics ") + trackerId;
    }
    void trackException(const QString&, bool) override {}
    QStringList& journal;
};

// Notes every call, even one that leaves the state unchanged, so a repeated request would break an
// exact comparison of the journal.
struct JournalKeepAwake final : device::KeepAwake {
    explicit JournalKeepAwake(QStringList& j) : journal(j) {}
    void setKeepAwake(bool on) override
    {
        m_on = on;
        journal << (on ? QStringLiteral("keep awake") : QStringLiteral("may sleep"));
    }
    bool keepingAwake() const override { return m_on; }
    QStringList& journal;
    bool m_on = false;
};

// Analytics starts before the sign-in, the device stays awake from the start of the
// launcher to its end, and the call goes out last.
TEST_F(AppSignInTest, StartsAnalyticsAndKeepsTheDeviceAwakeBeforeTheSignIn)
{
    JournalTracker tracker(journal);
    JournalKeepAwake awake(journal);
    // Both globals point to locals of this test. They are set before start() to catch the calls
    // made there, and cleared at the end before the locals go away. The checks between are EXPECT,
    // not ASSERT, so a failure can't skip the clearing.
    analytics::setTracker(&tracker);
    device::setKeepAwake(&awake);
    start();
    EXPECT_EQ(journal, (QStringList{QStringLiteral("analytics UA-1"), QStringLiteral("keep awake"),
                                    QStringLiteral("sign-in manager")}));
    EXPECT_EQ(http.postCount, 1);
    EXPECT_TRUE(awake.keepingAwake());
    // Ends the App while the keep-awake object is still installed, otherwise its last call would
    // not be recorded.
    app.reset();
    EXPECT_EQ(journal.last(), QStringLiteral("may sleep"));
    analytics::setTracker(nullptr);
    device::setKeepAwake(nullptr);
}

TEST_F(AppSignInTest, StoredSessionIsHeldUntilTheModuleAsksWithInitApp)
{
    // Seconds, not milliseconds: 5 * 86400 puts the stored stamp 432000 seconds in the past.
    const qint64 fiveDaysAgo = QDateTime::currentSecsSinceEpoch() - 5 * 86400;
    // Must be written before start(), which is when the stored session is replayed.
    store::Store::open(QStringLiteral("app"))
        ->setValue(QStringLiteral("session"),
                   QVariantMap{{QStringLiteral("session_id"), QStringLiteral("s-5")},
                               {QStringLiteral("timestamp"), fiveDaysAgo},
                               {QStringLiteral("social"), QStringLiteral("fb")}});
    start();
    ASSERT_NE(app->accountsManager(), nullptr);
    ASSERT_NE(app->accountsManager()->session(), nullptr) << "replayed during the start";
    // A replayed session needs no request, so not even a guest trade goes out.
    EXPECT_TRUE(signInHttp.trades.isEmpty());
    loadModule();
    EXPECT_TRUE(modules.journal.isEmpty()) << "nothing before the module asks";
    initApp();
    ASSERT_EQ(modules.journal, QStringList{QStringLiteral("received onAuthSuccess")});
    // Only the id in front and the network at the end are compared; the part between them is left
    // open.
    EXPECT_TRUE(modules.lastSession.startsWith(u"s-5/")) << qPrintable(modules.lastSession);
    EXPECT_TRUE(modules.lastSession.endsWith(u"/fb"));
    EXPECT_GT(app->accountsManager()->session()->timestamp(), double(fiveDaysAgo))
        << "replayed with the present time";
}

TEST_F(AppSignInTest, ModuleRequestsReachTheManager)
{
    start();
    loadModule();
    // The guest trade of the start is answered once the module runs: forwarded at once.
    ASSERT_EQ(signInHttp.trades.size(), 1);
    ASSERT_TRUE(signInHttp.answerTrade(true, R"({"result":{"session_id":"g-1"}})"));
    ASSERT_EQ(modules.journal, QStringList{QStringLiteral("received onAuthSuccess")});
    EXPECT_TRUE(modules.lastSession.startsWith(u"g-1/"));

    // "update" forgets the session and signs in silently again.
    events::AuthEvent update(events::AuthEvent::UPDATE);
    raise(update);
    EXPECT_EQ(app->accountsManager()->session(), nullptr);
    // trades logs every request and never shrinks: one from the start plus one from the update
    // makes 2.
    EXPECT_EQ(signInHttp.trades.size(), 2);
    initApp();
    EXPECT_EQ(modules.journal.size(), 1) << "nothing is held while the new sign-in is under way";

    // An interactive login that is cancelled reaches the module as a failure.
    facebook.mode = test::Mode::Cancel;
    // Raised while the silent trade of the update is still unanswered.
    events::AuthEvent logIn(events::AuthEvent::LOG_IN, QStringLiteral("fb"));
    raise(logIn);
    EXPECT_TRUE(facebook.calls.contains(QStringLiteral("logIn:email")));
    EXPECT_EQ(modules.journal.last(), u"received onAuthFailed");

    events::AuthEvent logOut(events::AuthEvent::LOG_OUT);
    raise(logOut);
    EXPECT_TRUE(google.calls.contains(QStringLiteral("signOut")));
    // One success from the guest trade and one failure from the cancelled login make 2, so the
    // log-out added none.
    EXPECT_EQ(modules.journal.size(), 2) << "a log-out dispatches nothing";
}

TEST_F(AppSignInTest, PushIdFromThePushClientIsPostedWithTheSession)
{
    start();
    // A token without an id must not be stored.
    emit push.idsAvailable(QString(), QStringLiteral("token-only"));
    EXPECT_FALSE(store::Store::open(QStringLiteral("app"))->contains(QStringLiteral("apid")));
    emit push.idsAvailable(QStringLiteral("push-7"), QString());
    EXPECT_EQ(store::Store::open(QStringLiteral("app"))->value(QStringLiteral("apid")).toString(),
              u"push-7");
    // The callback runs inside answerTrade, so the post is already queued when it returns. The id
    // arrived before there was a session and had to wait for this answer.
    ASSERT_TRUE(signInHttp.answerTrade(true, R"({"result":{"session_id":"g-1"}})"));
    ASSERT_EQ(signInHttp.posts.size(), 1u);
    // The whole body is compared, so field order counts too. No module is loaded in this test, so
    // "lumo" does not come from a module reply.
    EXPECT_EQ(signInHttp.posts.front().form, "apid=push-7&app=lumo&session_id=g-1");
}

} // namespace
} // namespace zb::launcher
