/*
 * Sends the launcher's JSON POST and its module GET through the shared network manager and turns
 * each finished reply into one result struct. Both requests get a size limit and a deadline right
 * after they are sent. The size check marks the reply before aborting it, and the finish handler
 * reads that mark to tell a stopped transfer from a network error. The JSON body waits in the
 * reply until the end, while module bytes are drained into an image builder as they come.
 */
#include "launcher/HttpClient.h"

#include "platform/net/Http.h"

#include <memory>

#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace zb::launcher {

namespace {
const char* const kTooLarge = "zbLauncherTooLarge";

// Why a finished reply is not a complete 2xx reply; empty when it is one.
QString failure(QNetworkReply* reply)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The deadline and the size mark are looked at before error(), because an aborted reply
    // reports only that it was cancelled, which would hide the real reason.
    if (net::exceededDeadline(reply))
        return QStringLiteral("deadline passed");
    if (reply->property(kTooLarge).toBool())
        return QStringLiteral("reply too large");
    if (reply->error() != QNetworkReply::NoError) {
        // The error's name only: Qt's own text repeats the address, query and all.
        QString error = QString::fromLatin1(
            QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(reply->error()));
        if (status > 0)
            error += QStringLiteral(" (HTTP status ") + QString::number(status) + u')';
        return error;
    }
    // A reply without an HTTP status reads as 0 and fails here too.
    if (status < 200 || status > 299)
        return QStringLiteral("HTTP status ") + QString::number(status);
    return {};
}

void stopAt(QNetworkReply* reply, qint64 maxBytes)
{
    // The total is -1 while the length is unknown, so then only the received count can trip the
    // limit; a declared length over it stops the transfer before the body is read through.
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [reply, maxBytes](qint64 got, qint64 total) {
                         if ((got > maxBytes || total > maxBytes) &&
                             !reply->property(kTooLarge).toBool()) {
                             // The mark must be set first: abort() emits finished at once, and the
                             // handler reads the mark there.
                             reply->setProperty(kTooLarge, true);
                             reply->abort();
                         }
                     });
}

// Trust and the idle timeout come from the shared set-up.
QNetworkRequest request(const QUrl& url)
{
    QNetworkRequest req(url);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                     QNetworkRequest::NoLessSafeRedirectPolicy);
    return net::prepare(req);
}
} // namespace

void NetworkHttpClient::postJson(const QUrl& url, const QByteArray& body,
                                 std::function<void(const HttpResult&)> done)
{
    QNetworkRequest req = request(url);
    req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    QNetworkReply* reply = net::manager().post(req, body);
    const qint64 maxBytes = net::limits().maxReplyBytes;
    stopAt(reply, maxBytes);
    net::armDeadline(reply, net::limits().deadlineMs);
    QObject::connect(
        reply, &QNetworkReply::finished, reply,
        [reply, maxBytes, done] {
            HttpResult r;
            r.error = failure(reply);
            // Nothing has been read from the reply before this point, so bytesAvailable() is the
            // size of the whole body.
            if (r.error.isEmpty() && reply->bytesAvailable() > maxBytes)
                r.error =
                    QStringLiteral("reply too large"); // it came whole before the progress check
            if (r.error.isEmpty()) {
                r.ok = true;
                r.body = reply->readAll();
            }
            reply->deleteLater();
            done(r);
        },
        Qt::SingleShotConnection);
}

void NetworkHttpClient::download(const QUrl& url, std::function<void(ModuleDownload&)> done)
{
    QNetworkReply* reply = net::manager().get(request(url));
    stopAt(reply, kMaxModuleBytes);
    net::armDeadline(reply, m_downloadDeadlineMs);
    // The bytes go into the image as they come, so they are never held twice.
    auto image = std::make_shared<ModuleImage::Builder>(kMaxModuleBytes);
    // A refused append is treated as a module over the limit; the mark keeps a second call from
    // aborting again.
    auto take = [reply, image] {
        if (!image->append(reply->readAll()) && !reply->property(kTooLarge).toBool()) {
            reply->setProperty(kTooLarge, true);
            reply->abort();
        }
    };
    QObject::connect(reply, &QNetworkReply::readyRead, reply, take);
    QObject::connect(
        reply, &QNetworkReply::finished, reply,
        [reply, image, take, done] {
            ModuleDownload d;
            d.error = failure(reply);
            if (d.error.isEmpty()) {
                // Takes the bytes that no readyRead has drained yet. This can itself go over the
                // limit, so failure() is asked again afterwards.
                take();
                d.error = failure(reply);
            }
            if (d.error.isEmpty()) {
                // finish() reports trouble through the error text, so success is the text still
                // being empty.
                d.image = image->finish(&d.error);
                d.ok = d.error.isEmpty();
            }
            reply->deleteLater();
            done(d);
        },
        Qt::SingleShotConnection);
}

} // namespace zb::launcher
