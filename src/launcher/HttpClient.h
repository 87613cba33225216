#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>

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

// The thread's shared HTTP client, with the deployment's TLS trust.
class NetworkHttpClient final : public HttpClient {
public:
    void postJson(const QUrl& url, const QByteArray& body,
                  std::function<void(const HttpResult&)> done) override;
    void getBinary(const QUrl& url, std::function<void(const HttpResult&)> done) override;

    // A module larger than this fails rather than exhausts memory; the parameters reply
    // keeps to the shared set-up's reply limit.
    static constexpr qint64 kMaxModuleBytes = 256 * 1024 * 1024;
};

} // namespace zb::launcher
