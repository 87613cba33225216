#pragma once

#include "http/HttpsServer.h"

#include <functional>
#include <memory>

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QTemporaryDir>

class QSslServer;
class QSslSocket;
class QTcpServer;

namespace zb::standin {
class PlatformService;
class Signer;
} // namespace zb::standin

namespace zb::e2e {

// The maker's platform as an attacker would run it, inside the test process on loopback
// HTTPS with the stand-in's test CA. A test scripts the answers to any path; everything it
// leaves alone (sign-in, string bundles, side API) the stand-in's platform service answers
// as usual, so the real module starts behind it. The media hosts point at a port that
// accepts and never answers, so nothing leaves loopback.
class HostilePlatform : public QObject {
    Q_OBJECT
public:
    // Answers one request on the raw socket; the socket is the server's.
    using Handler = std::function<void(const standin::HttpRequest&, QSslSocket*)>;

    HostilePlatform();
    ~HostilePlatform() override;

    bool started() const;
    QString authority() const; // "127.0.0.1:port"
    // A module address as "getAppParamsLocate" gives it: "//authority/modules/<name>".
    QString moduleUrl(const QString& name) const;

    // Takes every request whose path starts with `prefix` (the longest prefix wins).
    void route(const QString& prefix, Handler handler);
    // A file the default service answers at /modules/<name>.
    void serve(const QString& name, const QByteArray& bytes);

    // The launcher's configuration: this platform for every host, the test CA and the
    // module key, with the sections of `extra` merged in.
    QString writeConfig(const QJsonObject& extra = {});

    struct Seen {
        QByteArray method;
        QString path;
        qint64 atMs; // since this platform started
    };
    const QList<Seen>& seen() const { return m_seen; }
    int count(const QByteArray& method, const QString& pathPrefix) const;

    QByteArray sign(const QString& revision, const QByteArray& bytes) const;
    // A "getAppParamsLocate" reply body.
    static QByteArray paramsReply(const QString& swfUrl, const QJsonValue& revision,
                                  const QByteArray& signature,
                                  const QString& instid = QStringLiteral("lumo_1"));

    static void answer(QSslSocket* socket, int status, const QByteArray& contentType,
                       const QByteArray& body);
    // Announces `declared` bytes and sends them one at a time every `everyMs`, for ever.
    static void drip(QSslSocket* socket, qint64 declared, int everyMs);

private:
    void accept();
    void readFrom(QSslSocket* socket);
    void dispatch(const standin::HttpRequest& request, QSslSocket* socket);

    QTemporaryDir m_dir;
    std::unique_ptr<QSslServer> m_server;
    std::unique_ptr<QTcpServer> m_silentMedia;
    std::unique_ptr<standin::Signer> m_signer;
    std::unique_ptr<standin::PlatformService> m_service;
    QHash<QString, Handler> m_routes;
    QHash<QString, QByteArray> m_files;
    QHash<QSslSocket*, QByteArray> m_buffers;
    QList<Seen> m_seen;
    QElapsedTimer m_clock;
};

} // namespace zb::e2e
