#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QNetworkAccessManager;

namespace zb::launcher {

struct HttpResult {
    bool ok = false;     // a complete 2xx reply arrived
    QByteArray body;
    QString error;       // why not, for the log
};

// The launcher's two requests. Each callback runs exactly once, later on the event loop.
class HttpClient {
public:
    virtual ~HttpClient() = default;
    virtual void postJson(const QUrl& url, const QByteArray& body,
                          std::function<void(const HttpResult&)> done) = 0;
    virtual void getBinary(const QUrl& url, std::function<void(const HttpResult&)> done) = 0;
};

// QNetworkAccessManager over TLS with the deployment's extra trusted CA ("tls.caFile").
class NetworkHttpClient final : public HttpClient {
public:
    NetworkHttpClient();
    ~NetworkHttpClient() override;
    void postJson(const QUrl& url, const QByteArray& body,
                  std::function<void(const HttpResult&)> done) override;
    void getBinary(const QUrl& url, std::function<void(const HttpResult&)> done) override;

    // Replies larger than this fail rather than exhaust memory.
    static constexpr qint64 kMaxBytes = 256 * 1024 * 1024;

private:
    std::unique_ptr<QNetworkAccessManager> m_nam;
};

} // namespace zb::launcher
