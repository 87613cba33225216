#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QStringList>

class QSslSocket;

namespace lumo::test {

// A small HTTPS server on 127.0.0.1 (ephemeral port) with a fresh self-signed certificate
// that it adds to the process's trusted CAs. Paths answer with canned bodies, 404, or hang.
class LocalHttpsServer : public QObject {
    Q_OBJECT
public:
    enum class Mode { Reply, Hang, Hold };

    // An untrusted server's certificate is not added to the client's trust.
    explicit LocalHttpsServer(bool trusted = true);
    ~LocalHttpsServer() override;

    // "127.0.0.1:port", as a loader host.
    QString host() const;

    void reply(const QString& path, const QByteArray& body, int status = 200);
    // Never answers: the request stays open.
    void hang(const QString& path);
    // Answers only when `release` is called.
    void hold(const QString& path, const QByteArray& body);
    void release(const QString& path);

    // Requests in arrival order: path with "?query" when one was sent.
    QStringList requests() const { return m_requests; }
    QStringList paths() const;
    // Runs the event loop until `count` requests arrived or `ms` passed.
    bool waitForRequests(int count, int ms = 5000);

private:
    struct Route {
        Mode mode = Mode::Reply;
        int status = 200;
        QByteArray body;
    };
    void onConnection();
    void onReadable(QSslSocket* socket);
    void respond(QSslSocket* socket, const Route& route);

    QSslServer m_server;
    QSslCertificate m_cert;
    QSslKey m_key;
    QHash<QString, Route> m_routes;
    QHash<QSslSocket*, QByteArray> m_buffers;
    QList<QPair<QString, QPointer<QSslSocket>>> m_held;
    QList<QPointer<QSslSocket>> m_sockets;
    QStringList m_requests;
};

} // namespace lumo::test
