/*
 * Sends real requests through the shared HTTP client to a server on the same machine and checks
 * trust, size bound, timeouts and the manager kept for each thread. Client and server share the
 * test's thread, so fetch has to run the event loop until the reply finishes. Deployment, trust
 * and limits are global state: the fixture resets them around each test, and a changed CA setting
 * is followed by reloadTrust before the next request.
 */
#include "platform/net/Http.h"

#include "LocalHttpServer.h"
#include "platform/config/Deployment.h"

#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QThread>

#include <gtest/gtest.h>

using zb::test::LocalHttpServer;

namespace {

// A copy of what the reply said when it finished, so tests don't touch the reply itself. If the
// wait runs out, finished stays false and the other fields keep their defaults.
struct Outcome {
    bool finished = false;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    bool tooLarge = false;
    bool pastDeadline = false;
    QByteArray body;
};

Outcome fetch(const QString& url)
{
    Outcome out;
    QNetworkReply* reply = zb::net::send(QNetworkRequest{QUrl(url)}, "GET");
    QObject::connect(reply, &QNetworkReply::finished, reply, [&out, reply] {
        out.finished = true;
        out.error = reply->error();
        out.tooLarge = zb::net::exceededLimit(reply);
        out.pastDeadline = zb::net::exceededDeadline(reply);
        out.body = reply->readAll();
    });
    // Ten seconds is far more than the 200 and 600 ms limits set below, so those limits end the
    // request first.
    EXPECT_TRUE(LocalHttpServer::waitFor([&] { return out.finished; }, 10000));
    return out;
}

class HttpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The deployment is reset before trust is reloaded, since the CA file is named in it. In
        // the other order, the CA of an earlier test could stay loaded.
        zb::config::setDeployment({});
        zb::net::reloadTrust();
        zb::net::setLimits({});
    }
    void TearDown() override
    {
        // The same reset runs after the test, so its CA and short limits don't reach tests outside
        // this fixture.
        zb::config::setDeployment({});
        zb::net::reloadTrust();
        zb::net::setLimits({});
    }
};

TEST_F(HttpTest, TrustsTheConfiguredCaAndVerifiesPeers)
{
    LocalHttpServer server(true);
    server.reply("/ok", "fine");

    // Without the extra CA the self-signed peer is refused.
    Outcome refused = fetch(server.base() + QStringLiteral("/ok"));
    EXPECT_EQ(QNetworkReply::SslHandshakeFailedError, refused.error);
    EXPECT_TRUE(refused.body.isEmpty());

    // The server's certificate is self-signed, so the certificate itself serves as the CA file.
    zb::config::setDeployment(QJsonObject{
        {QStringLiteral("tls"), QJsonObject{{QStringLiteral("caFile"), server.caFile()}}}});
    zb::net::reloadTrust();
    // Verification must still be on; otherwise the request below could succeed without the CA
    // being used at all.
    EXPECT_EQ(QSslSocket::VerifyPeer, zb::net::tlsConfiguration().peerVerifyMode());
    Outcome trusted = fetch(server.base() + QStringLiteral("/ok"));
    EXPECT_EQ(QNetworkReply::NoError, trusted.error);
    EXPECT_EQ("fine", trusted.body);
}

TEST_F(HttpTest, AnUnreadableCaFileLeavesOnlyTheSystemCas)
{
    LocalHttpServer server(true);
    server.reply("/ok", "fine");
    zb::config::setDeployment(QJsonObject{
        {QStringLiteral("tls"),
         QJsonObject{{QStringLiteral("caFile"), QStringLiteral("/nonexistent/ca.pem")}}}});
    zb::net::reloadTrust();
    // A CA file that can't be read must not turn verification off: the self-signed server is still
    // refused.
    EXPECT_EQ(QNetworkReply::SslHandshakeFailedError,
              fetch(server.base() + QStringLiteral("/ok")).error);
}

TEST_F(HttpTest, RepliesPastTheSizeBoundAreAborted)
{
    // The bound is 256 KiB. The two large replies are 1 MiB, four times that, and the small one
    // has 1000 bytes.
    zb::net::setLimits({30000, 256 * 1024});
    LocalHttpServer server;
    server.huge("/declared", 1024 * 1024, true);
    server.huge("/undeclared", 1024 * 1024, false);
    server.huge("/small", 1000, true);

    // A declared length can be compared with the bound as soon as the headers arrive; without one,
    // only the bytes received so far can tell.
    for (const char* path : {"/declared", "/undeclared"}) {
        Outcome o = fetch(server.base() + QLatin1String(path));
        EXPECT_TRUE(o.tooLarge) << path;
    }
    Outcome small = fetch(server.base() + QStringLiteral("/small"));
    EXPECT_FALSE(small.tooLarge);
    EXPECT_EQ(QNetworkReply::NoError, small.error);
    EXPECT_EQ(1000, small.body.size());
}

TEST_F(HttpTest, ASilentPeerTimesOut)
{
    zb::net::setLimits({200, 1024});
    LocalHttpServer server;
    server.hang("/silent");
    Outcome o = fetch(server.base() + QStringLiteral("/silent"));
    EXPECT_TRUE(o.finished);
    EXPECT_EQ(QNetworkReply::OperationCanceledError, o.error);
    // An idle timeout and the total deadline both end in OperationCanceledError, so this flag is
    // what tells them apart.
    EXPECT_FALSE(o.pastDeadline);
}

// Bytes that trickle in keep the idle timeout quiet; the total deadline still ends it.
TEST_F(HttpTest, AReplyThatDripsEndsAtTheDeadline)
{
    zb::net::Limits limits;
    // The idle timeout is longer than the ten seconds fetch waits, so it can't be what ends this
    // request.
    limits.transferTimeoutMs = 30000;
    limits.deadlineMs = 600;
    zb::net::setLimits(limits);
    LocalHttpServer server;
    // One byte every 50 ms makes about 12 bytes by the 600 ms deadline, out of a declared 1 MiB.
    server.drip("/drip", 1 << 20, 50);
    Outcome o = fetch(server.base() + QStringLiteral("/drip"));
    EXPECT_TRUE(o.finished);
    EXPECT_EQ(QNetworkReply::OperationCanceledError, o.error);
    EXPECT_TRUE(o.pastDeadline);
    EXPECT_FALSE(o.tooLarge);
}

TEST_F(HttpTest, EachThreadHasItsOwnClient)
{
    QNetworkAccessManager* main = &zb::net::manager();
    EXPECT_EQ(main, &zb::net::manager());
    QNetworkAccessManager* other = nullptr;
    QThread* thread = QThread::create([&] { other = &zb::net::manager(); });
    thread->start();
    // Waiting for the thread makes its write to other visible here. Afterwards the pointer is only
    // compared, because its thread has ended.
    ASSERT_TRUE(thread->wait(5000));
    delete thread;
    EXPECT_NE(nullptr, other);
    EXPECT_NE(main, other);
}

} // namespace
