#include "launcher/HttpClient.h"

#include "platform/net/Http.h"

#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <memory>

namespace zb::launcher {

namespace {
void finish(QNetworkReply* reply, qint64 maxBytes, const std::function<void(const HttpResult&)>& done)
{
    auto fired = std::make_shared<bool>(false);
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, maxBytes](qint64 got, qint64 total) {
        if (got > maxBytes || total > maxBytes)
            reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, maxBytes, done, fired] {
        if (*fired)
            return;
        *fired = true;
        HttpResult r;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() != QNetworkReply::NoError) {
            // The error's name only: Qt's own text repeats the address, query and all.
            r.error = QString::fromLatin1(QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(reply->error()));
            if (status > 0)
                r.error += QStringLiteral(" (HTTP status ") + QString::number(status) + u')';
        } else if (status < 200 || status > 299) {
            r.error = QStringLiteral("HTTP status ") + QString::number(status);
        } else if (reply->bytesAvailable() > maxBytes) {
            // It came whole before the progress check could stop it.
            r.error = QStringLiteral("reply too large");
        } else {
            r.ok = true;
            r.body = reply->readAll();
        }
        reply->deleteLater();
        done(r);
    });
}

// Trust and the transfer timeout come from the shared set-up; the reply size is watched
// here, because the module download needs a larger limit than that set-up's.
QNetworkRequest request(const QUrl& url)
{
    QNetworkRequest req(url);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    return net::prepare(req);
}
} // namespace

void NetworkHttpClient::postJson(const QUrl& url, const QByteArray& body,
                                 std::function<void(const HttpResult&)> done)
{
    QNetworkRequest req = request(url);
    req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    finish(net::manager().post(req, body), net::limits().maxReplyBytes, done);
}

void NetworkHttpClient::getBinary(const QUrl& url, std::function<void(const HttpResult&)> done)
{
    finish(net::manager().get(request(url)), NetworkHttpClient::kMaxModuleBytes, done);
}

} // namespace zb::launcher
