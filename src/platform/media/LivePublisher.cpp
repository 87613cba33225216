/*
 * Feeds a camera and a microphone into one encoder and passes its tags on as signals. Pictures are
 * pushed as the camera emits them, while sound is polled by a timer; both are stamped from the
 * same clock. Changes to the camera's mode or quality retune or restart the video encoder, and
 * encoder errors can switch the codec or detach the microphone.
 */
#include "platform/media/LivePublisher.h"

namespace zb::media {

LivePublisher::LivePublisher(QObject* parent) : QObject(parent)
{
    connect(&m_encoder, &Encoder::videoTag, this, &LivePublisher::videoTag);
    connect(&m_encoder, &Encoder::audioTag, this, &LivePublisher::audioTag);
    connect(&m_encoder, &Encoder::failed, this, &LivePublisher::encoderFailed);
    m_soundTimer.setInterval(kSoundPeriodMs);
    connect(&m_soundTimer, &time::Timer::timeout, this, &LivePublisher::readSound);
}

// Detaching gives back this object's start() on the camera, which may go on serving other users.
LivePublisher::~LivePublisher()
{
    attachCamera(nullptr);
}

QSize LivePublisher::encoderSize(QSize cameraSize)
{
    // Clears the lowest bit to make each side even, with a floor of 16: 641x481 becomes 640x480.
    return QSize(qMax(16, cameraSize.width() & ~1), qMax(16, cameraSize.height() & ~1));
}

int LivePublisher::bitrateFor(QSize size, int fps, int bandwidthBytesPerSecond, int quality)
{
    // A bandwidth cap overrides the quality: 16000 bytes per second gives 128 kbps.
    if (bandwidthBytesPerSecond > 0)
        return qMax(16, int(qint64(bandwidthBytesPerSecond) * 8 / 1000));
    // Without a cap the rate follows the pixels per second: 640x480 at 24 fps and quality 100
    // gives 737 kbps, and quality 0 falls to the floor of 100.
    const double bits =
        double(size.width()) * size.height() * qMax(1, fps) * 0.1 * qBound(0, quality, 100) / 100.0;
    return qMax(100, int(bits / 1000));
}

// The first call starts the clock, so timestamps count from the first attachment.
quint32 LivePublisher::elapsed()
{
    if (!m_clock.isValid())
        m_clock.start();
    return quint32(m_clock.elapsed());
}

void LivePublisher::attachCamera(LiveCamera* camera)
{
    if (m_camera == camera)
        return;
    if (m_camera) {
        disconnect(m_camera, nullptr, this, nullptr);
        m_camera->stop();
    }
    m_camera = camera;
    if (!camera)
        return;
    elapsed();
    connect(camera, &LiveCamera::picture, this, &LivePublisher::onPicture);
    connect(camera, &LiveCamera::modeChanged, this, [this](QSize size, int fps) {
        m_settings.size = encoderSize(size);
        // The frame rate also decides the bitrate and keyframe spacing, so a new one needs the
        // full set of settings.
        if (fps != m_settings.fps)
            startVideo();
        else
            m_encoder.setSize(size);
    });
    connect(camera, &LiveCamera::qualityChanged, this, [this](int bandwidth, int quality) {
        if (!m_camera)
            return;
        m_settings.bitrateKbps = bitrateFor(m_camera->size(), m_camera->fps(), bandwidth, quality);
        m_encoder.setBitrate(m_settings.bitrateKbps);
    });
    connect(camera, &QObject::destroyed, this, [this] { m_camera = nullptr; });
    // The encoder gets its settings before the camera is started and can deliver pictures.
    startVideo();
    camera->start();
}

void LivePublisher::resetVideoSettings()
{
    // Undoes an earlier fallback to FLV1, so H.264 is tried again.
    m_codec = VideoCodec::H264;
    if (m_camera)
        startVideo();
}

void LivePublisher::startVideo()
{
    if (!m_camera)
        return;
    VideoSettings s;
    s.codec = m_codec;
    s.size = encoderSize(m_camera->size());
    s.fps = m_camera->fps();
    s.bitrateKbps = bitrateFor(s.size, s.fps, m_camera->bandwidth(), m_camera->quality());
    // A keyframe every two seconds: 48 frames at 24 fps.
    s.keyframeInterval = 2 * qMax(1, s.fps);
    m_settings = s;
    m_encoder.startVideo(s);
}

void LivePublisher::onPicture(const QImage& picture)
{
    m_encoder.pushPicture(picture, elapsed());
}

void LivePublisher::attachMicrophone(std::shared_ptr<Microphone> microphone)
{
    if (m_microphone == microphone)
        return;
    m_microphone = std::move(microphone);
    if (!m_microphone) {
        m_soundTimer.stop();
        m_soundAt = -1;
        return;
    }
    // Audio encoding is started once and kept when microphones are swapped.
    if (!m_audioStarted) {
        m_encoder.startAudio();
        m_audioStarted = true;
    }
    m_microphone->read(0); // drops what a device held before it was ours
    m_soundAt = elapsed();
    m_soundTimer.start();
}

void LivePublisher::readSound()
{
    if (!m_microphone)
        return;
    const qint64 now = elapsed();
    // Reads as much sound as time has passed, at most 500 ms. After a 700 ms gap it takes 500, and
    // the other 200 stay due for the next tick because m_soundAt advances only by what was asked
    // for.
    const int ms = int(qBound<qint64>(0, now - m_soundAt, qint64(500)));
    if (ms < kSoundPeriodMs)
        return;
    const AudioBlock block = m_microphone->read(ms);
    const qint64 at = m_soundAt;
    // Moves on even when the block is empty, so later sound keeps its place on the clock.
    m_soundAt += ms;
    if (block.pcm.isEmpty())
        return;
    m_encoder.pushSound(block, quint32(at));
}

void LivePublisher::encoderFailed(const Error& error)
{
    // The codec test lets the fallback happen once; a further Unsupported error is only reported.
    if (error.code == ErrorCode::Unsupported && m_codec == VideoCodec::H264) {
        // No libx264 here: Sorenson H.263 carries the picture instead.
        m_codec = VideoCodec::Flv1;
        startVideo();
    } else if (error.code == ErrorCode::BadRate) {
        attachMicrophone(nullptr);
    }
    emit failed(error);
}

} // namespace zb::media
