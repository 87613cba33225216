// Our encoders against FFmpeg's decoders and back: sizes, pictures, retuning, Speex at 16 kHz.
#include "MediaTestUtil.h"
#include "platform/media/Decode.h"
#include "platform/media/Microphone.h"

#include <gtest/gtest.h>

namespace zb::media {
namespace {

using test::encodeFrames;
using test::meanDiff;

struct CodecCase {
    const char* name;
    VideoCodec codec;
    QSize size;
};

void PrintTo(const CodecCase& c, std::ostream* os)
{
    *os << c.name;
}

class VideoRoundTrip : public ::testing::TestWithParam<CodecCase> {};

// The stream is checked from three sides: the flags on the tags, the headers parsed back from
// their bytes, and the decoded pictures. The camera runs in the encoder's size, so its picture 11
// can be compared directly with the last one decoded.
TEST_P(VideoRoundTrip, DecodesToTheCameraPicture)
{
    const CodecCase& c = GetParam();
    auto encoder = VideoEncoder::open({c.codec, c.size, 24, 800, 24});
    ASSERT_TRUE(encoder.ok()) << encoder.error().message.toStdString();
    SyntheticCamera camera;
    ASSERT_TRUE(camera.setMode(c.size, 24).ok());
    const std::vector<MediaTag> tags = encodeFrames(**encoder, camera, 12);
    // Twelve frames give at least twelve tags; H.264 adds one for its sequence header.
    ASSERT_GE(tags.size(), 12u);

    // H.264 opens with its sequence header, FLV1 with a keyframe; each tag's header says so.
    EXPECT_EQ(tags[0].config, c.codec == VideoCodec::H264);
    const size_t firstFrame = c.codec == VideoCodec::H264 ? 1 : 0;
    EXPECT_TRUE(tags[firstFrame].keyframe);
    for (const MediaTag& t : tags) {
        auto h = parseVideoTag(t.body);
        ASSERT_TRUE(h.ok());
        EXPECT_EQ(h->codec, c.codec);
        EXPECT_EQ(h->keyframe(), t.keyframe);
    }
    // The last of twelve frames has index 11, and integer division makes 11000 / 24 = 458 ms.
    EXPECT_EQ(tags.back().timestamp, 11u * 1000 / 24);

    VideoDecoder decoder;
    QImage last;
    int pictures = 0;
    for (const MediaTag& t : tags) {
        auto r = decoder.decode(t.body);
        ASSERT_TRUE(r.ok()) << r.error().message.toStdString();
        if (*r) {
            last = **r;
            ++pictures;
        }
    }
    // One picture for each frame: neither side may hold frames back, since nothing flushes the
    // decoder at the end.
    EXPECT_EQ(pictures, 12);
    // For 200x150 this checks the cropping: H.264 codes whole blocks of 16 pixels, here 208x160,
    // and the decoder must cut the rest away.
    EXPECT_EQ(last.size(), c.size);
    // Lossy, but the same picture: a wrong plane order or stride gives differences near 100.
    EXPECT_LT(meanDiff(last, camera.picture(11)), 8.0);
}

INSTANTIATE_TEST_SUITE_P(Codecs, VideoRoundTrip,
                         ::testing::Values(CodecCase{"H264_320x240", VideoCodec::H264, {320, 240}},
                                           CodecCase{
                                               "H264_200x150Cropped", VideoCodec::H264, {200, 150}},
                                           CodecCase{"Flv1_320x240", VideoCodec::Flv1, {320, 240}},
                                           CodecCase{"Flv1_176x144", VideoCodec::Flv1, {176, 144}}),
                         [](const auto& info) { return std::string(info.param.name); });

class Retune : public ::testing::TestWithParam<VideoCodec> {};

TEST_P(Retune, SizeChangeStartsOverWithAHeaderAndAKeyframe)
{
    auto encoder = VideoEncoder::open({GetParam(), {320, 240}, 24, 500, 100});
    ASSERT_TRUE(encoder.ok());
    SyntheticCamera camera;
    std::vector<MediaTag> tags = encodeFrames(**encoder, camera, 5);
    ASSERT_TRUE((*encoder)->setSize({160, 120}).ok());
    EXPECT_EQ((*encoder)->settings().size, QSize(160, 120));
    const size_t before = tags.size();
    const std::vector<MediaTag> after = encodeFrames(**encoder, camera, 5);
    tags.insert(tags.end(), after.begin(), after.end());

    const bool h264 = GetParam() == VideoCodec::H264;
    // Makes sure that tags[before] and tags[before + 1] can both be read. With H.264 they are the
    // new header and the new keyframe; with FLV1 the keyframe is tags[before] itself.
    ASSERT_GT(tags.size(), before + 1);
    EXPECT_EQ(tags[before].config, h264);
    EXPECT_TRUE(tags[before + (h264 ? 1 : 0)].keyframe);
    // Timestamps go on across the re-open.
    EXPECT_GT(tags[before].timestamp, tags[before - 1].timestamp);

    // One decoder takes both halves: a new size within the same codec must not be an error.
    VideoDecoder decoder;
    std::vector<QSize> sizes;
    for (const MediaTag& t : tags) {
        auto r = decoder.decode(t.body);
        ASSERT_TRUE(r.ok()) << r.error().message.toStdString();
        if (*r)
            sizes.push_back((*r)->size());
    }
    // Five pictures from each side of the change; none may be lost at the switch.
    ASSERT_EQ(sizes.size(), 10u);
    EXPECT_EQ(sizes.front(), QSize(320, 240));
    EXPECT_EQ(sizes.back(), QSize(160, 120));
}

// Compares the bytes of two equally long runs from one encoder, 48 frames or two seconds each. The
// nominal amounts are 100 * 2 / 8 = 25 kB and 1500 * 2 / 8 = 375 kB. The check asks only for more
// than double, because rate control aims at a rate and need not hit it.
TEST_P(Retune, BitrateChangeMovesTheOutput)
{
    auto encoder = VideoEncoder::open({GetParam(), {320, 240}, 24, 100, 24});
    ASSERT_TRUE(encoder.ok());
    SyntheticCamera camera;
    auto bytes = [](const std::vector<MediaTag>& tags) {
        qsizetype n = 0;
        for (const MediaTag& t : tags)
            n += t.body.size();
        return n;
    };
    encodeFrames(**encoder, camera, 24); // let the rate control settle
    const qsizetype low = bytes(encodeFrames(**encoder, camera, 48));
    ASSERT_TRUE((*encoder)->setBitrate(1500).ok());
    EXPECT_EQ((*encoder)->settings().bitrateKbps, 1500);
    const std::vector<MediaTag> high = encodeFrames(**encoder, camera, 48);
    for (const MediaTag& t : high)
        EXPECT_FALSE(t.config) << "a bitrate change needs no new sequence header";
    EXPECT_GT(bytes(high), 2 * low) << "low " << low << " high " << bytes(high);
}

INSTANTIATE_TEST_SUITE_P(Codecs, Retune, ::testing::Values(VideoCodec::H264, VideoCodec::Flv1),
                         [](const auto& info) {
                             // A third codec would need a branch here: it would be named Flv1 as
                             // well, and GoogleTest refuses duplicate names.
                             return info.param == VideoCodec::H264 ? "H264" : "Flv1";
                         });

TEST(VideoEncoder, RefusesSizesOutsideTheLimits)
{
    // A zero on either side, a negative side, and a size beyond the upper limit.
    for (QSize s : {QSize(0, 240), QSize(320, 0), QSize(-2, 100), QSize(16384, 16384)}) {
        auto e = VideoEncoder::open({VideoCodec::H264, s, 24, 500, 24});
        ASSERT_FALSE(e.ok());
        EXPECT_EQ(e.error().code, ErrorCode::BadSize);
    }
    auto e = VideoEncoder::open({VideoCodec::H264, {320, 240}, 24, 500, 24});
    ASSERT_TRUE(e.ok());
    // A refused size must leave the running encoder and its settings alone, which is checked below
    // by encoding at the old size.
    auto bad = (*e)->setSize({16384, 16384});
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().code, ErrorCode::BadSize);
    // The encoder stays usable at its old size.
    SyntheticCamera camera;
    ASSERT_TRUE(camera.setMode({320, 240}, 24).ok());
    EXPECT_FALSE(test::encodeFrames(**e, camera, 2).empty());
    EXPECT_EQ((*e)->settings().size, QSize(320, 240));
}

TEST(Speex, ToneAtAnyCaptureRateComesBackAt16kMono)
{
    auto encoder = AudioEncoder::open({10});
    ASSERT_TRUE(encoder.ok()) << encoder.error().message.toStdString();
    // The capture microphone runs at 44 kHz; FLV carries Speex only at 16 kHz.
    ToneMicrophone mic(1000, 0.5, 44100);
    std::vector<MediaTag> tags;
    // Each block is 20 ms: 882 samples at 44.1 kHz go in and become 320 at 16 kHz. The resampler's
    // delay may cost tags at the end, but must not show as a gap in the timestamps.
    for (int block = 0; block < 50; ++block) {
        auto out = (*encoder)->encode(mic.read(20), quint32(1000 + block * 20));
        ASSERT_TRUE(out.ok()) << out.error().message.toStdString();
        tags.insert(tags.end(), out->begin(), out->end());
    }
    // 1 s of sound, less what the resampler holds back: 20 ms per tag.
    ASSERT_GE(tags.size(), 48u);
    ASSERT_LE(tags.size(), 50u);
    EXPECT_EQ(tags[0].timestamp, 1000u);
    for (size_t i = 1; i < tags.size(); ++i)
        EXPECT_EQ(tags[i].timestamp - tags[i - 1].timestamp, 20u);
    EXPECT_EQ(quint8(tags[0].body[0]), 0xB2);

    AudioDecoder decoder;
    QByteArray pcm;
    for (const MediaTag& t : tags) {
        auto r = decoder.decode(t.body);
        ASSERT_TRUE(r.ok()) << r.error().message.toStdString();
        ASSERT_TRUE(r->has_value());
        EXPECT_EQ((*r)->sampleRate, 16000);
        EXPECT_EQ((*r)->channels, 1);
        EXPECT_EQ((*r)->samples(), AudioEncoder::kFrameSamples);
        pcm += (*r)->pcm;
    }
    // The first 3200 bytes, 1600 samples or 100 ms, are skipped so that the start-up of resampler
    // and codec does not blur the measurement.
    EXPECT_NEAR(test::toneFrequency(pcm.mid(3200), 16000, 1), 1000, 30);
    // The pitch could be right in a nearly silent signal, so the loudness is checked too.
    EXPECT_GT(test::rms(pcm.mid(3200)), 5000);
}

TEST(Speex, RefusesSoundWithoutARate)
{
    auto encoder = AudioEncoder::open();
    ASSERT_TRUE(encoder.ok());
    AudioBlock bad;
    bad.pcm = QByteArray(640, '\0');
    // The samples stay the same in each round and only the format is wrong: no rate, no channels,
    // then a rate far too high.
    for (auto [rate, channels] : {std::pair{0, 1}, std::pair{16000, 0}, std::pair{1000000, 1}}) {
        bad.sampleRate = rate;
        bad.channels = channels;
        auto r = (*encoder)->encode(bad, 0);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().code, ErrorCode::BadRate);
    }
}

} // namespace
} // namespace zb::media
