/*
 * Keeps at most one current banner and a queue of requests behind it. A request first has its
 * picture loaded, then is shown at once or queued. Closing the current banner schedules
 * checkQueue, which sends the next request through show again. The queue, the current banner, the
 * host and the loader live in one shared State, and its generation number cuts off work begun
 * before a reset.
 */
#include "module/ui/banner/UpMessager.h"

#include "module/core/ModuleState.h"
#include "module/ui/ShellServices.h"
#include "module/ui/banner/UpMessage.h"
#include "module/utils/FunctionUtils.h"
#include "platform/net/Http.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QNetworkReply>
#include <QUrl>

namespace lumo {

namespace {

struct State {
    QPointer<UpMessage> current;
    QList<UpMessageQueueItem> queue;
    BannerHost host;
    UpMessager::PictureLoader loader;
    // Loads started before a reset answer into nothing.
    quint64 generation = 0;
};

State& state()
{
    static State s;
    return s;
}

// Calls back with the picture; a picture too large to decode counts as a failed load, an
// answer that is no picture at all calls nothing back.
void decode(QImageReader& reader, const std::function<void(std::optional<QImage>)>& done)
{
    // The size is asked for before decoding, so an oversized picture is never unpacked. A size the
    // reader cannot tell is -1 by -1, passes here and is settled by read.
    const QSize size = reader.size();
    if (size.width() > UpMessager::kMaxPictureSide || size.height() > UpMessager::kMaxPictureSide) {
        done(std::nullopt);
        return;
    }
    QImage picture = reader.read();
    if (picture.isNull())
        return;
    done(picture);
}

void defaultLoad(const QString& address, std::function<void(std::optional<QImage>)> done)
{
    const QUrl url(address);
    // Stays empty for a remote address. A resource URL becomes a resource path: qrc:/a/b.png turns
    // into :/a/b.png.
    QString local;
    if (url.scheme() == QLatin1String("file"))
        local = url.toLocalFile();
    else if (url.scheme() == QLatin1String("qrc"))
        local = QLatin1Char(':') + url.path();
    else if (address.startsWith(QLatin1String(":/")))
        local = address;
    if (!local.isEmpty()) {
        if (!QFileInfo(local).isFile()) {
            done(std::nullopt);
            return;
        }
        QImageReader reader(local);
        decode(reader, done);
        return;
    }
    // Other schemes count as a failed load, so the banner appears without a picture.
    if (url.scheme() != QLatin1String("https") || url.host().isEmpty()) {
        done(std::nullopt);
        return;
    }
    QNetworkReply* reply =
        zb::net::send(zb::net::prepare(QNetworkRequest(url)), QByteArrayLiteral("GET"));
    QObject::connect(reply, &QNetworkReply::finished, UpMessager::context(),
                     [reply, done = std::move(done)] {
                         if (reply->error() != QNetworkReply::NoError) {
                             done(std::nullopt);
                             return;
                         }
                         // Bytes, buffer and reader last only for this call, which is enough
                         // because decode reads at once.
                         QByteArray bytes = reply->readAll();
                         QBuffer buffer(&bytes);
                         buffer.open(QIODevice::ReadOnly);
                         QImageReader reader(&buffer);
                         decode(reader, done);
                     });
}

bool isNone(const UpMessageImage& image)
{
    // A null image and an empty address count as no picture too, which spares a pointless load.
    if (std::holds_alternative<std::monostate>(image))
        return true;
    if (const auto* picture = std::get_if<QImage>(&image))
        return picture->isNull();
    return std::get<QString>(image).isEmpty();
}

} // namespace

QObject* UpMessager::context()
{
    // Owns banners and parentless content, and is the context for timers and replies, so those do
    // not depend on the life of one banner.
    static QObject* holder = new QObject;
    return holder;
}

void UpMessager::show(const QString& text, const std::optional<QString>& title, Action action,
                      UpMessageImage image, Action imageAction,
                      std::optional<QList<ButtonModel>> buttons, QQuickItem* content, bool noClick,
                      bool force)
{
    show(UpMessageQueueItem(text, title, std::move(action), std::move(image),
                            std::move(imageAction), std::move(buttons), content, noClick, force));
}

void UpMessager::show(const UpMessageQueueItem& request)
{
    State& s = state();
    UpMessageQueueItem item = request;
    if (isNone(item.image))
        item.image = std::monostate{};
    // A request stays with its caller until it is queued or shown.
    if (item.content && !item.content->parent())
        item.content->setParent(context());

    // The picture is loaded before the request is queued, so queued requests are ready to show.
    // Order follows the end of loading: a request without a picture can overtake an earlier one
    // that is still loading.
    if (const auto* url = std::get_if<QString>(&item.image)) {
        const QString address = *url;
        const quint64 generation = s.generation;
        loadPicture(address, [item, generation](std::optional<QImage> picture) mutable {
            if (generation != state().generation)
                return;
            // With the address replaced, the second pass through show cannot load again. A failed
            // load leaves the banner without a picture.
            item.image = picture ? UpMessageImage(*picture) : UpMessageImage(std::monostate{});
            show(item);
        });
        return;
    }

    // A forced request goes first, ahead of earlier forced ones. It closes the current banner only
    // if that one closes by itself; a banner with buttons stays until it is closed.
    if (s.current) {
        if (item.force)
            s.queue.prepend(item);
        else
            s.queue.append(item);
        if (item.force && s.current->autoClose())
            s.current->close();
        return;
    }
    const auto* picture = std::get_if<QImage>(&item.image);
    display(item, picture ? *picture : QImage());
}

void UpMessager::display(const UpMessageQueueItem& item, const QImage& picture)
{
    State& s = state();
    auto* banner = new UpMessage;
    banner->setParent(context());
    banner->setup(item, picture);
    s.current = banner;
    // Width and parent are set before start, which reads the parent for the dimmer and the height
    // for the slide.
    pin(banner);
    if (s.host.layer)
        banner->setParentItem(s.host.layer);
    banner->start();
}

void UpMessager::pin(UpMessage* banner)
{
    const BannerHost& h = state().host;
    if (!h.layer)
        return;
    const double layerWidth = h.layer->width();
    // The banner sits at the layer's right edge. With a layer 1000 wide, a chat width of 400 and a
    // scale of 1.5, it is 600 wide at x 400. Without a chat width it fills the layer.
    const double width = h.chatWidth ? h.chatWidth() * shell::scale() : layerWidth;
    banner->setWidth(width);
    banner->setX(layerWidth - width);
}

void UpMessager::close()
{
    State& s = state();
    if (UpMessage* banner = s.current) {
        // Cleared first, so nothing that runs during the removal finds the old banner as current.
        // Losing the parent item makes the banner stop its own work.
        s.current = nullptr;
        if (banner->parentItem())
            banner->setParentItem(nullptr);
        // Deferred, so a call from one of the banner's own handlers does not destroy it while that
        // handler runs.
        banner->deleteLater();
    }
    FunctionUtils::callLater(&UpMessager::checkQueue, kQueueResumeMs);
}

void UpMessager::hideAndClose()
{
    // Slides the banner out, and the removal through close follows later.
    if (UpMessage* banner = state().current)
        banner->close();
}

void UpMessager::checkQueue()
{
    State& s = state();
    if (s.queue.isEmpty())
        return;
    // If another banner came up during the pause, show puts the request back into the queue.
    show(s.queue.takeFirst());
}

void UpMessager::cleanQueue()
{
    State& s = state();
    // Only content that was handed over without a parent is deleted. Content with another owner is
    // left to that owner.
    for (const UpMessageQueueItem& item : std::as_const(s.queue))
        if (item.content && item.content->parent() == context())
            item.content->deleteLater();
    s.queue.clear();
}

void UpMessager::invalidatePosition()
{
    if (UpMessage* banner = state().current)
        pin(banner);
}

bool UpMessager::isUpMessage()
{
    return state().current != nullptr;
}

quint64 UpMessager::generation()
{
    return state().generation;
}

UpMessage* UpMessager::current()
{
    return state().current;
}

const QList<UpMessageQueueItem>& UpMessager::messageQueue()
{
    return state().queue;
}

void UpMessager::setHost(BannerHost host)
{
    // A banner already on screen keeps its place until invalidatePosition.
    state().host = std::move(host);
}

const BannerHost& UpMessager::host()
{
    return state().host;
}

void UpMessager::setPictureLoader(PictureLoader loader)
{
    state().loader = std::move(loader);
}

void UpMessager::loadPicture(const QString& url, std::function<void(std::optional<QImage>)> done)
{
    const State& s = state();
    if (s.loader)
        s.loader(url, std::move(done));
    else
        defaultLoad(url, std::move(done));
}

void UpMessager::reset()
{
    State& s = state();
    // Picture loads and click actions still pending compare this number and then do nothing.
    ++s.generation;
    if (UpMessage* banner = s.current) {
        s.current = nullptr;
        // Deleted at once, without the slide out or the pause that close brings.
        delete banner;
    }
    cleanQueue();
    s.host = {};
    s.loader = {};
    // Drops a queue check that an earlier close may have scheduled.
    FunctionUtils::clear(&UpMessager::checkQueue);
}

namespace {
const ModuleReset registered{ResetOrder::UpMessager, &UpMessager::reset};
} // namespace

} // namespace lumo
