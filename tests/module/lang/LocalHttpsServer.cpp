/*
 * Runs a small HTTPS server on the loopback address that answers by path, with each path set to
 * reply, hang or hold its answer until released. A new connection goes from onConnection() to
 * onReadable(), which collects the request, records its target and follows the route. Trusted
 * servers add their own certificate to a CA file shared by the whole process, so the client
 * verifies them through its ordinary configuration. Everything happens in the caller's event loop,
 * so requests are seen only while that runs.
 */
#include "LocalHttpsServer.h"

#include "TestCertificate.h"
#include "platform/config/Deployment.h"
#include "platform/net/Http.h"

#include <stdexcept>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonObject>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QUrl>

namespace lumo::test {

namespace {

// The list lives as long as the process and is only added to, so several trusted servers can be in
// use at the same time.
QList<QByteArray>& trustedPems()
{
    static QList<QByteArray> pems;
    return pems;
}

// The client trusts the servers the way deployments trust theirs: through the extra CA file
// of the configuration.
void trustServers()
{
    // Static, so the file remains at the configured path between servers and is removed when the
    // process ends. Each call rewrites it with all certificates collected so far.
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("test-ca.pem"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("ca file");
    for (const QByteArray& pem : std::as_const(trustedPems()))
        file.write(pem);
    file.close();
    // Works on a copy of the current configuration and changes only the CA path, which keeps the
    // other settings. The reload comes last, when both the file and the configuration are in
    // place.
    QJsonObject config = zb::config::deployment();
    QJsonObject tls = config.value(QStringLiteral("tls")).toObject();
    tls.insert(QStringLiteral("caFile"), path);
    config.insert(QStringLiteral("tls"), tls);
    zb::config::setDeployment(config);
    zb::net::reloadTrust();
}

QByteArray statusText(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 404:
        return "Not Found";
    default:
        return "Status";
    }
}

} // namespace

LocalHttpsServer::LocalHttpsServer(bool trusted)
{
    const zb::test::TestCertificate made = zb::test::makeTestCertificate();
    m_cert = made.certificate;
    m_key = made.key;

    QSslConfiguration serverConfig = QSslConfiguration::defaultConfiguration();
    serverConfig.setLocalCertificate(m_cert);
    serverConfig.setPrivateKey(m_key);
    // The server asks the client for no certificate; only the client checks the other side.
    serverConfig.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_server.setSslConfiguration(serverConfig);

    if (trusted) {
        trustedPems().append(m_cert.toPem());
        trustServers();
    }

    connect(&m_server, &QSslServer::pendingConnectionAvailable, this,
            &LocalHttpsServer::onConnection);
    // Port 0 lets the system choose a free one, so servers can run side by side; host() reports
    // the chosen port.
    if (!m_server.listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("listen");
}

LocalHttpsServer::~LocalHttpsServer()
{
    m_server.close();
    // A socket may already have been deleted after its disconnect, in which case the QPointer is
    // null. The others are detached before deletion, or closing them would call the lambda that
    // uses m_buffers on an object being destroyed.
    for (const QPointer<QSslSocket>& socket : std::as_const(m_sockets)) {
        if (socket) {
            socket->disconnect(this);
            delete socket.data();
        }
    }
}

QString LocalHttpsServer::host() const
{
    return QStringLiteral("127.0.0.1:") + QString::number(m_server.serverPort());
}

void LocalHttpsServer::reply(const QString& path, const QByteArray& body, int status)
{
    m_routes.insert(path, Route{Mode::Reply, status, body});
}

void LocalHttpsServer::hang(const QString& path)
{
    m_routes.insert(path, Route{Mode::Hang, 0, {}});
}

void LocalHttpsServer::hold(const QString& path, const QByteArray& body)
{
    m_routes.insert(path, Route{Mode::Hold, 200, body});
}

void LocalHttpsServer::release(const QString& path)
{
    // Later requests for the path are answered at once. Those already waiting get the same body
    // here, and an entry whose socket has gone is dropped without a reply.
    const Route route{Mode::Reply, 200, m_routes.value(path).body};
    m_routes.insert(path, route);
    for (auto it = m_held.begin(); it != m_held.end();) {
        if (it->first == path) {
            if (it->second)
                respond(it->second, route);
            it = m_held.erase(it);
        } else {
            ++it;
        }
    }
}

QStringList LocalHttpsServer::paths() const
{
    QStringList out;
    for (const QString& r : m_requests)
        out << r.section(u'?', 0, 0);
    return out;
}

bool LocalHttpsServer::waitForRequests(int count, int ms)
{
    QDeadlineTimer deadline(ms);
    while (m_requests.size() < count && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    // Counts again instead of reporting the deadline, so a request that came in the last round is
    // still a success.
    return m_requests.size() >= count;
}

void LocalHttpsServer::onConnection()
{
    // One signal may stand for several connections, so the queue is emptied.
    while (QTcpSocket* tcp = m_server.nextPendingConnection()) {
        auto* socket = qobject_cast<QSslSocket*>(tcp);
        m_sockets.append(socket);
        connect(socket, &QSslSocket::readyRead, this, [this, socket] { onReadable(socket); });
        // The deletion is deferred because the socket is still emitting this signal.
        connect(socket, &QSslSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            socket->deleteLater();
        });
        // Data may have come in before readyRead was connected, and no further signal would
        // announce it.
        if (socket->bytesAvailable() > 0)
            onReadable(socket);
    }
}

void LocalHttpsServer::onReadable(QSslSocket* socket)
{
    // A request can arrive in pieces, so bytes are gathered per socket until the blank line that
    // ends the headers.
    QByteArray& buffer = m_buffers[socket];
    buffer += socket->readAll();
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    const QByteArray requestLine = buffer.left(buffer.indexOf("\r\n"));
    buffer.remove(0, end + 4);
    const QList<QByteArray> parts = requestLine.split(' ');
    // From "GET /a.json?v=1 HTTP/1.1" this takes "/a.json?v=1", which is recorded whole; the route
    // is then looked up under "/a.json". Recording comes before routing, so hanging and unknown
    // paths are listed too.
    const QString target = parts.size() >= 2 ? QString::fromUtf8(parts.at(1)) : QString();
    m_requests << target;
    const QString path = target.section(u'?', 0, 0);
    const Route route = m_routes.value(path, Route{Mode::Reply, 404, "not found"});
    switch (route.mode) {
    case Mode::Reply:
        respond(socket, route);
        break;
    case Mode::Hang:
        break;
    case Mode::Hold:
        m_held.append({path, socket});
        break;
    }
}

void LocalHttpsServer::respond(QSslSocket* socket, const Route& route)
{
    QByteArray out =
        "HTTP/1.1 " + QByteArray::number(route.status) + ' ' + statusText(route.status) +
        "\r\nContent-Type: application/json\r\nContent-Length: " +
        QByteArray::number(route.body.size()) + "\r\nConnection: close\r\n\r\n" + route.body;
    socket->write(out);
    // Closes only after the pending bytes have been written, in keeping with the "Connection:
    // close" header. Each connection thus serves one request.
    socket->disconnectFromHost();
}

} // namespace lumo::test
