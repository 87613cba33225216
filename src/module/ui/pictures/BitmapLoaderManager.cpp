/*
 * Serves pictures by URL from a memory cache, joins requests for the same key into one download
 * and draws letter avatars for names. load() tries the cache, then the letter avatar, then a
 * download in flight, then a new transfer. The body goes to fetched(), is decoded in a small
 * thread pool and returns through post() to finish(), which caches the picture and answers the
 * waiters. These steps share one State without a lock, so the decoding task works on copies and
 * touches just an atomic counter. A generation number tells results from before a reset().
 */
#include "module/ui/pictures/BitmapLoaderManager.h"

#include "module/core/ModuleState.h"
#include "module/core/Settings.h"
#include "module/ui/pictures/AvatarGenerator.h"
#include "module/users/UserServices.h"

#include <atomic>
#include <memory>

#include <QCoreApplication>
#include <QThreadPool>

namespace lumo {

namespace {

struct State {
    std::unique_ptr<PoolByTime<QImage>> loadeds;
    QHash<QString, BitmapLoader> loadings;
    PictureTransport transport;
    DecodeLimits limits;
    // A transfer takes this number along when it starts. After reset() has raised it, an old
    // answer no longer matches, even if the same key is being loaded again.
    quint64 generation = 1;
};

State& state()
{
    static State s;
    return s;
}

// Atomic because the pool's threads count up while another thread may read or clear it.
std::atomic<int>& decodes()
{
    static std::atomic<int> n{0};
    return n;
}

QThreadPool& decoders()
{
    // Made on first use and not deleted. The post routine's nested decoders() call runs at exit,
    // when the static pointer is already set.
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(2);
        // No worker may still run into the application's last moments.
        qAddPostRoutine([] { decoders().waitForDone(); });
        return p;
    }();
    return *pool;
}

QImage letterAvatar(const QString& text)
{
    return AvatarGenerator::generate(text, AVATAR_SIDE, AVATAR_SIDE);
}

// The mode is part of the key because the cached images differ: a square for an avatar, the whole
// picture otherwise.
const QString PLAIN = QStringLiteral("p|");
const QString AVATAR = QStringLiteral("a|");
const QString NAME = QStringLiteral("n|");

// Runs on the UI thread's loop; dropped when the application has gone.
void post(std::function<void()> fn)
{
    // Queued on the application object, so the function runs in that object's thread even when a
    // pool thread posts it.
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

} // namespace

PoolByTime<QImage>& BitmapLoaderManager::loadeds()
{
    State& s = state();
    // reset() empties this pointer, so a reference returned from here must not be kept across a
    // reset().
    if (!s.loadeds)
        s.loadeds = std::make_unique<PoolByTime<QImage>>();
    return *s.loadeds;
}

int BitmapLoaderManager::loadingCount()
{
    return int(state().loadings.size());
}

int BitmapLoaderManager::decodeCount()
{
    return decodes().load();
}

void BitmapLoaderManager::setTransport(PictureTransport transport)
{
    state().transport = std::move(transport);
}

void BitmapLoaderManager::setDecodeLimits(const DecodeLimits& limits)
{
    state().limits = limits;
}

void BitmapLoaderManager::reset()
{
    State& s = state();
    // Transfers and decodes under way are not cancelled; their results fail the generation test in
    // fetched() or finish().
    ++s.generation;
    s.loadings.clear();
    s.loadeds.reset(); // made again on first use, on the clock then in force
    s.transport = {};
    s.limits = {};
    decodes() = 0;
}

QString BitmapLoaderManager::normalise(const QString& url)
{
    const qsizetype at = url.indexOf(QLatin1String("://"));
    // Text without a scheme, such as a user name, passes through unchanged.
    if (at < 0)
        return url;
    QString out = Settings::protocol.get() + url.mid(at);
    const QString& testHost = userServices().sideApiTestHost;
    // With a test host of "side.test" the dot is at 4, and the host part becomes "side-dot-test".
    // Just the first dot is replaced. An empty host, or one that begins with a dot, changes
    // nothing.
    const qsizetype dot = testHost.indexOf(u'.');
    if (dot > 0) {
        const qsizetype found = out.indexOf(testHost);
        if (found >= 0)
            out.replace(found + dot, 1, QStringLiteral("-dot-"));
    }
    return out;
}

QString BitmapLoaderManager::cacheKey(const QString& url, bool isAvatar)
{
    if (!url.contains(QLatin1String("://")))
        return NAME + url;
    return (isAvatar ? AVATAR : PLAIN) + normalise(url);
}

bool BitmapLoaderManager::isName(const QString& value)
{
    // Short text counts as a name even when it begins with "http": 14 characters are a name, 15
    // may be an address. cacheKey() goes by "://" instead.
    return value.size() < 15 || !value.startsWith(QLatin1String("http"));
}

void BitmapLoaderManager::load(const QString& url, PictureCallback callback, bool isAvatar,
                               const QString& id, const void* owner)
{
    if (url.isEmpty())
        return;
    const QString key = cacheKey(url, isAvatar);
    // A cached picture is answered before load() returns, so the caller must be ready for its
    // callback inside the call.
    if (const std::optional<QImage> cached = loadeds().getItem(key)) {
        if (callback)
            callback(*cached, id);
        return;
    }
    if (isAvatar && isName(url)) {
        const QImage letter = letterAvatar(url);
        // A null letter avatar is still handed to the callback but not cached, so the next request
        // tries to draw it again.
        if (!letter.isNull())
            loadeds().addItem(key, letter);
        if (callback)
            callback(letter, id);
        return;
    }
    State& s = state();
    const auto flying = s.loadings.find(key);
    // The key includes the mode, so the avatar and the full picture of one address are two
    // separate downloads.
    if (flying != s.loadings.end()) {
        flying->add({owner, std::move(callback), id});
        return;
    }
    const QString target = normalise(url);
    // Strict parsing rejects a malformed address, where Qt's tolerant mode would try to repair it.
    const QUrl parsed(target, QUrl::StrictMode);
    if (!url.contains(QLatin1String("://")) || !parsed.isValid() || parsed.host().isEmpty()) {
        // Nothing to fetch: answered as a failed download.
        if (callback)
            callback(isAvatar ? letterAvatar(QStringLiteral("N")) : QImage(), id);
        return;
    }
    BitmapLoader loader;
    loader.key = key;
    loader.url = target;
    loader.id = id;
    loader.isAvatar = isAvatar;
    loader.add({owner, std::move(callback), id});
    // Entered before the transfer starts: a transport that answers at once would otherwise find no
    // entry in fetched(), and its result would be dropped.
    s.loadings.insert(key, std::move(loader));

    const quint64 generation = s.generation;
    // Carries the key and not a pointer to the loader, because the hash may change or be cleared
    // while the transfer runs.
    const auto done = [generation, key](Fetched result) {
        fetched(generation, key, std::move(result));
    };
    if (s.transport)
        s.transport(parsed, done);
    else
        fetchOverHttps(parsed, done);
}

void BitmapLoaderManager::fetched(quint64 generation, const QString& key, Fetched result)
{
    State& s = state();
    if (generation != s.generation || !s.loadings.contains(key))
        return;
    if (!result.error.isEmpty())
        return finish(generation, key, {}, result.error);
    const bool avatar = s.loadings.value(key).isAvatar;
    // Copied here so that the decoding task need not read the shared State.
    const DecodeLimits limits = s.limits;
    // Decoded as soon as it has arrived, in a worker, so the first draw finds it ready.
    decoders().start([generation, key, avatar, limits, body = std::move(result.body)] {
        Decoded decoded = decodePicture(body, limits);
        if (!decoded.picture.isNull()) {
            ++decodes();
            if (avatar) // only the square stays in memory
                decoded.picture =
                    cropToRect(std::exchange(decoded.picture, {}), AVATAR_SIDE, AVATAR_SIDE);
        }
        post([generation, key, decoded] {
            finish(generation, key, decoded.picture, decoded.error);
        });
    });
}

void BitmapLoaderManager::finish(quint64 generation, const QString& key, const QImage& picture,
                                 const QString& error)
{
    State& s = state();
    if (generation != s.generation)
        return;
    const auto it = s.loadings.find(key);
    if (it == s.loadings.end())
        return;
    // The loader leaves the hash before any callback runs, because a callback may call load(),
    // unload() or reset() and change the hash. By then a good picture is cached too, so asking for
    // it again from a callback is answered at once.
    BitmapLoader loader = std::move(*it);
    s.loadings.erase(it);
    Q_UNUSED(error)
    if (!picture.isNull())
        loadeds().addItem(key, picture);
    // A failure, or content that is no picture: nothing cached, everybody answered, so the
    // next request fetches again.
    for (BitmapLoader::Waiter& w : loader.callbacks) {
        if (!w.callback)
            continue;
        if (!picture.isNull())
            w.callback(picture, w.id);
        else if (loader.isAvatar)
            w.callback(letterAvatar(QStringLiteral("N")), w.id);
        else
            w.callback(QImage(), w.id);
    }
}

QImage BitmapLoaderManager::getCashed(const QString& url, bool isAvatar)
{
    if (url.isEmpty())
        return {};
    return loadeds().getItem(cacheKey(url, isAvatar)).value_or(QImage());
}

void BitmapLoaderManager::unload(const QString& url, const void* owner)
{
    if (url.isEmpty() || !owner)
        return;
    State& s = state();
    // The same address may be in flight in both modes. For a name both keys are equal and the
    // second pass finds nothing more to remove. A download left without waiters still fills the
    // cache.
    for (const bool avatar : {false, true}) {
        const auto it = s.loadings.find(cacheKey(url, avatar));
        if (it != s.loadings.end())
            it->remove(owner);
    }
}

void BitmapLoaderManager::loadBigAva(const QString& url, PictureCallback onLoad, int cropped,
                                     const void* owner)
{
    if (url.isEmpty())
        return;
    // Crops a fresh copy for this caller; a size of 0 or less passes the whole picture on.
    const auto answer = [onLoad, cropped](const QImage& picture, const QString& id) {
        if (!onLoad)
            return;
        if (cropped > 0 && !picture.isNull())
            onLoad(cropToRect(picture, cropped, cropped), id);
        else
            onLoad(picture, id);
    };
    // The plain-mode key finds the full picture, not the avatar square. A name has one key in both
    // modes, so a letter avatar made by load() is found here as well.
    const QString key = cacheKey(url, false);
    if (const std::optional<QImage> cached = loadeds().getItem(key)) {
        answer(*cached, {});
        return;
    }
    // Handled here because load() draws letter avatars for names in avatar mode only; in plain
    // mode it would answer with a null picture.
    if (isName(url)) {
        const QImage letter = letterAvatar(url);
        if (!letter.isNull())
            loadeds().addItem(key, letter);
        if (onLoad)
            onLoad(letter, {});
        return;
    }
    load(
        url,
        [url, answer](const QImage& picture, const QString& id) {
            // A failed plain download arrives as a null picture and is replaced by a letter avatar
            // drawn from the address text.
            answer(picture.isNull() ? letterAvatar(url) : picture, id);
        },
        false, {}, owner);
}

QString BitmapLoaderManager::getCardURL(int type)
{
    // Type 12 gives the image root, "/cards/", the resolution and "/12.png".
    return Settings::IMG_URL.get() + QStringLiteral("/cards/") + Settings::RESOLUTION.get() + u'/' +
           QString::number(type) + QStringLiteral(".png");
}

QString BitmapLoaderManager::getStuffURL(const QString& name)
{
    return Settings::IMG_URL.get() + QStringLiteral("/stuff/") + Settings::RESOLUTION.get() + u'/' +
           name + QStringLiteral(".png");
}

QString BitmapLoaderManager::getSickerURL(const QString& name)
{
    return Settings::IMG_URL.get() + QStringLiteral("/stickers/") + Settings::RESOLUTION.get() +
           u'/' + name + QStringLiteral(".png");
}

void BitmapLoaderManager::loadCard(int type, PictureCallback callback)
{
    load(getCardURL(type), std::move(callback));
}

void BitmapLoaderManager::loadCardIcon(int type, std::function<void(const CardIcon&)> onLoad)
{
    // The card is looked up when the picture arrives, and it is delivered even if the picture is
    // null.
    load(getCardURL(type), [type, onLoad](const QImage& picture, const QString&) {
        if (onLoad)
            onLoad({picture, Cards::getCard(type)});
    });
}

namespace {
const ModuleReset registered{ResetOrder::BitmapLoaderManager, &BitmapLoaderManager::reset};
} // namespace

} // namespace lumo
