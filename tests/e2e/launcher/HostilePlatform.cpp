/*
 * Serves HTTP over TLS on a loopback port inside the test process, with replies that a test can
 * replace, distort or slow down. Bytes of each connection gather in m_buffers until readFrom has a
 * whole request; dispatch then records it and passes it to a test's route, a served file or the
 * ordinary service, in that order. writeConfig produces the configuration that points a client at
 * this server and at a silent listener for media. Everything hangs on Qt signals, so requests are
 * answered only while the event loop runs.
 */
#include "HostilePlatform.h"

#include "Signer.h"
#include "platform/PlatformService.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTimer>

namespace zb::e2e {

namespace {
// An unreadable file gives the same empty result as an empty one.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

HostilePlatform::HostilePlatform()
    : m_server(std::make_unique<QSslServer>()), m_silentMedia(std::make_unique<QTcpServer>()),
      m_signer(std::make_unique<standin::Signer>())
{
    // Request times in m_seen are milliseconds from this point.
    m_clock.start();
    const QDir keys(QStringLiteral(ZB_STANDIN_KEYS));
    m_signer->loadKey(keys.filePath(QStringLiteral("module.key")));
    const QDir fixtures(QStringLiteral(ZB_STANDIN_FIXTURES));
    m_service = std::make_unique<standin::PlatformService>(
        *m_signer, standin::PlatformService::Files{QStringLiteral(ZB_LUMO),
                                                   fixtures.filePath(QStringLiteral("locale")),
                                                   fixtures.filePath(QStringLiteral("countries"))});

    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificateChain(
        QSslCertificate::fromPath(keys.filePath(QStringLiteral("server.pem"))));
    tls.setPrivateKey(
        QSslKey(readAll(keys.filePath(QStringLiteral("server.key"))), QSsl::Ec, QSsl::Pem));
    // Clients are not asked for a certificate. The client's own check of this server is separate
    // and uses the CA file named in writeConfig.
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_server->setSslConfiguration(tls);
    // This signal comes once a connection is in the pending queue, whereas newConnection may come
    // before accept has anything to take.
    connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, this,
            &HostilePlatform::accept);
    // Port 0 lets the system choose a free port. authority() can name it only after this call, so
    // the service is told its address afterwards.
    m_server->listen(QHostAddress::LocalHost, 0);
    m_service->setAuthority(authority());
    // The module's media connections go here and hear nothing back.
    m_silentMedia->listen(QHostAddress::LocalHost, 0);
}

HostilePlatform::~HostilePlatform()
{
    // The sockets outlive this object's members otherwise and report their end to them.
    const QList<QSslSocket*> sockets = m_buffers.keys();
    for (QSslSocket* socket : sockets) {
        // Deleting an open socket can emit disconnected, whose handler would change m_buffers and
        // schedule a second deletion. Cutting the connections first prevents both.
        socket->disconnect(this);
        delete socket;
    }
}

// The constructor does not report a failed listen, so a test checks here before using the ports.
bool HostilePlatform::started() const
{
    return m_server->isListening() && m_silentMedia->isListening();
}

QString HostilePlatform::authority() const
{
    return QStringLiteral("127.0.0.1:") + QString::number(m_server->serverPort());
}

QString HostilePlatform::moduleUrl(const QString& name) const
{
    return QStringLiteral("//") + authority() + QStringLiteral("/modules/") + name;
}

// Registering the same prefix again replaces its handler. Routes are tried before served files, so
// one for "/modules/" hides whatever serve() stored.
void HostilePlatform::route(const QString& prefix, Handler handler)
{
    m_routes.insert(prefix, std::move(handler));
}

void HostilePlatform::serve(const QString& name, const QByteArray& bytes)
{
    m_files.insert(QStringLiteral("/modules/") + name, bytes);
}

QString HostilePlatform::writeConfig(const QJsonObject& extra)
{
    QJsonObject hosts;
    for (const char* name : {"platform", "web", "webTest", "sideApi", "sideApiTest", "images",
                             "imagesTest", "locale", "partners"})
        hosts.insert(QString::fromLatin1(name), authority());
    // These hosts carry no port because theirs are listed in the "ports" section below, all set to
    // the silent listener.
    for (const char* name : {"media", "stream", "previewer", "claimer"})
        hosts.insert(QString::fromLatin1(name), QStringLiteral("127.0.0.1"));
    const int media = m_silentMedia->serverPort();
    hosts.insert(QStringLiteral("localMedia"),
                 QString(QStringLiteral("127.0.0.1:") + QString::number(media)));
    QJsonObject config{
        {QStringLiteral("hosts"), hosts},
        {QStringLiteral("ports"), QJsonObject{{QStringLiteral("media"), media},
                                              {QStringLiteral("stream"), media},
                                              {QStringLiteral("previewer"), media},
                                              {QStringLiteral("claimer"), media}}},
        {QStringLiteral("tls"),
         QJsonObject{{QStringLiteral("caFile"), QStringLiteral(ZB_STANDIN_KEYS "/ca.pem")}}},
        {QStringLiteral("launcher"),
         QJsonObject{{QStringLiteral("modulePublicKey"),
                      QString::fromLatin1(m_signer->publicKey().toBase64())}}}};
    // Merges `extra` one level deep. With {"launcher": {"a": 1}} the section gains "a" and keeps
    // modulePublicKey, while {"launcher": null} replaces the whole section. An object nested
    // inside a section is replaced, not merged.
    for (auto it = extra.begin(); it != extra.end(); ++it) {
        QJsonObject section = config.value(it.key()).toObject();
        // An absent key also reads as an empty section, so new sections are inserted as they are.
        if (section.isEmpty() || !it.value().isObject()) {
            config.insert(it.key(), it.value());
            continue;
        }
        const QJsonObject more = it.value().toObject();
        for (auto m = more.begin(); m != more.end(); ++m)
            section.insert(m.key(), m.value());
        config.insert(it.key(), section);
    }
    // The elapsed nanoseconds give each call its own file name, so writing a second configuration
    // leaves the first one in place.
    const QString path =
        m_dir.filePath(QStringLiteral("config-%1.json").arg(m_clock.nsecsElapsed()));
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(QJsonDocument(config).toJson());
    return path;
}

int HostilePlatform::count(const QByteArray& method, const QString& pathPrefix) const
{
    int n = 0;
    for (const Seen& s : m_seen)
        n += s.method == method && s.path.startsWith(pathPrefix) ? 1 : 0;
    return n;
}

QByteArray HostilePlatform::sign(const QString& revision, const QByteArray& bytes) const
{
    return m_signer->sign(revision, bytes);
}

// The revision is a JSON value, so a test can send a number or null where a string is usual. The
// signature is passed as raw bytes and encoded here. The id is "1" whatever the request held.
QByteArray HostilePlatform::paramsReply(const QString& swfUrl, const QJsonValue& revision,
                                        const QByteArray& signature, const QString& instid)
{
    const QJsonObject result{
        {QStringLiteral("swfUrl"), swfUrl},
        {QStringLiteral("swfRevision"), revision},
        {QStringLiteral("instid"), instid},
        {QStringLiteral("signature"), QString::fromLatin1(signature.toBase64())}};
    return QJsonDocument(QJsonObject{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                                     {QStringLiteral("id"), QStringLiteral("1")},
                                     {QStringLiteral("result"), result}})
        .toJson(QJsonDocument::Compact);
}

// The length is taken from the body, so the client knows where the reply ends and can reuse the
// open connection. The reason phrase is "X" for every status; the number carries the meaning.
void HostilePlatform::answer(QSslSocket* socket, int status, const QByteArray& contentType,
                             const QByteArray& body)
{
    socket->write("HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: " + contentType +
                  "\r\nContent-Length: " + QByteArray::number(body.size()) +
                  "\r\nConnection: keep-alive\r\n\r\n" + body);
}

// Promises `declared` bytes and then sends one per interval: 1000 bytes at 100 ms would take 100
// seconds. This keeps the transfer alive but slow, unlike a connection that goes quiet.
void HostilePlatform::drip(QSslSocket* socket, qint64 declared, int everyMs)
{
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                  QByteArray::number(declared) + "\r\n\r\n");
    // The socket owns the timer, so the dripping ends when the socket is deleted and never writes
    // to a dead one.
    auto* timer = new QTimer(socket);
    QObject::connect(timer, &QTimer::timeout, socket, [socket] { socket->write("x"); });
    timer->start(everyMs);
}

void HostilePlatform::accept()
{
    // Several connections may be waiting when this runs, so the queue is emptied.
    while (m_server->hasPendingConnections()) {
        auto* socket = qobject_cast<QSslSocket*>(m_server->nextPendingConnection());
        if (!socket)
            continue;
        // The entry also marks the socket as live: readFrom ignores sockets without one, and the
        // destructor deletes those that still have one.
        m_buffers.insert(socket, {});
        connect(socket, &QSslSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QSslSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            // Deletion is deferred because this runs inside a signal of the same socket.
            socket->deleteLater();
        });
    }
}

// Called for every arriving piece. Until the headers and the full body are there it returns with
// the buffer untouched, and the next call parses from the start again.
void HostilePlatform::readFrom(QSslSocket* socket)
{
    auto it = m_buffers.find(socket);
    if (it == m_buffers.end())
        return;
    *it += socket->readAll();
    const qsizetype end = it->indexOf("\r\n\r\n");
    if (end < 0)
        return;
    // Splitting at the newline leaves a carriage return on each line, which the trimming below
    // removes.
    const QList<QByteArray> lines = it->left(end).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    standin::HttpRequest request;
    request.method = first.value(0);
    request.url = QUrl::fromEncoded(first.value(1));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines.at(i).indexOf(':');
        // Header names are stored in lower case, so the content-length lookup works however the
        // client wrote it.
        if (colon > 0)
            request.headers.insert(lines.at(i).left(colon).trimmed().toLower(),
                                   lines.at(i).mid(colon + 1).trimmed());
    }
    // The 4 is the blank-line separator. With headers ending at 100 and a length of 20, the
    // request is complete at 124 bytes. Without the header the body counts as empty.
    const qsizetype length = request.headers.value("content-length", "0").toLongLong();
    if (it->size() < end + 4 + length)
        return;
    request.body = it->mid(end + 4, length);
    // Removed before dispatch, because a handler may drop the connection and with it the buffer
    // this iterator points to.
    it->remove(0, end + 4 + length);
    dispatch(request, socket);
}

void HostilePlatform::dispatch(const standin::HttpRequest& request, QSslSocket* socket)
{
    const QString path = request.url.path();
    // Recorded before a handler is chosen, so count() includes requests that a handler leaves
    // unanswered.
    m_seen.push_back({request.method, path, m_clock.elapsed()});
    // The longest matching prefix wins: with routes "/a" and "/a/b", the path "/a/b/c" goes to
    // "/a/b". An empty prefix is never chosen, as its size is not above 0; use "/" to catch
    // everything.
    QString best;
    for (auto it = m_routes.cbegin(); it != m_routes.cend(); ++it)
        if (path.startsWith(it.key()) && it.key().size() > best.size())
            best = it.key();
    if (!best.isEmpty())
        return m_routes.value(best)(request, socket);
    if (m_files.contains(path))
        return answer(socket, 200, "application/octet-stream", m_files.value(path));
    m_service->handle(request, std::make_shared<standin::HttpReply>(socket));
}

} // namespace zb::e2e
