#pragma once

#include "module/game/Cards.h"
#include "module/ui/pictures/BitmapLoader.h"
#include "module/ui/pictures/PictureDecoder.h"
#include "module/ui/pictures/PoolByTime.h"

#include <functional>

#include <QHash>
#include <QImage>
#include <QString>

namespace lumo {

// A card picture paired with its card; either may be missing.
struct CardIcon {
    QImage bitmapData;
    CardPtr info;
};

// The one loader and cache of pictures fetched by URL. A picture is fetched once however many
// ask for it at a time, decoded off the UI thread and kept until idle for 60 to 120 s. In
// avatar mode the cache keeps a 100 x 100 square, and a user name stands for a letter avatar.
// Answers come through callbacks, at once for what is cached, later for a download; every
// callback gets its own request's id. A cached picture is shared: never alter it.
class BitmapLoaderManager {
public:
    // url: a picture's address or a user's name. owner: who asks (one registration per owner
    // and download; what unload() withdraws); null for a one-off request.
    static void load(const QString& url, PictureCallback callback, bool isAvatar = false,
                     const QString& id = {}, const void* owner = nullptr);
    // The full picture, or a cropped x cropped cover of it; the cache keeps the full one.
    static void loadBigAva(const QString& url, PictureCallback onLoad, int cropped = 0,
                           const void* owner = nullptr);
    // The cached picture, its idle time restarted; null when none. Never downloads.
    static QImage getCashed(const QString& url, bool isAvatar = false);
    // Withdraws the owner from the downloads under the URL; the downloads go on.
    static void unload(const QString& url, const void* owner);

    static QString getCardURL(int type);
    static QString getStuffURL(const QString& name);
    static QString getSickerURL(const QString& name);
    static void loadCard(int type, PictureCallback callback);
    static void loadCardIcon(int type, std::function<void(const CardIcon&)> onLoad);

    // The scheme of `protocol` and the side API's test host in its "-dot-" form.
    static QString normalise(const QString& url);
    // The key of the cache and of the downloads in flight: the mode and the normalised URL;
    // a name is its own key in both modes.
    static QString cacheKey(const QString& url, bool isAvatar);
    // A user name rather than an address.
    static bool isName(const QString& value);

    static PoolByTime<QImage>& loadeds();
    static int loadingCount();
    // Pictures decoded since the last reset (each transfer decodes once).
    static int decodeCount();

    // Replaces the transfer (tests); none restores the HTTPS one.
    static void setTransport(PictureTransport transport);
    static void setDecodeLimits(const DecodeLimits& limits);
    // Drops the cache and the downloads in flight (their answers go nowhere).
    static void reset();

private:
    static void fetched(quint64 generation, const QString& key, Fetched result);
    static void finish(quint64 generation, const QString& key, const QImage& picture,
                       const QString& error);
};

} // namespace lumo
