/*
 * Runs the profile loader against a real RTMP server on the loopback port, played by the test
 * itself. UserLoader passes a batch to AMSUserLoader, which sends it through
 * RtmpProfileConnection. The server answers with a separate call carrying the request id, and the
 * loaded profiles end up in the pool and in the callers' callbacks. Since network work is
 * asynchronous, each step waits for a visible condition before going on.
 */
#include "module/users/RtmpProfileConnection.h"

#include "TempDir.h"
#include "Wait.h"
#include "module/core/ModuleState.h"
#include "module/users/My.h"
#include "module/users/PoolUsers.h"
#include "module/users/UserLoader.h"
#include "platform/amf/Value.h"
#include "platform/rtmp/Server.h"

#include <gtest/gtest.h>

using namespace lumo;
using zb::amf::Value;
using zb::test::waitUntil;

namespace {

// One character repeated to the full id length, so the id has the length of a registered one and
// stays easy to tell apart.
QString uid(char c)
{
    return QString(User::ID_LENGTH, QChar::fromLatin1(c));
}

// The profile service played by our RTMP server role on a loopback port.
class RtmpProfileTest : public ::testing::Test {
protected:
    // The order matters: the server listens before its port goes into the loader's URL, and the
    // loader is attached to the connection before UserLoader may use it as transport.
    RtmpProfileTest()
    {
        // Clears static state left by an earlier test in the same process.
        resetModuleState();
        app = server.addApp(QStringLiteral("lumo_userloader"));
        // Notes what the client sent while connecting. The default Decision lets it in.
        app->setConnectHandler([this](zb::rtmp::ServerClient& client) {
            instances.append(client.instance());
            encodings.append(client.connectObject()[u"objectEncoding"].toDouble());
            return zb::rtmp::ServerApp::Decision{};
        });
        // Plays the service's side: the ids come first and the request id second. The profiles are
        // not the return value. They go back through a call to onLoadUsers, with the request id
        // repeated so that the loader can match the reply to its batch.
        app->addMethod(QStringLiteral("loadUsers"), [this](zb::rtmp::ServerClient& client,
                                                           const zb::rtmp::Args& args) {
            // Missing arguments become empty values, so a malformed call shows up as a failed
            // comparison and not as a crash.
            const QVariantList ids =
                args.size() > 0 ? args[0].toVariant().toList() : QVariantList();
            const QVariant requestId = args.size() > 1 ? args[1].toVariant() : QVariant();
            asked.append(ids);
            QVariantMap reply;
            for (const QVariant& id : ids) {
                // Only this id has a profile; any other id gets an explicit null, the answer for
                // an unknown user.
                if (id.toString() == uid('a'))
                    reply.insert(id.toString(),
                                 QVariantMap{{QStringLiteral("name"), QStringLiteral("Anna")},
                                             {QStringLiteral("experience"), 40}});
                else
                    reply.insert(id.toString(), QVariant::fromValue(nullptr));
            }
            client.call(QStringLiteral("onLoadUsers"), {},
                        {Value::fromVariant(reply), Value::fromVariant(requestId)});
            return Value::undefined();
        });
        EXPECT_TRUE(server.listen());
        loader = std::make_unique<AMSUserLoader>(
            &connection, QStringLiteral("rtmp://127.0.0.1:%1/lumo_userloader").arg(server.port()));
        // Allows reconnecting, which the test that drops the connection relies on.
        loader->setAllowReconnect([] { return true; });
        connection.attach(loader.get());
        UserLoader::setTransport(loader.get());
    }
    ~RtmpProfileTest() override
    {
        // The loader forgets the transport before the connection closes.
        resetModuleState();
        connection.close();
    }

    zb::test::TempDataDir dataDir;
    zb::rtmp::Server server;
    zb::rtmp::ServerApp* app = nullptr;
    // The loader keeps a pointer to this connection. Being declared after it, the loader is
    // destroyed first.
    RtmpProfileConnection connection;
    std::unique_ptr<AMSUserLoader> loader;
    QStringList instances;
    QList<double> encodings;
    QList<QVariantList> asked;
};

TEST_F(RtmpProfileTest, BatchGoesOverRtmpAndTheReplyFillsThePool)
{
    My::setLangGroup(QStringLiteral("ru"));
    loader->connectToAMS();
    ASSERT_TRUE(waitUntil([&] { return connection.isConnected(); }));
    // The URL names an application but no instance, so the default instance name is expected.
    EXPECT_EQ(instances, QStringList{QStringLiteral("_definst_")});
    EXPECT_EQ(encodings, QList<double>{3}) << "the profile service is asked for AMF3 objects";

    QStringList got;
    UserLoader::load(uid('a'),
                     [&](const UserPtr& u) { got.append(u ? u->name() : QStringLiteral("null")); });
    UserLoader::load(uid('b'),
                     [&](const UserPtr& u) { got.append(u ? u->name() : QStringLiteral("null")); });
    // Sends the queue right away, so the test need not wait for the batch timer.
    UserLoader::sendBatch();
    ASSERT_TRUE(waitUntil([&] { return got.size() == 2; }));
    // One inner list with both ids shows that the two loads travelled in a single call.
    EXPECT_EQ(asked, QList<QVariantList>{(QVariantList{uid('a'), uid('b')})});
    EXPECT_EQ(got, (QStringList{QStringLiteral("Anna"), QStringLiteral("null")}));
    EXPECT_EQ(PoolUsers::pooled(uid('a'))->experience(), 40);
    // Nothing is left pending, so the reply was matched to its request.
    EXPECT_EQ(loader->pendingRequests(), 0);
}

TEST_F(RtmpProfileTest, ServerSaysAUserChangedAndLaterDropsTheConnection)
{
    loader->connectToAMS();
    // The client side can be connected before the server's list is looked at, and front() below
    // needs an entry there.
    ASSERT_TRUE(waitUntil([&] { return connection.isConnected() && !app->clients().empty(); }));
    PoolUsers::addUser(User::make(uid('c')));
    // The server names a changed user, and the client reacts by dropping the pooled record, so the
    // old data is no longer served.
    app->clients().front()->call(QStringLiteral("u"), {}, {Value(uid('c'))});
    ASSERT_TRUE(waitUntil([&] { return !PoolUsers::pooled(uid('c')); }));

    // Closing from the server's side must be noticed by the connection first and then lead the
    // loader to schedule one reconnect.
    app->clients().front()->close();
    ASSERT_TRUE(waitUntil([&] { return !connection.isConnected(); }));
    ASSERT_TRUE(waitUntil([&] { return loader->reconnectPending(); }));
    EXPECT_EQ(loader->reconnectedCount(), 1);
}

} // namespace
