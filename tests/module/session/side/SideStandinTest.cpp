// The side services against the real stand-in program, started by the test on a loopback port
// and stopped by its PID: the services check what a session asks for against its own user.
#include "StandinProcess.h"
#include "Wait.h"
#include "module/core/ModuleState.h"
#include "module/core/Settings.h"
#include "module/session/FMSRequest.h"
#include "module/session/side/AMSClaimer.h"
#include "module/session/side/AMSPreviewer.h"
#include "module/session/side/LoggerClient.h"
#include "platform/rtmp/Connection.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace lumo;
using zb::amf::Value;

namespace {

const QString kSession = QStringLiteral("sess-user-1");
const QString kUser = QStringLiteral("a00000000000000000000000000000a1");
const QString kOther = QStringLiteral("b00000000000000000000000000000b1");
// The length is given because the array is raw bytes: 4 escaped ones and 13 characters make 17,
// without the closing zero. The space after \xe0 also ends the escape; an "a" straight after it
// would be read as another hex digit.
const QByteArray kJpeg("\xff\xd8\xff\xe0 a small jpeg", 17);

class SideStandin : public ::testing::Test {
protected:
    SideStandin()
    {
        resetModuleState();
        started = standin.start(QStringLiteral(ZB_STANDIN), QStringLiteral(ZB_STANDIN_FIXTURES));
        Settings::reset(); // the hosts of the stand-in's configuration
        FMSRequest::setSession(kSession);
    }
    ~SideStandin() override { resetModuleState(); }

    std::optional<QStringList> log(const QString& name)
    {
        // The outer optional tells whether the callback has run, the inner one whether it brought
        // lines. A refusal is therefore an answer that ends the wait, while silence fails the
        // expectation and also returns nullopt.
        std::optional<std::optional<QStringList>> got;
        LoggerClient::getLogs([&](std::optional<QStringList> lines) { got = lines; }, name);
        EXPECT_TRUE(zb::test::waitUntil([&] { return got.has_value(); })) << qPrintable(name);
        return got.value_or(std::nullopt);
    }

    StandinProcess standin;
    bool started = false;
};

TEST_F(SideStandin, LogsAreServedByPageAndOnlyToTheirUserOrAModerator)
{
    ASSERT_TRUE(started) << qPrintable(standin.error());
    const auto mine = log(kUser + QStringLiteral("_privs"));
    ASSERT_TRUE(mine);
    ASSERT_EQ(mine->size(), 3);
    EXPECT_TRUE(mine->front().endsWith(u"|See you")); // newest first
    EXPECT_TRUE(mine->at(1).endsWith(QStringLiteral("|Hello, Привет")));
    EXPECT_FALSE(log(kOther + QStringLiteral("_privs")));
    EXPECT_FALSE(log(kOther)) << "another user's action log is for moderators";
    // Only the session changes here. The same name that was refused two lines earlier now yields
    // lines, so the refusal depended on who asked and not on a missing log.
    FMSRequest::setSession(QStringLiteral("sess-moderator-1"));
    const auto actions = log(kOther);
    ASSERT_TRUE(actions);
    EXPECT_EQ(actions->size(), 2);
}

TEST_F(SideStandin, PreviewsLoadAndOnlyTheSessionsOwnUserMayUploadOne)
{
    ASSERT_TRUE(started) << qPrintable(standin.error());
    AMSPreviewer::connectToAMS();
    ASSERT_TRUE(zb::test::waitUntil([] { return AMSPreviewer::isConnected(); }));

    // Another user's client hears of each new preview.
    zb::rtmp::Connection watcher;
    zb::rtmp::ClientObject watcherClient;
    QStringList pushed;
    // The handler is registered before the watcher connects, so no push can arrive without one.
    watcherClient.add(QStringLiteral("addedPreview"), [&](const zb::rtmp::Args& args) {
        pushed.append(args.at(0).toString());
        return Value::undefined();
    });
    watcher.setObjectEncoding(zb::rtmp::Encoding::Amf3);
    watcher.setClient(&watcherClient);
    ASSERT_TRUE(watcher.connectTo(AMSPreviewer::connectURL(), {QStringLiteral("sess-friends-1")}));
    ASSERT_TRUE(zb::test::waitUntil([&] { return watcher.isConnected(); }));

    std::optional<Value> loaded;
    zb::rtmp::Responder load;
    load.result = [&](const Value& v) { loaded = v; };
    AMSPreviewer::call(QStringLiteral("loadPreviews"), std::move(load),
                       {Value::array({Value(kOther), Value(kUser)}), true});
    ASSERT_TRUE(zb::test::waitUntil([&] { return loaded.has_value(); }));
    EXPECT_TRUE(loaded->asObject()->contains(kOther));
    // A user who has no preview yet is left out of the answer. This also shows that the upload
    // below starts from nothing.
    EXPECT_FALSE(loaded->asObject()->contains(kUser));

    bool ownAnswered = false;
    zb::rtmp::Responder own;
    own.result = [&](const Value&) { ownAnswered = true; };
    AMSPreviewer::call(QStringLiteral("sendPreview"), std::move(own), {kUser, kJpeg});
    // The answer and the push travel over two different connections, so neither order can be
    // relied on and both are awaited together.
    ASSERT_TRUE(zb::test::waitUntil([&] { return ownAnswered && pushed == QStringList{kUser}; }));

    // The spy is made after the accepted upload and before the forged one, so its first entry is
    // the status that the forged call brings about.
    QSignalSpy statuses(&AMSPreviewer::connection(), &zb::rtmp::Connection::statusCode);
    bool forgedAnswered = false;
    zb::rtmp::Responder forged;
    forged.result = [&](const Value&) { forgedAnswered = true; };
    AMSPreviewer::call(QStringLiteral("sendPreview"), std::move(forged), {kOther, kJpeg});
    ASSERT_TRUE(zb::test::waitUntil([&] { return !statuses.isEmpty(); }));
    EXPECT_EQ(statuses.at(0).at(0).toString(), zb::rtmp::code::ConnectClosed);
    EXPECT_FALSE(forgedAnswered);
    EXPECT_EQ(pushed, QStringList{kUser});

    // The forged call has closed the previewer's connection, so the stored bytes are read back
    // through the watcher, which is still connected.
    std::optional<Value> after;
    zb::rtmp::Responder again;
    again.result = [&](const Value& v) { after = v; };
    ASSERT_TRUE(watcher.call(QStringLiteral("loadPreviews"), std::move(again),
                             {Value::array({Value(kUser)}), true}) > 0);
    ASSERT_TRUE(zb::test::waitUntil([&] { return after.has_value(); }));
    EXPECT_EQ((*after)[kUser].toByteArray(), kJpeg);
}

TEST_F(SideStandin, ClaimsConnectWithTheSessionAndGoOut)
{
    ASSERT_TRUE(started) << qPrintable(standin.error());
    AMSClaimer& claimer = AMSClaimer::instance();
    // The spy has to exist before the claim is made, or an early failure would go unseen.
    QSignalSpy failed(&claimer, &NetConnectionLazy::callFailed);
    claimer.avatar(kOther, QStringLiteral("nolt"), QStringLiteral("https://img.test/a.jpg?v=1"),
                   QStringLiteral("3"), false);
    // Nothing has connected the claimer yet: the claim is queued, and making it is what opens the
    // connection. The wait below then sees the queue go from 1 to 0.
    EXPECT_EQ(claimer.waiting(), 1);
    ASSERT_TRUE(
        zb::test::waitUntil([&] { return claimer.isConnected() && claimer.waiting() == 0; }));
    EXPECT_EQ(failed.count(), 0);
    EXPECT_TRUE(claimer.actived());
}

} // namespace
