/*
 * Ties a user id to a picture source and lays that picture out. A new id clears the old source,
 * looks for a preview and runs streamActions, which attaches the own camera's feed or goes through
 * play to take a stream from the pool, with a timer for another try. Sizes reported by the camera
 * or the stream are kept as the incoming size, and updateSize turns them, the angle and the size
 * limits into the geometry of the video and preview surfaces. The views are also listed in a
 * shared register, so that a new camera size reaches them.
 */
#include "module/video/stream/CroppedVideo.h"

#include "module/core/ModuleState.h"
#include "module/users/My.h"
#include "module/utils/Hooks.h"
#include "module/video/stream/BroadcastData.h"

#include <algorithm>
#include <vector>

#include <QPainter>

namespace lumo {

namespace {

struct Views {
    VideoViewServices services;
    // Plain pointers, not owned: the constructor adds a view and the destructor takes it out.
    std::vector<CroppedVideo*> alive;
};

Views& views()
{
    static Views v;
    return v;
}

bool nobody(const QString& id)
{
    // The id "n" counts as no user, just like an empty one. Such a view is neither own nor other,
    // so streamActions attaches nothing to it.
    return id.isEmpty() || id == QLatin1String("n");
}

bool quarterTurn(int angle)
{
    return angle != 0 && angle != 180;
}

} // namespace

CroppedVideo::CroppedVideo(QQuickItem* parent)
    : QQuickItem(parent), m_preview(new VideoSurface(this)), m_vdWrp(new QQuickItem(this))
{
    // A covering picture is larger than the box on one side; clipping cuts off what sticks out.
    setClip(true);
    m_retry.setSingleShot(true);
    connect(&m_retry, &zb::time::Timer::timeout, this, &CroppedVideo::streamActions);
    // The percent sizes and limits are MEMBER properties without setters, so their shared notify
    // signal is what starts a new layout.
    connect(this, &CroppedVideo::layoutInputChanged, this, &CroppedVideo::updateSize);
    views().alive.push_back(this);
}

CroppedVideo::~CroppedVideo()
{
    auto& alive = views().alive;
    alive.erase(std::remove(alive.begin(), alive.end(), this), alive.end());
    releaseStream();
}

void CroppedVideo::installServices(VideoViewServices services)
{
    views().services = std::move(services);
}

const VideoViewServices& CroppedVideo::services()
{
    return views().services;
}

void CroppedVideo::updateCamSize()
{
    // Walks a copy, because a view created during a callback would add itself to the list and
    // could invalidate the loop.
    const std::vector<CroppedVideo*> alive = views().alive;
    for (CroppedVideo* v : alive)
        v->cameraResized();
}

void CroppedVideo::reset()
{
    views().services = {};
}

bool CroppedVideo::isOwn() const
{
    const UserPtr& me = My::info();
    // With nobody signed in no view is own, and every real id is treated as another user's.
    return !nobody(m_iid) && me && me->iid() == m_iid;
}

bool CroppedVideo::isOther() const
{
    return !nobody(m_iid) && !isOwn();
}

void CroppedVideo::setIid(const QString& id)
{
    if (id == m_iid)
        return;
    // Runs before the id changes, so the old user's stream, preview and incoming size are gone
    // before anything of the new user is looked up.
    totalClear();
    m_iid = id;
    emit iidChanged();
    if (!nobody(id)) {
        // Two optionals are nested here: the outer one is runHook's, the inner one is the hook's
        // own answer about the picture.
        const auto cached = runHook(views().services.preview, id);
        if (cached && *cached && !(*cached)->isNull()) {
            setPreview(**cached);
            setImplicitSize(m_previewSource.width(), m_previewSource.height());
        } else if (views().services.loadPreview) {
            // The answer may come after the view is gone, hence the guarded pointer. It may also
            // come inside the call, which works because m_iid is already the new id.
            QPointer<CroppedVideo> self(this);
            runHook(views().services.loadPreview, id, [self, id](QImage picture) {
                // A late picture for an id the view no longer shows is dropped.
                if (!self || self->m_iid != id || picture.isNull())
                    return;
                self->setPreview(picture);
                self->setImplicitSize(picture.width(), picture.height());
                self->updateSize();
            });
        }
    }
    streamActions();
}

void CroppedVideo::setPreview(const QImage& picture)
{
    m_previewSource = picture;
    m_preview->setImage(picture);
    emit previewSourceChanged();
}

void CroppedVideo::setNoCam(bool v)
{
    if (v == m_noCam)
        return;
    m_noCam = v;
    emit noCamChanged();
    streamActions();
}

void CroppedVideo::setMute(bool v)
{
    if (v == m_mute)
        return;
    m_mute = v;
    emit muteChanged();
    // For another user mute sets the stream's volume, for the own user it mutes the microphone.
    // With no stream yet, only the flag is kept and play applies it later.
    if (isOther() && m_stream)
        m_stream->setVolume(v ? 0 : NetStreamsManager::VOLUME);
    else if (isOwn())
        runHook(views().services.muteMicrophone, v);
}

void CroppedVideo::setRotateAngle(int angle)
{
    if (angle != m_rotateAngle) {
        m_rotateAngle = angle;
        emit rotateAngleChanged();
        runHook(views().services.angleChanged, static_cast<QQuickItem*>(this));
    }
    // Outside the check, so setting the same angle again still lays the view out.
    updateSize();
}

void CroppedVideo::setUpscale(bool v)
{
    if (v == m_upscale)
        return;
    m_upscale = v;
    emit upscaleChanged();
    updateSize();
}

void CroppedVideo::detachVideo()
{
    if (m_video)
        m_video->detach();
}

void CroppedVideo::releaseStream()
{
    // Disconnected before closing, so none of the stream's signals, destroyed included, reaches
    // this view meanwhile.
    if (m_stream)
        m_stream->disconnect(this);
    if (!m_streamName.isEmpty())
        NetStreamsManager::closeStream(m_streamName, this);
    const bool had = m_stream;
    m_stream = nullptr;
    m_streamName.clear();
    if (had)
        emit lumoNetStreamChanged();
}

void CroppedVideo::totalClear()
{
    releaseStream();
    if (!m_previewSource.isNull())
        setPreview(QImage());
    detachVideo();
    m_incomingVW = m_incomingVH = 0;
}

void CroppedVideo::streamActions()
{
    if (!m_video)
        m_video = new VideoSurface(m_vdWrp);
    // Each run starts with a detached surface, so a branch that attaches nothing leaves no earlier
    // source connected.
    detachVideo();
    if (isOwn()) {
        if (!m_noCam) {
            const OwnCamera camera = runHook(views().services.ownCamera).value_or(OwnCamera{});
            if (camera.feed) {
                m_video->attach(camera.feed);
                m_incomingVW = camera.captureSize.width();
                m_incomingVH = camera.captureSize.height();
                updateSize();
            }
        }
        // Applied with or without a camera: a user who shows no picture can still be heard.
        runHook(views().services.muteMicrophone, m_mute);
    } else if (isOther()) {
        if (m_noCam) {
            // A user without a camera keeps no stream playing behind the preview.
            releaseStream();
        } else if (NetStreamsManager::connectionUp()) {
            play();
        } else {
            // The timer calls streamActions and not play, so the id, the camera flag and the
            // connection are looked at afresh when it fires.
            m_retry.start(RETRY_MS);
        }
    }
    updateSize();
}

void CroppedVideo::play()
{
    QString name = runHook(views().services.streamName, m_iid).value_or(QString());
    if (name.isEmpty())
        name = BroadcastData::streamName(m_iid);
    // play may run again for a stream it already holds; without this the connections made below
    // would be doubled.
    if (m_stream)
        m_stream->disconnect(this);
    // The same name keeps the stream held; only a different one gives the old stream back to the
    // pool.
    if (name != m_streamName)
        releaseStream();
    LumoNetStream* stream = NetStreamsManager::getStream(name, this);
    if (!stream) {
        // Tried again after a pause, never in a loop.
        const bool had = m_stream;
        m_stream = nullptr;
        m_streamName.clear();
        detachVideo();
        if (had)
            emit lumoNetStreamChanged();
        m_retry.start(RETRY_MS);
        return;
    }
    m_streamName = name;
    const bool changed = m_stream != stream;
    m_stream = stream;
    connect(stream, &LumoNetStream::videoDimensionChanged, this, &CroppedVideo::dimensionChanged);
    // The guarded pointer is already null when destroyed is emitted, so listeners find no stream.
    // Clearing the name keeps releaseStream from closing it later.
    connect(stream, &QObject::destroyed, this, [this] {
        m_streamName.clear();
        emit lumoNetStreamChanged();
    });
    stream->setVolume(m_mute ? 0 : NetStreamsManager::VOLUME);
    m_video->attach(&stream->player());
    if (changed)
        emit lumoNetStreamChanged();
    // A stream another view already plays has its size already.
    if (stream->player().frameSize().isValid())
        dimensionChanged();
}

void CroppedVideo::dimensionChanged()
{
    if (!isOther() || !m_stream)
        return;
    const QSize size = m_stream->player().frameSize();
    m_incomingVW = size.width();
    m_incomingVH = size.height();
    updateSize();
}

void CroppedVideo::cameraResized()
{
    if (!isOwn())
        return;
    const OwnCamera camera = runHook(views().services.ownCamera).value_or(OwnCamera{});
    if (!camera.feed)
        return;
    m_incomingVW = camera.captureSize.width();
    m_incomingVH = camera.captureSize.height();
    updateSize();
}

void CroppedVideo::geometryChange(const QRectF& now, const QRectF& old)
{
    QQuickItem::geometryChange(now, old);
    // A mere move changes nothing inside the view, so only a new size lays it out.
    if (now.size() != old.size())
        updateSize();
}

void CroppedVideo::updateSize()
{
    // setImplicitSize below can resize the item and come back here through geometryChange; the
    // flag stops that inner call.
    if (m_laying)
        return;
    const QSize decoded = m_video ? m_video->frameSize() : QSize();
    const int pw = m_previewSource.width(), ph = m_previewSource.height();
    const bool turn = quarterTurn(m_rotateAngle);
    auto pick = [](int a, int b, int c) { return a ? a : b ? b : c; };
    // Each side is the first non-zero of the incoming, decoded and preview sizes, seen after
    // turning. An incoming 640 by 480 at 90 degrees gives sw 480 and sh 640. The preview's sides
    // are not swapped.
    const int sw =
        turn ? pick(m_incomingVH, decoded.height(), pw) : pick(m_incomingVW, decoded.width(), pw);
    const int sh =
        turn ? pick(m_incomingVW, decoded.width(), ph) : pick(m_incomingVH, decoded.height(), ph);
    if (sw <= 0 || sh <= 0)
        return;
    const double r = double(sw) / sh;

    const bool ew = widthValid(), eh = heightValid();
    const bool pcw = m_percentWidth > 0, pch = m_percentHeight > 0;
    const QQuickItem* up = parentItem();
    const double givenW = up ? up->width() * m_percentWidth / 100 : 0;
    const double givenH = up ? up->height() * m_percentHeight / 100 : 0;
    // Explicit sizes go before percentages, and those before the picture's own size. When one side
    // is given, the other follows the picture's proportions: width 300 with r 0.75 gives height
    // 400. An explicit side also makes the percentage of the other side unused.
    double W = sw, H = sh;
    if (ew && eh) {
        W = width();
        H = height();
    } else if (ew) {
        W = width();
        H = W / r;
    } else if (eh) {
        H = height();
        W = H * r;
    } else if (pcw && pch) {
        W = givenW;
        H = givenH;
    } else if (pcw) {
        W = givenW;
        H = W / r;
    } else if (pch) {
        H = givenH;
        W = H * r;
    }
    W = int(W);
    H = int(H);
    // Each limit scales the other side along, so 300 by 400 under a maximum height of 200 becomes
    // 150 by 200. The order matters: width limits come last and may move the height again.
    if (m_maxHeight > 0 && H > m_maxHeight) {
        W = int(W * m_maxHeight / H);
        H = int(m_maxHeight);
    }
    if (m_minHeight > 0 && H < m_minHeight) {
        W = int(W * m_minHeight / H);
        H = int(m_minHeight);
    }
    if (m_maxWidth > 0 && W > m_maxWidth) {
        H = int(H * m_maxWidth / W);
        W = int(m_maxWidth);
    }
    if (m_minWidth > 0 && W < m_minWidth) {
        H = int(H * m_minWidth / W);
        W = int(m_minWidth);
    }
    if (W <= 0 || H <= 0)
        return;

    // Compares the box's proportions with the picture's. A box of 320 by 240 and a picture of 640
    // by 460 give about 0.96, so the picture covers the box and loses a thin strip instead of
    // leaving bars. With 640 by 400 the ratio is about 0.83, and it is fitted unless upscale is
    // set.
    const double ratio = (W / H) / r;
    const bool cover = W / H != r && (m_upscale || (ratio > 0.9 && ratio < 1.1));
    m_laying = true;
    setImplicitSize(W, H);
    m_laying = false;
    // The larger scale fills both sides and overflows one; the smaller keeps the whole picture
    // inside.
    const double s = cover ? std::max(W / sw, H / sh) : std::min(W / sw, H / sh);
    m_www = turn ? int(s * sh) : int(s * sw);
    m_hhh = turn ? int(s * sw) : int(s * sh);

    const int boxW = int(s * sw), boxH = int(s * sh);
    m_vdWrp->setSize(QSizeF(W, H));
    if (m_video) {
        // The surface gets its size before turning, because the rotation is applied to the
        // finished item. With sw 480, sh 640 and scale 0.5 it is 320 by 240 and covers 240 by 320
        // once turned; turning about the centre keeps it centred.
        const int vw = turn ? int(s * sh) : boxW;
        const int vh = turn ? int(s * sw) : boxH;
        m_video->setTransformOrigin(QQuickItem::Center);
        m_video->setSize(QSizeF(vw, vh));
        m_video->setPosition(QPointF((W - vw) / 2, (H - vh) / 2));
        m_video->setRotation(!turn ? 0 : m_rotateAngle == 90 ? 90 : -90);
    }
    if (pw > 0 && ph > 0) {
        // The preview may have other proportions than the video, so it gets its own scale, but it
        // follows the same choice of cover or fit and is never rotated.
        const double ps = cover ? std::max(W / pw, H / ph) : std::min(W / pw, H / ph);
        const int w = int(ps * pw), h = int(ps * ph);
        m_preview->setSize(QSizeF(w, h));
        m_preview->setPosition(QPointF((W - w) / 2, (H - h) / 2));
    }
    if (setSize)
        setSize(boxW, boxH);
    update();
    emit laidOut();
}

QRectF CroppedVideo::drawPreview(QImage& target, bool fit) const
{
    const QRectF none(0, 0, 240, 180);
    if (!m_video)
        return none;
    const QImage& frame = m_video->image();
    // The reported size goes before the frame's own, and the frame is stretched to it when
    // painted. Without a video surface, a usable size or a target, the answer is a fixed 240 by
    // 180.
    const int natW = m_incomingVW ? m_incomingVW : frame.width();
    const int natH = m_incomingVH ? m_incomingVH : frame.height();
    if (natW <= 0 || natH <= 0 || target.isNull())
        return none;
    const bool turn = quarterTurn(m_rotateAngle);
    const int fw = turn ? natH : natW, fh = turn ? natW : natH;
    const double kx = double(target.width()) / fw, ky = double(target.height()) / fh;
    const double k = fit ? std::min(kx, ky) : std::max(kx, ky);
    double x = int((target.width() - fw * k) / 2), y = int((target.height() - fh * k) / 2);
    int turnBy = 0;
    // The painter turns about its origin, so the origin moves to the right edge for 90 degrees and
    // to the bottom edge for -90. For a 640 by 480 picture at 90 covering a 240 by 180 target, k
    // is 0.5, x is 240 and y is -70.
    if (turn && m_rotateAngle == 90) {
        x = int((target.width() - fw * k) / 2 + fw * k);
        turnBy = 90;
    } else if (turn) {
        y = int((target.height() - fh * k) / 2 + fh * k);
        turnBy = -90;
    }
    if (!frame.isNull()) {
        QPainter painter(&target);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.translate(x, y);
        painter.rotate(turnBy);
        painter.scale(k, k);
        painter.drawImage(QRectF(0, 0, natW, natH), frame);
    }
    // Only the size is meaningful: the origin stays at 0, and when covering the area can exceed
    // the target. It is returned even when there was no frame to paint.
    return QRectF(0, 0, fw * k, fh * k);
}

namespace {
const ModuleReset registered{ResetOrder::CroppedVideo, &CroppedVideo::reset};
} // namespace

} // namespace lumo
