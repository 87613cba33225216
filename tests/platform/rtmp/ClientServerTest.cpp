// Our client against our own server role, in one process over loopback.
#include "ManualClock.h"
#include "Wait.h"
#include "platform/rtmp/Connection.h"
#include "platform/rtmp/Server.h"
#include "platform/rtmp/SharedObject.h"
#include "platform/rtmp/Stream.h"

#include <memory>
#include <tuple>

#include <QTcpSocket>

#include <gtest/gtest.h>

namespace zb::rtmp {
namespace {

using amf::Value;
using test::waitUntil;

// Keeps every status a connection reports, in order of arrival. Tests wait on the number of codes
// and then compare the sequence; infos holds the full value at the same index as its code.
struct StatusLog {
    QStringList codes;
    std::vector<Value> infos;
    // The slot keeps a pointer to this log, so the log must stay at its address for as long as the
    // connection can report.
    void attach(Connection& c)
    {
        QObject::connect(&c, &Connection::status, &c, [this](const Value& info) {
            infos.push_back(info);
            codes << info[u"code"].toString();
        });
    }
    bool has(const QString& code) const { return codes.contains(code); }
};

// Runs a real server with one application, lumo, and repeats each test for both AMF encodings. The
// connect handler stores what the client sent, so a test can look at it afterwards.
class ClientServer : public ::testing::TestWithParam<Encoding> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.listen());
        app = server.addApp(QStringLiteral("lumo"));
        app->setConnectHandler([this](ServerClient& c) {
            lastConnectArgs = c.connectArgs();
            lastInstance = c.instance();
            // The second field is the text a refused client sees as the description of its status.
            return ServerApp::Decision{!rejectNext, QStringLiteral("go away")};
        });
    }
    // The first path segment picks the application and the rest is the instance, so the default
    // asks lumo for instance nolt.
    QString url(const QString& path = QStringLiteral("lumo/nolt")) const
    {
        return QStringLiteral("rtmp://127.0.0.1:%1/%2").arg(server.port()).arg(path);
    }
    // Returns a client whose first status has arrived. It uses EXPECT because ASSERT cannot return
    // from a function with a result, so after a failure the test goes on with a client that is not
    // connected.
    std::unique_ptr<Connection> connected(StatusLog& log)
    {
        auto c = std::make_unique<Connection>();
        c->setObjectEncoding(GetParam());
        // Attached before connectTo, so that no status can slip past the log.
        log.attach(*c);
        EXPECT_TRUE(c->connectTo(url()));
        EXPECT_TRUE(waitUntil([&] { return !log.codes.isEmpty(); }));
        EXPECT_TRUE(c->isConnected()) << log.codes.join(u',').toStdString();
        return c;
    }

    Server server;
    ServerApp* app = nullptr;
    // Overwritten on each connect: with several clients these describe the latest one.
    Args lastConnectArgs;
    QString lastInstance;
    bool rejectNext = false;
};

TEST_P(ClientServer, ConnectCarriesArgumentsInOrder)
{
    Connection c;
    c.setObjectEncoding(GetParam());
    StatusLog log;
    log.attach(c);
    // The keys are not in alphabetical order and one value is null, so a codec that sorts keys or
    // drops nulls fails below.
    const Value args = Value::object({{QStringLiteral("langGroup"), QStringLiteral("en")},
                                      {QStringLiteral("session"), Value::null()},
                                      {QStringLiteral("gen"), 49.0},
                                      {QStringLiteral("launcPlatform"), QStringLiteral("and")}});
    ASSERT_TRUE(c.connectTo(url(), {args}));
    ASSERT_TRUE(waitUntil([&] { return !log.codes.isEmpty(); }));
    // The whole list is compared, so an extra status would fail as well.
    EXPECT_EQ(log.codes, QStringList{code::ConnectSuccess});
    EXPECT_EQ(lastInstance, QStringLiteral("nolt"));
    // Only what was passed to connectTo counts as an argument here.
    ASSERT_EQ(lastConnectArgs.size(), 1u);
    EXPECT_EQ(lastConnectArgs[0], args);
    ASSERT_TRUE(lastConnectArgs[0].asObject());
    QStringList order;
    for (const auto& [key, value] : lastConnectArgs[0].asObject()->properties)
        order << key;
    EXPECT_EQ(order, (QStringList{QStringLiteral("langGroup"), QStringLiteral("session"),
                                  QStringLiteral("gen"), QStringLiteral("launcPlatform")}));
    // The client raised its outgoing chunk size after connecting.
    ASSERT_EQ(app->clients().size(), 1u);
    // Waited for because the new size travels in a message of its own, which may reach the server
    // after the client has seen its success.
    EXPECT_TRUE(waitUntil([&] { return app->clients()[0]->session().inChunkSize() >= 4096; }));
    EXPECT_EQ(app->clients()[0]->objectEncoding(), GetParam());
    // Commands are small: without no-delay every answer waits for a delayed acknowledgement.
    auto* socket = c.findChild<QTcpSocket*>();
    ASSERT_TRUE(socket);
    EXPECT_EQ(socket->socketOption(QAbstractSocket::LowDelayOption).toInt(), 1);
}

// A refusal gives two statuses in a fixed order: the rejection with the handler's text, then the
// close.
TEST_P(ClientServer, RejectedThenClosed)
{
    // The handler reads this when the connect arrives, so it is set before the event loop gets to
    // run.
    rejectNext = true;
    Connection c;
    c.setObjectEncoding(GetParam());
    StatusLog log;
    log.attach(c);
    ASSERT_TRUE(c.connectTo(url()));
    ASSERT_TRUE(waitUntil([&] { return log.codes.size() >= 2; }));
    EXPECT_EQ(log.codes, (QStringList{code::ConnectRejected, code::ConnectClosed}));
    EXPECT_EQ(log.infos[0][u"description"].toString(), QStringLiteral("go away"));
    EXPECT_FALSE(c.isConnected());
}

TEST_P(ClientServer, UnknownAppIsRejected)
{
    Connection c;
    StatusLog log;
    log.attach(c);
    ASSERT_TRUE(c.connectTo(url(QStringLiteral("nothing/here"))));
    ASSERT_TRUE(waitUntil([&] { return !log.codes.isEmpty(); }));
    // The wait ends at the first status, and a close may already have followed it, so only the
    // first code is compared.
    EXPECT_EQ(log.codes.first(), code::ConnectRejected);
}

TEST(Connection, FailsWhenNobodyListens)
{
    // Listening for a moment yields a free port number, and closing again leaves nobody behind it.
    // connectTo still returns true, because the failure is only known once the socket has tried.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    Connection c;
    StatusLog log;
    log.attach(c);
    ASSERT_TRUE(c.connectTo(QStringLiteral("rtmp://127.0.0.1:%1/lumo").arg(port)));
    ASSERT_TRUE(waitUntil([&] { return !log.codes.isEmpty(); }));
    EXPECT_EQ(log.codes, QStringList{code::ConnectFailed});
}

// Covers another scheme, a missing host and text that is no URL. All three are refused at once
// through the return value.
TEST(Connection, RefusesOtherSchemes)
{
    Connection c;
    for (const char* url : {"http://127.0.0.1/lumo", "rtmp:///lumo", "not a url"})
        EXPECT_FALSE(c.connectTo(QString::fromLatin1(url))) << url;
}

// Results, errors and calls without an answer, in both directions. A Responder takes the result
// callback first and the error callback second; the one a call does not expect is left empty.
TEST_P(ClientServer, CallsBothWays)
{
    app->addMethod(QStringLiteral("sum"), [](ServerClient&, const Args& a) {
        return Value(a.at(0).toDouble() + a.at(1).toDouble());
    });
    StatusLog log;
    auto c = connected(log);
    ClientObject client;
    client.add(QStringLiteral("whoAmI"),
               [](const Args& a) { return Value(QStringLiteral("me:") + a.at(0).toString()); });
    int notified = 0;
    client.add(QStringLiteral("notify"), [&](const Args&) {
        ++notified;
        return Value();
    });
    c->setClient(&client);

    Value sum, failed;
    c->call(QStringLiteral("sum"), Responder{[&](const Value& v) { sum = v; }, {}}, {2.0, 40.0});
    c->call(QStringLiteral("noSuchCommand"),
            Responder{{}, [&](const Value& info) { failed = info; }});
    // Each value starts undefined and is set by one callback only, so this ends when both answers
    // are in.
    ASSERT_TRUE(waitUntil([&] { return !sum.isUndefined() && !failed.isUndefined(); }));
    EXPECT_EQ(sum.toDouble(), 42.0);
    EXPECT_EQ(failed[u"code"].toString(), kCallFailed);
    // An error releases the entry of its call just as a result does.
    EXPECT_EQ(c->pendingCalls(), 0);

    ServerClient* peer = app->clients().at(0);
    Value answer, refused;
    peer->call(QStringLiteral("whoAmI"), Responder{[&](const Value& v) { answer = v; }, {}},
               {QStringLiteral("x")});
    peer->call(QStringLiteral("missing"),
               Responder{{}, [&](const Value& info) { refused = info; }});
    peer->call(QStringLiteral("notify"), Responder{}); // transaction 0: no answer wanted
    // The notify call has no responder, so its arrival shows only in the counter.
    ASSERT_TRUE(waitUntil(
        [&] { return !answer.isUndefined() && !refused.isUndefined() && notified == 1; }));
    EXPECT_EQ(answer.toString(), QStringLiteral("me:x"));
    EXPECT_EQ(refused[u"code"].toString(), kCallFailed);
    // Were the call without an answer counted as pending, this would stay at 1.
    EXPECT_EQ(peer->pendingCalls(), 0);
}

// A status the server sends on the connection itself (an application shutting down) reaches
// the connection's listeners as it came.
TEST_P(ClientServer, ServerStatusReachesTheConnection)
{
    StatusLog log;
    auto c = connected(log);
    const Value info =
        statusInfo(QStringLiteral("error"), code::AppShutdown, QStringLiteral("bye"));
    // No client object is set, so the status cannot get through by way of a client method; the
    // connection has to handle onStatus itself.
    app->clients().at(0)->call(QStringLiteral("onStatus"), Responder{}, {info});
    ASSERT_TRUE(waitUntil([&] { return log.codes.size() >= 2; }));
    EXPECT_EQ(log.codes, (QStringList{code::ConnectSuccess, code::AppShutdown}));
    // The whole value is compared, so the level and description must survive along with the code.
    EXPECT_EQ(log.infos[1], info);
}

// A call made before the connect has succeeded returns -1 and is dropped rather than queued. It is
// tried twice: before connectTo and while the connect is under way.
TEST_P(ClientServer, CallsBeforeTheConnectGoNowhere)
{
    app->addMethod(QStringLiteral("ping"),
                   [](ServerClient&, const Args&) { return Value(QStringLiteral("pong")); });
    Connection c;
    c.setObjectEncoding(GetParam());
    StatusLog log;
    log.attach(c);
    bool early = false;
    EXPECT_EQ(c.call(QStringLiteral("ping"), Responder{[&](const Value&) { early = true; }, {}}),
              -1);
    ASSERT_TRUE(c.connectTo(url()));
    // The event loop has not run since connectTo, so no answer to the connect can have been read
    // yet.
    EXPECT_EQ(c.call(QStringLiteral("ping"), Responder{[&](const Value&) { early = true; }, {}}),
              -1);
    EXPECT_EQ(c.pendingCalls(), 0);
    ASSERT_TRUE(waitUntil([&] { return !log.codes.isEmpty(); }));
    EXPECT_EQ(log.codes, QStringList{code::ConnectSuccess});
    Value answer;
    EXPECT_GT(c.call(QStringLiteral("ping"), Responder{[&](const Value& v) { answer = v; }, {}}),
              0);
    ASSERT_TRUE(waitUntil([&] { return !answer.isUndefined(); }));
    // Had an earlier ping been queued and sent first, its answer would have come ahead of this one
    // and set the flag.
    EXPECT_FALSE(early);
}

// What was sent before close() still reaches the server: the last call and the stream's
// closeStream, not cut off with the socket.
TEST_P(ClientServer, CloseDeliversWhatWasAlreadySent)
{
    QStringList heard;
    app->addMethod(QStringLiteral("bye"), [&](ServerClient&, const Args& a) {
        heard << a.at(0).toString();
        return Value();
    });
    QStringList unpublished;
    QObject::connect(app, &ServerApp::unpublished,
                     [&](const QString& name) { unpublished << name; });
    StatusLog log;
    auto c = connected(log);
    Stream* s = c->createStream();
    QStringList codes;
    QObject::connect(s, &Stream::statusCode, [&](const QString& code) { codes << code; });
    s->publish(QStringLiteral("cam"));
    ASSERT_TRUE(waitUntil([&] { return codes.contains(code::PublishStart); }));
    // A large message ahead of the call leaves much still unwritten when close() runs, because the
    // event loop does not turn in between.
    s->sendVideo(0, QByteArray(300000, char(0x17)));
    c->call(QStringLiteral("bye"), Responder{}, {QStringLiteral("last words")});
    s->close();
    c->close();
    // The client reports the close immediately, while its last bytes may still be on their way.
    EXPECT_EQ(log.codes.last(), code::ConnectClosed);
    // Both conditions are needed: the first shows that the call arrived, the second that the
    // server saw the connection end.
    ASSERT_TRUE(waitUntil([&] { return !heard.isEmpty() && server.clientCount() == 0; }));
    EXPECT_EQ(heard, QStringList{QStringLiteral("last words")});
    // Exactly one entry: closing the stream and then losing the connection must not report the
    // name twice.
    EXPECT_EQ(unpublished, QStringList{QStringLiteral("cam")});
}

TEST_P(ClientServer, ServerDropIsClosedAndReconnectStartsFresh)
{
    StatusLog log;
    auto c = connected(log);
    Stream* first = c->createStream();
    ASSERT_TRUE(waitUntil([&] { return first->isReady(); }));
    EXPECT_EQ(first->id(), 1u);
    // The server side closes before the event loop can deliver this call, so it is outstanding
    // when the connection goes. A result arriving later would fail the test.
    c->call(QStringLiteral("neverAnswered"),
            Responder{[](const Value&) { FAIL() << "late reply"; }, {}});
    app->clients().at(0)->close();
    ASSERT_TRUE(waitUntil([&] { return log.codes.size() >= 2; }));
    EXPECT_EQ(log.codes.last(), code::ConnectClosed);
    // The lost connection takes its outstanding calls with it, so none is left to be matched with
    // a reply on the next one.
    EXPECT_EQ(c->pendingCalls(), 0);

    // The same object and log are used again, so the codes count on: success, closed, then success
    // as the third.
    ASSERT_TRUE(c->connectTo(url()));
    ASSERT_TRUE(waitUntil([&] { return log.codes.size() >= 3; }));
    EXPECT_EQ(log.codes.last(), code::ConnectSuccess);
    Stream* second = c->createStream();
    ASSERT_TRUE(waitUntil([&] { return second->isReady(); }));
    EXPECT_EQ(second->id(), 1u); // the new connection numbers its streams afresh
}

// A shared object joined on a lost connection holds nothing of it; joining again on the new
// connection syncs it from the server's copy.
TEST_P(ClientServer, SharedObjectRejoinsAfterReconnect)
{
    StatusLog log;
    auto c = connected(log);
    ServerSharedObject* remote = app->sharedObject(QStringLiteral("room"));
    // Set before anyone has joined, so the client can learn it only from its first sync.
    remote->setProperty(QStringLiteral("topic"), QStringLiteral("first"));
    SharedObject* so = c->sharedObject(QStringLiteral("room"));
    int syncs = 0;
    QObject::connect(so, &SharedObject::sync, [&](const std::vector<SyncChange>&) { ++syncs; });
    ASSERT_TRUE(so->connect());
    ASSERT_TRUE(waitUntil([&] { return syncs == 1; }));

    app->clients().at(0)->close();
    // Each end notices the loss by itself, so both are waited for.
    ASSERT_TRUE(waitUntil([&] { return !c->isConnected() && remote->subscriberCount() == 0; }));
    EXPECT_FALSE(so->isConnected());
    EXPECT_TRUE(so->data().empty());
    EXPECT_EQ(so->version(), 0u);
    // Joining needs a live connection; without one it is refused and not kept for later.
    EXPECT_FALSE(so->connect());
    // Changed while nobody is subscribed, so only a fresh sync can bring the new value. A copy
    // kept from the old connection would still say first.
    remote->setProperty(QStringLiteral("topic"), QStringLiteral("second"));

    ASSERT_TRUE(c->connectTo(url()));
    ASSERT_TRUE(waitUntil([&] { return c->isConnected(); }));
    // The object for a name survives the reconnect, so the pointer and the sync slot above stay in
    // use.
    EXPECT_EQ(c->sharedObject(QStringLiteral("room")), so);
    ASSERT_TRUE(so->connect());
    ASSERT_TRUE(waitUntil([&] { return syncs == 2; }));
    EXPECT_TRUE(so->isConnected());
    EXPECT_EQ(so->value(QStringLiteral("topic")).toString(), QStringLiteral("second"));
    EXPECT_EQ(so->version(), remote->version());
    // One and not two: the subscription of the lost connection is gone.
    EXPECT_EQ(remote->subscriberCount(), 1);
}

// A handler may close and reconnect from inside a server call; whatever else the old
// connection had already delivered is dropped, not read into the new one.
TEST_P(ClientServer, ReconnectFromInsideAServerCall)
{
    StatusLog log;
    auto c = connected(log);
    ClientObject client;
    int kicks = 0, afterKick = 0;
    // Runs while the client is still working through the old connection's data, so closing and
    // connecting here changes the state underneath the reader.
    client.add(QStringLiteral("kick"), [&](const Args&) {
        ++kicks;
        c->close();
        c->connectTo(url());
        return Value();
    });
    client.add(QStringLiteral("after"), [&](const Args&) {
        ++afterKick;
        return Value();
    });
    c->setClient(&client);
    ServerClient* peer = app->clients().at(0);
    peer->call(QStringLiteral("kick"), Responder{});
    // Twenty calls of 300 characters follow directly behind the kick, so some of them can sit in
    // the same read as the kick itself.
    for (int i = 0; i < 20; ++i)
        peer->call(QStringLiteral("after"), Responder{}, {QString(300, QLatin1Char('z'))});
    ASSERT_TRUE(waitUntil([&] { return log.codes.size() >= 3; }));
    EXPECT_EQ(log.codes,
              (QStringList{code::ConnectSuccess, code::ConnectClosed, code::ConnectSuccess}));
    // A second kick would mean that old data had been handled twice, and would start yet another
    // reconnect.
    EXPECT_EQ(kicks, 1);
    EXPECT_TRUE(c->isConnected());
    Value sum;
    app->addMethod(QStringLiteral("ping"),
                   [](ServerClient&, const Args&) { return Value(QStringLiteral("pong")); });
    // A complete call and answer shows that leftovers of the old connection did not upset the
    // reading of the new one.
    c->call(QStringLiteral("ping"), Responder{[&](const Value& v) { sum = v; }, {}});
    ASSERT_TRUE(waitUntil([&] { return !sum.isUndefined(); }));
    EXPECT_EQ(sum.toString(), QStringLiteral("pong"));
    EXPECT_LE(afterKick, 20);
}

// Two clients share one object through join, server change, client change, removal, send and
// close. Each sync signal adds one list to syncsA or syncsB, so the size counts signals and the
// first index picks the step.
TEST_P(ClientServer, SharedObjectSync)
{
    StatusLog logA, logB;
    auto a = connected(logA);
    auto b = connected(logB);
    ServerSharedObject* remote = app->sharedObject(QStringLiteral("online"));
    remote->setProperty(QStringLiteral("time"), 1234.5);

    SharedObject* soA = a->sharedObject(QStringLiteral("online"));
    SharedObject* soB = b->sharedObject(QStringLiteral("online"));
    // Asking again for the same name gives the same object, not a second copy.
    EXPECT_EQ(a->sharedObject(QStringLiteral("online")), soA);
    std::vector<std::vector<SyncChange>> syncsA, syncsB;
    QObject::connect(soA, &SharedObject::sync,
                     [&](const std::vector<SyncChange>& ch) { syncsA.push_back(ch); });
    QObject::connect(soB, &SharedObject::sync,
                     [&](const std::vector<SyncChange>& ch) { syncsB.push_back(ch); });
    ASSERT_TRUE(soA->connect());
    ASSERT_TRUE(soB->connect());
    ASSERT_TRUE(waitUntil([&] { return syncsA.size() == 1 && syncsB.size() == 1; }));
    EXPECT_TRUE(soA->isConnected());
    // Only time has been set so far, so the first sync holds two entries: the clear and that one
    // slot.
    ASSERT_EQ(syncsA[0].size(), 2u); // clear, then every slot
    EXPECT_EQ(syncsA[0][0].code, QStringLiteral("clear"));
    EXPECT_EQ(syncsA[0][1].code, QStringLiteral("change"));
    EXPECT_EQ(soA->value(QStringLiteral("time")).toDouble(), 1234.5);
    EXPECT_EQ(remote->subscriberCount(), 2);

    // A server change reaches both, with the old value.
    const Value rooms =
        Value::ecmaArray({{QStringLiteral("main"), Value::array({3.0, QStringLiteral("u1")})}});
    remote->setProperty(QStringLiteral("online"), rooms);
    remote->setProperty(QStringLiteral("time"), 99.0);
    // Two property changes arrive as two syncs and are not merged: 1 + 2 = 3.
    ASSERT_TRUE(waitUntil([&] { return syncsA.size() == 3 && syncsB.size() == 3; }));
    EXPECT_EQ(soB->value(QStringLiteral("online")), rooms);
    // Index 2 is the change of time from 1234.5 to 99, and index 1 the new online property.
    EXPECT_EQ(syncsB[2][0].oldValue.toDouble(), 1234.5);
    EXPECT_EQ(soA->version(), remote->version());

    // A client's own change is a success for it and a change for the other.
    soA->setProperty(QStringLiteral("note"), QStringLiteral("hi"));
    ASSERT_TRUE(waitUntil([&] { return syncsA.size() == 4 && syncsB.size() == 4; }));
    EXPECT_EQ(syncsA[3][0].code, QStringLiteral("success"));
    EXPECT_EQ(syncsB[3][0].code, QStringLiteral("change"));
    EXPECT_EQ(soB->value(QStringLiteral("note")).toString(), QStringLiteral("hi"));
    EXPECT_EQ(remote->value(QStringLiteral("note")).toString(), QStringLiteral("hi"));

    remote->remove(QStringLiteral("time"));
    ASSERT_TRUE(waitUntil([&] { return syncsA.size() == 5 && syncsB.size() == 5; }));
    EXPECT_EQ(syncsB[4][0].code, QStringLiteral("delete"));
    EXPECT_TRUE(soB->value(QStringLiteral("time")).isUndefined());

    // send reaches client methods of every subscriber.
    ClientObject methodsA, methodsB;
    QStringList heard;
    methodsA.add(QStringLiteral("message"), [&](const Args& x) {
        heard << u"A:" + x.at(0)[u"text"].toString();
        return Value();
    });
    methodsB.add(QStringLiteral("message"), [&](const Args& x) {
        heard << u"B:" + x.at(0)[u"text"].toString();
        return Value();
    });
    soA->setClient(&methodsA);
    soB->setClient(&methodsB);
    remote->send(QStringLiteral("message"),
                 {Value::object({{QStringLiteral("text"), QStringLiteral("hello")}})});
    soB->send(QStringLiteral("message"),
              {Value::object({{QStringLiteral("text"), QStringLiteral("back")}})});
    // Two sends to two subscribers make four calls, since the sender gets its own message back as
    // well.
    ASSERT_TRUE(waitUntil([&] { return heard.size() == 4; }));
    // The order of arrival across two connections is not fixed, so the list is sorted before it is
    // compared.
    heard.sort();
    EXPECT_EQ(heard, (QStringList{QStringLiteral("A:back"), QStringLiteral("A:hello"),
                                  QStringLiteral("B:back"), QStringLiteral("B:hello")}));

    // After close nothing more arrives and the copy is gone.
    soA->close();
    EXPECT_TRUE(soA->data().empty());
    // The server must have dropped the first client before the clear, or the clear could still be
    // sent to it.
    ASSERT_TRUE(waitUntil([&] { return remote->subscriberCount() == 1; }));
    remote->clear();
    ASSERT_TRUE(waitUntil([&] { return syncsB.size() == 6; }));
    EXPECT_EQ(syncsB[5][0].code, QStringLiteral("clear"));
    // Still five: neither the clear on the server nor the emptying of the local copy in close()
    // was reported as a sync.
    EXPECT_EQ(syncsA.size(), 5u);
}

// One client publishes, a second plays and a third tries to take the same name. The player joins
// late, so it depends on the headers the server has kept.
TEST_P(ClientServer, StreamRelay)
{
    StatusLog logA, logB, logC;
    auto pub = connected(logA);
    auto sub = connected(logB);
    auto rival = connected(logC);
    Stream* out = pub->createStream();
    QStringList pubCodes, subCodes, rivalCodes;
    QObject::connect(out, &Stream::statusCode, [&](const QString& c) { pubCodes << c; });
    out->publish(QStringLiteral("u1_flv"));
    ASSERT_TRUE(waitUntil([&] { return pubCodes.contains(code::PublishStart); }));

    Stream* in = sub->createStream();
    in->setBufferTime(0);
    QObject::connect(in, &Stream::statusCode, [&](const QString& c) { subCodes << c; });
    std::vector<std::pair<quint32, QByteArray>> videos;
    std::vector<quint32> audios;
    QString metaTitle;
    QObject::connect(in, &Stream::video,
                     [&](quint32 ts, const QByteArray& b) { videos.emplace_back(ts, b); });
    QObject::connect(in, &Stream::audio,
                     [&](quint32 ts, const QByteArray&) { audios.push_back(ts); });
    // A data message carries its name first and its value second; the size is checked before
    // either is read.
    QObject::connect(in, &Stream::data, [&](quint32, const Args& v) {
        if (v.size() >= 2 && v[0].toString() == QLatin1String("onMetaData"))
            metaTitle = v[1][u"title"].toString();
    });
    // Headers sent before the player joined reach it when it joins.
    out->sendData({QStringLiteral("@setDataFrame"), QStringLiteral("onMetaData"),
                   Value::ecmaArray({{QStringLiteral("title"), QStringLiteral("cam")}})});
    // In an FLV video body 17 means an AVC keyframe, and a 00 after it marks codec configuration
    // instead of a picture.
    const QByteArray avcHeader = QByteArray::fromHex("1700000000014d401fffe1");
    out->sendVideo(0, avcHeader);
    ASSERT_TRUE(
        waitUntil([&] { return app->publishedStreams().contains(QStringLiteral("u1_flv")); }));
    in->play(QStringLiteral("u1_flv"));
    ASSERT_TRUE(
        waitUntil([&] { return subCodes.contains(code::PlayStart) && videos.size() == 1; }));
    EXPECT_EQ(videos[0].second, avcHeader);
    // The publisher wrapped the metadata in @setDataFrame, but the player gets onMetaData as the
    // first value.
    EXPECT_EQ(metaTitle, QStringLiteral("cam"));

    // Frame i has timestamp 33 * i and 2 + 100 * i bytes, so frame 30 is at 990 with 3002 bytes.
    // Differing sizes make a swapped or cut frame visible.
    for (quint32 i = 1; i <= 30; ++i) {
        out->sendVideo(i * 33,
                       QByteArray(QByteArray::fromHex("2701") + QByteArray(int(i * 100), char(i))));
        out->sendAudio(i * 33 + 5, QByteArray(QByteArray::fromHex("af01") + QByteArray(20, 'a')));
    }
    // 31 videos are the stored header plus 30 frames; audio has no header here.
    ASSERT_TRUE(waitUntil([&] { return videos.size() == 31 && audios.size() == 30; }));
    // The header sits at index 0, so frame i is found at index i.
    for (quint32 i = 1; i <= 30; ++i) {
        EXPECT_EQ(videos[i].first, i * 33);
        EXPECT_EQ(videos[i].second.size(), qsizetype(2 + i * 100));
    }

    // A second publisher of the same name is refused.
    Stream* dup = rival->createStream();
    QObject::connect(dup, &Stream::statusCode, [&](const QString& c) { rivalCodes << c; });
    dup->publish(QStringLiteral("u1_flv"));
    ASSERT_TRUE(waitUntil([&] { return !rivalCodes.isEmpty(); }));
    EXPECT_EQ(rivalCodes, QStringList{code::PublishBadName});
    EXPECT_EQ(logC.codes,
              (QStringList{code::ConnectSuccess, code::PublishBadName})); // on the connection too

    // Closing the publisher's stream has to tell the player and free the name on the server.
    out->close();
    ASSERT_TRUE(waitUntil([&] { return subCodes.contains(code::PlayUnpublish); }));
    EXPECT_TRUE(app->publishedStreams().isEmpty());
}

// Servers may bundle FLV tags into one aggregate message; a player gets them one by one, with
// timestamps rebased on the message's own.
TEST_P(ClientServer, AggregateMessagesArePlayedTagByTag)
{
    StatusLog log;
    auto c = connected(log);
    Stream* in = c->createStream();
    std::vector<std::pair<int, quint32>> got; // (type, timestamp)
    QObject::connect(in, &Stream::video, [&](quint32 ts, const QByteArray& b) {
        got.emplace_back(9, ts);
        EXPECT_EQ(b, QByteArray("vv"));
    });
    QObject::connect(in, &Stream::audio, [&](quint32 ts, const QByteArray& b) {
        got.emplace_back(8, ts);
        EXPECT_EQ(b, QByteArray("a"));
    });
    in->play(QStringLiteral("agg"));
    // Nobody publishes this name, and the player is listed all the same. Once it is, the play has
    // gone out, so the stream has the id used below.
    ASSERT_TRUE(waitUntil([&] { return app->playerCount(QStringLiteral("agg")) == 1; }));

    // Builds one FLV tag: type, 24-bit body size, timestamp, three zero bytes of stream id, body
    // and a 32-bit back pointer.
    const auto tag = [](quint8 type, quint32 ts, const QByteArray& body) {
        QByteArray t;
        const auto n = quint32(body.size());
        t.append(char(type)).append(char(n >> 16)).append(char(n >> 8)).append(char(n));
        // The low 24 bits of the timestamp come first and the top byte last: 5000 is written as 00
        // 13 88 00.
        t.append(char(ts >> 16)).append(char(ts >> 8)).append(char(ts)).append(char(ts >> 24));
        t.append(3, '\0').append(body);
        // The back pointer counts the 11-byte header and the body but not itself, so the body vv
        // gives 13.
        const quint32 back = n + 11;
        t.append(char(back >> 24))
            .append(char(back >> 16))
            .append(char(back >> 8))
            .append(char(back));
        return t;
    };
    const QByteArray aggregate = tag(9, 5000, "vv") + tag(8, 5010, "a") + tag(9, 5040, "vv");
    app->clients().at(0)->sendMessage(Aggregate, in->id(), 100, VideoStream, aggregate);
    ASSERT_TRUE(waitUntil([&] { return got.size() == 3; }));
    // The message is sent at 100 and its first tag is at 5000, so each tag moves down by 4900:
    // 5010 becomes 110 and 5040 becomes 140.
    EXPECT_EQ(got, (std::vector<std::pair<int, quint32>>{{9, 100}, {8, 110}, {9, 140}}));
}

TEST_P(ClientServer, LimitBreakClosesWithClearError)
{
    Limits small;
    // Enough for the connect to get through, but far below the 5000 characters sent afterwards.
    small.maxMessageLength = 2000;
    server.setLimits(small);
    QStringList faults;
    QObject::connect(&server, &Server::clientFault, [&](const QString& why) { faults << why; });
    StatusLog log;
    auto c = connected(log); // its limits came from the server's settings at accept
    c->call(QStringLiteral("big"), Responder{}, {QString(5000, QLatin1Char('x'))});
    ASSERT_TRUE(waitUntil([&] { return log.codes.size() >= 2; }));
    EXPECT_EQ(log.codes.last(), code::ConnectClosed);
    // Breaking the limit is reported once, even though more of the message may still be arriving.
    ASSERT_EQ(faults.size(), 1);
    EXPECT_TRUE(faults[0].contains(QStringLiteral("over the limit"))) << faults[0].toStdString();

    // The client side bounds what it accepts the same way and says why.
    Limits tiny;
    // The strings in the answer to the connect have to fit into this, while the 1000 characters
    // sent later must not.
    tiny.amf.maxStringBytes = 100;
    Connection d;
    d.setLimits(tiny);
    StatusLog logD;
    logD.attach(d);
    ASSERT_TRUE(d.connectTo(url()));
    ASSERT_TRUE(waitUntil([&] { return !logD.codes.isEmpty(); }));
    ClientObject client;
    client.add(QStringLiteral("chat"), [](const Args&) { return Value(); });
    d.setClient(&client);
    server.setLimits({});
    // The newest client is last in the list, which is the connection with the tight limits.
    app->clients().back()->call(QStringLiteral("chat"), Responder{},
                                {QString(1000, QLatin1Char('y'))});
    ASSERT_TRUE(waitUntil([&] { return logD.codes.size() >= 2; }));
    EXPECT_EQ(logD.codes.last(), code::ConnectClosed);
    // The code is the plain closed one, so the level and the description are what tell the
    // listener about the cause.
    EXPECT_EQ(logD.infos.back()[u"level"].toString(), QStringLiteral("error"));
    EXPECT_FALSE(logD.infos.back()[u"description"].toString().isEmpty());
}

// A peer that goes quiet in the handshake is dropped once the connect timeout passes on the
// process clock.
TEST(ConnectTimeout, ClientGivesUpOnASilentServer)
{
    // Created before the connection, so it is in force when the connect starts and is destroyed
    // after the connection.
    test::ManualClock clock;
    // The system accepts TCP connections for a listening socket, but nothing here reads or
    // answers, so the handshake never moves on.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    Connection c;
    StatusLog log;
    log.attach(c);
    ASSERT_TRUE(c.connectTo(QStringLiteral("rtmp://127.0.0.1:%1/lumo").arg(silent.serverPort())));
    ASSERT_TRUE(waitUntil([&] { return silent.hasPendingConnections(); }));
    // One millisecond short of the timeout; the single millisecond further down completes the
    // 10000.
    clock.advance(9999);
    // The condition never holds, so this just runs the event loop for 50 ms, in which a timeout
    // fired too early would show up.
    waitUntil([] { return false; }, 50);
    EXPECT_TRUE(log.codes.isEmpty());
    clock.advance(1);
    ASSERT_TRUE(waitUntil([&] { return !log.codes.isEmpty(); }));
    EXPECT_EQ(log.codes, QStringList{code::ConnectFailed});
    EXPECT_TRUE(log.infos[0][u"description"].toString().contains(QStringLiteral("10000 ms")));
}

TEST(ConnectTimeout, ServerDropsAClientStuckMidHandshake)
{
    test::ManualClock clock;
    Server server;
    ASSERT_TRUE(server.listen());
    server.addApp(QStringLiteral("lumo"));
    QStringList faults;
    QObject::connect(&server, &Server::clientFault, [&](const QString& why) { faults << why; });
    QTcpSocket raw;
    raw.connectToHost(QHostAddress::LocalHost, server.port());
    ASSERT_TRUE(waitUntil([&] {
        return raw.state() == QAbstractSocket::ConnectedState && server.clientCount() == 1;
    }));
    // C1 is 1536 bytes long, so after 700 of them the server still waits for 836.
    raw.write(QByteArray(1, char(3)) + QByteArray(700, 'x')); // C0 and part of C1, then nothing
    // Gives the server time to read the partial handshake before the clock jumps.
    waitUntil([] { return false; }, 50);
    clock.advance(10000);
    // Checked from the client's end, so the server must really have closed the socket and not
    // merely forgotten the client.
    ASSERT_TRUE(waitUntil([&] { return raw.state() == QAbstractSocket::UnconnectedState; }));
    ASSERT_EQ(faults.size(), 1);
    EXPECT_TRUE(faults[0].contains(QStringLiteral("no connect")));
    EXPECT_EQ(server.clientCount(), 0);
}

// One connection cannot make the server hold streams or shared objects without bound.
TEST_P(ClientServer, ServerBoundsWhatOneConnectionHolds)
{
    Limits limits;
    limits.maxStreams = 3;
    limits.maxSharedObjects = 2;
    server.setLimits(limits);
    QStringList faults;
    QObject::connect(&server, &Server::clientFault, [&](const QString& why) { faults << why; });
    StatusLog log;
    // Connected after setLimits, because a connection takes its limits from the server when it is
    // accepted.
    auto c = connected(log);

    // Four streams against a limit of three: the fourth must never become ready.
    std::vector<Stream*> streams;
    for (int i = 0; i < 4; ++i)
        streams.push_back(c->createStream());
    Value refused;
    // The same command as a plain call, since here a responder can catch the error.
    c->call(QStringLiteral("createStream"),
            Responder{{}, [&](const Value& info) { refused = info; }});
    // Commands are answered in order, so once this fifth request is refused, the fourth has been
    // dealt with as well.
    ASSERT_TRUE(waitUntil([&] { return streams[2]->isReady() && !refused.isUndefined(); }));
    EXPECT_FALSE(streams[3]->isReady());
    EXPECT_EQ(refused[u"code"].toString(), kCallFailed);

    // Replaying or republishing on one stream id keeps one entry.
    for (int i = 0; i < 5; ++i)
        streams[0]->play(QStringLiteral("p%1").arg(i));
    for (int i = 0; i < 5; ++i)
        streams[1]->publish(QStringLiteral("q%1").arg(i));
    Value done;
    app->addMethod(QStringLiteral("sync"), [](ServerClient&, const Args&) { return Value(true); });
    // The answer to this call shows that the server has worked through the ten plays and publishes
    // sent before it.
    c->call(QStringLiteral("sync"), Responder{[&](const Value& v) { done = v; }, {}});
    ASSERT_TRUE(waitUntil([&] { return !done.isUndefined(); }));
    // Each publish on the stream replaced the one before it, so of q0 to q4 only the last remains.
    EXPECT_EQ(app->publishedStreams(), QStringList{QStringLiteral("q4")});
    EXPECT_EQ(app->playerCount(QStringLiteral("p4")), 1);
    EXPECT_EQ(app->playerCount(QStringLiteral("p0")), 0);

    // Deleting a stream makes room for another: the bound is on streams held, not ever made.
    const quint32 freed = streams[2]->id();
    streams[2]->close();
    Stream* again = c->createStream();
    ASSERT_TRUE(waitUntil([&] { return again->isReady(); }));
    // A freed id is not handed out again; the next stream gets a higher one.
    EXPECT_GT(again->id(), freed);

    c->sharedObject(QStringLiteral("a"))->connect();
    c->sharedObject(QStringLiteral("b"))->connect();
    ASSERT_TRUE(waitUntil([&] { return c->sharedObject(QStringLiteral("b"))->isConnected(); }));
    // Two shared objects are allowed, and the refused streams were no fault either. Too many
    // streams only gives an error answer, while a third shared object costs the client its
    // connection.
    EXPECT_TRUE(faults.isEmpty());
    c->sharedObject(QStringLiteral("c"))->connect();
    ASSERT_TRUE(waitUntil([&] { return !faults.isEmpty(); }));
    EXPECT_TRUE(faults[0].contains(QStringLiteral("shared objects")));
    ASSERT_TRUE(waitUntil([&] { return !c->isConnected(); }));
}

// A stream closed before the server gave it an id does not keep that id on the server.
TEST_P(ClientServer, StreamClosedBeforeItsIdFreesIt)
{
    Limits limits;
    // With room for a single stream, an id left behind on the server would make the second request
    // fail.
    limits.maxStreams = 1;
    server.setLimits(limits);
    StatusLog log;
    auto c = connected(log);
    // The event loop does not run between the two calls, so the stream cannot have its id when it
    // is closed.
    c->createStream()->close();
    ASSERT_TRUE(waitUntil([&] { return c->pendingCalls() == 0; })); // the id came back
    Stream* next = c->createStream();
    ASSERT_TRUE(waitUntil([&] { return next->isReady(); }));
    // The abandoned stream did use up id 1, so the next one is 2.
    EXPECT_EQ(next->id(), 2u);
}

TEST_P(ClientServer, StalledPlayerMissesFramesInsteadOfGrowingBuffers)
{
    Limits limits;
    limits.maxQueuedBytes = 1 << 20;
    server.setLimits(limits);
    StatusLog logA, logB;
    auto pub = connected(logA);
    auto sub = connected(logB);
    Stream* out = pub->createStream();
    out->publish(QStringLiteral("cam"));
    Stream* in = sub->createStream();
    int frames = 0;
    QObject::connect(in, &Stream::video, [&](quint32, const QByteArray&) { ++frames; });
    in->play(QStringLiteral("cam"));
    ASSERT_TRUE(waitUntil([&] {
        return app->playerCount(QStringLiteral("cam")) == 1 && app->publishedStreams().size() == 1;
    }));
    // The player stops reading: Qt keeps at most 1 KiB for it and the kernel buffers fill.
    sub->socket()->setReadBufferSize(1024);
    // With its signals blocked, the socket's readyRead no longer reaches the client, so nothing
    // empties the small buffer.
    sub->socket()->blockSignals(true);
    qint64 peak = 0;
    const QByteArray frame(100000, char(0x27));
    for (quint32 i = 0; i < 300; ++i) { // 30 MB
        out->sendVideo(i * 33, frame);
        // A moment of event loop after each frame lets the publisher, the server and the sockets
        // do their work; without it nothing would leave.
        waitUntil([] { return false; }, 1);
        for (ServerClient* c : app->clients())
            peak = qMax(peak, c->queuedBytes());
    }
    // A queue that never grew would mean there was no stall, and the upper bound would prove
    // nothing.
    EXPECT_GT(peak, 0);
    // Two frames are allowed on top of the limit: 1048576 + 200000 = 1248576 bytes, against 30 MB
    // published.
    EXPECT_LT(peak, (1 << 20) + 2 * frame.size());
    // Reading again, it catches up and gets frames again from the next keyframe on.
    sub->socket()->blockSignals(false);
    sub->socket()->setReadBufferSize(0);
    // The signal for data already buffered was lost while signals were blocked, so reading is
    // started by hand.
    QMetaObject::invokeMethod(sub->socket(), "readyRead");
    const int before = frames;
    QByteArray key = frame;
    // The upper four bits of this byte give the frame type: 1 is a keyframe and 2 an inter frame.
    // The lower 7 stands for AVC.
    key[0] = char(0x17);
    ASSERT_TRUE(waitUntil(
        [&] {
            // Sent on every check of the condition, since one keyframe alone could still be
            // dropped while the queue drains.
            out->sendVideo(20000, key);
            // At least 31 frames beyond those counted before, so playback has to keep going and
            // not just start.
            return frames > before + 300 / 10;
        },
        20000));
}

// A publisher whose uplink stalls drops frames instead of queueing them without bound; it
// resumes at a keyframe, and codec configurations always go out.
TEST_P(ClientServer, StalledUplinkMissesFramesInsteadOfGrowingBuffers)
{
    StatusLog logA, logB;
    auto pub = connected(logA);
    auto sub = connected(logB);
    Limits limits;
    limits.maxQueuedBytes = 1 << 20;
    // Set on the publishing client and not on the server, because here the client's own send queue
    // must stay bounded.
    pub->setLimits(limits);
    Stream* out = pub->createStream();
    out->publish(QStringLiteral("cam"));
    ASSERT_TRUE(waitUntil([&] { return app->publishedStreams().contains(QStringLiteral("cam")); }));
    const QByteArray avcHeader = QByteArray::fromHex("1700000000014d401fffe1");
    out->sendVideo(0, avcHeader);
    Stream* in = sub->createStream();
    std::vector<std::pair<quint32, QByteArray>> got;
    // Sixteen bytes are enough to tell the 11-byte codec configuration from a picture, and the
    // large frames need not be kept.
    QObject::connect(in, &Stream::video,
                     [&](quint32 ts, const QByteArray& b) { got.emplace_back(ts, b.left(16)); });
    in->play(QStringLiteral("cam"));
    ASSERT_TRUE(waitUntil([&] { return got.size() == 1; }));

    // The publisher connected first, so index 0 is its server side. This local name hides the
    // fixture's server for the rest of the test.
    ServerClient* server = app->clients().at(0);
    server->socket()->setReadBufferSize(1024);
    server->socket()->blockSignals(true);
    QByteArray inter(100000, char(0x27));
    // A second byte of 1 marks picture data. With 0 the frame would pass for codec configuration,
    // which is not dropped.
    inter[1] = 1;
    QByteArray key = inter;
    key[0] = char(0x17);
    qint64 peak = 0;
    quint32 ts = 0;
    for (int i = 0; i < 300; ++i) { // 30 MB
        // In the middle of the stall, at 151 * 33 = 4983 ms, a codec configuration takes the place
        // of a picture and has to get through a full queue.
        out->sendVideo(ts += 33, i == 150 ? avcHeader : inter);
        waitUntil([] { return false; }, 1);
        peak = qMax(peak, pub->socket()->bytesToWrite());
    }
    // Shows that the queue really filled up, without which the bound below would mean little.
    EXPECT_GT(peak, limits.maxQueuedBytes / 2);
    EXPECT_LT(peak, limits.maxQueuedBytes + 2 * inter.size());

    server->socket()->blockSignals(false);
    server->socket()->setReadBufferSize(0);
    QMetaObject::invokeMethod(server->socket(), "readyRead");
    // With the backlog gone, a full queue can no longer be the reason for dropping the next frame.
    ASSERT_TRUE(waitUntil([&] { return pub->socket()->bytesToWrite() == 0; }));
    out->sendVideo(ts += 33, inter); // still waiting for a keyframe: dropped
    out->sendVideo(ts += 33, key);
    const quint32 last = ts += 33;
    out->sendVideo(last, inter);
    ASSERT_TRUE(waitUntil([&] { return got.back().first == last; }));
    int headers = 0;
    // Starts at 1 because entry 0 is the configuration delivered on play, and each entry is
    // compared with the one before.
    for (size_t i = 1; i < got.size(); ++i) {
        // Configurations go out during a gap too, so they are left out of the keyframe check.
        const bool header = got[i].second == avcHeader;
        headers += header;
        // A frame after a gap opens a new group of pictures.
        if (!header && got[i].first != got[i - 1].first + 33) {
            EXPECT_EQ(got[i].second[0], char(0x17))
                << "frame at " << got[i].first << " after " << got[i - 1].first;
        }
    }
    EXPECT_EQ(headers, 1); // the one sent mid-stall; the first reached the player on play
    // The last entry is the closing inter frame, so the one before it must be the keyframe that
    // ended the gap.
    EXPECT_EQ(got[got.size() - 2].second[0], char(0x17));
    // With the first header, the 300 of the stall and the three after it, 304 messages were sent.
    // Fewer than 300 received means that frames were dropped.
    EXPECT_LT(got.size(), 300u);
}

// The publisher is told when more media than its buffer time is waiting to go out, and again once
// that has drained.
TEST_P(ClientServer, PublisherBufferReportsFullThenEmpty)
{
    StatusLog log;
    auto pub = connected(log);
    Stream* out = pub->createStream();
    QStringList codes;
    QObject::connect(out, &Stream::statusCode, [&](const QString& c) { codes << c; });
    out->setBufferTime(1000);
    out->publish(QStringLiteral("cam"));
    ASSERT_TRUE(waitUntil([&] { return codes.contains(code::PublishStart); }));
    // Frames that go out as fast as they come never fill the buffer.
    const QByteArray frame(20000, char(0x27));
    quint32 ts = 0;
    // 60 frames of 33 ms are 1980 ms of media, almost twice the buffer time. Counting media sent
    // instead of media waiting would report a full buffer here.
    for (int i = 0; i < 60; ++i, ts += 33) {
        out->sendVideo(ts, frame);
        waitUntil([] { return false; }, 1);
    }
    EXPECT_FALSE(codes.contains(code::BufferFull));

    // The server stops reading: the uplink "stalls" and more than a second of media waits.
    ServerClient* server = app->clients().at(0);
    server->socket()->setReadBufferSize(1024);
    server->socket()->blockSignals(true);
    const QByteArray big(100000, char(0x27));
    // The timestamps carry on from the first loop. The loop ends as soon as the buffer is full,
    // and 600 frames only cap it.
    for (int i = 0; i < 600 && !codes.contains(code::BufferFull); ++i, ts += 33) {
        out->sendVideo(ts, big);
        waitUntil([] { return false; }, 1);
    }
    ASSERT_TRUE(codes.contains(code::BufferFull));
    EXPECT_FALSE(codes.contains(code::BufferEmpty));

    server->socket()->blockSignals(false);
    server->socket()->setReadBufferSize(0);
    QMetaObject::invokeMethod(server->socket(), "readyRead");
    ASSERT_TRUE(waitUntil([&] { return codes.contains(code::BufferEmpty); }, 10000));
    // Full is reported once for the whole stall and not for every frame sent during it.
    EXPECT_EQ(codes.count(code::BufferFull), 1);
}

// A bare server made of the wire layer alone, to see the control messages a client sends:
// it answers connect and createStream and records everything else.
class BareServer {
public:
    // Connects the parts: the socket feeds read(), the session passes whole messages to
    // onMessage() and writes its output back to the socket. It serves a single client, since the
    // handshake and session state are not reset for another.
    BareServer()
    {
        EXPECT_TRUE(m_tcp.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&m_tcp, &QTcpServer::newConnection, [this] {
            m_socket = m_tcp.nextPendingConnection();
            QObject::connect(m_socket, &QTcpSocket::readyRead, [this] { read(); });
        });
        // The socket is null until a client has connected, so nothing may be sent through the
        // session before that.
        m_session.setWriter([this](QByteArrayView b) { m_socket->write(b.data(), b.size()); });
        m_session.setHandler([this](Message& m) { onMessage(m); });
    }
    quint16 port() const { return m_tcp.serverPort(); }
    Session& session() { return m_session; }
    // UserControl bodies as (event, value, extra); extra is -1 when absent.
    std::vector<std::tuple<int, quint32, qint64>> userControls;

private:
    // One read can hold the end of the handshake and the first message together. The handshake
    // takes its part and the remainder goes to the session in the same call.
    void read()
    {
        QByteArray in = m_socket->readAll();
        // This is only a view into the bytes just read, so they must stay alive until the session
        // has been fed.
        QByteArrayView rest(in);
        if (!m_handshake.done()) {
            QByteArray reply;
            rest = rest.sliced(m_handshake.feed(rest, reply));
            m_socket->write(reply);
        }
        if (!rest.isEmpty()) {
            ASSERT_TRUE(m_session.feed(rest)) << m_session.error().toStdString();
        }
    }
    // Records user control messages and answers the two commands a client needs to get a stream.
    // Other commands, such as play, are decoded but get no reply.
    void onMessage(Message& m)
    {
        const auto* p = reinterpret_cast<const uchar*>(m.payload.constData());
        const auto be32 = [](const uchar* x) {
            return quint32(x[0]) << 24 | quint32(x[1]) << 16 | x[2] << 8 | x[3];
        };
        // The body is big-endian: a 2-byte event and a 4-byte value, with a second 4-byte value
        // only when there are at least 10 bytes.
        if (m.type == UserControl && m.payload.size() >= 6)
            userControls.emplace_back(p[0] << 8 | p[1], be32(p + 2),
                                      m.payload.size() >= 10 ? qint64(be32(p + 6)) : qint64(-1));
        if (m.type != CommandAmf0 && m.type != CommandAmf3)
            return;
        auto command = decodeCommand(m.payload, m.type == CommandAmf3, {});
        ASSERT_TRUE(command.ok());
        Command answer;
        answer.name = QStringLiteral("_result");
        // The client finds the waiting call by this number, so it is copied from the request.
        answer.transactionId = command->transactionId;
        if (command->name == QLatin1String("connect"))
            answer.args = {statusInfo(QStringLiteral("status"), code::ConnectSuccess)};
        else if (command->name == QLatin1String("createStream"))
            answer.args = {7.0};
        else
            return;
        QByteArray payload;
        // Answers are written in AMF0 whichever encoding the command came in.
        ASSERT_TRUE(encodeCommand(answer, Encoding::Amf0, payload).ok());
        m_session.send(CommandAmf0, 0, 0, CommandStream, payload);
    }

    QTcpServer m_tcp;
    QTcpSocket* m_socket = nullptr;
    Handshake m_handshake{Handshake::Role::Server};
    Session m_session;
};

// A player tells the server its buffer time for its stream id when it plays and whenever the
// time changes.
TEST(BufferTime, PlayerSendsSetBufferLengthForItsStream)
{
    BareServer server;
    Connection c;
    ASSERT_TRUE(c.connectTo(QStringLiteral("rtmp://127.0.0.1:%1/lumo").arg(server.port())));
    ASSERT_TRUE(waitUntil([&] { return c.isConnected(); }));
    Stream* s = c.createStream();
    s->setBufferTime(1500); // before the id is known: sent with the play
    s->play(QStringLiteral("u1"));
    // The bare server gives every stream the id 7, so that is the id the events below must name.
    ASSERT_TRUE(waitUntil([&] { return s->isReady() && !server.userControls.empty(); }));
    s->setBufferTime(300);
    ASSERT_TRUE(waitUntil([&] { return server.userControls.size() >= 2; }));
    using Event = std::tuple<int, quint32, qint64>;
    // The whole list is compared, so the time set before the play must be sent exactly once.
    EXPECT_EQ(server.userControls, (std::vector<Event>{Event{SetBufferLength, 7, 1500},
                                                       Event{SetBufferLength, 7, 300}}));
}

// The server's pings are answered with their timestamp over a real connection.
TEST(Ping, ConnectionAnswersTheServersPing)
{
    BareServer server;
    Connection c;
    ASSERT_TRUE(c.connectTo(QStringLiteral("rtmp://127.0.0.1:%1/lumo").arg(server.port())));
    ASSERT_TRUE(waitUntil([&] { return c.isConnected(); }));
    // Four different bytes with the top bit set, so a wrong byte order or a signed conversion
    // would change the value.
    server.session().sendUserControl(PingRequest, 0xA1B2C3D4);
    using Event = std::tuple<int, quint32, qint64>;
    ASSERT_TRUE(waitUntil([&] { return !server.userControls.empty(); }));
    // The answer repeats the value and adds nothing after it, hence the -1.
    EXPECT_EQ(server.userControls, (std::vector<Event>{Event{PingResponse, 0xA1B2C3D4, -1}}));
}

// Each TEST_P of the fixture runs once per encoding and shows it in its name; the plain TESTs run
// once, with the connection's default.
INSTANTIATE_TEST_SUITE_P(Encodings, ClientServer, ::testing::Values(Encoding::Amf0, Encoding::Amf3),
                         [](const auto& info) {
                             return info.param == Encoding::Amf0 ? "Amf0" : "Amf3";
                         });

} // namespace
} // namespace zb::rtmp
