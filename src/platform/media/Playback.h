#pragma once

#include "platform/media/Decode.h"
#include "platform/media/Encode.h"
#include "platform/media/Workers.h" // the metatypes of the signals

#include <atomic>
#include <memory>

#include <QImage>
#include <QObject>
#include <QSize>
#include <QThread>

namespace zb::media {

// Pictures for a view, newest first: the view keeps the last one and is told of each new one.
// The pictures are shared, never copied on the way to the view.
class FrameFeed : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    const QImage& lastFrame() const { return m_last; }

signals:
    void frame(const QImage& picture);

protected:
    void show(const QImage& picture);
    void forget() { m_last = QImage(); }

private:
    QImage m_last;
};

// Sound for the speakers at a volume; without an output device the sound is counted and
// dropped. Late sound is dropped too: live sound is never queued past a short buffer.
class AudioOut {
public:
    AudioOut();
    ~AudioOut();
    AudioOut(const AudioOut&) = delete;
    AudioOut& operator=(const AudioOut&) = delete;

    void setVolume(double volume);
    double volume() const { return m_volume; }
    void play(const AudioBlock& sound);
    void stop();
    bool hasDevice() const;
    qint64 droppedSamples() const { return m_dropped; }

private:
    struct Impl;
    std::unique_ptr<Impl> d;
    double m_volume = 1.0;
    qint64 m_dropped = 0;
};

class PlayJob;

// Plays one incoming stream: its FLV tag bodies are decoded on a worker thread of its own, the
// pictures come back as frames and the sound goes to an AudioOut. A bad tag is reported and the
// stream goes on with the next one. A decoder that falls more than kMaxPending pictures behind
// skips to the next keyframe, so a slow machine loses pictures instead of building up delay.
class StreamPlayer : public FrameFeed {
    Q_OBJECT
public:
    static constexpr int kMaxPending = 30;

    explicit StreamPlayer(QObject* parent = nullptr);
    ~StreamPlayer() override;

    void pushVideo(quint32 timestampMs, const QByteArray& tagBody);
    void pushAudio(quint32 timestampMs, const QByteArray& tagBody);
    void setVolume(double volume) { m_audio.setVolume(volume); }
    double volume() const { return m_audio.volume(); }
    // Forgets the codecs, the last picture and its size; what was decoded before is dropped,
    // and the next picture counts as a new size.
    void reset();
    QSize frameSize() const { return m_size; }
    qint64 skippedPictures() const { return m_skipped; }
    const AudioOut& audio() const { return m_audio; }

signals:
    // The decoded picture size changed (also the first picture after a reset).
    void sizeChanged(QSize size);
    void failed(const zb::media::Error& error);

private:
    void decoded(quint64 generation, const QImage& picture);
    void heard(quint64 generation, const zb::media::AudioBlock& sound);

    QThread m_thread;
    PlayJob* m_job;
    AudioOut m_audio;
    QSize m_size;
    quint64 m_generation = 0;
    std::atomic<int> m_pending{0};
    bool m_skipToKey = false;
    qint64 m_skipped = 0;
};

} // namespace zb::media
