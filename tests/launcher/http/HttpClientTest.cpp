/*
 * Runs the real network client against a small server on loopback and checks what its callbacks
 * report. Each case starts a server with a fixed status and body size, sends either the parameters
 * call or the module download, and turns the event loop until an answer arrives. Both kinds of
 * answer are brought into one result type, so the same expectations serve for both. The fixture
 * lowers the shared reply limit for the test, which lets a body of a few kilobytes exceed it.
 */
#include "launcher/HttpClient.h"

#include "platform/net/Http.h"

#include <optional>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

namespace zb::launcher {
namespace {

// Answers every request on loopback with one fixed status and body.
class OneAnswerServer {
public:
    OneAnswerServer(int status, QByteArray body) : m_status(status), m_body(std::move(body))
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            // One signal may stand for several waiting connections, so the queue is emptied until
            // it returns null.
            while (QTcpSocket* s = m_server.nextPendingConnection()) {
                // A request can arrive in pieces; the buffer is shared by the successive readyRead
                // calls of this one socket.
                auto pending = std::make_shared<QByteArray>();
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, pending] {
                    *pending += s->readAll();
                    const qsizetype end = pending->indexOf("\r\n\r\n");
                    if (end < 0)
                        return;
                    const QByteArray lower = pending->left(end).toLower();
                    const qsizetype at = lower.indexOf("content-length:");
                    // Without a length header the body counts as empty. The 15 is the length of
                    // "content-length:", so "content-length: 10" gives " 10", trimmed to 10.
                    const qsizetype wanted =
                        at < 0 ? 0
                               : lower.mid(at + 15, lower.indexOf('\r', at) - at - 15)
                                     .trimmed()
                                     .toLongLong();
                    // The 4 skips the blank line after the headers. Answering before the body is
                    // complete would close the connection while the client is still sending.
                    if (pending->size() - end - 4 < wanted)
                        return;
                    s->write("HTTP/1.1 " + QByteArray::number(m_status) +
                             " X\r\nContent-Type: application/octet-stream\r\n"
                             "Content-Length: " +
                             QByteArray::number(m_body.size()) + "\r\nConnection: close\r\n\r\n" +
                             m_body);
                    // The socket closes only after the written answer has gone out.
                    s->disconnectFromHost();
                });
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
        // Port 0 lets the system pick a free port, which url() then asks for.
        m_server.listen(QHostAddress::LocalHost, 0);
    }
    // The query stands for whatever an address may carry that no log should show.
    QUrl url() const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/x?sig=s3cr3t").arg(m_server.serverPort()));
    }

private:
    QTcpServer m_server;
    int m_status;
    QByteArray m_body;
};

struct Case {
    const char* name;
    bool download; // the module download, else the parameters call
    int status;
    qsizetype bodyBytes;
    bool ok;
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

class HttpClientTest : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        // The limits outlive a single test, so the found values are kept and put back in TearDown.
        saved = net::limits();
        net::Limits small = saved;
        small.maxReplyBytes = kSharedLimit;
        net::setLimits(small);
    }
    void TearDown() override { net::setLimits(saved); }

    static constexpr qint64 kSharedLimit = 4096;
    net::Limits saved;
};

// The parameters call keeps to the shared reply limit; the module may be larger.
TEST_P(HttpClientTest, ReportsWhatArrived)
{
    const Case& c = GetParam();
    const QByteArray body(c.bodyBytes, 'm');
    OneAnswerServer server(c.status, body);
    NetworkHttpClient http;
    std::optional<HttpResult> result;
    int calls = 0;
    auto done = [&](const HttpResult& r) {
        result = r;
        ++calls;
    };
    if (c.download)
        http.download(server.url(), [&](ModuleDownload& d) {
            // The bytes are read out inside the callback, since the download is only lent by
            // reference.
            done({d.ok, d.image.readAll(), d.error});
        });
    else
        http.postJson(server.url(), QByteArrayLiteral("{\"id\":\"1\"}"), done);
    QDeadlineTimer deadline(10000);
    while (!result && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // A further round gives a wrongly repeated callback the chance to be counted.
    QCoreApplication::processEvents();
    ASSERT_TRUE(result) << "no answer";
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(result->ok, c.ok) << qPrintable(result->error);
    // A failure must not hand on a partial body or the server's error page, and must carry an
    // error text.
    EXPECT_EQ(result->body, c.ok ? body : QByteArray());
    EXPECT_EQ(result->error.isEmpty(), c.ok);
    EXPECT_FALSE(result->error.contains(u"s3cr3t")) << qPrintable(result->error);
}

// The same 12288 bytes, three times the limit of 4096, fail as a call and succeed as a download.
INSTANTIATE_TEST_SUITE_P(
    Replies, HttpClientTest,
    ::testing::Values(Case{"CallWithinTheLimit", false, 200, 100, true},
                      Case{"CallBeyondTheSharedLimit", false, 200, 3 * 4096, false},
                      Case{"CallNotFound", false, 404, 10, false},
                      Case{"DownloadBeyondTheSharedLimit", true, 200, 3 * 4096, true},
                      Case{"DownloadServerError", true, 503, 10, false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace zb::launcher
