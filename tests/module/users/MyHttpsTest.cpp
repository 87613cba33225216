/*
 * Runs the partner balance request against a local HTTPS server and checks what ends up in
 * My::money. Setting the user starts a delay on the manual clock; once it has passed, a real
 * request goes out and its reply is handled by the Qt event loop. Two kinds of time are therefore
 * at work: the delay is advanced by hand, the network is waited for.
 */
#include "LocalHttpsServer.h"
#include "ManualClock.h"
#include "TempDir.h"
#include "module/core/ModuleState.h"
#include "module/users/My.h"
#include "module/users/PoolUsers.h"
#include "platform/config/Deployment.h"

#include <cmath>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace lumo;

namespace {

// The partner balance over real HTTPS on loopback.
class MyHttpsTest : public ::testing::Test {
protected:
    MyHttpsTest()
    {
        // The host has to point at the local server before anything sends a request.
        zb::config::setDeployment(QJsonObject{
            {QStringLiteral("hosts"), QJsonObject{{QStringLiteral("partners"), server.host()}}}});
        resetModuleState();
        MyServices s;
        s.fetchPartnerBalance = [this](std::function<void(std::optional<QVariantMap>)> done) {
            My::fetchPartnerBalance([this, done](std::optional<QVariantMap> reply) {
                // The flag is raised only after the reply has been passed on, so a test that sees
                // it can read the new balance.
                done(std::move(reply));
                answered = true;
            });
        };
        My::installServices(std::move(s));
    }
    ~MyHttpsTest() override
    {
        resetModuleState();
        zb::config::setDeployment({});
    }

    zb::test::TempDataDir dataDir;
    zb::test::ManualClock clock;
    bool answered = false;
    lumo::test::LocalHttpsServer server;
};

// Keeps events flowing for at most 5 s of real time, which the manual clock does not affect, and
// reports whether the condition was met.
bool runUntil(const std::function<bool()>& done)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

struct BalanceReply {
    const char* label;
    QByteArray body;
    int status;
    double expected; // NaN: unchanged
    friend void PrintTo(const BalanceReply& c, std::ostream* os) { *os << c.label; }
};

class MyPartnerHttps : public MyHttpsTest, public ::testing::WithParamInterface<BalanceReply> {};

TEST_P(MyPartnerHttps, BalanceFromThePartnerService)
{
    server.reply(QStringLiteral("/partners/me"), GetParam().body, GetParam().status);
    // A starting value that no reply contains, so an unchanged balance can be told from one read
    // as 0.
    My::setMoney(-1);
    const UserPtr me = User::make(QString(32, u'r'));
    me->setSex(false);
    me->setCountry(QStringLiteral("RU"));
    My::setInfo(me);
    // The request is due 2000 ms after setInfo; at 1999 the server listens for a short while and
    // must hear nothing.
    clock.advance(1999);
    EXPECT_FALSE(server.waitForRequests(1, 200));
    clock.advance(1);
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_EQ(server.requests(), QStringList{QStringLiteral("/partners/me")}) << "no parameters";
    const double expected = std::isnan(GetParam().expected) ? -1 : GetParam().expected;
    // The request reaching the server is not enough, since the reply still has to travel back and
    // be handled.
    ASSERT_TRUE(runUntil([&] { return answered; }));
    EXPECT_EQ(My::money(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MyPartnerHttps,
    ::testing::Values(BalanceReply{"Balance", "{\"balance\": 42.5}", 200, 42.5},
                      BalanceReply{"NoBalanceReadsZero", "{\"other\": 1}", 200, 0},
                      BalanceReply{"NotJsonLeavesMoney", "<html>", 200, std::nan("")},
                      BalanceReply{"ServerErrorLeavesMoney", "{}", 500, std::nan("")}),
    [](const auto& info) { return std::string(info.param.label); });

} // namespace
