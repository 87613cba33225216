// The stand-in program's RTMP side as a client reaches it: the addresses in its runtime
// configuration, the main connect, and the script lines that drop, reject and push.

#include "Wait.h"
#include "platform/rtmp/Connection.h"

#include <csignal>

#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using zb::amf::Value;
using zb::test::waitUntil;

namespace {

class StandinRtmpTest : public ::testing::Test {
protected:
    // Starts the server once, before the first test. Failures here are not reported on the spot:
    // s_config stays null, and SetUp() then fails the test.
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        s_process = new QProcess;
        // Port 0 lets the system pick a free port, so the address is known only from the
        // configuration read below.
        s_process->start(QStringLiteral(ZB_STANDIN),
                         {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                          QStringLiteral("--info"), s_dir->filePath(QStringLiteral("info"))});
        // Must exist before waitForOutput(), which appends to it.
        s_out = new QByteArray;
        // The files below are read once with no retry, so the server has to announce itself first.
        waitForOutput("\"event\":\"listening\"");
        // Two steps lead to the configuration: the info file holds nothing but the path of the
        // configuration file, and trimmed() removes the line end around that path.
        QFile info(s_dir->filePath(QStringLiteral("info")));
        if (info.open(QIODevice::ReadOnly)) {
            QFile config(QString::fromUtf8(info.readAll().trimmed()));
            if (config.open(QIODevice::ReadOnly))
                s_config = new QJsonObject(QJsonDocument::fromJson(config.readAll()).object());
        }
    }
    // Ends the process before its directory is deleted, as QTemporaryDir removes the files on
    // destruction.
    static void TearDownTestSuite()
    {
        // A test may already have ended the process. QProcess then gives 0 as the process id, and
        // kill() with 0 would signal the whole process group, the test runner included.
        if (s_process->state() != QProcess::NotRunning) {
            ::kill(pid_t(s_process->processId()), SIGKILL);
            s_process->waitForFinished(5000);
        }
        delete s_process;
        delete s_dir;
        delete s_config;
        delete s_out;
    }

    // Wires the recorders before a test connects, so that no early status or call is missed. It
    // runs ahead of SetUp(), and therefore must not rely on s_config.
    StandinRtmpTest()
    {
        main.setObjectEncoding(zb::rtmp::Encoding::Amf3);
        main.setClient(&client);
        QObject::connect(&main, &zb::rtmp::Connection::statusCode, &main,
                         [this](const QString& c) { codes.append(c); });
        // These are the client methods the server may call in these tests. They share one
        // recorder: calls keeps the order and the repeats, lastArgs just the latest arguments
        // under a name.
        for (const char* name : {"connectedToAms", "loginned", "authError", "scriptedCall",
                                 "updateCoinsAndExp", "responseFMS"}) {
            const QString method = QString::fromLatin1(name);
            // The name is captured by value because the handler outlives the loop iteration.
            client.add(method, [this, method](const zb::rtmp::Args& a) {
                calls.append(method);
                lastArgs[method] = a;
                return Value();
            });
        }
    }

    // Stops a test before its body when the server never started or has since exited; in the
    // second case its error output goes into the failure message.
    void SetUp() override
    {
        ASSERT_TRUE(s_config) << "the stand-in did not start";
        ASSERT_EQ(s_process->state(), QProcess::Running)
            << s_process->readAllStandardError().constData();
    }

    // Everything the stand-in printed so far contains `text`, waiting for it a while. The
    // event loop runs meanwhile, so the test's own connections keep talking.
    static bool waitForOutput(const QByteArray& text, int ms = 15000)
    {
        return waitUntil(
            [&] {
                // Output is added to what earlier waits read, so text that is already in s_out
                // satisfies the wait at once. Clear s_out first when only new output should count.
                s_out->append(s_process->readAllStandardOutput());
                return s_out->contains(text);
            },
            ms);
    }

    // Sends one script line and returns the stand-in's acknowledgement.
    static QJsonObject script(const QByteArray& line)
    {
        // Without this an acknowledgement of an earlier line would match at once. It also drops
        // log lines gathered so far, so check those before calling script().
        s_out->clear();
        s_process->write(line + '\n');
        // On a timeout the caller gets an empty object. Its missing "ok" reads as false with
        // toBool(), but as true with toBool(true), which the tests for refused lines use so that
        // silence does not pass for a refusal.
        if (!waitForOutput("\"event\":\"script\""))
            return {};
        for (const QByteArray& l : s_out->split('\n')) {
            // A line that is not a JSON object parses to an empty one, whose event is an empty
            // string, so it is skipped.
            const QJsonObject o = QJsonDocument::fromJson(l).object();
            if (o.value(QStringLiteral("event")).toString() == u"script")
                return o;
        }
        return {};
    }

    // Looks up one value two levels deep. A missing section or key gives an undefined value, which
    // reads as an empty string or 0. It dereferences s_config, so SetUp() must have passed.
    static QJsonValue config(const char* section, const char* key)
    {
        return s_config->value(QLatin1String(section)).toObject().value(QLatin1String(key));
    }

    static QString url(const char* role, const char* path)
    {
        return QStringLiteral("rtmp://") + config("hosts", role).toString() + u':' +
               QString::number(config("ports", role).toInt()) + QLatin1String(path);
    }

    // A connect argument the server accepts. Its session is null, so connecting with it does not
    // log in; a test that wants that replaces the field.
    static Value goodConnectObject()
    {
        return Value::object({{QStringLiteral("langGroup"), Value("en")},
                              {QStringLiteral("session"), Value::null()},
                              {QStringLiteral("gen"), Value(49.0)},
                              {QStringLiteral("launcPlatform"), Value("and")}});
    }

    // Connects main and waits for either outcome, so a rejection ends the wait as soon as it
    // arrives. The result is true only when the connection is up.
    bool connectMain()
    {
        // A rejection left from an earlier attempt would otherwise end the wait before the new
        // attempt is decided.
        codes.clear();
        main.connectTo(url("media", "/lumo/nolt"), {goodConnectObject()});
        return waitUntil([&] {
                   return main.isConnected() || codes.contains(zb::rtmp::code::ConnectRejected);
               }) &&
               main.isConnected();
    }

    // The test framework builds a new fixture object for each test, so these members start out
    // unconnected and empty.
    zb::rtmp::Connection main;
    zb::rtmp::ClientObject client;
    QStringList codes;
    QStringList calls;
    QHash<QString, zb::rtmp::Args> lastArgs;

    // Shared by the whole suite and owned by it: created in SetUpTestSuite() and deleted in
    // TearDownTestSuite(). They are pointers so that nothing is built before the suite starts.
    static inline QTemporaryDir* s_dir = nullptr;
    static inline QProcess* s_process = nullptr;
    static inline QJsonObject* s_config = nullptr;
    static inline QByteArray* s_out = nullptr;
};

TEST_F(StandinRtmpTest, ConfigurationNamesOneRtmpServerForEveryApp)
{
    const int port = config("ports", "media").toInt();
    EXPECT_GT(port, 0);
    // 1935 is the usual RTMP port; a different one shows that the configuration carries the port
    // really bound.
    EXPECT_NE(port, 1935);
    EXPECT_EQ(config("ports", "stream").toInt(), port);
    EXPECT_EQ(config("hosts", "media").toString(), u"127.0.0.1");
    EXPECT_EQ(config("hosts", "stream").toString(), u"127.0.0.1");
    // This entry holds host and port in one string, unlike the other hosts, whose port stands
    // under "ports".
    EXPECT_EQ(config("hosts", "localMedia").toString(),
              QStringLiteral("127.0.0.1:") + QString::number(port));
    for (const char* role : {"previewer", "claimer"}) {
        EXPECT_EQ(config("hosts", role).toString(), u"127.0.0.1") << role;
        EXPECT_EQ(config("ports", role).toInt(), port) << role;
    }
}

// Covers two connects in a row: one without a session, whose log entry is compared in full, and
// one with a session, which must show up in the log only as a hash.
TEST_F(StandinRtmpTest, MainConnectGetsConnectedToAmsAndIsLoggedWithoutItsSession)
{
    // From here to the end of the test s_out is not cleared again, so the checks below see the log
    // of both connections.
    s_out->clear();
    ASSERT_TRUE(connectMain());
    ASSERT_TRUE(waitUntil([&] { return calls.contains(QStringLiteral("connectedToAms")); }));
    EXPECT_TRUE(lastArgs[QStringLiteral("connectedToAms")].at(0)[u"getTime"].isNumber());
    ASSERT_TRUE(waitForOutput("\"event\":\"rtmpConnect\""));
    // This compares raw text, so the order of the keys and the lack of spaces matter. The encoding
    // 3 is the Amf3 set in the constructor, and the null session is logged as an empty string.
    EXPECT_TRUE(s_out->contains(
        R"({"app":"lumo","event":"rtmpConnect","fault":"","instance":"nolt","objectEncoding":3,"session":""})"))
        << s_out->constData();

    // A session in the connect object logs in, but never reaches the log.
    zb::rtmp::Connection second;
    // A separate client object keeps the second connection's answers out of calls and lastArgs.
    zb::rtmp::ClientObject answers;
    bool loggedIn = false;
    answers.add(QStringLiteral("loginned"), [&](const zb::rtmp::Args&) {
        loggedIn = true;
        return Value();
    });
    second.setObjectEncoding(zb::rtmp::Encoding::Amf3);
    second.setClient(&answers);
    Value withSession = goodConnectObject();
    // Replaces the null session, which is what makes the server answer this connect with
    // "loginned".
    withSession.asObject()->insert(QStringLiteral("session"), Value("sess-user-1"));
    second.connectTo(url("media", "/lumo/nolt"), {withSession});
    ASSERT_TRUE(waitUntil([&] { return loggedIn; }));
    second.call(QStringLiteral("justLogin"), {},
                {Value("sess-user-1"), Value(false), Value("and")});
    // The log-in entry has to be in s_out before the absence of the session means anything.
    ASSERT_TRUE(waitForOutput(R"("name":"justLogin")"));
    EXPECT_FALSE(s_out->contains("sess-user-1"));
    // Only its fingerprint, on the connect and on the log-in with its mode.
    const QByteArray field =
        QByteArray(R"("session":"sha256:)") +
        QCryptographicHash::hash("sess-user-1", QCryptographicHash::Sha256).toHex().left(16) + '"';
    // One match comes from the connect and one from justLogin. The field ends in a quote, so a
    // hash logged with more than 16 hex digits would not match.
    EXPECT_EQ(s_out->count(field), 2) << s_out->constData();
    EXPECT_TRUE(s_out->contains(R"("mode":"and")")) << s_out->constData();
}

// Sends a string, a number and a nested object through the script and checks that they arrive in
// order with their types.
TEST_F(StandinRtmpTest, ScriptedPushArrivesWithItsArguments)
{
    ASSERT_TRUE(connectMain());
    const QJsonObject ack = script(
        R"({"rtmp":{"op":"push","name":"scriptedCall","args":["x",7,{"k":[true,null]}],"unchecked":true}})");
    // Checked before waiting for the call, so a refused line fails with the server's own error
    // text.
    ASSERT_TRUE(ack.value(QStringLiteral("ok")).toBool())
        << QJsonDocument(ack).toJson().constData();
    ASSERT_TRUE(waitUntil([&] { return calls.contains(QStringLiteral("scriptedCall")); }));
    const zb::rtmp::Args& args = lastArgs[QStringLiteral("scriptedCall")];
    ASSERT_EQ(args.size(), 3u);
    EXPECT_EQ(args[0].toString(), u"x");
    EXPECT_EQ(args[1].toInteger(), 7);
    EXPECT_TRUE(args[2][u"k"].isArray());
}

// A scenario pushes only what the client object takes, unless it says it means a bad one.
TEST_F(StandinRtmpTest, ScriptedPushesAndMessagesAreCheckedAgainstTheCatalogue)
{
    ASSERT_TRUE(connectMain());
    // The first push is right and the second has the string "5" where an int belongs. The error
    // names the argument by a number that starts at 1.
    const QJsonObject refused =
        script(R"({"rtmp":[{"op":"push","name":"updateCoinsAndExp","args":[5,6]},)"
               R"({"op":"push","name":"updateCoinsAndExp","args":["5",6]}]})");
    // The default of true makes a missing acknowledgement fail here.
    EXPECT_FALSE(refused.value(QStringLiteral("ok")).toBool(true));
    EXPECT_TRUE(refused.value(QStringLiteral("error"))
                    .toString()
                    .contains(u"updateCoinsAndExp: argument 1 (coins): wants an int"))
        << QJsonDocument(refused).toJson().constData();
    // The message carries "id" where "iid" is wanted, and the error names the missing key.
    const QJsonObject badMessage =
        script(R"({"rtmp":{"op":"message","type":"wantBeFriend","id":"b1"}})");
    EXPECT_TRUE(badMessage.value(QStringLiteral("error")).toString().contains(u"\"iid\" missing"))
        << QJsonDocument(badMessage).toJson().constData();

    // The last push breaks the same rule as the refused one and also lacks its second argument,
    // but is marked unchecked, so the line is accepted.
    ASSERT_TRUE(
        script(R"({"rtmp":[{"op":"push","name":"updateCoinsAndExp","args":[5,6]},)"
               R"({"op":"message","type":"wantBeFriend","iid":"b1"},)"
               R"({"op":"push","name":"updateCoinsAndExp","args":["5"],"unchecked":true}]})")
            .value(QStringLiteral("ok"))
            .toBool());
    // Both pushes in the accepted line count: the one with [5,6] and the unchecked one with ["5"].
    ASSERT_TRUE(waitUntil([&] { return calls.count(QStringLiteral("updateCoinsAndExp")) == 2; }));
    ASSERT_TRUE(waitUntil([&] { return calls.contains(QStringLiteral("responseFMS")); }));
    const Value message = lastArgs[QStringLiteral("responseFMS")].at(0);
    EXPECT_EQ(message[u"type"].toString(), u"wantBeFriend");
    EXPECT_EQ(message[u"iid"].toString(), u"b1");
    // lastArgs keeps the latest call, so this is the unchecked push, whose string arrived
    // unchanged.
    EXPECT_EQ(lastArgs[QStringLiteral("updateCoinsAndExp")].at(0).toString(), u"5");
}

// Calls a server command with an argument of the wrong type, then a right call and an unknown
// command, and follows the fault count in the log.
TEST_F(StandinRtmpTest, CommandOutsideTheCatalogueIsLoggedAsAFaultWithACount)
{
    ASSERT_TRUE(connectMain());
    s_out->clear();
    main.call(QStringLiteral("goInRoom"), {}, {Value::integer(7)});
    ASSERT_TRUE(waitForOutput(R"("event":"catalogueFault")")) << s_out->constData();
    QJsonObject fault;
    // Picks the fault out of the other log lines; if several are present, the last one wins.
    for (const QByteArray& l : s_out->split('\n')) {
        const QJsonObject o = QJsonDocument::fromJson(l).object();
        if (o.value(QStringLiteral("event")).toString() == u"catalogueFault")
            fault = o;
    }
    EXPECT_EQ(fault.value(QStringLiteral("app")).toString(), u"lumo");
    EXPECT_EQ(fault.value(QStringLiteral("command")).toString(), u"goInRoom");
    EXPECT_EQ(fault.value(QStringLiteral("fault")).toString(),
              u"argument 1 (room): wants an id or null, got the number 7");
    // The process is shared with other tests, so the count need not start at 1 here. It serves as
    // the base for the next check.
    const int count = fault.value(QStringLiteral("count")).toInt();
    EXPECT_GE(count, 1);

    s_out->clear();
    main.call(QStringLiteral("goInRoom"), {}, {Value("b00000000000000000000000000000b1")});
    main.call(QStringLiteral("noSuchCommand"), {});
    ASSERT_TRUE(waitForOutput(R"("fault":"unknown command")")) << s_out->constData();
    // With a first count of 1 this looks for "count":2.
    EXPECT_TRUE(s_out->contains(QByteArray(R"("count":)" + QByteArray::number(count + 1))))
        << "the right goInRoom counts no fault: " << s_out->constData();
}

// Opens a second connection beside main, then drops the two one after the other by name.
TEST_F(StandinRtmpTest, ScriptedDropClosesOnlyTheConnectionNamed)
{
    ASSERT_TRUE(connectMain());
    zb::rtmp::Connection live;
    QStringList liveCodes;
    QObject::connect(&live, &zb::rtmp::Connection::statusCode, &live,
                     [&](const QString& c) { liveCodes.append(c); });
    live.connectTo(url("stream", "/lumo_live/_definst_"));
    ASSERT_TRUE(waitUntil([&] { return live.isConnected(); }));

    ASSERT_TRUE(script(R"({"rtmp":{"op":"drop","connection":"stream"}})")
                    .value(QStringLiteral("ok"))
                    .toBool());
    // Waiting for the close on live first gives the check on main its meaning: by then the drop
    // has been carried out.
    ASSERT_TRUE(waitUntil([&] { return liveCodes.contains(zb::rtmp::code::ConnectClosed); }));
    EXPECT_TRUE(main.isConnected());

    ASSERT_TRUE(script(R"({"rtmp":{"op":"drop","connection":"main"}})")
                    .value(QStringLiteral("ok"))
                    .toBool());
    ASSERT_TRUE(waitUntil([&] { return codes.contains(zb::rtmp::code::ConnectClosed); }));
}

TEST_F(StandinRtmpTest, ScriptedRejectRefusesTheNextConnectOnly)
{
    // The rejection is armed before connecting, as it applies to the next connect.
    ASSERT_TRUE(
        script(R"({"rtmp":{"op":"reject","count":1}})").value(QStringLiteral("ok")).toBool());
    EXPECT_FALSE(connectMain());
    // connectMain() also returns false on a timeout; the code shows that it was a rejection.
    EXPECT_TRUE(codes.contains(zb::rtmp::code::ConnectRejected));
    // Ends the refused attempt before main is used again.
    main.close();
    EXPECT_TRUE(connectMain());
}

// A line with a bad RTMP operation is refused whole: the good operation before the bad one
// does not run either.
TEST_F(StandinRtmpTest, BadOperationRefusesTheWholeLine)
{
    // The reject is valid by itself, while "all" is not a connection that drop takes. The connect
    // at the end would be refused if the reject had been carried out.
    const QJsonObject ack =
        script(R"({"rtmp":[{"op":"reject"},{"op":"drop","connection":"all"}]})");
    EXPECT_FALSE(ack.value(QStringLiteral("ok")).toBool(true));
    EXPECT_TRUE(ack.value(QStringLiteral("error")).toString().contains(u"drop"));
    EXPECT_TRUE(connectMain());
}

// Defined last, as it ends the suite's process: it stops by its PID on a plain termination signal.
TEST_F(StandinRtmpTest, StopsByItsPid)
{
    // Read before the signal, since QProcess gives 0 once the process has ended. The check for a
    // positive value also keeps kill() from addressing a process group.
    const qint64 pid = s_process->processId();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid_t(pid), SIGTERM), 0);
    ASSERT_TRUE(s_process->waitForFinished(5000));
    // QProcess reports an end by signal as CrashExit, so this shows that the process did not turn
    // the signal into a normal exit.
    EXPECT_EQ(s_process->exitStatus(), QProcess::CrashExit); // ended by the signal
    // Nothing listens on its port any more.
    codes.clear();
    // The configuration is still in memory, so the old address can be tried again. With no
    // listener the attempt must end in ConnectFailed, not in a rejection, which would need a
    // server to answer.
    main.connectTo(url("media", "/lumo/nolt"), {goodConnectObject()});
    ASSERT_TRUE(waitUntil([&] { return !codes.isEmpty(); }));
    EXPECT_EQ(codes, QStringList{zb::rtmp::code::ConnectFailed});
}

} // namespace

// Follows a session across both protocols: it is issued over HTTPS and then used for a log-in over
// RTMP.
TEST_F(StandinRtmpTest, SessionFromTheSignInEndpointLogsInOnTheMediaServer)
{
    // A guest trades its device id for a session at /oauth, as the launcher does.
    const QString device = QStringLiteral("0123456789abcdef0123456789abcdef");
    // For a guest the access token and the device id are the same value.
    QNetworkRequest req(
        QUrl(QStringLiteral("https://") + config("hosts", "platform").toString() +
             QStringLiteral("/oauth/gu?client_id=lumo&v=3.1.4&mode=gp&response_type=session"
                            "&redirect_uri=urn:x-qlr:json&locale=en&access_token=") +
             device + QStringLiteral("&device_id=") + device));
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // Adds the test's CA to the default ones; without it the TLS handshake with the server would
    // fail.
    tls.addCaCertificates(QSslCertificate::fromPath(config("tls", "caFile").toString()));
    req.setSslConfiguration(tls);
    QNetworkAccessManager nam;
    QNetworkReply* reply = nam.get(req);
    ASSERT_TRUE(waitUntil([&] { return reply->isFinished(); }));
    // A missing level in the JSON gives an empty string in the end, which the assertion below
    // catches.
    const QString session = QJsonDocument::fromJson(reply->readAll())
                                .object()
                                .value(QStringLiteral("result"))
                                .toObject()
                                .value(QStringLiteral("session_id"))
                                .toString();
    reply->deleteLater();
    ASSERT_FALSE(session.isEmpty());

    ASSERT_TRUE(connectMain());
    // Connecting has already recorded calls; only answers to justLogin should count from here.
    calls.clear();
    main.call(QStringLiteral("justLogin"), {}, {Value(session), Value(false), Value("and")});
    // Waiting for either answer lets a refused log-in fail at once, with the received calls in the
    // message.
    ASSERT_TRUE(waitUntil([&] {
        return calls.contains(QStringLiteral("loginned")) ||
               calls.contains(QStringLiteral("authError"));
    }));
    ASSERT_TRUE(calls.contains(QStringLiteral("loginned"))) << qPrintable(calls.join(u' '));
    const Value info = lastArgs[QStringLiteral("loginned")].at(0)[u"userInfo"];
    EXPECT_FALSE(info[u"iid"].toString().isEmpty());
    EXPECT_LT(info[u"iid"].toString().size(), 32)
        << "a guest's id is shorter than a registered one";
}
