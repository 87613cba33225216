/*
 * Runs MySO through RtmpSessionObjects over a real RTMP connection to a server in the same
 * process. A test sets properties on the server's shared object, the client side syncs them, and
 * MySO passes them on to Online and Settings. Syncs arrive asynchronously, so tests poll with
 * waitUntil() before checking results.
 */
#include "module/channels/RtmpSessionObjects.h"

#include "ManualClock.h"
#include "TempDir.h"
#include "Wait.h"
#include "module/channels/MySO.h"
#include "module/core/ModuleState.h"
#include "module/core/Settings.h"
#include "module/users/My.h"
#include "module/users/Online.h"
#include "module/users/PoolUsers.h"
#include "module/utils/FunctionUtils.h"
#include "platform/amf/Value.h"
#include "platform/rtmp/Connection.h"
#include "platform/rtmp/Server.h"
#include "platform/rtmp/SharedObject.h"

#include <gtest/gtest.h>

using namespace lumo;
using zb::amf::Value;
using zb::test::waitUntil;

namespace {

// Repeats one character to the full id length, which gives short, distinct ids to write in a test.
QString uid(char c)
{
    return QString(User::ID_LENGTH, QChar::fromLatin1(c));
}

// "online" and "basicData" served by our RTMP server role on a loopback port.
class RtmpSessionObjectsTest : public ::testing::Test {
protected:
    RtmpSessionObjectsTest()
    {
        // Module state is static and outlives a test, so it is reset both here and in the
        // destructor, where main and objects still exist.
        resetModuleState();
        app = server.addApp(QStringLiteral("lumo"));
        EXPECT_TRUE(server.listen());
        MySO::setSessionObjects(&objects);
    }
    ~RtmpSessionObjectsTest() override
    {
        resetModuleState();
        main.close();
    }

    bool connectMain()
    {
        main.connectTo(QStringLiteral("rtmp://127.0.0.1:%1/lumo/nolt").arg(server.port()));
        return waitUntil([&] { return main.isConnected(); });
    }

    zb::test::TempDataDir dataDir;
    zb::rtmp::Server server;
    zb::rtmp::ServerApp* app = nullptr;
    zb::rtmp::Connection main;
    // Holds a pointer to main, so it must stay declared after it: members are destroyed in reverse
    // order, and this one then goes first.
    RtmpSessionObjects objects{&main};
};

TEST_F(RtmpSessionObjectsTest, OnlineSyncsReachPresenceOnEveryChange)
{
    zb::rtmp::ServerSharedObject* online = app->sharedObject(QStringLiteral("online"));
    // Each room's list starts with a number, here equal to how many ids follow: 2 before two ids,
    // 1 before one.
    online->setProperty(QStringLiteral("online"),
                        Value::fromVariant(QVariantMap{
                            {QStringLiteral("r1"), QVariantList{2, uid('a'), uid('b')}}}));
    online->setProperty(QStringLiteral("time"), Value(1.7e12));
    online->setProperty(QStringLiteral("totalCount"), Value::integer(77));
    ASSERT_TRUE(connectMain());

    MySO::joinOnline();
    ASSERT_TRUE(waitUntil([&] { return Online::check(uid('a')); }));
    EXPECT_TRUE(Online::check(uid('b')));
    EXPECT_EQ(int(Settings::numInLivingroom), 77);

    // The new value replaces the whole property, so user a, no longer listed, must go offline
    // without a second join.
    online->setProperty(
        QStringLiteral("online"),
        Value::fromVariant(QVariantMap{{QStringLiteral("r1"), QVariantList{1, uid('c')}}}));
    ASSERT_TRUE(waitUntil([&] { return Online::check(uid('c')); }));
    EXPECT_FALSE(Online::check(uid('a')));
}

TEST_F(RtmpSessionObjectsTest, JoinWaitsForTheMainConnection)
{
    app->sharedObject(QStringLiteral("online"))
        ->setProperty(
            QStringLiteral("online"),
            Value::fromVariant(QVariantMap{{QStringLiteral("r1"), QVariantList{1, uid('a')}}}));
    // Must exist before joinOnline(), so that the retry's due time is measured on the clock the
    // test moves.
    zb::test::ManualClock clock;
    MySO::joinOnline();
    EXPECT_TRUE(FunctionUtils::isCallLater(&MySO::joinOnline)) << "a retry is pending while down";
    ASSERT_TRUE(connectMain());
    // Connecting does not join by itself; the pending retry does, at the first update after its
    // delay has passed.
    clock.advance(MySO::RETRY_MS + 1);
    FunctionUtils::update();
    ASSERT_TRUE(waitUntil([&] { return Online::check(uid('a')); }));
    EXPECT_FALSE(FunctionUtils::isCallLater(&MySO::joinOnline));
}

TEST_F(RtmpSessionObjectsTest, BasicDataIsLeftOnceItsGiftSetsArrive)
{
    zb::rtmp::ServerSharedObject* basic = app->sharedObject(QStringLiteral("basicData"));
    // Without gift sets the client applies the price and stays subscribed, which the isConnected()
    // check below confirms.
    basic->setProperty(QStringLiteral("settings"),
                       Value::fromVariant(QVariantMap{{QStringLiteral("vipCost"), 4321}}));
    ASSERT_TRUE(connectMain());
    MySO::joinBasicData();
    ASSERT_TRUE(waitUntil([&] { return MySO::settingsLoaded(); }));
    EXPECT_EQ(int(Settings::vipCost), 4321);
    EXPECT_TRUE(main.sharedObject(QStringLiteral("basicData"))->isConnected());

    basic->setProperty(QStringLiteral("giftSets"),
                       Value::fromVariant(QVariantMap{{QStringLiteral("s1"), 1}}));
    ASSERT_TRUE(
        waitUntil([&] { return !main.sharedObject(QStringLiteral("basicData"))->isConnected(); }));
    basic->setProperty(QStringLiteral("settings"),
                       Value::fromVariant(QVariantMap{{QStringLiteral("vipCost"), 1}}));
    // The client shows itself as disconnected before the server need have handled the leave, hence
    // the separate wait for the server's count.
    ASSERT_TRUE(waitUntil([&] { return basic->subscriberCount() == 0; }));
    EXPECT_EQ(int(Settings::vipCost), 4321) << "left: later changes are not applied";
}

} // namespace
