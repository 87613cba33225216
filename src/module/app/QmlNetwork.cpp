/*
 * Routes the QML engine's network loads through a factory whose access managers prepare each
 * request with platform/net and abort replies that outgrow its size limit.
 */
#include "module/app/QmlNetwork.h"

#include "platform/net/Http.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQmlEngine>
#include <QQmlNetworkAccessManagerFactory>

namespace lumo {

namespace {

// Every request the engine makes goes out as platform/net prepares its own.
class PreparedAccessManager final : public QNetworkAccessManager {
public:
    using QNetworkAccessManager::QNetworkAccessManager;

protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request,
                                 QIODevice* outgoingData) override
    {
        QNetworkReply* reply =
            QNetworkAccessManager::createRequest(op, zb::net::prepare(request), outgoingData);
        const qint64 max = zb::net::limits().maxReplyBytes;
        // The reply is also the connection's context, so the lambda cannot run after the pointer
        // it captures is gone. With no announced length total is -1, and the received count alone
        // stops the download.
        connect(reply, &QNetworkReply::downloadProgress, reply,
                [reply, max](qint64 received, qint64 total) {
                    if (received > max || total > max)
                        reply->abort();
                });
        return reply;
    }
};

// Called on the engine's loader threads too; it keeps no state.
class PreparedFactory final : public QQmlNetworkAccessManagerFactory {
public:
    QNetworkAccessManager* create(QObject* parent) override
    {
        return new PreparedAccessManager(parent);
    }
};

} // namespace

void installQmlNetwork(QQmlEngine* engine)
{
    // Static because the engine does not take ownership of the factory and may call it for as long
    // as the engine lives.
    static PreparedFactory factory;
    if (engine)
        engine->setNetworkAccessManagerFactory(&factory);
}

} // namespace lumo
