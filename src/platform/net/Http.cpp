/*
 * Sends HTTP requests through one network manager per thread, with TLS settings and limits shared
 * by all threads under a mutex. send() prepares the request, starts it and attaches two guards to
 * the reply, one on its size and one on its total time. A guard marks the reply with a property
 * and aborts it, so a handler of finished() can ask exceededLimit() or exceededDeadline() why it
 * ended. The TLS configuration is built on first use and replaced by reloadTrust().
 */
#include "platform/net/Http.h"

#include "platform/config/Deployment.h"

#include <algorithm>
#include <climits>
#include <mutex>
#include <optional>

#include <QCoreApplication>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSslCertificate>
#include <QThread>
#include <QTimer>

Q_LOGGING_CATEGORY(lcNet, "zb.net")

namespace zb::net {
namespace {

const char* const TOO_LARGE = "zbReplyTooLarge";
const char* const PAST_DEADLINE = "zbReplyPastDeadline";
const char* const DEADLINE_TIMER = "zbDeadlineTimer";

// The mutex guards both the TLS settings and the limits. Readers get copies, so nothing refers to
// this state once the lock is released.
struct Shared {
    std::mutex mutex;
    std::optional<QSslConfiguration> tls;
    Limits limits;
};

Shared& shared()
{
    static Shared s;
    return s;
}

QSslConfiguration buildTls()
{
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    const QString caFile = config::text(QStringLiteral("tls.caFile"));
    if (!caFile.isEmpty()) {
        const QList<QSslCertificate> certs = QSslCertificate::fromPath(caFile, QSsl::Pem);
        // An unreadable file only logs a warning; the configuration then keeps the default
        // certificates. Those that are read are added to the defaults, not put in their place.
        if (certs.isEmpty())
            qCWarning(lcNet) << "no CA certificate could be read from" << caFile;
        tls.addCaCertificates(certs);
    }
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    return tls;
}

} // namespace

namespace {
void abortInFlight()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    const auto managers = app->findChildren<QNetworkAccessManager*>(Qt::FindDirectChildrenOnly);
    bool any = false;
    for (QNetworkAccessManager* nam : managers)
        for (QNetworkReply* reply : nam->findChildren<QNetworkReply*>()) {
            if (reply->isRunning()) {
                reply->abort();
                any = true;
            }
        }
    if (!any)
        return;
    // An abort leaves work for the HTTP thread and for this one. The loop runs for 100 ms to let
    // it happen, and the deferred deletions are then sent by hand because no event loop follows.
    QEventLoop loop;
    QTimer::singleShot(100, &loop, &QEventLoop::quit);
    loop.exec();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
} // namespace

QNetworkAccessManager& manager()
{
    // A network manager may be used only on the thread it belongs to, hence one for each. The
    // QPointer turns null when the manager is deleted with its parent application, so a later call
    // creates a new one.
    thread_local QPointer<QNetworkAccessManager> current;
    if (!current) {
        auto* nam = new QNetworkAccessManager;
        QCoreApplication* app = QCoreApplication::instance();
        QThread* thread = QThread::currentThread();
        if (app && thread == app->thread()) {
            nam->setParent(app);
            // Requests still in flight when the application goes would leave the HTTP
            // thread's side of them behind: they are aborted while the loop can still
            // take their clean-up.
            qAddPostRoutine(abortInFlight);
        } else
            QObject::connect(thread, &QThread::finished, nam, &QObject::deleteLater);
        current = nam;
    }
    return *current;
}

QSslConfiguration tlsConfiguration()
{
    std::lock_guard lock(shared().mutex);
    // Built while the lock is held, so threads arriving together do not each read the
    // certificates.
    if (!shared().tls)
        shared().tls = buildTls();
    return *shared().tls;
}

void reloadTrust()
{
    // Built before the lock is taken, so other threads can go on using the old settings while the
    // file is read.
    QSslConfiguration tls = buildTls();
    {
        std::lock_guard lock(shared().mutex);
        shared().tls = tls;
    }
    // Open connections keep the trust they were made with.
    manager().clearConnectionCache();
}

Limits limits()
{
    std::lock_guard lock(shared().mutex);
    return shared().limits;
}

void setLimits(const Limits& l)
{
    std::lock_guard lock(shared().mutex);
    shared().limits = l;
}

QNetworkRequest prepare(QNetworkRequest request)
{
    request.setSslConfiguration(tlsConfiguration());
    // The timeout is passed as an int, so a larger limit is cut to INT_MAX instead of wrapping to
    // a negative number.
    request.setTransferTimeout(int(std::min<qint64>(limits().transferTimeoutMs, INT_MAX)));
    return request;
}

QNetworkReply* send(const QNetworkRequest& request, const QByteArray& verb, const QByteArray& body)
{
    QNetworkReply* reply = manager().sendCustomRequest(prepare(request), verb, body);
    const qint64 max = limits().maxReplyBytes;
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [reply, max](qint64 received, qint64 total) {
                         // total is -1 while the length is unknown, and then only the received
                         // bytes count. With a limit of 1000, an announced length of 5000 ends the
                         // reply at the first progress report.
                         if ((received > max || total > max) &&
                             !reply->property(TOO_LARGE).toBool()) {
                             // Set before abort(), which emits finished() at once; handlers of
                             // that signal must already see the mark.
                             reply->setProperty(TOO_LARGE, true);
                             reply->abort();
                         }
                     });
    armDeadline(reply, limits().deadlineMs);
    // The reply deletes itself once control returns to the event loop after finished(), so callers
    // must read it in their handler and not keep the pointer.
    QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    return reply;
}

bool exceededLimit(const QNetworkReply* reply)
{
    return reply && reply->property(TOO_LARGE).toBool();
}

void armDeadline(QNetworkReply* reply, qint64 ms)
{
    if (!reply || reply->isFinished())
        return;
    // Arming again replaces the earlier deadline: the old timer is found by its object name and
    // deleted, and the new time counts from now. Deleting null is harmless when there was none.
    delete reply->findChild<QTimer*>(QLatin1StringView(DEADLINE_TIMER), Qt::FindDirectChildrenOnly);
    auto* timer = new QTimer(reply);
    timer->setObjectName(QLatin1StringView(DEADLINE_TIMER));
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, reply, [reply] {
        if (reply->isFinished())
            return;
        reply->setProperty(PAST_DEADLINE, true);
        reply->abort();
    });
    // The deadline covers the whole exchange, while the transfer timeout starts over whenever data
    // moves. Stopping the timer on finished() keeps a completed reply from being marked late.
    QObject::connect(reply, &QNetworkReply::finished, timer, &QTimer::stop);
    timer->start(int(std::clamp<qint64>(ms, 0, INT_MAX)));
}

bool exceededDeadline(const QNetworkReply* reply)
{
    return reply && reply->property(PAST_DEADLINE).toBool();
}

} // namespace zb::net
