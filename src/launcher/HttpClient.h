#pragma once

#include "launcher/ModuleImage.h"

#include <functional>

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace zb::launcher {

struct HttpResult {
    bool ok = false; // a complete 2xx reply arrived
    QByteArray body;
    QString error; // why not, for the log
};

struct ModuleDownload {
    bool ok = false; // a complete 2xx reply arrived
    ModuleImage image;
    QString error;
};

// The launcher's two requests. Each callback runs exactly once, later on the event loop.
class HttpClient {
public:
    virtual ~HttpClient() = default;
    virtual void postJson(const QUrl& url, const QByteArray& body,
                          std::function<void(const HttpResult&)> done) = 0;
    // The module, streamed into an image as it arrives.
    virtual void download(const QUrl& url, std::function<void(ModuleDownload&)> done) = 0;
};

// The thread's shared HTTP client, with the deployment's TLS trust. Every request also has
// a total deadline: the parameters call the shared set-up's, the download its own.
class NetworkHttpClient final : public HttpClient {
public:
    explicit NetworkHttpClient(qint64 downloadDeadlineMs = kDownloadDeadlineMs)
        : m_downloadDeadlineMs(downloadDeadlineMs)
    {
    }

    void postJson(const QUrl& url, const QByteArray& body,
                  std::function<void(const HttpResult&)> done) override;
    void download(const QUrl& url, std::function<void(ModuleDownload&)> done) override;

    // A module larger than this fails rather than exhausts memory; the parameters reply
    // keeps to the shared set-up's reply limit.
    static constexpr qint64 kMaxModuleBytes = 256 * 1024 * 1024;
    static constexpr qint64 kDownloadDeadlineMs = 300000;

private:
    qint64 m_downloadDeadlineMs;
};

} // namespace zb::launcher
