#pragma once

#include <QByteArray>
#include <QNetworkRequest>
#include <QSslConfiguration>

class QNetworkAccessManager;
class QNetworkReply;

namespace zb::net {

// The HTTP client of the calling thread, created on first use.
QNetworkAccessManager& manager();

// System CAs plus the deployment's extra CA ("tls.caFile"); peers are always verified.
QSslConfiguration tlsConfiguration();
// Reads "tls.caFile" again (after the deployment configuration changed).
void reloadTrust();

struct Limits {
    qint64 transferTimeoutMs = 30000; // no byte moving for this long fails the transfer
    qint64 maxReplyBytes = 16 * 1024 * 1024;
    // A transfer still under way this long after it started fails, however its bytes
    // trickle in: the idle timeout alone lets a peer that sends a byte now and then hold
    // a request for ever.
    qint64 deadlineMs = 60000;
};
Limits limits();
void setLimits(const Limits& limits);

// The request with our TLS trust and transfer timeout applied.
QNetworkRequest prepare(QNetworkRequest request);

// Sends a prepared request with any verb on the thread's client. A reply that grows past
// maxReplyBytes is aborted (exceededLimit() tells it apart from other failures), and so is
// one still unfinished after deadlineMs (exceededDeadline()). The reply deletes itself
// once finished.
QNetworkReply* send(const QNetworkRequest& request, const QByteArray& verb,
                    const QByteArray& body = {});
bool exceededLimit(const QNetworkReply* reply);

// Aborts `reply` when it has not finished `ms` after this call; for requests sent
// without send(). A second call replaces the first deadline.
void armDeadline(QNetworkReply* reply, qint64 ms);
bool exceededDeadline(const QNetworkReply* reply);

} // namespace zb::net
