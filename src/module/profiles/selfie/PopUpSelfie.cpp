/*
 * Shows a live camera in a popup, looks for faces on a timer and hands a still picture to the
 * caller's callback. setCamera sizes the popup from the camera's proportions, then fitVideo places
 * the video inside it, turned when isRotatedVideo is set. detectTick draws the current frame into
 * m_bitmap and sends a copy to the detector; faceAnswer turns the reply into circles and moves a
 * small weight that steadies the detected flag. startClicked picks the face frame or the latest
 * one, releases the camera and only then calls back.
 */
#include "module/profiles/selfie/PopUpSelfie.h"

#include "module/core/Settings.h"
#include "module/lang/Str.h"
#include "module/ui/SkinnableComponent.h"
#include "module/ui/menu/PopUper.h"
#include "module/ui/pictures/FaceDetector.h"
#include "module/video/publish/MyCam.h"
#include "module/video/publish/MyCameras.h"
#include "module/video/stream/VideoSurface.h"
#include "platform/media/LiveCamera.h"
#include "platform/time/Timer.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QLoggingCategory>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTransform>

namespace lumo {

namespace {
Q_LOGGING_CATEGORY(lcSelfie, "lumo.selfie")
const QUrl kSkin(QStringLiteral("qrc:/Lumo/Profiles/skins/PopUpSelfieSkin.qml"));
} // namespace

// The pictures of one camera for the popup's video, so a camera switch moves the view along.
class SelfieFeed final : public zb::media::FrameFeed {
public:
    using zb::media::FrameFeed::FrameFeed;
    // Drops the old camera's connection before making the new one, so pictures of two cameras do
    // not mix in the feed. A null camera leaves the feed without a source.
    void follow(zb::media::LiveCamera* camera)
    {
        disconnect(m_pictures);
        forget();
        if (camera) {
            m_pictures = connect(camera, &zb::media::LiveCamera::picture, this,
                                 [this](const QImage& picture) { show(picture); });
            const QImage last = camera->currentFrame();
            if (!last.isNull())
                show(last);
        }
    }

private:
    QMetaObject::Connection m_pictures;
};

bool PopUpSelfie::rotatedFor(bool portrait, int sensorOrientation)
{
    const int o = ((sensorOrientation % 360) + 360) % 360;
    return portrait ? (o == 90 || o == 270) : (o == 0 || o == 180);
}

// The shorter side is 400 and the longer follows the camera's proportions: 640 x 480 gives about
// 533 x 400, or 400 x 533 when turned. A camera without a size gets the 400 x 400 square, which
// also keeps the division below from a zero height.
QSizeF PopUpSelfie::popupSize(QSize camera, bool rotated)
{
    if (camera.width() <= 0 || camera.height() <= 0)
        return {double(MIN_SIZE), double(MIN_SIZE)};
    const double r = double(camera.width()) / camera.height();
    const double side = MIN_SIZE;
    if (!rotated)
        return r > 1 ? QSizeF(side * r, side) : QSizeF(side, side / r);
    return r > 1 ? QSizeF(side, side * r) : QSizeF(side / r, side);
}

QSize PopUpSelfie::modeFor(QSizeF popup, bool rotated)
{
    const int w = Settings::getRealBitmapSize(popup.width());
    const int h = Settings::getRealBitmapSize(popup.height());
    // The sensor delivers its own orientation: a turned picture is asked for lying down.
    return rotated ? QSize(h, w) : QSize(w, h);
}

// Scales the video to cover the popup, so the larger of the two ratios wins and the excess hangs
// over the edges, where the popup's clip cuts it. A camera without a size yields an empty Fit.
PopUpSelfie::Fit PopUpSelfie::fitVideo(QSizeF popup, QSize camera, bool rotated,
                                       int sensorOrientation)
{
    Fit fit;
    const double cw = camera.width();
    const double ch = camera.height();
    if (cw <= 0 || ch <= 0)
        return fit;
    const double W = popup.width();
    const double H = popup.height();
    if (!rotated) {
        const double k = std::max(W / cw, H / ch);
        fit.video = QSizeF(cw * k, ch * k);
        fit.videoPos = QPointF((W - fit.video.width()) / 2, (H - fit.video.height()) / 2);
        fit.bounds = fit.videoPos;
        return fit;
    }
    // After a quarter turn the camera's height lies along the popup's width, so the ratios are
    // crossed. A 640 x 480 camera in a 400 x 600 popup gives k = 0.9375, a 600 x 450 video and
    // bounds at (-25, 0).
    const double k = std::max(W / ch, H / cw);
    const double vw = std::floor(cw * k);
    const double vh = std::floor(ch * k);
    fit.video = QSizeF(vw, vh);
    fit.bounds = QPointF((W - vh) / 2, (H - vw) / 2);
    // The wrapper turns about its own top-left corner, so that corner must sit where the turn
    // leaves it: the top right of the bounds for 90 degrees, the bottom left for 270. In the
    // example above that is (425, 0) or (-25, 600).
    if (sensorOrientation == 90 || sensorOrientation == 0) {
        fit.rotation = 90;
        fit.wrapperPos = QPointF((W - vh) / 2 + vh, (H - vw) / 2);
    } else {
        fit.rotation = 270;
        fit.wrapperPos = QPointF((W - vh) / 2, (H - vw) / 2 + vw);
    }
    return fit;
}

// Keeps the weight within 0 to 2, so even a long run of hits or misses is undone by two opposite
// answers.
int PopUpSelfie::nextWeight(int weight, bool faceFound)
{
    return faceFound ? std::min(MAX_FACE_WEIGHT, weight + 1)
                     : std::max(MIN_FACE_WEIGHT, weight - 1);
}

// Changes the flag only at the ends of the range and keeps it in the middle. From the starting
// weight 1, one face sets it; a single miss (2 to 1) leaves it on and a second miss clears it.
bool PopUpSelfie::nextDetected(bool detected, int weight)
{
    if (weight <= MIN_FACE_WEIGHT)
        return false;
    if (weight >= MAX_FACE_WEIGHT)
        return true;
    return detected;
}

QList<PopUpSelfie::Circle> PopUpSelfie::circlesFor(const QList<QRectF>& faces, double scale,
                                                   double rate, QPointF bounds)
{
    QList<Circle> out;
    if (scale <= 0 || rate <= 0)
        return out;
    // Dividing by k undoes the preview scale and applies the video's: with scale 0.5 and rate
    // 0.75, a face at x = 100 lies 150 units into the video. The radius of width / 1.6 makes the
    // circle wider than the face's box.
    const double k = scale / rate;
    for (const QRectF& f : faces)
        out.append({f.x() / k + bounds.x() + f.width() / k / 2,
                    f.y() / k + bounds.y() + f.height() / k / 2, f.width() / k / 1.6});
    return out;
}

QImage PopUpSelfie::uprightPicture(const QImage& frame, bool rotated, int rotation)
{
    if (frame.isNull())
        return {};
    if (!rotated)
        return frame.convertToFormat(QImage::Format_RGB32);
    const int turn = ((rotation % 360) + 360) % 360;
    QTransform t;
    t.rotate(turn == 270 ? -90 : 90);
    return frame.transformed(t, Qt::FastTransformation).convertToFormat(QImage::Format_RGB32);
}

QImage PopUpSelfie::selfieSized(const QImage& upright)
{
    if (upright.isNull())
        return {};
    // The smaller ratio fits both sides into 400: 640 x 480 gives k = 0.625 and 400 x 300. Smaller
    // pictures are enlarged the same way.
    const double k = std::min(double(MIN_SIZE_SELFIE) / upright.height(),
                              double(MIN_SIZE_SELFIE) / upright.width());
    const int w = std::max(1, int(std::lround(upright.width() * k)));
    const int h = std::max(1, int(std::lround(upright.height() * k)));
    return upright.scaled(w, h, Qt::IgnoreAspectRatio, Qt::FastTransformation)
        .convertToFormat(QImage::Format_RGB32);
}

PopUpSelfie::PopUpSelfie(QQuickItem* parent) : PopUp(parent)
{
    setScreenNameP(QStringLiteral("selfie"));
    setSize({double(MIN_SIZE), double(MIN_SIZE)});
    setImplicitSize(MIN_SIZE, MIN_SIZE);
    setClip(true);
    m_wrapper = new QQuickItem(this);
    m_wrapper->setObjectName(QStringLiteral("wrapper"));
    m_wrapper->setTransformOrigin(QQuickItem::TopLeft);
    m_video = new VideoSurface(m_wrapper);
    m_video->setObjectName(QStringLiteral("video"));
    m_feed = new SelfieFeed(this);
    m_video->attach(m_feed);
    m_timer = new zb::time::Timer(this);
    m_timer->setInterval(DETECT_INTERVAL_MS);
    connect(m_timer, &zb::time::Timer::timeout, this, &PopUpSelfie::detectTick);
    setHint(Str::getBase(QStringLiteral("selfie_screen_warning")), true);
    setCamera(MyCam::getCamera(MyCam::FRONT), true);
    m_timer->start();
}

PopUpSelfie::~PopUpSelfie()
{
    detachCamera();
}

PopUpSelfie* PopUpSelfie::openForPhoto(Complete done)
{
    auto* popup = new PopUpSelfie;
    popup->setCall(true);
    popup->setState(AVATAR);
    popup->onSelfieComplete = std::move(done);
    PopUper::show(popup);
    return popup;
}

PopUpSelfie* PopUpSelfie::openForBroadcast(bool forCall, Complete done)
{
    auto* popup = new PopUpSelfie;
    popup->setCall(forCall);
    popup->setState(BROADCAST);
    popup->onSelfieComplete = std::move(done);
    PopUper::show(popup);
    return popup;
}

void PopUpSelfie::setState(const QString& state)
{
    if (state != BROADCAST && state != AVATAR)
        return;
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged();
}

void PopUpSelfie::setCall(bool call)
{
    if (m_call == call)
        return;
    m_call = call;
    emit callChanged();
}

QVariantList PopUpSelfie::circles() const
{
    QVariantList out;
    for (const Circle& c : m_circles)
        out.append(QVariantMap{
            {QStringLiteral("x"), c.x}, {QStringLiteral("y"), c.y}, {QStringLiteral("r"), c.r}});
    return out;
}

bool PopUpSelfie::timerActive() const
{
    return m_timer && m_timer->isActive();
}

void PopUpSelfie::setHint(const QString& hint, bool startVisible)
{
    if (m_hint == hint && m_startVisible == startVisible)
        return;
    m_hint = hint;
    m_startVisible = startVisible;
    emit hintChanged();
}

// Stops only a capture this popup started. Both fields are reset, so a repeated call does nothing
// more to the camera, and m_camera being a QPointer covers a camera deleted meanwhile.
void PopUpSelfie::detachCamera()
{
    if (m_feed)
        m_feed->follow(nullptr);
    if (m_camera && m_started)
        m_camera->stop();
    m_started = false;
    m_camera = nullptr;
}

void PopUpSelfie::setCamera(zb::media::LiveCamera* camera, bool withMode)
{
    if (!camera)
        return;
    if (!m_circles.isEmpty()) {
        m_circles.clear();
        emit circlesChanged();
    }
    if (camera != m_camera)
        detachCamera();
    // Set before the resize, because setSize can reach geometryChange, which lays the video out
    // for m_camera.
    m_camera = camera;
    const QSizeF size = popupSize(camera->size(), isRotatedVideo);
    setSize(size);
    setImplicitSize(size.width(), size.height());
    if (withMode) {
        const QSize mode = modeFor(size, isRotatedVideo);
        if (const auto status = camera->setMode(mode.width(), mode.height(), CAMERA_FPS); !status)
            qCWarning(lcSelfie).noquote() << "camera mode refused:" << status.error().message;
        camera->setQuality(0, 100);
    }
    m_bitmap = QImage(camera->size(), QImage::Format_RGB32);
    m_bitmap.fill(Qt::black);
    // The bitmap is plain black now, so startClicked must not hand it over until a tick has drawn
    // a frame.
    m_ticked = false;
    m_feed->follow(camera);
    if (!m_started) {
        camera->start();
        m_started = true;
    }
    // The resize triggers the layout only when the size changed; this call covers a camera of the
    // same proportions.
    updateResizeAndOrientationVideo();
}

void PopUpSelfie::updateResizeAndOrientationVideo()
{
    if (!m_camera || !m_wrapper)
        return;
    const int orientation = MyCameras::getOrientation(m_camera->index());
    const Fit fit = fitVideo(size(), m_camera->size(), isRotatedVideo, orientation);
    m_wrapper->setRotation(fit.rotation);
    m_wrapper->setPosition(fit.wrapperPos);
    m_wrapper->setSize(fit.video);
    m_video->setPosition(fit.videoPos);
    m_video->setSize(fit.video);
}

void PopUpSelfie::detectTick()
{
    // One request at a time: a tick that meets a busy detector is dropped, hint and bitmap
    // included.
    if (FaceDetector::isBusy())
        return;
    const bool usable = m_camera && !m_camera->muted() && m_camera->fps() > 0;
    if (!usable)
        setHint(Str::getBase(QStringLiteral("selfie_screen_cant_find_camera")), false);
    else
        setHint(Str::getBase(m_state == AVATAR ? QStringLiteral("selfie_screen_face_was_not_found")
                                               : QStringLiteral("selfie_screen_warning")),
                true);
    if (!m_camera)
        return;
    const QImage frame = m_camera->currentFrame();
    if (frame.isNull())
        return;
    m_ticked = true;
    if (m_bitmap.size() != m_camera->size())
        m_bitmap = QImage(m_camera->size(), QImage::Format_RGB32);
    {
        QPainter p(&m_bitmap);
        p.drawImage(QRect(QPoint(), m_bitmap.size()), frame);
    }
    const double rate = m_bitmap.width() > 0 ? m_video->width() / m_bitmap.width() : 0;
    // The answer may come after the popup is gone, so the callback holds a guarded pointer. It
    // also keeps its own copy of the picture, because later ticks draw over m_bitmap and the faces
    // belong to this frame.
    QPointer<PopUpSelfie> self(this);
    const QImage asked = m_bitmap.copy();
    FaceDetector::detect(
        asked,
        [self, rate, asked](const FaceDetector::Faces& faces, double scale) {
            if (self)
                self->faceAnswer(faces, scale, rate, asked);
        },
        int(m_wrapper->rotation()));
}

void PopUpSelfie::faceAnswer(const std::optional<QList<QRectF>>& faces, double scale, double rate,
                             const QImage& frame)
{
    // No value means the detector gave no verdict: circles, weight and flag stay as they were. An
    // empty list is a real miss.
    if (!faces)
        return;
    m_circles.clear();
    if (!faces->isEmpty()) {
        m_faceWeight = nextWeight(m_faceWeight, true);
        const Fit fit = m_camera ? fitVideo(size(), m_camera->size(), isRotatedVideo,
                                            MyCameras::getOrientation(m_camera->index()))
                                 : Fit{};
        m_circles = circlesFor(*faces, scale, rate, fit.bounds);
        m_bitmapWithFace = frame.convertToFormat(QImage::Format_RGB32);
    } else {
        m_faceWeight = nextWeight(m_faceWeight, false);
    }
    emit circlesChanged();
    const bool detected = nextDetected(m_detected, m_faceWeight);
    if (detected != m_detected) {
        m_detected = detected;
        emit detectedChanged();
    }
}

void PopUpSelfie::startClicked()
{
    if (onSelfieComplete) {
        // The face frame counts only while the weight is above 0, so two misses in a row fall back
        // to the latest frame, with isFace false.
        const bool isFace = !m_bitmapWithFace.isNull() && m_faceWeight != MIN_FACE_WEIGHT;
        QImage picture = isFace ? m_bitmapWithFace : m_bitmap;
        // Before the first tick no frame has been drawn yet: take the camera's own.
        if (!isFace && !m_ticked && m_camera)
            picture = m_camera->currentFrame();
        if (picture.isNull()) {
            // No camera picture at all: nothing to hand over, so the start does not go on.
            qCWarning(lcSelfie, "start without a camera picture");
        } else {
            const QImage upright =
                uprightPicture(picture, isRotatedVideo, int(m_wrapper->rotation()));
            // What the callback needs is taken first, then the camera is released, and only then
            // does the caller run. The callback is copied so that it survives a change of the
            // member during the call.
            const Complete done = onSelfieComplete;
            const bool avatar = m_state == AVATAR;
            detachCamera();
            if (avatar) {
                done(upright, isFace);
            } else {
                done(selfieSized(upright), isFace);
                MyCam::turnOnMyStream();
            }
        }
    }
    hide();
}

void PopUpSelfie::closeClicked()
{
    hide();
}

void PopUpSelfie::switchCamera()
{
    setCamera(MyCam::getCamera(MyCam::NEXT), true);
}

QString PopUpSelfie::str(const QString& key) const
{
    return Str::getBase(key);
}

void PopUpSelfie::onClose()
{
    PopUp::onClose();
    detachCamera();
    if (m_timer)
        m_timer->stop();
}

void PopUpSelfie::itemChange(ItemChange change, const ItemChangeData& data)
{
    PopUp::itemChange(change, data);
    if (change == ItemParentHasChanged && data.item)
        ensureLook();
}

void PopUpSelfie::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    PopUp::geometryChange(newGeometry, oldGeometry);
    if (m_look)
        m_look->setSize(size());
    if (newGeometry.size() != oldGeometry.size())
        updateResizeAndOrientationVideo();
}

void PopUpSelfie::ensureLook()
{
    if (m_look || m_lookTried)
        return;
    QQmlEngine* engine = SkinnableComponent::engineFor(this);
    if (!engine)
        return;
    // Marked as tried only once an engine exists, so a popup without one tries again at its next
    // parent, while a skin that fails to load is not built again.
    m_lookTried = true;
    QQmlComponent component(engine, kSkin, QQmlComponent::PreferSynchronous);
    m_look = SkinnableComponent::instantiateSkin(this, &component, engine);
    if (m_look) {
        m_look->setZ(1);
        m_look->setSize(size());
    }
}

} // namespace lumo
