/*
 * Fetches preview pictures in batches and uploads pictures through AMSPreviewer, with PoolPreviews
 * as the cache. load() and loadPreviews() answer from the cache or queue the request; tick() turns
 * the whole queue into one batch and one call. onReply() decodes the pictures into the cache, and
 * finish() answers the waiting callbacks from there, also after a refusal or a timeout. Batches
 * and uploads wait in maps under ids from one counter, and the first outcome removes the entry, so
 * a later one finds nothing to answer.
 */
#include "module/video/side/PreviewLoader.h"

#include "module/core/ModuleState.h"
#include "module/core/Settings.h"
#include "module/session/side/AMSPreviewer.h"
#include "module/users/My.h"
#include "module/users/User.h"
#include "module/video/side/PoolPreviews.h"
#include "platform/amf/Value.h"
#include "platform/time/Timer.h"

#include <map>
#include <memory>
#include <vector>

#include <QBuffer>
#include <QImageReader>
#include <QPainter>

namespace lumo {

namespace {

// One group request: result starts with the pictures already cached, missing lists the ids still
// to come, and done gets the result once those are filled in.
struct Pack {
    QStringList missing;
    PreviewLoader::GroupDone done;
    QHash<QString, QImage> result;
};

// Requests waiting for a batch: ids in the order first asked, each with its callbacks.
struct Queue {
    QStringList order;
    QHash<QString, std::vector<PreviewLoader::PictureDone>> waiting;
    std::vector<Pack> packs;
    bool empty() const { return order.isEmpty() && packs.empty(); }
};

// A batch on its way: asked keeps the callbacks, ids is the list sent, with each id once.
struct Batch {
    Queue asked;
    QStringList ids;
};

struct State {
    State()
    {
        batch.setInterval(PreviewLoader::BATCH_MS);
        QObject::connect(&batch, &zb::time::Timer::timeout, &batch, &PreviewLoader::tick);
        batch.start();
        PreviewNotifier* n = AMSPreviewer::notifier();
        QObject::connect(n, &PreviewNotifier::connected, &context, [] {
            // The service forgets nothing we sent, but a new connection may be a new server.
            if (!My::selfie().isNull() && My::info())
                PreviewLoader::sendPreview(My::info()->iid(), My::selfie());
        });
        // A pushed picture goes into the cache only. A request already queued for that id still
        // waits until a batch finishes.
        QObject::connect(n, &PreviewNotifier::previewAdded, &context,
                         [](const QString& uid, const QByteArray& jpeg) {
                             const QImage picture = PreviewLoader::decode(jpeg);
                             if (!picture.isNull())
                                 PoolPreviews::addPreview(uid, picture);
                         });
    }

    PreviewEvents events;
    QObject context; // owns the timeouts; they go with it
    zb::time::Timer batch;
    Queue queue;
    quint64 nextId = 1;
    std::map<quint64, Batch> batches;
    std::map<quint64, PreviewLoader::UploadDone> uploads;
};

std::unique_ptr<State>& statePtr()
{
    static std::unique_ptr<State> s;
    return s;
}

State& state()
{
    if (!statePtr())
        statePtr() = std::make_unique<State>();
    return *statePtr();
}

const ModuleReset resetLoader(ResetOrder::PreviewLoader, [] { statePtr().reset(); });

void fill(Pack& pack)
{
    // An id the cache doesn't hold gets a null picture, so each missing id has an entry in the
    // result.
    for (const QString& id : std::as_const(pack.missing))
        pack.result.insert(id, PoolPreviews::getPreview(id));
}

// Answers a batch once: its own requests, then the newer ones the pictures now satisfy.
void finish(quint64 id)
{
    State& s = state();
    const auto it = s.batches.find(id);
    // Already answered by a reply, a refusal or the timeout.
    if (it == s.batches.end())
        return;
    Batch batch = std::move(it->second);
    s.batches.erase(it);

    // Callbacks and pictures are gathered in locals first. The state is not touched once the first
    // callback runs, as a callback may change the queue.
    std::vector<std::pair<PreviewLoader::PictureDone, QImage>> answers;
    for (const QString& uid : std::as_const(batch.asked.order)) {
        // Null when the service sent no usable picture; the callback still runs with it.
        const QImage picture = PoolPreviews::getPreview(uid);
        for (auto& done : batch.asked.waiting[uid])
            answers.emplace_back(std::move(done), picture);
    }
    std::vector<Pack> packs = std::move(batch.asked.packs);
    for (Pack& p : packs)
        fill(p);

    std::vector<std::pair<PreviewLoader::PictureDone, QImage>> newerAnswers;
    std::vector<Pack> newerPacks;
    // Requests queued while this batch was on its way. Those whose pictures are cached by now need
    // no call of their own.
    Queue& newer = s.queue;
    for (qsizetype i = 0; i < newer.order.size();) {
        const QString uid = newer.order[i];
        if (!PoolPreviews::hasPreview(uid)) {
            // The index moves only past ids that stay; after a removal the next id has slid into
            // this place.
            ++i;
            continue;
        }
        const QImage picture = PoolPreviews::getPreview(uid);
        for (auto& done : newer.waiting[uid])
            newerAnswers.emplace_back(std::move(done), picture);
        newer.waiting.remove(uid);
        newer.order.removeAt(i);
    }
    for (auto p = newer.packs.begin(); p != newer.packs.end();) {
        // A group is answered whole: one picture still absent keeps it queued for a later batch.
        bool all = true;
        for (const QString& uid : std::as_const(p->missing))
            all = all && PoolPreviews::hasPreview(uid);
        if (!all) {
            ++p;
            continue;
        }
        fill(*p);
        newerPacks.push_back(std::move(*p));
        p = newer.packs.erase(p);
    }

    // Callbacks run last, in this order: they may ask again.
    for (auto& [done, picture] : answers)
        if (done)
            done(picture);
    for (Pack& p : packs)
        if (p.done)
            p.done(p.result);
    for (auto& [done, picture] : newerAnswers)
        if (done)
            done(picture);
    for (Pack& p : newerPacks)
        if (p.done)
            p.done(p.result);
}

void onReply(quint64 id, const zb::amf::Value& reply)
{
    State& s = state();
    const auto it = s.batches.find(id);
    // A reply after the batch timed out still fills the cache.
    const QStringList asked = it != s.batches.end() ? it->second.ids : QStringList();
    if (const auto object = reply.asObject()) {
        for (const auto& [uid, bytes] : object->properties) {
            // An open batch takes only the ids it asked for. A late reply has no list left to
            // compare with.
            if (it != s.batches.end() && !asked.contains(uid))
                continue;
            if (bytes.type() != zb::amf::Type::ByteArray)
                continue;
            const QImage picture = PreviewLoader::decode(bytes.toByteArray());
            if (picture.isNull())
                qInfo("previews: the picture of %s is not a usable JPEG", qPrintable(uid));
            else
                PoolPreviews::addPreview(uid, picture);
        }
    }
    // Runs whatever the reply held, so the callbacks are answered even when it carried no
    // pictures.
    finish(id);
}

void completeUpload(quint64 id, bool answered)
{
    State& s = state();
    const auto it = s.uploads.find(id);
    if (it == s.uploads.end())
        return;
    PreviewLoader::UploadDone done = std::move(it->second);
    // Removed before the callback runs, so the upload is answered once, whichever of reply,
    // refusal or timeout comes first.
    s.uploads.erase(it);
    if (done)
        done(answered);
}

void upload(const QString& uid, const zb::amf::Value& half, const zb::amf::Value* full,
            PreviewLoader::UploadDone done)
{
    State& s = state();
    const quint64 id = s.nextId++;
    // Entered before the call goes out, because every outcome looks the callback up by this id.
    s.uploads.emplace(id, std::move(done));
    zb::rtmp::Responder responder;
    responder.result = [id](const zb::amf::Value&) { completeUpload(id, true); };
    responder.status = [id](const zb::amf::Value&) { completeUpload(id, false); };
    zb::rtmp::Args args{uid, half};
    if (full)
        args.push_back(*full);
    // A negative result means the call was not made: the failure is told at once and no timeout is
    // started.
    if (AMSPreviewer::call(QStringLiteral("sendPreview"), std::move(responder), args) < 0) {
        emit s.events.uploadFailed(uid);
        completeUpload(id, false);
        return;
    }
    zb::time::Timer::singleShot(PreviewLoader::UPLOAD_TIMEOUT_MS, &s.context, [id, uid] {
        if (!statePtr() || !statePtr()->uploads.count(id))
            return;
        qWarning("previews: the upload of %s got no answer", qPrintable(uid));
        emit statePtr()->events.uploadFailed(uid);
        completeUpload(id, false);
    });
}

} // namespace

void PreviewLoader::init()
{
    // Making the state starts the batch timer and connects to the notifier; otherwise both wait
    // for the first call that needs the state.
    state();
}

void PreviewLoader::sendPreview(const QString& uid, const QImage& picture, UploadDone done)
{
    State& s = state();
    // Cached before the upload, so views have the picture whether or not the service accepts it.
    PoolPreviews::addPreview(uid, picture);
    const zb::amf::Value full(encode(picture));
    // The half-size picture goes first, the full one after it.
    upload(uid, zb::amf::Value(encode(halfSize(picture))), &full, std::move(done));
    emit s.events.analyticsEvent(QStringLiteral("sendPreview"), QStringLiteral("sendNewGen"));
}

QByteArray PreviewLoader::sendByteArray(const QString& uid, const QByteArray& jpeg, UploadDone done)
{
    State& s = state();
    // The bytes go out as they are, without a second picture and without touching the cache.
    upload(uid, zb::amf::Value(jpeg), nullptr, std::move(done));
    emit s.events.analyticsEvent(QStringLiteral("sendPreview"), QStringLiteral("sendCached"));
    return jpeg;
}

void PreviewLoader::load(const QString& uid, PictureDone done)
{
    State& s = state();
    // A hit runs the callback before load() returns, a miss runs it later from finish(); callers
    // must be ready for both.
    if (PoolPreviews::hasPreview(uid)) {
        if (done)
            done(PoolPreviews::getPreview(uid));
        return;
    }
    // An id asked for twice is listed once but keeps both callbacks.
    if (!s.queue.waiting.contains(uid))
        s.queue.order.append(uid);
    s.queue.waiting[uid].push_back(std::move(done));
}

std::optional<QStringList> PreviewLoader::loadPreviews(const QStringList& ids, GroupDone done)
{
    State& s = state();
    Pack pack;
    for (const QString& uid : ids) {
        if (PoolPreviews::hasPreview(uid))
            pack.result.insert(uid, PoolPreviews::getPreview(uid));
        else if (!pack.missing.contains(uid))
            pack.missing.append(uid);
    }
    // Also true for an empty id list. The callback has then run inside this call, and nullopt says
    // that nothing is pending.
    if (pack.missing.isEmpty()) {
        if (done)
            done(pack.result);
        return std::nullopt;
    }
    // Copied because the pack is moved into the queue before the return.
    const QStringList missing = pack.missing;
    pack.done = std::move(done);
    s.queue.packs.push_back(std::move(pack));
    return missing;
}

std::optional<QStringList> PreviewLoader::loadPreviews(const QVariantMap& ids, GroupDone done)
{
    return loadPreviews(ids.keys(), std::move(done));
}

void PreviewLoader::tick()
{
    State& s = state();
    // While disconnected the requests stay queued, with no timeout running for them.
    if (!AMSPreviewer::isConnected() || s.queue.empty())
        return;
    Batch batch;
    // The swap leaves an empty queue behind, which collects new requests while this batch is on
    // its way.
    std::swap(batch.asked, s.queue);
    batch.ids = batch.asked.order;
    // Single requests come first, then ids only groups need: a, b asked singly and a group missing
    // b, c give a, b, c.
    for (const Pack& p : batch.asked.packs)
        for (const QString& uid : p.missing)
            if (!batch.ids.contains(uid))
                batch.ids.append(uid);
    const quint64 id = s.nextId++;
    std::vector<zb::amf::Value> list;
    list.reserve(std::size_t(batch.ids.size()));
    for (const QString& uid : std::as_const(batch.ids))
        list.emplace_back(uid);
    // Stored before the call, since onReply() and finish() find the batch by its id.
    s.batches.emplace(id, std::move(batch));

    zb::rtmp::Responder responder;
    responder.result = [id](const zb::amf::Value& reply) { onReply(id, reply); };
    responder.status = [id](const zb::amf::Value&) { finish(id); };
    const bool hd = Settings::RESOLUTION.get() != Resolution::SMALL;
    if (AMSPreviewer::call(QStringLiteral("loadPreviews"), std::move(responder),
                           {zb::amf::Value::array(std::move(list)), hd}) < 0) {
        // The call was not made, so the requests are answered now with what the cache holds, null
        // for the rest.
        finish(id);
        return;
    }
    zb::time::Timer::singleShot(BATCH_TIMEOUT_MS, &s.context, [id] {
        // An answered batch has left the map, and the timer then does nothing.
        if (statePtr() && statePtr()->batches.count(id)) {
            qInfo("previews: a batch got no answer in time");
            finish(id);
        }
    });
}

QImage PreviewLoader::halfSize(const QImage& picture)
{
    // Whole-number halves: 101 × 75 becomes 50 × 37. A side of 1 becomes 0, which makes a null
    // image.
    QImage half(picture.width() / 2, picture.height() / 2, QImage::Format_RGB32);
    if (half.isNull())
        return half;
    // A new QImage holds undefined pixels and this format has no transparency, so transparent
    // parts of the picture come out white.
    half.fill(Qt::white);
    QPainter p(&half);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.scale(0.5, 0.5);
    p.drawImage(0, 0, picture);
    return half;
}

QByteArray PreviewLoader::encode(const QImage& picture)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    // A null picture or a failed save gives an empty array.
    if (picture.isNull() || !picture.save(&buffer, "JPG", JPEG_QUALITY))
        return {};
    return out;
}

QImage PreviewLoader::decode(const QByteArray& jpeg)
{
    // JPEG data begins with FF D8 FF; anything else is turned away before a reader is set up.
    if (jpeg.size() < 4 || quint8(jpeg[0]) != 0xFF || quint8(jpeg[1]) != 0xD8 ||
        quint8(jpeg[2]) != 0xFF)
        return {};
    QBuffer buffer;
    buffer.setData(jpeg);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpeg");
    // The size is read from the header, so a picture over MAX_SIDE is rejected before its pixels
    // are decoded.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > MAX_SIDE || size.height() > MAX_SIDE)
        return {};
    QImage picture;
    if (!reader.read(&picture))
        return {};
    return picture;
}

PreviewEvents* PreviewLoader::events()
{
    return &state().events;
}

int PreviewLoader::queuedIds()
{
    if (!statePtr())
        return 0;
    // Counts as tick() would build its list: an id wanted both singly and by a group counts once.
    QStringList ids = statePtr()->queue.order;
    for (const Pack& p : statePtr()->queue.packs)
        for (const QString& uid : p.missing)
            if (!ids.contains(uid))
                ids.append(uid);
    return int(ids.size());
}

int PreviewLoader::batchesInFlight()
{
    return statePtr() ? int(statePtr()->batches.size()) : 0;
}

int PreviewLoader::uploadsInFlight()
{
    return statePtr() ? int(statePtr()->uploads.size()) : 0;
}

void PreviewLoader::reset()
{
    // Callbacks still waiting are dropped without being called, and the timeouts end with the
    // context object.
    statePtr().reset();
}

} // namespace lumo
