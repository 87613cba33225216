#pragma once

#include <functional>
#include <memory>

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>
#include <QTemporaryDir>

class QTcpSocket;

namespace zb::test {

// An HTTP server on 127.0.0.1 (ephemeral port) inside the test process, answering each path
// with a canned behaviour. With TLS it presents a fresh self-signed certificate for
// 127.0.0.1, written to caFile() for the client to trust.
class LocalHttpServer : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QByteArray target; // path with "?query"
        QByteArray path;
        QByteArray query;
        QMap<QByteArray, QByteArray> headers; // names lower-case
        QByteArray body;
    };

    explicit LocalHttpServer(bool tls = false);
    ~LocalHttpServer() override;

    quint16 port() const;
    QString base() const; // "http://127.0.0.1:port" or "https://…"
    QString caFile() const { return m_caFile; }

    void reply(const QByteArray& path, const QByteArray& body, int status = 200,
               const QByteArray& contentType = "application/json");
    void hang(const QByteArray& path);              // never answers
    void closeWithoutReply(const QByteArray& path); // drops the connection
    void truncate(const QByteArray& path, const QByteArray& body, qint64 declaredLength);
    void huge(const QByteArray& path, qint64 bytes, bool declareLength); // `bytes` of 'x'
    // Announces `declaredLength` bytes and sends one 'x' every `everyMs`, for ever.
    void drip(const QByteArray& path, qint64 declaredLength, int everyMs);

    const QList<Request>& requests() const { return m_requests; }
    // Runs the event loop until `done` holds or `ms` of real time passed.
    static bool waitFor(const std::function<bool()>& done, int ms = 5000);

private:
    enum class Mode { Reply, Hang, Close, Truncate, Huge, Drip };
    struct Route {
        Mode mode = Mode::Reply;
        int status = 200;
        QByteArray contentType;
        QByteArray body;
        qint64 length = 0;
        bool declare = true;
        int everyMs = 0;
    };
    void onConnection(QTcpSocket* socket);
    void onReadable(QTcpSocket* socket);
    void respond(QTcpSocket* socket, const Route& route);

    std::unique_ptr<QTcpServer> m_server;
    bool m_tls;
    QSslCertificate m_cert;
    QSslKey m_key;
    QTemporaryDir m_dir;
    QString m_caFile;
    QHash<QByteArray, Route> m_routes;
    QHash<QTcpSocket*, QByteArray> m_buffers;
    QList<QPointer<QTcpSocket>> m_sockets;
    QList<Request> m_requests;
};

} // namespace zb::test
