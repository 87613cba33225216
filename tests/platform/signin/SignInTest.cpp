/*
 * Checks how the device id is made, kept and repaired, and how the desktop sign-in clients report
 * that there is no user. The id tests work in a temporary data directory with a fixed random
 * source, so the expected id is known in advance. The network tests set a deployment, build the
 * clients and connect a Journal, which turns signals into lines of text in the order they arrive.
 * The reports come through the event loop, so each check makes its calls, runs the loop and then
 * compares the lines.
 */
#include "platform/signin/SignIn.h"

#include "FixedRandom.h"
#include "TempDir.h"
#include "platform/config/Deployment.h"
#include "platform/store/Store.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace zb::signin {
namespace {

TEST(DeviceId, IsMadeOnceAndKeptInTheDeviceStore)
{
    test::TempDataDir data;
    QString first;
    {
        // The inner scope ends the fixed source before deviceId() is asked again, so the last
        // check depends on the stored value.
        test::FixedRandom random({0.5});
        first = deviceId();
    }
    EXPECT_EQ(first, QStringLiteral("5a").repeated(16)) << "16 random bytes as hex";
    EXPECT_EQ(store::Store::open(QStringLiteral("device"))->value(QStringLiteral("id")).toString(),
              first);
    EXPECT_EQ(deviceId(), first) << "the system random source is not asked again";
}

TEST(DeviceId, DamagedValueIsReplaced)
{
    test::TempDataDir data;
    // A value of the wrong type, a text that is not hex, and an id of the right length in
    // capitals: only the lower-case form is accepted as it stands.
    for (const QVariant& damaged : {QVariant(42), QVariant(QStringLiteral("../x")),
                                    QVariant(QStringLiteral("5A").repeated(16))}) {
        SCOPED_TRACE(damaged.toString().toStdString());
        // Written anew in each round, since the round before left a good id in the store.
        store::Store::open(QStringLiteral("device"))->setValue(QStringLiteral("id"), damaged);
        test::FixedRandom random({0.5});
        EXPECT_EQ(deviceId(), QStringLiteral("5a").repeated(16));
    }
}

// Records every report of the four desktop clients.
struct Journal {
    // The connections have no context object and the lambdas point at this journal, so it must
    // stay in place as long as the clients can still emit.
    explicit Journal(Networks& n)
    {
        QObject::connect(n.google.get(), &GoogleSignIn::setupComplete,
                         [this] { lines << QStringLiteral("gg setup"); });
        QObject::connect(n.google.get(), &GoogleSignIn::error,
                         [this](int c) { lines << QStringLiteral("gg error %1").arg(c); });
        QObject::connect(n.google.get(), &GoogleSignIn::signedIn,
                         [this] { lines << QStringLiteral("gg signedIn"); });
        QObject::connect(n.google.get(), &GoogleSignIn::tokenUpdated,
                         [this] { lines << QStringLiteral("gg token"); });
        QObject::connect(n.google.get(), &GoogleSignIn::tokenFailed,
                         [this] { lines << QStringLiteral("gg tokenFailed"); });
        QObject::connect(n.facebook.get(), &FacebookSignIn::cachedTokenLoaded,
                         [this] { lines << QStringLiteral("fb loaded"); });
        QObject::connect(n.facebook.get(), &FacebookSignIn::cachedTokenNotLoaded,
                         [this] { lines << QStringLiteral("fb notLoaded"); });
        QObject::connect(n.facebook.get(), &FacebookSignIn::loginSucceeded,
                         [this] { lines << QStringLiteral("fb login"); });
        QObject::connect(n.facebook.get(), &FacebookSignIn::loginFailed,
                         [this] { lines << QStringLiteral("fb loginFailed"); });
        // The signal comes with and without a user, so the client is asked at that moment which it
        // was.
        QObject::connect(n.vk.get(), &VkSignIn::tokenUpdated, [this, vk = n.vk.get()] {
            lines << (vk->isLoggedIn() ? QStringLiteral("vk token") : QStringLiteral("vk noUser"));
        });
        QObject::connect(n.vk.get(), &VkSignIn::authorizeFailed,
                         [this] { lines << QStringLiteral("vk authorizeFailed"); });
        QObject::connect(n.kit.get(), &AccountKit::started, [this, kit = n.kit.get()] {
            lines << (kit->accessToken().isEmpty() ? QStringLiteral("ak noToken")
                                                   : QStringLiteral("ak token"));
        });
        QObject::connect(n.kit.get(), &AccountKit::loginFinished, [this](const KitResult& r) {
            // Counts as failed only with an error text and no token; a result with neither is
            // written down as a login.
            lines << (r.accessToken.isEmpty() && !r.error.isEmpty()
                          ? QStringLiteral("ak loginFailed")
                          : QStringLiteral("ak login"));
        });
    }
    QStringList lines;
};

struct DesktopCase {
    const char* name;
    QJsonObject deployment;
};
// GoogleTest finds this by argument lookup and prints the case's name in place of its raw bytes.
void PrintTo(const DesktopCase& c, std::ostream* os)
{
    *os << c.name;
}

class DesktopNetworks : public ::testing::TestWithParam<DesktopCase> {
protected:
    // The deployment outlives a single test, so it is set before the clients are built in the test
    // body and emptied afterwards, to keep one case from reaching the next.
    void SetUp() override { config::setDeployment(GetParam().deployment); }
    void TearDown() override { config::setDeployment({}); }
};

// No SDK keeps a token on the desktop: every silent report says "none", every interactive
// login fails, and none of it happens inside the caller's own call.
TEST_P(DesktopNetworks, ReportNoTokenLater)
{
    Networks n = desktopNetworks();
    Journal journal(n);
    QString error;
    ASSERT_TRUE(n.google->setup({}, &error));
    ASSERT_TRUE(n.vk->init({}, false, &error));
    ASSERT_TRUE(n.facebook->init({}, &error));
    ASSERT_TRUE(n.kit->init(QStringLiteral("accessToken"), false, &error));
    n.google->signInSilently();
    // Five calls have been made by now. A signal emitted inside one of them would already have
    // left a line.
    EXPECT_TRUE(journal.lines.isEmpty());
    QCoreApplication::processEvents();
    // The lines follow the order of the calls, so the silent Google sign-in, asked last, reports
    // last, with the code for nobody signed in.
    EXPECT_EQ(journal.lines,
              (QStringList{QStringLiteral("gg setup"), QStringLiteral("vk noUser"),
                           QStringLiteral("fb notLoaded"), QStringLiteral("ak noToken"),
                           QStringLiteral("gg error 4")}));
    EXPECT_FALSE(n.facebook->isLoggedIn());
    EXPECT_TRUE(n.facebook->accessToken().isEmpty());

    journal.lines.clear();
    n.google->signIn();
    n.facebook->logIn({QStringLiteral("email")});
    n.vk->authorize({QStringLiteral("email")});
    n.kit->login({});
    QCoreApplication::processEvents();
    // Stops the test on a missing report, because at(0) on an empty list would abort the whole
    // run.
    ASSERT_EQ(journal.lines.size(), 4);
    EXPECT_TRUE(journal.lines.at(0).startsWith(u"gg error "));
    EXPECT_NE(journal.lines.at(0), u"gg error 4")
        << "an interactive failure is not \"nobody signed in\"";
    EXPECT_NE(journal.lines.at(0), u"gg error -4");
    EXPECT_EQ(journal.lines.mid(1),
              (QStringList{QStringLiteral("fb loginFailed"), QStringLiteral("vk authorizeFailed"),
                           QStringLiteral("ak loginFailed")}));
}

// The second deployment gives Google and VK a client id. The expected lines are the same for both,
// so having an id must not change what these calls report.
INSTANTIATE_TEST_SUITE_P(
    Deployments, DesktopNetworks,
    ::testing::Values(
        DesktopCase{"NoClientIds", {}},
        DesktopCase{
            "WithClientIds",
            QJsonObject{
                {QStringLiteral("signin"),
                 QJsonObject{{QStringLiteral("google"),
                              QJsonObject{{QStringLiteral("clientId"), QStringLiteral("g")}}},
                             {QStringLiteral("vk"),
                              QJsonObject{{QStringLiteral("clientId"), QStringLiteral("v")}}}}}}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace zb::signin
