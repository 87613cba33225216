#pragma once

#include <functional>
#include <vector>

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QUrl>

namespace lumo {

// A picture answer: the picture (null after a failed plain-mode download) and the id of the
// request it answers.
using PictureCallback = std::function<void(const QImage& picture, const QString& id)>;

// One download in flight and everybody waiting for it.
struct BitmapLoader {
    struct Waiter {
        const void* owner = nullptr; // one registration per owner; null: always its own
        PictureCallback callback;
        QString id; // each waiter keeps its own request's id
    };

    QString key; // the cache key: mode and normalised URL
    QString url; // the normalised URL that is fetched
    QString id;  // the id of the request that started the download
    bool isAvatar = false;
    std::vector<Waiter> callbacks;

    // Adds a waiter unless its owner already waits here.
    void add(Waiter waiter);
    // Withdraws the owner's waiter; the download goes on.
    void remove(const void* owner);
};

// What a transfer brought: the body, or why there is none.
struct Fetched {
    QByteArray body;
    QString error; // empty on success
};

// Fetches one URL and answers once, on the calling thread's event loop. Tests replace it.
using PictureTransport = std::function<void(const QUrl& url, std::function<void(Fetched)> done)>;

// The module's own transfer: HTTPS only, over the platform's HTTP client with its timeouts and
// size limit; a redirect is followed only to another https address.
void fetchOverHttps(const QUrl& url, std::function<void(Fetched)> done);

} // namespace lumo
