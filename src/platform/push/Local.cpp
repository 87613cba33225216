/*
 * Feeds push records from JSON into the notificationReceived signal. start() sets a repeating
 * timer going, each tick polls the endpoint unless a request is still out, and the reply body
 * passes through injectJson() to the listeners.
 */
#include "platform/net/Http.h"
#include "platform/push/Push.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkReply>
#include <QTimer>

namespace zb::push {

namespace {
Q_LOGGING_CATEGORY(lcPush, "zb.push")
} // namespace

LocalPush::LocalPush(QUrl endpoint) : m_endpoint(std::move(endpoint)) {}

LocalPush::~LocalPush()
{
    if (m_reply) {
        // abort() emits finished at once; without the disconnect the handler from poll() would run
        // on an object being destroyed.
        m_reply->disconnect(this);
        m_reply->abort();
    }
}

int LocalPush::injectJson(const QByteArray& body)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return -1;
    int delivered = 0;
    for (const QJsonValue& entry : doc.array()) {
        if (!entry.isObject()) {
            qCWarning(lcPush, "a pushed entry that is no object was skipped");
            continue;
        }
        inject(entry.toObject().toVariantMap());
        ++delivered;
    }
    return delivered;
}

void LocalPush::start()
{
    // The timer doubles as the "started" mark, so a second call changes nothing.
    if (m_endpoint.isEmpty() || m_timer)
        return;
    auto* timer = new QTimer(this);
    timer->setInterval(int(kPollMs));
    connect(timer, &QTimer::timeout, this, &LocalPush::poll);
    timer->start();
    m_timer = timer;
    poll();
}

void LocalPush::poll()
{
    if (m_reply)
        return; // one request at a time, so records keep their order
    m_reply = net::send(net::prepare(QNetworkRequest(m_endpoint)), QByteArrayLiteral("GET"));
    connect(m_reply, &QNetworkReply::finished, this, [this] {
        // Cleared before the error check, so a failed request does not block the next tick. send()
        // has the reply delete itself.
        QNetworkReply* reply = std::exchange(m_reply, nullptr);
        if (reply->error() != QNetworkReply::NoError) {
            qCInfo(lcPush, "push endpoint: %s", qPrintable(reply->errorString()));
            return;
        }
        // An empty array gives 0 and stays quiet; an empty body does not parse and is logged.
        if (injectJson(reply->readAll()) < 0)
            qCWarning(lcPush, "push endpoint: the reply is no JSON array");
    });
}

} // namespace zb::push
