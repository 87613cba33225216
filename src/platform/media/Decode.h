#pragma once

#include "platform/media/Encode.h"
#include "platform/media/Flv.h"
#include "platform/media/Result.h"

#include <memory>
#include <optional>

#include <QImage>

namespace zb::media {

// Decodes FLV video tag bodies (H.264, FLV1) into RGB32 pictures. Bad input is an error for
// that tag only: the decoder keeps its state and goes on with the next good one. A tag of
// another codec than the stream's is refused as CodecChanged and starts the decoder over on
// the new codec, which then waits for its configuration or a keyframe.
class VideoDecoder {
public:
    VideoDecoder();
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    // A picture, or none for a tag that only configures (sequence header, info, end of
    // sequence) or that the codec holds back.
    Result<std::optional<QImage>> decode(QByteArrayView body);
    std::optional<VideoCodec> codec() const { return m_codec; }
    void reset();

private:
    Status start(VideoCodec codec, QByteArrayView extradata);
    struct Impl;
    std::unique_ptr<Impl> d;
    std::optional<VideoCodec> m_codec;
    int m_lengthSize = 4;
    bool m_waitKey = true;
};

// Decodes FLV audio tag bodies (Speex, AAC, Nellymoser, MP3) into 16-bit PCM at the stream's
// own rate, mono or stereo; the same rules as VideoDecoder for bad input and codec changes.
class AudioDecoder {
public:
    AudioDecoder();
    ~AudioDecoder();
    AudioDecoder(const AudioDecoder&) = delete;
    AudioDecoder& operator=(const AudioDecoder&) = delete;

    Result<std::optional<AudioBlock>> decode(QByteArrayView body);
    std::optional<AudioCodec> codec() const { return m_codec; }
    void reset();

private:
    Status start(const AudioTagHeader& header, QByteArrayView extradata);
    struct Impl;
    std::unique_ptr<Impl> d;
    std::optional<AudioCodec> m_codec;
    int m_rate = 0, m_channels = 0;
};

} // namespace zb::media
