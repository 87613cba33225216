#pragma once

#include "platform/media/LiveCamera.h"
#include "platform/media/Microphone.h"
#include "platform/media/Workers.h"
#include "platform/time/Timer.h"

#include <memory>

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

namespace zb::media {

// Turns the attached camera and microphone into FLV tags for a published stream: H.264
// (FLV1 where this FFmpeg has no libx264) at the camera's size, rate and bandwidth cap, and
// Speex at 16 kHz mono. A new camera or a new capture size re-opens the video encoder, so a
// new sequence header goes out before its first frame. Timestamps count from the first
// attachment.
class LivePublisher : public QObject {
    Q_OBJECT
public:
    static constexpr int kSoundPeriodMs = 20;

    explicit LivePublisher(QObject* parent = nullptr);
    ~LivePublisher() override;

    // None detaches the picture; the camera captures while attached.
    void attachCamera(LiveCamera* camera);
    // None detaches the sound. Kept alive while attached.
    void attachMicrophone(std::shared_ptr<Microphone> microphone);
    LiveCamera* camera() const { return m_camera; }
    const std::shared_ptr<Microphone>& microphone() const { return m_microphone; }
    // Back to the default codec, with the size, rate and cap taken from the camera again.
    void resetVideoSettings();
    VideoCodec codec() const { return m_codec; }
    // The settings the video encoder was last given; none before a camera.
    const VideoSettings& videoSettings() const { return m_settings; }
    // The camera's cap as an encoder rate: bytes per second as kbit/s, or without a cap a
    // rate from the picture quality (a tenth of a bit per pixel at quality 100).
    static int bitrateFor(QSize size, int fps, int bandwidthBytesPerSecond, int quality);
    // The encoder takes even sides.
    static QSize encoderSize(QSize cameraSize);

signals:
    void videoTag(const zb::media::MediaTag& tag);
    void audioTag(const zb::media::MediaTag& tag);
    // A codec or source fault; sound that FLV cannot carry detaches the microphone.
    void failed(const zb::media::Error& error);

private:
    void startVideo();
    void onPicture(const QImage& picture);
    void readSound();
    void encoderFailed(const Error& error);
    quint32 elapsed();

    Encoder m_encoder;
    QPointer<LiveCamera> m_camera;
    std::shared_ptr<Microphone> m_microphone;
    VideoCodec m_codec = VideoCodec::H264;
    VideoSettings m_settings;
    bool m_audioStarted = false;
    QElapsedTimer m_clock;
    qint64 m_soundAt = -1; // media time of the next sample
    time::Timer m_soundTimer;
};

} // namespace zb::media
