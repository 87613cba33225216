/*
 * Drives the launcher's services through a whole App whose network, module, push source, web views
 * and process end are fakes. The fixture first brings a module up by answering the parameters call
 * and then the signed download. Tests raise events from an item below the module's root, as the
 * module would, or act on the fakes from the other side. They then look at what the module heard,
 * which pages were loaded and which exit codes were recorded.
 */
#include "FakeWebView.h"
#include "Fakes.h"
#include "ManualClock.h"
#include "TempDir.h"
#include "events/AccountsEvent.h"
#include "events/AuthEvent.h"
#include "events/EventOpenProfile.h"
#include "events/NotificationEvent.h"
#include "launcher/App.h"
#include "launcher/ParamsReply.h"
#include "launcher/services/BackgroundExit.h"
#include "launcher/services/WebPages.h"
#include "platform/config/Deployment.h"
#include "platform/push/Push.h"

#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zb::launcher {
namespace {

// The host with a module running, its push client, web views and process end faked.
class AppServicesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(install.isValid());
        // Names the only web host of this deployment; the page tests depend on it, as an address
        // on another host must not open.
        config::setDeployment(
            QJsonObject{{QStringLiteral("hosts"),
                         QJsonObject{{QStringLiteral("web"), QStringLiteral("127.0.0.1:1")}}}});
        AppSetup s = test::appSetup(QStringLiteral("3.1.4"), data.path(), install.path(), key, http,
                                    modules);
        s.push = &push;
        s.webViews = &views;
        // Records the code instead of ending the process, which would take the test program with
        // it.
        s.exitProcess = [this](int code) { exits << code; };
        app = std::make_unique<App>(std::move(s));
        // The App's start-up does part of its work off this thread; the parameters request must be
        // pending before it can be answered.
        test::drain();
        const QByteArray bytes = QByteArrayLiteral("\x7f"
                                                   "ELF module");
        // The signature covers the revision and the bytes together, so the "8" signed here has to
        // be the swfRevision sent, and the same bytes must be delivered below.
        const QJsonObject result{
            {QStringLiteral("swfUrl"), QStringLiteral("//127.0.0.1:1/m/lumo.so")},
            {QStringLiteral("swfRevision"), QStringLiteral("8")},
            {QStringLiteral("instid"), QStringLiteral("lumo_3")},
            {QStringLiteral("signature"),
             QString::fromLatin1(key.sign(QStringLiteral("8"), bytes).toBase64())}};
        // The order is fixed: the download is requested only after the parameters reply, and each
        // answer returns false when nothing is pending.
        ASSERT_TRUE(
            http.replyApi(QJsonDocument(QJsonObject{{QStringLiteral("result"), result}}).toJson()));
        ASSERT_TRUE(http.replyModule(bytes));
        ASSERT_NE(modules.root(), nullptr);
        // Sits below the root, so its events travel up through the root to the launcher. The root
        // owns it.
        appObject = new QQuickItem(modules.root());
    }
    void TearDown() override { config::setDeployment({}); }

    // An event of the module, bubbling up from its application object.
    template <class E, class... A> void fromModule(A&&... args)
    {
        E event(std::forward<A>(args)...);
        events::dispatch(appObject, event);
    }
    // The filter matches part of a line, which is how "closeFine" finds "received closeFine".
    QStringList heard(const QString& type) const { return modules.journal.filter(type); }

    test::TempDataDir data;
    QTemporaryDir install;
    test::ManualClock clock;
    test::TestKey key;
    test::FakeHttp http;
    test::FakeModules modules;
    push::LocalPush push;
    test::FakeWebViews views;
    QList<int> exits;
    // Holds plain pointers to the fakes above. Being declared after them it is destroyed first, so
    // the order must stay.
    std::unique_ptr<App> app;
    QQuickItem* appObject = nullptr;
};

TEST_F(AppServicesTest, PushesBeforeAuthAppReachTheModuleAfterItInOrder)
{
    QStringList messages;
    events::addListener(modules.root(), QStringLiteral("notification"), modules.root(),
                        [&](events::Event& e) {
                            // The cast relies on the type name: "notification" is carried by
                            // NotificationEvent.
                            messages << static_cast<events::NotificationEvent&>(e)
                                            .notification()
                                            .value(QStringLiteral("message"))
                                            .toString();
                        });
    push.inject({{QStringLiteral("message"), QStringLiteral("first")}});
    push.inject({{QStringLiteral("message"), QStringLiteral("second")}});
    EXPECT_TRUE(messages.isEmpty());
    // Releases the two held messages at once and in order. From here on a push goes straight
    // through, which the third one shows.
    fromModule<events::Event>(QString(events::AUTH_APP), true);
    EXPECT_EQ(messages, (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
    push.inject({{QStringLiteral("message"), QStringLiteral("third")}});
    EXPECT_EQ(messages.size(), 3);
}

TEST_F(AppServicesTest, SignOutDoesNotHoldTheBackgroundExitOffForEver)
{
    // Unlike a sign-in, a sign-out has no result to wait for, so the exit must still come when the
    // time is up.
    fromModule<events::AuthEvent>(events::AuthEvent::LOG_OUT);
    app->background().onDeactivate();
    // Moves the manual clock by the full timeout, so the test does not really wait.
    clock.advance(services::BackgroundExit::kTimeoutMs);
    EXPECT_EQ(exits, QList<int>{408});
    EXPECT_EQ(heard(QStringLiteral("onDeactivate")).size(), 1);
}

TEST_F(AppServicesTest, SignInUnderWayHoldsTheExitUntilItsResult)
{
    fromModule<events::AuthEvent>(events::AuthEvent::LOG_IN, events::AuthEvent::GUEST);
    app->background().onDeactivate();
    clock.advance(services::BackgroundExit::kTimeoutMs);
    EXPECT_TRUE(exits.isEmpty());
    // The failed result ends the hold just as the end of a sign-in must. The next deactivation
    // then runs its full time, and the single 408 shows that the first one left no late exit
    // behind.
    events::AccountsEvent failed(events::AccountsEvent::ON_AUTH_FAILED);
    events::dispatch(app.get(), failed);
    app->background().onDeactivate();
    clock.advance(services::BackgroundExit::kTimeoutMs);
    EXPECT_EQ(exits, QList<int>{408});
}

TEST_F(AppServicesTest, PaymentSuccessSendsCloseFineAndCloseProfileClosesTheView)
{
    fromModule<events::EventOpenProfile>(
        events::EventOpenProfile::OPEN_PROFILE,
        QStringLiteral("https://127.0.0.1:1/finepage/lumo?device_id=7"), 0, 0, true);
    // Stops the test when no view was made, since the view is used below.
    ASSERT_TRUE(views.last);
    EXPECT_EQ(views.last->loads,
              QStringList{QStringLiteral("https://127.0.0.1:1/finepage/lumo?device_id=7")});
    views.last->finish();
    // Reaching the success address is what makes the launcher send closeFine; the view itself is
    // closed only by the module's closeProfile.
    views.last->navigate(
        QUrl(QStringLiteral("https://127.0.0.1:1/payments/payment_confirm/success")));
    EXPECT_EQ(heard(QStringLiteral("closeFine")).size(), 1);
    fromModule<events::EventOpenProfile>(events::EventOpenProfile::CLOSE_PROFILE, QString(), 0, 0,
                                         true);
    EXPECT_FALSE(app->webPages().isOpen());
}

TEST_F(AppServicesTest, PageOnAnotherHostIsNotOpened)
{
    fromModule<events::EventOpenProfile>(events::EventOpenProfile::OPEN_PROFILE,
                                         QStringLiteral("https://evil.test/finepage"), 0, 0, true);
    // The address is refused before a view is even created, not merely left unloaded.
    EXPECT_EQ(views.created, 0);
}

} // namespace
} // namespace zb::launcher
