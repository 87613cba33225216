#pragma once

#include "module/ui/banner/UpMessageQueueItem.h"

#include <functional>
#include <optional>

#include <QImage>
#include <QList>
#include <QPointer>
#include <QQuickItem>

namespace lumo {

class UpMessage;

// Where banners go on screen. The start-up installs it (UpMessager::setHost); without a layer
// banners still become current, count down and queue, but nothing is drawn.
struct BannerHost {
    QPointer<QQuickItem> layer;        // the application's top layer
    std::function<double()> chatWidth; // width of the chat screen, in points
};

// The top banner service: one banner at a time, the others wait in a queue.
class UpMessager {
public:
    using Action = std::function<void()>;
    // Loads a picture: calls back with it, with none when the load fails, and not at all when
    // the answer is not a picture.
    using PictureLoader =
        std::function<void(const QString& url, std::function<void(std::optional<QImage>)> done)>;

    // How long the queue waits after a close before it shows the next banner.
    static constexpr qint64 kQueueResumeMs = 500;

    static void show(const QString& text, const std::optional<QString>& title = std::nullopt,
                     Action action = {}, UpMessageImage image = {}, Action imageAction = {},
                     std::optional<QList<ButtonModel>> buttons = std::nullopt,
                     QQuickItem* content = nullptr, bool noClick = false, bool force = false);
    static void show(const UpMessageQueueItem& item);
    static void close();
    static void hideAndClose();
    static void checkQueue();
    static void cleanQueue();
    static void invalidatePosition();
    static bool isUpMessage();

    static UpMessage* current();
    static const QList<UpMessageQueueItem>& messageQueue();

    static void setHost(BannerHost host);
    static const BannerHost& host();
    // Empty restores the default loader (files, resources and https).
    static void setPictureLoader(PictureLoader loader);
    static void loadPicture(const QString& url, std::function<void(std::optional<QImage>)> done);
    // The largest picture side the default loader decodes.
    static constexpr int kMaxPictureSide = 4096;

    // Back to idle with an empty queue, no host and the default loader (tests, sign-out of a run).
    static void reset();
    // Lives as long as the service; the delayed actions of banners run on it.
    static QObject* context();
    // Changes with every reset: work started before one (loads, clicked actions) is dropped.
    static quint64 generation();

private:
    static void display(const UpMessageQueueItem& item, const QImage& picture);
    static void pin(UpMessage* banner);
};

} // namespace lumo
