#pragma once

#include "platform/media/Decode.h"
#include "platform/media/Encode.h"

#include <atomic>

#include <QImage>
#include <QObject>
#include <QThread>

Q_DECLARE_METATYPE(zb::media::MediaTag)
Q_DECLARE_METATYPE(zb::media::AudioBlock)
Q_DECLARE_METATYPE(zb::media::Error)

namespace zb::media {

class EncodeJob;
class DecodeJob;

// Encodes on a worker thread of its own; the tags come back to the owner's thread as queued
// signals, in capture order. Pictures that arrive while kMaxPending wait are dropped, so a slow
// encoder loses frames instead of building up delay.
class Encoder : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxPending = 2;

    explicit Encoder(QObject* parent = nullptr);
    ~Encoder() override;

    // Opens (or re-opens) the video encoder; failed() when it cannot.
    void startVideo(const VideoSettings& settings);
    void startAudio(const AudioSettings& settings = {});
    void setBitrate(int kbps);
    // A new size re-opens the encoder: a new sequence header goes out before the next frame.
    void setSize(QSize size);
    void requestKeyframe();
    // False when the picture was dropped.
    bool pushPicture(const QImage& picture, quint32 timestampMs);
    void pushSound(const zb::media::AudioBlock& sound, quint32 timestampMs);
    int droppedPictures() const { return m_dropped; }

signals:
    void videoTag(const zb::media::MediaTag& tag);
    void audioTag(const zb::media::MediaTag& tag);
    void failed(const zb::media::Error& error);

private:
    QThread m_thread;
    EncodeJob* m_job;
    std::atomic<int> m_pending{0};
    int m_dropped = 0;
};

// Decodes a played stream's tags on a worker thread of its own; pictures and sound come back
// as queued signals. A bad tag gives failed() and the stream goes on with the next one.
class Decoder : public QObject {
    Q_OBJECT
public:
    explicit Decoder(QObject* parent = nullptr);
    ~Decoder() override;

    void pushVideo(quint32 timestampMs, const QByteArray& tagBody);
    void pushAudio(quint32 timestampMs, const QByteArray& tagBody);
    // Forgets the codecs, e.g. when the stream plays another name.
    void reset();

signals:
    void picture(const QImage& picture, quint32 timestampMs);
    void sound(const zb::media::AudioBlock& sound, quint32 timestampMs);
    void failed(const zb::media::Error& error);

private:
    QThread m_thread;
    DecodeJob* m_job;
};

} // namespace zb::media
