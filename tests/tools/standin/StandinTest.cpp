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
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        s_process = new QProcess;
        s_process->start(QStringLiteral(ZB_STANDIN), {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                                                      QStringLiteral("--info"), s_dir->filePath(QStringLiteral("info"))});
        QByteArray out;
        QDeadlineTimer deadline(15000);
        while (!out.contains('\n') && !deadline.hasExpired()) {
            s_process->waitForReadyRead(50);
            out += s_process->readAllStandardOutput();
        }
        QFile info(s_dir->filePath(QStringLiteral("info")));
        if (info.open(QIODevice::ReadOnly)) {
            QFile config(QString::fromUtf8(info.readAll().trimmed()));
            if (config.open(QIODevice::ReadOnly))
                s_config = new QJsonObject(QJsonDocument::fromJson(config.readAll()).object());
        }
    }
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

    static QString value(const char* path)
    {
        const QStringList parts = QString::fromLatin1(path).split(u'.');
        return s_config->value(parts[0]).toObject().value(parts[1]).toString();
    }

    Answer ask(const QByteArray& method, const QString& path, const QByteArray& body = {}, bool trustCa = true)
    {
        QNetworkRequest req(QUrl(QStringLiteral("https://") + value("hosts.platform") + path));
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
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
        Answer a{reply->error(), reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
        reply->deleteLater();
        return a;
    }

    static QByteArray fixture(const char* relative)
    {
        QFile f(QStringLiteral(ZB_FIXTURES "/") + QString::fromLatin1(relative));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QNetworkAccessManager m_nam;
    QNetworkAccessManager m_untrusting;
    static inline QTemporaryDir* s_dir = nullptr;
    static inline QProcess* s_process = nullptr;
    static inline QJsonObject* s_config = nullptr;
};

TEST_F(StandinTest, IsTrustedOnlyThroughTheTestCa)
{
    EXPECT_EQ(ask("GET", QStringLiteral("/10105/en.json"), {}, false).error, QNetworkReply::SslHandshakeFailedError);
    EXPECT_EQ(ask("GET", QStringLiteral("/10105/en.json")).error, QNetworkReply::NoError);
}

struct StaticCase {
    const char* name;
    const char* path;
    int status;
    const char* fixture; // expected body, or nullptr
};

void PrintTo(const StaticCase& c, std::ostream* os) { *os << c.name; }

class StaticFiles : public StandinTest, public ::testing::WithParamInterface<StaticCase> {};

TEST_P(StaticFiles, ServesTheBundlesAndNothingElse)
{
    const Answer a = ask("GET", QString::fromLatin1(GetParam().path));
    EXPECT_EQ(a.status, GetParam().status);
    if (GetParam().fixture) {
        const QByteArray expected = fixture(GetParam().fixture);
        ASSERT_FALSE(expected.isEmpty());
        EXPECT_EQ(a.body, expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, StaticFiles,
    ::testing::Values(StaticCase{"StringsIgnoreTheVersionQuery", "/10105/en.json?v=1712", 200, "locale/en.json"},
                      StaticCase{"Countries", "/countries/ru.json", 200, "countries/ru.json"},
                      StaticCase{"MissingLocale", "/10105/xx.json", 404, nullptr},
                      StaticCase{"EscapedTraversal", "/10105/..%2Fcountries%2Fen.json", 404, nullptr},
                      StaticCase{"DotDot", "/10105/../../etc/passwd.json", 404, nullptr},
                      StaticCase{"UnknownPath", "/oauth/gg", 404, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StandinTest, ParamsReplyNamesASignedModuleOnItself)
{
    const QByteArray call = R"({"jsonrpc":"2.0","method":"getAppParamsLocate","params":{"app":"lumo","mode":"gp","v":"1","locale":"en"},"id":"1"})";
    const Answer a = ask("POST", QStringLiteral("/api"), call);
    ASSERT_EQ(a.status, 200);
    const QJsonObject reply = QJsonDocument::fromJson(a.body).object();
    EXPECT_EQ(reply.value(QStringLiteral("id")).toString(), u"1");
    const QJsonObject result = reply.value(QStringLiteral("result")).toObject();
    const QString url = result.value(QStringLiteral("swfUrl")).toString();
    ASSERT_TRUE(url.startsWith(QStringLiteral("//") + value("hosts.platform") + u'/')) << qPrintable(url);
    EXPECT_FALSE(result.value(QStringLiteral("instid")).toString().isEmpty());

    const Answer module = ask("GET", url.mid(2 + value("hosts.platform").size()));
    ASSERT_EQ(module.status, 200);
    QFile lumo(QStringLiteral(ZB_LUMO_PATH));
    ASSERT_TRUE(lumo.open(QIODevice::ReadOnly));
    EXPECT_EQ(module.body, lumo.readAll());
    const QByteArray key = QByteArray::fromBase64(value("launcher.modulePublicKey").toLatin1());
    const QByteArray signature = QByteArray::fromBase64(result.value(QStringLiteral("signature")).toString().toLatin1());
    const QString revision = result.value(QStringLiteral("swfRevision")).toString();
    EXPECT_TRUE(zb::launcher::verifyModule(key, revision, module.body, signature));
    EXPECT_FALSE(zb::launcher::verifyModule(key, revision + u'0', module.body, signature));
}

TEST_F(StandinTest, OtherMethodsGetAJsonRpcError)
{
    const Answer a = ask("POST", QStringLiteral("/api"), R"({"jsonrpc":"2.0","method":"nope","id":7})");
    const QJsonObject reply = QJsonDocument::fromJson(a.body).object();
    EXPECT_EQ(reply.value(QStringLiteral("error")).toObject().value(QStringLiteral("code")).toInt(), -32601);
    EXPECT_EQ(reply.value(QStringLiteral("id")).toInt(), 7);
    EXPECT_FALSE(reply.contains(QStringLiteral("result")));
}

} // namespace
