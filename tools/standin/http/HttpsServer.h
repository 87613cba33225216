#pragma once

#include <functional>
#include <memory>

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QUrl>

class QSslServer;
class QSslSocket;

namespace zb::standin {

struct HttpRequest {
    QByteArray method;
    QUrl url;                              // path and query
    QHash<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
};

struct HttpResponse {
    int status = 200;
    QByteArray contentType = "application/json";
    QByteArray body;
};

// Answers one request, now or later. Dropping it without answering closes the connection.
class HttpReply {
public:
    explicit HttpReply(QSslSocket* socket);
    ~HttpReply();
    HttpReply(const HttpReply&) = delete;
    HttpReply& operator=(const HttpReply&) = delete;

    void send(const HttpResponse& response);
    // Announces the whole body but sends only `sentBytes` of it, then closes.
    void sendTruncated(const HttpResponse& response, qsizetype sentBytes);
    // A 302 to `location`, without a body.
    void sendRedirect(const QByteArray& location);
    // Closes the connection without a reply.
    void abort();

private:
    QPointer<QSslSocket> m_socket;
    bool m_done = false;
};

using HttpHandler = std::function<void(const HttpRequest&, std::shared_ptr<HttpReply>)>;

// A small HTTP/1.1 server over TLS: enough of the protocol for the client's requests, with
// full control over timing and failures, which tests script.
class HttpsServer : public QObject {
    Q_OBJECT
public:
    HttpsServer(const QSslConfiguration& tls, HttpHandler handler, QObject* parent = nullptr);
    ~HttpsServer() override;

    bool listen(const QHostAddress& address, quint16 port);
    quint16 port() const;

    static constexpr qsizetype kMaxHeaderBytes = 64 * 1024;
    static constexpr qsizetype kMaxBodyBytes = 4 * 1024 * 1024;

private:
    void accept();
    void readFrom(QSslSocket* socket);

    std::unique_ptr<QSslServer> m_server;
    HttpHandler m_handler;
    QHash<QSslSocket*, QByteArray> m_buffers;
};

} // namespace zb::standin
