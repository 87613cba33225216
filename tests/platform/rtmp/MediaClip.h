#pragma once

#include <vector>

#include <QByteArray>
#include <QString>

namespace zb::test {

// One FLV tag: type 8 audio, 9 video, 18 data; the body is what an RTMP message carries.
struct FlvTag {
    quint8 type = 0;
    quint32 timestamp = 0;
    QByteArray body;
};

enum class ClipCodecs { H264Aac, H263Speex };

// A short synthetic clip encoded with libavcodec and packed as FLV tags (metadata, sequence
// headers, then frames in timestamp order). Empty with `error` set when an encoder is missing.
std::vector<FlvTag> encodeClip(ClipCodecs codecs, double seconds, QString* error = nullptr);

// Splits an FLV file into its tags.
std::vector<FlvTag> parseFlv(const QByteArray& file);

} // namespace zb::test
