/*
 * Runs a small HTTP/1.1 server over TLS that hands each complete request to a handler, along with
 * an object to answer through. Accepted sockets get an entry in m_buffers, and readFrom gathers
 * bytes there until a header block and its body are whole. The handler may answer at once or keep
 * the HttpReply for later, since the reply watches its socket through a QPointer and does nothing
 * once that is gone. The entry in m_buffers lasts until the socket disconnects.
 */
#include "http/HttpsServer.h"

#include <QSslServer>
#include <QSslSocket>

namespace zb::standin {

namespace {
QByteArray reason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 413:
        return "Payload Too Large";
    case 415:
        return "Unsupported Media Type";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

QByteArray head(const HttpResponse& r)
{
    return "HTTP/1.1 " + QByteArray::number(r.status) + ' ' + reason(r.status) +
           "\r\nContent-Type: " + r.contentType +
           "\r\nContent-Length: " + QByteArray::number(r.body.size()) +
           "\r\nConnection: keep-alive\r\n\r\n";
}
} // namespace

HttpReply::HttpReply(QSslSocket* socket) : m_socket(socket) {}

HttpReply::~HttpReply()
{
    if (!m_done)
        abort();
}

void HttpReply::send(const HttpResponse& response)
{
    if (m_done)
        return;
    // Set even when the socket is gone, so the first answer counts and the destructor does not
    // abort.
    m_done = true;
    if (m_socket)
        m_socket->write(head(response) + response.body);
}

void HttpReply::sendTruncated(const HttpResponse& response, qsizetype sentBytes)
{
    if (m_done)
        return;
    m_done = true;
    if (!m_socket)
        return;
    // The header counts the whole body: with 10 bytes and sentBytes 4, the client is told 10 and
    // gets 4 before the close. Qt writes out pending data before it disconnects.
    m_socket->write(head(response) + response.body.left(sentBytes));
    m_socket->disconnectFromHost();
}

void HttpReply::sendRedirect(const QByteArray& location)
{
    if (m_done)
        return;
    m_done = true;
    if (m_socket)
        m_socket->write("HTTP/1.1 302 Found\r\nLocation: " + location +
                        "\r\nContent-Length: 0\r\nConnection: keep-alive\r\n\r\n");
}

void HttpReply::abort()
{
    // Unlike the senders, this does not check m_done first, so it also closes a connection that
    // was already answered.
    m_done = true;
    if (m_socket)
        m_socket->disconnectFromHost();
}

HttpsServer::HttpsServer(const QSslConfiguration& tls, HttpHandler handler, QObject* parent)
    : QObject(parent), m_server(std::make_unique<QSslServer>()), m_handler(std::move(handler))
{
    m_server->setSslConfiguration(tls);
    connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, this, &HttpsServer::accept);
}

HttpsServer::~HttpsServer()
{
    // The server's sockets say "disconnected" as it deletes them: their handlers touch the
    // buffers, which must not be gone by then.
    for (QSslSocket* socket : m_buffers.keys())
        socket->disconnect(this);
    m_server.reset();
}

bool HttpsServer::listen(const QHostAddress& address, quint16 port)
{
    return m_server->listen(address, port);
}

quint16 HttpsServer::port() const
{
    return m_server->serverPort();
}

void HttpsServer::accept()
{
    while (m_server->hasPendingConnections()) {
        auto* socket = qobject_cast<QSslSocket*>(m_server->nextPendingConnection());
        if (!socket)
            continue;
        m_buffers.insert(socket, {});
        connect(socket, &QSslSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QSslSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            // Deletion is deferred because the socket is still emitting this signal.
            socket->deleteLater();
        });
        // Bytes that came before readyRead was connected would otherwise wait for the next signal.
        readFrom(socket);
    }
}

void HttpsServer::readFrom(QSslSocket* socket)
{
    if (!m_buffers.contains(socket))
        return;
    m_buffers[socket] += socket->readAll();
    for (;;) {
        // Looked up anew on each pass: the handler may close the connection, which removes the
        // entry and would leave an old reference dangling.
        const auto it = m_buffers.find(socket);
        if (it == m_buffers.end())
            return;
        QByteArray& buffer = *it;
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            if (buffer.size() > kMaxHeaderBytes)
                socket->disconnectFromHost();
            return;
        }
        // Splitting at the line feed leaves a carriage return on each line, which trimmed() takes
        // off.
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        if (first.size() != 3) {
            socket->write(head({400, "text/plain", {}}));
            socket->disconnectFromHost();
            return;
        }
        HttpRequest request;
        request.method = first.at(0);
        request.url = QUrl::fromEncoded(first.at(1));
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines.at(i).indexOf(':');
            // Skips lines without a colon or with nothing before it; a repeated header keeps its
            // last value.
            if (colon > 0)
                request.headers.insert(lines.at(i).left(colon).trimmed().toLower(),
                                       lines.at(i).mid(colon + 1).trimmed());
        }
        bool ok = true;
        // No header means no body; text that is not a number clears ok and is refused below.
        const qsizetype length = request.headers.value("content-length", "0").toLongLong(&ok);
        if (!ok || length < 0 || length > kMaxBodyBytes) {
            socket->write(head({413, "text/plain", {}}));
            socket->disconnectFromHost();
            return;
        }
        // With end at 100 and a length of 20, 124 bytes are needed; until then the buffer stays
        // whole and is parsed again on the next read.
        if (buffer.size() < end + 4 + length)
            return;
        request.body = buffer.mid(end + 4, length);
        // Taken out before the handler runs, as the handler may invalidate the buffer; what
        // remains starts the next request.
        buffer.remove(0, end + 4 + length);
        m_handler(request, std::make_shared<HttpReply>(socket));
    }
}

} // namespace zb::standin
