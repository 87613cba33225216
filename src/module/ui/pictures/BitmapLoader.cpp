/*
 * Keeps the waiters of one download and carries out the default HTTPS transfer. The transfer
 * checks the address, sends a GET, judges each redirect itself, and hands its callback either a
 * body or an error text through the event loop.
 */
#include "module/ui/pictures/BitmapLoader.h"

#include "platform/net/Http.h"

#include <algorithm>
#include <memory>

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace lumo {

void BitmapLoader::add(Waiter waiter)
{
    // A null owner skips the check, so anonymous waiters pile up side by side. When the owner is
    // already here, its earlier callback and id stay and the new ones are dropped.
    if (waiter.owner) {
        const auto same = [&](const Waiter& w) { return w.owner == waiter.owner; };
        if (std::any_of(callbacks.begin(), callbacks.end(), same))
            return;
    }
    callbacks.push_back(std::move(waiter));
}

void BitmapLoader::remove(const void* owner)
{
    if (!owner)
        return;
    callbacks.erase(std::remove_if(callbacks.begin(), callbacks.end(),
                                   [owner](const Waiter& w) { return w.owner == owner; }),
                    callbacks.end());
}

namespace {
constexpr int MAX_REDIRECTS = 5;

void answerLater(std::function<void(Fetched)> done, QString error)
{
    // The zero timer puts the answer off until the event loop turns, so the callback cannot run
    // before fetchOverHttps() has returned.
    QTimer::singleShot(0, [done = std::move(done), error = std::move(error)] {
        done({{}, error});
    });
}
} // namespace

void fetchOverHttps(const QUrl& url, std::function<void(Fetched)> done)
{
    if (!url.isValid() || url.scheme() != u"https" || url.host().isEmpty()) {
        answerLater(std::move(done), QStringLiteral("not an https address"));
        return;
    }
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(MAX_REDIRECTS);
    QNetworkReply* reply = zb::net::send(request, QByteArrayLiteral("GET"));
    auto refused = std::make_shared<bool>(false);
    // Under the user-verified policy the reply waits at a redirect until redirectAllowed() is
    // emitted or the transfer is aborted.
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply, refused](const QUrl& to) {
        if (to.scheme() == u"https" && !to.host().isEmpty()) {
            emit reply->redirectAllowed();
        } else {
            *refused = true;
            // abort() makes the reply emit finished, so the flag has to be set before it.
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, reply,
                     [reply, refused, done = std::move(done)] {
                         // Tested ahead of the general error: an aborted reply carries an error of
                         // its own, which would hide the reason.
                         if (*refused)
                             return done({{}, QStringLiteral("redirect leaves https")});
                         if (zb::net::exceededLimit(reply))
                             return done({{}, QStringLiteral("picture too large")});
                         if (zb::net::exceededDeadline(reply))
                             return done({{}, QStringLiteral("transfer past its deadline")});
                         if (reply->error() != QNetworkReply::NoError)
                             return done({{}, reply->errorString()});
                         done({reply->readAll(), {}});
                     });
}

} // namespace lumo
