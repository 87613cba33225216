#include "launcher/HttpClient.h"

#include "platform/config/Deployment.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>

namespace zb::launcher {

namespace {
// TLS set-up in one place; verification always stays on, the deployment may add one CA.
QSslConfiguration tlsConfiguration()
{
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    const QString caFile = config::text(QStringLiteral("tls.caFile"));
    if (!caFile.isEmpty()) {
        const auto certs = QSslCertificate::fromPath(caFile, QSsl::Pem);
        if (certs.isEmpty())
            qWarning("launcher: no CA certificate in %s", qPrintable(caFile));
        tls.addCaCertificates(certs);
    }
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    return tls;
}

void finish(QNetworkReply* reply, const std::function<void(const HttpResult&)>& done)
{
    auto fired = std::make_shared<bool>(false);
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 got, qint64) {
        if (got > NetworkHttpClient::kMaxBytes)
            reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, done, fired] {
        if (*fired)
            return;
        *fired = true;
        HttpResult r;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() != QNetworkReply::NoError) {
            r.error = reply->errorString();
        } else if (status < 200 || status > 299) {
            r.error = QStringLiteral("HTTP status ") + QString::number(status);
        } else {
            r.ok = true;
            r.body = reply->readAll();
        }
        reply->deleteLater();
        done(r);
    });
}

QNetworkRequest request(const QUrl& url)
{
    QNetworkRequest req(url);
    req.setSslConfiguration(tlsConfiguration());
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    req.setTransferTimeout(60000);
    return req;
}
} // namespace

NetworkHttpClient::NetworkHttpClient() : m_nam(std::make_unique<QNetworkAccessManager>()) {}
NetworkHttpClient::~NetworkHttpClient() = default;

void NetworkHttpClient::postJson(const QUrl& url, const QByteArray& body,
                                 std::function<void(const HttpResult&)> done)
{
    QNetworkRequest req = request(url);
    req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    finish(m_nam->post(req, body), done);
}

void NetworkHttpClient::getBinary(const QUrl& url, std::function<void(const HttpResult&)> done)
{
    finish(m_nam->get(request(url)), done);
}

} // namespace zb::launcher
