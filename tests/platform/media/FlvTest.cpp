// FLV tag bodies: header parsing, the AVC configuration record and NAL unit framing.
#include "platform/media/Flv.h"

#include <gtest/gtest.h>

namespace zb::media {
namespace {

// Takes plain ints so that a value such as 0xFF can stand in the braces without a narrowing error;
// each one is then cut to its low eight bits and appended as one byte.
QByteArray bytes(std::initializer_list<int> b)
{
    QByteArray out;
    for (int v : b)
        out.append(char(v));
    return out;
}

// A baseline SPS and a PPS; only their framing matters here.
const QByteArray kSps = bytes({0x67, 0x42, 0xC0, 0x0D, 0xDA, 0x05, 0x07, 0xEC, 0x04, 0x40});
// The low five bits of a unit's first byte are its NAL type: 0x67 & 0x1F is 7, an SPS, and 0x68 &
// 0x1F is 8, a PPS. The lengths, ten bytes and four, matter too, because the damaged records below
// are cut at offsets counted from them.
const QByteArray kPps = bytes({0x68, 0xCE, 0x0F, 0xC8});

// A tag body and what its header must parse to. When `ok` is false only `error` is compared and
// the fields after it are fillers; when it is true `error` is the filler.
struct VideoCase {
    const char* name;
    QByteArray body;
    bool ok;
    ErrorCode error;
    VideoCodec codec;
    quint8 frameType;
    // Compared, like `cts`, only for H.264 bodies that are not info frames, so the value in the
    // other rows is never read.
    AvcPacket packet;
    qint32 cts;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name on a failure;
// without it the struct would be dumped as raw bytes.
void PrintTo(const VideoCase& c, std::ostream* os)
{
    *os << c.name;
}

class VideoHeaders : public ::testing::TestWithParam<VideoCase> {};

// Checks the outcome first and the fields only after it. A refused body must give the exact error
// code, so a parser that fails for the wrong reason does not pass.
TEST_P(VideoHeaders, Parse)
{
    const VideoCase& c = GetParam();
    auto h = parseVideoTag(c.body);
    // Fatal on purpose: were it to go on after a mismatch, the lines below would read a value or
    // an error that the result does not hold. The message asks for the error only when there is
    // one.
    ASSERT_EQ(h.ok(), c.ok) << (h ? "" : h.error().message.toStdString());
    if (!c.ok) {
        EXPECT_EQ(h.error().code, c.error) << h.error().message.toStdString();
        return;
    }
    EXPECT_EQ(h->codec, c.codec);
    EXPECT_EQ(h->frameType, c.frameType);
    // Flv1 bodies have no packet type or composition time, and the info frame in the table is just
    // two bytes long, so these three fields are checked only where the five-byte AVC header
    // exists.
    if (c.codec == VideoCodec::H264 && !h->info()) {
        EXPECT_EQ(h->avcPacket, c.packet);
        EXPECT_EQ(h->compositionTime, c.cts);
        // One byte of frame type and codec, one of packet type and three of composition time.
        EXPECT_EQ(h->payloadOffset, 5);
    }
}

// The first byte has the frame type in its high half and the codec id in its low half: 0x27 is
// frame type 2 with codec 7, H.264. The composition time is a signed big-endian 24-bit number, so
// 00 01 00 is 256 and FF FF FE is -2. Codecs 3 and 4 are real formats that are not handled, hence
// Unsupported, while id 12 and frame types 0 and 6 are BadHeader.
INSTANTIATE_TEST_SUITE_P(
    Table, VideoHeaders,
    ::testing::Values(
        VideoCase{"AvcSequenceHeader",
                  bytes({0x17, 0, 0, 0, 0, 1}),
                  true,
                  {},
                  VideoCodec::H264,
                  1,
                  AvcPacket::SequenceHeader,
                  0},
        VideoCase{"AvcInterPositiveCts",
                  bytes({0x27, 1, 0, 0x01, 0x00, 0}),
                  true,
                  {},
                  VideoCodec::H264,
                  2,
                  AvcPacket::Nalu,
                  256},
        VideoCase{"AvcNegativeCts",
                  bytes({0x27, 1, 0xFF, 0xFF, 0xFE, 0}),
                  true,
                  {},
                  VideoCodec::H264,
                  2,
                  AvcPacket::Nalu,
                  -2},
        VideoCase{"AvcEndOfSequence",
                  bytes({0x17, 2, 0, 0, 0}),
                  true,
                  {},
                  VideoCodec::H264,
                  1,
                  AvcPacket::EndOfSequence,
                  0},
        VideoCase{
            "AvcInfoFrame", bytes({0x57, 0}), true, {}, VideoCodec::H264, 5, AvcPacket::Nalu, 0},
        VideoCase{"Flv1Key", bytes({0x12, 0, 0, 0x84}), true, {}, VideoCodec::Flv1, 1, {}, 0},
        VideoCase{"Flv1Disposable", bytes({0x32, 0}), true, {}, VideoCodec::Flv1, 3, {}, 0},
        VideoCase{"Empty", QByteArray(), false, ErrorCode::Truncated, {}, 0, {}, 0},
        VideoCase{"AvcHeaderCut", bytes({0x17, 1, 0}), false, ErrorCode::Truncated, {}, 0, {}, 0},
        VideoCase{
            "AvcPacketType3", bytes({0x17, 3, 0, 0, 0}), false, ErrorCode::BadHeader, {}, 0, {}, 0},
        VideoCase{
            "FrameType0", bytes({0x07, 1, 0, 0, 0}), false, ErrorCode::BadHeader, {}, 0, {}, 0},
        VideoCase{
            "FrameType6", bytes({0x67, 1, 0, 0, 0}), false, ErrorCode::BadHeader, {}, 0, {}, 0},
        VideoCase{"Vp6", bytes({0x14, 0}), false, ErrorCode::Unsupported, {}, 0, {}, 0},
        VideoCase{"ScreenVideo", bytes({0x13, 0}), false, ErrorCode::Unsupported, {}, 0, {}, 0},
        VideoCase{"CodecId12", bytes({0x1C, 0}), false, ErrorCode::BadHeader, {}, 0, {}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Works like VideoCase: a failing row is judged by `error` alone, a passing one by the four fields
// after it.
struct AudioCase {
    const char* name;
    QByteArray body;
    bool ok;
    ErrorCode error;
    AudioCodec codec;
    int rate;
    int channels;
    // Compared for every codec that parses, so a body that is not AAC has to report false here.
    bool config;
};

void PrintTo(const AudioCase& c, std::ostream* os)
{
    *os << c.name;
}

class AudioHeaders : public ::testing::TestWithParam<AudioCase> {};

TEST_P(AudioHeaders, Parse)
{
    const AudioCase& c = GetParam();
    auto h = parseAudioTag(c.body);
    // Stops at a mismatch, since the rest reads either the error or the header depending on
    // `c.ok`.
    ASSERT_EQ(h.ok(), c.ok) << (h ? "" : h.error().message.toStdString());
    if (!c.ok) {
        EXPECT_EQ(h.error().code, c.error) << h.error().message.toStdString();
        return;
    }
    EXPECT_EQ(h->codec, c.codec);
    EXPECT_EQ(h->sampleRate, c.rate);
    EXPECT_EQ(h->channels, c.channels);
    EXPECT_EQ(h->aacConfig, c.config);
}

// The first byte is four bits of format, two of rate, one of sample size and one of stereo. 0x2F
// is format 2 (MP3), rate bits 3 (44100 Hz), 16-bit, stereo; 0x22 is the same format with rate
// bits 0, which mean 5512 Hz and are refused. Some formats fix the rate themselves: 0x42 has rate
// bits 0 and still gives 16000. AAC has a second byte, where 0 announces the configuration, 1 raw
// sound, and 2 is an error.
INSTANTIATE_TEST_SUITE_P(
    Table, AudioHeaders,
    ::testing::Values(
        // Flash writes 0xB2 and FFmpeg 0xBA: both are Speex at 16 kHz whatever the rate bits say.
        AudioCase{"SpeexFlash", bytes({0xB2, 0}), true, {}, AudioCodec::Speex, 16000, 1, false},
        AudioCase{"SpeexFfmpeg", bytes({0xBA, 0}), true, {}, AudioCodec::Speex, 16000, 1, false},
        AudioCase{"SpeexStereo", bytes({0xB3, 0}), false, ErrorCode::BadRate, {}, 0, 0, false},
        AudioCase{
            "AacConfig", bytes({0xAF, 0, 0x12, 0x10}), true, {}, AudioCodec::Aac, 44100, 2, true},
        AudioCase{"AacRaw", bytes({0xAF, 1, 0x21}), true, {}, AudioCodec::Aac, 44100, 2, false},
        AudioCase{"AacNoPacketType", bytes({0xAF}), false, ErrorCode::Truncated, {}, 0, 0, false},
        AudioCase{"AacPacketType2", bytes({0xAF, 2}), false, ErrorCode::BadHeader, {}, 0, 0, false},
        AudioCase{"Nellymoser16k",
                  bytes({0x42, 0}),
                  true,
                  {},
                  AudioCodec::Nellymoser16k,
                  16000,
                  1,
                  false},
        AudioCase{
            "Nellymoser8k", bytes({0x52, 0}), true, {}, AudioCodec::Nellymoser8k, 8000, 1, false},
        AudioCase{
            "Nellymoser22k", bytes({0x6A, 0}), true, {}, AudioCodec::Nellymoser, 22050, 1, false},
        AudioCase{"NellymoserStereo", bytes({0x6B, 0}), false, ErrorCode::BadRate, {}, 0, 0, false},
        AudioCase{"Mp3At44k", bytes({0x2F, 0}), true, {}, AudioCodec::Mp3, 44100, 2, false},
        AudioCase{"Mp3At5512", bytes({0x22, 0}), false, ErrorCode::BadRate, {}, 0, 0, false},
        AudioCase{"Mp3At8k", bytes({0xE2, 0}), true, {}, AudioCodec::Mp3At8k, 8000, 1, false},
        AudioCase{"LinearPcm", bytes({0x3E, 0}), false, ErrorCode::Unsupported, {}, 0, 0, false},
        AudioCase{"Reserved9", bytes({0x92, 0}), false, ErrorCode::BadHeader, {}, 0, 0, false},
        AudioCase{"Empty", QByteArray(), false, ErrorCode::Truncated, {}, 0, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

// There is no column for the object type because the test expects 2, AAC LC, from every row that
// parses.
struct AacCase {
    const char* name;
    QByteArray config;
    bool ok;
    ErrorCode error;
    int rate;
    int channels;
};

void PrintTo(const AacCase& c, std::ostream* os)
{
    *os << c.name;
}

class AacConfigs : public ::testing::TestWithParam<AacCase> {};

// A configuration is read as a run of bit fields that cross byte borders, which is why the rows
// pair whole bytes with the rate and channels they spell out.
TEST_P(AacConfigs, Parse)
{
    const AacCase& c = GetParam();
    auto a = parseAacConfig(c.config);
    ASSERT_EQ(a.ok(), c.ok) << (a ? "" : a.error().message.toStdString());
    if (!c.ok) {
        EXPECT_EQ(a.error().code, c.error);
        return;
    }
    EXPECT_EQ(a->objectType, 2);
    EXPECT_EQ(a->sampleRate, c.rate);
    EXPECT_EQ(a->channels, c.channels);
}

// Five bits of object type, four of rate index, then four of channels. 12 10 is 00010 0100 0010:
// type 2, index 4 (44100 Hz), two channels. With index 15 the next 24 bits are the rate itself: 17
// 83 D0 90 08 holds 0x07A120, or 500000 Hz, which is refused as too high. Channel configuration 0
// is refused as BadRate too.
INSTANTIATE_TEST_SUITE_P(
    Table, AacConfigs,
    ::testing::Values(
        AacCase{"LcStereo44k", bytes({0x12, 0x10}), true, {}, 44100, 2},
        AacCase{"LcMono16k", bytes({0x14, 0x08}), true, {}, 16000, 1},
        // Rate index 15: an explicit 24-bit rate, here 32000 Hz.
        AacCase{"ExplicitRate", bytes({0x17, 0x80, 0x3E, 0x80, 0x08}), true, {}, 32000, 1},
        AacCase{"ExplicitRateTooHigh", bytes({0x17, 0x83, 0xD0, 0x90, 0x08}), false,
                ErrorCode::BadRate, 0, 0},
        AacCase{"ReservedRateIndex13", bytes({0x16, 0x88}), false, ErrorCode::BadRate, 0, 0},
        AacCase{"ChannelConfig0", bytes({0x12, 0x00}), false, ErrorCode::BadRate, 0, 0},
        AacCase{"OneByte", bytes({0x12}), false, ErrorCode::Truncated, 0, 0},
        AacCase{"ExplicitRateCut", bytes({0x17, 0x80}), false, ErrorCode::Truncated, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Writes a record and reads it back, with a few raw bytes checked in between so that a mistake
// made alike in writer and parser still shows.
TEST(AvcConfig, RecordRoundTrip)
{
    const QByteArray record = avcConfigRecord({kSps}, {kPps});
    ASSERT_FALSE(record.isEmpty());
    EXPECT_EQ(quint8(record[0]), 1);
    EXPECT_EQ(quint8(record[4]), 0xFF); // 4-byte lengths
    auto c = parseAvcConfig(record);
    ASSERT_TRUE(c.ok()) << c.error().message.toStdString();
    // Profile, compatibility and level are the SPS's own bytes 1 to 3, here 42 C0 0D.
    EXPECT_EQ(c->profile, 0x42);
    EXPECT_EQ(c->compatibility, 0xC0);
    EXPECT_EQ(c->level, 0x0D);
    EXPECT_EQ(c->lengthSize, 4);
    // The counts are asserted because the lines after them index the first element.
    ASSERT_EQ(c->sps.size(), 1u);
    ASSERT_EQ(c->pps.size(), 1u);
    EXPECT_EQ(c->sps[0], kSps);
    EXPECT_EQ(c->pps[0], kPps);
    // A record needs at least one SPS and one PPS; with either list empty the writer returns an
    // empty array.
    EXPECT_TRUE(avcConfigRecord({}, {kPps}).isEmpty());
    EXPECT_TRUE(avcConfigRecord({kSps}, {}).isEmpty());
}

// Each row damages one thing in a good record. Its layout gives the offsets: SPS count at 5, SPS
// length at 6 and 7, the SPS at 8 to 17, PPS count at 18, PPS length at 19 and 20, the PPS at 21
// to 24.
TEST(AvcConfig, BadRecords)
{
    const QByteArray good = avcConfigRecord({kSps}, {kPps});
    struct Row {
        const char* name;
        QByteArray record;
        ErrorCode error;
    };
    // Copies share their data until one is written to, so changing a byte here leaves `good` as it
    // was for the rows that follow.
    QByteArray version2 = good;
    version2[0] = 2;
    QByteArray length3 = good;
    // The low two bits hold the length size minus one: 0xFE ends in binary 10, so the lengths
    // would be three bytes.
    length3[4] = char(0xFE);
    QByteArray noSps = good;
    // The count sits in the low five bits under three bits that are set, so 0xE0 means zero SPS
    // units.
    noSps[5] = char(0xE0);
    QByteArray ppsAsSps = good;
    ppsAsSps[8] = char(0x68);
    // The cuts end at chosen borders: 6 bytes stop right after the SPS count, 10 keep two of the
    // ten SPS bytes, and 18 end just before the PPS count.
    const Row rows[] = {
        {"short", good.left(6), ErrorCode::Truncated},
        {"version 2", version2, ErrorCode::BadHeader},
        {"3-byte lengths", length3, ErrorCode::BadHeader},
        {"no SPS", noSps, ErrorCode::BadHeader},
        {"PPS where the SPS goes", ppsAsSps, ErrorCode::BadHeader},
        {"SPS cut", good.left(10), ErrorCode::Truncated},
        {"no PPS count", good.left(8 + int(kSps.size())), ErrorCode::Truncated},
        {"PPS cut", good.left(good.size() - 1), ErrorCode::Truncated},
    };
    for (const Row& r : rows) {
        auto c = parseAvcConfig(r.record);
        ASSERT_FALSE(c.ok()) << r.name;
        EXPECT_EQ(c.error().code, r.error) << r.name << ": " << c.error().message.toStdString();
    }
}

// The stream mixes four-byte and three-byte start codes. The zero that makes the last code four
// bytes long must go to the code and not to the end of the PPS, which the exact comparison of the
// second unit shows.
TEST(Nalus, AnnexBSplitsOnBothStartCodes)
{
    const QByteArray stream = bytes({0, 0, 0, 1}) + kSps + bytes({0, 0, 1}) + kPps +
                              bytes({0, 0, 0, 1, 0x65, 0x88, 0x00, 0x10});
    const std::vector<QByteArray> units = splitAnnexB(stream);
    ASSERT_EQ(units.size(), 3u);
    EXPECT_EQ(units[0], kSps);
    EXPECT_EQ(units[1], kPps);
    EXPECT_EQ(units[2], bytes({0x65, 0x88, 0x00, 0x10})); // a trailing zero inside a unit stays
    EXPECT_TRUE(splitAnnexB(QByteArray()).empty());
}

TEST(Nalus, LengthPrefixedFramingIsChecked)
{
    const QByteArray framed = lengthPrefixed({kSps, kPps});
    // The 8 is two four-byte lengths, one before each unit.
    EXPECT_EQ(framed.size(), 8 + kSps.size() + kPps.size());
    EXPECT_TRUE(checkNalus(framed, 4).ok());
    struct Row {
        const char* name;
        QByteArray data;
    };
    // The cut in "length cut" leaves the whole SPS and two of the four bytes of the next length.
    // The length 0x7FFFFFFF is the largest signed 32-bit value, so adding an offset to it in 32
    // bits would overflow instead of comparing as too long. Empty data and a zero length count as
    // Truncated too.
    const Row rows[] = {
        {"empty", QByteArray()},
        {"last unit cut", framed.left(framed.size() - 1)},
        {"length cut", framed.left(int(4 + kSps.size() + 2))},
        {"zero length", bytes({0, 0, 0, 0})},
        {"length past the end", bytes({0x7F, 0xFF, 0xFF, 0xFF, 0x65})},
    };
    for (const Row& r : rows) {
        auto s = checkNalus(r.data, 4);
        ASSERT_FALSE(s.ok()) << r.name;
        EXPECT_EQ(s.error().code, ErrorCode::Truncated) << r.name;
    }
}

// Feeds each packer's output to the matching parser, so the two sides have to agree on every
// header field read here.
TEST(Packing, TagBodiesParseBack)
{
    const QByteArray header = packAvcSequenceHeader(avcConfigRecord({kSps}, {kPps}));
    auto h = parseVideoTag(header);
    ASSERT_TRUE(h.ok());
    EXPECT_TRUE(h->keyframe());
    EXPECT_EQ(h->avcPacket, AvcPacket::SequenceHeader);
    // Skipping the tag header leaves exactly the record that was packed. The slice is only a view,
    // so `header` has to stay alive while it is parsed.
    EXPECT_TRUE(parseAvcConfig(QByteArrayView(header).sliced(h->payloadOffset)).ok());

    // A negative composition time has to survive the 24-bit field: -40 is stored as FF FF D8 and
    // must be sign-extended when read.
    const QByteArray inter = packAvcFrame(false, -40, lengthPrefixed({bytes({0x41, 0x9A})}));
    h = parseVideoTag(inter);
    ASSERT_TRUE(h.ok());
    EXPECT_FALSE(h->keyframe());
    EXPECT_EQ(h->compositionTime, -40);
    EXPECT_TRUE(checkNalus(QByteArrayView(inter).sliced(h->payloadOffset), 4).ok());

    // The packed body is a temporary that is gone after this statement, so only fields already
    // parsed are looked at, not the payload.
    h = parseVideoTag(packFlv1Frame(true, bytes({0, 0, 0x84})));
    ASSERT_TRUE(h.ok());
    EXPECT_EQ(h->codec, VideoCodec::Flv1);
    EXPECT_TRUE(h->keyframe());

    auto a = parseAudioTag(packSpeex(bytes({1, 2, 3})));
    ASSERT_TRUE(a.ok());
    EXPECT_EQ(a->codec, AudioCodec::Speex);
    EXPECT_EQ(a->sampleRate, 16000);
    EXPECT_EQ(a->channels, 1);
}

} // namespace
} // namespace zb::media
