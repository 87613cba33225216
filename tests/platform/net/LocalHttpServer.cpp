/*
 * Plays an HTTP or HTTPS server on the loopback interface whose behaviour is set per path: answer,
 * hang, close, cut short, flood or drip. A new connection goes to onConnection; onReadable
 * collects its bytes until a whole request is there, records it, looks up the route by path
 * without the query, and respond acts it out. Everything runs on the event loop of the owning
 * thread, so a test has to keep that loop turning, which waitFor does.
 */
#include "LocalHttpServer.h"

#include "TestCertificate.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

namespace zb::test {

LocalHttpServer::LocalHttpServer(bool tls) : m_tls(tls)
{
    if (tls) {
        const TestCertificate made = makeTestCertificate();
        m_cert = made.certificate;
        m_key = made.key;
        // The certificate is also written out as PEM, so a client can be told to trust it as its
        // CA.
        m_caFile = m_dir.path() + QStringLiteral("/ca.pem");
        QFile f(m_caFile);
        if (f.open(QIODevice::WriteOnly))
            f.write(m_cert.toPem());
        auto* ssl = new QSslServer;
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        conf.setLocalCertificate(m_cert);
        conf.setPrivateKey(m_key);
        // The server asks clients for no certificate; this has no effect on how a client checks
        // the server.
        conf.setPeerVerifyMode(QSslSocket::VerifyNone);
        ssl->setSslConfiguration(conf);
        // When a handshake fails, for instance because the client rejects the certificate, the
        // socket is dropped at once.
        connect(ssl, &QSslServer::errorOccurred, this,
                [](QSslSocket* s, QAbstractSocket::SocketError) { s->abort(); });
        m_server.reset(ssl);
    } else {
        m_server = std::make_unique<QTcpServer>();
    }
    // Encrypted sockets are handed over by pendingConnectionAvailable once the handshake is done.
    connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, this, [this] {
        // One signal may stand for several waiting connections, so the queue is emptied each time.
        while (QTcpSocket* s = m_server->nextPendingConnection())
            onConnection(s);
    });
    // Port 0 lets the system choose a free port, which port() reports afterwards, so servers
    // running side by side don't collide.
    m_server->listen(QHostAddress::LocalHost, 0);
}

LocalHttpServer::~LocalHttpServer()
{
    // Sockets delete themselves after disconnecting, so an entry may be null by now.
    for (const auto& s : m_sockets)
        if (s)
            s->abort();
}

quint16 LocalHttpServer::port() const
{
    return m_server->serverPort();
}

QString LocalHttpServer::base() const
{
    return (m_tls ? QStringLiteral("https://127.0.0.1:") : QStringLiteral("http://127.0.0.1:")) +
           QString::number(port());
}

// Setting a path again replaces its earlier route, whichever kind it was.
void LocalHttpServer::reply(const QByteArray& path, const QByteArray& body, int status,
                            const QByteArray& contentType)
{
    Route r;
    r.status = status;
    r.body = body;
    r.contentType = contentType;
    m_routes.insert(path, r);
}

void LocalHttpServer::hang(const QByteArray& path)
{
    Route r;
    r.mode = Mode::Hang;
    m_routes.insert(path, r);
}

void LocalHttpServer::closeWithoutReply(const QByteArray& path)
{
    Route r;
    r.mode = Mode::Close;
    m_routes.insert(path, r);
}

// With a declared length greater than the body, the client sees the connection end while it still
// expects data.
void LocalHttpServer::truncate(const QByteArray& path, const QByteArray& body,
                               qint64 declaredLength)
{
    Route r;
    r.mode = Mode::Truncate;
    r.body = body;
    r.length = declaredLength;
    m_routes.insert(path, r);
}

void LocalHttpServer::huge(const QByteArray& path, qint64 bytes, bool declareLength)
{
    Route r;
    r.mode = Mode::Huge;
    r.length = bytes;
    r.declare = declareLength;
    m_routes.insert(path, r);
}

// The condition is tested before the deadline, so one that already holds succeeds even with ms =
// 0. Each pass handles pending events for up to about 10 ms, which lets sockets and timers on this
// thread make progress.
bool LocalHttpServer::waitFor(const std::function<bool()>& done, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

void LocalHttpServer::onConnection(QTcpSocket* socket)
{
    m_sockets.append(socket);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // Data may have arrived before readyRead was connected. Without this call, a request that came
    // in whole would wait for a signal that never follows.
    if (socket->bytesAvailable() > 0)
        onReadable(socket);
}

void LocalHttpServer::onReadable(QTcpSocket* socket)
{
    // A request may arrive in pieces, so bytes are gathered per socket. Until the blank line after
    // the headers is there, the method returns and the next readyRead carries on.
    QByteArray& buffer = m_buffers[socket];
    buffer += socket->readAll();
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;
    Request req;
    // Splitting at the line feed leaves a carriage return on each line, which trimmed() removes.
    // value() yields an empty string for a missing part, so a malformed first line doesn't read
    // out of range.
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    req.method = first.value(0);
    req.target = first.value(1);
    const qsizetype q = req.target.indexOf('?');
    // For "/a?b=1" the path is "/a" and the query "b=1"; the target keeps both.
    req.path = q < 0 ? req.target : req.target.left(q);
    req.query = q < 0 ? QByteArray() : req.target.mid(q + 1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        // Lines without a name before the colon are skipped. Names are stored in lower case, which
        // the content-length lookup below relies on; a value may itself contain colons, since only
        // the first one splits.
        if (colon > 0)
            req.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    const qint64 length = req.headers.value("content-length", "0").toLongLong();
    // The 4 skips the blank line. If part of the body is still to come, the buffer is kept and the
    // headers are parsed again next time; without a Content-Length the request is complete here.
    if (buffer.size() - (headerEnd + 4) < length)
        return;
    req.body = buffer.mid(headerEnd + 4, length);
    // This ends the life of the buffer reference, so the body has to be taken out before it.
    m_buffers.remove(socket);
    // The request is recorded before the answer, so it is on record even for routes that hang or
    // close.
    m_requests.append(req);
    respond(socket,
            m_routes.value(req.path, Route{Mode::Reply, 404, "text/plain", "no route", 0, true}));
}

void LocalHttpServer::drip(const QByteArray& path, qint64 declaredLength, int everyMs)
{
    Route r;
    r.mode = Mode::Drip;
    r.length = declaredLength;
    r.everyMs = everyMs;
    m_routes.insert(path, r);
}

void LocalHttpServer::respond(QTcpSocket* socket, const Route& route)
{
    // Builds the status line and headers. Leaving out Content-Length means the client can find the
    // end of the body only by the connection closing.
    const auto head = [](int status, qint64 length, const QByteArray& type,
                         bool declare) -> QByteArray {
        QByteArray h =
            "HTTP/1.1 " + QByteArray::number(status) + (status == 200 ? " OK" : " Error") + "\r\n";
        if (!type.isEmpty())
            h += "Content-Type: " + type + "\r\n";
        if (declare)
            h += "Content-Length: " + QByteArray::number(length) + "\r\n";
        return h + "Connection: close\r\n\r\n";
    };
    switch (route.mode) {
    case Mode::Hang:
        // Returning here skips the disconnect at the end, so the connection stays open and silent.
        return;
    case Mode::Close:
        socket->abort();
        return;
    case Mode::Reply:
        socket->write(head(route.status, route.body.size(), route.contentType, true) + route.body);
        break;
    case Mode::Truncate:
        socket->write(head(200, route.length, "application/json", true) + route.body);
        break;
    case Mode::Drip: {
        socket->write(head(200, route.length, "application/octet-stream", true));
        // The timer belongs to the socket and goes away with it, so the dripping stops once the
        // client disconnects. The disconnect at the end is skipped here too.
        auto* timer = new QTimer(socket);
        QObject::connect(timer, &QTimer::timeout, socket, [socket] { socket->write("x"); });
        timer->start(route.everyMs);
        return;
    }
    case Mode::Huge: {
        socket->write(head(200, route.length, "application/json", route.declare));
        const QByteArray chunk(64 * 1024, 'x');
        // The last chunk is cut to fit: 1 MiB goes out as 16 full chunks, 1000 bytes as a single
        // short one. The writes are queued in the socket, so the loop doesn't wait for the client
        // to read.
        for (qint64 sent = 0; sent < route.length; sent += chunk.size())
            socket->write(chunk.left(int(std::min<qint64>(chunk.size(), route.length - sent))));
        break;
    }
    }
    // Unlike abort, this sends what is still queued before closing, so the client gets the whole
    // reply.
    socket->disconnectFromHost();
}

} // namespace zb::test
