// The stand-in as its clients see it: TLS through the test CA only, the JSON-RPC call,
// the signed module at the address the reply names, and the static locale files.

#include "launcher/ModuleSignature.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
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

namespace {

struct Answer {
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int status = 0;
    QByteArray body;
};

class StandinTest : public ::testing::Test {
protected:
    // Starts the server on a port the system picks and loads its configuration. A failure leaves
    // s_config null, which SetUp() turns into a failed test.
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        s_process = new QProcess;
        s_process->start(QStringLiteral(ZB_STANDIN),
                         {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                          QStringLiteral("--info"), s_dir->filePath(QStringLiteral("info"))});
        QByteArray out;
        QDeadlineTimer deadline(15000);
        // The first complete line of output serves as the sign that the server is up. The wait is
        // cut into short slices so that the deadline of 15 seconds is checked in between.
        while (!out.contains('\n') && !deadline.hasExpired()) {
            s_process->waitForReadyRead(50);
            out += s_process->readAllStandardOutput();
        }
        QFile info(s_dir->filePath(QStringLiteral("info")));
        if (info.open(QIODevice::ReadOnly)) {
            // The info file contains the path of the configuration, not the configuration itself.
            QFile config(QString::fromUtf8(info.readAll().trimmed()));
            if (config.open(QIODevice::ReadOnly))
                s_config = new QJsonObject(QJsonDocument::fromJson(config.readAll()).object());
        }
    }
    // Asks the process to end and kills it if it has not done so in five seconds. The directory
    // goes after the process that uses it.
    static void TearDownTestSuite()
    {
        s_process->terminate();
        if (!s_process->waitForFinished(5000))
            s_process->kill();
        delete s_process;
        delete s_dir;
        delete s_config;
    }

    void SetUp() override { ASSERT_TRUE(s_config) << "the stand-in did not start"; }

    // Reads a string by section and key joined with a dot: "tls.caFile" is the key caFile in the
    // section tls. The dot is required, as parts[1] is read without a check, and a value that is
    // not a string comes back empty.
    static QString value(const char* path)
    {
        const QStringList parts = QString::fromLatin1(path).split(u'.');
        return s_config->value(parts[0]).toObject().value(parts[1]).toString();
    }

    // Sends one request and runs the event loop until the reply is finished or ten seconds have
    // passed. The path starts with a slash and brings its own query and percent-encoding. With
    // trustCa false the test's CA is left out, so the handshake is expected to fail.
    Answer ask(const QByteArray& method, const QString& path, const QByteArray& body = {},
               bool trustCa = true)
    {
        QNetworkRequest req(QUrl(QStringLiteral("https://") + value("hosts.platform") + path));
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        // Set on this request alone; the default configuration of the program is not changed.
        if (trustCa)
            tls.addCaCertificates(QSslCertificate::fromPath(value("tls.caFile")));
        req.setSslConfiguration(tls);
        req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        // A manager of its own per trust setting: connections are pooled per host.
        QNetworkAccessManager& nam = trustCa ? m_nam : m_untrusting;
        QNetworkReply* reply = nam.sendCustomRequest(req, method, body);
        QDeadlineTimer deadline(10000);
        while (!reply->isFinished() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        // Everything is copied out before the reply is released. The status is 0 when no HTTP
        // response came, as after a failed handshake. An HTTP error such as 404 sets error too, so
        // the tests on such replies compare status.
        Answer a{reply->error(), reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                 reply->readAll()};
        reply->deleteLater();
        return a;
    }

    // Changes the running stand-in's script and waits for its acknowledgement.
    static bool script(const QByteArray& line)
    {
        // The server reads its script by lines, so the line end is what completes the command.
        s_process->write(line + '\n');
        // Output read here along with the acknowledgement is dropped with this local buffer, so
        // log lines from before a script call cannot be checked after it.
        QByteArray out;
        QDeadlineTimer deadline(5000);
        while (!out.contains("\"event\":\"script\"") && !deadline.hasExpired()) {
            s_process->waitForReadyRead(50);
            out += s_process->readAllStandardOutput();
        }
        // False for a refused line as well as for a timeout. The match is on raw text and needs
        // "ok" directly after "event".
        return out.contains("\"event\":\"script\",\"ok\":true");
    }

    // Returns an empty array if the file cannot be read, so a caller has to check for that before
    // comparing, or an empty body would match a missing fixture.
    static QByteArray fixture(const char* relative)
    {
        QFile f(QStringLiteral(ZB_FIXTURES "/") + QString::fromLatin1(relative));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // These belong to one test, so pooled connections are not carried over to the next one.
    QNetworkAccessManager m_nam;
    QNetworkAccessManager m_untrusting;
    static inline QTemporaryDir* s_dir = nullptr;
    static inline QProcess* s_process = nullptr;
    static inline QJsonObject* s_config = nullptr;
};

// Makes the same request with and without the test's CA, so that the CA is the one difference
// between failure and success.
TEST_F(StandinTest, IsTrustedOnlyThroughTheTestCa)
{
    EXPECT_EQ(ask("GET", QStringLiteral("/10105/en.json"), {}, false).error,
              QNetworkReply::SslHandshakeFailedError);
    EXPECT_EQ(ask("GET", QStringLiteral("/10105/en.json")).error, QNetworkReply::NoError);
}

// One row of the static file table: a path to request, the status it must give and the fixture its
// body must equal.
struct StaticCase {
    const char* name;
    const char* path;
    int status;
    const char* fixture; // expected body, or nullptr
};

// Makes the test framework print the row's name in its output in place of the raw struct. It is
// found by argument lookup and so must stay in the namespace of StaticCase.
void PrintTo(const StaticCase& c, std::ostream* os)
{
    *os << c.name;
}

// Adds a table row to the common fixture; the server is reached through the inherited ask().
class StaticFiles : public StandinTest, public ::testing::WithParamInterface<StaticCase> {};

TEST_P(StaticFiles, ServesTheBundlesAndNothingElse)
{
    const Answer a = ask("GET", QString::fromLatin1(GetParam().path));
    EXPECT_EQ(a.status, GetParam().status);
    // Rows without a fixture check the status alone, as the body of an error reply is left open.
    if (GetParam().fixture) {
        const QByteArray expected = fixture(GetParam().fixture);
        // Tells an unreadable fixture apart from a wrong reply.
        ASSERT_FALSE(expected.isEmpty());
        EXPECT_EQ(a.body, expected);
    }
}

// The rows cover a query that must not affect the file served, a locale that does not exist, and
// paths that try to leave the directory, once with an encoded slash and once with plain dots. The
// name of a row becomes part of the test name, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Paths, StaticFiles,
    ::testing::Values(
        StaticCase{"StringsIgnoreTheVersionQuery", "/10105/en.json?v=1712", 200, "locale/en.json"},
        StaticCase{"Countries", "/countries/ru.json", 200, "countries/ru.json"},
        StaticCase{"MissingLocale", "/10105/xx.json", 404, nullptr},
        StaticCase{"EscapedTraversal", "/10105/..%2Fcountries%2Fen.json", 404, nullptr},
        StaticCase{"DotDot", "/10105/../../etc/passwd.json", 404, nullptr},
        StaticCase{"UnknownPath", "/oauthx/gg", 404, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// Follows the launcher's route: ask for the parameters, fetch the module from the address in the
// reply, then verify its signature with the key from the configuration.
TEST_F(StandinTest, ParamsReplyNamesASignedModuleOnItself)
{
    const QByteArray call =
        R"({"jsonrpc":"2.0","method":"getAppParamsLocate","params":{"app":"lumo","mode":"gp","v":"1","locale":"en"},"id":"1"})";
    const Answer a = ask("POST", QStringLiteral("/api"), call);
    ASSERT_EQ(a.status, 200);
    const QJsonObject reply = QJsonDocument::fromJson(a.body).object();
    // The id was sent as a string and must come back as one; a number would read as an empty
    // string here.
    EXPECT_EQ(reply.value(QStringLiteral("id")).toString(), u"1");
    const QJsonObject result = reply.value(QStringLiteral("result")).toObject();
    const QString url = result.value(QStringLiteral("swfUrl")).toString();
    // The address has no scheme, so it starts with two slashes and the host. The next request
    // relies on this form.
    ASSERT_TRUE(url.startsWith(QStringLiteral("//") + value("hosts.platform") + u'/'))
        << qPrintable(url);
    EXPECT_FALSE(result.value(QStringLiteral("instid")).toString().isEmpty());

    // Cuts the two slashes and the host to get the path for ask(): with host h:1, //h:1/x loses 2
    // + 3 characters and leaves /x.
    const Answer module = ask("GET", url.mid(2 + value("hosts.platform").size()));
    ASSERT_EQ(module.status, 200);
    QFile lumo(QStringLiteral(ZB_LUMO_PATH));
    ASSERT_TRUE(lumo.open(QIODevice::ReadOnly));
    EXPECT_EQ(module.body, lumo.readAll());
    // Key and signature travel as base64 text, and verifyModule() is given the decoded bytes.
    const QByteArray key = QByteArray::fromBase64(value("launcher.modulePublicKey").toLatin1());
    const QByteArray signature =
        QByteArray::fromBase64(result.value(QStringLiteral("signature")).toString().toLatin1());
    const QString revision = result.value(QStringLiteral("swfRevision")).toString();
    EXPECT_TRUE(zb::launcher::verifyModule(key, revision, module.body, signature));
    // The same module and signature with a changed revision, such as 120 for 12, must fail. This
    // shows that the signature covers the revision as well as the file.
    EXPECT_FALSE(zb::launcher::verifyModule(key, revision + u'0', module.body, signature));
}

// An unknown method gets the JSON-RPC code for "method not found", and no result beside the error.
TEST_F(StandinTest, OtherMethodsGetAJsonRpcError)
{
    const Answer a =
        ask("POST", QStringLiteral("/api"), R"({"jsonrpc":"2.0","method":"nope","id":7})");
    const QJsonObject reply = QJsonDocument::fromJson(a.body).object();
    EXPECT_EQ(reply.value(QStringLiteral("error")).toObject().value(QStringLiteral("code")).toInt(),
              -32601);
    // Here the id was sent as a number; sent back as a string it would read as 0.
    EXPECT_EQ(reply.value(QStringLiteral("id")).toInt(), 7);
    EXPECT_FALSE(reply.contains(QStringLiteral("result")));
}

// --- sign-in ---------------------------------------------------------------------------

const QString kHead = QStringLiteral(
    "client_id=lumo&v=3.1.4&mode=gp&response_type=session&redirect_uri=urn:x-qlr:json&locale=en");
// Serves as both device id and access token, since a guest signs in with its device id.
const QString kDevice = QStringLiteral("0123456789abcdef0123456789abcdef");

// One row of the sign-in table. It keeps status and session apart because a refused token still
// gets status 200, just without a session, while a badly formed query gets 400.
struct OauthCase {
    const char* name;
    QString path; // after /oauth/
    int status;
    bool session;
};

// Prints the row by name, which keeps the long query out of the test listing.
void PrintTo(const OauthCase& c, std::ostream* os)
{
    *os << c.name;
}

// Pairs the sign-in rows with the common fixture, so each row is a test of its own against the
// same server.
class OauthQuery : public StandinTest, public ::testing::WithParamInterface<OauthCase> {};

TEST_P(OauthQuery, IsCheckedForTheClientsOrder)
{
    const Answer a = ask("GET", QStringLiteral("/oauth/") + GetParam().path);
    EXPECT_EQ(a.status, GetParam().status) << a.body.constData();
    // An error body without a result yields an empty object, which counts as no session below.
    const QJsonObject result =
        QJsonDocument::fromJson(a.body).object().value(QStringLiteral("result")).toObject();
    // Compares two flags, so a session where none is expected fails just like a missing one.
    EXPECT_EQ(!result.value(QStringLiteral("session_id")).toString().isEmpty(), GetParam().session)
        << a.body.constData();
}

// A guest query up to its access token, to which the rows append the optional fields. It uses
// kHead and kDevice and must stay below them, as globals in one source file are initialised in
// order of definition.
const QString kGuest = QStringLiteral("gu?") + kHead + QStringLiteral("&access_token=") + kDevice;
// The accepted rows show the order wanted: the fixed part, access_token, email, apid, device_id,
// referrer. The others each break one rule, such as a swapped pair, a repeated or unknown field,
// or a bare @ where %40 is needed. For WrongClientId, mid(14) removes the 14 characters of
// client_id=lumo, so the query becomes gu?client_id=x&v=3.1.4 and so on, with the rest intact.
INSTANTIATE_TEST_SUITE_P(
    Queries, OauthQuery,
    ::testing::Values(
        OauthCase{"Guest", kGuest + QStringLiteral("&device_id=") + kDevice, 200, true},
        OauthCase{"GuestWithEverything",
                  kGuest + QStringLiteral("&email=a%40b.test&apid=p%201&device_id=") + kDevice +
                      QStringLiteral("&referrer=utm_source%3Dlumo%26utm_medium%3Dpush"),
                  200, true},
        OauthCase{"GuestTokenIsNotTheDevice", kGuest + QStringLiteral("&device_id=ffff"), 200,
                  false},
        OauthCase{"UnknownToken",
                  QStringLiteral("fb?") + kHead + QStringLiteral("&access_token=nope"), 200, false},
        OauthCase{"NoQuery", QStringLiteral("gu"), 400, false},
        OauthCase{"FixedPartOutOfOrder",
                  QStringLiteral("gu?v=3.1.4&client_id=lumo&mode=gp&response_type=session&redirect_"
                                 "uri=urn:x-qlr:json&locale=en"),
                  400, false},
        OauthCase{"WrongClientId", QStringLiteral("gu?client_id=x") + kHead.mid(14), 400, false},
        OauthCase{"OptionalOutOfOrder",
                  QStringLiteral("gu?") + kHead + QStringLiteral("&device_id=") + kDevice +
                      QStringLiteral("&access_token=") + kDevice,
                  400, false},
        OauthCase{"Repeated", kGuest + QStringLiteral("&access_token=") + kDevice, 400, false},
        OauthCase{"Unknown", kGuest + QStringLiteral("&colour=red"), 400, false},
        OauthCase{"NotEncoded", kGuest + QStringLiteral("&email=a@b.test&device_id=") + kDevice,
                  400, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Uses one token throughout, so the differences between the replies come from the script and not
// from the request.
TEST_F(StandinTest, KnownTokensAndScriptedReplyForms)
{
    // Registers the token vk-1 for the provider vk with user id 77, which the reply below must
    // return as userid.
    ASSERT_TRUE(script(R"({"tokens":{"vk":{"vk-1":77}}})"));
    const Answer known =
        ask("GET", QStringLiteral("/oauth/vk?") + kHead + QStringLiteral("&access_token=vk-1"));
    const QJsonObject result =
        QJsonDocument::fromJson(known.body).object().value(QStringLiteral("result")).toObject();
    EXPECT_TRUE(result.value(QStringLiteral("session_id")).toString().startsWith(u"vk-"));
    EXPECT_EQ(result.value(QStringLiteral("userid")).toInt(), 77);

    // oauthTimes limits the form to one reply, which keeps it from reaching later tests on the
    // same server.
    ASSERT_TRUE(script(R"({"oauth":"redirect","oauthTimes":1})"));
    const Answer redirect =
        ask("GET", QStringLiteral("/oauth/vk?") + kHead + QStringLiteral("&access_token=vk-1"));
    const QJsonObject page =
        QJsonDocument::fromJson(redirect.body).object().value(QStringLiteral("result")).toObject();
    EXPECT_TRUE(page.value(QStringLiteral("redirect_uri")).toString().startsWith(u"https://"))
        << redirect.body.constData();
    // A redirect takes the place of a session; the reply must not offer both.
    EXPECT_FALSE(page.contains(QStringLiteral("session_id")));

    // This form has neither a session nor a redirect, so the result compares equal to an empty
    // object.
    ASSERT_TRUE(script(R"({"oauth":"neither","oauthTimes":1})"));
    const Answer neither =
        ask("GET", QStringLiteral("/oauth/vk?") + kHead + QStringLiteral("&access_token=vk-1"));
    EXPECT_EQ(
        QJsonDocument::fromJson(neither.body).object().value(QStringLiteral("result")).toObject(),
        QJsonObject());

    // Nothing was scripted since the last reply, so the normal answer must be back by itself.
    const Answer again =
        ask("GET", QStringLiteral("/oauth/vk?") + kHead + QStringLiteral("&access_token=vk-1"));
    EXPECT_TRUE(again.body.contains("session_id")) << "the scripted forms were for one reply each";
}

TEST_F(StandinTest, PushIdPostWantsAKnownSession)
{
    // Signs in as a guest first, because the form is accepted only with a session the server has
    // issued.
    const Answer guest =
        ask("GET", QStringLiteral("/oauth/") + kGuest + QStringLiteral("&device_id=") + kDevice);
    const QString session = QJsonDocument::fromJson(guest.body)
                                .object()
                                .value(QStringLiteral("result"))
                                .toObject()
                                .value(QStringLiteral("session_id"))
                                .toString();
    ASSERT_FALSE(session.isEmpty());
    struct Post {
        QByteArray form;
        int status;
    };
    // The first form is right. The others change one thing each: a session never issued gives 403,
    // while another app or a missing apid gives 400.
    for (const Post& p : {Post{"apid=push-1&app=lumo&session_id=" + session.toUtf8(), 200},
                          Post{"apid=push-1&app=lumo&session_id=forged", 403},
                          Post{"apid=push-1&app=other&session_id=" + session.toUtf8(), 400},
                          Post{"app=lumo&session_id=" + session.toUtf8(), 400}}) {
        // Adds the form to a failure message, since the loop has a single assertion for the four
        // posts.
        SCOPED_TRACE(p.form.constData());
        EXPECT_EQ(ask("POST", QStringLiteral("/push/save_apid_by_sid"), p.form).status, p.status);
    }

    // Its request log names the device, the session and the push id only by fingerprint.
    QByteArray log;
    QDeadlineTimer deadline(5000);
    // The log arrives separately from the replies, so wait until the four posts have shown up in
    // it.
    while (log.count("save_apid_by_sid") < 4 && !deadline.hasExpired()) {
        s_process->waitForReadyRead(50);
        log += s_process->readAllStandardOutput();
    }
    // Without the four entries the search for secrets below could pass on an incomplete log.
    ASSERT_EQ(log.count("save_apid_by_sid"), 4) << log.constData();
    EXPECT_TRUE(log.contains("\"sha256:")) << log.constData();
    // Nothing in this test has read the server's output before the loop above, so the log also
    // includes what was printed during the guest sign-in. That is why the device id is searched
    // for along with the values from the forms, the refused session among them.
    for (const QByteArray& secret : {session.toUtf8(), kDevice.toUtf8(),
                                     QByteArrayLiteral("push-1"), QByteArrayLiteral("forged")})
        EXPECT_FALSE(log.contains(secret)) << secret.constData();
}

} // namespace
