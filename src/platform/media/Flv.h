#pragma once

#include "platform/media/Result.h"

#include <vector>

#include <QByteArray>
#include <QByteArrayView>

namespace zb::media {

// Codec ids as an FLV tag's first byte carries them.
enum class VideoCodec : quint8 { Flv1 = 2, H264 = 7 };
enum class AudioCodec : quint8 {
    Mp3 = 2,
    Nellymoser16k = 4,
    Nellymoser8k = 5,
    Nellymoser = 6,
    Aac = 10,
    Speex = 11,
    Mp3At8k = 14,
};

QString videoCodecName(VideoCodec codec);
QString audioCodecName(AudioCodec codec);

// One FLV tag body as an RTMP audio or video message carries it.
struct MediaTag {
    quint32 timestamp = 0;
    QByteArray body;
    bool keyframe = false;
    bool config = false; // a codec configuration (AVC sequence header, AAC config)
};

enum class AvcPacket : quint8 { SequenceHeader = 0, Nalu = 1, EndOfSequence = 2 };

struct VideoTagHeader {
    quint8 frameType = 0; // 1 key, 2 inter, 3 disposable inter, 4 generated key, 5 info
    VideoCodec codec = VideoCodec::H264;
    AvcPacket avcPacket = AvcPacket::Nalu; // H.264 only
    qint32 compositionTime = 0;            // H.264 only, ms
    qsizetype payloadOffset = 0;
    bool keyframe() const { return frameType == 1 || frameType == 4; }
    bool info() const { return frameType == 5; }
};

struct AudioTagHeader {
    AudioCodec codec = AudioCodec::Speex;
    int sampleRate = 0; // what the codec really runs at (Speex is always 16 kHz)
    int channels = 1;
    bool aacConfig = false;
    qsizetype payloadOffset = 0;
};

// Checks the header fields against what FLV defines and this layer decodes.
Result<VideoTagHeader> parseVideoTag(QByteArrayView body);
Result<AudioTagHeader> parseAudioTag(QByteArrayView body);

// The AVC decoder configuration record (ISO 14496-15), which an H.264 sequence header carries.
struct AvcConfig {
    quint8 profile = 0, compatibility = 0, level = 0;
    int lengthSize = 4;
    std::vector<QByteArray> sps, pps;
};
Result<AvcConfig> parseAvcConfig(QByteArrayView record);
// Empty when either list is empty.
QByteArray avcConfigRecord(const std::vector<QByteArray>& sps, const std::vector<QByteArray>& pps);

// NAL units of an Annex B byte stream (00 00 01 / 00 00 00 01 start codes), without the codes.
std::vector<QByteArray> splitAnnexB(QByteArrayView stream);
QByteArray lengthPrefixed(const std::vector<QByteArray>& nalus);
// Every length-prefixed unit lies wholly inside the data.
Status checkNalus(QByteArrayView data, int lengthSize);

// The AudioSpecificConfig an AAC sequence header carries.
struct AacConfig {
    int objectType = 0;
    int sampleRate = 0;
    int channels = 0;
};
Result<AacConfig> parseAacConfig(QByteArrayView config);

QByteArray packAvcSequenceHeader(QByteArrayView record);
QByteArray packAvcFrame(bool keyframe, qint32 compositionTime, QByteArrayView units);
QByteArray packFlv1Frame(bool keyframe, QByteArrayView picture);
// Speex in FLV is wideband mono, one encoded frame per tag.
QByteArray packSpeex(QByteArrayView frame);

} // namespace zb::media
