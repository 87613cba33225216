/*
 * Publishes the own camera and microphone as one stream and works out the bandwidth the camera may
 * use. publish() drops any earlier output, makes a stream and lets a LivePublisher feed it encoded
 * tags, while onStatus listens to the stream's codes. Every change of the measured bandwidth, the
 * room's bandwidth or the broadcaster count goes through retune() to the camera. All of this
 * shares one state, made on first use and destroyed by reset().
 */
#include "module/video/publish/StreamPublishControl.h"

#include "module/core/ModuleState.h"
#include "module/session/FMSRequest.h"
#include "module/users/My.h"
#include "module/utils/Hooks.h"
#include "module/video/publish/MyCam.h"
#include "module/video/publish/MyMicrophone.h"
#include "platform/media/LivePublisher.h"
#include "platform/rtmp/Connection.h"
#include "platform/rtmp/Stream.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace lumo {

namespace {

struct State {
    State()
        : bandwidth(My::bandwidth() != 0 ? My::bandwidth() : StreamPublishControl::START_BANDWIDTH)
    {
    }
    // Not owned: the pointer turns null by itself when the stream is deleted elsewhere, so it is
    // tested before use.
    QPointer<zb::rtmp::Stream> outputStream;
    std::unique_ptr<zb::media::LivePublisher> publisher;
    bool publishing = false;
    bool refused = false;
    int bandwidth;
    int viewersBandwidth = 0;
    int publishersInRoom = 1;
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

// Stops the encoders and lets the stream go, closing it on the server while the connection
// is up.
void dropOutput(State& s)
{
    // The publisher's tag handlers write to the stream, so the publisher is detached and destroyed
    // before the stream closes.
    if (s.publisher) {
        s.publisher->attachCamera(nullptr);
        s.publisher->attachMicrophone(nullptr);
        s.publisher.reset();
    }
    if (zb::rtmp::Stream* stream = s.outputStream) {
        // Unhooked before the close, so a status code raised by closing can't reach onStatus.
        QObject::disconnect(stream, nullptr, StreamPublishControl::notifier(), nullptr);
        stream->close();
    }
    // A refusal belongs to one stream only; the next one starts without it.
    s.outputStream = nullptr;
    s.publishing = false;
    s.refused = false;
}

} // namespace

StreamPublishControl* StreamPublishControl::notifier()
{
    static StreamPublishControl n;
    return &n;
}

void StreamPublishControl::publish(zb::rtmp::Connection& connection)
{
    State& s = st();
    dropOutput(s);
    // With the connection down the old output is gone all the same, and listeners find no stream.
    if (!connection.isConnected()) {
        emit notifier()->outputStreamChanged();
        return;
    }
    zb::rtmp::Stream* stream = connection.createStream();
    stream->setBufferTime(BUFFER_MS);
    s.outputStream = stream;
    // Connected before publish() is sent, so the server's answer to it is not missed.
    QObject::connect(stream, &zb::rtmp::Stream::statusCode, notifier(),
                     &StreamPublishControl::onStatus);
    zb::media::LiveCamera* camera = MyCam::myCam();
    // Without a camera the stream exists but publishing stays false, and attachDevice() later
    // starts over with a full publish.
    if (camera) {
        s.publishing = true;
        stream->publish(My::info()->iid() + STREAM_SUFFIX, QStringLiteral("live"));
        s.publisher = std::make_unique<zb::media::LivePublisher>();
        // The stream is the context object, so the connection ends with it and the captured
        // pointer is not used afterwards.
        QObject::connect(s.publisher.get(), &zb::media::LivePublisher::videoTag, stream,
                         [stream](const zb::media::MediaTag& tag) {
                             if (!st().refused)
                                 stream->sendVideo(tag.timestamp, tag.body);
                         });
        QObject::connect(s.publisher.get(), &zb::media::LivePublisher::audioTag, stream,
                         [stream](const zb::media::MediaTag& tag) {
                             if (!st().refused)
                                 stream->sendAudio(tag.timestamp, tag.body);
                         });
        // The devices come after the tag handlers, so the first tags already have a receiver.
        s.publisher->attachCamera(camera);
        s.publisher->attachMicrophone(MyMicrophone::microphone());
    }
    emit notifier()->outputStreamChanged();
}

void StreamPublishControl::attachDevice()
{
    State& s = st();
    // If any part is missing, publish() builds everything anew and attaches the devices itself, so
    // nothing is left to do here.
    if (!s.publishing || !s.outputStream || !s.publisher) {
        if (FMSRequest::started())
            publish(FMSRequest::liveNc());
        return;
    }
    s.publisher->resetVideoSettings();
    s.publisher->attachCamera(MyCam::myCam());
    s.publisher->attachMicrophone(MyMicrophone::microphone());
}

void StreamPublishControl::destroy()
{
    State& s = st();
    // Read before the drop, which clears both.
    const bool had = bool(s.outputStream) || s.publisher;
    dropOutput(s);
    if (had)
        emit notifier()->outputStreamChanged();
}

void StreamPublishControl::resetMic()
{
    State& s = st();
    // Takes only the microphone off; stream and camera go on, and attachDevice() puts the current
    // microphone back.
    if (s.outputStream && s.publisher)
        s.publisher->attachMicrophone(nullptr);
}

int StreamPublishControl::getBandwidthForPublish()
{
    const State& s = st();
    double share = double(s.viewersBandwidth) / double(s.publishersInRoom);
    // No broadcaster counted (0 / 0 or n / 0) is no share of the room's bandwidth.
    if (!std::isfinite(share))
        share = 0;
    // A zero on one side counts as unknown and the other value stands in for it; with both known
    // the smaller one wins.
    const double a = share == 0 ? s.bandwidth : share;
    const double b = s.bandwidth == 0 ? share : s.bandwidth;
    // A fifth is held back: 2000 measured and 3000 for a room with 2 broadcasters give min(2000,
    // 1500) × 0.8 = 1200. Without a room figure it is 2000 × 0.8 = 1600.
    const int result = int(std::min(a, b) * 0.8);
    return result == 0 ? START_BANDWIDTH : result;
}

void StreamPublishControl::setBandwidth(int kbps)
{
    State& s = st();
    // 900 is stored as 1500 and 5000 as 3500; the signal compares the limited value, so 5000 after
    // 3500 is no change.
    const int v = std::clamp(kbps, 1500, 3500);
    if (v != s.bandwidth) {
        s.bandwidth = v;
        emit notifier()->bandwidthChanged(v);
    }
    retune();
}

void StreamPublishControl::setViewersBandwidth(int kbps)
{
    st().viewersBandwidth = kbps;
    retune();
}

void StreamPublishControl::setPublishersInRoom(int count)
{
    st().publishersInRoom = count;
    retune();
}

void StreamPublishControl::validateNumBroadcasters()
{
    // No hook result and a hook that gives no number are folded into one case: the stored count
    // stays.
    const auto count = runHook(MyCam::services().broadcastersInOwnRoom).value_or(std::nullopt);
    if (!count)
        return;
    // An empty room counts as one broadcaster, so the whole room bandwidth goes to the own stream.
    setPublishersInRoom(*count == 0 ? 1 : *count);
}

void StreamPublishControl::retune()
{
    MyCam::myCamPart()->updateCameraBandwidth(getBandwidthForPublish());
}

void StreamPublishControl::onStatus(const QString& code)
{
    State& s = st();
    namespace rc = zb::rtmp::code;
    // Half a percent, rounded down, in whole numbers: 2000 × 1.005 in doubles falls short of
    // 2010.
    if (code == rc::BufferEmpty) {
        if (s.bandwidth != 0)
            setBandwidth(int(qint64(s.bandwidth) * 1005 / 1000));
    } else if (code == rc::BufferFull) {
        // 3000 falls to 2985, but at the lower limit 1500 gives 1492, which setBandwidth() lifts
        // back to 1500.
        setBandwidth(int(qint64(s.bandwidth) * 995 / 1000));
    } else if (code == rc::PublishBadName && s.publishing) {
        // The server keeps the name for another publisher: encoding for it is wasted work.
        s.refused = true;
        // The stream and the publisher stay in place without devices until dropOutput() clears the
        // refusal.
        if (s.publisher) {
            s.publisher->attachCamera(nullptr);
            s.publisher->attachMicrophone(nullptr);
        }
        emit notifier()->publishRefused(My::info()->iid() + STREAM_SUFFIX);
    }
}

zb::rtmp::Stream* StreamPublishControl::outputStream()
{
    return st().outputStream;
}
zb::media::LivePublisher* StreamPublishControl::publisher()
{
    // Owned by the state: the pointer holds only until the output is next dropped.
    return st().publisher.get();
}
bool StreamPublishControl::publishing()
{
    return st().publishing;
}
bool StreamPublishControl::refused()
{
    return st().refused;
}
int StreamPublishControl::bandwidth()
{
    return st().bandwidth;
}
int StreamPublishControl::viewersBandwidth()
{
    return st().viewersBandwidth;
}
int StreamPublishControl::publishersInRoom()
{
    return st().publishersInRoom;
}

void StreamPublishControl::reset()
{
    // Asks statePtr() because st() would make a state just to destroy it. The stream is not owned,
    // so it needs the explicit drop.
    if (auto& s = statePtr())
        dropOutput(*s);
    statePtr().reset();
}

namespace {
const ModuleReset registered{ResetOrder::StreamPublishControl, &StreamPublishControl::reset};
} // namespace

} // namespace lumo
