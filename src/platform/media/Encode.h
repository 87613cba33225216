#pragma once

#include "platform/media/Flv.h"
#include "platform/media/Result.h"

#include <memory>
#include <vector>

#include <QImage>
#include <QSize>

namespace zb::media {

struct VideoSettings {
    VideoCodec codec = VideoCodec::H264;
    QSize size{640, 480};
    int fps = 24;
    int bitrateKbps = 500;
    int keyframeInterval = 48; // frames
};

// Encodes pictures into FLV video tag bodies: H.264 through libx264 tuned for zero latency
// (an AVC sequence header first, then length-prefixed NAL units), or FLV1 (Sorenson H.263).
// Not thread-safe: one thread at a time.
class VideoEncoder {
public:
    static Result<std::unique_ptr<VideoEncoder>> open(const VideoSettings& settings);
    ~VideoEncoder();
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;

    const VideoSettings& settings() const { return m_settings; }
    // The tags for one picture, scaled to the encoder's size: after an open the sequence
    // header comes first. Timestamps that do not advance are moved on by 1 ms.
    Result<std::vector<MediaTag>> encode(const QImage& picture, quint32 timestampMs);
    // H.264 retunes in place; FLV1 re-opens (its next frame is a keyframe).
    Status setBitrate(int kbps);
    // Re-opens at the new size: the next encode starts with a new sequence header and a keyframe.
    Status setSize(QSize size);
    void requestKeyframe() { m_forceKey = true; }

private:
    VideoEncoder();
    Status reopen(const VideoSettings& settings);
    struct Impl;
    std::unique_ptr<Impl> d;
    VideoSettings m_settings;
    bool m_sendHeader = true;
    bool m_forceKey = false;
    qint64 m_lastPts = -1;
};

struct AudioSettings {
    int quality = 10; // Speex encode quality, 0-10
};

// 16-bit signed PCM, interleaved.
struct AudioBlock {
    QByteArray pcm;
    int sampleRate = 16000;
    int channels = 1;
    int samples() const { return channels > 0 ? int(pcm.size() / (2 * channels)) : 0; }
};

// Encodes PCM of any rate and layout into Speex at 16 kHz mono, one 20 ms frame per FLV tag.
class AudioEncoder {
public:
    static constexpr int kRate = 16000;
    static constexpr int kFrameSamples = 320;

    static Result<std::unique_ptr<AudioEncoder>> open(const AudioSettings& settings = {});
    ~AudioEncoder();
    AudioEncoder(const AudioEncoder&) = delete;
    AudioEncoder& operator=(const AudioEncoder&) = delete;

    // Tags for the whole frames the sound completes; the rest waits for the next block.
    // `timestampMs` is the capture time of the block's first sample.
    Result<std::vector<MediaTag>> encode(const AudioBlock& sound, quint32 timestampMs);

private:
    AudioEncoder();
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace zb::media
