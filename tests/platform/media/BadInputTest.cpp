// Streams that go wrong: each bad tag gets its own clear error, and the decoder goes on with
// the good tags after it.
#include "MediaTestUtil.h"
#include "platform/media/Decode.h"

#include <gtest/gtest.h>

namespace zb::media {
namespace {

using test::BitWriter;

// Encodes synthetic pictures at 24 frames a second into real tags, which the tests feed whole or
// cut up. A failed open is only recorded, since a function that returns a value cannot use ASSERT;
// the empty return keeps the encoder from being dereferenced.
std::vector<MediaTag> encoded(VideoCodec codec, QSize size = {160, 120}, int frames = 6)
{
    auto encoder = VideoEncoder::open({codec, size, 24, 300, 3});
    EXPECT_TRUE(encoder.ok());
    if (!encoder)
        return {};
    SyntheticCamera camera;
    EXPECT_TRUE(camera.setMode(size, 24).ok());
    return test::encodeFrames(**encoder, camera, frames);
}

// A baseline SPS of the given size in macroblocks, optionally cropped on the left and right.
QByteArray sps(quint32 mbWide, quint32 mbHigh, quint32 cropSides = 0)
{
    // The fields follow the order of the H.264 syntax and carry no tags of their own, so one left
    // out or added shifts everything read after it.
    BitWriter w;
    w.bits(0x67, 8);
    w.bits(66, 8);
    w.bits(0xC0, 8);
    w.bits(40, 8);
    w.ue(0); // id
    w.ue(0); // frame number bits - 4
    w.ue(2); // picture order type
    w.ue(1); // reference frames
    w.bits(0, 1);
    // Stored as the size minus one, so both sizes must be at least 1; zero would wrap around. For
    // 1024 macroblocks the field holds 1023 and the picture is 1024 * 16 = 16384 pixels wide.
    w.ue(mbWide - 1);
    w.ue(mbHigh - 1);
    w.bits(1, 1); // frames only
    w.bits(1, 1);
    w.bits(cropSides ? 1 : 0, 1);
    if (cropSides) {
        // Left and right, then top and bottom. In 4:2:0 pictures one unit is two pixels, so a 16
        // pixel wide picture with cropSides 4 keeps 16 - 2 * (4 + 4) = 0.
        w.ue(cropSides);
        w.ue(cropSides);
        w.ue(0);
        w.ue(0);
    }
    w.bits(0, 1); // no VUI
    return w.bytes(true);
}

// Wraps the SPS in a complete sequence header tag. The picture parameter set is the same for each
// caller, so the rows differ in the SPS alone.
QByteArray sequenceHeaderWith(const QByteArray& sps)
{
    return packAvcSequenceHeader(avcConfigRecord({sps}, {QByteArray("\x68\xCE\x38\x80", 4)}));
}

// A Sorenson picture header with a custom size (8 or 16 bits a side).
QByteArray flv1Header(int width, int height, bool wide)
{
    BitWriter w;
    w.bits(1, 17);
    w.bits(0, 5);
    w.bits(0, 8);
    // The size format: 0 announces 8 bits a side, 1 announces 16. A side of 16384 fits only the
    // wide form.
    w.bits(wide ? 1 : 0, 3);
    w.bits(quint64(width), wide ? 16 : 8);
    w.bits(quint64(height), wide ? 16 : 8);
    w.bits(0, 2); // intra picture type
    return packFlv1Frame(true, QByteArray(w.bytes() + QByteArray(32, '\0')));
}

QByteArray cut(const QByteArray& body, int less)
{
    return body.left(body.size() - less);
}

// One row: tags fed before the bad one, the bad one, the error it must give, then tags that
// must still decode to pictures of `afterSize`.
struct VideoCase {
    const char* name;
    // Functions and not ready tags: the encoders run when a test asks for its tags, not while the
    // table is being built, so a failed EXPECT in them belongs to a running test.
    std::function<std::vector<QByteArray>()> before;
    std::function<QByteArray()> bad;
    ErrorCode error;
    std::function<std::vector<QByteArray>()> after;
    QSize afterSize;
};

// GoogleTest finds this through the parameter's namespace and prints the row by its name;
// otherwise it would dump the raw bytes of the struct.
void PrintTo(const VideoCase& c, std::ostream* os)
{
    *os << c.name;
}

// Takes the half-open range [from, to), ending early if there are fewer tags: (h264(), 0, 1) gives
// the sequence header alone and (h264(), 1) the frames without it.
std::vector<QByteArray> bodies(const std::vector<MediaTag>& tags, size_t from = 0,
                               size_t to = SIZE_MAX)
{
    std::vector<QByteArray> out;
    for (size_t i = from; i < tags.size() && i < to; ++i)
        out.push_back(tags[i].body);
    return out;
}

// Encoded once, on the first call, and shared by later callers, so a test that alters a tag works
// on a copy. Tag 0 is the sequence header and tag 1 the first keyframe, which the rows below rely
// on.
const std::vector<MediaTag>& h264()
{
    static const std::vector<MediaTag> tags = encoded(VideoCodec::H264);
    return tags;
}
// FLV1 has no sequence header, so tag 0 is already the first keyframe.
const std::vector<MediaTag>& flv1()
{
    static const std::vector<MediaTag> tags = encoded(VideoCodec::Flv1);
    return tags;
}

class BadVideo : public ::testing::TestWithParam<VideoCase> {};

// The three phases share one decoder, because the point is its state after the error. The tags
// before must decode, or the error could come from them; the bad tag must give exactly the row's
// code; the tags after must decode without a reset.
TEST_P(BadVideo, ClearErrorThenGoesOn)
{
    const VideoCase& c = GetParam();
    VideoDecoder decoder;
    for (const QByteArray& b : c.before()) {
        auto r = decoder.decode(b);
        ASSERT_TRUE(r.ok()) << r.error().message.toStdString();
    }
    auto r = decoder.decode(c.bad());
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().code, c.error) << r.error().message.toStdString();
    EXPECT_FALSE(r.error().message.isEmpty());
    int pictures = 0;
    for (const QByteArray& b : c.after()) {
        auto next = decoder.decode(b);
        ASSERT_TRUE(next.ok()) << next.error().message.toStdString();
        // A good result may hold no picture, as for a sequence header, so pictures are counted.
        // Without the count, a decoder that accepts tags and shows nothing would pass.
        if (*next) {
            EXPECT_EQ((*next)->size(), c.afterSize);
            ++pictures;
        }
    }
    EXPECT_GT(pictures, 0);
}

// Rows with an empty `before` meet a fresh decoder; the others need a stream set up first.
// NalLengthCut keeps 7 bytes: the five of the AVC tag header and two of the NAL length. In
// CodecChangesToH264 the refused tag is the sequence header itself and `after` starts at the first
// frame, so the decoder must have kept the configuration while it reported the change.
INSTANTIATE_TEST_SUITE_P(
    Table, BadVideo,
    ::testing::Values(VideoCase{"FrameBeforeSequenceHeader",
                                [] { return std::vector<QByteArray>{}; },
                                [] { return h264()[1].body; },
                                ErrorCode::NoConfig,
                                [] { return bodies(h264()); },
                                {160, 120}},
                      VideoCase{"TruncatedNalUnit",
                                [] { return bodies(h264(), 0, 1); },
                                [] { return cut(h264()[1].body, 7); },
                                ErrorCode::Truncated,
                                [] { return bodies(h264(), 1); },
                                {160, 120}},
                      VideoCase{"NalLengthCut",
                                [] { return bodies(h264(), 0, 1); },
                                [] { return h264()[1].body.left(7); },
                                ErrorCode::Truncated,
                                [] { return bodies(h264(), 1); },
                                {160, 120}},
                      VideoCase{"SequenceHeaderCut",
                                [] { return std::vector<QByteArray>{}; },
                                [] { return cut(h264()[0].body, 2); },
                                ErrorCode::Truncated,
                                [] { return bodies(h264()); },
                                {160, 120}},
                      VideoCase{"Sps16384Square",
                                [] { return std::vector<QByteArray>{}; },
                                [] { return sequenceHeaderWith(sps(1024, 1024)); },
                                ErrorCode::BadSize,
                                [] { return bodies(h264()); },
                                {160, 120}},
                      VideoCase{"SpsCroppedToZeroWidth",
                                [] { return std::vector<QByteArray>{}; },
                                [] { return sequenceHeaderWith(sps(1, 1, 4)); },
                                ErrorCode::BadSize,
                                [] { return bodies(h264()); },
                                {160, 120}},
                      VideoCase{"SpsCutShort",
                                [] { return std::vector<QByteArray>{}; },
                                [] { return sequenceHeaderWith(sps(20, 15).left(5)); },
                                ErrorCode::Truncated,
                                [] { return bodies(h264()); },
                                {160, 120}},
                      // The new codec's own tags decode once the change has been reported.
                      VideoCase{"CodecChangesToFlv1",
                                [] { return bodies(h264()); },
                                [] { return flv1()[0].body; },
                                ErrorCode::CodecChanged,
                                [] { return bodies(flv1(), 1); },
                                {160, 120}},
                      VideoCase{"CodecChangesToH264",
                                [] { return bodies(flv1()); },
                                [] { return h264()[0].body; },
                                ErrorCode::CodecChanged,
                                [] { return bodies(h264(), 1); },
                                {160, 120}},
                      VideoCase{"Flv1ZeroSize",
                                [] { return std::vector<QByteArray>{}; },
                                [] { return flv1Header(0, 0, false); },
                                ErrorCode::BadSize,
                                [] { return bodies(flv1()); },
                                {160, 120}},
                      VideoCase{"Flv1ZeroHeight",
                                [] { return std::vector<QByteArray>{}; },
                                [] { return flv1Header(200, 0, false); },
                                ErrorCode::BadSize,
                                [] { return bodies(flv1()); },
                                {160, 120}},
                      VideoCase{"Flv1At16384Square",
                                [] { return std::vector<QByteArray>{}; },
                                [] { return flv1Header(16384, 16384, true); },
                                ErrorCode::BadSize,
                                [] { return bodies(flv1()); },
                                {160, 120}},
                      VideoCase{"Flv1WithoutStartCode",
                                [] { return std::vector<QByteArray>{}; },
                                [] { return packFlv1Frame(true, QByteArray(40, '\x55')); },
                                ErrorCode::BadHeader,
                                [] { return bodies(flv1()); },
                                {160, 120}},
                      VideoCase{"Flv1HeaderOnly",
                                [] { return std::vector<QByteArray>{}; },
                                [] { return QByteArray(1, char(0x12)); },
                                ErrorCode::Truncated,
                                [] { return bodies(flv1()); },
                                {160, 120}},
                      VideoCase{"UnknownCodec",
                                [] { return bodies(h264(), 0, 2); },
                                [] { return QByteArray("\x1C\x00", 2); },
                                ErrorCode::BadHeader,
                                [] { return bodies(h264(), 2); },
                                {160, 120}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BadVideo, GarbageInsideWellFramedNalUnitsNeverCrashes)
{
    VideoDecoder decoder;
    ASSERT_TRUE(decoder.decode(h264()[0].body).ok());
    // Valid framing around noise: FFmpeg may conceal or refuse, never more.
    QByteArray body = h264()[1].body;
    // Starts behind the five-byte tag header, the four-byte NAL length and the NAL header byte,
    // then alters every third byte: 10, 13, 16 and so on.
    for (qsizetype i = 10; i < body.size(); i += 3)
        body[i] = char(body[i] ^ 0x5A);
    (void)decoder.decode(body);
    // Starts at the first frame, so the configuration given before the noise must still hold.
    for (const QByteArray& b : bodies(h264(), 1))
        EXPECT_TRUE(decoder.decode(b).ok());
}

struct AudioCase {
    const char* name;
    std::vector<QByteArray> before;
    QByteArray bad;
    ErrorCode error;
};

void PrintTo(const AudioCase& c, std::ostream* os)
{
    *os << c.name;
}

// Makes one Speex tag with an encoder of its own, so calls do not depend on each other. 640 bytes
// are 320 samples of 16 bits, 20 ms at 16 kHz, and have to yield a tag at once.
QByteArray speexTag()
{
    auto e = AudioEncoder::open();
    EXPECT_TRUE(e.ok());
    AudioBlock b;
    b.pcm = QByteArray(640, '\x10');
    auto tags = (*e)->encode(b, 0);
    EXPECT_TRUE(tags.ok() && !tags->empty());
    return tags->front().body;
}

// The length is given because the tag holds a zero byte, where a plain C string would end. The
// second byte marks the configuration; a raw frame has 1 there.
const QByteArray kAacConfig("\xAF\x00\x12\x10", 4);

class BadAudio : public ::testing::TestWithParam<AudioCase> {};

TEST_P(BadAudio, ClearErrorThenGoesOn)
{
    const AudioCase& c = GetParam();
    AudioDecoder decoder;
    for (const QByteArray& b : c.before)
        ASSERT_TRUE(decoder.decode(b).ok());
    auto r = decoder.decode(c.bad);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().code, c.error) << r.error().message.toStdString();
    // Speex goes on decoding afterwards.
    auto next = decoder.decode(speexTag());
    // Success here also shows that a refused first tag does not settle the decoder's codec: after
    // AacFrameBeforeConfig, Speex is not reported as CodecChanged.
    ASSERT_TRUE(next.ok()) << next.error().message.toStdString();
    ASSERT_TRUE(next->has_value());
    EXPECT_EQ((*next)->sampleRate, 16000);
}

// The 0xB3 of StereoSpeex differs from the 0xB2 of a good mono tag only in the lowest bit. In
// AacReservedRate the configuration is 0x16 0x88: after five bits of object type come the bits
// 1101, rate index 13, which AAC reserves.
INSTANTIATE_TEST_SUITE_P(
    Table, BadAudio,
    ::testing::Values(
        AudioCase{"StereoSpeex", {}, QByteArray("\xB3\x01\x02", 3), ErrorCode::BadRate},
        AudioCase{"StereoNellymoser", {}, QByteArray("\x6B\x01\x02", 3), ErrorCode::BadRate},
        AudioCase{"Mp3At5512", {}, QByteArray("\x22\xFF\xFB", 3), ErrorCode::BadRate},
        AudioCase{"AacReservedRate", {}, QByteArray("\xAF\x00\x16\x88", 4), ErrorCode::BadRate},
        AudioCase{
            "AacFrameBeforeConfig", {}, QByteArray("\xAF\x01\x21\x00", 4), ErrorCode::NoConfig},
        AudioCase{"SpeexWithoutSound", {}, QByteArray("\xB2", 1), ErrorCode::Truncated},
        AudioCase{"LinearPcm", {}, QByteArray("\x3E\x00\x00", 3), ErrorCode::Unsupported}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BadAudio, AacAfterAChangeDecodesAsTheNewStream)
{
    AudioDecoder decoder;
    ASSERT_TRUE(decoder.decode(speexTag()).ok());
    // An error, yet the decoder has already switched: it takes the configuration from the very tag
    // it reports, which the next checks rely on.
    auto changed = decoder.decode(kAacConfig);
    ASSERT_FALSE(changed.ok());
    EXPECT_EQ(changed.error().code, ErrorCode::CodecChanged);
    EXPECT_EQ(decoder.codec(), AudioCodec::Aac);
    // The configuration was kept: a raw AAC frame is no longer "before its configuration".
    auto raw = decoder.decode(QByteArray("\xAF\x01\x21\x10\x04\x60\x8C\x1C", 8));
    // This frame need not decode, so success is not demanded; only NoConfig is ruled out.
    if (!raw.ok()) {
        EXPECT_NE(raw.error().code, ErrorCode::NoConfig);
    }
    // And back: reported again, then Speex decodes.
    auto back = decoder.decode(speexTag());
    ASSERT_FALSE(back.ok());
    EXPECT_EQ(back.error().code, ErrorCode::CodecChanged);
    // The tag that reported the change gave no sound, so a second one is needed to see Speex
    // decode.
    auto speex = decoder.decode(speexTag());
    ASSERT_TRUE(speex.ok()) << speex.error().message.toStdString();
    EXPECT_TRUE(speex->has_value());
}

} // namespace
} // namespace zb::media
