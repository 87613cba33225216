/*
 * Runs the own camera from pick to shutdown, with one lazily made State behind the static methods.
 * getCamera opens a device and must come before turnOnMyStream for there to be a picture;
 * turnOnMyStream fits the capture, arms the snapshot timer and makes the microphone before it
 * calls attachDevice. The timer is single-shot: genModeratorsPreview sends a snapshot and arms it
 * again, which also adds up the stored time on camera. Pointers from myCam() and getCamera() last
 * until the next pick, turnOffMyStream or reset.
 */
#include "module/video/publish/MyCam.h"

#include "module/core/ModuleState.h"
#include "module/core/Settings.h"
#include "module/session/FMSRequest.h"
#include "module/users/My.h"
#include "module/utils/Hooks.h"
#include "module/video/publish/MyCameras.h"
#include "module/video/publish/MyMicrophone.h"
#include "module/video/publish/StreamPublishControl.h"
#include "platform/media/LiveCamera.h"
#include "platform/store/Store.h"
#include "platform/time/Timer.h"

#include <cmath>
#include <memory>

#include <QTransform>

namespace lumo {

namespace {

struct State {
    // The first st() call, which may be installServices, counts the cameras of the list in place
    // at that moment. Install the device's list before it, or cameraCount describes the default
    // list until getCamera counts again.
    State() : cameraCount(MyCameras::list().count()) {}
    MyCamServices services;
    std::unique_ptr<zb::media::LiveCamera> cam;
    bool cameraActiv = false;
    int angle = 0;
    int widthCam = 0, heightCam = 0;
    int cameraCount;
    int currentCamIndex = 0;
    int setedW = 0, setedH = 0;
    // Stays after it stopped, so the next arming counts its delay.
    std::unique_ptr<zb::time::Timer> previewTimer;
    qint64 lastDelay = 0;
};

std::unique_ptr<State>& statePtr()
{
    static std::unique_ptr<State> s;
    return s;
}

State& st()
{
    auto& s = statePtr();
    if (!s)
        s = std::make_unique<State>();
    return *s;
}

// Replacing the pointer destroys the former camera. The signal comes after the swap, so listeners
// that call myCam() see the new one; none replaced by none is not announced.
void setCam(State& s, std::unique_ptr<zb::media::LiveCamera> cam)
{
    if (!s.cam && !cam)
        return;
    s.cam = std::move(cam);
    emit MyCam::myCamPart()->cameraChanged();
}

} // namespace

void MyCam::installServices(MyCamServices services)
{
    st().services = std::move(services);
}

const MyCamServices& MyCam::services()
{
    return st().services;
}

MyCam* MyCam::myCamPart()
{
    static MyCam part;
    return &part;
}

zb::media::LiveCamera* MyCam::myCam()
{
    return st().cam.get();
}
bool MyCam::cameraActiv()
{
    return st().cameraActiv;
}
int MyCam::angle()
{
    return st().angle;
}
void MyCam::setAngle(int angle)
{
    State& s = st();
    if (s.angle == angle)
        return;
    s.angle = angle;
    emit myCamPart()->angleChanged();
}
int MyCam::widthCam()
{
    return st().widthCam;
}
int MyCam::heightCam()
{
    return st().heightCam;
}
int MyCam::cameraCount()
{
    return st().cameraCount;
}
int MyCam::currentCamIndex()
{
    return st().currentCamIndex;
}
QSize MyCam::setedSize()
{
    return QSize(st().setedW, st().setedH);
}

zb::media::LiveCamera* MyCam::getCamera(const QString& position)
{
    State& s = st();
    const zb::media::CameraList& list = MyCameras::list();
    const std::vector<zb::media::CameraInfo> cameras = list.cameras();
    s.cameraCount = int(cameras.size());
    // Without a listed camera there is no default one either: none, size and turn kept.
    if (cameras.empty()) {
        setCam(s, nullptr);
        return nullptr;
    }
    int index;
    if (position == NEXT) {
        // Steps through the list and wraps: with two cameras 0 goes to 1 and 1 to 0. An index left
        // beyond a list that has shrunk also goes to 0.
        s.currentCamIndex = s.currentCamIndex < s.cameraCount - 1 ? s.currentCamIndex + 1 : 0;
        index = s.currentCamIndex;
    } else {
        // The last camera is the choice when no position matches, so of three cameras without a
        // match index 2 is opened.
        index = s.cameraCount - 1;
        for (int i = 0; i < s.cameraCount; ++i)
            if (cameras[size_t(i)].position == position) {
                index = i;
                s.currentCamIndex = i;
                break;
            }
    }
    auto source = list.open(index);
    if (!source) {
        setCam(s, nullptr);
        return nullptr;
    }
    setCam(s, std::make_unique<zb::media::LiveCamera>(std::move(*source), index,
                                                      cameras[size_t(index)].position));
    // The camera's own size is the baseline against which updateCameraBandwidth judges whether a
    // new mode is worth setting.
    s.setedW = s.cam->width();
    s.setedH = s.cam->height();
    runHook(s.services.updateOrientationChange);
    return s.cam.get();
}

void MyCam::turnOnMyStream()
{
    myCamPart()->updateCameraBandwidth(StreamPublishControl::getBandwidthForPublish());
    State& s = st();
    if (!s.cameraActiv) {
        s.cameraActiv = true;
        emit myCamPart()->cameraActivChanged();
    }
    // Works without a camera too: the bandwidth step above returns early, while the timer and the
    // microphone are still set up.
    armPreviewTimer();
    MyMicrophone::genMicrophone();
    emit myCamPart()->updateCamSize();
    StreamPublishControl::attachDevice();
}

void MyCam::turnOffMyStream()
{
    State& s = st();
    if (s.cameraActiv) {
        s.cameraActiv = false;
        emit myCamPart()->cameraActivChanged();
    }
    setCam(s, nullptr);
    MyMicrophone::offMicrophone();
    // Comes after both devices are dropped, so that the publisher no longer finds a camera in
    // myCam() or a microphone in MyMicrophone.
    StreamPublishControl::attachDevice();
    if (s.previewTimer)
        s.previewTimer->stop();
}

void MyCam::switchCam()
{
    getCamera(NEXT);
    updateCameraBandwidth(StreamPublishControl::getBandwidthForPublish());
    emit updateCamSize();
    StreamPublishControl::attachDevice();
}

void MyCam::updateCameraBandwidth(int kbps)
{
    State& s = st();
    // Budgets below 1500 count as 1500, a target of 192000 bytes per second.
    const int k = std::max(kbps, 1500);
    const int target = k * 128; // k / 8 × 1024 bytes per second
    zb::media::LiveCamera* cam = s.cam.get();
    if (!cam)
        return;
    const int current = cam->bandwidth();
    // Changes under 5% are ignored, so small swings of the budget do not touch the camera. A
    // current bandwidth of 0 makes the margin 0 as well and does not stop here.
    if (std::abs(current - target) < 0.05 * current)
        return;
    // The budget buys an area, and the camera's aspect shapes it: k = 2000 gives 240000 pixels, at
    // 4:3 a width of 565 and a height of 423. A height of 0 falls back to 4:3 instead of dividing
    // by zero.
    const double pixels = double(k) * PIXELS_PER_KBPS;
    const double aspect = cam->height() > 0 ? double(cam->width()) / cam->height() : 4.0 / 3.0;
    const int w = int(std::sqrt(pixels * aspect));
    const int h = int(w / aspect);
    QString report;
    if (k > 1500) {
        cam->setQuality(target, QUALITY);
        report = QStringLiteral(" user cam bw %1 quality %2").arg(k).arg(QUALITY);
    } else {
        cam->setQuality(0, QUALITY);
        report = QStringLiteral(" user cam bw %1 seted bw 0 quality %2").arg(k).arg(QUALITY);
    }
    const double setPixels = double(s.setedW) * s.setedH;
    // The mode changes when the wanted area is more than 60% off the set one. From 640 × 480
    // (307200 pixels), k = 2000 asks for 240000 and keeps the size; k = 5000 asks for 600000 and
    // tries 894 × 670. The set size is updated when setMode succeeds.
    if (std::abs(pixels - setPixels) > 0.6 * setPixels) {
        FMSRequest::call(QStringLiteral("myCamSettings"), {}, {report});
        if (cam->setMode(w, h, FPS)) {
            s.setedW = w;
            s.setedH = h;
        }
    }
    // Read back from the camera, whose size need not be the one asked for.
    if (s.widthCam != cam->width() || s.heightCam != cam->height()) {
        s.widthCam = cam->width();
        s.heightCam = cam->height();
        emit sizeChanged();
    }
}

// Grows with time on camera and shrinks with viewers, between 5 and 305 seconds for inputs from
// zero up. At 0 minutes and 1 viewer it is about 10.3 s; at 100 minutes and 12 viewers, 5 + (300 -
// 200) / 2 = 55 s.
qint64 MyCam::previewInterval(double secondsOnCam, double viewers)
{
    const double minutes = secondsOnCam / 60;
    return qint64(1000 * (5 + (300 - 5000 / (17 + 0.08 * minutes)) / std::sqrt(1 + viewers / 4)));
}

bool MyCam::previewTimerActive()
{
    const State& s = st();
    return s.previewTimer && s.previewTimer->isActive();
}

void MyCam::armPreviewTimer()
{
    State& s = st();
    if (s.previewTimer)
        s.previewTimer->stop();
    double total = 0;
    if (const auto store = zb::store::Store::open(TIME_ON_CAM)) {
        bool number = false;
        const double stored = store->value(TIME_ON_CAM).toDouble(&number);
        // A missing, unreadable or non-finite stored time restarts the sum at 0, so that NaN
        // cannot spread into the interval.
        total = number && std::isfinite(stored) ? stored : 0;
        if (s.previewTimer)
            total += double(s.lastDelay) / 1000;
        // The promo check waits for a successful save, so it does not act on a total that was not
        // stored.
        if (store->setValue(TIME_ON_CAM, total))
            newcomerPromoCheck(total);
    }
    double viewers = runHook(st().services.viewersHere).value_or(qQNaN());
    if (std::isnan(viewers) || viewers == 0)
        viewers = 1;
    const qint64 delay = previewInterval(total, viewers);
    // Created and connected once, then restarted. This method also runs inside the timer's own
    // timeout, where replacing the timer would destroy it during its signal, and a second
    // connection would send each snapshot twice.
    if (!s.previewTimer) {
        s.previewTimer = std::make_unique<zb::time::Timer>();
        s.previewTimer->setSingleShot(true);
        QObject::connect(s.previewTimer.get(), &zb::time::Timer::timeout, myCamPart(),
                         &MyCam::genModeratorsPreview);
    }
    s.lastDelay = delay;
    s.previewTimer->start(delay);
}

QImage MyCam::snapshot(const QImage& frame, bool rotated, int orientation)
{
    QImage picture = frame.convertToFormat(QImage::Format_RGB32);
    if (picture.isNull())
        return picture;
    // Turned before scaling, so the limits apply to the final shape: 640 × 480 becomes 180 × 135
    // unturned and 135 × 180 turned. The null check above keeps the divisions from meeting a zero
    // side.
    if (rotated) {
        QTransform turn;
        turn.rotate(orientation == 0 || orientation == 90 ? 90 : -90);
        picture = picture.transformed(turn).convertToFormat(QImage::Format_RGB32);
    }
    const double scale =
        std::min(double(SNAPSHOT_SIDE) / picture.height(), double(SNAPSHOT_SIDE) / picture.width());
    return picture
        .scaled(int(picture.width() * scale), int(picture.height() * scale), Qt::IgnoreAspectRatio,
                Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_RGB32);
}

void MyCam::genModeratorsPreview()
{
    State& s = st();
    zb::media::LiveCamera* cam = s.cam.get();
    // The room is asked for once the camera is present, unmuted and has a size. Without a frame
    // the chain of snapshots ends here, and turnOnMyStream starts it again.
    const QImage frame =
        cam && !cam->muted() && cam->width() > 0 && cam->height() > 0 &&
                !runHook(s.services.broadcastingInRoomNow).value_or(QString()).isEmpty()
            ? cam->currentFrame()
            : QImage();
    if (frame.isNull()) {
        if (s.previewTimer)
            s.previewTimer->stop();
        return;
    }
    const bool rotated = runHook(s.services.isRotatedVideo).value_or(false);
    const QImage picture = snapshot(frame, rotated, MyCameras::getOrientation(cam->index()));
    const QString uid = My::info()->iid();
    runHook(s.services.sendClaimPreview, uid, picture,
            Settings::FMS_URL_LIVE + QStringLiteral("/") + uid +
                StreamPublishControl::STREAM_SUFFIX,
            runHook(s.services.roomIsPrivate).value_or(false) ? QStringLiteral("private")
                                                              : QStringLiteral("public"));
    armPreviewTimer();
}

void MyCam::newcomerPromoCheck(double secondsOnCam)
{
    const UserPtr& me = My::info();
    if (!me || me->age() < 18 || My::newcomerPromo())
        return;
    // The window is 120 to 600 seconds when sex() is true and 35 to 600 otherwise, ends included:
    // at 90 seconds the first still waits and the second goes through.
    if (secondsOnCam > 600)
        return;
    if (me->sex() ? secondsOnCam < 120 : secondsOnCam < 35)
        return;
    My::setNewcomerPromo(true);
    const QString channel = My::langGroup() +
                            (me->sex() ? QStringLiteral("_m_") : QStringLiteral("_f_")) +
                            QString::number(My::ageCategory());
    FMSRequest::call(QStringLiteral("sendNewcomerPromo"), {}, {channel});
}

void MyCam::reset()
{
    // Timer and camera go first, while statePtr() still holds the State: a call to st() during
    // their teardown finds it instead of making a new one. The installed services are lost too and
    // have to be installed again.
    if (auto& s = statePtr()) {
        s->previewTimer.reset();
        s->cam.reset();
    }
    statePtr().reset();
}

namespace {
const ModuleReset registered{ResetOrder::MyCam, &MyCam::reset};
} // namespace

} // namespace lumo
